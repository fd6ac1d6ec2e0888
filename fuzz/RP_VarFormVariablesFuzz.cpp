// The Variables text of a template, as the designer's variable picker reads
// it into sections and variables and words each variable's help line: any
// bytes end in a list, never a crash, a hang or a huge allocation.

#include "common/reports/RP_VarForm.h"

#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TStringList Lines;
    Lines.SetText(AnsiString(std::string_view(reinterpret_cast<const char*>(Data), Size)));
    try {
        const std::vector<VarSection> Sections = ParseVariables(&Lines);
        for (const VarSection& S : Sections)
            for (const VarEntry& E : S.Vars)
                (void)VariableHelp(E);
    } catch (const Exception&) {
        // A clean refusal.
    }
    return 0;
}
