/*
 * Collects helpers shared by the rest of the program: character sets for number input taken from
 * the format settings, date parts and month names, cleaning and rounding of typed money texts to
 * Currency, tick-counter arithmetic across the 32-bit wrap, token and "|"-field parsing, string
 * and Variant helpers, cached program folders and names, and the ini layout of string lists. The
 * number sets and the names live in function-local statics. FuncsInitialization fills them on its
 * first call and FuncsFinalization clears them on the matching last one, while the number sets are
 * also rebuilt lazily on the next use when they are not ready. String positions follow AnsiString
 * and are 1-based throughout.
 */
#include "common/base/Funcs.h"

#include "common/base/FuncsPrivate.h"
#include "common/base/IniFiles.h"

#include "platform/classes/Strings.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Nominative names indexed by month minus one; MonthNameByNum derives the genitive from them.
const char* const MonthNames[12] = {
    "Январь"_c, "Февраль"_c, "Март"_c,    "Апрель"_c,  "Май"_c,    "Июнь"_c,
    "Июль"_c,   "Август"_c,  "Сентябрь"_c, "Октябрь"_c, "Ноябрь"_c, "Декабрь"_c,
};

/// The character sets of number input. They are taken from the separators
/// when the unit is prepared and kept, as the program has always done.
struct NumCharSets {
    TCharSet Signs;
    TCharSet Digits;
    TCharSet Decimals;
    // Characters skipped inside a number; ',' is also in Decimals, which CleanNumStr tests first,
    // so there it acts as a mark.
    TCharSet Ignored;
    TCharSet Number;
    // False until BuildNumberSets runs, and again after FuncsFinalization; NumberSets rebuilds the
    // sets on this flag.
    bool Built = false;
};

NumCharSets& NumberSetsState()
{
    static NumCharSets Sets;
    return Sets;
}

void BuildNumberSets()
{
    const TFormatSettings& Settings = FormatSettings();
    NumCharSets& Sets = NumberSetsState();
    Sets.Signs = TCharSet{'+', '-'};
    Sets.Digits = TCharSet::Range('0', '9');
    // The '-' counts as a decimal mark so that amounts such as 12-50 can be read; CleanNumStr
    // tells a leading minus apart by its position.
    Sets.Decimals = TCharSet{'.', ',', '-', Settings.DecimalSeparator};
    Sets.Ignored = TCharSet{' ', ',', '\'', Settings.ThousandSeparator};
    // Taken from the settings at build time: a later change of the separators is not seen until
    // the sets are built again.
    Sets.Number = Sets.Signs + Sets.Digits + Sets.Decimals;
    Sets.Built = true;
}

const NumCharSets& NumberSets()
{
    // Built on first use when FuncsInitialization has not run yet or the unit was finalized.
    if (!NumberSetsState().Built)
        BuildNumberSets();
    return NumberSetsState();
}

} // namespace

const TCharSet& SignChars()
{
    return NumberSets().Signs;
}

const TCharSet& DigitChars()
{
    return NumberSets().Digits;
}

const TCharSet& DecimalChars()
{
    return NumberSets().Decimals;
}

const TCharSet& NumberChars()
{
    return NumberSets().Number;
}

const TCharSet& NumIgnoredChars()
{
    return NumberSets().Ignored;
}

// ---- dates -----------------------------------------------------------------

Integer DayOfDate(TDateTime Date)
{
    Word Y = 0, M = 0, D = 0;
    DecodeDate(Date, Y, M, D);
    return D;
}

Integer MonthOfDate(TDateTime Date)
{
    Word Y = 0, M = 0, D = 0;
    DecodeDate(Date, Y, M, D);
    return M;
}

Integer YearOfDate(TDateTime Date)
{
    Word Y = 0, M = 0, D = 0;
    DecodeDate(Date, Y, M, D);
    return Y;
}

AnsiString MonthNameByNum(Integer Month, bool Genitive)
{
    // A month outside 1..12 raises EConvertError with the number in the text.
    if (Month < 1 || Month > 12)
        throw EConvertError("MonthNameByNum: Неверный номер месяца ["_a + IntToStr(Month) + "]");
    AnsiString Result = MonthNames[Month - 1];
    if (!Genitive)
        return Result;
    // March and August end in a consonant and take "а"; every other
    // nominative ends in "ь" or "й", which the genitive turns into "я".
    if (Month == 3 || Month == 8)
        return Result + "а"_a;
    Result[Result.Length()] = "я"_a[1];
    return Result;
}

// ---- numbers and money texts -----------------------------------------------

AnsiString PadStr(bool AtRight, const AnsiString& S, Integer Len, char Fill)
{
    // A text longer than Len is cut to its first Len characters, whichever side pads:
    // PadStr(false, "7", 3, '0') gives "007", and PadStr(true, "12345", 3, ' ') gives "123".
    const Integer L = S.Length();
    if (L < Len) {
        const AnsiString Filler = StringOfChar(Fill, Len - L);
        return AtRight ? S + Filler : Filler + S;
    }
    if (L > Len)
        return S.SubString(1, Len);
    return S;
}

