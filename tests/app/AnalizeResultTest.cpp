// Column analysis: cell types, heading keywords (built-in and from the
// program ini), numbering rows, the heading row and its columns, the
// invoice total, the block of data rows, the packing question, hints, the
// article layout and the values shown to the user.

#include "app/AnalizeResult.h"

#include "app/InvoicePackedName.h"
#include "common/base/Funcs.h"
#include "common/base/IniFiles.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ImportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <vector>

namespace {

// ---- cells and keywords --------------------------------------------------------

struct CellCase {
    // UTF-8 source text of one cell; it is converted to AnsiString before it is classified.
    const char* Text;
    // Expected type letter, as the table's own notes show: '-' empty, 'S' text, 'I' integer, 'F'
    // decimal, 'V' a number too large for Currency.
    char Letter;
};

// A single letter or sign anywhere in the text, as in "1e5" or "№ 5", makes the whole cell text. A
// dash between whole roubles and kopecks makes it a decimal.
const CellCase CellCases[] = {
    {"", '-'},                      // empty
    {"Холодильник", 'S'},           // text
    {"12", 'I'},                    // integer
    {"-7", 'I'},                    // negative integer
    {"1 234", 'I'},                 // thousands blank dropped
    {"10,5", 'F'},                  // decimal
    {"10.5", 'F'},                  // any decimal mark
    {"12-50", 'F'},                 // roubles-dash-kopecks
    {"9999999999999999,5", 'V'},    // beyond Currency
    {"1e5", 'S'},                   // a letter spoils the number
    {"№ 5", 'S'},                   // so does a sign
};

TEST(AnalizeResult, CellTypeChar)
{
    // The cases are checked under the Russian format settings that this scope holds for the test.
    // The table's comments say the dot is accepted as a decimal mark too.
    const RussianSettingsScope Ru;
    for (const CellCase& C : CellCases) {
        // Names the failing case in the output, because the assertion runs inside a loop.
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(CellTypeChar(AnsiString::FromUtf8(C.Text)), C.Letter);
    }
}

// CellValueText has its own formatting path for doubles. These checks tie its output, byte for
// byte, to VarToStr under both format settings, across awkward doubles, subnormals and huge
// values.
TEST(AnalizeResult, CellValueTextIsTheRuntimeText)
{
    // Numbers take a quicker way to their text; it must be the same text.
    const double Values[] = {0,       1,          -1,        10.5,        0.3333,  -0.3333,
                             21,      122,        1234.56,   0.1 + 0.2,   1e-4,    0.00015,
                             1e-5,    99999.9999, 1e11,      1e11 - 0.5,  1e15,    123456789.125,
                             2.675,   1.005,      0.30000000000000004,    370.35000000000002,
                             5e-324,  1e300,      -7.25,     33.333333333333336};
    // Each number is checked under both decimal separators, so a separator fixed into the number
    // path would fail one of the two passes.
    for (const TFormatSettings& Settings : {RussianFormatSettings(), EnglishFormatSettings()}) {
        const FormatSettingsScope Scope(Settings);
        // The value a number is taken at is the value of its text.
        const auto ExpectSameValue = [](double V) {
            Currency Value;
            if (CellCurrency(Variant(V), Value)) {
                // An ASSERT inside the lambda only leaves the lambda; the loop goes on to the next
                // value.
                ASSERT_EQ(Value, StrToCurrDef(CleanNumStr(VarToStr(Variant(V))), Currency()))
                    << V;
            }
        };
        for (double V : Values) {
            SCOPED_TRACE(V);
            EXPECT_EQ(CellValueText(Variant(V)), VarToStr(Variant(V)));
            ExpectSameValue(V);
        }
        // A fixed sweep of prices and quantities as a shop's sheets hold them.
        for (int Cents = -20000; Cents <= 200000; Cents += 7) {
            const double V = Cents / 100.0;
            ASSERT_EQ(CellValueText(Variant(V)), VarToStr(Variant(V))) << V;
            ExpectSameValue(V);
            const double W = Cents / 10000.0;
            ASSERT_EQ(CellValueText(Variant(W)), VarToStr(Variant(W))) << W;
            ExpectSameValue(W);
        }
        // Products a formula column holds (17 x 123.45 is 2098.6499999999996)
        // and the doubles around them, up to two steps away.
        for (int Quantity = 1; Quantity <= 20; ++Quantity) {
            // Prices from 0.01 to 1000.00 in steps of 0.97, each times a quantity of 1 to 20, as a
            // formula column would multiply them.
            for (int Cents = 1; Cents <= 100000; Cents += 97) {
                double V = Quantity * (Cents / 100.0);
                // Moves two representable doubles toward zero. V is positive here, so the start is
                // two steps below the exact product.
                for (int Step = 0; Step < 2; ++Step)
                    V = std::nextafter(V, 0.0);
                // Checks five neighbouring doubles: two below, the product itself and two above.
                // Example: 17 x 123.45 gives 2098.6499999999996, and its neighbours differ only in
                // the last digits.
                for (int Step = 0; Step < 5; ++Step, V = std::nextafter(V, 1e300)) {
                    ASSERT_EQ(CellValueText(Variant(V)), VarToStr(Variant(V))) << V;
                    ExpectSameValue(V);
                }
            }
        }
        Currency Value;
        // 10.5 has at most two decimals, so the number path accepts it and gives exactly 10.5.
        EXPECT_TRUE(CellCurrency(Variant(10.5), Value));
        EXPECT_EQ(Value, Curr("10.5"));
        // A third has endless decimals, so CellCurrency declines and the value is left to the text
        // path.
        EXPECT_FALSE(CellCurrency(Variant(1.0 / 3), Value));  // more decimals: the text's way
        // CellCurrency accepts only numeric variants; a string holding a number is still refused.
        EXPECT_FALSE(CellCurrency(Variant("10,5"_a), Value));  // texts too
    }
    // Strings pass through unchanged, and an empty variant gives an empty string, not an error.
    EXPECT_EQ(CellValueText(Variant("Текст"_a)), "Текст"_a);
    EXPECT_EQ(CellValueText(Variant()), "");
    // Error variants are not turned into text. The runtime's cast exception and its message reach
    // the caller.
    ExpectRaises<EVariantTypeCastError>([] { (void)CellValueText(Variant::Error(7)); },
                                        "Could not convert variant of type (Error) into type "
                                        "(String)");
}

TEST(AnalizeResult, NormalizeHeaderText)
{
    // Normalising uppercases the text. It drops blanks, dashes, parentheses, quotes, square
    // brackets and CR/LF, and keeps commas and dots. So " Кол-во, (шт.)" and the rest become
    // "КОЛВО,ШТ.X".
    EXPECT_EQ(NormalizeHeaderText(" Кол-во, (шт.)\r\n\"'[x]' "_a), "КОЛВО,ШТ.X"_a);
    // Lowercase ё uppercases to Ё and is not folded into Е.
    EXPECT_EQ(NormalizeHeaderText("ёлка"_a), "ЁЛКА"_a);
}

struct KindCase {
    const char* Heading;
    // Expected item kind, or KindNone when no keyword of the layout matches.
    Byte Kind;
};

// A heading is matched against the invoice layout's keyword lists, and the first item whose list
// matches wins. That is why "Сумма итого" lands on the sum item, which is listed before the total.
const KindCase InvoiceKinds[] = {
    {"Наименование товара", KindItem},
    {"Кол-во, шт.", KindQuantity},
    {"Ед. изм.", KindUnit},
    {"№ п/п", KindNumber},
    {"Цена, руб.", KindPrice},
    {"Сумма", KindSum},
    {"Сумма итого", KindSum},               // the sum item comes before the total
    {"Итого:", KindTotal},
    {"Всего по накладной", KindTotal},
    {"Тип", KindModel},                     // the model item's keyword in invoices
    {"Артикул", KindArticle},               // Cyrillic heading, Cyrillic keyword
    {"Код товара", KindArticle},
    {"\"Модель\"", KindModel},              // quotes are dropped
    {"Примечание", KindNone},
    {"-", KindNone},                        // normalises to nothing
    {"", KindNone},
};

// The same headings mean other kinds in the article layout. For example, "Тип" is KindType here
// but KindModel in an invoice.
const KindCase ArticleKinds[] = {
    {"Тип", KindType},
    {"Модель", KindModelName},
    {"Наименование", KindModelName},
    {"Артикул", KindArticle},
    {"Основные характеристики", KindDescription},
    {"Фирма", KindFirm},
    {"Страна производства", KindCountry},
    {"Гарантия, мес.", KindWarranty},
    {"Примечание", KindNone},   // the empty built-in keywords match nothing
    {"Цена", KindNone},         // invoice keywords are not in this layout
};

TEST(AnalizeResult, MatchHeaderKindByLayout)
{
    // Each test that reads keywords or the program ini first sets up a ConfigScope.
    const ConfigScope Config;
    // A default-constructed TAnalizeResult carries the invoice layout; CreateForArticles builds
    // the article layout.
    const TAnalizeResult Invoice;
    for (const KindCase& C : InvoiceKinds) {
        SCOPED_TRACE(C.Heading);
        EXPECT_EQ(Invoice.MatchHeaderKind(AnsiString::FromUtf8(C.Heading)), C.Kind);
    }
    const auto Articles = TAnalizeResult::CreateForArticles();
    for (const KindCase& C : ArticleKinds) {
        SCOPED_TRACE(C.Heading);
        EXPECT_EQ(Articles->MatchHeaderKind(AnsiString::FromUtf8(C.Heading)), C.Kind);
    }
}

TEST(AnalizeResult, EmptyKeywordNeverMatches)
{
    // MatchHeaderKeyword returns the index of the matching keyword in the list, or -1. Entries
    // that are empty, or become empty once normalised, are skipped.
    TStringList Keywords;
    Keywords.Add("");
    Keywords.Add(" - ");  // empty once normalised
    Keywords.Add("ЦЕНА"_a);
    // "Цена" normalises to "ЦЕНА", which matches the third entry, so the result is index 2.
    EXPECT_EQ(MatchHeaderKeyword(Keywords, "Цена"_a), 2);
    EXPECT_EQ(MatchHeaderKeyword(Keywords, "Примечание"_a), -1);
    // An empty heading finds nothing. It does not match the empty first keyword.
    EXPECT_EQ(MatchHeaderKeyword(Keywords, ""), -1);
}

TEST(AnalizeResult, BuiltInArticleKeywordIsCyrillic)
{
    const ConfigScope Config;
    const TAnalizeResult Invoice;
    const TAnResItem* Article = Invoice.FindByKind(KindArticle);
    ASSERT_NE(Article, nullptr);
    // The built-in article list holds three keywords, and the last of them is empty.
    ASSERT_EQ(Article->Headers->Count(), 3);
    EXPECT_EQ(Article->Headers->Strings(0), "АРТИКУЛ"_a);
    EXPECT_EQ(Article->Headers->Strings(2), "");
    // A heading typed with a Latin first letter is another word.
    EXPECT_EQ(Invoice.MatchHeaderKind("AРТИКУЛ"_a), KindNone);
}

TEST(AnalizeResult, KeywordsComeFromTheProgramIni)
{
    const ConfigScope Config;
    TIniFile& Ini = *GetAppIniFile();
    // Per this test, section AnalizeResultList10 holds the price item's keywords. "Count" gives
    // how many "S<n>" entries follow, and each value is stored in quotes.
    Ini.WriteString("AnalizeResultList10", "Count", "1");
    Ini.WriteString("AnalizeResultList10", "S0", "\"Стоимость\""_a);
    // A section of blank keywords gives the built-in list.
    Ini.WriteString("AnalizeResultList12", "Count", "1");
    // A list whose only keyword is blank counts as no list. The sum item keeps its three built-in
    // keywords.
    Ini.WriteString("AnalizeResultList12", "S0", "\" \"");
    const TAnalizeResult Invoice;
    EXPECT_EQ(Invoice.MatchHeaderKind("Стоимость"_a), KindPrice);
    // Keywords from the ini replace the built-in list; they are not added to it. That is why
    // "Цена" no longer matches.
    EXPECT_EQ(Invoice.MatchHeaderKind("Цена"_a), KindNone);
    EXPECT_EQ(Invoice.MatchHeaderKind("Сумма"_a), KindSum);
    EXPECT_EQ(Invoice.FindByKind(KindSum)->Headers->Count(), 3);
}

TEST(AnalizeResult, SaveHeadersIsWhatTheNextAnalysisLoads)
{
    const ConfigScope Config;
    {
        TAnalizeResult Invoice;
        TAnResItem* Unit = Invoice.FindByKind(KindUnit);
        Unit->Headers->Clear();
        Unit->Headers->Add("ФАСОВКА"_a);
        // SaveHeaders writes the item's list to the program ini. The test reads it back from
        // section AnalizeResultList11, quoted, as S0.
        Unit->SaveHeaders();
    }
    const TAnalizeResult Again;
    EXPECT_EQ(Again.MatchHeaderKind("Фасовка"_a), KindUnit);
    // The saved list replaced the built-in unit keywords, so "Ед." no longer matches.
    EXPECT_EQ(Again.MatchHeaderKind("Ед."_a), KindNone);
    EXPECT_EQ(GetAppIniFile()->ReadString("AnalizeResultList11", "S0", ""), "\"ФАСОВКА\""_a);
}

TEST(AnalizeResult, LayoutsHoldTheirItemsInOrder)
{
    const ConfigScope Config;
    const TAnalizeResult Invoice;
    // Kind 0 marks the two separator items, which sit between the row items and the column items.
    const Byte InvoiceOrder[] = {1, 2, 3, 4, 5, 0, 0, 6, 7, 8, 16, 9, 10, 11, 12, 13};
    ASSERT_EQ(Invoice.Count(), 16);
    for (int I = 0; I < 16; ++I)
        EXPECT_EQ(Invoice.GetItem(I)->Kind, InvoiceOrder[I]) << I;
    EXPECT_EQ(Invoice.FindByKind(KindQuantity)->Name, "    \"Кол-во\""_a);
    EXPECT_EQ(Invoice.FindByKind(KindTotal)->Name, "Сумма итога:"_a);
    // The separator is shown as a line of dashes and has no value of its own.
    EXPECT_EQ(Invoice.GetItem(5)->Name, "----------------------");
    // Only the invoice layout owns a PackedName object; the article layout leaves it null.
    EXPECT_NE(Invoice.PackedName, nullptr);

    const auto Articles = TAnalizeResult::CreateForArticles();
    const Byte ArticleOrder[] = {1, 2, 3, 0, 0, 14, 15, 16, 17, 18, 19, 20};
    ASSERT_EQ(Articles->Count(), 12);
    for (int I = 0; I < 12; ++I)
        EXPECT_EQ(Articles->GetItem(I)->Kind, ArticleOrder[I]) << I;
    EXPECT_EQ(Articles->FindByKind(KindModelName)->Name, "    \"Модель(наим)\""_a);
    EXPECT_EQ(Articles->PackedName, nullptr);
    // No sheet offsets yet: the set-up window takes them from the sheet
    // while they are negative.
    EXPECT_LT(Invoice.FirstRow, 0);
    EXPECT_LT(Invoice.FirstCol, 0);
    EXPECT_LT(Articles->FirstRow, 0);
    EXPECT_LT(Articles->FirstCol, 0);
}

// IsColumnKind picks exactly the items the settings dialog edits. That is 8 invoice kinds and 7
// article kinds, and neither the total nor the left-column item.
TEST(AnalizeResult, DataColumnsAreTheItemsWithKeywordLists)
{
    // The settings dialog keeps the data columns and the total of a layout
    // to edit their keyword lists.
    const ConfigScope Config;
    const TAnalizeResult Invoice;
    const auto Articles = TAnalizeResult::CreateForArticles();
    struct LayoutCase {
        const TAnalizeResult* Layout;
        // Listed in item order, so kind 16 sits between 8 and 9 in the invoice, as in
        // InvoiceOrder.
        std::vector<Byte> Columns;  // the kinds that are data columns, in item order
    };
    const LayoutCase Cases[] = {
        {&Invoice, {6, 7, 8, 16, 9, 10, 11, 12}},
        {Articles.get(), {14, 15, 16, 17, 18, 19, 20}},
    };
    for (const LayoutCase& C : Cases) {
        std::vector<Byte> Columns;
        for (int I = 0; I < C.Layout->Count(); ++I)
            if (C.Layout->GetItem(I)->IsColumnKind())
                Columns.push_back(C.Layout->GetItem(I)->Kind);
        EXPECT_EQ(Columns, C.Columns);
    }
    EXPECT_FALSE(Invoice.FindByKind(KindTotal)->IsColumnKind());
    EXPECT_FALSE(Invoice.FindByKind(KindLeftColumn)->IsColumnKind());
}

// ---- numbering rows ------------------------------------------------------------

struct NumberingCase {
    // Cell texts of one row, left to right; "" is an empty cell.
    std::vector<const char*> Cells;
    // Whether IsNumberingRow should call the row a column-numbering row.
    bool Numbering;
};

// A row counts when its integers mostly rise by one per column. In "1, 5, 9, 13, 17" every step is
// 4, so all four steps miss and the row is rejected. In the long row, the first nine values give
// eight good steps before any miss, and that settles it.
const NumberingCase NumberingCases[] = {
    {{"1", "2", "3", "4", "5", "6", "7", "8"}, true},     // column numbers
    {{"1", "", "3", "5"}, true},                          // steps of 2 over a gap
    {{"1", "2", "3", "7"}, true},                         // one miss, then the end
    {{"1", "5", "9", "13", "17"}, false},                 // four misses
    {{"5", "4", "3", "2", "1"}, false},                   // going down
    {{"10"}, true},                                       // nothing against it
    {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "50", "60", "70", "80"}, true},
    // eight good steps decide before the misses count
};

