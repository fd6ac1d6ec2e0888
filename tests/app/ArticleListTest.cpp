// Article descriptions: the file "Articles.fl" (golden bytes, broken files,
// a missing file), moving articles between lists, the import from an
// article workbook, match keys, match scores and the best match of a row.

#include "app/ArticleList.h"

#include "app/AnalizeResult.h"
#include "app/Globals.h"
#include "app/InvoiceType.h"
#include "app/ReadXLS.h"
#include "common/base/Funcs.h"
#include "common/base/HBuffFile.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ImportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::filesystem::path DataDir()
{
    return TestData() / "ArticleList";
}

AnsiString PathText(const std::filesystem::path& Path)
{
    return AnsiString::FromUtf8(Path.string());
}

TshArticle* AddArticle(TshArticleList& List, const char* Tip, const char* Model,
                       const char* Description, const char* Code, const char* Firm,
                       const char* Country, Integer Warranty, const char* Key)
{
    TshArticle* A = List.Add();
    A->Tip = AnsiString::FromUtf8(Tip);
    A->Model = AnsiString::FromUtf8(Model);
    A->Description = AnsiString::FromUtf8(Description);
    A->ArticleCode = AnsiString::FromUtf8(Code);
    A->Firm = AnsiString::FromUtf8(Firm);
    A->Country = AnsiString::FromUtf8(Country);
    A->Warranty = Warranty;
    A->MatchKey = AnsiString::FromUtf8(Key);
    return A;
}

/// The list the golden file small-list.fl holds.
void FillSmallList(TshArticleList& List)
{
    std::string Long;
    for (int I = 0; I < 12; ++I)
        Long += "Моющий, с аквафильтром. ";
    AddArticle(List, "Холодильник", "NRB 110", "Двухкамерный", "A-1", "Бирюса", "Россия", 12,
               "110-NRB");
    AddArticle(List, "Пылесос", "ABC", Long.c_str(), "", "Samsung", "Корея", 24, "ABC");
}

void ExpectSameArticles(TshArticleList& Got, TshArticleList& Want)
{
    ASSERT_EQ(Got.Count(), Want.Count());
    for (int I = 0; I < Got.Count(); ++I) {
        const TshArticle& G = *Got.GetItem(I);
        const TshArticle& W = *Want.GetItem(I);
        EXPECT_EQ(G.Tip, W.Tip) << I;
        EXPECT_EQ(G.Model, W.Model) << I;
        EXPECT_EQ(G.Description, W.Description) << I;
        EXPECT_EQ(G.ArticleCode, W.ArticleCode) << I;
        EXPECT_EQ(G.Firm, W.Firm) << I;
        EXPECT_EQ(G.Country, W.Country) << I;
        EXPECT_EQ(G.Warranty, W.Warranty) << I;
        EXPECT_EQ(G.MatchKey, W.MatchKey) << I;
    }
}

// ---- the file --------------------------------------------------------------------

TEST(ArticleList, FileNameIsInTheTemplatesFolder)
{
    const AnsiString Old = gTxtPath;
    gTxtPath = "/магазин/TXT/"_a;
    const TshArticleList List;
    gTxtPath = Old;
    EXPECT_EQ(List.FileName, "/магазин/TXT/Articles.fl"_a);
    EXPECT_FALSE(List.ReadOnly);
}

TEST(ArticleList, SavedBytesMatchTheGoldenFiles)
{
    const TempDir Dir;
    TshArticleList Empty;
    Empty.SaveToFile(Dir.File("empty.fl"));
    ExpectMatchesGolden(ReadBytes(Dir.Path() / "empty.fl"), DataDir() / "golden" / "empty-list.fl");

    TshArticleList Small;
    FillSmallList(Small);
    Small.SaveToFile(Dir.File("small.fl"));
    ExpectMatchesGolden(ReadBytes(Dir.Path() / "small.fl"), DataDir() / "golden" / "small-list.fl");
    // No temporary file is left beside it.
    EXPECT_FALSE(std::filesystem::exists(SaveTempFile(Dir.Path() / "small.fl")));
}

TEST(ArticleList, GoldenFileLoadsEveryField)
{
    TshArticleList Loaded;
    Loaded.LoadFromFile(PathText(DataDir() / "golden" / "small-list.fl"));
    TshArticleList Want;
    FillSmallList(Want);
    ExpectSameArticles(Loaded, Want);
    // Loading replaces what the list held.
    Loaded.LoadFromFile(PathText(DataDir() / "golden" / "empty-list.fl"));
    EXPECT_EQ(Loaded.Count(), 0);
}

/// The broken files, each with the error it must load as. Name is replaced
/// by the file's name.
struct BrokenCase {
    const char* Kind;
    const char* Text;
};

const std::map<std::string, BrokenCase>& BrokenCases()
{
    static const std::map<std::string, BrokenCase> Cases = {
        {"empty.fl", {"EReadError", "Stream read error"}},
        {"leading-string-wrong.fl",
         {"EAppException", "Ошибка загрузки: Неверный заголовок файла артикулов \r\nName"}},
        {"leading-tag-07.fl", {"EReadError", "ReadString: ReadError"}},
        {"list-header-wrong.fl", {"EAppException", "Ошибка загрузки: Неверный заголовок"}},
        {"item-header-wrong.fl", {"EAppException", "Ошибка загрузки: Неверный заголовок"}},
        {"unknown-tag-in-item.fl", {"EAppException", "Ошибка загрузки: Неверный тип параметра"}},
        {"unknown-tag-in-list.fl", {"EAppException", "Ошибка загрузки: Неверный тип параметра"}},
        {"count-negative.fl", {"EAppException", "Ошибка загрузки: Неверное число записей"}},
        {"count-huge.fl", {"EAppException", "Ошибка загрузки: Неверное число записей"}},
        // The list's end tag where the second article should open is no
        // article.
        {"count-past-end.fl", {"EAppException", "Ошибка загрузки: Неверный заголовок"}},
        {"string-length-past-end.fl", {"EAppException", "Ошибка загрузки: Неверная длина строки"}},
        {"string-length-negative.fl", {"EAppException", "Ошибка загрузки: Неверная длина строки"}},
        {"string-tag-07-in-item.fl", {"EReadError", "ReadString: ReadError"}},
        {"truncated-in-item-string.fl", {"EReadError", "Stream read error"}},
        {"truncated-warranty.fl", {"EReadError", "Stream read error"}},
        {"list-end-missing.fl", {"EReadError", "Stream read error"}},
    };
    return Cases;
}

TEST(ArticleList, BrokenFilesLoadAsClearErrorsAndKeepTheList)
{
    int Seen = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(DataDir() / "broken")) {
        const std::string Name = Entry.path().filename().string();
        SCOPED_TRACE(Name);
        const auto Found = BrokenCases().find(Name);
        if (Found == BrokenCases().end()) {
            ADD_FAILURE() << "no expected error for this file";
            continue;
        }
        ++Seen;
        const AnsiString File = PathText(Entry.path());
        TshArticleList List;
        FillSmallList(List);
        try {
            List.LoadFromFile(File);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.ClassName()), Found->second.Kind);
            EXPECT_EQ(E.Message, StringReplace(AnsiString::FromUtf8(Found->second.Text), "Name",
                                               File, TReplaceFlags()));
        }
        TshArticleList Want;
        FillSmallList(Want);
        ExpectSameArticles(List, Want);
    }
    EXPECT_EQ(Seen, int(BrokenCases().size()));
}

