/*
 * Checks how TAppOptions keeps published properties, named values and string lists in an ini file,
 * and how it reports what it cannot keep. Three option classes register their fields with
 * PRICETAGS_DEFINE_CLASS: TCfgLike has a renamed root section and a child section, TAllKinds has
 * one field of each stored kind, and TUnstored mixes one stored kind with two unstored ones. Most
 * tests save through one object and read back through the store's TIniFile or a fresh object.
 * Where dates or decimals are formatted, a RussianSettingsScope is held so that the expected text
 * uses Russian separators.
 */
#include "common/base/AppOptions.h"

#include "common/base/IniFiles.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The store takes AnsiString names, while ReadBytes and WriteBytes take filesystem paths, so the
// name is passed through its UTF-8 form.
fs::path SystemPath(const AnsiString& Name)
{
    return fs::path(Name.ToUtf8());
}

// Each expected collected-error message is this opening followed by one CRLF-ended line per failed
// parameter.
const AnsiString& Header()
{
    return "\r\n  ---  Ошибки чтения параметров\r\n"_a;
}

// The enum gives TAllKinds a property stored by ordinal, and the set gives TUnstored a kind the
// store skips.
enum TTestColour { tcRed, tcGreen, tcBlue };
using TTestColours = EnumSet<TTestColour>;

// Overload resolution on the pointer type picks the type info. The static local keeps the returned
// pointer valid across calls.
PTypeInfo TypeInfoOf(const TTestColour*)
{
    static const TTypeInfo Info = EnumTypeInfo("TTestColour", {"tcRed", "tcGreen", "tcBlue"});
    return &Info;
}

// The set's info is built on the element enum's info, which comes from the overload above through
// a typed null pointer.
PTypeInfo TypeInfoOf(const TTestColours*)
{
    static const TTypeInfo Info = SetTypeInfo("TTestColours", TypeInfoOf(static_cast<const TTestColour*>(nullptr)));
    return &Info;
}

/// Shaped like the program's configuration object: a renamed root section
/// and one parameter in a child section "Errors".
class TCfgLike : public TAppOptions {
    PRICETAGS_CLASS(TCfgLike, TAppOptions)
public:
    // An empty name leaves no file set, so SaveType stays 0. The tests that expect every save and
    // load to fail depend on this.
    explicit TCfgLike(const AnsiString& FileName = AnsiString())
    {
        if (!FileName.IsEmpty())
            SetFileName(FileName);
        // The root section is renamed, so root parameters go under [Configuration] rather than the
        // default section.
        SetSectionName("Configuration");
        // This moves Error into the child section "Errors", so it is written there and not under
        // [Configuration].
        AddSection("Errors")->AddParams({"Error"});
    }

    // These defaults are what the golden file holds after a save from scratch.
    AnsiString Customer = "Магазин \"Магазин\""_a;
    TDateTime LastDate = EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 0, 0);
    Integer Error = 0;
    bool Log = true;
    Integer RoundType = -7;
    double Markup = 12.5;
};

// The registration order is the save order. The database test sees Customer first and Error third,
// even though Error is written to the child section.
PRICETAGS_DEFINE_CLASS(TCfgLike,
    Property("Customer", &TCfgLike::Customer, &TCfgLike::Customer),
    Property("LastDate", &TCfgLike::LastDate, &TCfgLike::LastDate),
    Property("Error", &TCfgLike::Error, &TCfgLike::Error),
    Property("Log", &TCfgLike::Log, &TCfgLike::Log),
    Property("RoundType", &TCfgLike::RoundType, &TCfgLike::RoundType),
    Property("Markup", &TCfgLike::Markup, &TCfgLike::Markup))

/// One published property of every kind the store keeps.
class TAllKinds : public TAppOptions {
    // Every field is registered below, and each starts at zero or empty, so a failed load shows up
    // as a mismatch.
    PRICETAGS_CLASS(TAllKinds, TAppOptions)
public:
    AnsiString Text;
    Integer Number = 0;
    Cardinal Big = 0;
    Byte Small = 0;
    SmallInt Short = 0;
    bool Flag = false;
    char Letter = ' ';
    TTestColour Colour = tcRed;
    double Real = 0;
    Currency Money;
    TDateTime Stamp;
    TDate Day;
    TTime Hour;
};