TEST(AnalizeResult, IsNumberingRow)
{
    for (const NumberingCase& C : NumberingCases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(C.Cells.begin(),
                                                                     C.Cells.end())));
        std::vector<AnsiString> Texts;
        AnsiString Pattern;
        for (const char* Text : C.Cells) {
            Texts.push_back(Text);
            // Every non-empty text in these cases is an integer, so the pattern holds only 'I' or
            // '-'.
            Pattern += *Text ? 'I' : '-';
        }
        EXPECT_EQ(IsNumberingRow(Texts, Pattern), C.Numbering);
    }
}

// ---- the worked example --------------------------------------------------------

TEST(AnalizeResult, WorkedExampleInvoice)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // FirstRow and FirstCol are the sheet offsets. Indexes stay relative to the table, and
    // GetValueText adds the offset for display. Row index 1 shows as 1 + 5 = "6", and column index
    // 4 shows as 4 + 3 = "7".
    A.FirstRow = 5;
    A.FirstCol = 3;
    A.AnalizeInvoice(MakeTable(ExampleInvoice()), nullptr);
    // Everything is checked through IndexOfKind, which reads the Index of the item of that kind.
    EXPECT_EQ(A.IndexOfKind(KindHeaderRow), 0);
    EXPECT_EQ(A.IndexOfKind(KindFirstRow), 1);
    EXPECT_EQ(A.IndexOfKind(KindLastRow), 3);
    EXPECT_EQ(A.IndexOfKind(KindNumber), 0);
    EXPECT_EQ(A.IndexOfKind(KindItem), 1);
    EXPECT_EQ(A.IndexOfKind(KindQuantity), 2);
    EXPECT_EQ(A.IndexOfKind(KindPrice), 3);
    EXPECT_EQ(A.IndexOfKind(KindSum), 4);
    // The example table has no model or unit column, so those kinds stay at -1.
    EXPECT_EQ(A.IndexOfKind(KindModel), -1);
    EXPECT_EQ(A.IndexOfKind(KindUnit), -1);
    EXPECT_EQ(A.IndexOfKind(KindLeftColumn), 0);
    EXPECT_EQ(A.IndexOfKind(KindRightColumn), 4);
    EXPECT_EQ(A.IndexOfKind(KindTotal), 4);
    // The total is read from the sum column of the total row: 122.
    EXPECT_EQ(A.FindByKind(KindTotal)->Value, Curr("122"));
    // PackedMode stays PackedNone and Messages.Requests stays empty, so no packing question was
    // asked.
    EXPECT_EQ(A.PackedMode, PackedNone);
    EXPECT_TRUE(Messages.Requests.empty());

    ASSERT_EQ(A.anRowList.Count(), 5);
    // The heading is all text. The three item rows read number, text, integer, decimal (or
    // integer), integer. The total row has only its keyword and the sum.
    const char* const Patterns[] = {"SSSSS", "ISIFI", "ISIFI", "ISIII", "-S--I"};
    const bool Data[] = {false, true, true, true, false};
    for (int R = 0; R < 5; ++R) {
        EXPECT_EQ(A.anRowList.GetItem(R)->Pattern, Patterns[R]) << R;
        EXPECT_EQ(A.anRowList.GetItem(R)->IsData, Data[R]) << R;
    }
    // The heading row's Hits equals 5, the number of kinds the test finds in its columns.
    EXPECT_EQ(A.anRowList.GetItem(0)->Hits, 5);
    // There are four distinct patterns: SSSSS, ISIFI twice, ISIII and -S--I.
    ASSERT_EQ(A.anPatternList.Count(), 4);
    EXPECT_EQ(A.anPatternList.FindByName("ISIFI")->Count, 2);
    EXPECT_EQ(A.anPatternList.FindByName("IIIII"), nullptr);
    ASSERT_EQ(A.anColList.Count(), 5);

    // What the set-up window shows: sheet rows and columns.
    EXPECT_EQ(A.FindByKind(KindHeaderRow)->GetValueText(), "5");
    EXPECT_EQ(A.FindByKind(KindFirstRow)->GetValueText(), "6");
    EXPECT_EQ(A.FindByKind(KindLastRow)->GetValueText(), "8");
    EXPECT_EQ(A.FindByKind(KindItem)->GetValueText(), "4");
    EXPECT_EQ(A.FindByKind(KindSum)->GetValueText(), "7");
    // The total is shown with two decimals under the current format settings, not as a row or
    // column number.
    EXPECT_EQ(A.FindByKind(KindTotal)->GetValueText(), "122,00");
    // The separator item shows nothing.
    EXPECT_EQ(A.GetItem(5)->GetValueText(), "");
}

