/*
 * Tests the shared helpers case by case: dates and month names, padding, cleaning and rounding of
 * money texts, tick arithmetic across the counter's wrap, tokens and "|" fields, string lists kept
 * in ini sections, class checks, folder and file names, string editing, and Variant conversions.
 * Most tests walk a table of cases under SCOPED_TRACE, so a failure names the case that broke.
 * Tests that touch shared state restore it before they end: RussianSettingsScope for the
 * separators the expected texts use, SetTickSource for the tick counter, setenv/unsetenv for
 * environment references, and CachedNames plus CurrentDirScope for the start-up folder.
 */
#include "common/base/Funcs.h"

#include "common/base/FuncsPrivate.h"

#include "common/base/IniFiles.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Ticks.h"

#include "tests/common/base/NoLogScope.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

/// The lines of a string list, for comparisons.
std::vector<AnsiString> LinesOf(const TStrings& L)
{
    // Copies each line into a vector so EXPECT_EQ can compare two lists as a whole and print both
    // when they differ.
    std::vector<AnsiString> Out;
    for (int I = 0; I < L.Count(); ++I)
        Out.push_back(L.Strings(I));
    return Out;
}

} // namespace

// ---- dates -----------------------------------------------------------------

TEST(Funcs, DatePartsOfADateTime)
{
    // The 0.75 fraction puts the time at 18:00 on a leap day, so the parts must come from the date
    // alone and must accept February 29.
    const TDateTime D = EncodeDate(2024, 2, 29) + 0.75;
    EXPECT_EQ(DayOfDate(D), 29);
    EXPECT_EQ(MonthOfDate(D), 2);
    EXPECT_EQ(YearOfDate(D), 2024);
}

// Genitive picks the form used after a day number, whose ending rule depends on the month.
struct MonthCase {
    int Month;
    bool Genitive;
    const char* Name;
};
// Covers both ends of the year and each ending rule that the genitive form applies.
const MonthCase MonthCases[] = {
    {1, false, "Январь"},
    {12, false, "Декабрь"},
    {1, true, "Января"},    // soft sign becomes "я"
    {5, true, "Мая"},       // "й" becomes "я"
    {3, true, "Марта"},     // March takes "а"
    {8, true, "Августа"},   // so does August
    {6, true, "Июня"},
    {12, true, "Декабря"},
};

TEST(Funcs, MonthNameByNum)
{
    for (const MonthCase& C : MonthCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(MonthNameByNum(C.Month, C.Genitive), AnsiString::FromUtf8(C.Name));
    }
}

// Only 1 to 12 are months; the rejected number is quoted in brackets in the message.
TEST(Funcs, MonthNameByNumRejectsNumbersOutsideTheYear)
{
    ExpectRaises<EConvertError>([] { (void)MonthNameByNum(13, false); },
                                "MonthNameByNum: Неверный номер месяца [13]"_a);
    ExpectRaises<EConvertError>([] { (void)MonthNameByNum(0, true); },
                                "MonthNameByNum: Неверный номер месяца [0]"_a);
}

// ---- padding ---------------------------------------------------------------

struct PadCase {
    // AtRight true writes the fill after the text, false writes it before.
    bool AtRight;
    const char* S;
    // The target length: a longer text keeps its first Len bytes and a negative Len leaves
    // nothing.
    int Len;
    const char* Out;
};
const PadCase PadCases[] = {
    {false, "7", 3, "**7"},     // filled before
    {true, "7", 3, "7**"},      // filled after
    {false, "12345", 3, "123"}, // longer: its first Len bytes
    {true, "abc", 3, "abc"},    // equal: unchanged
    {false, "abc", -1, ""},     // a negative length cuts everything
};

TEST(Funcs, PadStr)
{
    for (const PadCase& C : PadCases) {
        SCOPED_TRACE(C.S);
        // The fill character is '*' here so that filled places are easy to tell from the text's
        // own characters.
        EXPECT_EQ(PadStr(C.AtRight, C.S, C.Len, '*'), C.Out);
    }
}

struct Pad0Case {
    Variant Value;
    int Len;
    const char* Out;
    const char* Why;
};

TEST(Funcs, Pad0)
{
    // With Len 4, -5 gives the sign plus Len - 1 = 3 digits, "-005"; 123456 keeps its first four
    // digits, "1234". The lowest Int64 has no positive counterpart, yet it still gives "-92", the
    // sign and the first two digits of 9223372036854775808.
    const Pad0Case Cases[] = {
        {Variant(Integer(7)), 3, "007", "zero-filled"},
        {Variant(Integer(-5)), 4, "-005", "sign, then Len - 1 digits"},
        {Variant(Integer(123456)), 4, "1234", "cut to the first Len digits: fixed-width fields"},
        {Variant(Byte(9)), 2, "09", "any integer type"},
        {Variant(Int64(-9223372036854775807LL - 1)), 3, "-92", "the one value without a negation"},
        {Variant("42"), 4, "0042", "an integer text"},
    };
    for (const Pad0Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(Pad0(C.Value, C.Len), C.Out);
    }
}

TEST(Funcs, Pad0RejectsWhatIsNoInteger)
{
    // 2.5 has a fraction, "12a" is not an integer text, and Null and a Boolean are not integers,
    // so each one must raise rather than be converted.
    const Variant Bad[] = {Variant(2.5), Variant("12a"), Null(), Variant(true)};
    for (const Variant& V : Bad)
        ExpectRaises<EConvertError>([&] { (void)Pad0(V, 3); }, "Pad0: Неверный тип данных"_a);
}

// ---- money texts -----------------------------------------------------------