PRICETAGS_DEFINE_CLASS(TAllKinds,
    Property("Text", &TAllKinds::Text, &TAllKinds::Text),
    Property("Number", &TAllKinds::Number, &TAllKinds::Number),
    Property("Big", &TAllKinds::Big, &TAllKinds::Big),
    Property("Small", &TAllKinds::Small, &TAllKinds::Small),
    Property("Short", &TAllKinds::Short, &TAllKinds::Short),
    Property("Flag", &TAllKinds::Flag, &TAllKinds::Flag),
    Property("Letter", &TAllKinds::Letter, &TAllKinds::Letter),
    Property("Colour", &TAllKinds::Colour, &TAllKinds::Colour),
    Property("Real", &TAllKinds::Real, &TAllKinds::Real),
    Property("Money", &TAllKinds::Money, &TAllKinds::Money),
    Property("Stamp", &TAllKinds::Stamp, &TAllKinds::Stamp),
    Property("Day", &TAllKinds::Day, &TAllKinds::Day),
    Property("Hour", &TAllKinds::Hour, &TAllKinds::Hour))

/// Kinds the store does not keep: a set and a 64-bit integer.
class TUnstored : public TAppOptions {
    // Only Kept is written. Colours is a set and Huge is Int64, so both are skipped on save and
    // then reported as absent on load.
    PRICETAGS_CLASS(TUnstored, TAppOptions)
public:
    Integer Kept = 1;
    TTestColours Colours = {tcGreen};
    Int64 Huge = 5;
};

PRICETAGS_DEFINE_CLASS(TUnstored,
    Property("Kept", &TUnstored::Kept, &TUnstored::Kept),
    Property("Colours", &TUnstored::Colours, &TUnstored::Colours),
    Property("Huge", &TUnstored::Huge, &TUnstored::Huge))

// ---- properties ----------------------------------------------------------------

TEST(AppOptions, SavesTheConfigurationLayoutByteExact)
{
    // The fixed Russian settings decide the date format and decimal separator, so the written
    // bytes can match the golden file exactly.
    const RussianSettingsScope Ru;
    TempDir Dir;
    const AnsiString Name = Dir.File("pricetags.ini");
    {
        TCfgLike Cfg(Name);
        Cfg.Save();
    }
    ExpectMatchesGolden(ReadBytes(SystemPath(Name)),
                        TestData() / "AppOptions" / "golden" / "written-from-scratch.ini");
}

