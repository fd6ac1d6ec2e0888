/*
 * Keeps the exception-log options of one module and moves them along two routes: a versioned
 * binary block and a text file of "Name = value" lines. SaveToStream and ReadFields write and read
 * the same fields in the same order, each guarded by the format version V, so a field added in a
 * later format is skipped for older blocks; Assign and SameAs reuse the current block to copy and
 * compare. The setters report through Changed, which notifies only when NotifyOnChange is set and
 * UpdateCount is below 1, so bulk work keeps the count raised and calls Changed once at the end.
 * ReadOptionsText parses an options file line by line and applies each value through the
 * OptionFields table or, for Text.N names, SetCustomText.
 */
#include "exceptionlog/ModuleOptions.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char SAssignNil[] = "Impossible to assign nil as TRazuroModuleOptions";
const char SDefaultSmtpFrom[] = "pricetags@localhost";
const char SDefaultFreezeMessage[] = "The application seems to be frozen.";

// One default per custom text, in the index order CustomTexts uses; SetDefaults copies them all
// and DefaultCustomText hands out one.
constexpr const char* DefaultTexts[CustomTextCount] = {
    "Information.", "Question.", "Error.",
    ("An error has occurred during program execution.\r\n"
     "Please read the following information for further details."),
    "General", "General Information", "Call Stack", "Call Stack Information", "Modules",
    "Modules Information", "CPU", "CPU Information", "Other", "Other Information", "&OK",
    "&Terminate", "&Restart", "&Details", "&Send this error via Internet",
    "&Attach a Screenshot image", "&Copy to Clipboard", "Go to the Support Page",
    "Application", "Start Date", "Name/Description", "Version Number", "Parameters",
    "Compilation Date", "Exception", "Date", "Address", "Module", "Type", "Message",
    "Active Controls", "Form Class", "Form Text", "Control Class", "Control Text", "Computer",
    "Name", "User", "Total Memory", "Free Memory", "Total Disk", "Free Disk", "System Up Time",
    "Processor", "Display Mode", "Operating System", "Type", "Build #", "Update", "Language",
    "Network", "IP Address", "Submask", "Gateway", "DNS 1", "DNS 2", "DHCP",
    "Custom Information", "Address", "Module", "Unit", "Class", "Procedure/Method", "Line",
    "Main", "Exception Thread", "Running Thread", "Calling Thread", "ID", "Priority", "Class",
    "Send.", "Message", "Resolving DNS...", "Connecting with server...",
    "Connected with server.", "Sending message...", "Request",
    "Please describe the steps to reproduce the error:", "&OK", "Handle", "Name",
    "Description", "Version", "Size", "Modified", "Path", "Registers", "Stack", "Memory Dump",
    "The message was sent successfully.", "Sorry, sending the message didn't work.",
};

// ---- stream primitives ---------------------------------------------------------

void WriteBytes(TStream* S, const void* P, int N)
{
    S->WriteBuffer(P, N);
}

// Writes V little-endian, lowest byte first, whatever the host byte order: a uint16_t 0x0051 goes
// out as the bytes 51 00.
template <class T>
void WriteInt(TStream* S, T V)
{
    uint8_t B[sizeof(T)];
    for (size_t I = 0; I < sizeof(T); ++I)
        B[I] = uint8_t(uint64_t(V) >> (8 * I));
    WriteBytes(S, B, int(sizeof(T)));
}

// Reads sizeof(T) bytes lowest first and converts the assembled value to T; for a signed T the
// bytes FF FF FF FF come back as -1.
template <class T>
T ReadInt(TStream* S)
{
    uint8_t B[sizeof(T)];
    S->ReadBuffer(B, int(sizeof(T)));
    uint64_t V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        V |= uint64_t(B[I]) << (8 * I);
    return static_cast<T>(V);
}

// One byte, 1 or 0; on reading, any non-zero byte counts as true.
void WriteBool(TStream* S, bool V) { WriteInt<uint8_t>(S, V ? 1 : 0); }
bool ReadBool(TStream* S) { return ReadInt<uint8_t>(S) != 0; }

