// Drag and drop of nodes: the drop effect by keys and allowed effects, the
// drop mode by position, drops refused or failing, the source tree found
// from a data object, drags by mouse inside a tree and between two trees
// (copy, move, cancel, auto-expand, auto-scroll, the drag image and the
// drop mark), drops from another program, the class library's drags, and
// cut nodes painted ghosted.

#include "common/vtree/VTree.h"

#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/Timers.h"
#include "platform/winapi/Messages.h"
#include "platform/rtl/Ticks.h"
#include "tests/common/components/ComponentsTestKit.h"
#include "tests/common/vtree/CaptionHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace components_test;

namespace {

using Texts = std::vector<std::u16string>;

/// The texts of CaptionHost, and the drops the tree sees, handled as an
/// application would: the drop's data goes to the drop target by the drop
/// mode, a move between trees of this program moves the nodes themselves.
struct Host : CaptionHost {
    std::vector<std::string> Drops;
    bool Refuse = false;
    bool Throw = false;

    using CaptionHost::CaptionHost;
    // Accepts every drag unless Refuse is set; the effect the tree proposes is passed back
    // unchanged.
    void DragOver(TBaseVirtualTree*, TObject*, TShiftState, TDragState, const TPoint&, TDropMode,
                  DWORD&, bool& Accept)
    {
        Accept = !Refuse;
    }
    // Records each drop as "<mode> <source kind> effect <n> formats <count>" and inserts the
    // dropped node data at the tree's drop target; with Throw set it fails before anything is
    // recorded.
    void DragDrop(TBaseVirtualTree* Sender, TObject* Source, IDataObject* Data,
                  const TFormatArray& Formats, TShiftState, const TPoint&, DWORD& Effect,
                  TDropMode Mode)
    {
        if (Throw)
            throw Exception("drop handler failed");
        // Indexed by Mode, so the order must follow dmNowhere, dmAbove, dmOnNode, dmBelow; the
        // tests' expected drop lines, such as "above tree", depend on it.
        static const char* const Modes[] = {"nowhere", "above", "on", "below"};
        // The source kind is "tree" for a virtual tree of this program, "object" for any other
        // source object, and "foreign" for a null source, as in a drop from another program.
        auto* Tree = dynamic_cast<TBaseVirtualTree*>(Source);
        std::string Line = std::string(Modes[Mode]) + (Tree ? " tree" : Source ? " object" : " foreign") +
                           " effect " + std::to_string(Effect) + " formats " +
                           std::to_string(Formats.size());
        Drops.push_back(Line);
        // Without a data object there is no node data to insert, so the drop is only recorded.
        if (!Data)
            return;
        // Drops on a node, or on no node, add the data as last children of the drop target;
        // ProcessOLEData with a null target adds at the top level.
        TVTNodeAttachMode Attach = amAddChildLast;
        if (Mode == dmAbove)
            Attach = amInsertBefore;
        else if (Mode == dmBelow)
            Attach = amInsertAfter;
        // Nodes are moved only when the source is a tree of this program and the effect is move.
        // For example, a Shift drag from A to B gives effect 2, so a1 leaves A. Any other drop
        // copies the data.
        Sender->ProcessOLEData(Tree, Data, Sender->DropTargetNode(), Attach,
                               Tree && Effect == DROPEFFECT_MOVE);
    }
};

/// Two string trees side by side on a shown form, both taking drops.
struct DragForm {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr, 0);
    TVirtualStringTree* A = nullptr;
    TVirtualStringTree* B = nullptr;
    Host HA{u"a"};
    Host HB{u"b"};