TEST(AnalizeResult, SetValueTextTakesSheetNumbers)
{
    const ConfigScope Config;
    TAnalizeResult A;
    A.FirstRow = 5;
    A.FirstCol = 3;
    TAnResItem* Price = A.FindByKind(KindPrice);
    // Sheet column 6 minus FirstCol 3 gives index 3.
    Price->SetValueText("6");
    EXPECT_EQ(Price->Index, 3);
    TAnResItem* Last = A.FindByKind(KindLastRow);
    // Sheet row 20 minus FirstRow 5 gives 15.
    Last->SetValueText("20");
    EXPECT_EQ(Last->Index, 15);
    // Unreadable text counts as 0, so the index becomes 0 - 5 = -5 and is not rejected.
    Last->SetValueText("нет");  // no number counts as 0
    EXPECT_EQ(Last->Index, -5);
    TAnResItem* Total = A.FindByKind(KindTotal);
    // A typed total is parsed as money, blanks and comma decimal included.
    Total->SetValueText("1 234,50");
    EXPECT_EQ(Total->Value, Curr("1234.5"));
    // The displayed text comes from formatting and carries the byte \xA0 between the groups, not
    // the blank that was typed.
    EXPECT_EQ(Total->GetValueText(), "1\xA0" "234,50");
}

