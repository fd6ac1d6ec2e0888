// The tree's input: the window procedure and the handlers of the window's
// messages, keyboard navigation with the selection rules after each key,
// check boxes by key and by mouse, the press/release/double-click state
// machine (clear-pending, the rubber band, edit start by a slow second
// click, drag start past a threshold), hot tracking and incremental search.

#include "common/vtree/VTree.h"

#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace {

// The tree's window timers by number.
constexpr UINT_PTR ExpandTimer = 1;
// The edit timer fires DoEdit once FEditDelay has passed after a release over the focused,
// selected node. A new press, a double click, a shown popup menu, focus loss and cancel mode all
// kill it.
constexpr UINT_PTR EditTimer = 2;
// The scroll timer first runs as the wait near an edge while tsScrollPending is set. WMTimer then
// restarts it at FAutoScrollInterval for the scrolling itself.
constexpr UINT_PTR ScrollTimer = 4;
// Both change timers end in ChangeTimerExpired, which gets the id and tells them apart.
constexpr UINT_PTR ChangeTimer = 5;
constexpr UINT_PTR StructureChangeTimer = 6;
// The search timer is restarted for FSearchTimeout after every search key. When it fires, the
// search ends and its buffer and last hit are forgotten.
constexpr UINT_PTR SearchTimer = 7;

// WM_GETDLGCODE: arrows and characters always, Tab with WantTabs.
constexpr LRESULT TreeDialogCode = DLGC_WANTARROWS | DLGC_WANTCHARS;

// The class library's skinning code asks a control whether it may
// subclass it; the tree refuses.
constexpr UINT CM_DENYSUBCLASSING = CM_BASE + 2000;

// Maps each of the three check appearances to its pressed form, so calling it twice does no harm.
// A state outside the three pairs comes back unchanged.
TCheckState PressedState(TCheckState State)
{
    switch (State) {
    case csUncheckedNormal:
    case csUncheckedPressed: return csUncheckedPressed;
    case csCheckedNormal:
    case csCheckedPressed: return csCheckedPressed;
    case csMixedNormal:
    case csMixedPressed: return csMixedPressed;
    }
    return State;
}

// The inverse of PressedState. A box pressed on key or mouse down gets its normal look back on
// release, whatever it showed before.
TCheckState UnpressedState(TCheckState State)
{
    switch (State) {
    case csUncheckedNormal:
    case csUncheckedPressed: return csUncheckedNormal;
    case csCheckedNormal:
    case csCheckedPressed: return csCheckedNormal;
    case csMixedNormal:
    case csMixedPressed: return csMixedNormal;
    }
    return State;
}

// Shift, Ctrl and Alt of a mouse message (Alt from the keyboard).
TShiftState MouseShiftState(UINT Keys)
{
    // The intersection keeps only these three modifiers out of whatever KeysToShiftState reports.
    return KeysToShiftState(Keys) * TShiftState{ssShift, ssAlt, ssCtrl};
}

// These keys go to HandleNavigationKey and every other key goes to HandleOtherKey. Backspace and
// Tab count as moves: Backspace goes to the parent and Tab goes to the next cell.
bool IsNavigationKey(Word Key)
{
    switch (Key) {
    case VK_BACK:
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return true;
    default: return false;
    }
}

// The typed character decides for the keys that type '*', '+', '-' and
// '/' (the main keyboard's too): they act as the numeric pad's keys.
Word NumericPadKey(Word Key, Word TypedChar)
{
    // For example, a key whose pending WM_CHAR is '+' is handled as VK_ADD whatever its virtual
    // key is. A TypedChar of 0, meaning no pending character, keeps Key as it is.
    switch (TypedChar) {
    case '*': return VK_MULTIPLY;
    case '+': return VK_ADD;
    case '-': return VK_SUBTRACT;
    case '/': return VK_DIVIDE;
    default: return Key;
    }
}

}  // namespace

// ---- window procedure -----------------------------------------------------------------------

void TBaseVirtualTree::WndProc(TMessage& Message)
{
    // WParam holds the states to enter and LParam the states to leave, as bit masks. Only the four
    // validation states travel this way: bit 1 is tsStopValidation, 2 tsUseCache, 4 tsValidating
    // and 8 tsValidationNeeded.
    if (Message.Msg == WM_VTSTATECHANGE) {
        auto FromBits = [](uint64_t Bits) {
            TVirtualTreeStates S;
            if (Bits & 1)
                S.Include(tsStopValidation);
            if (Bits & 2)
                S.Include(tsUseCache);
            if (Bits & 4)
                S.Include(tsValidating);
            if (Bits & 8)
                S.Include(tsValidationNeeded);
            return S;
        };
        // For example, WParam 4 with LParam 8 enters tsValidating and leaves tsValidationNeeded in
        // one ChangeState call.
        ChangeState(FromBits(static_cast<uint64_t>(Message.WParam)),
                    FromBits(static_cast<uint64_t>(Message.LParam)));
        return;
    }
    // A result of 1 answers the skinning query with a refusal, and the message goes no further.
    if (Message.Msg == CM_DENYSUBCLASSING) {
        Message.Result = 1;
        return;
    }
    // Hint requests are answered by HintFor through CMHintShow and never reach the class library.
    if (Message.Msg == CM_HINTSHOW) {
        CMHintShow(Message);
        return;
    }
    if (Message.Msg == CM_HINTSHOWPAUSE) {
        // Tooltips come at once.
        TCMHintShowPause Pause(Message);
        // Pause points at the delay the class library will wait before showing the hint. Only
        // tooltip mode sets it to zero; the other hint modes keep the default, and the message is
        // consumed either way.
        if (FHintMode == hmTooltip && Pause.Pause)
            *Pause.Pause = 0;
        return;
    }
    // A message that HandleWindowRequest takes ends here, before the header or the class library
    // sees it.
    if (HandleWindowRequest(Message))
        return;
    // The header sees the window's messages first (its drags and resizing
    // take the mouse wherever it is).
    if (FHeader && !Destroying() && FHeader->HandleMessage(Message))
        return;
    // At design time the press goes through the usual path so that the designer keeps its own
    // mouse handling.
    const bool Design = ComponentState().Contains(csDesigning);
    if (!Design && (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) &&
        DragMode() == dmAutomatic && DragKind() == dkDrag) {
        // The class library would start its own drag on the press; the tree
        // decides itself whether and when a drag starts.
        TControlState S = ControlState();
        // Dispatch hands the message straight to the tree's own button handler and skips
        // inherited::WndProc. The control state still records the held button here.
        S.Include(csLButtonDown);
        SetControlState(S);
        Dispatch(Message);
        return;
    }
    // A press on the border or a scroll bar also focuses the tree; the message then continues to
    // the class library.
    if (Message.Msg == WM_NCLBUTTONDOWN || Message.Msg == WM_NCRBUTTONDOWN ||
        Message.Msg == WM_NCMBUTTONDOWN) {
        if (HandleAllocated() && !Focused() && CanFocus())
            ::SetFocus(Handle());
    }
    inherited::WndProc(Message);
}

// Adds one run-time rule to the inherited one: the parent form must be enabled and visible. A tree
// without a parent form, or at design time, follows only the inherited rule.
bool TBaseVirtualTree::CanFocus()
{
    if (!inherited::CanFocus())
        return false;
    if (ComponentState().Contains(csDesigning))
        return true;
    TCustomForm* Form = GetParentForm(this);
    return !Form || (Form->Enabled() && Form->Visible());
}

// ---- timers, focus, dialog code -------------------------------------------------------------

void TBaseVirtualTree::WMTimer(TWMTimer& Message)
{
    // Each known timer id has its own branch; any other id goes to the class library.
    switch (Message.TimerID) {
    case ExpandTimer:
        DoDragExpand();
        return;
    case EditTimer:
        DoEdit();
        return;
    case ScrollTimer:
        // The first tick after the delay starts scrolling at the interval.
        if (FStates.Contains(tsScrollPending)) {
            // The wait near an edge is over, and the mouse may have rested
            // there since: the directions are found for where it is now.
            if (FScrollDirections.Empty() && !FStates.Contains(tsWheelPanning) &&
                !FStates.Contains(tsWheelScrolling)) {
                TPoint P;
                GetCursorPos(P);
                P = ScreenToClient(P);
                FScrollDirections = DetermineScrollDirections(P.X, P.Y);
                if (FScrollDirections.Empty()) {
                    // A tick before the delay is over keeps waiting; a mouse
                    // gone from the edge ends the wait.
                    if (FScrollStartTime != 0 && CanAutoScroll())
                        return;
                    // With the timer gone and both scroll states cleared, the next move near an
                    // edge starts a fresh wait.
                    KillTimerFor(ScrollTimer);
                    ChangeState({}, {tsScrollPending, tsScrolling});
                    return;
                }
            }
            // The hint is cancelled before the content starts moving under it.
            Application->CancelHint();
            // The timer is restarted so that its period changes from the edge delay to the
            // scrolling interval. Moving from pending to scrolling makes later ticks skip this
            // block.
            KillTimerFor(ScrollTimer);
            SetTimerFor(ScrollTimer, FAutoScrollInterval);
            ChangeState({tsScrolling}, {tsScrollPending});
        }
        // Every tick scrolls one step, including the tick that ends the wait.
        AutoScrollTick();
        return;
    case ChangeTimer:
    case StructureChangeTimer:
        ChangeTimerExpired(static_cast<UINT_PTR>(Message.TimerID));
        return;
    case SearchTimer:
        // The search timer is one-shot: it is killed on its first tick, and the search ends with
        // an empty buffer and no last hit.
        KillTimerFor(SearchTimer);
        ChangeState({}, {tsIncrementalSearching});
        FSearchBuffer.clear();
        FLastSearchNode = nullptr;
        return;
    default:
        inherited::WMTimer(Message);
        return;
    }
}

void TBaseVirtualTree::WMGetDlgCode(TMessageRecord& Message)
{
    // With FWantTabs the dialog manager leaves Tab to the tree, and HandleNavigationKey moves
    // between cells. Without it, Tab moves the focus to the next control.
    Message.Result = TreeDialogCode | (FWantTabs ? LRESULT(DLGC_WANTTAB) : 0);
}

void TBaseVirtualTree::WMSetFocus(TWMSetFocus& Message)
{
    inherited::WMSetFocus(Message);
    // The selection is drawn differently with and without focus, so the whole tree is repainted.
    // Only a tree with no selection and ghosting turned on skips this.
    if (FSelectionCount > 0 || !FOptions->PaintOptions().Contains(toGhostedIfUnfocused))
        InvalidateTree();
}

