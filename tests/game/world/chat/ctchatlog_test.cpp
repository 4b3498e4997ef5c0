// The chat log: its ring of lines, the whispers of the authentication server with their sound and their
// queue, and the dump files under "ChatDumps" of the user data folder.
#include "game/world/chat/ctchatlog.h"

#include "base/os/install/install.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/sndseam.h"
#include "game/world/chat/ctfilter.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace ctchatlog_test {

namespace {

// The chat lines posted: channel and text.
struct Posted {
    u32 channel;
    std::u16string text;
};
std::vector<Posted> s_posted;
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) {
        auto &m = *(const UiMsgChatMessage *)data;
        s_posted.push_back({m.channel, m.text ? std::u16string(m.text) : u"null"});
    }
    return 0;
}

u32 s_sounds = 0;
GameSoundProcs MakeSound() {
    GameSoundProcs procs = g_gameSoundSeam.Defaults();
    procs.sndPlay = [](const wchar *, u32 flags) {
        EXPECT_EQ(flags, 0x40u);
        ++s_sounds;
    };
    return procs;
}
const GameSoundProcs s_sound = MakeSound();

// An application event as the authentication client posts it: {code, kind, bytes}, then the data.
std::vector<u8> AppEvent(u32 code, const std::vector<u8> &data) {
    std::vector<u8> event(12);
    const u32 head[3] = {code, 0, (u32)data.size()};
    memcpy(event.data(), head, 12);
    event.insert(event.end(), data.begin(), data.end());
    return event;
}
void Deliver(const std::vector<u8> &event) {
    EventInfo info = {};
    info.bytes = (u32)event.size();
    ChatOnAppEvent(&info, event.data());
}
// A whisper's data: a value, the name in 20 units, the text with its terminator.
std::vector<u8> Whisper(const std::u16string &name, const std::u16string &text) {
    std::vector<u8> data(4 + 40);
    memcpy(data.data() + 4, name.data(), std::min<size_t>(name.size(), 20) * 2);
    const u8 *units = (const u8 *)text.c_str();
    data.insert(data.end(), units, units + (text.size() + 1) * 2);
    return data;
}

class ChatLogTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        wchar path[260];
        InGetUserDataPath(path, 260);
        m_userDir = std::string(path, path + StrLen(path));
        while (m_userDir.size() > 1 && m_userDir.back() == '/') m_userDir.pop_back();
        std::filesystem::create_directories(m_userDir);
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        TimeSetContextClock(0x01D0000000000000ull, 5000);
        TimeUseContextClock();
        FrameCoreStartup(800, 600, 1);
        FrameRegisterMessage(FrameCreate(0, 0, 1, Recorder, nullptr, nullptr), UI_MSG_CHAT_MESSAGE);
        g_gameSoundSeam.Register(&s_sound);
        ChatFilterReset();
        PrefInit();
        PrefSetChatFilterLevel(0);
        PrefSetFlag(85, 0);
        PrefSetFlag(8, 0);
        s_posted.clear();
        s_sounds = 0;
        ChatInit();
    }
    void TearDown() override {
        ChatShutdown();
        ChatFilterReset();
        PrefTestReset();
        g_gameSoundSeam.Register(nullptr);
        FrameCoreShutdown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    std::vector<std::pair<u32, std::u16string>> Lines() {
        std::vector<std::pair<u32, std::u16string>> lines;
        u32 index = 0, channel = 0;
        u64 time = 0;
        while (const wchar *text = ChatLogEnumLines(&index, &channel, &time))
            lines.push_back({channel, text});
        EXPECT_EQ(channel, COMM_TYPES);
        return lines;
    }
    std::string DumpDir() const { return m_userDir + "/ChatDumps"; }
    TestTempDir m_dir;
    std::string m_userDir;
    PropContext *m_context = nullptr;
};

std::u16string Coded(u32 id) {
    return TextEncodeId(id);
}

} // namespace