TEST(AnalizeResult, ResetForgetsEverythingButThePackingMode)
{
    const ConfigScope Config;
    TAnalizeResult A;
    A.AnalizeInvoice(MakeTable(ExampleInvoice()), nullptr);
    // The mode is set by hand so the test can see that Reset leaves it alone.
    A.PackedMode = PackedInBrackets;
    A.Reset();
    for (int I = 0; I < A.Count(); ++I) {
        EXPECT_EQ(A.GetItem(I)->Index, -1);
        // After Reset, both Index and Value of every item are -1, the value that means "not
        // found".
        EXPECT_EQ(A.GetItem(I)->Value, Curr("-1"));
    }
    // The per-row statistics and the pattern counts are emptied too, so the next analysis starts
    // fresh.
    EXPECT_EQ(A.anRowList.Count(), 0);
    EXPECT_EQ(A.anPatternList.Count(), 0);
    EXPECT_EQ(A.PackedMode, PackedInBrackets);
}

// ---- heading row and columns ---------------------------------------------------

TEST(AnalizeResult, UpperOfEqualHeadingRowsWins)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // Both lower rows match the same three kinds. The tie goes to the upper row, index 1.
    A.AnalizeInvoice(MakeTable({
                         {"Накладная"},
                         {"Товар", "Кол-во", "Цена"},
                         {"Товар", "Количество", "Цена"},
                     }),
                     nullptr);
    EXPECT_EQ(A.IndexOfKind(KindHeaderRow), 1);
}

TEST(AnalizeResult, ColumnsOfTheHeadingRow)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // "Прим." matches no keyword, so the left column is 1. The empty last heading is ignored, so
    // the right column is 6. Item headings appear at 1, 2 and 5.
    A.AnalizeInvoice(MakeTable({
                         {"Прим.", "Товар", "Наименование", "Цена", "Ед.", "Товар", "Кол-во", ""},
                     }),
                     nullptr);
    // A run of item columns: the first; a separate later one replaces it.
    EXPECT_EQ(A.IndexOfKind(KindItem), 5);
    // "Ед." sits between the item runs and keeps its own column.
    EXPECT_EQ(A.IndexOfKind(KindUnit), 4);
    EXPECT_EQ(A.IndexOfKind(KindLeftColumn), 1);
    EXPECT_EQ(A.IndexOfKind(KindRightColumn), 6);
}

TEST(AnalizeResult, MissingMainColumnsAreToldAndTheAnalysisGoesOn)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // With no quantity column the main columns are incomplete. One error window is shown, and the
    // rest of the analysis still runs.
    A.AnalizeInvoice(MakeTable({{"Товар", "Цена"}, {"Чайник", 10.5}}), nullptr);
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].Routine, "ShowErrorWindow");
    EXPECT_EQ(Messages.Requests[0].Text,
              "Не определены основные столбцы накладной.\r\nВ накладной обязательно должны "
              "быть определены \r\nстолбцы \"Товар\", \"Количество\" и \"Цена\""_a);
    // Item and heading row are still filled in despite the error.
    EXPECT_EQ(A.IndexOfKind(KindItem), 0);
    EXPECT_EQ(A.IndexOfKind(KindHeaderRow), 0);
}

