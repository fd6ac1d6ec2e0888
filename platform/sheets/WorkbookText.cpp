// The workbook reader's messages, its text conversions to CP1251 and the
// reading of number formats.

#include "platform/sheets/WorkbookPrivate.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace workbook_detail {

namespace {

const AnsiString& SNotWorkbook() { return "Файл не является книгой Excel: "_a; }
const AnsiString& SPassword() { return "Книга защищена паролем: "_a; }
const AnsiString& SDamaged() { return "Файл повреждён: "_a; }
const AnsiString& SNotFound() { return "Файл не найден: "_a; }
const AnsiString& SNewerFormat()
{
    return "Книга Excel 2007 и новее (.xlsx) не читается, сохраните её в Excel как "
           "\"Книга Excel 97-2003\": "_a;
}

/// CP1251 byte of each code point up to the highest one the page has
/// (U+2122); 0 where it has none.
constexpr char32_t HighestMapped = 0x2122;

const std::array<uint8_t, HighestMapped + 1>& UnicodeToCp1251()
{
    static const std::array<uint8_t, HighestMapped + 1> Table = [] {
        std::array<uint8_t, HighestMapped + 1> T{};
        for (char32_t C = 1; C < 0x80; ++C)
            T[C] = static_cast<uint8_t>(C);
        for (int I = 0; I < 128; ++I)
            T[cp1251::HighHalf[I]] = static_cast<uint8_t>(0x80 + I);
        return T;
    }();
    return Table;
}

char FromCodePoint(char32_t C)
{
    if (C == 0)
        return '\0';
    if (C > HighestMapped)
        return '?';
    const uint8_t B = UnicodeToCp1251()[C];
    return B ? static_cast<char>(B) : '?';
}

/// Code points of CP1252's bytes 0x80..0x9F (0 where the page has none);
/// 0xA0..0xFF are Latin-1.
constexpr char16_t Cp1252Low[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr int CodePage1251 = 1251;
constexpr int CodePage1252 = 1252;

}  // namespace

void RaiseNotWorkbook(const AnsiString& Name)
{
    throw EWorkbookError(SNotWorkbook() + Name);
}

void RaisePassword(const AnsiString& Name)
{
    throw EWorkbookError(SPassword() + Name);
}

void RaiseDamaged(const AnsiString& Name)
{
    throw EWorkbookError(SDamaged() + Name);
}

void RaiseNotFound(const AnsiString& Name)
{
    throw EFOpenError(SNotFound() + Name);
}

void RaiseNewerFormat(const AnsiString& Name)
{
    throw EWorkbookError(SNewerFormat() + Name);
}

void RaiseCannotOpen(const AnsiString& Name, int Errno)
{
    if (Errno == 0 || Errno == ENOENT || Errno == ENOTDIR)
        RaiseNotFound(Name);
    throw EFOpenError("Файл не открывается ("_a + SysErrorMessage(Win32ErrorOfErrno(Errno)) +
                      "): " + Name);
}

void AppendUtf16(std::string& Out, const char* Bytes, size_t Count)
{
    const size_t Start = Out.size();
    Out.resize(Start + Count);
    char* const Text = Out.data();
    const auto& Table = UnicodeToCp1251();
    size_t N = Start;
    for (size_t I = 0; I < Count; ++I) {
        const char32_t U = static_cast<uint8_t>(Bytes[2 * I])
                         | static_cast<char32_t>(static_cast<uint8_t>(Bytes[2 * I + 1])) << 8;
        if (U < 0x80) {
            Text[N++] = static_cast<char>(U);
            continue;
        }
        // А..я (U+0410..U+044F) are 0xC0..0xFF in the page, in order.
        if (U - 0x410 < 0x40) {
            Text[N++] = static_cast<char>(0xC0 + (U - 0x410));
            continue;
        }
        // The page's other characters, from the table looked up once for
        // the whole text.
        if (U <= HighestMapped && Table[U] != 0) {
            Text[N++] = static_cast<char>(Table[U]);
            continue;
        }
        // A surrogate pair is one character, which the code page lacks.
        if (U >= 0xD800 && U < 0xDC00 && I + 1 < Count) {
            const uint8_t NextHigh = static_cast<uint8_t>(Bytes[2 * I + 3]);
            if (NextHigh >= 0xDC && NextHigh < 0xE0)
                ++I;
        }
        Text[N++] = FromCodePoint(U);
    }
    Out.resize(N);
}

void AppendLatin1(std::string& Out, const char* Bytes, size_t Count)
{
    const size_t Start = Out.size();
    Out.resize(Start + Count);
    for (size_t I = 0; I < Count; ++I) {
        const uint8_t B = static_cast<uint8_t>(Bytes[I]);
        Out[Start + I] = B < 0x80 ? static_cast<char>(B) : FromCodePoint(B);
    }
}

namespace {

/// The character of a byte of 8-bit text in a workbook code page; U+FFFF
/// where the page has none or has no table here.
char16_t CodePageChar(uint8_t B, int CodePage)
{
    if (B < 0x80)
        return B;
    char32_t C = 0;
    if (CodePage == CodePage1251)
        C = cp1251::ToUnicode(B);
    else if (CodePage == CodePage1252)
        C = B < 0xA0 ? Cp1252Low[B - 0x80] : B;
    return C == 0 ? char16_t(0xFFFF) : static_cast<char16_t>(C);
}

}  // namespace

void AppendCodePage(std::string& Out, const char* Bytes, size_t Count, int CodePage)
{
    if (CodePage == CodePage1251) {
        Out.append(Bytes, Count);
        return;
    }
    const size_t Start = Out.size();
    Out.resize(Start + Count);
    for (size_t I = 0; I < Count; ++I)
        Out[Start + I] = FromCodePoint(CodePageChar(static_cast<uint8_t>(Bytes[I]), CodePage));
}

std::u16string CodePageToUtf16(const char* Bytes, size_t Count, int CodePage)
{
    std::u16string Out(Count, u'\0');
    for (size_t I = 0; I < Count; ++I)
        Out[I] = CodePageChar(static_cast<uint8_t>(Bytes[I]), CodePage);
    return Out;
}

NumberKind ClassifyBuiltinFormat(uint32_t Index)
{
    // 5..8 are the money formats, 42 and 44 the accounting ones with a
    // currency sign; 14..22 and 45..47 are dates and times.
    if ((Index >= 5 && Index <= 8) || Index == 42 || Index == 44)
        return NumberKind::Currency;
    if ((Index >= 14 && Index <= 22) || (Index >= 45 && Index <= 47))
        return NumberKind::Date;
    return NumberKind::Plain;
}

namespace {

bool IsCurrencySign(char16_t C)
{
    return C == u'$' || C == 0x20AC || C == 0x00A3 || C == 0x00A5 || C == 0x20BD || C == 0x00A4
        || C == 0x20B4;
}

char16_t Lower(char16_t C)
{
    if (C >= u'A' && C <= u'Z')
        return static_cast<char16_t>(C - u'A' + u'a');
    if (C >= 0x0410 && C <= 0x042F)
        return static_cast<char16_t>(C + 0x20);
    return C;
}

bool IsLetter(char16_t C)
{
    const char16_t L = Lower(C);
    return (L >= u'a' && L <= u'z') || (L >= 0x0400 && L <= 0x04FF);
}

/// A rouble abbreviation ("р", "р." or "руб") beginning a word at Pos of
/// the text a format shows, in any case: units written after a number
/// ("гр.", "кор.", "труб") hold the same letters inside their word and are
/// no money.
bool RoubleAt(std::u16string_view Shown, size_t Pos)
{
    if (Lower(Shown[Pos]) != u'р' || (Pos > 0 && IsLetter(Shown[Pos - 1])))
        return false;
    if (Pos + 1 == Shown.size() || !IsLetter(Shown[Pos + 1]))
        return true;
    return Pos + 2 < Shown.size() && Lower(Shown[Pos + 1]) == u'у'
        && Lower(Shown[Pos + 2]) == u'б';
}

bool IsDateToken(char16_t C)
{
    switch (Lower(C)) {
    case u'd': case u'm': case u'y': case u'h': case u's':
        return true;
    default:
        return false;
    }
}

}  // namespace

NumberKind ClassifyFormatString(std::u16string_view F)
{
    bool Date = false;
    bool Money = false;
    // The characters the format shows around the number, however written:
    // plain, in quotes or escaped one by one ("\г\р\." shows "гр.", a
    // unit). Digits stand for the number; tags in brackets show nothing.
    std::u16string Shown;
    for (size_t I = 0; I < F.size(); ++I) {
        const char16_t C = F[I];
        if (C == u'"') {
            size_t End = I + 1;
            while (End < F.size() && F[End] != u'"')
                ++End;
            Shown.append(F.substr(I + 1, End - I - 1));
            I = End;
        } else if (C == u'[') {
            // [Red], [>100], [$-419] are no tokens; [$р.-419] holds a
            // currency sign; [h], [mm], [ss] are elapsed times.
            size_t End = I + 1;
            while (End < F.size() && F[End] != u']')
                ++End;
            const std::u16string_view Inside = F.substr(I + 1, End - I - 1);
            if (!Inside.empty() && Inside[0] == u'$')
                Money = Money || (Inside.size() > 1 && Inside[1] != u'-');
            else if (!Inside.empty() && IsDateToken(Inside[0]))
                Date = Date || Inside.find_first_not_of(Inside.substr(0, 1)) == Inside.npos;
            I = End;
        } else if (C == u'\\') {
            // An escaped character is shown as it stands: a currency sign
            // may be written so ("\р.").
            if (I + 1 < F.size())
                Shown += F[++I];
        } else if (C == u'_' || C == u'*') {
            // Padding as wide as the next character, or a fill with it: a
            // blank between the texts on either side.
            ++I;
            Shown += u' ';
        } else {
            Date = Date || IsDateToken(C);
            Shown += C;
        }
    }
    for (size_t I = 0; I < Shown.size() && !Money; ++I)
        Money = IsCurrencySign(Shown[I]) || RoubleAt(Shown, I);
    if (Date)
        return NumberKind::Date;
    return Money ? NumberKind::Currency : NumberKind::Plain;
}

std::u16string_view BuiltinFormatString(uint32_t Index)
{
    // The built-in formats whose digits read the same in every language;
    // the money and date ones depend on the language and show by kind.
    switch (Index) {
    case 1: return u"0";
    case 2: return u"0.00";
    case 3: return u"#,##0";
    case 4: return u"#,##0.00";
    case 9: return u"0%";
    case 10: return u"0.00%";
    case 11: return u"0.00E+00";
    case 37: return u"#,##0 ;(#,##0)";
    case 38: return u"#,##0 ;[Red](#,##0)";
    case 39: return u"#,##0.00;(#,##0.00)";
    case 40: return u"#,##0.00;[Red](#,##0.00)";
    case 48: return u"##0.0E+0";
    default: return u"";
    }
}

bool IsGeneralFormat(std::u16string_view Format)
{
    constexpr std::u16string_view General = u"general";
    if (Format.size() != General.size())
        return Format.empty();
    for (size_t I = 0; I < Format.size(); ++I)
        if (Lower(Format[I]) != General[I])
            return false;
    return true;
}

AnsiString FormatStringText(std::u16string_view Format)
{
    std::string Out;
    for (const char16_t C : Format) {
        if (C == 0x20BD)  // the rouble sign
            Out += "р."_a.Std();
        else
            Out += FromCodePoint(C);
    }
    return AnsiString(Out);
}

}  // namespace workbook_detail

