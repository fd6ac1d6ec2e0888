// The sheet view: its layout from the file, the selection by mouse and keys
// as the automation stand-in reads it, the stand-in's selections and fills
// shown, and a workbook that goes away while shown.

#include "platform/forms/SheetView.h"

#include "platform/forms/Forms.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/InputSimulation.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/sheets/ExcelApplication.h"

#include "tests/support/GridBarProbe.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

AnsiString Book(const char* Name)
{
    return AnsiString::FromUtf8((TestData() / "Workbook" / Name).string());
}

/// A form with a sheet view showing the active sheet of a workbook.
class SheetViewTest : public ::testing::Test {
protected:
    void Open(const char* Name) { OpenFile(Book(Name)); }
    void OpenFile(const AnsiString& Path)
    {
        App = CreateOleObject("Excel.Application");
        App->Workbooks().Open(Path);
        Form = std::make_unique<TForm>(nullptr, 0);
        Form->SetBounds(0, 0, 700, 400);
        View = new SheetView(Form.get());
        View->SetParent(Form.get());
        View->SetAlign(alClient);
        View->SetBorderStyle(bsNone);  // client pixels are the grab's pixels
        View->SetSheet(&App->ActiveSheet());
        Form->Show();
        View->SetFocus();
        Application->ProcessMessages();
    }
    ExcelArea Selected() const { return Area(App->Selection()); }
    static ExcelArea Area(const ExcelRange& R)
    {
        return {R.Row(), R.Column(), R.Rows().Count(), R.Columns().Count()};
    }
    /// Client point of the middle of a grid cell.
    TPoint Middle(int ACol, int ARow)
    {
        TRect R = View->CellRect(ACol, ARow);
        return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    }
    void Click(int ACol, int ARow, TShiftState Shift = {})
    {
        const TPoint P = Middle(ACol, ARow);
        SimulateClick(View, P.X, P.Y, mbLeft, Shift);
    }

    std::unique_ptr<ExcelApplication> App;
    std::unique_ptr<TForm> Form;
    SheetView* View = nullptr;
};

}  // namespace

TEST(SheetViewNames, ColumnLettersAndUnits)
{
    struct Case {
        int Column;
        const char* Name;
    };
    const Case Cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Column);
        EXPECT_EQ(SheetView::ColumnName(C.Column).Std(), C.Name);
    }
    EXPECT_EQ(SheetView::ColumnPixels(2340), 64);       // the standard 8.43 characters
    EXPECT_EQ(SheetView::DefaultColumnPixels(8), 64);
    EXPECT_EQ(SheetView::RowPixels(255), 17);           // the standard 12.75 points
    EXPECT_EQ(SheetView::RowPixels(600), 40);
}

// B5:F20 selected with the mouse, then by Shift and the keys; whole columns
// and rows by their headers: Selection answers in sheet terms.
TEST_F(SheetViewTest, SelectionByMouseAndKeysIsTheAutomationsSelection)
{
    Open("invoice-c5.xls");
    EXPECT_EQ(Selected(), (ExcelArea{1, 1, 1, 1}));

    Click(2, 5);
    EXPECT_EQ(Selected(), (ExcelArea{5, 2, 1, 1}));
    View->SetTopRow(8);
    Application->ProcessMessages();
    Click(6, 12, {ssShift});
    EXPECT_EQ(Selected(), (ExcelArea{5, 2, 8, 5}));
    SimulateKey(VK_DOWN, {ssShift});
    EXPECT_EQ(Selected(), (ExcelArea{5, 2, 9, 5}));

    SimulateKey(VK_HOME, {ssCtrl});
    EXPECT_EQ(Selected(), (ExcelArea{1, 1, 1, 1}));
    // The last used cell of the used range C5:G9.
    SimulateKey(VK_END, {ssCtrl});
    EXPECT_EQ(Selected(), (ExcelArea{9, 7, 1, 1}));
    // Shift extends from where the selection stands.
    Click(4, 6);
    SimulateKey(VK_END, {ssCtrl, ssShift});
    EXPECT_EQ(Selected(), (ExcelArea{6, 4, 4, 4}));

    // Headers: a column, a run of columns dragged, a row with Shift.
    Click(4, 0);
    EXPECT_EQ(Selected(), (ExcelArea{1, 4, 65536, 1}));
    const TPoint From = Middle(3, 0);
    const TPoint To = Middle(5, 0);
    SimulateMouseDown(View, mbLeft, From.X, From.Y);
    SimulateMouseMove(View, To.X, To.Y);
    SimulateMouseUp(View, mbLeft, To.X, To.Y);
    EXPECT_EQ(Selected(), (ExcelArea{1, 3, 65536, 3}));
    Click(0, 10);
    EXPECT_EQ(Selected(), (ExcelArea{10, 1, 1, 256}));
    Click(0, 12, {ssShift});
    EXPECT_EQ(Selected(), (ExcelArea{10, 1, 3, 256}));
    Click(0, 0);
    EXPECT_EQ(Selected(), (ExcelArea{1, 1, 65536, 256}));

    // A cell again leaves whole rows behind; a page down moves a page.
    Click(3, 10);
    EXPECT_EQ(Selected(), (ExcelArea{10, 3, 1, 1}));
    const int Before = View->Row();
    SimulateKey(VK_NEXT);
    EXPECT_GT(View->Row(), Before + 5);
    EXPECT_EQ(Selected().RowCount, 1);
}