struct CleanCase {
    const char* In;
    const char* Out;
    const char* Why;
};
// The cases trace the mark rules. In "1,234.56" the marks differ, so the last one, '.', is the
// decimal mark and the comma is dropped, giving "1234,56". In "1,234,56" the marks are alike but
// the last group has two digits, so the last mark still counts as the decimal mark. In
// "12.03.2024" the groups are not of three, so every mark is dropped.
const CleanCase CleanCases[] = {
    {"12-50", "12,50", "roubles-dash-kopecks"},
    {"-12-50", "-12,50", "with a sign"},
    {"012-50", "", "a leading zero before the dash"},
    {"12-5", "", "one digit after the dash"},
    {"7-", "", "nothing after the dash"},
    {" 1 234,5 ", "1234,5", "blanks dropped, one comma kept"},
    {"+7", "7", "plus sign dropped"},
    {"-7", "-7", "minus sign kept"},
    {" -12", "-12", "a sign after blanks is still a sign, not the decimal mark"},
    {"  +7", "7", "a plus sign after blanks is dropped"},
    {" -12-50", "-12,50", "a sign after blanks before roubles-dash-kopecks"},
    {"12.5", "12,5", "a point becomes the decimal separator"},
    {"1,234.56", "1234,56", "differing marks: the last is the decimal mark"},
    {"1.234,56", "1234,56", "the same the other way round"},
    {"1.234.567,89", "1234567,89", "several thousands marks and a decimal mark"},
    {"1.234.567", "1234567", "alike marks are thousands marks"},
    {"1,234,567", "1234567", "alike commas too"},
    {"1,234,56", "1234,56", "alike marks ending in two digits end in kopecks"},
    {"1.234.5", "1234,5", "the same with one digit"},
    {"1,234,", "1234,", "a mark typed last after a group of three"},
    {"12.03.2024", "12032024", "groups of other lengths inside: all dropped"},
    {"1\xA0" "234,50", "1234,50", "the no-break space groups thousands"},
    {"1'234", "1234", "an apostrophe groups thousands"},
    {"12a", "", "any other character spoils the text"},
    {"", "", "empty stays empty"},
    {"   ", "   ", "a blank text is returned as it is"},
};

TEST(Funcs, CleanNumStr)
{
    // The expected outputs use the comma as the decimal separator, which holds only under these
    // settings; the scope puts the old ones back afterwards.
    const RussianSettingsScope Ru;
    for (const CleanCase& C : CleanCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(CleanNumStr(C.In), C.Out);
    }
}

struct NormalizeCase {
    const char* In;
    int Digits;
    int RoundDigits;
    bool Result;
    const char* Out;
    const char* Why;
};
// Digits is how many places are written and RoundDigits how many the value is rounded to. A half
// goes to the even digit, so 0,125 gives 0,12 but 0,135 gives 0,14. Thousands are grouped with the
// no-break space. When the result is false, S must come back unchanged.
const NormalizeCase NormalizeCases[] = {
    {"1 234,567", 2, 2, true, "1\xA0" "234,57", "rounded and grouped"},
    {"0,125", 2, 2, true, "0,12", "a half goes to the even digit"},
    {"0,135", 2, 2, true, "0,14", "a half goes to the even digit"},
    {"12,5", 2, 0, true, "12,00", "rounded to whole roubles, written with kopecks"},
    {"1,234.56", 2, 2, true, "1\xA0" "234,56", "mixed marks keep the kopecks"},
    {"12-50", -1, 0, true, "12,50", "Digits < 0: cleaning only"},
    {"abc", 2, 2, false, "abc", "not a number: unchanged"},
    {"   ", 2, 2, false, "   ", "blank: unchanged"},
    {"99999999999999999999", 2, 2, false, "99999999999999999999", "too large for money"},
    {"-", 2, 2, false, "-", "a lone sign is no number"},
    {" -12", 2, 2, true, "-12,00", "a typed minus after a blank: minus twelve, not 0,12"},
};

TEST(Funcs, NormalizeNumStr)
{
    const RussianSettingsScope Ru;
    for (const NormalizeCase& C : NormalizeCases) {
        SCOPED_TRACE(C.Why);
        AnsiString S = C.In;
        EXPECT_EQ(NormalizeNumStr(S, C.Digits, C.RoundDigits), C.Result);
        EXPECT_EQ(S, C.Out);
    }
}

TEST(Funcs, NormalizeNumStrWithoutRoundDigitsRoundsToDigits)
{
    const RussianSettingsScope Ru;
    AnsiString S = "2,345";
    // With RoundDigits left out, rounding follows Digits: 2,345 to one place gives 2,3.
    EXPECT_TRUE(NormalizeNumStr(S, 1));
    EXPECT_EQ(S, "2,3");
}

TEST(Funcs, CurrToNumStrGroupsThousands)
{
    const RussianSettingsScope Ru;
    // The raw value is in ten-thousandths, as 15000 stands for 1.5 elsewhere in these tests:
    // 12345000 / 10000 = 1234.5.
    const Currency Value = Currency::FromRaw(12345000);  // 1234,5
    EXPECT_EQ(CurrToNumStr(2, Value), "1\xA0" "234,50");
    EXPECT_EQ(CurrToNumStr(Value, 1), "1\xA0" "234,5");
    // -1234,5 to whole roubles gives -1235: the half goes away from zero here, unlike the
    // even-digit rounding of NormalizeNumStr.
    EXPECT_EQ(CurrToNumStr(0, -Value), "-1\xA0" "235");  // money text: halves away from zero
}

TEST(Funcs, NumberCharacterSets)
{
    const RussianSettingsScope Ru;
    EXPECT_TRUE(DecimalChars().Contains(','));
    // The dash belongs to the decimal characters because of the roubles-dash-kopecks form "12-50".
    EXPECT_TRUE(DecimalChars().Contains('-'));
    EXPECT_TRUE(NumberChars().Contains('+'));
    EXPECT_TRUE(NumberChars().Contains('9'));
    EXPECT_FALSE(NumberChars().Contains(' '));
    // The no-break space is ignored inside numbers because grouped texts use it as the thousands
    // mark.
    EXPECT_TRUE(NumIgnoredChars().Contains('\xA0'));
    EXPECT_FALSE(DigitChars().Contains('a'));
}