void TBaseVirtualTree::WMKillFocus(TWMKillFocus& Message)
{
    inherited::WMKillFocus(Message);
    // Losing the focus ends wheel panning and stops the timers, including timer number 3. It also
    // empties the search buffer.
    EndWheelPanning();
    for (UINT_PTR Id : {ExpandTimer, EditTimer, UINT_PTR(3), ScrollTimer, SearchTimer})
        KillTimerFor(Id);
    FSearchBuffer.clear();
    // Clearing the button-down states here means a button released while another window has the
    // focus does not leave the tree believing it is still held.
    ChangeState({}, {tsEditPending, tsIncrementalSearching, tsLeftButtonDown, tsMiddleButtonDown,
                     tsOLEDragPending, tsRightButtonDown, tsScrolling, tsScrollPending,
                     tsVCLDragPending});
    // With no selection and ghosting on, only the focused node's row is repainted; in every other
    // case the whole tree is.
    if (FSelectionCount == 0 && FOptions->PaintOptions().Contains(toGhostedIfUnfocused))
        InvalidateNode(FFocusedNode);
    else
        InvalidateTree();
}

// Cancel mode stops the same timers as focus loss. It also forgets the last search hit and ends
// the rubber band, but it leaves the button-down states alone.
void TBaseVirtualTree::WMCancelMode(TMessageRecord& Message)
{
    for (UINT_PTR Id : {ExpandTimer, EditTimer, UINT_PTR(3), ScrollTimer, SearchTimer})
        KillTimerFor(Id);
    FSearchBuffer.clear();
    FLastSearchNode = nullptr;
    ChangeState({}, {tsClearPending, tsDrawSelPending, tsDrawSelecting, tsEditPending,
                     tsIncrementalSearching, tsOLEDragPending, tsVCLDragPending});
    inherited::WMCancelMode(Message);
}

void TBaseVirtualTree::WMContextMenu(TMessageRecord& Message)
{
    // A context menu cancels pending click work such as a deferred clear, an edit or a drag. When
    // DoPopupMenu has already shown a menu (tsPopupMenuShown), the class library does not show one
    // a second time.
    ChangeState({}, {tsClearPending, tsEditPending, tsOLEDragPending, tsVCLDragPending});
    if (!FStates.Contains(tsPopupMenuShown))
        inherited::WMContextMenu(Message);
}

void TBaseVirtualTree::WMNCHitTest(TWMNCHitTest& Message)
{
    // A point over the visible header reports HTBORDER in place of the inherited result. At design
    // time, or with the header hidden, the inherited result stands.
    inherited::WMNCHitTest(Message);
    if (ComponentState().Contains(csDesigning) || !FHeader->Options().Contains(hoVisible))
        return;
    const TPoint P = ScreenToClient(TPoint{Message.XPos, Message.YPos});
    if (FHeader->InHeader(P))
        Message.Result = HTBORDER;
}

// The cursor is set here only for the tree's own window, outside design time and panning. The
// header is asked first, then the hot cursor, then DoGetCursor, which has the last word. A result
// of 1 tells the system that the cursor is set.
void TBaseVirtualTree::WMSetCursor(TWMSetCursor& Message)
{
    const bool Panning = FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling);
    if (Message.CursorWnd != Handle() || ComponentState().Contains(csDesigning) || Panning) {
        inherited::WMSetCursor(Message);
        return;
    }
    // The message is copied into a raw TMessage for the header's generic handler, and the header's
    // result is copied back.
    TMessage Raw = Message;
    if (FHeader->HandleMessage(Raw)) {
        Message.Result = Raw.Result;
        return;
    }
    TCursor NewCursor = Cursor();
    // A cursor set for the whole screen keeps the hot cursor out. The hot cursor also needs hot
    // tracking on, a hot node and an FHotCursor other than crDefault.
    if (Screen->Cursor() == crDefault) {
        if (FOptions->PaintOptions().Contains(toHotTrack) && FHotNode && FHotCursor != crDefault)
            NewCursor = FHotCursor;
    }
    NewCursor = DoGetCursor(NewCursor);
    ::SetCursor(Screen->Cursors(NewCursor));
    Message.Result = 1;
}

void TBaseVirtualTree::CMFontChanged(TMessageRecord& Message)
{
    inherited::CMFontChanged(Message);
    // The header follows the tree's font.
    if (FHeader)
        FHeader->ParentFontChanged();
}

// Leaving the window ends auto-scrolling unless panning is under way, since panning goes on with
// the mouse outside. The hot node is cleared with DoHotChange(old, nullptr) and repainted, and the
// header forgets the mouse.
void TBaseVirtualTree::CMMouseLeave(TMessageRecord& Message)
{
    const bool Panning = FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling);
    if (!Panning) {
        KillTimerFor(ScrollTimer);
        ChangeState({}, {tsScrollPending, tsScrolling});
    }
    ChangeState({}, {tsHint});
    if (FHotNode) {
        DoHotChange(FHotNode, nullptr);
        InvalidateNode(FHotNode);
        FHotNode = nullptr;
    }
    FHeader->ForgetMouse();
    inherited::CMMouseLeave(Message);
}

// ---- keyboard -------------------------------------------------------------------------------

void TBaseVirtualTree::WMKeyDown(TWMKey& Message)
{
    // The class library's handling (OnKeyDown) first; a consumed key ends
    // here.
    if (DoKeyDown(Message) || Message.CharCode == 0)
        return;
    Word CharCode = Message.CharCode;
    TShiftState Shift = KeyDataToShiftState(Message.KeyData);
    // DoKeyAction has the last say: when it returns false, the key has no tree action at all.
    if (!DoKeyAction(CharCode, Shift))
        return;
    // The character the key types follows as WM_CHAR.
    Word TypedChar = 0;
    // PM_NOREMOVE only looks at the WM_CHAR that the key produced, so WMChar still receives it.
    // Only the low byte of the character is kept.
    MSG Pending;
    if (HandleAllocated() && PeekMessage(Pending, Handle(), WM_CHAR, WM_CHAR, PM_NOREMOVE))
        TypedChar = static_cast<Word>(Pending.wParam & 0xFF);
    HandleKeyDown(CharCode, Shift, TypedChar);
}

// Any key other than Space cancels a pending Space check. The box returns to its unpressed look,
// the pending new state is dropped, and WMKeyUp later finds no tsKeyCheckPending.
void TBaseVirtualTree::HandleKeyDown(Word CharCode, TShiftState Shift, Word TypedChar)
{
    if (FStates.Contains(tsKeyCheckPending) && CharCode != VK_SPACE) {
        ChangeState({}, {tsKeyCheckPending});
        if (FCheckNode) {
            FCheckNode->CheckState = UnpressedState(CheckState(FCheckNode));
            RepaintNode(FCheckNode);
            FCheckNode = nullptr;
        }
    }
    if (IsNavigationKey(CharCode)) {
        HandleNavigationKey(CharCode, Shift);
        return;
    }
    HandleOtherKey(NumericPadKey(CharCode, TypedChar), Shift);
}

// Walks the visible columns in one direction until the host accepts the focus in one of them
// through DoFocusChanging, or until NoColumn is reached. For example, with columns 0 to 2, End
// starts at 2 and goes backward; if the host refuses 2 and accepts 1, the result is 1.
TColumnIndex TBaseVirtualTree::AcceptedColumn(PVirtualNode Node, TColumnIndex Column,
                                              bool Forward)
{
    while (Column > NoColumn &&
           !DoFocusChanging(FFocusedNode, Node, FFocusedColumn, Column))
        Column = Forward ? FHeader->NextVisibleColumn(Column)
                         : FHeader->PreviousVisibleColumn(Column);
    return Column;
}

// A null node does nothing. A move that changes only the column is done here without refocusing
// the node: the row is invalidated, the column is set, the row is scrolled into view and the host
// is told. Any other move goes to FocusNodeAndColumn.
void TBaseVirtualTree::FocusByKey(PVirtualNode Node, TColumnIndex Column)
{
    if (!Node)
        return;
    const bool Changed = Node != FFocusedNode || Column != FFocusedColumn;
    if (Column != FFocusedColumn && Node == FFocusedNode) {
        // Only the column moves: the host was asked for it.
        InvalidateNode(Node);
        FFocusedColumn = Column;
        ScrollIntoView(Node, FOptions->SelectionOptions().Contains(toCenterScrollIntoView),
                       !FOptions->AutoOptions().Contains(toDisableAutoscrollOnFocus));
        if (Changed)
            DoFocusChange(FFocusedNode, FFocusedColumn);
        return;
    }
    FocusNodeAndColumn(Node, Column);
}

