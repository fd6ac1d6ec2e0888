/*
 * A text edit with a button at its right edge, plus a file-name edit and a date edit built on it.
 * A button click goes through EditButtonClick to RunButtonAction, which fires OnButtonClick and
 * then opens or closes the pop-up window the edit owns. OpenPopup places the pop-up, hands it the
 * current value through PutPopupValue and shows it. PopupCloseUp reads the value back through
 * TakePopupValue, hides the window and, when accepting, passes it through CanAcceptPopupValue and
 * ApplyPopupValue, which the date edit overrides. FPopupVisible is the shared state most handlers
 * test, and FClosingChar carries an Enter or Escape from WMKeyDown to the WMChar that follows.
 */
#include "common/components/ToolEdit.h"

#include "common/components/FileUtil.h"
#include "common/components/PickDate.h"
#include "common/components/ToolEditPrivate.h"
#include "common/components/VCLUtils.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/ShellAPI.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

#include <algorithm>

// Used by TFilenameEdit::SetFileName, with the rejected value in place of %s.
const char* const SInvalidFilename = "Invalid file name - %s";

namespace {

/// The file edit's glyph: a small open folder.
TBitmap* FileGlyph()
{
    // Built on the first call and kept for the rest of the program; every file edit shares this
    // one bitmap.
    static TBitmap* Glyph = [] {
        auto* B = new TBitmap();
        B->SetSize(15, 13);
        TCanvas* C = B->Canvas();
        C->Brush()->SetColor(clFuchsia);
        C->FillRect({0, 0, 15, 13});
        C->Brush()->SetColor(clBlack);
        C->FrameRect({0, 3, 13, 12});
        C->FrameRect({1, 1, 6, 4});
        C->Brush()->SetColor(clYellow);
        C->FillRect({1, 4, 12, 11});
        C->FillRect({2, 2, 5, 4});
        return B;
    }();
    return Glyph;
}

/// The date edit's glyph: a little calendar sheet, then its disabled image.
TBitmap* DateGlyph()
{
    // Two 15-pixel images side by side, the normal one in black and red and the gray one after it.
    // This matches SetDefaultNumGlyphs(2) in the date edit's constructor. Each sheet gets a 3 x 4
    // grid of dots spaced 3 pixels apart.
    static TBitmap* Glyph = [] {
        auto* B = new TBitmap();
        B->SetSize(30, 15);
        TCanvas* C = B->Canvas();
        C->Brush()->SetColor(clFuchsia);
        C->FillRect({0, 0, 30, 15});
        for (int I = 0; I < 2; ++I) {
            const int X = I * 15;
            const TColor Ink = I == 0 ? clBlack : clGray;
            C->Brush()->SetColor(Ink);
            C->FrameRect({X + 1, 1, X + 14, 14});
            C->Brush()->SetColor(I == 0 ? clRed : clSilver);
            C->FillRect({X + 2, 2, X + 13, 5});
            C->Brush()->SetColor(clWhite);
            C->FillRect({X + 2, 5, X + 13, 13});
            for (int Row = 0; Row < 3; ++Row)
                for (int Col = 0; Col < 4; ++Col)
                    C->SetPixels(X + 3 + Col * 3, 6 + Row * 3, Ink);
        }
        return B;
    }();
    return Glyph;
}

} // namespace

void MakeEllipsisGlyph(TBitmap* B, int Width)
{
    // Keeps SetSize and the fill from getting a zero or negative width.
    Width = std::max(Width, 1);
    B->SetMonochrome(true);
    B->SetSize(Width, 4);
    B->Canvas()->Brush()->SetColor(clWhite);
    B->Canvas()->FillRect({0, 0, Width, 4});
    constexpr int W = 2;
    int G = (Width - 3 * W) / 2;
    if (G <= 0)
        G = 1;
    if (G > 3)
        G = 3;
    const int I = (Width - 3 * W - 2 * G) / 2;
    B->Canvas()->Brush()->SetColor(clBlack);
    for (int K = 0; K < 3; ++K) {
        const int X = I + K * (G + W);
        B->Canvas()->FillRect({X, 1, X + W, 1 + W});
    }
}

namespace {

// Wraps a name holding a space in double quotes, unless it already starts with one. SetFileName
// and RunButtonAction write the text this way, and FileName reads it back through
// SplitCommandText.
AnsiString QuotedName(const AnsiString& Name)
{
    if (Name.Pos(" ") > 0 && (Name.IsEmpty() || Name[1] != '"'))
        return "\"" + Name + "\"";
    return Name;
}

/// Whether a date edit's text holds nothing typed: only blanks, NULs, date
/// separators and the edit's blank character.
bool HoldsNoDateText(const AnsiString& Text, char BlanksChar)
{
    // Read on each call, so the separator follows the current format settings. With '.' as
    // separator, a text made only of blanks, dots and the blank character yields true.
    const char Sep = FormatSettings().DateSeparator;
    for (int I = 1; I <= Text.Length(); ++I)
        if (Text[I] != '\0' && Text[I] != ' ' && Text[I] != Sep && Text[I] != BlanksChar)
            return false;
    return true;
}

} // namespace

// ---- TPopupWindow -----------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TPopupWindow)

TPopupWindow::TPopupWindow(TComponent* AOwner) : TCustomControl(AOwner)
{
    // The pop-up starts hidden, and it keeps its own 3D setting and colour rather than taking the
    // parent's.
    FVisible = false;
    SetCtl3D(false);
    SetParentCtl3D(false);
    FParentColor = false;
}

TPopupWindow::~TPopupWindow() = default;

