// Each way a spreadsheet program stores a cell, built record by record in a
// compound file here, and the value the import reads from it through the
// automation server's used range: a wrong number read silently is a wrong
// price on a shelf.

#include "platform/sheets/ExcelApplication.h"
#include "platform/sheets/Workbook.h"

#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace workbook_build;

namespace {

// ---- reading it as the import does ------------------------------------------------

/// The used range of the active sheet, as the import reads it, with its
/// origin.
struct UsedTable {
    // Holds a copy of the whole used-range array.
    Variant Table;
    int FirstRow = 0;
    int FirstColumn = 0;
    // When Read is false, the failure has already been recorded, so callers skip the checks with
    // continue or return.
    bool Read = false;  ///< false when the reader refused the file (a failure)
};

// Writes the bytes to book.xls in a fresh TempDir and opens it through the server. It then reads
// the used range's Value and origin as the import does, and quits. If Open throws, the exception's
// message becomes a non-fatal failure and an empty UsedTable comes back.
UsedTable ReadUsed(const std::string& File)
{
    const TempDir Dir;
    WriteBytes(Dir.Path() / "book.xls", File);
    std::unique_ptr<ExcelApplication> App = CreateOleObject("Excel.Application");
    try {
        App->Application().Workbooks().Open(Dir.File("book.xls"));
    } catch (const Exception& E) {
        ADD_FAILURE() << E.Message.ToUtf8();
        return {};
    }
    const ExcelRange Used = App->Application().ActiveSheet().UsedRange();
    UsedTable Result;
    Result.Table = Used.Value();
    Result.FirstRow = Used.Cells(1, 1).Row();
    Result.FirstColumn = Used.Cells(1, 1).Column();
    Result.Read = true;
    App->Application().Quit();
    return Result;
}

/// ReadUsed of a BIFF5 book, in the "Book" stream Excel 5 and 95 write.
UsedTable ReadUsedBiff5(BookSpec B)
{
    // B is taken by value, so switching it to BIFF5 leaves the caller's spec unchanged.
    B.Biff8 = false;
    ContainerSpec Container;
    Container.StreamName = "Book";
    return ReadUsed(Compound(Stream(B), Container));
}

/// A value the import must read: its variant type and, by type, its number
/// (dates in days since 1899-12-30, Booleans 1/0, errors the server's code)
/// or its text (UTF-8).
struct Expected {
    // Text defaults to null, so every varString expectation must set it before it reaches
    // FromUtf8.
    TVarType Type;
    double Number = 0;
    const char* Text = nullptr;
};

void ExpectValue(const Variant& V, const Expected& E)
{
    // ASSERT_EQ in a helper returns only from ExpectValue. The calling loop goes on with its next
    // case.
    ASSERT_EQ(VarType(V), E.Type);
    switch (E.Type) {
    case varString:
        EXPECT_EQ(V.AsString(), AnsiString::FromUtf8(E.Text));
        break;
    case varEmpty:
        break;
    case varBoolean:
        EXPECT_EQ(V.AsBoolean(), E.Number != 0);
        break;
    case varError:
        EXPECT_EQ(V.AsError(), Integer(E.Number));
        break;
    // varDouble, varDate and varCurrency are all compared exactly through AsDouble. That is why
    // money expectations are written already rounded to four decimals, as in 0.1235.
    default:
        EXPECT_EQ(V.AsDouble(), E.Number);
        break;
    }
}

/// One way of storing a cell: the records of a sheet (and the string table
/// they use) and the value of the cell at row 1 of column Col.
struct StorageCase {
    // Records hold the sheet's cell records with 0-based positions. Sst is the shared string
    // table, or empty for none. Col is the 1-based table column checked in row 1.
    const char* Kind;
    std::string Sst;
    std::string Records;
    int Col;
    Expected Value;
};

std::vector<StorageCase> StorageCases()
{
    // Despite its name, Int expects varDouble for any number, fractions included.
    const auto Int = [](double V) { return Expected{varDouble, V}; };
    const auto Text = [](const char* T) { return Expected{varString, 0, T}; };
    std::vector<StorageCase> Cases;
    Cases.push_back({"NUMBER", "", Number(0, 0, 1234.56), 1, Int(1234.56)});
    Cases.push_back({"RK integer", "", Rk(0, 0, RkInt(250)), 1, Int(250)});
    // The x100 flag divides the stored integer by 100: 1234 becomes 12.34.
    Cases.push_back({"RK integer x100", "", Rk(0, 0, RkInt(1234, true)), 1, Int(12.34)});
    Cases.push_back({"RK negative integer", "", Rk(0, 0, RkInt(-7)), 1, Int(-7)});
    Cases.push_back({"RK negative integer x100", "", Rk(0, 0, RkInt(-1999, true)), 1,
                     Int(-19.99)});
    Cases.push_back({"RK float", "", Rk(0, 0, RkFloat(2.5)), 1, Int(2.5)});
    Cases.push_back({"RK float x100", "", Rk(0, 0, RkFloat(1234.5, true)), 1, Int(12.345)});
    // RK integers are 30-bit signed values, so 0x1FFFFFFF = 536870911 and −0x20000000 = −536870912
    // are the two ends of their range.
    Cases.push_back({"RK largest integer", "", Rk(0, 0, RkInt(0x1FFFFFFF)), 1,
                     Int(536870911)});
    Cases.push_back({"RK most negative integer", "", Rk(0, 0, RkInt(-0x20000000)), 1,
                     Int(-536870912)});
    // A MULRK record holds one value per column from its first column on. The three cases read
    // columns 1, 2 and 3; the middle value is 1050 / 100 = 10.5.
    Cases.push_back({"MULRK first", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     1, Int(3)});
    Cases.push_back({"MULRK middle", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     2, Int(10.5)});
    Cases.push_back({"MULRK last", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     3, Int(-0.5)});
    // ü is not in the program's code page, so it reads as '?'.
    Cases.push_back({"LABEL 8-bit", "", Label(0, 0, u"Gr\u00FCn"), 1, Text("Gr?n")});
    Cases.push_back({"LABEL 16-bit", "", Label(0, 0, u"Чайник «Ё»"), 1, Text("Чайник «Ё»")});
    // The character count in the header covers both parts: 4 eight-bit characters in the LABEL and
    // 5 wide ones after the CONTINUE's own option byte, 4 + 5 = 9.
    Cases.push_back({"LABEL split by CONTINUE, 8-bit then 16-bit", "",
                     Rec(0x0204, CellHead(0, 0) + "\x09\x00\x00" "Tea "s)
                         + Continue("\x01"s + Wide(u"чашка")),
                     1, Text("Tea чашка")});
    // LABELSST indexes the string table from 0.
    Cases.push_back({"LABELSST 8-bit", SstRecord(1, {Str8(u"Price")}), LabelSst(0, 0, 0), 1,
                     Text("Price")});
    Cases.push_back({"LABELSST 16-bit", SstRecord(2, {Str8(u"a"), Str8(u"Цена")}),
                     LabelSst(0, 0, 1), 1, Text("Цена")});
    // The reader must step over the first string's extra data to find index 1.
    Cases.push_back({"LABELSST rich text and far-east data",
                     SstRecord(2, {RichString(u"Хлеб", 2, 6), Str8(u"Соль")}), LabelSst(0, 0, 1),
                     1, Text("Соль")});
    // A string split inside its characters: the next record starts with a
    // new option byte, here changing from 8-bit to 16-bit and back.
    Cases.push_back({"LABELSST split 8-bit to 16-bit",
                     SstRecord(2, {"\x06\x00\x00" "abc"s}) + Continue("\x01"s + Wide(u"где")
                                                                       + Str8(u"next")),
                     LabelSst(0, 0, 0) + LabelSst(0, 1, 1), 1, Text("abcгде")});
    // Six wide characters are announced: three come before the boundary and three 8-bit ones after
    // it. Column 2 reads "next" only if the reader resumed at the right byte.
    Cases.push_back({"LABELSST split 16-bit to 8-bit",
                     SstRecord(2, {"\x06\x00\x01"s + Wide(u"где")})
                         + Continue("\x00" "abc"s + Str8(u"next")),
                     LabelSst(0, 0, 0) + LabelSst(0, 1, 1), 2, Text("next")});
    // Runs and far-east data cut by a boundary carry no option byte.
    Cases.push_back({"LABELSST runs across CONTINUE",
                     [] {
                         // The cut falls 9 bytes before the end of the string's trailing data, so
                         // the CONTINUE begins with those bytes and carries no option byte. The
                         // reader must not take its first byte for one, or it would misread the
                         // following string.
                         const std::string S = RichString(u"ok", 3, 5);
                         return SstRecord(2, {S.substr(0, S.size() - 9)})
                                + Continue(S.substr(S.size() - 9) + Str8(u"после"));
                     }(),
                     LabelSst(0, 0, 1), 1, Text("после")});
    // A count of 3 spread over the SST and two CONTINUEs; index 2 lies in the last of them.
    Cases.push_back({"SST over several CONTINUEs",
                     SstRecord(3, {Str8(u"один")}) + Continue(Str8(u"два"))
                         + Continue(Str8(u"три")),
                     LabelSst(0, 0, 2), 1, Text("три")});
    Cases.push_back({"FORMULA number", "", Formula(0, 0, NumberResult(21.5)), 1, Int(21.5)});
    // OtherResult(0) marks a text result, which comes in the STRING record that follows the
    // formula.
    Cases.push_back({"FORMULA text in STRING", "",
                     Formula(0, 0, OtherResult(0)) + Rec(0x0207, Str8(u"Итого")), 1,
                     Text("Итого")});
    // Five characters in all: two wide ones in STRING and three 8-bit ones after the CONTINUE's
    // option byte.
    Cases.push_back({"FORMULA text in STRING split by CONTINUE", "",
                     Formula(0, 0, OtherResult(0))
                         + Rec(0x0207, "\x05\x00\x01"s + Wide(u"Ит"))
                         + Continue("\x00" "ogo"s),
                     1, Text("Итogo")});
    Cases.push_back({"FORMULA Boolean", "", Formula(0, 0, OtherResult(1, 1)), 1,
                     Expected{varBoolean, 1}});
    // The raw error byte is mapped to the server's error value by ExcelErrorValue.
    Cases.push_back({"FORMULA error", "", Formula(0, 0, OtherResult(2, 0x07)), 1,
                     Expected{varError, double(ExcelErrorValue(0x07))}});
    // The NUMBER in column 2 puts a value beside the formula in row 1, whose empty text must read
    // as a string, not as Empty.
    Cases.push_back({"FORMULA empty text", "", Formula(0, 0, OtherResult(3)) + Number(0, 1, 1), 1,
                     Text("")});
    Cases.push_back({"BOOLERR true", "", BoolErr(0, 0, 1, false), 1, Expected{varBoolean, 1}});
    Cases.push_back({"BOOLERR error", "", BoolErr(0, 0, 0x2A, true), 1,
                     Expected{varError, double(ExcelErrorValue(0x2A))}});
    Cases.push_back({"BLANK", "", Blank(0, 0) + Number(0, 1, 1), 1, Expected{varEmpty}});
    // Three blanks fill columns 1 to 3 and a number sits in column 4; column 3, the last blank, is
    // checked.
    Cases.push_back({"MULBLANK", "", MulBlank(0, 0, 3) + Number(0, 3, 1), 3, Expected{varEmpty}});
    // The XF index, not the record type, makes a number a date or money, for NUMBER and RK alike.
    Cases.push_back({"date format", "", Number(0, 0, 45323, XfDate), 1,
                     Expected{varDate, 45323}});
    Cases.push_back({"custom date format, RK", "", Rk(0, 0, RkInt(45323), XfCustomDate), 1,
                     Expected{varDate, 45323}});
    Cases.push_back({"money format", "", Number(0, 0, 1234.5, XfMoney), 1,
                     Expected{varCurrency, 1234.5}});
    // 1999 / 100 = 19.99, read as Currency.
    Cases.push_back({"money format, RK x100", "", Rk(0, 0, RkInt(1999, true), XfMoney), 1,
                     Expected{varCurrency, 19.99}});
    return Cases;
}

TEST(WorkbookStorage, EveryWayOfStoringACellReadsItsValue)
{
    // Each case builds a new single-sheet BIFF8 book. An origin other than A1 stops the whole
    // test, since its ASSERTs are in the test body.
    for (const StorageCase& C : StorageCases()) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        B.Sst = C.Sst;
        B.Sheets.push_back({u"Лист1", C.Records});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        ASSERT_EQ(Used.FirstRow, 1);
        ASSERT_EQ(Used.FirstColumn, 1);
        ExpectValue(Used.Table.GetElement(1, C.Col), C.Value);
    }
}

