#include "app/ArticleList.h"

#include "app/AnalizeResult.h"
#include "app/Globals.h"
#include "app/InvoicePackedName.h"
#include "app/InvoiceType.h"
#include "app/ReadXLS.h"
#include "common/base/Funcs.h"
#include "common/base/HBuffFile.h"
#include "common/components/MsgWin.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Variant.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

PRICETAGS_DEFINE_CLASS(TshArticle)

PRICETAGS_DEFINE_CLASS(TshArticleList)

void TshInvoiceTovar::AssignArticle(const TshArticle& Article)
{
    Description = Article.Description;
    Tip = Article.Tip;
    Firm = Article.Firm;
    Country = Article.Country;
    ArticleCode = Article.ArticleCode;
    Warranty = Article.Warranty;
}

namespace {

const char* const FileHeader = "ArticleList";
const char* const ListHeader = "Articles";
const char* const ItemHeader = "ArtItem";

void SaveArticle(TStream& Stream, const TshArticle& Article)
{
    WriteRecordStart(Stream, ItemHeader);
    WriteStringField(Stream, 1, Article.Tip);
    WriteStringField(Stream, 2, Article.Model);
    WriteStringField(Stream, 3, Article.Description);
    WriteStringField(Stream, 4, Article.ArticleCode);
    WriteStringField(Stream, 5, Article.Firm);
    WriteStringField(Stream, 6, Article.Country);
    WriteIntegerField(Stream, 7, Article.Warranty);
    WriteStringField(Stream, 8, Article.MatchKey);
    WriteRecordEnd(Stream);
}

void LoadArticle(TStream& Stream, TshArticle& Article)
{
    // An article is a whole record, its start first: a lone end tag is none.
    ReadRecordStartTag(Stream);
    ReadRecordHeader(Stream, ItemHeader);
    for (;;) {
        switch (ReadByte(Stream)) {
        case TagRecordStart: ReadRecordHeader(Stream, ItemHeader); break;
        case 1: Article.Tip = ReadString(Stream); break;
        case 2: Article.Model = ReadString(Stream); break;
        case 3: Article.Description = ReadString(Stream); break;
        case 4: Article.ArticleCode = ReadString(Stream); break;
        case 5: Article.Firm = ReadString(Stream); break;
        case 6: Article.Country = ReadString(Stream); break;
        case 7: Article.Warranty = ReadInteger(Stream); break;
        case 8: Article.MatchKey = ReadString(Stream); break;
        case TagRecordEnd: return;
        default: RaiseUnknownTag();
        }
    }
}

}  // namespace

// ---- list --------------------------------------------------------------------

TshArticleList::TshArticleList() : FileName(gTxtPath + "Articles.fl") {}

TshArticleList::~TshArticleList()
{
    // The override no longer runs from the inherited destructor.
    Clear();
}

void TshArticleList::Clear()
{
    inherited::Clear();
    FErrors.reset();
}

TshArticle* TshArticleList::GetItem(Integer Index) const
{
    return static_cast<TshArticle*>(Get(Index));
}

TshArticle* TshArticleList::Add()
{
    auto* Article = new TshArticle;
    AddObject(Article);
    return Article;
}

TStringList* TshArticleList::GetErrors()
{
    if (!FErrors)
        FErrors = std::make_unique<TStringList>();
    return FErrors.get();
}

void TshArticleList::AddError(const AnsiString& Text)
{
    GetErrors()->Add(UnescapeNewLines(Text));
}

void TshArticleList::AddErrorFmt(const AnsiString& Fmt, TVarRecs Args)
{
    AddError(Format(Fmt, Args));
}

void TshArticleList::TakeItems(TshArticleList& Source)
{
    while (Source.Count() > 0)
        AddObject(Source.Extract(Source.Count() - 1));
}

// ---- file --------------------------------------------------------------------

void TshArticleList::Load()
{
    if (ReadOnly)
        return;
    if (!FileExists(FileName)) {
        Clear();
        ErrorMsg("Не найден файл с описаниями\r\n"_a + FileName);
        SaveToFile(FileName);
        return;
    }
    LoadFromFile(FileName);
}

void TshArticleList::Save()
{
    if (!ReadOnly)
        SaveToFile(FileName);
}

void TshArticleList::LoadFromFile(const AnsiString& Name)
{
    TschFileStream Stream(Name, 0);
    LoadFromStream(Stream, Name);
}

