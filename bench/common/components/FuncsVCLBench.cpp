// A window's placement restored from a settings file whose data grid layout
// ("[FormMainPosition] grid=V02...|tag.width|...") is long: a thousand
// entries (a long real layout), 5 000 (just under the longest layout
// taken) and 450 000 (2.4 MB, refused whole). The time grows with the
// length of the value, never with its square.

#include "common/components/FuncsVCL.h"

#include "bench/support/BenchWindows.h"
#include "common/base/Funcs.h"
#include "common/base/IniFiles.h"
#include "common/components/YLDGrids.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Numbers.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int Columns = 14;

/// A main window of one data grid of 14 tagged columns, its placement
/// stored with Entries "tag.width" entries in a start-up folder of its own.
class StoredPlacement {
public:
    explicit StoredPlacement(int Entries)
        : FOldStart(GetStartDir()), FOldExe(GetExeName()),
          FDir(std::filesystem::temp_directory_path() /
               ("pricetags-placement-" + std::to_string(Entries)))
    {
        std::filesystem::create_directories(FDir);
        SetAppLocation(AnsiString::FromUtf8(FDir.string() + "/"), "pricetags");
        Form = std::make_unique<TForm>(nullptr);
        Form->SetName("FormMain");
        Form->SetBounds(0, 0, 900, 600);
        Grid = new Tyl_DataDrawGrid(Form.get());
        Grid->SetName("grid");
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 900, 500);
        Grid->SetColCount(Columns);
        for (int I = 0; I < Columns; ++I)
            Grid->Columns()->GetItem(I)->SetTag(I + 1);
        std::string Value = "V02+500++900+|";
        for (int I = 0; I < Entries; ++I)
            Value += std::to_string(I % Columns + 1) + "." + std::to_string(40 + I % 7) + "|";
        GetAppIniFile()->WriteString("FormMainPosition", "grid", AnsiString(Value));
    }
    ~StoredPlacement()
    {
        Form.reset();
        GetAppIniFile()->SetAutoSave(false);
        SetAppLocation(FOldStart, FOldExe);
        std::filesystem::remove_all(FDir);
    }
    StoredPlacement(const StoredPlacement&) = delete;
    StoredPlacement& operator=(const StoredPlacement&) = delete;

    std::unique_ptr<TForm> Form;
    Tyl_DataDrawGrid* Grid = nullptr;

private:
    AnsiString FOldStart;
    AnsiString FOldExe;
    std::filesystem::path FDir;
};

void BM_RestoreGridPlacement(benchmark::State& State)
{
    StartBenchWindows();
    const int Entries = static_cast<int>(State.range(0));
    StoredPlacement Stored(Entries);
    // Taken: the last entry of the first column wins (its index is a
    // multiple of 14, so of 7: width 40); refused: nothing changes.
    const int Expected = Entries <= 5000 ? 40 : 77;
    Stored.Grid->Columns()->GetItem(0)->SetWidth(77);
    RestoreFormPosition(Stored.Form.get());
    if (Stored.Grid->Columns()->GetItem(0)->Width() != Expected)
        State.SkipWithError("the layout was not restored as stored");
    for (auto _ : State)
        RestoreFormPosition(Stored.Form.get());
    State.SetItemsProcessed(int64_t(State.iterations()) * Entries);
}
BENCHMARK(BM_RestoreGridPlacement)->Arg(1000)->Arg(5000)->Arg(450000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
