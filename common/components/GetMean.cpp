/*
 * Shows a modal dialog that asks the user for one value of a numbered kind and returns it as a
 * Variant. The kinds are free text (1), integer (3), number (6), date (8), time (9), date and time
 * (10) and hidden text (13). GetMeanValue creates the form, calls SetKind, SetPrompt and
 * SetDefault, runs it modally and reads Answer only after OK. SetKind fixes the allowed characters
 * and the length limit that edKeyPress and edChange enforce. FormShow swaps the plain edit for the
 * date edit or the hour and minute edits, frees the controls the kind does not use, and posts a
 * message so the caret is placed once the window is up.
 */
#include "common/components/GetMean.h"

#include "common/components/DateUtil.h"
#include "common/components/ExLabel.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "common/components/ToolEdit.h"
#include "common/components/YLDCompn.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <memory>

PRICETAGS_DEFINE_CLASS(TFormGet)

namespace {

const AnsiString& SDefaultNotDate()
{
    return "Default is'nt Date/Time"_a;
}
const AnsiString& SBadValue()
{
    return "Неверное значение !!!"_a;
}

/// The pop-up calendar's width at 96 dpi.
constexpr int PopupCalendarWidth = 187;

// Builds a 256-bit membership set from a zero-terminated string; each char is cast to unsigned
// char so bytes above 127 land in 128..255 rather than at a negative index.
std::bitset<256> CharSet(const char* Chars)
{
    std::bitset<256> Set;
    for (const char* P = Chars; *P; ++P)
        Set.set(static_cast<unsigned char>(*P));
    return Set;
}

// Comma, period and slash all count as date separators; edKeyPress rewrites an accepted one to
// '.'.
bool IsDateSeparator(char C)
{
    return C == ',' || C == '.' || C == '/';
}

/// A date part read as a number; Fallback when it is not one.
int PartValue(const AnsiString& Part, int Fallback)
{
    Integer V = 0;
    return TryStrToInt(Part, V) ? V : Fallback;
}

} // namespace

TFormGet::TFormGet(TComponent* AOwner) : TBaseForm(AOwner)
{
    {
        const LoadingScope Loading(this);
        BuildControls();
    }
    // SetKind returns early when the kind is unchanged, so FKind starts at a different value to
    // force the kind-1 setup, in which every character is allowed.
    FKind = 3;
    SetKind(1);
    // The header's built caption is kept so that SetPrompt can restore it when a long prompt moves
    // to lb.
    FSavedHeader = lbHeader->Caption();
    lbHeader->SetTransparent(false);
    SetComponentsFonts(this, {nullptr});
}

TFormGet::~TFormGet() = default;

