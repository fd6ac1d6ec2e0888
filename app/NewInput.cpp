#include "app/NewInput.h"

#include "common/components/DateUtil.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "common/components/ToolEdit.h"
#include "platform/winapi/Windows.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Ticks.h"

PRICETAGS_DEFINE_CLASS(TFormNewInput)

namespace {
constexpr int HeaderHeight = 34;
constexpr int ButtonsHeight = 40;

/// True when Text holds nothing but the mask's blanks and separators.
bool IsBlankDateText(const AnsiString& Text, char BlanksChar)
{
    for (int I = 1; I <= Text.Length(); ++I) {
        const char C = Text[I];
        if (C != ' ' && C != '\0' && C != BlanksChar && C != FormatSettings().DateSeparator)
            return false;
    }
    return true;
}
} // namespace

TFormNewInput::TFormNewInput(TComponent* AOwner) : TForm(AOwner)
{
    {
        const LoadingScope Loading(this);
        BuildBase();
    }
    SetComponentsFonts(this, {nullptr});
}

TFormNewInput::~TFormNewInput() = default;

void TFormNewInput::BuildBase()
{
    SetName("FormNewInput");
    SetCaption("Шаблон для форм ввода"_a);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetKeyPreview(true);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    SetClientWidth(400);
    SetClientHeight(HeaderHeight + ButtonsHeight + 100);

    pnHeader = new TPanel(this);
    pnHeader->SetName("pnHeader");
    pnHeader->SetParent(this);
    pnHeader->SetAlign(alTop);
    pnHeader->SetHeight(HeaderHeight);
    pnHeader->SetBevelOuter(bvLowered);
    pnHeader->SetCaption("");

    lbMode = new TExLabel(this);
    lbMode->SetName("lbMode");
    lbMode->SetParent(pnHeader);
    lbMode->SetAlign(alClient);
    lbMode->SetAlignment(taCenter);
    lbMode->SetLayout(tlCenter);
    lbMode->SetTag(101);
    lbMode->Font()->SetName("Times New Roman");
    lbMode->Font()->SetHeight(-19);
    lbMode->Font()->SetStyle({fsBold});
    lbMode->Font()->SetColor(clNavy);
    lbMode->SetTextStyle(tsShadow);
    lbMode->SetShadowColor(clWhite);
    lbMode->SetCaption("Режим"_a);

    pnButtons = new TPanel(this);
    pnButtons->SetName("pnButtons");
    pnButtons->SetParent(this);
    pnButtons->SetAlign(alBottom);
    pnButtons->SetHeight(ButtonsHeight);
    pnButtons->SetBevelOuter(bvNone);
    pnButtons->SetCaption("");

    btOk = new TButton(this);
    btOk->SetName("btOk");
    btOk->SetParent(pnButtons);
    btOk->SetCaption("Ok");
    btOk->SetModalResult(mrOk);
    btOk->SetBounds(0, 8, 97, 25);
    btOk->OnClick = TNotifyEvent(this, &TFormNewInput::btOkClick);

    btCancel = new TButton(this);
    btCancel->SetName("btCancel");
    btCancel->SetParent(pnButtons);
    btCancel->SetCaption("Отмена"_a);
    btCancel->SetModalResult(mrCancel);
    btCancel->SetCancel(true);
    btCancel->SetBounds(0, 8, 97, 25);
    btCancel->OnClick = TNotifyEvent(this, &TFormNewInput::btCancelClick);

    OnShow = TNotifyEvent(this, &TFormNewInput::FormShowBase);
    OnKeyDown = TKeyEvent(this, &TFormNewInput::FormKeyDown);
    OnKeyPress = TKeyPressEvent(this, &TFormNewInput::FormKeyPress);
}

void TFormNewInput::SetBodySize(int Width, int Height)
{
    SetClientWidth(Width);
    SetClientHeight(HeaderHeight + Height + ButtonsHeight);
    // The two buttons sit at the right, the confirming one first.
    btCancel->SetLeft(Width - 8 - btCancel->Width());
    btOk->SetLeft(btCancel->Left() - 8 - btOk->Width());
}

void TFormNewInput::ShowAsLink(TLabel* Label)
{
    Label->Font()->SetColor(clBlue);
    Label->Font()->SetStyle({fsUnderline});
}

TLabel* TFormNewInput::AddLabel(const AnsiString& Caption, int Left, int Top)
{
    auto* L = new TLabel(this);
    L->SetParent(this);
    L->SetCaption(Caption);
    L->SetLeft(Left);
    L->SetTop(HeaderHeight + Top);
    return L;
}

void TFormNewInput::PlaceControl(TControl* Control, const AnsiString& Name, int Left, int Top,
                                 int Width, int Height)
{
    Control->SetName(Name);
    Control->SetParent(this);
    Control->SetBounds(Left, HeaderHeight + Top, Width, Height);
}