TEST(AppOptions, EveryStoredKindRoundTrips)
{
    const RussianSettingsScope Ru;
    TempDir Dir;
    const AnsiString Name = Dir.File("kinds.ini");
    {
        TAllKinds Out;
        Out.SetFileName(Name);
        Out.Text = "\"quoted\" и русский"_a;
        Out.Number = -123456;
        Out.Big = 3000000000u;
        Out.Small = 200;
        Out.Short = -300;
        Out.Flag = true;
        Out.Letter = 'q';
        Out.Colour = tcBlue;
        Out.Real = 0.1;
        Out.Money = Currency::FromRaw(123456789);
        Out.Stamp = EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 0);
        Out.Day = EncodeDate(1999, 1, 2);
        Out.Hour = EncodeTime(7, 5, 9, 0);
        Out.Save();
        // GetIniFile exposes the store's in-memory ini, so the written text can be read without
        // reopening the file.
        TIniFile* Ini = Out.GetIniFile();
        ASSERT_NE(Ini, nullptr);
        // How each kind is written.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Flag", ""), "1");
        // 'q' is stored by its character code, 113.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Letter", ""), "113");
        // tcBlue is stored as its ordinal, 2.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Colour", ""), "2");
        // The Cardinal is written as a signed 32-bit number: 3000000000 − 4294967296 =
        // −1294967296.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Big", ""), "-1294967296");
        // Raw 123456789 is 12345.6789, written with the Russian decimal comma.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Money", ""), "12345,6789");
        EXPECT_EQ(Ini->ReadString("CommonSection", "Stamp", ""), "20231231 23:59:58");
        EXPECT_EQ(Ini->ReadString("CommonSection", "Day", ""), "19990102");
        // The hour has no leading zero, while minutes and seconds keep two digits.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Hour", ""), "7:05:09");
        // The text is wrapped in an extra pair of quotes, and its inner quotes are kept as they
        // are.
        EXPECT_EQ(Ini->ReadString("CommonSection", "Text", ""), "\"\"quoted\" и русский\""_a);
    }
    // A fresh object reading the same file gets back each value, including the unsigned Big from
    // its signed text.
    TAllKinds In;
    In.SetFileName(Name);
    In.Load();
    EXPECT_EQ(In.Text, "\"quoted\" и русский"_a);
    EXPECT_EQ(In.Number, -123456);
    EXPECT_EQ(In.Big, 3000000000u);
    EXPECT_EQ(In.Small, 200);
    EXPECT_EQ(In.Short, -300);
    EXPECT_TRUE(In.Flag);
    EXPECT_EQ(In.Letter, 'q');
    EXPECT_EQ(In.Colour, tcBlue);
    EXPECT_DOUBLE_EQ(In.Real, 0.1);
    EXPECT_EQ(In.Money, Currency::FromRaw(123456789));
    EXPECT_DOUBLE_EQ(In.Stamp, EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 58, 0));
    EXPECT_DOUBLE_EQ(In.Day, EncodeDate(1999, 1, 2));
    EXPECT_DOUBLE_EQ(In.Hour, EncodeTime(7, 5, 9, 0));
}

TEST(AppOptions, MissingEntriesKeepTheCurrentValues)
{
    TempDir Dir;
    const AnsiString Name = Dir.File("partial.ini");
    // The file holds only RoundType, so every other parameter is absent from it.
    WriteBytes(SystemPath(Name), "[Configuration]\r\nRoundType=2\r\n");
    TCfgLike Cfg(Name);
    Cfg.Customer = "kept";
    // Absent entries leave the fields unchanged: Customer keeps "kept", Log stays true, and no
    // error is collected.
    Cfg.Load();  // raises nothing
    EXPECT_EQ(Cfg.RoundType, 2);
    EXPECT_EQ(Cfg.Customer, "kept");
    EXPECT_TRUE(Cfg.Log);
    EXPECT_EQ(Cfg.Errors().Count(), 0);
}

TEST(AppOptions, ParameterOfAChildSectionLivesThere)
{
    TempDir Dir;
    const AnsiString Name = Dir.File("sections.ini");
    TCfgLike Cfg(Name);
    Cfg.Error = 42;
    Cfg.Save();
    TIniFile* Ini = Cfg.GetIniFile();
    EXPECT_EQ(Ini->ReadString("Errors", "Error", ""), "42");
    // The Error key is absent from the root section, so the read returns the default "absent".
    EXPECT_EQ(Ini->ReadString("Configuration", "Error", "absent"), "absent");
}

TEST(AppOptions, UnstoredKindsAreReportedAtEveryLoad)
{
    TempDir Dir;
    TUnstored Options;
    Options.SetFileName(Dir.File("unstored.ini"));
    // The save raises nothing, because the unstored kinds are skipped rather than reported.
    Options.Save();  // nothing to report: the set and the Int64 are skipped
    // The second pass shows the same two errors, so the collected list is emptied after each
    // report; the count check after the loop confirms it.
    for (int Pass = 0; Pass < 2; ++Pass) {
        SCOPED_TRACE(Pass);
        ExpectRaises<Exception>([&] { Options.Load(); },
                                Header() +
                                    "Ошибка чтения параметра \"Colours: Параметр \"Colours\" "
                                    "отсутствует в файле конфигурации\"\r\n"_a +
                                    "Ошибка чтения параметра \"Huge: Параметр \"Huge\" "
                                    "отсутствует в файле конфигурации\"\r\n"_a);
    }
    EXPECT_EQ(Options.Errors().Count(), 0);
}