void TFormGet::BuildControls()
{
    SetName("FormGet");
    // A title of its own: a blank one leaves the window nameless on the
    // title bar and in the window list.
    SetCaption("Введите значение"_a);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(424);
    SetClientHeight(160);
    SetStoredPixelsPerInch(96);
    OnShow = TNotifyEvent(this, &TFormGet::FormShow);
    OnClose = TCloseEvent(this, &TFormGet::FormClose);

    pnHeader = new TPanel(this);
    pnHeader->SetName("pnHeader");
    pnHeader->SetParent(this);
    pnHeader->SetAlign(alTop);
    pnHeader->SetHeight(30);
    pnHeader->SetBevelOuter(bvNone);
    lbHeader = new TExLabel(this);
    lbHeader->SetName("lbHeader");
    lbHeader->SetParent(pnHeader);
    lbHeader->SetTag(101);
    lbHeader->SetAutoSize(false);
    lbHeader->SetAlign(alClient);
    lbHeader->SetAlignment(taCenter);
    lbHeader->SetLayout(tlCenter);
    lbHeader->SetTextStyle(tsShadow);
    lbHeader->SetColor(clTeal);
    lbHeader->Font()->SetColor(clWhite);
    lbHeader->Font()->SetStyle({fsBold});
    lbHeader->SetParentFont(false);
    lbHeader->SetCaption("Введите значение"_a);

    pnButton = new TScrollBox(this);
    pnButton->SetName("pnButton");
    pnButton->SetParent(this);
    pnButton->SetAlign(alBottom);
    pnButton->SetHeight(40);
    pnButton->SetBorderStyle(bsNone);
    btOk = new TBitBtn(this);
    btOk->SetName("btOk");
    btOk->SetParent(pnButton);
    btOk->SetKind(bkOK);
    btOk->SetCaption("Ok");
    // mrNone keeps the OK button from closing the dialog by itself; btOkClick sets mrOk only after
    // the value converts.
    btOk->SetModalResult(mrNone);
    btOk->SetBounds(222, 8, 92, 25);
    btOk->OnClick = TNotifyEvent(this, &TFormGet::btOkClick);
    btCancel = new TBitBtn(this);
    btCancel->SetName("btCancel");
    btCancel->SetParent(pnButton);
    btCancel->SetKind(bkCancel);
    btCancel->SetCaption("Отмена"_a);
    btCancel->SetBounds(322, 8, 92, 25);
    btCancel->OnClick = TNotifyEvent(this, &TFormGet::btCancelClick);

    sb = new TScrollBox(this);
    sb->SetName("sb");
    sb->SetParent(this);
    sb->SetAlign(alClient);
    sb->SetBorderStyle(bsNone);

    Panel2 = new TPanel(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(sb);
    Panel2->SetAlign(alTop);
    Panel2->SetHeight(44);
    Panel2->SetBevelOuter(bvNone);
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(Panel2);
    Label1->SetAutoSize(false);
    Label1->SetWidth(12);
    Label1->SetAlign(alLeft);
    Label1->SetCaption("");
    Label2 = new TLabel(this);
    Label2->SetName("Label2");
    Label2->SetParent(Panel2);
    Label2->SetAutoSize(false);
    Label2->SetWidth(12);
    Label2->SetAlign(alRight);
    Label2->SetCaption("");
    lb = new TLabel(this);
    lb->SetName("lb");
    lb->SetParent(Panel2);
    lb->SetAutoSize(false);
    lb->SetAlign(alClient);
    lb->SetWordWrap(true);
    lb->SetLayout(tlBottom);
    lb->SetCaption("Описание"_a);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(sb);
    Panel1->SetAlign(alTop);
    Panel1->SetTop(44);
    Panel1->SetHeight(44);
    Panel1->SetBevelOuter(bvNone);
    ed = new TEdit(this);
    ed->SetName("ed");
    ed->SetParent(Panel1);
    ed->SetBounds(12, 10, 400, 21);
    ed->SetText("Вводимое значение"_a);
    ed->OnChange = TNotifyEvent(this, &TFormGet::edChange);
    ed->OnKeyDown = TKeyEvent(this, &TFormGet::edKeyDown);
    ed->OnKeyPress = TKeyPressEvent(this, &TFormGet::edKeyPress);

    DateEdit = new TDateEdit(this);
    DateEdit->SetName("DateEdit");
    DateEdit->SetParent(Panel1);
    DateEdit->SetBounds(12, 10, 120, 21);
    DateEdit->SetVisible(false);

    pnTime = new TPanel(this);
    pnTime->SetName("pnTime");
    pnTime->SetParent(Panel1);
    pnTime->SetBounds(12, 10, 100, 21);
    pnTime->SetBevelOuter(bvNone);
    pnTime->SetVisible(false);
    edHour = new Tyl_IntegerEdit(this);
    edHour->SetName("edHour");
    edHour->SetParent(pnTime);
    edHour->SetBounds(0, 0, 40, 21);
    edHour->SetMinValue(0);
    edHour->SetMaxValue(24);
    RzLabel1 = new TExLabel(this);
    RzLabel1->SetName("RzLabel1");
    RzLabel1->SetParent(pnTime);
    RzLabel1->SetBounds(44, 2, 8, 17);
    RzLabel1->SetCaption(":");
    edMinute = new Tyl_IntegerEdit(this);
    edMinute->SetName("edMinute");
    edMinute->SetParent(pnTime);
    edMinute->SetBounds(56, 0, 40, 21);
    edMinute->SetMinValue(0);
    edMinute->SetMaxValue(59);
}

// Clears the pointers to controls that FormShow frees, so later code can test ed, DateEdit and
// FValueControl for null instead of reaching a freed control.
void TFormGet::Notification(TComponent* AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == ed)
        ed = nullptr;
    if (AComponent == DateEdit)
        DateEdit = nullptr;
    if (AComponent == FValueControl)
        FValueControl = nullptr;
}

