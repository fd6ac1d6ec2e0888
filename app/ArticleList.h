#pragma once

// Article descriptions: what a price tag shows beyond the supplier's invoice
// (type, description, manufacturer, country, warranty), kept by the shop in
// "Articles.fl" in the templates' folder, filled from article workbooks and
// matched to invoice rows by model name, article code or a key made from
// the model name. The file is a bare string "ArticleList", then the list
// record "Articles" of "ArtItem" records in the tagged stream encoding;
// CP1251 text.

#include "common/base/TypeList.h"
#include "platform/classes/Object.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <memory>

class TAnalizeResult;
class TshInvoiceTovar;
class TshInvoiceTovarList;
class TStream;
class TStringList;
class Variant;

class TshArticle : public TObject {
    PRICETAGS_CLASS(TshArticle, TObject)
public:
    // The texts an invoice row is matched by come first, side by side: a
    // match of many rows reads them of every article.
    /// The model or item name the article describes.
    AnsiString Model;
    AnsiString ArticleCode;
    /// MakeModelKey of Model, made at import and stored with the article.
    AnsiString MatchKey;
    AnsiString Description;
    AnsiString Tip;
    AnsiString Firm;
    AnsiString Country;
    /// Months; 0 = none.
    Integer Warranty = 0;
};

class TshArticleList : public T_ylCustOwnerList {
    PRICETAGS_CLASS(TshArticleList, T_ylCustOwnerList)
public:
    /// An empty list on gTxtPath + "Articles.fl" (an existing file of that
    /// name in another case is the one used); does not load it.
    TshArticleList();
    ~TshArticleList() override;

    /// Frees every article and the error list.
    void Clear() override;
    /// Raises EListError for a bad index.
    [[nodiscard]] TshArticle* GetItem(Integer Index) const;
    using inherited::Add;  // the base list's Add(Item) stays visible
    /// A new empty article appended to the list and owned by it.
    TshArticle* Add();
    /// The import-error lines, created on first use; owned by the list.
    [[nodiscard]] TStringList* GetErrors();
    /// Adds one error line; "\n" in Text becomes a line break.
    void AddError(const AnsiString& Text);
    /// AddError of Format(Fmt, Args).
    void AddErrorFmt(const AnsiString& Fmt, TVarRecs Args);

    /// Nothing when ReadOnly. When FileName names a folder: EAppException
    /// "На месте файла с описаниями находится папка" CR LF + FileName (the
    /// list and the folder stay as they are). When FileName does not exist:
    /// the list is emptied, the error window says "Не найден файл с
    /// описаниями" and the name, and an empty file is written. Otherwise
    /// LoadFromFile(FileName); its failure raises EAppException "Файл с
    /// описаниями не загружен: " + the cause + CR LF + FileName, the list as
    /// it was.
    void Load();
    /// Load again when the file is no longer the one this list last loaded
    /// or saved: another copy of the program started in the same folder
    /// wrote it since. Nothing when it is, when it is missing now (the list
    /// stays as it is) or when ReadOnly. Raises what Load raises, the list
    /// as it was.
    void LoadIfWrittenElsewhere();
    /// SaveToFile(FileName) unless ReadOnly.
    void Save();
    /// Added's articles (Added is left empty) onto the file as it is now:
    /// LoadIfWrittenElsewhere, TakeItems, Save, taking turns with another
    /// copy of the program that does the same (FolderSaveLock), so that
    /// neither loses the articles the other added. Raises what those raise.
    void AddAndSave(TshArticleList& Added);
    /// Replaces the list by the articles of a file. On any failure the list
    /// stays as it was and the error is raised: EAppException "Ошибка
    /// загрузки: Неверный заголовок файла артикулов " CR LF + Name for a file
    /// of another kind, "Ошибка загрузки: Неверный заголовок" or "...
    /// Неверный тип параметра" (and the tagged reader's own errors) for a
    /// damaged one, the file error when it cannot be opened.
    void LoadFromFile(const AnsiString& Name);
    /// As LoadFromFile, from Stream's position; Name only names the file in
    /// the header error.
    void LoadFromStream(TStream& Stream, const AnsiString& Name);
    /// Writes the file through a temporary file in the same folder that
    /// replaces Name only when complete; on a failure the old file stays.
    void SaveToFile(const AnsiString& Name);
    void SaveToStream(TStream& Stream) const;

