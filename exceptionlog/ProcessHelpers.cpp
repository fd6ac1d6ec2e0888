/*
 * Helpers that the exception log uses outside report building: text conversions for HTML and for
 * report values, folder and settings-file paths taken from environment variables, debugger and OS
 * detection, and the handling of failures inside the log itself. RunSection guards a step; if a
 * handler is installed with SetInternalErrorHandler, a failure goes to it (for example
 * ReportInternalError, which writes a report file and then calls InternalBugQuestion). Otherwise
 * the failure is raised again as one Exception. Clipboard copies from other threads are handed to
 * the window thread. The program-save hook runs at most once, before TerminateProgram ends or
 * restarts the process.
 */
#include "exceptionlog/ProcessHelpers.h"

#include "exceptionlog/ExceptionLog.h"
#include "exceptionlog/ExceptionProcessing.h"
#include "exceptionlog/ModuleOptions.h"

#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char SGeneralInternalError[] = "General internal error.";
const char SCriticalError[] = "Critical error at: ";
const char SInternalVersion[] = "5.1.3";

InternalErrorHandler gInternalErrorHandler = nullptr;

// Gives an empty string both for an unset variable and for one set to an empty value, so callers
// test IsEmpty only.
AnsiString EnvText(const char* Name)
{
    const char* V = std::getenv(Name);
    return V ? AnsiString::FromUtf8(V) : AnsiString();
}

// Class and message of the exception being handled.
void CurrentException(AnsiString& ClassName, AnsiString& Message)
{
    // Must be called inside a catch block: the bare throw raises the exception now being handled
    // again, so its type can be sorted out.
    try {
        throw;
    } catch (const Exception& E) {
        ClassName = E.ClassName();
        Message = E.Message;
    } catch (const std::exception& E) {
        ClassName = "std::exception";
        Message = AnsiString::FromUtf8(E.what());
    } catch (...) {
        ClassName = "Unknown";
        Message = SGeneralInternalError;
    }
}

}  // namespace

void (*InternalBugQuestion)(const AnsiString& ReportFile, const AnsiString& Message) = nullptr;

AnsiString HTMLEscape(const AnsiString& Text)
{
    // The ampersand goes first, so the ampersands of the entities added below are not escaped a
    // second time. A run of three spaces becomes "&nbsp;&nbsp; " (one pair is replaced), and only
    // CR LF pairs get a <br>.
    AnsiString S = StringReplace(Text, "&", "&amp;", rfReplaceAll);
    S = StringReplace(S, "\"", "&quot;", rfReplaceAll);
    S = StringReplace(S, "'", "&#039;", rfReplaceAll);
    S = StringReplace(S, "<", "&lt;", rfReplaceAll);
    S = StringReplace(S, ">", "&gt;", rfReplaceAll);
    S = StringReplace(S, "  ", "&nbsp;&nbsp;", rfReplaceAll);
    return StringReplace(S, "\r\n", "<br>\r\n", rfReplaceAll);
}

AnsiString FlattenControlChars(const AnsiString& Text)
{
    AnsiString Out;
    bool InRun = false;
    // Each run of control characters (below 32) becomes one space, so "a\r\n\tb" gives "a b".
    // Indexing starts at 1, as AnsiString does.
    for (int I = 1; I <= Text.Length(); ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        if (C < 32) {
            if (!InRun)
                Out += ' ';
            InRun = true;
            continue;
        }
        InRun = false;
        Out += char(C);
    }
    return Out;
}

std::vector<AnsiString> SplitCrLfLines(const AnsiString& Text, size_t MaxLines)
{
    std::vector<AnsiString> Lines;
    const std::string& S = Text.Std();
    size_t Start = 0;
    // After MaxLines pieces the rest of the text is dropped, and MaxLines 0 gives no lines at all.
    // A trailing CR LF yields a final empty piece: "a\r\nb\r\n" gives "a", "b", "".
    while (Lines.size() < MaxLines) {
        const size_t P = S.find("\r\n", Start);
        if (P == std::string::npos) {
            Lines.emplace_back(S.substr(Start));
            return Lines;
        }
        Lines.emplace_back(S.substr(Start, P - Start));
        Start = P + 2;
    }
    return Lines;
}

