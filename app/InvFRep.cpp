#include "app/InvFRep.h"

#include "app/Globals.h"
#include "app/OperatorErrors.h"
#include "app/PriceFormat.h"
#include "common/base/Funcs.h"
#include "common/base/HBuffFile.h"
#include "common/components/DateUtil.h"
#include "common/components/MsgWin.h"
#include "common/components/YLDCompn.h"
#include "common/reports/RP_View.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Variant.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

/// Name as the disk spells it, when such a file exists (names are found
/// without regard to case).
AnsiString OnDiskName(const AnsiString& Name)
{
    return ResolveFileNameCase(Name);
}

/// Whether names A and B lead to the same file.
bool SameFile(const AnsiString& A, const AnsiString& B)
{
    return ExpandFileName(OnDiskName(A)) == ExpandFileName(OnDiskName(B));
}

constexpr UINT WM_FREEDOCDESIGN = WM_USER + 1;
constexpr UINT WM_FREEDOCPRINT = WM_USER + 2;

/// True when S holds a quote or "<", the marks of a composite expression.
bool HasLiteralMarks(const AnsiString& S)
{
    for (const char C : S.View())
        if (C == '\'' || C == '"' || C == '<')
            return true;
    return false;
}

bool IsLineBreakTag(const AnsiString& S, int I)
{
    return I + 3 <= S.Length() && S[I] == '<' && (S[I + 1] == 'C' || S[I + 1] == 'c') &&
           (S[I + 2] == 'R' || S[I + 2] == 'r') && S[I + 3] == '>';
}

/// Splits "NAME.3" into the name and its group position (1 without a
/// suffix). Only numbers of 0 and more count as a suffix.
AnsiString SplitGroupSuffix(const AnsiString& Name, int& N)
{
    N = 1;
    const std::string_view S = Name.View();
    const size_t At = S.rfind('.');
    if (At == std::string_view::npos)
        return Name;
    // The template's own form, "NAME.3": digits right after the dot and a
    // name with no blanks about it, read without copies.
    const std::string_view Digits = S.substr(At + 1);
    const std::string_view Base = S.substr(0, At);
    const auto Blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    if (!Digits.empty() && Digits.size() <= 9 && !Base.empty() && !Blank(Base.front())
        && !Blank(Base.back())
        && std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; })) {
        int Value = 0;
        for (const char C : Digits)
            Value = Value * 10 + (C - '0');
        N = Value;
        return AnsiString(Base);
    }
    const int Dot = static_cast<int>(At) + 1;
    const AnsiString Tail = Trim(Name.SubString(Dot + 1, Name.Length() - Dot));
    int Value = 0;
    if (Tail.IsEmpty() || !TryStrToInt(Tail, Value) || Value < 0)
        return Name;
    N = Value;
    return Trim(Name.SubString(1, Dot - 1));
}

AnsiString DecimalText(Currency Value)
{
    return CurrToStr(Value);
}

} // namespace

VarExpression ParseVarExpression(const AnsiString& Text)
{
    VarExpression R;
    if (!HasLiteralMarks(Text)) {
        R.Name = Text;
        return R;
    }
    const auto Malformed = [&Text]() {
        VarExpression M;
        M.Name = Text;
        return M;
    };
    bool NameRead = false;
    int I = 1;
    while (I <= Text.Length()) {
        const char C = Text[I];
        AnsiString& Literal = NameRead ? R.After : R.Before;
        if (C == ' ' || C == '\t') {
            Literal += C;
            ++I;
        } else if (C == '.' && !NameRead) {
            ++I;
        } else if (C == '<') {
            if (!IsLineBreakTag(Text, I))
                return Malformed();
            Literal += "\r\n";
            I += 4;
        } else if (C == '\'' || C == '"') {
            const int Close = PosFrom(AnsiString(C), Text, I + 1);
            if (Close == 0)
                return Malformed();
            Literal += Text.SubString(I + 1, Close - I - 1);
            I = Close + 1;
        } else if (!NameRead) {
            int End = I;
            while (End <= Text.Length() && Text[End] != '\'' && Text[End] != '"' && Text[End] != '<')
                ++End;
            R.Name = Text.SubString(I, End - I);
            NameRead = true;
            I = End;
        } else {
            // A second name: the expression is not one the builder knows.
            return Malformed();
        }
    }
    return R;
}

int GroupSizeOf(const AnsiString& NameDocument)
{
    const int Open = NameDocument.Pos("(");
    if (Open == 0)
        return 1;
    // Only a closed pair of brackets gives the group: "Ценники (3" is a
    // name, not a group of three.
    const int Close = PosFrom(")", NameDocument, Open + 1);
    if (Close == 0)
        return 1;
    const int N = StrToIntDef(Trim(NameDocument.SubString(Open + 1, Close - Open - 1)), 1);
    // A group of no rows would never move on to the next row.
    return N < 1 ? 1 : N;
}

