/*
 * Checks the runtime library's file layer against the real file system. It covers name splitting
 * and expansion, the current folder, attributes, folder listings, packed dates, renames and
 * deletes, share modes between handles, appending, 64-bit seeks, errno-to-Win32 codes with their
 * messages, and injected folder faults. Each test makes its own TempDir, and where relative names
 * matter it enters a folder through a CurrentDirScope. A failure is checked both by the returned
 * value and by GetLastError read right after, so no other call may come between the two. Text
 * passes between UTF-8 std::string and AnsiString through FromUtf8 and ToUtf8.
 */
#include "platform/rtl/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns a UTF-8 literal into the AnsiString the library takes, so the tables can hold Cyrillic
// text written as UTF-8 source.
AnsiString Utf8(const std::string& S)
{
    return AnsiString::FromUtf8(S);
}

// The same conversion for a std::filesystem path, used to compare library results with paths the
// standard library produced.
AnsiString PathOf(const fs::path& P)
{
    return AnsiString::FromUtf8(P.string());
}

// True when any of the owner, group or other write bits (0222) is set; ReadOnlyIsTheWriteBits uses
// it to see that faReadOnly is kept as the absence of all three.
bool HasWriteBits(const fs::path& P)
{
    struct stat St {};
    ::stat(P.c_str(), &St);
    return (St.st_mode & 0222) != 0;
}

// ---- names ---------------------------------------------------------------------

struct NameCase {
    // Name is the input; Path, Dir, File and Ext are what ExtractFilePath, ExtractFileDir,
    // ExtractFileName and ExtractFileExt must return for it, all as UTF-8.
    const char* Name;
    const char* Path;
    const char* Dir;
    const char* File;
    const char* Ext;
};
// Dir is Path without its final '/', except where that '/' is the whole path or follows another
// '/': "/c.txt" gives Dir "/", and "a//b" gives Path and Dir both "a//".
const NameCase NameCases[] = {
    {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},    // the usual case
    {"/c.txt", "/", "/", "c.txt", ".txt"},               // the root keeps its delimiter
    {"c.txt", "", "", "c.txt", ".txt"},                  // no folder
    {"/a/b/", "/a/b/", "/a/b", "", ""},                  // a folder name
    {"/a.d/b", "/a.d/", "/a.d", "b", ""},                // a dot in the folder is no extension
    {"/a/.ini", "/a/", "/a", ".ini", ".ini"},            // a leading dot is all extension
    {"a//b", "a//", "a//", "b", ""},                     // a doubled delimiter stays whole
    {"/a/b.tar.gz", "/a/", "/a", "b.tar.gz", ".gz"},     // the last dot counts
    {"TXT\\Шаблон.dcr", "", "", "TXT\\Шаблон.dcr", ".dcr"},  // a backslash is a character
    {"", "", "", "", ""},                                // nothing
};

// SCOPED_TRACE puts the input name into every failure message, so a failing row can be told apart
// from the others in the loop.
TEST(Files, ExtractParts)
{
    for (const NameCase& C : NameCases) {
        SCOPED_TRACE(C.Name);
        const AnsiString Name = Utf8(C.Name);
        EXPECT_EQ(ExtractFilePath(Name), Utf8(C.Path));
        EXPECT_EQ(ExtractFileDir(Name), Utf8(C.Dir));
        EXPECT_EQ(ExtractFileName(Name), Utf8(C.File));
        EXPECT_EQ(ExtractFileExt(Name), Utf8(C.Ext));
    }
}

// ChangeFileExt replaces exactly what ExtractFileExt would find, so only a dot in the last part of
// the name starts an extension.
TEST(Files, ChangeFileExt)
{
    struct Row {
        const char* Name;
        const char* Ext;
        const char* Expected;
    };
    // Traced: in "b." the extension is the bare ".", which ".x" replaces, giving "b.x"; in
    // "b.tar.gz" only ".gz" is the extension, so an empty new one leaves "b.tar".
    const Row Rows[] = {
        {"/a/b.txt", ".ini", "/a/b.ini"},       // replaced
        {"/a.d/b", ".ini", "/a.d/b.ini"},       // appended: the folder's dot is no extension
        {"b.", ".x", "b.x"},                    // a bare dot is an empty extension
        {"b.tar.gz", "", "b.tar"},              // only the last one goes
        {"pricetags", ".ini", "pricetags.ini"},  // the program's ini file
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(ChangeFileExt(R.Name, R.Ext), R.Expected);
    }
}

// Include adds a '/' only when the last character is not one, so an empty name becomes "/".
// Exclude removes exactly one trailing '/', giving "/a/" from "/a//" and "" from "/".
TEST(Files, TrailingDelimiter)
{
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("a"), "a");
}

