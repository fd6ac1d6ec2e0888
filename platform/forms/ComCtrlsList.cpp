// The list view and the tree view of ComCtrls.h.

#include "platform/forms/ComCtrls.h"

#include "platform/forms/ImgList.h"
#include "platform/forms/StdPrivate.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <algorithm>

// Implements a self-drawn list view and tree view on top of TWinControl. Items and nodes hold
// their data, and each change is reported through their collection (TListItems, TTreeNodes) to the
// view, which repaints and resyncs its scroll bars through its own Invalidate. The list view
// either owns TListItem objects or, in owner-data mode, keeps only a row count and a byte per row
// for selection, refilling one reused item through OnData whenever a row is asked for. The tree
// view hangs the top-level nodes under a hidden root and rebuilds its list of shown rows from the
// expanded nodes whenever it needs them. BeginUpdate and EndUpdate on either collection hold back
// repaints until the outermost EndUpdate, and the list view shifts its focus and anchor indices as
// items are inserted or removed.
PRICETAGS_DEFINE_CLASS(TCustomListView)

PRICETAGS_DEFINE_CLASS(TListView)

PRICETAGS_DEFINE_CLASS(TCustomTreeView)

PRICETAGS_DEFINE_CLASS(TTreeView)

TListView::~TListView() = default;
TTreeView::~TTreeView() = default;

// ---- columns -------------------------------------------------------------------------------

int TListColumn::Index() const
{
    // The position is looked up in the control's column collection on each call rather than stored
    // in the column.
    return FControl->FColumns.IndexOf(this);
}

// ---- items -------------------------------------------------------------------------------------

TListItem::TListItem(TListItems* Owner) : FOwner(Owner), FSubItems(std::make_unique<TStringList>()) {}

TListItem::~TListItem() = default;

TStrings* TListItem::SubItems() const
{
    // The item owns this list through a unique_ptr, so callers must not free it, and the pointer
    // lives only as long as the item.
    return FSubItems.get();
}

// Each setter stores the value and calls Update, which repaints only while the collection is not
// inside BeginUpdate.
void TListItem::SetCaption(const AnsiString& Value)
{
    FCaption = Value;
    Update();
}

void TListItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    Update();
}

void TListItem::SetStateIndex(int Value)
{
    FStateIndex = Value;
    Update();
}

TCustomListView* TListItem::ListView() const
{
    return FOwner->Owner();
}

// Selection is not stored on the item object but read from the view by index, which also covers
// owner-data rows, where the item is a refilled temporary.
bool TListItem::Selected() const
{
    return ListView()->IsSelected(FIndex);
}

void TListItem::SetSelected(bool Value)
{
    ListView()->SelectIndex(FIndex, Value);
}

bool TListItem::Focused() const
{
    // An item with a negative index never counts as focused, even though the view's FFocused is
    // also -1 when nothing is focused.
    return FIndex >= 0 && ListView()->FFocused == FIndex;
}

void TListItem::SetFocused(bool Value)
{
    // Focus is cleared only when this item holds it, so unfocusing some other item leaves the
    // current focus alone.
    TCustomListView* LV = ListView();
    if (Value)
        LV->FFocused = FIndex;
    else if (LV->FFocused == FIndex)
        LV->FFocused = -1;
    LV->Invalidate();
}

void TListItem::MakeVisible(bool)
{
    ListView()->MakeVisible(FIndex);
}

// The collection erases and destroys this item, so it must not be touched after this call; in
// owner-data mode the collection reports it through ListIndexError instead.
void TListItem::Delete()
{
    FOwner->Delete(FIndex);
}

void TListItem::Update()
{
    // A nonzero count means a batch is open; the final EndUpdate repaints once for the whole
    // batch.
    if (FOwner->FUpdateCount == 0)
        ListView()->Invalidate();
}

TListItems::~TListItems() = default;

int TListItems::Count() const
{
    // In owner-data mode FItems is not used and the count is the one given to SetCount.
    return FOwner->FOwnerData ? FOwnerDataCount : static_cast<int>(FItems.size());
}

// Only owner-data mode uses this; otherwise the call is ignored. Negative values become 0. The
// selection vector is refilled with zeros, so every selection is lost, even on rows that remain.
void TListItems::SetCount(int Value)
{
    if (!FOwner->FOwnerData)
        return;
    FOwnerDataCount = std::max(Value, 0);
    FOwner->FOwnerSelection.assign(static_cast<size_t>(FOwnerDataCount), 0);
    // Focus survives only if its row still exists, but the anchor is always dropped. SetTopIndex
    // then reclamps the current top: with 100 rows, top 90 and 10 rows shown, SetCount(50) moves
    // the top to 40.
    if (FOwner->FFocused >= FOwnerDataCount)
        FOwner->FFocused = -1;
    FOwner->FAnchor = -1;
    FOwner->SetTopIndex(FOwner->FTopIndex);
    FOwner->ItemsChanged();
}

TListItem* TListItems::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    // In owner-data mode GetItem returns the one reused item, so a pointer from an earlier call
    // shows whatever row was asked for last.
    return FOwner->GetItem(Index);
}

TListItem* TListItems::Add()
{
    // Appends at Count(); in owner-data mode Insert rejects it like any other index.
    return Insert(Count());
}

TListItem* TListItems::Insert(int Index)
{
    if (FOwner->FOwnerData || Index < 0 || Index > Count())
        ListIndexError(Index);
    // Insert at Index, then renumber from there: inserting at 2 among 5 items moves old items 2..4
    // to indices 3..5. ItemInserted then shifts focus and anchor to follow them.
    FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(this));
    Renumber(Index);
    FOwner->ItemInserted(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

void TListItems::Delete(int Index)
{
    if (FOwner->FOwnerData || Index < 0 || Index >= Count())
        ListIndexError(Index);
    // The erase destroys the item; Renumber closes the gap by lowering every later index by one.
    FItems.erase(FItems.begin() + Index);
    Renumber(Index);
    FOwner->ItemRemoved(Index);
}

void TListItems::Clear()
{
    // Owner-data rows are cleared through SetCount(0), which also resets the selection, focus and
    // anchor.
    if (FOwner->FOwnerData) {
        SetCount(0);
        return;
    }
    // Selection in this mode lives on the items, so destroying them clears it; the top row is set
    // straight to 0 because no rows remain.
    FItems.clear();
    FOwner->FFocused = -1;
    FOwner->FAnchor = -1;
    FOwner->FTopIndex = 0;
    FOwner->ItemsChanged();
}

int TListItems::IndexOf(const TListItem* Item) const
{
    // Ownership is checked by comparing the item's collection, so null or an item of another list
    // gives -1.
    return Item && Item->FOwner == this ? Item->FIndex : -1;
}

void TListItems::BeginUpdate()
{
    ++FUpdateCount;
}

void TListItems::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored; only the outermost one repaints.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FOwner->ItemsChanged();
}

void TListItems::Renumber(int From)
{
    // Indices before From are already correct and are left alone.
    for (size_t I = static_cast<size_t>(From); I < FItems.size(); ++I)
        FItems[I]->FIndex = static_cast<int>(I);
}

// ---- TCustomListView ---------------------------------------------------------------------------

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), FTempItem(std::make_unique<TListItem>(&FItems))
{
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    // Keeps the current position and gives a default size of 250 by 150.
    SetBounds(FLeft, FTop, 250, 150);
}

TCustomListView::~TCustomListView() = default;

void TCustomListView::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    // Adds the sunken client edge.
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::CreateWnd()
{
    TWinControl::CreateWnd();
    // UpdateScrollBars does nothing without a handle, so the first sync has to happen once the
    // window exists.
    UpdateScrollBars();
}