void TPopupWindow::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    // A window of its own over the others; the window system is asked not
    // to activate it, so the edit keeps the focus.
    Params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
    // A tool window is left off the taskbar. CS_SAVEBITS has the system keep the pixels under the
    // window, so hiding it restores them without repainting what lies below.
    Params.ExStyle = WS_EX_TOOLWINDOW;
    Params.WindowClassStyle |= CS_SAVEBITS;
    // No owner at creation; ShowPopupAt sets the owner to the edit's top-level window each time
    // the pop-up is shown.
    Params.WndParent = nullptr;
}

void TPopupWindow::CreateWnd()
{
    inherited::CreateWnd();
    CreateChildHandles();
}

// The base pop-up carries no value: it reads back an empty Variant, and WriteValue ignores what it
// is given. Derived pop-ups override both.
Variant TPopupWindow::ReadValue()
{
    return Variant();
}

void TPopupWindow::WriteValue(const Variant&) {}

void TPopupWindow::ClosePopup(bool Accept)
{
    // SetPopup binds OnCloseUp to the edit's PopupCloseUp, so closing always goes through the
    // edit.
    OnCloseUp(this, Accept);
}

void TPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    inherited::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // A release outside the client area closes the pop-up without accepting. For example, with
    // ClientWidth 200, X = -5 gives Inside false and ClosePopup(false).
    const bool Inside = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
    ClosePopup(Inside);
}

void TPopupWindow::Dispatch(TMessage& Message)
{
    // Answering MA_NOACTIVATE stops a click from activating the pop-up, so the edit keeps the
    // focus; the message is not passed on.
    if (Message.Msg == WM_MOUSEACTIVATE) {
        Message.Result = MA_NOACTIVATE;
        return;
    }
    inherited::Dispatch(Message);
}

// ---- TEditButton ---------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TEditButton)

TEditButton::TEditButton(TComponent* AOwner) : TylSpeedButton(AOwner)
{
    // The button shows the hints of its parent control.
    SetParentShowHint(true);
}

TEditButton::~TEditButton() = default;

void TEditButton::Paint()
{
    inherited::Paint();
    // A pressed button keeps the inherited look. An up button gets a left edge line: shadow colour
    // in the bsWin31 style, face colour otherwise, with a highlight line one pixel to its right.
    if (State() == ybsDown || State() == ybsExclusive)
        return;
    TCanvas* C = Canvas();
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(Style() == bsWin31 ? clBtnShadow : clBtnFace);
    C->MoveTo(0, 0);
    C->LineTo(0, Height() - 1);
    C->Pen()->SetColor(clBtnHighlight);
    C->MoveTo(1, 1);
    C->LineTo(1, Height() - 2);
}

void TEditButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The owner is the combo edit that created this button. While its pop-up is open, pressing the
    // button closes it with acceptance and sets FNoAction. Without that flag, the Click after the
    // release would open the pop-up again at once.
    auto* Edit = dynamic_cast<TCustomComboEdit*>(Owner());
    if (Button == mbLeft && Edit) {
        if (Edit->FPopupVisible) {
            Edit->PopupCloseUp(Edit->FPopup, true);
            FNoAction = true;
        } else if (Edit->CanFocus() && !Edit->Focused()) {
            Edit->SetFocus();
        }
    }
    inherited::MouseDown(Button, Shift, X, Y);
}

void TEditButton::Click()
{
    // Swallows exactly one click and then clears the flag.
    if (FNoAction) {
        FNoAction = false;
        return;
    }
    inherited::Click();
}

// ---- TCustomComboEdit -----------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomComboEdit)

template class ButtonEditBase<TCustomComboEdit>;

// FConstructing stays true until the button is placed and the height is set. Until then,
// SetButtonWidth sets widths directly, with none of its checks and no window recreation.
TCustomComboEdit::TCustomComboEdit(TComponent* AOwner) : ButtonEditBase(AOwner)
{
    FButton = new TEditButton(this);
    PlaceButton(FButton);
    SetHeight(21);
    SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse});
    FConstructing = false;
    UpdateButtonLayout();
}

TCustomComboEdit::~TCustomComboEdit() = default;

void TCustomComboEdit::DoClick()
{
    EditButtonClick();
}

void TCustomComboEdit::EditButtonClick()
{
    // A read-only edit ignores its button unless FAlwaysEnable is set.
    if (FReadOnly && !FAlwaysEnable)
        return;
    RunButtonAction();
}

void TCustomComboEdit::RunButtonAction()
{
    // OnButtonClick fires even for an edit with no pop-up; only after that is the pop-up toggled.
    OnButtonClick(this);
    if (!FPopup)
        return;
    if (FPopupVisible)
        PopupCloseUp(FPopup, true);
    else
        OpenPopup(true);
}

void TCustomComboEdit::SetPopup(TPopupWindow* Value)
{
    if (FPopup == Value)
        return;
    // A pop-up that is showing is closed without accepting before the edit deletes it, since the
    // edit owns its pop-up. Passing nullptr just removes the pop-up, as the date edit's destructor
    // does.
    if (FPopupVisible)
        ClosePopupWindow(false);
    delete FPopup;
    FPopup = Value;
    if (Value) {
        Value->SetEditControl(this);
        Value->OnCloseUp = TCloseUpEvent(this, &TCustomComboEdit::PopupCloseUp);
    }
}

void TCustomComboEdit::SetNumGlyphs(int Value)
{
    // Value counts only for gkCustom. Drop-down and ellipsis glyphs hold one image, and the
    // default kind uses FDefNumGlyphs.
    switch (FGlyphKind) {
    case gkDropDown:
    case gkEllipsis: FButton->SetNumGlyphs(1); break;
    case gkDefault: FButton->SetNumGlyphs(FDefNumGlyphs); break;
    case gkCustom: FButton->SetNumGlyphs(Value); break;
    }
}

