/*
 * Implements the standard controls: a single-line edit, a memo, a label, a push button, a check
 * box, a radio button, a group box, a list box and a combo box with its drop-down list. Each
 * control draws itself with GDI calls on a canvas and keeps its text, selection, caret, item index
 * and scroll positions in its own fields. Keyboard, mouse, focus and EM_/LB_/clipboard messages
 * reach handlers, often through each class's Dispatch. The handlers change those fields and call
 * Invalidate, and the Paint methods then redraw from the fields. Every user edit in an edit goes
 * through UserSetText, which records the undo text, dispatches CM_TEXTCHANGED with FInternalSet
 * raised and reports the change; text set by the program takes the other branch of CMTextChanged.
 * The memo keeps a TStringList of lines and its text in step in both directions, and the helpers
 * at the top measure text on a screen DC.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/forms/Clipbrd.h"
#include "platform/forms/StdPrivate.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/StrUtils.h"

#include <QString>

#include <algorithm>
#include <functional>

// ---- shared helpers -----------------------------------------------------------------------

int MeasureTextWidth(TFont* Font, const AnsiString& Text)
{
    // Empty text measures 0 without taking a DC at all.
    if (Text.IsEmpty())
        return 0;
    // A screen DC with the font selected into it is enough for measuring. The old object is
    // selected back before the DC is released, so the shared DC is left as it was found.
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font->Handle());
    TSize Size;
    GetTextExtentPoint32(DC, Text.c_str(), Text.Length(), Size);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    return Size.cx;
}

// Returns tmHeight of the font as the screen DC sees it. The controls below use this one value as
// the height of an edit line, a list item, a memo line and the group box caption band.
int MeasureTextHeight(TFont* Font)
{
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font->Handle());
    TEXTMETRIC Tm;
    GetTextMetrics(DC, Tm);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    return Tm.tmHeight;
}

void DrawAlignedText(TCanvas& C, TRect R, const AnsiString& Text, TAlignment Alignment,
    TColor Color)
{
    // Indexed by TAlignment in the order taLeftJustify, taRightJustify, taCenter, the same order
    // as the enum names given to EnumTypeInfo. Alignment must therefore be 0, 1 or 2.
    static const UINT Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    HDC DC = C.Handle();
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(Color));
    // Draws one line, centred vertically in R. '&' is drawn as a plain character rather than as a
    // prefix, and text wider than R ends in an ellipsis.
    DrawText(DC, Text, R, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
        Alignments[Alignment]);
}

// With Ctl3D the control gets a sunken client edge; without it, a flat one-pixel border.
void AddSingleBorder(TCreateParams& Params, bool Ctl3D)
{
    if (Ctl3D)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

// Registers for a free notification on each watched component, so Notification hears of its
// destruction. Every entry is dereferenced here, so the list must not hold a null pointer.
FreeWatch::FreeWatch(std::initializer_list<TComponent*> Watched) : TComponent(nullptr), FWatched(Watched)
{
    for (TComponent* C : FWatched)
        C->FreeNotification(this);
}

// Entries already nulled by Notification belong to components that are gone, so they are skipped
// rather than unregistered.
FreeWatch::~FreeWatch()
{
    for (TComponent* C : FWatched)
        if (C)
            C->RemoveFreeNotification(this);
}

// On opRemove every entry equal to the freed component is nulled, including duplicates, and FGone
// records that at least one watched component was freed.
void FreeWatch::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    for (TComponent*& C : FWatched)
        if (C == AComponent) {
            C = nullptr;
            FGone = true;
        }
}

// Wraps a DC the caller owns in a canvas for the length of one paint. The control's font is copied
// onto that canvas so its text is drawn in the control's font.
CanvasOnDC::CanvasOnDC(HDC DC, TFont* Font)
{
    FCanvas.SetHandle(DC);
    if (Font)
        FCanvas.Font()->Assign(Font);
}

CanvasOnDC::~CanvasOnDC()
{
    // The handle is set back to null before the canvas goes, so the canvas no longer refers to the
    // caller's DC once this scope ends.
    FCanvas.SetHandle(nullptr);
}

// ---- TCustomEdit ----------------------------------------------------------------------------

PTypeInfo TypeInfoOf(const TAlignment*)
{
    // Static, so the returned pointer stays valid for the life of the program. The names follow
    // the enum order 0, 1, 2.
    static const TTypeInfo Info = EnumTypeInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
    return &Info;
}

PRICETAGS_DEFINE_CLASS(TCustomEdit)

PRICETAGS_DEFINE_CLASS(TEdit)

TEdit::~TEdit() = default;

// An edit gets a fixed height, the window colour and a tab stop, with a default size of 121 by 21.
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    FParentColor = false;
    FColor = clWindow;
    FTabStop = true;
    SetBounds(FLeft, FTop, 121, 21);
}

TCustomEdit::~TCustomEdit() = default;

// The window style is built from the fields. StyleAlignment later reads ES_RIGHT and ES_CENTER
// back from the window's style, and the border comes from AddSingleBorder.
void TCustomEdit::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    Params.Style |= ES_AUTOHSCROLL | ES_LEFT;
    if (FBorderStyle == bsSingle)
        AddSingleBorder(Params, Ctl3D());
    if (FReadOnly)
        Params.Style |= ES_READONLY;
    if (FPasswordChar)
        Params.Style |= ES_PASSWORD;
}

void TCustomEdit::SetAutoSize(bool Value)
{
    FAutoSize = Value;
}

// The border is fixed by the creation styles, so a change recreates the window when one already
// exists.
void TCustomEdit::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

// Converts the current text byte by byte with the code page 1251 tables; AnsiString indexes from
// 1. With ecNormal the bytes stay as they are, but SetText still runs. It runs as a program
// change, so the caret returns to the start.
void TCustomEdit::SetCharCase(TEditCharCase Value)
{
    if (FCharCase == Value)
        return;
    FCharCase = Value;
    AnsiString S = Text();
    for (int I = 1; I <= S.Length(); ++I) {
        const auto B = static_cast<unsigned char>(S[I]);
        if (Value == ecUpperCase)
            S[I] = static_cast<char>(cp1251::ToUpper(B));
        else if (Value == ecLowerCase)
            S[I] = static_cast<char>(cp1251::ToLower(B));
    }
    SetText(S);
}

void TCustomEdit::SetHideSelection(bool Value)
{
    FHideSelection = Value;
    Invalidate();
}

// A negative limit becomes 0, and ExceedsMaxLength treats 0 as no limit at all.
void TCustomEdit::SetMaxLength(int Value)
{
    FMaxLength = Value < 0 ? 0 : Value;
}

void TCustomEdit::SetPasswordChar(char Value)
{
    if (FPasswordChar == Value)
        return;
    FPasswordChar = Value;
    Invalidate();
}

void TCustomEdit::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    Invalidate();
}

// Clamps to 0..length and collapses the selection. For example, with text "abc" a value of 7 puts
// the caret at 3.
void TCustomEdit::SetSelStart(int Value)
{
    const int Len = GetTextLen();
    FSelStart = std::clamp(Value, 0, Len);
    FSelLength = 0;
    FCaretAtStart = false;
    MakeCaretVisible();
    Invalidate();
}

// Clamps the length to what remains after FSelStart. For "hello" with start 2, a value of 10 gives
// a length of 3.
void TCustomEdit::SetSelLength(int Value)
{
    const int Len = GetTextLen();
    FSelLength = std::clamp(Value, 0, Len - FSelStart);
    FCaretAtStart = false;
    MakeCaretVisible();
    Invalidate();
}

AnsiString TCustomEdit::SelText() const
{
    // SubString counts from 1, so the 0-based FSelStart becomes FSelStart + 1.
    return Text().SubString(FSelStart + 1, FSelLength);
}

// Replaces the selection with Value and leaves the caret after it. For "hello" with start 1 and
// length 3, Value "X" gives "h"+"X"+"o" = "hXo" with the caret at 2. FInternalSet keeps
// CMTextChanged on its clamping branch, so the change is reported once, here, and FModified and
// the undo text stay untouched.
void TCustomEdit::SetSelText(const AnsiString& Value)
{
    const AnsiString S = Text();
    const AnsiString NewText = S.SubString(1, FSelStart) + Value + S.SubString(FSelStart + FSelLength + 1, S.Length());
    const int Caret = FSelStart + Value.Length();
    FInternalSet = true;
    SetText(NewText);
    FInternalSet = false;
    FSelStart = Caret;
    FSelLength = 0;
    MakeCaretVisible();
    NotifyChanged();
}

// The caret goes to the end (FCaretAtStart false) and the view scrolls back to the first
// character. MakeCaretVisible is not called.
void TCustomEdit::SelectAll()
{
    FSelStart = 0;
    FSelLength = GetTextLen();
    FCaretAtStart = false;
    FScrollX = 0;
    Invalidate();
}

void TCustomEdit::ClearSelection()
{
    // With no selection there is nothing to remove, so nothing happens and no change is reported.
    if (FSelLength > 0)
        SetSelText(AnsiString());
}

void TCustomEdit::Clear()
{
    SetText(AnsiString());
}

// An edit with a password character never copies, so the masked text does not reach the clipboard.
void TCustomEdit::CopyToClipboard()
{
    if (FSelLength > 0 && !FPasswordChar)
        Clipboard()->SetAsText(SelText());
}

// Cut, paste and undo are sent as messages, so they take the same Dispatch route as the matching
// keys and EM_ requests.
void TCustomEdit::CutToClipboard()
{
    Perform(WM_CUT);
}

void TCustomEdit::PasteFromClipboard()
{
    Perform(WM_PASTE);
}

void TCustomEdit::Undo()
{
    Perform(WM_UNDO);
}

void TCustomEdit::Change()
{
    OnChange(this);
}

// Mirrors a native edit by sending WM_COMMAND with EN_CHANGE to the parent, but only when there is
// a parent and a window. OnChange then runs through Change in every case.
void TCustomEdit::NotifyChanged()
{
    if (Parent() && HandleAllocated())
        Parent()->Perform(WM_COMMAND, MakeWParam(0, EN_CHANGE), reinterpret_cast<LPARAM>(Handle()));
    Change();
}

// Two paths share this handler. Text set from outside resets everything, while text set by
// UserSetText or SetSelText only clamps the selection to the new length.
void TCustomEdit::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    const int Len = GetTextLen();
    if (!FInternalSet) {
        // Text set by the program: the caret goes to the start, the change
        // is reported and the text counts as not modified.
        FSelStart = 0;
        FSelLength = 0;
        FScrollX = 0;
        FModified = false;
        FUndoValid = false;
        Invalidate();
        NotifyChanged();
        return;
    }
    // For example, with a new length of 3, a start of 5 and a length of 2, the selection becomes
    // start 3 and length 0.
    FSelStart = std::min(FSelStart, Len);
    FSelLength = std::min(FSelLength, Len - FSelStart);
    Invalidate();
}

void TCustomEdit::CMEnter(TMessageRecord& Message)
{
    // A multi-line text is never selected whole on entry: the next key
    // typed would replace all of it.
    uint32_t Style = 0, ExStyle = 0;
    // GetKeyState below 0 means the left button is down. Entry by a mouse click therefore skips
    // SelectAll, since the click places the caret itself.
    CurrentStyles(Style, ExStyle);
    if (FAutoSelect && !(GetKeyState(VK_LBUTTON) < 0) && !(Style & ES_MULTILINE))
        SelectAll();
    inherited::CMEnter(Message);
}

void TCustomEdit::CMFontChanged(TMessageRecord& Message)
{
    inherited::CMFontChanged(Message);
    // Skipped while loading, because the font and the size are still being streamed. With a font
    // height of 13 and Ctl3D, the edit becomes 13 + 8 = 21 high.
    if (FAutoSize && FBorderStyle == bsSingle && !ComponentState().Contains(csLoading)) {
        // A bordered edit is as high as its font plus the border and gaps.
        const int H = MeasureTextHeight(Font()) + (Ctl3D() ? 8 : 6);
        if (H != Height())
            SetHeight(H);
    }
    Invalidate();
}

bool TCustomEdit::EditCanModify()
{
    return !FReadOnly;
}

// The selected bytes are replaced, so they are subtracted first. With a limit of 5 and "abcde"
// holding 2 selected bytes, adding 1 gives 5 - 2 + 1 = 4, which fits.
bool TCustomEdit::ExceedsMaxLength(int Added) const
{
    return FMaxLength > 0 && Text().Length() - FSelLength + Added > FMaxLength;
}

// Every edit the user makes comes here. The old text is kept as the single undo step, FText is
// written directly, and CM_TEXTCHANGED is dispatched with FInternalSet raised so the handler only
// clamps. The caret is then placed, the text is marked modified, and the change is reported once.
void TCustomEdit::UserSetText(const AnsiString& Value, int CaretPos)
{
    FUndoText = Text();
    FUndoValid = true;
    FInternalSet = true;
    FText = Value;
    TMessage M;
    M.Msg = CM_TEXTCHANGED;
    Dispatch(M);
    FInternalSet = false;
    FSelStart = std::clamp(CaretPos, 0, Value.Length());
    FSelLength = 0;
    FModified = true;
    MakeCaretVisible();
    Invalidate();
    NotifyChanged();
}

// Each byte becomes one password character, so display positions and text positions stay
// one-to-one.
AnsiString TCustomEdit::DisplayText() const
{
    if (!FPasswordChar)
        return Text();
    return AnsiString(std::string(static_cast<size_t>(Text().Length()), FPasswordChar));
}

// Reads the alignment from the live window style. Without a window the text is left-aligned.
TAlignment TCustomEdit::StyleAlignment()
{
    if (!HandleAllocated())
        return taLeftJustify;
    const auto Style = static_cast<uint32_t>(GetWindowLong(Handle(), GWL_STYLE));
    if (Style & ES_RIGHT)
        return taRightJustify;
    if (Style & ES_CENTER)
        return taCenter;
    return taLeftJustify;
}

// Uses the rectangle set by EM_SETRECT if there is one, otherwise the client area less one pixel
// on each side, and then applies the margins. A client of 0..100 with margins of 4 and 4 gives
// 1..99, then 5..95. Right never falls below Left.
TRect TCustomEdit::TextRect()
{
    TRect R = FFormatRectSet ? FFormatRect : ClientRect();
    if (!FFormatRectSet)
        InflateRect(R, -1, -1);
    R.Left += FLeftMargin;
    R.Right -= FRightMargin;
    if (R.Right < R.Left)
        R.Right = R.Left;
    return R;
}

// FScrollX is used only when the text is wider than the rectangle. Otherwise the alignment places
// the text; for example, text 40 wide in a rectangle 90 wide and centred starts at R.Left + 25.
// Each call measures both the whole text and the prefix.
int TCustomEdit::PosToX(int Pos)
{
    const TRect R = TextRect();
    const AnsiString S = DisplayText();
    const int Full = MeasureTextWidth(Font(), S);
    int Origin = R.Left - FScrollX;
    if (Full <= R.Width()) {
        const TAlignment A = StyleAlignment();
        if (A == taRightJustify)
            Origin = R.Right - Full - 1;
        else if (A == taCenter)
            Origin = R.Left + (R.Width() - Full) / 2;
    }
    return Origin + MeasureTextWidth(Font(), S.SubString(1, Pos));
}

namespace {

/// Of positions 0..Length, drawn at XOf(position) left to right, the one
/// nearest to X: a tie goes to the left one, and of positions at one x,
/// the first. Found by halving: a walk measuring every position took
/// hours for a text pasted a few megabytes long, and the click never ended.
int NearestPos(int Length, int X, const std::function<int(int)>& XOf)
{
    // The first position at or right of At (Length + 1: none).
    auto FirstAtOrRight = [Length, &XOf](int At) {
        // A binary search over 0..Length+1. It relies on XOf never decreasing as the position
        // grows.
        int Lo = 0;
        int Hi = Length + 1;
        while (Lo < Hi) {
            const int Mid = Lo + (Hi - Lo) / 2;
            if (XOf(Mid) >= At)
                Hi = Mid;
            else
                Lo = Mid + 1;
        }
        return Lo;
    };
    // A result past Length means X lies right of every position, and 0 means X is at or left of
    // position 0.
    const int Right = FirstAtOrRight(X);
    if (Right > Length)
        return Length;
    if (Right == 0)
        return 0;
    // The left neighbour wins ties, and FirstAtOrRight(LeftX) moves to the first of several
    // positions sharing that x. With positions at x 0, 7 and 14, X = 10 gives Right = 2 and LeftX
    // = 7; since 3 <= 4 the result is 1, while X = 11 gives 2.
    const int LeftX = XOf(Right - 1);
    if (X - LeftX <= XOf(Right) - X)
        return FirstAtOrRight(LeftX);
    return Right;
}

}  // namespace

// Positions are counted in the display text, which has the same length as the real text.
int TCustomEdit::XToPos(int X)
{
    return NearestPos(DisplayText().Length(), X, [this](int Pos) { return PosToX(Pos); });
}

// A single-line edit ignores Y; the memo overrides this to pick a line first.
int TCustomEdit::PosAtPoint(int X, int)
{
    return XToPos(X);
}

// The caret's x is measured from the start of the text, and the view scrolls just enough to keep
// it within [FScrollX, FScrollX + width - 1]. With a width of 100, a caret at x 250 and a scroll
// of 0, the scroll becomes 151. Text that fits always scrolls back to 0.
void TCustomEdit::MakeCaretVisible()
{
    const TRect R = TextRect();
    const AnsiString S = DisplayText();
    const int Caret = FCaretAtStart ? FSelStart : FSelStart + FSelLength;
    const int X = MeasureTextWidth(Font(), S.SubString(1, Caret));
    if (X - FScrollX > R.Width() - 1)
        FScrollX = X - R.Width() + 1;
    if (X < FScrollX)
        FScrollX = X;
    if (MeasureTextWidth(Font(), S) <= R.Width())
        FScrollX = 0;
}

void TCustomEdit::PaintWindow(HDC DC)
{
    Paint(DC);
}

// The field is filled, the whole text is drawn, and the selection is drawn again over a highlight.
// The caret is drawn last as a line with an inverting pen.
void TCustomEdit::Paint(HDC DC)
{
    CanvasOnDC Paint(DC, Font());
    TCanvas& C = Paint.Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Enabled() ? Color() : clBtnFace);
    C.FillRect(Client);
    const TRect R = TextRect();
    const AnsiString S = DisplayText();
    // Text, selection and caret all take their x from PosToX, so alignment and scrolling agree
    // between them.
    const int Left = PosToX(0);
    const int Top = R.Top;
    const bool ShowSel = FSelLength > 0 && (Focused() || !FHideSelection);
    // The clip is in logical coordinates: painting into another DC
    // (PaintTo) moves the origin.
    const int Saved = SaveDC(DC);
    // The clip is horizontal only, so scrolled text does not spill over the margins.
    IntersectClipRect(DC, R.Left, Client.Top, R.Right, Client.Bottom);
    C.Brush()->SetStyle(bsClear);
    C.Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    C.TextOut(Left, Top, S);
    if (ShowSel) {
        const int X1 = PosToX(FSelStart);
        const int X2 = PosToX(FSelStart + FSelLength);
        const int H = MeasureTextHeight(Font());
        C.Brush()->SetColor(clHighlight);
        C.FillRect(Rect(X1, Top, X2, Top + H));
        C.Brush()->SetStyle(bsClear);
        C.Font()->SetColor(clHighlightText);
        C.TextOut(X1, Top, S.SubString(FSelStart + 1, FSelLength));
    }
    if (Focused()) {
        const int Caret = FCaretAtStart ? FSelStart : FSelStart + FSelLength;
        const int X = PosToX(Caret);
        const int H = MeasureTextHeight(Font());
        C.Pen()->SetColor(clWindowText);
        // The pmNot pen inverts the pixels under it, so the caret stays visible over both plain
        // and highlighted text. The pen is set back to pmCopy afterwards.
        C.Pen()->SetMode(pmNot);
        C.MoveTo(X, Top);
        C.LineTo(X, Top + H);
        C.Pen()->SetMode(pmCopy);
    }
    // Undoes the clip set above, leaving the DC as the caller gave it.
    RestoreDC(DC, Saved);
}

void TCustomEdit::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    MakeCaretVisible();
}

void TCustomEdit::WMGetDlgCode(TMessageRecord& Message)
{
    // Arrow keys and characters stay with the edit rather than moving the dialog's focus.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
}

void TCustomEdit::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
    Invalidate();
}

void TCustomEdit::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    Invalidate();
}

void TCustomEdit::WMKeyDown(TWMKey& Message)
{
    // A true result from DoKeyDown stops the edit's own key handling.
    if (DoKeyDown(Message))
        return;
    EditKeyDown(Message.CharCode, KeyDataToShiftState(Message.KeyData));
}

void TCustomEdit::WMChar(TWMKey& Message)
{
    if (DoKeyPress(Message))
        return;
    EditChar(static_cast<char>(Message.CharCode));
}

// Anchor is the fixed end of the selection and Caret the moving end. For start 2 and length 3 with
// the caret at the start, Anchor is 5 and Caret is 2. Shift+Right then gives Caret 3, so the
// selection becomes start 3, length 2, with the caret still at its start.
void TCustomEdit::EditKeyDown(Word Key, TShiftState Shift)
{
    const int Len = GetTextLen();
    int Anchor = FCaretAtStart ? FSelStart + FSelLength : FSelStart;
    int Caret = FCaretAtStart ? FSelStart : FSelStart + FSelLength;
    bool Move = true;
    switch (Key) {
    // Without Shift an existing selection collapses to its left end instead of the caret moving
    // one step.
    case VK_LEFT:
        if (!Shift.Contains(ssShift) && FSelLength > 0)
            Caret = FSelStart;
        else
            Caret = std::max(0, Caret - 1);
        break;
    case VK_RIGHT:
        if (!Shift.Contains(ssShift) && FSelLength > 0)
            Caret = FSelStart + FSelLength;
        else
            Caret = std::min(Len, Caret + 1);
        break;
    case VK_HOME:
        Caret = 0;
        break;
    case VK_END:
        Caret = Len;
        break;
    // Shift+Delete cuts. Otherwise Delete removes the selection, or else the byte after the caret:
    // "abc" with the caret at 1 gives "a"+"c". At the end of the text nothing changes.
    case VK_DELETE:
        Move = false;
        if (Shift.Contains(ssShift)) {
            Perform(WM_CUT);
        } else if (EditCanModify()) {
            if (FSelLength > 0) {
                const AnsiString S = Text();
                UserSetText(S.SubString(1, FSelStart) + S.SubString(FSelStart + FSelLength + 1, Len), FSelStart);
            } else if (FSelStart < Len) {
                const AnsiString S = Text();
                UserSetText(S.SubString(1, FSelStart) + S.SubString(FSelStart + 2, Len), FSelStart);
            }
        }
        break;
    case VK_INSERT:
        Move = false;
        // Ctrl+Insert copies and Shift+Insert pastes, both through the messages that Dispatch
        // routes.
        if (Shift.Contains(ssCtrl))
            Perform(WM_COPY);
        else if (Shift.Contains(ssShift))
            Perform(WM_PASTE);
        break;
    default:
        Move = false;
        break;
    }
    if (!Move)
        return;
    // Without Shift the anchor follows the caret, so the selection collapses.
    if (!Shift.Contains(ssShift))
        Anchor = Caret;
    FSelStart = std::min(Anchor, Caret);
    FSelLength = std::abs(Caret - Anchor);
    FCaretAtStart = Caret < Anchor;
    MakeCaretVisible();
    Invalidate();
}

void TCustomEdit::EditChar(char Key)
{
    const auto B = static_cast<unsigned char>(Key);
    // Ctrl combinations arrive as control codes 1 to 26 and are taken here before any typing.
    switch (B) {
    case 3: // Ctrl+C
        Perform(WM_COPY);
        return;
    case 22: // Ctrl+V
        Perform(WM_PASTE);
        return;
    case 24: // Ctrl+X
        Perform(WM_CUT);
        return;
    case 26: // Ctrl+Z
        Perform(WM_UNDO);
        return;
    case 1: // Ctrl+A
        SelectAll();
        return;
    // Backspace removes the selection, or else the byte before the caret: "abc" with the caret at
    // 2 gives "a"+"c" with the caret at 1.
    case VK_BACK: {
        if (!EditCanModify())
            return;
        const AnsiString S = Text();
        if (FSelLength > 0)
            UserSetText(S.SubString(1, FSelStart) + S.SubString(FSelStart + FSelLength + 1, S.Length()), FSelStart);
        else if (FSelStart > 0)
            UserSetText(S.SubString(1, FSelStart - 1) + S.SubString(FSelStart + 1, S.Length()), FSelStart - 1);
        return;
    }
    default:
        break;
    }
    // Any other control code, and all typing into a read-only edit, is dropped.
    if (B < 0x20 || !EditCanModify())
        return;
    char C = Key;
    if (FCharCase == ecUpperCase)
        C = static_cast<char>(cp1251::ToUpper(B));
    else if (FCharCase == ecLowerCase)
        C = static_cast<char>(cp1251::ToLower(B));
    // The check comes after case conversion; each character adds one byte, so 1 is passed.
    if (ExceedsMaxLength(1)) {
        MessageBeep(0);
        return;
    }
    const AnsiString S = Text();
    // The typed byte replaces the selection, and the caret lands just after it.
    UserSetText(S.SubString(1, FSelStart) + C + S.SubString(FSelStart + FSelLength + 1, S.Length()), FSelStart + 1);
}

void TCustomEdit::WMLButtonDown(TWMMouse& Message)
{
    inherited::WMLButtonDown(Message);
    // Clicking focuses the edit before the caret is placed.
    if (CanFocus() && !Focused())
        SetFocus();
    const int Pos = PosAtPoint(Message.XPos, Message.YPos);
    // A Shift-click extends the selection from its current anchor; a plain click places the caret.
    // FMouseAnchor keeps the fixed end for WMMouseMove.
    if (KeysToShiftState(Message.Keys).Contains(ssShift)) {
        const int Anchor = FCaretAtStart ? FSelStart + FSelLength : FSelStart;
        FSelStart = std::min(Anchor, Pos);
        FSelLength = std::abs(Pos - Anchor);
        FCaretAtStart = Pos < Anchor;
        FMouseAnchor = Anchor;
    } else {
        FSelStart = Pos;
        FSelLength = 0;
        FCaretAtStart = false;
        FMouseAnchor = Pos;
    }
    FMouseSelecting = true;
    Invalidate();
}

void TCustomEdit::WMLButtonDblClk(TWMMouse& Message)
{
    inherited::WMLButtonDblClk(Message);
    // A double click selects the whole text.
    SelectAll();
}

void TCustomEdit::WMMouseMove(TWMMouse& Message)
{
    inherited::WMMouseMove(Message);
    // Dragging selects only between a button press in this edit and its release.
    if (!FMouseSelecting)
        return;
    const int Pos = PosAtPoint(Message.XPos, Message.YPos);
    FSelStart = std::min(FMouseAnchor, Pos);
    FSelLength = std::abs(Pos - FMouseAnchor);
    FCaretAtStart = Pos < FMouseAnchor;
    MakeCaretVisible();
    Invalidate();
}

void TCustomEdit::WMLButtonUp(TWMMouse& Message)
{
    FMouseSelecting = false;
    inherited::WMLButtonUp(Message);
}

void TCustomEdit::WMCut(TMessage&)
{
    // A password edit or an empty selection does nothing. A read-only edit copies but keeps its
    // text.
    if (FSelLength == 0 || FPasswordChar)
        return;
    Clipboard()->SetAsText(SelText());
    if (EditCanModify()) {
        const AnsiString S = Text();
        UserSetText(S.SubString(1, FSelStart) + S.SubString(FSelStart + FSelLength + 1, S.Length()), FSelStart);
    }
}

void TCustomEdit::WMCopy(TMessage&)
{
    CopyToClipboard();
}

namespace {

/// The clipboard's text as a single-line field takes it: its first line,
/// each tab a space, without the blanks at its ends when OneValue, cut to
/// Room bytes when MaxLength (0: no limit) leaves only Room.
AnsiString PastedLine(bool OneValue, int MaxLength, int Room)
{
    // Only the first line of the clipboard's text is taken.
    AnsiString Clip = Clipboard()->FirstTextLine();
    // Cells copied from a spreadsheet row are joined by tabs: a field of one
    // line cannot show a tab, and names and numbers must not keep one.
    for (int I = 1; I <= Clip.Length(); ++I)
        if (Clip[I] == '\t')
            Clip[I] = ' ';
    // One cell copied comes with the tab or the empty cell beside it: a
    // number would keep a stray blank, which it is not.
    if (OneValue)
        Clip = Trim(Clip);
    // A negative Room becomes an empty string.
    if (MaxLength > 0 && Room < Clip.Length())
        Clip = Clip.SubString(1, std::max(0, Room));
    return Clip;
}

}  // namespace

void TCustomEdit::WMPaste(TMessage&)
{
    if (!EditCanModify())
        return;
    // Room is the limit less the bytes that stay. With a limit of 10 and 8 bytes of which 2 are
    // selected, Room is 10 - 6 = 4, so "123456" pastes as "1234". PastesOneValue decides whether
    // the blanks at the ends are trimmed.
    const AnsiString Clip
        = PastedLine(PastesOneValue(), FMaxLength, FMaxLength - (GetTextLen() - FSelLength));
    const AnsiString S = Text();
    UserSetText(S.SubString(1, FSelStart) + Clip + S.SubString(FSelStart + FSelLength + 1, S.Length()),
                FSelStart + Clip.Length());
}

void TCustomEdit::WMClear(TMessage&)
{
    // Only a selection is removed; with no selection WM_CLEAR does nothing.
    if (FSelLength > 0 && EditCanModify()) {
        const AnsiString S = Text();
        UserSetText(S.SubString(1, FSelStart) + S.SubString(FSelStart + FSelLength + 1, S.Length()), FSelStart);
    }
}

void TCustomEdit::WMUndo(TMessage&)
{
    // UserSetText stores the current text as the new undo text, so a second undo brings back what
    // the first one replaced. The caret goes to the end.
    if (!FUndoValid || !EditCanModify())
        return;
    const AnsiString Old = FUndoText;
    UserSetText(Old, Old.Length());
}

// Emulates the native edit's EM_ requests from the fields, and routes clipboard and undo messages
// to the handlers above.
void TCustomEdit::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case EM_GETSEL: {
        // Start and end go to the pointers when they are given, and the result packs them into its
        // low and high words.
        const int End = FSelStart + FSelLength;
        if (Message.WParam)
            *reinterpret_cast<int*>(Message.WParam) = FSelStart;
        if (Message.LParam)
            *reinterpret_cast<int*>(Message.LParam) = End;
        Message.Result = static_cast<LRESULT>(MakeWParam(FSelStart, End));
        return;
    }
    // An end below 0 or past the length means the end of the text, and the start is clamped. A
    // start past the end selects backwards: with length 10, start 8 and end 3, the selection is
    // start 3, length 5, with the caret at 3.
    case EM_SETSEL: {
        const int Len = GetTextLen();
        int Start = static_cast<int>(static_cast<intptr_t>(Message.WParam));
        int End = static_cast<int>(Message.LParam);
        if (Start < 0) {
            // -1 removes the selection and leaves the caret where it is.
            FSelLength = 0;
            Invalidate();
            return;
        }
        if (End < 0 || End > Len)
            End = Len;
        Start = std::min(Start, Len);
        FSelStart = std::min(Start, End);
        FSelLength = std::abs(End - Start);
        FCaretAtStart = End < Start;
        MakeCaretVisible();
        Invalidate();
        return;
    }
    case EM_GETRECT:
        if (Message.LParam)
            *reinterpret_cast<TRect*>(Message.LParam) = TextRect();
        return;
    // A null rectangle goes back to the default text rectangle. EM_SETRECTNP stores the rectangle
    // without a repaint.
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (Message.LParam) {
            FFormatRect = *reinterpret_cast<const TRect*>(Message.LParam);
            FFormatRectSet = true;
        } else {
            FFormatRectSet = false;
        }
        if (Message.Msg == EM_SETRECT)
            Invalidate();
        return;
    case EM_SCROLLCARET:
        MakeCaretVisible();
        Invalidate();
        Message.Result = 1;
        return;
    case EM_GETMODIFY:
        Message.Result = FModified ? 1 : 0;
        return;
    case EM_SETMODIFY:
        FModified = Message.WParam != 0;
        return;
    case EM_LIMITTEXT:
        SetMaxLength(static_cast<int>(Message.WParam));
        return;
    case EM_SETREADONLY:
        SetReadOnly(Message.WParam != 0);
        Message.Result = 1;
        return;
    case EM_SETMARGINS: {
        // EC_LEFTMARGIN 1, EC_RIGHTMARGIN 2.
        if (Message.WParam & 1)
            FLeftMargin = LoWord(static_cast<uintptr_t>(Message.LParam));
        if (Message.WParam & 2)
            FRightMargin = HiWord(static_cast<uintptr_t>(Message.LParam));
        Invalidate();
        return;
    }
    case EM_GETMARGINS:
        // Returns both margins packed as they were set, left in the low word.
        Message.Result = static_cast<LRESULT>(MakeLParam(FLeftMargin, FRightMargin));
        return;
    case WM_CUT:
        WMCut(Message);
        return;
    case WM_COPY:
        WMCopy(Message);
        return;
    case WM_PASTE:
        WMPaste(Message);
        return;
    case WM_CLEAR:
        WMClear(Message);
        return;
    case WM_UNDO:
        WMUndo(Message);
        return;
    default:
        inherited::Dispatch(Message);
        return;
    }
}

// ---- TCustomLabel --------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomLabel)
PRICETAGS_DEFINE_CLASS(TLabel)
TLabel::~TLabel() = default;

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    // Opaque by default, which SetTransparent clears; default size 65 by 17.
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
    SetBounds(FLeft, FTop, 65, 17);
}

TCustomLabel::~TCustomLabel() = default;

AnsiString TCustomLabel::GetLabelText()
{
    return Caption();
}

void TCustomLabel::DoDrawText(TRect& Rect, UINT Flags)
{
    AnsiString Text = GetLabelText();
    // When only measuring, an empty caption or a lone '&' (which draws nothing as a prefix) is
    // measured as a space. This way an autosized label keeps one line of height.
    if ((Flags & DT_CALCRECT) && (Text.IsEmpty() || (FShowAccelChar && Text == "&")))
        Text = " ";
    // With ShowAccelChar off, '&' is drawn as itself.
    if (!FShowAccelChar)
        Flags |= DT_NOPREFIX;
    TCanvas* C = Canvas();
    C->Font()->Assign(Font());
    HDC DC = C->Handle();
    SetBkMode(DC, TRANSPARENT);
    if (!Enabled()) {
        // Disabled text: an engraved copy in the highlight colour under the
        // shadow-coloured text.
        OffsetRect(Rect, 1, 1);
        SetTextColor(DC, ColorToRGB(clBtnHighlight));
        DrawText(DC, Text, Rect, Flags);
        OffsetRect(Rect, -1, -1);
        SetTextColor(DC, ColorToRGB(clBtnShadow));
        DrawText(DC, Text, Rect, Flags);
        return;
    }
    SetTextColor(DC, ColorToRGB(Font()->Color()));
    DrawText(DC, Text, Rect, Flags);
}

void TCustomLabel::Paint()
{
    // Indexed by FAlignment in TAlignment order, as in DrawAlignedText.
    static const UINT Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    TCanvas* C = Canvas();
    TRect R = ClientRect();
    if (!Transparent()) {
        C->Brush()->SetColor(Color());
        C->FillRect(R);
    }
    UINT Flags = DT_EXPANDTABS | Alignments[FAlignment];
    if (FWordWrap)
        Flags |= DT_WORDBREAK;
    // For a centred or bottom layout, the text is measured first. In a client 40 high with text 17
    // high, bottom layout moves it down by 23 and centre layout by 11.
    if (FLayout != tlTop) {
        TRect Calc = R;
        DoDrawText(Calc, Flags | DT_CALCRECT);
        const int Off = FLayout == tlBottom ? R.Height() - Calc.Height() : (R.Height() - Calc.Height()) / 2;
        OffsetRect(R, 0, Off);
    }
    DoDrawText(R, Flags);
}

void TCustomLabel::AdjustBounds()
{
    // Skipped while loading; Loaded calls it once the properties are all in place.
    if (ComponentState().Contains(csLoading) || !FAutoSize)
        return;
    // Measuring starts from the current client rectangle, so a word-wrapped label measures within
    // its present width.
    TRect R = ClientRect();
    // Measuring needs a DC: a screen DC with the label's font.
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font()->Handle());
    AnsiString Text = GetLabelText();
    if (Text.IsEmpty())
        Text = " ";
    UINT Flags = DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? UINT(DT_WORDBREAK) : 0u) | (FShowAccelChar ? 0u : UINT(DT_NOPREFIX));
    DrawText(DC, Text, R, Flags);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    // The edge named by the alignment stays in place. A right-aligned label 100 wide that shrinks
    // to 60 moves right by 40, and a centred one moves by 20.
    int X = Left();
    if (FAlignment == taRightJustify)
        X += Width() - R.Right;
    else if (FAlignment == taCenter)
        X += (Width() - R.Right) / 2;
    SetBounds(X, Top(), R.Right, R.Bottom);
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value)
{
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value)
{
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value)
{
    // Free notifications let Notification clear FFocusControl when that control is destroyed.
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomLabel::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool Value)
{
    if (Transparent() == Value)
        return;
    // Transparency is the absence of csOpaque from the control style.
    TControlStyle S = ControlStyle();
    if (Value)
        S.Exclude(csOpaque);
    else
        S.Include(csOpaque);
    SetControlStyle(S);
    Invalidate();
}

void TCustomLabel::Loaded()
{
    inherited::Loaded();
    AdjustBounds();
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

void TCustomLabel::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    Invalidate();
    AdjustBounds();
}

void TCustomLabel::CMFontChanged(TMessageRecord& Message)
{
    inherited::CMFontChanged(Message);
    AdjustBounds();
}

void TCustomLabel::Dispatch(TMessage& Message)
{
    // CM_DIALOGCHAR always stops here. A matching accelerator moves the focus to FocusControl, and
    // the result 1 marks the key as taken.
    if (Message.Msg == CM_DIALOGCHAR) {
        TCMDialogChar M(Message);
        if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(M.CharCode, GetLabelText()) &&
            FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            Message.Result = 1;
        }
        return;
    }
    inherited::Dispatch(Message);
}

// ---- TButtonControl, TButton ----------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TButtonControl)
PRICETAGS_DEFINE_CLASS(TButton)

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner)
{
    // Buttons take a tab stop and the button face colour instead of the parent's colour.
    FTabStop = true;
    FParentColor = false;
    FColor = clBtnFace;
}

TButtonControl::~TButtonControl() = default;

void TButtonControl::WMGetDlgCode(TMessageRecord& Message)
{
    // Dialog code of a button.
    Message.Result = DLGC_BUTTON;
}

void TButtonControl::WMKeyDown(TWMKey& Message)
{
    if (DoKeyDown(Message))
        return;
    // Space shows the pressed look on the first key down; FSpaceDown ignores auto-repeat. Press
    // fires on key up.
    if (Message.CharCode == VK_SPACE && !FSpaceDown) {
        FSpaceDown = true;
        FPressed = true;
        Invalidate();
    }
}

void TButtonControl::WMKeyUp(TWMKey& Message)
{
    if (DoKeyUp(Message))
        return;
    if (Message.CharCode == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        FPressed = false;
        Invalidate();
        Press();
    }
}

void TButtonControl::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
    Invalidate();
}

void TButtonControl::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    // Losing the focus drops a pending space press, so Press does not fire later.
    FSpaceDown = false;
    FPressed = false;
    Invalidate();
}

void TButtonControl::WMLButtonDown(TWMMouse& Message)
{
    if (CanFocus() && !Focused())
        SetFocus();
    FPressed = true;
    Invalidate();
    inherited::WMLButtonDown(Message);
}

void TButtonControl::WMMouseMove(TWMMouse& Message)
{
    inherited::WMMouseMove(Message);
    // While the button is held with the mouse captured, the pressed look follows the pointer into
    // and out of the button.
    if (GetKeyState(VK_LBUTTON) < 0 && MouseCapture()) {
        const bool Inside = PtInRect(ClientRect(), Message.Pos());
        if (Inside != FPressed) {
            FPressed = Inside;
            Invalidate();
        }
    }
}

void TButtonControl::WMLButtonUp(TWMMouse& Message)
{
    // Press fires only if the button was still shown pressed and the release lands inside it.
    const bool WasPressed = FPressed;
    FPressed = false;
    Invalidate();
    // A release over the button presses it; the control's own click logic
    // is left out so that a press is reported once.
    TControlState S = ControlState();
    S.Exclude(csClicked);
    SetControlState(S);
    inherited::WMLButtonUp(Message);
    if (WasPressed && PtInRect(ClientRect(), Message.Pos()))
        Press();
}

void TButtonControl::CMDialogChar(TCMDialogChar& Message)
{
    // An accelerator focuses the button and presses it at once.
    if (IsAccel(Message.CharCode, Caption()) && CanFocus()) {
        SetFocus();
        Press();
        Message.Result = 1;
        return;
    }
    inherited::CMDialogChar(Message);
}

void TButtonControl::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    Invalidate();
}

void TButtonControl::CMEnabledChanged(TMessageRecord& Message)
{
    inherited::CMEnabledChanged(Message);
    Invalidate();
}

void TButtonControl::PaintWindow(HDC DC)
{
    // The DC is wrapped for this paint and PaintButton draws the kind of button.
    CanvasOnDC P(DC, Font());
    PaintButton(P.Canvas());
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(FLeft, FTop, 75, 25);
}

TButton::~TButton() = default;

void TButton::SetDefault(bool Value)
{
    FDefault = Value;
    Invalidate();
}

void TButton::Click()
{
    // A modal result is passed to the parent form before OnClick runs.
    if (FModalResult != mrNone)
        if (TCustomForm* Form = GetParentForm(this))
            Form->SetModalResult(FModalResult);
    inherited::Click();
}

bool TButton::Active()
{
    // The focused button answers Enter; the default one only while no other
    // button has the focus.
    if (Focused())
        return true;
    if (!FDefault)
        return false;
    const TCustomForm* Form = GetParentForm(this);
    // A default button stays active unless the form's active control is another button.
    return !(Form && dynamic_cast<TButton*>(Form->ActiveControl()));
}

void TButton::CMDialogKey(TCMDialogKey& Message)
{
    const bool Enter = Message.CharCode == VK_RETURN && Active();
    const bool Escape = Message.CharCode == VK_ESCAPE && FCancel;
    // Enter goes to the active button and Escape to a cancel button, unless Alt is held or the
    // button cannot take the focus.
    if ((Enter || Escape) && !(Message.KeyData & AltMask) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
    }
    inherited::CMDialogKey(Message);
}

void TButton::DrawButtonFace(TCanvas& C, const TRect& R, bool Down)
{
    AnsiString Text = Caption();
    TRect T = R;
    // A pressed face moves its caption one pixel down and right.
    if (Down)
        OffsetRect(T, 1, 1);
    HDC DC = C.Handle();
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    DrawText(DC, Text, T, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TButton::PaintButton(TCanvas& C)
{
    TRect R = ClientRect();
    C.Brush()->SetColor(clBtnFace);
    C.FillRect(R);
    const bool Down = FPressed;
    // An active button gets a one-pixel frame, and its face is drawn inside that frame.
    if (Active()) {
        C.Brush()->SetColor(clWindowFrame);
        C.FrameRect(R);
        InflateRect(R, -1, -1);
    }
    TRect Face = R;
    DrawFrameControl(C.Handle(), Face, DFC_BUTTON, DFCS_BUTTONPUSH | (Down ? UINT(DFCS_PUSHED) : 0u));
    DrawButtonFace(C, R, Down);
    if (Focused()) {
        TRect F = R;
        // The focus rectangle sits 3 pixels inside the face.
        InflateRect(F, -3, -3);
        C.Brush()->SetColor(clBtnFace);
        C.Font()->SetColor(clBtnText);
        C.DrawFocusRect(F);
    }
}

// ---- check boxes and radio buttons ------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomCheckBox)
PRICETAGS_DEFINE_CLASS(TCheckBox)
PRICETAGS_DEFINE_CLASS(TRadioButton)
TCheckBox::~TCheckBox() = default;

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner)
{
    FParentColor = true;
    // Check boxes and radio buttons take the parent's colour; default size 97 by 17.
    SetBounds(FLeft, FTop, 97, 17);
}

TCustomCheckBox::~TCustomCheckBox() = default;

void TCustomCheckBox::SetState(TCheckBoxState Value)
{
    if (FState == Value)
        return;
    FState = Value;
    Invalidate();
    // Click fires for every change of state outside loading, program changes included.
    if (!ComponentState().Contains(csLoading))
        Click();
}

void TCustomCheckBox::Press()
{
    // Cycles unchecked, then grayed if AllowGrayed, then checked, then unchecked again. Without
    // AllowGrayed a click goes from unchecked straight to checked.
    switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::PaintButton(TCanvas& C)
{
    const TRect R = ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(R);
    const int Box = 13;
    // The 13-pixel box is centred vertically: in a control 17 high its top is (17 - 13) / 2 = 2.
    const int Top = (R.Height() - Box) / 2;
    // taRightJustify puts the box at the left so the caption stands to its right; any other
    // alignment puts the box at the right.
    TRect B = FAlignment == taRightJustify ? Bounds(0, Top, Box, Box) : Bounds(R.Right - Box, Top, Box, Box);
    // BoxKind gives the base state bits, and the checked, inactive and pushed bits are added to
    // them.
    UINT State = BoxKind();
    if (FState != cbUnchecked)
        State |= DFCS_CHECKED;
    if (FState == cbGrayed || !Enabled())
        State |= DFCS_INACTIVE;
    if (FPressed)
        State |= DFCS_PUSHED;
    DrawFrameControl(C.Handle(), B, DFC_BUTTON, State);
    // The caption takes the rest of the width, 4 pixels apart from the box.
    TRect T = FAlignment == taRightJustify ? Rect(Box + 4, 0, R.Right, R.Bottom) : Rect(0, 0, R.Right - Box - 4, R.Bottom);
    HDC DC = C.Handle();
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    TRect Calc = T;
    // The caption is measured only to size the focus rectangle, which is centred on the text with
    // one pixel to spare on each side.
    DrawText(DC, Caption(), Calc, DT_SINGLELINE | DT_CALCRECT);
    DrawText(DC, Caption(), T, DT_SINGLELINE | DT_VCENTER);
    if (Focused()) {
        TRect F = Rect(T.Left - 1, (R.Height() - Calc.Height()) / 2 - 1, T.Left + Calc.Width() + 1,
                       (R.Height() + Calc.Height()) / 2 + 1);
        C.Brush()->SetColor(Color());
        C.Font()->SetColor(Font()->Color());
        C.DrawFocusRect(F);
    }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TCustomCheckBox(AOwner)
{
    SetBounds(FLeft, FTop, 113, 17);
}

TRadioButton::~TRadioButton() = default;

void TRadioButton::SetChecked(bool Value)
{
    // Siblings under the same parent are unchecked through FState directly, so they fire no Click.
    // Only this button's own change goes through SetChecked.
    if (Value && Parent()) {
        for (int I = 0; I < Parent()->ControlCount(); ++I) {
            auto* Other = dynamic_cast<TRadioButton*>(Parent()->Controls(I));
            if (Other && Other != this && Other->Checked()) {
                Other->FState = cbUnchecked;
                Other->Invalidate();
            }
        }
    }
    TCustomCheckBox::SetChecked(Value);
}

void TRadioButton::Press()
{
    // Pressing a checked radio button does nothing, so the user cannot uncheck it.
    if (!Checked())
        SetChecked(true);
}

// ---- group box ------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomGroupBox)
PRICETAGS_DEFINE_CLASS(TGroupBox)
TGroupBox::~TGroupBox() = default;

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner)
{
    // A group box accepts child controls; default size 185 by 105.
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
    FParentColor = true;
    SetBounds(FLeft, FTop, 185, 105);
}

TCustomGroupBox::~TCustomGroupBox() = default;

void TCustomGroupBox::AdjustClientRect(TRect& Rect)
{
    inherited::AdjustClientRect(Rect);
    // Children start below the caption band and inside the frame. With a font 13 high the top
    // moves down 13, then 1 more pixel on each side, or 2 with Ctl3D.
    const int H = MeasureTextHeight(Font());
    Rect.Top += H;
    InflateRect(Rect, -1, -1);
    if (Ctl3D())
        InflateRect(Rect, -1, -1);
}

void TCustomGroupBox::Paint()
{
    TCanvas* C = Canvas();
    C->Font()->Assign(Font());
    C->Brush()->SetColor(Color());
    const TRect Client = TControl::ClientRect();
    C->FillRect(Client);
    const int H = MeasureTextHeight(Font());
    // The etched frame starts halfway down the caption, so its top line runs through the caption.
    TRect R = Rect(0, H / 2 - 1, Client.Right, Client.Bottom);
    DrawEdge(C->Handle(), R, EDGE_ETCHED, BF_RECT);
    const AnsiString Text = Caption();
    if (Text.IsEmpty())
        return;
    // The caption starts 8 pixels from the left. It is measured first so its background can be
    // cleared.
    TRect T = Rect(8, 0, 0, H);
    HDC DC = C->Handle();
    DrawText(DC, Text, T, DT_SINGLELINE | DT_CALCRECT);
    C->Brush()->SetColor(Color());
    TRect Back = T;
    // The background is one pixel wider on each side, breaking the frame line around the caption.
    InflateRect(Back, 1, 0);
    C->FillRect(Back);
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    DrawText(DC, Text, T, DT_SINGLELINE);
}

void TCustomGroupBox::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    Invalidate();
}

// ---- list box ------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomListBox)
PRICETAGS_DEFINE_CLASS(TListBox)
TListBox::~TListBox() = default;

// The control owns its item list and a canvas tied to itself. Changes to the list arrive in
// ItemsChanged.
TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()), FCanvas(std::make_unique<TControlCanvas>())
{
    FCanvas->SetControl(this);
    FItems->OnChange = TNotifyEvent(this, &TCustomListBox::ItemsChanged);
    FParentColor = false;
    FColor = clWindow;
    FTabStop = true;
    // Item height starts at the font's height; SetItemHeight can change it.
    FItemHeight = MeasureTextHeight(Font());
    SetBounds(FLeft, FTop, 121, 97);
}

TCustomListBox::~TCustomListBox()
{
    // OnChange is cleared first, so nothing the list does while it is destroyed calls back into
    // this object.
    FItems->OnChange = nullptr;
}

TStrings* TCustomListBox::Items() const { return FItems.get(); }

void TCustomListBox::SetItems(TStrings* Value)
{
    FItems->Assign(Value);
}

void TCustomListBox::ItemsChanged(TObject*)
{
    // A selection past the new end of the list is dropped.
    if (FItemIndex >= FItems->Count())
        FItemIndex = -1;
    UpdateScrollBar();
    Invalidate();
}

void TCustomListBox::Clear()
{
    FItems->Clear();
    // Also resets the selection and the scroll position.
    FItemIndex = -1;
    FTopIndex = 0;
    UpdateScrollBar();
}

void TCustomListBox::UpdateScrollBar()
{
    if (!HandleAllocated())
        return;
    // The vertical bar is set from the item count, the page and the top index. A different
    // position returned for it replaces FTopIndex.
    const int Top = SyncScrollBar(FHandle, SB_VERT, FItems->Count(), VisibleItemCount(), FTopIndex);
    if (Top != FTopIndex) {
        FTopIndex = Top;
        Invalidate();
    }
}

void TCustomListBox::CreateWnd()
{
    inherited::CreateWnd();
    UpdateScrollBar();
}

void TCustomListBox::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    UpdateScrollBar();
}

void TCustomListBox::WMVScroll(TWMScroll& Message)
{
    // A non-zero ScrollBar is a separate scroll bar control. The list's own bar scrolls one item
    // per line step.
    if (Message.ScrollBar) {
        inherited::WMVScroll(Message);
        return;
    }
    SetTopIndex(ScrolledPos(FHandle, SB_VERT, Message.ScrollCode, 1));
}

void TCustomListBox::SetSorted(bool Value)
{
    FSorted = Value;
    FItems->SetSorted(Value);
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomListBox::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    if (FBorderStyle == bsSingle)
        AddSingleBorder(Params, Ctl3D());
}

void TCustomListBox::SetItemHeight(int Value)
{
    // A height of 0 or less is ignored, which keeps the divisions by FItemHeight away from zero.
    if (Value > 0 && Value != FItemHeight) {
        FItemHeight = Value;
        UpdateScrollBar();
        Invalidate();
    }
}

int TCustomListBox::VisibleItemCount()
{
    // At least 1. A client 91 high with items 13 high shows 7.
    return std::max(1, ClientHeight() / std::max(1, FItemHeight));
}

void TCustomListBox::SetTopIndex(int Value)
{
    // Clamps so the last page is full: 20 items with 7 shown allow a top of at most 13.
    const int Max = std::max(0, FItems->Count() - VisibleItemCount());
    Value = std::clamp(Value, 0, Max);
    if (Value != FTopIndex) {
        FTopIndex = Value;
        Invalidate();
    }
    UpdateScrollBar();
}

void TCustomListBox::MakeVisible(int Index)
{
    if (Index < 0)
        return;
    // Scrolls only as far as needed. With top 0 and 7 shown, index 10 gives a top of 4.
    if (Index < FTopIndex)
        SetTopIndex(Index);
    else if (Index >= FTopIndex + VisibleItemCount())
        SetTopIndex(Index - VisibleItemCount() + 1);
}

void TCustomListBox::SetItemIndex(int Value)
{
    // An out-of-range value clears the selection. A program change fires neither Click nor
    // OnChange.
    if (Value < -1 || Value >= FItems->Count())
        Value = -1;
    if (Value == FItemIndex)
        return;
    FItemIndex = Value;
    MakeVisible(Value);
    Invalidate();
}

bool TCustomListBox::UserSelect(int Index)
{
    // Returns false for an invalid or unchanged index, so no events fire.
    if (Index < 0 || Index >= FItems->Count() || Index == FItemIndex)
        return false;
    SetItemIndex(Index);
    // A press or drag that selects an item clicks here, and its release
    // clicks no more, even when it comes while OnClick still runs (a
    // window the handler shows). A press on the selected item clicks at
    // the release.
    FControlState.Exclude(csClicked);
    Click();
    OnChange(this);
    return true;
}

TRect TCustomListBox::ItemRect(int Index)
{
    // Items above the top get a negative Y.
    const int Y = (Index - FTopIndex) * FItemHeight;
    return Rect(0, Y, ClientWidth(), Y + FItemHeight);
}

int TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing)
{
    // Points left of, right of or above the client area hit no item.
    if (Pos.Y < 0 || Pos.X < 0 || Pos.X >= ClientWidth())
        return -1;
    const int Index = FTopIndex + Pos.Y / std::max(1, FItemHeight);
    if (Index < FItems->Count())
        return Index;
    // Below the last item, Existing gives -1; otherwise the result is the count, the place after
    // the last item.
    return Existing ? -1 : FItems->Count();
}

void TCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // Owner drawing needs both a non-standard style and a handler; otherwise the item's text is
    // drawn 2 pixels in.
    if (FStyle != lbStandard && OnDrawItem.Assigned()) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    FCanvas->Brush()->SetStyle(bsClear);
    FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
    FCanvas->Brush()->SetStyle(bsSolid);
}

void TCustomListBox::PaintWindow(HDC DC)
{
    FCanvas->SetHandle(DC);
    const TRect Client = ClientRect();
    FCanvas->Brush()->SetColor(Color());
    FCanvas->FillRect(Client);
    // Items are drawn from the top until one starts below the client area.
    for (int I = FTopIndex; I < FItems->Count(); ++I) {
        const TRect R = ItemRect(I);
        if (R.Top >= Client.Bottom)
            break;
        TOwnerDrawState State;
        // Font and brush are reset for each item, so colours set by one item's owner drawing do
        // not carry over to the next.
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(Color());
        if (I == FItemIndex) {
            State.Include(odSelected);
            FCanvas->Brush()->SetColor(clHighlight);
            FCanvas->Font()->SetColor(clHighlightText);
        }
        if (I == FItemIndex && Focused())
            State.Include(odFocused);
        if (!Enabled())
            State.Include(odDisabled);
        DrawItem(I, R, State);
        if (State.Contains(odFocused)) {
            FCanvas->Brush()->SetColor(clHighlight);
            FCanvas->DrawFocusRect(R);
        }
    }
    FCanvas->SetHandle(nullptr);
}

void TCustomListBox::KeyDown(Word& Key, TShiftState Shift)
{
    inherited::KeyDown(Key, Shift);
    const int Count = FItems->Count();
    // Inherited handling may have taken the key by zeroing it.
    if (Key == 0 || Count == 0)
        return;
    int Index = FItemIndex;
    // From no selection (-1), Up and Home give 0 and Down gives 0. Page keys move by a page less
    // one item, and UserSelect ignores an unchanged index.
    switch (Key) {
    case VK_UP: Index = std::max(0, Index - 1); break;
    case VK_DOWN: Index = std::min(Count - 1, Index + 1); break;
    case VK_PRIOR: Index = std::max(0, Index - VisibleItemCount() + 1); break;
    case VK_NEXT: Index = std::min(Count - 1, std::max(0, Index) + VisibleItemCount() - 1); break;
    case VK_HOME: Index = 0; break;
    case VK_END: Index = Count - 1; break;
    default: return;
    }
    UserSelect(Index);
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (CanFocus() && !Focused())
        SetFocus();
    if (Button == mbLeft)
        UserSelect(ItemAtPos(Point(X, Y), true));
    inherited::MouseDown(Button, Shift, X, Y);
}

void TCustomListBox::MouseMove(TShiftState Shift, int X, int Y)
{
    if (Shift.Contains(ssLeft) && MouseCapture())
        UserSelect(ItemAtPos(Point(X, std::clamp(Y, 0, ClientHeight() - 1)), true));
    inherited::MouseMove(Shift, X, Y);
}

bool TCustomListBox::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The inherited wheel handler comes first; the list scrolls only when it does not take the
    // wheel. The wheel is always reported as handled.
    if (!inherited::DoMouseWheelDown(Shift, MousePos))
        SetTopIndex(FTopIndex + WheelScrollLines);
    return true;
}

bool TCustomListBox::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (!inherited::DoMouseWheelUp(Shift, MousePos))
        SetTopIndex(FTopIndex - WheelScrollLines);
    return true;
}

void TCustomListBox::WMGetDlgCode(TMessageRecord& Message)
{
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomListBox::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case LB_GETCURSEL:
        Message.Result = FItemIndex;
        return;
    case LB_SETCURSEL:
        SetItemIndex(static_cast<int>(static_cast<intptr_t>(Message.WParam)));
        Message.Result = FItemIndex;
        return;
    case LB_SELECTSTRING: {
        // Search after the start index, wrapping; 0xFFFF (-1) searches all.
        const AnsiString Prefix = reinterpret_cast<const char*>(Message.LParam);
        const int Count = FItems->Count();
        // The start is the low word of WParam read as signed, so 0xFFFF means -1.
        int Start = static_cast<int>(static_cast<int16_t>(LoWord(Message.WParam)));
        Message.Result = -1;
        for (int N = 1; N <= Count; ++N) {
            // With 5 items and a start of 3, items 4, 0, 1, 2 and 3 are tried. The match is a
            // prefix compared without case, and an empty list leaves the result at -1.
            const int I = Start < 0 ? N - 1 : (Start + N) % Count;
            const AnsiString Item = FItems->Strings(I);
            if (Item.Length() >= Prefix.Length() && AnsiSameText(Item.SubString(1, Prefix.Length()), Prefix)) {
                SetItemIndex(I);
                Message.Result = I;
                return;
            }
        }
        return;
    }
    default:
        inherited::Dispatch(Message);
        return;
    }
}

// ---- combo box ----------------------------------------------------------------------------------

/// The list a combo box drops down: a top-level window of its own that the
/// window system does not activate, so the box keeps the focus and its keys.
class TComboDropList : public TCustomListBox {
    PRICETAGS_CLASS(TComboDropList, TCustomListBox)
public:
    // Owned by its box, hidden at first and without a border.
    explicit TComboDropList(TCustomComboBox* Box) : TCustomListBox(Box), FBox(Box)
    {
        FVisible = false;
        FBorderStyle = bsNone;
    }
    ~TComboDropList() override;

protected:
    void CreateParams(TCreateParams& Params) override
    {
        inherited::CreateParams(Params);
        // A popup with no parent makes the list a top-level window above the others. CS_SAVEBITS
        // asks the system to keep the pixels it covers.
        Params.Style = WS_POPUP;
        Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        Params.WindowClassStyle |= CS_SAVEBITS;
        Params.WndParent = nullptr;
    }
    void Dispatch(TMessage& Message) override
    {
        if (Message.Msg == WM_MOUSEACTIVATE) {
            // MA_NOACTIVATE keeps the box's window active when the list is clicked.
            Message.Result = MA_NOACTIVATE;
            return;
        }
        inherited::Dispatch(Message);
    }
    void PaintWindow(HDC DC) override
    {
        inherited::PaintWindow(DC);
        // A frame parts the list from the window under it.
        FrameRect(DC, ClientRect(), GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override
    {
        // The box keeps the focus: the list only follows the mouse.
        if (Button == mbLeft)
            SetItemIndex(ItemAtPos(Point(X, Y), true));
        // TCustomListBox::MouseDown is bypassed, since it would focus the list and fire the
        // events.
        TWinControl::MouseDown(Button, Shift, X, Y);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override
    {
        inherited::MouseUp(Button, Shift, X, Y);
        if (Button != mbLeft)
            return;
        const bool Inside = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
        // Releasing outside the list passes -1, which closes it without choosing.
        FBox->ListClicked(Inside ? ItemAtPos(Point(X, Y), true) : -1);
    }

private:
    TCustomComboBox* FBox;
};

PRICETAGS_DEFINE_CLASS(TComboDropList)
TComboDropList::~TComboDropList() = default;

PRICETAGS_DEFINE_CLASS(TCustomComboBox)
PRICETAGS_DEFINE_CLASS(TComboBox)
TComboBox::~TComboBox() = default;

// Like the list box, the combo box owns its items and a canvas; default size 145 by 21.
TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()), FCanvas(std::make_unique<TControlCanvas>())
{
    FCanvas->SetControl(this);
    FItems->OnChange = TNotifyEvent(this, &TCustomComboBox::ItemsChanged);
    FParentColor = false;
    FColor = clWindow;
    FTabStop = true;
    FItemHeight = MeasureTextHeight(Font());
    SetBounds(FLeft, FTop, 145, 21);
}

TCustomComboBox::~TCustomComboBox()
{
    FItems->OnChange = nullptr;
}

TStrings* TCustomComboBox::Items() const { return FItems.get(); }

void TCustomComboBox::SetItems(TStrings* Value)
{
    FItems->Assign(Value);
}

void TCustomComboBox::ItemsChanged(TObject*)
{
    // A selection past the new end of the list is dropped.
    if (FItemIndex >= FItems->Count())
        FItemIndex = -1;
    Invalidate();
}

void TCustomComboBox::SetSorted(bool Value)
{
    FSorted = Value;
    FItems->SetSorted(Value);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    FStyle = Value;
    Invalidate();
}

void TCustomComboBox::Clear()
{
    FItems->Clear();
    FItemIndex = -1;
    SetText(AnsiString());
}

void TCustomComboBox::SelectAll()
{
    // The edit field has no caret: its text is either wholly selected or not selected at all.
    // Non-edit styles never select.
    if (!EditStyle())
        return;
    FTextSelected = true;
    Invalidate();
}

void TCustomComboBox::DoEnter()
{
    inherited::DoEnter();
    // Entering the box selects its text, so typing replaces it.
    SelectAll();
}

void TCustomComboBox::TypeText(const AnsiString& Value)
{
    // FTyping keeps CMTextChanged from selecting the typed text. FSettingText false lets it look
    // the text up in the items, and then only Change fires.
    FTyping = true;
    FSettingText = false;
    SetText(Value);
    FTyping = false;
    FTextSelected = false;
    Change();
}

void TCustomComboBox::SetItemIndex(int Value)
{
    if (Value < -1 || Value >= FItems->Count())
        Value = -1;
    FItemIndex = Value;
    // FSettingText keeps CMTextChanged from replacing the index with IndexOf. With duplicate
    // strings, IndexOf would find the first one instead of this one.
    FSettingText = true;
    SetText(Value >= 0 ? FItems->Strings(Value) : AnsiString());
    FSettingText = false;
    Invalidate();
}

void TCustomComboBox::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    if (!FSettingText) {
        // Text set by the program selects the item of that text, if any.
        FItemIndex = FItems->IndexOf(Text());
    }
    // Text not typed is selected, as a box shows a new value: typing
    // replaces it instead of adding to it.
    if (!FTyping && EditStyle())
        FTextSelected = true;
    Invalidate();
}

void TCustomComboBox::Change() { OnChange(this); }
void TCustomComboBox::Select() { OnSelect(this); }

void TCustomComboBox::DropDown() { OnDropDown(this); }

void TCustomComboBox::CloseUp() { OnCloseUp(this); }

void TCustomComboBox::UserSelect(int Index)
{
    if (Index < 0 || Index >= FItems->Count())
        return;
    // Click and Change fire only for a new item, while Select fires for any valid choice.
    const bool Changed = Index != FItemIndex;
    SetItemIndex(Index);
    if (Changed) {
        Click();
        Change();
    }
    Select();
}

TRect TCustomComboBox::DropDownRect()
{
    // Shows at most FDropDownCount rows and at least 1, plus 2 pixels for the frame. With 8 rows
    // of 13 pixels the list is 106 high.
    const int Rows = std::max(1, std::min(FDropDownCount, FItems->Count()));
    return Rect(0, Height(), Width(), Height() + Rows * FItemHeight + 2);
}

void TCustomComboBox::SetDroppedDown(bool Value)
{
    if (Value == FDroppedDown)
        return;
    if (Value) {
        // DropDown runs before ShowList copies the items, so items its handler adds are shown.
        // CloseUp runs after the list is hidden.
        DropDown();
        FDroppedDown = true;
        // FListIndex tracks the highlighted row while the list is open; the box's item changes
        // only on a choice.
        FListIndex = FItemIndex;
        ShowList(true);
    } else {
        FDroppedDown = false;
        ShowList(false);
        CloseUp();
    }
    Invalidate();
}

void TCustomComboBox::ShowList(bool Show)
{
    if (!Show) {
        if (FList && FList->HandleAllocated())
            SetWindowPos(FList->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        if (FList)
            FList->SetVisible(false);
        return;
    }
    if (!FList)
        FList = new TComboDropList(this);
    FList->Font()->Assign(Font());
    FList->SetColor(Color());
    FList->SetItemHeight(FItemHeight);
    FList->Items()->Assign(FItems.get());
    const TRect Below = DropDownRect();
    FList->SetClientWidth(Below.Width());
    FList->SetClientHeight(Below.Height());
    const TPoint P = ClientToScreen(Point(0, 0));
    int Y = P.Y + Height();
    // The list opens above the box when it would pass the bottom of the screen. With a screen 768
    // high, a box ending at 700 and a list 106 high, it opens above.
    if (Y + FList->Height() > GetSystemMetrics(SM_CYSCREEN))
        Y = std::max(0, P.Y - FList->Height());
    FList->SetBounds(P.X, Y, Width(), FList->Height());
    FList->SetItemIndex(FListIndex);
    FList->SetVisible(true);
    // SWP_NOACTIVATE keeps the box's window active while the list shows.
    SetWindowPos(FList->Handle(), HWND_TOP, P.X, Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The list belongs to the box's window, so that a modal window lets
    // it take the mouse.
    TWinControl* Top = this;
    while (Top->Parent())
        Top = Top->Parent();
    if (Top->HandleAllocated())
        SetWindowLong(FList->Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Top->Handle()));
}

void TCustomComboBox::ListClicked(int Index)
{
    if (!FDroppedDown)
        return;
    // The list is closed before the choice is made, so the handlers see a closed box.
    SetDroppedDown(false);
    if (Index >= 0)
        UserSelect(Index);
    if (CanFocus() && !Focused())
        SetFocus();
}

void TCustomComboBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // Owner drawing needs an owner-draw style and a handler; otherwise the text is centred on the
    // item height.
    if ((FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) && OnDrawItem.Assigned()) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    FCanvas->Brush()->SetStyle(bsClear);
    FCanvas->TextOut(Rect.Left + 2, Rect.Top + (Rect.Height() - FItemHeight) / 2, FItems->Strings(Index));
    FCanvas->Brush()->SetStyle(bsSolid);
}

void TCustomComboBox::PaintWindow(HDC DC)
{
    FCanvas->SetHandle(DC);
    const TRect Client = ClientRect();
    // The arrow button is as wide as a vertical scroll bar, and the field takes the rest.
    const int Button = GetSystemMetrics(SM_CXVSCROLL);
    FCanvas->Font()->Assign(Font());
    FCanvas->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
    FCanvas->FillRect(Client);
    TRect Field = Rect(Client.Left + 1, Client.Top + 1, Client.Right - Button - 1, Client.Bottom - 1);
    TOwnerDrawState State{odComboBoxEdit};
    if (Focused() && !FDroppedDown) {
        State.Include(odFocused);
        // An edit shows its text selected only while typing would replace it.
        if (!EditStyle() || FTextSelected) {
            State.Include(odSelected);
            FCanvas->Brush()->SetColor(clHighlight);
            FCanvas->Font()->SetColor(clHighlightText);
        }
    }
    // A non-edit box with an item draws it through DrawItem; otherwise the text itself is drawn.
    if (FItemIndex >= 0 && !EditStyle()) {
        DrawItem(FItemIndex, Field, State);
    } else {
        FCanvas->FillRect(Field);
        FCanvas->Brush()->SetStyle(bsClear);
        const AnsiString S = Text();
        int X = Field.Left + 2;
        // Typing goes on at the end of the text: while the box has the
        // focus a text wider than the field shows its end, as an edit
        // scrolls to its caret, so the operator sees what is typed.
        if (EditStyle() && Focused() && !FDroppedDown)
            X = std::min(X, Field.Right - 2 - FCanvas->TextWidth(S));
        FCanvas->TextRect(Field, X, Field.Top + (Field.Height() - FItemHeight) / 2, S);
        FCanvas->Brush()->SetStyle(bsSolid);
    }
    if (State.Contains(odFocused))
        FCanvas->DrawFocusRect(Field);
    TRect B = Rect(Client.Right - Button, Client.Top, Client.Right, Client.Bottom);
    DrawFrameControl(DC, B, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (FDroppedDown ? DFCS_PUSHED | DFCS_FLAT : 0) |
                                           (Enabled() ? 0u : UINT(DFCS_INACTIVE)));
    FCanvas->SetHandle(nullptr);
}

void TCustomComboBox::KeyDown(Word& Key, TShiftState Shift)
{
    // The order of checks matters. Alt+Up, Alt+Down and F4 toggle the list first, then the edit
    // shortcuts are taken, then Enter or Escape close an open list, and only then do keys
    // navigate.
    inherited::KeyDown(Key, Shift);
    const int Count = FItems->Count();
    if (Key == 0)
        return;
    if ((Key == VK_DOWN || Key == VK_UP) && Shift.Contains(ssAlt)) {
        SetDroppedDown(!FDroppedDown);
        Key = 0;
        return;
    }
    if (Key == VK_F4) {
        SetDroppedDown(!FDroppedDown);
        Key = 0;
        return;
    }
    if (EditStyle() && !Shift.Contains(ssAlt)) {
        if (Key == 'A' && Shift.Contains(ssCtrl)) {
            SelectAll();
            Key = 0;
            return;
        }
        if (Key == VK_INSERT && Shift == TShiftState{ssShift}) {
            Perform(WM_PASTE);
            Key = 0;
            return;
        }
        if (Key == VK_INSERT && Shift == TShiftState{ssCtrl}) {
            Perform(WM_COPY);
            Key = 0;
            return;
        }
        if (Key == VK_DELETE && Shift == TShiftState{ssShift}) {
            Perform(WM_CUT);
            Key = 0;
            return;
        }
        if (Key == VK_DELETE && FTextSelected) {
            TypeText(AnsiString());
            Key = 0;
            return;
        }
    }
    if (CloseListByKey(Key, Shift)) {
        Key = 0;
        return;
    }
    if (Count == 0)
        return;
    // While the list is open, navigation moves only FListIndex; the box's item changes on Enter or
    // a click.
    int Index = FDroppedDown ? FListIndex : FItemIndex;
    switch (Key) {
    case VK_UP: Index = std::max(0, Index - 1); break;
    case VK_DOWN: Index = std::min(Count - 1, Index + 1); break;
    case VK_PRIOR: Index = std::max(0, Index - FDropDownCount + 1); break;
    case VK_NEXT: Index = std::min(Count - 1, std::max(0, Index) + FDropDownCount - 1); break;
    case VK_HOME:
        // In an edit style, Home and End are left unused, since the field has no caret to move.
        if (EditStyle())
            return;
        Index = 0;
        break;
    case VK_END:
        if (EditStyle())
            return;
        Index = Count - 1;
        break;
    default: return;
    }
    Key = 0;
    if (FDroppedDown) {
        FListIndex = Index;
        if (FList)
            FList->SetItemIndex(Index);
        Invalidate();
    } else {
        UserSelect(Index);
    }
}

void TCustomComboBox::KeyPress(char& Key)
{
    inherited::KeyPress(Key);
    const auto B = static_cast<unsigned char>(Key);
    // With no caret, Backspace clears selected text or else removes the last byte.
    if (Key == '\b' && EditStyle()) {
        const AnsiString S = Text();
        TypeText(FTextSelected ? AnsiString() : S.SubString(1, S.Length() - 1));
        Key = 0;
        return;
    }
    if ((Key == 3 || Key == 22 || Key == 24) && EditStyle()) {  // Ctrl+C, Ctrl+V, Ctrl+X
        Perform(Key == 3 ? WM_COPY : Key == 22 ? WM_PASTE : WM_CUT);
        Key = 0;
        return;
    }
    // Other control codes are dropped.
    if (Key == 0 || B < 0x20)
        return;
    if (!EditStyle()) {
        // A typed character picks the next item starting with it.
        const int Count = FItems->Count();
        for (int N = 1; N <= Count; ++N) {
            // The search starts after the current item and wraps around. With 5 items and index 3
            // it tries 4, 0, 1, 2 and 3; with no item it tries 0 to 4.
            const int I = (std::max(FItemIndex, -1) + N + Count) % Count;
            const AnsiString S = FItems->Strings(I);
            if (!S.IsEmpty() && AnsiSameText(S.SubString(1, 1), AnsiString(Key))) {
                UserSelect(I);
                break;
            }
        }
        Key = 0;
        return;
    }
    // Typing replaces selected text and otherwise appends; a full field drops the byte.
    const AnsiString Kept = FTextSelected ? AnsiString() : Text();
    if (FMaxLength > 0 && Kept.Length() >= FMaxLength) {
        Key = 0;
        return;
    }
    TypeText(Kept + AnsiString(Key));
    Key = 0;
}

void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (CanFocus() && !Focused())
        SetFocus();
    // Any left click on the box opens or closes the list.
    if (Button == mbLeft)
        SetDroppedDown(!FDroppedDown);
    inherited::MouseDown(Button, Shift, X, Y);
}

bool TCustomComboBox::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // While the list is open the wheel scrolls the list; otherwise the inherited handling takes
    // it.
    if (!FDroppedDown || !FList)
        return inherited::DoMouseWheelDown(Shift, MousePos);
    FList->SetTopIndex(FList->TopIndex() + WheelScrollLines);
    return true;
}

bool TCustomComboBox::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (!FDroppedDown || !FList)
        return inherited::DoMouseWheelUp(Shift, MousePos);
    FList->SetTopIndex(FList->TopIndex() - WheelScrollLines);
    return true;
}

bool TCustomComboBox::CloseListByKey(Word Key, TShiftState Shift)
{
    // Enter takes the highlighted row and Escape closes without choosing, unless Alt is held.
    if (!FDroppedDown || (Key != VK_RETURN && Key != VK_ESCAPE) || Shift.Contains(ssAlt))
        return false;
    if (Key == VK_RETURN)
        UserSelect(FListIndex);
    SetDroppedDown(false);
    return true;
}

void TCustomComboBox::WMGetDlgCode(TMessageRecord& Message)
{
    // While the list is open, all keys come to the box, so Enter and Escape close the list instead
    // of reaching default or cancel buttons.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (FDroppedDown ? int(DLGC_WANTALLKEYS) : 0);
}

void TCustomComboBox::WMKeyDown(TWMKey& Message)
{
    // Checked ahead of the inherited key handling.
    if (CloseListByKey(Message.CharCode, KeyDataToShiftState(Message.KeyData)))
        return;
    inherited::WMKeyDown(Message);
}

void TCustomComboBox::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
    Invalidate();
}

void TCustomComboBox::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    // Losing the focus closes the list.
    SetDroppedDown(false);
    Invalidate();
}

void TCustomComboBox::CMCancelMode(TMessageRecord& Message)
{
    inherited::CMCancelMode(Message);
    // A click in the box's own list picks from it (on its release).
    if (reinterpret_cast<TControl*>(Message.LParam) != FList)
        SetDroppedDown(false);
}

void TCustomComboBox::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case LB_GETCURSEL:
        Message.Result = FItemIndex;
        return;
    case WM_PASTE: {
        // The box's edit field takes a paste as a single-line edit does;
        // like typing, it adds to the text unless the whole text is selected.
        if (!EditStyle())
            return;
        // Pasting into selected text replaces it. With a limit of 10 and 7 bytes kept, at most 3
        // bytes are added; an empty result leaves the text as it is.
        const AnsiString Kept = FTextSelected ? AnsiString() : Text();
        const AnsiString Clip
            = PastedLine(/*OneValue=*/false, FMaxLength, FMaxLength - Kept.Length());
        if (!Clip.IsEmpty())
            TypeText(Kept + Clip);
        return;
    }
    case WM_COPY:
    case WM_CUT:
        // The box's edit field holds its text whole or not at all selected;
        // without a selection the clipboard keeps what it held.
        if (!EditStyle() || !FTextSelected)
            return;
        // The whole text goes to the clipboard, and a cut empties the field through TypeText.
        Clipboard()->SetAsText(Text());
        if (Message.Msg == WM_CUT)
            TypeText(AnsiString());
        return;
    default:
        inherited::Dispatch(Message);
        return;
    }
}

