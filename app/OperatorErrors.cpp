#include "app/OperatorErrors.h"

#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <iterator>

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

}  // namespace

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
