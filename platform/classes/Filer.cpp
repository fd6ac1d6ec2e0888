/*
 * Writes and reads a binary component stream: a four-byte signature, then for each component a
 * class name, a name, a property list closed by vaNull and a child list closed by vaNull. Every
 * value starts with a one-byte TValueType tag that fixes how many bytes follow. TWriter walks the
 * published properties and leaves out any equal to the ancestor's value or to the declared
 * default; it writes nested persistents under a dotted prefix held in FPropPath. TReader reads the
 * same layout back and follows dotted paths to nested objects. It holds component references as
 * fixups until the whole root has been read, and refuses nesting beyond MaxDepth and lengths
 * beyond the bytes left. ReadRootComponent runs inside a LoadingScope and frees the children it
 * created when the read fails.
 */
#include "platform/classes/Filer.h"

#include "platform/classes/Collection.h"
#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"
#include "platform/classes/UpdateScope.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char* const SInvalidImage = "Invalid stream format";
const char* const SInvalidPropertyValue = "Invalid property value";
const char* const SInvalidPropertyPath = "Invalid property path";
const char* const SUnknownProperty = "Property %s does not exist";
const char* const SPropertyException = "Error reading %s%s%s: %s";

/// Lists, collections and components nested deeper than this are refused:
/// the reader recurses once per level.
constexpr int MaxDepth = 256;

// ---- 10-byte extended reals --------------------------------------------------

/// The 80-bit extended form of Value (sign, 15-bit exponent biased by 16383,
/// 64-bit mantissa with its integer bit), little-endian.
void DoubleToExtended(double Value, uint8_t Out[10])
{
    // Copying the bits with memcpy reinterprets the double without breaking aliasing rules; bit 63
    // is the sign, which becomes bit 15 of the sign-and-exponent word.
    uint64_t Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    const uint16_t Sign = (Bits >> 63) ? 0x8000 : 0;
    // This is the 11-bit biased exponent. 0x7FF marks infinities and NaNs, and 0 marks zeros and
    // subnormals.
    const int Exp = static_cast<int>((Bits >> 52) & 0x7FF);
    uint64_t Frac = Bits & ((uint64_t(1) << 52) - 1);
    // A zero double leaves both of these at zero, so only its sign survives in the output.
    uint16_t Exp80 = 0;
    uint64_t Mant = 0;
    if (Exp == 0x7FF) {
        // Infinities and NaNs keep their fraction bits.
        Exp80 = 0x7FFF;
        // Shifting left by 11 lifts the 52 fraction bits to just below the explicit integer bit at
        // bit 63.
        Mant = (uint64_t(1) << 63) | (Frac << 11);
    } else if (Exp == 0) {
        if (Frac != 0) {
            // A subnormal double is a normal extended number.
            int Shift = 0;
            // The loop shifts until the hidden-bit position 52 is set, and each shift lowers the
            // exponent by one. Example: Frac = 1 (2^-1074) needs 52 shifts, so Exp80 = 1 - 1023 -
            // 52 + 16383 = 15309, which is exactly 2^-1074 in extended form.
            while (!(Frac & (uint64_t(1) << 52))) {
                Frac <<= 1;
                ++Shift;
            }
            Exp80 = static_cast<uint16_t>(1 - 1023 - Shift + 16383);
            // Bit 52 is now set, and the shift by 11 moves it to bit 63 as the explicit integer
            // bit.
            Mant = Frac << 11;
        }
    } else {
        // Here the exponent is rebiased from 1023 to 16383. Example: 1.0 has Exp = 1023, which
        // gives Exp80 = 0x3FFF and Mant = 1 << 63.
        Exp80 = static_cast<uint16_t>(Exp - 1023 + 16383);
        Mant = (uint64_t(1) << 63) | (Frac << 11);
    }
    // Bytes 0 to 7 hold the mantissa and bytes 8 and 9 hold the sign with the exponent.
    std::memcpy(Out, &Mant, 8);
    const uint16_t SE = Sign | Exp80;
    std::memcpy(Out + 8, &SE, 2);
}

/// The double nearest to an 80-bit extended real (beyond the double range:
/// an infinity or zero of its sign).
double ExtendedToDouble(const uint8_t In[10])
{
    uint64_t Mant;
    uint16_t SE;
    std::memcpy(&Mant, In, 8);
    std::memcpy(&SE, In + 8, 2);
    const bool Negative = SE & 0x8000;
    const int Exp = SE & 0x7FFF;
    double Result;
    // Shifting the mantissa left drops the integer bit, so only nonzero fraction bits give a NaN
    // and a bare integer bit gives an infinity.
    if (Exp == 0x7FFF)
        Result = (Mant << 1) ? std::nan("") : INFINITY;
    else
        Result = std::ldexp(static_cast<double>(Mant), Exp - 16383 - 63);
    return Negative ? -Result : Result;
}

bool IsCurrencyType(const TTypeInfo* Type)
{
    // Currency floats get their own vaCurrency tag, which holds the scaled integer instead of a
    // float.
    return Type->FloatType == ftCurr;
}

bool IsDateType(const TTypeInfo* Type)
{
    // Date types are recognised by type name only, without regard to case.
    return SameText(Type->Name, "TDateTime") || SameText(Type->Name, "TDate") ||
           SameText(Type->Name, "TTime");
}

/// The owned component of Root named Name, Root itself by its own name,
/// or null.
TComponent* FindNamed(TComponent* Root, const AnsiString& Name)
{
    // An empty name never matches, so unnamed components can never be the target of a reference.
    if (!Root || Name.IsEmpty())
        return nullptr;
    // The root's own name is checked first, so a reference to the root itself resolves.
    if (SameText(Root->Name(), Name))
        return Root;
    return Root->FindComponent(Name);
}

