/*
 * Reads and validates the dates typed into date edits, and derives their masks and display formats
 * from the locale's short date format. TryTextToDate first reads each part at the positions of its
 * letter run in the layout format, taking the month by name when that run has three or more
 * letters. Only when that gives no existing day does it fall back to ScanDate, which reads numbers
 * and date separators in the order DateOrderOf finds in the format. Years typed with one or two
 * digits go through ExpandYear, which uses the two-digit-year window and the current year.
 * UseFourDigitYear keeps its first answer in a function-local static.
 */
#include "common/components/DateUtil.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>

namespace {

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

int CurrentYear()
{
    Word Y = 0, M = 0, D = 0;
    DecodeDate(Date(), Y, M, D);
    return Y;
}

void SkipBlanks(const AnsiString& S, int& Pos)
{
    // Positions are 1-based, as in AnsiString indexing; Pos may leave at Length()+1, which the
    // callers read as the end of the text.
    while (Pos <= S.Length() && S[Pos] == ' ')
        ++Pos;
}

/// Up to four digits after blanks; false without a digit. Digits is how
/// many were read.
bool ScanNumber(const AnsiString& S, int& Pos, int& Number, int& Digits)
{
    SkipBlanks(S, Pos);
    const int Start = Pos;
    Number = 0;
    // The loop stops once the value reaches 1000, so "12345" reads 1234 and leaves Pos on the '5';
    // ScanDate then fails because the text is not used up. Leading zeros do not count toward that
    // limit.
    while (Pos <= S.Length() && IsDigit(S[Pos]) && Number < 1000) {
        Number = Number * 10 + (S[Pos] - '0');
        ++Pos;
    }
    Digits = Pos - Start;
    return Digits > 0;
}

/// A year typed with one or two digits placed in the two-digit-year
/// window; a longer one is the year as typed: "0001" is the year 1, not
/// 2001.
int TypedYear(int Year, int Digits)
{
    // With a window of 50 in 2024, "30" typed with two digits becomes 2030, while "0030" typed
    // with four digits stays 30.
    return Digits <= 2 ? ExpandYear(Year) : Year;
}

bool ScanSeparator(const AnsiString& S, int& Pos)
{
    SkipBlanks(S, Pos);
    // The separator is the locale's DateSeparator, not the '/' of the layout formats.
    if (Pos > S.Length() || S[Pos] != FormatSettings().DateSeparator)
        return false;
    ++Pos;
    return true;
}

/// The lenient reading: numbers and separators in the format's order.
bool ScanDate(const AnsiString& S, const AnsiString& DateFormat, int& Y, int& M, int& D)
{
    const TFormatSettings& FS = FormatSettings();
    int Pos = 1;
    if (!FS.ShortDateFormat.IsEmpty() && (FS.ShortDateFormat[1] == 'g' || FS.ShortDateFormat[1] == 'G')) {
        // An era name comes first: skip it up to the first digit.
        while (Pos <= S.Length() && !IsDigit(S[Pos]))
            ++Pos;
    }
    int N1 = 0, N2 = 0, N3 = 0;
    int L1 = 0, L2 = 0, L3 = 0;
    // The first two numbers and the separator between them are required, so "12" alone fails.
    if (!ScanNumber(S, Pos, N1, L1) || !ScanSeparator(S, Pos) || !ScanNumber(S, Pos, N2, L2))
        return false;
    // A third part may fail after its separator was already consumed, as in "12/5/"; going back
    // here lets that trailing separator be consumed once more at the end.
    const int AfterTwo = Pos;
    const TDateFieldOrder Order = DateOrderOf(DateFormat);
    if (ScanSeparator(S, Pos) && ScanNumber(S, Pos, N3, L3)) {
        switch (Order) {
        case MonthDayYear: M = N1; D = N2; Y = TypedYear(N3, L3); break;
        case DayMonthYear: D = N1; M = N2; Y = TypedYear(N3, L3); break;
        case YearMonthDay: Y = TypedYear(N1, L1); M = N2; D = N3; break;
        }
    } else {
        // With only two numbers the year is the current one. Only a day-first format reads them as
        // day then month, so a year-first format takes "5/12" as May 12.
        Pos = AfterTwo;
        Y = CurrentYear();
        if (Order == DayMonthYear) {
            D = N1;
            M = N2;
        } else {
            M = N1;
            D = N2;
        }
    }
    ScanSeparator(S, Pos);
    SkipBlanks(S, Pos);
    // Pos past the end means the whole text was used: at most one trailing separator and some
    // blanks may follow the last number.
    return IsValidDay(Y, M, D) && Pos > S.Length();
}

/// The non-blank characters of Text at the first run of Letter in the
/// format (at most 20); Found is false when the format has no such run.
AnsiString PartText(const AnsiString& Format, const AnsiString& Text, char Letter, int& RunLength, bool& Found)
{
    // Letters are compared in upper case, so "dd" and "DD" mark the same run.
    const char Upper = static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
    int Start = 0;
    for (int I = 1; I <= Format.Length(); ++I) {
        if (std::toupper(static_cast<unsigned char>(Format[I])) == Upper) {
            Start = I;
            break;
        }
    }
    Found = Start > 0;
    RunLength = 0;
    if (!Found)
        return AnsiString();
    int End = Start;
    while (End <= Format.Length() && std::toupper(static_cast<unsigned char>(Format[End])) == Upper)
        ++End;
    RunLength = End - Start;
    AnsiString Result;
    // Text characters are taken at the same positions as the format's run, so the text must be
    // laid out like the format, and the blanks a mask leaves are dropped. For example, format
    // "DD/MM/YYYY" with text " 5/03/2024" gives "5" for 'd'.
    for (int I = Start; I < End && I <= Text.Length() && Result.Length() < 20; ++I)
        if (Text[I] != ' ')
            Result += Text[I];
    return Result;
}

/// One numeric part: Initial when the format lacks it or the text is
/// longer than the format, -1 when nothing or no number stands there.
/// Length is the length of the part's text (0 for Initial).
int NumericPart(const AnsiString& Format, const AnsiString& Text, char Letter, int Initial,
                int& Length)
{
    Length = 0;
    if (Text.Length() > Format.Length())
        return Initial;
    int Run = 0;
    bool Found = false;
    const AnsiString Part = PartText(Format, Text, Letter, Run, Found);
    if (!Found)
        return Initial;
    Length = Part.Length();
    // A run of blanks reads as -1, so IsValidDay fails and TryTextToDate falls back to the lenient
    // reading.
    if (Part.IsEmpty())
        return -1;
    Integer Value = 0;
    return TryStrToInt(Part, Value) ? Value : -1;
}

int NumericPart(const AnsiString& Format, const AnsiString& Text, char Letter, int Initial)
{
    int Length = 0;
    return NumericPart(Format, Text, Letter, Initial, Length);
}

int MonthByName(const AnsiString& Format, const AnsiString& Text)
{
    if (Text.Length() > Format.Length())
        return -1;
    int Run = 0;
    bool Found = false;
    const AnsiString Part = PartText(Format, Text, 'm', Run, Found);
    // Names are read only where the format has three or more 'm' letters in its first month run.
    if (!Found || Run < 3 || Part.IsEmpty())
        return -1;
    const TFormatSettings& FS = FormatSettings();
    // The typed text is compared, case ignored, with the same number of leading letters of each
    // long month name, so "Jan" matches January. When a prefix fits several months, the first in
    // calendar order wins.
    for (int M = 1; M <= 12; ++M)
        if (AnsiSameText(Part, FS.LongMonthNames[M].SubString(1, Part.Length())))
            return M;
    return -1;
}

} // namespace