TEST(AnalizeResult, StatisticsItemsKeepTheirValuesWhileOthersComeAndGo)
{
    // Items of several lists share storage: freeing one list's items and
    // making new ones (more than a block holds) must leave the others'
    // values as they were, and an emptied pool must serve again.
    for (int Round = 0; Round < 2; ++Round) {
        // Kept survives both rounds' allocations; Dropped lives only inside the inner block.
        TStatAnalize Kept;
        {
            TStatAnalize Dropped;
            // Interleaving adds to both lists, and deleting every third Dropped item, mixes freed
            // and used slots in the shared storage.
            for (int I = 0; I < 3000; ++I) {
                Kept.Add()->Pattern = IntToStr(I);
                Dropped.Add()->Count = I;
                if (I % 3 == 0)
                    Dropped.DeleteObject(Dropped.Count() - 1);
            }
        }
        // These 3000 new items are made after Dropped is gone, so they reuse its freed storage.
        for (int I = 0; I < 3000; ++I)
            Kept.Add()->Hits = I;
        ASSERT_EQ(Kept.Count(), 6000);
        for (int I = 0; I < 3000; ++I) {
            ASSERT_EQ(Kept.GetItem(I)->Pattern, IntToStr(I)) << I;
            ASSERT_EQ(Kept.GetItem(3000 + I)->Hits, I) << I;
            // Reused storage must come back as a new item, with no Pattern left over from an
            // earlier one.
            ASSERT_TRUE(Kept.GetItem(3000 + I)->Pattern.IsEmpty()) << I;
        }
    }
}

TEST(AnalizeResult, EmptyOrNoTableFindsNothing)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    // The three inputs are an empty table, a plain string and an empty variant. None of them may
    // throw, and each leaves every item unfound.
    for (const Variant& Table : {MakeTable({}), Variant("не таблица"), Variant()}) {
        SCOPED_TRACE(VarTypeAsText(Table.VType()).Std());
        TAnalizeResult A;
        A.AnalizeInvoice(Table, nullptr);
        for (int I = 0; I < A.Count(); ++I)
            EXPECT_EQ(A.GetItem(I)->Index, -1) << I;
        // Value -1 means no total was read.
        EXPECT_EQ(A.FindByKind(KindTotal)->Value, Curr("-1"));
    }
}

TEST(AnalizeResult, TruthValuesDatesAndErrorsAreEmptyCells)
{
    // A column of TRUE/FALSE, dates or error values holds no text and no
    // number: it stays out of the row patterns, so the item rows still fit.
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    A.AnalizeInvoice(MakeTable({
                         {"Товар", "Кол-во", "Цена", "В наличии"},
                         {"Чайник", 1, 100, Cell(Variant(true))},
                         {"Утюг", 2, 50, Cell(Variant(false))},
                         {"Плита", 1, 900, Cell(Variant(TDateTime(45323)))},
                         {"Фен", 3, 20, Cell(Variant::Error(0x2A))},
                     }),
                     nullptr);
    for (int R = 1; R <= 4; ++R) {
        // The fourth column reads '-' in every row. Without that, the rows would differ only in
        // that column and would not share one pattern.
        EXPECT_EQ(A.anRowList.GetItem(R)->Pattern, "SII-") << R;
        EXPECT_TRUE(A.anRowList.GetItem(R)->IsData) << R;
    }
}

// ---- the invoice total ---------------------------------------------------------

struct TotalCase {
    // Case name, shown in the trace.
    const char* What;
    TableRows Rows;
    // The expected total as text for Curr. "-1" means no total was found.
    const char* Total;
};

// A total row is found by its keyword. With a sum column, the total is that column's cell in the
// total row. Without one, it is the first number after the keyword. The two paths cap an oversized
// figure at different values, as the two cases beyond Currency show.
const TotalCase TotalCases[] = {
    {"sum column read",
     {{"Товар", "Кол-во", "Цена", "Сумма"}, {"Чайник", 1, 100, 100}, {"Итого:", "", "", 100}},
     "100"},
    {"no sum column: the cell after the keyword",
     {{"Товар", "Кол-во", "Цена"}, {"Чайник", 1, 1234.5}, {"", "Итого:", "1 234,50"}},
     "1234.5"},
    {"sum column first: read all the same",
     {{"Сумма", "Товар", "Кол-во", "Цена"},
      {100, "Чайник", 1, 100},
      {555, "Всего:", "", 100}},
     "555"},
    {"empty sum cell: no total, the quantity total is not taken",
     {{"Товар", "Кол-во", "Цена", "Сумма"},
      {"Чайник", 1, 100, 100},
      {"Итого:", 1, "", ""}},
     "-1"},
    {"text after the keyword is skipped",
     {{"Товар", "Кол-во", "Цена"}, {"Чайник", 1, 100}, {"Итого", "руб.", 100}},
     "100"},
    {"nothing after the keyword",
     {{"Товар", "Кол-во", "Цена"}, {"Чайник", 1, 100}, {"", "", "Итого:"}},
     "-1"},
    {"no total row",
     {{"Товар", "Кол-во", "Цена"}, {"Чайник", 1, 100}},
     "-1"},
    {"a sum cell beyond Currency: the greatest Currency value",
     {{"Товар", "Кол-во", "Цена", "Сумма"},
      {"Чайник", 1, 100, 100},
      {"Итого:", "", "", "99999999999999999999"}},
     "922337203685477.5807"},
    {"a scanned total beyond Currency: 2147483647",
     {{"Товар", "Кол-во", "Цена"}, {"Чайник", 1, 100}, {"Итого:", "99999999999999999999"}},
     "2147483647"},
    {"a later total row wins",
     {{"Товар", "Кол-во", "Цена"}, {"Итого", 5}, {"Чайник", 1, 100}, {"Всего", 7}},
     "7"},
    {"a closing line without a figure leaves the total above it, sum column",
     {{"Товар", "Кол-во", "Цена", "Сумма"},
      {"Чайник", 1, 100, 100},
      {"Итого:", "", "", 100},
      {},
      {"Всего наименований 1, на сумму сто рублей"}},
     "100"},
    {"a closing line without a figure leaves the total above it, scanned",
     {{"Товар", "Кол-во", "Цена"},
      {"Чайник", 1, 100},
      {"", "Итого:", 100},
      {"Всего наименований 1, на сумму 100,00 руб."}},
     "100"},
    {"no row states a figure",
     {{"Товар", "Кол-во", "Цена", "Сумма"},
      {"Чайник", 1, 100, 100},
      {"Итого:", "", "", ""},
      {"Всего наименований 1"}},
     "-1"},
};

TEST(AnalizeResult, ReadsTheInvoiceTotal)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    for (const TotalCase& C : TotalCases) {
        SCOPED_TRACE(C.What);
        // Each case gets a fresh analysis, so nothing carries over between tables.
        TAnalizeResult A;
        A.AnalizeInvoice(MakeTable(C.Rows), nullptr);
        EXPECT_EQ(A.FindByKind(KindTotal)->Value, Curr(C.Total));
    }
}

