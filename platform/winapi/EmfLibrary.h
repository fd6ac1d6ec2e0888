#pragma once

// The EMF record library, which the metafile code calls to build and check
// records: loaded on first use, not at the program's start.

#include "platform/rtl/AnsiString.h"

/// Loads the library the first time (thread-safe) and keeps it for the
/// run. Raises EInvalidGraphicOperation "Не удалось загрузить библиотеку
/// libuemf.so.0: " and the loader's reason when it is missing or lacks a
/// function the metafile code calls; so does every call after that, and
/// every call of a function of it.
void LoadEmfLibrary();

/// Why the library at File could not serve as the record library (the text
/// LoadEmfLibrary raises), '' when it could. Loads and unloads File; the
/// program's own library is left as it is.
AnsiString EmfLibraryError(const char* File);