// ExpandFileName resolves against the current folder, so the test enters its temporary folder and
// takes the expected prefix from GetCurrentDir, the same source the library reads.
TEST(Files, ExpandFileName)
{
    const TempDir Tmp;
    const CurrentDirScope Here(Tmp.Path());
    const AnsiString Cwd = GetCurrentDir();
    // The expected base for "../x.txt": the current folder with its last part cut off.
    const AnsiString Parent = ExtractFileDir(Cwd);
    struct Row {
        AnsiString Name;
        AnsiString Expected;
    };
    // Traced: "/a/./b/../c" drops "." and then "b" with its "..", leaving "/a/c"; ".." at the root
    // stays at the root, so "/../../x" is "/x"; an empty input stays empty instead of becoming the
    // current folder.
    const Row Rows[] = {
        {"x.txt", Cwd + "/x.txt"},         // relative to the current folder
        {"./x.txt", Cwd + "/x.txt"},       // "." dropped
        {"../x.txt", Parent + "/x.txt"},   // ".." goes up
        {"sub/", Cwd + "/sub/"},           // a trailing delimiter stays
        {".", Cwd},                        // the current folder itself
        {"/a/./b/../c", "/a/c"},           // absolute, normalised
        {"/a//b", "/a/b"},                 // doubled delimiters merged
        {"/../../x", "/x"},                // never above the root
        {"/a/..", "/"},                    // back at the root
        {"", ""},                          // nothing
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(ExpandFileName(R.Name), R.Expected);
    }
}

// SetCurrentDir reports failure through GetLastError the way Windows does: a missing last part
// gives ERROR_FILE_NOT_FOUND, and a missing part before it gives ERROR_PATH_NOT_FOUND.
TEST(Files, CurrentFolder)
{
    const TempDir Tmp;
    // Built on the folder the test starts in, before SetCurrentDir moves away from it.
    const CurrentDirScope Here(fs::current_path());
    fs::create_directory(Tmp.Path() / "Папка");
    ASSERT_TRUE(SetCurrentDir(Tmp.File("Папка")));
    // Compared with fs::canonical, so the expected text is the fully resolved absolute name,
    // whatever form Tmp.File produced.
    EXPECT_EQ(GetCurrentDir(), PathOf(fs::canonical(Tmp.Path() / "Папка")));
    EXPECT_FALSE(SetCurrentDir(Tmp.File("missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetCurrentDir(Tmp.File("missing/deeper")));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The current folder's name comes back with '?' for what CP1251 lacks, so
// that the text names another folder: CurrentDirFits tells that case.
TEST(Files, CurrentFolderNameThatTheTextCannotHold)
{
    // Folder is the raw name as created; Shown is the last part GetCurrentDir returns after the
    // round trip; Fits is what CurrentDirFits must report for it.
    const struct {
        const char* Folder;
        const char* Shown;  // GetCurrentDir's last part, UTF-8
        bool Fits;
    } Cases[] = {
        {"Папка №1", "Папка №1", true},  // every character in the code page
        {"Mü", "M?", false},             // ü is not
        {"日本", "??", false},           // nor are these
        // Bytes that are not UTF-8: a name written in CP1251 ("Mя"), which
        // names the folder again.
        {"M\xFF", "Mя", true},
    };
    // A single TempDir serves every row; each row creates its folder and enters it through a
    // CurrentDirScope that is local to the iteration.
    const TempDir Tmp;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        fs::create_directory(Tmp.Path() / C.Folder);
        const CurrentDirScope Here(Tmp.Path() / C.Folder);
        EXPECT_EQ(ExtractFileName(GetCurrentDir()).ToUtf8(), C.Shown);
        EXPECT_EQ(CurrentDirFits(), C.Fits);
        // Only a fitting name is checked to lead back to the folder; one with '?' in place of a
        // character is not expected to.
        if (C.Fits) {
            EXPECT_TRUE(DirectoryExists(GetCurrentDir()));
        }
    }
    // ParamStrFits applies the same test to program arguments: argument 0 fits, and an index past
    // the last argument is reported as not fitting.
    EXPECT_TRUE(ParamStrFits(0));
    EXPECT_FALSE(ParamStrFits(ParamCount() + 1)) << "past the last argument";
}

// The test relies on the binary being named rtl_tests. Exe[1] is checked to be '/', an absolute
// name.
TEST(Files, ProgramFile)
{
    const AnsiString Exe = ParamStr(0);
    EXPECT_EQ(ExtractFileName(Exe), "rtl_tests");
    EXPECT_TRUE(FileExists(Exe));
    EXPECT_EQ(Exe[1], '/');
    EXPECT_GE(ParamCount(), 0);
    // Indices out of range in either direction give an empty string instead of failing.
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
    EXPECT_EQ(ParamStr(-1), "");
}

// Follows the Windows %NAME% rule: names match regardless of case, undefined or empty names stay
// as written, and values come back in the AnsiString code page.
TEST(Files, ExpandEnvironmentStrings)
{
    ::setenv("PRICETAGS_TEST_VAR", "value", 1);
    ::setenv("PRICETAGS_TEST_RU", "Цены", 1);
    struct Row {
        const char* In;
        AnsiString Out;
    };
    // Traced for the seventh row: "%A%" names an undefined variable and stays. Scanning goes on
    // after its closing '%', so the rest has a single percent and is left alone.
    const Row Rows[] = {
        {"%PRICETAGS_TEST_VAR%/x", "value/x"},          // replaced
        {"a%pricetags_test_var%b", "avalueb"},          // a name in another case
        {"%PRICETAGS_TEST_RU%", "Цены"_a},              // the value in CP1251
        {"%PRICETAGS_NO_SUCH_VAR%/x", "%PRICETAGS_NO_SUCH_VAR%/x"},  // undefined stays
        {"100%", "100%"},                               // no closing percent
        {"%%", "%%"},                                   // an empty name
        {"%A%PRICETAGS_TEST_VAR%", "%A%PRICETAGS_TEST_VAR%"},  // scanning goes on after %A%
        {"", ""},                                       // nothing
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.In);
        EXPECT_EQ(ExpandEnvironmentStrings(R.In), R.Out);
    }
    ::unsetenv("PRICETAGS_TEST_VAR");
    ::unsetenv("PRICETAGS_TEST_RU");
}

// Every part of the path is matched against its folder's entries regardless of case. When any part
// is missing, the whole input comes back unchanged, even parts that did match.
TEST(Files, ResolveFileNameCase)
{
    const TempDir Tmp;
    fs::create_directories(Tmp.Path() / "TXT");
    WriteBytes(Tmp.Path() / "TXT" / "Price.dcr", "x");
    WriteBytes(Tmp.Path() / "Цены.ini", "x");
    // Entered after the files exist, so the relative rows resolve inside the temporary folder.
    const CurrentDirScope Here(Tmp.Path());
    struct Row {
        AnsiString In;
        AnsiString Out;
    };
    const Row Rows[] = {
        {"TXT/Price.dcr", "TXT/Price.dcr"},                // exists as written
        {"txt/PRICE.DCR", "TXT/Price.dcr"},                // every part found without case
        {"ЦЕНЫ.INI"_a, "Цены.ini"_a},                      // Cyrillic case too
        {"txt/", "TXT/"},                                  // a folder keeps its delimiter
        {"txt/missing.dcr", "txt/missing.dcr"},            // no match: unchanged
        {Tmp.File("txt/price.DCR"), Tmp.File("TXT/Price.dcr")},  // absolute names
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.In);
        EXPECT_EQ(ResolveFileNameCase(R.In), R.Out);
    }
}

// ---- attributes ----------------------------------------------------------------

TEST(Files, ExistenceAndAttributes)
{
    // FileExists is true only for regular files and DirectoryExists only for folders; a leading
    // dot counts as faHidden, and regular files report faArchive.
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "a.txt", "abc");
    WriteBytes(Tmp.Path() / ".hidden", "");
    fs::create_directory(Tmp.Path() / "sub");

    EXPECT_TRUE(FileExists(Tmp.File("a.txt")));
    EXPECT_FALSE(FileExists(Tmp.File("sub")));
    EXPECT_FALSE(FileExists(Tmp.File("missing")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(Tmp.File("sub")));
    EXPECT_FALSE(DirectoryExists(Tmp.File("a.txt")));

    EXPECT_EQ(FileGetAttr(Tmp.File("a.txt")), faArchive);
    EXPECT_EQ(FileGetAttr(Tmp.File(".hidden")), faArchive | faHidden);
    EXPECT_EQ(FileGetAttr(Tmp.File("sub")), faDirectory);
    // A trailing delimiter on a folder name is accepted.
    EXPECT_EQ(FileGetAttr(Tmp.File("sub/")), faDirectory);
    // -1 is the failure value, and the reason again separates a missing entry from a missing
    // folder above it.
    EXPECT_EQ(FileGetAttr(Tmp.File("missing")), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileGetAttr(Tmp.File("missing/x")), -1);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// faReadOnly is stored as cleared write bits and read back from them. While it is set, the layer
// refuses writing, deleting and being renamed over, but still allows reading.
TEST(Files, ReadOnlyIsTheWriteBits)
{
    const TempDir Tmp;
    const fs::path File = Tmp.Path() / "r.txt";
    WriteBytes(File, "abc");
    const AnsiString Name = Tmp.File("r.txt");

    // 0 means success. On a missing file FileSetAttr returns the error code itself, as the last
    // line checks.
    EXPECT_EQ(FileSetAttr(Name, faReadOnly), 0);
    EXPECT_FALSE(HasWriteBits(File));
    EXPECT_EQ(FileGetAttr(Name), faReadOnly | faArchive);

    // A read-only file can be neither written, nor deleted, nor replaced.
    EXPECT_EQ(FileOpen(Name, fmOpenWrite), -1);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFile(Name));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    WriteBytes(Tmp.Path() / "new.txt", "new");
    EXPECT_FALSE(RenameFileReplacing(Tmp.File("new.txt"), Name));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(File), "abc");
    const int Reader = FileOpen(Name, fmOpenRead);
    EXPECT_GE(Reader, 0);
    FileClose(Reader);

    // Clearing the attribute brings the write bits back, and after that the delete succeeds.
    EXPECT_EQ(FileSetAttr(Name, 0), 0);
    EXPECT_TRUE(HasWriteBits(File));
    EXPECT_EQ(FileGetAttr(Name), faArchive);
    EXPECT_TRUE(DeleteFile(Name));
    EXPECT_EQ(FileSetAttr(Name, 0), Integer(ERROR_FILE_NOT_FOUND));
}

