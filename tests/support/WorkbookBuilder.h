#pragma once

// Workbooks built record by record for tests: BIFF8 and BIFF5 record
// streams (globals with code page, date mode, formats, XFs, sheets and the
// shared string table, then each sheet's records) in a version 3 compound
// file, with the container's layouts a test may want (mini stream, many
// allocation table sectors, the stream's name). Bytes only: no reader here.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace workbook_build {

// ---- records ------------------------------------------------------------------

inline void Put16(std::string& S, uint32_t V)
{
    S += char(V & 0xFF);
    S += char((V >> 8) & 0xFF);
}

inline void Put32(std::string& S, uint32_t V)
{
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

inline void PutF64(std::string& S, double V)
{
    uint64_t Bits;
    std::memcpy(&Bits, &V, 8);
    Put32(S, uint32_t(Bits));
    Put32(S, uint32_t(Bits >> 32));
}

inline std::string Rec(uint16_t Type, const std::string& Data)
{
    std::string S;
    Put16(S, Type);
    Put16(S, uint32_t(Data.size()));
    return S + Data;
}

/// Row, column and XF: the head of every cell record (0-based row, column).
inline std::string CellHead(uint32_t Row, uint32_t Col, uint32_t Xf = 15)
{
    std::string S;
    Put16(S, Row);
    Put16(S, Col);
    Put16(S, Xf);
    return S;
}

/// UTF-16 characters, little-endian.
inline std::string Wide(std::u16string_view Text)
{
    std::string S;
    for (const char16_t C : Text)
        Put16(S, C);
    return S;
}

/// A BIFF8 string: 16-bit count, option byte, characters; 8-bit (Latin-1)
/// characters when every one fits, else 16-bit.
inline std::string Str8(std::u16string_view Text)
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

inline std::string Number(uint32_t Row, uint32_t Col, double V, uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf);
    PutF64(D, V);
    return Rec(0x0203, D);
}

/// RK values: a 30-bit integer, or the upper 30 bits of a double; either
/// divided by 100 when the lowest bit is set.
inline uint32_t RkInt(int32_t V, bool Div100 = false)
{
    return uint32_t(V) << 2 | 2 | (Div100 ? 1 : 0);
}

inline uint32_t RkFloat(double V, bool Div100 = false)
{
    uint64_t Bits;
    std::memcpy(&Bits, &V, 8);
    return uint32_t(Bits >> 32) | (Div100 ? 1 : 0);
}

inline std::string Rk(uint32_t Row, uint32_t Col, uint32_t Value, uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf);
    Put32(D, Value);
    return Rec(0x027E, D);
}

inline std::string MulRk(uint32_t Row, uint32_t Col, const std::vector<uint32_t>& Values)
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

inline std::string Label(uint32_t Row, uint32_t Col, std::u16string_view Text)
{
    return Rec(0x0204, CellHead(Row, Col) + Str8(Text));
}

inline std::string LabelSst(uint32_t Row, uint32_t Col, uint32_t Index)
{
    std::string D = CellHead(Row, Col);
    Put32(D, Index);
    return Rec(0x00FD, D);
}

inline std::string Blank(uint32_t Row, uint32_t Col)
{
    return Rec(0x0201, CellHead(Row, Col));
}

inline std::string MulBlank(uint32_t Row, uint32_t Col, uint32_t Count)
{
    std::string D;
    Put16(D, Row);
    Put16(D, Col);
    for (uint32_t I = 0; I < Count; ++I)
        Put16(D, 15);
    Put16(D, Col + Count - 1);
    return Rec(0x00BE, D);
}

inline std::string BoolErr(uint32_t Row, uint32_t Col, uint8_t Value, bool Error)
{
    std::string D = CellHead(Row, Col);
    D += char(Value);
    D += char(Error ? 1 : 0);
    return Rec(0x0205, D);
}

/// A formula (=1, its tokens do not matter here) with a cached result of
/// eight bytes.
inline std::string Formula(uint32_t Row, uint32_t Col, const std::string& Result,
                           uint32_t Xf = 15)
{
    std::string D = CellHead(Row, Col, Xf) + Result;
    Put16(D, 0);  // options
    Put32(D, 0);
    Put16(D, 3);  // token bytes: an integer constant
    D += '\x1E';
    Put16(D, 1);
    return Rec(0x0006, D);
}