TEST(ArticleList, FailedSaveKeepsTheOldFile)
{
    const TempDir Dir;
    const AnsiString Name = Dir.File("Articles.fl");
    TshArticleList Old;
    FillSmallList(Old);
    Old.SaveToFile(Name);
    const std::string Saved = ReadBytes(Dir.Path() / "Articles.fl");
    // About 40 KB: more than the limit below, less than the file stream's
    // buffer, so the write fails only when the buffer goes to disk as the
    // file is closed.
    TshArticleList Big;
    for (int I = 0; I < 200; ++I)
        AddArticle(Big, "Холодильник", "NRB 110", std::string(150, 'x').c_str(), "", "", "", 0,
                   "");
    {
        const FileSizeLimit Limit(16 * 1024);
        ExpectRaises<EWqHugeFile>([&] { Big.SaveToFile(Name); },
                                  "TWqHugeFile.FreeBuffer("_a
                                      + AnsiString::FromUtf8(
                                          SaveTempFile(Dir.Path() / "Articles.fl").string())
                                      + ") failed. System Error.  Code: 223.\r\n"
                                        "Размер файла превышает допустимое ограничение, и "
                                        "файл не может быть сохранен"_a);
    }
    EXPECT_TRUE(ReadBytes(Dir.Path() / "Articles.fl") == Saved) << "the old file changed";
    EXPECT_FALSE(std::filesystem::exists(SaveTempFile(Dir.Path() / "Articles.fl")));
}

TEST(ArticleList, MissingFileIsToldAndWrittenEmpty)
{
    const ConfigScope Config;
    const MsgRecorder Messages;
    TshArticleList List;
    List.FileName = Config.Dir().File("Articles.fl");
    FillSmallList(List);
    List.Load();
    EXPECT_EQ(List.Count(), 0);
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].Text, "Не найден файл с описаниями\r\n"_a + List.FileName);
    ExpectMatchesGolden(ReadBytes(Config.Dir().Path() / "Articles.fl"),
                        DataDir() / "golden" / "empty-list.fl");
}

// A file copied from Windows keeps the case the copy gave it: it is the
// shop's descriptions, loaded and saved under its own name, and no empty
// "Articles.fl" is written beside it.
TEST(ArticleList, FileSpelledInAnotherCaseIsTheShopsFile)
{
    for (const char* Name : {"ARTICLES.FL", "articles.fl"}) {
        SCOPED_TRACE(Name);
        const ConfigScope Config;
        const TxtFolderScope Txt(Config);
        const MsgRecorder Messages;
        const std::filesystem::path Copied = Config.Dir().Path() / "TXT" / Name;
        std::filesystem::copy_file(DataDir() / "golden" / "small-list.fl", Copied);
        TshArticleList List;
        List.Load();
        TshArticleList Want;
        FillSmallList(Want);
        ExpectSameArticles(List, Want);
        EXPECT_TRUE(Messages.Requests.empty());
        List.GetItem(0)->Warranty = 36;
        List.Save();
        TshArticleList Back;
        Back.LoadFromFile(PathText(Copied));
        EXPECT_EQ(Back.GetItem(0)->Warranty, 36);
        EXPECT_FALSE(std::filesystem::exists(Config.Dir().Path() / "TXT" / "Articles.fl"));
    }
}

// Another copy of the program started in the same folder may write the
// file while the message about the missing one waits for the operator:
// that file is loaded, not written over with an empty one.
TEST(ArticleList, FileWrittenWhileTheMissingOneIsToldIsLoaded)
{
    const ConfigScope Config;
    const AnsiString Name = Config.Dir().File("Articles.fl");
    const MsgAnswerHookScope OtherCopySaves([&Name](const MsgRequest&) {
        TshArticleList Other;
        Other.FileName = Name;
        FillSmallList(Other);
        Other.Save();
        return 1;
    });
    TshArticleList List;
    List.FileName = Name;
    List.Load();
    EXPECT_EQ(List.Count(), 2);
    ExpectMatchesGolden(ReadBytes(Config.Dir().Path() / "Articles.fl"),
                        DataDir() / "golden" / "small-list.fl");
}

/// One copy of the program adding articles to the file one by one, as
/// "Добавить" after "Импорт описаний" does: models Prefix + 1, 2...
void AddArticlesOneByOne(const AnsiString& File, const char* Prefix, int Rounds)
{
    TshArticleList List;
    List.FileName = File;
    List.Load();
    for (int I = 1; I <= Rounds; ++I) {
        TshArticleList Added;
        const std::string Model = Prefix + std::to_string(I);
        AddArticle(Added, "Чайник", Model.c_str(), "", "", "", "", 0, Model.c_str());
        List.AddAndSave(Added);
    }
}

// Two copies adding descriptions at the same moments: a copy that read the
// file while the other was between its read and its write wrote its list
// without the other's new articles. Each copy's articles are all in the
// file at the end.
TEST(ArticleList, TwoCopiesAddingAtOnceKeepEachOthersArticles)
{
    constexpr int Rounds = 60;
    const TempDir Dir;
    const AnsiString File = Dir.File("Articles.fl");
    TshArticleList Empty;
    Empty.FileName = File;
    Empty.Save();
    const auto [Here, There] = RunInTwoProcesses(
        [&] {
            AddArticlesOneByOne(File, "A-", Rounds);
            return 0;
        },
        [&] {
            try {
                AddArticlesOneByOne(File, "B-", Rounds);
            } catch (const Exception&) {
                return 1;
            }
            return 0;
        });
    EXPECT_EQ(Here, 0);
    EXPECT_EQ(There, 0);
    TshArticleList Both;
    Both.FileName = File;
    Both.Load();
    std::map<char, int> ByCopy;
    for (int I = 0; I < Both.Count(); ++I)
        ++ByCopy[Both.GetItem(I)->Model[1]];
    EXPECT_EQ(ByCopy['A'], Rounds);
    EXPECT_EQ(ByCopy['B'], Rounds);
}

TEST(ArticleList, LoadAndSaveUseTheFileName)
{
    const TempDir Dir;
    TshArticleList List;
    List.FileName = Dir.File("Articles.fl");
    FillSmallList(List);
    List.Save();
    TshArticleList Again;
    Again.FileName = List.FileName;
    Again.Load();
    ExpectSameArticles(Again, List);
}

TEST(ArticleList, ReadOnlyListNeitherLoadsNorSaves)
{
    const TempDir Dir;
    const MsgRecorder Messages;
    TshArticleList List;
    List.FileName = Dir.File("Articles.fl");
    List.ReadOnly = true;
    FillSmallList(List);
    List.Load();
    List.Save();
    EXPECT_EQ(List.Count(), 2);
    EXPECT_TRUE(Messages.Requests.empty());
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "Articles.fl"));
}

TEST(ArticleList, TakeItemsAppendsInReverseOrder)
{
    TshArticleList Target;
    AddArticle(Target, "", "A", "", "", "", "", 0, "A");
    TshArticleList Source;
    AddArticle(Source, "", "B", "", "", "", "", 0, "B");
    AddArticle(Source, "", "C", "", "", "", "", 0, "C");
    TshArticle* C = Source.GetItem(1);
    Target.TakeItems(Source);
    EXPECT_EQ(Source.Count(), 0);
    ASSERT_EQ(Target.Count(), 3);
    EXPECT_EQ(Target.GetItem(1), C);  // moved, not copied
    EXPECT_EQ(Target.GetItem(1)->Model, "C");
    EXPECT_EQ(Target.GetItem(2)->Model, "B");
}

// ---- import ----------------------------------------------------------------------