// First works out the modifiers and the flags that decide the selection, then moves the focus by
// key. After that, one shared block applies the selection rules to wherever the focus ended up. A
// key that scrolls leaves the focus, and therefore the selection, where they were.
void TBaseVirtualTree::HandleNavigationKey(Word CharCode, TShiftState Shift)
{
    const TVTSelectionOptions Selection = FOptions->SelectionOptions();
    const bool MultiSelect = Selection.Contains(toMultiSelect);
    const bool Ctrl = Shift.Contains(ssCtrl);
    const bool NoModifier = !Shift.Contains(ssShift) && !Ctrl && !Shift.Contains(ssAlt);
    // Shift extends the selection only with multiselect and no editor open.
    const bool Extending = Shift.Contains(ssShift) && MultiSelect && !EditingActive();
    const bool PageOrEnd =
        CharCode == VK_PRIOR || CharCode == VK_NEXT || CharCode == VK_END || CharCode == VK_HOME;
    // Shift with Page Up, Page Down, Home or End selects the whole range from the old focus to the
    // new one. Shift+Left may also force a range further down.
    bool ForceRange = PageOrEnd && Extending;
    // A range, or a selection of several nodes, can change many rows, so the whole tree is
    // repainted afterwards.
    const bool RepaintAll = ForceRange || FSelectionCount > 1;
    const bool GridMode = FOptions->MiscOptions().Contains(toGridExtensions);
    // For example, a plain Down clears the selection, while Shift+Down in multiselect keeps it. In
    // grid mode, any key without Shift clears. Backspace and Tab always clear, and so does any key
    // without multiselect.
    const bool Clearing = NoModifier || (GridMode && !Shift.Contains(ssShift)) || !MultiSelect ||
                          CharCode == VK_BACK || CharCode == VK_TAB;
    PVirtualNode LastFocused = FFocusedNode;
    // With a modifier and no focused node, the first visible node stands in for the old focus so
    // that a range starts at the top.
    if (!LastFocused && !NoModifier)
        LastFocused = FirstVisibleNode();
    // With no anchor yet, the first selected node becomes the anchor, or the first node when
    // nothing is selected.
    if (!FRangeAnchor)
        FRangeAnchor = FSelectionCount > 0 ? FirstSelectedNode() : FirstNode();
    const TColumnIndex Column = FFocusedColumn;
    const bool Columns = FHeader->UseColumns();
    const bool ExtendedFocus = Selection.Contains(toExtendedFocus);

    // A node the move leaves behind on the way back to the anchor leaves
    // the selection.
    auto ShrinkTowardsAnchor = [&](bool BelowAnchor) {
        if (!Extending || !FFocusedNode || !FRangeAnchor || FFocusedNode == FRangeAnchor)
            return;
        // For example, with the anchor at row 5 and the focus at row 8, Shift+Up passes
        // BelowAnchor as true. The order is greater than 0, so row 8 leaves the selection before
        // the focus goes to row 7.
        const int Order = CompareTreeOrder(FFocusedNode, FRangeAnchor);
        if ((BelowAnchor && Order > 0) || (!BelowAnchor && Order < 0))
            RemoveSelected(FFocusedNode);
    };

    switch (CharCode) {
    case VK_BACK:
        // During a search, Backspace only marks the next WM_CHAR, which is character 8, as search
        // input, and SearchFor shortens the buffer.
        if (FStates.Contains(tsIncrementalSearching)) {
            ChangeState({tsIncrementalSearchPending}, {});
            return;
        }
        // Otherwise Backspace focuses the parent; a top-level node stays where it is.
        if (FFocusedNode && FFocusedNode->Parent != FRoot)
            FocusByKey(FFocusedNode->Parent, Column);
        break;
    case VK_TAB:
        // Tab moves only with extended focus, columns and a focused node. Without these, it only
        // goes through the selection rules below.
        if (ExtendedFocus && Columns && FFocusedNode) {
            const bool Back = Shift.Contains(ssShift);
            PVirtualNode Node = FFocusedNode;
            // Steps cell by cell. Past the last column it wraps to the first visible column of the
            // next visible node, and Shift+Tab wraps to the last column of the previous node. For
            // example, with focus at (A, 2) of columns 0 to 2, Tab finds NoColumn, moves to node
            // B, tries column 0 and stops there if the host accepts it.
            TColumnIndex Next = Back ? FHeader->PreviousVisibleColumn(Column)
                                     : FHeader->NextVisibleColumn(Column);
            while (Node) {
                if (Next <= NoColumn) {
                    Node = Back ? PreviousVisibleNode(Node) : NextVisibleNode(Node);
                    if (!Node)
                        break;
                    Next = Back ? FHeader->Columns()->GetLastVisibleColumn()
                                : FHeader->FirstVisibleColumn();
                }
                if (DoFocusChanging(FFocusedNode, Node, FFocusedColumn, Next))
                    break;
                Next = Back ? FHeader->PreviousVisibleColumn(Next)
                            : FHeader->NextVisibleColumn(Next);
            }
            // A walk that runs off the tree leaves Node null and the focus where it was.
            if (Node)
                FocusByKeyAsked(Node, Next);
        }
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        const bool Down = CharCode == VK_NEXT;
        // Ctrl+Page Up and Ctrl+Page Down scroll one client height without moving the focus. A
        // more negative offset shows content further down.
        if (Ctrl) {
            SetOffsetY(FOffsetY + (Down ? -ClientHeight() : ClientHeight()));
            break;
        }
        PVirtualNode Node = FFocusedNode;
        if (!Node) {
            // With no focused node, Page Down goes to the last visible node and Page Up to the
            // first.
            Node = Down ? LastVisibleNode() : FirstVisibleNode();
        } else {
            // Over the rows a page holds; at least one step.
            const PVirtualNode From = Node;
            // Adds row heights until a page is full, and always takes at least one step. For
            // example, with 20-pixel rows and a 100-pixel client, Page Down from row 0 reaches a
            // height of 100 at row 4, so the focus stops at row 3. At the end of the tree the loop
            // ends on the last node.
            int64_t Height = NodeHeight(Node);
            for (PVirtualNode Step = Down ? NextVisibleNode(Node) : PreviousVisibleNode(Node);
                 Step; Step = Down ? NextVisibleNode(Node) : PreviousVisibleNode(Node)) {
                Height += NodeHeight(Step);
                if (Node != From && Height >= ClientHeight())
                    break;
                Node = Step;
            }
        }
        FocusByKey(Node, Column);
        break;
    }
    case VK_HOME:
    case VK_END: {
        // Home and End pick the first or last visible column. AcceptedColumn then walks inward,
        // forward from the first column and backward from the last, to the first column the host
        // accepts.
        const bool End = CharCode == VK_END;
        PVirtualNode Target = End ? LastVisibleNode() : FirstVisibleNode();
        TColumnIndex TargetColumn = Column;
        if (Columns) {
            TargetColumn = End ? FHeader->Columns()->GetLastVisibleColumn()
                               : FHeader->FirstVisibleColumn();
            TargetColumn = AcceptedColumn(Target, TargetColumn, !End);
        }
        // Ctrl alone scrolls; with Shift the key focuses the end and extends.
        if (Ctrl && !Shift.Contains(ssShift) && !GridMode) {
            if (Target) {
                ScrollIntoView(Target, Selection.Contains(toCenterScrollIntoView),
                               !FOptions->AutoOptions().Contains(toDisableAutoscrollOnFocus));
                // The offset setter stops at the right end.
                SetOffsetX(End ? -2147483647 : 0);
            }
            break;
        }
        // Outside grid mode, Home and End go to the first or last node and keep the column. In
        // grid mode they move along the focused row, Ctrl also moves to the first or last node,
        // and full-row select keeps the old column.
        if (!GridMode) {
            FocusByKey(Target, Column);
        } else {
            PVirtualNode Node = Ctrl ? Target : FFocusedNode;
            if (!Node)
                Node = Target;
            FocusByKey(Node, Selection.Contains(toFullRowSelect) || TargetColumn <= NoColumn
                                 ? Column
                                 : TargetColumn);
        }
        break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const bool Left = CharCode == VK_LEFT;
        // Ctrl+Left and Ctrl+Right scroll horizontally by one indent step.
        if (Ctrl) {
            SetOffsetX(FOffsetX + (Left ? 1 : -1) * static_cast<int>(FIndent));
            break;
        }
        // In grid mode with extended focus, Left and Right move between the cells of the focused
        // row and skip columns the host refuses. At the first or last accepted column, nothing
        // moves.
        if (GridMode && ExtendedFocus) {
            if (FFocusedNode && Columns) {
                TColumnIndex Next = Left ? FHeader->PreviousVisibleColumn(Column)
                                         : FHeader->NextVisibleColumn(Column);
                Next = AcceptedColumn(FFocusedNode, Next, !Left);
                if (Next > NoColumn)
                    FocusByKeyAsked(FFocusedNode, Next);
            }
            break;
        }
        if (!FFocusedNode) {
            FocusByKey(FirstVisibleNode(), Column);
            break;
        }
        PVirtualNode Node = FFocusedNode;
        // The node is initialized first so that vsHasChildren and vsExpanded are valid before the
        // choice below.
        if (!Node->Has(vsInitialized))
            InitializeNode(Node);
        if (Left) {
            // A plain Left on an expanded node collapses it. Otherwise, or with a modifier, Left
            // moves to the parent, and a top-level node stays where it is.
            if (Node->Has(vsExpanded) && Node->Has(vsHasChildren) && NoModifier) {
                ToggleNode(Node);
                break;
            }
            if (Node->Parent == FRoot)
                break;
            // With Shift, a first child that lies after the anchor leaves the selection as the
            // focus goes up. In any other case the range from the node up to its parent is forced.
            if (Extending) {
                if (!Node->PrevSibling && FRangeAnchor &&
                    CompareTreeOrder(Node, FRangeAnchor) > 0)
                    RemoveSelected(Node);
                else
                    ForceRange = true;
            }
            FocusByKey(Node->Parent, Column);
        } else {
            // A plain Right on a collapsed node with children expands it. An expanded node passes
            // the focus to its first visible child, and a leaf stays where it is.
            if (!Node->Has(vsExpanded) && Node->Has(vsHasChildren) && NoModifier) {
                ToggleNode(Node);
                break;
            }
            PVirtualNode Child = Node->Has(vsExpanded) ? FirstVisibleChildOf(Node) : nullptr;
            if (!Child)
                break;
            ShrinkTowardsAnchor(false);
            FocusByKey(Child, Column);
        }
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        const bool Down = CharCode == VK_DOWN;
        // Ctrl+Up and Ctrl+Down scroll by one default node height and leave the focus where it is.
        if (Ctrl) {
            SetOffsetY(FOffsetY + (Down ? -1 : 1) * static_cast<int>(FDefaultNodeHeight));
            break;
        }
        // An open editor must finish first; if it cannot, the arrow key does nothing.
        if (!FinishEditing())
            break;
        PVirtualNode Node = nullptr;
        if (!FFocusedNode)
            Node = Down ? FirstVisibleNode() : LastVisibleNode();
        else
            Node = Down ? NextVisibleNode(FFocusedNode) : PreviousVisibleNode(FFocusedNode);
        // At the end of the list the focus stays, and only its row is repainted.
        if (!Node) {
            InvalidateNode(FFocusedNode);
            break;
        }
        ShrinkTowardsAnchor(!Down);
        // With columns and no focused column, the arrow keys put the focus into the main column.
        const TColumnIndex NewColumn =
            Column == NoColumn && Columns ? FHeader->MainColumn() : Column;
        FocusByKey(Node, NewColumn);
        break;
    }
    default:
        break;
    }

    // The selection after the move.
    if (Clearing && (FFocusedNode != LastFocused || FSelectionCount != 1))
        UnselectAll();
    // The anchor and the last selection level follow only unmodified moves, so a later Shift move
    // extends from this node.
    if (NoModifier && FFocusedNode) {
        FRangeAnchor = FFocusedNode;
        FLastSelectionLevel = static_cast<int>(NodeLevel(FFocusedNode));
    }
    if (ForceRange && FFocusedNode && LastFocused && FFocusedNode != LastFocused)
        ToggleRange(LastFocused, FFocusedNode);
    // The focused node joins the selection when the focus moved or the selection was cleared. A
    // Ctrl scroll moves neither, so nothing is added.
    if (FFocusedNode && (FFocusedNode != LastFocused || Clearing) &&
        !FFocusedNode->Has(vsSelected))
        AddToSelection(FFocusedNode);
    if (RepaintAll)
        InvalidateTree();
}

