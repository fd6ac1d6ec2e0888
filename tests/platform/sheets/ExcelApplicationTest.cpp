/*
 * Tests for the spreadsheet automation wrapper. Each test creates the application through
 * CreateOleObject and opens a fixture from the test data's Workbook folder, either directly or
 * through OpenFixture. It then reads values, formatted texts, ranges, selections or fills through
 * the Application, Workbooks and ActiveSheet chain and checks them against what the fixture holds.
 * Failures are checked with ExpectRaises against the exact localized message. Tests that close
 * with SaveChanges true work on a copy in a TempDir and compare its bytes afterwards, to show that
 * nothing reaches the file.
 */
#include "platform/sheets/ExcelApplication.h"

#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Builds the path under TestData()/Workbook and converts it from UTF-8, so nested names such as
// "broken/fat-loop.xls" and Cyrillic names reach Open intact; FullName is compared against the
// same conversion.
AnsiString Fixture(const std::string& Name)
{
    return AnsiString::FromUtf8((TestData() / "Workbook" / Name).string());
}

// Returns the application with the fixture open and active. References taken from it, such as
// ExcelWorksheet&, must not outlive the returned pointer.
std::unique_ptr<ExcelApplication> OpenFixture(const std::string& Name)
{
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    App->Application().Workbooks().Open(Fixture(Name));
    return App;
}

// Reads the used range the same way the import does, through App->Application(). All assertions
// come after Close and Quit, so Table and the origin must still hold their values once the
// workbook is gone.
TEST(ExcelApplication, ReadsTheUsedRangeAndItsOriginAsTheImportDoes)
{
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    App->Application().Workbooks().Open(Fixture("invoice-c5.xls"));
    const Variant Table = App->Application().ActiveSheet().UsedRange().Value();
    // Cells(1, 1) of the used range is its top-left cell. Its Row and Column place array index (1,
    // 1) on the sheet: C5 here, so array (r, c) is sheet row r + 4, column c + 2.
    const int FirstRow = App->Application().ActiveSheet().UsedRange().Cells(1, 1).Row();
    const int FirstColumn = App->Application().ActiveSheet().UsedRange().Cells(1, 1).Column();
    // Alerts are turned off before Close(false), so closing without saving asks nothing.
    App->DisplayAlerts = false;
    App->ActiveWorkbook().Close(/*SaveChanges=*/false);
    App->Application().Quit();

    EXPECT_EQ(FirstRow, 5);
    EXPECT_EQ(FirstColumn, 3);
    // A multi-cell Value is a two-dimensional array, rows first, with both lower bounds at 1.
    ASSERT_EQ(VarArrayDimCount(Table), 2);
    EXPECT_EQ(VarArrayLowBound(Table, 1), 1);
    EXPECT_EQ(VarArrayHighBound(Table, 1), 5);  // rows 5..9
    EXPECT_EQ(VarArrayLowBound(Table, 2), 1);
    EXPECT_EQ(VarArrayHighBound(Table, 2), 5);  // columns C..G
    // With the origin at C5, (1, 2) is D5, (2, 4) is F6, (5, 5) is G9 and (5, 1) is C9.
    EXPECT_EQ(Table.GetElement(1, 2).AsString(), "Наименование товара"_a);
    EXPECT_EQ(Table.GetElement(2, 2).AsString(), "Холодильник NRB 110"_a);
    EXPECT_EQ(VarType(Table.GetElement(2, 4)), varDouble);
    EXPECT_EQ(Table.GetElement(2, 4).AsDouble(), 10.5);
    EXPECT_EQ(Table.GetElement(5, 5).AsDouble(), 122);  // the total, a formula
    EXPECT_TRUE(VarIsEmpty(Table.GetElement(5, 1)));    // C9 has nothing
}

