// Speed of the invoice import on a 10 000-row supplier invoice of 8 columns
// whose sum column is a formula (about 2 MB, written by the workbook
// reader's fixture script): the whole road from the file to priced rows,
// and its analysis and import steps on a table already in memory, with the
// heap peak of one pass of the road and the process's peak resident size.
// The goal for the whole road is under 10 ms on one core and 40 MiB, and
// the first import of a program in a new process (cold_first_ms) under
// 15 ms.

#include "app/AnalizeResult.h"
#include "app/InvoiceType.h"
#include "app/ReadXLS.h"
#include "bench/support/ColdRun.h"
#include "bench/support/PeakMemory.h"
#include "common/base/Funcs.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Heap.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

/// The invoice's file: the committed 10 000-row one, or a larger one that
/// the workbook fixture script's bench_invoice(rows) wrote, named in
/// PRICETAGS_BENCH_INVOICE with its row count in PRICETAGS_BENCH_ROWS (to
/// see how the road grows with the rows).
AnsiString InvoiceFile()
{
    if (const char* Other = std::getenv("PRICETAGS_BENCH_INVOICE"))
        return AnsiString::FromUtf8(Other);
    const auto Path = std::filesystem::path(PRICETAGS_BENCH_DATA) / "platform" / "sheets" / "invoice-10000x8.xls";
    return AnsiString::FromUtf8(Path.string());
}

int InvoiceRows()
{
    const char* Rows = std::getenv("PRICETAGS_BENCH_ROWS");
    return Rows ? std::atoi(Rows) : 10000;
}

/// The program's files (the ini with the keyword lists) in a folder of
/// their own, and Russian number settings, for the whole run. The heap is
/// the program's (BenchMain): passes keep their pages; the cold-heap pass
/// hands them back on purpose, and the cold run starts a new process.
class BenchSetup {
public:
    BenchSetup() : FSettings(RussianFormatSettings())
    {
        const auto Dir = std::filesystem::temp_directory_path() / "pricetags-import-bench";
        std::filesystem::create_directories(Dir);
        SetAppLocation(AnsiString::FromUtf8(Dir.string() + "/"), "pricetags");
    }

private:
    FormatSettingsScope FSettings;
};

/// Stops the run when the workbook does not import as written: its rows, no
/// error line.
void CheckInvoice(TshInvoice& Invoice)
{
    if (Invoice.Count() != InvoiceRows() || Invoice.GetErrors()->Count() != 0) {
        std::cerr << "the benchmark invoice imports wrong: " << Invoice.Count() << " rows, "
                  << Invoice.GetErrors()->Count() << " errors\n";
        if (Invoice.GetErrors()->Count() > 0)
            std::cerr << Invoice.GetErrors()->Strings(0).ToUtf8() << "\n";
        std::exit(1);
    }
}

/// The whole road once, its result checked (a cheap look at the counts).
void ImportAndPrice(const AnsiString& Name)
{
    TshInvoice Invoice(1);
    Invoice.LoadFromXLS(Name);
    CheckInvoice(Invoice);
    Invoice.Recalc(RoundModeCoarse, /*AllRows=*/true, Currency(30), Currency(10),
                   /*ClearMarks=*/true);
    benchmark::DoNotOptimize(Invoice.SumRetail);
}

/// The first import of a program, in a process of its own.
void ColdImport(ColdClock& Clock, long /*Arg*/)
{
    const BenchSetup Setup;
    const AnsiString Name = InvoiceFile();
    Clock.Start();
    ImportAndPrice(Name);
    Clock.Stop();
}
const bool ColdImportRegistered = RegisterColdRun("ImportWorkbook", ColdImport);

/// The road in its stages: the workbook read into a table, the analysis,
/// the rows made, the rows priced.
void ImportInStages(const AnsiString& Name, ColdClock* Clock)
{
    const auto EndStage = [Clock](const char* Stage) {
        if (Clock)
            Clock->EndStage(Stage);
    };
    Variant Table;
    int FirstColumn = 1;
    int FirstRow = 1;
    ReadXLSToTable(Name, Table, FirstColumn, FirstRow);
    EndStage("read");
    TAnalizeResult Analysis;
    Analysis.FirstRow = FirstRow;
    Analysis.FirstCol = FirstColumn;
    Analysis.AnalizeInvoice(Table, nullptr);
    EndStage("analyse");
    TshInvoice Invoice(1);
    Invoice.ImportTable(Table, Analysis);
    CheckInvoice(Invoice);
    EndStage("import");
    Invoice.Recalc(RoundModeCoarse, /*AllRows=*/true, Currency(30), Currency(10),
                   /*ClearMarks=*/true);
    benchmark::DoNotOptimize(Invoice.SumRetail);
    EndStage("price");
}