// CodePage is the book's declared code page; the case with 0 expects the same text as the 1251
// case.
struct Biff5Case {
    const char* Kind;
    int CodePage;
    std::string Records;
    Expected Value;
    /// The book's own number format (XfOwnFormat), bytes in its code page.
    std::string Format = {};
};

TEST(WorkbookStorage, Biff5BooksReadTheirCodePage)
{
    const auto Int = [](double V) { return Expected{varDouble, V}; };
    const auto Text = [](const char* T) { return Expected{varString, 0, T}; };
    const auto Curr = [](double V) { return Expected{varCurrency, V}; };
    const std::string Cp1251Name = "\xD6\xE5\xED\xE0";  // Цена
    // 0.12345 stored with the book's own format. As money it is held to four decimals, 0.1235.
    const std::string Money = Number(0, 0, 0.12345, XfOwnFormat);
    // The last three formats repeat the bytes of the three before them under the other code page.
    // There the bytes are not currency signs, so the value stays a plain number.
    const Biff5Case Cases[] = {
        {"LABEL, code page 1251", 1251, Rec(0x0204, CellHead(0, 0) + Str5(Cp1251Name)),
         Text("Цена")},
        {"LABEL, no code page", 0, Rec(0x0204, CellHead(0, 0) + Str5(Cp1251Name)), Text("Цена")},
        {"LABEL, code page 1252", 1252, Rec(0x0204, CellHead(0, 0) + Str5("Gr\xFCn \x80")),
         Text("Gr?n €")},
        {"FORMULA text in STRING", 1251,
         Formula(0, 0, OtherResult(0)) + Rec(0x0207, Str5(Cp1251Name)), Text("Цена")},
        {"NUMBER", 1251, Number(0, 0, 99.95), Int(99.95)},
        {"RK integer x100", 1251, Rk(0, 0, RkInt(1234, true)), Int(12.34)},
        {"MULRK", 1251, MulRk(0, 0, {RkInt(-250, true)}), Int(-2.5)},
        {"BOOLERR", 1251, BoolErr(0, 0, 0x2A, true),
         Expected{varError, double(ExcelErrorValue(0x2A))}},
        // A number format's text is in the code page too: the same byte is
        // a Cyrillic letter in one book, a currency sign or a Latin letter
        // in another.
        {"format in roubles, code page 1251", 1251, Money, Curr(0.1235), "0.00000\" \xF0.\""},
        {"format in pounds, code page 1252", 1252, Money, Curr(0.1235), "\xA3" "0.00000"},
        {"format in euros, code page 1252", 1252, Money, Curr(0.1235), "0.00000 \x80"},
        {"format with an eth, code page 1252", 1252, Money, Int(0.12345), "0.00000\" \xF0.\""},
        {"format with a je, code page 1251", 1251, Money, Int(0.12345), "\xA3" "0.00000"},
        {"format with a ghe, code page 1251", 1251, Money, Int(0.12345), "0.00000 \xA5"},
    };
    for (const Biff5Case& C : Cases) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        B.CodePage = C.CodePage;
        // Formats5 gets an entry only for cases that set a format.
        if (!C.Format.empty())
            B.Formats5.push_back(C.Format);
        B.Sheets.push_back({u"Лист", C.Records});
        const UsedTable Used = ReadUsedBiff5(B);
        if (!Used.Read)
            continue;
        ExpectValue(Used.Table.GetElement(1, 1), C.Value);
    }
}