void TshArticleList::LoadFromStream(TStream& Stream, const AnsiString& Name)
{
    if (ReadString(Stream) != FileHeader)
        RaiseLoadError("Неверный заголовок файла артикулов \r\n"_a + Name);
    // Read into a list of its own: only a complete read replaces this one,
    // so a damaged file never leaves half a list that a later save would
    // write over the file.
    TshArticleList Loaded;
    for (;;) {
        const Byte Tag = ReadByte(Stream);
        if (Tag == TagRecordEnd)
            break;
        switch (Tag) {
        case TagRecordStart: ReadRecordHeader(Stream, ListHeader); break;
        case TagRecordList: {
            // The count is checked against the bytes left, and articles are
            // created one by one as they are read: never a huge allocation.
            const Integer N = ReadRecordListCount(Stream);
            for (Integer I = 0; I < N; ++I)
                LoadArticle(Stream, *Loaded.Add());
            break;
        }
        default: RaiseUnknownTag();
        }
    }
    Clear();
    inherited::Assign(Loaded);
}

void TshArticleList::SaveToStream(TStream& Stream) const
{
    WriteString(Stream, FileHeader);
    WriteRecordStart(Stream, ListHeader);
    WriteRecordList(Stream, Count());
    for (Integer I = 0; I < Count(); ++I)
        SaveArticle(Stream, *GetItem(I));
    WriteRecordEnd(Stream);
}

void TshArticleList::SaveToFile(const AnsiString& Name)
{
    SaveDataFile(Name, [this](TStream& Stream) { SaveToStream(Stream); });
}

// ---- import ------------------------------------------------------------------

namespace {

/// The article field a column of the article layout fills.
void StoreArticleCell(TshArticle& Article, Byte Kind, const AnsiString& Text)
{
    switch (Kind) {
    case KindType: Article.Tip = TrimName(Text); return;
    case KindModelName: Article.Model = TrimName(Text); return;
    // The code is kept: matching by article code relies on it.
    case KindArticle: Article.ArticleCode = Trim(Text); return;
    case KindDescription: Article.Description = Text; return;
    case KindFirm: Article.Firm = Text; return;
    case KindCountry: Article.Country = Text; return;
    case KindWarranty: {
        const AnsiString Clean = CleanNumStr(Text);
        if (!Clean.IsEmpty())
            Article.Warranty = StrToIntDef(Clean, 0);
        return;
    }
    default: return;
    }
}

}  // namespace

void TshArticleList::ImportTable(const Variant& Table, const TAnalizeResult& Analysis)
{
    const TableShape Shape = CheckAnalysedTable(Table, Analysis);
    const Integer Rows = Shape.Rows;
    const Integer Cols = Shape.Cols;
    // Read into a list of its own that replaces this one only when it holds
    // an article: a failed import never costs the shop its descriptions.
    TshArticleList Imported;
    const Integer First = Analysis.IndexOfKind(KindFirstRow);
    const Integer Last = Analysis.IndexOfKind(KindLastRow);
    if (First > Last)
        Imported.AddError("Неверно определены начальная и конечная строки при анализе"_a);
    Integer From = First;
    if (First < 0 || First >= Rows) {
        Imported.AddError("Не определена начальная строка при анализе"_a);
        From = 0;
    }
    Integer To = Last;
    if (Last < 0 || Last >= Rows) {
        Imported.AddError("Не определена конечная строка при анализе"_a);
        To = Rows - 1;
    }
    std::vector<Byte> ColumnKind(static_cast<size_t>(Cols), KindNone);
    bool AnyColumn = false;
    for (Byte Kind = KindType; Kind <= KindWarranty; ++Kind) {
        const Integer C = Analysis.IndexOfKind(Kind);
        if (C >= 0 && C < Cols) {
            ColumnKind[size_t(C)] = Kind;
            AnyColumn = true;
        }
    }
    // Without a single known column every article would be blank, and
    // replacing the shop's descriptions by blanks loses them.
    if (!AnyColumn)
        RaiseAppError("Не определены столбцы описаний товаров"_a);
    const Integer Header = Analysis.IndexOfKind(KindHeaderRow);
    for (Integer R = From; R <= To; ++R) {
        // The heading is no article left out: a sheet with the heading
        // alone says only that it has no rows.
        if (R == Header)
            continue;
        const AnsiString SheetRow = IntToStr(Analysis.FirstRow + R);
        if (!Analysis.anRowList.GetItem(R)->IsData) {
            Imported.AddErrorFmt(SImportRowSkipped(), {SheetRow});
            continue;
        }
        TshArticle& Article = *Imported.Add();
        for (Integer C = 0; C < Cols; ++C) {
            if (ColumnKind[size_t(C)] == KindNone)
                continue;
            try {
                const Variant& Cell = Table.GetElement(Shape.RowLow + R, Shape.ColLow + C);
                StoreArticleCell(Article, ColumnKind[size_t(C)], CellValueText(Cell));
            } catch (const Exception&) {
                Imported.AddErrorFmt(SImportCellError(),
                                     {SheetRow, IntToStr(Analysis.FirstCol + C)});
            }
        }
        Article.MatchKey = MakeModelKey(Article.Model);
    }
    if (Imported.Count() == 0)
        RaiseImportErrors(*Imported.GetErrors());
    Clear();
    inherited::Assign(Imported);
    FErrors = std::move(Imported.FErrors);
}