TEST(ArticleList, ImportFromAnArticleWorkbook)
{
    const ConfigScope Config;
    Variant Table;
    int FirstColumn = 0;
    int FirstRow = 0;
    ReadXLSToTable(PathText(TestData() / "InvoiceTypeImport" / "articles.xls"), Table,
                   FirstColumn, FirstRow);
    const auto Analysis = TAnalizeResult::CreateForArticles();
    Analysis->FirstRow = FirstRow;
    Analysis->FirstCol = FirstColumn;
    Analysis->AnalizeArticles(Table);
    TshArticleList List;
    List.ImportTable(Table, *Analysis);
    EXPECT_EQ(List.GetErrors()->Count(), 0);
    ASSERT_EQ(List.Count(), 5);
    struct Want {
        const char* Tip;
        const char* Model;
        const char* Code;
        const char* Description;
        const char* Country;
        Integer Warranty;
        const char* Key;
    };
    const Want Articles[] = {
        {"Холодильник", "NRB 110", "A-1", "Двухкамерный", "Россия", 12, "110-NRB"},
        {"Пылесос", "ABC", "", "Моющий", "Корея", 24, "ABC"},     // quotes trimmed
        {"Чайник", "Ч-1", "1001", "Стальной", "Германия", 0, "1-Ч"},  // a number code kept
        {"Утюг", "У-2", "B-3", "С паром", "Китай", 0, "2-У"},     // "6 мес." is no number
        {"Плита", "П-4", "C-5", "Газовая", "Беларусь", 12, "4-П"},
    };
    for (int I = 0; I < 5; ++I) {
        const TshArticle& A = *List.GetItem(I);
        const Want& W = Articles[I];
        EXPECT_EQ(A.Tip, AnsiString::FromUtf8(W.Tip)) << I;
        EXPECT_EQ(A.Model, AnsiString::FromUtf8(W.Model)) << I;
        EXPECT_EQ(A.ArticleCode, AnsiString::FromUtf8(W.Code)) << I;
        EXPECT_EQ(A.Description, AnsiString::FromUtf8(W.Description)) << I;
        EXPECT_EQ(A.Country, AnsiString::FromUtf8(W.Country)) << I;
        EXPECT_EQ(A.Warranty, W.Warranty) << I;
        EXPECT_EQ(A.MatchKey, AnsiString::FromUtf8(W.Key)) << I;
    }
}

/// An article sheet analysed with the article layout, its used range at A1.
void ImportArticles(TshArticleList& List, const TableRows& Rows,
                    const std::function<void(TAnalizeResult&)>& Adjust = {})
{
    const Variant Table = MakeTable(Rows);
    const auto Analysis = TAnalizeResult::CreateForArticles();
    Analysis->FirstRow = 1;
    Analysis->FirstCol = 1;
    Analysis->AnalizeArticles(Table);
    if (Adjust)
        Adjust(*Analysis);
    List.ImportTable(Table, *Analysis);
}

TableRows ArticleSheet()
{
    return {
        {"Тип", "Модель", "Описание", "Гарантия"},
        {"Холодильник", "NRB 110", "Двухкамерный", "12"},
        {"Пылесос", "ABC", "Моющий", "12,5"},
        {"Утюг", "У-2", "С паром", "1 год"},
        {"Плита", "П-4", "Газовая", Cell(Variant::Error(7))},
    };
}

TEST(ArticleList, ImportReportsCellsAndRows)
{
    const ConfigScope Config;
    TshArticleList List;
    ImportArticles(List, ArticleSheet());
    ASSERT_EQ(List.Count(), 4);
    EXPECT_EQ(List.GetItem(0)->Warranty, 12);
    EXPECT_EQ(List.GetItem(1)->Warranty, 0);  // not a whole number
    EXPECT_EQ(List.GetItem(2)->Warranty, 0);  // not a number
    ASSERT_EQ(List.GetErrors()->Count(), 1);
    EXPECT_EQ(List.GetErrors()->Strings(0),
              "Ошибка импорта из накладной [Строка XL 5 : Столбец 4 ]"_a);

    TableRows Gap = ArticleSheet();
    Gap.insert(Gap.begin() + 2, std::vector<Cell>{});
    TshArticleList WithGap;
    ImportArticles(WithGap, Gap, [](TAnalizeResult& A) {
        A.FindByKind(KindFirstRow)->Index = 1;
        A.FindByKind(KindLastRow)->Index = 3;
    });
    EXPECT_EQ(WithGap.Count(), 2);
    EXPECT_EQ(WithGap.GetErrors()->Strings(0), "Пропущена строка в блоке данных [Строка XL 3]"_a);
}

TEST(ArticleList, ImportRowRangeIsCutToTheTable)
{
    const ConfigScope Config;
    TshArticleList List;
    ImportArticles(List, ArticleSheet(), [](TAnalizeResult& A) {
        A.FindByKind(KindFirstRow)->Index = -1;
        A.FindByKind(KindLastRow)->Index = 65535;
    });
    EXPECT_EQ(List.Count(), 4);
    ASSERT_GE(List.GetErrors()->Count(), 3);
    EXPECT_EQ(List.GetErrors()->Strings(0), "Не определена начальная строка при анализе"_a);
    EXPECT_EQ(List.GetErrors()->Strings(1), "Не определена конечная строка при анализе"_a);
    // From the top the import passes the heading, which is no row left out.
    for (int I = 2; I < List.GetErrors()->Count(); ++I)
        EXPECT_NE(List.GetErrors()->Strings(I), "Пропущена строка в блоке данных [Строка XL 1]"_a);
}

TEST(ArticleList, FailedImportKeepsTheDescriptions)
{
    const ConfigScope Config;
    TshArticleList List;
    FillSmallList(List);
    ExpectRaises<EAppException>(
        [&] {
            ImportArticles(List, ArticleSheet(), [](TAnalizeResult& A) {
                A.FindByKind(KindFirstRow)->Index = 3;
                A.FindByKind(KindLastRow)->Index = 2;
            });
        },
        "Неверно определены начальная и конечная строки при анализе"_a);
    EXPECT_EQ(List.Count(), 2);

    const auto Fresh = TAnalizeResult::CreateForArticles();
    ExpectRaises<EAppException>(
        [&] { List.ImportTable(MakeTable(ArticleSheet()), *Fresh); },
        "Ошибка в анализаторе.\r\nНе совпадают длины массивов данных и анализа\r\n"
        "anRowList.Count (0) <> rCount (5)"_a);
    // A sheet without a heading the article layout knows: every article
    // would be blank.
    ExpectRaises<EAppException>(
        [&] { ImportArticles(List, {{"Прочее", "Ещё"}, {"a", "b"}, {"c", "d"}}); },
        "Не определены столбцы описаний товаров"_a);
    TshArticleList Want;
    FillSmallList(Want);
    ExpectSameArticles(List, Want);
}

// ---- keys, scores, best match ----------------------------------------------------

struct KeyCase {
    const char* Model;
    const char* Key;
};

