/*
 * Keeps a program's published properties in storage and reads them back. TAppOptions is the root
 * list, and each entry is either a child TAppOptionsSection object or a bare parameter name with
 * no object. A section lists the parameter names filed under its own section and may own an ini
 * file. For each property, LocateParam picks the section, the ini file and the save type; SaveProp
 * and LoadProp then write or read through an ini file or, for the database kind, through the
 * OnReadVar and OnWriteVar handlers. Failures of single properties are gathered in FErrors and
 * raised together as one Exception after the whole pass: by LoadProperties for loading, and for
 * saving by UpdateFiles when the outermost EndUpdate closes. SelectSection sets FCurrentSection,
 * which limits a save or load to one section until RestoreText empties it again.
 */
#include "common/base/AppOptions.h"

#include "common/base/Funcs.h"
#include "platform/classes/IniFiles.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace {

// The root's section name: every parameter that no child section lists is filed under it, and
// SelectSection accepts it as well as any child section's name.
const char* const SRootSectionName = "CommonSection";
const char* const SParentNotAssigned = "TAppOptionsSection: Parent not assigned";
const auto& SParamDefined = "Параметр \"%s\" уже определен в секции \"%s\""_a;
const auto& SNoSection = "Секция \"%s\" отсутствует в файле конфигурации"_a;
const auto& SNoParam = "Параметр \"%s\" отсутствует в файле конфигурации"_a;
const auto& SErrorsHeader = "  ---  Ошибки чтения параметров"_a;
const auto& SWriteError = "Ошибка записи параметра \"%s: %s\""_a;
const auto& SReadError = "Ошибка чтения параметра \"%s: %s\""_a;
const auto& SSaveTypeOnSave = "TAppOptions: Неверный параметр SaveType"_a;
const auto& SSaveTypeOnLoad = "Неверный параметр TAppOptions.SaveType"_a;
const auto& SSaveTypeOnSaveVar = "SaveVar: Неверный параметр TAppOptions.SaveType"_a;
const auto& SSaveTypeOnRestVar = "RestVar: Неверный параметр TAppOptions.SaveType"_a;
const auto& SSaveTypeOnErase = "EraseSection: Неверный параметр TAppOptions.SaveType"_a;
const auto& SNoDataBaseRead = "RestVarDataBase: Не подключена загрузка из БД"_a;
const auto& SNoDataBaseWrite = "SaveVarDataBase: Не подключено сохранение в БД"_a;
const auto& SNoDataBaseErase = "SaveVarDataBase: Не подключено удаление секции из БД"_a;
const auto& SUnknownVarType = "Неизвестный тип парметра: "_a;
const auto& SUnknownPropKind = "Неизвестный тип параметра (PropInfo.PropType.Kind)"_a;
const auto& SRestIniStringsNil = "RestIniStrings: параметр = nil"_a;

/// Storage kinds.
constexpr Byte SaveTypeIni = 1;
// Registry storage takes the same path as ini storage in every switch below: both go through a
// TCustomIniFile.
constexpr Byte SaveTypeRegistry = 2;
// Database storage goes through the OnReadVar, OnWriteVar and OnEraseSection handlers instead of a
// file, and SaveProp never falls back to an ini file for it.
constexpr Byte SaveTypeDataBase = 3;

/// Raises the gathered errors as one Exception headed by SErrorsHeader and
/// empties the list; nothing when it is empty.
void RaiseErrorList(TStringList& Errors)
{
    if (Errors.Count() == 0)
        return;
    // A blank first line and the header go in front of the messages, so the exception text reads
    // as a blank line, the header, then one message per line.
    Errors.Insert(0, AnsiString());
    Errors.Insert(1, SErrorsHeader);
    const AnsiString Text = Errors.Text();
    // The list is emptied before the throw, so the next pass that adds to it starts from nothing
    // even though the exception leaves this function.
    Errors.Clear();
    throw Exception(Text);
}