namespace {

/// Loads Doc's template. The reader's errors do not say which file they
/// read; the one in TXT the shop must mend or remove is named here.
void LoadTemplate(TDocument& Doc)
{
    try {
        Doc.Load();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        RaiseAppError("Шаблон \""_a + Doc.NameSaveFile() + "\" не загружен:\\n"_a
                      + FileErrorCause(E));
    }
}

/// The variables a template may use, for the designer's picker: a section
/// per resolver (the current row, the invoice, the general ones), each
/// variable as "NAME|description". Row variables take ".N" in a group of
/// tags, which the help line says.
AnsiString DesignerVariables()
{
    static constexpr const char* Lines[] = {
        "Строка накладной",
        "\tNAME|Наименование|С суффиксом .N - из N-й строки группы ценников",
        "\tFULLNAME|Тип, наименование и описание",
        "\tDESCRIPTION|Описание",
        "\tTIP|Тип",
        "\tCOUNTRY|Страна",
        "\tFIRM|Фирма",
        "\tED|Единица измерения",
        "\tKOLVO|Количество",
        "\tWARRANTY|Гарантия|\"Гарантия: N мес.\", пусто без гарантии",
        "\tPRICE|Цена",
        "\tPRICEOPT|Оптовая цена",
        "\tPRICE.R|Цена без скидки|Пусто, когда цена по карте равна цене",
        "\tPRICEDISCOUNT|Цена по карте",
        "\tPRICEDISCOUNT.R|Цена по карте (всегда)",
        "\tBYCARD|Надпись о цене по карте|Пусто, когда цена по карте равна цене",
        "\tSUMMA|Сумма",
        "\tSUMMADISC|Сумма по карте",
        "\tRUB|Надпись рублей из настроек",
        "\tKOP|Надпись копеек из настроек",
        "Документ",
        "\tNAMEDOC|Наименование документа",
        "\tNUMDOC|Номер документа",
        "\tDATEDOC|Дата документа",
        "\tDATEDOCMONTH|Дата документа с месяцем словом",
        "\tRESPFIO|Ответственное лицо",
        "\tDEPART|Отдел",
        "\tITOGO|Итого в розничных ценах",
        "\tITOGOOPT|Итого в оптовых ценах",
        "Общие",
        "\tMONTH|Текущий месяц",
        "\tYEAR|Текущий год",
        "\tDAY|Текущий день месяца",
        "\tDATE|Текущая дата",
        "\tCUSTOMER|Пользователь из настроек",
        "\tCUSTOMER2|Пользователь из настроек",
    };
    AnsiString Result;
    for (const char* Line : Lines)
        Result += AnsiString::FromUtf8(Line) + "\r\n";
    return Result;
}

/// "TicketN.dcr" for the first N from 1 with no "TicketN.*" in Folder
/// (names compared without regard to case).
AnsiString FreeTicketTemplateName(const AnsiString& Folder)
{
    for (int N = 1;; ++N) {
        const AnsiString Stem = "Ticket" + IntToStr(N);
        TSearchRec F;
        const bool Taken = FindFirst(Folder + Stem + ".*", faAnyFile, F) == 0;
        FindClose(F);
        if (!Taken)
            return Stem + ".dcr";
    }
}

}  // namespace

PRICETAGS_DEFINE_CLASS(TFormFRep)

TFormFRep* FormFRep = nullptr;

