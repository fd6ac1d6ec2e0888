// Value checks of typed cell texts, the pick-list box and the in-place
// editors of the grids.

#include "common/components/YLDGrids.h"

#include "common/base/Funcs.h"
#include "common/components/MsgWin.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>

// Type-ahead text of the data editors whose pick list limits input to its items. One copy is
// shared by every editor; it is cleared on Backspace, after a pause of 2001 ms or more, and when
// an editor loses focus.
AnsiString gPickSearchText;
// Tick of the last type-ahead key, compared by TickDiff against the current GetTickCount.
DWORD gPickSearchTick = 0xFFFFFFFF;

namespace {

const char* const SNoValidValue = "No valid value";
const char* const SUnknownFormat = "Unknown format";

/// Letters on the key that types today in a date or time cell: N and the
/// Cyrillic Т (0xD2/0xF2) on the same key.
bool IsTodayKey(char Key)
{
    const auto B = static_cast<unsigned char>(Key);
    return Key == 'N' || Key == 'n' || B == 0xD2 || B == 0xF2;
}

/// Formats the data editor checks; the flag table's cfCurrency entry is
/// passed to IsFloatText, which ignores it.
constexpr bool CurrencyFlag[2] = {false, true};

bool IsIntText(const AnsiString& T)
{
    // A text is taken as an integer only when the conversion ignores both defaults: "0" gives 0
    // then 0, so the second test holds; "x" gives 0 then 1, so both fail.
    return StrToIntDef(T, 0) != 0 || StrToIntDef(T, 1) != 1;
}

} // namespace

// ---- value checks ------------------------------------------------------------------------------

namespace YLDGrids {

bool IsFloatText(const AnsiString& Text, bool)
{
    // Spaces and thousands separators are dropped before converting, so "1 234" is read as 1234.
    const AnsiString T = CleanNumStr(Text);
    if (T.IsEmpty())
        return false;
    // Same two-default test as IsIntText: the text counts as a number only if StrToFloatDef never
    // returns its fallback.
    return StrToFloatDef(T, 0) != 0 || StrToFloatDef(T, 1) != 1;
}

int SplitAtSeparator(const AnsiString& Text, char Sep, AnsiString& First, AnsiString& Second,
                     AnsiString& Third)
{
    First = Text;
    int Count = 0;
    int P = First.Pos(AnsiString(Sep));
    if (P == 0)
        return Count;
    Second = First.SubString(P + 1, First.Length() - P);
    First = First.SubString(1, P - 1);
    Count = 1;
    P = Second.Pos(AnsiString(Sep));
    if (P == 0)
        return Count;
    Third = Second.SubString(P + 1, Second.Length() - P);
    Second = Second.SubString(1, P - 1);
    Count = 2;
    if (Third.Pos(AnsiString(Sep)) != 0)
        Count = 3;
    return Count;
}

// The first D, M, Y or E letter in the short date format decides the order: "dd.MM.yyyy" gives
// doDMY. A format with none of them falls back to doMDY.
int DateOrderOf(const AnsiString& DateFormat)
{
    for (int I = 1; I <= DateFormat.Length(); ++I) {
        switch (DateFormat[I]) {
        case 'D': case 'd': return doDMY;
        case 'M': case 'm': return doMDY;
        case 'Y': case 'y': case 'E': case 'e': return doYMD;
        default: break;
        }
    }
    return doMDY;
}

// Checks text that may still be partly typed, so an empty part passes. With DMY order, "31.1"
// gives Day "31", Month "1" and an empty Year, and is accepted. "32" fails, and so does a fourth
// part.
bool IsDateText(const AnsiString& Text)
{
    const TFormatSettings& FS = FormatSettings();
    AnsiString P1, P2, P3;
    if (SplitAtSeparator(Text, FS.DateSeparator, P1, P2, P3) > 2)
        return false;
    AnsiString Year, Month, Day;
    switch (DateOrderOf(FS.ShortDateFormat)) {
    case doDMY: Day = P1; Month = P2; Year = P3; break;
    case doYMD: Year = P1; Month = P2; Day = P3; break;
    default: Month = P1; Day = P2; Year = P3; break;
    }
    // A part that does not parse gets the default, which always fails its bound: -1 for the year,
    // 13 for the month, 32 for the day.
    if (!Year.IsEmpty() && (Year.Length() > 4 || StrToIntDef(Year, -1) < 0))
        return false;
    if (!Month.IsEmpty() && (Month.Length() > 2 || StrToIntDef(Month, 13) >= 13))
        return false;
    if (!Day.IsEmpty() && (Day.Length() > 2 || StrToIntDef(Day, 32) >= 32))
        return false;
    return true;
}

bool IsTimeText(const AnsiString& Text)
{
    AnsiString H, M, S;
    // Hours, minutes and seconds come in that fixed order whatever the locale.
    if (SplitAtSeparator(Text, FormatSettings().TimeSeparator, H, M, S) > 2)
        return false;
    // Hours up to 24 and minutes up to 59 pass, each with at most two characters. "12:5" passes
    // while minutes are still being typed.
    if (!H.IsEmpty() && (H.Length() > 2 || StrToIntDef(H, 25) >= 25))
        return false;
    if (!M.IsEmpty() && (M.Length() > 2 || StrToIntDef(M, 60) >= 60))
        return false;
    // Seconds may hold a decimal fraction, but must stay below 60.
    if (!S.IsEmpty() && (!IsFloatText(S) || StrToFloatDef(CleanNumStr(S), 60) >= 60.0))
        return false;
    return true;
}

void RemoveChars(const AnsiString& Chars, const AnsiString& Text, AnsiString& Result)
{
    // Result is cleared first, so it never keeps earlier content.
    Result = AnsiString();
    for (int I = 1; I <= Text.Length(); ++I)
        if (Chars.Pos(AnsiString(Text[I])) == 0)
            Result += Text[I];
}

void CleanFloatText(const AnsiString& Text, AnsiString& Result)
{
    const TFormatSettings& FS = FormatSettings();
    AnsiString Chars(" ");
    // When both separators are the same character, it is kept as the decimal point.
    if (FS.ThousandSeparator != FS.DecimalSeparator)
        Chars += FS.ThousandSeparator;
    RemoveChars(Chars, Text, Result);
    // An empty text and a lone minus become parsable values, so typing a number can start from
    // nothing or with a sign. With '.' as thousands separator and ',' as decimal, "1.234,5"
    // becomes "1234,5".
    if (Result.IsEmpty())
        Result = "0";
    else if (Result == "-")
        Result = "-0";
}

} // namespace YLDGrids