void TCustomComboEdit::RebuildGlyph()
{
    switch (FGlyphKind) {
    case gkDefault: {
        TBitmap* D = DefaultGlyphBitmap();
        if (!D) {
            TBitmap Empty;
            FButton->SetGlyph(&Empty);
            break;
        }
        FButton->SetGlyph(D);
        FButton->SetNumGlyphs(FDefNumGlyphs);
        // The button is at least one glyph image plus 6 pixels wide. For the date glyph, 30 / 2 +
        // 6 = 21, so a 17-pixel button grows to 21 and a wider one keeps its width.
        SetButtonWidth(std::max(D->Width() / FDefNumGlyphs + 6, FButton->Width()));
        break;
    }
    case gkDropDown:
        SetStockGlyph(gkDropDown);
        // The drop-down button is as wide as a system vertical scroll bar; ellipsis and custom
        // glyphs keep the current width.
        SetButtonWidth(GetSystemMetrics(SM_CXVSCROLL));
        break;
    case gkEllipsis:
        SetStockGlyph(gkEllipsis);
        break;
    case gkCustom:
        break;
    }
}

void TCustomComboEdit::SetButtonWidth(int Value)
{
    // Visibility follows Value even when the width change below is ignored: any width under 2
    // hides the button.
    FBtnControl->SetVisible(Value >= 2);
    if (FConstructing) {
        FBtnControl->SetWidth(Value);
        FButton->SetWidth(Value);
        return;
    }
    // After construction, an unchanged width or one reaching the client width is ignored.
    if (Value == FButton->Width() || Value >= ClientWidth())
        return;
    FButton->SetWidth(Value);
    FBtnControl->SetWidth(Value);
    if (HandleAllocated())
        RecreateWnd();
    // The ellipsis glyph is drawn to the button's width, so it is redrawn after each change.
    if (FGlyphKind == gkEllipsis)
        RebuildGlyph();
    UpdateButtonLayout();
}

void TCustomComboEdit::UpdateButtonLayout()
{
    // Returns at once when the button container does not exist yet.
    if (!FBtnControl)
        return;
    const int BW = FButton->Width();
    const int W = Width(), H = Height();
    // With a single border, the container sits inside the frame: 4 pixels from the right edge with
    // 3D, or 2 pixels from the right and top when flat. For Width 121 and BW 21 with 3D, it is
    // placed at X 96, and its height is H - 4.
    if (BorderStyle() == bsSingle) {
        if (Ctl3D())
            FBtnControl->SetBounds(W - BW - 4, 0, BW, H - 4);
        else
            FBtnControl->SetBounds(W - BW - 2, 2, BW, H - 4);
    } else {
        FBtnControl->SetBounds(W - BW, 0, BW, H);
    }
    FButton->SetBounds(0, 0, BW, FBtnControl->Height());
    TRect R {0, 0, ClientWidth() - FBtnControl->Width() - 2, ClientHeight() + 1};
    // Narrows the edit's formatting rectangle so the text stops 2 pixels before the button;
    // EM_SETRECTNP does this without repainting.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&R));
}

void TCustomComboEdit::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    if (!ComponentState().Contains(csLoading)) {
        // Tall enough for the text and the borders.
        HDC DC = GetDC(nullptr);
        TEXTMETRIC Sys, Own;
        GetTextMetrics(DC, Sys);
        HGDIOBJ Old = SelectObject(DC, Font()->Handle());
        GetTextMetrics(DC, Own);
        SelectObject(DC, Old);
        ReleaseDC(nullptr, DC);
        // The minimum height is four borders plus the smaller of the system and own font heights
        // plus 1. For example, with CYBORDER 1 and font heights 16 and 13, it is 4 + 13 + 1 = 18.
        const int MinHeight = 4 * GetSystemMetrics(SM_CYBORDER) + std::min(Sys.tmHeight, Own.tmHeight) + 1;
        if (Height() < MinHeight) {
            // SetHeight causes another resize, and that pass lays the button out, so this one
            // returns early. No minimum is enforced while loading.
            SetHeight(MinHeight);
            return;
        }
    }
    UpdateButtonLayout();
}

bool TCustomComboEdit::CanModifyText() const
{
    // Only the edit's own read-only flag counts. OpenPopup's temporary read-only state does not,
    // so an accepted pop-up value can still be written.
    return !FReadOnly;
}

void TCustomComboEdit::Change()
{
    // While the pop-up is open, text changes go to PopupTextChanged instead of the usual change
    // handling. ApplyPopupValue clears FPopupVisible first so that its own change is reported
    // normally.
    if (FPopupVisible) {
        PopupTextChanged();
        return;
    }
    inherited::Change();
}

void TCustomComboEdit::KeyPress(char& Key)
{
    if (Key == '\r' || Key == '\x1B') {
        // Enter or Escape with the pop-up open closes it (Enter accepts) and is consumed.
        // Otherwise the key goes to the parent form as a dialog key, for its default or cancel
        // button.
        if (FPopupVisible) {
            PopupCloseUp(FPopup, Key == '\r');
            Key = 0;
            return;
        }
        if (TCustomForm* Form = GetParentForm(this))
            Form->Perform(CM_DIALOGKEY, Key == '\r' ? VK_RETURN : VK_ESCAPE, 0);
    }
    inherited::KeyPress(Key);
    // Enter never reaches the text, even after the form has handled it.
    if (Key == '\r')
        Key = 0;
}

