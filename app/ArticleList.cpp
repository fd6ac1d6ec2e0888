#include "app/ArticleList.h"

#include "app/AnalizeResult.h"
#include "app/Globals.h"
#include "app/InvoicePackedName.h"
#include "app/InvoiceType.h"
#include "app/OperatorErrors.h"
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
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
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
    Changed();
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

// Spelled as on disk: a file copied from Windows as "ARTICLES.FL" holds the
// shop's descriptions, and a new empty "Articles.fl" beside it would hide them.
TshArticleList::TshArticleList() : FileName(ResolveFileNameCase(gTxtPath + "Articles.fl")) {}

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
    // A folder of the file's name is no missing file: no empty file can be
    // written in its place, and what the folder holds is the shop's.
    if (DirExists(FileName))
        RaiseAppError("На месте файла с описаниями находится папка\r\n"_a + FileName);
    if (!FileExists(FileName)) {
        Clear();
        ErrorMsg("Не найден файл с описаниями\r\n"_a + FileName);
        // Another copy of the program in the same folder may have written
        // the file while the message waited: an empty one must not take
        // its place.
        if (!FileExists(FileName)) {
            SaveToFile(FileName);
            FStamp = FileStampOf(FileName);
            return;
        }
    }
    // The reader's errors do not say which file they read: the one the
    // shop must mend or remove is named here.
    try {
        // Taken first: a save made while the file is read is seen later.
        const FileStamp Read = FileStampOf(FileName);
        LoadFromFile(FileName);
        FStamp = Read;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        RaiseAppError("Файл с описаниями не загружен: "_a + FileErrorCause(E) + "\r\n"_a + FileName);
    }
}

void TshArticleList::LoadIfWrittenElsewhere()
{
    if (!ReadOnly && FileExists(FileName) && FileStampOf(FileName) != FStamp)
        Load();
}

void TshArticleList::Save()
{
    if (ReadOnly)
        return;
    SaveToFile(FileName);
    FStamp = FileStampOf(FileName);
}

