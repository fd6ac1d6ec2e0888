/*
 * Builds and runs the program's modal message window. BuildControls creates the controls in code,
 * FormCreate picks the owner window and fixes the size limits, and the setters fill in the style,
 * header, title, text, list and buttons before the window is shown. On show, FormShow starts the
 * focus timer and the optional countdown, then calls ArrangeLayout. ArrangeLayout measures the
 * texts, has ArrangeButtons create and size the buttons, sizes and centres the window, and leaves
 * PlaceButtons to position the buttons and focus one. Button clicks, Escape, Ctrl+Enter and the
 * countdown record the answering button's number in FPressed.
 */
#include "common/components/WMsgs.h"

#include "common/base/Funcs.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "platform/classes/Strings.h"
#include "platform/winapi/EndSession.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Raised by setButtons for an argument that is neither text nor the leading integer, including an
// integer given after the first place.
const char* const SButtonsError = "FMsg.setButtons: Ошибка в параметрах";

/// Vertical space a panel's bevels and border take on each side.
int PanelFrame(const TPanel* P)
{
    // For pnHeader as built: border 4, plus the lowered inner bevel of 2, with no outer bevel,
    // gives 6.
    int Frame = P->BorderWidth();
    if (P->BevelInner() != bvNone)
        Frame += P->BevelWidth();
    if (P->BevelOuter() != bvNone)
        Frame += P->BevelWidth();
    return Frame;
}

/// Text with a line break put into every word wider than Width pixels in
/// Font, after the last character that keeps the line within Width (one
/// character a line at least). A word-wrapped label breaks only between
/// words, so a long file name without blanks ran past both edges of the
/// window and the operator could not read which file was meant.
AnsiString BreakWideWords(const AnsiString& Text, TFont* Font, int Width)
{
    // Only blanks, tabs and line ends separate words; any other character, punctuation included,
    // belongs to the word.
    const auto Separates = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
    AnsiString Result;
    int I = 1;
    while (I <= Text.Length()) {
        if (Separates(Text[I])) {
            // Separators are copied one by one, so runs of blanks and existing line breaks survive
            // unchanged.
            Result += Text[I++];
            continue;
        }
        int End = I;
        while (End <= Text.Length() && !Separates(Text[End]))
            ++End;
        const AnsiString Word = Text.SubString(I, End - I);
        I = End;
        // A word that fits is kept whole; only wider ones are split.
        if (TextSize(Word, Font).X <= Width) {
            Result += Word;
            continue;
        }
        AnsiString Line;
        for (int K = 1; K <= Word.Length(); ++K) {
            // The test is on the grown line, not on the sum of character widths. Example: Width
            // 100, each character 30 px, word "abcde": "abc" is 90, "abcd" would be 120, so
            // "abc\r\n" is emitted and "de" follows. The empty-line check keeps one character on a
            // line even when it alone is wider than Width.
            if (!Line.IsEmpty() && TextSize(Line + Word[K], Font).X > Width) {
                Result += Line + "\r\n";
                Line = AnsiString();
            }
            Line += Word[K];
        }
        Result += Line;
    }
    return Result;
}

/// A caption among the arguments: a string, a C string or a character,
/// whose text ArgToStr gives as it stands.
bool IsTextArg(const TVarRec& Arg)
{
    // Integers and other types are not captions; setButtons raises for them unless the integer
    // comes first.
    return Arg.VType == vtAnsiString || Arg.VType == vtPChar || Arg.VType == vtChar;
}

/// The owner window of a new message window: the active form (another
/// message window passes it on to the next form), else the first form,
/// else the main form.
TCustomForm* OwnerFormFor(TFormMessage* Self)
{
    // Message windows are recognised by class name, so a message window shown over another skips
    // it as owner.
    auto IsMsgWindow = [](TCustomForm* F) { return F && F->ClassName() == "TFormMsgWindow"; };
    // The window itself never becomes its own owner; nullptr makes FormCreate leave the owner
    // unset.
    auto Usable = [Self](TCustomForm* F) { return F && F != Self ? F : nullptr; };
    TCustomForm* Active = Usable(Screen->ActiveForm());
    if (Active && !IsMsgWindow(Active))
        return Active;
    // The active form is a message window here: take the second screen form, unless that is this
    // window, else the main form.
    if (Active)
        return Screen->FormCount() >= 2 ? Usable(Screen->Forms(1)) : Application->MainForm();
    // With no usable active form, take the first screen form, stepping to the second when the
    // first is a message window.
    if (Screen->FormCount() >= 2) {
        TCustomForm* First = Screen->Forms(0);
        return Usable(IsMsgWindow(First) ? Screen->Forms(1) : First);
    }
    return Application->MainForm();
}

} // namespace

