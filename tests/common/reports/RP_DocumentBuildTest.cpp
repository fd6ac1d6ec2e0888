#include "common/reports/RP_Document.h"

#include "common/reports/RP_DocumentPrivate.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_PreviewForm.h"
#include "common/reports/RP_Printer.h"
#include "common/reports/RP_View.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Metafiles.h"
#include "platform/forms/Printers.h"

#include "tests/common/reports/ReportHost.h"
#include "tests/common/reports/ReportPrinterScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace rpt;

namespace {

/// A printer that logs jobs, pages and the rectangles pages go into.
class FakePrintJob : public ReportPrintJob {
public:
    FakePrintJob() { InstallReportPrintJob(this); }
    ~FakePrintJob() override { InstallReportPrintJob(nullptr); }
    FakePrintJob(const FakePrintJob&) = delete;
    FakePrintJob& operator=(const FakePrintJob&) = delete;

    Byte Orientation() override { return FOrientation; }
    void SetOrientation(Byte Value) override { FOrientation = Value; }
    void SetCopies(int Value) override { Copies = Value; }
    void BeginDoc(const AnsiString& Title) override { Log.push_back("job " + Title.ToUtf8()); }
    void NewPage() override {}
    void EndDoc() override { Log.push_back("end"); }
    bool Printing() override { return Pages < CancelAfter; }
    void DrawPage(TPageInfo& Page, const TRect& R) override
    {
        ++Pages;
        int Number = 0;
        for (int I = 0; Doc && I < Doc->PageInfoCount(); ++I)
            if (Doc->GetPageInfo(I) == &Page)
                Number = I + 1;
        Log.push_back("page " + std::to_string(Number) + " o" +
                      std::to_string(FOrientation));
        Rects.push_back(R);
    }

    std::vector<std::string> Log;
    std::vector<TRect> Rects;
    int Copies = 0;
    int Pages = 0;
    int CancelAfter = 1000;
    /// The document whose pages are numbered in the log.
    const TDocument* Doc = nullptr;

private:
    Byte FOrientation = 0;
};

/// A printer port with its own resolution and borders, both orientations
/// alike.
class CapsPort : public ReportPrinter {
public:
    explicit CapsPort(const PrinterCaps& Caps) : FCaps(Caps) { InstallReportPrinter(this); }
    ~CapsPort() override { InstallReportPrinter(nullptr); }
    CapsPort(const CapsPort&) = delete;
    CapsPort& operator=(const CapsPort&) = delete;
    int PrinterIndex() override { return 0; }
    PrinterCaps ReadCaps(Byte) override { return FCaps; }

private:
    PrinterCaps FCaps;
};

/// A built report of one output page per orientation given.
void BuildPages(TDocument& Doc, std::initializer_list<Byte> Orientations)
{
    Doc.New();
    int I = 0;
    for (Byte O : Orientations) {
        Doc.SetPageIndex(I);
        Doc.CurrentPage()->Orientation = O;
        auto* V = new TView(vkText, &Doc);
        V->SetBoundsRect(Rect(0, 0, 100, 20));
        V->Lines->Add(IntToStr(I + 1));
        Doc.CurrentPage()->AddView(V);
        ++I;
    }
    Doc.SetPageIndex(0);
    Doc.BuildReport();
}

}  // namespace

TEST(RP_DocumentBuild, JobsFollowTheOrientationOfThePages)
{
    FixedTextDevice Device;
    FakePrintJob Job;
    TDocument Doc(nullptr);
    Job.Doc = &Doc;
    Doc.SetTitle("Ценники"_a);
    BuildPages(Doc, {0, 1, 1, 0});
    ASSERT_EQ(Doc.PageInfoCount(), 4);
    EXPECT_EQ(Doc.GetPageInfo(1)->DrawingWidth(), 1122 - 2 * 19) << "a landscape page";

    struct Case {
        int From;
        int To;
        std::vector<std::string> Log;
        const char* Why;
    } const Cases[] = {
        {0, 0, {"job Ценники", "page 1 o0", "end", "job Ценники (002)", "page 2 o1", "page 3 o1",
                "end", "job Ценники (003)", "page 4 o0", "end"}, "0 to 0 prints all pages"},
        {2, 3, {"job Ценники", "page 2 o1", "page 3 o1", "end"},
         "a range of landscape pages is one job, none empty"},
        {4, 99, {"job Ценники", "page 4 o0", "end"}, "To past the last page is the last page"},
        {3, 2, {}, "an empty range prints nothing"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Job.Log.clear();
        Doc.Print(C.From, C.To, 1, true);
        EXPECT_EQ(Job.Log, C.Log);
        EXPECT_FALSE(Doc.Printing);
    }
    Doc.SetTitle("");
    Job.Log.clear();
    Doc.Print(1, 1, 1, true);
    EXPECT_EQ(Job.Log[0], "job Печать документа");
}

TEST(RP_DocumentBuild, CopiesCollatedOrPageByPage)
{
    FixedTextDevice Device;
    FakePrintJob Job;
    TDocument Doc(nullptr);
    ReportHost Host(Doc);
    Job.Doc = &Doc;
    BuildPages(Doc, {0, 0});
    Host.Log.clear();
    Doc.Print(1, 2, 2, true);
    EXPECT_EQ(Job.Log, (std::vector<std::string>{"job Печать документа", "page 1 o0",
                                                  "page 2 o0", "page 1 o0", "page 2 o0",
                                                  "end"}));
    EXPECT_EQ(Job.Copies, 1) << "copies are printed as pages";
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Progress 0", "Progress 25", "Progress 50",
                                                   "Progress 75", "Progress 100"}));
    Job.Log.clear();
    Doc.Print(1, 2, 2, false);
    EXPECT_EQ(Job.Log, (std::vector<std::string>{"job Печать документа", "page 1 o0",
                                                  "page 1 o0", "page 2 o0", "page 2 o0",
                                                  "end"}));
    Job.Log.clear();
    Job.Pages = 0;
    Job.CancelAfter = 1;
    Doc.Print(1, 2, 1, true);
    EXPECT_EQ(Job.Log, (std::vector<std::string>{"job Печать документа", "page 1 o0", "end"}))
        << "nothing more after the operator cancels";
}

