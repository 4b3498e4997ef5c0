/*
 * Drives the cinematic client and its script player without a game, by replacing what they call
 * into with recording stubs. Script builds statement bytes, and the fixture feeds them as messages
 * 253 to 260 into the handlers registered in g_ciCliApiRecvSeam, then steps time with Update. Stub
 * procs and the GameView frame append one text line per call to s_calls, and log texts land in
 * s_log; the tests count lines in both. These two lists are global, so a test clears them before
 * counting anything that an earlier phase could also have produced. Two tests use CinematicScript
 * directly, bypassing the client.
 */
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliapi.h"
#include "game/world/cinematic/cicliscript.h"
#include "game/world/cinematic/cicliseam.h"
#include "net/msg/msggamerecv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace cicli_test {

constexpr float kPi = 3.14159265f;

inline std::vector<std::string> s_calls; // calls into the seams and UI messages, as "name a b"
inline std::vector<std::string> s_log;

// Arguments are printed with %g, which keeps six significant digits, so a float such as 0.1f, not
// exact as a double, still reads "0.1". Expected lines can therefore be written with plain short
// decimals.
void Call(const std::string &name, std::vector<double> args = {}) {
    std::string line = name;
    for (double a : args) {
        char buf[32];
        snprintf(buf, sizeof(buf), " %g", a);
        line += buf;
    }
    s_calls.push_back(line);
}
// Matches the whole line, arguments included: "STARTED" alone does not count "STARTED 1".
size_t Count(const std::string &line) {
    return std::count(s_calls.begin(), s_calls.end(), line);
}

// The initializers are positional, so their order must follow the members of CinematicAvProcs. An
// agent exists here when its number is nonzero.
const CinematicAvProcs s_av = {
    [](u32 agent) { return agent != 0; },
    [](u32) { return 100.0f; },
    [](u32 agent, float p[3]) {
        // Agent n stands at (n, 0, 0), so agent 42 is at x = 42.
        p[0] = (float)agent;
        p[1] = 0;
        p[2] = 0;
        return true;
    },
    [](u32 agent, unsigned_ptr) { Call("lipSync", {(double)agent}); },
    [](u32 agent) { Call("clearLipSync", {(double)agent}); },
    [](u32 agent, float opacity, u32 ms) {
        Call("fade", {(double)agent, opacity, (double)ms});
    },
    [](u32 agent, u32 hide) {
        Call("hide", {(double)agent, (double)hide});
    },
    [](u32 agent, u32 anim, u32 loop, u32 offset) {
        Call("anim", {(double)agent, (double)anim, (double)loop, (double)offset});
    },
    [](u32 agent) { Call("stopAnim", {(double)agent}); },
    [](u32 agent, u32 seq, u32 flag) {
        Call("seq", {(double)agent, (double)seq, (double)flag});
    },
    [](u32 agent, u32 seq) {
        Call("stopSeq", {(double)agent, (double)seq});
    },
    [](u32 agent, u32 seq, float v) {
        Call("seqValue", {(double)agent, (double)seq, v});
    },
    [] { Call("enter"); },
    [] { Call("leave"); },
};
const CinematicPostProcProcs s_post = {
    [](float s) { Call("ppFadeIn", {s}); },
    [](float s) { Call("ppFadeOut", {s}); },
    [](float a) { Call("bloom", {a}); },
    [](float a, float b) {
        Call("blur", {a, b});
    },
    [](float a, float r, float g, float b, float c) {
        Call("tint", {a, r, g, b, c});
    },
};
const CinematicMapProcs s_mapProcs = {
    [] { Call("suspend"); },
    [] { Call("resume"); },
    [](u32 flag) { Call("terrain", {(double)flag}); },
    [](float, float) { return 7.0f; },
    [] { return 33u; },
    [](u32 e, u32 v, float s) {
        Call("environment", {(double)e, (double)v, s});
    },
};
// Five different values, one per sound type, so that a restored volume shows which type it belongs
// to: type 0 must come back as 0.5. An index above 4 would read past the array.
inline float s_volumes[5] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
const CinematicSoundProcs s_sound = {
    [](u32 type) { return s_volumes[type]; },
    [](u32 type, float v) {
        Call("setTypeVolume", {(double)type, v});
    },
    [](u32 type, float v, u32 ms) {
        Call("fadeTypeVolume", {(double)type, v, (double)ms});
    },
    [](u32 file, u32 flags, const float *p) -> unsigned_ptr {
        // The line's name tells whether a position was passed. The file number is returned as the
        // sound's handle, so later "volume" and "stopSound" lines name the file: file 900 gives
        // "volume 900 0.5".
        Call(p ? "playAt" : "play", {(double)file, (double)flags});
        return file;
    },
    [](unsigned_ptr s, float v) {
        Call("volume", {(double)s, v});
    },
    [](unsigned_ptr s, u32 ms) {
        Call("stopSound", {(double)s, (double)ms});
    },
    [](u32 key, i32 v) {
        Call("variable", {(double)key, (double)v});
    },
    [](void (*)(), u32) {},
    [](u32) {},
};
const CinematicGcProcs s_gc = {
    [](u32 bytes, const void *record) {
        // Records the size and the first word of the record, so the record must hold at least four
        // bytes.
        Call("send", {(double)bytes, (double)*(const u32 *)record});
    },
    [](u32 paused) { Call("downloadPaused", {(double)paused}); },
};