struct MostCase {
    int Value;
    int Total;
    int N;
    bool OrEqual;
    bool Result;
    const char* Why;
};
// From these cases the bound is Total * 100 div N * (N - 1) div 100, and Value must be above it.
// For Total 10 and N 3: 1000 div 3 = 333, times 2 gives 666, div 100 gives 6, so 7 passes and 6
// fails. For Total 1 and N 2 the bound works out to 0 and is raised to 1.
const MostCase MostCases[] = {
    {7, 10, 3, false, true, "bound (1000 div 3 * 2) div 100 = 6"},
    {6, 10, 3, false, false, "equal to the bound is not more"},
    {6, 10, 3, true, true, "unless OrEqual"},
    {1, 1, 2, false, false, "the bound is at least 1"},
    {1, 1, 2, true, true, "and reached with OrEqual"},
    {9, 10, 100, false, false, "N >= 100 compares with Total"},
    {10, 10, 100, true, true, "N >= 100 with OrEqual"},
    {15000001, 30000000, 2, false, true, "Total * 100 beyond 32 bits"},
    {14999999, 30000000, 2, false, false, "Total * 100 beyond 32 bits"},
};

TEST(Funcs, IsMostOf)
{
    for (const MostCase& C : MostCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(IsMostOf(C.Value, C.Total, C.N, C.OrEqual), C.Result);
    }
}

// ---- ticks -----------------------------------------------------------------

struct TickCase {
    Cardinal A;
    Cardinal B;
    Cardinal Diff;
    const char* Why;
};
// Across the wrap, the distance is low + 4294967294 - high, that is 2 short of a full turn. For 10
// and 0xFFFFFFF0 that is 10 + 4294967294 - 4294967280 = 24. The wrap form is used only when the
// low value is low enough; 0x3FFFFFFF and 0xC0000000 are simply subtracted.
const TickCase TickDiffCases[] = {
    {10, 0xFFFFFFF0u, 24, "across the wrap: 10 + 4294967294 - 0xFFFFFFF0"},
    {0xFFFFFFF0u, 10, 24, "the order of the arguments does not matter"},
    {100, 50, 50, "no wrap"},
    {0x3FFFFFFFu, 0xC0000000u, 0x80000001u, "the low value is not low enough for a wrap"},
    {5, 5, 0, "equal"},
    // Two ticks 1 ms apart across the wrap: the 2 ms kept short would make
    // the distance -1, read as the largest one.
    {0, 0xFFFFFFFFu, 0, "at the very wrap the distance is not below 0"},
    {0xFFFFFFFFu, 0, 0, "at the very wrap, the other way round"},
    {1, 0xFFFFFFFFu, 0, "the 2 ms short just reach 0"},
};

TEST(Funcs, TickDiff)
{
    for (const TickCase& C : TickDiffCases) {
        SCOPED_TRACE(C.Why);
        // Each case also shows that a result which would go below 0 stays at 0: for 0 and
        // 0xFFFFFFFF the wrap form gives 0 + 4294967294 - 4294967295 = -1, and 0 is expected.
        EXPECT_EQ(TickDiff(C.A, C.B), C.Diff);
    }
}

struct AfterCase {
    Cardinal A;
    Cardinal B;
    bool After;
    const char* Why;
};
// Zero is special on both sides: a zero tick or a zero deadline counts as passed whatever the
// other value is.
const AfterCase TickAfterCases[] = {
    {5, 0xFFFFFF00u, true, "the counter wrapped after the deadline was set"},
    {0, 12345, true, "a zero tick is always after"},
    {12345, 0, true, "a zero deadline has always passed"},
    {10, 20, false, "before the deadline"},
    {20, 10, true, "after the deadline"},
    {20, 20, false, "at the deadline, not after"},
};

TEST(Funcs, TickAfter)
{
    for (const AfterCase& C : TickAfterCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(TickAfter(C.A, C.B), C.After);
    }
}

namespace {
// A fixed "now" of 1000 makes TickPassed's result depend only on the deadline it is given.
DWORD FixedTick()
{
    return 1000;
}
} // namespace

TEST(Funcs, TickPassedReadsTheSystemCounter)
{
    // SetTickSource returns the source it replaces. Only EXPECTs follow, so the restore at the end
    // always runs and later tests see the real counter again.
    const TickSource Old = SetTickSource(FixedTick);
    // With now fixed at 1000, the deadline 999 has passed and 1001 has not.
    EXPECT_TRUE(TickPassed(999));
    EXPECT_FALSE(TickPassed(1001));
    SetTickSource(Old);
}

// ---- tokens ----------------------------------------------------------------

struct TokenCase {
    int N;
    const char* S;
    const char* Delims;
    const char* Token;
    int Start;
    int End;
    const char* Why;
};
// Positions are 1-based and End is one past the token. A missing token sets both to Length + 1:
// for "a b c", both become 6. N < 1 or an empty text sets both to 1.
const TokenCase TokenCases[] = {
    {2, "a,,b", ",", "b", 4, 5, "a run of delimiters is one split"},
    {1, ",,a", ",", "a", 3, 4, "leading delimiters are skipped"},
    {3, "a b c", " ", "c", 5, 6, "the last token runs to the end"},
    {1, " ab ", " ", "ab", 2, 4, "end is exclusive"},
    {4, "a b c", " ", "", 6, 6, "no such token: both past the text"},
    {2, "a, ", ", ", "", 4, 4, "trailing delimiters hold no token"},
    {0, "a b", " ", "", 1, 1, "N < 1: nothing happens"},
    {1, "", " ", "", 1, 1, "empty text: nothing happens"},
};