void TFormGet::SetKind(Byte Value)
{
    if (Value == FKind)
        return;
    FHiddenText = "";
    if (ed)
        ed->SetText("");
    // Each call starts from no length limit and no allowed characters. The switch then grants kind
    // 3 up to 9 signed digits, kind 6 up to 14 characters with a decimal mark, kinds 8 to 10 ten
    // date characters, and any unlisted kind only backspace.
    FMaxLength = 0x7FFFFFFF;
    FAllowedChars.reset();
    switch (Value) {
    case 1:
    case 13: FAllowedChars.set(); break;
    case 3:
        FAllowedChars = CharSet("\b+-0123456789");
        FMaxLength = 9;
        break;
    case 6:
        FAllowedChars = CharSet("\b+-0123456789,.");
        FMaxLength = 14;
        break;
    case 8:
    case 9:
    case 10:
        FAllowedChars = CharSet("\b0123456789,./");
        FMaxLength = 10;
        break;
    default: FAllowedChars = CharSet("\b"); break;
    }
    if (Value == 13 && ed)
        ed->SetPasswordChar('*');
    // The plain edit is the focus target for now; FormShow moves the focus to the date edit or the
    // hour edit for those kinds.
    FValueControl = ed;
    SetActiveControl(FValueControl);
    FKind = Value;
}

void TFormGet::SetPrompt(const AnsiString& Prompt)
{
    TBitmap Measure;
    Measure.Canvas()->SetFont(lbHeader->Font());
    // A prompt wider than the header less a 5-pixel margin goes to the word-wrapping lb, and the
    // header keeps its saved caption; a shorter prompt replaces the header caption and leaves lb
    // blank.
    if (Measure.Canvas()->TextWidth(Prompt) >= lbHeader->Width() - 5) {
        lbHeader->SetCaption(FSavedHeader);
        lb->SetCaption(Prompt);
    } else {
        lbHeader->SetCaption(Prompt);
        lb->SetCaption("");
    }
}

TDateTime TFormGet::DefaultDateTime() const
{
    // Kinds 8, 9 and 10 need the default to hold a date variant; any other variant type makes
    // FormShow raise this exception.
    if (VarType(FDefault) != varDate)
        throw Exception(SDefaultNotDate());
    return FDefault.AsDateTime();
}

void TFormGet::FormShow(TObject*)
{
    FValueControl = ed;
    // Date kinds lay DateEdit over ed's rectangle and then narrow it. The wanted width is the
    // larger of twice a full date's text width plus the button, and the calendar width scaled to
    // the screen, e.g. 374 pixels at 192 dpi. The result never exceeds ed's width.
    if (FKind == 8 || FKind == 10) {
        DateEdit->SetBoundsRect(ed->BoundsRect());
        TBitmap Measure;
        Measure.Canvas()->SetFont(DateEdit->Font());
        const int Wanted = std::max(2 * Measure.Canvas()->TextWidth("31/12/9999") +
                                        DateEdit->ButtonWidth(),
                                    MulDiv(PopupCalendarWidth, Screen->PixelsPerInch(), 96));
        DateEdit->SetWidth(std::min(DateEdit->Width(), Wanted));
        DateEdit->SetVisible(true);
        FValueControl = DateEdit;
        DateEdit->SetDate(DefaultDateTime());
    } else if (DateEdit) {
        delete DateEdit;
    }
    if (FKind == 9 || FKind == 10) {
        // Kind 10 places the time panel 10 pixels right of the date edit and keeps the date edit
        // as the focus target; kind 9 puts the panel where ed was and focuses the hour.
        if (DateEdit)
            pnTime->SetBounds(DateEdit->Left() + DateEdit->Width() + 10, DateEdit->Top(),
                              pnTime->Width(), pnTime->Height());
        else {
            pnTime->SetBounds(ed->Left(), ed->Top(), pnTime->Width(), pnTime->Height());
            FValueControl = edHour;
        }
        pnTime->SetVisible(true);
        Word Hour = 0, Min = 0, Sec = 0, MSec = 0;
        DecodeTime(DefaultDateTime(), Hour, Min, Sec, MSec);
        edHour->SetValue(Hour);
        edMinute->SetValue(Min);
    }
    // The date and time kinds take ed's place: it is freed once, and the
    // steps below only touch it while it is still there.
    if (FValueControl != ed)
        delete ed;
    if (ed && FKind != 13) {
        // A default may carry KillEditSelectMarker: it is cut from the text, and its 1-based
        // position is kept for SelectAfterShow. Kind 13 shows no default at all.
        AnsiString S = VarToStr(FDefault);
        const int P = S.Pos(KillEditSelectMarker);
        if (P > 0) {
            Delete(S, P, AnsiString(KillEditSelectMarker).Length());
            FCaretPos = P;
        }
        ed->SetText(S);
        ed->SetModified(false);
    }
    // Selection is posted rather than done here, so it runs after the show has finished; Dispatch
    // routes the message to SelectAfterShow.
    PostMessage(Handle(), WM_GETMEAN_SELECT, 0, 0);
}

