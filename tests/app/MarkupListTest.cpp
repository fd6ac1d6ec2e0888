// Named markups: their one-line text form, display text, keeping the list
// in the configuration file, the built-in markups, and selection by name.

#include "app/MarkupList.h"

#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the round-trip table: the stored line, the name and the two percents it must parse
// to, and the line GetAsString must write back, which is not always the input.
struct LineCase {
    const char* Line;      // UTF-8, as read
    const char* Name;
    const char* Markup;
    const char* Discount;
    const char* Written;   // written back
};

// The last two bar-separated fields are the markup and the discount, stored as whole hundredths of
// a percent, so "1234" reads as 12.34. With only two fields the second is the markup and the
// discount is 0. Empty fields read as 0 and are written back as 0.
const LineCase LineCases[] = {
    {"Розница|3000|0", "Розница", "30", "0", "Розница|3000|0"},       // whole percents
    {"Опт", "Опт", "0", "0", "Опт|0|0"},                               // name alone
    {"Мелкий|1234|750", "Мелкий", "12.34", "7.5", "Мелкий|1234|750"},  // hundredths
    {"Скидка|-500|0", "Скидка", "-5", "0", "Скидка|-500|0"},           // a negative markup
    {"Только наценка|2500", "Только наценка", "25", "0", "Только наценка|2500|0"},
    {"|3000|1000", "", "30", "10", "|3000|1000"},      // an empty name keeps the percents apart
    {"Опт||500", "Опт", "0", "5", "Опт|0|500"},        // an empty markup field is 0 in its place
    // a name typed with bars keeps them: the percents are the last two fields
    {"Скидка 5|10|3000|1000", "Скидка 5|10", "30", "10", "Скидка 5|10|3000|1000"},
    {"|||2500|", "||", "25", "0", "|||2500|0"},
};

TEST(MarkupItem, LineFormRoundTrips)
{
    for (const LineCase& T : LineCases) {
        SCOPED_TRACE(T.Line);
        TMarkupItem Item;
        Item.SetAsString(AnsiString::FromUtf8(T.Line));
        EXPECT_EQ(Item.Name, AnsiString::FromUtf8(T.Name));
        EXPECT_EQ(Item.Markup, Curr(T.Markup));
        EXPECT_EQ(Item.Discount, Curr(T.Discount));
        EXPECT_EQ(Item.GetAsString(), AnsiString::FromUtf8(T.Written));
    }
}

// GetAsString truncates rather than rounds: 12.345 gives 1234 and 12.355 gives 1235, not 1235 and
// 1236.
TEST(MarkupItem, DigitsPastTheHundredthAreDropped)
{
    TMarkupItem Item;
    Item.Name = "X";
    Item.Markup = Curr("12.345");
    Item.Discount = Curr("12.355");
    EXPECT_EQ(Item.GetAsString(), "X|1234|1235");
}

// A field with a fraction is rejected as a whole rather than cut down, and the error message
// quotes the field as it was read.
TEST(MarkupItem, ANumberThatIsNoIntegerRaises)
{
    TMarkupItem Item;
    ExpectRaises<EConvertError>([&] { Item.SetAsString("Опт|25.5|0"_a); },
                                "не целое число: \"25.5\""_a);
}

// Under Russian settings the display text uses a comma as the decimal separator and drops trailing
// zeros: 12.34 shows as "12,34" and 7.5 as "7,5".
TEST(MarkupItem, DisplayTextShowsBothPercents)
{
    RussianSettingsScope Russian;
    TMarkupItem Item;
    Item.SetAsString("Опт|2500|500"_a);
    EXPECT_EQ(Item.GetDisplayText(), "Опт [25%/5%]"_a);
    Item.SetAsString("Мелкий|1234|750"_a);
    EXPECT_EQ(Item.GetDisplayText(), "Мелкий [12,34%/7,5%]"_a);
}

// A line with no bar gives Value 0. The display text is the name alone.
TEST(StrObjItem, NameAndValue)
{
    T_StrObjItem Item;
    Item.SetAsString("Склад|42"_a);
    EXPECT_EQ(Item.Name, "Склад"_a);
    EXPECT_EQ(Item.Value, 42);
    EXPECT_EQ(Item.GetAsString(), "Склад|42"_a);
    EXPECT_EQ(Item.GetDisplayText(), "Склад"_a);
    Item.SetAsString("Склад"_a);
    EXPECT_EQ(Item.Value, 0);
    Item.SetAsString("|7"_a);  // an empty name stays empty
    EXPECT_EQ(Item.Name, "");
    EXPECT_EQ(Item.Value, 7);
}

TEST(MarkupList, SaveAndLoadThroughTheConfiguration)
{
    ConfigScope Config;
    TMarkupList Saved;
    Saved.Add("Розница"_a, Curr("30"), Curr("0"));
    Saved.Add("Опт"_a, Curr("12.5"), Curr("5"));
    Saved.SaveToConfig("MarkupList", 1);

    TMarkupList Loaded;
    // This entry must not survive the load, which shows that LoadFromConfig replaces the list
    // instead of appending to it.
    Loaded.Add("старая"_a, Curr("1"), Curr("1"));
    Integer Index = -1;
    Loaded.LoadFromConfig("MarkupList", Index);
    EXPECT_EQ(Index, 1);
    ASSERT_EQ(Loaded.Count(), 2);
    EXPECT_EQ(Loaded.GetItem(0)->GetAsString(), "Розница|3000|0"_a);
    EXPECT_EQ(Loaded.GetItem(1)->Markup, Curr("12.5"));
    EXPECT_EQ(Loaded.GetItem(1)->Discount, Curr("5"));
}

