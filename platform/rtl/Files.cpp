/*
 * Gives the program a Windows-style file API (error codes, attributes, packed DOS dates, share
 * modes, find records) built on POSIX calls. The program's CP1251 names go through SysFileName to
 * reach the disk, and come back through FileNameOfSys. Each path part is stored either as UTF-8 or
 * as raw CP1251 bytes, and the code picks whichever form is found on disk. Failing calls record a
 * Windows error code in a thread-local last error, which GetLastError and RaiseLastOSError read.
 * CreateFile keeps a process-wide table of open descriptors so that share modes hold between this
 * process's handles, and FileClose removes each entry. SetFolderFault arms a simulated EACCES or
 * ENOSPC for one folder; the entry-changing calls, CreateFile and FileWrite consult it.
 */
#include "platform/rtl/Files.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

extern char** environ;

namespace {

// Thread-local, so each thread reads back only the errors of its own calls.
thread_local DWORD LastError = ERROR_SUCCESS;

std::string Sys(const AnsiString& Name)
{
    return SysFileName(Name);
}

AnsiString FromSys(const std::string& Name)
{
    return FileNameOfSys(Name);
}

// An empty part counts as UTF-8 because the loop never runs; any byte sequence NextUtf8 rejects
// makes the whole part non-UTF-8.
bool IsUtf8(std::string_view Part)
{
    size_t I = 0;
    char32_t C = 0;
    while (I < Part.size())
        if (!cp1251::NextUtf8(Part, I, C))
            return false;
    return true;
}

bool Exists(const std::string& Name)
{
    struct stat St {};
    // lstat rather than stat, so a symbolic link that leads nowhere still counts as existing.
    return ::lstat(Name.c_str(), &St) == 0;
}

/// Calls F with each part of Name between delimiters ('' parts included)
/// and whether a delimiter follows it.
template <typename F>
void ForEachPart(std::string_view Name, F&& Each)
{
    // Example: "a//b/" yields "a" (true), "" (true), "b" (true) and a final "" (false), so a
    // trailing delimiter always produces an empty last part.
    size_t Start = 0;
    for (;;) {
        const size_t End = Name.find(PathDelim, Start);
        if (End == std::string_view::npos) {
            Each(Name.substr(Start), false);
            return;
        }
        Each(Name.substr(Start, End - Start), true);
        Start = End + 1;
    }
}

/// Whether the folder part of Name exists (the current folder when the
/// name has none).
bool ParentExists(const AnsiString& Name)
{
    const AnsiString Dir = ExtractFileDir(Name);
    if (Dir.IsEmpty())
        return true;
    struct stat St {};
    return ::stat(Sys(Dir).c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

/// Records errno as the last error; a missing name whose folder is missing
/// too is ERROR_PATH_NOT_FOUND, as the system reports it.
DWORD FailWith(int Errno, const AnsiString& Name)
{
    // Example: opening "/no/such/x" gives ENOENT, hence ERROR_FILE_NOT_FOUND; because "/no/such"
    // is not a folder the code becomes ERROR_PATH_NOT_FOUND.
    DWORD Code = Win32ErrorOfErrno(Errno);
    if (Code == ERROR_FILE_NOT_FOUND && !ParentExists(Name))
        Code = ERROR_PATH_NOT_FOUND;
    LastError = Code;
    return Code;
}

DWORD Fail(DWORD Code)
{
    LastError = Code;
    return Code;
}

bool HasNoWriteBits(const struct stat& St)
{
    return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

Integer AttrOf(const AnsiString& Name, const struct stat& St)
{
    Integer Attr = 0;
    if (S_ISDIR(St.st_mode))
        Attr |= faDirectory;
    else
        Attr |= faArchive;
    if (HasNoWriteBits(St))
        Attr |= faReadOnly;
    // AnsiString indexes from 1, so Name[1] is the first character and a name starting with a dot
    // is reported as hidden.
    if (!Name.IsEmpty() && Name[1] == '.')
        Attr |= faHidden;
    return Attr;
}

TDateTime LocalDateTimeOf(time_t Seconds)
{
    tm Local{};
    localtime_r(&Seconds, &Local);
    // tm_year counts from 1900 and tm_mon from 0; milliseconds are always 0 because only whole
    // seconds are passed in.
    return EncodeDate(Word(Local.tm_year + 1900), Word(Local.tm_mon + 1), Word(Local.tm_mday))
         + EncodeTime(Word(Local.tm_hour), Word(Local.tm_min), Word(Local.tm_sec), 0);
}

/// Seconds since the epoch of a local date and time; false when the date
/// cannot be represented.
bool TimeOfLocal(TDateTime DateTime, time_t& Seconds)
{
    Word Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    DecodeDate(DateTime, Year, Month, Day);
    DecodeTime(DateTime, Hour, Min, Sec, MSec);
    tm Local{};
    Local.tm_year = Year - 1900;
    Local.tm_mon = Month - 1;
    Local.tm_mday = Day;
    Local.tm_hour = Hour;
    Local.tm_min = Min;
    Local.tm_sec = Sec;
    // -1 lets mktime decide for itself whether daylight saving applies at that local time.
    Local.tm_isdst = -1;
    Seconds = mktime(&Local);
    return Seconds != time_t(-1);
}

/// Packed DOS date of a time in seconds; file times keep whole seconds.
Integer FileDateOf(time_t Seconds)
{
    return DateTimeToFileDate(LocalDateTimeOf(Seconds));
}

/// The system's file time: 100-nanosecond steps since 1601-01-01 UTC.
Int64 FileTimeOf(const timespec& T)
{
    // The seconds between 1601-01-01 and 1970-01-01. Example: tv_sec 0 and tv_nsec 0 give
    // 11644473600 * 10000000 = 116444736000000000.
    constexpr Int64 EpochDelta = 11644473600LL;
    return (Int64(T.tv_sec) + EpochDelta) * 10000000 + T.tv_nsec / 100;
}

// ---- injected faults ---------------------------------------------------------------

/// The folder fault of SetFolderFault; Errno 0 when there is none. The
/// handles opened for writing inside the folder are kept, so that their
/// writes can run out of room.
struct FolderFault {
    std::mutex Lock;
    std::atomic<bool> On{false};
    std::string Folder;  // absolute, with a trailing delimiter
    int Errno = 0;
    // Bytes that handles in Handles may still write; RoomFor lowers it with each write.
    Int64 RoomLeft = 0;
    // Filled by CreateFile for write opens made while an ENOSPC fault covers the file; emptied by
    // FileClose and by each SetFolderFault.
    std::set<int> Handles;
};

FolderFault& Fault()
{
    // Never destroyed, so calls made while static objects are torn down still find the state.
    static FolderFault* const Instance = new FolderFault;
    return *Instance;
}

/// The errno of the fault for an entry named Name, 0 when it lies outside
/// the folder (or there is no fault).
int FaultFor(const AnsiString& Name)
{
    FolderFault& F = Fault();
    if (!F.On.load(std::memory_order_relaxed))
        return 0;
    // Names are made absolute so that relative names compare against the absolute folder. The
    // prefix test includes the trailing delimiter, so "/a/bc" is outside folder "/a/b/", and so is
    // the folder's own name "/a/b".
    const std::string Full = Sys(ExpandFileName(Name));
    const std::lock_guard<std::mutex> Lock(F.Lock);
    // The lock keeps Folder and Errno consistent with a concurrent SetFolderFault.
    return Full.compare(0, F.Folder.size(), F.Folder) == 0 ? F.Errno : 0;
}

/// Whether changing the entries of Name's folder fails by the fault; sets
/// the last error when it does.
bool EntryChangeRefused(const AnsiString& Name)
{
    // Only an EACCES fault refuses deletes, renames and folder removal; an ENOSPC fault lets them
    // through.
    if (FaultFor(Name) != EACCES)
        return false;
    FailWith(EACCES, Name);
    return true;
}

/// Count bytes to be written to Handle: fewer when the fault's room runs out.
size_t RoomFor(int Handle, size_t Count)
{
    FolderFault& F = Fault();
    if (!F.On.load(std::memory_order_relaxed))
        return Count;
    const std::lock_guard<std::mutex> Lock(F.Lock);
    if (F.Errno != ENOSPC || F.Handles.count(Handle) == 0)
        return Count;
    // Example: RoomLeft 10 and Count 25 allow 10 bytes and leave RoomLeft 0; the next call returns
    // 0, and FileWrite reports ERROR_DISK_FULL.
    const size_t Room = size_t(std::max<Int64>(F.RoomLeft, 0));
    const size_t Allowed = std::min(Count, Room);
    F.RoomLeft -= Int64(Allowed);
    return Allowed;
}

// ---- share modes between this process's handles ------------------------------------

struct OpenHandle {
    // Device and inode identify the file whatever name it was opened by, so share checks catch
    // opens through links and other spellings.
    dev_t Dev = 0;
    ino_t Ino = 0;
    DWORD Access = 0;
    DWORD Share = 0;
};

/// The handles of this process opened through CreateFile, by descriptor.
struct HandleTable {
    std::mutex Lock;
    // Keyed by descriptor; CreateFile adds an entry after a successful open, and FileClose removes
    // it.
    std::map<int, OpenHandle> Handles;
};

HandleTable& Handles()
{
    static HandleTable Table;
    return Table;
}

/// Whether an open with Access and Share may stand beside an open handle.
bool Compatible(const OpenHandle& Open, DWORD Access, DWORD Share)
{
    // The check runs both ways: the new access must be allowed by the open handle's share, and the
    // open handle's access by the new share. Example: a handle open for reading with
    // FILE_SHARE_READ turns away a GENERIC_WRITE open at the second test.
    if ((Access & GENERIC_READ) && !(Open.Share & FILE_SHARE_READ))
        return false;
    if ((Access & GENERIC_WRITE) && !(Open.Share & FILE_SHARE_WRITE))
        return false;
    if ((Open.Access & GENERIC_READ) && !(Share & FILE_SHARE_READ))
        return false;
    if ((Open.Access & GENERIC_WRITE) && !(Share & FILE_SHARE_WRITE))
        return false;
    return true;
}

// ---- masks -------------------------------------------------------------------------

/// '*' any run, '?' one character; both texts already upper-cased.
bool MatchesMask(std::string_view Name, std::string_view Mask)
{
    // On a mismatch after a star, matching restarts with the star taking one more character.
    // Example: for "ABC.TXT" against "*.TXT", the star grows to "ABC" before ".TXT" matches.
    size_t N = 0, M = 0;
    size_t StarM = std::string_view::npos, StarN = 0;
    while (N < Name.size()) {
        if (M < Mask.size() && (Mask[M] == '?' || Mask[M] == Name[N])) {
            ++N;
            ++M;
        } else if (M < Mask.size() && Mask[M] == '*') {
            StarM = M++;
            StarN = N;
        } else if (StarM != std::string_view::npos) {
            M = StarM + 1;
            N = ++StarN;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the mask match the empty rest, so "ABC" matches "ABC*".
    while (M < Mask.size() && Mask[M] == '*')
        ++M;
    return M == Mask.size();
}

/// Entry names of a folder (without "." and ".."), in byte order; false
/// with errno set when the folder cannot be read.
bool ListFolder(const AnsiString& Dir, std::vector<AnsiString>& Names)
{
    // An empty folder name lists the current folder, which lets ExtractFilePath results without a
    // path be used directly.
    DIR* D = opendir(Dir.IsEmpty() ? "." : Sys(Dir).c_str());
    if (!D)
        return false;
    while (dirent* E = readdir(D)) {
        const std::string Name = E->d_name;
        if (Name == "." || Name == "..")
            continue;
        Names.push_back(FromSys(Name));
    }
    closedir(D);
    // Sorting makes FindFirst and ResolveFileNameCase independent of the order in which readdir
    // returns entries.
    std::sort(Names.begin(), Names.end());
    return true;
}

} // namespace

// ---- names on disk -----------------------------------------------------------------

std::string SysFileName(const AnsiString& FileName)
{
    const std::string_view Name(FileName.c_str(), size_t(FileName.Length()));
    std::string Utf8 = cp1251::ToUtf8(Name);
    // A name of ASCII alone, or one that exists as it is written, is the
    // name; only the rest may hold parts written in CP1251 bytes.
    const bool Ascii = std::none_of(Name.begin(), Name.end(), [](char C) { return C & 0x80; });
    if (Ascii || Exists(Utf8))
        return Utf8;
    std::string Out;
    // Each part is taken in its UTF-8 form unless that form is missing under the prefix built so
    // far while the raw CP1251 bytes exist there. This way, a folder stored in CP1251 can hold
    // entries stored in UTF-8, and the reverse.
    ForEachPart(Name, [&Out](std::string_view Part, bool Delim) {
        const std::string Written = Out + cp1251::ToUtf8(Part);
        std::string Raw = Out;
        Raw += Part;
        // Written equals Raw only for an ASCII part, which skips both stat calls; a name missing
        // in both forms ends up in UTF-8, so new files are created in UTF-8.
        Out = Written != Raw && !Exists(Written) && Exists(Raw) ? std::move(Raw) : Written;
        if (Delim)
            Out += PathDelim;
    });
    return Out;
}

AnsiString FileNameOfSys(std::string_view Name)
{
    // A name that decodes as UTF-8 throughout is converted whole; otherwise each part is decoded
    // on its own, and parts that are not UTF-8 are kept byte for byte as CP1251.
    if (IsUtf8(Name))
        return AnsiString::FromUtf8(Name);
    std::string Out;
    ForEachPart(Name, [&Out](std::string_view Part, bool Delim) {
        Out += IsUtf8(Part) ? cp1251::FromUtf8(Part) : std::string(Part);
        if (Delim)
            Out += PathDelim;
    });
    return AnsiString(Out);
}

bool SysFileNameFits(std::string_view Name)
{
    bool Fits = true;
    ForEachPart(Name, [&Fits](std::string_view Part, bool) {
        // A part that is not UTF-8 is already in CP1251 and counts as fitting; a UTF-8 part fits
        // only if FitsCodePage accepts every character, and one failing part makes the whole name
        // not fit.
        Fits = Fits && (!IsUtf8(Part) || cp1251::FitsCodePage(Part));
    });
    return Fits;
}

// ---- error codes -----------------------------------------------------------------

DWORD GetLastError()
{
    return LastError;
}

void SetLastError(DWORD Code)
{
    LastError = Code;
}

// Unlisted errno values become ERROR_GEN_FAILURE. ENOENT always maps to ERROR_FILE_NOT_FOUND here;
// FailWith turns it into ERROR_PATH_NOT_FOUND where the folder is missing.
DWORD Win32ErrorOfErrno(int Errno)
{
    switch (Errno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // A folder found where a file is expected is reported as access denied.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_IO_DEVICE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_GEN_FAILURE;
    }
}

// Codes not listed give an empty text, so RaiseLastOSError's message then ends right after the
// code line.
AnsiString SysErrorMessage(DWORD Code)
{
    // The texts of the Russian system the shops run, which is what the
    // operator saw under every "System Error" of the program.
    switch (Code) {
    case ERROR_SUCCESS: return "Операция успешно завершена"_a;
    case ERROR_INVALID_FUNCTION: return "Неверная функция"_a;
    case ERROR_FILE_NOT_FOUND: return "Не удается найти указанный файл"_a;
    case ERROR_PATH_NOT_FOUND: return "Системе не удается найти указанный путь"_a;
    case ERROR_TOO_MANY_OPEN_FILES: return "Системе не удается открыть файл"_a;
    case ERROR_ACCESS_DENIED: return "Отказано в доступе"_a;
    case ERROR_INVALID_HANDLE: return "Неверный дескриптор"_a;
    case ERROR_NOT_ENOUGH_MEMORY: return "Недостаточно памяти для обработки команды"_a;
    case ERROR_NOT_SAME_DEVICE: return "Системе не удается переместить файл на другой диск"_a;
    case ERROR_NO_MORE_FILES: return "Больше файлов нет"_a;
    case ERROR_WRITE_PROTECT: return "Носитель защищен от записи"_a;
    case ERROR_GEN_FAILURE: return "Присоединенное к системе устройство не работает"_a;
    case ERROR_SHARING_VIOLATION:
        return "Процесс не может получить доступ к файлу, так как этот файл занят другим "
               "процессом"_a;
    case ERROR_LOCK_VIOLATION:
        return "Процесс не может получить доступ к файлу, так как часть этого файла "
               "заблокирована другим процессом"_a;
    case ERROR_HANDLE_EOF: return "Достигнут конец файла"_a;
    case ERROR_FILE_EXISTS: return "Файл существует"_a;
    case ERROR_INVALID_PARAMETER: return "Параметр задан неверно"_a;
    case ERROR_DISK_FULL: return "Недостаточно места на диске"_a;
    case ERROR_INVALID_NAME:
        return "Синтаксическая ошибка в имени файла, имени папки или метке тома"_a;
    case ERROR_NEGATIVE_SEEK:
        return "Попытка переместить указатель на файл перед началом файла"_a;
    case ERROR_DIR_NOT_EMPTY: return "Папка не пуста"_a;
    case ERROR_BUSY: return "Требуемый ресурс занят"_a;
    case ERROR_ALREADY_EXISTS: return "Невозможно создать файл, так как он уже существует"_a;
    case ERROR_FILENAME_EXCED_RANGE:
        return "Имя файла или его расширение имеет слишком большую длину"_a;
    case ERROR_FILE_TOO_LARGE:
        return "Размер файла превышает допустимое ограничение, и файл не может быть "
               "сохранен"_a;
    case ERROR_IO_DEVICE:
        return "Запрос не был выполнен из-за ошибки ввода/вывода на устройстве"_a;
    case ERROR_CANT_RESOLVE_FILENAME: return "Системе не удается разрешить имя файла"_a;
    default: return AnsiString();
    }
}

void RaiseLastOSError()
{
    const DWORD Code = GetLastError();
    // A failure that recorded no error raises the generic unknown-error text rather than a message
    // for code 0.
    if (Code == ERROR_SUCCESS)
        throw EOSError(SUnkOSError);
    // Example: ERROR_ACCESS_DENIED gives "System Error.  Code: 5.\r\n" followed by its text.
    throw EOSError("System Error.  Code: " + IntToStr(Int64(Code)) + ".\r\n"
                   + SysErrorMessage(Code));
}

// ---- program and current folder ---------------------------------------------------

namespace {

/// The system's name of ParamStr(Index); false past the last argument or
/// when the program file cannot be read.
bool SysParamStr(int Index, std::string& Name)
{
    // Index 0 comes from /proc/self/exe rather than from argv[0], so it is the absolute path of
    // the running program file.
    if (Index == 0) {
        std::string Buffer(4096, '\0');
        const ssize_t Len = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
        if (Len <= 0)
            return false;
        // readlink writes no terminating zero, so the buffer is cut to the length it returned.
        Buffer.resize(size_t(Len));
        // A program file replaced or removed while the program runs (an
        // update installed meanwhile) is linked as "<name> (deleted)": the
        // program keeps its own name, and the folders and files named after it.
        static constexpr std::string_view Deleted = " (deleted)";
        struct stat Running {}, Named {};
        // The suffix is stripped only if no file at the full name is the running inode, so a
        // program file really named "x (deleted)" keeps its whole name.
        if (Buffer.ends_with(Deleted) && stat("/proc/self/exe", &Running) == 0
            && !(stat(Buffer.c_str(), &Named) == 0 && Named.st_dev == Running.st_dev
                 && Named.st_ino == Running.st_ino))
            Buffer.resize(Buffer.size() - Deleted.size());
        Name = std::move(Buffer);
        return true;
    }
    if (Index < 0)
        return false;
    std::ifstream In("/proc/self/cmdline", std::ios::binary);
    std::string Arg;
    for (int I = 0; std::getline(In, Arg, '\0'); ++I) {
        if (I == Index) {
            Name = std::move(Arg);
            return true;
        }
    }
    return false;
}

/// The system's name of the current folder; false (the error set) when it
/// cannot be had.
bool SysCurrentDir(std::string& Name)
{
    std::string Buffer(4096, '\0');
    // The buffer doubles each time getcwd reports ERANGE; any other error stops the loop.
    while (!getcwd(Buffer.data(), Buffer.size())) {
        if (errno != ERANGE) {
            // The empty name makes ParentExists return true, so FailWith keeps the code as mapped.
            FailWith(errno, AnsiString());
            return false;
        }
        Buffer.resize(Buffer.size() * 2);
    }
    // getcwd writes a terminated string into the larger buffer; the text is cut at the zero.
    Buffer.resize(Buffer.find('\0'));
    Name = std::move(Buffer);
    return true;
}

}  // namespace

AnsiString ParamStr(int Index)
{
    std::string Name;
    return SysParamStr(Index, Name) ? FromSys(Name) : AnsiString();
}

bool ParamStrFits(int Index)
{
    std::string Name;
    return SysParamStr(Index, Name) && SysFileNameFits(Name);
}

int ParamCount()
{
    std::ifstream In("/proc/self/cmdline", std::ios::binary);
    std::string Arg;
    int Count = 0;
    while (std::getline(In, Arg, '\0'))
        ++Count;
    // argv[0] is not counted; an unreadable or empty command line gives 0.
    return Count > 0 ? Count - 1 : 0;
}

AnsiString GetCurrentDir()
{
    std::string Name;
    return SysCurrentDir(Name) ? FromSys(Name) : AnsiString();
}

bool CurrentDirFits()
{
    std::string Name;
    return SysCurrentDir(Name) && SysFileNameFits(Name);
}

bool SetCurrentDir(const AnsiString& Dir)
{
    if (chdir(Sys(Dir).c_str()) != 0) {
        FailWith(errno, Dir);
        return false;
    }
    return true;
}

// ---- names ---------------------------------------------------------------------

AnsiString ExpandFileName(const AnsiString& FileName)
{
    // Relative names are joined to the current folder. Then "." and empty parts are dropped, and
    // ".." removes the previous part but never climbs above the root. Example: "a/../b/./c/" in
    // "/home" gives "/home/b/c/".
    if (FileName.IsEmpty())
        return AnsiString();
    AnsiString Full = FileName;
    if (FileName[1] != PathDelim)
        Full = IncludeTrailingPathDelimiter(GetCurrentDir()) + FileName;
    std::vector<std::string_view> Parts;
    const std::string_view Text = Full.View();
    size_t Start = 0;
    // The condition uses <= so that the text after the last delimiter is processed as a part too;
    // Start passes the size only after that part.
    while (Start <= Text.size()) {
        size_t End = Text.find(PathDelim, Start);
        if (End == std::string_view::npos)
            End = Text.size();
        const std::string_view Part = Text.substr(Start, End - Start);
        if (Part == "..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Part.empty() && Part != ".") {
            Parts.push_back(Part);
        }
        Start = End + 1;
    }
    std::string Result;
    for (std::string_view Part : Parts) {
        Result += PathDelim;
        Result += Part;
    }
    // A name whose parts all cancel becomes "/", and a trailing delimiter in the input is kept on
    // the result.
    if (Result.empty() || Text.back() == PathDelim)
        Result += PathDelim;
    return AnsiString(std::move(Result));
}

AnsiString ExtractFilePath(const AnsiString& FileName)
{
    // The path keeps its trailing delimiter, and a name without one gives an empty path. Example:
    // "/a/b.txt" gives "/a/".
    const int I = LastDelimiter(AnsiString(PathDelim), FileName);
    return Copy(FileName, 1, I);
}

AnsiString ExtractFileDir(const AnsiString& FileName)
{
    int I = LastDelimiter(AnsiString(PathDelim), FileName);
    if (I > 1 && FileName[I] == PathDelim && FileName[I - 1] != PathDelim)
        --I;
    return Copy(FileName, 1, I);
}

AnsiString ExtractFileName(const AnsiString& FileName)
{
    const int I = LastDelimiter(AnsiString(PathDelim), FileName);
    return Copy(FileName, I + 1, FileName.Length());
}

AnsiString ExtractFileExt(const AnsiString& FileName)
{
    // Whichever of '.' and the delimiter comes last decides, so "a.d/b" has no extension; the
    // result includes the dot, as "x.txt" gives ".txt".
    const int I = LastDelimiter(AnsiString(".") + PathDelim, FileName);
    if (I > 0 && FileName[I] == '.')
        return Copy(FileName, I, FileName.Length());
    return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& FileName, const AnsiString& Extension)
{
    int I = LastDelimiter(AnsiString(".") + PathDelim, FileName);
    // A name without an extension gets Extension appended to the whole name; otherwise everything
    // from the last dot on is replaced.
    if (I == 0 || FileName[I] != '.')
        I = FileName.Length() + 1;
    return Copy(FileName, 1, I - 1) + Extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& S)
{
    if (!S.IsEmpty() && S[S.Length()] == PathDelim)
        return S;
    return S + PathDelim;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& S)
{
    if (!S.IsEmpty() && S[S.Length()] == PathDelim)
        return Copy(S, 1, S.Length() - 1);
    return S;
}

AnsiString ExpandEnvironmentStrings(const AnsiString& S)
{
    // Returns false when no variable matches; an exact match is tried first, so a differently
    // cased duplicate never wins over the exact name.
    const auto Lookup = [](const AnsiString& Name, AnsiString& Value) {
        const std::string Key = Sys(Name);
        if (const char* Exact = std::getenv(Key.c_str())) {
            Value = FromSys(Exact);
            return true;
        }
        // Windows ignores case in variable names.
        for (char** E = environ; E && *E; ++E) {
            const std::string_view Entry(*E);
            const size_t Eq = Entry.find('=');
            // Entries without '=' or with an empty name are skipped.
            if (Eq == std::string_view::npos || Eq == 0)
                continue;
            // Names are compared as CP1251 text ignoring case; the first matching entry in environ
            // wins.
            if (AnsiSameText(FromSys(std::string(Entry.substr(0, Eq))), Name)) {
                Value = FromSys(std::string(Entry.substr(Eq + 1)));
                return true;
            }
        }
        return false;
    };
    // %NAME% is replaced by the variable's value; unknown names, "%%" and an unpaired '%' stay as
    // written. Example: "50%" is unchanged.
    const std::string_view Text = S.View();
    std::string Result;
    size_t P = 0;
    while (P < Text.size()) {
        const size_t Open = Text.find('%', P);
        if (Open == std::string_view::npos) {
            Result += Text.substr(P);
            break;
        }
        Result += Text.substr(P, Open - P);
        const size_t Close = Text.find('%', Open + 1);
        if (Close == std::string_view::npos) {
            Result += Text.substr(Open);
            break;
        }
        const AnsiString Name(Text.substr(Open + 1, Close - Open - 1));
        AnsiString Value;
        if (!Name.IsEmpty() && Lookup(Name, Value))
            Result += Value.Std();
        else
            Result += Text.substr(Open, Close - Open + 1);
        // Scanning resumes after the closing '%', so in "%A%B%" only "%A%" is a reference and "B%"
        // is copied as text.
        P = Close + 1;
    }
    return AnsiString(std::move(Result));
}

AnsiString ResolveFileNameCase(const AnsiString& FileName)
{
    struct stat St {};
    // A name that exists as given is returned unchanged without listing any folder.
    if (FileName.IsEmpty() || ::lstat(Sys(FileName).c_str(), &St) == 0)
        return FileName;
    const std::string_view Text = FileName.View();
    const bool Absolute = Text.front() == PathDelim;
    // Size must exceed 1 so that "/" alone is not treated as having a trailing delimiter.
    const bool Trailing = Text.size() > 1 && Text.back() == PathDelim;
    AnsiString Current = Absolute ? AnsiString(PathDelim) : AnsiString();
    size_t Start = Absolute ? 1 : 0;
    while (Start < Text.size()) {
        size_t End = Text.find(PathDelim, Start);
        if (End == std::string_view::npos)
            End = Text.size();
        const AnsiString Part(Text.substr(Start, End - Start));
        Start = End + 1;
        // Empty parts from doubled delimiters are dropped, so the result has single delimiters.
        if (Part.IsEmpty())
            continue;
        AnsiString Next = Current + Part;
        // A missing part is replaced by the first entry of its folder, in byte order, that equals
        // it ignoring case. If the folder cannot be listed or has no such entry, the original name
        // is returned unchanged.
        if (::lstat(Sys(Next).c_str(), &St) != 0) {
            std::vector<AnsiString> Names;
            if (!ListFolder(Current, Names))
                return FileName;
            const AnsiString Wanted = AnsiUpperCase(Part);
            const auto Found = std::find_if(Names.begin(), Names.end(), [&](const AnsiString& N) {
                return AnsiUpperCase(N) == Wanted;
            });
            if (Found == Names.end())
                return FileName;
            Next = Current + *Found;
        }
        // Current ends with a delimiter throughout the walk; it is removed at the end unless the
        // input had one.
        Current = Next + PathDelim;
    }
    return Trailing ? Current : ExcludeTrailingPathDelimiter(Current);
}

// ---- existence, attributes, dates -----------------------------------------------

bool FileExists(const AnsiString& FileName)
{
    struct stat St {};
    // stat follows links, so a link to a file counts as a file; folders and empty names never do.
    return !FileName.IsEmpty() && ::stat(Sys(FileName).c_str(), &St) == 0
        && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const AnsiString& Name)
{
    struct stat St {};
    return !Name.IsEmpty() && ::stat(Sys(Name).c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

Integer FileGetAttr(const AnsiString& FileName)
{
    struct stat St {};
    if (::stat(Sys(FileName).c_str(), &St) != 0) {
        FailWith(errno, FileName);
        return -1;
    }
    // Attributes come from the last part of the name, taken after any trailing delimiter is
    // removed, so "/x/.cfg/" is still hidden. On failure the result is -1 and the last error is
    // set.
    return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(FileName)), St);
}

Integer FileSetAttr(const AnsiString& FileName, Integer Attr)
{
    const std::string Name = Sys(FileName);
    struct stat St {};
    // Failures return the Windows error code itself rather than -1; success returns 0.
    if (::stat(Name.c_str(), &St) != 0)
        return Integer(FailWith(errno, FileName));
    // Folders are left as they are and report success.
    if (S_ISDIR(St.st_mode))
        return 0;
    // Only the permission bits (07777) are kept for chmod; the file type bits are dropped.
    mode_t Mode = St.st_mode & 07777;
    // Setting read-only clears every write bit; clearing it on a file with none restores only the
    // owner's write bit, and other attribute bits are ignored.
    if (Attr & faReadOnly)
        Mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (HasNoWriteBits(St))
        Mode |= S_IWUSR;
    // chmod is skipped when the mode would not change.
    if (Mode != (St.st_mode & 07777) && ::chmod(Name.c_str(), Mode) != 0)
        return Integer(FailWith(errno, FileName));
    return 0;
}

Integer FileAge(const AnsiString& FileName)
{
    struct stat St {};
    // Folders give -1 just like missing names, without setting the last error.
    if (::stat(Sys(FileName).c_str(), &St) != 0 || S_ISDIR(St.st_mode))
        return -1;
    return FileDateOf(St.st_mtim.tv_sec);
}

bool FileAge(const AnsiString& FileName, TDateTime& FileDateTime)
{
    struct stat St {};
    if (::stat(Sys(FileName).c_str(), &St) != 0 || S_ISDIR(St.st_mode))
        return false;
    FileDateTime = LocalDateTimeOf(St.st_mtim.tv_sec);
    return true;
}

FileStamp FileStampOf(const AnsiString& FileName)
{
    struct stat St {};
    if (::stat(Sys(FileName).c_str(), &St) != 0 || S_ISDIR(St.st_mode))
        return FileStamp();
    return FileStampOf(St);
}

FileStamp FileStampOf(const struct stat& Status)
{
    const auto Nanoseconds = [](const timespec& T) {
        return Int64(T.tv_sec) * 1000000000 + T.tv_nsec;
    };
    // Device and inode change when the file is replaced, size and modification time change with
    // its content, and the change time changes with either; nanoseconds keep close edits apart.
    return FileStamp{Int64(Status.st_dev), Int64(Status.st_ino), Int64(Status.st_size),
                     Nanoseconds(Status.st_mtim), Nanoseconds(Status.st_ctim)};
}

namespace {

/// The access and modification times for a packed DOS date; false when it
/// names no real date.
bool TimesOfFileDate(Integer Age, timespec (&Times)[2])
{
    // Throws nothing: both an impossible packing and a date mktime cannot represent return false.
    time_t Seconds = 0;
    try {
        if (!TimeOfLocal(FileDateToDateTime(Age), Seconds))
            return false;
    } catch (const EConvertError&) {
        // An impossible packing (month 0, hour 25) is a bad argument.
        return false;
    }
    // UTIME_OMIT leaves the access time as it is; the modification time gets whole seconds.
    Times[0].tv_sec = 0;
    Times[0].tv_nsec = UTIME_OMIT;
    Times[1].tv_sec = Seconds;
    Times[1].tv_nsec = 0;
    return true;
}

} // namespace

Integer FileSetDate(const AnsiString& FileName, Integer Age)
{
    timespec Times[2];
    if (!TimesOfFileDate(Age, Times))
        return Integer(Fail(ERROR_INVALID_PARAMETER));
    // Flag 0 follows links, so the target's date changes; the result is 0 or the Windows error
    // code.
    if (utimensat(AT_FDCWD, Sys(FileName).c_str(), Times, 0) != 0)
        return Integer(FailWith(errno, FileName));
    return 0;
}

// ---- folder listing ------------------------------------------------------------

struct TSearchRec::FindState {
    struct Entry {
        AnsiString Name;
        struct stat St;
    };
    // FindFirst collects every match up front, so entries added or removed later do not show
    // during the search.
    std::vector<Entry> Matches;
    // Index of the next match TakeNext hands out.
    size_t Next = 0;
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

namespace {

Integer TakeNext(TSearchRec& F)
{
    TSearchRec::FindState& State = *F.FFind;
    // After the last match, every further call fails with ERROR_NO_MORE_FILES; the state stays
    // until FindClose.
    if (State.Next >= State.Matches.size())
        return Integer(Fail(ERROR_NO_MORE_FILES));
    const TSearchRec::FindState::Entry& E = State.Matches[State.Next++];
    F.Name = E.Name;
    // Folders always report size 0.
    F.Size = S_ISDIR(E.St.st_mode) ? 0 : Int64(E.St.st_size);
    F.Attr = AttrOf(E.Name, E.St);
    F.Time = FileDateOf(E.St.st_mtim.tv_sec);
    F.LastWriteTime = FileTimeOf(E.St.st_mtim);
    return 0;
}

} // namespace

Integer FindFirst(const AnsiString& Path, Integer Attr, TSearchRec& F)
{
    FindClose(F);
    // Hidden, system, volume and folder entries are skipped unless Attr asks for them; archive and
    // read-only entries are always listed. Example: Attr 0 skips folders and names starting with a
    // dot.
    F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    F.FFind = std::make_unique<TSearchRec::FindState>();
    const AnsiString Dir = ExtractFilePath(Path);
    AnsiString Mask = AnsiUpperCase(ExtractFileName(Path));
    // "*.*" becomes "*", so names without a dot match too.
    if (Mask == "*.*")
        Mask = "*";
    // A path ending in a delimiter has no mask and finds nothing.
    if (Mask.IsEmpty())
        return Integer(Fail(ERROR_FILE_NOT_FOUND));
    std::vector<AnsiString> Names;
    if (!ListFolder(Dir, Names)) {
        const int Errno = errno;
        // errno is saved before Fail, and a missing folder reports ERROR_PATH_NOT_FOUND rather
        // than ERROR_FILE_NOT_FOUND.
        return Integer(Fail(Errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorOfErrno(Errno)));
    }
    for (const AnsiString& Name : Names) {
        // Both the name and the mask are upper-cased, so matching ignores case.
        if (!MatchesMask(AnsiUpperCase(Name).View(), Mask.View()))
            continue;
        TSearchRec::FindState::Entry E{Name, {}};
        const std::string Full = Sys(Dir + Name);
        // A link that leads nowhere is listed as the link itself.
        if (::stat(Full.c_str(), &E.St) != 0 && ::lstat(Full.c_str(), &E.St) != 0)
            continue;
        if (AttrOf(Name, E.St) & F.ExcludeAttr)
            continue;
        F.FFind->Matches.push_back(std::move(E));
    }
    if (F.FFind->Matches.empty())
        return Integer(Fail(ERROR_FILE_NOT_FOUND));
    return TakeNext(F);
}

Integer FindNext(TSearchRec& F)
{
    // Also covers FindNext without FindFirst, or after FindClose.
    if (!F.FFind)
        return Integer(Fail(ERROR_NO_MORE_FILES));
    return TakeNext(F);
}

void FindClose(TSearchRec& F)
{
    F.FFind.reset();
}

// ---- files and folders ---------------------------------------------------------

bool DeleteFile(const AnsiString& FileName)
{
    if (EntryChangeRefused(FileName))
        return false;
    const std::string Name = Sys(FileName);
    struct stat St {};
    // lstat, so a link itself is deleted, never its target; links skip the read-only test because
    // their own mode shows write bits.
    if (::lstat(Name.c_str(), &St) != 0) {
        FailWith(errno, FileName);
        return false;
    }
    // As on Windows: a folder or a read-only file is not deleted.
    if (S_ISDIR(St.st_mode) || (!S_ISLNK(St.st_mode) && HasNoWriteBits(St))) {
        Fail(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(Name.c_str()) != 0) {
        FailWith(errno, FileName);
        return false;
    }
    return true;
}

bool RenameFile(const AnsiString& OldName, const AnsiString& NewName)
{
    if (EntryChangeRefused(OldName) || EntryChangeRefused(NewName))
        return false;
    const std::string From = Sys(OldName);
    const std::string To = Sys(NewName);
    // RENAME_NOREPLACE checks and renames in one step; an existing NewName gives EEXIST, reported
    // as ERROR_ALREADY_EXISTS against NewName.
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the kernel or file system lacks the flag; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) {
        FailWith(errno, errno == EEXIST ? NewName : OldName);
        return false;
    }
    // A file system without the no-replace rename: check, then rename.
    struct stat St {};
    // lstat, so even a link leading nowhere at NewName blocks the rename.
    if (::lstat(To.c_str(), &St) == 0) {
        Fail(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (::rename(From.c_str(), To.c_str()) != 0) {
        FailWith(errno, OldName);
        return false;
    }
    return true;
}

bool RenameFileReplacing(const AnsiString& OldName, const AnsiString& NewName)
{
    if (EntryChangeRefused(OldName) || EntryChangeRefused(NewName))
        return false;
    const std::string To = Sys(NewName);
    struct stat St {};
    // As with DeleteFile, a read-only file is not overwritten; an existing target is otherwise
    // replaced in the single rename step.
    if (::lstat(To.c_str(), &St) == 0 && !S_ISDIR(St.st_mode) && !S_ISLNK(St.st_mode)
        && HasNoWriteBits(St)) {
        Fail(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::rename(Sys(OldName).c_str(), To.c_str()) != 0) {
        FailWith(errno, OldName);
        return false;
    }
    return true;
}

AnsiString SaveTempFileName(const AnsiString& FileName, const AnsiString& Suffix)
{
    // Example: "cfg.ini" with ".tmp" in process 1234 gives "cfg.ini.tmp1234"; the process id lets
    // RemoveLeftSaveTempFiles tell a running saver's file from a stale one.
    return FileName + Suffix + IntToStr(Int64(::getpid()));
}

void RemoveLeftSaveTempFiles(const AnsiString& FileName, const AnsiString& Suffix)
{
    // Deletes save files of FileName whose process is gone, as well as the name with the bare
    // suffix and no id.
    const std::string Folder = Sys(ExtractFilePath(FileName));
    const std::string Prefix = Sys(ExtractFileName(FileName) + Suffix);
    DIR* D = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!D)
        return;
    std::vector<std::string> Left;
    while (const dirent* E = ::readdir(D)) {
        const std::string Name = E->d_name;
        if (Name.compare(0, Prefix.size(), Prefix) != 0)
            continue;
        // Names that only start with the prefix followed by other text fail the digit test below
        // and are kept.
        const std::string Id = Name.substr(Prefix.size());
        if (Id.empty()) {
            Left.push_back(Name);
            continue;
        }
        // A process id: digits, no leading zero, well under ten of them.
        if (Id.size() > 9 || Id[0] == '0'
            || Id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // kill() with no signal only asks whether the process is there.
        const pid_t Pid = static_cast<pid_t>(std::stol(Id));
        // kill with signal 0 failing with ESRCH means no such process; EPERM means the process
        // exists under another user, so its file stays, as does this process's own file.
        if (Pid != ::getpid() && ::kill(Pid, 0) != 0 && errno == ESRCH)
            Left.push_back(Name);
    }
    ::closedir(D);
    for (const std::string& Name : Left) {
        const std::string Path = Folder + Name;
        struct stat St {};
        // Only regular files are deleted, and they go through DeleteFile, so read-only files and
        // an EACCES fault still stop the deletion.
        if (::lstat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode))
            DeleteFile(FromSys(Path));
    }
}

namespace {

/// The one folder lock of this process: the folder's descriptor while a
/// FolderSaveLock holds it, and how deep the holders nest.
struct HeldFolderLock {
    // Serialises the threads that save and lets one thread nest holders without deadlocking.
    std::recursive_mutex Turn;
    // Only the outermost holder takes and releases the folder lock; nested holders share it, even
    // when they name another folder.
    int Depth = 0;
    // -1 both when no holder exists and when the lock could not be had.
    int Fd = -1;
};

HeldFolderLock& FolderLockState()
{
    // Never freed: the settings may still be saved while exit() frees the
    // program's static objects.
    static HeldFolderLock* const State = new HeldFolderLock;
    return *State;
}

/// How long a save waits for another process's save before it goes on
/// without the lock, and how often it asks meanwhile.
constexpr int FolderLockWaitMs = 5000;
constexpr int FolderLockPollMs = 2;

/// The folder's descriptor, locked; -1 when it could not be had.
int LockFolder(const std::string& Folder)
{
    // A folder descriptor is enough for flock; O_CLOEXEC keeps child processes from holding the
    // lock.
    const int Fd =
        ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    // The lock is polled every 2 ms for up to 5000 ms, about 2501 tries; after that the function
    // returns -1 and the save goes on unlocked.
    for (int Waited = 0; Waited <= FolderLockWaitMs; Waited += FolderLockPollMs) {
        if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
            return Fd;
        // EINTR retries; any other error besides EWOULDBLOCK stops waiting at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const timespec Pause{0, FolderLockPollMs * 1000000L};
        ::nanosleep(&Pause, nullptr);
    }
    ::close(Fd);
    return -1;
}

}  // namespace

FolderSaveLock::FolderSaveLock(const AnsiString& FileName)
{
    HeldFolderLock& State = FolderLockState();
    State.Turn.lock();
    // The mutex stays held until the destructor runs, so other threads wait here for the whole
    // save.
    if (State.Depth++ == 0)
        State.Fd = LockFolder(Sys(ExtractFilePath(FileName)));
}

FolderSaveLock::~FolderSaveLock()
{
    HeldFolderLock& State = FolderLockState();
    // When the lock was never had, Fd is -1 and there is nothing to close.
    if (--State.Depth == 0 && State.Fd >= 0) {
        // Closing the folder's last descriptor lets the lock go.
        ::close(State.Fd);
        State.Fd = -1;
    }
    State.Turn.unlock();
}

bool CreateDir(const AnsiString& Dir)
{
    // Any armed fault (EACCES or ENOSPC) refuses to create an entry inside the folder; the name is
    // compared without its trailing delimiter, so "/a/b/c/" is inside "/a/b/".
    if (const int Errno = FaultFor(ExcludeTrailingPathDelimiter(Dir))) {
        Fail(Win32ErrorOfErrno(Errno));
        return false;
    }
    if (::mkdir(Sys(Dir).c_str(), 0777) != 0) {
        const int Errno = errno;
        // ENOENT from mkdir means the parent folder is missing.
        Fail(Errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorOfErrno(Errno));
        return false;
    }
    return true;
}

bool ForceDirectories(const AnsiString& Dir)
{
    // An empty name raises rather than returning false; "/" turns empty below and counts as
    // existing.
    if (Dir.IsEmpty())
        throw EInOutError(SCannotCreateDir);
    const AnsiString Name = ExcludeTrailingPathDelimiter(Dir);
    if (Name.IsEmpty() || DirectoryExists(Name))
        return true;
    const AnsiString Parent = ExtractFileDir(Name);
    // Parents are made first; the recursion stops where ExtractFileDir can no longer shorten the
    // name.
    if (!Parent.IsEmpty() && Parent != Name && !ForceDirectories(Parent))
        return false;
    // Another thread or program may have made it meanwhile.
    return CreateDir(Name) || DirectoryExists(Name);
}

bool RemoveDir(const AnsiString& Dir)
{
    // Only an EACCES fault refuses; the folder must be empty for rmdir to succeed.
    if (EntryChangeRefused(ExcludeTrailingPathDelimiter(Dir)))
        return false;
    if (::rmdir(Sys(Dir).c_str()) != 0) {
        FailWith(errno, Dir);
        return false;
    }
    return true;
}

// ---- handles -------------------------------------------------------------------

int CreateFile(const AnsiString& FileName, DWORD DesiredAccess, DWORD ShareMode,
               DWORD CreationDisposition)
{
    int Flags = O_CLOEXEC;
    // Append access becomes write access with O_APPEND, so share checks treat appending as
    // writing.
    if (DesiredAccess & FILE_APPEND_DATA) {
        DesiredAccess = (DesiredAccess & ~FILE_APPEND_DATA) | GENERIC_WRITE;
        Flags |= O_APPEND;
    }
    const bool Read = DesiredAccess & GENERIC_READ;
    const bool Write = DesiredAccess & GENERIC_WRITE;
    Flags |= Write ? (Read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (CreationDisposition) {
    case CREATE_NEW: Flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: Flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: Flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: Flags |= O_TRUNC; break;
    default: Fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Truncation needs write access, so CREATE_ALWAYS or TRUNCATE_EXISTING without GENERIC_WRITE
    // is an invalid parameter.
    if ((Flags & O_TRUNC) && !Write) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string Name = Sys(FileName);
    HandleTable& Table = Handles();
    // The lock spans the check and the open, so that two threads cannot both
    // pass the check, and no open empties a file another handle denies.
    const std::lock_guard<std::mutex> Lock(Table.Lock);
    struct stat St {};
    if (::stat(Name.c_str(), &St) == 0) {
        // A folder, or a read-only file opened for writing, is refused before the open; with
        // CREATE_NEW the code is ERROR_FILE_EXISTS, which is what the open would report anyway.
        if (S_ISDIR(St.st_mode) || (Write && HasNoWriteBits(St))) {
            Fail(CreationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // One incompatible handle of this process to the same device and inode is enough for
        // ERROR_SHARING_VIOLATION.
        for (const auto& [Fd, Open] : Table.Handles) {
            if (Open.Dev == St.st_dev && Open.Ino == St.st_ino
                && !Compatible(Open, DesiredAccess, ShareMode)) {
                Fail(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    const bool Exists = ::stat(Name.c_str(), &St) == 0;
    // The fault applies only to opens that write or create.
    const int FaultErrno = Write || (Flags & O_CREAT) ? FaultFor(FileName) : 0;
    // EACCES refuses only the creation of a new entry; existing files inside the folder still open
    // for writing.
    if (FaultErrno == EACCES && !Exists && (Flags & O_CREAT)) {
        FailWith(EACCES, FileName);
        return INVALID_HANDLE_VALUE;
    }
    // A named pipe would hold the open (and this lock, so every other open
    // of the process) until another process opens its other end. Opened
    // without waiting; reads and writes wait again as on any file.
    const int Fd = ::open(Name.c_str(), Flags | O_NONBLOCK, 0666);
    if (Fd < 0) {
        const int Errno = errno;
        if (Errno == EEXIST)
            Fail(ERROR_FILE_EXISTS);
        else
            FailWith(Errno, FileName);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    // The non-blocking flag is cleared just above. fstat of the descriptor records the inode
    // actually opened, including a file that did not exist at the earlier stat.
    if (::fstat(Fd, &St) != 0) {
        FailWith(errno, FileName);
        ::close(Fd);
        return INVALID_HANDLE_VALUE;
    }
    // Recorded while the table lock is still held, so no other open can pass the share check
    // before this entry exists.
    Table.Handles[Fd] = OpenHandle{St.st_dev, St.st_ino, DesiredAccess, ShareMode};
    // The fault lock is taken inside the table lock here and in FaultFor above; no code takes them
    // in the other order.
    if (FaultErrno == ENOSPC && Write) {
        const std::lock_guard<std::mutex> FaultLock(Fault().Lock);
        Fault().Handles.insert(Fd);
    }
    return Fd;
}

int FileOpen(const AnsiString& FileName, LongWord Mode)
{
    static constexpr DWORD Access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static constexpr DWORD Share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits pick the access: 0 read, 1 write, 2 both.
    const LongWord AccessIndex = Mode & 3;
    // Bits 4 to 7 pick the share: 0 and 1 share nothing, 2 shares reading, 3 writing, 4 both.
    // Example: Mode 0x22 opens for reading and writing with FILE_SHARE_READ.
    const LongWord ShareIndex = (Mode & 0xF0) >> 4;
    if (AccessIndex > 2 || ShareIndex > 4) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFile(FileName, Access[AccessIndex], Share[ShareIndex], OPEN_EXISTING);
}

int FileCreate(const AnsiString& FileName)
{
    // Shares nothing, so it fails with ERROR_SHARING_VIOLATION while this process holds any other
    // handle to the file.
    return CreateFile(FileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
}

bool FileIsRegular(int Handle)
{
    struct stat St {};
    return ::fstat(Handle, &St) == 0 && S_ISREG(St.st_mode);
}

int FileRead(int Handle, void* Buffer, int Count)
{
    if (Count < 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Only a read interrupted by a signal is retried; one successful read may return fewer bytes
    // than Count, and 0 means the end of the file.
    ssize_t Got = 0;
    do
        Got = ::read(Handle, Buffer, size_t(Count));
    while (Got < 0 && errno == EINTR);
    if (Got < 0) {
        Fail(Win32ErrorOfErrno(errno));
        return -1;
    }
    return int(Got);
}

int FileWrite(int Handle, const void* Buffer, int Count)
{
    if (Count < 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const char* Bytes = static_cast<const char*>(Buffer);
    size_t Done = 0;
    // write may take only part of a chunk, so the loop continues until all Count bytes are
    // written.
    while (Done < size_t(Count)) {
        // Under an ENOSPC fault each chunk is capped by the room left; otherwise Room is the whole
        // remaining count.
        const size_t Room = RoomFor(Handle, size_t(Count) - Done);
        if (Room == 0) {
            Fail(ERROR_DISK_FULL);
            // Bytes already written are reported as the result; -1 only when nothing was written.
            return Done > 0 ? int(Done) : -1;
        }
        const ssize_t Put = ::write(Handle, Bytes + Done, Room);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put < 0) {
            Fail(Win32ErrorOfErrno(errno));
            return Done > 0 ? int(Done) : -1;
        }
        Done += size_t(Put);
    }
    return int(Done);
}

Int64 FileSeek(int Handle, Int64 Offset, int Origin)
{
    // Origin 0, 1 and 2 are seeking from the start, from the current position and from the end.
    static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (Origin < 0 || Origin > 2) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const off_t Pos = ::lseek(Handle, off_t(Offset), Whence[Origin]);
    if (Pos < 0) {
        const int Errno = errno;
        // lseek gives EINVAL when the resulting position would be negative, which is reported as
        // ERROR_NEGATIVE_SEEK.
        Fail(Errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorOfErrno(Errno));
        return -1;
    }
    return Int64(Pos);
}

Int64 FileGetSize(int Handle)
{
    struct stat St {};
    if (::fstat(Handle, &St) != 0) {
        Fail(Win32ErrorOfErrno(errno));
        return -1;
    }
    return Int64(St.st_size);
}

bool FileTruncate(int Handle)
{
    // The file is cut at the current position, so data from there on is dropped.
    const off_t Pos = ::lseek(Handle, 0, SEEK_CUR);
    if (Pos < 0 || ::ftruncate(Handle, Pos) != 0) {
        Fail(Win32ErrorOfErrno(errno));
        return false;
    }
    return true;
}

Integer FileGetDate(int Handle)
{
    struct stat St {};
    if (::fstat(Handle, &St) != 0) {
        Fail(Win32ErrorOfErrno(errno));
        return -1;
    }
    // Whole seconds only, packed as a DOS date in local time.
    return FileDateOf(St.st_mtim.tv_sec);
}

Integer FileSetDate(int Handle, Integer Age)
{
    timespec Times[2];
    if (!TimesOfFileDate(Age, Times))
        return Integer(Fail(ERROR_INVALID_PARAMETER));
    // Only the modification time changes; the result is 0 or the Windows error code.
    if (::futimens(Handle, Times) != 0)
        return Integer(Fail(Win32ErrorOfErrno(errno)));
    return 0;
}

void FileClose(int Handle)
{
    // INVALID_HANDLE_VALUE and other negative handles are ignored.
    if (Handle < 0)
        return;
    {
        // The entry is dropped before close, so a descriptor number the system reuses for another
        // thread's open cannot have its fresh entry erased here.
        HandleTable& Table = Handles();
        const std::lock_guard<std::mutex> Lock(Table.Lock);
        Table.Handles.erase(Handle);
    }
    // The fault's set is touched only while a fault is armed; each SetFolderFault clears it
    // anyway.
    if (Fault().On.load(std::memory_order_relaxed)) {
        const std::lock_guard<std::mutex> Lock(Fault().Lock);
        Fault().Handles.erase(Handle);
    }
    ::close(Handle);
}

void SetFolderFault(const AnsiString& Folder, int Errno, Int64 RoomLeft)
{
    FolderFault& F = Fault();
    const std::lock_guard<std::mutex> Lock(F.Lock);
    // Only ENOSPC or EACCES with a folder name arm the fault; anything else turns it off.
    const bool On = !Folder.IsEmpty() && (Errno == ENOSPC || Errno == EACCES);
    F.Folder = On ? Sys(IncludeTrailingPathDelimiter(ExpandFileName(Folder))) : std::string();
    F.Errno = On ? Errno : 0;
    // The room is reset for each call, and it counts all the folder's registered handles together.
    F.RoomLeft = RoomLeft;
    // Handles registered earlier are forgotten, so only files opened after this call are limited.
    F.Handles.clear();
    // On is stored last under the lock, so the lock-free checks never see it on before Folder and
    // Errno are set.
    F.On.store(On, std::memory_order_relaxed);
}
