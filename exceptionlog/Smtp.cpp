/*
 * Sends a report as a MIME e-mail over a hand-driven SMTP dialogue, with one connection per
 * recipient. SendMailSMTP splits the recipient list and, for each address, SendOneMail connects a
 * TRazuroClientSMTP. It greets with HELO, or, when credentials exist, with EHLO, optional STARTTLS
 * and AUTH LOGIN, then sends MAIL FROM, RCPT TO and DATA with a message built by
 * ComposeMailMessage. CheckReply reads whole multi-line replies into LastReply, which Offers scans
 * for extensions. Progress goes through file-level atomics to an installed SendProgressWindow, and
 * ProgressStatus prefixes each status with the counters set by ProgressMessages and
 * ProgressMessage.
 */
#include "exceptionlog/Smtp.h"

#include "exceptionlog/Codecs.h"
#include "exceptionlog/LogText.h"
#include "exceptionlog/ModuleOptions.h"
#include "exceptionlog/MxLookup.h"
#include "exceptionlog/ProcessHelpers.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Ticks.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>

PRICETAGS_DEFINE_CLASS(TRazuroClientSMTP)

namespace {

// Messages raised by CheckReply through RaiseError, which adds the socket log when the dialogue
// has one.
const char SSocketTimeout[] = "Socket timeout.";
const char SConnectionClosed[] = "Connection closed by the server.";
const char SReplyTooLong[] = "The server's reply is too long.";
// Multipart delimiter used in the Content-Type header and before each part; "--" after it closes
// the message.
const char Boundary[] = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";
const char Charset[] = "windows-1251";
/// The host part of our Message-IDs.
const char MessageIDHost[] = "exceptionlog.pricetags";
// Base64 attachment data is cut into lines of this many characters, well under SMTP's line limit.
constexpr int Base64LineLength = 80;
/// Longest line SMTP carries; a longer text line goes quoted-printable.
constexpr int MaxMailLine = 998;
// gethostname gets this many bytes of a zeroed buffer one byte longer, so the name always ends
// with a zero byte even when cut.
constexpr int HostNameBuffer = 250;

// Indices of the option texts shown by the progress steps, read through SendText.
constexpr int TextMessage = 76;
constexpr int TextResolving = 77;
constexpr int TextConnecting = 78;
constexpr int TextConnected = 79;
constexpr int TextSending = 80;

// Kept atomic so any thread may set or read them: the setters swap window and options,
// ProgressMessages and ProgressMessage write the counters, and ProgressStatus reads them.
std::atomic<SendProgressWindow*> gProgressWindow {nullptr};
std::atomic<const TRazuroModuleOptions*> gSendOptions {nullptr};
std::atomic<int> gMessageCount {0};
std::atomic<int> gMessageNumber {0};

// True when every byte is printable ASCII or CR, LF or tab; a byte from 128 up or any other
// control byte makes the text need encoding.
bool IsPlainAscii(const AnsiString& S)
{
    for (int I = 1; I <= S.Length(); ++I) {
        const unsigned char C = static_cast<unsigned char>(S[I]);
        if (C >= 128 || (C < 32 && C != '\r' && C != '\n' && C != '\t'))
            return false;
    }
    return true;
}

// Counts bytes since the last LF, CR included; the first run that passes MaxMailLine answers true
// without scanning the rest.
bool HasLongLine(const AnsiString& S)
{
    int Run = 0;
    for (int I = 1; I <= S.Length(); ++I) {
        Run = S[I] == '\n' ? 0 : Run + 1;
        if (Run > MaxMailLine)
            return true;
    }
    return false;
}

const char HexDigits[] = "0123456789ABCDEF";

/// Quoted-printable of CR LF text: hard breaks stay, lines are cut at 76.
AnsiString QuotedPrintable(const AnsiString& S)
{
    AnsiString R;
    int Col = 0;
    // Appends one literal or =XX piece, first inserting a soft break "=" CR LF when the piece
    // would pass column 75, so each encoded line with its "=" fits in 76; example: at column 74 a
    // three-character =E9 would end at 77, so it starts a new line.
    auto Put = [&](const AnsiString& Piece) {
        if (Col + Piece.Length() > 75) {
            R += "=\r\n";
            Col = 0;
        }
        R += Piece;
        Col += Piece.Length();
    };
    for (int I = 1; I <= S.Length(); ++I) {
        const unsigned char C = static_cast<unsigned char>(S[I]);
        // A CR LF pair is the text's own line end and is copied as is, restarting the column
        // count.
        if (C == '\r' && I < S.Length() && S[I + 1] == '\n') {
            R += "\r\n";
            Col = 0;
            ++I;
            continue;
        }
        // A blank or tab just before a line end or at the text's end is encoded, since trailing
        // white space may be stripped in transit.
        const bool AtLineEnd = I == S.Length() || S[I + 1] == '\r';
        const bool Literal = (C >= 33 && C <= 126 && C != '=') ||
                             ((C == ' ' || C == '\t') && !AtLineEnd);
        // A "." opening a line is written encoded, so no relay sees it.
        if (Literal && !(C == '.' && Col == 0))
            Put(AnsiString(char(C)));
        else
            Put(AnsiString("=") + HexDigits[C >> 4] + HexDigits[C & 15]);
    }
    return R;
}

/// A header text as is when plain ASCII, else as encoded words.
AnsiString EncodeHeaderText(const AnsiString& S)
{
    if (IsPlainAscii(S))
        return S;
    constexpr int Chunk = 30;  // 40 Base64 characters per word
    AnsiString R;
    // Each 30-byte slice becomes one encoded word, and later words are folded onto continuation
    // lines starting with a blank; example: 70 bytes give words of 30, 30 and 10 bytes.
    for (int I = 1; I <= S.Length(); I += Chunk) {
        if (I > 1)
            R += "\r\n ";
        R += AnsiString("=?") + Charset + "?B?" + Base64Encode(S.SubString(I, Chunk)) + "?=";
    }
    return R;
}

/// ' name="x"' for a plain name, else the charset form with %XX bytes.
AnsiString NameParameter(const char* Key, const AnsiString& Name)
{
    // A name is plain only when it is printable ASCII without a quote or backslash, either of
    // which would break the quoted form.
    bool Plain = IsPlainAscii(Name);
    for (int I = 1; Plain && I <= Name.Length(); ++I)
        Plain = Name[I] != '"' && Name[I] != '\\' && Name[I] >= 32;
    if (Plain)
        return AnsiString(Key) + "=\"" + Name + "\"";
    // RFC 2231 form: letters, digits, '.', '-' and '_' stay and any other byte becomes %XX;
    // example: a"b gives name*=windows-1251''a%22b.
    AnsiString R = AnsiString(Key) + "*=" + Charset + "''";
    for (int I = 1; I <= Name.Length(); ++I) {
        const unsigned char C = static_cast<unsigned char>(Name[I]);
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
            C == '.' || C == '-' || C == '_')
            R += char(C);
        else
            R += AnsiString("%") + HexDigits[C >> 4] + HexDigits[C & 15];
    }
    return R;
}