/// Runs Step on every property. One that fails is listed in Errors as
/// ErrorText with its name and message, and the others still run, so one
/// bad parameter does not cost the rest.
template <typename PropStep>
void ForEachProp(const TPropList& Props, TStringList& Errors, const AnsiString& ErrorText,
                 PropStep Step)
{
    for (PPropInfo Prop : Props) {
        // Only Exception and its descendants are caught and listed; anything else leaves the loop,
        // and the remaining properties are not processed.
        try {
            Step(Prop);
        } catch (const Exception& E) {
            Errors.Add(Format(ErrorText, {Prop->Name, E.Message}));
        }
    }
}

/// Puts a text back into a variable when the scope ends.
class RestoreText {
public:
    // Holds a reference, so the text must outlive the scope object; SaveSection and LoadSection
    // bind it to FCurrentSection.
    explicit RestoreText(AnsiString& Text) : FText(Text) {}
    // At scope end the text is set empty, not to an earlier value; for FCurrentSection that lifts
    // the section limit, also when an exception unwinds the call.
    ~RestoreText() { FText = AnsiString(); }
    RestoreText(const RestoreText&) = delete;
    RestoreText& operator=(const RestoreText&) = delete;

private:
    AnsiString& FText;
};

void SaveVarIni(TCustomIniFile& Ini, const AnsiString& Section, const AnsiString& Name,
                const Variant& Value)
{
    // The value's own type, with flag bits such as array or by-reference masked off, decides how
    // it is written; a type outside these branches raises SUnknownVarType with the name appended.
    const TVarType T = VarType(Value) & varTypeMask;
    if (T == varBoolean)
        Ini.WriteBool(Section, Name, Value.AsBoolean());
    else if (IsIntegerVarType(T))
        Ini.WriteInteger(Section, Name, Value.AsInteger());
    else if (IsFloatVarType(T))
        WriteQuotedString(Ini, Section, Name, FloatToStr(Value.AsDouble()));
    else if (T == varDate)
        Ini.WriteDate(Section, Name, Value.AsDateTime());
    else if (T == varString || T == varOleStr)
        WriteQuotedString(Ini, Section, Name, Value.AsString());
    else
        throw Exception(SUnknownVarType + Name);
}

Variant RestVarIni(TCustomIniFile& Ini, const AnsiString& Section, const AnsiString& Name,
                   const Variant& Default)
{
    // The type of Default, not of what is stored, chooses the reader, and a missing entry yields
    // Default.
    const TVarType T = VarType(Default) & varTypeMask;
    if (T == varBoolean)
        return Variant(Ini.ReadBool(Section, Name, Default.AsBoolean()));
    if (IsIntegerVarType(T))
        return Variant(Ini.ReadInteger(Section, Name, Default.AsInteger()));
    // A float default comes back as a string Variant holding the stored text, or FloatToStr of the
    // default, not as a double.
    if (IsFloatVarType(T))
        return Variant(ReadQuotedString(Ini, Section, Name, FloatToStr(Default.AsDouble())));
    if (T == varDate)
        return Variant(Ini.ReadDate(Section, Name, Default.AsDateTime()));
    if (T == varString || T == varOleStr)
        return Variant(ReadQuotedString(Ini, Section, Name, Default.AsString()));
    throw Exception(SUnknownVarType + Name);
}

enum class FloatKind { DateTime, Date, Time, Plain };

// Date and time properties are told apart by type name, so only a declared type named exactly
// TDateTime, TDate or TTime gets its own reader and writer; any other float type is Plain.
FloatKind FloatKindOf(PPropInfo Prop)
{
    const AnsiString& Name = Prop->PropType->Name;
    if (Name == TDateTime::TypeName)
        return FloatKind::DateTime;
    if (Name == TDate::TypeName)
        return FloatKind::Date;
    if (Name == TTime::TypeName)
        return FloatKind::Time;
    return FloatKind::Plain;
}

enum class StoredKind { Ordinal, Float, String, None };

