// The log, the program's own error and the shared program ini.

#include "common/base/Funcs.h"

#include "common/base/FuncsPrivate.h"
#include "common/base/IniFiles.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LogFile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysConst.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <vector>

TLogHook gLogHook = nullptr;

namespace {

TLogFailureNotice gLogFailureNotice = nullptr;
/// Whether the notice was given since it was set.
bool gLogFailureTold = false;

/// The program ini; created by GetAppIniFile, freed by FreeAppIniFile.
TIniFile* gAppIniFile = nullptr;

/// The text of a log entry of Kind: the prefix and the quoted text for
/// kinds 2..8.
AnsiString KindText(const AnsiString& Text, Integer Kind)
{
    static const char* const Prefixes[] = {
        "Лог.ошибка:"_c, "Ошибка:"_c, "Предупр.:"_c, "ErrMess:"_c,
        "Внимание:"_c,   "Запрос:"_c, "Ответ:"_c,
    };
    if (Kind >= 9)
        return "";
    if (Kind < 2)
        return Text;
    return AnsiString(Prefixes[Kind - 2]) + "\"" + Text + "\"";
}

/// The lines of Text split at CR LF, LF or CR, as a string list takes text.
std::vector<AnsiString> SplitLines(const AnsiString& Text)
{
    std::vector<AnsiString> Lines;
    AnsiString Line;
    const Integer Len = Text.Length();
    for (Integer I = 1; I <= Len; ++I) {
        const char C = Text[I];
        if (C != '\r' && C != '\n') {
            Line += C;
            continue;
        }
        if (C == '\r' && I < Len && Text[I + 1] == '\n')
            ++I;
        Lines.push_back(Line);
        Line = "";
    }
    if (!Line.IsEmpty())
        Lines.push_back(Line);
    return Lines;
}

/// The entry's text: blank lines dropped, the rest joined by CR LF and
/// indented by a tab after the first, trailing line ends and blanks cut.
AnsiString EntryText(const AnsiString& Text)
{
    AnsiString Joined;
    for (const AnsiString& Line : SplitLines(Text)) {
        if (IsBlank(Line))
            continue;
        if (!Joined.IsEmpty())
            Joined += "\r\n";
        Joined += Line;
    }
    while (Joined.Length() > 1) {
        const char Last = Joined[Joined.Length()];
        if (Last != '\r' && Last != '\n' && Last != ' ')
            break;
        Joined.SetLength(Joined.Length() - 1);
    }
    return StringReplace(Joined, "\r\n", "\r\n\t", rfReplaceAll);
}

} // namespace

void LogMessage(const AnsiString& Text, Integer Kind)
{
    if (gLogHook)
        CallLogHook(UnescapeNewLines(Text), Kind);
}

void CallLogHook(const AnsiString& Text, Integer Kind)
{
    const TLogHook Hook = gLogHook;
    if (!Hook)
        return;
    try {
        Hook(KindText(Text, Kind), Kind);
    } catch (const std::exception& E) {
        // Logging never fails its caller. The failure is reported with the
        // hook switched off, so that reporting it cannot log again.
        gLogHook = nullptr;
        const AnsiString Reason(E.what());
        std::fprintf(stderr, "log: %s\n", Reason.ToUtf8().c_str());
        if (gLogFailureNotice && !gLogFailureTold) {
            gLogFailureTold = true;
            gLogFailureNotice(Format("Журнал программы не записывается, программа продолжает "
                                     "работу без него:\\n%s"_a,
                                     {Reason}));
        }
        gLogHook = Hook;
    }
}

void WriteLogFile(const AnsiString& Text, Integer Kind)
{
    (void)Kind;
    const AnsiString Entry = DateTimeToStr(Now()) + ": " + EntryText(Text) + "\r\n";
    const AnsiString Name = GetLogFileName();
    // Two copies of the program started in one folder write one log: each
    // entry goes to the end as the file is at its write, and a first entry
    // creates the file without emptying one the other copy has just made.
    const TLogAppend Result = AppendLogEntry(Name, Entry);
    if (Result == TLogAppend::NotOpened)
        throw EInOutError(Format("Не удается открыть файл \"%s\": %s"_a,
                                 {Name, SysErrorMessage(GetLastError())}));
    if (Result == TLogAppend::NotWritten)
        throw EInOutError(
            Format("Ошибка записи в файл \"%s\": %s"_a, {Name, SysErrorMessage(GetLastError())}));
}

void SetLogFailureNotice(TLogFailureNotice Notice)
{
    gLogFailureNotice = Notice;
    gLogFailureTold = false;
}

void InstallDefaultLogHook()
{
    gLogHook = WriteLogFile;
}