/// True when both collections write the same bytes.
bool CollectionsEqual(TCollection* A, TCollection* B)
{
    // Counts are compared first, which spares writing both collections when they obviously differ.
    if (A->Count() != B->Count())
        return false;
    // Each collection is written into its own memory stream, and equal bytes count as equal
    // collections, ancestors and defaults included.
    TMemoryStream SA;
    TMemoryStream SB;
    TWriter WA(&SA);
    TWriter WB(&SB);
    WA.WriteCollection(A);
    WB.WriteCollection(B);
    return SA.Size() == SB.Size() &&
           std::memcmp(SA.Memory(), SB.Memory(), static_cast<size_t>(SA.Size())) == 0;
}

/// A signed integer of sizeof(T) bytes in the stream's (little-endian)
/// order, widened.
template <class T>
Int64 ReadSigned(TStream& Stream)
{
    T V;
    Stream.ReadBuffer(&V, sizeof V);
    // The value read as T is sign-extended on return, so a vaInt8 byte 0xFF reads as -1.
    return V;
}

/// Refuses a count of two-byte characters that the rest of the stream
/// cannot hold, before anything is allocated or skipped for it.
void CheckWideChars(TStream& Stream, int32_t Chars)
{
    // Each character takes two bytes, so the count may be at most half the bytes left. Example: 10
    // bytes left allow at most 5 characters.
    if (Chars > (Stream.Size() - Stream.Position()) / 2)
        throw EReadError(SReadError);
}

} // namespace

// ---- TWriter -----------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TWriter)

TWriter::TWriter(TStream* Stream) : FStream(Stream) {}

TWriter::~TWriter() = default;

void TWriter::WriteBytes(const void* Data, int Count)
{
    // All writer output passes through here into the stream.
    FStream->WriteBuffer(Data, Count);
}

void TWriter::WriteValue(TValueType Value)
{
    const uint8_t B = Value;
    WriteBytes(&B, 1);
}

void TWriter::WriteSignature()
{
    // The signature opens every stream, and ReadSignature checks the same four bytes.
    WriteBytes(FilerSignature, 4);
}

void TWriter::WriteListBegin()
{
    // Property lists, child lists and collection items all open with vaList or go straight to
    // their entries. Each one closes with vaNull.
    WriteValue(vaList);
}

void TWriter::WriteListEnd()
{
    WriteValue(vaNull);
}

// WriteStr writes only a one-byte length and the bytes, with no tag. It is used for class names,
// component names, property names and set element names.
void TWriter::WriteStr(const AnsiString& Value)
{
    // Short strings hold at most 255 bytes; names are identifiers.
    const int Len = std::min(Value.Length(), 255);
    const uint8_t L = static_cast<uint8_t>(Len);
    WriteBytes(&L, 1);
    WriteBytes(Value.c_str(), Len);
}

void TWriter::WriteInteger(Int64 Value)
{
    // The smallest of the four widths that holds the value is chosen. Example: 127 takes vaInt8
    // plus one byte, 200 takes vaInt16 plus two, and 70000 takes vaInt32 plus four.
    if (Value >= -128 && Value <= 127) {
        WriteValue(vaInt8);
        const int8_t V = static_cast<int8_t>(Value);
        WriteBytes(&V, 1);
    } else if (Value >= -32768 && Value <= 32767) {
        WriteValue(vaInt16);
        const int16_t V = static_cast<int16_t>(Value);
        WriteBytes(&V, 2);
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        WriteValue(vaInt32);
        const int32_t V = static_cast<int32_t>(Value);
        WriteBytes(&V, 4);
    } else {
        WriteValue(vaInt64);
        const int64_t V = Value;
        WriteBytes(&V, 8);
    }
}

void TWriter::WriteBoolean(bool Value)
{
    WriteValue(Value ? vaTrue : vaFalse);
}

void TWriter::WriteWideString(const std::u16string& Value)
{
    WriteValue(vaWString);
    // The length counts UTF-16 code units. Each unit is written low byte first, so the layout does
    // not depend on the host's byte order.
    const int32_t L = static_cast<int32_t>(Value.size());
    WriteBytes(&L, 4);
    for (char16_t C : Value) {
        const uint8_t Pair[2] = {static_cast<uint8_t>(C & 0xFF), static_cast<uint8_t>(C >> 8)};
        WriteBytes(Pair, 2);
    }
}

void TWriter::WriteChar(char Value)
{
    // A char is stored as a one-character string, and ReadChar insists on exactly one character.
    WriteString(AnsiString(&Value, 1));
}

void TWriter::WriteString(const AnsiString& Value)
{
    const int Len = Value.Length();
    // Example: a 300-byte value becomes vaLString, the 4-byte length 300 and the bytes, while 255
    // bytes still fit the short vaString form.
    if (Len <= 255) {
        WriteValue(vaString);
        const uint8_t L = static_cast<uint8_t>(Len);
        WriteBytes(&L, 1);
    } else {
        WriteValue(vaLString);
        const int32_t L = Len;
        WriteBytes(&L, 4);
    }
    WriteBytes(Value.c_str(), Len);
}

void TWriter::WriteIdent(const AnsiString& Ident)
{
    // These four identifiers have tags of their own, so ReadIdent returns them in fixed spelling
    // whatever case was written.
    if (SameText(Ident, "False"))
        return WriteValue(vaFalse);
    if (SameText(Ident, "True"))
        return WriteValue(vaTrue);
    if (SameText(Ident, "Null"))
        return WriteValue(vaNull);
    if (SameText(Ident, "nil"))
        return WriteValue(vaNil);
    WriteValue(vaIdent);
    WriteStr(Ident);
}

void TWriter::WriteFloat(double Value)
{
    uint8_t Ext[10];
    // Plain doubles are always stored as 10-byte extended reals.
    DoubleToExtended(Value, Ext);
    WriteValue(vaExtended);
    WriteBytes(Ext, 10);
}

void TWriter::WriteSingle(float Value)
{
    WriteValue(vaSingle);
    WriteBytes(&Value, 4);
}

