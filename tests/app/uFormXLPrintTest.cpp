// The set-up window's print of a sheet: its cells as the sheet formats
// them, printed to a PDF file and read back.

#include "app/uFormXL.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_PreviewForm.h"
#include "platform/sheets/ExcelApplication.h"
#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/PdfBuilder.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace app_test;

// Numbers print in their cells' formats; one too wide for its column
// prints as "#" marks, not as a part of its digits.
TEST(SetupWindowPrint, NumbersPrintInTheirFormats)
{
    if (!pdf_test::HavePdfTools())
        GTEST_SKIP() << "the poppler tools are not installed";
    WindowsScope W;
    const RussianSettingsScope Ru;
    (void)GetFormXL();
    // The set-up window made here goes with the test: later tests in the
    // same process make their own.
    struct FreeSetupWindow {
        ~FreeSetupWindow() { delete FormXL; }
    } Free;
    const auto App = CreateOleObject("Excel.Application");
    App->Workbooks().Open(
        AnsiString::FromUtf8((TestData() / "Workbook" / "number-formats-view.xls").string()));
    const AnsiString Pdf = W.Config.Dir().File("sheet.pdf");
    AnswerScope<TPreviewForm> Preview([&](TPreviewForm& F) {
        KeepPng(&F, "setup-window-print-formats");
        const PdfPrinterScope Printer(Pdf);
        F.Document()->Print(0, 0, 1, true);
    });
    App->ActiveSheet().PrintPreview();
    ASSERT_EQ(Preview.Shown, 1);
    const std::string Text = RunCommand("pdftotext -layout '" + U(Pdf) + "' -");
    pdf_test::ExpectInOrder(Text, {"10,50", "#####", "1 234,50", "12,00", "25,6%", "-1 234,50",
                                   "1 234,50р.", "42 шт.", "007", "1,23E+03", "1234,5"});
    EXPECT_EQ(Text.find("789"), std::string::npos) << "no digits of the number too wide";
}
