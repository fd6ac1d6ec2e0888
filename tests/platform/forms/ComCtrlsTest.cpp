/*
 * Drives the common controls on a shown form and checks the state each one reports: list view,
 * tool bar and its buttons, speed and bitmap buttons, page control, status bar, up-down arrows,
 * progress bar, header and tree view. FormTest builds a 400 x 300 form, and Make creates each
 * control owned by that form and parented to it. Most tests call Form->Show() first and then send
 * simulated clicks, mouse moves and keys. OwnerDataSource is wired into the list view's events and
 * logs owner-data requests, selection changes and column clicks, so a test can compare the log
 * with what it expects.
 */
#include "platform/forms/ComCtrls.h"

#include "platform/forms/Buttons.h"
#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/classes/Strings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A shown form of 400 x 300 pixels.
class FormTest : public ::testing::Test {
protected:
    // Every fixture derived from FormTest must call this before using Form or Make.
    void SetUp() override
    {
        Form = std::make_unique<TForm>(nullptr, 0);
        // The form is not shown here, so each test can add its controls and then call Form->Show()
        // itself.
        Form->SetBounds(0, 0, 400, 300);
    }
    // Owner and parent are both the form, so tests keep only raw pointers. The one control a test
    // frees on purpose is a tab sheet, and it does so to check how the page control reacts.
    template <class T>
    T* Make()
    {
        auto* C = new T(Form.get());
        C->SetParent(Form.get());
        return C;
    }

    // Declared in the fixture base, so it is destroyed after the members of any derived fixture.
    std::unique_ptr<TForm> Form;
};

// ---- list view -----------------------------------------------------------------------------

/// Owner data: row I shows "Row I" and "Sub I"; records what was asked
/// and what was selected.
class OwnerDataSource : public TComponent {
public:
    // It has no owner because it is a member of the fixture and lives exactly as long as the
    // fixture does.
    OwnerDataSource() : TComponent(nullptr) {}
    // OnData handler. Each request adds one to Asked, and the item is filled from its index alone.
    // For index 537 that gives the caption "Row 537", sub item "Sub 537" and state index 537 % 2 =
    // 1.
    void Data(TObject*, TListItem* Item)
    {
        ++Asked;
        Item->SetCaption(AnsiString("Row " + std::to_string(Item->Index())));
        Item->SubItems()->Add(AnsiString("Sub " + std::to_string(Item->Index())));
        Item->SetStateIndex(Item->Index() % 2);
    }
    // Logs "+N" when item N becomes selected and "-N" when it is deselected, so a test can check
    // the order of changes.
    void Select(TObject*, TListItem* Item, bool Selected)
    {
        Log.push_back((Selected ? "+" : "-") + std::to_string(Item->Index()));
    }
    // Logs "column N" for each click on the title of column N.
    void Column(TObject*, TListColumn* Column) { Log.push_back("column " + std::to_string(Column->Index())); }

    // Tests reset this to zero before a repaint to count only the requests that repaint makes.
    int Asked = 0;
    std::vector<std::string> Log;
};

// Report-style list, 300 x 200, with columns 150 and 100 wide. The edge between the titles is
// therefore at x 150, and the second title covers x 150 to 250.
class ListViewTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        List = Make<TListView>();
        List->SetBounds(0, 0, 300, 200);
        List->SetViewStyle(vsReport);
        List->Columns()->Add()->SetCaption("Наименование"_a);
        List->Columns()->Items(0)->SetWidth(150);
        List->Columns()->Add()->SetCaption("Код"_a);
        List->Columns()->Items(1)->SetWidth(100);
        // Both handlers go to Source. Owner-data tests add OnData themselves.
        List->OnSelectItem = TLVSelectItemEvent(&Source, &OwnerDataSource::Select);
        List->OnColumnClick = TLVColumnClickEvent(&Source, &OwnerDataSource::Column);
        Form->Show();
        // Takes the focus after Show so that the simulated keys go to the list.
        List->SetFocus();
    }
    /// Client y of the middle of row Index.
    int RowY(int Index) { return List->ItemRect(Index).Top + List->RowHeight() / 2; }

    OwnerDataSource Source;
    TListView* List = nullptr;
};