// Reads the whole file into one string; deny-none sharing lets a file still open elsewhere be
// read.
AnsiString FileBytes(const AnsiString& FileName)
{
    TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
    AnsiString Bytes;
    Bytes.SetLength(int(F.Size()));
    if (Bytes.Length() > 0)
        F.ReadBuffer(Bytes.Data(), Bytes.Length());
    return Bytes;
}

AnsiString AttachmentPart(const MailAttachment& File)
{
    // Only a .png extension, in any letter case, gets an image type; anything else is sent as
    // opaque bytes.
    const AnsiString Type = UpperCase(ExtractFileExt(File.FileName)) == ".PNG"
                                ? "image/png"
                                : "application/octet-stream";
    const AnsiString Encoded = Base64Encode(FileBytes(File.FileName));
    AnsiString R = AnsiString("\r\n--") + Boundary + "\r\nContent-Type: " + Type + ";\r\n" +
                   "        " + NameParameter("name", File.Name) + "\r\n" +
                   "Content-Transfer-Encoding: base64\r\n" +
                   "Content-Disposition: attachment;\r\n" + "        " +
                   NameParameter("filename", File.Name) + "\r\n\r\n";
    // Cuts the Base64 text into 80-character lines with CR LF between them but not after the last,
    // which the returned CR LF closes; example: 170 characters give lines of 80, 80 and 10.
    for (int I = 1; I <= Encoded.Length(); I += Base64LineLength) {
        R += Encoded.SubString(I, Base64LineLength);
        if (I + Base64LineLength <= Encoded.Length())
            R += "\r\n";
    }
    return R + "\r\n";
}

