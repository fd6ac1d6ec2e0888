/*
 * Implements a scrollable cell grid with fixed header rows and columns, a borderless in-place mask
 * editor, and two descendants: one that hands cell work to event handlers and one that keeps a
 * text and an object per cell. TCustomGrid shares three coordinates between all its methods: the
 * current cell, the selection anchor and the top-left scrolled cell. Geometry is rebuilt into a
 * TGridDrawInfo from widths, heights and line width whenever it is needed, and painting, hit
 * testing, scrolling and editor placement all read that structure. The grid paints its own scroll
 * bars inside its window and drives them with WM_HSCROLL and WM_VSCROLL messages it sends to
 * itself. UpdateEdit creates the editor on first need and loads it through GetEditText and
 * GetEditMask; the text goes back through SetEditText on EN_CHANGE and when the editor hides.
 */
#include "platform/forms/Grids.h"

#include "platform/forms/StdPrivate.h"
#include "platform/classes/Strings.h"

#include <algorithm>

// Messages carried by EInvalidGridOperation: the first for bad indices, the other two when a fixed
// count would leave no scrolled column or row.
const char* const SGridIndexOutOfRange = "Grid index out of range";
const char* const SFixedColTooBig = "Fixed column count must be less than column count";
const char* const SFixedRowTooBig = "Fixed row count must be less than row count";

namespace {

// Every range check in the grid raises through here, so callers see one exception type. Because
// the function is [[noreturn]], the code after a failed check never runs.
[[noreturn]] void InvalidOp(const char* Text)
{
    throw EInvalidGridOperation(Text);
}

// Normalises two corners into a rectangle whose Right and Bottom are inclusive. For example, (5,2)
// and (3,7) give Left 3, Top 2, Right 5, Bottom 7.
TGridRect GridRect(TGridCoord A, TGridCoord B)
{
    return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// All four bounds are inclusive, matching GridRect, so a one-cell rectangle {3,4,3,4} contains
// only cell (3,4).
bool PointInGridRect(int Col, int Row, const TGridRect& R)
{
    return Col >= R.Left && Col <= R.Right && Row >= R.Top && Row <= R.Bottom;
}

// Clamps each axis on its own. The outer max applies last, so when Max is below Min the result is
// Min. For example, X 9 with Min 1 and Max 4 gives 4, and X 9 with Min 1 and Max 0 gives 1.
void Restrict(TGridCoord& Coord, int MinX, int MinY, int MaxX, int MaxY)
{
    Coord.X = std::max(MinX, std::min(Coord.X, MaxX));
    Coord.Y = std::max(MinY, std::min(Coord.Y, MaxY));
}

/// Moves the element at From to To, shifting those between.
template <class T>
void MoveItem(std::vector<T>& V, int From, int To)
{
    // Out-of-range indices are ignored silently. Since the erase comes before the insert, To is
    // the item's index in the final vector: moving 1 to 3 in [a,b,c,d] gives [a,c,d,b].
    if (From < 0 || To < 0 || From >= static_cast<int>(V.size()) || To >= static_cast<int>(V.size()))
        return;
    T Item = std::move(V[static_cast<size_t>(From)]);
    V.erase(V.begin() + From);
    V.insert(V.begin() + To, std::move(Item));
}

/// Width of the scroll bars the grid draws.
int BarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
// Height of the horizontal bar, read from the system each time, so layout uses the current metric.
int BarHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

/// Index of a cell that moved from From to To, for a cell at Index before.
int MovedIndex(int Index, int From, int To)
{
    // The same shifting as MoveItem, so the current cell and the anchor stay on the data they
    // marked when a column or row moves.
    if (Index == From)
        return To;
    // Moving 2 to 5 pulls cells 3, 4 and 5 back one place; for example, a cell at 4 ends at 3.
    if (From < To && Index > From && Index <= To)
        return Index - 1;
    // Moving 5 to 2 pushes cells 2, 3 and 4 forward one place; for example, a cell at 2 ends at 3.
    if (From > To && Index >= To && Index < From)
        return Index + 1;
    return Index;
}

} // namespace

// ---- metaclasses ---------------------------------------------------------------------------

PTypeInfo TypeInfoOf(const TGridOption*)
{
    // Built once, on first use. Names are matched to values by position, so the list follows the
    // order of TGridOption.
    static const TTypeInfo Info = EnumTypeInfo(
        "TGridOption", {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
                        "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
                        "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TGridOptions*)
{
    // The set type is described in terms of the enum's type info, so a TGridOptions value is
    // streamed as a set of the names above.
    static const TTypeInfo Info = SetTypeInfo("TGridOptions", TypeInfo<TGridOption>());
    return &Info;
}

PRICETAGS_DEFINE_CLASS(TInplaceEdit)

PRICETAGS_DEFINE_CLASS(TCustomGrid)

PRICETAGS_DEFINE_CLASS(TDrawGrid)

PRICETAGS_DEFINE_CLASS(TStringGrid)

// ---- TInplaceEdit ----------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner)
{
    // The editor is flat, borderless and not a tab stop so that it sits inside a cell. It stays
    // hidden until the grid places it through Move.
    SetParentCtl3D(false);
    SetCtl3D(false);
    FTabStop = false;
    FBorderStyle = bsNone;
    FAutoSize = false;
    FVisible = false;
}

TInplaceEdit::~TInplaceEdit() = default;

void TInplaceEdit::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    // The edit control honours a formatting rectangle only in multiline style, and BoundsChanged
    // sets one with EM_SETRECTNP.
    Params.Style |= ES_MULTILINE;
}

// Nothing is sent without a parent and a window handle. The grid's WMCommand recognises its editor
// by the handle in lParam and writes the text back through UpdateText.
void TInplaceEdit::NotifyChanged()
{
    // The grid learns of the change by EN_CHANGE; OnChange is left to
    // whoever handles that notification.
    if (Parent() && HandleAllocated())
        Parent()->Perform(WM_COMMAND, MakeWParam(0, EN_CHANGE), reinterpret_cast<LPARAM>(Handle()));
}

bool TInplaceEdit::EditCanModify()
{
    // Without a grid, editing is allowed. The grid's default answer is FCanEditModify, which
    // UpdateEdit derives from the editor's MaxLength.
    return FGrid ? FGrid->CanEditModify() : true;
}

void TInplaceEdit::Deselect()
{
    // Leaves the caret at the end with nothing selected, undoing the SelectAll of UpdateEdit.
    // Typing then appends instead of replacing the cell text; F2 and SetEditorMode(true) use this.
    FSelStart = GetTextLen();
    FSelLength = 0;
    Invalidate();
}

bool TInplaceEdit::Showing() const
{
    // A hidden editor never reports itself as showing, even while the grid around it is shown.
    return Visible() && TCustomMaskEdit::Showing();
}

void TInplaceEdit::HideEdit()
{
    if (!Visible())
        return;
    // Whether the editor had the focus is read before Hide, because hiding can move the focus
    // away. When it had the focus, the focus goes back to the grid so the keyboard keeps reaching
    // it.
    const bool HadFocus = HandleAllocated() && Focused();
    Hide();
    if (HadFocus && FGrid && FGrid->CanFocus())
        FGrid->SetFocus();
}

void TInplaceEdit::InternalMove(const TRect& Loc, bool Redraw)
{
    // An empty rectangle, which CellRect gives for a cell scrolled out of view or out of range,
    // hides the editor rather than shrinking it to nothing.
    if (IsRectEmpty(Loc)) {
        HideEdit();
        return;
    }
    // A real window must exist before SetBounds and the EM_ messages of BoundsChanged can act on
    // it.
    HandleNeeded();
    SetBounds(Loc.Left, Loc.Top, Loc.Width(), Loc.Height());
    Show();
    // The text margins depend on the new width and height, so they are set again after every move.
    BoundsChanged();
    // Move passes true here so the editor repaints its new contents. UpdateLoc passes false, for a
    // size change of the grid only.
    if (Redraw)
        Invalidate();
    // The focus follows the grid only where it can go: a grid whose form is
    // hidden (closing, freeing) keeps it rather than raising.
    if (FGrid && FGrid->HandleAllocated() && FGrid->Focused() && CanFocus())
        TCustomMaskEdit::SetFocus();
}

void TInplaceEdit::Move(const TRect& Loc)
{
    InternalMove(Loc, true);
}

void TInplaceEdit::UpdateLoc(const TRect& Loc)
{
    InternalMove(Loc, false);
}

bool TInplaceEdit::PosEqual(const TRect& Rect) const
{
    // Exact comparison with the current bounds, all four edges.
    return BoundsRect() == Rect;
}

void TInplaceEdit::SetFocus()
{
    // Requests made while the editor is hidden or cannot take the focus are dropped, so the focus
    // is never sent to an invisible window.
    if (Visible() && CanFocus())
        TCustomMaskEdit::SetFocus();
}

void TInplaceEdit::BoundsChanged()
{
    // The text is inset 2 pixels from the left, top and right edges of the cell. EM_SCROLLCARET
    // then brings the caret back into view if the new width hid it.
    TRect R = Rect(2, 2, Width() - 2, Height());
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&R));
    Perform(EM_SCROLLCARET);
}

void TInplaceEdit::UpdateContents()
{
    if (!FGrid)
        return;
    // The text is cleared first so the previous cell's text is not carried over into the new mask.
    // The mask is then set before the text, so the cell's text arrives under its own mask.
    SetText(AnsiString());
    SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
    SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    SetMaxLength(FGrid->GetEditLimit());
}

void TInplaceEdit::WMGetDlgCode(TMessageRecord& Message)
{
    // Arrow keys and characters always reach the editor. Tab reaches it only with goTabs;
    // otherwise dialog navigation keeps the Tab key.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (FGrid && FGrid->Options().Contains(goTabs))
        Message.Result |= DLGC_WANTTAB;
}

void TInplaceEdit::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
}

void TInplaceEdit::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
}

void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift)
{
    if (!FGrid) {
        inherited::KeyDown(Key, Shift);
        return;
    }
    const bool Ctrl = Shift.Contains(ssCtrl);
    // Only with goAlwaysShowEditor do the horizontal keys leave the cell at the text's edge.
    // Otherwise they stay inside the text.
    const bool ForwardMovement = FGrid->Options().Contains(goAlwaysShowEditor);
    const int Len = GetTextLen();
    const int SelEnd = FSelStart + FSelLength;
    // LeftSide means the caret is at the start, or the whole text is selected. RightSide means the
    // caret is at the end with nothing selected, or the whole text is selected. With "abc", start
    // 3 and length 0 make RightSide only, and start 0 and length 3 make both true; empty text is
    // on both sides.
    const bool LeftSide = FSelStart == 0 && (SelEnd == 0 || SelEnd == Len);
    const bool RightSide = (FSelStart == 0 || SelEnd == FSelStart) && SelEnd == Len;
    // The grid runs its navigation for the key. Key is then zeroed so neither the edit control nor
    // the code below handles it again.
    auto SendToParent = [&] {
        FGrid->KeyDown(Key, Shift);
        Key = 0;
    };
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
        SendToParent();
        break;
    case VK_INSERT:
        // A plain Insert goes to the grid. Shift+Insert pastes, so it is swallowed when the cell
        // cannot be modified.
        if (Shift.Empty())
            SendToParent();
        else if (Shift == TShiftState{ssShift} && !FGrid->CanEditModify())
            Key = 0;
        break;
    case VK_LEFT:
    case VK_HOME:
        if (ForwardMovement && (Ctrl || LeftSide))
            SendToParent();
        break;
    case VK_RIGHT:
    case VK_END:
        if (ForwardMovement && (Ctrl || RightSide))
            SendToParent();
        break;
    case VK_F2:
        // The grid's OnKeyDown handler sees F2 first. If the handler leaves the key unchanged, F2
        // only drops the selection, and the early return keeps the handler from being called a
        // second time below.
        FGrid->OnKeyDown(FGrid, Key, Shift);
        if (Key == VK_F2) {
            Deselect();
            Key = 0;
            return;
        }
        break;
    case VK_TAB:
        // Alt+Tab is left alone so the system can act on it.
        if (!Shift.Contains(ssAlt))
            SendToParent();
        break;
    case VK_DELETE:
        // Ctrl+Delete goes to the grid. A plain Delete edits the text, so it is blocked when the
        // cell cannot be modified.
        if (Ctrl)
            SendToParent();
        else if (!FGrid->CanEditModify())
            Key = 0;
        break;
    default:
        break;
    }
    // Any key still unconsumed goes to the grid's OnKeyDown handler and then to the edit control,
    // so a handler can cancel any editing key by zeroing it.
    if (Key != 0) {
        FGrid->OnKeyDown(FGrid, Key, Shift);
        if (Key != 0)
            inherited::KeyDown(Key, Shift);
    }
}