using namespace YLDGrids;

// ---- TPopupListbox -----------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TPopupListbox)

TPopupListbox::TPopupListbox(TComponent* AOwner) : TCustomListBox(AOwner)
{
    FVisible = false;
}

TPopupListbox::~TPopupListbox() = default;

void TPopupListbox::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    // A window of its own over every other, which the window system does
    // not activate: the editor keeps the focus while the list is down. Its
    // border parts the items from the grid's cells under it.
    Params.Style = WS_POPUP | WS_BORDER;
    // CS_SAVEBITS lets the system restore the pixels under the list when it hides, without
    // repainting the grid.
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    Params.WindowClassStyle |= CS_SAVEBITS;
    // With no parent, the popup is a top-level window, which is why DropList places it in screen
    // coordinates.
    Params.WndParent = nullptr;
}

void TPopupListbox::CreateWnd()
{
    inherited::CreateWnd();
}

void TPopupListbox::Dispatch(TMessage& Message)
{
    if (Message.Msg == WM_MOUSEACTIVATE) {
        // Clicks on the list never activate it, so the form stays active and the editor keeps the
        // keyboard.
        Message.Result = MA_NOACTIVATE;
        return;
    }
    inherited::Dispatch(Message);
}

void TPopupListbox::KeyPress(char& Key)
{
    const auto B = static_cast<unsigned char>(Key);
    if (Key == VK_BACK || Key == VK_ESCAPE) {
        SearchText = AnsiString();
    } else if (B >= 32) {
        const DWORD Now = GetTickCount();
        if (TickDiff(Now, SearchTick) > 4000)
            SearchText = AnsiString();
        SearchTick = Now;
        if (SearchText.Length() < 32)
            SearchText += Key;
        // LB_SELECTSTRING selects the first item that starts with the collected text. Key is then
        // cleared, so the base list box does not run its own one-letter search.
        Perform(LB_SELECTSTRING, 0xFFFF, reinterpret_cast<LPARAM>(SearchText.c_str()));
        Key = 0;
    }
    inherited::KeyPress(Key);
}

void TPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    inherited::MouseUp(Button, Shift, X, Y);
    // A release inside the client area accepts the selected item; a release outside closes the
    // list without a change.
    if (auto* Editor = dynamic_cast<Tyl_InplaceEdit*>(Owner()))
        Editor->HidePickList(X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight());
}