AnsiString NormaliseLineEnds(const AnsiString& Text)
{
    const std::string& S = Text.Std();
    std::string Out;
    Out.reserve(S.size() + S.size() / 16);
    // A lone CR, a lone LF and a CR LF pair each become one CR LF, so "a\rb\nc\r\n" turns into
    // "a\r\nb\r\nc\r\n".
    for (size_t I = 0; I < S.size(); ++I) {
        const char C = S[I];
        if (C == '\r') {
            Out += "\r\n";
            if (I + 1 < S.size() && S[I + 1] == '\n')
                ++I;
        } else if (C == '\n') {
            Out += "\r\n";
        } else {
            Out += C;
        }
    }
    return Out;
}

bool HasLineBreak(const AnsiString& Text)
{
    return Text.Std().find_first_of("\r\n") != std::string::npos;
}

std::vector<AnsiString> LogValueLines(const AnsiString& Value)
{
    // Texts from Linux break lines with a lone LF. Left in a line, it
    // splits the line when the log is read again (lone line ends load as
    // CR LF): the rest stands unindented, an empty line ends the section,
    // and four of them cut the report in two.
    std::vector<AnsiString> Lines =
        SplitCrLfLines(StringReplace(NormaliseLineEnds(Value), ": ", ":_", rfReplaceAll));
    // Each line is trimmed. An empty line is written as "." so that a blank line of the value
    // never becomes an empty log line.
    for (AnsiString& L : Lines) {
        L = Trim(L);
        if (L.IsEmpty())
            L = ".";
    }
    return Lines;
}

AnsiString IfThenText(bool Condition, const AnsiString& IfTrue, const AnsiString& IfFalse)
{
    return Condition ? IfTrue : IfFalse;
}

