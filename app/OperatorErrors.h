#pragma once

// Which exceptions are the operator's business and which are failures of
// the program. The operator's (a file that cannot be opened, read or
// written, a damaged workbook, template or report, a value that does not
// convert, a full disk, a printer that is missing) are shown by the
// program's own message window and written to pricetags.log; they leave no
// report and count towards nothing. Failures (access violations, assertion
// failures, range, index and pointer errors, the program running out of
// memory in its own structures, arithmetic faults, a frozen program) stay
// with the exception log's report. One table in OperatorErrors.cpp decides
// by the exception's exact class; a class it does not name is a failure.

#include "platform/rtl/AnsiString.h"

/// Whether an exception of the exact class ClassName (as Exception::
/// ClassName gives it, or the exception log's name of a signal or of a
/// standard exception) is the operator's business. False for a class the
/// table does not name.
[[nodiscard]] bool IsOperatorError(const AnsiString& ClassName);

/// Puts a filter before the application's exception filter (the exception
/// log's): an operator's error that escapes a command passes the exception
/// log by and goes on to the application's handler, which logs and shows
/// it; any other exception goes on to the filter that was there. Calling it
/// again changes nothing.
void LeaveOperatorErrorsToTheProgram();
