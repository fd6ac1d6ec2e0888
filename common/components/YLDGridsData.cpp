// The data grid: cells drawn from the columns, the data editor, row keys,
// the auto-size column and the column pop-up menus.

#include "common/components/YLDGrids.h"

#include "common/components/YLDGridsPrivate.h"

#include "common/components/MsgWin.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

// The names follow the enum's declaration order, so the index of each value is also the index of
// its name in this list.
PTypeInfo TypeInfoOf(const Tyl_DataDrawGridOption*)
{
    static const TTypeInfo Info =
        EnumTypeInfo("Tyl_DataDrawGridOption", {"dgoAppendRow", "dgoInsertRow", "dgoDeleteRow"});
    return &Info;
}

PTypeInfo TypeInfoOf(const Tyl_DataDrawGridOptions*)
{
    // The set's type info is built on the enum's info, so the set's members carry the same three
    // names.
    static const TTypeInfo Info = SetTypeInfo("Tyl_DataDrawGridOptions", TypeInfo<Tyl_DataDrawGridOption>());
    return &Info;
}

namespace {

/// Raises Count for the scope and lowers it on every exit, exceptions
/// included.
class RaisedCountScope {
public:
    explicit RaisedCountScope(int& Count) : FCount(Count) { ++FCount; }
    ~RaisedCountScope() { --FCount; }
    RaisedCountScope(const RaisedCountScope&) = delete;
    RaisedCountScope& operator=(const RaisedCountScope&) = delete;

private:
    // A reference to the caller's counter: the counter must outlive the scope object.
    int& FCount;
};

// The constructor applies these options. Because goEditing is among them, a column whose ReadOnly
// is not assigned starts writable.
const TGridOptions DataGridDefaultOptions = {goFixedVertLine, goFixedHorzLine, goVertLine,     goHorzLine,
                                             goDrawFocusSelected, goColSizing, goEditing, goThumbTracking};

/// The text a display mask makes of a cell's value; the text itself when
/// the value does not convert.
AnsiString MaskedText(TColumnFormat Format, const AnsiString& Mask, const AnsiString& Text)
{
    // cfInteger goes through StrToInt, so a text such as "12.5" stays as typed. cfTime and
    // cfString ignore the mask. With cfNumber, mask "0.00" and text "12", the result is 12
    // formatted with two decimals under the current decimal separator.
    try {
        switch (Format) {
        case cfNumber:
        case cfCurrency: return FormatFloat(Mask, StrToFloat(Text));
        case cfDate: return FormatDateTime(Mask, StrToDateTime(Text));
        case cfInteger: return FormatFloat(Mask, StrToInt(Text));
        case cfTime:
        case cfString: return Text;
        }
    } catch (const EConvertError&) {
        // A cell that is not a number or date yet is shown as typed.
    }
    return Text;
}

// The options are taken by value, so the caller's set is left as it was; the same holds for
// WithRowSelect.
TGridOptions WithoutRowSelect(TGridOptions O)
{
    O.Exclude(goRowSelect);
    return O;
}

TGridOptions WithRowSelect(TGridOptions O)
{
    O.Include(goRowSelect);
    return O;
}

} // namespace

// DataRow and DataCol read Row() and Col() through the const getters. The registry therefore never
// reaches the overridable GetRow.
PRICETAGS_DEFINE_CLASS(Tyl_DataDrawGrid,
    Property("Columns", &Tyl_DataDrawGrid::Columns, &Tyl_DataDrawGrid::SetColumns),
    Property("DataGridOptions", &Tyl_DataDrawGrid::DataGridOptions, &Tyl_DataDrawGrid::SetDataGridOptions),
    Property("RowCountMin", &Tyl_DataDrawGrid::RowCountMin, &Tyl_DataDrawGrid::SetRowCountMin),
    Property("DataRow", &Tyl_DataDrawGrid::DataRowProp, &Tyl_DataDrawGrid::SetDataRow),
    Property("DataCol", &Tyl_DataDrawGrid::DataColProp, &Tyl_DataDrawGrid::SetDataCol),
    Property("FixedRowHeight", &Tyl_DataDrawGrid::FixedRowHeight, &Tyl_DataDrawGrid::SetFixedRowHeight))

