// Speed of matching invoice rows to the shop's article descriptions, as the
// import does with the description search on: N rows against N articles,
// the articles indexed once, each row given its best article. Beside it the
// same rows matched by comparing each with every article, at sizes where
// that still ends, and the workbook import with the search off and on. The
// goal: 20 000 x 20 000 under 0.5 s, growing linearly.

#include "app/ArticleList.h"
#include "app/InvoiceType.h"
#include "common/base/Funcs.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Heap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Kinds[] = {"Холодильник", "Плита", "Чайник", "Утюг", "Пылесос", "Телевизор"};
const char* const Firms[] = {"NRB", "Гефест", "Bosch", "Ёлка", "samsung", "ПГ"};

/// A fixed sequence of numbers for the names.
class Numbers {
public:
    uint32_t Next(uint32_t Below)
    {
        FState = FState * 1103515245u + 12345u;
        return (FState >> 8) % Below;
    }

private:
    uint32_t FState = 12345;
};

/// N in digits; FixedWidth: always seven of them (N + 1 000 000), so that
/// the texts of a larger list are no longer than those of a smaller one.
std::string Digits(uint32_t N, bool FixedWidth)
{
    return std::to_string(FixedWidth ? 1000000 + N : N);
}

/// The model name of item I: a kind, a firm, a model number and, for some,
/// a colour and a size, so keys of five and more parts are common.
std::string ModelName(uint32_t I, Numbers& R, bool FixedWidth)
{
    std::string Name = std::string(Kinds[I % 6]) + " " + Firms[I / 6 % 6] + " "
                       + Digits(100 + I, FixedWidth);
    if (R.Next(2) == 0)
        Name += " белый 60";
    return Name;
}

/// Count articles and Count invoice rows. Of the rows a quarter names an
/// article as it is written, a quarter the same model spaced otherwise (the
/// same key), a quarter the model with more words (a key begun by the
/// article's), and a quarter carries an article code under another name;
/// the rest of the articles match nothing. The numbers in the texts grow by
/// a digit at every tenfold Count unless FixedWidth.
struct MatchData {
    TshArticleList Articles;
    TshInvoice Invoice{1};
    /// The rows' article codes as the invoice gave them.
    std::vector<AnsiString> Codes;

    explicit MatchData(int Count, bool FixedWidth = false)
    {
        Numbers R;
        for (int I = 0; I < Count; ++I) {
            const auto N = uint32_t(I);
            TshArticle& A = *Articles.Add();
            A.Model = AnsiString::FromUtf8(ModelName(N, R, FixedWidth));
            A.ArticleCode = AnsiString::FromUtf8("A-" + Digits(N, FixedWidth));
            A.Description = AnsiString::FromUtf8("Описание " + Digits(N, FixedWidth));
            A.MatchKey = MakeModelKey(A.Model);
        }
        for (int I = 0; I < Count; ++I) {
            TshInvoiceTovar& Row = *Invoice.Add();
            const int Article = int(R.Next(uint32_t(Count) * 2));
            if (Article >= Count) {
                Row.Name = AnsiString::FromUtf8("Товар номер " + Digits(uint32_t(I), FixedWidth));
                continue;
            }
            const TshArticle& A = *Articles.GetItem(Article);
            switch (I % 4) {
            case 0: Row.Name = A.Model; break;
            case 1: {
                std::string Name = A.Model.ToUtf8();
                Name.replace(Name.find(' '), 1, ", ");
                Row.Name = AnsiString::FromUtf8(Name);
                break;
            }
            case 2: Row.Name = A.Model + " с грилем и таймером"; break;
            case 3:
                Row.Name = AnsiString::FromUtf8("Товар " + Digits(uint32_t(I), FixedWidth));
                Row.ArticleCode = AnsiUpperCase(A.ArticleCode);
                break;
            }
        }
        for (int I = 0; I < Count; ++I)
            Codes.push_back(Invoice.GetItem(I)->ArticleCode);
    }

    /// Puts back the rows as the invoice gave them. A match copies its
    /// article's code into the row, and a row matched again would be found
    /// by that code at once, without the search by name and key that an
    /// imported row takes.
    void Unmatch()
    {
        for (int I = 0; I < Invoice.Count(); ++I) {
            TshInvoiceTovar& Row = *Invoice.GetItem(I);
            Row.ArticleCode = Codes[size_t(I)];
            Row.Description = AnsiString();
        }
    }
};

/// The matched rows, matched as the invoice window matches them (scores
/// below 100 marked in the description); checked once against the plain
/// scan on the first rows.
int MatchAll(const TshArticleList& Articles, TshInvoice& Invoice)
{
    return AssignBestArticles(Articles, Invoice);
}

int ScanAll(const TshArticleList& Articles, TshInvoice& Invoice)
{
    int Matched = 0;
    for (int I = 0; I < Invoice.Count(); ++I) {
        TshInvoiceTovar& Row = *Invoice.GetItem(I);
        Integer Score = 0;
        Integer Found = -1;
        if (const TshArticle* A = Articles.FindBest(Row, Score, Found)) {
            Row.AssignArticle(*A);
            Row.ArticleIndex = Found;
            ++Matched;
        }
    }
    return Matched;
}

