// Drag and drop of nodes: the drag manager (the window's drop target and
// the drop source of the drags the tree starts), the drop target side of
// the tree (drop effect, drop mode and mark, auto-expand and auto-scroll
// while dragging, the drag image following the mouse), the drags the tree
// starts (the system's drag loop, deleting moved nodes) and the class
// library's drags (CM_DRAG).

#include "common/vtree/VTree.h"

#include "platform/forms/Forms.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"

#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

// The tree's window timers used here.
constexpr UINT_PTR ExpandTimer = 1;
constexpr UINT_PTR ScrollTimer = 4;

// Maps the drag operations to an OLE effect mask by setting one bit per operation. For example,
// {doCopy, doMove} gives DROPEFFECT_COPY | DROPEFFECT_MOVE, and an empty set gives
// DROPEFFECT_NONE, so the drag loop is offered no effect.
DWORD EffectsOf(TVTDragOperations Operations)
{
    DWORD Result = DROPEFFECT_NONE;
    if (Operations.Contains(doCopy))
        Result |= DROPEFFECT_COPY;
    if (Operations.Contains(doMove))
        Result |= DROPEFFECT_MOVE;
    if (Operations.Contains(doLink))
        Result |= DROPEFFECT_LINK;
    return Result;
}

// A rectangle with zero or negative width or height counts as empty and is skipped, so it cannot
// stretch the union toward its corner. For example, A = (0,0,0,0) and B = (10,40,200,58) give B.
TRect UnionOf(const TRect& A, const TRect& B)
{
    if (A.Width() <= 0 || A.Height() <= 0)
        return B;
    if (B.Width() <= 0 || B.Height() <= 0)
        return A;
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

/// A data object as the tree's data source: the tree data from a global
/// memory block (u32 count first) or a stream (the chunks alone).
class DataObjectSource : public IVTDataSource {
public:
    explicit DataObjectSource(IDataObject* Data) : FData(Data) {}
    // Either a global memory block or a stream is acceptable, and only S_OK counts as a yes.
    bool QueryGetData(Word Format) override
    {
        FORMATETC F;
        F.cfFormat = Format;
        F.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
        return FData->QueryGetData(F) == S_OK;
    }
    // Stream data arrives without the leading count, so its byte size is put in front as four
    // bytes in host order. Both media then reach the tree in one layout: for example, a 100-byte
    // stream becomes 104 bytes that begin with the value 100.
    bool GetData(Word Format, std::string& Bytes) override
    {
        FORMATETC F;
        F.cfFormat = Format;
        F.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
        STGMEDIUM Medium;
        if (FData->GetData(F, Medium) != S_OK)
            return false;
        // The medium type is read before ReleaseStgMedium, which ends the use of the medium.
        const bool Stream = Medium.tymed == TYMED_ISTREAM;
        const bool Read = ReadStgMedium(Medium, Bytes);
        ReleaseStgMedium(Medium);
        if (Read && Stream) {
            const uint32_t Count = static_cast<uint32_t>(Bytes.size());
            Bytes.insert(0, reinterpret_cast<const char*>(&Count), 4);
        }
        return Read;
    }

private:
    // Held without taking a reference; ProcessOLEData keeps this source on its stack only for the
    // length of its call.
    IDataObject* FData;
};

}  // namespace

// ---- the drag manager -----------------------------------------------------------------------

InterfacePtr<IDataObject> TVTDragManager::DataObject()
{
    // While a drop is under way, the object given to DragEnter is returned. Otherwise a new one is
    // made: first the application's handler is asked, then the tree makes its own. With no owner
    // the result is empty.
    if (FDataObject)
        return FDataObject;
    if (!FOwner)
        return InterfacePtr<IDataObject>();
    if (InterfacePtr<IDataObject> Own = FOwner->DoCreateDataObject())
        return Own;
    return FOwner->CreateDragDataObject();
}

// The source tree is kept as an id and looked up on each call. Zero means the data came from no
// tree of this process.
TBaseVirtualTree* TVTDragManager::DragSource() const
{
    return FDragSourceId ? TBaseVirtualTree::TreeById(FDragSourceId) : nullptr;
}