// ---- Tyl_InplaceEdit ---------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(Tyl_InplaceEdit)

Tyl_InplaceEdit::Tyl_InplaceEdit(TComponent* AOwner) : TInplaceEdit(AOwner)
{
    // The drop button is as wide as a vertical scroll bar, like a combo box button.
    FButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
}

Tyl_InplaceEdit::~Tyl_InplaceEdit() = default;

Tyl_CustomDrawGrid* Tyl_InplaceEdit::DrawGrid() const
{
    return dynamic_cast<Tyl_CustomDrawGrid*>(Grid());
}

void Tyl_InplaceEdit::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    static constexpr DWORD Styles[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    // The array is indexed by the TAlignment order: left, right, center.
    Params.Style |= Styles[FAlignment];
}

void Tyl_InplaceEdit::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    // The edit reads its alignment from the window style, so the style is
    // changed in place rather than by re-creating a focused window.
    if (HandleAllocated()) {
        auto Style = static_cast<DWORD>(GetWindowLong(Handle(), GWL_STYLE));
        // Only the alignment bits are swapped; every other style bit is kept.
        Style = (Style & ~static_cast<DWORD>(ES_RIGHT | ES_CENTER)) |
                static_cast<DWORD>(Value == taRightJustify ? ES_RIGHT : Value == taCenter ? ES_CENTER : ES_LEFT);
        SetWindowLong(Handle(), GWL_STYLE, static_cast<intptr_t>(Style));
        Invalidate();
    }
}

TRect Tyl_InplaceEdit::ButtonRect()
{
    // The button covers the rightmost FButtonWidth pixels, at full height.
    return Rect(Width() - FButtonWidth, 0, Width(), Height());
}

void Tyl_InplaceEdit::BoundsChanged()
{
    // EM_SETRECTNP narrows the area where text is laid out, without redrawing, to a 2-pixel inset.
    // Any button style takes the button's width off the right side, so text never runs under the
    // button.
    TRect R = Rect(2, 2, Width() - 2, Height());
    if (FEditStyle != ieSimple)
        R.Right -= FButtonWidth;
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&R));
    // Shrinking the layout area can hide the caret, so the edit is scrolled to show it again.
    Perform(EM_SCROLLCARET);
}

void Tyl_InplaceEdit::UpdateContents()
{
    Tyl_CustomDrawGrid* G = DrawGrid();
    if (!G) {
        inherited::UpdateContents();
        return;
    }
    // The cell is recorded before the base class loads its text. Alignment and style come from the
    // grid for this cell, so the pick list exists before anything can open it.
    EditCol = G->Col();
    EditRow = G->GetRow();
    SetAlignment(G->GetEditAlign(EditCol, EditRow));
    SetEditStyle(G->GetEditStyle(EditCol, EditRow));
    inherited::UpdateContents();
    G->ClearCanceling();
}

void Tyl_InplaceEdit::SetEditStyle(TInplaceEditStyle Value)
{
    if (Value == FEditStyle)
        return;
    FEditStyle = Value;
    // The list box is made the first time it is needed and is kept after the style changes. A null
    // FActiveList is what marks that no list applies.
    if (Value == iePickList) {
        if (!FPickList) {
            FPickList = new TPopupListbox(this);
            FPickList->SetVisible(false);
            FPickList->SetIntegralHeight(true);
            FPickList->SetItemHeight(11);
        }
        FActiveList = FPickList;
    } else {
        FActiveList = nullptr;
    }
    // The button's space is added or removed in the layout area.
    BoundsChanged();
    Invalidate();
}

void Tyl_InplaceEdit::PaintButton(HDC DC)
{
    TRect R = ButtonRect();
    switch (FEditStyle) {
    case ieSimple:
        return;
    case ieEllipsis: {
        DrawEdge(DC, R, EDGE_RAISED, BF_RECT | BF_MIDDLE | (FButtonPressed ? static_cast<UINT>(BF_FLAT) : 0u));
        // Gap between the three 2x2 dots, kept between 1 and 3 pixels. With FButtonWidth 17, G is
        // 2, the dots span 10 pixels, and they start 3 pixels inside the button (4 when pressed)
        // at offsets 3, 7 and 11.
        const int G = std::clamp((FButtonWidth - 12) / 2, 1, 3);
        int X = R.Left + (FButtonWidth - 3 * 2 - 2 * G) / 2 + (FButtonPressed ? 1 : 0);
        const int Y = R.Top + (ClientHeight() - 2) / 2;
        for (int I = 0; I < 3; ++I, X += G + 2)
            PatBlt(DC, X, Y, 2, 2, BLACKNESS);
        return;
    }
    case iePickList: {
        // Without an active list the arrow is drawn disabled; while pressed it is drawn flat and
        // pushed.
        UINT Flags = DFCS_SCROLLCOMBOBOX;
        if (!FActiveList)
            Flags |= DFCS_INACTIVE;
        else if (FButtonPressed)
            Flags |= DFCS_FLAT | DFCS_PUSHED;
        DrawFrameControl(DC, R, DFC_SCROLL, Flags);
        return;
    }
    }
}