// ---- folder listing ------------------------------------------------------------

std::vector<std::string> FindAll(const AnsiString& Path, Integer Attr, Integer& FirstResult)
{
    // Collects every name that FindFirst and FindNext return. The loop stops at the first nonzero
    // result, and FirstResult keeps FindFirst's own code so callers can tell no match apart from
    // success.
    std::vector<std::string> Names;
    TSearchRec F;
    FirstResult = FindFirst(Path, Attr, F);
    for (Integer R = FirstResult; R == 0; R = FindNext(F))
        Names.push_back(F.Name.ToUtf8());
    // Called whatever FindFirst returned, so the search is also closed on the no-match path.
    FindClose(F);
    return Names;
}

// Whole vectors are compared, so the listing must come in the order shown: a leading dot first,
// then Latin, then Cyrillic.
TEST(Files, FindFirstMasksAndAttributes)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "a.txt", "12345");
    WriteBytes(Tmp.Path() / "b.TXT", "");
    WriteBytes(Tmp.Path() / "c.dat", "");
    WriteBytes(Tmp.Path() / ".hidden.txt", "");
    WriteBytes(Tmp.Path() / "Цена.txt", "");
    fs::create_directory(Tmp.Path() / "sub");
    using Names = std::vector<std::string>;
    struct Row {
        const char* Mask;
        Integer Attr;
        Names Expected;
    };
    const Row Rows[] = {
        // the mask ignores case; hidden entries and folders only when asked for
        {"*.txt", 0, {"a.txt", "b.TXT", "Цена.txt"}},
        {"*.txt", faHidden, {".hidden.txt", "a.txt", "b.TXT", "Цена.txt"}},
        {"*", faDirectory, {"a.txt", "b.TXT", "c.dat", "sub", "Цена.txt"}},
        {"*.*", faAnyFile, {".hidden.txt", "a.txt", "b.TXT", "c.dat", "sub", "Цена.txt"}},
        {"?.dat", 0, {"c.dat"}},       // one character
        {"ЦЕНА.*", 0, {"Цена.txt"}},   // Cyrillic case
        {"s*", 0, {}},                 // a folder without faDirectory
        {"nomatch*", faAnyFile, {}},   // nothing
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Mask);
        Integer First = -1;
        // The mask is appended straight onto Tmp.File(""), which must therefore end in a
        // delimiter.
        const Names Found = FindAll(Tmp.File("") + Utf8(R.Mask), R.Attr, First);
        EXPECT_EQ(Found, R.Expected);
        // No match makes FindFirst return ERROR_FILE_NOT_FOUND, not an empty success.
        EXPECT_EQ(First, R.Expected.empty() ? Integer(ERROR_FILE_NOT_FOUND) : 0);
    }
}