// Stores a uint32_t length and then the bytes, each XORed with OptionsStringKey; ReadStr applies
// the same XOR, which restores them.
void WriteStr(TStream* S, const AnsiString& Value)
{
    // Works on a copy, so the caller's text keeps its line break and is not XORed.
    AnsiString V = Value;
    // A text whose only line break ends it is stored without it.
    if (V.Length() >= 2 && V.Pos("\r\n") == V.Length() - 1)
        V.SetLength(V.Length() - 2);
    // Example: "Done.\r\n" is stored with length 5, while "a\r\nb\r\n" keeps both breaks because
    // Pos finds the first one.
    WriteInt<uint32_t>(S, uint32_t(V.Length()));
    for (int I = 1; I <= V.Length(); ++I)
        V[I] = char(uint8_t(V[I]) ^ OptionsStringKey);
    // An empty text is stored as the length 0 alone.
    if (V.Length() > 0)
        WriteBytes(S, V.Data(), V.Length());
}

// Bytes from the current position to the end: the bound that the read checks use.
Int64 BytesLeft(TStream* S)
{
    return S->Size() - S->Position();
}

AnsiString ReadStr(TStream* S)
{
    const uint32_t Len = ReadInt<uint32_t>(S);
    // The length is checked against the data before anything is allocated.
    if (Int64(Len) > BytesLeft(S))
        throw EReadError("Stream read error");
    // Sized first, then filled in place and un-XORed byte by byte with 1-based indexes.
    AnsiString V;
    V.SetLength(int(Len));
    if (Len > 0)
        S->ReadBuffer(V.Data(), int(Len));
    for (int I = 1; I <= V.Length(); ++I)
        V[I] = char(uint8_t(V[I]) ^ OptionsStringKey);
    return V;
}

// Sets or clears one bit and leaves the rest: bit 3 on 0x10 gives 0x18, and clearing it again
// gives 0x10.
void SetBit(Byte& Set, int Bit, bool On)
{
    Set = On ? Byte(Set | (1u << Bit)) : Byte(Set & ~(1u << Bit));
}

void SetBit16(Word& Set, int Bit, bool On)
{
    Set = On ? Word(Set | (1u << Bit)) : Word(Set & ~(1u << Bit));
}

// Formats below 500 stored 32 field flags; the current set dropped the
// flags at these positions and closed up the rest.
constexpr bool OldFlagDropped(int Bit)
{
    // Nine old positions are dropped: 4, 20 to 22 and 27 to 31.
    return Bit == 4 || (Bit >= 20 && Bit <= 22) || (Bit >= 27 && Bit <= 31);
}

// Maps an old 32-flag set to the current layout by copying the bits in order and skipping the
// dropped ones, so old bit 5 becomes bit 4 and old bit 23 becomes bit 19; the 23 kept old bits
// fill positions 0 to 22.
uint64_t RepackOldLogFields(uint32_t Old, uint64_t Before)
{
    // Bits 32 to 39 of Before join the old flags and, with nothing dropped among them, land on
    // positions 23 to 30; the result has nothing above bit 30.
    const uint64_t Merged = (Before & (uint64_t(0xFF) << 32)) | Old;
    uint64_t Result = 0;
    int To = 0;
    for (int From = 0; From < 40; ++From) {
        if (From < 32 && OldFlagDropped(From))
            continue;
        if ((Merged >> From) & 1)
            Result |= uint64_t(1) << To;
        ++To;
    }
    return Result;
}

// The inverse walk for writing old formats: current bits 0 to 22 go back to the 23 kept old
// positions, the dropped positions are written as 0, and current bits from 23 up are not written.
uint32_t UnpackToOldLogFields(uint64_t Fields)
{
    uint32_t Old = 0;
    int From = 0;
    for (int To = 0; To < 32; ++To) {
        if (OldFlagDropped(To))
            continue;
        if ((Fields >> From) & 1)
            Old |= uint32_t(1) << To;
        ++From;
    }
    return Old;
}

// All 40 flags on, matching the five bytes that formats from 500 on store.
constexpr uint64_t AllLogFields = (uint64_t(1) << 40) - 1;

}  // namespace

// An index outside the table gives an empty text.
AnsiString DefaultCustomText(int Index)
{
    return Index >= 0 && Index < CustomTextCount ? AnsiString(DefaultTexts[Index]) : AnsiString();
}

// The page the HTML report is set into; the <%HTML_TAG%> placeholder sits inside a single table
// cell.
AnsiString DefaultHTMLLayout()
{
    return "<html>\r\n"
           "  <head>\r\n"
           "  </head>\r\n"
           "  <body TopMargin=10 LeftMargin=10>\r\n"
           "    <table width=\"100%\" border=\"0\">\r\n"
           "      <tr>\r\n"
           "        <td nowrap>\r\n"
           "          <font face=\"Lucida Console, Courier\" size=\"2\">\r\n"
           "            <%HTML_TAG%>\r\n"
           "          </font>\r\n"
           "        </td>\r\n"
           "      </tr>\r\n"
           "    </table>\r\n"
           "  </body>\r\n"
           "</html>";
}

