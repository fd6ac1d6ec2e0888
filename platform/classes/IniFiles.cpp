/*
 * Keeps an INI file in memory as a block of leading lines plus one line list per section, and each
 * list holds its header and its raw lines, so comments, blank lines and layout survive a load and
 * save. TCustomIniFile builds typed reads and writes (integers, booleans, dates, floats,
 * hex-encoded binary) on the ReadString and WriteString that a subclass provides. BeginUpdate and
 * EndUpdate keep a counter, and UpdateFile runs once that counter falls back to zero. TMemIniFile
 * parses text in SetStrings and edits entry lines in place. GetStrings rebuilds the text, and
 * UpdateFile writes it to a temporary file that is then renamed over the target.
 */
#include "platform/classes/IniFiles.h"

#include "platform/classes/RtlConsts.h"
#include "platform/classes/Streams.h"
#include "platform/classes/UpdateScope.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <memory>

namespace {


/// One "Name=Value" line of a section: the 1-based position of its '=' or
/// 0 for comments, blank lines and lines without '='.
int EntrySeparator(const AnsiString& Line)
{
    // TrimLeft lets an indented ';' still mark a comment, but the position returned is taken in
    // the untrimmed Line so that callers can cut Line itself: "  ;a=b" gives 0 and "key = v" gives
    // 5.
    const AnsiString S = TrimLeft(Line);
    if (S.IsEmpty() || S[1] == ';')
        return 0;
    // Pos gives 0 when there is no '=', so such lines count as non-entries; a line starting with
    // '=' gives 1 and an empty name.
    return Pos("=", Line);
}

AnsiString EntryName(const AnsiString& Line, int Sep)
{
    // Takes the Sep - 1 characters before the '=' and trims them, so "key = v" with Sep 5 gives
    // "key".
    return Trim(Copy(Line, 1, Sep - 1));
}

AnsiString EntryValue(const AnsiString& Line, int Sep)
{
    // Only the first '=' splits the line, so "a=b=c" has the value "b=c", and "key = v" gives "v".
    return Trim(Copy(Line, Sep + 1, Line.Length()));
}

/// Index of the first entry named Ident in Lines; -1 when none.
int FindEntry(const TStrings& Lines, const AnsiString& Ident)
{
    // The scan stops at the first match, so when a name repeats inside one section, reads, writes
    // and deletes only ever reach its first line.
    for (int I = 0; I < Lines.Count(); ++I) {
        const AnsiString Line = Lines.Strings(I);
        const int Sep = EntrySeparator(Line);
        if (Sep > 0 && AnsiCompareText(EntryName(Line, Sep), Ident) == 0)
            return I;
    }
    return -1;
}

/// Where a new entry goes: after the last entry, or before the trailing
/// blank lines when the section has none.
int NewEntryIndex(const TStrings& Lines)
{
    // Walks back to the last entry line, so comments or blanks after it stay after the new entry:
    // for "a=1", ";note", "" the result is 1 and the new line goes before ";note".
    for (int I = Lines.Count() - 1; I >= 0; --I)
        if (EntrySeparator(Lines.Strings(I)) > 0)
            return I + 1;
    // With no entry at all, the trailing blank lines are skipped so the blank separator stays
    // last: for ";c", "", "" the result is 1.
    int I = Lines.Count();
    while (I > 0 && Trim(Lines.Strings(I - 1)).IsEmpty())
        --I;
    return I;
}

// Value 0 to 15 of one hex digit in either case, and -1 for any other character, which
// ReadBinaryStream takes as the end of the data.
int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

}  // namespace

// ---- TCustomIniFile --------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomIniFile)

TCustomIniFile::TCustomIniFile(const AnsiString& FileName) : FFileName(FileName) {}

TCustomIniFile::~TCustomIniFile() = default;

Integer TCustomIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                                    Integer Default)
{
    // The empty default makes a missing key reach StrToIntDef as empty text, which yields Default.
    AnsiString IntStr = ReadString(Section, Ident, AnsiString());
    // Only a "0x" or "0X" prefix followed by at least one more character is rewritten, so "0x1F"
    // becomes "$1F" while "0x" alone is passed on as it is.
    if (IntStr.Length() > 2 && IntStr[1] == '0' && (IntStr[2] == 'X' || IntStr[2] == 'x'))
        IntStr = "$" + Copy(IntStr, 3, IntStr.Length());
    return StrToIntDef(IntStr, Default);
}