// Decides the button set by precedence: the OkCancel pair, then YesNo, then Yes, No, Ok and Cancel
// alone. Example: 64|8|2 (error, No, Cancel) has no pair flag and no Yes, so No wins, giving 64|8
// = 72.
Word NormaliseMsgStyle(Word Style)
{
    Word Buttons;
    if (Style & MsgStyleOkCancel)
        Buttons = MsgStyleOk | MsgStyleCancel;
    else if (Style & MsgStyleYesNo)
        Buttons = MsgStyleYes | MsgStyleNo;
    else if (Style & MsgStyleYes)
        Buttons = MsgStyleYes;
    else if (Style & MsgStyleNo)
        Buttons = MsgStyleNo;
    else if (Style & MsgStyleOk)
        Buttons = MsgStyleOk;
    else if (Style & MsgStyleCancel)
        Buttons = MsgStyleCancel;
    else
        Buttons = MsgStyleOk;
    // Mask 0x3F clears all six button bits, both pair flags among them, before the chosen buttons
    // are put back; the look bits 64, 128 and 256 pass through.
    return Word((Style & ~Word(0x3F)) | Buttons);
}

AnsiString MsgStyleHeader(Word Style)
{
    // Error is tested before warning and warning before choice, so a style with several look bits
    // gets the first one's header.
    if (Style & MsgStyleError)
        return "Ошибка !!!"_a;
    if (Style & MsgStyleWarning)
        return "Внимание !!!"_a;
    if (Style & MsgStyleChoice)
        return "Выбор"_a;
    return "Сообщение"_a;
}

PRICETAGS_DEFINE_CLASS(TFormMessage)

TFormMessage::TFormMessage(TComponent* AOwner) : TForm(AOwner)
{
    {
        // The scope spans only the control building; FormCreate and the OnCreate handler run after
        // it ends.
        const LoadingScope Loading(this);
        BuildControls();
    }
    FormCreate();
    DoCreate();
}

TFormMessage::~TFormMessage()
{
    // Stops both timers before the form and its owned timers are torn down, so no tick reaches a
    // half-destroyed window.
    Timer1->SetEnabled(false);
    TimerStop->SetEnabled(false);
}

