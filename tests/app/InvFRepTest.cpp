#include "app/InvFRep.h"

#include "app/Globals.h"
#include "app/OperatorErrors.h"
#include "common/base/Funcs.h"
#include "common/components/DateUtil.h"
#include "common/components/MsgWin.h"
#include "common/reports/RP_DesignForm.h"
#include "common/reports/RP_VarForm.h"
#include "common/reports/RP_View.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

#include "tests/app/AppTestSupport.h"
#include "tests/common/base/NoLogScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// A builder whose preview is recorded instead of shown.
class TestBuilder : public TFormFRep {
public:
    TestBuilder() : TFormFRep(nullptr) {}
    int Previews = 0;
    bool FailPreview = false;

protected:
    void StartPrintView(TDocument* Doc) override
    {
        ++Previews;
        if (FailPreview)
            throw Exception("preview failed");
        Doc->OnBegPrintView(Doc);
    }
    /// The designer is left closed: the test drives the document.
    void StartDesign(TDocument*) override {}
};

/// The configuration, a "TXT" folder and an invoice of Count rows named
/// "Товар 1".. with prices 10, 20, ... and no card discount on even rows.
struct BuilderFixture {
    ConfigScope Config;
    NoLogScope NoLog;
    TxtFolderScope Txt{Config};
    TshInvoice Invoice{0};

    explicit BuilderFixture(int Count = 10)
    {
        for (int I = 1; I <= Count; ++I) {
            TshInvoiceTovar* T = Invoice.Add();
            T->Name = "Товар "_a + IntToStr(I);
            T->Price = Currency(I * 10);
            T->PriceDiscount = I % 2 ? Currency(I * 10 - 1) : Currency(I * 10);
            T->Kolvo = Currency(2);
        }
        Config.Cfg().ByCard = "по карте"_a;
    }

    /// A binary template named Name in "TXT" with the document name DocName.
    void MakeTemplate(const char* Name, const AnsiString& DocName)
    {
        TDocument Doc(nullptr);
        Doc.SetNameDocument(DocName);
        Doc.SaveToBinaryFile(gTxtPath + Name);
    }
};

/// The values a group of tags prints for the names given, page by page.
std::vector<std::string> PrintNames(TFormFRep& B, TDocument& Doc,
                                    const std::vector<const char*>& Names)
{
    std::vector<std::string> Out;
    B.docPriceTicketBeginDoc(&Doc);
    B.docPriceTicketBeginPage(&Doc, 0, nullptr, nullptr, nullptr);
    for (;;) {
        bool More = true;
        B.docPriceTicketNeedData(&Doc, btMasterData, More);
        if (!More)
            break;
        for (const char* N : Names) {
            AnsiString V = "?";
            B.docPriceTicketGetValue(&Doc, btMasterData, AnsiString::FromUtf8(N), V);
            Out.push_back(V.ToUtf8());
        }
    }
    return Out;
}

} // namespace

TEST(DocumentBuilder, ParseVarExpression)
{
    struct Case {
        const char* Text;
        const char* Before;
        const char* Name;
        const char* After;
    };
    const Case Cases[] = {
        {"PRICE", "", "PRICE", ""},                               // a bare name
        {"'Цена: 'PRICE' руб.'", "Цена: ", "PRICE", " руб."},       // literals around it
        {"'Цена: 'PRICE ' руб.'", "Цена: ", "PRICE ", " руб."},     // the blank stays in the name
        {"NAME<cr>'x'", "", "NAME", "\r\nx"},                     // a line break tag
        {" \"a\".NAME", " a", "NAME", ""},                         // a dot before the name
        {"'open PRICE", "", "'open PRICE", ""},                    // unclosed quote: all name
        {"<b>NAME", "", "<b>NAME", ""},                            // another tag: all name
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        const VarExpression E = ParseVarExpression(AnsiString::FromUtf8(C.Text));
        EXPECT_EQ(E.Before.ToUtf8(), C.Before);
        EXPECT_EQ(E.Name.ToUtf8(), C.Name);
        EXPECT_EQ(E.After.ToUtf8(), C.After);
    }
}

