/*
 * Shows a list of "key=value" lines as a two-column grid, with keys on the left and values edited
 * in place on the right. TValueListEditor keeps the lines in FStrings and maps grid rows to line
 * indexes through LineOf, which allows for an optional title row. Per-key options are held as
 * TItemProp objects in FItemProps under the upper-cased key, and any change to them reaches the
 * grid through ItemPropChanged, which reloads the editor. TInplaceEditList reads the current row's
 * options in UpdateContents, draws a drop-down or ellipsis button, and shows the pick list as a
 * popup menu. A value picked there goes back through SetEditText, which sets FStoringEdit so that
 * StringsChanged does not reload the editor the user is typing in.
 */
#include "platform/forms/ValEdit.h"

#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdPrivate.h"
#include "platform/winapi/SystemMetrics.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace {

// Keys of FItemProps are upper-cased, so lookups ignore case: "Color" and "COLOR" share one
// TItemProp.
AnsiString KeyOf(const AnsiString& Key)
{
    return AnsiUpperCase(Key);
}

/// A menu caption that shows Text as it is ("&" is no accelerator mark).
AnsiString PlainCaption(const AnsiString& Text)
{
    AnsiString Result;
    // AnsiString indexes from 1, so the loop runs from 1 to Length inclusive; each '&' is written
    // twice, so "R&D" becomes "R&&D".
    for (int I = 1; I <= Text.Length(); ++I) {
        if (Text[I] == '&')
            Result += '&';
        Result += Text[I];
    }
    // A lone "-" would make a separator line.
    return Result == cLineCaption ? AnsiString("- ") : Result;
}

}  // namespace

// ---- TItemProp ------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TItemProp)

TItemProp::TItemProp(TValueListEditor* AOwner) : FOwner(AOwner) {}

TItemProp::~TItemProp() = default;

// Copies every option from another TItemProp and calls Changed once at the end; any other kind of
// source goes to TPersistent::Assign.
void TItemProp::Assign(TPersistent* Source)
{
    auto* Other = dynamic_cast<TItemProp*>(Source);
    if (!Other) {
        TPersistent::Assign(Source);
        return;
    }
    FReadOnly = Other->FReadOnly;
    FEditStyle = Other->FEditStyle;
    FEditMask = Other->FEditMask;
    FMaxLength = Other->FMaxLength;
    // An empty or absent source list clears our list instead of dropping it, so its OnChange hook
    // stays; PickList() creates our list on demand when the source has values.
    if (Other->HasPickList())
        PickList()->Assign(Other->FPickList.get());
    else if (FPickList)
        FPickList->Clear();
    Changed();
}

// Tells the owning editor, if any; the editor reloads its in-place editor, which reads the options
// again.
void TItemProp::Changed()
{
    if (FOwner)
        FOwner->ItemPropChanged();
}

// Editing the pick list counts as a change of the options.
void TItemProp::PickListChanged(TObject*)
{
    Changed();
}

void TItemProp::SetReadOnly(bool Value)
{
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    Changed();
}

TEditStyle TItemProp::EditStyle() const
{
    // A simple style with a non-empty pick list reads as esPickList, so filling the list alone
    // gives the drop-down button; any other style set explicitly is returned as set.
    return FEditStyle == esSimple && HasPickList() ? esPickList : FEditStyle;
}

void TItemProp::SetEditStyle(TEditStyle Value)
{
    if (FEditStyle == Value)
        return;
    FEditStyle = Value;
    Changed();
}

// Created on first call, so merely asking creates an empty list; HasPickList tests without
// creating one. OnChange is hooked once, at creation.
TStrings* TItemProp::PickList()
{
    if (!FPickList) {
        FPickList = std::make_unique<TStringList>();
        FPickList->OnChange = TNotifyEvent(this, &TItemProp::PickListChanged);
    }
    return FPickList.get();
}

bool TItemProp::HasPickList() const
{
    // A missing list and an empty one both count as no pick list.
    return FPickList && FPickList->Count() > 0;
}