// The data object and the source id are stored before Effect is checked, so DragSource answers for
// the DragOver, DragLeave and Drop calls that follow.
HRESULT TVTDragManager::DragEnter(IDataObject* Data, DWORD KeyState, TPoint Pt, DWORD* Effect)
{
    FDataObject = InterfacePtr<IDataObject>(Data);
    FIsDropTarget = true;
    TBaseVirtualTree* Source = TBaseVirtualTree::TreeOfDataObject(Data);
    FDragSourceId = Source ? Source->TreeId() : 0;
    if (!FOwner || !Effect)
        return E_UNEXPECTED;
    return FOwner->OleDragEnter(KeyState, Pt, *Effect);
}

// Every move is reported as dsDragMove, and the source comes from the id stored by DragEnter,
// because the system passes no data object here.
HRESULT TVTDragManager::DragOver(DWORD KeyState, TPoint Pt, DWORD* Effect)
{
    if (!FOwner || !Effect)
        return E_UNEXPECTED;
    return FOwner->OleDragOver(DragSource(), KeyState, dsDragMove, Pt, *Effect);
}

// The owner is told first, because OleDragLeave still needs DragSource to hide the source's drag
// image. Only then are the id and the data object cleared.
HRESULT TVTDragManager::DragLeave()
{
    if (FOwner)
        FOwner->OleDragLeave();
    FIsDropTarget = false;
    FDragSourceId = 0;
    FDataObject = InterfacePtr<IDataObject>();
    return S_OK;
}

// Same order as DragLeave: OleDrop looks up DragSource, so the state is reset only after it
// returns.
HRESULT TVTDragManager::Drop(IDataObject* Data, DWORD KeyState, TPoint Pt, DWORD* Effect)
{
    HRESULT Result = E_UNEXPECTED;
    if (FOwner && Effect)
        Result = FOwner->OleDrop(Data, KeyState, Pt, *Effect);
    FIsDropTarget = false;
    FDragSourceId = 0;
    FDataObject = InterfacePtr<IDataObject>();
    return Result;
}

