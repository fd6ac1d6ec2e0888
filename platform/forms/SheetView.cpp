/*
 * Draws one worksheet in a grid whose row and column numbers are the sheet's own, with grid row 0
 * and column 0 holding the headers, and acts as that sheet's window for the automation layer.
 * SetSheet and SheetClosed rebuild the layout through ApplyLayout, which sizes the grid a spare
 * margin past the used range; Reach grows it later, when keys or SheetSelect go further, and never
 * shrinks it. The selection is a far corner (FAnchor), a current cell (FCurrent) and FWhole, which
 * records whether header clicks meant whole columns, rows or the sheet; SheetSelection widens the
 * grid rectangle to the full sheet to match. Header clicks and drags bypass the grid's own cell
 * selection, and DrawCell paints fills, the selection tint, fitted text and text spilling over
 * from the left.
 */
#include "platform/forms/SheetView.h"

#include "platform/forms/Graphics.h"
#include "platform/rtl/StrUtils.h"
#include "platform/winapi/Windows.h"
#include "platform/sheets/Workbook.h"

#include <algorithm>

PRICETAGS_DEFINE_CLASS(SheetView)

namespace {

/// Width of the digit "0" of the sheet's standard font (Arial 10) in
/// pixels: the unit of the file's column widths.
constexpr int DigitWidth = 7;
/// Room kept past the used range, so that the operator can select a
/// little beyond it; the grid grows further when asked.
constexpr int SpareRows = 60;
constexpr int SpareColumns = 8;
// The grid never shows fewer columns than this, so it always reaches column Z.
constexpr int MinColumns = 26;
// Pixel sizes of the row-number column and the column-letter row.
constexpr int RowHeaderWidth = 42;
constexpr int ColumnHeaderHeight = 18;
/// How far to the left a cell's text is looked for when it may spill over
/// into an empty cell.
constexpr int SpillReach = 16;
/// The pale blue tint of selected cells and their headers.
constexpr TColor SelectionTint = static_cast<TColor>(0x00C57631);
// Fill of a header whose column or row lies within the selection's span.
constexpr TColor HeaderSelected = static_cast<TColor>(0x00B9A998);

// Blends the two colours channel by channel, TintPercent parts Tint to the rest Base, truncating;
// a channel of 255 mixed 30% with 0 gives (255*70 + 0*30)/100 = 178.
TColor Mix(TColor Base, TColor Tint, int TintPercent)
{
    const COLORREF A = ColorToRGB(Base);
    const COLORREF B = ColorToRGB(Tint);
    auto Channel = [&](int Shift) {
        const int X = int((A >> Shift) & 0xFF);
        const int Y = int((B >> Shift) & 0xFF);
        return ((X * (100 - TintPercent) + Y * TintPercent) / 100) << Shift;
    };
    return static_cast<TColor>(Channel(0) | Channel(8) | Channel(16));
}

}  // namespace

// With no sheet yet, ApplyLayout gives 61 sheet rows (1 + SpareRows) and 26 columns (9 raised to
// MinColumns), plus the header row and column.
SheetView::SheetView(TComponent* AOwner) : TCustomGrid(AOwner)
{
    SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                goDrawFocusSelected, goThumbTracking});
    Font()->SetName("Arial");
    Font()->SetSize(10);
    SetColor(clWindow);
    ApplyLayout();
}

SheetView::~SheetView()
{
    // Detaches the view so the sheet stops calling back into a destroyed window.
    if (FSheet)
        FSheet->AttachWindow(nullptr);
}

void SheetView::SetSheet(const ExcelWorksheet* Sheet)
{
    // A sheet whose window is now another view keeps that attachment.
    if (FSheet && FSheet->Window() == this)
        FSheet->AttachWindow(nullptr);
    FSheet = Sheet;
    if (FSheet)
        FSheet->AttachWindow(this);
    FWhole = Whole::None;
    FDrag = Whole::None;
    ApplyLayout();
    // Layout comes before the A1 reset so that the clamping in later selection calls sees the new
    // grid size.
    FAnchor = FCurrent = {1, 1};
    MoveTopLeft(1, 1);
    Invalidate();
}