namespace {

/// The numbers of the pages in a job log, in the order printed ("3 2 1").
std::string PrintedPages(const std::vector<std::string>& Log)
{
    std::string Pages;
    for (const std::string& Line : Log) {
        if (Line.rfind("page ", 0) != 0)
            continue;
        if (!Pages.empty())
            Pages += ' ';
        Pages += Line.substr(5, Line.find(' ', 5) - 5);
    }
    return Pages;
}

}  // namespace

// The operator's "reverse order": the chosen range goes last page first,
// with copies collated or page by page as before.
TEST(RP_DocumentBuild, ReverseOrderPrintsTheRangeLastPageFirst)
{
    FixedTextDevice Device;
    FakePrintJob Job;
    TDocument Doc(nullptr);
    Job.Doc = &Doc;
    BuildPages(Doc, {0, 0, 0, 0});
    struct Case {
        int From;
        int To;
        int Copies;
        bool Collate;
        bool ReverseOrder;
        const char* Pages;
        const char* Why;
    } const Cases[] = {
        {0, 0, 1, true, true, "4 3 2 1", "0 to 0: all pages, the last first"},
        {2, 4, 2, true, true, "4 3 2 4 3 2", "collated: each copy is the whole range reversed"},
        {2, 4, 2, false, true, "4 4 3 3 2 2", "page by page: each page's copies together"},
        {3, 99, 2, false, true, "4 4 3 3", "To past the last page is the last page"},
        {2, 2, 3, true, true, "2 2 2", "one page: nothing to turn round"},
        {3, 2, 2, true, true, "", "an empty range prints nothing"},
        {2, 4, 2, true, false, "2 3 4 2 3 4", "without it the first page comes first"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Job.Log.clear();
        Doc.Print(C.From, C.To, C.Copies, C.Collate, C.ReverseOrder);
        EXPECT_EQ(PrintedPages(Job.Log), C.Pages);
        EXPECT_FALSE(Doc.Printing);
    }
}

// Reversed, a report of mixed orientations still prints one job per run of
// pages of one orientation, numbered in the order they come out; progress
// counts the pages done and a cancelled job stops at once.
TEST(RP_DocumentBuild, ReverseOrderKeepsJobsProgressAndCancel)
{
    FixedTextDevice Device;
    FakePrintJob Job;
    TDocument Doc(nullptr);
    ReportHost Host(Doc);
    Job.Doc = &Doc;
    Doc.SetTitle("Ценники"_a);
    BuildPages(Doc, {0, 1, 1, 0});
    Host.Log.clear();
    Doc.Print(0, 0, 1, true, true);
    EXPECT_EQ(Job.Log, (std::vector<std::string>{"job Ценники", "page 4 o0", "end",
                                                  "job Ценники (002)", "page 3 o1", "page 2 o1",
                                                  "end", "job Ценники (003)", "page 1 o0", "end"}));
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Progress 0", "Progress 25", "Progress 50",
                                                   "Progress 75", "Progress 100"}));

    Job.Log.clear();
    Host.Log.clear();
    Job.Pages = 0;
    Job.CancelAfter = 2;
    Doc.Print(2, 3, 2, true, true);
    EXPECT_EQ(Job.Log, (std::vector<std::string>{"job Ценники", "page 3 o1", "page 2 o1", "end"}))
        << "nothing more after the operator cancels";
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Progress 0", "Progress 25", "Progress 50"}));
    EXPECT_FALSE(Doc.Printing);
}

TEST(RP_DocumentBuild, PrintingNeedsPagesAndAPrinter)
{
    TDocument Doc(nullptr);
    ExpectRaises<Exception>([&] { Doc.Print(0, 0, 1, true); }, "Нет данных для печати"_a);
    EXPECT_FALSE(Doc.Printing);
    FixedTextDevice Device;
    BuildPages(Doc, {0});
    ExpectRaises<Exception>([&] { Doc.Print(0, 0, 1, true); }, "Принтер не установлен"_a);
}