namespace {

/// One piece of a section of a number format: a piece of FormatFloat's
/// picture language, a literal text, or the general format.
struct FormatPiece {
    enum Kind { Picture, Literal, General } Is = Picture;
    std::string Text;
};

/// A section of a number format as pieces; Percent tells that the number
/// shows a hundred times as large.
struct FormatSection {
    std::vector<FormatPiece> Pieces;
    bool Percent = false;
    bool HasGeneral = false;
};

void AddPiece(FormatSection& S, FormatPiece::Kind Is, const std::string& Text)
{
    if (!S.Pieces.empty() && S.Pieces.back().Is == Is && Is != FormatPiece::General) {
        S.Pieces.back().Text += Text;
        return;
    }
    S.Pieces.push_back({Is, Text});
}

/// The sections of a number format (at most the three for positive,
/// negative and zero numbers; a text section is left out).
std::vector<FormatSection> ParseNumberFormat(const AnsiString& Format)
{
    const std::string F = Format.Std();
    std::vector<FormatSection> Sections(1);
    for (size_t I = 0; I < F.size(); ++I) {
        FormatSection& S = Sections.back();
        const char C = F[I];
        switch (C) {
        case ';':
            if (Sections.size() == 3)
                return Sections;
            Sections.emplace_back();
            break;
        case '"': {
            const size_t End = std::min(F.find('"', I + 1), F.size());
            AddPiece(S, FormatPiece::Literal, F.substr(I + 1, End - I - 1));
            I = End;
            break;
        }
        case '\\':
            if (I + 1 < F.size())
                AddPiece(S, FormatPiece::Literal, F.substr(++I, 1));
            break;
        case '_':
            // Room as wide as the next character: a space.
            ++I;
            AddPiece(S, FormatPiece::Literal, " ");
            break;
        case '*':
            // A fill to the cell's width: nothing here.
            ++I;
            break;
        case '[': {
            // [Red], [>100] and locale tags show nothing; [$р.-419] shows
            // its currency text.
            const size_t End = std::min(F.find(']', I + 1), F.size());
            const std::string Inside = F.substr(I + 1, End - I - 1);
            if (!Inside.empty() && Inside[0] == '$')
                AddPiece(S, FormatPiece::Literal, Inside.substr(1, Inside.find('-') - 1));
            I = End;
            break;
        }
        case '@':
            break;
        case '%':
            S.Percent = true;
            AddPiece(S, FormatPiece::Literal, "%");
            break;
        case '0': case '#': case '.': case ',':
            AddPiece(S, FormatPiece::Picture, std::string(1, C));
            break;
        case '?':
            AddPiece(S, FormatPiece::Picture, "#");
            break;
        case 'E': case 'e':
            if (I + 1 < F.size() && (F[I + 1] == '+' || F[I + 1] == '-')) {
                AddPiece(S, FormatPiece::Picture, F.substr(I, 2));
                ++I;
                break;
            }
            AddPiece(S, FormatPiece::Literal, std::string(1, C));
            break;
        case 'G': case 'g':
            if (SameText(AnsiString(F.substr(I, 7)), "General")) {
                AddPiece(S, FormatPiece::General, "");
                S.HasGeneral = true;
                I += 6;
                break;
            }
            AddPiece(S, FormatPiece::Literal, std::string(1, C));
            break;
        default:
            AddPiece(S, FormatPiece::Literal, std::string(1, C));
            break;
        }
    }
    return Sections;
}

/// A number in a number format of the file, as the spreadsheet shows it.
AnsiString FormattedNumber(double Value, const AnsiString& Format)
{
    const std::vector<FormatSection> Sections = ParseNumberFormat(Format);
    // A negative number in its own section shows without its sign; zero
    // takes the third section when there is one.
    size_t Index = 0;
    double Shown = Value;
    if (Value < 0 && Sections.size() >= 2) {
        Index = 1;
        Shown = -Value;
    } else if (Value == 0 && Sections.size() >= 3) {
        Index = 2;
    }
    const FormatSection& S = Sections[Index];
    if (S.Percent)
        Shown *= 100;
    if (S.HasGeneral) {
        std::string Out;
        for (const FormatPiece& P : S.Pieces)
            if (P.Is == FormatPiece::Literal)
                Out += P.Text;
            else if (P.Is == FormatPiece::General)
                Out += FloatToStrF(Shown, ffGeneral, 10, 0).Std();
        return AnsiString(Out);
    }
    // A section without digits shows its texts alone (";;;" hides the
    // number, '"-"' shows a dash for zero).
    const bool Digits = std::any_of(S.Pieces.begin(), S.Pieces.end(), [](const FormatPiece& P) {
        return P.Is == FormatPiece::Picture && P.Text.find_first_of("0#") != std::string::npos;
    });
    if (!Digits) {
        std::string Out;
        for (const FormatPiece& P : S.Pieces)
            if (P.Is == FormatPiece::Literal)
                Out += P.Text;
        return AnsiString(Out);
    }
    // The picture language of FormatFloat, texts quoted; a quote in a text
    // goes in the other kind of quotes.
    std::string Picture;
    for (const FormatPiece& P : S.Pieces) {
        if (P.Is == FormatPiece::Picture) {
            Picture += P.Text;
            continue;
        }
        const char Quote = P.Text.find('"') == std::string::npos ? '"' : '\'';
        for (const char C : P.Text)
            if (C != Quote)
                Picture += std::string(1, Quote) + C + Quote;
    }
    return FormatFloat(AnsiString(Picture), Shown);
}

const AnsiString& ErrorName(uint8_t Code)
{
    switch (Code) {
    case workbook_error::Null: return "#ПУСТО!"_a;
    case workbook_error::Div0: return "#ДЕЛ/0!"_a;
    case workbook_error::Value: return "#ЗНАЧ!"_a;
    case workbook_error::Ref: return "#ССЫЛ!"_a;
    case workbook_error::Name: return "#ИМЯ?"_a;
    case workbook_error::Num: return "#ЧИСЛО!"_a;
    case workbook_error::NA: return "#Н/Д"_a;
    default: return "#ЗНАЧ!"_a;
    }
}

AnsiString NumberText(double Value, NumberKind Format)
{
    if (!std::isfinite(Value))
        return "#ЧИСЛО!"_a;
    switch (Format) {
    case NumberKind::Plain:
        return FloatToStrF(Value, ffGeneral, 10, 0);
    case NumberKind::Currency:
        return FormatFloat("#,##0.00"_a, Value) + "р."_a;
    case NumberKind::Date: {
        // A serial beyond the calendar has no date to show.
        if (Value < -657434 || Value > 2958465)
            return "#ЧИСЛО!"_a;
        const double Day = std::floor(Value);
        const bool HasTime = Value != Day;
        if (Day == 0 && HasTime)
            return FormatDateTime("hh:nn:ss", TDateTime(Value));
        return FormatDateTime(HasTime ? "dd.mm.yyyy hh:nn" : "dd.mm.yyyy", TDateTime(Value));
    }
    }
    return FloatToStrF(Value, ffGeneral, 10, 0);
}

}  // namespace

AnsiString WorkbookCellText(const Workbook& Book, const WorkbookCell& Cell)
{
    switch (Cell.Kind) {
    case CellKind::Blank:
        return AnsiString();
    case CellKind::Number:
        if (const AnsiString& Format = Book.NumberFormat(Cell);
            !Format.IsEmpty() && std::isfinite(Cell.Number))
            return FormattedNumber(Cell.Number, Format);
        return NumberText(Cell.Number, Cell.Format);
    case CellKind::Text:
        return AnsiString(Book.Text(Cell));
    case CellKind::Boolean:
        return Cell.Code ? "ИСТИНА"_a : "ЛОЖЬ"_a;
    case CellKind::Error:
        return ErrorName(Cell.Code);
    }
    return AnsiString();
}