// The first format version that stores custom text Index, with 0 meaning every format; both stream
// directions skip a text for blocks older than its version. For example, text 17 is stored from
// 420 on, text 80 from 450 on and text 58 from 500 on.
Word CustomTextSince(int Index)
{
    switch (Index) {
    case 17: return 420;
    case 16: return 421;
    case 8: case 9: case 10: case 11: case 18: case 19: case 20: case 26: case 41: case 52:
    case 90: case 91: case 92: case 93:
        return 450;
    case 12: case 13: case 21: case 27: case 46: case 47: case 48: case 89: case 94: case 95:
        return 500;
    default:
        break;
    }
    if (Index >= 75 && Index <= 88)
        return 450;
    if ((Index >= 54 && Index <= 61) || (Index >= 68 && Index <= 74))
        return 500;
    return 0;
}

PRICETAGS_DEFINE_CLASS(TRazuroModuleOptions)

TRazuroModuleOptions::TRazuroModuleOptions(const AnsiString& AModuleName, bool ANotifyOnChange)
    : NotifyOnChange(ANotifyOnChange), ModuleName(AModuleName),
      FilterClasses(std::make_unique<TStringList>()),
      FilterMessages(std::make_unique<TStringList>())
{
    // Fills every field before any read; the EndUpdate closing SetDefaults runs Changed, which
    // notifies only when NotifyOnChange is set.
    SetDefaults();
    // The count starts at 0 whatever the update pair in SetDefaults left, so the new object
    // reports changes.
    UpdateCount = 0;
}

TRazuroModuleOptions::~TRazuroModuleOptions() = default;

// Changed then notifies only once the count has dropped below 1, so an EndUpdate that leaves an
// outer update open stays silent.
void TRazuroModuleOptions::EndUpdate()
{
    --UpdateCount;
    Changed();
}

// Held back while UpdateCount is 1 or more, and always when NotifyOnChange is false.
void TRazuroModuleOptions::Changed()
{
    // The options of other modules are published by their own copy of the
    // subsystem; on Linux there is one copy, so the name test is not needed.
    if (UpdateCount < 1 && NotifyOnChange)
        OptionsChanged();
}

void TRazuroModuleOptions::SetActivate(bool Value)
{
    FActivate = Value;
    Changed();
}

void TRazuroModuleOptions::SetFreezeActive(bool Value)
{
    FFreezeActive = Value;
    Changed();
}

void TRazuroModuleOptions::SetErrorsNumberToSave(Integer Value)
{
    // A limit below 1 would make the log delete from an empty list.
    ErrorsNumberToSave = Value < 1 ? 1 : Value;
    Changed();
}

// Index is a flag position in LogFields, as the GeneralField indexes are; one bit is set or
// cleared and a change is reported.
void TRazuroModuleOptions::SetLogField(int Index, bool Value)
{
    if (Value)
        LogFields |= uint64_t(1) << Index;
    else
        LogFields &= ~(uint64_t(1) << Index);
    Changed();
}

AnsiString TRazuroModuleOptions::GetCustomText(int Index) const
{
    return Index >= 0 && Index < CustomTextCount ? CustomTexts[size_t(Index)] : AnsiString();
}

void TRazuroModuleOptions::SetCustomText(int Index, const AnsiString& Value)
{
    // Indexes outside 0..CustomTextCount-1 are ignored without a change notice.
    if (Index < 0 || Index >= CustomTextCount)
        return;
    CustomTexts[size_t(Index)] = Value;
    Changed();
}