TEST(RP_DocumentBuild, PageRectangleOnThePrinter)
{
    FixedTextDevice Device;
    TDocument Doc(nullptr);
    BuildPages(Doc, {0});
    const TPageInfo& Page = *Doc.GetPageInfo(0);
    // Fallback A4 at 600 dpi: the 748 x 1090 page fits the printable area.
    EXPECT_EQ(Doc.PrintPageRect(Page, *Doc.PrnInfo(0)), Rect(0, 0, 4676, 6814));

    // 600 x 300 dpi with uneven borders: the page keeps its shape.
    const CapsPort Port({600, 300, 4960, 3508, 200, 50, 4660, 3400});
    Doc.UpdatePrnInfo(true);
    BuildPages(Doc, {0});
    const TPageInfo& Wide = *Doc.GetPageInfo(0);
    const TRect R = Doc.PrintPageRect(Wide, *Doc.PrnInfo(0));
    const double PageShape = double(Wide.DrawingWidth()) / Wide.DrawingHeight();
    const double PrintedShape = (R.Right - R.Left) / 600.0 / ((R.Bottom - R.Top) / 300.0);
    EXPECT_NEAR(PrintedShape, PageShape, 0.002);
    EXPECT_LE(R.Right, 4660);
    EXPECT_LE(R.Bottom, 3400);

    // A 1 cm top margin is measured down the page, at 300 dpi: 118 + 1
    // device pixels less the 50 of the border.
    Doc.MarginTop = 1000;
    EXPECT_EQ(Doc.PrintPageRect(Wide, *Doc.PrnInfo(0)).Top, 69);
    Doc.MarginLeft = 1000;
    EXPECT_EQ(Doc.PrintPageRect(Wide, *Doc.PrnInfo(0)).Left, 237 - 200);
}

// A template on paper of its own prints at the size it was laid out in, as
// the print view shows it: its page less the borders, at the printer's
// resolution. Stretched over the whole paper it came out larger by the
// borders' share, unevenly across and down, and its right and bottom edges
// ran past the printable area.
TEST(RP_DocumentBuild, OwnPaperPrintsAtTheSizeOfItsPage)
{
    struct Case {
        int Width;  // the paper and its borders in 0.01 mm
        int Height;
        int OffsetX;
        int OffsetY;
        const char* Why;
    } const Cases[] = {
        {21000, 29700, 500, 400, "A4 with borders of 5 and 4 mm"},
        {10000, 6000, 300, 300, "a label of 100 x 60 mm with borders of 3 mm"},
        {10000, 6000, 0, 0, "a label without borders"},
    };
    FixedTextDevice Device;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TDocument Doc(nullptr);
        Doc.PrinterPageDefaultSize = false;
        Doc.PrinterPageWidth = C.Width;
        Doc.PrinterPageHeight = C.Height;
        Doc.PrinterPageOffsetX = C.OffsetX;
        Doc.PrinterPageOffsetY = C.OffsetY;
        Doc.PrintStretchDraw = false;
        auto* V = new TView(vkText, &Doc);
        V->SetBoundsRect(Rect(0, 0, 100, 20));
        V->Lines->Add("1");
        Doc.CurrentPage()->AddView(V);
        Doc.BuildReport();
        const TPageInfo& Page = *Doc.GetPageInfo(0);
        // The fallback printer: 600 dpi both ways; halves round to even.
        const TRect R = Doc.PrintPageRect(Page, *Doc.PrnInfo(0));
        EXPECT_EQ(R.Left, 0);
        EXPECT_EQ(R.Top, 0);
        EXPECT_EQ(R.Right, std::nearbyint(Page.DrawingWidth() * 600 / 96.0));
        EXPECT_EQ(R.Bottom, std::nearbyint(Page.DrawingHeight() * 600 / 96.0));
    }
}

TEST(RP_DocumentBuild, PrintAreaCheckAndFitting)
{
    FixedTextDevice Device;
    TDocument Doc(nullptr);
    Doc.UpdatePrnInfo(false);
    Doc.OutputMode = true;
    auto* V = new TView(vkText, &Doc);
    V->SetBoundsRect(Rect(10, 10, 100, 30));
    Doc.CurrentPage()->AddView(V);
    EXPECT_EQ(Doc.CheckPrintArea(), 0);
    V->SetBoundsRect(Rect(-100, 10, 100, 30));
    EXPECT_EQ(Doc.CheckPrintArea(), 3) << "reaches past the printable area's left";
    const TPage& Page = *Doc.CurrentPage();
    EXPECT_TRUE(Page.OutsidePrint);
    EXPECT_FALSE(Page.OutsidePrintAll);
    EXPECT_EQ(Page.MinX, -100);
    EXPECT_EQ(Page.MaxX, 748);

    TPageInfo Info;
    Info.PrintWidth = 748;
    Info.PrintHeight = 1090;
    Info.MinX = -100;
    Info.MaxX = 748;
    Info.MaxY = 1090;
    TRect R = Rect(0, 0, 748, 1090);
    Info.ScaleRect(R);
    EXPECT_EQ(R, Rect(0, 0, 748, 1090)) << "nothing to fit without OutsidePrint";
    Info.OutsidePrint = true;
    Info.ScaleRect(R);
    // Shifted right by 100 and shrunk by 748 / 848 so the right edge stays.
    EXPECT_EQ(R, Rect(88, 0, 748, 1090));
}