// TSearchRec carries the entry's name, size, attributes and packed date. FindNext past the end
// keeps returning ERROR_NO_MORE_FILES, and a second FindClose is tolerated.
TEST(Files, FindFirstFillsTheRecord)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "a.txt", "12345");
    fs::create_directory(Tmp.Path() / "sub");
    const AnsiString Name = Tmp.File("a.txt");
    // A fixed moment is stored first, so F.Time can be compared with an exact packed value.
    ASSERT_EQ(FileSetDate(Name, DateTimeToFileDate(EncodeDate(2024, 3, 5)
                                                   + EncodeTime(14, 7, 8, 0))), 0);
    ASSERT_EQ(FileSetAttr(Name, faReadOnly), 0);

    TSearchRec F;
    ASSERT_EQ(FindFirst(Name, faAnyFile, F), 0);
    EXPECT_EQ(F.Name, "a.txt");
    EXPECT_EQ(F.Size, 5);
    EXPECT_EQ(F.Attr, faReadOnly | faArchive);
    EXPECT_EQ(F.Time, FileAge(Name));
    EXPECT_EQ(F.Time, DateTimeToFileDate(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 8, 0)));
    EXPECT_GT(F.LastWriteTime, 0);
    EXPECT_EQ(FindNext(F), Integer(ERROR_NO_MORE_FILES));
    EXPECT_EQ(FindNext(F), Integer(ERROR_NO_MORE_FILES));
    FindClose(F);
    FindClose(F);

    // A folder found through faDirectory reports faDirectory alone and Size 0.
    ASSERT_EQ(FindFirst(Tmp.File("s*"), faDirectory, F), 0);
    EXPECT_EQ(F.Attr, faDirectory);
    EXPECT_EQ(F.Size, 0);

    // A mask under a missing folder fails with ERROR_PATH_NOT_FOUND, and FindClose still follows.
    EXPECT_EQ(FindFirst(Tmp.File("missing/*"), faAnyFile, F), Integer(ERROR_PATH_NOT_FOUND));
    FindClose(F);
    FileSetAttr(Name, 0);
}

