// The column-layout string of the application's string tree, as a window
// restores it from the settings file: any bytes are applied or ignored,
// never a crash, a hang or a huge allocation, and the tree then writes a
// layout string of its own again. A clean Exception passes.

#include "common/vtree/YLDVirtualTreeComponents.h"

#include "fuzz/FuzzGui.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    StartGuiOnce("VTreeLayoutStringFuzz");
    // The settings window's keyword tree: three columns tagged 99, 1 and 2.
    auto Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 640, 380);
    auto* Tree = new Tyl_VirtualStringTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(8, 8, 616, 354);
    const int Tags[] = {99, 1, 2};
    const int Widths[] = {30, 150, 300};
    for (int I = 0; I < 3; ++I) {
        TVirtualTreeColumn* C = Tree->Header()->Columns()->Add();
        C->SetTag(Tags[I]);
        C->SetWidth(Widths[I]);
    }
    try {
        Tree->SetStateStatusStr(
            AnsiString(std::string_view(reinterpret_cast<const char*>(Data), Size)));
    } catch (const Exception&) {
        // A clean refusal (the developer's diagnostics).
    }
    (void)Tree->GetStateStatusStr();
    return 0;
}