TEST(DocumentBuilder, GroupSizeFromTheDocumentName)
{
    struct Case {
        const char* Name;
        int Size;
    };
    const Case Cases[] = {
        {"Ценники (3)", 3},
        {"Ценники ( 4 )", 4},   // blanks around the number
        {"Ценники", 1},         // no brackets
        {"Ценники (x)", 1},     // no number
        {"Ценники (3", 1},      // no closing bracket: no group
        {"Ценники (3) (5)", 3}, // the first pair
        {"Ценники (0)", 1},     // a group of no rows would never end the build
        {"Ценники (-2)", 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(GroupSizeOf(AnsiString::FromUtf8(C.Name)), C.Size);
    }
}

TEST(DocumentBuilder, MarkedRowsOnlyWhenAnyIsMarked)
{
    BuilderFixture F;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument& Doc = *B.DocPrint();
    EXPECT_EQ(PrintNames(B, Doc, {"NAME"}).size(), 10u);
    F.Invoice.GetItem(1)->Marked = true;
    F.Invoice.GetItem(4)->Marked = true;
    F.Invoice.GetItem(9)->Marked = true;
    EXPECT_EQ(PrintNames(B, Doc, {"NAME"}),
              (std::vector<std::string>{"Товар 2", "Товар 5", "Товар 10"}));
}

// Four tags a group answer from four consecutive rows; the last group of
// ten rows has two filled tags and two empty ones.
TEST(DocumentBuilder, GroupsAnswerConsecutiveRows)
{
    BuilderFixture F;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники (4)"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument* Doc = B.DocPrint();
    ASSERT_NE(Doc, nullptr);
    const std::vector<std::string> Got = PrintNames(B, *Doc, {"NAME", "NAME.2", "NAME.3", "NAME.4"});
    ASSERT_EQ(Got.size(), 12u);
    EXPECT_EQ(Got[0], "Товар 1");
    EXPECT_EQ(Got[3], "Товар 4");
    EXPECT_EQ(Got[4], "Товар 5");
    EXPECT_EQ(Got[8], "Товар 9");
    EXPECT_EQ(Got[9], "Товар 10");
    EXPECT_EQ(Got[10], "");
    EXPECT_EQ(Got[11], "");
}

// A tag's place in its group is read however the template writes it:
// blanks about the number or the name, a sign, a hexadecimal number, any
// case. What is no place leaves the name unknown.
TEST(DocumentBuilder, GroupPlaceWrittenAnyWay)
{
    BuilderFixture F;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники (4)"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument* Doc = B.DocPrint();
    ASSERT_NE(Doc, nullptr);
    struct Case {
        const char* Name;
        const char* Value;
    };
    const Case Cases[] = {
        {"NAME.2", "Товар 2"},   {"NAME. 2", "Товар 2"}, {"NAME.2 ", "Товар 2"},
        {" NAME.2", "Товар 2"},  {"NAME .2", "Товар 2"}, {"name.4", "Товар 4"},
        {"NAME.+3", "Товар 3"},  {"NAME.$3", "Товар 3"}, {"NAME.03", "Товар 3"},
        {"NAME.1", "Товар 1"},   {"NAME", "Товар 1"},    {"NAME.-1", "?"},
        {"NAME.X", "?"},         {"NAME.", "?"},         {".2", "?"},
        {"NAME.2.3", "?"},
    };
    std::vector<const char*> Names;
    for (const Case& C : Cases)
        Names.push_back(C.Name);
    const std::vector<std::string> Got = PrintNames(B, *Doc, Names);
    ASSERT_GE(Got.size(), Names.size());
    for (size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        EXPECT_EQ(Got[I], Cases[I].Value);
    }
}

// The elements of a group's tag carry its place in the group as their Tag:
// those of a tag past the last row are left out; elements with Tag 0, and
// bands other than the rows', always print.
TEST(DocumentBuilder, EmptyTagsOfAGroupAreLeftOut)
{
    BuilderFixture F(10);
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники (4)"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument& Doc = *B.DocPrint();
    TView Element(vkText, &Doc);
    const auto Hidden = [&](int Tag, TBandType Band = btMasterData) {
        Element.Tag = Tag;
        Element.Hidden = false;
        B.docPriceTicketEnterRect(&Doc, Band, Element.Memo.get(), &Element);
        return Element.Hidden;
    };
    B.docPriceTicketBeginDoc(&Doc);
    B.docPriceTicketBeginPage(&Doc, 0, nullptr, nullptr, nullptr);
    bool More = true;
    B.docPriceTicketNeedData(&Doc, btMasterData, More);  // rows 1-4
    for (int Tag = 0; Tag <= 4; ++Tag)
        EXPECT_FALSE(Hidden(Tag)) << Tag;
    B.docPriceTicketNeedData(&Doc, btMasterData, More);  // rows 5-8
    B.docPriceTicketNeedData(&Doc, btMasterData, More);  // rows 9 and 10
    ASSERT_TRUE(More);
    EXPECT_FALSE(Hidden(0)) << "an element of no tag";
    EXPECT_FALSE(Hidden(2));
    EXPECT_TRUE(Hidden(3));
    EXPECT_TRUE(Hidden(4));
    EXPECT_FALSE(Hidden(5)) << "no fifth tag in a group of four";
    EXPECT_FALSE(Hidden(4, btPageHeader)) << "only the rows' band";
}

// A statement prints its sums with kopecks even in the styles that drop
// whole ones; its prices, and the sums on tags, keep the chosen style.
TEST(DocumentBuilder, StatementSumsShowKopecks)
{
    struct Case {
        int Kind;
        int Style;
        const char* Sum;
        const char* Price;
    } const Cases[] = {
        {1, 0, "20,00", "10"},          // kopecks only when there are any
        {1, 10, "20,00руб.", "10руб."}, // the same with the rouble word
        {1, 2, "20,00", "10,00"},       // always with kopecks
        {1, 1, "20-00", "10-00"},       // kopecks after a dash
        {1, 3, "20", "10"},             // never kopecks: as chosen
        {0, 0, "20", "10"},             // tags keep the style
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Kind) + " " + std::to_string(C.Style));
        BuilderFixture F(1);
        F.Config.Cfg().PriceStyle = C.Style;
        F.Config.Cfg().PriceStyleRep = C.Style;
        TestBuilder B;
        const char* Name = C.Kind == 1 ? "Report1.dcr" : "Ticket1.dcr";
        F.MakeTemplate(Name, "Документ"_a);
        B.BuildDocument(C.Kind, &F.Invoice, Name);
        ASSERT_NE(B.DocPrint(), nullptr);
        EXPECT_EQ(PrintNames(B, *B.DocPrint(), {"SUMMA", "ITOGO", "PRICE"}),
                  (std::vector<std::string>{C.Sum, C.Sum, C.Price}));
    }
}

