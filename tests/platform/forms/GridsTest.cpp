/*
 * Exercises the string grid through a test subclass that exposes its protected key, mouse, state
 * and paint steps. The subclass also logs SetEditText and TopLeftChanged calls and can refuse
 * chosen cells in SelectCell. A fixture builds a shown form holding a 6-by-20 grid filled with
 * "col:row" text, so each test can tell cells apart by their text. Tests drive the grid either by
 * calling handlers directly or by sending window messages and simulated mouse input. They then
 * check layout, current cell, selection, top row, editor state and painted pixels. Navigation and
 * scroll-bar cases are tables run in a loop, and each case resets its starting position first.
 */
#include "platform/forms/Grids.h"

#include "platform/forms/Forms.h"
#include "platform/winapi/SystemMetrics.h"

#include "tests/support/GridBarProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A string grid whose protected steps the tests call directly.
class TestGrid : public TStringGrid {
public:
    explicit TestGrid(TComponent* AOwner) : TStringGrid(AOwner) {}
    using TCustomGrid::KeyDown;
    using TCustomGrid::KeyPress;
    using TCustomGrid::MouseDown;
    using TCustomGrid::MouseMove;
    using TCustomGrid::MouseUp;
    using TCustomGrid::GridState;
    using TCustomGrid::Paint;

    /// Cells SelectCell refuses.
    std::vector<TGridCoord> Refused;
    // Entries appended by the SetEditText and TopLeftChanged overrides in call order; tests clear
    // it just before the step they check, so setup calls do not count.
    std::vector<std::string> Log;

protected:
    // Returns false for any cell listed in Refused and otherwise defers to the base class, so a
    // refused move leaves Col and Row unchanged while other cells stay reachable.
    bool SelectCell(int ACol, int ARow) override
    {
        for (const TGridCoord& C : Refused)
            if (C.X == ACol && C.Y == ARow)
                return false;
        return TStringGrid::SelectCell(ACol, ARow);
    }
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override
    {
        // Logs as "set col,row=text" before the base stores the text, e.g. "set 2,3=2:3x" after
        // typing x into cell 2,3.
        Log.push_back("set " + std::to_string(ACol) + "," + std::to_string(ARow) + "=" + Value.Std());
        TStringGrid::SetEditText(ACol, ARow, Value);
    }
    void TopLeftChanged() override
    {
        // Records LeftCol and TopRow as they stand when the grid reports the change, e.g. "topleft
        // 1,6" once moving to row 10 scrolls it into the last of five visible rows.
        Log.push_back("topleft " + std::to_string(LeftCol()) + "," + std::to_string(TopRow()));
        TStringGrid::TopLeftChanged();
    }
};

/// 6 columns by 20 rows of 64 x 24 pixels with one fixed row and column,
/// sized so that five data rows and all columns show beside a vertical
/// scroll bar.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TForm>(nullptr, 0);
        Form->SetBounds(0, 0, 600, 400);
        Grid = new TestGrid(Form.get());
        // Without a border the cells start at the grid's origin, which every pixel position in the
        // tests assumes: unscrolled, column c begins at x 65*c and row r at y 25*r.
        Grid->SetBorderStyle(bsNone);
        Grid->SetParent(Form.get());
        Grid->SetColCount(6);
        Grid->SetRowCount(20);
        // Each column takes 64 pixels plus a 1-pixel grid line, so 6*65 = 390 pixels hold all six
        // columns beside the bar; 6*25 = 150 holds the fixed row and five data rows.
        Grid->SetBounds(0, 0, 6 * 65 + GetSystemMetrics(SM_CXVSCROLL), 6 * 25);
        // Every cell holds "col:row", e.g. "2:3", so a test can tell which cell's text ended up
        // where.
        for (int R = 0; R < 20; ++R)
            for (int C = 0; C < 6; ++C)
                Grid->SetCells(C, R, AnsiString(std::to_string(C) + ":" + std::to_string(R)));
        Form->Show();
        // The form is shown before the grid takes focus, so the keys and characters the tests send
        // reach the grid or its editor.
        Grid->SetFocus();
    }

    // KeyDown takes the key by reference and may change it, so it gets a copy and the caller's
    // value stays as passed.
    void Press(Word Key, TShiftState Shift = {})
    {
        Word K = Key;
        Grid->KeyDown(K, Shift);
    }
    void Type(char C)
    {
        // Goes to the in-place editor when it shows, else to the grid; a printable character sent
        // to the grid is what opens the editor in the typing test.
        TInplaceEdit* Editor = Grid->InplaceEditor();
        if (Editor && Editor->Visible())
            Editor->Perform(WM_CHAR, static_cast<unsigned char>(C));
        else
            Grid->Perform(WM_CHAR, static_cast<unsigned char>(C));
    }
    /// Colour of a grid pixel after painting the whole grid into a bitmap.
    TColor PixelAt(int X, int Y)
    {
        TBitmap Bmp;
        // The bitmap has the grid's own size and the grid paints at 0,0, so X and Y are grid
        // coordinates.
        Bmp.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(Bmp.Canvas()->Handle(), 0, 0);
        return Bmp.Canvas()->Pixels(X, Y);
    }

    std::unique_ptr<TForm> Form;
    TestGrid* Grid = nullptr;
};

