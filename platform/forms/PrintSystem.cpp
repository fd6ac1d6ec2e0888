// Loading the print module: dlopen on the first need, the error in the
// program's words when the file is missing or is not the module.

#include "platform/forms/PrintSystem.h"

#include "platform/forms/PrintSystemPrivate.h"
#include "platform/forms/Printers.h"
#include "platform/rtl/AnsiString.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

const char* const ModuleName = "libpricetags_print.so";

[[noreturn]] void ModuleFailed(const std::string& Path, const std::string& Reason)
{
    throw EPrinter("Не загружается модуль печати "_a + AnsiString::FromUtf8(Path) + ": " +
        AnsiString::FromUtf8(Reason));
}

std::string LastDlError()
{
    const char* Error = dlerror();
    return Error ? Error : "";
}

}  // namespace

std::string PrintModuleFile()
{
    // Beside the program when it is shipped or run from its build folder;
    // the test programs live elsewhere in the build and take the build's own
    // copy.
    std::error_code Error;
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (!Error) {
        const std::filesystem::path Beside = Self.parent_path() / ModuleName;
        if (std::filesystem::exists(Beside, Error))
            return Beside.string();
    }
    return PRICETAGS_PRINT_MODULE;
}

PrintSystem& LoadPrintSystem(const std::string& Path)
{
    // RTLD_LOCAL: the module's symbols (Qt's print support among them) stay
    // out of the program's symbol lookups.
    void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
        ModuleFailed(Path, LastDlError());
    dlerror();
    const auto Factory =
        reinterpret_cast<PrintSystemFactory>(dlsym(Handle, PrintSystemFactoryName));
    if (!Factory)
        ModuleFailed(Path, LastDlError());
    PrintSystem* System = Factory();
    if (!System)
        ModuleFailed(Path, "нет системы печати");
    return *System;
}

PrintSystem& LoadedPrintSystem()
{
    // A failed load throws out of the initialisation, so the next need
    // tries again.
    static PrintSystem& System = LoadPrintSystem(PrintModuleFile());
    return System;
}