// ---- data rows -----------------------------------------------------------------

TEST(AnalizeResult, NumberingRowUnderTheHeadingIsNoData)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    A.AnalizeInvoice(MakeTable({
                         {"№", "Товар", "Кол-во", "Цена", "Сумма"},
                         {1, 2, 3, 4, 5},
                         {1, "Чайник", 1, 100, 100},
                         {2, "Утюг", 2, 50, 100},
                     }),
                     nullptr);
    // The numbering row "1 2 3 4 5" under the heading is not part of the block, so the data starts
    // at the row below it.
    EXPECT_EQ(A.IndexOfKind(KindFirstRow), 2);
    EXPECT_EQ(A.IndexOfKind(KindLastRow), 3);
    // The numbering row is marked Empty and its pattern blanked, which takes it out of the block
    // and out of the pattern vote.
    EXPECT_TRUE(A.anRowList.GetItem(1)->Empty);
    EXPECT_EQ(A.anRowList.GetItem(1)->Pattern, "-----");
    // It does not vote for the reference pattern either.
    EXPECT_EQ(A.anPatternList.FindByName("IIIII"), nullptr);

    // Its cells still count for their columns: a column filled only there
    // is not empty.
    TAnalizeResult B;
    B.AnalizeInvoice(MakeTable({
                         {"№", "Товар", "Кол-во", "Цена", ""},
                         {1, 2, 3, 4, 5},
                         {1, "Чайник", 1, 100},
                         {2, "Утюг", 2, 50},
                     }),
                     nullptr);
    EXPECT_TRUE(B.anRowList.GetItem(1)->Empty);
    // The column statistics still count the numbering row's cells. Column 4, filled only there, is
    // not Empty.
    EXPECT_FALSE(B.anColList.GetItem(4)->Empty);
    EXPECT_EQ(B.IndexOfKind(KindFirstRow), 2);
}

struct FitCase {
    // The row's pattern under test.
    const char* Pattern;
    // The pattern most rows share, which the row is held against.
    const char* Reference;
    // Price column index, or -1 when unknown; the row must have a number there.
    Integer Price;
    // Quantity column index, or -1 when unknown; the row must have a number there too.
    Integer Quantity;
    bool Fits;
};

const FitCase FitCases[] = {
    {"ISIFI", "ISIFI", 3, 2, true},    // equal
    {"ISIII", "ISIFI", 3, 2, true},    // F and I agree
    {"I-IFI", "ISIFI", 3, 2, true},    // an empty cell under a text agrees
    {"IS-FI", "ISIFI", 3, 2, false},   // no quantity
    {"ISI-I", "ISIFI", 3, 2, false},   // no price
    {"ISI-I", "ISIFI", -1, 2, true},   // price column unknown
    {"SSIFI", "ISIFI", 3, 2, true},    // 4 of 5 agree
    {"SSIFS", "ISIFI", 3, 2, true},    // 3 of 5 (the 3/4 bound is 3)
    {"SSSFS", "ISIFI", 3, -1, false},  // 2 of 5
    {"ISIF", "ISIFI", 3, 2, false},    // another length
    {"ISIFI-", "ISIFI", 3, 2, false},
    {"ISIFI", "ISIFI", 9, 2, false},   // a price column past the row has no number
};

TEST(AnalizeResult, PatternFits)
{
    for (const FitCase& C : FitCases) {
        SCOPED_TRACE(std::string(C.Pattern) + " / " + C.Reference);
        // PatternFits is a free function, so these cases need no table or config.
        EXPECT_EQ(PatternFits(C.Pattern, C.Reference, C.Price, C.Quantity), C.Fits);
    }
}

TEST(AnalizeResult, ReferencePatternOfEqualCountsIsTheLater)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // Two patterns once each; the later one is the reference. Against it the
    // first row still fits; the text-only row never can be the reference.
    A.AnalizeInvoice(MakeTable({
                         {"Товар", "Кол-во", "Цена", "Прим."},
                         {"Чайник", 1, 10.5, "новый"},
                         {"Утюг", 2, 50, ""},
                         {"Подпись", "", "", "Иванов"},
                     }),
                     nullptr);
    EXPECT_EQ(A.IndexOfKind(KindFirstRow), 1);
    EXPECT_EQ(A.IndexOfKind(KindLastRow), 2);
    // The signature row holds no number and never fits, so it stays outside the block.
    EXPECT_FALSE(A.anRowList.GetItem(3)->IsData);
}

TEST(AnalizeResult, NoNumericPatternNoDataRows)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // With no integer or decimal cell in any row, no reference pattern exists and no block is
    // found. The heading is still found.
    A.AnalizeInvoice(MakeTable({{"Товар", "Кол-во", "Цена"}, {"Чайник", "один", "сто"}}),
                     nullptr);
    EXPECT_EQ(A.IndexOfKind(KindHeaderRow), 0);
    EXPECT_EQ(A.IndexOfKind(KindFirstRow), -1);
    EXPECT_EQ(A.IndexOfKind(KindLastRow), -1);
}

struct EdgeCase {
    // Case name, shown in the trace.
    const char* What;
    TableRows Rows;
    // Expected first index of the block.
    Integer First;
    // Expected last index of the block.
    Integer Last;
    /// The row in the block that is no data row (the import reports it).
    Integer Skipped;
};

// An item row at either end that lacks a price or a quantity still counts inside First..Last. A
// total row carrying a quantity total, though, ends the block before it.
const EdgeCase EdgeCases[] = {
    {"no price in the first item row",
     {{"№", "Товар", "Кол-во", "Цена", "Сумма"},
      {1, "Холодильник NRB 110", 2, "", 21},
      {2, "Пылесос ABC", 3, 0.3333, 1},
      {3, "Чайник", 1, 100, 100},
      {"", "Итого:", "", "", 122}},
     1, 3, 1},
    {"no quantity in the last item row",
     {{"№", "Товар", "Кол-во", "Цена", "Сумма"},
      {1, "Холодильник NRB 110", 2, 10.5, 21},
      {2, "Пылесос ABC", 3, 0.3333, 1},
      {3, "Чайник", "", 100, 100},
      {"", "Итого:", "", "", 122}},
     1, 3, 3},
    {"a total row with a quantity total stays out",
     {{"№", "Товар", "Кол-во", "Цена", "Сумма"},
      {1, "Холодильник NRB 110", 2, 10.5, 21},
      {2, "Пылесос ABC", 3, 0.3333, 1},
      {"", "Итого:", 5, "", 22}},
     1, 2, -1},
    {"two item rows without prices at the end",
     {{"№", "Товар", "Кол-во", "Цена", "Сумма"},
      {1, "Холодильник NRB 110", 2, 10.5, 21},
      {2, "Пылесос ABC", 3, 0.3333, 1},
      {3, "Чайник", 1, "", 100},
      {4, "Утюг", 1, "", 50}},
     1, 4, 4},
};