TEST(Funcs, ExtractTokenPos)
{
    for (const TokenCase& C : TokenCases) {
        SCOPED_TRACE(C.Why);
        // Both start at -1, so every case shows that the outputs are written even when no token is
        // found.
        int Start = -1, End = -1;
        EXPECT_EQ(ExtractTokenPos(C.N, C.S, C.Delims, Start, End), C.Token);
        EXPECT_EQ(Start, C.Start);
        EXPECT_EQ(End, C.End);
        // ExtractToken must return the same token as ExtractTokenPos without giving positions.
        EXPECT_EQ(ExtractToken(C.N, C.S, C.Delims), C.Token);
    }
}

TEST(Funcs, TokenExPosFindsAMatchFromTheNthToken)
{
    const AnsiString S = "x Foo y foo";
    int Start = 0, End = 0;
    // The match ignores case: "FOO" finds "Foo" at 3..6, and starting from token 3 it finds "foo"
    // at 9..12.
    TokenExPos(1, 1, S, "FOO", " ", Start, End);
    EXPECT_EQ(Start, 3);
    EXPECT_EQ(End, 6);
    TokenExPos(3, 1, S, "FOO", " ", Start, End);  // from the third token on
    EXPECT_EQ(Start, 9);
    EXPECT_EQ(End, 12);
    TokenExPos(1, 1, "Цена ЦЕНА"_a, "цена"_a, " ", Start, End);  // Cyrillic ignores case too
    EXPECT_EQ(Start, 1);
    TokenExPos(1, 1, S, "bar", " ", Start, End);
    // No match leaves both positions at Length + 1.
    EXPECT_EQ(Start, S.Length() + 1);
    EXPECT_EQ(End, S.Length() + 1);
}

TEST(Funcs, TokenExPosStartsAtStart)
{
    int Start = 0, End = 0;
    // An empty match text takes the first token found from position 3, which is "cd" at 4..6. When
    // Start is past the text, both positions stay at that Start.
    TokenExPos(1, 3, "ab cd", "", " ", Start, End);
    EXPECT_EQ(Start, 4);
    EXPECT_EQ(End, 6);
    TokenExPos(1, 9, "ab cd", "", " ", Start, End);  // past the text: left at Start
    EXPECT_EQ(Start, 9);
    EXPECT_EQ(End, 9);
}

TEST(Funcs, TokenExPosRejectsEmptyDelimiters)
{
    const NoLogScope NoLog;
    int Start = 0, End = 0;
    // Empty delimiters raise instead of treating the whole text as one token.
    ExpectRaises<EAppException>([&] { TokenExPos(1, 1, "a b", "", "", Start, End); },
                                "TokenExPos: Empty Delimiters");
}

// ---- "|" fields ------------------------------------------------------------

struct PipeCase {
    const char* S;
    int N;
    bool Result;
    const char* Field;
    const char* Why;
};
// When the field is missing, Field gets the first field and the result is false. A blank field
// also gives the first field, but with true. N = 0 gives the whole text with false. Doubled bars
// come back as one literal bar.
const PipeCase PipeCases[] = {
    {"Name|12|", 2, true, "12", "a field ended by a single bar"},
    {"Name|12|", 3, false, "Name", "no field after the final bar: the first one"},
    {"a||b|c", 1, true, "a|b", "a doubled bar is a literal bar"},
    {"a||b|c", 2, true, "c", "the field after an escaped pair"},
    {"a|  |c", 2, true, "a", "a blank field gives the first one, but it existed"},
    {"|body", 2, true, "body", "an empty first field"},
    {"x", 1, true, "x", "short text: itself, true for N = 1"},
    {"x", 2, false, "x", "short text: itself, false otherwise"},
    {"a|b", 0, false, "a|b", "N = 0: the text itself"},
    {"a|b", -1, false, "a", "a negative N names no field"},
};

TEST(Funcs, GetPipeField)
{
    for (const PipeCase& C : PipeCases) {
        SCOPED_TRACE(C.Why);
        // Field starts with a marker value, so every case shows that Field is always written.
        AnsiString Field = "unchanged";
        EXPECT_EQ(GetPipeField(C.S, Field, C.N), C.Result);
        EXPECT_EQ(Field, C.Field);
    }
}

struct PartCase {
    const char* S;
    const char* Title;
    const char* Body;
    const char* Why;
};
// The title ends at the first single bar and the body keeps the rest as it is. With no single bar,
// the whole text is the body; "a||b" becomes the title "a|b" with an empty body.
const PartCase PartCases[] = {
    {"Ошибка|Файл не найден", "Ошибка", "Файл не найден", "title and body"},
    {"A|B|C", "A", "B|C", "the body keeps its own bars"},
    {"Только текст", "", "Только текст", "no bar: no title"},
    {"a||b", "a|b", "", "only an escaped bar: all title"},
};

TEST(Funcs, ExtractPipePart)
{
    for (const PartCase& C : PartCases) {
        SCOPED_TRACE(C.Why);
        const AnsiString S = AnsiString::FromUtf8(C.S);
        EXPECT_EQ(ExtractPipePart(S, true), AnsiString::FromUtf8(C.Title));
        EXPECT_EQ(ExtractPipePart(S, false), AnsiString::FromUtf8(C.Body));
    }
}

// ---- ini string lists ------------------------------------------------------

TEST(Funcs, IniStringsRoundTrip)
{
    TIniFile Ini("");
    TStringList Lines;
    Lines.Add("first");
    Lines.Add(" spaced \"quoted\" ");
    Lines.Add("Поставщик"_a);
    // Lines are stored as S<n> keys counted from 0, next to Count and Index. A value with edge
    // blanks or quotes is wrapped in quotes so its blanks survive the ini file.
    SaveIniStrings(Ini, "List", Lines, 2);
    EXPECT_EQ(Ini.ReadString("List", "Count", ""), "3");
    EXPECT_EQ(Ini.ReadString("List", "Index", ""), "2");
    EXPECT_EQ(Ini.ReadString("List", "S1", ""), "\" spaced \"quoted\" \"");

    TStringList Back;
    // A line put in beforehand shows that restoring replaces the list instead of appending to it.
    Back.Add("old line");
    int Index = -1;
    RestIniStrings(Ini, "List", &Back, Index);
    EXPECT_EQ(LinesOf(Back), LinesOf(Lines));
    EXPECT_EQ(Index, 2);
}

