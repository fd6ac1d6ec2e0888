// Dragging between controls: automatic and manual drags by simulated
// input, accepting and refusing targets, cancelling, the application's own
// drag objects and the CM_DRAG record.

#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Log text for an object: a component's Name, "object" for any other non-null object, such as an
// application drag object, and "none" for null.
std::string Name(TObject* O)
{
    if (auto* C = dynamic_cast<TComponent*>(O))
        return C->Name().Std();
    return O ? "object" : "none";
}

// Logs the drag events of the controls it is wired to.
struct Recorder : TObject {
    std::vector<std::string> Log;
    /// Whether OnDragOver accepts.
    bool Accept = true;
    // When set, Start hands this out as the drag object in place of the default one.
    TDragObject* OwnObject = nullptr;

    // Logs "Sender state Source x,y" and answers with Accept.
    void Over(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& A)
    {
        // Indexed by State, so the order must follow TDragState: enter, leave, move.
        static const char* const States[] = {"enter", "leave", "move"};
        Log.push_back(Name(Sender) + " " + States[State] + " " + Name(Source) + " " + std::to_string(X) + "," +
            std::to_string(Y));
        A = Accept;
    }
    void Drop(TObject* Sender, TObject* Source, int X, int Y)
    {
        Log.push_back(Name(Sender) + " drop " + Name(Source) + " " + std::to_string(X) + "," + std::to_string(Y));
    }
    void Start(TObject* Sender, TDragObject*& Object)
    {
        Log.push_back(Name(Sender) + " start");
        if (OwnObject)
            Object = OwnObject;
    }
    // Target is null when the drag ends without a drop, which logs "none".
    void End(TObject* Sender, TObject* Target, int X, int Y)
    {
        Log.push_back(Name(Sender) + " end " + Name(Target) + " " + std::to_string(X) + "," + std::to_string(Y));
    }
    // Logged only when a press reaches OnMouseDown rather than starting a drag.
    void Down(TObject* Sender, TMouseButton, TShiftState, int, int) { Log.push_back(Name(Sender) + " mouse down"); }
};

class Pad : public TCustomControl {
public:
    explicit Pad(TComponent* AOwner) : TCustomControl(AOwner) {}
};

// A control without a window of its own, so it can be found as a target only by its position
// inside B.
class Spot : public TGraphicControl {
public:
    explicit Spot(TComponent* AOwner) : TGraphicControl(AOwner) {}
};

// A form with a source pad A (automatic drag), a target pad B and, on B, a
// painted spot C; all wired to one recorder.
struct DragForm {
    TForm Form {nullptr};
    Recorder R;
    Pad* A = nullptr;
    Pad* B = nullptr;
    Spot* C = nullptr;