// Used where the host has already accepted the move, so DoFocusChanging is not asked again. The
// old and new rows are both repainted, and the host hears DoFocusChange once.
void TBaseVirtualTree::FocusByKeyAsked(PVirtualNode Node, TColumnIndex Column)
{
    // The host already accepted the move: node and column change together.
    const bool Changed = Node != FFocusedNode || Column != FFocusedColumn;
    if (!Changed)
        return;
    InvalidateNode(FFocusedNode);
    FFocusedColumn = Column;
    DoFocusNode(Node, false);
    InvalidateNode(FFocusedNode);
    ScrollIntoView(FFocusedNode, FOptions->SelectionOptions().Contains(toCenterScrollIntoView),
                   !FOptions->AutoOptions().Contains(toDisableAutoscrollOnFocus));
    DoFocusChange(FFocusedNode, FFocusedColumn);
}

// During a search, '*', '+', '-' and '/' become search characters instead of tree commands.
// SearchCharacter only sets tsIncrementalSearchPending, so the next WM_CHAR feeds the search.
void TBaseVirtualTree::HandleOtherKey(Word CharCode, TShiftState Shift)
{
    const bool Searching = FStates.Contains(tsIncrementalSearching);
    const bool Ctrl = Shift.Contains(ssCtrl);
    const bool CtrlShift = Ctrl && Shift.Contains(ssShift);
    auto SearchCharacter = [this] { ChangeState({tsIncrementalSearchPending}, {}); };
    switch (CharCode) {
    case VK_MULTIPLY:
        if (Searching)
            SearchCharacter();
        else if (FFocusedNode)
            ExpandAll(FFocusedNode);
        return;
    case VK_ADD:
        if (Searching)
            SearchCharacter();
        else if (CtrlShift)
            ExpandAll(nullptr);
        else if (Ctrl)
            FHeader->AutoFitColumns();
        else if (FFocusedNode && !FFocusedNode->Has(vsExpanded))
            ToggleNode(FFocusedNode);
        return;
    case VK_SUBTRACT:
        if (Searching)
            SearchCharacter();
        else if (CtrlShift)
            CollapseAll(nullptr);
        else if (Ctrl)
            FHeader->RestoreColumns();
        else if (FFocusedNode && FFocusedNode->Has(vsExpanded))
            ToggleNode(FFocusedNode);
        return;
    case VK_DIVIDE:
        if (Searching)
            SearchCharacter();
        else if (FFocusedNode)
            CollapseAll(FFocusedNode);
        return;
    case 'A':
        // Ctrl+A selects all nodes. Ctrl+Alt+A does nothing. A plain 'A' falls through to the
        // search.
        if (Ctrl && !Shift.Contains(ssAlt)) {
            SelectAll(false);
            return;
        }
        break;
    case VK_ESCAPE:
        // Escape ends a rubber band first; only when no rubber band is active does it cancel an
        // open editor.
        if (RubberBandActive()) {
            ChangeState({}, {tsDrawSelPending, tsDrawSelecting});
            InvalidateTree();
        } else if (EditingActive()) {
            AbortEditing();
        }
        return;
    case VK_SPACE:
        // Space toggles the focused node's box when checks are on, the node is enabled and no
        // other check is pending. The box looks pressed until WMKeyUp sets FPendingCheckState.
        // When the conditions fail, Space falls through to the search as character 32; when
        // DoChecking refuses, it ends here.
        if (FOptions->MiscOptions().Contains(toCheckSupport) && FFocusedNode &&
            FFocusedNode->CheckType != ctNone && !FFocusedNode->Has(vsDisabled) &&
            !FStates.Contains(tsKeyCheckPending) && !FStates.Contains(tsMouseCheckPending)) {
            TCheckState New = NextCheckStateFor(CheckType(FFocusedNode), CheckState(FFocusedNode));
            if (DoChecking(FFocusedNode, New)) {
                ChangeState({tsKeyCheckPending}, {});
                FCheckNode = FFocusedNode;
                FPendingCheckState = New;
                FCheckNode->CheckState = PressedState(CheckState(FCheckNode));
                RepaintNode(FCheckNode);
            }
            return;
        }
        break;
    case VK_APPS:
        // The Apps key opens the menu at the right edge of the focused text, clipped to the
        // column's right bound and centred vertically. For example, text from 40 to 180 in a
        // column ending at 150 opens the menu at x 150.
        if (FFocusedNode) {
            TRect R = NodeDisplayRect(FFocusedNode, FFocusedColumn, true);
            int Right = ClientWidth();
            if (FHeader->UseColumns() && FHeader->Columns()->IsValidColumn(FFocusedColumn)) {
                int L = 0;
                FHeader->Columns()->GetColumnBounds(FFocusedColumn, L, Right);
            }
            DoPopupMenu(FFocusedNode, FFocusedColumn,
                        TPoint{std::min(R.Right, Right), R.Top + (R.Bottom - R.Top) / 2});
        }
        return;
    case VK_F1:
        ShowHelpForFocus();
        return;
    case VK_F2:
        // F2 starts editing only with no modifier held.
        if (Shift.Empty() && FFocusedNode && CanEditNode(FFocusedNode, FFocusedColumn)) {
            FEditColumn = FFocusedColumn;
            StartEditing(FFocusedNode, FFocusedColumn);
        }
        return;
    default:
        break;
    }
    // Any remaining key with a code of 32 or more, without Ctrl or Alt, arms the search for its
    // character.
    if (!Ctrl && !Shift.Contains(ssAlt) && CharCode >= 32)
        SearchCharacter();
}

// The host is asked for a help context for the focused node and then each of its parents, until
// one answers with a value other than 0. Then the controls' own HelpContext values are tried, up
// the parent chain. A context of 0 shows no help.
void TBaseVirtualTree::ShowHelpForFocus()
{
    if (!OnGetHelpContext.Assigned())
        return;
    int Context = 0;
    for (PVirtualNode Node = FFocusedNode; Node && Node != FRoot && Context == 0;
         Node = Node->Parent)
        OnGetHelpContext(this, Node, FFocusedColumn, Context);
    for (TControl* Control = this; Control && Context == 0; Control = Control->Parent())
        Context = Control->HelpContext();
    if (Context != 0 && Application)
        Application->HelpContext(Context);
}

// Releasing Space completes a key check: the box loses its pressed look.
void TBaseVirtualTree::WMKeyUp(TWMKey& Message)
{
    inherited::WMKeyUp(Message);
    if (Message.CharCode != VK_SPACE || !FStates.Contains(tsKeyCheckPending))
        return;
    ChangeState({}, {tsKeyCheckPending});
    PVirtualNode Node = FCheckNode;
    FCheckNode = nullptr;
    if (!Node)
        return;
    // Released over another node (the focus moved): the box only comes up.
    Node->CheckState = UnpressedState(CheckState(Node));
    // The new state is set only if the focus is still on the node that was pressed.
    if (Node == FFocusedNode)
        SetCheckState(Node, FPendingCheckState);
    RepaintNode(Node);
}

void TBaseVirtualTree::WMChar(TWMKey& Message)
{
    // The pending flag routes exactly one character to the search and is cleared before it is
    // used; the class library still sees the character.
    if (FStates.Contains(tsIncrementalSearchPending)) {
        ChangeState({}, {tsIncrementalSearchPending});
        IncrementalSearchKey(Message.CharCode);
    }
    inherited::WMChar(Message);
}

// ---- incremental search ---------------------------------------------------------------------

void TBaseVirtualTree::IncrementalSearchKey(Word CharCode)
{
    // The running time-out is stopped first so that it cannot end the search while this key is
    // handled.
    KillTimerFor(SearchTimer);
    // With searching turned off, the key does nothing and no timer is restarted.
    if (FIncrementalSearch == isNone)
        return;
    // The time-out elapsed while no timer message came (a busy loop, or no
    // loop at all): the search starts over as if it had.
    if (FStates.Contains(tsIncrementalSearching) &&
        GetTickCount() - FLastSearchTick >= FSearchTimeout) {
        ChangeState({}, {tsIncrementalSearching});
        FSearchBuffer.clear();
        FLastSearchNode = nullptr;
    }
    FLastSearchTick = GetTickCount();
    // A CharCode of 0 only restarts the time-out.
    if (CharCode != 0)
        SearchFor(CharCode);
    SetTimerFor(SearchTimer, FSearchTimeout);
}

// Takes one step in the order of the current search mode and wraps around the ends. A null node,
// or a step past the last node, gives the first node when going forward and the last node when
// going backward. With searching off, the result is null.
PVirtualNode TBaseVirtualTree::SearchStep(PVirtualNode Node, bool Forward)
{
    switch (FIncrementalSearch) {
    case isAll:
        if (Node)
            Node = Forward ? NextNode(Node) : PreviousNode(Node);
        return Node ? Node : (Forward ? FirstNode() : LastNode());
    case isInitializedOnly:
        if (Node)
            Node = Forward ? NextNodeRaw(Node) : PreviousNodeRaw(Node);
        return Node ? Node : (Forward ? FirstNodeRaw() : LastNodeRaw());
    case isVisibleOnly:
        if (Node)
            Node = Forward ? NextVisibleNode(Node) : PreviousVisibleNode(Node);
        return Node ? Node : (Forward ? FirstVisibleNode() : LastVisibleNode());
    case isNone:
        break;
    }
    return nullptr;
}

void TBaseVirtualTree::SearchFor(Word CharCode)
{
    ChangeState({tsIncrementalSearching}, {});
    // The character arrives as a CP1251 byte and is compared in UTF-16.
    const char16_t NewChar =
        static_cast<char16_t>(cp1251::ToUnicode(static_cast<unsigned char>(CharCode & 0xFF)));
    const bool IsBack = NewChar == 8;
    // A Backspace with one character or none in the buffer changes nothing and searches nothing.
    if (IsBack && FSearchBuffer.size() <= 1)
        return;
    PVirtualNode Start = nullptr;
    switch (FSearchStart) {
    case ssAlwaysStartOver: break;
    case ssLastHit: Start = FLastSearchNode; break;
    case ssFocusedNode: Start = FFocusedNode; break;
    }
    // A start node that the search mode would never visit is dropped, and the walk begins at the
    // start of the order.
    if (Start && FIncrementalSearch == isInitializedOnly && !Start->Has(vsInitialized))
        Start = nullptr;
    if (Start && FIncrementalSearch == isVisibleOnly && !IsFullyVisible(Start))
        Start = nullptr;
    const PVirtualNode FirstNodeOfWalk = Start;
    // Backspace reverses the direction: with sdForward it searches backward.
    const bool Forward = (FSearchDirection == sdForward) != IsBack;

    std::u16string Text;
    // Typing the same single letter again, "a" then "a", cycles to the next node starting with "a"
    // instead of searching for "aa". The exception is a start node that matches "aa", which
    // DoIncrementalSearch reports as 0.
    bool Repeat = !IsBack && FSearchBuffer.size() == 1 && FSearchBuffer[0] == NewChar;
    if (Repeat && Start && DoIncrementalSearch(Start, FSearchBuffer + NewChar) == 0)
        Repeat = false;
    if (Repeat)
        Text = FSearchBuffer;
    else if (IsBack)
        Text = FSearchBuffer.substr(0, FSearchBuffer.size() - 1);
    else
        Text = FSearchBuffer + NewChar;
    if (IsBack)
        FSearchBuffer = Text;

    // The walk steps off the start node for an empty buffer, no start, a repeat or Backspace.
    // Otherwise it begins on the start node itself, so extending "ab" to "abc" keeps the current
    // hit if it still matches.
    if (FSearchBuffer.empty() || !Start || Repeat || IsBack)
        Start = SearchStep(Start, Forward);
    if (!Start)
        return;
    // One cycle at most: the walk stops where it began even when it began
    // at no node (a search that starts over each time).
    PVirtualNode Run = Start;
    PVirtualNode Found = nullptr;
    do {
        // A DoIncrementalSearch result of 0 means that the node matches the text.
        if (DoIncrementalSearch(Run, Text) == 0) {
            Found = Run;
            break;
        }
        Run = SearchStep(Run, Forward);
    } while (Run && Run != Start && Run != FirstNodeOfWalk);

    // A hit replaces the selection with the found node and moves the focus there, and the buffer
    // takes the new text. A miss leaves the buffer as it was, so the next character extends the
    // old text.
    if (Found) {
        UnselectAll();
        FSearchBuffer = Text;
        FLastSearchNode = Found;
        FocusNodeAndColumn(Found, FFocusedColumn);
        AddToSelection(Found);
        FLastSearchNode = Found;
        return;
    }
    if (Run && DoIncrementalSearch(Run, Text) != 0)
        MessageBeep(0);
}