void SetLogFileName(const AnsiString& Name)
{
    // A folder copied from a Windows installation may spell the name in
    // another case ("PRICETAGS.LOG"): its entries go on in that file.
    CachedNames().LogFileName =
        Name.IsEmpty() ? ProgramLogFileName(GetStartDir(), GetExeName()) : Name;
}

AnsiString GetLogFileName()
{
    if (CachedNames().LogFileName.IsEmpty())
        SetLogFileName("");
    return CachedNames().LogFileName;
}

void RaiseAppError(const AnsiString& Text)
{
    LogMessage(Text, 3);
    throw EAppException(UnescapeNewLines(Text));
}

AnsiString GetAppIniName()
{
    FuncsNames& Names = CachedNames();
    // A folder copied from a Windows installation may spell the name in
    // another case ("PRICETAGS.INI"); its settings are the shop's.
    if (Names.AppIniName.IsEmpty())
        Names.AppIniName = ResolveFileNameCase(GetStartDir() + GetExeName() + ".ini");
    return Names.AppIniName;
}

TIniFile* GetAppIniFile()
{
    if (!gAppIniFile)
        gAppIniFile = new TIniFile(GetAppIniName());
    return gAppIniFile;
}

namespace {

/// The program ini, created anew on a file that is missing now; the
/// reason when that fails too ('' when it opened).
AnsiString ReopenAppIniFile()
{
    try {
        (void)GetAppIniFile();
        return AnsiString();
    } catch (const Exception& E) {
        return E.Message;
    } catch (const std::bad_alloc&) {
        return SOutOfMemory;
    }
}

}  // namespace

AnsiString SetFileAside(const AnsiString& Name)
{
    // A damaged file put aside before may be all that is left of the work
    // it held: each later one takes a name of its own. A folder of the
    // name stops the search, and the rename onto it fails.
    constexpr int MaxNumber = 999;
    for (int Number = 0; Number <= MaxNumber; ++Number) {
        const AnsiString Bad = Name + ".bad" + (Number == 0 ? AnsiString() : IntToStr(Number));
        if (FileExists(Bad))
            continue;
        return RenameFileReplacing(Name, Bad) ? Bad : AnsiString();
    }
    return AnsiString();
}

AnsiString OpenAppIniFile()
{
    const AnsiString Name = GetAppIniName();
    const AnsiString Short = ExtractFileName(Name);
    // Every setting of the program is read from this file: one that cannot
    // be read is refused here once, instead of at each of them (and at the
    // message window's fonts, which then could not show the error).
    const AnsiString Reason = ReopenAppIniFile();
    if (!Reason.IsEmpty()) {
        const AnsiString Bad = SetFileAside(Name);
        if (!Bad.IsEmpty() && ReopenAppIniFile().IsEmpty())
            return Format("Файл настроек \"%s\" не прочитан и отложен как %s, программа "
                          "начинает работу с настройками по умолчанию:\\n%s"_a,
                          {Short, ExtractFileName(Bad), Reason});
        // It stays where it is: the settings of this run live in memory
        // and are never written over it.
        gAppIniFile = TIniFile::OpenUnread(Name).release();
        return Format("Файл настроек \"%s\" не прочитан и не может быть отложен: программа "
                      "работает с настройками по умолчанию и не запишет их поверх него:\\n%s"_a,
                      {Short, Reason});
    }
    const int Lost = gAppIniFile->LostLines();
    if (Lost == 0)
        return AnsiString();
    // Random bytes, or a file damaged otherwise: what could be read stays
    // in use, and the file as it was is kept aside before the settings are
    // written over it.
    const AnsiString Bad = SetFileAside(Name);
    if (Bad.IsEmpty()) {
        gAppIniFile->DetachFromFile();
        return Format("Файл настроек \"%s\" поврежден (строк, которые не являются "
                      "настройками: %d) и не может быть отложен: настройки этого сеанса не "
                      "будут записаны поверх него"_a,
                      {Short, Lost});
    }
    try {
        gAppIniFile->UpdateFile();
    } catch (const Exception& E) {
        // Written again at the end of the run; the copy aside is whole.
        LogMessage(E.Message, 3);
    }
    return Format("Файл настроек \"%s\" поврежден (строк, которые не являются настройками: "
                  "%d). Он отложен как %s, прочитанные из него настройки сохранены"_a,
                  {Short, Lost, ExtractFileName(Bad)});
}

void FreeAppIniFile()
{
    // Freeing writes the file; the pointer is cleared first so that a failed
    // write does not leave a freed object behind.
    std::unique_ptr<TIniFile> Ini(gAppIniFile);
    gAppIniFile = nullptr;
}
