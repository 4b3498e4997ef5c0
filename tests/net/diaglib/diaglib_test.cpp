// The network diagnostics against loopback peers: the whole run and its report file (rules, titles,
// timings, the result, CR LF line ends), a cancel during the first test, the command runner's edge cases,
// and the dialog without a display.
#include "engine/gr/dx9/dxddi.h"
#include "net/diaglib/diagint.h"
#include "net/diaglib/diaglib.h"
#include "platform/shell/pshell.h"
#include "platform/window/pwtest.h"
#include "tests/testutil.h"
#include "tools/peers/diag/peerdiag.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace diaglib_test {

// The diagnostics report from their own thread through Record, while the test's thread waits in
// Run; this struct is what they share, and lock guards it. Run starts a session, publishes it
// here, waits for done, finishes the session and returns the report file, which Lines and Find
// then take apart. The fixture maps the host names to loopback or to no address. The dialog tests
// bypass Run: they pass the same settings through the environment and work on windows without a
// display.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<u32>> messages;
    DiagSession *session = nullptr;
    bool cancelAtFirstTest = false;
    bool done = false;
};

void Record(void *param, u32 message, u32 wParam, u32 lParam) {
    Recorder *recorder = (Recorder *)param;
    std::unique_lock<std::mutex> lock(recorder->lock);
    recorder->messages.push_back({message, wParam, lParam});
    // A run ends in one of two ways: a completed one reports the finished button, a cancelled one
    // the end message. Either has to release the waiting test.
    if (message == DIAG_MSG_END || (message == DIAG_MSG_BUTTON && wParam == DIAG_BUTTON_FINISHED)) recorder->done = true;
    // Matches the start of test 0: wParam is the test's index, and lParam is 0 at its start and 1
    // at its end.
    if (recorder->cancelAtFirstTest && message == DIAG_MSG_STATUS && wParam == 0 && lParam == 0) {
        // The session is known once DiagStart has returned on the test's thread.
        recorder->changed.wait(lock, [&] { return recorder->session != nullptr; });
        // Called with the lock held, and std::mutex is not recursive, so DiagCancel must not call
        // Record on this thread.
        DiagCancel(recorder->session);
    }
    recorder->changed.notify_all();
}

std::string ReadAll(const std::string &path) {
    // Binary mode keeps the carriage returns as written, which Lines depends on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report's lines, after checking that every line feed follows a carriage return and no other carriage
// return is there.
std::vector<std::string> Lines(const std::string &file) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r') {
            EXPECT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "a carriage return alone at " << i;
        } else if (file[i] == '\n') {
            EXPECT_TRUE(i > 0 && file[i - 1] == '\r') << "a bare line feed at " << i;
            // Leaves out both line-end characters: in "ab\r\n" the line feed is at 3, so the
            // length is 3 - 1 - 0 = 2 and the next line starts at 4.
            lines.push_back(file.substr(start, i - 1 - start));
            start = i + 1;
        }
        EXPECT_NE(file[i], 0) << i;
    }
    // start moves only past a line feed, so it equals the size only if the last line is complete
    // or the file is empty.
    EXPECT_EQ(start, file.size()) << "the report ends inside a line";
    return lines;
}