TEST(Funcs, SaveIniStringsErasesTheSectionFirst)
{
    TIniFile Ini("");
    // A stale S7 from an earlier, longer list must not survive a save of one line.
    Ini.WriteString("List", "S7", "stale");
    TStringList Lines;
    Lines.Add("one");
    SaveIniStrings(Ini, "List", Lines, 0);
    EXPECT_EQ(Ini.ReadString("List", "S7", "gone"), "gone");
}

TEST(Funcs, RestIniStringsOfAMissingSection)
{
    TIniFile Ini("");
    TStringList Lines;
    Lines.Add("old");
    // A missing section clears the list and sets Index to 0, rather than keeping the old values.
    int Index = 5;
    RestIniStrings(Ini, "Nothing", &Lines, Index);
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_EQ(Index, 0);
}

struct DamagedCountCase {
    const char* Why;
    const char* Count;
    std::vector<const char*> Keys; // each key holds its own name, quoted
    std::vector<const char*> Lines;
};

TEST(Funcs, RestIniStringsBoundsADamagedCount)
{
    // The restored count is the lower of Count and the lines actually present: Count 5 with S0 and
    // S1 gives two lines. A gap like S0 and S2 under Count 3 gives S0, "", S2. "S01" is not the
    // name of a line and does not count.
    const DamagedCountCase Cases[] = {
        // Never more lines than are stored: an empty line past the last
        // one came back as an empty entry and was saved so ever after.
        {"huge count", "2000000000", {"S0"}, {"S0"}},
        {"count past the lines", "5", {"S0", "S1"}, {"S0", "S1"}},
        // A line missing in between stays an empty one, so the lines
        // after it (and Index) keep their places.
        {"line missing in between", "3", {"S0", "S2"}, {"S0", "", "S2"}},
        {"count below the lines", "1", {"S0", "S1"}, {"S0"}},
        // Only keys named as the lines are counted.
        {"other keys only", "3", {"Sx", "T5", "S01"}, {}},
    };
    for (const DamagedCountCase& C : Cases) {
        SCOPED_TRACE(C.Why);
        TIniFile Ini("");
        Ini.WriteString("List", "Count", C.Count);
        Ini.WriteString("List", "Index", "1");
        for (const char* Key : C.Keys)
            Ini.WriteString("List", Key, "\"" + AnsiString(Key) + "\"");
        TStringList Lines;
        int Index = 0;
        RestIniStrings(Ini, "List", &Lines, Index);
        EXPECT_EQ(LinesOf(Lines), std::vector<AnsiString>(C.Lines.begin(), C.Lines.end()));
        // Index comes back as stored in every case, even when no line is restored.
        EXPECT_EQ(Index, 1);
    }
}

TEST(Funcs, RestIniStringsNeedsAList)
{
    const NoLogScope NoLog;
    TIniFile Ini("");
    int Index = 0;
    // A null list raises an exception whose message starts with the function's name.
    ExpectRaises<EAppException>([&] { RestIniStrings(Ini, "List", nullptr, Index); },
                                "RestIniStrings");
}

// ---- class tests -----------------------------------------------------------

TEST(Funcs, ClassInArr)
{
    const TClass Memory = ClassOf<TMemoryStream>();
    // The class matches an entry when it is that class or descends from it, so TStream at index 1
    // matches. Null entries are skipped, and a base class never matches its descendant, so the
    // result is -1.
    EXPECT_EQ(ClassInArr(Memory, {ClassOf<TStringList>(), ClassOf<TStream>()}), 1);
    EXPECT_EQ(ClassInArr(Memory, {nullptr, ClassOf<TMemoryStream>()}), 1);
    EXPECT_EQ(ClassInArr(Memory, {ClassOf<TStringList>()}), -1);
    EXPECT_EQ(ClassInArr(Memory, {}), -1);
    EXPECT_EQ(ClassInArr(ClassOf<TStream>(), {ClassOf<TMemoryStream>()}), -1);
}

TEST(Funcs, TypeInArrTestsObjectsByTheirClass)
{
    TStringList List;
    TMemoryStream Stream;
    const TClass Memory = ClassOf<TMemoryStream>();
    // Objects are judged by their class, and entries can also be class references; a null object
    // entry is skipped.
    EXPECT_EQ(TypeInArr(Memory, {&List, &Stream}), 1);
    EXPECT_EQ(TypeInArr(Memory, {static_cast<TObject*>(nullptr),
                                 TVarRec::FromClass(ClassOf<TStream>())}),
              1);
    EXPECT_EQ(TypeInArr(Memory, {&List}), -1);
}

TEST(Funcs, TypeInArrRejectsOtherEntries)
{
    const NoLogScope NoLog;
    // An integer entry is neither an object nor a class, so it raises instead of being skipped.
    ExpectRaises<EAppException>(
        [] { (void)TypeInArr(ClassOf<TStream>(), {1}); },
        "TypeInArr: Параметр не является объектом или классом"_a);
}

// ---- folders and files -----------------------------------------------------

struct NameCase {
    const char* In;
    const char* Out;
    const char* Why;
};
const NameCase NoExtCases[] = {
    {"/a/b/c.txt", "c", "folder and extension dropped"},
    {"x.tar.gz", "x.tar", "cut before the last point"},
    {"/a/b.c/d", "d", "a point in a folder is no extension"},
    {"noext", "noext", "no point: unchanged"},
};

TEST(Funcs, ExtractFileNameNoExt)
{
    for (const NameCase& C : NoExtCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(ExtractFileNameNoExt(C.In), C.Out);
    }
}

