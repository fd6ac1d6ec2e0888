/*
 * Runs the report-sending code against servers and programs the tests control. These include
 * loopback TCP servers that script or record HTTP answers, shell scripts on PATH that stand in for
 * the mail tools, and Python HTTPS and FTP servers when python3 has the needed modules.
 * RecordingHttpServer answers and stores each request; EnvScope and PathScope swap environment
 * variables for a scope; HooksScope installs send hooks whose ReportError lines collect in the
 * static ErrorLog. A test that changes a global setting (upload answer wait, curl library name,
 * trusted CA file) puts back 0 or an empty name before it returns.
 */
#include "exceptionlog/Sending.h"

#include "ExternalTools.h"
#include "LoopbackServers.h"

#include "exceptionlog/Codecs.h"
#include "exceptionlog/ModuleOptions.h"

#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Sync.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// What a recording HTTP server saw of one request.
struct HttpRequest {
    std::string Head;  // request line and headers
    // Exactly Content-Length bytes; empty when the head has no such header, and a chunked body is
    // not read at all.
    std::string Body;
};

// The header name is matched case-sensitively and with one space after the colon, so a request
// spelling it otherwise is read as having no body.
HttpRequest ReadHttpRequest(LoopbackConnection& C)
{
    HttpRequest R;
    R.Head = C.ReadUntil("\r\n\r\n");
    const size_t At = R.Head.find("Content-Length: ");
    if (At != std::string::npos)
        R.Body = C.ReadExactly(std::stoul(R.Head.substr(At + 16)));
    return R;
}

/// UploadHTTP of a form and Files to a server that runs Script on the
/// connection; the result once the server has stopped too.
int UploadAnsweredBy(const std::function<void(LoopbackConnection&)>& Script, AnsiString& Error,
                     const std::vector<MailAttachment>& Files = {})
{
    // The lambda drops the connection index the server passes and hands Script only the
    // connection. The limit is one request, and Server is a local, destroyed after UploadHTTP
    // returns.
    LoopbackTcpServer Server([&](LoopbackConnection& Conn, int) { Script(Conn); }, 1);
    // The form is fixed: path "x", no user or password, the HTTPS flag off, one field k=v and no
    // progress callback. Only the scripted answer and Files differ between callers.
    return UploadHTTP("127.0.0.1", "x", Server.Port(), "", "", false, {"k"}, {"v"}, Files, nullptr,
                      Error);
}

/// Answers each request with Response and records it.
class RecordingHttpServer {
public:
    // MaxRequests goes to the server as its limit. The status test passes 2, so a redirect that
    // was followed would be served and show up as a second recorded request.
    explicit RecordingHttpServer(std::string Response, int MaxRequests = 1)
        : FResponse(std::move(Response)),
          FServer([this](LoopbackConnection& C, int) { Serve(C); }, MaxRequests)
    {
    }
    uint16_t Port() const { return FServer.Port(); }
    int Served() const { return FServer.Served(); }
    // Returns a copy taken under the lock, so the caller can look at it while a server thread may
    // still be appending.
    std::vector<HttpRequest> Requests()
    {
        const std::lock_guard<std::mutex> Lock(FLock);
        return FRequests;
    }

private:
    void Serve(LoopbackConnection& C)
    {
        // The body is read in full before the answer goes out;
        // AnswerBeforeTheFormIsReadIsNoSuccess needs a server that does the opposite and scripts
        // its own.
        const HttpRequest R = ReadHttpRequest(C);
        {
            // Recorded before the answer goes out, so the client that has
            // its answer finds the request here.
            const std::lock_guard<std::mutex> Lock(FLock);
            FRequests.push_back(R);
        }
        // Every request gets the same canned response. Send's result is not checked, because the
        // request is already recorded whether or not the answer reaches the client.
        C.Send(FResponse);
    }

    std::string FResponse;
    std::mutex FLock;
    std::vector<HttpRequest> FRequests;
    // Declared last, so it is constructed after the response, lock and list that Serve uses from
    // the server's side, and destroyed before them.
    LoopbackTcpServer FServer;
};

// Returns a header's value from a recorded head, or an empty string when it is absent. The search
// anchors on the CRLF before the name, so the request line never matches, and neither does a
// longer name that merely ends in Name.
std::string Header(const std::string& Head, const std::string& Name)
{
    const size_t At = Head.find("\r\n" + Name + ": ");
    if (At == std::string::npos)
        return std::string();
    // The 4 covers the CRLF before the name and the ": " after it: for "User-Agent" (10
    // characters) the value starts 14 characters after At.
    const size_t Start = At + 4 + Name.size();
    // For a last line with no CRLF after it, find returns npos and substr takes the rest of the
    // head.
    return Head.substr(Start, Head.find("\r\n", Start) - Start);
}

/// Options of a send with the given modes and nothing else switched on.
std::shared_ptr<TRazuroModuleOptions> SendOptions(int Mail, int Web)
{
    // Each call makes fresh options, so one test's changes never reach another.
    auto O = std::make_shared<TRazuroModuleOptions>();
    O->EmailSendMode = Byte(Mail);
    O->WebSendMode = Byte(Web);
    // Zeroing both sets clears flags that the defaults switch on, such as the screenshot bit in
    // the default SendOptions, so only what a test adds afterwards is active.
    O->SendOptions = 0;
    O->BehaviourOptions = 0;
    return O;
}