// A folder copied from a Windows machine holds names written in CP1251
// bytes. They are listed under their CP1251 text, and that text names them
// again: read, written and saved over in place, with no second file of the
// UTF-8 name beside them. New files get UTF-8 names.
TEST(Files, NamesWrittenInCp1251Bytes)
{
    const TempDir Tmp;
    // The names are built from raw bytes, so they reach the file system in that encoding and not
    // as UTF-8.
    const std::string Invoice = "\xCD\xE0\xEA\xEB\xE0\xE4\xED\xE0\xFF.xls";  // Накладная.xls
    const std::string Folder = "\xCF\xE0\xEF\xEA\xE0";  // Папка
    WriteBytes(Tmp.Path() / Invoice, "old");
    fs::create_directory(Tmp.Path() / Folder);
    // A UTF-8 folder beside the byte-named one gives both mixes to read: a UTF-8 name inside a
    // byte-named folder, and the reverse.
    fs::create_directory(Tmp.Path() / "Загрузки");
    WriteBytes(Tmp.Path() / Folder / "счёт.xls", "utf8 in cp1251");
    WriteBytes(Tmp.Path() / "Загрузки" / Invoice, "cp1251 in utf8");

    Integer First = -1;
    // The byte-named file is listed once, under its UTF-8 rendering.
    EXPECT_EQ(FindAll(Tmp.File("*.xls"), faAnyFile, First), std::vector<std::string> {"Накладная.xls"});
    const struct {
        const char* Name;  // UTF-8, in the temporary folder
        const char* Holds;
    } Reads[] = {
        {"Накладная.xls", "old"},
        {"Папка/счёт.xls", "utf8 in cp1251"},
        {"Загрузки/Накладная.xls", "cp1251 in utf8"},
    };
    for (const auto& R : Reads) {
        SCOPED_TRACE(R.Name);
        const AnsiString Name = Tmp.File(R.Name);
        EXPECT_TRUE(FileExists(Name));
        const int H = FileOpen(Name, fmOpenRead | fmShareDenyNone);
        ASSERT_NE(H, -1);
        char Buffer[32] {};
        // One byte of the buffer is held back, so the zero fill ends the text for EXPECT_STREQ;
        // FileRead must return exactly the stored length.
        EXPECT_EQ(FileRead(H, Buffer, sizeof Buffer - 1), int(std::strlen(R.Holds)));
        FileClose(H);
        EXPECT_STREQ(Buffer, R.Holds);
    }

    // A save: a temporary file renamed over the old one.
    const AnsiString Name = Tmp.File("Накладная.xls");
    // SaveTempFileName gives a scratch name for the save. Renaming it over Name must reuse the
    // existing byte-named entry.
    const AnsiString Temp = SaveTempFileName(Name);
    const int H = FileCreate(Temp);
    ASSERT_NE(H, -1);
    EXPECT_EQ(FileWrite(H, "new", 3), 3);
    FileClose(H);
    ASSERT_TRUE(RenameFileReplacing(Temp, Name));
    EXPECT_EQ(ReadBytes(Tmp.Path() / Invoice), "new");
    // No twin with a UTF-8 name appears, so the rename replaced the old entry in place.
    EXPECT_FALSE(fs::exists(Tmp.Path() / "Накладная.xls"));

    const AnsiString Fresh = Tmp.File("Новая.xls");
    // A file that did not exist yet is created under its UTF-8 name.
    FileClose(FileCreate(Fresh));
    EXPECT_TRUE(fs::exists(Tmp.Path() / "Новая.xls"));
    // SysFileName gives the on-disk form of a name: the existing folder keeps its raw bytes, and
    // the new last part is UTF-8.
    EXPECT_EQ(SysFileName(Tmp.File("Папка/новый.xls")), (Tmp.Path() / Folder / "новый.xls").string());
}

// Packed dates must round-trip exactly through FileSetDate and FileAge, both by name and by
// handle. The TDateTime form of FileAge must equal the moment as a double.
TEST(Files, FileDates)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "a.txt", "x");
    const AnsiString Name = Tmp.File("a.txt");
    const TDateTime Moment = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 8, 0);
    EXPECT_EQ(FileSetDate(Name, DateTimeToFileDate(Moment)), 0);
    EXPECT_EQ(FileAge(Name), DateTimeToFileDate(Moment));
    TDateTime Age;
    EXPECT_TRUE(FileAge(Name, Age));
    EXPECT_EQ(double(Age), double(Moment));

    const int H = FileOpen(Name, fmOpenReadWrite);
    ASSERT_GE(H, 0);
    // One calendar month later, giving a second packed value that differs from the first.
    const Integer Later = DateTimeToFileDate(IncMonth(Moment, 1));
    EXPECT_EQ(FileSetDate(H, Later), 0);
    EXPECT_EQ(FileGetDate(H), Later);
    // A packing that names no date (month 0) is refused.
    EXPECT_EQ(FileSetDate(H, 0), Integer(ERROR_INVALID_PARAMETER));
    FileClose(H);

    // -1 for a missing entry and for a folder; the Boolean form of FileAge returns false instead.
    EXPECT_EQ(FileAge(Tmp.File("missing")), -1);
    EXPECT_EQ(FileAge(Tmp.File("")), -1);  // a folder has no age
    EXPECT_FALSE(FileAge(Tmp.File("missing"), Age));
    // FileSetDate returns the error code itself, not -1.
    EXPECT_EQ(FileSetDate(Tmp.File("missing"), Later), Integer(ERROR_FILE_NOT_FOUND));
}

// ---- files and folders ---------------------------------------------------------

TEST(Files, DeleteAndRename)
{
    // RenameFile never replaces an existing target: it reports ERROR_ALREADY_EXISTS and leaves
    // both files as they were. RenameFileReplacing does replace the target.
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "a.txt", "a");
    WriteBytes(Tmp.Path() / "b.txt", "b");
    fs::create_directory(Tmp.Path() / "sub");

    EXPECT_FALSE(RenameFile(Tmp.File("a.txt"), Tmp.File("b.txt")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(Tmp.Path() / "b.txt"), "b");
    EXPECT_TRUE(RenameFile(Tmp.File("a.txt"), Tmp.File("c.txt")));
    EXPECT_FALSE(FileExists(Tmp.File("a.txt")));
    // a.txt is gone after the rename, so renaming it again fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(RenameFile(Tmp.File("a.txt"), Tmp.File("d.txt")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(RenameFileReplacing(Tmp.File("c.txt"), Tmp.File("b.txt")));
    EXPECT_EQ(ReadBytes(Tmp.Path() / "b.txt"), "a");
    EXPECT_FALSE(FileExists(Tmp.File("c.txt")));

    // DeleteFile refuses a folder with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeleteFile(Tmp.File("sub")));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFile(Tmp.File("missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFile(Tmp.File("missing/x")));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(DeleteFile(Tmp.File("b.txt")));
    EXPECT_FALSE(FileExists(Tmp.File("b.txt")));
}