Tyl_DataDrawGrid::Tyl_DataDrawGrid(TComponent* AOwner) : Tyl_CustomDrawGrid(AOwner)
{
    // FBuildState stays above zero while the row count and options are set. During that time
    // SizeChanged and ColumnAdded ignore the columns, which do not exist yet.
    FBuildState = 2;
    SetRowCount(2);
    SetRow(1);
    SetOptions(DataGridDefaultOptions);
    // Every cell is drawn by DrawDataCell through this event, so assigning OnDrawCell elsewhere
    // replaces the column-based drawing.
    OnDrawCell = TDrawCellEvent(this, &Tyl_DataDrawGrid::DrawDataCell);
    FColumns.reset(CreateColumns());
    HideEditor();
    FBuildState = 0;
    // With FBuildState back at 0, this call creates one TColumn for each grid column.
    SizeChanged(ColCount(), RowCount());
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->SetTransparent(true);
}

Tyl_DataDrawGrid::~Tyl_DataDrawGrid()
{
    FBitmap.reset();
    // Raising FBuildState first makes ColumnRemoved return early while the collection frees its
    // items, so the grid is not resized during teardown.
    FBuildState = 2;
    FColumns.reset();
}

Tyl_DataDrawGridColumns* Tyl_DataDrawGrid::CreateColumns()
{
    // Called once, by the constructor; an override can supply its own collection or item class.
    return new Tyl_DataDrawGridColumns(this, ClassOf<TColumn>());
}

TInplaceEdit* Tyl_DataDrawGrid::CreateEditor()
{
    return new Tyl_DataInplaceEdit(this);
}

Tyl_DataInplaceEdit* Tyl_DataDrawGrid::DataEditor() const
{
    // Null when no editor has been created yet, or when it is not a data editor.
    return dynamic_cast<Tyl_DataInplaceEdit*>(FInplaceEdit);
}

TColumn* Tyl_DataDrawGrid::ColumnOf(int ACol) const
{
    // Besides negative and too-large indexes, this also covers the time before FColumns exists.
    // Callers thus get null instead of GetItem's EListError.
    if (!FColumns || ACol < 0 || ACol >= FColumns->Count())
        return nullptr;
    return FColumns->GetItem(ACol);
}

void Tyl_DataDrawGrid::SetColumns(Tyl_DataDrawGridColumns* Value)
{
    // The items are copied through Assign; Value itself stays with the caller.
    FColumns->Assign(Value);
}

// ---- rows ---------------------------------------------------------------------------------------

int Tyl_DataDrawGrid::GetRow()
{
    return Row();
}

void Tyl_DataDrawGrid::SetRow(int Value)
{
    // Only values below the fixed rows are clamped. They go to the first data row, or to the last
    // row when there is none. Example: FixedRows 1, RowCount 5, SetRow(0) gives 1. Values past the
    // end pass through unchanged.
    if (Value < FixedRows())
        Value = RowCount() > FixedRows() ? FixedRows() : RowCount() - 1;
    TCustomGrid::SetRow(Value);
}

int Tyl_DataDrawGrid::GetRowCount()
{
    return RowCount();
}

void Tyl_DataDrawGrid::SetRowCount(int Value)
{
    if (Value == RowCount())
        return;
    // OneDataRow is taken before the change. Example: FixedRows 1 and SetRowCount(0) give 2 rows.
    // When the grid held exactly one data row before, the whole grid is repainted, not just the
    // rows that changed.
    const bool OneDataRow = RowCount() - FixedRows() == 1;
    // One empty data row always stays.
    if (Value <= FixedRows())
        Value = FixedRows() + 1;
    TCustomGrid::SetRowCount(Value);
    if (OneDataRow)
        Invalidate();
}

void Tyl_DataDrawGrid::SetRowCountMin(int Value)
{
    // Negative values become 0, and 0 means no minimum, because DeleteRow tests for values above
    // 0. The row count is raised to the minimum but never lowered here.
    FRowCountMin = std::max(Value, 0);
    if (FRowCountMin > 0 && FRowCountMin > RowCount())
        SetRowCount(FRowCountMin);
    RowCountMinChanged();
}