// One cell of cell-types.xls and what its Value must give. Row and Column are 1-based sheet
// positions; Text is read only for varString, Number only for the other typed cases.
struct ValueCase {
    int Row;
    int Column;
    TVarType Type;
    const char* Text;  ///< UTF-8, for strings
    double Number;     ///< numbers, dates, Currency; Booleans 1/0
};

// The time value is a fraction of a day: 0.5625 × 24 = 13.5 hours, which is why the same cell
// shows "13:30:00" as text further down.
const ValueCase ValueCases[] = {
    {1, 1, varString, "Текст", 0},      // text
    {1, 3, varDouble, nullptr, 10.5},   // plain number
    {2, 1, varDate, nullptr, 45323},    // date format
    {2, 2, varDate, nullptr, 0.5625},   // time format
    {2, 4, varCurrency, nullptr, 1234.5},  // money format
    {2, 5, varBoolean, nullptr, 1},     // TRUE
    {3, 2, varString, "Текст!", 0},     // formula text
    {3, 5, varString, "", 0},           // formula giving empty text: text, not Empty
    {3, 7, varCurrency, nullptr, 2469}, // formula in a money format
    {5, 9, varEmpty, nullptr, 0},       // framed blank cell
    {5, 1, varEmpty, nullptr, 0},       // no cell at all
};

// ASSERT_EQ on the type returns from the test, so the first cell of the wrong type stops the rest
// of the cases; SCOPED_TRACE names that cell.
TEST(ExcelApplication, CellValuesAreTypedVariants)
{
    const auto App = OpenFixture("cell-types.xls");
    ExcelWorksheet& Sheet = App->ActiveSheet();
    for (const ValueCase& C : ValueCases) {
        SCOPED_TRACE(testing::Message() << "row " << C.Row << " col " << C.Column);
        const Variant V = Sheet.Cells(C.Row, C.Column).Value();
        ASSERT_EQ(VarType(V), C.Type);
        switch (C.Type) {
        case varString:
            EXPECT_EQ(V.AsString(), AnsiString::FromUtf8(C.Text));
            break;
        case varDouble:
        case varDate:
            EXPECT_DOUBLE_EQ(V.AsDouble(), C.Number);
            break;
        case varCurrency:
            // The expected value is converted to Currency, so the comparison happens in the
            // currency type rather than in doubles.
            EXPECT_EQ(V.AsCurrency(), Currency(C.Number));
            break;
        case varBoolean:
            EXPECT_EQ(V.AsBoolean(), C.Number != 0);
            break;
        // For varEmpty only the type is checked.
        default:
            break;
        }
    }
}

// The codes are written as unsigned literals and cast, because they do not fit a signed Integer as
// plain literals.
TEST(ExcelApplication, ErrorCellsCarryTheServersErrorValues)
{
    const auto App = OpenFixture("cell-types.xls");
    const Variant NA = App->ActiveSheet().Cells(2, 7).Value();
    ASSERT_EQ(VarType(NA), varError);
    EXPECT_EQ(NA.AsError(), static_cast<Integer>(0x800A07FAu));  // #N/A, 2042
    const Variant Div0 = App->ActiveSheet().Cells(3, 4).Value();
    ASSERT_EQ(VarType(Div0), varError);
    EXPECT_EQ(Div0.AsError(), static_cast<Integer>(0x800A07D7u));  // #DIV/0!, 2007
}

// Even an empty sheet has a used range of exactly A1, and its Value is still a 1×1 array. Only
// Cells(1, 1).Value gives a plain value, so the import can index Table without treating a single
// cell specially.
TEST(ExcelApplication, UsedRangeOfOneCellIsStillATable)
{
    const auto App = OpenFixture("empty-sheet.xls");
    const ExcelRange Used = App->ActiveSheet().UsedRange();
    EXPECT_EQ(Used.Row(), 1);
    EXPECT_EQ(Used.Column(), 1);
    EXPECT_EQ(Used.Count(), 1);
    const Variant Table = Used.Value();
    ASSERT_EQ(VarArrayDimCount(Table), 2);
    EXPECT_EQ(VarArrayHighBound(Table, 1), 1);
    EXPECT_EQ(VarArrayHighBound(Table, 2), 1);
    EXPECT_TRUE(VarIsEmpty(Table.GetElement(1, 1)));
    // A single cell asked for through Cells is a plain value.
    EXPECT_FALSE(VarIsArray(Used.Cells(1, 1).Value()));
}

