// The spreadsheet set-up window driven as the operator drives it: the
// shipped sample workbooks opened from the main window, the header row and
// the region picked with the mouse in the sheet view, the analysis grid's
// texts and key filters, transfers with and without the analysis, whole
// columns picked, and workbooks that cannot be read.

#include "app/uFormXL.h"

#include "app/AnalizeResult.h"
#include "app/AppMain.h"
#include "app/ArticleList.h"
#include "app/InvoiceType.h"
#include "app/MainInvoice.h"
#include "app/NewIncoming.h"
#include "common/components/YLDCompn.h"
#include "common/components/YLDGrids.h"
#include "common/reports/RP_PreviewForm.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "platform/forms/SheetView.h"
#include "platform/sheets/ExcelApplication.h"
#include "tests/app/AppWindowsTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

AnsiString Sample(const char* Name)
{
    return AnsiString::FromUtf8((std::filesystem::path(PRICETAGS_SOURCE_DIR) / "data" / "samples"
                                 / Name).string());
}

AnsiString Fixture(const char* Folder, const char* Name)
{
    return AnsiString::FromUtf8((TestData() / Folder / Name).string());
}

/// Errors escaping a handler are shown as the program shows them.
class ExceptionsShown {
public:
    ExceptionsShown() { InstallAppExceptionHandler(); }
    ~ExceptionsShown() { Application->OnException = TExceptionEvent(); }
    ExceptionsShown(const ExceptionsShown&) = delete;
    ExceptionsShown& operator=(const ExceptionsShown&) = delete;
};

/// The main window and the set-up window as at start-up.
class SetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main = std::make_unique<TFormMain>(Application);
        Main->SetupFromConfig();
        Main->Show();
        XL = std::make_unique<TFormXL>(Application);
        FormXL = XL.get();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        if (XL->Visible())
            XL->Close();
        XL.reset();
        Main.reset();
    }

    /// Opens a workbook from the main window's "Настроить XL".
    void OpenForSetup(const AnsiString& File)
    {
        Main->SetInvoiceFileName(File);
        SimulateClick(Main->btMakeExcel, 5, 5);
        Application->ProcessMessages();
    }
    SheetView& View() { return *XL->ole1; }
    TPoint Middle(int ACol, int ARow)
    {
        const TRect R = View().CellRect(ACol, ARow);
        return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    }
    /// Selects sheet cells from (Col1, Row1) to (Col2, Row2) with the mouse:
    /// a click, then a Shift click (scrolled into view first).
    void SelectCells(int Col1, int Row1, int Col2, int Row2)
    {
        View().SetTopRow(std::max(1, Row1 - 1));
        Application->ProcessMessages();
        TPoint P = Middle(Col1, Row1);
        SimulateClick(&View(), P.X, P.Y);
        if (Row2 != Row1 || Col2 != Col1) {
            View().SetTopRow(std::max(1, Row2 - 10));
            Application->ProcessMessages();
            P = Middle(Col2, Row2);
            SimulateClick(&View(), P.X, P.Y, mbLeft, {ssShift});
        }
    }
    void ClickColumnHeader(int Col)
    {
        const TPoint P = Middle(Col, 0);
        SimulateClick(&View(), P.X, P.Y);
    }
    /// Clicks a cell of the region picker and leaves it.
    void Pick(int ACol, int ARow)
    {
        Tyl_Bevel& Bv = *XL->bv;
        SimulateClick(&Bv, ACol * Bv.CellWidth() + Bv.CellWidth() / 2,
                      ARow * Bv.CellHeight() + Bv.CellHeight() / 2);
        // The mouse leaves the picker for the sheet, as the operator's does:
        // the picker follows it while it is over its cells.
        SimulateMouseMove(&Bv, -20, Bv.Height() / 2);
    }
    TAnResItem& Item(Byte Kind) { return *XL->Analysis->FindByKind(Kind); }
    int GridRowOf(Byte Kind)
    {
        for (int I = 0; I < XL->Analysis->Count(); ++I)
            if (XL->Analysis->GetItem(I)->Kind == Kind)
                return I + XL->gdItems->FixedRows();
        return -1;
    }
    /// Types Text as the value of the item of Kind in the analysis grid.
    void TypeValue(Byte Kind, const char* Text)
    {
        Tyl_DataDrawGrid& G = *XL->gdItems;
        G.SetFocus();
        G.SetCol(1);
        G.SetRow(GridRowOf(Kind));
        SimulateKey(VK_F2);
        SimulateKey('A', {ssCtrl});
        SimulateText(Text);
        SimulateKey(VK_RETURN);
    }
    /// Types the goods, quantity and price columns of the workbook whose
    /// headings no keyword knows.
    void TypeUnknownHeadingsColumns()
    {
        const std::pair<Byte, const char*> Columns[] = {
            {KindItem, "1"}, {KindQuantity, "2"}, {KindPrice, "3"}};
        for (const auto& [Kind, Column] : Columns) {
            TypeValue(Kind, Column);
            ASSERT_EQ(Shown(Kind), Column);
        }
    }
    /// The analysis grid's value text of an item.
    std::string Shown(Byte Kind) { return U(XL->ItemText(1, GridRowOf(Kind))); }
    /// The sheet rows the last import listed as skipped.
    std::vector<int> SkippedRows()
    {
        const std::string Line = "Пропущена строка в блоке данных [Строка XL ";
        std::vector<int> Rows;
        for (int I = 0; I < Main->Invoice->GetErrors()->Count(); ++I) {
            const std::string S = U(Main->Invoice->GetErrors()->Strings(I));
            if (S.rfind(Line, 0) == 0)
                Rows.push_back(std::stoi(S.substr(Line.size())));
        }
        return Rows;
    }

    WindowsScope W;
    std::unique_ptr<TFormMain> Main;
    std::unique_ptr<TFormXL> XL;
};

}  // namespace