// ---- memo --------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomMemo)
PRICETAGS_DEFINE_CLASS(TMemo)
TMemo::~TMemo() = default;

// Keeps the text also as a list of lines, and never autosizes; default size 185 by 89.
TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TStringList>())
{
    FLines->OnChange = TNotifyEvent(this, &TCustomMemo::LinesChanged);
    FAutoSize = false;
    SetBounds(FLeft, FTop, 185, 89);
}

TCustomMemo::~TCustomMemo()
{
    // OnChange is unhooked before the line list is destroyed.
    FLines->OnChange = nullptr;
}

void TCustomMemo::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    // ES_MULTILINE also keeps CMEnter from selecting the whole text.
    Params.Style |= ES_MULTILINE;
}

TStrings* TCustomMemo::Lines()
{
    return FLines.get();
}

void TCustomMemo::SetLines(TStrings* Value)
{
    FLines->Assign(Value);
}

void TCustomMemo::LinesChanged(TObject*)
{
    // FSyncing stops CMTextChanged from splitting the text back into the list that raised this
    // change.
    if (FSyncing)
        return;
    FSyncing = true;
    AnsiString T = FLines->Text();
    // The text has no break after its last line.
    if (T.Length() >= 2 && T[T.Length() - 1] == '\r' && T[T.Length()] == '\n')
        T.SetLength(T.Length() - 2);
    SetText(T);
    FSyncing = false;
}

