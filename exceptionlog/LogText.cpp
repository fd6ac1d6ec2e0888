/*
 * Builds the text of an exception report and its pieces. BuildReportText fills a TLogItem with one
 * numbered line per General field, and Format aligns each section and drops the ones with no
 * visible field. The call stack, modules and CPU parts follow, each drawn as a fixed-width text
 * table from ReportData, with titles and headers taken from the module options by text index. Free
 * helpers format hex numbers, mail-style dates, up-times and exception texts, and
 * ExceptionFilterIndex finds the first filter class an exception matches.
 */
#include "exceptionlog/LogText.h"

#include "exceptionlog/ModuleOptions.h"
#include "exceptionlog/ProcessHelpers.h"

#include "platform/classes/Strings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const char CRLF[] = "\r\n";

// Sunday comes first because MailDateText indexes this array with DayOfWeek minus one.
const char* const DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Option texts of the report, by index.
enum ReportText {
    // Indices of option texts, passed to GetCustomText. rtAddress and rtHandle are bases: the six
    // call-stack headers and the seven module headers are read at consecutive indices from them.
    rtApplication = 22, rtException = 28, rtActiveControls = 34, rtComputer = 39,
    rtOperatingSystem = 49, rtNetwork = 54,
    rtCallStackInfo = 7, rtModulesInfo = 9,
    rtAddress = 62, rtMain = 68, rtExceptionThread = 69, rtRunningThread = 70,
    rtCallingThread = 71, rtID = 72, rtPriority = 73, rtClass = 74,
    rtHandle = 84, rtRegisters = 91, rtStack = 92, rtMemoryDump = 93,
};

// Each General field's label text and the section it opens (or -1).
struct FieldLayout {
    int Label;
    int SectionTitle;
};
// One entry per General field, in field order. An entry with a SectionTitle starts a new section
// before its own line, so the fields that follow it get numbers in that section.
constexpr FieldLayout Layout[gfCount] = {
    {23, rtApplication}, {24, -1}, {25, -1}, {26, -1}, {27, -1},
    {29, rtException}, {30, -1}, {31, -1}, {32, -1}, {33, -1},
    {35, rtActiveControls}, {36, -1}, {37, -1}, {38, -1},
    {40, rtComputer}, {41, -1}, {42, -1}, {43, -1}, {44, -1}, {45, -1}, {46, -1}, {47, -1},
    {48, -1},
    {50, rtOperatingSystem}, {51, -1}, {52, -1}, {53, -1},
    {55, rtNetwork}, {56, -1}, {57, -1}, {58, -1}, {59, -1}, {60, -1},
};

// Lines are parted by CR LF with no break after the last one; an empty vector gives ''.
AnsiString JoinLines(const std::vector<AnsiString>& Lines)
{
    AnsiString Out;
    for (size_t I = 0; I < Lines.size(); ++I) {
        if (I > 0)
            Out += CRLF;
        Out += Lines[I];
    }
    return Out;
}

// Only ever lengthens: a longer S is returned whole, so a table cell is never cut.
AnsiString PadRight(const AnsiString& S, int Width)
{
    return S.Length() >= Width ? S : S + StringOfChar(' ', Width - S.Length());
}

// One section of the General part: title, rule, field lines.
std::vector<AnsiString> AlignSection(const std::vector<AnsiString>& Lines, size_t From, size_t To)
{
    // Column is the largest 1-based position of ": " among the field lines. The title and rule at
    // From and From+1 are skipped.
    int Column = 0;
    for (size_t I = From + 2; I < To; ++I)
        Column = std::max(Column, Lines[I].Pos(": "));
    std::vector<AnsiString> Out{Lines[From], AnsiString()};
    int Longest = Lines[From].Length();
    for (size_t I = From + 2; I < To; ++I) {
        AnsiString L = Lines[I];
        const int P = L.Pos(": ");
        if (P > 0)
            L = L.SubString(1, P - 1) + StringOfChar(' ', Column - P) + L.SubString(P, L.Length());
        else
            L = StringOfChar(' ', Column) + L;
        Longest = std::max(Longest, L.Length());
        Out.push_back(L);
    }
    // The rule is as long as the longest of the title and the aligned lines.
    Out[1] = StringOfChar('-', Longest);
    return Out;
}

AnsiString TableRow(const std::vector<AnsiString>& Cells, const std::vector<int>& Widths)
{
    AnsiString Row = "|";
    for (size_t I = 0; I < Cells.size(); ++I)
        Row += PadRight(Cells[I], Widths[I]) + "|";
    return Row;
}