// A row's sum on a statement is the one its total adds up: the exact
// product of price and quantity, rounded once to kopecks. A fraction of a
// kopeck rounded first to the money's fourth decimal moved some sums up.
TEST(DocumentBuilder, StatementRowSumsAddUpToTheTotal)
{
    struct Case {
        const char* Price;
        const char* PriceDiscount;
        const char* Kolvo;
        const char* Summa;
        const char* SummaDisc;
    } const Cases[] = {
        {"12.4833", "7.0033", "1.5", "18,72", "10,50"},  // ...,72495 and ...,50495
        {"0.4833", "0.4833", "1.5", "0,72", "0,72"},     // a cheap price kept to 4 decimals
        {"-0.4833", "-0.4833", "1.5", "-0,72", "-0,72"}, // a correction: the same magnitude
        {"12.4833", "12.4833", "-1.5", "-18,72", "-18,72"}, // a return
        {"10", "9", "2", "20,00", "18,00"},              // whole prices as before
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Price + std::string(" x ") + C.Kolvo);
        BuilderFixture F(1);
        F.Config.Cfg().PriceStyleRep = 2;
        TshInvoiceTovar* T = F.Invoice.GetItem(0);
        T->Price = Curr(C.Price);
        T->PriceDiscount = Curr(C.PriceDiscount);
        T->Kolvo = Curr(C.Kolvo);
        TestBuilder B;
        F.MakeTemplate("Report1.dcr", "Ведомость"_a);
        B.BuildDocument(1, &F.Invoice, "Report1.dcr");
        ASSERT_NE(B.DocPrint(), nullptr);
        EXPECT_EQ(PrintNames(B, *B.DocPrint(), {"SUMMA", "SUMMADISC", "ITOGO"}),
                  (std::vector<std::string>{C.Summa, C.SummaDisc, C.Summa}));
    }
}

TEST(DocumentBuilder, RowVariables)
{
    BuilderFixture F(2);
    F.Config.Cfg().PriceStyle = 0;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument* Doc = B.DocPrint();
    ASSERT_NE(Doc, nullptr);
    const std::vector<std::string> Got =
        PrintNames(B, *Doc, {"PRICE.R", "BYCARD", "'Цена: 'price' руб.'", "KOLVO", "NOSUCH"});
    ASSERT_EQ(Got.size(), 10u);
    // Row 1 has a card price: the old price and the card text show.
    EXPECT_NE(Got[0], "");
    EXPECT_EQ(Got[1], "по карте");
    EXPECT_EQ(Got[2].rfind("Цена: ", 0), 0u) << Got[2];
    EXPECT_EQ(Got[3], "2");
    EXPECT_EQ(Got[4], "?"); // unknown names keep the engine's value
    // Row 2 has none: both are empty.
    EXPECT_EQ(Got[5], "");
    EXPECT_EQ(Got[6], "");
}

// A row's texts from the workbook or the operator's typing are answered as
// data (no formatting read in them); an article's description is the shop's
// own text for its tags and keeps its formatting.
TEST(DocumentBuilder, RowTextsAreDataAndDescriptionsKeepTheirFormatting)
{
    BuilderFixture F(1);
    TshInvoiceTovar& T = *F.Invoice.GetItem(0);
    T.Name = "Лампа <H4> 12 В"_a;
    T.Tip = "Набор<br>"_a;
    T.Description = "<B>Хит</B>"_a;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    TDocument* Doc = B.DocPrint();
    ASSERT_NE(Doc, nullptr);
    const std::vector<std::string> Got = PrintNames(B, *Doc, {"NAME", "FULLNAME", "DESCRIPTION"});
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0], LiteralValue(T.Name).ToUtf8());
    EXPECT_EQ(Got[1], LiteralValue("Набор<br> Лампа <H4> 12 В"_a).ToUtf8() + " (<B>Хит</B>)");
    EXPECT_EQ(Got[2], "<B>Хит</B>");
}