void TFormMessage::BuildControls()
{
    SetName("FormMessage");
    SetCaption("Сообщение"_a);
    SetBorderIcons({});
    SetBorderStyle(bsSingle);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    // These design sizes and the label and list bounds are provisional; FormCreate and
    // ArrangeLayout resize and reposition everything before the window is seen.
    SetClientWidth(424);
    SetClientHeight(242);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);

    pnHeader = new TPanel(this);
    pnHeader->SetName("pnHeader");
    pnHeader->SetParent(this);
    pnHeader->SetAlign(alTop);
    pnHeader->SetHeight(37);
    pnHeader->SetBevelInner(bvLowered);
    pnHeader->SetBevelOuter(bvNone);
    pnHeader->SetBevelWidth(2);
    pnHeader->SetBorderWidth(4);
    pnHeader->SetCaption("");

    lbTimer = new TExLabel(this);
    lbTimer->SetName("lbTimer");
    lbTimer->SetParent(pnHeader);
    lbTimer->SetAlign(alLeft);
    // The starting width only; FormShow widens it to the countdown text.
    lbTimer->SetWidth(13);
    lbTimer->SetTag(101);
    lbTimer->SetAlignment(taCenter);
    lbTimer->SetVisible(false);
    lbTimer->SetCaption("");

    lbHeader = new TExLabel(this);
    lbHeader->SetName("lbHeader");
    lbHeader->SetParent(pnHeader);
    lbHeader->SetAlign(alClient);
    lbHeader->SetAlignment(taCenter);
    lbHeader->SetLayout(tlCenter);
    lbHeader->SetTag(101);
    lbHeader->SetCaption("Внимание !!!"_a);
    lbHeader->SetColor(clTeal);
    lbHeader->Font()->SetName("Times New Roman");
    lbHeader->Font()->SetHeight(-21);
    lbHeader->Font()->SetColor(clAqua);
    lbHeader->SetTextStyle(tsShadow);
    lbHeader->SetShadowColor(clBlack);

    pnButton = new TScrollBox(this);
    pnButton->SetName("pnButton");
    pnButton->SetParent(this);
    pnButton->SetAlign(alBottom);
    pnButton->SetHeight(41);
    pnButton->SetBorderStyle(bsNone);

    sb = new TScrollBox(this);
    sb->SetName("sb");
    sb->SetParent(this);
    sb->SetAlign(alClient);
    sb->SetBorderStyle(bsNone);

    lbWarnInform = new TLabel(this);
    lbWarnInform->SetName("lbWarnInform");
    lbWarnInform->SetParent(sb);
    lbWarnInform->SetAutoSize(false);
    lbWarnInform->SetBounds(4, 4, 413, 19);
    lbWarnInform->SetTag(2);
    lbWarnInform->SetWordWrap(true);
    lbWarnInform->Font()->SetName("Times New Roman");
    lbWarnInform->Font()->SetHeight(-16);
    lbWarnInform->Font()->SetStyle({fsBold});
    lbWarnInform->SetCaption("Заголовок :"_a);

    bv = new TBevel(this);
    bv->SetName("bv");
    bv->SetParent(sb);
    bv->SetBounds(8, 28, 405, 2);

    cbList = new TComboBox(this);
    cbList->SetName("cbList");
    cbList->SetParent(sb);
    cbList->SetStyle(csDropDownList);
    cbList->SetBounds(16, 40, 405, cbList->Height());
    cbList->SetVisible(false);
    cbList->OnChange = TNotifyEvent(this, &TFormMessage::cbListChange);

    lbWarn = new TLabel(this);
    lbWarn->SetName("lbWarn");
    lbWarn->SetParent(sb);
    lbWarn->SetAutoSize(false);
    lbWarn->SetBounds(4, 72, 413, 19);
    lbWarn->SetAlignment(taCenter);
    lbWarn->SetTag(2);
    lbWarn->SetWordWrap(true);
    lbWarn->Font()->SetName("Times New Roman");
    lbWarn->Font()->SetHeight(-16);
    lbWarn->Font()->SetStyle({fsBold});
    lbWarn->Font()->SetColor(clMaroon);
    lbWarn->SetCaption("Сообщение"_a);

    btCancelApp = new TBitBtn(this);
    btCancelApp->SetName("btCancelApp");
    btCancelApp->SetParent(sb);
    btCancelApp->SetBounds(392, 0, 25, 25);
    btCancelApp->SetCaption("X");
    btCancelApp->SetHint("Прекратить работу программы"_a);
    btCancelApp->SetShowHint(true);
    btCancelApp->SetVisible(false);
    btCancelApp->OnClick = TNotifyEvent(this, &TFormMessage::btCancelAppClick);

    btOk = new TBitBtn(this);
    btOk->SetName("btOk");
    btOk->SetParent(pnButton);
    btOk->SetBounds(28, 8, 97, 25);
    btOk->SetCaption("Ok");
    // The modal result ends the modal loop on a click, while the OnClick handler records the
    // button number.
    btOk->SetModalResult(mrOk);
    btOk->OnClick = TNotifyEvent(this, &TFormMessage::btOkClick);

    btCancel = new TBitBtn(this);
    btCancel->SetName("btCancel");
    btCancel->SetParent(pnButton);
    btCancel->SetBounds(132, 8, 97, 25);
    btCancel->SetCancel(true);
    btCancel->SetCaption("Отмена"_a);
    btCancel->SetModalResult(mrCancel);
    btCancel->OnClick = TNotifyEvent(this, &TFormMessage::btCancelClick);

    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetInterval(3000);
    Timer1->SetEnabled(false);
    Timer1->OnTimer = TNotifyEvent(this, &TFormMessage::Timer1Timer);

    TimerStop = new TTimer(this);
    TimerStop->SetName("TimerStop");
    TimerStop->SetEnabled(false);
    TimerStop->OnTimer = TNotifyEvent(this, &TFormMessage::TimerStopTimer);

    OnShow = TNotifyEvent(this, &TFormMessage::FormShow);
    OnKeyDown = TKeyEvent(this, &TFormMessage::FormKeyDown);
}

void TFormMessage::FormCreate()
{
    Application->ProcessMessages();
    // Parenting through GWL_HWNDPARENT keeps the message window above the form chosen by
    // OwnerFormFor.
    if (TCustomForm* Owner = OwnerFormFor(this))
        SetWindowLong(Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Owner->Handle()));
    Timer1->SetEnabled(false);
    TimerStop->SetEnabled(false);
    FCaptions = std::make_unique<TStringList>();
    FButtonPanelHeight = pnButton->Height();
    const TRect Work = Screen->WorkAreaRect();
    // The smallest client area is 384 x 204 plus the 16 margin that ArrangeLayout adds, which is
    // 400 x 220.
    FMinClientWidth = 400 - 16;
    FMinClientHeight = 220 - 16;
    // Ninety percent of the work area less the window frame, less 16 for margins. Example: a work
    // area 1920 wide with a 6 px frame gives MulDiv(1914, 9, 10) - 16 = 1723 - 16 = 1707.
    FMaxClientWidth = MulDiv(Work.Width() - (Width() - ClientWidth()), 9, 10) - 16;
    FMaxClientHeight = MulDiv(Work.Height() - (Height() - ClientHeight()), 9, 10) - 16;
    SetClientHeight(FMinClientHeight);
    SetClientWidth(FMinClientWidth);
    lbWarnInform->SetLeft(8);
    lbWarn->SetLeft(8);
    Reset();
    SetComponentsFonts(this, {});
}

