// The column-layout tree: its layout string written, read back and
// refused when malformed, the position repair, scrolling by whole rows,
// hoAutoResize kept off while a column border is dragged, and the focused
// index.

#include "common/vtree/YLDVirtualTreeComponents.h"

#include "common/base/Funcs.h"

#include "platform/forms/Forms.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"

#include "tests/common/components/ComponentsTestKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace components_test;

namespace {

/// The settings window's keyword tree: three columns tagged 99, 1 and 2,
/// the third sized automatically.
struct LayoutWindow {
    // The form comes from the test kit's MakeForm and lives as long as the struct. The tree is
    // created with the form passed to its constructor and made its child. It is held only as a raw
    // pointer, which this struct never deletes.
    std::unique_ptr<TForm> Form = MakeForm(640, 380);
    Tyl_VirtualStringTree* Tree = nullptr;

    // Each tag adds one column, its width taken from 30, 150 and 300 in turn through I % 3. An
    // empty vector gives a tree with no columns, and a fourth tag would get 30 again. The bounds,
    // 616 by 354, are what the layout string writes as W616 and H354.
    explicit LayoutWindow(std::vector<int> Tags = {99, 1, 2})
    {
        Tree = new Tyl_VirtualStringTree(Form.get());
        Tree->SetParent(Form.get());
        Tree->SetBounds(8, 8, 616, 354);
        Tree->SetDefaultNodeHeight(20);
        TVTHeader* H = Tree->Header();
        const int Widths[] = {30, 150, 300};
        for (size_t I = 0; I < Tags.size(); ++I) {
            TVirtualTreeColumn* C = H->Columns()->Add();
            C->SetTag(Tags[I]);
            C->SetWidth(Widths[I % 3]);
        }
        H->SetHeight(22);
        // hoAutoResize is left out, so setting an auto-size index alone resizes nothing here; only
        // the border-drag test adds it.
        H->SetOptions(TVTHeaderOptions{hoColumnResize, hoDrag, hoShowImages, hoShowSortGlyphs,
                                       hoVisible});
        Form->Show();
    }
    // Column indices listed by display position, the form in which moved columns are compared.
    std::vector<TColumnIndex> Order() const { return Tree->GetColumns()->PositionToIndex(); }
    // Widths listed by column index, not by position, so a move alone leaves this vector as it
    // was.
    std::vector<int> Widths() const
    {
        std::vector<int> W;
        for (int I = 0; I < Tree->GetColumnCount(); ++I)
            W.push_back(Tree->GetColumns()->GetItem(I)->Width());
        return W;
    }
};

}  // namespace

TEST(Tyl_VirtualStringTree, LayoutStringIsWrittenInPositionOrder)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    T.Header()->SetAutoSizeIndex(2);
    T.GetColumns()->GetItem(2)->SetWidth(436);
    // As the strings here show, V is the version, H and W are the tree's height and width, A is
    // the auto-size index plus one (index 2 gives A3) and C is the column count. Then comes one
    // record per column, ending in '|', with S the index, T the tag, P the position, W the width
    // and V the visible flag.
    EXPECT_EQ(T.GetStateStatusStr(),
              AnsiString("V1H354W616A3C3|S0T99P0W30V1|S1T1P1W150V1|S2T2P2W436V1|"));
    // Moved and hidden columns: records follow the display order, "S" names
    // the column.
    T.GetColumns()->GetItem(0)->SetPosition(2);
    T.GetColumns()->GetItem(1)->SetOptions(T.GetColumns()->GetItem(1)->Options() -
                                           TVTColumnOptions{coVisible});
    // An auto-size index of -1 is written as A0.
    T.Header()->SetAutoSizeIndex(-1);
    EXPECT_EQ(T.GetStateStatusStr(),
              AnsiString("V1H354W616A0C3|S1T1P0W150V0|S2T2P1W436V1|S0T99P2W30V1|"));
    // Without columns: the version and the tree part only.
    LayoutWindow Empty(std::vector<int>{});
    // A1 shows that a tree without columns still reports auto-size index 0, and C0 is followed by
    // no records.
    EXPECT_EQ(Empty.Tree->GetStateStatusStr(), AnsiString("V1H354W616A1C0|"));
}