// A book on the 1904 system counts its serials from 1904. 43861 + 1462 = 45323 turns them into
// program dates, and the time fraction .75 carries over unchanged.
TEST(WorkbookStorage, DatesOfBothSystemsAreProgramDates)
{
    struct DateCase {
        bool Dates1904;
        double Serial;
        double Expected;  // days since 1899-12-30
    };
    const DateCase Cases[] = {
        {false, 45323, 45323},     // 2024-02-01
        {true, 43861, 45323},      // the same day counted from 1904
        {true, 43861.75, 45323.75},  // with a time of day
    };
    for (const DateCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Dates1904 << " " << C.Serial);
        BookSpec B;
        B.Dates1904 = C.Dates1904;
        B.Sheets.push_back({u"Лист1", Number(0, 0, C.Serial, XfDate)});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varDate, C.Expected});
    }
}

TEST(WorkbookStorage, UnicodeTextOfAnyCodePageBecomesCp1251)
{
    // The code page of a BIFF8 book says nothing about its strings, which
    // are Latin-1 or UTF-16; letters the program's code page lacks show as
    // '?', as they do wherever the program meets them.
    for (const int CodePage : {1251, 1252, 1200}) {
        SCOPED_TRACE(CodePage);
        BookSpec B;
        B.CodePage = CodePage;
        B.Sst = SstRecord(2, {Str8(u"Œuvre №5 Ёж"), Str8(u"caf\u00E9")});
        B.Sheets.push_back({u"Лист1", LabelSst(0, 0, 0) + LabelSst(0, 1, 1)});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        // Œ and é are letters the program's code page lacks, so each becomes '?'.
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "?uvre №5 Ёж"});
        ExpectValue(Used.Table.GetElement(1, 2), Expected{varString, 0, "caf?"});
    }
}

