#include "common/base/IniFiles.h"

#include "common/base/Funcs.h"
#include "platform/classes/RtlConsts.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Sync.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const char* const SMemIniPrefix = "$$_$Mem$";
const char* const SDestroyError = "TMemIniFile.Destroy";
const char* const SStrToDateError = "S to D: Conversion Error";
/// Reads closer together than this never look at the disk.
constexpr DWORD CheckIntervalTicks = 100;
/// Sections of up to this many lines are searched without an index.
constexpr int ScannedSectionLines = 16;
/// A larger file is refused before it is read: the program's settings and
/// templates are a small part of it.
constexpr Int64 MaxIniFileSize = 32 << 20;
/// What a kept line and a section hold in memory at most, roughly (the
/// line's string and its slot, a section's line list, name and indexes).
constexpr Int64 LineCost = 48;
constexpr Int64 SectionCost = 320;
/// The memory the contents of a file may take: this many times its size,
/// plus a fixed allowance. The bound is one of memory, not of what
/// settings look like: a small file of many one-key sections (8 000 of
/// them in 112 KB take 3 MB) loads, and only a file whose tiny sections
/// and lines would take far more than the file itself is refused.
constexpr Int64 CostPerFileByte = 10;
constexpr Int64 ContentsAllowance = 16 << 20;

/// The key under which a name is indexed: names that AnsiSameText calls the
/// same, and no others, have the same upper case in code page 1251.
std::string NameKey(std::string_view Name)
{
    std::string Key(Name);
    for (char& C : Key)
        C = static_cast<char>(cp1251::ToUpper(static_cast<unsigned char>(C)));
    return Key;
}