void TFormMessage::Reset()
{
    // A Pressed of -1 means no answer yet; a caller that reads -1 after the window ends knows it
    // closed without a button.
    FPressed = -1;
    FListIndex = -1;
    FDefaultButton = 1;
    FCancelButton = 0;
    FFormColor = clBtnFace;
    FFormFontColor = clWindowText;
    FHeaderColor = clBtnFace;
    FHeaderFontColor = clHighlightText;
    FHeaderShadowColor = clGrayText;
    FTitleFontColor = clWindowText;
    FTextFontColor = clWindowText;
    lbWarn->SetCaption("");
    lbWarnInform->SetCaption("");
    btOk->SetVisible(true);
    SetActiveControl(btOk);
    ClearGenerated();
    FVertical = false;
    // Zeroing FStyle first means SetStyle never skips, even when the old style was already Ok, so
    // the default colours set above reach the controls through ApplyColours.
    FStyle = 0;
    SetStyle(MsgStyleOk);
    SetKeyPreview(true);
    lbHeader->SetTransparent(false);
}

void TFormMessage::ClearGenerated()
{
    // Each object is a button created by ArrangeButtons, or null for captions not yet laid out;
    // deleting null does nothing.
    for (int I = 0; I < FCaptions->Count(); ++I)
        delete FCaptions->Objects(I);
    FCaptions->Clear();
}

int TFormMessage::GeneratedCount() const
{
    return FCaptions->Count();
}

TBitBtn* TFormMessage::Generated(int Index) const
{
    return static_cast<TBitBtn*>(FCaptions->Objects(Index));
}

void TFormMessage::SetStyle(Word NewStyle)
{
    // Changing the style of a shown window closes it first; the new style applies at the next
    // show.
    if (Visible())
        Close();
    // Zero is never treated as unchanged: it normalises to Ok and is applied.
    if (NewStyle != 0 && NewStyle == FStyle)
        return;
    FStyle = NormaliseMsgStyle(NewStyle);
    SetKeyPreview(true);
    btCancelApp->SetVisible(false);
    if (FStyle & MsgStyleError) {
        lbHeader->SetCaption(MsgStyleHeader(FStyle));
        FHeaderColor = clRed;
        FHeaderFontColor = clYellow;
        FHeaderShadowColor = clBlack;
        FTitleFontColor = clNavy;
        FTextFontColor = clMaroon;
        // The button that ends the program appears only on error windows, and there only when
        // gDeveloperMode is set.
        btCancelApp->SetVisible(gDeveloperMode);
    } else if (FStyle & (MsgStyleWarning | MsgStyleChoice)) {
        lbHeader->SetCaption(MsgStyleHeader(FStyle));
        FHeaderColor = clTeal;
        FHeaderFontColor = clAqua;
        FHeaderShadowColor = clBlack;
        FTitleFontColor = clNavy;
    } else {
        // A plain message keeps whatever colours are currently held, such as those from Reset.
        lbHeader->SetCaption(MsgStyleHeader(FStyle));
    }
    ApplyColours();
}

void TFormMessage::ApplyColours()
{
    SetColor(FFormColor);
    Font()->SetColor(FFormFontColor);
    lbHeader->SetColor(FHeaderColor);
    lbHeader->Font()->SetColor(FHeaderFontColor);
    lbHeader->SetShadowColor(FHeaderShadowColor);
    lbWarnInform->Font()->SetColor(FTitleFontColor);
    lbWarn->Font()->SetColor(FTextFontColor);
}

void TFormMessage::SetHeader(const AnsiString& S)
{
    lbHeader->SetCaption(S);
}

void TFormMessage::SetTitle(const AnsiString& S)
{
    // The title is stored with its "\n" escapes turned into line breaks, so GetTitle returns the
    // converted text.
    lbWarnInform->SetCaption(UnescapeNewLines(S));
}

AnsiString TFormMessage::GetTitle() const
{
    return lbWarnInform->Caption();
}

void TFormMessage::SetWarnText(const AnsiString& S)
{
    lbWarn->SetCaption(UnescapeNewLines(S));
}

AnsiString TFormMessage::GetWarnText() const
{
    return lbWarn->Caption();
}

void TFormMessage::setButtons(TVarRecs Buttons)
{
    ClearGenerated();
    int Index = 0;
    for (const TVarRec& Arg : Buttons) {
        // Only the first argument may be an integer. Example: 0x0302 makes button 2 the default
        // and button 3 the cancel one. A zero high byte leaves the cancel button as it was, and
        // ArrangeButtons then uses the last caption.
        if (Index == 0 && (Arg.VType == vtInteger || Arg.VType == vtInt64)) {
            const Int64 V = Arg.VType == vtInteger ? Arg.VInteger : Arg.VInt64;
            FDefaultButton = int(V & 0xFF);
            if ((V >> 8) & 0xFF)
                FCancelButton = int((V >> 8) & 0xFF);
        } else if (IsTextArg(Arg)) {
            FCaptions->Add(ArgToStr(Arg, AnsiString()));
        } else {
            RaiseAppError(SButtonsError);
        }
        ++Index;
    }
    // One element, caption or integer, switches the style to the Yes/No pair; SetStyle normalises
    // that into Yes plus No.
    if (Buttons.size() == 1)
        SetStyle(Word((FStyle & ~MsgStyleOkCancel) | MsgStyleYesNo));
}

