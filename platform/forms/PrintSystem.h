#pragma once

// The system's printers and their dialogs, behind an interface
// (PrintSystemPrivate.h) whose one implementation, in platform/print, is a
// module loaded the first time a printer, the list of printers or a print
// or page set-up dialog is needed. A start then neither maps nor binds Qt's
// print support. A print into a PDF file goes through the program's own
// writer and never loads the module.

#include <string>

class PrintSystem;

/// The print system, its module loaded on the first call from the folder of
/// the running program, else from where the build put it. Raises EPrinter
/// "Не загружается модуль печати <file>: <reason>" when it cannot be loaded
/// (tried again on the next call).
PrintSystem& LoadedPrintSystem();
/// The print system of the module file Path (a name without a folder is
/// looked up as the system's loader does), loaded now; a file loaded before
/// is not loaded twice. Raises EPrinter as above.
PrintSystem& LoadPrintSystem(const std::string& Path);
/// The module file LoadedPrintSystem loads.
std::string PrintModuleFile();
