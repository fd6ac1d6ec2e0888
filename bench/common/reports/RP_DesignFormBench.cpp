// The designer over a crowded page: 200 text elements (20 across, 10
// down) on A4. The window opened and painted; one element and 50 selected
// dragged a grid step per pointer move (each move repaints what changed);
// a rubber band drawn over all 200; an undo snapshot; an undo step. Then
// the commands an operator gives on a big template of 300 and of 1000
// texts, frames and pictures, with every element selected: each paints
// the page with a selection mark on every corner.

#include "common/reports/RP_DesignForm.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_StateStack.h"
#include "common/reports/RP_View.h"

#include "platform/forms/ActnList.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/InputSimulation.h"
#include "platform/winapi/Windows.h"

#include "bench/common/reports/TagReport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tagreport;

constexpr int Columns = 20;
constexpr int Rows = 10;

std::unique_ptr<TDocument> CrowdedPage(int Count)
{
    auto Doc = std::make_unique<TDocument>(nullptr);
    Doc->New();
    Doc->DefDesigner->CheckDimensions = false;
    Doc->DefDesigner->WState = 0;
    Doc->DefDesigner->Left = 0;
    Doc->DefDesigner->Top = 0;
    Doc->DefDesigner->Width = 1280;
    Doc->DefDesigner->Height = 960;
    for (int I = 0; I < Count; ++I) {
        const int X = 40 + (I % Columns) * 36;
        const int Y = 40 + (I / Columns) * 48;
        AddText(*Doc, Rect(X, Y, X + 34, Y + 40), "[NAME." + IntToStr(I) + "] 10,50", 8, 0,
                0, 15);
    }
    Doc->Saved = true;
    return Doc;
}

/// The designer shown on Doc; closed and freed with the scope.
struct OpenDesigner {
    TDocument& Doc;
    TDesignForm* Form;
    explicit OpenDesigner(TDocument& D) : Doc(D)
    {
        Doc.Design(/*Modal=*/false);
        Form = Doc.DesignForm();
        Application->ProcessMessages();
    }
    ~OpenDesigner()
    {
        if (Doc.DesignForm()) {
            Form->Decision = 2;
            Doc.Saved = true;
            Form->Close();
            Application->ProcessMessages();
        }
    }
    OpenDesigner(const OpenDesigner&) = delete;
    OpenDesigner& operator=(const OpenDesigner&) = delete;
};

void BM_DesignerOpenAndPaint(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = CrowdedPage(static_cast<int>(State.range(0)));
    int Paints = 0;
    for (auto _ : State) {
        auto D = std::make_unique<OpenDesigner>(*Doc);
        D->Form->Surface->Repaint();
        Paints += D->Form->Surface->PaintCount;
        State.PauseTiming();
        D.reset();
        State.ResumeTiming();
    }
    if (Paints == 0)
        State.SkipWithError("the page was never painted");
    benchmark::DoNotOptimize(Paints);
    State.counters["elements"] = static_cast<double>(State.range(0));
}
BENCHMARK(BM_DesignerOpenAndPaint)->Arg(200)->Unit(benchmark::kMillisecond);

/// Drags the selection back and forth one grid step per pointer move.
void DragSelection(benchmark::State& State, int Selected)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = CrowdedPage(Columns * Rows);
    OpenDesigner D(*Doc);
    TPreview* S = D.Form->Surface;
    TPage* P = Doc->CurrentPage();
    for (int I = 0; I < Selected; ++I)
        P->GetView(I)->SetSelected(true);
    const TRect R = P->GetView(0)->GetDisplayRect();
    const int X = R.Left + 10;
    const int Y = R.Top + 10;
    SimulateMouseMove(S, X, Y);
    SimulateMouseDown(S, mbLeft, X, Y);
    int Step = 0;
    for (auto _ : State) {
        const int Dx = (Step++ % 2) ? 0 : 8;
        SimulateMouseMove(S, X + Dx, Y);
    }
    SimulateMouseUp(S, mbLeft, X, Y);
    Application->ProcessMessages();
    if (P->GetView(0)->GetDisplayRect().Left != R.Left &&
        P->GetView(0)->GetDisplayRect().Left != R.Left + 8)
        State.SkipWithError("the element did not follow the pointer");
    benchmark::DoNotOptimize(S->PaintCount);
}

void BM_DesignerDragOne(benchmark::State& State)
{
    DragSelection(State, 1);
}
BENCHMARK(BM_DesignerDragOne)->Unit(benchmark::kMillisecond);

void BM_DesignerDragFifty(benchmark::State& State)
{
    DragSelection(State, 50);
}
BENCHMARK(BM_DesignerDragFifty)->Unit(benchmark::kMillisecond);

