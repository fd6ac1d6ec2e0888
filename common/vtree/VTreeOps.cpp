// Public node operations: update brackets, deletion, editing, expansion,
// navigation, geometry from node heights, sorting and moving.

#include "common/vtree/VTree.h"

#include "platform/forms/ImgList.h"
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cassert>

namespace {

// Timer id that Sort kills when it drops a pending edit.
constexpr UINT_PTR EditTimer = 2;

// Looks only at the node's own visible flag. Whether its ancestors are expanded is not checked
// here.
bool Shows(PVirtualNode Node)
{
    return Node->Has(vsVisible);
}

}  // namespace

// ---- invalidation ---------------------------------------------------------------------------

void TBaseVirtualTree::InvalidateTree(const TRect* R)
{
    // Does nothing inside an update bracket, without a window handle, or while the control is
    // destroying. A null R invalidates the whole client area, and the background is not erased.
    if (FUpdateCount == 0 && HandleAllocated() && !Destroying())
        InvalidateRect(Handle(), R, false);
}

// Returns the rectangle it invalidated. It returns an empty rectangle when nothing was done, for
// example for the hidden root, which has no row of its own.
TRect TBaseVirtualTree::InvalidateNode(PVirtualNode Node)
{
    if (FUpdateCount > 0 || !HandleAllocated() || Destroying() || !Node || Node == FRoot)
        return TRect();
    const TRect R = NodeDisplayRect(Node, NoColumn, false);
    InvalidateRect(Handle(), &R, false);
    return R;
}

// Same effect as RepaintBelow: everything from the node's row to the bottom of the client area.
void TBaseVirtualTree::InvalidateToBottom(PVirtualNode Node)
{
    RepaintBelow(Node);
}

// Invalidates a full-width band from the node's top to the client bottom. Rows below the node move
// when it changes, so they need repainting too. Example: node top 40 in a 300 by 200 client gives
// (0, 40, 300, 200). A node whose top is already at or past the bottom invalidates nothing. A null
// node or the root invalidates everything.
void TBaseVirtualTree::RepaintBelow(PVirtualNode Node)
{
    if (FUpdateCount > 0 || !HandleAllocated() || Destroying())
        return;
    if (!Node || Node == FRoot) {
        InvalidateTree();
        return;
    }
    // Hidden or uninitialised nodes have no row to start the band from.
    if (!Node->Has(vsVisible) || !Node->Has(vsInitialized))
        return;
    TRect R = NodeDisplayRect(Node, NoColumn, false);
    if (R.Top < ClientHeight()) {
        R.Bottom = ClientHeight();
        R.Left = 0;
        R.Right = ClientWidth();
        InvalidateTree(&R);
    }
}

// Unlike InvalidateNode, this follows the invalidation with Update.
void TBaseVirtualTree::RepaintNode(PVirtualNode Node)
{
    if (!Node || Node == FRoot || !HandleAllocated())
        return;
    InvalidateNode(Node);
    Update();
}

// ---- update bracket -------------------------------------------------------------------------

void TBaseVirtualTree::SetUpdateState(bool)
{
    // The window layer switches painting off and on; the engine paints
    // nothing itself.
}

// Brackets nest through a counter. Only the outermost open fires usBegin, and inner ones fire
// usUpdate. The counter and tsUpdating change even while destroying, so every LockUpdates must be
// matched by one UnlockUpdates.
void TBaseVirtualTree::LockUpdates()
{
    if (!Destroying()) {
        if (FUpdateCount == 0) {
            FireUpdating(usBegin);
            SetUpdateState(true);
        } else {
            FireUpdating(usUpdate);
        }
    }
    ++FUpdateCount;
    ChangeState({tsUpdating}, {});
}

// The counter never drops below zero. The deferred work runs only when the outermost bracket
// closes. In that work, hidden-children flags are recounted first, then the selection is packed,
// the cache revalidated and the scroll bars updated. After that the held-back structure and change
// events are sent, so handlers see a consistent tree.
void TBaseVirtualTree::UnlockUpdates()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (Destroying())
        return;
    if (FUpdateCount == 0 && FStates.Contains(tsUpdating)) {
        if (FStates.Contains(tsUpdateHiddenChildrenNeeded)) {
            UpdateAllHiddenChildrenFlags();
            ChangeState({}, {tsUpdateHiddenChildrenNeeded});
        }
        ChangeState({}, {tsUpdating});
        PackSelection();
        StartCacheValidation();
        UpdateScrollBars(false);
        if (FStates.Contains(tsStructureChangePending))
            FireStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        if (FStates.Contains(tsChangePending))
            DoChange(FLastChangedNode);
        // Auto-sort runs last, with DoInit true, so uninitialised children are created and sorted
        // as well.
        if (FOptions->AutoOptions().Contains(toAutoSort))
            SortTree(FHeader->SortColumn(), FHeader->SortDirection(), true);
        SetUpdateState(false);
        InvalidateTree();
    }
    // Every unlock reports: usEnd when the count reaches zero, usUpdate while brackets remain
    // open.
    FireUpdating(FUpdateCount > 0 ? usUpdate : usEnd);
}

// ---- deletion -------------------------------------------------------------------------------

void TBaseVirtualTree::RemoveAll()
{
    // Read-only blocks clearing, except while destroying, when the tree must be emptied anyway.
    if (FOptions->MiscOptions().Contains(toReadOnly) && !Destroying())
        return;
    // One bracket for the whole clear, so events and repaints come once at the end. The catch
    // closes it before rethrowing, which keeps the counter balanced.
    LockUpdates();
    try {
        InterruptValidation();
        // The editor is cancelled first, so it is not left on a node that is about to be freed.
        if (FStates.Contains(tsEditing) || FStates.Contains(tsEditPending))
            DoCancelEdit();
        ChangeState({}, {tsCopyPending, tsCutPending});
        UnselectAll();
        // Every stored node pointer is cleared before the nodes are freed, so none of them can
        // point at freed memory.
        FFocusedNode = nullptr;
        FLastSelected = nullptr;
        FHotNode = nullptr;
        FDropTargetNode = nullptr;
        FLastChangedNode = nullptr;
        FRangeAnchor = nullptr;
        FCheckNode = nullptr;
        FLastSearchNode = nullptr;
        // Passing true also drops the root's vsHasChildren.
        RemoveChildren(FRoot, true);
        // Offsets return to zero, so an emptied tree is not left scrolled.
        FVisibleCount = 0;
        FOffsetX = 0;
        FOffsetY = 0;
    } catch (...) {
        UnlockUpdates();
        throw;
    }
    UnlockUpdates();
}

// Helper for RemoveChildren, which has already cut Child out of the sibling chain. vsDeleting is
// set first, so the nested RemoveChildren on Child neither shifts Child's totals nor reports a
// structure change.
void TBaseVirtualTree::DeleteChildNode(PVirtualNode Child, bool ParentVisible)
{
    Child->Include(vsDeleting);
    // Grandchildren are freed first, so the whole subtree is removed depth first.
    if (Child->ChildCount > 0)
        RemoveChildren(Child, false);
    if (Child->Has(vsSelected)) {
        // Inside the bracket of RemoveChildren: packed, and the change
        // reported, when it closes.
        DropFromSelection(Child);
        Change(nullptr);
    }
    // Focus and anchor leave the node; the structure stays to the caller.
    UnlinkNode(Child, false, false);
    // ParentVisible is computed once by the caller. A child's row counted in FVisibleCount only
    // when its parent's rows were shown.
    if (ParentVisible && Child->Has(vsVisible))
        --FVisibleCount;
    // Freed last. Child must not be touched after this.
    DoFreeNode(Child);
}