// Count is rows × columns, 5 × 5 = 25.
TEST(ExcelApplication, RangeCountsRowsColumnsAndCells)
{
    const auto App = OpenFixture("invoice-c5.xls");
    const ExcelRange Used = App->ActiveSheet().UsedRange();
    EXPECT_EQ(Used.Rows().Count(), 5);
    EXPECT_EQ(Used.Columns().Count(), 5);
    EXPECT_EQ(Used.Count(), 25);
    // Cells counts from the range's first cell, and may reach past it.
    EXPECT_EQ(Used.Cells(2, 3).Row(), 6);
    // From the origin C5, Cells(2, 3) is row 5 + 2 − 1 = 6 and column 3 + 3 − 1 = 5, which is E6.
    EXPECT_EQ(Used.Cells(2, 3).Column(), 5);
    EXPECT_EQ(Used.Cells(2, 3).Value().AsDouble(), 2);
    // 5 + 7 − 1 = 11, two rows past the used range's last row, 9.
    EXPECT_EQ(Used.Cells(7, 1).Row(), 11);
}

// Worksheets is indexed from 1, and ActiveSheet follows the sheet stored as active, not the first
// one.
TEST(ExcelApplication, ActiveSheetIsTheOneSavedActive)
{
    const auto App = OpenFixture("second-sheet-active.xls");
    ExcelWorkbook& Book = App->ActiveWorkbook();
    EXPECT_EQ(Book.WorksheetCount(), 3);
    EXPECT_EQ(App->ActiveSheet().Name(), "Второй"_a);
    EXPECT_EQ(App->ActiveSheet().Index(), 2);
    EXPECT_EQ(Book.Worksheets(3).Name(), "Третий"_a);
    EXPECT_EQ(Book.Worksheets(3).UsedRange().Row(), 3);
}

TEST(ExcelApplication, WorkbooksOpenCloseAndQuit)
{
    // The class name in lower case must also create the server.
    std::unique_ptr<ExcelApplication> App = CreateOleObject("excel.application");
    ExcelWorkbooks& Books = App->Workbooks();
    Books.Open(Fixture("invoice-c5.xls"));
    Books.Open(Fixture("second-sheet-active.xls"));
    EXPECT_EQ(Books.Count(), 2);
    // The last opened is active; closing it makes the one before active.
    EXPECT_EQ(App->ActiveSheet().Name(), "Второй"_a);
    // SaveChanges is true here, but the file is not expected to change; WorkbooksAreNeverWritten
    // checks the bytes.
    App->ActiveWorkbook().Close(/*SaveChanges=*/true);
    EXPECT_EQ(Books.Count(), 1);
    EXPECT_EQ(App->ActiveSheet().Name(), "Накладная"_a);
    EXPECT_EQ(Books.Item(1).FullName(), Fixture("invoice-c5.xls"));
    // Books was taken before Quit and still answers afterwards: Quit closes the remaining
    // workbook, so its Count falls to 0.
    App->Quit();
    EXPECT_EQ(Books.Count(), 0);
}

// Works on a copy in a TempDir, so the fixture itself never changes. Close with SaveChanges true
// and then Quit must leave every byte as it was.
TEST(ExcelApplication, WorkbooksAreNeverWritten)
{
    const TempDir Dir;
    const std::string Bytes = ReadBytes(TestData() / "Workbook" / "invoice-c5.xls");
    WriteBytes(Dir.Path() / "book.xls", Bytes);
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    App->Workbooks().Open(Dir.File("book.xls"));
    App->ActiveWorkbook().Close(/*SaveChanges=*/true);
    App->Quit();
    EXPECT_EQ(ReadBytes(Dir.Path() / "book.xls"), Bytes);
}