/// Sets an environment variable for the scope.
class EnvScope {
public:
    // Remembers whether Name was set and its old text before overwriting. The destructor restores
    // exactly that: the old value, or no variable at all. FHad is initialised before FOld because
    // of their declaration order, which FOld's initialiser depends on.
    EnvScope(const char* Name, const std::string& Value)
        : FName(Name), FHad(std::getenv(Name) != nullptr), FOld(FHad ? std::getenv(Name) : "")
    {
        // The final 1 makes setenv overwrite a value that is already there.
        setenv(Name, Value.c_str(), 1);
    }
    ~EnvScope()
    {
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    // Keeps the caller's pointer, not a copy, so Name must outlive the scope; the string literals
    // passed here do.
    const char* FName;
    bool FHad;
    std::string FOld;
};

/// Replaces PATH for the scope.
class PathScope : public EnvScope {
public:
    // PATH is replaced, not extended, so only programs in Path can be found. A test gets exactly
    // its recorder scripts, or, with an empty folder, no mail program at all.
    explicit PathScope(const std::string& Path) : EnvScope("PATH", Path) {}
};

/// A program that writes its arguments, one a line, to File.
void WriteRecorder(const fs::path& Program, const fs::path& File, int ExitCode = 0)
{
    // The script writes each argument on its own line and empties File anew on each run. It exits
    // with ExitCode so a test can make the program fail. Arguments "a b" and "c" leave "a b\nc\n".
    WriteBytes(Program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + File.string() + "'\nexit " +
                            std::to_string(ExitCode) + "\n");
    // owner_all sets read, write and execute for the owner and removes all other bits, enough for
    // this process to run the script it made.
    fs::permissions(Program, fs::perms::owner_all);
}

// Collects every error the send code reports through the ReportError hook as "<kind> <text>"
// lines, for example "6 HTTP error code: 404 (Not Found)". Record is static and writes to the one
// list shared by all tests.
struct ErrorLog {
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> L;
        return L;
    }
    static void Record(int Kind, const AnsiString& Text)
    {
        Lines().push_back(std::to_string(Kind) + " " + Text.Std());
    }
};

/// Hooks that record errors, installed for the scope.
class HooksScope {
public:
    // Any ReportError in H is overwritten with ErrorLog::Record. The destructor installs empty
    // hooks, so GlobalLock, AfterSend and ActionNotify also end with the scope.
    explicit HooksScope(SendHooks H = {})
    {
        // Cleared first, so lines from an earlier test never count in this one.
        ErrorLog::Lines().clear();
        H.ReportError = ErrorLog::Record;
        SetSendHooks(H);
    }
    ~HooksScope() { SetSendHooks({}); }
};

}  // namespace

// ---- addresses and bodies ------------------------------------------------------------

struct URLCase {
    const char* URL;
    bool Ok;
    // Expected parts; compared only when Ok is true.
    const char *Scheme, *User, *Password, *Host, *Path;
    // 0 when the URL names no port.
    int Port;
};

// The cases show that surrounding blanks are trimmed, that "user:password@" gives User and
// Password, that the path loses its leading and trailing slash, and that a port past 65535 fails
// the parse.
TEST(Sending, ParseURL)
{
    const URLCase Cases[] = {
        {"http://example.com/upload.php", true, "http", "", "", "example.com", "upload.php", 0},
        {"  https://u:p@example.com/a/b/  ", true, "https", "u", "p", "example.com", "a/b", 0},
        {"ftp://files.example.com:2121", true, "ftp", "", "", "files.example.com", "", 2121},
        // A port that is no number spoils the address.
        {"http://example.com:99999", false, "", "", "", "", "", 0},
        // Parts are cut only where the text before could be one.
        {"example.com/a@b/c", true, "", "", "", "example.com", "a@b/c", 0},
    };
    for (const URLCase& C : Cases) {
        SCOPED_TRACE(C.URL);
        AnsiString Scheme, User, Path, Host, Password;
        Word Port = 0;
        // The outputs come in the order Scheme, User, Port, Path, Host, Password, unlike the
        // struct's order; swapping two of the strings would still compile. After a failed parse
        // nothing is compared.
        ASSERT_EQ(ParseURL(C.URL, Scheme, User, Port, Path, Host, Password), C.Ok);
        if (!C.Ok)
            continue;
        EXPECT_EQ(Scheme, C.Scheme);
        EXPECT_EQ(User, C.User);
        EXPECT_EQ(Password, C.Password);
        EXPECT_EQ(Host, C.Host);
        EXPECT_EQ(Path, C.Path);
        EXPECT_EQ(Port, C.Port);
    }
}

// Known codes give fixed English texts; a code without one, 12001 here, gives an empty string.
TEST(Sending, ErrorTexts)
{
    EXPECT_EQ(WinInetErrorText(12002), "The request has timed out.");
    EXPECT_EQ(WinInetErrorText(12171), "The function failed due to a security check.");
    EXPECT_EQ(WinInetErrorText(12001), "");
}

// Fields come before files, and each file part is named after the file's index in the list. The
// missing gone.txt (index 1) is skipped without renumbering, so c.bin keeps el_upload_file_2. Its
// filename is the display name c_1.bin, and its NUL and CRLF bytes go in unchanged.
TEST(Sending, UploadBodyNumbersFilesByTheirPlace)
{
    TempDir Dir;
    WriteBytes(Dir.Path() / "a.txt", "AAA");
    WriteBytes(Dir.Path() / "c.bin", std::string("\0\r\n", 3));
    // A fixed boundary, so that the expected body can be written out in full.
    const std::string B = "---------------------------0001000200AB";
    const std::string Want =
        "--" + B + "\r\nContent-Disposition: form-data; name=\"who\";\r\n\r\nme\r\n"
        "--" + B + "\r\nContent-Disposition: form-data; name=\"el_upload_file_0\"; "
        "filename=\"a.txt\";\r\nContent-Type: application/octet-stream\r\n\r\nAAA\r\n"
        "--" + B + "\r\nContent-Disposition: form-data; name=\"el_upload_file_2\"; "
        "filename=\"c_1.bin\";\r\nContent-Type: application/octet-stream\r\n\r\n" +
        std::string("\0\r\n", 3) + "\r\n--" + B + "--\r\n";
    EXPECT_EQ(UploadBody(B.c_str(), {"who"}, {"me"},
                         {{Dir.File("a.txt"), "a.txt"}, {Dir.File("gone.txt"), "gone.txt"},
                          {Dir.File("c.bin"), "c_1.bin"}}),
              Want);
    // Only the form of a fresh boundary is checked: the same 27 plus 12 characters as the fixed
    // one, and different on a second call.
    const AnsiString Random = NewUploadBoundary();
    EXPECT_EQ(Random.Length(), 27 + 12);
    EXPECT_NE(Random, NewUploadBoundary());
}