void TWriter::WriteCurrency(Currency Value)
{
    WriteValue(vaCurrency);
    // The currency is stored as its raw scaled integer, so no rounding happens on the way.
    const int64_t V = Value.Raw();
    WriteBytes(&V, 8);
}

void TWriter::WriteDate(double Value)
{
    WriteValue(vaDate);
    WriteBytes(&Value, 8);
}

// Each set bit from 0 to 63 is written as the name of that element, and an empty name ends the
// set. Example: Bits = 0b101 writes the names of ordinals 0 and 2, then an empty string.
void TWriter::WriteSet(const TTypeInfo* SetType, Int64 Bits)
{
    WriteValue(vaSet);
    const TTypeInfo* Comp = SetType->CompType;
    for (int I = 0; I < 64; ++I) {
        if (!((static_cast<uint64_t>(Bits) >> I) & 1))
            continue;
        WriteStr(GetEnumName(Comp, I));
    }
    WriteStr("");
}

void TWriter::WritePropName(const AnsiString& Name)
{
    // The prefix collected for nested persistents goes before the name, for instance "Font."
    // before "Name".
    WriteStr(FPropPath + Name);
}

void TWriter::DefineProperty(const AnsiString& Name, TReaderProc /*ReadData*/,
                             TWriterProc WriteData, bool HasData)
{
    // A defined property appears only when its owner says it has data and gives a writing
    // procedure; that procedure writes the value right after the name.
    if (!HasData || !WriteData)
        return;
    WritePropName(Name);
    WriteData(this);
}

void TWriter::DefineBinaryProperty(const AnsiString& Name, TStreamProc /*ReadData*/,
                                   TStreamProc WriteData, bool HasData)
{
    if (!HasData || !WriteData)
        return;
    WritePropName(Name);
    // The data is gathered in memory first, so its size is known before the 4-byte length is
    // written.
    TMemoryStream Data;
    WriteData(&Data);
    WriteValue(vaBinary);
    const int32_t Size = static_cast<int32_t>(Data.Size());
    WriteBytes(&Size, 4);
    WriteBytes(Data.Memory(), Size);
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop,
                            TPersistent* AncestorObj)
{
    const TTypeInfo* Type = Prop.PropType;
    switch (Type->Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet: {
        // With an ancestor, a value equal to the ancestor's is left out. Without one, a value is
        // left out only when it equals a declared default; for example Tag, declared with default
        // 0, is not written when it is 0.
        const Int64 Value = GetOrdProp(Instance, &Prop);
        if (AncestorObj) {
            if (Value == GetOrdProp(AncestorObj, &Prop))
                return;
        } else if (Prop.Default != NoDefault && Value == Prop.Default) {
            return;
        }
        WritePropName(Prop.Name);
        if (Type->Kind == tkInteger)
            WriteInteger(Value);
        else if (Type->Kind == tkChar)
            WriteChar(static_cast<char>(Value));
        else if (Type->Kind == tkEnumeration)
            WriteIdent(GetEnumName(Type, static_cast<int>(Value)));
        else
            WriteSet(Type, Value);
        return;
    }
    case tkInt64: {
        const Int64 Value = GetInt64Prop(Instance, &Prop);
        // Int64, float and string properties declare no default here, so without an ancestor zero
        // or empty is the value left out.
        if (AncestorObj ? Value == GetInt64Prop(AncestorObj, &Prop) : Value == 0)
            return;
        WritePropName(Prop.Name);
        WriteInteger(Value);
        return;
    }
    case tkFloat: {
        const double Value = GetFloatProp(Instance, &Prop);
        if (AncestorObj ? Value == GetFloatProp(AncestorObj, &Prop) : Value == 0)
            return;
        WritePropName(Prop.Name);
        // The tag follows the float type: currency, then date by type name, then single, and
        // otherwise extended.
        if (IsCurrencyType(Type))
            WriteCurrency(Currency(Value));
        else if (IsDateType(Type))
            WriteDate(Value);
        else if (Type->FloatType == ftSingle)
            WriteSingle(static_cast<float>(Value));
        else
            WriteFloat(Value);
        return;
    }
    case tkString:
    case tkLString:
    case tkWString: {
        const AnsiString Value = GetStrProp(Instance, &Prop);
        if (AncestorObj ? Value == GetStrProp(AncestorObj, &Prop) : Value.IsEmpty())
            return;
        WritePropName(Prop.Name);
        WriteString(Value);
        return;
    }
    case tkClass: {
        TObject* Value = GetObjectProp(Instance, &Prop);
        TObject* AncValue = AncestorObj ? GetObjectProp(AncestorObj, &Prop) : nullptr;
        // Nil is written only to override an ancestor that holds an object; otherwise a missing
        // object leaves no trace.
        if (!Value) {
            if (AncValue) {
                WritePropName(Prop.Name);
                WriteValue(vaNil);
            }
            return;
        }
        if (Value->InheritsFrom(ClassOf<TComponent>())) {
            // A reference to another component: its name, qualified by its
            // owner when the owner is not the root being written.
            auto* Comp = static_cast<TComponent*>(Value);
            // A component without a name cannot be found again by name, so no reference is written
            // for it.
            if (Comp->Name().IsEmpty())
                return;
            auto* AncComp = static_cast<TComponent*>(AncValue);
            if (AncComp && SameText(AncComp->Name(), Comp->Name()))
                return;
            AnsiString Ref = Comp->Name();
            // Example: a component Button owned by Frame, when Frame is not the root, is written
            // as "Frame.Button", and ResolveFixups splits it again at the first dot.
            if (Comp->Owner() && Comp->Owner() != Root() && !Comp->Owner()->Name().IsEmpty())
                Ref = Comp->Owner()->Name() + "." + Ref;
            WritePropName(Prop.Name);
            WriteIdent(Ref);
            return;
        }
        if (Value->InheritsFrom(ClassOf<TCollection>())) {
            auto* Coll = static_cast<TCollection*>(Value);
            // A collection equal to the ancestor's is left out; without an ancestor collection,
            // only an empty one is left out.
            if (AncValue && AncValue->InheritsFrom(ClassOf<TCollection>())) {
                if (CollectionsEqual(Coll, static_cast<TCollection*>(AncValue)))
                    return;
            } else if (Coll->Count() == 0) {
                return;
            }
            WritePropName(Prop.Name);
            WriteCollection(Coll);
            return;
        }
        // Objects that are not persistent have no properties to stream.
        if (!Value->InheritsFrom(ClassOf<TPersistent>()))
            return;
        // A nested persistent: its properties under "Name.".
        const AnsiString SavedPath = FPropPath;
        // Both the path and the ancestor are restored on the normal path and on the throwing path,
        // so the properties that follow are named and compared as before.
        FPropPath = FPropPath + Prop.Name + ".";
        TPersistent* SavedAncestor = Ancestor();
        auto* AncPers = AncValue && AncValue->InheritsFrom(ClassOf<TPersistent>())
                            ? static_cast<TPersistent*>(AncValue)
                            : nullptr;
        SetAncestor(AncPers);
        try {
            WriteProperties(static_cast<TPersistent*>(Value));
        } catch (...) {
            FPropPath = SavedPath;
            SetAncestor(SavedAncestor);
            throw;
        }
        FPropPath = SavedPath;
        SetAncestor(SavedAncestor);
        return;
    }
    case tkMethod:
        // Handlers are bound in code, never by name from a stream.
        return;
    case tkUnknown:
    case tkVariant:
    case tkArray:
    case tkRecord:
    case tkInterface:
    case tkWChar:
    case tkDynArray:
        return;
    }
}