void BM_DesignerRubberBand(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = CrowdedPage(Columns * Rows);
    OpenDesigner D(*Doc);
    TPreview* S = D.Form->Surface;
    SimulateMouseMove(S, 20, 20);
    SimulateMouseDown(S, mbLeft, 20, 20, TShiftState{ssCtrl});
    int Step = 0;
    for (auto _ : State) {
        const int D2 = (Step++ % 2) ? 0 : 4;
        SimulateMouseMove(S, 800 + D2, 540 + D2, TShiftState{ssCtrl});
    }
    SimulateMouseUp(S, mbLeft, 800, 540, TShiftState{ssCtrl});
    Application->ProcessMessages();
    if (Doc->SelectedCount() != Columns * Rows)
        State.SkipWithError("the band did not take every element");
}
BENCHMARK(BM_DesignerRubberBand)->Unit(benchmark::kMillisecond);

void BM_DesignerSnapshot(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = CrowdedPage(Columns * Rows);
    OpenDesigner D(*Doc);
    for (auto _ : State) {
        Doc->StateStored = false;
        D.Form->States->PushState();
        State.PauseTiming();
        // Keep the history short: the size limit is not what is measured.
        while (D.Form->States->Count() > 2)
            D.Form->States->DeleteState(1);
        State.ResumeTiming();
    }
    benchmark::DoNotOptimize(D.Form->States->TotalSize);
}
BENCHMARK(BM_DesignerSnapshot)->Unit(benchmark::kMillisecond);

// An undo as the command does it: the snapshot read back, the page laid
// out and painted again.
void BM_DesignerUndo(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = CrowdedPage(Columns * Rows);
    OpenDesigner D(*Doc);
    TView* V = Doc->CurrentPage()->GetView(0);
    V->SetLeft(V->GetLeft() + 4);
    Doc->Saved = false;
    Doc->StateStored = false;
    D.Form->States->PushState();
    Application->ProcessMessages();
    D.Form->UpdateControls();
    int Undone = 0;
    for (auto _ : State) {
        const int Before = D.Form->States->Current;
        D.Form->DocUndo->Execute();
        Undone += Before - D.Form->States->Current;
        State.PauseTiming();
        D.Form->UpdateControls();
        D.Form->DocRedo->Execute();
        Application->ProcessMessages();
        D.Form->UpdateControls();
        State.ResumeTiming();
    }
    if (Undone != static_cast<int>(State.iterations()))
        State.SkipWithError("an undo did not step back");
    benchmark::DoNotOptimize(Doc->CurrentPage()->ViewCount());
}
BENCHMARK(BM_DesignerUndo)->Unit(benchmark::kMillisecond);

// ---- a big template: texts, frames and pictures -------------------------------------------------

// Each command over a page of 300 and of 1000 elements, all of them
// selected where the command works on a selection: the time of one command
// should grow with the elements, no faster.

constexpr int MixedColumns = 28;
constexpr int MixedCell = 26;

/// Count elements packed on A4: every tenth a frame, every twentieth a
/// picture (one 40 x 40 picture shared by all), the rest texts.
std::unique_ptr<TDocument> MixedPage(int Count)
{
    auto Doc = CrowdedPage(0);
    auto Logo = std::make_shared<TBitmap>();
    Logo->SetSize(40, 40);
    for (int I = 0; I < Count; ++I) {
        const int X = 30 + (I % MixedColumns) * MixedCell;
        const int Y = 30 + (I / MixedColumns) * MixedCell;
        const TRect R = Rect(X, Y, X + MixedCell - 2, Y + MixedCell - 2);
        if (I % 20 == 19) {
            auto* V = new TView(vkPicture, Doc.get());
            V->SetBoundsRect(R);
            V->Lines->Add("logo.bmp");
            V->Picture = Logo;
            Doc->CurrentPage()->AddView(V);
        } else if (I % 10 == 9) {
            AddText(*Doc, R, "", 8, 0, 0, 15);
        } else {
            AddText(*Doc, R, "[NAME." + IntToStr(I) + "]", 8, 0, 0);
        }
    }
    Doc->Saved = true;
    return Doc;
}

void SelectAll(TPage& P)
{
    for (int I = 0; I < P.ViewCount(); ++I)
        P.GetView(I)->SetSelected(true);
}

void SetElementCounter(benchmark::State& State)
{
    State.counters["elements"] = static_cast<double>(State.range(0));
}