// Range.Select moves what the view shows, far rows included; the used
// range's fill paints pale blue.
TEST_F(SheetViewTest, AutomationSelectsAndFillsWhatTheViewShows)
{
    Open("invoice-c5.xls");
    const ExcelWorksheet& Sheet = App->ActiveSheet();
    Sheet.Range(Sheet.Cells(5, 3), Sheet.Cells(9, 7)).Select();
    EXPECT_EQ(Selected(), (ExcelArea{5, 3, 5, 5}));
    EXPECT_EQ(View->Col(), 3);
    EXPECT_EQ(View->Row(), 5);

    Sheet.Cells(3000, 40).Select();
    EXPECT_EQ(Selected(), (ExcelArea{3000, 40, 1, 1}));
    EXPECT_GE(View->RowCount(), 3001);
    EXPECT_LE(View->TopRow(), 3000);

    Sheet.Cells(1, 1).Select();
    Sheet.UsedRange().Interior().SetColor(200 | 240 << 8 | 254 << 16);
    TBitmap Shot;
    GrabWindow(View, &Shot);
    const TRect Used = View->CellRect(4, 6);
    EXPECT_EQ(Shot.Canvas()->Pixels(Used.Left + 1, Used.Top + 1), TColor(0xFEF0C8));
    const TRect Outside = View->CellRect(2, 6);
    EXPECT_EQ(Shot.Canvas()->Pixels(Outside.Left + 1, Outside.Top + 1), TColor(0xFFFFFF));
}

// Closing the workbook under the view empties the view; nothing reads the
// freed sheet.
TEST_F(SheetViewTest, WorkbookClosedUnderTheViewLeavesItEmpty)
{
    Open("invoice-c5.xls");
    App->Quit();
    EXPECT_EQ(View->Sheet(), nullptr);
    TBitmap Shot;
    GrabWindow(View, &Shot);
    Click(2, 2);
    EXPECT_EQ(View->Col(), 2);
}

// A3:G10 picked and the wheel turned: the view scrolls by three rows a
// notch and the region stays as it was; a region dragged after scrolling
// is a region.
TEST_F(SheetViewTest, WheelScrollsTheViewAndKeepsTheRegion)
{
    Open("invoice-c5.xls");
    Click(1, 3);
    Click(7, 10, {ssShift});
    ASSERT_EQ(Selected(), (ExcelArea{3, 1, 8, 7}));
    const TPoint Over = Middle(4, 5);
    for (int Notch = 0; Notch < 3; ++Notch)
        SimulateWheel(View, -120, Over.X, Over.Y);
    EXPECT_EQ(View->TopRow(), 10);
    EXPECT_EQ(Selected(), (ExcelArea{3, 1, 8, 7}));
    SimulateWheel(View, 120, Over.X, Over.Y);
    EXPECT_EQ(View->TopRow(), 7);
    EXPECT_EQ(Selected(), (ExcelArea{3, 1, 8, 7}));
    for (int Notch = 0; Notch < 5; ++Notch)
        SimulateWheel(View, 120, Over.X, Over.Y);
    EXPECT_EQ(View->TopRow(), 1) << "the wheel stops at the first row";

    for (int Notch = 0; Notch < 4; ++Notch)
        SimulateWheel(View, -120, Over.X, Over.Y);
    const TPoint From = Middle(2, 14);
    const TPoint To = Middle(4, 17);
    SimulateMouseDown(View, mbLeft, From.X, From.Y);
    SimulateMouseMove(View, To.X, To.Y, {ssLeft});
    SimulateMouseUp(View, mbLeft, To.X, To.Y);
    EXPECT_EQ(Selected(), (ExcelArea{14, 2, 4, 3}));
}