// Every change of rows, columns or sizes repaints, so the bars follow here.
void TCustomListView::Invalidate()
{
    TWinControl::Invalidate();
    UpdateScrollBars();
}

void TCustomListView::UpdateScrollBars()
{
    // FSyncingBars blocks re-entry: showing or hiding a bar changes the client size, which leads
    // to WMSize and would call back in here.
    if (!HandleAllocated() || FSyncingBars)
        return;
    FSyncingBars = true;
    // Each bar takes room from the other's page: twice settles both.
    for (int Pass = 0; Pass < 2; ++Pass) {
        // Only report view has a horizontal extent (the sum of the column widths); the vertical
        // bar counts rows, with one page being the rows that fit, and the positions it returns are
        // adopted.
        const int Wide = FViewStyle == vsReport ? ColumnsWidth() : 0;
        FScrollX = SyncScrollBar(FHandle, SB_HORZ, Wide, ClientWidth(), FScrollX);
        FTopIndex = SyncScrollBar(FHandle, SB_VERT, FItems.Count(), VisibleRowCount(), FTopIndex);
    }
    FSyncingBars = false;
}

void TCustomListView::WMSize(TWMSize& Message)
{
    TWinControl::WMSize(Message);
    UpdateScrollBars();
}

void TCustomListView::WMVScroll(TWMScroll& Message)
{
    // A message from a separate scroll bar control goes to the inherited handler; only the
    // window's own bar is handled here.
    if (Message.ScrollBar) {
        TWinControl::WMVScroll(Message);
        return;
    }
    // Vertical positions are row indices with a line step of one row; SetTopIndex clamps the
    // result.
    SetTopIndex(ScrolledPos(FHandle, SB_VERT, Message.ScrollCode, 1));
}

void TCustomListView::WMHScroll(TWMScroll& Message)
{
    if (Message.ScrollBar) {
        TWinControl::WMHScroll(Message);
        return;
    }
    // Horizontal positions are pixels with a line step of one row height; only the difference goes
    // to Scroll, so its clamping applies.
    const int X = ScrolledPos(FHandle, SB_HORZ, Message.ScrollCode, RowHeight());
    Scroll(X - FScrollX, 0);
}

void TCustomListView::SetViewStyle(TViewStyle Value)
{
    // No check for an unchanged value: every call repaints.
    FViewStyle = Value;
    Invalidate();
}

void TCustomListView::SetOwnerData(bool Value)
{
    // Switching modes discards all owned items, the owner-data count and the selection, and resets
    // focus, anchor and top row; setting the same value does nothing.
    if (FOwnerData == Value)
        return;
    FItems.FItems.clear();
    FItems.FOwnerDataCount = 0;
    FOwnerSelection.clear();
    FOwnerData = Value;
    FFocused = -1;
    FAnchor = -1;
    FTopIndex = 0;
    Invalidate();
}

// Leaving multi-select keeps only the lowest selected row: with rows 3, 5 and 8 selected, only 3
// stays. ClearSelection fires OnSelectItem for each row it clears.
void TCustomListView::SetMultiSelect(bool Value)
{
    FMultiSelect = Value;
    if (!Value) {
        const int Keep = ItemIndex();
        ClearSelection();
        if (Keep >= 0)
            SelectIndex(Keep, true);
    }
}

void TCustomListView::SetRowSelect(bool Value)
{
    FRowSelect = Value;
    Invalidate();
}

void TCustomListView::SetHideSelection(bool Value)
{
    FHideSelection = Value;
    Invalidate();
}

void TCustomListView::SetGridLines(bool Value)
{
    FGridLines = Value;
    Invalidate();
}

void TCustomListView::SetShowColumnHeaders(bool Value)
{
    FShowColumnHeaders = Value;
    Invalidate();
}