void TFormMessage::SetList(TStrings* Items)
{
    if (!Items || Items->Count() == 0) {
        cbList->SetVisible(false);
        cbList->Items()->Clear();
        return;
    }
    cbList->Items()->Assign(Items);
    // The first item's object slot carries the preset index as an integer. Example: a value of 7
    // with three items is clamped to 2, and a negative value to 0.
    const auto Preset = static_cast<int>(reinterpret_cast<intptr_t>(Items->Objects(0)));
    cbList->SetItemIndex(std::clamp(Preset, 0, Items->Count() - 1));
    cbList->SetVisible(true);
    // Called directly so ListIndex matches the preset even when the operator never touches the
    // list.
    cbListChange(cbList);
}

TPoint TFormMessage::MeasureLabel(TLabel* Label, int Width) const
{
    return TextSizeWrapped(Label->Caption(), Label->Font(), Width);
}

int TFormMessage::ArrangeButtons()
{
    if (FCaptions->Count() == 0) {
        // With no captions, the two standard buttons show as the style bits ask, and the panel
        // returns to its built height.
        btOk->SetVisible(FStyle & (MsgStyleOk | MsgStyleYes));
        btCancel->SetVisible(FStyle & (MsgStyleCancel | MsgStyleNo));
        // Yes or No in the style renames Ok to "Да"; No also renames Cancel to "Нет".
        btOk->SetCaption(FStyle & (MsgStyleYes | MsgStyleNo | MsgStyleYesNo) ? "Да"_a
                                                                                 : AnsiString("Ok"));
        if (btCancel->Visible()) {
            // A visible standard Cancel is always number 2, overriding any cancel byte from
            // setButtons.
            FCancelButton = 2;
            btCancel->SetCaption(FStyle & (MsgStyleNo | MsgStyleYesNo) ? "Нет"_a : "Отменить"_a);
        }
        pnButton->SetHeight(FButtonPanelHeight);
        return FMinClientWidth;
    }
    btOk->SetVisible(false);
    btCancel->SetVisible(false);
    int X = 16;
    int Tallest = 0;
    int Widest = 0;
    for (int I = 0; I < FCaptions->Count(); ++I) {
        auto* B = new TBitBtn(this);
        const TPoint Size = TextSize(FCaptions->Strings(I), Font());
        // Each button is 16 px wider than its caption and at least as tall as the standard Ok, and
        // the buttons are laid left to right with 16 px gaps.
        B->SetBounds(X, btOk->Top(), Size.X + 16, std::max(Size.Y + 8, btOk->Height()));
        B->SetCaption(FCaptions->Strings(I));
        B->SetTag(I + 1);
        B->OnClick = TNotifyEvent(this, &TFormMessage::WhatButtonClick);
        B->SetParent(pnButton);
        // The caption list now holds the button, so Generated and ClearGenerated can reach it.
        FCaptions->SetObjects(I, B);
        X += B->Width() + 16;
        Tallest = std::max(Tallest, B->Height());
        Widest = std::max(Widest, B->Width());
    }
    if (FCancelButton == 0)
        FCancelButton = FCaptions->Count();
    // A row wider than halfway between the smallest and largest client width is stacked instead.
    // Example: limits 384 and 1707 give a threshold of 1045, so a row ending past 1029 becomes
    // vertical.
    FVertical = X + 16 > (FMinClientWidth + FMaxClientWidth) / 2;
    if (!FVertical) {
        pnButton->SetHeight(Tallest + 2 * btOk->Top());
        // X already includes the trailing 16 px gap, which ArrangeLayout subtracts again.
        return X;
    }
    // Stacked buttons share one width: the widest caption's, but at least twice a standard
    // button's height, plus 4. With a 25 px Ok that is at least 54.
    const int W = std::max(Widest, 2 * btOk->Height()) + 4;
    int Y = btOk->Top();
    for (int I = 0; I < FCaptions->Count(); ++I) {
        TBitBtn* B = Generated(I);
        B->SetBounds(0, Y, W, B->Height());
        B->SetMargin(4);
        Y += B->Height() + 4;
    }
    const int Stack = Y - 4 + btOk->Top();
    // The stack's height with top and bottom margins, capped at two thirds of the work area
    // height.
    pnButton->SetHeight(std::min(Screen->WorkAreaHeight() * 2 / 3, std::max(Stack, 2 * btOk->Top())));
    return W + 32;
}