TEST_F(ChatLogTest, TheRingKeepsTheLast512LinesAndNeverChannel7) {
    ChatLogAddLine(Coded(1000).c_str(), 7);
    for (u32 i = 0; i < CHAT_LOG_LINES + 1; ++i) ChatLogAddLine(Coded(1000 + i).c_str(), i % 7 == 0 ? 3 : 0);
    ChatLogAddLine(Coded(9).c_str(), 7);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), CHAT_LOG_LINES);
    // The 513th line took the oldest slot: the second line ever added comes first.
    EXPECT_TRUE(lines.front().second == Coded(1001));
    EXPECT_TRUE(lines.back().second == Coded(1000 + CHAT_LOG_LINES));
    for (const auto &line : lines) EXPECT_NE(line.first, 7u);
    // Without a log nothing is kept or listed, and nothing is made ready.
    ChatShutdown();
    ChatLogAddLine(Coded(5).c_str(), 0);
    ChatLogSetReady();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ChatLogTest, ChannelsHideByTheirFlagPreference) {
    const u32 expected[COMM_TYPES] = {4, 9, 94, 8, 94, 94, 6, 94, 94, 7, 94, 9, 10, 94, 94};
    for (u32 channel = 0; channel < COMM_TYPES; ++channel)
        EXPECT_EQ(ChatChannelGetPref(channel), expected[channel]) << channel;
    PrefSetFlag(8, 1);
    EXPECT_EQ(ChatChannelIsHidden(3), 1u);
    EXPECT_EQ(ChatChannelIsHidden(13), 0u);
}

// The sound plays for a sender's first whisper and again after three minutes of that sender's silence;
// whispers that come while the log waits are shown, with their sound, once it is ready.
TEST_F(ChatLogTest, WhispersBecomeLinesWithTheirSound) {
    struct Step {
        u32 advanceMs;
        const char16_t *name;
        bool ready;
        u32 lines, sounds; // totals after the step
    };
    const Step steps[] = {
        {0, u"Ada", true, 1, 1},      {60000, u"Ada", true, 2, 1}, // a minute later: no sound
        {1000, u"Bo", true, 3, 2},                                 // another sender
        {180000, u"Ada", true, 4, 3},                              // three minutes of Ada's silence
        {1000, u"Cy", false, 4, 3},                                // the log waits: queued
        {1000, u"Cy", false, 4, 3},
    };
    ChatLogSetReady();
    for (const Step &s : steps) {
        TimeAdvance(s.advanceMs);
        if (!s.ready) ChatLogSetNotReady();
        Deliver(AppEvent(GC_EVENT_NOTICE_12, Whisper(s.name, u"hi")));
        EXPECT_EQ(s_posted.size(), s.lines) << s.advanceMs;
        EXPECT_EQ(s_sounds, s.sounds);
    }
    ChatLogSetReady();
    ASSERT_EQ(s_posted.size(), 6u);
    EXPECT_EQ(s_sounds, 4u);
    for (const Posted &p : s_posted) EXPECT_EQ(p.channel, 14u);
    EXPECT_TRUE(s_posted[4].text == TextEncode(1645, {TextParamText(7, u"Cy"), TextParamText(8, u"hi")}));
}

TEST_F(ChatLogTest, TheFilterDropsSuppressedWhispersAndKeepsTheSendersName) {
    std::ofstream(m_userDir + "/ChatFilter.ini") << "[ChatFilter]\nhush=Suppress\ncat=Censor\n";
    ChatLogSetReady();
    Deliver(AppEvent(GC_EVENT_NOTICE_12, Whisper(u"Al", u"hush")));
    Deliver(AppEvent(GC_EVENT_NOTICE_12, Whisper(u"hush", u"hello")));
    EXPECT_TRUE(s_posted.empty());
    Deliver(AppEvent(GC_EVENT_NOTICE_12, Whisper(u"Tomcat", u"a cat")));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_TRUE(s_posted[0].text ==
                TextEncode(1645, {TextParamText(7, u"Tomcat"), TextParamText(8, u"a ---")}));
    // Short and cut events show nothing.
    Deliver(AppEvent(GC_EVENT_NOTICE_12, {1, 2, 3}));
    std::vector<u8> event = AppEvent(GC_EVENT_NOTICE_12, Whisper(u"Bo", u"yo"));
    event.resize(20);
    Deliver(event);
    EXPECT_EQ(s_posted.size(), 1u);
}