inline std::string NumberResult(double V)
{
    std::string S;
    PutF64(S, V);
    return S;
}

/// A result that is no number: 0 text (in the next STRING record), 1
/// Boolean, 2 error, 3 empty text.
inline std::string OtherResult(uint8_t Type, uint8_t Value = 0)
{
    std::string S(8, '\0');
    S[0] = char(Type);
    S[2] = char(Value);
    S[6] = S[7] = '\xFF';
    return S;
}

/// Width (1/256 of a character) of the columns First..Last (0-based),
/// hidden or shown.
inline std::string ColInfo(uint32_t First, uint32_t Last, uint32_t Width, bool Hidden)
{
    std::string D;
    Put16(D, First);
    Put16(D, Last);
    Put16(D, Width);
    Put16(D, 15);
    Put16(D, Hidden ? 1 : 0);
    Put16(D, 0);
    return Rec(0x007D, D);
}

inline std::string Dimensions(uint32_t FirstRow, uint32_t RowsPast, uint32_t FirstCol,
                              uint32_t ColsPast)
{
    std::string D;
    Put32(D, FirstRow);
    Put32(D, RowsPast);
    Put16(D, FirstCol);
    Put16(D, ColsPast);
    Put16(D, 0);
    return Rec(0x0200, D);
}

inline std::string Bof(bool Biff8, uint16_t Kind)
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

inline std::string Eof()
{
    return Rec(0x000A, "");
}

// XFs of the books built here: 0..15 general, then a date, a custom date,
// a money format.
inline constexpr uint32_t XfDate = 16;
inline constexpr uint32_t XfCustomDate = 17;
inline constexpr uint32_t XfMoney = 18;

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
    /// Number formats of the book's own (BIFF8), numbered from 165; the
    /// XF of the first is XfOwnFormat, of the next one XfOwnFormat + 1 ...
    std::vector<std::u16string> Formats;
    /// The same for a BIFF5 book: its own number formats as bytes of its
    /// code page.
    std::vector<std::string> Formats5;
};

inline constexpr uint32_t XfOwnFormat = 19;

/// A BIFF5 8-bit string: count (16 or 8 bits), then bytes.
inline std::string Str5(const std::string& Bytes, bool ShortCount = false)
{
    std::string S;
    if (ShortCount)
        S += char(Bytes.size());
    else
        Put16(S, uint32_t(Bytes.size()));
    return S + Bytes;
}

inline std::string Globals(const BookSpec& B, const std::vector<uint32_t>& SheetPos)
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
    const size_t OwnFormats = B.Biff8 ? B.Formats.size() : B.Formats5.size();
    for (size_t I = 0; I < OwnFormats; ++I) {
        std::string D;
        Put16(D, uint32_t(165 + I));
        D += B.Biff8 ? Str8(B.Formats[I]) : Str5(B.Formats5[I], /*ShortCount=*/true);
        S += Rec(0x041E, D);
    }
    std::vector<uint32_t> XfFormats = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 164, 7};
    for (size_t I = 0; I < OwnFormats; ++I)
        XfFormats.push_back(uint32_t(165 + I));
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
inline std::string Stream(const BookSpec& B)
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
    /// The file ends where the stream's bytes end, its last sector short.
    bool ShortLastSector = false;
};

/// A version 3 compound file (512-byte sectors) holding one stream: in the
/// mini stream when it is under 4096 bytes, as writers store it.
inline std::string Compound(const std::string& Data, const ContainerSpec& C = {})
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
    if (!C.ShortLastSector)
        Regular.resize(size_t(DataSectors) * Size, '\0');
    return Out + Regular;
}

/// The table's first record: the count of its strings (all of them, with
/// those its CONTINUE records hold), then the strings it holds itself.
inline std::string SstRecord(uint32_t Count, const std::vector<std::string>& Strings)
{
    std::string D;
    Put32(D, Count);
    Put32(D, Count);
    for (const std::string& S : Strings)
        D += S;
    return Rec(0x00FC, D);
}

inline std::string Continue(const std::string& Data)
{
    return Rec(0x003C, Data);
}

/// A string of the string table with rich-text runs and far-east data.
inline std::string RichString(std::u16string_view Text, uint16_t Runs, uint32_t FarEast)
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

}  // namespace workbook_build