// Resets every streamed field, both filter lists and FActivate by direct assignment between
// BeginUpdate and EndUpdate, so the only notice is the Changed call made by EndUpdate.
void TRazuroModuleOptions::SetDefaults()
{
    BeginUpdate();
    SmtpFrom = SDefaultSmtpFrom;
    SmtpHost = SmtpUserID = SmtpPassword = AnsiString();
    SmtpPort = 25;
    TerminateAction = 1;
    FFreezeActive = false;
    FreezeTimeout = 60;
    FreezeMessage = SDefaultFreezeMessage;
    // All 40 field flags on.
    LogFields = AllLogFields;
    FilterClasses->Clear();
    FilterMessages->Clear();
    for (int I = 0; I < CustomTextCount; ++I)
        CustomTexts[size_t(I)] = DefaultTexts[I];
    LegacyFlag = false;
    UseFilters = true;
    SkipLogAttachment = false;
    ErrorsLimitActive = true;
    SaveLogFile = true;
    LogOptions = 0x30;
    SendOptions = 0x0051;
    DialogStyle = 0;
    ErrorsNumberToSave = 32;
    ErrorsLimit = 3;
    OutputPath = EmailAddresses = EmailSubject = EmailMessage = AnsiString();
    EmailSendMode = 0;
    WebSendMode = 0;
    AttachedFiles = AnsiString();
    ExceptionDialogOptions = 0x1F;
    AutoCloseDialogSecs = 0;
    SupportURL = AnsiString();
    HTMLLayout = DefaultHTMLLayout();
    TerminateActionOnBurst = 1;
    BurstCount = 10;
    BurstMinutes = 1;
    CallStackOptions = 0x0F;
    BehaviourOptions = 0x30;
    WebURL = AnsiString();
    WebPort = 0;
    WebCredentialA = WebCredentialB = AnsiString();
    FActivate = true;
    EndUpdate();
}

// Copies by writing Source as a current-format block and reading it back, so each streamed field
// arrives as the stream keeps it; a text whose only line break ends it arrives without that break.
void TRazuroModuleOptions::Assign(const TRazuroModuleOptions* Source)
{
    if (!Source)
        throw Exception(SAssignNil);
    TMemoryStream S;
    Source->SaveToStream(&S);
    S.SetPosition(0);
    BeginUpdate();
    // The Changed call made by LoadFromStream falls inside the open update and stays silent;
    // EndUpdate gives the single notice.
    LoadFromStream(&S, CurrentDataVersion);
    // Not streamed, but part of the options all the same.
    FActivate = Source->FActivate;
    EndUpdate();
}

// Equal when both current-format blocks match byte for byte. FActivate and UpdateCount are not
// streamed, so they do not count, and texts that differ only by a lone final line break compare
// equal.
bool TRazuroModuleOptions::SameAs(const TRazuroModuleOptions& Other) const
{
    TMemoryStream A, B;
    SaveToStream(&A);
    Other.SaveToStream(&B);
    return A.Size() == B.Size() && std::memcmp(A.Memory(), B.Memory(), size_t(A.Size())) == 0;
}

void TRazuroModuleOptions::SaveToStream(TStream* Stream) const
{
    SaveToStream(Stream, CurrentDataVersion);
}