void TInplaceEdit::KeyPress(char& Key)
{
    if (!FGrid) {
        inherited::KeyPress(Key);
        return;
    }
    // The grid's KeyPress sees every character first. There Enter toggles the editor and is zeroed
    // unless goAlwaysShowEditor is set. A printable character refused by CanEditAcceptKey is then
    // dropped with a beep.
    FGrid->KeyPress(Key);
    const auto B = static_cast<unsigned char>(Key);
    if (B >= 0x20 && !FGrid->CanEditAcceptKey(Key)) {
        Key = 0;
        MessageBeep(0);
    }
    // The VK codes of Tab, Escape, Enter and Backspace equal the control characters those keys
    // produce, so the character can be compared with them.
    switch (static_cast<unsigned char>(Key)) {
    case VK_TAB:
    case VK_ESCAPE:
        // KeyDown has already passed Tab and Escape to the grid. The character is dropped so the
        // multiline edit control does not act on it as well.
        Key = 0;
        break;
    case VK_RETURN:
        // Enter reaches this point only with goAlwaysShowEditor. It toggles between the whole text
        // being selected and the caret at the end.
        if (FSelStart == 0 && FSelLength == GetTextLen())
            Deselect();
        else
            SelectAll();
        Key = 0;
        break;
    // Backspace, paste and cut all change the text, so they are dropped when the cell cannot be
    // modified.
    case VK_BACK:
    case 22: // Ctrl+V
    case 24: // Ctrl+X
        if (!FGrid->CanEditModify())
            Key = 0;
        break;
    default:
        // Other printable characters are blocked the same way. Control characters such as Ctrl+C
        // pass.
        if (static_cast<unsigned char>(Key) >= 0x20 && !FGrid->CanEditModify())
            Key = 0;
        break;
    }
    if (Key != 0)
        inherited::KeyPress(Key);
}

void TInplaceEdit::KeyUp(Word& Key, TShiftState Shift)
{
    // Key release, double click and wheel are forwarded, so the grid's handlers keep working while
    // the editor has the focus.
    if (FGrid)
        FGrid->KeyUp(Key, Shift);
}

void TInplaceEdit::DblClick()
{
    if (FGrid)
        FGrid->DblClick();
}

bool TInplaceEdit::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    // Turning the wheel over the editor therefore moves the grid's current row.
    return FGrid ? FGrid->DoMouseWheel(Shift, WheelDelta, MousePos) : false;
}

// ---- TCustomGrid: construction and properties -------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner)
{
    // csCaptureMouse keeps mouse messages coming to the grid during selecting, sizing, moving and
    // thumb drags. The top-left, current and anchor cells start on the first scrolled cell, so the
    // fixed area holds no selection.
    SetControlStyle({csCaptureMouse, csOpaque, csDoubleClicks});
    FCanEditModify = true;
    FParentColor = false;
    FColor = clWindow;
    FTabStop = true;
    FTopLeft = {FFixedCols, FFixedRows};
    FCurrent = FTopLeft;
    FAnchor = FCurrent;
    // The initial size fits every cell and its line. For example, 5 columns of 64 pixels with
    // 1-pixel lines make the grid 325 pixels wide.
    SetBounds(FLeft, FTop, FColCount * (FDefaultColWidth + FGridLineWidth),
              FRowCount * (FDefaultRowHeight + FGridLineWidth));
}

TCustomGrid::~TCustomGrid()
{
    // The editor is created with the grid as owner, so it goes with the owned components. Its
    // pointer is cleared afterwards.
    Destroying();
    DestroyComponents();
    FInplaceEdit = nullptr;
}

void TCustomGrid::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    Params.Style |= WS_TABSTOP;
    if (FBorderStyle == bsSingle)
        AddSingleBorder(Params, Ctl3D());
    // CS_DBLCLKS lets the window receive double-click messages, which WMLButtonDblClk and
    // MouseDown's ssDouble branch need.
    Params.WindowClassStyle |= CS_DBLCLKS;
}

void TCustomGrid::Loaded()
{
    inherited::Loaded();
    // Counts and sizes loaded from a stream may leave the top-left cell past its allowed maximum.
    // It is clamped once, after every property has been set.
    ClampTopLeft();
}

int TCustomGrid::Extent(bool Horizontal, int Index) const
{
    // Lets code written for either axis read a column width (true) or a row height (false) through
    // one call.
    return Horizontal ? ColWidths(Index) : RowHeights(Index);
}

int TCustomGrid::ColWidths(int Index) const
{
    if (Index < 0 || Index >= FColCount)
        InvalidOp(SGridIndexOutOfRange);
    // An empty vector means every column has the default width. The vector is filled only by
    // ResizeCol, and ChangeSize keeps its length equal to FColCount.
    return FColWidths.empty() ? FDefaultColWidth : FColWidths[static_cast<size_t>(Index)];
}

int TCustomGrid::RowHeights(int Index) const
{
    if (Index < 0 || Index >= FRowCount)
        InvalidOp(SGridIndexOutOfRange);
    return FRowHeights.empty() ? FDefaultRowHeight : FRowHeights[static_cast<size_t>(Index)];
}

void TCustomGrid::ResizeCol(int Index, int Value)
{
    // The first individual width fills the vector with the default for every column, so the other
    // columns keep their size. The index is not checked here; callers check it.
    if (FColWidths.empty())
        FColWidths.assign(static_cast<size_t>(FColCount), FDefaultColWidth);
    FColWidths[static_cast<size_t>(Index)] = Value;
}

void TCustomGrid::ResizeRow(int Index, int Value)
{
    if (FRowHeights.empty())
        FRowHeights.assign(static_cast<size_t>(FRowCount), FDefaultRowHeight);
    FRowHeights[static_cast<size_t>(Index)] = Value;
}

void TCustomGrid::SetColWidths(int Index, int Value)
{
    if (Index < 0 || Index >= FColCount)
        InvalidOp(SGridIndexOutOfRange);
    // Negative widths become 0. DrawCells skips a zero-width cell because its right edge does not
    // pass its left edge.
    if (Value < 0)
        Value = 0;
    // An unchanged value returns at once, so no vector is filled and nothing repaints.
    if (ColWidths(Index) == Value)
        return;
    ResizeCol(Index, Value);
    ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int Index, int Value)
{
    if (Index < 0 || Index >= FRowCount)
        InvalidOp(SGridIndexOutOfRange);
    if (Value < 0)
        Value = 0;
    if (RowHeights(Index) == Value)
        return;
    ResizeRow(Index, Value);
    RowHeightsChanged();
}

bool TCustomGrid::TabStops(int Index) const
{
    if (Index < 0 || Index >= FColCount)
        InvalidOp(SGridIndexOutOfRange);
    // By default every column is a tab stop.
    return FTabStops.empty() ? true : FTabStops[static_cast<size_t>(Index)];
}

void TCustomGrid::SetTabStops(int Index, bool Value)
{
    if (Index < 0 || Index >= FColCount)
        InvalidOp(SGridIndexOutOfRange);
    if (FTabStops.empty())
        FTabStops.assign(static_cast<size_t>(FColCount), true);
    FTabStops[static_cast<size_t>(Index)] = Value;
}

void TCustomGrid::SetDefaultColWidth(int Value)
{
    // Clearing the vector also gives the columns sized one by one the new default.
    FColWidths.clear();
    FDefaultColWidth = Value;
    ColWidthsChanged();
    InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int Value)
{
    FRowHeights.clear();
    FDefaultRowHeight = Value;
    RowHeightsChanged();
    InvalidateGrid();
}

void TCustomGrid::SetGridLineWidth(int Value)
{
    if (Value == FGridLineWidth)
        return;
    // Negative widths are treated as 0. With width 0 the lines add nothing to the geometry, and
    // DrawLines draws none.
    FGridLineWidth = std::max(0, Value);
    ClampTopLeft();
    InvalidateGrid();
    UpdateEdit();
}

int TCustomGrid::GridWidth() const
{
    int W = 0;
    // Covers all columns, visible or not, each with its line. For example, 3 columns of 64 with
    // 1-pixel lines give 195.
    for (int I = 0; I < FColCount; ++I)
        W += ColWidths(I) + FGridLineWidth;
    return W;
}

int TCustomGrid::GridHeight() const
{
    int H = 0;
    for (int I = 0; I < FRowCount; ++I)
        H += RowHeights(I) + FGridLineWidth;
    return H;
}