// The main road: the shipped supplier invoice opened for set-up, the header
// row and the goods picked with the mouse, "Экспорт в гл.форму": the rows
// come priced into the main window and the set-up window goes.
TEST_F(SetupWindow, PicksByMouseAndTransfersTheSupplierInvoice)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    ASSERT_TRUE(XL->Visible());
    EXPECT_EQ(U(XL->Caption()), "Настройка документа Excel [Накладная: \"" + U(Sample("supplier-invoice.xls")) + "\" ]");
    ASSERT_NE(View().Sheet(), nullptr);
    EXPECT_EQ(U(Main->mnWindows->Items(Main->mnWindows->Count() - 1)->Caption()), "Накладная");
    EXPECT_EQ(XL->gdItems->RowCount(), XL->Analysis->Count() + 1);
    EXPECT_EQ(Shown(KindHeaderRow), "  -  ");
    KeepPng(XL.get(), "setup-window-opened");

    // "PrintPreview": the used range as pages in the print view.
    AnswerScope<TPreviewForm> Preview([](TPreviewForm& F) {
        EXPECT_EQ(F.PageCount(), 1);
        KeepPng(&F, "setup-window-print-preview");
    });
    SimulateClick(XL->btPreview, 5, 5);
    EXPECT_EQ(Preview.Shown, 1);

    // The heading is row 7, the goods rows 8 to 31 in columns A to F.
    SelectCells(2, 7, 2, 7);
    Pick(0, 3);
    EXPECT_EQ(Shown(KindHeaderRow), "7");
    SelectCells(1, 8, 6, 31);
    Pick(1, 1);
    EXPECT_EQ(Shown(KindFirstRow), "8");
    EXPECT_EQ(Shown(KindLastRow), "31");
    EXPECT_EQ(Shown(KindLeftColumn), "1");
    EXPECT_EQ(Shown(KindRightColumn), "6");
    KeepPng(XL.get(), "setup-window-supplier-invoice");

    SimulateClick(XL->btAnalize, 5, 5);
    SimulateClick(XL->btUsedRange, 5, 5);
    View().SetTopRow(1);
    View().SetLeftCol(1);
    KeepPng(XL.get(), "setup-window-analysed");
    EXPECT_EQ(Shown(KindItem), "2");
    EXPECT_EQ(Shown(KindQuantity), "4");
    EXPECT_EQ(Shown(KindPrice), "5");
    EXPECT_EQ(Shown(KindTotal), "229\xC2\xA0" "901,10");
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    EXPECT_FALSE(XL->Visible());
    EXPECT_EQ(View().Sheet(), nullptr);
    ASSERT_EQ(Main->Invoice->Count(), 24);
    EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Холодильник NRB 110 двухкамерный");
    EXPECT_EQ(Main->Invoice->GetItem(0)->Kolvo, Curr("2"));
    EXPECT_EQ(Main->Invoice->GetItem(0)->PriceOpt, Curr("18450"));
    Main->cbMarkup->SetItemIndex(0);
    Main->cbMarkupSelect(Main->cbMarkup);
    Main->cbCalcAll->SetChecked(true);
    Main->acReCalc->Execute();
    EXPECT_GT(Main->Invoice->GetItem(0)->Price, Curr("18450"));  // priced by the markup
    KeepPng(Main.get(), "main-window-after-setup");
    EXPECT_EQ(Main->Invoice->GetErrors()->Count(), 0);
    EXPECT_NE(U(Main->mnWindows->Items(Main->mnWindows->Count() - 1)->Caption()), "Накладная");
}

