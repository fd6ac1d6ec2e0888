#include "platform/rtl/LogFile.h"

#include "platform/rtl/Files.h"

AnsiString ProgramLogFileName(const AnsiString& Folder, const AnsiString& ProgramName)
{
    return ResolveFileNameCase(IncludeTrailingPathDelimiter(Folder) + ProgramName + ".log");
}

TLogAppend AppendLogEntry(const AnsiString& FileName, const AnsiString& Entry)
{
    const int Handle =
        CreateFile(FileName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (Handle < 0)
        return TLogAppend::NotOpened;
    const bool Written = FileWrite(Handle, Entry.Data(), Entry.Length()) == Entry.Length();
    const DWORD Error = GetLastError();
    FileClose(Handle);
    SetLastError(Error);
    return Written ? TLogAppend::Done : TLogAppend::NotWritten;
}