// Dump numbers: the next after the highest, or the lowest free one once 999 is taken.
TEST_F(ChatLogTest, DumpNumbersFollowTheFilesInTheFolder) {
    struct Case {
        std::vector<const char *> files;
        const char *expected; // null: no number left
    };
    const Case cases[] = {
        {{}, "tn001.txt"},
        {{"tn007.txt", "tn999.txt"}, "tn001.txt"},
        {{"tn005.txt"}, "tn006.txt"},
        {{"tn005.txt", "tnabc.txt", "other.txt"}, "tn006.txt"},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all(DumpDir());
        std::filesystem::create_directories(DumpDir());
        for (const char *file : c.files) std::ofstream(DumpDir() + "/" + file) << "x";
        wchar path[CHAT_DUMP_PATH_CHARS];
        ASSERT_EQ(ChatDumpMakePath(path), 0u);
        EXPECT_EQ(std::string(path, path + StrLen(path)), DumpDir() + "/" + c.expected);
    }
    std::filesystem::remove_all(DumpDir());
    std::filesystem::create_directories(DumpDir());
    for (u32 n = 1; n < 1000; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "tn%03u.txt", n);
        std::ofstream(DumpDir() + "/" + name);
    }
    wchar path[CHAT_DUMP_PATH_CHARS];
    EXPECT_EQ(ChatDumpMakePath(path), 2u);
    ChatDumpWrite(nullptr, u"x");
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_TRUE(s_posted[0].text == TextEncode(37651, {TextParamText(7, path)}));
}

// The file holds UTF-16LE without a byte-order mark, CR LF for each line feed, and a terminating zero.
TEST_F(ChatLogTest, ADumpFileReadsBackAsItsText) {
    ChatDumpWrite(nullptr, u"one\ntwo \u00e9\n");
    ExeFileWaitAllClosed(); // the executive writes and closes the file on its own thread
    const std::string file = DumpDir() + "/tn001.txt";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2u * 13);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    ASSERT_NE(cd, (iconv_t)-1);
    std::string in16 = bytes.substr(0, bytes.size() - 2);
    std::string out(64, '\0');
    char *src = in16.data(), *dst = out.data();
    size_t srcLeft = in16.size(), dstLeft = out.size();
    ASSERT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), (size_t)-1);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    EXPECT_EQ(out, "one\r\ntwo \xc3\xa9\r\n");
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].channel, 10u);
}

// The dump writes the recorded lines, oldest first, each followed by the separator (text 2) twice, and leaves
// out the channels the user hides: with flag 8 set, channel 3; channel 13 has no flag and is always written;
// channel 7 was never recorded.
TEST_F(ChatLogTest, TheDumpLeavesOutHiddenChannels) {
    struct StringFiles {
        TestFiles files;
        StringFiles() {
            std::vector<std::vector<u8>> records(7, TestEmptyRecord());
            const char16_t *texts[] = {u"\n", u"party", u"notice", u"aside", u"local"};
            for (u32 id = 2; id < 7; ++id) records[id] = TestPlainRecord(texts[id - 2]);
            files.files[u"strings"].data = TestStringFile(records, 1024);
            s_testFiles = &files;
            TextFileAccessSet(&s_testFileAccess);
            TextSetDownloadProc([](u32) {}, 1024);
            const wchar *names[] = {u"strings"};
            TextSetLanguageFiles(0, 1, names);
            TextSetLanguage(0);
        }
        ~StringFiles() {
            TextFileAccessSet(nullptr);
            s_testFiles = nullptr;
        }
    } strings;
    PrefSetFlag(8, 1);
    const u32 lines[][2] = {{3, 3}, {13, 4}, {7, 5}, {0, 6}, {3, 3}}; // channel, text id
    for (const auto &line : lines) ChatLogAddLine(Coded(line[1]).c_str(), line[0]);
    s_posted.clear();
    ChatLogDump();
    for (int i = 0; i < 50 && s_posted.empty(); ++i) TextCacheUpdate(1000);
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].channel, 10u);
    ExeFileWaitAllClosed();
    std::ifstream in(DumpDir() + "/tn001.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (char c : std::string("notice\r\n\r\nlocal\r\n\r\n") + '\0') expected += {c, '\0'};
    EXPECT_EQ(bytes, expected);
}

} // namespace ctchatlog_test
