/*
 * Tests of Variant's contract as these tests expect it: the type code each constructor gives,
 * conversions to text, numbers, currency, Boolean and date, comparison, and one- and
 * two-dimensional arrays, including those built by VarArrayOfRows and VarTableBuilder. Most tests
 * are tables of cases run in a loop, with SCOPED_TRACE naming the case that fails. A
 * FormatSettingsScope sets the locale for the rest of its block; Russian settings, with a decimal
 * comma and day.month.year dates, are what most expected texts assume. Failures are checked with
 * ExpectRaises for both the exception type and its exact message, built by CastText and
 * OverflowText.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/FormatSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// The exact message expected of EVariantTypeCastError; From and To are type names as VarTypeAsText
// spells them, such as "String" and "Integer".
AnsiString CastText(const char* From, const char* To)
{
    return AnsiString("Could not convert variant of type (") + From + ") into type (" + To + ")";
}

// The exact message expected of EVariantOverflowError, with the same type names as CastText.
AnsiString OverflowText(const char* From, const char* To)
{
    return AnsiString("Overflow while converting variant of type (") + From + ") into type ("
         + To + ")";
}

// A fixed date and time used across the tests: as Russian text it is "05.03.2024 14:07:09", and by
// the later cases its whole part is day 45356.
TDateTime Sample()
{
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
}

// ---- construction --------------------------------------------------------------

TEST(Variant, TypeCodeFollowsTheCppType)
{
    struct Row {
        Variant V;
        TVarType Type;
    };
    // Each row pairs a value with the type code VarType must report; the C string row is there
    // because a const char* could otherwise pick a bool overload.
    const Row Rows[] = {
        {Variant(), varEmpty},
        {Unassigned(), varEmpty},
        {Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(ShortInt(-1)), varShortInt},
        {Variant(Byte(1)), varByte},
        {Variant(SmallInt(1)), varSmallint},
        {Variant(Word(1)), varWord},
        {Variant(1), varInteger},
        {Variant(LongWord(1)), varLongWord},
        {Variant(Int64(1)), varInt64},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(Currency(1)), varCurrency},
        {Variant(Sample()), varDate},
        {Variant(TDate(EncodeDate(2024, 3, 5))), varDate},  // TDate is a date too
        {Variant(AnsiString("x")), varString},
        {Variant("x"), varString},  // a C string is text, not a Boolean
        {Variant::Error(2042), varError},
    };
    for (const Row& R : Rows) {
        // Failures name the expected type, so a wrong row is found without counting rows.
        SCOPED_TRACE(VarTypeAsText(R.Type));
        EXPECT_EQ(VarType(R.V), R.Type);
    }
}

TEST(Variant, CopiesAndMoves)
{
    Variant A("text");
    Variant B = A;
    EXPECT_EQ(VarToStr(B), "text");
    Variant C = std::move(A);
    EXPECT_EQ(VarToStr(C), "text");
    EXPECT_TRUE(VarIsEmpty(A));  // NOLINT: a moved-from Variant is Empty
    // Assigning over a string value replaces its type as well as its contents: the Variant reads
    // as an Integer afterwards.
    B = Variant(7);
    EXPECT_EQ(VarType(B), varInteger);
    EXPECT_EQ(B.AsString(), "7");
}

// ---- conversions ---------------------------------------------------------------

struct TextCase {
    const char* Name;
    Variant V;
    const char* Text;  // nullptr: raises EVariantTypeCastError
};

// Under Russian settings numbers use a decimal comma and dates read day.month.year; a date with no
// time part prints without "00:00:00".
TEST(Variant, ToStringRussian)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // The single 0.1f prints its widened double value to 15 significant digits,
    // "0,100000001490116"; currency raw values are ten-thousandths, so raw 123456 is "12,3456",
    // and the largest Int64 raw value still prints every digit.
    const TextCase Cases[] = {
        {"empty", Variant(), ""},
        {"integer", Variant(42), "42"},
        {"int64", Variant(Int64(-5000000000)), "-5000000000"},
        {"byte", Variant(Byte(255)), "255"},
        {"double", Variant(1.5), "1,5"},
        {"single keeps its own precision", Variant(0.1f), "0,100000001490116"},
        {"currency exactly", Variant(Currency::FromRaw(123456)), "12,3456"},
        {"currency beyond double's digits", Variant(Currency::FromRaw(9223372036854775807)),
         "922337203685477,5807"},
        {"date and time", Variant(Sample()), "05.03.2024 14:07:09"},
        {"date at midnight", Variant(EncodeDate(2024, 3, 5)), "05.03.2024"},
        {"true", Variant(true), "True"},
        {"false", Variant(false), "False"},
        {"string", Variant("Цена"_a), "Цена"_c},
        {"ole string", VarAsType(Variant("x"), varOleStr), "x"},
        {"null", Null(), nullptr},
        {"error", Variant::Error(2042), nullptr},
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A null Text marks a value with no text: Null and error values raise, naming their own
        // type as the source.
        if (C.Text) {
            EXPECT_EQ(C.V.AsString(), C.Text);
            EXPECT_EQ(VarToStr(C.V), C.Text);
        } else {
            ExpectRaises<EVariantTypeCastError>(
                [&] { (void)C.V.AsString(); },
                CastText(VarTypeAsText(VarType(C.V)).c_str(), "String"));
        }
    }
}

TEST(Variant, NullAsTextIsEmptyOrTheDefault)
{
    // VarToStr turns Null into empty text, while AsString raises; VarToStrDef gives its default
    // only for Null, and an Empty value still reads as "".
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStrDef(Null(), "нет"_a), "нет"_a);
    EXPECT_EQ(VarToStrDef(Variant(), "нет"_a), "");
    EXPECT_EQ(VarToStrDef(Variant(5), "нет"_a), "5");
}

struct IntegerCase {
    const char* Name;
    Variant V;
    Integer Expected;
    const char* Error;  // "cast" or "overflow": raises with that kind of text
};

TEST(Variant, ToInteger)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // Rounding to integer is to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2; currency raw 25000
    // is 2.5 and gives 2, raw 25001 gives 3. Text "$1F" is hexadecimal 31, and "2,5" reads as 2.5
    // and then rounds to 2. The date 45356 plus 0.75 rounds to 45357. 3e9 exceeds 2147483647, so
    // it overflows, as does NaN.
    const IntegerCase Cases[] = {
        {"empty is 0", Variant(), 0, nullptr},
        {"integer", Variant(5), 5, nullptr},
        {"half rounds to even, down", Variant(2.5), 2, nullptr},
        {"half rounds to even, up", Variant(3.5), 4, nullptr},
        {"negative half", Variant(-2.5), -2, nullptr},
        {"currency half", Variant(Currency::FromRaw(25000)), 2, nullptr},
        {"currency above half", Variant(Currency::FromRaw(25001)), 3, nullptr},
        {"true is -1", Variant(true), -1, nullptr},
        {"decimal text", Variant("42"), 42, nullptr},
        {"text with leading blanks", Variant(" 42"), 42, nullptr},
        {"hexadecimal text", Variant("$1F"), 31, nullptr},
        {"number text with the locale's comma", Variant("2,5"), 2, nullptr},
        {"Boolean text", Variant("true"), -1, nullptr},
        {"date as days", Variant(EncodeDate(2024, 3, 5) + 0.75), 45357, nullptr},
        {"text that is no number", Variant("abc"), 0, "cast"},
        {"point where the locale has a comma", Variant("2.5"), 0, "cast"},
        {"double beyond 32 bits", Variant(3e9), 0, "overflow"},
        {"int64 beyond 32 bits", Variant(Int64(5000000000)), 0, "overflow"},
        {"NaN", Variant(std::nan("")), 0, "overflow"},
        {"null", Null(), 0, "cast"},
        {"error value", Variant::Error(2042), 0, "cast"},
    };
    for (const IntegerCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The source type name is taken before conversion so the expected message can be built for
        // either kind of failure.
        const AnsiString From = VarTypeAsText(VarType(C.V));
        if (!C.Error) {
            EXPECT_EQ(C.V.AsInteger(), C.Expected);
        } else if (std::string(C.Error) == "cast") {
            ExpectRaises<EVariantTypeCastError>([&] { (void)C.V.AsInteger(); },
                                                CastText(From.c_str(), "Integer"));
        } else {
            ExpectRaises<EVariantOverflowError>([&] { (void)C.V.AsInteger(); },
                                                OverflowText(From.c_str(), "Integer"));
        }
    }
}

TEST(Variant, ToDoubleReadsTextWithTheLocale)
{
    {
        const FormatSettingsScope Ru(RussianFormatSettings());
        // With Russian settings "1,5" is a number and "$10" is hexadecimal 16, while "1.5" is not
        // a number at all and raises.
        EXPECT_EQ(Variant("1,5").AsDouble(), 1.5);
        EXPECT_EQ(Variant("$10").AsDouble(), 16);
        ExpectRaises<EVariantTypeCastError>([] { (void)Variant("1.5").AsDouble(); },
                                            CastText("String", "Double"));
    }
    // The inner scope has ended, so English settings now apply: a point is the decimal separator,
    // true reads as -1, and currency raw 1 is 0.0001.
    const FormatSettingsScope En(EnglishFormatSettings());
    EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
    EXPECT_EQ(Variant(true).AsDouble(), -1);
    EXPECT_EQ(Variant(Currency::FromRaw(1)).AsDouble(), 0.0001);
    EXPECT_EQ(Variant().AsDouble(), 0);
    ExpectRaises<EVariantTypeCastError>([] { (void)Null().AsDouble(); },
                                        CastText("Null", "Double"));
}

TEST(Variant, ToCurrencyKeepsMoneyTextExact)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // Money text is read exactly into raw ten-thousandths: "12,3456" gives 123456.
    EXPECT_EQ(Variant("12,3456").AsCurrency().Raw(), 123456);
    // 19 digits: exact through the money reader, not through double.
    EXPECT_EQ(Variant("922337203685477,5807").AsCurrency().Raw(), 9223372036854775807);
    // 0.1 becomes raw 1000, integer 7 becomes 70000, and true, being -1, becomes -10000.
    EXPECT_EQ(Variant(0.1).AsCurrency().Raw(), 1000);
    EXPECT_EQ(Variant(Int64(7)).AsCurrency().Raw(), 70000);
    EXPECT_EQ(Variant(true).AsCurrency().Raw(), -10000);
    // 2 to the power 62 and 1e20 are both far past the largest currency, about 9.22e14, so they
    // overflow rather than wrap.
    ExpectRaises<EVariantOverflowError>([] { (void)Variant(Int64(1) << 62).AsCurrency(); },
                                        OverflowText("Int64", "Currency"));
    ExpectRaises<EVariantOverflowError>([] { (void)Variant(1e20).AsCurrency(); },
                                        OverflowText("Double", "Currency"));
    ExpectRaises<EVariantTypeCastError>([] { (void)Variant("x").AsCurrency(); },
                                        CastText("String", "Currency"));
}

TEST(Variant, ToBoolean)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    struct Row {
        const char* Name;
        Variant V;
        bool Expected;
    };
    // Any non-zero number is true, including fractions and currency raw 1; Boolean text matches in
    // any case, and number text is read with the locale's comma, so "0,5" is true.
    const Row Rows[] = {
        {"empty", Variant(), false},
        {"zero", Variant(0), false},
        {"non-zero", Variant(-3), true},
        {"fraction", Variant(0.5), true},
        {"currency", Variant(Currency::FromRaw(1)), true},
        {"True text", Variant("True"), true},
        {"any case", Variant("fALSE"), false},
        {"number text 0", Variant("0"), false},
        {"number text 2", Variant("2"), true},
        {"fraction text", Variant("0,5"), true},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(R.V.AsBoolean(), R.Expected);
    }
    // Text that is neither a Boolean word nor a number raises, whatever language it is in.
    ExpectRaises<EVariantTypeCastError>([] { (void)Variant("да"_a).AsBoolean(); },
                                        CastText("String", "Boolean"));
}

TEST(Variant, ToDateTime)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // Date text is parsed with the locale's day.month.year order and compared as the underlying
    // day count.
    EXPECT_EQ(double(Variant("05.03.2024 14:07:09").AsDateTime()), double(Sample()));
    // Numbers are taken as day counts as they are, fraction included, and Empty gives day 0.
    EXPECT_EQ(double(Variant(45356.5).AsDateTime()), 45356.5);
    EXPECT_EQ(double(Variant(45356).AsDateTime()), 45356);
    EXPECT_EQ(double(Variant().AsDateTime()), 0);
    // "05.13.2024" has month 13 under day.month order, so it raises rather than being read
    // month-first.
    ExpectRaises<EVariantTypeCastError>([] { (void)Variant("05.13.2024").AsDateTime(); },
                                        CastText("String", "Date"));
}

TEST(Variant, ErrorValuesKeepTheirCode)
{
    const Variant E = Variant::Error(2042);
    // An error value keeps its code, is not numeric, and only an error value gives a code: an
    // integer raises.
    EXPECT_EQ(E.AsError(), 2042);
    EXPECT_FALSE(VarIsNumeric(E));
    ExpectRaises<EVariantTypeCastError>([] { (void)Variant(1).AsError(); },
                                        CastText("Integer", "Error"));
}

struct AsTypeCase {
    const char* Name;
    Variant V;
    // The target type code handed to VarAsType.
    TVarType To;
    const char* Text;   // the result as text
    const char* Error;  // "cast" or "overflow"
};

TEST(Variant, VarAsType)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // Each range check follows the target's bounds: 300 passes a byte's 255, -1 is below any
    // unsigned type, 4294967295 is the largest longword, -32768 the smallest smallint, 128 passes
    // a shortint's 127, and true is -1 so no byte holds it. 1e39 exceeds a single's largest value,
    // about 3.4e38. Day 45356 prints as 05.03.2024, and converting to varEmpty yields an Empty
    // value whose text is "".
    const AsTypeCase Cases[] = {
        {"in range", Variant(255), varByte, "255", nullptr},
        {"past a byte", Variant(300), varByte, nullptr, "overflow"},
        {"below a word", Variant(-1), varWord, nullptr, "overflow"},
        {"below a longword", Variant(-1), varLongWord, nullptr, "overflow"},
        {"largest longword", Variant(Int64(4294967295)), varLongWord, "4294967295", nullptr},
        {"smallint", Variant(-32768), varSmallint, "-32768", nullptr},
        {"shortint past its range", Variant(128), varShortInt, nullptr, "overflow"},
        {"true is -1, no byte", Variant(true), varByte, nullptr, "overflow"},
        {"text to integer", Variant("12"), varInteger, "12", nullptr},
        {"number to text", Variant(1.5), varString, "1,5", nullptr},
        {"text to ole string", Variant("x"), varOleStr, "x", nullptr},
        {"double to single", Variant(0.5), varSingle, "0,5", nullptr},
        {"past a single", Variant(1e39), varSingle, nullptr, "overflow"},
        {"number to Boolean", Variant(2), varBoolean, "True", nullptr},
        {"number to date", Variant(45356), varDate, "05.03.2024", nullptr},
        {"to empty", Variant(5), varEmpty, "", nullptr},
        {"null to integer", Null(), varInteger, nullptr, "cast"},
        {"error to integer", Variant::Error(7), varInteger, nullptr, "cast"},
        {"to an object type", Variant(1), varDispatch, nullptr, "cast"},
    };
    for (const AsTypeCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const AnsiString From = VarTypeAsText(VarType(C.V));
        const AnsiString To = VarTypeAsText(C.To);
        // A non-null Text marks success; the result must also carry the target type code, not just
        // the right text.
        if (C.Text) {
            const Variant R = VarAsType(C.V, C.To);
            EXPECT_EQ(VarType(R), C.To);
            EXPECT_EQ(VarToStr(R), C.Text);
        } else if (std::string(C.Error) == "cast") {
            ExpectRaises<EVariantTypeCastError>([&] { (void)VarAsType(C.V, C.To); },
                                                CastText(From.c_str(), To.c_str()));
        } else {
            ExpectRaises<EVariantOverflowError>([&] { (void)VarAsType(C.V, C.To); },
                                                OverflowText(From.c_str(), To.c_str()));
        }
    }
    // Converting to varNull gives Null from any value, Null included, without raising.
    EXPECT_TRUE(VarIsNull(VarAsType(Variant(5), varNull)));
    EXPECT_TRUE(VarIsNull(VarAsType(Null(), varNull)));
}

TEST(Variant, TypeNames)
{
    struct Row {
        TVarType Type;
        const char* Name;
    };
    // A code with no name prints as a dollar sign and four hexadecimal digits, so 0x15 is "$0015",
    // and the array flag puts "Array" before the element type name.
    const Row Rows[] = {
        {varEmpty, "Empty"},       {varNull, "Null"},         {varSmallint, "Smallint"},
        {varInteger, "Integer"},   {varSingle, "Single"},     {varDouble, "Double"},
        {varCurrency, "Currency"}, {varDate, "Date"},         {varOleStr, "OleStr"},
        {varError, "Error"},       {varBoolean, "Boolean"},   {varUnknown, "Unknown"},
        {varShortInt, "ShortInt"}, {varByte, "Byte"},         {varWord, "Word"},
        {varLongWord, "LongWord"}, {varInt64, "Int64"},       {varString, "String"},
        {0x15, "$0015"},           {varArray | varVariant, "Array Variant"},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(VarTypeAsText(R.Type), R.Name);
    }
}

TEST(Variant, KindTests)
{
    struct Row {
        const char* Name;
        Variant V;
        bool Numeric, Str;
    };
    // Booleans count as numeric while dates do not; only String and OleStr values are strings.
    const Row Rows[] = {
        {"integer", Variant(1), true, false},
        {"int64", Variant(Int64(1)), true, false},
        {"double", Variant(1.0), true, false},
        {"currency", Variant(Currency(1)), true, false},
        {"Boolean counts as numeric", Variant(true), true, false},
        {"date is not numeric", Variant(Sample()), false, false},
        {"string", Variant("1"), false, true},
        {"ole string", VarAsType(Variant("1"), varOleStr), false, true},
        {"empty", Variant(), false, false},
        {"null", Null(), false, false},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(VarIsNumeric(R.V), R.Numeric);
        EXPECT_EQ(VarIsStr(R.V), R.Str);
    }
    // VarIsClear is true for both Null and Empty, but a zero is a value.
    EXPECT_TRUE(VarIsClear(Null()));
    EXPECT_TRUE(VarIsClear(Variant()));
    EXPECT_FALSE(VarIsClear(Variant(0)));
}

// ---- comparison ----------------------------------------------------------------

struct CompareCase {
    const char* Name;
    Variant L, R;
    int Expected;
};

TEST(Variant, Compare)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    const Int64 Big = std::numeric_limits<Int64>::max();
    // Cases are written from the left side only; the loop checks the reverse, so Expected must be
    // -1, 0 or 1. Int64 max against max minus 1 must be exact, which doubles near 2 to the power
    // 63 cannot tell apart. Two strings compare as text, "10" before "9", yet a string against a
    // number compares as numbers. Empty equals 0 and "", sorts before "a" and after -1; Null sorts
    // before everything but Null; NaN sorts after numbers.
    const CompareCase Cases[] = {
        {"integers", Variant(1), Variant(2), -1},
        {"large integers exactly", Variant(Big), Variant(Big - 1), 1},
        {"integer and double", Variant(2), Variant(2.0), 0},
        {"currency and double", Variant(Currency::FromRaw(1000)), Variant(0.1), 0},
        {"currency and integer", Variant(Currency::FromRaw(30001)), Variant(3), 1},
        {"currency and int64 beyond its range", Variant(Currency(1)), Variant(Big), -1},
        {"strings as strings", Variant("10"), Variant("9"), -1},
        {"strings by bytes", Variant("abc"), Variant("abd"), -1},
        {"string against a number", Variant("10"), Variant(9), 1},
        {"number against a string", Variant(9), Variant("10"), -1},
        {"number text with the locale's comma", Variant("2,5"), Variant(2.5), 0},
        {"date text against a date", Variant("05.03.2024 14:07:09"), Variant(Sample()), 0},
        {"date against its days", Variant(Sample()), Variant(double(Sample())), 0},
        {"Booleans", Variant(false), Variant(true), -1},
        {"true is -1 among numbers", Variant(true), Variant(-1), 0},
        {"empty and zero", Variant(), Variant(0), 0},
        {"empty and empty text", Variant(), Variant(""), 0},
        {"empty before text", Variant(), Variant("a"), -1},
        {"empty after a negative", Variant(), Variant(-1), 1},
        {"empty and empty", Variant(), Variant(), 0},
        {"null and null", Null(), Null(), 0},
        {"null before a number", Null(), Variant(0), -1},
        {"a number after null", Variant(0), Null(), 1},
        {"null before empty", Null(), Variant(), -1},
        {"NaN after numbers", Variant(std::nan("")), Variant(1.0), 1},
    };
    for (const CompareCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Swapping the sides must negate the result, and each of the six operators must agree with
        // Compare.
        EXPECT_EQ(C.L.Compare(C.R), C.Expected);
        EXPECT_EQ(C.R.Compare(C.L), -C.Expected);
        EXPECT_EQ(C.L == C.R, C.Expected == 0);
        EXPECT_EQ(C.L != C.R, C.Expected != 0);
        EXPECT_EQ(C.L < C.R, C.Expected < 0);
        EXPECT_EQ(C.L <= C.R, C.Expected <= 0);
        EXPECT_EQ(C.L > C.R, C.Expected > 0);
        EXPECT_EQ(C.L >= C.R, C.Expected >= 0);
    }
}

TEST(Variant, CompareRaisesForWhatHasNoOrder)
{
    const FormatSettingsScope Ru(RussianFormatSettings());
    // Text that is no number cannot be ordered against a number, and error values and arrays
    // cannot be compared with a number either; each raises as a cast to Integer.
    ExpectRaises<EVariantTypeCastError>([] { (void)(Variant("abc") < Variant(5)); },
                                        CastText("String", "Integer"));
    ExpectRaises<EVariantTypeCastError>([] { (void)(Variant::Error(7) == Variant(7)); },
                                        CastText("Error", "Integer"));
    const Variant Table = VarArrayCreate({1, 2}, varVariant);
    ExpectRaises<EVariantTypeCastError>([&] { (void)(Table == Variant(1)); },
                                        CastText("Array Variant", "Integer"));
}

// ---- arrays --------------------------------------------------------------------

TEST(Variant, TwoDimensionalArrayWithItsBounds)
{
    // VarArrayCreate takes a low and high bound per dimension, so {1, 3, 1, 2} is rows 1 to 3 by
    // columns 1 to 2; new elements start Empty.
    Variant Table = VarArrayCreate({1, 3, 1, 2}, varVariant);
    EXPECT_EQ(VarType(Table), varArray | varVariant);
    EXPECT_TRUE(VarIsArray(Table));
    EXPECT_EQ(VarArrayDimCount(Table), 2);
    EXPECT_EQ(VarArrayLowBound(Table, 1), 1);
    EXPECT_EQ(VarArrayHighBound(Table, 1), 3);
    EXPECT_EQ(VarArrayLowBound(Table, 2), 1);
    EXPECT_EQ(VarArrayHighBound(Table, 2), 2);
    EXPECT_TRUE(VarIsEmpty(Table.GetElement(3, 2)));

    Table.PutElement(3, 2, Variant("Итого"_a));
    Table.PutElement(1, 1, Variant(12.5));
    EXPECT_EQ(VarToStr(Table.GetElement(3, 2)), "Итого"_a);
    EXPECT_EQ(Table.GetElement(1, 1).AsDouble(), 12.5);

    // A copy is a copy of the elements.
    Variant Copy = Table;
    // Writing into the copy must leave the original's element as it was.
    Copy.PutElement(1, 1, Variant(1));
    EXPECT_EQ(Table.GetElement(1, 1).AsDouble(), 12.5);
}

TEST(Variant, ArraysOwnTheirElements)
{
    // An array inside an array is copied with it, and each copy is its own.
    Variant Inner = VarArrayCreate({1, 2}, varVariant);
    Inner.PutElement(1, Variant("внутри"_a));
    Variant Outer = VarArrayCreate({1, 2, 1, 2}, varVariant);
    Outer.PutElement(2, 2, Inner);
    Variant Copy = Outer;
    Copy.PutElement(2, 2, Variant(5));
    EXPECT_EQ(VarToStr(Outer.GetElement(2, 2).GetElement(1)), "внутри"_a);
    EXPECT_EQ(Copy.GetElement(2, 2).AsInteger(), 5);

    // A value assigned from one of its own elements, copied or moved, takes
    // the element before the array goes.
    Outer = Outer.GetElement(2, 2);
    EXPECT_EQ(VarArrayDimCount(Outer), 1);
    EXPECT_EQ(VarToStr(Outer.GetElement(1)), "внутри"_a);
    Variant Holder = VarArrayCreate({1, 1}, varVariant);
    Holder.PutElement(1, Variant("последний"_a));
    // GetElement returns a const reference, so the cast is what lets the element be moved out; the
    // move must finish before Holder drops its array.
    Holder = std::move(const_cast<Variant&>(Holder.GetElement(1)));
    EXPECT_EQ(VarToStr(Holder), "последний"_a);

    // A moved array leaves an Empty value; a number never reads as one.
    Variant Moved = std::move(Copy);
    EXPECT_TRUE(VarIsEmpty(Copy));
    EXPECT_EQ(VarArrayDimCount(Moved), 2);
    // An integer value is no array however its bits look: its dimension count is 0.
    EXPECT_EQ(VarArrayDimCount(Variant(Int64(0x12345678))), 0);
}

TEST(Variant, ArrayOfRowsTakesItsElementsRowByRow)
{
    std::vector<Variant> Items;
    for (int I = 0; I < 6; ++I)
        Items.emplace_back(I);
    Items[4] = Variant("Итого"_a);
    // VarArrayOfRows takes a row low bound and row count, then a column low bound and column
    // count: rows 5 to 7, columns -1 to 0. Items fill row by row, so element (R, C) is item (R -
    // 5) * 2 + (C + 1): (5, 0) is item 1, (6, -1) item 2, (7, -1) item 4.
    const Variant Table = VarArrayOfRows(5, 3, -1, 2, std::move(Items));
    EXPECT_EQ(VarType(Table), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(Table), 2);
    EXPECT_EQ(VarArrayLowBound(Table, 1), 5);
    EXPECT_EQ(VarArrayHighBound(Table, 1), 7);
    EXPECT_EQ(VarArrayLowBound(Table, 2), -1);
    EXPECT_EQ(VarArrayHighBound(Table, 2), 0);
    EXPECT_EQ(Table.GetElement(5, 0).AsInteger(), 1);
    EXPECT_EQ(Table.GetElement(6, -1).AsInteger(), 2);
    EXPECT_EQ(VarToStr(Table.GetElement(7, -1)), "Итого"_a);
    // Zero rows give a high bound one below the low bound, here 0.
    EXPECT_EQ(VarArrayHighBound(VarArrayOfRows(1, 0, 1, 0, {}), 1), 0);

    // Items of another count, and bounds VarArrayCreate refuses, are
    // refused too; the items stay with the caller.
    struct BadCase {
        int RowLow, Rows, ColLow, Columns;
        size_t Items;
    };
    // The first two rows give 3 and 5 items for 4 cells; the rest hold a negative row count, a low
    // bound whose high bound would pass INT_MAX, and counts VarArrayCreate refuses.
    const BadCase Bad[] = {
        {1, 2, 1, 2, 3},         {1, 2, 1, 2, 5},     {1, -1, 1, 2, 0},
        {INT_MAX, 2, 1, 1, 2},   {1, 65537, 1, 256, 0}, {1, 1, 1, INT_MAX, 0},
    };
    for (const BadCase& C : Bad) {
        SCOPED_TRACE(testing::Message() << C.RowLow << " " << C.Rows << " " << C.Columns);
        std::vector<Variant> Kept(C.Items, Variant(7));
        ExpectRaises<EVariantArrayCreateError>(
            [&] { (void)VarArrayOfRows(C.RowLow, C.Rows, C.ColLow, C.Columns, std::move(Kept)); },
            "Error creating variant or safe array");
        // The vector still holds its items, so a refused call did not move from it.
        EXPECT_EQ(Kept.size(), C.Items);
    }
}

/// A table of 2 rows by 3 columns as a worksheet's range is made: texts in
/// the table's block, which has room for the first two only, the last
/// element left unadded.
Variant BuiltTable()
{
    // Bounds are rows 1 to 2 by columns 1 to 3, and the last argument sizes the shared text block
    // to the bytes of the first two texts exactly. Elements fill row by row: (1,1) is 1.5, (1,2)
    // and (1,3) the two texts in the block, (2,1) the text that does not fit, (2,2) an empty text,
    // and (2,3) is left Empty by Finish.
    VarTableBuilder Builder(1, 2, 1, 3, ("Товар"_a).View().size() + ("шт."_a).View().size());
    Builder.Add(Variant(1.5));
    Builder.AddText(("Товар"_a).View());
    Builder.AddText(("шт."_a).View());
    Builder.AddText(("сверх места"_a).View());  // past the block: a text of its own
    Builder.AddText("");
    // Count reports the elements added so far, numbers and texts alike: 5 of 6.
    EXPECT_EQ(Builder.Count(), 5u);
    return Builder.Finish();
}

TEST(Variant, TableBuilderKeepsTextsInTheTable)
{
    Variant Table = BuiltTable();
    EXPECT_EQ(VarArrayHighBound(Table, 1), 2);
    EXPECT_EQ(VarArrayHighBound(Table, 2), 3);
    EXPECT_EQ(Table.GetElement(1, 1).AsDouble(), 1.5);
    EXPECT_TRUE(VarIsEmpty(Table.GetElement(2, 3)));
    struct TextCell {
        int Row, Col;
        AnsiString Text;
    };
    const TextCell Texts[] = {
        {1, 2, "Товар"_a},        // in the block
        {1, 3, "шт."_a},          // the block's last bytes
        {2, 1, "сверх места"_a},  // past the block
        {2, 2, ""},               // no bytes at all
    };
    // Each text read in place, copied out, and compared; then the same in
    // a copy of the table that outlives the table, and in values copied
    // and moved out of the table before it goes.
    Variant Copy = Table;
    Variant CopiedOut = Table.GetElement(1, 2);
    // Moving an element out leaves Empty in its place, checked next, so the loop below skips that
    // cell.
    Variant MovedOut = std::move(const_cast<Variant&>(Table.GetElement(1, 3)));
    EXPECT_TRUE(VarIsEmpty(Table.GetElement(1, 3)));
    for (const TextCell& C : Texts) {
        SCOPED_TRACE(C.Text);
        const Variant& Cell = Table.GetElement(C.Row, C.Col);
        if (C.Row == 1 && C.Col == 3)
            continue;  // moved out
        EXPECT_EQ(VarType(Cell), varString);
        std::string_view View;
        // StringView gives the text's bytes without copying; the test expects it to match the text
        // byte for byte wherever the text is held.
        ASSERT_TRUE(Cell.StringView(View));
        EXPECT_EQ(View, C.Text.View());
        EXPECT_EQ(VarToStr(Cell), C.Text);
        EXPECT_EQ(Cell, Variant(C.Text));
    }
    // Releasing the table must leave the copy, and values taken from it earlier, still reading
    // their texts.
    Table = Variant();
    for (const TextCell& C : Texts) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(VarToStr(Copy.GetElement(C.Row, C.Col)), C.Text);
    }
    EXPECT_EQ(VarToStr(CopiedOut), "Товар"_a);
    EXPECT_EQ(VarToStr(MovedOut), "шт."_a);

    // A value put in the table's place replaces the text; a number is no
    // text.
    Copy.PutElement(1, 2, Variant("другой"_a));
    EXPECT_EQ(VarToStr(Copy.GetElement(1, 2)), "другой"_a);
    // For a number StringView returns false and leaves the view it was given untouched.
    std::string_view View = "before";
    EXPECT_FALSE(Copy.GetElement(1, 1).StringView(View));
    EXPECT_EQ(View, "before");

    // A table assigned from one of its own elements keeps the text.
    Copy = std::move(const_cast<Variant&>(Copy.GetElement(1, 3)));
    // The copy was made before the move out of Table, so its (1,3) still held the text when it was
    // assigned from it.
    EXPECT_EQ(VarToStr(Copy), "шт."_a);

    // The bounds VarArrayOfRows refuses are refused before anything is
    // allocated.
    ExpectRaises<EVariantArrayCreateError>([] { VarTableBuilder(1, 65537, 1, 256, 0); },
                                           "Error creating variant or safe array");
}

TEST(Variant, ArrayIndexesAndBoundsAreChecked)
{
    // Rows run 5 to 6 and columns -1 to 0; each index in Outside is one step past a single edge.
    Variant Table = VarArrayCreate({5, 6, -1, 0}, varVariant);
    EXPECT_EQ(VarArrayLowBound(Table, 2), -1);
    const std::vector<std::pair<int, int>> Outside = {{4, 0}, {7, 0}, {5, -2}, {5, 1}};
    for (const auto& Index : Outside) {
        // Plain copies: lambdas cannot capture structured bindings before
        // C++20, and clang 14 refuses them.
        const int I = Index.first;
        const int J = Index.second;
        SCOPED_TRACE(testing::Message() << I << "," << J);
        ExpectRaises<EVariantBadIndexError>([&] { (void)Table.GetElement(I, J); },
                                            "Variant or safe array index out of bounds");
        ExpectRaises<EVariantBadIndexError>([&] { Table.PutElement(I, J, Variant(1)); },
                                            "Variant or safe array index out of bounds");
    }
    // An index count that differs from the dimension count, a dimension past the last, or any
    // array operation on a non-array is an invalid argument rather than a bad index.
    ExpectRaises<EVariantInvalidArgError>([&] { (void)Table.GetElement(5); }, "Invalid argument");
    ExpectRaises<EVariantInvalidArgError>([&] { (void)VarArrayHighBound(Table, 3); },
                                          "Invalid argument");
    ExpectRaises<EVariantInvalidArgError>([] { (void)VarArrayLowBound(Variant(1), 1); },
                                          "Invalid argument");
    ExpectRaises<EVariantInvalidArgError>([] { (void)Variant(1).GetElement(1, 1); },
                                          "Invalid argument");
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
    // An array has no text form, and its type name in the message is "Array Variant".
    ExpectRaises<EVariantTypeCastError>([&] { (void)Table.AsString(); },
                                        CastText("Array Variant", "String"));

    // An array with no rows is allowed; one with fewer is not.
    const Variant Empty = VarArrayCreate({1, 0}, varVariant);
    // A dimension with high bound one below low is allowed and has no elements.
    EXPECT_EQ(VarArrayHighBound(Empty, 1), 0);
    const std::vector<std::function<Variant()>> Bad = {
        [] { return VarArrayCreate({1, 2}, varInteger); },          // only Variant elements
        [] { return VarArrayCreate({1, 2, 1, 2, 1, 2}, varVariant); },  // three dimensions
        [] { return VarArrayCreate({1}, varVariant); },             // a bound without a pair
        [] { return VarArrayCreate({1, -1}, varVariant); },         // high below low - 1
        // Damaged bounds: more cells than any worksheet, and counts whose
        // product would wrap, are refused before anything is allocated.
        [] { return VarArrayCreate({1, 65537, 1, 256}, varVariant); },
        [] { return VarArrayCreate({INT_MIN, INT_MAX, INT_MIN, INT_MAX}, varVariant); },
        [] { return VarArrayCreate({0, INT_MAX}, varVariant); },
    };
    for (size_t I = 0; I < Bad.size(); ++I) {
        // The trace gives the position in Bad, since the lambdas carry no names.
        SCOPED_TRACE(I);
        ExpectRaises<EVariantArrayCreateError>([&] { (void)Bad[I](); },
                                               "Error creating variant or safe array");
    }
}

} // namespace
