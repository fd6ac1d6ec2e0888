// In-place editing of the string tree: the edit over the cell, keys that
// accept or cancel, focus loss, the text reaching OnNewText, another link
// from OnCreateEditor, the editor's width rules and the edit following its
// cell while the tree scrolls or the column is resized. An edit in progress
// is written as PNG.

#include "common/vtree/VTree.h"

#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Cp1251.h"

#include "tests/common/components/ComponentsTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace components_test;

namespace {

// Converts a UTF-16 string to CP1251 bytes one code unit at a time, so expected values can be
// compared with the editor's AnsiString Text().
AnsiString Cp(const std::u16string& S)
{
    std::string Bytes;
    for (char16_t C : S)
        Bytes += static_cast<char>(cp1251::FromUnicode(C));
    return AnsiString(Bytes);
}

// Event sink for the tree. It serves the row names, records every accepted text in Stored, and
// counts cancelled edits.
struct EditHost {
    std::vector<std::u16string> Rows{u"Молоко", u"Кефир", u"Сметана", u"Творог"};
    std::vector<std::u16string> Stored;
    int Cancelled = 0;

    void GetText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                 std::u16string& Text)
    {
        // Column zero or below gets the row's name, picked by Index modulo the row count, so any
        // node count maps onto the four names. Other columns get a fixed figure.
        if (Column <= 0)
            Text = Rows[Node->Index % Rows.size()];
        else
            Text = u"12,50";
    }
    // Writes the accepted text back into Rows, so a repaint shows the new name. Stored keeps the
    // order in which the texts arrived.
    void NewText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, const std::u16string& Text)
    {
        Rows[Node->Index % Rows.size()] = Text;
        Stored.push_back(Text);
    }
    void EditCancelled(TBaseVirtualTree*, TColumnIndex) { ++Cancelled; }
};

// A form with an editable tree and a second TEdit that can take the focus away. Each test builds
// its own window, so option changes never leak from one case to the next.
struct EditWindow {
    std::unique_ptr<TForm> Form = MakeForm(420, 300);
    TVirtualStringTree* Tree = nullptr;
    TEdit* Other = nullptr;
    EditHost Host;

    EditWindow()
    {
        // The tree and the TEdit are created with the form as owner and are not freed here. They
        // go with the form when the unique_ptr releases it.
        Tree = new TVirtualStringTree(Form.get());
        Tree->SetParent(Form.get());
        Tree->SetBounds(10, 10, 400, 240);
        Tree->Font()->SetName("Arial");
        Tree->Font()->SetHeight(-11);
        Tree->Header()->Font()->SetName("Arial");
        Tree->Header()->Font()->SetHeight(-11);
        Tree->OnGetText = TVSTGetTextEvent(&Host, &EditHost::GetText);
        Tree->OnNewText = TVSTNewTextEvent(&Host, &EditHost::NewText);
        Tree->OnEditCancelled = TVTEditCancelEvent(&Host, &EditHost::EditCancelled);
        // toEditable is what lets StartEditing open an editor at all. Removing toShowRoot leaves
        // the root nodes without the root indent.
        Tree->TreeOptions()->SetMiscOptions(Tree->TreeOptions()->MiscOptions() +
                                            TVTMiscOptions{toEditable});
        Tree->TreeOptions()->SetPaintOptions(Tree->TreeOptions()->PaintOptions() -
                                             TVTPaintOptions{toShowRoot});
        Other = new TEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetBounds(10, 260, 200, 22);
        Form->Show();
        // Focus starts on the tree. Several tests check that it returns there after an edit ends.
        Tree->SetFocus();
    }
    ~EditWindow()
    {
        // Clears the simulated Ctrl state even when a test fails between the press and the release
        // in Key, so no later test sees Ctrl held.
        SetKeyStateForTest(VK_CONTROL, false);
    }
    // Each width adds one column. The header is made visible 20 pixels high, which also moves the
    // rows down inside the tree.
    void AddColumns(std::initializer_list<int> Widths)
    {
        TVTHeader* H = Tree->Header();
        for (int W : Widths)
            H->Columns()->Add()->SetWidth(W);
        H->SetHeight(20);
        H->SetOptions(H->Options() + TVTHeaderOptions{hoVisible});
    }
    PVirtualNode Row(int I)
    {
        PVirtualNode N = Tree->FirstNode();
        while (I-- > 0)
            N = N->NextSibling;
        return N;
    }
    // Null both when no edit is running and when the host's OnCreateEditor supplied a link other
    // than TStringEditLink.
    TVTEdit* Edit() const
    {
        auto* Link = dynamic_cast<TStringEditLink*>(Tree->EditLink());
        return Link ? Link->Edit() : nullptr;
    }
    // Ctrl is held only for the key-down message. That is how the multi-line test tells Ctrl+Enter
    // apart from a plain Enter.
    void Key(TWinControl* Target, Word Vk, bool Ctrl = false)
    {
        SetKeyStateForTest(VK_CONTROL, Ctrl);
        Target->Perform(WM_KEYDOWN, Vk, 0);
        SetKeyStateForTest(VK_CONTROL, false);
    }
    // Sends each character as its CP1251 byte in WM_CHAR, the same encoding Cp uses for the
    // expectations.
    void Type(TWinControl* Target, const std::u16string& Text)
    {
        for (char16_t C : Text)
            Target->Perform(WM_CHAR, static_cast<WPARAM>(cp1251::FromUnicode(C)), 0);
    }
};

}  // namespace