// Each column is as wide as its header or its widest cell; the first column is also at least
// FirstMin wide, which is the address width.
std::vector<int> ColumnWidths(const std::vector<AnsiString>& Headers,
                              const std::vector<std::vector<AnsiString>>& Rows, int FirstMin)
{
    std::vector<int> W;
    for (const AnsiString& H : Headers)
        W.push_back(H.Length());
    W[0] = std::max(W[0], FirstMin);
    for (const auto& R : Rows)
        for (size_t I = 0; I < R.size(); ++I)
            W[I] = std::max(W[I], R[I].Length());
    return W;
}

int Sum(const std::vector<int>& W)
{
    int S = 0;
    for (const int X : W)
        S += X;
    return S;
}

AnsiString ShortSection(const AnsiString& Title)
{
    // Stands in for a part that the options turn off: the title and colon, a dash rule one longer
    // than the title, and a blank line.
    return Title + ":" + CRLF + StringOfChar('-', Title.Length() + 1) + CRLF + CRLF;
}

AnsiString ThreadDescription(const StackEntry& E, const TRazuroModuleOptions& O, int Block)
{
    // The first thread block of the call stack is the exception thread. Later blocks are labelled
    // running or calling by the entry's Running flag.
    const int Title = Block == 0 ? rtExceptionThread
                    : E.Running  ? rtRunningThread
                                 : rtCallingThread;
    AnsiString D = O.GetCustomText(Title) + ": " + O.GetCustomText(rtID) + "=" +
                   IntToStr(Int64(E.ThreadID)) + "; " + O.GetCustomText(rtPriority) + "=" +
                   IntToStr(E.Priority) + "; " + O.GetCustomText(rtClass) + "=" + E.ThreadClass;
    if (E.MainThread)
        D += "; " + O.GetCustomText(rtMain);
    return D;
}

// Little-endian read of Count bytes from At. The bytes 78 56 34 12 with Count 4 give 0x12345678.
uint64_t ReadLE(const std::string& Bytes, size_t At, int Count)
{
    uint64_t V = 0;
    for (int I = 0; I < Count; ++I)
        V |= uint64_t(static_cast<unsigned char>(Bytes[At + size_t(I)])) << (8 * I);
    return V;
}

AnsiString DumpText(const CPUContext& C, int W)
{
    // W is counted in hex digits, so Word is in bytes: 8 digits give a 4-byte word.
    const int Word = W / 2;
    // Without 16 stack words and 256 memory bytes nothing is dumped; the line does not hold
    // partial data.
    if (C.Stack.size() < size_t(16 * Word) || C.Memory.size() < 256)
        return AnsiString();
    // Register slot 5 is the stack pointer and slot 7 is the instruction pointer, matching the
    // name order in CPUText.
    const uint64_t SP = C.Registers[5];
    AnsiString Out;
    for (int I = 0; I < 16; ++I) {
        Out += HexText(SP + uint64_t(Word * I), W) + ": " +
               HexText(ReadLE(C.Stack, size_t(Word * I), Word), W) + "   " +
               HexText(C.Registers[7] + uint64_t(16 * I), W) + ": ";
        AnsiString Chars;
        for (int B = 0; B < 16; ++B) {
            const unsigned char Ch = static_cast<unsigned char>(C.Memory[size_t(16 * I + B)]);
            Out += " " + HexText(Ch, 2);
            Chars += Ch >= 32 && Ch <= 126 ? char(Ch) : '.';
        }
        Out += " " + Chars + CRLF;
    }
    return Out;
}

}  // namespace

// ---- TLogItem ------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TLogItem)

TLogItem::TLogItem(Integer AFirstSection) : FirstSection(AFirstSection)
{
    Clear();
}

void TLogItem::Clear()
{
    Text = AnsiString();
    // Section starts at FirstSection; AddSection raises it before the first section, so
    // TLogItem(0) numbers its sections from 1.
    Section = FirstSection;
    Line = 0;
}

void TLogItem::AddSection(const AnsiString& Title)
{
    ++Section;
    Line = 0;
    if (!Text.IsEmpty())
        Text += "\r\n\r\n";
    // The "-" is a placeholder rule. Format needs it as the second line of a section and replaces
    // it with a full-length rule.
    Text += Title + ":" + CRLF + "-";
}