// A missing file raises EFOpenError and an unreadable one raises EWorkbookError, each with a
// message ending in the path. Neither may leave a workbook in the collection.
TEST(ExcelApplication, FailedOpenLeavesNothingOpen)
{
    const TempDir Dir;
    const AnsiString Missing = Dir.File("нет.xls");
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    ExpectRaises<EFOpenError>([&] { App->Workbooks().Open(Missing); },
                              "Файл не найден: "_a + Missing);
    const AnsiString Broken = Fixture("broken/fat-loop.xls");
    ExpectRaises<EWorkbookError>([&] { App->Workbooks().Open(Broken); },
                                 "Файл повреждён: "_a + Broken);
    EXPECT_EQ(App->Workbooks().Count(), 0);
}

TEST(ExcelApplication, MisuseRaisesAutomationErrors)
{
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    // Before any Open there is no active workbook, so both accessors raise the same message.
    ExpectRaises<EOleException>([&] { (void)App->ActiveSheet(); }, "Нет открытой книги"_a);
    ExpectRaises<EOleException>([&] { (void)App->ActiveWorkbook(); }, "Нет открытой книги"_a);
    ExpectRaises<EOleException>([&] { (void)App->Workbooks().Item(1); },
                                "Индекс выходит за пределы допустимого диапазона"_a);
    App->Workbooks().Open(Fixture("invoice-c5.xls"));
    ExcelWorksheet& Sheet = App->ActiveSheet();
    const AnsiString Outside = "Ошибка, определяемая приложением или объектом"_a;
    // Each call names a cell outside the sheet's 65536 rows and 256 columns.
    ExpectRaises<EOleException>([&] { (void)Sheet.Cells(0, 1); }, Outside);
    ExpectRaises<EOleException>([&] { (void)Sheet.Cells(1, 0); }, Outside);
    ExpectRaises<EOleException>([&] { (void)Sheet.Cells(65537, 1); }, Outside);
    ExpectRaises<EOleException>([&] { (void)Sheet.Cells(1, 257); }, Outside);
    // Counting from A1, Cells(0, 1) would be row 0, which is off the sheet.
    ExpectRaises<EOleException>([&] { (void)Sheet.Cells(1, 1).Cells(0, 1); }, Outside);
    // Counting back from a range is allowed while it stays on the sheet.
    EXPECT_EQ(Sheet.UsedRange().Cells(0, 0).Row(), 4);
    EXPECT_EQ(Sheet.Cells(65536, 256).Row(), 65536);
    // invoice-c5.xls is expected to have no second worksheet.
    ExpectRaises<EOleException>([&] { (void)App->ActiveWorkbook().Worksheets(2); },
                                "Индекс выходит за пределы допустимого диапазона"_a);
}

// The used range here spans the whole sheet, 65536 × 256 = 16,777,216 cells. Value refuses it with
// a message naming the file, while single cells can still be read.
TEST(ExcelApplication, RefusesAnAbsurdlyLargeTable)
{
    const AnsiString Name = Fixture("far-apart-cells.xls");
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    App->Workbooks().Open(Name);
    const ExcelRange Used = App->ActiveSheet().UsedRange();
    EXPECT_EQ(Used.Count(), 65536 * 256);
    ExpectRaises<EOleException>([&] { (void)Used.Value(); },
                                "Слишком большой диапазон ячеек: "_a + Name);
    // Single cells stay readable.
    EXPECT_EQ(App->ActiveSheet().Cells(65536, 256).Value().AsString(), "IV65536"_a);
}