// ---- mouse ----------------------------------------------------------------------------------

void TBaseVirtualTree::WMLButtonDown(TWMMouse& Message)
{
    // The button state is set before the class library and MousePressed run so that they both see
    // it.
    ChangeState({tsLeftButtonDown}, {});
    inherited::WMLButtonDown(Message);
    THitInfo Hit;
    HitTest(Message.XPos, Message.YPos, true, Hit);
    MousePressed(Message, Hit);
}

void TBaseVirtualTree::WMLButtonUp(TWMMouse& Message)
{
    // The state is cleared before MouseReleased runs, so a drag check there finds no left button
    // held.
    ChangeState({}, {tsLeftButtonDown});
    THitInfo Hit;
    HitTest(Message.XPos, Message.YPos, true, Hit);
    MouseReleased(Message, Hit);
    inherited::WMLButtonUp(Message);
}

void TBaseVirtualTree::WMLButtonDblClk(TWMMouse& Message)
{
    inherited::WMLButtonDblClk(Message);
    THitInfo Hit;
    HitTest(Message.XPos, Message.YPos, true, Hit);
    MouseDoubleClicked(Message, Hit);
}

void TBaseVirtualTree::WMMButtonDown(TWMMouse& Message)
{
    ChangeState({tsMiddleButtonDown}, {});
    // While the header drags or resizes, the press belongs to the header.
    if (FHeader->DragOrResizeActive())
        return;
    inherited::WMMButtonDown(Message);
    const bool Panning = FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling);
    bool Began = false;
    // Panning starts only when the content is larger than the client in one dimension or both.
    // With panning turned off, any panning still under way ends here.
    if (FOptions->MiscOptions().Contains(toWheelPanning) && !Panning) {
        if (FRangeX > ClientWidth() || FRangeY > ClientHeight()) {
            BeginWheelPanning(Message.Pos());
            Began = true;
        }
    } else {
        EndWheelPanning();
    }
    // A press that starts panning selects nothing: the press handling would
    // end the panning it just began.
    if (!Began && FOptions->SelectionOptions().Contains(toMiddleClickSelect)) {
        THitInfo Hit;
        HitTest(Message.XPos, Message.YPos, true, Hit);
        MousePressed(Message, Hit);
    }
}

void TBaseVirtualTree::WMMButtonUp(TWMMouse& Message)
{
    ChangeState({}, {tsMiddleButtonDown});
    if (FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling)) {
        // A click without moving keeps scrolling towards the mouse until the
        // next click; a press held while moving pans only while held.
        if (FStates.Contains(tsWheelScrolling))
            ChangeState({}, {tsWheelPanning});
        else
            EndWheelPanning();
        return;
    }
    if (FHeader->DragOrResizeActive())
        return;
    // Middle-button selection works like the left button only with toMiddleClickSelect.
    inherited::WMMButtonUp(Message);
    if (FOptions->SelectionOptions().Contains(toMiddleClickSelect)) {
        THitInfo Hit;
        HitTest(Message.XPos, Message.YPos, true, Hit);
        MouseReleased(Message, Hit);
    }
}

void TBaseVirtualTree::WMMButtonDblClk(TWMMouse& Message)
{
    inherited::WMMButtonDblClk(Message);
    if (FOptions->SelectionOptions().Contains(toMiddleClickSelect)) {
        THitInfo Hit;
        HitTest(Message.XPos, Message.YPos, true, Hit);
        MouseDoubleClicked(Message, Hit);
    }
}

void TBaseVirtualTree::WMRButtonDown(TWMMouse& Message)
{
    ChangeState({tsRightButtonDown}, {});
    if (FHeader->DragOrResizeActive())
        return;
    inherited::WMRButtonDown(Message);
    if (FOptions->SelectionOptions().Contains(toRightClickSelect)) {
        THitInfo Hit;
        HitTest(Message.XPos, Message.YPos, true, Hit);
        MousePressed(Message, Hit);
    }
}

void TBaseVirtualTree::WMRButtonUp(TWMMouse& Message)
{
    // Releasing the right button also clears tsPopupMenuShown, so the next context menu can show
    // again.
    ChangeState({}, {tsRightButtonDown, tsPopupMenuShown});
    if (FHeader->DragOrResizeActive())
        return;
    if (Application)
        Application->CancelHint();
    // When the control has a popup menu, the rubber band ends before the menu appears.
    if (RubberBandActive() && PopupMenu()) {
        ChangeState({}, {tsDrawSelPending, tsDrawSelecting});
        InvalidateTree();
    }
    // The class library shows the control's own popup menu from here.
    inherited::WMRButtonUp(Message);
    THitInfo Hit;
    HitTest(Message.XPos, Message.YPos, true, Hit);
    if (FOptions->SelectionOptions().Contains(toRightClickSelect))
        MouseReleased(Message, Hit);
    // Without a control popup menu, DoPopupMenu asks the host for a menu for the node under the
    // mouse.
    if (!PopupMenu())
        DoPopupMenu(Hit.HitNode, Hit.HitColumn, Message.Pos());
}

void TBaseVirtualTree::WMRButtonDblClk(TWMMouse& Message)
{
    inherited::WMRButtonDblClk(Message);
    if (FOptions->SelectionOptions().Contains(toRightClickSelect)) {
        THitInfo Hit;
        HitTest(Message.XPos, Message.YPos, true, Hit);
        MouseDoubleClicked(Message, Hit);
    }
}

void TBaseVirtualTree::WMMouseMove(TWMMouse& Message)
{
    TrackMouseMove(Message.Keys, Message.XPos, Message.YPos);
}

// A popup exists when the control has one or when the host supplies one for the node.
bool TBaseVirtualTree::NodeHasPopup(PVirtualNode Node, TColumnIndex Column, const TPoint& Pos)
{
    return PopupMenu() || DoGetPopupMenu(Node, Column, Pos);
}

