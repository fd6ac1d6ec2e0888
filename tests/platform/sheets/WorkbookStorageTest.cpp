// Each way a spreadsheet program stores a cell, built record by record in a
// compound file here, and the value the import reads from it through the
// automation server's used range: a wrong number read silently is a wrong
// price on a shelf.

#include "platform/sheets/ExcelApplication.h"
#include "platform/sheets/Workbook.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// ---- records ------------------------------------------------------------------

void Put16(std::string& S, uint32_t V)
{
    S += char(V & 0xFF);
    S += char((V >> 8) & 0xFF);
}

void Put32(std::string& S, uint32_t V)
{
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

void PutF64(std::string& S, double V)
{
    uint64_t Bits;
    std::memcpy(&Bits, &V, 8);
    Put32(S, uint32_t(Bits));
    Put32(S, uint32_t(Bits >> 32));
}

std::string Rec(uint16_t Type, const std::string& Data)
{
    std::string S;
    Put16(S, Type);
    Put16(S, uint32_t(Data.size()));
    return S + Data;
}

/// Row, column and XF: the head of every cell record (0-based row, column).
std::string CellHead(uint32_t Row, uint32_t Col, uint32_t Xf = 15)
{
    std::string S;
    Put16(S, Row);
    Put16(S, Col);
    Put16(S, Xf);
    return S;
}

/// UTF-16 characters, little-endian.
std::string Wide(std::u16string_view Text)
{
    std::string S;
    for (const char16_t C : Text)
        Put16(S, C);
    return S;
}

/// A BIFF8 string: 16-bit count, option byte, characters; 8-bit (Latin-1)
/// characters when every one fits, else 16-bit.
std::string Str8(std::u16string_view Text)
{
    bool Compressed = true;
    for (const char16_t C : Text)
        Compressed = Compressed && C < 0x100;
    std::string S;
    Put16(S, uint32_t(Text.size()));
    S += char(Compressed ? 0 : 1);
    if (!Compressed)
        return S + Wide(Text);
    for (const char16_t C : Text)
        S += char(C);
    return S;
}

std::string Number(uint32_t Row, uint32_t Col, double V, uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf);
    PutF64(D, V);
    return Rec(0x0203, D);
}

/// RK values: a 30-bit integer, or the upper 30 bits of a double; either
/// divided by 100 when the lowest bit is set.
uint32_t RkInt(int32_t V, bool Div100 = false)
{
    return uint32_t(V) << 2 | 2 | (Div100 ? 1 : 0);
}

uint32_t RkFloat(double V, bool Div100 = false)
{
    uint64_t Bits;
    std::memcpy(&Bits, &V, 8);
    return uint32_t(Bits >> 32) | (Div100 ? 1 : 0);
}

std::string Rk(uint32_t Row, uint32_t Col, uint32_t Value, uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf);
    Put32(D, Value);
    return Rec(0x027E, D);
}

std::string MulRk(uint32_t Row, uint32_t Col, const std::vector<uint32_t>& Values)
{
    std::string D;
    Put16(D, Row);
    Put16(D, Col);
    for (const uint32_t V : Values) {
        Put16(D, 15);
        Put32(D, V);
    }
    Put16(D, Col + uint32_t(Values.size()) - 1);
    return Rec(0x00BD, D);
}

std::string Label(uint32_t Row, uint32_t Col, std::u16string_view Text)
{
    return Rec(0x0204, CellHead(Row, Col) + Str8(Text));
}

std::string LabelSst(uint32_t Row, uint32_t Col, uint32_t Index)
{
    std::string D = CellHead(Row, Col);
    Put32(D, Index);
    return Rec(0x00FD, D);
}

std::string Blank(uint32_t Row, uint32_t Col)
{
    return Rec(0x0201, CellHead(Row, Col));
}