void TItemProp::SetEditMask(const AnsiString& Value)
{
    // There is no equality check, so setting the same mask still calls Changed.
    FEditMask = Value;
    Changed();
}

void TItemProp::SetMaxLength(int Value)
{
    // Negative lengths become 0, the same limit GetEditLimit returns for rows without options.
    FMaxLength = std::max(Value, 0);
    Changed();
}

// ---- TInplaceEditList --------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TInplaceEditList)

TInplaceEditList::TInplaceEditList(TComponent* AOwner)
    : TInplaceEdit(AOwner), FPickList(std::make_unique<TStringList>()),
      FButtonWidth(GetSystemMetrics(SM_CXVSCROLL))
{
}

TInplaceEditList::~TInplaceEditList() = default;

TStrings* TInplaceEditList::PickList() const
{
    return FPickList.get();
}

TValueListEditor* TInplaceEditList::ListGrid() const
{
    // Null when the editor's grid is not a TValueListEditor; every caller checks.
    return dynamic_cast<TValueListEditor*>(FGrid);
}

// After the base reload, the style and list are reset and then copied from the current row's
// options; title rows, rows past the list and keys without options stay simple with an empty list.
void TInplaceEditList::UpdateContents()
{
    inherited::UpdateContents();
    // Cleared first, so a row without options does not keep the values of the row edited before
    // it.
    FPickList->Clear();
    FEditStyle = esSimple;
    TValueListEditor* Grid = ListGrid();
    if (!Grid)
        return;
    if (TItemProp* Prop = Grid->ItemPropsOfRow(Grid->Row())) {
        FEditStyle = Prop->EditStyle();
        if (Prop->HasPickList())
            FPickList->Assign(Prop->PickList());
    }
    // The style may have changed, so the text area is recomputed for the button strip.
    BoundsChanged();
    Invalidate();
}

void TInplaceEditList::BoundsChanged()
{
    // The text area is inset 2 px at left, top and right and loses the button strip when there is
    // a button; with width 150 and a 17 px button it runs from 2 to 131.
    TRect R = Rect(2, 2, Width() - 2, Height());
    if (FEditStyle != esSimple)
        R.Right -= FButtonWidth;
    // EM_SETRECTNP sets the formatting rectangle without repainting, and EM_SCROLLCARET keeps the
    // caret in view inside it.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&R));
    Perform(EM_SCROLLCARET);
}

bool TInplaceEditList::OverButton(int X) const
{
    // The button strip is the rightmost FButtonWidth pixels; X is in client coordinates.
    return FEditStyle != esSimple && X >= Width() - FButtonWidth;
}