// The game view's part: the camera at (1000, 0, 0) looking at the origin.
i32 GameView(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The answer is written into the sender's message; the field of view goes out through the
    // pointer it carries. The distance of 1000 differs from the 500 used by the camera keys, so a
    // key's effect can't be mistaken for the captured camera.
    case UI_MSG_CINEMATIC_CAMERA: {
        auto *m = (const UiMsgCinematicCamera *)data;
        m->position[0] = 1000;
        m->position[1] = m->position[2] = 0;
        m->lookAt[0] = m->lookAt[1] = m->lookAt[2] = 0;
        *m->fov = 1;
        return 0;
    }
    // The message's value travels in the data pointer itself, so it is converted to a number and
    // not dereferenced.
    case UI_MSG_CINEMATIC_STARTED: Call("STARTED", {(double)(unsigned_ptr)data}); return 0;
    case UI_MSG_CINEMATIC_ENDED: Call("ENDED"); return 0;
    case UI_MSG_CINEMATIC_PREPARE:
        Call("PREPARE", {(double)((const UiMsgCinematicPrepare *)data)->a});
        return 0;
    case UI_MSG_CINEMATIC_FADE: Call("FADE", {((const UiMsgCinematicFade *)data)->seconds}); return 0;
    case UI_MSG_CINEMATIC_SKIPPABLE: Call("SKIPPABLE"); return 0;
    case UI_MSG_CINEMATIC_LETTERBOX: {
        auto *m = (const UiMsgCinematicLetterbox *)data;
        Call("LETTERBOX", {m->seconds, (double)m->color, (double)m->mode});
        return 0;
    }
    }
    // Messages without a case above go on to the base procedure.
    return FrameCallBaseProc(hdr, data, out);
}

void LogSink(u32, const wchar *text) {
    std::string narrow;
    // Cutting each character to a byte is enough because the expected log texts are plain ASCII.
    for (const wchar *c = text; *c; ++c) narrow += (char)*c;
    s_log.push_back(narrow);
}