bool UseFourDigitYear()
{
    // The static is set on the first call only, so a later change of the locale's format is not
    // seen.
    static const bool Value = AnsiUpperCase(FormatSettings().ShortDateFormat).Pos("YYYY") > 0;
    return Value;
}

void DateUtilInitialization()
{
    (void)UseFourDigitYear();
}

bool LeapYear(int AYear)
{
    // 1900 is not a leap year, 2000 is.
    return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int MonthDays(int AYear, int AMonth)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth < 1 || AMonth > 12)
        return 0;
    // February 2024 gives 28 + 1 = 29 days.
    return Days[AMonth - 1] + (AMonth == 2 && LeapYear(AYear) ? 1 : 0);
}

bool IsValidDay(int AYear, int AMonth, int ADay)
{
    return AYear >= 1 && AYear <= 9999 && AMonth >= 1 && AMonth <= 12 && ADay >= 1 &&
        ADay <= MonthDays(AYear, AMonth);
}

bool IsValidDateValue(TDateTime ADate)
{
    // Dates outside the years 1..9999 cannot be decoded.
    if (!(ADate >= -693593.0 && ADate < 2958466.0))
        return false;
    Word Y = 0, M = 0, D = 0;
    DecodeDate(ADate, Y, M, D);
    return IsValidDay(Y, M, D);
}