void Tyl_InplaceEdit::PaintWindow(HDC DC)
{
    if (FEditStyle != ieSimple) {
        PaintButton(DC);
        const TRect R = ButtonRect();
        // The button area is clipped out so the base painting cannot draw over it. SaveDC and
        // RestoreDC then undo that clip.
        const int Saved = SaveDC(DC);
        ExcludeClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
        inherited::PaintWindow(DC);
        RestoreDC(DC, Saved);
        return;
    }
    inherited::PaintWindow(DC);
}

void Tyl_InplaceEdit::UpdateButtonState(int X, int Y)
{
    // The point (-1,-1) is always outside, which is how EndButtonTracking releases the button. The
    // rectangle is repainted only when the state really changes.
    const bool Pressed = FEditStyle != ieSimple && PtInRect(ButtonRect(), Point(X, Y));
    if (Pressed == FButtonPressed)
        return;
    FButtonPressed = Pressed;
    if (HandleAllocated()) {
        const TRect R = ButtonRect();
        ::InvalidateRect(Handle(), &R, false);
    }
}

void Tyl_InplaceEdit::EndButtonTracking()
{
    if (!FButtonTracking)
        return;
    UpdateButtonState(-1, -1);
    FButtonTracking = false;
    SetMouseCapture(false);
}

void Tyl_InplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft && FEditStyle != ieSimple && PtInRect(ButtonRect(), Point(X, Y))) {
        // The second press of a double click is ignored, so it does not close a list the first
        // press just opened.
        if (Shift.Contains(ssDouble))
            return;
        if (FListVisible) {
            HidePickList(false);
            return;
        }
        // Capture keeps mouse messages coming while the button is held, even outside the editor.
        // An ellipsis button only looks pressed here; its action runs on release.
        SetMouseCapture(true);
        FButtonTracking = true;
        UpdateButtonState(X, Y);
        if (FActiveList)
            ShowPickList();
        return;
    }
    inherited::MouseDown(Button, Shift, X, Y);
}

void Tyl_InplaceEdit::MouseMove(TShiftState Shift, int X, int Y)
{
    if (FButtonTracking) {
        UpdateButtonState(X, Y);
        if (FListVisible && FActiveList) {
            // Dragging from the button into the open list ends button tracking. A press is then
            // sent in list coordinates, so the drag goes on as a selection in the list.
            const TPoint P = FActiveList->ScreenToClient(ClientToScreen(Point(X, Y)));
            if (PtInRect(FActiveList->ClientRect(), P)) {
                EndButtonTracking();
                FActiveList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(P.X, P.Y));
            }
        }
        return;
    }
    inherited::MouseMove(Shift, X, Y);
}

void Tyl_InplaceEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The release point decides, even when no move was reported before it.
    if (FButtonTracking)
        UpdateButtonState(X, Y);
    // Both flags are read before EndButtonTracking clears them. The ellipsis action runs only if
    // the release was over the button.
    const bool WasPressed = FButtonPressed;
    const bool WasTracking = FButtonTracking;
    EndButtonTracking();
    if (Button == mbLeft && FEditStyle == ieEllipsis && WasPressed) {
        if (Tyl_CustomDrawGrid* G = DrawGrid())
            G->EditButtonClick();
    }
    // A press that began on the button never reached the base MouseDown, so its release is not
    // passed on either.
    if (!WasTracking)
        inherited::MouseUp(Button, Shift, X, Y);
}