// B5:F20 and "[область]" give rows 5 to 20 and columns 2 to 6 in sheet
// terms whatever the used range's first cell; corners set one row and one
// column; a whole column's rows stop at the used range.
TEST_F(SetupWindow, RegionPickerTakesTheSelectionInSheetTerms)
{
    struct Case {
        const char* Book;
        int Col1, Row1, Col2, Row2;  // the cells selected
        int PickCol, PickRow;        // the picker cell clicked
        const char *First, *Last, *Left, *Right;
    };
    const Case Cases[] = {
        // The used range starts at A1.
        {"supplier-invoice.xls", 2, 5, 6, 20, 1, 1, "5", "20", "2", "6"},
        // The article list: rows only, its layout has no left and right
        // column.
        {"articles.xls", 2, 5, 6, 6, 1, 1, "5", "6", nullptr, nullptr},
        // The top left corner: the first row and the left column only.
        {"supplier-invoice.xls", 3, 9, 4, 12, 0, 0, "9", "  -  ", "3", "  -  "},
        // The bottom right corner: the last row and the right column.
        {"supplier-invoice.xls", 3, 9, 4, 12, 2, 2, "  -  ", "12", "  -  ", "4"},
        // A single cell.
        {"supplier-invoice.xls", 5, 10, 5, 10, 1, 1, "10", "10", "5", "5"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Book) + " " + std::to_string(C.PickCol) + ","
                     + std::to_string(C.PickRow));
        if (std::string(C.Book) == "articles.xls") {
            XL->ShowFormXL(Sample(C.Book), 2);
            Application->ProcessMessages();
        } else {
            OpenForSetup(Sample(C.Book));
        }
        SelectCells(C.Col1, C.Row1, C.Col2, C.Row2);
        Pick(C.PickCol, C.PickRow);
        EXPECT_EQ(Shown(KindFirstRow), C.First);
        EXPECT_EQ(Shown(KindLastRow), C.Last);
        if (C.Left) {
            EXPECT_EQ(Shown(KindLeftColumn), C.Left);
            EXPECT_EQ(Shown(KindRightColumn), C.Right);
        }
        XL->Close();
    }

    // The used range C5:G9: its origin turns sheet numbers into offsets.
    XL->ShowFormXL(Fixture("Workbook", "invoice-c5.xls"), 0);
    Application->ProcessMessages();
    SelectCells(4, 6, 6, 8);
    Pick(1, 1);
    EXPECT_EQ(Item(KindFirstRow).Index, 1);
    EXPECT_EQ(Item(KindLeftColumn).Index, 1);
    EXPECT_EQ(Shown(KindFirstRow), "6");
    // A whole column: 65536 rows in the selection, the last row of the
    // used range in the pick.
    ClickColumnHeader(4);
    EXPECT_EQ(XL->XL().Selection().Rows().Count(), 65536);
    Pick(1, 1);
    EXPECT_EQ(Shown(KindFirstRow), "5");
    EXPECT_EQ(Shown(KindLastRow), "9");
    // A whole row: 256 columns in the selection, the used range's columns
    // C to G in the pick.
    const TPoint RowHeader = Middle(0, 7);
    SimulateClick(&View(), RowHeader.X, RowHeader.Y);
    EXPECT_EQ(XL->XL().Selection().Columns().Count(), 256);
    Pick(1, 1);
    EXPECT_EQ(Shown(KindFirstRow), "7");
    EXPECT_EQ(Shown(KindLastRow), "7");
    EXPECT_EQ(Shown(KindLeftColumn), "3");
    EXPECT_EQ(Shown(KindRightColumn), "7");
}

// The analysis grid: the editor only in the value column and not on a
// heading item; a total takes a number with either decimal mark, a row or
// column only digits; a total picked from an empty cell reads "  -  ".
TEST_F(SetupWindow, AnalysisGridFiltersKeysAndShowsNotFound)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    Tyl_DataDrawGrid& G = *XL->gdItems;
    struct Case {
        Byte Kind;
        const char* Typed;
        const char* Shown;
    };
    const Case Cases[] = {
        {KindTotal, "1234.5", "1\xC2\xA0" "234,50"},  // the point becomes the decimal comma
        {KindTotal, "12,7x", "12,70"},      // a letter is refused
        {KindHeaderRow, "1x2.5", "125"},    // digits only in a row
        {KindPrice, "-5", "5"},             // and in a column
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        G.SetFocus();
        G.SetCol(1);
        G.SetRow(GridRowOf(C.Kind));
        SimulateKey(VK_F2);
        ASSERT_TRUE(G.EditorMode());
        SimulateKey('A', {ssCtrl});
        SimulateKey(VK_BACK);
        SimulateText(AnsiString(C.Typed));
        SimulateKey(VK_RETURN);
        EXPECT_EQ(Shown(C.Kind), C.Shown);
    }
    // No editor in the name column.
    G.SetCol(0);
    G.SetRow(GridRowOf(KindPrice));
    SimulateKey(VK_F2);
    EXPECT_FALSE(G.EditorMode());

    // The total double clicked with an empty cell selected.
    SelectCells(6, 3, 6, 3);
    G.SetCol(1);
    G.SetRow(GridRowOf(KindTotal));
    const TRect R = G.CellRect(1, GridRowOf(KindTotal));
    SimulateDoubleClick(&G, R.Left + 3, R.Top + 3);
    EXPECT_EQ(Shown(KindTotal), "  -  ");
    // The total of the sheet double clicked: its value.
    SelectCells(6, 32, 6, 32);
    SimulateDoubleClick(&G, R.Left + 3, R.Top + 3);
    EXPECT_EQ(Shown(KindTotal), "229\xC2\xA0" "901,10");
}

// The border between the analysis grid's columns dragged with the mouse:
// the names keep their smallest width, the values keep theirs, and the
// value column ends at the grid's right edge, so its right-aligned texts
// ("  -  ") stay in sight.
TEST_F(SetupWindow, AnalysisGridColumnsDraggedStayInTheGrid)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    Tyl_DataDrawGrid& G = *XL->gdItems;
    const int Line = G.GridLineWidth();
    const int Client = G.ClientWidth();
    ASSERT_GE(Client, 80 + 35 + 2 * Line) << "room for both smallest widths";
    struct DragCase {
        const char* What;
        int NameWidth;  // where the border is let go, as the name column's width
        int Want;       // the name column's width after it
    };
    const DragCase Cases[] = {
        {"narrower than the names' smallest", 20, 80},
        {"a width in between", 100, 100},
        {"past the values' smallest", Client - 10, Client - 2 * Line - 35},
        {"back to the names' smallest", 80, 80},
    };
    for (const DragCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const TRect Title = G.CellRect(0, 0);
        const int Y = (Title.Top + Title.Bottom) / 2;
        const int Border = Title.Right + Line / 2;
        SimulateMouseDown(&G, mbLeft, Border, Y);
        SimulateMouseMove(&G, C.NameWidth, Y, {ssLeft});
        SimulateMouseUp(&G, mbLeft, C.NameWidth, Y);
        EXPECT_EQ(G.ColWidths(0), C.Want);
        EXPECT_GE(G.ColWidths(1), 35);
        EXPECT_EQ(G.ColWidths(0) + Line + G.ColWidths(1) + Line, Client)
            << "the values end at the grid's right edge";
    }
}

