// The end of the main road at a shop's largest runs, the way "Печать
// ценников" goes: an invoice of 1 000 to 100 000 rows through the shipped
// 40x60 tag template (sixteen tags an A4 sheet) by the document builder,
// from loading the template out of TXT, through the build of the output
// pages and the print view opened on them, to the print button answered
// with "print to file" and the view closed, when the document is freed.
// The counters split the run into the template load with the build and
// the view's opening, the print into the PDF file, and the close; the page
// count is checked once after the run, and the memory of one more run is
// taken (the process's peak and the heap's). The same print of 1 000 rows
// also goes through the shipped template grown to 300 and 1 000 elements,
// as a shop's designer may leave it.

#include "app/Globals.h"
#include "app/InvFRep.h"
#include "app/InvoiceType.h"
#include "app/ShippedTemplates.h"
#include "common/base/Funcs.h"
#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_PreviewForm.h"
#include "common/reports/RP_View.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Printers.h"
#include "platform/rtl/FormatSettings.h"

#include "bench/support/BenchWindows.h"
#include "bench/support/ColdRun.h"
#include "bench/support/PeakMemory.h"
#include "tests/common/reports/ReportPrinterScope.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point From, Clock::time_point To)
{
    return std::chrono::duration<double>(To - From).count();
}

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