TEST(AnalizeResult, ItemRowsWithoutNumbersAtTheEndsStayInTheBlock)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    for (const EdgeCase& C : EdgeCases) {
        SCOPED_TRACE(C.What);
        TAnalizeResult A;
        A.AnalizeInvoice(MakeTable(C.Rows), nullptr);
        EXPECT_EQ(A.IndexOfKind(KindFirstRow), C.First);
        EXPECT_EQ(A.IndexOfKind(KindLastRow), C.Last);
        // -1 means every row inside the block is a data row.
        if (C.Skipped >= 0) {
            EXPECT_FALSE(A.anRowList.GetItem(C.Skipped)->IsData);
        }
    }
}

// ---- hints ---------------------------------------------------------------------

TEST(AnalizeResult, HintsOverrideWhatWasFound)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    AnalizeHints Hints;
    // Each hint overrides what the analysis found, and hints left unset leave the found values
    // alone.
    Hints.ItemColumn = 4;
    Hints.SumColumn = 2;
    Hints.FirstDataRow = 2;
    // The hint is kept even though the table has far fewer rows; it is not clipped to the table.
    Hints.LastDataRow = 70000;  // past the table: kept, the import cuts it
    A.AnalizeInvoice(MakeTable(ExampleInvoice()), &Hints);
    EXPECT_EQ(A.IndexOfKind(KindItem), 4);
    EXPECT_EQ(A.IndexOfKind(KindSum), 2);
    EXPECT_EQ(A.IndexOfKind(KindPrice), 3);  // not hinted
    EXPECT_EQ(A.IndexOfKind(KindFirstRow), 2);
    EXPECT_EQ(A.IndexOfKind(KindLastRow), 70000);
    // The total is read from the hinted sum column alone, empty there.
    EXPECT_EQ(A.FindByKind(KindTotal)->Value, Curr("-1"));
}

// ---- packing question ----------------------------------------------------------

/// An invoice whose first Packed of Rows item names carry a type after a
/// line break (or in brackets).
TableRows PackedInvoice(int Rows, int Packed, bool Brackets)
{
    // The heading row names item, quantity and price, so the main columns are complete.
    TableRows Table = {{"Товар", "Кол-во", "Цена"}};
    for (int I = 0; I < Rows; ++I) {
        std::string Name = "Модель " + std::to_string(I);
        if (I < Packed)
            Name = Brackets ? Name + " (Утюг)" : "Утюг\r\n" + Name;
        // Quantities 1, 2, 3 and so on with a price of 10.5 give every row the same numeric
        // pattern.
        Table.push_back({Cell(Variant(AnsiString::FromUtf8(Name))), I + 1, 10.5});
    }
    return Table;
}

struct PackingCase {
    const char* What;
    // How many of the rows carry a type.
    int Packed;
    bool Brackets;
    // The button the recorder answers with, counted from 1 in the order the question lists them. 1
    // confirms, 2 says the name holds no type, and 3 cancels.
    int Answer;
    // The PackedMode expected after the analysis.
    Byte Mode;
    // Whether exactly one question should have been recorded.
    bool Asked;
};

// The question is asked from 4/5 of the names onward. For 10 rows that is 8, so 7 stays silent.
// Answering 2 asks the question but leaves PackedNone.
const PackingCase PackingCases[] = {
    {"7 of 10 with breaks: below 4/5", 7, false, 1, PackedNone, false},
    {"8 of 10 with breaks: asked, confirmed", 8, false, 1, PackedAfterLineBreak, true},
    {"8 of 10 in brackets: asked, confirmed", 8, true, 1, PackedInBrackets, true},
    {"answered: no type in the name", 10, false, 2, PackedNone, true},
};

TEST(AnalizeResult, AsksHowNamesCarryTheType)
{
    const ConfigScope Config;
    for (const PackingCase& C : PackingCases) {
        SCOPED_TRACE(C.What);
        // A new recorder per case, so each case counts only its own questions.
        const MsgRecorder Messages(C.Answer);
        TAnalizeResult A;
        A.AnalizeInvoice(MakeTable(PackedInvoice(10, C.Packed, C.Brackets)), nullptr);
        EXPECT_EQ(A.PackedMode, C.Mode);
        EXPECT_EQ(Messages.Requests.size(), C.Asked ? 1u : 0u);
    }
}

TEST(AnalizeResult, PackingQuestionTextAndButtons)
{
    const ConfigScope Config;
    const MsgRecorder Messages(1);
    TAnalizeResult A;
    A.AnalizeInvoice(MakeTable(PackedInvoice(5, 5, false)), nullptr);
    ASSERT_EQ(Messages.Requests.size(), 1u);
    const MsgRequest& Q = Messages.Requests[0];
    // The title names the delimiter and shows the first matching name, with the line break
    // rendered as <ВозвратКаретки>. The question itself goes into Text.
    EXPECT_EQ(Q.Title, "Программа определила, что столбец наименования товара \r\nсодержит тип "
                       "товара.\r\n Ограничитель: возврат каретки\r\n\r\n"
                       "\"Утюг<ВозвратКаретки>Модель 0\"\r\n"_a);
    EXPECT_EQ(Q.Text, "Выберите правильный вариант"_a);
    ASSERT_EQ(Q.Buttons.size(), 3u);
    EXPECT_EQ(Q.Buttons[0], "Определено правильно"_a);
    EXPECT_EQ(Q.Buttons[1], "Наименование не содержит типа товара"_a);
    EXPECT_EQ(Q.Buttons[2], "Отмена операции"_a);

    const MsgRecorder Brackets(1);
    TAnalizeResult B;
    B.AnalizeInvoice(MakeTable(PackedInvoice(5, 5, true)), nullptr);
    ASSERT_EQ(Brackets.Requests.size(), 1u);
    // Pos returns 0 when the text is absent, so a non-zero result means the brackets variant and
    // its sample are in the title.
    EXPECT_NE(Brackets.Requests[0].Title.Pos("Ограничитель: скобки\r\n\r\n\"Модель 0 (Утюг)\""_a),
              0);
}

struct SampleCase {
    const char* What;
    // Which delimiter the other names use: brackets when true, line breaks otherwise.
    bool Brackets;      // the other names carry brackets, else line breaks
    int Rows;
    // The first name is replaced by this text so it can disagree with the rest.
    const char* First;  // the first goods name
    // The text the title must end with.
    const char* Shown;  // the delimiter and sample the question shows
};

