/*
 * Tests how the crash reporter mails a report, using a real TCP conversation on loopback. A test
 * creates an SmtpPeer, passes its address to the code under test as an argument or through
 * TN_CRASH_MAIL_RELAY, and afterwards checks what the peer recorded. The tests call ErrMailSend
 * directly, crash or hand over a report without a display, or run the dialog window with a
 * DialogScript that DialogStep plays back. The peer's thread fills the recorded fields without a
 * lock, so a test reads them only after Join. Environment variables, the reply address and the
 * dialog texts belong to the whole process and are put back after use.
 */
#include "base/os/exe/errdump/edmail.h"

#include "base/core/assert.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/osfolder.h"
#include "base/rtl/log.h"
#include "platform/window/pwtest.h"
#include "tests/testutil.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace edmail_test {

namespace {

// A mail relay on loopback, written from the SMTP protocol: it greets with a continuation line, answers
// each command, takes the message up to the line with a single dot and records everything it received.
class SmtpPeer {
public:
    // closeBeforeAccepting: the connection is dropped after the message instead of the "250" reply.
    explicit SmtpPeer(bool closeBeforeAccepting = false) : m_closeEarly(closeBeforeAccepting) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the kernel picks a free one, and getsockname reads back
        // which. Peers therefore never compete for a fixed port.
        bind(m_listen, (sockaddr *)&address, sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_listen, (sockaddr *)&address, &length);
        m_port = ntohs(address.sin_port);
        // Listening starts in the constructor, so a client can connect before Start or without it.
        // Such a connection stays in the queue, where ConnectionWaiting can see it.
        listen(m_listen, 4);
    }
    ~SmtpPeer() {
        // The serving thread uses m_listen, so it has to end before the socket is closed.
        Join();
        close(m_listen);
    }
    // Returns once the serving thread runs: a death test forks right after, and a fork while a thread is
    // still being started can leave the child's thread and allocator locks held by a thread it lacks.
    void Start() {
        // The pipe must exist before the thread does, because Serve polls its read end from the
        // beginning.
        pipe(m_stop);
        std::promise<void> running;
        std::future<void> started = running.get_future();
        m_thread = std::thread([this, &running] {
            running.set_value();
            Serve();
        });
        started.wait();
    }
    // Waits for the conversation. Called once the client is done (or, for a death test, has exited): a
    // connection it made is then already waiting, so when none is, the peer stops instead of waiting on.
    void Join() {
        // A peer that was never started, or was joined already, has nothing to wait for. This lets
        // the destructor call Join again after a test has done so.
        if (!m_thread.joinable()) return;
        // The byte matters only while Serve is still in its first poll. A waiting connection takes
        // precedence over it there, and a conversation already under way never looks at the pipe,
        // so the join below waits for its end.
        write(m_stop[1], "x", 1);
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
    }
    // The prefix before the port is ten characters long; the tests that need the bare port cut it
    // off with substr(10).
    std::string Relay() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Whether a connection waits to be accepted (used before Start).
    bool ConnectionWaiting() {
        // The zero timeout makes this a plain look at the queue: it neither blocks nor accepts the
        // connection.
        pollfd p{m_listen, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }

    // The single byte the client sends before the greeting, kept apart from the commands.
    std::string m_leading;
    // The command lines in order of arrival, without their line ends. Lines of the message itself
    // are not among them.
    std::vector<std::string> m_commands;
    // The message as it came over the wire: doubled dots stay doubled and the closing "\r\n.\r\n"
    // is included.
    std::string m_message;

private:
    // Sends a reply in pieces, so the client has to assemble lines from several reads. With a
    // piece of 3, "221 bye\r\n" leaves as "221", " by" and "e\r\n". MSG_NOSIGNAL turns a client
    // that has hung up into a failed send instead of a SIGPIPE that would end the test program.
    void SendSlowly(int fd, const std::string &text, size_t piece) {
        for (size_t at = 0; at < text.size(); at += piece)
            send(fd, text.data() + at, std::min(piece, text.size() - at), MSG_NOSIGNAL);
    }
    // Hands out everything up to and including the end marker. Returns false when the client
    // closes or the read fails before the marker arrived; out is then left untouched.
    bool ReadUntil(int fd, const std::string &end, std::string *out) {
        while (m_pending.find(end) == std::string::npos) {
            char buffer[512];
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            m_pending.append(buffer, (size_t)n);
        }
        // Bytes after the marker stay for the next call, since one read may bring more than one
        // line. With "data\r\nFrom" pending and "\r\n" as the marker, at is 4 + 2 = 6: "data\r\n"
        // is handed out and "From" remains.
        size_t at = m_pending.find(end) + end.size();
        *out = m_pending.substr(0, at);
        m_pending.erase(0, at);
        return true;
    }
    // Serves one connection and then ends. The conversation is over when the client quits or hangs
    // up, or after the message when m_closeEarly is set.
    void Serve() {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        // A poll interrupted by a signal returns a negative value and is simply repeated.
        while (poll(p, 2, -1) < 0) {
        }
        if (!(p[0].revents & POLLIN)) return; // stopped with no connection waiting
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        int one = 1;
        // Without this the kernel may hold back small writes and join them, which would undo the
        // splitting in SendSlowly.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char byte;
        // The client speaks first: this read blocks until its byte arrives, and the greeting
        // follows. Left in the stream, the byte would become the start of the "helo" line, which
        // would then match no command.
        if (recv(fd, &byte, 1, 0) == 1) m_leading.assign(1, byte);
        // The greeting comes in small pieces, with a continuation line first.
        SendSlowly(fd, "220-relay.test greets you\r\n220 ready\r\n", 3);
        std::string line;
        while (ReadUntil(fd, "\r\n", &line)) {
            line.resize(line.size() - 2);
            m_commands.push_back(line);
            // The comparisons are case sensitive and expect the lower-case commands the client
            // sends. Anything else is still recorded but answered with 500.
            if (line.rfind("helo ", 0) == 0) {
                SendSlowly(fd, "250 hello\r\n", 2);
            } else if (line.rfind("mail from:", 0) == 0) {
                // A reply of two lines, the first marked as continued by the dash. A client that
                // stopped at the first line would take the second one for the answer to its next
                // command.
                SendSlowly(fd, "250-sender\r\n250 ok\r\n", 5);
            } else if (line.rfind("rcpt to:", 0) == 0) {
                SendSlowly(fd, "250 recipient ok\r\n", 4);
            } else if (line == "data") {
                SendSlowly(fd, "354 go ahead\r\n", 6);
                // The first line holding a lone dot ends the message, so a lone dot in the body
                // that was not doubled would cut it here and the rest would be read as commands.
                if (!ReadUntil(fd, "\r\n.\r\n", &m_message)) break;
                if (m_closeEarly) break;
                SendSlowly(fd, "250 queued\r\n", 1);
            } else if (line == "quit") {
                SendSlowly(fd, "221 bye\r\n", 3);
                break;
            } else {
                SendSlowly(fd, "500 what\r\n", 10);
            }
        }
        close(fd);
    }

    bool m_closeEarly;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    u16 m_port = 0;
    std::thread m_thread;
    std::string m_pending;
};

// Supplies the sender, recipients and domain through the environment. The relay is left to each
// test, because its port is known only once a peer exists.
class ErrMailTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TN_CRASH_MAIL_FROM", "robot@test", 1);
        // The uneven spacing is deliberate input: each address must get its own "rcpt to" command,
        // while the "To:" header repeats this text unchanged.
        setenv("TN_CRASH_MAIL_TO", "one@test;  two@test", 1);
        setenv("TN_CRASH_MAIL_DOMAIN", "test.example", 1);
    }
    void TearDown() override {
        // The list also covers variables that single tests set, so that a relay or a send setting
        // does not carry over into the next test.
        for (const char *name : {"TN_CRASH_MAIL_FROM", "TN_CRASH_MAIL_TO", "TN_CRASH_MAIL_DOMAIN",
                                 "TN_CRASH_MAIL_RELAY", "TN_CRASH_SEND", "TN_CRASH_NOTES"})
            unsetenv(name);
    }
};

