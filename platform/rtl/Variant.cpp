/*
 * Implements the Variant value: building and copying its text and array payloads, the runtime
 * conversions to each simple type, type changes through VarAsType, one- and two-dimensional arrays
 * with their bounds, and three-way comparison. Every integer target goes through IntegerValue,
 * which rounds half to even and checks the target's range. Failures raise through CastError or
 * OverflowError, whose messages name both types with VarTypeAsText. Arrays come from
 * VarArrayCreate, VarArrayOfRows or VarTableBuilder; the builder packs string elements' texts into
 * one block of the array, and CopyArray re-points them into the copy's block. Compare brings mixed
 * sides to one type through VarAsType before comparing integers, currency, doubles or bytes.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

namespace {

const char* const SVarTypeCouldNotConvert = "Could not convert variant of type (";
const char* const SVarTypeConvertOverflow = "Overflow while converting variant of type (";
const char* const SVarInvalid = "Invalid argument";
const char* const SVarArrayBounds = "Variant or safe array index out of bounds";
const char* const SVarArrayCreate = "Error creating variant or safe array";

// Joins a lead text and two type names into the message, for example the lead, then "Null", then
// ") into type (", then "Integer", then ")".
AnsiString FromIntoText(const char* Lead, TVarType From, TVarType To)
{
    return AnsiString(Lead) + VarTypeAsText(From) + ") into type (" + VarTypeAsText(To) + ")";
}

// Never returns, so the As* switches may end in a call to it without a return value.
[[noreturn]] void CastError(TVarType From, TVarType To)
{
    throw EVariantTypeCastError(FromIntoText(SVarTypeCouldNotConvert, From, To));
}

[[noreturn]] void OverflowError(TVarType From, TVarType To)
{
    throw EVariantOverflowError(FromIntoText(SVarTypeConvertOverflow, From, To));
}

// Both codes hold the same text and are treated alike throughout the file.
bool IsStringType(TVarType T)
{
    return T == varString || T == varOleStr;
}

/// The runtime's Boolean texts, any case.
bool TryTextToBool(const AnsiString& S, bool& Value)
{
    if (AnsiSameText(S, "True")) {
        Value = true;
        return true;
    }
    if (AnsiSameText(S, "False")) {
        Value = false;
        return true;
    }
    return false;
}

/// A number text: floating point with the locale, an integer (hexadecimal
/// too), or a Boolean text as -1 / 0.
bool TryTextToDouble(const AnsiString& S, double& Value)
{
    // Floating point is tried first; the integer reading takes what that refuses, and Boolean
    // words come last, so "True" gives -1.
    if (TryStrToFloat(S, Value))
        return true;
    Int64 I = 0;
    if (TryStrToInt64(S, I)) {
        Value = double(I);
        return true;
    }
    bool B = false;
    if (TryTextToBool(S, B)) {
        Value = B ? -1 : 0;
        return true;
    }
    return false;
}

/// Rounds half to even into [Lo, Hi]; false for NaN, infinities and values
/// outside.
bool RoundInto(double V, Int64 Lo, Int64 Hi, Int64& Out)
{
    // nearbyint rounds in the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2, 3.5 gives 4. NaN fails every comparison below, so the negated tests turn it away.
    const double R = std::nearbyint(V);
    // 2^63 itself is out of range, hence the strict upper bound.
    if (!(R >= double(Lo) && R < double(Hi) + 1.0) || !(R >= -9223372036854775808.0)
        || !(R < 9223372036854775808.0))
        return false;
    // Reached only once R is known to lie within Int64, so the conversion is defined.
    const Int64 I = static_cast<Int64>(R);
    // The range is checked again in integers, because double(Hi) + 1.0 rounds for large bounds;
    // for Integer, 2147483647.6 rounds to 2147483648 and is refused.
    if (I < Lo || I > Hi)
        return false;
    Out = I;
    return true;
}

// Three-way result from operator< alone; used with ints, Int64, __int128 and a string comparison
// result against 0.
template <class T>
int Sign3(T L, T R)
{
    return L < R ? -1 : (R < L ? 1 : 0);
}

// Ordered values decide in the first three tests; NaN alone reaches the end, where two NaNs
// compare equal, giving sorting a total order.
int CompareDoubles(double L, double R)
{
    if (L < R)
        return -1;
    if (L > R)
        return 1;
    if (L == R)
        return 0;
    // NaN: equal only to itself, otherwise above every number.
    return std::isnan(L) ? (std::isnan(R) ? 0 : 1) : -1;
}

// The largest whole amount whose raw value, amount times Currency::Scale, still fits in Int64;
// conversions into Currency raise above it.
constexpr Int64 MaxCurrencyUnits = std::numeric_limits<Int64>::max() / Currency::Scale;

/// The most elements a Variant array may have: the cells of the largest
/// worksheet a workbook can hold (65536 rows of 256 columns). More can only
/// come from damaged bounds.
constexpr Int64 MaxArrayElements = Int64(65536) * 256;

/// Whether a table of these bounds may be made: no high bound past the
/// integers, no more elements than the largest sheet has.
bool TableBoundsValid(int RowLow, int Rows, int ColLow, int Columns)
{
    // Sums are taken in Int64 so they cannot wrap: RowLow = 2147483647 with Rows = 2 gives a high
    // bound of 2147483648, refused. Rows or Columns of 0 make an empty table.
    return Rows >= 0 && Columns >= 0 && Int64(RowLow) + Rows - 1 <= std::numeric_limits<int>::max()
        && Int64(ColLow) + Columns - 1 <= std::numeric_limits<int>::max()
        && Int64(Rows) * Columns <= MaxArrayElements;
}

} // namespace

// ---- life ----------------------------------------------------------------------

Variant::Variant() noexcept = default;
// Each constructor sets the type first and then the one union member that type reads: integer
// types widen into FInt, floating types and dates go into FDouble.
Variant::Variant(bool V) : FType(varBoolean) { FBool = V; }
Variant::Variant(ShortInt V) : FType(varShortInt) { FInt = V; }
Variant::Variant(Byte V) : FType(varByte) { FInt = V; }
Variant::Variant(SmallInt V) : FType(varSmallint) { FInt = V; }
Variant::Variant(Word V) : FType(varWord) { FInt = V; }
Variant::Variant(Integer V) : FType(varInteger) { FInt = V; }
Variant::Variant(LongWord V) : FType(varLongWord) { FInt = V; }
Variant::Variant(Int64 V) : FType(varInt64) { FInt = V; }
Variant::Variant(float V) : FType(varSingle) { FDouble = V; }
Variant::Variant(double V) : FType(varDouble) { FDouble = V; }
// Kept as the raw scaled integer, so AsCurrency reads it back exactly with FromRaw.
Variant::Variant(Currency V) : FType(varCurrency) { FInt = V.Raw(); }
Variant::Variant(TDateTime V) : FType(varDate) { FDouble = V; }
Variant::Variant(const AnsiString& V)
{
    SetOwnText(V.View());
}

// A null pointer gives '', which holds no block.
Variant::Variant(const char* V)
{
    SetOwnText(V ? std::string_view(V) : std::string_view());
}

// A text gets a block of its own even when the source borrows from a table; FType is set again
// after SetOwnText so varOleStr survives. An array is copied whole, element by element. Other
// types keep at most eight bytes in the union, copied through FInt.
Variant::Variant(const Variant& Other)
{
    if (Other.IsText()) {
        SetOwnText(Other.Text());
        FType = Other.FType;
    } else if (const ArrayData* A = Other.Array()) {
        FArray = CopyArray(*A);
        FType = Other.FType;
    } else {
        FInt = Other.FInt;
        FType = Other.FType;
    }
}

// Precondition: this value owns nothing, because the old FText is overwritten without being freed.
void Variant::SetOwnText(std::string_view Text)
{
    // '' holds no block. The text is set before the type, so that a failed
    // allocation leaves the value Empty.
    if (!Text.empty()) {
        char* const Bytes = new char[Text.size()];
        std::memcpy(Bytes, Text.data(), Text.size());
        FText = Bytes;
    } else {
        FText = nullptr;
    }
    FLength = static_cast<uint32_t>(Text.size());
    FBorrowed = false;
    FType = varString;
}

// The copy is made first and then moved in, so a throwing copy leaves this value unchanged, and
// the move assignment frees the old payload.
Variant& Variant::operator=(const Variant& Other)
{
    if (this != &Other)
        *this = Variant(Other);
    return *this;
}

// Release frees but leaves the fields; Vacate must follow, or the destructor would free the same
// block again.
void Variant::Clear() noexcept
{
    Release();
    Vacate();
}

void Variant::FreeArray(ArrayData* Array) noexcept
{
    delete Array;
}

// The copy is held by unique_ptr until it is complete, so a throw while copying elements frees
// what was built.
Variant::ArrayData* Variant::CopyArray(const ArrayData& Array)
{
    auto Copy = std::make_unique<ArrayData>();
    Copy->Dims = Array.Dims;
    for (int D = 0; D < 2; ++D) {
        Copy->Low[D] = Array.Low[D];
        Copy->Count[D] = Array.Count[D];
    }
    // Only the filled part of the block is copied, not the room the builder left unused.
    if (Array.TextBytes > 0) {
        Copy->Texts = std::make_unique_for_overwrite<char[]>(Array.TextBytes);
        std::memcpy(Copy->Texts.get(), Array.Texts.get(), Array.TextBytes);
        Copy->TextBytes = Array.TextBytes;
    }
    Copy->Items.reserve(Array.Items.size());
    for (const Variant& Item : Array.Items) {
        // Elements with no borrowed text are copied by the copy constructor.
        if (!Item.FBorrowed) {
            Copy->Items.push_back(Item);
            continue;
        }
        // The same place in the copy's block.
        Variant& Moved = Copy->Items.emplace_back();
        // The element keeps its offset: a text at byte 40 of the source block lies at byte 40 of
        // the copy's.
        Moved.FText = Copy->Texts.get() + (Item.FText - Array.Texts.get());
        Moved.FLength = Item.FLength;
        Moved.FBorrowed = true;
        Moved.FType = Item.FType;
    }
    // The caller takes ownership and keeps the pointer in FArray.
    return Copy.release();
}

// The code is kept in FInt, where AsError reads it back.
Variant Variant::Error(Integer Code)
{
    Variant V;
    V.FType = varError;
    V.FInt = Code;
    return V;
}

Variant Null()
{
    Variant V;
    V.FType = varNull;
    return V;
}

// ---- conversions ---------------------------------------------------------------

Integer Variant::AsInteger() const
{
    // IntegerValue has already kept the result within Integer's range, so the narrowing loses
    // nothing.
    return Integer(IntegerValue(varInteger, std::numeric_limits<Integer>::min(),
                             std::numeric_limits<Integer>::max()));
}

Int64 Variant::AsInt64() const
{
    return IntegerValue(varInt64, std::numeric_limits<Int64>::min(),
                     std::numeric_limits<Int64>::max());
}

double Variant::AsDouble() const
{
    switch (FType) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varDate:
        return FDouble;
    case varCurrency:
        // Currency reads its raw value back through FromRaw before converting.
        return Currency::FromRaw(FInt).ToDouble();
    case varBoolean:
        return FBool ? -1 : 0;
    case varString:
    case varOleStr: {
        double D = 0;
        // Text() is a view; it is copied into an AnsiString for the parsing helpers.
        if (!TryTextToDouble(AnsiString(Text()), D))
            CastError(FType, varDouble);
        return D;
    }
    default:
        // Only the integer family remains valid here; Null, errors and arrays raise.
        if (IsIntegerVarType(FType))
            return double(FInt);
        CastError(FType, varDouble);
    }
}

Currency Variant::AsCurrency() const
{
    switch (FType) {
    case varEmpty:
        return Currency();
    case varCurrency:
        return Currency::FromRaw(FInt);
    case varBoolean:
        return Currency(FBool ? -1 : 0);
    default:
        break;
    }
    if (IsIntegerVarType(FType)) {
        // Checked before multiplying by Scale so the product cannot wrap: with a scale of 10000,
        // an Int64 of 10^15 raises.
        if (FInt > MaxCurrencyUnits || FInt < -MaxCurrencyUnits)
            OverflowError(FType, varCurrency);
        return Currency::FromRaw(FInt * Currency::Scale);
    }
    if (IsStringType(FType)) {
        // Money text is read exactly; other number texts go through double.
        Currency C;
        // Money text read directly keeps its decimal places exactly instead of passing through
        // double.
        if (TryStrToCurr(AnsiString(Text()), C))
            return C;
    }
    // Strings reach this point only when TryStrToCurr refused them; D is overwritten from the text
    // before use.
    if (FType == varSingle || FType == varDouble || FType == varDate || IsStringType(FType)) {
        double D = FDouble;
        if (IsStringType(FType) && !TryTextToDouble(AnsiString(Text()), D))
            CastError(FType, varCurrency);
        // Negated so NaN and infinities count as overflow too.
        if (!(std::fabs(D) < double(MaxCurrencyUnits)))
            OverflowError(FType, varCurrency);
        return Currency(D);
    }
    // Null, errors and arrays end here.
    CastError(FType, varCurrency);
}

bool Variant::AsBoolean() const
{
    switch (FType) {
    case varEmpty:
        return false;
    case varBoolean:
        return FBool;
    case varSingle:
    case varDouble:
    case varDate:
        return FDouble != 0;
    case varCurrency:
        // Any nonzero raw amount is true.
        return FInt != 0;
    case varString:
    case varOleStr: {
        const AnsiString S(Text());
        bool B = false;
        // Text is read in order Boolean word, integer, floating point: "false" gives false, "2"
        // and "0.5" give true, "0.0" gives false.
        if (TryTextToBool(S, B))
            return B;
        Int64 I = 0;
        if (TryStrToInt64(S, I))
            return I != 0;
        double D = 0;
        if (TryStrToFloat(S, D))
            return D != 0;
        CastError(FType, varBoolean);
    }
    default:
        if (IsIntegerVarType(FType))
            return FInt != 0;
        CastError(FType, varBoolean);
    }
}

AnsiString Variant::AsString() const
{
    switch (FType) {
    case varEmpty:
        return AnsiString();
    case varString:
    case varOleStr:
        return AnsiString(Text());
    case varBoolean:
        // Booleans become words as text, unlike the -1 / 0 they give as numbers.
        return FBool ? "True" : "False";
    case varSingle:
    case varDouble:
        return FloatToStr(FDouble);
    case varCurrency:
        return CurrToStr(Currency::FromRaw(FInt));
    case varDate:
        return DateTimeToStr(FDouble);
    default:
        if (IsIntegerVarType(FType))
            return IntToStr(FInt);
        CastError(FType, varString);
    }
}

TDateTime Variant::AsDateTime() const
{
    switch (FType) {
    case varEmpty:
        return TDateTime();
    case varDate:
    case varSingle:
    case varDouble:
        return FDouble;
    case varString:
    case varOleStr: {
        TDateTime D;
        if (TryStrToDateTime(AnsiString(Text()), D))
            return D;
        CastError(FType, varDate);
    }
    default:
        // These go through AsDouble as a number of days, so True gives day -1.
        if (IsIntegerVarType(FType) || FType == varCurrency || FType == varBoolean)
            return AsDouble();
        CastError(FType, varDate);
    }
}

Integer Variant::AsError() const
{
    if (FType != varError)
        CastError(FType, varError);
    return Integer(FInt);
}

// Either returns straight from the rounding cases or breaks to the shared range check at the end.
Int64 Variant::IntegerValue(TVarType To, Int64 Lo, Int64 Hi) const
{
    Int64 Result = 0;
    switch (FType) {
    case varEmpty:
        return 0;
    case varBoolean:
        Result = FBool ? -1 : 0;
        break;
    case varSingle:
    case varDouble:
    case varDate:
        // Floating values are rounded and range-checked together by RoundInto.
        if (!RoundInto(FDouble, Lo, Hi, Result))
            OverflowError(FType, To);
        return Result;
    case varCurrency:
        // The raw amount goes back to whole units; the quotient is range-checked below.
        Result = DivRoundHalfEven(FInt, Currency::Scale);
        break;
    case varString:
    case varOleStr: {
        const AnsiString S(Text());
        bool B = false;
        double D = 0;
        // Integer text is read before floating point so large integers stay exact:
        // "9007199254740993" would lose its last unit as a double.
        if (TryStrToInt64(S, Result))
            break;
        if (TryStrToFloat(S, D)) {
            if (!RoundInto(D, Lo, Hi, Result))
                OverflowError(FType, To);
            return Result;
        }
        if (!TryTextToBool(S, B))
            CastError(FType, To);
        Result = B ? -1 : 0;
        break;
    }
    default:
        if (!IsIntegerVarType(FType))
            CastError(FType, To);
        Result = FInt;
        break;
    }
    // Shared by every case that breaks: an Integer of 300 asked for as ShortInt is outside [-128,
    // 127] and raises.
    if (Result < Lo || Result > Hi)
        OverflowError(FType, To);
    return Result;
}

// ---- type changes --------------------------------------------------------------

Variant VarAsType(const Variant& V, TVarType VarType)
{
    const TVarType From = V.VType();
    // The same simple type returns the value itself; an array never does, and falls to the raise
    // below.
    if (VarType == From && !VarIsArray(V))
        return V;
    // Asking for Empty or Null gives it from any source, arrays and Null included.
    if (VarType == varEmpty)
        return Variant();
    if (VarType == varNull)
        return Null();
    // From here on, a Null or array source raises whatever the target.
    if (From == varNull || VarIsArray(V))
        CastError(From, VarType);
    switch (VarType) {
    case varSmallint:
        // Narrow targets pass their own bounds and code, so the overflow message names the narrow
        // type.
        return SmallInt(V.IntegerValue(varSmallint, -32768, 32767));
    case varInteger:
        return V.AsInteger();
    case varShortInt:
        return ShortInt(V.IntegerValue(varShortInt, -128, 127));
    case varByte:
        return Byte(V.IntegerValue(varByte, 0, 255));
    case varWord:
        return Word(V.IntegerValue(varWord, 0, 65535));
    case varLongWord:
        return LongWord(V.IntegerValue(varLongWord, 0, 4294967295LL));
    case varInt64:
        return V.AsInt64();
    case varSingle: {
        const double D = V.AsDouble();
        // Infinities and NaN pass through unchanged; only finite values beyond float's range
        // raise, such as 1e39.
        if (std::isfinite(D) && std::fabs(D) > double(std::numeric_limits<float>::max()))
            OverflowError(From, varSingle);
        return float(D);
    }
    case varDouble:
        return V.AsDouble();
    case varCurrency:
        return V.AsCurrency();
    case varDate:
        return V.AsDateTime();
    case varBoolean:
        return V.AsBoolean();
    case varString:
    case varOleStr: {
        // Built as varString, then re-tagged so a request for varOleStr keeps its code.
        Variant Result(V.AsString());
        Result.FType = VarType;
        return Result;
    }
    default:
        CastError(From, VarType);
    }
}

// Empty also gives '', through AsString.
AnsiString VarToStr(const Variant& V)
{
    return VarIsNull(V) ? AnsiString() : V.AsString();
}

AnsiString VarToStrDef(const Variant& V, const AnsiString& Default)
{
    return VarIsNull(V) ? Default : V.AsString();
}

bool IsIntegerVarType(TVarType T)
{
    switch (T) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsFloatVarType(TVarType T)
{
    return T == varSingle || T == varDouble || T == varCurrency;
}

bool VarIsNumeric(const Variant& V)
{
    // The runtime counts Booleans among the ordinal types; callers that
    // must tell a sheet's TRUE from an amount test the type themselves.
    const TVarType T = V.VType();
    return IsIntegerVarType(T) || T == varBoolean || IsFloatVarType(T);
}

bool VarIsStr(const Variant& V)
{
    return IsStringType(V.VType());
}

AnsiString VarTypeAsText(TVarType VarType)
{
    static constexpr const char* Names[] = {
        "Empty", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date",
        "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown", "Decimal", "$000F",
        "ShortInt", "Byte", "Word", "LongWord", "Int64",
    };
    // The array bit is masked off before the lookup and added back as the "Array " prefix, so
    // varArray | varVariant reads "Array Variant".
    const TVarType Simple = VarType & varTypeMask;
    AnsiString Text;
    // Names covers codes 0 to 0x14 by index; varString lies past it and is named apart.
    if (Simple < std::size(Names))
        Text = Names[Simple];
    else if (Simple == varString)
        Text = "String";
    else
        Text = "$" + IntToHex(Simple, 4);
    if (VarType & varArray)
        Text = "Array " + Text;
    return Text;
}

// ---- arrays --------------------------------------------------------------------

Variant VarArrayCreate(std::initializer_list<int> Bounds, TVarType VarType)
{
    // Bounds come as low/high pairs, one pair per dimension.
    const size_t Pairs = Bounds.size() / 2;
    if (VarType != varVariant || Bounds.size() % 2 != 0 || Pairs < 1 || Pairs > 2)
        throw EVariantArrayCreateError(SVarArrayCreate);
    auto Data = std::make_unique<Variant::ArrayData>();
    Data->Dims = int(Pairs);
    // Bounds from a damaged file can ask for more elements than exist; the
    // count is checked before anything is allocated, so it cannot wrap.
    Int64 Total = 1;
    const int* B = Bounds.begin();
    for (size_t D = 0; D < Pairs; ++D) {
        // Counted in Int64: a high bound of low - 1 gives 0 elements, anything lower is refused.
        // {1, 3, 1, 2} gives counts 3 and 2 and 6 elements.
        const Int64 Count = Int64(B[2 * D + 1]) - B[2 * D] + 1;
        if (Count < 0 || Count > std::numeric_limits<int>::max())
            throw EVariantArrayCreateError(SVarArrayCreate);
        Data->Low[D] = B[2 * D];
        Data->Count[D] = int(Count);
        Total *= Count;
    }
    // Each count is below 2^31, so the product stays below 2^62 and cannot wrap before this test.
    if (Total > MaxArrayElements)
        throw EVariantArrayCreateError(SVarArrayCreate);
    // A failed allocation raises the same error as bad bounds.
    try {
        Data->Items.resize(size_t(Total));
    } catch (const std::bad_alloc&) {
        throw EVariantArrayCreateError(SVarArrayCreate);
    }
    Variant Result;
    Result.FType = varArray | varVariant;
    // Released only after every check, so an earlier throw frees the data.
    Result.FArray = Data.release();
    return Result;
}

Variant VarArrayOfRows(int RowLow, int Rows, int ColLow, int Columns,
                       std::vector<Variant>&& Items)
{
    // The same limits as the bounds VarArrayCreate takes.
    if (!TableBoundsValid(RowLow, Rows, ColLow, Columns)
        || Items.size() != size_t(Rows) * size_t(Columns))
        throw EVariantArrayCreateError(SVarArrayCreate);
    auto Data = std::make_unique<Variant::ArrayData>();
    Data->Dims = 2;
    Data->Low[0] = RowLow;
    Data->Low[1] = ColLow;
    Data->Count[0] = Rows;
    Data->Count[1] = Columns;
    Data->Items = std::move(Items);
    Variant Result;
    Result.FType = varArray | varVariant;
    Result.FArray = Data.release();
    return Result;
}

VarTableBuilder::VarTableBuilder(int RowLow, int Rows, int ColLow, int Columns, size_t TextBytes)
{
    if (!TableBoundsValid(RowLow, Rows, ColLow, Columns))
        throw EVariantArrayCreateError(SVarArrayCreate);
    FData = std::make_unique<Variant::ArrayData>();
    FData->Dims = 2;
    FData->Low[0] = RowLow;
    FData->Low[1] = ColLow;
    FData->Count[0] = Rows;
    FData->Count[1] = Columns;
    // The number of elements Finish makes, whether added or filled in as Empty.
    FTotal = size_t(Rows) * size_t(Columns);
    // The elements are added in place: the vector never grows past its
    // first block. The block of texts is filled from its start; what it
    // is not filled with stays untouched.
    FData->Items.reserve(FTotal);
    if (TextBytes > 0) {
        FData->Texts = std::make_unique_for_overwrite<char[]>(TextBytes);
        // Remaining room in the block; AddText lowers it as texts are packed in.
        FTextRoom = TextBytes;
    }
}

void VarTableBuilder::Add(Variant&& Value)
{
    // Checked only in builds with assertions; without them the vector would grow past its reserved
    // block.
    assert(Count() < FTotal && "no more elements than the table has");
    FData->Items.push_back(std::move(Value));
}

void VarTableBuilder::AddText(std::string_view Text)
{
    assert(Count() < FTotal && "no more elements than the table has");
    Variant& Item = FData->Items.emplace_back();
    // With no block, or too little room left, the text gets a block of its own, so a small
    // TextBytes still gives correct values.
    if (!FData->Texts || Text.size() > FTextRoom) {
        Item.SetOwnText(Text);
        return;
    }
    // Texts lie end to end without terminators, each element keeping its length: "ab" then "cde"
    // lie at offsets 0 and 2, and TextBytes becomes 5.
    char* const At = FData->Texts.get() + FData->TextBytes;
    std::memcpy(At, Text.data(), Text.size());
    FData->TextBytes += Text.size();
    FTextRoom -= Text.size();
    Item.FText = At;
    Item.FLength = static_cast<uint32_t>(Text.size());
    Item.FBorrowed = true;
    Item.FType = varString;
}

Variant VarTableBuilder::Finish()
{
    // Elements not added are filled with Empty values up to Rows x Columns.
    while (Count() < FTotal)
        FData->Items.emplace_back();
    Variant Result;
    Result.FType = varArray | varVariant;
    // The array data passes to the result; the builder holds nothing afterwards.
    Result.FArray = FData.release();
    return Result;
}

int VarArrayDimCount(const Variant& V)
{
    return V.Array() ? V.Array()->Dims : 0;
}

int VarArrayLowBound(const Variant& V, int Dim)
{
    if (!V.Array() || Dim < 1 || Dim > V.Array()->Dims)
        throw EVariantInvalidArgError(SVarInvalid);
    return V.Array()->Low[Dim - 1];
}

int VarArrayHighBound(const Variant& V, int Dim)
{
    if (!V.Array() || Dim < 1 || Dim > V.Array()->Dims)
        throw EVariantInvalidArgError(SVarInvalid);
    // A dimension of 0 elements gives Low - 1; the sum fits in int because the bounds were
    // validated when the array was made.
    return V.Array()->Low[Dim - 1] + V.Array()->Count[Dim - 1] - 1;
}

// The dimension count is checked before the indexes, so a wrong count raises
// EVariantInvalidArgError even for indexes that would be in range.
const Variant& Variant::Element(int I, int J, int Dims) const
{
    const ArrayData* const A = Array();
    if (!A || A->Dims != Dims)
        throw EVariantInvalidArgError(SVarInvalid);
    // In Int64 so I - Low cannot overflow int.
    const Int64 Row = Int64(I) - A->Low[0];
    if (Row < 0 || Row >= A->Count[0])
        throw EVariantBadIndexError(SVarArrayBounds);
    if (Dims == 1)
        return A->Items[size_t(Row)];
    const Int64 Col = Int64(J) - A->Low[1];
    if (Col < 0 || Col >= A->Count[1])
        throw EVariantBadIndexError(SVarArrayBounds);
    // Row by row: with low bounds {1, 1} and counts {3, 2}, element [2, 2] is row 1, column 1,
    // item 3.
    return A->Items[size_t(Row * A->Count[1] + Col)];
}

const Variant& Variant::GetElement(int I) const
{
    return Element(I, 0, 1);
}

// Element hands out a const reference; this Variant is not const, so the element is assigned in
// place and its old value replaced.
void Variant::PutElement(int I, const Variant& Value)
{
    const_cast<Variant&>(Element(I, 0, 1)) = Value;
}

void Variant::PutElement(int I, int J, const Variant& Value)
{
    const_cast<Variant&>(Element(I, J, 2)) = Value;
}


// ---- comparison ----------------------------------------------------------------

namespace {

/// The side's value class for comparing numbers.
enum class NumberKind { Integer, Currency, Float };

NumberKind KindOf(TVarType T)
{
    if (IsIntegerVarType(T) || T == varBoolean)
        return NumberKind::Integer;
    if (T == varCurrency)
        return NumberKind::Currency;
    return NumberKind::Float;
}

} // namespace

int Variant::Compare(const Variant& Other) const
{
    const Variant& L = *this;
    const Variant& R = Other;
    // Null is decided before arrays and errors: Null against an array gives -1 rather than
    // raising.
    if (L.FType == varNull || R.FType == varNull) {
        if (L.FType == R.FType)
            return 0;
        return L.FType == varNull ? -1 : 1;
    }
    if (VarIsArray(L) || VarIsArray(R) || L.FType == varError || R.FType == varError)
        CastError(L.FType, R.FType);
    // Two Empty values are equal without conversion.
    if (L.FType == varEmpty && R.FType == varEmpty)
        return 0;
    // Empty, and then a string against another type, take the other side's
    // type.
    if (L.FType == varEmpty)
        return VarAsType(L, R.FType).Compare(R);
    // Empty becomes the other side's zero value: '' against a string, false against a Boolean, 0
    // against a number.
    if (R.FType == varEmpty)
        return L.Compare(VarAsType(R, L.FType));
    // A string against another type is converted to that type: "10" against Integer 9 gives 1.
    // Text that does not convert raises from VarAsType.
    if (IsStringType(L.FType) && !IsStringType(R.FType))
        return VarAsType(L, R.FType).Compare(R);
    if (IsStringType(R.FType) && !IsStringType(L.FType))
        return L.Compare(VarAsType(R, L.FType));
    if (IsStringType(L.FType))
        // Byte-wise, as CompareStr: the bytes unsigned, then the lengths.
        return Sign3(L.Text().compare(R.Text()), 0);
    // FBool compares as 0 and 1, so false < true here, though True is -1 as a number.
    if (L.FType == varBoolean && R.FType == varBoolean)
        return Sign3(int(L.FBool), int(R.FBool));
    const NumberKind LK = KindOf(L.FType);
    const NumberKind RK = KindOf(R.FType);
    // Booleans count as integers against numbers, -1 for True: True against Integer 0 gives -1.
    if (LK == NumberKind::Integer && RK == NumberKind::Integer)
        return Sign3(L.AsInt64(), R.AsInt64());
    // __int128 keeps the scaled integer from overflowing: Integer 3 against Currency 2.5 compares
    // 30000 with 25000 and gives 1.
    if (LK != NumberKind::Float && RK != NumberKind::Float) {
        // Integer against Currency, exactly, in 1/10000.
        const __int128 LRaw = LK == NumberKind::Currency ? __int128(L.FInt)
                                                         : __int128(L.AsInt64()) * Currency::Scale;
        const __int128 RRaw = RK == NumberKind::Currency ? __int128(R.FInt)
                                                         : __int128(R.AsInt64()) * Currency::Scale;
        return Sign3(LRaw, RRaw);
    }
    // Any side of the floating kind, dates included, brings both to double.
    return CompareDoubles(L.AsDouble(), R.AsDouble());
}

// ---- printing ------------------------------------------------------------------

void PrintTo(const Variant& V, std::ostream* Out)
{
    *Out << VarTypeAsText(V.VType()).ToUtf8();
    // An array prints its type and dimension count only, not its elements.
    if (VarIsArray(V)) {
        *Out << " [" << VarArrayDimCount(V) << " dims]";
        return;
    }
    switch (V.VType()) {
    case varEmpty:
    case varNull:
        return;
    // Error values print their code, since AsString raises on varError.
    case varError:
        *Out << " " << V.AsError();
        return;
    default:
        *Out << " " << V.AsString();
        return;
    }
}
