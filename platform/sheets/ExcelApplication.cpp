/*
 * Implements the automation-style objects over the program's own workbook reader. An
 * ExcelApplication keeps its open ExcelWorkbook objects in FOpen, and each workbook builds one
 * ExcelWorksheet per sheet of its Workbook. ExcelRange values carry a sheet pointer and a 1-based
 * rectangle, and reads go from a range through its sheet to the WorkbookSheet cells; a multi-cell
 * range becomes an array through a scan of the sorted cells. Selection and fill colours are
 * mutable per-sheet state, mirrored to an attached ExcelSheetWindow when there is one. A workbook
 * must be opened through ExcelWorkbooks before ActiveWorkbook, ActiveSheet or Selection can
 * answer; until then they raise EOleException.
 */
#include "platform/sheets/ExcelApplication.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cassert>

namespace {

// Messages raised below; ExcelRange::Value appends the workbook's file name to SRangeTooLarge.
const AnsiString& SNoWorkbook() { return "Нет открытой книги"_a; }
const AnsiString& SOutsideSheet() { return "Ошибка, определяемая приложением или объектом"_a; }
const AnsiString& SBadIndex() { return "Индекс выходит за пределы допустимого диапазона"_a; }
const AnsiString& SRangeTooLarge() { return "Слишком большой диапазон ячеек: "_a; }
const AnsiString& SBadClass() { return "Недопустимая строка с указанием класса"_a; }
const AnsiString& SNoPreview() { return "Предварительный просмотр недоступен"_a; }

// One handler for all sheets. It starts null, so PrintPreview raises until SetExcelPrintPreview
// stores one.
ExcelPrintPreviewHandler& PreviewHandler()
{
    static ExcelPrintPreviewHandler Handler = nullptr;
    return Handler;
}

// Local names for the sheet size the header exports.
constexpr int SheetRows = ExcelSheetRows;
constexpr int SheetColumns = ExcelSheetColumns;
/// The server's error values are 0x800A0000 + 2000 + the file's code
/// (#N/A: 2042).
constexpr uint32_t ErrorValueBase = 0x800A0000u + 2000;
/// Beyond this a number does not fit Currency; it stays a double.
constexpr double CurrencyLimit = 922337203685477.0;
/// The colour the server reports for a cell without a fill.
constexpr Integer White = 0xFFFFFF;

}  // namespace

// For example, FileCode 42 (0x2A) gives 0x800A0000 + 2042 = 0x800A07FA; every uint8_t fits before
// the cast.
Integer ExcelErrorValue(uint8_t FileCode)
{
    return static_cast<Integer>(ErrorValueBase + FileCode);
}

// ---- ExcelRange ----------------------------------------------------------------

ExcelRange ExcelRange::Cells(int Row, int Column) const
{
    // In 64 bits, so that no argument can overflow before the sheet check.
    const int64_t SheetRow = int64_t(FRow) + Row - 1;
    // Arguments count from this range's first cell: for a range starting at row 5, column 3,
    // Cells(2, 4) is sheet row 6, column 6.
    const int64_t SheetColumn = int64_t(FColumn) + Column - 1;
    if (SheetRow < 1 || SheetRow > SheetRows || SheetColumn < 1 || SheetColumn > SheetColumns)
        throw EOleException(SOutsideSheet());
    // Going through the sheet's Cells yields a single-cell range, so Value on the result gives one
    // value, not an array.
    return FSheet->Cells(int(SheetRow), int(SheetColumn));
}

ExcelRange ExcelRange::Rows() const
{
    ExcelRange R = *this;
    R.FView = View::Rows;
    return R;
}

ExcelRange ExcelRange::Columns() const
{
    ExcelRange R = *this;
    R.FView = View::Columns;
    return R;
}

int ExcelRange::Count() const
{
    // For a range of 3 rows and 4 columns, Count is 12 as cells, 3 as rows and 4 as columns.
    switch (FView) {
    case View::Cells:
        return FRowCount * FColumnCount;
    case View::Rows:
        return FRowCount;
    case View::Columns:
        return FColumnCount;
    }
    return 0;
}