// With nothing stored, plain loading leaves an empty list, and Index is reset from 7 to 0 rather
// than left unchanged. Only the OrDefaults variant falls back to the three built-in markups.
TEST(MarkupList, EmptySectionGivesEmptyListOrTheBuiltInMarkups)
{
    ConfigScope Config;
    TMarkupList List;
    Integer Index = 7;
    List.LoadFromConfig("MarkupList", Index);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Index, 0);

    Index = 7;
    List.LoadFromConfigOrDefaults("MarkupList", Index);
    EXPECT_EQ(Index, 0);
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.GetItem(0)->GetAsString(), "Основная наценка|3000|1000"_a);
    EXPECT_EQ(List.GetItem(1)->GetAsString(), "Дополнительная наценка|2500|1000"_a);
    EXPECT_EQ(List.GetItem(2)->GetAsString(), "Наценка на мелкий товар|5000|2000"_a);
}

// The built-in markups are used only when nothing is stored. A single stored item replaces all
// three, and Index takes the stored 0 instead of the 3 passed in.
TEST(MarkupList, StoredMarkupsReplaceTheBuiltInOnes)
{
    ConfigScope Config;
    TMarkupList Saved;
    Saved.Add("Своя"_a, Curr("15"), Curr("0"));
    Saved.SaveToConfig("MarkupList", 0);
    TMarkupList List;
    Integer Index = 3;
    List.LoadFromConfigOrDefaults("MarkupList", Index);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetItem(0)->Name, "Своя"_a);
    EXPECT_EQ(Index, 0);
}

TEST(MarkupList, FillStringsAndSelectionByName)
{
    RussianSettingsScope Russian;
    TMarkupList List;
    List.Add("Розница"_a, Curr("30"), Curr("10"));
    List.Add("Опт"_a, Curr("25"), Curr("5"));
    TStringList Box;
    Box.Add("прежний текст"_a);
    // FillStrings clears the box first, so the earlier text is gone. An UpdateCount of 0
    // afterwards shows that its update bracket is closed again.
    List.FillStrings(Box);
    ASSERT_EQ(Box.Count(), 2);
    EXPECT_EQ(Box.Strings(0), "Розница [30%/10%]"_a);
    EXPECT_EQ(Box.Strings(1), "Опт [25%/5%]"_a);
    EXPECT_EQ(Box.UpdateCount(), 0);
    // IndexOfName matches case-sensitively, so "опт" is not found and gives -1, as does a missing
    // name.
    EXPECT_EQ(List.IndexOfName("Опт"_a), 1);
    EXPECT_EQ(List.IndexOfName("опт"_a), -1);
    EXPECT_EQ(List.IndexOfName("Нет такой"_a), -1);
}

}  // namespace

// A hand-damaged number in a stored markup costs that line only, and the
// error names the file, the section and the key of each skipped line.
TEST(MarkupList, DamagedNumberCostsItsLineAndIsNamed)
{
    // Each case stores Lines as keys S0, S1 and so on. Skipped is the tail of the expected
    // message, in which every skipped key and its reason follow a backslash and an "n".
    struct DamagedCase {
        std::vector<const char*> Lines;  // stored S0, S1, ...
        const char* Skipped;             // what follows the file and section
        std::vector<const char*> Loaded;
    };
    const DamagedCase Cases[] = {
        // one damaged line among good ones
        {{"Розница|3000|0", "Опт|abc|500", "Мелкий|1234|750"},
         "\\nS1: не целое число: \"abc\"",
         {"Розница|3000|0", "Мелкий|1234|750"}},
        // every line damaged: the built-in markups stand in
        {{"Опт|10|x", "Мелкий|1,5|0"},
         "\\nS0: не целое число: \"x\"\\nS1: не целое число: \"1,5\"",
         {"Основная наценка|3000|1000", "Дополнительная наценка|2500|1000",
          "Наценка на мелкий товар|5000|2000"}},
    };
    for (const DamagedCase& C : Cases) {
        SCOPED_TRACE(C.Skipped);
        ConfigScope Config;
        TStringList Stored;
        for (const char* L : C.Lines)
            Stored.Add(AnsiString::FromUtf8(L));
        // The lines are written directly as raw ini strings, bypassing TMarkupItem, so that
        // damaged numbers can reach the file at all.
        Config.Cfg().SaveIniStrings("MarkupList", Stored, 0);
        TMarkupList List;
        Integer Index = -1;
        ExpectRaises<EConvertError>(
            [&] { List.LoadFromConfigOrDefaults("MarkupList", Index); },
            "Строки с ошибкой в файле настроек "_a + Config.Cfg().GetFileName()
                + ", секция [MarkupList], пропущены:"_a + AnsiString::FromUtf8(C.Skipped));
        // The raise comes only after loading has finished. The list keeps the good lines, or the
        // three built-in markups when every stored line was skipped.
        ASSERT_EQ(List.Count(), static_cast<Integer>(C.Loaded.size()));
        for (Integer I = 0; I < List.Count(); ++I)
            EXPECT_EQ(List.GetItem(I)->GetAsString(), AnsiString::FromUtf8(C.Loaded[I]));
    }
}