TEST(WorkbookStorage, TheActiveSheetIsReadWhateverItsNeighbours)
{
    BookSpec B;
    // ActiveSheet counts from 0, so 2 is the third sheet, "Три". It sits behind a chart sheet that
    // has no cell records.
    B.ActiveSheet = 2;
    B.Sst = SstRecord(3, {Str8(u"первый"), Str8(u"второй"), Str8(u"третий")});
    B.Sheets.push_back({u"Один", LabelSst(0, 0, 0) + Number(1, 0, 1)});
    B.Sheets.push_back({u"Диаграмма", "", /*Kind=*/2});
    B.Sheets.push_back({u"Три", LabelSst(4, 2, 2) + Number(5, 3, 3.25)});
    const UsedTable Used = ReadUsed(Compound(Stream(B)));
    if (!Used.Read)
        return;
    // LabelSst(4, 2, 2) is 0-based, which makes the origin row 5, column 3. Number(5, 3, 3.25)
    // then lands at table (2, 2).
    EXPECT_EQ(Used.FirstRow, 5);
    EXPECT_EQ(Used.FirstColumn, 3);
    ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "третий"});
    ExpectValue(Used.Table.GetElement(2, 2), Expected{varDouble, 3.25});
}

TEST(WorkbookStorage, CellsOutOfOrderUnderFalseDimensions)
{
    // The sheet claims one cell; rows come bottom to top, columns right to
    // left, one position written twice (the last value counts).
    struct DimensionsCase {
        const char* Kind;
        std::string Claim;
    };
    const DimensionsCase Claims[] = {
        {"too small", Dimensions(0, 1, 0, 1)},
        {"too large", Dimensions(0, 65536, 0, 256)},
        {"elsewhere", Dimensions(100, 200, 10, 20)},
        {"none", ""},
    };
    for (const DimensionsCase& C : Claims) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        // With 0-based positions the cells fall on sheet rows 2 to 4 and columns 2 to 3. The RK
        // record writes row 4, column 3 again after the 30, so 3150 / 100 = 31.5 must win.
        B.Sheets.push_back({u"Лист1", C.Claim + Number(3, 2, 30) + Number(3, 1, 20)
                                          + Label(1, 1, u"Товар") + Number(2, 1, 5)
                                          + Rk(3, 2, RkInt(3150, true)) + Number(1, 2, 7)});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        EXPECT_EQ(Used.FirstRow, 2);
        EXPECT_EQ(Used.FirstColumn, 2);
        // Whatever DIMENSIONS claims, the table is 3 rows by 2 columns, taken from the cells
        // themselves.
        ASSERT_EQ(VarArrayHighBound(Used.Table, 1), 3);
        ASSERT_EQ(VarArrayHighBound(Used.Table, 2), 2);
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "Товар"});
        ExpectValue(Used.Table.GetElement(1, 2), Expected{varDouble, 7});
        ExpectValue(Used.Table.GetElement(2, 1), Expected{varDouble, 5});
        // Row 3, column 3 of the sheet is never written, so it is Empty.
        ExpectValue(Used.Table.GetElement(2, 2), Expected{varEmpty});
        ExpectValue(Used.Table.GetElement(3, 1), Expected{varDouble, 20});
        ExpectValue(Used.Table.GetElement(3, 2), Expected{varDouble, 31.5});
    }
}