// Writes the layout of format V; the field order and every version test must match ReadFields
// exactly, or each later field is read from the wrong bytes.
void TRazuroModuleOptions::SaveToStream(TStream* S, Word V) const
{
    WriteBool(S, LegacyFlag);
    WriteBool(S, UseFilters);
    WriteInt<uint8_t>(S, LogOptions);
    if (V < 500) {
        // Formats 450 to 499 store bit 0 of ExceptionDialogOptions as it is; formats below 450
        // store its inverse.
        const bool Ask = ExceptionDialogOptions & 1;
        WriteBool(S, V < 450 ? !Ask : Ask);
    }
    WriteBool(S, SkipLogAttachment);
    // Three SendOptions bits in the order 2, 4, 0, which ReadFields expects.
    if (V >= 450 && V < 500) {
        WriteBool(S, SendOptions & 0x04);
        WriteBool(S, SendOptions & 0x10);
        WriteBool(S, SendOptions & 0x01);
    }
    if (V >= 401) {
        WriteBool(S, SaveLogFile);
        WriteInt<uint8_t>(S, DialogStyle);
    }
    if (V >= 403 && V < 500)
        WriteBool(S, ExceptionDialogOptions & 0x80);
    if (V >= 420) {
        WriteBool(S, FFreezeActive);
        // Format 420 stores milliseconds, so 60 seconds is written as 60000.
        WriteInt<int32_t>(S, V < 421 ? FreezeTimeout * 1000 : FreezeTimeout);
        WriteStr(S, FreezeMessage);
    }
    if (V >= 450)
        WriteStr(S, SmtpFrom);
    if (V >= 420)
        WriteStr(S, SmtpHost);
    if (V >= 450)
        WriteInt<uint16_t>(S, SmtpPort);
    if (V >= 421) {
        WriteStr(S, SmtpUserID);
        WriteStr(S, SmtpPassword);
        WriteInt<uint8_t>(S, TerminateAction);
    }
    WriteBool(S, ErrorsLimitActive);
    WriteInt<int32_t>(S, ErrorsNumberToSave);
    WriteInt<int32_t>(S, ErrorsLimit);
    WriteStr(S, EmailAddresses);
    WriteStr(S, EmailSubject);
    // Formats below 450 know only off and on, so any non-zero mode is written as 1.
    WriteInt<uint8_t>(S, V < 450 ? uint8_t(EmailSendMode != 0) : EmailSendMode);
    if (V < 500) {
        WriteInt<uint32_t>(S, UnpackToOldLogFields(LogFields));
        if (V < 450)
            WriteInt<uint8_t>(S, 0);
    } else {
        // Five bytes, lowest first: LogFields bits 0 to 39.
        for (int I = 0; I < 5; ++I)
            WriteInt<uint8_t>(S, uint8_t(LogFields >> (8 * I)));
    }
    WriteStr(S, OutputPath);
    if (V >= 500) {
        WriteInt<uint8_t>(S, WebSendMode);
        WriteStr(S, WebURL);
        WriteStr(S, WebCredentialB);
        WriteStr(S, WebCredentialA);
        WriteInt<int32_t>(S, WebPort);
        WriteStr(S, AttachedFiles);
        WriteInt<uint16_t>(S, SendOptions);
        WriteInt<uint8_t>(S, ExceptionDialogOptions);
        WriteInt<int32_t>(S, AutoCloseDialogSecs);
        WriteStr(S, SupportURL);
        WriteStr(S, HTMLLayout);
        WriteInt<uint8_t>(S, CallStackOptions);
        WriteInt<uint8_t>(S, BehaviourOptions);
        WriteInt<uint8_t>(S, TerminateActionOnBurst);
        WriteInt<int32_t>(S, BurstCount);
        WriteInt<int32_t>(S, BurstMinutes);
    }
    // The two lists are written as pairs and the shorter one is padded with empty texts, so both
    // come back with N entries.
    const int N = std::max(FilterClasses->Count(), FilterMessages->Count());
    WriteInt<uint32_t>(S, uint32_t(N));
    for (int I = 0; I < N; ++I) {
        WriteStr(S, I < FilterClasses->Count() ? FilterClasses->Strings(I) : AnsiString());
        WriteStr(S, I < FilterMessages->Count() ? FilterMessages->Strings(I) : AnsiString());
    }
    WriteStr(S, EmailMessage);
    // Only the texts the format knows, in index order.
    for (int I = 0; I < CustomTextCount; ++I)
        if (V >= CustomTextSince(I))
            WriteStr(S, CustomTexts[size_t(I)]);
}

void TRazuroModuleOptions::LoadFromStream(TStream* S, Word V)
{
    // Notifications wait until the whole stream is read; a stream that
    // fails half-way notifies nobody.
    struct UpdateScope {
        TRazuroModuleOptions& O;
        explicit UpdateScope(TRazuroModuleOptions& AO) : O(AO) { ++O.UpdateCount; }
        ~UpdateScope() { --O.UpdateCount; }
    };
    {
        // The scope's destructor lowers the count even when ReadFields throws; fields read before
        // the failure keep their new values.
        const UpdateScope Scope(*this);
        ReadFields(S, V);
    }
    // One notice for the whole block, reached only when ReadFields returned.
    Changed();
}