TEST(VTreeEdit, KeysAcceptOrCancel)
{
    const struct {
        const char* Why;
        const char16_t* Typed;  // replaces the selected text
        Word EndKey;
        std::vector<std::u16string> Stored;
        int Cancelled;
    } Cases[] = {
        {"Enter accepts", u"Ряженка", VK_RETURN, {u"Ряженка"}, 0},
        {"Escape cancels", u"Ряженка", VK_ESCAPE, {}, 1},
        {"an unchanged text is not stored", u"", VK_RETURN, {}, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        EditWindow W;
        W.Tree->SetRootNodeCount(4);
        ASSERT_TRUE(W.Tree->StartEditing(W.Row(1), NoColumn));
        TVTEdit* E = W.Edit();
        ASSERT_TRUE(E);
        EXPECT_TRUE(E->Visible());
        // Row 1 maps to the second name. The editor opens holding the cell's current text.
        EXPECT_EQ(E->Text(), Cp(u"Кефир"));
        // The existing text is selected when the editor opens, so the typed characters replace it
        // instead of being appended.
        W.Type(E, C.Typed);
        W.Key(E, C.EndKey);
        // Escape and Enter never arrive as characters in the text.
        E->Perform(WM_CHAR, C.EndKey == VK_ESCAPE ? 27 : 13, 0);
        EXPECT_FALSE(W.Tree->EditingActive());
        EXPECT_FALSE(E->Visible());
        EXPECT_EQ(W.Host.Stored, C.Stored);
        EXPECT_EQ(W.Host.Cancelled, C.Cancelled);
        EXPECT_TRUE(W.Tree->Focused());
    }
}

TEST(VTreeEdit, LeavingTheEditAcceptsOrDiscardsByTheOption)
{
    for (const bool AutoAccept : {true, false}) {
        SCOPED_TRACE(AutoAccept);
        EditWindow W;
        // The true case leaves the options alone, so the test relies on toAutoAcceptEditChange
        // being on by default.
        if (!AutoAccept)
            W.Tree->TreeOptions()->SetStringOptions(W.Tree->StringOptions() -
                                                    TVTStringOptions{toAutoAcceptEditChange});
        W.Tree->SetRootNodeCount(4);
        ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), NoColumn));
        W.Type(W.Edit(), u"Йогурт");
        // Moving the focus to the other TEdit ends the edit. The option then decides between
        // OnNewText and OnEditCancelled.
        W.Other->SetFocus();  // a click elsewhere
        EXPECT_FALSE(W.Tree->EditingActive());
        EXPECT_EQ(W.Host.Stored,
                  AutoAccept ? std::vector<std::u16string>{u"Йогурт"} : std::vector<std::u16string>{});
        EXPECT_EQ(W.Host.Cancelled, AutoAccept ? 0 : 1);
    }
}