// A null Node means the root.
void TBaseVirtualTree::RemoveChildren(PVirtualNode Node, bool ResetHasChildren)
{
    if (!Node)
        Node = FRoot;
    // Nothing to do when the node neither counts nor links any child.
    if (Node->ChildCount == 0 && !Node->FirstChild)
        return;
    if (FOptions->MiscOptions().Contains(toReadOnly))
        return;
    assert(!FStates.Contains(tsIterating) &&
           "Deleting nodes during tree iteration leads to invalid pointers.");
    // The counter is bumped directly, not through LockUpdates, so no updating events fire. It only
    // holds back per-child repaints and scroll work.
    ++FUpdateCount;
    InterruptValidation();
    // The root's children are always counted rows. Other children count only under an expanded,
    // fully visible parent.
    const bool ParentVisible =
        Node == FRoot || (Node->Has(vsExpanded) && IsFullyVisible(Node));
    // vsClearing tells RemoveNode that this call will do the structure report, totals and scroll
    // work, so a nested removal skips them.
    Node->Include(vsClearing);
    try {
        // Children are taken from the tail, and each is detached before it is deleted, so
        // FirstChild and LastChild always describe the children still left. Example: A, B, C. C
        // goes and LastChild becomes B; then B goes; then A goes and FirstChild becomes null.
        while (PVirtualNode Child = Node->LastChild) {
            Node->LastChild = Child->PrevSibling;
            if (Node->LastChild)
                Node->LastChild->NextSibling = nullptr;
            else
                Node->FirstChild = nullptr;
            DeleteChildNode(Child, ParentVisible);
        }
    } catch (...) {
        // A host handler failed part way: the rest of the children stay,
        // with the counts of what is left.
        Node->Exclude(vsClearing);
        --FUpdateCount;
        throw;
    }
    Node->Exclude(vsClearing);
    // With false, vsHasChildren stays set, so the expand button remains and the children can be
    // created again.
    if (ResetHasChildren)
        Node->Exclude(vsHasChildren);
    // The root is never collapsed.
    if (Node != FRoot)
        Node->Exclude(vsExpanded);
    Node->ChildCount = 0;
    // A node that stays in the tree shrinks back to its own row through the Shift helpers. A node
    // being deleted, or the root, just has its fields set.
    if (Node != FRoot && !Node->Has(vsDeleting)) {
        ShiftTotalHeight(Node, Node->NodeHeight, false);
        ShiftTotalCount(Node, 1, false);
    } else {
        // An empty root is as high as its own (never shown) row, so a
        // cleared tree keeps no scroll range.
        Node->TotalHeight = Node->NodeHeight;
        Node->TotalCount = 1;
    }
    Node->FirstChild = nullptr;
    Node->LastChild = nullptr;
    // The counter is restored before the deferred work. If an outer bracket is still open, that
    // work waits for it to close.
    --FUpdateCount;
    // Any cached row positions are now stale.
    InvalidatePositionCache();
    if (FUpdateCount == 0) {
        PackSelection();
        StartCacheValidation();
        UpdateScrollBars(true);
        InvalidateTree();
        // Selected children went with the rest: the selection changed (and
        // a change waiting for its delay is sent on its way again).
        if (FStates.Contains(tsChangePending))
            Change(FLastChangedNode);
    }
    // A node about to be freed is not reported.
    if (!Node->Has(vsDeleting))
        StructureModified(Node == FRoot ? nullptr : Node, crChildDeleted);
}

// Reindex is passed on to UnlinkNode. RemoveSelectedNodes sets it only once per run of siblings.
// Null, the root and read-only trees are ignored.
void TBaseVirtualTree::RemoveNode(PVirtualNode Node, bool Reindex)
{
    if (!Node || Node == FRoot || FOptions->MiscOptions().Contains(toReadOnly))
        return;
    assert(!FStates.Contains(tsIterating) &&
           "Deleting nodes during tree iteration leads to invalid pointers.");
    PVirtualNode Parent = Node->Parent;
    // When the parent is being cleared, RemoveChildren reports and settles the totals itself. This
    // call then stops right after freeing the node.
    const bool ParentClearing = Parent->Has(vsClearing);
    // The structure change is reported before the node is unlinked.
    if (!ParentClearing)
        StructureModified(Parent == FRoot ? nullptr : Parent, crChildDeleted);
    // The offsets are saved because the scroll bar update may clamp them when the range shrinks.
    // The whole tree is repainted only in that case.
    const int OldX = FOffsetX;
    const int OldY = FOffsetY;
    if (Node->Has(vsSelected)) {
        if (FUpdateCount == 0) {
            // No delayed change event may name the node once it is gone.
            ChangeState({tsSynchMode}, {});
            try {
                RemoveSelected(Node);
            } catch (...) {
                ChangeState({}, {tsSynchMode});
                throw;
            }
            ChangeState({}, {tsSynchMode});
        } else {
            // Reported when the update closes, for no node: this one is
            // gone by then.
            DropFromSelection(Node);
            Change(nullptr);
        }
    }
    // Repainted while the node is still linked, so the band starts at the parent's row as it
    // stands now.
    RepaintBelow(Parent);
    ChangeState({}, {tsHint});
    // Children go first, so UnlinkNode and DoFreeNode see a leaf.
    if (Node->ChildCount > 0)
        RemoveChildren(Node, false);
    UnlinkNode(Node, false, Reindex);
    DoFreeNode(Node);
    if (ParentClearing)
        return;
    // The parent's children changed, so its hidden-children flag is recomputed.
    if (Parent != FRoot)
        UpdateHiddenChildrenFlag(Parent);
    InvalidatePositionCache();
    if (FUpdateCount == 0) {
        StartCacheValidation();
        UpdateScrollBars(true);
        if (OldX != FOffsetX || OldY != FOffsetY)
            InvalidateTree();
    }
}

// Nodes are removed from last to first in tree order. Reindex is true only when the node before in
// the list has another parent, so each run of selected siblings is renumbered once. Example:
// siblings X, Y, Z under P. Z is removed with false, Y with false, and X, the first of the run,
// with true.
void TBaseVirtualTree::RemoveSelectedNodes()
{
    if (FSelectionCount == 0 || FOptions->MiscOptions().Contains(toReadOnly))
        return;
    LockUpdates();
    try {
        const TNodeArray Nodes = SelectedNodesInOrder(true);
        for (size_t I = Nodes.size(); I-- > 0;) {
            const bool Reindex = I == 0 || Nodes[I]->Parent != Nodes[I - 1]->Parent;
            RemoveNode(Nodes[I], Reindex);
        }
    } catch (...) {
        UnlockUpdates();
        throw;
    }
    UnlockUpdates();
}

// Walks in tree order. A cut node's subtree goes with it, so the step past it is taken before
// removal, from NodeAfterSubtree, while Run is still valid.
void TBaseVirtualTree::RemoveCutNodes()
{
    if (!FStates.Contains(tsCutPending))
        return;
    PVirtualNode Run = FirstNodeRaw();
    while (Run) {
        if (Run->Has(vsCutOrCopy)) {
            PVirtualNode Next = NodeAfterSubtree(Run);
            RemoveNode(Run);
            Run = Next;
        } else {
            Run = NextNodeRaw(Run);
        }
    }
    // The pending cut is finished, so the flag is cleared even when no node was marked.
    ChangeState({}, {tsCutPending});
}

// ---- editing --------------------------------------------------------------------------------

bool TBaseVirtualTree::StartEditing(PVirtualNode Node, TColumnIndex Column)
{
    assert(Node && "Node must not be nil.");
    assert(Column > InvalidColumn && Column < std::max(FHeader->ColumnCount(), 0) + (Column < 0) &&
           "Column must be a valid column index (-1 if no header is shown).");
    // While already editing, or when read-only, nothing new starts; the current editing state is
    // returned.
    if (FStates.Contains(tsEditing) || FOptions->MiscOptions().Contains(toReadOnly))
        return EditingActive();
    // Focus moves first. Editing starts only if the focus really landed on Node, since the move
    // can be refused.
    DoFocusNode(Node, true);
    if (FFocusedNode == Node && CanEditNode(Node, Column)) {
        FEditColumn = Column;
        // The node is initialised so the editor sees its data.
        if (!Node->Has(vsInitialized))
            InitializeNode(Node);
        DoEdit();
    }
    return EditingActive();
}

// Returns true when nothing is being edited. Otherwise it returns DoEndEdit's result, which may
// refuse to end the edit.
bool TBaseVirtualTree::FinishEditing()
{
    if (FStates.Contains(tsEditing) || FStates.Contains(tsEditPending))
        return DoEndEdit();
    return true;
}

// Without a window handle nothing is cancelled. The result tells whether editing has stopped.
bool TBaseVirtualTree::AbortEditing()
{
    if ((FStates.Contains(tsEditing) || FStates.Contains(tsEditPending)) && HandleAllocated()) {
        DoCancelEdit();
        return !FStates.Contains(tsEditing);
    }
    return true;
}

bool TBaseVirtualTree::RubberBandActive() const
{
    return FStates.Contains(tsDrawSelPending) || FStates.Contains(tsDrawSelecting);
}

bool TBaseVirtualTree::DragActive() const
{
    return FStates.Contains(tsOLEDragPending) || FStates.Contains(tsOLEDragging) ||
           FStates.Contains(tsVCLDragging);
}

// ---- expansion ------------------------------------------------------------------------------