TEST(ExcelApplication, SelectionAsTheRegionPickerReadsIt)
{
    const auto App = OpenFixture("invoice-c5.xls");
    ExcelWorksheet& Sheet = App->ActiveSheet();
    // A1 until anything is selected.
    EXPECT_EQ(App->Selection().Row(), 1);
    EXPECT_EQ(App->Selection().Column(), 1);
    EXPECT_EQ(App->Selection().Count(), 1);

    // Row1/Column1 and Row2/Column2 are the corners in the order they are given. First, Last, Left
    // and Right are the bounds the picker derives from Cells(1, 1) and the row and column counts.
    struct PickCase {
        const char* What;
        int Row1, Column1, Row2, Column2;  // the two corners as given
        int First, Last, Left, Right;      // what the picker takes from it
    };
    const PickCase Cases[] = {
        {"B5:F20", 5, 2, 20, 6, 5, 20, 2, 6},
        {"dragged from F20 back to B5", 20, 6, 5, 2, 5, 20, 2, 6},
        {"one cell", 7, 4, 7, 4, 7, 7, 4, 4},
        {"a whole column", 1, 4, 65536, 4, 1, 65536, 4, 4},
    };
    for (const PickCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Giving the corners in reverse order must still make Cells(1, 1) the top-left cell; the
        // second case checks this.
        Sheet.Range(Sheet.Cells(C.Row1, C.Column1), Sheet.Cells(C.Row2, C.Column2)).Select();
        const ExcelRange Sel = App->Application().Selection();
        EXPECT_EQ(Sel.Cells(1, 1).Row(), C.First);
        // Worked example for B5:F20: 5 + 16 − 1 = 20. For the whole column: 1 + 65536 − 1 = 65536.
        EXPECT_EQ(Sel.Cells(1, 1).Row() + Sel.Rows().Count() - 1, C.Last);
        EXPECT_EQ(Sel.Cells(1, 1).Column(), C.Left);
        EXPECT_EQ(Sel.Cells(1, 1).Column() + Sel.Columns().Count() - 1, C.Right);
    }
    // The total is picked as the value of the selection's first cell.
    Sheet.Range(Sheet.Cells(9, 7), Sheet.Cells(9, 8)).Select();
    EXPECT_EQ(App->Selection().Cells(1, 1).Value().AsDouble(), 122);
    // A1 lies outside the used range C5:G9, so its value is Empty.
    Sheet.Cells(1, 1).Select();
    EXPECT_TRUE(VarIsEmpty(App->Selection().Cells(1, 1).Value()));
    EXPECT_EQ(App->Selection().Count(), 1);
}

TEST(ExcelApplication, RangesOfAnotherSheetAreRefused)
{
    const auto App = OpenFixture("second-sheet-active.xls");
    ExcelWorkbook& Book = App->ActiveWorkbook();
    // Range refuses corners that come from two different worksheets.
    ExpectRaises<EOleException>(
        [&] { (void)Book.Worksheets(1).Range(Book.Worksheets(1).Cells(1, 1),
                                             Book.Worksheets(2).Cells(2, 2)); },
        "Ошибка, определяемая приложением или объектом"_a);
    // Each sheet keeps its own selection; the application shows the active
    // sheet's.
    Book.Worksheets(1).Cells(3, 3).Select();
    Book.Worksheets(2).Cells(4, 4).Select();
    // In this fixture the second sheet is the active one, so the application's Selection is that
    // sheet's cell D4.
    EXPECT_EQ(App->Selection().Row(), 4);
    EXPECT_EQ(Book.Worksheets(1).Selection().Row(), 3);
}

