// Sound scripts assembled from text (tools/sndscript): arithmetic and jumps, the run limit, waits, plays
// and the flags after them, loops, the random choice that avoids a value, malformed code, the names a
// script may play, and a script on the running sound system that plays a file and ends after it.
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "tests/engine/sound/snddatatest.h"
#include "tools/sndscript/sndasm.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace sndscript_test {

namespace {

// The code of assembled text, compiled as if read from path.
HSndScriptCode Compile(const std::string &text, const wchar *path = u"/tmp/scripts/test.snd") {
    std::vector<u8> file;
    std::string error;
    EXPECT_TRUE(SndScriptAssemble(text, &file, &error)) << error;
    HRiff riff = RiffOpen(0, (u32)file.size(), file.data());
    EXPECT_NE(riff, nullptr);
    HSndScriptCode code = SndScriptCodeCreate(path, riff);
    HandleClose(riff);
    return code;
}

struct Script {
    HSndScriptCode code;
    HSndScriptContext context;
    Script(const std::string &text, u32 flags = 0, const wchar *path = u"/tmp/scripts/test.snd") {
        code = Compile(text, path);
        context = SndScriptContextCreate(code, {0, 0, 0}, 0.0f, flags);
    }
    ~Script() {
        HandleClose(context);
        HandleClose(code);
    }
    std::vector<i32> Stack() const {
        i32 values[SND_SCRIPT_STACK];
        const u32 n = SndScriptGetStack(context, values, SND_SCRIPT_STACK);
        return std::vector<i32>(values, values + n);
    }
    bool Stopped() const { return SndScriptGetCounter(context) == SND_SCRIPT_STOPPED; }
};

std::string Repeat(const std::string &line, u32 n) {
    std::string text;
    for (u32 i = 0; i < n; ++i) text += line + "\n";
    return text;
}

} // namespace

// One run of each program: the delay it answers, the stack it leaves and whether it stopped.
TEST(SndScript, RunsAndTheirResults) {
    struct Case {
        const char *name;
        std::string text;
        u32 result;
        std::vector<i32> stack;
        bool stopped;
    } cases[] = {
        {"sub and less", "PUSH 5\nPUSH 3\nSUB\nPUSH 3\nPUSH 5\nLESS\nPUSH 40\nWAIT\n", 40, {2, 1}, false},
        {"add wraps", "PUSH 0x7FFFFFFF\nPUSH 1\nADD\nPUSH 0\nPUSH 1\nSUB\nPUSH 1\nWAIT\n", 1, {INT_MIN, -1}, false},
        {"jumps", "PUSH 0\nJUMP_ZERO skip\nPUSH 99\nskip:\nPUSH 1\nJUMP_NONZERO end\nPUSH 98\nend:\nPUSH 7\nWAIT\n",
         7, {}, false},
        {"variables", "PUSH 12\nSTORE_VAR 31\nPUSH_VAR 31\nADD\nPUSH 3\nWAIT\n", 3, {24}, false},
        {"bad variable", "PUSH 1\nSTORE_VAR 32\nPUSH 3\nWAIT\n", 0, {1}, true},
        {"wait 0", "PUSH 0\nWAIT\n", 0, {}, true},
        {"wait 400000", "PUSH 400000\nWAIT\n", 0, {}, true},
        {"wait 300000", "PUSH 300000\nWAIT\n", 300000, {}, false},
        {"endless loop", "top:\nJUMP top\n", 0, {}, true},
        {"498 then wait", Repeat("LIPSYNC", 497) + "PUSH 5\nWAIT\n", 5, {}, false},
        {"499 then wait", Repeat("LIPSYNC", 498) + "PUSH 5\nWAIT\n", 0, {5}, true},
        {"underflow", "POP\nPUSH 1\nWAIT\n", 0, {}, true},
        {"overflow", Repeat("PUSH 1", 33) + "WAIT\n", 0, std::vector<i32>(32, 1), true},
        {"opcode 48", "PUSH 1\nBYTE 48\nPUSH 2\nWAIT\n", 0, {1}, true},
        {"truncated push", "BYTE 2\nBYTE 1\n", 0, {}, true},
        {"end", "PUSH 1\nEND\nPUSH 2\nWAIT\n", 0, {1}, true},
        {"fade type 5", "PUSH 0\nPUSH 50\nPUSH 5\nFADE_TYPE\nPUSH 1\nWAIT\n", 0, {}, true},
        {"fade volume 101", "PUSH 0\nPUSH 101\nPUSH 1\nFADE_TYPE\nPUSH 1\nWAIT\n", 0, {}, true},
        {"keys", "PUSH 77\nPUSH 5\nSET_KEY\nPUSH 5\nGET_KEY\nPUSH 6\nGET_KEY\nPUSH 1\nWAIT\n", 1, {77, 0}, false},
        {"play past the table", "file a.mp3\nPUSH 1\nPLAY\nPUSH 1\nWAIT\n", 0, {}, true},
        {"play of nothing", "file a.mp3\nPUSH 0\nPLAY\nPUSH 9\nWAIT\n", 9, {}, false},
    };
    for (const Case &c : cases) {
        Script script(c.text);
        EXPECT_EQ(SndScriptRun(script.context), c.result) << c.name;
        EXPECT_EQ(script.Stack(), c.stack) << c.name;
        EXPECT_EQ(script.Stopped(), c.stopped) << c.name;
    }
}