void TInplaceEditList::Paint(HDC DC)
{
    inherited::Paint(DC);
    if (FEditStyle == esSimple)
        return;
    // The button is drawn over the right strip after the base paint.
    TRect R = Rect(Width() - FButtonWidth, 0, Width(), Height());
    if (FEditStyle == esPickList) {
        DrawFrameControl(DC, R, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
        return;
    }
    // The ellipsis button: three dots on a raised face.
    DrawFrameControl(DC, R, DFC_BUTTON, DFCS_BUTTONPUSH);
    // Three 2 px dots 3 px apart around the centre: for a strip from 133 to 150, X is 141 and the
    // dots cover 137-139, 140-142 and 143-145.
    const int Y = (R.Top + R.Bottom) / 2;
    const int X = (R.Left + R.Right) / 2;
    HBRUSH Dot = GetSysColorBrush(COLOR_BTNTEXT);
    for (int I = -1; I <= 1; ++I)
        FillRect(DC, Rect(X + I * 3 - 1, Y, X + I * 3 + 1, Y + 2), Dot);
}

void TInplaceEditList::WMLButtonDown(TWMMouse& Message)
{
    // A click outside the button is an ordinary edit click; on the button it focuses the editor
    // and drops only a pick list, with no further action here for other styles.
    if (!OverButton(Message.XPos)) {
        inherited::WMLButtonDown(Message);
        return;
    }
    if (CanFocus() && !Focused())
        SetFocus();
    if (FEditStyle == esPickList)
        DropDown();
}

void TInplaceEditList::WMSetCursor(TWMSetCursor& Message)
{
    TPoint P;
    GetCursorPos(P);
    // Over the button the arrow cursor replaces the edit's text cursor; Result 1 ends the
    // handling.
    if (Message.HitTest == HTCLIENT && OverButton(ScreenToClient(P).X)) {
        ::SetCursor(Screen->Cursors(crArrow));
        Message.Result = 1;
        return;
    }
    inherited::WMSetCursor(Message);
}

void TInplaceEditList::KeyDown(Word& Key, TShiftState Shift)
{
    // Alt+Down with Alt as the only shift key, or F4 with no shift key; Key 0 then consumes the
    // key, and other styles pass both keys on.
    const bool Drop = (Key == VK_DOWN && Shift == TShiftState {ssAlt}) || (Key == VK_F4 && Shift.Empty());
    if (Drop && FEditStyle == esPickList) {
        DropDown();
        Key = 0;
        return;
    }
    inherited::KeyDown(Key, Shift);
}

void TInplaceEditList::DblClick()
{
    if (FEditStyle != esPickList || FPickList->Count() == 0) {
        inherited::DblClick();
        return;
    }
    // A double click takes the value after the current one, round the list.
    const int I = FPickList->IndexOf(Text());
    TakeValue((I + 1) % FPickList->Count());
}

namespace {

/// Notes which value of a dropped-down pick list was clicked.
struct PickReceiver : TComponent {
    // Has no owner: it lives on DropDown's stack for the length of the popup.
    PickReceiver() : TComponent(nullptr) {}
    void Clicked(TObject* Sender)
    {
        // MenuIndex matches the pick list index because DropDown adds one item per value, in list
        // order.
        if (auto* Item = dynamic_cast<TMenuItem*>(Sender))
            Picked = Item->MenuIndex();
    }
    // Stays -1 when the menu closes without a choice.
    int Picked = -1;
};

}  // namespace

void TInplaceEditList::DropDown()
{
    // Nothing drops for other styles or an empty list.
    if (FEditStyle != esPickList || FPickList->Count() == 0)
        return;
    // The list drops down as a menu of the values below the editor, the
    // current value checked.
    TPopupMenu List(nullptr);
    // The menu and receiver are locals; the items' events point at the receiver, which outlives
    // Popup's return.
    PickReceiver Receiver;
    const AnsiString Current = Text();
    for (int I = 0; I < FPickList->Count(); ++I) {
        auto* Item = new TMenuItem(&List);
        Item->SetCaption(PlainCaption(FPickList->Strings(I)));
        // Compared with the raw value, not the doubled caption; equal duplicates are all checked.
        Item->SetChecked(FPickList->Strings(I) == Current);
        Item->OnClick = TNotifyEvent(&Receiver, &PickReceiver::Clicked);
        List.Items()->Add(Item);
    }
    // The menu opens at the editor's bottom-left corner, in screen coordinates.
    const TPoint At = ClientToScreen(Point(0, Height()));
    // The list's loop runs other messages: the editor may go meanwhile.
    const FreeWatch Watch({this});
    List.Popup(At.X, At.Y);
    // The value is taken only if the editor is not Gone and an item was clicked.
    if (!Watch.Gone() && Receiver.Picked >= 0)
        TakeValue(Receiver.Picked);
}

void TInplaceEditList::TakeValue(int Index)
{
    // An index out of range, or an editor without a grid, is ignored.
    if (Index < 0 || Index >= FPickList->Count() || !FGrid)
        return;
    const AnsiString Value = FPickList->Strings(Index);
    // An unchanged value writes nothing, though the text is still selected.
    if (Value != Text()) {
        // A value of the list is taken even where typing is not allowed.
        SetText(Value);
        // The grid stores the value through SetEditText, which marks the write as the editor's
        // own.
        if (TValueListEditor* Grid = ListGrid())
            Grid->SetEditText(Grid->Col(), Grid->Row(), Value);
    }
    // Selecting the whole text lets the next key replace the picked value.
    SelectAll();
}

// ---- TValueListEditor -----------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TValueListEditor)

TValueListEditor::TValueListEditor(TComponent* AOwner)
    : TCustomGrid(AOwner), FStrings(std::make_unique<TStringList>()),
      FTitleCaptions(std::make_unique<TStringList>())
{
    // Default captions for column 0 and column 1 of the title row.
    FTitleCaptions->Add("Key");
    FTitleCaptions->Add("Value");
    // The captions are added before the handlers are hooked, so they raise no events before the
    // grid is set up.
    FStrings->OnChange = TNotifyEvent(this, &TValueListEditor::StringsChanged);
    FTitleCaptions->OnChange = TNotifyEvent(this, &TValueListEditor::TitlesChanged);
    SetColCount(2);
    SetDefaultColWidth(150);
    SetDefaultRowHeight(18);
    // goAlwaysShowEditor keeps the in-place editor open on the value cell.
    SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing,
        goAlwaysShowEditor, goThumbTracking});
    // Sizes the rows and fixed rows for the still empty list and the current display options.
    StringsChanged(nullptr);
}