// Columns picked by a double click on the analysis grid's value cell once
// the cell is current: the click there opens the cell's editor with the
// text it had, and the pick stands when the editor goes (the focus back
// in the sheet for the next pick).
TEST_F(SetupWindow, DoubleClickOnTheCurrentValueCellKeepsThePick)
{
    OpenForSetup(Fixture("InvoiceTypeImport", "unknown-headings.xls"));
    Tyl_DataDrawGrid& G = *XL->gdItems;
    const std::pair<Byte, int> Columns[] = {{KindItem, 1}, {KindQuantity, 2}, {KindPrice, 3}};
    for (const auto& [Kind, Column] : Columns) {
        SelectCells(Column, 3, Column, 3);
        G.SetCol(1);
        G.SetRow(GridRowOf(Kind));
        const TRect R = G.CellRect(1, GridRowOf(Kind));
        SimulateDoubleClick(&G, R.Left + 3, R.Top + 3);
    }
    SelectCells(1, 2, 1, 2);
    for (const auto& [Kind, Column] : Columns) {
        SCOPED_TRACE(Column);
        EXPECT_EQ(Shown(Kind), std::to_string(Column));
    }
}

// A transfer without "Найти автоматом": the analysis runs then, the picks
// standing over what it finds. The total row the region takes in is no
// goods row: it is skipped and said so.
TEST_F(SetupWindow, TransferWithoutAnalysisKeepsThePicks)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    SelectCells(1, 10, 6, 32);
    Pick(1, 1);
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    EXPECT_FALSE(XL->Visible());
    // Rows 10 to 31; the total row 32 is left out.
    ASSERT_EQ(Main->Invoice->Count(), 22);
    EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Чайник электрический Bosch TWK 3A011");
    EXPECT_EQ(U(Main->Invoice->GetItem(21)->Name), "Сковорода Tefal 24 см");
    EXPECT_EQ(SkippedRows(), std::vector<int>{32});
}

// Headings no keyword knows: the operator types the goods, quantity and
// price columns into the analysis grid and transfers without "Найти
// автоматом". The numbers typed are sheet columns whatever sheet is shown:
// right after opening, and after "Снова" reloads a workbook the supplier
// changed on disk meanwhile, whose cells now begin elsewhere. The transfer
// does not tell the operator that the columns typed are missing.
TEST_F(SetupWindow, TypedColumnsAreTheSheetColumnsOfTheSheetShown)
{
    const std::filesystem::path File = W.Config.Dir().Path() / "supplier.xls";
    const std::string Before = ReadBytes(TestData() / "InvoiceTypeImport" / "example.xls");
    const std::string After = ReadBytes(TestData() / "InvoiceTypeImport" / "unknown-headings.xls");
    struct Case {
        const char* Name;
        const std::string* Opened;  // the workbook as opened, then the file holds After
        bool PickedBefore;          // a cell picked by mouse before the reload
    };
    const Case Cases[] = {
        {"opened as it is", &After, false},
        {"changed on disk, reloaded", &Before, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        W.Answer = [](const MsgRequest&) { return 2; };  // do not save the invoice
        WriteBytes(File, *C.Opened);
        OpenForSetup(AnsiString::FromUtf8(File.string()));
        ASSERT_TRUE(XL->Visible());
        if (C.PickedBefore) {
            SelectCells(3, 5, 3, 5);
            Pick(0, 3);  // "(Шапка)"
            ASSERT_EQ(Shown(KindHeaderRow), "5");
        }
        WriteBytes(File, After);
        SimulateClick(XL->btReload, 5, 5);
        TypeUnknownHeadingsColumns();
        if (HasFatalFailure())
            return;
        W.Messages.clear();
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        // The analysis the transfer runs takes the typed columns as given:
        // it does not call them missing.
        for (const std::string& Said : W.Said("ShowErrorWindow"))
            EXPECT_EQ(Said.find("Не определены основные столбцы"), std::string::npos) << Said;
        EXPECT_FALSE(XL->Visible());
        ASSERT_EQ(Main->Invoice->Count(), 4);
        const TshInvoiceTovar& Last = *Main->Invoice->GetItem(3);
        EXPECT_EQ(U(Last.Name), "Кофеварка");
        EXPECT_EQ(Last.Kolvo, Curr("1"));
        EXPECT_EQ(Last.PriceOpt, Curr("45"));
    }
}

// A new invoice whose workbook reads but whose columns no keyword knows:
// no blank rows take the invoice's place, the invoice keeps its rows and
// header, and "Настроить XL" opens the new workbook, not the invoice's.
// Its rows transferred from there come with the header the incoming-
// invoice dialog gave them.
TEST_F(SetupWindow, SetupOpensTheNewWorkbookWhoseRowsDidNotImport)
{
    const AnsiString Book = Fixture("InvoiceTypeImport", "unknown-headings.xls");
    DialogHookScope Files([&](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(Book);
        return true;
    });
    Main->Invoice->Add()->Name = "Чайник"_a;
    Main->Invoice->NumDoc = "5";
    Main->Invoice->FileName = "before.xls";
    Main->SetInvoiceFileName("before.xls");
    Main->RefreshGrids();
    {
        AnswerScope<TFormIncoming> A([](TFormIncoming& F) {
            F.edInvNum->SetText("17");
            F.cbFindDescr->SetChecked(false);
            F.DoOk();
        });
        EXPECT_THROW(Main->acOpenInvoice->Execute(), Exception);
    }
    ASSERT_EQ(Main->Invoice->Count(), 1);
    EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Чайник");
    EXPECT_EQ(U(Main->Invoice->NumDoc), "5");
    EXPECT_EQ(U(Main->lbFileNameTITLE->Caption()), "Накладная: before.xls");

    SimulateClick(Main->btMakeExcel, 5, 5);
    Application->ProcessMessages();
    ASSERT_TRUE(XL->Visible());
    EXPECT_EQ(XL->FileName, Book);
    TypeUnknownHeadingsColumns();
    if (HasFatalFailure())
        return;
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    EXPECT_FALSE(XL->Visible());
    ASSERT_EQ(Main->Invoice->Count(), 4);
    EXPECT_EQ(U(Main->Invoice->GetItem(3)->Name), "Кофеварка");
    EXPECT_EQ(U(Main->Invoice->NumDoc), "17");
    EXPECT_EQ(Main->Invoice->FileName, Book);
    EXPECT_EQ(Main->lbFileNameTITLE->Caption(), "Накладная: "_a + Book);
}

// A new invoice whose rows come in from the set-up window looks up the
// article descriptions as its dialog said ("Поиск в базе описаний"), as
// one whose rows import by themselves does.
TEST_F(SetupWindow, NewInvoiceSetUpLooksUpDescriptionsAsItsDialogSaid)
{
    const AnsiString Book = Fixture("InvoiceTypeImport", "unknown-headings.xls");
    DialogHookScope Files([&](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(Book);
        return true;
    });
    struct Case {
        bool Find;                // the dialog's "Поиск в базе описаний"
        const char* Description;  // the description the row gets
    };
    const Case Cases[] = {
        {true, "Капельная"},  // looked up
        {false, ""},          // left alone
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Find);
        TearDown();
        SetUp();
        TshArticle& Article = *Main->GetArticles()->Add();
        Article.Model = "Кофеварка"_a;
        Article.MatchKey = MakeModelKey(Article.Model);
        Article.Description = "Капельная"_a;
        {
            AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
                F.cbFindDescr->SetChecked(C.Find);
                F.DoOk();
            });
            EXPECT_THROW(Main->acOpenInvoice->Execute(), Exception);
        }
        SimulateClick(Main->btMakeExcel, 5, 5);
        Application->ProcessMessages();
        ASSERT_TRUE(XL->Visible());
        TypeUnknownHeadingsColumns();
        if (HasFatalFailure())
            return;
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        ASSERT_EQ(Main->Invoice->Count(), 4);
        const TshInvoiceTovar& Row = *Main->Invoice->GetItem(3);
        ASSERT_EQ(U(Row.Name), "Кофеварка");
        EXPECT_EQ(U(Row.Description), C.Description);
    }
}