/// Doubles the "." opening a line, so a body line "." cannot end DATA.
AnsiString DotStuff(const AnsiString& S)
{
    AnsiString R;
    // The message start counts as a line start and LineStart follows each LF, so ".x" after CR LF
    // becomes "..x".
    bool LineStart = true;
    for (int I = 1; I <= S.Length(); ++I) {
        if (LineStart && S[I] == '.')
            R += '.';
        R += S[I];
        LineStart = S[I] == '\n';
    }
    return R;
}

AnsiString LocalHostName()
{
    char Buf[HostNameBuffer + 1] = {};
    if (gethostname(Buf, HostNameBuffer) != 0)
        return "localhost";
    return AnsiString::FromUtf8(Buf);
}

AnsiString ReplyCodeText(const AnsiString& Reply)
{
    // Collects the leading digits; a line "250-SIZE" gives "250", and a line without digits gives
    // an empty string.
    int I = 1;
    while (I <= Reply.Length() && Reply[I] >= '0' && Reply[I] <= '9')
        ++I;
    return Reply.SubString(1, I - 1);
}

/// The reply is whole once its last complete line is not "NNN-".
bool ReplyComplete(const AnsiString& Reply)
{
    // A reply not yet ending in LF is still arriving.
    if (Reply.IsEmpty() || Reply[Reply.Length()] != '\n')
        return false;
    // Walks back from just before the final LF to the previous LF, so Line is the last line with
    // its line end; "250-A\r\n250 B\r\n" yields "250 B\r\n", whose fourth character is a blank, so
    // the reply is complete.
    int Start = Reply.Length() - 1;
    while (Start >= 1 && Reply[Start] != '\n')
        --Start;
    const AnsiString Line = Reply.SubString(Start + 1, Reply.Length() - Start);
    return !(Line.Length() >= 4 && ReplyCodeText(Line).Length() == 3 && Line[4] == '-');
}

// Runs Body inside the internal-error wrapper under Section, so a failure
// is recorded like any other internal error and the caller goes on.
thread_local const std::function<void()>* tSectionBody = nullptr;

// Takes no arguments so it can be passed where a plain function is expected; the body arrives
// through tSectionBody, which RunNamedSection sets on the same thread just before.
void RunSectionBody()
{
    (*tSectionBody)();
}

void RunNamedSection(const std::function<void()>& Body, const AnsiString& Section)
{
    tSectionBody = &Body;
    try {
        RunSection(RunSectionBody, Section);
    } catch (const Exception& E) {
        // No handler installed: the failure still shows on stderr.
        std::fprintf(stderr, "%s\n", E.Message.ToUtf8().c_str());
    }
}