std::string MulBlank(uint32_t Row, uint32_t Col, uint32_t Count)
{
    std::string D;
    Put16(D, Row);
    Put16(D, Col);
    for (uint32_t I = 0; I < Count; ++I)
        Put16(D, 15);
    Put16(D, Col + Count - 1);
    return Rec(0x00BE, D);
}

std::string BoolErr(uint32_t Row, uint32_t Col, uint8_t Value, bool Error)
{
    std::string D = CellHead(Row, Col);
    D += char(Value);
    D += char(Error ? 1 : 0);
    return Rec(0x0205, D);
}

/// A formula (=1, its tokens do not matter here) with a cached result of
/// eight bytes.
std::string Formula(uint32_t Row, uint32_t Col, const std::string& Result, uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf) + Result;
    Put16(D, 0);  // options
    Put32(D, 0);
    Put16(D, 3);  // token bytes: an integer constant
    D += '\x1E';
    Put16(D, 1);
    return Rec(0x0006, D);
}

std::string NumberResult(double V)
{
    std::string S;
    PutF64(S, V);
    return S;
}

/// A result that is no number: 0 text (in the next STRING record), 1
/// Boolean, 2 error, 3 empty text.
std::string OtherResult(uint8_t Type, uint8_t Value = 0)
{
    std::string S(8, '\0');
    S[0] = char(Type);
    S[2] = char(Value);
    S[6] = S[7] = '\xFF';
    return S;
}

std::string Dimensions(uint32_t FirstRow, uint32_t RowsPast, uint32_t FirstCol, uint32_t ColsPast)
{
    std::string D;
    Put32(D, FirstRow);
    Put32(D, RowsPast);
    Put16(D, FirstCol);
    Put16(D, ColsPast);
    Put16(D, 0);
    return Rec(0x0200, D);
}

std::string Bof(bool Biff8, uint16_t Kind)
{
    std::string D;
    Put16(D, Biff8 ? 0x0600 : 0x0500);
    Put16(D, Kind);
    Put16(D, 0);
    Put16(D, 1997);
    if (Biff8) {
        Put32(D, 0);
        Put32(D, 0);
    }
    return Rec(0x0809, D);
}

std::string Eof()
{
    return Rec(0x000A, "");
}

// XFs of the books built here: 0..15 general, then a date, a custom date,
// a money format.
constexpr uint32_t XfDate = 16;
constexpr uint32_t XfCustomDate = 17;
constexpr uint32_t XfMoney = 18;

struct SheetSpec {
    std::u16string Name = u"Лист1";
    std::string Records;  ///< between the sheet's BOF and EOF
    uint8_t Kind = 0;     ///< 0 worksheet, 2 chart
};

struct BookSpec {
    bool Biff8 = true;
    int CodePage = 1251;  ///< 0: no CODEPAGE record
    bool Dates1904 = false;
    int ActiveSheet = 0;
    /// The shared string table: SST and CONTINUE records, whole.
    std::string Sst;
    std::vector<SheetSpec> Sheets;
};

/// A BIFF5 8-bit string: count (16 or 8 bits), then bytes.
std::string Str5(const std::string& Bytes, bool ShortCount = false)
{
    std::string S;
    if (ShortCount)
        S += char(Bytes.size());
    else
        Put16(S, uint32_t(Bytes.size()));
    return S + Bytes;
}