// The sample shown is the first name that carries the delimiter the question names. It is not
// simply the first name.
const SampleCase SampleCases[] = {
    // Nine of ten names break their line, the first carries brackets only:
    // the question names the line break and shows a name that has one.
    {"line breaks asked, a bracket name first", false, 10, "Чайник (белый)",
     "Ограничитель: возврат каретки\r\n\r\n\"Утюг<ВозвратКаретки>Модель 1\"\r\n"},
    // The other way round: brackets asked, a line-break name first.
    {"brackets asked, a line-break name first", true, 5, "Фен\r\nМодель 0",
     "Ограничитель: скобки\r\n\r\n\"Модель 1 (Утюг)\"\r\n"},
    // A name with both parts serves either question.
    {"a name with both parts first", true, 5, "Фен\r\nМодель 0 (Утюг)",
     "Ограничитель: скобки\r\n\r\n\"Фен<ВозвратКаретки>Модель 0 (Утюг)\"\r\n"},
};

TEST(AnalizeResult, PackingQuestionShowsANameOfTheDelimiterItNames)
{
    const ConfigScope Config;
    for (const SampleCase& C : SampleCases) {
        SCOPED_TRACE(C.What);
        const MsgRecorder Messages(1);
        TableRows Rows = PackedInvoice(C.Rows, C.Rows, C.Brackets);
        // Row 0 is the heading, so Rows[1][0] is the first item name.
        Rows[1][0] = Cell(C.First);
        TAnalizeResult A;
        A.AnalizeInvoice(MakeTable(Rows), nullptr);
        ASSERT_EQ(Messages.Requests.size(), 1u);
        const AnsiString& Title = Messages.Requests[0].Title;
        const AnsiString Shown = AnsiString::FromUtf8(C.Shown);
        // SubString is 1-based, so the start Length - Shown.Length + 1 takes the last Shown.Length
        // characters of the title.
        EXPECT_EQ(Title.SubString(Title.Length() - Shown.Length() + 1, Shown.Length()), Shown)
            << Title.ToUtf8();
    }
}

TEST(AnalizeResult, CancelledPackingQuestionAbortsSilently)
{
    const ConfigScope Config;
    // Answer 3 is the cancel button.
    const MsgRecorder Messages(3);
    TAnalizeResult A;
    // Cancelling raises EAbort, with no message window, and the analysis stops.
    ExpectRaises<EAbort>(
        [&] { A.AnalizeInvoice(MakeTable(PackedInvoice(10, 10, false)), nullptr); },
        "Operation aborted");
}

TEST(AnalizeResult, ModelColumnMeansNoTypeInNames)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TAnalizeResult A;
    // Preset to brackets, to show that the model column overrides both an earlier mode and names
    // that would suggest one.
    A.PackedMode = PackedInBrackets;
    TableRows Rows = PackedInvoice(10, 10, true);
    Rows[0].push_back("Модель");
    for (size_t R = 1; R < Rows.size(); ++R)
        Rows[R].push_back("M");
    // When a model column is present, the names are taken to carry no type. The mode is reset and
    // no question is asked.
    A.AnalizeInvoice(MakeTable(Rows), nullptr);
    EXPECT_EQ(A.PackedMode, PackedNone);
    EXPECT_TRUE(Messages.Requests.empty());
}

// ---- article lists -------------------------------------------------------------

TEST(AnalizeResult, ArticleListColumnsAndRows)
{
    const ConfigScope Config;
    const auto A = TAnalizeResult::CreateForArticles();
    // With FirstRow 3, the first data row, index 2, shows as 2 + 3 = "5".
    A->FirstRow = 3;
    // AnalizeArticles takes no hints argument, unlike AnalizeInvoice.
    A->AnalizeArticles(MakeTable({
        {"Описания товаров"},
        {"Тип", "Модель", "Артикул", "Описание", "Фирма", "Страна", "Гарантия"},
        {"Холодильник", "NRB 110", "A-1", "Двухкамерный", "Бирюса", "Россия", 12},
        {"Пылесос", "ABC", "", "Моющий", "Samsung", "Корея", 24},
        {"Чайник", "Ч-1", 1001, "Стальной", "Bosch", "Германия", ""},
        {"Утюг", "У-2", "B-3", "С паром", "Philips", "Китай", 6},
        {"Плита", "П-4", "C-5", "Газовая", "Гефест", "Беларусь", 12},
        {},
        {"Итого 5 описаний"},
    }));
    // The title row above the headings is skipped; the headings are found at index 1.
    EXPECT_EQ(A->IndexOfKind(KindHeaderRow), 1);
    const Byte Kinds[] = {KindType, KindModelName, KindArticle, KindDescription,
                          KindFirm, KindCountry, KindWarranty};
    for (int C = 0; C < 7; ++C)
        EXPECT_EQ(A->IndexOfKind(Kinds[C]), C) << C;
    // Rows of other raw patterns (an empty article code, no warranty) are
    // articles too; the title and the closing line are not.
    EXPECT_EQ(A->IndexOfKind(KindFirstRow), 2);
    EXPECT_EQ(A->IndexOfKind(KindLastRow), 6);
    for (int R = 2; R <= 6; ++R)
        EXPECT_TRUE(A->anRowList.GetItem(R)->IsData) << R;
    EXPECT_FALSE(A->anRowList.GetItem(0)->IsData);
    EXPECT_FALSE(A->anRowList.GetItem(8)->IsData);
    EXPECT_EQ(A->FindByKind(KindFirstRow)->GetValueText(), "5");
}

TEST(AnalizeResult, ArticleRowWithoutDescriptionIsNoArticle)
{
    const ConfigScope Config;
    const auto A = TAnalizeResult::CreateForArticles();
    A->AnalizeArticles(MakeTable({
        {"Тип", "Модель", "Описание", "Фирма"},
        {"Холодильник", "NRB 110", "Двухкамерный", "Бирюса"},
        {"Пылесос", "ABC", "Моющий", "Samsung"},
        {"Чайник", "Ч-1", "", "Bosch"},
    }));
    EXPECT_EQ(A->IndexOfKind(KindFirstRow), 1);
    EXPECT_EQ(A->IndexOfKind(KindLastRow), 2);
    EXPECT_FALSE(A->anRowList.GetItem(3)->IsData);
}

TEST(AnalizeResult, ArticleHeadingsOnlyInTheFirstHundredRows)
{
    const ConfigScope Config;
    // A hundred filler rows push the heading down to index 100.
    TableRows Rows(100, std::vector<Cell>{"x"});
    Rows.push_back({"Тип", "Модель", "Описание"});
    Rows.push_back({"Утюг", "A", "Б"});
    const auto A = TAnalizeResult::CreateForArticles();
    A->AnalizeArticles(MakeTable(Rows));
    // The heading search covers only indexes 0 to 99, so neither the heading row nor any column is
    // found.
    EXPECT_EQ(A->IndexOfKind(KindHeaderRow), -1);
    EXPECT_EQ(A->IndexOfKind(KindType), -1);
}

}  // namespace