TEST_F(ListViewTest, OwnerDataRowsComeFromOnDataWithTheirSelection)
{
    // With OwnerData on, the list keeps only a count, and each item it reads is filled by OnData
    // when asked for.
    List->SetOwnerData(true);
    List->OnData = TLVOwnerDataEvent(&Source, &OwnerDataSource::Data);
    List->Items()->SetCount(1000);
    ASSERT_EQ(List->Items()->Count(), 1000);
    // Reading item 537 runs Data for that index, which sets the three values checked next.
    TListItem* Item = List->Items()->Item(537);
    EXPECT_EQ(Item->Caption(), "Row 537");
    EXPECT_EQ(Item->SubItems()->Strings(0), "Sub 537");
    EXPECT_EQ(Item->StateIndex(), 1);
    // The valid indexes run from 0 to 999. Add is expected to fail with the index it would have
    // taken, 1000, because an owner-data list grows only through SetCount.
    ExpectRaises<EListError>([&] { List->Items()->Item(1000); }, "List index out of bounds (1000)");
    ExpectRaises<EListError>([&] { List->Items()->Add(); }, "List index out of bounds (1000)");

    // Clicks at x 20 in the middle of row 2, inside the first column.
    SimulateClick(List, 20, RowY(2));
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(List->Selected()->Caption(), "Row 2");
    SimulateKey(VK_END);
    EXPECT_EQ(List->ItemIndex(), 999);
    // End selects row 999 and scrolls until it is the bottom visible row, so TopItem's index plus
    // VisibleRowCount comes to exactly 1000.
    EXPECT_EQ(List->TopItem()->Index() + List->VisibleRowCount(), 1000); // scrolled to the last row
    // Painting asks only for the rows shown.
    Source.Asked = 0;
    List->Repaint();
    // The limit allows two requests beyond the number of visible rows.
    EXPECT_LE(Source.Asked, List->VisibleRowCount() + 2);
    // A new count clears the selection.
    List->Items()->SetCount(10);
    // The old selection, row 999, would be out of range for a count of 10, and the check expects
    // no selection and no focused item at all.
    EXPECT_EQ(List->SelCount(), 0);
    EXPECT_EQ(List->ItemFocused(), nullptr);
}

TEST_F(ListViewTest, ClicksAndKeysSelectWithShiftAndCtrlInMultiSelect)
{
    for (int I = 0; I < 6; ++I)
        List->Items()->Add()->SetCaption(AnsiString("Item " + std::to_string(I)));
    List->SetMultiSelect(true);
    // A plain click selects row 1 and makes it the anchor for the Shift-click that follows.
    SimulateClick(List, 20, RowY(1));
    SimulateClick(List, 20, RowY(3), mbLeft, {ssShift});
    // The Shift-click selects the range 1 to 3, which is three rows.
    EXPECT_EQ(List->SelCount(), 3);
    SimulateClick(List, 20, RowY(2), mbLeft, {ssCtrl}); // takes 2 out
    EXPECT_FALSE(List->Items()->Item(2)->Selected());
    EXPECT_EQ(List->SelCount(), 2);
    // The Ctrl-click left the focus on row 2, so Down moves to row 3 and drops the rest of the
    // selection.
    SimulateKey(VK_DOWN); // a plain key selects only the next row
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->ItemIndex(), 3);
    EXPECT_EQ(List->ItemFocused()->Index(), 3);
    // Without MultiSelect one row at a time, whatever the keys.
    List->SetMultiSelect(false);
    SimulateClick(List, 20, RowY(5), mbLeft, {ssShift});
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->ItemIndex(), 5);
    // A click below the rows clears the selection.
    SimulateClick(List, 20, RowY(5) + 3 * List->RowHeight());
    EXPECT_EQ(List->ItemIndex(), -1);
    // Only the first log entry is checked: the selection made by the very first click.
    EXPECT_EQ(Source.Log.front(), "+1");
}

TEST_F(ListViewTest, DeletingRowsKeepsFocusAndSelectionOnTheRightItems)
{
    for (int I = 0; I < 5; ++I)
        List->Items()->Add()->SetCaption(AnsiString("Item " + std::to_string(I)));
    List->SetItemIndex(3);
    // Item 3 moves from index 3 to index 2, and the selection and focus follow the item rather
    // than the index.
    List->Items()->Delete(1);
    EXPECT_EQ(List->Selected()->Caption(), "Item 3");
    EXPECT_EQ(List->ItemFocused()->Caption(), "Item 3");
    // Item(2) is now "Item 3". Deleting the selected, focused item leaves neither a selected nor a
    // focused item behind.
    List->Items()->Item(2)->Delete(); // the selected one
    EXPECT_EQ(List->Selected(), nullptr);
    EXPECT_EQ(List->ItemFocused(), nullptr);
    EXPECT_EQ(List->Items()->Item(2)->Caption(), "Item 4");
    // "Item 4" moves down into index 2 and its Index changes to match.
    EXPECT_EQ(List->Items()->Item(2)->Index(), 2);
}

TEST_F(ListViewTest, ColumnClicksAndWidthsFollowTheHeader)
{
    // y 3 is on the header row, and x 160 falls in the second title, which covers 150 to 250.
    SimulateClick(List, 160, 3); // the second title
    EXPECT_EQ(Source.Log, std::vector<std::string>({"column 1"}));
    TListColumn* C = List->Columns()->Items(0);
    C->SetMinWidth(40);
    // The width is clamped up to the minimum, so 10 becomes 40.
    C->SetWidth(10);
    EXPECT_EQ(C->Width(), 40);
    // The total is the sum of the column widths, 40 + 100 = 140.
    EXPECT_EQ(List->ColumnsWidth(), 140);
}