void TFormMessage::PlaceButtons()
{
    const int PanelWidth = pnButton->ClientWidth();
    if (FCaptions->Count() == 0) {
        if (btOk->Visible() && btCancel->Visible()) {
            // The pair keeps the gap it was built with (132 - 28 - 97 = 7 px) and is centred as
            // one row.
            const int Gap = btCancel->Left() - btOk->Left() - btOk->Width();
            const int Row = btOk->Width() + Gap + btCancel->Width();
            btOk->SetLeft((PanelWidth - Row) / 2);
            btCancel->SetLeft(btOk->Left() + btOk->Width() + Gap);
        } else if (btOk->Visible()) {
            btOk->SetLeft((PanelWidth - btOk->Width()) / 2);
        } else if (btCancel->Visible()) {
            btCancel->SetLeft((PanelWidth - btCancel->Width()) / 2);
        }
        // Cancel takes the focus when it is the default or stands alone; otherwise Ok does.
        if (btCancel->Visible() && (FDefaultButton == 2 || !btOk->Visible()))
            SetActiveControl(btCancel);
        else
            SetActiveControl(btOk);
        return;
    }
    const int Count = FCaptions->Count();
    if (!FVertical) {
        int Widest = 0;
        for (int I = 0; I < Count; ++I)
            Widest = std::max(Widest, Generated(I)->Width());
        const int Row = Generated(Count - 1)->Left() + Generated(Count - 1)->Width() - 16;
        const int Even = Count * Widest + (Count - 1) * 16;
        // Equal widths are used only when both the current row and the equal-width row fit.
        // Example: a panel 400 wide with buttons 80 and 60 wide: the row spans 156 and the equal
        // row 176, so both become 80, at 16 and 112. Centring then shifts them by (400 - 176) / 2
        // - 16 = 96.
        if (Row < PanelWidth - 16 && Even <= PanelWidth - 32) {
            int X = 16;
            for (int I = 0; I < Count; ++I) {
                Generated(I)->SetBounds(X, Generated(I)->Top(), Widest, Generated(I)->Height());
                X += Widest + 16;
            }
        }
        const int Used = Generated(Count - 1)->Left() + Generated(Count - 1)->Width() -
                         Generated(0)->Left();
        const int Shift = (PanelWidth - Used) / 2 - Generated(0)->Left();
        for (int I = 0; I < Count; ++I)
            Generated(I)->SetLeft(Generated(I)->Left() + Shift);
    } else {
        for (int I = 0; I < Count; ++I)
            Generated(I)->SetLeft((PanelWidth - Generated(I)->Width()) / 2);
    }
    // An out-of-range default, such as the 0 from a zero low byte, falls back to the first button.
    if (FDefaultButton < 1 || FDefaultButton > Count)
        FDefaultButton = 1;
    SetActiveControl(Generated(FDefaultButton - 1));
}