// Maps the property's type kind to how it can be stored; sets, classes, methods, variants, arrays,
// records, interfaces, dynamic arrays and also Int64 properties get None, which the readers and
// writers report as not stored.
StoredKind StoredKindOf(PPropInfo Prop)
{
    switch (Prop->PropType->Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkWChar:
        return StoredKind::Ordinal;
    case tkFloat:
        return StoredKind::Float;
    case tkString:
    case tkLString:
    case tkWString:
        return StoredKind::String;
    case tkUnknown:
    case tkSet:
    case tkClass:
    case tkMethod:
    case tkVariant:
    case tkArray:
    case tkRecord:
    case tkInterface:
    case tkInt64:
    case tkDynArray:
        return StoredKind::None;
    }
    // Reached only for a Kind value outside the listed enumerators.
    return StoredKind::None;
}

}  // namespace

/// Where a parameter is stored.
struct TAppOptions::ParamPlace {
    // Used as the ini section, or passed as the section to the database handlers.
    AnsiString SectionName;
    // Not owned here; null when no file applies, which WritePropToIni and ReadPropFromIni report
    // as failure.
    TCustomIniFile* Ini = nullptr;
    /// How the parameter is kept: in the ini file when located through
    /// OverrideIni, else the save type of the child section that lists it,
    /// else the root's.
    Byte SaveType = SaveTypeIni;
};

// ---- TAppOptionsSection -----------------------------------------------------

PRICETAGS_DEFINE_CLASS(TAppOptionsSection)

TAppOptionsSection::TAppOptionsSection()
{
    SetDuplicates(dupError);
}

TAppOptionsSection::~TAppOptionsSection()
{
    // Closes the section's own ini file through CloseStorage, so changes not flushed by
    // UpdateFiles are not written here.
    CloseStorage();
}

int TAppOptionsSection::Add(const AnsiString& Name)
{
    // A section must belong to a root, because the duplicate test runs over all of that root's
    // sections.
    if (!FParent)
        throw Exception(SParentNotAssigned);
    // Every child section of the parent, this one included, is searched, so a name is listed in
    // one section only: with Port in section Net, adding Port to section Db throws SParamDefined
    // naming Net.
    for (int I = 0; I < FParent->Count(); ++I) {
        const TAppOptionsSection* Section = FParent->ChildSection(I);
        if (Section && Section->IndexOf(Name) >= 0)
            throw Exception(Format(SParamDefined, {Name, Section->FSectionName}));
    }
    // Bypasses this override and adds the name to this section's own list.
    return TStringList::Add(Name);
}

void TAppOptionsSection::AddParams(std::initializer_list<AnsiString> Names)
{
    // Each name is tried on its own, so valid names are still added when others fail; all the
    // failures are raised together at the end.
    TStringList Errors;
    for (const AnsiString& Name : Names) {
        try {
            Add(Name);
        } catch (const Exception& E) {
            Errors.Add(E.Message);
        }
    }
    RaiseErrorList(Errors);
}

void TAppOptionsSection::SetFileName(const AnsiString& Name)
{
    // Compared without regard to case, so a name that differs only in case keeps the current file
    // open.
    if (AnsiSameText(Name, FFileName))
        return;
    // Any previous own file is dropped before the new name is taken, which also clears FFileName
    // and FOwnsIni.
    CloseStorage();
    const bool HasParent = FParent && FParent != this;
    const AnsiString ParentName = HasParent ? FParent->GetFileName() : AnsiString();
    // An empty name, or the parent's file name, leaves the section without a file of its own, so
    // GetFileName and GetIniFile fall back to the parent's; only a distinct name gives the section
    // its own file and switches it to ini storage.
    if (!Name.IsEmpty() && !AnsiSameText(Name, ParentName)) {
        FFileName = Name;
        FOwnsIni = true;
        FSaveType = SaveTypeIni;
    }
}

AnsiString TAppOptionsSection::GetFileName() const
{
    // The root is its own parent, which stops the climb; a section without a name of its own
    // reports the parent's.
    if (!FFileName.IsEmpty() || !FParent || FParent == this)
        return FFileName;
    return FParent->GetFileName();
}