void Tyl_InplaceEdit::KeyDown(Word& Key, TShiftState Shift)
{
    // Ctrl+Enter in an ellipsis cell runs the button action. Key is cleared so neither the edit
    // nor the grid takes the Enter.
    if (FEditStyle == ieEllipsis && Key == VK_RETURN && Shift == TShiftState{ssCtrl}) {
        if (Tyl_CustomDrawGrid* G = DrawGrid())
            G->EditButtonClick();
        if (HandleAllocated())
            RepostQuitMessage(Handle(), WM_CHAR);
        Key = 0;
        return;
    }
    inherited::KeyDown(Key, Shift);
}

void Tyl_InplaceEdit::HandleListKeys(Word& Key, TShiftState Shift)
{
    // Alt+Up or Alt+Down toggles the list; closing it this way accepts the selected item.
    if ((Key == VK_UP || Key == VK_DOWN) && Shift.Contains(ssAlt)) {
        if (!FListVisible)
            ShowPickList();
        else
            HidePickList(true);
        Key = 0;
        return;
    }
    // With the list open, Enter accepts and Escape discards. A key set to 0 tells WndProc that it
    // was used up.
    if ((Key == VK_RETURN || Key == VK_ESCAPE) && !Shift.Contains(ssAlt) && FListVisible) {
        HidePickList(Key == VK_RETURN);
        Key = 0;
    }
}

void Tyl_InplaceEdit::WndProc(TMessage& Message)
{
    // Keys are routed here, before the normal key events run.
    if (FEditStyle == iePickList &&
        (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_CHAR)) {
        auto Key = static_cast<Word>(Message.WParam);
        HandleListKeys(Key, KeyDataToShiftState(static_cast<int32_t>(Message.LParam)));
        if (Key == 0) {
            Message.Result = 0;
            return;
        }
        if (FListVisible && FActiveList) {
            // While the list is open, every other key goes to the list, so arrows and typing move
            // its selection while the focus stays in the editor.
            FActiveList->Perform(Message.Msg, Message.WParam, Message.LParam);
            return;
        }
    }
    inherited::WndProc(Message);
}