TEST(Funcs, BackslashRoutines)
{
    // The last argument 1 overwrites any existing value; the variable is removed at the end, and
    // only EXPECTs come before that.
    setenv("PRICETAGS_TEST_DIR", "/srv/shop", 1);
    const NameCase Include[] = {
        {" /tmp ", "/tmp/", "trimmed, delimiter added"},
        {"/tmp/", "/tmp/", "one delimiter is enough"},
        {"", "", "empty stays empty"},
        {"%PRICETAGS_TEST_DIR%/TXT", "/srv/shop/TXT/", "environment references expanded"},
    };
    for (const NameCase& C : Include) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(IncludeBackslash(C.In), C.Out);
    }
    const NameCase Exclude[] = {
        {"/a/b/ ", "/a/b", "trimmed, delimiter removed"},
        {"/a//", "/a/", "only one delimiter removed"},
        {"%PRICETAGS_TEST_DIR%/", "/srv/shop", "expanded first"},
    };
    for (const NameCase& C : Exclude) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(ExcludeBackslash(C.In), C.Out);
    }
    // An unknown reference is left in the text as it is, not replaced by an empty string.
    EXPECT_EQ(ExpandEnvStr("%PRICETAGS_NO_SUCH_VAR%"), "%PRICETAGS_NO_SUCH_VAR%");
    unsetenv("PRICETAGS_TEST_DIR");
}

TEST(Funcs, ProgramFolders)
{
    EXPECT_EQ(GetExeName(), ExtractFileNameNoExt(ParamStr(0)));
    EXPECT_EQ(GetExeDir(), ExtractFilePath(ParamStr(0)));
    const AnsiString Start = GetStartDir();
    ASSERT_FALSE(Start.IsEmpty());
    // AnsiString is 1-based, so index Length() is the last character, which must be the delimiter.
    EXPECT_EQ(Start[Start.Length()], '/');
}

// The start-up folder names every file of the program. A folder name with
// a character the program's text lacks would come back with '?' for it, and
// the program would make and fill a folder of that other name: it is
// refused instead, with the folder named as well as the text can.
TEST(Funcs, StartDirRefusesAFolderNameTheTextCannotHold)
{
    const struct {
        const char* Folder;
        bool Fits;
    } Cases[] = {
        {"Магазин", true},  // Cyrillic: the code page holds it
        {"Mü", false},      // no CP1251 byte for ü
        {"M\xFF", true},    // "Mя" written in CP1251 bytes (copied from Windows)
        // The name is the folder's own: no blank is trimmed and no
        // environment reference expanded (it would name another folder).
        {"Склад ", true},
        {"Скидки %PRICETAGS_SHOP%", true},
    };
    // The variable is set so that an expanded reference would name another folder and fail the
    // comparison.
    setenv("PRICETAGS_SHOP", "elsewhere", 1);
    // The cached start folder is shared by the whole program. It is cleared before each case so
    // GetStartDir works it out again from the current folder, and the old value is put back at the
    // end.
    FuncsNames& Names = CachedNames();
    const AnsiString OldStart = Names.StartDir;
    TempDir Tmp;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        const std::filesystem::path Dir = Tmp.Path() / C.Folder;
        std::filesystem::create_directory(Dir);
        const CurrentDirScope Here(Dir);
        Names.StartDir = "";
        // The folder's name as the program's text holds it, with '?' for characters that have no
        // byte there; the expected path and message are built from it.
        const AnsiString Shown = FileNameOfSys(Dir.string());
        if (C.Fits) {
            EXPECT_EQ(GetStartDir(), Shown + "/");
            EXPECT_TRUE(DirectoryExists(GetStartDir()));
            EXPECT_EQ(StartLocationProblem(), "");
            continue;
        }
        const AnsiString Problem =
            "Имя папки, в которой запущена программа, содержит знаки, которые программа не "
            "может использовать:\n"_a
            + Shown
            + "\nОни показаны знаком \"?\". Программа не может хранить там свои файлы: "
              "переименуйте папку или запустите программу из другой папки."_a;
        EXPECT_EQ(StartLocationProblem(), Problem);
        ExpectRaises<Exception>([] { (void)GetStartDir(); }, Problem);
        // After a refusal the cache must stay empty, so the next call checks the folder again
        // instead of using the wrong name.
        EXPECT_TRUE(Names.StartDir.IsEmpty()) << "the wrong name was kept";
    }
    unsetenv("PRICETAGS_SHOP");
    Names.StartDir = OldStart;
}

TEST(Funcs, EnsureDirMakesTheMissingParents)
{
    TempDir Tmp;
    const AnsiString Deep = Tmp.File("a/b/c");
    EnsureDir(Deep);
    EXPECT_TRUE(DirExists(Deep));
    EnsureDir(Deep);  // existing: nothing to do
    EXPECT_TRUE(DirExists(Deep));

    const CurrentDirScope Here(Tmp.Path());
    // A relative name is resolved against the current folder that CurrentDirScope has set to the
    // temporary one.
    EnsureDir("rel/sub");  // relative to the current folder
    EXPECT_TRUE(DirExists(Tmp.File("rel/sub")));
    ForceDirs(Tmp.File("x/y/"));  // a trailing delimiter is dropped
    EXPECT_TRUE(DirExists(Tmp.File("x/y")));
}

TEST(Funcs, ForceDirsNeedsAName)
{
    // A try/catch is used instead of ExpectRaises so that the exact class name can be checked and
    // a derived exception would fail.
    try {
        ForceDirs("");
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.ClassName(), "Exception");
        EXPECT_EQ(E.Message, "Unable to create directory");
    }
}