void TWriter::WriteProperties(TPersistent* Instance)
{
    // The ancestor is taken once here, because nested calls in WriteProperty change it and put it
    // back.
    TPersistent* AncestorObj = Ancestor();
    for (PPropInfo Prop : GetPropList(Instance)) {
        if (!Prop->Readable())
            continue;
        // Read-only properties are written only when they hold an object
        // whose own properties can be set (a font, a collection).
        if (!Prop->Writable() && Prop->PropType->Kind != tkClass)
            continue;
        if (!IsStoredProp(Instance, Prop))
            continue;
        WriteProperty(Instance, *Prop, AncestorObj);
    }
    // After the published properties, the instance's DefineProperties hook may add more through
    // DefineProperty and DefineBinaryProperty.
    TFiler::CallDefineProperties(Instance, this);
}

void TWriter::WriteCollection(TCollection* Value)
{
    // Items are written with an empty path and no ancestor, so their properties are compared with
    // defaults and are not prefixed by the owner's path.
    WriteValue(vaCollection);
    TPersistent* SavedAncestor = Ancestor();
    const AnsiString SavedPath = FPropPath;
    FPropPath = "";
    SetAncestor(nullptr);
    try {
        for (int I = 0; I < Value->Count(); ++I) {
            WriteListBegin();
            WriteProperties(Value->Items(I));
            WriteListEnd();
        }
    } catch (...) {
        SetAncestor(SavedAncestor);
        FPropPath = SavedPath;
        throw;
    }
    SetAncestor(SavedAncestor);
    FPropPath = SavedPath;
    WriteListEnd();
}

void TWriter::WriteComponentAgainst(TComponent* Component, TComponent* AncestorComp)
{
    /// Marks the component csWriting while it is written.
    struct WritingScope {
        TComponent* C;
        explicit WritingScope(TComponent* Comp) : C(Comp)
        {
            C->SetComponentState(C->ComponentState().Include(csWriting));
        }
        ~WritingScope() { C->SetComponentState(C->ComponentState().Exclude(csWriting)); }
    } Writing(Component);

    TPersistent* SavedAncestor = Ancestor();
    SetAncestor(AncestorComp);
    try {
        // A byte whose high nibble is 0xF0 is the prefix that ReadPrefix recognises, and the flag
        // bits sit in its low bits.
        if (AncestorComp)
            WriteValue(static_cast<TValueType>(0xF0 | (1 << ffInherited)));
        // The order of class, name, properties, vaNull, children and vaNull is the order
        // ReadComponent and ReadRootComponent expect.
        WriteStr(Component->ClassName());
        WriteStr(Component->Name());
        WriteProperties(Component);
        WriteListEnd();
        // The base GetChildren yields owned components only when it is given the component itself
        // as root, so by default only the root's children are written.
        Component->GetChildren(
            [this](TComponent* Child) {
                // A child's ancestor is looked up by name in the ancestor root and dropped when
                // its class differs; in that case the child is written against defaults.
                TComponent* AncChild =
                    FAncestorRoot ? FindNamed(FAncestorRoot, Child->Name()) : nullptr;
                if (AncChild && AncChild->ClassType() != Child->ClassType())
                    AncChild = nullptr;
                WriteComponentAgainst(Child, AncChild);
            },
            Root());
        WriteListEnd();
    } catch (...) {
        SetAncestor(SavedAncestor);
        throw;
    }
    SetAncestor(SavedAncestor);
}

void TWriter::WriteComponent(TComponent* Component)
{
    // Only the ancestor root's own components and the root itself are looked up, by name.
    TComponent* AncChild = FAncestorRoot ? FindNamed(FAncestorRoot, Component->Name()) : nullptr;
    WriteComponentAgainst(Component, AncChild);
}

void TWriter::WriteRootComponent(TComponent* Root)
{
    // With no ancestor, every property is compared with its default.
    WriteDescendent(Root, nullptr);
}

void TWriter::WriteDescendent(TComponent* ARoot, TComponent* AAncestor)
{
    // The root is set first, because references to components owned by the root are then written
    // without an owner prefix.
    SetRoot(ARoot);
    FAncestorRoot = AAncestor;
    WriteSignature();
    WriteComponentAgainst(ARoot, AAncestor);
    FAncestorRoot = nullptr;
}

// ---- TReader -----------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TReader)

TReader::TReader(TStream* Stream) : FStream(Stream) {}