TEST(DocumentBuilder, DocumentAndGeneralVariables)
{
    BuilderFixture F;
    F.Invoice.NumDoc = "17";
    F.Invoice.DateDoc = EncodeDate(2026, 12, 9);
    F.Config.Cfg().Customer = "Магазин"_a;
    F.Config.Cfg().NumberOut = "42";
    TestBuilder B;
    B.SetDocDate(EncodeDate(2026, 3, 5));
    F.MakeTemplate("Report1.dcr", "Ведомость"_a);
    B.BuildDocument(1, &F.Invoice, "Report1.dcr");
    const auto Ask = [&](const char* Name) {
        AnsiString V = "?";
        B.docPriceTicketGetValue(B.DocPrint(), btPageHeader, Name, V);
        return V.ToUtf8();
    };
    EXPECT_EQ(Ask("DOC.NUM"), "42"); // a statement's own number, not the invoice's
    EXPECT_EQ(Ask("datedocmonth"), "9 декабря 2026");
    EXPECT_EQ(Ask("MONTH"), "Март");
    EXPECT_EQ(Ask("YEAR"), "2026");
    EXPECT_EQ(Ask("CUSTOMER2"), "Магазин");
    EXPECT_EQ(Ask("NAME"), "?"); // no current row outside the data band

    // Tags answer with the supplier's invoice number.
    TestBuilder Tags;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    Tags.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
    AnsiString V = "?";
    Tags.docPriceTicketGetValue(Tags.DocPrint(), btPageHeader, "NUMDOC", V);
    EXPECT_EQ(V.ToUtf8(), "17");
}

// A document date the operator cleared in the statement's dialog prints
// blank, and the text the template puts around it goes too: as a date it
// came out as "30 декабря 1899".
TEST(DocumentBuilder, ClearedDocumentDatePrintsBlank)
{
    BuilderFixture F;
    F.Invoice.DateDoc = NoDate;
    TestBuilder B;
    F.MakeTemplate("Report1.dcr", "Ведомость"_a);
    B.BuildDocument(1, &F.Invoice, "Report1.dcr");
    for (const char* Name :
         {"DATEDOC", "doc.date", "DATEDOCMONTH", "DOC.DATEMONTH", "'Дата: 'DATEDOCMONTH"}) {
        SCOPED_TRACE(Name);
        AnsiString V = "?";
        B.docPriceTicketGetValue(B.DocPrint(), btPageHeader, AnsiString::FromUtf8(Name), V);
        EXPECT_EQ(V.ToUtf8(), "");
    }
}

// The program makes its builder once, at start. A shop that leaves it
// running over midnight prints the new day's tags with the new day's date:
// the general dates are those of each build, not of the builder's making.
TEST(DocumentBuilder, GeneralDatesAreThoseOfTheBuild)
{
    static TDateTime Clock;
    struct ClockScope {
        NowSource Old = SetNowSource([] { return Clock; });
        ~ClockScope() { SetNowSource(Old); }
    } const ClockBack;
    Clock = EncodeDate(2026, 12, 31) + EncodeTime(23, 50, 0, 0);
    BuilderFixture F;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    TestBuilder B;
    struct Case {
        TDateTime Build;  // the clock at the build
        const char* Date;
        const char* Day;
        const char* Month;
        const char* Year;
    } const Cases[] = {
        // ten minutes past midnight: a new day, month and year
        {EncodeDate(2027, 1, 1) + EncodeTime(0, 10, 0, 0), "01.01.2027", "1", "Январь", "2027"},
        // the morning after
        {EncodeDate(2027, 1, 2) + EncodeTime(9, 0, 0, 0), "02.01.2027", "2", "Январь", "2027"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Date);
        Clock = C.Build;
        B.BuildDocument(0, &F.Invoice, "Ticket1.dcr");
        ASSERT_NE(B.DocPrint(), nullptr);
        const auto Ask = [&](const char* Name) {
            AnsiString V = "?";
            B.docPriceTicketGetValue(B.DocPrint(), btPageHeader, Name, V);
            return V.ToUtf8();
        };
        EXPECT_EQ(Ask("DATE"), C.Date);
        EXPECT_EQ(Ask("DAY"), C.Day);
        EXPECT_EQ(Ask("MONTH"), C.Month);
        EXPECT_EQ(Ask("YEAR"), C.Year);
        B.DocPrint()->OnEndPrintView(B.DocPrint());
        Application->ProcessMessages();
        ASSERT_EQ(B.DocPrint(), nullptr);
    }
}