TEST(AppOptions, WithoutAFileEverySaveAndLoadFails)
{
    TUnstored Options;
    // With no file name, SaveType is 0, and each property fails separately, including the storable
    // Kept. The save and load messages differ in wording.
    EXPECT_EQ(Options.SaveType(), 0);
    ExpectRaises<Exception>([&] { Options.Save(); },
                            Header() +
                                "Ошибка записи параметра \"Kept: TAppOptions: Неверный параметр SaveType\"\r\n"_a +
                                "Ошибка записи параметра \"Colours: TAppOptions: Неверный параметр SaveType\"\r\n"_a +
                                "Ошибка записи параметра \"Huge: TAppOptions: Неверный параметр SaveType\"\r\n"_a);
    ExpectRaises<Exception>([&] { Options.Load(); },
                            Header() +
                                "Ошибка чтения параметра \"Kept: Неверный параметр TAppOptions.SaveType\"\r\n"_a +
                                "Ошибка чтения параметра \"Colours: Неверный параметр TAppOptions.SaveType\"\r\n"_a +
                                "Ошибка чтения параметра \"Huge: Неверный параметр TAppOptions.SaveType\"\r\n"_a);
}

// ---- sections ------------------------------------------------------------------

TEST(AppOptions, ParameterNamedInTwoSectionsIsRefused)
{
    TCfgLike Cfg;
    TAppOptionsSection* Other = Cfg.AddSection("Other");
    // Section lookup ignores case, so "errors" returns the existing first child instead of adding
    // one.
    EXPECT_EQ(Cfg.AddSection("errors"), Cfg.ChildSection(0));  // found, not made again
    // "Fine" is added before "Error" is refused, which leaves the section with one parameter.
    ExpectRaises<Exception>([&] { Other->AddParams({"Fine", "Error"}); },
                            Header() + "Параметр \"Error\" уже определен в секции \"Errors\"\r\n"_a);
    EXPECT_EQ(Other->Count(), 1);
    TAppOptionsSection Free;
    // A section built on its own has no parent options, so adding a parameter raises.
    ExpectRaises<Exception>([&] { Free.Add("X"); }, "TAppOptionsSection: Parent not assigned");
}

TEST(AppOptions, SelectSection)
{
    TCfgLike Cfg;
    // Selecting a section matches names without regard to case. An unknown name raises with the
    // Russian message.
    Cfg.SelectSection("configuration");
    Cfg.SelectSection("Errors");
    EXPECT_EQ(Cfg.CurrentSection(), "Errors");
    ExpectRaises<Exception>([&] { Cfg.SelectSection("Nope"); },
                            "Секция \"Nope\" отсутствует в файле конфигурации"_a);
}

TEST(AppOptions, SaveSectionErasesItFirstAndTouchesNoOther)
{
    TempDir Dir;
    const AnsiString Name = Dir.File("erase.ini");
    WriteBytes(SystemPath(Name),
               "[Configuration]\r\nOld=1\r\n\r\n[Errors]\r\nError=5\r\n\r\n[Other]\r\nK=v\r\n");
    {
        TCfgLike Cfg(Name);
        Cfg.Error = 9;
        // SaveSection erases [Configuration] first, so the foreign key Old is gone. It writes only
        // that section, so [Errors] keeps 5 although Error is 9 in memory.
        Cfg.SaveSection("Configuration");
        // After the save, the current section is reset to empty.
        EXPECT_EQ(Cfg.CurrentSection(), "");
        TIniFile* Ini = Cfg.GetIniFile();
        EXPECT_EQ(Ini->ReadString("Configuration", "Old", "gone"), "gone");
        EXPECT_EQ(Ini->ReadString("Configuration", "RoundType", ""), "-7");
        EXPECT_EQ(Ini->ReadString("Errors", "Error", ""), "5");
        EXPECT_EQ(Ini->ReadString("Other", "K", ""), "v");
    }
    TCfgLike Back(Name);
    // LoadSection reads only the named section: Error comes back as 5 while the other fields stay
    // at their defaults.
    Back.LoadSection("Errors");
    EXPECT_EQ(Back.Error, 5);
    // RoundType is cleared so that the next load can be seen to restore −7.
    Back.RoundType = 0;
    Back.LoadSection("Configuration");
    EXPECT_EQ(Back.RoundType, -7);
}