TEST(WorkbookStorage, EveryContainerLayoutHoldsTheSameBook)
{
    struct LayoutCase {
        const char* Kind;
        ContainerSpec Container;
        // 6000 and 6001 bytes pass the 4096-byte limit below which a compound file keeps a stream
        // in its mini stream.
        size_t Padding;  ///< bytes of padding cells, to pass the small stream limit
    };
    const LayoutCase Layouts[] = {
        {"small book in the mini stream", {"Workbook", 1}, 0},
        {"book in regular sectors", {"Workbook", 1}, 6000},
        {"allocation table past the header's list", {"Workbook", 120}, 6000},
        {"two extension sectors", {"Workbook", 240}, 0},
        {"stream named Book", {"Book", 1}, 0},
        {"stream name in other case", {"WORKBOOK", 1}, 0},
        {"mini stream ending inside its last block", {"Workbook", 1, true}, 0},
        {"file ending inside the stream's last sector", {"Workbook", 1, false, true}, 6001},
        {"file ending inside the mini stream's last sector", {"Workbook", 1, true, true}, 0},
    };
    for (const LayoutCase& L : Layouts) {
        SCOPED_TRACE(L.Kind);
        BookSpec B;
        std::string Records = Label(0, 0, u"Молоко") + Rk(0, 1, RkInt(8990, true));
        // Padding starts at row 1, so it never overwrites row 0, and it stops once Records reaches
        // Padding bytes.
        for (uint32_t Row = 1; Records.size() < L.Padding; ++Row)
            Records += Number(Row, 1, Row);
        // A stream named "Book" switches the book to BIFF5. The label is then written as code-page
        // bytes through Str5 instead of a BIFF8 LABEL.
        if (L.Container.StreamName == "Book")
            B.Biff8 = false;
        B.Sheets.push_back({u"Лист1", B.Biff8 ? Records
                                               : Rec(0x0204, CellHead(0, 0)
                                                                 + Str5("\xCC\xEE\xEB\xEE\xEA\xEE"))
                                                     + Rk(0, 1, RkInt(8990, true))});
        const std::string File = Compound(Stream(B), L.Container);
        const UsedTable Used = ReadUsed(File);
        if (!Used.Read)
            continue;
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "Молоко"});
        // 8990 / 100 = 89.9.
        ExpectValue(Used.Table.GetElement(1, 2), Expected{varDouble, 89.9});
    }
}