    DragForm()
    {
        // The form is wide enough for both trees: A spans x 10 to 170 and B spans 180 to 340.
        Form->SetBounds(40, 40, 360, 240);
        A = Make(HA, 4, 10);
        B = Make(HB, 3, 180);
        // The form is shown and messages are pumped so that the windows exist before any test asks
        // for node rectangles or screen points.
        Form->Show();
        Application->ProcessMessages();
    }
    // Shows the drop mark, so the drop mode depends on the height within a row. Sets automatic
    // drag mode, so a press and a move start a drag without further calls.
    TVirtualStringTree* Make(Host& H, Cardinal Count, int X)
    {
        TVirtualStringTree* T = H.MakeTree(Form.get(), Count);
        T->SetBounds(X, 10, 160, 200);
        TVTPaintOptions Paint = T->TreeOptions()->PaintOptions();
        Paint.Include(toShowDropmark);
        T->TreeOptions()->SetPaintOptions(Paint);
        T->SetDragMode(dmAutomatic);
        T->OnDragOver = TVTDragOverEvent(&H, &Host::DragOver);
        T->OnDragDrop = TVTDragDropEvent(&H, &Host::DragDrop);
        return T;
    }
    static Texts TopTexts(TVirtualStringTree* T)
    {
        Texts R;
        for (PVirtualNode N = T->RootNode()->FirstChild; N; N = N->NextSibling)
            R.push_back(T->Text(N, NoColumn));
        return R;
    }
    static PVirtualNode Top(TVirtualStringTree* T, int I)
    {
        PVirtualNode N = T->RootNode()->FirstChild;
        while (N && I-- > 0)
            N = N->NextSibling;
        return N;
    }
    /// Client points of a node: on its text, and right of it in the upper
    /// or the lower half of its row.
    static TPoint OnLabel(TBaseVirtualTree* T, PVirtualNode N)
    {
        // Uses the centre of the text-only rectangle. DropModeByPosition shows that this point
        // gives dmOnNode.
        const TRect R = T->NodeDisplayRect(N, NoColumn, true);
        return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    }
    static TPoint Upper(TBaseVirtualTree* T, PVirtualNode N)
    {
        const TRect R = T->NodeDisplayRect(N, NoColumn, false);
        // The point lies 10 px left of the right edge, away from the text, and 2 px below the
        // row's top, in the upper half, which gives dmAbove.
        return TPoint{T->ClientWidth() - 10, R.Top + 2};
    }
    static TPoint Lower(TBaseVirtualTree* T, PVirtualNode N)
    {
        const TRect R = T->NodeDisplayRect(N, NoColumn, false);
        // The point lies 3 px above the row's bottom, in the lower half, which gives dmBelow.
        return TPoint{T->ClientWidth() - 10, R.Bottom - 3};
    }

    /// Presses the left button on Node of From and moves past the drag
    /// threshold; Steps run one by one on a timer while the drag loop
    /// runs (each may be an input step or a look at the state).
    void Drag(TVirtualStringTree* From, PVirtualNode Node, std::deque<std::function<void()>> Steps)
    {
        // The press lands on the node's text, so it hits the node.
        const TPoint P = OnLabel(From, Node);
        SimulateMouseMove(From, P.X, P.Y);
        SimulateMouseDown(From, mbLeft, P.X, P.Y);
        // The steps run from a timer that fires every 5 ms, so input can arrive while the drag's
        // own loop is running.
        TTimer Timer(nullptr);
        Timer.SetInterval(5);
        struct Runner {
            std::deque<std::function<void()>>* Steps;
            void Tick(TObject*)
            {
                if (Steps->empty())
                    return;
                // The step is taken off the deque before it runs, so the deque stays consistent
                // even if the step pumps messages.
                auto Step = std::move(Steps->front());
                Steps->pop_front();
                Step();
            }
        } Run{&Steps};
        Timer.OnTimer = TNotifyEvent(&Run, &Runner::Tick);
        // Past the threshold the drag loop starts and runs the steps.
        SimulateMouseMove(From, P.X + 12, P.Y + 2, {ssLeft});
        // The 5-second bound makes a stuck or early-ended drag fail the test instead of hanging
        // it.
        const Cardinal Deadline = GetTickCount() + 5000;
        while (!Steps.empty() && GetTickCount() < Deadline)
            Application->ProcessMessages();
        // The timer is stopped so that no tick runs a step after this call returns.
        Timer.SetEnabled(false);
        EXPECT_TRUE(Steps.empty()) << "the drag ended before its steps ran";
        // A key held in a step is let go: the next test starts with none.
        SimulateMouseMove(From, P.X, P.Y, {});
    }
};

// Holds the left button by default, so the move counts as dragging.
std::function<void()> MoveTo(TControl* C, TPoint P, TShiftState Shift = {ssLeft})
{
    return [=] { SimulateMouseMove(C, P.X, P.Y, Shift); };
}
// Releases with no keys by default. A test passes its keys to make the drop a move or a copy.
std::function<void()> ReleaseOn(TControl* C, TPoint P, TShiftState Shift = {})
{
    return [=] { SimulateMouseUp(C, mbLeft, P.X, P.Y, Shift); };
}
// Pumps messages for Ms milliseconds, so drag timers such as auto-expand and auto-scroll can fire
// between steps.
std::function<void()> Wait(Cardinal Ms)
{
    return [=] {
        const Cardinal Until = GetTickCount() + Ms;
        while (GetTickCount() < Until)
            Application->ProcessMessages();
    };
}

}  // namespace

// ---- tables without a drag loop ---------------------------------------------------------------