Variant ExcelRange::Value() const
{
    const WorkbookSheet& Data = FSheet->Data();
    // Only ranges made by Cells have FSingleCell; a position without a cell in the file gives
    // Empty.
    if (FSingleCell)
        return FSheet->CellValue(Data.Find(uint32_t(FRow), uint32_t(FColumn)));
    // The product is taken in 64 bits so it cannot overflow int, and the check runs before
    // anything is allocated.
    if (int64_t(FRowCount) * FColumnCount > MaxTableCells)
        throw EOleException(SRangeTooLarge() + FSheet->FBook.FileName());
    // Cells are sorted by row, then column: start at the first row of the
    // range and stop past its last.
    const uint32_t Top = uint32_t(FRow);
    // Bounds are inclusive: FRow 3 with FRowCount 4 gives Bottom 6.
    const uint32_t Bottom = uint32_t(FRow + FRowCount - 1);
    const uint32_t Left = uint32_t(FColumn);
    const uint32_t Right = uint32_t(FColumn + FColumnCount - 1);
    // The comparator looks at Row only, so First is the first cell of the first row at or below
    // Top.
    const auto First = std::lower_bound(Data.Cells.begin(), Data.Cells.end(), Top,
                                        [](const WorkbookCell& C, uint32_t Row) { return C.Row < Row; });
    const auto InRange = [&](const WorkbookCell& C) {
        // Blank cells fail this test and so end up as Empty padding, like cells missing from the
        // file.
        return C.Col >= Left && C.Col <= Right && C.Kind != CellKind::Blank;
    };
    // The texts of the range are counted first: the table keeps them in
    // one block of that size.
    size_t TextBytes = 0;
    // This pass visits the same cells as the next loop, so TextBytes sums exactly the texts
    // AddCellValue passes to AddText.
    for (auto It = First; It != Data.Cells.end() && It->Row <= Bottom; ++It)
        if (InRange(*It) && It->Kind == CellKind::Text)
            TextBytes += FSheet->FBook.Text(*It).size();
    // The values are made in place, row by row, and the array takes them
    // over: no Empty element is made first and then replaced.
    VarTableBuilder Table(1, FRowCount, 1, FColumnCount, TextBytes);
    for (auto It = First; It != Data.Cells.end() && It->Row <= Bottom; ++It) {
        if (!InRange(*It))
            continue;
        // Row-major position: with Top 5, Left 2 and FColumnCount 3, a cell at row 6, column 3 has
        // Index 1 * 3 + 1 = 4.
        const size_t Index = size_t(It->Row - Top) * size_t(FColumnCount) + (It->Col - Left);
        assert(Index >= Table.Count() && "cells are sorted, one per position");
        // Gaps before a cell are filled with Empty so each value lands at its position; nothing is
        // added after the last cell with a value.
        while (Table.Count() < Index)  // the cells without a value before this one
            Table.Add(Variant());
        FSheet->AddCellValue(Table, *It);
    }
    return Table.Finish();
}

void ExcelRange::Select() const
{
    // The stored selection is updated even with a window, so Selection still answers after the
    // window detaches.
    FSheet->FSelRow = FRow;
    FSheet->FSelColumn = FColumn;
    FSheet->FSelRows = FRowCount;
    FSheet->FSelColumns = FColumnCount;
    if (FSheet->FWindow)
        FSheet->FWindow->SheetSelect({FRow, FColumn, FRowCount, FColumnCount});
}

AnsiString ExcelRange::Text() const
{
    // Only the first cell is read, whatever the range's size; a missing cell gives an empty
    // string.
    const WorkbookCell* Cell = FSheet->Data().Find(uint32_t(FRow), uint32_t(FColumn));
    return Cell ? WorkbookCellText(FSheet->FBook, *Cell) : AnsiString();
}

ExcelInterior ExcelRange::Interior() const
{
    // The interior holds a copy of the range: its sheet pointer and rectangle, not this object.
    return ExcelInterior(*this);
}

// ---- ExcelInterior -------------------------------------------------------------

Integer ExcelInterior::Color() const
{
    // CellFill leaves Color untouched when no fill covers the cell, so white is the answer then.
    Integer Color = White;
    (void)FRange.FSheet->CellFill(FRange.Row(), FRange.Column(), Color);
    return Color;
}

void ExcelInterior::SetColor(Integer Color)
{
    const ExcelRange& R = FRange;
    auto& Fills = R.FSheet->FFills;
    // Only an entry with the very same rectangle is removed. The new colour goes to the end, where
    // CellFill, searching from the back, finds it first; overlapping rectangles stay.
    const auto Same = std::find_if(Fills.begin(), Fills.end(), [&](const ExcelWorksheet::Fill& F) {
        return F.Row == R.FRow && F.Column == R.FColumn && F.RowCount == R.FRowCount
            && F.ColumnCount == R.FColumnCount;
    });
    if (Same != Fills.end())
        Fills.erase(Same);
    Fills.push_back({R.FRow, R.FColumn, R.FRowCount, R.FColumnCount, Color});
    // The window is told after the list changes, so a repaint sees the new fill.
    if (R.FSheet->FWindow)
        R.FSheet->FWindow->SheetFillsChanged();
}