// Compares whole lines, not parts of them. A search that starts at an earlier hit also checks the
// order of the lines.
size_t Find(const std::vector<std::string> &lines, const std::string &line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

class DiagTest : public testing::Test {
protected:
    void SetUp() override {
        // The adapter report asks the back end, as the program does after registering it.
        DxRegisterHandlers();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before TN_HOSTS names it. A dash in place of the address makes the lookup of
        // that host fail.
        std::ofstream(m_dir.File("hosts")) << "# the diagnostics' hosts\n"
                                              "echo.diag.test 127.0.0.1\n"
                                              "diag.diag.test 127.0.0.1\n"
                                              "file.diag.test -\n"
                                              "auth.diag.test 127.0.0.1\n"
                                              "trace.diag.test 127.0.0.1\n"
                                              "gateway.diag.test -\n";
        setenv("TN_HOSTS", m_dir.File("hosts").c_str(), 1);
        // Copies the terminating zero as well and checks no bounds, so each name must fit its
        // array in the settings.
        auto set = [](wchar *dst, const char16_t *text) { std::char_traits<char16_t>::copy(dst, text, std::char_traits<char16_t>::length(text) + 1); };
        set(m_settings.echoHost, u"echo.diag.test");
        set(m_settings.connectHosts[0], u"diag.diag.test");
        set(m_settings.connectHosts[1], u"file.diag.test");
        set(m_settings.connectHosts[2], u"auth.diag.test");
        set(m_settings.connectHosts[3], u"gateway.diag.test"); // mapped to no address
        set(m_settings.traceHost, u"trace.diag.test");
        // The peers are members and already listening when SetUp runs, so their real ports can be
        // used. The listener closes what it accepts, and the echo peer also serves as the web
        // port.
        m_settings.gamePort = m_listener.Port();
        m_settings.webPort = m_echo.Port();
        m_log = m_dir.File("NetworkDiag.log");
        // Widens byte by byte, which is right only for an ASCII path.
        m_wideLog.assign(m_log.begin(), m_log.end());
    }
    void TearDown() override { unsetenv("TN_HOSTS"); }

    // The dialog is given only a log path, so its tests hand over the hosts and ports this way.
    // The web port is a parameter because one test puts a silent peer there.
    void SetSettingsEnvironment(u16 webPort) {
        setenv("TN_DIAG_ECHO_HOST", "echo.diag.test", 1);
        setenv("TN_DIAG_DIAG_HOST", "diag.diag.test", 1);
        setenv("TN_DIAG_FILE_HOST", "file.diag.test", 1);
        setenv("TN_DIAG_AUTH_HOST", "auth.diag.test", 1);
        setenv("TN_DIAG_GATEWAY_HOST", "gateway.diag.test", 1);
        setenv("TN_DIAG_TRACE_HOST", "trace.diag.test", 1);
        setenv("TN_DIAG_GAME_PORT", std::to_string(m_listener.Port()).c_str(), 1);
        setenv("TN_DIAG_WEB_PORT", std::to_string(webPort).c_str(), 1);
    }
    // The names must match the eight set above; one left behind would change the settings of later
    // tests in the same process.
    static void ClearSettingsEnvironment() {
        for (const char *name : {"TN_DIAG_ECHO_HOST", "TN_DIAG_DIAG_HOST", "TN_DIAG_FILE_HOST", "TN_DIAG_AUTH_HOST",
                                 "TN_DIAG_GATEWAY_HOST", "TN_DIAG_TRACE_HOST", "TN_DIAG_GAME_PORT", "TN_DIAG_WEB_PORT"})
            unsetenv(name);
    }
    // Runs body with windows that exist only in this process, whatever the environment names.
    static void Headless(const std::function<void()> &body) {
        const char *display = getenv("DISPLAY");
        // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
        const std::string saved = display ? display : "";
        unsetenv("DISPLAY");
        // The reset makes the changed DISPLAY take effect, and is repeated after the old value is
        // back. A failed ASSERT inside body only leaves body, so the restoring below still
        // happens.
        PwTestResetBackend();
        body();
        if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
        PwTestResetBackend();
    }

    std::string Run(Recorder *recorder) {
        DiagSession *session = DiagStart(m_wideLog.c_str(), m_settings, Record, recorder);
        {
            std::unique_lock<std::mutex> lock(recorder->lock);
            // Record may already be waiting for this pointer on the other thread, so it is set
            // under the lock and announced. The block then ends to release the lock before
            // DiagFinish, as Record may still need it.
            recorder->session = session;
            recorder->changed.notify_all();
            // The condition also covers a run that ended before the wait began. An EXPECT lets the
            // session be finished even after a timeout.
            EXPECT_TRUE(recorder->changed.wait_for(lock, std::chrono::minutes(2), [&] { return recorder->done; }));
        }
        DiagFinish(session);
        return ReadAll(m_log);
    }

    TestTempDir m_dir;
    PeerDiagServer m_echo{PeerDiagServer::ECHO}, m_listener{PeerDiagServer::CLOSE};
    DiagSettings m_settings{};
    std::string m_log;
    std::u16string m_wideLog;
};

TEST_F(DiagTest, WholeRunAgainstLoopbackPeers) {
    ASSERT_NE(m_echo.Port(), 0);
    Recorder recorder;
    const std::vector<std::string> lines = Lines(Run(&recorder));
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "Kestrova diagnostic utility [37392]");
    const std::string rule(78, '=');
    size_t at = 0;
    for (u32 test = 0; test < DIAG_TESTS; ++test) {
        // Each search starts at the previous title, so the titles must appear in the order of the
        // tests. The lines around a hit are a blank line, a rule, the title and another rule.
        at = Find(lines, "= " + std::string(DiagGetTestTitle(test)), at);
        ASSERT_NE(at, std::string::npos) << test;
        EXPECT_EQ(lines[at - 1], rule);
        EXPECT_EQ(lines[at + 1], rule);
        EXPECT_EQ(lines[at - 2], "");
    }
    const std::regex completed("Completed in [0-9]+\\.[0-9]{2} seconds");
    u32 timings = 0;
    // The match is a bool added as 0 or 1, and it must cover the whole line, with exactly two
    // decimals. One timing per test is expected.
    for (const std::string &line : lines) timings += std::regex_match(line, completed);
    EXPECT_EQ(timings, DIAG_TESTS);
    // The commands and what they printed.
    EXPECT_NE(Find(lines, "*--> ip addr <--*"), std::string::npos);
    EXPECT_NE(Find(lines, "*--> ss -tn <--*"), std::string::npos);
    // The command carries the address found for trace.diag.test, not the name.
    EXPECT_NE(Find(lines, "*--> tracepath -n 127.0.0.1 <--*"), std::string::npos);
    EXPECT_NE(Find(lines, "*--> adapter report <--*"), std::string::npos);
    // The address the echo server saw, then a blank line.
    const size_t echo = Find(lines, "= Discovering external address");
    // The rule under the title is at echo + 1, so the section's own text begins at echo + 2.
    EXPECT_EQ(lines[echo + 2], "127.0.0.1");
    EXPECT_EQ(lines[echo + 3], "");
    EXPECT_EQ(m_echo.LastRequest(), "GET /index.html HTTP/1.1\r\nHost: echo.diag.test\r\n\r\n");
    // Each host: its lines, the attempts on both ports in any order.
    const size_t connect = Find(lines, "= Checking server connectivity");
    const std::string ok = std::string(11, ' ') + "127.0.0.1 - connect succeeded";
    // A reachable host has one line each for the game and web ports. Both have the same text, so
    // the order in which the attempts finish does not matter. A failed lookup takes a single line,
    // with no attempts and no blank line after it.
    const std::vector<std::string> expected = {"diag.diag.test", ok, ok, "", "file.diag.test - address lookup failed",
                                               "auth.diag.test", ok, ok, "", "gateway.diag.test - address lookup failed"};
    // Checked first because the iterator range below would otherwise run past the end.
    ASSERT_GT(lines.size(), connect + 2 + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + (long)connect + 2, lines.begin() + (long)(connect + 2 + expected.size())), expected);
    EXPECT_GE(m_listener.Accepted(), 2);
    // The result.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{rule, "= Result", rule, "Test complete", "<EOF>"}));
    // The dialog heard every test start and end, then the finished button.
    std::vector<std::vector<u32>> messages;
    // Two messages per test in strict order, then the button. An end message would make the lists
    // differ, as it belongs to a cancelled run.
    for (u32 test = 0; test < DIAG_TESTS; ++test) {
        messages.push_back({DIAG_MSG_STATUS, test, 0});
        messages.push_back({DIAG_MSG_STATUS, test, 1});
    }
    messages.push_back({DIAG_MSG_BUTTON, DIAG_BUTTON_FINISHED, 0});
    EXPECT_EQ(recorder.messages, messages);
}