void TCustomGrid::ChangeSize(int NewColCount, int NewRowCount)
{
    const int OldColCount = FColCount;
    const int OldRowCount = FRowCount;
    if (NewColCount == OldColCount && NewRowCount == OldRowCount)
        return;
    // Restores FChangingSize to its previous value on every exit, including an exception from a
    // later step, so a nested call does not clear the outer call's flag.
    struct Changing {
        bool& Flag;
        bool Old;
        ~Changing() { Flag = Old; }
    } Scope{FChangingSize, FChangingSize};
    FChangingSize = true;
    // Widths, heights and tab stops of the cells that stay are kept; new
    // ones take the defaults.
    if (!FColWidths.empty())
        FColWidths.resize(static_cast<size_t>(NewColCount), FDefaultColWidth);
    if (!FTabStops.empty())
        FTabStops.resize(static_cast<size_t>(NewColCount), true);
    if (!FRowHeights.empty())
        FRowHeights.resize(static_cast<size_t>(NewRowCount), FDefaultRowHeight);
    FColCount = NewColCount;
    FRowCount = NewRowCount;
    // A top-left cell past the new end falls back to the last cell, but never into the fixed area.
    // ClampTopLeft below then pulls it back further so the last page is full.
    if (FTopLeft.X >= FColCount)
        FTopLeft.X = std::max(FFixedCols, FColCount - 1);
    if (FTopLeft.Y >= FRowCount)
        FTopLeft.Y = std::max(FFixedRows, FRowCount - 1);
    // The current cell and the anchor are clamped into the new scrolled range. For example,
    // shrinking from 10 rows to 6 moves a current row of 8 to row 5.
    TGridCoord Cur = FCurrent;
    Restrict(Cur, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    FCurrent = Cur;
    Restrict(FAnchor, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    // In row-select mode the current cell stays in the first scrolled column and the anchor in the
    // last, so Selection covers whole rows.
    if (FOptions.Contains(goRowSelect)) {
        FCurrent.X = FFixedCols;
        FAnchor.X = FColCount - 1;
    }
    ClampTopLeft();
    // SizeChanged receives the old counts so descendants can adjust their stored data.
    SizeChanged(OldColCount, OldRowCount);
    InvalidateGrid();
    // Outside editor mode the editor is hidden, so only then does its cell need checking.
    if (FEditorMode)
        UpdateEdit();
}

void TCustomGrid::SetColCount(int Value)
{
    // At least one column is kept. The fixed count is lowered to leave one scrolled column:
    // SetColCount(3) with 4 fixed columns gives 2 fixed.
    if (Value < 1)
        Value = 1;
    if (Value <= FFixedCols)
        FFixedCols = Value - 1;
    ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(int Value)
{
    if (Value < 1)
        Value = 1;
    if (Value <= FFixedRows)
        FFixedRows = Value - 1;
    ChangeSize(FColCount, Value);
}

void TCustomGrid::SetFixedCols(int Value)
{
    // Unlike SetColCount, this setter throws rather than adjusting. The fixed count must leave at
    // least one scrolled column.
    if (Value < 0)
        InvalidOp(SGridIndexOutOfRange);
    if (Value >= FColCount)
        InvalidOp(SFixedColTooBig);
    FFixedCols = Value;
    // Cells now inside the fixed area are pushed to the first scrolled column.
    FTopLeft.X = std::max(FTopLeft.X, Value);
    FCurrent.X = std::max(FCurrent.X, Value);
    FAnchor.X = std::max(FAnchor.X, Value);
    ClampTopLeft();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::SetFixedRows(int Value)
{
    if (Value < 0)
        InvalidOp(SGridIndexOutOfRange);
    if (Value >= FRowCount)
        InvalidOp(SFixedRowTooBig);
    FFixedRows = Value;
    FTopLeft.Y = std::max(FTopLeft.Y, Value);
    FCurrent.Y = std::max(FCurrent.Y, Value);
    FAnchor.Y = std::max(FAnchor.Y, Value);
    ClampTopLeft();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::SetOptions(TGridOptions Value)
{
    if (FOptions == Value)
        return;
    // Row select and always-show-editor are exclusive; CanEditShow also refuses the editor in
    // row-select mode.
    if (Value.Contains(goRowSelect))
        Value.Exclude(goAlwaysShowEditor);
    FOptions = Value;
    // Outside editor mode, always-show-editor opens the editor at once. Otherwise HideEditor runs,
    // which also writes any open text back.
    if (!FEditorMode) {
        if (Value.Contains(goAlwaysShowEditor))
            ShowEditor();
        else
            HideEditor();
    }
    // Removing goEditing closes an open editor.
    if (FEditorMode && !Value.Contains(goEditing))
        HideEditor();
    // Switching to row select moves the current cell again so the current cell and the anchor take
    // the row shape. SelectCell can refuse this move.
    if (Value.Contains(goRowSelect))
        MoveCurrent(FCurrent.X, FCurrent.Y, true, false);
    ClampTopLeft();
    InvalidateGrid();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The border comes from the window style set in CreateParams, so an existing window has to be
    // recreated.
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value)
{
    if (FScrollBars == Value)
        return;
    FScrollBars = Value;
    // Bars take room from the client area, which changes how far the grid can scroll.
    ClampTopLeft();
    InvalidateGrid();
}

void TCustomGrid::SetFixedColor(TColor Value)
{
    if (FFixedColor == Value)
        return;
    FFixedColor = Value;
    InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool Value)
{
    if (FDefaultDrawing == Value)
        return;
    FDefaultDrawing = Value;
    Invalidate();
}

void TCustomGrid::SetEditorMode(bool Value)
{
    if (!Value) {
        // Hiding the editor also leaves editor mode.
        HideEditor();
    } else {
        // Turning editor mode on leaves the caret at the end of the text, as F2 does.
        ShowEditor();
        if (FInplaceEdit)
            FInplaceEdit->Deselect();
    }
}

void TCustomGrid::SetCol(int Value)
{
    // FocusCell also moves the anchor, updates the editor and fires Click. An index out of range
    // throws from MoveCurrent.
    if (Value != Col())
        FocusCell(Value, Row(), true);
}

void TCustomGrid::SetRow(int Value)
{
    if (Value != Row())
        FocusCell(Col(), Value, true);
}

void TCustomGrid::SetLeftCol(int Value)
{
    // Clamped to the scrolled columns only, not to the last-page maximum. For example, with 1
    // fixed column and 10 columns, 0 becomes 1 and 15 becomes 9.
    Value = std::clamp(Value, FFixedCols, std::max(FFixedCols, FColCount - 1));
    if (Value != FTopLeft.X)
        MoveTopLeft(Value, FTopLeft.Y);
}

void TCustomGrid::SetTopRow(int Value)
{
    Value = std::clamp(Value, FFixedRows, std::max(FFixedRows, FRowCount - 1));
    if (Value != FTopLeft.Y)
        MoveTopLeft(FTopLeft.X, Value);
}

TGridRect TCustomGrid::Selection() const
{
    // Built from the current cell and the anchor in either order. Row select widens it to every
    // scrolled column.
    TGridRect R = GridRect(FCurrent, FAnchor);
    if (FOptions.Contains(goRowSelect)) {
        R.Left = FFixedCols;
        R.Right = FColCount - 1;
    }
    return R;
}

void TCustomGrid::SetSelection(const TGridRect& Value)
{
    const TGridRect OldSel = Selection();
    // Left and Top become the anchor, Right and Bottom the current cell. Both are clamped into the
    // scrolled area, SelectCell is not consulted and the view does not scroll.
    FAnchor = {Value.Left, Value.Top};
    FCurrent = {Value.Right, Value.Bottom};
    Restrict(FAnchor, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    Restrict(FCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    SelectionMoved(OldSel);
}

// ---- geometry -------------------------------------------------------------------------------

TRect TCustomGrid::ClientRect()
{
    // The grid's own bars are taken off the window's client area, and all geometry uses what
    // remains. The std::max calls keep the width and height from going negative when the window is
    // smaller than a bar.
    TRect R = inherited::ClientRect();
    bool Horz = false, Vert = false;
    CalcScrollBars(Horz, Vert);
    if (Vert)
        R.Right = std::max(R.Left, R.Right - BarWidth());
    if (Horz)
        R.Bottom = std::max(R.Top, R.Bottom - BarHeight());
    return R;
}

void TCustomGrid::CalcScrollBars(bool& Horz, bool& Vert)
{
    // Uses the control's full client rectangle; the overridden ClientRect calls this function, so
    // calling it here would recurse.
    const TRect Full = TCustomControl::ClientRect();
    const bool AllowH = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool AllowV = FScrollBars == ssVertical || FScrollBars == ssBoth;
    // Each bar is needed when the scrolled cells do not fit in the room the
    // other bar leaves; two passes settle the dependence.
    auto NeedAxis = [this](bool Horizontal, int Room) {
        // Cells are measured from cell 0, fixed ones included, and the last line is not counted.
        // For example, with room 100 and 40-pixel columns with 1-pixel lines, the totals are 41,
        // 82 and 123; 122 exceeds 100, so a bar is needed.
        const int Count = Horizontal ? FColCount : FRowCount;
        const int Fixed = Horizontal ? FFixedCols : FFixedRows;
        if (Count <= Fixed)
            return false;
        // Stops as soon as the cells pass the room: long grids ask this on
        // every paint and every geometry query.
        int Total = 0;
        for (int I = 0; I < Count; ++I) {
            Total += Extent(Horizontal, I) + FGridLineWidth;
            if (Total - FGridLineWidth > Room)
                return true;
        }
        return false;
    };
    Horz = false;
    Vert = false;
    for (int Pass = 0; Pass < 2; ++Pass) {
        Vert = AllowV && NeedAxis(false, Full.Height() - (Horz ? BarHeight() : 0));
        Horz = AllowH && NeedAxis(true, Full.Width() - (Vert ? BarWidth() : 0));
    }
}

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& Axis, bool Horizontal)
{
    const TRect R = ClientRect();
    // GridExtent is the visible length of the axis. Every boundary below is measured from the
    // window's left or top edge.
    Axis.GridExtent = Horizontal ? R.Width() : R.Height();
    Axis.FixedCellCount = Horizontal ? FFixedCols : FFixedRows;
    Axis.FirstGridCell = Horizontal ? FTopLeft.X : FTopLeft.Y;
    Axis.GridCellCount = Horizontal ? FColCount : FRowCount;
    // The fixed lines count for the geometry as soon as either kind of line
    // of the axis is drawn.
    const bool Lines = Horizontal ? (FOptions.Contains(goFixedVertLine) || FOptions.Contains(goVertLine))
                                  : (FOptions.Contains(goFixedHorzLine) || FOptions.Contains(goHorzLine));
    Axis.EffectiveLineWidth = Lines ? FGridLineWidth : 0;
    Axis.FixedBoundary = 0;
    // FixedBoundary is where the scrolled cells begin: the fixed cells plus their lines.
    for (int I = 0; I < Axis.FixedCellCount; ++I)
        Axis.FixedBoundary += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
    Axis.GridBoundary = Axis.FixedBoundary;
    Axis.FullVisBoundary = Axis.FixedBoundary;
    // Starts at the top-left cell even if it does not fit, so the visible counts derived from it
    // are at least 1.
    Axis.LastFullVisibleCell = Axis.FirstGridCell;
    // Walks from the top-left cell and stops at the first cell whose end passes the extent plus
    // one line. A cell whose line alone is cut off still counts as fully visible. For example,
    // with extent 100, no fixed cells and 30-pixel cells with 1-pixel lines, the ends are 31, 62,
    // 93 and then 124 > 101, so the third cell is the last full one and GridBoundary becomes 100.
    for (int I = Axis.FirstGridCell; I < Axis.GridCellCount; ++I) {
        Axis.GridBoundary += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
        if (Axis.GridBoundary > Axis.GridExtent + Axis.EffectiveLineWidth) {
            Axis.GridBoundary = Axis.GridExtent;
            break;
        }
        Axis.LastFullVisibleCell = I;
        Axis.FullVisBoundary = Axis.GridBoundary;
    }
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& DrawInfo)
{
    CalcAxis(DrawInfo.Horz, true);
    CalcAxis(DrawInfo.Vert, false);
}

int TCustomGrid::VisibleColCount()
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    // Number of scrolled columns fully shown from the left column on.
    return D.Horz.LastFullVisibleCell - LeftCol() + 1;
}

int TCustomGrid::VisibleRowCount()
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    return D.Vert.LastFullVisibleCell - TopRow() + 1;
}

TGridCoord TCustomGrid::CalcMaxTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo)
{
    auto CalcMaxCell = [this](const TGridAxisDrawInfo& Axis, bool Horizontal, int Start) {
        int Result = Start;
        int Line = Axis.GridExtent + Axis.EffectiveLineWidth;
        for (int I = Start; I >= Axis.FixedCellCount; --I) {
            Line -= Extent(Horizontal, I) + Axis.EffectiveLineWidth;
            if (Line < Axis.FixedBoundary)
                break;
            Result = I;
        }
        return std::max(Result, Axis.FixedCellCount);
    };
    return {CalcMaxCell(DrawInfo.Horz, true, Coord.X), CalcMaxCell(DrawInfo.Vert, false, Coord.Y)};
}

int TCustomGrid::CellStart(const TGridAxisDrawInfo& Axis, bool Horizontal, int Index) const
{
    // Fixed cells are measured from 0. Scrolled cells before the top-left one, and cells starting
    // at or past the extent, return -1 to mean off screen.
    if (Index < Axis.FixedCellCount) {
        int Pos = 0;
        for (int I = 0; I < Index; ++I)
            Pos += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
        return Pos;
    }
    if (Index < Axis.FirstGridCell)
        return -1;
    int Pos = Axis.FixedBoundary;
    for (int I = Axis.FirstGridCell; I < Index; ++I) {
        Pos += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
        if (Pos >= Axis.GridExtent)
            return -1;
    }
    return Pos < Axis.GridExtent ? Pos : -1;
}

TRect TCustomGrid::BoxRect(int ALeft, int ATop, int ARight, int ABottom)
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    if (ARight < ALeft)
        std::swap(ALeft, ARight);
    if (ABottom < ATop)
        std::swap(ATop, ABottom);
    // Start is the left or top of the first visible cell in the range. Stop is the end of the last
    // visible cell, without its line and clipped to the extent. A range with no visible cell makes
    // the whole box empty.
    auto AxisRange = [this](const TGridAxisDrawInfo& Axis, bool Horizontal, int First, int Last, int& Start,
                            int& Stop) {
        // The visible cells of First..Last: fixed ones and those from the
        // first shown scrolled cell.
        Start = -1;
        Stop = -1;
        for (int I = First; I <= Last; ++I) {
            const int S = CellStart(Axis, Horizontal, I);
            if (S < 0)
                continue;
            if (Start < 0)
                Start = S;
            Stop = std::min(S + Extent(Horizontal, I), Axis.GridExtent);
        }
        return Start >= 0;
    };
    int X1, X2, Y1, Y2;
    if (!AxisRange(D.Horz, true, ALeft, ARight, X1, X2) || !AxisRange(D.Vert, false, ATop, ABottom, Y1, Y2))
        return TRect();
    return Rect(X1, Y1, X2, Y2);
}

TRect TCustomGrid::CellRect(int ACol, int ARow)
{
    // Out-of-range cells give an empty rectangle instead of throwing; the editor then hides
    // through InternalMove.
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
        return TRect();
    return BoxRect(ACol, ARow, ACol, ARow);
}

TGridCoord TCustomGrid::CalcCoordFromPoint(int X, int Y, const TGridDrawInfo& DrawInfo)
{
    // A point on a cell or on the line after it maps to that cell. Negative points, points past
    // the last cell and points beyond the extent give -1. For example, with fixed boundary 20,
    // first scrolled cell 3 and 30-pixel cells with 1-pixel lines, X 55 passes 51 and falls below
    // 82, so it maps to cell 4.
    auto CalcAxis = [this](const TGridAxisDrawInfo& Axis, bool Horizontal, int N) {
        if (N < 0)
            return -1;
        int Start = 0;
        int Line = 0;
        if (N < Axis.FixedBoundary) {
            for (int I = 0; I < Axis.FixedCellCount; ++I) {
                Line += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
                if (N < Line)
                    return I;
            }
            return -1;
        }
        Start = Axis.FirstGridCell;
        Line = Axis.FixedBoundary;
        for (int I = Start; I < Axis.GridCellCount; ++I) {
            Line += Extent(Horizontal, I) + Axis.EffectiveLineWidth;
            if (N < Line)
                return N < Axis.GridExtent ? I : -1;
        }
        return -1;
    };
    return {CalcAxis(DrawInfo.Horz, true, X), CalcAxis(DrawInfo.Vert, false, Y)};
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y)
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    TGridCoord C = CalcCoordFromPoint(X, Y, D);
    // If either axis misses, both fields become -1, so a caller can test just one of them.
    if (C.X < 0)
        C.Y = -1;
    else if (C.Y < 0)
        C.X = -1;
    return C;
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow)
{
    const TGridCoord C = MouseCoord(X, Y);
    ACol = C.X;
    ARow = C.Y;
}

void TCustomGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos,
                                  int& SizingOfs, const TGridDrawInfo& DrawInfo)
{
    State = gsNormal;
    Index = -1;
    auto CalcAxisState = [&](const TGridAxisDrawInfo& Axis, bool Horizontal, int Pos, TGridState NewState) {
        // The sizing zone is the line after a cell widened to 4 pixels.
        const int Range = std::max(Axis.EffectiveLineWidth, 4);
        // With a 1-pixel line, Range is 4 and Back is 1, so the zone runs from Line-1 to Line+3.
        // SizingOfs remembers where in that zone the mouse grabbed, so the sizing line does not
        // jump.
        const int Back = (Range - Axis.EffectiveLineWidth) / 2;
        int Line = 0;
        auto Check = [&](int I) {
            Line += Extent(Horizontal, I);
            // Lines beyond the drawn part of the grid cannot be grabbed.
            if (Line > Axis.GridBoundary)
                return true;
            if (Pos >= Line - Back && Pos <= Line - Back + Range) {
                State = NewState;
                SizingPos = Line;
                SizingOfs = Line - Pos;
                Index = I;
                return true;
            }
            Line += Axis.EffectiveLineWidth;
            return false;
        };
        for (int I = 0; I < Axis.FixedCellCount; ++I)
            if (Check(I))
                return;
        for (int I = Axis.FirstGridCell; I < Axis.GridCellCount; ++I)
            if (Check(I))
                return;
    };
    // Columns are sized only from the band of fixed rows, and rows only from the band of fixed
    // columns. Where both apply, column sizing wins.
    if (FOptions.Contains(goColSizing) && Y >= 0 && Y < DrawInfo.Vert.FixedBoundary)
        CalcAxisState(DrawInfo.Horz, true, X, gsColSizing);
    if (State == gsNormal && FOptions.Contains(goRowSizing) && X >= 0 && X < DrawInfo.Horz.FixedBoundary)
        CalcAxisState(DrawInfo.Vert, false, Y, gsRowSizing);
}