/// The first import of a program in its stages, in a process of its own:
/// which stage touches how much memory new to the process, and so costs
/// the first import its system time.
void ColdImportInStages(ColdClock& Clock, long /*Arg*/)
{
    const BenchSetup Setup;
    const AnsiString Name = InvoiceFile();
    Clock.Start();
    ImportInStages(Name, &Clock);
    Clock.Stop();
}
const bool ColdImportInStagesRegistered =
    RegisterColdRun("ImportWorkbookInStages", ColdImportInStages);

/// File to priced rows: read the workbook, analyse, import, price, total.
void BM_ImportWorkbook(benchmark::State& State)
{
    ReportColdFirstRun(State, "ImportWorkbook");
    const BenchSetup Setup;
    const AnsiString Name = InvoiceFile();
    {
        // One pass counted for the peak; the timed passes are not.
        const PeakMemoryScope Memory;
        ImportAndPrice(Name);
        Memory.Report(State);
    }
    // The operator looks at the rows before the next import, and the
    // program's heap settles in 2 MB pages meanwhile.
    SettleProgramHeap();
    const long Faults = MinorFaults();
    for (auto _ : State)
        ImportAndPrice(Name);
    // Beside cold_first_minflt: the pages a later import still finds new.
    State.counters["minflt_per_pass"] =
        double(MinorFaults() - Faults) / double(State.iterations());
    State.SetItemsProcessed(int64_t(State.iterations()) * InvoiceRows());
}
BENCHMARK(BM_ImportWorkbook)->Unit(benchmark::kMillisecond);

/// The road in its stages, with the first run's figures for each stage
/// (cold_read_fresh_MiB, cold_import_ms ...).
void BM_ImportWorkbookInStages(benchmark::State& State)
{
    ReportColdFirstRun(State, "ImportWorkbookInStages");
    const BenchSetup Setup;
    const AnsiString Name = InvoiceFile();
    // The first pass and the operator's pause after it, as above.
    ImportInStages(Name, nullptr);
    SettleProgramHeap();
    for (auto _ : State)
        ImportInStages(Name, nullptr);
    State.SetItemsProcessed(int64_t(State.iterations()) * InvoiceRows());
}
BENCHMARK(BM_ImportWorkbookInStages)->Unit(benchmark::kMillisecond);

/// The same road on a heap handed back to the system before each pass, as
/// the first import of a program meets it: every page the road uses is
/// new to the process and costs a page fault. The passes above reuse the
/// pages of the pass before, as the program's later imports may.
void BM_ImportWorkbookColdHeap(benchmark::State& State)
{
    const BenchSetup Setup;
    const AnsiString Name = InvoiceFile();
    for (auto _ : State) {
        State.PauseTiming();
        malloc_trim(0);
        State.ResumeTiming();
        ImportAndPrice(Name);
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * InvoiceRows());
}
BENCHMARK(BM_ImportWorkbookColdHeap)->Unit(benchmark::kMillisecond);

/// The column analysis alone on the table in memory.
void BM_AnalizeInvoice(benchmark::State& State)
{
    const BenchSetup Setup;
    Variant Table;
    int FirstColumn = 0, FirstRow = 0;
    ReadXLSToTable(InvoiceFile(), Table, FirstColumn, FirstRow);
    SettleProgramHeap();
    for (auto _ : State) {
        TAnalizeResult Analysis;
        Analysis.AnalizeInvoice(Table, nullptr);
        if (Analysis.IndexOfKind(KindLastRow) != InvoiceRows()) {
            std::cerr << "the benchmark invoice analyses wrong\n";
            std::exit(1);
        }
        benchmark::DoNotOptimize(Analysis.PackedMode);
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * (InvoiceRows() + 1) * 8);
}
BENCHMARK(BM_AnalizeInvoice)->Unit(benchmark::kMillisecond);

/// The row import alone, the analysis done once.
void BM_ImportTable(benchmark::State& State)
{
    const BenchSetup Setup;
    Variant Table;
    int FirstColumn = 0, FirstRow = 0;
    ReadXLSToTable(InvoiceFile(), Table, FirstColumn, FirstRow);
    TAnalizeResult Analysis;
    Analysis.AnalizeInvoice(Table, nullptr);
    {
        // One import's rows made and dropped, then the pause.
        TshInvoice Invoice(1);
        Invoice.ImportTable(Table, Analysis);
    }
    SettleProgramHeap();
    for (auto _ : State) {
        TshInvoice Invoice(1);
        Invoice.ImportTable(Table, Analysis);
        benchmark::DoNotOptimize(Invoice.Count());
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * InvoiceRows());
}
BENCHMARK(BM_ImportTable)->Unit(benchmark::kMillisecond);

}  // namespace