void TCustomComboEdit::WMKeyDown(TWMKey& Message)
{
    const Word Key = Message.CharCode;
    // The pop-up closes at key-down, unless Alt is held. FClosingChar records the character that
    // will follow, so WMChar drops it. Otherwise KeyPress would see a closed pop-up and pass the
    // key on to the form as a dialog key.
    if (FPopupVisible && (Key == VK_RETURN || Key == VK_ESCAPE) &&
        !KeyDataToShiftState(Message.KeyData).Contains(ssAlt)) {
        PopupCloseUp(FPopup, Key == VK_RETURN);
        FClosingChar = Key == VK_RETURN ? '\r' : '\x1B';
        return;
    }
    FClosingChar = 0;
    inherited::WMKeyDown(Message);
}

void TCustomComboEdit::WMChar(TWMKey& Message)
{
    // Cleared before the comparison, so only the very next character can be swallowed.
    const char Closing = FClosingChar;
    FClosingChar = 0;
    if (Closing != 0 && static_cast<char>(Message.CharCode) == Closing)
        return;
    inherited::WMChar(Message);
}

void TCustomComboEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // A left click first takes the focus. When the focus did not arrive, the click is dropped
    // entirely; an open pop-up is closed without accepting.
    if (FPopup && Button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        if (!FFocused && !Focused())
            return;
        if (FPopupVisible)
            PopupCloseUp(FPopup, false);
    }
    inherited::MouseDown(Button, Shift, X, Y);
}

void TCustomComboEdit::WMSetFocus(TWMSetFocus& Message)
{
    // FFocused follows the focus messages themselves, and MouseDown checks it alongside Focused().
    FFocused = true;
    inherited::WMSetFocus(Message);
}

void TCustomComboEdit::WMKillFocus(TWMKillFocus& Message)
{
    FFocused = false;
    inherited::WMKillFocus(Message);
    // Losing the focus closes the pop-up without accepting; PopupCloseUp returns at once when none
    // is shown.
    PopupCloseUp(FPopup, false);
}

void TCustomComboEdit::CMEnter(TMessageRecord& Message)
{
    inherited::CMEnter(Message);
    // Without direct input, entering the edit leaves nothing selected.
    if (!FDirectInput)
        SetSelLength(0);
}

void TCustomComboEdit::CMCancelMode(TMessageRecord& Message)
{
    inherited::CMCancelMode(Message);
    // LParam carries the control that started cancel mode. The edit itself, its pop-up, its button
    // or any control inside the pop-up keep the pop-up open; any other sender closes it without
    // accepting.
    auto* Sender = reinterpret_cast<TControl*>(Message.LParam);
    if (Sender == this || Sender == FPopup || Sender == FButton)
        return;
    if (FPopup && Sender && FPopup->ContainsControl(Sender))
        return;
    PopupCloseUp(FPopup, false);
}

// ---- pop-up -----------------------------------------------------------------------------------------

void TCustomComboEdit::OpenPopup(bool DisableEdit)
{
    // Does nothing without a pop-up, on a read-only edit, or when the pop-up is already shown.
    if (!FPopup || FReadOnly || FPopupVisible)
        return;
    const TPoint P = Parent() ? Parent()->ClientToScreen({Left(), Top()}) : TPoint{Left(), Top()};
    const int ScreenW = Screen ? Screen->Width() : 1024;
    const int ScreenH = Screen ? Screen->Height() : 768;
    const int PW = FPopup->Width(), PH = FPopup->Height();
    // The pop-up opens below the edit, or above it when it would pass the screen's bottom. For
    // example, with screen height 768, edit top 700, height 21 and pop-up height 160: 721 + 160 =
    // 881 > 768, so Y becomes 540.
    int Y = P.Y + Height();
    if (Y + PH > ScreenH)
        Y = P.Y - PH;
    int X = P.X;
    // Right alignment lines up the right edges and falls back to the left edge when that goes
    // off-screen. Left alignment shifts left only when the pop-up would overflow. The clamp then
    // keeps X between 0 and the screen width minus the pop-up width.
    if (FPopupAlign == epaRight) {
        X = P.X - (PW - Width());
        if (X < 0)
            X = P.X;
    } else if (P.X + PW > ScreenW) {
        X = P.X + Width() - PW;
    }
    X = std::clamp(X, 0, std::max(0, ScreenW - PW));
    // The value is written before showing; an empty text is passed as Null.
    PutPopupValue(Text().IsEmpty() ? Null() : Variant(Text()));
    if (CanFocus() && !Focused())
        SetFocus();
    ShowPopupAt({X, Y});
    FPopupVisible = true;
    // Only the mask edit's own read-only state is set here, and FReadOnly stays as it was.
    if (DisableEdit)
        TCustomMaskEdit::SetReadOnly(true);
}

void TCustomComboEdit::ShowPopupAt(TPoint Origin)
{
    // The VCL bounds are set before showing; SetWindowPos then raises the pop-up to the top
    // without activating it.
    FPopup->SetBounds(Origin.X, Origin.Y, FPopup->Width(), FPopup->Height());
    FPopup->SetVisible(true);
    SetWindowPos(FPopup->Handle(), HWND_TOPMOST, Origin.X, Origin.Y, 0, 0,
        SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The pop-up belongs to the edit's window, so that a modal window lets
    // it take the mouse.
    TWinControl* Top = this;
    while (Top->Parent())
        Top = Top->Parent();
    if (Top->HandleAllocated())
        SetWindowLong(FPopup->Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Top->Handle()));
}