void TLogItem::AddLine(const AnsiString& Label, const AnsiString& Value, bool Visible)
{
    // Line is counted even for a hidden field, so each field keeps the same "section.line" number
    // whatever is shown. GetValue looks fields up by that number.
    ++Line;
    if (!Visible)
        return;
    const AnsiString Prefix = "  " + IntToStr(Section) + "." + IntToStr(Line) + " " + Label + ": ";
    if (!HasLineBreak(Value)) {
        Text += CRLF + Prefix + Value;
        return;
    }
    const std::vector<AnsiString> Lines = LogValueLines(Value);
    AnsiString Joined;
    for (size_t I = 0; I < Lines.size(); ++I) {
        // Every continuation line starts with one blank, which tells it apart from a numbered
        // field line and lets AlignSection indent it.
        if (I > 0)
            Joined += AnsiString(CRLF) + " ";
        Joined += Lines[I];
    }
    Text += CRLF + Prefix + Joined;
}

void TLogItem::Format(AnsiString& Output) const
{
    const std::vector<AnsiString> Lines = SplitCrLfLines(Text);
    std::vector<AnsiString> Out;
    size_t I = 0;
    while (I < Lines.size()) {
        // Blank lines only part sections; Format writes its own single blank line between kept
        // sections.
        if (Lines[I].IsEmpty()) {
            ++I;
            continue;
        }
        // Fields start two lines after the title, after the rule, and run up to the next blank
        // line or the end.
        size_t End = I + 2;
        while (End < Lines.size() && !Lines[End].IsEmpty())
            ++End;
        // A section none of whose fields is visible is left out.
        if (End > I + 2 && I + 1 < Lines.size()) {
            if (!Out.empty())
                Out.push_back(AnsiString());
            const std::vector<AnsiString> Section = AlignSection(Lines, I, End);
            Out.insert(Out.end(), Section.begin(), Section.end());
        }
        I = End;
    }
    Output = JoinLines(Out);
}

// ---- texts ---------------------------------------------------------------------

AnsiString HexText(uint64_t Value, int Width)
{
    // Fills from the right and keeps only the low Width digits: HexText(0x1A, 4) gives "001A", and
    // a larger value loses its high digits.
    static const char Digits[] = "0123456789ABCDEF";
    AnsiString S;
    S.SetLength(Width);
    for (int I = Width; I >= 1; --I) {
        S[I] = Digits[Value & 15];
        Value >>= 4;
    }
    return S;
}

AnsiString MailDateText(TDateTime LocalTime, int OffsetMinutes)
{
    Word Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, MS = 0;
    DecodeDate(LocalTime, Y, M, D);
    DecodeTime(LocalTime, H, N, S, MS);
    // The offset is printed as sign, hours and minutes: -330 minutes gives "-0530".
    const int Abs = OffsetMinutes < 0 ? -OffsetMinutes : OffsetMinutes;
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d",
                  DayNames[DayOfWeek(LocalTime) - 1], D, MonthNames[M - 1], Y, H, N, S,
                  OffsetMinutes < 0 ? '-' : '+', Abs / 60, Abs % 60);
    return Buf;
}

AnsiString MailDateText(TDateTime LocalTime)
{
    // The offset in force at that local time (summer time included).
    Word Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, MS = 0;
    DecodeDate(LocalTime, Y, M, D);
    DecodeTime(LocalTime, H, N, S, MS);
    std::tm T{};
    T.tm_year = Y - 1900;
    T.tm_mon = M - 1;
    T.tm_mday = D;
    T.tm_hour = H;
    T.tm_min = N;
    T.tm_sec = S;
    // A tm_isdst of -1 lets mktime decide whether summer time applies. tm_gmtoff is then the
    // offset east of UTC in seconds at that local time.
    T.tm_isdst = -1;
    std::mktime(&T);
    return MailDateText(LocalTime, int(T.tm_gmtoff / 60));
}

AnsiString UpTimeText(uint64_t Seconds)
{
    const auto Unit = [](uint64_t N, const char* Name) {
        // Plural only from 2 up, so a count of 0 reads "0 minute".
        return IntToStr(Int64(N)) + " " + Name + (N >= 2 ? "s" : "");
    };
    // Days and hours are left out when zero, but minutes and seconds always appear: 90061 seconds
    // gives "1 day, 1 hour, 1 minute, 1 second".
    const uint64_t Days = Seconds / 86400, Hours = Seconds / 3600 % 24;
    const uint64_t Minutes = Seconds / 60 % 60, Secs = Seconds % 60;
    AnsiString Out;
    if (Days != 0)
        Out += Unit(Days, "day") + ", ";
    if (Hours != 0)
        Out += Unit(Hours, "hour") + ", ";
    return Out + Unit(Minutes, "minute") + ", " + Unit(Secs, "second");
}

