// The node model: making and freeing nodes, the hidden root, counts and
// heights along the parent chain, initialisation, linking, check states,
// change notifications and the position cache.

#include "common/vtree/VTree.h"

#include "platform/forms/ImgList.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Numbers.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>

// Keeps the tree's node model: node records come from NodeBlocks, which hands out fixed-stride
// records from growing blocks and recycles released ones through a free list, while the hidden
// root is a separate heap record. Each node stores its own height plus the total count and total
// height of its subtree, and every link, unlink, resize or show/hide pushes the difference up the
// parent chain through ShiftTotalCount and ShiftTotalHeight. Nodes are initialised lazily on first
// need, and check changes can spread down to children and up to tri-state parents. Change and
// structure events are coalesced through two window timers, and a sparse position cache of shown
// rows is dropped on every layout change and rebuilt by the next lookup.
void InitializeTreeUnit();

namespace {

// No cache for up to this many shown rows: a walk is as fast.
constexpr Cardinal CacheThreshold = 2000;
// One entry for every this many shown rows. A lookup walks the rows after
// its entry, and on a large tree those rows are cold memory: 32 rows
// (about 2.5 KB of nodes) keep a lookup near a microsecond, where every
// 2000th row would cost several.
constexpr Cardinal CacheSpacing = 32;

// Timer ids on the tree's window: one delays DoChange, the other delays DoStructureChange; both
// are killed whenever the window handle exists.
constexpr UINT_PTR ChangeTimer = 5;
constexpr UINT_PTR StructureChangeTimer = 6;

// Only the two checked states count; mixed states are neither checked nor unchecked here.
bool IsChecked(Byte State)
{
    return State == csCheckedNormal || State == csCheckedPressed;
}

// Radio buttons and push buttons take no part in tri-state tracking.
bool IsCheckBoxType(Byte Type)
{
    return Type == ctTriStateCheckBox || Type == ctCheckBox;
}

// Node heights are stored in a Word, so values saturate: 70000 becomes 65535 and -5 becomes 0.
Word ClampHeight(int64_t Value)
{
    return static_cast<Word>(std::clamp<int64_t>(Value, 0, 0xFFFF));
}

// Node blocks start small, for the trees of a few nodes a window holds,
// and double up to the size of a large page. Blocks of that size are mapped
// on their own, aligned and marked for large pages: a million nodes then
// fault in a few dozen pages instead of sixteen thousand, and a first
// touch costs far more than the record written into it.
constexpr size_t FirstBlockBytes = 4 << 10;
// Once the doubling reaches 2 MB, every further block is mapped by MapBlock rather than taken from
// malloc.
constexpr size_t MappedBlockBytes = 2 << 20;
// Blocks and their first records are aligned like malloc's blocks; a
// record is aligned no more than an object of its size may need.
constexpr size_t BlockAlign = alignof(std::max_align_t);
// Records are aligned to at least this, so each record can hold the free-list pointer Release
// writes into its first bytes.
constexpr size_t MinRecordAlign = alignof(TVirtualNode);
static_assert(sizeof(TVirtualNode) % BlockAlign == 0,
              "Host data behind the bare header keep the record's alignment.");

/// The alignment of a record of Size bytes. An object's alignment divides
/// its size, so host data that need 16 bytes are a multiple of 16 long,
/// and behind the header and internal data of a multiple of 16 so is the
/// record; any other record is aligned for the header's pointers. A record
/// of 64 + 8 bytes then takes 72 bytes instead of 80.
size_t RecordAlignFor(size_t Size)
{
    // With a 16-byte BlockAlign, a 96-byte record keeps 16-byte alignment, while an 88-byte one
    // drops to the header's alignment.
    return Size % BlockAlign == 0 ? BlockAlign : MinRecordAlign;
}

/// The bytes from one record of Size bytes to the next.
size_t RecordStride(size_t Size)
{
    const size_t Align = RecordAlignFor(Size);
    // The stride is at least one pointer, so a released record can carry the free-list link; with
    // an 8-byte alignment, a 70-byte record rounds up to a 72-byte stride.
    return (std::max<size_t>(Size, sizeof(void*)) + Align - 1) & ~(Align - 1);
}

/// A MappedBlockBytes block aligned to its size, or null.
void* MapBlock()
{
    // Twice the size leaves room to cut an aligned block out of it.
    const size_t Span = 2 * MappedBlockBytes;
    // The mapping is anonymous and private, so its pages come zero-filled; AddBlock relies on this
    // and does no memset.
    void* Mapped = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping is returned as null, and AddBlock turns that into EOutOfMemory.
    if (Mapped == MAP_FAILED)
        return nullptr;
    // Example with 2 MB blocks: if the 4 MB mapping starts at 3 MB, Aligned is 4 MB, the first 1
    // MB is unmapped, End is 6 MB, and the last 1 MB (6 MB to 7 MB) is unmapped as well.
    const auto Start = reinterpret_cast<uintptr_t>(Mapped);
    // Rounds Start up to the next multiple of MappedBlockBytes, which works because that size is a
    // power of two.
    const uintptr_t Aligned = (Start + MappedBlockBytes - 1) & ~(MappedBlockBytes - 1);
    // When the mapping is already aligned, there is no head to trim.
    if (Aligned > Start)
        munmap(Mapped, Aligned - Start);
    const uintptr_t End = Aligned + MappedBlockBytes;
    // When the head was trimmed, a tail is always left over; an aligned start leaves a full 2 MB
    // tail.
    if (Start + Span > End)
        munmap(reinterpret_cast<void*>(End), Start + Span - End);
    // Only advice: without large pages the block is mapped as usual.
    madvise(reinterpret_cast<void*>(Aligned), MappedBlockBytes, MADV_HUGEPAGE);
    // The block is freed later by munmap of exactly MappedBlockBytes, matching what survived the
    // trimming.
    return reinterpret_cast<void*>(Aligned);
}

}  // namespace

// ---- node blocks ----------------------------------------------------------------------------

// Records begin behind it, aligned like malloc's blocks.
struct alignas(BlockAlign) NodeBlocks::Block {
    // Blocks form a singly linked list with the newest first; FreeBlocks walks it.
    Block* Next;
    uint32_t Bytes;  // the whole block, this header included
    bool Mapped;     // by MapBlock, else by malloc
};

// Frees every block even if records are still held; the tree releases its nodes before this runs.
NodeBlocks::~NodeBlocks()
{
    FreeBlocks();
}

// Records come first from the free list of released ones, then from the unused tail of the newest
// block, and a new block is added only when that tail is shorter than one stride.
void* NodeBlocks::Allocate(size_t Size)
{
    // The stride is worked out once for the records held at once.
    if (FHeld == 0) {
        // The stride can change only while nothing is held, for example after SetNodeDataSize or
        // ReserveInternalData changed the record size; the old blocks are then useless and are
        // freed.
        const size_t Stride = RecordStride(Size);
        if (Stride != FStride) {
            FreeBlocks();
            FStride = Stride;
        }
    }
    assert(RecordStride(Size) == FStride && "Records held at once have one size.");
    // FReleased is the head of a list threaded through the first pointer-sized bytes of each
    // released record.
    void* Record = FReleased;
    if (Record) {
        // The record must be unpoisoned before its link is read, because Release poisoned it.
        ASAN_UNPOISON_MEMORY_REGION(Record, FStride);
        // Pops the record off the free list by reading the link it carries.
        FReleased = *static_cast<void**>(Record);
        // A reused record still holds its old contents and the link, so it is zeroed to look like
        // a fresh block record.
        std::memset(Record, 0, FStride);
    } else {
        // Blocks come zero-filled.
        if (static_cast<size_t>(FEnd - FNext) < FStride)
            AddBlock();
        // Bump allocation: FNext moves forward one stride through the block's record area.
        Record = FNext;
        FNext += FStride;
        ASAN_UNPOISON_MEMORY_REGION(Record, FStride);
    }
    // FHeld counts live records; when it drops back to zero, Release frees all blocks.
    ++FHeld;
    return Record;
}

// The record goes to the front of the free list and stays in its block; memory returns to the
// system only when the last record is released.
void NodeBlocks::Release(void* Record) noexcept
{
    // A release without a matching Allocate would underflow FHeld.
    assert(FHeld > 0 && "Released more node records than were made.");
    *static_cast<void**>(Record) = FReleased;
    FReleased = Record;
    // Poisoning comes after the link is written, so the write itself is never flagged.
    ASAN_POISON_MEMORY_REGION(Record, FStride);
    // When the last record goes, the blocks and the free list are dropped together, and the next
    // Allocate may pick a new stride.
    if (--FHeld == 0)
        FreeBlocks();
}

