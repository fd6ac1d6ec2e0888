#pragma once

// Variant: a value that carries its own type code, with the runtime's
// conversions between the types and its comparisons. Strings are CP1251
// AnsiStrings; an OLE string (varOleStr) holds the same CP1251 text and
// differs only by its code. A Variant array (VarArrayCreate) holds Variants
// in one or two dimensions with their own bounds, the form in which a
// worksheet's used range is handed over; copying a Variant copies its
// array. A string value holds its text in a block of its own; the string
// elements of a table made with VarTableBuilder hold theirs in one block of
// the table, and a copy taken out of the table holds its own again.
//
// Conversions (AsInteger, AsDouble, ..., VarAsType) follow the runtime:
//   Empty      0, 0.0, false, '' and day 0
//   Null       raises EVariantTypeCastError
//              "Could not convert variant of type (Null) into type (Integer)"
//   Boolean    -1 / 0 as a number, "True" / "False" as text
//   numbers    to integers rounded half to even; out of range raises
//              EVariantOverflowError "Overflow while converting variant of
//              type (Double) into type (Integer)"
//   dates      a number of days; as text DateTimeToStr
//   strings    read with the current FormatSettings: integers (decimal or
//              "$"/"0x" hexadecimal), then floating point; "True"/"False"
//              (any case) as Booleans; dates with StrToDateTime. Text that
//              does not convert raises EVariantTypeCastError
//              "Could not convert variant of type (String) into type (Double)"
//   errors     (varError, a worksheet's #N/A and the like) convert to
//              nothing but themselves
// Type names in the messages are those of VarTypeAsText.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

using TVarType = Word;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

PRICETAGS_EXCEPTION(EVariantTypeCastError, EVariantError);
PRICETAGS_EXCEPTION(EVariantOverflowError, EVariantError);
PRICETAGS_EXCEPTION(EVariantInvalidArgError, EVariantError);
PRICETAGS_EXCEPTION(EVariantBadIndexError, EVariantError);
PRICETAGS_EXCEPTION(EVariantArrayCreateError, EVariantError);

class Variant {
public:
    /// Empty.
    Variant() noexcept;
    Variant(bool V);
    Variant(ShortInt V);
    Variant(Byte V);
    Variant(SmallInt V);
    Variant(Word V);
    Variant(Integer V);
    Variant(LongWord V);
    Variant(Int64 V);
    Variant(float V);
    Variant(double V);
    Variant(Currency V);
    /// A date (varDate); TDate and TTime too.
    Variant(TDateTime V);
    Variant(const AnsiString& V);
    Variant(const char* V);
    /// No pointer becomes a Boolean by accident.
    Variant(const void*) = delete;

    Variant(const Variant& Other);
    Variant(Variant&& Other) noexcept;
    Variant& operator=(const Variant& Other);
    Variant& operator=(Variant&& Other) noexcept;
    ~Variant();

    /// A worksheet error value (varError) with its code.
    [[nodiscard]] static Variant Error(Integer Code);

    /// The type code, varArray | varVariant for an array.
    [[nodiscard]] TVarType VType() const { return FType; }

    /// Conversions as the header tells; each raises on a value that does not
    /// convert.
    [[nodiscard]] Integer AsInteger() const;
    [[nodiscard]] Int64 AsInt64() const;
    [[nodiscard]] double AsDouble() const;
    [[nodiscard]] Currency AsCurrency() const;
    [[nodiscard]] bool AsBoolean() const;
    [[nodiscard]] AnsiString AsString() const;
    [[nodiscard]] TDateTime AsDateTime() const;
    /// The code of a varError value; raises EVariantTypeCastError otherwise.
    [[nodiscard]] Integer AsError() const;

    explicit operator Integer() const { return AsInteger(); }
    explicit operator Int64() const { return AsInt64(); }
    explicit operator double() const { return AsDouble(); }
    explicit operator Currency() const { return AsCurrency(); }
    explicit operator bool() const { return AsBoolean(); }
    explicit operator AnsiString() const { return AsString(); }
    explicit operator TDateTime() const { return AsDateTime(); }