/// Whether two names are the same for AnsiSameText (CP1251 upper case).
bool SameName(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (cp1251::ToUpper(static_cast<unsigned char>(A[I]))
            != cp1251::ToUpper(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}

/// Name -> 1-based position of the first entry (or section) of that name.
/// Kept in step with the text by the few operations that change it; an
/// operation that moves entries marks it stale and the next lookup rebuilds
/// it, so reading every key of a section costs one pass, not one per key.
class NameIndex {
public:
    /// Position of Name; 0 when absent. Build fills a stale index first.
    template <class Rebuild>
    int Find(std::string_view Name, Rebuild&& Build)
    {
        if (FStale) {
            FPositions.clear();
            FStale = false;
            Build(*this);
        }
        const auto Found = FPositions.find(NameKey(Name));
        return Found == FPositions.end() ? 0 : Found->second;
    }
    /// Records Name at Position unless an earlier one has it.
    void Add(std::string_view Name, int Position)
    {
        if (!FStale)
            FPositions.emplace(NameKey(Name), Position);
    }
    void MarkStale() { FStale = true; }

private:
    std::unordered_map<std::string, int> FPositions;
    bool FStale = true;
};

/// Whether S is well-formed UTF-8 (no overlong forms, surrogates or code
/// points past U+10FFFF) holding at least one byte above 0x7F.
bool IsUtf8BeyondAscii(std::string_view S)
{
    bool Beyond = false;
    size_t I = 0;
    while (I < S.size()) {
        const size_t Start = I;
        char32_t C = 0;
        if (!cp1251::NextUtf8(S, I, C))
            return false;
        const size_t Length = I - Start;
        if (Length == 1)
            continue;
        Beyond = true;
        const char32_t Least = Length == 2 ? 0x80 : Length == 3 ? 0x800 : 0x10000;
        if (C < Least || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
            return false;
    }
    return Beyond;
}

void AppendUtf8(std::string& Out, char32_t C)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

/// CP1251 bytes of UTF-16 text (little- or big-endian); a character the
/// code page lacks, a lone surrogate and an odd last byte become '?'.
std::string FromUtf16(std::string_view Bytes, bool BigEndian)
{
    const auto Unit = [&](size_t I) {
        const auto A = static_cast<unsigned char>(Bytes[I]);
        const auto B = static_cast<unsigned char>(Bytes[I + 1]);
        return static_cast<char32_t>(BigEndian ? (A << 8) | B : (B << 8) | A);
    };
    std::string Utf8;
    Utf8.reserve(Bytes.size());
    size_t I = 0;
    for (; I + 1 < Bytes.size(); I += 2) {
        char32_t C = Unit(I);
        if (C >= 0xD800 && C <= 0xDBFF && I + 3 < Bytes.size()) {
            const char32_t Low = Unit(I + 2);
            if (Low >= 0xDC00 && Low <= 0xDFFF) {
                C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
                I += 2;
            }
        }
        AppendUtf8(Utf8, C >= 0xD800 && C <= 0xDFFF ? char32_t('?') : C);
    }
    if (I < Bytes.size())
        Utf8 += '?';
    return cp1251::FromUtf8(Utf8);
}

/// T without the end-of-file marks (Ctrl-Z) that DOS tools and old
/// editors put after a text: the last line of a file copied from such a
/// machine is no damaged settings line.
std::string_view WithoutEndOfFileMarks(std::string_view T)
{
    while (!T.empty() && T.back() == '\x1A')
        T.remove_suffix(1);
    return T;
}

/// A settings file's text in CP1251, the program's code page: a view of
/// T, or of Converted when the text had to be converted. Text editors save
/// settings as UTF-8 with a byte-order mark or as UTF-16 ("Unicode"): the
/// mark is dropped and UTF-16 is converted (a mark hid the first section
/// line, and every other byte of UTF-16 was a zero in its lines). UTF-16
/// without a mark is known by the way a settings file starts, '[' or ';'
/// followed by a zero byte. Other text is taken as it stands, without the
/// Ctrl-Z marks at its end.
std::string_view DecodedFileText(std::string_view T, std::string& Converted)
{
    if (T.substr(0, 3) == "\xEF\xBB\xBF")
        return WithoutEndOfFileMarks(T.substr(3));
    if (T.substr(0, 2) == "\xFF\xFE")
        Converted = FromUtf16(T.substr(2), /*BigEndian=*/false);
    else if (T.substr(0, 2) == "\xFE\xFF")
        Converted = FromUtf16(T.substr(2), /*BigEndian=*/true);
    else if (T.size() >= 2 && (T[0] == '[' || T[0] == ';') && T[1] == '\0')
        Converted = FromUtf16(T, /*BigEndian=*/false);
    else
        return WithoutEndOfFileMarks(T);
    return Converted;
}

/// A line as the reader keeps it: a line a text editor saved as UTF-8
/// (well-formed, and not plain ASCII) is converted to CP1251; any other
/// line stands as it is, since CP1251 text is hardly ever valid UTF-8.
AnsiString FileLine(std::string_view Line)
{
    if (IsUtf8BeyondAscii(Line))
        return AnsiString(cp1251::FromUtf8(Line));
    return AnsiString(Line);
}

/// Whether C is a control byte no text has (TAB aside).
bool IsControlByte(char C)
{
    return static_cast<unsigned char>(C) < 0x20 && C != '\t';
}

/// Whether a line holds a control byte: a sign of a file that is no
/// settings text.
bool HasControlBytes(std::string_view Line)
{
    for (const char C : Line)
        if (IsControlByte(C))
            return true;
    return false;
}

/// A blank line or a comment: lines a settings file may have anywhere.
bool IsBlankOrComment(std::string_view Line)
{
    const size_t First = Line.find_first_not_of(" \t");
    return First == std::string_view::npos || Line[First] == ';';
}

/// Take(line) for each line of a file's text, by the line ends of
/// TStrings::SetTextStr: CR LF, LF or CR; a zero byte is an ordinary byte
/// of its line.
template <class Fn>
void ForEachTextLine(std::string_view T, Fn&& Take)
{
    size_t P = 0;
    while (P < T.size()) {
        const size_t Start = P;
        while (P < T.size() && T[P] != '\n' && T[P] != '\r')
            ++P;
        Take(T.substr(Start, P - Start));
        if (P < T.size() && T[P] == '\r')
            ++P;
        if (P < T.size() && T[P] == '\n')
            ++P;
    }
}

/// The memory the contents read from a text may take: CostPerFileByte
/// times the text's size and a fixed allowance.
class LineBudget {
public:
    LineBudget(Int64 TextSize, const AnsiString& FileName)
        : FLimit(CostPerFileByte * TextSize + ContentsAllowance), FFileName(FileName)
    {
    }
    /// Adds Cost; false once the contents would take more than the budget.
    [[nodiscard]] bool Take(Int64 Cost)
    {
        FCost += Cost;
        return FCost <= FLimit;
    }
    [[noreturn]] void Refuse() const
    {
        throw EInOutError(Format(
            "Файл настроек \"%s\" поврежден: слишком много разделов и строк для его размера"_a,
            {FFileName}));
    }

private:
    Int64 FLimit;
    Int64 FCost = 0;
    AnsiString FFileName;
};

/// The name part of an entry line: before the first "="; none without one.
bool LineName(const AnsiString& Line, std::string_view& Name)
{
    const size_t Eq = Line.View().find('=');
    if (Eq == std::string_view::npos)
        return false;
    Name = Line.View().substr(0, Eq);
    return true;
}

}  // namespace

/// The lines of one section with the index of their names.
class SharedIniSection : public TStringList {
public:
    /// Index of the first line named Ident (case ignored); -1 when none.
    int FindIdent(const AnsiString& Ident)
    {
        // A few lines are compared in turn: an index for each small section
        // would cost more memory than its lines.
        if (Count() <= ScannedSectionLines) {
            for (int I = 0; I < Count(); ++I) {
                std::string_view Name;
                if (LineName(Strings(I), Name) && SameName(Name, Ident.View()))
                    return I;
            }
            return -1;
        }
        const int Position = FNames.Find(Ident.View(), [this](NameIndex& Index) {
            for (int I = 0; I < Count(); ++I) {
                std::string_view Name;
                const AnsiString Line = Strings(I);
                if (LineName(Line, Name))
                    Index.Add(Name, I + 1);
            }
        });
        return Position - 1;
    }
    void AddLine(const AnsiString& Line)
    {
        std::string_view Name;
        if (LineName(Line, Name))
            FNames.Add(Name, Count() + 1);
        Add(Line);
    }
    /// Line Index takes Line, which has the same name.
    void ReplaceLine(int Index, const AnsiString& Line) { SetStrings(Index, Line); }
    void DeleteLine(int Index)
    {
        Delete(Index);
        FNames.MarkStale();
    }

private:
    NameIndex FNames;
};

/// A settings text taken apart: its sections in order, each with its lines,
/// the first section of each name and the first entry of each name in a
/// section found as reads find them in the shared contents. What the save
/// of one copy of the program works on when another copy has written the
/// file since: its own text as it was, as it is, and the file on disk.
class SettingsText {
public:
    struct Section {
        AnsiString Name;
        /// '' for a removed line: no line of a settings text is empty.
        std::vector<AnsiString> Lines;
        /// Entry name (NameKey) -> index in Lines of the first line of it.
        std::unordered_map<std::string, size_t> Firsts;
        bool Removed = false;
    };

    void AddSection(const AnsiString& Name)
    {
        FFirsts.emplace(NameKey(Name.View()), FSections.size());
        FSections.push_back(Section{Name, {}, {}, false});
    }
    /// Appends Line to the last section.
    void AddLine(const AnsiString& Line)
    {
        Section& S = FSections.back();
        std::string_view Name;
        if (LineName(Line, Name))
            S.Firsts.emplace(NameKey(Name), S.Lines.size());
        S.Lines.push_back(Line);
    }
    [[nodiscard]] const std::vector<Section>& Sections() const { return FSections; }
    /// The first section named Name (case ignored); null when none.
    [[nodiscard]] const Section* Find(std::string_view Name) const
    {
        const auto Found = FFirsts.find(NameKey(Name));
        return Found == FFirsts.end() ? nullptr : &FSections[Found->second];
    }
    /// The first line named Key in S; null when none.
    [[nodiscard]] static const AnsiString* Entry(const Section& S, std::string_view Key)
    {
        const auto Found = S.Firsts.find(NameKey(Key));
        return Found == S.Firsts.end() ? nullptr : &S.Lines[Found->second];
    }
    /// Whether S is the first section of its name and Index the first line of
    /// its name in it: the ones reads find.
    [[nodiscard]] bool IsRead(const Section& S, size_t Index, std::string_view& Key) const
    {
        return Find(S.Name.View()) == &S && LineName(S.Lines[Index], Key)
               && Entry(S, Key) == &S.Lines[Index];
    }
    /// Line in place of the entry named Key of the section, or appended to
    /// it; the section is appended when there is none.
    void Put(const AnsiString& SectionName, std::string_view Key, const AnsiString& Line)
    {
        if (!Find(SectionName.View()))
            AddSection(SectionName);
        Section& S = FSections[FFirsts.at(NameKey(SectionName.View()))];
        const auto Found = S.Firsts.find(NameKey(Key));
        if (Found != S.Firsts.end()) {
            S.Lines[Found->second] = Line;
            return;
        }
        S.Firsts.emplace(NameKey(Key), S.Lines.size());
        S.Lines.push_back(Line);
    }
    /// Removes the entry named Key of the section; with DropEmpty, the
    /// section as well when no line is left in it.
    void Remove(const AnsiString& SectionName, std::string_view Key, bool DropEmpty)
    {
        const auto At = FFirsts.find(NameKey(SectionName.View()));
        if (At == FFirsts.end())
            return;
        Section& S = FSections[At->second];
        const auto Found = S.Firsts.find(NameKey(Key));
        if (Found != S.Firsts.end()) {
            const size_t Index = Found->second;
            S.Lines[Index] = AnsiString();
            S.Firsts.erase(Found);
            // A later line of the same name is the one read now.
            for (size_t I = Index + 1; I < S.Lines.size(); ++I) {
                std::string_view Name;
                if (LineName(S.Lines[I], Name) && SameName(Name, Key)) {
                    S.Firsts.emplace(NameKey(Key), I);
                    break;
                }
            }
        }
        if (!DropEmpty)
            return;
        for (const AnsiString& Line : S.Lines)
            if (!Line.IsEmpty())
                return;
        S.Removed = true;
        FFirsts.erase(At);
        for (size_t I = 0; I < FSections.size(); ++I)
            if (!FSections[I].Removed && SameName(FSections[I].Name.View(), SectionName.View()))
                FFirsts.emplace(NameKey(SectionName.View()), I);
    }
    /// Lines in place of every line of the section named SectionName; the
    /// section is appended when there is none.
    void SetLines(const AnsiString& SectionName, const std::vector<AnsiString>& Lines)
    {
        if (!Find(SectionName.View()))
            AddSection(SectionName);
        Section& S = FSections[FFirsts.at(NameKey(SectionName.View()))];
        S.Lines.clear();
        S.Firsts.clear();
        for (const AnsiString& Line : Lines) {
            std::string_view Name;
            if (LineName(Line, Name))
                S.Firsts.emplace(NameKey(Name), S.Lines.size());
            S.Lines.push_back(Line);
        }
    }
    /// The text a save writes of it (TIniFile::SaveText's layout).
    [[nodiscard]] std::string Text() const
    {
        std::string T;
        for (const Section& S : FSections) {
            if (S.Removed)
                continue;
            AppendSavedLine(T, "[" + S.Name + "]");
            for (const AnsiString& Line : S.Lines)
                if (!Line.IsEmpty())
                    AppendSavedLine(T, Line);
            AppendSavedLine(T, AnsiString());
        }
        return T;
    }
    static void AppendSavedLine(std::string& T, const AnsiString& Line)
    {
        T += Line.View();
        T += "\r\n";
    }

private:
    std::vector<Section> FSections;
    /// Section name (NameKey) -> index in FSections of the first one.
    std::unordered_map<std::string, size_t> FFirsts;
};

namespace {

/// A text in SaveText's layout taken apart as it stands: a section line,
/// its lines, an empty line ending them. No line is read as a file line
/// is (no conversion, nothing dropped): it is this program's own text.
void SplitSavedText(std::string_view T, SettingsText& Into)
{
    bool Open = false;
    ForEachTextLine(T, [&](std::string_view Line) {
        if (Line.empty()) {
            Open = false;
        } else if (!Open) {
            Into.AddSection(AnsiString(Line.substr(1, Line.size() - 2)));
            Open = true;
        } else {
            Into.AddLine(AnsiString(Line));
        }
    });
}

/// A list as SaveIniStrings stores it in one section: "Count", "Index" and
/// the lines "S0".."S<n>". Values are the texts after "=", as stored.
struct StoredList {
    std::vector<AnsiString> Items;
    AnsiString IndexText;
    bool HasIndex = false;
};

/// S read as a stored list: the first line of each name, as reads find it;
/// the count cut to the lines stored, a line missing in between read as
/// ''. False when S holds any other key, or no "Count" that is a number.
bool ReadStoredList(const SettingsText::Section& S, StoredList& List)
{
    std::unordered_map<Integer, AnsiString> ByNumber;
    Integer Stored = 0;
    AnsiString CountText;
    bool HasCount = false;
    for (const AnsiString& Line : S.Lines) {
        std::string_view Key;
        if (Line.IsEmpty() || !LineName(Line, Key))
            continue;
        const AnsiString Value = Line.SubString(int(Key.size()) + 2, Line.Length());
        if (SameName(Key, "Count")) {
            if (!HasCount)
                CountText = Value;
            HasCount = true;
            continue;
        }
        if (SameName(Key, "Index")) {
            if (!List.HasIndex)
                List.IndexText = Value;
            List.HasIndex = true;
            continue;
        }
        const Integer Number = StoredIniLineNumber(AnsiString(Key));
        if (Number < 0)
            return false;
        ByNumber.emplace(Number, Value);
        Stored = std::max(Stored, Number + 1);
    }
    Integer Count = 0;
    if (!HasCount || !TryStrToInt(CountText, Count))
        return false;
    Count = std::clamp<Integer>(Count, 0, Stored);
    List.Items.reserve(size_t(Count));
    for (Integer I = 0; I < Count; ++I) {
        const auto Found = ByNumber.find(I);
        List.Items.push_back(Found == ByNumber.end() ? AnsiString() : Found->second);
    }
    return true;
}

/// The item List's "Index" chooses; null when it chooses none.
const AnsiString* ChosenItem(const StoredList& List)
{
    Integer Index = 0;
    if (!List.HasIndex || !TryStrToInt(List.IndexText, Index) || Index < 0
        || size_t(Index) >= List.Items.size())
        return nullptr;
    return &List.Items[size_t(Index)];
}

/// Both copies of the program changed one stored list (each added a named
/// markup, a supplier, a keyword): key by key, the later save's lines
/// "S<n>" fell over the other's, so the other's new item was gone, or the
/// list kept a hole where the other had removed one. The lists are merged
/// item by item instead: the other copy's list keeps its order, less the
/// items this copy removed since Base; the items this copy added follow.
/// "Index" keeps the item chosen, this copy's choice when it changed it.
/// False (nothing done) unless Mine,
/// Theirs and Base (or no Base section) are stored lists and both copies
/// changed it; the key by key merge then gives the right result.
bool MergeStoredList(const SettingsText::Section* Before, const SettingsText::Section& Now,
                     SettingsText& Theirs)
{
    const SettingsText::Section* Other = Theirs.Find(Now.Name.View());
    StoredList Base;
    StoredList Mine;
    StoredList Their;
    if (!Other || !ReadStoredList(Now, Mine) || !ReadStoredList(*Other, Their)
        || (Before && !ReadStoredList(*Before, Base)))
        return false;
    if (Mine.Items == Base.Items || Their.Items == Base.Items)
        return false;
    // Item text -> how often it stands in each list.
    struct Counts {
        int Base = 0;
        int Mine = 0;
        int Their = 0;
    };
    std::unordered_map<std::string, Counts> Held;
    for (const AnsiString& Item : Base.Items)
        ++Held[Item.Std()].Base;
    for (const AnsiString& Item : Mine.Items)
        ++Held[Item.Std()].Mine;
    for (const AnsiString& Item : Their.Items)
        ++Held[Item.Std()].Their;
    std::vector<AnsiString> Items;
    for (const AnsiString& Item : Their.Items) {
        Counts& C = Held[Item.Std()];
        if (C.Base > C.Mine) {  // removed here
            --C.Base;
            continue;
        }
        Items.push_back(Item);
    }
    for (const AnsiString& Item : Mine.Items) {
        Counts& C = Held[Item.Std()];
        // Added here, and not by the other copy as well.
        if (C.Mine > std::max(C.Base, C.Their)) {
            --C.Mine;
            Items.push_back(Item);
        }
    }
    // The chosen item, as an entry: this copy's choice when it chose
    // another item than Base's, the other copy's otherwise.
    const AnsiString* MineChose = ChosenItem(Mine);
    const AnsiString* BaseChose = ChosenItem(Base);
    const bool ChoseHere = MineChose && (!BaseChose || *BaseChose != *MineChose);
    const AnsiString* Chose = ChoseHere ? MineChose : ChosenItem(Their);
    const auto At = Chose ? std::find(Items.begin(), Items.end(), *Chose) : Items.end();
    std::vector<AnsiString> Lines;
    Lines.push_back("Count=" + IntToStr(Integer(Items.size())));
    if (At != Items.end())
        Lines.push_back("Index=" + IntToStr(Integer(At - Items.begin())));
    else if (Mine.HasIndex)
        Lines.push_back("Index=" + Mine.IndexText);
    for (size_t I = 0; I < Items.size(); ++I)
        Lines.push_back("S" + IntToStr(Integer(I)) + "=" + Items[I]);
    Theirs.SetLines(Now.Name, Lines);
    return true;
}

/// Onto Theirs, the file as another copy of the program wrote it, the
/// changes this copy made since Base, the text it last loaded or saved,
/// to Mine, its text now; as the classic profile routines write one key
/// at a time into the file as it is on disk. An entry of Mine that differs
/// from Base's, or that Base lacks, is put; one of Base that Mine lacks is
/// removed, and a section Mine lacks goes when nothing is left in it. An
/// entry the other copy changed and this one did not keeps the other's
/// value; one both changed gets this copy's, the later save's.
void ApplyChanges(const SettingsText& Base, const SettingsText& Mine, SettingsText& Theirs)
{
    std::unordered_set<std::string> Merged;
    for (const SettingsText::Section& S : Mine.Sections()) {
        const SettingsText::Section* Before = Base.Find(S.Name.View());
        if (Mine.Find(S.Name.View()) == &S && MergeStoredList(Before, S, Theirs)) {
            Merged.insert(NameKey(S.Name.View()));
            continue;
        }
        for (size_t I = 0; I < S.Lines.size(); ++I) {
            std::string_view Key;
            if (!Mine.IsRead(S, I, Key))
                continue;
            const AnsiString* Was = Before ? SettingsText::Entry(*Before, Key) : nullptr;
            if (!Was || *Was != S.Lines[I])
                Theirs.Put(S.Name, Key, S.Lines[I]);
        }
    }
    for (const SettingsText::Section& S : Base.Sections()) {
        if (Merged.count(NameKey(S.Name.View())) != 0)
            continue;
        const SettingsText::Section* Now = Mine.Find(S.Name.View());
        for (size_t I = 0; I < S.Lines.size(); ++I) {
            std::string_view Key;
            if (Base.IsRead(S, I, Key) && (!Now || !SettingsText::Entry(*Now, Key)))
                Theirs.Remove(S.Name, Key, /*DropEmpty=*/!Now);
        }
    }
}

}  // namespace

/// The shared contents of one file and what is known about the file.
class TMemIniContainer : public TObject {
public:
    explicit TMemIniContainer(const AnsiString& AFileName);
    ~TMemIniContainer() override;

    /// True when the file changed on disk since FileTime was taken; looks
    /// at the disk at most every CheckIntervalTicks.
    bool FileChanged();
    /// FileTime := the file's write time (0 when it is missing), and Stamp
    /// its stamp.
    void TakeFileTime();
    /// Frees every section's lines and empties the section list.
    void ClearSections();
    /// The lines of Section; null when absent.
    SharedIniSection* FindSection(const AnsiString& Section);
    /// Appends an empty section.
    SharedIniSection* AddSection(const AnsiString& Section);
    /// Index in Sections of the first section named Section; -1 when none.
    int IndexOfSection(const AnsiString& Section);
    bool IsMemName() const;

    Cardinal LastCheckTick = 0;
    AnsiString FileName;
    /// The file's write time; 0 means not known.
    Int64 FileTime = 0;
    /// The file as this copy last loaded or saved it.
    FileStamp Stamp;
    /// Section names, each with its lines (a SharedIniSection owned here).
    TStringList Sections;
    /// Section name -> its position in Sections, the first of a name.
    NameIndex SectionIndex;
    /// Objects sharing the container besides the first one.
    int UseCount = 0;
    bool InMemory = false;
    /// Written since the last load or save: a reload would lose the writes.
    bool Modified = false;
    /// The text a save would have written right after the last load or
    /// save of the file; empty when the file was missing.
    std::string SavedText;
    /// The contents as this copy of the program last loaded or saved them,
    /// when they differ from SavedText: after a reload of the file another
    /// copy wrote (the values this copy read at the start may still be
    /// held, and written again, by its objects), and after a save that kept
    /// the other copy's entries in the file. What this copy changed is what
    /// differs from it.
    std::optional<std::string> OwnBase;
    [[nodiscard]] const std::string& Base() const { return OwnBase ? *OwnBase : SavedText; }
    /// Changes whenever line lists are freed, so that objects' section
    /// caches never point at a freed list.
    unsigned Generation = 0;
    /// Lines of the file as last loaded that hold no settings.
    int LostLines = 0;
};

namespace {

/// The unit's state. Made once and never freed, so that an ini object freed
/// late in the program's end still finds it.
struct IniUnit {
    TCriticalSection RegistryLock;
    TCriticalSection FileLock;
    /// Expanded file name -> its container, in order of registration. Names
    /// are compared exactly: on Linux two spellings are two files.
    std::vector<std::pair<AnsiString, TMemIniContainer*>> Registry;
    int ContainerCount = 0;
    int ObjectCount = 0;
    int MemNameCounter = 0;

    TMemIniContainer* Find(const AnsiString& FileName) const
    {
        for (const auto& [Name, Container] : Registry)
            if (Name == FileName)
                return Container;
        return nullptr;
    }
    bool Unregister(TMemIniContainer* Container)
    {
        for (auto It = Registry.begin(); It != Registry.end(); ++It) {
            if (It->second == Container) {
                Registry.erase(It);
                return true;
            }
        }
        return false;
    }
};

IniUnit& Unit()
{
    static IniUnit* const Instance = new IniUnit;
    return *Instance;
}

std::filesystem::path SystemPath(const AnsiString& FileName)
{
    return std::filesystem::path(SysFileName(FileName));
}

/// The file's last write time in the file system's ticks; 0 when missing.
Int64 FileWriteTime(const AnsiString& FileName)
{
    std::error_code Error;
    const auto Time = std::filesystem::last_write_time(SystemPath(FileName), Error);
    if (Error)
        return 0;
    const Int64 Ticks = Time.time_since_epoch().count();
    return Ticks != 0 ? Ticks : 1;
}

bool StartsWithMemPrefix(const AnsiString& Name)
{
    return Name.SubString(1, 8) == SMemIniPrefix;
}

/// "[Name]" (blanks around allowed) gives true and the name.
bool IsSectionLine(const AnsiString& Line, AnsiString& Name)
{
    const AnsiString T = Trim(Line);
    if (T.Length() < 2 || T[1] != '[' || T[T.Length()] != ']')
        return false;
    Name = T.SubString(2, T.Length() - 2);
    return true;
}

AnsiString ZeroPadded(int Value, int Digits)
{
    AnsiString S = IntToStr(Value < 0 ? 0 : Value);
    while (S.Length() < Digits)
        S = "0" + S;
    return S;
}

/// A date part for EncodeDate; a value a Word cannot hold becomes 0, which
/// EncodeDate refuses with its own error.
Word DatePart(const AnsiString& S)
{
    Integer Value = 0;
    if (!TryStrToInt(S, Value) || Value < 0 || Value > 0xFFFF)
        return 0;
    return static_cast<Word>(Value);
}

/// Writes Text over FileName through a temporary file in the same folder
/// (one of this process's own, see SaveTempFileName), so that a failure
/// never leaves a half-written ini file. A write that fails (a full disk)
/// removes the part written, which would otherwise hold the space, and
/// raises EFCreateError "Файл настроек "<name>" не записан:"
/// with the system's reason.
void SaveTextReplacing(const AnsiString& Text, const AnsiString& FileName)
{
    const AnsiString Temp = SaveTempFileName(FileName, ".tmp$");
    const auto Refuse = [&] {
        const DWORD Code = GetLastError();
        DeleteFile(Temp);
        throw EFCreateError(Format("Файл настроек \"%s\" не записан:\r\n%s"_a,
                                   {FileName, SysErrorMessage(Code)}));
    };
    try {
        TFileStream Stream(Temp, fmCreate);
        Stream.WriteBuffer(Text.Data(), Text.Length());
    } catch (const EStreamError&) {
        Refuse();
    }
    // On the disk before it replaces the old settings: a power cut right
    // after the rename would otherwise leave an empty settings file.
    if (!FlushFileToDisk(Temp) || !RenameFileReplacing(Temp, FileName))
        Refuse();
    RemoveLeftSaveTempFiles(FileName, ".tmp$");
}

}  // namespace

// ---- TMemIniContainer --------------------------------------------------------

TMemIniContainer::TMemIniContainer(const AnsiString& AFileName) : FileName(AFileName)
{
    ++Unit().ContainerCount;
}

TMemIniContainer::~TMemIniContainer()
{
    ClearSections();
    --Unit().ContainerCount;
}

bool TMemIniContainer::IsMemName() const
{
    return StartsWithMemPrefix(FileName);
}

void TMemIniContainer::ClearSections()
{
    for (int I = 0; I < Sections.Count(); ++I)
        delete Sections.Objects(I);
    Sections.Clear();
    SectionIndex.MarkStale();
    ++Generation;
}

int TMemIniContainer::IndexOfSection(const AnsiString& Section)
{
    const int Position = SectionIndex.Find(Section.View(), [this](NameIndex& Index) {
        for (int I = 0; I < Sections.Count(); ++I)
            Index.Add(Sections.Strings(I).View(), I + 1);
    });
    return Position - 1;
}

SharedIniSection* TMemIniContainer::FindSection(const AnsiString& Section)
{
    const int Index = IndexOfSection(Section);
    return Index >= 0 ? static_cast<SharedIniSection*>(Sections.Objects(Index)) : nullptr;
}

SharedIniSection* TMemIniContainer::AddSection(const AnsiString& Section)
{
    auto Lines = std::make_unique<SharedIniSection>();
    SectionIndex.Add(Section.View(), Sections.Count() + 1);
    Sections.AddObject(Section, Lines.get());
    return Lines.release();
}

void TMemIniContainer::TakeFileTime()
{
    FileTime = FileWriteTime(FileName);
    Stamp = FileStampOf(FileName);
}

bool TMemIniContainer::FileChanged()
{
    if (InMemory || IsMemName())
        return false;
    const DWORD Now = GetTickCount();
    const DWORD Passed = Now - LastCheckTick;
    LastCheckTick = Now;
    if (Passed < CheckIntervalTicks)
        return false;
    const Int64 Time = FileWriteTime(FileName);
    if (Time == 0)
        return true;
    if (FileTime == 0) {
        FileTime = Time;
        return false;
    }
    return Time != FileTime;
}

// ---- TIniFile -------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TIniFile)

TIniFile::TIniFile(const AnsiString& FileName) : TCustomIniFile(FileName)
{
    Create(FileName);
}

TIniFile::TIniFile(UnreadTag, const AnsiString& FileName) : TCustomIniFile(FileName)
{
    Create(FileName, /*ReadFile=*/false);
}

std::unique_ptr<TIniFile> TIniFile::OpenUnread(const AnsiString& FileName)
{
    std::unique_ptr<TIniFile> Ini(new TIniFile(UnreadTag(), FileName));
    Ini->DetachFromFile();
    return Ini;
}

void TIniFile::DetachFromFile()
{
    FContainer->InMemory = true;
}

int TIniFile::LostLines() const
{
    return FContainer->LostLines;
}

TIniFile::TIniFile(bool InMemory, const AnsiString& FileName)
    : TCustomIniFile(InMemory ? AnsiString() : FileName), FInMemory(InMemory)
{
    Create(FileName);
}

void TIniFile::Create(const AnsiString& FileName, bool ReadFile)
{
    IniUnit& U = Unit();
    const CriticalSectionGuard Lock(U.RegistryLock);
    ++U.ObjectCount;
    FSynced = false;
    if (FileName.IsEmpty() || FInMemory) {
        FInMemory = true;
        FFileName = SMemIniPrefix + IntToStr(++U.MemNameCounter);
    } else {
        FFileName = ExpandFileName(FileName);
    }

    if (TMemIniContainer* Shared = U.Find(FFileName)) {
        FContainer = Shared;
        FSections = &Shared->Sections;
        // A file deleted while it was open empties the shared copy, unless
        // the copy holds writes not flushed yet (a first run writes its
        // settings before any file exists): those must reach the file.
        if (!FInMemory && !Shared->InMemory && !Shared->Modified && !FileExists(FFileName))
            Shared->ClearSections();
        DropCache();
        ++Shared->UseCount;
        return;
    }

    auto Container = std::make_unique<TMemIniContainer>(FFileName);
    Container->TakeFileTime();
    Container->InMemory = FInMemory;
    FContainer = Container.get();
    FSections = &Container->Sections;
    U.Registry.emplace_back(FFileName, Container.get());
    try {
        if (ReadFile)
            LoadValues();
    } catch (...) {
        // The constructor fails: undo the registration, the destructor will
        // not run.
        U.Unregister(FContainer);
        FContainer = nullptr;
        FSections = nullptr;
        --U.ObjectCount;
        throw;
    }
    Container.release();
}

TIniFile::~TIniFile()
{
    IniUnit& U = Unit();
    const CriticalSectionGuard Lock(U.RegistryLock);
    --U.ObjectCount;
    const bool Registered = U.Find(FFileName) == FContainer;
    assert(Registered && SDestroyError);
    if (!Registered) {
        // A destructor never raises: the error goes to the log, as a failed
        // save below does.
        LogMessage(SDestroyError, 3);
        return;
    }
    if (FAutoSave) {
        try {
            UpdateFile();
        } catch (const Exception& E) {
            LogMessage(E.Message, 3);
        } catch (...) {
            LogMessage(SDestroyError, 3);
        }
    }
    if (FContainer->UseCount > 0) {
        --FContainer->UseCount;
        return;
    }
    U.Unregister(FContainer);
    delete FContainer;
}

bool TIniFile::IsMemName() const
{
    return StartsWithMemPrefix(FFileName);
}

void TIniFile::DropCache()
{
    FCachedSectionName = AnsiString();
    FCachedSection = nullptr;
}

SharedIniSection* TIniFile::FindSection(const AnsiString& Section, bool Create)
{
    if (FCachedSection && FCachedGeneration == FContainer->Generation &&
        FCachedSectionName == Section)
        return FCachedSection;
    SharedIniSection* Lines = FContainer->FindSection(Section);
    if (!Lines) {
        if (!Create)
            return nullptr;
        Lines = FContainer->AddSection(Section);
    }
    FCachedSectionName = Section;
    FCachedSection = Lines;
    FCachedGeneration = FContainer->Generation;
    return Lines;
}

void TIniFile::LoadValues()
{
    if (FInMemory || IsMemName() || FContainer->InMemory)
        return;
    const CriticalSectionGuard Lock(Unit().FileLock);
    if (FileExists(FFileName)) {
        // The time first: a change made while the text is read is then
        // seen by the next check.
        FContainer->FileTime = 0;
        FContainer->TakeFileTime();
        SetFileText(ReadFileText(FFileName), FFileName);
        // What a save would write now: a save of the same text is skipped.
        FContainer->SavedText = SaveText().Std();
        FSynced = true;
    } else {
        FContainer->ClearSections();
        FContainer->SavedText.clear();
        FContainer->LostLines = 0;
    }
    FContainer->Modified = false;
    DropCache();
}

void TIniFile::ReloadIfChanged()
{
    // Unflushed writes stay: reloading would drop them silently.
    if (!FAutoSave || !FSynced || FContainer->Modified || !FContainer->FileChanged())
        return;
    // What this copy read stays the base of its changes: its objects hold
    // those values and write them again at the end.
    if (!FContainer->OwnBase)
        FContainer->OwnBase = FContainer->SavedText;
    try {
        LoadValues();
    } catch (const Exception& E) {
        // The file was changed into one that cannot be read (too large,
        // damaged, not readable). Every read of a setting would raise its
        // error again: the contents read before stay in use, in memory
        // only, so that nothing is written over the file either.
        LogMessage(E.Message, 3);
        DetachFromFile();
    }
}

void TIniFile::UpdateFile()
{
    if (FInMemory || IsMemName() || FContainer->InMemory)
        return;
    const CriticalSectionGuard Lock(Unit().FileLock);
    const AnsiString Text = SaveText();
    // Only a change is written: a file opened to be read keeps its bytes
    // (its line ends, blank lines and comments) when the objects close,
    // and so does one another copy of the program wrote since.
    if ((FContainer->SavedText == Text.Std() || FContainer->Base() == Text.Std())
        && FileExists(FFileName)) {
        FContainer->Modified = false;
        return;
    }
    // Two copies closing at once (the session's end closes both) would
    // each read the file before the other wrote it, and the later write
    // would drop what the other saved.
    const FolderSaveLock Turn(FFileName);
    const bool Exists = FileExists(FFileName);
    AnsiString Written = Text;
    SettingsText OnDisk;
    // The file as this copy left it (by its stamp) is not read again: it
    // holds the text this copy last loaded or saved, which is this copy's
    // own base unless it reloaded or kept another copy's entries.
    const auto FileToMerge = [this, &OnDisk] {
        if (FileStampOf(FFileName) != FContainer->Stamp)
            return ReadFileOnDisk(OnDisk);
        if (FContainer->Base() == FContainer->SavedText)
            return false;
        SplitSavedText(FContainer->SavedText, OnDisk);
        return true;
    };
    if (Exists && FileToMerge()) {
        const std::string DiskText = OnDisk.Text();
        if (DiskText != FContainer->Base()) {
            // Another copy of the program (two started in one folder) wrote
            // the file since this one loaded or saved it: only what this
            // copy changed since goes into the file as it is now, so that
            // neither copy loses the other's saved settings.
            SettingsText Base;
            SettingsText Mine;
            SplitSavedText(FContainer->Base(), Base);
            SplitSavedText(Text.View(), Mine);
            ApplyChanges(Base, Mine, OnDisk);
            Written = AnsiString(OnDisk.Text());
            if (Written.Std() == DiskText) {
                TakeSave(DiskText, Text);
                return;
            }
        }
    }
    if (!Written.IsEmpty() || Exists) {
        SaveTextReplacing(Written, FFileName);
        TakeSave(Written.Std(), Text);
        return;
    }
    // Nothing written: the file stays missing.
    FContainer->TakeFileTime();
}

void TIniFile::TakeSave(const std::string& FileText, const AnsiString& Text)
{
    FContainer->SavedText = FileText;
    // The contents stay this copy's own: the entries only the other copy
    // changed are read from the file at the next reload.
    if (FileText == Text.Std())
        FContainer->OwnBase.reset();
    else
        FContainer->OwnBase = Text.Std();
    FSynced = true;
    FContainer->Modified = false;
    // This object's own write is no change to reload.
    FContainer->TakeFileTime();
}

bool TIniFile::ReadFileOnDisk(SettingsText& OnDisk) const
{
    try {
        const AnsiString Bytes = ReadFileText(FFileName);
        std::string Converted;
        const std::string_view T = DecodedFileText(Bytes.View(), Converted);
        if (CheckFileText(T, Bytes.Length(), FFileName) > 0)
            return false;
        ForEachFileEntry(
            T, [&OnDisk](const AnsiString& Name) { OnDisk.AddSection(Name); },
            [&OnDisk](const AnsiString& Line) { OnDisk.AddLine(Line); });
        return true;
    } catch (const EInOutError& E) {
        // Too large, damaged or unreadable now: written over with this
        // copy's contents, as any file was before.
        LogMessage(E.Message, 3);
    } catch (const EStreamError& E) {
        LogMessage(E.Message, 3);
    }
    return false;
}

AnsiString TIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                   const AnsiString& Default)
{
    ReloadIfChanged();
    SharedIniSection* Lines = FindSection(Section, false);
    if (!Lines)
        return Default;
    const int Index = Lines->FindIdent(Ident);
    if (Index < 0)
        return Default;
    const AnsiString Line = Lines->Strings(Index);
    return Line.SubString(Line.Pos("=") + 1, Line.Length());
}

void TIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                              const AnsiString& Value)
{
    SharedIniSection* Lines = FindSection(Section, true);
    // A control byte written as it stands would make the file a damaged one
    // when it is read again (a line break even splits the entry), and a
    // value pasted into a field can hold one: it is written as a blank.
    AnsiString Line = Ident + "=" + Value;
    for (int I = 1; I <= Line.Length(); ++I)
        if (IsControlByte(Line[I]))
            Line[I] = ' ';
    const int Index = Lines->FindIdent(Ident);
    if (Index >= 0)
        Lines->ReplaceLine(Index, Line);
    else
        Lines->AddLine(Line);
    FContainer->Modified = true;
}