// The new workbook whose rows did not import waits for its set-up only
// until the operator goes back to an invoice of their own: reloaded from
// its workbook or restored from the saved state, it is that invoice's
// workbook "Настроить XL" opens.
TEST_F(SetupWindow, InvoiceReloadedOrRestoredTakesTheSetupBack)
{
    const AnsiString Book = Fixture("InvoiceTypeImport", "unknown-headings.xls");
    const AnsiString Own = Fixture("InvoiceTypeImport", "example.xls");
    DialogHookScope Files([&](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(Book);
        return true;
    });
    struct Case {
        const char* Name;
        TAction* TFormMain::*Command;
    };
    const Case Cases[] = {
        {"reloaded", &TFormMain::acReload},
        {"restored", &TFormMain::acOpenLastInvoice},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Main->Invoice->FileName = Own;
        Main->SetInvoiceFileName(Own);
        W.Answer = [](const MsgRequest&) { return 1; };  // "Да" to every question
        Main->acReload->Execute();
        ASSERT_EQ(Main->Invoice->Count(), 3);
        {
            AnswerScope<TFormIncoming> A([](TFormIncoming& F) {
                F.cbFindDescr->SetChecked(false);
                F.DoOk();
            });
            EXPECT_THROW(Main->acOpenInvoice->Execute(), Exception);
        }
        SimulateClick(Main->btMakeExcel, 5, 5);
        Application->ProcessMessages();
        EXPECT_EQ(XL->FileName, Book);
        XL->Close();
        (Main.get()->*C.Command)->Execute();
        Application->ProcessMessages();
        EXPECT_EQ(Main->Invoice->FileName, Own);
        SimulateClick(Main->btMakeExcel, 5, 5);
        Application->ProcessMessages();
        EXPECT_EQ(XL->FileName, Own);
        XL->Close();
    }
}