TEST_F(ListViewTest, DraggingATitleEdgeSizesTheColumnOnItsLeft)
{
    // The edge between the titles is at 150; the drag takes the first
    // column from 150 to 190 and clicks no title.
    SimulateMouseDown(List, mbLeft, 151, 3);
    // Each move widens the left column by the distance from the press at 151: first 20, then 40,
    // which gives 150 + 40 = 190.
    SimulateMouseMove(List, 171, 3);
    SimulateMouseMove(List, 191, 3);
    SimulateMouseUp(List, mbLeft, 191, 3);
    EXPECT_EQ(List->Columns()->Items(0)->Width(), 190);
    EXPECT_EQ(List->Columns()->Items(1)->Width(), 100);
    // A drag on an edge logs no column click.
    EXPECT_TRUE(Source.Log.empty());
    // After the drag, moving does nothing; the kept minimum holds.
    SimulateMouseMove(List, 250, 3);
    EXPECT_EQ(List->Columns()->Items(0)->Width(), 190);
    // The second column now covers 190 to 290, so its right edge is at 290.
    List->Columns()->Items(1)->SetMinWidth(30);
    // Dragging that edge to 200 would leave a width of 10, and the minimum of 30 set above holds
    // instead.
    SimulateMouseDown(List, mbLeft, 290, 3);
    SimulateMouseMove(List, 200, 3);
    SimulateMouseUp(List, mbLeft, 200, 3);
    EXPECT_EQ(List->Columns()->Items(1)->Width(), 30);
}

// ---- tool bar, buttons ---------------------------------------------------------------------------

TEST_F(FormTest, ToolBarPlacesButtonsInARowAndGroupsCheckButtons)
{
    // The bar is not given bounds and is expected to align itself to the top.
    auto* Bar = Make<TToolBar>();
    std::vector<TToolButton*> B;
    for (int I = 0; I < 4; ++I) {
        auto* Button = new TToolButton(Form.get());
        Button->SetLeft(I * 100); // placed in this order
        Button->SetParent(Bar);
        B.push_back(Button);
    }
    // Button 1 becomes a separator. Buttons 2 and 3 form one group of check buttons.
    B[1]->SetStyle(tbsSeparator);
    for (int I : {2, 3}) {
        B[static_cast<size_t>(I)]->SetStyle(tbsCheck);
        B[static_cast<size_t>(I)]->SetGrouped(true);
    }
    // Lays the buttons out from the left in the order of their Left values, and Buttons(2) keeps
    // that order.
    Bar->ArrangeButtons();
    EXPECT_EQ(Bar->ButtonCount(), 4);
    EXPECT_EQ(Bar->Buttons(2), B[2]);
    EXPECT_EQ(B[0]->Left(), 0);
    // Button 1 follows one full button width.
    EXPECT_EQ(B[1]->Left(), Bar->ButtonWidth());
    EXPECT_EQ(B[2]->Left(), Bar->ButtonWidth() + 8); // a separator is 8 wide
    EXPECT_EQ(Bar->Align(), alTop);
    Form->Show();
    // Pressing 3 after 2 raises 2, so at most one button of the group is down.
    SimulateClick(B[2], 3, 3);
    SimulateClick(B[3], 3, 3);
    EXPECT_FALSE(B[2]->Down());
    EXPECT_TRUE(B[3]->Down());
    SimulateClick(B[3], 3, 3); // the group keeps one down
    EXPECT_TRUE(B[3]->Down());
}

TEST_F(FormTest, DropDownButtonOpensItsMenuFromTheArrow)
{
    auto* Bar = Make<TToolBar>();
    auto* Button = new TToolButton(Form.get());
    Button->SetParent(Bar);
    // A drop-down button has an arrow area at its right edge, and a click there opens
    // DropdownMenu.
    Button->SetStyle(tbsDropDown);
    auto* Menu = new TPopupMenu(Form.get());
    Button->SetDropdownMenu(Menu);
    Bar->ArrangeButtons();
    Form->Show();
    int Popups = 0;
    // While Scope lives, popups go to this lambda. It checks the menu and the screen point, which
    // is the button's bottom-left corner, counts the call and returns no chosen item.
    const PopupMenuHookScope Scope([&](TPopupMenu& M, TPoint P) {
        EXPECT_EQ(&M, Menu);
        EXPECT_EQ(P, Button->ClientToScreen({0, Button->Height()}));
        ++Popups;
        return static_cast<TMenuItem*>(nullptr);
    });
    // Width - 4 lies on the arrow. x 4 lies on the face.
    SimulateClick(Button, Button->Width() - 4, 5);
    SimulateClick(Button, 4, 5); // the face: a click, no menu
    EXPECT_EQ(Popups, 1);
    // Opening the menu records the button as the menu's PopupComponent.
    EXPECT_EQ(Menu->PopupComponent(), Button);
}