TFormFRep::TFormFRep(TComponent* AOwner)
    : TForm(AOwner), FErrors(std::make_unique<TStringList>()), FDocDate(Now())
{
    {
        const LoadingScope Loading(this);
        SetName("FormFRep");
        docPriceTicket = new TDocument(this);
        docPriceTicket->SetName("docPriceTicket");
        docPriceTicket->SetTitle("Печать ценников"_a);
        docPriceTicket->SetNameDocument("Ценники"_a);
        docPriceTicket->SetNameSaveFile("SS.dcf");
        docPriceTicket->SetCharset(204);
        docPriceTicket->SetDefSaveAsIni(false);
        docPriceTicket->OnBeginDoc = TBeginDocEvent(this, &TFormFRep::docPriceTicketBeginDoc);
        docPriceTicket->OnEndDoc = TEndDocEvent(this, &TFormFRep::EndDoc);
        docPriceTicket->OnBeginPage = TBeginPageEvent(this, &TFormFRep::docPriceTicketBeginPage);
        docPriceTicket->OnGetValue = TDetailEvent(this, &TFormFRep::docPriceTicketGetValue);
        docPriceTicket->OnNeedData = TNeedDataEvent(this, &TFormFRep::docPriceTicketNeedData);
        docPriceTicket->OnEnterRect = TEnterRectEvent(this, &TFormFRep::docPriceTicketEnterRect);
        docPriceTicket->OnLoadBegin = TLoadSaveEvent(this, &TFormFRep::docLoadBegin);
        docPriceTicket->OnSaveBegin = TLoadSaveEvent(this, &TFormFRep::docSaveBegin);
        docPriceTicket->OnLoadEnd = TNotifyEvent(this, &TFormFRep::docLoadEnd);
        docPriceTicket->OnSaveEnd = TNotifyEvent(this, &TFormFRep::docSaveEnd);

        Document1 = new TDocument(this);
        Document1->SetName("Document1");
        Document1->SetTitle("Печать ведомости"_a);
        Document1->SetNameDocument("Ведомость"_a);
        Document1->SetNameSaveFile("SS.dcf");
        Document1->SetCharset(204);
        Document1->SetDefSaveAsIni(false);
        Document1->OnBeginDoc = docPriceTicket->OnBeginDoc;
        Document1->OnEndDoc = docPriceTicket->OnEndDoc;
        Document1->OnBeginPage = docPriceTicket->OnBeginPage;
        Document1->OnGetValue = docPriceTicket->OnGetValue;
        Document1->OnNeedData = docPriceTicket->OnNeedData;
        Document1->OnEnterRect = docPriceTicket->OnEnterRect;

        SaveDialog = new TSaveDialog(this);
        SaveDialog->SetName("SaveDialog");
        SaveDialog->SetTitle("Сохранение шаблона документа"_a);
        SaveDialog->SetFilter("Файлы документов|*.dcf;*.dcr|Все файлы|*.*"_a);

        // Catalogues of variable names for template authors.
        const auto Holder = [this](const char* Name) {
            auto* H = new Tyl_StrHolder(this);
            H->SetName(Name);
            return H;
        };
        stCommon = Holder("stCommon");
        stCommon->Strings()->SetText("MONTH\r\nYEAR\r\nDAY\r\nDATE\r\nCUSTOMER\r\nCUSTOMER2\r\n");
        stReport = Holder("stReport");
        stReport->Strings()->SetText(
            "NAMEDOC\r\nNUMDOC\r\nDATEDOC\r\nDATEDOCMONTH\r\nRESPFIO\r\nDEPART\r\nITOGO\r\n"
            "ITOGOOPT\r\n");
        stLST = Holder("stLST");
        stLST->Strings()->SetText(
            "NAME\r\nFULLNAME\r\nDESCRIPTION\r\nTIP\r\nCOUNTRY\r\nFIRM\r\nED\r\nKOLVO\r\n"
            "WARRANTY\r\nPRICE\r\nPRICEOPT\r\nPRICE.R\r\nPRICEDISCOUNT\r\nPRICEDISCOUNT.R\r\n"
            "BYCARD\r\nSUMMA\r\nSUMMADISC\r\nRUB\r\nKOP\r\n");
        stStaff2 = Holder("stStaff2");
    }
    DoCreate();
}

TFormFRep::~TFormFRep()
{
    if (FormFRep == this)
        FormFRep = nullptr;
}

// ---- the operations of the main window -------------------------------------------------------

void TFormFRep::BuildDocument(int Kind, TshInvoice* Invoice, const AnsiString& FileName)
{
    if (FBusy)
        ErrorMsgAbort("Выполнение невозможно\r\nИдет формирование другого документа"_a);
    if (Kind >= 3)
        ErrorMsgAbort("Не определен документ"_a);
    FFileName = FileName;
    FKind = Kind;
    FInvoice = Invoice;
    // The program makes its builder once, at start: a program left running
    // over midnight would date the next day's tags with the day it started.
    if (!FDocDateFixed)
        FDocDate = Now();
    FBusy = true;
    const TCursor OldCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    try {
        FErrors->Clear();
        OpenDocPrint();
    } catch (...) {
        if (!FPrintViewOpen)
            FBusy = false;
        Screen->SetCursor(OldCursor);
        throw;
    }
    if (!FPrintViewOpen)
        FBusy = false;
    Screen->SetCursor(OldCursor);
    if (FErrors->Count() > 0)
        ErrorMsg("Ошибки формирования документа|"_a + FErrors->Text());
}