AnsiString GetTempFolder()
{
    const AnsiString Dir = EnvText("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty. The result always ends with a path
    // delimiter.
    return IncludeTrailingPathDelimiter(Dir.IsEmpty() ? AnsiString("/tmp") : Dir);
}

AnsiString GetUserLogFolder()
{
    // Uses XDG_STATE_HOME, else HOME plus ".local/state", with a RazuroLog subfolder that is
    // created if needed. When neither variable is set, or the folder cannot be made, the
    // executable's own folder is used instead.
    AnsiString Base = EnvText("XDG_STATE_HOME");
    if (Base.IsEmpty()) {
        const AnsiString Home = EnvText("HOME");
        if (!Home.IsEmpty())
            Base = IncludeTrailingPathDelimiter(Home) + ".local/state";
    }
    if (!Base.IsEmpty()) {
        const AnsiString Dir = IncludeTrailingPathDelimiter(Base) + "RazuroLog";
        if (DirectoryExists(Dir) || ForceDirectories(Dir))
            return IncludeTrailingPathDelimiter(Dir);
    }
    return ExtractFilePath(ParamStr(0));
}

AnsiString GetIniFileName()
{
    AnsiString Base = EnvText("XDG_CONFIG_HOME");
    if (Base.IsEmpty())
        Base = IncludeTrailingPathDelimiter(EnvText("HOME")) + ".config";
    return IncludeTrailingPathDelimiter(Base) + "RazuroLog.ini";
}

// The whole file is read again on every call. Only stream errors become the Default; any other
// exception passes on to the caller.
AnsiString ReadIniText(const AnsiString& Section, const AnsiString& Key, const AnsiString& Default)
{
    try {
        TMemIniFile Ini(GetIniFileName());
        return Ini.ReadString(Section, Key, Default);
    } catch (const EStreamError&) {
        return Default;  // an unreadable file counts as a missing one
    }
}

bool WriteIniText(const AnsiString& Section, const AnsiString& Key, const AnsiString& Value)
{
    const AnsiString Name = GetIniFileName();
    try {
        // Creates the configuration folder first, so the file can be written even on a first run.
        ForceDirectories(ExtractFileDir(Name));
        TMemIniFile Ini(Name);
        Ini.WriteString(Section, Key, Value);
        Ini.UpdateFile();
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

bool DebuggerPresent()
{
    // Read with plain calls: the program asks this while it starts, and a
    // file stream would build its locale first.
    const int Fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    std::string Text;
    char Buffer[4096];
    ssize_t Got = 0;
    while ((Got = ::read(Fd, Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, size_t(Got));
    ::close(Fd);
    // "\nTracerPid:" is 11 characters long, so atoi reads the number that follows it. A nonzero
    // pid means a tracer is attached. A missing field or an unreadable file counts as no debugger.
    const std::string::size_type At = Text.find("\nTracerPid:");
    return At != std::string::npos && std::atoi(Text.c_str() + At + 11) != 0;
}

AnsiString GetSystemVersionName(const char* Path)
{
    std::ifstream In(Path);
    std::string Line;
    while (std::getline(In, Line)) {
        // Only lines starting with PRETTY_NAME= count. Matching single or double quotes around the
        // value are stripped, and an empty value keeps the search going. A file that cannot be
        // opened also gives "Linux".
        if (Line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string V = Line.substr(12);
        if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
            V = V.substr(1, V.size() - 2);
        if (!V.empty())
            return AnsiString::FromUtf8(V);
    }
    return "Linux";
}

// Returns the handler it replaces, so a caller can put it back afterwards.
InternalErrorHandler SetInternalErrorHandler(InternalErrorHandler Handler)
{
    const InternalErrorHandler Old = gInternalErrorHandler;
    gInternalErrorHandler = Handler;
    return Old;
}

void RunSection(void (*Proc)(), const AnsiString& Section)
{
    // Every exception from Proc stops here. With a handler installed the failure is only reported
    // and RunSection returns normally. Without one, a failure in section "Init" with message "x"
    // is raised again as: Critical error at: "Init" CR LF Error: "x".
    try {
        Proc();
    } catch (...) {
        AnsiString ClassName, Message;
        CurrentException(ClassName, Message);
        if (gInternalErrorHandler) {
            // The section's own entry stands for the exception address,
            // which a C++ exception does not carry.
            const AnsiString Where = Section + " (Address: " +
                                     IntToHex(Int64(reinterpret_cast<uintptr_t>(Proc)), 16) + ")";
            gInternalErrorHandler(Where, ClassName, Message);
            return;
        }
        throw Exception(AnsiString(SCriticalError) + "\"" + Section + "\"\r\nError: \"" +
                        Message + "\".");
    }
}

namespace {

// "module+$offset" of an address, from the dynamic loader alone: the
// report of a failure inside the exception log must not lean on its debug
// tables, which may be what failed.
AnsiString PlaceOfAddress(uintptr_t Address)
{
    Dl_info Info{};
    // Gives an empty string when the address lies in no loaded object. Address $401234 in an
    // object based at $400000 gives "name+$00001234".
    if (dladdr(reinterpret_cast<void*>(Address), &Info) == 0 || !Info.dli_fname)
        return AnsiString();
    return ExtractFileName(AnsiString::FromUtf8(Info.dli_fname)) + "+$" +
           IntToHex(Int64(Address - reinterpret_cast<uintptr_t>(Info.dli_fbase)), 8);
}

}  // namespace

void ReportInternalError(const AnsiString& Section, const AnsiString& ClassName,
                         const AnsiString& Message)
{
    // Called while the failure is handled: its raise address and stack, as
    // the throw hook recorded them, are at hand. The stack memory at the
    // raise is not (the handler runs on what unwinding left), so the dump
    // stays empty.
    const ExceptionFacts Facts = FactsOfCurrentException(ekRaised);
    AnsiString Stack;
    // Each frame becomes one indented line holding its address and, where it can be mapped, its
    // module and offset.
    for (const uintptr_t Frame : Facts.Stack)
        Stack += "\r\n  $" + IntToHex(Int64(Frame), 16) + " " + PlaceOfAddress(Frame);
    // The console line is written before the file, so something is left even if saving fails.
    std::fprintf(stderr, "[ERROR] - Section: %s - Message: \"%s\"\n", Section.ToUtf8().c_str(),
                 Message.ToUtf8().c_str());
    const AnsiString Report =
        AnsiString("Version   : ") + SInternalVersion + "\r\n" +
        "Date      : " + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "\r\n" +
        "OS        : " + GetSystemVersionName() + "\r\n" +
        "RAD       : g++ " + __VERSION__ + "\r\n" +
        "Dump      : \r\n" +
        "Section   : " + Section + "\r\n" +
        "LastExcept: \r\n" +
        "Address   : $" + IntToHex(Int64(Facts.Address), 16) + "\r\n" +
        "Exception : " + ClassName + "\r\n" +
        "Message   : " + Message + "\r\n" +
        "Call Stack: " + Stack;
    const AnsiString File =
        GetUserLogFolder() + ChangeFileExt(ExtractFileName(ParamStr(0)), ".log");
    // If the file cannot be saved, InternalBugQuestion is not called, because there is no report
    // file to point it at.
    try {
        auto Lines = std::make_unique<TStringList>();
        Lines->SetText(Report);
        Lines->SaveToFile(File);
    } catch (const Exception& E) {
        std::fprintf(stderr, "%s\n", E.Message.ToUtf8().c_str());
        return;
    }
    if (InternalBugQuestion)
        InternalBugQuestion(File, Message);
}

void ReportWarning(const AnsiString& Code, uintptr_t Address, const AnsiString& Text)
{
    std::fprintf(stderr, "[WARNING] - Code: %s - Address: %s - Message: \"%s\"\n",
                 Code.ToUtf8().c_str(), IntToHex(Int64(Address), 16).ToUtf8().c_str(),
                 Text.ToUtf8().c_str());
}

bool WriteNewFile(const AnsiString& FileName, const std::string& Data)
{
    const std::string Name = FileName.ToUtf8();
    // O_EXCL makes the call fail if the name already exists, and O_NOFOLLOW refuses a symbolic
    // link. The new file is readable and writable by its owner only.
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    size_t Done = 0;
    // Loops because write may store only part of the data. A zero or failed write stops the loop
    // and leads to the unlink below. Empty Data leaves an empty file.
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
        if (N <= 0)
            break;
        Done += size_t(N);
    }
    const bool Closed = ::close(Fd) == 0;
    if (Done == Data.size() && Closed)
        return true;
    ::unlink(Name.c_str());  // ours: made exclusively above
    return false;
}

AnsiString MakePrivateTempFolder(const AnsiString& Prefix)
{
    std::string Template = (GetTempFolder() + Prefix + "XXXXXX").ToUtf8();
    // mkdtemp replaces the six X characters with a unique suffix and creates the folder with
    // owner-only access. An empty result means it failed.
    if (!mkdtemp(Template.data()))
        return AnsiString();
    return AnsiString::FromUtf8(Template.c_str()) + "/";
}

namespace {

/// A copy handed to the window thread; shared with the thread that waits,
/// which may stop waiting first.
struct ClipboardCopy {
    AnsiString Text;
    std::mutex Lock;
    std::condition_variable Done;
    bool Copied = false;
    /// The waiter gave up (and said so): too late to copy.
    bool Abandoned = false;
};

void CopyOnWindowThread(void* Data)
{
    // Takes over the heap shared_ptr from CopyTextToClipboard, so it is freed even on the early
    // return.
    const std::unique_ptr<std::shared_ptr<ClipboardCopy>> Held(static_cast<std::shared_ptr<ClipboardCopy>*>(Data));
    ClipboardCopy& C = **Held;
    {
        const std::lock_guard<std::mutex> Guard(C.Lock);
        // Checking Abandoned under the lock means no copy is made once the waiter has already
        // returned false.
        if (C.Abandoned || !Application)
            return;
        Clipboard()->SetAsText(C.Text);
        C.Copied = true;
    }
    // Notifies after the lock is released, so the woken waiter does not block on it again.
    C.Done.notify_all();
}

}  // namespace

bool CopyTextToClipboard(const AnsiString& Text, int WaitMs)
{
    if (!Application)
        return false;
    // The windows run on the program's first thread, whose id is the
    // process id.
    if (gettid() == getpid()) {
        Clipboard()->SetAsText(Text);
        return true;
    }
    auto Copy = std::make_shared<ClipboardCopy>();
    Copy->Text = Text;
    auto* Held = new std::shared_ptr<ClipboardCopy>(Copy);
    // The callback owns Held only once it is posted. If posting fails, it is freed here.
    if (!PostAnswerRequest(&CopyOnWindowThread, Held)) {
        delete Held;
        return false;
    }
    std::unique_lock<std::mutex> Guard(Copy->Lock);
    // A negative WaitMs counts as 0. The predicate guards against spurious wakeups.
    Copy->Done.wait_for(Guard, std::chrono::milliseconds(std::max(WaitMs, 0)), [&] { return Copy->Copied; });
    // Set while the lock is still held, so the window thread sees it before it would copy. The
    // result is true only if the copy was made in time.
    Copy->Abandoned = !Copy->Copied;
    return Copy->Copied;
}

namespace {

std::atomic<ProgramSaveHook> gSaveHook{nullptr};
std::atomic<bool> gSaved{false};

}  // namespace

ProgramSaveHook SetProgramSaveHook(ProgramSaveHook Hook)
{
    return gSaveHook.exchange(Hook);
}

AnsiString InternalBugMailAddress()
{
    const TRazuroModuleOptions* O = GlobalOptions();
    return O ? Trim(O->EmailAddresses) : AnsiString();
}

void RunProgramSaveHook()
{
    const ProgramSaveHook Save = gSaveHook.load();
    // exchange makes the hook run once, even if several threads end the program. With no hook set,
    // gSaved stays false, so a hook installed later can still run. A save that fails is not tried
    // again.
    if (!Save || gSaved.exchange(true))
        return;
    try {
        Save();
    } catch (const Exception& E) {
        // Only Exception and std::exception are caught here; anything else propagates to the
        // caller.
        std::fprintf(stderr, "Saving before the end failed: %s\n", E.Message.ToUtf8().c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Saving before the end failed: %s\n", E.what());
    }
}

void TerminateProgram(bool Restart, const AnsiString& StartDir)
{
    // Ending with _exit skips the program's own exit path, so its saves run
    // here first.
    RunProgramSaveHook();
    if (Restart) {
        std::vector<std::string> Args;
        std::vector<char*> Argv;
        // All strings go into Args first and pointers into Argv only afterwards, because adding to
        // Args would move the strings and leave those pointers dangling.
        for (int I = 0; I <= ParamCount(); ++I)
            Args.push_back(ParamStr(I).ToUtf8());
        for (std::string& A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        const std::string Dir = StartDir.ToUtf8();
        if (!Dir.empty())
            posix_spawn_file_actions_addchdir_np(&Actions, Dir.c_str());
        posix_spawnattr_t Attr;
        posix_spawnattr_init(&Attr);
        // A process group of its own, so the new program outlives this one.
        posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&Attr, 0);
        pid_t Pid = 0;
        // Starts the same executable again, with the same arguments and environment, in StartDir
        // when it is given.
        posix_spawn(&Pid, "/proc/self/exe", &Actions, &Attr, Argv.data(), environ);
        posix_spawnattr_destroy(&Attr);
        posix_spawn_file_actions_destroy(&Actions);
    }
    // Ends with status 1 whether or not a restart was requested.
    _exit(1);
}