// Fills are made in a copy in a TempDir. Every cell starts white, and SetColor on the used range
// must colour exactly C5:G9.
TEST(ExcelApplication, FillsColourCellsOfTheOpenWorkbookOnly)
{
    const TempDir Dir;
    const std::string Bytes = ReadBytes(TestData() / "Workbook" / "invoice-c5.xls");
    WriteBytes(Dir.Path() / "book.xls", Bytes);
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    App->Workbooks().Open(Dir.File("book.xls"));
    ExcelWorksheet& Sheet = App->ActiveSheet();
    constexpr Integer PaleBlue = 0xFEF0C8;  // RGB(200, 240, 254)
    constexpr Integer White = 0xFFFFFF;
    EXPECT_EQ(Sheet.Cells(5, 3).Interior().Color(), White);
    Sheet.UsedRange().Interior().SetColor(PaleBlue);
    struct ColourCase {
        int Row, Column;
        Integer Color;
    };
    // The corners C5 and G9 take the fill. The neighbours C4, B5, G10 and H9 keep white.
    const ColourCase Cases[] = {
        {5, 3, PaleBlue},  // the used range's corners
        {9, 7, PaleBlue},
        {4, 3, White},     // just outside it
        {5, 2, White},
        {10, 7, White},
        {9, 8, White},
    };
    for (const ColourCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Row << "," << C.Column);
        EXPECT_EQ(Sheet.Cells(C.Row, C.Column).Interior().Color(), C.Color);
    }
    // A later fill covers an earlier one; filling the same cells again
    // replaces their colour.
    Sheet.Cells(6, 4).Interior().SetColor(0x0000FF);
    EXPECT_EQ(Sheet.Cells(6, 4).Interior().Color(), 0x0000FF);
    EXPECT_EQ(Sheet.Cells(6, 5).Interior().Color(), PaleBlue);
    Sheet.UsedRange().Interior().SetColor(White);
    EXPECT_EQ(Sheet.Cells(6, 5).Interior().Color(), White);
    EXPECT_EQ(Sheet.Cells(6, 4).Interior().Color(), White);
    // Nothing of it reaches the file.
    App->ActiveWorkbook().Close(/*SaveChanges=*/true);
    App->Quit();
    EXPECT_EQ(ReadBytes(Dir.Path() / "book.xls"), Bytes);
}

TEST(ExcelApplication, OnlyTheSpreadsheetServerCanBeCreated)
{
    // Any class name other than the spreadsheet server raises EOleSysError.
    ExpectRaises<EOleSysError>([] { (void)CreateOleObject("Word.Application"); },
                               "Недопустимая строка с указанием класса"_a);
}

}  // namespace

// The texts cells show: general numbers, money, dates and times, Booleans
// and errors by their Russian names, formula results alike.
TEST(ExcelApplication, CellTextsAsTheSheetFormatsThem)
{
    // Russian settings stay in force for the scope, which gives the comma decimals and the
    // localized TRUE, FALSE and error names expected below.
    const RussianSettingsScope Ru;
    const auto App = OpenFixture("cell-types.xls");
    const ExcelWorksheet& Sheet = App->ActiveSheet();
    struct TextCase {
        int Row, Column;
        const char* Text;
    };
    // Each string literal is split after a \x escape, because a hex escape would otherwise take
    // the following digits into the same character. The expectations are UTF-8 and are compared
    // with Text().ToUtf8().
    const TextCase Cases[] = {
        {1, 1, "Текст"},
        {1, 2, "42"},
        {1, 3, "10,5"},
        {1, 4, "0,3333"},
        {1, 5, "-7"},
        {1, 6, "1E-5"},
        {1, 7, "123456789,1"},            // ten significant digits
        {2, 1, "01.02.2024"},
        {2, 2, "13:30:00"},               // a time alone
        {2, 3, "01.02.2024 06:00"},
        {2, 4, "1\xC2\xA0" "234,50р."},         // thousands apart, the rouble sign
        {2, 5, "ИСТИНА"},
        {2, 6, "ЛОЖЬ"},
        {2, 7, "#Н/Д"},
        {2, 8, "#ДЕЛ/0!"},
        {3, 1, "84"},                     // formula results
        {3, 2, "Текст!"},
        {3, 4, "#ДЕЛ/0!"},
        {3, 5, ""},
        {3, 7, "2\xC2\xA0" "469,00р."},
        {5, 9, ""},                       // a blank framed cell
        {40, 40, ""},                     // no cell at all
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "row " << C.Row << " col " << C.Column);
        EXPECT_EQ(Sheet.Cells(C.Row, C.Column).Text().ToUtf8(), C.Text);
    }
}