TReader::~TReader() = default;

void TReader::ReadBytes(void* Data, int Count)
{
    FStream->ReadBuffer(Data, Count);
}

uint8_t TReader::ReadByte()
{
    uint8_t B;
    ReadBytes(&B, 1);
    return B;
}

// Example: with 4 bytes left after the length field, a length of 5 is refused before any buffer is
// sized for it.
int32_t TReader::ReadLength()
{
    int32_t Len;
    ReadBytes(&Len, 4);
    // A length past the end of the stream can only come from damage; refuse
    // it before allocating.
    if (Len < 0 || Len > FStream->Size() - FStream->Position())
        throw EReadError(SReadError);
    return Len;
}

void TReader::InvalidValue()
{
    throw EReadError(SInvalidPropertyValue);
}

void TReader::ReadSignature()
{
    char Sig[4];
    // Read is used instead of ReadBytes so that a stream shorter than four bytes also reports an
    // invalid image.
    if (FStream->Read(Sig, 4) != 4 || std::memcmp(Sig, FilerSignature, 4) != 0)
        throw EReadError(SInvalidImage);
}

TValueType TReader::ReadValue()
{
    const uint8_t B = ReadByte();
    // Any byte above vaUTF8String's value is refused here, so the switches below only ever see
    // known tags.
    if (B > vaUTF8String)
        throw EReadError(SInvalidImage);
    return static_cast<TValueType>(B);
}

TValueType TReader::NextValue()
{
    const TValueType V = ReadValue();
    // Peeks at the tag: it reads the tag and steps back one byte, so the next read sees the same
    // tag.
    FStream->Seek(-1, soCurrent);
    return V;
}

void TReader::CheckValue(TValueType Expected)
{
    if (ReadValue() != Expected) {
        // The wrong value is stepped back to and skipped as a whole before the error is raised.
        FStream->Seek(-1, soCurrent);
        SkipValue();
        InvalidValue();
    }
}

void TReader::ReadListBegin()
{
    CheckValue(vaList);
}

void TReader::ReadListEnd()
{
    CheckValue(vaNull);
}

bool TReader::EndOfList()
{
    uint8_t B;
    // This peeks at the raw byte without checking the tag; running out of stream raises a read
    // error instead of looping.
    if (FStream->Read(&B, 1) != 1)
        throw EReadError(SReadError);
    FStream->Seek(-1, soCurrent);
    return B == vaNull;
}

AnsiString TReader::ReadStr()
{
    // ReadStr reads an untagged string with a one-byte length, at most 255 bytes; a length of 0
    // gives an empty string.
    const int Len = ReadByte();
    AnsiString S;
    S.SetLength(Len);
    if (Len > 0)
        ReadBytes(S.Data(), Len);
    return S;
}

Int64 TReader::ReadInt64()
{
    // Any of the four integer widths is accepted and widened to 64 bits.
    switch (ReadValue()) {
    case vaInt8:
        return ReadSigned<int8_t>(*FStream);
    case vaInt16:
        return ReadSigned<int16_t>(*FStream);
    case vaInt32:
        return ReadSigned<int32_t>(*FStream);
    case vaInt64:
        return ReadSigned<int64_t>(*FStream);
    default:
        InvalidValue();
    }
}

Integer TReader::ReadInteger()
{
    const Int64 V = ReadInt64();
    // Example: a vaInt64 holding 2^31 is refused for an Integer property.
    if (V < INT32_MIN || V > INT32_MAX)
        InvalidValue();
    return static_cast<Integer>(V);
}

bool TReader::ReadBoolean()
{
    const TValueType V = ReadValue();
    if (V == vaTrue)
        return true;
    if (V == vaFalse)
        return false;
    InvalidValue();
}

char TReader::ReadChar()
{
    const AnsiString S = ReadString();
    if (S.Length() != 1)
        InvalidValue();
    // AnsiString indexes from 1, so S[1] is the only character.
    return S[1];
}

AnsiString TReader::ReadString()
{
    int Len = 0;
    switch (ReadValue()) {
    case vaString:
        Len = ReadByte();
        break;
    case vaLString:
    case vaUTF8String:
        // Long and UTF-8 strings both keep their bytes unchanged. ReadLength has already checked
        // their length against the bytes left.
        Len = ReadLength();
        break;
    case vaWString: {
        // Two bytes a character: kept as the low bytes, the only part a
        // CP1251 program can hold of characters it wrote itself.
        const int32_t Chars = ReadLength();
        CheckWideChars(*FStream, Chars);
        std::vector<uint16_t> W(Chars);
        if (Chars > 0)
            ReadBytes(W.data(), Chars * 2);
        AnsiString S;
        S.SetLength(Chars);
        for (int I = 0; I < Chars; ++I)
            S.Data()[I] = static_cast<char>(W[I] & 0xFF);
        return S;
    }
    default:
        InvalidValue();
    }
    AnsiString S;
    S.SetLength(Len);
    if (Len > 0)
        ReadBytes(S.Data(), Len);
    return S;
}

std::u16string TReader::ReadWideString()
{
    if (NextValue() != vaWString) {
        // Older streams hold 8-bit text: each byte is a CP1251 character.
        const AnsiString S = ReadString();
        std::u16string Result;
        Result.reserve(static_cast<size_t>(S.Length()));
        for (int I = 0; I < S.Length(); ++I)
            Result.push_back(static_cast<char16_t>(
                cp1251::ToUnicode(static_cast<unsigned char>(S.c_str()[I]))));
        return Result;
    }
    (void)ReadValue();
    const int32_t Chars = ReadLength();
    CheckWideChars(*FStream, Chars);
    std::u16string Result(static_cast<size_t>(Chars), u'\0');
    for (int32_t I = 0; I < Chars; ++I) {
        uint8_t Pair[2];
        ReadBytes(Pair, 2);
        // Low byte first, matching WriteWideString.
        Result[static_cast<size_t>(I)] = static_cast<char16_t>(Pair[0] | (Pair[1] << 8));
    }
    return Result;
}