// Music bits by b & 31; the global and music variables.
TEST(SndScript, VariablesOfTheSoundSystem) {
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE2, 1 << 3);
    Script script("PUSH 35\nTEST_MUSIC_BIT\nPUSH 4\nTEST_MUSIC_BIT\nPUSH_MUSIC_VAR\n"
                  "PUSH 41\nPUSH 0x1234\nSET_GLOBAL\nPUSH 0x1234\nGET_GLOBAL\nPUSH 1\nWAIT\n");
    EXPECT_EQ(SndScriptRun(script.context), 1u);
    EXPECT_EQ(script.Stack(), (std::vector<i32>{8, 0, 8, 41}));
    SndSetGlobalVariable(SND_VAR_MUSIC_STATE2, 0);
    SndSetGlobalVariable(0x1234, 0);
}

// The flags a PLAY uses return to the initial ones after it; LOOP 0 loops unless the context was made with
// bit 31; envelope keys keep time order and start at 0.
TEST(SndScript, FlagsAfterPlayAndLoops) {
    Script script("file a.mp3\nPUSH 50\nVOLUME\nPUSH 0\nLOOP\nPUSH 1\nWAIT\nPUSH 0\nPLAY\nPUSH 1\nWAIT\n"
                  "PUSH 100\nPUSH -600\nVOLUME_KEY\nPUSH 50\nPUSH -300\nVOLUME_KEY\nPUSH 200\nPUSH 0\nVOLUME_KEY\n"
                  "PUSH 1\nWAIT\n");
    const u32 initial = SND_TYPE_EFFECT;
    EXPECT_EQ(SndScriptRun(script.context), 1u);
    const SndPlayInfo *info = SndScriptGetPlayInfo(script.context);
    EXPECT_EQ(info->flags, initial | SND_FLAG_VOLUME | SND_FLAG_LOOPING);
    EXPECT_EQ(info->volumeEnvelopeLevel, SndLinearToMb(0.5f));
    EXPECT_EQ(SndScriptRun(script.context), 1u);
    EXPECT_EQ(info->flags, initial);
    EXPECT_EQ(SndScriptRun(script.context), 1u);
    ASSERT_EQ(info->volumeEnvelope.m_keys.Count(), 3u);
    EXPECT_EQ(info->volumeEnvelope.m_keys[0].time, 0u);
    EXPECT_EQ(info->volumeEnvelope.m_keys[0].value, -600);
    EXPECT_EQ(info->volumeEnvelope.m_keys[1].time, 100u);
    EXPECT_EQ(info->volumeEnvelope.m_keys[2].time, 200u);

    Script bit31("PUSH 0\nLOOP\nPUSH 1\nWAIT\n", 0x80000000 | SND_FLAG_LOOPING | SND_FLAG_3D);
    EXPECT_EQ(SndScriptRun(bit31.context), 1u);
    EXPECT_EQ(SndScriptGetPlayInfo(bit31.context)->flags, 0x80000000 | SND_TYPE_EFFECT);
}

// RANDOM_OTHER over 1..2 avoiding 1 always gives 2; RANDOM stays in its range whichever operand is larger.
TEST(SndScript, RandomChoices) {
    SndScriptSeedRandom(7);
    Script script("top:\nPUSH 1\nPUSH 1\nPUSH 2\nRANDOM_OTHER\nPUSH -3\nPUSH 3\nRANDOM\nPUSH 1\nWAIT\nPOP\nPOP\n"
                  "JUMP top\n");
    for (u32 i = 0; i < 200; ++i) {
        ASSERT_EQ(SndScriptRun(script.context), 1u);
        const std::vector<i32> stack = script.Stack();
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_EQ(stack[0], 2);
        EXPECT_GE(stack[1], -3);
        EXPECT_LE(stack[1], 3);
    }
}