void TCustomIniFile::WriteInteger(const AnsiString& Section, const AnsiString& Ident, Integer Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default)
{
    // Any nonzero integer reads as true; text that is not an integer falls back to Default as 1 or
    // 0, so "yes" reads as Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value)
{
    // Written as "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(Section, Ident, Value ? "1" : "0");
}

namespace {

/// The text of Ident converted by TryConvert; Default when it is empty or
/// does not convert.
template <class T, class Convert>
T ReadConverted(TCustomIniFile& Ini, const AnsiString& Section, const AnsiString& Ident,
                T Default, Convert TryConvert)
{
    const AnsiString S = Ini.ReadString(Section, Ident, AnsiString());
    T Result = Default;
    // Empty text counts as a missing key and never reaches TryConvert; a failed conversion also
    // returns Default, whatever TryConvert left in Result.
    if (S.IsEmpty() || !TryConvert(S, Result))
        return Default;
    return Result;
}

}  // namespace

TDateTime TCustomIniFile::ReadDate(const AnsiString& Section, const AnsiString& Ident,
                                   TDateTime Default)
{
    return ReadConverted(*this, Section, Ident, Default,
                         [](const AnsiString& S, TDateTime& V) { return TryStrToDate(S, V); });
}

TDateTime TCustomIniFile::ReadDateTime(const AnsiString& Section, const AnsiString& Ident,
                                       TDateTime Default)
{
    return ReadConverted(*this, Section, Ident, Default,
                         [](const AnsiString& S, TDateTime& V) { return TryStrToDateTime(S, V); });
}

double TCustomIniFile::ReadFloat(const AnsiString& Section, const AnsiString& Ident,
                                 double Default)
{
    return ReadConverted(*this, Section, Ident, Default,
                         [](const AnsiString& S, double& V) { return TryStrToFloat(S, V); });
}

TDateTime TCustomIniFile::ReadTime(const AnsiString& Section, const AnsiString& Ident,
                                   TDateTime Default)
{
    return ReadConverted(*this, Section, Ident, Default,
                         [](const AnsiString& S, TDateTime& V) { return TryStrToTime(S, V); });
}

void TCustomIniFile::WriteDate(const AnsiString& Section, const AnsiString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateToStr(Value));
}

void TCustomIniFile::WriteDateTime(const AnsiString& Section, const AnsiString& Ident,
                                   TDateTime Value)
{
    WriteString(Section, Ident, DateTimeToStr(Value));
}

void TCustomIniFile::WriteFloat(const AnsiString& Section, const AnsiString& Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

void TCustomIniFile::WriteTime(const AnsiString& Section, const AnsiString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, TimeToStr(Value));
}

void TCustomIniFile::BeginUpdate()
{
    // Calls may nest; only EndUpdate writes the file.
    ++FUpdateCount;
}

void TCustomIniFile::EndUpdate()
{
    --FUpdateCount;
    // The clamp means that an EndUpdate with no matching BeginUpdate still writes the file and
    // leaves the count at 0 rather than negative.
    if (FUpdateCount < 1) {
        FUpdateCount = 0;
        UpdateFile();
    }
}

bool TCustomIniFile::SectionExists(const AnsiString& Section)
{
    // With TMemIniFile's ReadSection only named entries are listed, so a section that holds
    // nothing but comments or blank lines reports false here.
    TStringList S;
    ReadSection(Section, &S);
    return S.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident)
{
    TStringList S;
    ReadSection(Section, &S);
    // Looks the name up with IndexOf in the list of entry names that ReadSection fills.
    return S.IndexOf(Ident) > -1;
}

int TCustomIniFile::ReadBinaryStream(const AnsiString& Section, const AnsiString& Name,
                                     TStream* Value)
{
    const AnsiString Text = ReadString(Section, Name, AnsiString());
    // Only the whole pairs before the first bad digit are bytes (the old
    // routine copied the unconverted rest as well).
    AnsiString Bytes;
    // The condition I + 1 <= Length keeps a lone trailing character out, so "4A4" yields one byte.
    for (int I = 1; I + 1 <= Text.Length(); I += 2) {
        const int Hi = HexDigit(Text[I]);
        const int Lo = HexDigit(Text[I + 1]);
        if (Hi < 0 || Lo < 0)
            break;
        // Each pair is high digit times 16 plus low digit: "4A" gives 4 * 16 + 10 = 74.
        Bytes += static_cast<char>(Hi * 16 + Lo);
    }
    // The bytes are written at the stream's current position, and the count returned is the number
    // of bytes decoded, 0 for a missing key.
    Value->WriteBuffer(Bytes.Data(), Bytes.Length());
    return Bytes.Length();
}