// Reads the layout SaveToStream writes for format V; anything that format lacks keeps its current
// value, including the bits of ExceptionDialogOptions and SendOptions that it does not store.
void TRazuroModuleOptions::ReadFields(TStream* S, Word V)
{
    LegacyFlag = ReadBool(S);
    UseFilters = ReadBool(S);
    LogOptions = ReadInt<uint8_t>(S);
    if (V < 500) {
        const bool B = ReadBool(S);
        // Before 450 the stored flag is the inverse of bit 0; the other bits are left alone.
        SetBit(ExceptionDialogOptions, 0, V < 450 ? !B : B);
    }
    SkipLogAttachment = ReadBool(S);
    if (V >= 450 && V < 500) {
        // Bits 2, 4 and 0, in the order SaveToStream writes them.
        SetBit16(SendOptions, 2, ReadBool(S));
        SetBit16(SendOptions, 4, ReadBool(S));
        SetBit16(SendOptions, 0, ReadBool(S));
    }
    if (V >= 401) {
        SaveLogFile = ReadBool(S);
        DialogStyle = ReadInt<uint8_t>(S);
    }
    if (V >= 403 && V < 500)
        SetBit(ExceptionDialogOptions, 7, ReadBool(S));
    if (V >= 420) {
        FFreezeActive = ReadBool(S);
        FreezeTimeout = ReadInt<int32_t>(S);
        // Blocks of format 420 kept the time-out in milliseconds; from 421
        // on it is seconds.
        if (V < 421)
            FreezeTimeout /= 1000;
        FreezeMessage = ReadStr(S);
    }
    if (V >= 450)
        SmtpFrom = ReadStr(S);
    if (V >= 420)
        SmtpHost = ReadStr(S);
    if (V >= 450)
        SmtpPort = ReadInt<uint16_t>(S);
    if (V >= 421) {
        SmtpUserID = ReadStr(S);
        SmtpPassword = ReadStr(S);
        TerminateAction = ReadInt<uint8_t>(S);
    }
    ErrorsLimitActive = ReadBool(S);
    // Clamped here, not only in the setter: a block with 0 or a negative
    // count must not reach the log, which deletes while Count >= limit.
    const int32_t ToSave = ReadInt<int32_t>(S);
    ErrorsNumberToSave = ToSave < 1 ? 1 : ToSave;
    ErrorsLimit = ReadInt<int32_t>(S);
    EmailAddresses = ReadStr(S);
    EmailSubject = ReadStr(S);
    EmailSendMode = ReadInt<uint8_t>(S);
    // An old "on" becomes mode 1 without an SMTP host and mode 2 with one; SmtpHost was read above
    // for formats from 420 on and keeps its current value for older ones.
    if (V < 450 && EmailSendMode != 0)
        EmailSendMode = SmtpHost.IsEmpty() ? 1 : 2;
    if (V < 500) {
        // The old 32 flags are mapped to the current layout, and bits 32 to 39 of the current
        // LogFields take part as RepackOldLogFields shows.
        LogFields = RepackOldLogFields(ReadInt<uint32_t>(S), LogFields);
        if (V < 450)
            (void)ReadInt<uint8_t>(S);
    } else {
        // From format 500 on, the 40 stored bits replace LogFields outright.
        uint64_t F = 0;
        for (int I = 0; I < 5; ++I)
            F |= uint64_t(ReadInt<uint8_t>(S)) << (8 * I);
        LogFields = F;
    }
    OutputPath = ReadStr(S);
    if (V >= 500) {
        WebSendMode = ReadInt<uint8_t>(S);
        WebURL = ReadStr(S);
        WebCredentialB = ReadStr(S);
        WebCredentialA = ReadStr(S);
        WebPort = ReadInt<int32_t>(S);
        AttachedFiles = ReadStr(S);
        SendOptions = ReadInt<uint16_t>(S);
        ExceptionDialogOptions = ReadInt<uint8_t>(S);
        AutoCloseDialogSecs = ReadInt<int32_t>(S);
        SupportURL = ReadStr(S);
        HTMLLayout = ReadStr(S);
        CallStackOptions = ReadInt<uint8_t>(S);
        BehaviourOptions = ReadInt<uint8_t>(S);
        TerminateActionOnBurst = ReadInt<uint8_t>(S);
        BurstCount = ReadInt<int32_t>(S);
        BurstMinutes = ReadInt<int32_t>(S);
    }
    const uint32_t N = ReadInt<uint32_t>(S);
    // Each pair takes at least its two lengths.
    if (Int64(N) > BytesLeft(S) / 8)
        throw EReadError("Stream read error");
    // Cleared only after the count check, so a block that fails it leaves the filters as they
    // were.
    FilterClasses->Clear();
    FilterMessages->Clear();
    for (uint32_t I = 0; I < N; ++I) {
        FilterClasses->Add(ReadStr(S));
        FilterMessages->Add(ReadStr(S));
    }
    EmailMessage = ReadStr(S);
    for (int I = 0; I < CustomTextCount; ++I)
        if (V >= CustomTextSince(I))
            CustomTexts[size_t(I)] = ReadStr(S);
}

// ---- options files ---------------------------------------------------------------