void Tyl_DataDrawGrid::SetImages(TCustomImageList* Value)
{
    if (FImages == Value)
        return;
    FImages = Value;
    // FreeNotification makes Notification clear FImages when the list is freed.
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void Tyl_DataDrawGrid::Notification(TComponent* AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Any column whose popup menu is the freed component loses it as well, so WMRButtonUp never
    // pops up a freed menu.
    if (AComponent == FImages)
        FImages = nullptr;
    if (FColumns)
        for (int I = 0; I < FColumns->Count(); ++I)
            if (FColumns->GetItem(I)->FPopupMenu == AComponent)
                FColumns->GetItem(I)->FPopupMenu = nullptr;
}

void Tyl_DataDrawGrid::AppendRow()
{
    bool Allow = true;
    // The index passed is the row about to be added, which is RowCount before it grows. Afterwards
    // the new row becomes current.
    BeforeInsert(this, RowCount(), Allow);
    if (!Allow)
        return;
    SetRowCount(RowCount() + 1);
    InvalidateRow(RowCount() - 1);
    SetRow(RowCount() - 1);
}

void Tyl_DataDrawGrid::InsertRow(int ARow)
{
    bool Allow = true;
    BeforeInsert(this, ARow, Allow);
    if (!Allow)
        return;
    // The loop runs from the bottom up, so each row reads the row above before that row is
    // overwritten. Example: RowCount 4 becomes 5 with ARow 2, so row 4 takes row 3, and row 3
    // takes row 2. Then the current row's texts are cleared.
    SetRowCount(RowCount() + 1);
    // The texts below move down one row through the window's own events.
    for (int R = RowCount() - 1; R > ARow; --R)
        for (int C = 0; C < ColCount(); ++C)
            SetEditText(C, R, GetEditText(C, R - 1));
    for (int C = 0; C < ColCount(); ++C)
        SetEditText(C, Row(), AnsiString());
    InvalidateGrid();
    InvalidateEditor();
}

void Tyl_DataDrawGrid::DeleteRow(int ARow)
{
    if (RowCount() <= FixedRows())
        return;
    // The least row count is checked before the window is asked: once
    // BeforeDelete has removed its row, the grid must drop one too, or
    // grid and data go out of step.
    if (FRowCountMin > 0 && RowCount() <= FRowCountMin) {
        InvalidateEditor();
        return;
    }
    bool Allow = true;
    BeforeDelete(this, ARow, Allow);
    if (!Allow)
        return;
    // The current row is the one about to disappear, so its editor text is discarded instead of
    // being stored.
    if (Row() == RowCount() - 1 && IsEditorShown())
        CancelEdit();
    SetRowCount(RowCount() - 1);
    InvalidateGrid();
    // The editor is reopened on the new current row, because SetRowCount may have hidden it.
    if (Options().Contains(goAlwaysShowEditor))
        ShowEditor();
    InvalidateEditor();
}

bool Tyl_DataDrawGrid::IsRowKey(Word Key, TShiftState Shift)
{
    // Down counts as a row key only on the last row. Insert and Delete need Ctrl alone, so
    // Ctrl+Shift+Delete is not a row key.
    if (Key == VK_DOWN && Shift.Empty())
        return FDataGridOptions.Contains(dgoAppendRow) && GetRow() == RowCount() - 1;
    if (Key == VK_INSERT && Shift == TShiftState{ssCtrl})
        return FDataGridOptions.Contains(dgoInsertRow);
    if (Key == VK_DELETE && Shift == TShiftState{ssCtrl})
        return FDataGridOptions.Contains(dgoDeleteRow);
    return false;
}

// ---- columns ------------------------------------------------------------------------------------

void Tyl_DataDrawGrid::SizeChanged(int OldColCount, int OldRowCount)
{
    inherited::SizeChanged(OldColCount, OldRowCount);
    // Skipped while loading, during a build, and before the columns exist. Loaded and the
    // constructor call SizeChanged again later.
    if (ComponentState().Contains(csLoading) || FBuildState != 0 || !FColumns)
        return;
    // While FBuildState is raised, the collection's add and delete notifications return early
    // instead of resizing the grid again. Columns are removed from the end.
    const RaisedCountScope Building(FBuildState);
    while (FColumns->Count() > ColCount())
        delete FColumns->GetItem(FColumns->Count() - 1);
    while (FColumns->Count() < ColCount())
        FColumns->Add();
    // New rows may bring the vertical bar, which narrows the client; new
    // columns need their widths fitted.
    if (RowCount() != OldRowCount || ColCount() != OldColCount) {
        // Lowered back to the caller's level for the fit, then raised again.
        --FBuildState;
        FitAutoSize();
        ++FBuildState;
    }
    if (!FInplaceEdit)
        return;
    // The editor is cancelled when the row count stayed the same or fell, so no text is stored
    // into a row that may be gone.
    if (FInplaceEdit->Visible() && RowCount() <= OldRowCount)
        CancelEdit();
    if (Options().Contains(goAlwaysShowEditor))
        ShowEditor();
}

void Tyl_DataDrawGrid::ColumnAdded()
{
    // The grid's column count follows the collection. The raised state keeps the SizeChanged that
    // results from it from adding or deleting columns in turn.
    if (FBuildState > 0 || ComponentState().Contains(csLoading) || !FColumns)
        return;
    const RaisedCountScope Building(FBuildState);
    TCustomGrid::SetColCount(FColumns->Count());
}

void Tyl_DataDrawGrid::ColumnRemoved()
{
    if (FBuildState > 0 || ComponentState().Contains(csLoading))
        return;
    const RaisedCountScope Building(FBuildState);
    TCustomGrid::SetColCount(ColCount() - 1);
}

void Tyl_DataDrawGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    // The collection item is moved to match the dragged column, so column index and grid index
    // stay aligned.
    if (TColumn* C = ColumnOf(FromIndex))
        C->SetIndex(ToIndex);
    inherited::ColumnMoved(FromIndex, ToIndex);
}