// A press and release on a tool button is one click: an action that opens
// a window (the designer's preview) ran a second time once that window
// closed. The arrow of a drop-down button only opens its menu.
TEST_F(FormTest, ToolButtonClicksOncePerPress)
{
    struct Counter {
        int Clicks = 0;
        void Click(TObject*) { ++Clicks; }
    };
    struct Case {
        const char* Name;
        TToolButtonStyle Style;
        bool OnArrow;  // pressed on the drop-down arrow
        int Want;
    };
    // Each case gives the style, where the press lands and how many OnClick calls to expect.
    const Case Cases[] = {
        {"plain button", tbsButton, false, 1},
        {"check button", tbsCheck, false, 1},
        {"drop-down face", tbsDropDown, false, 1},
        {"drop-down arrow", tbsDropDown, true, 0},
    };
    auto* Bar = Make<TToolBar>();
    Form->Show();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto* Button = new TToolButton(Form.get());
        Button->SetParent(Bar);
        Button->SetStyle(C.Style);
        auto* Menu = new TPopupMenu(Form.get());
        Button->SetDropdownMenu(Menu);
        // Earlier cases' buttons stay on the bar, so it is arranged again to place the new one.
        Bar->ArrangeButtons();
        Counter Count;
        Button->OnClick = TNotifyEvent(&Count, &Counter::Click);
        // Each button gets a menu so that the arrow case has something to open. The hook keeps
        // that menu from being shown.
        const PopupMenuHookScope NoMenu(
            [](TPopupMenu&, TPoint) { return static_cast<TMenuItem*>(nullptr); });
        SimulateClick(Button, C.OnArrow ? Button->Width() - 4 : 4, 5);
        EXPECT_EQ(Count.Clicks, C.Want);
        // Cleared before Count goes out of scope at the end of the iteration, so later events on
        // this button cannot reach it.
        Button->OnClick = {};
    }
}

TEST_F(FormTest, SpeedButtonsOfAGroupStayDownOneAtATime)
{
    std::vector<TSpeedButton*> B;
    for (int I = 0; I < 3; ++I) {
        auto* S = Make<TSpeedButton>();
        S->SetLeft(I * 30);
        // Buttons 0 and 1 are in group 1, and button 2 is alone in group 2.
        S->SetGroupIndex(I < 2 ? 1 : 2);
        B.push_back(S);
    }
    Form->Show();
    SimulateClick(B[0], 5, 5);
    SimulateClick(B[2], 5, 5); // another group
    EXPECT_TRUE(B[0]->Down());
    SimulateClick(B[1], 5, 5);
    // Pressing another button of the same group raises button 0. Button 2, in another group, stays
    // down.
    EXPECT_FALSE(B[0]->Down());
    EXPECT_TRUE(B[1]->Down());
    EXPECT_TRUE(B[2]->Down());
    SimulateClick(B[1], 5, 5); // AllowAllUp off: stays down
    EXPECT_TRUE(B[1]->Down());
    // With AllowAllUp on, a second click may raise the last button that is down in the group.
    B[1]->SetAllowAllUp(true);
    SimulateClick(B[1], 5, 5);
    EXPECT_FALSE(B[1]->Down());
    // Without a group a button springs back.
    B[2]->SetGroupIndex(0);
    // With GroupIndex 0 the button cannot stay down: it rises at once, and a later SetDown(true)
    // leaves it up.
    EXPECT_FALSE(B[2]->Down());
    B[2]->SetDown(true);
    EXPECT_FALSE(B[2]->Down());
}

TEST_F(FormTest, BitBtnKindsGiveCaptionAndModalResult)
{
    struct Case {
        TBitBtnKind Kind;
        const char* Caption;
        TModalResult Result;
        bool Default;
        bool Cancel;
    };
    // Each kind gives a caption, a modal result and the Default and Cancel flags.
    const Case Cases[] = {
        {bkOK, "OK", mrOk, true, false},               // confirms with Enter
        {bkCancel, "Отмена", mrCancel, false, true},   // cancels with Escape
        {bkYes, "&Да", mrYes, true, false},
        {bkNo, "&Нет", mrNo, false, true},
        {bkAbort, "Прервать", mrAbort, false, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Caption);
        auto* Button = Make<TBitBtn>();
        Button->SetKind(C.Kind);
        // The literals are UTF-8, so they are converted before being compared with the caption.
        EXPECT_EQ(Button->Caption(), AnsiString::FromUtf8(C.Caption));
        EXPECT_EQ(Button->ModalResult(), C.Result);
        EXPECT_EQ(Button->Default(), C.Default);
        EXPECT_EQ(Button->Cancel(), C.Cancel);
    }
    // A 64 x 16 glyph holds four images.
    auto* Button = Make<TBitBtn>();
    TBitmap Glyph;
    Glyph.SetSize(64, 16);
    Button->SetGlyph(&Glyph);
    EXPECT_EQ(Button->NumGlyphs(), 4);
}