TDateFieldOrder DateOrderOf(const AnsiString& DateFormat)
{
    for (int I = 1; I <= DateFormat.Length(); ++I) {
        // The first date letter decides and other characters are skipped: "yyyy-mm-dd" gives
        // YearMonthDay, "dd.MM.yyyy" gives DayMonthYear.
        switch (std::toupper(static_cast<unsigned char>(DateFormat[I]))) {
        case 'D':
            return DayMonthYear;
        case 'E':
        case 'Y':
            return YearMonthDay;
        case 'M':
            return MonthDayYear;
        default:
            break;
        }
    }
    return DayMonthYear;
}

AnsiString DateFormatFor(bool FourDigitYear)
{
    switch (DateOrderOf(FormatSettings().ShortDateFormat)) {
    case MonthDayYear:
        // These display formats always use '/', whatever the locale's separator.
        return FourDigitYear ? "MM/DD/YYYY" : "MM/DD/YY";
    case DayMonthYear:
        return FourDigitYear ? "DD/MM/YYYY" : "DD/MM/YY";
    case YearMonthDay:
        return FourDigitYear ? "YYYY/MM/DD" : "YY/MM/DD";
    }
    return "DD/MM/YYYY";
}

AnsiString DateMaskFor(char BlanksChar, bool FourDigitYear)
{
    // The two-digit mask fits every order; only a four-digit year standing first needs a mask of
    // its own.
    AnsiString Mask = "!99/99/99;1;";
    if (FourDigitYear)
        Mask = DateOrderOf(FormatSettings().ShortDateFormat) == YearMonthDay ? "!9999/99/99;1;" : "!99/99/9999;1;";
    return Mask + BlanksChar;
}

int ExpandYear(int AYear)
{
    if (AYear >= 100)
        return AYear;
    const int W = FormatSettings().TwoDigitYearCenturyWindow;
    const int C = CurrentYear();
    // The window counts back from the current year. With W = 50 in 2024 the base is 1900 and the
    // window starts at 1974, so 30 becomes 1930 and then 2030, while 80 stays 1980.
    AYear += ((C - W) / 100) * 100;
    // A window of 0 keeps the year in the current century: in 2024, 80 becomes 2080.
    if (W > 0 && AYear < C - W)
        AYear += 100;
    return AYear;
}

bool TryTextToDate(const AnsiString& DateFormat, const AnsiString& Text, TDateTime& Date)
{
    if (Text.IsEmpty()) {
        // An empty text is a valid "no date", not a failure.
        Date = NoDate;
        return true;
    }
    int M = MonthByName(DateFormat, Text);
    if (M < 0)
        M = NumericPart(DateFormat, Text, 'm', -1);
    // A format without 'd' reads day 1 and one without 'y' reads the current year, so "MM/YYYY"
    // names the first day of the month.
    int D = NumericPart(DateFormat, Text, 'd', 1);
    int YearLength = 0;
    int Y = NumericPart(DateFormat, Text, 'y', CurrentYear(), YearLength);
    // YearLength is 0 when the format has no year, so the current year passes through ExpandYear
    // unchanged.
    if (Y >= 0)
        Y = TypedYear(Y, YearLength);
    // The positional reading wins when it already names an existing day; ScanDate overwrites Y, M
    // and D only when it does not.
    if (!IsValidDay(Y, M, D) && !ScanDate(Text, DateFormat, Y, M, D))
        return false;
    Date = EncodeDate(static_cast<Word>(Y), static_cast<Word>(M), static_cast<Word>(D));
    return true;
}

TDateTime TextToDate(const AnsiString& DateFormat, const AnsiString& Text)
{
    TDateTime Result = NoDate;
    if (!TryTextToDate(DateFormat, Text, Result))
        throw EConvertError("''" + Text + "'' is not a valid date");
    return Result;
}

TDateTime TextToDateDef(const AnsiString& DateFormat, const AnsiString& Text, TDateTime Default)
{
    TDateTime Result = NoDate;
    return TryTextToDate(DateFormat, Text, Result) ? Result : Default;
}