/// Stops the run when the index and the scan disagree on the first rows.
void CheckAgainstScan(const MatchData& Data)
{
    const ArticleMatchIndex Index(Data.Articles);
    int Kinds[101] = {};
    for (int I = 0; I < std::min(Data.Invoice.Count(), 300); ++I) {
        const TshInvoiceTovar& Row = *Data.Invoice.GetItem(I);
        Integer S1 = 0, I1 = 0, S2 = 0, I2 = 0;
        Data.Articles.FindBest(Row, S1, I1);
        Index.FindBest(Row, S2, I2);
        if (S1 != S2 || I1 != I2) {
            std::cerr << "the index and the scan disagree on row " << I << "\n";
            std::exit(1);
        }
        ++Kinds[S1];
    }
    if (Kinds[0] == 0 || Kinds[70] == 0 || Kinds[80] == 0 || Kinds[100] == 0) {
        std::cerr << "the benchmark rows miss a kind of match\n";
        std::exit(1);
    }
}

void MatchRows(benchmark::State& State, bool FixedWidth)
{
    MatchData Data(int(State.range(0)), FixedWidth);
    CheckAgainstScan(Data);
    int Matched = MatchAll(Data.Articles, Data.Invoice);
    // The operator reads the rows before matching again, and the program's
    // heap settles in 2 MB pages meanwhile.
    SettleProgramHeap();
    for (auto _ : State) {
        State.PauseTiming();
        Data.Unmatch();
        State.ResumeTiming();
        Matched = MatchAll(Data.Articles, Data.Invoice);
    }
    benchmark::DoNotOptimize(Matched);
    State.counters["matched"] = Matched;
    State.SetComplexityN(State.range(0));
}

void BM_MatchArticles(benchmark::State& State)
{
    MatchRows(State, /*FixedWidth=*/false);
}
BENCHMARK(BM_MatchArticles)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

/// As BM_MatchArticles, the texts as long at every size: the growth that
/// is left is the lists' own.
void BM_MatchArticlesFixedWidth(benchmark::State& State)
{
    MatchRows(State, /*FixedWidth=*/true);
}
BENCHMARK(BM_MatchArticlesFixedWidth)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

/// The index alone: made and freed.
void BM_IndexArticles(benchmark::State& State)
{
    const MatchData Data(int(State.range(0)));
    for (auto _ : State) {
        const ArticleMatchIndex Index(Data.Articles);
        benchmark::DoNotOptimize(&Index);
    }
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_IndexArticles)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

/// Every row compared with every article: the cost grows with the square.
void BM_MatchArticlesByScan(benchmark::State& State)
{
    MatchData Data(int(State.range(0)));
    int Matched = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Data.Unmatch();
        State.ResumeTiming();
        Matched = ScanAll(Data.Articles, Data.Invoice);
    }
    benchmark::DoNotOptimize(Matched);
    State.counters["matched"] = Matched;
}
BENCHMARK(BM_MatchArticlesByScan)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

AnsiString InvoiceFile()
{
    const auto Path = std::filesystem::path(PRICETAGS_BENCH_DATA) / "platform" / "sheets"
                      / "invoice-10000x8.xls";
    return AnsiString::FromUtf8(Path.string());
}

/// Articles for the benchmark workbook's rows: every other one names a row's
/// goods as the workbook writes them, the rest match nothing.
void FillWorkbookArticles(TshArticleList& Articles, const AnsiString& Name)
{
    TshInvoice Invoice(1);
    Invoice.LoadFromXLS(Name);
    for (int I = 0; I < Invoice.Count(); ++I) {
        TshArticle& A = *Articles.Add();
        A.Model = I % 2 == 0 ? Invoice.GetItem(I)->Name
                             : AnsiString::FromUtf8("Изделие " + std::to_string(I));
        A.Description = "Описание"_a;
        A.MatchKey = MakeModelKey(A.Model);
    }
}

/// The 10 000-row workbook imported and priced, its rows then matched to
/// 10 000 articles; Arg 0 the search off.
void BM_ImportWorkbookAndMatch(benchmark::State& State)
{
    const FormatSettingsScope Settings(RussianFormatSettings());
    const auto Dir = std::filesystem::temp_directory_path() / "pricetags-import-bench";
    std::filesystem::create_directories(Dir);
    SetAppLocation(AnsiString::FromUtf8(Dir.string() + "/"), "pricetags");
    const AnsiString Name = InvoiceFile();
    TshArticleList Articles;
    if (State.range(0) > 0)
        FillWorkbookArticles(Articles, Name);
    int Matched = 0;
    for (auto _ : State) {
        TshInvoice Invoice(1);
        Invoice.LoadFromXLS(Name);
        Invoice.Recalc(RoundModeCoarse, /*AllRows=*/true, Currency(30), Currency(10),
                       /*ClearMarks=*/true);
        if (State.range(0) > 0)
            Matched = MatchAll(Articles, Invoice);
        benchmark::DoNotOptimize(Invoice.SumRetail);
    }
    if (State.range(0) > 0 && Matched == 0)
        State.SkipWithError("no row found its article");
    State.counters["matched"] = Matched;
}
BENCHMARK(BM_ImportWorkbookAndMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