AnsiString TReader::ReadIdent()
{
    // The four special tags come back as fixed spellings, which WriteIdent turns back into those
    // tags.
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    case vaNull:
        return "Null";
    default:
        InvalidValue();
    }
}

double TReader::ReadFloat()
{
    // The tag is only peeked at, so each case consumes it itself. Integer tags are accepted as
    // well, so an integer written for a float property still reads.
    switch (NextValue()) {
    case vaExtended: {
        (void)ReadValue();
        uint8_t Ext[10];
        ReadBytes(Ext, 10);
        return ExtendedToDouble(Ext);
    }
    case vaSingle: {
        (void)ReadValue();
        float F;
        ReadBytes(&F, 4);
        return F;
    }
    case vaCurrency:
        // The currency tag is consumed by ReadCurrency, which comes back here only for other tags,
        // so the two never call each other in a loop.
        return ReadCurrency().ToDouble();
    case vaDate: {
        (void)ReadValue();
        double D;
        ReadBytes(&D, 8);
        return D;
    }
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        return static_cast<double>(ReadInt64());
    default:
        InvalidValue();
    }
}

Currency TReader::ReadCurrency()
{
    if (NextValue() != vaCurrency)
        return Currency(ReadFloat());
    (void)ReadValue();
    int64_t V;
    ReadBytes(&V, 8);
    return Currency::FromRaw(V);
}

Int64 TReader::ReadSet(const TTypeInfo* SetType)
{
    if (ReadValue() != vaSet)
        InvalidValue();
    uint64_t Bits = 0;
    for (;;) {
        const AnsiString Name = ReadStr();
        if (Name.IsEmpty())
            break;
        // A name that is not an element gives a negative ordinal and is refused, as is an ordinal
        // above 63. A repeated name only sets its bit again.
        const int Ord = GetEnumValue(SetType->CompType, Name);
        if (Ord < 0 || Ord > 63)
            InvalidValue();
        Bits |= uint64_t(1) << Ord;
    }
    return static_cast<Int64>(Bits);
}

void TReader::SkipValue()
{
    SkipValueAt(0);
}

void TReader::SkipValueAt(int Depth)
{
    // Depth grows by one for each nested list and each collection item, so a deeply nested damaged
    // stream ends in an error instead of overflowing the stack.
    if (Depth > MaxDepth)
        throw EReadError(SInvalidImage);
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList:
        // Entries are skipped until vaNull, and then the vaNull itself is consumed.
        while (!EndOfList())
            SkipValueAt(Depth + 1);
        (void)ReadValue();
        return;
    case vaInt8:
        // Fixed-size values are passed over by their byte counts, which are 1, 2, 4, 8 or 10.
        FStream->Seek(1, soCurrent);
        return;
    case vaInt16:
        FStream->Seek(2, soCurrent);
        return;
    case vaInt32:
    case vaSingle:
        FStream->Seek(4, soCurrent);
        return;
    case vaInt64:
    case vaCurrency:
    case vaDate:
        FStream->Seek(8, soCurrent);
        return;
    case vaExtended:
        FStream->Seek(10, soCurrent);
        return;
    case vaString:
    case vaIdent:
        // Short strings and identifiers carry a one-byte length and no further tag.
        FStream->Seek(ReadByte(), soCurrent);
        return;
    case vaLString:
    case vaUTF8String:
    case vaBinary:
        FStream->Seek(ReadLength(), soCurrent);
        return;
    case vaWString: {
        const int32_t Chars = ReadLength();
        CheckWideChars(*FStream, Chars);
        FStream->Seek(Int64(Chars) * 2, soCurrent);
        return;
    }
    case vaSet:
        // The names are skipped until the empty name that ends the set.
        while (!ReadStr().IsEmpty()) {
        }
        return;
    case vaCollection:
        while (!EndOfList()) {
            const TValueType V = NextValue();
            // An item may start with its integer position, which is skipped before the item's
            // property list.
            if (V == vaInt8 || V == vaInt16 || V == vaInt32)
                (void)ReadInt64();
            ReadListBegin();
            SkipProperties(Depth + 1);
        }
        (void)ReadValue();
        return;
    }
    // Any tag that is valid but has no case above is refused.
    throw EReadError(SInvalidImage);
}

void TReader::SkipProperties(int Depth)
{
    // Each property is an untagged name followed by one value. The vaNull that ends the list is
    // consumed here.
    while (!EndOfList()) {
        (void)ReadStr();
        SkipValueAt(Depth);
    }
    (void)ReadValue();
}

void TReader::DefineProperty(const AnsiString& Name, TReaderProc ReadData,
                             TWriterProc /*WriteData*/, bool /*HasData*/)
{
    // Only the defined property whose name matches the one being read, without regard to case,
    // reads its value. FPropRead makes later matches do nothing.
    if (FPropRead || !ReadData || !SameText(Name, FPropName))
        return;
    ReadData(this);
    FPropRead = true;
}