    /// Moves every article of Source to the end of this list, Source's last
    /// first (so they arrive in reverse order); Source is left empty.
    void TakeItems(TshArticleList& Source);
    /// Replaces the list by the articles of a table analysed with
    /// AnalizeArticles; each problem becomes an error line. Nothing changes
    /// and EAppException is raised when the analysis does not belong to the
    /// table, when it knows no article column ("Не определены столбцы
    /// описаний товаров"), or when no article can be read (the error lines).
    void ImportTable(const Variant& Table, const TAnalizeResult& Analysis);
    /// The best article for an invoice row (the later of equal scores; a
    /// score of 100 ends the search), Score (0..100) and its Index; nil,
    /// Score 0 and Index -1 when nothing matches. Compares the row with
    /// every article: ArticleMatchIndex matches many rows.
    TshArticle* FindBest(const TshInvoiceTovar& Row, Integer& Score, Integer& Index) const;

    /// No load or save while true.
    bool ReadOnly = false;
    AnsiString FileName;

private:
    std::unique_ptr<TStringList> FErrors;
    /// The file as this list last loaded or saved it.
    FileStamp FStamp;
};

/// The articles of a list indexed once for matching many invoice rows:
/// FindBest gives exactly what TshArticleList::FindBest gives, without
/// comparing the row with every article. The index keeps the hashes of the
/// texts it compares as they were when it was made, and checks the article
/// it finds against the row: it never gives an article that does not match
/// the row, but it misses one that has come to match since, so make a new
/// one after the articles change. The list must outlive the index.
class ArticleMatchIndex {
public:
    explicit ArticleMatchIndex(const TshArticleList& List);
    ~ArticleMatchIndex();
    ArticleMatchIndex(const ArticleMatchIndex&) = delete;
    ArticleMatchIndex& operator=(const ArticleMatchIndex&) = delete;

    /// As TshArticleList::FindBest on the list the index was made from.
    TshArticle* FindBest(const TshInvoiceTovar& Row, Integer& Score, Integer& Index) const;

    using FoundFn =
        std::function<void(Integer Row, const TshArticle& Article, Integer Score, Integer Index)>;
    /// FindBest of the rows RowAt(0) .. RowAt(Count - 1), calling Found
    /// with the row's number for each row that has a best article, in the
    /// rows' order. Several rows are looked up at a time, so that a large
    /// list costs no more a row than a small one: Found may change the row
    /// it is given, but no row after it.
    void FindAll(Integer Count, const std::function<const TshInvoiceTovar&(Integer)>& RowAt,
                 const FoundFn& Found) const;

private:
    struct Tables;
    const TshArticleList& FList;
    std::unique_ptr<const Tables> FTables;
};

/// Gives each row of Rows its best article of Articles, as the description
/// search of an import does: the article's texts (AssignArticle) and its
/// ArticleIndex, and a description found by less than the same name or
/// code marked with the score, "(80%) " before it. Rows that match nothing
/// stay as they are. Returns the count of rows matched.
Integer AssignBestArticles(const TshArticleList& Articles, TshInvoiceTovarList& Rows);

/// The key under which a model name is matched: the model number first,
/// then the other words, joined by "-", upper-cased. "Холодильник NRB 110"
/// and "Холодильник NRB110" both give "110-NRB-ХОЛОДИЛЬНИК". A name without
/// a number word after its first word gives the name itself with every run
/// of punctuation made one "-"; a name of several numbers gives its digit
/// groups in order, then its other parts. '' for a blank name.
[[nodiscard]] AnsiString MakeModelKey(const AnsiString& Model);
/// How well an article fits an invoice row whose Name gives RowKey (both
/// compared trimmed and ignoring case where texts are compared): 100 the
/// same model name or the same article code, 80 the same key, 70 one key
/// beginning the other when that shorter key holds more than three "-"
/// (a last one not counted), else 0. Blank names, codes and keys never
/// match.
[[nodiscard]] Integer MatchScore(const TshInvoiceTovar& Row, const AnsiString& RowKey,
                                 const TshArticle& Article);