// A script's bytes, statement by statement.
class Script {
public:
    // The first byte of a script is its group flag; it decides whether each statement header
    // carries a group byte.
    explicit Script(bool grouped) : m_grouped(grouped) { m_bytes.push_back(grouped); }
    // Writes code, group (grouped scripts only), track and a four-byte time. Head(83, 2, 1000) in
    // an ungrouped script gives 83, 2, E8 03 00 00 (time in hex). A group passed to an ungrouped
    // script is dropped.
    Script &Head(u32 code, u32 track, u32 ms, u32 group = 0) {
        m_bytes.push_back((u8)code);
        if (m_grouped) m_bytes.push_back((u8)group);
        m_bytes.push_back((u8)track);
        return Int(ms, 4);
    }
    // Little-endian, low byte first: Int(500, 2) writes F4 01. Bits above the given width are cut
    // off, which also lets negative values be passed as unsigned.
    Script &Int(u32 value, u32 bytes) {
        for (u32 i = 0; i < bytes; ++i) m_bytes.push_back((u8)(value >> (8 * i)));
        return *this;
    }
    Script &Raw(std::vector<u8> bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<u8> &Bytes() const { return m_bytes; }

private:
    bool m_grouped;
    std::vector<u8> m_bytes;
};

class CinematicTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        FrameCoreStartup(800, 600, 1);
        u32 view = FrameCreate(0, 0, 1, GameView, nullptr, nullptr);
        // Lists the same messages as the cases of GameView; a new case there needs its entry here.
        for (u32 msg : {UI_MSG_CINEMATIC_CAMERA, UI_MSG_CINEMATIC_STARTED, UI_MSG_CINEMATIC_ENDED,
                        UI_MSG_CINEMATIC_PREPARE, UI_MSG_CINEMATIC_FADE, UI_MSG_CINEMATIC_SKIPPABLE,
                        UI_MSG_CINEMATIC_LETTERBOX})
            FrameRegisterMessage(view, msg);
        g_cinematicAvSeam.Register(&s_av);
        g_cinematicPostProcSeam.Register(&s_post);
        g_cinematicMapSeam.Register(&s_mapProcs);
        g_cinematicSoundSeam.Register(&s_sound);
        g_cinematicGcSeam.Register(&s_gc);
        // Puts the message handlers into g_ciCliApiRecvSeam. Receive uses that table without a
        // null check, so this has to come before the first message.
        CinematicCliRegister();
        LogSinkAdd(LogSink);
        // Cleared last, so nothing recorded during the setup or by an earlier test is counted.
        s_calls.clear();
        s_log.clear();
    }
    void TearDown() override {
        LogSinkRemove(LogSink);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FrameCoreShutdown();
        g_ciCliApiRecvSeam.Register(nullptr);
        g_cinematicAvSeam.Register(nullptr);
        g_cinematicPostProcSeam.Register(nullptr);
        g_cinematicMapSeam.Register(nullptr);
        g_cinematicSoundSeam.Register(nullptr);
        g_cinematicGcSeam.Register(nullptr);
    }
    // Puts the id in front as word 0 and calls the handler at index id - 253, so only ids 253 to
    // 260 are valid. No length is passed to the handler, so the caller must supply as many words
    // as the message has. Each handler is expected to return 1, even for a message it ignores.
    static void Receive(u32 id, std::vector<u32> words) {
        words.insert(words.begin(), id);
        const CiCliApiRecvProcs *p = g_ciCliApiRecvSeam.Get();
        MsgHandler handlers[] = {p->msg0xfd,  p->msg0xfe,  p->msg0xff,  p->msg0x100,
                                 p->msg0x101, p->msg0x102, p->msg0x103, p->msg0x104};
        EXPECT_EQ(handlers[id - 253](words.data(), nullptr), 1u);
    }
    // Message 259 with the script in chunks of at most 1024 bytes, then the empty chunk.
    static void Load(const std::vector<u8> &bytes) {
        // Each message has its byte count and a fixed 256-word block, zero-filled after the data.
        // A script of 1500 bytes goes out as chunks of 1024 and 476, then the chunk of size 0 that
        // completes it.
        for (size_t at = 0; at < bytes.size(); at += 1024) {
            size_t n = std::min<size_t>(1024, bytes.size() - at);
            std::vector<u32> words(1 + 256, 0);
            words[0] = (u32)n;
            memcpy(&words[1], bytes.data() + at, n);
            Receive(259, words);
        }
        Receive(259, std::vector<u32>(257, 0));
    }
    // Binds a script's token to an agent; the other 40 words of message 257 stay zero.
    static void Character(u32 token, u32 agent) {
        std::vector<u32> words = {token, agent};
        words.resize(2 + 40, 0);
        Receive(257, words);
    }
    // Advances the client by dt seconds and returns the update flags. Camera outputs the caller
    // leaves null go to locals and are dropped.
    static u32 Update(float dt, float pos[3] = nullptr, float *fovOut = nullptr) {
        float p[3], look[3], fov;
        u32 flags = 0;
        CinematicCliUpdate(dt, pos ? pos : p, look, fovOut ? fovOut : &fov, &flags);
        return flags;
    }
    PropContext *m_context = nullptr;
};

// A script of its own (not through the client), started with the captured camera.
struct OwnScript {
    explicit OwnScript(const Script &s) : script(s.Bytes().data(), (u32)s.Bytes().size()) {}
    CinematicScript script;
};