TIniFile* TAppOptionsSection::GetIniFile()
{
    // Without an own file the request climbs to the parent; the root, being its own parent, then
    // yields null.
    if (!FOwnsIni || FFileName.IsEmpty())
        return FParent && FParent != this ? FParent->GetIniFile() : nullptr;
    // Only ini and registry storage have a file; a section set to another save type gets null even
    // when it has a file name.
    if (FSaveType != SaveTypeIni && FSaveType != SaveTypeRegistry)
        return nullptr;
    // The file is opened lazily on first use and kept until CloseStorage; auto-save comes from the
    // parent's IniAutoSave at that moment (for the root, its own).
    if (!FIni) {
        FIni = std::make_unique<TIniFile>(FFileName);
        FIni->SetAutoSave(FParent ? FParent->IniAutoSave : false);
    }
    return FIni.get();
}

// Collects the lines of a TIniFile or a TMemIniFile; any other kind of TCustomIniFile, or null,
// yields empty text.
AnsiString TAppOptionsSection::GetIniText(TCustomIniFile* Ini)
{
    TStringList Lines;
    if (auto* Shared = dynamic_cast<TIniFile*>(Ini))
        Shared->GetStrings(&Lines);
    else if (auto* Plain = dynamic_cast<TMemIniFile*>(Ini))
        Plain->GetStrings(&Lines);
    return Lines.Text();
}

void TAppOptionsSection::CloseStorage()
{
    if (FIni) {
        // Closing never writes: saving goes through the explicit flush.
        FIni->SetAutoSave(false);
        FIni.reset();
    }
    // The section forgets its own file as well, so afterwards it uses the parent's until
    // SetFileName gives it a new one.
    FFileName = AnsiString();
    FOwnsIni = false;
}

// ---- TAppOptions ------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TAppOptions)

TAppOptions::TAppOptions()
{
    // The root is its own parent: the climbs in GetFileName and GetIniFile stop at the FParent ==
    // this test.
    FParent = this;
    FSectionName = SRootSectionName;
}

TAppOptions::~TAppOptions()
{
    // The root owns the section objects made by AddSection; a bare parameter name has no object,
    // so ChildSection gives null for it, which delete ignores.
    for (int I = 0; I < Count(); ++I)
        delete ChildSection(I);
    Clear();
}

TAppOptionsSection* TAppOptions::ChildSection(int Index) const
{
    // Entries added by the root's own Add carry no object, so the cast yields null, and every
    // caller tests for it.
    return dynamic_cast<TAppOptionsSection*>(Objects(Index));
}

bool TAppOptions::AllowUpdate()
{
    // Always true here, so UpdateFiles always flushes the files and calls OnAfterSave.
    return true;
}

TAppOptionsSection* TAppOptions::AddSection(const AnsiString& Name)
{
    // An existing section of that name is returned as it is; a name that is found without a
    // section object does not count as a section here.
    const int Index = IndexOf(Name);
    if (Index >= 0)
        if (TAppOptionsSection* Existing = ChildSection(Index))
            return Existing;
    auto* Section = new TAppOptionsSection;
    Section->FParent = this;
    // A new section starts with the root's save type at this moment; the value is copied, so a
    // later change of the root's does not reach existing sections.
    Section->FSaveType = FSaveType;
    Section->FSectionName = Name;
    // The root's own Add registers parameter names; a section is added
    // with its object.
    TStringList::AddObject(Name, Section);
    return Section;
}

void TAppOptions::RaiseErrors()
{
    RaiseErrorList(FErrors);
}

TAppOptions::ParamPlace TAppOptions::LocateParam(const AnsiString& Name)
{
    // The default place is the root's section and file, with the root's save type.
    ParamPlace Place;
    Place.SectionName = FSectionName;
    Place.Ini = GetIniFile();
    // OverrideIni takes every parameter to that file under the root's section name, whatever
    // section lists it, and forces ini storage.
    if (OverrideIni) {
        Place.Ini = OverrideIni;
        Place.SaveType = SaveTypeIni;
        return Place;
    }
    Place.SaveType = FSaveType;
    // The first child section that lists the name supplies its section name and save type; an
    // unlisted name keeps the root's place.
    for (int I = 0; I < Count(); ++I) {
        TAppOptionsSection* Section = ChildSection(I);
        if (!Section || Section->IndexOf(Name) < 0)
            continue;
        Place.SectionName = Section->FSectionName;
        Place.SaveType = Section->FSaveType;
        // A listing section without a file of its own keeps the root's file, so its entries go
        // into the root file under the section's name.
        if (Section->FOwnsIni)
            Place.Ini = Section->GetIniFile();
        break;
    }
    return Place;
}