    /// An element of a one- or two-dimensional array, by indexes within the
    /// bounds; raises EVariantBadIndexError "Variant or safe array index out
    /// of bounds" outside them and EVariantInvalidArgError "Invalid argument"
    /// when this is not an array of that many dimensions.
    [[nodiscard]] const Variant& GetElement(int I) const;
    [[nodiscard]] const Variant& GetElement(int I, int J) const
    {
        // Tables are read cell by cell: an index within a two-dimensional
        // array is served here, anything else by the checking path.
        if (const Variant* Item = Item2D(I, J))
            return *Item;
        return Element(I, J, 2);
    }
    void PutElement(int I, const Variant& Value);
    void PutElement(int I, int J, const Variant& Value);
    /// Moves Value into the element, sparing a copy of its text.
    void PutElement(int I, int J, Variant&& Value)
    {
        const_cast<Variant&>(GetElement(I, J)) = std::move(Value);
    }

    /// The text of a string value (varString, varOleStr) as it is held,
    /// without a copy, into Text; false for any other type (Text is then
    /// left as it was). Valid while this Variant lives unchanged.
    [[nodiscard]] bool StringView(std::string_view& Text) const
    {
        if (!IsText())
            return false;
        Text = std::string_view(FText, FLength);
        return true;
    }

    /// Runtime comparison: -1, 0 or 1. Numbers compare by value (integers
    /// exactly, Currency exactly, others as double; dates as days), strings
    /// byte-wise, a string against a number or date as that number
    /// (EVariantTypeCastError when the text is no number), Booleans as
    /// false < true. Empty takes the other side's zero value ('' for a
    /// string). Null equals only Null and is below every other value.
    /// Arrays and error values raise EVariantTypeCastError.
    [[nodiscard]] int Compare(const Variant& Other) const;

    friend bool operator==(const Variant& L, const Variant& R) { return L.Compare(R) == 0; }
    friend bool operator!=(const Variant& L, const Variant& R) { return L.Compare(R) != 0; }
    friend bool operator<(const Variant& L, const Variant& R) { return L.Compare(R) < 0; }
    friend bool operator<=(const Variant& L, const Variant& R) { return L.Compare(R) <= 0; }
    friend bool operator>(const Variant& L, const Variant& R) { return L.Compare(R) > 0; }
    friend bool operator>=(const Variant& L, const Variant& R) { return L.Compare(R) >= 0; }

private:
    friend Variant VarAsType(const Variant& V, TVarType VarType);
    friend Variant VarArrayCreate(std::initializer_list<int> Bounds, TVarType VarType);
    friend Variant VarArrayOfRows(int RowLow, int Rows, int ColLow, int Columns,
                                  std::vector<Variant>&& Items);
    friend int VarArrayDimCount(const Variant& V);
    friend int VarArrayLowBound(const Variant& V, int Dim);
    friend int VarArrayHighBound(const Variant& V, int Dim);
    friend Variant Null();
    friend class VarTableBuilder;
    struct ArrayData;

    /// The value rounded half to even into [Lo, Hi]; To names the target
    /// type in the messages.
    [[nodiscard]] Int64 IntegerValue(TVarType To, Int64 Lo, Int64 Hi) const;
    [[nodiscard]] const Variant& Element(int I, int J, int Dims) const;
    /// The element [I, J] of a two-dimensional array; null when this is no
    /// such array or an index is outside its bounds.
    [[nodiscard]] const Variant* Item2D(int I, int J) const;
    void Clear() noexcept;
    /// Empty again after its text and array were moved elsewhere.
    void Vacate() noexcept;
    /// A string value (varString, varOleStr): FText and FLength hold its
    /// text.
    [[nodiscard]] bool IsText() const noexcept { return FType == varString || FType == varOleStr; }
    /// The text of a string value as it is held; '' for any other value.
    [[nodiscard]] std::string_view Text() const noexcept
    {
        return IsText() ? std::string_view(FText, FLength) : std::string_view();
    }
    /// Makes this Empty value a string of its own copy of Text.
    void SetOwnText(std::string_view Text);
    /// Takes the fields of Other, which is left Empty, into this Empty
    /// value; a text borrowed from a table becomes a copy of its own.
    void TakeOver(Variant& Other) noexcept;
    /// Frees what this value owns (an array, a text of its own); the
    /// fields are left as they were.
    void Release() noexcept
    {
        if (FType & varArray)
            FreeArray(FArray);
        else if (IsText() && !FBorrowed)
            delete[] FText;
    }