void TBaseVirtualTree::ToggleNode(PVirtualNode Node)
{
    // vsToggling blocks re-entry from handlers that toggle the same node. Nodes being deleted and
    // the root are never toggled.
    assert(Node && "Node must not be nil.");
    if (Node == FRoot || Node->Has(vsToggling) || Node->Has(vsDeleting))
        return;
    Node->Include(vsToggling);
    bool Changed = false;
    try {
        if (!Node->Has(vsExpanded)) {
            // DoExpanding may veto the expansion.
            if (DoExpanding(Node)) {
                if (!Node->Has(vsInitialized))
                    InitializeNode(Node);
                // Children are created lazily, on the first expansion.
                if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
                    InitializeChildren(Node);
                // Checked again because initialisation handlers may already have expanded the
                // node.
                if (!Node->Has(vsExpanded)) {
                    // Sum is the height the expansion adds: the totals of the shown children only.
                    // Example: row 18, children with totals 18 and 54, plus one hidden child of
                    // 18. Sum is 72, and the node's total becomes 18 + 72 = 90.
                    int64_t Sum = 0;
                    for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling)
                        if (Shows(Run))
                            Sum += Run->TotalHeight;
                    AnimateToggle(Node, true, Sum);
                    Node->Include(vsExpanded);
                    ShiftTotalHeight(Node, Node->NodeHeight + Sum, false);
                    // The rows below count only when the node's own row is
                    // shown.
                    if (IsFullyVisible(Node))
                        FVisibleCount += CountVisibleChildren(Node);
                    DoExpanded(Node);
                    Changed = true;
                }
            }
        } else if (DoCollapsing(Node)) {
            // The height that disappears is the subtree minus the node's own row, computed in 64
            // bits so the unsigned subtraction cannot wrap. Example: 90 - 18 = 72.
            AnimateToggle(Node, false, static_cast<int64_t>(Node->TotalHeight) - Node->NodeHeight);
            // On expansion the visible children are counted after vsExpanded is set; here they are
            // counted before it is cleared. Both counts are taken while the node is expanded.
            if (IsFullyVisible(Node))
                FVisibleCount -= CountVisibleChildren(Node);
            Node->Exclude(vsExpanded);
            ShiftTotalHeight(Node, Node->NodeHeight, false);
            DoCollapsed(Node);
            // The children are freed on collapse. vsHasChildren is set so the button stays and the
            // next expansion builds them again.
            if (FOptions->AutoOptions().Contains(toAutoFreeOnCollapse)) {
                RemoveChildren(Node, false);
                Node->Include(vsHasChildren);
            }
            Changed = true;
        }
        // Layout and repaint happen only outside an update bracket. Inside one, UnlockUpdates does
        // them later.
        if (Changed) {
            InvalidatePositionCache();
            if (FUpdateCount == 0) {
                UpdateScrollBars(true);
                if (Node->Has(vsExpanded) && HandleAllocated() &&
                    FOptions->AutoOptions().Contains(toAutoScrollOnExpand)) {
                    // If the expanded subtree is taller than the client area, the node itself is
                    // brought into view. Otherwise its last visible descendant is, so the whole
                    // subtree shows. ClientHeight is clamped at zero before the unsigned cast.
                    if (Node->TotalHeight > static_cast<Cardinal>(std::max(ClientHeight(), 0)))
                        ScrollIntoView(Node, false);
                    else if (PVirtualNode Last = LastVisibleNodeRaw(Node))
                        ScrollIntoView(Last, false);
                }
                RepaintBelow(Node);
            }
        }
    } catch (...) {
        // Cleared on failure too, otherwise the node could never be toggled again.
        Node->Exclude(vsToggling);
        throw;
    }
    Node->Exclude(vsToggling);
}

// A root TotalCount of 1 or less means the tree holds no nodes. A null Node or the root expands
// everything. The walk uses NextNode, which creates children as it goes, so newly created children
// are reached and expanded too.
void TBaseVirtualTree::ExpandAll(PVirtualNode Node)
{
    if (FRoot->TotalCount <= 1)
        return;
    if (Node == FRoot)
        Node = nullptr;
    ChangeState({tsExpanding}, {});
    LockUpdates();
    try {
        // Stop is the first node past Node's subtree, or null for the whole tree.
        PVirtualNode Stop = Node ? NodeAfterSubtree(Node) : nullptr;
        PVirtualNode Run = Node ? Node : FRoot->FirstChild;
        // The first node is initialised because vsHasChildren may be known only after that.
        // NextNode initialises the ones after it.
        if (Run && !Run->Has(vsInitialized))
            InitializeNode(Run);
        while (Run && Run != Stop) {
            // Leaves have nothing to show; only nodes with children open.
            if (!Run->Has(vsExpanded) && Run->Has(vsHasChildren))
                ToggleNode(Run);
            Run = NextNode(Run);
        }
    } catch (...) {
        // Unlocks before dropping tsExpanding, the same order as the normal exit.
        UnlockUpdates();
        ChangeState({}, {tsExpanding});
        throw;
    }
    UnlockUpdates();
    ChangeState({}, {tsExpanding});
}

// Walks backwards from the last visible row, so every node is collapsed before its ancestors. Only
// nodes whose children exist are toggled, unlike ExpandAll, which goes by vsHasChildren. With a
// null Node the loop runs until PreviousNodeRaw returns null.
void TBaseVirtualTree::CollapseAll(PVirtualNode Node)
{
    if (FRoot->TotalCount <= 1)
        return;
    if (Node == FRoot)
        Node = nullptr;
    ChangeState({tsCollapsing}, {});
    LockUpdates();
    try {
        PVirtualNode Run = LastVisibleNodeRaw(Node);
        while (Run && Run != Node) {
            if (Run->ChildCount > 0 && Run->Has(vsExpanded))
                ToggleNode(Run);
            Run = PreviousNodeRaw(Run);
        }
        // The loop stops at Node itself, so Node is collapsed here, last.
        if (Node && Node->ChildCount > 0 && Node->Has(vsExpanded))
            ToggleNode(Node);
    } catch (...) {
        UnlockUpdates();
        ChangeState({}, {tsCollapsing});
        throw;
    }
    UnlockUpdates();
    ChangeState({}, {tsCollapsing});
}

// A null Node means the root. Parents are initialised before their children, and flagged nodes
// without children get them created before the descent.
void TBaseVirtualTree::InitRecursive(PVirtualNode Node, bool Recursive)
{
    if (!Node)
        Node = FRoot;
    if (!Node->Has(vsInitialized))
        InitializeNode(Node);
    if (!Recursive)
        return;
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling)
        InitRecursive(Run, true);
}

// InitializeChildren runs even when children already exist, unlike the lazy checks elsewhere. Each
// child is then reinitialised.
void TBaseVirtualTree::ReinitChildren(PVirtualNode Node, bool Recursive)
{
    if (!Node)
        Node = FRoot;
    if (!Node->Has(vsHasChildren))
        return;
    InitializeChildren(Node);
    for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling)
        ReinitNode(Run, Recursive);
}

void TBaseVirtualTree::ReinitNode(PVirtualNode Node, bool Recursive)
{
    if (!Node || Node == FRoot)
        return;
    // States is narrowed by this mask before InitializeNode runs again.
    Node->States &= 0xDFE9;
    InitializeNode(Node);
    // With Recursive, the children are rebuilt and reinitialised the same way.
    if (Recursive)
        ReinitChildren(Node, true);
}

// Any edit is cancelled first. A null Node or the root empties the whole tree through RemoveAll,
// which respects read-only.
void TBaseVirtualTree::ResetNode(PVirtualNode Node)
{
    if (FStates.Contains(tsEditing) || FStates.Contains(tsEditPending))
        DoCancelEdit();
    if (!Node || Node == FRoot) {
        RemoveAll();
        return;
    }
    DoReset(Node);
    // Children are freed but the button flag is kept.
    RemoveChildren(Node, false);
    Node->States &= 0xDF88;
    InvalidateNode(Node);
}

// ---- sorting --------------------------------------------------------------------------------