void Tyl_DataDrawGrid::SetLayoutColWidth(int ACol, int Width)
{
    // The previous lock is restored on exit, so a call made while FitAutoSize holds the lock keeps
    // it held. ColWidthsChanged does not copy a width set here into the column.
    const bool Saved = FLayoutLock;
    FLayoutLock = true;
    struct Unlock {
        bool& Lock;
        bool Saved;
        ~Unlock() { Lock = Saved; }
    } Restore{FLayoutLock, Saved};
    SetColWidths(ACol, Width);
}

void Tyl_DataDrawGrid::ColWidthsChanged()
{
    inherited::ColWidthsChanged();
    if (FLayoutLock || ComponentState().Contains(csLoading) || !FColumns)
        return;
    // A width the user dragged becomes the column's own; whether it counts
    // as assigned stays as it was.
    for (int I = 0; I < FColumns->Count() && I < ColCount(); ++I) {
        TColumn* C = FColumns->GetItem(I);
        // AutoSize columns are skipped, since their width is recomputed by the fit below. FWidth
        // is written directly, so the cvWidth flag does not change.
        if (!C->AutoSize() && ColWidths(I) != C->Width())
            C->FWidth = ColWidths(I);
    }
    FitAutoSize();
}

void Tyl_DataDrawGrid::FitAutoSize()
{
    // The lock check also stops the recursion through ColWidthsChanged, which SetColWidths below
    // would otherwise cause.
    if (FLayoutLock || ComponentState().Contains(csLoading) || !FColumns || FColumns->Count() == 0)
        return;
    // While the grid's size changes (a realign may run in the middle of
    // it), the columns follow the grid in SizeChanged; only between size
    // changes does the grid follow its columns.
    if (ColCount() != FColumns->Count()) {
        if (FBuildState > 0 || ChangingSize())
            return;
        const RaisedCountScope Building(FBuildState);
        TCustomGrid::SetColCount(FColumns->Count());
    }
    // Only the first AutoSize column is fitted; any later AutoSize column counts as fixed width.
    int AutoCol = -1;
    int Sum = 0;
    for (int I = 0; I < FColumns->Count(); ++I) {
        if (AutoCol < 0 && FColumns->GetItem(I)->AutoSize()) {
            AutoCol = I;
            continue;
        }
        Sum += ColWidths(I) + GridLineWidth();
    }
    if (AutoCol < 0)
        return;
    const int Last = ColWidths(ColCount() - 1);
    int W = ClientRect().Width() - Sum - GridLineWidth() - (Last < 5 ? 3 : 0);
    W = std::max(W, FColumns->GetItem(AutoCol)->MinWidth());
    // The column stays at least one pixel wide, so it can still be found
    // and dragged wider.
    if (W < 1)
        W = 1;
    // The lock is cleared, not restored, on every exit, exceptions included.
    FLayoutLock = true;
    struct Unlock {
        bool& Lock;
        ~Unlock() { Lock = false; }
    } Restore{FLayoutLock};
    // Setting W + 1 first means the final assignment always differs from the width the column had
    // just before it.
    SetColWidths(AutoCol, W + 1);
    SetColWidths(AutoCol, W);
}