void Tyl_InplaceEdit::DropList(int Rows, bool Always)
{
    TPopupListbox* L = FActiveList;
    L->SetWidth(Width());
    L->SetColor(Color());
    L->Font()->Assign(Font());
    L->Items()->Clear();
    if (Tyl_CustomDrawGrid* G = DrawGrid())
        G->GetPickList(EditCol, G->GetRow(), L->Items());
    // With Always set, an empty list still gets one blank item, and the current text not matching
    // any item selects the first row. Each drop reloads the items from the grid.
    if (Always && L->Items()->Count() == 0)
        L->Items()->Add(AnsiString());
    const int Count = L->Items()->Count();
    const int Shown = std::max(1, std::min(Count, Rows));
    // Only whole rows are shown, plus 4 pixels for the border. With 20 items, Rows 8 and
    // ItemHeight 11, the height is 8*11+4 = 92.
    L->SetHeight(L->ItemHeight() * Shown + 4);
    int Index = L->Items()->IndexOf(Text());
    if (Always && Index < 0)
        Index = 0;
    L->SetItemIndex(Index);
    // The list is as wide as its longest item.
    int W = L->ClientWidth();
    TCanvas* C = L->Canvas();
    C->Font()->Assign(L->Font());
    for (int I = 0; I < Count; ++I)
        W = std::max(W, C->TextWidth(L->Items()->Strings(I)));
    // When not every row fits, the scroll bar's width is added so the longest item stays fully
    // visible.
    if (Count > Rows)
        W += GetSystemMetrics(SM_CXVSCROLL);
    L->SetClientWidth(W);
    TPoint P = Parent() ? Parent()->ClientToScreen(Point(Left(), Top())) : Point(Left(), Top());
    const int ScreenH = Screen ? Screen->Height() : 768;
    // The list opens below the editor. If it would pass the bottom of the screen, it opens above
    // instead.
    int Y = P.Y + Height();
    if (Y + L->Height() > ScreenH)
        Y = P.Y - L->Height();
    L->SetBounds(P.X, Y, L->Width(), L->Height());
    L->SetVisible(true);
    // Shown without activation, so the editor keeps the focus that the routing in WndProc relies
    // on.
    SetWindowPos(L->Handle(), HWND_TOP, P.X, Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FListVisible = true;
    Invalidate();
    if (CanFocus() && !Focused())
        TCustomMaskEdit::SetFocus();
}

void Tyl_InplaceEdit::ShowPickList()
{
    if (FListVisible || !FActiveList)
        return;
    DropList(8, false);
}

void Tyl_InplaceEdit::HidePickList(bool Accept)
{
    if (!FListVisible)
        return;
    // Any mouse capture is ended first, so neither the list nor the button is left tracking;
    // WMCancelMode ends the button's tracking.
    if (HWND Captured = GetCapture())
        SendMessage(Captured, WM_CANCELMODE, 0, 0);
    AnsiString ListValue;
    bool HasValue = false;
    // The selected item is read before the list is hidden.
    if (FActiveList && FActiveList->ItemIndex() >= 0) {
        ListValue = FActiveList->Items()->Strings(FActiveList->ItemIndex());
        HasValue = true;
    }
    if (FActiveList) {
        if (FActiveList->HandleAllocated())
            SetWindowPos(FActiveList->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        FActiveList->SetVisible(false);
    }
    FListVisible = false;
    Invalidate();
    // A blank item is never accepted, and the value is taken only while the cell can be changed.
    if (Accept && HasValue && !Trim(ListValue).IsEmpty() && (EditCanModify() || !ReadOnly())) {
        SetEditText(ListValue);
        SetModified(true);
        // The grid stores the chosen text as it does a typed one.
        if (Tyl_CustomDrawGrid* G = DrawGrid())
            G->SetEditText(EditCol, EditRow, Text());
    }
}

void Tyl_InplaceEdit::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    // Losing focus always closes the list without taking its value.
    HidePickList(false);
}

void Tyl_InplaceEdit::WMCancelMode(TMessageRecord& Message)
{
    EndButtonTracking();
    inherited::WMCancelMode(Message);
}

void Tyl_InplaceEdit::CMCancelMode(TMessageRecord& Message)
{
    // A click elsewhere closes the list; one in the editor or its list does not.
    auto* Sender = reinterpret_cast<TControl*>(Message.LParam);
    if (Sender != this && Sender != FActiveList)
        HidePickList(false);
    inherited::CMCancelMode(Message);
}

// ---- Tyl_DataInplaceEdit -----------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(Tyl_DataInplaceEdit)

Tyl_DataInplaceEdit::Tyl_DataInplaceEdit(TComponent* AOwner) : Tyl_InplaceEdit(AOwner) {}

Tyl_DataInplaceEdit::~Tyl_DataInplaceEdit() = default;

Tyl_DataDrawGrid* Tyl_DataInplaceEdit::DataGrid() const
{
    return dynamic_cast<Tyl_DataDrawGrid*>(Grid());
}

TColumn* Tyl_DataInplaceEdit::Column() const
{
    Tyl_DataDrawGrid* G = DataGrid();
    return G ? G->ColumnOf(EditCol) : nullptr;
}

void Tyl_DataInplaceEdit::SetEditStyle(TInplaceEditStyle Value)
{
    TColumn* C = Column();
    // A read-only column, or a pick list limited to its items, makes the edit read-only. Typing
    // then goes only to the type-ahead search in KeyPress.
    SetReadOnly(C && (C->ReadOnly() || (Value == iePickList && C->LimitToList())));
    inherited::SetEditStyle(Value);
}

void Tyl_DataInplaceEdit::BoundsChanged()
{
    inherited::BoundsChanged();
    Tyl_DataDrawGrid* G = DataGrid();
    if (!G || !G->Images() || G->GetImageIndex(EditCol, EditRow) < 0)
        return;
    // The text starts after the cell's image plus 6 pixels: with 16-pixel images, at x = 22.
    TRect R = Rect(2 + G->Images()->Width() + 4, 2, Width() - 2, Height());
    if (FEditStyle != ieSimple)
        R.Right -= FButtonWidth;
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&R));
}

void Tyl_DataInplaceEdit::PaintButton(HDC DC)
{
    Tyl_DataDrawGrid* G = DataGrid();
    if (G && G->Images()) {
        const int Index = G->GetImageIndex(EditCol, EditRow);
        TCustomImageList* Images = G->Images();
        if (Index >= 0 && Index < Images->Count()) {
            // The image is drawn at x = 2, centered in height, then clipped out so the edit's own
            // painting leaves it in place.
            const int Top = (Height() - Images->Height()) / 2;
            TCanvas Canvas;
            Canvas.SetHandle(DC);
            Images->Draw(&Canvas, 2, Top, Index);
            // The handle is detached before the temporary canvas is destroyed, so the canvas does
            // not keep the window's DC.
            Canvas.SetHandle(nullptr);
            ExcludeClipRect(DC, 2, Top, Images->Width() + 4, Top + Images->Height());
        }
    }
    inherited::PaintButton(DC);
}