/// The window layer, a configuration and a TXT folder of the benchmark's
/// own holding the shipped templates.
struct TemplatesSetup {
    TemplatesSetup() : Settings(RussianFormatSettings())
    {
        StartBenchWindows();
        if (!gCfgObject)
            Cfg = std::make_unique<TCfgObject>();
        Dir = std::filesystem::temp_directory_path() /
              ("pricetags-templates-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir / "TXT");
        RemoveAtBenchEnd(Dir);
        Txt = AnsiString::FromUtf8((Dir / "TXT").string() + "/");
        InstallShippedTemplates(Txt);
    }
    ~TemplatesSetup()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    FormatSettingsScope Settings;
    std::unique_ptr<TCfgObject> Cfg;
    std::filesystem::path Dir;
    AnsiString Txt;
};

TemplatesSetup& Setup()
{
    static TemplatesSetup S;
    return S;
}

/// An invoice of Rows priced rows, every name another.
std::unique_ptr<TshInvoice> MakeInvoice(int Rows)
{
    auto Invoice = std::make_unique<TshInvoice>(1);
    for (int I = 0; I < Rows; ++I) {
        TshInvoiceTovar& Row = *Invoice->Add();
        Row.Name = "Сыр российский весовой, арт. "_a + IntToStr(I + 1);
        Row.Ed = "кг"_a;
        Row.Country = "Россия"_a;
        Row.Kolvo = Currency(2.0);
        Row.PriceOpt = Currency(10.5 + I % 900);
        Row.Calc(2, Currency(30.0), Currency(10.0));
    }
    return Invoice;
}

/// Where the stages of one print ended.
struct PrintStages {
    Clock::time_point Start, Shown, Printed, Closed;
    int Pages = 0;
};

/// One print of Invoice's tags as the operator makes it: the document
/// builder opens the print view on the built pages and the view is painted
/// (the operator sees it before pressing its print button), the print
/// button is answered with "print to file" into Pdf, the view is closed and
/// the document freed.
PrintStages PrintTickets(TFormFRep& Builder, TshInvoice& Invoice, const AnsiString& Pdf)
{
    PrintStages S;
    S.Start = Clock::now();
    Builder.BuildDocument(0, &Invoice, gTxtPath + "Ticket1");
    TDocument* Doc = Builder.DocPrint();
    TPreviewForm* View = Doc ? Doc->PreviewForm() : nullptr;
    if (!View)
        return S;
    Application->ProcessMessages();
    S.Shown = Clock::now();
    S.Pages = View->PageCount();
    {
        const PrintToFileScope ToFile(Pdf);
        View->PrintBtnClick(View);
    }
    S.Printed = Clock::now();
    View->ExitBtnClick(View);
    Application->ProcessMessages();
    S.Closed = Clock::now();
    return S;
}

/// The PDF printer the documents measure on: a computer without a
/// printer prints into files.
struct PdfPrinting {
    explicit PdfPrinting(const std::filesystem::path& Pdf)
        : File(AnsiString::FromUtf8(Pdf.string()))
    {
        Printer.SetOutputFileName(File);
    }
    AnsiString File;
    TPrinter Printer;
    ReportPrinterScope Use{Printer};
};

void ColdPrintTickets(ColdClock& Clock, long Rows)
{
    TemplatesSetup& S = Setup();
    gTxtPath = S.Txt;
    std::unique_ptr<TshInvoice> Invoice = MakeInvoice(static_cast<int>(Rows));
    PdfPrinting Pdf(S.Dir / "tags.pdf");
    TFormFRep Builder(nullptr);
    Clock.Start();
    const PrintStages Stages = PrintTickets(Builder, *Invoice, Pdf.File);
    Clock.Stop();
    if (Stages.Pages == 0)
        std::abort();
}
const bool ColdPrintTicketsRegistered = RegisterColdRun("PrintTickets", ColdPrintTickets);

void BM_PrintTicketsToPdf(benchmark::State& State)
{
    TemplatesSetup& S = Setup();
    const AnsiString OldTxt = gTxtPath;
    gTxtPath = S.Txt;
    const int Rows = static_cast<int>(State.range(0));
    ReportColdFirstRun(State, "PrintTickets", Rows);
    std::unique_ptr<TshInvoice> Invoice = MakeInvoice(Rows);
    const std::filesystem::path Pdf = S.Dir / "tags.pdf";
    PdfPrinting Printing(Pdf);
    TFormFRep Builder(nullptr);
    double Build = 0;
    double Print = 0;
    double Close = 0;
    int Pages = 0;
    for (auto _ : State) {
        const PrintStages Stages = PrintTickets(Builder, *Invoice, Printing.File);
        if (Stages.Pages == 0) {
            State.SkipWithError("the print view did not open");
            break;
        }
        Build += Seconds(Stages.Start, Stages.Shown);
        Print += Seconds(Stages.Shown, Stages.Printed);
        Close += Seconds(Stages.Printed, Stages.Closed);
        Pages = Stages.Pages;
    }
    const double N = double(State.iterations());
    State.counters["build_view_s"] = benchmark::Counter(Build / N);
    State.counters["print_pdf_s"] = benchmark::Counter(Print / N);
    State.counters["close_s"] = benchmark::Counter(Close / N);
    State.counters["pages"] = Pages;
    {
        const PeakMemoryScope Memory;
        (void)PrintTickets(Builder, *Invoice, Printing.File);
        Memory.Report(State);
    }
    // Sixteen tags a sheet, every one in the file.
    if (Pages != (Rows + 15) / 16)
        State.SkipWithError("unexpected page count");
    // pdfinfo (poppler-utils) reads the page count back when it is there.
    const std::string Info = RunCommand("pdfinfo '" + Pdf.string() + "' 2>/dev/null");
    const size_t At = Info.find("Pages:");
    if (At != std::string::npos && std::atoi(Info.c_str() + At + 6) != Pages)
        State.SkipWithError("the PDF file does not hold every page");
    State.counters["pdf_MiB"] = double(std::filesystem::file_size(Pdf)) / (1024.0 * 1024.0);
    // PRICETAGS_PDF_DIR keeps the file for a look (pdftoppm, pdftotext).
    if (const char* Keep = std::getenv("PRICETAGS_PDF_DIR"))
        std::filesystem::copy_file(
            Pdf, std::filesystem::path(Keep) / ("tickets-" + std::to_string(Rows) + ".pdf"),
            std::filesystem::copy_options::overwrite_existing);
    gTxtPath = OldTxt;
}
BENCHMARK(BM_PrintTicketsToPdf)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// A TXT folder beside the shipped one whose 40x60 tag template holds
/// Elements elements: the shipped tag's, then small texts of the first
/// tag's name and empty frames, ten in a row, down the band.
AnsiString GrownTicketFolder(int Elements)
{
    TemplatesSetup& S = Setup();
    const std::filesystem::path Dir = S.Dir / ("Grown" + std::to_string(Elements));
    std::filesystem::create_directories(Dir);
    const AnsiString Txt = AnsiString::FromUtf8(Dir.string() + "/");
    TDocument Doc(nullptr);
    Doc.LoadFromBinaryFile(S.Txt + "Ticket1.dcr");
    TPage& Page = *Doc.CurrentPage();
    for (int I = Page.ViewCount(); I < Elements; ++I) {
        auto* V = new TView(vkText, &Doc);
        V->SetBoundsRect(Rect(4 + (I % 40) * 14, 2 + (I / 40) * 8, 16 + (I % 40) * 14,
                              9 + (I / 40) * 8));
        if (I % 10 == 9)
            V->FrameTyp = 15;
        else
            V->Lines->Add("[NAME.1]");
        V->FontSize = 6;
        Page.AddView(V);
    }
    Doc.SaveToBinaryFile(Txt + "Ticket1.dcr");
    return Txt;
}

void BM_PrintGrownTicketsToPdf(benchmark::State& State)
{
    TemplatesSetup& S = Setup();
    const AnsiString OldTxt = gTxtPath;
    gTxtPath = GrownTicketFolder(static_cast<int>(State.range(0)));
    constexpr int Rows = 1000;
    std::unique_ptr<TshInvoice> Invoice = MakeInvoice(Rows);
    PdfPrinting Printing(S.Dir / "grown.pdf");
    TFormFRep Builder(nullptr);
    double Build = 0;
    double Print = 0;
    int Pages = 0;
    for (auto _ : State) {
        const PrintStages Stages = PrintTickets(Builder, *Invoice, Printing.File);
        Build += Seconds(Stages.Start, Stages.Shown);
        Print += Seconds(Stages.Shown, Stages.Printed);
        Pages = Stages.Pages;
    }
    const double N = double(State.iterations());
    State.counters["build_view_s"] = benchmark::Counter(Build / N);
    State.counters["print_pdf_s"] = benchmark::Counter(Print / N);
    State.counters["elements"] = double(State.range(0));
    if (Pages != (Rows + 15) / 16)
        State.SkipWithError("unexpected page count");
    gTxtPath = OldTxt;
}
BENCHMARK(BM_PrintGrownTicketsToPdf)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// The print view opened on every row of a large invoice, as the operator
/// opens it, and painted: the price tags ("statement" 0) or the invoice
/// statement (1). Closing the view is not timed. The time per row at
/// 20 000 and 60 000 rows shows whether opening the view grows faster than
/// the rows.
void BM_OpenPrintViewOnAllRows(benchmark::State& State)
{
    TemplatesSetup& S = Setup();
    const AnsiString OldTxt = gTxtPath;
    gTxtPath = S.Txt;
    const int Kind = static_cast<int>(State.range(0));
    const int Rows = static_cast<int>(State.range(1));
    std::unique_ptr<TshInvoice> Invoice = MakeInvoice(Rows);
    TFormFRep Builder(nullptr);
    const AnsiString Template = gTxtPath + (Kind == 0 ? "Ticket1" : "Report");
    int Pages = 0;
    for (auto _ : State) {
        Builder.BuildDocument(Kind, Invoice.get(), Template);
        TDocument* Doc = Builder.DocPrint();
        TPreviewForm* View = Doc ? Doc->PreviewForm() : nullptr;
        if (!View) {
            State.SkipWithError("the print view did not open");
            break;
        }
        Application->ProcessMessages();
        State.PauseTiming();
        Pages = View->PageCount();
        View->ExitBtnClick(View);
        Application->ProcessMessages();
        State.ResumeTiming();
    }
    State.counters["pages"] = Pages;
    State.counters["s_per_row"] =
        benchmark::Counter(double(State.iterations()) * Rows,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Sixteen tags a sheet; the statement holds every row on its pages.
    if (Pages == 0 || (Kind == 0 && Pages != (Rows + 15) / 16))
        State.SkipWithError("unexpected page count");
    gTxtPath = OldTxt;
}
BENCHMARK(BM_OpenPrintViewOnAllRows)
    ->ArgNames({"statement", "rows"})
    ->Args({0, 20000})
    ->Args({0, 60000})
    ->Args({1, 20000})
    ->Args({1, 60000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