void TFormMessage::ArrangeLayout()
{
    // Puts back the 16 px margin that FormCreate took off the minimum size.
    if (ClientWidth() < FMinClientWidth + 16)
        SetClientWidth(FMinClientWidth + 16);
    if (ClientHeight() < FMinClientHeight + 16)
        SetClientHeight(FMinClientHeight + 16);

    TCanvas* C = Canvas();
    C->Font()->Assign(lbHeader->Font());
    // The header is one text line high in the header font, plus 12 px of frame from PanelFrame,
    // plus 2.
    pnHeader->SetHeight(C->TextHeight(lbHeader->Caption()) + 2 * PanelFrame(pnHeader) + 2);

    int TitleW = 0;
    int TitleH = 0;
    const bool HasTitle = !lbWarnInform->Caption().IsEmpty();
    lbWarnInform->SetVisible(HasTitle);
    bv->SetVisible(HasTitle);
    if (HasTitle) {
        // The title shares its line with the program-ending button, so it gets that button's width
        // plus 8 px less room than the message text.
        const int Room = FMaxClientWidth - 4 - (btCancelApp->Width() + 8);
        // Long unbroken words get breaks inserted before measuring, so the wrapped size reflects
        // what the label will draw.
        lbWarnInform->SetCaption(BreakWideWords(lbWarnInform->Caption(), lbWarnInform->Font(), Room));
        const TPoint Size = MeasureLabel(lbWarnInform, Room);
        TitleW = Size.X + btCancelApp->Width() + 8 + 4;
        TitleH = Size.Y;
    }
    int TextW = 0;
    int TextH = 0;
    if (!lbWarn->Caption().IsEmpty()) {
        lbWarn->SetCaption(BreakWideWords(lbWarn->Caption(), lbWarn->Font(), FMaxClientWidth - 4));
        const TPoint Size = MeasureLabel(lbWarn, FMaxClientWidth - 4);
        TextW = Size.X + 4;
        TextH = Size.Y;
    }
    const int ListH = cbList->Visible() ? cbList->Height() : 0;
    // The title line is at least as high as the cancel-application button,
    // also when there is no title: the window keeps that room.
    TitleH = std::max(TitleH, btCancelApp->Height());

    // The 32 covers the margins between header, title, list, text and buttons; a visible list adds
    // 16 more for its spacing.
    int H = pnHeader->Height() + pnButton->Height() + TitleH + ListH + TextH + 32;
    if (cbList->Visible())
        H += 16;
    const int B = ArrangeButtons();
    // The buttons may have changed the button panel's height.
    H += pnButton->Height() - FButtonPanelHeight;
    // The width is the widest of the buttons, text, title and minimum, capped at the maximum; 16
    // more is added below as the margin.
    const int W = std::min(std::max({B - 16, TextW, TitleW, FMinClientWidth}), FMaxClientWidth);

    const TRect Work = Screen->WorkAreaRect();
    const int Frame = Height() - ClientHeight();
    // The height is at least the minimum and never taller than the work area less the frame.
    SetClientHeight(std::min(std::max(FMinClientHeight, H), Work.Height() - Frame));
    SetClientWidth(W + 16);
    // The window is centred in the work area, not on the whole screen, so taskbars are kept clear.
    SetBounds(Work.Left + (Work.Width() - Width()) / 2, Work.Top + (Work.Height() - Height()) / 2,
              Width(), Height());

    int Y = 0;
    if (HasTitle) {
        lbWarnInform->SetBounds(lbWarnInform->Left(), 0, W - btCancelApp->Width(), TitleH);
        bv->SetBounds(8, TitleH + 8, W, bv->Height());
        Y = bv->Height() + TitleH + 16;
    }
    if (cbList->Visible()) {
        cbList->SetBounds(16, Y, W - 16, cbList->Height());
        Y = cbList->Height() + Y + 8;
    }
    // Content that fits the smallest window is centred in the free space.
    if (FMinClientHeight >= H)
        Y = Y - 8 + (sb->ClientHeight() - Y - TextH) / 2;
    // The max keeps the label from being placed above the scroll box top when the centring formula
    // goes negative.
    lbWarn->SetBounds(lbWarn->Left(), std::max(Y, 0), W - 4, TextH);
    lbWarn->SetVisible(TextH > 0);

    PlaceButtons();
    if (btCancelApp->Visible())
        btCancelApp->SetLeft(sb->ClientWidth() - btCancelApp->Width() - 8);
}

void TFormMessage::FormShow(TObject*)
{
    // A negative key state means the key is down at show time, so that press belongs to the window
    // before.
    FEnterHeld = GetKeyState(VK_RETURN) < 0;
    FEscapeHeld = GetKeyState(VK_ESCAPE) < 0;
    FEnterUpAt = FEscapeUpAt = 0;
    Timer1->SetEnabled(true);
    // The label shows one less than the seconds left. Example: 5 shows " 4 ", and TimerStopTimer
    // answers after five ticks, as the label passes 0.
    if (FAutoCloseSeconds > 0) {
        TimerStop->SetInterval(1000);
        lbTimer->Font()->Assign(lbHeader->Font());
        lbTimer->SetColor(lbHeader->Color());
        lbTimer->SetShadowColor(lbHeader->ShadowColor());
        lbTimer->SetCaption(" " + IntToStr(FAutoCloseSeconds - 1) + " ");
        Canvas()->Font()->Assign(lbTimer->Font());
        // The countdown label only ever grows, so a shorter later number does not make it jump.
        lbTimer->SetWidth(std::max(lbTimer->Width(), Canvas()->TextWidth(lbTimer->Caption())));
        lbTimer->SetVisible(true);
        TimerStop->SetEnabled(true);
    }
    ArrangeLayout();
}

void TFormMessage::Answer(TModalResult Result, int Button)
{
    // The list is read at the moment of answering, so a hidden list leaves ListIndex as it was.
    if (cbList->Visible())
        FListIndex = cbList->ItemIndex();
    FPressed = Button;
    SetModalResult(Result);
}

void TFormMessage::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    if (Key == VK_ESCAPE) {
        // Escape ends with mrAbort, not mrCancel, crediting the cancel button or, when none is
        // set, number 2.
        Answer(mrAbort, FCancelButton >= 1 ? FCancelButton : 2);
        IgnoreRestOfKeyPress(Key);
        Key = 0;
    } else if (Key == VK_RETURN && Shift == TShiftState{ssCtrl}) {
        Answer(mrOk, FDefaultButton);
        IgnoreRestOfKeyPress(Key);
        Key = 0;
    } else if (Key == VK_F4) {
        // F4 in any shift state is consumed, never reaching the controls.
        Key = 0;
    }
}