void TIniFile::ReadSection(const AnsiString& Section, TStrings* Strings)
{
    const StringsUpdateScope Scope(*Strings);
    Strings->Clear();
    const TStringList* Lines = FindSection(Section, false);
    if (!Lines)
        return;
    for (int I = 0; I < Lines->Count(); ++I) {
        const AnsiString Line = Lines->Strings(I);
        const int P = Line.Pos("=");
        if (P > 0)
            Strings->Add(Line.SubString(1, P - 1));
    }
}

void TIniFile::ReadSections(TStrings* Strings)
{
    const StringsUpdateScope Scope(*Strings);
    Strings->Clear();
    // Names only: the line lists stay inside the container.
    for (int I = 0; I < FSections->Count(); ++I)
        Strings->Add(FSections->Strings(I));
}

void TIniFile::ReadSectionValues(const AnsiString& Section, TStrings* Strings)
{
    const StringsUpdateScope Scope(*Strings);
    Strings->Clear();
    const TStringList* Lines = FindSection(Section, false);
    if (!Lines)
        return;
    for (int I = 0; I < Lines->Count(); ++I)
        Strings->Add(Lines->Strings(I));
}

void TIniFile::EraseSection(const AnsiString& Section)
{
    const int Index = FContainer->IndexOfSection(Section);
    if (Index < 0)
        return;
    delete FSections->Objects(Index);
    FSections->Delete(Index);
    FContainer->SectionIndex.MarkStale();
    ++FContainer->Generation;
    FContainer->Modified = true;
    DropCache();
}

void TIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident)
{
    SharedIniSection* Lines = FindSection(Section, false);
    if (!Lines)
        return;
    const int Index = Lines->FindIdent(Ident);
    if (Index < 0)
        return;
    Lines->DeleteLine(Index);
    FContainer->Modified = true;
}

void TIniFile::Clear()
{
    FContainer->ClearSections();
    FContainer->Modified = true;
    DropCache();
}

template <class Fn>
void TIniFile::ForEachSavedLine(Fn&& Take) const
{
    for (int I = 0; I < FSections->Count(); ++I) {
        Take("[" + FSections->Strings(I) + "]");
        const auto* Lines = static_cast<const TStringList*>(FSections->Objects(I));
        for (int J = 0; J < Lines->Count(); ++J)
            Take(Lines->Strings(J));
        Take(AnsiString());
    }
}

void TIniFile::GetStrings(TStrings* List)
{
    const StringsUpdateScope Scope(*List);
    ForEachSavedLine([List](const AnsiString& Line) { List->Add(Line); });
}

void TIniFile::SetStrings(TStrings* List)
{
    FContainer->ClearSections();
    DropCache();
    // The list's text is what its contents cost at most, like a file's.
    Int64 Size = 0;
    for (int I = 0; I < List->Count(); ++I)
        Size += List->Strings(I).Length() + 2;
    LineBudget Budget(Size, FileName());
    SharedIniSection* Lines = nullptr;
    for (int I = 0; I < List->Count(); ++I) {
        if (!Budget.Take(CostOf(TakeFileLine(List->Strings(I), Lines)))) {
            FContainer->ClearSections();
            FContainer->Modified = true;
            Budget.Refuse();
        }
    }
    FContainer->Modified = true;
}