TEST(AppOptions, FailedSectionSaveDoesNotLimitLaterSaves)
{
    TCfgLike Cfg;  // no file: erasing the section fails
    ExpectRaises<Exception>([&] { Cfg.SaveSection("Errors"); },
                            "EraseSection: Неверный параметр TAppOptions.SaveType"_a);
    // The current section is reset even when the erase raised.
    EXPECT_EQ(Cfg.CurrentSection(), "");
}

TEST(AppOptions, ChildSectionWithAFileOfItsOwn)
{
    TempDir Dir;
    const AnsiString Main = Dir.File("main.ini");
    const AnsiString Own = Dir.File("errors.ini");
    {
        TCfgLike Cfg(Main);
        // AddSection returns the existing "Errors" section, which is then given a file of its own.
        TAppOptionsSection* Errors = Cfg.AddSection("Errors");
        Errors->SetFileName(Own);
        EXPECT_TRUE(Errors->OwnsIni());
        EXPECT_EQ(Errors->GetFileName(), Own);
        // A section without its own name reports the parent's file.
        EXPECT_EQ(Cfg.AddSection("Plain")->GetFileName(), Main);
        Cfg.Error = 3;
        Cfg.Save();
    }
    // The own file holds only the Errors section; the main file gets no Error key at all.
    EXPECT_EQ(ReadBytes(SystemPath(Own)), "[Errors]\r\nError=3\r\n\r\n");
    EXPECT_EQ(ReadBytes(SystemPath(Main)).find("Error="), std::string::npos);
}

// SaveWatcher counts the OnAfterSave events it receives.
class SaveWatcher : public TObject {
public:
    void AfterSave(TObject*) { ++Calls; }
    int Calls = 0;
};

class TNoUpdate : public TCfgLike {
    PRICETAGS_CLASS(TNoUpdate, TCfgLike)
public:
    using TCfgLike::TCfgLike;
    // With AllowUpdate returning false, Save writes no file and fires no after-save event.
    bool AllowUpdate() override { return false; }
};

PRICETAGS_DEFINE_CLASS(TNoUpdate)

TEST(AppOptions, AllowUpdateDecidesWhetherFilesAreWritten)
{
    TempDir Dir;
    SaveWatcher Watcher;
    {
        TCfgLike Cfg(Dir.File("yes.ini"));
        Cfg.OnAfterSave = TNotifyEvent(&Watcher, &SaveWatcher::AfterSave);
        Cfg.BeginUpdate();
        // A Save inside BeginUpdate waits for the matching EndUpdate, which writes the file and
        // fires the event once.
        Cfg.Save();  // nested: the outer bracket writes
        EXPECT_FALSE(fs::exists(Dir.Path() / "yes.ini"));
        Cfg.EndUpdate();
        EXPECT_TRUE(fs::exists(Dir.Path() / "yes.ini"));
        EXPECT_EQ(Watcher.Calls, 1);
    }
    {
        TNoUpdate Cfg(Dir.File("no.ini"));
        Cfg.OnAfterSave = TNotifyEvent(&Watcher, &SaveWatcher::AfterSave);
        Cfg.Save();
    }
    EXPECT_FALSE(fs::exists(Dir.Path() / "no.ini"));
    // The count is still 1, so the refused save fired nothing.
    EXPECT_EQ(Watcher.Calls, 1);
}

