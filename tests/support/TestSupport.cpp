/*
 * Gives tests a throwaway folder, a scoped working directory, whole-file byte reads and writes,
 * golden-file comparison, a runner for two cooperating processes and shell output capture. TempDir
 * and CurrentDirScope undo their effect in their destructors and swallow errors there.
 * ExpectMatchesGolden reads through ReadBytes and writes through WriteBytes. KeepForALook writes
 * files only when PRICETAGS_PNG_DIR names a folder.
 */
#include "tests/support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

TempDir::TempDir()
{
    std::string Pattern = (std::filesystem::temp_directory_path() / "pricetags-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so Pattern holds the created folder's path
    // afterwards.
    if (!mkdtemp(Pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = Pattern;
}

TempDir::~TempDir()
{
    std::error_code Ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(FPath, Ignored);
}

AnsiString TempDir::File(const std::string& Name) const
{
    return AnsiString::FromUtf8((FPath / Name).string());
}

CurrentDirScope::CurrentDirScope(const std::filesystem::path& Dir)
    : FOld(std::filesystem::current_path())
{
    std::filesystem::current_path(Dir);
}

CurrentDirScope::~CurrentDirScope()
{
    std::error_code Ignored;
    std::filesystem::current_path(FOld, Ignored);
}

std::filesystem::path LookFolder()
{
    const char* Dir = std::getenv("PRICETAGS_PNG_DIR");
    // An unset or empty variable gives an empty path, which KeepForALook takes as "keep nothing".
    if (!Dir || !*Dir)
        return std::filesystem::path();
    std::filesystem::create_directories(Dir);
    return Dir;
}

void KeepForALook(const std::string& Name, const std::string& Bytes)
{
    const std::filesystem::path Folder = LookFolder();
    if (!Folder.empty())
        WriteBytes(Folder / Name, Bytes);
}

std::filesystem::path SaveTempFile(const std::filesystem::path& File, const char* Suffix)
{
    // For example, "a.db" with ".tmp" in process 123 gives "a.db.tmp123".
    return File.string() + Suffix + std::to_string(getpid());
}

std::string ReadBytes(const std::filesystem::path& File)
{
    // In one read: a byte at a time takes seconds on a program file under
    // the sanitizers.
    std::ifstream In(File, std::ios::binary | std::ios::ate);
    EXPECT_TRUE(In.good()) << "cannot read " << File;
    if (!In)
        return std::string();
    // Opened with ate, so tellg here is the file's size.
    std::string Bytes(static_cast<size_t>(In.tellg()), '\0');
    In.seekg(0);
    In.read(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // Trims to what was actually read if the read came up short.
    Bytes.resize(static_cast<size_t>(In.gcount()));
    return Bytes;
}

void WriteBytes(const std::filesystem::path& File, const std::string& Bytes)
{
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), std::streamsize(Bytes.size()));
    ASSERT_TRUE(Out.good()) << "cannot write " << File;
}

void ExpectMatchesGolden(const std::string& Bytes, const std::filesystem::path& Golden)
{
    const std::string Expected = ReadBytes(Golden);
    if (Bytes == Expected)
        return;
    // Offset ends at the first differing byte, or at the shorter length when one is a prefix of
    // the other.
    size_t Offset = 0;
    while (Offset < Bytes.size() && Offset < Expected.size() && Bytes[Offset] == Expected[Offset])
        ++Offset;
    std::filesystem::path Actual = Golden;
    Actual += ".actual";
    WriteBytes(Actual, Bytes);
    ADD_FAILURE() << Golden << " differs at offset " << Offset << " (sizes " << Bytes.size()
                  << " and " << Expected.size() << "); written " << Actual;
}

std::filesystem::path TestData()
{
    return PRICETAGS_TEST_DATA;
}

std::pair<int, int> RunInTwoProcesses(const std::function<int()>& Here,
                                      const std::function<int()>& There)
{
    int Go[2];
    // The child blocks on this pipe until the parent has written a byte; if that write fails, the
    // child's read sees end of file and it exits with 127 without running There.
    if (::pipe(Go) != 0)
        return {-1, -1};
    const pid_t Other = ::fork();
    if (Other == 0) {
        char Byte = 0;
        const bool Let = ::read(Go[0], &Byte, 1) == 1;
        ::_exit(Let ? There() : 127);
    }
    ::close(Go[0]);
    const bool Started = Other > 0 && ::write(Go[1], "x", 1) == 1;
    ::close(Go[1]);
    const int Result = Started ? Here() : -1;
    int Status = 0;
    // The second value is -1 when the fork failed, the wait failed or the child did not exit
    // normally.
    if (Other <= 0 || ::waitpid(Other, &Status, 0) != Other || !WIFEXITED(Status))
        return {Result, -1};
    return {Result, WEXITSTATUS(Status)};
}

std::string RunCommand(const std::string& Command)
{
    std::string Out;
    // A failed popen gives an empty string; the command's exit status is discarded.
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buffer[4096];
        size_t N;
        while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
            Out.append(Buffer, N);
        pclose(P);
    }
    return Out;
}
