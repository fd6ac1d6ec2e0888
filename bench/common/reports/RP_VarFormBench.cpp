// The variable picker over long lists: Count sections of three variables
// each, the tree built and expanded as the picker shows another list; and a
// variable whose help runs to Count lines, shown as the picker opens on it
// (the window grows with the help up to the screen's height).

#include "common/reports/RP_VarForm.h"

#include "common/reports/RP_Document.h"

#include "bench/support/BenchWindows.h"
#include "platform/classes/Strings.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/winapi/Windows.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// Variables text of Sections sections, three variables each; Tag makes
/// two lists of the same size differ.
AnsiString ManySections(int Sections, const char* Tag)
{
    AnsiString Text;
    for (int S = 0; S < Sections; ++S) {
        Text += "Раздел "_a + AnsiString(Tag) + IntToStr(S) + "\r\n";
        for (int V = 0; V < 3; ++V)
            Text += "\tV" + IntToStr(S) + "_" + IntToStr(V) + "|Переменная "_a + IntToStr(V) +
                    "\r\n";
    }
    return Text;
}

/// One variable whose help runs to Lines lines.
AnsiString LongHelp(int Lines)
{
    AnsiString Text = "Раздел\r\n\tNAME|Наименование|Первая строка помощи\r\n"_a;
    for (int I = 0; I < Lines; ++I)
        Text += "\t! строка помощи "_a + IntToStr(I) + "\r\n";
    return Text;
}

/// The picker shown on Doc and closed at once; the nodes of its tree.
int ShowPicker(TDocument& Doc)
{
    int Nodes = 0;
    const ModalHookScope Close([&Nodes](TCustomForm& F) {
        if (auto* Picker = dynamic_cast<TVarForm*>(&F))
            Nodes = Picker->tv->Items()->Count();
        F.SetModalResult(mrCancel);
    });
    (void)SelectVariable(&Doc);
    return Nodes;
}

void BM_PickerLongList(benchmark::State& State)
{
    StartBenchWindows();
    const int Sections = static_cast<int>(State.range(0));
    // Two lists in turn, so that each showing builds the tree again.
    TDocument A(nullptr);
    TDocument B(nullptr);
    A.Variables()->SetText(ManySections(Sections, "A"));
    B.Variables()->SetText(ManySections(Sections, "B"));
    bool First = true;
    int Nodes = 0;
    for (auto _ : State) {
        Nodes = ShowPicker(First ? A : B);
        First = !First;
    }
    if (Nodes != Sections * 4)
        State.SkipWithError("the tree lost nodes");
    benchmark::DoNotOptimize(Nodes);
    State.counters["sections"] = Sections;
}
BENCHMARK(BM_PickerLongList)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_PickerLongHelp(benchmark::State& State)
{
    StartBenchWindows();
    TDocument Doc(nullptr);
    Doc.Variables()->SetText(LongHelp(static_cast<int>(State.range(0))));
    int Height = 0;
    for (auto _ : State) {
        const ModalHookScope Close([&Height](TCustomForm& F) {
            if (auto* Picker = dynamic_cast<TVarForm*>(&F)) {
                Picker->tv->SetSelected(Picker->tv->Items()->Item(1));
                Height = Picker->Height();
            }
            F.SetModalResult(mrCancel);
        });
        (void)SelectVariable(&Doc);
    }
    if (Height > GetSystemMetrics(SM_CYSCREEN))
        State.SkipWithError("the picker grew past the screen");
    benchmark::DoNotOptimize(Height);
    State.counters["height_px"] = Height;
}
BENCHMARK(BM_PickerLongHelp)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