TEST(WorkbookStorage, DamagedTextReferencesAreNoText)
{
    // A cell naming a string past the shared string table has no text of
    // its own: it must not take one of the sheet's other texts.
    struct DamageCase {
        const char* Kind;
        std::string Sst;
        std::string Records;
    };
    // Each case puts another text just before the bad index, so a reader that reused the last text
    // it read would be caught.
    const DamageCase Cases[] = {
        {"index past a table, after a LABEL", SstRecord(1, {Str8(u"Цена")}),
         Label(0, 0, u"Чужой") + LabelSst(0, 1, 1)},
        {"index past a table, after a formula text", SstRecord(1, {Str8(u"Цена")}),
         Formula(0, 0, OtherResult(0)) + Rec(0x0207, Str8(u"Итого")) + LabelSst(0, 1, 1)},
        {"index without a table", "", Label(0, 0, u"Чужой") + LabelSst(0, 1, 0)},
    };
    for (const DamageCase& C : Cases) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        B.Sst = C.Sst;
        B.Sheets.push_back({u"Лист1", C.Records});
        const std::string Bytes = Compound(Stream(B));
        // Loads the bytes directly through Workbook rather than through the server. The whole book
        // must be refused, with "book" as the name in the message.
        ExpectRaises<EWorkbookError>([&] { (void)Workbook::LoadFromBytes(Bytes, "book"_a); },
                                     "Файл повреждён: book"_a);
    }
}