void TCustomMemo::CMTextChanged(TMessageRecord& Message)
{
    inherited::CMTextChanged(Message);
    if (!FSyncing) {
        FSyncing = true;
        // The text is split into the lines on every change, typed or set.
        FLines->SetText(Text());
        FSyncing = false;
    }
    UpdateScrollBars();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value)
{
    FScrollBars = Value;
    UpdateScrollBars();
    Invalidate();
}

void TCustomMemo::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    // Wrapped text does not scroll sideways, so the horizontal position goes back to 0.
    if (Value)
        FHorzPos = 0;
    UpdateScrollBars();
    Invalidate();
}

int TCustomMemo::LinesShown()
{
    return TextRect().Height() / std::max(MeasureTextHeight(Font()), 1);
}

void TCustomMemo::UpdateScrollBars()
{
    // FSyncingBars blocks re-entry while the bars are being set.
    if (!HandleAllocated() || FSyncingBars)
        return;
    FSyncingBars = true;
    const bool Vert = FScrollBars == ssVertical || FScrollBars == ssBoth;
    // Wrapped lines never reach past the right edge.
    const bool Horz = (FScrollBars == ssHorizontal || FScrollBars == ssBoth) && !FWordWrap;
    int Widest = 0;
    if (Horz)
        for (int I = 0; I < FLines->Count(); ++I)
            Widest = std::max(Widest, MeasureTextWidth(Font(), FLines->Strings(I)) + 1);
    const int OldTop = FTopLine;
    const int OldX = FHorzPos;
    // Each bar takes room from the other's page: twice settles both.
    for (int Pass = 0; Pass < 2; ++Pass) {
        // A bar that is turned off gets a range of 0, and its position field is left as it was.
        const int X = SyncScrollBar(FHandle, SB_HORZ, Widest, TextRect().Width(), FHorzPos);
        FHorzPos = Horz ? X : FHorzPos;
        const int Top = SyncScrollBar(FHandle, SB_VERT, Vert ? FLines->Count() : 0, LinesShown(), FTopLine);
        FTopLine = Vert ? Top : FTopLine;
    }
    FSyncingBars = false;
    if (FTopLine != OldTop || FHorzPos != OldX)
        Invalidate();
}