namespace {

TView* AddText(TDocument& Doc, const TRect& R, const char* Text, int Size, Word Style,
               Cardinal Align)
{
    auto* V = new TView(vkText, &Doc);
    V->SetBoundsRect(R);
    V->Lines->SetText(AnsiString::FromUtf8(Text));
    V->FontSize = Size;
    V->FontStyle = Style;
    V->Alignment = Align;
    Doc.CurrentPage()->AddView(V);
    return V;
}

/// A price tag of 40 x 60 mm (151 x 227 pixels) per data row: framed, the
/// name wrapped on top, the price in large bold type, the card price and
/// the date.
void TagTemplate(TDocument& Doc)
{
    Doc.New();
    auto* Band = new TView(vkBandArea, &Doc);
    Band->BandTyp = btMasterData;
    Band->SetTop(0);
    Band->SetHeight(227);
    Doc.CurrentPage()->AddView(Band);
    TView* Frame = AddText(Doc, Rect(0, 0, 151, 227), "", 8, 0, 0);
    Frame->FrameTyp = 0x0F;
    Frame->FrameWidth = 2;
    AddText(Doc, Rect(6, 6, 145, 70), "[NAME]", 10, 2, 2 | 0x200);
    AddText(Doc, Rect(6, 80, 145, 140), "[PRICE]", 22, 2, 2 | 0x80);
    AddText(Doc, Rect(6, 130, 145, 146), "руб.", 9, 0, 1);
    AddText(Doc, Rect(6, 150, 145, 180), "По карте: [CARD]", 9, 0, 2);
    AddText(Doc, Rect(6, 196, 145, 220), "[DATE]", 7, 0, 1);
}

/// Rows of the tag sheet: names and prices by line number.
struct TagRows {
    explicit TagRows(TDocument& Doc) : FDoc(Doc)
    {
        Doc.OnGetValue = TDetailEvent(this, &TagRows::GetValue);
        Doc.OnNeedData = TNeedDataEvent(this, &TagRows::NeedData);
    }
    void GetValue(TObject*, TBandType, const AnsiString& Name, AnsiString& Value)
    {
        const int Row = FDoc.LineMaster;
        if (Name == "NAME")
            Value = "Товар номер "_a + IntToStr(Row) + " молочный"_a;
        else if (Name == "PRICE")
            Value = IntToStr(100 + Row) + ",00";
        else if (Name == "CARD")
            Value = IntToStr(90 + Row) + ",50";
        else if (Name == "DATE")
            Value = "10.12.2026";
    }
    void NeedData(TObject*, TBandType b, bool& NeedMore)
    {
        NeedMore = b == btMasterData && FDoc.LineMaster < Count;
    }

    int Count = 10;

private:
    TDocument& FDoc;
};

}  // namespace

