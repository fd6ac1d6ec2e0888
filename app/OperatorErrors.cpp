#include "app/OperatorErrors.h"

#include "common/base/Funcs.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class ErrorOwner { Operator, Program };

struct ErrorClass {
    const char* ClassName;
    ErrorOwner Owner;
};

// Exact class names; a derived class is listed on its own (a read error is
// the operator's while its stream's out-of-memory is not). The failures
// are listed too, so that each class of the program is decided here once;
// a class missing from the table counts as a failure.
constexpr ErrorClass ErrorClasses[] = {
    // The program's own texts for the operator: no data to print, no
    // printer, a damaged report file or template, ...
    {"Exception", ErrorOwner::Operator},
    {"EAppException", ErrorOwner::Operator},
    // Files that cannot be opened, created, read or written; a full disk.
    {"EStreamError", ErrorOwner::Operator},
    {"EFilerError", ErrorOwner::Operator},
    {"EReadError", ErrorOwner::Operator},
    {"EWriteError", ErrorOwner::Operator},
    {"EFOpenError", ErrorOwner::Operator},
    {"EFCreateError", ErrorOwner::Operator},
    {"EInOutError", ErrorOwner::Operator},
    {"EOSError", ErrorOwner::Operator},
    {"EWqHugeFile", ErrorOwner::Operator},
    {"EWqHugeFileStream", ErrorOwner::Operator},
    // A template naming a class no version of the program knows.
    {"EClassNotFound", ErrorOwner::Operator},
    // Workbooks that cannot be read, and the spreadsheet server's refusals.
    {"EWorkbookError", ErrorOwner::Operator},
    {"EOleError", ErrorOwner::Operator},
    {"EOleException", ErrorOwner::Operator},
    {"EOleSysError", ErrorOwner::Operator},
    // A damaged picture or metafile.
    {"EInvalidGraphic", ErrorOwner::Operator},
    // Values that do not convert: typed, imported or stored.
    {"EConvertError", ErrorOwner::Operator},
    {"EVariantTypeCastError", ErrorOwner::Operator},
    {"EVariantOverflowError", ErrorOwner::Operator},
    {"EDBEditError", ErrorOwner::Operator},
    {"EComboEditError", ErrorOwner::Operator},
    // A sum or price past what money holds: only the operator's numbers
    // get there, and the invoice raises it naming the row.
    {"EOverflow", ErrorOwner::Operator},
    // The printer the operator chose, or none.
    {"EPrinter", ErrorOwner::Operator},
    // Stored settings of a kind that cannot be read.
    {"ERegistryException", ErrorOwner::Operator},

    // Failures of the program. Signals, as the exception log names them.
    {"EAccessViolation", ErrorOwner::Program},
    {"EStackOverflow", ErrorOwner::Program},
    {"EPrivilege", ErrorOwner::Program},
    {"EExternalException", ErrorOwner::Program},
    {"EDivByZero", ErrorOwner::Program},
    {"EIntOverflow", ErrorOwner::Program},
    // Arithmetic the program should have guarded.
    {"EMathError", ErrorOwner::Program},
    {"EZeroDivide", ErrorOwner::Program},
    {"EInvalidOp", ErrorOwner::Program},
    // Assertions, ranges, indexes, pointers, casts, states.
    {"EAssertionFailed", ErrorOwner::Program},
    {"ERangeError", ErrorOwner::Program},
    {"EListError", ErrorOwner::Program},
    {"EStringListError", ErrorOwner::Program},
    {"EInvalidOperation", ErrorOwner::Program},
    {"EInvalidCast", ErrorOwner::Program},
    {"EInvalidPointer", ErrorOwner::Program},
    {"EComponentError", ErrorOwner::Program},
    {"EPropertyError", ErrorOwner::Program},
    {"EInvalidGridOperation", ErrorOwner::Program},
    {"EMenuError", ErrorOwner::Program},
    {"EVirtualTreeError", ErrorOwner::Program},
    {"EInvalidGraphicOperation", ErrorOwner::Program},
    {"EResNotFound", ErrorOwner::Program},
    {"EVariantError", ErrorOwner::Program},
    {"EVariantBadIndexError", ErrorOwner::Program},
    {"EVariantArrayCreateError", ErrorOwner::Program},
    {"EVariantInvalidArgError", ErrorOwner::Program},
    // Memory the program ran out of in its own structures.
    {"EOutOfMemory", ErrorOwner::Program},
    {"std::bad_alloc", ErrorOwner::Program},
    // The exception log's own, and a frozen program.
    {"EDataBlockError", ErrorOwner::Program},
    {"EZLibError", ErrorOwner::Program},
    {"ERazuroSocketError", ErrorOwner::Program},
    {"EFrozenApplication", ErrorOwner::Program},
};