TEST(VTreeDrag, DropEffectByKeysAndAllowedEffects)
{
    DragForm F;
    TObject Other;
    // These are short names for the allowed-effect masks used in the table below.
    constexpr DWORD C = DROPEFFECT_COPY, M = DROPEFFECT_MOVE, L = DROPEFFECT_LINK;
    struct Case {
        const char* What;
        bool FromItself;
        TShiftState Shift;
        DWORD Allowed;
        DWORD Expected;
    };
    // Without keys, a drag inside the tree proposes move and a drag from elsewhere proposes copy.
    // Ctrl gives copy, Shift gives move, and Ctrl+Shift or Alt gives link. When the chosen effect
    // is not allowed, the result is as each row shows; for example, Alt with C|M falls back to the
    // default move. Button flags in the shift state change nothing.
    const Case Cases[] = {
        {"inside the tree: move", true, {}, C | M, M},
        {"from elsewhere: copy", false, {}, C | M, C},
        {"inside, move not allowed: the allowed stay", true, {}, C | L, C | L},
        {"from elsewhere, copy not allowed", false, {}, M | L, M | L},
        {"Ctrl: copy", true, {ssCtrl}, C | M, C},
        {"Ctrl, copy not allowed: move stays", true, {ssCtrl}, M, M},
        {"Shift: move", false, {ssShift}, C | M, M},
        {"Shift, move not allowed: copy stays", false, {ssShift}, C | L, C},
        {"Ctrl+Shift: link", true, {ssCtrl, ssShift}, C | M | L, L},
        {"Alt: link", false, {ssAlt}, C | M | L, L},
        {"Alt, link not allowed: default", true, {ssAlt}, C | M, M},
        {"buttons do not count as keys", false, {ssLeft, ssRight}, C | M, C},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        // The source decides the default effect: the tree itself for a drag inside it, another
        // object for a drag from elsewhere.
        TObject* Source = K.FromItself ? static_cast<TObject*>(F.A) : &Other;
        EXPECT_EQ(F.A->ProposeDropEffect(Source, K.Shift, TPoint{0, 0}, K.Allowed), K.Expected);
    }
}

TEST(VTreeDrag, DropModeByPosition)
{
    DragForm F;
    TVirtualStringTree* T = F.B;
    PVirtualNode N1 = DragForm::Top(T, 1);
    // Takes the full row rectangle, not only the text, so that points right of the text can be
    // placed in the row's upper or lower half.
    const TRect Row = T->NodeDisplayRect(N1, NoColumn, false);
    struct Case {
        const char* What;
        TPoint P;
        bool ShowDropmark;
        TDropMode Mode;
        bool OnNode;
    };
    const int Right = T->ClientWidth() - 10;
    // The middle line belongs to the lower half, so it gives dmBelow.
    const int Middle = (Row.Top + Row.Bottom) / 2;
    const Case Cases[] = {
        {"upper half: above", {Right, Row.Top + 1}, true, dmAbove, true},
        {"the middle line: below", {Right, Middle}, true, dmBelow, true},
        {"lower half: below", {Right, Row.Bottom - 1}, true, dmBelow, true},
        {"on the text: on the node", DragForm::OnLabel(T, N1), true, dmOnNode, true},
        {"no drop mark shown: on the node", {Right, Row.Top + 1}, false, dmOnNode, true},
        {"below the last node: nowhere", {Right, T->ClientHeight() - 5}, true, dmNowhere, false},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        // Toggles toShowDropmark for each case. Without it, any point on the row drops on the
        // node.
        TVTPaintOptions Paint = T->TreeOptions()->PaintOptions();
        if (K.ShowDropmark)
            Paint.Include(toShowDropmark);
        else
            Paint.Exclude(toShowDropmark);
        T->TreeOptions()->SetPaintOptions(Paint);
        DWORD Effect = DROPEFFECT_COPY;
        // A drag-over with no data object at a screen point. It sets the drop mode and target and
        // leaves the copy effect as it was.
        ASSERT_EQ(T->OleDragOver(nullptr, 0, dsDragMove, T->ClientToScreen(K.P), Effect), S_OK);
        EXPECT_EQ(T->LastDropMode(), K.Mode);
        EXPECT_EQ(T->DropTargetNode(), K.OnNode ? N1 : nullptr);
        EXPECT_EQ(Effect, DWORD(DROPEFFECT_COPY));
        // Leaving clears the drop target, so each case starts with none.
        T->OleDragLeave();
        EXPECT_EQ(T->DropTargetNode(), nullptr);
    }
}

