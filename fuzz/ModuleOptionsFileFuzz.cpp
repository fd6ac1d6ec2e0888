// Options files read the way eldata-pack reads them: any bytes must set
// the options they name or stop with a clear error at the first line it
// cannot use, and the options must then still stream out and back.

#include "exceptionlog/ModuleOptions.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TRazuroModuleOptions Options;
    try {
        ReadOptionsText(Options, std::string(reinterpret_cast<const char*>(Data), Size),
                        "fuzz.txt");
    } catch (const Exception&) {
        // A clear error: the lines before it stay applied.
    }
    TMemoryStream Stream;
    Options.SaveToStream(&Stream);
    Stream.SetPosition(0);
    TRazuroModuleOptions Back;
    Back.LoadFromStream(&Stream, CurrentDataVersion);
    return 0;
}