/// The filter that was in place before ours: the exception log's.
ApplicationExceptionFilter gNextFilter = nullptr;

/// Whether the exception being handled is the operator's.
bool HandlingOperatorError()
{
    try {
        throw;
    } catch (const Exception& E) {
        return IsOperatorError(E.ClassName());
    } catch (...) {
        // Anything else (the standard library's, an unknown object) is a
        // failure of the program.
        return false;
    }
}

bool OperatorErrorFilter(TObject* Sender)
{
    if (HandlingOperatorError())
        return false;
    return gNextFilter && gNextFilter(Sender);
}

bool IsCyrillic(char C)
{
    const auto B = static_cast<unsigned char>(C);
    return B >= 0xC0 || B == 0xA8 || B == 0xB8;  // А..я, Ё, ё
}

/// A line with a Russian word in it, without a routine's name before it
/// ("ReadString: Ошибка чтения" gives "Ошибка чтения").
std::string_view RussianPart(std::string_view Line)
{
    size_t I = 0;
    while (I < Line.size() && (std::isalnum(static_cast<unsigned char>(Line[I])) || Line[I] == '_'
                               || Line[I] == '.'))
        ++I;
    if (I > 0 && Line.substr(I, 2) == ": ")
        Line.remove_prefix(I + 2);
    for (const char C : Line)
        if (IsCyrillic(C))
            return Line;
    return {};
}

// The texts of these classes are about the file's bytes, whatever they say.
constexpr const char* DamagedFileClasses[] = {"EReadError", "EClassNotFound", "EInvalidGraphic"};

/// The lines of Text a person can read, joined by spaces, without the full
/// stop: the system's text under a routine's English line, the program's
/// own Russian messages. '' when there are none.
std::string RussianLines(std::string_view Text)
{
    std::string Cause;
    size_t At = 0;
    while (At <= Text.size()) {
        size_t End = Text.find_first_of("\r\n", At);
        if (End == std::string_view::npos)
            End = Text.size();
        const std::string_view Part = RussianPart(Text.substr(At, End - At));
        if (!Part.empty())
            Cause += (Cause.empty() ? "" : " ") + std::string(Part);
        At = End + 1;
    }
    while (!Cause.empty() && (Cause.back() == '.' || Cause.back() == ' '))
        Cause.pop_back();
    return Cause;
}

/// The file streams' "Cannot open file <name>" and "Cannot create file
/// <name>": the class, the English head and the operator's words for it.
struct StreamFileText {
    std::string_view Class;
    std::string_view Head;
    const char* Said;  // UTF-8
};
constexpr StreamFileText StreamFileTexts[] = {
    {"EFOpenError", "Cannot open file ", "Не удается открыть файл \""},
    {"EFCreateError", "Cannot create file ", "Не удается создать файл \""},
};

/// The file stream's text E carries, or null.
const StreamFileText* StreamFileTextOf(const Exception& E)
{
    const std::string_view Message(E.Message.Data(), size_t(E.Message.Length()));
    for (const StreamFileText& T : StreamFileTexts)
        if (E.ClassName() == T.Class && Message.substr(0, T.Head.size()) == T.Head)
            return &T;
    return nullptr;
}

/// Whether E is a file routine's ("TWqHugeFile.<Op>(<name>) failed. ...").
bool IsFileRoutineError(const Exception& E)
{
    return std::string_view(E.ClassName()).substr(0, 11) == "EWqHugeFile";
}

/// The file E's text names: a file stream's (up to the end of its line)
/// or a file routine's ("TWqHugeFile.<Op>(<name>) failed. ..."); a save's
/// temporary file ("<name>.tmp<process id>") is named as the file the save
/// was for. '' when the text names none.
std::string_view FileNamedBy(const Exception& E)
{
    const std::string_view Text(E.Message.Data(), size_t(E.Message.Length()));
    std::string_view Name;
    if (const StreamFileText* T = StreamFileTextOf(E)) {
        Name = Text.substr(T->Head.size());
        Name = Name.substr(0, Name.find_first_of("\r\n"));
    } else {
        if (!IsFileRoutineError(E))
            return {};
        const size_t Open = Text.find('(');
        const size_t Close = Text.find(") failed.");
        if (Open == std::string_view::npos || Close == std::string_view::npos
            || Close <= Open + 1)
            return {};
        Name = Text.substr(Open + 1, Close - Open - 1);
    }
    const std::string_view Base = Name.substr(0, Name.find_last_not_of("0123456789") + 1);
    if (Base.size() > 4 && Base.substr(Base.size() - 4) == ".tmp")
        return Base.substr(0, Base.size() - 4);
    return Name;
}