TLabel* TFormNewInput::AddLink(const AnsiString& Caption, int Left, int Top,
                               const AnsiString& Name)
{
    TLabel* L = AddLabel(Caption, Left, Top);
    L->SetName(Name);
    L->SetCursor(crHandPoint);
    return L;
}

bool TFormNewInput::DeleteEntry(TComboBox* Combo, TStrings& List, const AnsiString& Missing,
                                const AnsiString& Title)
{
    const AnsiString Text = Trim(Combo->Text());
    if (Text.IsEmpty()) {
        ErrorMsg(Missing);
        return false;
    }
    const int Index = Combo->ItemIndex();
    if (Index < 0) {
        Combo->SetText("");
        return false;
    }
    if (!AskDelete("\""_a + Text + "\"", Title, false))
        return false;
    List.Delete(Index);
    Combo->Items()->Delete(Index);
    Combo->SetItemIndex(-1);
    Combo->SetText("");
    return true;
}

bool TFormNewInput::AddNewEntry(TStrings& List, const AnsiString& Text)
{
    if (Text.IsEmpty() || List.IndexOf(Text) >= 0)
        return false;
    List.Add(Text);
    return true;
}

void TFormNewInput::LinkDeleteKey(TComboBox* Combo, TLabel* Link)
{
    FDeleteLinks.emplace_back(Combo, Link);
}

bool TFormNewInput::CheckDateText(TCustomDateEdit* Edit, const AnsiString& Caption)
{
    // The edit reads a text that names no day as its default date, so a
    // mistyped date would reach the document as today without a word.
    // 30.12.1899 is the value that stands for no date: taken, it came back
    // as today in the dialog and as a blank on the statement.
    TDateTime Date = NoDate;
    if (IsBlankDateText(Edit->Text(), Edit->BlanksChar())
        || (TryTextToDate(Edit->DateFormat(), Edit->Text(), Date) && Date != NoDate))
        return true;
    ErrorMsg("Неверная дата \""_a + Trim(Edit->Text()) + "\" в поле \""_a + Caption + "\"");
    if (Edit->CanFocus())
        Edit->SetFocus();
    // The button has given the dialog its result already.
    SetModalResult(mrNone);
    return false;
}

void TFormNewInput::FormShowBase(TObject*)
{
    OkPressed = false;
    Cancelled = false;
    ShowTick = GetTickCount();
    // The buttons are made before the descendant's fields, which would put
    // them first in the tab order: the dialog would open on "Ok" and Tab
    // would visit the buttons before the fields. They end the order.
    pnButtons->SetTabOrder(ControlCount());
    DoShowDialog();
}

void TFormNewInput::DoCancel()
{
    Cancelled = true;
    SetModalResult(mrCancel);
    // A modal dialog ends with its result; Close would turn it into Cancel.
    if (!FormState().Contains(fsModal))
        Close();
}

void TFormNewInput::DoOk()
{
    OkPressed = true;
    SetModalResult(mrOk);
    if (!FormState().Contains(fsModal))
        Close();
}

void TFormNewInput::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    if (GetTickCount() - ShowTick < KeyGuardMs) {
        // A key held over from the window before must not answer this one.
        if (Key == VK_RETURN || Key == VK_ESCAPE)
            Key = 0;
        return;
    }
    if (Key == VK_ESCAPE && EscCancels) {
        Key = 0;
        DoCancel();
        return;
    }
    if (Key == VK_RETURN && EnterOk) {
        Key = 0;
        DoOk();
        return;
    }
    if (Key == VK_DELETE && Shift == TShiftState{ssCtrl}) {
        for (const auto& [Combo, Link] : FDeleteLinks) {
            if (ActiveControl() != Combo)
                continue;
            Key = 0;
            // The question comes up over the dialog, not under a list.
            Combo->SetDroppedDown(false);
            Link->OnClick(Link);
            return;
        }
    }
    if ((Key == VK_UP || Key == VK_DOWN) && Shift.Contains(ssCtrl))
        ArrowKeysMoveFocus(this, Key, Shift);
}

void TFormNewInput::CMDialogKey(TCMDialogKey& Message)
{
    if ((Message.CharCode == VK_RETURN && EnterOk) || (Message.CharCode == VK_ESCAPE && EscCancels)) {
        Message.Result = 0;
        return;
    }
    inherited::CMDialogKey(Message);
}

void TFormNewInput::FormKeyPress(TObject*, char& Key)
{
    if (Key == '\r' || Key == '\n' || Key == '\x1B')
        Key = 0;
}

void TFormNewInput::btOkClick(TObject*)
{
    DoOk();
}

void TFormNewInput::btCancelClick(TObject*)
{
    DoCancel();
}