AnsiString ExceptionAddressText(uint64_t Address, int Width)
{
    return Address == 0 ? AnsiString() : HexText(Address, Width);
}

AnsiString ExceptionTypeText(const AnsiString& ClassName)
{
    return ClassName.IsEmpty() ? AnsiString("Unknown exception type.") : ClassName;
}

AnsiString ExceptionMessageText(const AnsiString& Message, bool RuntimeException)
{
    // Only runtime exceptions keep their message; any other exception gets the fixed text.
    if (!RuntimeException)
        return "Unknown error message.";
    // A message that does not end with '.' gets one, so an empty message becomes ".".
    if (Message.IsEmpty() || Message[Message.Length()] != '.')
        return Message + ".";
    return Message;
}

AnsiString ControlText(const AnsiString& Text)
{
    // At most the first 255 characters of the control text are used.
    return FlattenControlChars(Text.SubString(1, 255));
}

// ---- report parts ----------------------------------------------------------------

AnsiString CallStackText(const ReportData& Data, const TRazuroModuleOptions& O)
{
    const int W = Data.AddressWidth;
    std::vector<AnsiString> Headers;
    for (int I = 0; I < 6; ++I)
        Headers.push_back(O.GetCustomText(rtAddress + I));
    std::vector<std::vector<AnsiString>> Rows;
    const bool Offsets = O.CallStackOptions & csoLineOffsets;
    if (Data.CallStack)
        for (const StackEntry& E : *Data.CallStack) {
            AnsiString Line;
            if (E.Line != 0)
                Line = IntToStr(E.Line) + (Offsets ? "[" + IntToStr(E.LineOffset) + "]" : "");
            Rows.push_back({HexText(E.Address, W), E.Module, E.UnitName, E.ClassName,
                            E.ProcedureName, Line});
        }
    const std::vector<int> Widths = ColumnWidths(Headers, Rows, W);
    // Six columns take seven '|' characters, so the rule is seven longer than the summed widths.
    // Inner spans the six columns and the five bars between them.
    const AnsiString Rule = StringOfChar('-', Sum(Widths) + 7);
    const int Inner = Sum(Widths) + 5;
    AnsiString T = O.GetCustomText(rtCallStackInfo) + ":" + CRLF + Rule + CRLF +
                   TableRow(Headers, Widths) + CRLF + Rule + CRLF;
    int Block = 0;
    for (size_t I = 0; I < Rows.size(); ++I) {
        const StackEntry& E = (*Data.CallStack)[I];
        const StackEntry* Prev = I > 0 ? &(*Data.CallStack)[I - 1] : nullptr;
        // A new thread block starts whenever the thread or its Running flag changes between
        // neighbouring entries, and the block is closed off above its header.
        if (!Prev || Prev->ThreadID != E.ThreadID || Prev->Running != E.Running) {
            if (Prev)
                T += "|" + StringOfChar('-', Inner) + "|" + CRLF;
            if (E.Running)
                T += "|" + StringOfChar(' ', Inner) + "|" + CRLF;
            T += "|" + PadRight(ThreadDescription(E, O, Block++), Inner) + "|" + CRLF;
            T += "|" + StringOfChar('-', Inner) + "|" + CRLF;
        }
        T += TableRow(Rows[I], Widths) + CRLF;
    }
    return T + Rule + CRLF + CRLF;
}

AnsiString ModulesText(const ReportData& Data, const TRazuroModuleOptions& O)
{
    const AnsiString Title = O.GetCustomText(rtModulesInfo);
    if (!(O.LogOptions & loModules))
        return ShortSection(Title);
    std::vector<AnsiString> Headers;
    for (int I = 0; I < 7; ++I)
        Headers.push_back(O.GetCustomText(rtHandle + I));
    std::vector<std::vector<AnsiString>> Rows;
    for (const ModuleRow& M : Data.Modules)
        Rows.push_back({AnsiString(), M.Name, M.Description, M.Version, IntToStr(M.Size),
                        M.Modified == 0 ? AnsiString()
                                        : FormatDateTime("yyyy-mm-dd hh:nn:ss", M.Modified),
                        M.Path});
    // The empty handle cells leave the column as wide as its header or the address width. Each
    // handle is then printed with that many hex digits.
    std::vector<int> Widths = ColumnWidths(Headers, Rows, Data.AddressWidth);
    // The handle takes as many digits as its column is wide.
    for (size_t I = 0; I < Rows.size(); ++I)
        Rows[I][0] = HexText(Data.Modules[I].Handle, Widths[0]);
    const AnsiString Rule = StringOfChar('-', Sum(Widths) + 8);
    AnsiString T =
        Title + ":" + CRLF + Rule + CRLF + TableRow(Headers, Widths) + CRLF + Rule + CRLF;
    for (const auto& R : Rows)
        T += TableRow(R, Widths) + CRLF;
    return T + Rule + CRLF + CRLF;
}