// Both buttons held, or Escape, cancels the drag; no button held drops; one button held keeps the
// drag going. For example, only the left button held gives S_OK.
HRESULT TVTDragManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState)
{
    const bool Left = KeyState & MK_LBUTTON;
    const bool Right = KeyState & MK_RBUTTON;
    if ((Left && Right) || EscapePressed)
        return DRAGDROP_S_CANCEL;
    if (!Left && !Right)
        return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT TVTDragManager::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// The manager is made once and kept. An application handler may supply it; if the handler leaves
// it empty, a default manager owned by this tree is used.
TVTDragManager* TBaseVirtualTree::DragManager()
{
    if (!FDragManager) {
        FDragManager = DoCreateDragManager();
        if (!FDragManager)
            FDragManager = InterfacePtr<TVTDragManager>(new TVTDragManager(this));
    }
    return FDragManager.Get();
}

// The result is empty when no handler is set or when the handler leaves it empty.
InterfacePtr<TVTDragManager> TBaseVirtualTree::DoCreateDragManager()
{
    InterfacePtr<TVTDragManager> Result;
    if (OnCreateDragManager)
        OnCreateDragManager(this, Result);
    return Result;
}

InterfacePtr<IDataObject> TBaseVirtualTree::DoCreateDataObject()
{
    InterfacePtr<IDataObject> Result;
    if (OnCreateDataObject)
        OnCreateDataObject(this, Result);
    return Result;
}

// ---- the tree as drop target ------------------------------------------------------------------

TShiftState TBaseVirtualTree::DragShiftState(DWORD KeyState) const
{
    // The keys come from the OLE key state, but the mouse buttons come from the tree's own state
    // flags, not from the MK_ button bits.
    TShiftState Shift;
    if (KeyState & MK_SHIFT)
        Shift.Include(ssShift);
    if (KeyState & MK_CONTROL)
        Shift.Include(ssCtrl);
    if (KeyState & MK_ALT)
        Shift.Include(ssAlt);
    if (FStates.Contains(tsLeftButtonDown))
        Shift.Include(ssLeft);
    if (FStates.Contains(tsMiddleButtonDown))
        Shift.Include(ssMiddle);
    if (FStates.Contains(tsRightButtonDown))
        Shift.Include(ssRight);
    return Shift;
}

// By default a drag inside the same tree moves and one from elsewhere copies, if that effect is
// allowed; otherwise all allowed effects stay. Keys then override, but only with an allowed
// effect: Ctrl with Shift, or Alt, asks for link; Ctrl asks for copy; Shift asks for move. For
// example, with copy and move allowed, a drag from another tree with Shift held gives
// DROPEFFECT_MOVE.
DWORD TBaseVirtualTree::ProposeDropEffect(TObject* Source, TShiftState Shift, const TPoint&,
                                          DWORD AllowedEffects)
{
    DWORD Result = AllowedEffects;
    if (Source == this) {
        if (AllowedEffects & DROPEFFECT_MOVE)
            Result = DROPEFFECT_MOVE;
    } else if (AllowedEffects & DROPEFFECT_COPY) {
        Result = DROPEFFECT_COPY;
    }
    const bool Ctrl = Shift.Contains(ssCtrl);
    const bool ShiftKey = Shift.Contains(ssShift);
    const bool Alt = Shift.Contains(ssAlt);
    DWORD Wanted = DROPEFFECT_NONE;
    if ((Ctrl && ShiftKey) || Alt)
        Wanted = DROPEFFECT_LINK;
    else if (Ctrl)
        Wanted = DROPEFFECT_COPY;
    else if (ShiftKey)
        Wanted = DROPEFFECT_MOVE;
    if (Wanted != DROPEFFECT_NONE && (AllowedEffects & Wanted))
        Result = Wanted;
    return Result;
}

bool TBaseVirtualTree::DoDragOver(TObject* Source, TShiftState Shift, TDragState State,
                                  const TPoint& Pt, TDropMode Mode, DWORD& Effect)
{
    // Nothing is accepted unless a handler says so: a tree whose host
    // takes no drops must not show a copy cursor and swallow the drop.
    bool Accept = false;
    // The handler may also change Effect, which it receives by reference.
    if (OnDragOver)
        OnDragOver(this, Source, Shift, State, Pt, Mode, Effect, Accept);
    return Accept;
}

// The handler reports the effect it finally applied through Effect.
void TBaseVirtualTree::DoDragDrop(TObject* Source, IDataObject* DataObject,
                                  const TFormatArray& Formats, TShiftState Shift,
                                  const TPoint& Pt, DWORD& Effect, TDropMode Mode)
{
    if (OnDragDrop)
        OnDragDrop(this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

// Exceptions become E_UNEXPECTED, because they must not cross the COM call that leads here. The
// handler is asked before the target is worked out, so it sees the drop mode left by the previous
// SetDropTarget.
HRESULT TBaseVirtualTree::OleDragEnter(DWORD KeyState, const TPoint& Pt, DWORD& Effect)
{
    try {
        FScrollStartTime = 0;
        const TShiftState Shift = DragShiftState(KeyState);
        const TPoint P = ScreenToClient(Pt);
        TBaseVirtualTree* Source = FDragManager ? FDragManager->DragSource() : nullptr;
        Effect = ProposeDropEffect(Source, Shift, P, Effect);
        if (!DoDragOver(Source, Shift, dsDragEnter, P, FLastDropMode, Effect)) {
            Effect = DROPEFFECT_NONE;
        } else {
            THitInfo Hit;
            HitTest(P.X, P.Y, true, Hit);
            if (Hit.HitNode) {
                const TRect R = NodeDisplayRect(Hit.HitNode, FHeader->MainColumn(), false);
                TDropMode Mode = dmOnNode;
                // Off the label, the half of the row decides. For example, with a row from 40 to
                // 58 the middle is 49, so Y = 45 gives dmAbove and Y = 52 gives dmBelow.
                if (!(Hit.HitPositions & hiOnItemLabel))
                    Mode = P.Y < (R.Top + R.Bottom) / 2 ? dmAbove : dmBelow;
                SetDropTarget(Hit.HitNode, Mode);
            } else {
                SetDropTarget(nullptr, dmNowhere);
            }
        }
        // A drag image exists only when the source is a tree of this process.
        if (Source)
            Source->DragImage()->ShowDragImage();
        return S_OK;
    } catch (const std::exception&) {
        return E_UNEXPECTED;
    }
}

// An unchanged node and mode return at once, so repeated moves over one spot repaint nothing. A
// new node stops the expand timer, so auto-expand only fires for the node the mouse stays on. The
// old and new rows are repainted together, and the timer starts again for a collapsed node that
// has children. A change of mode alone repaints just that row.
void TBaseVirtualTree::SetDropTarget(PVirtualNode Node, TDropMode Mode)
{
    if (Node == FDropTargetNode && Mode == FLastDropMode)
        return;
    FLastDropMode = Mode;
    TRect Dirty;
    if (Node != FDropTargetNode) {
        KillTimerFor(ExpandTimer);
        PVirtualNode Old = FDropTargetNode;
        FDropTargetNode = Node;
        if (FFocusedColumn <= NoColumn)
            FFocusedColumn = FHeader->MainColumn();
        if (Old)
            Dirty = NodeDisplayRect(Old, NoColumn, false);
        if (Node)
            Dirty = UnionOf(Dirty, NodeDisplayRect(Node, NoColumn, false));
        if (Node && FOptions->AutoOptions().Contains(toAutoDropExpand) &&
            Node->Has(vsHasChildren) && !Node->Has(vsExpanded))
            SetTimerFor(ExpandTimer, FAutoExpandDelay);
    } else if (Node) {
        Dirty = NodeDisplayRect(Node, NoColumn, false);
    }
    // The drop mark reaches 7 pixels beyond its row's edge.
    InflateRect(Dirty, 0, 8);
    // With neither an old nor a new node, the rectangle stays empty and nothing is invalidated.
    if (HandleAllocated() && Dirty.Width() > 0 && Dirty.Height() > 0)
        InvalidateRect(Handle(), &Dirty, false);
}

// The steps run in order: edge scrolling, hit test, drop target, immediate paint, moving the drag
// image, and finally the effect. The effect comes last so the handler sees the drop mode just set.
HRESULT TBaseVirtualTree::OleDragOver(TObject* Source, DWORD KeyState, TDragState DragState,
                                      const TPoint& Pt, DWORD& Effect)
{
    try {
        auto* Tree = dynamic_cast<TBaseVirtualTree*>(Source);
        const TPoint P = ScreenToClient(Pt);
        // Near an edge the view scrolls by one step per move, and on by
        // timer 4 while the mouse rests there.
        bool Scrolled = false;
        const TScrollDirections Directions = DetermineScrollDirections(P.X, P.Y);
        if (!Directions.Empty()) {
            int DeltaX = 0;
            int DeltaY = 0;
            // One step never scrolls more than the client height. For example, an increment of 20
            // in a client 15 pixels high gives 15.
            const int V = std::min(FScrollBarOptions->VerticalIncrement(), ClientHeight());
            const int H = FScrollBarOptions->HorizontalIncrement();
            if (Directions.Contains(sdUp))
                DeltaY = V;
            else if (Directions.Contains(sdDown))
                DeltaY = -V;
            if (Directions.Contains(sdLeft))
                DeltaX = H;
            else if (Directions.Contains(sdRight))
                DeltaX = -H;
            // Up and left add to the offset, while down and right subtract from it. Scrolled is
            // true only when SetScrollOffset reports that the offset changed.
            Scrolled = SetScrollOffset({FOffsetX + DeltaX, FOffsetY + DeltaY});
        }
        AutoScrollCheck(P.X, P.Y);

        const TShiftState Shift = DragShiftState(KeyState);
        THitInfo Hit;
        HitTest(P.X, P.Y, true, Hit);
        const bool ImageHit = Hit.HitPositions & (hiOnNormalIcon | hiOnStateIcon);
        const bool LabelHit = Hit.HitPositions & hiOnItemLabel;
        // In report mode only the label, or an icon in the main column, counts as a hit on the
        // node; anywhere else in the row the drop goes nowhere.
        if (FOptions->MiscOptions().Contains(toReportMode) && !LabelHit &&
            !(ImageHit && Hit.HitColumn == FHeader->MainColumn()))
            Hit.HitNode = nullptr;
        TDropMode Mode = dmNowhere;
        if (Hit.HitNode) {
            const TRect R = NodeDisplayRect(Hit.HitNode, NoColumn, false);
            // Over the label or an icon, or when no drop mark is shown, the drop goes onto the
            // node. Otherwise the row's middle splits above from below, as in OleDragEnter, but
            // measured on the whole row.
            if (LabelHit || ImageHit || !FOptions->PaintOptions().Contains(toShowDropmark))
                Mode = dmOnNode;
            else
                Mode = (R.Top + R.Bottom) / 2 > P.Y ? dmAbove : dmBelow;
        }
        SetDropTarget(Hit.HitNode, Mode);
        // Paints the invalidated mark at once instead of waiting for a later paint message.
        if (HandleAllocated())
            UpdateWindow(Handle());
        if (Tree)
            Tree->DragImage()->DragTo(Pt);

        Effect = ProposeDropEffect(Source, Shift, P, Effect);
        if (!DoDragOver(Source, Shift, DragState, P, FLastDropMode, Effect))
            Effect = DROPEFFECT_NONE;
        // The scroll bit is added even when the drop is refused. For example, DROPEFFECT_NONE
        // becomes DROPEFFECT_SCROLL.
        if (Scrolled)
            Effect |= DROPEFFECT_SCROLL;
        return S_OK;
    } catch (const std::exception&) {
        return E_UNEXPECTED;
    }
}

// Stops both timers, clears the scroll states, hides the source's image and removes the mark. The
// handler is then told of the leave with no source and point (0,0).
void TBaseVirtualTree::OleDragLeave()
{
    KillTimerFor(ExpandTimer);
    KillTimerFor(ScrollTimer);
    ChangeState({}, {tsScrollPending, tsScrolling});
    if (TBaseVirtualTree* Source = FDragManager ? FDragManager->DragSource() : nullptr)
        Source->DragImage()->HideDragImage();
    if (FDropTargetNode) {
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = nullptr;
    }
    if (HandleAllocated())
        UpdateWindow(Handle());
    DWORD Effect = DROPEFFECT_NONE;
    try {
        DoDragOver(nullptr, TShiftState(), dsDragLeave, TPoint{0, 0}, FLastDropMode, Effect);
    } catch (const std::exception&) {
        // Leaving has no answer to give; the drag goes on elsewhere.
    }
}

HRESULT TBaseVirtualTree::OleDrop(IDataObject* DataObject, DWORD KeyState, const TPoint& Pt,
                                  DWORD& Effect)
{
    KillTimerFor(ExpandTimer);
    KillTimerFor(ScrollTimer);
    ChangeState({}, {tsScrollPending, tsScrolling});
    TBaseVirtualTree* Source = FDragManager ? FDragManager->DragSource() : nullptr;
    // Asked again: a tree that scrolled by its timer heard no drag over
    // for where the mouse now is.
    HRESULT Result = OleDragOver(Source, KeyState, dsDragMove, Pt, Effect);
    // Scrolling alone is no drop. For example, an Effect of just DROPEFFECT_SCROLL becomes
    // DROPEFFECT_NONE and the result is E_FAIL.
    Effect &= ~DWORD(DROPEFFECT_SCROLL);
    if (Result != S_OK || Effect == DROPEFFECT_NONE) {
        Result = E_FAIL;
    } else {
        try {
            const TShiftState Shift = DragShiftState(KeyState);
            const TPoint P = ScreenToClient(Pt);
            TFormatArray Formats;
            IEnumFORMATETC* Raw = nullptr;
            // The handler is called only inside this branch, that is, when the data object can
            // list its formats. The formats are collected in the order the enumerator gives them.
            if (DataObject && DataObject->EnumFormatEtc(DATADIR_GET, &Raw) == S_OK && Raw) {
                const auto Enum = InterfacePtr<IEnumFORMATETC>::Attach(Raw);
                Enum->Reset();
                FORMATETC F;
                while (Enum->Next(1, &F, nullptr) == S_OK)
                    Formats.push_back(static_cast<Word>(F.cfFormat));
                DoDragDrop(Source, DataObject, Formats, Shift, P, Effect, FLastDropMode);
            }
        } catch (const std::exception&) {
            Result = E_UNEXPECTED;
        }
    }
    // The mark is cleared whether the drop succeeded or not.
    if (FDropTargetNode) {
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = nullptr;
    }
    return Result;
}

// The reference is 8 bytes: the process id in the first four and the tree id in the next four.
// Data shorter than 8 bytes, or an id from another process, gives null, since tree ids are looked
// up only within this process.
TBaseVirtualTree* TBaseVirtualTree::TreeOfDataObject(IDataObject* DataObject)
{
    if (!DataObject)
        return nullptr;
    FORMATETC F;
    F.cfFormat = CF_VTREFERENCE();
    STGMEDIUM Medium;
    if (DataObject->GetData(F, Medium) != S_OK)
        return nullptr;
    std::string Bytes;
    const bool Read = ReadStgMedium(Medium, Bytes);
    ReleaseStgMedium(Medium);
    if (!Read || Bytes.size() < 8)
        return nullptr;
    uint32_t Pid = 0;
    uint32_t Id = 0;
    std::memcpy(&Pid, Bytes.data(), 4);
    std::memcpy(&Id, Bytes.data() + 4, 4);
    if (Pid != static_cast<uint32_t>(getpid()))
        return nullptr;
    return TreeById(Id);
}

// Wraps the data object as a data source and hands it to the overload that reads tree data. The
// flag set on success is checked in DoDragging after the system's drag loop returns.
bool TBaseVirtualTree::ProcessOLEData(TBaseVirtualTree* SourceTree, IDataObject* DataObject,
                                      PVirtualNode TargetNode, TVTNodeAttachMode Mode,
                                      bool Optimized)
{
    if (!DataObject)
        return false;
    DataObjectSource Source(DataObject);
    const bool Result = ProcessOLEData(SourceTree, &Source, TargetNode, Mode, Optimized);
    // The source's drag must not delete what the drop moved already.
    if (Result && Optimized && SourceTree)
        SourceTree->FMovedByDrop = true;
    return Result;
}

// ---- the tree as drag source ------------------------------------------------------------------

void TBaseVirtualTree::DoDragging(const TPoint& P)
{
    // Any edit is cancelled and the hot node cleared. The focused node joins the selection so it
    // belongs to the dragged set.
    if (EditingActive())
        DoCancelEdit();
    if (FHotNode) {
        InvalidateNode(FHotNode);
        FHotNode = nullptr;
    }
    if (FFocusedNode && !FFocusedNode->Has(vsSelected))
        AddToSelection(FFocusedNode);
    ChangeState({tsOLEDragging}, {tsOLEDragPending, tsClearPending});
    FLastDropMode = dmOnNode;
    FMovedByDrop = false;
    // DragManager() runs first and creates FDragManager if needed, so FDragManager.Get() below is
    // never empty.
    const InterfacePtr<IDataObject> Data = DragManager()->DataObject();
    PrepareDragImage(P);
    DWORD Effect = DROPEFFECT_NONE;
    // Blocks until the drop or the cancel. The tree's own manager is the drop source, so its
    // QueryContinueDrag and GiveFeedback decide when the drag ends. Effect receives the target's
    // final effect.
    const HRESULT Result = ::DoDragDrop(Data.Get(), FDragManager.Get(),
                                        EffectsOf(FDragOperations), &Effect);
    FDragImage->EndDrag();
    // The drag loop took the button's release: the press ends here.
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    // The buttons' up messages were taken by the drag loop, so the button states are cleared here
    // together with the drag and scroll states.
    ChangeState({}, {tsOLEDragging, tsLeftButtonDown, tsMiddleButtonDown, tsRightButtonDown,
                     tsScrollPending, tsScrolling});
    KillTimerFor(ScrollTimer);
    // Moved nodes are deleted only after a real drop with the move effect, with the option set,
    // and when no optimized drop already moved them.
    if (Result == DRAGDROP_S_DROP && Effect == DROPEFFECT_MOVE &&
        FOptions->AutoOptions().Contains(toAutoDeleteMovedNodes) && !FMovedByDrop)
        DeleteMovedNodes();
    FMovedByDrop = false;
}

void TBaseVirtualTree::DeleteMovedNodes()
{
    // BeginUpdate and EndUpdate stay paired even when RemoveNode throws; the exception is passed
    // on after EndUpdate.
    const TNodeArray Nodes = SelectedNodesInOrder(true);
    BeginUpdate();
    try {
        for (auto It = Nodes.rbegin(); It != Nodes.rend(); ++It)
            RemoveNode(*It);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TBaseVirtualTree::CreateWnd()
{
    inherited::CreateWnd();
    // The window is made with the bars its options allow; the size it was
    // made with brings no WM_SIZE the tree sees with its handle, so the
    // bars are fitted to the content here.
    if (FRoot)
        UpdateScrollBars(true);
    // Registration happens only when the tree accepts OLE drops and is not in design mode. The
    // drag manager, created here if needed, becomes the window's drop target.
    if (FOptions->MiscOptions().Contains(toAcceptOLEDrop) &&
        !ComponentState().Contains(csDesigning))
        RegisterDragDrop(Handle(), DragManager());
}

// ---- the class library's drags ----------------------------------------------------------------

void TBaseVirtualTree::CMDrag(TCMDrag& Message)
{
    TDragRec* Rec = Message.DragRec;
    if (!Rec || !Rec->Source)
        return;
    // The application sees the dragged control, not the object standing for it.
    TObject* Source = Rec->Source;
    if (auto* C = dynamic_cast<TBaseDragControlObject*>(Rec->Source); C && C->Control())
        Source = C->Control();
    const TPoint P = ScreenToClient(Rec->Pos);
    // The key state is built from the keyboard because the message carries none. Alt is not read,
    // so on this path a link is asked for only by Ctrl with Shift.
    DWORD KeyState = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        KeyState |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        KeyState |= MK_CONTROL;
    switch (Message.DragMessage) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        if (Message.DragMessage == dmDragEnter)
            ChangeState({tsVCLDragging}, {});
        else if (Message.DragMessage == dmDragLeave)
            ChangeState({}, {tsVCLDragging});
        else
            AutoScrollCheck(P.X, P.Y);
        const TDragState State = Message.DragMessage == dmDragEnter   ? dsDragEnter
                                 : Message.DragMessage == dmDragLeave ? dsDragLeave
                                                                      : dsDragMove;
        DWORD Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        // Copy and move are offered. The message result is 1 only when some effect besides
        // scrolling remains; for example, DROPEFFECT_SCROLL alone gives 0.
        const HRESULT R = OleDragOver(Source, KeyState, State, Rec->Pos, Effect);
        Message.Result = R == S_OK && (Effect & ~DWORD(DROPEFFECT_SCROLL)) ? 1 : 0;
        // The leave cleanup comes after OleDragOver, which would otherwise set a drop target again
        // from the hit.
        if (Message.DragMessage == dmDragLeave) {
            KillTimerFor(ExpandTimer);
            KillTimerFor(ScrollTimer);
            ChangeState({}, {tsScrollPending, tsScrolling});
            if (FDropTargetNode) {
                InvalidateNode(FDropTargetNode);
                FDropTargetNode = nullptr;
            }
        }
        return;
    }
    case dmDragDrop: {
        KillTimerFor(ExpandTimer);
        KillTimerFor(ScrollTimer);
        ChangeState({}, {tsScrollPending, tsScrolling, tsVCLDragging});
        DWORD Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        // The effect is proposed without another drag over. The handler then receives no data
        // object and an empty format list.
        Effect = ProposeDropEffect(Source, DragShiftState(KeyState), P, Effect);
        if (FDropTargetNode)
            InvalidateNode(FDropTargetNode);
        DoDragDrop(Source, nullptr, TFormatArray(), DragShiftState(KeyState), P, Effect,
                   FLastDropMode);
        // The target is cleared only after the handler, so the handler can still read
        // FDropTargetNode.
        FDropTargetNode = nullptr;
        return;
    }
    case dmDragCancel:
        inherited::CMDrag(Message);
        return;
    case dmFindTarget:
        inherited::CMDrag(Message);
        // Once targets are being sought, the pending clear, edit and drag states are dropped.
        if (FStates.Contains(tsVCLDragPending))
            ChangeState({}, {tsClearPending, tsEditPending, tsVCLDragPending});
        return;
    }
}

void TBaseVirtualTree::DoStartDrag(TDragObject*& DragObject)
{
    inherited::DoStartDrag(DragObject);
    // An object of the application's own: the tree must not free it.
    if (DragObject)
        ChangeState({tsUserDragObject}, {});
}

void TBaseVirtualTree::DoEndDrag(TObject* Target, int X, int Y)
{
    inherited::DoEndDrag(Target, X, Y);
    // Ends the session after the class library's own end-of-drag handling.
    EndDragSession();
}

// Sends the tree a button-up for the button its state says is down, at the cursor's client
// position, so its own release handling runs. Right is checked before middle; otherwise left is
// used. The drag states are then cleared, even without a window.
void TBaseVirtualTree::EndDragSession()
{
    if (HandleAllocated()) {
        TPoint P;
        GetCursorPos(P);
        P = ScreenToClient(P);
        // MakeLParam packs X in the low word and Y in the high word, as button messages expect.
        const LPARAM Pos = MakeLParam(P.X, P.Y);
        UINT Msg = WM_LBUTTONUP;
        if (FStates.Contains(tsRightButtonDown))
            Msg = WM_RBUTTONUP;
        else if (FStates.Contains(tsMiddleButtonDown))
            Msg = WM_MBUTTONUP;
        SendMessage(Handle(), Msg, 0, Pos);
    }
    ChangeState({}, {tsUserDragObject, tsVCLDragging, tsVCLDragPending});
}