// The set-up window left open on the invoice's workbook while the main
// window goes to another invoice: its rows never go in under the other
// invoice's header. The transfer is refused with both workbooks named, the
// other invoice and the set-up stay as they were. Reloaded, or with a new
// workbook whose rows did not import waiting for its own set-up, the
// invoice keeps its workbook, and the transfer goes on as ever.
TEST_F(SetupWindow, SetupOfOneWorkbookDoesNotFillAnotherInvoice)
{
    const AnsiString Own = Sample("supplier-invoice.xls");
    const AnsiString Other = Fixture("InvoiceTypeImport", "example.xls");
    const AnsiString NotImported = Fixture("InvoiceTypeImport", "unknown-headings.xls");
    AnsiString Chosen;  // the workbook picked in the file dialog
    DialogHookScope Files([&](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(Chosen);
        return true;
    });
    const auto OpenNew = [this, &Chosen](const AnsiString& Book) {
        Chosen = Book;
        AnswerScope<TFormIncoming> A([](TFormIncoming& F) {
            F.cbFindDescr->SetChecked(false);
            F.DoOk();
        });
        Main->acOpenInvoice->Execute();
    };
    const auto Load = [this](const AnsiString& Book) {
        Main->Invoice->FileName = Book;
        Main->SetInvoiceFileName(Book);
        Main->acReload->Execute();
    };
    struct Case {
        const char* Name;
        std::function<void()> Command;  // run while the set-up shows Own
        bool Refused;
    };
    const Case Cases[] = {
        {"another invoice opened", [&] { OpenNew(Other); }, true},
        {"another invoice restored", [this] { Main->acOpenLastInvoice->Execute(); }, true},
        {"the invoice reloaded", [this] { Main->acReload->Execute(); }, false},
        // The new workbook waits for its own set-up; the invoice in hand
        // is still the one shown.
        {"a new invoice whose rows did not import",
         [&] { EXPECT_THROW(OpenNew(NotImported), Exception); }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        W.Answer = [](const MsgRequest&) { return 1; };  // "Да" to every question
        // The other invoice's state is the one saved.
        Load(Other);
        ASSERT_EQ(Main->Invoice->Count(), 3);
        const std::string OtherFirst = U(Main->Invoice->GetItem(0)->Name);
        Main->acSaveLastInvoice->Execute();
        Load(Own);
        ASSERT_GT(Main->Invoice->Count(), 0);
        const std::string OwnFirst = U(Main->Invoice->GetItem(0)->Name);
        const Integer OwnRows = Main->Invoice->Count();
        SimulateClick(Main->btMakeExcel, 5, 5);
        Application->ProcessMessages();
        ASSERT_EQ(XL->FileName, Own);
        SimulateClick(XL->btAnalize, 5, 5);
        const Integer First = Item(KindFirstRow).Index;
        ASSERT_GE(First, 0);

        C.Command();
        Application->ProcessMessages();
        const AnsiString Shown = Main->FileName;
        W.Messages.clear();
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        if (C.Refused) {
            EXPECT_EQ(Shown, Other);
            EXPECT_EQ(W.Said("ShowErrorWindow"),
                      std::vector<std::string>{"Документ \"" + U(Own)
                                               + "\" не относится к текущей накладной \""
                                               + U(Other)
                                               + "\"|Строки не перенесены. Чтобы настроить "
                                                 "текущую накладную, нажмите \"Настроить XL\" "
                                                 "в главном окне"});
            EXPECT_TRUE(XL->Visible());
            EXPECT_EQ(XL->FileName, Own);
            EXPECT_EQ(Item(KindFirstRow).Index, First);
            ASSERT_EQ(Main->Invoice->Count(), 3);
            EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), OtherFirst);
            EXPECT_EQ(Main->Invoice->FileName, Other);
        } else {
            EXPECT_EQ(Shown, Own);
            for (const std::string& Said : W.Said("ShowErrorWindow"))
                EXPECT_EQ(Said.find("не относится"), std::string::npos) << Said;
            EXPECT_FALSE(XL->Visible());
            EXPECT_EQ(Main->Invoice->FileName, Own);
            ASSERT_EQ(Main->Invoice->Count(), OwnRows);
            EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), OwnFirst);
        }
        if (XL->Visible())
            XL->Close();
    }
}

// After "Найти автоматом", a region picked wider than the goods: a row it
// adds comes in only as a goods row by the analysis's own test. The
// supplier's lines, the heading, the total and the signatures are left
// out, each with the import's line, and none gets a price from a date.
TEST_F(SetupWindow, WiderPickAddsOnlyGoodsRows)
{
    struct Case {
        const char* Name;
        std::function<void()> PickRegion;
        std::vector<int> Skipped;  // sheet rows the import lists as skipped
    };
    const Case Cases[] = {
        {"whole columns A to F by their headers, then [область]",
         [this] {
             ClickColumnHeader(1);
             const TPoint F = Middle(6, 0);
             SimulateClick(&View(), F.X, F.Y, mbLeft, {ssShift});
             ASSERT_EQ(XL->XL().Selection().Rows().Count(), 65536);
             Pick(1, 1);
         },
         {1, 2, 3, 4, 5, 6, 7, 32, 33, 34}},
        {"the region down to the sheet's total row",
         [this] {
             SelectCells(1, 8, 6, 32);
             Pick(1, 1);
         },
         {32}},
        {"99999 typed as the last row",
         [this] {
             Tyl_DataDrawGrid& G = *XL->gdItems;
             G.SetFocus();
             G.SetCol(1);
             G.SetRow(GridRowOf(KindLastRow));
             SimulateKey(VK_F2);
             SimulateKey('A', {ssCtrl});
             SimulateText("99999");
             SimulateKey(VK_RETURN);
             ASSERT_EQ(Shown(KindLastRow), "99999");
         },
         {32, 33, 34}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        W.Answer = [](const MsgRequest&) { return 2; };  // do not save the invoice
        OpenForSetup(Sample("supplier-invoice.xls"));
        ASSERT_TRUE(XL->Visible());
        SimulateClick(XL->btAnalize, 5, 5);
        C.PickRegion();
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        EXPECT_FALSE(XL->Visible());
        ASSERT_EQ(Main->Invoice->Count(), 24);
        EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Холодильник NRB 110 двухкамерный");
        EXPECT_EQ(U(Main->Invoice->GetItem(23)->Name), "Сковорода Tefal 24 см");
        EXPECT_EQ(SkippedRows(), C.Skipped);
    }
}

// A transfer puts the sheet's rows in the invoice's place: work done on
// the invoice since it was read (prices, typed texts) is asked for first,
// as a reload asks. "Нет" keeps the invoice and the set-up window with its
// picks; "Да" transfers. An invoice just read is replaced unasked.
TEST_F(SetupWindow, TransferAsksBeforeThrowingWorkAway)
{
    struct Case {
        const char* Name;
        int Answer;  // 1 "Да", 2 "Нет"
    };
    const Case Cases[] = {{"kept", 2}, {"replaced", 1}};
    const std::vector<std::string> Asked{"Накладная изменена.\r\nПерезагрузить?"};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        OpenForSetup(Sample("supplier-invoice.xls"));
        SelectCells(1, 10, 6, 31);
        Pick(1, 1);
        W.Messages.clear();
        W.Answer = [](const MsgRequest&) { return 1; };  // the last case's work goes
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        W.Answer = nullptr;
        if (&C == &Cases[0]) {
            EXPECT_TRUE(W.Said("MsgDialog").empty()) << "an invoice just read is asked for";
        }
        ASSERT_EQ(Main->Invoice->Count(), 22);
        // Work on it: a typed name and the prices.
        Main->Invoice->GetItem(0)->Name = "Чайник со скидкой"_a;
        Main->edMarkup->SetValue(30);
        Main->cbCalcAll->SetChecked(true);
        Main->acReCalc->Execute();
        const Currency Priced = Main->Invoice->GetItem(0)->Price;

        OpenForSetup(Sample("supplier-invoice.xls"));
        SelectCells(1, 8, 6, 31);
        Pick(1, 1);
        W.Messages.clear();
        W.Answer = [&C](const MsgRequest&) { return C.Answer; };
        SimulateClick(XL->btTransfer, 5, 5);
        Application->ProcessMessages();
        W.Answer = nullptr;
        EXPECT_EQ(W.Said("MsgDialog"), Asked);
        if (C.Answer == 2) {
            EXPECT_TRUE(XL->Visible());
            EXPECT_EQ(Shown(KindFirstRow), "8");
            ASSERT_EQ(Main->Invoice->Count(), 22);
            EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Чайник со скидкой");
            EXPECT_EQ(Main->Invoice->GetItem(0)->Price, Priced);
            XL->Close();
        } else {
            EXPECT_FALSE(XL->Visible());
            ASSERT_EQ(Main->Invoice->Count(), 24);
            EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Холодильник NRB 110 двухкамерный");
        }
    }
}