void TCustomMemo::ScrollTo(int TopLine, int HorzPos)
{
    // The top line may be any line, not only one that keeps the last page full.
    FTopLine = std::clamp(TopLine, 0, std::max(0, FLines->Count() - 1));
    FHorzPos = std::max(HorzPos, 0);
    UpdateScrollBars();
    Invalidate();
}

void TCustomMemo::MakeCaretVisible()
{
    if (!HandleAllocated())
        return;
    const TPoint Cp = CaretPos();
    const int Shown = std::max(LinesShown(), 1);
    int Top = FTopLine;
    if (Cp.Y < Top)
        Top = Cp.Y;
    else if (Cp.Y >= Top + Shown)
        Top = Cp.Y - Shown + 1;
    int X = FHorzPos;
    // Without word wrap, the caret's x also stays within the text width, as in the single-line
    // edit.
    if (!FWordWrap) {
        const AnsiString Line = Cp.Y < FLines->Count() ? FLines->Strings(Cp.Y) : AnsiString();
        const int At = MeasureTextWidth(Font(), Line.SubString(1, Cp.X));
        const int Width = TextRect().Width();
        if (At < X)
            X = At;
        else if (At - X > Width - 1)
            X = At - Width + 1;
    }
    if (Top != FTopLine || X != FHorzPos)
        ScrollTo(Top, X);
}