TEST(AppOptions, OverrideIniTakesEveryParameter)
{
    TempDir Dir;
    // This is an in-memory ini with an empty file name.
    TIniFile Override("");
    TCfgLike Cfg(Dir.File("unused.ini"));
    // When OverrideIni is set, every parameter goes there, and the child section's Error lands
    // under [Configuration]. The named file is never created.
    Cfg.OverrideIni = &Override;
    Cfg.Error = 8;
    Cfg.Save();
    EXPECT_EQ(Override.ReadString("Configuration", "Error", ""), "8");
    EXPECT_FALSE(fs::exists(Dir.Path() / "unused.ini"));
    EXPECT_EQ(TAppOptionsSection::GetIniText(&Override).SubString(1, 17), "[Configuration]\r\n");
    // GetIniText renders an ini as text, and a null pointer gives empty text.
    EXPECT_EQ(TAppOptionsSection::GetIniText(nullptr), "");
}

// ---- named values and lists -----------------------------------------------------------

struct VarCase {
    const char* Name;
    Variant Value;
    const char* Stored;
    Variant Read;  // what RestVar gives back
};

TEST(AppOptions, NamedValuesByVariantType)
{
    const RussianSettingsScope Ru;
    // The cases cover the type mapping. A Byte comes back as an Integer Variant, a double or
    // currency is stored quoted with a comma and comes back as text, and a date stored at noon
    // (+0.5) comes back with its time part dropped.
    const VarCase Cases[] = {
        {"bool", Variant(true), "1", Variant(true)},
        {"integer", Variant(Integer(-5)), "-5", Variant(Integer(-5))},
        {"byte", Variant(Byte(7)), "7", Variant(Integer(7))},  // integer Variant back
        {"double", Variant(1.5), "\"1,5\"", Variant("1,5")},   // text back
        {"currency", Variant(Currency(2)), "\"2\"", Variant("2")},
        // Dates keep the date only.
        {"date", Variant(TDateTime(EncodeDate(2024, 3, 5) + 0.5)), "20240305",
         Variant(TDateTime(EncodeDate(2024, 3, 5)))},
        {"string", Variant("a b"), "\"a b\"", Variant("a b")},
    };
    TempDir Dir;
    TCfgLike Cfg(Dir.File("vars.ini"));
    for (const VarCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Cfg.SaveVar("FormCFG", C.Name, C.Value);
        EXPECT_EQ(Cfg.GetIniFile()->ReadString("FormCFG", C.Name, ""), C.Stored);
        const Variant Back = Cfg.RestVar("FormCFG", C.Name, C.Value);
        EXPECT_EQ(VarType(Back), VarType(C.Read));
        EXPECT_EQ(Back, C.Read);
        // A missing name gives the default.
        EXPECT_EQ(Cfg.RestVar("Nowhere", C.Name, C.Value), C.Value);
    }
    // An empty or Null Variant has no known type, so both SaveVar and RestVar raise.
    ExpectRaises<Exception>([&] { Cfg.SaveVar("S", "Nothing", Variant()); },
                            "Неизвестный тип парметра: Nothing"_a);
    ExpectRaises<Exception>([&] { (void)Cfg.RestVar("S", "Nothing", Null()); },
                            "Неизвестный тип парметра: Nothing"_a);
}

TEST(AppOptions, NamedValuesNeedAStorage)
{
    TCfgLike Cfg;  // SaveType 0
    ExpectRaises<Exception>([&] { Cfg.SaveVar("S", "N", Variant(1)); },
                            "SaveVar: Неверный параметр TAppOptions.SaveType"_a);
    ExpectRaises<Exception>([&] { (void)Cfg.RestVar("S", "N", Variant(1)); },
                            "RestVar: Неверный параметр TAppOptions.SaveType"_a);
}