namespace {

// Top-down merge sort: the first N div 2 and the rest, each sorted, then
// merged; the second half's node goes first only when it compares strictly
// before the first half's, so equal nodes keep their order.
template <class Before>
void MergeSort(PVirtualNode* Items, PVirtualNode* Buffer, size_t Count, Before& TakeSecond)
{
    // Parts of fewer than two items are already sorted.
    if (Count < 2)
        return;
    const size_t Half = Count / 2;
    MergeSort(Items, Buffer, Half, TakeSecond);
    MergeSort(Items + Half, Buffer, Count - Half, TakeSecond);
    // Only the first half is copied out. The merge writes into Items from the front, and K = I +
    // (J - Half) never passes J, so second-half items that are still unread are never overwritten.
    std::copy(Items, Items + Half, Buffer);
    size_t I = 0, J = Half, K = 0;
    // The host compares what the nodes hold: fetching the next candidates'
    // records ahead hides most of the wait for them on large lists.
    auto Ahead = [](PVirtualNode Node) {
        // A hint only. The results are the same without it.
        __builtin_prefetch(Node);
        __builtin_prefetch(reinterpret_cast<const char*>(Node) + sizeof(TVirtualNode));
    };
    while (I < Half && J < Count) {
        if (TakeSecond(Buffer[I], Items[J])) {
            Items[K++] = Items[J++];
            if (J + 1 < Count)
                Ahead(Items[J + 1]);
        } else {
            Items[K++] = Buffer[I++];
            if (I + 1 < Half)
                Ahead(Buffer[I + 1]);
        }
    }
    // Items left over from the second half already sit at the end, so only the buffer's tail is
    // copied back.
    while (I < Half)
        Items[K++] = Buffer[I++];
}

}  // namespace

// Node must have at least one child; Sort calls this only with two or more. Buffer needs Count / 2
// entries, which Items.size() / 2 + 1 covers.
void TBaseVirtualTree::SortChildren(PVirtualNode Node, TColumnIndex Column,
                                    TSortDirection Direction)
{
    std::vector<PVirtualNode> Items;
    Items.reserve(Node->ChildCount);
    for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling)
        Items.push_back(Run);
    std::vector<PVirtualNode> Buffer(Items.size() / 2 + 1);
    // Ascending puts the second node first only when the first compares greater; descending, only
    // when it compares less. Equal nodes keep their order.
    auto TakeSecond = [&](PVirtualNode First, PVirtualNode Second) {
        const int Result = DoCompare(First, Second, Column);
        return Direction == sdAscending ? Result > 0 : Result < 0;
    };
    MergeSort(Items.data(), Buffer.data(), Items.size(), TakeSecond);
    PVirtualNode Previous = nullptr;
    Cardinal Index = 0;
    // The chain is relinked and renumbered in the sorted order. Example: C, A, B sorted ascending
    // become A, B, C with Index 0, 1, 2. Previous starts null, so the first child gets no
    // PrevSibling.
    for (PVirtualNode Run : Items) {
        Run->Index = Index++;
        Run->PrevSibling = Previous;
        if (Previous)
            Previous->NextSibling = Run;
        Previous = Run;
    }
    Node->FirstChild = Items.front();
    Node->LastChild = Items.back();
    Node->LastChild->NextSibling = nullptr;
    // Sibling order changed, so cached row positions are stale.
    InvalidatePositionCache();
}

void TBaseVirtualTree::Sort(PVirtualNode Node, TColumnIndex Column, TSortDirection Direction,
                            bool DoInit)
{
    // Validation is stopped because sorting moves rows.
    InterruptValidation();
    if (FStates.Contains(tsEditPending)) {
        // A pending edit is dropped. An active one must end successfully, or the sort is
        // abandoned.
        KillTimerFor(EditTimer);
        ChangeState({}, {tsEditPending});
    }
    if (FStates.Contains(tsEditing) && !DoEndEdit())
        return;
    if (!Node)
        Node = FRoot;
    // A node without vsHasChildren is left alone.
    if (!Node->Has(vsHasChildren))
        return;
    // With DoInit, children are created and initialised so the comparisons see real data. Without
    // it, only existing children are sorted.
    if (DoInit) {
        if (Node->ChildCount == 0)
            InitializeChildren(Node);
        for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling)
            if (!Run->Has(vsInitialized))
                InitializeNode(Run);
    }
    // With a single child there is nothing to order.
    if (Node->ChildCount > 1) {
        SortChildren(Node, Column, Direction);
        if (FUpdateCount == 0)
            InvalidateTree();
    }
}

// Node must not be null here. The descent goes only into initialised children flagged with
// vsHasChildren, so with DoInit false, uninitialised branches keep their order.
void TBaseVirtualTree::SortRecursive(PVirtualNode Node, TColumnIndex Column,
                                     TSortDirection Direction, bool DoInit)
{
    Sort(Node, Column, Direction, DoInit);
    for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling) {
        if (DoInit && !Run->Has(vsInitialized))
            InitializeNode(Run);
        if (Run->Has(vsInitialized) && Run->Has(vsHasChildren))
            SortRecursive(Run, Column, Direction, DoInit);
    }
}

// The counter bump stops each Sort from repainting, and one repaint follows at the end. A column
// at or below InvalidColumn sorts nothing, but the position cache is still dropped.
void TBaseVirtualTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
    ++FUpdateCount;
    try {
        if (Column > InvalidColumn)
            SortRecursive(FRoot, Column, Direction, DoInit);
    } catch (...) {
        --FUpdateCount;
        throw;
    }
    --FUpdateCount;
    InvalidatePositionCache();
    if (FUpdateCount == 0)
        InvalidateTree();
}

// ---- moving ---------------------------------------------------------------------------------

TVTNodeAttachMode TBaseVirtualTree::AttachModeAtRoot(TVTNodeAttachMode Mode)
{
    // The root has no siblings, so inserting before or after it means adding as its first or last
    // child.
    if (Mode == amInsertBefore)
        return amAddChildFirst;
    if (Mode == amInsertAfter)
        return amAddChildLast;
    return Mode;
}

// Within one tree the nodes are relinked. Into another tree they are written to a stream, rebuilt
// there, and then removed from this tree.
void TBaseVirtualTree::MoveTo(PVirtualNode Source, PVirtualNode Target, TVTNodeAttachMode Mode,
                              bool ChildrenOnly)
{
    assert((!Source || OwnerTreeOfNode(Source) == this) &&
           "The source tree must contain the source node.");
    if (Mode == amNoWhere || !Source || Source == FRoot ||
        FOptions->MiscOptions().Contains(toReadOnly))
        return;
    // Moving a node onto itself only makes sense when its children are placed before or after it.
    if (Source == Target &&
        !(ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter)))
        return;
    TBaseVirtualTree* TargetTree = Target ? OwnerTreeOfNode(Target) : this;
    // With no target, Source becomes the first top-level node of this tree.
    if (!Target) {
        Target = TargetTree->FRoot;
        Mode = amAddChildFirst;
    }
    if (Target == TargetTree->FRoot)
        Mode = AttachModeAtRoot(Mode);
    // The target is initialised and its children created, so LinkNode places the node against the
    // real children.
    if (!Target->Has(vsInitialized))
        TargetTree->InitializeNode(Target);
    if (Target->Has(vsHasChildren) && Target->ChildCount == 0)
        TargetTree->InitializeChildren(Target);
    // Handlers see null when the target is the root.
    PVirtualNode AskTarget = Target == TargetTree->FRoot ? nullptr : Target;
    bool Moved = false;
    if (TargetTree == this) {
        if (DoNodeMoving(Source, AskTarget)) {
            // Checked only after DoNodeMoving has agreed to the move.
            if (IsDescendantOf(Target, Source))
                RaiseTreeError("Target node cannot be a child node of the node to be moved.",
                               2001);
            if (!ChildrenOnly) {
                UnlinkNode(Source, true, true);
                LinkNode(Source, Target, Mode);
                DoNodeMoved(Source);
            } else {
                // Children keep their order: modes that put each node before
                // the previous one take them from the last.
                const bool Backwards = Mode == amAddChildFirst || Mode == amInsertAfter;
                // Example: children A, B, C added first under T. C goes first, then B before it,
                // then A, so the result is A, B, C.
                PVirtualNode Run = Backwards ? Source->LastChild : Source->FirstChild;
                while (Run) {
                    PVirtualNode Next = Backwards ? Run->PrevSibling : Run->NextSibling;
                    UnlinkNode(Run, true, true);
                    LinkNode(Run, Target, Mode);
                    DoNodeMoved(Run);
                    Run = Next;
                }
            }
            Moved = true;
        }
    } else if (DoNodeMoving(Source, AskTarget)) {
        // The copy is built in the target under the target's own bracket.
        TMemoryStream Stream;
        TNodeArray Nodes;
        if (ChildrenOnly) {
            for (PVirtualNode Run = Source->FirstChild; Run; Run = Run->NextSibling)
                Nodes.push_back(Run);
        } else {
            Nodes.push_back(Source);
        }
        WriteNodeChunks(&Stream, Nodes);
        Stream.SetPosition(0);
        TargetTree->LockUpdates();
        try {
            PVirtualNode Previous = nullptr;
            while (Stream.Position() < Stream.Size()) {
                PVirtualNode Node = TargetTree->NewNodeRecord();
                // Each node after the first goes behind the one before it,
                // so the moved nodes keep their order.
                if (Previous && (Mode == amInsertAfter || Mode == amAddChildFirst))
                    TargetTree->LinkNode(Node, Previous, amInsertAfter);
                else
                    TargetTree->LinkNode(Node, Target, Mode);
                TargetTree->LoadNodeFromStream(&Stream, 2, Node);
                // Fired by this tree, for the new node in the target tree.
                DoNodeMoved(Node);
                Previous = Node;
            }
        } catch (...) {
            TargetTree->UnlockUpdates();
            throw;
        }
        TargetTree->UnlockUpdates();
        // The source is removed only after the copy is complete.
        LockUpdates();
        try {
            if (ChildrenOnly)
                RemoveChildren(Source, false);
            else
                RemoveNode(Source);
        } catch (...) {
            UnlockUpdates();
            throw;
        }
        UnlockUpdates();
        Moved = true;
    }
    InvalidatePositionCache();
    if (FUpdateCount == 0 && Moved) {
        UpdateScrollBars(true);
        InvalidateTree();
        if (TargetTree != this)
            TargetTree->InvalidateTree();
    }
    // The report names Source only if it still exists: within this tree, or when only its children
    // moved. Otherwise Source has been freed and null is sent.
    if (Moved)
        StructureModified(TargetTree == this || ChildrenOnly ? Source : nullptr, crNodeMoved);
}