Int64 TIniFile::CostOf(LineKind Kind)
{
    switch (Kind) {
    case LineKind::Dropped: return 0;
    case LineKind::Section: return SectionCost;
    case LineKind::Entry: return LineCost;
    }
    return 0;
}

TIniFile::LineKind TIniFile::KindOfFileLine(const AnsiString& Line, bool InSection)
{
    if (Trim(Line).IsEmpty() || Line[1] == ';')
        return LineKind::Dropped;
    AnsiString Name;
    if (IsSectionLine(Line, Name))
        return LineKind::Section;
    return InSection ? LineKind::Entry : LineKind::Dropped;
}

TIniFile::LineKind TIniFile::TakeFileLine(const AnsiString& Line, SharedIniSection*& Lines)
{
    const LineKind Kind = KindOfFileLine(Line, Lines != nullptr);
    switch (Kind) {
    case LineKind::Dropped: break;
    case LineKind::Section: {
        AnsiString Name;
        IsSectionLine(Line, Name);
        Lines = FContainer->AddSection(Name);
        break;
    }
    case LineKind::Entry: Lines->AddLine(Line); break;
    }
    return Kind;
}

int TIniFile::CheckFileText(std::string_view T, Int64 Size, const AnsiString& FileName)
{
    LineBudget Budget(Size, FileName);
    bool InSection = false;
    int Lost = 0;
    ForEachTextLine(T, [&](std::string_view Line) {
        const LineKind Kind = KindOfFileLine(FileLine(Line), InSection);
        // Text outside every section that is no comment, and bytes no text
        // holds, are what a file of settings never has.
        if (HasControlBytes(Line)
            || (Kind == LineKind::Dropped && !InSection && !IsBlankOrComment(Line)))
            ++Lost;
        InSection = InSection || Kind == LineKind::Section;
        if (!Budget.Take(CostOf(Kind)))
            Budget.Refuse();
    });
    return Lost;
}