TValueListEditor::~TValueListEditor()
{
    // Destroying comes first, so StringsChanged skips OnStringsChange from here on.
    Destroying();
    // The handlers are cleared so that the lists, freed after this body, cannot call back into the
    // grid.
    FStrings->OnChange = TNotifyEvent();
    FTitleCaptions->OnChange = TNotifyEvent();
}

TStrings* TValueListEditor::Strings() const
{
    return FStrings.get();
}

void TValueListEditor::SetStrings(TStrings* Value)
{
    // Copies the lines; Value stays the caller's.
    FStrings->Assign(Value);
}

TStrings* TValueListEditor::TitleCaptions() const
{
    return FTitleCaptions.get();
}

void TValueListEditor::SetTitleCaptions(TStrings* Value)
{
    FTitleCaptions->Assign(Value);
}

void TValueListEditor::SetDisplayOptions(TDisplayOptions Value)
{
    if (FDisplayOptions == Value)
        return;
    FDisplayOptions = Value;
    // Display options decide the title row and fixed column, so the rows are rebuilt.
    StringsChanged(nullptr);
}

int TValueListEditor::RowCountOfStrings() const
{
    return FStrings->Count();
}

int TValueListEditor::LineOf(int ARow) const
{
    const int Line = ARow - (FDisplayOptions.Contains(doColumnTitles) ? 1 : 0);
    return Line >= 0 && Line < FStrings->Count() ? Line : -1;
}

void TValueListEditor::StringsChanged(TObject*)
{
    // FAdjusting stops re-entry while the grid's own row and column settings change.
    if (FAdjusting)
        return;
    FAdjusting = true;
    const int Titles = FDisplayOptions.Contains(doColumnTitles) ? 1 : 0;
    // An empty list still shows one empty row under the titles.
    SetRowCount(std::max(FStrings->Count(), 1) + Titles);
    SetFixedRows(Titles);
    SetFixedCols(FDisplayOptions.Contains(doKeyColFixed) ? 1 : 0);
    // Column 0 holds the keys, which SelectCell refuses, so the current cell is kept in the value
    // column.
    if (Col() == 0)
        SetCol(1);
    // Cleared before AdjustColWidths, which returns at once while FAdjusting is set.
    FAdjusting = false;
    AdjustColWidths();
    InvalidateGrid();
    // The editor's own typing must not reload it (that would select the
    // text again and the next key would replace it).
    if (!FStoringEdit)
        InvalidateEditor();
    // No user event while the grid is being freed.
    if (!ComponentState().Contains(csDestroying))
        OnStringsChange(this);
}

void TValueListEditor::TitlesChanged(TObject*)
{
    // Captions only affect painting; the rows stay as they are.
    InvalidateGrid();
}

