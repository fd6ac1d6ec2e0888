// Form streams that hold the program's trees, read the way the class
// library reads a form: any bytes end in a form with its trees or a clean
// error, never a crash, a read past the data or a huge allocation.

#include "common/vtree/VTreeScaling.h"

#include "fuzz/FuzzGui.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

/// Passes over properties nobody knows, so the fuzzer reaches the value
/// skipping as well as the reading.
struct SkipUnknown {
    void OnError(TReader*, const AnsiString&, bool& Handled) { Handled = true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    StartGuiOnce("VTreeFormStreamFuzz");
    static const bool Registered = [] {
        RegisterTreeClasses();
        return true;
    }();
    (void)Registered;
    MemoryBlockStream Stream(Data, Size);
    SkipUnknown Skip;
    auto Root = std::make_unique<TForm>(nullptr, 0);
    try {
        TReader Reader(&Stream);
        Reader.OnError = TReaderError(&Skip, &SkipUnknown::OnError);
        Reader.ReadRootComponent(Root.get());
    } catch (const Exception&) {
        // A clean read error.
    }
    return 0;
}