TEST_F(ErrMailTest, ReportIsMailedToEveryRecipientDotStuffedWithNormalisedLineEnds) {
    SmtpPeer peer;
    peer.Start();
    // The filler behind the report's terminating zero would show up in the mail if the sender went
    // by the size of the area instead of the end of the string.
    std::vector<char> text(8192, 'z');
    // Covers each kind of line end and the leading dots: a lone "\n" or "\r" must become "\r\n",
    // ".dot" must become "..dot" and "..two" must become "...two".
    const char report[] = "line1\r\n.dot line\nlone lf\r\n..two dots\rcr";
    memcpy(text.data(), report, sizeof(report));
    // Starts at a value that is neither success nor failure here, so the zero checked below must
    // have been written by the call.
    u32 code = 9;
    // The path mixes both kinds of separator, yet the subject may show only "file.cpp". The notes
    // contain a lone dot and a "quit", which must travel as text and not act as protocol. A send
    // that waits for its result returns no thread handle.
    EXPECT_EQ(ErrMailSend("tarnhollow", peer.Relay().c_str(), "Assertion", "base\\os/dir\\file.cpp", 12,
                          "note one\n.\r\nquit", (u32)text.size(), text.data(), true, false, &code),
              nullptr);
    peer.Join();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(peer.m_leading, "\x08");
    const std::vector<std::string> expected = {"helo test.example",
                                               "mail from:<robot@test>",
                                               "rcpt to:<one@test>",
                                               "rcpt to:<two@test>",
                                               "data",
                                               "quit"};
    EXPECT_EQ(peer.m_commands, expected);
    EXPECT_EQ(peer.m_message, "From: robot@test <robot@test>\r\n"
                              "To: one@test;  two@test\r\n"
                              "Subject: Error:Assertion tarnhollow (file.cpp:12) (notes)\r\n"
                              "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                              "\r\n"
                              "line1\r\n..dot line\r\nlone lf\r\n...two dots\r\ncr"
                              "\r\n*--> Email from <--*\r\nrobot@test\r\n\r\n"
                              "User notes:\r\nnote one\r\n..\r\nquit\r\n"
                              "\r\n.\r\n");
}