TEST(WorkbookStorage, UnitsInNumberFormatsAreNoMoney)
{
    // A format that writes a unit after the number keeps the number as it
    // is; only a currency makes it money (held to four decimals).
    struct UnitCase {
        const char16_t* Format;
        Expected Value;
    };
    // Formats mark a currency either with quotes or with backslash escapes letter by letter. Units
    // such as grams must stay plain numbers even when they contain the same letter.
    const UnitCase Cases[] = {
        {u"0.00000\" гр.\"", {varDouble, 0.12345}},     // grams
        {u"0.00000\" кор.\"", {varDouble, 0.12345}},    // boxes
        {u"0.00000\" труб\"", {varDouble, 0.12345}},    // pipes
        {u"0.00000\"р.\"", {varCurrency, 0.1235}},      // roubles, to four decimals
        {u"0.00000\" руб.\"", {varCurrency, 0.1235}},
        {u"0.00000\"(р.)\"", {varCurrency, 0.1235}},
        {u"0.00000\\ \\г\\р\\.", {varDouble, 0.12345}},    // grams, letter by letter
        {u"0.00000\" г\"\\р.", {varDouble, 0.12345}},        // grams, quoted and escaped
        {u"0.00000\\ \\р\\.", {varCurrency, 0.1235}},      // roubles, letter by letter
        {u"0.00000\\р", {varCurrency, 0.1235}},            // a bare rouble letter
    };
    for (const UnitCase& C : Cases) {
        // The pointer difference gives the case's index for the trace.
        SCOPED_TRACE(testing::Message() << &C - Cases);
        BookSpec B;
        B.Formats.push_back(C.Format);
        B.Sheets.push_back({u"Лист1", Number(0, 0, 0.12345, XfOwnFormat)});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        ExpectValue(Used.Table.GetElement(1, 1), C.Value);
    }
}