void TCustomComboEdit::HidePopupWindow()
{
    // Hidden without activating another window; SetVisible keeps the control's own visibility in
    // step.
    if (FPopup->HandleAllocated())
        SetWindowPos(FPopup->Handle(), nullptr, 0, 0, 0, 0,
            SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FPopup->SetVisible(false);
}

bool TCustomComboEdit::CanAcceptPopupValue(Variant&)
{
    // The base edit accepts any value; the date edit asks OnAcceptDate.
    return true;
}

void TCustomComboEdit::ApplyPopupValue(const Variant& Value)
{
    const AnsiString S = Value.AsString();
    // The same text as before changes nothing and marks nothing modified.
    if (S == Text())
        return;
    // The text comes from the pop-up: the change is reported once it is
    // closed.
    SetText(S);
    SetModified(true);
    // Cleared before Change, so the change reaches the normal handling rather than
    // PopupTextChanged.
    FPopupVisible = false;
    Change();
}

void TCustomComboEdit::PutPopupValue(const Variant& Value)
{
    // The default transfer goes straight to the pop-up; the date edit overrides PutPopupValue to
    // pass a date.
    FPopup->WriteValue(Value);
}

Variant TCustomComboEdit::TakePopupValue()
{
    return FPopup->ReadValue();
}

void TCustomComboEdit::ClosePopupWindow(bool Accept)
{
    PopupCloseUp(FPopup, Accept);
}

void TCustomComboEdit::PopupCloseUp(TObject* /*Sender*/, bool Accept)
{
    // Returns at once when no pop-up is shown, which makes repeated closes from focus loss, cancel
    // mode and keys harmless.
    if (!FPopup || !FPopupVisible)
        return;
    // Ends any mouse capture, such as a held navigation button, before the pop-up is hidden.
    if (HWND Captured = GetCapture())
        SendMessage(Captured, WM_CANCELMODE, 0, 0);
    // The value is read while the pop-up still holds it, before hiding.
    Variant Value = TakePopupValue();
    HidePopupWindow();
    if (CanFocus() && !Focused())
        SetFocus();
    SetDirectInput(FDirectInput);
    Invalidate();
    // The value is written only when accepted, allowed by CanAcceptPopupValue (which may replace
    // it) and the edit is not read-only; an accepted value leaves the whole text selected.
    if (Accept && CanAcceptPopupValue(Value) && CanModifyText()) {
        ApplyPopupValue(Value);
        if (Focused())
            SelectAll();
    }
    // Cleared last, so Change keeps routing to PopupTextChanged until the value has been applied,
    // unless ApplyPopupValue cleared it earlier.
    FPopupVisible = false;
}

// ---- TFileDirEdit --------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TFileDirEdit)

TFileDirEdit::TFileDirEdit(TComponent* AOwner) : TCustomComboEdit(AOwner)
{
    // The default glyph kind uses the folder bitmap from DefaultGlyphBitmap.
    SetGlyphKind(gkDefault);
}

TFileDirEdit::~TFileDirEdit() = default;

TBitmap* TFileDirEdit::DefaultGlyphBitmap()
{
    return FileGlyph();
}

void TFileDirEdit::SetAcceptFiles(bool Value)
{
    if (FAcceptFiles == Value)
        return;
    FAcceptFiles = Value;
    // Registration needs a window. CreateWnd repeats it, because SetButtonWidth can recreate the
    // window.
    if (HandleAllocated())
        DragAcceptFiles(Handle(), Value);
}

void TFileDirEdit::CreateWnd()
{
    inherited::CreateWnd();
    if (FAcceptFiles)
        DragAcceptFiles(Handle(), true);
}

void TFileDirEdit::Dispatch(TMessage& Message)
{
    // Only WM_DROPFILES is handled here, and it is not passed on.
    if (Message.Msg != WM_DROPFILES) {
        inherited::Dispatch(Message);
        return;
    }
    auto Drop = reinterpret_cast<HDROP>(Message.WParam);
    struct Finish {
        HDROP D;
        // DragFinish runs on every way out, the refusal included.
        ~Finish() { DragFinish(D); }
    } Guard {Drop};
    // An index of 0xFFFFFFFF makes DragQueryFile return the number of dropped files. Without
    // multi-select, only the first one is taken.
    const UINT Count = DragQueryFile(Drop, 0xFFFFFFFF, nullptr, 0);
    const UINT Taken = MultiSelect() ? Count : std::min<UINT>(Count, 1);
    // A name that came with '?' for a character the program's text lacks
    // names another file: the drop is refused as the file dialogs refuse
    // such a choice, and the edit keeps what it held.
    for (UINT I = 0; I < Taken; ++I)
        if (!DragQueryFileFits(Drop, I)) {
            ShowFileNameCannotBeHeld(DragQueryFileName(Drop, I));
            return;
        }
    // Every name is checked before anything is cleared, so a refused drop leaves the dialog's file
    // list and the text untouched.
    ClearDroppedNames();
    // Names of any length: the whole path is taken.
    for (UINT I = 0; I < Taken; ++I)
        TakeDroppedName(DragQueryFileName(Drop, I));
    OnDropFiles(this);
}

// ---- TFilenameEdit -------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TFilenameEdit)

TFilenameEdit::TFilenameEdit(TComponent* AOwner)
    : TFileDirEdit(AOwner), FHistoryList(std::make_unique<TStringList>())
{
    // Starts as an open dialog showing all files, with read-only hidden and a title.
    CreateDialog(dkOpen);
    FDialog->SetFilter("All files (*.*)|*.*");
    FDialog->SetOptions({ofHideReadOnly});
    FDialog->SetTitle("Browse");
}

TFilenameEdit::~TFilenameEdit() = default;

TStrings* TFilenameEdit::HistoryList() const
{
    return FHistoryList.get();
}

void TFilenameEdit::CreateDialog(TFileDialogKind Kind)
{
    // The new dialog takes over the old one's settings, though not its selected Files list. It has
    // no owner; FDialog alone holds it.
    std::unique_ptr<TOpenDialog> New;
    switch (Kind) {
    case dkOpen: New = std::make_unique<TOpenDialog>(nullptr); break;
    case dkSave: New = std::make_unique<TSaveDialog>(nullptr); break;
    case dkOpenPicture: New = std::make_unique<TOpenPictureDialog>(nullptr); break;
    case dkSavePicture: New = std::make_unique<TSavePictureDialog>(nullptr); break;
    }
    if (FDialog) {
        New->SetDefaultExt(FDialog->DefaultExt());
        New->SetFileName(FDialog->FileName());
        New->SetFilter(FDialog->Filter());
        New->SetFilterIndex(FDialog->FilterIndex());
        New->SetInitialDir(FDialog->InitialDir());
        New->SetOptions(FDialog->Options());
        New->SetTitle(FDialog->Title());
    }
    FDialog = std::move(New);
    FDialogKind = Kind;
}

void TFilenameEdit::SetDialogKind(TFileDialogKind Value)
{
    if (FDialogKind != Value)
        CreateDialog(Value);
}

void TFilenameEdit::SetDialogOptions(TOpenOptions Value)
{
    FDialog->SetOptions(Value);
    // Turning off multi-select drops the names collected so far.
    if (!Value.Contains(ofAllowMultiSelect))
        FDialog->Files()->Clear();
}

bool TFilenameEdit::MultiSelect() const
{
    return FDialog->Options().Contains(ofAllowMultiSelect);
}

AnsiString TFilenameEdit::FileName() const
{
    const AnsiString T = Text();
    // A text naming an existing file is returned whole. Any other text is split as a command line,
    // and only the program part is returned.
    if (FileExists(T))
        return T;
    AnsiString Program, Params;
    SplitCommandText(T, Program, Params);
    return Program;
}

void TFilenameEdit::SetFileName(const AnsiString& Value)
{
    // An empty value clears the text without any check. Otherwise the program part must be a valid
    // file name, or EComboEditError is thrown with the value in the message.
    if (!Value.IsEmpty()) {
        AnsiString Program, Params;
        SplitCommandText(Value, Program, Params);
        if (!IsValidFileName(Program))
            throw EComboEditError(Format(SInvalidFilename, {Value}));
    }
    SetText(QuotedName(Value));
}

AnsiString TFilenameEdit::LongFormOfName() const
{
    return LongFileNameOf(FileName());
}

AnsiString TFilenameEdit::ShortFormOfName() const
{
    return ShortFileNameOf(FileName());
}

void TFilenameEdit::TakeDroppedName(const AnsiString& Name)
{
    // Without multi-select, each dropped name replaces the text. With it, only the first name goes
    // into the text, and every name is added to the dialog's Files.
    if (!MultiSelect()) {
        SetFileName(Name);
        return;
    }
    if (FDialog->Files()->Count() == 0)
        SetFileName(Name);
    FDialog->Files()->Add(Name);
}

void TFilenameEdit::ClearDroppedNames()
{
    FDialog->Files()->Clear();
}

void TFilenameEdit::RunButtonAction()
{
    // The inherited step fires OnButtonClick and toggles a pop-up if the edit has one.
    // OnBeforeDialog may then change the name or cancel.
    inherited::RunButtonAction();
    AnsiString Name = FileName();
    bool Action = true;
    OnBeforeDialog(this, Name, Action);
    if (!Action)
        return;
    // A name's existing folder becomes the starting folder. A name without a valid file part is
    // cleared, so "C:\Data\" opens the dialog in C:\Data with an empty name box.
    if (IsValidFileName(Name)) {
        const AnsiString Dir = ExcludeTrailingPathDelimiter(ExtractFilePath(Name));
        if (!Dir.IsEmpty() && FolderExists(Dir))
            FDialog->SetInitialDir(Dir);
        const AnsiString Part = ExtractFileName(Name);
        if (Part.IsEmpty() || !IsValidFileName(Part))
            Name = AnsiString();
    }
    FDialog->SetFileName(Name);
    FDialog->SetHelpContext(0);
    Action = FDialog->Execute();
    if (Action)
        Name = FDialog->FileName();
    if (CanFocus() && !Focused())
        SetFocus();
    // OnAfterDialog sees the chosen or kept name and may veto or change it. An accepted name is
    // quoted, marks the edit modified, and its folder becomes the next starting folder.
    OnAfterDialog(this, Name, Action);
    if (!Action)
        return;
    SetText(QuotedName(Name));
    SetModified(true);
    FDialog->SetInitialDir(ExtractFilePath(Name));
}

// ---- TCustomDateEdit -------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomDateEdit)

PRICETAGS_DEFINE_CLASS(TDateEdit)

TDateEdit::~TDateEdit() = default;

TCustomDateEdit::TCustomDateEdit(TComponent* AOwner)
    : TCustomComboEdit(AOwner), FCalendarHints(std::make_unique<TStringList>())
{
    // Hint changes go through CalendarHintsChanged, which trims the list to four entries and
    // reconfigures the pop-up.
    FCalendarHints->OnChange = TNotifyEvent(this, &TCustomDateEdit::CalendarHintsChanged);
    SetDefaultNumGlyphs(2);
    SetGlyphKind(gkDefault);
    // The mask is built before any pop-up exists, so its UpdatePopup does nothing.
    // CreatePopupCalendar configures the pop-up afterwards.
    RebuildDateMask();
    CreatePopupCalendar();
}

TCustomDateEdit::~TCustomDateEdit()
{
    // Deletes the pop-up calendar through SetPopup while the edit is still whole.
    SetPopup(nullptr);
}

TBitmap* TCustomDateEdit::DefaultGlyphBitmap()
{
    return DateGlyph();
}

bool TCustomDateEdit::FourDigitYear() const
{
    switch (FYearDigits) {
    case dyFour: return true;
    case dyTwo: return false;
    // dyDefault follows UseFourDigitYear; the final return only covers values outside the
    // enumeration.
    case dyDefault: return UseFourDigitYear();
    }
    return true;
}

bool TCustomDateEdit::ShowsGivenDate()
{
    // True while the text is still exactly the formatted stored date, so GetDate can return that
    // date without parsing the text again.
    return FShownDate != NoDate && Text() == FormatDateTime(FDateFormat, FShownDate);
}

TDateTime TCustomDateEdit::GetDate()
{
    if (ShowsGivenDate())
        return FShownDate;
    // ::Date() is today, not this class's date; an unreadable text yields today or NoDate
    // depending on FDefaultToday.
    const TDateTime Default = FDefaultToday ? ::Date() : NoDate;
    return TextToDateDef(FDateFormat, Text(), Default);
}

void TCustomDateEdit::SetDate(TDateTime Value)
{
    // NoDate or an invalid value becomes today when FDefaultToday is set, and no date otherwise.
    if (Value == NoDate || !IsValidDateValue(Value))
        Value = FDefaultToday ? ::Date() : NoDate;
    // The old date is read before the text changes, and Modified is set only when the date read
    // back differs from it.
    const TDateTime Old = GetDate();
    // The day alone, as the text shows it.
    Word Y = 0, M = 0, D = 0;
    if (Value != NoDate)
        DecodeDate(Value, Y, M, D);
    // Decoding and encoding drop the time of day, so a value of 45000.75 is stored as 45000.
    FShownDate = Value == NoDate ? NoDate : EncodeDate(Y, M, D);
    SetText(Value == NoDate ? AnsiString() : FormatDateTime(FDateFormat, Value));
    SetModified(GetDate() != Old);
}

void TCustomDateEdit::SetDateAndSelect(TDateTime Value)
{
    SetDate(Value);
    // Only in direct input is the whole text selected afterwards.
    if (FDirectInput)
        SelectAll();
}

void TCustomDateEdit::RebuildDateMask()
{
    // The current date is read first (skipped while no format exists yet, as on the first call)
    // and written back after the mask change, so the text follows the new format.
    const TDateTime D = FDateFormat.IsEmpty() ? NoDate : GetDate();
    // The format is cut to at most 10 characters.
    const AnsiString F = DateFormatFor(FourDigitYear()).SubString(1, 10);
    const AnsiString M = DateMaskFor(FBlanksChar, FourDigitYear());
    if (F != FDateFormat || M != EditMask()) {
        // The mask is cleared before the format changes, and FFormatting keeps those text changes
        // from reaching Change.
        FFormatting = true;
        SetEditMask("");
        FDateFormat = F;
        SetEditMask(M);
        FFormatting = false;
    }
    UpdatePopup();
    SetDate(D);
}

void TCustomDateEdit::CreateWnd()
{
    inherited::CreateWnd();
    // Rebuilt on each window creation, so the format follows the date settings current at that
    // time.
    RebuildDateMask();
}

void TCustomDateEdit::SetBlanksChar(char Value)
{
    // Control characters are replaced by a space.
    if (static_cast<unsigned char>(Value) < ' ')
        Value = ' ';
    if (Value == FBlanksChar)
        return;
    FBlanksChar = Value;
    RebuildDateMask();
}

void TCustomDateEdit::SetYearDigits(TYearDigits Value)
{
    if (Value == FYearDigits)
        return;
    FYearDigits = Value;
    RebuildDateMask();
}

void TCustomDateEdit::SetDefaultToday(bool Value)
{
    FDefaultToday = Value;
}

TStrings* TCustomDateEdit::CalendarHints() const
{
    return FCalendarHints.get();
}

void TCustomDateEdit::SetCalendarHints(TStrings* Value)
{
    FCalendarHints->Assign(Value);
}

void TCustomDateEdit::CalendarHintsChanged(TObject* /*Sender*/)
{
    if (FCalendarHints->Count() > 4) {
        // The handler is detached while trimming, so the deletions cause no nested calls; the
        // pop-up is then updated once.
        const TNotifyEvent Saved = FCalendarHints->OnChange;
        FCalendarHints->OnChange = nullptr;
        while (FCalendarHints->Count() > 4)
            FCalendarHints->Delete(FCalendarHints->Count() - 1);
        FCalendarHints->OnChange = Saved;
    }
    UpdatePopup();
}

void TCustomDateEdit::SetPopupColor(TColor Value)
{
    // Kept so that a pop-up created later gets the same colour.
    FPopupColor = Value;
    if (FPopup)
        FPopup->SetColor(Value);
}

void TCustomDateEdit::SetStartOfWeek(TDayOfWeekName Value)
{
    FStartOfWeek = Value;
    UpdatePopup();
}

void TCustomDateEdit::SetWeekends(TDaysOfWeek Value)
{
    FWeekends = Value;
    UpdatePopup();
}

void TCustomDateEdit::SetWeekendColor(TColor Value)
{
    FWeekendColor = Value;
    UpdatePopup();
}

void TCustomDateEdit::SetCalendarStyle(TCalendarStyle Value)
{
    if (Value == FCalendarStyle)
        return;
    FCalendarStyle = Value;
    // The dialog style deletes the pop-up, so RunButtonAction falls through to the dialog;
    // switching back builds a fresh pop-up calendar.
    if (Value == csDialog)
        SetPopup(nullptr);
    else
        CreatePopupCalendar();
}

void TCustomDateEdit::CreatePopupCalendar()
{
    // SetPopup takes ownership and deletes any pop-up held before.
    TPopupCalendar* P = MakePopupCalendar(this);
    P->SetColor(FPopupColor);
    SetPopup(P);
    UpdatePopup();
}

TPopupCalendar* TCustomDateEdit::PopupCalendar() const
{
    // nullptr when there is no pop-up or it is some other kind of pop-up window.
    return dynamic_cast<TPopupCalendar*>(FPopup);
}

void TCustomDateEdit::UpdatePopup()
{
    if (FPopup)
        ConfigurePopupCalendar(FPopup, FStartOfWeek, FWeekends, FWeekendColor, FCalendarHints.get(), FourDigitYear());
}

void TCustomDateEdit::RunButtonAction()
{
    if (FCalendarStyle != csDialog) {
        inherited::RunButtonAction();
        return;
    }
    OnButtonClick(this);
    // NoDate is passed as it stands; the dialog then shows today. OnAcceptDate may change the
    // picked date or veto it before it is set.
    TDateTime D = GetDate();
    const bool Picked = PickDateInDialog(D, FDialogTitle, FStartOfWeek, FWeekends, FWeekendColor, FCalendarHints.get());
    if (CanFocus() && !Focused())
        SetFocus();
    if (!Picked)
        return;
    bool Action = true;
    OnAcceptDate(this, D, Action);
    if (!Action)
        return;
    SetDate(D);
    if (Focused())
        SelectAll();
}

bool TCustomDateEdit::CanAcceptPopupValue(Variant& Value)
{
    // Without an OnAcceptDate handler, every value is taken. Otherwise the handler can veto it,
    // and an empty Variant reaches the handler as NoDate.
    if (!OnAcceptDate.Assigned())
        return true;
    TDateTime D = VarIsClear(Value) ? NoDate : Value.AsDateTime();
    bool Action = true;
    OnAcceptDate(this, D, Action);
    // The handler's date replaces the value that ApplyPopupValue will set.
    if (Action)
        Value = Variant(D);
    return Action;
}

void TCustomDateEdit::ApplyPopupValue(const Variant& Value)
{
    SetDate(VarIsClear(Value) ? NoDate : Value.AsDateTime());
    // Cleared before Change, so the change is reported normally; SetDate sets Modified only when
    // the day differs, so picking the same day reports nothing.
    FPopupVisible = false;
    if (Modified())
        Change();
}

void TCustomDateEdit::PutPopupValue(const Variant&)
{
    // The given value is ignored. The calendar opens on the stored date, or the parsed text, or
    // today when neither gives a date.
    TDateTime D = FShownDate;
    if (!ShowsGivenDate() && (!TryTextToDate(FDateFormat, Text(), D) || D == NoDate))
        D = ::Date();
    FPopup->WriteValue(Variant(D));
}

void TCustomDateEdit::KeyDown(Word& Key, TShiftState Shift)
{
    // Only Shift, Ctrl and Alt count, both for the click shortcut and for the calendar keys.
    const TShiftState Mods = Shift * TShiftState {ssShift, ssCtrl, ssAlt};
    const bool IsClickKey = FClickKey != 0 && ShortCut(Key, Mods) == FClickKey;
    // The click key is not intercepted, so the base edit can toggle the pop-up with it. While the
    // pop-up is open, the navigation keys go to the calendar and are consumed, even when the
    // pop-up is not a TPopupCalendar.
    if (!IsClickKey && FPopupVisible) {
        switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_ADD:
        case VK_SUBTRACT:
            if (TPopupCalendar* P = PopupCalendar())
                P->HandleKey(Key, Mods);
            Key = 0;
            return;
        default:
            break;
        }
    }
    // With direct input and no modifiers, keypad plus and minus step one day; a missing date steps
    // from today. For example, 31 January plus one gives 1 February.
    if (Mods.Empty() && FDirectInput && (Key == VK_ADD || Key == VK_SUBTRACT)) {
        TDateTime D = GetDate();
        if (D == NoDate)
            D = ::Date();
        // A step past 31.12.9999 or before 01.01.0001 is no date, which
        // SetDate would turn into today (or none): the edit keeps its day.
        const TDateTime Next = D + (Key == VK_ADD ? 1 : -1);
        SetDateAndSelect(IsValidDateValue(Next) ? Next : D);
        Key = 0;
        return;
    }
    inherited::KeyDown(Key, Shift);
}