// Handles the press of any button that selects. In order, it ends panning or a pending edit, takes
// the focus, toggles a button or presses a check box, applies the selection rules for the press,
// starts a rubber band, moves the focus, and may begin a drag. Some work is deferred to
// MouseReleased through tsClearPending and tsEditPending.
void TBaseVirtualTree::MousePressed(TWMMouse& Message, const THitInfo& HitInfo)
{
    // A press during panning only ends the panning.
    if (FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling)) {
        EndWheelPanning();
        return;
    }
    if (FStates.Contains(tsEditPending)) {
        KillTimerFor(EditTimer);
        ChangeState({}, {tsEditPending});
    }
    // An open editor must end first; if it refuses, the press is ignored.
    if (FStates.Contains(tsEditing) && !DoEndEdit())
        return;
    if (HandleAllocated() && !Focused() && CanFocus())
        ::SetFocus(Handle());
    // The click column is stored so that release and double click can check that they happened in
    // the same column.
    FHeader->Columns()->SetClickIndex(HitInfo.HitColumn);

    const TVTSelectionOptions Selection = FOptions->SelectionOptions();
    const TVTMiscOptions Misc = FOptions->MiscOptions();
    const Word Pos = HitInfo.HitPositions;
    const bool FullRowOrGrid = Selection.Contains(toFullRowSelect) || Misc.Contains(toGridExtensions);
    bool NewColumn = false;
    TColumnIndex Column = FFocusedColumn;
    // The focused column changes only on a label hit or with full-row or grid selection. Extended
    // focus takes the hit column; otherwise the main column is used.
    if ((Pos & hiOnItemLabel) || FullRowOrGrid) {
        NewColumn = HitInfo.HitColumn != FFocusedColumn;
        Column = Selection.Contains(toExtendedFocus) ? HitInfo.HitColumn : FHeader->MainColumn();
    }
    const bool NewNode = HitInfo.HitNode != FFocusedNode;
    // Alt is taken out of the shift state but remembered. An Alt press on a label does not count
    // as a label hit.
    TShiftState ShiftState = MouseShiftState(Message.Keys);
    const bool AltPressed = ShiftState.Contains(ssAlt);
    ShiftState.Exclude(ssAlt);

    const bool IsLabelHit = !AltPressed && (Pos & (hiOnItemLabel | hiOnNormalIcon)) != 0;
    // A cell hit is a full-row or grid press on a node that is outside the label, the button and
    // the check box.
    const bool IsCellHit = !AltPressed && !IsLabelHit && HitInfo.HitNode &&
                           (Pos & (hiOnItemButton | hiOnItemCheckbox)) == 0 && FullRowOrGrid;
    const bool IsAnyHit = IsLabelHit || IsCellHit;
    const bool MultiSelect = Selection.Contains(toMultiSelect);
    const bool ShiftEmpty = ShiftState.Empty();
    const bool NodeSelected = IsAnyHit && HitInfo.HitNode->Has(vsSelected);
    const bool FullRowDrag = Misc.Contains(toFullRowDrag);

    // With a full-row drag, a cell hit can start a drag too; otherwise only a label can.
    bool AutoDrag = (DragMode() == dmAutomatic || FStates.Contains(tsVCLDragging)) &&
                    (!IsCellHit || FullRowDrag);
    if (HitInfo.HitNode && !AutoDrag && DragMode() == dmManual)
        AutoDrag = DoDragAllowed(HitInfo.HitNode, Column) && (!IsCellHit || FullRowDrag);

    // A press on the expand button of a node with children only toggles it.
    if ((Pos & hiOnItemButton) && HitInfo.HitNode && HitInfo.HitNode->Has(vsHasChildren)) {
        ToggleNode(HitInfo.HitNode);
        return;
    }
    if (Pos & hiOnItemCheckbox) {
        PressCheckBox(HitInfo.HitNode);
        return;
    }
    if ((FRoot->ChildCount > 0 && ShiftEmpty) || FSelectionCount == 0) {
        if (HitInfo.HitNode)
            FLastSelectionLevel = static_cast<int>(NodeLevel(HitInfo.HitNode));
        else if (PVirtualNode Last = LastVisibleNodeRaw())
            FLastSelectionLevel = static_cast<int>(NodeLevel(Last));
    }
    // A plain press on a selected node that may be dragged keeps the selection until the release.
    // Dragging a multi-selection therefore carries all of it, while a click without moving still
    // narrows it to this node.
    if (MultiSelect && ShiftEmpty && IsAnyHit && AutoDrag && NodeSelected)
        ChangeState({tsClearPending}, {});

    bool DrawAllowed = !AutoDrag;
    // A right press where a popup menu would open starts no rubber band.
    if (DrawAllowed && FStates.Contains(tsRightButtonDown) &&
        NodeHasPopup(HitInfo.HitNode, Column, Message.Pos()))
        DrawAllowed = false;

    // The selection is cleared at once for a plain multiselect press away from any node, or for a
    // hit on an unselected node, or where drawing is allowed, without modifiers or without
    // multiselect.
    if ((!(IsAnyHit || FullRowDrag) && MultiSelect && ShiftEmpty) ||
        (IsAnyHit && (!NodeSelected || DrawAllowed) && (ShiftEmpty || !MultiSelect))) {
        assert(!FStates.Contains(tsClearPending) &&
               "Pending and direct clearance are mutual exclusive!");
        // A selected hit, or an Alt press on the main column, narrows the selection to that node
        // alone. When several nodes were selected before, the whole tree repaints and Change is
        // raised.
        if (NodeSelected ||
            (AltPressed && HitInfo.HitNode && HitInfo.HitColumn == FHeader->MainColumn())) {
            const bool NeedChange = FSelectionCount > 1;
            ResetSelection();
            AddToSelectionOne(HitInfo.HitNode, true);
            if (NeedChange) {
                InvalidateTree();
                Change(nullptr);
            }
        } else {
            UnselectAll();
        }
    }

    // A plain press on the label of a node that is already selected, in the same column, arms
    // editing; the release then starts EditTimer.
    if (Focused() && ((Pos & hiOnItemLabel) || (Misc.Contains(toGridExtensions) && (Pos & hiOnItem))) &&
        NodeSelected && !NewColumn && ShiftEmpty)
        ChangeState({tsEditPending}, {});

    // A rubber band starts with multiselect, away from a label and without full-row drag, and the
    // mouse is captured. The rectangle is kept in content coordinates: a press at (30, 50) with
    // FOffsetY of -100 starts at (30, 150).
    if (!Selection.Contains(toDisableDrawSelection) && !IsLabelHit && !FullRowDrag && MultiSelect) {
        if (HandleAllocated())
            SetCapture(Handle());
        ChangeState({tsDrawSelPending}, {});
        FDrawSelShiftState = ShiftState;
        const TPoint P{Message.XPos - FOffsetX, Message.YPos - FOffsetY};
        FNewSelRect = TRect{P.X, P.Y, P.X, P.Y};
        FLastSelRect = TRect{0, 0, 0, 0};
        // A cell hit goes on to move the focus as well; a press on empty space ends here.
        if (!IsCellHit)
            return;
    }

    FLastClickPos = Message.Pos();
    // The focus moves only if the host accepts the new node and column.
    if ((IsLabelHit || IsCellHit) &&
        DoFocusChanging(FFocusedNode, HitInfo.HitNode, FFocusedColumn, Column)) {
        if (NewColumn) {
            RepaintColumn(FFocusedColumn);
            RepaintColumn(Column);
            FFocusedColumn = Column;
        }
        if (DragKind() == dkDock) {
            KillTimerFor(ScrollTimer);
            ChangeState({}, {tsScrollPending, tsScrolling});
        }
        PVirtualNode LastFocused = FFocusedNode;
        if (NewNode || NewColumn)
            DoFocusNode(HitInfo.HitNode, false);
        // With multiselect, a Shift or Ctrl click goes to HandleClickSelection. A plain click sets
        // the anchor and adds the node.
        if (MultiSelect && !ShiftEmpty) {
            HandleClickSelection(LastFocused, HitInfo.HitNode, ShiftState, AutoDrag);
        } else {
            if (ShiftEmpty)
                FRangeAnchor = HitInfo.HitNode;
            if (!NodeSelected)
                AddToSelection(HitInfo.HitNode);
        }
        if (NewNode || NewColumn)
            DoFocusChange(FFocusedNode, FFocusedColumn);
    }

    // A drag starts only while a button-down state is still set, after the handling above.
    if (AutoDrag && IsAnyHit &&
        (FStates.Contains(tsLeftButtonDown) || FStates.Contains(tsMiddleButtonDown) ||
         FStates.Contains(tsRightButtonDown)))
        StartDrag(false, -1);
}

// Presses a check box as the Space key does. The new state waits in FPendingCheckState until
// MouseReleased. A disabled node, a check already pending, or a refusal from DoChecking does
// nothing.
void TBaseVirtualTree::PressCheckBox(PVirtualNode Node)
{
    if (!Node || FStates.Contains(tsMouseCheckPending) || FStates.Contains(tsKeyCheckPending) ||
        Node->Has(vsDisabled))
        return;
    TCheckState New = NextCheckStateFor(CheckType(Node), CheckState(Node));
    if (!DoChecking(Node, New))
        return;
    ChangeState({tsMouseCheckPending}, {});
    FCheckNode = Node;
    FPendingCheckState = New;
    Node->CheckState = PressedState(CheckState(Node));
    InvalidateNode(Node);
}

// Finishes a press. It ends the rubber band, does a deferred clear or a Ctrl toggle, commits a
// pressed check box, raises a column click, and turns a pending edit into a timer.
void TBaseVirtualTree::MouseReleased(TWMMouse& Message, const THitInfo& HitInfo)
{
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    // While a class library drag is pending, the release belongs to that drag.
    if (FStates.Contains(tsVCLDragPending))
        return;
    if (FStates.Contains(tsDrawSelecting)) {
        ChangeState({}, {tsDrawSelecting, tsDrawSelPending, tsToggleFocusedSelection});
        InvalidateTree();
    }
    // The deferred clear leaves only the focused node selected, and only if it was selected
    // before.
    if (FStates.Contains(tsClearPending)) {
        const bool Reselect = FFocusedNode && FFocusedNode->Has(vsSelected);
        UnselectAll();
        if (Reselect)
            AddToSelection(FFocusedNode);
    }
    // With tsToggleFocusedSelection set and the release over the focused node, that node's
    // selection flips.
    if (FStates.Contains(tsToggleFocusedSelection) && HitInfo.HitNode == FFocusedNode &&
        FFocusedNode) {
        if (FFocusedNode->Has(vsSelected))
            RemoveSelected(FFocusedNode);
        else
            AddToSelection(FFocusedNode);
        InvalidateNode(FFocusedNode);
    }
    // Every press-related state is cleared here, so the next press starts fresh.
    ChangeState({}, {tsClearPending, tsDrawSelecting, tsDrawSelPending, tsToggleFocusedSelection,
                     tsOLEDragPending, tsOLEDragging, tsScrollPending, tsScrolling});
    KillTimerFor(ScrollTimer);

    if (FStates.Contains(tsMouseCheckPending)) {
        ChangeState({}, {tsMouseCheckPending});
        PVirtualNode Node = FCheckNode;
        FCheckNode = nullptr;
        if (Node) {
            // The check commits only when the release is on the same node's row; anywhere else the
            // box just comes back up.
            if (HitInfo.HitNode == Node && (HitInfo.HitPositions & hiOnItem)) {
                // The pressed look goes first: the new state is set on a box
                // that shows its old one.
                Node->CheckState = UnpressedState(CheckState(Node));
                DoCheckClick(Node, FPendingCheckState);
            } else {
                Node->CheckState = UnpressedState(CheckState(Node));
            }
            InvalidateNode(Node);
        }
    }

    const TColumnIndex ClickIndex = FHeader->Columns()->ClickIndex();
    // A column click needs the press and the release in the same valid column.
    if (ClickIndex > NoColumn && ClickIndex == HitInfo.HitColumn)
        DoColumnClick(HitInfo.HitColumn, MouseShiftState(Message.Keys));

    if (FStates.Contains(tsEditPending)) {
        // The edit waits FEditDelay, so a quick second press (a double click) can cancel it first.
        if (HitInfo.HitNode && HitInfo.HitNode == FFocusedNode &&
            (HitInfo.HitPositions & hiOnItem) && CanEditNode(FFocusedNode, HitInfo.HitColumn)) {
            FEditColumn = FFocusedColumn;
            SetTimerFor(EditTimer, FEditDelay);
        } else {
            ChangeState({}, {tsEditPending});
        }
    }
}

// A double click cancels a pending edit and, like a press, a box or button hit acts on its own.
// Otherwise the node toggles with toToggleOnDblClick, when the hit is on a node part or full-row
// select is on.
void TBaseVirtualTree::MouseDoubleClicked(TWMMouse& Message, const THitInfo& HitInfo)
{
    if (FStates.Contains(tsEditPending)) {
        KillTimerFor(EditTimer);
        ChangeState({}, {tsEditPending});
    }
    if (FStates.Contains(tsEditing) && !DoEndEdit())
        return;
    if (HitInfo.HitColumn == FHeader->Columns()->ClickIndex())
        DoColumnDblClick(HitInfo.HitColumn, MouseShiftState(Message.Keys));
    const Word Pos = HitInfo.HitPositions;
    if (Pos & hiOnItemCheckbox) {
        PressCheckBox(HitInfo.HitNode);
        return;
    }
    if ((Pos & hiOnItemButton) && HitInfo.HitNode) {
        ToggleNode(HitInfo.HitNode);
        return;
    }
    if (!FOptions->MiscOptions().Contains(toToggleOnDblClick) || !HitInfo.HitNode)
        return;
    const bool OnPart = (Pos & (hiOnItemButton | hiOnItemLabel | hiOnNormalIcon | hiOnStateIcon)) != 0;
    if (OnPart || FOptions->SelectionOptions().Contains(toFullRowSelect))
        ToggleNode(HitInfo.HitNode);
}

