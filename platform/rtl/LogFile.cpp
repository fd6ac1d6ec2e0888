#include "platform/rtl/LogFile.h"

#include "platform/rtl/Files.h"

#include <sys/file.h>

#include <cerrno>
#include <ctime>

namespace {

/// Waits up to two seconds for the log's lock: a copy stopped in the middle
/// of its entry must not stop the others' log, which then goes on without
/// it. Whether it was had.
bool LockLog(int Handle)
{
    constexpr int WaitMs = 2000;
    constexpr int PollMs = 1;
    for (int Waited = 0; Waited <= WaitMs; Waited += PollMs) {
        if (::flock(Handle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const timespec Pause{0, PollMs * 1000000L};
        ::nanosleep(&Pause, nullptr);
    }
    return false;
}

}  // namespace

AnsiString ProgramLogFileName(const AnsiString& Folder, const AnsiString& ProgramName)
{
    return ResolveFileNameCase(IncludeTrailingPathDelimiter(Folder) + ProgramName + ".log");
}

TLogAppend AppendLogEntry(const AnsiString& FileName, const AnsiString& Entry)
{
    // Read for the last byte only: every write goes to the end. A log that
    // may be written but not read still takes its entries, as they come.
    int Handle = CreateFile(FileName, GENERIC_READ | FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (Handle < 0)
        Handle = CreateFile(FileName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_ALWAYS);
    if (Handle < 0)
        return TLogAppend::NotOpened;
    // A last line cut short (a full disk) or foreign bytes at the end would
    // take the entry's start: it begins a line of its own, in the same
    // write. An empty file, or one that cannot be read back, needs none.
    // Another copy of the program may be in the middle of its own entry:
    // the copies take turns from the look at the end to the write (the lock
    // goes with the handle).
    (void)LockLog(Handle);
    char Last = '\n';
    if (FileSeek(Handle, -1, 2) < 0 || FileRead(Handle, &Last, 1) != 1)
        Last = '\n';
    const AnsiString Text = Last == '\n' ? Entry : "\r\n" + Entry;
    const bool Written = FileWrite(Handle, Text.Data(), Text.Length()) == Text.Length();
    const DWORD Error = GetLastError();
    FileClose(Handle);
    SetLastError(Error);
    return Written ? TLogAppend::Done : TLogAppend::NotWritten;
}