TCustomIniFile* TAppOptions::IniOfSection(const AnsiString& Name)
{
    // Looks up by section name, not parameter name: the first child with that name, case ignored,
    // that owns a file gives that file; otherwise the root's file, which may be null.
    if (OverrideIni)
        return OverrideIni;
    for (int I = 0; I < Count(); ++I) {
        TAppOptionsSection* Section = ChildSection(I);
        if (Section && Section->FOwnsIni && AnsiSameText(Section->FSectionName, Name))
            return Section->GetIniFile();
    }
    return GetIniFile();
}

bool TAppOptions::WritePropToIni(TCustomIniFile* Ini, const AnsiString& Section, PPropInfo Prop)
{
    // Writes the property's current value from this object's RTTI; false means nothing was
    // written, either for lack of a file or because the kind is not stored.
    if (!Ini)
        return false;
    switch (StoredKindOf(Prop)) {
    case StoredKind::Ordinal:
        // Ordinals, enumerations and characters included, are stored as their integer value,
        // narrowed to Integer.
        Ini->WriteInteger(Section, Prop->Name, static_cast<Integer>(GetOrdProp(this, Prop)));
        return true;
    case StoredKind::Float: {
        const double Value = GetFloatProp(this, Prop);
        switch (FloatKindOf(Prop)) {
        case FloatKind::DateTime: Ini->WriteDateTime(Section, Prop->Name, Value); break;
        case FloatKind::Date: Ini->WriteDate(Section, Prop->Name, Value); break;
        case FloatKind::Time: Ini->WriteTime(Section, Prop->Name, Value); break;
        case FloatKind::Plain: Ini->WriteFloat(Section, Prop->Name, Value); break;
        }
        return true;
    }
    case StoredKind::String:
        WriteQuotedString(*Ini, Section, Prop->Name, GetStrProp(this, Prop));
        return true;
    case StoredKind::None:
        return false;
    }
    return false;
}

bool TAppOptions::ReadPropFromIni(TCustomIniFile* Ini, const AnsiString& Section, PPropInfo Prop)
{
    if (!Ini)
        return false;
    // The current value is the default: a missing entry leaves it as it is.
    switch (StoredKindOf(Prop)) {
    case StoredKind::Ordinal: {
        const auto Current = static_cast<Integer>(GetOrdProp(this, Prop));
        SetOrdProp(this, Prop, Ini->ReadInteger(Section, Prop->Name, Current));
        return true;
    }
    case StoredKind::Float: {
        const double Current = GetFloatProp(this, Prop);
        double Value = Current;
        switch (FloatKindOf(Prop)) {
        case FloatKind::DateTime: Value = Ini->ReadDateTime(Section, Prop->Name, Current); break;
        case FloatKind::Date: Value = Ini->ReadDate(Section, Prop->Name, Current); break;
        case FloatKind::Time: Value = Ini->ReadTime(Section, Prop->Name, Current); break;
        case FloatKind::Plain: Value = Ini->ReadFloat(Section, Prop->Name, Current); break;
        }
        SetFloatProp(this, Prop, Value);
        return true;
    }
    case StoredKind::String:
        SetStrProp(this, Prop,
                   ReadQuotedString(*Ini, Section, Prop->Name, GetStrProp(this, Prop)));
        return true;
    case StoredKind::None:
        return false;
    }
    return false;
}

