// The EMF record library as the metafile code loads it: a library that is
// missing or lacks a function the code calls gives an error naming the
// library and the loader's reason.

#include "platform/winapi/EmfLibrary.h"

#include <gtest/gtest.h>

struct LibraryCase {
    const char* File;
    const char* Error;   // the whole text, or its start when Reason is given
    const char* Reason;  // how the loader's reason ends; null for the whole text
};

const LibraryCase LibraryCases[] = {
    // The record library itself serves.
    {"libuemf.so.0", "", nullptr},
    // A library that is not there.
    {"libpricetags-missing.so.0",
        "Не удалось загрузить библиотеку libpricetags-missing.so.0: libpricetags-missing.so.0: "
        "cannot open shared object file: No such file or directory",
        nullptr},
    // A library without the functions: the first one missing is named.
    {"libz.so.1", "Не удалось загрузить библиотеку libz.so.1: ", ": undefined symbol: colorref3_set"},
};

TEST(EmfLibrary, ErrorNamesTheLibraryAndTheReason)
{
    for (const LibraryCase& C : LibraryCases) {
        SCOPED_TRACE(C.File);
        const std::string Error = EmfLibraryError(C.File).ToUtf8();
        if (!C.Reason) {
            EXPECT_EQ(Error, C.Error);
            continue;
        }
        EXPECT_TRUE(Error.starts_with(C.Error)) << Error;
        EXPECT_TRUE(Error.ends_with(C.Reason)) << Error;
    }
}