// ---- HTTP upload ---------------------------------------------------------------------

TEST(Sending, HttpUploadSendsTheFormAsIs)
{
    TempDir Dir;
    WriteBytes(Dir.Path() / "report.elf", "report bytes");
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    AnsiString Error;
    const std::vector<MailAttachment> Files = {{Dir.File("report.elf"), "report.elf"}};
    // User "user" and password "pw" must come out as a Basic Authorization header of "user:pw";
    // the tests that pass empty credentials expect no such header.
    EXPECT_EQ(UploadHTTP("127.0.0.1", "up/load.php", Server.Port(), "user", "pw", false, {"k"},
                         {"v"}, Files, nullptr, Error),
              0);
    const auto R = Server.Requests();
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0].Head.substr(0, R[0].Head.find("\r\n")), "POST /up/load.php HTTP/1.1");
    const std::string Type = Header(R[0].Head, "Content-Type");
    const std::string Prefix = "multipart/form-data; boundary=";
    // rfind from position 0 succeeds only when Type starts with Prefix.
    ASSERT_EQ(Type.rfind(Prefix, 0), 0u) << Type;
    const std::string Boundary = Type.substr(Prefix.size());
    EXPECT_EQ(Header(R[0].Head, "Authorization"), "Basic " + Base64Encode("user:pw").Std());
    EXPECT_EQ(Header(R[0].Head, "User-Agent"), "RazuroLog");
    // An empty result means the request has no Expect header, so the server is never asked to send
    // 100 Continue before the body.
    EXPECT_EQ(Header(R[0].Head, "Expect"), "");
    // Rebuilding the body with the boundary taken from the header shows the request carries
    // exactly the form UploadBody makes.
    EXPECT_EQ(R[0].Body, UploadBody(Boundary.c_str(), {"k"}, {"v"}, Files));
}

// The path is percent-encoded byte by byte after UTF-8: each Cyrillic letter becomes two %XX, the
// blank %20, and "?" %3F so it cannot begin a query. A slash and an existing "%20" stay as they
// are, and a leading slash is added.
TEST(Sending, UploadPathIsPercentEncoded)
{
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    AnsiString Error;
    EXPECT_EQ(UploadHTTP("127.0.0.1", "отчёт dir/a%20b?"_a, Server.Port(), "", "", false, {}, {},
                         {}, nullptr, Error),
              0);
    const std::string Head = Server.Requests().at(0).Head;
    EXPECT_EQ(Head.substr(0, Head.find("\r\n")),
              "POST /%D0%BE%D1%82%D1%87%D1%91%D1%82%20dir/a%20b%3F HTTP/1.1");
}

struct StatusCase {
    const char* Response;
    int Code;
    const char* Error;
};