ExcelArea SheetView::UsedArea() const
{
    uint32_t FirstRow = 1, FirstCol = 1, LastRow = 1, LastCol = 1;
    if (FSheet)
        (void)FSheet->Data().UsedBounds(FirstRow, FirstCol, LastRow, LastCol);
    // Counts are inclusive spans: rows 3 to 10 give Row 3, RowCount 8.
    return {int(FirstRow), int(FirstCol), int(LastRow - FirstRow + 1), int(LastCol - FirstCol + 1)};
}

AnsiString SheetView::ColumnName(int Column)
{
    AnsiString Name;
    // Bijective base 26: for 27, (27-1)%26 gives "A", then N = 1 gives another "A", so "AA"; 52
    // gives "AZ". Zero or a negative column gives an empty name.
    for (int N = Column; N > 0; N = (N - 1) / 26)
        Name = AnsiString(std::string(1, char('A' + (N - 1) % 26))) + Name;
    return Name;
}

int SheetView::ColumnPixels(int Width256)
{
    // Rounds to the nearest pixel: 2340/256 characters is (2340*7 + 128)/256 = 64.
    return (Width256 * DigitWidth + 128) / 256;
}

int SheetView::DefaultColumnPixels(int Characters)
{
    // The default width counts characters without the cell's margins,
    // which take about one more digit: 8 characters are 64 pixels.
    return Characters * DigitWidth + DigitWidth + 1;
}

int SheetView::RowPixels(int Twips)
{
    // At 96 dpi a pixel is 15 twips; the +7 rounds below the exact half, so the default 255 twips
    // (17.0) gives 17 and 262 twips gives 17.
    return (Twips + 7) / 15;
}

// ---- layout ---------------------------------------------------------------------------------

void SheetView::ApplyLayout()
{
    const ExcelArea Used = UsedArea();
    // Used range ending at row 40 gives 100 sheet rows, capped at the sheet's last row; the grid
    // adds one for the header.
    const int Rows = std::min(Used.Row + Used.RowCount - 1 + SpareRows, ExcelSheetRows);
    const int Columns = std::clamp(Used.Column + Used.ColumnCount - 1 + SpareColumns, MinColumns,
                                   ExcelSheetColumns);
    // Shrinking to 2x2 first lets one fixed row and column be set whatever the old size was; the
    // defaults follow, then the full counts, then the explicit sizes, so the header and file sizes
    // override the defaults.
    SetRowCount(2);
    SetColCount(2);
    SetFixedRows(1);
    SetFixedCols(1);
    const WorkbookSheet* Data = FSheet ? &FSheet->Data() : nullptr;
    SetDefaultColWidth(DefaultColumnPixels(Data ? Data->DefaultColumnWidth : 8));
    SetDefaultRowHeight(RowPixels(Data ? Data->DefaultRowHeight : 255));
    SetRowCount(Rows + 1);
    SetColCount(Columns + 1);
    SetColWidths(0, RowHeaderWidth);
    SetRowHeights(0, ColumnHeaderHeight);
    if (!Data)
        return;
    for (const WorkbookColumns& Run : Data->Columns)
        for (int C = Run.First; C <= Run.Last && C < ColCount(); ++C)
            SetColWidths(C, Run.Hidden ? 0 : ColumnPixels(Run.Width));
    for (const WorkbookRow& R : Data->Rows) {
        // The break stops at the first row beyond the grid, so it assumes Data->Rows is ordered by
        // row.
        if (int(R.Row) >= RowCount())
            break;
        SetRowHeights(int(R.Row), RowPixels(R.Height));
    }
}

void SheetView::Reach(int Row, int Column)
{
    // The max with the current size keeps the grid from shrinking; the min caps it at the sheet.
    // Row 150 on a 101-row grid gives 210 sheet rows.
    const int Rows = std::min(std::max(Row + SpareRows, RowCount() - 1), ExcelSheetRows);
    const int Columns = std::min(std::max(Column + SpareColumns, ColCount() - 1), ExcelSheetColumns);
    const int OldRows = RowCount();
    if (Rows + 1 != RowCount())
        SetRowCount(Rows + 1);
    if (Columns + 1 != ColCount())
        SetColCount(Columns + 1);
    // Only rows that Reach just added get the file's heights; existing rows keep theirs.
    if (!FSheet || RowCount() == OldRows)
        return;
    // The new rows take their heights from the file.
    for (const WorkbookRow& R : FSheet->Data().Rows)
        if (int(R.Row) >= OldRows && int(R.Row) < RowCount())
            SetRowHeights(int(R.Row), RowPixels(R.Height));
}