TEST_F(CinematicTest, ParsingKeepsWhatCameBeforeAFault) {
    {
        // The flag byte alone is a valid script without statements; starting any track of it, in
        // range or not, must queue nothing.
        OwnScript header(Script(false));
        EXPECT_EQ(header.script.TrackCount(), 0u);
        header.script.StartTrack(0); // nothing
        header.script.StartTrack(3);
        EXPECT_EQ(header.script.ActionCount(), 0u);
    }
    // Without the header's group flag no statement carries a group byte.
    Script plain(false);
    // The second statement embeds a position: token 4 followed by three four-byte coordinates. Its
    // last one, -30, checks that coordinates are read back as signed.
    plain.Head(10, 0, 0)
        .Int(500, 2)
        .Head(83, 2, 1000)
        .Int(40, 1)
        .Raw({8, 4})
        .Int(10, 4)
        .Int(20, 4)
        .Int((u32)-30, 4);
    {
        OwnScript s(plain);
        ASSERT_EQ(s.script.StatementCount(), 2u);
        // The count is the highest track used plus one: tracks 0 and 2 give 3, though track 1 is
        // empty.
        EXPECT_EQ(s.script.TrackCount(), 3u);
        EXPECT_EQ(s.script.Statement(1).code, 83u);
        EXPECT_EQ(s.script.Statement(1).group, 0u);
        EXPECT_FLOAT_EQ(s.script.Statement(1).time, 1.0f);
        float p[3];
        ASSERT_TRUE(s.script.PositionToken(4, p));
        EXPECT_EQ(p[2], -30.0f);
    }
    struct Case {
        const char *name;
        std::vector<u8> tail;
        u32 statements;
    };
    // Each tail follows the two good statements of plain, so 2 means that exactly those survive.
    // The first tail lacks one of the fade's two argument bytes. The second has a well-formed fade
    // after the unknown code, which must be dropped too, since parsing stops at the first fault.
    // In the third, the single 0 after 'a' must not count as the string's end.
    const Case cases[] = {
        {"cut short", {10, 0, 0, 0, 0, 0, 0x10}, 2},
        {"unknown code", {94, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 1, 0}, 2},
        {"string without end", {34, 0, 0, 0, 0, 0, 'a', 0, 'b'}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_log.clear();
        // A fresh copy each time, so the faulty tails don't pile up.
        Script bad = plain;
        bad.Raw(c.tail);
        OwnScript s(bad);
        EXPECT_EQ(s.script.StatementCount(), c.statements);
        EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "Invalid cinematic script received"), 1);
    }
}

TEST_F(CinematicTest, CameraKeysBlendTheShortWayAndViewsStayInRange) {
    Script s(false);
    // Track 1: an angle key at 170 degrees at once, one at -170 degrees after 2 s blended; a view of 20
    // degrees.
    s.Head(23, 1, 0).Int(500, 2).Int(170, 2).Int(0, 1).Int(0, 1);
    // As a 16-bit value -170 is 0xFF56, and it has to be read back as signed.
    s.Head(23, 1, 2000).Int(500, 2).Int((u16)-170, 2).Int(0, 1).Int(1, 1);
    s.Head(25, 1, 0).Int(20, 1).Int(0, 1);
    Load(s.Bytes());
    // Message 258 starts the scene and 255 the given track; a loaded script does nothing before
    // both.
    Receive(258, {});
    Receive(255, {1});
    float pos[3], fov;
    Update(0, pos, &fov);
    EXPECT_NEAR(std::atan2(pos[1], pos[0]), 170 * kPi / 180, 1e-3);
    EXPECT_NEAR(fov, CINE_DEFAULT_FOV, 1e-6); // 20 degrees is out of range
    Update(1.0f, pos);
    // Halfway along the 20 degree arc from 170 to -170 the angle is 180; blending the plain
    // numbers would give 0. The absolute value is taken because atan2 may return either sign of pi
    // there.
    EXPECT_NEAR(std::fabs(std::atan2(pos[1], pos[0])), kPi, 1e-3); // through 180 degrees
    Update(1.0f, pos);
    EXPECT_NEAR(std::atan2(pos[1], pos[0]), -170 * kPi / 180, 1e-3);
    // Both keys have a distance of 500, so the blend must end on that circle.
    EXPECT_NEAR(std::hypot(pos[0], pos[1]), 500, 1e-2);
}