// A class library drag is handed to BeginDrag. Otherwise the threshold defaults to the system drag
// width, at least 1 pixel, and either the drag starts now from FLastClickPos or it waits until
// TrackMouseMove sees that distance.
void TBaseVirtualTree::StartDrag(bool Immediate, int Threshold)
{
    if (FDragType == dtVCL) {
        ChangeState({tsVCLDragPending}, {});
        BeginDrag(Immediate, Threshold);
        return;
    }
    if (FStates.Contains(tsOLEDragPending) || FStates.Contains(tsOLEDragging))
        return;
    FDragThreshold = Threshold < 0 ? std::max(GetSystemMetrics(SM_CXDRAG), 1) : Threshold;
    if (Immediate) {
        DoDragging(FLastClickPos);
        return;
    }
    ChangeState({tsOLEDragPending}, {});
}

// While dragging, this expands the drop target once the expand timer fires. The drag image is
// hidden so that the repaint does not paint over it, and UpdateWindow paints before the image
// comes back.
void TBaseVirtualTree::DoDragExpand()
{
    KillTimerFor(ExpandTimer);
    PVirtualNode Node = FDropTargetNode;
    if (!Node || !Node->Has(vsHasChildren) || Node->Has(vsExpanded))
        return;
    const bool Shown = FDragImage->Visible();
    if (Shown)
        FDragImage->HideDragImage();
    ToggleNode(Node);
    if (HandleAllocated())
        UpdateWindow(Handle());
    if (Shown)
        FDragImage->ShowDragImage();
}

// Checks in order whether the move feeds a rubber band, a panning or drag start, auto-scroll, or
// hot tracking. A band or a started drag ends the method early.
void TBaseVirtualTree::TrackMouseMove(UINT Keys, int X, int Y)
{
    const int DragX = GetSystemMetrics(SM_CXDRAG);
    const int DragY = GetSystemMetrics(SM_CYDRAG);
    if (FStates.Contains(tsDrawSelPending)) {
        // While the band is only pending, its area is repainted as the corner moves.
        if (UpdateSelectionRect(X, Y)) {
            TRect R = OrderRect(FNewSelRect);
            OffsetRect(R, FOffsetX, FOffsetY);
            InvalidateTree(&R);
            if (HandleAllocated())
                UpdateWindow(Handle());
        }
        const TRect R = OrderRect(FNewSelRect);
        // For example, if the system drag size is 4, a 3-by-3 wobble keeps the band pending and
        // selects nothing.
        if (R.Width() <= DragX && R.Height() <= DragY)
            return;
        // The deferred clear from the press happens once the band becomes real.
        if (FStates.Contains(tsClearPending)) {
            ChangeState({}, {tsClearPending});
            UnselectAll();
        }
        ChangeState({tsDrawSelecting}, {tsDrawSelPending});
        FFocusedColumn = FHeader->MainColumn();
        if (HandleDrawSelection(FLastSelRect, FNewSelRect))
            InvalidateTree();
        return;
    }
    // Moving past the drag size while click-scrolling turns it into panning that lasts only while
    // the button is held.
    if (FStates.Contains(tsWheelPanning) && FStates.Contains(tsWheelScrolling) &&
        (std::abs(FLastClickPos.X - X) >= DragX || std::abs(FLastClickPos.Y - Y) >= DragY))
        ChangeState({}, {tsWheelScrolling});
    if (FStates.Contains(tsOLEDragPending) &&
        (std::abs(FLastClickPos.X - X) >= FDragThreshold ||
         std::abs(FLastClickPos.Y - Y) >= FDragThreshold)) {
        DoDragging(FLastClickPos);
        return;
    }
    if (CanAutoScroll())
        AutoScrollCheck(X, Y);
    if (FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling))
        UpdatePanningCursor(X, Y);
    // The band follows the mouse except while an edge wait is pending. Without a selection change,
    // only the union of the old and new rectangles, one pixel larger, is repainted.
    if (FStates.Contains(tsDrawSelecting) && !FStates.Contains(tsScrollPending)) {
        const TRect Last = FNewSelRect;
        if (UpdateSelectionRect(X, Y)) {
            if (HandleDrawSelection(Last, FNewSelRect)) {
                InvalidateTree();
            } else {
                TRect A = OrderRect(FNewSelRect);
                const TRect B = OrderRect(Last);
                TRect U{std::min(A.Left, B.Left), std::min(A.Top, B.Top),
                        std::max(A.Right, B.Right) + 1, std::max(A.Bottom, B.Bottom) + 1};
                OffsetRect(U, FOffsetX, FOffsetY);
                InvalidateTree(&U);
            }
            if (HandleAllocated())
                UpdateWindow(Handle());
        }
        return;
    }
    // Hot tracking and the class library's MouseMove run only when nothing above took the move.
    TrackHotNode(X, Y);
    MouseMove(KeysToShiftState(Keys), X, Y);
}

// A node is hot only over its check box or label, or anywhere on its row with full-row select.
// DoHotChange is raised only when the hot node changes.
void TBaseVirtualTree::TrackHotNode(int X, int Y)
{
    THitInfo Hit;
    HitTest(X, Y, true, Hit);
    PVirtualNode New = Hit.HitNode;
    if ((Hit.HitPositions & (hiOnItemCheckbox | hiOnItemLabel)) == 0 &&
        !FOptions->SelectionOptions().Contains(toFullRowSelect))
        New = nullptr;
    if (New == FHotNode)
        return;
    DoHotChange(FHotNode, New);
    // The old and new rows are repainted only when hot tracking or check boxes give the hot node a
    // look of its own.
    const bool Repaint = FOptions->PaintOptions().Contains(toHotTrack) ||
                         FOptions->MiscOptions().Contains(toCheckSupport);
    if (Repaint)
        InvalidateNode(FHotNode);
    FHotNode = New;
    if (Repaint)
        InvalidateNode(FHotNode);
}

// ---- the rubber band ------------------------------------------------------------------------

bool TBaseVirtualTree::UpdateSelectionRect(int X, int Y)
{
    // The previous corner is kept only once the band is active. The new corner is clamped to the
    // content, so X - FOffsetX of -20 becomes 0.
    if (FStates.Contains(tsDrawSelecting))
        FLastSelRect = FNewSelRect;
    const int MaxX = std::max(ClientWidth(), FRangeX);
    const int MaxY = std::max(ClientHeight(), FRangeY);
    const int Right = std::clamp(X - FOffsetX, 0, std::max(MaxX, 0));
    const int Bottom = std::clamp(Y - FOffsetY, 0, std::max(MaxY, 0));
    const bool Changed = Right != FNewSelRect.Right || Bottom != FNewSelRect.Bottom;
    FNewSelRect.Right = Right;
    FNewSelRect.Bottom = Bottom;
    return Changed;
}

// Finds where the node's main-column text lies, in content coordinates, for the rubber band. It
// starts at the column's left bound, spans empty following cells, then adds the indent per level
// and the root indent, the margin, and the check, state and normal images. For example, level 2,
// indent 18, margin 4 and a shown root give 58.
void TBaseVirtualTree::MainCellExtent(PVirtualNode Node, int& Left, int& Right)
{
    const TColumnIndex Main = FHeader->MainColumn();
    int CellLeft = 0;
    int CellRight = std::max(ClientWidth(), FRangeX);
    TAlignment Align = FAlignment;
    if (FHeader->UseColumns() && Main > NoColumn) {
        TVirtualTreeColumn* C = FHeader->Columns()->GetItem(Main);
        C->GetAbsoluteBounds(CellLeft, CellRight);
        Align = C->Alignment();
        if (FOptions->AutoOptions().Contains(toAutoSpanColumns))
            for (TColumnIndex Next = FHeader->NextVisibleColumn(Main);
                 Next > NoColumn && CellIsEmpty(Node, Next); Next = FHeader->NextVisibleColumn(Next)) {
                int L = 0;
                FHeader->Columns()->GetItem(Next)->GetAbsoluteBounds(L, CellRight);
            }
    }
    int X = CellLeft + static_cast<int>(NodeLevel(Node) * FIndent) + FMargin;
    if (FOptions->PaintOptions().Contains(toShowRoot))
        X += static_cast<int>(FIndent);
    if (FOptions->MiscOptions().Contains(toCheckSupport) && FCheckImages &&
        Node->CheckType != ctNone)
        X += FCheckImages->Width() + 2;
    TCustomImageList* List = nullptr;
    if (NodeHasImage(Node, ikState, Main, &List))
        X += List->Width() + 2;
    if (NodeHasImage(Node, ikNormal, Main, &List))
        X += List->Width() + 2;
    const int Width = GetNodeWidth(Node, Main, Canvas()) + 2 * FTextMargin;
    switch (Align) {
    case taLeftJustify: Left = X; break;
    case taRightJustify: Left = std::max(X, CellRight - Width); break;
    // For example, centred text with X 50, a cell ending at 250 and a width of 100 starts at (50 +
    // 250 - 100) / 2 = 100.
    case taCenter: Left = std::max(X, (X + CellRight - Width) / 2); break;
    }
    Right = Left + Width;
}

// Walks the visible nodes from the top to the bottom of the old and new rectangles together. A
// node whose coverage changed is selected or unselected, and with Ctrl it toggles. New selections
// are collected in the temporary cache and added in one batch after PackSelection. Returns whether
// anything changed.
bool TBaseVirtualTree::HandleDrawSelection(const TRect& OldRect, const TRect& NewRect)
{
    const TRect Old = OrderRect(OldRect);
    const TRect New = OrderRect(NewRect);
    const bool OldEmpty = Old.Right <= Old.Left && Old.Bottom <= Old.Top;
    const int Top = OldEmpty ? New.Top : std::min(Old.Top, New.Top);
    const int Bottom = OldEmpty ? New.Bottom : std::max(Old.Bottom, New.Bottom);
    const bool Simple = FOptions->SelectionOptions().Contains(toSimpleDrawSelection);
    const bool WithCtrl = FDrawSelShiftState.Contains(ssCtrl);
    int NodeTopY = 0;
    PVirtualNode Run = NodeAtPosition(0, Top, false, NodeTopY);
    ClearTempCache();
    bool Changed = false;
    // An empty rectangle covers nothing. Simple mode tests only the vertical overlap; otherwise
    // the text extent must overlap horizontally as well.
    auto Covers = [&](const TRect& R, int L, int RightX, int T, int B) {
        if (R.Right <= R.Left && R.Bottom <= R.Top)
            return false;
        const bool Vertical = T <= R.Bottom && B > R.Top;
        if (Simple)
            return Vertical;
        return Vertical && L <= R.Right && RightX > R.Left;
    };
    while (Run && NodeTopY <= Bottom) {
        const int H = static_cast<int>(NodeHeight(Run));
        int L = 0;
        int R = 0;
        if (!Simple)
            MainCellExtent(Run, L, R);
        const bool InOld = Covers(Old, L, R, NodeTopY, NodeTopY + H);
        const bool InNew = Covers(New, L, R, NodeTopY, NodeTopY + H);
        if (InOld != InNew && !Run->Has(vsDisabled)) {
            // With Ctrl held when the band started, a node entering or leaving the band flips
            // instead of following the band.
            const bool Select = WithCtrl ? !Run->Has(vsSelected) : InNew;
            if (Select && !Run->Has(vsSelected)) {
                CacheNode(Run);
                Changed = true;
            } else if (!Select && Run->Has(vsSelected)) {
                DropFromSelection(Run);
                Changed = true;
            }
        }
        NodeTopY += H;
        Run = NextVisibleNode(Run);
    }
    if (!Changed) {
        ClearTempCache();
        return false;
    }
    PackSelection();
    if (FTempNodeCount > 0)
        AddToSelection(FTempNodeCache.data(), FTempNodeCount, false);
    ClearTempCache();
    Change(nullptr);
    return true;
}