TEST_F(ErrMailTest, ReplyAddressAndNoNotesAndAReportCutByTheParameterBlock) {
    SmtpPeer peer;
    peer.Start();
    // A report filling its whole text area: the parameter block at its end cuts it.
    std::vector<char> text(4096, 'r');
    // The string now ends only in the last byte of the area, so nothing but the parameter block
    // can shorten it.
    text.back() = 0;
    ErrSetReplyAddress(u"player@home.test");
    u32 code = 9;
    ErrMailSend("tarnhollow", peer.Relay().c_str(), "Exception", nullptr, 1085, "", (u32)text.size(),
                text.data(), true, true, &code);
    // Cleared before the checks, because a failing ASSERT leaves the test early and the address
    // would stay set for later tests.
    ErrSetReplyAddress(u"");
    peer.Join();
    EXPECT_EQ(code, 0u);
    // The first empty line ends the headers; the four bytes of "\r\n\r\n" are skipped to reach the
    // report.
    size_t body = peer.m_message.find("\r\n\r\n") + 4;
    // The pattern runs on to the closing dot, so a match also shows that nothing follows the reply
    // address.
    size_t reportEnd = peer.m_message.find("\r\n*--> Email from <--*\r\nplayer@home.test\r\n\r\n\r\n.\r\n");
    ASSERT_NE(reportEnd, std::string::npos) << peer.m_message.substr(peer.m_message.size() - 200);
    size_t reportBytes = reportEnd - body;
    // Together the two limits allow 1697 to 1795 bytes of report, which means the block takes
    // between 2301 and 2399 bytes of the 4096.
    EXPECT_LT(reportBytes, 4096u - 2300u);
    EXPECT_GT(reportBytes, 4096u - 2400u);
    // A null file name leaves the part before the colon empty but keeps the line number, and empty
    // notes add no "(notes)".
    EXPECT_NE(peer.m_message.find("Subject: Error:Exception tarnhollow (:1085)\r\n"), std::string::npos);
    EXPECT_EQ(peer.m_message.find("User notes:"), std::string::npos);
}

TEST_F(ErrMailTest, RelayClosingBeforeItAcceptedTheMessageIsAFailure) {
    SmtpPeer peer(true);
    peer.Start();
    std::vector<char> text(4096, 0);
    strcpy(text.data(), "short report");
    // Starts as success, so the failure must be reported by the call itself.
    u32 code = 0;
    ErrMailSend("tarnhollow", peer.Relay().c_str(), "Assertion", "a.cpp", 1, "", (u32)text.size(),
                text.data(), true, false, &code);
    peer.Join();
    // The relay has received the whole message, but without its final "250" the message does not
    // count as delivered.
    EXPECT_EQ(code, 1u);
}

