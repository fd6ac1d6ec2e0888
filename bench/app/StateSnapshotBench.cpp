// Cost of keeping the invoice state for a failure: one idle turn of the
// message loop over an invoice that did not change since the last copy
// (what moving the mouse over the window costs), and, for reference, one
// full copy of the state of the same invoice. Invoices of 20 000 and
// 60 000 rows.

#include "app/Globals.h"
#include "app/InvoiceType.h"
#include "app/MainInvoice.h"
#include "app/StateSnapshot.h"
#include "bench/support/BenchWindows.h"
#include "common/base/Funcs.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/FormatSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

/// The window layer, a start-up folder of the benchmark's own and a main
/// window whose invoice has Rows rows, shown, with the copies started.
class SnapshotSetup {
public:
    explicit SnapshotSetup(int Rows) : FSettings(RussianFormatSettings())
    {
        StartBenchWindows();
        const auto Dir = std::filesystem::temp_directory_path() / "pricetags-snapshot-bench";
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir / "TXT");
        FDir = Dir;
        SetAppLocation(AnsiString::FromUtf8(Dir.string() + "/"), "pricetags");
        FCfg = std::make_unique<TCfgObject>();
        gTxtPath = GetStartDir() + "TXT/";
        FMain = std::make_unique<TFormMain>(Application);
        FormMain = FMain.get();
        FMain->SetupFromConfig();
        FMain->Show();
        Application->ProcessMessages();
        TshInvoice& Invoice = *FMain->Invoice;
        for (int I = 0; I < Rows; ++I) {
            TshInvoiceTovar& Row = *Invoice.Add();
            Row.Name = "Холодильник NRB "_a + AnsiString(std::to_string(I).c_str());
            Row.Tip = "Холодильник"_a;
            Row.Firm = "Атлант"_a;
            Row.Country = "Беларусь"_a;
            Row.Ed = "шт"_a;
            Row.Kolvo = Currency(2.0);
            Row.PriceOpt = Currency(10.5 + I);
            Row.Calc(2, Currency(30.0), Currency(10.0));
        }
        Invoice.NoteChange();
        FMain->RefreshGrids();
        Application->ProcessMessages();
        StartStateSnapshots();
    }
    ~SnapshotSetup()
    {
        StopStateSnapshots();
        FormMain = nullptr;
        FMain.reset();
        FCfg.reset();
        std::error_code Ignored;
        std::filesystem::remove_all(FDir, Ignored);
    }
    SnapshotSetup(const SnapshotSetup&) = delete;
    SnapshotSetup& operator=(const SnapshotSetup&) = delete;

private:
    std::filesystem::path FDir;
    FormatSettingsScope FSettings;
    std::unique_ptr<TCfgObject> FCfg;
    std::unique_ptr<TFormMain> FMain;
};

/// One idle turn at a time, each past the copies' interval (the wait is not
/// timed): the turn may copy, as it may in the program.
void BM_IdleTurnUnchangedInvoice(benchmark::State& State)
{
    const SnapshotSetup Setup(int(State.range(0)));
    // The first turn copies the invoice as it was filled.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    bool Done = true;
    Application->OnIdle(Application, Done);
    for (auto _ : State) {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        const auto Start = std::chrono::steady_clock::now();
        Application->OnIdle(Application, Done);
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        State.SetIterationTime(Took.count());
    }
}
BENCHMARK(BM_IdleTurnUnchangedInvoice)
    ->Arg(20000)
    ->Arg(60000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

/// One full copy of the invoice state, taken on demand.
void BM_StateCopy(benchmark::State& State)
{
    const SnapshotSetup Setup(int(State.range(0)));
    for (auto _ : State)
        TakeStateSnapshot();
}
BENCHMARK(BM_StateCopy)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
