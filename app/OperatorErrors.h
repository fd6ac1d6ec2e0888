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

class Exception;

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

/// Why a file could not be read or written, in the operator's words (no
/// full stop): the system's own Russian text when a system call failed (a
/// full disk, no permission; for a file stream that did not open, the
/// lines under its own), "не удается открыть файл" or "не удается
/// создать файл" for a file stream that did not open, "файл повреждён"
/// when the file's bytes do not read (a stream, record or picture error, or a text of the runtime
/// that is not Russian), else the program's Russian text as it stands,
/// without a routine's name before it. The exception's class and whole
/// text go to the program's log (kind 2) first. Never raises.
[[nodiscard]] AnsiString FileErrorCause(const Exception& E);

/// A file that could not be read or written, short, for a line under a
/// heading that says what failed: the name of the file the text names
/// (as OperatorErrorText finds it) without its folder, ": " and
/// FileErrorCause ("pricetags.elf: Отказано в доступе"); FileErrorCause
/// alone when the text names no file. Writes nothing to the log (for a
/// failure whose caller keeps its whole text; it may run on any thread);
/// never raises.
[[nodiscard]] AnsiString FileErrorLine(const Exception& E);

/// The text the program's message window shows for an exception that
/// escaped a command: the message as it stands, except for the runtime's
/// file texts: "Cannot open file <name>" and "Cannot create file <name>"
/// become "Не удается открыть файл \"<name>\"" and "Не удается создать
/// файл ..."; a reader's error, or a stream's error not in Russian, gives
/// FileErrorCause as a sentence ("Файл повреждён"); the file routines'
/// system errors ("TWqHugeFile.Rewrite(<name>) failed. System Error. ...")
/// become "Ошибка работы с файлом \"<name>\": " and FileErrorCause, or
/// FileErrorCause alone when no file is named. A name ends with its line;
/// the name of a save's temporary file is the file's own. The details go
/// to the log.
[[nodiscard]] AnsiString OperatorErrorText(const Exception& E);