// ---- selection ------------------------------------------------------------------------------

ExcelArea SheetView::SheetSelection() const
{
    const TGridRect S = Selection();
    ExcelArea A{S.Top, S.Left, S.Bottom - S.Top + 1, S.Right - S.Left + 1};
    // The grid holds only the rows it has reached, so whole columns are widened here to all
    // ExcelSheetRows.
    if (FWhole == Whole::Columns || FWhole == Whole::Sheet) {
        A.Row = 1;
        A.RowCount = ExcelSheetRows;
    }
    if (FWhole == Whole::Rows || FWhole == Whole::Sheet) {
        A.Column = 1;
        A.ColumnCount = ExcelSheetColumns;
    }
    return A;
}

void SheetView::SheetSelect(const ExcelArea& Area)
{
    // A range is whole rows or columns only when it starts at 1 and covers at least the sheet's
    // full count.
    const bool AllRows = Area.Row == 1 && Area.RowCount >= ExcelSheetRows;
    const bool AllColumns = Area.Column == 1 && Area.ColumnCount >= ExcelSheetColumns;
    const int Bottom = Area.Row + Area.RowCount - 1;
    const int Right = Area.Column + Area.ColumnCount - 1;
    // A full-sheet range needs no growth; otherwise the grid grows to the range's far edge, but
    // only along dimensions the range does not span whole.
    if (!AllRows || !AllColumns)
        Reach(AllRows ? 1 : Bottom, AllColumns ? 1 : Right);
    const Whole Kind = AllRows && AllColumns ? Whole::Sheet
                     : AllRows              ? Whole::Columns
                     : AllColumns           ? Whole::Rows
                                            : Whole::None;
    // For A1:B65536 this gives Kind Columns, far corner (2, last grid row) and current cell (1,
    // 1).
    SelectCells({AllColumns ? ColCount() - 1 : Right, AllRows ? RowCount() - 1 : Bottom},
                {Area.Column, Area.Row}, Kind, /*Show=*/true);
}

void SheetView::SelectCells(TGridCoord Anchor, TGridCoord Current, Whole Kind, bool Show)
{
    // Keeps both corners off the headers and inside the grid's current size.
    auto Clamp = [this](TGridCoord& P) {
        P.X = std::clamp(P.X, 1, ColCount() - 1);
        P.Y = std::clamp(P.Y, 1, RowCount() - 1);
    };
    Clamp(Anchor);
    Clamp(Current);
    FWhole = Kind;
    FAnchor = Anchor;
    FCurrent = Current;
    if (Show)
        ClampInView(FCurrent);
    Invalidate();
}

bool SheetView::InSelection(int ACol, int ARow) const
{
    const TGridRect S = Selection();
    // Bounds are inclusive on all four sides.
    return ACol >= S.Left && ACol <= S.Right && ARow >= S.Top && ARow <= S.Bottom;
}

void SheetView::SheetFillsChanged()
{
    // Fills are read from the sheet on every paint, so a repaint is all a fill change needs.
    Invalidate();
}

// Unlike SetSheet, it leaves AttachWindow alone and does not scroll back to A1.
void SheetView::SheetClosed()
{
    FSheet = nullptr;
    FWhole = Whole::None;
    FDrag = Whole::None;
    ApplyLayout();
    FAnchor = FCurrent = {1, 1};
    Invalidate();
}

// ---- input ----------------------------------------------------------------------------------

bool SheetView::HeaderAt(int X, int Y, TGridCoord& Cell)
{
    Cell = MouseCoord(X, Y);
    // MouseCoord reports a point outside every cell with a negative coordinate.
    if (Cell.X < 0 || Cell.Y < 0)
        return false;
    return Cell.X == 0 || Cell.Y == 0;
}