TEST(Tyl_VirtualStringTree, LayoutStringRoundTrips)
{
    // Tagged columns (the settings window) and untagged ones: a user's
    // order, widths and hidden columns come back.
    for (const std::vector<int>& Tags : {std::vector<int>{99, 1, 2}, std::vector<int>{0, 0, 0}}) {
        // Tags[0] tells the tagged run (99) from the untagged one (0) in failure messages.
        SCOPED_TRACE(Tags[0]);
        LayoutWindow Saved(Tags);
        Tyl_VirtualStringTree& S = *Saved.Tree;
        // Every kind of change the string carries is made at once: a move, two widths, a hidden
        // column and a new auto-size index.
        S.GetColumns()->GetItem(2)->SetPosition(0);
        S.GetColumns()->GetItem(0)->SetWidth(44);
        S.GetColumns()->GetItem(1)->SetWidth(120);
        S.GetColumns()->GetItem(1)->SetOptions(S.GetColumns()->GetItem(1)->Options() -
                                               TVTColumnOptions{coVisible});
        S.Header()->SetAutoSizeIndex(0);
        const AnsiString Layout = S.GetStateStatusStr();

        // A fresh window with the same tags and default widths, so only what the string restores
        // can make it match.
        LayoutWindow Restored(Tags);
        Restored.Tree->SetStateStatusStr(Layout);
        EXPECT_EQ(Restored.Order(), Saved.Order());
        EXPECT_EQ(Restored.Widths(), Saved.Widths());
        EXPECT_FALSE(Restored.Tree->GetColumns()->GetItem(1)->Options().Contains(coVisible));
        EXPECT_EQ(Restored.Tree->Header()->AutoSizeIndex(), 0);
        // Writing the restored tree again gives the same string, so reading drops nothing that
        // writing puts in.
        EXPECT_EQ(Restored.Tree->GetStateStatusStr(), Layout);
    }
}

TEST(Tyl_VirtualStringTree, LayoutStringRecordsFindTheirColumns)
{
    // Each case gives a string and the widths by column index it must leave; an unmatched record
    // leaves its column at the default 30, 150 or 300. In the tag case, the T2 record's 222 lands
    // on column 2 and the T99 record's 33 on column 0, although their S values say 0 and 2.
    const struct {
        const char* Layout;
        std::vector<int> Widths;
        const char* Why;
    } Cases[] = {
        {"V1H354W616A3C3|S0T99P0W31V1|S1T1P1W151V1|S2T2P2W301V1|", {31, 151, 301}, "all"},
        {"V1H354W616A3S0T99P0W31V1|S1T1P1W151V1|S2T2P2W301V1|", {31, 150, 300},
         "no C: the first record only"},
        {"V1H354W616A3C3|S5T0P0W77V1|S1T1P1W151V1|S2T2P2W301V1|", {30, 151, 301},
         "S5 without a tag names no column"},
        {"V1H354W616A3C3|S0T2P2W222V1|S1T1P1W151V1|S2T99P0W33V1|", {33, 151, 222},
         "a tag finds its column whatever S says"},
        {"V1H354W616A3C3|S0T0P0W55V1|S1T1P1W151V1|S2T2P2W301V1|", {30, 151, 301},
         "a tag-0 record does not fit a tagged column"},
        {"V1H354W616A3C1|S0T99P0W31V1|S1T1P1W151V1|", {31, 150, 300}, "C1: one record"},
        {"V1H354W616", {30, 150, 300}, "shorter than 29 characters"},
    };
    // A new window per case, so every case starts from the default widths.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        LayoutWindow W;
        W.Tree->SetStateStatusStr(C.Layout);
        EXPECT_EQ(W.Widths(), C.Widths);
    }
    // A0 means no auto-size column.
    LayoutWindow W;
    // Index 2 is set first so that A0 has something to clear.
    W.Tree->Header()->SetAutoSizeIndex(2);
    W.Tree->SetStateStatusStr("V1H354W616A0C3|S0T99P0W30V1|S1T1P1W150V1|S2T2P2W300V1|");
    EXPECT_EQ(W.Tree->Header()->AutoSizeIndex(), -1);
}