TEST(Sending, HttpStatusResults)
{
    // A refusal's error is the reason phrase plus the first body line, trimmed. For the 507 case,
    // Content-Length 29 covers " Quota exceeded, sorry \r\nmore", and the blanks around the first
    // line and everything after its CRLF are dropped.
    const StatusCase Cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404, "Not Found"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 500,
         "Internal Server Error"},
        // A redirect is reported, not followed (the server would see a
        // second request).
        {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", 302, "Found"},
        {"HTTP/1.1 abc Weird\r\nContent-Length: 0\r\n\r\n", UploadBadStatus, ""},
        // What the server says is kept and its first line told; it never
        // reaches the program's standard output (a CGI program's page).
        {"HTTP/1.1 507 Insufficient Storage\r\nContent-Length: 29\r\n\r\n Quota exceeded, sorry \r\nmore",
         507, "Insufficient Storage: Quota exceeded, sorry"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nStored.\r\n", 0, ""},
    };
    for (const StatusCase& C : Cases) {
        SCOPED_TRACE(C.Response);
        // A limit of 2 lets a second request, from a followed redirect, be served, so the size
        // check below can catch it.
        RecordingHttpServer Server(C.Response, 2);
        AnsiString Error;
        // Stdout is captured because no part of the answer body may be printed there.
        testing::internal::CaptureStdout();
        const int Code = UploadHTTP("127.0.0.1", "x", Server.Port(), "", "", false, {}, {}, {},
                                    nullptr, Error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(Code, C.Code);
        EXPECT_EQ(Error, C.Error);
        // No credentials were passed, so no Authorization header may appear.
        EXPECT_EQ(Header(Server.Requests().at(0).Head, "Authorization"), "");
        EXPECT_EQ(Server.Requests().size(), 1u);
    }
}

struct AnswerCase {
    const char* Name;
    std::string Head;  // status line and the first headers
    std::string Line;  // sent after the head: once, or again and again
    bool Endless;
    int Code;
    const char* Error;
};

TEST(Sending, StatusDecidesWhateverTheAnswerGoesOnWith)
{
    // A server whose answer goes on and on (a broken script, a proxy
    // streaming a page) or breaks off: the upload's outcome is read from
    // the status and the start of the answer, and the rest is not waited
    // for.
    constexpr size_t Offered = size_t(128) << 20;
    constexpr size_t MostRead = size_t(32) << 20;  // socket buffers included
    // The third case promises a billion bytes that keep coming; the fourth promises 1000, sends 9
    // and stops. Both count as stored because the status line is 200.
    const AnswerCase Cases[] = {
        {"stored, then a body without end", "HTTP/1.1 200 OK\r\n\r\n", "more\r\n", true, 0,
         ""},
        {"refused, then a body without end", "HTTP/1.1 500 Internal Server Error\r\n\r\n",
         "Disk full\r\n", true, 500, "Internal Server Error: Disk full"},
        {"stored, then a body longer than promised",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n", std::string(4096, 'x'), true,
         0, ""},
        {"stored, then the body breaks off", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n",
         "Stored.\r\n", false, 0, ""},
        // Headers that never end are no answer at all.
        {"headers without end", "HTTP/1.1 200 OK\r\n", "X-Pad: 0123456789\r\n", true, 12152,
         "The server response could not be parsed."},
    };
    for (const AnswerCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Written from the server's side while the upload runs, and read here once it has
        // returned.
        std::atomic<size_t> Sent {0};
        AnsiString Error;
        const int Code = UploadAnsweredBy(
            [&](LoopbackConnection& Conn) {
                ReadHttpRequest(Conn);
                std::string Block = C.Line;
                // The line repeats until the block reaches 64 KiB, so each Send pushes a large
                // chunk. A case that is not endless sends its line once.
                while (C.Endless && Block.size() < 65536)
                    Block += C.Line;
                // A failed Send means the client has hung up, and the script stops there.
                if (!Conn.Send(C.Head))
                    return;
                do {
                    if (!Conn.Send(Block))
                        return;
                    Sent += Block.size();
                } while (C.Endless && Sent < Offered);
            },
            Error);
        EXPECT_EQ(Code, C.Code);
        EXPECT_EQ(Error, C.Error);
        // The client hangs up long before the server would run out.
        EXPECT_LT(Sent.load(), MostRead);
    }
}

TEST(Sending, AnswerBeforeTheFormIsReadIsNoSuccess)
{
    // A server that answers "200" before it has read the form, and hangs
    // up: the report did not get there, whatever the status says.
    TempDir Dir;
    // 64 MiB, far more than the server reads before it answers and hangs up.
    WriteBytes(Dir.Path() / "big.bin", std::string(size_t(64) << 20, 'b'));
    AnsiString Error;
    const int Code = UploadAnsweredBy(
        [](LoopbackConnection& Conn) {
            // Only the head is read; the form in the body is left unread.
            Conn.ReadUntil("\r\n\r\n");
            Conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        },
        Error, {{Dir.File("big.bin"), "big.bin"}});
    // Any nonzero code passes; which error is reported is not fixed here.
    EXPECT_NE(Code, 0);
}

struct SlowAnswerCase {
    const char* Name;
    std::string Head;  // sent at once
    int Code;
};

TEST(Sending, AnAnswerTricklingInIsNotWaitedForWithoutEnd)
{
    // A server that lets its answer trickle in, a byte now and then, stays
    // above any lowest speed: the send waits for the answer only so long
    // once the report is out.
    const SlowAnswerCase Cases[] = {
        // Its status never complete: the upload failed.
        {"headers trickling", "HTTP/1.1 200 OK\r\nX-Slow: ", 12002},
        // Its status in: what the server said stands.
        {"body trickling", "HTTP/1.1 200 OK\r\n\r\n", 0},
    };
    // The answer may take 1500 ms once the report is out. The trickle runs up to 2000 × 10 ms,
    // about 20 s, well past it. The 0 at the end resets the wait.
    SetUploadAnswerWait(1500);
    for (const SlowAnswerCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        AnsiString Error;
        const int Code = UploadAnsweredBy(
            [&](LoopbackConnection& Conn) {
                ReadHttpRequest(Conn);
                if (!Conn.Send(C.Head))
                    return;
                // The trickle's pace; it ends, long after the wait, with an
                // answer that would count as stored.
                for (int I = 0; I < 2000; ++I) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (!Conn.Send("x"))
                        return;
                }
                Conn.Send("\r\n\r\n");
            },
            Error);
        // With the head incomplete, the result is 12002, whose text ErrorTexts shows to be the
        // time-out message. With the status already in, the 200 stands as 0. In both cases Error
        // equals that code's own text.
        EXPECT_EQ(Code, C.Code);
        EXPECT_EQ(Error, WinInetErrorText(C.Code));
    }
    SetUploadAnswerWait(0);
}

TEST(Sending, UploadWithoutTheLibrary)
{
    // A name that cannot be loaded makes both the HTTP and the FTP upload return UploadNoLibrary;
    // the empty name afterwards resets it for later tests.
    SetCurlLibraryName("libcurl-missing.so.99");
    AnsiString Error;
    EXPECT_EQ(UploadHTTP("127.0.0.1", "", 1, "", "", false, {}, {}, {}, nullptr, Error),
              UploadNoLibrary);
    EXPECT_EQ(UploadFTP("127.0.0.1", "", 1, "", "", {}, nullptr, Error), UploadNoLibrary);
    SetCurlLibraryName("");
}