// CreateDir makes one level and needs its parent to exist. ForceDirectories makes every missing
// level and accepts relative names and a trailing delimiter. It returns true when all levels
// exist, false when a part is a file, and raises EInOutError on an empty name.
TEST(Files, Folders)
{
    const TempDir Tmp;
    EXPECT_TRUE(CreateDir(Tmp.File("one")));
    EXPECT_FALSE(CreateDir(Tmp.File("one")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDir(Tmp.File("missing/two")));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(ForceDirectories(Tmp.File("a/b/Папка/")));
    EXPECT_TRUE(DirectoryExists(Tmp.File("a/b/Папка")));
    EXPECT_TRUE(ForceDirectories(Tmp.File("a/b")));
    {
        const CurrentDirScope Here(Tmp.Path());
        EXPECT_TRUE(ForceDirectories("rel/x"));
        EXPECT_TRUE(DirectoryExists(Tmp.File("rel/x")));
    }
    WriteBytes(Tmp.Path() / "file", "");
    EXPECT_FALSE(ForceDirectories(Tmp.File("file/x")));
    ExpectRaises<EInOutError>([] { (void)ForceDirectories(""); }, "Unable to create directory");

    // RemoveDir removes only an empty folder; a folder with content gives ERROR_DIR_NOT_EMPTY.
    EXPECT_FALSE(RemoveDir(Tmp.File("a/b")));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDir(Tmp.File("a/b/Папка")));
    EXPECT_FALSE(DirectoryExists(Tmp.File("a/b/Папка")));
}

// ---- handles -------------------------------------------------------------------

struct ShareCase {
    // First and Second are fmOpen and fmShare modes for two opens of one file in turn; SecondOpens
    // says whether the second must succeed while the first is still held.
    const char* Name;
    LongWord First, Second;
    bool SecondOpens;
};
// The check runs both ways. A held fmShareDenyWrite refuses any later writer, and a later
// fmShareDenyWrite open is refused while a writer is held. fmShareCompat acts like
// fmShareExclusive.
const ShareCase ShareCases[] = {
    {"both share everything", fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone,
     true},
    {"readers beside a deny-write reader", fmOpenRead | fmShareDenyWrite,
     fmOpenRead | fmShareDenyNone, true},
    {"no writer beside a deny-write reader", fmOpenRead | fmShareDenyWrite,
     fmOpenWrite | fmShareDenyNone, false},
    {"nothing beside an exclusive handle", fmOpenRead | fmShareExclusive,
     fmOpenRead | fmShareDenyNone, false},
    {"compatibility mode is exclusive", fmOpenRead | fmShareCompat,
     fmOpenRead | fmShareDenyNone, false},
    {"a deny-write open beside a reader", fmOpenRead | fmShareDenyNone,
     fmOpenRead | fmShareDenyWrite, true},
    {"a deny-write open beside a writer", fmOpenWrite | fmShareDenyNone,
     fmOpenRead | fmShareDenyWrite, false},
    {"no reader beside a deny-read writer", fmOpenWrite | fmShareDenyRead,
     fmOpenRead | fmShareDenyNone, false},
    {"a writer beside a deny-read writer", fmOpenWrite | fmShareDenyRead,
     fmOpenWrite | fmShareDenyNone, true},
    {"the log's append open twice", fmOpenWrite | fmShareDenyNone,
     fmOpenWrite | fmShareDenyNone, true},
};

// Both opens come from this one process, so the modes are enforced between handles of the same
// process.
TEST(Files, ShareModesBetweenHandles)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "f.bin", "data");
    const AnsiString Name = Tmp.File("f.bin");
    for (const ShareCase& C : ShareCases) {
        SCOPED_TRACE(C.Name);
        const int First = FileOpen(Name, C.First);
        ASSERT_GE(First, 0);
        const int Second = FileOpen(Name, C.Second);
        if (C.SecondOpens) {
            EXPECT_GE(Second, 0);
        } else {
            EXPECT_EQ(Second, -1);
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        // Also runs when Second is -1 from a refused open; FileClose accepts that, as
        // ReadWriteSeekTruncate checks.
        FileClose(Second);
        FileClose(First);
        // Once the first is closed the second open always succeeds.
        const int Again = FileOpen(Name, C.Second);
        EXPECT_GE(Again, 0);
        FileClose(Again);
    }
}

// A refused FileCreate, or a CreateFile with TRUNCATE_EXISTING, must fail before emptying the
// file; the contents are read back to prove it.
TEST(Files, ASharingViolationLeavesTheFileAlone)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "f.bin", "data");
    const AnsiString Name = Tmp.File("f.bin");
    const int Reader = FileOpen(Name, fmOpenRead | fmShareDenyWrite);
    ASSERT_GE(Reader, 0);
    EXPECT_EQ(FileCreate(Name), -1);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(CreateFile(Name, GENERIC_WRITE, FILE_SHARE_READ, TRUNCATE_EXISTING), -1);
    EXPECT_EQ(ReadBytes(Tmp.Path() / "f.bin"), "data");
    FileClose(Reader);
    // Another name for the same file is the same file.
    fs::create_hard_link(Tmp.Path() / "f.bin", Tmp.Path() / "link.bin");
    const int Exclusive = FileOpen(Name, fmOpenRead | fmShareExclusive);
    EXPECT_EQ(FileOpen(Tmp.File("link.bin"), fmOpenRead | fmShareDenyNone), -1);
    FileClose(Exclusive);
}