TEST(Tyl_VirtualStringTree, MalformedLayoutStringChangesNothing)
{
    const char* Broken[] = {
        "V1H354W616A3C3|S0T99P0W31V1|S1T1P1W151V1|S2T2P2W3",   // cut short
        "V1H354W616A3C3|S0T99P0W31V1|S1T1P1W151V1|",            // a record missing
        "V1H354W616A3C3|S0T99P0WxxV1|S1T1P1W151V1|S2T2P2W301V1|",  // letters for a number
        "V1H354W616A3C4|S0T99P0W31V1|S1T1P1W151V1|S2T2P2W301V1|S3T0P3W10V1|",  // 4 columns
        "V1H354W616A3C3|S0T99P0W-31V1|S1T1P1W151V1|S2T2P2W301V1|",  // a negative width
        "V1H354W616A3C3|S0T99P0W31V1|S1T1Q1W151V1|S2T2P2W301V1|",   // no such field
        "V1H354W616A3C3|S0T99P0W31V1|#1T1P1W151V1|S2T2P2W301V1|",   // no such part
        "V1H354W616A3C3|S0T99P0W99999999999V1|S1T1P1W151V1|S2T2P2W301V1|",  // too large
    };
    for (const char* S : Broken) {
        SCOPED_TRACE(S);
        LayoutWindow W;
        // The layout is first moved off its defaults, so a string that reset the tree would show
        // up as well as one applied in part.
        W.Tree->GetColumns()->GetItem(0)->SetPosition(1);
        const AnsiString Before = W.Tree->GetStateStatusStr();
        W.Tree->SetStateStatusStr(S);
        // The first records of most broken strings are well formed, yet none of their widths may
        // land: the whole string is refused, not applied up to the fault.
        EXPECT_EQ(W.Tree->GetStateStatusStr(), Before);
    }
}

TEST(Tyl_VirtualStringTree, UnknownPartRaisesOnlyInDeveloperMode)
{
    const char* const Damaged = "V1H354W616A3C3|#1T99P0W30V1|S1T1P1W150V1|S2T2P2W300V1|";
    struct DeveloperScope {
        // Saves the global developer flag and puts it back when the scope ends, so later tests see
        // the value this one started with.
        bool Saved = gDeveloperMode;
        ~DeveloperScope() { gDeveloperMode = Saved; }
    } Restore;
    LayoutWindow W;
    const AnsiString Before = W.Tree->GetStateStatusStr();
    // With the flag off, an unknown part is dropped silently and the layout is kept.
    gDeveloperMode = false;
    W.Tree->SetStateStatusStr(Damaged);
    EXPECT_EQ(W.Tree->GetStateStatusStr(), Before);
    // With the flag on, the same string raises, and the layout is still untouched after the
    // exception.
    gDeveloperMode = true;
    ExpectRaises<Exception>(
        [&] { W.Tree->SetStateStatusStr(Damaged); },
        "Tyl_VirtualStringTree.SetStateStatusStr: Неизвестный тип подстроки"_a);
    EXPECT_EQ(W.Tree->GetStateStatusStr(), Before);
}

TEST(Tyl_VirtualStringTree, StoredSizesBeyondAnyScreenAreBounded)
{
    LayoutWindow W;
    // A height of 999999999 is cut to 16384, while the width from the same string, 616, is taken
    // as it is. The second string checks the width the same way.
    W.Tree->SetStateStatusStr("V1H999999999W616A3C3|S0T99P0W30V1|S1T1P1W150V1|S2T2P2W300V1|");
    EXPECT_EQ(W.Tree->Height(), 16384);
    EXPECT_EQ(W.Tree->Width(), 616);
    W.Tree->SetStateStatusStr("V1H354W19999999A3C3|S0T99P0W30V1|S1T1P1W150V1|S2T2P2W300V1|");
    EXPECT_EQ(W.Tree->Height(), 354);
    EXPECT_EQ(W.Tree->Width(), 16384);
}