// ---- movement ---------------------------------------------------------------------------------

bool TCustomGrid::IsActiveControl()
{
    // The grid counts as active when it or its editor holds the focus. Focus drawing, editor
    // visibility and MouseDown all test this.
    if (!HandleAllocated())
        return false;
    const HWND Focus = GetFocus();
    if (Focus && Focus == Handle())
        return true;
    return FInplaceEdit && FInplaceEdit->HandleAllocated() && Focus == FInplaceEdit->Handle();
}

void TCustomGrid::SelectionMoved(const TGridRect& OldSel)
{
    InvalidateRect(OldSel);
    InvalidateRect(Selection());
}

void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
        InvalidOp(SGridIndexOutOfRange);
    // SelectCell can refuse the move, and then nothing changes at all. Indices out of range throw
    // before it is asked.
    if (!SelectCell(ACol, ARow))
        return;
    const TGridRect OldSel = Selection();
    FCurrent = {ACol, ARow};
    // FCurrent has already moved, but the editor is still bound to its old cell through
    // FInplaceCol and FInplaceRow, so HideEditor writes the text back to the cell it came from.
    if (!FOptions.Contains(goAlwaysShowEditor))
        HideEditor();
    // The anchor follows the current cell unless range selection is on and the caller keeps the
    // anchor.
    if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
        FAnchor = FCurrent;
        if (FOptions.Contains(goRowSelect))
            FAnchor.X = FColCount - 1;
    }
    if (FOptions.Contains(goRowSelect))
        FCurrent.X = FFixedCols;
    // Show scrolls the new current cell into view.
    if (Show)
        ClampInView(FCurrent);
    SelectionMoved(OldSel);
}

void TCustomGrid::MoveAnchor(const TGridCoord& NewAnchor)
{
    // Without range selection, moving the anchor is a plain move of the current cell.
    if (!FOptions.Contains(goRangeSelect)) {
        MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
        return;
    }
    const TGridRect OldSel = Selection();
    FAnchor = NewAnchor;
    if (FOptions.Contains(goRowSelect))
        FAnchor.X = FColCount - 1;
    // Scrolls so that the extending corner of the range stays in view.
    ClampInView(NewAnchor);
    SelectionMoved(OldSel);
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor)
{
    MoveCurrent(ACol, ARow, MoveAnchor, true);
    UpdateEdit();
    Click();
}

void TCustomGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    // Like FocusCell, but without updating the editor or firing Click.
    MoveCurrent(ACol, ARow, MoveAnchor, Show);
}

void TCustomGrid::ClampInView(const TGridCoord& Coord)
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    // A cell already fully visible leaves the view as it is.
    if (Coord.X <= D.Horz.LastFullVisibleCell && Coord.Y <= D.Vert.LastFullVisibleCell &&
        Coord.X >= LeftCol() && Coord.Y >= TopRow())
        return;
    const TGridCoord OldTopLeft = FTopLeft;
    const TGridCoord MaxTopLeft = CalcMaxTopLeft(Coord, D);
    // A cell left of the view becomes the first column; a cell past the last full one becomes the
    // last column of the view. A coordinate in the fixed area leaves its axis unchanged.
    if (Coord.X < LeftCol() && Coord.X >= FFixedCols)
        FTopLeft.X = Coord.X;
    else if (Coord.X > D.Horz.LastFullVisibleCell)
        FTopLeft.X = MaxTopLeft.X;
    if (Coord.Y < TopRow() && Coord.Y >= FFixedRows)
        FTopLeft.Y = Coord.Y;
    else if (Coord.Y > D.Vert.LastFullVisibleCell)
        FTopLeft.Y = MaxTopLeft.Y;
    TopLeftMoved(OldTopLeft);
}

void TCustomGrid::MoveTopLeft(int ALeft, int ATop)
{
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y)
        return;
    const TGridCoord OldTopLeft = FTopLeft;
    FTopLeft = {ALeft, ATop};
    TopLeftMoved(OldTopLeft);
}

void TCustomGrid::TopLeftMoved(const TGridCoord& OldTopLeft)
{
    // Unchanged coordinates do nothing, so callers such as ClampTopLeft can call this without
    // checking.
    if (OldTopLeft == FTopLeft)
        return;
    InvalidateGrid();
    UpdateEdit();
    TopLeftChanged();
}

void TCustomGrid::ClampTopLeft()
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    // The maximum top-left cell is the one that keeps the last cell fully visible, so the last
    // page is always full. The std::max calls keep the range valid when every cell fits.
    const TGridCoord MaxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, D);
    const TGridCoord OldTopLeft = FTopLeft;
    FTopLeft.X = std::clamp(FTopLeft.X, FFixedCols, std::max(FFixedCols, MaxTopLeft.X));
    FTopLeft.Y = std::clamp(FTopLeft.Y, FFixedRows, std::max(FFixedRows, MaxTopLeft.Y));
    TopLeftMoved(OldTopLeft);
}

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex)
        return;
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
        InvalidOp(SGridIndexOutOfRange);
    // Widths and tab stops move with their column, and the current cell and the anchor follow
    // through MovedIndex. ColumnMoved then lets descendants move their data before the repaint.
    if (!FColWidths.empty())
        MoveItem(FColWidths, FromIndex, ToIndex);
    if (!FTabStops.empty())
        MoveItem(FTabStops, FromIndex, ToIndex);
    FCurrent.X = MovedIndex(FCurrent.X, FromIndex, ToIndex);
    FAnchor.X = MovedIndex(FAnchor.X, FromIndex, ToIndex);
    ColumnMoved(FromIndex, ToIndex);
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::MoveRow(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex)
        return;
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FRowCount || ToIndex >= FRowCount)
        InvalidOp(SGridIndexOutOfRange);
    if (!FRowHeights.empty())
        MoveItem(FRowHeights, FromIndex, ToIndex);
    FCurrent.Y = MovedIndex(FCurrent.Y, FromIndex, ToIndex);
    FAnchor.Y = MovedIndex(FAnchor.Y, FromIndex, ToIndex);
    RowMoved(FromIndex, ToIndex);
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::DeleteColumn(int ACol)
{
    // The column is moved to the end and the last column is dropped, so its data and width are
    // what go. With one column, SetColCount keeps that column and nothing is removed.
    MoveColumn(ACol, FColCount - 1);
    SetColCount(FColCount - 1);
}

void TCustomGrid::DeleteRow(int ARow)
{
    MoveRow(ARow, FRowCount - 1);
    SetRowCount(FRowCount - 1);
}

// The deltas are ignored and the whole grid repaints.
void TCustomGrid::ScrollData(int, int)
{
    InvalidateGrid();
}

// ---- overridables ------------------------------------------------------------------------------

bool TCustomGrid::SelectCell(int, int) { return true; }
// Defaults for descendants: no text, no mask, limit 0, every key and every drag allowed. TDrawGrid
// and TStringGrid replace the text methods.
AnsiString TCustomGrid::GetEditText(int, int) { return AnsiString(); }
void TCustomGrid::SetEditText(int, int, const AnsiString&) {}
AnsiString TCustomGrid::GetEditMask(int, int) { return AnsiString(); }
int TCustomGrid::GetEditLimit() { return 0; }
bool TCustomGrid::CanEditAcceptKey(char&) { return true; }
bool TCustomGrid::CanGridAcceptKey(Word, TShiftState) { return true; }
bool TCustomGrid::CanEditModify() { return FCanEditModify; }
void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}
void TCustomGrid::SizeChanged(int, int) {}
void TCustomGrid::TopLeftChanged() {}
bool TCustomGrid::BeginColumnDrag(int&, int&, const TPoint&) { return true; }
bool TCustomGrid::BeginRowDrag(int&, int&, const TPoint&) { return true; }
bool TCustomGrid::CheckColumnDrag(int&, int&, const TPoint&) { return true; }
bool TCustomGrid::CheckRowDrag(int&, int&, const TPoint&) { return true; }
bool TCustomGrid::EndColumnDrag(int&, int&, const TPoint&) { return true; }
bool TCustomGrid::EndRowDrag(int&, int&, const TPoint&) { return true; }