void BM_BigOpenAndPaint(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        auto D = std::make_unique<OpenDesigner>(*Doc);
        D->Form->Surface->Repaint();
        State.PauseTiming();
        D.reset();
        State.ResumeTiming();
    }
    SetElementCounter(State);
}
BENCHMARK(BM_BigOpenAndPaint)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Select all, then the same command again takes the selection away.
void BM_BigSelectAll(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    for (auto _ : State) {
        D.Form->ObjSelect->Execute();
        Application->ProcessMessages();
    }
    SetElementCounter(State);
}
BENCHMARK(BM_BigSelectAll)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// A rubber band drawn over the whole page and let go.
void BM_BigRubberBand(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    TPreview* S = D.Form->Surface;
    for (auto _ : State) {
        SimulateMouseMove(S, 5, 5);
        SimulateMouseDown(S, mbLeft, 5, 5, TShiftState{ssCtrl});
        SimulateMouseMove(S, 400, 500, TShiftState{ssCtrl});
        SimulateMouseMove(S, 790, 1100, TShiftState{ssCtrl});
        SimulateMouseUp(S, mbLeft, 790, 1100, TShiftState{ssCtrl});
        Application->ProcessMessages();
    }
    if (Doc->SelectedCount() != State.range(0))
        State.SkipWithError("the band did not take every element");
    SetElementCounter(State);
}
BENCHMARK(BM_BigRubberBand)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Ctrl+arrow held: each repeat moves every element a pixel and keeps an
// undo step.
void BM_BigNudgeAll(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    SelectAll(*Doc->CurrentPage());
    int Step = 0;
    for (auto _ : State) {
        D.Form->KeyDown((Step++ % 2) ? VK_LEFT : VK_RIGHT, TShiftState{ssCtrl});
        Application->ProcessMessages();
    }
    benchmark::DoNotOptimize(D.Form->States->TotalSize);
    State.counters["undo_MB"] = D.Form->States->TotalSize / 1048576.0;
    SetElementCounter(State);
}
BENCHMARK(BM_BigNudgeAll)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// One pointer move of a drag of every element, a grid step at a time.
void BM_BigDragAll(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    TPreview* S = D.Form->Surface;
    SelectAll(*Doc->CurrentPage());
    const TRect R = Doc->CurrentPage()->GetView(0)->GetDisplayRect();
    const int X = R.Left + 5;
    const int Y = R.Top + 5;
    SimulateMouseMove(S, X, Y);
    SimulateMouseDown(S, mbLeft, X, Y);
    int Step = 0;
    for (auto _ : State) {
        SimulateMouseMove(S, X + ((Step++ % 2) ? 0 : 8), Y);
        Application->ProcessMessages();
    }
    SimulateMouseUp(S, mbLeft, X, Y);
    Application->ProcessMessages();
    SetElementCounter(State);
}
BENCHMARK(BM_BigDragAll)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Text alignment of every element, to the right and back to the left.
void BM_BigAlign(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    SelectAll(*Doc->CurrentPage());
    D.Form->UpdateControls();
    int Step = 0;
    for (auto _ : State) {
        ((Step++ % 2) ? D.Form->ObjLeftJustify : D.Form->ObjRightJustify)->Execute();
        Application->ProcessMessages();
    }
    if (Doc->CurrentPage()->GetView(0)->HorzAlign() != (Step % 2 ? 1 : 0))
        State.SkipWithError("the alignment was not applied");
    SetElementCounter(State);
}
BENCHMARK(BM_BigAlign)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// 300 elements copied and pasted onto the page; the paste is taken back
// outside the timing.
void BM_BigCopyPaste300(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    TPage* P = Doc->CurrentPage();
    for (int I = 0; I < 300; ++I)
        P->GetView(I)->SetSelected(true);
    D.Form->UpdateControls();
    const int Before = P->ViewCount();
    bool Added = true;
    for (auto _ : State) {
        D.Form->ObjCopy->Execute();
        Application->ProcessMessages();
        D.Form->ObjPaste->Execute();
        Application->ProcessMessages();
        State.PauseTiming();
        Added = Added && P->ViewCount() == Before + 300;
        D.Form->ObjDelete->Execute();
        for (int I = 0; I < 300; ++I)
            P->GetView(I)->SetSelected(true);
        Application->ProcessMessages();
        D.Form->UpdateControls();
        State.ResumeTiming();
    }
    if (!Added)
        State.SkipWithError("a paste did not add 300 elements");
    SetElementCounter(State);
}
BENCHMARK(BM_BigCopyPaste300)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Every element deleted; brought back by undo outside the timing.
void BM_BigDeleteAll(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    for (auto _ : State) {
        State.PauseTiming();
        SelectAll(*Doc->CurrentPage());
        D.Form->UpdateControls();
        State.ResumeTiming();
        D.Form->ObjDelete->Execute();
        Application->ProcessMessages();
        State.PauseTiming();
        D.Form->UpdateControls();
        D.Form->DocUndo->Execute();
        Application->ProcessMessages();
        State.ResumeTiming();
    }
    if (Doc->CurrentPage()->ViewCount() != State.range(0))
        State.SkipWithError("undo did not bring the elements back");
    SetElementCounter(State);
}
BENCHMARK(BM_BigDeleteAll)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// An undo and a redo of a move of every element.
void BM_BigUndoRedo(benchmark::State& State)
{
    StartBenchWindows();
    std::unique_ptr<TDocument> Doc = MixedPage(static_cast<int>(State.range(0)));
    OpenDesigner D(*Doc);
    SelectAll(*Doc->CurrentPage());
    D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    Application->ProcessMessages();
    for (auto _ : State) {
        D.Form->UpdateControls();
        D.Form->DocUndo->Execute();
        Application->ProcessMessages();
        D.Form->UpdateControls();
        D.Form->DocRedo->Execute();
        Application->ProcessMessages();
    }
    SetElementCounter(State);
}
BENCHMARK(BM_BigUndoRedo)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