bool TAppOptions::WritePropToDataBase(const AnsiString& Section, PPropInfo Prop)
{
    Variant Value;
    switch (StoredKindOf(Prop)) {
    case StoredKind::Ordinal:
        // Booleans are recognised by their exact type info and stored as Boolean variants; other
        // ordinals are stored as Integer.
        if (Prop->PropType == TypeInfo<bool>())
            Value = Variant(GetOrdProp(this, Prop) != 0);
        else
            Value = Variant(static_cast<Integer>(GetOrdProp(this, Prop)));
        break;
    case StoredKind::Float:
        // Date and time kinds are handed over as TDateTime variants, plain floats as doubles.
        if (FloatKindOf(Prop) == FloatKind::Plain)
            Value = Variant(GetFloatProp(this, Prop));
        else
            Value = Variant(TDateTime(GetFloatProp(this, Prop)));
        break;
    case StoredKind::String:
        Value = Variant(GetStrProp(this, Prop));
        break;
    case StoredKind::None:
        // An unstorable kind is only logged, at level 2, and reported as not written; the check
        // for a missing handler below is not reached for it.
        LogMessage(SUnknownPropKind, 2);
        return false;
    }
    // A missing OnWriteVar raises, and ForEachProp records that per property, so with no handler
    // every storable property yields its own error line.
    if (!OnWriteVar)
        throw Exception(SNoDataBaseWrite);
    OnWriteVar(Section, Prop->Name, Value);
    return true;
}

bool TAppOptions::ReadPropFromDataBase(const AnsiString& Section, PPropInfo Prop)
{
    const StoredKind Kind = StoredKindOf(Prop);
    // The kind is checked before the handler, so an unstorable property is logged and skipped even
    // when OnReadVar is missing.
    if (Kind == StoredKind::None) {
        LogMessage(SUnknownPropKind, 2);
        return false;
    }
    if (!OnReadVar)
        throw Exception(SNoDataBaseRead);
    switch (Kind) {
    case StoredKind::Ordinal: {
        const Int64 Current = GetOrdProp(this, Prop);
        // The current value is the default, in the same variant kind that WritePropToDataBase
        // produces.
        const Variant Default = Prop->PropType == TypeInfo<bool>()
                                    ? Variant(Current != 0)
                                    : Variant(static_cast<Integer>(Current));
        const Variant Value = OnReadVar(Section, Prop->Name, Default);
        // The returned Variant is converted back with AsBoolean or AsInteger, chosen by the same
        // bool test.
        SetOrdProp(this, Prop, Prop->PropType == TypeInfo<bool>() ? Value.AsBoolean()
                                                                  : Value.AsInteger());
        return true;
    }
    case StoredKind::Float: {
        const double Current = GetFloatProp(this, Prop);
        const Variant Default = FloatKindOf(Prop) == FloatKind::Plain
                                    ? Variant(Current)
                                    : Variant(TDateTime(Current));
        SetFloatProp(this, Prop, OnReadVar(Section, Prop->Name, Default).AsDouble());
        return true;
    }
    case StoredKind::String:
        SetStrProp(this, Prop,
                   OnReadVar(Section, Prop->Name, Variant(GetStrProp(this, Prop))).AsString());
        return true;
    case StoredKind::None:
        return false;
    }
    return false;
}

void TAppOptions::SaveProp(PPropInfo Prop)
{
    const ParamPlace Place = LocateParam(Prop->Name);
    // With a section selected, properties filed under any other section are skipped; the test
    // ignores case.
    if (!FCurrentSection.IsEmpty() && !AnsiSameText(Place.SectionName, FCurrentSection))
        return;
    const Byte Kind = Place.SaveType;
    bool Written = false;
    TCustomIniFile* Used = nullptr;
    switch (Kind) {
    case SaveTypeIni:
    case SaveTypeRegistry:
        Used = Place.Ini;
        Written = WritePropToIni(Place.Ini, Place.SectionName, Prop);
        break;
    case SaveTypeDataBase:
        Written = WritePropToDataBase(Place.SectionName, Prop);
        break;
    default:
        // An unknown save type raises; under SaveProperties it becomes one error line for that
        // property.
        throw Exception(SSaveTypeOnSave);
    }
    // When the ini write did not happen, for example because the located section has no file, the
    // root file is tried if it is a different object. Unstorable kinds fail there too and are
    // simply not written, and database failures get no fallback.
    if (!Written && Kind != SaveTypeDataBase) {
        TIniFile* Root = GetIniFile();
        if (Root && Root != Used)
            WritePropToIni(Root, Place.SectionName, Prop);
    }
}