TEST(Sending, RefusedConnectionIsAnErrorCode)
{
    uint16_t Port = 0;
    {
        // With a limit of 0, the server lives only inside this block. Its port is known
        // afterwards, but nothing listens there, so the connect fails with 12029.
        LoopbackTcpServer Gone([](LoopbackConnection&, int) {}, 0);
        Port = Gone.Port();
    }
    AnsiString Error;
    EXPECT_EQ(UploadHTTP("127.0.0.1", "", Port, "", "", false, {}, {}, {}, nullptr, Error), 12029);
    EXPECT_EQ(Error, "The attempt to connect to the server failed.");
}

// ---- the mail program ----------------------------------------------------------------

TEST(Sending, MailProgramGetsSubjectBodyFilesAndRecipients)
{
    TempDir Dir;
    WriteRecorder(Dir.Path() / "xdg-email", Dir.Path() / "args");
    WriteBytes(Dir.Path() / "log.elf", "x");
    const HooksScope Hooks;
    const PathScope Path(Dir.Path().string());
    // The CRLF in the subject becomes one blank. The attachment that does not exist is left out.
    // The recipients, split at ", ", follow the options as separate arguments after --utf8,
    // --subject, --body and --attach.
    EXPECT_TRUE(SendMailMAPI("a@test, b@test", "Ошибка\r\nновая"_a, "Текст"_a,
                             {{Dir.File("log.elf"), "log.elf"}, {Dir.File("none"), "none"}}));
    EXPECT_EQ(ReadBytes(Dir.Path() / "args"),
              "--utf8\n--subject\nОшибка новая\n--body\nТекст\n--attach\n" +
                  (Dir.Path() / "log.elf").string() + "\na@test\nb@test\n");
}

TEST(Sending, MailModeOneFallsBackToTheMailtoLink)
{
    TempDir Dir;
    WriteRecorder(Dir.Path() / "xdg-open", Dir.Path() / "args");
    const HooksScope Hooks;
    const PathScope Path(Dir.Path().string());
    // Only xdg-open is on PATH, so the xdg-email attempt fails and is reported with kind 3, and
    // the send then opens a mailto: link.
    auto O = SendOptions(1, 0);
    O->EmailAddresses = "a@test;b@test";
    O->EmailSubject = "Отчёт"_a;
    O->EmailMessage = "Hi";
    SendJob Job;
    Job.Options = O;
    Job.ReportText = "R 1";
    Job.TempFolder = Dir.File("");
    EXPECT_TRUE(SendReport(Job));
    // The link joins the semicolon-separated addresses with commas and percent-encodes the UTF-8
    // subject. The body is the message, three CRLFs, then the report text.
    EXPECT_EQ(ReadBytes(Dir.Path() / "args"),
              "mailto:a@test,b@test?Subject=%D0%9E%D1%82%D1%87%D1%91%D1%82"
              "&Body=Hi%0D%0A%0D%0A%0D%0AR%201\n");
    ASSERT_EQ(ErrorLog::Lines().size(), 1u);
    EXPECT_EQ(ErrorLog::Lines()[0], "3 Cannot find the \"xdg-email\" program.");
}

TEST(Sending, MailProgramErrorIsAFailure)
{
    TempDir Dir;
    WriteRecorder(Dir.Path() / "xdg-email", Dir.Path() / "args", 3);
    WriteRecorder(Dir.Path() / "xdg-open", Dir.Path() / "args2", 4);
    const HooksScope Hooks;
    const PathScope Path(Dir.Path().string());
    // Both recorders run but exit nonzero (3 and 4), and each function reports that as failure.
    EXPECT_FALSE(SendMailMAPI("a@test", "S", "B", {}));
    EXPECT_FALSE(SendMailClient("a@test", "S", "B", "R"));
}

// ---- the whole send ------------------------------------------------------------------

TEST(Sending, AnAttachmentThatCannotBeReadIsLeftOut)
{
    // A file named in the options that is there but cannot be opened (a
    // socket, a file taken away meanwhile) is left out like a missing
    // one: the report itself still goes.
    TempDir Dir;
    // Binding a Unix socket leaves a socket file at this path: it exists, but cannot be opened and
    // read like a file.
    const std::string Socket = (Dir.Path() / "app.sock").string();
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A {};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Socket.c_str());
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    const HooksScope Hooks;
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto O = SendOptions(0, 1);
    O->WebURL = "http://127.0.0.1/up";
    O->WebPort = Server.Port();
    O->AttachedFiles = AnsiString(Socket);
    SendJob Job;
    Job.Options = O;
    Job.ReportText = "the report";
    Job.LogFileName = Dir.File("prog.elf");
    Job.TempFolder = Dir.File("");
    bool Sent = false;
    // The socket is closed only after the send, so the file exists the whole time.
    EXPECT_NO_THROW(Sent = SendReport(Job));
    ::close(Fd);
    EXPECT_TRUE(Sent);
    ASSERT_EQ(Server.Requests().size(), 1u);
    const std::string Body = Server.Requests()[0].Body;
    // The socket keeps its number 0; the report's copy is number 1.
    EXPECT_EQ(Body.find("el_upload_file_0"), std::string::npos);
    EXPECT_NE(Body.find("name=\"el_upload_file_1\"; filename=\"prog.elf\""), std::string::npos);
    EXPECT_NE(Body.find("the report"), std::string::npos);
}