template <class SectionFn, class EntryFn>
void TIniFile::ForEachFileEntry(std::string_view T, SectionFn&& Section, EntryFn&& Entry)
{
    bool InSection = false;
    ForEachTextLine(T, [&](std::string_view Text) {
        const AnsiString Line = FileLine(Text);
        switch (KindOfFileLine(Line, InSection)) {
        case LineKind::Dropped: break;
        case LineKind::Section: {
            AnsiString Name;
            IsSectionLine(Line, Name);
            Section(Name);
            InSection = true;
            break;
        }
        case LineKind::Entry: Entry(Line); break;
        }
    });
}

void TIniFile::SetFileText(const AnsiString& Text, const AnsiString& FileName)
{
    std::string Converted;
    const std::string_view T = DecodedFileText(Text.View(), Converted);
    // The cost is counted first: a text past the budget is refused before
    // the contents change or take any memory (a 31 MB file of sections
    // took 300 MB before its refusal).
    const int Lost = CheckFileText(T, Text.Length(), FileName);
    FContainer->ClearSections();
    DropCache();
    SharedIniSection* Lines = nullptr;
    ForEachFileEntry(
        T, [&](const AnsiString& Name) { Lines = FContainer->AddSection(Name); },
        [&](const AnsiString& Line) { Lines->AddLine(Line); });
    FContainer->LostLines = Lost;
}