TEST(Tyl_VirtualStringTree, PositionsAreRepairedWhileLoading)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    {
        // The repair is checked while the form is in the loading state that LoadingScope holds for
        // this block.
        LoadingScope Loading(W.Form.get());
        // Duplicate positions (0, 0, 5) as a damaged string could leave them.
        T.SetStateStatusStr("V1H354W616A3C3|S0T99P0W30V1|S1T1P0W150V1|S2T2P5W300V1|");
        std::vector<int> Positions;
        for (int I = 0; I < 3; ++I)
            Positions.push_back(T.GetColumns()->GetItem(I)->Position());
        // From positions 0, 0 and 5 the columns end at 0, 1 and 2: each position is used once and
        // none lies beyond the column count.
        EXPECT_EQ(Positions, (std::vector<int>{0, 1, 2}));
    }
}

TEST(Tyl_VirtualStringTree, VerticalScrollingSnapsToWholeRows)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    // 200 rows of 20 pixels are far taller than the client area, so every offset in the cases can
    // be reached.
    T.SetRootNodeCount(200);
    const int H = 20;
    // The lowest offset, where the last row meets the client bottom. It need not be a multiple of
    // 20, so it shows that the end of the range is kept exactly.
    const int Bottom = T.ClientHeight() - T.RangeY();
    // Each target is rounded to a whole row: -28 is 1.4 rows and gives -20, and -30 is 1.5 rows
    // and gives -40. The target -92 lies 0.4 rows from -100 and stays there, while -80, already on
    // a row, is not pushed a further row.
    const struct {
        int From;
        int To;
        int Expected;
        const char* Why;
    } Cases[] = {
        {0, -28, -20, "down 1.4 rows: one row"},
        {0, -30, -40, "down 1.5 rows: two rows"},
        {-100, -100 - H, -120, "down one row"},
        {-100, -100 + H, -80, "up one row: one row, not two"},
        {-100, -100 + 28, -80, "up 1.4 rows: one row"},
        {-100, -100 + 8, -100, "up less than half a row: stays"},
        {-40, Bottom, Bottom, "the bottom-most offset is not snapped"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        // The start offset is asserted too, so a case that could not reach its start stops instead
        // of judging a snap from the wrong place.
        T.SetOffsetY(C.From);
        ASSERT_EQ(T.OffsetY(), C.From);
        T.SetOffsetY(C.To);
        EXPECT_EQ(T.OffsetY(), C.Expected);
    }
}

TEST(Tyl_VirtualStringTree, SmallWheelDeltasAddUpToWholeRows)
{
    // 3 stays if the system query fails; otherwise the user's wheel setting is used, and the
    // expected offset follows it.
    UINT Lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
    // Two notches scroll 2 × Lines rows of 20 pixels into negative offsets; with 3 lines that is
    // -120.
    const int TwoNotches = -2 * static_cast<int>(Lines) * 20;
    // Two notches in total, however finely the device cuts them.
    const struct {
        int Events;
        int Delta;
    } Cases[] = {{2, -120}, {6, -40}, {12, -20}, {16, -15}, {24, -10}};
    // Every case totals -240, two notches of 120, for example 16 × -15 or 24 × -10.
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Events) + " x " + std::to_string(C.Delta));
        // A new window per case, so nothing scrolled or left over in one case can carry into the
        // next.
        LayoutWindow W;
        Tyl_VirtualStringTree& T = *W.Tree;
        T.SetRootNodeCount(200);
        for (int I = 0; I < C.Events; ++I) {
            // A point in the rows below the header, converted to screen coordinates as
            // WM_MOUSEWHEEL carries them.
            const TPoint P = T.ClientToScreen(TPoint{10, 30});
            T.Perform(WM_MOUSEWHEEL, MakeWParam(0, C.Delta), MakeLParam(P.X, P.Y));
            // After every single event the offset is on a row boundary, so deltas smaller than a
            // row must be added up rather than scrolled as pixels.
            EXPECT_EQ(T.OffsetY() % 20, 0);
        }
        EXPECT_EQ(T.OffsetY(), TwoNotches);
    }
}