AnsiString Pad0(const Variant& Value, Integer Len)
{
    const TVarType T = VarType(Value);
    Int64 N = 0;
    // Integer variants, and string variants that parse as Int64, are accepted; any other type, an
    // OLE string included, or an unparsable string raises EConvertError.
    if (IsIntegerVarType(T))
        N = Value.AsInt64();
    else if (T != varString || !TryStrToInt64(Value.AsString(), N))
        throw EConvertError("Pad0: Неверный тип данных"_a);
    if (N < 0) {
        // The text of the magnitude is the text of N without its sign, which
        // also holds for the one value whose negation does not fit Int64.
        const AnsiString Digits = IntToStr(N);
        // The minus takes one of the Len places: Pad0(-5, 4) gives "-005".
        return "-" + PadStr(false, Digits.SubString(2, Digits.Length() - 1), Len - 1, '0');
    }
    return PadStr(false, IntToStr(N), Len, '0');
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

AnsiString CleanNumStr(const AnsiString& S)
{
    // A blank text is returned unchanged, not as empty text.
    if (IsBlank(S))
        return S;
    const NumCharSets& Sets = NumberSets();
    const Integer Len = S.Length();
    // The sign stands first, after any blanks: " -12" is minus twelve. Taken
    // for the last decimal mark it would make the text 0,12.
    Integer SignPos = 1;
    while (SignPos < Len && S[SignPos] == ' ')
        ++SignPos;
    if (!Sets.Signs.Contains(S[SignPos]))
        SignPos = 0;
    Integer L = 0;
    // L is the position of the last decimal mark other than the sign, or 0 when there is none.
    for (Integer I = Len; I >= 1 && L == 0; --I)
        if (Sets.Decimals.Contains(S[I]) && I != SignPos)
            L = I;
    // Roubles and kopecks written as 12-50: exactly two digits after the
    // dash, and no leading zero that would make it a date or a code.
    if (L > 1 && S[L] == '-') {
        const AnsiString T = Trim(S);
        // "12-50" passes, with two digits after the dash, and becomes 12 and 50 joined by the
        // decimal separator; "012-50" and "12-5" give empty text, meaning no number.
        if (T.SubString(1, 1) == "0" || Len - L != 2)
            return "";
    }
    // Several decimal marks: all alike they group thousands ("1.234.567");
    // when they differ the last one is the decimal mark ("1,234.56",
    // "1.234,56"). Dropping all of them would make such a price 100 times
    // too high. A sign in the first place is no mark.
    // Alike marks group thousands only when every group after the first
    // holds three digits: one that ends in a group of another length ends in
    // kopecks. A grid cell's editor turns each typed "." into the decimal
    // comma, so "1.234,56" typed arrives as "1,234,56": 1234,56, not 123456.
    Integer MarkCount = 0;
    bool MarksDiffer = false;
    char FirstMark = 0;
    bool InnerGroupsOfThree = true;
    Integer GroupDigits = 0;
    // GroupDigits counts the digits since the previous mark: at each later mark equal to the first
    // it must be 3, and after the loop it holds the digits after the last mark.
    for (Integer I = 1; I <= Len; ++I) {
        const char C = S[I];
        if (Sets.Digits.Contains(C))
            ++GroupDigits;
        if (!Sets.Decimals.Contains(C) || I == SignPos)
            continue;
        if (MarkCount == 0)
            FirstMark = C;
        else if (C != FirstMark)
            MarksDiffer = true;
        else if (GroupDigits != 3)
            InnerGroupsOfThree = false;
        ++MarkCount;
        GroupDigits = 0;
    }
    // "1.234.567" has two alike marks, an inner group 234 and a last group 567, so no mark is
    // kept: 1234567. "1,234,56" ends in 56, so the last mark stays: 1234 and 56. "1,23,456" has an
    // inner group of two, so both marks go: 123456.
    const bool EndsInKopecks = MarkCount >= 2 && InnerGroupsOfThree && GroupDigits != 3;
    const bool KeepLast = MarkCount <= 1 || MarksDiffer || EndsInKopecks;
    const char DecimalSeparator = FormatSettings().DecimalSeparator;
    AnsiString Result;
    for (Integer I = 1; I <= Len; ++I) {
        const char C = S[I];
        if (C == ' ')
            continue;
        if (I == SignPos) {
            // A leading '+' is dropped and a leading '-' kept.
            if (C == '-')
                Result += C;
            continue;
        }
        if (Sets.Digits.Contains(C)) {
            Result += C;
            continue;
        }
        if (Sets.Decimals.Contains(C)) {
            // Only position L can emit the separator, and only when KeepLast holds; every other
            // mark is dropped.
            if (I == L && KeepLast)
                Result += DecimalSeparator;
            continue;
        }
        if (Sets.Ignored.Contains(C))
            continue;
        // Any character outside the sets, such as a letter or a '+' past the first place, makes
        // the whole text no number: the result is empty.
        return "";
    }
    return Result;
}

namespace {

/// Value rounded half to even to Digits decimals, exactly; false when the
/// result leaves the Currency range.
bool RoundCurrency(Currency Value, Integer Digits, Currency& Result)
{
    // Currency keeps four decimals, so 4 or more digits leave the value as it is.
    if (Digits >= 4) {
        Result = Value;
        return true;
    }
    // Below -14 decimals every Currency value rounds to 0.
    if (Digits < -14) {
        Result = Currency();
        return true;
    }
    // Factor is 10 to the power 4 - Digits, so 100 for 2 digits: raw 12345 (1.2345) divides to
    // 123.45, rounds to 123 and gives 1.23, while raw 12350 gives 124, half to even, so 1.24.
    __int128 Factor = 1;
    for (Integer I = Digits; I < 4; ++I)
        Factor *= 10;
    const __int128 Rounded = __int128(DivRoundHalfEven(Value.Raw(), Factor)) * Factor;
    // The product is formed in 128 bits because rounding up near either end of the range can pass
    // the Int64 limits.
    if (Rounded > INT64_MAX || Rounded < INT64_MIN)
        return false;
    Result = Currency::FromRaw(static_cast<int64_t>(Rounded));
    return true;
}

} // namespace

bool NormalizeNumStr(AnsiString& S, Integer Digits, Integer RoundDigits)
{
    if (IsBlank(S))
        return false;
    // The cleaned text is what is stored, also when Digits < 0, which skips parsing and
    // formatting.
    AnsiString C = CleanNumStr(S);
    if (IsBlank(C))
        return false;
    if (Digits >= 0) {
        // A text that is no Currency (too large, a lone sign) is refused
        // rather than shown as the extreme negative value it would read as.
        Currency Value;
        // A failed parse or rounding returns false and leaves S unchanged.
        if (!TryStrToCurr(C, Value) || !RoundCurrency(Value, RoundDigits, Value))
            return false;
        // The value rounded to RoundDigits is shown with Digits decimals in ffNumber format, so a
        // RoundDigits below Digits pads with zeros: 1234,567 with Digits 2 and RoundDigits 0 shows
        // 1235 with two zero decimals.
        C = CurrToNumStr(Digits, Value);
    }
    S = C;
    return true;
}

bool NormalizeNumStr(AnsiString& S, Integer Digits)
{
    // Rounds to the same number of decimals that it shows.
    return NormalizeNumStr(S, Digits, Digits);
}

AnsiString CurrToNumStr(Integer Digits, Currency Value)
{
    return CurrToStrF(Value, ffNumber, Digits);
}

AnsiString CurrToNumStr(Currency Value, Integer Digits)
{
    // Same as the other overload, with the arguments swapped.
    return CurrToStrF(Value, ffNumber, Digits);
}

bool IsMostOf(Integer Value, Integer Total, Integer N, bool OrEqual)
{
    assert(N >= 1 && "IsMostOf needs N >= 1");
    Int64 Bound = Total;
    // An N below 1, or of 100 and up, leaves the bound at Total.
    if (N >= 1 && N < 100) {
        // 64 bits: Total * 100 leaves 32 bits above 21 474 836.
        Bound = (Int64(Total) * 100 / N * (N - 1)) / 100;
        if (Bound < 1)
            Bound = 1;
    }
    return OrEqual ? Value >= Bound : Value > Bound;
}

// ---- ticks -----------------------------------------------------------------

Cardinal TickDiff(Cardinal A, Cardinal B)
{
    const Cardinal Lo = A < B ? A : B;
    const Cardinal Hi = A < B ? B : A;
    // Twice 2147483647 rather than 2^32: deadlines stored by the program
    // were computed this way, so the 2 ms are kept.
    if (Lo < 0x3FFFFFFFu && Hi >= 0xBFFFFFFFu) {
        // At the very wrap (0 and 0xFFFFFFFF) the 2 ms short would make the
        // distance -1, which reads as the largest one: it is 0 there.
        const uint64_t Ahead = uint64_t(Lo) + 4294967294u;
        return Ahead >= Hi ? static_cast<Cardinal>(Ahead - Hi) : 0;
    }
    return Hi - Lo;
}

bool TickAfter(Cardinal A, Cardinal B)
{
    // A zero tick on either side counts as passed, so TickPassed(0) is always true.
    if (A == 0 || B == 0)
        return true;
    // A in the first quarter and B in the last means A has wrapped past B.
    if (A < 0x3FFFFFFFu && B > 0xBFFFFFFEu)
        return true;
    return A > B;
}

bool TickPassed(Cardinal Deadline)
{
    return TickAfter(GetTickCount(), Deadline);
}

// ---- tokens and "|" fields -------------------------------------------------

void TokenExPos(Integer N, Integer Start, const AnsiString& S, const AnsiString& Match,
                const AnsiString& Delims, Integer& TokStart, Integer& TokEnd)
{
    // Positions are 1-based and TokEnd is exclusive; on an early return both stay at Start.
    TokStart = Start;
    TokEnd = Start;
    if (Delims.IsEmpty())
        RaiseAppError("TokenExPos: Empty Delimiters");
    const Integer Len = S.Length();
    // An N below 1, an empty text or a start past its end finds nothing.
    if (N < 1 || Len == 0 || Start > Len)
        return;
    const TCharSet DelimSet = TCharSet::Of(Delims);
    if (TokStart < 1)
        TokStart = 1;
    Integer Count = 0;
    while (TokStart <= Len) {
        while (TokStart <= Len && DelimSet.Contains(S[TokStart]))
            ++TokStart;
        if (TokStart > Len)
            break;
        TokEnd = TokStart;
        while (TokEnd <= Len && !DelimSet.Contains(S[TokEnd]))
            ++TokEnd;
        ++Count;
        // With Match, the Nth token or any later one equal to Match, case ignored, is taken.
        // Without it, N 2 in "a,,b,c" with ',' gives TokStart 4 and TokEnd 5, that is "b".
        if (Count >= N) {
            if (Match.IsEmpty())
                return;
            if (AnsiCompareText(S.SubString(TokStart, TokEnd - TokStart), Match) == 0)
                return;
        }
        TokStart = TokEnd;
    }
    // When nothing is found, both positions meet, which ExtractTokenPos reads as an empty token.
    TokEnd = TokStart;
}

AnsiString ExtractTokenPos(Integer N, const AnsiString& S, const AnsiString& Delims,
                           Integer& TokStart, Integer& TokEnd)
{
    TokenExPos(N, 1, S, "", Delims, TokStart, TokEnd);
    // ExtractToken(3, "a b c", " ") gives "c"; a missing token gives empty text.
    if (TokEnd > TokStart)
        return S.SubString(TokStart, TokEnd - TokStart);
    return "";
}

AnsiString ExtractToken(Integer N, const AnsiString& S, const AnsiString& Delims)
{
    Integer TokStart = 0, TokEnd = 0;
    return ExtractTokenPos(N, S, Delims, TokStart, TokEnd);
}

namespace {

/// Start positions of the "|" fields of S; a field ends before the next
/// start's "|" or at the end of S. A field exists only when it starts
/// within S, so a final "|" opens no field.
struct PipeField {
    Integer Start;
    Integer End; // exclusive
};

std::vector<PipeField> SplitPipeFields(const AnsiString& S)
{
    std::vector<PipeField> Fields;
    const Integer Len = S.Length();
    Integer FieldStart = 1;
    Integer I = 1;
    while (I <= Len) {
        if (S[I] != '|') {
            ++I;
            continue;
        }
        // A doubled '|' is an escaped pipe inside a field, not a boundary.
        if (I < Len && S[I + 1] == '|') {
            I += 2;
            continue;
        }
        Fields.push_back({FieldStart, I});
        FieldStart = I + 1;
        ++I;
    }
    // "a|b||c|" has two fields, "a" at 1..2 and "b||c" at 3..7; the final pipe opens none.
    if (FieldStart <= Len)
        Fields.push_back({FieldStart, Len + 1});
    return Fields;
}

AnsiString UnescapePipes(const AnsiString& S)
{
    return StringReplace(S, "||", "|", rfReplaceAll);
}

} // namespace

bool GetPipeField(const AnsiString& S, AnsiString& Field, Integer N)
{
    // An N of 0, or a text shorter than 2, returns the whole text, and true only for field 1.
    if (N == 0 || S.Length() < 2) {
        Field = S;
        return N == 1;
    }
    const std::vector<PipeField> Fields = SplitPipeFields(S);
    const bool Exists = N >= 1 && N <= static_cast<Integer>(Fields.size());
    if (Exists) {
        const PipeField& F = Fields[static_cast<size_t>(N - 1)];
        const AnsiString Text = S.SubString(F.Start, F.End - F.Start);
        // A blank field counts as absent for the text, and Field falls back to the first field,
        // while the result still tells whether field N exists: "Name| " with N 2 gives Field
        // "Name" and true.
        if (!IsBlank(Text)) {
            Field = UnescapePipes(Text);
            return true;
        }
    }
    Field = Fields.empty() ? AnsiString()
                           : UnescapePipes(S.SubString(Fields[0].Start, Fields[0].End - Fields[0].Start));
    return Exists;
}

AnsiString ExtractPipePart(const AnsiString& S, bool Title)
{
    // Pos also finds an escaped "||", so such a text goes on to the field split.
    if (S.Pos("|") == 0)
        return Title ? AnsiString() : S;
    if (Title) {
        AnsiString Field;
        return GetPipeField(S, Field, 1) ? Field : AnsiString();
    }
    const std::vector<PipeField> Fields = SplitPipeFields(S);
    // A first field that reaches the end has no pipe after it, so there is no rest.
    if (Fields.empty() || Fields[0].End > S.Length())
        return "";
    // The rest after the first field's pipe, with its escapes kept: "Head|a|b" gives "a|b", and
    // its title part is "Head".
    return S.SubString(Fields[0].End + 1, S.Length() - Fields[0].End);
}

// ---- strings ---------------------------------------------------------------

Integer PosFrom(const AnsiString& Sub, const AnsiString& S, Integer From)
{
    if (Sub.IsEmpty() || S.IsEmpty())
        return 0;
    if (From < 1)
        From = 1;
    // A start past the end finds nothing; a start below 1 searches from the first character.
    if (From > S.Length())
        return 0;
    const size_t P = S.Std().find(Sub.Std(), static_cast<size_t>(From - 1));
    return P == std::string::npos ? 0 : static_cast<Integer>(P) + 1;
}

Integer PosOf(const AnsiString& Sub, const AnsiString& S)
{
    return PosFrom(Sub, S, 1);
}

Integer LastPosOf(const AnsiString& Sub, const AnsiString& S)
{
    Integer Last = 0;
    // Each search starts one past the previous hit, so overlapping hits count: "aa" in "aaa" gives
    // 2.
    for (Integer P = PosFrom(Sub, S, 1); P > 0; P = PosFrom(Sub, S, P + 1))
        Last = P;
    return Last;
}

Integer PosNoCase(const AnsiString& Sub, const AnsiString& S)
{
    return Pos(AnsiUpperCase(Sub), AnsiUpperCase(S));
}

AnsiString UpperStr(const AnsiString& S)
{
    return AnsiUpperCase(S);
}

AnsiString RepeatStr(const AnsiString& S, Integer N)
{
    AnsiString Result;
    // An N of 0 or less gives empty text.
    for (Integer I = 0; I < N; ++I)
        Result += S;
    return Result;
}

AnsiString ReplaceAll(const AnsiString& S, const AnsiString& Old, const AnsiString& New)
{
    return StringReplace(S, Old, New, rfReplaceAll);
}

AnsiString UnescapeNewLines(const AnsiString& S)
{
    AnsiString Result = S;
    // The two characters are replaced in place by CR and LF, so the length never changes; the loop
    // stops one before the end so that S[I + 1] exists.
    for (Integer I = 1; I < Result.Length(); ++I) {
        // The test looks at the text as given, so "\\n" stays as it is.
        if (S[I] == '\\' && S[I + 1] == 'n' && (I == 1 || S[I - 1] != '\\')) {
            Result[I] = '\r';
            Result[I + 1] = '\n';
        }
    }
    return Result;
}

AnsiString DeleteChars(const AnsiString& Chars, const AnsiString& S)
{
    const TCharSet Set = TCharSet::Of(Chars);
    AnsiString Result;
    for (Integer I = 1; I <= S.Length(); ++I)
        if (!Set.Contains(S[I]))
            Result += S[I];
    return Result;
}

void ReplaceChars(const AnsiString& Chars, AnsiString& S)
{
    if (Chars.IsEmpty())
        return;
    const TCharSet Set = TCharSet::Of(Chars);
    // Each character of the set becomes the first one of Chars: Chars ";,." turns "a,b.c" into
    // "a;b;c".
    for (Integer I = 1; I <= S.Length(); ++I)
        if (Set.Contains(S[I]))
            S[I] = Chars[1];
}

Integer CountChars(const AnsiString& Chars, const AnsiString& S)
{
    const TCharSet Set = TCharSet::Of(Chars);
    Integer Count = 0;
    for (Integer I = 1; I <= S.Length(); ++I)
        if (Set.Contains(S[I]))
            ++Count;
    return Count;
}

void SplitStr(TStrings& Lines, const AnsiString& S, const AnsiString& Delims, bool KeepDelims,
              bool JoinDelims)
{
    const TCharSet DelimSet = TCharSet::Of(Delims);
    const Integer Len = S.Length();
    Integer P = 1;
    while (P <= Len) {
        // Without KeepDelims, delimiter runs are skipped and only words are listed.
        if (!KeepDelims) {
            while (P <= Len && DelimSet.Contains(S[P]))
                ++P;
            if (P > Len)
                break;
        }
        const bool IsDelimRun = DelimSet.Contains(S[P]);
        const Integer TokStart = P;
        // A token is a maximal run of delimiters, or of other characters.
        while (P <= Len && DelimSet.Contains(S[P]) == IsDelimRun)
            ++P;
        const AnsiString Token = S.SubString(TokStart, P - TokStart);
        if (!JoinDelims) {
            Lines.Add(Token);
            continue;
        }
        const Integer Count = Lines.Count();
        // With KeepDelims and JoinDelims, a delimiter run is appended to the previous line: "a, b"
        // with " ," gives "a, " and "b".
        if (IsDelimRun && Count > 0) {
            Lines.SetStrings(Count - 1, Lines.Strings(Count - 1) + Token);
            continue;
        }
        // A leading run of delimiters takes the word that follows it.
        if (!IsDelimRun && Count == 1 && !Lines.Strings(0).IsEmpty()
            && DelimSet.Contains(Lines.Strings(0)[1])) {
            Lines.SetStrings(0, Lines.Strings(0) + Token);
            continue;
        }
        Lines.Add(Token);
    }
}

std::unique_ptr<TStringList> StrToList(const AnsiString& S, const AnsiString& Delims,
                                       bool KeepDelims, bool JoinDelims)
{
    // The caller owns the returned list.
    auto List = std::make_unique<TStringList>();
    SplitStr(*List, S, Delims, KeepDelims, JoinDelims);
    return List;
}

AnsiString ArgsToStr(TVarRecs Args, const AnsiString& Sep)
{
    // An empty separator means one blank.
    const AnsiString Joint = Sep.IsEmpty() ? AnsiString(" ") : Sep;
    AnsiString Result;
    bool First = true;
    for (const TVarRec& Arg : Args) {
        if (!First)
            Result += Joint;
        Result += ArgToStr(Arg, "");
        First = false;
    }
    return Result;
}

AnsiString ArgToStr(const TVarRec& Arg, const AnsiString& NullText)
{
    switch (Arg.VType) {
    case vtInteger:
        return IntToStr(Arg.VInteger);
    case vtInt64:
        // C++ hands long integers over as Int64; they are integers too.
        return IntToStr(Arg.VInt64);
    case vtBoolean:
        // Booleans are written as .T. and .F.
        return Arg.VBoolean ? ".T." : ".F.";
    case vtChar:
        return AnsiString(Arg.VChar);
    case vtExtended:
        return FloatToStr(Arg.VExtended);
    case vtPointer:
        return Arg.VPointer ? "Ptr= " + PtrToHex(Arg.VPointer) : AnsiString("Ptr= nil");
    case vtPChar:
        return AnsiString(Arg.VPChar);
    case vtObject:
        return Arg.VObject ? "Obj= " + PtrToHex(Arg.VObject) : AnsiString("Obj= null");
    case vtClass:
        return "Class= " + PtrToHex(Arg.VClass);
    case vtAnsiString:
        return *Arg.VAnsiString;
    case vtCurrency:
        return FloatToStr(Arg.VCurrency.ToDouble());
    case vtVariant:
        if (VarIsEmpty(*Arg.VVariant))
            return "EmptyVariant";
        // When given, NullText replaces the default wording for a null Variant.
        if (VarIsNull(*Arg.VVariant))
            return NullText.IsEmpty() ? AnsiString("NullVariant") : NullText;
        return VarToStr(*Arg.VVariant);
    case vtString:
    case vtWideChar:
    case vtPWideChar:
    case vtInterface:
    case vtWideString:
        break;
    }
    // Short and wide string kinds, wide characters and interfaces fall through to (Unknown).
    return "(Unknown)";
}

AnsiString PtrToHex(const void* P)
{
    // At least eight hex digits; wider addresses give more.
    return IntToHex(static_cast<Int64>(reinterpret_cast<uintptr_t>(P)), 8);
}

bool IsBlank(const AnsiString& S)
{
    for (Integer I = 1; I <= S.Length(); ++I)
        if (static_cast<unsigned char>(S[I]) > ' ')
            return false;
    return true;
}

// ---- Variants --------------------------------------------------------------

AnsiString xStr(const Variant& V)
{
    const TVarType T = VarType(V);
    if (T == varEmpty)
        return "EmptyVariant";
    if (T == varNull)
        return "NillVariant";
    if (IsIntegerVarType(T))
        return IntToStr(V.AsInt64());
    if (IsFloatVarType(T))
        return FloatToStr(V.AsDouble());
    if (T == varDate)
        return DateToStr(V.AsDateTime());
    if (T == varOleStr || T == varString)
        return V.AsString();
    if (T == varBoolean)
        return V.AsBoolean() ? "True" : "False";
    if (T == varUnknown)
        return "UnknownVariant";
    // Arrays and any other Variant type not listed raise EConvertError.
    throw EConvertError("xStr: Ошибка преобразования в строку"_a);
}

bool IsSameVarKind(const Variant& A, const Variant& B)
{
    const TVarType TA = VarType(A);
    const TVarType TB = VarType(B);
    // Integer types of any width match each other, as do float types; a date matches only a date.
    return TA == TB || (IsIntegerVarType(TA) && IsIntegerVarType(TB))
           || (IsFloatVarType(TA) && IsFloatVarType(TB));
}

Variant Max(const Variant& A, const Variant& B)
{
    if (!IsSameVarKind(A, B))
        throw EConvertError("Max(): Разные типы переменных"_a);
    // Equal values give B, in Max as in Min.
    return A > B ? A : B;
}

Variant Min(const Variant& A, const Variant& B)
{
    if (!IsSameVarKind(A, B))
        throw EConvertError("Min(): Разные типы переменных"_a);
    return A < B ? A : B;
}

Variant IIf(bool Cond, const Variant& TrueValue, const Variant& FalseValue)
{
    return Cond ? TrueValue : FalseValue;
}

bool IsNullKey(Integer Value)
{
    // Zero and the negative values down to -16 mark no key: -3 is null, 1 is valid.
    return Value >= -16 && Value <= 0;
}

bool IsValidKey(Integer Value)
{
    return !IsNullKey(Value);
}

// ---- folders and files -----------------------------------------------------

FuncsNames& CachedNames()
{
    // Cached names, where empty means not yet known; FuncsFinalization resets them all.
    static FuncsNames Names;
    return Names;
}

AnsiString GetStartDir()
{
    FuncsNames& Names = CachedNames();
    // Computed once and then served from the cache until SetAppLocation or FuncsFinalization
    // changes it.
    if (!Names.StartDir.IsEmpty())
        return Names.StartDir;
    // A character the text cannot hold comes back as '?': the program's
    // files would go to a folder of that other name, made for them.
    if (!CurrentDirFits())
        throw Exception(StartLocationProblem());
    // The folder's own name, only given its delimiter: IncludeBackslash
    // would trim a blank that ends it and expand a "%...%" in it, and so
    // name another folder.
    Names.StartDir = IncludeTrailingPathDelimiter(GetCurrentDir());
    return Names.StartDir;
}

AnsiString StartLocationProblem()
{
    const AnsiString Head = "содержит знаки, которые программа не может использовать:\n"_a;
    const AnsiString Shown = "\nОни показаны знаком \"?\". "_a;
    // Names which name cannot be used, checked in this order; empty text when both fit.
    if (!CurrentDirFits())
        return "Имя папки, в которой запущена программа, "_a + Head + GetCurrentDir() + Shown
               + "Программа не может хранить там свои файлы: переименуйте папку или "
                 "запустите программу из другой папки."_a;
    if (!ParamStrFits(0))
        return "Имя файла программы "_a + Head + ParamStr(0) + Shown
               + "Переименуйте файл программы или её папку."_a;
    return AnsiString();
}

AnsiString GetExeDir()
{
    FuncsNames& Names = CachedNames();
    if (Names.ExeDir.IsEmpty())
        Names.ExeDir = ExtractFilePath(ExpandFileName(ParamStr(0)));
    return Names.ExeDir;
}

AnsiString GetExeName()
{
    FuncsNames& Names = CachedNames();
    if (Names.ExeName.IsEmpty())
        Names.ExeName = ExtractFileNameNoExt(ExpandFileName(ParamStr(0)));
    return Names.ExeName;
}

bool DeveloperMarkerExists()
{
    // The marker is a file in the start folder named after the program with the extension .111,
    // looked up through ResolveFileNameCase.
    return FileExists(ResolveFileNameCase(GetStartDir() + GetExeName() + ".111"));
}

void SetAppLocation(const AnsiString& StartDir, const AnsiString& ExeName)
{
    // The application ini file is released before the location changes.
    FreeAppIniFile();
    FuncsNames& Names = CachedNames();
    // Empty arguments keep the cached values. A new start folder goes through IncludeBackslash, so
    // it is trimmed and any environment variables in it are expanded.
    if (!StartDir.IsEmpty())
        Names.StartDir = IncludeBackslash(StartDir);
    if (!ExeName.IsEmpty())
        Names.ExeName = ExeName;
    // The derived names are emptied along with the location, and developer mode is decided again
    // for the new place.
    Names.AppIniName = "";
    Names.LogFileName = "";
    gDeveloperMode = DeveloperMarkerExists();
}

AnsiString ExtractFileNameNoExt(const AnsiString& FileName)
{
    const AnsiString Name = ExtractFileName(FileName);
    const Integer Dot = LastDelimiter(".", Name);
    // The text from the last dot on is dropped: "a.tar.gz" gives "a.tar", and ".ini" gives empty
    // text.
    return Dot > 0 ? Name.SubString(1, Dot - 1) : Name;
}

AnsiString IncludeBackslash(const AnsiString& Dir)
{
    // Trims the text and expands environment variables before adding the delimiter, which
    // GetStartDir avoids.
    AnsiString Result = ExpandEnvStr(Trim(Dir));
    if (!Result.IsEmpty() && Result[Result.Length()] != PathDelim)
        Result += PathDelim;
    return Result;
}

AnsiString ExcludeBackslash(const AnsiString& Dir)
{
    AnsiString Result = ExpandEnvStr(Trim(Dir));
    // Only one trailing delimiter is removed.
    if (!Result.IsEmpty() && Result[Result.Length()] == PathDelim)
        Result.SetLength(Result.Length() - 1);
    return Result;
}

AnsiString ExpandEnvStr(const AnsiString& S)
{
    return ExpandEnvironmentStrings(S);
}

bool DirExists(const AnsiString& Dir)
{
    return DirectoryExists(Dir);
}

void ForceDirs(const AnsiString& Dir)
{
    if (Dir.IsEmpty())
        throw Exception(SCannotCreateDir);
    AnsiString D = Dir;
    // One trailing delimiter is removed so that ExtractFilePath yields the parent, not the folder
    // itself.
    if (D.Length() > 1 && D[D.Length()] == PathDelim)
        D.SetLength(D.Length() - 1);
    // The root, and a folder that exists, need nothing; the parents are made
    // first, up to the first one that exists.
    if (D == AnsiString(PathDelim) || DirectoryExists(D))
        return;
    const AnsiString Parent = ExtractFilePath(D);
    // The Parent != D test stops the recursion at a path with no shorter parent.
    if (!Parent.IsEmpty() && Parent != D)
        ForceDirs(Parent);
    CreateDir(D);
}

void EnsureDir(const AnsiString& Dir)
{
    if (!DirExists(Dir))
        ForceDirs(ExpandFileName(Dir));
}

bool DeleteFilesByMask(const AnsiString& Mask, bool ClearAttributes)
{
    // Read-only, hidden, system and archive entries; never folders.
    constexpr Integer SearchAttr = faReadOnly | faHidden | faSysFile | faArchive;
    const AnsiString Folder = ExtractFilePath(Mask);
    bool AllDeleted = true;
    TSearchRec F;
    // FindFirst and FindNext return 0 for each match; the mask's folder is put in front because
    // F.Name holds only the file name.
    for (Integer Found = FindFirst(Mask, SearchAttr, F); Found == 0; Found = FindNext(F)) {
        const AnsiString Name = Folder + F.Name;
        // A file whose attributes cannot be cleared is not deleted, but the remaining files are
        // still tried.
        if (ClearAttributes && FileSetAttr(Name, 0) != 0) {
            AllDeleted = false;
            continue;
        }
        if (!DeleteFile(Name))
            AllDeleted = false;
    }
    FindClose(F);
    return AllDeleted;
}

// ---- unit start-up ---------------------------------------------------------

bool gDeveloperMode = false;
bool gCanSaveSettings = false;

namespace {

int InitCount = 0;

} // namespace

void FuncsInitialization()
{
    // Reference-counted: only the first call does the work.
    if (InitCount++ > 0)
        return;
    (void)GetStartDir();
    // Runs after the start folder is fixed, since the marker is looked up there; GetStartDir
    // raises when the folder's name cannot be used.
    gDeveloperMode = DeveloperMarkerExists();
    BuildNumberSets();
    InstallDefaultLogHook();
}

void FuncsFinalization()
{
    // An unmatched call with the count at 0 does nothing; only the last matching call releases and
    // resets.
    if (InitCount == 0 || --InitCount > 0)
        return;
    FreeAppIniFile();
    CachedNames() = FuncsNames();
    NumberSetsState().Built = false;
}

// ---- ini string lists ------------------------------------------------------

void SaveIniStrings(TCustomIniFile& Ini, const AnsiString& Section, const TStrings& Lines,
                    Integer Index)
{
    // Erasing first removes S-entries beyond the new count, which StoredIniLineCount would
    // otherwise still count on restore.
    Ini.EraseSection(Section);
    Ini.WriteInteger(Section, "Count", Lines.Count());
    Ini.WriteInteger(Section, "Index", Index);
    // The lines are stored under the keys S0, S1 and so on, written quoted.
    for (Integer I = 0; I < Lines.Count(); ++I)
        WriteQuotedString(Ini, Section, "S" + IntToStr(I), Lines.Strings(I));
}

void RestIniStrings(TCustomIniFile& Ini, const AnsiString& Section, TStrings* Lines,
                    Integer& Index)
{
    if (!Lines)
        RaiseAppError("RestIniStrings");
    const StringsUpdateScope Scope(*Lines);
    Lines->Clear();
    // A damaged "Count" must not make millions of empty lines, nor empty
    // ones past the stored lines: they came back as empty entries and were
    // saved so ever after.
    const Integer Count =
        std::min(Ini.ReadInteger(Section, "Count", 0), StoredIniLineCount(Ini, Section));
    // Index is returned as stored, not checked against the line count.
    Index = Ini.ReadInteger(Section, "Index", 0);
    for (Integer I = 0; I < Count; ++I)
        Lines->Add(ReadQuotedString(Ini, Section, "S" + IntToStr(I), ""));
}

Integer StoredIniLineNumber(const AnsiString& Key)
{
    const int N = Key.Length();
    // A key counts only as S or s followed by 1 to 9 digits without a leading zero: "S12" gives 12
    // and "S0" gives 0, while "S012", "S" and "Count" give -1. Nine digits cannot overflow
    // Integer.
    if (N < 2 || N > 10 || (Key[1] != 'S' && Key[1] != 's') || (Key[2] == '0' && N > 2))
        return -1;
    Integer Value = 0;
    for (int I = 2; I <= N; ++I) {
        if (Key[I] < '0' || Key[I] > '9')
            return -1;
        Value = Value * 10 + (Key[I] - '0');
    }
    return Value;
}

Integer StoredIniLineCount(TCustomIniFile& Ini, const AnsiString& Section)
{
    TStringList Names;
    Ini.ReadSection(Section, &Names);
    Integer Stored = 0;
    for (int I = 0; I < Names.Count(); ++I)
        Stored = std::max(Stored, StoredIniLineNumber(Names.Strings(I)) + 1);
    return Stored;
}

// ---- class tests -----------------------------------------------------------

Integer ClassInArr(TClass AClass, std::initializer_list<TClass> Classes)
{
    if (!AClass)
        return -1;
    Integer Index = 0;
    for (TClass C : Classes) {
        // InheritsFrom also holds for the class itself; null entries are skipped but keep their
        // index.
        if (C && AClass->InheritsFrom(C))
            return Index;
        ++Index;
    }
    return -1;
}

Integer TypeInArr(TClass AClass, TVarRecs Items)
{
    Integer Index = 0;
    for (const TVarRec& Item : Items) {
        TClass C = nullptr;
        // A null object matches nothing; any item that is neither an object nor a class raises.
        if (Item.VType == vtObject)
            C = Item.VObject ? Item.VObject->ClassType() : nullptr;
        else if (Item.VType == vtClass)
            C = static_cast<TClass>(Item.VClass);
        else
            RaiseAppError("TypeInArr: Параметр не является объектом или классом"_a);
        if (AClass && C && AClass->InheritsFrom(C))
            return Index;
        ++Index;
    }
    return -1;
}