    /// The elements of an array value; null for any other value.
    [[nodiscard]] ArrayData* Array() const noexcept { return FType & varArray ? FArray : nullptr; }
    /// Frees an array's elements; out of line, so that the destructor of
    /// the elements, which it calls, stays inline.
    static void FreeArray(ArrayData* Array) noexcept;
    /// A copy of an array whose string elements that lie in its block of
    /// texts lie in the copy's.
    static ArrayData* CopyArray(const ArrayData& Array);

    TVarType FType = varEmpty;
    /// A string value whose text lies in the block of texts of the table it
    /// is an element of, not its own. Such a value is only ever an element
    /// of its table (elements are handed out as const references): a copy
    /// of it holds a text of its own.
    bool FBorrowed = false;
    /// The length of a string value's text in bytes.
    uint32_t FLength = 0;
    union {
        Int64 FInt = 0;
        double FDouble;
        bool FBool;
        /// An array value's elements, owned; only while FType has varArray.
        ArrayData* FArray;
        /// A string value's text, FLength bytes: a block of its own
        /// (new[]), null for '', or a part of its table's block.
        const char* FText;
    };
};

/// An array's bounds and elements, row by row for two dimensions, and the
/// block that holds the texts of string elements that borrow theirs.
struct Variant::ArrayData {
    int Dims = 0;
    int Low[2] = {0, 0};
    int Count[2] = {0, 0};
    std::vector<Variant> Items;
    std::unique_ptr<char[]> Texts;
    size_t TextBytes = 0;
};

// A worksheet's used range is a table of hundreds of thousands of cells,
// made, read and dropped on every import.
static_assert(sizeof(Variant) == 16, "a table cell is kept small");

// Moves and destruction are inline: a table of cells makes and drops a
// great many values.

inline Variant::Variant(Variant&& Other) noexcept
{
    TakeOver(Other);
}

inline Variant& Variant::operator=(Variant&& Other) noexcept
{
    if (this == &Other)
        return *this;
    Variant Old;
    Old.TakeOver(*this);
    TakeOver(Other);
    // Freed last, as Old goes: Other may be one of its elements.
    return *this;
}

inline void Variant::TakeOver(Variant& Other) noexcept
{
    // Fields of an Empty value: nothing of its own to free.
    FType = Other.FType;
    FBorrowed = Other.FBorrowed;
    FLength = Other.FLength;
    FInt = Other.FInt;
    Other.Vacate();
    // A text moved out of its table leaves the table's block: the value
    // may outlive it. Elements are handed out as const references, so
    // only a cast moves one out, and a small text it is.
    if (FBorrowed) {
        const TVarType Type = FType;
        SetOwnText(Text());
        FType = Type;
    }
}

inline Variant::~Variant()
{
    Release();
}

inline void Variant::Vacate() noexcept
{
    // The text and the array have been moved out: they are no longer this
    // value's.
    FType = varEmpty;
    FBorrowed = false;
    FLength = 0;
    FInt = 0;
}

inline const Variant* Variant::Item2D(int I, int J) const
{
    const ArrayData* const A = Array();
    if (!A || A->Dims != 2)
        return nullptr;
    // Unsigned, so an index below the low bound is out of range too.
    const auto Row = static_cast<uint64_t>(Int64(I) - A->Low[0]);
    const auto Col = static_cast<uint64_t>(Int64(J) - A->Low[1]);
    if (Row >= uint64_t(A->Count[0]) || Col >= uint64_t(A->Count[1]))
        return nullptr;
    return &A->Items[size_t(Row * uint64_t(A->Count[1]) + Col)];
}

/// The type code.
[[nodiscard]] inline TVarType VarType(const Variant& V) { return V.VType(); }
[[nodiscard]] inline bool VarIsEmpty(const Variant& V) { return V.VType() == varEmpty; }
[[nodiscard]] inline bool VarIsNull(const Variant& V) { return V.VType() == varNull; }
/// Empty or Null.
[[nodiscard]] inline bool VarIsClear(const Variant& V) { return VarIsEmpty(V) || VarIsNull(V); }
/// An integer type (smallint, integer, shortint, byte, word, longword,
/// int64), a Boolean, or a floating type (single, double, currency). Dates
/// are not numeric.
[[nodiscard]] bool VarIsNumeric(const Variant& V);
/// varString or varOleStr.
[[nodiscard]] bool VarIsStr(const Variant& V);
/// A type code of the integer family: smallint, integer, shortint, byte,
/// word, longword, int64 (not Boolean).
[[nodiscard]] bool IsIntegerVarType(TVarType T);
/// A type code of the floating family: single, double, currency (not date).
[[nodiscard]] bool IsFloatVarType(TVarType T);
[[nodiscard]] inline bool VarIsArray(const Variant& V) { return (V.VType() & varArray) != 0; }