// ---- pages, bars, arrows ----------------------------------------------------------------------------

TEST_F(FormTest, PageControlSwitchesSheetsUnlessOnChangingRefuses)
{
    // The tab sheets join the control through SetPageControl, not through SetParent.
    auto* Pages = Make<TPageControl>();
    Pages->SetBounds(0, 0, 300, 200);
    std::vector<TTabSheet*> Sheets;
    for (const char* Caption : {"Справочные", "Переменные", "Импорт"}) {
        auto* S = new TTabSheet(Form.get());
        S->SetCaption(AnsiString::FromUtf8(Caption));
        S->SetPageControl(Pages);
        Sheets.push_back(S);
    }
    Form->Show();
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]); // the first sheet shows
    EXPECT_TRUE(Sheets[0]->Visible());
    EXPECT_FALSE(Sheets[1]->Visible());
    const TRect Tab = Pages->TabRect(2);
    // Clicking 3 pixels inside the third tab's rectangle turns to that sheet and hides the first
    // one.
    SimulateClick(Pages, Tab.Left + 3, Tab.Top + 3);
    EXPECT_EQ(Pages->ActivePageIndex(), 2);
    EXPECT_FALSE(Sheets[0]->Visible());
    // A resized control keeps its sheet filling the display area.
    Pages->SetBounds(0, 0, 500, 400);
    // Resizing the control also moves and sizes the active sheet to DisplayRect.
    EXPECT_EQ(Sheets[2]->BoundsRect(), Pages->DisplayRect());

    struct Refuse : TComponent {
        Refuse() : TComponent(nullptr) {}
        // Setting Allow to false vetoes the change, so the click on the first tab leaves page 2
        // active.
        void Changing(TObject*, bool& Allow) { Allow = false; }
    } R;
    Pages->OnChanging = TTabChangingEvent(&R, &Refuse::Changing);
    const TRect First = Pages->TabRect(0);
    SimulateClick(Pages, First.Left + 3, First.Top + 3);
    EXPECT_EQ(Pages->ActivePageIndex(), 2);
    // Cleared because R is a local of this test, while Pages lives on with the form until the
    // fixture tears down.
    Pages->OnChanging = nullptr;

    // A hidden tab leaves the row and passes the page on.
    Sheets[2]->SetTabVisible(false);
    // Hiding the active sheet's tab makes the first remaining sheet active, and the hidden sheet's
    // TabIndex becomes -1.
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(Sheets[2]->TabIndex(), -1);
    Pages->SetActivePage(Sheets[2]);
    // A sheet whose tab is hidden cannot be made active.
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    // A freed sheet leaves the control.
    delete Sheets[0];
    EXPECT_EQ(Pages->PageCount(), 2);
    // Deleting the active sheet removes it from the control, and the next sheet becomes active.
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
}

namespace {

/// A page control that counts its paints.
class CountedPages : public TPageControl {
public:
    using TPageControl::TPageControl;
    // Counts calls to Paint so a test can see whether a focus change caused a repaint.
    int Paints = 0;

protected:
    // Counts first and then paints as usual, so the page control looks the same.
    void Paint() override
    {
        ++Paints;
        TPageControl::Paint();
    }
};

} // namespace