// Sums past what the invoice's money holds (a typo in a supplier's
// quantity) stop the document with the row named, in the program's own
// words, instead of an arithmetic failure of the runtime.
TEST(DocumentBuilder, SumTooLargeForMoneyIsNamed)
{
    struct Case {
        const char* Name;
        const char* Message;
    } const Cases[] = {
        {"SUMMA", "Ошибка вычислений: сумма в строке 2 слишком велика. Документ не построен."},
        {"SUMMADISC", "Ошибка вычислений: сумма в строке 2 слишком велика. Документ не построен."},
        {"ITOGO", "Ошибка вычислений: итог по накладной слишком велик. Документ не построен."},
        {"ITOGOOPT", "Ошибка вычислений: итог по накладной слишком велик. Документ не построен."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        BuilderFixture F(3);
        TshInvoiceTovar* Huge = F.Invoice.GetItem(1);
        Huge->Kolvo = Currency(1e12);
        Huge->Price = Huge->PriceDiscount = Huge->PriceOpt = Currency(1890);
        TestBuilder B;
        F.MakeTemplate("Report1.dcr", "Ведомость"_a);
        B.BuildDocument(1, &F.Invoice, "Report1.dcr");
        ASSERT_NE(B.DocPrint(), nullptr);
        try {
            PrintNames(B, *B.DocPrint(), {C.Name});
            ADD_FAILURE() << "no error";
        } catch (const EAppException& E) {
            EXPECT_EQ(E.Message.ToUtf8(), C.Message);
        }
    }
}

// A template that does not load ends the print cleanly: the next one runs.
TEST(DocumentBuilder, FailedPrintLeavesNothingBehind)
{
    BuilderFixture F;
    TestBuilder B;
    EXPECT_ANY_THROW(B.BuildDocument(0, &F.Invoice, "missing.dcr"));
    EXPECT_EQ(B.DocPrint(), nullptr);
    EXPECT_FALSE(B.Busy());
    F.MakeTemplate("Ticket2.dcr", "Ценники"_a);
    B.FailPreview = true;
    EXPECT_ANY_THROW(B.BuildDocument(0, &F.Invoice, "Ticket2.dcr"));
    EXPECT_EQ(B.DocPrint(), nullptr);
    B.FailPreview = false;
    B.BuildDocument(0, &F.Invoice, "Ticket2.dcr");
    EXPECT_EQ(B.Previews, 2);
    EXPECT_TRUE(B.Busy()); // the preview is on screen
    const MsgAnswerHookScope Answer([](const MsgRequest&) { return 1; });
    ExpectRaises<EAbort>([&] { B.BuildDocument(0, &F.Invoice, "Ticket2.dcr"); },
                         "Operation aborted");
    // The preview's end frees the document through the message queue.
    B.DocPrint()->OnEndPrintView(B.DocPrint());
    Application->ProcessMessages();
    EXPECT_EQ(B.DocPrint(), nullptr);
    EXPECT_FALSE(B.Busy());
}

// A template in TXT that cannot be read is named in the error, with the
// cause in Russian, for the print and for the designer alike; nothing
// stays open after it.
TEST(DocumentBuilder, UnreadableTemplateIsNamed)
{
    const std::string Broken = PRICETAGS_TEST_DATA "/RP_Document/broken/";
    struct Case {
        std::string Source;  // copied over TXT/Ticket1.dcr
        const char* Reason;  // UTF-8, the reader's own error
    };
    const Case Cases[] = {
        {Broken + "string-prefix-7.dcr", "ReadString: Ошибка чтения"},
        {Broken + "frdcr-marker-wrong.dcr", "Error loading report from file"},
    };
    // The operator reads why in Russian; the reader's own words go to the
    // log.
    std::string Logged;
    static std::string* Sink;
    Sink = &Logged;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Source);
        BuilderFixture F;
        TestBuilder B;
        const AnsiString File = gTxtPath + "Ticket1.dcr";
        std::filesystem::copy_file(C.Source, File.ToUtf8(),
                                   std::filesystem::copy_options::overwrite_existing);
        const AnsiString Text = "Шаблон \""_a + File + "\" не загружен:\r\nфайл повреждён"_a;
        Logged.clear();
        const TLogHook OldHook = gLogHook;
        gLogHook = [](const AnsiString& Line, Integer) { *Sink += Line.ToUtf8() + "\n"; };
        ExpectRaises<EAppException>([&] { B.BuildDocument(0, &F.Invoice, "Ticket1"); }, Text);
        gLogHook = OldHook;
        EXPECT_NE(Logged.find(C.Reason), std::string::npos) << Logged;
        EXPECT_EQ(B.DocPrint(), nullptr);
        EXPECT_FALSE(B.Busy());
        ExpectRaises<EAppException>([&] { B.DesignDocument("Ticket1"); }, Text);
    }
}

TEST(DocumentBuilder, ImportTemplateAsksBeforeReplacing)
{
    BuilderFixture F;
    TestBuilder B;
    const AnsiString Source = F.Config.Dir().File("Ticket1-nc.dcr");
    {
        TDocument Doc(nullptr);
        Doc.SetNameDocument("Новые ценники"_a);
        Doc.SaveToBinaryFile(Source);
    }
    EXPECT_TRUE(B.ImportTemplate(Source));
    EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Ticket1.dcr"), "Новые ценники"_a);
    F.MakeTemplate("Ticket1.dcr", "Свои ценники"_a);
    {
        const MsgAnswerHookScope No([](const MsgRequest&) { return 2; });
        EXPECT_FALSE(B.ImportTemplate(Source));
    }
    EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Ticket1.dcr"), "Свои ценники"_a);
    {
        const MsgAnswerHookScope Yes([](const MsgRequest&) { return 1; });
        EXPECT_TRUE(B.ImportTemplate(Source));
    }
    EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Ticket1.dcr"), "Новые ценники"_a);
    EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "nothing.dcr"), "");
}