TEST(VTreeDrag, RefusedOrFailingDropsReportSoAndClearTheMark)
{
    DragForm F;
    TVirtualStringTree* T = F.B;
    const InterfacePtr<IDataObject> Data = F.A->CreateDragDataObject();
    const TPoint P = T->ClientToScreen(DragForm::OnLabel(T, DragForm::Top(T, 0)));
    struct Case {
        const char* What;
        bool Refuse;
        bool Throw;
        HRESULT Result;
        size_t Drops;
        // This flag is off for most rows; only the last row removes the drag-over handler.
        bool NoDragOver = false;
    };
    const Case Cases[] = {
        {"accepted", false, false, S_OK, 1},
        {"refused by the application: no drop event", true, false, E_FAIL, 0},
        {"the drop handler fails", false, true, E_UNEXPECTED, 0},
        // A tree whose host does not answer drags takes no drop at all.
        {"no drag-over handler: refused", true, false, E_FAIL, 0, true},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        // An empty event removes the handler entirely, which the last case shows refuses every
        // drop.
        T->OnDragOver =
            K.NoDragOver ? TVTDragOverEvent() : TVTDragOverEvent(&F.HB, &Host::DragOver);
        F.HB.Refuse = K.Refuse;
        F.HB.Throw = K.Throw;
        F.HB.Drops.clear();
        DWORD Effect = DROPEFFECT_COPY;
        // Entering succeeds even when the drag is refused; the refusal shows only as
        // DROPEFFECT_NONE.
        EXPECT_EQ(T->DragManager()->DragEnter(Data.Get(), 0, P, &Effect), S_OK);
        EXPECT_EQ(Effect, K.Refuse ? DWORD(DROPEFFECT_NONE) : DWORD(DROPEFFECT_COPY));
        Effect = DROPEFFECT_COPY;
        // A refused drop returns E_FAIL. A handler that throws returns E_UNEXPECTED, and the
        // exception does not leave Drop.
        EXPECT_EQ(T->DragManager()->Drop(Data.Get(), 0, P, &Effect), K.Result);
        EXPECT_EQ(F.HB.Drops.size(), K.Drops);
        // After every outcome, including a failure, the drop target and the manager's drop-target
        // state are cleared.
        EXPECT_EQ(T->DropTargetNode(), nullptr);
        EXPECT_FALSE(T->DragManager()->IsDropTarget());
    }
}