// Block sizes run 4 KB, 8 KB, 16 KB and so on up to 2 MB, then stay at 2 MB.
void NodeBlocks::AddBlock()
{
    // A zero size means no block exists yet (FreeBlocks resets it), so the sequence restarts at 4
    // KB.
    if (FBlockBytes == 0)
        FBlockBytes = FirstBlockBytes;
    // A block carries at least one record, however large the host data.
    const bool Mapped = FBlockBytes == MappedBlockBytes && sizeof(Block) + FStride <= FBlockBytes;
    // A malloc block holds FBlockBytes / FStride records: with a 72-byte stride and 4 KB that is
    // 56 records, or 4032 bytes plus the header, so the block slightly exceeds FBlockBytes. A
    // mapped block must fit inside exactly 2 MB, header included.
    const size_t Records =
        Mapped ? (FBlockBytes - sizeof(Block)) / FStride : std::max<size_t>(FBlockBytes / FStride, 1);
    // A record larger than 2 MB minus the header never gets a mapped block; it takes a malloc
    // block of header plus one record.
    const size_t Bytes = Mapped ? FBlockBytes : sizeof(Block) + Records * FStride;
    // A new mapping is zero-filled already.
    auto* New = static_cast<Block*>(Mapped ? MapBlock() : std::calloc(1, Bytes));
    // Both allocation paths report failure as null, which becomes EOutOfMemory here; the tree's
    // counters stay unchanged because nothing has been handed out yet.
    if (!New)
        throw EOutOfMemory("Out of memory");
    New->Next = FBlocks;
    // Bytes fits in 32 bits because a block is at most 2 MB, or one header plus one record.
    New->Bytes = static_cast<uint32_t>(Bytes);
    New->Mapped = Mapped;
    FBlocks = New;
    // Records start right after the header; the header's alignas keeps the first record aligned
    // like malloc's blocks.
    FNext = reinterpret_cast<char*>(New + 1);
    // FEnd marks the end of whole records, so any slack at the end of a mapped block is never
    // handed out.
    FEnd = FNext + Records * FStride;
    // Records not yet handed out are as unusable as released ones.
    ASAN_POISON_MEMORY_REGION(FNext, Records * FStride);
    // Doubling happens only after a block was added, so a tree that stays small never goes beyond
    // its 4 KB block.
    FBlockBytes = std::min(FBlockBytes * 2, MappedBlockBytes);
}

// Blocks must be unpoisoned before free or munmap so the sanitizer accepts access to their headers
// and contents.
void NodeBlocks::FreeBlocks() noexcept
{
    while (Block* Run = FBlocks) {
        FBlocks = Run->Next;
        ASAN_UNPOISON_MEMORY_REGION(Run, Run->Bytes);
        // The Mapped flag picks the release call that matches how the block was obtained.
        if (Run->Mapped)
            munmap(Run, Run->Bytes);
        else
            std::free(Run);
    }
    // The bump range and free list point into freed memory, so they are cleared along with the
    // blocks.
    FNext = nullptr;
    FEnd = nullptr;
    FReleased = nullptr;
    FBlockBytes = 0;
}

PRICETAGS_DEFINE_CLASS(TBaseVirtualTree)

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner) : TCustomControl(AOwner)
{
    InitializeTreeUnit();
    RegisterTree(this);
    // The frame asks the header and the scroll bar options for its size.
    FOptions = std::make_unique<TCustomVirtualTreeOptions>(this);
    FHeader = std::make_unique<TVTHeader>(this);
    FColors = std::make_unique<TVTColors>(this);
    FScrollBarOptions = std::make_unique<TScrollBarOptions>(this);
    FClipboardFormats = std::make_unique<TClipboardFormats>(this);
    FDragImage = std::make_unique<TVTDragImage>(this);
    FCheckImages = CheckImageListFor(FCheckImageKind);
    // A new tree starts 200 by 100 pixels at its current position.
    SetBounds(Left(), Top(), 200, 100);
    SetTabStop(true);
    SetColor(clWindow);
    // The root is made last, with zero old bytes, so the whole record is zeroed.
    SetupRootNode(0);
}

TBaseVirtualTree::~TBaseVirtualTree()
{
    // Set first so Destroying and LiveWindow already report the teardown to handlers that the
    // following steps call.
    FDestroying = true;
    // Nodes must be freeable whatever the options say.
    FOptions->FMiscOptions.Exclude(toReadOnly);
    // Pending delayed events are dropped, so no timer fires into a half-destroyed tree.
    KillTimerFor(ChangeTimer);
    KillTimerFor(StructureChangeTimer);
    AbortEditing();
    FEditLink.reset();
    UnregisterTree(this);
    // The window's registration may hold the manager a little longer.
    if (FDragManager)
        FDragManager->OwnerGone();
    if (HandleAllocated())
        RevokeDragDrop(Handle());
    // RemoveAll frees the node records through NodeBlocks; the root was allocated separately with
    // realloc and is freed by hand.
    RemoveAll();
    std::free(FRoot);
    FRoot = nullptr;
}

bool TBaseVirtualTree::Destroying() const
{
    return FDestroying || ComponentState().Contains(csDestroying);
}

bool TBaseVirtualTree::LiveWindow() const
{
    // A loading or dying tree counts as having no live window, even when its handle exists.
    return HandleAllocated() && !ComponentState().Contains(csLoading) && !FDestroying;
}

// ---- node records ---------------------------------------------------------------------------

void* TBaseVirtualTree::GetNodeData(PVirtualNode Node) const
{
    // Host data lie behind the node header and all reserved internal data. The root record is made
    // without host data, and a size of -1 (not yet asked) or 0 means there are none.
    if (!Node || Node == FRoot || FNodeDataSize <= 0)
        return nullptr;
    // Layout: TVirtualNode, then FTotalInternalDataSize bytes of internal data, then the host
    // data.
    return reinterpret_cast<char*>(Node) + sizeof(TVirtualNode) + FTotalInternalDataSize;
}

void TBaseVirtualTree::SetNodeDataSize(int Value)
{
    // Any value below -1 is treated as -1, meaning the size is asked from OnGetNodeDataSize when
    // the first node is made.
    if (Value < -1)
        Value = -1;
    if (Value == FNodeDataSize)
        return;
    // Nodes made with the old size cannot hold the new one. A read-only
    // tree keeps its nodes, and with them their size.
    RemoveAll();
    // If the root still has children, the removal did not happen, so the old size must stay to
    // match the existing records.
    if (FRoot->FirstChild)
        return;
    FNodeDataSize = Value;
}

PVirtualNode TBaseVirtualTree::NewNodeRecord()
{
    // The data size is asked once, on the first node; a negative answer is stored as 0.
    if (FNodeDataSize == -1) {
        int Size = 0;
        QueryNodeDataSize(Size);
        FNodeDataSize = std::max(Size, 0);
    }
    const size_t Size = sizeof(TVirtualNode) + FTotalInternalDataSize + FNodeDataSize;
    // NodeBlocks hands out zeroed records, so every field not set below starts at zero.
    auto* Node = static_cast<PVirtualNode>(FNodeBlocks.Allocate(Size));
    // TotalCount includes the node itself, so a leaf counts 1.
    Node->TotalCount = 1;
    Node->NodeHeight = ClampHeight(FDefaultNodeHeight);
    // A new node has no shown children, so its subtree height equals its own height.
    Node->TotalHeight = Node->NodeHeight;
    // A new node is visible but not yet initialised; InitializeNode runs when it is first needed.
    Node->States = 1u << vsVisible;
    Node->Align = 50;
    return Node;
}

void TBaseVirtualTree::FreeNodeRecord(PVirtualNode Node)
{
    FNodeBlocks.Release(Node);
}