TEST_F(ErrMailTest, AsynchronousSendEndsWithTheThreadsExitCode) {
    SmtpPeer peer;
    peer.Start();
    std::vector<char> text(4096, 0);
    strcpy(text.data(), "async report");
    // With the waiting flag false the call returns a thread handle, and the result is fetched
    // through that. The handle is still used after the wait, so it is closed last.
    ErrMailThreadHandle thread = ErrMailSend("tarnhollow", peer.Relay().c_str(), "Assertion", "a.cpp", 1, "",
                                             (u32)text.size(), text.data(), false, false);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(ErrMailThreadWait(thread), 0u);
    u32 code = 9;
    EXPECT_TRUE(ErrMailThreadEnded(thread, &code));
    EXPECT_EQ(code, 0u);
    ErrMailThreadClose(thread);
    peer.Join();
    EXPECT_NE(peer.m_message.find("async report"), std::string::npos);
}

TEST_F(ErrMailTest, UnreachableRelayFails) {
    // A port nothing listens on: the listening socket is closed before the send.
    u16 port;
    {
        // Never started, this peer only reserves a port; leaving the block closes its socket, and
        // connections to that port are then refused.
        SmtpPeer closed;
        port = (u16)std::stoi(closed.Relay().substr(10));
    }
    std::vector<char> text(4096, 0);
    u32 code = 0;
    std::string relay = "127.0.0.1:" + std::to_string(port);
    ErrMailSend("tarnhollow", relay.c_str(), "Assertion", "a.cpp", 1, "", (u32)text.size(), text.data(), true,
                false, &code);
    EXPECT_EQ(code, 1u);
}

// The crash dialog without a display: the setting decides, and the notes come from a file.
class ErrHeadlessDialogTest : public ErrMailTest {
protected:
    void SetUp() override {
        ErrMailTest::SetUp();
        m_style = GTEST_FLAG_GET(death_test_style);
        // In the "fast" style the child is a plain fork of this process and keeps its environment,
        // its folder and the address of the running peer. The "threadsafe" style would run the
        // program again, and the test would set up a different peer.
        GTEST_FLAG_SET(death_test_style, "fast");
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, m_style);
        ErrMailTest::TearDown();
    }
    std::string m_style;
};

TEST_F(ErrHeadlessDialogTest, SendSettingMailsTheReportWithTheNotesFile) {
    TestTempDir dir;
    {
        FILE *notes = fopen(dir.File("notes.txt").c_str(), "wb");
        // The bare "\n" between the two lines has to arrive in the mail as "\r\n".
        fputs("it froze\nthen crashed", notes);
        fclose(notes);
    }
    SmtpPeer peer;
    peer.Start();
    // Set before the fork, so that the crashing child inherits it. The peer's thread stays in the
    // parent and receives the mail there.
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    setenv("TN_CRASH_SEND", "send", 1);
    setenv("TN_CRASH_NOTES", dir.File("notes.txt").c_str(), 1);
    EXPECT_EXIT(
        {
            OsBaseFolderTestReset(); // a forked child: the parent may have chosen its base folder
            OsSetBaseFolder(dir.WidePath().c_str());
            FATAL("mailed");
        },
        testing::ExitedWithCode(1), "");
    peer.Join();
    EXPECT_NE(peer.m_message.find("Subject: Error:Assertion "), std::string::npos) << peer.m_message;
    EXPECT_NE(peer.m_message.find(" (notes)\r\n"), std::string::npos);
    EXPECT_NE(peer.m_message.find("\r\n*--> Crash <--*\r\nAssertion: mailed\r\n"), std::string::npos);
    EXPECT_NE(peer.m_message.find("User notes:\r\nit froze\r\nthen crashed\r\n"), std::string::npos);
}

// Built at run time, so that neither text is anywhere in the program's code or data.
std::string MakeSecret(const char *kind) {
    // The remainder plus 10 is always two digits, from 10 to 98. For process 1000 it is 21 + 10,
    // and the kind "Pw" gives "Pw-31q7Zx3Wk".
    return std::string(kind) + "-" + std::to_string(getpid() % 89 + 10) + "q7Zx3Wk";
}

