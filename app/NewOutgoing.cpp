/*
 * Collects the header of an internal invoice: its own number, its date, the incoming invoice's
 * name, the department and the responsible person. On showing, the fields are filled from Invoice
 * (which may be null) and from gCfgObject, and the two combos from lists restored with defaults.
 * DoOk refuses a bad date before changing anything, then adds new typed names to the lists. It
 * writes a list to the settings only when an add or a delete marked it changed, then stores the
 * values in the configuration and in Invoice.
 */
#include "app/NewOutgoing.h"

#include "app/Globals.h"
#include "app/InvoiceType.h"
#include "app/MarkupList.h"
#include "common/base/Funcs.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "common/components/ToolEdit.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Numbers.h"

PRICETAGS_DEFINE_CLASS(TFormOutgoing)

namespace {

// Default entries handed to RestRefList for the "ResponsList" list.
void AddDefaultRespons(TStrings& List)
{
    List.Add("Иванова А. П., заведующая"_a);
    List.Add("Петров С. В., продавец"_a);
    List.Add("Сидорова Е. Н., товаровед"_a);
}

void AddDefaultDeparts(TStrings& List)
{
    List.Add("Бытовая техника"_a);
    List.Add("Электротовары"_a);
    List.Add("Хозяйственные товары"_a);
}

} // namespace

// Proposes the number after Last: only trimmed text of one to nine digits counts, which keeps
// StrToInt within int. For example, "0041" gives "42" and "999999999" gives "1000000000", while
// "A-12", "" or a ten-digit text give an empty number.
AnsiString NextOutgoingNumber(const AnsiString& Last)
{
    const AnsiString S = Trim(Last);
    if (S.IsEmpty())
        return AnsiString();
    for (int I = 1; I <= S.Length(); ++I)
        if (S[I] < '0' || S[I] > '9')
            return AnsiString();
    if (S.Length() > 9)
        return AnsiString();
    return IntToStr(StrToInt(S) + 1);
}

// Both lists belong to the dialog and are filled in DoShowDialog, not here.
TFormOutgoing::TFormOutgoing(TComponent* AOwner)
    : TFormNewInput(AOwner), Departs(std::make_unique<TshDepartList>()),
      Respons(std::make_unique<TshResponsList>())
{
    {
        const LoadingScope Loading(this);
        BuildControls();
    }
    SetComponentsFonts(this, {nullptr});
    // The link look must come after SetComponentsFonts, or the fonts would replace it.
    ShowAsLink(lbDelDepart);
    ShowAsLink(lbDelRespons);
    // Ctrl+Delete in either combo now runs the same deletion as its link.
    LinkDeleteKey(cbDepart, lbDelDepart);
    LinkDeleteKey(cbRespons, lbDelRespons);
}

TFormOutgoing::~TFormOutgoing() = default;

void TFormOutgoing::BuildControls()
{
    SetName("FormOutgoing");
    SetCaption("Данные внутренней накладной"_a);
    lbMode->SetCaption("Внутренняя накладная"_a);
    SetBodySize(420, 200);

    AddLabel("Номер"_a, 12, 8);
    edInvNum = AddControl<TEdit>("edInvNum", 12, 24, 130, 21);

    AddLabel("Дата"_a, 160, 8);
    edInvDate = AddControl<TDateEdit>("edInvDate", 160, 24, 130, 21);
    // An invoice typed in by hand has no date, and a statement dated with
    // the empty date would print 30.12.1899: an empty date is today.
    edInvDate->SetDefaultToday(true);

    AddLabel("Входная накладная"_a, 12, 54);
    edInvName = AddControl<TEdit>("edInvName", 12, 70, 396, 21);

    AddLabel("Отдел"_a, 12, 100);
    lbDelDepart = AddLink("Удалить отдел"_a, 300, 100, "lbDelDepart");
    lbDelDepart->OnClick = TNotifyEvent(this, &TFormOutgoing::lbDelDepartClick);
    cbDepart = AddControl<TComboBox>("cbDepart", 12, 116, 396, 21);

    AddLabel("Ответственное лицо"_a, 12, 146);
    lbDelRespons = AddLink("Удалить ответственного"_a, 270, 146, "lbDelRespons");
    lbDelRespons->OnClick = TNotifyEvent(this, &TFormOutgoing::lbDelResponsClick);
    cbRespons = AddControl<TComboBox>("cbRespons", 12, 162, 396, 21);
}