void Tyl_DataInplaceEdit::ShowPickList()
{
    if (FListVisible || !FActiveList)
        return;
    TColumn* C = Column();
    // Seven rows are shown when there is no column. Always is true, so a column without items
    // still opens with one blank row.
    DropList(C ? C->DropDownRows() : 7, true);
}

// Builds the text as it would read once Key replaces the selection, then cleans it like a number.
// "1[2]3", with the 2 selected and '9' typed, gives "193". The clamps keep a selection that runs
// past the text inside it.
AnsiString Tyl_DataInplaceEdit::TextWithKey(char Key)
{
    AnsiString T = EditText();
    const int Start = std::clamp(SelStart(), 0, T.Length());
    const int Len = std::clamp(SelLength(), 0, T.Length() - Start);
    T = T.SubString(1, Start) + AnsiString(Key) + T.SubString(Start + Len + 1, T.Length() - Start - Len);
    AnsiString Result;
    CleanFloatText(T, Result);
    return Result;
}

bool Tyl_DataInplaceEdit::IsValidKey(char& Key)
{
    TColumn* C = Column();
    const TColumnFormat F = C ? C->Format() : cfString;
    if (F == cfString)
        return true;
    // Any format value outside cfString..cfCurrency raises an error instead of being treated as
    // text.
    if (static_cast<int>(F) < 0 || static_cast<int>(F) > static_cast<int>(cfCurrency))
        throw Exception(SUnknownFormat);
    const TFormatSettings& FS = FormatSettings();
    const bool Sign = Key == '+' || Key == '-';
    const bool Digit = Key >= '0' && Key <= '9';
    bool Result = Sign || Digit;
    switch (F) {
    case cfString:
        return true;
    case cfNumber:
    case cfCurrency:
        // Comma and point both type the locale's decimal separator; Key is rewritten in place, so
        // the edit receives the new character.
        if (Key == ',' || Key == '.')
            Key = FS.DecimalSeparator;
        return IsFloatText(TextWithKey(Key), CurrencyFlag[F == cfCurrency]);
    case cfDate:
        if (Sign)
            return true;
        // Comma, point and slash all type the locale's date separator. Only digits and that
        // separator are allowed, and only if the result still passes IsDateText.
        if (Key == ',' || Key == '.' || Key == '/')
            Key = FS.DateSeparator;
        return (Digit || Key == FS.DateSeparator) && IsDateText(TextWithKey(Key));
    case cfTime:
        if (Sign)
            return true;
        if (Key == '/' || Key == ':')
            Key = FS.TimeSeparator;
        else if (Key == ',' || Key == '.')
            Key = FS.DecimalSeparator;
        return (Digit || Key == FS.TimeSeparator || Key == FS.DecimalSeparator) &&
               IsTimeText(TextWithKey(Key));
    // Only digits and signs pass. A lone "+" is allowed as the start of a number because cleaning
    // turns a lone "-" into "-0" but leaves "+" unchanged.
    case cfInteger:
        if (Result) {
            const AnsiString T = TextWithKey(Key);
            Result = T == "+" || T == "-" || IsIntText(T);
        }
        return Result;
    }
    throw Exception(SUnknownFormat);
}

bool Tyl_DataInplaceEdit::IsValidText()
{
    const AnsiString T = Text();
    // Text the user did not change, and an empty cell, count as valid without checking.
    if (!Modified() || T.IsEmpty())
        return true;
    TColumn* C = Column();
    const TColumnFormat F = C ? C->Format() : cfString;
    switch (F) {
    case cfString:
        return true;
    case cfNumber:
    case cfCurrency:
        return IsFloatText(T, CurrencyFlag[F == cfCurrency]);
    case cfInteger:
        return IsIntText(T);
    case cfDate:
    case cfTime:
        // Dates and times are checked by full conversion, which throws EConvertError on bad text.
        // Unlike the number checks, a failure here also beeps.
        try {
            if (F == cfDate)
                (void)StrToDate(T);
            else
                (void)StrToTime(T);
            return true;
        } catch (const EConvertError&) {
            MessageBeep(0);
            return false;
        }
    }
    throw Exception(SUnknownFormat);
}

void Tyl_DataInplaceEdit::CheckValidText()
{
    // The exception leaves the key handler before the key can move to another cell.
    if (!IsValidText())
        throw Exception(SNoValidValue);
}