// ---- matching ----------------------------------------------------------------

TshArticle* TshArticleList::FindBest(const TshInvoiceTovar& Row, Integer& Score,
                                     Integer& Index) const
{
    const AnsiString RowKey = MakeModelKey(Row.Name);
    Score = 0;
    Index = -1;
    for (Integer I = 0; I < Count(); ++I) {
        const Integer S = MatchScore(Row, RowKey, *GetItem(I));
        if (S <= 0 || S < Score)
            continue;
        Score = S;
        Index = I;
        if (S == 100)
            break;
    }
    return Index >= 0 ? GetItem(Index) : nullptr;
}

namespace {

/// "-" characters of a key, a last one not counted.
Integer InnerDashes(const AnsiString& Key)
{
    Integer N = 0;
    for (int I = 1; I < Key.Length(); ++I)
        N += Key[I] == '-' ? 1 : 0;
    return N;
}

/// A model name or an article code as the matching compares it.
AnsiString ComparedText(const AnsiString& S)
{
    return AnsiUpperCase(Trim(S));
}

bool SameNonBlankText(const AnsiString& A, const AnsiString& B)
{
    const AnsiString L = ComparedText(A);
    return !L.IsEmpty() && L == ComparedText(B);
}

}  // namespace

Integer MatchScore(const TshInvoiceTovar& Row, const AnsiString& RowKey, const TshArticle& Article)
{
    if (SameNonBlankText(Row.Name, Article.Model))
        return 100;
    if (SameNonBlankText(Row.ArticleCode, Article.ArticleCode))
        return 100;
    const AnsiString& Key = Article.MatchKey;
    // Two blank keys say nothing about each other.
    if (RowKey.IsEmpty() || Key.IsEmpty())
        return 0;
    if (RowKey == Key)
        return 80;
    if (InnerDashes(RowKey) > 3 && Key.View().starts_with(RowKey.View()))
        return 70;
    if (InnerDashes(Key) > 3 && RowKey.View().starts_with(Key.View()))
        return 70;
    return 0;
}

// ---- match index -------------------------------------------------------------

namespace {

/// Appends S to Texts (whose capacity must hold it and four bytes more)
/// after its length, as TextTable keeps texts, and returns its view there.
/// Compared: trimmed and upper-cased as ComparedText makes it.
std::string_view AppendEntry(std::string& Texts, std::string_view S, bool Compared)
{
    if (Compared) {
        while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
            S.remove_prefix(1);
        while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
            S.remove_suffix(1);
    }
    const auto Length = static_cast<uint32_t>(S.size());
    Texts.append(reinterpret_cast<const char*>(&Length), sizeof Length);
    const size_t Start = Texts.size();
    if (Compared) {
        for (const char C : S)
            Texts += static_cast<char>(cp1251::ToUpper(static_cast<unsigned char>(C)));
    } else {
        Texts += S;
    }
    return std::string_view(Texts).substr(Start);
}

/// Texts to article numbers, in one array of 16-byte slots probed in turn
/// from the text's hash: a lookup reads a slot or two and the text only
/// when the hashes agree. The texts are views made by AppendEntry, whose
/// length stands before them; the table never grows past the count it is
/// made for.
class TextTable {
public:
    /// Room for Count texts; at most two thirds of the slots are ever taken.
    explicit TextTable(size_t Count) : FSlots(std::bit_ceil(Count + Count / 2 + 2)) {}