// A handle opened for appending writes at the end the file has at each
// write, wherever another handle (another process's, as a second copy of
// the program writing one log) has taken it since; it is created when
// missing and never emptied. It counts as writing for the share modes.
TEST(Files, AppendingWritesAtTheEndAsItIsThen)
{
    const TempDir Tmp;
    const AnsiString Name = Tmp.File("f.log");
    // OPEN_ALWAYS creates the log when missing. Sharing both read and write lets the plain writer
    // below open beside it.
    const int Appender = CreateFile(Name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    OPEN_ALWAYS);
    ASSERT_GE(Appender, 0);
    EXPECT_EQ(FileWrite(Appender, "a1|", 3), 3);
    const int Other = FileOpen(Name, fmOpenWrite | fmShareDenyNone);
    ASSERT_GE(Other, 0);
    // The other handle seeks to the end (origin 2), at 3, and writes there. The appender's next
    // write then lands at 6, not at its own earlier position of 3.
    EXPECT_EQ(FileSeek(Other, 0, 2), 3);
    EXPECT_EQ(FileWrite(Other, "b1|", 3), 3);
    EXPECT_EQ(FileWrite(Appender, "a2|", 3), 3);
    FileClose(Other);
    FileClose(Appender);
    EXPECT_EQ(ReadBytes(Tmp.Path() / "f.log"), "a1|b1|a2|");
    // FILE_SHARE_WRITE is left out this time, so a second writer is refused while Again is open.
    // Again, opened on a non-empty file, appends instead of emptying it.
    const int Again = CreateFile(Name, FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_GE(Again, 0);
    EXPECT_EQ(FileOpen(Name, fmOpenWrite | fmShareDenyNone), -1);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(FileWrite(Again, "a3", 2), 2);
    FileClose(Again);
    EXPECT_EQ(ReadBytes(Tmp.Path() / "f.log"), "a1|b1|a2|a3");
}

// Access 3 and share bits 0x50 are values the mode fields do not define, so both are refused with
// ERROR_INVALID_PARAMETER.
TEST(Files, OpenErrors)
{
    const TempDir Tmp;
    WriteBytes(Tmp.Path() / "f.bin", "");
    fs::create_directory(Tmp.Path() / "sub");
    struct Row {
        const char* Name;
        AnsiString File;
        LongWord Mode;
        DWORD Error;
    };
    const Row Rows[] = {
        {"missing file", Tmp.File("missing"), fmOpenRead, ERROR_FILE_NOT_FOUND},
        {"missing folder", Tmp.File("missing/f"), fmOpenRead, ERROR_PATH_NOT_FOUND},
        {"a folder", Tmp.File("sub"), fmOpenRead, ERROR_ACCESS_DENIED},
        {"access 3", Tmp.File("f.bin"), 3, ERROR_INVALID_PARAMETER},
        {"share mode 0x50", Tmp.File("f.bin"), 0x50, ERROR_INVALID_PARAMETER},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(FileOpen(R.File, R.Mode), -1);
        EXPECT_EQ(GetLastError(), R.Error);
    }
    // CREATE_NEW refuses an existing file with ERROR_FILE_EXISTS, a different code from the
    // ERROR_ALREADY_EXISTS that RenameFile and CreateDir use. 99 is no creation disposition.
    EXPECT_EQ(CreateFile(Tmp.File("f.bin"), GENERIC_WRITE, 0, CREATE_NEW), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFile(Tmp.File("f.bin"), GENERIC_READ, 0, 99), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FileCreate(Tmp.File("missing/f")), -1);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Seek origins are 0 for the start, 1 for the current position and 2 for the end. A negative
// target gives ERROR_NEGATIVE_SEEK, and origin 3 is invalid.
TEST(Files, ReadWriteSeekTruncate)
{
    const TempDir Tmp;
    const AnsiString Name = Tmp.File("f.bin");
    const int H = FileCreate(Name);
    ASSERT_GE(H, 0);
    EXPECT_EQ(FileWrite(H, "0123456789", 10), 10);
    EXPECT_EQ(FileSeek(H, 0, 2), 10);
    EXPECT_EQ(FileSeek(H, -1, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(FileSeek(H, 0, 3), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FileSeek(H, 5, 0), 5);
    // Truncation cuts the file at the current position, 5, so its size becomes 5.
    EXPECT_TRUE(FileTruncate(H));
    EXPECT_EQ(FileGetSize(H), 5);
    // From 5, -2 relative to the current position gives 3. The read then returns the two bytes
    // "34", and the next read returns 0 at the end.
    EXPECT_EQ(FileSeek(H, -2, 1), 3);
    char Buffer[8] = {};
    EXPECT_EQ(FileRead(H, Buffer, 8), 2);
    EXPECT_EQ(std::string(Buffer, 2), "34");
    EXPECT_EQ(FileRead(H, Buffer, 8), 0);
    // Positions past 4 GiB.
    const Int64 Far = Int64(5) << 30;
    EXPECT_EQ(FileSeek(H, Far, 0), Far);
    EXPECT_EQ(FileWrite(H, "x", 1), 1);
    EXPECT_EQ(FileGetSize(H), Far + 1);
    EXPECT_EQ(FileSeek(H, 0, 1), Far + 1);
    FileClose(H);
    // Closing -1 is accepted.
    FileClose(-1);

    // H is closed by now, so a read on it fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(FileRead(H, Buffer, 1), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FileGetSize(-1), -1);

    const int Reader = FileOpen(Name, fmOpenRead);
    ASSERT_GE(Reader, 0);
    // A handle opened for reading only refuses writes with -1.
    EXPECT_EQ(FileWrite(Reader, "x", 1), -1);
    FileClose(Reader);
}

// ---- error codes -----------------------------------------------------------------

TEST(Files, ErrnoToWin32Codes)
{
    // Each errno maps to a fixed Win32 code, and EACCES, EPERM and EISDIR all map to 5. EPIPE,
    // which has no counterpart, gets ERROR_GEN_FAILURE.
    struct Row {
        int Errno;
        DWORD Code;
    };
    const Row Rows[] = {
        {0, ERROR_SUCCESS},         {ENOENT, 2},   {ENOTDIR, 3},      {EMFILE, 4},
        {EACCES, 5},                {EPERM, 5},    {EISDIR, 5},       {EBADF, 6},
        {ENOMEM, 8},                {EXDEV, 17},   {EROFS, 19},       {ETXTBSY, 32},
        {EAGAIN, 33},               {EINVAL, 87},  {ENOSPC, 112},     {ENOTEMPTY, 145},
        {EBUSY, 170},               {EEXIST, 183}, {ENAMETOOLONG, 206}, {EFBIG, 223},
        {EIO, 1117},                {ELOOP, 1921}, {EPIPE, ERROR_GEN_FAILURE},  // no counterpart
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Errno);
        EXPECT_EQ(Win32ErrorOfErrno(R.Errno), R.Code);
    }
}

// SysErrorMessage gives the Russian system text for known codes and an empty string for unknown
// ones. RaiseLastOSError builds its message from GetLastError.
TEST(Files, SystemMessages)
{
    struct Row {
        DWORD Code;
        const char* Text;
    };
    const Row Rows[] = {
        {2, "Не удается найти указанный файл"},
        {3, "Системе не удается найти указанный путь"},
        {5, "Отказано в доступе"},
        {32, "Процесс не может получить доступ к файлу, так как этот файл занят другим процессом"},
        {33, "Процесс не может получить доступ к файлу, так как часть этого файла заблокирована "
             "другим процессом"},
        {112, "Недостаточно места на диске"},
        {183, "Невозможно создать файл, так как он уже существует"},
        {12345, ""},  // unknown
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Code);
        EXPECT_EQ(SysErrorMessage(R.Code), AnsiString::FromUtf8(R.Text));
    }
    // With code 2 the exception text joins the code and its message with CRLF; with code 0 it is a
    // generic text with no code.
    SetLastError(2);
    ExpectRaises<EOSError>([] { RaiseLastOSError(); },
                           "System Error.  Code: 2.\r\nНе удается найти указанный файл"_a);
    SetLastError(0);
    ExpectRaises<EOSError>([] { RaiseLastOSError(); }, "A call to an OS function failed");
}

// The injected faults the program's tests stand on: inside the folder a
// full disk takes RoomLeft bytes and then refuses writes; a folder without
// write permission refuses new, renamed, deleted entries and new folders
// but lets a file that exists be written. Outside it, and after the scope,
// everything works.
TEST(Files, FolderFaults)
{
    const TempDir Tmp;
    fs::create_directory(Tmp.Path() / "in");
    WriteBytes(Tmp.Path() / "in" / "old", "old");
    const AnsiString In = Tmp.File("in/");
    {
        // RoomLeft traced: "abc" takes 3 of the 5 bytes, leaving 2, so "defg" writes 2. The next
        // write finds no room and fails with ERROR_DISK_FULL.
        const FolderFaultScope Full(In, ENOSPC, /*RoomLeft=*/5);
        const int H = FileCreate(In + "new");
        ASSERT_GE(H, 0);
        EXPECT_EQ(FileWrite(H, "abc", 3), 3);
        EXPECT_EQ(FileWrite(H, "defg", 4), 2) << "the room ends inside the write";
        EXPECT_EQ(FileWrite(H, "h", 1), -1);
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        FileClose(H);
        EXPECT_FALSE(CreateDir(In + "sub"));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_TRUE(DeleteFile(In + "new")) << "a full disk still frees space";
        // Outside the faulted folder the same kind of 8-byte write succeeds in full.
        const int Outside = FileCreate(Tmp.File("out"));
        EXPECT_EQ(FileWrite(Outside, "abcdefgh", 8), 8);
        FileClose(Outside);
    }
    {
        // EACCES makes the folder refuse changes to its entries, but not writes to the contents of
        // a file that already exists.
        const FolderFaultScope ReadOnly(In, EACCES);
        EXPECT_EQ(FileCreate(In + "new"), -1);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        const int Old = FileOpen(In + "old", fmOpenWrite);
        EXPECT_GE(Old, 0) << "a file that exists opens for writing";
        FileClose(Old);
        EXPECT_FALSE(RenameFile(In + "old", In + "renamed"));
        EXPECT_FALSE(RenameFileReplacing(Tmp.File("out"), In + "old"));
        EXPECT_FALSE(DeleteFile(In + "old"));
        EXPECT_FALSE(CreateDir(In + "sub"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Both scopes have ended, so the folder behaves normally again: a new file takes all 8 bytes,
    // and the old one can be deleted.
    const int H = FileCreate(In + "after");
    EXPECT_EQ(FileWrite(H, "abcdefgh", 8), 8);
    FileClose(H);
    EXPECT_TRUE(DeleteFile(In + "old"));
}

} // namespace