TEST(Tyl_VirtualStringTree, FocusedIndexPrefersTheFocusedNode)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    T.TreeOptions()->SetSelectionOptions({toMultiSelect, toFullRowSelect});
    T.SetRootNodeCount(5);
    // With no selection and no focus the index is -1.
    EXPECT_EQ(T.GetFocusedIndex(), -1);
    // Sibling steps from the first node: Second has index 1 and Fourth index 3.
    PVirtualNode Second = T.FirstNode()->NextSibling;
    PVirtualNode Fourth = Second->NextSibling->NextSibling;
    T.SetSelected(Second, true);
    EXPECT_EQ(T.GetFocusedIndex(), 1) << "the first selected without a focus";
    // A Ctrl multi-selection: the last clicked node has the focus.
    T.SetSelected(Fourth, true);
    T.SetFocusedNode(Fourth);
    // With two nodes selected the focused one wins, giving 3 rather than 1, the first selected.
    EXPECT_EQ(T.GetFocusedIndex(), 3);
}

TEST(Tyl_VirtualStringTree, AutoResizeIsSuspendedWhileABorderIsDragged)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    TVTHeader* H = T.Header();
    H->SetAutoSizeIndex(2);
    H->SetOptions(H->Options() + TVTHeaderOptions{hoAutoResize});
    // Column 0 is 30 pixels wide, so x 29 is on its right border; y -10 is above the client area,
    // in the header.
    const TPoint S = T.ClientToScreen(TPoint{29, -10});  // column 0's right edge
    // A press on the header border suspends auto-resize and takes hoAutoResize off the header
    // options for the drag.
    T.Perform(WM_NCLBUTTONDOWN, HTBORDER, MakeLParam(S.X, S.Y));
    EXPECT_TRUE(T.AutoResizeSuspended());
    EXPECT_FALSE(H->Options().Contains(hoAutoResize));
    // Move and release carry client coordinates, as these mouse messages do, unlike the screen
    // point of the non-client press.
    T.Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, -10));
    T.Perform(WM_LBUTTONUP, 0, MakeLParam(60, -10));
    // Releasing ends the drag and puts hoAutoResize back.
    EXPECT_FALSE(T.AutoResizeSuspended());
    EXPECT_TRUE(H->Options().Contains(hoAutoResize));
    // A press on a button (no resize) leaves the option alone.
    const TPoint B = T.ClientToScreen(TPoint{100, -10});
    T.Perform(WM_NCLBUTTONDOWN, HTBORDER, MakeLParam(B.X, B.Y));
    EXPECT_FALSE(T.AutoResizeSuspended());
    EXPECT_TRUE(H->Options().Contains(hoAutoResize));
    T.Perform(WM_LBUTTONUP, 0, MakeLParam(100, -10));
}

TEST(Tyl_VirtualStringTree, ShortenedTextsKeepAllThatFits)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    struct Host {
        void GetText(TBaseVirtualTree*, PVirtualNode, TColumnIndex, TVSTTextType,
                     std::u16string& Text)
        {
            Text = u"Ключевое слово для импорта";
        }
    } Texts;
    T.OnGetText = TVSTGetTextEvent(&Texts, &Host::GetText);
    // Spy adds no state; its using-declaration only makes the protected DoShortenString callable
    // from the test.
    struct Spy : Tyl_VirtualStringTree {
        using Tyl_VirtualStringTree::DoShortenString;
    };
    T.SetRootNodeCount(1);
    // The tree's font is selected into its canvas so that GetTextExtentPoint32W below measures
    // with the font the shortening used.
    HDC DC = T.Canvas()->Handle();
    SelectObject(DC, T.Font()->Handle());
    const std::u16string S = u"Ключевое слово для импорта";
    const std::u16string R =
        static_cast<Spy&>(T).DoShortenString(T.Canvas(), T.FirstNode(), 1, S, 60, false, 50);
    // The one-pixel ellipsis: the prefix is what fits into 59 pixels.
    const std::u16string Prefix = R.substr(0, R.size() - 3);
    TSize Size{0, 0};
    GetTextExtentPoint32W(DC, Prefix.data(), static_cast<int>(Prefix.size()), Size);
    // The kept prefix fits within 59 pixels.
    EXPECT_LE(Size.cx, 59);
    GetTextExtentPoint32W(DC, S.data(), static_cast<int>(Prefix.size() + 1), Size);
    // The same text one character longer does not fit, so no further character could have been
    // kept.
    EXPECT_GT(Size.cx, 59);
}