TEST_F(GridTest, LaysOutFixedAndScrolledCells)
{
    EXPECT_EQ(Grid->VisibleRowCount(), 5);
    EXPECT_EQ(Grid->VisibleColCount(), 5);
    // Column 0 spans x 0 to 63 and its grid line takes x 64, so column 1 starts at 65; row 1
    // likewise starts at y 25.
    EXPECT_EQ(Grid->CellRect(1, 1), Rect(65, 25, 129, 49));
    EXPECT_EQ(Grid->CellRect(0, 0), Rect(0, 0, 64, 24));
    // With top row 5, row 5 takes the place row 1 had, while the fixed row and column stay put.
    Grid->SetTopRow(5);
    EXPECT_EQ(Grid->CellRect(1, 5), Rect(65, 25, 129, 49));
    EXPECT_EQ(Grid->CellRect(1, 1), TRect()) << "a row scrolled away has no rectangle";
    // x 70, y 30 falls in the first scrolled position, which now holds row 5; x 10, y 10 is the
    // fixed corner cell.
    EXPECT_EQ(Grid->MouseCoord(70, 30), (TGridCoord{1, 5}));
    EXPECT_EQ(Grid->MouseCoord(10, 10), (TGridCoord{0, 0}));
    EXPECT_EQ(Grid->ClientRect().Right, 6 * 65) << "the vertical bar is outside the client";
}

// One key press: the current cell and top row before it, the key with its shift state, and the
// cell and top row expected after it.
struct NavCase {
    const char* Name;
    TGridCoord Start;
    int StartTop;
    Word Key;
    TShiftState Shift;
    TGridCoord End;
    int EndTop;
};
// With five visible rows and last row 19, the last full page starts at row 15. Page down from cell
// 13, top 13 moves the cell to 18 and the top to 18, clamped back to 15; from cell 17 the cell
// would reach 22 and is clamped to 19. Page up from cell 8, top 6 gives cell 3 and top 1.
const NavCase NavCases[] = {
    {"down", {1, 1}, 1, VK_DOWN, {}, {1, 2}, 1},
    {"up stops at the first data row", {1, 1}, 1, VK_UP, {}, {1, 1}, 1},
    {"down past the page scrolls one row", {1, 5}, 1, VK_DOWN, {}, {1, 6}, 2},
    {"page down moves cell and top by a page", {1, 1}, 1, VK_NEXT, {}, {1, 6}, 6},
    {"page down near the end keeps the last page full", {1, 13}, 13, VK_NEXT, {}, {1, 18}, 15},
    {"page down at the end", {1, 17}, 15, VK_NEXT, {}, {1, 19}, 15},
    {"page up stops at the fixed rows", {1, 8}, 6, VK_PRIOR, {}, {1, 3}, 1},
    {"page up from the top", {1, 3}, 1, VK_PRIOR, {}, {1, 1}, 1},
    {"home goes to the first data column", {4, 3}, 1, VK_HOME, {}, {1, 3}, 1},
    {"end goes to the last column", {2, 3}, 1, VK_END, {}, {5, 3}, 1},
    {"right stops at the last column", {5, 3}, 1, VK_RIGHT, {}, {5, 3}, 1},
    {"left stops at the fixed column", {1, 3}, 1, VK_LEFT, {}, {1, 3}, 1},
    {"ctrl+home: first data cell", {4, 12}, 10, VK_HOME, {ssCtrl}, {1, 1}, 1},
    {"ctrl+end: last cell, last page", {2, 2}, 1, VK_END, {ssCtrl}, {5, 19}, 15},
    {"ctrl+page down: last visible row", {1, 2}, 1, VK_NEXT, {ssCtrl}, {1, 5}, 1},
    {"ctrl+page up: top visible row", {1, 9}, 7, VK_PRIOR, {ssCtrl}, {1, 7}, 7},
    {"ctrl+down scrolls without moving the cell", {1, 9}, 7, VK_DOWN, {ssCtrl}, {1, 9}, 8},
    {"tab wraps to the next row", {5, 2}, 1, VK_TAB, {}, {1, 3}, 1},
    {"shift+tab wraps to the previous row", {1, 3}, 1, VK_TAB, {ssShift}, {5, 2}, 1},
    {"shift+tab from the first cell goes to the last", {1, 1}, 1, VK_TAB, {ssShift}, {5, 19}, 15},
};

