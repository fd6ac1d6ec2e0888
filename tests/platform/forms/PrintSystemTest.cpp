// The print module's loader: a file that cannot be loaded as the module is
// an error in the program's words naming the file, never a crash.

#include "platform/forms/PrintSystem.h"

#include "platform/forms/Printers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

AnsiString NotLoaded(const std::string& Path, const std::string& Reason)
{
    return "Не загружается модуль печати "_a + AnsiString::FromUtf8(Path) + ": " +
        AnsiString::FromUtf8(Reason);
}

}  // namespace

TEST(PrintSystem, FileThatIsNotTheModuleIsAClearError)
{
    TempDir Dir;
    // A folder name in Russian: the text carries it in CP1251.
    const std::string Missing = (Dir.Path() / "Модули" / "libpricetags_print.so").string();
    const std::string Text = (Dir.Path() / "notes.so").string();
    WriteBytes(Text, std::string(200, 'x'));
    struct Case {
        const char* What;
        std::string Path;
        std::string Reason;
    };
    const Case Cases[] = {
        {"missing", Missing, Missing + ": cannot open shared object file: No such file or directory"},
        {"not a library", Text, Text + ": invalid ELF header"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        ExpectRaises<EPrinter>([&] { LoadPrintSystem(C.Path); }, NotLoaded(C.Path, C.Reason));
    }
}

// A library that loads but has no print system in it (the C library's
// place differs between machines; only its start and end are fixed).
TEST(PrintSystem, LibraryWithoutTheFactoryIsAClearError)
{
    try {
        LoadPrintSystem("libc.so.6");
        ADD_FAILURE() << "nothing raised";
    } catch (const EPrinter& E) {
        const std::string Message = E.Message.ToUtf8();
        const std::string Start = "Не загружается модуль печати libc.so.6: ";
        const std::string End = ": undefined symbol: PricetagsPrintSystem";
        EXPECT_EQ(Message.substr(0, Start.size()), Start) << Message;
        ASSERT_GE(Message.size(), End.size()) << Message;
        EXPECT_EQ(Message.substr(Message.size() - End.size()), End) << Message;
    }
}

// The module the program loads is the one built with it, found from a test
// program outside its folder too, and loading it twice gives one system.
TEST(PrintSystem, BuiltModuleLoads)
{
    PrintSystem& System = LoadedPrintSystem();
    EXPECT_EQ(&LoadPrintSystem(PrintModuleFile()), &System);
}
