// The pieces of a print of price tags of 40 x 60 mm, four across and four
// down an A4 sheet, each with a frame, a wrapped name, the price in large
// bold type, the card price and the date (a lighter tag than the shipped
// one): building the output pages (layout and metafile recording), and
// playing them into a PDF file through the printer, timed apart. The PDF
// is checked once after the run: each font embedded once.

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_Printer.h"
#include "common/reports/RP_View.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Metafiles.h"
#include "platform/forms/Printers.h"
#include "platform/rtl/Numbers.h"

#include "bench/common/reports/TagReport.h"
#include "tests/common/reports/ReportPrinterScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace tagreport;

std::string RunCommand(const std::string& Command)
{
    std::string Out;
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buffer[512];
        size_t N;
        while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
            Out.append(Buffer, N);
        pclose(P);
    }
    return Out;
}

int CountLines(const std::string& S)
{
    int N = 0;
    for (char C : S)
        N += C == '\n';
    return N;
}

std::filesystem::path PdfFile()
{
    return std::filesystem::temp_directory_path() / "reports_bench_tags.pdf";
}

// Playing alone: a built run's pages printed into a PDF file, the piece
// of the print that follows the build. The whole print as the operator
// makes it (the shipped template, the print view) is BM_PrintTicketsToPdf
// of app_bench.
void BM_PlayTagsToPdf(benchmark::State& State)
{
    StartBenchWindows();
    const int Tags = static_cast<int>(State.range(0));
    const std::filesystem::path Pdf = PdfFile();
    TPrinter PdfPrinter;
    PdfPrinter.SetOutputFileName(AnsiString::FromUtf8(Pdf.string()));
    const ReportPrinterScope UsePrinter(PdfPrinter);
    TDocument Doc(nullptr);
    TagTemplate(Doc);
    TagHost Host(Doc, Tags);
    Doc.BuildReport();
    for (auto _ : State)
        Doc.Print(0, 0, 1, true);
    State.counters["pages"] = Doc.PageInfoCount();
    const std::string Fonts = RunCommand("pdffonts '" + Pdf.string() + "' 2>/dev/null");
    // pdffonts prints two heading lines, then one line per embedded font.
    State.counters["pdf_fonts"] = std::max(0, CountLines(Fonts) - 2);
    State.counters["pdf_MiB"] =
        double(std::filesystem::file_size(Pdf)) / (1024.0 * 1024.0);
    std::filesystem::remove(Pdf);
}
BENCHMARK(BM_PlayTagsToPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

// Building alone: layout, measuring and metafile recording.
void BM_BuildTags(benchmark::State& State)
{
    StartBenchWindows();
    const int Tags = static_cast<int>(State.range(0));
    int Pages = 0;
    for (auto _ : State) {
        TDocument Doc(nullptr);
        TagTemplate(Doc);
        TagHost Host(Doc, Tags);
        Doc.BuildReport();
        Pages = Doc.PageInfoCount();
        benchmark::DoNotOptimize(Pages);
    }
    State.counters["pages"] = Pages;
}
BENCHMARK(BM_BuildTags)->Arg(1000)->Unit(benchmark::kMillisecond);

// Building tags that each show a photograph of 4000 x 4000 pixels stretched
// into a box of 40 x 30 mm: every band records the picture on its page.
void BM_BuildTagsWithLargePicture(benchmark::State& State)
{
    StartBenchWindows();
    const int Tags = static_cast<int>(State.range(0));
    auto Photo = std::make_shared<TBitmap>();
    Photo->SetSize(4000, 4000);
    Photo->Canvas()->Brush()->SetColor(clNavy);
    Photo->Canvas()->FillRect(Rect(0, 0, 4000, 4000));
    int Pages = 0;
    size_t Bytes = 0;
    for (auto _ : State) {
        TDocument Doc(nullptr);
        TagTemplate(Doc);
        auto* V = new TView(vkPicture, &Doc);
        V->SetBoundsRect(Rect(6, 20, 157, 133));
        V->Lines->Add("photo.bmp");
        V->Picture = Photo;
        V->SetStretch(true);
        Doc.CurrentPage()->AddView(V);
        TagHost Host(Doc, Tags);
        Doc.BuildReport();
        Pages = Doc.PageInfoCount();
        Bytes = Doc.GetPageInfo(0)->Metafile()->Data().size();
    }
    if (Pages != (Tags + 15) / 16)
        State.SkipWithError("unexpected page count");
    State.counters["pages"] = Pages;
    State.counters["first_page_MiB"] = double(Bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildTagsWithLargePicture)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