// Ten tags built with the installed fonts and printed to a PDF file: four
// tags a page, in row order, on A4.
TEST(RP_DocumentBuild, TagSheetToPdf)
{
    if (RunCommand("command -v pdfinfo pdftotext").empty())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    TempDir Dir;
    TPrinter Pdf;
    Pdf.SetOutputFileName(Dir.File("tags.pdf"));
    {
        const ReportPrinterScope UsePrinter(Pdf);
        TDocument Doc(nullptr);
        TagTemplate(Doc);
        TagRows Rows(Doc);
        Doc.BuildReport();
        ASSERT_EQ(Doc.PageInfoCount(), 3) << "four tags of 227 pixels fit 1090";
        Doc.Print(0, 0, 1, true);

        TBitmap Shot;
        Shot.SetSize(Doc.GetPageInfo(0)->DrawingWidth(), Doc.GetPageInfo(0)->DrawingHeight());
        Shot.Canvas()->Brush()->SetColor(clWhite);
        Shot.Canvas()->FillRect(Rect(0, 0, Shot.Width(), Shot.Height()));
        EXPECT_TRUE(Doc.GetPageInfo(0)->PlayOn(Shot.Canvas()->Handle()));
        EXPECT_EQ(Shot.Canvas()->Pixels(0, 100), clBlack) << "the tag's frame";
        const std::filesystem::path Keep =
            std::getenv("PRICETAGS_PNG_DIR") ? std::getenv("PRICETAGS_PNG_DIR") : Dir.Path();
        WriteBytes(Keep / "tag-sheet-page1.png", Shot.SaveToPngBytes());
    }

    const std::string Path = Dir.File("tags.pdf").ToUtf8();
    const std::string Info = RunCommand("pdfinfo '" + Path + "'");
    EXPECT_NE(Info.find("Pages:           3\n"), std::string::npos) << Info;
    EXPECT_NE(Info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << Info;
    const std::string Text = RunCommand("pdftotext '" + Path + "' -");
    size_t At = 0;
    for (int Row = 1; Row <= 10; ++Row) {
        SCOPED_TRACE(Row);
        const size_t Next = Text.find(std::to_string(100 + Row) + ",00", At);
        ASSERT_NE(Next, std::string::npos) << Text;
        At = Next;
    }
    EXPECT_NE(Text.find("молочный"), std::string::npos);
}

namespace {

/// Keeps the drawings of at most Bytes of a build's pages in memory for
/// the scope.
class PageBudgetScope {
public:
    explicit PageBudgetScope(size_t Bytes) : FOld(PageStore::SetBudget(Bytes)) {}
    ~PageBudgetScope() { PageStore::SetBudget(FOld); }
    PageBudgetScope(const PageBudgetScope&) = delete;
    PageBudgetScope& operator=(const PageBudgetScope&) = delete;

private:
    size_t FOld;
};

/// Tags of Rows rows built into Doc (four a page).
void BuildTags(TDocument& Doc, int Rows)
{
    TagTemplate(Doc);
    TagRows Host(Doc);
    Host.Count = Rows;
    Doc.BuildReport();
    Doc.OnGetValue = {};
    Doc.OnNeedData = {};
}

}  // namespace

// A long run of tags holds the drawings of a few pages in memory, not of
// every page: the pages past the budget wait in a temporary file. Heap in
// use before and after the build, beside the bytes the pages record.
TEST(RP_DocumentBuild, LongBuildKeepsFewPagesInMemory)
{
    const PageBudgetScope Budget(64 << 10);
    TDocument Doc(nullptr);
    const size_t Before = mallinfo2().uordblks;
    BuildTags(Doc, 2000);
    // Memory that earlier tests of the run left behind may be freed during
    // the build: the heap then holds less than before it, which is no fault.
    const size_t After = mallinfo2().uordblks;
    const size_t Held = After > Before ? After - Before : 0;
    ASSERT_EQ(Doc.PageInfoCount(), 500);
    size_t Recorded = 0;
    for (int I = 0; I < Doc.PageInfoCount(); ++I)
        Recorded += Doc.GetPageInfo(I)->Metafile()->Data().size();
    EXPECT_GT(Recorded, size_t(2) << 20) << "the pages record some megabytes";
    // The rest is the pages' own bookkeeping and the measuring caches.
    EXPECT_LT(Held, Recorded / 2) << "bytes held after the build";
}

// A build whose drawings fit the budget keeps every page in memory, so its
// print and view read nothing back; one that outgrows it, even by its last
// page, keeps only the pages within an eighth of the budget and writes the
// others out, those kept so far as well. A page in memory is handed out
// without taking memory; one in the file is read back into new memory, as
// it was recorded.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapCounted = false;
#else
constexpr bool HeapCounted = true;
#endif

TEST(RP_DocumentBuild, OnlyALongBuildWaitsInTheFile)
{
    TDocument InMemory(nullptr);
    BuildTags(InMemory, 120);
    ASSERT_EQ(InMemory.PageInfoCount(), 30);
    size_t Recorded = 0;
    for (int I = 0; I < 30; ++I)
        Recorded += InMemory.GetPageInfo(I)->Metafile()->Data().size();
    const size_t FirstTwo = InMemory.GetPageInfo(0)->Metafile()->Data().size() +
                            InMemory.GetPageInfo(1)->Metafile()->Data().size();

    struct Case {
        const char* Name;
        size_t Budget;
        std::vector<int> InMemoryPages;
        std::vector<int> ReadBackPages;
    };
    const Case Cases[] = {
        {"fits exactly", Recorded, {0, 10, 15, 28, 29}, {}},
        {"outgrown by the last page", Recorded - 1, {0}, {10, 15, 28, 29}},
        {"an eighth keeps two pages", 8 * FirstTwo + 8, {0, 1}, {2, 15, 29}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const PageBudgetScope Budget(C.Budget);
        TDocument Stored(nullptr);
        BuildTags(Stored, 120);
        ASSERT_EQ(Stored.PageInfoCount(), 30);
        const auto Taken = [&](int I) {
            const size_t Before = mallinfo2().uordblks;
            const TMetafile* M = Stored.GetPageInfo(I)->Metafile();
            const size_t After = mallinfo2().uordblks;
            EXPECT_EQ(M->Data(), InMemory.GetPageInfo(I)->Metafile()->Data()) << "page " << I;
            return After - Before;
        };
        // A sanitized build allocates outside the heap mallinfo2 counts:
        // there the pages are only compared.
        for (int I : C.InMemoryPages) {
            const size_t Bytes = Taken(I);
            if (HeapCounted) {
                EXPECT_EQ(Bytes, 0u) << "page " << I << " is in memory";
            }
        }
        for (int I : C.ReadBackPages) {
            const size_t Bytes = Taken(I);
            if (HeapCounted) {
                EXPECT_GE(Bytes, InMemory.GetPageInfo(I)->Metafile()->Data().size())
                    << "page " << I << " is read back";
            }
        }
    }
}

// Pages that waited in the file come back as they were recorded, asked for
// in any order, again and again (more of them than stay in memory), drawn,
// printed and written into a generated-report file alike.
TEST(RP_DocumentBuild, PagesComeBackFromTheFileAsRecorded)
{
    TDocument InMemory(nullptr);
    BuildTags(InMemory, 120);
    const PageBudgetScope Budget(0);
    TDocument Stored(nullptr);
    BuildTags(Stored, 120);
    ASSERT_EQ(Stored.PageInfoCount(), 30);
    ASSERT_EQ(InMemory.PageInfoCount(), 30);

    std::vector<int> Order;
    for (int I = 0; I < 30; ++I)
        Order.push_back(I);
    for (int I = 29; I >= 0; --I)
        Order.push_back(I);
    for (int I = 0; I < 60; ++I)
        Order.push_back(I * 7 % 30);
    for (int I : Order) {
        SCOPED_TRACE(I);
        const TPageInfo& A = *Stored.GetPageInfo(I);
        const TPageInfo& B = *InMemory.GetPageInfo(I);
        ASSERT_EQ(A.Metafile()->Data(), B.Metafile()->Data());
        EXPECT_EQ(A.DrawingWidth(), B.DrawingWidth());
        EXPECT_EQ(A.DrawingHeight(), B.DrawingHeight());
    }

    // Drawn: the last page's frame, as a page in memory draws it.
    const TPageInfo& Last = *Stored.GetPageInfo(29);
    TBitmap Shot;
    Shot.SetSize(Last.DrawingWidth(), Last.DrawingHeight());
    Shot.Canvas()->Brush()->SetColor(clWhite);
    Shot.Canvas()->FillRect(Rect(0, 0, Shot.Width(), Shot.Height()));
    ASSERT_TRUE(Last.PlayOn(Shot.Canvas()->Handle()));
    EXPECT_EQ(Shot.Canvas()->Pixels(0, 100), clBlack) << "the tag's frame";
    // Read back, a page is checked once and played without a second check:
    // the same pixels as the page kept in memory, checked as it plays.
    TBitmap Kept;
    Kept.SetSize(Shot.Width(), Shot.Height());
    Kept.Canvas()->Brush()->SetColor(clWhite);
    Kept.Canvas()->FillRect(Rect(0, 0, Kept.Width(), Kept.Height()));
    ASSERT_TRUE(InMemory.GetPageInfo(29)->PlayOn(Kept.Canvas()->Handle()));
    for (int Y = 0; Y < Shot.Height(); ++Y) {
        SCOPED_TRACE(Y);
        ASSERT_EQ(std::memcmp(Shot.ScanLine(Y), Kept.ScanLine(Y), size_t(Shot.Width()) * 4), 0);
    }

    // Printed: every page reaches the printer with its records.
    struct Job : FakePrintJob {
        void DrawPage(TPageInfo& Page, const TRect& R) override
        {
            FakePrintJob::DrawPage(Page, R);
            Bytes += Page.Metafile() ? Page.Metafile()->Data().size() : 0;
        }
        size_t Bytes = 0;
    } Printed;
    Stored.Print(0, 0, 1, true);
    EXPECT_EQ(Printed.Pages, 30);
    size_t Expected = 0;
    for (int I = 0; I < 30; ++I)
        Expected += InMemory.GetPageInfo(I)->Metafile()->Data().size();
    EXPECT_EQ(Printed.Bytes, Expected);

    // Written: the same generated-report file.
    const auto Written = [](const TDocument& Doc) {
        std::vector<const TPageInfo*> Pages;
        for (int I = 0; I < Doc.PageInfoCount(); ++I)
            Pages.push_back(Doc.GetPageInfo(I));
        TMemoryStream S;
        WritePrintStream(S, Pages, false);
        return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    };
    EXPECT_EQ(Written(Stored), Written(InMemory));
}

// A page whose bytes changed in the file while it waited (a fault of the
// disk) is refused with the program's message, not played: a record's
// length, a point and a text's character changed each, in the first page
// written. The pages around it still come back.
TEST(RP_DocumentBuild, PagesChangedInTheFileAreRefused)
{
    struct Change {
        const char* What;
        // Where, from the second record's start, and the four bytes put there.
        size_t At;
        uint32_t Value;
    };
    const Change Changes[] = {
        {"a record's length past the page", 4, 0x7FFFFFF0u},
        {"a word of a record's body", 8, 0x00012345u},
        {"a word further into the page", 200, 0x41414141u},
    };
    for (const Change& C : Changes) {
        SCOPED_TRACE(C.What);
        const PageBudgetScope Budget(0);
        TDocument Doc(nullptr);
        BuildTags(Doc, 40);
        ASSERT_EQ(Doc.PageInfoCount(), 10);
        // The store's file: the newest file of this process removed from
        // its folder while open.
        std::string File;
        int Newest = -1;
        for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code Error;
            const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
            const int Fd = std::atoi(Entry.path().filename().c_str());
            if (!Error && Target.size() > 10 && Target.ends_with(" (deleted)") && Fd > Newest) {
                Newest = Fd;
                File = Entry.path().string();
            }
        }
        ASSERT_FALSE(File.empty()) << "the pages went into a file";
        // The first page written stands at the file's start; its header's
        // length leads to its second record.
        const std::string First = Doc.GetPageInfo(0)->Metafile()->Data();
        ASSERT_GT(First.size(), 400u);
        uint32_t HeaderSize;
        std::memcpy(&HeaderSize, First.data() + 4, 4);
        ASSERT_LT(HeaderSize + C.At + 4, First.size());
        FILE* F = std::fopen(File.c_str(), "r+b");
        ASSERT_NE(F, nullptr);
        std::string Head(First.size(), '\0');
        ASSERT_EQ(std::fread(Head.data(), 1, Head.size(), F), Head.size());
        ASSERT_EQ(Head, First) << "the first page at the file's start";
        ASSERT_EQ(std::fseek(F, static_cast<long>(HeaderSize + C.At), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(&C.Value, 1, 4, F), 4u);
        std::fclose(F);
        // The first page was read back above; it is read again once eight
        // others have taken its place.
        for (int I = 2; I < 10; ++I)
            ASSERT_NE(Doc.GetPageInfo(I)->Metafile(), nullptr);
        try {
            (void)Doc.GetPageInfo(0)->Metafile();
            ADD_FAILURE() << "the changed page was taken";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message, "Страница документа не прочитана из временного файла"_a);
        }
        EXPECT_FALSE(Doc.GetPageInfo(9)->Metafile()->Data().empty())
            << "another page still comes back";
    }
}

// A page the disk had no room for stays in memory, whole, and so do the
// pages after it: the file failing at the last bytes of a page (they would
// have waited in a buffer) or midway through one, or from its first byte.
TEST(RP_DocumentBuild, PagesTheFileHasNoRoomForStayInMemory)
{
    TDocument InMemory(nullptr);
    BuildTags(InMemory, 40);
    ASSERT_EQ(InMemory.PageInfoCount(), 10);
    const auto Size = [&](int I) { return InMemory.GetPageInfo(I)->Metafile()->Data().size(); };
    const size_t FirstTwo = Size(0) + Size(1);
    ASSERT_NE(FirstTwo % 4096, 0u) << "the second page's last bytes fill no block";
    struct Case {
        const char* Name;
        size_t Room;
    };
    const Case Cases[] = {
        {"short of the second page's last byte", FirstTwo - 1},
        {"midway through the second page", Size(0) + Size(1) / 2},
        {"no room at all", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const PageBudgetScope Budget(0);
        TDocument Stored(nullptr);
        {
            const FileSizeLimit Limit(C.Room);
            BuildTags(Stored, 40);
        }
        ASSERT_EQ(Stored.PageInfoCount(), 10);
        for (int I = 0; I < 10; ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(Stored.GetPageInfo(I)->Metafile()->Data(),
                      InMemory.GetPageInfo(I)->Metafile()->Data());
        }
    }
}

// The designer's fit on the fallback A4 paper: printable 748 x 1090.
TEST(RP_DocumentBuild, FitIntoPrintArea)
{
    TDocument Doc(nullptr);
    Doc.UpdatePrnInfo(false);
    const auto Add = [&Doc](const TRect& R) {
        auto* V = new TView(vkText, &Doc);
        V->SetBoundsRect(R);
        Doc.CurrentPage()->AddView(V);
        return V;
    };
    TView* Above = Add(Rect(10, -50, 60, -30));
    TView* Stays = Add(Rect(10, 900, 60, 1000));
    TView* Below = Add(Rect(10, 1200, 60, 1220));
    TView* BelowToo = Add(Rect(100, 1210, 160, 1250));
    TView* Right = Add(Rect(720, 10, 800, 30));
    TView* Wide = Add(Rect(-10, 40, 900, 60));
    Doc.FitIntoPrintArea(false);
    EXPECT_EQ(Above->GetBoundsRect(), Rect(10, 0, 60, 20)) << "above: onto the top edge";
    EXPECT_EQ(Stays->GetBoundsRect(), Rect(10, 900, 60, 1000));
    // The two below form a group (their spans overlap) moved up to end at
    // 1089, which keeps it below the element that stays.
    EXPECT_EQ(Below->GetTop(), 1200 - 161);
    EXPECT_EQ(BelowToo->GetBottom(), 1089);
    EXPECT_EQ(Right->GetBoundsRect(), Rect(668, 10, 748, 30)) << "moved back inside";
    EXPECT_EQ(Wide->GetBoundsRect(), Rect(0, 40, 748, 60)) << "wider than the area: cut";

    TDocument Squeeze(nullptr);
    Squeeze.UpdatePrnInfo(false);
    auto* V = new TView(vkText, &Squeeze);
    V->SetBoundsRect(Rect(374, 10, 848, 30));
    Squeeze.CurrentPage()->AddView(V);
    TPage& Page = *Squeeze.CurrentPage();
    Page.MinX = 0;
    Page.MaxX = 848;
    Squeeze.FitIntoPrintArea(true);
    // Across by 747 / 848.
    EXPECT_EQ(V->GetLeft(), 329);
    EXPECT_EQ(V->GetRight(), 747);
}

// The designer checks and fits at any zoom: elements and the paper are
// compared at their own size, not the zoomed elements against the paper
// of scale 1; the fit at any zoom moves elements as it does at zoom 1, and
// the page keeps the extent of the zoom shown.
TEST(RP_DocumentBuild, PrintAreaCheckAndFittingAtEveryZoom)
{
    struct Case {
        const char* Name;
        TRect Element;  // pixels at scale 1
        int Check;
    };
    const Case Cases[] = {
        {"inside, right half", Rect(400, 500, 700, 600), 0},
        {"past the right edge", Rect(600, 10, 800, 30), 3},
        {"above the top", Rect(10, -50, 60, -30), 3},
    };
    for (const Case& C : Cases) {
        TRect AtOne;
        for (const Extended Zoom : {1.0, 2.0, 4.0}) {
            SCOPED_TRACE(std::string(C.Name) + " at zoom " + std::to_string(Zoom));
            TDocument Doc(nullptr);
            Doc.UpdatePrnInfo(false);
            auto* V = new TView(vkText, &Doc);
            V->SetBoundsRect(C.Element);
            Doc.CurrentPage()->AddView(V);
            // As the design surface shows the page.
            Doc.SetScale(Zoom);
            Doc.SetScaledPageExtent(Zoom);
            const int ZoomedWidth = Doc.PageWidth;
            EXPECT_EQ(Doc.CheckPrintArea(), C.Check);
            EXPECT_EQ(Doc.Scale(), Zoom);
            EXPECT_EQ(Doc.PageWidth, ZoomedWidth) << "the zoomed page stays";
            Doc.FitIntoPrintArea(true);
            EXPECT_EQ(Doc.PageWidth, ZoomedWidth);
            Doc.SetScale(1.0);
            if (Zoom == 1.0)
                AtOne = V->GetBoundsRect();
            EXPECT_EQ(V->GetBoundsRect(), AtOne);
        }
        if (C.Check != 0) {
            EXPECT_NE(AtOne, C.Element) << "fitted into the printable area";
        }
    }
}

// A stored template whose margins or unprintable borders cover its paper
// still loads, and building it says why instead of giving blank pages;
// what still has room builds as before. Without a printer the paper is the
// fallback A4.
TEST(RP_DocumentBuild, TemplateWithoutRoomForPrinting)
{
    FixedTextDevice Device;
    struct Case {
        const char* Name;
        bool OwnPaper;
        Integer Paper[4];    // width, height, offset X, offset Y (0.01 mm)
        Integer Margins[4];  // left, top, right, bottom (0.01 mm)
        bool Fit;
        bool Builds;
    };
    const Case Cases[] = {
        {"borders cover the own paper", true, {6000, 4000, 3000, 0}, {}, true, false},
        {"left and right over A4", false, {}, {11000, 0, 11000, 0}, true, false},
        {"top margin below the sheet", false, {}, {0, 30000, 0, 0}, false, false},
        {"largest stored margin", false, {}, {0, INT_MAX, 0, 0}, true, false},
        // Without fitting the right and bottom margins do not print.
        {"right margin not printed", false, {}, {0, 0, 30000, 0}, false, true},
        // Own paper under 5 mm is not used: the printer's paper is.
        {"zero own paper", true, {0, 0, 0, 0}, {}, true, true},
        {"tag with margins", true, {2000, 1500, 0, 0}, {500, 500, 500, 500}, true, true},
    };
    const AnsiString NoRoom = "Поля и смещения шаблона не оставляют места для печати на листе"_a;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TDocument Stored(nullptr);
        Stored.PrinterPageDefaultSize = !C.OwnPaper;
        Stored.PrinterPageWidth = C.Paper[0];
        Stored.PrinterPageHeight = C.Paper[1];
        Stored.PrinterPageOffsetX = C.Paper[2];
        Stored.PrinterPageOffsetY = C.Paper[3];
        Stored.MarginLeft = C.Margins[0];
        Stored.MarginTop = C.Margins[1];
        Stored.MarginRight = C.Margins[2];
        Stored.MarginBottom = C.Margins[3];
        Stored.PrintStretchDraw = C.Fit;
        auto* V = new TView(vkText, &Stored);
        V->SetBoundsRect(Rect(0, 0, 40, 10));
        V->Lines->Add("1");
        Stored.CurrentPage()->AddView(V);
        TMemoryStream S;
        Stored.SaveToStream(S, /*Undo=*/false);

        TDocument Doc(nullptr);
        S.SetPosition(0);
        Doc.LoadFromStream(S, /*Undo=*/false);
        EXPECT_EQ(Doc.MarginTop, C.Margins[1]) << "loaded as stored";
        EXPECT_EQ(Doc.PrinterPageOffsetX, C.Paper[2]);
        if (C.Builds) {
            Doc.BuildReport();
            EXPECT_EQ(Doc.PageInfoCount(), 1);
        } else {
            ExpectRaises<Exception>([&] { Doc.BuildReport(); }, NoRoom);
        }
    }
}