void TCustomGrid::ColWidthsChanged()
{
    // A width change moves the maximum top-left cell and the editor's rectangle.
    ClampTopLeft();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::RowHeightsChanged()
{
    ClampTopLeft();
    InvalidateGrid();
    UpdateEdit();
}

// ---- invalidation ------------------------------------------------------------------------------

void TCustomGrid::InvalidateGrid()
{
    Invalidate();
}

void TCustomGrid::InvalidateRect(const TGridRect& ARect)
{
    // Without a window there is nothing to invalidate yet.
    if (!HandleAllocated())
        return;
    const TRect R = BoxRect(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
    if (IsRectEmpty(R))
        return;
    // The line after the cells belongs to them when painting.
    TRect Wide = R;
    // The erase flag is false because the control is opaque and Paint covers every pixel.
    Wide.Right += FGridLineWidth;
    Wide.Bottom += FGridLineWidth;
    ::InvalidateRect(Handle(), &Wide, false);
}

void TCustomGrid::InvalidateCell(int ACol, int ARow)
{
    InvalidateRect({ACol, ARow, ACol, ARow});
}

void TCustomGrid::InvalidateCol(int ACol)
{
    // The whole column, including its fixed rows.
    InvalidateRect({ACol, 0, ACol, FRowCount - 1});
}

void TCustomGrid::InvalidateRow(int ARow)
{
    InvalidateRect({0, ARow, FColCount - 1, ARow});
}

// ---- editing -------------------------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor()
{
    // The grid is the owner, so it frees the editor with its other components.
    return new TInplaceEdit(this);
}

bool TCustomGrid::CanEditShow()
{
    // The editor can show only with goEditing and without row select, in editor mode, with a
    // window, and either with always-show or while the grid or its editor has the focus.
    const bool EditingOnly = FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect);
    return EditingOnly && FEditorMode && HandleAllocated() &&
           (FOptions.Contains(goAlwaysShowEditor) || IsActiveControl());
}

void TCustomGrid::ShowEditor()
{
    // The mode is set before UpdateEdit because CanEditShow tests it.
    FEditorMode = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor()
{
    // HideEdit writes the editor's text back to its cell before hiding it.
    FEditorMode = false;
    HideEdit();
}

void TCustomGrid::ShowEditorChar(char Ch)
{
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->Visible()) {
        // The character replaces the text the editor selected on showing.
        TMessage M;
        M.Msg = WM_CHAR;
        M.WParam = static_cast<unsigned char>(Ch);
        // WM_CHAR is sent after the SelectAll of UpdateEdit, so the typed key replaces the whole
        // cell text.
        FInplaceEdit->Perform(M.Msg, M.WParam, 0);
    }
}

void TCustomGrid::InvalidateEditor()
{
    // Forgets the bound cell, so UpdateEdit reloads the editor even when the current cell has not
    // changed.
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

void TCustomGrid::UpdateText()
{
    // -1 means the editor is not bound to a cell, as while it loads, so nothing is written back
    // then.
    if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
        SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

void TCustomGrid::HideEdit()
{
    if (!FInplaceEdit)
        return;
    // If SetEditText throws, the editor is still unbound and hidden, and the exception then
    // reaches the caller.
    try {
        UpdateText();
    } catch (...) {
        FInplaceCol = -1;
        FInplaceRow = -1;
        FInplaceEdit->HideEdit();
        throw;
    }
    FInplaceCol = -1;
    FInplaceRow = -1;
    FInplaceEdit->HideEdit();
}

void TCustomGrid::UpdateEdit()
{
    auto UpdateEditor = [this] {
        // The editor loads the cell before it is bound to it, so the
        // changes of loading are not stored back into the cell.
        FInplaceCol = -1;
        FInplaceRow = -1;
        FInplaceEdit->UpdateContents();
        FInplaceCol = Col();
        FInplaceRow = Row();
        // A MaxLength of -1 makes CanEditModify false, which blocks the editing keys in the
        // editor.
        FCanEditModify = FInplaceEdit->MaxLength() != -1;
        // The whole text is selected, so the first key typed replaces it.
        FInplaceEdit->SelectAll();
    };
    if (!CanEditShow())
        return;
    // On first use the editor is created, tied to the grid and given the grid as parent.
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        FInplaceEdit->SetGrid(this);
        FInplaceEdit->SetParent(this);
        UpdateEditor();
    } else if (Col() != FInplaceCol || Row() != FInplaceRow) {
        HideEdit();
        UpdateEditor();
    }
    // The rectangle is empty when the cell is scrolled out of view, and Move then hides the
    // editor.
    if (CanEditShow())
        FInplaceEdit->Move(CellRect(Col(), Row()));
}

// ---- painting ---------------------------------------------------------------------------------------

void TCustomGrid::DrawCells(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor AColor,
                            TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo)
{
    TCanvas* C = Canvas();
    const TGridRect Sel = Selection();
    const bool Active = IsActiveControl();
    // Fixed cells get a raised edge on the sides where fixed lines are drawn: right and bottom in
    // one DrawEdge call, left and top in the other.
    UINT FrameFlags1 = 0, FrameFlags2 = 0;
    if (FOptions.Contains(goFixedVertLine)) {
        FrameFlags1 = BF_RIGHT;
        FrameFlags2 = BF_LEFT;
    }
    if (FOptions.Contains(goFixedHorzLine)) {
        FrameFlags1 |= BF_BOTTOM;
        FrameFlags2 |= BF_TOP;
    }
    // Cells outside the clip (the part of the window being repainted) are
    // neither drawn nor asked for their contents.
    TRect Clip;
    const bool Clipped = GetClipBox(C->Handle(), Clip) != ERROR && !IsRectEmpty(Clip);
    int CurRow = ARow;
    TRect Where;
    Where.Top = StartY;
    while (Where.Top < StopY && CurRow < FRowCount) {
        int CurCol = ACol;
        Where.Left = StartX;
        Where.Bottom = Where.Top + RowHeights(CurRow);
        // A row is drawn when it or its trailing line overlaps the clip vertically, within the
        // grid's extent.
        const bool RowShown = !Clipped || (Where.Bottom + DrawInfo.Vert.EffectiveLineWidth > Clip.Top &&
                                           Where.Top < std::min(Clip.Bottom, DrawInfo.Vert.GridExtent));
        while (RowShown && Where.Left < StopX && CurCol < FColCount) {
            Where.Right = Where.Left + ColWidths(CurCol);
            TRect Visible = Where;
            // The visibility test includes the cell's trailing line, cut at the extent.
            Visible.Right = std::min(Where.Right + DrawInfo.Horz.EffectiveLineWidth, DrawInfo.Horz.GridExtent);
            Visible.Bottom = std::min(Where.Bottom + DrawInfo.Vert.EffectiveLineWidth, DrawInfo.Vert.GridExtent);
            const bool ColShown = !Clipped || RectVisible(C->Handle(), Visible);
            if (Where.Right > Where.Left && ColShown) {
                TGridDrawState DrawState = IncludeDrawState;
                if (Active && CurRow == Row() && CurCol == Col())
                    DrawState.Include(gdFocused);
                if (PointInGridRect(CurCol, CurRow, Sel))
                    DrawState.Include(gdSelected);
                // A visible editor covers the focused cell, so that cell is not painted under it.
                const bool EditorCovers = DrawState.Contains(gdFocused) && FOptions.Contains(goEditing) &&
                                          FEditorMode && FInplaceEdit && FInplaceEdit->Visible();
                if (!EditorCovers) {
                    if (FDefaultDrawing) {
                        C->Font()->Assign(Font());
                        // Selected cells are highlighted. The focused one is highlighted only with
                        // goDrawFocusSelected or row select.
                        const bool Highlight =
                            DrawState.Contains(gdSelected) &&
                            (!DrawState.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
                             FOptions.Contains(goRowSelect));
                        if (Highlight) {
                            C->Brush()->SetColor(clHighlight);
                            C->Font()->SetColor(clHighlightText);
                        } else {
                            C->Brush()->SetColor(AColor);
                        }
                        C->FillRect(Where);
                    }
                    // DrawCell runs even without default drawing, so the descendant or its handler
                    // paints on the bare cell.
                    DrawCell(CurCol, CurRow, Where, DrawState);
                    // The dotted focus rectangle is drawn on the focused cell, except for
                    // always-on editing or row select; for row select Paint draws one rectangle
                    // around the rows.
                    if (FDefaultDrawing && DrawState.Contains(gdFocused) &&
                        !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor)) &&
                        !FOptions.Contains(goRowSelect)) {
                        C->Brush()->SetColor(AColor);
                        C->Font()->SetColor(Font()->Color());
                        C->DrawFocusRect(Where);
                    }
                    if (FDefaultDrawing && DrawState.Contains(gdFixed) && Ctl3D() &&
                        (FrameFlags1 | FrameFlags2) != 0) {
                        TRect TempRect = Where;
                        if ((FrameFlags1 & BF_RIGHT) == 0)
                            TempRect.Right += DrawInfo.Horz.EffectiveLineWidth;
                        else if ((FrameFlags1 & BF_BOTTOM) == 0)
                            TempRect.Bottom += DrawInfo.Vert.EffectiveLineWidth;
                        TRect R1 = TempRect, R2 = TempRect;
                        DrawEdge(C->Handle(), R1, BDR_RAISEDINNER, FrameFlags1);
                        DrawEdge(C->Handle(), R2, BDR_RAISEDINNER, FrameFlags2);
                    }
                }
            }
            Where.Left = Where.Right + DrawInfo.Horz.EffectiveLineWidth;
            ++CurCol;
        }
        Where.Top = Where.Bottom + DrawInfo.Vert.EffectiveLineWidth;
        ++CurRow;
    }
}

void TCustomGrid::DrawLines(const TGridDrawInfo& DrawInfo)
{
    TCanvas* C = Canvas();
    const int LW = FGridLineWidth;
    if (LW <= 0)
        return;
    // Fills a band LW pixels thick at Pos, spanning From to To.
    auto Line = [&](bool Vertical, int Pos, int From, int To, TColor Color) {
        C->Brush()->SetColor(Color);
        if (Vertical)
            C->FillRect(Rect(Pos, From, Pos + LW, To));
        else
            C->FillRect(Rect(From, Pos, To, Pos + LW));
    };
    const TColor FixedLine = Ctl3D() ? clBlack : clBlack;
    const TColor GridLine = clSilver;
    const int Right = DrawInfo.Horz.GridBoundary;
    const int Bottom = DrawInfo.Vert.GridBoundary;
    // Lines after the columns: in the fixed rows with goFixedVertLine, in
    // the data rows with goVertLine (fixed columns with the fixed kind).
    int X = 0;
    auto ColLines = [&](int First, int Last, bool FixedCol) {
        // X runs over the fixed columns from 0 and then over the scrolled ones from LeftCol,
        // matching CalcAxis, and stops at the grid's drawn boundary.
        for (int I = First; I <= Last && X < Right; ++I) {
            X += ColWidths(I);
            if (FixedCol || FOptions.Contains(goFixedVertLine))
                if (FOptions.Contains(goFixedVertLine))
                    Line(true, X, 0, FixedCol ? Bottom : DrawInfo.Vert.FixedBoundary, FixedLine);
            if (!FixedCol && FOptions.Contains(goVertLine))
                Line(true, X, DrawInfo.Vert.FixedBoundary, Bottom, GridLine);
            if (FixedCol && !FOptions.Contains(goFixedVertLine) && FOptions.Contains(goVertLine))
                Line(true, X, 0, Bottom, GridLine);
            X += DrawInfo.Horz.EffectiveLineWidth;
        }
    };
    // With a line width of 0 on the axis, no lines are placed.
    if (DrawInfo.Horz.EffectiveLineWidth > 0) {
        ColLines(0, FFixedCols - 1, true);
        ColLines(LeftCol(), FColCount - 1, false);
    }
    int Y = 0;
    auto RowLines = [&](int First, int Last, bool FixedRow) {
        for (int I = First; I <= Last && Y < Bottom; ++I) {
            Y += RowHeights(I);
            if (FOptions.Contains(goFixedHorzLine))
                Line(false, Y, 0, FixedRow ? Right : DrawInfo.Horz.FixedBoundary, FixedLine);
            if (!FixedRow && FOptions.Contains(goHorzLine))
                Line(false, Y, DrawInfo.Horz.FixedBoundary, Right, GridLine);
            if (FixedRow && !FOptions.Contains(goFixedHorzLine) && FOptions.Contains(goHorzLine))
                Line(false, Y, 0, Right, GridLine);
            Y += DrawInfo.Vert.EffectiveLineWidth;
        }
    };
    if (DrawInfo.Vert.EffectiveLineWidth > 0) {
        RowLines(0, FFixedRows - 1, true);
        RowLines(TopRow(), FRowCount - 1, false);
    }
}