// A file that is no readable template (cut short, garbage, empty, a broken
// record) is not imported: the operator reads why, is asked nothing, and
// the shop's template of that name stays as it was.
TEST(DocumentBuilder, ImportRefusesAFileThatIsNoTemplate)
{
    const std::string Shipped = PRICETAGS_TEST_DATA "/../../data/TXT/Ticket2.dcr";
    const std::string Whole = ReadBytes(Shipped);
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    const Case Cases[] = {
        {"cut short", Whole.substr(0, 300)},
        {"cut before its end mark", Whole.substr(0, Whole.size() - 3)},
        {"garbage", "garbage garbage\r\n"},
        {"empty", ""},
        {"a broken record", ReadBytes(PRICETAGS_TEST_DATA "/RP_Document/broken/string-prefix-7.dcr")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        BuilderFixture F;
        TestBuilder B;
        F.MakeTemplate("Ticket2.dcr", "Свои ценники"_a);
        const std::string Own = ReadBytes((gTxtPath + "Ticket2.dcr").ToUtf8());
        const AnsiString Source = F.Config.Dir().File("Ticket2.dcr");
        WriteBytes(Source.ToUtf8(), C.Bytes);
        int Asked = 0;
        const MsgAnswerHookScope Yes([&](const MsgRequest&) {
            ++Asked;
            return 1;
        });
        ExpectRaises<EAppException>([&] { B.ImportTemplate(Source); },
                                    "Шаблон \""_a + Source + "\" не загружен:\r\nфайл повреждён"_a);
        EXPECT_EQ(Asked, 0);
        EXPECT_TRUE(ReadBytes((gTxtPath + "Ticket2.dcr").ToUtf8()) == Own);
    }
}

// The first save of a template asks for its file; the operator's choice of
// another name keeps the template opened as it was, and every later save
// goes to the file chosen, without asking again.
TEST(DocumentBuilder, DesignerSavesGoToTheFileChosenAtTheFirstSave)
{
    BuilderFixture F;
    TestBuilder B;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    const std::string Shipped = ReadBytes((gTxtPath + "Ticket1.dcr").ToUtf8());
    const AnsiString Chosen = gTxtPath + "MyTicket.dcr";
    int Asked = 0;
    const DialogHookScope Files([&](TCommonDialog& D) {
        auto* Save = dynamic_cast<TSaveDialog*>(&D);
        if (!Save)
            return false;
        ++Asked;
        Save->SetFileName(Chosen);
        return true;
    });
    B.DesignDocument("Ticket1");
    TDocument& Doc = *B.DocDesign();
    for (const char* Name : {"Первое сохранение", "Второе сохранение"}) {
        SCOPED_TRACE(Name);
        Doc.SetNameDocument(AnsiString::FromUtf8(Name));
        Doc.Save();
        EXPECT_EQ(TFormFRep::GetTemplateDocName(Chosen), AnsiString::FromUtf8(Name));
        EXPECT_TRUE(ReadBytes((gTxtPath + "Ticket1.dcr").ToUtf8()) == Shipped)
            << "the template opened is left as it was";
    }
    EXPECT_EQ(Asked, 1);
}

// The first save onto a file that exists other than the template opened
// (another of the shop's templates, or the one a new template was started
// beside) asks before replacing it; "Нет" offers the choice again. The
// template opened is saved over without a question.
TEST(DocumentBuilder, DesignerSaveAsksBeforeReplacingAnotherFile)
{
    struct Case {
        const char* Name;
        bool New;                           // "Новый шаблон", not the opened one
        std::vector<const char*> Choices;   // the files chosen, dialog by dialog
        int Answer;                         // 1 "Да", 2 "Нет"
        int Questions;
        const char* SavedTo;
    } const Cases[] = {
        {"the template opened, saved over", false, {"Ticket1.dcr"}, 1, 0, "Ticket1.dcr"},
        {"another template, replaced", false, {"Ticket2.dcr"}, 1, 1, "Ticket2.dcr"},
        {"another template, kept", false, {"Ticket2.dcr", "Mine.dcr"}, 2, 1, "Mine.dcr"},
        {"a new template onto a shop's one", true, {"Ticket1.dcr", "Mine.dcr"}, 2, 1,
         "Mine.dcr"},
        {"a new template under a free name", true, {"Mine.dcr"}, 2, 0, "Mine.dcr"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        BuilderFixture F;
        TestBuilder B;
        F.MakeTemplate("Ticket1.dcr", "Первый"_a);
        F.MakeTemplate("Ticket2.dcr", "Второй"_a);
        size_t Dialogs = 0;
        const DialogHookScope Files([&](TCommonDialog& D) {
            auto* Save = dynamic_cast<TSaveDialog*>(&D);
            if (!Save)
                return false;
            Save->SetFileName(gTxtPath + C.Choices.at(std::min(Dialogs++, C.Choices.size() - 1)));
            return true;
        });
        int Questions = 0;
        const MsgAnswerHookScope Answer([&](const MsgRequest&) {
            ++Questions;
            return C.Answer;
        });
        if (C.New)
            B.DesignNewDocument(gTxtPath + "tmp");
        else
            B.DesignDocument("Ticket1");
        B.DocDesign()->SetNameDocument("Изменённый"_a);
        B.DocDesign()->Save();
        EXPECT_EQ(Questions, C.Questions);
        EXPECT_EQ(Dialogs, C.Choices.size());
        EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + C.SavedTo), "Изменённый"_a);
        const std::pair<const char*, AnsiString> Others[] = {{"Ticket1.dcr", "Первый"_a},
                                                             {"Ticket2.dcr", "Второй"_a}};
        for (const auto& [File, Own] : Others) {
            if (std::string_view(File) != C.SavedTo) {
                EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + File), Own) << File;
            }
        }
    }
}