void TReader::DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData,
                                   TStreamProc /*WriteData*/, bool /*HasData*/)
{
    if (FPropRead || !ReadData || !SameText(Name, FPropName))
        return;
    if (ReadValue() != vaBinary)
        InvalidValue();
    const int32_t Size = ReadLength();
    TMemoryStream Data;
    Data.SetSize(Size);
    if (Size > 0)
        ReadBytes(Data.Memory(), Size);
    // The bytes are copied to a memory stream positioned at 0, so the procedure sees only this
    // property's data.
    Data.SetPosition(0);
    ReadData(&Data);
    FPropRead = true;
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop)
{
    const TTypeInfo* Type = Prop.PropType;
    switch (Type->Kind) {
    case tkInteger:
        SetOrdProp(Instance, &Prop, ReadInteger());
        return;
    case tkChar:
        // The char goes through unsigned char, so bytes above 127 become ordinals from 128 to 255
        // instead of negative ones.
        SetOrdProp(Instance, &Prop, static_cast<unsigned char>(ReadChar()));
        return;
    case tkEnumeration: {
        const int Ord = GetEnumValue(Type, ReadIdent());
        if (Ord < 0)
            InvalidValue();
        SetOrdProp(Instance, &Prop, Ord);
        return;
    }
    case tkSet:
        SetOrdProp(Instance, &Prop, ReadSet(Type));
        return;
    case tkInt64:
        SetInt64Prop(Instance, &Prop, ReadInt64());
        return;
    case tkFloat:
        // A currency property is read through ReadCurrency, which keeps the raw scaled value when
        // the tag is vaCurrency.
        if (IsCurrencyType(Type))
            SetFloatProp(Instance, &Prop, ReadCurrency().ToDouble());
        else
            SetFloatProp(Instance, &Prop, ReadFloat());
        return;
    case tkString:
    case tkLString:
    case tkWString:
        SetStrProp(Instance, &Prop, ReadString());
        return;
    case tkClass: {
        // A class property can hold nil, a collection filled in place or a reference by name; any
        // other tag is refused.
        const TValueType V = NextValue();
        if (V == vaNil) {
            (void)ReadValue();
            SetObjectProp(Instance, &Prop, nullptr);
            return;
        }
        if (V == vaCollection) {
            TObject* Obj = GetObjectProp(Instance, &Prop);
            if (!Obj || !Obj->InheritsFrom(ClassOf<TCollection>()))
                InvalidValue();
            ReadCollection(static_cast<TCollection*>(Obj));
            return;
        }
        if (V == vaIdent) {
            // "Name" among the root's components, or "Owner.Name".
            const AnsiString Ref = ReadIdent();
            // The component may come later in the stream: the reference is
            // set once the whole stream is read.
            FFixups.push_back({Instance, &Prop, Ref, FPropPath + Prop.Name, FCompName});
            return;
        }
        InvalidValue();
    }
    case tkMethod:
        // Handlers are bound in code; a stored handler name is passed over.
        SkipValue();
        return;
    case tkUnknown:
    case tkVariant:
    case tkArray:
    case tkRecord:
    case tkInterface:
    case tkWChar:
    case tkDynArray:
        SkipValue();
        return;
    }
}

void TReader::ReadProperty(TPersistent* AInstance)
{
    // Example: for "Font.Name" the loop takes "Font" as a class property holding a persistent,
    // moves to that object and leaves "Name" as the property to read.
    const AnsiString Path = ReadStr();
    try {
        // "Font.Name": walk the nested persistent objects to the last part.
        TPersistent* Instance = AInstance;
        AnsiString Rest = Path;
        for (int Dot = Rest.Pos("."); Dot > 0; Dot = Rest.Pos(".")) {
            const AnsiString Part = Rest.SubString(1, Dot - 1);
            Rest = Rest.SubString(Dot + 1, Rest.Length() - Dot);
            PPropInfo P = GetPropInfo(Instance, Part);
            TObject* Obj =
                P && P->PropType->Kind == tkClass ? GetObjectProp(Instance, P) : nullptr;
            if (!Obj || !Obj->InheritsFrom(ClassOf<TPersistent>()))
                throw EReadError(SInvalidPropertyPath);
            Instance = static_cast<TPersistent*>(Obj);
        }
        // Read-only class properties are accepted too, because collections and nested objects are
        // filled in place.
        if (PPropInfo P = GetPropInfo(Instance, Rest); P && (P->Writable() ||
                                                            P->PropType->Kind == tkClass)) {
            ReadPropValue(Instance, *P);
            return;
        }
        // A name that is not a property is offered to the instance's DefineProperties hook, which
        // reads it through DefineProperty.
        FPropName = Rest;
        FPropRead = false;
        TFiler::CallDefineProperties(Instance, this);
        FPropName = "";
        if (FPropRead)
            return;
        bool Handled = false;
        const AnsiString Message = Format(SUnknownProperty, {Rest});
        // The OnError handler may set Handled, in which case the unknown value is skipped instead
        // of ending the read.
        OnError(this, Message, Handled);
        if (!Handled)
            throw EReadError(Message);
        SkipValue();
    } catch (const EReadError& E) {
        // Say which component and property the damage was found in, once.
        if (E.Message.Pos("Error reading ") == 1)
            throw;
        AnsiString CompName;
        // The name of a component instance is used directly; for an item or a nested object, the
        // component currently being read is named instead.
        if (AInstance->InheritsFrom(ClassOf<TComponent>()))
            CompName = static_cast<TComponent*>(AInstance)->Name();
        else
            CompName = FCompName;
        PropertyError(CompName, FPropPath + Path, E.Message);
    }
}

void TReader::PropertyError(const AnsiString& CompName, const AnsiString& PropPath,
                            const AnsiString& Message)
{
    // Example: component Button1, path "Font.Size" and message "Invalid property value" give
    // "Error reading Button1.Font.Size: Invalid property value"; with no component name, the dot
    // is left out.
    throw EReadError(Format(SPropertyException, {CompName,
                                                 AnsiString(CompName.IsEmpty() ? "" : "."),
                                                 PropPath, Message}));
}

void TReader::ResolveFixups()
{
    std::vector<Fixup> Pending;
    // Moving the list into a local leaves FFixups empty even when a reference fails and throws.
    Pending.swap(FFixups);
    for (const Fixup& F : Pending) {
        TComponent* Found = nullptr;
        const int Dot = F.Ref.Pos(".");
        // Example: "Frame.Button" finds Frame among the root's components and then Button among
        // Frame's. When Frame is missing, the inner call gives null and the outer call returns
        // null, so the reference fails.
        if (Dot > 0)
            Found = FindNamed(FindNamed(Root(), F.Ref.SubString(1, Dot - 1)),
                              F.Ref.SubString(Dot + 1, F.Ref.Length() - Dot));
        else
            Found = FindNamed(Root(), F.Ref);
        if (!Found)
            PropertyError(F.CompName, F.PropPath, SInvalidPropertyValue);
        SetObjectProp(F.Instance, F.Prop, Found);
    }
}