TEST(VTreeEdit, MultiLineNodesTakeEnterAsALineBreak)
{
    EditWindow W;
    W.AddColumns({200});
    W.Tree->SetRootNodeCount(2);
    // Only a multi-line node takes a plain Enter as text. The test needs a column, so the edit is
    // started in column 0.
    W.Tree->SetMultiline(W.Row(0), true);
    ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), 0));
    TVTEdit* E = W.Edit();
    W.Type(E, u"Масло");
    W.Key(E, VK_RETURN);
    // This time the Enter character is delivered as text. After it the editor holds "Масло\r\n"
    // and stays open.
    E->Perform(WM_CHAR, 13, 0);
    EXPECT_TRUE(W.Tree->EditingActive()) << "Enter alone inserts a line break";
    W.Type(E, u"сливочное");
    // Ctrl+Enter is sent as a key-down only, with no WM_CHAR. The key alone must end the edit and
    // store both lines.
    W.Key(E, VK_RETURN, /*Ctrl=*/true);
    EXPECT_FALSE(W.Tree->EditingActive());
    ASSERT_EQ(W.Host.Stored.size(), 1u);
    EXPECT_EQ(W.Host.Stored[0], u"Масло\r\nсливочное");
}

TEST(VTreeEdit, TheEditorIsAtLeastThirtyPixelsWide)
{
    const struct {
        TAlignment Align;
        // Worked example: the cell runs from 150 to 170, 20 pixels wide. Left alignment keeps Left
        // at 150 and widens to the right, ending at 180. Right alignment keeps Right at 170 and
        // moves Left to 140.
        bool GrowsLeft;
    } Cases[] = {{taLeftJustify, false}, {taRightJustify, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Align));
        EditWindow W;
        W.AddColumns({150, 20});
        W.Tree->Header()->Columns()->GetItem(1)->SetAlignment(C.Align);
        // Empty texts make sure any width above 20 comes from the minimum, not from text that
        // needs room.
        W.Host.Rows = {u"", u"", u"", u""};
        W.Tree->SetRootNodeCount(4);
        ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), 1));
        auto* Link = dynamic_cast<TStringEditLink*>(W.Tree->EditLink());
        const TRect Cell{150, 0, 170, 18};
        Link->SetBounds(Cell);
        const TRect R = Link->GetBounds();
        EXPECT_EQ(R.Width(), 30);
        EXPECT_EQ(R.Left, C.GrowsLeft ? 140 : 150);
        // Never past the client area's right edge.
        Link->SetBounds(TRect{380, 0, 450, 18});
        EXPECT_EQ(Link->GetBounds().Right, W.Tree->ClientWidth());
        W.Tree->AbortEditing();
    }
}

TEST(VTreeEdit, TheEditFollowsItsCell)
{
    EditWindow W;
    W.AddColumns({120, 150});
    W.Tree->SetRootNodeCount(100);
    // Starts scrolled so that row 8 is on screen, five 18-pixel steps down from the top.
    W.Tree->SetOffsetY(-5 * 18);
    PVirtualNode Node = W.Row(8);
    ASSERT_TRUE(W.Tree->StartEditing(Node, 1));
    TVTEdit* E = W.Edit();
    const int Top = E->Top();
    const int Left = E->Left();
    // Scrolling moves the edit with the rows.
    W.Tree->SetOffsetY(-3 * 18);
    EXPECT_EQ(E->Top(), Top + 2 * 18);
    // A wider first column pushes it right.
    W.Tree->Header()->Columns()->GetItem(0)->SetWidth(160);
    EXPECT_EQ(E->Left(), Left + 40);
    EXPECT_TRUE(W.Tree->EditingActive());
    W.Tree->AbortEditing();
}