void TAppOptions::LoadProp(PPropInfo Prop)
{
    const ParamPlace Place = LocateParam(Prop->Name);
    if (!FCurrentSection.IsEmpty() && !AnsiSameText(Place.SectionName, FCurrentSection))
        return;
    const Byte Kind = Place.SaveType;
    bool Read = false;
    switch (Kind) {
    case SaveTypeIni:
    case SaveTypeRegistry:
        Read = ReadPropFromIni(Place.Ini, Place.SectionName, Prop);
        break;
    case SaveTypeDataBase:
        Read = ReadPropFromDataBase(Place.SectionName, Prop);
        break;
    default:
        throw Exception(SSaveTypeOnLoad);
    }
    // For ini storage a failure means there is no file or the kind is not stored, reported as
    // SNoParam; a missing entry is no failure, since it keeps the current value. A database read
    // of an unstorable kind fails silently apart from its log line.
    if (!Read && Kind != SaveTypeDataBase)
        throw Exception(Format(SNoParam, {Prop->Name}));
}

void TAppOptions::SaveProperties()
{
    const TPropList Props = GetPropList(this);
    // With no published properties nothing happens: FErrors is not cleared and no flush runs.
    if (Props.empty())
        return;
    FErrors.Clear();
    // The bracket makes the flush run once after all properties. The collected errors are raised
    // by UpdateFiles from EndUpdate, and only when this is the outermost bracket.
    BeginUpdate();
    ForEachProp(Props, FErrors, SWriteError, [this](PPropInfo Prop) { SaveProp(Prop); });
    EndUpdate();
}

void TAppOptions::LoadProperties()
{
    // Loading has no update bracket: the errors are raised right after the pass, once every
    // property has been tried.
    FErrors.Clear();
    ForEachProp(GetPropList(this), FErrors, SReadError,
                [this](PPropInfo Prop) { LoadProp(Prop); });
    RaiseErrors();
}

void TAppOptions::BeginUpdate()
{
    ++FUpdateLevel;
}

void TAppOptions::EndUpdate()
{
    // Only the outermost EndUpdate flushes. The reset to 0 clamps an unmatched call: level 0
    // becomes -1, then 0, and the files are still flushed.
    --FUpdateLevel;
    if (FUpdateLevel > 0)
        return;
    FUpdateLevel = 0;
    UpdateFiles();
}

void TAppOptions::UpdateFiles()
{
    if (AllowUpdate()) {
        // With OverrideIni set, neither the root's file nor the sections' files are flushed, but
        // OnAfterSave still runs.
        if (!OverrideIni) {
            if (TIniFile* Ini = GetIniFile()) {
                // Closing the bracket flushes the file once.
                Ini->BeginUpdate();
                Ini->EndUpdate();
            }
            for (int I = 0; I < Count(); ++I) {
                TAppOptionsSection* Section = ChildSection(I);
                // Only sections that own a file and have already opened it are flushed; a file
                // that was never used has nothing to write.
                if (Section && Section->FOwnsIni && Section->FIni)
                    Section->FIni->Flush();
            }
        }
        OnAfterSave(this);
    }
    // The errors of the save pass are raised last, after the files are flushed and OnAfterSave has
    // run, so a failed parameter does not keep the others from being written.
    RaiseErrors();
}

void TAppOptions::SelectSection(const AnsiString& Name)
{
    // The root's own name is accepted as it is; any other name must be a child section, not a bare
    // parameter name, or SNoSection is raised.
    if (!AnsiSameText(Name, FSectionName)) {
        const int Index = IndexOf(Name);
        if (Index < 0 || !ChildSection(Index))
            throw Exception(Format(SNoSection, {Name}));
    }
    // Stored as given; SaveProp and LoadProp compare it ignoring case.
    FCurrentSection = Name;
}

void TAppOptions::SaveSection(const AnsiString& Name)
{
    // Selecting first makes an unknown name raise before anything is erased.
    SelectSection(Name);
    // The limit ends with the call, also when the save fails: a later full
    // save must not stay limited to this section.
    const RestoreText ClearLimit(FCurrentSection);
    // The section is emptied before writing, so entries no longer backed by a property do not
    // remain in it.
    EraseSection(Name);
    Save();
}