void TFormFRep::OpenDocPrint()
{
    if (FDocPrint)
        ErrorMsgAbort("Печать уже запущена"_a);
    FIsTicket = false;
    FIsReport = false;
    FDocPrint = std::make_unique<TDocument>(nullptr);
    TDocument* D = FDocPrint.get();
    D->SetTitle(docPriceTicket->Title());
    D->SetDefSaveAsIni(docPriceTicket->DefSaveAsIni());
    D->SetMargins(docPriceTicket->MarginsFlag());
    D->OnBeginDoc = docPriceTicket->OnBeginDoc;
    D->OnEndDoc = docPriceTicket->OnEndDoc;
    D->OnBeginPage = docPriceTicket->OnBeginPage;
    D->OnEndPage = docPriceTicket->OnEndPage;
    D->OnGetValue = docPriceTicket->OnGetValue;
    D->OnEnterRect = docPriceTicket->OnEnterRect;
    D->OnOwnerDraw = docPriceTicket->OnOwnerDraw;
    D->OnNeedData = docPriceTicket->OnNeedData;
    D->OnProgress = docPriceTicket->OnProgress;
    D->OnSaveBegin = docPriceTicket->OnSaveBegin;
    D->OnLoadBegin = docPriceTicket->OnLoadBegin;
    D->OnSaveEnd = docPriceTicket->OnSaveEnd;
    D->OnLoadEnd = docPriceTicket->OnLoadEnd;
    D->SetCharset(docPriceTicket->Charset());
    // A template that does not load, or a preview that does not start,
    // ends this print: the document goes, so the next print can run.
    try {
        D->SetNameSaveFile(gTxtPath + ExtractFileName(FFileName));
        LoadTemplate(*D);
        D->OnBegPrintView = TNotifyEvent(this, &TFormFRep::DocPrintBegPrintView);
        D->OnEndPrintView = TNotifyEvent(this, &TFormFRep::DocPrintEndPrintView);
        DetectDocKind(D);
        StartPrintView(D);
    } catch (...) {
        if (!FPrintViewOpen)
            FDocPrint.reset();
        throw;
    }
}

void TFormFRep::DetectDocKind(TDocument* Doc)
{
    const AnsiString Name = AnsiUpperCase(ExtractFileName(Doc->NameSaveFile()));
    FIsTicket = Name.Pos("TICKET") == 1;
    FIsReport = Name.Pos("REPORT") == 1;
}

void TFormFRep::DocPrintBegPrintView(TObject*)
{
    FPrintViewOpen = true;
}

void TFormFRep::DocPrintEndPrintView(TObject* Sender)
{
    if (Sender != FDocPrint.get())
        RaiseAppError("Пока не многодокументный"_a);
    Application->ProcessMessages();
    // The document is never freed inside its own event.
    PostMessage(Handle(), WM_FREEDOCPRINT, 0, 0);
}

void TFormFRep::FreeDocPrint()
{
    FDocPrint.reset();
    FBusy = false;
    FPrintViewOpen = false;
}

void TFormFRep::OpenPrintFile(const AnsiString& FileName)
{
    if (FDocPrint)
        ErrorMsgAbort("Печать уже запущена"_a);
    FDocPrint = std::make_unique<TDocument>(nullptr);
    FDocPrint->SetTitle(FileName);
    FDocPrint->OnBegPrintView = TNotifyEvent(this, &TFormFRep::DocPrintBegPrintView);
    FDocPrint->OnEndPrintView = TNotifyEvent(this, &TFormFRep::DocPrintEndPrintView);
    try {
        StartPrintViewFile(FDocPrint.get(), FileName);
    } catch (...) {
        if (!FPrintViewOpen)
            FDocPrint.reset();
        throw;
    }
}

void TFormFRep::DesignDocument(const AnsiString& FileName)
{
    OpenDocDesign(FileName, /*New=*/false);
}

void TFormFRep::DesignNewDocument(const AnsiString& FileName)
{
    OpenDocDesign(FileName, /*New=*/true);
}

