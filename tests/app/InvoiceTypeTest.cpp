// The invoice row list: adding and caching rows, marks, totals and their
// failure question, the invoice's marked totals, the error list and the
// rows' grid column texts.

#include "app/InvoiceType.h"

#include "app/ArticleList.h"
#include "app/Globals.h"
#include "common/components/MsgWin.h"
#include "common/base/Str2D.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

/// Appends a row with a cost, retail and card price and a quantity.
TshInvoiceTovar* AddRow(TshInvoiceTovarList& List, const char* Cost, const char* Price,
                        const char* PriceDiscount, const char* Kolvo)
{
    TshInvoiceTovar* Row = List.Add();
    Row->PriceOpt = Curr(Cost);
    Row->Price = Curr(Price);
    Row->PriceDiscount = Curr(PriceDiscount);
    Row->Kolvo = Curr(Kolvo);
    return Row;
}

TEST(InvoiceTovarList, AddOwnsRowsAndSetsTheirOwner)
{
    TshInvoiceTovarList List;
    TshInvoiceTovar* First = List.Add();
    TshInvoiceTovar* Second = List.Add();
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(First->Owner, &List);
    EXPECT_EQ(List.GetItem(0), First);
    EXPECT_EQ(List.GetItem(1), Second);
    EXPECT_EQ(First->ArticleIndex, 0);
    EXPECT_EQ(List.ListKind, 2);
}

TEST(InvoiceTovarList, GetItemCacheNeverHandsOutARowThatLeftTheList)
{
    TshInvoiceTovarList List;
    TshInvoiceTovar* First = List.Add();
    TshInvoiceTovar* Second = List.Add();
    EXPECT_EQ(List.GetItem(0), First);
    EXPECT_EQ(List.GetItem(0), First);  // the cached row
    // The cached row leaves the list; index 0 now holds the second row.
    std::unique_ptr<TObject> Extracted(List.Extract(0));
    EXPECT_EQ(List.GetItem(0), Second);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    ExpectRaises<EListError>([&] { (void)List.GetItem(0); }, "List index out of bounds (0)");
}

TEST(InvoiceTovarList, DoMarksOperations)
{
    TshInvoiceTovarList List;
    // An empty list: nothing marked, and "all marked" holds.
    EXPECT_FALSE(List.AnyMarked());
    EXPECT_TRUE(List.DoMarks(4));
    for (int I = 0; I < 3; ++I)
        List.Add();
    List.GetItem(1)->Marked = true;
    EXPECT_TRUE(List.AnyMarked());
    EXPECT_FALSE(List.DoMarks(4));
    List.DoMarks(2);  // invert
    EXPECT_TRUE(List.GetItem(0)->Marked);
    EXPECT_FALSE(List.GetItem(1)->Marked);
    EXPECT_TRUE(List.GetItem(2)->Marked);
    List.MarkAll();
    EXPECT_TRUE(List.DoMarks(4));
    List.UnmarkAll();
    EXPECT_FALSE(List.AnyMarked());
}

TEST(InvoiceTovarList, CalcTotalsOfAnEmptyListAreZero)
{
    TshInvoiceTovarList List;
    List.SumRetail = List.SumKolvo = List.SumDiscount = List.SumOpt = Curr("5");
    List.CalcTotals();
    EXPECT_EQ(List.SumRetail, Currency());
    EXPECT_EQ(List.SumKolvo, Currency());
    EXPECT_EQ(List.SumDiscount, Currency());
    EXPECT_EQ(List.SumOpt, Currency());
}

TEST(InvoiceTovarList, CalcTotalsRoundsRowSumsButNotTheCardSum)
{
    TshInvoiceTovarList List;
    AddRow(List, "0.3333", "0.4333", "0.39", "3");   // cost 0.9999 -> 1.00, retail 1.2999 -> 1.30
    AddRow(List, "10.5", "13.5", "12.0001", "2");    // card 24.0002 kept to four decimals
    List.CalcTotals();
    EXPECT_EQ(List.SumKolvo, Curr("5"));
    EXPECT_EQ(List.SumOpt, Curr("22"));
    EXPECT_EQ(List.SumRetail, Curr("28.3"));
    EXPECT_EQ(List.SumDiscount, Curr("25.1702"));
}