std::string Globals(const BookSpec& B, const std::vector<uint32_t>& SheetPos)
{
    std::string S = Bof(B.Biff8, 0x0005);
    if (B.CodePage) {
        std::string D;
        Put16(D, uint32_t(B.CodePage));
        S += Rec(0x0042, D);
    }
    {
        std::string D;
        Put16(D, 0);
        Put16(D, 0);
        Put16(D, 10000);
        Put16(D, 8000);
        Put16(D, 0x38);
        Put16(D, uint32_t(B.ActiveSheet));
        Put16(D, 0);
        Put16(D, 1);
        Put16(D, 600);
        S += Rec(0x003D, D);
    }
    if (B.Dates1904) {
        std::string D;
        Put16(D, 1);
        S += Rec(0x0022, D);
    }
    {
        std::string D;
        Put16(D, 164);
        if (B.Biff8)
            D += Str8(u"dd.mm.yyyy");
        else
            D += Str5("dd.mm.yyyy", /*ShortCount=*/true);
        S += Rec(0x041E, D);
    }
    const uint32_t XfFormats[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 164, 7};
    for (const uint32_t F : XfFormats) {
        std::string D;
        Put16(D, 0);
        Put16(D, F);
        D.resize(B.Biff8 ? 20 : 16, '\0');
        S += Rec(0x00E0, D);
    }
    for (size_t I = 0; I < B.Sheets.size(); ++I) {
        std::string D;
        Put32(D, I < SheetPos.size() ? SheetPos[I] : 0);
        D += '\0';
        D += char(B.Sheets[I].Kind);
        if (B.Biff8) {
            const std::string Name = Str8(B.Sheets[I].Name);
            D += Name.substr(0, 1) + Name.substr(2);  // an 8-bit count
        } else {
            std::string Name;
            for (const char16_t C : B.Sheets[I].Name)
                Name += char(C < 0x80 ? C : C - 0x410 + 0xC0);  // Cyrillic in CP1251
            D += Str5(Name, /*ShortCount=*/true);
        }
        S += Rec(0x0085, D);
    }
    S += B.Sst;
    return S + Eof();
}

/// The record stream of a workbook.
std::string Stream(const BookSpec& B)
{
    std::vector<uint32_t> Pos;
    uint32_t At = uint32_t(Globals(B, {}).size());
    std::string Sheets;
    for (const SheetSpec& Sh : B.Sheets) {
        Pos.push_back(At);
        const uint16_t Kind = Sh.Kind == 2 ? 0x0020 : 0x0010;
        const std::string Sub = Bof(B.Biff8, Kind) + Sh.Records + Eof();
        Sheets += Sub;
        At += uint32_t(Sub.size());
    }
    return Globals(B, Pos) + Sheets;
}

// ---- the container --------------------------------------------------------------

struct ContainerSpec {
    std::string StreamName = "Workbook";
    /// At least this many allocation table sectors: more than 109 need
    /// extension sectors past the header's list.
    uint32_t MinFatSectors = 1;
    /// The root's size is where the small stream ends, not the end of its
    /// last 64-byte block.
    bool ExactMiniStreamSize = false;
};