TEST(VTreeEdit, TheEditSitsInItsCellWhenScrolledSideways)
{
    EditWindow W;
    W.AddColumns({150, 150, 300});  // the middle cell fits at every offset here
    W.Tree->SetRootNodeCount(10);
    PVirtualNode Node = W.Row(2);
    W.Tree->SetFocusedColumn(1);
    ASSERT_TRUE(W.Tree->StartEditing(Node, 1));
    // The reference Left is measured at horizontal offset 0. The edit is then closed so that each
    // shift below starts a fresh edit.
    const int Left = W.Edit()->Left();
    W.Tree->AbortEditing();
    // Started with the view moved right, the edit is as far left as the
    // cell; moving the view moves it along.
    for (int Shift : {40, 100}) {
        SCOPED_TRACE(Shift);
        W.Tree->SetOffsetX(-Shift);
        ASSERT_TRUE(W.Tree->StartEditing(Node, 1));
        EXPECT_EQ(W.Edit()->Left(), Left - Shift);
        // The first pass starts at -40 and then scrolls to -60, the second starts at -100 and then
        // scrolls to -120. Each time the editor must follow the cell by the same 20 pixels.
        W.Tree->SetOffsetX(-Shift - 20);
        EXPECT_EQ(W.Edit()->Left(), Left - Shift - 20);
        W.Tree->AbortEditing();
    }
}

TEST(VTreeEdit, SlowSecondClickOrF2EditsTheCell)
{
    EditWindow W;
    W.Tree->SetRootNodeCount(4);
    // Clicks land in the centre of row 2's text rectangle. The first click focuses the row, and
    // the second click on the now focused row arms the edit delay.
    const TRect R = W.Tree->NodeDisplayRect(W.Row(2), NoColumn, true);
    const LPARAM P = MakeLParam((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    for (int I = 0; I < 2; ++I) {
        W.Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, P);
        W.Tree->Perform(WM_LBUTTONUP, 0, P);
    }
    W.Tree->Perform(WM_TIMER, 2, 0);  // the edit delay ran out
    ASSERT_TRUE(W.Tree->EditingActive());
    EXPECT_EQ(W.Edit()->Text(), Cp(u"Сметана"));
    W.Type(W.Edit(), u"Сыр");
    // The key-down alone is enough for Enter to accept. Row 2 now stores "Сыр".
    W.Key(W.Edit(), VK_RETURN);
    EXPECT_EQ(W.Host.Stored, (std::vector<std::u16string>{u"Сыр"}));
    // F2 edits the focused cell from the keyboard.
    W.Key(W.Tree, VK_DOWN);
    W.Key(W.Tree, VK_F2);
    ASSERT_TRUE(W.Tree->EditingActive());
    EXPECT_EQ(W.Edit()->Text(), Cp(u"Творог"));
    W.Key(W.Edit(), VK_ESCAPE);
    EXPECT_FALSE(W.Tree->EditingActive());
}

TEST(VTreeEdit, HostSuppliesAnotherLink)
{
    // A link that records the order of the calls the tree makes to it. It reports success at every
    // step and an empty rectangle for its bounds.
    struct Link : IVTEditLink {
        std::vector<std::string>* Calls;
        explicit Link(std::vector<std::string>* C) : Calls(C) {}
        bool BeginEdit() override { Calls->push_back("begin"); return true; }
        bool CancelEdit() override { Calls->push_back("cancel"); return true; }
        bool EndEdit() override { Calls->push_back("end"); return true; }
        bool PrepareEdit(TBaseVirtualTree*, PVirtualNode, TColumnIndex) override
        {
            Calls->push_back("prepare");
            return true;
        }
        TRect GetBounds() override { return TRect(); }
        void SetBounds(const TRect&) override { Calls->push_back("bounds"); }
    };
    struct Host {
        std::vector<std::string> Calls;
        void Create(TBaseVirtualTree*, PVirtualNode, TColumnIndex, IVTEditLinkPtr& L)
        {
            L = std::make_shared<Link>(&Calls);
        }
    } H;
    EditWindow W;
    W.Tree->OnCreateEditor = TVTCreateEditorEvent(&H, &Host::Create);
    W.Tree->SetRootNodeCount(2);
    ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), NoColumn));
    // The tree holds the host's link, which is not a TStringEditLink, so the helper finds no
    // TVTEdit.
    EXPECT_EQ(W.Edit(), nullptr);
    W.Tree->FinishEditing();
    // Expected order: prepare, then bounds, then begin when the edit starts, and end only after
    // FinishEditing.
    EXPECT_EQ(H.Calls, (std::vector<std::string>{"prepare", "bounds", "begin", "end"}));
}

