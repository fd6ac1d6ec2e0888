// Event dispatchers: one protected virtual per host event. A dispatcher
// presets the event's flags, calls the handler when one is assigned and
// returns the flag's final value.

#include "common/vtree/VTree.h"

#include "platform/forms/Forms.h"
#include "platform/winapi/Windows.h"

#include <algorithm>

namespace {

// Timer killed whenever an edit starts, ends or is cancelled, so that a delayed edit that is still
// pending cannot begin after the edit state has already changed.
constexpr UINT_PTR EditTimer = 2;
// Timer behind a delayed change notification; DoChange kills it when it reports the change itself,
// so the timer cannot report the same change a second time.
constexpr UINT_PTR ChangeTimerId = 5;

// The edit link is the host's; a handler that promises one and gives none
// is refused with the first of the tree's error codes.
constexpr int ErrNoEditLink = 2001;

}  // namespace

// The options and the enabled state are checked first, and toReadOnly overrides toEditable. The
// OnEditing handler is consulted only when all of these allow an edit.
bool TBaseVirtualTree::CanEditNode(PVirtualNode Node, TColumnIndex Column)
{
    const TVTMiscOptions Misc = FOptions->MiscOptions();
    if (!Misc.Contains(toEditable) || Misc.Contains(toReadOnly) || !Enabled())
        return false;
    return DoCanEdit(Node, Column);
}

bool TBaseVirtualTree::CellIsEmpty(PVirtualNode Node, TColumnIndex Column)
{
    // A cell counts as empty unless the handler clears the flag.
    bool IsEmpty = true;
    OnGetCellIsEmpty(this, Node, Column, IsEmpty);
    return IsEmpty;
}

// The pending flag and the timer are cleared even when no edit is running, so a cancel also stops
// an edit that has not started yet.
void TBaseVirtualTree::DoCancelEdit()
{
    KillTimerFor(EditTimer);
    ChangeState({}, {tsEditPending});
    if (!FStates.Contains(tsEditing) || !FEditLink)
        return;
    // FEditLink may be reset while CancelEdit runs, so the link is held in a local for the length
    // of the call.
    const IVTEditLinkPtr Link = FEditLink;
    // While this flag is set, TStringEditLink::CancelEdit can tell the tree's own cancel from an
    // outside call. Without it, that method would call AbortEditing again and come back here.
    FCancellingEdit = true;
    const bool Stopped = Link->CancelEdit();
    FCancellingEdit = false;
    // Only a link that reports it has stopped ends the editing state. If the link refuses, the
    // tree stays in tsEditing and keeps the link.
    if (Stopped) {
        ChangeState({}, {tsEditing});
        OnEditCancelled(this, FEditColumn);
        if (!Destroying())
            FEditLink.reset();
    }
}