void SheetView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGridCoord Hit;
    // Right clicks, double clicks and clicks on cells go to the grid; a single left click on a
    // cell drops any whole-column or whole-row mark.
    if (Button != mbLeft || Shift.Contains(ssDouble) || !HeaderAt(X, Y, Hit)) {
        if (Button == mbLeft && !Shift.Contains(ssDouble))
            FWhole = Whole::None;
        inherited::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (CanFocus() && !Focused())
        SetFocus();
    const bool Extend = Shift.Contains(ssShift);
    if (Hit.X == 0 && Hit.Y == 0) {
        FDrag = Whole::None;
        SelectCells({ColCount() - 1, RowCount() - 1}, {1, 1}, Whole::Sheet, /*Show=*/false);
    } else if (Hit.Y == 0) {
        FDrag = Whole::Columns;
        // With Shift the drag starts from the current cell's column, so the selection runs from
        // there to the clicked header.
        FDragStart = {Extend ? FCurrent.X : Hit.X, 1};
        SelectCells({Hit.X, RowCount() - 1}, FDragStart, Whole::Columns, /*Show=*/false);
    } else {
        FDrag = Whole::Rows;
        FDragStart = {1, Extend ? FCurrent.Y : Hit.Y};
        SelectCells({ColCount() - 1, Hit.Y}, FDragStart, Whole::Rows, /*Show=*/false);
    }
    // The control's own mouse event, without the grid's cell selection.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void SheetView::MouseMove(TShiftState Shift, int X, int Y)
{
    if (FDrag == Whole::None) {
        inherited::MouseMove(Shift, X, Y);
        return;
    }
    const TGridCoord Hit = MouseCoord(X, Y);
    // Positions over the header row or column, or outside the cells, leave the selection as it is.
    if (FDrag == Whole::Columns && Hit.X >= 1) {
        SelectCells({Hit.X, RowCount() - 1}, FDragStart, Whole::Columns, /*Show=*/false);
        // Scrolls the dragged-to column into view without changing the top row.
        ClampInView({Hit.X, TopRow()});
    } else if (FDrag == Whole::Rows && Hit.Y >= 1) {
        SelectCells({ColCount() - 1, Hit.Y}, FDragStart, Whole::Rows, /*Show=*/false);
        ClampInView({LeftCol(), Hit.Y});
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void SheetView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (FDrag == Whole::None) {
        inherited::MouseUp(Button, Shift, X, Y);
        return;
    }
    // Ends the header drag; the selection it made stays.
    FDrag = Whole::None;
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool SheetView::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    // The control's own event first; the grid's default would move the
    // cell cursor and lose the operator's region.
    if (TCustomControl::DoMouseWheelDown(Shift, MousePos))
        return true;
    WheelScroll(1);
    return true;
}

bool SheetView::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    if (TCustomControl::DoMouseWheelUp(Shift, MousePos))
        return true;
    WheelScroll(-1);
    return true;
}

void SheetView::WheelScroll(int Notches)
{
    // Starts at 3, the value kept if the call does not set it.
    UINT Lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
    // A setting that reads as zero or negative as int, or exceeds the rows, scrolls a screen's
    // worth of rows.
    const int Step = static_cast<int>(Lines) <= 0 || Lines > static_cast<UINT>(RowCount())
        ? VisibleRowCount() : static_cast<int>(Lines);
    TGridDrawInfo D;
    CalcDrawInfo(D);
    const int MaxTop = CalcMaxTopLeft({ColCount() - 1, RowCount() - 1}, D).Y;
    // The max keeps the upper bound at or above the lower one for a grid that fits on screen;
    // scrolling up one notch from top row 2 by 3 lines stops at row 1.
    SetTopRow(std::clamp(TopRow() + Notches * Step, FixedRows(), std::max(FixedRows(), MaxTop)));
}

void SheetView::KeyDown(Word& Key, TShiftState Shift)
{
    const bool Ctrl = Shift.Contains(ssCtrl);
    if (Key == VK_END && Ctrl) {
        // The last cell of the used range, as the spreadsheet goes.
        const ExcelArea Used = UsedArea();
        const int Row = Used.Row + Used.RowCount - 1;
        const int Column = Used.Column + Used.ColumnCount - 1;
        FWhole = Whole::None;
        if (Shift.Contains(ssShift)) {
            // With Shift only the far corner moves; the current cell stays.
            FAnchor = {Column, Row};
            ClampInView(FAnchor);
            Invalidate();
        } else {
            // Both the current cell and the far corner move to the used range's last cell.
            FocusCell(Column, Row, /*MoveAnchor=*/true);
        }
        Key = 0;
        return;
    }
    if (Shift.Contains(ssShift) && ExtendByKey(Key, Ctrl)) {
        Key = 0;
        return;
    }
    switch (Key) {
    case VK_DOWN:
    case VK_NEXT:
        // Going down past the rows there are makes more.
        if (std::max(FCurrent.Y, FAnchor.Y) + VisibleRowCount() >= RowCount() - 1)
            Reach(std::max(FCurrent.Y, FAnchor.Y) + VisibleRowCount(), ColCount() - 1);
        break;
    case VK_RIGHT:
        if (std::max(FCurrent.X, FAnchor.X) + 1 >= ColCount() - 1)
            Reach(RowCount() - 1, std::max(FCurrent.X, FAnchor.X) + 1);
        break;
    default:
        break;
    }
    const TGridRect Before = Selection();
    const TGridCoord Current = FCurrent;
    // Key arrives already cleared to 0 for keys handled above, so this call sees only the others.
    inherited::KeyDown(Key, Shift);
    // A key that moved the selection leaves whole columns and rows behind.
    if (!(Selection() == Before) || !(FCurrent == Current))
        FWhole = Whole::None;
}

bool SheetView::ExtendByKey(Word Key, bool Ctrl)
{
    // As in the spreadsheet: the current cell stays, the far corner of the
    // selection moves.
    TGridCoord To = FAnchor;
    switch (Key) {
    case VK_UP: --To.Y; break;
    case VK_DOWN: ++To.Y; break;
    case VK_LEFT: --To.X; break;
    case VK_RIGHT: ++To.X; break;
    case VK_PRIOR: To.Y -= VisibleRowCount(); break;
    case VK_NEXT: To.Y += VisibleRowCount(); break;
    case VK_HOME:
        To.X = 1;
        if (Ctrl)
            To.Y = 1;
        break;
    default:
        return false;
    }
    // Grows the grid before clamping so a step past its end lands in a new row or column; a
    // negative target causes no growth, since Reach never shrinks.
    Reach(std::min(To.Y, ExcelSheetRows), std::min(To.X, ExcelSheetColumns));
    To.X = std::clamp(To.X, 1, ColCount() - 1);
    // Up from row 1 gives row 0, clamped back to 1.
    To.Y = std::clamp(To.Y, 1, RowCount() - 1);
    FWhole = Whole::None;
    FAnchor = To;
    ClampInView(To);
    Invalidate();
    return true;
}

// ---- painting -------------------------------------------------------------------------------

void SheetView::DrawHeader(int ACol, int ARow, const TRect& R)
{
    TCanvas* C = Canvas();
    const TGridRect S = Selection();
    // A header is marked when its column or row falls within the selection's span; the corner
    // never is.
    const bool Marked = (ARow == 0 && ACol > 0 && ACol >= S.Left && ACol <= S.Right)
                     || (ACol == 0 && ARow > 0 && ARow >= S.Top && ARow <= S.Bottom);
    C->Brush()->SetColor(Marked ? HeaderSelected : clBtnFace);
    C->FillRect(R);
    if (ACol == 0 && ARow == 0)
        return;
    const AnsiString Text = ARow == 0 ? ColumnName(ACol) : IntToStr(ARow);
    C->Font()->Assign(Font());
    C->Font()->SetColor(clBtnText);
    if (Marked)
        C->Font()->SetStyle({fsBold});
    const TSize Size = C->TextExtent(Text);
    C->TextRect(R, R.Left + (R.Width() - Size.cx) / 2, R.Top + (R.Height() - Size.cy) / 2, Text);
}

void SheetView::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    if (AState.Contains(gdFixed)) {
        DrawHeader(ACol, ARow, ARect);
        return;
    }
    TCanvas* C = Canvas();
    TColor Back = clWindow;
    Integer Fill = 0;
    if (FSheet && FSheet->CellFill(ARow, ACol, Fill))
        Back = static_cast<TColor>(Fill & 0xFFFFFF);
    const bool Current = ACol == FCurrent.X && ARow == FCurrent.Y;
    // The current cell keeps its plain fill inside a tinted selection.
    if (!Current && InSelection(ACol, ARow))
        Back = Mix(Back, SelectionTint, 30);
    C->Brush()->SetColor(Back);
    C->FillRect(ARect);
    C->Font()->Assign(Font());
    const WorkbookCell* Cell = FSheet ? FSheet->Data().Find(uint32_t(ARow), uint32_t(ACol)) : nullptr;
    if (!Cell || Cell->Kind == CellKind::Blank) {
        DrawSpill(ACol, ARow, ARect);
    } else {
        // Three pixels of the cell's width are kept for its margins.
        const AnsiString Text = FittedCellText(*C, FSheet->Book(), *Cell, ARect.Width() - 3);
        const TSize Size = C->TextExtent(Text);
        // Text sits one pixel above the cell's bottom.
        C->TextRect(ARect, CellTextLeft(Cell->Kind, ARect, Size.cx), ARect.Bottom - Size.cy - 1,
                    Text);
    }
    if (Current) {
        // FrameRect draws with the brush colour; the two nested frames make a two-pixel border.
        C->Brush()->SetColor(clBlack);
        C->FrameRect(ARect);
        C->FrameRect(Rect(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1));
    }
}