TEST(Sending, FailedMailSpoilsASuccessfulUpload)
{
    TempDir Dir;
    const PathScope Path(Dir.Path().string());  // no mail program at all
    const HooksScope Hooks;
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto O = SendOptions(1, 1);
    O->EmailAddresses = "a@test";
    O->WebURL = "http://127.0.0.1/up";
    O->WebPort = Server.Port();
    SendJob Job;
    Job.Options = O;
    Job.ReportText = "report";
    Job.LogFileName = Dir.File("prog.elf");
    Job.TempFolder = Dir.File("");
    // The mail part fails because PATH holds no mail program; the result is false even though the
    // single upload below got through.
    EXPECT_FALSE(SendReport(Job));
    EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST(Sending, ACopyThatCannotBeWrittenDoesNotStopTheSend)
{
    TempDir Dir;
    const HooksScope Hooks;
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto O = SendOptions(0, 1);
    O->WebURL = "http://127.0.0.1/up";
    O->WebPort = Server.Port();
    O->SendOptions = soCompressAttachments | 0x08;  // an XML copy too
    SendJob Job;
    Job.Options = O;
    Job.ReportText = "r";
    Job.LogFileName = Dir.File("prog.elf");
    // The folder does not exist, so neither the archive nor the XML copy can be written. The
    // upload still goes, with form fields only and no file part.
    Job.TempFolder = Dir.File("no/such/folder");
    EXPECT_TRUE(SendReport(Job));
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].Body.find("filename="), std::string::npos);
}

// A file or link planted under a copy's name, in the configured folder or
// (without one) in the shared temporary folder, is neither written through
// nor removed; without a folder of the caller's the copies go into a
// private folder of the send and go with it.
TEST(Sending, PlantedFilesAreNeitherFollowedNorRemoved)
{
    for (const bool OwnFolder : {true, false}) {
        SCOPED_TRACE(OwnFolder);
        TempDir Dir;
        const fs::path Tmp = Dir.Path() / "tmp";
        fs::create_directory(Tmp);
        // TMPDIR points the shared temporary folder at Tmp, so the run without a folder of the
        // caller's meets the planted links too.
        const EnvScope TmpDir("TMPDIR", Tmp.string());
        WriteBytes(Dir.Path() / "victim", "keep me");
        // Links named like the copies a send writes, both pointing at a file outside that must
        // keep its text.
        fs::create_symlink(Dir.Path() / "victim", Tmp / "prog.elf");
        fs::create_symlink(Dir.Path() / "victim", Tmp / "prog.xml");
        const HooksScope Hooks;
        RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        auto O = SendOptions(0, 1);
        O->WebURL = "http://127.0.0.1/up";
        O->WebPort = Server.Port();
        O->SendOptions = 0x08;  // an XML copy too
        SendJob Job;
        Job.Options = O;
        Job.ReportText = "the report";
        Job.LogFileName = Dir.File("prog.elf");
        if (OwnFolder)
            Job.TempFolder = Dir.File("tmp");
        EXPECT_TRUE(SendReport(Job));
        EXPECT_EQ(ReadBytes(Dir.Path() / "victim"), "keep me");
        EXPECT_TRUE(fs::is_symlink(Tmp / "prog.elf"));
        EXPECT_TRUE(fs::is_symlink(Tmp / "prog.xml"));
        // Only the two links remain: neither run leaves anything new in Tmp.
        EXPECT_EQ(std::distance(fs::directory_iterator(Tmp), fs::directory_iterator()), 2);
        ASSERT_EQ(Server.Requests().size(), 1u);
        // In its own folder the copies are left out; in a private one they go.
        const std::string Body = Server.Requests()[0].Body;
        EXPECT_EQ(Body.find("filename=\"prog.elf\"") != std::string::npos, !OwnFolder);
        EXPECT_EQ(Body.find("the report") != std::string::npos, !OwnFolder);
    }
}

struct KeepCase {
    const char* Name;
    Word Options;
    const char* Uploaded;  // the file name the upload carried
};

TEST(Sending, UnsentReportIsKeptAndTheCopiesCleanedUp)
{
    // soTimeStampNames puts the exception time into the names as fourteen digits: year, month,
    // day, hour, minute, second.
    const KeepCase Cases[] = {
        {"files as they are", 0, "prog_20260102030405.elf"},
        // The archive made for sending is the one kept, not packed again.
        {"packed for sending", soCompressAttachments, "CompressFiles_20260102030405.tgz"},
    };
    for (const KeepCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Dir;
        fs::create_directory(Dir.Path() / "log");
        fs::create_directory(Dir.Path() / "tmp");
        const HooksScope Hooks;
        RecordingHttpServer Server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        auto O = SendOptions(0, 1);
        O->WebURL = "http://127.0.0.1/up";
        O->WebPort = Server.Port();
        O->SendOptions = soKeepUnsentReports | soTimeStampNames | C.Options;
        SendJob Job;
        Job.Options = O;
        Job.ReportText = "the report";
        Job.LogFileName = Dir.File("log/prog.elf");
        Job.TempFolder = Dir.File("tmp");
        Job.ExceptionTime = EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0);
        EXPECT_FALSE(SendReport(Job));
        ASSERT_EQ(ErrorLog::Lines().size(), 1u);
        // Kind 6 carries the status and its reason phrase.
        EXPECT_EQ(ErrorLog::Lines()[0], "6 HTTP error code: 404 (Not Found)");
        const auto R = Server.Requests();
        ASSERT_EQ(R.size(), 1u);
        EXPECT_NE(R[0].Body.find(std::string("filename=\"") + C.Uploaded + "\";"),
                  std::string::npos);
        // The temporary copies are removed even though the send failed.
        EXPECT_TRUE(fs::is_empty(Dir.Path() / "tmp"));
        // In both cases the file kept is an archive in the log's own folder, holding only the
        // stamped .elf. Its text is the report followed by three CRLFs.
        const fs::path Kept = Dir.Path() / "log" / "CompressFiles_20260102030405.tgz";
        ASSERT_TRUE(fs::exists(Kept));
        EXPECT_EQ(RunTool("tar -tzf '" + Kept.string() + "' 2>&1").Output,
                  "prog_20260102030405.elf\n");
        EXPECT_EQ(RunTool("tar -xOzf '" + Kept.string() + "' 2>&1").Output,
                  "the report\r\n\r\n\r\n");
    }
}