/// A version 3 compound file (512-byte sectors) holding one stream: in the
/// mini stream when it is under 4096 bytes, as writers store it.
std::string Compound(const std::string& Data, const ContainerSpec& C = {})
{
    constexpr uint32_t Size = 512, EndOfChain = 0xFFFFFFFE, Free = 0xFFFFFFFF;
    const bool Mini = Data.size() < 4096;
    std::string Regular = Data;  // what lies in regular sectors
    std::string MiniFat;
    if (Mini) {
        Regular.resize((Data.size() + 63) / 64 * 64, '\0');
        const uint32_t Count = uint32_t(Regular.size() / 64);
        for (uint32_t I = 0; I < Count; ++I)
            Put32(MiniFat, I + 1 == Count ? EndOfChain : I + 1);
        MiniFat.resize((MiniFat.size() + Size - 1) / Size * Size, '\xFF');
    }
    const auto SectorsOf = [](size_t Bytes) { return uint32_t((Bytes + Size - 1) / Size); };
    const uint32_t DataSectors = SectorsOf(Regular.size());
    const uint32_t MiniFatSectors = SectorsOf(MiniFat.size());
    uint32_t Fat = C.MinFatSectors, Difat = 0;
    for (;;) {
        Difat = Fat > 109 ? (Fat - 109 + 126) / 127 : 0;
        if (Fat * (Size / 4) >= Fat + Difat + 1 + MiniFatSectors + DataSectors)
            break;
        ++Fat;
    }
    const uint32_t DifatStart = Fat, Dir = Fat + Difat, MiniFatStart = Dir + 1;
    const uint32_t DataStart = MiniFatStart + MiniFatSectors;
    std::vector<uint32_t> Table(Fat * (Size / 4), Free);
    for (uint32_t I = 0; I < Fat; ++I)
        Table[I] = 0xFFFFFFFD;
    for (uint32_t I = 0; I < Difat; ++I)
        Table[DifatStart + I] = 0xFFFFFFFC;
    Table[Dir] = EndOfChain;
    const auto Chain = [&Table](uint32_t Start, uint32_t Count) {
        for (uint32_t I = 0; I < Count; ++I)
            Table[Start + I] = I + 1 == Count ? EndOfChain : Start + I + 1;
    };
    Chain(MiniFatStart, MiniFatSectors);
    Chain(DataStart, DataSectors);

    std::string Out(Size, '\0');
    const char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::memcpy(Out.data(), Signature, 8);
    const auto At16 = [&Out](size_t Pos, uint32_t V) {
        std::string S;
        Put16(S, V);
        Out.replace(Pos, 2, S);
    };
    const auto At32 = [&Out](size_t Pos, uint32_t V) {
        std::string S;
        Put32(S, V);
        Out.replace(Pos, 4, S);
    };
    At16(24, 0x3E);
    At16(26, 3);
    At16(28, 0xFFFE);
    At16(30, 9);
    At16(32, 6);
    At32(44, Fat);
    At32(48, Dir);
    At32(56, 4096);
    At32(60, Mini ? MiniFatStart : EndOfChain);
    At32(64, MiniFatSectors);
    At32(68, Difat ? DifatStart : EndOfChain);
    At32(72, Difat);
    for (uint32_t I = 0; I < 109; ++I)
        At32(76 + 4 * I, I < Fat ? I : Free);
    for (const uint32_t Next : Table)
        Put32(Out, Next);
    for (uint32_t D = 0; D < Difat; ++D) {
        for (uint32_t I = 0; I < 127; ++I) {
            const uint32_t FatIndex = 109 + D * 127 + I;
            Put32(Out, FatIndex < Fat ? FatIndex : Free);
        }
        Put32(Out, D + 1 < Difat ? DifatStart + D + 1 : EndOfChain);
    }
    std::string Entries(Size, '\0');
    const auto Entry = [&Entries](int N, const std::string& Name, uint8_t Type, uint32_t Child,
                                  uint32_t Start, uint32_t Bytes) {
        std::string E;
        for (const char Ch : Name)
            Put16(E, uint8_t(Ch));
        E.resize(64, '\0');
        Put16(E, uint32_t(2 * (Name.size() + 1)));
        E += char(Type);
        E += char(1);  // black
        Put32(E, Free);
        Put32(E, Free);
        Put32(E, Child);
        E.resize(116, '\0');
        Put32(E, Start);
        Put32(E, Bytes);
        Put32(E, 0);
        Entries.replace(size_t(N) * 128, 128, E);
    };
    const uint32_t MiniStreamSize =
        uint32_t(C.ExactMiniStreamSize ? Data.size() : Regular.size());
    Entry(0, "Root Entry", 5, 1, Mini ? DataStart : EndOfChain, Mini ? MiniStreamSize : 0);
    Entry(1, C.StreamName, 2, Free, Mini ? 0 : DataStart, uint32_t(Data.size()));
    for (int N = 2; N < 4; ++N)
        Entry(N, "", 0, Free, 0, 0);
    Out += Entries;
    Out += MiniFat;
    Regular.resize(size_t(DataSectors) * Size, '\0');
    return Out + Regular;
}

// ---- reading it as the import does ------------------------------------------------

/// The used range of the active sheet, as the import reads it, with its
/// origin.
struct UsedTable {
    Variant Table;
    int FirstRow = 0;
    int FirstColumn = 0;
    bool Read = false;  ///< false when the reader refused the file (a failure)
};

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