// ---- navigation -----------------------------------------------------------------------------

PVirtualNode TBaseVirtualTree::Initialised(PVirtualNode Node)
{
    // Null passes through. Any other node comes back initialised.
    if (Node && !Node->Has(vsInitialized))
        InitializeNode(Node);
    return Node;
}

// Returns the next sibling of the node or of its nearest ancestor that has one, which is the next
// node in pre-order after the whole subtree. Example: A(B, C), D; after C comes D. It returns null
// at the end of the tree.
PVirtualNode TBaseVirtualTree::NodeAfterSubtree(PVirtualNode Node) const
{
    for (PVirtualNode Run = Node; Run && Run != FRoot; Run = Run->Parent)
        if (Run->NextSibling)
            return Run->NextSibling;
    return nullptr;
}

PVirtualNode TBaseVirtualTree::FirstNode()
{
    return Initialised(FRoot->FirstChild);
}

// Raw variants create and initialise nothing.
PVirtualNode TBaseVirtualTree::FirstNodeRaw() const
{
    return FRoot->FirstChild;
}

// Walks every node, including hidden and collapsed ones.
PVirtualNode TBaseVirtualTree::FirstInitializedNode()
{
    PVirtualNode Run = FirstNodeRaw();
    while (Run && !Run->Has(vsInitialized))
        Run = NextNodeRaw(Run);
    return Run;
}

PVirtualNode TBaseVirtualTree::NextInitializedNode(PVirtualNode Node)
{
    PVirtualNode Run = NextNodeRaw(Node);
    while (Run && !Run->Has(vsInitialized))
        Run = NextNodeRaw(Run);
    return Run;
}

// A null Node means the root. Children are created if the node is flagged but has none yet.
PVirtualNode TBaseVirtualTree::FirstChildOf(PVirtualNode Node)
{
    if (!Node)
        Node = FRoot;
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    return Initialised(Node->FirstChild);
}

PVirtualNode TBaseVirtualTree::FirstVisibleChildOf(PVirtualNode Node)
{
    if (!Node)
        Node = FRoot;
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    PVirtualNode Run = Node->FirstChild;
    while (Run && !Shows(Run))
        Run = Run->NextSibling;
    return Initialised(Run);
}

PVirtualNode TBaseVirtualTree::FirstVisibleNode()
{
    return FirstVisibleChildOf(FRoot);
}

// Checks only the top-level nodes' own visible flags.
PVirtualNode TBaseVirtualTree::FirstVisibleNodeRaw() const
{
    PVirtualNode Run = FRoot->FirstChild;
    while (Run && !Shows(Run))
        Run = Run->NextSibling;
    return Run;
}

PVirtualNode TBaseVirtualTree::LastChildOf(PVirtualNode Node)
{
    if (!Node)
        Node = FRoot;
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    return Initialised(Node->LastChild);
}

PVirtualNode TBaseVirtualTree::LastChildOfRaw(PVirtualNode Node) const
{
    if (!Node)
        Node = FRoot;
    // Goes by vsHasChildren, not by the links alone.
    return Node->Has(vsHasChildren) ? Node->LastChild : nullptr;
}

// Descends through last children, creating them at each level, to the deepest last node. Returns
// null when Node has no children.
PVirtualNode TBaseVirtualTree::LastNode(PVirtualNode Node)
{
    PVirtualNode Result = nullptr;
    for (PVirtualNode Next = LastChildOf(Node); Next; Next = LastChildOf(Next))
        Result = Next;
    return Result;
}

PVirtualNode TBaseVirtualTree::LastNodeRaw(PVirtualNode Node) const
{
    PVirtualNode Result = nullptr;
    for (PVirtualNode Next = (Node ? Node : FRoot)->LastChild; Next; Next = Next->LastChild)
        Result = Next;
    return Result;
}

// Gives null when the node is collapsed or not fully visible, so the descent stops at rows that
// are shown.
PVirtualNode TBaseVirtualTree::LastVisibleChildOfRaw(PVirtualNode Node) const
{
    if (!Node)
        Node = FRoot;
    if (!Node->Has(vsExpanded) || !IsFullyVisible(Node))
        return nullptr;
    PVirtualNode Run = Node->LastChild;
    while (Run && !Shows(Run))
        Run = Run->PrevSibling;
    return Run;
}

PVirtualNode TBaseVirtualTree::LastVisibleChildOf(PVirtualNode Node)
{
    if (!Node)
        Node = FRoot;
    if (!Node->Has(vsExpanded) || !IsFullyVisible(Node))
        return nullptr;
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    return Initialised(LastVisibleChildOfRaw(Node));
}

// The bottom row of Node's shown subtree, or null when it shows no children.
PVirtualNode TBaseVirtualTree::LastVisibleNodeRaw(PVirtualNode Node) const
{
    PVirtualNode Result = nullptr;
    for (PVirtualNode Next = LastVisibleChildOfRaw(Node); Next; Next = LastVisibleChildOfRaw(Next))
        Result = Next;
    return Result;
}

PVirtualNode TBaseVirtualTree::LastVisibleNode(PVirtualNode Node)
{
    PVirtualNode Result = nullptr;
    for (PVirtualNode Next = LastVisibleChildOf(Node); Next; Next = LastVisibleChildOf(Next))
        Result = Next;
    return Result;
}

// Pre-order: the first child, otherwise what follows the subtree.
PVirtualNode TBaseVirtualTree::NextNodeRaw(PVirtualNode Node) const
{
    if (Node->FirstChild)
        return Node->FirstChild;
    return NodeAfterSubtree(Node);
}

// Children are created before the step, so new children are visited.
PVirtualNode TBaseVirtualTree::NextNode(PVirtualNode Node)
{
    if (Node->Has(vsHasChildren) && Node->ChildCount == 0)
        InitializeChildren(Node);
    return Initialised(NextNodeRaw(Node));
}

PVirtualNode TBaseVirtualTree::NextSiblingOf(PVirtualNode Node)
{
    return Initialised(Node->NextSibling);
}

PVirtualNode TBaseVirtualTree::PreviousSiblingOf(PVirtualNode Node)
{
    return Initialised(Node->PrevSibling);
}

PVirtualNode TBaseVirtualTree::NextVisibleSiblingOfRaw(PVirtualNode Node) const
{
    assert(Node && Node != FRoot && "Invalid parameter.");
    PVirtualNode Run = Node->NextSibling;
    while (Run && !Shows(Run))
        Run = Run->NextSibling;
    return Run;
}

PVirtualNode TBaseVirtualTree::NextVisibleSiblingOf(PVirtualNode Node)
{
    return Initialised(NextVisibleSiblingOfRaw(Node));
}

PVirtualNode TBaseVirtualTree::PreviousVisibleSiblingOfRaw(PVirtualNode Node) const
{
    assert(Node && Node != FRoot && "Invalid parameter.");
    PVirtualNode Run = Node->PrevSibling;
    while (Run && !Shows(Run))
        Run = Run->PrevSibling;
    return Run;
}

PVirtualNode TBaseVirtualTree::PreviousVisibleSiblingOf(PVirtualNode Node)
{
    return Initialised(PreviousVisibleSiblingOfRaw(Node));
}