__attribute__((noinline)) void FaultWith(volatile char *held) {
    // The fault happens with a register pointing at the password.
    __asm__ volatile("" : : "D"(held), "S"(held));
    // The address lies in the first page, which is not mapped, so the write below raises SIGSEGV.
    // Being volatile, it keeps the compiler from reasoning about the constant and removing the
    // access.
    volatile unsigned_ptr address = 0x30;
    *(volatile int *)address = held[0];
}

__attribute__((noinline)) void CrashHoldingSecrets(const std::string &password, const std::string &token) {
    // Volatile, so that the copy really is stored in this stack frame although nothing reads most
    // of it. The loop stops at 63 characters, and the last byte stays zero.
    volatile char held[64] = {};
    for (size_t i = 0; i < password.size() && i + 1 < sizeof(held); ++i) held[i] = password[i];
    // An open queue keeps the log messages held, so they are still there when the crash report is
    // written.
    LogQueue *kept = LogQueueCreate(0);
    LogPrintfA(2, "an ordinary line");
    LogPrintfA(2 | LOG_SECRET, "login token %s", token.c_str());
    FaultWith(held);
    LogQueueDestroy(kept);
}

// The 32-bit word of the first four bytes as the report prints words.
std::string FirstWordInHex(const std::string &text) {
    u32 word;
    // Needs a text of at least four bytes. On a little-endian machine "Pw-3", the bytes 50 77 2d
    // 33, gives "332d7750".
    memcpy(&word, text.data(), 4);
    char hex[16];
    snprintf(hex, sizeof(hex), "%08x", word);
    return hex;
}

TEST_F(ErrHeadlessDialogTest, APasswordOnTheStackAndASecretLogLineReachNeitherReportNorMail) {
    TestTempDir dir;
    SmtpPeer peer;
    peer.Start();
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    setenv("TN_CRASH_SEND", "send", 1);
    // Made before the fork, so that the parent searches for exactly the texts the child held.
    const std::string password = MakeSecret("Pw"), token = MakeSecret("Tok");
    // The mail sent is shown on the standard error.
    EXPECT_EXIT(
        {
            OsBaseFolderTestReset(); // a forked child: the parent may have chosen its base folder
            OsSetBaseFolder(dir.WidePath().c_str());
            CrashHoldingSecrets(password, token);
        },
        testing::KilledBySignal(SIGSEGV), "The crash report was mailed through 127\\.0\\.0\\.1:");
    peer.Join();
    std::string report = TestReadFile(dir.File("Kestrova.log"));
    // Stops the test when there is no crash report, since the searches for absent text further
    // down would then pass without showing anything.
    ASSERT_NE(report.find("*--> Crash <--*\r\nException: c0000005 \r\n"), std::string::npos) << report;
    // The ordinary line shows that the log section was written, so a missing token means the
    // secret line was left out and not the whole section.
    EXPECT_NE(report.find("(2) an ordinary line\r\n"), std::string::npos) << report;
    EXPECT_NE(peer.m_message.find("(2) an ordinary line\r\n"), std::string::npos) << peer.m_message;
    for (const std::string &secret : {password, token}) {
        EXPECT_EQ(report.find(secret), std::string::npos) << secret << " in the report:\n" << report;
        EXPECT_EQ(peer.m_message.find(secret), std::string::npos) << secret << " in the mail";
        // A stack printed as 32-bit words would not contain the secret as text, so its first word
        // is looked for as well.
        EXPECT_EQ(report.find(FirstWordInHex(secret)), std::string::npos) << secret << " as a word";
    }
    // The local dump keeps the stack, and with it the password.
    EXPECT_NE(TestReadFile(dir.File("Crash.dmp")).find(password), std::string::npos);
}