void TCustomGrid::Paint()
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    TCanvas* C = Canvas();
    // Lines are drawn first; cells then fill only their own rectangles, so the lines between them
    // stay.
    DrawLines(D);
    // The four blocks are: the fixed corner, the fixed rows over the scrolled columns, the fixed
    // columns beside the scrolled rows, and the scrolled body in the grid's colour without
    // gdFixed.
    DrawCells(0, 0, 0, 0, D.Horz.FixedBoundary, D.Vert.FixedBoundary, FFixedColor, {gdFixed}, D);
    DrawCells(LeftCol(), 0, D.Horz.FixedBoundary, 0, D.Horz.GridBoundary, D.Vert.FixedBoundary, FFixedColor,
              {gdFixed}, D);
    DrawCells(0, TopRow(), 0, D.Vert.FixedBoundary, D.Horz.FixedBoundary, D.Vert.GridBoundary, FFixedColor,
              {gdFixed}, D);
    DrawCells(LeftCol(), TopRow(), D.Horz.FixedBoundary, D.Vert.FixedBoundary, D.Horz.GridBoundary,
              D.Vert.GridBoundary, Color(), {}, D);
    // In row-select mode one focus rectangle is drawn around all selected rows while the grid is
    // active.
    if (FOptions.Contains(goRowSelect) && FDefaultDrawing && IsActiveControl()) {
        const TGridRect Sel = Selection();
        TRect Focus = BoxRect(Sel.Left, Sel.Top, Sel.Right, Sel.Bottom);
        if (!IsRectEmpty(Focus)) {
            C->Brush()->SetColor(Color());
            C->Font()->SetColor(Font()->Color());
            C->DrawFocusRect(Focus);
        }
    }
    // What no cell covers takes the grid's colour.
    C->Brush()->SetColor(Color());
    if (D.Horz.GridBoundary < D.Horz.GridExtent)
        C->FillRect(Rect(D.Horz.GridBoundary, 0, D.Horz.GridExtent, D.Vert.GridBoundary));
    if (D.Vert.GridBoundary < D.Vert.GridExtent)
        C->FillRect(Rect(0, D.Vert.GridBoundary, D.Horz.GridExtent, D.Vert.GridExtent));
    // The insertion mark of a column or row being moved.
    if (FGridState == gsColMoving || FGridState == gsRowMoving) {
        const bool Cols = FGridState == gsColMoving;
        const TRect R = Cols ? CellRect(FMovePos, 0) : CellRect(0, FMovePos);
        C->Brush()->SetColor(clBlack);
        if (!IsRectEmpty(R)) {
            if (Cols) {
                // The mark goes after the target cell when moving forward and before it when
                // moving back, 3 pixels wide. For example, moving column 2 to 5 marks the right
                // edge of column 5.
                const int X = FMovePos > FMoveIndex ? R.Right : R.Left - 1;
                C->FillRect(Rect(X - 1, 0, X + 2, D.Vert.GridBoundary));
            } else {
                const int Y = FMovePos > FMoveIndex ? R.Bottom : R.Top - 1;
                C->FillRect(Rect(0, Y - 1, D.Horz.GridBoundary, Y + 2));
            }
        }
    }
    // The line of a column or row being sized.
    if (FGridState == gsColSizing)
        C->FillRect(Rect(FSizingPos, 0, FSizingPos + 1, D.Vert.GridExtent));
    if (FGridState == gsRowSizing)
        C->FillRect(Rect(0, FSizingPos, D.Horz.GridExtent, FSizingPos + 1));
    // The bars are painted last so no cell covers them.
    DrawScrollBars();
}

TCustomGrid::BarParts TCustomGrid::BarPartsOf(bool Horizontal)
{
    const TRect Full = TCustomControl::ClientRect();
    const TRect Client = ClientRect();
    BarParts B;
    // The bars fill the strips between the reduced ClientRect and the full client area.
    B.Bar = Horizontal ? Rect(Full.Left, Client.Bottom, Client.Right, Full.Bottom)
                       : Rect(Client.Right, Full.Top, Full.Right, Client.Bottom);
    const int Len = Horizontal ? B.Bar.Width() : B.Bar.Height();
    // Each arrow is square, but at most half the bar on a short bar. The track is what lies
    // between the two arrows.
    B.Arrow = std::min(Horizontal ? B.Bar.Height() : B.Bar.Width(), Len / 2);
    B.Track = Len - 2 * B.Arrow;
    // The thumb: its position and size follow the first shown scrolled
    // cell among all scrolled cells.
    TGridDrawInfo D;
    CalcDrawInfo(D);
    const int Fixed = Horizontal ? FFixedCols : FFixedRows;
    const int Count = (Horizontal ? FColCount : FRowCount) - Fixed;
    const int Visible = std::max(1, Horizontal ? D.Horz.LastFullVisibleCell - LeftCol() + 1
                                               : D.Vert.LastFullVisibleCell - TopRow() + 1);
    const bool Held = FThumbTracking && FThumbHorz == Horizontal;
    // During a thumb drag the thumb follows FThumbPos instead of the top-left cell. First counts
    // the scrolled cells before the top-left one.
    const int First = Held ? FThumbPos : (Horizontal ? LeftCol() : TopRow()) - Fixed;
    // The thumb is proportional to the visible share, with a minimum of 8. For example, a
    // 200-pixel track, 50 scrolled rows and 10 visible give 40.
    B.ThumbSize = Count > 0
        ? std::max(8, static_cast<int>(int64_t(B.Track) * std::min(Visible, Count) / Count))
        : B.Track;
    B.ThumbSize = std::min(B.ThumbSize, std::max(B.Track, 0));
    // Keeping MaxFirst at 1 or more avoids a division by zero below.
    B.MaxFirst = std::max(1, Count - Visible);
    const int64_t Room = B.Track - B.ThumbSize;
    // For example, with track 200 and thumb 40, Room is 160; MaxFirst is 50-10 = 40, so First 20
    // puts the thumb 80 pixels in, after the arrow.
    B.ThumbStart = B.Arrow + static_cast<int>(Room * std::clamp(First, 0, B.MaxFirst) / B.MaxFirst);
    return B;
}

void TCustomGrid::DrawScrollBars()
{
    bool Horz = false, Vert = false;
    CalcScrollBars(Horz, Vert);
    if (!Horz && !Vert)
        return;
    TCanvas* C = Canvas();
    const TRect Full = TCustomControl::ClientRect();
    const TRect Client = ClientRect();
    auto Bar = [&](bool Horizontal) {
        const BarParts B = BarPartsOf(Horizontal);
        const TRect& R = B.Bar;
        C->Brush()->SetColor(clScrollBar);
        C->FillRect(R);
        TRect A1 = Horizontal ? Rect(R.Left, R.Top, R.Left + B.Arrow, R.Bottom)
                              : Rect(R.Left, R.Top, R.Right, R.Top + B.Arrow);
        TRect A2 = Horizontal ? Rect(R.Right - B.Arrow, R.Top, R.Right, R.Bottom)
                              : Rect(R.Left, R.Bottom - B.Arrow, R.Right, R.Bottom);
        DrawFrameControl(C->Handle(), A1, DFC_SCROLL, Horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP);
        DrawFrameControl(C->Handle(), A2, DFC_SCROLL, Horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
        // A track of 8 pixels or less shows only the arrows.
        if (B.Track <= 8)
            return;
        const int Start = (Horizontal ? R.Left : R.Top) + B.ThumbStart;
        TRect Thumb = Horizontal ? Rect(Start, R.Top, Start + B.ThumbSize, R.Bottom)
                                 : Rect(R.Left, Start, R.Right, Start + B.ThumbSize);
        C->Brush()->SetColor(clBtnFace);
        C->FillRect(Thumb);
        DrawEdge(C->Handle(), Thumb, EDGE_RAISED, BF_RECT);
    };
    if (Vert)
        Bar(false);
    if (Horz)
        Bar(true);
    // The square where the two bars meet is filled separately.
    if (Horz && Vert) {
        C->Brush()->SetColor(clBtnFace);
        C->FillRect(Rect(Client.Right, Client.Bottom, Full.Right, Full.Bottom));
    }
}

// ---- scrolling ------------------------------------------------------------------------------------

void TCustomGrid::ScrollAxis(bool Horizontal, int ScrollCode, int Pos)
{
    TGridDrawInfo D;
    CalcDrawInfo(D);
    // Scrolling stops at the top-left cell that keeps the last cell fully visible.
    const TGridCoord MaxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, D);
    const int Fixed = Horizontal ? FFixedCols : FFixedRows;
    const int Max = Horizontal ? MaxTopLeft.X : MaxTopLeft.Y;
    const int Cur = Horizontal ? LeftCol() : TopRow();
    // A page is the number of fully visible scrolled cells, at least 1.
    const int Page = std::max(1, Horizontal ? D.Horz.LastFullVisibleCell - LeftCol() + 1
                                            : D.Vert.LastFullVisibleCell - TopRow() + 1);
    int New = Cur;
    switch (ScrollCode) {
    case SB_LINEUP: New = Cur - 1; break;
    case SB_LINEDOWN: New = Cur + 1; break;
    case SB_PAGEUP: New = Cur - Page; break;
    case SB_PAGEDOWN: New = Cur + Page; break;
    // The grid's own thumb holds the whole position; the message only 16
    // bits of it.
    case SB_THUMBTRACK:
        // Without goThumbTracking, a drag scrolls only when the thumb is released, through the
        // SB_THUMBPOSITION sent by MouseUp.
        if (!FOptions.Contains(goThumbTracking))
            return;
        // Thumb positions count from the first scrolled cell, so the fixed count is added.
        New = Fixed + (FThumbTracking && FThumbHorz == Horizontal ? FThumbPos : Pos);
        break;
    case SB_THUMBPOSITION:
        New = Fixed + (FThumbTracking && FThumbHorz == Horizontal ? FThumbPos : Pos);
        break;
    case SB_TOP: New = Fixed; break;
    case SB_BOTTOM: New = Max; break;
    // Other codes, such as SB_ENDSCROLL, change nothing.
    default: return;
    }
    // For example, SB_PAGEUP from row 3 with 2 fixed rows and a page of 10 gives -7, which is
    // clamped to 2.
    New = std::clamp(New, Fixed, std::max(Fixed, Max));
    if (Horizontal)
        MoveTopLeft(New, TopRow());
    else
        MoveTopLeft(LeftCol(), New);
}

void TCustomGrid::WMHScroll(TWMScroll& Message)
{
    ScrollAxis(true, Message.ScrollCode, Message.Pos);
}

void TCustomGrid::WMVScroll(TWMScroll& Message)
{
    ScrollAxis(false, Message.ScrollCode, Message.Pos);
}

bool TCustomGrid::ScrollBarHit(int X, int Y)
{
    bool Horz = false, Vert = false;
    CalcScrollBars(Horz, Vert);
    auto Hit = [&](bool Horizontal) {
        const BarParts B = BarPartsOf(Horizontal);
        if (!PtInRect(B.Bar, Point(X, Y)))
            return false;
        const int P = Horizontal ? X - B.Bar.Left : Y - B.Bar.Top;
        const int Len = Horizontal ? B.Bar.Width() : B.Bar.Height();
        const UINT Msg = Horizontal ? WM_HSCROLL : WM_VSCROLL;
        if (P < B.Arrow) {
            // The grid sends scroll messages to itself, so bar clicks take the same path as real
            // scroll messages.
            Perform(Msg, SB_LINEUP);
            return true;
        }
        if (P >= Len - B.Arrow) {
            Perform(Msg, SB_LINEDOWN);
            return true;
        }
        // In the track: before or after the thumb pages, on it drags.
        if (P < B.ThumbStart) {
            Perform(Msg, SB_PAGEUP);
        } else if (P >= B.ThumbStart + B.ThumbSize) {
            Perform(Msg, SB_PAGEDOWN);
        } else {
            // The grab offset, the starting position and the mouse capture let MouseMove and
            // MouseUp carry on the drag.
            FThumbHorz = Horizontal;
            FThumbGrab = P - B.ThumbStart;
            FThumbPos = (Horizontal ? LeftCol() - FFixedCols : TopRow() - FFixedRows);
            FThumbTracking = true;
            SetMouseCapture(true);
        }
        return true;
    };
    // The vertical bar is tested first; a hit ends the search.
    return (Vert && Hit(false)) || (Horz && Hit(true));
}

void TCustomGrid::WMLButtonDown(TWMMouse& Message)
{
    // Presses on a bar are consumed and never reach MouseDown.
    if (ScrollBarHit(Message.XPos, Message.YPos))
        return;
    inherited::WMLButtonDown(Message);
}

void TCustomGrid::WMLButtonDblClk(TWMMouse& Message)
{
    // A quick second press on a bar is one more press, not a double click
    // on the grid.
    if (ScrollBarHit(Message.XPos, Message.YPos))
        return;
    inherited::WMLButtonDblClk(Message);
}

void TCustomGrid::WMNCHitTest(TWMNCHitTest& Message)
{
    inherited::WMNCHitTest(Message);
    // Nothing needs changing when the point is already client, or when there is no window.
    if (Message.Result == HTCLIENT || !HandleAllocated())
        return;
    // The bars are drawn by the grid inside its window's client area, which
    // ClientRect leaves out: the mouse on them is the grid's own.
    const TPoint P = ScreenToClient(Point(Message.XPos, Message.YPos));
    if (PtInRect(TCustomControl::ClientRect(), P))
        Message.Result = HTCLIENT;
}

// ---- keys ---------------------------------------------------------------------------------------