bool TBaseVirtualTree::DoCanEdit(PVirtualNode Node, TColumnIndex Column)
{
    bool Allowed = true;
    OnEditing(this, Node, Column, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoChange(PVirtualNode Node)
{
    KillTimerFor(ChangeTimerId);
    OnChange(this, Node);
    FLastChangedNode = nullptr;
    ChangeState({}, {tsChangePending});
}

void TBaseVirtualTree::DoCheckClick(PVirtualNode Node, TCheckState NewState)
{
    if (ApplyCheckState(Node, NewState))
        DoChecked(Node);
}

void TBaseVirtualTree::DoChecked(PVirtualNode Node)
{
    OnChecked(this, Node);
}

bool TBaseVirtualTree::DoChecking(PVirtualNode Node, TCheckState& NewCheckState)
{
    bool Allowed = true;
    OnChecking(this, Node, NewCheckState, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoCollapsed(PVirtualNode Node)
{
    OnCollapsed(this, Node);
}

bool TBaseVirtualTree::DoCollapsing(PVirtualNode Node)
{
    bool Allowed = true;
    OnCollapsing(this, Node, Allowed);
    return Allowed;
}

int TBaseVirtualTree::DoCompare(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex Column)
{
    // 0, meaning the nodes compare equal, is returned when the handler leaves the result unset.
    int Result = 0;
    OnCompareNodes(this, Node1, Node2, Column, Result);
    return Result;
}

// With no handler, an empty link is returned and DoEdit stops without editing. A handler that runs
// but supplies no link raises a tree error instead.
IVTEditLinkPtr TBaseVirtualTree::DoCreateEditor(PVirtualNode Node, TColumnIndex Column)
{
    IVTEditLinkPtr Result;
    if (!OnCreateEditor)
        return Result;
    OnCreateEditor(this, Node, Column, Result);
    if (!Result)
        RaiseTreeError("Edit link must not be nil.", ErrNoEditLink);
    return Result;
}

bool TBaseVirtualTree::DoDragAllowed(PVirtualNode Node, TColumnIndex Column)
{
    // Unlike the other permission flags here, dragging starts out refused and must be allowed by
    // the handler.
    bool Allowed = false;
    OnDragAllowed(this, Node, Column, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoEdit()
{
    KillTimerFor(4);
    KillTimerFor(EditTimer);
    ChangeState({}, {tsEditPending});
    // No edit starts without a focused node, on a disabled node, in a read-only tree, or while a
    // link already exists, which means an edit is already running.
    if (!FFocusedNode || FFocusedNode->Has(vsDisabled) ||
        FOptions->MiscOptions().Contains(toReadOnly) || FEditLink)
        return;
    FEditLink = DoCreateEditor(FFocusedNode, FEditColumn);
    if (!FEditLink)
        return;
    // Entering tsEditing clears the pending mouse-selection, check, drag and scroll states, so
    // none of them acts on clicks or moves made during the edit.
    ChangeState({tsEditing},
                {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsDrawSelecting,
                 tsMouseCheckPending, tsOLEDragging, tsOLEDragPending, tsScrolling,
                 tsScrollPending});
    const TVTSelectionOptions Selection = FOptions->SelectionOptions();
    // The node is scrolled into view before PrepareEdit and EditBounds run, so the editor is
    // placed over the cell's visible position.
    ScrollIntoView(FFocusedNode, Selection.Contains(toCenterScrollIntoView),
                   !FOptions->AutoOptions().Contains(toDisableAutoscrollOnEdit));
    // The order matters: the link is prepared, then given its bounds, then the node is repainted,
    // and only then does editing begin. If prepare or begin fails, tsEditing is cleared.
    if (FEditLink->PrepareEdit(this, FFocusedNode, FEditColumn)) {
        FEditLink->SetBounds(EditBounds());
        InvalidateNode(FFocusedNode);
        if (!FEditLink->BeginEdit())
            ChangeState({}, {tsEditing});
    } else {
        ChangeState({}, {tsEditing});
    }
    // FEditLink is kept only while editing is active. Releasing it after a failed start lets the
    // next DoEdit pass the existing-link check above.
    if (!FStates.Contains(tsEditing))
        FEditLink.reset();
}

// Returns false when no edit is running or the link refuses to end. OnEdited fires only after the
// link is released and tsEditing is left. tsEditPending is cleared in every case.
bool TBaseVirtualTree::DoEndEdit()
{
    KillTimerFor(EditTimer);
    bool Result = false;
    if (FStates.Contains(tsEditing) && FEditLink) {
        Result = FEditLink->EndEdit();
        if (Result) {
            ChangeState({}, {tsEditing});
            FEditLink.reset();
            OnEdited(this, FFocusedNode, FEditColumn);
        }
    }
    ChangeState({}, {tsEditPending});
    return Result;
}

void TBaseVirtualTree::DoExpanded(PVirtualNode Node)
{
    OnExpanded(this, Node);
}

bool TBaseVirtualTree::DoExpanding(PVirtualNode Node)
{
    bool Allowed = true;
    OnExpanding(this, Node, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoFocusChange(PVirtualNode Node, TColumnIndex Column)
{
    OnFocusChanged(this, Node, Column);
}

bool TBaseVirtualTree::DoFocusChanging(PVirtualNode OldNode, PVirtualNode NewNode,
                                       TColumnIndex OldColumn, TColumnIndex NewColumn)
{
    bool Allowed = true;
    OnFocusChanging(this, OldNode, NewNode, OldColumn, NewColumn, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoFocusNode(PVirtualNode Node, bool Ask)
{
    // A running edit is finished first. If the link refuses to finish, the focus does not move.
    if (EditingActive() && !FinishEditing())
        return;
    if (Node == FRoot)
        Node = nullptr;
    const TVTAutoOptions Auto = FOptions->AutoOptions();
    if (Node != FFocusedNode) {
        if (Ask && !DoFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn))
            return;
        if (FFocusedNode) {
            // With toAutoExpand, an expanded focused node is collapsed when the focus moves to one
            // of its siblings. In every other case it is only repainted.
            if (Auto.Contains(toAutoExpand) && FFocusedNode->Has(vsExpanded) && Node &&
                Node->Parent == FFocusedNode->Parent)
                ToggleNode(FFocusedNode);
            else
                InvalidateNode(FFocusedNode);
        }
        FFocusedNode = Node;
    }
    if (!FFocusedNode)
        return;
    // With header columns, an out-of-range focused column is reset to column 0.
    if (FHeader->UseColumns() &&
        (FFocusedColumn < 0 || FFocusedColumn >= FHeader->ColumnCount()))
        FFocusedColumn = 0;
    if (Auto.Contains(toAutoExpand) && !FFocusedNode->Has(vsExpanded))
        ToggleNode(FFocusedNode);
    InvalidateNode(FFocusedNode);
    // No scrolling happens inside an update. While a mouse button is down, centring is suppressed
    // so the row under the pointer does not jump.
    if (FUpdateCount == 0) {
        const bool MouseDown = FStates.Contains(tsLeftButtonDown) ||
                               FStates.Contains(tsMiddleButtonDown) ||
                               FStates.Contains(tsRightButtonDown);
        ScrollIntoView(FFocusedNode,
                       FOptions->SelectionOptions().Contains(toCenterScrollIntoView) && !MouseDown,
                       !Auto.Contains(toDisableAutoscrollOnFocus));
    }
}

void TBaseVirtualTree::DoFreeNode(PVirtualNode Node)
{
    if (Node == FHotNode)
        FHotNode = nullptr;
    // OnFreeNode runs only for nodes that were initialised or had data assigned. Every stored
    // reference is cleared before FreeNodeRecord releases the node.
    if (Node->Has(vsInitialized) || Node->Has(vsDataAssigned))
        OnFreeNode(this, Node);
    // Nothing may keep naming a freed node: pending events report none.
    if (Node == FLastChangedNode)
        FLastChangedNode = nullptr;
    if (Node == FLastStructureChangeNode)
        FLastStructureChangeNode = nullptr;
    if (Node == FDropTargetNode)
        FDropTargetNode = nullptr;
    if (Node == FCheckNode)
        FCheckNode = nullptr;
    if (Node == FLastSearchNode)
        FLastSearchNode = nullptr;
    if (Node == FLastSelected)
        FLastSelected = nullptr;
    // The hint about this node goes with it: its window would go on naming
    // a freed node (and a draw tree's host would paint it).
    if (Node == FHintData.Node) {
        FHintData.Node = nullptr;
        Application->CancelHint();
    }
    FreeNodeRecord(Node);
}

TPopupMenu* TBaseVirtualTree::DoGetPopupMenu(PVirtualNode Node, TColumnIndex Column,
                                             const TPoint& Position)
{
    TPopupMenu* Menu = nullptr;
    if (!OnGetPopupMenu)
        return nullptr;
    bool AskParent = true;
    // With no node, the handler is asked once, with NoColumn.
    if (!Node) {
        OnGetPopupMenu(this, nullptr, NoColumn, Position, AskParent, Menu);
        return Menu;
    }
    // The walk starts at the node and moves up through its ancestors with the same column. It
    // stops at the root, at the first menu returned, or when the handler clears AskParent.
    for (PVirtualNode Run = Node; Run != FRoot && !Menu && AskParent; Run = Run->Parent)
        OnGetPopupMenu(this, Run, Column, Position, AskParent, Menu);
    return Menu;
}

TCursor TBaseVirtualTree::DoGetCursor(TCursor Cursor)
{
    OnGetCursor(this, Cursor);
    return Cursor;
}

TCustomImageList* TBaseVirtualTree::DoGetImageIndex(PVirtualNode Node, TVTImageKind Kind,
                                                    TColumnIndex Column, bool& Ghosted,
                                                    int& Index)
{
    TCustomImageList* Result = nullptr;
    // Index -1 means no image. The returned list stays null unless the extended handler supplies
    // one; when that handler is assigned, the plain handler is not called.
    Index = -1;
    if (OnGetImageIndexEx)
        OnGetImageIndexEx(this, Node, Kind, Column, Ghosted, Index, Result);
    else
        OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
    return Result;
}

void TBaseVirtualTree::DoHotChange(PVirtualNode Old, PVirtualNode New)
{
    OnHotChange(this, Old, New);
}

int TBaseVirtualTree::DoIncrementalSearch(PVirtualNode Node, const std::u16string& Text)
{
    int Result = 0;
    OnIncrementalSearch(this, Node, Text, Result);
    return Result;
}

bool TBaseVirtualTree::DoInitChildren(PVirtualNode Node, Cardinal& ChildCount)
{
    // The result tells the caller whether a handler exists, so that having no handler can be told
    // apart from a handler that reports zero children.
    if (!OnInitChildren)
        return false;
    OnInitChildren(this, Node, ChildCount);
    return true;
}

void TBaseVirtualTree::DoInitNode(PVirtualNode Parent, PVirtualNode Node,
                                  TVirtualNodeInitStates& InitStates)
{
    OnInitNode(this, Parent, Node, InitStates);
}

bool TBaseVirtualTree::DoKeyAction(Word& CharCode, TShiftState& Shift)
{
    bool DoDefault = true;
    OnKeyAction(this, CharCode, Shift, DoDefault);
    return DoDefault;
}

void TBaseVirtualTree::DoLoadUserChunk(PVirtualNode Node, TStream* Stream)
{
    OnLoadNode(this, Node, Stream);
}

void TBaseVirtualTree::DoSaveUserChunk(PVirtualNode Node, TStream* Stream)
{
    OnSaveNode(this, Node, Stream);
}

void TBaseVirtualTree::DoMeasureItem(TCanvas* TargetCanvas, PVirtualNode Node, int& NodeHeight)
{
    OnMeasureItem(this, TargetCanvas, Node, NodeHeight);
}

void TBaseVirtualTree::DoNodeCopied(PVirtualNode Node)
{
    OnNodeCopied(this, Node);
}

bool TBaseVirtualTree::DoNodeCopying(PVirtualNode Node, PVirtualNode NewParent)
{
    bool Allowed = true;
    OnNodeCopying(this, Node, NewParent, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoNodeMoved(PVirtualNode Node)
{
    OnNodeMoved(this, Node);
}

bool TBaseVirtualTree::DoNodeMoving(PVirtualNode Node, PVirtualNode NewParent)
{
    bool Allowed = true;
    OnNodeMoving(this, Node, NewParent, Allowed);
    return Allowed;
}

void TBaseVirtualTree::DoReset(PVirtualNode Node)
{
    OnResetNode(this, Node);
}

void TBaseVirtualTree::DoScroll(int DeltaX, int DeltaY)
{
    // The editor is moved before OnScroll runs, so it follows the scrolled cell.
    UpdateEditBounds();
    OnScroll(this, DeltaX, DeltaY);
}

void TBaseVirtualTree::DoStateChange(TVirtualTreeStates& Enter, TVirtualTreeStates& Leave)
{
    OnStateChange(this, Enter, Leave);
}

void TBaseVirtualTree::DoStructureChange(PVirtualNode Node, TChangeReason Reason)
{
    OnStructureChange(this, Node, Reason);
}

int TBaseVirtualTree::GetNodeWidth(PVirtualNode, TColumnIndex, TCanvas*)
{
    // The base tree reports a width of 0.
    return 0;
}

int TBaseVirtualTree::DetermineLineImage(PVirtualNode Node, TLineImage& LineImage)
{
    const TVTPaintOptions Paint = FOptions->PaintOptions();
    const bool ShowRoot = Paint.Contains(toShowRoot);
    // The return value is the number of selected ancestors below the root. LineImage gets one
    // entry per level, plus one more with toShowRoot. Example: Level 2 with toShowRoot gives Count
    // 3. Entry 2 is the node's own connector. The loop fills entry 1 from the parent and stops at
    // the ancestor whose parent is the root, and the root branch writes that ancestor into entry
    // 0.
    const int Level = static_cast<int>(NodeLevel(Node));
    const int Count = Level + (ShowRoot ? 1 : 0);
    LineImage.assign(static_cast<size_t>(std::max(Count, 0)), ltNone);
    int Selected = 0;
    for (PVirtualNode Run = Node->Parent; Run != FRoot; Run = Run->Parent)
        if (Run->Has(vsSelected))
            ++Selected;
    // Without tree lines, every entry stays ltNone.
    if (!Paint.Contains(toShowTreeLines) || Count == 0)
        return Selected;
    auto HasVisibleNext = [this](PVirtualNode N) { return NextVisibleSiblingOfRaw(N) != nullptr; };
    // Entry I (from the end) belongs to the ancestor I levels up.
    PVirtualNode Run = Node;
    int I = Count - 1;
    if (Level > 0) {
        LineImage[I] = HasVisibleNext(Node) ? ltTopDownRight : ltTopRight;
        --I;
        Run = Node->Parent;
        while (Run->Parent != FRoot && I >= (ShowRoot ? 1 : 0)) {
            LineImage[I] = HasVisibleNext(Run) ? ltTopDown : ltNone;
            --I;
            Run = Run->Parent;
        }
    }
    if (ShowRoot) {
        if (Level > 0) {
            LineImage[0] = HasVisibleNext(Run) ? ltTopDown : ltNone;
        } else {
            // The connector of a top-level node depends on its visible siblings: first of several
            // gives ltBottomRight, the only one gives ltRight, one in the middle gives
            // ltTopDownRight, and the last gives ltTopRight.
            const bool First = PreviousVisibleSiblingOfRaw(Node) == nullptr;
            const bool Last = !HasVisibleNext(Node);
            if (First && !Last)
                LineImage[0] = ltBottomRight;
            else if (First && Last)
                LineImage[0] = ltRight;
            else if (!First && !Last)
                LineImage[0] = ltTopDownRight;
            else
                LineImage[0] = ltTopRight;
        }
    }
    return Selected;
}