// Before any invoice is opened there is no workbook to set up or to read
// again: "Настроить XL", "Открыть прошлую накладную" and a double click on
// the invoice's name say that no invoice is open, rather than that a file
// without a name is not found, and the set-up window stays closed.
TEST_F(SetupWindow, CommandsOnTheInvoicesWorkbookWantAnInvoice)
{
    const ExceptionsShown Shown;
    Main->SetInvoiceFileName("");
    struct Case {
        const char* Name;
        std::function<void()> Command;
    };
    const Case Cases[] = {
        {"Настроить XL", [this] { SimulateClick(Main->btMakeExcel, 5, 5); }},
        {"Открыть прошлую накладную", [this] { Main->acReload->Execute(); }},
        {"double click on the invoice's name",
         [this] { SimulateDoubleClick(Main->lbFileNameTITLE, 20, 5); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        W.Messages.clear();
        EXPECT_NO_THROW(C.Command());
        Application->ProcessMessages();
        EXPECT_EQ(W.Said("ShowErrorWindow"),
                  std::vector<std::string>{
                      "Накладная не открыта|Откройте накладную кнопкой \"Новая накладная\""});
        EXPECT_FALSE(XL->Visible());
        EXPECT_EQ(Main->Invoice->Count(), 0);
        EXPECT_TRUE(Main->FileName.IsEmpty());
        if (XL->Visible())
            XL->Close();
    }
}

// A transfer that fails, and workbooks that cannot be read: the error in
// the program's words, the window usable, the invoice as it was.
TEST_F(SetupWindow, FailuresLeaveTheInvoiceAsItWas)
{
    const ExceptionsShown Shown;
    Main->Invoice->Add()->Name = "Чайник"_a;
    Main->RefreshGrids();

    OpenForSetup(Fixture("Workbook", "empty-sheet.xls"));
    W.Messages.clear();
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    // The analysis finds no columns, then the import finds no rows.
    EXPECT_EQ(W.Said("ShowErrorWindow"),
              (std::vector<std::string>{
                  "Не определены основные столбцы накладной.\r\nВ накладной обязательно должны "
                  "быть определены \r\nстолбцы \"Товар\", \"Количество\" и \"Цена\"",
                  "Не определена начальная строка при анализе\r\nНе определена конечная строка "
                  "при анализе"}));
    EXPECT_TRUE(XL->Visible());
    ASSERT_EQ(Main->Invoice->Count(), 1);
    EXPECT_EQ(U(Main->Invoice->GetItem(0)->Name), "Чайник");

    struct Case {
        const char* File;
        const char* Said;
    };
    const Case Cases[] = {
        {"truncated-stream.xls", "Ошибка: Не могу открыть документ|Файл повреждён: "},
        {"not-a-compound-file.xls", "Ошибка: Не могу открыть документ|Файл не является книгой Excel: "},
        {"no-such-book.xls", "Ошибка: Не могу открыть документ|Файл не найден: "},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.File);
        W.Messages.clear();
        const AnsiString File = Fixture("Workbook/broken", C.File);
        OpenForSetup(File);
        EXPECT_EQ(W.Said("ShowErrorWindow"), std::vector<std::string>{C.Said + U(File)});
        EXPECT_EQ(View().Sheet(), nullptr);
        // The buttons say there is no workbook; nothing breaks.
        W.Messages.clear();
        SimulateClick(XL->btAnalize, 5, 5);
        SimulateClick(XL->btTransfer, 5, 5);
        SimulateClick(XL->btUsedRange, 5, 5);
        Application->ProcessMessages();
        EXPECT_EQ(W.Said("ShowErrorWindow"),
                  (std::vector<std::string>{"Нет открытой книги", "Нет открытой книги",
                                            "Нет открытой книги"}));
        EXPECT_TRUE(XL->Visible());
        EXPECT_EQ(Main->Invoice->Count(), 1);
    }
}

// "Импорт описаний": the article workbook in the set-up window (shown with
// an invoice before), analysed and transferred; the descriptions replace
// the list.
TEST_F(SetupWindow, ImportsArticleDescriptions)
{
    DialogHookScope Files([](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(Sample("articles.xls"));
        return true;
    });
    OpenForSetup(Sample("supplier-invoice.xls"));
    const int MenuItems = Main->mnWindows->Count();
    Main->acImportArticles->Execute();
    Application->ProcessMessages();
    ASSERT_TRUE(XL->Visible());
    EXPECT_EQ(U(XL->Caption()), "Настройка документа Excel [Файл с описанием товаров: \""
                                    + U(Sample("articles.xls")) + "\" ]");
    EXPECT_EQ(Main->mnWindows->Count(), MenuItems);
    EXPECT_EQ(U(Main->mnWindows->Items(Main->mnWindows->Count() - 1)->Caption()), "Артикулы");
    SimulateClick(XL->btAnalize, 5, 5);
    W.Answer = [](const MsgRequest&) { return 2; };  // "Заменить"
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    EXPECT_FALSE(XL->Visible());
    ASSERT_EQ(Main->GetArticles()->Count(), 5);
    EXPECT_EQ(U(Main->GetArticles()->GetItem(0)->Model), "NRB 110 двухкамерный");
}

// "Импорт описаний" from a sheet that has its heading and no article: the
// operator is told that no rows were found, the heading is not listed as a
// row left out, and the shop's descriptions stay as they were.
TEST_F(SetupWindow, ArticleSheetWithTheHeadingAloneImportsNothing)
{
    const ExceptionsShown Errors;
    Main->GetArticles()->Add()->Model = "NRB 110"_a;
    XL->ShowFormXL(Fixture("InvoiceTypeImport", "articles-heading-only.xls"), 2);
    Application->ProcessMessages();
    SimulateClick(XL->btAnalize, 5, 5);
    EXPECT_EQ(Shown(KindHeaderRow), "1");
    W.Messages.clear();
    W.Answer = [](const MsgRequest&) { return 2; };  // "Заменить"
    SimulateClick(XL->btTransfer, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(W.Said("ShowErrorWindow"),
              std::vector<std::string>{"Не определена начальная строка при анализе\r\n"
                                       "Не определена конечная строка при анализе"});
    EXPECT_TRUE(XL->Visible());
    ASSERT_EQ(Main->GetArticles()->Count(), 1);
    EXPECT_EQ(U(Main->GetArticles()->GetItem(0)->Model), "NRB 110");
}

// The "Окно" menu takes the operator to the window chosen: in front and
// taking the keys, so that the set-up window hidden behind the main window
// can be worked on again, and the main window after it.
TEST_F(SetupWindow, WindowMenuBringsTheChosenWindowForward)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    ASSERT_TRUE(XL->Visible());
    auto MenuItem = [this](const char* Caption) -> TMenuItem* {
        for (int I = 0; I < Main->mnWindows->Count(); ++I)
            if (U(Main->mnWindows->Items(I)->Caption()) == Caption)
                return Main->mnWindows->Items(I);
        return nullptr;
    };
    struct Case {
        const char* Item;     // the "Окно" entry chosen
        bool SetupExpected;   // the set-up window, else the main window
    };
    const Case Cases[] = {
        {"Главное окно", false},
        {"Накладная", true},
        {"Главное окно", false},  // back again
        {"Накладная", true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Item);
        TMenuItem* Item = MenuItem(C.Item);
        ASSERT_NE(Item, nullptr);
        Item->Click();
        Application->ProcessMessages();
        TCustomForm* Expected = C.SetupExpected ? static_cast<TCustomForm*>(XL.get()) : Main.get();
        EXPECT_EQ(Screen->ActiveForm(), Expected);
        EXPECT_EQ(Screen->Forms(0), Expected);
    }
    KeepPng(XL.get(), "setup-window-from-window-menu");
}

// Tab goes down the window as it shows: the sheet, "Найти автоматом", the
// values it found, then the buttons under them, "Экспорт в гл.форму" last.
TEST_F(SetupWindow, TabWalksDownTheRightSide)
{
    OpenForSetup(Sample("supplier-invoice.xls"));
    ASSERT_EQ(XL->ActiveControl(), XL->ole1);
    std::vector<std::string> Names;
    for (int I = 0; I < 7; ++I) {
        const TWinControl* C = XL->ActiveControl();
        // A grid's editor goes by its grid's name.
        if (C && C->Name().IsEmpty() && C->Parent())
            C = C->Parent();
        Names.push_back(C ? U(C->Name()) : "(none)");
        SimulateKey(VK_TAB);
        Application->ProcessMessages();
    }
    const std::vector<std::string> Expected = {"ole1",     "btAnalize", "gdItems",   "btUsedRange",
                                               "btReload", "btPreview", "btTransfer"};
    EXPECT_EQ(Names, Expected);
    EXPECT_EQ(XL->ActiveControl(), XL->ole1);
}