void TCustomGrid::WMGetDlgCode(TMessageRecord& Message)
{
    Message.Result = DLGC_WANTARROWS;
    // A row-select grid asks only for arrows, so Tab and characters stay with the dialog.
    if (FOptions.Contains(goRowSelect))
        return;
    if (FOptions.Contains(goTabs))
        Message.Result |= DLGC_WANTTAB;
    if (FOptions.Contains(goEditing))
        Message.Result |= DLGC_WANTCHARS;
}

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift)
{
    inherited::KeyDown(Key, Shift);
    // CanGridAcceptKey can veto any key before navigation.
    if (!CanGridAcceptKey(Key, Shift))
        Key = 0;
    if (Key == 0)
        return;
    TGridDrawInfo D;
    CalcDrawInfo(D);
    const int PageWidth = std::max(1, D.Horz.LastFullVisibleCell - LeftCol() + 1);
    const int PageHeight = std::max(1, D.Vert.LastFullVisibleCell - TopRow() + 1);
    TGridCoord NewTopLeft = FTopLeft;
    TGridCoord NewCurrent = FCurrent;
    const bool RowSelect = FOptions.Contains(goRowSelect);
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        // Ctrl+Up and Ctrl+Down scroll one row without moving the current cell. Ctrl+Left and
        // Ctrl+Right move both the cell and the view by a page.
        case VK_UP: --NewTopLeft.Y; break;
        case VK_DOWN: ++NewTopLeft.Y; break;
        case VK_LEFT:
            if (!RowSelect) {
                NewCurrent.X -= PageWidth;
                NewTopLeft.X -= PageWidth;
            }
            break;
        case VK_RIGHT:
            if (!RowSelect) {
                NewCurrent.X += PageWidth;
                NewTopLeft.X += PageWidth;
            }
            break;
        // Ctrl+PgUp and Ctrl+PgDn jump to the first or last fully visible row.
        case VK_PRIOR: NewCurrent.Y = TopRow(); break;
        case VK_NEXT: NewCurrent.Y = D.Vert.LastFullVisibleCell; break;
        case VK_HOME:
            NewCurrent.X = FFixedCols;
            NewCurrent.Y = FFixedRows;
            break;
        case VK_END:
            NewCurrent.X = FColCount - 1;
            NewCurrent.Y = FRowCount - 1;
            break;
        default: break;
        }
    } else {
        switch (Key) {
        case VK_UP: --NewCurrent.Y; break;
        case VK_DOWN: ++NewCurrent.Y; break;
        case VK_LEFT:
            // In row-select mode the current column is pinned, so Left and Right scroll the view
            // instead.
            if (RowSelect)
                --NewTopLeft.X;
            else
                --NewCurrent.X;
            break;
        case VK_RIGHT:
            if (RowSelect)
                ++NewTopLeft.X;
            else
                ++NewCurrent.X;
            break;
        case VK_NEXT:
            NewCurrent.Y += PageHeight;
            NewTopLeft.Y += PageHeight;
            break;
        case VK_PRIOR:
            NewCurrent.Y -= PageHeight;
            NewTopLeft.Y -= PageHeight;
            break;
        case VK_HOME:
            if (RowSelect)
                NewCurrent.Y = FFixedRows;
            else
                NewCurrent.X = FFixedCols;
            break;
        case VK_END:
            if (RowSelect)
                NewCurrent.Y = FRowCount - 1;
            else
                NewCurrent.X = FColCount - 1;
            break;
        case VK_TAB:
            if (!Shift.Contains(ssAlt)) {
                bool Backward = Shift.Contains(ssShift);
                // Tab wraps across rows, and back to the first scrolled row after the last. Guard
                // bounds the loop by the number of cells; the search also ends on a tab stop or on
                // the column it started from. For example, with 5 columns and 1 fixed, Tab from
                // column 4 goes to column 1 of the next row.
                int Guard = FColCount * FRowCount + 1;
                do {
                    if (Backward) {
                        --NewCurrent.X;
                        if (NewCurrent.X < FFixedCols) {
                            NewCurrent.X = FColCount - 1;
                            --NewCurrent.Y;
                            if (NewCurrent.Y < FFixedRows)
                                NewCurrent.Y = FRowCount - 1;
                        }
                    } else {
                        ++NewCurrent.X;
                        if (NewCurrent.X >= FColCount) {
                            NewCurrent.X = FFixedCols;
                            ++NewCurrent.Y;
                            if (NewCurrent.Y >= FRowCount)
                                NewCurrent.Y = FFixedRows;
                        }
                    }
                } while (!TabStops(NewCurrent.X) && NewCurrent.X != FCurrent.X && --Guard > 0);
                // The selection does not stretch along with Tab.
                Shift.Exclude(ssShift);
            }
            break;
        case VK_F2:
            SetEditorMode(true);
            break;
        default: break;
        }
    }
    // The view moves first and is clamped to the last-page maximum. FocusCell then scrolls only as
    // far as the new current cell needs.
    const TGridCoord MaxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, D);
    Restrict(NewTopLeft, FFixedCols, FFixedRows, std::max(FFixedCols, MaxTopLeft.X),
             std::max(FFixedRows, MaxTopLeft.Y));
    if (NewTopLeft.X != LeftCol() || NewTopLeft.Y != TopRow())
        MoveTopLeft(NewTopLeft.X, NewTopLeft.Y);
    Restrict(NewCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
    // The anchor moves unless Shift is held, so Shift with movement keys extends a range when
    // goRangeSelect is on.
    if (NewCurrent.X != Col() || NewCurrent.Y != Row())
        FocusCell(NewCurrent.X, NewCurrent.Y, !Shift.Contains(ssShift));
}

void TCustomGrid::KeyPress(char& Key)
{
    inherited::KeyPress(Key);
    // Unless the editor is always shown, Enter toggles it and is then consumed.
    if (!FOptions.Contains(goAlwaysShowEditor) && Key == VK_RETURN) {
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        Key = 0;
    }
}

void TCustomGrid::WMChar(TWMKey& Message)
{
    const auto Ch = static_cast<unsigned char>(Message.CharCode);
    // With goEditing, Backspace and printable characters open the editor and deliver the character
    // into it. An OnKeyPress handler can cancel this by zeroing the character.
    if (FOptions.Contains(goEditing) && (Ch == VK_BACK || Ch >= 0x20)) {
        // The grid's own key handlers see the character first.
        char C = static_cast<char>(Ch);
        OnKeyPress(this, C);
        if (C == 0)
            return;
        ShowEditorChar(C);
        return;
    }
    inherited::WMChar(Message);
}

// ---- mouse ----------------------------------------------------------------------------------------

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // At run time a click takes the focus. If the grid still is not active, the capture is
    // released and the press is ignored.
    if (!ComponentState().Contains(csDesigning) && (CanFocus() || !GetParentForm(this))) {
        if (!Focused() && CanFocus())
            SetFocus();
        if (!IsActiveControl()) {
            SetMouseCapture(false);
            return;
        }
    }
    // A double click runs only DblClick.
    if (Button == mbLeft && Shift.Contains(ssDouble)) {
        DblClick();
    } else if (Button == mbLeft) {
        TGridDrawInfo D;
        CalcDrawInfo(D);
        // Sizing is tested before any cell hit, so a press on a sizing zone never selects.
        CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, D);
        if (FGridState != gsNormal) {
            Invalidate();
            inherited::MouseDown(Button, Shift, X, Y);
            return;
        }
        const TGridCoord CellHit = CalcCoordFromPoint(X, Y, D);
        if (CellHit.X >= FFixedCols && CellHit.Y >= FFixedRows) {
            if (FOptions.Contains(goEditing)) {
                // In an editing grid, a press on the current cell opens the editor, and a press on
                // another cell moves there and updates the editor. No selecting state is set, so
                // dragging does not extend a range.
                if (CellHit.X == FCurrent.X && CellHit.Y == FCurrent.Y) {
                    ShowEditor();
                } else {
                    MoveCurrent(CellHit.X, CellHit.Y, true, true);
                    UpdateEdit();
                }
                Click();
            } else {
                FGridState = gsSelecting;
                // Shift+click keeps the current cell and moves the anchor to the clicked cell.
                if (Shift.Contains(ssShift))
                    MoveAnchor(CellHit);
                else
                    MoveCurrent(CellHit.X, CellHit.Y, true, true);
            }
        } else if (FOptions.Contains(goRowMoving) && CellHit.X >= 0 && CellHit.X < FFixedCols &&
                   CellHit.Y >= FFixedRows) {
            FMoveIndex = CellHit.Y;
            FMovePos = FMoveIndex;
            if (BeginRowDrag(FMoveIndex, FMovePos, Point(X, Y))) {
                FGridState = gsRowMoving;
                Invalidate();
            }
        } else if (FOptions.Contains(goColMoving) && CellHit.Y >= 0 && CellHit.Y < FFixedRows &&
                   CellHit.X >= FFixedCols) {
            FMoveIndex = CellHit.X;
            FMovePos = FMoveIndex;
            if (BeginColumnDrag(FMoveIndex, FMovePos, Point(X, Y))) {
                FGridState = gsColMoving;
                Invalidate();
            }
        }
    }
    inherited::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    if (FThumbTracking) {
        const BarParts B = BarPartsOf(FThumbHorz);
        // Where the thumb's start would be in the track, to the nearest position.
        const int P = (FThumbHorz ? X - B.Bar.Left : Y - B.Bar.Top) - FThumbGrab - B.Arrow;
        const int Room = std::max(1, B.Track - B.ThumbSize);
        // Rounds to the nearest position. For example, P 80, Room 160 and MaxFirst 40 give
        // (3200+80)/160 = 20.
        const int Pos = std::clamp(
            static_cast<int>((int64_t(P) * B.MaxFirst + Room / 2) / Room), 0, B.MaxFirst);
        if (Pos != FThumbPos) {
            FThumbPos = Pos;
            // ScrollAxis ignores SB_THUMBTRACK without goThumbTracking; the repaint still moves
            // the drawn thumb.
            Perform(FThumbHorz ? WM_HSCROLL : WM_VSCROLL, MakeWParam(SB_THUMBTRACK, Pos));
            Invalidate();
        }
        inherited::MouseMove(Shift, X, Y);
        return;
    }
    TGridDrawInfo D;
    CalcDrawInfo(D);
    switch (FGridState) {
    case gsSelecting:
    case gsColMoving:
    case gsRowMoving: {
        const TGridCoord CellHit = CalcCoordFromPoint(X, Y, D);
        // One cell past the last full one is accepted, so dragging onto the partly shown cell
        // extends the selection and MoveAnchor scrolls it into view.
        if (CellHit.X >= FFixedCols && CellHit.Y >= FFixedRows && CellHit.X <= D.Horz.LastFullVisibleCell + 1 &&
            CellHit.Y <= D.Vert.LastFullVisibleCell + 1) {
            if (FGridState == gsSelecting) {
                if (CellHit.X != FAnchor.X || CellHit.Y != FAnchor.Y)
                    MoveAnchor(CellHit);
            } else if (FGridState == gsColMoving) {
                int Pos = CellHit.X;
                if (Pos != FMovePos && CheckColumnDrag(FMoveIndex, Pos, Point(X, Y))) {
                    FMovePos = Pos;
                    Invalidate();
                }
            } else {
                int Pos = CellHit.Y;
                if (Pos != FMovePos && CheckRowDrag(FMoveIndex, Pos, Point(X, Y))) {
                    FMovePos = Pos;
                    Invalidate();
                }
            }
        } else if ((FGridState == gsColMoving || FGridState == gsRowMoving) &&
                   (FGridState == gsColMoving ? CellHit.Y >= 0 : CellHit.X >= 0)) {
            // Over the fixed cells of the other axis the column (row) under
            // the mouse still counts.
            int Pos = FGridState == gsColMoving ? CellHit.X : CellHit.Y;
            const int Min = FGridState == gsColMoving ? FFixedCols : FFixedRows;
            if (Pos >= Min && Pos != FMovePos) {
                const bool Ok = FGridState == gsColMoving ? CheckColumnDrag(FMoveIndex, Pos, Point(X, Y))
                                                          : CheckRowDrag(FMoveIndex, Pos, Point(X, Y));
                if (Ok) {
                    FMovePos = Pos;
                    Invalidate();
                }
            }
        }
        break;
    }
    case gsColSizing:
        // The sizing line follows the mouse, keeping the grab offset.
        FSizingPos = X + FSizingOfs;
        Invalidate();
        break;
    case gsRowSizing:
        FSizingPos = Y + FSizingOfs;
        Invalidate();
        break;
    case gsNormal:
        break;
    }
    inherited::MouseMove(Shift, X, Y);
}