enum class BarAction { Click, Drag };
/// Where the view should stand after the bar was used.
enum class BarResult { OneMore, OneLess, PageMore, PageLess, Last, First };
struct BarCase {
    const char* Name;
    bool Horizontal;
    BarAction Action;
    TPoint (GridBarProbe::*Spot)() const;
    int DragPercent;
    BarResult Result;
};
const BarCase SheetBarCases[] = {
    {"down arrow", false, BarAction::Click, &GridBarProbe::MoreArrow, 0, BarResult::OneMore},
    {"up arrow", false, BarAction::Click, &GridBarProbe::LessArrow, 0, BarResult::OneLess},
    {"trough below the thumb", false, BarAction::Click, &GridBarProbe::TroughAfter, 0,
     BarResult::PageMore},
    {"trough above the thumb", false, BarAction::Click, &GridBarProbe::TroughBefore, 0,
     BarResult::PageLess},
    {"thumb dragged to the end", false, BarAction::Drag, nullptr, 200, BarResult::Last},
    {"thumb dragged to the start", false, BarAction::Drag, nullptr, -200, BarResult::First},
    {"right arrow", true, BarAction::Click, &GridBarProbe::MoreArrow, 0, BarResult::OneMore},
    {"left arrow", true, BarAction::Click, &GridBarProbe::LessArrow, 0, BarResult::OneLess},
    {"trough right of the thumb", true, BarAction::Click, &GridBarProbe::TroughAfter, 0,
     BarResult::PageMore},
    {"trough left of the thumb", true, BarAction::Click, &GridBarProbe::TroughBefore, 0,
     BarResult::PageLess},
    {"thumb dragged to the right end", true, BarAction::Drag, nullptr, 200, BarResult::Last},
    {"thumb dragged to the left end", true, BarAction::Drag, nullptr, -200, BarResult::First},
};

// The sheet's bars move the view by the mouse, from the middle of the
// sheet, and leave the operator's region as it was.
TEST_F(SheetViewTest, ScrollBarsAnswerTheMouse)
{
    Open("invoice-c5.xls");
    Form->SetBounds(0, 0, 400, 300);  // a few pages each way
    Click(3, 5);
    Click(5, 8, {ssShift});
    const ExcelArea Region = Selected();
    for (const BarCase& C : SheetBarCases) {
        SCOPED_TRACE(C.Name);
        View->SetTopRow(20);
        View->SetLeftCol(8);
        Application->ProcessMessages();
        const int Start = C.Horizontal ? View->LeftCol() : View->TopRow();
        const int Page = C.Horizontal ? View->VisibleColCount() : View->VisibleRowCount();
        const GridBarProbe Bar = ProbeGridBar(View, C.Horizontal);
        ASSERT_FALSE(IsRectEmpty(Bar.Bar));
        ASSERT_GE(Bar.ThumbFirst, 0) << "the thumb shows";
        if (C.Action == BarAction::Click) {
            const TPoint P = (Bar.*C.Spot)();
            SimulateClick(View, P.X, P.Y);
        } else {
            DragGridThumb(View, Bar, C.DragPercent * (Bar.End() - Bar.Start()) / 100);
        }
        const int Now = C.Horizontal ? View->LeftCol() : View->TopRow();
        switch (C.Result) {
        case BarResult::OneMore: EXPECT_EQ(Now, Start + 1); break;
        case BarResult::OneLess: EXPECT_EQ(Now, Start - 1); break;
        case BarResult::PageMore: EXPECT_EQ(Now, Start + Page); break;
        case BarResult::PageLess: EXPECT_EQ(Now, Start - Page); break;
        case BarResult::First: EXPECT_EQ(Now, 1); break;
        case BarResult::Last: {
            const int Last = C.Horizontal ? View->ColCount() - 1 : View->RowCount() - 1;
            const TRect R = C.Horizontal ? View->CellRect(Last, View->TopRow())
                                         : View->CellRect(View->LeftCol(), Last);
            EXPECT_FALSE(IsRectEmpty(R)) << "the last row or column shows";
            break;
        }
        }
        EXPECT_EQ(Selected(), Region);
    }
}

namespace {

/// Left and right edge of what is drawn in R of Shot on a white ground;
/// {0, -1} when nothing is.
std::pair<int, int> InkSpan(TBitmap& Shot, const TRect& R)
{
    int First = R.Right;
    int Last = R.Left - 1;
    for (int X = R.Left; X < R.Right; ++X)
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            if (ColorToRGB(Shot.Canvas()->Pixels(X, Y)) != ColorToRGB(clWhite)) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
    return Last < First ? std::pair<int, int>{0, -1} : std::pair<int, int>{First, Last};
}

/// Width of what Text draws in the view's font.
int InkWidth(TFont* Font, const AnsiString& Text)
{
    TBitmap B;
    B.SetSize(400, 40);
    B.Canvas()->Font()->Assign(Font);
    B.Canvas()->Brush()->SetColor(clWhite);
    B.Canvas()->FillRect(Rect(0, 0, 400, 40));
    B.Canvas()->TextOut(10, 5, Text);
    const auto Span = InkSpan(B, Rect(0, 0, 400, 40));
    return Span.second - Span.first + 1;
}

}  // namespace