TEST_F(CinematicTest, LoopsRepeatTheirGroupAndAreCapped) {
    // Group 1: a fade at 100 ms and a loop of 2 at 500 ms.
    // The queue runs from its head: statements of a track queue in script order.
    Script s(true);
    // Its time of 0 puts it before the loop, so only the differing group keeps it from being
    // repeated.
    s.Head(10, 0, 0, 2).Int(999, 2); // another group
    s.Head(10, 0, 100, 1).Int(250, 2);
    s.Head(90, 0, 500, 1).Int(2, 1);
    Load(s.Bytes());
    Receive(258, {});
    Receive(255, {0});
    s_calls.clear();
    Update(0.3f);
    EXPECT_EQ(Count("FADE 0.25"), 1u);
    EXPECT_EQ(Count("FADE 0.999"), 1u);
    Update(0.2f); // the loop at 0.5 s: fades at 0.6 s and a loop of 1 at 1.0 s
    Update(0.1f);
    EXPECT_EQ(Count("FADE 0.25"), 2u);
    Update(0.5f); // the loop at 1.0 s: a fade at 1.1 s and a loop of 0 at 1.5 s
    Update(0.1f);
    // Passes the loop of 0 at 1.5 s, which must add nothing: one original fade and two repetitions
    // make 3.
    Update(1.0f);
    EXPECT_EQ(Count("FADE 0.25"), 3u);
    EXPECT_EQ(Count("FADE 0.999"), 1u);

    // Four loops in one group multiply; the repetitions stop at the cap and the frame ends.
    Script bomb(true);
    // All four loops are due at time 0, so a single Update(0) meets the whole multiplication; 255
    // to the fourth power is over four billion, far beyond the cap of 65536.
    for (u32 i = 0; i < 4; ++i) bomb.Head(90, 0, 0, 3).Int(255, 1);
    Load(bomb.Bytes());
    EXPECT_EQ(Count("ENDED"), 1u); // the running scene ended for the new script
    Receive(258, {});
    Receive(255, {0});
    Update(0);
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "Cinematic loops cut at 65536 actions"), 1);
}

TEST_F(CinematicTest, ClientLifecycle) {
    Script s(false);
    // Type 7 becomes 4, the last of the five, and volume 250 becomes 1, so the expected line is
    // "fadeTypeVolume 4 1 40".
    s.Head(13, 0, 0).Int(7, 1).Int(250, 1).Int(40, 2); // category and volume beyond range: clamped
    s.Head(10, 0, 1000, 0).Int(100, 2);
    Load(s.Bytes());
    EXPECT_TRUE(CinematicCliIsPlaying());
    Receive(254, {4, 5}); // loaded, not started: nothing
    EXPECT_EQ(Count("PREPARE 4"), 0u);
    Receive(258, {});
    EXPECT_EQ(Count("STARTED 1"), 1u);
    EXPECT_EQ(Count("suspend") + Count("enter") + Count("downloadPaused 1"), 3u);
    Receive(254, {4, 5});
    EXPECT_EQ(Count("PREPARE 4"), 1u);
    Receive(255, {0});
    // Asks for the end while the fade at 1.0 s is still queued. At 0.5 s the scene must go on; at
    // 1.1 s the fade has run and the update reports the end.
    Receive(260, {});
    // The end waits for the pending fade.
    EXPECT_EQ(Update(0.5f) & CINEMATIC_UPDATE_ENDED, 0u);
    EXPECT_EQ(Count("fadeTypeVolume 4 1 40"), 1u);
    EXPECT_EQ(Update(0.6f) & CINEMATIC_UPDATE_ENDED, (u32)CINEMATIC_UPDATE_ENDED);
    EXPECT_EQ(Count("FADE 0.1"), 1u);
    EXPECT_EQ(Count("ENDED"), 1u);
    EXPECT_EQ(Count("setTypeVolume 0 0.5"), 1u); // the saved volumes come back
    EXPECT_EQ(Count("resume") + Count("leave") + Count("downloadPaused 0"), 3u);
    EXPECT_FALSE(CinematicCliIsPlaying());

    // Without a script: no skip request; 255, 257, 258 and 260 are ignored.
    CinematicCliRequestSkip();
    for (u32 id : {255u, 258u, 260u}) Receive(id, {0});
    Character(1, 2);
    // The skip request would be a four-byte record whose word is 97; with no scene running none
    // may be sent.
    EXPECT_EQ(Count("send 4 97"), 0u);

    // An empty scene, skippable; skipping ends it at the next frame though actions are pending.
    s_calls.clear();
    // Message 256 starts a scene without a script, hence "STARTED 0" where a scripted one gives
    // "STARTED 1".
    Receive(256, {1});
    EXPECT_EQ(Count("STARTED 0"), 1u);
    EXPECT_EQ(Count("SKIPPABLE"), 1u);
    CinematicCliRequestSkip();
    EXPECT_EQ(Count("send 4 97"), 1u);
    Receive(253, {});
    EXPECT_EQ(Update(0) & CINEMATIC_UPDATE_ENDED, (u32)CINEMATIC_UPDATE_ENDED);

    // The connection's end drops a running scene without the end message.
    Load(s.Bytes());
    Receive(258, {});
    // Cleared after the start, so the lines counted below come from the reset alone.
    s_calls.clear();
    CinematicCliReset();
    EXPECT_FALSE(CinematicCliIsPlaying());
    EXPECT_EQ(Count("ENDED"), 0u);
    EXPECT_EQ(Count("downloadPaused 0"), 1u);
}