void TFormFRep::OpenDocDesign(const AnsiString& FileName, bool New)
{
    if (FDocDesign)
        ErrorMsgAbort("Конструктор уже запущен"_a);
    FNewTemplate = New;
    FIsTicket = false;
    FIsReport = false;
    FDocDesign = std::make_unique<TDocument>(nullptr);
    TDocument* D = FDocDesign.get();
    D->SetDefSaveAsIni(false);
    D->OnLoadBegin = TLoadSaveEvent(this, &TFormFRep::docLoadBegin);
    D->OnSaveBegin = TLoadSaveEvent(this, &TFormFRep::docSaveBegin);
    D->OnLoadEnd = TNotifyEvent(this, &TFormFRep::docLoadEnd);
    D->OnSaveEnd = TNotifyEvent(this, &TFormFRep::docSaveEnd);
    FFirstSave = true;
    // A name with a folder is taken as it stands; a bare name is a template
    // of the "TXT" folder.
    const bool HasFolder = FileName.Pos("/") > 0;
    D->SetNameSaveFile(HasFolder ? FileName : gTxtPath + ExtractFileName(FileName));
    try {
        D->DesignerOpen = true;
        LoadTemplate(*D);
        // Templates do not keep the variables: the picker gets the ones
        // this builder answers.
        D->Variables()->SetText(DesignerVariables());
        // A new template has a name to show until the operator gives one.
        if (FNewTemplate && D->StoredNameDocument().IsEmpty())
            D->SetNameDocument("Новый шаблон"_a);
        D->OnEndDesign = TNotifyEvent(this, &TFormFRep::DocDesignEndDesign);
        DetectDocKind(D);
        StartDesign(D);
    } catch (...) {
        FDocDesign.reset();
        throw;
    }
}

void TFormFRep::DocDesignEndDesign(TObject* Sender)
{
    PostMessage(Handle(), WM_FREEDOCDESIGN, 0, reinterpret_cast<LPARAM>(Sender));
}

void TFormFRep::FreeDocDesign(TDocument* Doc)
{
    if (Doc != FDocDesign.get())
        ErrorMsg("FreeDocDesign: Окуда взялся этот документ ?"_a);
    FDocDesign.reset();
}

void TFormFRep::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_FREEDOCPRINT) {
        FreeDocPrint();
        return;
    }
    if (Message.Msg == WM_FREEDOCDESIGN) {
        FreeDocDesign(reinterpret_cast<TDocument*>(Message.LParam));
        return;
    }
    inherited::WndProc(Message);
}

void TFormFRep::StartPrintView(TDocument* Doc)
{
    Doc->PrintView(/*Modal=*/false);
}

void TFormFRep::StartPrintViewFile(TDocument* Doc, const AnsiString& FileName)
{
    // A refused file has been shown to the operator; the print ends quietly.
    if (!Doc->PrintViewFile(FileName, /*Modal=*/false))
        Abort();
}

void TFormFRep::StartDesign(TDocument* Doc)
{
    Doc->Design(/*Modal=*/true);
}

bool TFormFRep::ImportTemplate(const AnsiString& FileName)
{
    TMemoryStream Data;
    {
        TschFileStream In(FileName, fmOpenRead);
        Data.SetSize(In.Size());
        if (Data.Size() > 0)
            In.ReadBuffer(Data.Memory(), static_cast<int>(Data.Size()));
    }
    // Only a template the program can read takes the place of the shop's
    // one: a file cut short or of another kind is refused before anything
    // is asked or written.
    try {
        TDocument Probe(nullptr);
        Data.SetPosition(0);
        Probe.LoadFromAnyStream(Data);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        RaiseAppError("Шаблон \""_a + FileName + "\" не загружен:\\n"_a + FileErrorCause(E));
    }
    AnsiString Name = ExtractFileName(FileName);
    const int NC = AnsiUpperCase(Name).Pos("-NC");
    if (NC > 0)
        Name = Name.SubString(1, NC - 1) + Name.SubString(NC + 3, Name.Length() - NC - 2);
    const AnsiString Target = gTxtPath + Name;
    // A template of that name may be one the shop changed: it is replaced
    // only when the operator agrees.
    if (FileExists(Target) &&
        !AskYesNo("Шаблон «"_a + Name + "» уже есть в папке шаблонов"_a,
                  "Заменить его?"_a, false))
        return false;
    SaveDataFile(Target, [&Data](TStream& Out) {
        Out.WriteBuffer(Data.Memory(), static_cast<int>(Data.Size()));
    });
    return true;
}

AnsiString TFormFRep::GetTemplateDocName(const AnsiString& FileName)
{
    try {
        TDocument Doc(nullptr);
        // Templates are named without their extension ("TXT/Ticket1").
        if (!Doc.LoadHeaderFromFile(Doc.GetTemplateFileName(FileName, /*AsIni=*/false)))
            return "";
        return Doc.NameDocument();
    } catch (const Exception&) {
        return "";
    }
}

// ---- template streams -------------------------------------------------------------------------

void TFormFRep::docLoadBegin(TObject*, const AnsiString& FileName, TStream*& Stream)
{
    TschFileStream In(FileName, fmOpenRead);
    FLoadStream.reset();
    FStreamFile = FileName;
    auto Data = std::make_unique<TMemoryStream>();
    Data->SetSize(In.Size());
    if (Data->Size() > 0)
        In.ReadBuffer(Data->Memory(), static_cast<int>(Data->Size()));
    Data->SetPosition(0);
    FLoadStream = std::move(Data);
    Stream = FLoadStream.get();
}