/// A value the import must read: its variant type and, by type, its number
/// (dates in days since 1899-12-30, Booleans 1/0, errors the server's code)
/// or its text (UTF-8).
struct Expected {
    TVarType Type;
    double Number = 0;
    const char* Text = nullptr;
};

void ExpectValue(const Variant& V, const Expected& E)
{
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
    default:
        EXPECT_EQ(V.AsDouble(), E.Number);
        break;
    }
}

/// One way of storing a cell: the records of a sheet (and the string table
/// they use) and the value of the cell at row 1 of column Col.
struct StorageCase {
    const char* Kind;
    std::string Sst;
    std::string Records;
    int Col;
    Expected Value;
};

/// The table's first record: the count of its strings (all of them, with
/// those its CONTINUE records hold), then the strings it holds itself.
std::string SstRecord(uint32_t Count, const std::vector<std::string>& Strings)
{
    std::string D;
    Put32(D, Count);
    Put32(D, Count);
    for (const std::string& S : Strings)
        D += S;
    return Rec(0x00FC, D);
}

std::string Continue(const std::string& Data)
{
    return Rec(0x003C, Data);
}

/// A string of the string table with rich-text runs and far-east data.
std::string RichString(std::u16string_view Text, uint16_t Runs, uint32_t FarEast)
{
    std::string S;
    Put16(S, uint32_t(Text.size()));
    S += char(0x01 | 0x08 | 0x04);
    Put16(S, Runs);
    Put32(S, FarEast);
    S += Wide(Text);
    S += std::string(size_t(Runs) * 4, '\x07');
    S += std::string(FarEast, '\x09');
    return S;
}