void TCustomIniFile::WriteBinaryStream(const AnsiString& Section, const AnsiString& Name,
                                       TStream* Buffer)
{
    static const char Digits[] = "0123456789ABCDEF";
    // Only the bytes from the current position to the end are encoded; a position at or past the
    // end gives no bytes and an empty value.
    const Int64 Count = Buffer->Size() - Buffer->Position();
    AnsiString Bytes;
    Bytes.SetLength(static_cast<int>(Count > 0 ? Count : 0));
    Buffer->ReadBuffer(Bytes.Data(), Bytes.Length());
    AnsiString Text;
    for (int I = 1; I <= Bytes.Length(); ++I) {
        const auto B = static_cast<unsigned char>(Bytes[I]);
        // High nibble first, in upper-case digits: byte 74 becomes "4A", the form ReadBinaryStream
        // decodes.
        Text += Digits[B >> 4];
        Text += Digits[B & 15];
    }
    WriteString(Section, Name, Text);
}

// ---- IniSectionLines, TMemIniFile ------------------------------------------

PRICETAGS_DEFINE_CLASS(IniSectionLines)

PRICETAGS_DEFINE_CLASS(TMemIniFile)

TMemIniFile::TMemIniFile(const AnsiString& FileName) : TCustomIniFile(FileName)
{
    // The file is read at construction; an empty name or a missing file gives an empty ini.
    LoadValues();
}

TMemIniFile::~TMemIniFile()
{
    Clear();
}

void TMemIniFile::LoadValues()
{
    // A missing file is not an error: the ini starts empty and the first UpdateFile creates the
    // file.
    if (FFileName.IsEmpty() || !FileExists(FFileName)) {
        Clear();
        return;
    }
    TStringList List;
    List.LoadFromFile(FFileName);
    SetStrings(&List);
}

void TMemIniFile::Clear()
{
    // FSections keeps each IniSectionLines as the object of its name and owns it, so the objects
    // are deleted before the list is emptied.
    for (int I = 0; I < FSections.Count(); ++I)
        delete FSections.Objects(I);
    FSections.Clear();
    // FLeading holds the lines that come before the first section header.
    FLeading.Clear();
}

IniSectionLines* TMemIniFile::FindSection(const AnsiString& Section) const
{
    // IndexOf finds the first section of a name, so with repeated sections every lookup through
    // here uses the first one.
    const int I = FSections.IndexOf(Section);
    return I >= 0 ? static_cast<IniSectionLines*>(FSections.Objects(I)) : nullptr;
}

IniSectionLines* TMemIniFile::AddSection(const AnsiString& Section)
{
    // The unique_ptr frees the new lines if AddObject throws; once added, FSections owns them.
    auto Lines = std::make_unique<IniSectionLines>();
    // New sections get a plain "[Name]" header; SetStrings overwrites it with the header line as
    // read.
    Lines->Header = "[" + Section + "]";
    FSections.AddObject(Section, Lines.get());
    return Lines.release();
}

AnsiString TMemIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                   const AnsiString& Default)
{
    if (const IniSectionLines* Lines = FindSection(Section)) {
        const int I = FindEntry(*Lines, Ident);
        if (I >= 0) {
            const AnsiString Line = Lines->Strings(I);
            // The separator is found again from the stored line; FindEntry only matched a line
            // where it is positive.
            return EntryValue(Line, EntrySeparator(Line));
        }
    }
    return Default;
}

void TMemIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                              const AnsiString& Value)
{
    IniSectionLines* Lines = FindSection(Section);
    if (!Lines) {
        // A new section ends with one blank line, as the runtime wrote them.
        Lines = AddSection(Section);
        Lines->Add(AnsiString());
    }
    // An existing line is replaced whole, so its own spacing around '=' is lost and the new line
    // reads "Ident=Value".
    const AnsiString S = Ident + "=" + Value;
    const int I = FindEntry(*Lines, Ident);
    if (I >= 0)
        Lines->SetStrings(I, S);
    else
        Lines->Insert(NewEntryIndex(*Lines), S);
}

void TMemIniFile::UpdateFile()
{
    // An ini without a file name stays in memory only.
    if (FFileName.IsEmpty())
        return;
    TStringList List;
    // GetStrings reproduces the leading lines, then every header and its lines as kept.
    GetStrings(&List);
    // Written beside the file (under a name of this process's own) and
    // renamed over it, so a failed write never leaves half a file.
    const AnsiString TempName = SaveTempFileName(FFileName);
    try {
        List.SaveToFile(TempName);
    } catch (const EFCreateError&) {
        // The create error is raised again under the target file's name rather than the temporary
        // one.
        throw EFCreateError(Format(SFCreateError, {FFileName}));
    } catch (const EStreamError&) {
        // Any other stream error removes the partly written temporary file and rethrows the
        // original exception.
        DeleteFile(TempName);
        throw;
    }
    // When the rename fails, the temporary file is removed and the failure is reported as a create
    // error on the target.
    if (!RenameFileReplacing(TempName, FFileName)) {
        DeleteFile(TempName);
        throw EFCreateError(Format(SFCreateError, {FFileName}));
    }
    RemoveLeftSaveTempFiles(FFileName);
}