// ---- ExcelWorksheet ------------------------------------------------------------

ExcelWorksheet::~ExcelWorksheet()
{
    // Lets an attached window drop the sheet before it is freed.
    if (FWindow)
        FWindow->SheetClosed();
}

void ExcelWorksheet::AttachWindow(ExcelSheetWindow* Window) const
{
    // Allowed on a const sheet because FWindow is mutable; an earlier window is replaced without
    // being told.
    FWindow = Window;
}

bool ExcelWorksheet::CellFill(int Row, int Column, Integer& Color) const
{
    // Searched from the newest fill back, so where fills overlap the one set last wins. A fill at
    // row 2, column 3 of 2 by 2 covers rows 2 to 3 and columns 3 to 4.
    for (auto It = FFills.rbegin(); It != FFills.rend(); ++It)
        if (Row >= It->Row && Row < It->Row + It->RowCount && Column >= It->Column
            && Column < It->Column + It->ColumnCount) {
            Color = It->Color;
            return true;
        }
    return false;
}

void ExcelWorksheet::PrintPreview() const
{
    const ExcelPrintPreviewHandler Handler = PreviewHandler();
    if (!Handler)
        throw EOleException(SNoPreview());
    Handler(*this);
}

void SetExcelPrintPreview(ExcelPrintPreviewHandler Handler)
{
    PreviewHandler() = Handler;
}

const AnsiString& ExcelWorksheet::Name() const
{
    return Data().Name;
}

ExcelRange ExcelWorksheet::UsedRange() const
{
    // The defaults give a 1 by 1 range at A1 if UsedBounds leaves them as they are; its return
    // value is ignored.
    uint32_t FirstRow = 1, FirstCol = 1, LastRow = 1, LastCol = 1;
    (void)Data().UsedBounds(FirstRow, FirstCol, LastRow, LastCol);
    // Bounds are inclusive: rows 2 to 10 give a RowCount of 9.
    return ExcelRange(*this, int(FirstRow), int(FirstCol), int(LastRow - FirstRow + 1),
                      int(LastCol - FirstCol + 1), /*SingleCell=*/false);
}

ExcelRange ExcelWorksheet::Cells(int Row, int Column) const
{
    if (Row < 1 || Row > SheetRows || Column < 1 || Column > SheetColumns)
        throw EOleException(SOutsideSheet());
    return ExcelRange(*this, Row, Column, 1, 1, /*SingleCell=*/true);
}

ExcelRange ExcelWorksheet::Range(const ExcelRange& Cell1, const ExcelRange& Cell2) const
{
    // Both ranges must point to this very sheet object.
    if (Cell1.FSheet != this || Cell2.FSheet != this)
        throw EOleException(SOutsideSheet());
    const int Top = std::min(Cell1.FRow, Cell2.FRow);
    const int Left = std::min(Cell1.FColumn, Cell2.FColumn);
    // Each range's last row counts, so a multi-cell Cell2 is taken whole: Cell1 at row 2 (1 by 1)
    // and Cell2 at row 5 with 2 rows give Top 2 and Bottom max(3, 7) - 1 = 6.
    const int Bottom = std::max(Cell1.FRow + Cell1.FRowCount, Cell2.FRow + Cell2.FRowCount) - 1;
    const int Right =
        std::max(Cell1.FColumn + Cell1.FColumnCount, Cell2.FColumn + Cell2.FColumnCount) - 1;
    return ExcelRange(*this, Top, Left, Bottom - Top + 1, Right - Left + 1,
                      /*SingleCell=*/false);
}

ExcelRange ExcelWorksheet::Selection() const
{
    // With a window, its selection wins; the stored FSel fields are neither read nor updated.
    if (FWindow) {
        const ExcelArea A = FWindow->SheetSelection();
        return ExcelRange(*this, A.Row, A.Column, A.RowCount, A.ColumnCount, /*SingleCell=*/false);
    }
    return ExcelRange(*this, FSelRow, FSelColumn, FSelRows, FSelColumns, /*SingleCell=*/false);
}

void ExcelWorksheet::AddCellValue(VarTableBuilder& Table, const WorkbookCell& Cell) const
{
    // The values CellValue gives, each made where it stays.
    switch (Cell.Kind) {
    case CellKind::Number:
        // Formatted numbers break out to CellValue, which makes dates or Currency of them.
        if (Cell.Format == NumberKind::Plain) {
            Table.Add(Variant(Cell.Number));
            return;
        }
        break;
    case CellKind::Text:
        Table.AddText(FBook.Text(Cell));
        return;
    default:
        break;
    }
    Table.Add(CellValue(&Cell));
}