AnsiString CPUText(const ReportData& Data, const TRazuroModuleOptions& O)
{
    const AnsiString Title = O.GetCustomText(rtRegisters);
    if (!(O.LogOptions & loCPU))
        return ShortSection(Title);
    const int W = Data.AddressWidth;
    const char* const Names32[8] = {"EAX", "EDI", "EBX", "ESI", "ECX", "ESP", "EDX", "EIP"};
    const char* const Names64[8] = {"RAX", "RDI", "RBX", "RSI", "RCX", "RSP", "RDX", "RIP"};
    // W is the address width in hex digits, so 8 digits means 32-bit register names.
    const char* const* Names = W == 8 ? Names32 : Names64;
    AnsiString Regs[8];
    for (int I = 0; I < 8; ++I)
        Regs[I] = Data.Context ? HexText(Data.Context->Registers[size_t(I)], W)
                               : PadRight("????", W);
    // A register row is "EAX: " + W digits + three blanks + "EDI: " + W digits, which is 2*W+13
    // characters wide.
    AnsiString T = Title + ":" + CRLF + StringOfChar('-', 2 * W + 13) + CRLF;
    for (int I = 0; I < 8; I += 2)
        T += AnsiString(Names[I]) + ": " + Regs[I] + "   " + Names[I + 1] + ": " + Regs[I + 1] +
             CRLF;
    // The stack title is padded to the width of a stack row (W+2+W) plus its three-blank gap, so
    // the memory title sits above the memory column. That column is W+2+48+1+16 = W+67 wide.
    T += CRLF + PadRight(O.GetCustomText(rtStack) + ":", 2 * W + 5) +
         O.GetCustomText(rtMemoryDump) + ":" + CRLF + StringOfChar('-', 2 * W + 2) + "   " +
         StringOfChar('-', W + 67) + CRLF;
    if (Data.Context)
        T += DumpText(*Data.Context, W);
    return T;
}

ReportTexts BuildReportText(const ReportData& Data, const TRazuroModuleOptions& O)
{
    TLogItem Item(0);
    for (int F = 0; F < gfCount; ++F) {
        if (Layout[F].SectionTitle >= 0)
            Item.AddSection(O.GetCustomText(Layout[F].SectionTitle));
        bool Visible = O.LogField(F);
        // The form and control fields are shown only for a GUI application, whatever the option
        // says.
        if (F >= gfFormClass && F <= gfControlText)
            Visible = Visible && Data.GUIApplication;
        Item.AddLine(O.GetCustomText(Layout[F].Label), Data.Fields[size_t(F)], Visible);
    }
    AnsiString General;
    Item.Format(General);
    ReportTexts R;
    R.General = AnsiString(ReportHeader) + CRLF + CRLF + General + CRLF;
    R.CPU = CPUText(Data, O);
    // The CPU part is also kept separately in R.CPU; the full report is the General part, a blank
    // line, then the call stack, modules and CPU parts.
    R.Report = R.General + CRLF + CallStackText(Data, O) + ModulesText(Data, O) + R.CPU;
    return R;
}

int ExceptionFilterIndex(const TRazuroModuleOptions& Options, const AnsiString& ClassName,
                         bool (*InheritsFrom)(const AnsiString& Name))
{
    for (int I = 0; I < Options.FilterClasses->Count(); ++I) {
        const AnsiString Name = Options.FilterClasses->Strings(I);
        // When InheritsFrom is given it decides for each filter name and ClassName is not used.
        // Otherwise names are compared without case. The result is the first matching index, or -1
        // when none matches.
        if (InheritsFrom ? InheritsFrom(Name) : SameText(Name, ClassName))
            return I;
    }
    return -1;
}