TEST_F(GridTest, KeyboardNavigation)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goTabs});
    for (const NavCase& C : NavCases) {
        SCOPED_TRACE(C.Name);
        // The cell is set before the top row because moving the cell may scroll; setting the top
        // last gives each case its exact starting view, which the assertion confirms.
        Grid->SetCol(C.Start.X);
        Grid->SetRow(C.Start.Y);
        Grid->SetTopRow(C.StartTop);
        ASSERT_EQ(Grid->TopRow(), C.StartTop);
        Press(C.Key, C.Shift);
        EXPECT_EQ(Grid->Col(), C.End.X);
        EXPECT_EQ(Grid->Row(), C.End.Y);
        EXPECT_EQ(Grid->TopRow(), C.EndTop);
    }
}

TEST_F(GridTest, ShiftArrowsStretchTheSelection)
{
    Grid->SetCol(2);
    Grid->SetRow(2);
    // The anchor stays at 2,2 while the current cell moves to 3,3, so the selection spans both.
    Press(VK_DOWN, {ssShift});
    Press(VK_RIGHT, {ssShift});
    EXPECT_EQ(Grid->Selection(), (TGridRect{2, 2, 3, 3}));
    // A plain Down moves the current cell from 3,3 to 3,4, and the selection shrinks to that one
    // cell.
    Press(VK_DOWN);
    EXPECT_EQ(Grid->Selection(), (TGridRect{3, 4, 3, 4})) << "a plain move collapses it";
}

TEST_F(GridTest, RowSelectSelectsWholeRowsAndScrollsSideways)
{
    // Twelve columns no longer fit, so the grid can scroll sideways, and the selected row spans
    // data columns 1 to 11.
    Grid->SetColCount(12);
    Grid->SetOptions(Grid->Options() + TGridOptions{goRowSelect});
    Grid->SetRow(3);
    EXPECT_EQ(Grid->Selection(), (TGridRect{1, 3, 11, 3}));
    Press(VK_RIGHT);
    EXPECT_EQ(Grid->LeftCol(), 2) << "Right scrolls instead of moving the cell";
    EXPECT_EQ(Grid->Row(), 3);
    Press(VK_END);
    EXPECT_EQ(Grid->Row(), 19) << "End goes to the last row";
}

TEST_F(GridTest, SelectCellCanRefuseAMove)
{
    // Down from row 2 would land on the refused cell 1,3.
    Grid->Refused.push_back({1, 3});
    Grid->SetRow(2);
    Press(VK_DOWN);
    EXPECT_EQ(Grid->Row(), 2);
    Grid->SetRow(4);
    EXPECT_EQ(Grid->Row(), 4) << "other cells are still reachable";
}