TEST_F(ErrHeadlessDialogTest, TheDialogProcessGetsTheReportTheReplyAddressAndTheDialogTexts) {
    SmtpPeer peer;
    peer.Start();
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    setenv("TN_CRASH_SEND", "send", 1);
    ErrSetReplyAddress(u"player@home.test");
    // The address was set in this process, so finding it in the mail shows that it reached the
    // process that does the mailing.
    ErrShowCrashDialogProcess("tarnhollow", "Assertion", "dir/handed.cpp", 7,
                              "*--> Crash <--*\r\nAssertion: handed over\r\n");
    ErrSetReplyAddress(u"");
    peer.Join();
    EXPECT_NE(peer.m_message.find("Subject: Error:Assertion tarnhollow (handed.cpp:7)\r\n"),
              std::string::npos)
        << peer.m_message;
    EXPECT_NE(peer.m_message.find("\r\n\r\n*--> Crash <--*\r\nAssertion: handed over\r\n"),
              std::string::npos);
    EXPECT_NE(peer.m_message.find("*--> Email from <--*\r\nplayer@home.test\r\n"), std::string::npos);
}

// Switched off (as every death test does), the handler starts no dialog process, so the send setting mails
// nothing; switched on again, the same call mails.
TEST_F(ErrHeadlessDialogTest, TheTestControlKeepsTheDialogProcessFromStarting) {
    SmtpPeer peer;
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    setenv("TN_CRASH_SEND", "send", 1);
    ErrDialogProcessSetTestControl(false);
    ErrShowCrashDialogProcess("tarnhollow", "Assertion", "dir/quiet.cpp", 3, "*--> Crash <--*\r\n");
    ErrDialogProcessSetTestControl(true);
    // This has to come before Start: the serving thread would accept a connection and so remove
    // the evidence from the queue.
    EXPECT_FALSE(peer.ConnectionWaiting());
    peer.Start();
    ErrShowCrashDialogProcess("tarnhollow", "Assertion", "dir/heard.cpp", 4, "*--> Crash <--*\r\n");
    peer.Join();
    EXPECT_NE(peer.m_message.find("(heard.cpp:4)"), std::string::npos) << peer.m_message;
}

TEST_F(ErrHeadlessDialogTest, WithoutTheSendSettingNothingIsMailed) {
    TestTempDir dir;
    SmtpPeer peer;
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    EXPECT_EXIT(
        {
            OsBaseFolderTestReset(); // a forked child: the parent may have chosen its base folder
            OsSetBaseFolder(dir.WidePath().c_str());
            FATAL("kept");
        },
        testing::ExitedWithCode(1), "");
    // The child has exited by now, so a connection it had made would already be in the queue.
    EXPECT_FALSE(peer.ConnectionWaiting());
    EXPECT_NE(TestReadFile(dir.File("Kestrova.log")).find("Assertion: kept"), std::string::npos);
}

// The crash dialog as a window (forced without a display), driven by scripted input on its own thread.
struct DialogScript {
    // When false, the dialog is ended by Escape if keys is set and by a click on Don't send
    // otherwise; details and typed then play no part.
    bool send = true;
    bool details = false;                    // opens the details before sending
    bool keys = false;                       // Escape for Don't send, Enter for a message box's OK
    std::vector<u32> typed = {0x23u, 0x17u}; // scan codes typed into the notes: H, I
    PwWindow dialog = nullptr;
    PwWindow owner = nullptr; // of the dialog when shown
    // This text and the notes and box texts below are copied from what the dialog passes to
    // DialogStep, for checking after Show returns.
    std::string detailsText;
    std::string sentNotes;
    std::vector<std::string> boxes;
    bool ended = false;
};

void Click(PwWindow window, i32 x, i32 y) {
    PwTestMouseButton(window, 0, true, x, y);
    PwTestMouseButton(window, 0, false, x, y);
}