TEST(Funcs, DeleteFilesByMask)
{
    TempDir Tmp;
    for (const char* Name : {"a.txt", "b.TXT", ".hidden.txt", "c.log", "ro.txt"})
        WriteBytes(Tmp.Path() / Name, "x");
    // FileSetAttr returns 0 on success; the read-only file is the case that needs ClearAttributes.
    ASSERT_EQ(FileSetAttr(Tmp.File("ro.txt"), faReadOnly), 0);

    // A read-only file stays without ClearAttributes, and says so.
    EXPECT_FALSE(DeleteFilesByMask(Tmp.File("ro.*"), false));
    EXPECT_TRUE(FileExists(Tmp.File("ro.txt")));

    // Here the mask matches b.TXT regardless of case and also matches the hidden file. Passing
    // true clears the read-only flag so ro.txt goes too, while c.log stays.
    EXPECT_TRUE(DeleteFilesByMask(Tmp.File("*.txt"), true));
    for (const char* Name : {"a.txt", "b.TXT", ".hidden.txt", "ro.txt"})
        EXPECT_FALSE(FileExists(Tmp.File(Name))) << Name;
    EXPECT_TRUE(FileExists(Tmp.File("c.log")));

    // A mask that matches nothing counts as success.
    EXPECT_TRUE(DeleteFilesByMask(Tmp.File("*.none"), true));  // nothing matched
}

// ---- strings ---------------------------------------------------------------

struct PosCase {
    const char* Sub;
    const char* S;
    int From;
    int Pos;
    const char* Why;
};
// Results are 1-based and 0 means not found; a From below 1 is treated as 1.
const PosCase PosFromCases[] = {
    {"b", "abcb", 3, 4, "at or after From"},
    {"b", "abcb", 0, 2, "From below 1 counts as 1"},
    {"b", "abcb", 5, 0, "From past the text"},
    {"", "abc", 1, 0, "empty Sub"},
    {"a", "", 1, 0, "empty S"},
    {"abc", "ab", 1, 0, "Sub longer than S"},
};

TEST(Funcs, PosFrom)
{
    for (const PosCase& C : PosFromCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(PosFrom(C.Sub, C.S, C.From), C.Pos);
    }
    EXPECT_EQ(PosOf("c", "abc"), 3);
    // Overlapping hits count, so in "aaa" the last "aa" starts at 2.
    EXPECT_EQ(LastPosOf("aa", "aaa"), 2);  // overlapping hits count
    EXPECT_EQ(LastPosOf("x", "abc"), 0);
    // Case folding treats ё and Ё as a pair: "ЁЖ" starts at byte 6 of "ЕЛКА ЁЖ".
    EXPECT_EQ(PosNoCase("ёж"_a, "ЕЛКА ЁЖ"_a), 6);
    EXPECT_EQ(UpperStr("ёлка"_a), "ЁЛКА"_a);
}

TEST(Funcs, EditRoutines)
{
    EXPECT_EQ(RepeatStr("ab", 3), "ababab");
    EXPECT_EQ(RepeatStr("ab", 0), "");
    // Inserted text is not searched again, so replacing a with aa ends with six letters.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // inserted text not searched
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");       // empty Old: no change
    EXPECT_EQ(ReplaceAll("Abab", "ab", "-"), "Ab-");    // case-sensitive
    EXPECT_EQ(DeleteChars("-.", "1-2.3"), "123");
    AnsiString S = "a-b c";
    // The first character is the replacement and the others are the ones replaced.
    ReplaceChars("_- ", S);
    EXPECT_EQ(S, "a_b_c");
    // Every occurrence of any listed character counts: the а's and б's of "баобаб" make 5, and о
    // is not counted.
    EXPECT_EQ(CountChars("аб"_a, "баобаб"_a), 5);
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_TRUE(IsBlank(""));
    EXPECT_FALSE(IsBlank(" a "));
    EXPECT_TRUE(IsDigit('7'));
    EXPECT_FALSE(IsDigit('a'));
}

struct UnescapeCase {
    const char* In;
    const char* Out;
    const char* Why;
};
// Only a backslash-n not preceded by another backslash becomes CR LF; a lone trailing backslash is
// left alone.
const UnescapeCase UnescapeCases[] = {
    {"a\\nb", "a\r\nb", "a lone backslash-n"},
    {"a\\\\nb", "a\\\\nb", "after another backslash it stays"},
    {"\\n\\n", "\r\n\r\n", "two in a row"},
    {"\\", "\\", "a trailing backslash"},
};

TEST(Funcs, UnescapeNewLines)
{
    for (const UnescapeCase& C : UnescapeCases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(UnescapeNewLines(C.In), C.Out);
    }
}

struct SplitCase {
    const char* S;
    const char* Delims;
    bool Keep;
    bool Join;
    std::vector<AnsiString> Lines;
    const char* Why;
};

TEST(Funcs, SplitStr)
{
    // Keep keeps delimiter runs as items of their own. Join attaches each run to the line before
    // it, and a leading run to the words that follow it.
    const SplitCase Cases[] = {
        {"a,b,,c", ",", false, false, {"a", "b", "c"}, "delimiters only split"},
        {"a, b", ", ", true, false, {"a", ", ", "b"}, "runs of both kinds are items"},
        {"a b c", " ", true, true, {"a ", "b ", "c"}, "a run of delimiters joins the last line"},
        {"  a b", " ", true, true, {"  a b"}, "a leading run takes the words that follow"},
        {"", " ", true, false, {}, "empty text: no items"},
    };
    for (const SplitCase& C : Cases) {
        SCOPED_TRACE(C.Why);
        TStringList Lines;
        SplitStr(Lines, C.S, C.Delims, C.Keep, C.Join);
        EXPECT_EQ(LinesOf(Lines), C.Lines);
    }
}

TEST(Funcs, SplitStrAddsToTheLinesItHas)
{
    TStringList Lines;
    Lines.Add("old");
    // SplitStr appends after the lines the list already has instead of clearing it.
    SplitStr(Lines, "x y", " ", false, false);
    EXPECT_EQ(LinesOf(Lines), (std::vector<AnsiString>{"old", "x", "y"}));
}

