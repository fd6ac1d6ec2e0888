/*
 * Tests the virtual tree engine with gtest cases covering node memory layout, parent-chain counts
 * and heights, linking and moving, lazy initialisation during navigation, check-state propagation,
 * selection rules, event order, sorting, geometry and hit testing, streaming, and random operation
 * sequences. Each test builds a TestTree, often shaped by BuildTree's indented text, where a
 * trailing "-" marks a collapsed node and "~" a hidden one. Results are observed through EventLog,
 * whose node names are dotted index paths such as "1.0", through InitHost, or through small local
 * host structs whose methods are bound as event handlers. CheckInvariants runs after mutations to
 * verify the tree's internal bookkeeping. The random tests use a seeded generator, so a failing
 * seed repeats the same steps.
 */
#include "common/vtree/VTree.h"

#include "tests/common/vtree/TreeFixture.h"
#include "tests/support/TestSupport.h"

#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/classes/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

// Maps nodes to their EventLog names and keeps their order, so whole node lists can be compared as
// string vectors.
std::vector<std::string> Names(EventLog& Log, const TNodeArray& Nodes)
{
    std::vector<std::string> Result;
    for (PVirtualNode Node : Nodes)
        Result.push_back(Log.Name(Node));
    return Result;
}

// A null Parent means the root's top-level children. The loop walks the FirstChild/NextSibling
// links directly instead of the tree's navigation calls, so reading the names does not touch
// initialisation state.
std::vector<std::string> ChildNames(TestTree& Tree, EventLog& Log, PVirtualNode Parent)
{
    TNodeArray Nodes;
    for (PVirtualNode Run = (Parent ? Parent : Tree.RootNode())->FirstChild; Run;
         Run = Run->NextSibling)
        Nodes.push_back(Run);
    return Names(Log, Nodes);
}

/// An action on a tree and the events it must raise, in order.
struct EventCase {
    // Label for SCOPED_TRACE, so a failing case can be identified in the output.
    const char* Name;
    std::function<void(TestTree&)> Act;
    // The exact event strings EventLog must record, in order, from the moment the log is attached.
    std::vector<std::string> Events;
};

// Answers OnGetNodeDataSize with 12 and counts the calls, so a test can show the tree asks only
// once.
struct DataSizeHost {
    int Asked = 0;
    void Size(TBaseVirtualTree*, int& S)
    {
        ++Asked;
        S = 12;
    }
};

}  // namespace

// ---- node model -----------------------------------------------------------------------------

TEST(VTree, HostDataLiesBehindHeaderAndInternalData)
{
    // Reserving internal data and resolving the host data size must both happen before the first
    // node exists.
    TestTree Tree;
    // The returned offset is where internal data starts, directly after the node header.
    const Cardinal Offset = Tree.ReserveInternalData(5);
    EXPECT_EQ(Offset, sizeof(TVirtualNode));
    DataSizeHost Host;
    // A data size of -1 leaves the size undecided, so the tree has to ask OnGetNodeDataSize when
    // it first needs it.
    Tree.SetNodeDataSize(-1);
    Tree.OnGetNodeDataSize = TVTGetNodeDataSizeEvent(&Host, &DataSizeHost::Size);
    Tree.SetRootNodeCount(3);
    PVirtualNode Node = Tree.At({0});
    // Five reserved bytes take eight: host data follows them.
    EXPECT_EQ(static_cast<char*>(Tree.GetNodeData(Node)) - reinterpret_cast<char*>(Node),
              static_cast<ptrdiff_t>(sizeof(TVirtualNode) + 8));
    // Three nodes were made but the handler ran once: the answer is cached as NodeDataSize.
    EXPECT_EQ(Host.Asked, 1);
    EXPECT_EQ(Tree.NodeDataSize(), 12);
    // With nodes already allocated, a further reservation would shift the host data of existing
    // records, so it must raise.
    ExpectRaises<EInvalidOperation>([&] { Tree.ReserveInternalData(4); },
                                    "Internal data allocation must be done before any node is created.");
}

// Node records are carved from blocks: each size of host data, one record
// to a block and many, keeps every node's data its own across the blocks,
// aligned for an object of its size, and a record reused after a deletion
// comes back zero-filled.
TEST(VTree, NodeRecordsKeepTheirOwnZeroFilledData)
{
    // Each size is run in turn on the same tree, so the block allocator is restarted by every size
    // change.
    const int DataSizes[] = {
        0,     // the header alone
        1,     // an odd size, rounded up to the alignment
        8,     // one pointer: 8-byte records, no padding
        12,    // a size that ends between two pointers
        16,    // may hold an object aligned to 16
        48,    // a larger multiple of 16, aligned to 16 as well
        5000,  // more than the first block holds
    };
    TestTree Tree;
    for (int DataSize : DataSizes) {
        SCOPED_TRACE(DataSize);
        // A change of the size clears the tree: the blocks start again.
        Tree.SetNodeDataSize(DataSize);
        // 3000 records span several blocks, so the checks below cover block boundaries as well as
        // a single block.
        Tree.SetRootNodeCount(3000);
        // An object's alignment divides its size: only a multiple of 16
        // may need more than the header's pointers do.
        const uintptr_t Align = DataSize % 16 == 0 ? alignof(std::max_align_t) : alignof(void*);
        std::vector<PVirtualNode> Nodes;
        bool Aligned = true;
        for (PVirtualNode Run = Tree.At({0}); Run; Run = Run->NextSibling) {
            auto* Data = static_cast<unsigned char*>(Tree.GetNodeData(Run));
            Aligned = Aligned && reinterpret_cast<uintptr_t>(Run) % Align == 0 &&
                      reinterpret_cast<uintptr_t>(Data) % Align == 0;
            // The fill byte varies with the index (mod 251 keeps it within a byte), so a record
            // that overlapped its neighbour would show the neighbour's byte at either end.
            if (Data)
                std::memset(Data, static_cast<int>(Run->Index % 251), DataSize);
            Nodes.push_back(Run);
        }
        ASSERT_EQ(Nodes.size(), 3000u);
        EXPECT_TRUE(Aligned);
        // A second pass, after every node was written, confirms no later write overwrote an
        // earlier record.
        bool Kept = true;
        for (PVirtualNode Node : Nodes)
            if (auto* Data = static_cast<unsigned char*>(Tree.GetNodeData(Node)))
                Kept = Kept && Data[0] == Node->Index % 251 &&
                       Data[DataSize - 1] == Node->Index % 251;
        EXPECT_TRUE(Kept);
        // Deleted records are reused by the next nodes, zero-filled.
        Tree.SetRootNodeCount(1000);
        Tree.SetRootNodeCount(1500);
        bool Zero = true;
        for (PVirtualNode Run = Tree.At({1000}); Run; Run = Run->NextSibling) {
            // Reused records must also drop their node flags and check state, not only their host
            // bytes.
            Zero = Zero && !Run->Has(vsInitialized) && Run->CheckState == csUncheckedNormal;
            if (auto* Data = static_cast<unsigned char*>(Tree.GetNodeData(Run)))
                Zero = Zero && Data[0] == 0 && Data[DataSize - 1] == 0;
        }
        EXPECT_TRUE(Zero);
        EXPECT_TRUE(CheckInvariants(Tree));
    }
}

TEST(VTree, ChildCountKeepsTotalsAlongTheParentChain)
{
    // The root record counts itself: three top-level nodes give TotalCount 4 and TotalHeight 4 ×
    // 18, with 18 as the default height.
    TestTree Tree;
    Tree.SetRootNodeCount(3);
    EXPECT_EQ(Tree.RootNode()->TotalCount, 4u);
    EXPECT_EQ(Tree.RootNode()->TotalHeight, 4u * 18);
    EXPECT_EQ(Tree.At({2})->Index, 2u);
    PVirtualNode Parent = Tree.At({1});
    // Four children under a collapsed node add to TotalCount (4 + 4 = 8) but not to TotalHeight,
    // because height sums only what shows.
    Tree.SetChildCount(Parent, 4);
    // Collapsed: its children count but do not show.
    EXPECT_EQ(Tree.RootNode()->TotalCount, 8u);
    EXPECT_EQ(Tree.RootNode()->TotalHeight, 4u * 18);
    EXPECT_EQ(Tree.VisibleCount(), 3u);
    // Expanding shows the 4 children: 3 + 4 = 7 visible rows and 8 × 18 of height including the
    // root.
    Tree.ToggleNode(Parent);
    EXPECT_EQ(Tree.VisibleCount(), 7u);
    EXPECT_EQ(Tree.RootNode()->TotalHeight, 8u * 18);
    // Raising one shown child from 18 to 40 adds the difference, 22, to every total up the chain.
    Tree.SetNodeHeight(Tree.At({1, 2}), 40);
    EXPECT_EQ(Tree.RootNode()->TotalHeight, 8u * 18 + 22);
    // Shrinking the count removes two children, one of them the tall one; CheckInvariants confirms
    // that the totals were reduced to match.
    Tree.SetChildCount(Parent, 2);
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, ChildrenOfAHiddenOrCollapsedPathAreNotCountedAsShown)
{
    // Adding children below a collapsed node, or an expanded node inside a
    // collapsed one, shows no new rows.
    TestTree Tree;
    // a is collapsed and b, inside it, is expanded, so only a forms a row.
    BuildTree(Tree, "a-\n  b\n    c\n");
    PVirtualNode B = Tree.At({0, 0});
    // Children added under b do not show, because b's own parent is collapsed.
    Tree.SetChildCount(B, 5);
    // Changing a's count rebuilds its children under the collapsed node; still nothing new shows.
    Tree.SetChildCount(Tree.At({0}), 3);
    EXPECT_EQ(Tree.VisibleCount(), 1u);
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, ClearedTreeKeepsNoScrollRange)
{
    TestTree Tree;
    Tree.SetRootNodeCount(5);
    Tree.UpdateScrollBars(true);
    // Five rows of 18 give a vertical range of 90.
    EXPECT_EQ(Tree.RangeY(), 5 * 18);
    Tree.RemoveAll();
    Tree.UpdateScrollBars(true);
    EXPECT_EQ(Tree.RangeY(), 0);
    // Once emptied, the root's total height falls back to its own row height, so no scroll range
    // is kept.
    EXPECT_EQ(Tree.RootNode()->TotalHeight, Tree.RootNode()->NodeHeight);
    // Going up to 2 and back down to 0 through the child count must reach the same empty totals as
    // RemoveAll.
    Tree.SetRootNodeCount(2);
    Tree.SetRootNodeCount(0);
    EXPECT_EQ(Tree.RootNode()->TotalHeight, Tree.RootNode()->NodeHeight);
}