void TFormFRep::docLoadEnd(TObject*)
{
    FLoadStream.reset();
}

void TFormFRep::docSaveBegin(TObject*, const AnsiString& FileName, TStream*& Stream)
{
    FStreamFile = FileName;
    FLoadStream = std::make_unique<TMemoryStream>();
    Stream = FLoadStream.get();
}

void TFormFRep::docSaveEnd(TObject* Sender)
{
    std::unique_ptr<TMemoryStream> Data = std::move(FLoadStream);
    AnsiString Name = FStreamFile;
    if (!Data)
        return;
    // A cancelled file choice writes nothing, and the designer must not
    // take the template for saved.
    if (!AskSaveFileName(Name))
        Abort();
    auto* Doc = dynamic_cast<TDocument*>(Sender);
    if (Doc)
        Doc->ConfirmReplaceChanged(Name);
    // A file that refuses the save (read-only, its folder gone) is named to
    // the operator by the error; the next save asks for a file again, so
    // that the work can go elsewhere.
    try {
        SaveDataFile(Name, [&Data](TStream& Out) {
            Out.WriteBuffer(Data->Memory(), static_cast<int>(Data->Size()));
        });
    } catch (const Exception&) {
        FFirstSave = true;
        throw;
    }
    if (Doc)
        Doc->NoteFileOnDisk(Name);
    // Only the first save asks for the file: the later ones, and a reload,
    // go to the file chosen then, not over the template it was opened from.
    if (Doc && Name != FStreamFile)
        Doc->SetNameSaveFile(Name);
}

bool TFormFRep::AskSaveFileName(AnsiString& FileName)
{
    if (!FFirstSave)
        return true;
    SaveDialog->SetInitialDir(ExtractFilePath(FileName));
    // A new template is offered the first free tag-template name, under
    // which the main window lists it, not the name it is worked on as.
    SaveDialog->SetFileName(FNewTemplate ? FreeTicketTemplateName(ExtractFilePath(FileName))
                                         : ExtractFileName(FileName));
    for (;;) {
        if (!SaveDialog->Execute())
            return false;
        const AnsiString Chosen = SaveDialog->FileName();
        // The template opened is saved over without a question; another
        // file of the name chosen (often another of the shop's templates)
        // is replaced only when the operator agrees, else the choice is
        // offered again.
        if (!FileExists(Chosen) || (!FNewTemplate && SameFile(Chosen, FileName)) ||
            AskReplaceFile(ExtractFileName(OnDiskName(Chosen)), /*ChangedOnDisk=*/false))
            break;
    }
    FFirstSave = false;
    FNewTemplate = false;
    FileName = SaveDialog->FileName();
    return true;
}

void TFormFRep::EndDoc(TObject*) {}

// ---- data rows --------------------------------------------------------------------------------

bool TFormFRep::Printable(int Row) const
{
    return FAllRows || FInvoice->GetItem(Row)->Marked;
}

int TFormFRep::NextRow(int From, int Step) const
{
    if (From < 0) {
        From = -1;
        Step = 1;
    }
    if (Step < 1)
        return From;
    const int Count = FInvoice ? FInvoice->Count() : 0;
    int Passed = 0;
    for (int I = From + 1; I < Count; ++I) {
        if (Printable(I) && ++Passed == Step)
            return I;
    }
    return Count;
}

void TFormFRep::docPriceTicketBeginDoc(TObject* Sender)
{
    FAllRows = !FInvoice || !FInvoice->AnyMarked();
    FGroupSize = GroupSizeOf(static_cast<TDocument*>(Sender)->NameDocument());
    FCurRow = -1;
}

void TFormFRep::docPriceTicketBeginPage(TObject*, int, TStringList*, TStringList*, TStringList*)
{
    FCurRow = -1;
}

void TFormFRep::docPriceTicketNeedData(TObject*, TBandType b, bool& NeedMore)
{
    if (b != btMasterData)
        return;
    FCurRow = NextRow(FCurRow, FGroupSize);
    NeedMore = FInvoice && FCurRow < FInvoice->Count();
}

void TFormFRep::docPriceTicketEnterRect(TObject*, TBandType b, TStringList*, TView* View)
{
    if (b != btMasterData || View->Tag < 1 || View->Tag > FGroupSize || FCurRow < 0 || !FInvoice)
        return;
    // An empty tag on a sheet's last row shows neither its frame nor the
    // shop and date that need no row.
    View->Hidden = NextRow(FCurRow, View->Tag - 1) >= FInvoice->Count();
}