    // The form sits at 100,100. A is at 10,10 and B at 200,10, both 150 x 150. C is at 50,50
    // inside B and is made 40 x 40.
    DragForm()
    {
        Form.SetBounds(100, 100, 400, 300);
        A = Make<Pad>(&Form, "A", 10, 10);
        B = Make<Pad>(&Form, "B", 200, 10);
        C = Make<Spot>(B, "C", 50, 50);
        C->SetBounds(50, 50, 40, 40);
        A->SetDragMode(dmAutomatic);
        Form.Show();
        // The form must be shown and its messages handled before input is simulated.
        Application->ProcessMessages();
    }
    // Creates a control owned by the form and wires all five events to R.
    template <class T>
    T* Make(TWinControl* Parent, const char* N, int X, int Y)
    {
        auto* P = new T(&Form);
        P->SetName(N);
        P->SetParent(Parent);
        P->SetBounds(X, Y, 150, 150);
        P->OnDragOver = TDragOverEvent(&R, &Recorder::Over);
        P->OnDragDrop = TDragDropEvent(&R, &Recorder::Drop);
        P->OnStartDrag = TStartDragEvent(&R, &Recorder::Start);
        P->OnEndDrag = TEndDragEvent(&R, &Recorder::End);
        P->OnMouseDown = TMouseEvent(&R, &Recorder::Down);
        return P;
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(ControlsDrag, AutomaticDragDropsOnAnAcceptingControl)
{
    DragForm F;
    // In automatic mode the press starts the drag at once.
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    EXPECT_TRUE(F.A->Dragging());
    SimulateMouseMove(F.B, 10, 20);
    SimulateMouseMove(F.B, 12, 20);
    SimulateMouseUp(F.B, mbLeft, 12, 20);
    EXPECT_FALSE(F.A->Dragging());
    EXPECT_EQ(DragObject(), nullptr);
    EXPECT_FALSE(F.A->ControlState().Contains(csLButtonDown));
    // The press went to the drag, not to OnMouseDown; the source itself is
    // the first control the drag is over, and hears it leave where the
    // mouse went.
    EXPECT_EQ(F.R.Log, (Lines {"A start", "A enter A 5,5", "A move A 5,5", "A leave A 200,20", "B enter A 10,20",
                           "B move A 10,20", "B move A 12,20", "B move A 12,20", "B drop A 12,20", "A end B 12,20"}));
}

TEST(ControlsDrag, GraphicChildIsFoundAsTarget)
{
    DragForm F;
    F.A->SetDragMode(dmManual);
    SimulateMouseMove(F.A, 5, 5);
    // Starts at once, with the mouse already over A at 5,5.
    F.A->BeginDrag(true);
    F.R.Log.clear();
    SimulateMouseMove(F.B, 60, 60);
    SimulateMouseUp(F.B, mbLeft, 60, 60);
    // B's 60,60 lies inside C at 50,50, giving C's 10,10. The same point is A's 250,60.
    EXPECT_EQ(F.R.Log, (Lines {"A leave A 250,60", "C enter A 10,10", "C move A 10,10", "C move A 10,10",
                           "C drop A 10,10", "A end C 10,10"}));
}

TEST(ControlsDrag, RefusedOrCancelledDragsEndWithoutTarget)
{
    struct Case {
        const char* Name;
        bool Accept;
        void (*Finish)(DragForm&);
        Lines Expected;
    };
    // Each case starts with the drag already over B and ends it differently.
    const Case Cases[] = {
        {"released over a refusing control", false, [](DragForm& F) { SimulateMouseUp(F.B, mbLeft, 10, 20); },
            {"B move A 10,20", "B leave A 10,20", "A end none 10,20"}},
        {"Escape", true, [](DragForm&) { SimulateKey(VK_ESCAPE); }, {"B leave A 10,20", "A end none 10,20"}},
        {"right button", true, [](DragForm& F) { SimulateMouseDown(F.B, mbRight, 10, 20); },
            {"B leave A 10,20", "A end none 10,20"}},
        {"EndDrag(false)", true, [](DragForm& F) { F.A->EndDrag(false); }, {"B leave A 10,20", "A end none 10,20"}},
        {"EndDrag(true)", true, [](DragForm& F) { F.A->EndDrag(true); }, {"B drop A 10,20", "A end B 10,20"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        DragForm F;
        F.R.Accept = C.Accept;
        SimulateMouseDown(F.A, mbLeft, 5, 5);
        SimulateMouseMove(F.B, 10, 20);
        F.R.Log.clear();
        C.Finish(F);
        EXPECT_EQ(F.R.Log, C.Expected);
        EXPECT_FALSE(F.A->Dragging());
        // Releases the button that is still down, so the next case starts with no press pending.
        SimulateMouseUp(F.B, mbLeft, 10, 20);
    }
}

TEST(ControlsDrag, ManualDragWaitsForItsThreshold)
{
    DragForm F;
    F.A->SetDragMode(dmManual);
    struct Starter : TObject {
        void Down(TObject* Sender, TMouseButton, TShiftState, int, int)
        {
            // Starts the drag only once the mouse has moved 10 pixels from the press.
            static_cast<TControl*>(Sender)->BeginDrag(false, 10);
        }
    } S;
    F.A->OnMouseDown = TMouseEvent(&S, &Starter::Down);
    // A short move and a release: the drag never starts but still ends.
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    // A move of 4 on each axis stays under the threshold. StartDrag has already run, so the log
    // holds a start and an end with no target.
    SimulateMouseMove(F.A, 9, 9);
    SimulateMouseUp(F.A, mbLeft, 9, 9);
    EXPECT_EQ(F.R.Log, (Lines {"A start", "A end none 9,9"}));
    // A long one starts it.
    F.R.Log.clear();
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    // A move of 11 to the right passes the threshold.
    SimulateMouseMove(F.A, 16, 5);
    SimulateMouseUp(F.A, mbLeft, 16, 5);
    EXPECT_EQ(F.R.Log, (Lines {"A start", "A enter A 16,5", "A move A 16,5", "A move A 16,5", "A drop A 16,5",
                           "A end A 16,5"}));
}

TEST(ControlsDrag, ApplicationDragObjectIsTheSourceAndStaysItsOwn)
{
    struct Parcel : TDragObject {
        std::vector<std::string> Ends;
        void Finished(TObject* Target, int, int, bool Accepted) override
        {
            Ends.push_back(Name(Target) + (Accepted ? " taken" : " refused"));
        }
        // Lets the object choose the cursor: a pointing hand while over an accepting target, the
        // no-entry cursor otherwise.
        TCursor GetDragCursor(bool Accepted, int, int) override { return Accepted ? crHandPoint : crNo; }
    } P;
    DragForm F;
    // Start returns P, so P becomes the drag object and the source that the targets see.
    F.R.OwnObject = &P;
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    EXPECT_EQ(DragObject(), &P);
    SimulateMouseMove(F.B, 10, 20);
    SimulateMouseUp(F.B, mbLeft, 10, 20);
    // The source hears the end of its drag too, after the object.
    ASSERT_GE(F.R.Log.size(), 2u);
    // B sees the parcel, not A, as the source, and Name logs it as "object".
    EXPECT_EQ(F.R.Log[F.R.Log.size() - 2], "B drop object 10,20");
    EXPECT_EQ(F.R.Log.back(), "A end B 10,20");
    // Finished reports the target that took it, with Accepted true.
    EXPECT_EQ(P.Ends, (Lines {"B taken"}));
    // Cancelled, with no target.
    F.R.Log.clear();
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    SimulateMouseMove(F.B, 10, 20);
    SimulateKey(VK_ESCAPE);
    EXPECT_EQ(DragObject(), nullptr);
    // Escape ends the drag with no target, and Finished reports it as refused.
    EXPECT_EQ(P.Ends, (Lines {"B taken", "none refused"}));
    EXPECT_EQ(F.R.Log.back(), "A end none 10,20");
    SimulateMouseUp(F.B, mbLeft, 10, 20);
}

TEST(ControlsDrag, ControlWithoutDragOverHandlerRefuses)
{
    DragForm F;
    // Clearing B's handler leaves B with nothing to accept the drag.
    F.B->OnDragOver = TDragOverEvent();
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    SimulateMouseMove(F.B, 10, 20);
    SimulateMouseUp(F.B, mbLeft, 10, 20);
    EXPECT_EQ(F.R.Log.back(), "A end none 10,20");
    // The control's own drag cursor shows over accepting controls only.
    TDragControlObject O(F.A);
    F.A->SetDragCursor(crHandPoint);
    EXPECT_EQ(O.GetDragCursor(true, 0, 0), crHandPoint);
    // The control's DragCursor is used only when the target accepts, and crNoDrop otherwise.
    EXPECT_EQ(O.GetDragCursor(false, 0, 0), crNoDrop);
}

TEST(ControlsDrag, DragRecordAnswersByMessage)
{
    DragForm F;
    TDragControlObject O(F.A);
    TDragRec Rec;
    Rec.Source = &O;
    // Rec.Pos is in screen coordinates, and B reports it in its own client coordinates as 60,70.
    Rec.Pos = F.B->ClientToScreen(Point(60, 70));
    struct Case {
        TDragMessage Msg;
        bool Accept;
        LRESULT Expected;
    };
    // Return values: enter 1, a refusing move 0, leave 1, drop 0, cancel 0. Cancel adds nothing to
    // the log.
    const Case Cases[] = {
        {dmDragEnter, true, 1}, {dmDragMove, false, 0}, {dmDragLeave, true, 1}, {dmDragDrop, true, 0},
        {dmDragCancel, true, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Msg);
        F.R.Accept = C.Accept;
        EXPECT_EQ(F.B->Perform(CM_DRAG, C.Msg, reinterpret_cast<LPARAM>(&Rec)), C.Expected);
    }
    EXPECT_EQ(F.R.Log, (Lines {"B enter A 60,70", "B move A 60,70", "B leave A 60,70", "B drop A 60,70"}));
    // B's 60,70 lies inside C, which covers 50 to 90, so C is the target.
    EXPECT_EQ(F.B->Perform(CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&Rec)), reinterpret_cast<LRESULT>(F.C));
    Rec.Pos = F.B->ClientToScreen(Point(5, 5));
    // At 5,5 no child is hit, so B itself is the target.
    EXPECT_EQ(F.B->Perform(CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&Rec)), reinterpret_cast<LRESULT>(F.B));
}

TEST(ControlsDrag, FreedSourceEndsTheDragQuietly)
{
    DragForm F;
    SimulateMouseDown(F.A, mbLeft, 5, 5);
    SimulateMouseMove(F.B, 10, 20);
    F.R.Log.clear();
    // Freeing the source ends the drag. B hears it leave with a source that is not a component,
    // and A's end is never logged.
    delete F.A;
    EXPECT_EQ(DragObject(), nullptr);
    EXPECT_EQ(F.R.Log, (Lines {"B leave object 10,20"}));
    // Releases the button that is still down.
    SimulateMouseUp(F.B, mbLeft, 10, 20);
}