    /// The number kept for Text (a view made by AppendEntry), -1 when it
    /// has none yet; a new text takes a slot.
    Integer& At(std::string_view Text)
    {
        const uint64_t Hash = std::hash<std::string_view>()(Text);
        Slot& S = FSlots[Probe(Text, Hash)];
        if (!S.Text) {
            assert(FCount + 1 < FSlots.size() && "the table is made for fewer texts");
            S = Slot{static_cast<uint32_t>(Hash), -1, Text.data()};
            ++FCount;
        }
        return S.Value;
    }

    /// The number kept for Text; -1 when none.
    Integer Find(std::string_view Text) const
    {
        return FSlots[Probe(Text, std::hash<std::string_view>()(Text))].Value;
    }

    /// Calls Visit(Text, Number) for every text kept.
    template <typename Fn>
    void ForEach(Fn Visit) const
    {
        for (const Slot& S : FSlots)
            if (S.Text)
                Visit(TextOf(S), S.Value);
    }

    size_t Count() const { return FCount; }

private:
    struct Slot {
        uint32_t Hash = 0;
        Integer Value = -1;
        const char* Text = nullptr;  ///< null: a free slot
    };

    static std::string_view TextOf(const Slot& S)
    {
        uint32_t Length = 0;
        std::memcpy(&Length, S.Text - sizeof Length, sizeof Length);
        return std::string_view(S.Text, Length);
    }

    /// The slot of Text, or the free slot where it would go.
    size_t Probe(std::string_view Text, uint64_t Hash) const
    {
        const size_t Mask = FSlots.size() - 1;
        for (size_t I = Hash & Mask;; I = (I + 1) & Mask) {
            const Slot& S = FSlots[I];
            if (!S.Text || (S.Hash == static_cast<uint32_t>(Hash) && TextOf(S) == Text))
                return I;
        }
    }

    std::vector<Slot> FSlots;
    size_t FCount = 0;
};

}  // namespace

struct ArticleMatchIndex::Tables {
    explicit Tables(size_t Count) : FirstByModel(Count), FirstByCode(Count), LastByKey(Count) {}

    // The texts the maps and the sorted keys view: each article's compared
    // model name and code and its key, each after its length (AppendEntry),
    // in one buffer that never grows after the first view is taken.
    std::string Texts;
    // Compared model name -> the first article of that name (a score of 100
    // ends the scan, so the first one wins).
    TextTable FirstByModel;
    // Compared article code -> the first article of that code.
    TextTable FirstByCode;
    // Match key -> the last article of that key (the later of equal scores
    // wins).
    TextTable LastByKey;
    // The distinct keys in byte order: the keys that a row key begins are one
    // run of it.
    std::vector<std::string_view> SortedKeys;
    // A tree of maxima over the last articles of SortedKeys: leaf I (at
    // N + I) holds SortedKeys[I]'s, node J the larger of nodes 2J and 2J + 1.
    std::vector<Integer> RunLast;

    /// The last article of the keys SortedKeys[Lo .. Hi - 1].
    Integer LastOfRun(size_t Lo, size_t Hi) const
    {
        Integer Last = -1;
        for (Lo += SortedKeys.size(), Hi += SortedKeys.size(); Lo < Hi; Lo /= 2, Hi /= 2) {
            if (Lo & 1)
                Last = std::max(Last, RunLast[Lo++]);
            if (Hi & 1)
                Last = std::max(Last, RunLast[--Hi]);
        }
        return Last;
    }

    /// The last article whose key RowKey begins; -1 when none.
    Integer LastKeyBegunBy(std::string_view RowKey) const
    {
        const auto From = std::lower_bound(SortedKeys.begin(), SortedKeys.end(), RowKey);
        const auto To = std::partition_point(From, SortedKeys.end(), [RowKey](std::string_view K) {
            return K.starts_with(RowKey);
        });
        return LastOfRun(size_t(From - SortedKeys.begin()), size_t(To - SortedKeys.begin()));
    }

    /// The last article whose key begins RowKey and holds more than three
    /// "-" before its last character; -1 when none.
    Integer LastKeyBeginning(std::string_view RowKey) const
    {
        Integer Last = -1;
        Integer Dashes = 0;
        for (size_t L = 1; L <= RowKey.size(); ++L) {
            if (L >= 2 && RowKey[L - 2] == '-')
                ++Dashes;
            if (Dashes > 3)
                Last = std::max(Last, LastByKey.Find(RowKey.substr(0, L)));
        }
        return Last;
    }
};