// ---- variables --------------------------------------------------------------------------------

namespace {

// Money past what the invoice holds (a typo in a supplier's quantity) has
// no text to print: the document stops, and the runtime's own words
// ("Floating point overflow") would name neither the row nor the cause.
constexpr const char* STooLargeSum =
    "Ошибка вычислений: сумма в строке %d слишком велика. Документ не построен."_c;
constexpr const char* STooLargeTotal =
    "Ошибка вычислений: итог по накладной слишком велик. Документ не построен."_c;

} // namespace

AnsiString TFormFRep::Price(Currency Value) const
{
    const int Style = FIsTicket   ? gCfgObject->PriceStyle
                      : FIsReport ? gCfgObject->PriceStyleRep
                                  : gCfgObject->PriceStyleXxx;
    AnsiString Text;
    FormatPrice(Style, Text, Value);
    return Text;
}

AnsiString TFormFRep::Sum(Currency Value) const
{
    if (!FIsReport)
        return Price(Value);
    // Styles 0 and 10 show kopecks only when there are any; 2 and 12 are
    // the same with them always.
    int Style = gCfgObject->PriceStyleRep;
    if (Style == 0 || Style == 10)
        Style += 2;
    AnsiString Text;
    FormatPrice(Style, Text, Value);
    return Text;
}

bool TFormFRep::ResolveRow(const AnsiString& AName, AnsiString& Value) const
{
    if (FCurRow < 0 || !FInvoice)
        return false;
    AnsiString Name = AName;
    int Row = FCurRow;
    if (FGroupSize > 1) {
        int N = 1;
        const AnsiString Base = SplitGroupSuffix(Name, N);
        if (Base != Name) {
            Name = Base;
            Row = NextRow(FCurRow, N - 1);
        }
    }
    enum Field {
        fName, fFullName, fDescription, fTip, fCountry, fFirm, fEd, fKolvo, fWarranty, fPrice,
        fPriceOpt, fPriceR, fPriceDiscount, fPriceDiscountR, fByCard, fSumma, fSummaDisc, fRub, fKop,
    };
    static constexpr struct {
        std::string_view Name;
        Field Is;
    } Fields[] = {
        {"NAME", fName}, {"FULLNAME", fFullName}, {"DESCRIPTION", fDescription}, {"TIP", fTip},
        {"COUNTRY", fCountry}, {"FIRM", fFirm}, {"ED", fEd}, {"KOLVO", fKolvo},
        {"WARRANTY", fWarranty}, {"PRICE", fPrice}, {"PRICEOPT", fPriceOpt}, {"PRICE.R", fPriceR},
        {"PRICEDISCOUNT", fPriceDiscount}, {"PRICEDISCOUNT.R", fPriceDiscountR},
        {"BYCARD", fByCard}, {"SUMMA", fSumma}, {"SUMMADISC", fSummaDisc}, {"RUB", fRub},
        {"KOP", fKop},
    };
    const auto Found = std::find_if(std::begin(Fields), std::end(Fields),
                                    [&Name](const auto& F) { return Name.View() == F.Name; });
    if (Found == std::end(Fields) || FInvoice->Count() == 0)
        return false;
    if (Row >= FInvoice->Count()) {
        // A group's tag past the last row prints empty.
        Value = "";
        return true;
    }
    const TshInvoiceTovar& T = *FInvoice->GetItem(Row);
    // The invoice's texts come from a supplier's workbook or the operator's
    // typing: a name such as "Лампа <H4> 12 В" or one with "<br>" from a web
    // shop's export prints as it stands, not as the report's formatting.
    // An article's description is the shop's own text for its tags and keeps
    // its formatting ("<B>", "<BR>"), as the shop's settings texts do.
    switch (Found->Is) {
    case fName: Value = LiteralValue(T.Name); break;
    case fFullName:
        Value = LiteralValue(IsBlank(T.Tip) ? T.Name : T.Tip + " " + T.Name);
        if (!IsBlank(T.Description))
            Value += " (" + T.Description + ")";
        break;
    case fDescription: Value = T.Description; break;
    case fTip: Value = LiteralValue(T.Tip); break;
    case fCountry: Value = LiteralValue(T.Country); break;
    case fFirm: Value = LiteralValue(T.Firm); break;
    case fEd: Value = LiteralValue(T.Ed); break;
    case fKolvo: Value = DecimalText(T.Kolvo); break;
    case fWarranty:
        Value = T.Warranty > 0 ? "Гарантия: "_a + IntToStr(T.Warranty) + " мес."_a : AnsiString();
        break;
    case fPrice: Value = Price(T.Price); break;
    case fPriceOpt: Value = Price(T.PriceOpt); break;
    case fPriceR: Value = T.PriceDiscount == T.Price ? AnsiString() : Price(T.Price); break;
    case fPriceDiscount:
    case fPriceDiscountR: Value = Price(T.PriceDiscount); break;
    case fByCard: Value = T.PriceDiscount == T.Price ? AnsiString() : gCfgObject->ByCard; break;
    case fSumma:
    case fSummaDisc:
        try {
            // The exact product rounded once, as the totals add it up: a
            // product kept to four decimals first (...,72495 to ...,7250)
            // printed a kopeck more than the row's share of the total.
            Value = Sum(Found->Is == fSumma ? T.GetRetailSum() : T.GetDiscountSum());
        } catch (const EMathError&) {
            RaiseAppError(Format(STooLargeSum, {Row + 1}));
        }
        break;
    case fRub: Value = gCfgObject->Rub; break;
    case fKop: Value = gCfgObject->Kop; break;
    }
    return true;
}