// Reverse pre-order: the previous sibling's deepest last descendant, otherwise the parent. The
// first top-level node gets null.
PVirtualNode TBaseVirtualTree::PreviousNodeRaw(PVirtualNode Node) const
{
    if (PVirtualNode Previous = Node->PrevSibling) {
        while (Previous->LastChild)
            Previous = Previous->LastChild;
        return Previous;
    }
    return Node->Parent == FRoot ? nullptr : Node->Parent;
}

// Like PreviousNodeRaw, but it creates and initialises children on the way down.
PVirtualNode TBaseVirtualTree::PreviousNode(PVirtualNode Node)
{
    if (PVirtualNode Previous = PreviousSiblingOf(Node)) {
        for (PVirtualNode Last = LastChildOf(Previous); Last; Last = LastChildOf(Last))
            Previous = Last;
        return Previous;
    }
    return Node->Parent == FRoot ? nullptr : Initialised(Node->Parent);
}

PVirtualNode TBaseVirtualTree::HiddenSubtreeTop(PVirtualNode Node) const
{
    // The highest node on Node's path whose whole subtree is out of view:
    // a hidden node, or a node below a collapsed parent (then the parent,
    // whose row may still show, ends the hidden part).
    PVirtualNode Result = Node;
    // The loop goes all the way up, so the highest match wins. Example: top-level A collapsed, B
    // under A, C under B. Starting from C, this gives A.
    for (PVirtualNode Run = Node; Run != FRoot; Run = Run->Parent) {
        if (!Run->Has(vsVisible))
            Result = Run;
        if (Run->Parent != FRoot && !Run->Parent->Has(vsExpanded))
            Result = Run->Parent;
    }
    return Result;
}

// Engine for the four visible-step methods. Forward: the first shown child when Node itself shows
// and is expanded, otherwise the next shown sibling of Top or of an ancestor. Backward: Top when
// Node is inside a hidden part under a shown Top; otherwise the previous sibling's deepest last
// shown row; otherwise the parent. With Init false it creates and initialises nothing.
PVirtualNode TBaseVirtualTree::StepVisible(PVirtualNode Node, bool Forward, bool Init)
{
    assert(Node && Node != FRoot && "Invalid parameter.");
    PVirtualNode Top = HiddenSubtreeTop(Node);
    // Tells whether Top's own row is on screen.
    const bool Shown = IsFullyVisible(Top);
    if (Forward) {
        if (Top == Node && Shown && Node->Has(vsExpanded)) {
            if (Init && Node->Has(vsHasChildren) && Node->ChildCount == 0)
                InitializeChildren(Node);
            PVirtualNode Child = Node->FirstChild;
            while (Child && !Shows(Child))
                Child = Child->NextSibling;
            if (Child)
                return Init ? Initialised(Child) : Child;
        }
        // Starting from Top skips Node's whole hidden part.
        for (PVirtualNode Run = Top; Run != FRoot; Run = Run->Parent)
            if (PVirtualNode Sibling = NextVisibleSiblingOfRaw(Run))
                return Init ? Initialised(Sibling) : Sibling;
        return nullptr;
    }
    // The row before a hidden part is the shown node that ends it.
    if (Top != Node && Shown)
        return Init ? Initialised(Top) : Top;
    if (PVirtualNode Sibling = PreviousVisibleSiblingOfRaw(Top)) {
        PVirtualNode Last = Sibling;
        if (Init) {
            // Each node on the way down is initialised before it is looked
            // into: its initialisation may open it or give it children, and
            // then its last row, not the node, comes before.
            Initialised(Last);
            while (PVirtualNode Deeper = LastVisibleChildOf(Last))
                Last = Deeper;
            return Last;
        }
        while (PVirtualNode Deeper = LastVisibleChildOfRaw(Last))
            Last = Deeper;
        return Last;
    }
    PVirtualNode Parent = Top->Parent;
    if (Parent == FRoot)
        return nullptr;
    return Init ? Initialised(Parent) : Parent;
}

PVirtualNode TBaseVirtualTree::NextVisibleNode(PVirtualNode Node)
{
    return StepVisible(Node, true, true);
}

PVirtualNode TBaseVirtualTree::NextVisibleNodeRaw(PVirtualNode Node) const
{
    // StepVisible with Init false changes nothing, which lets this const method call it.
    return const_cast<TBaseVirtualTree*>(this)->StepVisible(Node, true, false);
}

PVirtualNode TBaseVirtualTree::PreviousVisibleNode(PVirtualNode Node)
{
    return StepVisible(Node, false, true);
}

PVirtualNode TBaseVirtualTree::PreviousVisibleNodeRaw(PVirtualNode Node) const
{
    return const_cast<TBaseVirtualTree*>(this)->StepVisible(Node, false, false);
}

bool TBaseVirtualTree::IsDescendantOf(PVirtualNode Node, PVirtualNode PotentialParent) const
{
    // Strict: a node is not its own descendant, and the root is never one.
    if (!Node || !PotentialParent || Node == PotentialParent || Node == FRoot)
        return false;
    for (PVirtualNode Run = Node->Parent; Run != FRoot; Run = Run->Parent)
        if (Run == PotentialParent)
            return true;
    return false;
}

// The nearest ancestor that is expanded and fully visible; the root when there is none.
PVirtualNode TBaseVirtualTree::VisibleAncestor(PVirtualNode Node) const
{
    assert(Node && "Node must not be nil.");
    PVirtualNode Run = Node->Parent;
    while (Run != FRoot && !(Run->Has(vsExpanded) && IsFullyVisible(Run)))
        Run = Run->Parent;
    return Run;
}

// ---- geometry -------------------------------------------------------------------------------

PVirtualNode TBaseVirtualTree::NodeAtPosition(int, int Y, bool Relative, int& NodeTopOut)
{
    // X is not used. Y is clamped at zero, and Relative turns it into tree coordinates. The cache,
    // when used, gives a starting node near the position. Example with 18-pixel rows: A, then B
    // expanded with total 54 and child C. Position 30 passes A (top 18) and stops on B, whose row
    // spans 18 to 36. Position 40 descends into C, top 36.
    ValidateCache();
    int64_t Position = std::max(Y, 0);
    if (Relative)
        Position -= FOffsetY;
    int64_t CurrentTop = 0;
    PVirtualNode Run = nullptr;
    if (FStates.Contains(tsUseCache) && !FPositionCache.empty() && Position >= 0) {
        Cardinal Top = 0;
        Run = FindCacheEntryByPosition(static_cast<Cardinal>(Position), Top);
        CurrentTop = Top;
    }
    if (!Run)
        Run = FirstVisibleNodeRaw();
    while (Run) {
        // Hidden nodes take no height and are stepped over. Shown subtrees that end above the
        // position are skipped whole, by their TotalHeight.
        if (!Shows(Run) || CurrentTop + Run->TotalHeight <= Position) {
            if (Shows(Run))
                CurrentTop += Run->TotalHeight;
            // The next sibling, or the next one of the nearest ancestor.
            while (Run && !Run->NextSibling) {
                Run = Run->Parent;
                if (Run == FRoot)
                    Run = nullptr;
            }
            if (Run)
                Run = Run->NextSibling;
            continue;
        }
        // Stops on the node's own row, or inside a subtree that shows no children. Running past
        // the last row gives null.
        if (Position < CurrentTop + Run->NodeHeight || !Run->FirstChild ||
            !Run->Has(vsExpanded))
            break;
        CurrentTop += Run->NodeHeight;
        Run = Run->FirstChild;
    }
    // The top is returned in the same coordinates as Y.
    NodeTopOut = static_cast<int>(CurrentTop + (Relative ? FOffsetY : 0));
    return Run;
}

// Adds own-row heights for the ancestors of Node on the way down and whole TotalHeights for the
// subtrees it passes. Example: A (18), then B (total 54, with child C), then D. D's top is 18 + 54
// = 72; C's top is 18 + 18 = 36. The result is in tree coordinates, without offsets.
Cardinal TBaseVirtualTree::NodeTop(PVirtualNode Node)
{
    ValidateCache();
    Cardinal Top = 0;
    PVirtualNode Run = nullptr;
    if (FStates.Contains(tsUseCache) && !FPositionCache.empty())
        Run = FindCacheEntryByNode(Node, Top);
    if (!Run) {
        Run = FirstVisibleNodeRaw();
        Top = 0;
    }
    while (Run && Run != Node) {
        if (IsDescendantOf(Node, Run)) {
            Top += Run->NodeHeight;
            Run = Run->FirstChild;
            while (Run && !Shows(Run))
                Run = Run->NextSibling;
            continue;
        }
        // Node lies after Run's whole subtree.
        Top += Run->TotalHeight;
        PVirtualNode Next = nullptr;
        for (PVirtualNode Up = Run; Up != FRoot && !Next; Up = Up->Parent)
            Next = NextVisibleSiblingOfRaw(Up);
        Run = Next;
    }
    return Top;
}

