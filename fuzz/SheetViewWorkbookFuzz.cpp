// A workbook shown in the sheet view of the set-up window: any bytes end
// in a view of the active sheet that paints, pages to its last used cell
// and selects the whole sheet, or in the clean refusal the set-up window
// says (a file the reader refuses, a workbook without sheets); never a
// crash, a hang or a huge allocation.

#include "platform/forms/SheetView.h"

#include "fuzz/FuzzGui.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/InputSimulation.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sheets/ExcelApplication.h"
#include "platform/winapi/Windows.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    StartGuiOnce("SheetViewWorkbookFuzz");
    static const ScratchFile Scratch("pricetags-sheet-fuzz-", ".xls");
    const std::string& File = Scratch.Path();
    {
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    // As the set-up window opens a workbook: a file the reader refuses, and
    // a workbook without a sheet to show, are said to the operator.
    const ExcelWorksheet* Sheet = nullptr;
    try {
        App->Workbooks().Open(AnsiString::FromUtf8(File));
        Sheet = &App->ActiveSheet();
    } catch (const Exception&) {
        return 0;
    }
    auto Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(0, 0, 700, 400);
    auto* View = new SheetView(Form.get());
    View->SetParent(Form.get());
    View->SetAlign(alClient);
    View->SetSheet(Sheet);
    TBitmap Shot;
    GrabWindow(View, &Shot);
    View->Perform(WM_KEYDOWN, VK_NEXT, 0);
    View->Perform(WM_KEYDOWN, VK_END, 0);
    (void)View->UsedArea();
    View->SheetSelect(View->UsedArea());
    (void)View->SheetSelection();
    GrabWindow(View, &Shot);
    View->SetSheet(nullptr);
    return 0;
}