void TCustomMemo::CreateWnd()
{
    inherited::CreateWnd();
    UpdateScrollBars();
}

void TCustomMemo::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    UpdateScrollBars();
}

void TCustomMemo::WMVScroll(TWMScroll& Message)
{
    if (Message.ScrollBar) {
        inherited::WMVScroll(Message);
        return;
    }
    ScrollTo(ScrolledPos(FHandle, SB_VERT, Message.ScrollCode, 1), FHorzPos);
}

void TCustomMemo::WMHScroll(TWMScroll& Message)
{
    if (Message.ScrollBar) {
        inherited::WMHScroll(Message);
        return;
    }
    // A horizontal line step is the width of "0" in the memo's font.
    ScrollTo(FTopLine, ScrolledPos(FHandle, SB_HORZ, Message.ScrollCode, MeasureTextWidth(Font(), "0")));
}

bool TCustomMemo::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    if (!inherited::DoMouseWheelDown(Shift, MousePos))
        ScrollTo(FTopLine + WheelScrollLines, FHorzPos);
    return true;
}

bool TCustomMemo::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (!inherited::DoMouseWheelUp(Shift, MousePos))
        ScrollTo(FTopLine - WheelScrollLines, FHorzPos);
    return true;
}

namespace {

/// The lines of a memo's text: one more than its line breaks, so a text
/// ending in a break has an empty last line (the caret can stand on it),
/// which a list of its lines leaves out.
int LineCountOf(const AnsiString& S)
{
    // Counts line feeds only, so "a\r\nb" has 2 lines.
    int Count = 1;
    for (int I = 1; I <= S.Length(); ++I)
        if (S[I] == '\n')
            ++Count;
    return Count;
}

}  // namespace