void TAppOptions::LoadSection(const AnsiString& Name)
{
    SelectSection(Name);
    const RestoreText ClearLimit(FCurrentSection);
    Load();
}

void TAppOptions::EraseSection(const AnsiString& Name)
{
    // The storage is chosen by the root's save type, not by the named section's.
    switch (FSaveType) {
    case SaveTypeIni:
    case SaveTypeRegistry:
        // With no file for the section, nothing is erased and no error is raised.
        if (TCustomIniFile* Ini = IniOfSection(Name))
            Ini->EraseSection(Name);
        return;
    case SaveTypeDataBase:
        if (!OnEraseSection)
            throw Exception(SNoDataBaseErase);
        OnEraseSection(Name);
        return;
    default:
        throw Exception(SSaveTypeOnErase);
    }
}

void TAppOptions::SaveVar(const AnsiString& Section, const AnsiString& Name, const Variant& Value)
{
    switch (FSaveType) {
    case SaveTypeIni:
    case SaveTypeRegistry:
        // When no file is found for the section, the call falls through to the save-type error
        // below.
        if (TCustomIniFile* Ini = IniOfSection(Section)) {
            SaveVarIni(*Ini, Section, Name, Value);
            return;
        }
        break;
    case SaveTypeDataBase:
        if (!OnWriteVar)
            throw Exception(SNoDataBaseWrite);
        OnWriteVar(Section, Name, Value);
        return;
    default:
        break;
    }
    throw Exception(SSaveTypeOnSaveVar);
}

Variant TAppOptions::RestVar(const AnsiString& Section, const AnsiString& Name,
                             const Variant& Default)
{
    switch (FSaveType) {
    case SaveTypeIni:
    case SaveTypeRegistry:
        if (TCustomIniFile* Ini = IniOfSection(Section))
            return RestVarIni(*Ini, Section, Name, Default);
        break;
    case SaveTypeDataBase:
        if (!OnReadVar)
            throw Exception(SNoDataBaseRead);
        // The handler receives Default, and its result is returned as it is.
        return OnReadVar(Section, Name, Default);
    default:
        break;
    }
    throw Exception(SSaveTypeOnRestVar);
}

void TAppOptions::SaveIniStrings(const AnsiString& Section, const TStrings& Lines, Integer Index)
{
    // Erasing first removes S-entries beyond the new count; left in place, they would raise
    // StoredIniLineCount and come back on restore.
    EraseSection(Section);
    SaveVar(Section, "Count", Variant(Lines.Count()));
    SaveVar(Section, "Index", Variant(Index));
    for (int I = 0; I < Lines.Count(); ++I)
        SaveVar(Section, "S" + IntToStr(I), Variant(Lines.Strings(I)));
}

void TAppOptions::RestIniStrings(const AnsiString& Section, TStrings* Lines, Integer& Index)
{
    if (!Lines)
        throw Exception(SRestIniStringsNil);
    const StringsUpdateScope Scope(*Lines);
    Lines->Clear();
    // A missing Count or Index reads as 0, which gives an empty list.
    Integer Count = RestVar(Section, "Count", Variant(Integer(0))).AsInteger();
    Index = RestVar(Section, "Index", Variant(Integer(0))).AsInteger();
    // A damaged "Count" must not make millions of empty lines, nor empty
    // ones past the stored lines (they came back as an empty supplier or a
    // nameless 0 % markup, and were saved so ever after): the list ends
    // with its last stored line. A line missing in between stays an empty
    // one, so the lines after it, and Index, keep their places.
    if (FSaveType == SaveTypeIni || FSaveType == SaveTypeRegistry) {
        // For example, Count 1000000 with keys S0, S1 and S3 stored gives 4 lines, with S2 read as
        // empty. Database storage has no such clip and uses the stored Count.
        if (TCustomIniFile* Ini = IniOfSection(Section))
            Count = std::min(Count, StoredIniLineCount(*Ini, Section));
    }
    for (Integer I = 0; I < Count; ++I)
        Lines->Add(RestVar(Section, "S" + IntToStr(I), Variant(AnsiString())).AsString());
}