TEST(InvoiceTovarList, RecalcAllRowsOrOnlyMarkedOnes)
{
    struct Case {
        const char* What;
        bool AllRows;
        bool ClearMarks;
        const char* Price0;   // unmarked row, cost 100
        const char* Price1;   // marked row, cost 10
        bool Marked1After;
    };
    const Case Cases[] = {
        {"all rows", true, true, "130", "13", true},             // marks untouched
        {"marked, marks cleared", false, true, "0", "13", false},
        {"marked, marks kept", false, false, "0", "13", true},
    };
    for (const Case& T : Cases) {
        SCOPED_TRACE(T.What);
        TshInvoiceTovarList List;
        AddRow(List, "100", "0", "0", "1");
        AddRow(List, "10", "0", "0", "2")->Marked = true;
        List.Recalc(RoundModeOff, T.AllRows, Curr("30"), Curr("10"), T.ClearMarks);
        EXPECT_EQ(List.GetItem(0)->Price, Curr(T.Price0));
        EXPECT_EQ(List.GetItem(1)->Price, Curr(T.Price1));
        EXPECT_EQ(List.GetItem(1)->Marked, T.Marked1After);
        // The totals follow the new prices.
        EXPECT_EQ(List.SumRetail, Curr(T.Price0) + Curr(T.Price1) * 2);
    }
}

// A price that money cannot hold stops the recalculation with the row
// named, and the rows priced before it are put back: nothing half done.
TEST(InvoiceTovarList, RecalcPastTheMoneyRangeChangesNoRow)
{
    struct Case {
        const char* What;
        bool AllRows;
        Byte Mode;
    };
    const Case Cases[] = {
        {"all rows", true, RoundModeOff},
        {"marked rows, their cleared marks given back", false, RoundModeOff},
        {"rounded to roubles", true, RoundModeToRouble},
    };
    for (const Case& T : Cases) {
        SCOPED_TRACE(T.What);
        TshInvoiceTovarList List;
        AddRow(List, "100", "100", "100", "1")->Marked = true;
        AddRow(List, "10", "12", "11", "2");
        // 30 % over this cost passes the largest Currency.
        AddRow(List, "800000000000000", "800000000000000", "800000000000000", "1")->Marked = true;
        AddRow(List, "5", "5", "5", "1")->Marked = true;
        ExpectRaises<EOverflow>(
            [&] { List.Recalc(T.Mode, T.AllRows, Curr("30"), Curr("10"), /*ClearMarks=*/true); },
            "Ошибка вычислений: цена в строке 3 слишком велика. Цены не изменены."_a);
        const char* const Prices[] = {"100", "12", "800000000000000", "5"};
        const char* const Cards[] = {"100", "11", "800000000000000", "5"};
        const bool MarksBefore[] = {true, false, true, true};
        for (int I = 0; I < 4; ++I) {
            SCOPED_TRACE(I);
            const TshInvoiceTovar& Row = *List.GetItem(I);
            EXPECT_EQ(Row.Price, Curr(Prices[I]));
            EXPECT_EQ(Row.PriceDiscount, Curr(Cards[I]));
            EXPECT_EQ(Row.Markup, Currency());
            EXPECT_FALSE(Row.Calculated);
            EXPECT_EQ(Row.Marked, MarksBefore[I]);
        }
    }
}

TEST(InvoiceTovarList, RecalcEndToEndInCoarseMode)
{
    // Three imported rows priced at 30 % / 10 % in coarse mode.
    TshInvoiceTovarList List;
    AddRow(List, "10.5", "0", "0", "2");
    AddRow(List, "0.3333", "0", "0", "3");
    AddRow(List, "100", "0", "0", "1");
    List.Recalc(RoundModeCoarse, true, Curr("30"), Curr("10"), true);
    const char* Prices[] = {"13.5", "0.4333", "130"};
    const char* Cards[] = {"12", "0.39", "117"};
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(List.GetItem(I)->Price, Curr(Prices[I]));
        EXPECT_EQ(List.GetItem(I)->PriceDiscount, Curr(Cards[I]));
    }
    EXPECT_EQ(List.SumKolvo, Curr("6"));
    EXPECT_EQ(List.SumOpt, Curr("122"));
    EXPECT_EQ(List.SumRetail, Curr("158.3"));
    EXPECT_EQ(List.SumDiscount, Curr("142.17"));
}