int TCustomGrid::ResizeLine(const TGridAxisDrawInfo& Axis, bool Horizontal)
{
    const int Start = CellStart(Axis, Horizontal, FSizingIndex);
    // The new size is the line's position less the cell's start, with an off-screen start taken as
    // 0. For example, a cell starting at 120 with the line dropped at 185 becomes 65 wide.
    return FSizingPos - std::max(0, Start);
}

void TCustomGrid::EndSizing(const TGridDrawInfo& D)
{
    if (FGridState == gsColSizing) {
        const int NewSize = ResizeLine(D.Horz, true);
        // Sizes of 1 or less are not applied.
        if (NewSize > 1)
            SetColWidths(FSizingIndex, NewSize);
    } else if (FGridState == gsRowSizing) {
        const int NewSize = ResizeLine(D.Vert, false);
        if (NewSize > 1)
            SetRowHeights(FSizingIndex, NewSize);
    }
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (FThumbTracking) {
        SetMouseCapture(false);
        // The grid scrolls to where the thumb was let go, thumb tracking or
        // not; the held position goes with the message.
        Perform(FThumbHorz ? WM_HSCROLL : WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, FThumbPos));
        FThumbTracking = false;
        Invalidate();
        inherited::MouseUp(Button, Shift, X, Y);
        return;
    }
    // The state returns to gsNormal on every exit, including an exception from a handler.
    struct StateReset {
        TGridState& S;
        ~StateReset() { S = gsNormal; }
    } Reset{FGridState};
    TGridDrawInfo D;
    CalcDrawInfo(D);
    switch (FGridState) {
    case gsSelecting:
        // A last MouseMove applies the release position before the selection is finished.
        MouseMove(Shift, X, Y);
        UpdateEdit();
        Click();
        break;
    case gsRowSizing:
    case gsColSizing:
        EndSizing(D);
        Invalidate();
        break;
    case gsColMoving:
        // EndColumnDrag can refuse the move; the mark is removed by the repaint either way.
        if (EndColumnDrag(FMoveIndex, FMovePos, Point(X, Y)))
            MoveColumn(FMoveIndex, FMovePos);
        Invalidate();
        UpdateEdit();
        break;
    case gsRowMoving:
        if (EndRowDrag(FMoveIndex, FMovePos, Point(X, Y)))
            MoveRow(FMoveIndex, FMovePos);
        Invalidate();
        UpdateEdit();
        break;
    case gsNormal:
        UpdateEdit();
        break;
    }
    inherited::MouseUp(Button, Shift, X, Y);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The inherited wheel handling goes first. Otherwise the current row moves one step within the
    // scrolled rows, and the wheel always counts as handled.
    if (inherited::DoMouseWheelDown(Shift, MousePos))
        return true;
    if (Row() < FRowCount - 1)
        SetRow(Row() + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (inherited::DoMouseWheelUp(Shift, MousePos))
        return true;
    if (Row() > FFixedRows)
        SetRow(Row() - 1);
    return true;
}

void TCustomGrid::WMSetCursor(TWMSetCursor& Message)
{
    // Split cursors are shown over sizing zones only when no drag is under way. A result of 1
    // reports that the cursor has been set.
    if (Message.HitTest == HTCLIENT && FGridState == gsNormal) {
        TPoint P;
        GetCursorPos(P);
        P = ScreenToClient(P);
        TGridDrawInfo D;
        CalcDrawInfo(D);
        TGridState State = gsNormal;
        int Index = 0, Pos = 0, Ofs = 0;
        CalcSizingState(P.X, P.Y, State, Index, Pos, Ofs, D);
        if (State != gsNormal) {
            ::SetCursor(Screen->Cursors(State == gsColSizing ? crHSplit : crVSplit));
            Message.Result = 1;
            return;
        }
    }
    inherited::WMSetCursor(Message);
}

void TCustomGrid::WMCancelMode(TMessageRecord& Message)
{
    inherited::WMCancelMode(Message);
    // A cancelled mode drops any thumb drag, selection, sizing or move, and repaints to remove its
    // marks.
    FThumbTracking = false;
    if (FGridState != gsNormal) {
        FGridState = gsNormal;
        Invalidate();
    }
}

void TCustomGrid::CMCancelMode(TMessageRecord& Message)
{
    inherited::CMCancelMode(Message);
}

// ---- focus, size, commands ----------------------------------------------------------------------------

void TCustomGrid::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
    // Focus coming back from the editor changes nothing. Any other arrival repaints the selection
    // as focused and brings the editor back.
    if (!FInplaceEdit || !FInplaceEdit->HandleAllocated() || Message.FocusedWnd != FInplaceEdit->Handle()) {
        InvalidateRect(Selection());
        UpdateEdit();
    }
}

void TCustomGrid::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    InvalidateRect(Selection());
    // Focus going anywhere but the editor hides the editor without leaving editor mode, so
    // WMSetFocus shows it again over the same cell.
    if (FInplaceEdit && (!FInplaceEdit->HandleAllocated() || Message.FocusedWnd != FInplaceEdit->Handle()))
        FInplaceEdit->HideEdit();
}

void TCustomGrid::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    // After the window grew the last page stays full: the top-left cell
    // comes back as far as the cells allow.
    ClampTopLeft();
    InvalidateGrid();
    // The visible editor is moved to the cell's new rectangle without being repainted.
    if (FInplaceEdit && FInplaceEdit->Visible())
        FInplaceEdit->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGrid::WMCommand(TWMCommand& Message)
{
    if (FInplaceEdit && FInplaceEdit->HandleAllocated() && Message.Ctl == FInplaceEdit->Handle()) {
        // Each EN_CHANGE from the editor writes its text to the cell at once. Other notifications
        // from the editor stop here.
        if (Message.NotifyCode == EN_CHANGE)
            UpdateText();
        return;
    }
    inherited::WMCommand(Message);
}

void TCustomGrid::CMFontChanged(TMessageRecord& Message)
{
    // The editor's font follows the grid's font.
    if (FInplaceEdit)
        FInplaceEdit->Font()->Assign(Font());
    inherited::CMFontChanged(Message);
}

// ---- TDrawGrid -------------------------------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}

TDrawGrid::~TDrawGrid() = default;

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    // All cell drawing is left to the OnDrawCell handler.
    OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TDrawGrid::SelectCell(int ACol, int ARow)
{
    // Selection is allowed unless the handler clears CanSelect.
    bool CanSelect = true;
    OnSelectCell(this, ACol, ARow, CanSelect);
    return CanSelect;
}

AnsiString TDrawGrid::GetEditText(int ACol, int ARow)
{
    AnsiString Value;
    OnGetEditText(this, ACol, ARow, Value);
    return Value;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const AnsiString& Value)
{
    OnSetEditText(this, ACol, ARow, Value);
}

AnsiString TDrawGrid::GetEditMask(int ACol, int ARow)
{
    AnsiString Value;
    OnGetEditMask(this, ACol, ARow, Value);
    return Value;
}

void TDrawGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    OnColumnMoved(this, FromIndex, ToIndex);
}

void TDrawGrid::RowMoved(int FromIndex, int ToIndex)
{
    OnRowMoved(this, FromIndex, ToIndex);
}

void TDrawGrid::TopLeftChanged()
{
    inherited::TopLeftChanged();
    // The handler runs after the base class's own work.
    OnTopLeftChanged(this);
}

// ---- TStringGrid ---------------------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}

TStringGrid::~TStringGrid() = default;

const TStringGrid::CellData* TStringGrid::Find(int ACol, int ARow) const
{
    // Storage is jagged and sparse: rows and cells are added only when written, and cells not
    // stored read as empty text and a null object.
    if (ACol < 0 || ARow < 0 || ARow >= static_cast<int>(FData.size()))
        return nullptr;
    const auto& RowData = FData[static_cast<size_t>(ARow)];
    if (ACol >= static_cast<int>(RowData.size()))
        return nullptr;
    return &RowData[static_cast<size_t>(ACol)];
}

TStringGrid::CellData* TStringGrid::Find(int ACol, int ARow)
{
    // The writable lookup reuses the read-only one, so the bounds logic lives in one place.
    return const_cast<CellData*>(static_cast<const TStringGrid*>(this)->Find(ACol, ARow));
}

TStringGrid::CellData& TStringGrid::Ensure(int ACol, int ARow)
{
    // Writes must lie inside the grid's counts. The row list and then the row grow as far as
    // needed; for example, writing (3,5) into an empty grid makes 6 rows, the last holding 4
    // cells.
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange);
    if (ARow >= static_cast<int>(FData.size()))
        FData.resize(static_cast<size_t>(ARow) + 1);
    auto& RowData = FData[static_cast<size_t>(ARow)];
    if (ACol >= static_cast<int>(RowData.size()))
        RowData.resize(static_cast<size_t>(ACol) + 1);
    return RowData[static_cast<size_t>(ACol)];
}

AnsiString TStringGrid::Cells(int ACol, int ARow) const
{
    const CellData* C = Find(ACol, ARow);
    return C ? C->Text : AnsiString();
}

void TStringGrid::SetCells(int ACol, int ARow, const AnsiString& Value)
{
    Ensure(ACol, ARow).Text = Value;
    InvalidateCell(ACol, ARow);
    // The editor over this cell shows the new text.
    if (FInplaceEdit && FInplaceEdit->Visible() && ACol == FInplaceCol && ARow == FInplaceRow &&
        FInplaceEdit->Text() != Value)
        FInplaceEdit->UpdateContents();
}

TObject* TStringGrid::Objects(int ACol, int ARow) const
{
    const CellData* C = Find(ACol, ARow);
    return C ? C->Object : nullptr;
}

void TStringGrid::SetObjects(int ACol, int ARow, TObject* Value)
{
    Ensure(ACol, ARow).Object = Value;
}

void TStringGrid::GetRows(int ARow, TStrings* Dest) const
{
    // Dest is cleared and receives one entry per column, with its object.
    Dest->Clear();
    for (int I = 0; I < ColCount(); ++I)
        Dest->AddObject(Cells(I, ARow), Objects(I, ARow));
}

void TStringGrid::SetRows(int ARow, TStrings* Source)
{
    // Stops at the smaller of the column count and the source count; grid cells beyond the source
    // keep their contents.
    for (int I = 0; I < ColCount() && I < Source->Count(); ++I) {
        SetCells(I, ARow, Source->Strings(I));
        SetObjects(I, ARow, Source->Objects(I));
    }
}

void TStringGrid::GetCols(int ACol, TStrings* Dest) const
{
    Dest->Clear();
    for (int I = 0; I < RowCount(); ++I)
        Dest->AddObject(Cells(ACol, I), Objects(ACol, I));
}

void TStringGrid::SetCols(int ACol, TStrings* Source)
{
    for (int I = 0; I < RowCount() && I < Source->Count(); ++I) {
        SetCells(ACol, I, Source->Strings(I));
        SetObjects(ACol, I, Source->Objects(I));
    }
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    if (DefaultDrawing()) {
        TCanvas* C = Canvas();
        // The clear brush lets the text go over the fill DrawCells painted. The text is inset 2
        // pixels and clipped to the cell.
        C->Brush()->SetStyle(bsClear);
        C->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
        C->Brush()->SetStyle(bsSolid);
    }
    // OnDrawCell still runs after the default text, for extra drawing.
    inherited::DrawCell(ACol, ARow, ARect, AState);
}

AnsiString TStringGrid::GetEditText(int ACol, int ARow)
{
    // The handler receives the stored text and may replace it.
    AnsiString Value = Cells(ACol, ARow);
    OnGetEditText(this, ACol, ARow, Value);
    return Value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const AnsiString& Value)
{
    // Only a changed text is stored and repainted; this runs on every EN_CHANGE. OnSetEditText is
    // called either way.
    if (Cells(ACol, ARow) != Value) {
        Ensure(ACol, ARow).Text = Value;
        InvalidateCell(ACol, ARow);
    }
    inherited::SetEditText(ACol, ARow, Value);
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    for (auto& RowData : FData) {
        // Short rows are padded to the column count, because MoveItem ignores indices past the
        // end; this way every row moves the same way.
        if (static_cast<int>(RowData.size()) < ColCount())
            RowData.resize(static_cast<size_t>(ColCount()));
        MoveItem(RowData, FromIndex, ToIndex);
    }
    inherited::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(int FromIndex, int ToIndex)
{
    // The row list is padded to the row count for the same reason, so the move happens even when
    // the rows involved were never written.
    if (static_cast<int>(FData.size()) < RowCount())
        FData.resize(static_cast<size_t>(RowCount()));
    MoveItem(FData, FromIndex, ToIndex);
    inherited::RowMoved(FromIndex, ToIndex);
}