ArticleMatchIndex::ArticleMatchIndex(const TshArticleList& List) : FList(List)
{
    const auto Count = size_t(List.Count());
    auto T = std::make_unique<Tables>(Count);
    size_t Size = 0;
    for (Integer I = 0; I < List.Count(); ++I) {
        const TshArticle& Article = *List.GetItem(I);
        Size += size_t(Article.Model.Length() + Article.ArticleCode.Length()
                       + Article.MatchKey.Length())
                + 3 * sizeof(uint32_t);
    }
    T->Texts.reserve(Size);
    for (Integer I = 0; I < List.Count(); ++I) {
        const TshArticle& Article = *List.GetItem(I);
        const std::string_view Model = AppendEntry(T->Texts, Article.Model.View(), true);
        if (!Model.empty())
            if (Integer& First = T->FirstByModel.At(Model); First < 0)
                First = I;
        const std::string_view Code = AppendEntry(T->Texts, Article.ArticleCode.View(), true);
        if (!Code.empty())
            if (Integer& First = T->FirstByCode.At(Code); First < 0)
                First = I;
        if (!Article.MatchKey.IsEmpty())
            T->LastByKey.At(AppendEntry(T->Texts, Article.MatchKey.View(), false)) = I;
    }
    // The distinct keys in order, each with its last article.
    std::vector<std::pair<std::string_view, Integer>> Keys;
    Keys.reserve(T->LastByKey.Count());
    T->LastByKey.ForEach([&Keys](std::string_view Key, Integer Last) {
        Keys.emplace_back(Key, Last);
    });
    std::sort(Keys.begin(), Keys.end());
    const size_t N = Keys.size();
    T->SortedKeys.resize(N);
    T->RunLast.resize(2 * N);
    for (size_t I = 0; I < N; ++I) {
        T->SortedKeys[I] = Keys[I].first;
        T->RunLast[N + I] = Keys[I].second;
    }
    for (size_t J = N; J-- > 1;)
        T->RunLast[J] = std::max(T->RunLast[2 * J], T->RunLast[2 * J + 1]);
    FTables = std::move(T);
}

ArticleMatchIndex::~ArticleMatchIndex() = default;

TshArticle* ArticleMatchIndex::FindBest(const TshInvoiceTovar& Row, Integer& Score,
                                        Integer& Index) const
{
    const Tables& T = *FTables;
    Score = 0;
    Index = -1;
    // A full match: the first article of the same name or code.
    const AnsiString Name = ComparedText(Row.Name);
    const AnsiString Code = ComparedText(Row.ArticleCode);
    Integer Full = Name.IsEmpty() ? -1 : T.FirstByModel.Find(Name.View());
    const Integer ByCode = Code.IsEmpty() ? -1 : T.FirstByCode.Find(Code.View());
    if (ByCode >= 0 && (Full < 0 || ByCode < Full))
        Full = ByCode;
    if (Full >= 0) {
        Score = 100;
        Index = Full;
        return FList.GetItem(Index);
    }
    const AnsiString RowKey = MakeModelKey(Row.Name);
    if (RowKey.IsEmpty())
        return nullptr;
    // The same key outscores any key that only begins the other.
    Index = T.LastByKey.Find(RowKey.View());
    if (Index >= 0) {
        Score = 80;
        return FList.GetItem(Index);
    }
    if (InnerDashes(RowKey) > 3)
        Index = T.LastKeyBegunBy(RowKey.View());
    Index = std::max(Index, T.LastKeyBeginning(RowKey.View()));
    if (Index < 0)
        return nullptr;
    Score = 70;
    return FList.GetItem(Index);
}

// ---- match key ---------------------------------------------------------------

