// The end of the session as the desktop brings it: SIGTERM to the program
// while its X server goes away, with an invoice changed since the last
// save and a window open over the main window. The real program runs on an
// X server of the test's own, which the test ends at the moment it sends
// the signal (in both orders); the next start must show that invoice, and
// nothing but the program's files may be left in its folder.

#include "tests/app/ProgramRunKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

using namespace app_test;

namespace {

namespace fs = std::filesystem;

constexpr const char* XServer = "/usr/bin/Xvfb";

/// An X server on a free display; ended by the test (or at scope end).
/// It is ended with SIGTERM: its clients lose the display as with a kill,
/// and it takes its socket and lock file out of /tmp, which a killed
/// server leaves there.
class OwnXServer {
public:
    OwnXServer()
    {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            close(Pipe[0]);
            const std::string Fd = std::to_string(Pipe[1]);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            dup2(Null, 2);
            execl(XServer, XServer, "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        char Buffer[32] = {};
        ssize_t N = 0;
        for (ssize_t R; N < ssize_t(sizeof Buffer - 1)
                        && (R = read(Pipe[0], Buffer + N, sizeof Buffer - 1 - size_t(N))) > 0;) {
            N += R;
            if (Buffer[N - 1] == '\n')
                break;
        }
        close(Pipe[0]);
        if (N > 0)
            FDisplay = ":" + std::string(Buffer, size_t(N - 1));
    }
    ~OwnXServer() { End(SIGTERM); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& Display() const { return FDisplay; }
    pid_t Pid() const { return FPid; }
    void End(int Signal)
    {
        if (FPid <= 0)
            return;
        kill(FPid, Signal);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

/// Waits until the program's standard error holds Text; false after Limit.
bool WaitForLine(const fs::path& Dir, const std::string& Text, std::chrono::seconds Limit)
{
    const auto Until = std::chrono::steady_clock::now() + Limit;
    while (std::chrono::steady_clock::now() < Until) {
        if (fs::exists(Dir / "stderr.txt")
            && ReadBytes(Dir / "stderr.txt").find(Text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// Destroys every window shown on the display's screen, as another client
/// that closes windows by force does (no close request is sent); the count
/// destroyed.
int DestroyShownWindows(const std::string& Display)
{
    xcb_connection_t* C = xcb_connect(Display.c_str(), nullptr);
    if (xcb_connection_has_error(C)) {
        xcb_disconnect(C);
        return 0;
    }
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    int Destroyed = 0;
    if (xcb_query_tree_reply_t* Tree = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr)) {
        const xcb_window_t* Children = xcb_query_tree_children(Tree);
        for (int I = 0; I < xcb_query_tree_children_length(Tree); ++I) {
            xcb_get_window_attributes_reply_t* A = xcb_get_window_attributes_reply(
                C, xcb_get_window_attributes(C, Children[I]), nullptr);
            if (A && A->map_state == XCB_MAP_STATE_VIEWABLE) {
                xcb_destroy_window(C, Children[I]);
                ++Destroyed;
            }
            std::free(A);
        }
        std::free(Tree);
    }
    // A round trip before hanging up: a busy X server that finds the
    // connection already closed when it gets to it drops the requests still
    // unread in it, and the window would stay.
    std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
    xcb_disconnect(C);
    return Destroyed;
}

struct EndCase {
    const char* Window;    // PRICETAGS_FAULT_TEST: the window left open
    bool ServerFirst;      // the X server ends just before the signal
};

}  // namespace

TEST(SessionEnd, SignalAndLostDisplayKeepTheInvoice)
{
    if (!fs::exists(XServer))
        GTEST_SKIP() << "no Xvfb";
    const EndCase Cases[] = {
        {"print-view", false},     // the print view after a print
        {"print-view", true},
        {"message-window", false}, // an error's message window
        {"message-window", true},
    };
    const std::string RowName = Cp1251("Чайник электрический");
    // Each way is tried more than once: the two ends come in either order
    // inside the program.
    for (int Round = 0; Round < 2; ++Round)
        for (const EndCase& C : Cases) {
            SCOPED_TRACE(std::string(C.Window) + (C.ServerFirst ? ", server first" : ", signal first")
                         + ", round " + std::to_string(Round));
            const TempDir Dir;
            OwnXServer X;
            ASSERT_FALSE(X.Display().empty());
            const pid_t Pid = StartProgram({PRICETAGS_PROGRAM}, Dir.Path(),
                                           {"DISPLAY=" + X.Display(), "QT_QPA_PLATFORM=xcb",
                                            std::string("PRICETAGS_FAULT_TEST=") + C.Window,
                                            "PRICETAGS_REPORT_WINDOW_ANSWER=ok"});
            const bool Open = WaitForLine(Dir.Path(), "window open", std::chrono::seconds(30));
            // The invoice changed a moment ago; the copy of it is taken
            // between events.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (C.ServerFirst) {
                X.End(SIGTERM);
                kill(Pid, SIGTERM);
            } else {
                kill(Pid, SIGTERM);
                X.End(SIGTERM);
            }
            const ProgramEnd R = WaitProgram(Pid, Dir.Path(), std::chrono::seconds(20));
            ASSERT_TRUE(Open) << R.Err;
            EXPECT_EQ(R.Signal, 0) << R.Err;
            EXPECT_FALSE(fs::exists(Dir.Path() / "pricetags.elf")) << R.Err;
            EXPECT_EQ(StrayFiles(Dir.Path()), std::set<std::string>()) << R.Err;
            EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(RowName), std::string::npos)
                << R.Err;

            // The next start loads that invoice and keeps it.
            const pid_t Next = StartProgram({PRICETAGS_PROGRAM}, Dir.Path(),
                                            {"QT_QPA_PLATFORM=offscreen",
                                             "PRICETAGS_QUIT_AFTER_MS=300"});
            const ProgramEnd N = WaitProgram(Next, Dir.Path());
            EXPECT_EQ(N.ExitCode, 0) << N.Err;
            EXPECT_FALSE(fs::exists(Dir.Path() / "LastInvoice.inv.bad"));
            EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(RowName), std::string::npos);
        }
}

namespace {

/// After a session the "settings-changed" fault test ended from outside:
/// nothing reported, no file left behind, the invoice and the changed
/// setting saved.
void ExpectSessionSaved(const fs::path& Dir, const ProgramEnd& R)
{
    EXPECT_FALSE(fs::exists(Dir / "pricetags.elf")) << R.Err;
    EXPECT_EQ(StrayFiles(Dir), std::set<std::string>()) << R.Err;
    EXPECT_NE(ReadBytes(Dir / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
              std::string::npos)
        << R.Err;
    EXPECT_NE(ReadBytes(Dir / "pricetags.ini").find("CalcAll=1"), std::string::npos)
        << R.Err;
}

// The program on its own X server, in a fresh folder, told to change its
// settings at once (it logs "settings changed" then).
pid_t StartChangingSettings(const TempDir& Dir, const OwnXServer& X)
{
    return StartProgram({PRICETAGS_PROGRAM}, Dir.Path(),
                        {"DISPLAY=" + X.Display(), "QT_QPA_PLATFORM=xcb",
                         "PRICETAGS_FAULT_TEST=settings-changed",
                         "PRICETAGS_REPORT_WINDOW_ANSWER=ok"});
}

}  // namespace

// The X server goes away alone (a remote session dropped): Qt ends the
// program from inside its event loop. The settings changed in the session
// are saved as at a normal exit, with the invoice, and nothing is reported.
TEST(SessionEnd, LostDisplayKeepsTheSettings)
{
    if (!fs::exists(XServer))
        GTEST_SKIP() << "no Xvfb";
    const TempDir Dir;
    OwnXServer X;
    ASSERT_FALSE(X.Display().empty());
    const pid_t Pid = StartChangingSettings(Dir, X);
    const bool Changed = WaitForLine(Dir.Path(), "settings changed", std::chrono::seconds(30));
    X.End(SIGTERM);
    const ProgramEnd R = WaitProgram(Pid, Dir.Path(), std::chrono::seconds(20));
    ASSERT_TRUE(Changed) << R.Err;
    EXPECT_EQ(R.Signal, 0) << R.Err;
    ExpectSessionSaved(Dir.Path(), R);
}

// Another client destroys the main window without a close request: the
// program must not stay on without it until it is killed. The session ends
// as a terminating signal ends it, with the invoice and the settings saved.
TEST(SessionEnd, MainWindowDestroyedFromOutsideEndsTheSession)
{
    if (!fs::exists(XServer))
        GTEST_SKIP() << "no Xvfb";
    const TempDir Dir;
    OwnXServer X;
    ASSERT_FALSE(X.Display().empty());
    const pid_t Pid = StartChangingSettings(Dir, X);
    const bool Changed = WaitForLine(Dir.Path(), "settings changed", std::chrono::seconds(30));
    const int Destroyed = Changed ? DestroyShownWindows(X.Display()) : 0;
    const ProgramEnd R = WaitProgram(Pid, Dir.Path(), std::chrono::seconds(20));
    ASSERT_TRUE(Changed) << R.Err;
    EXPECT_EQ(Destroyed, 1);
    EXPECT_EQ(R.Signal, 0) << R.Err;
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    ExpectSessionSaved(Dir.Path(), R);
}