int TCustomMemo::LineStart(int Line)
{
    const AnsiString S = Text();
    int L = 0;
    for (int I = 1; I <= S.Length(); ++I) {
        if (L == Line)
            return I - 1;
        if (S[I] == '\n')
            ++L;
    }
    return L == Line ? S.Length() : S.Length();
}

int TCustomMemo::PosAtPoint(int X, int Y)
{
    // The lines are drawn one under another from TopLine, as Paint does;
    // a click on a line puts the caret into that line, not by x alone
    // into the whole text.
    const TRect R = TextRect();
    const int H = std::max(1, MeasureTextHeight(Font()));
    // The line comes from Y and the top line, clamped to the real lines. Below the text the click
    // lands on the last line.
    const int Line = std::clamp(FTopLine + std::max(0, Y - R.Top) / H, 0, LineCountOf(Text()) - 1);
    const AnsiString S = Line < FLines->Count() ? FLines->Strings(Line) : AnsiString();
    const int Origin = R.Left - FHorzPos;
    // Within the line, the column nearest X is chosen by the same halving search as in the
    // single-line edit.
    const int Col = NearestPos(S.Length(), X,
                               [&](int Pos) { return Origin + MeasureTextWidth(Font(), S.SubString(1, Pos)); });
    return LineStart(Line) + Col;
}

