/*
 * Exercises the report document: its page list, title and margin properties, published members,
 * built-in variables, the line counters driven by the data event, and printer metrics. DataHost
 * plays the application's part, answering OnGetValue from a map and OnNeedData from a row
 * countdown. ValueOf calls DoGetValue with a sentinel preset. Printer tests either run with no
 * printer installed or install CountingPort through PortScope. CountingPort counts capability
 * reads, which shows that metrics are cached across documents and refreshed only when forced or
 * when the printer changes.
 */
#include "common/reports/RP_Document.h"

#include "common/reports/RP_Page.h"
#include "common/reports/RP_View.h"

#include "platform/classes/Strings.h"
#include "platform/classes/TypInfo.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace {

/// A host answering variables from a map and data rows from a count.
struct DataHost {
    // Names the host answers; a name not in the map leaves the caller's value untouched.
    std::map<AnsiString, AnsiString> Values;
    // Rows still to hand out; each NeedData call consumes one, so it can go negative after the
    // data runs out.
    int Rows = 0;

    void GetValue(TObject*, TBandType, const AnsiString& Name, AnsiString& Value)
    {
        const auto It = Values.find(Name);
        if (It != Values.end())
            Value = It->second;
    }
    void NeedData(TObject*, TBandType, bool& NeedMore)
    {
        // Rows = 1 answers true once and then false, because the check comes before the decrement.
        NeedMore = Rows > 0;
        --Rows;
    }
};

AnsiString ValueOf(TDocument& Doc, TBandType b, const AnsiString& Name)
{
    // Preset to the sentinel so a name that neither the host nor the built-ins answer comes back
    // as VarNotAnswered.
    AnsiString Value = VarNotAnswered;
    Doc.DoGetValue(b, Name, Value);
    return Value;
}

}  // namespace

TEST(RP_Document, CreatedWithOneEmptyPortraitPage)
{
    TDocument Doc(nullptr);
    ASSERT_EQ(Doc.PageCount(), 1);
    EXPECT_EQ(Doc.PageIndex(), 0);
    EXPECT_EQ(Doc.CurrentPage()->Orientation, 0);
    EXPECT_EQ(Doc.Charset(), 204);
    EXPECT_TRUE(Doc.DefSaveAsIni());
    EXPECT_TRUE(Doc.PrinterPageDefaultSize);
    EXPECT_EQ(Doc.PrnIndex, -1);
    EXPECT_EQ(Doc.Scale(), 1.0);

    // Index 3 is the fourth page, so three pages are added after the initial one.
    Doc.SetPageIndex(3);
    EXPECT_EQ(Doc.PageCount(), 4) << "selecting a page creates the pages up to it";
    // Clear removes every page, leaving no current page until New adds one back.
    Doc.Clear();
    EXPECT_EQ(Doc.CurrentPage(), nullptr);
    Doc.New();
    EXPECT_EQ(Doc.PageCount(), 1);
}

TEST(RP_Document, NameDocumentAndMargins)
{
    TDocument Doc(nullptr);
    Doc.SetTitle("Печать ценников"_a);
    EXPECT_EQ(Doc.NameDocument(), "Печать ценников"_a) << "the title stands in";
    Doc.SetNameDocument("Ценники"_a);
    EXPECT_EQ(Doc.NameDocument(), "Ценники"_a);

    // The argument is ignored; with all margins zero the property still reads false.
    Doc.SetMargins(true);
    EXPECT_FALSE(Doc.Margins()) << "reads the margins, not the value written";
    // A single nonzero margin is enough for Margins to report true.
    Doc.MarginBottom = 1;
    Doc.SetMargins(false);
    EXPECT_TRUE(Doc.Margins());
}

TEST(RP_Document, PublishedPropertiesAndEvents)
{
    std::vector<AnsiString> Names;
    for (PPropInfo P : GetPropList(TDocument::StaticClass()))
        Names.push_back(P->Name);
    for (const char* Name : {"Margins", "Title", "Variables", "NameDocument", "NameSaveFile",
                             "Category", "Version", "Charset", "DefSaveAsIni", "OnGetValue",
                             "OnNeedData", "OnLoadBegin", "OnSetPrinterEvent"})
        EXPECT_NE(std::find(Names.begin(), Names.end(), AnsiString(Name)), Names.end()) << Name;

    TDocument Doc(nullptr);
    TStringList Help;
    Help.Add("[PRICE] цена"_a);
    // Goes through RTTI as the designer would, so the published setter copies the lines into the
    // document's own list.
    SetObjectProp(&Doc, "Variables", &Help);
    EXPECT_EQ(Doc.Variables()->Text(), "[PRICE] цена\r\n"_a) << "lines assigned, list kept";
    EXPECT_NE(Doc.Variables(), &Help);
}