void TFormGet::SelectAfterShow()
{
    // Messages already queued are handled before the selection is set.
    Application->ProcessMessages();
    if (!ed)
        return;
    // Numeric kinds select the whole default, so typing replaces it.
    if (FKind == 3 || FKind == 6) {
        ed->SelectAll();
        return;
    }
    // The caret goes to the marker's 1-based position taken as an index:
    // "ab" marker "cd" puts it after "abc".
    ed->SetSelStart(FCaretPos);
    ed->SetSelLength(0);
}

void TFormGet::Dispatch(TMessage& Message)
{
    if (Message.Msg == WM_GETMEAN_SELECT) {
        SelectAfterShow();
        return;
    }
    inherited::Dispatch(Message);
}

void TFormGet::Activate()
{
    // Each activation hands focus back to the value control chosen in FormShow.
    SetActiveControl(FValueControl);
    inherited::Activate();
}

void TFormGet::edKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Every key down drops a captured paste not yet used, so only the key press straight after
    // Ctrl+V can take the captured text.
    FPastePending = false;
    if (Key == 'V' && Shift == TShiftState{ssCtrl}) {
        // A secret is one line of printable characters, as typed: a copied
        // password often ends in a line break, and a tab is no part of it.
        AnsiString S;
        for (const char C : Clipboard()->FirstTextLine().View())
            if (static_cast<unsigned char>(C) >= 0x20)
                S += C;
        if (!S.IsEmpty()) {
            FPasteText = S;
            FPastePending = true;
        }
    }
}

void TFormGet::ShowHidden()
{
    ed->SetText(StringOfChar('*', FHiddenText.Length()));
    ed->SetSelStart(FHiddenText.Length());
    ed->SetSelLength(0);
}

void TFormGet::edKeyPress(TObject*, char& Key)
{
    // Escape cancels the dialog from the edit, whatever the kind.
    if (Key == 27) {
        Key = 0;
        SetModalResult(mrCancel);
        return;
    }
    // Hidden text lives only in FHiddenText, and the edit shows one star per character. Backspace
    // clears the whole secret rather than one character, and the key press that follows Ctrl+V
    // appends the captured clipboard line.
    if (FKind == 13) {
        if (FPastePending) {
            FPastePending = false;
            FHiddenText += FPasteText;
        } else if (Key == '\b') {
            FHiddenText = "";
        } else if (static_cast<unsigned char>(Key) >= 0x20) {
            FHiddenText += AnsiString(Key);
        }
        // Enter, Tab and other control characters are no part of a
        // secret: they are dropped like every key here.
        Key = 0;
        ShowHidden();
        return;
    }
    // Free text and backspace pass unfiltered.
    if (FKind == 1 || Key == '\b')
        return;
    if (!FAllowedChars.test(static_cast<unsigned char>(Key))) {
        MessageBeep(0);
        Key = 0;
        return;
    }
    // Either decimal mark is typed as '.', and a second mark is dropped: on "3.1" a ',' is
    // swallowed.
    if (FKind == 6 && (Key == ',' || Key == '.')) {
        Key = ed->Text().Pos(".") > 0 ? 0 : '.';
        return;
    }
    // Date keys must also pass DateKeyAccepted, and an accepted separator is stored as '.'.
    if (FKind == 8) {
        if (!DateKeyAccepted(ed->Text(), Key)) {
            MessageBeep(0);
            Key = 0;
        } else if (IsDateSeparator(Key)) {
            Key = '.';
        }
    }
}