TPoint TCustomMemo::CaretPos()
{
    const AnsiString S = Text();
    const int Caret = FCaretAtStart ? FSelStart : FSelStart + FSelLength;
    int Line = 0, Col = 0;
    for (int I = 1; I <= Caret && I <= S.Length(); ++I) {
        if (S[I] == '\n') {
            ++Line;
            Col = 0;
        } else if (S[I] != '\r') {
            ++Col;
        }
    }
    return Point(Col, Line);
}

void TCustomMemo::Paint(HDC DC)
{
    CanvasOnDC P(DC, Font());
    TCanvas& C = P.Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Enabled() ? Color() : clBtnFace);
    C.FillRect(Client);
    TRect R = TextRect();
    const int H = MeasureTextHeight(Font());
    C.Brush()->SetStyle(bsClear);
    C.Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    // Lines are drawn from FTopLine, each clipped to its own strip of the text rectangle, until
    // one would start below it.
    for (int I = FTopLine; I < FLines->Count(); ++I) {
        const int Y = R.Top + (I - FTopLine) * H;
        if (Y >= R.Bottom)
            break;
        TRect LineRect = Rect(R.Left, Y, R.Right, Y + H);
        C.TextRect(LineRect, R.Left - FHorzPos, Y, FLines->Strings(I));
    }
    if (Focused()) {
        const TPoint Cp = CaretPos();
        const AnsiString Line = Cp.Y < FLines->Count() ? FLines->Strings(Cp.Y) : AnsiString();
        // The caret's x uses the same origin and measure as the line text above.
        const int X = R.Left - FHorzPos + MeasureTextWidth(Font(), Line.SubString(1, Cp.X));
        const int Y = R.Top + (Cp.Y - FTopLine) * H;
        C.Pen()->SetColor(clWindowText);
        C.MoveTo(X, Y);
        C.LineTo(X, Y + H);
    }
}