void SendOneMail(const AnsiString& Host, Word Port, const AnsiString& UserName,
                 const AnsiString& Password, const AnsiString& From, const AnsiString& To,
                 const AnsiString& Subject, const AnsiString& Body,
                 const std::vector<MailAttachment>& Attachments)
{
    // An address is one line of its command: a line break in it would
    // end the command early and send the rest as a command of its own.
    // Flattened as the message's header flattens it.
    const AnsiString Sender = FlattenControlChars(From), Recipient = FlattenControlChars(To);
    ProgressStatus(SendText(TextConnecting));
    // The client lives only for this message; its destructor closes the connection whether the
    // dialogue ends normally or raises.
    TRazuroClientSMTP Smtp(Host, SmtpTimeOut, Port);
    Smtp.Connect();
    ProgressStatus(SendText(TextConnected));
    const AnsiString Me = LocalHostName();
    // Without credentials, the plain HELO greeting is used and no TLS is tried.
    if (UserName.IsEmpty() && Password.IsEmpty()) {
        Smtp.SendCommand("HELO " + Me, {250});
        Smtp.SendCommand("RSET", {250});
        Smtp.SendCommand("MAIL FROM:<" + Sender + ">", {250});
    } else {
        Smtp.SendCommand("EHLO " + Me, {250});
        // Credentials go over TLS whenever the server offers it; its
        // certificate must then be good for the host, or nothing is sent.
        if (Smtp.Offers("STARTTLS")) {
            // After STARTTLS is accepted the handshake runs, and SMTP requires a fresh EHLO on the
            // encrypted channel because the server forgets the earlier greeting.
            Smtp.SendCommand("STARTTLS", {220});
            Smtp.StartTLS(/*VerifyPeer=*/true);
            Smtp.SendCommand("EHLO " + Me, {250});
        }
        Smtp.SendCommand("RSET", {250});
        // AUTH LOGIN prompts with 334 for the user name and then for the password, each sent
        // Base64-encoded on its own line; 235 means accepted.
        Smtp.SendCommand("AUTH LOGIN", {334});
        Smtp.SendCommand(Base64Encode(UserName), {334}, /*Secret=*/true);
        // An empty password is an empty line: an empty command would not
        // be sent, and the server would take the next command for it.
        Smtp.SendCommand(Password.IsEmpty() ? AnsiString("\r\n") : Base64Encode(Password), {235},
                         /*Secret=*/true);
        Smtp.SendCommand("MAIL FROM:<" + Sender + ">", {250});
    }
    ProgressStatus(SendText(TextSending));
    // Composed before RCPT TO; ComposeMailMessage flattens From and To itself, so the raw values
    // are passed.
    const AnsiString Message =
        ComposeMailMessage(From, To, Subject, Body, Attachments, MailDateText(Now()), NewMessageID());
    Smtp.SendCommand("RCPT TO:<" + Recipient + ">", {250, 251});
    Smtp.SendCommand("DATA", {354});
    // Turns the socket's byte progress into a percentage for the window; 64-bit arithmetic keeps
    // Position*100 in range, since 30,000,000 bytes times 100 already passes the int range.
    struct ProgressRelay {
        void Step(TObject*, int Position, int Total)
        {
            ProgressPosition(Total > 0 ? int(int64_t(Position) * 100 / Total) : 100);
        }
    } Relay;
    Smtp.OnProgress = TSocketProgressEvent(&Relay, &ProgressRelay::Step);
    // The message ends with the lone "." and SendCommand appends CR LF, so this one send also ends
    // DATA; 250 confirms the server took the message.
    Smtp.SendCommand(Message, {250});
    // Cleared before Relay goes out of scope, so the socket keeps no pointer to it.
    Smtp.OnProgress = nullptr;
}

}  // namespace

// ---- TRazuroClientSMTP -------------------------------------------------------------

TRazuroClientSMTP::TRazuroClientSMTP(const AnsiString& AHost, DWORD ATimeOut, Word APort)
    : TRazuroClientSocket(AHost, ATimeOut, /*Stream=*/true, APort)
{
}

// Opens the socket, then requires the 220 greeting; on another code the error message is the
// socket log, which holds the greeting that was read.
void TRazuroClientSMTP::Connect()
{
    inherited::Connect();
    if (!CheckReply({220}))
        RaiseError(Log);
}

bool TRazuroClientSMTP::CheckReply(std::initializer_list<int> Codes)
{
    // Read up to the reply's last line, however slowly it comes: a reply
    // cut at a pause would leave its rest to answer the next command.
    AnsiString Reply;
    // Time is measured from the first wait, so TimeOut bounds the whole reply rather than each
    // piece; the unsigned difference stays right when the tick counter wraps.
    const DWORD Start = GetTickCount();
    while (!ReplyComplete(Reply)) {
        const DWORD Spent = GetTickCount() - Start;
        if (Spent >= TimeOut || !WaitReadable(TimeOut - Spent))
            RaiseError(SSocketTimeout);
        // A reply that goes on past any a mail server gives is refused
        // before it fills the memory.
        const AnsiString Part = ReadAvailable(MaxSmtpReply + 1 - Reply.Length());
        // ReadAvailable returns nothing with PeerClosed set when a readable socket gave no bytes;
        // without this check the loop would spin until the time-out.
        if (Part.IsEmpty() && PeerClosed)
            RaiseError(SConnectionClosed);
        Reply += Part;
        // Reading at most MaxSmtpReply+1 bytes in all lets the loop see the limit passed by one
        // byte and stop there.
        if (Reply.Length() > MaxSmtpReply)
            RaiseError(SReplyTooLong);
    }
    // Stored even when the code is refused, so Offers and callers can inspect it.
    LastReply = Reply;
    const AnsiString Code = ReplyCodeText(Reply);
    if (Code.IsEmpty())
        return false;
    // Example: reply "251 OK" with Codes {250, 251} returns true; "550 ..." returns false and
    // SendCommand raises.
    for (int C : Codes)
        if (StrToIntDef(Code, -1) == C)
            return true;
    return false;
}