/// The value as text; Null (and Empty) give ''. Other conversions as AsString.
[[nodiscard]] AnsiString VarToStr(const Variant& V);
/// The value as text, Default for Null (Empty gives '').
[[nodiscard]] AnsiString VarToStrDef(const Variant& V, const AnsiString& Default);
/// V converted to the type code VarType (a simple type, not an array);
/// Empty and Null stay themselves when asked for themselves, and a Null
/// asked for anything else raises.
[[nodiscard]] Variant VarAsType(const Variant& V, TVarType VarType);
/// "Empty", "Null", "Smallint", "Integer", "Single", "Double", "Currency",
/// "Date", "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown",
/// "ShortInt", "Byte", "Word", "LongWord", "Int64", "String"; "Array " +
/// the element type for an array; "$" + 4 hex digits for an unknown code.
[[nodiscard]] AnsiString VarTypeAsText(TVarType VarType);

/// The Empty value.
[[nodiscard]] inline Variant Unassigned() { return Variant(); }
/// The Null value.
[[nodiscard]] Variant Null();

/// A Variant array of Variants (VarType must be varVariant) with one or two
/// dimensions, given as low and high bound pairs: {1, Rows, 1, Cols}. Every
/// element starts Empty. Raises EVariantArrayCreateError "Error creating
/// variant or safe array" for another element type, an odd bound count, a
/// third dimension, a high bound below low bound - 1, or more elements than
/// the largest worksheet has cells (65536 x 256).
[[nodiscard]] Variant VarArrayCreate(std::initializer_list<int> Bounds, TVarType VarType);
/// A two-dimensional array made element by element, row by row, whose
/// string elements keep their texts in one block of the array instead of
/// one allocation each: a worksheet's used range has hundreds of thousands
/// of cells. What the elements are and how the array behaves is as
/// VarArrayOfRows makes it.
class VarTableBuilder {
public:
    /// Room for Rows x Columns elements and TextBytes bytes of their texts.
    /// Raises EVariantArrayCreateError for the bounds VarArrayOfRows
    /// refuses.
    VarTableBuilder(int RowLow, int Rows, int ColLow, int Columns, size_t TextBytes);
    VarTableBuilder(const VarTableBuilder&) = delete;
    VarTableBuilder& operator=(const VarTableBuilder&) = delete;

    /// Elements added so far.
    [[nodiscard]] size_t Count() const { return FData->Items.size(); }
    /// Adds the next element; no more than Rows x Columns in all.
    void Add(Variant&& Value);
    /// Adds the next element, a string (varString) of Text: in the array's
    /// block while the block has room, else in a block of its own.
    void AddText(std::string_view Text);
    /// The array, the elements not added Empty; the builder is spent.
    [[nodiscard]] Variant Finish();

private:
    std::unique_ptr<Variant::ArrayData> FData;
    size_t FTotal = 0;
    /// Bytes of the block of texts not filled yet.
    size_t FTextRoom = 0;
};

/// A two-dimensional array as VarArrayCreate({RowLow, RowLow + Rows - 1,
/// ColLow, ColLow + Columns - 1}, varVariant) makes it, whose elements are
/// Items, row by row, taken over without a copy: a table built in one pass
/// needs no Empty elements first. Raises EVariantArrayCreateError as
/// VarArrayCreate does, and when Items holds other than Rows x Columns
/// values (Items is then left as it was).
[[nodiscard]] Variant VarArrayOfRows(int RowLow, int Rows, int ColLow, int Columns,
                                     std::vector<Variant>&& Items);
/// 0 when V is not an array.
[[nodiscard]] int VarArrayDimCount(const Variant& V);
/// Bounds of dimension Dim (1-based); raise EVariantInvalidArgError
/// "Invalid argument" for a non-array or a dimension it does not have.
[[nodiscard]] int VarArrayLowBound(const Variant& V, int Dim);
[[nodiscard]] int VarArrayHighBound(const Variant& V, int Dim);

/// Prints the type and value (test failure messages).
void PrintTo(const Variant& V, std::ostream* Out);