TEST_F(GridTest, BadIndexesRaise)
{
    // Six columns are numbered 0 to 5, so 6 is out of range; a fixed count must stay below the
    // total, so 6 of 6 columns and 20 of 20 rows raise.
    ExpectRaises<EInvalidGridOperation>([&] { (void)Grid->ColWidths(6); }, "Grid index out of range");
    ExpectRaises<EInvalidGridOperation>([&] { Grid->SetFixedCols(6); },
                                        "Fixed column count must be less than column count");
    ExpectRaises<EInvalidGridOperation>([&] { Grid->SetFixedRows(20); },
                                        "Fixed row count must be less than row count");
    ExpectRaises<EInvalidGridOperation>([&] { Grid->SetCells(6, 0, "x"); }, "Grid index out of range");
}

TEST_F(GridTest, ShrinkingKeepsSizesAndClampsTheCurrentCell)
{
    Grid->SetColWidths(2, 90);
    Grid->SetCol(5);
    Grid->SetRow(19);
    // Shrinking to 4 columns and 10 rows clamps the current cell from 5,19 to the new last cell
    // 3,9, while the width set for the surviving column 2 is kept.
    Grid->SetColCount(4);
    Grid->SetRowCount(10);
    EXPECT_EQ(Grid->Col(), 3);
    EXPECT_EQ(Grid->Row(), 9);
    EXPECT_EQ(Grid->ColWidths(2), 90);
    Grid->SetColCount(6);
    EXPECT_EQ(Grid->ColWidths(5), 64) << "new columns take the default width";
}

TEST_F(GridTest, EditingLifeCycle)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
    Grid->SetCol(2);
    Grid->SetRow(3);
    // F2 opens the editor over the current cell 2,3 with that cell's text and rectangle.
    Press(VK_F2);
    ASSERT_TRUE(Grid->EditorMode());
    TInplaceEdit* Editor = Grid->InplaceEditor();
    ASSERT_NE(Editor, nullptr);
    EXPECT_TRUE(Editor->Visible());
    EXPECT_EQ(Editor->Text(), "2:3");
    EXPECT_EQ(Editor->BoundsRect(), Grid->CellRect(2, 3));

    // Cleared so that only the SetEditText calls caused by the typing below are checked.
    Grid->Log.clear();
    Type('x');
    EXPECT_EQ(Editor->Text(), "2:3x") << "F2 leaves the caret at the end";
    EXPECT_EQ(Grid->Cells(2, 3), "2:3x") << "each change is stored";
    ASSERT_FALSE(Grid->Log.empty());
    EXPECT_EQ(Grid->Log.back(), "set 2,3=2:3x");

    // KeyPress takes the character by reference, so it needs a variable.
    char Enter = VK_RETURN;
    Grid->KeyPress(Enter);
    EXPECT_FALSE(Grid->EditorMode()) << "Enter closes the editor";
    EXPECT_FALSE(Editor->Visible());
    EXPECT_EQ(Grid->Cells(2, 3), "2:3x");
}

TEST_F(GridTest, TypingStartsTheEditorOverTheSelectedText)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
    Grid->SetCol(1);
    Grid->SetRow(1);
    // With goEditing a printable key on the grid opens the editor and replaces the cell's text, so
    // cell 1,1 holds "7" rather than "1:17".
    Type('7');
    ASSERT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->InplaceEditor()->Text(), "7");
    EXPECT_EQ(Grid->Cells(1, 1), "7");
}

TEST_F(GridTest, MovingToAnotherCellStoresAndReloadsTheEditor)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
    Grid->SetCol(1);
    Grid->SetRow(1);
    Grid->SetEditorMode(true);
    TInplaceEdit* Editor = Grid->InplaceEditor();
    ASSERT_NE(Editor, nullptr);
    Type('a');
    // Leaving 1,1 stores "1:1a" there, and the editor then takes the text and rectangle of 1,2.
    Press(VK_DOWN);
    EXPECT_EQ(Grid->Cells(1, 1), "1:1a");
    EXPECT_TRUE(Editor->Visible()) << "goAlwaysShowEditor keeps it";
    EXPECT_EQ(Editor->Text(), "1:2");
    EXPECT_EQ(Editor->BoundsRect(), Grid->CellRect(1, 2));
}