TEST(Funcs, StrToListKeepsEveryByteInOrder)
{
    // Because Keep is true, the delimiter runs "[" and "] " become items, so joining the items
    // gives back the text byte for byte.
    const auto List = StrToList("[Цена] руб."_a, " []", true, false);
    EXPECT_EQ(LinesOf(*List), (std::vector<AnsiString>{"[", "Цена"_a, "] ", "руб."_a}));
}

TEST(Funcs, ArgsToStr)
{
    const RussianSettingsScope Ru;
    const AnsiString Text = "txt";
    const Variant Missing = Null();
    const Variant Empty;
    // An empty separator still puts single blanks between the items, as the expected text shows.
    // Booleans are written .T./.F., a null pointer as "Ptr= nil", and 2.5 with the Russian comma.
    EXPECT_EQ(ArgsToStr({1, true, 'x', 2.5, Text, nullptr, Currency(3)}, ""),
              "1 .T. x 2,5 txt Ptr= nil 3");
    EXPECT_EQ(ArgsToStr({false, Missing, Empty}, "; "), ".F.; NullVariant; EmptyVariant");
    // The second argument replaces the text written for Null.
    EXPECT_EQ(ArgToStr(Missing, "<null>"), "<null>");
    TStringList List;
    EXPECT_EQ(ArgToStr(&List, ""), "Obj= " + PtrToHex(&List));
    EXPECT_EQ(ArgToStr(static_cast<TObject*>(nullptr), ""), "Obj= null");
    EXPECT_EQ(ArgToStr(TVarRec::FromClass(ClassOf<TStream>()), ""),
              "Class= " + PtrToHex(ClassOf<TStream>()));
}

TEST(Funcs, PtrToHex)
{
    // Pointers are written as eight zero-padded uppercase hex digits.
    EXPECT_EQ(PtrToHex(nullptr), "00000000");
    EXPECT_EQ(PtrToHex(reinterpret_cast<const void*>(0xABCD)), "0000ABCD");
}

// ---- Variants --------------------------------------------------------------

struct XStrCase {
    Variant V;
    const char* Text;
    const char* Why;
};

TEST(Funcs, XStr)
{
    const RussianSettingsScope Ru;
    const XStrCase Cases[] = {
        {Variant(), "EmptyVariant", "empty"},
        {Null(), "NillVariant", "null, spelled as the program always has"},
        {Variant(Integer(42)), "42", "integer"},
        {Variant(Int64(-5000000000LL)), "-5000000000", "int64"},
        {Variant(2.5), "2,5", "double with the decimal separator"},
        {Variant(Currency::FromRaw(15000)), "1,5", "Currency as a number"},
        {Variant(TDateTime(EncodeDate(2024, 3, 5))), "05.03.2024", "date as date text"},
        {Variant("Текст"_a), "Текст", "string as it is"},
        {Variant(true), "True", "Boolean"},
    };
    for (const XStrCase& C : Cases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(xStr(C.V), AnsiString::FromUtf8(C.Text));
    }
}

TEST(Funcs, XStrRejectsOtherTypes)
{
    // An error value and an array have no text form here, so both must raise.
    const Variant Bad[] = {Variant::Error(2042), VarArrayCreate({1, 2}, varVariant)};
    for (const Variant& V : Bad)
        ExpectRaises<EConvertError>([&] { (void)xStr(V); },
                                    "xStr: Ошибка преобразования в строку"_a);
}

struct KindCase {
    Variant A;
    Variant B;
    bool Same;
    const char* Why;
};

TEST(Funcs, IsSameVarKind)
{
    // Kinds group the types: all integer types form one kind, double and Currency another, and
    // strings a third.
    const KindCase Cases[] = {
        {Variant(Integer(1)), Variant(Byte(2)), true, "integer types are one kind"},
        {Variant(2.5), Variant(Currency(1)), true, "double and Currency are one kind"},
        {Variant(Integer(1)), Variant(2.5), false, "integer and double differ"},
        {Variant("a"), Variant("b"), true, "same type"},
        {Variant("1"), Variant(Integer(1)), false, "string and integer differ"},
    };
    for (const KindCase& C : Cases) {
        SCOPED_TRACE(C.Why);
        EXPECT_EQ(IsSameVarKind(C.A, C.B), C.Same);
    }
}

TEST(Funcs, MaxMinIIf)
{
    // Integer types of different sizes compare as one kind. Mixing kinds raises, and the message
    // names Max() or Min().
    EXPECT_EQ(Max(Variant(Integer(3)), Variant(Byte(7))).AsInteger(), 7);
    EXPECT_EQ(Min(Variant(Integer(3)), Variant(Byte(7))).AsInteger(), 3);
    EXPECT_EQ(Max(Variant("abc"), Variant("abd")).AsString(), "abd");
    ExpectRaises<EConvertError>([] { (void)Max(Variant(Integer(1)), Variant("1")); },
                                "Max(): Разные типы переменных"_a);
    ExpectRaises<EConvertError>([] { (void)Min(Variant(1.5), Variant("1")); },
                                "Min(): Разные типы переменных"_a);
    EXPECT_EQ(IIf(true, Variant("yes"), Variant("no")).AsString(), "yes");
    EXPECT_EQ(IIf(false, Variant("yes"), Variant("no")).AsString(), "no");
}

struct KeyCase {
    int Value;
    bool Null;
};
// Values from -16 up to 0 are reserved null keys, and IsValidKey must always be the opposite of
// IsNullKey.
const KeyCase KeyCases[] = {
    {-17, false}, // below the reserved range
    {-16, true},  // lowest reserved value
    {0, true},    // the undefined item's key
    {1, false},   // a real key
};

TEST(Funcs, IsNullKey)
{
    for (const KeyCase& C : KeyCases) {
        SCOPED_TRACE(C.Value);
        EXPECT_EQ(IsNullKey(C.Value), C.Null);
        EXPECT_EQ(IsValidKey(C.Value), !C.Null);
    }
}