void Tyl_DataDrawGrid::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    // A new client width changes the space left over for the AutoSize column.
    FitAutoSize();
}

void Tyl_DataDrawGrid::Loaded()
{
    inherited::Loaded();
    // Column synchronisation is skipped while csLoading is set, so it is done once here, after
    // loading.
    if (FColumns && FBuildState == 0) {
        SizeChanged(ColCount(), RowCount());
        FitAutoSize();
    }
}

// ---- edit queries -------------------------------------------------------------------------------

AnsiString Tyl_DataDrawGrid::GetEditMask(int ACol, int ARow)
{
    AnsiString Value;
    if (TColumn* C = ColumnOf(ACol))
        Value = C->EditMask();
    // The column's mask is the default, and the event may replace it. The edit limit, alignment,
    // style, pick list and colour queries below follow the same pattern.
    OnGetEditMask(this, ACol, ARow, Value);
    return Value;
}

int Tyl_DataDrawGrid::GetEditLimit()
{
    int Result = 0;
    // This query has no cell arguments, so the current column is used.
    if (TColumn* C = ColumnOf(Col()))
        Result = C->MaxLength();
    OnGetEditLimit(this, Result);
    return Result;
}

TAlignment Tyl_DataDrawGrid::GetEditAlign(int ACol, int ARow)
{
    TAlignment Result = taLeftJustify;
    if (TColumn* C = ColumnOf(ACol))
        Result = C->Alignment();
    OnGetEditAlign(this, ACol, ARow, Result);
    return Result;
}

TInplaceEditStyle Tyl_DataDrawGrid::GetEditStyle(int ACol, int ARow)
{
    TInplaceEditStyle Result = ieSimple;
    if (TColumn* C = ColumnOf(ACol)) {
        switch (C->ButtonStyle()) {
        case cbsEllipsis: Result = ieEllipsis; break;
        // cbsAuto gives a drop-down only for a writable column with items. A read-only column with
        // items gets ieSimple, and its data editor picks by typed prefix instead.
        case cbsAuto: Result = C->HasPickItems() && !C->ReadOnly() ? iePickList : ieSimple; break;
        case cbsNone: Result = ieSimple; break;
        }
    }
    OnGetEditStyle(this, ACol, ARow, Result);
    return Result;
}

void Tyl_DataDrawGrid::GetPickList(int ACol, int ARow, TStrings* PickList)
{
    TColumn* C = ColumnOf(ACol);
    // The list is cleared when there are no items, so a previous cell's items do not remain for
    // the event to see.
    if (C && C->HasPickItems())
        PickList->Assign(C->PickList());
    else
        PickList->Clear();
    OnGetPicklist(this, ACol, ARow, PickList);
}

TColor Tyl_DataDrawGrid::GetCellColor(int ACol, int ARow)
{
    TColumn* C = ColumnOf(ACol);
    // Beyond the collection, the grid's own Color is used.
    TColor Result = C ? C->Color() : Color();
    OnGetEditColor(this, ACol, ARow, Result);
    return Result;
}

int Tyl_DataDrawGrid::GetImageIndex(int ACol, int ARow)
{
    // −1 means no image; DrawDataCell also ignores indexes past the end of the image list.
    int Result = -1;
    OnGetImageIndex(this, ACol, ARow, Result);
    return Result;
}

// ---- painting -----------------------------------------------------------------------------------