// The template saved meanwhile by another copy of the designer (or another
// running program) is not silently replaced: the save asks first, at the
// first save (through the file dialog) and at a later one; "Нет" keeps the
// other's file and this designer's work.
TEST(DocumentBuilder, DesignerSaveAsksBeforeReplacingATemplateSavedMeanwhile)
{
    struct Case {
        const char* Name;
        bool SavedBefore;  // this designer saved once before the other did
        int Answer;        // 1 "Да", 2 "Нет"
        AnsiString OnDisk;
    } const Cases[] = {
        {"first save, kept", false, 2, "Чужой"_a},
        {"first save, replaced", false, 1, "Изменённый"_a},
        {"later save, kept", true, 2, "Чужой"_a},
        {"later save, replaced", true, 1, "Изменённый"_a},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        BuilderFixture F;
        TestBuilder B;
        F.MakeTemplate("Ticket1.dcr", "Первый"_a);
        const DialogHookScope Files([&](TCommonDialog& D) {
            auto* Save = dynamic_cast<TSaveDialog*>(&D);
            if (!Save)
                return false;
            Save->SetFileName(gTxtPath + "Ticket1.dcr");
            return true;
        });
        std::vector<std::string> Asked;
        const MsgAnswerHookScope Answer([&](const MsgRequest& R) {
            Asked.push_back(R.Title.ToUtf8() + "|" + R.Text.ToUtf8());
            return C.Answer;
        });
        B.DesignDocument("Ticket1");
        TDocument& Doc = *B.DocDesign();
        if (C.SavedBefore)
            Doc.Save();
        EXPECT_TRUE(Asked.empty()) << "an ordinary save asks nothing";
        F.MakeTemplate("Ticket1.dcr", "Чужой"_a);
        Doc.SetNameDocument("Изменённый"_a);
        if (C.Answer == 2)
            EXPECT_THROW(Doc.Save(), EAbort);
        else
            Doc.Save();
        EXPECT_EQ(Asked, std::vector<std::string>{"Файл «Ticket1.dcr» изменился на диске|"
                                                  "Заменить его?"});
        EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Ticket1.dcr"), C.OnDisk);
        EXPECT_EQ(Doc.NameDocument(), "Изменённый"_a) << "the designer's work stays";
    }
}