// OldSize is the number of root bytes already in use; realloc keeps them and only the bytes after
// them are zeroed, so internal data reserved earlier keep their values.
void TBaseVirtualTree::SetupRootNode(Cardinal OldSize)
{
    const size_t Size = sizeof(TVirtualNode) + FTotalInternalDataSize;
    // The root holds no host data, only the header and internal data.
    auto* Root = static_cast<PVirtualNode>(std::realloc(FRoot, Size));
    if (!Root)
        throw EOutOfMemory("Out of memory");
    // On the first call, no bytes are kept, so the whole record is zeroed.
    if (!FRoot)
        OldSize = 0;
    std::memset(reinterpret_cast<char*>(Root) + OldSize, 0, Size - OldSize);
    FRoot = Root;
    // The root's sibling links point to itself; a node whose parent is the root still sees null
    // siblings, since those are its own fields.
    FRoot->PrevSibling = FRoot;
    FRoot->NextSibling = FRoot;
    // The tree is the root's parent: upward walks end there.
    FRoot->Parent = reinterpret_cast<PVirtualNode>(this);
    // The root is always initialised, expanded and visible, so top-level nodes are shown whenever
    // they are visible.
    FRoot->States = (1u << vsInitialized) | (1u << vsExpanded) | (1u << vsHasChildren) |
                    (1u << vsVisible);
    FRoot->TotalCount = 1;
    FRoot->NodeHeight = ClampHeight(FDefaultNodeHeight);
    FRoot->TotalHeight = FRoot->NodeHeight;
    FRoot->Align = 50;
}

// Returns the byte offset of the new internal area inside each node record; nodes made before the
// call would lack that area, hence the check.
Cardinal TBaseVirtualTree::ReserveInternalData(Cardinal Size)
{
    if (FRoot && FRoot->ChildCount > 0)
        throw EInvalidOperation("Internal data allocation must be done before any node is created.");
    // Each later reservation starts behind the previous ones.
    const Cardinal Result = sizeof(TVirtualNode) + FTotalInternalDataSize;
    // Sizes are rounded up to a multiple of 4: a request of 5 bytes reserves 8.
    FTotalInternalDataSize += (Size + 3) & ~3u;
    // Grows the root record while keeping its earlier bytes.
    SetupRootNode(Result);
    return Result;
}

void TBaseVirtualTree::SetDefaultNodeHeight(Cardinal Value)
{
    // Zero is treated as the default of 18 pixels.
    if (Value == 0)
        Value = 18;
    if (Value == FDefaultNodeHeight)
        return;
    // The root's own height is never shown; it follows the default so an
    // empty tree keeps no scroll range.
    const int64_t Delta = static_cast<int64_t>(ClampHeight(Value)) - FRoot->NodeHeight;
    FDefaultNodeHeight = Value;
    FRoot->NodeHeight = ClampHeight(Value);
    FRoot->TotalHeight = static_cast<Cardinal>(FRoot->TotalHeight + Delta);
    // Records that the node heights are now tied to the scale, which lets ChangeScale rescale
    // during loading.
    ChangeState({tsNeedScale}, {});
    InvalidatePositionCache();
    // During updates, without a window or while loading, only the values change; the layout work
    // is done later.
    if (FUpdateCount > 0 || !HandleAllocated() || ComponentState().Contains(csLoading))
        return;
    ValidateCache();
    UpdateScrollBars(true);
    ScrollIntoView(FFocusedNode,
                   FOptions->SelectionOptions().Contains(toCenterScrollIntoView), false);
    Invalidate();
}

// ---- counts and heights ---------------------------------------------------------------------

void TBaseVirtualTree::SetRootNodeCount(Cardinal Value)
{
    // While loading, the count is parked in the root's ChildCount without making any nodes; Loaded
    // resets it and makes them once the options have been read.
    if (ComponentState().Contains(csLoading)) {
        // Made in Loaded, once the options are known.
        FRoot->ChildCount = Value;
        ChangeState({tsNeedRootCountUpdate}, {});
        return;
    }
    SetChildCount(FRoot, Value);
}

void TBaseVirtualTree::SetChildCount(PVirtualNode Node, Cardinal NewChildCount)
{
    // A read-only tree never gains or loses children this way.
    if (FOptions->MiscOptions().Contains(toReadOnly))
        return;
    if (!Node)
        Node = FRoot;
    // A count of zero takes the removal path, and no structure event is raised from here.
    if (NewChildCount == 0) {
        RemoveChildren(Node);
        return;
    }
    // Example: a node with 3 children asked for 5 gets 2 new ones with indices 3 and 4; asked for
    // 1, it loses its last 2.
    const int64_t Count = static_cast<int64_t>(NewChildCount) - Node->ChildCount;
    if (Count == 0)
        return;
    // The position cache is dropped before the structure changes.
    InterruptValidation();
    if (Count > 0) {
        Cardinal Index = 0;
        // New children continue the index run from the current last child.
        if (Node->LastChild)
            Index = Node->LastChild->Index + 1;
        else
            Node->Include(vsHasChildren);
        Node->Exclude(vsAllChildrenHidden);
        // With variable heights each new child is measured right away, before it counts toward the
        // parent's height.
        const bool Measure = FOptions->MiscOptions().Contains(toVariableNodeHeight);
        int64_t Sum = 0;
        int64_t Added = 0;
        // Out of memory (or a failing measure handler) part way: the nodes
        // made so far stay, counted.
        std::exception_ptr Failure;
        try {
            // Children are linked one by one, but counts, heights and ChildCount are pushed up
            // once for the whole batch after the loop.
            while (Added < Count) {
                PVirtualNode Child = NewNodeRecord();
                Child->Index = Index++;
                Child->Parent = Node;
                Child->PrevSibling = Node->LastChild;
                if (Node->LastChild)
                    Node->LastChild->NextSibling = Child;
                else
                    Node->FirstChild = Child;
                Node->LastChild = Child;
                ++Added;
                // Sum collects the new subtrees' heights so a single ShiftTotalHeight can carry
                // them upward.
                Sum += Child->TotalHeight;
                if (Measure) {
                    const int64_t Before = Child->TotalHeight;
                    MeasureUnlinked(Child);
                    // Measuring sets only the child's own fields, so the change in its height is
                    // added to Sum here.
                    Sum += Child->TotalHeight - Before;
                }
            }
        } catch (...) {
            // The failure is stored so that the nodes already linked are counted before it is
            // rethrown.
            Failure = std::current_exception();
        }
        // A collapsed parent's total height excludes its children, so nothing is added to it.
        if (Node->Has(vsExpanded)) {
            ShiftTotalHeight(Node, Sum, true);
            // New rows show only when the parent's own row path is open.
            if (IsFullyVisible(Node))
                FVisibleCount += static_cast<Cardinal>(Added);
        }
        // Counts change whether or not the parent is expanded, since every subtree's TotalCount
        // includes its hidden and collapsed nodes.
        ShiftTotalCount(Node, Added, true);
        Node->ChildCount += static_cast<Cardinal>(Added);
        if (Failure) {
            InvalidatePositionCache();
            std::rethrow_exception(Failure);
        }
        // Auto-sorting is skipped during updates and when no valid sort column is set.
        if (FUpdateCount == 0 && FOptions->AutoOptions().Contains(toAutoSort) &&
            FHeader->SortColumn() > InvalidColumn)
            Sort(Node, FHeader->SortColumn(), FHeader->SortDirection(), true);
        InvalidatePositionCache();
    } else {
        // Children are removed from the end, one per missing count.
        for (int64_t I = Count; I < 0; ++I)
            RemoveNode(Node->LastChild, true);
    }
    if (FUpdateCount == 0) {
        UpdateScrollBars(true);
        InvalidateTree();
    }
    // The root is reported as null to the structure handlers.
    StructureModified(Node == FRoot ? nullptr : Node, crChildAdded);
}

void TBaseVirtualTree::ShiftTotalCount(PVirtualNode Node, int64_t Value, bool Relative)
{
    // Relative applies Value as a delta; otherwise Value is the node's new count and the delta is
    // derived from its current count.
    const int64_t Delta = Relative ? Value : Value - Node->TotalCount;
    if (Delta == 0)
        return;
    // Every ancestor up to and including the root gains the same delta; the root check comes
    // before Parent is read, since the root's parent is the tree itself.
    for (PVirtualNode Run = Node;; Run = Run->Parent) {
        Run->TotalCount = static_cast<Cardinal>(Run->TotalCount + Delta);
        if (Run == FRoot)
            break;
    }
}