namespace {

/// Whether a down of a key held when the window came still belongs to that
/// hold: an up only a moment ago (the window system's repeat, an up and a
/// down at once). A real new press ends the hold. So does an unmarked down
/// with no up seen since the window came: a held key repeats with an up
/// before every down, so its up went to the window this one covered (the
/// press that brought this window, let go before it took the keys), and
/// the operator pressed the key afresh.
bool StillHeld(bool& Held, DWORD& UpAt)
{
    if (!Held)
        return false;
    // Example: an up at 5000 and a down at 5030 are 30 ms apart, within 100, so the down is
    // swallowed. The next down without a fresh up finds UpAt at 0 and ends the hold. Unsigned
    // DWORD subtraction keeps the gap right across a tick wrap.
    if (UpAt == 0 || GetTickCount() - UpAt > TFormMessage::HeldKeyGapMs) {
        Held = false;
        return false;
    }
    // Each up excuses only one down; clearing it makes the next down need its own up.
    UpAt = 0;
    return true;
}

}  // namespace

void TFormMessage::CMDialogKey(TCMDialogKey& Message)
{
    // Bit 30 of the key data: the key was down before this key-down.
    constexpr LPARAM KeyWasDown = 0x40000000;
    const bool Enter = Message.CharCode == VK_RETURN;
    const bool Escape = Message.CharCode == VK_ESCAPE;
    // A repeat flag is enough on its own: auto-repeat never answers, held from before or not.
    const bool Repeat = (Enter || Escape) && (Message.KeyData & KeyWasDown);
    if (Repeat || (Enter && StillHeld(FEnterHeld, FEnterUpAt))
        || (Escape && StillHeld(FEscapeHeld, FEscapeUpAt))) {
        // A non-zero result marks the dialog key as handled, so the default and cancel buttons
        // never see it.
        Message.Result = 1;
        return;
    }
    inherited::CMDialogKey(Message);
    // The press that answered goes no further: held on, it would reach the
    // command under the window that brought it, and bring it again.
    if ((Enter || Escape) && ModalResult() != mrNone)
        IgnoreRestOfKeyPress(Message.CharCode);
}

void TFormMessage::KeyUp(Word& Key, TShiftState Shift)
{
    DWORD Now = GetTickCount();
    // A tick of 0 would read as "no up": one tick later does no harm.
    if (Now == 0)
        Now = 1;
    // Ups are recorded only while the key counts as held; a fresh press after the hold has ended
    // needs no timing.
    if (Key == VK_RETURN && FEnterHeld)
        FEnterUpAt = Now;
    else if (Key == VK_ESCAPE && FEscapeHeld)
        FEscapeUpAt = Now;
    inherited::KeyUp(Key, Shift);
}

void TFormMessage::Timer1Timer(TObject*)
{
    // Runs every 3 seconds while shown; nothing happens while this window already has the focus.
    if (Screen->ActiveForm() == this)
        return;
    // A window that is no longer visible ends itself with mrCancel, and Pressed keeps its value.
    if (!IsWindowVisible(Handle())) {
        Timer1->SetEnabled(false);
        SetModalResult(mrCancel);
        Close();
        return;
    }
    // Taking the focus may fail while another window grabs it; the window
    // tries again at the next tick.
    try {
        SetFocus();
    } catch (const Exception&) {
    }
    Application->ProcessMessages();
}

void TFormMessage::TimerStopTimer(TObject*)
{
    // Counts down once a second. On reaching 0 the countdown stops and the default button answers
    // with mrOk.
    --FAutoCloseSeconds;
    if (FAutoCloseSeconds < 1) {
        TimerStop->SetEnabled(false);
        Answer(mrOk, FDefaultButton);
        return;
    }
    lbTimer->SetCaption(" " + IntToStr(FAutoCloseSeconds - 1) + " ");
}

void TFormMessage::btOkClick(TObject*)
{
    // Only the number is recorded here; the button's modal result ends the window.
    FPressed = 1;
}

void TFormMessage::btCancelClick(TObject*)
{
    FPressed = 2;
}

void TFormMessage::WhatButtonClick(TObject* Sender)
{
    // Generated buttons carry their number in Tag (caption place + 1) and end the window
    // themselves.
    SetModalResult(mrOk);
    FPressed = static_cast<TComponent*>(Sender)->Tag();
}

void TFormMessage::cbListChange(TObject*)
{
    if (cbList->Visible())
        FListIndex = cbList->ItemIndex();
}

void TFormMessage::btCancelAppClick(TObject*)
{
    // The window drops its stay-on-top state while asking, so the confirmation box is not hidden
    // under it; both are restored on refusal.
    Application->NormalizeTopMosts();
    const TFormStyle Old = FormStyle();
    SetFormStyle(fsNormal);
    if (!AskYesNoBox("Вы действительно хотите прекратить работу программы ?"_a, false)) {
        SetFormStyle(Old);
        Application->RestoreTopMosts();
        return;
    }
    // Ended as the desktop ends a session: the open work is saved and the
    // program leaves its loops. Leaving from inside this handler would pull
    // the windows out from under the loops that still run them.
    EndSessionNow();
}