TEST_F(DiagTest, CancelDuringTheFirstTest) {
    Recorder recorder;
    recorder.cancelAtFirstTest = true;
    const std::vector<std::string> lines = Lines(Run(&recorder));
    EXPECT_NE(Find(lines, "= Gathering adapter settings"), std::string::npos);
    EXPECT_EQ(Find(lines, "= Detecting network connections"), std::string::npos);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Test canceled");
    EXPECT_EQ(lines.back(), "<EOF>");
    // The cancelled test still reports its own end before the run does, and no finished button
    // follows.
    EXPECT_EQ(recorder.messages, (std::vector<std::vector<u32>>{
                                     {DIAG_MSG_STATUS, 0, 0}, {DIAG_MSG_STATUS, 0, 1}, {DIAG_MSG_END, 0, 0}}));
    EXPECT_EQ(m_echo.Accepted(), 0);
}

TEST_F(DiagTest, CommandOutputErrorsAndFailures) {
    // A program that is not found reports the error of the last folder searched: a search path holding a
    // folder this user may not enter (another user's tools) would turn "not found" into "permission denied".
    const char *oldPath = getenv("PATH");
    // A copy, because setting PATH may invalidate the pointer from getenv.
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    // A report is the command line between arrows, then the output, with error output included. A
    // line with the exit code follows only if it is not 0. Lines end in a bare line feed here,
    // unlike in the report file.
    struct Case {
        std::vector<const char *> argv;
        std::string report;
    } cases[] = {
        {{"printf", "one\\ntwo"}, "*--> printf one\\ntwo <--*\none\ntwo"},
        {{"false"}, "*--> false <--*\n'false' exit code 1"},
        {{"tn-no-such-program"}, "*--> tn-no-such-program <--*\nExec() failed 2\nNo such file or directory\n"},
        {{"sh", "-c", "echo err >&2; exit 3"}, "*--> sh -c echo err >&2; exit 3 <--*\nerr\n'sh -c echo err >&2; exit 3' exit code 3"},
    };
    for (Case &c : cases) {
        DiagReport report;
        // The argument array must end in a null pointer, as for the exec functions.
        c.argv.push_back(nullptr);
        RunCommand(c.argv.data(), &report, nullptr);
        EXPECT_EQ(report.Text(), c.report);
    }
    // Tells an unset PATH from an empty one, so the environment is left exactly as it was.
    if (oldPath) setenv("PATH", savedPath.c_str(), 1);
    else unsetenv("PATH");
}