TEST(Sending, OnlyOurOwnArchivesArePruned)
{
    TempDir Dir;
    // Twelve stamped archives whose stamps differ only in the last two digits, 10 to 21.
    for (int I = 0; I < 12; ++I)
        WriteBytes(Dir.Path() / ("CompressFiles_202601010000" + std::to_string(10 + I) + ".tgz"), "");
    WriteBytes(Dir.Path() / "CompressFiles_20260101000021_1.tgz", "");
    const char* Foreign[] = {"backup.tgz", "CompressFiles_old.tgz", "CompressFiles.tgz",
                             "CompressFiles_20250101000000.tar.gz"};
    for (const char* F : Foreign)
        WriteBytes(Dir.Path() / F, "");
    // Of the 13 archives, the three oldest stamps (10, 11, 12) go. Names without the form
    // CompressFiles_, stamp, .tgz stay whatever their stamp: a plain name, a stamp that is not
    // digits, no stamp, or .tar.gz, even though that one's stamp is older than all.
    PruneKeptReports(Dir.File(""));
    std::vector<std::string> Left;
    for (const auto& E : fs::directory_iterator(Dir.Path()))
        Left.push_back(E.path().filename().string());
    std::sort(Left.begin(), Left.end());
    std::vector<std::string> Want(std::begin(Foreign), std::end(Foreign));
    for (int I = 4; I < 12; ++I)
        Want.push_back("CompressFiles_202601010000" + std::to_string(10 + I) + ".tgz");
    Want.push_back("CompressFiles_20260101000021_1.tgz");
    Want.push_back("CompressFiles_20260101000013.tgz");
    std::sort(Want.begin(), Want.end());
    // Of 13 archives the 10 newest stay: 14..21, 21_1 and... 13 is the oldest
    // kept.
    EXPECT_EQ(Left, Want);
}

namespace {

// Handed to the send code as its global lock, so the test can hold it from outside.
TCriticalSection gTestLock;
std::atomic<bool> gAfterSendRan {false};
// Installed as the AfterSend hook; the flag shows whether the part after the upload has run yet.
void AfterSend()
{
    gAfterSendRan = true;
}

}  // namespace

TEST(Sending, SendThreadDoesNotHoldTheLockWhileSending)
{
    TempDir Dir;
    RecordingHttpServer Server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    SendHooks H;
    H.GlobalLock = &gTestLock;
    H.AfterSend = AfterSend;
    const HooksScope Hooks(H);
    auto O = SendOptions(0, 1);
    O->WebURL = "http://127.0.0.1/";
    O->WebPort = Server.Port();
    O->BehaviourOptions = boSendInThread;
    SendJob Job;
    Job.Options = O;
    Job.ReportText = "r";
    Job.TempFolder = Dir.File("");
    gAfterSendRan = false;
    {
        // Another exception holds the lock: the upload still goes out, and
        // only the checks after it wait.
        const CriticalSectionGuard Held(gTestLock);
        // Started while this thread holds the lock.
        StartSend(Job);
        // Polls for up to 500 × 10 ms, 5 s, until the server has answered once.
        for (int I = 0; I < 500 && Server.Served() == 0; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Server.Served(), 1);
        // The 50 ms pause gives the thread time to run AfterSend if it did not wait for the lock;
        // it must not have run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(gAfterSendRan);
    }
    // Once the lock is released, waits up to 5 s for every send thread to end.
    for (int I = 0; I < 500 && RunningSendThreads() > 0; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RunningSendThreads(), 0);
    EXPECT_TRUE(gAfterSendRan);
}

// ---- HTTPS and FTP against Python servers --------------------------------------------

namespace {

bool HavePython(const char* Module)
{
    // Runs python3 from /usr/bin importing Module and counts exit status 0 as present. stderr is
    // discarded, so the status is the only sign of a missing module.
    return RunTool(std::string("/usr/bin/python3 -c 'import ") + Module + "' 2>/dev/null").Status ==
           0;
}

std::string Script(const char* Name)
{
    // Server scripts live under the test data folder in Sending.
    return (TestData() / "Sending" / Name).string();
}

}  // namespace

TEST(Sending, HttpsTrustsOnlyItsCA)
{
    TempDir Dir;
    if (!HavePython("ssl") || !MakeTestCertificate(Dir.Path().string()))
        GTEST_SKIP() << "python3 or openssl is missing";
    WriteBytes(Dir.Path() / "report.elf", "secret report");
    const std::vector<MailAttachment> Files = {{Dir.File("report.elf"), "report.elf"}};
    const std::string Cert = (Dir.Path() / "cert.pem").string();
    const std::string Key = (Dir.Path() / "key.pem").string();
    {
        // Trusted through the test CA: the body arrives whole.
        PythonServer Server(Script("https-server.py"), {Cert, Key, (Dir.Path() / "got").string()});
        ASSERT_NE(Server.Port(), 0);
        // The server's own certificate is given as the trusted CA file, so verification against it
        // succeeds; the empty name afterwards resets the setting.
        SetTrustedCAFile(Cert.c_str());
        AnsiString Error;
        EXPECT_EQ(UploadHTTP("127.0.0.1", "up", Server.Port(), "", "", true, {}, {}, Files,
                             nullptr, Error),
                  0)
            << Error;
        SetTrustedCAFile("");
    }
    // The server script writes what it received into got, checked here after the server's scope
    // has ended.
    EXPECT_NE(ReadBytes(Dir.Path() / "got").find("secret report"), std::string::npos);
    {
        // The system's store does not know the test CA: nothing is sent.
        PythonServer Server(Script("https-server.py"), {Cert, Key, (Dir.Path() / "got2").string()});
        ASSERT_NE(Server.Port(), 0);
        AnsiString Error;
        // Without the CA file the upload fails with 12045 and the server writes nothing, so got2
        // is never created.
        EXPECT_EQ(UploadHTTP("127.0.0.1", "up", Server.Port(), "", "", true, {}, {}, Files,
                             nullptr, Error),
                  12045);
        EXPECT_EQ(Error, WinInetErrorText(12045));
    }
    EXPECT_FALSE(fs::exists(Dir.Path() / "got2"));
}

