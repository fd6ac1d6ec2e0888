// The set-up window's print of a sheet: its cells as the sheet formats
// them, printed to a PDF file and read back.

#include "app/uFormXL.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_PreviewForm.h"
#include "platform/forms/SheetView.h"
#include "platform/sheets/ExcelApplication.h"
#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/PageProbe.h"
#include "tests/app/PdfBuilder.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

/// A test's set-up window, made for it and gone with it (later tests in
/// the same process make their own), and the workbook Fixture open.
class SetupWindowPrintScope {
public:
    explicit SetupWindowPrintScope(const char* Fixture)
    {
        App->Workbooks().Open(AnsiString::FromUtf8((TestData() / "Workbook" / Fixture).string()));
    }
    ~SetupWindowPrintScope()
    {
        App.reset();
        delete FormXL;
    }

    /// Prints the active sheet from its print preview into Pdf (the
    /// preview kept for a look as Look, when given) and closes the preview
    /// as the operator closes it; how many times the preview showed.
    int PrintToPdf(const char* Look = nullptr)
    {
        AnswerScope<TPreviewForm> Preview([&](TPreviewForm& F) {
            if (Look)
                KeepPng(&F, Look);
            {
                const PdfPrinterScope Printer(Pdf);
                F.Document()->Print(0, 0, 1, true);
            }
            F.Close();
        });
        App->ActiveSheet().PrintPreview();
        Application->ProcessMessages();
        return Preview.Shown;
    }

    WindowsScope W;
    const RussianSettingsScope Ru;
    TFormXL& XL = GetFormXL();
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    const AnsiString Pdf = W.Config.Dir().File("sheet.pdf");
};

}  // namespace

// Numbers print in their cells' formats; one too wide for its column
// prints as "#" marks, not as a part of its digits.
TEST(SetupWindowPrint, NumbersPrintInTheirFormats)
{
    if (!pdf_test::HavePdfTools())
        GTEST_SKIP() << "the poppler tools are not installed";
    SetupWindowPrintScope S("number-formats-view.xls");
    ASSERT_EQ(S.PrintToPdf("setup-window-print-formats"), 1);
    const std::string Text = RunCommand("pdftotext -layout '" + U(S.Pdf) + "' -");
    pdf_test::ExpectInOrder(Text, {"10,50", "#####", "1 234,50", "12,00", "25,6%", "-1 234,50",
                                   "1 234,50р.", "42 шт.", "007", "1,23E+03", "1234,5"});
    EXPECT_EQ(Text.find("789"), std::string::npos) << "no digits of the number too wide";
}

// A text prints as the sheet view shows it: on one line, and running over
// the empty cells to its right rather than cut at its own cell's edge (the
// PDF's text holds it whole either way; the ink on the page tells). The
// long text in A5 runs over the empty B5 and is far wider than the short
// one whole in the wide column B above it; cut at A's edge it would be
// narrower.
TEST(SetupWindowPrint, TextsRunOverEmptyCellsAsOnTheScreen)
{
    if (!pdf_test::HavePdfTools())
        GTEST_SKIP() << "the poppler tools are not installed";
    SetupWindowPrintScope S("line-breaks-view.xls");
    ASSERT_EQ(S.PrintToPdf("setup-window-print-long-text"), 1);
    const std::string Text = RunCommand("pdftotext -layout '" + U(S.Pdf) + "' -");
    pdf_test::ExpectInOrder(Text, {"Чай зелёный", "Чай зелёный", "Чай зелёный",
                                   "Длинный текст идёт дальше"});
    // The lines of ink down the page, one a text: B1, B2, B3, A5.
    const page_probe::PageImage Page(U(S.Pdf), 1, 150);
    ASSERT_GT(Page.Width(), 0);
    std::vector<page_probe::PixelBox> Lines;
    bool InLine = false;
    for (int Y = 0; Y < Page.Height(); ++Y) {
        bool Ink = false;
        for (int X = 0; X < Page.Width() && !Ink; ++X)
            Ink = Page.Dark(X, Y);
        if (Ink && !InLine)
            Lines.push_back({0, Y, Page.Width(), Y + 1});
        if (Ink)
            Lines.back().Bottom = Y + 1;
        InLine = Ink;
    }
    ASSERT_EQ(Lines.size(), 4u);
    const page_probe::PixelBox Short = Page.InkIn(Lines[0]);
    const page_probe::PixelBox Long = Page.InkIn(Lines[3]);
    EXPECT_GT(Long.Right - Long.Left, (Short.Right - Short.Left) * 3 / 2)
        << "short " << Short.Left << ".." << Short.Right << ", long " << Long.Left << ".."
        << Long.Right;
}