TEST(AppOptions, StringLists)
{
    TempDir Dir;
    TCfgLike Cfg(Dir.File("lists.ini"));
    TIniFile* Ini = Cfg.GetIniFile();
    // The stale key is absent from the section values read below, so SaveIniStrings clears the
    // section before writing.
    Ini->WriteString("ProviderList", "Stale", "x");
    TStringList Lines;
    Lines.Add("ООО \"Поставщик\""_a);
    Lines.Add("");
    Cfg.SaveIniStrings("ProviderList", Lines, 1);
    TStringList Section;
    Ini->ReadSectionValues("ProviderList", &Section);
    // Layout: Count, then Index, then S0.. with each line quoted; the empty line is stored as "".
    EXPECT_EQ(Section.Text(), "Count=2\r\nIndex=1\r\nS0=\"ООО \"Поставщик\"\"\r\nS1=\"\"\r\n"_a);

    TStringList Back;
    // The old line is dropped, and the list is replaced by the stored lines.
    Back.Add("old");
    Integer Index = -1;
    Cfg.RestIniStrings("ProviderList", &Back, Index);
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(Back.Text(), Lines.Text());

    // An absent section empties the list and sets Index to 0.
    Cfg.RestIniStrings("Missing", &Back, Index);
    EXPECT_EQ(Back.Count(), 0);
    EXPECT_EQ(Index, 0);

    // A damaged count reads no line past the last stored one; a line
    // missing in between stays an empty one, so the others keep their
    // places (and Index its line).
    Ini->WriteString("ProviderList", "Count", "2000000000");
    Cfg.RestIniStrings("ProviderList", &Back, Index);
    EXPECT_EQ(Back.Text(), Lines.Text());
    Ini->WriteString("ProviderList", "S2", "\"третий\""_a);
    Ini->WriteString("ProviderList", "Count", "5");
    Ini->DeleteKey("ProviderList", "S1");
    // Count claims 5, but S1 is gone and only S0 and S2 exist. The result has three lines, with S1
    // read as empty and nothing added after S2.
    Cfg.RestIniStrings("ProviderList", &Back, Index);
    EXPECT_EQ(Back.Text(), "ООО \"Поставщик\"\r\n\r\nтретий\r\n"_a);

    ExpectRaises<Exception>([&] { Cfg.RestIniStrings("ProviderList", nullptr, Index); },
                            "RestIniStrings: параметр = nil"_a);
}

// ---- database hooks ------------------------------------------------------------------

class Store : public TObject {
public:
    // Write records each value as "section/name=text", in call order.
    void Write(const AnsiString& Section, const AnsiString& Name, const Variant& Value)
    {
        Written.Add(Section + "/" + Name + "=" + VarToStr(Value));
    }
    // Read answers only RoundType, with 3, and returns the default for every other name, so Load
    // keeps those values.
    Variant Read(const AnsiString&, const AnsiString& Name, const Variant& Default)
    {
        return Name == "RoundType" ? Variant(Integer(3)) : Default;
    }
    TStringList Written;
};

TEST(AppOptions, DataBaseHooks)
{
    const RussianSettingsScope Ru;
    TCfgLike Cfg;
    // SaveType 3 is set on both the root and the child section, which routes their values through
    // the database events. Without handlers, read, write and erase each raise.
    Cfg.SetSaveType(3);
    Cfg.ChildSection(0)->SetSaveType(3);
    ExpectRaises<Exception>([&] { (void)Cfg.RestVar("S", "N", Variant(1)); },
                            "RestVarDataBase: Не подключена загрузка из БД"_a);
    ExpectRaises<Exception>([&] { Cfg.SaveVar("S", "N", Variant(1)); },
                            "SaveVarDataBase: Не подключено сохранение в БД"_a);
    ExpectRaises<Exception>([&] { Cfg.EraseSection("S"); },
                            "SaveVarDataBase: Не подключено удаление секции из БД"_a);
    Store DB;
    Cfg.OnWriteVar = TOptionsWriteEvent(&DB, &Store::Write);
    Cfg.OnReadVar = TOptionsReadEvent(&DB, &Store::Read);
    Cfg.Save();
    // The database test fixes the order of writes: root and child parameters interleave in
    // registration order, each tagged with its own section name.
    EXPECT_EQ(DB.Written.Strings(0), "Configuration/Customer=Магазин \"Магазин\""_a);
    EXPECT_EQ(DB.Written.Strings(2), "Errors/Error=0");
    EXPECT_EQ(DB.Written.Strings(3), "Configuration/Log=True");
    Cfg.Load();
    EXPECT_EQ(Cfg.RoundType, 3);
    EXPECT_EQ(Cfg.Customer, "Магазин \"Магазин\""_a);
}

}  // namespace