TEST_F(GridTest, ReadOnlyGridShowsNoEditor)
{
    // Without goEditing neither F2 nor a typed character creates an editor, and the cell keeps its
    // text.
    Press(VK_F2);
    EXPECT_EQ(Grid->InplaceEditor(), nullptr);
    Type('x');
    EXPECT_EQ(Grid->Cells(1, 1), "1:1");
}

TEST_F(GridTest, ColumnSizingByMouse)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing});
    // The line after column 1 lies at x 64+65 = 129 in the fixed row.
    Grid->MouseDown(mbLeft, {ssLeft}, 129, 5);
    ASSERT_EQ(Grid->GridState(), gsColSizing);
    Grid->MouseMove({ssLeft}, 160, 5);
    Grid->MouseUp(mbLeft, {}, 160, 5);
    EXPECT_EQ(Grid->GridState(), gsNormal);
    // The drag ends at x 160 and column 1 starts at 65, so its width becomes 95; column 2 keeps
    // the default 64.
    EXPECT_EQ(Grid->ColWidths(1), 160 - 65);
    EXPECT_EQ(Grid->ColWidths(2), 64);
}

TEST_F(GridTest, SizingOnlyFromTheFixedRow)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing});
    // y 60 lies in data row 2 (y 50 to 74), where the line after column 1 starts no sizing.
    Grid->MouseDown(mbLeft, {ssLeft}, 129, 60);
    EXPECT_NE(Grid->GridState(), gsColSizing);
    Grid->MouseUp(mbLeft, {}, 129, 60);
    EXPECT_EQ(Grid->ColWidths(1), 64);
}

TEST_F(GridTest, ColumnMovingByMouseCarriesTheCells)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goColMoving});
    Grid->SetColWidths(2, 70);
    // Column 2 starts at 65 + 64 = 129; after its 70 pixels and a line, column 3 starts at 200 and
    // column 4 at 265, so x 285 is inside column 4.
    Grid->MouseDown(mbLeft, {ssLeft}, 65 + 64 + 20, 5); // title of column 2
    ASSERT_EQ(Grid->GridState(), gsColMoving);
    Grid->MouseMove({ssLeft}, 65 + 64 + 70 + 1 + 65 + 20, 5); // over column 4
    Grid->MouseUp(mbLeft, {}, 65 + 64 + 70 + 1 + 65 + 20, 5);
    // Moving column 2 to position 4 shifts the old columns 3 and 4 one place left, each carrying
    // its text.
    EXPECT_EQ(Grid->Cells(4, 1), "2:1");
    EXPECT_EQ(Grid->Cells(2, 1), "3:1");
    EXPECT_EQ(Grid->Cells(3, 1), "4:1");
    EXPECT_EQ(Grid->ColWidths(4), 70) << "the width moves with the column";
}

TEST_F(GridTest, ClickSelectsAndDragStretches)
{
    // The press lands in cell 1,1 (x 75, y 35) and the release in cell 3,3 (x 205, y 85, inside x
    // 195 to 258 and y 75 to 99); the current cell stays where the press was.
    Grid->MouseDown(mbLeft, {ssLeft}, 65 + 10, 25 + 10);
    Grid->MouseMove({ssLeft}, 65 * 3 + 10, 25 * 3 + 10);
    Grid->MouseUp(mbLeft, {}, 65 * 3 + 10, 25 * 3 + 10);
    EXPECT_EQ(Grid->Col(), 1);
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->Selection(), (TGridRect{1, 1, 3, 3}));
}

TEST_F(GridTest, GrowingTheWindowKeepsTheLastPageFull)
{
    Grid->SetTopRow(15);
    // 275 pixels hold the fixed row and ten data rows; top row 15 would show rows 15 to 24, past
    // the last row 19, so the top moves back to 10.
    Grid->SetHeight(11 * 25);
    // Ten data rows fit now: the top comes back so that row 19 is last.
    EXPECT_EQ(Grid->TopRow(), 10);
    EXPECT_EQ(Grid->VisibleRowCount(), 10);
    // 525 pixels exceed the 500 that all 20 rows need, so every data row fits from row 1.
    Grid->SetHeight(25 * 21);
    EXPECT_EQ(Grid->TopRow(), 1) << "everything fits: no scrolling";
}