// A keyboard alone turns the pages: the arrows on the tab row (which shows
// its focus), Ctrl+Tab and Ctrl+Shift+Tab on the row or from a control on
// the sheet shown, the focus going on to the new sheet's first control.
TEST_F(FormTest, PageControlTurnsItsPagesByTheKeyboard)
{
    // A plain button placed before the pages, for cases that start outside them.
    auto* Before = Make<TButton>();
    Before->SetBounds(0, 0, 80, 25);
    auto* Pages = new CountedPages(Form.get());
    Pages->SetParent(Form.get());
    Pages->SetBounds(0, 30, 300, 200);
    std::vector<TTabSheet*> Sheets;
    std::vector<TEdit*> Edits;
    for (const char* Caption : {"Справочные", "Переменные", "Скрытая", "Импорт"}) {
        auto* S = new TTabSheet(Form.get());
        S->SetCaption(AnsiString::FromUtf8(Caption));
        S->SetPageControl(Pages);
        Sheets.push_back(S);
        // The last sheet has no control to take the focus.
        if (Sheets.size() < 4) {
            auto* E = new TEdit(Form.get());
            E->SetParent(S);
            E->SetBounds(10, 10, 100, 21);
            Edits.push_back(E);
        }
    }
    // The third sheet, "hidden" in the cases below, keeps its edit but loses its tab. Edits[i]
    // stays on sheet i for i 0 to 2.
    Sheets[2]->SetTabVisible(false);
    Form->Show();
    // Handles the messages queued by showing the form before any focus is set.
    Application->ProcessMessages();

    // Where the focus starts: the button before, the tab row, the edit on
    // the sheet shown (-1, -2, the sheet's index).
    constexpr int OnButton = -1;
    constexpr int OnRow = -2;
    struct Case {
        const char* Name;
        int Page;
        int Focus;
        Word Key;
        TShiftState Shift;
        int WantPage;
        int WantFocus;
    };
    const Case Cases[] = {
        {"Right on the row", 0, OnRow, VK_RIGHT, {}, 1, OnRow},
        {"Down on the row", 0, OnRow, VK_DOWN, {}, 1, OnRow},
        {"Right passes a hidden tab", 1, OnRow, VK_RIGHT, {}, 3, OnRow},
        {"Left passes a hidden tab", 3, OnRow, VK_LEFT, {}, 1, OnRow},
        {"Up on the row", 1, OnRow, VK_UP, {}, 0, OnRow},
        {"Left stops at the first", 0, OnRow, VK_LEFT, {}, 0, OnRow},
        {"Right stops at the last", 3, OnRow, VK_RIGHT, {}, 3, OnRow},
        {"Tab leaves the row for the sheet", 0, OnRow, VK_TAB, {}, 0, 0},
        {"Ctrl+Tab on the row", 0, OnRow, VK_TAB, {ssCtrl}, 1, OnRow},
        {"Ctrl+Shift+Tab on the row goes round", 0, OnRow, VK_TAB, {ssCtrl, ssShift}, 3, OnRow},
        {"Ctrl+Tab from the sheet", 0, 0, VK_TAB, {ssCtrl}, 1, 1},
        {"Ctrl+Shift+Tab from the sheet", 1, 1, VK_TAB, {ssCtrl, ssShift}, 0, 0},
        {"Ctrl+Tab to a sheet without controls", 1, 1, VK_TAB, {ssCtrl}, 3, OnRow},
        {"Ctrl+Tab outside the pages", 0, OnButton, VK_TAB, {ssCtrl}, 0, OnButton},
        {"Right on the button goes to the row", 0, OnButton, VK_RIGHT, {}, 0, OnRow},
    };
    // Maps a case's Focus value to a control: the button, the page control itself (the tab row) or
    // the edit on that sheet.
    const auto Focus = [&](int Where) -> TWinControl* {
        return Where == OnButton ? static_cast<TWinControl*>(Before)
               : Where == OnRow  ? static_cast<TWinControl*>(Pages)
                                 : Edits[static_cast<size_t>(Where)];
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Pages->SetActivePage(Sheets[static_cast<size_t>(C.Page)]);
        Focus(C.Focus)->SetFocus();
        Application->ProcessMessages();
        // A precondition: if the starting focus did not land, the case stops rather than report a
        // misleading result.
        ASSERT_TRUE(Focus(C.Focus)->Focused());
        SimulateKey(C.Key, C.Shift);
        // Handles the messages the key queued, which may move the focus, before the page and focus
        // are checked.
        Application->ProcessMessages();
        EXPECT_EQ(Pages->ActivePage(), Sheets[static_cast<size_t>(C.WantPage)]);
        EXPECT_TRUE(Focus(C.WantFocus)->Focused());
    }

    // The row is painted again as the focus comes and goes, so its frame
    // shows where the focus is.
    Before->SetFocus();
    Application->ProcessMessages();
    // Focus goes first onto the row and then away from it, and each change must add at least one
    // paint.
    for (TWinControl* Next : {static_cast<TWinControl*>(Pages), static_cast<TWinControl*>(Before)}) {
        const int Paints = Pages->Paints;
        Next->SetFocus();
        Application->ProcessMessages();
        EXPECT_GT(Pages->Paints, Paints);
    }
}

TEST_F(FormTest, StatusPanelsShareTheWidthAndTheLastTakesTheRest)
{
    auto* Bar = Make<TStatusBar>();
    // Three panels 1, 80 and 150 wide.
    for (int W : {1, 80, 150})
        Bar->Panels()->Add()->SetWidth(W);
    Bar->Panels()->Items(1)->SetText("Лист 1/1"_a);
    Form->Show();
    EXPECT_EQ(Bar->Align(), alBottom);
    // Panel 1 starts after panel 0's single pixel and ends at 1 + 80 = 81.
    EXPECT_EQ(Bar->PanelRect(1).Left, 1);
    EXPECT_EQ(Bar->PanelRect(1).Right, 81);
    // The last panel stretches to the bar's client width, whatever width it was given.
    EXPECT_EQ(Bar->PanelRect(2).Right, Bar->ClientWidth());
    ExpectRaises<EListError>([&] { Bar->Panels()->Items(3); }, "List index out of bounds (3)");
}