// Called by the dialog at each stage. It records what the stage shows and feeds in the input that
// leads to the next one; param is the DialogScript of the running test.
void DialogStep(PwWindow window, u32 step, const char *text, void *param) {
    auto *script = (DialogScript *)param;
    switch (step) {
    case ERR_DIALOG_STEP_SHOWN:
        script->dialog = window;
        script->owner = PwGetWindowOwner(window);
        if (script->send) {
            PwTestFocus(window);
            for (u32 scan : script->typed) {
                PwTestKey(scan, false, true);
                PwTestKey(scan, false, false);
            }
            // Opening the details only leads to the DETAILS step, and the click on Send follows
            // from there.
            if (script->details)
                Click(window, 75, 90); // Show details
            else
                Click(window, 476, 90); // Send
        } else if (script->keys) {
            PwTestFocus(window);
            PwTestKey(0x01, false, true); // Escape is Don't send
            PwTestKey(0x01, false, false);
        } else {
            Click(window, 654, 90); // Don't send
        }
        break;
    case ERR_DIALOG_STEP_DETAILS:
        script->dialog = window;
        script->detailsText = text;
        Click(window, 476, 90); // Send
        break;
    case ERR_DIALOG_STEP_SENDING: script->sentNotes = text; break;
    // The window is the message box here, not the dialog, which is why the close after a failure
    // goes to the remembered script->dialog. Text 7 reports a failure, text 6 thanks the user.
    case ERR_DIALOG_STEP_BOX:
        script->boxes.push_back(text);
        if (script->keys) {
            PwTestFocus(window);
            PwTestKey(0x1C, false, true); // Enter is OK
            PwTestKey(0x1C, false, false);
        } else {
            Click(window, 230, 176); // OK
        }
        // After a failed attempt the dialog stays open until the user closes it.
        if (script->boxes.back() == ErrGetDialogText(7)) PwTestClose(script->dialog);
        break;
    case ERR_DIALOG_STEP_ENDED: script->ended = true; break;
    default: break;
    }
}

class ErrCrashDialogTest : public ErrMailTest {
protected:
    void SetUp() override {
        ErrMailTest::SetUp();
        unsetenv("DISPLAY");
        PwTestReset();
        // The dialog code keeps the address of m_script. Tests start over by assigning a new
        // DialogScript to it, which leaves the address valid.
        ErrDialogSetTestControl(true, DialogStep, &m_script);
        m_text.assign(ERR_REPORT_TEXT_BYTES, 0);
        strcpy(m_text.data(), "*--> Crash <--*\r\nAssertion: shown\r\n");
    }
    void TearDown() override {
        // Removes the callback before the fixture, and m_script with it, is destroyed.
        ErrDialogSetTestControl(false, nullptr, nullptr);
        ErrMailTest::TearDown();
    }
    // Returns only when the dialog has ended, so the script can be checked right after it. The
    // result is 0 whether the report was sent, declined or could not be delivered.
    void Show() {
        EXPECT_EQ(
            ErrShowCrashDialog("tarnhollow", "Assertion", "a.cpp", 3, (u32)m_text.size(), m_text.data()), 0);
    }
    DialogScript m_script;
    std::vector<char> m_text;
};

TEST_F(ErrCrashDialogTest, SendMailsTheTypedNotesAndThanksTheUser) {
    SmtpPeer peer;
    peer.Start();
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    Show();
    peer.Join();
    EXPECT_TRUE(m_script.ended);
    EXPECT_EQ(m_script.sentNotes, "hi");
    EXPECT_EQ(m_script.boxes, std::vector<std::string>{ErrGetDialogText(6)});
    EXPECT_NE(peer.m_message.find("Assertion: shown\r\n"), std::string::npos) << peer.m_message;
    EXPECT_NE(peer.m_message.find("User notes:\r\nhi\r\n"), std::string::npos);
}

TEST_F(ErrCrashDialogTest, TheDetailsShowTheMailExactlyAsItIsSent) {
    SmtpPeer peer;
    peer.Start();
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    ErrSetReplyAddress(u"player@home.test");
    m_script.details = true;
    Show();
    ErrSetReplyAddress(u"");
    peer.Join();
    EXPECT_EQ(m_script.boxes, std::vector<std::string>{ErrGetDialogText(6)});
    ASSERT_GE(peer.m_message.size(), 5u);
    // Only the closing dot line is missing from the details, so the user sees the headers, the
    // doubled dots and the final line ends just as they are sent.
    EXPECT_EQ(m_script.detailsText + "\r\n.\r\n", peer.m_message);
    EXPECT_NE(m_script.detailsText.find("Assertion: shown\r\n"), std::string::npos);
    EXPECT_NE(m_script.detailsText.find("*--> Email from <--*\r\nplayer@home.test\r\n"), std::string::npos);
    EXPECT_NE(m_script.detailsText.find("User notes:\r\nhi\r\n"), std::string::npos);
}