std::vector<StorageCase> StorageCases()
{
    const auto Int = [](double V) { return Expected{varDouble, V}; };
    const auto Text = [](const char* T) { return Expected{varString, 0, T}; };
    std::vector<StorageCase> Cases;
    Cases.push_back({"NUMBER", "", Number(0, 0, 1234.56), 1, Int(1234.56)});
    Cases.push_back({"RK integer", "", Rk(0, 0, RkInt(250)), 1, Int(250)});
    Cases.push_back({"RK integer x100", "", Rk(0, 0, RkInt(1234, true)), 1, Int(12.34)});
    Cases.push_back({"RK negative integer", "", Rk(0, 0, RkInt(-7)), 1, Int(-7)});
    Cases.push_back({"RK negative integer x100", "", Rk(0, 0, RkInt(-1999, true)), 1,
                     Int(-19.99)});
    Cases.push_back({"RK float", "", Rk(0, 0, RkFloat(2.5)), 1, Int(2.5)});
    Cases.push_back({"RK float x100", "", Rk(0, 0, RkFloat(1234.5, true)), 1, Int(12.345)});
    Cases.push_back({"RK largest integer", "", Rk(0, 0, RkInt(0x1FFFFFFF)), 1,
                     Int(536870911)});
    Cases.push_back({"RK most negative integer", "", Rk(0, 0, RkInt(-0x20000000)), 1,
                     Int(-536870912)});
    Cases.push_back({"MULRK first", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     1, Int(3)});
    Cases.push_back({"MULRK middle", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     2, Int(10.5)});
    Cases.push_back({"MULRK last", "", MulRk(0, 0, {RkInt(3), RkInt(1050, true), RkFloat(-0.5)}),
                     3, Int(-0.5)});
    Cases.push_back({"LABEL 8-bit", "", Label(0, 0, u"Gr\u00FCn"), 1, Text("Gr?n")});
    Cases.push_back({"LABEL 16-bit", "", Label(0, 0, u"Чайник «Ё»"), 1, Text("Чайник «Ё»")});
    Cases.push_back({"LABEL split by CONTINUE, 8-bit then 16-bit", "",
                     Rec(0x0204, CellHead(0, 0) + "\x09\x00\x00" "Tea "s)
                         + Continue("\x01"s + Wide(u"чашка")),
                     1, Text("Tea чашка")});
    Cases.push_back({"LABELSST 8-bit", SstRecord(1, {Str8(u"Price")}), LabelSst(0, 0, 0), 1,
                     Text("Price")});
    Cases.push_back({"LABELSST 16-bit", SstRecord(2, {Str8(u"a"), Str8(u"Цена")}),
                     LabelSst(0, 0, 1), 1, Text("Цена")});
    Cases.push_back({"LABELSST rich text and far-east data",
                     SstRecord(2, {RichString(u"Хлеб", 2, 6), Str8(u"Соль")}), LabelSst(0, 0, 1),
                     1, Text("Соль")});
    // A string split inside its characters: the next record starts with a
    // new option byte, here changing from 8-bit to 16-bit and back.
    Cases.push_back({"LABELSST split 8-bit to 16-bit",
                     SstRecord(2, {"\x06\x00\x00" "abc"s}) + Continue("\x01"s + Wide(u"где")
                                                                       + Str8(u"next")),
                     LabelSst(0, 0, 0) + LabelSst(0, 1, 1), 1, Text("abcгде")});
    Cases.push_back({"LABELSST split 16-bit to 8-bit",
                     SstRecord(2, {"\x06\x00\x01"s + Wide(u"где")})
                         + Continue("\x00" "abc"s + Str8(u"next")),
                     LabelSst(0, 0, 0) + LabelSst(0, 1, 1), 2, Text("next")});
    // Runs and far-east data cut by a boundary carry no option byte.
    Cases.push_back({"LABELSST runs across CONTINUE",
                     [] {
                         const std::string S = RichString(u"ok", 3, 5);
                         return SstRecord(2, {S.substr(0, S.size() - 9)})
                                + Continue(S.substr(S.size() - 9) + Str8(u"после"));
                     }(),
                     LabelSst(0, 0, 1), 1, Text("после")});
    Cases.push_back({"SST over several CONTINUEs",
                     SstRecord(3, {Str8(u"один")}) + Continue(Str8(u"два"))
                         + Continue(Str8(u"три")),
                     LabelSst(0, 0, 2), 1, Text("три")});
    Cases.push_back({"FORMULA number", "", Formula(0, 0, NumberResult(21.5)), 1, Int(21.5)});
    Cases.push_back({"FORMULA text in STRING", "",
                     Formula(0, 0, OtherResult(0)) + Rec(0x0207, Str8(u"Итого")), 1,
                     Text("Итого")});
    Cases.push_back({"FORMULA text in STRING split by CONTINUE", "",
                     Formula(0, 0, OtherResult(0))
                         + Rec(0x0207, "\x05\x00\x01"s + Wide(u"Ит"))
                         + Continue("\x00" "ogo"s),
                     1, Text("Итogo")});
    Cases.push_back({"FORMULA Boolean", "", Formula(0, 0, OtherResult(1, 1)), 1,
                     Expected{varBoolean, 1}});
    Cases.push_back({"FORMULA error", "", Formula(0, 0, OtherResult(2, 0x07)), 1,
                     Expected{varError, double(ExcelErrorValue(0x07))}});
    Cases.push_back({"FORMULA empty text", "", Formula(0, 0, OtherResult(3)) + Number(0, 1, 1), 1,
                     Text("")});
    Cases.push_back({"BOOLERR true", "", BoolErr(0, 0, 1, false), 1, Expected{varBoolean, 1}});
    Cases.push_back({"BOOLERR error", "", BoolErr(0, 0, 0x2A, true), 1,
                     Expected{varError, double(ExcelErrorValue(0x2A))}});
    Cases.push_back({"BLANK", "", Blank(0, 0) + Number(0, 1, 1), 1, Expected{varEmpty}});
    Cases.push_back({"MULBLANK", "", MulBlank(0, 0, 3) + Number(0, 3, 1), 3, Expected{varEmpty}});
    Cases.push_back({"date format", "", Number(0, 0, 45323, XfDate), 1,
                     Expected{varDate, 45323}});
    Cases.push_back({"custom date format, RK", "", Rk(0, 0, RkInt(45323), XfCustomDate), 1,
                     Expected{varDate, 45323}});
    Cases.push_back({"money format", "", Number(0, 0, 1234.5, XfMoney), 1,
                     Expected{varCurrency, 1234.5}});
    Cases.push_back({"money format, RK x100", "", Rk(0, 0, RkInt(1999, true), XfMoney), 1,
                     Expected{varCurrency, 19.99}});
    return Cases;
}