// The print takes the sheet view's font: a number the view shows whole
// prints whole, and one the view shows as "#" marks prints as marks; the
// text is measured for the page as for the screen.
TEST(SetupWindowPrint, CellsPrintInTheSheetViewsFont)
{
    if (!pdf_test::HavePdfTools())
        GTEST_SKIP() << "the poppler tools are not installed";
    SetupWindowPrintScope S("number-formats-view.xls");
    const auto& App = S.App;
    SheetView& View = *S.XL.ole1;
    View.SetSheet(&App->ActiveSheet());
    struct DetachView {
        SheetView& V;
        ~DetachView() { V.SetSheet(nullptr); }
    } Detach{View};
    const struct {
        int Size;
        const char* Why;
    } Cases[] = {
        {16, "a large font: 12,00 shows as marks"},
        {8, "the program's size"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        View.Font()->SetName("Arial");
        View.Font()->SetSize(C.Size);
        // B1 and B2 as the view shows them.
        TCanvas& Screen = *View.Canvas();
        Screen.Font()->Assign(View.Font());
        const WorkbookSheet& Data = App->ActiveSheet().Data();
        std::string Shown[2];
        for (int Row = 1; Row <= 2; ++Row)
            Shown[Row - 1] = SheetView::FittedCellText(Screen, App->ActiveSheet().Book(),
                                                       *Data.Find(uint32_t(Row), 2u),
                                                       View.ColWidths(2) - 3)
                                 .ToUtf8();
        ASSERT_EQ(S.PrintToPdf(), 1);
        const std::string Text = RunCommand("pdftotext -layout '" + U(S.Pdf) + "' -");
        pdf_test::ExpectInOrder(Text, {Shown[0], "1 234,50", Shown[1]});
        EXPECT_EQ(Text.find("12,00") != std::string::npos, Shown[1] == "12,00") << Text;
    }
}

// A flag (ИСТИНА, ЛОЖЬ) and an error value (#Н/Д, #ДЕЛ/0!) print in the
// middle of their cells as the sheet view shows them, a number at the
// right, a text at the left. The columns' edges are told by the numbers of
// row 1, which end at their cells' right edges.
TEST(SetupWindowPrint, FlagsAndErrorsPrintCentredAsOnTheScreen)
{
    if (!pdf_test::HavePdfTools())
        GTEST_SKIP() << "the poppler tools are not installed";
    SetupWindowPrintScope S("cell-types.xls");
    ASSERT_EQ(S.PrintToPdf("setup-window-print-flags"), 1);
    const std::vector<pdf_test::WordBox> Words = pdf_test::PageWords(U(S.Pdf));
    // The rows' tops down the page, and a word by its text and row.
    std::vector<double> Tops;
    for (const pdf_test::WordBox& Wd : Words)
        if (std::find(Tops.begin(), Tops.end(), Wd.YMin) == Tops.end())
            Tops.push_back(Wd.YMin);
    std::sort(Tops.begin(), Tops.end());
    const auto Find = [&](const std::string& Text, int Row) -> const pdf_test::WordBox* {
        for (const pdf_test::WordBox& Wd : Words)
            if (Wd.Text == Text && size_t(Row) <= Tops.size() && Wd.YMin == Tops[size_t(Row - 1)])
                return &Wd;
        return nullptr;
    };
    // The columns are all of the sheet's default width: B1 (42) and G1
    // (marks) give the right edge of every column's numbers; a number
    // stands 2 pixels off its cell's right edge.
    ASSERT_GE(Tops.size(), 3u);
    const pdf_test::WordBox* B1 = Find("42", 1);
    const pdf_test::WordBox* G1 = Find("########", 1);
    ASSERT_TRUE(B1 && G1);
    const double Pitch = (G1->XMax - B1->XMax) / 5;
    const double Inset =
        2 * Pitch / SheetView::DefaultColumnPixels(S.App->ActiveSheet().Data().DefaultColumnWidth);
    const auto CellRight = [&](int Column) { return B1->XMax + (Column - 2) * Pitch + Inset; };
    struct Case {
        const char* Text;
        int Row, Column;
        bool Centred;  // else at the left
    };
    const Case Cases[] = {
        {"ИСТИНА", 2, 5, true},  {"ЛОЖЬ", 2, 6, true},    {"#Н/Д", 2, 7, true},
        {"#ДЕЛ/0!", 2, 8, true}, {"ИСТИНА", 3, 3, true},  {"#ДЕЛ/0!", 3, 4, true},
        {"Текст!", 3, 2, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " in row " + std::to_string(C.Row));
        const pdf_test::WordBox* Wd = Find(C.Text, C.Row);
        ASSERT_NE(Wd, nullptr);
        const double Left = CellRight(C.Column - 1);
        const double Right = CellRight(C.Column);
        if (C.Centred)
            EXPECT_NEAR((Wd->XMin + Wd->XMax) / 2, (Left + Right) / 2, 1.0)
                << "cell " << Left << ".." << Right << ", word " << Wd->XMin << ".." << Wd->XMax;
        else
            EXPECT_NEAR(Wd->XMin, Left + Inset, 1.0)
                << "cell " << Left << ".." << Right << ", word " << Wd->XMin << ".." << Wd->XMax;
    }
}
