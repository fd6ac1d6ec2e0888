#pragma once

// The program's log: its name in a folder and the append of one entry.

#include "platform/rtl/AnsiString.h"

/// The log of the program ProgramName in Folder: "<ProgramName>.log", as
/// the folder spells it already (one copied from Windows may hold
/// "PRICETAGS.LOG": its entries go on there).
[[nodiscard]] AnsiString ProgramLogFileName(const AnsiString& Folder,
                                            const AnsiString& ProgramName);

/// How AppendLogEntry ended.
enum class TLogAppend { Done, NotOpened, NotWritten };

/// Appends Entry (ending in a line break) to the log FileName, created when
/// missing, in one write at the file's end as it is at that write (another
/// process may write the same log). A log whose last line has no line break
/// gets one first, so that the entry starts a line of its own.
/// GetLastError tells a failure.
[[nodiscard]] TLogAppend AppendLogEntry(const AnsiString& FileName, const AnsiString& Entry);