bool TRazuroClientSMTP::SendCommand(const AnsiString& Command, std::initializer_list<int> Codes,
                                    bool Secret)
{
    // An empty command sends nothing and returns false without raising.
    if (Command.IsEmpty())
        return false;
    AnsiString Text = Command;
    // CR LF is added only when missing, so a command already ending in it, such as the
    // empty-password line, is not doubled.
    if (Text.Length() < 2 || Text.SubString(Text.Length() - 1, 2) != "\r\n")
        Text += "\r\n";
    if (SendString(Text) == Text.Length()) {
        // Secret commands are logged as *** so that an error message built from the log carries no
        // credentials.
        Log += Secret ? AnsiString("***\r\n") : Text;
        if (CheckReply(Codes))
            return true;
    }
    // Reached on a short send or an unexpected code; RaiseError appends nothing because the
    // message is the log itself, then drops the connection and throws.
    RaiseError(Log);
}

bool TRazuroClientSMTP::Offers(const AnsiString& Keyword) const
{
    // Compares case-insensitively; on each trimmed line, the first four characters are the code
    // and its separator, and the rest is the extension keyword.
    const AnsiString Want = UpperCase(Keyword);
    int Start = 1;
    while (Start <= LastReply.Length()) {
        int End = Start;
        while (End <= LastReply.Length() && LastReply[End] != '\n')
            ++End;
        const AnsiString Line = UpperCase(Trim(LastReply.SubString(Start, End - Start)));
        // "250-STARTTLS" or "250 STARTTLS", with or without parameters.
        if (Line.Length() > 4) {
            const AnsiString Ext = Line.SubString(5, Line.Length());
            // Exact match, or the keyword followed by a blank and parameters; "SIZE 35882577"
            // offers SIZE, but "STARTTLSX" does not offer STARTTLS.
            if (Ext == Want || Ext.Pos(Want + " ") == 1)
                return true;
        }
        Start = End + 1;
    }
    return false;
}

// ---- the message -------------------------------------------------------------------

AnsiString ComposeMailMessage(const AnsiString& From, const AnsiString& To,
                              const AnsiString& Subject, const AnsiString& Body,
                              const std::vector<MailAttachment>& Files, const AnsiString& Date,
                              const AnsiString& MessageID)
{
    // The body passes through NormaliseLineEnds before the plainness test, so the test and the
    // encoder see the text as it is sent.
    const AnsiString Text = NormaliseLineEnds(Body);
    // 7bit is chosen only when no byte needs encoding and no line passes the SMTP limit; otherwise
    // the whole text goes quoted-printable.
    const bool Plain = IsPlainAscii(Text) && !HasLongLine(Text);
    AnsiString Parts = AnsiString("This is a multi-part message in MIME format\r\n\r\n--") +
                       Boundary + "\r\nContent-Type: text/plain; charset=" + Charset +
                       "\r\nContent-Transfer-Encoding: " +
                       (Plain ? "7bit" : "quoted-printable") + "\r\n\r\n" +
                       (Plain ? Text : QuotedPrintable(Text)) + "\r\n";
    for (const MailAttachment& F : Files) {
        // A blank or missing file name is skipped without notice, and the report still goes with
        // the other parts.
        if (Trim(F.FileName).IsEmpty() || !FileExists(F.FileName))
            continue;
        try {
            Parts += AttachmentPart(F);
        } catch (const EFOpenError&) {
            // Gone since it was looked for: left out like a missing file,
            // and the report goes without it.
        }
    }
    Parts += AnsiString("--") + Boundary + "--\r\n";

    // Header fields are flattened so a control character in From, To or Subject cannot start a new
    // header line; only the subject may also need encoded words.
    const AnsiString Header =
        "Date: " + Date + "\r\n" + "From: <" + FlattenControlChars(From) + ">\r\n" +
        "Subject: " + EncodeHeaderText(FlattenControlChars(Subject)) + "\r\n" + "To: <" +
        FlattenControlChars(To) + ">\r\n" + "Content-Type: multipart/mixed; boundary=\"" +
        Boundary + "\";\r\n" + "MIME-Version: 1.0\r\n" + "Message-ID: " + MessageID + "\r\n";
    // Dot-stuffing covers the whole message, and the final "." is added after it so it stays
    // single and, with the CR LF SendCommand appends, ends DATA.
    return DotStuff(Header + "\r\n" + Parts) + ".";
}