namespace {

/// How a value of an options file is stored: its field and its kind.
struct OptionField {
    const char* Name;
    // Decides how ApplyOption checks the value before Set runs.
    enum Kind { Text, Number, Flag } Type;
    /// Number: the range of the field; Flag: the bit (Min) of the set.
    int64_t Min;
    int64_t Max;
    // Applies a checked value: Text fields use the decoded text and get Number 0, Number fields
    // get the parsed number, and Flag fields get 1 for yes and 0 for no.
    void (*Set)(TRazuroModuleOptions& O, const AnsiString& Text, int64_t Value);
};

// The fields a program's builder sets for a shop: sending, what the window
// offers, hang detection. Numbers are decimal or "0x" hexadecimal; the
// sets of flags are also given whole by their field names.
const OptionField OptionFields[] = {
    {"EmailSendMode", OptionField::Number, 0, 3,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.EmailSendMode = Byte(V); }},
    {"EmailAddresses", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.EmailAddresses = T; }},
    {"EmailSubject", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.EmailSubject = T; }},
    {"EmailMessage", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.EmailMessage = T; }},
    {"SmtpFrom", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.SmtpFrom = T; }},
    {"SmtpHost", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.SmtpHost = T; }},
    {"SmtpPort", OptionField::Number, 0, 65535,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.SmtpPort = Word(V); }},
    {"SmtpUserID", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.SmtpUserID = T; }},
    {"SmtpPassword", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.SmtpPassword = T; }},
    {"WebSendMode", OptionField::Number, 0, 3,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.WebSendMode = Byte(V); }},
    {"WebURL", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.WebURL = T; }},
    {"WebPort", OptionField::Number, 0, 65535,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.WebPort = Integer(V); }},
    {"WebUserID", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.WebCredentialA = T; }},
    {"WebPassword", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.WebCredentialB = T; }},
    {"SupportURL", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.SupportURL = T; }},
    {"AttachScreenshot", OptionField::Flag, 0x10, 0,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { SetBit16(O.SendOptions, 4, V); }},
    {"AskReproduceSteps", OptionField::Flag, 0x02, 0,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { SetBit(O.LogOptions, 1, V); }},
    {"ShowCopyToClipboard", OptionField::Flag, 0x08, 0,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) {
         // Sets bit 3 only; a later ExceptionDialogOptions line replaces the whole set, this bit
         // included, because lines apply in file order.
         SetBit(O.ExceptionDialogOptions, 3, V);
     }},
    {"SendOptions", OptionField::Number, 0, 0xFFFF,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.SendOptions = Word(V); }},
    {"LogOptions", OptionField::Number, 0, 0xFF,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.LogOptions = Byte(V); }},
    {"ExceptionDialogOptions", OptionField::Number, 0, 0xFF,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) {
         // Assigns the field directly with no Changed call, as most entries here do; only
         // SetFreezeActive below and SetCustomText report a change.
         O.ExceptionDialogOptions = Byte(V);
     }},
    {"BehaviourOptions", OptionField::Number, 0, 0xFF,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.BehaviourOptions = Byte(V); }},
    {"AutoCloseDialogSecs", OptionField::Number, 0, 86400,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) {
         // The upper bound of 86400 is one day in seconds.
         O.AutoCloseDialogSecs = Integer(V);
     }},
    {"ErrorsLimit", OptionField::Number, 0, 1000000,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.ErrorsLimit = Integer(V); }},
    {"TerminateAction", OptionField::Number, 0, 1,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) { O.TerminateAction = Byte(V); }},
    {"FreezeTimeout", OptionField::Number, 0, 86400,
     [](TRazuroModuleOptions& O, const AnsiString&, int64_t V) {
         O.FreezeTimeout = Integer(V);
         // Any positive time-out also switches hang detection on, and 0 switches it off, through
         // the setter, so this entry reports a change.
         O.SetFreezeActive(V > 0);
     }},
    {"FreezeMessage", OptionField::Text, 0, 0,
     [](TRazuroModuleOptions& O, const AnsiString& T, int64_t) { O.FreezeMessage = T; }},
};

// Throws EConvertError with "file:line: reason"; being noreturn, the checks that call it need no
// return after the call.
[[noreturn]] void OptionsFileError(const AnsiString& FileName, int Line, const AnsiString& Why)
{
    throw EConvertError(FileName + ":" + IntToStr(Line) + ": " + Why);
}

/// A decimal or "0x" hexadecimal number; false for anything else.
bool ParseOptionNumber(const std::string& S, int64_t& Value)
{
    // Hex needs at least one digit after "0x"; "0x" alone takes the decimal path and fails on the
    // 'x'.
    const bool Hex = S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X');
    const std::string Digits = Hex ? S.substr(2) : S;
    // At most 12 digits, so even 12 hex digits (below 2^48) fit in int64_t; empty text, signs and
    // blanks are rejected.
    if (Digits.empty() || Digits.size() > 12)
        return false;
    Value = 0;
    for (const char C : Digits) {
        const int D = C >= '0' && C <= '9'   ? C - '0'
                      : Hex && C >= 'a' && C <= 'f' ? C - 'a' + 10
                      : Hex && C >= 'A' && C <= 'F' ? C - 'A' + 10
                                                    : -1;
        if (D < 0)
            return false;
        // Example: "0x1F" gives 1*16+15 = 31.
        Value = Value * (Hex ? 16 : 10) + D;
    }
    return true;
}