TEST(RP_Document, BuiltInVariables)
{
    TDocument Doc(nullptr);
    Doc.SetTitle("Отчет"_a);
    // PageNo is 0-based, so the PAGE variables report 5.
    Doc.PageNo = 4;
    Doc.LineMaster = 2;
    Doc.LineDetail = 5;
    Doc.LineSubDetail = 7;
    struct Case {
        TBandType Band;
        const char* Name;
        AnsiString Value;
        const char* Why;
    } const Cases[] = {
        {btPageHeader, "NAMEDOCUMENT", "Отчет"_a, "falls back to the title"},
        {btPageHeader, "page", "5", "1-based page, any case"},
        {btPageHeader, "PageNumber", "5", "page number"},
        {btDetailData, "Line", "5", "detail band: the detail line"},
        {btMasterData, "LINE", "2", "master band: the master line"},
        {btSubDetailFooter, "N", "5", "subdetail footer counts detail lines"},
        {btSubDetailData, "NN", "7", "subdetail band"},
        {btMasterData, "LINESUBDETAIL", "7", "named counter"},
        {btMasterData, "PRICE", VarNotAnswered, "unknown: left unanswered"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(ValueOf(Doc, C.Band, C.Name), C.Value);
    }
    // Only checked for non-empty because the date depends on when the test runs.
    EXPECT_FALSE(ValueOf(Doc, btMasterData, "DATE").IsEmpty());

    DataHost Host;
    Host.Values["PAGE"] = "host";
    // Once a host is attached, it is asked before the built-ins, so it can override PAGE.
    Doc.OnGetValue = TDetailEvent(&Host, &DataHost::GetValue);
    EXPECT_EQ(ValueOf(Doc, btMasterData, "PAGE"), "host") << "the host answers first";
}

TEST(RP_Document, LineCountersFollowTheRows)
{
    TDocument Doc(nullptr);
    DataHost Host;
    Doc.OnNeedData = TNeedDataEvent(&Host, &DataHost::NeedData);
    Doc.LineMaster = 9;
    // Starting a page zeroes the line counters, wiping the 9 set above.
    Doc.DoBeginPage(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Doc.LineMaster, 0) << "every page restarts the counters";

    // Trace: master row 1 sets LineMaster to 1; two detail rows take LineDetail and
    // LineDetailTotal to 2; the next master row makes LineMaster 2 and resets only LineDetail;
    // then Rows is 0, so More is false and LineMaster stays 2.
    Host.Rows = 1;
    bool More = false;
    Doc.DoNeedData(btMasterData, More);
    EXPECT_TRUE(More);
    Host.Rows = 2;
    Doc.DoNeedData(btDetailData, More);
    Doc.DoNeedData(btDetailData, More);
    EXPECT_EQ(Doc.LineMaster, 1);
    EXPECT_EQ(Doc.LineDetail, 2);
    EXPECT_EQ(Doc.LineDetailTotal, 2);
    More = false;
    Host.Rows = 1;
    // A counter advances only when the host reports another row.
    Doc.DoNeedData(btMasterData, More);
    EXPECT_EQ(Doc.LineDetail, 0) << "a new master row restarts the detail lines";
    EXPECT_EQ(Doc.LineDetailTotal, 2);
    More = false;
    Doc.DoNeedData(btMasterData, More);
    EXPECT_FALSE(More);
    EXPECT_EQ(Doc.LineMaster, 2);
}

TEST(RP_Document, SamplePreviewCountsDesignerRows)
{
    TDocument Doc(nullptr);
    Doc.SamplePreview = true;
    // In sample preview, rows come from the designer's count and not from OnNeedData, which is not
    // set here.
    Doc.DefDesigner->BMasterCount = 2;
    Doc.DoBeginPage(0, nullptr, nullptr, nullptr);
    int Rows = 0;
    for (bool More = true; More;) {
        // Cleared before each call so the loop stops on the first call that reports no more rows,
        // here after 2 rows.
        More = false;
        Doc.DoNeedData(btMasterData, More);
        Rows += More ? 1 : 0;
    }
    EXPECT_EQ(Rows, 2);
}

TEST(RP_Document, FallbackPrinterMetrics)
{
    struct Row {
        int PhysWidth, PhysHeight, PhysOffsetX, PhysOffsetY, HorzRes, VertRes;
        int PageWidth, PageHeight, OffsetX, OffsetY, PrintWidth, PrintHeight;
    } const Rows[2] = {
        {4960, 7015, 142, 100, 4676, 6815, 794, 1122, 23, 16, 748, 1090},
        {7015, 4960, 118, 100, 6779, 4760, 1122, 794, 19, 16, 1085, 762},
    };
    // Orientation 0 is portrait and 1 is landscape; the landscape row swaps the paper dimensions.
    for (Byte O = 0; O < 2; ++O) {
        SCOPED_TRACE(int(O));
        TPrnInfo P;
        P.SetFallback(O);
        const Row& R = Rows[O];
        // The screen pixels are physical dots times ScaleX: 4960 * 0.16 = 793.6 rounds to
        // PageWidth 794, 142 * 0.16 = 22.72 to OffsetX 23, and 4676 * 0.16 = 748.16 to PrintWidth
        // 748.
        EXPECT_DOUBLE_EQ(P.ScaleX, 0.16);
        EXPECT_EQ(P.LogPixelsY, 600);
        EXPECT_EQ(P.PhysWidth, R.PhysWidth);
        EXPECT_EQ(P.PhysHeight, R.PhysHeight);
        EXPECT_EQ(P.PhysOffsetX, R.PhysOffsetX);
        EXPECT_EQ(P.PhysOffsetY, R.PhysOffsetY);
        EXPECT_EQ(P.HorzRes, R.HorzRes);
        EXPECT_EQ(P.VertRes, R.VertRes);
        EXPECT_EQ(P.PageWidth, R.PageWidth);
        EXPECT_EQ(P.PageHeight, R.PageHeight);
        EXPECT_EQ(P.OffsetX, R.OffsetX);
        EXPECT_EQ(P.OffsetY, R.OffsetY);
        EXPECT_EQ(P.PrintWidth, R.PrintWidth);
        EXPECT_EQ(P.PrintHeight, R.PrintHeight);
    }
    TPrnInfo Broken;
    // Capabilities of all zeros would divide by a zero resolution, so Fill raises instead.
    ExpectRaises<Exception>([&] { Broken.Fill(PrinterCaps{}); }, "prn.LogPixelsX = 0");
}

TEST(RP_Document, PageExtentWithoutPrinterAndWithTemplatePaper)
{
    TDocument Doc(nullptr);
    // With no printer installed, PrnIndex becomes -2 and the page takes the portrait fallback row
    // above.
    Doc.UpdatePrnInfo(false);
    EXPECT_EQ(Doc.PrnIndex, -2) << "no printer: the fallback metrics";
    EXPECT_EQ(Doc.PageWidth, 794);
    EXPECT_EQ(Doc.OffsetX, 23);
    EXPECT_NE(Doc.PrnTick, 0u);

    // Template paper is in hundredths of a millimetre: 10000 is 100 mm, giving 378 pixels; 5000
    // gives 189; offset 500 is 5 mm, giving 19.
    Doc.PrinterPageDefaultSize = false;
    Doc.PrinterPageWidth = 10000;
    Doc.PrinterPageHeight = 5000;
    Doc.PrinterPageOffsetX = 500;
    int W = 0, OY = 0, OX = 0, H = 0;
    Doc.GetPageExtent(0, W, OY, OX, H);
    EXPECT_EQ(W, 378);
    EXPECT_EQ(H, 189);
    EXPECT_EQ(OX, 19);
    EXPECT_EQ(OY, 0);
    // Printable width is the page width less the offset on both sides: 378 - 2 * 19.
    EXPECT_EQ(Doc.PrnInfo(0)->PrintWidth, 378 - 38);
}

// A template's own paper counts from 5 mm to 3 m, the sizes the options
// take; a stored size past that is the printer's paper, as one under 5 mm
// is. A page of a kilometre would have the designer and the print view
// make images of it.
TEST(RP_Document, OwnPaperPastTheLargestIsThePrintersPaper)
{
    struct Case {
        Integer Width, Height;  // hundredths of a millimetre
        int PageWidth;          // pixels; 794 is the fallback A4
        const char* Why;
    };
    const Case Cases[] = {
        {300000, 300000, 11339, "3 m, the largest the options take"},
        {300000, 6000, 11339, "a roll of tags"},
        {300001, 6000, 794, "past 3 m"},
        {6000, 300001, 794, "past 3 m the other way"},
        {100000000, 100000000, 794, "a kilometre"},
        {INT_MAX, INT_MAX, 794, "the largest stored number"},
        {499, 6000, 794, "under 5 mm"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TDocument Doc(nullptr);
        Doc.PrinterPageDefaultSize = false;
        Doc.PrinterPageWidth = C.Width;
        Doc.PrinterPageHeight = C.Height;
        Doc.UpdatePrnInfo(false);
        EXPECT_EQ(Doc.PageWidth, C.PageWidth);
        int W = 0, OY = 0, OX = 0, H = 0;
        // Scaling multiplies the extent, so a 3 m page at scale 4 is 45356 pixels wide.
        Doc.GetScaledPageExtent(0, 4.0, W, OY, OX, H);
        EXPECT_EQ(W, C.PageWidth * 4);
    }
}

namespace {

/// A printer that counts how often its capabilities are read.
class CountingPort : public ReportPrinter {
public:
    // Index lets the test change printers without reinstalling the port.
    int PrinterIndex() override { return Index; }
    PrinterCaps ReadCaps(Byte Orientation) override
    {
        ++Reads;
        // Counted before throwing, so a failed read still shows up in Reads.
        if (Fail)
            throw Exception("driver error");
        return Orientation == 0 ? PrinterCaps{300, 300, 2480, 3508, 60, 60, 2360, 3388}
                                : PrinterCaps{300, 300, 3508, 2480, 60, 60, 3388, 2360};
    }
    int Index = 0;
    int Reads = 0;
    bool Fail = false;
};

// Installs the port for one test and removes it on exit so later tests run without a printer; the
// port must be declared first so it outlives the scope.
struct PortScope {
    explicit PortScope(ReportPrinter* Port) { InstallReportPrinter(Port); }
    ~PortScope() { InstallReportPrinter(nullptr); }
};

}  // namespace

TEST(RP_Document, PrinterMetricsAreCachedPerPrinter)
{
    CountingPort Port;
    const PortScope Scope(&Port);
    TDocument Doc(nullptr);
    // The first build reads each orientation once, giving 2 reads; the second build reuses them.
    Doc.UpdatePrnInfo(false);
    Doc.UpdatePrnInfo(false);
    EXPECT_EQ(Port.Reads, 2) << "both orientations once for two builds in a minute";
    EXPECT_EQ(Doc.PageWidth, 794);
    // At 300 dpi the scale is 96/300, so the landscape printable 3388 dots give 1084.16, which
    // rounds to 1084.
    EXPECT_EQ(Doc.PrnInfo(1)->PrintWidth, 1084);

    // The cache outlives a single document, so Other and the reset tick are served without new
    // reads.
    TDocument Other(nullptr);
    Other.UpdatePrnInfo(false);
    Doc.PrnTick = 0;  // as after a template load
    Doc.UpdatePrnInfo(false);
    EXPECT_EQ(Port.Reads, 2) << "another document and a load use what the printer said";
    Doc.UpdatePrnInfo(true);
    EXPECT_EQ(Port.Reads, 4) << "a forced refresh asks the printer";

    Port.Index = 1;
    // The cache is keyed by printer index, so switching to index 1 reads both orientations again.
    Doc.UpdatePrnInfo(false);
    EXPECT_EQ(Port.Reads, 6) << "another printer is read again";
    EXPECT_EQ(Doc.PrnIndex, 1);

    Port.Fail = true;
    // The exception still reaches the caller, but the document is left on the fallback metrics and
    // not half updated.
    ExpectRaises<Exception>([&] { Doc.UpdatePrnInfo(true); }, "driver error");
    EXPECT_EQ(Doc.PrnIndex, -2) << "fallback metrics after a printer failure";
    EXPECT_EQ(Doc.PrnInfo(0)->LogPixelsX, 600);
    EXPECT_EQ(Doc.PageWidth, 794) << "the page extent comes from the fallback paper";
    EXPECT_EQ(Doc.OffsetX, 23);
}