AnsiString NewMessageID()
{
    // Ticks alone repeat across machines and boots: 64 random bits make the
    // id unique.
    uint64_t Random = 0;
    // Unless getrandom fills all 8 bytes, two 32-bit random_device draws are combined instead.
    if (getrandom(&Random, sizeof Random, 0) != sizeof Random)
        Random = (uint64_t(std::random_device()()) << 32) | std::random_device()();
    return "<" + IntToStr(Int64(GetTickCount())) + "." + IntToHex(Int64(Random), 16) + "@" +
           MessageIDHost + ">";
}

std::vector<AnsiString> SplitRecipients(const AnsiString& Recipients)
{
    std::vector<AnsiString> Result;
    int Start = 1;
    // Runs one past the end so the last piece is flushed like the others; example: "a@x; ,b@y"
    // gives a@x and b@y, and the empty piece between the separators is dropped.
    for (int I = 1; I <= Recipients.Length() + 1; ++I) {
        if (I <= Recipients.Length() && Recipients[I] != ',' && Recipients[I] != ';')
            continue;
        const AnsiString One = Trim(Recipients.SubString(Start, I - Start));
        if (!One.IsEmpty())
            Result.push_back(One);
        Start = I + 1;
    }
    return Result;
}

bool SendMailSMTP(bool DirectDelivery, const AnsiString& From, const AnsiString& Host, Word Port,
                  const AnsiString& UserName, const AnsiString& Password,
                  const AnsiString& Recipients, const AnsiString& Subject, const AnsiString& Body,
                  const std::vector<MailAttachment>& Attachments)
{
    const std::vector<AnsiString> To = SplitRecipients(Recipients);
    // The total is set before the loop, so each status carries the message number and total when
    // there is more than one recipient.
    ProgressMessages(int(To.size()));
    bool Sent = false;
    for (size_t I = 0; I < To.size(); ++I) {
        ProgressMessage(int(I + 1));
        // Each recipient runs in its own section: an error is recorded and the loop moves to the
        // next recipient, and Sent stays true once any message has gone through.
        RunNamedSection(
            [&] {
                AnsiString Server = Host;
                AnsiString User = UserName, Pass = Password;
                // Direct delivery connects to the recipient's exchanger found by ResolveMX and
                // drops the credentials, which sends SendOneMail down the HELO path.
                if (DirectDelivery) {
                    ProgressStatus(SendText(TextResolving));
                    Server = ResolveMX(To[I], SmtpTimeOut);
                    User = Pass = AnsiString();
                }
                SendOneMail(Server, Port, User, Pass, From, To[I], Subject, Body, Attachments);
                Sent = true;
            },
            "SMTP");
    }
    // Closes the window whether or not any message was sent.
    ProgressOver();
    return Sent;
}

// ---- progress ----------------------------------------------------------------------

SendProgressWindow* SetSendProgressWindow(SendProgressWindow* Window)
{
    // The atomic exchange returns the previous window, which the caller can install again later.
    return gProgressWindow.exchange(Window);
}

void SetSendOptions(const TRazuroModuleOptions* Options)
{
    gSendOptions = Options;
}

AnsiString SendText(int Index)
{
    const TRazuroModuleOptions* O = gSendOptions.load();
    // Without options set, the built-in texts are used.
    return O ? O->GetCustomText(Index) : DefaultCustomText(Index);
}

void ProgressStart()
{
    // Counters are cleared so a previous send's numbering does not prefix the new statuses.
    gMessageCount = 0;
    gMessageNumber = 0;
    if (SendProgressWindow* W = gProgressWindow.load())
        W->Start();
}

void ProgressMessages(int Count)
{
    gMessageCount = Count;
}

void ProgressMessage(int Number)
{
    gMessageNumber = Number;
}

void ProgressStatus(const AnsiString& Text)
{
    SendProgressWindow* W = gProgressWindow.load();
    if (!W)
        return;
    AnsiString Status = Text;
    // A prefix is added only for more than one message; example: for message 2 of 3 the status is
    // the TextMessage text, then " 2/3: ", then the step text.
    if (gMessageCount > 1)
        Status = SendText(TextMessage) + " " + IntToStr(gMessageNumber.load()) + "/" +
                 IntToStr(gMessageCount.load()) + ": " + Text;
    W->SetStatus(Status);
}

void ProgressPosition(int Percent)
{
    if (SendProgressWindow* W = gProgressWindow.load())
        W->SetPosition(Percent);
}

void ProgressOver()
{
    if (SendProgressWindow* W = gProgressWindow.load())
        W->Over();
}