TEST_F(FormTest, UpDownStepsWithinItsRangeAndWritesTheAssociate)
{
    auto* Edit = Make<TEdit>();
    auto* Arrows = Make<TUpDown>();
    Arrows->SetMin(1);
    Arrows->SetMax(20);
    Arrows->SetPosition(19);
    // Associating moves the arrows flush against the edit's right side and writes the position
    // into its text.
    Arrows->SetAssociate(Edit);
    EXPECT_EQ(Arrows->Left(), Edit->Left() + Edit->Width());
    EXPECT_EQ(Edit->Text(), "19");
    Form->Show();
    SimulateClick(Arrows, 3, 2); // upper half: next
    // Without Wrap, a step up from Max 20 stays at 20.
    SimulateClick(Arrows, 3, 2); // at the top: stays
    EXPECT_EQ(Arrows->Position(), 20);
    Arrows->SetWrap(true);
    // With Wrap, a step past Max starts again at Min, so 20 becomes 1.
    Arrows->DoStep(btNext);
    EXPECT_EQ(Arrows->Position(), 1);
    // -5 is below Min and is clamped to 1, which the edit then shows.
    Arrows->SetPosition(-5);
    EXPECT_EQ(Edit->Text(), "1");
    Edit->SetFocus();
    SimulateKey(VK_UP); // the arrow keys of the edit step too
    EXPECT_EQ(Arrows->Position(), 2);
}

TEST_F(FormTest, ProgressBarKeepsItsPositionInRangeAndWrapsStepIt)
{
    auto* Bar = Make<TProgressBar>();
    // The default range tops out at 100, so 150 is clamped.
    Bar->SetPosition(150);
    EXPECT_EQ(Bar->Position(), 100);
    Bar->SetMax(50);
    // Lowering Max below the position pulls the position down to the new Max.
    EXPECT_EQ(Bar->Position(), 50);
    Bar->SetPosition(45);
    Bar->StepIt(); // past Max it starts again from Min
    EXPECT_EQ(Bar->Position(), 4);
}

TEST_F(FormTest, HeaderSectionsResizeByTheirEdgeWithinLimits)
{
    auto* Header = Make<THeaderControl>();
    THeaderSection* A = Header->Sections()->Add();
    // Section A covers 0 to 100 and has a minimum width of 10. B starts at 100.
    A->SetWidth(100);
    A->SetMinWidth(10);
    THeaderSection* B = Header->Sections()->Add();
    B->SetWidth(60);
    Form->Show();
    // The press is on A's right edge, at 100. Dragging it to 40 makes A 40 wide, and B moves to
    // start at 40.
    SimulateMouseDown(Header, mbLeft, 100, 5);
    SimulateMouseMove(Header, 40, 5);
    SimulateMouseUp(Header, mbLeft, 40, 5);
    EXPECT_EQ(A->Width(), 40);
    EXPECT_EQ(B->Left(), 40);
    SimulateMouseDown(Header, mbLeft, 40, 5);
    // Dragging past the left side would give a negative width, and the minimum of 10 applies
    // instead.
    SimulateMouseMove(Header, -50, 5);
    SimulateMouseUp(Header, mbLeft, -50, 5);
    EXPECT_EQ(A->Width(), 10);
}

TEST_F(FormTest, SectionAndColumnWidthsStayWithinTheirLimits)
{
    // Runs the same limit rules against either type. DefaultMax is the initial MaxWidth, where 0
    // means no maximum.
    const auto Check = [](auto* C, int DefaultMax) {
        EXPECT_EQ(C->MaxWidth(), DefaultMax);
        C->SetWidth(20000);
        // With a maximum of 10000 the width is cut to it. With none, 20000 is kept.
        EXPECT_EQ(C->Width(), DefaultMax > 0 ? DefaultMax : 20000);
        C->SetMaxWidth(80);
        EXPECT_EQ(C->Width(), 80) << "a new maximum cuts the width";
        C->SetWidth(5);
        C->SetMinWidth(30);
        EXPECT_EQ(C->Width(), 30) << "a new minimum widens it";
        // A negative maximum is stored as 0, which removes the limit, so 300 is then accepted.
        C->SetMaxWidth(-5);
        EXPECT_EQ(C->MaxWidth(), 0) << "none";
        C->SetWidth(300);
        EXPECT_EQ(C->Width(), 300);
        C->SetMinWidth(-3);
        EXPECT_EQ(C->MinWidth(), 0);
    };
    {
        SCOPED_TRACE("header section");
        Check(Make<THeaderControl>()->Sections()->Add(), 10000);
    }
    {
        SCOPED_TRACE("list column");
        Check(Make<TListView>()->Columns()->Add(), 0);
    }
}

// ---- tree view ------------------------------------------------------------------------------------