TEST_F(GridTest, ScrollBarMessagesMoveTheTopRow)
{
    // A line down moves the top from 1 to 2, a page down moves it by the five visible rows to 7,
    // and bottom goes to 15, the top of the last full page.
    Grid->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(Grid->TopRow(), 2);
    Grid->Perform(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(Grid->TopRow(), 7);
    Grid->Perform(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(Grid->TopRow(), 15);
    Grid->Perform(WM_VSCROLL, MakeWParam(SB_THUMBTRACK, 3));
    EXPECT_EQ(Grid->TopRow(), 15) << "no thumb tracking without goThumbTracking";
    // With one fixed row, thumb position 3 yields top row 4.
    Grid->Perform(WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, 3));
    EXPECT_EQ(Grid->TopRow(), 4);
    EXPECT_EQ(Grid->Row(), 1) << "scrolling leaves the current cell";
}

enum class BarAction { Click, DoubleClick, Drag };
// One scripted action on the vertical bar, starting from a top row, with the top row expected
// after it.
struct BarCase {
    const char* Name;
    int StartTop;
    BarAction Action;
    /// Where a click lands (clicks only).
    TPoint (GridBarProbe::*Spot)() const;
    /// How far the thumb is dragged, in per cent of the free track.
    int DragPercent;
    int EndTop;
};
// The scrolling range runs from top row 1 to 15, which is 14 steps. Dragging half the free track
// gives 1 + 7 = 8, and drags beyond either end clamp to 15 or 1. A double click on the down arrow
// counts as two presses, so 1 goes to 3, and a trough click pages by five rows.
const BarCase VertBarCases[] = {
    {"down arrow scrolls a row", 1, BarAction::Click, &GridBarProbe::MoreArrow, 0, 2},
    {"up arrow scrolls back a row", 5, BarAction::Click, &GridBarProbe::LessArrow, 0, 4},
    {"up arrow at the top stays", 1, BarAction::Click, &GridBarProbe::LessArrow, 0, 1},
    {"down arrow at the end stays", 15, BarAction::Click, &GridBarProbe::MoreArrow, 0, 15},
    {"trough below the thumb pages down", 1, BarAction::Click, &GridBarProbe::TroughAfter, 0, 6},
    {"trough above the thumb pages up", 15, BarAction::Click, &GridBarProbe::TroughBefore, 0, 10},
    {"a quick second press on an arrow is one more row", 1, BarAction::DoubleClick,
     &GridBarProbe::MoreArrow, 0, 3},
    {"thumb dragged half way", 1, BarAction::Drag, nullptr, 50, 8},
    {"thumb dragged past the end", 1, BarAction::Drag, nullptr, 200, 15},
    {"thumb dragged back past the start", 15, BarAction::Drag, nullptr, -200, 1},
};

// Counts the grid's OnDblClick calls.
struct DblClickCounter {
    int Count = 0;
    void DblClick(TObject*) { ++Count; }
};

TEST_F(GridTest, ScrollBarAnswersTheMouse)
{
    DblClickCounter DblClicks;
    Grid->OnDblClick = TNotifyEvent(&DblClicks, &DblClickCounter::DblClick);
    for (const BarCase& C : VertBarCases) {
        SCOPED_TRACE(C.Name);
        // The current cell sits one row below the top so it is visible, and the checks below can
        // confirm the bar left both it and the selection alone.
        Grid->SetTopRow(C.StartTop);
        Grid->SetCol(2);
        Grid->SetRow(C.StartTop + 1);
        // The bar is probed again for each case, because the thumb's place depends on the starting
        // top row.
        const GridBarProbe Bar = ProbeGridBar(Grid, /*Horizontal=*/false);
        ASSERT_FALSE(IsRectEmpty(Bar.Bar));
        ASSERT_GE(Bar.ThumbFirst, 0) << "the thumb shows";
        switch (C.Action) {
        case BarAction::Click: {
            const TPoint P = (Bar.*C.Spot)();
            SimulateClick(Grid, P.X, P.Y);
            break;
        }
        case BarAction::DoubleClick: {
            const TPoint P = (Bar.*C.Spot)();
            SimulateDoubleClick(Grid, P.X, P.Y);
            break;
        }
        case BarAction::Drag: {
            // The free track is the bar's length without its two arrows and the thumb; the drag
            // distance is the given share of it, negative for a drag back.
            const int Thumb = Bar.ThumbLast - Bar.ThumbFirst + 1;
            const int Free = Bar.End() - Bar.Start() - 2 * Bar.Arrow - Thumb;
            DragGridThumb(Grid, Bar, Free * C.DragPercent / 100);
            break;
        }
        }
        EXPECT_EQ(Grid->TopRow(), C.EndTop);
        EXPECT_EQ(Grid->Col(), 2) << "the bar leaves the current cell";
        EXPECT_EQ(Grid->Row(), C.StartTop + 1);
        EXPECT_EQ(Grid->Selection(), (TGridRect{2, C.StartTop + 1, 2, C.StartTop + 1}));
        EXPECT_EQ(Grid->GridState(), gsNormal);
    }
    EXPECT_EQ(DblClicks.Count, 0) << "presses on the bar are no double clicks on the grid";
}

TEST_F(GridTest, ThumbDragFollowsTheMouseOnlyWithThumbTracking)
{
    for (const bool Tracking : {false, true}) {
        SCOPED_TRACE(Tracking ? "thumb tracking" : "no thumb tracking");
        Grid->SetTopRow(1);
        // The option is switched explicitly on each pass, so the first pass runs without thumb
        // tracking.
        Grid->SetOptions(Tracking ? Grid->Options() + TGridOptions{goThumbTracking}
                                  : Grid->Options() - TGridOptions{goThumbTracking});
        const GridBarProbe Bar = ProbeGridBar(Grid, /*Horizontal=*/false);
        const TPoint From = Bar.Thumb();
        SimulateMouseDown(Grid, mbLeft, From.X, From.Y);
        // Dragging to the bar's end moves the top to the last page at once only with tracking;
        // otherwise the top stays at 1 until release.
        SimulateMouseMove(Grid, From.X, Bar.End(), {ssLeft});
        EXPECT_EQ(Grid->TopRow(), Tracking ? 15 : 1);
        const GridBarProbe Held = ProbeGridBar(Grid, /*Horizontal=*/false);
        EXPECT_GT(Held.ThumbFirst, Bar.ThumbFirst) << "the thumb shows where the mouse holds it";
        SimulateMouseUp(Grid, mbLeft, From.X, Bar.End());
        // Releasing the thumb applies its position on both passes.
        EXPECT_EQ(Grid->TopRow(), 15);
    }
}

TEST_F(GridTest, PaintsFixedSelectedAndPlainCells)
{
    Grid->SetOptions(Grid->Options() + TGridOptions{goDrawFocusSelected});
    Grid->SetCol(1);
    Grid->SetRow(1);
    Press(VK_DOWN, {ssShift}); // selection (1,1)-(1,2), current (1,1) focused
    // x 30, y 10 is in fixed cell 0,0; x 95, y 62 in selected cell 1,2; x 245, y 112 in cell 3,4
    // outside the selection; x 259 is the line right of column 3, which spans 195 to 258.
    EXPECT_EQ(ColorToRGB(PixelAt(30, 10)), ColorToRGB(clBtnFace)) << "fixed cell";
    EXPECT_EQ(ColorToRGB(PixelAt(65 + 30, 25 + 25 + 12)), ColorToRGB(clHighlight)) << "selected cell";
    EXPECT_EQ(ColorToRGB(PixelAt(65 * 3 + 50, 25 * 4 + 12)), ColorToRGB(clWindow)) << "plain cell";
    EXPECT_EQ(ColorToRGB(PixelAt(65 * 3 + 64, 25 * 4 + 12)), ColorToRGB(clSilver)) << "grid line";
}

TEST_F(GridTest, TopLeftChangesAreReported)
{
    Grid->Log.clear();
    // Row 10 lies below the five visible rows, so the grid scrolls until it is the last one: top
    // 10 - 5 + 1 = 6.
    Grid->SetRow(10);
    ASSERT_FALSE(Grid->Log.empty());
    EXPECT_EQ(Grid->Log.back(), "topleft 1,6");
}

} // namespace