TEST(Sending, FtpUpload)
{
    if (!HavePython("pyftpdlib"))
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    TempDir Dir;
    fs::create_directories(Dir.Path() / "root" / "in");
    WriteBytes(Dir.Path() / "a.elf", "first");
    WriteBytes(Dir.Path() / "b.png", std::string(3000, '\x89'));
    const std::vector<MailAttachment> Files = {{Dir.File("a.elf"), "a_1.elf"},
                                               {Dir.File("gone"), "gone"},
                                               {Dir.File("b.png"), "b.png"}};
    PythonServer Server(Script("ftp-server.py"), {(Dir.Path() / "root").string()});
    ASSERT_NE(Server.Port(), 0);
    // Static so the lambda, which has no captures, can still use it.
    static std::vector<int64_t> Positions;
    Positions.clear();
    // State 0 records the total, negated to tell it apart; state 2 records each position.
    const UploadProgress Record = [](int State, int64_t Position, int64_t Total) {
        if (State == 2)
            Positions.push_back(Position);
        else if (State == 0)
            Positions.push_back(-Total);
    };
    AnsiString Error;
    EXPECT_EQ(UploadFTP("127.0.0.1", "in", Server.Port(), "user", "secret", Files, Record, Error),
              0)
        << Error;
    EXPECT_EQ(ReadBytes(Dir.Path() / "root" / "in" / "a_1.elf"), "first");
    EXPECT_EQ(ReadBytes(Dir.Path() / "root" / "in" / "b.png"), std::string(3000, '\x89'));
    // The total 3005 is 5 bytes of a.elf plus 3000 of b.png, and the missing file adds nothing.
    // The positions count across files: a.elf ends at 5, then b.png goes in 1024-byte steps to
    // 1029 and 2053, and its last 952 bytes reach 3005.
    const std::vector<int64_t> Want = {-3005, 5, 1029, 2053, 3005};
    EXPECT_EQ(Positions, Want);
    // A wrong password: the server's own answer is the error text.
    EXPECT_EQ(UploadFTP("127.0.0.1", "in", Server.Port(), "user", "wrong", Files, nullptr, Error),
              12015);
    // Pos is 1-based, so 1 means the error text begins with the server's 530 reply.
    EXPECT_EQ(Error.Pos("530"), 1) << Error;
}

// ---- saving the log ------------------------------------------------------------------

namespace {

std::vector<int> gActions;
bool gGoAhead = true;
// The ActionNotify hook: it logs each action number and returns gGoAhead, and SaveLog stores
// nothing when it is false.
bool RecordAction(int Action)
{
    gActions.push_back(Action);
    return gGoAhead;
}

}  // namespace

TEST(Sending, SaveLogKeepsTheNewestReports)
{
    TempDir Dir;
    SendHooks H;
    H.ActionNotify = RecordAction;
    const HooksScope Hooks(H);
    gActions.clear();
    gGoAhead = true;
    TRazuroModuleOptions O;
    // At most two reports stay in the file: the oldest is dropped when a third is stored.
    O.ErrorsNumberToSave = 2;
    O.SendOptions = soSendWholeLog;
    const AnsiString Log = Dir.File("prog.elf");
    const AnsiString Report = "RazuroLog 5.1.3\r\n\r\n|a|\r\n-\r\n|";
    // The returned text is not needed for these three calls.
    for (const char* N : {"1", "2", "3"})
        (void)SaveLog(O, Log, Report + N + "|\r\n", false);
    // A known report is not stored again; the text sent is the whole log.
    const AnsiString Sent = SaveLog(O, Log, Report + "4|\r\n", /*KnownReport=*/true);
    // Each of the four calls so far notified action 2 and then 3, the known report included.
    EXPECT_EQ(gActions, (std::vector<int> {2, 3, 2, 3, 2, 3, 2, 3}));
    const std::string Stored = ReadBytes(Dir.Path() / "prog.elf");
    EXPECT_EQ(Stored.find("|1|"), std::string::npos);
    EXPECT_NE(Stored.find("|2|"), std::string::npos);
    EXPECT_NE(Stored.find("|3|"), std::string::npos);
    EXPECT_EQ(Sent, Report + "4|\r\n");
    const AnsiString Whole = SaveLog(O, Log, Report + "5|\r\n", false);
    // After report 5, the file holds 3 and then 5, and 2 is gone: only the two newest stay.
    EXPECT_TRUE(Whole.Pos("|3|") > 0 && Whole.Pos("|5|") > Whole.Pos("|3|") && !Whole.Pos("|2|"))
        << Whole;
    // A cleared go-ahead saves nothing.
    gGoAhead = false;
    (void)SaveLog(O, Log, Report + "6|\r\n", false);
    // With the go-ahead false, report 6 never reaches the file.
    EXPECT_EQ(ReadBytes(Dir.Path() / "prog.elf").find("|6|"), std::string::npos);
}