TEST_F(FormTest, TreeKeysMoveTheSelectionAndOpenAndCloseNodes)
{
    auto* Tree = Make<TTreeView>();
    Tree->SetBounds(0, 0, 200, 200);
    // AddChild with a null parent adds the root nodes, Doc and Rows.
    TTreeNode* Doc = Tree->Items()->AddChild(nullptr, "Документ"_a);
    TTreeNode* Rows = Tree->Items()->AddChild(nullptr, "Строки"_a);
    TTreeNode* Name = Tree->Items()->AddChild(Doc, "Имя"_a);
    Tree->Items()->AddChild(Doc, "Номер"_a);
    EXPECT_EQ(Tree->Items()->Count(), 4);
    // Indexes count depth-first: Doc 0, Name 1, the other child 2, Rows 3.
    EXPECT_EQ(Name->AbsoluteIndex(), 1);
    EXPECT_EQ(Name->Level(), 1);
    Form->Show();
    Tree->SetFocus();
    Tree->SetSelected(Doc);
    // Doc is collapsed at first.
    SimulateKey(VK_DOWN); // Doc is closed: its children are not rows
    EXPECT_EQ(Tree->Selected(), Rows);
    SimulateKey(VK_UP);
    // Up returns to Doc. On a collapsed node with children, Right expands it, and a second Right
    // goes to its first child.
    SimulateKey(VK_RIGHT);
    EXPECT_TRUE(Doc->Expanded());
    SimulateKey(VK_RIGHT);
    EXPECT_EQ(Tree->Selected(), Name);
    SimulateKey(VK_LEFT); // to the parent
    EXPECT_EQ(Tree->Selected(), Doc);
    // Deleting the selected node moves the selection to a neighbour.
    Tree->SetSelected(Name);
    // Deleting the selected Name moves the selection to its remaining sibling.
    Name->Delete();
    EXPECT_EQ(Tree->Selected()->Text(), "Номер"_a);
    // Deleting Doc together with its selected child moves the selection to the other root, which
    // leaves one node.
    Doc->Delete();
    EXPECT_EQ(Tree->Selected(), Rows);
    EXPECT_EQ(Tree->Items()->Count(), 1);
}

}  // namespace

// Checks the dotted connector lines pixel by pixel. The rows are A 0, A1 1, A2 2 and B 3, with A
// expanded.
TEST_F(FormTest, TreeConnectorsAreDottedAndJoinSiblings)
{
    auto* Tree = Make<TTreeView>();
    Tree->SetBounds(0, 0, 200, 150);
    TTreeNode* First = Tree->Items()->Add(nullptr, "A");
    Tree->Items()->AddChild(First, "A1");
    Tree->Items()->AddChild(First, "A2");
    Tree->Items()->Add(nullptr, "B");
    First->Expand(false);
    Form->Show();
    TBitmap Shot;
    GrabWindow(Tree, &Shot);
    // The shot includes the control's border, so client coordinates are shifted by Edge before
    // reading pixels.
    const int Edge = 2;  // the client edge
    const int H = Tree->RowHeight();
    const TColor Line = GetSysColor(COLOR_GRAYTEXT);
    const auto At = [&](int X, int Y) { return Shot.Canvas()->Pixels(Edge + X, Edge + Y); };
    // The top level's column runs from the first root (below its button)
    // to the last one, past the children, every other pixel set.
    const int RootColumn = Tree->Indent() - Tree->Indent() / 2;
    int Set = 0;
    // Runs from 5 pixels below row 0's middle to 5 pixels above row 3's middle, which keeps clear
    // of the nodes' buttons.
    for (int Y = H / 2 + 5; Y < 3 * H + H / 2 - 5; ++Y) {
        SCOPED_TRACE(Y);
        // A pixel is set when its x + y in the shot is even, a checkerboard fixed to the window
        // rather than to the line.
        const bool Dot = ((Edge + RootColumn + Edge + Y) & 1) == 0;
        EXPECT_EQ(At(RootColumn, Y) == Line, Dot);
        Set += Dot;
    }
    // About half of the roughly 3H pixels scanned should be set, so more than H of them.
    EXPECT_GT(Set, H);
    // The children's column ends at the last child; a dotted arm reaches
    // each child's text.
    const int ChildColumn = 2 * Tree->Indent() - Tree->Indent() / 2;
    const int LastMid = 2 * H + H / 2;
    // The dots alternate, so at the last child's middle the pixel there or the one just above it
    // is set.
    EXPECT_TRUE(At(ChildColumn, LastMid) == Line || At(ChildColumn, LastMid - 1) == Line);
    // Below A2's middle and up to row 3 the child column stays empty, because the line ends at the
    // last child.
    for (int Y = LastMid + 2; Y < 3 * H; ++Y)
        EXPECT_NE(At(ChildColumn, Y), Line) << Y;
    int Arm = 0;
    // Scans the arm of A1 from the child column to the text, where about half of the pixels are
    // set.
    for (int X = ChildColumn; X < 2 * Tree->Indent(); ++X)
        Arm += At(X, H + H / 2) == Line;
    // The arm is about Indent / 2 long and dotted, so at least half of that, (Indent / 2) / 2,
    // must be set.
    EXPECT_GE(Arm, (Tree->Indent() / 2) / 2);
}