void Tyl_DataDrawGrid::DrawDataCell(TObject*, int ACol, int ARow, TRect Rect, TGridDrawState State)
{
    TColumn* Column = ColumnOf(ACol);
    // Grid columns without a TColumn are left undrawn.
    if (!Column)
        return;
    TCanvas* C = Canvas();
    const TGridOptions O = Options();
    TAlignment Alignment = Column->Alignment();
    int Image = GetImageIndex(ACol, ARow);
    // A focused or highlighted cell keeps the canvas font's colour and takes only face and size
    // from the column. Other cells take the whole column font.
    const bool KeepColour = State.Contains(gdFocused) ||
                            (State.Contains(gdSelected) && (O.Contains(goRowSelect) || O.Contains(goDrawFocusSelected)));
    const TColor TextColour = C->Font()->Color();
    TFont* ColumnFont = Column->Font();
    if (!KeepColour) {
        AssignFontIfChanged(C->Font(), ColumnFont);
    } else {
        if (!SameFaceAndSize(C->Font(), ColumnFont))
            C->Font()->Assign(ColumnFont);
        SetFontColorIfChanged(C->Font(), TextColour);
    }
    const bool Fixed = ACol < FixedCols() || ARow < FixedRows();
    if (Fixed)
        C->Brush()->SetColor(FixedColor());
    AnsiString Text;
    // Every fixed row shows the title: its caption, alignment, font and the column's ImageIndex.
    // GetImageIndex is not asked for these rows.
    if (ARow < FixedRows()) {
        TColumnTitle* Title = Column->Title();
        Text = Title->Caption();
        Alignment = Title->Alignment();
        AssignFontIfChanged(C->Font(), Title->Font());
        Image = Column->ImageIndex();
    } else {
        Text = GetEditText(ACol, ARow);
    }
    TRect TextRect = Rect;
    if (FImages && Image >= 0 && Image < FImages->Count()) {
        const TColor SavedBrush = C->Brush()->Color();
        // The cell is filled before the image is drawn: data cells in their cell colour, fixed
        // cells in FixedColor. A pressed fixed button shifts the image by one grid line, and
        // clipping keeps the image inside the cell.
        if (!Fixed)
            C->Brush()->SetColor(GetCellColor(ACol, ARow));
        C->FillRect(Rect);
        int X = Rect.Left + 2;
        int Y = (Rect.Top + Rect.Bottom - FImages->Height()) / 2;
        if (Fixed && FButtonDown && FPressedCell.X == ACol && FPressedCell.Y == ARow) {
            X += GridLineWidth();
            Y += GridLineWidth();
        }
        const int Saved = SaveDC(C->Handle());
        IntersectClipRect(C->Handle(), Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
        FImages->Draw(C, X, Y, Image);
        RestoreDC(C->Handle(), Saved);
        C->Brush()->SetColor(SavedBrush);
        TextRect.Left += FImages->Width() + 4;
    }
    // The display mask applies only to data rows whose text and mask are both non-blank.
    if (ARow >= FixedRows() && !Trim(Text).IsEmpty() && !Trim(Column->DisplayMask()).IsEmpty())
        Text = MaskedText(Column->Format(), Column->DisplayMask(), Text);
    if (ARow >= FixedRows())
        Text = OneLineText(Text);
    // The event runs last, so its font changes win over the column and title fonts.
    OnGetEditFont(this, ACol, ARow, C->Font());
    TextRect.Left += 2;
    if (TextRect.Right <= TextRect.Left || Text.IsEmpty())
        return;
    HFONT FontHandle = C->Font()->Handle();
    // Metrics are cached per font handle and re-read only when the handle changes.
    if (FontHandle != FMetricsFont) {
        TEXTMETRIC TM;
        (void)C->TextWidth(" ");  // selects the font into the device context
        GetTextMetrics(C->Handle(), TM);
        FMetricsFont = FontHandle;
        FMaxCharWidth = TM.tmMaxCharWidth;
        FLineHeight = TM.tmHeight;
    }
    // Length times the widest character is an upper bound. Example: 10 characters at 12 pixels
    // give 120; in a 150-pixel cell, text without tabs or line breaks is not measured.
    TRect Measure = ::Rect(0, 0, Text.Length() * FMaxCharWidth, FLineHeight);
    const bool Plain = Text.Pos("\t") == 0 && Text.Pos("\r") == 0 && Text.Pos("\n") == 0;
    if (!Plain || Measure.Width() > TextRect.Width()) {
        Measure = ::Rect(0, 0, TextRect.Width(), 0);
        DrawText(C->Handle(), Text, Measure, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE);
    }
    const int LineHeight = Measure.Height();
    bool WordWrap = false;
    bool Fits = true;
    if (Measure.Width() > TextRect.Width()) {
        // Wrapping is tried only when the cell is at least 1.8 lines high. Example: a 16-pixel
        // line needs 16 × 18 / 10 = 28 pixels.
        if (LineHeight * 18 / 10 <= TextRect.Height()) {
            WordWrap = true;
            Measure = ::Rect(0, 0, TextRect.Width(), 0);
            DrawText(C->Handle(), Text, Measure, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX | DT_WORDBREAK);
            Fits = Measure.Width() <= TextRect.Width() && Measure.Height() <= TextRect.Height();
        } else {
            Fits = false;
        }
    }
    // Text that fits is centred vertically: a 30-pixel cell with a 16-pixel line gives DY 7. Text
    // that does not fit starts 2 pixels from the top.
    const int DY = Fits ? std::max(0, (TextRect.Height() - Measure.Height()) / 2) : 2;
    WriteCellText(C, TextRect, 2, false, WordWrap, Alignment, Text, DY);
}

// ---- keys and mouse -----------------------------------------------------------------------------

void Tyl_DataDrawGrid::KeepRowSelectKey(Word& Key, TShiftState Shift)
{
    const TGridRect OldSel = Selection();
    const int OldRow = Row();
    const int OldTop = TopRow();
    BeginUpdate();
    try {
        // The base key handling runs without goRowSelect and from the leftmost visible column.
        // This keeps the horizontal scroll where it is while the row moves.
        SetOptions(WithoutRowSelect(Options()));
        SetCol(LeftCol());
        inherited::KeyDown(Key, Shift);
        SetOptions(WithRowSelect(Options()));
    } catch (...) {
        if (!Options().Contains(goRowSelect))
            SetOptions(WithRowSelect(Options()));
        // The count is lowered by hand, never below zero. The repaint is left to RepaintRowMove,
        // which redraws only the rows the move touched. After an exception, row select is restored
        // and the whole grid is repainted.
        FUpdateCount = std::max(0, FUpdateCount - 1);
        InvalidateGrid();
        throw;
    }
    FUpdateCount = std::max(0, FUpdateCount - 1);
    RepaintRowMove(OldSel, OldRow, OldTop);
    // Cleared so the key is not handled again.
    Key = 0;
}

void Tyl_DataDrawGrid::KeyDown(Word& Key, TShiftState Shift)
{
    // Row keys take priority over every other handling, and DeleteRow applies its own minimum and
    // BeforeDelete checks.
    if (IsRowKey(Key, Shift)) {
        if (Key == VK_DOWN)
            AppendRow();
        else if (Key == VK_INSERT)
            InsertRow(Row());
        else
            DeleteRow(Row());
        Key = 0;
        return;
    }
    TShiftState Others = Shift;
    Others.Exclude(ssCtrl);
    // In row-select mode, Ctrl alone still counts as no modifier. Left and Right scroll the
    // columns rather than moving the cell, and fall through at the edges. Example: ColCount 10,
    // VisibleColCount 4, LeftCol 6: Right gives 7 > 6, so it passes to the base handler.
    if (Options().Contains(goRowSelect) && Others.Empty()) {
        switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            KeepRowSelectKey(Key, Shift);
            return;
        case VK_LEFT:
            if (LeftCol() - 1 >= FixedCols()) {
                SetLeftCol(LeftCol() - 1);
                Key = 0;
                return;
            }
            break;
        case VK_RIGHT:
            if (LeftCol() + 1 <= ColCount() - VisibleColCount()) {
                SetLeftCol(LeftCol() + 1);
                Key = 0;
                return;
            }
            break;
        default:
            break;
        }
    }
    inherited::KeyDown(Key, Shift);
}

void Tyl_DataDrawGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Tyl_DataInplaceEdit* E = DataEditor(); E && FEditorMode && E->Visible())
        E->CheckValidText();
    inherited::MouseDown(Button, Shift, X, Y);
}

void Tyl_DataDrawGrid::WMRButtonUp(TWMMouse& Message)
{
    inherited::WMRButtonUp(Message);
    const TGridCoord Cell = MouseCoord(Message.XPos, Message.YPos);
    TColumn* Column = ColumnOf(Cell.X);
    // Only cells over a column get its menu, title rows included, and only when the menu's
    // AutoPopup is set.
    if (!Column || Cell.Y < 0 || !Column->PopupMenu() || !Column->PopupMenu()->AutoPopup())
        return;
    // The cancel-mode message is sent before the menu opens, so the grid ends any tracking first.
    Perform(WM_CANCELMODE);
    TPopupMenu* Menu = Column->PopupMenu();
    Menu->SetPopupComponent(this);
    const TPoint P = ClientToScreen(Point(Message.XPos, Message.YPos));
    Menu->Popup(P.X, P.Y);
    // A result of 1 marks the message as handled.
    Message.Result = 1;
}