TRect TBaseVirtualTree::NodeDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly,
                                        bool Unclipped)
{
    assert(Node && "Node must not be nil.");
    assert(Node != FRoot && "Node must not be the hidden root node.");
    if (!Node->Has(vsInitialized))
        InitializeNode(Node);
    const bool MainColumn = Column == FHeader->MainColumn();
    int Indentation = 0;
    // Empty when the node or any ancestor is hidden, or any ancestor is collapsed. Only the main
    // column is indented, one FIndent per ancestor below the root.
    for (PVirtualNode Run = Node; Run != FRoot; Run = Run->Parent) {
        if (!Run->Has(vsVisible) || (Run != Node && !Run->Has(vsExpanded)))
            return TRect();
        if (Run != Node && MainColumn)
            Indentation += static_cast<int>(FIndent);
    }
    const int Top = static_cast<int>(NodeTop(Node));
    TRect R{0, Top, std::max(ClientWidth(), FRangeX), Top + Node->NodeHeight};
    if (Column > NoColumn && FHeader->UseColumns()) {
        // Where the column shows: moved by the horizontal offset unless it
        // is fixed.
        if (FHeader->Columns()->IsValidColumn(Column))
            FHeader->Columns()->GetColumnBounds(Column, R.Left, R.Right);
        else
            R.Left = R.Right = 0;
        --R.Right;
        R.Top += FOffsetY;
        R.Bottom += FOffsetY;
    } else {
        R.Left += FOffsetX;
        R.Right += FOffsetX;
        R.Top += FOffsetY;
        R.Bottom += FOffsetY;
    }
    if (!TextOnly)
        return R;
    // The text starts after the margin, the indentation, the root level, the check box and the
    // state and normal images, each image with a 2-pixel gap.
    int Offset = FMargin + Indentation;
    if (MainColumn) {
        if (FOptions->PaintOptions().Contains(toShowRoot))
            Offset += static_cast<int>(FIndent);
        if (FOptions->MiscOptions().Contains(toCheckSupport) && FCheckImages &&
            Node->CheckType != ctNone)
            Offset += FCheckImages->Width() + 2;
    }
    TCustomImageList* List = nullptr;
    if (NodeHasImage(Node, ikState, Column, &List))
        Offset += List->Width() + 2;
    if (NodeHasImage(Node, ikNormal, Column, &List))
        Offset += List->Width() + 2;
    bool RightToLeft = false;
    TAlignment Align = DisplayAlignment(Column, RightToLeft);
    if (RightToLeft)
        R.Right -= Offset;
    else
        R.Left += Offset;
    const int Width = GetNodeWidth(Node, Column, Canvas());
    // Clipped: text as wide as the cell, or wider, gets the whole cell. Unclipped: wide text is
    // anchored on its reading side and may run past the cell.
    if (!Unclipped) {
        if (Width >= R.Right - R.Left)
            return R;
    } else if (Width > R.Right - R.Left) {
        Align = RightToLeft ? taRightJustify : taLeftJustify;
    }
    switch (Align) {
    case taLeftJustify:
        R.Right = R.Left + Width;
        break;
    case taRightJustify:
        R.Left = R.Right - Width;
        break;
    case taCenter:
        // Example: Left 100, Right 300, Width 60 gives 170 to 230.
        R.Left = (R.Left + R.Right - Width) / 2;
        R.Right = R.Left + Width;
        break;
    }
    return R;
}

bool TBaseVirtualTree::NodeHasImage(PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column,
                                    TCustomImageList** List)
{
    // The host's image list wins; otherwise the tree's list for that kind is used. *List is filled
    // even when false is returned. True needs both a list and an index of 0 or more.
    bool Ghosted = false;
    int Index = -1;
    TCustomImageList* Own = DoGetImageIndex(Node, Kind, Column, Ghosted, Index);
    if (!Own)
        Own = Kind == ikState ? FStateImages : FImages;
    if (List)
        *List = Own;
    return Own && Index >= 0;
}

TRect TBaseVirtualTree::CanvasRect()
{
    // The whole scrollable area, never smaller than the client area.
    return TRect{0, 0, std::max(ClientWidth(), FRangeX), std::max(ClientHeight(), FRangeY)};
}

void TBaseVirtualTree::DetermineHitPositionLTR(THitInfo& HitInfo, int Offset, int Right,
                                               TAlignment Alignment)
{
    // Offset is measured from the cell's left edge. The row's parts are tested in order: indent,
    // check box, state icon, normal icon, then the text. Example: FIndent 18, NodeLevel 1,
    // toShowRoot gives IndentWidth 36. Offset 20 is the button when buttons show and the node has
    // children. Offset 10 is the indent.
    PVirtualNode Node = HitInfo.HitNode;
    const bool Main = HitInfo.HitColumn == FHeader->MainColumn();
    int IndentWidth = 0;
    if (Main) {
        IndentWidth = static_cast<int>(NodeLevel(Node) * FIndent);
        if (FOptions->PaintOptions().Contains(toShowRoot))
            IndentWidth += static_cast<int>(FIndent);
    }
    if (Offset < IndentWidth) {
        // The button fills the last indent step, just left of the node's own parts.
        if (FOptions->PaintOptions().Contains(toShowButtons) && Node->Has(vsHasChildren) &&
            Offset >= IndentWidth - static_cast<int>(FIndent))
            HitInfo.HitPositions |= hiOnItemButton;
        else
            HitInfo.HitPositions |= hiOnItemIndent;
        return;
    }
    HitInfo.HitPositions |= hiOnItem;
    int X = IndentWidth;
    if (Main && FOptions->MiscOptions().Contains(toCheckSupport) && FCheckImages &&
        Node->CheckType != ctNone) {
        X += FCheckImages->Width() + 2;
        if (Offset < X) {
            HitInfo.HitPositions |= hiOnItemCheckbox;
            return;
        }
    }
    TCustomImageList* List = nullptr;
    if (NodeHasImage(Node, ikState, HitInfo.HitColumn, &List)) {
        X += List->Width() + 2;
        if (Offset < X) {
            HitInfo.HitPositions |= hiOnStateIcon;
            return;
        }
    }
    if (NodeHasImage(Node, ikNormal, HitInfo.HitColumn, &List)) {
        X += List->Width() + 2;
        if (Offset < X) {
            HitInfo.HitPositions |= hiOnNormalIcon;
            return;
        }
    }
    // Example: X 36, Right 200, TextWidth 58, right-justified. TextLeft = max(36, 142) = 142, so
    // 150 is the label, 100 is left of it and 201 is right of it.
    const int TextWidth = GetNodeWidth(Node, HitInfo.HitColumn, Canvas()) + 2 * FTextMargin;
    int TextLeft = X;
    if (Alignment == taRightJustify)
        TextLeft = std::max(X, Right - TextWidth);
    else if (Alignment == taCenter)
        TextLeft = std::max(X, (X + Right - TextWidth) / 2);
    if (Offset < TextLeft)
        HitInfo.HitPositions |= hiOnItemLeft;
    else if (Offset < TextLeft + TextWidth)
        HitInfo.HitPositions |= hiOnItemLabel;
    else
        HitInfo.HitPositions |= hiOnItemRight;
}