bool TFormFRep::ResolveDocument(const AnsiString& Name, AnsiString& Value) const
{
    if (!FInvoice)
        return false;
    TshInvoice& I = *FInvoice;
    // The header's texts are typed in the invoice dialogs: as the rows'
    // texts, they print as they stand.
    if (Name == "NAMEDOC" || Name == "DOC.NAME" || Name == "DOC.NAMEDOC") {
        Value = LiteralValue(I.NameDoc);
    } else if (Name == "NUMDOC" || Name == "DOC.NUM") {
        // A statement carries its own number, the one its dialog confirmed
        // last; every other document the supplier's invoice number.
        Value = LiteralValue(FIsReport ? gCfgObject->NumberOut : I.NumDoc);
    } else if ((Name == "DATEDOC" || Name == "DOC.DATE" || Name == "DATEDOCMONTH" ||
                Name == "DOC.DATEMONTH") &&
               I.DateDoc == NoDate) {
        // A date the operator cleared in the dialog prints blank, to be
        // written by hand: as a date it came out as "30 декабря 1899".
        Value = "";
    } else if (Name == "DATEDOC" || Name == "DOC.DATE") {
        Value = xStr(Variant(TDateTime(I.DateDoc)));
    } else if (Name == "DATEDOCMONTH" || Name == "DOC.DATEMONTH") {
        Word Y = 0;
        Word M = 0;
        Word D = 0;
        DecodeDate(I.DateDoc, Y, M, D);
        // Months are written in lower case inside a date ("9 декабря 2026").
        Value = IntToStr(D) + " " + AnsiLowerCase(MonthNameByNum(M, /*Genitive=*/true)) + " " +
                IntToStr(Y);
    } else if (Name == "RESPFIO" || Name == "DOC.RESPFIO") {
        Value = LiteralValue(I.RespFio);
    } else if (Name == "DEPART" || Name == "DOC.DEPART") {
        Value = LiteralValue(I.Depart);
    } else if (Name == "ITOGO" || Name == "ITOGOOPT") {
        try {
            Value = Sum(Name == "ITOGO" ? I.GetRetailTotal() : I.GetCostTotal());
        } catch (const EMathError&) {
            RaiseAppError(AnsiString(STooLargeTotal));
        }
    } else {
        return false;
    }
    return true;
}

bool TFormFRep::ResolveGeneral(const AnsiString& Name, AnsiString& Value) const
{
    Word Y = 0;
    Word M = 0;
    Word D = 0;
    DecodeDate(FDocDate, Y, M, D);
    if (Name == "MONTH")
        Value = MonthNameByNum(M, /*Genitive=*/false);
    else if (Name == "YEAR")
        Value = IntToStr(Y);
    else if (Name == "DAY")
        Value = IntToStr(D);
    else if (Name == "DATE")
        Value = DateToStr(FDocDate);
    else if (Name == "CUSTOMER" || Name == "CUSTOMER2")
        Value = gCfgObject->Customer;
    else
        return false;
    return true;
}

void TFormFRep::docPriceTicketGetValue(TObject*, TBandType, const AnsiString& Text,
                                       AnsiString& Value)
{
    const VarExpression E = ParseVarExpression(Text);
    const AnsiString Name = AnsiUpperCase(E.Name);
    AnsiString Answer;
    if (!ResolveRow(Name, Answer) && !ResolveDocument(Name, Answer) &&
        !ResolveGeneral(Name, Answer))
        return;
    Value = std::move(Answer);
    if (!IsBlank(Value) && (!E.Before.IsEmpty() || !E.After.IsEmpty()))
        Value = E.Before + Value + E.After;
}