TEST(WorkbookStorage, EveryWayOfStoringACellReadsItsValue)
{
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

struct Biff5Case {
    const char* Kind;
    int CodePage;
    std::string Records;
    Expected Value;
};

TEST(WorkbookStorage, Biff5BooksReadTheirCodePage)
{
    const auto Int = [](double V) { return Expected{varDouble, V}; };
    const auto Text = [](const char* T) { return Expected{varString, 0, T}; };
    const std::string Cp1251Name = "\xD6\xE5\xED\xE0";  // Цена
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
    };
    for (const Biff5Case& C : Cases) {
        SCOPED_TRACE(C.Kind);
        BookSpec B;
        B.Biff8 = false;
        B.CodePage = C.CodePage;
        B.Sheets.push_back({u"Лист", C.Records});
        ContainerSpec Container;
        Container.StreamName = "Book";
        const UsedTable Used = ReadUsed(Compound(Stream(B), Container));
        if (!Used.Read)
            continue;
        ExpectValue(Used.Table.GetElement(1, 1), C.Value);
    }
}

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
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "?uvre №5 Ёж"});
        ExpectValue(Used.Table.GetElement(1, 2), Expected{varString, 0, "caf?"});
    }
}

TEST(WorkbookStorage, TheActiveSheetIsReadWhateverItsNeighbours)
{
    BookSpec B;
    B.ActiveSheet = 2;
    B.Sst = SstRecord(3, {Str8(u"первый"), Str8(u"второй"), Str8(u"третий")});
    B.Sheets.push_back({u"Один", LabelSst(0, 0, 0) + Number(1, 0, 1)});
    B.Sheets.push_back({u"Диаграмма", "", /*Kind=*/2});
    B.Sheets.push_back({u"Три", LabelSst(4, 2, 2) + Number(5, 3, 3.25)});
    const UsedTable Used = ReadUsed(Compound(Stream(B)));
    if (!Used.Read)
        return;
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
        B.Sheets.push_back({u"Лист1", C.Claim + Number(3, 2, 30) + Number(3, 1, 20)
                                          + Label(1, 1, u"Товар") + Number(2, 1, 5)
                                          + Rk(3, 2, RkInt(3150, true)) + Number(1, 2, 7)});
        const UsedTable Used = ReadUsed(Compound(Stream(B)));
        if (!Used.Read)
            continue;
        EXPECT_EQ(Used.FirstRow, 2);
        EXPECT_EQ(Used.FirstColumn, 2);
        ASSERT_EQ(VarArrayHighBound(Used.Table, 1), 3);
        ASSERT_EQ(VarArrayHighBound(Used.Table, 2), 2);
        ExpectValue(Used.Table.GetElement(1, 1), Expected{varString, 0, "Товар"});
        ExpectValue(Used.Table.GetElement(1, 2), Expected{varDouble, 7});
        ExpectValue(Used.Table.GetElement(2, 1), Expected{varDouble, 5});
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
    };
    for (const LayoutCase& L : Layouts) {
        SCOPED_TRACE(L.Kind);
        BookSpec B;
        std::string Records = Label(0, 0, u"Молоко") + Rk(0, 1, RkInt(8990, true));
        for (uint32_t Row = 1; Records.size() < L.Padding; ++Row)
            Records += Number(Row, 1, Row);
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
        ExpectRaises<EWorkbookError>([&] { (void)Workbook::LoadFromBytes(Bytes, "book"_a); },
                                     "Файл повреждён: book"_a);
    }
}

}  // namespace