void TBaseVirtualTree::ShiftTotalHeight(PVirtualNode Node, int64_t Value, bool Relative)
{
    // Same delta rule as ShiftTotalCount: relative, or a target value for the node's own
    // TotalHeight.
    const int64_t Delta = Relative ? Value : Value - Node->TotalHeight;
    if (Delta == 0)
        return;
    PVirtualNode Run = Node;
    while (true) {
        Run->TotalHeight = static_cast<Cardinal>(Run->TotalHeight + Delta);
        // The walk stops after a hidden node, the root, or a node whose parent is collapsed,
        // because those ancestors' heights do not include this subtree. The root test must come
        // before Run->Parent is read.
        if (!Run->Has(vsVisible) || Run == FRoot || !Run->Parent->Has(vsExpanded))
            break;
        Run = Run->Parent;
    }
}

// For nodes not yet linked: only the node's own fields change, and the caller folds the difference
// into the parent chain.
void TBaseVirtualTree::MeasureUnlinked(PVirtualNode Node)
{
    // Flagged first, so GetNodeHeight will not measure the node again.
    Node->Include(vsHeightMeasured);
    int Height = Node->NodeHeight;
    DoMeasureItem(Canvas(), Node, Height);
    Node->NodeHeight = ClampHeight(Height);
    Node->TotalHeight = Node->NodeHeight;
}

// The root is never shown and always reports 0.
Cardinal TBaseVirtualTree::GetNodeHeight(PVirtualNode Node)
{
    if (!Node || Node == FRoot)
        return 0;
    // Each node is measured at most once, on its first height query; the flag is set before the
    // handler runs, so a nested query returns the unmeasured height.
    if (FOptions->MiscOptions().Contains(toVariableNodeHeight) && !Node->Has(vsHeightMeasured)) {
        Node->Include(vsHeightMeasured);
        int Height = Node->NodeHeight;
        DoMeasureItem(Canvas(), Node, Height);
        // A changed height goes through SetNodeHeight, so the ancestors' totals and the scroll
        // range follow.
        if (Height != Node->NodeHeight)
            SetNodeHeight(Node, static_cast<Cardinal>(std::max(Height, 0)));
    }
    return Node->NodeHeight;
}

void TBaseVirtualTree::SetNodeHeight(PVirtualNode Node, Cardinal Value)
{
    // The root's height cannot be set here; read-only trees ignore the call, which also means a
    // measured height is not applied to them.
    if (!Node || Node == FRoot || FOptions->MiscOptions().Contains(toReadOnly))
        return;
    const Word NewHeight = ClampHeight(Value);
    if (NewHeight == Node->NodeHeight)
        return;
    const int64_t Delta = static_cast<int64_t>(NewHeight) - Node->NodeHeight;
    Node->NodeHeight = NewHeight;
    ShiftTotalHeight(Node, Delta, true);
    // While the cache is being validated, or when the node is not on screen, only the heights
    // change.
    if (!FStates.Contains(tsValidating) && IsFullyVisible(Node)) {
        InvalidatePositionCache();
        if (FUpdateCount == 0) {
            InvalidateToBottom(Node);
            UpdateScrollBars(true);
        }
    }
}

// ---- visibility and order -------------------------------------------------------------------

bool TBaseVirtualTree::IsFullyVisible(PVirtualNode Node) const
{
    assert(Node && "Invalid parameter.");
    // The root counts as fully visible whenever its visible flag is set.
    return Node->Has(vsVisible) && (Node == FRoot || HasVisibleParentPath(Node));
}

bool TBaseVirtualTree::HasVisibleParentPath(PVirtualNode Node) const
{
    assert(Node && Node != FRoot && "Invalid parameters.");
    PVirtualNode Run = Node->Parent;
    // Every ancestor below the root must be both expanded and visible; the walk reaches the root
    // only if no ancestor breaks this.
    while (Run != FRoot && Run->Has(vsExpanded) && Run->Has(vsVisible))
        Run = Run->Parent;
    return Run == FRoot;
}

// Asking about an uninitialised node runs its initialisation, which can call the host's handlers
// and change its flags before they are read.
bool TBaseVirtualTree::IsVisibleNode(PVirtualNode Node)
{
    if (!Node)
        Node = FRoot;
    if (!Node->Has(vsInitialized))
        InitializeNode(Node);
    return Node->Has(vsVisible);
}

Cardinal TBaseVirtualTree::NodeLevel(PVirtualNode Node) const
{
    // Top-level nodes are at level 0; each ancestor between the node and the root adds one.
    Cardinal Level = 0;
    if (!Node || Node == FRoot)
        return 0;
    for (PVirtualNode Run = Node->Parent; Run != FRoot; Run = Run->Parent)
        ++Level;
    return Level;
}

// Returns -1 when Node1 comes first in tree order, 1 when it comes later, and 0 for the same node.
// An ancestor precedes its descendants.
int TBaseVirtualTree::CompareTreeOrder(PVirtualNode Node1, PVirtualNode Node2) const
{
    assert(Node1 && Node2 && "Nodes must never be nil.");
    if (Node1 == Node2)
        return 0;
    Cardinal Level1 = NodeLevel(Node1);
    Cardinal Level2 = NodeLevel(Node2);
    PVirtualNode Run1 = Node1;
    PVirtualNode Run2 = Node2;
    // Lifts the deeper node to the other's level, so both walks can then move up in step.
    while (Level1 > Level2) {
        Run1 = Run1->Parent;
        --Level1;
    }
    // Node2 is an ancestor of Node1, so Node1 comes later.
    if (Run1 == Node2)
        return 1;
    while (Level2 > Level1) {
        Run2 = Run2->Parent;
        --Level2;
    }
    // Node1 is an ancestor of Node2, so Node1 comes first.
    if (Run2 == Node1)
        return -1;
    // Both rise until they are siblings; their indices then decide. Example: for nodes under
    // top-level items 1 and 4, this gives -1.
    while (Run1->Parent != Run2->Parent) {
        Run1 = Run1->Parent;
        Run2 = Run2->Parent;
    }
    const int64_t Diff = static_cast<int64_t>(Run1->Index) - Run2->Index;
    return Diff < 0 ? -1 : (Diff > 0 ? 1 : 0);
}

int TBaseVirtualTree::NodeLevelDifference(PVirtualNode Node1, PVirtualNode Node2) const
{
    assert(Node1 && Node2 && "Both nodes must be Assigned.");
    // The result is positive when Node2 lies deeper than Node1.
    return static_cast<int>(NodeLevel(Node2)) - static_cast<int>(NodeLevel(Node1));
}

// Counts descendants that would appear as rows: visible nodes reached through expanded, visible
// ancestors, walked in preorder. The node's own visibility is not checked.
Cardinal TBaseVirtualTree::CountVisibleChildren(PVirtualNode Node) const
{
    if (!Node->Has(vsExpanded))
        return 0;
    Cardinal Count = 0;
    PVirtualNode Run = Node->FirstChild;
    while (Run) {
        if (Run->Has(vsVisible)) {
            ++Count;
            // A visible, expanded node with children is entered; a hidden node's subtree is
            // skipped entirely.
            if (Run->Has(vsExpanded) && Run->FirstChild) {
                Run = Run->FirstChild;
                continue;
            }
        }
        // Climbs back up until an ancestor has a next sibling, or until the start node is reached,
        // which ends the count.
        while (!Run->NextSibling) {
            Run = Run->Parent;
            if (Run == Node)
                return Count;
        }
        Run = Run->NextSibling;
    }
    return Count;
}

void TBaseVirtualTree::UpdateHiddenChildrenFlag(PVirtualNode Node)
{
    // A childless node gets the flag only when it also does not claim to have children.
    if (Node->ChildCount == 0) {
        if (Node->Has(vsHasChildren))
            Node->Exclude(vsAllChildrenHidden);
        else
            Node->Include(vsAllChildrenHidden);
        return;
    }
    bool AnyVisible = false;
    // The scan stops at the first visible child.
    for (PVirtualNode Run = Node->FirstChild; Run && !AnyVisible; Run = Run->NextSibling)
        AnyVisible = Run->Has(vsVisible);
    if (AnyVisible)
        Node->Exclude(vsAllChildrenHidden);
    else
        Node->Include(vsAllChildrenHidden);
}

void TBaseVirtualTree::UpdateAllHiddenChildrenFlags()
{
    for (PVirtualNode Run = FirstNodeRaw(); Run; Run = NextNodeRaw(Run))
        UpdateHiddenChildrenFlag(Run);
}

// ---- node state properties ------------------------------------------------------------------