void TCustomMemo::EditKeyDown(Word Key, TShiftState Shift)
{
    if (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT) {
        const TPoint Cp = CaretPos();
        // Arrows move one line and page keys move a page less one line.
        const int Step = Key == VK_UP || Key == VK_DOWN ? 1 : std::max(LinesShown() - 1, 1);
        int Line = Key == VK_UP || Key == VK_PRIOR ? Cp.Y - Step : Cp.Y + Step;
        // A page key stops at the first or last line; an arrow there does nothing.
        const int Lines = LineCountOf(Text());
        // Only page keys are clamped, so an arrow on the first or last line does nothing.
        if (Step > 1)
            Line = std::clamp(Line, 0, Lines - 1);
        if (Line < 0 || Line >= Lines || Line == Cp.Y)
            return;
        const int Start = LineStart(Line);
        const int Length = Line < FLines->Count() ? FLines->Strings(Line).Length() : 0;
        const int Pos = Start + std::min(Cp.X, Length);
        SetSelStart(Pos);
        return;
    }
    inherited::EditKeyDown(Key, Shift);
}

void TCustomMemo::EditChar(char Key)
{
    if (Key == '\r') {
        // Enter inserts CR LF and moves the caret 2 bytes, but only when WantReturns is set and
        // the memo is writable.
        if (!FWantReturns || !EditCanModify())
            return;
        const AnsiString S = Text();
        UserSetText(S.SubString(1, FSelStart) + "\r\n" + S.SubString(FSelStart + FSelLength + 1, S.Length()),
                    FSelStart + 2);
        return;
    }
    // Tab is inserted only with WantTabs. Otherwise the inherited EditChar drops it as a control
    // code.
    if (Key == '\t' && FWantTabs && EditCanModify()) {
        const AnsiString S = Text();
        UserSetText(S.SubString(1, FSelStart) + "\t" + S.SubString(FSelStart + FSelLength + 1, S.Length()),
                    FSelStart + 1);
        return;
    }
    inherited::EditChar(Key);
}

void TCustomMemo::WMGetDlgCode(TMessageRecord& Message)
{
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    // WantReturns and WantTabs ask the dialog to pass Enter and Tab to the memo.
    if (FWantReturns)
        Message.Result |= DLGC_WANTALLKEYS;
    if (FWantTabs)
        Message.Result |= DLGC_WANTTAB;
}

void TCustomMemo::WMPaste(TMessage&)
{
    if (!EditCanModify())
        return;
    // A memo takes the clipboard text whole, all of its lines, instead of the first line that
    // PastedLine gives.
    const AnsiString Clip = Clipboard()->AsText();
    const AnsiString S = Text();
    UserSetText(S.SubString(1, FSelStart) + Clip + S.SubString(FSelStart + FSelLength + 1, S.Length()),
                FSelStart + Clip.Length());
}

void TCustomMemo::Dispatch(TMessage& Message)
{
    if (Message.Msg == EM_LINESCROLL) {
        // LParam is the number of lines to scroll, down for positive, and ScrollTo clamps the
        // result.
        ScrollTo(FTopLine + static_cast<int>(Message.LParam), FHorzPos);
        Message.Result = 1;
        return;
    }
    inherited::Dispatch(Message);
}