const KeyCase KeyCases[] = {
    {"Холодильник NRB 110", "110-NRB-ХОЛОДИЛЬНИК"},
    {"Холодильник NRB110", "110-NRB-ХОЛОДИЛЬНИК"},         // joined number, same key
    {"nrb 110", "110-NRB"},
    {"NRB-110", "110-NRB"},                                // minus splits words
    {"Холодильник NRB 110 белый", "110-NRB-БЕЛЫЙ-ХОЛОДИЛЬНИК"},  // after, then before
    {"Стиральная машина Indesit WIUN105", "105-WIUN-INDESIT-МАШИНА-СТИРАЛЬНАЯ"},
    {"Model 110X", "110-X-MODEL"},                         // the part after the digits
    {"Чайник", "ЧАЙНИК"},                                  // no number
    {"Чайник  \"Bosch\" (белый)", "ЧАЙНИК-BOSCH-БЕЛЫЙ"},   // punctuation runs become "-"
    {"A_B, C", "A-B-C"},                                   // underscore too
    {"3M скотч", "3M-СКОТЧ"},                              // digits only in the first word
    {"Телевизор LG 32LN 550", "32-550-ТЕЛЕВИЗОР-LG-LN"},   // two number words
    {"Утюг A1B2", "1-2-УТЮГ-A-B"},                         // two digit groups in one word
    {"", ""},
    {"   ", ""},
};

TEST(ArticleList, MakeModelKey)
{
    for (const KeyCase& C : KeyCases) {
        SCOPED_TRACE(C.Model);
        EXPECT_EQ(MakeModelKey(AnsiString::FromUtf8(C.Model)), AnsiString::FromUtf8(C.Key));
    }
}

struct ScoreCase {
    const char* What;
    const char* RowName;
    const char* RowCode;
    const char* Model;
    const char* Code;
    Integer Score;
};

const ScoreCase ScoreCases[] = {
    {"same name, any case", "NRB 110", "", "nrb 110", "", 100},
    {"same code, blanks and case aside", "Чайник", " a-1 ", "Утюг", "A-1", 100},
    {"same key", "Холодильник NRB110", "", "Холодильник NRB 110", "", 80},
    {"row key begins the article key, 4 dashes", "Плита Гефест ПГ 3 110", "",
     "Плита Гефест ПГ 3 110 белая", "", 70},
    {"row key begins the article key, 3 dashes", "Гефест ПГ 3 110", "",
     "Гефест ПГ 3 110 белая", "", 0},
    {"article key begins the row key, 4 dashes", "Плита Гефест ПГ 3 110 белая", "",
     "Плита Гефест ПГ 3 110", "", 70},
    {"blank names and codes", "", "", "", "", 0},
    {"blank code on both sides", "Чайник", "", "Утюг", "", 0},
    {"different", "Чайник", "B-1", "Утюг", "A-1", 0},
};

TEST(ArticleList, MatchScore)
{
    for (const ScoreCase& C : ScoreCases) {
        SCOPED_TRACE(C.What);
        TshInvoiceTovar Row;
        Row.Name = AnsiString::FromUtf8(C.RowName);
        Row.ArticleCode = AnsiString::FromUtf8(C.RowCode);
        TshArticle Article;
        Article.Model = AnsiString::FromUtf8(C.Model);
        Article.ArticleCode = AnsiString::FromUtf8(C.Code);
        Article.MatchKey = MakeModelKey(Article.Model);
        EXPECT_EQ(MatchScore(Row, MakeModelKey(Row.Name), Article), C.Score);
    }
}

TEST(ArticleList, FindBestTakesTheLaterOfEqualScores)
{
    TshArticleList List;
    AddArticle(List, "", "Утюг", "", "", "", "", 0, "УТЮГ");
    AddArticle(List, "", "Холодильник NRB 110", "первое", "", "", "", 0,
               "110-NRB-ХОЛОДИЛЬНИК");
    AddArticle(List, "", "Холодильник  NRB 110", "второе", "", "", "", 0,
               "110-NRB-ХОЛОДИЛЬНИК");
    TshInvoiceTovar Row;
    Row.Name = "Холодильник NRB110"_a;
    Integer Score = -1;
    Integer Index = -2;
    const TshArticle* Best = List.FindBest(Row, Score, Index);
    EXPECT_EQ(Best, List.GetItem(2));
    EXPECT_EQ(Score, 80);
    EXPECT_EQ(Index, 2);
}

TEST(ArticleList, FindBestStopsAtAFullMatch)
{
    TshArticleList List;
    AddArticle(List, "", "Чайник", "первое", "", "", "", 0, "ЧАЙНИК");
    AddArticle(List, "", "чайник", "второе", "", "", "", 0, "ЧАЙНИК");
    TshInvoiceTovar Row;
    Row.Name = "Чайник"_a;
    Integer Score = 0;
    Integer Index = 0;
    EXPECT_EQ(List.FindBest(Row, Score, Index), List.GetItem(0));
    EXPECT_EQ(Score, 100);
    EXPECT_EQ(Index, 0);
}

TEST(ArticleList, FindBestWithoutAMatch)
{
    TshArticleList List;
    AddArticle(List, "", "Утюг", "", "", "", "", 0, "УТЮГ");
    AddArticle(List, "", "", "", "", "", "", 0, "");  // no model: never a match
    TshInvoiceTovar Row;
    Row.Name = "Чайник"_a;
    Integer Score = 5;
    Integer Index = 5;
    EXPECT_EQ(List.FindBest(Row, Score, Index), nullptr);
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(Index, -1);
    TshInvoiceTovar Blank;
    EXPECT_EQ(List.FindBest(Blank, Score, Index), nullptr);
}

TEST(ArticleList, MatchingByCodeWorksForImportedArticles)
{
    // The code column is kept at import, so a row that carries the code
    // finds its article even under another name.
    const ConfigScope Config;
    TshArticleList List;
    ImportArticles(List, {{"Тип", "Модель", "Артикул", "Описание"},
                          {"Утюг", "У-2", "B-3", "С паром"},
                          {"Плита", "П-4", "C-5", "Газовая"}});
    TshInvoiceTovar Row;
    Row.Name = "Плита газовая"_a;
    Row.ArticleCode = "c-5";
    Integer Score = 0;
    Integer Index = 0;
    EXPECT_EQ(List.FindBest(Row, Score, Index), List.GetItem(1));
    EXPECT_EQ(Score, 100);
}

// ---- the match index ---------------------------------------------------------------

/// An article of a match case; a Key of nullptr is MakeModelKey of Model, any
/// other is stored as it stands (as a file may hold it).
struct MatchArticle {
    const char* Model;
    const char* Code;
    const char* Key = nullptr;
};

struct IndexCase {
    const char* What;
    std::vector<MatchArticle> Articles;
    const char* RowName;
    const char* RowCode;
    Integer Index;  // the article chosen, -1 none
    Integer Score;
};