TEST(VTreeDrag, DragContinuesUntilReleaseAndBothButtonsCancel)
{
    DragForm F;
    TVTDragManager* M = F.A->DragManager();
    struct Case {
        const char* What;
        BOOL Escape;
        DWORD Keys;
        HRESULT Result;
    };
    // A drag goes on while either button is held. Release of both buttons gives a drop. Both
    // buttons held together, or Escape, cancels it.
    const Case Cases[] = {
        {"left held", false, MK_LBUTTON, S_OK},
        {"right held", false, MK_RBUTTON | MK_SHIFT, S_OK},
        {"released", false, MK_CONTROL, DRAGDROP_S_DROP},
        {"both buttons", false, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
        {"Escape", true, MK_LBUTTON, DRAGDROP_S_CANCEL},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        EXPECT_EQ(M->QueryContinueDrag(K.Escape, K.Keys), K.Result);
    }
    // The manager leaves the cursor to the default feedback.
    EXPECT_EQ(M->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(VTreeDrag, SourceTreeFoundOnlyInThisProcessWhileItLives)
{
    DragForm F;
    EXPECT_EQ(TBaseVirtualTree::TreeOfDataObject(F.A->CreateDragDataObject().Get()), F.A);
    // The drag manager can make a data object even with nothing selected.
    EXPECT_EQ(F.A->DragManager()->DataObject() ? 1 : 0, 1);

    // A reference of another process names no tree of this one.
    struct Foreign : TInterfacedObject, IDataObject {
        HRESULT GetData(const FORMATETC& F, STGMEDIUM& M) override
        {
            if (F.cfFormat != CF_VTREFERENCE())
                return DV_E_FORMATETC;
            // The reference holds a process id and a tree id, 4 bytes each. Adding 1 to this
            // process's id names another process, so no tree of this one can match.
            const uint32_t Ref[2] = {static_cast<uint32_t>(getpid()) + 1, 1};
            M.tymed = TYMED_HGLOBAL;
            M.hGlobal = GlobalAlloc(GHND, 8);
            std::memcpy(GlobalLock(M.hGlobal), Ref, 8);
            GlobalUnlock(M.hGlobal);
            return S_OK;
        }
        HRESULT GetDataHere(const FORMATETC&, STGMEDIUM&) override { return E_NOTIMPL; }
        // Every format is claimed here, so only the reference's process id decides the lookup.
        HRESULT QueryGetData(const FORMATETC&) override { return S_OK; }
        HRESULT GetCanonicalFormatEtc(const FORMATETC&, FORMATETC&) override { return E_NOTIMPL; }
        HRESULT SetData(const FORMATETC&, STGMEDIUM&, BOOL) override { return E_NOTIMPL; }
        HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
        HRESULT DAdvise(const FORMATETC&, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
        HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
        HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    };
    const InterfacePtr<IDataObject> Other(new Foreign);
    EXPECT_EQ(TBaseVirtualTree::TreeOfDataObject(Other.Get()), nullptr);

    // The tree goes: its object names no tree, and its node data still pastes.
    const InterfacePtr<IDataObject> Data = F.B->CreateDragDataObject();
    // Selects all three of B's nodes before the object is made, so the object carries b0, b1 and
    // b2.
    F.B->SelectAll(false);
    const InterfacePtr<IDataObject> All = F.B->CreateDragDataObject();
    delete F.B;
    F.B = nullptr;
    // Once its tree is deleted, the object names no tree.
    EXPECT_EQ(TBaseVirtualTree::TreeOfDataObject(All.Get()), nullptr);
    // With no source tree and no target, the node chunks are added after A's four nodes.
    EXPECT_TRUE(F.A->ProcessOLEData(nullptr, All.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(DragForm::TopTexts(F.A), (Texts{u"a0", u"a1", u"a2", u"a3", u"b0", u"b1", u"b2"}));
}

// ---- drags by mouse ---------------------------------------------------------------------------

TEST(VTreeDrag, NodesDraggedBetweenAndInsideTrees)
{
    struct Case {
        const char* What;
        bool IntoB;        // else inside A
        int Target;        // top-level index in the target tree
        bool UpperHalf;
        TShiftState Keys;  // held while dropping
        Texts A, B;
        const char* Drop;
    };
    // Shift between trees and no keys inside a tree give move, effect 2; no keys between trees and
    // Ctrl give copy, effect 1. The upper half gives "above" and the lower half gives "below".
    const Case Cases[] = {
        {"to another tree: copy above", true, 1, true, {}, {u"a0", u"a1", u"a2", u"a3"},
         {u"b0", u"a1", u"b1", u"b2"}, "above tree effect 1 formats"},
        {"to another tree with Shift: moved below", true, 2, false, {ssShift},
         {u"a0", u"a2", u"a3"}, {u"b0", u"b1", u"b2", u"a1"}, "below tree effect 2 formats"},
        {"inside the tree: moved below", false, 3, false, {}, {u"a0", u"a2", u"a3", u"a1"},
         {u"b0", u"b1", u"b2"}, "below tree effect 2 formats"},
        {"inside the tree with Ctrl: copied above", false, 0, true, {ssCtrl},
         {u"a1", u"a0", u"a1", u"a2", u"a3"}, {u"b0", u"b1", u"b2"}, "above tree effect 1 formats"},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        DragForm F;
        TVirtualStringTree* To = K.IntoB ? F.B : F.A;
        Host& H = K.IntoB ? F.HB : F.HA;
        PVirtualNode Target = DragForm::Top(To, K.Target);
        const TPoint P = K.UpperHalf ? DragForm::Upper(To, Target) : DragForm::Lower(To, Target);
        // The left button is held along with the keys while moving, so the move stays a drag; the
        // release carries the keys alone.
        const TShiftState Held = K.Keys + TShiftState{ssLeft};
        // The first move stops 1 px off the target, so the second move is a real change of
        // position made with the keys held.
        F.Drag(F.A, DragForm::Top(F.A, 1),
               {MoveTo(To, {P.X, P.Y - 1}), MoveTo(To, P, Held), ReleaseOn(To, P, K.Keys)});
        // Lets messages still queued after the drag run before the checks.
        Application->ProcessMessages();
        EXPECT_EQ(DragForm::TopTexts(F.A), K.A);
        EXPECT_EQ(DragForm::TopTexts(F.B), K.B);
        ASSERT_EQ(H.Drops.size(), 1u);
        // Only the prefix up to "formats" is compared; the format count is not checked.
        EXPECT_EQ(H.Drops[0].substr(0, std::strlen(K.Drop)), K.Drop);
        // The drag is over on both sides.
        EXPECT_FALSE(F.A->TreeStates().Contains(tsOLEDragging));
        EXPECT_FALSE(F.A->TreeStates().Contains(tsLeftButtonDown));
        EXPECT_EQ(To->DropTargetNode(), nullptr);
    }
}

TEST(VTreeDrag, CancelledDragChangesNothing)
{
    DragForm F;
    const TPoint P = DragForm::OnLabel(F.B, DragForm::Top(F.B, 0));
    F.Drag(F.A, DragForm::Top(F.A, 0),
           {MoveTo(F.B, P), [] { SimulateKey(VK_ESCAPE); }, ReleaseOn(F.B, P)});
    Application->ProcessMessages();
    EXPECT_EQ(DragForm::TopTexts(F.A), (Texts{u"a0", u"a1", u"a2", u"a3"}));
    EXPECT_EQ(DragForm::TopTexts(F.B), (Texts{u"b0", u"b1", u"b2"}));
    EXPECT_TRUE(F.HB.Drops.empty());
    EXPECT_EQ(F.B->DropTargetNode(), nullptr);
    // No drag image remains once the drag is cancelled.
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
}

TEST(VTreeDrag, MoveToAnotherProgramDeletesTheDraggedNodes)
{
    // A drop that copies the data (as another program does) with a move
    // effect: the source deletes what it dragged.
    DragForm F;
    F.B->OnDragDrop = TVTDragDropEvent();
    struct Copier {
        void Drop(TBaseVirtualTree* Sender, TObject*, IDataObject* Data, const TFormatArray&,
                  TShiftState, const TPoint&, DWORD&, TDropMode)
        {
            // Copies the data with no source tree and no move, as another program would. The move
            // effect then makes A delete a2 itself.
            Sender->ProcessOLEData(nullptr, Data, nullptr, amAddChildLast, false);
        }
    } C;
    F.B->OnDragDrop = TVTDragDropEvent(&C, &Copier::Drop);
    const TPoint P = DragForm::Lower(F.B, DragForm::Top(F.B, 2));
    F.Drag(F.A, DragForm::Top(F.A, 2),
           {MoveTo(F.B, P), MoveTo(F.B, P, {ssLeft, ssShift}), ReleaseOn(F.B, P, {ssShift})});
    Application->ProcessMessages();
    EXPECT_EQ(DragForm::TopTexts(F.A), (Texts{u"a0", u"a1", u"a3"}));
    EXPECT_EQ(DragForm::TopTexts(F.B), (Texts{u"b0", u"b1", u"b2", u"a2"}));
}

TEST(VTreeDrag, DragOverACollapsedNodeExpandsItAndNearTheEdgeScrolls)
{
    DragForm F;
    // An auto-expand delay of 30 ms is well inside the 120 ms wait on the parent.
    F.B->SetAutoExpandDelay(30);
    // 40 nodes make B taller than its client area, so it can scroll.
    F.B->SetRootNodeCount(40);
    PVirtualNode Parent = DragForm::Top(F.B, 1);
    F.B->SetChildCount(Parent, 2);
    TVTAutoOptions Auto = F.B->TreeOptions()->AutoOptions();
    Auto.Include(toAutoScroll);
    F.B->TreeOptions()->SetAutoOptions(Auto);
    F.B->SetAutoScrollDelay(10);
    F.B->SetAutoScrollInterval(10);
    bool Expanded = false;
    int Offset = 0;
    const TPoint OnParent = DragForm::OnLabel(F.B, Parent);
    // A point 4 px above the bottom edge lies where the drag scrolls the tree.
    const TPoint NearBottom{40, F.B->ClientHeight() - 4};
    F.Drag(F.A, DragForm::Top(F.A, 0),
           {MoveTo(F.B, OnParent), Wait(120), [&] { Expanded = Parent->Has(vsExpanded); },
            MoveTo(F.B, NearBottom), Wait(30), MoveTo(F.B, {NearBottom.X + 1, NearBottom.Y}),
            Wait(80), [&] { Offset = F.B->OffsetY(); }, [] { SimulateKey(VK_ESCAPE); },
            ReleaseOn(F.B, NearBottom)});
    EXPECT_TRUE(Expanded);
    // A negative OffsetY means the content moved up, that is, the tree scrolled down.
    EXPECT_LT(Offset, 0);
    // Scrolling stops once the drag is cancelled.
    EXPECT_FALSE(F.B->TreeStates().Contains(tsScrolling));
}

TEST(VTreeDrag, DragImageFollowsTheMouseAndTheDropMarkShows)
{
    DragForm F;
    F.A->SetFocus();
    PVirtualNode Target = DragForm::Top(F.B, 1);
    const TPoint P = DragForm::Upper(F.B, Target);
    TPoint ImageAt;
    TDropMode Mode = dmNowhere;
    std::unique_ptr<TBitmap> Shot;
    int MarkPixels = 0;
    F.Drag(F.A, DragForm::Top(F.A, 1),
           {MoveTo(F.B, {P.X - 20, P.Y}), MoveTo(F.B, P),
            [&] {
                TPoint HotSpot;
                // The image list stays set while the drag runs; ImageAt receives its screen
                // position and HotSpot the offset within the image.
                ASSERT_NE(ImageList_GetDragImage(&ImageAt, &HotSpot), nullptr);
                Mode = F.B->LastDropMode();
                auto Tree = Render(F.B);
                const TRect Row = F.B->NodeDisplayRect(Target, NoColumn, false);
                // Counts drop-mark pixels in the top 3 px of the target row, where the mark for
                // dmAbove is drawn; more than 100 are expected.
                MarkPixels = CountPixels(*Tree, TRect{Row.Left, Row.Top, Row.Right, Row.Top + 3},
                                         F.B->Colors()->Get(TVTColors::DropMarkColor));
                // The form as the operator sees it, the drag image on top.
                Shot = Render(F.Form.get());
                HIMAGELIST List = ImageList_GetDragImage(nullptr, nullptr);
                // The image's corner is its position minus the hot spot, turned into form
                // coordinates.
                const TPoint Corner = F.Form->ScreenToClient(
                    TPoint{ImageAt.X - HotSpot.X, ImageAt.Y - HotSpot.Y});
                ImageList_Draw(List, 0, Shot->Canvas()->Handle(), Corner.X, Corner.Y,
                               ILD_TRANSPARENT);
            },
            [] { SimulateKey(VK_ESCAPE); }, ReleaseOn(F.B, P)});
    ASSERT_TRUE(Shot);
    SavePng(*Shot, "vtree-drag-in-progress");
    // The drag image follows the mouse exactly, in screen coordinates.
    EXPECT_EQ(ImageAt, F.B->ClientToScreen(P));
    EXPECT_EQ(Mode, dmAbove);
    EXPECT_GT(MarkPixels, 100);
}

TEST(VTreeDrag, DropOfAnotherProgramsTextReachesTheApplication)
{
    DragForm F;
    const TPoint P = DragForm::OnLabel(F.B, DragForm::Top(F.B, 0));
    // A drop of text from another program is a copy and carries no tree data.
    EXPECT_EQ(SimulateForeignDrop(F.B, P.X, P.Y, "Ёлка"_a), DWORD(DROPEFFECT_COPY));
    ASSERT_EQ(F.HB.Drops.size(), 1u);
    // "foreign" means the drop had no source object; only the first 23 characters are compared.
    EXPECT_EQ(F.HB.Drops[0].substr(0, 23), "on foreign effect 1 for");
    // No tree data: nothing inserted.
    EXPECT_EQ(DragForm::TopTexts(F.B), (Texts{u"b0", u"b1", u"b2"}));
}

TEST(VTreeDrag, ClassLibraryDragBetweenTrees)
{
    /// The application's own drag object, given at the drag's start.
    struct OwnObject {
        TDragObject Object;
        // Handing out an object at the start sets tsUserDragObject, which is checked right after
        // the drag starts.
        void Start(TObject*, TDragObject*& DragObject) { DragObject = &Object; }
    };
    struct Case {
        const char* What;
        bool Own;
        const char* Drop;
    };
    const Case Cases[] = {
        {"the tree is dragged", false, "below tree effect 1 formats 0"},
        {"the application's drag object", true, "below object effect 1 formats 0"},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        DragForm F;
        OwnObject Own;
        // A class-library drag runs without a data object, so the drop records zero formats and
        // inserts nothing.
        F.A->SetDragType(dtVCL);
        if (K.Own)
            F.A->OnStartDrag = TStartDragEvent(&Own, &OwnObject::Start);
        const TPoint From = DragForm::OnLabel(F.A, DragForm::Top(F.A, 2));
        const TPoint P = DragForm::Lower(F.B, DragForm::Top(F.B, 0));
        SimulateMouseMove(F.A, From.X, From.Y);
        SimulateMouseDown(F.A, mbLeft, From.X, From.Y);
        // The move of 15 px passes the drag threshold, so the drag starts here.
        SimulateMouseMove(F.A, From.X + 15, From.Y + 3, {ssLeft});
        EXPECT_EQ(F.A->TreeStates().Contains(tsUserDragObject), K.Own);
        // Moves onto B twice, so B's drag-over sees a change of position and settles on the drop
        // target and mode.
        SimulateMouseMove(F.B, P.X, P.Y - 1, {ssLeft});
        SimulateMouseMove(F.B, P.X, P.Y, {ssLeft});
        EXPECT_TRUE(F.B->TreeStates().Contains(tsVCLDragging));
        EXPECT_EQ(F.B->DropTargetNode(), DragForm::Top(F.B, 0));
        EXPECT_EQ(F.B->LastDropMode(), dmBelow);
        SimulateMouseUp(F.B, mbLeft, P.X, P.Y);
        Application->ProcessMessages();
        ASSERT_EQ(F.HB.Drops.size(), 1u);
        EXPECT_EQ(F.HB.Drops[0], K.Drop);
        EXPECT_FALSE(F.B->TreeStates().Contains(tsVCLDragging));
        EXPECT_EQ(F.B->DropTargetNode(), nullptr);
        // The source's press and drag are over, whoever made the object.
        EXPECT_FALSE(F.A->TreeStates().Contains(tsVCLDragPending));
        EXPECT_FALSE(F.A->TreeStates().Contains(tsLeftButtonDown));
        EXPECT_FALSE(F.A->TreeStates().Contains(tsUserDragObject));
    }
}

// ---- cut nodes -----------------------------------------------------------------------------------

TEST(VTreeDrag, CutNodesShowGhostedUntilCancelled)
{
    DragForm F;
    F.A->SetFocusedNode(DragForm::Top(F.A, 0));
    F.A->SetSelected(DragForm::Top(F.A, 1), true);
    F.A->SetSelected(DragForm::Top(F.A, 2), true);
    F.B->SetFocus();
    // Cut texts are grey: none of their pixels is the text colour.
    auto BlackIn = [&](TBitmap& B, int I) {
        return CountPixels(B, F.A->NodeDisplayRect(DragForm::Top(F.A, I), NoColumn, true),
                           clWindowText);
    };
    F.A->CutToClipboard();
    auto Cut = Render(F.A);
    SavePng(*Cut, "vtree-cut-nodes");
    EXPECT_GT(BlackIn(*Cut, 0), 0);
    // Only the cut nodes, 1 and 2, are ghosted; nodes 0 and 3 keep black text.
    EXPECT_EQ(BlackIn(*Cut, 1), 0);
    EXPECT_EQ(BlackIn(*Cut, 2), 0);
    EXPECT_GT(BlackIn(*Cut, 3), 0);
    F.A->CancelCutOrCopy();
    auto After = Render(F.A);
    // Cancelling redraws the cut nodes in the normal text colour.
    EXPECT_GT(BlackIn(*After, 1), 0);
    EXPECT_GT(BlackIn(*After, 2), 0);
}

// ---- on a real X server (the drag also offscreen) -------------------------------------------

namespace {

/// Runs another program and collects what it prints, the event loop kept
/// running meanwhile (it asks this program for the clipboard); false when
/// it could not run or failed.
bool RunPeer(const char* Program, const std::vector<const char*>& Args, std::string& Out)
{
    // The peer's standard output is read back through this pipe.
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return false;
    const pid_t Pid = fork();
    if (Pid < 0)
        return false;
    if (Pid == 0) {
        // In the child, the pipe's write end becomes standard output before the exec.
        dup2(Pipe[1], 1);
        close(Pipe[0]);
        close(Pipe[1]);
        std::vector<char*> Argv{const_cast<char*>(Program)};
        for (const char* A : Args)
            Argv.push_back(const_cast<char*>(A));
        Argv.push_back(nullptr);
        execvp(Program, Argv.data());
        // Reached only when the exec fails; _exit ends the child without running the parent's exit
        // handlers.
        _exit(127);
    }
    close(Pipe[1]);
    // A non-blocking read lets the loop keep pumping messages, so the peer's clipboard requests
    // are answered while it runs.
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
    // The peer gets 10 seconds; after that it is killed.
    const Cardinal Deadline = GetTickCount() + 10000;
    int Status = 0;
    bool Ended = false;
    while (GetTickCount() < Deadline) {
        Application->ProcessMessages();
        char Buffer[4096];
        ssize_t N = 0;
        while ((N = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
            Out.append(Buffer, static_cast<size_t>(N));
        // Polls without blocking and stops once the peer has ended.
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Ended = true;
            break;
        }
        usleep(2000);
    }
    if (!Ended) {
        kill(Pid, SIGKILL);
        waitpid(Pid, &Status, 0);
    }
    // Drains what the peer wrote before it ended.
    char Buffer[4096];
    ssize_t N = 0;
    while ((N = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Out.append(Buffer, static_cast<size_t>(N));
    close(Pipe[0]);
    // Succeeds only when the peer ended by itself with status 0.
    return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool OnRealDisplay()
{
    // Both tests that need a real X display require DISPLAY to be set and the Qt platform plugin
    // to be xcb.
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    return std::getenv("DISPLAY") && Platform && std::string(Platform) == "xcb";
}

}  // namespace

TEST(VTreeDragSmoke, NodesDraggedFromOneTreeToAnother)
{
    DragForm F;
    // A press on a selected node keeps the selection for the drag.
    F.A->SetSelected(DragForm::Top(F.A, 0), true);
    F.A->SetSelected(DragForm::Top(F.A, 2), true);
    const TPoint P = DragForm::Lower(F.B, DragForm::Top(F.B, 0));
    // The press lands on a2, which is already selected, so a0 and a2 are both dragged. Shift makes
    // the drop a move, and the lower half of b0 puts them below b0.
    F.Drag(F.A, DragForm::Top(F.A, 2),
           {MoveTo(F.B, {P.X, P.Y - 1}), MoveTo(F.B, P, {ssLeft, ssShift}),
            ReleaseOn(F.B, P, {ssShift})});
    Application->ProcessMessages();
    // Both selected nodes moved, in their order.
    EXPECT_EQ(DragForm::TopTexts(F.A), (Texts{u"a1", u"a3"}));
    EXPECT_EQ(DragForm::TopTexts(F.B), (Texts{u"b0", u"a0", u"a2", u"b1", u"b2"}));
}

TEST(VTreeDragSmoke, CopiedNodesPastedAsTextByAnotherProgram)
{
    if (!OnRealDisplay())
        GTEST_SKIP() << "needs a real X display";
    DragForm F;
    F.HA.Captions[DragForm::Top(F.A, 1)] = u"Ёлка";
    F.A->SetSelected(DragForm::Top(F.A, 1), true);
    F.A->SetSelected(DragForm::Top(F.A, 3), true);
    F.A->CopyToClipboard();
    std::string Text;
    // The test is skipped only when xclip failed and printed nothing.
    if (!RunPeer("xclip", {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, Text) &&
        Text.empty())
        GTEST_SKIP() << "xclip is not there";
    // Each copied node's text is followed by CR LF, in selection order.
    EXPECT_EQ(Text, "Ёлка\r\na3\r\n");
    // The copy outlives its tree, its text too.
    delete F.A;
    F.A = nullptr;
    Text.clear();
    // The clipboard is read again after the source tree is deleted.
    RunPeer("xclip", {"-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, Text);
    EXPECT_EQ(Text, "Ёлка\r\na3\r\n");
}
