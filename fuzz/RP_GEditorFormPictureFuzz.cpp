// The picture editor's loading of a bitmap file the operator chose: any
// bytes end in a picture shown in the editor or the editor's refusal, never
// a crash, a hang or a huge allocation.

#include "common/reports/RP_GEditorForm.h"

#include "fuzz/FuzzGui.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    StartGuiOnce("RP_GEditorFormPictureFuzz");
    // One editor and one file for the process: the bytes go through the
    // file, as the editor reads what the operator picked.
    static TGEditorForm* Editor = new TGEditorForm(nullptr);
    static const ScratchFile Scratch("pricetags-picture-fuzz-", ".bmp");
    const std::string& File = Scratch.Path();
    {
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }
    try {
        Editor->LoadPicture(AnsiString::FromUtf8(File));
    } catch (const Exception&) {
        // The editor's refusal, shown to the operator.
    }
    return 0;
}