const IndexCase IndexCases[] = {
    {"the first of two full names wins", {{"Утюг", ""}, {"Чайник", ""}, {"чайник", ""}},
     "ЧАЙНИК", "", 1, 100},
    {"Ё and ё are one letter", {{"ёлка 5", ""}, {"Ёлка 5", ""}}, "ЁЛКА 5", "", 0, 100},
    {"blanks around the name aside", {{"  Чайник  ", ""}}, "Чайник", "", 0, 100},
    {"a code before a name", {{"Утюг", ""}, {"Плита", "c-5"}, {"Чайник", ""}}, "чайник", "C-5",
     1, 100},
    {"a name before a code", {{"Чайник", ""}, {"Плита", "c-5"}}, "чайник", "C-5", 0, 100},
    {"a blank code matches no blank code", {{"Утюг", ""}, {"Плита", "  "}}, "Чайник", " ", -1, 0},
    {"a full match after a key match", {{"Холодильник NRB 110", ""}, {"Холодильник NRB110", ""}},
     "Холодильник NRB110", "", 1, 100},
    {"the later of equal keys",
     {{"Холодильник NRB 110", ""}, {"Утюг", ""}, {"Холодильник  NRB 110", ""}},
     "Холодильник NRB110", "", 2, 80},
    {"a same key before a longer one",
     {{"Плита Гефест ПГ 3 110 белая", ""}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ"},
      {"Плита Гефест ПГ 3 110 белая х", ""}},
     "Плита Гефест ПГ 3 110", "", 1, 80},
    {"a stored key compares with case", {{"", "", "3-110-плита-гефест-пг"}},
     "Плита Гефест ПГ 3 110", "", -1, 0},
    {"the row key begins keys: the last of them",
     {{"Плита Гефест ПГ 3 110 белая", ""}, {"Плита Гефест ПГ 3 110 чёрная", ""},
      {"Плита Гефест ПГ 3 120 белая", ""}},
     "Плита Гефест ПГ 3 110", "", 1, 70},
    {"keys begin the row key: the last of them",
     {{"Плита Гефест ПГ 3 110", ""}, {"Утюг", ""}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ"},
      {"Плита Гефест ПГ 3 11", ""}},
     "Плита Гефест ПГ 3 110 белая и большая", "", 2, 70},
    {"a beginning key after a begun one",
     {{"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ-И"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ"},
      {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ"}},
     "Плита Гефест ПГ 3 110 белая", "", 2, 70},
    {"a begun key after a beginning one",
     {{"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ-И"}},
     "Плита Гефест ПГ 3 110 белая", "", 1, 70},
    {"a row key of three inner dashes begins nothing", {{"", "", "3-110-ГЕФЕСТ-ПГ-ПЛИТА"}},
     "Гефест ПГ 3 110", "", -1, 0},
    {"a row key of three dashes, no digits", {{"", "", "A-B-C-D-E"}}, "a b c d", "", -1, 0},
    {"a key of three inner dashes and a last one begins nothing", {{"", "", "A-B-C-D-"}},
     "a b c d e", "", -1, 0},
    {"a key of four inner dashes and a last one",
     {{"", "", "A-B-C-D-E-"}, {"", "", "A-B-C-D-"}}, "a b c d e f", "", 0, 70},
    {"a row key begins a key past a shorter one",
     {{"", "", "A-B-C-D-EX"}, {"", "", "A-B-C-D-"}}, "a b c d e", "", 0, 70},
    {"begun keys go on in Cyrillic and in digits",
     {{"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ0"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПД"},
      {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГЯ"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПВЯ"}},
     "Плита Гефест ПГ 3 110", "", 2, 70},
    {"begun keys among shorter and neighbouring ones",
     {{"", "", "A-B-C-D-EX"}, {"", "", "A-B"}, {"", "", "A-B-C-D-E-"}, {"", "", "A-B-C-D-F"},
      {"", "", "A-B-C-D-"}},
     "a b c d e", "", 2, 70},
    {"seven keys begin the row key, the longest last",
     {{"", "", "A-B-C-D-E"}, {"", "", "A-B-C-D-E-F"}, {"", "", "A-B-C-D-E-F-G"},
      {"", "", "A-B-C-D-E-F-G-H"}, {"", "", "A-B-C-D-E-F-G-H-I"}, {"", "", "A-B-C-D-E-F-G-H-I-J"},
      {"", "", "A-B-C-D-E-F-G-H-I-J-K"}},
     "a b c d e f g h i j k l", "", 6, 70},
    {"a key begins a row key of a long last word, past its fiftieth letter",
     {{"", "", "A-B-C-D-E"}, {"", "", "A-B-C-D-EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE"}},
     "a b c d eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee z", "",
     1, 70},
    {"blank keys never match", {{"", "", ""}, {"Утюг", "", ""}}, "!!!", "", -1, 0},
    {"no articles", {}, "Утюг", "A-1", -1, 0},
    {"a blank row", {{"Утюг", "A-1"}, {"", ""}}, "", "", -1, 0},
};

void FillMatchList(TshArticleList& List, const std::vector<MatchArticle>& Articles)
{
    for (const MatchArticle& A : Articles) {
        TshArticle& Article = *List.Add();
        Article.Model = AnsiString::FromUtf8(A.Model);
        Article.ArticleCode = AnsiString::FromUtf8(A.Code);
        Article.MatchKey = A.Key ? AnsiString::FromUtf8(A.Key) : MakeModelKey(Article.Model);
    }
}

/// FindAll of the index over Rows reports each row that FindBest matches,
/// once, in order, with FindBest's article, score and index.
void ExpectFindAllMatchesFindBest(const ArticleMatchIndex& Index,
                                  const std::vector<const TshInvoiceTovar*>& Rows)
{
    struct Found {
        Integer Row;
        const TshArticle* Article;
        Integer Score;
        Integer Index;
        bool operator==(const Found&) const = default;
    };
    std::vector<Found> Expected;
    for (Integer I = 0; I < Integer(Rows.size()); ++I) {
        Integer Score = 0, Found = -1;
        if (const TshArticle* A = Index.FindBest(*Rows[size_t(I)], Score, Found))
            Expected.push_back({I, A, Score, Found});
    }
    std::vector<Found> Got;
    Index.FindAll(
        Integer(Rows.size()), [&Rows](Integer I) -> const TshInvoiceTovar& { return *Rows[size_t(I)]; },
        [&Got](Integer Row, const TshArticle& Article, Integer Score, Integer Found) {
            Got.push_back({Row, &Article, Score, Found});
        });
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t I = 0; I < Got.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_TRUE(Got[I] == Expected[I]);
    }
}

/// The index and the plain scan give one article, score and index for Row.
void ExpectIndexMatchesScan(const TshArticleList& List, const ArticleMatchIndex& Index,
                            const TshInvoiceTovar& Row)
{
    Integer ScanScore = -7, ScanIndex = -7, IndexScore = -9, IndexIndex = -9;
    const TshArticle* Scanned = List.FindBest(Row, ScanScore, ScanIndex);
    const TshArticle* Indexed = Index.FindBest(Row, IndexScore, IndexIndex);
    EXPECT_EQ(Indexed, Scanned);
    EXPECT_EQ(IndexScore, ScanScore);
    EXPECT_EQ(IndexIndex, ScanIndex);
}

/// Each row matched by the index and by the scan gives the same, one at a
/// time and many at a time; the scores met are counted, so a caller can
/// tell its rows met every kind of match.
std::map<Integer, int> ExpectRowsMatchTheScan(const TshArticleList& List,
                                              const ArticleMatchIndex& Index,
                                              const std::vector<TshInvoiceTovar>& Rows)
{
    std::map<Integer, int> Scores;
    std::vector<const TshInvoiceTovar*> Looked;
    for (const TshInvoiceTovar& Row : Rows) {
        SCOPED_TRACE(Row.Name.ToUtf8() + " / " + Row.ArticleCode.ToUtf8());
        ExpectIndexMatchesScan(List, Index, Row);
        Integer Score = 0, Found = 0;
        Index.FindBest(Row, Score, Found);
        ++Scores[Score];
        Looked.push_back(&Row);
    }
    ExpectFindAllMatchesFindBest(Index, Looked);
    return Scores;
}

TEST(ArticleList, MatchIndexFindsWhatTheScanFinds)
{
    for (const IndexCase& C : IndexCases) {
        SCOPED_TRACE(C.What);
        TshArticleList List;
        FillMatchList(List, C.Articles);
        const ArticleMatchIndex Index(List);
        TshInvoiceTovar Row;
        Row.Name = AnsiString::FromUtf8(C.RowName);
        Row.ArticleCode = AnsiString::FromUtf8(C.RowCode);
        Integer Score = -1, Found = -2;
        const TshArticle* Best = Index.FindBest(Row, Score, Found);
        EXPECT_EQ(Found, C.Index);
        EXPECT_EQ(Score, C.Score);
        EXPECT_EQ(Best, C.Index >= 0 ? List.GetItem(C.Index) : nullptr);
        ExpectIndexMatchesScan(List, Index, Row);
        ExpectFindAllMatchesFindBest(Index, {&Row, &Row});
    }
}

/// An index made, then one article changed so that it no longer holds the
/// text the index found it by.
struct ChangedCase {
    const char* What;
    std::vector<MatchArticle> Articles;
    Integer Changed;  // the article changed
    MatchArticle Now;
    const char* RowName;
    const char* RowCode;
    Integer Index;  // the article the scan now chooses, -1 none
    Integer Score;
};

const ChangedCase ChangedCases[] = {
    {"a name no longer the row's", {{"Чайник", ""}, {"Утюг", ""}, {"чайник", ""}}, 0,
     {"Утюг", ""}, "Чайник", "", 2, 100},
    {"a code no longer the row's", {{"Плита", "c-5"}, {"Утюг", "C-5"}}, 0, {"Плита", "c-6"},
     "Чайник", "C-5", 1, 100},
    {"the only name of the row's gone", {{"Утюг", ""}, {"Чайник", ""}}, 1, {"Плитка", ""},
     "Чайник", "", -1, 0},
    {"a key no longer the row's",
     {{"Холодильник NRB 110", ""}, {"Холодильник  NRB 110", ""}}, 1,
     {"", "", "110-NRB-ХОЛОДИЛЬНИК-Х"}, "Холодильник NRB110", "", 0, 80},
    {"a key no longer begun by the row's",
     {{"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-ЧЁРНАЯ"}}, 1,
     {"", "", "3-120-ПЛИТА-ГЕФЕСТ-ПГ-ЧЁРНАЯ"}, "Плита Гефест ПГ 3 110", "", 0, 70},
    {"a key no longer beginning the row's",
     {{"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ"}, {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ"}}, 1,
     {"", "", "3-110-ПЛИТА-ГЕФЕСТ-ПГ-БЕЛАЯ-Х"}, "Плита Гефест ПГ 3 110 белая и большая", "", 0,
     70},
};

TEST(ArticleList, MatchIndexGivesNoArticleThatNoLongerMatches)
{
    for (const ChangedCase& C : ChangedCases) {
        SCOPED_TRACE(C.What);
        TshArticleList List;
        FillMatchList(List, C.Articles);
        const ArticleMatchIndex Index(List);
        TshArticle& Changed = *List.GetItem(C.Changed);
        Changed.Model = AnsiString::FromUtf8(C.Now.Model);
        Changed.ArticleCode = AnsiString::FromUtf8(C.Now.Code);
        Changed.MatchKey = C.Now.Key ? AnsiString::FromUtf8(C.Now.Key) : MakeModelKey(Changed.Model);
        TshInvoiceTovar Row;
        Row.Name = AnsiString::FromUtf8(C.RowName);
        Row.ArticleCode = AnsiString::FromUtf8(C.RowCode);
        Integer Score = -1, Found = -2;
        const TshArticle* Best = Index.FindBest(Row, Score, Found);
        EXPECT_EQ(Found, C.Index);
        EXPECT_EQ(Score, C.Score);
        EXPECT_EQ(Best, C.Index >= 0 ? List.GetItem(C.Index) : nullptr);
        ExpectIndexMatchesScan(List, Index, Row);
        ExpectFindAllMatchesFindBest(Index, {&Row, &Row});
    }
}

TEST(ArticleList, MatchIndexEqualsTheScanOnManyLikeNames)
{
    // Names and codes drawn from a few words, digits and marks, so that
    // equal names, equal keys and keys beginning each other abound.
    const char* const Words[] = {"Плита", "плита", "Гефест", "ПГ", "3", "110", "Ёлка", "ёлка",
                                 "белая", "NRB", "nrb", "110-2", "A1B2", "-", "", " "};
    const char* const Codes[] = {"", "", "", "A-1", "a-1", " A-1", "Б-2", "б-2", " "};
    uint32_t State = 12345;
    auto Next = [&State](uint32_t Below) {
        State = State * 1103515245u + 12345u;
        return (State >> 8) % Below;
    };
    // Half the names are the first words of a few long names, so that keys
    // beginning one another are common too: an article's five or seven of
    // them, a row's any number.
    const char* const Long[][7] = {{"плита", "Гефест", "ПГ", "3", "110", "белая", "х"},
                                   {"a", "b", "c", "d", "e", "f", "g"},
                                   {"Ёлка", "зелёная", "с", "огнями", "и", "звездой", "2"}};
    auto RandomName = [&](bool ForArticle) {
        std::string Name;
        if (Next(2) == 0) {
            const auto& Words = Long[Next(std::size(Long))];
            const uint32_t N = ForArticle ? 5 + 2 * Next(2) : 1 + Next(7);
            for (uint32_t I = 0; I < N; ++I)
                Name += std::string(Words[I]) + (Next(6) == 0 ? "-" : " ");
            return AnsiString::FromUtf8(Name);
        }
        for (uint32_t I = 0, N = Next(7); I < N; ++I)
            Name += std::string(Words[Next(std::size(Words))]) + (Next(4) == 0 ? "" : " ");
        return AnsiString::FromUtf8(Name);
    };
    TshArticleList List;
    for (int I = 0; I < 800; ++I) {
        TshArticle& Article = *List.Add();
        Article.Model = RandomName(/*ForArticle=*/true);
        Article.ArticleCode = AnsiString::FromUtf8(Codes[Next(std::size(Codes))]);
        Article.MatchKey = MakeModelKey(Article.Model);
    }
    const ArticleMatchIndex Index(List);
    std::vector<TshInvoiceTovar> Rows(800);
    for (TshInvoiceTovar& Row : Rows) {
        Row.Name = RandomName(/*ForArticle=*/false);
        Row.ArticleCode = AnsiString::FromUtf8(Codes[Next(std::size(Codes))]);
    }
    std::map<Integer, int> Scores = ExpectRowsMatchTheScan(List, Index, Rows);
    // The rows must meet every kind of match, or the comparison proves little.
    for (const Integer Score : {0, 70, 80, 100})
        EXPECT_GE(Scores[Score], 20) << "score " << Score;
}

TEST(ArticleList, MatchIndexEqualsTheScanOnLongNamesOfOneBeginning)
{
    // Long model names, so that the index's texts outgrow the room it first
    // takes for them, and keys whose first eight bytes agree, so that their
    // order is decided by the texts after them.
    const char* const Tails[] = {"белый", "белая", "чёрный", "a", "b", "ab", "ba", "стальной"};
    TshArticleList List;
    std::vector<TshInvoiceTovar> Rows(1200);
    for (int I = 0; I < 300; ++I) {
        std::string Name = "Холодильник двухкамерный NRB 12345678";
        for (int W = 0; W <= I % 5; ++W)
            Name += std::string(" ") + Tails[(I + W * 3) % std::size(Tails)];
        Name += " " + std::to_string(I % 37);
        TshArticle& Article = *List.Add();
        Article.Model = AnsiString::FromUtf8(Name);
        Article.ArticleCode = AnsiString::FromUtf8("КОД-ОДИН-И-ТОТ-ЖЕ-" + std::to_string(I % 50));
        Article.MatchKey = MakeModelKey(Article.Model);
        // A row of the same name, of the same name spaced otherwise, of its
        // first words and of more words.
        std::string Spaced = Name;
        Spaced.replace(Spaced.find(' '), 1, ", ");
        Rows[size_t(4 * I)].Name = AnsiString::FromUtf8(Name);
        Rows[size_t(4 * I + 1)].Name = AnsiString::FromUtf8(Spaced);
        Rows[size_t(4 * I + 2)].Name = AnsiString::FromUtf8(Name.substr(0, Name.size() - 3));
        Rows[size_t(4 * I + 3)].Name = AnsiString::FromUtf8(Name + " с грилем");
    }
    const ArticleMatchIndex Index(List);
    std::map<Integer, int> Scores = ExpectRowsMatchTheScan(List, Index, Rows);
    for (const Integer Score : {70, 80, 100})
        EXPECT_GE(Scores[Score], 20) << "score " << Score;
}

TEST(ArticleList, MatchIndexEqualsTheScanOnManyKeysOfOneLead)
{
    // Keys given outright: every run of two or three of four Cyrillic
    // tails after one Cyrillic beginning, and one run of one, so that
    // scores of keys whose first eight bytes agree fill several blocks of
    // the sorted keys, and keys begin one another and are begun by rows
    // that are no key. Among them repeated keys (the later article wins),
    // blank keys, and keys of a beginning just below and just above theirs.
    const char* const Tails[] = {"А", "ББ", "Я", "Ё"};
    const std::string Lead = "ПЛИТА-ГЕФЕСТ-ПГ-ЭЛ";
    std::vector<std::string> Runs = {""};
    for (size_t From = 0, Length = 1; Length <= 4; ++Length) {
        const size_t To = Runs.size();
        for (size_t I = From; I < To; ++I)
            for (const char* Tail : Tails)
                Runs.push_back(Runs[I] + "-" + Tail);
        From = To;
    }
    // Runs: "", then every run of one, two, three and four tails.
    std::vector<std::string> Keys = {Lead + "-А"};
    for (const std::string& Run : Runs)
        if (const auto Tails = std::count(Run.begin(), Run.end(), '-'); Tails == 2 || Tails == 3)
            Keys.push_back(Lead + Run);
    Keys.push_back("ПЛИТА-ГЕФЕСТ-ПВ-ЭЛ-А-Б");
    Keys.push_back("ПЛИТА-ГЕФЕСТ-ПД-ЭЛ-А-Б");
    Keys.push_back("ПЛИТА-ГЁ-ПГ-ЭЛ-А-Б");
    // Each key once in turn, then half of them again in a mixed order, so
    // that the last article of a run of keys lies anywhere in it; some
    // blank keys between.
    std::vector<size_t> Order(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I)
        Order[I] = I;
    uint32_t State = 4321;
    for (size_t I = 0; I < Keys.size() / 2; ++I) {
        State = State * 1103515245u + 12345u;
        Order.push_back((State >> 8) % Keys.size());
    }
    TshArticleList List;
    for (size_t I = 0; I < Order.size(); ++I) {
        TshArticle& Article = *List.Add();
        Article.MatchKey = AnsiString::FromUtf8(Keys[Order[I]]);
        if (I % 7 == 0)
            List.Add();
    }
    const ArticleMatchIndex Index(List);
    // A row for every run, its words spaced so that its key is the
    // beginning and the run: the keys themselves, their beginnings and
    // keys one tail longer, the beginning alone; and each run ending in
    // "ББ" cut by a letter, which begins keys without being one.
    std::vector<TshInvoiceTovar> Rows(2 * Runs.size() + 1);
    for (size_t I = 0; I < Runs.size(); ++I) {
        std::string Name = "Плита Гефест ПГ Эл" + Runs[I];
        std::replace(Name.begin(), Name.end(), '-', ' ');
        Rows[I].Name = AnsiString::FromUtf8(Name);
        if (Name.ends_with("ББ"))
            Rows[Runs.size() + I].Name = AnsiString::FromUtf8(Name.substr(0, Name.size() - 2));
    }
    std::map<Integer, int> Scores = ExpectRowsMatchTheScan(List, Index, Rows);
    for (const Integer Score : {70, 80})
        EXPECT_GE(Scores[Score], 10) << "score " << Score;
    EXPECT_GE(Scores[0], 1);
}

/// Every text of Letters and "-" of 0 .. Longest bytes.
std::vector<std::string> TextsOf(const std::vector<std::string>& Letters, size_t Longest)
{
    std::vector<std::string> Texts = {""};
    for (size_t From = 0, Length = 1; Length <= Longest; ++Length) {
        const size_t To = Texts.size();
        for (size_t I = From; I < To; ++I) {
            for (const std::string& Letter : Letters)
                Texts.push_back(Texts[I] + Letter);
            Texts.push_back(Texts[I] + "-");
        }
        From = To;
    }
    return Texts;
}

TEST(ArticleList, MatchIndexEqualsTheScanOnKeysAroundTheFourthDash)
{
    // Keys given outright: a beginning of two to four "-" and every tail of
    // "A", "Б" and "-" up to four letters but those ending in "Б", so that
    // keys begin one another on either side of their fourth "-", hold it
    // last, doubled or not at all, and many share their bytes up to it:
    // runs of begun keys shorter and longer than a block. Rows name them
    // with words, spaced in two ways (equal keys), in the articles' order
    // and in reverse; a row ending in "Б" is no key but may begin some.
    const std::vector<std::string> Heads = {"A-Б-A-", "A-Б-A-Б-", "A-Б-A-ББ", "Б-Б-"};
    std::vector<std::string> Keys;
    for (const std::string& Head : Heads)
        for (const std::string& Tail : TextsOf({"A", "Б"}, 4))
            if (!Tail.ends_with("Б"))
                Keys.push_back(Head + Tail);
    struct Order {
        const char* What;
        bool Reversed;  // the articles and the rows in reverse
        int Times;      // each key this many times, every time after the first reversed
        bool Mixed;     // the articles in a mixed order
    };
    const Order Orders[] = {{"in order", false, 1, false},
                            {"in reverse", true, 1, false},
                            {"each key twice", false, 2, false},
                            {"mixed", false, 1, true}};
    for (const Order& O : Orders) {
        SCOPED_TRACE(O.What);
        TshArticleList List;
        for (int Time = 0; Time < O.Times; ++Time) {
            std::vector<std::string> These = Keys;
            if (O.Reversed != (Time > 0))
                std::reverse(These.begin(), These.end());
            uint32_t State = 777;
            for (size_t I = These.size(); O.Mixed && I > 1; --I) {
                State = State * 1103515245u + 12345u;
                std::swap(These[I - 1], These[(State >> 8) % I]);
            }
            for (const std::string& Key : These)
                List.Add()->MatchKey = AnsiString::FromUtf8(Key);
        }
        const ArticleMatchIndex Index(List);
        // Row keys are words joined by single "-": the heads' words and up
        // to five letters more.
        std::vector<std::string> Names;
        for (const char* Head : {"a б a", "a б a б", "a б a бб", "б б"})
            for (const std::string& Tail : TextsOf({"a", "б"}, 5)) {
                if (Tail.find("--") != std::string::npos || Tail.ends_with("-"))
                    continue;
                std::string Name = std::string(Head) + (Tail.starts_with("-") ? "" : " ") + Tail;
                std::string Spaced = Name;
                std::replace(Name.begin(), Name.end(), '-', ' ');
                std::replace(Spaced.begin(), Spaced.end(), '-', ',');
                Names.push_back(Name);
                Names.push_back(Spaced);
            }
        if (O.Reversed)
            std::reverse(Names.begin(), Names.end());
        std::vector<TshInvoiceTovar> Rows(Names.size());
        for (size_t I = 0; I < Names.size(); ++I)
            Rows[I].Name = AnsiString::FromUtf8(Names[I]);
        std::map<Integer, int> Scores = ExpectRowsMatchTheScan(List, Index, Rows);
        for (const Integer Score : {0, 70, 80})
            EXPECT_GE(Scores[Score], 20) << "score " << Score;
    }
}

TEST(ArticleList, MatchIndexEqualsTheScanOnEveryRowOfAShopsInvoice)
{
    // An article list and an invoice of the kinds a shop has, every row
    // compared: names of one model number (short keys) and of several
    // (long keys of one beginning, whose first eight bytes many share),
    // the same name or code given twice (the first of full matches, the
    // last of equal keys wins), blank names, codes and keys; rows of an
    // article's name, its name spaced otherwise, with more words and with
    // its last word cut (keys begun by the row's, the last of them wins),
    // its code under another name, and rows that match nothing.
    const char* const Kinds[] = {"Холодильник", "Плита", "Чайник",
                                 "Утюг",        "Пылесос", "Телевизор"};
    const char* const Firms[] = {"NRB", "Гефест", "Bosch", "Ёлка", "samsung", "ПГ"};
    const char* const Colours[] = {"белая", "чёрная", "бежевая", "белая-матовая"};
    uint32_t State = 2024;
    auto Next = [&State](uint32_t Below) {
        State = State * 1103515245u + 12345u;
        return (State >> 8) % Below;
    };
    const int Count = 1200;
    TshArticleList List;
    std::vector<std::string> Models;
    for (int I = 0; I < Count; ++I) {
        std::string Model;
        if (I % 5 == 1)
            Model = "Плита Гефест ПГ " + std::to_string(I % 7) + " " + std::to_string(100 + I % 40)
                    + " " + Colours[Next(std::size(Colours))];
        else if (I % 9 != 2)
            Model = std::string(Kinds[I % 6]) + " " + Firms[I / 6 % 6] + " "
                    + std::to_string(100 + I % 900) + (Next(2) == 0 ? " белый 60" : "");
        Models.push_back(Model);
        TshArticle& Article = *List.Add();
        Article.Model = AnsiString::FromUtf8(Model);
        if (I % 4 != 0)
            Article.ArticleCode = AnsiString::FromUtf8((I % 3 == 0 ? "a-" : "A-")
                                                       + std::to_string(I % 700));
        if (I % 11 != 3)
            Article.MatchKey = MakeModelKey(Article.Model);
    }
    const ArticleMatchIndex Index(List);
    std::vector<TshInvoiceTovar> Rows(Count);
    for (int I = 0; I < Count; ++I) {
        const size_t J = Next(Count);
        std::string Name = Models[J];
        TshInvoiceTovar& Row = Rows[size_t(I)];
        switch (I % 8) {
        case 0: break;
        case 1:
            if (const size_t Blank = Name.find(' '); Blank != std::string::npos)
                Name.replace(Blank, 1, ", ");
            break;
        case 2: Name += " с грилем и таймером"; break;
        case 3:
            Name = "Товар " + std::to_string(I);
            Row.ArticleCode = AnsiUpperCase(List.GetItem(Integer(J))->ArticleCode);
            break;
        case 4: {
            const size_t Last = Name.rfind(' ');
            Name.resize(Last == std::string::npos ? 0 : Last);
            break;
        }
        case 5:
            Name.clear();
            Row.ArticleCode = List.GetItem(Integer(J))->ArticleCode;
            break;
        case 6: Name = "Товар номер " + std::to_string(I); break;
        case 7: Name.clear(); break;
        }
        Row.Name = AnsiString::FromUtf8(Name);
    }
    std::map<Integer, int> Scores = ExpectRowsMatchTheScan(List, Index, Rows);
    for (const Integer Score : {0, 70, 80, 100})
        EXPECT_GE(Scores[Score], 30) << "score " << Score;
}

/// A row of an invoice and what the description search leaves in it.
struct AssignCase {
    const char* Name;
    const char* Code;
    const char* Description;     // the row's before the search
    const char* NowDescription;  // after it
    Integer Index;               // ArticleIndex after it
};

TEST(ArticleList, AssignBestArticlesMarksScoresBelowAFullMatch)
{
    TshArticleList List;
    AddArticle(List, "", "Холодильник NRB 110", "Двухкамерный", "", "", "", 0, "");
    AddArticle(List, "", "Плита Гефест ПГ 3 110 белая", "Газовая, четыре конфорки", "", "", "",
               0, "");
    AddArticle(List, "", "Утюг", "Паровой", "У-7", "", "", 0, "");
    for (Integer I = 0; I < List.Count(); ++I)
        List.GetItem(I)->MatchKey = MakeModelKey(List.GetItem(I)->Model);
    const AssignCase Cases[] = {
        {"Холодильник NRB 110", "", "", "Двухкамерный", 0},                 // the same name
        {"Товар", "у-7", "", "Паровой", 2},                                  // the same code
        {"Холодильник NRB110", "", "", "(80%) Двухкамерный", 0},            // the same key
        {"Плита Гефест ПГ 3 110", "", "", "(70%) Газовая, четыре конфорки", 1},  // a begun key
        {"Чайник", "", "Свой текст", "Свой текст", -5},                      // no match: kept
    };
    TshInvoiceTovarList Rows;
    for (const AssignCase& C : Cases) {
        TshInvoiceTovar& Row = *Rows.Add();
        Row.Name = AnsiString::FromUtf8(C.Name);
        Row.ArticleCode = AnsiString::FromUtf8(C.Code);
        Row.Description = AnsiString::FromUtf8(C.Description);
        Row.ArticleIndex = -5;
    }
    // A search run again, as a second import of the same rows does, marks
    // each description once, in the room the first one left.
    for (const char* Run : {"first search", "second search"}) {
        SCOPED_TRACE(Run);
        EXPECT_EQ(AssignBestArticles(List, Rows), 4);
        for (Integer I = 0; I < Rows.Count(); ++I) {
            const AssignCase& C = Cases[size_t(I)];
            SCOPED_TRACE(C.Name);
            EXPECT_EQ(Rows.GetItem(I)->Description.ToUtf8(), C.NowDescription);
            EXPECT_EQ(Rows.GetItem(I)->ArticleIndex, C.Index);
        }
    }
}

TEST(ArticleList, AssignArticleCopiesTheDescription)
{
    TshArticleList List;
    TshArticle& A = *AddArticle(List, "Холодильник", "NRB 110", "Двухкамерный", "A-1", "Бирюса",
                                "Россия", 12, "110-NRB");
    TshInvoiceTovar Row;
    Row.Name = "Холодильник NRB110"_a;
    Row.AssignArticle(A);
    EXPECT_EQ(Row.Description, "Двухкамерный"_a);
    EXPECT_EQ(Row.Tip, "Холодильник"_a);
    EXPECT_EQ(Row.Firm, "Бирюса"_a);
    EXPECT_EQ(Row.Country, "Россия"_a);
    EXPECT_EQ(Row.ArticleCode, "A-1");
    EXPECT_EQ(Row.Warranty, 12);
    EXPECT_EQ(Row.Name, "Холодильник NRB110"_a);  // the name stays the invoice's
}

}  // namespace