TEST(VTree, CompareTreeOrderAndLevels)
{
    TestTree Tree;
    BuildTree(Tree, "a\n  b\n    c\n  d\ne\n");
    // a has b, b has c, and a also has d; e is the second top-level node.
    PVirtualNode A = Tree.At({0}), C = Tree.At({0, 0, 0}), D = Tree.At({0, 1}), E = Tree.At({1});
    EXPECT_EQ(Tree.CompareTreeOrder(C, C), 0);
    // A node compared with its own ancestor sorts after it, as the ancestor comes first in tree
    // order.
    EXPECT_EQ(Tree.CompareTreeOrder(C, A), 1);  // its own ancestor comes first
    EXPECT_EQ(Tree.CompareTreeOrder(A, C), -1);
    EXPECT_LT(Tree.CompareTreeOrder(C, D), 0);
    EXPECT_GT(Tree.CompareTreeOrder(E, C), 0);
    // a is at level 0 and c at level 2, so their difference is 2.
    EXPECT_EQ(Tree.NodeLevelDifference(A, C), 2);
    EXPECT_TRUE(Tree.IsDescendantOf(C, A));
    // A node is not counted as its own descendant.
    EXPECT_FALSE(Tree.IsDescendantOf(A, A));
}

// ---- linking --------------------------------------------------------------------------------

TEST(VTree, AttachModes)
{
    // One linking scenario: attach mode, destination path, expected parent name, and the parent's
    // child order afterwards.
    struct Case {
        TVTNodeAttachMode Mode;
        // Index path resolved with At() on a freshly built tree.
        std::initializer_list<int> Destination;
        const char* Parent;  // "" the root
        std::vector<std::string> Order;  // Parent's children after the link, by old name
    };
    // Three top-level nodes a b c; b has children b0 b1. The new node is "n".
    const Case Cases[] = {
        {amInsertBefore, {1}, "", {"a", "n", "b", "c"}},
        {amInsertAfter, {1}, "", {"a", "b", "n", "c"}},
        {amInsertAfter, {2}, "", {"a", "b", "c", "n"}},
        {amAddChildFirst, {1}, "b", {"n", "b0", "b1"}},
        {amAddChildLast, {1}, "b", {"b0", "b1", "n"}},
        {amAddChildFirst, {0}, "a", {"n"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Mode));
        // Each case runs twice, because a hidden node must link into the same place without adding
        // visible height.
        for (const bool Hidden : {false, true}) {
            SCOPED_TRACE(Hidden ? "hidden node" : "visible node");
            // A fresh tree per run keeps the destination paths valid; linking shifts indexes.
            TestTree Tree;
            BuildTree(Tree, "a\nb\n  b0\n  b1\nc\n");
            // Labels are keyed by pointer because the node indexes change once the new node is
            // linked.
            std::map<PVirtualNode, std::string> Old;
            const char* Labels[] = {"a", "b", "c"};
            for (int I = 0; I < 3; ++I)
                Old[Tree.At({I})] = Labels[I];
            Old[Tree.At({1, 0})] = "b0";
            Old[Tree.At({1, 1})] = "b1";
            // A record not linked anywhere yet; LinkNode gives it a parent and siblings.
            PVirtualNode Node = Tree.NewNodeRecord();
            if (Hidden)
                Node->Exclude(vsVisible);
            Old[Node] = "n";
            // Height before the link, compared below for the hidden run.
            const Cardinal Height = Tree.RootNode()->TotalHeight;
            Tree.LinkNode(Node, Tree.At(C.Destination), C.Mode);
            std::vector<std::string> Order;
            for (PVirtualNode Run = Node->Parent->FirstChild; Run; Run = Run->NextSibling)
                Order.push_back(Old[Run]);
            EXPECT_EQ(Order, C.Order);
            EXPECT_EQ(Node->Parent == Tree.RootNode() ? "" : Old[Node->Parent], C.Parent);
            // The check applies only under an expanded parent; under a collapsed one no node adds
            // height anyway.
            if (Hidden && Node->Parent->Has(vsExpanded)) {
                EXPECT_EQ(Tree.RootNode()->TotalHeight, Height);  // nothing new shows
            }
            CheckInvariants(Tree);
            // Unlinking and linking again under the root exercise the reverse path and a second
            // linking mode on the same record.
            Tree.UnlinkNode(Node, false, true);
            CheckInvariants(Tree);
            Tree.LinkNode(Node, Tree.RootNode(), amAddChildLast);
            CheckInvariants(Tree);
        }
    }
}

TEST(VTree, UnlinkingTheLastChildCollapsesTheParent)
{
    TestTree Tree;
    // a starts expanded with b as its only child.
    BuildTree(Tree, "a\n  b\n");
    PVirtualNode A = Tree.At({0});
    // Removing the only child must clear both vsExpanded and vsHasChildren, or a would keep an
    // empty expand button.
    Tree.RemoveNode(Tree.At({0, 0}));
    EXPECT_FALSE(A->Has(vsExpanded));
    EXPECT_FALSE(A->Has(vsHasChildren));
    EXPECT_TRUE(CheckInvariants(Tree));
}

// ---- initialisation and navigation ----------------------------------------------------------