TEST_F(CinematicTest, CharacterStatementsNeedTheirTokens) {
    Script s(false);
    s.Head(54, 0, 0).Int(5, 4); // token 5: defined below
    s.Head(54, 0, 0).Int(6, 4); // token 6: never defined
    // Volumes and opacities are percentages in the script: 50 arrives at the stubs as 0.5.
    s.Head(19, 0, 0).Int(5, 4).Int(900, 4).Int(50, 1);
    s.Head(37, 0, 0).Int(5, 4).Int(50, 1).Int(300, 2);
    Load(s.Bytes());
    // Only token 5 gets an agent, 42. Statements naming it must reach the stubs with 42, never
    // with the token itself.
    Character(5, 42);
    Receive(258, {});
    Receive(255, {0});
    Update(0);
    EXPECT_EQ(Count("stopAnim 42"), 1u);
    // Had the unresolved token 6 been used as an agent number, a line starting with "stopAnim 6"
    // would be here.
    EXPECT_EQ(s_calls.end(), std::find_if(s_calls.begin(), s_calls.end(),
                                          [](const std::string &c) { return c.find("stopAnim 6") == 0; }));
    EXPECT_EQ(Count("playAt 900 73732"), 1u); // flags 4 | 0x2000 | 0x10000 at the character
    EXPECT_EQ(Count("volume 900 0.5"), 1u);
    EXPECT_EQ(Count("lipSync 42"), 1u);
    EXPECT_EQ(Count("fade 42 0.5 300"), 1u);
    Receive(253, {});
    // Without this the lines of the running scene would mix with those of its end.
    s_calls.clear();
    Update(0);
    // The script's end: lip sync cleared, its sound stopped, the character shown again.
    EXPECT_EQ(Count("clearLipSync 42"), 1u);
    EXPECT_EQ(Count("stopSound 900 500"), 1u);
    // Full opacity over 0 ms undoes the fade to 0.5 that the script had applied.
    EXPECT_EQ(Count("fade 42 1 0"), 1u);
}

// Without a game view nothing answers the camera's capture: the script plays on with the camera it had.
TEST(CinematicCamera, NothingToCaptureKeepsTheCamera) {
    // Done by hand instead of through the fixture, whose SetUp creates the view that answers the
    // capture.
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    FrameCoreStartup(800, 600, 1);
    g_cinematicSoundSeam.Register(&s_sound);
    LogSinkAdd(LogSink);
    s_log.clear();
    {
        // The inner block destroys the script while the sound seam, the frame core and the
        // property context are still in place.
        Script s(false);
        s.Head(30, 1, 0).Int(1, 1).Int(0, 1).Raw({8, 1}).Int(10, 4).Int(20, 4).Int(30, 4);
        CinematicScript script(s.Bytes().data(), (u32)s.Bytes().size());
        script.Start();
        script.StartTrack(1);
        script.Advance(0.1f);
        float pos[3], look[3], fov;
        script.GetCamera(pos, look, &fov);
        // The look-at point comes from the statement's own coordinates (10, 20, 30), so it is
        // right even without a captured camera. The position has no such source and is only
        // required to be finite.
        EXPECT_EQ(look[2], 30.0f);
        EXPECT_TRUE(std::isfinite(pos[0]) && std::isfinite(pos[2]));
    }
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "Cinematic camera not captured"), 2);
    LogSinkRemove(LogSink);
    g_cinematicSoundSeam.Register(nullptr);
    FrameCoreShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace cicli_test