TEST_F(ErrCrashDialogTest, TheGameWindowOwnsTheDialogAndAFullScreenOneStepsAside) {
    SmtpPeer unused;
    setenv("TN_CRASH_MAIL_RELAY", unused.Relay().c_str(), 1);
    m_script.send = false;
    Show();
    EXPECT_EQ(m_script.owner, nullptr); // no game window

    const PwClass gameClass = {ERR_GAME_WINDOW_CLASS, PwDefWindowProc, 0, 0};
    PwRegisterClass(&gameClass);
    PwWindow game = PwCreateWindow(ERR_GAME_WINDOW_CLASS, "game", PW_STYLE_POPUP | PW_STYLE_VISIBLE, 0, 0, 64,
                                   48, nullptr);
    ASSERT_NE(game, nullptr);
    // A fresh script, so that the owner checked next cannot be left over from the previous run.
    m_script = DialogScript();
    m_script.send = false;
    Show();
    EXPECT_EQ(m_script.owner, game);
    EXPECT_TRUE(PwShowWindow(game, PW_SHOW_NORMAL)); // a window that is not topmost stays shown
    // Being topmost is what marks the game window as full screen for the dialog.
    PwSetWindowTopmost(game, true);
    m_script = DialogScript();
    m_script.send = false;
    Show();
    EXPECT_EQ(m_script.owner, game);
    EXPECT_FALSE(PwShowWindow(game, PW_SHOW_NORMAL)); // it was hidden
    // Otherwise the dialogs of later tests would find this window as their owner.
    PwDestroyWindow(game);
}

// Enter, Escape and Backspace reach the dialog as key records, not as typed characters.
TEST_F(ErrCrashDialogTest, ControlKeysEditTheNotesEndTheDialogAndCloseTheBox) {
    SmtpPeer peer;
    peer.Start();
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    m_script.keys = true;
    m_script.typed = {0x23u, 0x17u, 0x0Eu, 0x1Cu, 0x24u}; // H, I, Backspace, Enter, J
    Show();
    peer.Join();
    EXPECT_TRUE(m_script.ended);
    // The keys in turn leave "h", "hi", "h" after Backspace, "h\r\n" after Enter and "h\r\nj".
    // Enter therefore breaks the line in the notes and does not press Send.
    EXPECT_EQ(m_script.sentNotes, "h\r\nj");
    EXPECT_EQ(m_script.boxes, std::vector<std::string>{ErrGetDialogText(6)});

    SmtpPeer unused;
    setenv("TN_CRASH_MAIL_RELAY", unused.Relay().c_str(), 1);
    m_script = DialogScript();
    m_script.send = false;
    m_script.keys = true;
    Show();
    EXPECT_TRUE(m_script.ended);
    EXPECT_FALSE(unused.ConnectionWaiting());
}

TEST_F(ErrCrashDialogTest, DontSendMailsNothing) {
    SmtpPeer peer;
    setenv("TN_CRASH_MAIL_RELAY", peer.Relay().c_str(), 1);
    m_script.send = false;
    Show();
    EXPECT_TRUE(m_script.ended);
    EXPECT_TRUE(m_script.boxes.empty());
    EXPECT_FALSE(peer.ConnectionWaiting());
}

TEST_F(ErrCrashDialogTest, FailedAttemptIsToldAndTheDialogStaysUntilClosed) {
    u16 port;
    {
        SmtpPeer closed;
        port = (u16)std::stoi(closed.Relay().substr(10));
    }
    setenv("TN_CRASH_MAIL_RELAY", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    Show();
    EXPECT_TRUE(m_script.ended);
    // Exactly one box: the failed attempt is reported once and not repeated. DialogStep then
    // closes the dialog, without which Show would not return.
    EXPECT_EQ(m_script.boxes, std::vector<std::string>{ErrGetDialogText(7)});
}

TEST(ErrSetDialogText, CopiesTheTextAndIgnoresIndicesFromTen) {
    // Copied into a string because the stored text is about to be replaced; the last line puts it
    // back for the other tests.
    std::string original = ErrGetDialogText(1);
    char text[] = "Nicht senden";
    ErrSetDialogText(1, text);
    // Changes the caller's buffer after the call, to show that the text was copied and not merely
    // pointed to.
    text[0] = 'X';
    EXPECT_STREQ(ErrGetDialogText(1), "Nicht senden");
    // Ten is the first index outside the table. Setting it has no effect, and reading it gives an
    // empty string, not null.
    ErrSetDialogText(10, "ignored");
    EXPECT_STREQ(ErrGetDialogText(10), "");
    ErrSetDialogText(1, original.c_str());
}

} // namespace

} // namespace edmail_test