void TMemIniFile::ReadSection(const AnsiString& Section, TStrings* Strings)
{
    const UpdateScope<TStrings> Update(Strings);
    // The list is cleared even when the section is missing, so the caller then gets an empty list.
    Strings->Clear();
    // Lines without '=' have no name and are not listed.
    if (const IniSectionLines* Lines = FindSection(Section)) {
        for (int I = 0; I < Lines->Count(); ++I) {
            const AnsiString Line = Lines->Strings(I);
            const int Sep = EntrySeparator(Line);
            if (Sep > 0)
                Strings->Add(EntryName(Line, Sep));
        }
    }
}

void TMemIniFile::ReadSections(TStrings* Strings)
{
    const UpdateScope<TStrings> Update(Strings);
    Strings->Clear();
    // Names come in file order, and a repeated section is listed once for each of its headers.
    for (int I = 0; I < FSections.Count(); ++I)
        Strings->Add(FSections.Strings(I));
}

void TMemIniFile::ReadSectionValues(const AnsiString& Section, TStrings* Strings)
{
    const UpdateScope<TStrings> Update(Strings);
    Strings->Clear();
    if (const IniSectionLines* Lines = FindSection(Section)) {
        for (int I = 0; I < Lines->Count(); ++I) {
            const AnsiString Line = Lines->Strings(I);
            const AnsiString T = Trim(Line);
            if (T.IsEmpty() || T[1] == ';')
                continue;
            const int Sep = EntrySeparator(Line);
            // Entries come back with the spacing around '=' removed ("a = 1" becomes "a=1"); lines
            // without '=' come back trimmed.
            Strings->Add(Sep > 0 ? EntryName(Line, Sep) + "=" + EntryValue(Line, Sep) : T);
        }
    }
}

void TMemIniFile::EraseSection(const AnsiString& Section)
{
    // Every section of the name goes: erasing only the first would bring a
    // repeated section's values back into view.
    for (int I = FSections.IndexOf(Section); I >= 0; I = FSections.IndexOf(Section)) {
        // The lines object is freed before its slot goes, since FSections holds only the pointer;
        // the search runs again after each removal because the indexes shift.
        delete FSections.Objects(I);
        FSections.Delete(I);
    }
}

void TMemIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident)
{
    if (IniSectionLines* Lines = FindSection(Section)) {
        const int I = FindEntry(*Lines, Ident);
        // Only the first line of that name is removed; a repeated name shows its next line
        // afterwards.
        if (I >= 0)
            Lines->Delete(I);
    }
}

void TMemIniFile::GetStrings(TStrings* List)
{
    const UpdateScope<TStrings> Update(List);
    // Lines are appended and List is not cleared first, so a caller wanting exactly the file's
    // text passes an empty list.
    List->AddStrings(&FLeading);
    for (int I = 0; I < FSections.Count(); ++I) {
        auto* Lines = static_cast<IniSectionLines*>(FSections.Objects(I));
        // Headers read from the file keep their original spacing, so "[ A ]" is written back as it
        // was read.
        List->Add(Lines->Header);
        List->AddStrings(Lines);
    }
}

void TMemIniFile::SetStrings(TStrings* List)
{
    // All previous content, including FLeading, is dropped before the new text is parsed.
    Clear();
    IniSectionLines* Current = nullptr;
    for (int I = 0; I < List->Count(); ++I) {
        const AnsiString Line = List->Strings(I);
        const AnsiString S = Trim(Line);
        // Any trimmed line that starts with '[' and ends with ']' is a header; "[ A ]" names
        // section "A" and "[]" names a section with an empty name.
        if (!S.IsEmpty() && S[1] == '[' && S[S.Length()] == ']') {
            Current = AddSection(Trim(Copy(S, 2, S.Length() - 2)));
            Current->Header = Line;
        } else if (Current) {
            Current->Add(Line);
        } else {
            // Lines before the first header go to FLeading, which GetStrings writes out first.
            FLeading.Add(Line);
        }
    }
}

void TMemIniFile::Rename(const AnsiString& FileName, bool Reload)
{
    // Without Reload the current content is kept and goes to the new name at the next UpdateFile.
    FFileName = FileName;
    if (Reload)
        LoadValues();
}