void TshArticleList::AddAndSave(TshArticleList& Added)
{
    // Another copy's additions read and written back between this copy's
    // read and write would be lost: the two take turns.
    const FolderSaveLock Turn(FileName);
    LoadIfWrittenElsewhere();
    TakeItems(Added);
    Save();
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
Integer InnerDashes(std::string_view Key)
{
    if (Key.empty())
        return 0;
    return Integer(std::count(Key.begin(), Key.end() - 1, '-'));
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
    if (InnerDashes(RowKey.View()) > 3 && Key.View().starts_with(RowKey.View()))
        return 70;
    if (InnerDashes(Key.View()) > 3 && RowKey.View().starts_with(Key.View()))
        return 70;
    return 0;
}

// ---- match index -------------------------------------------------------------

namespace {

/// A byte-wise hash (FNV-1a, 64 bits), so the prefixes of a text are hashed
/// in one pass over it; HashMix spreads its bits for the slot and the tag.
constexpr uint64_t HashSeed = 0xcbf29ce484222325ull;

inline uint64_t HashStep(uint64_t Hash, unsigned char C)
{
    return (Hash ^ C) * 0x100000001b3ull;
}

inline uint64_t HashMix(uint64_t Hash)
{
    Hash ^= Hash >> 29;
    Hash *= 0xbf58476d1ce4e5b9ull;
    return Hash ^ (Hash >> 32);
}

/// The text without blanks (bytes up to ' ') at either end, as Trim cuts.
std::string_view TrimmedView(std::string_view S)
{
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
        S.remove_suffix(1);
    return S;
}

/// The CP1251 upper case of every byte, looked up in place.
struct UpperCase {
    unsigned char Of[256];
    UpperCase()
    {
        for (int C = 0; C < 256; ++C)
            Of[C] = cp1251::ToUpper(static_cast<unsigned char>(C));
    }
};

const UpperCase& Upper()
{
    static const UpperCase Table;
    return Table;
}

/// The hash of a text as a table keeps it; Compared: of its upper case.
uint64_t TextHash(std::string_view S, bool Compared)
{
    uint64_t Hash = HashSeed;
    if (Compared) {
        const UpperCase& U = Upper();
        for (const char C : S)
            Hash = HashStep(Hash, U.Of[static_cast<unsigned char>(C)]);
    } else {
        for (const char C : S)
            Hash = HashStep(Hash, static_cast<unsigned char>(C));
    }
    return HashMix(Hash);
}

/// A match key's hashes: its TextHash and, when it holds more than three
/// "-" before its last byte (Long), the hash of its stem, the bytes up to
/// and with its fourth "-". Every prefix of a row key that such a key may
/// be has the row key's stem.
struct KeyHashes {
    uint64_t Hash = 0;
    uint64_t StemHash = 0;
    bool Long = false;
};

KeyHashes HashKey(std::string_view Key)
{
    KeyHashes Result;
    uint64_t Hash = HashSeed;
    Integer Dashes = 0;
    for (size_t I = 0; I < Key.size(); ++I) {
        Hash = HashStep(Hash, static_cast<unsigned char>(Key[I]));
        if (Key[I] == '-' && ++Dashes == 4 && I + 1 < Key.size()) {
            Result.StemHash = HashMix(Hash);
            Result.Long = true;
        }
    }
    Result.Hash = HashMix(Hash);
    return Result;
}

/// Trimmed, a text already trimmed, and Text trimmed are one non-blank
/// text, ignoring case.
bool SameComparedText(std::string_view Trimmed, std::string_view Text)
{
    Text = TrimmedView(Text);
    if (Trimmed.empty() || Text.size() != Trimmed.size())
        return false;
    const UpperCase& U = Upper();
    for (size_t I = 0; I < Text.size(); ++I)
        if (U.Of[static_cast<unsigned char>(Text[I])] != U.Of[static_cast<unsigned char>(Trimmed[I])])
            return false;
    return true;
}

/// The keys' texts in one buffer, each an entry of its own at a multiple of
/// four bytes: its length, its bytes. An entry is named by its offset / 4,
/// so it is held in 32 bits, and stays valid when the buffer grows.
class TextStore {
public:
    void Reserve(size_t Bytes) { FBytes.reserve(Bytes); }

    /// Room for a text of Length bytes in Reserve.
    static size_t EntrySize(size_t Length) { return (HeaderSize + Length + 3) & ~size_t(3); }

    uint32_t Append(std::string_view S)
    {
        const size_t At = FBytes.size();
        FBytes.resize(At + EntrySize(S.size()));
        char* P = FBytes.data() + At;
        const auto Length = static_cast<uint32_t>(S.size());
        std::memcpy(P, &Length, sizeof Length);
        std::memcpy(P + HeaderSize, S.data(), S.size());
        return static_cast<uint32_t>(At / 4);
    }

    /// Starts fetching an entry into the cache.
    void Prefetch(uint32_t Entry) const { __builtin_prefetch(FBytes.data() + size_t(Entry) * 4); }

    std::string_view Text(uint32_t Entry) const
    {
        const char* P = FBytes.data() + size_t(Entry) * 4;
        uint32_t Length = 0;
        std::memcpy(&Length, P, sizeof Length);
        return std::string_view(P + HeaderSize, Length);
    }

private:
    static constexpr size_t HeaderSize = sizeof(uint32_t);
    std::string FBytes;
};

/// A text's hash and the article of the text, on its way into a table.
struct HashedText {
    uint64_t Hash;
    Integer Article;
};

/// Articles by the hashes of their texts, in one array of 8-byte slots
/// probed in turn from the hash; no text is kept. A slot holds a tag of the
/// hash and the first or the last (Keep) of the articles whose texts' hashes
/// led to it with that tag. The articles of one text always share one slot,
/// but another text may share it too: an article found may not hold the
/// text looked for, and the caller checks it. The table is filled once.
class HashTable {
public:
    enum class Keep { First, Last };

    /// An empty table: every text is missing from it.
    explicit HashTable(Keep Which) : FSlots(2), FKeep(Which) {}

    /// Makes the table of Texts; at most two thirds of its slots are taken.
    /// Its array is made only now, after the pass over the articles that
    /// would push it out of the cache, and only as large as Texts needs (a
    /// list of few article codes has a small table of codes). The texts are
    /// taken a region of the array at a time, so that a table larger than
    /// the cache is filled in the order of its slots, not at random; the
    /// order of the texts does not matter. ByRegion is room for putting
    /// them in that order.
    void Fill(const std::vector<HashedText>& Texts, std::vector<HashedText>& ByRegion)
    {
        FSlots.assign(std::bit_ceil(Texts.size() + Texts.size() / 2 + 2), Slot{});
        const size_t Regions = std::max<size_t>(1, FSlots.size() / RegionSlots);
        std::vector<uint32_t> Start(Regions + 1, 0);
        for (const HashedText& T : Texts)
            ++Start[Region(T.Hash) + 1];
        for (size_t R = 1; R <= Regions; ++R)
            Start[R] += Start[R - 1];
        ByRegion.resize(Texts.size());
        for (const HashedText& T : Texts)
            ByRegion[Start[Region(T.Hash)]++] = T;
        for (const HashedText& T : ByRegion)
            Add(T.Hash, T.Article);
    }

    /// Starts fetching the first slot of a text of hash Hash.
    void Prefetch(uint64_t Hash) const { __builtin_prefetch(&FSlots[Hash & (FSlots.size() - 1)]); }

    /// The article kept for texts of hash Hash; -1 when none.
    Integer Find(uint64_t Hash) const { return FSlots[Probe(Hash)].Article; }

private:
    struct Slot {
        uint32_t Tag = 0;
        Integer Article = -1;  ///< -1: a free slot
    };

    /// Slots a region holds: 4 KB.
    static constexpr size_t RegionSlots = 512;

    size_t Region(uint64_t Hash) const { return (Hash & (FSlots.size() - 1)) / RegionSlots; }

    /// The slot of Hash's tag on its way from Hash's first slot, or the free
    /// slot where it would go.
    size_t Probe(uint64_t Hash) const
    {
        const size_t Mask = FSlots.size() - 1;
        const auto Tag = static_cast<uint32_t>(Hash >> 32);
        for (size_t I = Hash & Mask;; I = (I + 1) & Mask) {
            const Slot& S = FSlots[I];
            if (S.Article < 0 || S.Tag == Tag)
                return I;
        }
    }

    void Add(uint64_t Hash, Integer Article)
    {
        Slot& S = FSlots[Probe(Hash)];
        if (S.Article < 0)
            S = Slot{static_cast<uint32_t>(Hash >> 32), Article};
        else if (FKeep == Keep::First)
            S.Article = std::min(S.Article, Article);
        else
            S.Article = std::max(S.Article, Article);
    }

    std::vector<Slot> FSlots;
    Keep FKeep;
};

/// The first eight bytes of a text as one number, zeros after a shorter
/// one: texts whose numbers differ are in the same order as the numbers.
uint64_t LeadOf(std::string_view S)
{
    uint64_t Lead = 0;
    for (size_t I = 0; I < 8; ++I)
        Lead = (Lead << 8) | (I < S.size() ? static_cast<unsigned char>(S[I]) : 0u);
    return Lead;
}

/// A set of long keys' hashes in a bit array of about 16 bits a key: "no"
/// is sure, "yes" says only that the table may hold the key. It spares the
/// probes of a table far larger than the cache for prefixes that are no
/// key. A key's two bits lie in one 64-bit word of the 64-byte line of its
/// stem (KeyHashes): the prefixes of a row key asked for share the stem, so
/// all the questions of a row read one line, which can be fetched before
/// they are asked.
class HashFilter {
public:
    explicit HashFilter(size_t Count)
        : FLines(std::max<size_t>(1, std::bit_ceil(Count) / (4 * LineWords)))
    {
    }

    void Add(uint64_t StemHash, uint64_t Hash)
    {
        FLines[LineOf(StemHash)].Words[WordIn(Hash)] |= Bits(Hash);
    }

    bool MayHold(uint64_t StemHash, uint64_t Hash) const
    {
        const uint64_t B = Bits(Hash);
        return (FLines[LineOf(StemHash)].Words[WordIn(Hash)] & B) == B;
    }

    /// Starts fetching the line of the keys of a stem of hash StemHash.
    void Prefetch(uint64_t StemHash) const { __builtin_prefetch(&FLines[LineOf(StemHash)]); }

private:
    static constexpr size_t LineWords = 8;
    struct alignas(64) Line {
        uint64_t Words[LineWords] = {};
    };

    size_t LineOf(uint64_t StemHash) const { return size_t(StemHash >> 8) & (FLines.size() - 1); }

    static size_t WordIn(uint64_t Hash) { return size_t(Hash >> 8) & (LineWords - 1); }

    static uint64_t Bits(uint64_t Hash)
    {
        return uint64_t(1) << ((Hash >> 40) & 63) | uint64_t(1) << ((Hash >> 48) & 63);
    }

    std::vector<Line> FLines;
};

/// How many articles ahead an article is fetched.
constexpr size_t PrefetchAhead = 8;

/// The length the store is first reserved for, a key: keys are mostly
/// shorter; the store grows past it when they are not.
constexpr size_t TypicalKeyLength = 40;

/// Starts fetching the fields of an article that hold its texts.
void PrefetchArticle(const TshArticle* Article)
{
    __builtin_prefetch(&Article->ArticleCode);
    __builtin_prefetch(&Article->Model);
    __builtin_prefetch(&Article->MatchKey);
}

/// Starts fetching the texts of an article whose fields are fetched.
void PrefetchArticleTexts(const TshArticle* Article)
{
    __builtin_prefetch(Article->Model.Data());
    __builtin_prefetch(Article->MatchKey.Data());
}

}  // namespace

struct ArticleMatchIndex::Tables {
    explicit Tables(size_t Count)
        : FirstByModel(HashTable::Keep::First),
          FirstByCode(HashTable::Keep::First),
          LastByKey(HashTable::Keep::Last),
          LongKeys(Count)
    {
    }

    // Compared model name -> the first article of that name (a score of 100
    // ends the scan, so the first one wins).
    HashTable FirstByModel;
    // Compared article code -> the first article of that code.
    HashTable FirstByCode;
    // Match key -> the last article of that key (the later of equal scores
    // wins).
    HashTable LastByKey;
    // The keys of more than three inner "-", the only ones a row key's
    // prefix may be.
    HashFilter LongKeys;
    // The texts of the sorted keys.
    TextStore Keys;

    struct SortedKey {
        uint64_t Lead;    // LeadOf the key
        uint32_t Entry;   // its entry in Keys
        Integer Article;  // the article of the key
    };
    // The keys of more than three inner "-" in byte order: the keys that a
    // row key begins are one run of it. Only a row key of more than three
    // is looked for as a beginning, and a key it begins holds its inner "-"
    // and more, so a shorter key is never sought here and is left out.
    std::vector<SortedKey> SortedKeys;

    /// Puts Keys in byte order: by their first eight bytes a byte at a time,
    /// the last first, each pass keeping the order of the one before (a
    /// byte that all keys share is passed over), then the keys whose first
    /// eight bytes agree by their texts. No key is compared with another
    /// through its text but for those.
    static void SortKeys(std::vector<SortedKey>& Keys, const TextStore& Texts)
    {
        const size_t N = Keys.size();
        std::vector<std::array<uint32_t, 256>> Counts(8);
        for (const SortedKey& K : Keys)
            for (size_t B = 0; B < 8; ++B)
                ++Counts[B][(K.Lead >> (8 * B)) & 0xFF];
        std::vector<SortedKey> Other(N);
        for (size_t B = 0; B < 8; ++B) {
            std::array<uint32_t, 256>& Count = Counts[B];
            if (std::find(Count.begin(), Count.end(), uint32_t(N)) != Count.end())
                continue;
            uint32_t At = 0;
            for (uint32_t& C : Count)
                At += std::exchange(C, At);
            for (const SortedKey& K : Keys)
                Other[Count[(K.Lead >> (8 * B)) & 0xFF]++] = K;
            Keys.swap(Other);
        }
        for (size_t From = 0; From < N;) {
            size_t To = From + 1;
            while (To < N && Keys[To].Lead == Keys[From].Lead)
                ++To;
            if (To - From > 1)
                std::sort(Keys.begin() + ptrdiff_t(From), Keys.begin() + ptrdiff_t(To),
                          [&Texts](const SortedKey& A, const SortedKey& B) {
                              return Texts.Text(A.Entry) < Texts.Text(B.Entry);
                          });
            From = To;
        }
    }
    // The LeadOf the first of every BlockKeys of SortedKeys, small enough
    // to stay in the cache: a search reads few places of SortedKeys.
    static constexpr size_t BlockKeys = 16;
    std::vector<uint64_t> BlockLeads;
    // A tree of maxima over the articles of SortedKeys: leaf I (at N + I)
    // holds SortedKeys[I]'s, node J the larger of nodes 2J and 2J + 1.
    std::vector<Integer> RunLast;
    // The articles by their numbers, as the list held them.
    std::vector<const TshArticle*> Articles;

    /// One row on its way through the lookups, which are split in steps so
    /// that many rows can be looked up at once: each step fetches into the
    /// cache what the next one reads.
    struct RowMatch {
        const TshInvoiceTovar* Row = nullptr;
        std::string_view Name;  // trimmed
        std::string_view Code;  // trimmed
        uint64_t NameHash = 0;
        uint64_t CodeHash = 0;
        AnsiString Key;  // MakeModelKey of the name, once no full match
        uint64_t KeyHash = 0;
        // A key of more than three inner "-" is also sought among the keys
        // it begins: its lead and the Blocks of it, found once for the
        // steps that read them.
        bool LongKey = false;
        uint64_t StemHash = 0;
        uint64_t Lead = 0;
        size_t BlocksFrom = 0;
        size_t BlocksTo = 0;
        bool Done = false;
        bool ByCode = false;  // a full match of the code, not of the name
        Integer Score = 0;
        Integer Index = -1;
    };

    void Start(RowMatch& M, const TshInvoiceTovar& Row) const
    {
        M.Row = &Row;
        M.Done = false;
        M.ByCode = false;
        M.Score = 0;
        M.Index = -1;
        M.Key = AnsiString();
        M.LongKey = false;
        M.Name = TrimmedView(Row.Name.View());
        M.Code = TrimmedView(Row.ArticleCode.View());
        if (!M.Name.empty()) {
            M.NameHash = TextHash(M.Name, true);
            FirstByModel.Prefetch(M.NameHash);
        }
        if (!M.Code.empty()) {
            M.CodeHash = TextHash(M.Code, true);
            FirstByCode.Prefetch(M.CodeHash);
        }
    }

    /// A full match: the first article of the same name or code.
    void MatchFull(RowMatch& M) const
    {
        Integer Full = M.Name.empty() ? -1 : FirstByModel.Find(M.NameHash);
        const Integer ByCode = M.Code.empty() ? -1 : FirstByCode.Find(M.CodeHash);
        if (ByCode >= 0 && (Full < 0 || ByCode < Full)) {
            Full = ByCode;
            M.ByCode = true;
        }
        if (Full >= 0) {
            M.Score = 100;
            M.Index = Full;
            M.Done = true;
            return;
        }
        M.Key = MakeModelKey(M.Row->Name);
        if (M.Key.IsEmpty()) {
            M.Done = true;
            return;
        }
        const KeyHashes Hashes = HashKey(M.Key.View());
        M.KeyHash = Hashes.Hash;
        LastByKey.Prefetch(M.KeyHash);
        M.LongKey = Hashes.Long;
        if (!M.LongKey)
            return;
        M.StemHash = Hashes.StemHash;
        LongKeys.Prefetch(M.StemHash);
        M.Lead = LeadOf(M.Key.View());
        std::tie(M.BlocksFrom, M.BlocksTo) = Blocks(M.Lead);
        PrefetchBlocks(M.BlocksFrom, M.BlocksTo);
    }

    /// Starts fetching the texts of the sorted keys that a search for the
    /// keys M's key begins compares it with; their places in SortedKeys
    /// should be in the cache by now (MatchFull).
    void FetchKey(const RowMatch& M) const
    {
        if (M.Done || !M.LongKey)
            return;
        const uint64_t Lead = M.Lead;
        for (size_t I = M.BlocksFrom, Fetched = 0; I < M.BlocksTo && Fetched < 4; ++I) {
            if (SortedKeys[I].Lead == Lead) {
                Keys.Prefetch(SortedKeys[I].Entry);
                ++Fetched;
            } else if (SortedKeys[I].Lead > Lead) {
                break;
            }
        }
    }

    void MatchKey(RowMatch& M) const
    {
        if (M.Done)
            return;
        M.Done = true;
        // The same key outscores any key that only begins the other.
        Integer Index = LastByKey.Find(M.KeyHash);
        if (Index >= 0) {
            M.Score = 80;
            M.Index = Index;
            return;
        }
        // A key that begins the row's or is begun by it counts only when the
        // shorter of the two holds more than three inner "-", and then so
        // does the row's.
        if (M.LongKey)
            Index = std::max(LastKeyBegunBy(M), LastKeyBeginning(M));
        if (Index >= 0) {
            M.Score = 70;
            M.Index = Index;
        }
    }

    /// The text of the article found for M that Holds reads.
    static const AnsiString& FoundText(const RowMatch& M, const TshArticle& Article)
    {
        if (M.Score < 100)
            return Article.MatchKey;
        return M.ByCode ? Article.ArticleCode : Article.Model;
    }

    /// The article found for M holds the text that M found it by: the same
    /// name or code for a full match, the same key or one beginning the
    /// other as MatchScore takes it for a match of the key. The tables find
    /// every article that holds a text looked for, but may find one of
    /// another text of the same hash instead, and only the row and the
    /// article itself can tell.
    static bool Holds(const RowMatch& M, const TshArticle& Article)
    {
        if (M.Score == 100)
            return M.ByCode ? SameComparedText(M.Code, Article.ArticleCode.View())
                            : SameComparedText(M.Name, Article.Model.View());
        const std::string_view RowKey = M.Key.View();
        const std::string_view Key = Article.MatchKey.View();
        if (RowKey.empty() || Key.empty())
            return false;
        if (M.Score == 80)
            return RowKey == Key;
        return (InnerDashes(RowKey) > 3 && Key.starts_with(RowKey))
               || (InnerDashes(Key) > 3 && RowKey.starts_with(Key));
    }

    /// Key below Text in byte order; the texts are read only when their
    /// first eight bytes agree.
    bool KeyBelow(const SortedKey& Key, uint64_t Lead, std::string_view Text) const
    {
        if (Key.Lead != Lead)
            return Key.Lead < Lead;
        return Keys.Text(Key.Entry) < Text;
    }

    /// The places of SortedKeys where the first key not below a text of
    /// lead Lead lies: the block after the last one that begins below Lead
    /// up to the first block that begins above it.
    std::pair<size_t, size_t> Blocks(uint64_t Lead) const
    {
        const size_t Below = size_t(std::lower_bound(BlockLeads.begin(), BlockLeads.end(), Lead)
                                    - BlockLeads.begin());
        const size_t Above = size_t(std::upper_bound(BlockLeads.begin() + ptrdiff_t(Below),
                                                     BlockLeads.end(), Lead)
                                    - BlockLeads.begin());
        return {Below > 0 ? (Below - 1) * BlockKeys : 0, std::min(SortedKeys.size(), Above * BlockKeys)};
    }

    /// The first of SortedKeys not below Text, of lead Lead, sought in the
    /// Blocks Lo .. Hi - 1 of that lead.
    size_t LowerBound(std::string_view Text, uint64_t Lead, size_t Lo, size_t Hi) const
    {
        const auto From = SortedKeys.begin() + ptrdiff_t(Lo);
        const auto To = SortedKeys.begin() + ptrdiff_t(Hi);
        return size_t(std::partition_point(From, To,
                                           [&](const SortedKey& Key) {
                                               return KeyBelow(Key, Lead, Text);
                                           })
                      - SortedKeys.begin());
    }

    /// The first of SortedKeys not below Text.
    size_t LowerBound(std::string_view Text) const
    {
        const uint64_t Lead = LeadOf(Text);
        const auto [Lo, Hi] = Blocks(Lead);
        return LowerBound(Text, Lead, Lo, Hi);
    }

    /// Starts fetching the first keys of the Blocks From .. To - 1 of
    /// SortedKeys, which LowerBound reads.
    void PrefetchBlocks(size_t From, size_t To) const
    {
        const auto* Keys = reinterpret_cast<const char*>(SortedKeys.data());
        const size_t Bytes = std::min<size_t>(To - From, 2 * BlockKeys) * sizeof(SortedKey);
        for (size_t At = 0; At < Bytes; At += 64)
            __builtin_prefetch(Keys + From * sizeof(SortedKey) + At);
    }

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

    /// The last article whose key M's key begins, for a key of more than
    /// three inner "-"; -1 when none.
    Integer LastKeyBegunBy(const RowMatch& M) const
    {
        const std::string_view RowKey = M.Key.View();
        const size_t From = LowerBound(RowKey, M.Lead, M.BlocksFrom, M.BlocksTo);
        // The keys that a key of eight bytes or more begins share its lead,
        // so they lie in its Blocks, and in byte order they follow one
        // another from the first key not below it.
        if (RowKey.size() >= 8) {
            const auto To = std::partition_point(
                SortedKeys.begin() + ptrdiff_t(From), SortedKeys.begin() + ptrdiff_t(M.BlocksTo),
                [&](const SortedKey& Key) {
                    return Key.Lead == M.Lead && Keys.Text(Key.Entry).starts_with(RowKey);
                });
            return LastOfRun(From, size_t(To - SortedKeys.begin()));
        }
        // The keys begun by RowKey end before the first key past every text
        // that RowKey begins: RowKey with its last byte below 0xFF raised
        // by one and the bytes after it cut.
        std::string Past(RowKey);
        while (!Past.empty() && static_cast<unsigned char>(Past.back()) == 0xFF)
            Past.pop_back();
        size_t To = SortedKeys.size();
        if (!Past.empty()) {
            Past.back() = static_cast<char>(static_cast<unsigned char>(Past.back()) + 1);
            To = LowerBound(Past);
        }
        return From < To ? LastOfRun(From, To) : -1;
    }

    /// The last article whose key may begin M's key and hold more than
    /// three "-" before its last character; -1 when none. The prefixes are
    /// hashed as the loop goes, and the filter, whose line of M's stem
    /// MatchFull fetched, spares the table most of them.
    Integer LastKeyBeginning(const RowMatch& M) const
    {
        const std::string_view RowKey = M.Key.View();
        Integer Last = -1;
        Integer Dashes = 0;
        uint64_t Hash = HashSeed;
        for (size_t L = 1; L <= RowKey.size(); ++L) {
            Hash = HashStep(Hash, static_cast<unsigned char>(RowKey[L - 1]));
            if (L >= 2 && RowKey[L - 2] == '-')
                ++Dashes;
            if (Dashes <= 3)
                continue;
            const uint64_t Mixed = HashMix(Hash);
            if (LongKeys.MayHold(M.StemHash, Mixed))
                Last = std::max(Last, LastByKey.Find(Mixed));
        }
        return Last;
    }
};

ArticleMatchIndex::ArticleMatchIndex(const TshArticleList& List) : FList(List)
{
    const auto Count = size_t(List.Count());
    auto T = std::make_unique<Tables>(Count);
    const TList& Items = List.List();
    // The texts are hashed, and the long keys stored, in one pass over the
    // articles: a large list's articles lie far past the cache, so each is
    // asked for a few places ahead, and its texts when it has come.
    T->Keys.Reserve(Count * TextStore::EntrySize(TypicalKeyLength));
    std::vector<HashedText> Models, Codes, Keys;
    Models.reserve(Count);
    Codes.reserve(Count);
    Keys.reserve(Count);
    std::vector<Tables::SortedKey> Sorted;
    Sorted.reserve(Count);
    // The hashes of the long keys and their stems, for the filter.
    std::vector<KeyHashes> LongHashes;
    LongHashes.reserve(Count);
    T->Articles.resize(Count);
    for (size_t I = 0; I < Count; ++I)
        T->Articles[I] = static_cast<const TshArticle*>(Items.Get(Integer(I)));
    for (size_t I = 0; I < Count; ++I) {
        if (I + 2 * PrefetchAhead < Count)
            PrefetchArticle(T->Articles[I + 2 * PrefetchAhead]);
        if (I + PrefetchAhead < Count)
            PrefetchArticleTexts(T->Articles[I + PrefetchAhead]);
        const TshArticle& Article = *T->Articles[I];
        const auto Index = Integer(I);
        if (const std::string_view Model = TrimmedView(Article.Model.View()); !Model.empty())
            Models.push_back({TextHash(Model, true), Index});
        if (const std::string_view Code = TrimmedView(Article.ArticleCode.View()); !Code.empty())
            Codes.push_back({TextHash(Code, true), Index});
        if (const std::string_view Key = Article.MatchKey.View(); !Key.empty()) {
            const KeyHashes Hashes = HashKey(Key);
            Keys.push_back({Hashes.Hash, Index});
            if (Hashes.Long) {
                LongHashes.push_back(Hashes);
                Sorted.push_back({LeadOf(Key), T->Keys.Append(Key), Index});
            }
        }
    }
    // The filter's bits are set at random places, and each would wait for
    // its word while the pass streams the articles through the cache: they
    // are set after it, in a loop that asks for many words at once.
    for (const KeyHashes& Hashes : LongHashes)
        T->LongKeys.Add(Hashes.StemHash, Hashes.Hash);
    LongHashes = std::vector<KeyHashes>();
    std::vector<HashedText> ByRegion;
    ByRegion.reserve(std::max({Models.size(), Codes.size(), Keys.size()}));
    T->FirstByModel.Fill(Models, ByRegion);
    Models = std::vector<HashedText>();
    T->FirstByCode.Fill(Codes, ByRegion);
    Codes = std::vector<HashedText>();
    T->LastByKey.Fill(Keys, ByRegion);
    Keys = std::vector<HashedText>();
    ByRegion = std::vector<HashedText>();
    Tables::SortKeys(Sorted, T->Keys);
    const size_t N = Sorted.size();
    T->RunLast.resize(2 * N);
    for (size_t I = 0; I < N; ++I)
        T->RunLast[N + I] = Sorted[I].Article;
    for (size_t J = N; J-- > 1;)
        T->RunLast[J] = std::max(T->RunLast[2 * J], T->RunLast[2 * J + 1]);
    T->BlockLeads.resize((N + Tables::BlockKeys - 1) / Tables::BlockKeys);
    for (size_t B = 0; B < T->BlockLeads.size(); ++B)
        T->BlockLeads[B] = Sorted[B * Tables::BlockKeys].Lead;
    T->SortedKeys = std::move(Sorted);
    FTables = std::move(T);
}

ArticleMatchIndex::~ArticleMatchIndex() = default;

TshArticle* ArticleMatchIndex::FindBest(const TshInvoiceTovar& Row, Integer& Score,
                                        Integer& Index) const
{
    const Tables& T = *FTables;
    Tables::RowMatch M;
    T.Start(M, Row);
    T.MatchFull(M);
    T.MatchKey(M);
    if (M.Index >= 0 && !Tables::Holds(M, *T.Articles[size_t(M.Index)]))
        return FList.FindBest(Row, Score, Index);
    Score = M.Score;
    Index = M.Index;
    return Index >= 0 ? FList.GetItem(Index) : nullptr;
}

void ArticleMatchIndex::FindAll(Integer Count,
                                const std::function<const TshInvoiceTovar&(Integer)>& RowAt,
                                const FoundFn& Found) const
{
    const Tables& T = *FTables;
    // Nine steps, each Step rows behind the one before: a row's fields and
    // texts, its slots, the sorted keys its key is sought among and their
    // texts, then its article's place in the list, the article and the row's
    // fields, the text of the article that the row is checked against and
    // its description, are asked for well before they are read.
    constexpr Integer Step = 8;
    constexpr Integer Steps = 9;
    constexpr Integer Ring = Steps * Step;
    std::array<Tables::RowMatch, Ring> Rows;
    std::array<const TshInvoiceTovar*, Ring> Fetched{};
    std::array<const TshArticle*, Ring> Articles{};
    const auto Slot = [](Integer J) { return size_t(J % Ring); };
    for (Integer I = 0; I < Count + (Steps - 1) * Step; ++I) {
        if (I < Count) {
            const TshInvoiceTovar* Row = &RowAt(I);
            Fetched[Slot(I)] = Row;
            __builtin_prefetch(&Row->Name);
            __builtin_prefetch(&Row->ArticleCode);
        }
        if (const Integer J = I - Step; J >= 0 && J < Count) {
            const TshInvoiceTovar* Row = Fetched[Slot(J)];
            __builtin_prefetch(Row->Name.Data());
            __builtin_prefetch(Row->ArticleCode.Data());
        }
        if (const Integer J = I - 2 * Step; J >= 0 && J < Count)
            T.Start(Rows[Slot(J)], *Fetched[Slot(J)]);
        if (const Integer J = I - 3 * Step; J >= 0 && J < Count)
            T.MatchFull(Rows[Slot(J)]);
        if (const Integer J = I - 4 * Step; J >= 0 && J < Count)
            T.FetchKey(Rows[Slot(J)]);
        if (const Integer J = I - 5 * Step; J >= 0 && J < Count) {
            Tables::RowMatch& M = Rows[Slot(J)];
            T.MatchKey(M);
            if (M.Index >= 0)
                __builtin_prefetch(&T.Articles[size_t(M.Index)]);
        }
        if (const Integer J = I - 6 * Step; J >= 0 && J < Count) {
            const Tables::RowMatch& M = Rows[Slot(J)];
            const TshArticle* A = M.Index >= 0 ? T.Articles[size_t(M.Index)] : nullptr;
            Articles[Slot(J)] = A;
            if (A) {
                // The article's fields, which Found most likely copies,
                // and the row's, where it copies them.
                for (size_t At = 0; At < sizeof(TshArticle); At += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(A) + At);
                for (size_t At = 0; At < sizeof(TshInvoiceTovar); At += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(M.Row) + At, 1);
            }
        }
        if (const Integer J = I - 7 * Step; J >= 0 && J < Count) {
            if (const TshArticle* A = Articles[Slot(J)]) {
                __builtin_prefetch(Tables::FoundText(Rows[Slot(J)], *A).Data());
                __builtin_prefetch(A->Description.Data());
            }
        }
        if (const Integer J = I - 8 * Step; J >= 0 && J < Count) {
            Tables::RowMatch& M = Rows[Slot(J)];
            const TshArticle* A = Articles[Slot(J)];
            if (A && !Tables::Holds(M, *A))
                A = FList.FindBest(*M.Row, M.Score, M.Index);
            if (A)
                Found(J, *A, M.Score, M.Index);
        }
    }
}

Integer AssignBestArticles(const TshArticleList& Articles, TshInvoiceTovarList& Rows)
{
    // Indexed once: a scan of every article for every row freezes the
    // window on a large invoice.
    const ArticleMatchIndex Index(Articles);
    Integer Matched = 0;
    Index.FindAll(
        Rows.Count(), [&Rows](Integer I) -> const TshInvoiceTovar& { return *Rows.GetItem(I); },
        [&Rows, &Matched](Integer I, const TshArticle& Article, Integer Score, Integer Found) {
            TshInvoiceTovar& Row = *Rows.GetItem(I);
            Row.AssignArticle(Article);
            Row.ArticleIndex = Found;
            ++Matched;
            if (Score == 100)
                return;
            // Written into the row's own text, which keeps its room from the
            // match before: a search run again allocates nothing here.
            AnsiString& Text = Row.Description;
            Text = "(";
            Text += IntToStr(Score);
            Text += "%) ";
            Text += Article.Description;
            Row.Changed();
        });
    return Matched;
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
