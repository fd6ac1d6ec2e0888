// A template's options as the designer's options dialog shows them and
// takes them back: any bytes end in a template whose options the dialog
// fills and confirms, or in a clean load error; never a crash, a hang or a
// huge allocation.

#include "common/reports/RP_OptForm.h"

#include "common/reports/RP_Document.h"
#include "fuzz/FuzzGui.h"
#include "platform/classes/Streams.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    StartGuiOnce("RP_OptFormTemplateFuzz");
    // The dialog is confirmed as it was filled.
    static const ModalHookScope Confirm([](TCustomForm& Form) { Form.SetModalResult(mrOk); });
    MemoryBlockStream Stream(Data, Size);
    TDocument Doc(nullptr);
    // One page a run, chosen by the input's length: a dialog is slow to
    // make, and over many inputs each page comes first.
    const int Pages[] = {OptPageDocument, OptPageSheet, OptPageDesigner};
    try {
        Doc.LoadFromAnyStream(Stream);
        (void)EditOptions(&Doc, Pages[Size % 3]);
    } catch (const Exception&) {
        // A clean load error, or the dialog's own refusal of a value.
    }
    return 0;
}