TEST(VTreeEdit, DestroyingTheTreeWhileEditingKeepsTheTextWhenItAcceptsOnLeaving)
{
    const struct {
        bool AutoAccept;
        std::vector<std::u16string> Stored;
    } Cases[] = {
        {true, {u"Останется"}},  // the tree accepts on leaving: the text is kept
        {false, {}},             // it does not: the edit is cancelled
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.AutoAccept ? "accepts" : "cancels");
        EditWindow W;
        TVTStringOptions Options = W.Tree->StringOptions();
        if (C.AutoAccept)
            Options.Include(toAutoAcceptEditChange);
        else
            Options.Exclude(toAutoAcceptEditChange);
        W.Tree->StringTreeOptions()->SetStringOptions(Options);
        W.Tree->SetRootNodeCount(2);
        ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), NoColumn));
        W.Type(W.Edit(), u"Останется");
        // The tree is freed directly while its editor is open. Setting the pointer to null keeps
        // later code from touching the freed tree.
        delete W.Tree;
        W.Tree = nullptr;
        EXPECT_EQ(W.Host.Stored, C.Stored);
    }
}

TEST(VTreeEdit, DeletingTheEditedNodeEndsTheEditAndTheFocus)
{
    // A host editor that may refuse to end, as one that validates its text.
    struct Link : IVTEditLink {
        std::vector<std::string>* Calls;
        // Copied from the host when the link is created, so each case must set it before
        // StartEditing.
        bool Refuse;
        Link(std::vector<std::string>* C, bool R) : Calls(C), Refuse(R) {}
        bool BeginEdit() override { return true; }
        bool CancelEdit() override { Calls->push_back("cancel"); return true; }
        // Returning false refuses to end the edit. The tree then has to cancel the edit, which is
        // the cancel entry in the expected calls.
        bool EndEdit() override { Calls->push_back("end"); return !Refuse; }
        bool PrepareEdit(TBaseVirtualTree*, PVirtualNode, TColumnIndex) override { return true; }
        TRect GetBounds() override { return TRect(); }
        void SetBounds(const TRect&) override {}
    };
    struct Host {
        std::vector<std::string> Calls;
        bool Refuse = false;
        void Create(TBaseVirtualTree*, PVirtualNode, TColumnIndex, IVTEditLinkPtr& L)
        {
            L = std::make_shared<Link>(&Calls, Refuse);
        }
    };
    const struct {
        const char* Name;
        bool Refuse;
        bool WholeParent;  // the parent's children go, not the node alone
        std::vector<std::string> Calls;
    } Cases[] = {
        {"accepted", false, false, {"end"}},            // the text is kept
        {"refused", true, false, {"end", "cancel"}},    // cancelled, never left open
        {"refused, parent cleared", true, true, {"end", "cancel"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Host H;
        H.Refuse = C.Refuse;
        EditWindow W;
        W.Tree->OnCreateEditor = TVTCreateEditorEvent(&H, &Host::Create);
        W.Tree->SetRootNodeCount(2);
        // Row 0 gets two children. The last child is edited so that removing it alone differs from
        // clearing all of row 0's children.
        W.Tree->SetChildCount(W.Row(0), 2);
        PVirtualNode Edited = W.Row(0)->LastChild;
        ASSERT_TRUE(W.Tree->StartEditing(Edited, NoColumn));
        ASSERT_EQ(W.Tree->FocusedNode(), Edited);
        if (C.WholeParent)
            W.Tree->RemoveChildren(W.Row(0));
        else
            W.Tree->RemoveNode(Edited);
        // Whichever removal is used and whatever the link answers, no focused node and no open
        // edit may remain.
        EXPECT_EQ(W.Tree->FocusedNode(), nullptr);
        EXPECT_FALSE(W.Tree->EditingActive());
        EXPECT_EQ(H.Calls, C.Calls);
    }
}

TEST(VTreeEdit, TextOutsideTheCodePageIsNotEditedAndBeeps)
{
    EditWindow W;
    W.Host.Rows[0] = u"Чай 中国";
    W.Tree->SetRootNodeCount(2);
    const int Beeps = MessageBeepCount();
    // The cell's text holds characters outside CP1251, so the edit is refused, one beep sounds and
    // the stored text is untouched.
    EXPECT_FALSE(W.Tree->StartEditing(W.Row(0), NoColumn));
    EXPECT_EQ(MessageBeepCount(), Beeps + 1);
    EXPECT_FALSE(W.Tree->EditingActive());
    EXPECT_TRUE(W.Host.Rows[0] == u"Чай 中国");
    // A cell the code page holds is edited as ever.
    EXPECT_TRUE(W.Tree->StartEditing(W.Row(1), NoColumn));
}

TEST(VTreeEdit, CancellingTheLinkDirectlyEndsTheTreesEdit)
{
    EditWindow W;
    W.Tree->SetRootNodeCount(3);
    ASSERT_TRUE(W.Tree->StartEditing(W.Row(0), NoColumn));
    W.Type(W.Edit(), u"Отменено");
    auto* Link = dynamic_cast<TStringEditLink*>(W.Tree->EditLink());
    ASSERT_NE(Link, nullptr);
    // Calling CancelEdit on the link, not through the tree, must still clear the tree's edit state
    // and fire OnEditCancelled once.
    EXPECT_TRUE(Link->CancelEdit());
    EXPECT_FALSE(W.Tree->EditingActive());
    EXPECT_EQ(W.Host.Cancelled, 1);
    EXPECT_TRUE(W.Host.Stored.empty());
    // The tree answers the keys again.
    W.Key(W.Tree, VK_DOWN);
    // The tree receives the key again after the cancel, and focus moves from row 0 to row 1.
    EXPECT_EQ(W.Tree->FocusedNode(), W.Row(1));
}

TEST(VTreeEdit, RendersAnEditInProgress)
{
    EditWindow W;
    W.AddColumns({160, 120});
    W.Tree->SetRootNodeCount(4);
    // The typed text is longer than "Кефир". HorzPos staying 0 shows the editor widened to fit it
    // rather than scrolling its contents.
    ASSERT_TRUE(W.Tree->StartEditing(W.Row(1), 0));
    W.Type(W.Edit(), u"Кефир 3,2%");
    auto B = Render(W.Tree);
    // The editor grew with the text: nothing scrolled out of sight.
    EXPECT_EQ(W.Edit()->HorzPos(), 0);
    // The edit's window colour covers the cell's text row.
    const TRect E = W.Edit()->BoundsRect();
    // The sampled point sits at the editor's mid-height, a few pixels inside its right edge. It is
    // shifted by the 20-pixel header height set in AddColumns plus 2 pixels on each axis.
    EXPECT_EQ(PixelOf(*B, E.Right - 4 + 2, E.Top + 20 + 2 + E.Height() / 2), Rgb(clWindow));
    // The PNG is written only after the pixel check, so it shows the same frame that was checked.
    SavePng(*B, "vtree-edit-in-progress");
    W.Tree->AbortEditing();
}