TEST_F(DiagTest, DialogWithoutDisplayWritesTheLog) {
    SetSettingsEnvironment(m_echo.Port());
    DiagSettings settings;
    DiagReadSettings(&settings);
    EXPECT_EQ(std::u16string(settings.traceHost), u"trace.diag.test");
    EXPECT_EQ(settings.webPort, m_echo.Port());
    EXPECT_EQ(std::u16string(DiagGetLogFileName()), u"NetworkDiag.log");
    std::vector<std::string> opened;
    // The recorder collects the paths of files that would be opened, so the test can show that
    // there were none.
    PsTestSetOpenRecorder([](const char *path, void *param) { ((std::vector<std::string> *)param)->push_back(path); },
                          &opened);
    Headless([&] { DiagRunDialog(m_wideLog.c_str()); });
    PsTestSetOpenRecorder(nullptr, nullptr);
    ClearSettingsEnvironment();
    const std::vector<std::string> lines = Lines(ReadAll(m_log));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Test complete");
    EXPECT_TRUE(opened.empty()); // nobody could ask for the results
}

// The dialog's button: the close command cancels while the tests run (here the address echo never
// answers, so the run cannot end before), does nothing while cancelling, and asks for the results once
// the report is written.
TEST_F(DiagTest, DialogButtonStates) {
    PeerDiagServer silent(PeerDiagServer::HOLD);
    SetSettingsEnvironment(silent.Port());
    Headless([&] {
        DiagRegisterDialogClass();
        // The window is given this state's address, so the state must outlive it; the window is
        // destroyed before the lambda ends.
        DiagDialogState state;
        state.logPath = m_wideLog.c_str();
        PwWindow window = PwCreateWindow(DIAG_DIALOG_CLASS, "diag", 0, 0, 0, 380, 200, &state);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(state.buttonState, DIAG_BUTTON_RUNNING);
        PwSendMessage(window, PW_MSG_CLOSE, 0, 0);
        EXPECT_EQ(state.buttonState, DIAG_BUTTON_CANCELLING);
        // The return key also works the button, and must not start anything more while the cancel
        // is under way.
        PwSendMessage(window, PW_MSG_KEYDOWN, PW_VK_RETURN, 0);
        EXPECT_EQ(state.buttonState, DIAG_BUTTON_CANCELLING);
        // Messages are dispatched until the run has wound down after the cancel and the dialog
        // sets ended by itself.
        PwMsg msg;
        while (!state.ended && PwGetMessage(&msg) > 0) PwDispatchMessage(&msg);
        EXPECT_EQ(state.result, DIAG_RESULT_CANCELLED);
        // Finished: the button asks for the results.
        state.ended = false;
        // This run was cancelled, so the finished message is sent by hand to reach the last button
        // state.
        PwSendMessage(window, DIAG_MSG_BUTTON, DIAG_BUTTON_FINISHED, 0);
        // Cleared again so that ended can only come from the click that follows.
        state.ended = false;
        // The position is packed with x in the low 16 bits and y above them: 190 is the middle of
        // the 380 wide window, and 170 lies near the bottom of its 200.
        PwSendMessage(window, PW_MSG_LBUTTONDOWN, 0, (intptr_t)(190 | 170 << 16));
        EXPECT_TRUE(state.ended);
        EXPECT_EQ(state.result, DIAG_RESULT_VIEW);
        PwDestroyWindow(window);
    });
    ClearSettingsEnvironment();
    const std::vector<std::string> lines = Lines(ReadAll(m_log));
    ASSERT_GE(lines.size(), 2u);
    // Cancelling from the dialog still leaves a complete report, and the connectivity test after
    // the blocked one never started.
    EXPECT_EQ(lines[lines.size() - 2], "Test canceled");
    EXPECT_EQ(Find(lines, "= Checking server connectivity"), std::string::npos);
}

TEST(DiagShell, OpensOnlyRegularFilesByAbsolutePath) {
    TestTempDir dir;
    std::ofstream(dir.File("log.txt")) << "x";
    std::vector<std::string> opened;
    PsTestSetOpenRecorder([](const char *path, void *param) { ((std::vector<std::string> *)param)->push_back(path); },
                          &opened);
    EXPECT_TRUE(PsOpenFile(dir.File("log.txt").c_str()));
    EXPECT_FALSE(PsOpenFile(dir.Path().c_str()));             // a folder
    EXPECT_FALSE(PsOpenFile("log.txt"));                      // relative
    EXPECT_FALSE(PsOpenFile(dir.File("missing.txt").c_str())); // not there
    EXPECT_FALSE(PsOpenFile((dir.File("log.txt") + "\n").c_str()));
    PsTestSetOpenRecorder(nullptr, nullptr);
    // Only the accepted path reached the recorder, so the refused calls stopped before opening
    // anything.
    EXPECT_EQ(opened, (std::vector<std::string>{dir.File("log.txt")}));
}

} // namespace diaglib_test