TEST(WorkbookStorage, CellsPastTheLastColumnAreLeftOut)
{
    // A stray cell past column 256 (some exporters write one) cannot be on
    // the sheet; the invoice around it is read whole, and a text result
    // meant for a left-out formula goes to no other cell.
    struct StrayCase {
        const char* Kind;
        std::string Records;
    };
    // The invoice occupies A1:B2; B2 holds 8990 / 100 = 89.9.
    const std::string Invoice = Label(0, 0, u"Товар") + Label(0, 1, u"Цена")
                              + Label(1, 0, u"Молоко") + Rk(1, 1, RkInt(8990, true));
    // Column 256 counted from 0 is sheet column 257. The MULRK keeps its first value in column 256
    // and runs two past it; the MULBLANK covers columns 251 to 270.
    const StrayCase Cases[] = {
        {"NUMBER", Number(1, 300, 5)},
        {"RK", Rk(1, 256, RkInt(5))},
        {"LABEL", Label(1, 256, u"лишнее")},
        {"LABELSST", LabelSst(1, 256, 0)},
        {"BLANK", Blank(1, 256)},
        {"BOOLERR", BoolErr(1, 256, 1, false)},
        {"FORMULA text and its STRING",
         Formula(1, 256, OtherResult(0)) + Rec(0x0207, Str8(u"лишнее"))},
        {"MULRK running past the last column", MulRk(1, 255, {RkInt(7), RkInt(8), RkInt(9)})},
        {"MULBLANK running past the last column", MulBlank(1, 250, 20)},
        {"DIMENSIONS counting the stray cell", Dimensions(0, 2, 0, 301) + Number(1, 300, 5)},
    };
    for (const StrayCase& C : Cases) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        B.Sst = SstRecord(1, {Str8(u"лишнее")});
        B.Sheets.push_back({u"Лист1", Invoice + C.Records});
        // If loading throws, the failure is recorded and an empty Workbook comes back. Its
        // SheetCount of 0 skips the case.
        const Workbook Book = [&] {
            try {
                return Workbook::LoadFromBytes(Compound(Stream(B)), "book"_a);
            } catch (const Exception& E) {
                ADD_FAILURE() << E.Message.ToUtf8();
                return Workbook();
            }
        }();
        if (Book.SheetCount() == 0)
            continue;
        const WorkbookSheet& Sheet = Book.Sheet(0);
        // Find takes 1-based positions, so (2, 2) is the RK written at 0-based (1, 1).
        ASSERT_NE(Sheet.Find(2, 2), nullptr);
        EXPECT_EQ(Sheet.Find(2, 2)->Number, 89.9);
        ASSERT_NE(Sheet.Find(2, 1), nullptr);
        EXPECT_EQ(Book.Text(*Sheet.Find(2, 1)), "Молоко"_a.Std());
        // No cell may lie past column 256, and no text cell may carry the stray text. That text is
        // both string 0 in the table and the STRING record's value.
        for (const WorkbookCell& Cell : Sheet.Cells) {
            EXPECT_LE(Cell.Col, 256u);
            if (Cell.Kind == CellKind::Text) {
                EXPECT_NE(Book.Text(Cell), "лишнее"_a.Std());
            }
        }
    }
}

TEST(WorkbookStorage, TheSheetsLastCellIsRead)
{
    BookSpec B;
    // The last cell's 0-based position (65535, 255) is found by Find at 1-based (65536, 256), and
    // its value is 4250 / 100 = 42.5.
    B.Sheets.push_back({u"Лист1", Label(0, 0, u"Начало") + Rk(65535, 255, RkInt(4250, true))});
    const Workbook Book = Workbook::LoadFromBytes(Compound(Stream(B)), "book"_a);
    const WorkbookCell* Last = Book.Sheet(0).Find(65536, 256);
    ASSERT_NE(Last, nullptr);
    EXPECT_EQ(Last->Kind, CellKind::Number);
    EXPECT_EQ(Last->Number, 42.5);
    uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
    // UsedBounds reports 1-based, inclusive bounds. The far end must reach the sheet's last row
    // and column.
    ASSERT_TRUE(Book.Sheet(0).UsedBounds(R1, C1, R2, C2));
    EXPECT_EQ(R2, 65536u);
    EXPECT_EQ(C2, 256u);
}

}  // namespace