// The names a script may play: a disk script's own folder downwards only; an archive script archive paths.
TEST(SndScript, NamesAScriptMayPlay) {
    wchar archive[3];
    MakeArchiveFilePath(0x1234, archive);
    struct Case {
        const char *name;
        const wchar *path;
        bool allowed;
    } cases[] = {{"music/a.mp3", u"/tmp/scripts/s.snd", true},      {"../secret.mp3", u"/tmp/scripts/s.snd", false},
                 {"a/../../b.mp3", u"/tmp/scripts/s.snd", false},   {"/etc/passwd", u"/tmp/scripts/s.snd", false},
                 {"\\etc\\passwd", u"/tmp/scripts/s.snd", false},   {"a..b.mp3", u"/tmp/scripts/s.snd", true},
                 {"local.mp3", archive, false}};
    for (const Case &c : cases) {
        Script script(std::string("file ") + c.name + "\nPUSH 0\nPLAY\nPUSH 1\nWAIT\n", 0, c.path);
        EXPECT_EQ(SndScriptRun(script.context), c.allowed ? 1u : 0u) << c.name;
    }
}

// Without a program the script finishes at its first run.
TEST(SndScript, NoProgramFinishes) {
    Script script("file a.mp3\n");
    EXPECT_EQ(SndScriptRun(script.context), 0u);
}

namespace {

class SndScriptSystemTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        setenv(MIX_OUTPUT_ENV, ("wav:" + m_dir.File("out.wav")).c_str(), 1);
        MixDevRegister();
        MusicRegister();
        SndScriptRegister();
    }
    void TearDown() override {
        SndDataTest::TearDown();
        g_sndMusicSeam.Register(nullptr);
        g_sndScriptSeam.Register(nullptr);
        unsetenv(MIX_OUTPUT_ENV);
    }
    // Writes the assembled script and copies a vector beside it.
    std::u16string WriteScript(const std::string &text, const std::string &vector, const std::string &as) {
        std::vector<u8> file;
        std::string error;
        EXPECT_TRUE(SndScriptAssemble(text, &file, &error)) << error;
        const std::string path = m_dir.File("script.snd");
        std::ofstream(path, std::ios::binary).write((const char *)file.data(), (std::streamsize)file.size());
        std::ifstream in(std::string(TN_MP3_VECTOR_DIR) + "/" + vector + ".mp3", std::ios::binary);
        std::ofstream(m_dir.File(as), std::ios::binary) << in.rdbuf();
        return std::u16string(path.begin(), path.end());
    }
    TestTempDir m_dir;
};

} // namespace

// A script played through the sound system plays its file, waits for it and then ends with its instance.
TEST_F(SndScriptSystemTest, ScriptPlaysAFileAndEnds) {
    REQUIRE_VECTOR_PATH(vector, "s44_128_j");
    Start(SND_DEVICE_FMOD);
    const std::u16string path =
        WriteScript("file tone.mp3\nPUSH 0\nPLAY\nWAIT_SOUNDS\nPUSH 321\nPUSH 0x4242\nSET_GLOBAL\n", "s44_128_j",
                    "tone.mp3");
    HFile file = Preload(path);
    // The file the script plays is read ahead too: the run's time is the test clock's, a read's is not.
    const std::string tonePath = m_dir.File("tone.mp3");
    HFile tone = Preload(std::u16string(tonePath.begin(), tonePath.end()));
    HSound handle = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    Run(300);
    EXPECT_TRUE(SndIsPlaying(handle));
    EXPECT_EQ(SndGetGlobalVariable(0x4242), 0);
    Run(2000);
    EXPECT_FALSE(SndIsPlaying(handle));
    EXPECT_EQ(SndGetGlobalVariable(0x4242), 321);
    SndSetGlobalVariable(0x4242, 0);
    HandleClose(handle);
    HandleClose(tone);
    HandleClose(file);
}

// A script's MUSIC starts a track: the music state record gets its operands, the track plays.
TEST_F(SndScriptSystemTest, ScriptStartsMusic) {
    REQUIRE_VECTOR_PATH(vector, "l22_64_j");
    Start(SND_DEVICE_FMOD);
    const std::u16string path = WriteScript(
        "file song.mp3\nPUSH 3\nPUSH 2\nPUSH 1\nPUSH 0\nMUSIC\nPUSH_MUSIC_PLAYING\nWAIT_SOUNDS\n", "l22_64_j",
        "song.mp3");
    HFile file = Preload(path);
    const std::string songPath = m_dir.File("song.mp3");
    HFile song = Preload(std::u16string(songPath.begin(), songPath.end()));
    HSound handle = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    for (u32 t = 0; t < 2000 && MusicGetCurrentState() != SND_MUSIC_PLAYING; t += 50) Run(50);
    EXPECT_EQ(MusicGetCurrentState(), SND_MUSIC_PLAYING);
    EXPECT_TRUE(SndIsPlaying(handle));
    SndStop(handle, 0);
    Run(1500);
    EXPECT_EQ(MusicGetTrackCount(), 0u);
    HandleClose(handle);
    HandleClose(song);
    HandleClose(file);
}

} // namespace sndscript_test