void TValueListEditor::AdjustColWidths()
{
    // Runs only with doAutoColResize. FAdjusting guards the SetColWidths below, which raises
    // ColWidthsChanged and so calls back here.
    if (FAdjusting || !FDisplayOptions.Contains(doAutoColResize))
        return;
    FAdjusting = true;
    // The value column takes the room the key column leaves.
    const int Line = Options().Contains(goVertLine) ? GridLineWidth() : 0;
    const int Rest = ClientWidth() - ColWidths(0) - 2 * Line;
    // When the key column fills the client area, the value column keeps its width.
    if (Rest > 0)
        SetColWidths(1, Rest);
    FAdjusting = false;
}

void TValueListEditor::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    AdjustColWidths();
}

void TValueListEditor::ColWidthsChanged()
{
    // Dragging the key column resizes the value column to fill the rest.
    AdjustColWidths();
    inherited::ColWidthsChanged();
}

void TValueListEditor::ItemPropChanged()
{
    // Any option change reloads the editor, which calls UpdateContents and so reads the current
    // row's options again.
    InvalidateEditor();
}

// Takes a grid row, not a line index; the title row and rows past the list throw.
AnsiString TValueListEditor::Keys(int ARow) const
{
    const int Line = LineOf(ARow);
    if (Line < 0)
        throw EInvalidGridOperation(SGridIndexOutOfRange);
    return FStrings->Names(Line);
}

void TValueListEditor::SetKeys(int ARow, const AnsiString& Value)
{
    const int Line = LineOf(ARow);
    if (Line < 0)
        throw EInvalidGridOperation(SGridIndexOutOfRange);
    // The line is rebuilt with the new key and its old value, so the row keeps its place.
    FStrings->SetStrings(Line, Value + "=" + FStrings->ValueFromIndex(Line));
}

bool TValueListEditor::FindRow(const AnsiString& KeyName, int& Row) const
{
    // IndexOfName finds the first line with that name; Row is left untouched when none matches.
    const int Line = FStrings->IndexOfName(KeyName);
    if (Line < 0)
        return false;
    Row = Line + (FDisplayOptions.Contains(doColumnTitles) ? 1 : 0);
    return true;
}

AnsiString TValueListEditor::Values(const AnsiString& Key) const
{
    // A key with no line gives an empty value.
    return FStrings->Values(Key);
}

void TValueListEditor::SetValues(const AnsiString& Key, const AnsiString& Value)
{
    // An existing key gets its value cell written; a new key is appended. An empty Value keeps the
    // line, since SetCells writes lines whole.
    int Row = 0;
    if (FindRow(Key, Row))
        SetCells(1, Row, Value);
    else
        InsertRow(Key, Value, true);
}

int TValueListEditor::InsertRow(const AnsiString& KeyName, const AnsiString& Value, bool Append)
{
    const int Titles = FDisplayOptions.Contains(doColumnTitles) ? 1 : 0;
    const AnsiString Line = KeyName + "=" + Value;
    int Index = FStrings->Count();
    if (!Append && LineOf(Row()) >= 0)
        Index = LineOf(Row());
    // The list's change event runs StringsChanged, which resizes the grid.
    FStrings->Insert(Index, Line);
    return Index + Titles;
}

void TValueListEditor::DeleteRow(int ARow)
{
    const int Line = LineOf(ARow);
    if (Line < 0)
        throw EInvalidGridOperation(SGridIndexOutOfRange);
    // The key's TItemProp, if any, stays in FItemProps.
    FStrings->Delete(Line);
}

TItemProp* TValueListEditor::ItemProps(const AnsiString& Key)
{
    // Created on demand, so asking about a key with no line still makes its options; the map owns
    // them.
    std::unique_ptr<TItemProp>& Prop = FItemProps[KeyOf(Key)];
    if (!Prop)
        Prop = std::make_unique<TItemProp>(this);
    return Prop.get();
}

TItemProp* TValueListEditor::ItemPropsOfRow(int ARow)
{
    // Never creates options: null for rows without a line and for keys that have none.
    const int Line = LineOf(ARow);
    if (Line < 0)
        return nullptr;
    const auto It = FItemProps.find(KeyOf(FStrings->Names(Line)));
    return It == FItemProps.end() ? nullptr : It->second.get();
}