/// The part of E's text that may give a reason: what follows the file's
/// name in a file stream's or a file routine's text (a shop's folder may
/// have a Russian name, which is no reason), else the whole text.
std::string_view ReasonPart(const Exception& E)
{
    const std::string_view Text(E.Message.Data(), size_t(E.Message.Length()));
    if (StreamFileTextOf(E)) {
        // The system's reason, when a save added it, stands under the line.
        const size_t Below = Text.find_first_of("\r\n");
        return Below == std::string_view::npos ? std::string_view() : Text.substr(Below);
    }
    constexpr std::string_view RoutineFailed = ") failed. ";
    const size_t Close = Text.find(RoutineFailed);
    if (IsFileRoutineError(E) && Close != std::string_view::npos)
        return Text.substr(Close + RoutineFailed.size());
    return Text;
}

/// FileErrorCause without the log.
AnsiString CauseOf(const Exception& E)
{
    for (const char* Name : DamagedFileClasses)
        if (std::strcmp(E.ClassName(), Name) == 0)
            return "файл повреждён"_a;
    const std::string_view Text = ReasonPart(E);
    std::string Cause = RussianLines(Text);
    if (!Cause.empty())
        return AnsiString(std::move(Cause));
    if (std::strcmp(E.ClassName(), "EFOpenError") == 0)
        return "не удается открыть файл"_a;
    if (std::strcmp(E.ClassName(), "EFCreateError") == 0)
        return "не удается создать файл"_a;
    if (std::strcmp(E.ClassName(), "EWriteError") == 0)
        return "ошибка записи"_a;
    if (Text.find("System Error") != std::string_view::npos
        || Text.find("OS function failed") != std::string_view::npos)
        return "ошибка системы"_a;
    return "файл повреждён"_a;
}

}  // namespace

AnsiString FileErrorCause(const Exception& E)
{
    LogMessage(AnsiString(E.ClassName()) + ": " + E.Message, 2);
    return CauseOf(E);
}

AnsiString FileErrorLine(const Exception& E)
{
    const AnsiString Cause = CauseOf(E);
    const std::string_view Name = FileNamedBy(E);
    if (Name.empty())
        return Cause;
    return ExtractFileName(AnsiString(Name)) + ": " + Cause;
}

AnsiString OperatorErrorText(const Exception& E)
{
    const std::string_view Class = E.ClassName();
    const std::string_view Message(E.Message.Data(), size_t(E.Message.Length()));
    if (const StreamFileText* T = StreamFileTextOf(E)) {
        LogMessage(AnsiString(E.ClassName()) + ": " + E.Message, 2);
        return AnsiString::FromUtf8(T->Said) + AnsiString(FileNamedBy(E)) + "\"";
    }
    // A stream's or reader's own words: the cause alone, as a sentence.
    bool Russian = false;
    for (const char C : Message)
        Russian = Russian || IsCyrillic(C);
    const bool Reader = Class == "EReadError" || Class == "EClassNotFound"
                        || Class == "EInvalidGraphic";
    const bool Stream = Class == "EStreamError" || Class == "EFilerError" || Class == "EWriteError";
    if (Reader || (Stream && !Russian)) {
        const AnsiString Cause = FileErrorCause(E);
        return AnsiUpperCase(Cause.SubString(1, 1)) + Cause.SubString(2, Cause.Length());
    }
    const bool FileRoutine = IsFileRoutineError(E);
    if (!FileRoutine && Class != "EOSError")
        return E.Message;
    const AnsiString Cause = FileErrorCause(E);
    const std::string_view Name = FileNamedBy(E);
    if (Name.empty())
        return Cause;
    return "Ошибка работы с файлом \""_a + AnsiString(Name) + "\": " + Cause;
}

bool IsOperatorError(const AnsiString& ClassName)
{
    for (const ErrorClass& C : ErrorClasses)
        if (ClassName == C.ClassName)
            return C.Owner == ErrorOwner::Operator;
    return false;
}

void LeaveOperatorErrorsToTheProgram()
{
    const ApplicationExceptionFilter Old = SetApplicationExceptionFilter(OperatorErrorFilter);
    if (Old != OperatorErrorFilter)
        gNextFilter = Old;
}