void TBaseVirtualTree::HitTest(int X, int Y, bool Relative, THitInfo& HitInfo)
{
    // The outside flags use the coordinates as given. If any is set, the result carries no node.
    HitInfo = THitInfo();
    if (X < 0)
        HitInfo.HitPositions |= hiToLeft;
    else if (X > std::max(ClientWidth(), FRangeX))
        HitInfo.HitPositions |= hiToRight;
    if (Y < 0)
        HitInfo.HitPositions |= hiAbove;
    else if (Y > std::max(ClientHeight(), FRangeY))
        HitInfo.HitPositions |= hiBelow;
    if (Relative) {
        // Fixed columns do not scroll, so X inside the fixed area is not shifted.
        if (X >= FHeader->FixedAreaWidth())
            X -= FOffsetX;
        Y -= FOffsetY;
    }
    if (HitInfo.HitPositions != 0)
        return;
    int Top = 0;
    HitInfo.HitNode = NodeAtPosition(X, Y, false, Top);
    if (!HitInfo.HitNode) {
        HitInfo.HitPositions = hiNowhere;
        return;
    }
    if (!HitInfo.HitNode->Has(vsInitialized))
        InitializeNode(HitInfo.HitNode);
    int Left = 0;
    int Right = std::max(ClientWidth(), FRangeX);
    if (FHeader->UseColumns()) {
        HitInfo.HitColumn = FHeader->ColumnFromPosition(X, Left, Right);
        // With auto-span, empty cells join their neighbours. The walk goes left to a column that
        // has content, then widens the span right over the empty columns after it.
        if (HitInfo.HitColumn > NoColumn &&
            FOptions->AutoOptions().Contains(toAutoSpanColumns)) {
            while (CellIsEmpty(HitInfo.HitNode, HitInfo.HitColumn)) {
                const TColumnIndex Previous = FHeader->PreviousVisibleColumn(HitInfo.HitColumn);
                if (Previous <= NoColumn)
                    break;
                int L = 0, R = 0;
                FHeader->ColumnBounds(Previous, L, R);
                Left = L;
                HitInfo.HitColumn = Previous;
            }
            for (TColumnIndex Next = FHeader->NextVisibleColumn(HitInfo.HitColumn);
                 Next > NoColumn && CellIsEmpty(HitInfo.HitNode, Next);
                 Next = FHeader->NextVisibleColumn(Next)) {
                int L = 0, R = 0;
                FHeader->ColumnBounds(Next, L, R);
                Right = R;
            }
        }
        // From here X is relative to the left of the hit cell or span.
        X -= Left;
    }
    // InvalidColumn means the position lies outside every column.
    if (HitInfo.HitColumn == InvalidColumn) {
        HitInfo.HitPositions = hiNowhere;
        return;
    }
    HitInfo.HitPositions = hiOnItem;
    bool RightToLeft = false;
    const TAlignment Align = DisplayAlignment(HitInfo.HitColumn, RightToLeft);
    if (RightToLeft)
        DetermineHitPositionRTL(HitInfo, X, Right - Left, Align);
    else
        DetermineHitPositionLTR(HitInfo, X, Right - Left, Align);
}

TAlignment TBaseVirtualTree::DisplayAlignment(TColumnIndex Column, bool& RightToLeft) const
{
    // A valid column's alignment and bidi mode override the tree's. Right-to-left swaps left and
    // right; centre stays.
    TAlignment Align = FAlignment;
    TBiDiMode Mode = BiDiMode();
    if (FHeader->UseColumns() && FHeader->Columns()->IsValidColumn(Column)) {
        const TVirtualTreeColumn* C = FHeader->Columns()->GetItem(Column);
        Align = C->Alignment();
        Mode = C->BiDiMode();
    }
    RightToLeft = Mode != bdLeftToRight;
    if (RightToLeft && Align != taCenter)
        Align = Align == taLeftJustify ? taRightJustify : taLeftJustify;
    return Align;
}

void TBaseVirtualTree::DetermineHitPositionRTL(THitInfo& HitInfo, int Offset, int Right,
                                               TAlignment Alignment)
{
    // The row's parts lie mirrored: measured from the right edge they stand
    // as left to right, with the text placed by the unmirrored alignment.
    TAlignment Mirrored = Alignment;
    if (Alignment != taCenter)
        Mirrored = Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const Word Before = HitInfo.HitPositions;
    // Mirrors the offset inside the cell. Example: Right 200 and Offset 199 become 0. The
    // alignment passed in was already flipped by DisplayAlignment, and mirroring it back places
    // the text as drawn.
    DetermineHitPositionLTR(HitInfo, Right - 1 - Offset, Right, Mirrored);
    const Word Added = HitInfo.HitPositions & ~Before;
    // Only a left or right hit added by this call is swapped back to the screen side.
    if (Added & (hiOnItemLeft | hiOnItemRight))
        HitInfo.HitPositions ^= hiOnItemLeft | hiOnItemRight;
}

// The width a row needs in Column. Indentation, root level, check box and margin count only for
// the main column. Example: NodeLevel 2, toShowRoot, FIndent 18 gives 54. A 16-pixel check box and
// normal image add 18 each, text 80 adds 80, margin 4 adds 4: 174.
int TBaseVirtualTree::NodeExtent(PVirtualNode Node, TColumnIndex Column, bool Main)
{
    int Width = 0;
    if (Main) {
        const bool ShowRoot = FOptions->PaintOptions().Contains(toShowRoot);
        Width = static_cast<int>((NodeLevel(Node) + (ShowRoot ? 1 : 0)) * FIndent);
        if (FOptions->MiscOptions().Contains(toCheckSupport) && FCheckImages &&
            Node->CheckType != ctNone)
            Width += FCheckImages->Width() + 2;
    }
    TCustomImageList* List = nullptr;
    if (NodeHasImage(Node, ikState, Column, &List))
        Width += List->Width() + 2;
    if (NodeHasImage(Node, ikNormal, Column, &List))
        Width += List->Width() + 2;
    Width += GetNodeWidth(Node, Column, Canvas());
    if (Main)
        Width += FMargin;
    return Width;
}

int TBaseVirtualTree::ColumnContentWidth(TColumnIndex Column)
{
    int Result = 0;
    const bool Main = Column == FHeader->MainColumn();
    // Visits every visible row, creating and initialising rows as it goes.
    for (PVirtualNode Run = FirstVisibleNode(); Run; Run = NextVisibleNode(Run))
        Result = std::max(Result, NodeExtent(Run, Column, Main));
    // Room for the vertical grid line.
    if (FOptions->PaintOptions().Contains(toShowVertGridLines))
        ++Result;
    return Result;
}

int TBaseVirtualTree::WidestRowExtent()
{
    // Only the rows shown count: a tree of many thousand rows is not
    // measured through at every scroll, and the range follows the rows as
    // they come into view.
    int Result = 0;
    if (!HandleAllocated())
        return Result;
    int Top = 0;
    // Starts at the row under the top of the client area and stops once Top passes the bottom.
    PVirtualNode Run = NodeAtPosition(0, 0, true, Top);
    for (; Run && Top < ClientHeight(); Run = NextVisibleNode(Run)) {
        if (!Run->Has(vsInitialized))
            InitializeNode(Run);
        Result = std::max(Result, NodeExtent(Run, NoColumn, /*Main=*/true));
        Top += static_cast<int>(NodeHeight(Run));
    }
    return Result;
}

// ---- scrolling ------------------------------------------------------------------------------

bool TBaseVirtualTree::ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally)
{
    // Collapsed ancestors are expanded first. If one refuses, the node's rectangle is empty and
    // false is returned.
    if (!Node || Node == FRoot)
        return false;
    for (PVirtualNode Run = Node->Parent; Run != FRoot; Run = Run->Parent)
        if (!Run->Has(vsExpanded))
            ToggleNode(Run);
    const TColumnIndex Column = FHeader->UseColumns() ? FFocusedColumn : NoColumn;
    const TRect R = NodeDisplayRect(Node, Column,
                                    FOptions->MiscOptions().Contains(toGridExtensions), true);
    if (R.Bottom == R.Top)
        return false;
    const int ClientH = ClientHeight();
    int NewY = FOffsetY;
    // Above the view: scroll down by -R.Top. Below it, or when centring: put the bottom at the
    // client bottom or middle. Example: client 200, row 250 to 268 gives 200 - 268 = -68.
    if (R.Top < 0) {
        NewY -= R.Top;
        if (Center)
            NewY += ClientH / 2;
    } else if (R.Bottom > ClientH || Center) {
        NewY += (Center ? ClientH / 2 : ClientH) - R.Bottom;
    }
    int NewX = FOffsetX;
    // Without fixed columns, a rectangle that leaves the client area is centred. With them, its
    // left edge is moved to the fixed area's edge unless it is already within one pixel of it.
    if (Horizontally && FHeader->FixedAreaWidth() == 0) {
        if (R.Left < 0 || R.Right > ClientWidth())
            NewX += ClientWidth() / 2 - (R.Left + R.Right) / 2;
    } else if (Horizontally) {
        const int Delta = R.Left - FHeader->FixedAreaWidth();
        if (Delta > 1 || Delta < -1)
            NewX -= Delta;
    }
    return SetOffsetXY(NewX, NewY);
}

// ---- images ---------------------------------------------------------------------------------

void TBaseVirtualTree::SetImages(TCustomImageList* Value)
{
    // The free notification moves to the new list, so the tree learns when that list is freed. The
    // tree is then repainted with the new images.
    if (FImages == Value)
        return;
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages)
        FImages->FreeNotification(this);
    InvalidateTree();
}

void TBaseVirtualTree::SetStateImages(TCustomImageList* Value)
{
    // Same as SetImages, for the state image list.
    if (FStateImages == Value)
        return;
    if (FStateImages)
        FStateImages->RemoveFreeNotification(this);
    FStateImages = Value;
    if (FStateImages)
        FStateImages->FreeNotification(this);
    InvalidateTree();
}