AnsiString TValueListEditor::Cells(int ACol, int ARow) const
{
    // The title row gives the caption of its column, or empty past the captions; other rows give
    // the key for column 0 and the value for any other column.
    if (FDisplayOptions.Contains(doColumnTitles) && ARow == 0)
        return ACol >= 0 && ACol < FTitleCaptions->Count() ? FTitleCaptions->Strings(ACol) : AnsiString();
    const int Line = LineOf(ARow);
    if (Line < 0)
        return AnsiString();
    return ACol == 0 ? FStrings->Names(Line) : FStrings->ValueFromIndex(Line);
}

void TValueListEditor::SetCells(int ACol, int ARow, const AnsiString& Value)
{
    if (FDisplayOptions.Contains(doColumnTitles) && ARow == 0) {
        if (ACol >= 0 && ACol < FTitleCaptions->Count())
            FTitleCaptions->SetStrings(ACol, Value);
        return;
    }
    const int Line = LineOf(ARow);
    if (Line < 0) {
        // The empty row of an empty list becomes the first line.
        if (FStrings->Count() == 0 && ARow == FixedRows())
            FStrings->Add(ACol == 0 ? Value + "=" : "=" + Value);
        return;
    }
    if (ACol == 0) {
        SetKeys(ARow, Value);
        return;
    }
    // The line is written whole: the list's SetValueFromIndex deletes a
    // line whose value is empty, and a cleared value would take its key,
    // its row and the rows' places with it.
    FStrings->SetStrings(Line, FStrings->Names(Line) + "=" + Value);
}

void TValueListEditor::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState)
{
    TCanvas* C = Canvas();
    // A clear brush lets the text draw over the background the grid painted, 2 px in from the
    // cell's corner; the draw state is not used.
    C->Brush()->SetStyle(bsClear);
    C->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
    C->Brush()->SetStyle(bsSolid);
}

bool TValueListEditor::SelectCell(int ACol, int ARow)
{
    // Keys are shown, not edited: the value column takes the focus.
    return ACol == 1 && inherited::SelectCell(ACol, ARow);
}

AnsiString TValueListEditor::GetEditText(int ACol, int ARow)
{
    // The editor starts from the shown cell text.
    return Cells(ACol, ARow);
}

void TValueListEditor::SetEditText(int ACol, int ARow, const AnsiString& Value)
{
    // An unchanged text writes nothing, so no change event reaches the editor.
    if (Cells(ACol, ARow) == Value)
        return;
    FStoringEdit = true;
    try {
        SetCells(ACol, ARow, Value);
    } catch (...) {
        // The flag is reset before rethrowing, so later changes still reload the editor.
        FStoringEdit = false;
        throw;
    }
    FStoringEdit = false;
}

AnsiString TValueListEditor::GetEditMask(int, int ARow)
{
    // The mask follows the row's key; the column is not used.
    TItemProp* Prop = ItemPropsOfRow(ARow);
    return Prop ? Prop->EditMask() : AnsiString();
}

int TValueListEditor::GetEditLimit()
{
    // 0 for the current row when it has no options, the same as a MaxLength of 0.
    TItemProp* Prop = ItemPropsOfRow(Row());
    return Prop ? Prop->MaxLength() : 0;
}

bool TValueListEditor::CanEditModify()
{
    // The empty row of an empty list takes the first value typed.
    const bool HasLine = LineOf(Row()) >= 0 || (FStrings->Count() == 0 && Row() == FixedRows());
    TItemProp* Prop = ItemPropsOfRow(Row());
    return inherited::CanEditModify() && Col() == 1 && HasLine && !(Prop && Prop->ReadOnly());
}

TInplaceEdit* TValueListEditor::CreateEditor()
{
    // The grid's editor is a TInplaceEditList, whose ListGrid then finds this grid.
    return new TInplaceEditList(this);
}