AnsiString SheetView::FittedCellText(TCanvas& Canvas, const Workbook& Book,
                                     const WorkbookCell& Cell, int Room)
{
    const AnsiString Text = WorkbookCellText(Book, Cell);
    if (Cell.Kind != CellKind::Number)
        return OneLineText(Text);
    if (Canvas.TextWidth(Text) <= Room)
        return Text;
    AnsiString Hashes;
    // The W > 0 test guards against a zero-width "#" looping forever. With Room 20 and "#" 7
    // pixels wide, 14 fits and 21 does not, giving "##"; a room narrower than one "#" gives an
    // empty text.
    for (const int W = Canvas.TextWidth("#"); W > 0 && (Hashes.Length() + 1) * W <= Room;)
        Hashes += "#";
    return Hashes;
}

int SheetView::CellTextLeft(CellKind Kind, const TRect& Rect, int TextWidth)
{
    if (Kind == CellKind::Number)
        return Rect.Right - TextWidth - 2;
    if (Kind == CellKind::Boolean || Kind == CellKind::Error)
        return Rect.Left + (Rect.Width() - TextWidth) / 2;
    return Rect.Left + 2;
}

const WorkbookCell* SheetView::SpillingCell(const WorkbookSheet& Data, int Row, int Column,
                                            int& From)
{
    // Looks at most SpillReach columns to the left and stops at column 1; for column 5 it checks
    // 4, 3, 2 and 1.
    for (int Col = Column - 1; Col >= 1 && Col >= Column - SpillReach; --Col) {
        const WorkbookCell* Cell = Data.Find(uint32_t(Row), uint32_t(Col));
        // Empty cells between let the text pass; the first cell with content decides.
        if (!Cell || Cell->Kind == CellKind::Blank)
            continue;
        // Only text spills over, and only to the right.
        if (Cell->Kind != CellKind::Text)
            return nullptr;
        From = Col;
        return Cell;
    }
    return nullptr;
}

void SheetView::DrawSpill(int ACol, int ARow, const TRect& R)
{
    if (!FSheet)
        return;
    int From = 0;
    const WorkbookCell* Cell = SpillingCell(FSheet->Data(), ARow, ACol, From);
    // A hidden column shows nothing of its text, here either.
    if (!Cell || ColWidths(From) == 0)
        return;
    // Adds up the widths and grid lines of the columns from the text's own cell to this one, so
    // the text starts at the same x as in its own cell (left margin 2, as in CellTextLeft).
    int Offset = 0;
    for (int Col = From; Col < ACol; ++Col)
        Offset += ColWidths(Col) + GridLineWidth();
    TCanvas* C = Canvas();
    const AnsiString Text = OneLineText(AnsiString(FSheet->Book().Text(*Cell)));
    const TSize Size = C->TextExtent(Text);
    const int X = R.Left - Offset + 2;
    // Draws only when the text reaches past this cell's left edge; TextRect clips it to this cell.
    if (X + Size.cx > R.Left)
        C->TextRect(R, X, R.Bottom - Size.cy - 1, Text);
}