bool TFormGet::DateKeyAccepted(const AnsiString& Text, char Key) const
{
    if (!FAllowedChars.test(static_cast<unsigned char>(Key)) || Text.Length() >= FMaxLength)
        return false;
    // The text is split at separators into day, month and year; a third separator already in the
    // text refuses every key.
    AnsiString Parts[3];
    int Separators = 0;
    for (int I = 1; I <= Text.Length(); ++I) {
        if (IsDateSeparator(Text[I])) {
            if (++Separators > 2)
                return false;
            continue;
        }
        Parts[Separators] += AnsiString(Text[I]);
    }
    // A separator needs a non-empty text, fewer than two separators and a last character that is
    // not one. The first separator needs a day of at most 31, the second a month of at most 12. A
    // part that is not a number fails through its fallback. On "12.05" a '.' is accepted since 5
    // <= 12, but on "12.13" it is refused.
    if (IsDateSeparator(Key)) {
        if (Text.IsEmpty() || Separators == 2 || IsDateSeparator(Text[Text.Length()]))
            return false;
        if (Separators == 0)
            return PartValue(Parts[0], 32) <= 31;
        return PartValue(Parts[1], 13) <= 12;
    }
    // A digit may grow the current part to 2 characters for day and month and to 4 for the year,
    // so on "12.05.2026" another digit is refused.
    const int Limit = Separators == 2 ? 4 : 2;
    return Parts[Separators].Length() < Limit;
}

void TFormGet::edChange(TObject*)
{
    // Once typed text reaches the kind's length limit it is checked at once, so a bad value is
    // reported before OK is pressed; for kind 1 the limit is out of reach.
    if (ed && ed->Modified() && ed->Text().Length() >= FMaxLength)
        CheckValue();
}

Variant TFormGet::Answer()
{
    switch (FKind) {
    // A failed conversion raises EConvertError, which CheckValue turns into a message.
    case 3: return Variant(StrToInt(ed->Text()));
    case 6: {
        // The typed mark is '.' whatever the settings: read it with the
        // decimal separator the conversion expects.
        AnsiString S = ed->Text();
        const int P = S.Pos(".");
        if (P > 0)
            S[P] = FormatSettings().DecimalSeparator;
        return Variant(static_cast<double>(StrToFloat(S)));
    }
    // The date edit's GetDate gives 30.12.1899 for a text that is no date
    // ("31.02.2026"); the text itself is read so that such a date is refused.
    case 8: return Variant(TDateTime(TextToDate(DateEdit->DateFormat(), DateEdit->Text())));
    // Seconds and milliseconds are always zero.
    case 9: return Variant(EncodeTime(edHour->Value(), edMinute->Value(), 0, 0));
    case 10:
        // Kind 10 adds the time of day to the whole-day date value.
        return Variant(TDateTime(TextToDate(DateEdit->DateFormat(), DateEdit->Text()) +
                                 EncodeTime(edHour->Value(), edMinute->Value(), 0, 0)));
    case 13: return Variant(FHiddenText);
    // Free text, or an empty string if ed has been freed.
    default: return Variant(ed ? ed->Text() : AnsiString());
    }
}

bool TFormGet::CheckValue()
{
    // Answer runs here only to see whether it throws: a conversion error shows the message and
    // gives false, while other exceptions reach the caller.
    try {
        (void)Answer();
        return true;
    } catch (const EConvertError&) {
        ErrorMsg(SBadValue());
        return false;
    }
}

void TFormGet::btOkClick(TObject*)
{
    if (CheckValue()) {
        SetModalResult(mrOk);
        return;
    }
    // A refused value sends focus back to the control that holds it, if that control can take
    // focus.
    if (FValueControl && FValueControl->CanFocus())
        FValueControl->SetFocus();
}

void TFormGet::btCancelClick(TObject*)
{
    SetModalResult(mrCancel);
}

void TFormGet::FormClose(TObject*, TCloseAction&)
{
    if (ed)
        ed->SetPasswordChar(0);
}

bool GetMeanValue(const AnsiString& Prompt, Byte Kind, Variant& Value)
{
    // The form is freed when this function returns; Value serves both as the default shown and,
    // only after OK, as the answer.
    auto Form = std::make_unique<TFormGet>(Application);
    Form->SetKind(Kind);
    Form->SetPrompt(Prompt);
    Form->SetDefault(Value);
    // Any close other than OK leaves Value unchanged and returns false.
    if (Form->ShowModal() != mrOk)
        return false;
    Value = Form->Answer();
    return true;
}

bool GetMeanStr(const AnsiString& Prompt, AnsiString& Value)
{
    // Free-text shorthand: kind 1 with the string as its default, turned back into a string on OK.
    Variant V(Value);
    if (!GetMeanValue(Prompt, 1, V))
        return false;
    Value = V.AsString();
    return true;
}