// A save the file refuses (read-only, or its folder gone since the file was
// chosen) writes nothing there, raises an error naming the file, and the
// next save asks for a file again, where the work is then saved.
TEST(DocumentBuilder, ARefusedDesignerSaveAsksForAnotherFile)
{
    using std::filesystem::perms;
    const auto ReadOnly = [](const AnsiString& File) {
        std::filesystem::permissions(File.ToUtf8(),
                                     perms::owner_read | perms::group_read | perms::others_read);
    };
    struct Case {
        const char* Name;
        const char* Chosen;        // the file of the first save, in "TXT"
        bool SavedBefore;          // a save went there before it refused
        std::function<void(const AnsiString&)> Refuse;
    };
    const Case Cases[] = {
        {"the template opened is read-only", "Ticket1.dcr", false, ReadOnly},
        {"the file saved before became read-only", "MyTicket.dcr", true, ReadOnly},
        {"the folder of the file saved before is gone", "Mine/MyTicket.dcr", true,
         [](const AnsiString&) { std::filesystem::remove_all((gTxtPath + "Mine").ToUtf8()); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        BuilderFixture F;
        TestBuilder B;
        F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
        std::filesystem::create_directory((gTxtPath + "Mine").ToUtf8());
        const AnsiString File = gTxtPath + C.Chosen;
        const std::vector<AnsiString> Choices = {File, gTxtPath + "Other.dcr"};
        size_t Asked = 0;
        const DialogHookScope Files([&](TCommonDialog& D) {
            auto* Save = dynamic_cast<TSaveDialog*>(&D);
            if (!Save)
                return false;
            Save->SetFileName(Choices.at(std::min(Asked++, Choices.size() - 1)));
            return true;
        });
        B.DesignDocument("Ticket1");
        TDocument& Doc = *B.DocDesign();
        if (C.SavedBefore) {
            Doc.Save();
            ASSERT_EQ(Asked, 1u);
        }
        C.Refuse(File);
        const bool Existed = FileExists(File);
        const std::string Before = Existed ? ReadBytes(File.ToUtf8()) : std::string();
        Doc.SetNameDocument("Изменённый"_a);
        try {
            Doc.Save();
            ADD_FAILURE() << "the save was not refused";
        } catch (const Exception& E) {
            EXPECT_NE(OperatorErrorText(E).Pos("\"" + File + "\""), 0)
                << OperatorErrorText(E).ToUtf8();
        }
        EXPECT_EQ(FileExists(File), Existed);
        if (Existed) {
            EXPECT_TRUE(ReadBytes(File.ToUtf8()) == Before) << "the refusing file is unchanged";
        }
        EXPECT_NO_THROW(Doc.Save());
        EXPECT_EQ(Asked, 2u) << "the save after the refusal asks for a file";
        EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Other.dcr"), "Изменённый"_a);
    }
}

namespace {

/// A builder that opens the real designer window; Designing answers it
/// (the window is shown), and the window is then left without saving.
class DesignerBuilder : public TFormFRep {
public:
    DesignerBuilder() : TFormFRep(nullptr) {}
    std::function<void(TDesignForm&)> Designing;

protected:
    void StartDesign(TDocument* Doc) override
    {
        const ModalHookScope Answer([this](TCustomForm& F) {
            auto* Form = dynamic_cast<TDesignForm*>(&F);
            if (!Form)
                return;
            Application->ProcessMessages();
            if (Designing)
                Designing(*Form);
            Form->DocExit->Execute();
        });
        TFormFRep::StartDesign(Doc);
    }
};

}  // namespace

// The designer's variable picker offers what this builder answers: the
// row, document and general variables in their sections, each with a
// Russian description, and puts the one chosen in brackets.
TEST(DocumentBuilder, DesignerPickerOffersTheBuildersVariables)
{
    BuilderFixture F;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    DesignerBuilder B;
    std::vector<std::string> Sections;
    std::vector<std::string> Shown;  // "NAME|description" of every variable
    AnsiString Chosen;
    B.Designing = [&](TDesignForm& D) {
        const ModalHookScope Pick([&](TCustomForm& Form) {
            auto* Picker = dynamic_cast<TVarForm*>(&Form);
            if (!Picker)
                return;
            Application->ProcessMessages();
            for (TTreeNode* S = Picker->tv->Items()->GetFirstNode(); S; S = S->GetNextSibling()) {
                Sections.push_back(S->Text().ToUtf8());
                for (int I = 0; I < S->Count(); ++I)
                    Shown.push_back(S->Item(I)->Text().ToUtf8());
            }
            TTreeNode* Row = Picker->tv->Items()->GetFirstNode();
            Picker->tv->SetSelected(Row->Item(1));  // the second row variable
            SimulateKey(VK_RETURN);
        });
        Chosen = SelectVariable(D.Document);
    };
    int Boxes = 0;
    const MessageBoxHookScope NoBox([&](const AnsiString&, const AnsiString&, UINT) {
        ++Boxes;
        return IDOK;
    });
    B.DesignDocument("Ticket1");
    Application->ProcessMessages();  // the window and the document go
    EXPECT_EQ(Boxes, 0) << "no \"Нет предопределенных переменных\"";
    EXPECT_EQ(Sections, (std::vector<std::string>{"Строка накладной", "Документ", "Общие"}));
    ASSERT_EQ(Shown.size(), 19u + 8u + 6u);
    for (const std::string& S : Shown) {
        SCOPED_TRACE(S);
        // A description in Russian, not the bare name.
        EXPECT_NE(S.find_first_of("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЭЮЯ"), std::string::npos);
    }
    EXPECT_EQ(Shown[0], "Наименование");
    EXPECT_EQ(Chosen.ToUtf8(), "[FULLNAME]");
}

// A new template is named "Новый шаблон" in the designer's title, and its
// first save proposes the first free tag-template name, under which the
// main window lists it.
TEST(DocumentBuilder, NewTemplateHasANameAndProposesAFreeTagFile)
{
    BuilderFixture F;
    F.MakeTemplate("Ticket1.dcr", "Ценники"_a);
    F.MakeTemplate("ticket2.dcf", "Ценники 2"_a);
    DesignerBuilder B;
    std::string Title;
    std::string Proposed;
    const DialogHookScope Files([&](TCommonDialog& D) {
        auto* Save = dynamic_cast<TSaveDialog*>(&D);
        if (!Save)
            return false;
        Proposed = Save->FileName().ToUtf8();
        Save->SetFileName(gTxtPath + Save->FileName());
        return true;
    });
    B.Designing = [&](TDesignForm& D) {
        Title = D.Caption().ToUtf8();
        D.DocSave->Execute();
    };
    B.DesignNewDocument(gTxtPath + "tmp");
    Application->ProcessMessages();
    EXPECT_EQ(Title, "Конструктор отчетов:  \"Новый шаблон\"");
    EXPECT_EQ(Proposed, "Ticket3.dcr");
    EXPECT_EQ(TFormFRep::GetTemplateDocName(gTxtPath + "Ticket3.dcr"), "Новый шаблон"_a);
}

// Opening a shipped template and leaving at once asks nothing: the statement
// as well as the tags.
TEST(DocumentBuilder, UntouchedTemplatesCloseWithoutAQuestion)
{
    for (const char* Name : {"Ticket1", "Report"}) {
        SCOPED_TRACE(Name);
        BuilderFixture F;
        std::filesystem::copy_file(std::string(PRICETAGS_SOURCE_DIR) + "/data/TXT/" + Name + ".dcr",
                                   (gTxtPath + Name + ".dcr").ToUtf8());
        DesignerBuilder B;
        std::vector<std::string> Asked;
        const MsgAnswerHookScope Questions([&](const MsgRequest& R) {
            Asked.push_back(R.Title.ToUtf8());
            return R.DefaultButton;
        });
        bool Saved = false;
        B.Designing = [&](TDesignForm& D) {
            Saved = D.Document->Saved;
            D.Close();
        };
        B.DesignDocument(Name);
        Application->ProcessMessages();
        EXPECT_TRUE(Saved) << "unchanged once open";
        EXPECT_EQ(Asked, std::vector<std::string>{});
    }
}