void TReader::ReadProperties(TPersistent* Instance)
{
    // Reading stops at vaNull without consuming it, and each caller ends the list itself.
    while (!EndOfList())
        ReadProperty(Instance);
}

void TReader::ReadCollection(TCollection* Collection)
{
    if (ReadValue() != vaCollection)
        InvalidValue();
    // The depth is counted across collections and components together. The scope below lowers it
    // again however the function is left.
    if (++FDepth > MaxDepth)
        throw EReadError(SInvalidImage);
    struct DepthScope {
        int& D;
        ~DepthScope() { --D; }
    } Depth{FDepth};
    // The collection stays in update for the whole read.
    const UpdateScope<TCollection> Updating(*Collection);
    {
        // Existing items are cleared, and every item read is appended, whatever position it
        // carries.
        Collection->Clear();
        while (!EndOfList()) {
            const TValueType V = NextValue();
            if (V == vaInt8 || V == vaInt16 || V == vaInt32)
                (void)ReadInt64(); // the item's place in the ancestor; items are appended
            ReadListBegin();
            TCollectionItem* Item = Collection->Add();
            const AnsiString SavedPath = FPropPath;
            FPropPath = "";
            try {
                ReadProperties(Item);
            } catch (...) {
                FPropPath = SavedPath;
                throw;
            }
            FPropPath = SavedPath;
            ReadListEnd();
        }
        ReadListEnd();
    }
}

void TReader::ReadPrefix(TFilerFlags& Flags, int& ChildPos)
{
    Flags = {};
    ChildPos = 0;
    uint8_t B;
    if (FStream->Read(&B, 1) != 1)
        throw EReadError(SReadError);
    // Without the 0xF0 high nibble, the byte is the class name's length, so it is put back.
    if ((B & 0xF0) != 0xF0) {
        FStream->Seek(-1, soCurrent);
        return;
    }
    // Only the low three bits hold flags, and ChildPos stays 0 unless ffChildPos is set.
    Flags = TFilerFlags::FromBits(B & 0x07);
    if (Flags.Contains(ffChildPos))
        ChildPos = ReadInteger();
}

TComponent* TReader::ReadComponent(TComponent* Owner)
{
    // The depth is raised before anything else is read and is lowered on both the normal and the
    // throwing path.
    if (++FDepth > MaxDepth)
        throw EReadError(SInvalidImage);
    TFilerFlags Flags;
    int ChildPos = 0;
    ReadPrefix(Flags, ChildPos);
    const AnsiString ClassName = ReadStr();
    const AnsiString Name = ReadStr();
    TComponentClass ComponentClass = FindClass(ClassName);
    // The class found for the stored name must be a component class, or the stream is refused.
    if (!ComponentClass->InheritsFrom(ClassOf<TComponent>()))
        throw EReadError(SInvalidImage);
    // An inherited child already exists under that name; others are new.
    TComponent* Existing = Flags.Contains(ffInherited) ? Owner->FindComponent(Name) : nullptr;
    TComponent* Result = Existing;
    if (!Result)
        Result = ComponentClass.Create(Owner);
    try {
        if (!Existing && !Name.IsEmpty())
            Result->SetName(Name);
        // FCompName names this component in later error messages and fixups.
        FCompName = Result->Name();
        ReadProperties(Result);
        ReadListEnd();
        // Children are read with the same Owner, so every component in the stream ends up owned by
        // that owner, not by the component that listed it.
        while (!EndOfList())
            (void)ReadComponent(Owner);
        ReadListEnd();
    } catch (...) {
        // Only a component created here is deleted on failure; an inherited one that already
        // existed is kept.
        if (!Existing)
            delete Result;
        --FDepth;
        throw;
    }
    --FDepth;
    return Result;
}

void TReader::ReadRootComponent(TComponent* ARoot)
{
    SetRoot(ARoot);
    ReadSignature();
    TFilerFlags Flags;
    int ChildPos = 0;
    ReadPrefix(Flags, ChildPos);
    const AnsiString ClassName = ReadStr();
    // The stored class name must match the root's own class, without regard to case.
    if (!SameText(ClassName, ARoot->ClassName()))
        throw EReadError(SInvalidImage);
    const AnsiString Name = ReadStr();

    // Children created here are freed again when the read fails, so a
    // damaged stream leaves no half-read components behind.
    std::vector<TComponent*> Before;
    // This takes a snapshot of the children before the read, so FreeNew deletes only those the
    // read created.
    for (int I = 0; I < ARoot->ComponentCount(); ++I)
        Before.push_back(ARoot->Components(I));
    auto FreeNew = [&]() {
        // The walk runs from last to first, because each delete takes the component out of the
        // owner's list and shrinks it.
        for (int I = ARoot->ComponentCount() - 1; I >= 0; --I) {
            TComponent* C = ARoot->Components(I);
            if (std::find(Before.begin(), Before.end(), C) == Before.end())
                delete C;
        }
    };
    try {
        // The scope marks the root and its owned components as loading. Components created during
        // the read join it, and it calls Loaded on each when it closes normally.
        LoadingScope Loading(ARoot);
        try {
            if (!Name.IsEmpty() && !SameText(Name, ARoot->Name()))
                ARoot->SetName(Name);
            FCompName = ARoot->Name();
            ReadProperties(ARoot);
            ReadListEnd();
            while (!EndOfList())
                (void)ReadComponent(ARoot);
            ReadListEnd();
            // References are set before the scope closes, so each Loaded call already sees them.
            ResolveFixups();
        } catch (...) {
            // Pending fixups are dropped, because they may point into components that are about to
            // be freed.
            FFixups.clear();
            FreeNew();
            throw;
        }
    } catch (...) {
        // Depth is reset to zero, so the next read on this reader starts from zero whatever the
        // failure left.
        FDepth = 0;
        throw;
    }
}