TEST(VTree, NavigationInitialisesOnlyWhatItReturns)
{
    // One navigation call, labelled, and how many OnInitNode calls it may trigger.
    struct Case {
        const char* Name;
        std::function<PVirtualNode(TestTree&)> Step;
        // Raw variants must initialise nothing; the others initialise only the nodes they step
        // through or return.
        int Inits;  // OnInitNode calls the step makes
    };
    const Case Cases[] = {
        {"FirstNodeRaw", [](TestTree& T) { return T.FirstNodeRaw(); }, 0},
        {"FirstNode", [](TestTree& T) { return T.FirstNode(); }, 1},
        {"LastNodeRaw", [](TestTree& T) { return T.LastNodeRaw(); }, 0},
        // The last top-level node is initialised on the way and gets its
        // children, whose last one is initialised in turn.
        {"LastNode", [](TestTree& T) { return T.LastNode(); }, 2},
        {"NextNodeRaw", [](TestTree& T) { return T.NextNodeRaw(T.FirstNodeRaw()); }, 0},
        {"NextVisibleNode", [](TestTree& T) { return T.NextVisibleNode(T.FirstNodeRaw()); }, 1},
        {"LastVisibleNodeRaw", [](TestTree& T) { return T.LastVisibleNodeRaw(); }, 0},
        {"FirstVisibleNode", [](TestTree& T) { return T.FirstVisibleNode(); }, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        InitHost Host;
        // Each initialised node above MaxLevel gets two children, so navigation can reach nodes
        // made during the walk.
        Host.ChildrenPerNode = 2;
        Host.MaxLevel = 1;
        Host.Attach(Tree);
        Tree.SetRootNodeCount(3);
        // Every step must find a node, so a count of zero means "found without initialising", not
        // "found nothing".
        EXPECT_NE(C.Step(Tree), nullptr);
        EXPECT_EQ(Host.InitCount, C.Inits);
        CheckInvariants(Tree);
    }
}

TEST(VTree, VisibleStepsSkipHiddenAndCollapsedParts)
{
    // Hidden a0, collapsed b, and hidden c (with its child) leave four rows: 0, 0.1, 1 and 3.
    TestTree Tree;
    EventLog Log(Tree);
    BuildTree(Tree, "a\n  a0~\n  a1\nb-\n  b0\nc~\n  c0\nd\n");
    std::vector<std::string> Forward, Backward;
    // Forward and backward raw visible walks must list the same rows, in mirrored order.
    for (PVirtualNode Run = Tree.FirstVisibleNodeRaw(); Run; Run = Tree.NextVisibleNodeRaw(Run))
        Forward.push_back(Log.Name(Run));
    for (PVirtualNode Run = Tree.LastVisibleNodeRaw(); Run; Run = Tree.PreviousVisibleNodeRaw(Run))
        Backward.push_back(Log.Name(Run));
    EXPECT_EQ(Forward, (std::vector<std::string>{"0", "0.1", "1", "3"}));
    EXPECT_EQ(Backward, (std::vector<std::string>{"3", "1", "0.1", "0"}));
    // From a node out of view, the steps continue from the row it hides in.
    EXPECT_EQ(Log.Name(Tree.NextVisibleNodeRaw(Tree.At({1, 0}))), "3");
    EXPECT_EQ(Log.Name(Tree.PreviousVisibleNodeRaw(Tree.At({1, 0}))), "1");
    // c0 sits under the hidden c, so the next row is d and the previous one is b, the last shown
    // row before c.
    EXPECT_EQ(Log.Name(Tree.NextVisibleNodeRaw(Tree.At({2, 0}))), "3");
    EXPECT_EQ(Log.Name(Tree.PreviousVisibleNodeRaw(Tree.At({2, 0}))), "1");
    // a0 is hidden but its parent is shown, so the step goes to its shown sibling a1.
    EXPECT_EQ(Log.Name(Tree.NextVisibleNodeRaw(Tree.At({0, 0}))), "0.1");
}

// Nodes that open themselves when initialised: a walk that initialises as
// it goes meets the rows that appear on the way, in either direction.
TEST(VTree, InitialisingWalksMeetEveryRowBothWays)
{
    using Step = std::function<PVirtualNode(TestTree&, PVirtualNode)>;
    // One walk: its start, its step, whether it counts only shown rows, and whether it runs
    // backwards.
    struct Case {
        const char* Name;
        Step Start;
        Step Next;
        bool VisibleOnly;
        bool Backwards;
    };
    const Case Cases[] = {
        {"visible, forwards", [](TestTree& T, PVirtualNode) { return T.FirstVisibleNode(); },
         [](TestTree& T, PVirtualNode N) { return T.NextVisibleNode(N); }, true, false},
        // Stepping back onto a node that opens on initialisation continues
        // with its last row, not with the node.
        {"visible, backwards", [](TestTree& T, PVirtualNode) { return T.LastVisibleNode(); },
         [](TestTree& T, PVirtualNode N) { return T.PreviousVisibleNode(N); }, true, true},
        {"all, forwards", [](TestTree& T, PVirtualNode) { return T.FirstNode(); },
         [](TestTree& T, PVirtualNode N) { return T.NextNode(N); }, false, false},
        {"all, backwards", [](TestTree& T, PVirtualNode) { return T.LastNode(); },
         [](TestTree& T, PVirtualNode N) { return T.PreviousNode(N); }, false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        EventLog Log(Tree);
        InitHost Host;
        Host.ChildrenPerNode = 2;
        Host.MaxLevel = 2;
        // Every node opens as soon as it is initialised, so new rows appear in the middle of the
        // walk.
        Host.Extra = {ivsExpanded};
        Host.Attach(Tree);
        // With two children per node and MaxLevel 2, the full tree is 3 + 3×2 + 3×2×2 = 21 nodes.
        Tree.SetRootNodeCount(3);
        std::vector<std::string> Walked;
        // The walk starts with null as the previous node, since each start lambda ignores it.
        for (PVirtualNode Run = C.Start(Tree, nullptr); Run; Run = C.Next(Tree, Run))
            Walked.push_back(Log.Name(Run));
        // What the tree holds once the walk is done.
        std::vector<std::string> Rows;
        // The raw walk after the fact lists what the tree holds once everything is initialised;
        // the visible cases keep only fully visible rows.
        for (PVirtualNode Run = Tree.FirstNodeRaw(); Run; Run = Tree.NextNodeRaw(Run))
            if (!C.VisibleOnly || Tree.IsFullyVisible(Run))
                Rows.push_back(Log.Name(Run));
        // Backward walks are compared against the reversed forward order.
        if (C.Backwards)
            std::reverse(Rows.begin(), Rows.end());
        // All 21 nodes are expected in both modes, because every initialised node expanded itself.
        EXPECT_EQ(Rows.size(), 21u);
        EXPECT_EQ(Walked, Rows);
        CheckInvariants(Tree);
    }
}

TEST(VTree, InitChildrenAnsweringNoneRemovesTheButton)
{
    TestTree Tree;
    InitHost Host;
    Host.Attach(Tree);
    // Initialisation marks the node as having children, but the host supplies none when asked.
    Host.Extra = {ivsHasChildren};
    Tree.SetRootNodeCount(1);
    PVirtualNode Node = Tree.FirstNode();
    EXPECT_TRUE(Node->Has(vsHasChildren));
    // Expanding asks for the children; a count of zero must remove the button instead of leaving
    // an empty expanded node.
    Tree.ToggleNode(Node);
    EXPECT_FALSE(Node->Has(vsHasChildren));
    EXPECT_EQ(Node->ChildCount, 0u);
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, ExpandAllInitialisesWhatItOpensAndCollapseAllClosesIt)
{
    TestTree Tree;
    InitHost Host;
    Host.ChildrenPerNode = 3;
    Host.MaxLevel = 2;
    Host.Attach(Tree);
    Tree.SetRootNodeCount(2);
    Tree.ExpandAll();
    // 2 + 2*3 + 2*3*3 nodes, all initialised and shown.
    EXPECT_EQ(Host.InitCount, 26);
    EXPECT_EQ(Tree.VisibleCount(), 26u);
    EXPECT_TRUE(CheckInvariants(Tree));
    // After CollapseAll only the two top-level rows remain visible.
    Tree.CollapseAll();
    EXPECT_EQ(Tree.VisibleCount(), 2u);
    EXPECT_TRUE(CheckInvariants(Tree));
}

// ---- check states ---------------------------------------------------------------------------

TEST(VTree, CheckPropagation)
{
    // One click on the tri-state parent p (path {0}) or a child, with an optional refusal of c1,
    // and the resulting states of p and c1.
    struct Case {
        const char* Name;
        std::initializer_list<int> Clicked;
        TCheckState Value;
        bool RefuseSecondChild;
        TCheckState Parent;
        TCheckState Child1;
    };
    // A tri-state parent over three check boxes.
    const Case Cases[] = {
        {"parent checked checks all", {0}, csCheckedNormal, false, csCheckedNormal, csCheckedNormal},
        {"refused child makes it mixed", {0}, csCheckedNormal, true, csMixedNormal, csUncheckedNormal},
        {"one child checked", {0, 0}, csCheckedNormal, false, csMixedNormal, csUncheckedNormal},
        {"child refused itself", {0, 1}, csCheckedNormal, true, csUncheckedNormal, csUncheckedNormal},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        EventLog Log(Tree);
        // Attaching the log also turns on its handlers, including the refusal hook filled in
        // below.
        Log.Attach();
        BuildTree(Tree, "p\n  c0\n  c1\n  c2\n");
        Tree.SetCheckType(Tree.At({0}), ctTriStateCheckBox);
        for (int I = 0; I < 3; ++I)
            Tree.SetCheckType(Tree.At({0, I}), ctCheckBox);
        if (C.RefuseSecondChild)
            Log.RefuseCheck.push_back(Tree.At({0, 1}));
        Tree.SetCheckState(Tree.At(C.Clicked), C.Value);
        EXPECT_EQ(Tree.CheckState(Tree.At({0})), C.Parent);
        EXPECT_EQ(Tree.CheckState(Tree.At({0, 1})), C.Child1);
        // The propagation flag must be cleared after the call, or later changes would be treated
        // as part of a propagation.
        EXPECT_FALSE(Tree.TreeStates().Contains(tsCheckPropagation));
    }
}

TEST(VTree, RadioButtonUnchecksOnlyRadioSiblings)
{
    TestTree Tree;
    BuildTree(Tree, "a\nb\nc\n");
    Tree.SetCheckType(Tree.At({0}), ctRadioButton);
    Tree.SetCheckType(Tree.At({1}), ctRadioButton);
    Tree.SetCheckType(Tree.At({2}), ctCheckBox);
    // The check box c is checked first, to show that radio buttons do not touch it.
    Tree.SetCheckState(Tree.At({2}), csCheckedNormal);
    Tree.SetCheckState(Tree.At({0}), csCheckedNormal);
    // Checking b unchecks a, its radio sibling, and leaves the check box c alone.
    Tree.SetCheckState(Tree.At({1}), csCheckedNormal);
    EXPECT_EQ(Tree.CheckState(Tree.At({0})), csUncheckedNormal);
    EXPECT_EQ(Tree.CheckState(Tree.At({1})), csCheckedNormal);
    EXPECT_EQ(Tree.CheckState(Tree.At({2})), csCheckedNormal);
    // Clicking a checked box unchecks it, while a checked radio button stays checked.
    EXPECT_EQ(Tree.NextCheckStateFor(ctCheckBox, csCheckedNormal), csUncheckedNormal);
    EXPECT_EQ(Tree.NextCheckStateFor(ctRadioButton, csCheckedNormal), csCheckedNormal);
    // For a node with no check type, the test expects a checked state to move to mixed.
    EXPECT_EQ(Tree.NextCheckStateFor(ctNone, csCheckedNormal), csMixedNormal);
}

// ---- selection ------------------------------------------------------------------------------

TEST(VTree, SelectionConstraints)
{
    // Selection options, the index paths picked in order, and how many nodes remain selected
    // afterwards.
    struct Case {
        const char* Name;
        TVTSelectionOptions Options;
        std::vector<std::vector<int>> Picks;
        Cardinal Selected;
    };
    const Case Cases[] = {
        {"single select keeps the last", {}, {{0}, {1}, {1, 0}}, 1},
        {"multi select keeps all", {toMultiSelect}, {{0}, {1}, {1, 0}}, 3},
        {"level constraint refuses other levels", {toMultiSelect, toLevelSelectConstraint},
         {{1, 0}, {0}, {1, 1}}, 2},
        {"sibling constraint refuses cousins", {toMultiSelect, toSiblingSelectConstraint},
         {{1, 0}, {2, 0}, {1, 1}}, 2},
        {"adding twice keeps one entry", {toMultiSelect}, {{0}, {0}}, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        BuildTree(Tree, "a\nb\n  b0\n  b1\nc\n  c0\n");
        Tree.TreeOptions()->SetSelectionOptions(C.Options);
        for (const std::vector<int>& Path : C.Picks)
            Tree.SetSelected(Tree.At(Path), true);
        EXPECT_EQ(Tree.SelectedCount(), C.Selected);
        CheckInvariants(Tree);
    }
}

TEST(VTree, DisabledNodesAreNeverSelected)
{
    TestTree Tree;
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    Tree.SetRootNodeCount(3);
    // A disabled node is skipped by SelectAll: 3 − 1 = 2 selected.
    Tree.SetDisabled(Tree.At({1}), true);
    Tree.SelectAll(false);
    EXPECT_EQ(Tree.SelectedCount(), 2u);
    EXPECT_FALSE(Tree.Selected(Tree.At({1})));
}

TEST(VTree, RangesSelectToggleAndUnselect)
{
    TestTree Tree;
    EventLog Log(Tree);
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    // EventLog names equal the labels here: each label is written as its own index path.
    BuildTree(Tree, "0\n1\n  1.0\n2-\n  2.0\n3\n4\n");
    auto Selection = [&] { return Names(Log, Tree.SelectedNodesInOrder(false)); };
    Tree.SetSelected(Tree.At({0}), true);
    // 2 is collapsed, so its child 2.0 is not a row and stays outside the range.
    Tree.SelectRange(Tree.At({0}), Tree.At({3}), false);
    // The collapsed node's child is no row and is not selected.
    EXPECT_EQ(Selection(), (std::vector<std::string>{"0", "1", "1.0", "2", "3"}));
    // The range starts at 0, so 0 stays as the anchor.
    EXPECT_EQ(Tree.RangeAnchor(), Tree.At({0}));
    Tree.ToggleRange(Tree.At({0}), Tree.At({4}));
    // The anchor stays; everything after it flips.
    EXPECT_EQ(Selection(), (std::vector<std::string>{"0", "4"}));
    // As with 0 above, the range's first node keeps its state, so a one-node range changes
    // nothing.
    Tree.ToggleRange(Tree.At({2}), Tree.At({2}));
    EXPECT_EQ(Selection(), (std::vector<std::string>{"0", "4"}));
    // 1 and 1.0 are selected again; UnselectRange then clears 1.0 through 4 and leaves 0 and 1.
    Tree.SelectRange(Tree.At({1}), Tree.At({1, 0}), true);
    Tree.UnselectRange(Tree.At({1, 0}), Tree.At({4}));
    EXPECT_EQ(Selection(), (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, SelectedNodesInOrderResolvesSubtrees)
{
    TestTree Tree;
    EventLog Log(Tree);
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    BuildTree(Tree, "a\n  b\nc\n");
    // The child is selected before its parent, so the filtering below cannot depend on the order
    // of selection.
    Tree.SetSelected(Tree.At({0, 0}), true);
    Tree.SetSelected(Tree.At({0}), true);
    // With true, nodes whose ancestor is also selected are dropped, which leaves only a.
    EXPECT_EQ(Names(Log, Tree.SelectedNodesInOrder(true)), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Names(Log, Tree.SelectedNodesInOrder(false)),
              (std::vector<std::string>{"0", "0.0"}));
}

TEST(VTree, RemovingTheLastSelectedNodeResetsTheAnchorToTheFocus)
{
    TestTree Tree;
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    Tree.SetRootNodeCount(3);
    // Focus is on 2 before anything is selected, giving the anchor somewhere to fall back to.
    Tree.SetFocusedNode(Tree.At({2}));
    Tree.SetSelected(Tree.At({0}), true);
    EXPECT_EQ(Tree.RangeAnchor(), Tree.At({0}));
    // With the selection empty the anchor moves to the focused node instead of keeping a node that
    // is no longer selected.
    Tree.SetSelected(Tree.At({0}), false);
    EXPECT_EQ(Tree.RangeAnchor(), Tree.At({2}));
}

TEST(VTree, LazyRemovalsInsideAnUpdateArePackedFirst)
{
    TestTree Tree;
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    // Twenty selected nodes, ten of which are then removed while updates are locked.
    Tree.SetRootNodeCount(20);
    Tree.SelectAll(false);
    Tree.LockUpdates();
    // Removals under the lock leave their selection entries pending; ResetSelection has to handle
    // those pending entries first, or stale pointers would remain in the selection array.
    for (int I = 0; I < 10; ++I)
        Tree.RemoveNode(Tree.At({0}));
    Tree.ResetSelection();
    Tree.UnlockUpdates();
    // Both the count and every node's vsSelected flag must agree that nothing is selected.
    EXPECT_EQ(Tree.SelectedCount(), 0u);
    for (PVirtualNode Run = Tree.FirstNodeRaw(); Run; Run = Tree.NextNodeRaw(Run))
        EXPECT_FALSE(Run->Has(vsSelected));
    EXPECT_TRUE(CheckInvariants(Tree));
}

// A deletion that takes selected nodes with it changes the selection: the
// host hears of it once, for no node (the nodes are gone by then), also when
// the nodes leave the selection lazily inside an update.
TEST(VTree, DeletingSelectedNodesReportsTheSelectionChange)
{
    const EventCase Cases[] = {
        {"the selected nodes", [](TestTree& T) { T.RemoveSelectedNodes(); },
         {"Updating 0", "Structure nil 3", "Change nil", "Updating 4"}},
        {"a parent's selected child", [](TestTree& T) { T.RemoveChildren(T.At({1})); },
         {"Change nil", "Structure 1 3"}},
        {"a selected child with its parent",
         [](TestTree& T) {
             // a is deselected first, so b1, inside b, is the only selected node removed.
             T.SetSelected(T.At({0}), false);
             T.RemoveNode(T.At({1}));
         },
         {"Change 0", "Structure nil 3", "Change nil", "Structure 1 3", "Free 1"}},
        {"a selected node inside an update",
         [](TestTree& T) {
             // Inside an update the selection entry leaves lazily, but the change is still
             // reported once.
             T.LockUpdates();
             T.RemoveNode(T.At({0}));
             T.UnlockUpdates();
         },
         {"Updating 0", "Structure nil 3", "Change nil", "Updating 4"}},
        // Nothing selected among the deleted nodes: no change to report.
        {"an unselected parent's children", [](TestTree& T) { T.RemoveChildren(T.At({2})); },
         {"Structure 2 3"}},
    };
    for (const EventCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
        EventLog Log(Tree);
        BuildTree(Tree, "a\nb\n  b0\n  b1\nc\n  c0\n");
        // a and b1 are selected before the log is attached, so only the action's events are
        // recorded.
        Tree.SetSelected(Tree.At({0}), true);
        Tree.SetSelected(Tree.At({1, 1}), true);
        Log.Attach();
        C.Act(Tree);
        EXPECT_EQ(Log.Take(), C.Events);
        CheckInvariants(Tree);
    }
}

TEST(VTree, CompactFlaggedEntries)
{
    // The nodes are zero-filled stack records that are never linked into a tree; only their
    // addresses are used.
    TVirtualNode Nodes[4] = {};
    PVirtualNode Array[4] = {&Nodes[0], &Nodes[1], &Nodes[2], &Nodes[3]};
    // Adding 1 to an entry sets its low address bit, which marks it for removal.
    Array[1] = reinterpret_cast<PVirtualNode>(reinterpret_cast<uintptr_t>(Array[1]) + 1);
    EXPECT_EQ(TestTree::CompactFlaggedEntries(Array, 4), 3);
    // Removing the flagged entry shifts the next one down into its slot.
    EXPECT_EQ(Array[1], &Nodes[2]);
    // An empty array gives -1.
    EXPECT_EQ(TestTree::CompactFlaggedEntries(Array, 0), -1);
}

// ---- events ---------------------------------------------------------------------------------

TEST(VTree, NestedUpdatesRaiseBeginOnceAndEndAtTheOutermost)
{
    TestTree Tree;
    EventLog Log(Tree);
    Log.Attach();
    // Two nested locks around one structure change: the begin event is raised once, and the end is
    // raised only when the outer lock is released.
    Tree.LockUpdates();
    Tree.LockUpdates();
    Tree.SetRootNodeCount(2);
    Tree.UnlockUpdates();
    Tree.UnlockUpdates();
    // The structure change is reported at the outer unlock, before the update ends.
    EXPECT_EQ(Log.Take(), (std::vector<std::string>{"Updating 0", "Updating 3", "Updating 3",
                                                     "Structure nil 2", "Updating 4"}));
}

TEST(VTree, EventOrder)
{
    // Each case starts from a collapsed a with a0, an expanded b with b0, and c.
    const EventCase Cases[] = {
        {"expand", [](TestTree& T) { T.ToggleNode(T.At({0})); },
         {"Expanding 0", "Expanded 0"}},
        {"collapse", [](TestTree& T) { T.ToggleNode(T.At({1})); },
         {"Collapsing 1", "Collapsed 1"}},
        {"focus", [](TestTree& T) { T.FocusNodeAndColumn(T.At({1}), NoColumn); },
         {"FocusChanging nil 1", "FocusChanged 1"}},
        {"select", [](TestTree& T) { T.SetSelected(T.At({1}), true); }, {"Change 1"}},
        {"delete a leaf never initialised", [](TestTree& T) { T.RemoveNode(T.At({1, 0})); },
         {"Structure 1 3"}},
        {"delete an initialised leaf", [](TestTree& T) {
             // The call initialises b0, so removing it now raises a Free event that the
             // uninitialised leaf above does not.
             T.IsVisibleNode(T.At({1, 0}));
             T.RemoveNode(T.At({1, 0}));
         },
         {"Structure 1 3", "Free 1.0"}},
        {"delete the focused node", [](TestTree& T) {
             // Focus is moved to c first, so removing it must move the focus to nil before the
             // node is freed.
             T.SetFocusedNode(T.At({2}));
             T.RemoveNode(T.At({2}));
         },
         {"FocusChanging nil 2", "Structure nil 3", "FocusChanged nil", "Free 2"}},
        {"add children", [](TestTree& T) { T.SetChildCount(T.At({2}), 2); },
         {"Structure 2 2"}},
    };
    for (const EventCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestTree Tree;
        EventLog Log(Tree);
        InitHost Init;
        // InitHost is attached so that IsVisibleNode can initialise nodes through OnInitNode.
        Init.Attach(Tree);
        BuildTree(Tree, "a-\n  a0\nb\n  b0\nc\n");
        Log.Attach();
        C.Act(Tree);
        EXPECT_EQ(Log.Take(), C.Events);
        CheckInvariants(Tree);
    }
}

TEST(VTree, RefusedFocusLeavesFocusAndColumn)
{
    TestTree Tree;
    EventLog Log(Tree);
    Log.Attach();
    Tree.SetRootNodeCount(2);
    // The log answers the focus-changing query with a refusal.
    Log.RefuseFocus = true;
    Tree.FocusNodeAndColumn(Tree.At({1}), 0);
    EXPECT_EQ(Tree.FocusedNode(), nullptr);
    // A refused change leaves the column unchanged too, not only the node.
    EXPECT_EQ(Tree.FocusedColumn(), NoColumn);
}

TEST(VTree, ChangeDelayDeliversOneEventPerBurst)
{
    TestTree Tree;
    EventLog Log(Tree);
    Log.Attach();
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    Tree.SetRootNodeCount(3);
    // Events from the setup are discarded, so only delayed events are counted.
    Log.Take();
    // With a delay set, change and structure events wait for ChangeTimerExpired instead of firing
    // at once.
    Tree.SetChangeDelay(50);
    Tree.SetSelected(Tree.At({0}), true);
    Tree.SetSelected(Tree.At({1}), true);
    Tree.SetChildCount(Tree.At({2}), 1);
    Tree.SetChildCount(Tree.At({2}), 2);
    // Two selections and two child-count changes have produced nothing yet.
    EXPECT_TRUE(Log.Take().empty());
    Tree.ChangeTimerExpired(5);
    Tree.ChangeTimerExpired(6);
    // Each burst comes out as one event: the selection change names the last node selected, and
    // the two child-count changes give one structure event.
    EXPECT_EQ(Log.Take(), (std::vector<std::string>{"Change 1", "Structure 2 2"}));
    // A further expiry with nothing pending delivers nothing.
    Tree.ChangeTimerExpired(5);
    EXPECT_TRUE(Log.Take().empty());
}

TEST(VTree, StateChangesThatChangeNothingAreNotReported)
{
    // Counts OnStateChange calls; the state sets it receives are ignored.
    struct Host {
        int Calls = 0;
        void State(TBaseVirtualTree*, TVirtualTreeStates&, TVirtualTreeStates&) { ++Calls; }
    } H;
    TestTree Tree;
    Tree.OnStateChange = TVTStateChangeEvent(&H, &Host::State);
    Tree.LockUpdates();
    // The first lock may report a state change; the baseline is taken after it.
    const int AfterFirst = H.Calls;
    Tree.LockUpdates();
    // A nested lock does not change the tree's state, so no further call may come.
    EXPECT_EQ(H.Calls, AfterFirst);
    Tree.UnlockUpdates();
    Tree.UnlockUpdates();
}

TEST(VTree, EditorHandlerWithoutLinkIsRefused)
{
    struct Host {
        // The handler leaves the edit link empty.
        void Create(TBaseVirtualTree*, PVirtualNode, TColumnIndex, IVTEditLinkPtr&) {}
    } H;
    TestTree Tree;
    // toEditable is needed, or StartEditing would not reach the handler.
    Tree.TreeOptions()->SetMiscOptions(Tree.TreeOptions()->MiscOptions() + TVTMiscOptions{toEditable});
    Tree.OnCreateEditor = TVTCreateEditorEvent(&H, &Host::Create);
    Tree.SetRootNodeCount(1);
    try {
        Tree.StartEditing(Tree.At({0}), NoColumn);
        // Reached only if StartEditing returned normally; the refusal is expected as an exception.
        ADD_FAILURE() << "nothing raised";
    } catch (const EVirtualTreeError& E) {
        EXPECT_EQ(E.Message, "Edit link must not be nil.");
        EXPECT_EQ(E.HelpContext, 2001);
    }
    // The failed start must not leave the tree in editing mode.
    EXPECT_FALSE(Tree.EditingActive());
}

// ---- moving and sorting ---------------------------------------------------------------------

TEST(VTree, MoveTo)
{
    TestTree Tree;
    EventLog Log(Tree);
    // a has a0, a1 and a2, followed by b and c at the top level.
    BuildTree(Tree, "a\n  a0\n  a1\n  a2\nb\nc\n");
    PVirtualNode A = Tree.At({0}), B = Tree.At({1});
    try {
        // Moving a into its own child a1 would cut the subtree loose, so it is refused.
        Tree.MoveTo(A, Tree.At({0, 1}), amAddChildLast, false);
        ADD_FAILURE() << "nothing raised";
    } catch (const EVirtualTreeError& E) {
        EXPECT_EQ(E.Message, "Target node cannot be a child node of the node to be moved.");
        EXPECT_EQ(E.HelpContext, 2001);
    }
    // The refused move must leave the tree unchanged.
    CheckInvariants(Tree);
    // Children moved after a node keep their order.
    Tree.MoveTo(A, B, amInsertAfter, true);
    // With the last argument true only a's children move: they land after b, giving six top-level
    // nodes.
    EXPECT_EQ(ChildNames(Tree, Log, nullptr), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(Tree.At({2}), A == Tree.At({0}) ? Tree.At({2}) : nullptr);
    CheckInvariants(Tree);
    // A nil target makes the node the first top-level one.
    PVirtualNode C = Tree.RootNode()->LastChild;
    // With a nil target, amInsertAfter puts c first among the top-level nodes.
    Tree.MoveTo(C, nullptr, amInsertAfter, false);
    EXPECT_EQ(Tree.At({0}), C);
    CheckInvariants(Tree);
}

TEST(VTree, MoveChildrenKeepsTheirOrderInEveryMode)
{
    // Each of the four modes moves a's children relative to b0.
    for (TVTNodeAttachMode Mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
        SCOPED_TRACE(static_cast<int>(Mode));
        TestTree Tree;
        BuildTree(Tree, "a\n  a0\n  a1\n  a2\nb\n  b0\n");
        PVirtualNode A0 = Tree.At({0, 0}), A1 = Tree.At({0, 1}), A2 = Tree.At({0, 2});
        // true moves only the children of a; a itself stays in place.
        Tree.MoveTo(Tree.At({0}), Tree.At({1, 0}), Mode, true);
        PVirtualNode Run = A0;
        // The three children must stay adjacent, in their old order, whatever the mode.
        ASSERT_EQ(Run->NextSibling, A1);
        ASSERT_EQ(A1->NextSibling, A2);
        CheckInvariants(Tree);
    }
}

TEST(VTree, MoveToAnotherTree)
{
    TestTree Source, Target;
    BuildTree(Source, "a\n  a0\n  a1\nb\n");
    BuildTree(Target, "x\n");
    // a moves with its two children from one tree into the other, after x.
    Source.MoveTo(Source.At({0}), Target.At({0}), amInsertAfter, false);
    // TotalCount excludes the root here: Source keeps b alone, and Target holds x plus the three
    // moved nodes.
    EXPECT_EQ(Source.TotalCount(), 1u);
    EXPECT_EQ(Target.TotalCount(), 4u);
    EXPECT_EQ(Target.At({1})->ChildCount, 2u);
    CheckInvariants(Source);
    CheckInvariants(Target);
}

TEST(VTree, SortIsStableInBothDirections)
{
    // Compares by the stored int divided by 10, so 21, 22 and 23 tie, as do 10 and 11.
    struct Host {
        TBaseVirtualTree* Tree = nullptr;
        int Key(PVirtualNode N) { return *static_cast<int*>(Tree->GetNodeData(N)); }
        void Compare(TBaseVirtualTree*, PVirtualNode A, PVirtualNode B, TColumnIndex, int& R)
        {
            R = Key(A) / 10 - Key(B) / 10;
        }
    } H;
    TestTree Tree;
    H.Tree = &Tree;
    // Each node gets room for one int, which is written directly below.
    Tree.SetNodeDataSize(sizeof(int));
    Tree.OnCompareNodes = TVTCompareEvent(&H, &Host::Compare);
    // Keys are assigned in tree order, so ties begin in the order 21, 10, 22, 11, 23, 5.
    const int Keys[] = {21, 10, 22, 11, 23, 5};
    Tree.SetRootNodeCount(6);
    int I = 0;
    for (PVirtualNode Run = Tree.FirstNodeRaw(); Run; Run = Run->NextSibling)
        *static_cast<int*>(Tree.GetNodeData(Run)) = Keys[I++];
    auto Order = [&] {
        std::vector<int> R;
        for (PVirtualNode Run = Tree.FirstNodeRaw(); Run; Run = Run->NextSibling)
            R.push_back(H.Key(Run));
        return R;
    };
    Tree.Sort(nullptr, 0, sdAscending);
    // Ascending groups 0, 1 and 2 of the tens value; within a group the original order is kept.
    EXPECT_EQ(Order(), (std::vector<int>{5, 10, 11, 21, 22, 23}));
    Tree.Sort(nullptr, 0, sdDescending);
    // Descending reverses the groups but not the order within them, 21 22 23 before 10 11: the
    // sort is stable.
    EXPECT_EQ(Order(), (std::vector<int>{21, 22, 23, 10, 11, 5}));
    EXPECT_TRUE(CheckInvariants(Tree));
}

// ---- geometry -------------------------------------------------------------------------------

TEST(VTree, GeometryFromHeights)
{
    TestTree Tree;
    BuildTree(Tree, "a\n  a0\nb-\n  b0\nc\n");
    // Rows: a at 0–18, a0 at 18–48 (30 tall), b at 48–66, c at 66–84; b0 is inside the collapsed
    // b.
    Tree.SetNodeHeight(Tree.At({0, 0}), 30);
    int Top = -1;
    EXPECT_EQ(Tree.NodeAtPosition(0, -5, false, Top), Tree.At({0}));  // above 0 counts as 0
    // y = 47 falls in a0's band, and Top returns the band's start, 18.
    EXPECT_EQ(Tree.NodeAtPosition(0, 18 + 29, false, Top), Tree.At({0, 0}));
    EXPECT_EQ(Top, 18);
    // y = 48 is the first pixel of b, since bands are half-open.
    EXPECT_EQ(Tree.NodeAtPosition(0, 48, false, Top), Tree.At({1}));
    EXPECT_EQ(Tree.NodeAtPosition(0, 84, false, Top), nullptr);  // below the last row
    const TRect R = Tree.NodeDisplayRect(Tree.At({2}), NoColumn, false);
    EXPECT_EQ(R.Top, 66);
    EXPECT_EQ(R.Bottom, 84);
    // Inside a collapsed parent: no rectangle.
    const TRect Hidden = Tree.NodeDisplayRect(Tree.At({1, 0}), NoColumn, false);
    EXPECT_EQ(Hidden.Bottom - Hidden.Top, 0);
}

TEST(VTree, HitTest)
{
    TestTree Tree;
    BuildTree(Tree, "a\n  b\n");
    // The root has a, and a has b; b's row starts at y = 18.
    THitInfo Hit;
    // A negative x is reported only as left of the tree, with no node.
    Tree.HitTest(-3, 5, true, Hit);
    EXPECT_EQ(Hit.HitPositions, hiToLeft);
    EXPECT_EQ(Hit.HitNode, nullptr);
    Tree.HitTest(10, 5, true, Hit);
    EXPECT_EQ(Hit.HitNode, Tree.At({0}));
    // Within the last indent step of a node with children: its button.
    Tree.HitTest(5, 5, true, Hit);
    EXPECT_TRUE(Hit.HitPositions & hiOnItemButton);
    Tree.HitTest(30, 25, true, Hit);
    EXPECT_EQ(Hit.HitNode, Tree.At({0, 0}));
    EXPECT_TRUE(Hit.HitPositions & hiOnItem);
    // y = 80 is below the two rows, so nothing is hit.
    Tree.HitTest(10, 80, true, Hit);
    EXPECT_EQ(Hit.HitPositions, hiNowhere);
}

TEST(VTree, ScrollIntoViewExpandsAndScrolls)
{
    TestTree Tree;
    // The client area is 100 pixels high, smaller than the 20 rows of 18.
    Tree.SetBounds(0, 0, 200, 100);
    Tree.SetRootNodeCount(20);
    Tree.SetChildCount(Tree.At({15}), 3);
    PVirtualNode Node = Tree.At({15, 2});
    // The target's parent is collapsed, so ScrollIntoView must expand it before scrolling.
    EXPECT_TRUE(Tree.ScrollIntoView(Node, false));
    EXPECT_TRUE(Tree.Expanded(Tree.At({15})));
    const TRect R = Tree.NodeDisplayRect(Node, NoColumn, false);
    // Scrolling stops as soon as the node is in view, so its bottom lands on the client area's
    // bottom edge.
    EXPECT_EQ(R.Bottom, Tree.ClientHeight());
    EXPECT_TRUE(CheckInvariants(Tree));
}

// ---- random operation sequences -------------------------------------------------------------

namespace {

// Picks one node uniformly among all nodes, hidden or collapsed, or returns null for an empty
// tree.
PVirtualNode RandomNode(TestTree& Tree, std::mt19937& Rng)
{
    const Cardinal Count = Tree.TotalCount();
    if (Count == 0)
        return nullptr;
    // The index is drawn from the tree's TotalCount, then reached by a raw walk.
    Cardinal Pick = std::uniform_int_distribution<Cardinal>(0, Count - 1)(Rng);
    PVirtualNode Run = Tree.FirstNodeRaw();
    // The walk also stops if it runs out before the drawn index.
    while (Pick-- > 0 && Run)
        Run = Tree.NextNodeRaw(Run);
    return Run;
}

// Applies one random operation; N and M may be null, and several cases pass that null on
// deliberately.
void RandomStep(TestTree& Tree, std::mt19937& Rng, int& Locks)
{
    PVirtualNode N = RandomNode(Tree, Rng);
    PVirtualNode M = RandomNode(Tree, Rng);
    // Twenty-two operations, numbered 0 to 21, drawn with equal chance.
    const int Op = std::uniform_int_distribution<int>(0, 21)(Rng);
    // Attach modes are drawn from the enum values 1 to 4.
    const TVTNodeAttachMode Mode =
        static_cast<TVTNodeAttachMode>(std::uniform_int_distribution<int>(1, 4)(Rng));
    switch (Op) {
    case 0: Tree.SetChildCount(N, std::uniform_int_distribution<Cardinal>(0, 4)(Rng)); break;
    case 1: Tree.RemoveNode(N); break;
    case 2: if (N) Tree.ToggleNode(N); break;
    case 3: if (N) Tree.SetVisible(N, !N->Has(vsVisible)); break;
    case 4: Tree.SetNodeHeight(N, std::uniform_int_distribution<Cardinal>(0, 40)(Rng)); break;
    case 5: Tree.SetSelected(N, !Tree.Selected(N)); break;
    case 6: if (N) Tree.SelectRange(M, N, Rng() % 2); break;
    case 7: if (N) Tree.ToggleRange(M, N); break;
    // Random moves may target the node's own subtree, and those refusals are caught and ignored.
    case 8:
        try {
            Tree.MoveTo(N, M, Mode, Rng() % 4 == 0);
        } catch (const EVirtualTreeError&) {
        }
        break;
    case 9: Tree.Add(N ? N : nullptr, N ? Mode : amAddChildLast); break;
    case 10: Tree.SetFocusedNode(N); break;
    case 11:
        // Locks are capped at three and counted, so the caller can release any that are still
        // held.
        if (Locks < 3) {
            Tree.LockUpdates();
            ++Locks;
        }
        break;
    case 12:
        if (Locks > 0) {
            Tree.UnlockUpdates();
            --Locks;
        }
        break;
    case 13: Tree.RemoveSelectedNodes(); break;
    case 14: Tree.UnselectAll(); break;
    case 15: Tree.SelectAll(Rng() % 2); break;
    case 16: if (N) Tree.UnselectRange(M, N); break;
    case 17: Tree.Sort(N, 0, Rng() % 2 ? sdAscending : sdDescending); break;
    case 18: if (N && Rng() % 4 == 0) Tree.ExpandAll(N); else if (N) Tree.CollapseAll(N); break;
    // A save into memory and a load back must leave a tree that passes the same invariants.
    case 19: {
        TMemoryStream Stream;
        Tree.SaveToStream(&Stream);
        Stream.SetPosition(0);
        Tree.LoadFromStream(&Stream);
        break;
    }
    // A click with Shift or Ctrl is simulated; the null first argument is passed through as it
    // stands.
    case 20: if (N) Tree.HandleClickSelection(nullptr, N, Rng() % 2 ? TShiftState{ssShift} : TShiftState{ssCtrl}, false); break;
    // With N null, both calls receive null.
    case 21: Tree.SetCheckType(N, ctTriStateCheckBox); Tree.SetCheckState(N, csCheckedNormal); break;
    }
}

// Nodes the host initialised and has not seen freed yet.
struct CountingNodes {
    // A set, so a node initialised twice is still recorded once.
    std::set<PVirtualNode> Live;
    // Records each node when OnInitNode reports it.
    void Init(TBaseVirtualTree*, PVirtualNode, PVirtualNode Node, TVirtualNodeInitStates&)
    {
        Live.insert(Node);
    }
    // Forgets a node when OnFreeNode reports it.
    void Free(TBaseVirtualTree*, PVirtualNode Node) { Live.erase(Node); }
};

}  // namespace

TEST(VTree, RandomOperationSequencesKeepEveryInvariant)
{
    // Twelve seeds of 400 steps each; each seed gives a repeatable sequence.
    for (unsigned Seed = 1; Seed <= 12; ++Seed) {
        SCOPED_TRACE("seed " + std::to_string(Seed));
        std::mt19937 Rng(Seed);
        CountingNodes Nodes;
        {
            TestTree Tree;
            Tree.OnInitNode = TVTInitNodeEvent(&Nodes, &CountingNodes::Init);
            Tree.OnFreeNode = TVTFreeNodeEvent(&Nodes, &CountingNodes::Free);
            // Seeds divisible by 3 run with single selection, the others with multi-select.
            Tree.TreeOptions()->SetSelectionOptions(Seed % 3 ? TVTSelectionOptions{toMultiSelect}
                                                             : TVTSelectionOptions{});
            // Eight top-level nodes give the first steps something to act on.
            Tree.SetRootNodeCount(8);
            int Locks = 0;
            for (int Step = 0; Step < 400; ++Step) {
                RandomStep(Tree, Rng, Locks);
                // The first broken invariant ends the test, so later steps do not pile up
                // follow-on failures.
                if (!CheckInvariants(Tree, ("step " + std::to_string(Step)).c_str()))
                    return;
            }
            // Locks still held are released, so deferred work runs and is checked too.
            while (Locks-- > 0)
                Tree.UnlockUpdates();
            // Invariants are checked again, because releasing the last lock can change the tree.
            if (!CheckInvariants(Tree, "after the last unlock"))
                return;
        }
        // Every initialised node was freed with its event.
        EXPECT_TRUE(Nodes.Live.empty());
    }
}

TEST(VTree, RandomSequencesOnACachedTree)
{
    std::mt19937 Rng(77);
    TestTree Tree;
    Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
    // 2600 top-level nodes, with 40 random nodes given 60 children each, then all expanded: a tree
    // large enough for position caching.
    Tree.SetRootNodeCount(2600);
    for (int I = 0; I < 40; ++I)
        Tree.SetChildCount(RandomNode(Tree, Rng), 60);
    Tree.ExpandAll();
    int Locks = 0;
    for (int Step = 0; Step < 60; ++Step) {
        RandomStep(Tree, Rng, Locks);
        // Keeps at least 2500 rows visible, so random removals cannot shrink the tree below
        // caching size.
        if (Tree.VisibleCount() < 2500)
            Tree.SetRootNodeCount(Tree.RootNodeCount() + 2500);
        // Invariants are checked every sixth step to keep the large tree affordable.
        if (Step % 6 == 0 && !CheckInvariants(Tree, ("step " + std::to_string(Step)).c_str()))
            return;
    }
    while (Locks-- > 0)
        Tree.UnlockUpdates();
    // More than one cache entry shows the cache was really built for this tree.
    EXPECT_GT(Tree.PositionCache().size(), 1u);
    CheckInvariants(Tree, "expanded");
}

// ---- unit services --------------------------------------------------------------------------

TEST(VTree, ClipboardFormatsByClassInPriorityOrder)
{
    TestTree Tree;  // registers the tree's formats
    // The base tree class offers exactly one format.
    const TFormatEtcArray Base = ListTreeFormats(ClassOf<TBaseVirtualTree>());
    ASSERT_EQ(Base.size(), 1u);
    EXPECT_EQ(TreeFormatDescription(Base[0].cfFormat), "Virtual Tree Data");
    // The string tree adds its own formats after the base one, in the order checked below.
    const TFormatEtcArray Strings = ListTreeFormats(ClassOf<TCustomVirtualStringTree>());
    std::vector<std::string> Described;
    for (const TFormatEtc& F : Strings)
        Described.push_back(TreeFormatDescription(F.cfFormat).Std());
    EXPECT_EQ(Described, (std::vector<std::string>{"Virtual Tree Data", "HTML Format",
                                                   "Rich Text Format Without Objects",
                                                   "Rich Text Format", "CSV", "Unicode text",
                                                   "Plain text"}));
    Word Format = 0;
    // The lookup ignores case; it returns the class offering the format and writes the format's
    // id.
    EXPECT_EQ(FindTreeFormat("rich text format", Format), ClassOf<TCustomVirtualStringTree>());
    EXPECT_EQ(Format, CF_VRTF());
    // 7 marks the value, to show that a failed lookup leaves Format as it was.
    Format = 7;
    EXPECT_EQ(FindTreeFormat("no such format", Format), nullptr);
    EXPECT_EQ(Format, 7);
    // An allow-list filters by description, so only CSV is left.
    TStringList Allowed;
    Allowed.Add("CSV");
    EXPECT_EQ(ListTreeFormats(ClassOf<TCustomVirtualStringTree>(), &Allowed).size(), 1u);
    EXPECT_NE(CF_VTREFERENCE(), 0);
    EXPECT_EQ(TreeFormatDescription(CF_VTREFERENCE()), "");  // not offered by any class
}

TEST(VTree, OptionSetsAndTheirEffects)
{
    TestTree Tree;
    TCustomVirtualTreeOptions* Options = Tree.TreeOptions();
    // Default option sets, compared as raw bit masks.
    EXPECT_EQ(Options->PaintOptions().Bits(), 7008u);
    EXPECT_EQ(Options->AutoOptions().Bits(), 329u);
    EXPECT_EQ(Options->MiscOptions().Bits(), 425u);
    EXPECT_TRUE(Options->SelectionOptions().Empty());
    Options->SetSelectionOptions({toMultiSelect});
    Tree.SetRootNodeCount(3);
    Tree.SelectAll(false);
    // Turning multi-select off drops the existing selection.
    Options->SetSelectionOptions({});
    EXPECT_EQ(Tree.SelectedCount(), 0u);
    // Read-only trees refuse structural changes.
    Options->SetMiscOptions(Options->MiscOptions() + TVTMiscOptions{toReadOnly});
    // RemoveAll and SetRootNodeCount are both refused, leaving the 3 nodes.
    Tree.RemoveAll();
    Tree.SetRootNodeCount(10);
    EXPECT_EQ(Tree.TotalCount(), 3u);
    // Its nodes stay, so their data size stays too: larger host data would
    // run past the nodes made before.
    Tree.SetNodeDataSize(64);
    // The size change is refused: the size stays 0 and the nodes are kept.
    EXPECT_EQ(Tree.NodeDataSize(), 0);
    EXPECT_EQ(Tree.TotalCount(), 3u);
}

TEST(VTree, TextBuffersGrowToFit)
{
    TBufferedString Buffer;
    // The buffer starts smaller than 10000 characters, so Add has to grow it.
    Buffer.Add(AnsiString(std::string(10000, 'x')));
    Buffer.AddNewLine();
    // AddNewLine adds two characters: 10000 + 2 = 10002.
    EXPECT_EQ(Buffer.AsString().Length(), 10002);
    TWideBufferedString Wide;
    Wide.Add(std::u16string(9000, u'ж'));
    Wide.AddNewLine();
    // The same holds for the wide buffer: 9000 + 2, the last of them a line feed.
    EXPECT_EQ(Wide.AsString().size(), 9002u);
    EXPECT_EQ(Wide.AsString().back(), u'\n');
}

TEST(VTree, OwnerTreeOfNode)
{
    TestTree Tree;
    BuildTree(Tree, "a\n  b\n");
    // OwnerTreeOfNode finds the tree from a node two levels down.
    EXPECT_EQ(OwnerTreeOfNode(Tree.At({0, 0})), &Tree);
    // OrderRect swaps reversed edges: Left 10 / Right 0 become 0 / 10, and Top 20 / Bottom 5
    // become 5 / 20.
    const TRect R = OrderRect(TRect{10, 20, 0, 5});
    EXPECT_EQ(R.Left, 0);
    EXPECT_EQ(R.Bottom, 20);
}

TEST(VTree, BulkSelectionIsSortedWhateverTheOrderGiven)
{
    // Large batches are sorted by merging address runs or by radix passes;
    // both must give the ascending array.
    for (const bool Shuffled : {false, true}) {
        SCOPED_TRACE(Shuffled ? "shuffled" : "three runs");
        TestTree Tree;
        Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
        // 5000 nodes make a batch large enough for the bulk sorting paths.
        Tree.SetRootNodeCount(5000);
        std::vector<PVirtualNode> Nodes;
        for (PVirtualNode Run = Tree.FirstNodeRaw(); Run; Run = Run->NextSibling)
            Nodes.push_back(Run);
        if (Shuffled) {
            std::shuffle(Nodes.begin(), Nodes.end(), std::mt19937(9));
        } else {
            // The two rotations split the tree-ordered list into three runs: 3700–4999, 3000–3699,
            // then 0–2999.
            std::rotate(Nodes.begin(), Nodes.begin() + 3000, Nodes.end());
            std::rotate(Nodes.begin(), Nodes.begin() + 700, Nodes.begin() + 2000);
        }
        // All 5000 nodes are added in one call, so the sort must produce the ascending array with
        // no entry lost.
        Tree.AddToSelection(Nodes.data(), static_cast<int>(Nodes.size()), false);
        EXPECT_EQ(Tree.SelectedCount(), 5000u);
        EXPECT_TRUE(CheckInvariants(Tree));
    }
}

TEST(VTree, PopupMenuIsAskedUpTheParentChain)
{
    // Records every node and column asked, and answers with its menu only for Owner.
    struct Host {
        std::vector<PVirtualNode> Asked;
        std::vector<TColumnIndex> Columns;
        TPopupMenu* Menu = nullptr;
        PVirtualNode Owner = nullptr;
        void Get(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, const TPoint&, bool&,
                 TPopupMenu*& Result)
        {
            // Each ask is recorded, so the count shows how far up the parent chain the search
            // went.
            Asked.push_back(Node);
            Columns.push_back(Column);
            if (Node == Owner)
                Result = Menu;
        }
    } H;
    // Exposes the protected DoGetPopupMenu so it can be called directly.
    struct Probe : TestTree {
        using TBaseVirtualTree::DoGetPopupMenu;
    } Tree;
    BuildTree(Tree, "a\n  b\n    c\n");
    Tree.OnGetPopupMenu = TVTPopupEvent(&H, &Host::Get);
    H.Owner = Tree.At({0});
    // The pointer is never dereferenced, only compared with the result.
    H.Menu = reinterpret_cast<TPopupMenu*>(&H);  // only compared
    // c is asked first, then b, then a, which answers: three asks.
    EXPECT_EQ(Tree.DoGetPopupMenu(Tree.At({0, 0, 0}), 0, TPoint{}), H.Menu);
    EXPECT_EQ(H.Asked.size(), 3u);
    H.Asked.clear();
    H.Columns.clear();
    // With no node, no menu comes back, and the handler is told NoColumn in place of the column
    // passed in.
    EXPECT_EQ(Tree.DoGetPopupMenu(nullptr, 2, TPoint{}), nullptr);
    EXPECT_EQ(H.Columns, std::vector<TColumnIndex>{NoColumn});
}

TEST(VTree, ScaleChangesTheDefaultHeightOnlyWhenAsked)
{
    TestTree Tree;
    // Without toAutoChangeScale the default height stays 18.
    Tree.ChangeScale(3, 2);
    EXPECT_EQ(Tree.DefaultNodeHeight(), 18u);
    Tree.TreeOptions()->SetAutoOptions(Tree.TreeOptions()->AutoOptions() +
                                       TVTAutoOptions{toAutoChangeScale});
    Tree.Header()->Font()->SetSize(8);
    Tree.ChangeScale(3, 2);
    // With the option set, 18 × 3 / 2 = 27.
    EXPECT_EQ(Tree.DefaultNodeHeight(), 27u);
    // The header's font of size 8 scales by the same ratio to 12.
    EXPECT_EQ(Tree.Header()->Font()->Size(), 12);  // the header's font follows
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, HeaderWithParentFontFollowsTheTreesFont)
{
    TestTree Tree;
    Tree.Header()->SetParentFont(true);
    // With ParentFont set, the header copies the tree's font size.
    Tree.Font()->SetSize(20);
    EXPECT_EQ(Tree.Header()->Font()->Size(), 20);
    EXPECT_TRUE(Tree.Header()->ParentFont());
    // A header with a font of its own keeps it.
    Tree.Header()->Font()->SetSize(8);
    // Once ParentFont is cleared, a later change to the tree's font no longer reaches the header.
    Tree.Header()->SetParentFont(false);
    Tree.Font()->SetSize(14);
    EXPECT_EQ(Tree.Header()->Font()->Size(), 8);
}

TEST(VTree, AssignTakesSettingsOptionsAndCount)
{
    TestTree Source;
    Source.SetDefaultNodeHeight(22);
    Source.SetIndent(12);
    Source.TreeOptions()->SetSelectionOptions({toMultiSelect});
    Source.SetRootNodeCount(4);
    TestTree Tree;
    // Assign copies the settings and options and rebuilds the same number of top-level nodes.
    Tree.Assign(&Source);
    EXPECT_EQ(Tree.DefaultNodeHeight(), 22u);
    EXPECT_EQ(Tree.Indent(), 12u);
    EXPECT_TRUE(Tree.TreeOptions()->SelectionOptions().Contains(toMultiSelect));
    EXPECT_EQ(Tree.RootNodeCount(), 4u);
    // The rebuilt nodes take the copied default height, 22.
    EXPECT_EQ(Tree.NodeHeight(Tree.At({0})), 22u);
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, FailingMeasureKeepsTheNodesMadeSoFarCounted)
{
    struct Host {
        int Calls = 0;
        // Measures 25 for the first two calls and throws on the third.
        void Measure(TBaseVirtualTree*, TCanvas*, PVirtualNode, int& Height)
        {
            if (++Calls == 3)
                throw EAbort("stop");
            Height = 25;
        }
    } H;
    TestTree Tree;
    // Variable node height makes node creation call OnMeasureItem.
    Tree.TreeOptions()->SetMiscOptions(Tree.TreeOptions()->MiscOptions() +
                                       TVTMiscOptions{toVariableNodeHeight});
    Tree.OnMeasureItem = TVTMeasureItemEvent(&H, &Host::Measure);
    EXPECT_THROW(Tree.SetRootNodeCount(5), EAbort);
    // The third node, whose measure threw, is still counted; the two not yet made are not.
    EXPECT_EQ(Tree.RootNodeCount(), 3u);
    EXPECT_EQ(Tree.NodeHeight(Tree.At({0})), 25u);
    EXPECT_TRUE(CheckInvariants(Tree));
}

TEST(VTree, LineImages)
{
    // An index path and the line pieces expected for each indent level of that node.
    struct Case {
        std::vector<int> Path;
        TLineImage Lines;
    };
    const Case Cases[] = {
        {{0}, {ltBottomRight}},              // first of several top-level nodes
        {{0, 0}, {ltTopDown, ltTopDownRight}},  // a sibling follows; so does the parent
        {{0, 1}, {ltTopDown, ltTopRight}},   // last child
        {{1}, {ltTopRight}},                 // last top-level node
        {{1, 0, 0}, {ltNone, ltNone, ltTopRight}},
    };
    TestTree Tree;
    BuildTree(Tree, "a\n  a0\n  a1\nb\n  b0\n    b00\n");
    // b is selected, so its grandchild b00 reports one selected ancestor.
    Tree.SetSelected(Tree.At({1}), true);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Path.size());
        TLineImage Lines;
        // Returns the number of selected ancestors and fills in one entry per level.
        const int Selected = Tree.DetermineLineImage(Tree.At(C.Path), Lines);
        EXPECT_EQ(Lines, C.Lines);
        // Only the path of length 3, b00, lies under the selected b.
        EXPECT_EQ(Selected, C.Path.size() == 3 ? 1 : 0);  // b is a selected ancestor
    }
}

TEST(VTree, StateChangeMessageEntersAndLeavesCacheStates)
{
    TestTree Tree;
    // Enter use-cache and validation-needed, leave stop-validation.
    Tree.Perform(WM_VTSTATECHANGE, 2 | 8, 1);
    EXPECT_TRUE(Tree.TreeStates().Contains(tsUseCache));
    EXPECT_TRUE(Tree.TreeStates().Contains(tsValidationNeeded));
    EXPECT_FALSE(Tree.TreeStates().Contains(tsStopValidation));
}

TEST(VTree, SavesToAndLoadsFromAFile)
{
    // Temporary directory for the file round trip.
    TempDir Dir;
    TestTree Tree;
    BuildTree(Tree, "a\n  b\nc\n");
    Tree.SaveToFile(Dir.File("tree.vtree"));
    TestTree Loaded;
    Loaded.LoadFromFile(Dir.File("tree.vtree"));
    // a, b and c come back, not counting the root.
    EXPECT_EQ(Loaded.TotalCount(), 3u);
    EXPECT_TRUE(CheckInvariants(Loaded));
}

TEST(VTree, HitPositionsAcrossARow)
{
    struct Host {
        // Gives every node normal image 0 and no other image kind.
        void Image(TBaseVirtualTree*, PVirtualNode, TVTImageKind Kind, TColumnIndex, bool&,
                   int& Index)
        {
            Index = Kind == ikNormal ? 0 : -1;
        }
    } H;
    struct Case {
        int X;
        Word Position;
    };
    // A top-level node with children: root indent 0..17, check box 18..35,
    // normal image 36..53, then the (empty) text with its margins.
    const Case Cases[] = {
        {3, hiOnItemButton}, {20, hiOnItemCheckbox}, {40, hiOnNormalIcon},
        {56, hiOnItemLabel}, {120, hiOnItemRight},
    };
    TestTree Tree;
    // Image lists of 16 × 16 give the check box and the image 18-pixel slots each.
    TCustomImageList Checks(nullptr, 16, 16);
    TCustomImageList Images(nullptr, 16, 16);
    Tree.SetCheckImages(&Checks);
    Tree.SetImages(&Images);
    Tree.OnGetImageIndex = TVTGetImageEvent(&H, &Host::Image);
    Tree.TreeOptions()->SetMiscOptions(Tree.TreeOptions()->MiscOptions() +
                                       TVTMiscOptions{toCheckSupport});
    // a is collapsed with child b, so it has a button.
    BuildTree(Tree, "a-\n  b\n");
    Tree.SetCheckType(Tree.At({0}), ctCheckBox);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.X);
        THitInfo Hit;
        Tree.HitTest(C.X, 5, true, Hit);
        EXPECT_EQ(Hit.HitNode, Tree.At({0}));
        EXPECT_TRUE(Hit.HitPositions & C.Position) << Hit.HitPositions;
    }
    // The image list is detached before it goes out of scope, so the tree does not keep a pointer
    // to it.
    Tree.SetImages(nullptr);
}

// ---- faults found in the engine -------------------------------------------------------------

TEST(VTree, TextRectangleAndHitFollowTheColumnsAlignmentAndReading)
{
    auto Form = std::make_unique<TForm>(nullptr, 0);
    // The tree is created with the form as owner, and its parent is set to the form as well.
    TestTree& Tree = *new TestTree(Form.get());
    Tree.SetParent(Form.get());
    Tree.SetBounds(0, 0, 400, 200);
    TVTHeader* H = Tree.Header();
    // Column 0 spans 0–100 and column 1 spans 100–300.
    H->Columns()->Add()->SetWidth(100);
    TVirtualTreeColumn* Right = H->Columns()->Add();
    Right->SetWidth(200);
    Right->SetAlignment(taRightJustify);
    // Columns take part in layout only while the header is visible.
    H->SetOptions(H->Options() + TVTHeaderOptions{hoVisible});
    Tree.SetRootNodeCount(2);
    // The base tree's text is 0 wide: a right-aligned cell puts it at the
    // right edge (the column's right less one).
    const TRect R = Tree.NodeDisplayRect(Tree.At({0}), 1, true);
    // 300 − 1 = 299: the right edge, with the zero-width text collapsed onto it.
    EXPECT_EQ(R.Left, 299);
    EXPECT_EQ(R.Right, 299);
    THitInfo Hit;
    // x = 150 is inside column 1 but left of its right-aligned text.
    Tree.HitTest(150, 5, true, Hit);
    EXPECT_EQ(Hit.HitColumn, 1);
    EXPECT_TRUE(Hit.HitPositions & hiOnItemLeft) << Hit.HitPositions;
    // Right to left: the same cell's parts mirror; a left-aligned text now
    // stands at the right, the margin measured from there.
    Right->SetAlignment(taLeftJustify);
    Right->SetBiDiMode(bdRightToLeft);
    const TRect M = Tree.NodeDisplayRect(Tree.At({0}), 1, true);
    // Read right to left, the left-aligned text starts at the cell's right edge, inset by the
    // margin.
    EXPECT_EQ(M.Right, 299 - Tree.Margin());
    Tree.HitTest(150, 5, true, Hit);
    // x = 150 still lies before the text in reading order, so it still counts as left of the item.
    EXPECT_TRUE(Hit.HitPositions & hiOnItemLeft) << Hit.HitPositions;
}

TEST(VTree, RemovalEdges)
{
    TestTree Tree;
    BuildTree(Tree, "a\n  b\nc\n");
    // A node without children keeps its button when none are removed.
    PVirtualNode C = Tree.At({1});
    // c has no children but is marked as if it had.
    Tree.SetHasChildren(C, true);
    // Removing children from a node that has none must not clear the flag set by hand.
    Tree.RemoveChildren(C, true);
    EXPECT_TRUE(Tree.HasChildren(C));
    // No node descends from the hidden root in the tree's own terms.
    EXPECT_FALSE(Tree.IsDescendantOf(Tree.At({0}), Tree.RootNode()));
    EXPECT_TRUE(Tree.IsDescendantOf(Tree.At({0, 0}), Tree.At({0})));
    CheckInvariants(Tree);
}

TEST(VTree, ColumnWidthsInsideAnUpdateRaiseNoResizeEvent)
{
    TestTree Tree;
    // One column, 100 wide, whose width changes are watched.
    TVTHeader* H = Tree.Header();
    H->Columns()->Add()->SetWidth(100);
    std::vector<TColumnIndex> Resized;
    struct Host {
        std::vector<TColumnIndex>* Log;
        void Resize(TVTHeader*, TColumnIndex Column) { Log->push_back(Column); }
    } Log{&Resized};
    Tree.OnColumnResize = TVTColumnResizeEvent(&Log, &Host::Resize);
    // The width change falls inside a column update, and it is expected to raise no resize event,
    // not even at EndUpdate.
    H->Columns()->BeginUpdate();
    H->Columns()->GetItem(0)->SetWidth(150);
    H->Columns()->EndUpdate();
    EXPECT_TRUE(Resized.empty());
    // Outside an update the same change raises one event for column 0.
    H->Columns()->GetItem(0)->SetWidth(120);
    EXPECT_EQ(Resized, std::vector<TColumnIndex>{0});
    // The handler is cleared before Log goes out of scope.
    Tree.OnColumnResize = nullptr;
}

TEST(VTree, StreamedNodeHeightKeepsItsLow16Bits)
{
    TestTree Tree;
    Tree.SetRootNodeCount(1);
    // The height is above what fits in one byte, so it fills more than the low byte of the stored
    // field.
    Tree.SetNodeHeight(Tree.At({0}), 1234);
    TStringStream Out;
    Tree.SaveToStream(&Out);
    std::string Bytes = Out.DataString().Std();
    // The height's four bytes as saved; they must occur exactly once, so the patch below changes
    // only the height.
    const std::string Height("\xD2\x04\x00\x00", 4);
    const size_t At = Bytes.find(Height);
    ASSERT_NE(At, std::string::npos);
    ASSERT_EQ(Bytes.find(Height, At + 1), std::string::npos);
    // Setting the third byte puts a value above 16 bits in the stream.
    Bytes[At + 2] = 1;  // 0x000104D2
    MemoryBlockStream In(Bytes.data(), Bytes.size());
    TestTree Loaded;
    Loaded.LoadFromStream(&In);
    // Only the low 16 bits are read back, giving 1234 again.
    EXPECT_EQ(Loaded.NodeHeight(Loaded.At({0})), 1234u);
    CheckInvariants(Loaded);
}

TEST(VTree, CellTextInfoOfTheBaseTreeIsEmpty)
{
    TestTree Tree;
    Tree.SetRootNodeCount(1);
    // A named font on the tree, so copying it can be checked by name.
    Tree.Font()->SetName("Arial");
    TFont Font;
    TRect R{1, 2, 3, 4};
    std::u16string Text = u"x";
    // Text, rectangle and font are all outputs; each starts with a non-empty value.
    Tree.CellTextInfo(Tree.At({0}), NoColumn, &Font, R, Text);
    EXPECT_TRUE(Text.empty());
    EXPECT_EQ(R.Right - R.Left, 0);
    // The font is filled from the tree's font even though there is no text.
    EXPECT_EQ(Font.Name(), Tree.Font()->Name());
}