void Tyl_DataInplaceEdit::KeyDown(Word& Key, TShiftState Shift)
{
    if (FEditStyle == ieEllipsis && Key == VK_RETURN && Shift == TShiftState{ssCtrl}) {
        Key = 0;
        if (HandleAllocated())
            RepostQuitMessage(Handle(), WM_CHAR);
        if (Tyl_CustomDrawGrid* G = DrawGrid())
            G->EditButtonClick();
        return;
    }
    const int Len = GetTextLen();
    // When the whole text is selected, Left and Right do not check it. Otherwise they check only
    // when the caret is about to leave the text at its start or end.
    const bool AllSelected = Len > 0 && SelStart() == 0 && SelLength() == Len;
    switch (Key) {
    case VK_TAB: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
        CheckValidText();
        break;
    case VK_LEFT:
        if (!AllSelected && SelStart() == 0 && SelLength() == 0)
            CheckValidText();
        break;
    case VK_RIGHT:
        if (!AllSelected && SelStart() + SelLength() >= Len)
            CheckValidText();
        break;
    default:
        break;
    }
    Tyl_DataDrawGrid* G = DataGrid();
    // Keys the grid treats as row keys go to the grid instead of the edit.
    if (G && G->IsRowKey(Key, Shift)) {
        G->GridKeyDown(Key, Shift);
        Key = 0;
        return;
    }
    inherited::KeyDown(Key, Shift);
}

void Tyl_DataInplaceEdit::WMPaste(TMessage& Message)
{
    // The paste makes the tabs between cells spaces, and a number's text
    // drops spaces as thousands separators: "123,50<tab>45" would be
    // taken as 123,5045.
    const TColumn* C = Column();
    if (C && C->Format() != cfString && Clipboard()->TextHoldsCells()) {
        MessageBeep(0);
        return;
    }
    inherited::WMPaste(Message);
}

bool Tyl_DataInplaceEdit::PastesOneValue()
{
    const TColumn* C = Column();
    // Non-string columns take only one value per paste.
    return C && C->Format() != cfString;
}

void Tyl_DataInplaceEdit::KeyPress(char& Key)
{
    // Enter checks the text before it is committed.
    if (Key == VK_RETURN)
        CheckValidText();
    TColumn* C = Column();
    const TColumnFormat F = C ? C->Format() : cfString;
    // On an empty date or time cell, the today key fills in the current date or time.
    if (IsTodayKey(Key) && GetTextLen() == 0 && (F == cfDate || F == cfTime)) {
        UserSetText(F == cfDate ? DateToStr(Date()) : TimeToStr(Time()), -1);
        Key = 0;
        return;
    }
    const bool ListOnly = FEditStyle == iePickList && ReadOnly() && C && C->LimitToList();
    // A refused character is dropped before the edit takes it.
    if (!ListOnly && static_cast<unsigned char>(Key) > 31 && !IsValidKey(Key)) {
        MessageBeep(0);
        Key = 0;
        return;
    }
    if (ListOnly && !FListVisible && Key != 0) {
        if (Key == VK_BACK) {
            gPickSearchText = AnsiString();
            Key = 0;
            return;
        }
        // Control characters other than Backspace go on to the base handling.
        if (static_cast<unsigned char>(Key) < 32) {
            inherited::KeyPress(Key);
            return;
        }
        const DWORD Now = GetTickCount();
        // A pause of 2001 ms or more starts a new search.
        if (TickDiff(Now, gPickSearchTick) >= 2001)
            gPickSearchText = AnsiString();
        gPickSearchText += AnsiUpperCase(AnsiString(Key));
        gPickSearchTick = Now;
        Key = 0;
        TStrings* List = C->PickList();
        const int N = gPickSearchText.Length();
        // The first item whose start matches the typed text, ignoring case, goes into both the
        // editor and the grid. With "Apple" and "Avocado", typing "a" then "v" gives "AV" and
        // picks "Avocado"; with no match, nothing changes.
        for (int I = 0; I < List->Count(); ++I) {
            const AnsiString Item = List->Strings(I);
            if (AnsiUpperCase(Item.SubString(1, N)) != gPickSearchText)
                continue;
            SetEditText(Item);
            if (Tyl_CustomDrawGrid* G = DrawGrid())
                G->SetEditText(EditCol, EditRow, Item);
            SetModified(true);
            break;
        }
        return;
    }
    inherited::KeyPress(Key);
}

void Tyl_DataInplaceEdit::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    // Clearing the search here means a new editor never continues a search that was started in
    // another one.
    gPickSearchText = AnsiString();
}