// Numbers show in the formats their cells have in the file.
TEST(ExcelApplication, CellTextsFollowTheNumberFormats)
{
    // Same settings as above. Here each cell's own number format decides its text.
    const RussianSettingsScope Ru;
    const auto App = OpenFixture("number-formats-view.xls");
    const ExcelWorksheet& Sheet = App->ActiveSheet();
    struct FormatCase {
        int Row, Column;
        const char* Text;
    };
    // The damaged formats in column 3 all format 10.5. Rows 2, 3, 4 and 7 show it rounded to 11,
    // and rows 5 and 6 show nothing.
    const FormatCase Cases[] = {
        {1, 1, "10,50"},                                  // 0.00
        {2, 1, "1\xC2\xA0" "234,50"},                     // #,##0.00
        {3, 1, "25,6%"},                                  // 0.0%
        {4, 1, "-1\xC2\xA0" "234,50"},                    // the negative section
        {5, 1, "1\xC2\xA0" "234,50р."},                   // roubles in quotes
        {6, 1, "1\xC2\xA0" "234,50 р."},                  // the rouble sign in brackets
        {7, 1, "42 шт."},                                 // a quoted unit
        {8, 1, "007"},                                    // zero padding
        {9, 1, "1,23E+03"},                               // scientific
        {10, 1, "1\xC2\xA0" "234,50  "},                  // room after the number
        {11, 1, "1234,5"},                                // General
        {1, 2, "123\xC2\xA0" "456\xC2\xA0" "789,00"},      // too wide for its column
        // Damaged format strings show what they can of 10.5.
        {1, 3, "10,50шт"},   // a quote never closed: to the end
        {2, 3, "11"},        // a bracket never closed: to the end
        {3, 3, "11"},        // an escape at the end
        {4, 3, "11 "},       // room for no character
        {5, 3, ""},          // empty sections hide the number
        {6, 3, ""},          // no digits: texts alone
        {7, 3, "11"},        // a fill of no character
    };
    for (const FormatCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "row " << C.Row << " col " << C.Column);
        EXPECT_EQ(Sheet.Cells(C.Row, C.Column).Text().ToUtf8(), C.Text);
    }
}

// Column widths and row heights as the file sets them.
TEST(ExcelApplication, SheetsKeepTheirColumnWidthsAndRowHeights)
{
    // The sample is read from data/samples, two levels above TestData(), not from the Workbook
    // fixtures.
    const auto App = CreateOleObject("Excel.Application");
    App->Workbooks().Open(AnsiString::FromUtf8(
        (TestData() / ".." / ".." / "data" / "samples" / "supplier-invoice.xls").string()));
    // Data() exposes the parsed sheet records rather than values from the automation server.
    const WorkbookSheet& Data = App->ActiveSheet().Data();
    ASSERT_FALSE(Data.Columns.empty());
    // The second column entry starts at column 2. Its width is in 1/256 of a character: 44 × 256 =
    // 11264.
    EXPECT_EQ(Data.Columns[1].First, 2);
    EXPECT_EQ(Data.Columns[1].Width, 44 * 256);
    const auto Heading = std::find_if(Data.Rows.begin(), Data.Rows.end(),
                                      [](const WorkbookRow& R) { return R.Row == 7; });
    ASSERT_NE(Heading, Data.Rows.end());
    // Row heights are in twentieths of a point: 30 × 20 = 600.
    EXPECT_EQ(Heading->Height, 30 * 20);
    // Rows must come sorted by row number.
    EXPECT_TRUE(std::is_sorted(Data.Rows.begin(), Data.Rows.end(),
                               [](const WorkbookRow& A, const WorkbookRow& B) { return A.Row < B.Row; }));
}