/// The totals row as one text, cells joined by "|".
AnsiString TotalsRow(const TshInvoiceTovarList& List)
{
    TStringList2D Totals;
    FillTotalsTexts(List, Totals);
    AnsiString Row;
    for (int Col = 0; Col < Totals.Cols(); ++Col)
        Row += Totals.GetCell(Col, 0) + (Col + 1 < Totals.Cols() ? "|" : "");
    return Row;
}

TEST(InvoiceTovarList, TotalsTexts)
{
    RussianSettingsScope Russian;
    struct Case {
        const char* What;
        std::vector<std::array<const char*, 4>> Rows;  // cost, retail, card, quantity
        const char* Texts;                              // UTF-8
    };
    const Case Cases[] = {
        // the three imported rows priced at 30 % / 10 % in coarse mode
        {"priced invoice",
         {{"10.5", "13.5", "12", "2"},
          {"0.3333", "0.4333", "0.39", "3"},
          {"100", "130", "117", "1"}},
         "3|6|122,00|158,30|36,30|29,75|142,17|20,17|16,53|"},
        // no cost total: the percents cannot be computed
        {"no cost", {{"0", "5", "4", "1"}}, "1|1|0,00|5,00|5,00|???|4,00|4,00|???|"},
        // an empty invoice
        {"empty", {}, "0|0|0,00|0,00|0,00|???|0,00|0,00|???|"},
        // thousands, a fractional quantity and a card price below cost
        {"large", {{"1000", "1500", "900", "2.5"}},
         "1|2,5|2\xC2\xA0" "500,00|3\xC2\xA0" "750,00|1\xC2\xA0" "250,00|50,00|"
         "2\xC2\xA0" "250,00|-250,00|-10,00|"},
        // sales and a large return priced apart: the margins lie past money
        {"margins past money",
         {{"5000000000000", "505000000000000", "505000000000000", "1"},
          {"-500000000000000", "0", "0", "1"}},
         "2|2|-495\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "505\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "1\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|-202,02|"
         "505\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "1\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|-202,02|"},
        // ... and the other way round, a kopeck off the round figure
        {"negative margins past money",
         {{"-5000000000000", "-505000000000000.01", "-505000000000000", "1"},
          {"500000000000000", "0", "0", "1"}},
         "2|2|495\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "-505\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,01|"
         "-1\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,01|-202,02|"
         "-505\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "-1\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|-202,02|"},
        // a margin far above a kopeck of cost: its percent lies past money
        {"percent past money",
         {{"0.01", "10000000000000", "10000000000000", "1"}},
         "1|1|0,01|10\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "9\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999,99|"
         "99\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "900,00|"
         "10\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000\xC2\xA0" "000,00|"
         "9\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999,99|"
         "99\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "999\xC2\xA0" "900,00|"},
        // half a kilo unpriced: the card total keeps its half kopeck (6,495),
        // shown as 6,50 beside a cost total of 6,50; its margin is the
        // difference of the two figures shown, not -0,01
        {"card total of half a kopeck", {{"12.99", "12.99", "12.99", "0.5"}},
         "1|0,5|6,50|6,50|0,00|0,00|6,50|0,00|0,00|"},
        // two such rows sum to a whole card total under the rounded cost sums
        {"card total of two half kilos",
         {{"12.99", "12.99", "12.99", "0.5"}, {"12.99", "12.99", "12.99", "0.5"}},
         "2|1|13,00|13,00|0,00|0,00|12,99|-0,01|-0,08|"},
    };
    for (const Case& T : Cases) {
        SCOPED_TRACE(T.What);
        TshInvoiceTovarList List;
        for (const auto& R : T.Rows)
            AddRow(List, R[0], R[1], R[2], R[3]);
        List.CalcTotals();
        EXPECT_EQ(TotalsRow(List), AnsiString::FromUtf8(T.Texts));
    }
}

/// Records the questions asked and answers each with the next answer.
class Answers {
public:
    explicit Answers(std::vector<int> Replies)
        : FReplies(std::move(Replies)),
          FScope([this](const MsgRequest& R) {
              Asked.push_back(R);
              const int Reply = FNext < FReplies.size() ? FReplies[FNext] : 1;
              ++FNext;
              return Reply;
          })
    {
    }
    std::vector<MsgRequest> Asked;

private:
    std::vector<int> FReplies;
    size_t FNext = 0;
    MsgAnswerHookScope FScope;
};

/// A list whose second and fourth rows overflow their sums.
void AddRowsWithTwoFailures(TshInvoiceTovarList& List)
{
    AddRow(List, "1", "2", "2", "1");
    TshInvoiceTovar* Bad = AddRow(List, "1", "2", "2", "1");
    Bad->PriceOpt = Currency::FromRaw(INT64_MAX / 2);
    Bad->Kolvo = Curr("1000");
    AddRow(List, "3", "4", "4", "1");
    TshInvoiceTovar* Bad2 = AddRow(List, "1", "2", "2", "1");
    Bad2->Price = Currency::FromRaw(INT64_MAX / 2);
    Bad2->Kolvo = Curr("1000");
    AddRow(List, "5", "6", "6", "1");
}

TEST(InvoiceTovarList, CalcTotalsAsksOnAFailedRowAndGoesOnWithOk)
{
    TshInvoiceTovarList List;
    AddRowsWithTwoFailures(List);
    Answers Replies({1, 1});
    List.CalcTotals();
    ASSERT_EQ(Replies.Asked.size(), 2u);
    // The row is named in the operator's words, not the runtime's.
    EXPECT_EQ(Replies.Asked[0].Title,
              "Ошибка вычислений: \r\nсумма в строке 2 слишком велика и не вошла в итоги"
              "\r\n\r\nПродолжить вычисления?"_a);
    EXPECT_EQ(Replies.Asked[1].Title,
              "Ошибка вычислений: \r\nсумма в строке 4 слишком велика и не вошла в итоги"
              "\r\n\r\nПродолжить вычисления?"_a);
    EXPECT_EQ(Replies.Asked[0].Buttons, (std::vector<AnsiString>{"OK", "Abort"}));
    EXPECT_TRUE(Replies.Asked[0].Flags & MsgStyleError);
    // The failed rows add nothing; the good ones all count.
    EXPECT_EQ(List.SumOpt, Curr("9"));
    EXPECT_EQ(List.SumKolvo, Curr("3"));
    EXPECT_EQ(List.SumRetail, Curr("12"));
}

TEST(InvoiceTovarList, CalcTotalsStopsOnAbortKeepingWhatWasAdded)
{
    TshInvoiceTovarList List;
    AddRowsWithTwoFailures(List);
    Answers Replies({2});
    List.CalcTotals();
    EXPECT_EQ(Replies.Asked.size(), 1u);
    EXPECT_EQ(List.SumOpt, Curr("1"));
    EXPECT_EQ(List.SumKolvo, Curr("1"));
}

// The totals run several times for one action of the operator (pricing,
// then the window's refresh): a failure already answered is not asked
// about again while the row's quantity and cost stay, and the answer given
// holds; a row changed or mended and broken again is asked about anew.
TEST(InvoiceTovarList, CalcTotalsAsksOnceForTheSameFailure)
{
    struct Case {
        const char* What;
        std::vector<int> FirstAnswers;
        std::function<void(TshInvoiceTovarList&)> Change;
        std::vector<int> AskedRows;  // the rows the later passes ask about
        const char* SumOpt;          // after the last pass
    };
    const auto Bad = [](TshInvoiceTovarList& List) { return List.GetItem(1); };
    const Case Cases[] = {
        {"unchanged, OK given", {1, 1}, [](TshInvoiceTovarList&) {}, {}, "9"},
        // the pass stops where the operator stopped it, silently
        {"unchanged, Abort given", {2}, [](TshInvoiceTovarList&) {}, {}, "1"},
        // pricing mends row 4 (its retail price was the cause) and leaves
        // row 2's cost as it was: nothing to ask, in either of its passes
        {"repriced", {1, 1},
         [](TshInvoiceTovarList& List) {
             List.Recalc(RoundModeOff, true, Curr("30"), Curr("10"), false);
         },
         {}, "1009"},
        {"another huge quantity typed", {1, 1},
         [&](TshInvoiceTovarList& List) { Bad(List)->Kolvo = Curr("2000"); }, {2}, "9"},
        {"another huge cost typed", {1, 1},
         [&](TshInvoiceTovarList& List) {
             Bad(List)->PriceOpt = Currency::FromRaw(INT64_MAX / 3);
         },
         {2}, "9"},
        // mended, the row counts; broken again, it is asked about again
        {"mended, then broken again", {1, 1},
         [&](TshInvoiceTovarList& List) {
             Bad(List)->Kolvo = Curr("1");
             List.CalcTotals();
             EXPECT_EQ(List.SumKolvo, Curr("4"));
             Bad(List)->Kolvo = Curr("1000");
         },
         {2}, "9"},
        // new rows with the same figures are new failures
        {"emptied and filled again", {1, 1},
         [](TshInvoiceTovarList& List) {
             List.Clear();
             AddRowsWithTwoFailures(List);
         },
         {2, 4}, "9"},
    };
    for (const Case& T : Cases) {
        SCOPED_TRACE(T.What);
        TshInvoiceTovarList List;
        AddRowsWithTwoFailures(List);
        {
            Answers First(T.FirstAnswers);
            List.CalcTotals();
            EXPECT_EQ(First.Asked.size(), T.FirstAnswers.size());
        }
        Answers Later({});
        T.Change(List);
        List.CalcTotals();
        std::vector<AnsiString> Expected;
        for (int Row : T.AskedRows)
            Expected.push_back(Format("Ошибка вычислений: \r\nсумма в строке %d слишком велика "
                                      "и не вошла в итоги\r\n\r\nПродолжить вычисления?"_a,
                                      {Row}));
        std::vector<AnsiString> Asked;
        for (const MsgRequest& R : Later.Asked)
            Asked.push_back(R.Title);
        EXPECT_EQ(Asked, Expected);
        EXPECT_EQ(List.SumOpt, Curr(T.SumOpt));
    }
}

TEST(Invoice, MarkedTotalsUseMarkedRowsOrAllWhenNoneMarked)
{
    TshInvoice Invoice(0);
    for (int I = 1; I <= 5; ++I) {
        const std::string Price = std::to_string(I * 10);
        AddRow(Invoice, std::to_string(I).c_str(), Price.c_str(), Price.c_str(), "1");
    }
    EXPECT_EQ(Invoice.GetRetailTotal(), Curr("150"));
    EXPECT_EQ(Invoice.GetCostTotal(), Curr("15"));
    Invoice.GetItem(1)->Marked = true;
    Invoice.GetItem(3)->Marked = true;
    EXPECT_EQ(Invoice.GetRetailTotal(), Curr("60"));
    EXPECT_EQ(Invoice.GetCostTotal(), Curr("6"));
}

TEST(InvoiceTovarList, ErrorsTurnBackslashNIntoLineBreaksAndGoWithClear)
{
    TshInvoiceTovarList List;
    List.AddError("Ошибка в анализаторе.\\nНе совпадают длины"_a);
    List.AddErrorFmt("Пропущена строка в блоке данных [Строка XL %s]"_a, {"7"});
    TStringList* Errors = List.GetErrors();
    // One entry each; the line break stays inside the first entry.
    ASSERT_EQ(Errors->Count(), 2);
    EXPECT_EQ(Errors->Strings(0), "Ошибка в анализаторе.\r\nНе совпадают длины"_a);
    EXPECT_EQ(Errors->Strings(1), "Пропущена строка в блоке данных [Строка XL 7]"_a);
    List.Add();
    List.Clear();
    EXPECT_EQ(List.GetErrors()->Count(), 0);
}

struct ColumnCase {
    Integer Kind;
    const char* Text;  // UTF-8
};

const ColumnCase ColumnCases[] = {
    {1, "?"},                    // the row number is the grid's own
    {2, "[x]"},                  // the mark
    {3, "Холодильник"},          // Tip
    {4, "NRB 110"},              // Name
    {5, "(80%) Белый"},          // Description
    {6, "Россия"},               // Country
    {7, "Бирюса"},               // Firm
    {8, "12"},                   // Warranty
    {9, "2,5"},                  // Kolvo, plain decimal text
    {10, "1\xC2\xA0" "234,50"},  // PriceOpt in the list style (2)
    {11, "30,5"},                // Markup, one decimal
    {12, "1\xC2\xA0" "610,00"},  // Price
    {13, "1\xC2\xA0" "449,00"},  // PriceDiscount
    {14, "шт"},                  // Ed
    {15, "резерв"},              // Reserve2
    {16, "?"},                   // past the last kind
};

TEST(InvoiceTovar, GetColumnTextPerKind)
{
    ConfigScope Config;
    Config.Cfg().PriceStyleXxx = 2;
    TshInvoiceTovar Row;
    Row.Marked = true;
    Row.Tip = "Холодильник"_a;
    Row.Name = "NRB 110";
    Row.Description = "(80%) Белый"_a;
    Row.Country = "Россия"_a;
    Row.Firm = "Бирюса"_a;
    Row.Warranty = 12;
    Row.Kolvo = Curr("2.5");
    Row.PriceOpt = Curr("1234.5");
    Row.Markup = Curr("30.46");
    Row.Price = Curr("1610");
    Row.PriceDiscount = Curr("1449");
    Row.Ed = "шт"_a;
    Row.Reserve2 = "резерв"_a;
    for (const ColumnCase& T : ColumnCases) {
        SCOPED_TRACE(T.Kind);
        AnsiString Text = "unchanged";
        Row.GetColumnText(T.Kind, Text);
        EXPECT_EQ(Text, AnsiString::FromUtf8(T.Text));
    }
    Row.Marked = false;
    AnsiString Text;
    Row.GetColumnText(2, Text);
    EXPECT_EQ(Text, "");
}

// The texts most rows leave empty are held apart from the row: they read
// as the one shared empty string until a text is set, take each text
// assigned (an empty one again too), and a copy keeps its own text. A row
// saved with such a text emptied writes what a row that never had it
// writes, and loads back the same.
TEST(InvoiceTovar, RareTextsReadSetEmptyAndCopyLikeTexts)
{
    RareText Text;
    const AnsiString& Empty = Text.Get();
    EXPECT_TRUE(Text.IsEmpty());
    EXPECT_EQ(&RareText().Get(), &Empty);
    Text = AnsiString();
    EXPECT_EQ(&Text.Get(), &Empty) << "an empty text makes no string of its own";

    Text = "Бирюса"_a;
    EXPECT_EQ(Text, "Бирюса"_a);
    EXPECT_EQ(Text.Length(), 6);
    RareText Copy = Text;
    Text = "";
    EXPECT_TRUE(Text.IsEmpty());
    EXPECT_EQ(Copy, "Бирюса"_a);
    Text = "Россия"_a;
    Copy = Text;
    Text = "Китай"_a;
    EXPECT_EQ(Copy, "Россия"_a);
    EXPECT_EQ(Text, "Китай"_a);
    RareText Moved = std::move(Text);
    EXPECT_EQ(Moved, "Китай"_a);

    const auto Saved = [](const TshInvoiceTovar& Row) {
        TMemoryStream Stream;
        Row.SaveToStream(Stream);
        return std::string(static_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
    };
    TshInvoiceTovar Plain;
    Plain.Name = "NRB 110";
    Plain.Country = "Россия"_a;
    TshInvoiceTovar Emptied;
    Emptied.Name = "NRB 110";
    Emptied.Country = "Россия"_a;
    Emptied.Firm = "Бирюса"_a;
    Emptied.Reserve2 = "резерв"_a;
    Emptied.Firm = AnsiString();
    Emptied.Reserve2 = "";
    const std::string Bytes = Saved(Emptied);
    EXPECT_EQ(Bytes, Saved(Plain));
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), int(Bytes.size()));
    Stream.SetPosition(0);
    TshInvoiceTovar Loaded;
    Loaded.LoadFromStream(Stream);
    EXPECT_EQ(Loaded.Name, "NRB 110");
    EXPECT_EQ(Loaded.Country, "Россия"_a);
    EXPECT_TRUE(Loaded.Firm.IsEmpty());
    EXPECT_TRUE(Loaded.Reserve2.IsEmpty());
    EXPECT_TRUE(Loaded.Reserve3.IsEmpty());
    EXPECT_EQ(Saved(Loaded), Bytes);
}

// Every change of what the state holds gives the list a new generation,
// whichever way it is made (a copy of the state is kept only while the
// generation stays); reading the list changes none.
TEST(InvoiceTovarList, EveryChangeOfTheStateGivesANewGeneration)
{
    const TempDir Dir;
    const AnsiString Saved = Dir.File("state.inv");
    {
        TshInvoice Other(1);
        AddRow(Other, "50", "60", "55", "1");
        Other.SaveToFile(Saved);
    }
    struct Case {
        const char* What;
        std::function<void(TshInvoice&)> Change;
    };
    const Case Cases[] = {
        {"row added", [](TshInvoice& I) { I.Add(); }},
        {"row deleted", [](TshInvoice& I) { I.DeleteObject(1); }},
        {"row taken out", [](TshInvoice& I) { delete I.Extract(0); }},
        {"row freed", [](TshInvoice& I) { I.FreeObject(I.GetItem(2)); }},
        {"rows exchanged", [](TshInvoice& I) { I.Exchange(0, 1); }},
        {"row moved", [](TshInvoice& I) { I.Move(0, 2); }},
        {"row count cut", [](TshInvoice& I) { I.SetCount(2); }},
        {"cleared", [](TshInvoice& I) { I.Clear(); }},
        {"all rows priced", [](TshInvoice& I) { I.Recalc(0, true, Curr("30"), Curr("5"), true); }},
        {"totals that changed",
         [](TshInvoice& I) {
             I.Nds = Curr("20");  // nothing said: the totals below say it
             I.GetItem(0)->Kolvo = Curr("5");
             I.CalcTotals();
         }},
        {"row priced", [](TshInvoice& I) { I.GetItem(1)->Calc(1, Curr("10"), Curr("0")); }},
        {"row edited",
         [](TshInvoice& I) { I.GetItem(1)->RecalcAfterEdit(0, RowEdit::Price, Curr("99")); }},
        {"warranty", [](TshInvoice& I) { I.GetItem(0)->SetWarranty(12); }},
        {"article",
         [](TshInvoice& I) {
             TshArticle A;
             A.Description = "Описание"_a;
             I.GetItem(0)->AssignArticle(A);
         }},
        {"field set, then said",
         [](TshInvoice& I) {
             I.GetItem(0)->Name = "Самовар"_a;
             I.GetItem(0)->Changed();
         }},
        {"header set, then said",
         [](TshInvoice& I) {
             I.NumDoc = "18"_a;
             I.NoteChange();
         }},
        {"error", [](TshInvoice& I) { I.AddError("Ошибка"_a); }},
        {"state loaded", [&](TshInvoice& I) { I.LoadFromFile(Saved); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TshInvoice Invoice(1);
        for (const char* Cost : {"100", "200", "300"})
            AddRow(Invoice, Cost, "0", "0", "2");
        Invoice.CalcTotals();
        const std::uint64_t Before = Invoice.Generation();
        C.Change(Invoice);
        EXPECT_NE(Invoice.Generation(), Before);
    }
    // Reading changes nothing, and totals that come out as they were are
    // no change either.
    TshInvoice Invoice(1);
    AddRow(Invoice, "100", "120", "110", "2");
    Invoice.CalcTotals();
    const std::uint64_t Before = Invoice.Generation();
    Invoice.CalcTotals();
    TMemoryStream Stream;
    Invoice.SaveToStream(Stream);
    AnsiString Text;
    Invoice.GetItem(0)->GetColumnText(12, Text);
    EXPECT_FALSE(Invoice.AnyMarked());
    EXPECT_EQ(Invoice.GetRetailTotal(), Curr("240"));
    EXPECT_EQ(Invoice.Generation(), Before);
    // Two lists never share a generation.
    const TshInvoiceTovarList A;
    const TshInvoiceTovarList B;
    EXPECT_NE(A.Generation(), B.Generation());
}

}  // namespace