// Draws the band only while it is active and not empty. The blended mode stretches a 1-by-1 tint
// with constant alpha and then frames it.
void TBaseVirtualTree::PaintSelectionFrame(TCanvas* TargetCanvas)
{
    if (!FStates.Contains(tsDrawSelecting))
        return;
    TRect R = OrderRect(FNewSelRect);
    OffsetRect(R, FOffsetX, FOffsetY);
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    HDC DC = TargetCanvas->Handle();
    if (FDrawSelectionMode == smBlendedRectangle) {
        TBitmap Tint;
        Tint.SetSize(1, 1);
        Tint.Canvas()->SetPixels(0, 0, FColors->Get(TVTColors::SelectionRectangleBlendColor));
        BLENDFUNCTION Blend;
        Blend.SourceConstantAlpha = FSelectionBlendFactor;
        AlphaBlend(DC, R.Left, R.Top, R.Width(), R.Height(), Tint.Canvas()->Handle(), 0, 0, 1, 1,
                   Blend);
        HBRUSH Frame = CreateSolidBrush(
            ColorToRGB(FColors->Get(TVTColors::SelectionRectangleBorderColor)));
        FrameRect(DC, R, Frame);
        DeleteObject(Frame);
        return;
    }
    // DrawFocusRect uses the device context's text and background colours for its pattern, so
    // these are fixed to white and black and then restored.
    const COLORREF OldText = SetTextColor(DC, RGB(255, 255, 255));
    const COLORREF OldBack = SetBkColor(DC, RGB(0, 0, 0));
    DrawFocusRect(DC, R);
    SetTextColor(DC, OldText);
    SetBkColor(DC, OldBack);
}

// ---- hints ----------------------------------------------------------------------------------

namespace {

// A hint text for the window layer: the characters CP1251 has.
AnsiString HintText(const std::u16string& Text)
{
    // Characters that have no CP1251 byte are dropped from the hint.
    std::string Bytes;
    for (char16_t C : Text)
        if (const int B = cp1251::FromUnicode(C); B >= 0)
            Bytes += static_cast<char>(B);
    return AnsiString(Bytes);
}

}  // namespace

// Gives no hint text; used by the non-tooltip node hint modes.
std::u16string TBaseVirtualTree::DoGetNodeHint(PVirtualNode, TColumnIndex,
                                               TVTTooltipLineBreakStyle&)
{
    return std::u16string();
}

void TBaseVirtualTree::CMHintShow(TMessage& Message)
{
    // A result of 0 lets the hint show, and any other result suppresses it. tsHint follows the
    // outcome.
    Message.Result = 1;
    THintInfo* Info = reinterpret_cast<THintInfo*>(Message.LParam);
    const bool Shown = Info && HintFor(*Info);
    Message.Result = Shown ? 0 : 1;
    if (Shown)
        ChangeState({tsHint}, {});
    else
        ChangeState({}, {tsHint});
}

// Fills the hint for the header, the control's own hint, or a node cell, depending on where the
// cursor is and on FHintMode. Node hints go through FHintData and the tree's hint window class.
// Returns false when no hint should show.
bool TBaseVirtualTree::HintFor(THintInfo& Info)
{
    const TPoint P = Info.CursorPos;
    const bool OverHeader = FHeader->Options().Contains(hoVisible) && FHeader->InHeader(P);
    if (!ShowHint() || DragActive() || RubberBandActive() ||
        (!OverHeader && !PtInRect(ClientRect(), P)))
        return false;
    if (OverHeader) {
        if (!FHeader->Options().Contains(hoShowHint))
            return false;
        // The header row in client coordinates lies above the client area.
        Info.CursorRect = TRect{0, -static_cast<int>(FHeader->Height()), ClientWidth(), 0};
        // The point is moved down by the header height to give header coordinates for
        // ColumnFromPosition.
        const TColumnIndex C = FHeader->Columns()->ColumnFromPosition(
            TPoint{P.X, P.Y + static_cast<int>(FHeader->Height())});
        if (!FHeader->Columns()->IsValidColumn(C))
            return false;
        Info.HintStr = HintText(FHeader->Columns()->GetItem(C)->Hint());
        return !Info.HintStr.IsEmpty();
    }
    const AnsiString Own = GetShortHint(Hint());
    // The default mode always uses the control's own short hint.
    if (FHintMode == hmDefault) {
        Info.HintStr = Own;
        return !Own.IsEmpty();
    }
    THitInfo Hit;
    HitTest(P.X, P.Y, true, Hit);
    // Away from any node, only hmHintAndDefault falls back to the control's own hint.
    if (!Hit.HitNode || Hit.HitColumn <= InvalidColumn) {
        if (FHintMode != hmHintAndDefault || Own.IsEmpty())
            return false;
        Info.HintStr = Own;
        return true;
    }
    // The cell where it shows: the column's bounds, spread over following
    // empty cells.
    int Left = 0;
    int Right = ClientWidth();
    if (FHeader->UseColumns() && Hit.HitColumn > NoColumn) {
        FHeader->Columns()->GetColumnBounds(Hit.HitColumn, Left, Right);
        if (FOptions->AutoOptions().Contains(toAutoSpanColumns))
            for (TColumnIndex Next = FHeader->NextVisibleColumn(Hit.HitColumn);
                 Next > NoColumn && CellIsEmpty(Hit.HitNode, Next);
                 Next = FHeader->NextVisibleColumn(Next)) {
                int L = 0;
                FHeader->Columns()->GetColumnBounds(Next, L, Right);
            }
    }
    const TRect Row = NodeDisplayRect(Hit.HitNode, NoColumn, false);
    const TRect Cell{Left, Row.Top, Right, Row.Bottom};
    FHintData = TVTHintData();
    FHintData.Tree = this;
    FHintData.Node = Hit.HitNode;
    FHintData.Column = Hit.HitColumn;
    // Tooltip mode shows the cell text only when it does not fit. A multiline node shows it only
    // over the label. A single-line node needs the cursor over the visible part of text that runs
    // past the cell or the client.
    if (FHintMode == hmTooltip) {
        TFont Font;
        TRect Unused;
        CellTextInfo(Hit.HitNode, Hit.HitColumn, &Font, Unused, FHintData.HintText);
        const TRect Text = NodeDisplayRect(Hit.HitNode, Hit.HitColumn, true, true);
        if (Hit.HitNode->Has(vsMultiline)) {
            if (!(Hit.HitPositions & hiOnItemLabel))
                return false;
        } else {
            TRect Visible;
            IntersectRect(Visible, Text, Cell);
            const bool Fits = Text.Right <= Cell.Right && Text.Right <= ClientWidth() &&
                              Text.Left >= Cell.Left && Text.Left >= 0 && Text.Top >= 0 &&
                              Text.Bottom <= ClientHeight();
            if (!PtInRect(Visible, P) || Fits)
                return false;
        }
        Info.CursorRect = Text;
        Info.HintPos = ClientToScreen(Text.TopLeft());
    } else {
        FHintData.HintText = DoGetNodeHint(Hit.HitNode, Hit.HitColumn, FHintData.LineBreakStyle);
        Info.CursorRect = Cell;
        Info.HintPos = ClientToScreen(TPoint{P.X, P.Y + 2});
    }
    // The tree's hint window measures the hint; nothing to show, no hint.
    TVirtualTreeHintWindow Measure(nullptr);
    if (IsRectEmpty(Measure.CalcHintRect(Info.HintMaxWidth, AnsiString(), &FHintData)))
        return false;
    Info.HintWindowClass = TVirtualTreeHintWindow::StaticClass();
    Info.HintData = &FHintData;
    // The window layer shows no hint for an empty text.
    Info.HintStr = HintText(FHintData.HintText);
    if (Info.HintStr.IsEmpty())
        Info.HintStr = " ";
    return true;
}

// ---- column events, popups, small services --------------------------------------------------

void TBaseVirtualTree::DoColumnClick(TColumnIndex Column, TShiftState Shift)
{
    OnColumnClick(this, Column, Shift);
}

void TBaseVirtualTree::DoColumnDblClick(TColumnIndex Column, TShiftState Shift)
{
    OnColumnDblClick(this, Column, Shift);
}

// tsPopupMenuShown keeps WMContextMenu from showing the class library's menu as well. The edit
// timer is killed so that editing does not start under the menu. The position is in client
// coordinates.
bool TBaseVirtualTree::DoPopupMenu(PVirtualNode Node, TColumnIndex Column, const TPoint& Position)
{
    TPopupMenu* Menu = DoGetPopupMenu(Node, Column, Position);
    if (!Menu)
        return false;
    ChangeState({tsPopupMenuShown}, {tsRightButtonDown});
    KillTimerFor(EditTimer);
    Menu->SetPopupComponent(this);
    const TPoint P = ClientToScreen(Position);
    Menu->Popup(P.X, P.Y);
    return true;
}

// Repaints the column's full-height strip, but not during an update or for an invalid column.
void TBaseVirtualTree::RepaintColumn(TColumnIndex Column)
{
    if (FUpdateCount > 0 || !FHeader->Columns()->IsValidColumn(Column))
        return;
    TRect R = ClientRect();
    FHeader->ColumnBounds(Column, R.Left, R.Right);
    if (R.Right > R.Left)
        InvalidateTree(&R);
}

// Gives an empty rectangle and text and the tree's font.
void TBaseVirtualTree::CellTextInfo(PVirtualNode, TColumnIndex, TFont* Font, TRect& R,
                                    std::u16string& Text)
{
    R = TRect();
    Text.clear();
    if (Font)
        Font->Assign(this->Font());
}