namespace {

/// Keyword rows as the settings window lists them.
struct KeywordHost {
    void GetText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                 std::u16string& Text)
    {
        // Rows supplies the texts of columns 1 and 2; Node->Index % 4 wraps longer trees onto the
        // four rows.
        static const char16_t* Rows[][2] = {
            {u"Наименование", u"Товар, Наименование товара"},
            {u"Цена", u"Цена, Цена с НДС, Цена розн."},
            {u"Количество", u"Кол-во, Количество"},
            {u"Штрихкод", u"Штрих-код, EAN"},
        };
        const auto& Row = Rows[Node->Index % 4];
        // Column 0 shows the index plus one as a single character, so the first row shows '1'.
        if (Column == 0)
            Text = std::u16string(1, static_cast<char16_t>(u'1' + Node->Index));
        else
            Text = Row[Column - 1];
    }
};

}  // namespace

TEST(Tyl_VirtualStringTree, RendersLikeTheKeywordTree)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    KeywordHost Host;
    T.OnGetText = TVSTGetTextEvent(&Host, &KeywordHost::GetText);
    const char16_t* Titles[] = {u"№", u"Поле", u"Ключевые слова"};
    for (int I = 0; I < 3; ++I)
        T.GetColumns()->GetItem(I)->SetText(Titles[I]);
    T.TreeOptions()->SetPaintOptions({toShowHorzGridLines, toShowVertGridLines, toPopupMode});
    T.TreeOptions()->SetSelectionOptions({toFullRowSelect, toMultiSelect});
    T.SetRootNodeCount(4);
    T.SetSelected(T.FirstNode()->NextSibling, true);
    T.SetFocusedNode(T.FirstNode()->NextSibling);
    // The string narrows columns 1 and 2 to 110 and 120 pixels, so the longer keyword texts have
    // to be shortened.
    T.SetStateStatusStr("V1H354W616A3C3|S0T99P0W30V1|S1T1P1W110V1|S2T2P2W120V1|");
    auto B = Render(&T);
    // The selected row is highlighted; its texts are in the highlight text
    // colour; the narrow third column shortens its texts.
    EXPECT_GT(CountPixels(*B, TRect{2, 24 + 20, 260, 24 + 40}, clHighlightText), 20);
    SavePng(*B, "vtree-layout-tree");
}

TEST(Tyl_VirtualStringTree, RendersTheKeywordTreeWhileEditing)
{
    LayoutWindow W;
    Tyl_VirtualStringTree& T = *W.Tree;
    KeywordHost Host;
    T.OnGetText = TVSTGetTextEvent(&Host, &KeywordHost::GetText);
    const char16_t* Titles[] = {u"№", u"Поле", u"Ключевые слова"};
    for (int I = 0; I < 3; ++I)
        T.GetColumns()->GetItem(I)->SetText(Titles[I]);
    T.TreeOptions()->SetPaintOptions({toShowHorzGridLines, toShowVertGridLines});
    T.TreeOptions()->SetMiscOptions(T.TreeOptions()->MiscOptions() + TVTMiscOptions{toEditable});
    T.SetRootNodeCount(4);
    T.SetFocus();
    // Opens the editor on the third row's keyword column; if StartEditing returns false, the test
    // stops here.
    ASSERT_TRUE(T.StartEditing(T.FirstNode()->NextSibling->NextSibling, 2));
    auto* Link = dynamic_cast<TStringEditLink*>(T.EditLink());
    ASSERT_TRUE(Link);
    // The editor lies in the edited cell, on its row.
    const TRect Cell = T.NodeDisplayRect(T.FirstNode()->NextSibling->NextSibling, 2, false);
    const TRect E = Link->GetBounds();
    // The left edge may not start before the cell, and two pixels of slack are allowed at the top
    // and bottom.
    EXPECT_GE(E.Left, Cell.Left);
    EXPECT_LE(E.Top, Cell.Top + 2);
    EXPECT_GE(E.Bottom, Cell.Bottom - 2);
    auto B = Render(&T);
    SavePng(*B, "vtree-keyword-tree-editing");
    // The editor is closed before the window is destroyed at the end of the test.
    T.AbortEditing();
}