void TBaseVirtualTree::SetExpanded(PVirtualNode Node, bool Value)
{
    // The root and nodes already in the wanted state are ignored; ToggleNode does the work.
    if (Node && Node != FRoot && Node->Has(vsExpanded) != Value)
        ToggleNode(Node);
}

void TBaseVirtualTree::SetVisible(PVirtualNode Node, bool Value)
{
    assert(Node && Node != FRoot && "Invalid parameter.");
    if (Node->Has(vsVisible) == Value)
        return;
    InterruptValidation();
    PVirtualNode Parent = Node->Parent;
    // ParentShown is true when the parent's rows appear: the parent is the root, or it is visible
    // and expanded with a visible, expanded path above it.
    const bool ParentPathShown = Parent == FRoot || (Parent->Has(vsVisible) &&
                                                     Parent->Has(vsExpanded) &&
                                                     HasVisibleParentPath(Parent));
    const bool ParentShown = ParentPathShown && Parent->Has(vsExpanded);
    if (Value) {
        Node->Include(vsVisible);
        // The parent's total height includes this subtree only while the parent is expanded.
        if (Parent->Has(vsExpanded))
            ShiftTotalHeight(Parent, Node->TotalHeight, true);
        // A shown node adds its own row plus its visible descendants.
        if (ParentShown)
            FVisibleCount += 1 + CountVisibleChildren(Node);
    } else {
        // The rows are counted before the node is hidden; the count does not depend on the node's
        // own flag.
        if (ParentShown)
            FVisibleCount -= 1 + CountVisibleChildren(Node);
        if (Parent->Has(vsExpanded))
            ShiftTotalHeight(Parent, -static_cast<int64_t>(Node->TotalHeight), true);
        Node->Exclude(vsVisible);
    }
    // During updates, the hidden-children flag is recomputed later, as
    // tsUpdateHiddenChildrenNeeded records.
    if (Parent != FRoot) {
        if (FUpdateCount == 0)
            UpdateHiddenChildrenFlag(Parent);
        else
            ChangeState({tsUpdateHiddenChildrenNeeded}, {});
    }
    InvalidatePositionCache();
    if (FUpdateCount == 0) {
        UpdateScrollBars(true);
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetDisabled(PVirtualNode Node, bool Value)
{
    // The root and nodes already in the wanted state are skipped, so no redundant repaint happens.
    if (!Node || Node == FRoot || Node->Has(vsDisabled) == Value)
        return;
    if (Value)
        Node->Include(vsDisabled);
    else
        Node->Exclude(vsDisabled);
    InvalidateNode(Node);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode Node, bool Value)
{
    if (!Node || Node == FRoot)
        return;
    if (Value) {
        Node->Include(vsHasChildren);
        return;
    }
    // Clearing the flag also drops any existing children.
    Node->Exclude(vsHasChildren);
    if (Node->ChildCount > 0)
        RemoveChildren(Node);
}

void TBaseVirtualTree::SetCheckType(PVirtualNode Node, TCheckType Value)
{
    // Changing the type resets the state to unchecked, since a state of one type may mean nothing
    // for another.
    assert(Value <= ctButton && "A node holds the check types only.");
    if (!Node || Node == FRoot || Node->CheckType == Value)
        return;
    Node->CheckType = Value;
    Node->CheckState = csUncheckedNormal;
    InvalidateNode(Node);
}

void TBaseVirtualTree::SetFocusedColumn(TColumnIndex Value)
{
    if (Value == FFocusedColumn)
        return;
    // Focus and column are set together, keeping the focused node unchanged.
    FocusNodeAndColumn(FFocusedNode, Value);
}

// ---- check states ---------------------------------------------------------------------------

void TBaseVirtualTree::SetCheckState(PVirtualNode Node, TCheckState Value)
{
    // Disabled nodes and the root never change; an unchanged state raises no events.
    if (!Node || Node == FRoot || Node->CheckState == Value || Node->Has(vsDisabled))
        return;
    // DoChecking can veto the change; DoChecked fires only when the state was actually applied,
    // including when a parent update was vetoed.
    if (DoChecking(Node, Value) && ApplyCheckState(Node, Value))
        DoChecked(Node);
}

bool TBaseVirtualTree::ApplyCheckState(PVirtualNode Node, TCheckState Value)
{
    assert(Value <= csMixedPressed && "A node holds the check states only.");
    // vsChecking guards against re-entry while this node's change spreads to children or parents;
    // a node already being changed reports failure.
    if (Node->Has(vsChecking))
        return false;
    Node->Include(vsChecking);
    if (!Node->Has(vsInitialized))
        InitializeNode(Node);
    // The counter nests: tsCheckPropagation is entered by the outermost change and left when it
    // ends.
    if (FCheckPropagationCount == 0)
        ChangeState({tsCheckPropagation}, {});
    ++FCheckPropagationCount;
    bool Result = true;
    try {
        const bool Tracking = FOptions->AutoOptions().Contains(toAutoTristateTracking);
        // Checking a radio button clears its radio siblings directly, with no events for them, and
        // the whole tree is repainted.
        if (Node->CheckType == ctRadioButton && Value == csCheckedNormal) {
            for (PVirtualNode Run = Node->Parent->FirstChild; Run; Run = Run->NextSibling)
                if (Run != Node && Run->CheckType == ctRadioButton)
                    Run->CheckState = csUncheckedNormal;
            InvalidateTree();
        }
        // Tracking only spreads a plain checked or unchecked state down a tri-state box; mixed and
        // pressed states stay local.
        if (Node->CheckType == ctTriStateCheckBox && Tracking &&
            (Value == csUncheckedNormal || Value == csCheckedNormal) && Node->ChildCount > 0) {
            int Counted = 0, Checked = 0, Unchecked = 0;
            bool Mixed = false;
            for (PVirtualNode Run = Node->FirstChild; Run; Run = Run->NextSibling) {
                if (!IsCheckBoxType(Run->CheckType))
                    continue;
                // Each child box goes through SetCheckState, so handlers can veto it; the counts
                // below use the state it ended up with.
                SetCheckState(Run, Value);
                ++Counted;
                if (Run->CheckState == csMixedNormal)
                    Mixed = true;
                else if (IsChecked(Run->CheckState))
                    ++Checked;
                else
                    ++Unchecked;
            }
            // Example: children ending up as 2 checked and 1 unchecked make this node mixed, and
            // all checked make it checked. In any other case the requested value stays.
            if (Mixed || (Checked > 0 && Unchecked > 0))
                Value = csMixedNormal;
            else if (Counted > 0 && Checked == Counted)
                Value = csCheckedNormal;
        }
        Node->CheckState = Value;
        PVirtualNode Parent = Node->Parent;
        // The parent is initialised before its flags and check type are read.
        if (Parent != FRoot && !Parent->Has(vsInitialized))
            InitializeNode(Parent);
        // The change spreads up only into an initialised tri-state parent that is neither disabled
        // nor already being changed.
        if (Tracking && !Parent->Has(vsChecking) && !Parent->Has(vsDisabled) &&
            IsCheckBoxType(Node->CheckType) && Parent != FRoot &&
            Parent->CheckType == ctTriStateCheckBox)
            Result = PropagateCheckToParent(Node, Value);
        InvalidateNode(Node);
    } catch (...) {
        // On an exception, the guard flag and the propagation count are restored before
        // rethrowing.
        Node->Exclude(vsChecking);
        if (--FCheckPropagationCount == 0)
            ChangeState({}, {tsCheckPropagation});
        throw;
    }
    Node->Exclude(vsChecking);
    if (--FCheckPropagationCount == 0)
        ChangeState({}, {tsCheckPropagation});
    return Result;
}

// Works out the parent's state from its check-box children, taking NewState for Node, asks
// DoChecking, and repeats one level up. Returns false as soon as a handler vetoes.
bool TBaseVirtualTree::PropagateCheckToParent(PVirtualNode Node, TCheckState NewState)
{
    PVirtualNode Parent = Node->Parent;
    int Count = 0, Checked = 0;
    bool Mixed = false;
    for (PVirtualNode Run = Parent->FirstChild; Run; Run = Run->NextSibling) {
        if (!IsCheckBoxType(Run->CheckType))
            continue;
        ++Count;
        // NewState stands in for Node's stored state.
        const Byte State = Run == Node ? static_cast<Byte>(NewState) : Run->CheckState;
        if (IsChecked(State))
            ++Checked;
        if (State == csMixedNormal)
            Mixed = true;
    }
    // Example: 3 boxes with 1 checked give mixed; none checked and none mixed give unchecked; all
    // checked give checked.
    TCheckState ParentState = csCheckedNormal;
    if (Checked == 0 && !Mixed)
        ParentState = csUncheckedNormal;
    else if (Checked < Count)
        ParentState = csMixedNormal;
    // A veto leaves this parent and all higher ancestors unchanged.
    if (!DoChecking(Parent, ParentState))
        return false;
    Parent->CheckState = ParentState;
    DoChecked(Parent);
    InvalidateNode(Parent);
    PVirtualNode Grand = Parent->Parent;
    if (Grand != FRoot && !Grand->Has(vsInitialized))
        InitializeNode(Grand);
    // The climb stops at the root, a disabled or non-tri-state ancestor, or the node whose change
    // started it, which carries vsChecking.
    if (Grand != FRoot && !Grand->Has(vsChecking) && !Grand->Has(vsDisabled) &&
        Grand->CheckType == ctTriStateCheckBox)
        return PropagateCheckToParent(Parent, ParentState);
    return true;
}

TCheckState TBaseVirtualTree::NextCheckStateFor(TCheckType CheckType, TCheckState CheckState)
{
    switch (CheckType) {
    case ctTriStateCheckBox:
    case ctCheckBox:
        // Check boxes toggle between checked and unchecked; a mixed or unchecked box becomes
        // checked.
        return CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton:
        // A radio button is always checked by a click; unchecking comes from its siblings.
        return csCheckedNormal;
    case ctButton:
        return csUncheckedNormal;
    case ctNone:
        break;
    }
    // Nodes without a check type fall through to the mixed state.
    return csMixedNormal;
}

// ---- change notifications -------------------------------------------------------------------

void TBaseVirtualTree::ChangeState(TVirtualTreeStates Enter, TVirtualTreeStates Leave)
{
    if (OnStateChange) {
        // Actual holds entered states that were not set plus left states that were set, so the
        // handler is called only when something really changes; it is still passed the requested
        // sets.
        const TVirtualTreeStates Actual = (Enter - FStates) + (Leave * FStates);
        if (!Actual.Empty())
            DoStateChange(Enter, Leave);
    }
    // Leave is applied after Enter, so a state named in both ends up cleared.
    FStates = (FStates + Enter) - Leave;
}

void TBaseVirtualTree::Change(PVirtualNode Node)
{
    // The node is recorded and pending timers are restarted first; during updates nothing else
    // happens until later.
    AdviseChange(false, Node, crIgnore);
    if (FUpdateCount > 0)
        return;
    // With a delay, repeated changes keep pushing the timer back and only the last node is
    // reported; tsSynchMode forces the event to fire at once.
    if (FChangeDelay > 0 && !FStates.Contains(tsSynchMode))
        SetTimerFor(ChangeTimer, FChangeDelay);
    else
        DoChange(Node);
}

void TBaseVirtualTree::AdviseChange(bool StructureChange, PVirtualNode Node, TChangeReason Reason)
{
    if (StructureChange) {
        // An already pending structure change has its timer killed; the caller sets a fresh one.
        if (FStates.Contains(tsStructureChangePending))
            KillTimerFor(StructureChangeTimer);
        else
            ChangeState({tsStructureChangePending}, {});
        // Only the last node is kept.
        FLastStructureChangeNode = Node;
        // The reason accumulates: the first real reason is kept, and a different real one turns it
        // into crAccumulated, so crChildAdded followed by crNodeMoved is reported as accumulated.
        if (FLastStructureChangeReason == crIgnore)
            FLastStructureChangeReason = Reason;
        else if (Reason != crIgnore && Reason != FLastStructureChangeReason)
            FLastStructureChangeReason = crAccumulated;
        return;
    }
    // Same restart rule for plain changes.
    if (FStates.Contains(tsChangePending))
        KillTimerFor(ChangeTimer);
    else
        ChangeState({tsChangePending}, {});
    FLastChangedNode = Node;
}

void TBaseVirtualTree::StructureModified(PVirtualNode Node, TChangeReason Reason)
{
    AdviseChange(true, Node, Reason);
    if (FUpdateCount > 0)
        return;
    // The delay and sync rules match Change; the reported node and reason are the accumulated
    // ones.
    if (FChangeDelay > 0 && !FStates.Contains(tsSynchMode))
        SetTimerFor(StructureChangeTimer, FChangeDelay);
    else
        FireStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
}

void TBaseVirtualTree::FireStructureChange(PVirtualNode Node, TChangeReason Reason)
{
    // The timer is killed first, so an event fired directly does not fire a second time from a
    // pending timer.
    KillTimerFor(StructureChangeTimer);
    DoStructureChange(Node, Reason);
    // The pending state and accumulated values are cleared only after the handler has run.
    ChangeState({}, {tsStructureChangePending});
    FLastStructureChangeNode = nullptr;
    FLastStructureChangeReason = crIgnore;
}

void TBaseVirtualTree::FireUpdating(TVTUpdateState State)
{
    OnUpdating(this, State);
}

void TBaseVirtualTree::ChangeTimerExpired(UINT_PTR Id)
{
    if (Id == ChangeTimer) {
        // The change timer fires once; it is killed before the event.
        KillTimerFor(ChangeTimer);
        // The event fires only if a change is still pending.
        if (FStates.Contains(tsChangePending))
            DoChange(FLastChangedNode);
    } else if (Id == StructureChangeTimer) {
        // FireStructureChange kills the timer itself; otherwise it is killed here to stop a stray
        // tick.
        if (FStates.Contains(tsStructureChangePending))
            FireStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        else
            KillTimerFor(StructureChangeTimer);
    }
}

void TBaseVirtualTree::SetTimerFor(UINT_PTR Id, Cardinal Elapse)
{
    // No timers are started during destruction, so no tick reaches a half-destroyed tree.
    if (!Destroying())
        SetTimer(Handle(), Id, Elapse, nullptr);
}

void TBaseVirtualTree::KillTimerFor(UINT_PTR Id)
{
    // Without a window handle there is no timer to kill.
    if (HandleAllocated())
        KillTimer(Handle(), Id);
}

// ---- initialisation and linking -------------------------------------------------------------

void TBaseVirtualTree::QueryNodeDataSize(int& Size)
{
    // If the handler leaves Size untouched, the host data size is 0.
    Size = 0;
    OnGetNodeDataSize(this, Size);
}

void TBaseVirtualTree::InitializeNode(PVirtualNode Node)
{
    // Set first, so the node is not initialised again when DoInitNode or the toggle below asks
    // about it.
    Node->Include(vsInitialized);
    TVirtualNodeInitStates InitStates;
    // Top-level nodes are reported with a null parent.
    DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, InitStates);
    if (InitStates.Contains(ivsDisabled))
        Node->Include(vsDisabled);
    if (InitStates.Contains(ivsHasChildren))
        Node->Include(vsHasChildren);
    if (InitStates.Contains(ivsMultiline))
        Node->Include(vsMultiline);
    if (InitStates.Contains(ivsSelected)) {
        // The selection call takes an array, so a one-element member array carries the node.
        FSingletonNodeArray[0] = Node;
        AddToSelection(FSingletonNodeArray, 1, false);
    }
    // When the handler asks for expansion, the node is toggled open. When the node is already
    // expanded but the handler did not ask for it, only its children are initialised.
    if (Node->Has(vsExpanded) != InitStates.Contains(ivsExpanded)) {
        if (InitStates.Contains(ivsExpanded))
            ToggleNode(Node);
        else if (Node->Has(vsHasChildren))
            InitializeChildren(Node);
    }
}

void TBaseVirtualTree::InitializeChildren(PVirtualNode Node)
{
    // The root and nodes that claim no children have nothing to initialise.
    if (Node == FRoot || !Node->Has(vsHasChildren))
        return;
    Cardinal Count = Node->ChildCount;
    // False means the handler supplied no count, and the existing children stay.
    if (!DoInitChildren(Node, Count))
        return;
    // A count of zero drops all children and the child flag.
    if (Count == 0) {
        RemoveChildren(Node, false);
        Node->Exclude(vsHasChildren);
    } else {
        SetChildCount(Node, Count);
    }
}

// Links an unlinked node relative to Destination, renumbers the affected siblings, and pushes the
// node's counts and heights up the chain. The node's own subtree totals must already be correct.
void TBaseVirtualTree::LinkNode(PVirtualNode Node, PVirtualNode Destination,
                                TVTNodeAttachMode Mode, TBaseVirtualTree*)
{
    PVirtualNode Parent = nullptr;
    switch (Mode) {
    // Nothing is linked and nothing is counted.
    case amNoWhere:
        return;
    // The new node takes Destination's index, and Destination with every later sibling moves up by
    // one.
    case amInsertBefore:
        Parent = Destination->Parent;
        Node->PrevSibling = Destination->PrevSibling;
        Destination->PrevSibling = Node;
        Node->NextSibling = Destination;
        Node->Parent = Parent;
        Node->Index = Destination->Index;
        if (Node->PrevSibling)
            Node->PrevSibling->NextSibling = Node;
        else
            Parent->FirstChild = Node;
        for (PVirtualNode Run = Destination; Run; Run = Run->NextSibling)
            ++Run->Index;
        break;
    // Example: after a Destination at index 2 the node gets 3; the loop starts at the node, so the
    // node becomes 3 and the following siblings 4, 5 and so on.
    case amInsertAfter:
        Parent = Destination->Parent;
        Node->NextSibling = Destination->NextSibling;
        Destination->NextSibling = Node;
        Node->PrevSibling = Destination;
        Node->Parent = Parent;
        if (Node->NextSibling)
            Node->NextSibling->PrevSibling = Node;
        else
            Parent->LastChild = Node;
        Node->Index = Destination->Index;
        for (PVirtualNode Run = Node; Run; Run = Run->NextSibling)
            ++Run->Index;
        break;
    case amAddChildFirst:
        Parent = Destination;
        Node->PrevSibling = nullptr;
        Node->NextSibling = Parent->FirstChild;
        if (Parent->FirstChild)
            Parent->FirstChild->PrevSibling = Node;
        else
            Parent->LastChild = Node;
        Parent->FirstChild = Node;
        Node->Parent = Parent;
        // Every former child's index moves up by one.
        Node->Index = 0;
        for (PVirtualNode Run = Node->NextSibling; Run; Run = Run->NextSibling)
            ++Run->Index;
        break;
    case amAddChildLast:
        Parent = Destination;
        Node->NextSibling = nullptr;
        Node->PrevSibling = Parent->LastChild;
        if (Parent->LastChild)
            Parent->LastChild->NextSibling = Node;
        else
            Parent->FirstChild = Node;
        Parent->LastChild = Node;
        Node->Parent = Parent;
        // Appending needs no renumbering.
        Node->Index = Node->PrevSibling ? Node->PrevSibling->Index + 1 : 0;
        break;
    }
    ++Parent->ChildCount;
    Parent->Include(vsHasChildren);
    ShiftTotalCount(Parent, Node->TotalCount, true);
    // Height is added only where it counts: a visible node under an expanded parent.
    if (Parent->Has(vsExpanded) && Node->Has(vsVisible))
        ShiftTotalHeight(Parent, Node->TotalHeight, true);
    // The node's row and its visible descendants are added only when the node shows.
    if (IsFullyVisible(Node))
        FVisibleCount += CountVisibleChildren(Node) + 1;
    // Transient flags from a former position, such as a move or a pending deletion, are cleared.
    Node->Exclude(vsChecking);
    Node->Exclude(vsCutOrCopy);
    Node->Exclude(vsDeleting);
    Node->Exclude(vsClearing);
    // The root never carries the hidden-children flag. A visible node clears it; a hidden first
    // child sets it.
    if (Parent != FRoot) {
        if (Node->Has(vsVisible))
            Parent->Exclude(vsAllChildrenHidden);
        else if (Parent->ChildCount == 1)
            Parent->Include(vsAllChildrenHidden);
    }
    InvalidatePositionCache();
}

// Detaches a node from its parent and takes its counts, heights and rows out of the totals; the
// node's own subtree stays intact. Reindex false leaves sibling indices stale for a caller that
// renumbers later.
void TBaseVirtualTree::UnlinkNode(PVirtualNode Node, bool KeepFocus, bool Reindex)
{
    assert(Node && Node != FRoot && "Node must neither be nil nor the root node.");
    if (Node == FFocusedNode && !KeepFocus) {
        // The edited node is the focused one. An editor that refuses to end
        // (its text does not validate) would keep the focus, and itself, on
        // a node that is about to be freed: its edit is cancelled instead,
        // and the focus leaves the node whatever the editor answers.
        if (EditingActive() && !FinishEditing())
            DoCancelEdit();
        DoFocusNode(nullptr, false);
        if (FFocusedNode == Node)
            FFocusedNode = nullptr;
        DoFocusChange(FFocusedNode, FFocusedColumn);
    }
    // A range anchor on a node that is leaving would refer to a node outside the tree.
    if (Node == FRangeAnchor)
        ResetAnchor();
    PVirtualNode Parent = Node->Parent;
    // A node already marked vsDeleting skips the link and count steps; only the flag and cache
    // steps run.
    if (!Node->Has(vsDeleting)) {
        Node->Exclude(vsChecking);
        // Both values are taken before the node leaves, because IsFullyVisible walks the parent
        // chain.
        const bool AdjustHeight = Parent->Has(vsExpanded) && Node->Has(vsVisible);
        const Cardinal VisibleLoss = IsFullyVisible(Node) ? CountVisibleChildren(Node) + 1 : 0;
        --Parent->ChildCount;
        // An emptied parent loses its child flags and collapses; the root always stays expanded.
        if (Parent->ChildCount == 0) {
            Parent->Exclude(vsAllChildrenHidden);
            Parent->Exclude(vsHasChildren);
            if (Parent != FRoot)
                Parent->Exclude(vsExpanded);
        }
        ShiftTotalCount(Parent, -static_cast<int64_t>(Node->TotalCount), true);
        if (AdjustHeight)
            ShiftTotalHeight(Parent, -static_cast<int64_t>(Node->TotalHeight), true);
        FVisibleCount -= VisibleLoss;
        if (Node->PrevSibling)
            Node->PrevSibling->NextSibling = Node->NextSibling;
        else
            Parent->FirstChild = Node->NextSibling;
        if (Node->NextSibling) {
            Node->NextSibling->PrevSibling = Node->PrevSibling;
            // Example: removing index 2 from siblings 0 to 4 renumbers the old 3 and 4 as 2 and 3.
            if (Reindex) {
                Cardinal Index = Node->Index;
                for (PVirtualNode Run = Node->NextSibling; Run; Run = Run->NextSibling)
                    Run->Index = Index++;
            }
        } else {
            Parent->LastChild = Node->PrevSibling;
        }
        // The node keeps its parent pointer but no sibling links.
        Node->PrevSibling = nullptr;
        Node->NextSibling = nullptr;
    }
    // A parent being cleared is skipped, since all its children are leaving anyway.
    if (Parent != FRoot && !Parent->Has(vsClearing)) {
        if (FUpdateCount == 0)
            UpdateHiddenChildrenFlag(Parent);
        else
            ChangeState({tsUpdateHiddenChildrenNeeded}, {});
    }
    InvalidatePositionCache();
}

// ---- position cache -------------------------------------------------------------------------

void TBaseVirtualTree::InterruptValidation()
{
    // Validation runs on this thread, inside lookups: there is nothing to
    // stop, only the cache to drop.
    InvalidatePositionCache();
}

void TBaseVirtualTree::InvalidatePositionCache()
{
    // Nothing changes when validation is already needed and the cache is not in use, so repeated
    // calls raise no state events.
    if (FStates.Contains(tsValidationNeeded) && !FStates.Contains(tsUseCache))
        return;
    // Lookups stop using the cache at once; ValidateCache rebuilds it later.
    ChangeState({tsValidationNeeded}, {tsUseCache});
}

void TBaseVirtualTree::StartCacheValidation()
{
    // The cache is rebuilt by the first lookup that needs it.
    if (FStates.Contains(tsStopValidation))
        ChangeState({}, {tsStopValidation});
}

// Returns true when a cache was built; false for an empty tree or one with too few rows. Tops use
// the stored NodeHeight, so building never runs a measure handler.
bool TBaseVirtualTree::RebuildPositionCache()
{
    FPositionCache.clear();
    if (FVisibleCount <= CacheThreshold)
        return false;
    // Example: 2100 rows give entries for rows 0, 32 and so on up to 2080 (66 entries) plus one
    // for the last row 2099, which matches the 2100 / 32 + 2 = 67 reserved.
    FPositionCache.reserve(FVisibleCount / CacheSpacing + 2);
    Cardinal Top = 0;
    Cardinal Counter = 0;
    PVirtualNode Last = nullptr;
    Cardinal LastTop = 0;
    for (PVirtualNode Run = FirstVisibleNodeRaw(); Run; Run = NextVisibleNodeRaw(Run)) {
        // The first row always gets an entry, with a top of 0.
        if (Counter == 0)
            FPositionCache.push_back({Run, Top, TopLevelIndex(Run)});
        if (++Counter == CacheSpacing)
            Counter = 0;
        Last = Run;
        LastTop = Top;
        Top += Run->NodeHeight;
    }
    // The last row is added unless it already fell on the spacing, so position lookups past the
    // final entry still find their row.
    if (Last && FPositionCache.back().Node != Last)
        FPositionCache.push_back({Last, LastTop, TopLevelIndex(Last)});
    return Last != nullptr;
}

void TBaseVirtualTree::ValidateCache()
{
    if (!FStates.Contains(tsValidationNeeded))
        return;
    // tsValidating makes SetNodeHeight skip its invalidation while the cache is built.
    ChangeState({tsValidating}, {tsUseCache});
    if (RebuildPositionCache()) {
        ChangeState({tsUseCache}, {tsStopValidation, tsValidating, tsValidationNeeded});
        // Validation also refreshes the scroll range when heights may have changed.
        if (FOptions->MiscOptions().Contains(toVariableNodeHeight))
            UpdateScrollBars(true);
    } else {
        // Too few rows for a cache: lookups walk the rows, and nothing is
        // left to validate until the next change.
        ChangeState({}, {tsStopValidation, tsValidating, tsValidationNeeded});
    }
}

// Gives the index of the node's top-level ancestor, which is a cheap first sort key for cache
// lookups.
Cardinal TBaseVirtualTree::TopLevelIndex(PVirtualNode Node) const
{
    while (Node->Parent != FRoot)
        Node = Node->Parent;
    return Node->Index;
}

// Binary search for the last entry at or before Node in tree order; Top receives that entry's top.
// Returns null when the cache is empty or Node comes before the first entry.
PVirtualNode TBaseVirtualTree::FindCacheEntryByNode(PVirtualNode Node, Cardinal& Top)
{
    Top = 0;
    if (FPositionCache.empty())
        return nullptr;
    const Cardinal NodeTopIndex = TopLevelIndex(Node);
    // Entries under a different top-level item are ordered by index alone; the costlier
    // CompareTreeOrder runs only within one top-level subtree.
    auto After = [&](const TCacheEntry& E) {
        if (E.TopIndex != NodeTopIndex)
            return E.TopIndex > NodeTopIndex;
        return CompareTreeOrder(E.Node, Node) > 0;
    };
    int Low = 0;
    int High = static_cast<int>(FPositionCache.size()) - 1;
    int Found = -1;
    while (Low <= High) {
        const int Mid = (Low + High) / 2;
        // An entry after Node narrows the search to the left; otherwise it becomes the best match
        // so far.
        if (After(FPositionCache[Mid])) {
            High = Mid - 1;
        } else {
            Found = Mid;
            Low = Mid + 1;
        }
    }
    if (Found < 0)
        return nullptr;
    Top = FPositionCache[Found].AbsoluteTop;
    return FPositionCache[Found].Node;
}

// Finds the last entry whose top is at or above Y. Example: with tops 0, 576 and 1152, a Y of 600
// lands on the 576 entry.
PVirtualNode TBaseVirtualTree::FindCacheEntryByPosition(Cardinal Y, Cardinal& Top)
{
    Top = 0;
    if (FPositionCache.empty())
        return nullptr;
    auto It = std::upper_bound(FPositionCache.begin(), FPositionCache.end(), Y,
                               [](Cardinal V, const TCacheEntry& E) { return V < E.AbsoluteTop; });
    // A Y above the first entry's top matches none.
    if (It == FPositionCache.begin())
        return nullptr;
    --It;
    Top = It->AbsoluteTop;
    return It->Node;
}

// ---- class-library overrides ----------------------------------------------------------------

void TBaseVirtualTree::Loaded()
{
    inherited::Loaded();
    // The parked root count from SetRootNodeCount is turned into nodes now.
    if (FStates.Contains(tsNeedRootCountUpdate)) {
        ChangeState({}, {tsNeedRootCountUpdate});
        const Cardinal Count = FRoot->ChildCount;
        if (Count > 0) {
            // Read-only is lifted so SetChildCount can make the nodes, and restored afterwards
            // even if making them throws.
            const TVTMiscOptions Saved = FOptions->FMiscOptions;
            FOptions->FMiscOptions.Exclude(toReadOnly);
            // ChildCount still holds the parked count; it is reset so the difference makes all the
            // nodes.
            FRoot->ChildCount = 0;
            // Updates are locked so the whole batch is made without a scroll or repaint per node.
            LockUpdates();
            try {
                SetChildCount(FRoot, Count);
            } catch (...) {
                UnlockUpdates();
                FOptions->FMiscOptions = Saved;
                throw;
            }
            UnlockUpdates();
            FOptions->FMiscOptions = Saved;
        }
    }
    // Columns and header values read from a form were only stored; now they
    // take effect together.
    FHeader->SetMainColumn(FHeader->MainColumn());
    // A sort column beyond the loaded columns is cleared.
    if (FHeader->SortColumn() >= FHeader->Columns()->Count())
        FHeader->SetSortColumn(NoColumn);
    FHeader->Columns()->RebuildPositionTable();
    FHeader->RecalculateHeader();
    if (FHeader->Options().Contains(hoAutoResize))
        FHeader->Columns()->AdjustAutoSize(InvalidColumn, true);
}

void TBaseVirtualTree::ChangeScale(int M, int D)
{
    inherited::ChangeScale(M, D);
    // An unchanged scale or a disabled option leaves the heights as they are.
    if (M == D || !FOptions->AutoOptions().Contains(toAutoChangeScale))
        return;
    // During loading, heights are rescaled only after tsNeedScale was set, for instance by
    // SetDefaultNodeHeight.
    if (ComponentState().Contains(csLoading) && !FStates.Contains(tsNeedScale))
        return;
    // Example: scaling 18 pixels from 96 to 144 gives MulDiv(18, 144, 96) = 27.
    SetDefaultNodeHeight(static_cast<Cardinal>(MulDiv(static_cast<int>(FDefaultNodeHeight), M, D)));
    FHeader->ChangeScale(M, D);
}

void TBaseVirtualTree::Assign(TPersistent* Source)
{
    auto* Other = dynamic_cast<TBaseVirtualTree*>(Source);
    if (!Other) {
        inherited::Assign(Source);
        return;
    }
    // A read-only tree copies nothing from another tree.
    if (FOptions->MiscOptions().Contains(toReadOnly))
        return;
    SetChangeDelay(Other->FChangeDelay);
    SetDefaultNodeHeight(Other->FDefaultNodeHeight);
    SetDefaultPasteMode(Other->FDefaultPasteMode);
    SetIndent(Other->FIndent);
    SetMargin(Other->FMargin);
    // The data size is set before the node count, because changing it removes all nodes; nodes
    // made afterwards get the new size.
    SetNodeDataSize(Other->FNodeDataSize);
    FOptions->Assign(Other->FOptions.get());
    SetRootNodeCount(Other->RootNodeCount());
}

void TBaseVirtualTree::Notification(TComponent* AComponent, TOperation Operation)
{
    // References to removed components are cleared so the tree never draws with a freed image
    // list.
    if (Operation == opRemove) {
        bool Changed = false;
        if (AComponent == static_cast<TComponent*>(FImages)) {
            FImages = nullptr;
            Changed = true;
        }
        if (AComponent == static_cast<TComponent*>(FStateImages)) {
            FStateImages = nullptr;
            Changed = true;
        }
        if (AComponent == static_cast<TComponent*>(FCustomCheckImages)) {
            // The check images are cleared only when they are the custom list; built-in lists
            // stay.
            if (FCheckImages == FCustomCheckImages)
                FCheckImages = nullptr;
            FCustomCheckImages = nullptr;
            Changed = true;
        }
        // Only a live tree repaints.
        if (Changed && !Destroying())
            InvalidateTree();
    }
    inherited::Notification(AComponent, Operation);
}