namespace {

/// Characters that split a model name into words (besides blanks).
constexpr TCharSet WordBreaks{'.', ',', ';', ':', '!', '?', '\\', '|', '/', '"', '\'', '(', ')',
                              '[', ']', '{', '}', '-', '+'};

bool IsBlankChar(char C)
{
    return static_cast<unsigned char>(C) <= ' ';
}

bool IsDigitChar(char C)
{
    return C >= '0' && C <= '9';
}

/// Runs of digits in a word, as (1-based start, length).
std::vector<std::pair<int, int>> DigitGroups(const AnsiString& Word)
{
    std::vector<std::pair<int, int>> Groups;
    for (int I = 1; I <= Word.Length();) {
        if (!IsDigitChar(Word[I])) {
            ++I;
            continue;
        }
        const int Start = I;
        while (I <= Word.Length() && IsDigitChar(Word[I]))
            ++I;
        Groups.emplace_back(Start, I - Start);
    }
    return Groups;
}

std::vector<AnsiString> SplitWords(const AnsiString& Text)
{
    std::vector<AnsiString> Words;
    AnsiString Word;
    for (int I = 1; I <= Text.Length(); ++I) {
        const char C = Text[I];
        if (IsBlankChar(C) || WordBreaks.Contains(C)) {
            if (!Word.IsEmpty())
                Words.push_back(Word);
            Word = AnsiString();
            continue;
        }
        Word += C;
    }
    if (!Word.IsEmpty())
        Words.push_back(Word);
    return Words;
}

/// A name without a model number: its runs of punctuation become one "-".
AnsiString PunctuationKey(const AnsiString& Text)
{
    static const TCharSet Runs = TCharSet{'.', ',', ';', ':', '!', '?', '#', '$', '%', '&', '^',
                                          '`', '~', '|', '\\', '/', '+', '-', '*', '"', '\'',
                                          '(', ')', '[', ']', '{', '}', '<', '>', '_'}
                                 + TCharSet::Of("№"_a);
    const AnsiString Upper = AnsiUpperCase(Trim(Text));
    AnsiString Key;
    bool InRun = false;
    for (int I = 1; I <= Upper.Length(); ++I) {
        const char C = Upper[I];
        if (IsBlankChar(C) || Runs.Contains(C)) {
            InRun = true;
            continue;
        }
        if (InRun && !Key.IsEmpty())
            Key += '-';
        InRun = false;
        Key += C;
    }
    return Key;
}

void AppendPart(AnsiString& Key, const AnsiString& Part)
{
    if (Part.IsEmpty())
        return;
    if (!Key.IsEmpty())
        Key += '-';
    Key += Part;
}

/// A name of several numbers: its digit groups in order, then the parts of
/// its words around them, in order.
AnsiString SeveralNumbersKey(const std::vector<AnsiString>& Words)
{
    AnsiString Key;
    for (const AnsiString& Word : Words)
        for (const auto& [Start, Length] : DigitGroups(Word))
            AppendPart(Key, Word.SubString(Start, Length));
    for (const AnsiString& Word : Words) {
        int From = 1;
        for (const auto& [Start, Length] : DigitGroups(Word)) {
            AppendPart(Key, Trim(Word.SubString(From, Start - From)));
            From = Start + Length;
        }
        AppendPart(Key, Trim(Word.SubString(From, Word.Length() - From + 1)));
    }
    return AnsiUpperCase(Key);
}

}  // namespace

AnsiString MakeModelKey(const AnsiString& Model)
{
    const std::vector<AnsiString> Words = SplitWords(Model);
    // The model number: the first word with digits after the first word. A
    // second such word, or a second group of digits in it, makes a name of
    // several numbers.
    int DigitWord = -1;
    bool Several = false;
    for (int I = 0; I < int(Words.size()); ++I) {
        const auto Groups = DigitGroups(Words[size_t(I)]);
        if (Groups.empty())
            continue;
        if (DigitWord > 0) {
            Several = true;
            break;
        }
        DigitWord = I;
        if (I > 0 && Groups.size() > 1) {
            Several = true;
            break;
        }
    }
    if (Several)
        return SeveralNumbersKey(Words);
    if (DigitWord <= 0)
        return PunctuationKey(Model);
    const AnsiString& W = Words[size_t(DigitWord)];
    const auto [Start, Length] = DigitGroups(W).front();
    AnsiString Key = W.SubString(Start, Length);
    AppendPart(Key, Trim(W.SubString(1, Start - 1)));
    AppendPart(Key, W.SubString(Start + Length, W.Length() - Start - Length + 1));
    AppendPart(Key, Words[size_t(DigitWord - 1)]);
    for (size_t I = size_t(DigitWord) + 1; I < Words.size(); ++I)
        AppendPart(Key, Words[I]);
    for (int I = DigitWord - 2; I >= 0; --I)
        AppendPart(Key, Words[size_t(I)]);
    return AnsiUpperCase(Key);
}