Variant ExcelWorksheet::CellValue(const WorkbookCell* Cell) const
{
    if (!Cell)
        return Variant();
    switch (Cell->Kind) {
    case CellKind::Blank:
        return Variant();
    case CellKind::Number:
        switch (Cell->Format) {
        case NumberKind::Plain:
            return Variant(Cell->Number);
        case NumberKind::Date:
            return Variant(TDateTime(Cell->Number));
        case NumberKind::Currency:
            // A money value outside about ±9.22e14 stays a double: 1e15 comes back as a double,
            // 12.5 as Currency.
            if (Cell->Number > -CurrencyLimit && Cell->Number < CurrencyLimit)
                return Variant(Currency(Cell->Number));
            return Variant(Cell->Number);
        }
        return Variant(Cell->Number);
    case CellKind::Text:
        return Variant(AnsiString(FBook.Text(*Cell)));
    case CellKind::Boolean:
        // Code holds the boolean for Boolean cells and the file's error code for Error cells.
        return Variant(Cell->Code != 0);
    case CellKind::Error:
        return Variant::Error(ExcelErrorValue(Cell->Code));
    }
    return Variant();
}

// ---- ExcelWorkbook -------------------------------------------------------------

ExcelWorkbook::ExcelWorkbook(ExcelApplication& App, Workbook&& Book)
    : FApp(App), FBook(std::move(Book))
{
    // Each sheet keeps a reference to FBook, so the workbook is not copyable and the sheets are
    // made after FBook holds the moved-in data.
    for (int I = 0; I < FBook.SheetCount(); ++I)
        FSheets.push_back(std::make_unique<ExcelWorksheet>(FBook, I));
}

ExcelWorksheet& ExcelWorkbook::Worksheets(int Index) const
{
    if (Index < 1 || Index > WorksheetCount())
        throw EOleException(SBadIndex());
    // 1-based Index maps to FSheets[Index - 1].
    return *FSheets[size_t(Index - 1)];
}

ExcelWorksheet& ExcelWorkbook::ActiveSheet() const
{
    // A workbook without sheets cannot be saved by the server; the reader
    // still accepts one, and it has no active sheet.
    if (FSheets.empty())
        throw EOleException(SBadIndex());
    // FBook.ActiveSheet() is taken as a 0-based position in FSheets.
    return *FSheets[size_t(FBook.ActiveSheet())];
}

void ExcelWorkbook::Close(bool SaveChanges)
{
    (void)SaveChanges;  // workbooks are only read
    auto& Open = FApp.FOpen;
    // Found by pointer identity with the unique_ptrs in FOpen.
    const auto It = std::find_if(Open.begin(), Open.end(),
                                 [this](const auto& P) { return P.get() == this; });
    assert(It != Open.end() && "an open workbook is in its application's list");
    // Frees this object: nothing may touch a member after the erase.
    Open.erase(It);
}

// ---- ExcelWorkbooks ------------------------------------------------------------

ExcelWorkbook& ExcelWorkbooks::Open(const AnsiString& Filename)
{
    // The file is read whole before the list changes, so a failing read leaves the open workbooks
    // as they were.
    auto Book = std::make_unique<ExcelWorkbook>(FApp, Workbook::LoadFromFile(Filename));
    FApp.FOpen.push_back(std::move(Book));
    // Appended last, it becomes the ActiveWorkbook.
    return *FApp.FOpen.back();
}

int ExcelWorkbooks::Count() const
{
    return static_cast<int>(FApp.FOpen.size());
}

ExcelWorkbook& ExcelWorkbooks::Item(int Index) const
{
    if (Index < 1 || Index > Count())
        throw EOleException(SBadIndex());
    return *FApp.FOpen[size_t(Index - 1)];
}

// ---- ExcelApplication ----------------------------------------------------------

ExcelWorkbook& ExcelApplication::ActiveWorkbook() const
{
    if (FOpen.empty())
        throw EOleException(SNoWorkbook());
    // Closing the last one makes the one opened before it active.
    return *FOpen.back();
}

ExcelWorksheet& ExcelApplication::ActiveSheet() const
{
    return ActiveWorkbook().ActiveSheet();
}

ExcelRange ExcelApplication::Selection() const
{
    return ActiveSheet().Selection();
}

void ExcelApplication::Quit()
{
    // Frees every workbook with its sheets; ranges and references into them must not be used
    // afterwards.
    FOpen.clear();
}

std::unique_ptr<ExcelApplication> CreateOleObject(const AnsiString& ClassName)
{
    // SameText ignores case, so "excel.application" is accepted too.
    if (!SameText(ClassName, "Excel.Application"))
        throw EOleSysError(SBadClass());
    return std::make_unique<ExcelApplication>();
}