// Numbers show as their cells' formats have them; a number too wide for
// its column shows "#" marks only, one that fits its digits.
TEST_F(SheetViewTest, NumbersShowInTheirFormats)
{
    const RussianSettingsScope Ru;
    Open("number-formats-view.xls");
    Click(4, 14);  // the current cell's frame away from the cells looked at
    TBitmap Shot;
    GrabWindow(View, &Shot);
    struct ShownCase {
        int Col, Row;
        const char* Text;  // empty: "#" marks
    };
    const ShownCase Cases[] = {
        {1, 1, "10,50"},       // 0.00
        {1, 2, "1 234,50"},    // #,##0.00
        {1, 3, "25,6%"},       // 0.0%
        {1, 5, "1 234,50р."},  // roubles in quotes
        {1, 11, "1234,5"},     // General
        {2, 2, "12,00"},       // fits the narrow column
        {2, 1, ""},            // 123 456 789,00 does not
    };
    for (const ShownCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        const auto Span = InkSpan(Shot, View->CellRect(C.Col, C.Row));
        const int Shown = Span.second - Span.first + 1;
        if (*C.Text) {
            AnsiString Want = AnsiString::FromUtf8(C.Text);
            for (int I = 1; I <= Want.Length(); ++I)
                if (Want[I] == ' ')
                    Want[I] = FormatSettings().ThousandSeparator;
            EXPECT_EQ(Shown, InkWidth(View->Font(), Want));
            continue;
        }
        bool Hashes = false;
        for (int N = 3; N < 20 && !Hashes; ++N)
            Hashes = Shown == InkWidth(View->Font(), AnsiString(std::string(size_t(N), '#')));
        EXPECT_TRUE(Hashes) << "shown " << Shown << " pixels wide";
    }
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR"))
        WriteBytes(std::filesystem::path(Dir) / "sheet-view-number-formats.png",
                   Shot.SaveToPngBytes());
}

// A text with a line break shows on its one line with a space for the break,
// as the other grids do: not run together, not cut at the break; the same
// for a text that runs over the empty cells to its right.
TEST_F(SheetViewTest, LineBreaksShowAsSpaces)
{
    Open("line-breaks-view.xls");
    Click(4, 14);  // the current cell's frame away from the cells looked at
    TBitmap Shot;
    GrabWindow(View, &Shot);
    struct BreakCase {
        int Col, Row, LastCol;
        const char* Text;
    };
    const BreakCase Cases[] = {
        {2, 1, 2, "Чай зелёный"},                // LF
        {2, 2, 2, "Чай зелёный"},                // CR LF
        {2, 3, 2, "Чай зелёный"},                // CR
        {1, 5, 2, "Длинный текст идёт дальше"},  // runs over B
    };
    for (const BreakCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Col) + ":" + std::to_string(C.Row));
        const TRect First = View->CellRect(C.Col, C.Row);
        const TRect Last = View->CellRect(C.LastCol, C.Row);
        const auto Span = InkSpan(Shot, Rect(First.Left, First.Top, Last.Right, Last.Bottom));
        EXPECT_EQ(Span.second - Span.first + 1, InkWidth(View->Font(), AnsiString::FromUtf8(C.Text)));
    }
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR"))
        WriteBytes(std::filesystem::path(Dir) / "sheet-view-line-breaks.png", Shot.SaveToPngBytes());
}

// A hidden column shows nothing: its text does not run over the empty cells
// to its right, as the text of a shown column does.
TEST_F(SheetViewTest, HiddenColumnsShowNoText)
{
    using namespace workbook_build;
    BookSpec Spec;
    Spec.Sheets.push_back({u"Лист1", ColInfo(1, 1, 2340, /*Hidden=*/true)
                                         + Label(0, 1, u"Скрытый текст")
                                         + Label(1, 3, u"Видимый текст")});
    const TempDir Dir;
    WriteBytes(Dir.Path() / "hidden.xls", Compound(Stream(Spec)));
    OpenFile(Dir.File("hidden.xls"));
    Click(4, 14);  // the current cell's frame away from the cells looked at
    TBitmap Shot;
    GrabWindow(View, &Shot);
    ASSERT_EQ(View->ColWidths(2), 0);
    const auto Hidden = InkSpan(Shot, View->CellRect(3, 1));
    EXPECT_EQ(Hidden.second - Hidden.first + 1, 0) << "text of the hidden column B shows in C";
    const auto Shown = InkSpan(Shot, View->CellRect(5, 2));
    EXPECT_GT(Shown.second - Shown.first + 1, 0) << "text of D runs over E";
}