AnsiString TIniFile::ReadFileText(const AnsiString& FileName)
{
    TFileStream Stream(FileName, static_cast<Word>(fmOpenRead | fmShareDenyWrite));
    const Int64 Size = Stream.Size();
    if (Size > MaxIniFileSize)
        throw EInOutError(Format("Файл настроек \"%s\" слишком велик: %d байт"_a,
                                 {FileName, Size}));
    AnsiString Text;
    Text.SetLength(static_cast<int>(Size));
    Text.SetLength(Stream.Read(Text.Data(), Text.Length()));
    return Text;
}

AnsiString TIniFile::SaveText() const
{
    std::string Text;
    ForEachSavedLine(
        [&Text](const AnsiString& Line) { SettingsText::AppendSavedLine(Text, Line); });
    return AnsiString(std::move(Text));
}

// ---- typed values and quoting ----------------------------------------------------

AnsiString ReadQuotedString(TCustomIniFile& Ini, const AnsiString& Section,
                            const AnsiString& Ident, const AnsiString& Default)
{
    const AnsiString S = Ini.ReadString(Section, Ident, Default);
    if (S == Default)
        return S;
    const int L = S.Length();
    if (L >= 2 && S[1] == '"' && S[L] == '"')
        return S.SubString(2, L - 2);
    return S;
}