// FreeNotification makes the image list call Notification when it is destroyed, which then drops
// this pointer.
void TCustomListView::SetSmallImages(TCustomImageList* Value)
{
    FSmallImages = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void TCustomListView::SetOwnerDraw(bool Value)
{
    // An unchanged value returns early without a repaint.
    if (FOwnerDraw == Value)
        return;
    FOwnerDraw = Value;
    Invalidate();
}

void TCustomListView::SetLargeImages(TCustomImageList* Value)
{
    FLargeImages = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void TCustomListView::SetStateImages(TCustomImageList* Value)
{
    FStateImages = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

// Each image pointer is checked on its own, not with else-if, so one list used in several roles is
// dropped from all of them.
void TCustomListView::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FSmallImages)
        FSmallImages = nullptr;
    if (AComponent == FLargeImages)
        FLargeImages = nullptr;
    if (AComponent == FStateImages)
        FStateImages = nullptr;
}

// Owned items are indexed without a bounds check, so callers must pass a valid row.
TListItem* TCustomListView::GetItem(int Index)
{
    if (!FOwnerData)
        return FItems.FItems[static_cast<size_t>(Index)].get();
    // One item is filled again for every row asked for, as the owner
    // keeps the data.
    TListItem& T = *FTempItem;
    T.FCaption = AnsiString();
    T.FSubItems->Clear();
    T.FImageIndex = -1;
    T.FStateIndex = -1;
    T.FData = nullptr;
    T.FIndex = Index;
    // OnData usually calls setters that call Update; raising the batch count keeps them from
    // repainting, and the Done guard lowers it again even if OnData throws.
    ++FItems.FUpdateCount;
    struct Done {
        int& Count;
        ~Done() { --Count; }
    } Guard {FItems.FUpdateCount};
    OnData(this, &T);
    return &T;
}

bool TCustomListView::IsSelected(int Index) const
{
    // Out-of-range indices read as not selected, so callers may probe any index.
    const int Count = FItems.Count();
    if (Index < 0 || Index >= Count)
        return false;
    if (FOwnerData)
        return FOwnerSelection[static_cast<size_t>(Index)] != 0;
    return FItems.FItems[static_cast<size_t>(Index)]->FSelected;
}

void TCustomListView::SelectIndex(int Index, bool Value)
{
    // An out-of-range row or a request for its current state does nothing, so OnSelectItem fires
    // only on real changes.
    if (Index < 0 || Index >= FItems.Count() || IsSelected(Index) == Value)
        return;
    // In single-select mode the other selected rows are cleared first, each through its own
    // recursive call and event, before this row is marked.
    if (Value && !FMultiSelect) {
        // One selected item at a time.
        for (int I = 0; I < FItems.Count(); ++I)
            if (I != Index && IsSelected(I))
                SelectIndex(I, false);
    }
    if (FOwnerData)
        FOwnerSelection[static_cast<size_t>(Index)] = Value ? 1 : 0;
    else
        FItems.FItems[static_cast<size_t>(Index)]->FSelected = Value;
    Invalidate();
    // The repaint comes before the event; in owner-data mode the item passed is the reused
    // temporary, filled for this row.
    OnSelectItem(this, GetItem(Index), Value);
}

// Every row is checked, so the cost grows with the row count.
int TCustomListView::SelCount() const
{
    int N = 0;
    for (int I = 0; I < FItems.Count(); ++I)
        if (IsSelected(I))
            ++N;
    return N;
}

// The selected item is the lowest selected row, as found by ItemIndex.
TListItem* TCustomListView::Selected()
{
    const int I = ItemIndex();
    return I < 0 ? nullptr : GetItem(I);
}

void TCustomListView::SetSelected(TListItem* Item)
{
    // Null clears the whole selection.
    SetItemIndex(Item ? Item->Index() : -1);
}

int TCustomListView::ItemIndex()
{
    for (int I = 0; I < FItems.Count(); ++I)
        if (IsSelected(I))
            return I;
    return -1;
}

void TCustomListView::SetItemIndex(int Value)
{
    // Any value outside the rows, including anything below -1, is taken as -1, which only clears
    // the selection.
    if (Value < -1 || Value >= FItems.Count())
        Value = -1;
    for (int I = 0; I < FItems.Count(); ++I)
        if (I != Value && IsSelected(I))
            SelectIndex(I, false);
    // A chosen row also becomes the focus and the anchor for later Shift-selection, and is
    // scrolled into view.
    if (Value >= 0) {
        SelectIndex(Value, true);
        FFocused = Value;
        FAnchor = Value;
        MakeVisible(Value);
    }
    Invalidate();
}

TListItem* TCustomListView::ItemFocused()
{
    // Checked against the current count, so a focus index left past the end gives null.
    return FFocused >= 0 && FFocused < FItems.Count() ? GetItem(FFocused) : nullptr;
}

void TCustomListView::SetItemFocused(TListItem* Item)
{
    // The index is stored without a range check and the view repaints.
    FFocused = Item ? Item->Index() : -1;
    Invalidate();
}

void TCustomListView::ClearSelection()
{
    for (int I = 0; I < FItems.Count(); ++I)
        if (IsSelected(I))
            SelectIndex(I, false);
}

void TCustomListView::SelectAll()
{
    // With single-select, SelectAll does nothing.
    if (!FMultiSelect)
        return;
    for (int I = 0; I < FItems.Count(); ++I)
        SelectIndex(I, true);
}

TListItem* TCustomListView::GetNextItem(TListItem* StartItem, TItemState State)
{
    // The search starts after StartItem, or at row 0 for null. States other than isSelected and
    // isFocused match any row. Example: starting from row 4 with isSelected while rows 2 and 7 are
    // selected returns row 7.
    const int Start = StartItem ? StartItem->Index() : -1;
    for (int I = Start + 1; I < FItems.Count(); ++I) {
        const bool Match = State == isSelected ? IsSelected(I) : State == isFocused ? I == FFocused : true;
        if (Match)
            return GetItem(I);
    }
    return nullptr;
}

int TCustomListView::RowHeight()
{
    // Row height is the text height plus 4, raised to fit the small or state images with 1 spare
    // pixel: with text 13 high and 20-pixel images, max(17, 21) gives 21.
    int H = MeasureTextHeight(Font()) + 4;
    if (FSmallImages)
        H = std::max(H, FSmallImages->Height() + 1);
    if (FStateImages)
        H = std::max(H, FStateImages->Height() + 1);
    return H;
}

int TCustomListView::HeaderHeight()
{
    // A header exists only in report view with headers shown; it is the text height plus 6.
    return FViewStyle == vsReport && FShowColumnHeaders ? MeasureTextHeight(Font()) + 6 : 0;
}

int TCustomListView::VisibleRowCount()
{
    // Integer division drops a partly shown last row, and the result is never negative.
    return std::max(0, (ClientHeight() - HeaderHeight()) / RowHeight());
}

TListItem* TCustomListView::TopItem()
{
    return FTopIndex < FItems.Count() ? GetItem(FTopIndex) : nullptr;
}

void TCustomListView::SetTopIndex(int Value)
{
    // The top row stops where the last page is full: 100 rows with 10 shown stop at 90. When not
    // even one row fits, it is taken as one.
    const int MaxTop = std::max(0, FItems.Count() - std::max(VisibleRowCount(), 1));
    Value = std::clamp(Value, 0, MaxTop);
    if (FTopIndex == Value)
        return;
    FTopIndex = Value;
    Invalidate();
}

void TCustomListView::Scroll(int DX, int DY)
{
    // DX is in pixels and is clamped between 0 and the amount by which the columns exceed the
    // client width; DY is turned into whole rows, so DY 40 with rows 17 high moves 2 rows.
    FScrollX = std::clamp(FScrollX + DX, 0, std::max(0, ColumnsWidth() - ClientWidth()));
    SetTopIndex(FTopIndex + DY / std::max(RowHeight(), 1));
    Invalidate();
}

int TCustomListView::ColumnsWidth() const
{
    // The total is the sum of all column widths; it is the horizontal extent in report view.
    int W = 0;
    for (int I = 0; I < FColumns.Count(); ++I)
        W += FColumns[I]->Width();
    return W;
}

TRect TCustomListView::ItemRect(int Index)
{
    const int H = RowHeight();
    // Rows are placed from the top row down, so rows above it get a negative Top: with a header of
    // 19, rows of 17 and top row 5, row 7 starts at 19 + 2*17 = 53.
    const int Top = HeaderHeight() + (Index - FTopIndex) * H;
    // In report view with columns the row ends at the last column's right edge; otherwise it spans
    // the client width.
    const int Right = FViewStyle == vsReport && FColumns.Count() > 0 ? ColumnsWidth() - FScrollX : ClientWidth();
    return {-FScrollX, Top, Right, Top + H};
}

// The reverse of ItemRect. With a header of 19, rows of 17 and top row 5, Y = 60 gives 5 + 41/17 =
// row 7. Points above the rows, left of 0, past the last row, or right of the last column in
// report view give -1.
int TCustomListView::IndexAt(int X, int Y)
{
    const int Top = HeaderHeight();
    if (Y < Top || X < 0)
        return -1;
    const int Index = FTopIndex + (Y - Top) / RowHeight();
    if (Index >= FItems.Count())
        return -1;
    if (FViewStyle == vsReport && FColumns.Count() > 0 && X >= ColumnsWidth() - FScrollX)
        return -1;
    return Index;
}

TListItem* TCustomListView::GetItemAt(int X, int Y)
{
    const int I = IndexAt(X, Y);
    return I < 0 ? nullptr : GetItem(I);
}

// The range is ignored and the whole control repaints.
void TCustomListView::UpdateItems(int, int)
{
    Invalidate();
}

// Scrolls only as far as needed: with 10 rows shown and top 0, row 15 moves the top to 6 so that
// it becomes the last shown row.
void TCustomListView::MakeVisible(int Index)
{
    if (Index < 0)
        return;
    const int Rows = std::max(VisibleRowCount(), 1);
    if (Index < FTopIndex)
        SetTopIndex(Index);
    else if (Index >= FTopIndex + Rows)
        SetTopIndex(Index - Rows + 1);
}

// Within a batch the repaint waits for the final EndUpdate.
void TCustomListView::ItemsChanged()
{
    if (FItems.FUpdateCount == 0)
        Invalidate();
}

// Focus and anchor at or after the insert point move up one so they stay on the same item; owned
// selection moves with the items themselves.
void TCustomListView::ItemInserted(int Index)
{
    if (FFocused >= Index)
        ++FFocused;
    if (FAnchor >= Index)
        ++FAnchor;
    ItemsChanged();
}

// A removed focus or anchor becomes -1, later ones move down one, and SetTopIndex reclamps the top
// for the shorter list.
void TCustomListView::ItemRemoved(int Index)
{
    if (FFocused == Index)
        FFocused = -1;
    else if (FFocused > Index)
        --FFocused;
    if (FAnchor >= Index)
        FAnchor = FAnchor == Index ? -1 : FAnchor - 1;
    SetTopIndex(FTopIndex);
    ItemsChanged();
}

// Rows outside the list are ignored.
void TCustomListView::UserSelect(int Index, TShiftState Shift)
{
    if (Index < 0 || Index >= FItems.Count())
        return;
    // Shift with multi-select and an anchor selects from the anchor to Index; without Ctrl the
    // rows outside that range are cleared. The anchor does not move, so with anchor 2, Shift-click
    // 5 selects 2..5, and a later Shift-click on 0 selects 0..2 and clears 3..5.
    if (FMultiSelect && Shift.Contains(ssShift) && FAnchor >= 0) {
        const int Lo = std::min(FAnchor, Index);
        const int Hi = std::max(FAnchor, Index);
        for (int I = 0; I < FItems.Count(); ++I)
            if ((I < Lo || I > Hi) && !Shift.Contains(ssCtrl))
                SelectIndex(I, false);
        for (int I = Lo; I <= Hi; ++I)
            SelectIndex(I, true);
    } else if (FMultiSelect && Shift.Contains(ssCtrl)) {
        SelectIndex(Index, !IsSelected(Index));
        FAnchor = Index;
    } else {
        for (int I = 0; I < FItems.Count(); ++I)
            if (I != Index)
                SelectIndex(I, false);
        SelectIndex(Index, true);
        FAnchor = Index;
    }
    // Focus always ends on the row acted on, which is then scrolled into view.
    FFocused = Index;
    MakeVisible(Index);
    Invalidate();
}

void TCustomListView::KeyDown(Word& Key, TShiftState Shift)
{
    // A Key set to 0 by the inherited handler is treated as handled.
    TWinControl::KeyDown(Key, Shift);
    const int Count = FItems.Count();
    if (Key == 0 || Count == 0)
        return;
    // A page step is one row less than the rows shown, at least 1, so one row stays in view: with
    // 10 rows shown, PageDown from focus 3 lands on 12.
    const int Page = std::max(VisibleRowCount() - 1, 1);
    // With no focused row, FFocused is -1, so Down lands on row 0.
    int Index = FFocused;
    switch (Key) {
    case VK_UP: Index = std::max(0, Index - 1); break;
    case VK_DOWN: Index = std::min(Count - 1, Index + 1); break;
    case VK_PRIOR: Index = std::max(0, Index - Page); break;
    case VK_NEXT: Index = std::min(Count - 1, Index + Page); break;
    case VK_HOME: Index = 0; break;
    case VK_END: Index = Count - 1; break;
    // Ctrl+Space toggles the focused row without moving focus or anchor; any other Space does
    // nothing.
    case VK_SPACE:
        if (FMultiSelect && Shift.Contains(ssCtrl) && FFocused >= 0)
            SelectIndex(FFocused, !IsSelected(FFocused));
        return;
    default: return;
    }
    if (Index < 0)
        Index = 0;
    // Keys go through UserSelect like clicks, so Shift extends from the anchor and Ctrl toggles
    // the row moved to.
    UserSelect(Index, Shift);
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Focus is taken first so the selection paints in focused colours.
    if (CanFocus() && !Focused())
        SetFocus();
    if (Y < HeaderHeight()) {
        // A left press within 3 pixels of a column's right edge starts sizing: the start X and
        // width are kept, and MouseMove applies the distance moved.
        const int Edge = Button == mbLeft ? ColumnEdgeAt(X) : -1;
        if (Edge >= 0) {
            FSizing = Edge;
            FSizingStartX = X;
            FSizingStartWidth = FColumns[Edge]->Width();
            TWinControl::MouseDown(Button, Shift, X, Y);
            return;
        }
        // A click on a column's title.
        int Left = -FScrollX;
        for (int I = 0; I < FColumns.Count(); ++I) {
            const int Right = Left + FColumns[I]->Width();
            if (X >= Left && X < Right && Button == mbLeft) {
                OnColumnClick(this, FColumns[I]);
                break;
            }
            Left = Right;
        }
        TWinControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    // A right press on an unselected row selects it alone, with Shift ignored; on a selected row
    // it keeps the selection. A left press below the last row clears the selection unless Ctrl is
    // held.
    const int Index = IndexAt(X, Y);
    if (Index >= 0) {
        if (Button == mbLeft || !IsSelected(Index))
            UserSelect(Index, Button == mbLeft ? Shift : TShiftState {});
    } else if (Button == mbLeft && !Shift.Contains(ssCtrl)) {
        ClearSelection();
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

// Only report view has sizable edges; the first column whose right edge lies within 3 pixels of X
// is chosen.
int TCustomListView::ColumnEdgeAt(int X) const
{
    if (FViewStyle != vsReport)
        return -1;
    int Right = -FScrollX;
    for (int I = 0; I < FColumns.Count(); ++I) {
        Right += FColumns[I]->Width();
        if (std::abs(Right - X) <= 3)
            return I;
    }
    return -1;
}

void TCustomListView::MouseMove(TShiftState Shift, int X, int Y)
{
    TWinControl::MouseMove(Shift, X, Y);
    // Without sizing, the cursor only changes to show an edge while over the header.
    if (FSizing < 0) {
        if (Y < HeaderHeight())
            SetCursor(ColumnEdgeAt(X) >= 0 ? crHSplit : crDefault);
        return;
    }
    // The new width is the start width plus the mouse travel: starting at X 200 with width 100,
    // moving to 230 gives 130.
    FColumns[FSizing]->SetWidth(FSizingStartWidth + X - FSizingStartX);
}

void TCustomListView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TWinControl::MouseUp(Button, Shift, X, Y);
    // Releasing the left button ends sizing.
    if (Button == mbLeft)
        FSizing = -1;
}

bool TCustomListView::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The inherited handler goes first; if it does not handle the wheel, the view scrolls by
    // WheelScrollLines rows, and the wheel is always reported as handled.
    if (TWinControl::DoMouseWheelDown(Shift, MousePos))
        return true;
    SetTopIndex(FTopIndex + WheelScrollLines);
    return true;
}

bool TCustomListView::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (TWinControl::DoMouseWheelUp(Shift, MousePos))
        return true;
    SetTopIndex(FTopIndex - WheelScrollLines);
    return true;
}

void TCustomListView::WMGetDlgCode(TMessageRecord& Message)
{
    // Asks the dialog manager to pass arrow keys and characters to the control instead of using
    // them to move between controls.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomListView::DrawRow(TCanvas& C, int Index, const TRect& Row)
{
    TListItem* Item = GetItem(Index);
    // The selection is shown only while focused, unless HideSelection is off.
    const bool Sel = IsSelected(Index) && (Focused() || !FHideSelection);
    const TColor TextColor = !Enabled() ? clGrayText : Sel ? clHighlightText : Font()->Color();
    int X = Row.Left + 2;
    // The state image and then the small image are drawn centred in the row, each moving X right
    // past it.
    if (FStateImages && Item->StateIndex() >= 0) {
        FStateImages->Draw(&C, X, Row.Top + (Row.Height() - FStateImages->Height()) / 2, Item->StateIndex(),
            Enabled());
        X += FStateImages->Width();
    }
    if (FSmallImages && Item->ImageIndex() >= 0) {
        FSmallImages->Draw(&C, X, Row.Top + (Row.Height() - FSmallImages->Height()) / 2, Item->ImageIndex(),
            Enabled());
        X += FSmallImages->Width() + 2;
    }
    const bool Report = FViewStyle == vsReport && FColumns.Count() > 0;
    // In report view the caption is kept within the first column; elsewhere it runs to the row's
    // end.
    const int FirstRight = Report ? Row.Left + FColumns[0]->Width() : Row.Right;
    TRect Text {X, Row.Top, FirstRight - 2, Row.Bottom};
    if (Sel) {
        // The selection covers the whole row with RowSelect, else the caption.
        TRect Band = FRowSelect && Report ? TRect {X, Row.Top, Row.Right, Row.Bottom}
                                          : TRect {X, Row.Top, std::min(FirstRight, X + MeasureTextWidth(Font(), Item->Caption()) + 4), Row.Bottom};
        C.Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
        C.FillRect(Band);
    }
    DrawAlignedText(C, {Text.Left + 2, Text.Top, Text.Right, Text.Bottom}, Item->Caption(),
        Report ? FColumns[0]->Alignment() : taLeftJustify, Sel ? TextColor : (Enabled() ? Font()->Color() : clGrayText));
    if (!Report)
        return;
    int Left = FirstRight;
    for (int Col = 1; Col < FColumns.Count(); ++Col) {
        const int Right = Left + FColumns[Col]->Width();
        // Column Col shows sub-item Col - 1; a missing sub-item shows as blank.
        const AnsiString S = Col - 1 < Item->SubItems()->Count() ? Item->SubItems()->Strings(Col - 1) : AnsiString();
        // Sub-items use the selected text colour only with RowSelect, since only then does the
        // highlight cover them.
        const TColor Color = Sel && FRowSelect ? TextColor : (Enabled() ? Font()->Color() : clGrayText);
        DrawAlignedText(C, {Left + 6, Row.Top, Right - 6, Row.Bottom}, S, FColumns[Col]->Alignment(),
            Color);
        Left = Right;
    }
}

void TCustomListView::PaintWindow(HDC DC)
{
    // Paints the background, the rows, grid lines and then the header over the top.
    CanvasOnDC P(DC, Font());
    TCanvas& C = P.Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(Client);
    const bool Report = FViewStyle == vsReport && FColumns.Count() > 0;
    const int Header = HeaderHeight();
    for (int I = FTopIndex; I < FItems.Count(); ++I) {
        const TRect Row = ItemRect(I);
        // Rows are drawn from the top row down until one starts below the client area.
        if (Row.Top >= Client.Bottom)
            break;
        C.Font()->Assign(Font());
        // Owner draw applies only in report view with columns and skips the focus rectangle and
        // the row's grid line.
        if (FOwnerDraw && Report) {
            TOwnerDrawState State;
            if (IsSelected(I))
                State.Include(odSelected);
            if (I == FFocused)
                State.Include(odFocused);
            // The canvas is lent for the handler only, exceptions included.
            struct Lend {
                TCanvas*& Slot;
                ~Lend() { Slot = nullptr; }
            } Lent {FPaintCanvas};
            FPaintCanvas = &C;
            OnDrawItem(this, GetItem(I), Row, State);
            continue;
        }
        DrawRow(C, I, Row);
        if (I == FFocused && Focused()) {
            C.Brush()->SetColor(Color());
            // The focus rectangle covers the whole row with RowSelect or outside report view, else
            // only the first column.
            C.DrawFocusRect(FRowSelect || !Report ? Row : TRect {Row.Left, Row.Top, Row.Left + FColumns[0]->Width(), Row.Bottom});
        }
        if (FGridLines && Report) {
            C.Pen()->SetColor(clBtnFace);
            C.MoveTo(Row.Left, Row.Bottom - 1);
            C.LineTo(Row.Right, Row.Bottom - 1);
        }
    }
    if (FGridLines && Report) {
        // A vertical line runs down each column's right edge, from below the header to the bottom.
        int X = -FScrollX;
        C.Pen()->SetColor(clBtnFace);
        for (int Col = 0; Col < FColumns.Count(); ++Col) {
            X += FColumns[Col]->Width();
            C.MoveTo(X - 1, Header);
            C.LineTo(X - 1, Client.Bottom);
        }
    }
    if (!Header)
        return;
    // Column titles as header buttons; the space after the last column too.
    int Left = -FScrollX;
    C.Font()->Assign(Font());
    for (int Col = 0; Col <= FColumns.Count(); ++Col) {
        // The extra pass fills the space from the last column to the client's right edge as an
        // empty header; max keeps its width from going negative.
        const int Right = Col < FColumns.Count() ? Left + FColumns[Col]->Width() : std::max(Left, Client.Right);
        TRect R {Left, 0, Right, Header};
        C.Brush()->SetColor(clBtnFace);
        C.FillRect(R);
        TRect Edge = R;
        DrawEdge(C.Handle(), Edge, EDGE_RAISED, BF_RECT);
        if (Col < FColumns.Count())
            DrawAlignedText(C, {Left + 6, 0, Right - 6, Header}, FColumns[Col]->Caption(),
                FColumns[Col]->Alignment(), clBtnText);
        Left = Right;
    }
}

// ---- tree nodes -------------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}

TTreeNode::~TTreeNode() = default;

void TTreeNode::SetText(const AnsiString& Value)
{
    FText = Value;
    // -1 marks the cached text width as stale so RowsWidth measures it again.
    FTextWidth = -1;
    FOwner->Changed();
}

void TTreeNode::SetImageIndex(int Value)
{
    FImageIndex = Value;
    FOwner->Changed();
}

void TTreeNode::SetSelectedIndex(int Value)
{
    FSelectedIndex = Value;
    FOwner->Changed();
}

TTreeNode* TTreeNode::Item(int Index) const
{
    // Children are range-checked; a bad index goes to ListIndexError.
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return FChildren[static_cast<size_t>(Index)].get();
}

int TTreeNode::Index() const
{
    // The position is found by scanning the parent's children, so it costs a pass over the
    // siblings; the hidden root has no parent and gives -1.
    if (!FParent)
        return -1;
    const auto& C = FParent->FChildren;
    for (size_t I = 0; I < C.size(); ++I)
        if (C[I].get() == this)
            return static_cast<int>(I);
    return -1;
}

int TTreeNode::Level() const
{
    // Counting parents from -1 makes top-level nodes, whose parent is the hidden root, level 0.
    int L = -1;
    for (const TTreeNode* P = FParent; P; P = P->FParent)
        ++L;
    return L;
}

int TTreeNode::AbsoluteIndex() const
{
    // Walks every node in order from the first, so the cost grows with the tree's size.
    int N = 0;
    for (TTreeNode* Node = FOwner->GetFirstNode(); Node; Node = Node->GetNext(), ++N)
        if (Node == this)
            return N;
    return -1;
}

void TTreeNode::SetExpanded(bool Value)
{
    // An unchanged value returns early, so the view's events fire only on real changes.
    if (FExpanded == Value)
        return;
    FExpanded = Value;
    FOwner->FOwner->NodeExpandedChanged(this);
}

void TTreeNode::Expand(bool Recurse)
{
    SetExpanded(true);
    // With Recurse the whole subtree opens depth first, each node firing its own event.
    if (Recurse)
        for (auto& C : FChildren)
            C->Expand(true);
}

void TTreeNode::Collapse(bool Recurse)
{
    SetExpanded(false);
    if (Recurse)
        for (auto& C : FChildren)
            C->Collapse(true);
}

bool TTreeNode::Selected() const
{
    return FOwner->FOwner->FSelected == this;
}

void TTreeNode::SetSelected(bool Value)
{
    TCustomTreeView* TV = FOwner->FOwner;
    // Deselecting clears the view's selection only when this node holds it.
    if (Value)
        TV->SetSelected(this);
    else if (TV->FSelected == this)
        TV->SetSelected(nullptr);
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    // Top-level nodes have the hidden root as parent, so only the root itself has no siblings;
    // each lookup scans the siblings through Index.
    if (!FParent)
        return nullptr;
    const int I = Index();
    return I + 1 < FParent->Count() ? FParent->FChildren[static_cast<size_t>(I + 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    if (!FParent)
        return nullptr;
    const int I = Index();
    return I > 0 ? FParent->FChildren[static_cast<size_t>(I - 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetNext() const
{
    // Pre-order successor: the first child whether or not this node is expanded, else the next
    // sibling of this node or of its nearest ancestor that has one. For A with children A1 and A2
    // followed by B, the order is A, A1, A2, B.
    if (!FChildren.empty())
        return FChildren.front().get();
    for (const TTreeNode* N = this; N && N->FParent; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling())
            return S;
    return nullptr;
}

bool TTreeNode::IsVisible() const
{
    // Visible means every ancestor below the hidden root is expanded; the root itself is not
    // checked.
    for (const TTreeNode* P = FParent; P && P->FParent; P = P->FParent)
        if (!P->FExpanded)
            return false;
    return true;
}

void TTreeNode::Delete()
{
    FOwner->Delete(this);
}

void TTreeNode::DeleteChildren()
{
    // Each child goes through the collection's Delete, so a selection inside the subtree is moved
    // before it is destroyed.
    while (!FChildren.empty())
        FOwner->Delete(FChildren.back().get());
}

TTreeNodes::TTreeNodes(TCustomTreeView* Owner)
    : FOwner(Owner), FRoot(std::make_unique<TTreeNode>(this, nullptr))
{
    // The hidden root holds the top-level nodes as its children.
    FRoot->FExpanded = true;
}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const
{
    int N = 0;
    // Every node is counted, expanded or not.
    for (TTreeNode* Node = GetFirstNode(); Node; Node = Node->GetNext())
        ++N;
    return N;
}

TTreeNode* TTreeNodes::Item(int Index) const
{
    int N = 0;
    // Index is a pre-order position over all nodes; anything outside the nodes, including
    // negatives, goes to ListIndexError.
    for (TTreeNode* Node = GetFirstNode(); Node; Node = Node->GetNext(), ++N)
        if (N == Index)
            return Node;
    ListIndexError(Index);
}

TTreeNode* TTreeNodes::GetFirstNode() const
{
    return FRoot->GetFirstChild();
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const AnsiString& S)
{
    // The new node goes last among Sibling's siblings; a null Sibling makes a top-level node.
    return AddChildObject(Sibling ? Sibling->Parent() : nullptr, S, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr)
{
    return AddChildObject(Sibling ? Sibling->Parent() : nullptr, S, Ptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const AnsiString& S)
{
    return AddChildObject(Parent, S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr)
{
    // Null means the hidden root; the assert checks that the parent belongs to this collection.
    // The node is appended last, and its text and data are set directly so only one Changed
    // follows.
    TTreeNode* P = Parent ? Parent : FRoot.get();
    assert(P->FOwner == this && "a node of this tree is expected");
    P->FChildren.push_back(std::make_unique<TTreeNode>(this, P));
    TTreeNode* Node = P->FChildren.back().get();
    Node->FText = S;
    Node->FData = Ptr;
    Changed();
    return Node;
}

void TTreeNodes::Delete(TTreeNode* Node)
{
    // Null and the hidden root are ignored.
    if (!Node || Node == FRoot.get())
        return;
    // The view is told before the unlink, while the node still has its neighbours, so the
    // selection can move to one; the erase then destroys the node and its subtree.
    FOwner->NodeDeleting(Node);
    auto& C = Node->FParent->FChildren;
    const auto It = std::find_if(C.begin(), C.end(), [&](const auto& P) { return P.get() == Node; });
    if (It != C.end())
        C.erase(It);
    Changed();
}

void TTreeNodes::Clear()
{
    // The selection is dropped directly, so no OnChange fires.
    FOwner->FSelected = nullptr;
    FRoot->FChildren.clear();
    FOwner->FTopIndex = 0;
    Changed();
}

void TTreeNodes::BeginUpdate()
{
    ++FUpdateCount;
}

void TTreeNodes::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TTreeNodes::Changed()
{
    // Within a batch the repaint, and with it the scroll bar sync, waits for the final EndUpdate.
    if (FUpdateCount == 0)
        FOwner->Invalidate();
}

// ---- TCustomTreeView --------------------------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner)
{
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    // Keeps the current position and gives a default size of 121 by 97.
    SetBounds(FLeft, FTop, 121, 97);
}

TCustomTreeView::~TCustomTreeView()
{
    // The nodes go before the control's own state.
    FSelected = nullptr;
}

void TCustomTreeView::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    // Adds the sunken client edge.
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomTreeView::CreateWnd()
{
    TWinControl::CreateWnd();
    // The bars can only be set once a handle exists, so the first sync happens here.
    UpdateScrollBars();
}

// Adding, deleting, opening and closing nodes all repaint, so the bars
// follow here.
void TCustomTreeView::Invalidate()
{
    TWinControl::Invalidate();
    UpdateScrollBars();
}

int TCustomTreeView::NodeLeft(TTreeNode* Node) const
{
    // Indent per level, plus one extra column with ShowRoot: with an indent of 19, a level-1 node
    // starts at 38 with ShowRoot and at 19 without.
    return (Node->Level() + (FShowRoot ? 1 : 0)) * FIndent;
}

int TCustomTreeView::RowsWidth(const std::vector<TTreeNode*>& Rows)
{
    // The width of the widest shown row, including its indent, image and text; cached text widths
    // are reused and only stale ones are measured.
    const int ImageWidth = FImages ? FImages->Width() + 2 : 0;
    int Widest = 0;
    // The bars follow every change of the nodes: each text is measured once.
    for (TTreeNode* Node : Rows) {
        if (Node->FTextWidth < 0)
            Node->FTextWidth = MeasureTextWidth(Font(), Node->Text());
        Widest = std::max(Widest, NodeLeft(Node) + ImageWidth + Node->FTextWidth + 4);
    }
    return Widest;
}

void TCustomTreeView::CMFontChanged(TMessageRecord& Message)
{
    // A new font makes every cached width stale, hidden nodes included, before the inherited
    // handler runs.
    for (TTreeNode* N = FNodes.GetFirstNode(); N; N = N->GetNext())
        N->FTextWidth = -1;
    TWinControl::CMFontChanged(Message);
}

void TCustomTreeView::UpdateScrollBars()
{
    // Besides blocking re-entry while bars change, the sync is skipped during a node batch.
    if (!HandleAllocated() || FSyncingBars || FNodes.FUpdateCount > 0)
        return;
    FSyncingBars = true;
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    const int Wide = RowsWidth(Rows);
    // Each bar takes room from the other's page: twice settles both.
    for (int Pass = 0; Pass < 2; ++Pass) {
        FScrollX = SyncScrollBar(FHandle, SB_HORZ, Wide, ClientWidth(), FScrollX);
        // The vertical page is the number of whole rows that fit in the client height.
        FTopIndex = SyncScrollBar(FHandle, SB_VERT, static_cast<int>(Rows.size()), ClientHeight() / RowHeight(),
            FTopIndex);
    }
    FSyncingBars = false;
}

void TCustomTreeView::SetTopIndex(int Value)
{
    const int Rows = static_cast<int>(VisibleNodes().size());
    // The top row stops where the last page is full: 30 shown rows with 10 fitting stop at 20.
    Value = std::clamp(Value, 0, std::max(0, Rows - ClientHeight() / RowHeight()));
    if (Value == FTopIndex)
        return;
    FTopIndex = Value;
    Invalidate();
}

void TCustomTreeView::WMSize(TWMSize& Message)
{
    TWinControl::WMSize(Message);
    UpdateScrollBars();
}

void TCustomTreeView::WMVScroll(TWMScroll& Message)
{
    if (Message.ScrollBar) {
        TWinControl::WMVScroll(Message);
        return;
    }
    SetTopIndex(ScrolledPos(FHandle, SB_VERT, Message.ScrollCode, 1));
}

void TCustomTreeView::WMHScroll(TWMScroll& Message)
{
    if (Message.ScrollBar) {
        TWinControl::WMHScroll(Message);
        return;
    }
    // Horizontal positions are pixels with a line step of one indent.
    const int X = ScrolledPos(FHandle, SB_HORZ, Message.ScrollCode, FIndent);
    if (X != FScrollX) {
        FScrollX = X;
        Invalidate();
    }
}

bool TCustomTreeView::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The wheel scrolls by WheelScrollLines rows unless the inherited handler takes it, and is
    // always reported as handled.
    if (!TWinControl::DoMouseWheelDown(Shift, MousePos))
        SetTopIndex(FTopIndex + WheelScrollLines);
    return true;
}

bool TCustomTreeView::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (!TWinControl::DoMouseWheelUp(Shift, MousePos))
        SetTopIndex(FTopIndex - WheelScrollLines);
    return true;
}

void TCustomTreeView::SetSelected(TTreeNode* Node)
{
    // The same node returns early without OnChange; a new node has its ancestors expanded and is
    // scrolled into view before the repaint and the event.
    if (FSelected == Node)
        return;
    FSelected = Node;
    if (Node)
        MakeVisible(Node);
    Invalidate();
    OnChange(this, Node);
}

void TCustomTreeView::SetImages(TCustomImageList* Value)
{
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TCustomTreeView::SetShowLines(bool Value)
{
    FShowLines = Value;
    Invalidate();
}

void TCustomTreeView::SetShowRoot(bool Value)
{
    FShowRoot = Value;
    Invalidate();
}

void TCustomTreeView::SetShowButtons(bool Value)
{
    FShowButtons = Value;
    Invalidate();
}

void TCustomTreeView::SetIndent(int Value)
{
    // The indent is at least 1 pixel.
    FIndent = std::max(Value, 1);
    Invalidate();
}

namespace {

/// The tree whose FullExpand is at work (windows live on one thread): its
/// rows are counted once that is done.
const TCustomTreeView* gBulkExpanding = nullptr;

}  // namespace

// gBulkExpanding makes NodeExpandedChanged skip its row count and repaint for each node; Bulk
// restores the previous value on exit, even if an event handler throws. OnExpanded still fires for
// every node.
void TCustomTreeView::FullExpand()
{
    // The rows are counted once at the end, not after each node: with a
    // recount per node (and siblings found by their index) a long tree took
    // time cubic in its size.
    struct Bulk {
        const TCustomTreeView* Saved = gBulkExpanding;
        explicit Bulk(const TCustomTreeView* Tree) { gBulkExpanding = Tree; }
        ~Bulk() { gBulkExpanding = Saved; }
    };
    {
        const Bulk Scope(this);
        for (const auto& N : FNodes.FRoot->FChildren)
            N->Expand(true);
    }
    const int Rows = static_cast<int>(VisibleNodes().size());
    // This clamp only keeps the top row inside the list, unlike SetTopIndex, which keeps the last
    // page full.
    FTopIndex = std::clamp(FTopIndex, 0, std::max(0, Rows - 1));
    Invalidate();
}

void TCustomTreeView::FullCollapse()
{
    // Each top-level node and its subtree closes, and every real change recounts the rows.
    for (TTreeNode* N = FNodes.GetFirstNode(); N; N = N->GetNextSibling())
        N->Collapse(true);
}

std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const
{
    // Depth first through the children of expanded nodes: each node is
    // looked at once.
    std::vector<TTreeNode*> List;
    // Path holds each open parent and the index of its next child; children of collapsed nodes are
    // never pushed. Example: A expanded with child A1, B collapsed with child B1, gives A, A1, B.
    std::vector<std::pair<const TTreeNode*, size_t>> Path{{FNodes.FRoot.get(), 0}};
    while (!Path.empty()) {
        // Parent and Next refer into Path and are used before emplace_back can move its storage.
        auto& [Parent, Next] = Path.back();
        if (Next >= Parent->FChildren.size()) {
            Path.pop_back();
            continue;
        }
        TTreeNode* N = Parent->FChildren[Next++].get();
        List.push_back(N);
        if (N->FExpanded && !N->FChildren.empty())
            Path.emplace_back(N, 0);
    }
    return List;
}

int TCustomTreeView::RowHeight()
{
    // Row height is the text height plus 3, raised to the image height plus 1.
    int H = MeasureTextHeight(Font()) + 3;
    if (FImages)
        H = std::max(H, FImages->Height() + 1);
    return H;
}

// X is ignored: the row comes from Y alone.
TTreeNode* TCustomTreeView::GetNodeAt(int, int Y)
{
    if (Y < 0)
        return nullptr;
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    const size_t I = static_cast<size_t>(FTopIndex + Y / RowHeight());
    return I < Rows.size() ? Rows[I] : nullptr;
}

void TCustomTreeView::NodeDeleting(TTreeNode* Node)
{
    // Only a selection that is the deleted node or lies inside its subtree moves: to the next
    // sibling, else the previous one, else the parent unless that is the hidden root, else to
    // nothing. With siblings A, B, C and B1 selected, deleting B selects C.
    for (TTreeNode* S = FSelected; S; S = S->Parent())
        if (S == Node) {
            // The selection moves to a neighbour that stays.
            TTreeNode* Next = Node->GetNextSibling();
            if (!Next)
                Next = Node->GetPrevSibling();
            if (!Next && Node->Parent() && Node->Parent() != FNodes.FRoot.get())
                Next = Node->Parent();
            FSelected = nullptr;
            SetSelected(Next);
            return;
        }
}

void TCustomTreeView::NodeExpandedChanged(TTreeNode* Node)
{
    // The event fires first; a collapse then pulls a selection from inside the node up to the node
    // itself.
    if (Node->Expanded())
        OnExpanded(this, Node);
    else
        OnCollapsed(this, Node);
    // A selection inside a closed node moves to that node.
    if (!Node->Expanded())
        for (TTreeNode* P = FSelected ? FSelected->Parent() : nullptr; P; P = P->Parent())
            if (P == Node) {
                SetSelected(Node);
                break;
            }
    // During FullExpand the count and repaint are left to FullExpand's end.
    if (gBulkExpanding == this)
        return;
    const int Rows = static_cast<int>(VisibleNodes().size());
    FTopIndex = std::clamp(FTopIndex, 0, std::max(0, Rows - 1));
    Invalidate();
}

void TCustomTreeView::MakeVisible(TTreeNode* Node)
{
    // Each closed ancestor opens, firing its events, so the node is among the shown rows.
    for (TTreeNode* P = Node->Parent(); P && P != FNodes.FRoot.get(); P = P->Parent())
        if (!P->Expanded())
            P->SetExpanded(true);
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    const int Index = static_cast<int>(std::find(Rows.begin(), Rows.end(), Node) - Rows.begin());
    // Scrolls only as far as needed: with 10 rows shown and top 0, row 14 moves the top to 5. The
    // top is set directly; SetSelected repaints afterwards.
    const int Shown = std::max(1, ClientHeight() / RowHeight());
    if (Index < FTopIndex)
        FTopIndex = Index;
    else if (Index >= FTopIndex + Shown)
        FTopIndex = Index - Shown + 1;
}

void TCustomTreeView::KeyDown(Word& Key, TShiftState Shift)
{
    TWinControl::KeyDown(Key, Shift);
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    if (Key == 0 || Rows.empty())
        return;
    // The selection's position among shown rows, or -1 when there is none or it is hidden, so Up
    // and Down then land on row 0.
    int Index = static_cast<int>(std::find(Rows.begin(), Rows.end(), FSelected) - Rows.begin());
    const int Count = static_cast<int>(Rows.size());
    if (Index == Count)
        Index = -1;
    switch (Key) {
    case VK_UP: SetSelected(Rows[static_cast<size_t>(std::max(0, Index - 1))]); break;
    case VK_DOWN: SetSelected(Rows[static_cast<size_t>(std::min(Count - 1, Index + 1))]); break;
    case VK_HOME: SetSelected(Rows.front()); break;
    case VK_END: SetSelected(Rows.back()); break;
    case VK_PRIOR:
    case VK_NEXT: {
        // A page step is one row less than the rows that fit, at least 1; with no selection
        // PageDown counts from row 0.
        const int Step = std::max(ClientHeight() / RowHeight() - 1, 1);
        const int To = Key == VK_PRIOR ? std::max(0, Index - Step) : std::min(Count - 1, std::max(Index, 0) + Step);
        SetSelected(Rows[static_cast<size_t>(To)]);
        break;
    }
    // Left closes an open node with children, else moves to the parent unless that is the hidden
    // root; Right opens a closed node, else moves to its first child.
    case VK_LEFT:
        if (!FSelected)
            break;
        if (FSelected->Expanded() && FSelected->HasChildren())
            FSelected->Collapse(false);
        else if (FSelected->Parent() && FSelected->Parent() != FNodes.FRoot.get())
            SetSelected(FSelected->Parent());
        break;
    case VK_RIGHT:
        if (!FSelected || !FSelected->HasChildren())
            break;
        if (!FSelected->Expanded())
            FSelected->Expand(false);
        else
            SetSelected(FSelected->GetFirstChild());
        break;
    case VK_ADD:
        if (FSelected)
            FSelected->Expand(false);
        break;
    case VK_SUBTRACT:
        if (FSelected)
            FSelected->Collapse(false);
        break;
    default: return;
    }
    // Every handled key ends in a repaint.
    Invalidate();
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (CanFocus() && !Focused())
        SetFocus();
    if (TTreeNode* Node = GetNodeAt(X, Y)) {
        // X is shifted by the scroll into the same coordinates as NodeLeft.
        X += FScrollX;
        const int Offset = NodeLeft(Node);
        // The button square left of the node opens or closes it.
        if (Node->HasChildren() && X < Offset && X >= Offset - FIndent)
            Node->SetExpanded(!Node->Expanded());
        else
            SetSelected(Node);
        // A double-click on the node itself, right of its indent, also toggles it; a press on the
        // button square is left of that, so it cannot toggle twice.
        if (Button == mbLeft && Shift.Contains(ssDouble) && Node->HasChildren() && X >= Offset)
            Node->SetExpanded(!Node->Expanded());
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTreeView::WMGetDlgCode(TMessageRecord& Message)
{
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

namespace {

// Connector lines are dotted: every other pixel, on a grid fixed to the
// window, so that lines meeting at a corner keep the pattern.
void DottedLine(TCanvas& C, int X1, int Y1, int X2, int Y2, TColor Color)
{
    // Both ends are included; for example (0,0) and (1,1) are set while (0,1) is skipped.
    for (int X = X1; X <= X2; ++X)
        for (int Y = Y1; Y <= Y2; ++Y)
            if (((X + Y) & 1) == 0)
                C.SetPixels(X, Y, Color);
}

}  // namespace

void TCustomTreeView::PaintConnectors(TCanvas& C, TTreeNode* Node, int Left, int Top, int H)
{
    const TTreeNode* Root = FNodes.FRoot.get();
    const int Mid = Top + H / 2;
    const int Bottom = Top + H - 1;
    // Top-level nodes without ShowRoot have no column of their own.
    if (Left >= FIndent) {
        const int X = Left - FIndent / 2;
        DottedLine(C, X, Mid, Left - 1, Mid, clGrayText);
        // The very first node of the tree starts its vertical line at the middle since nothing
        // lies above it.
        const bool FirstOfAll = Node->Parent() == Root && !Node->GetPrevSibling();
        DottedLine(C, X, FirstOfAll ? Mid : Top, X, Node->GetNextSibling() ? Bottom : Mid, clGrayText);
    }
    // Ancestors with siblings still to come run their line past this row.
    int AncestorLeft = Left - FIndent;
    for (TTreeNode* P = Node->Parent(); P && P != Root; P = P->Parent()) {
        // AncestorLeft moves one indent left per level; columns starting left of one indent are
        // not drawn.
        if (AncestorLeft >= FIndent && P->GetNextSibling())
            DottedLine(C, AncestorLeft - FIndent / 2, Top, AncestorLeft - FIndent / 2, Bottom, clGrayText);
        AncestorLeft -= FIndent;
    }
}

void TCustomTreeView::PaintWindow(HDC DC)
{
    CanvasOnDC P(DC, Font());
    TCanvas& C = P.Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(Client);
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    const int H = RowHeight();
    // Rows are drawn from the top row until one starts below the client area.
    for (size_t I = static_cast<size_t>(FTopIndex); I < Rows.size(); ++I) {
        const int Top = (static_cast<int>(I) - FTopIndex) * H;
        if (Top >= Client.Bottom)
            break;
        TTreeNode* Node = Rows[I];
        int X = NodeLeft(Node) - FScrollX;
        const int Mid = Top + H / 2;
        if (FShowLines)
            PaintConnectors(C, Node, X, Top, H);
        // Buttons need children and an indent column to the left of the node. The 9-pixel box gets
        // a minus, and a vertical stroke turns it into a plus while the node is collapsed.
        if (FShowButtons && Node->HasChildren() && X >= FIndent) {
            const int BX = X - FIndent / 2;
            C.Pen()->SetColor(clGrayText);
            C.Brush()->SetColor(Color());
            C.Rectangle(BX - 4, Mid - 4, BX + 5, Mid + 5);
            C.Pen()->SetColor(clWindowText);
            C.MoveTo(BX - 2, Mid);
            C.LineTo(BX + 3, Mid);
            if (!Node->Expanded()) {
                C.MoveTo(BX, Mid - 2);
                C.LineTo(BX, Mid + 3);
            }
        }
        if (FImages) {
            // The selected node shows its SelectedIndex when it has one. X moves past the image
            // width even when no image is drawn, so texts line up across rows.
            const int Image = Node == FSelected && Node->SelectedIndex() >= 0 ? Node->SelectedIndex() : Node->ImageIndex();
            if (Image >= 0)
                FImages->Draw(&C, X + 1, Top + (H - FImages->Height()) / 2, Image, Enabled());
            X += FImages->Width() + 2;
        }
        // The highlight is the text width plus 4, measured on every paint rather than taken from
        // the cached width.
        const int W = MeasureTextWidth(Font(), Node->Text()) + 4;
        const TRect R {X, Top, X + W, Top + H};
        const bool Sel = Node == FSelected;
        if (Sel) {
            C.Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
            C.FillRect(R);
        }
        C.Font()->Assign(Font());
        DrawAlignedText(C, {R.Left + 2, R.Top, R.Right, R.Bottom}, Node->Text(), taLeftJustify,
            !Enabled() ? clGrayText : Sel && Focused() ? clHighlightText : Font()->Color());
        if (Sel && Focused())
            C.DrawFocusRect(R);
    }
}