// True only when the dialog closed with Ok; Invoice is written only then.
bool TFormOutgoing::Execute(const AnsiString& FileName, TshInvoice* Invoice)
{
    auto Dialog = std::make_unique<TFormOutgoing>(Application);
    Dialog->Invoice = Invoice;
    Dialog->FileName = FileName;
    return Dialog->ShowModal() == mrOk;
}

void TFormOutgoing::DoShowDialog()
{
    if (Invoice) {
        edInvDate->SetDate(Invoice->DateDoc);
        edInvName->SetText(Invoice->NameDoc);
    }
    // When the stored last number is not plain digits, the number field is left empty for the
    // operator.
    edInvNum->SetText(NextOutgoingNumber(gCfgObject->NumberOut));

    RestRefList("ResponsList", *Respons, AddDefaultRespons);
    RestRefList("DepartList", *Departs, AddDefaultDeparts);
    cbRespons->Items()->Assign(Respons.get());
    cbDepart->Items()->Assign(Departs.get());

    // A remembered name missing from the list is still shown as typed text, so Ok keeps it and
    // adds it back.
    SetItemIndexByText(cbRespons, gCfgObject->ResponsFIO, -1);
    if (cbRespons->ItemIndex() < 0)
        cbRespons->SetText(gCfgObject->ResponsFIO);
    // The invoice's own department wins; the configured one is used only when it has none.
    AnsiString Depart = Invoice ? Invoice->Depart : AnsiString();
    if (Depart.IsEmpty())
        Depart = gCfgObject->Depart;
    SetItemIndexByText(cbDepart, Depart, -1);
    if (cbDepart->ItemIndex() < 0)
        cbDepart->SetText(Depart);
}

void TFormOutgoing::lbDelDepartClick(TObject*)
{
    // Marking the list changed makes DoOk write it back, even if nothing is added later.
    if (DeleteEntry(cbDepart, *Departs, "Отдел не выбран"_a, "Удаление отдела"_a))
        DepartsChanged = true;
}

void TFormOutgoing::lbDelResponsClick(TObject*)
{
    if (DeleteEntry(cbRespons, *Respons, "Ответственное лицо не выбрано"_a,
                    "Удаление ответственного"_a))
        ResponsChanged = true;
}

void TFormOutgoing::DoOk()
{
    // Checked before anything is taken: a refused date leaves the lists,
    // the configuration and the header as they were.
    if (!CheckDateText(edInvDate, "Дата"_a))
        return;
    const AnsiString Depart = Trim(cbDepart->Text());
    const AnsiString Person = Trim(cbRespons->Text());
    // Blank or already listed names add nothing and leave the flag as it was.
    if (AddNewEntry(*Departs, Depart))
        DepartsChanged = true;
    if (AddNewEntry(*Respons, Person))
        ResponsChanged = true;
    // The configured department follows the field even when it is blank.
    gCfgObject->Depart = Depart;
    if (DepartsChanged)
        gCfgObject->SaveIniStrings("DepartList", *Departs, cbDepart->ItemIndex());
    if (ResponsChanged)
        gCfgObject->SaveIniStrings("ResponsList", *Respons, cbRespons->ItemIndex());
    gCfgObject->NumberOut = edInvNum->Text();
    gCfgObject->ResponsFIO = Person;
    if (Invoice) {
        // The statement's number stays its own (NumberOut above): the
        // supplier's invoice keeps the number it came with.
        Invoice->NameDoc = edInvName->Text();
        Invoice->DateDoc = edInvDate->GetDate();
        Invoice->RespFio = Person;
        Invoice->Depart = Depart;
        Invoice->NoteChange();
    }
    // The base sets OkPressed and the Ok result once everything above is stored.
    inherited::DoOk();
}