void WriteQuotedString(TCustomIniFile& Ini, const AnsiString& Section, const AnsiString& Ident,
                       const AnsiString& Value)
{
    Ini.WriteString(Section, Ident, "\"" + Value + "\"");
}

AnsiString TIniFile::ReadQuotedString(const AnsiString& Section, const AnsiString& Ident,
                                      const AnsiString& Default)
{
    const AnsiString S = ReadString(Section, Ident, Default);
    return S == Default ? S : Unquote(S);
}

void TIniFile::WriteQuotedString(const AnsiString& Section, const AnsiString& Ident,
                                 const AnsiString& Value)
{
    WriteString(Section, Ident, FOpenQuote + Value + FCloseQuote);
}

AnsiString TIniFile::Unquote(const AnsiString& S) const
{
    const int L = S.Length();
    if (L >= 2 && S[1] == FOpenQuote && S[L] == FCloseQuote)
        return S.SubString(2, L - 2);
    return S;
}

void TIniFile::Flush()
{
    if (FUpdateCount > 0)
        return;
    UpdateFile();
}

void TIniFile::EndUpdate()
{
    --FUpdateCount;
    if (FUpdateCount < 1) {
        FUpdateCount = 0;
        Flush();
    }
}

Integer TIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                              Integer Default)
{
    AnsiString S = ReadQuotedString(Section, Ident, AnsiString());
    if (S.Length() > 2 && S[1] == '0' && (S[2] == 'x' || S[2] == 'X'))
        S = "$" + S.SubString(3, S.Length());
    return StrToIntDef(S, Default);
}

TDateTime TIniFile::ReadDate(const AnsiString& Section, const AnsiString& Ident,
                             TDateTime Default)
{
    const AnsiString S = ReadQuotedString(Section, Ident, AnsiString());
    if (S.IsEmpty())
        return Default;
    try {
        return IniStrToDate(S);
    } catch (const EConvertError&) {
        // A stored text that is no date reads as the default.
        return Default;
    }
}

TDateTime TIniFile::ReadDateTime(const AnsiString& Section, const AnsiString& Ident,
                                 TDateTime Default)
{
    const AnsiString S = ReadQuotedString(Section, Ident, AnsiString());
    if (S.IsEmpty())
        return Default;
    try {
        double Result = IniStrToDate(S.SubString(1, 8));
        const AnsiString TimeText = Trim(S.SubString(10, S.Length()));
        if (!TimeText.IsEmpty()) {
            const double Time = StrToTime(TimeText);
            // Before 1899-12-30 the time of day counts away from zero.
            Result = Result < 0 ? Result - Time : Result + Time;
        }
        return Result;
    } catch (const EConvertError&) {
        return Default;
    }
}

double TIniFile::ReadFloat(const AnsiString& Section, const AnsiString& Ident, double Default)
{
    const AnsiString S = ReadQuotedString(Section, Ident, AnsiString());
    if (S.IsEmpty())
        return Default;
    double Value = 0;
    return TryStrToFloat(S, Value) ? Value : Default;
}

TDateTime TIniFile::ReadTime(const AnsiString& Section, const AnsiString& Ident,
                             TDateTime Default)
{
    const AnsiString S = ReadQuotedString(Section, Ident, AnsiString());
    if (S.IsEmpty())
        return Default;
    TDateTime Value;
    return TryStrToTime(S, Value) ? Value : Default;
}

void TIniFile::WriteDate(const AnsiString& Section, const AnsiString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, IniDateToStr(Value));
}

void TIniFile::WriteDateTime(const AnsiString& Section, const AnsiString& Ident,
                             TDateTime Value)
{
    WriteString(Section, Ident, IniDateToStr(Value) + " " + TimeToStr(Value));
}

void TIniFile::WriteFloat(const AnsiString& Section, const AnsiString& Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

void TIniFile::WriteTime(const AnsiString& Section, const AnsiString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, TimeToStr(Value));
}

// ---- date texts --------------------------------------------------------------

AnsiString IniDateToStr(TDateTime Date)
{
    Word Year = 0, Month = 0, Day = 0;
    DecodeDate(Date, Year, Month, Day);
    return ZeroPadded(Year, 4) + ZeroPadded(Month, 2) + ZeroPadded(Day, 2);
}

TDateTime IniStrToDate(const AnsiString& S)
{
    Integer Number = 0;
    if (S.Length() == 8 && TryStrToInt(S, Number))
        return EncodeDate(DatePart(S.SubString(1, 4)), DatePart(S.SubString(5, 2)),
                          DatePart(S.SubString(7, 2)));
    double Value = 0;
    if (TryStrToFloat(S, Value))
        return Value;
    if (TryStrToFloat(S, Value, SystemFormatSettings()))
        return Value;
    throw EConvertError(SStrToDateError);
}

// ---- unit state ----------------------------------------------------------------

int MemIniContainerCount()
{
    const CriticalSectionGuard Lock(Unit().RegistryLock);
    return Unit().ContainerCount;
}

int MemIniObjectCount()
{
    const CriticalSectionGuard Lock(Unit().RegistryLock);
    return Unit().ObjectCount;
}

AnsiString MemIniLeakReport()
{
    IniUnit& U = Unit();
    const CriticalSectionGuard Lock(U.RegistryLock);
    if (U.ContainerCount == 0 && U.ObjectCount == 0)
        return AnsiString();
    const AnsiString Head = "MemIniFiles не освобожден:"_a + "\r\n\r\n";
    const AnsiString Containers = "ContainerCount = " + IntToStr(U.ContainerCount);
    const AnsiString Objects = "FilesCount = " + IntToStr(U.ObjectCount) + "\r\n";
    if (!U.Registry.empty())
        return Head + U.Registry.front().first + "\r\n\r\n" + Containers + "\r\n" + Objects;
    return Head + Containers + "\r\n\r\n" + Objects;
}

void IniFilesFinalization()
{
    const AnsiString Report = MemIniLeakReport();
    if (!Report.IsEmpty())
        std::fputs(Report.ToUtf8().c_str(), stderr);
}