void TCustomDateEdit::KeyPress(char& Key)
{
    // The characters '+' and '-' are only consumed here. A day step comes from VK_ADD and
    // VK_SUBTRACT in KeyDown, while 'T' or 't' gives today.
    const bool Nav = Key == '+' || Key == '-' || Key == 'T' || Key == 't';
    if (Nav && FPopupVisible) {
        if (TPopupCalendar* P = PopupCalendar())
            P->HandleChar(Key);
        Key = 0;
        return;
    }
    if (Nav && FDirectInput) {
        if (Key == 'T' || Key == 't')
            SetDateAndSelect(::Date());
        Key = 0;
        return;
    }
    inherited::KeyPress(Key);
}

void TCustomDateEdit::CMExit(TMessageRecord& Message)
{
    // Skipped at design time. The stored date is kept when the text still shows it, and a text
    // with anything typed is parsed.
    if (FCheckOnExit && !ComponentState().Contains(csDesigning)) {
        // A cleared edit is left holding no date, as it reads: only a text
        // typed into it is checked.
        TDateTime D = NoDate;
        if (ShowsGivenDate())
            D = FShownDate;
        else if (!HoldsNoDateText(Text(), FBlanksChar))
            D = TextToDate(FDateFormat, Text());
        FFormatting = true;
        // FFormatting silences Change during SetDate, and the guard clears it again on every way
        // out, a throw included.
        struct Done {
            bool& F;
            ~Done() { F = false; }
        } Guard {FFormatting};
        SetDate(D);
    }
    inherited::CMExit(Message);
}

void TCustomDateEdit::Change()
{
    // Changes made while reformatting or rebuilding the mask are not reported.
    if (FFormatting)
        return;
    inherited::Change();
}