std::string TrimBlanks(const std::string& S)
{
    // Blanks are space, tab and CR, so files with CRLF line ends read like LF ones.
    const size_t First = S.find_first_not_of(" \t\r");
    if (First == std::string::npos)
        return std::string();
    return S.substr(First, S.find_last_not_of(" \t\r") - First + 1);
}

/// The value's text: "\n" stands for a line break, "\\" for a backslash.
AnsiString OptionText(const std::string& Value)
{
    std::string Out;
    for (size_t I = 0; I < Value.size(); ++I) {
        // Example: the value a\nb becomes "a", CRLF, "b"; any other backslash is kept as it is.
        if (Value[I] == '\\' && I + 1 < Value.size() && Value[I + 1] == 'n') {
            Out += "\r\n";
            ++I;
        } else if (Value[I] == '\\' && I + 1 < Value.size() && Value[I + 1] == '\\') {
            Out += '\\';
            ++I;
        } else {
            Out += Value[I];
        }
    }
    // The file's text is taken as UTF-8 and converted to AnsiString.
    return AnsiString::FromUtf8(Out.c_str());
}

void ApplyOption(TRazuroModuleOptions& O, const std::string& Name, const std::string& Value,
                 const AnsiString& FileName, int Line)
{
    const AnsiString NameText = AnsiString::FromUtf8(Name.c_str());
    // Text.N sets custom text N, and N may be hex, so Text.0x10 is text 16; ParseOptionNumber
    // gives no negatives, so only the upper bound needs a test.
    if (Name.rfind("Text.", 0) == 0) {
        int64_t Index = -1;
        if (!ParseOptionNumber(Name.substr(5), Index) || Index >= CustomTextCount)
            OptionsFileError(FileName, Line, "no text '" + NameText + "' (Text.0 to Text.95)");
        O.SetCustomText(int(Index), OptionText(Value));
        return;
    }
    // Names match exactly, case included.
    const auto* Field = std::find_if(std::begin(OptionFields), std::end(OptionFields),
                                     [&](const OptionField& F) { return Name == F.Name; });
    if (Field == std::end(OptionFields))
        OptionsFileError(FileName, Line, "unknown option '" + NameText + "'");
    const AnsiString ValueText = OptionText(Value);
    int64_t Number = 0;
    switch (Field->Type) {
    case OptionField::Text:
        break;
    case OptionField::Number:
        // Example: SmtpPort = 70000 fails with the range 0 to 65535 in the message.
        if (!ParseOptionNumber(Value, Number) || Number < Field->Min || Number > Field->Max)
            OptionsFileError(FileName, Line,
                             NameText + " takes a number from " + IntToStr(Field->Min) + " to " +
                                 IntToStr(Field->Max) + ", not '" + ValueText + "'");
        break;
    case OptionField::Flag:
        // Only the lower-case words yes and no are accepted.
        if (Value != "yes" && Value != "no")
            OptionsFileError(FileName, Line, NameText + " takes yes or no, not '" + ValueText + "'");
        Number = Value == "yes";
        break;
    }
    Field->Set(O, ValueText, Number);
}

}  // namespace

// Splits Text on LF and numbers the lines from 1 for messages; blank lines and lines starting with
// # are skipped. Each other line applies at once, so the first bad line throws with the lines
// before it already applied.
void ReadOptionsText(TRazuroModuleOptions& Options, const std::string& Text,
                     const AnsiString& FileName)
{
    size_t Start = 0;
    for (int Line = 1; Start < Text.size(); ++Line) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        const std::string Row = TrimBlanks(Text.substr(Start, End - Start));
        // Moves past the LF; the last line need not end with one.
        Start = End + 1;
        if (Row.empty() || Row[0] == '#')
            continue;
        // The first = splits the line, so a value may itself contain =.
        const size_t Eq = Row.find('=');
        if (Eq == std::string::npos)
            OptionsFileError(FileName, Line, "a line is \"Name = value\"");
        ApplyOption(Options, TrimBlanks(Row.substr(0, Eq)), TrimBlanks(Row.substr(Eq + 1)),
                    FileName, Line);
    }
}
