// Cinematic scripts: parsing, tokens, tracks, the action queue with its loops, and the script's lifecycle.
#include "game/world/cinematic/cicliscript.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/cinematic/cicommand.h"

#include <cmath>
#include <cstring>

namespace {

// Registered in the constructor and removed in the destructor under this same key, so the two uses
// must stay in step.
constexpr u32 SOUND_CALLBACK_KEY = 0x9f04894d;
constexpr u32 SOUND_VARIABLE_KEY = 0x302fd00d;
// Used for subtitles built from a character name and a line; statement 34 brings its own duration
// in seconds instead.
constexpr u32 SUBTITLE_MS = 10000;
constexpr u32 SUBTITLE_TEXT = 754;
constexpr u32 SUBTITLE_PARAM_NAME = 10;
constexpr u32 SUBTITLE_PARAM_LINE = 11;
constexpr u32 SOUND_FADE_MS = 500;
constexpr float CINE_PI = 3.14159265358979f;
// Sound category of statement 13 to sound type.
constexpr u32 s_soundTypes[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
// Colour presets of statements 12 and 86: red, green, blue, alpha, mode.
constexpr u8 s_presets[10][5] = {{0, 0, 0, 255, 7},      {0, 24, 3, 140, 7},   {0, 0, 0, 85, 7},
                                 {40, 140, 255, 35, 4},  {0, 5, 30, 70, 7},    {255, 85, 0, 20, 4},
                                 {240, 0, 80, 90, 4},    {94, 38, 18, 255, 7}, {255, 255, 255, 240, 4},
                                 {255, 255, 255, 255, 4}};
// Statements a loop repeats.
bool Repeatable(u32 code) {
    // Statement 90, the loop itself, is left out here: Loop admits it separately because its count
    // has to drop with each pass.
    switch (code) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 34:
    case 40:
    case 41:
    case 50:
    case 51:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 76:
    case 89: return true;
    }
    return false;
}

// Kept outside the script object because OnSoundCallback receives no script to read it from.
// Statement 41 fills it and the script's destructor clears it.
TArray<wchar> s_followUp; // the pending follow-up subtitle

void OnSoundCallback() {
    if (!s_followUp.Count()) return;
    UiMsgCinematicSubtitle msg = {s_followUp.Ptr(), SUBTITLE_MS};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_SUBTITLE, &msg, nullptr);
}

// Reads little-endian values past a cursor; false once the data ends.
class Reader {
public:
    // Borrows the bytes without copying them, so they must outlive the reader. The end pointer is
    // one past the last byte.
    Reader(const u8 *data, u32 bytes) : m_at(data), m_end(data + bytes) {}
    bool Done() const { return m_at == m_end; }
    bool Int(u32 bytes, u32 *out) {
        // Tested before anything is read, so a short read leaves both the cursor and the output as
        // they were.
        if ((u32)(m_end - m_at) < bytes) return false;
        u32 v = 0;
        // The bytes 0x34 0x12 give 0x1234. Nothing is sign-extended, so callers cast the result
        // when a field is signed, and bytes must be at most 4 for the shift to fit.
        for (u32 i = 0; i < bytes; ++i) v |= (u32)m_at[i] << (8 * i);
        m_at += bytes;
        *out = v;
        return true;
    }
    // A zero-terminated UTF-16 string.
    bool String(TArray<wchar> *out) {
        // The terminator is stored too, so on success the array's pointer can be used as a C
        // string. On failure the array holds an unterminated part and must not be used as one.
        out->SetCount(0);
        for (;;) {
            u32 unit;
            if (!Int(2, &unit)) return false;
            out->Add((wchar)unit);
            if (!unit) return true;
        }
    }

private:
    const u8 *m_at;
    const u8 *m_end;
};

} // namespace

float CineWrapAngle(float radians) {
    // Infinity and NaN would pass through fmod as NaN and spread into the camera, so they become
    // 0.
    if (!std::isfinite(radians)) return 0;
    // The remainder keeps its sign and stays within one full turn, which is why a single
    // correction afterwards is enough. For example 270 degrees, 4.712, is above pi and becomes
    // -1.571.
    radians = std::fmod(radians, 2 * CINE_PI);
    if (radians > CINE_PI) radians -= 2 * CINE_PI;
    if (radians < -CINE_PI) radians += 2 * CINE_PI;
    return radians;
}

float CineDegreesToRadians(float degrees) {
    return CineWrapAngle(degrees * CINE_PI / 180);
}

// Bits 0x18 of the code choose the curve and bits 6 the turn direction. With angle set, 0x0A gives
// blend, cubic and turn down, which is 0x23; without it the turn bits are ignored and the result
// is 0x21.
u32 CineKeyFlags(u32 code, bool angle) {
    // Code 0 yields no blend flag; a nonzero code blends even when it names no curve.
    if (!code) return 0;
    u32 flags = CINE_KEY_BLEND;
    switch (code & 0x18) {
    case 0x08: flags |= CINE_KEY_CUBIC; break;
    case 0x10:
    case 0x18: flags |= CINE_KEY_CUBE_ROOT; break;
    }
    if (angle) {
        // When both turn bits are set, 4 wins over 2, just as 0x10 wins over 0x08 above.
        switch (code & 6) {
        case 2: flags |= CINE_KEY_TURN_DOWN; break;
        case 4:
        case 6: flags |= CINE_KEY_TURN_UP; break;
        }
    }
    return flags;
}

const TArray<wchar> &CinematicScriptGetFollowUp() {
    return s_followUp;
}

// Parses once, then hooks into the sound system for the object's lifetime. No camera is read and
// no action queued until Start and StartTrack are called.
CinematicScript::CinematicScript(const u8 *data, u32 bytes) {
    Parse(data, bytes);
    const CinematicSoundProcs *snd = g_cinematicSoundSeam.Get();
    snd->addCallback(OnSoundCallback, SOUND_CALLBACK_KEY);
    snd->setGlobalVariable(SOUND_VARIABLE_KEY, 1);
}

void CinematicScript::Parse(const u8 *data, u32 bytes) {
    if (!bytes) {
        LogPrintfA(2, "Invalid cinematic script received");
        return;
    }
    // A statement cut in half by this limit fails to read below and ends the parse, while the
    // whole ones before it are kept.
    if (bytes > CINE_MAX_SCRIPT_BYTES) bytes = CINE_MAX_SCRIPT_BYTES;
    // The first byte is not a statement: it tells whether statement heads carry a group byte.
    // Taking it needs at least one byte, which the check above ensures.
    Reader r(data + 1, bytes - 1);
    const bool grouped = data[0] != 0;
    TArray<wchar> text;
    while (!r.Done()) {
        u32 code = 0;
        r.Int(1, &code);
        // A code without a definition is never sent; what was read before it stays.
        const CineStatementDef *def = code < CINE_STATEMENTS ? &CineGetStatementDef(code) : nullptr;
        if (!def || !def->defined) {
            LogPrintfA(2, "Invalid cinematic script received");
            break;
        }
        CineStatement s = {};
        s.code = code;
        bool ok = true;
        // A head is an optional group byte, a track byte and four bytes of milliseconds. Without
        // the group byte the group stays 0, and a statement without a head falls into track 0 at
        // time 0.
        if (def->head) {
            u32 ms = 0;
            if (grouped) ok = r.Int(1, &s.group);
            ok = ok && r.Int(1, &s.track) && r.Int(4, &ms);
            s.time = (float)ms / 1000;
        }
        CineSlot *slots[4] = {&s.a, &s.b, &s.c, &s.d};
        // The definition table drives the layout: each field names its width, its conversion and
        // which of the four slots receives it. The first failed read ends the loop.
        for (u32 i = 0; ok && i < def->count; ++i) {
            const CineField &f = def->fields[i];
            CineSlot &slot = *slots[f.slot];
            if (f.type == CINE_STRING) {
                ok = r.String(&text);
                // The slot keeps an offset rather than a pointer, because the pool may move in
                // memory as it grows.
                if (ok) slot.u = PoolAdd(text.Ptr());
                continue;
            }
            u32 v = 0;
            ok = r.Int(f.type, &v);
            // After a failed read v is still 0 and gets converted, but the check below drops the
            // statement before it is used.
            switch (f.convert) {
            case CINE_RAW: slot.u = v; break;
            case CINE_DISTANCE: slot.f = (float)v; break;
            case CINE_FOV:
            // The cast restores the sign lost in reading: byte 0xF6 is 246, becomes -10, and then
            // goes to radians.
            case CINE_PITCH: slot.f = CineDegreesToRadians((float)(i8)v); break;
            case CINE_YAW: slot.f = CineDegreesToRadians((float)(i16)v); break;
            case CINE_INT_FLOAT: slot.f = (float)(i32)v; break;
            }
        }
        if (!ok) {
            LogPrintfA(2, "Invalid cinematic script received");
            break;
        }
        // Positions are settled while parsing and not stored as statements, so every track can use
        // them whatever its start time. Statement 8 gives its own height, 9 takes the terrain's at
        // that point, and a repeated token overwrites the earlier position.
        if (code == 8 || code == 9) {
            float z = code == 8 ? s.d.f : g_cinematicMapSeam.Get()->getTerrainAltitude(s.b.f, s.c.f);
            m_positions[s.a.u] = {s.b.f, s.c.f, z};
            continue;
        }
        // The track number comes from a single byte, so padding the table up to it adds at most
        // 256 entries. Padded tracks keep a count of 0 and start with nothing to do.
        m_statements.Add(s);
        while (m_tracks.Count() <= s.track) m_tracks.Add(Track{0, 0});
    }
    // Statements of a track are contiguous; a later run of the same track replaces an earlier one.
    for (u32 i = 0; i < m_statements.Count();) {
        u32 track = m_statements[i].track, first = i;
        while (i < m_statements.Count() && m_statements[i].track == track) ++i;
        // Statements on tracks 1, 1, 2 give track 1 the range first 0, count 2 and track 2 the
        // range first 2, count 1.
        m_tracks[track] = Track{first, i - first};
    }
}

// Undoes what the script left on the world. Lip sync is cleared before the sounds handed to it are
// released, and the characters are restored while their tokens can still be looked up.
CinematicScript::~CinematicScript() {
    const CinematicAvProcs *av = g_cinematicAvSeam.Get();
    for (u32 i = 0; i < m_lipSyncAgents.Count(); ++i) av->avCharClearLipSyncSound(m_lipSyncAgents[i]);
    const CinematicSoundProcs *snd = g_cinematicSoundSeam.Get();
    for (u32 i = 0; i < m_sounds.Count(); ++i) snd->stopAndRelease(m_sounds[i], SOUND_FADE_MS);
    snd->setGlobalVariable(SOUND_VARIABLE_KEY, 0);
    snd->removeCallback(SOUND_CALLBACK_KEY);
    for (u32 i = 0; i < m_charOrder.Count(); ++i)
        if (const CharToken *c = FindChar(m_charOrder[i])) av->avCharFadeTo(c->agent, 1, 0);
    s_followUp.Clear();
    g_cinematicPostProcSeam.Get()->fadeOut(0);
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type) snd->fadeTypeVolume(type, 1.0f, 250);
}

// Appends the text with its terminator and returns where it starts. Nothing is removed from the
// pool, so offsets already stored in statements and characters stay valid.
u32 CinematicScript::PoolAdd(const wchar *text) {
    u32 offset = m_pool.Count();
    m_pool.AddCount(text, StrLen(text) + 1);
    return offset;
}

const CinematicScript::CharToken *CinematicScript::FindChar(u32 token) const {
    auto it = m_chars.find(token);
    return it == m_chars.end() ? nullptr : &it->second;
}

// An unknown token returns false and leaves the point unwritten, so the caller must test the
// result before using it.
bool CinematicScript::PositionToken(u32 token, float point[3]) const {
    auto it = m_positions.find(token);
    if (it == m_positions.end()) return false;
    memcpy(point, it->second.data(), sizeof(float) * 3);
    return true;
}

// Redefining a token moves it to the end of the order: with 5, 7, 9 defined, defining 5 again
// gives 7, 9, 5. The old name stays in the pool.
void CinematicScript::DefineCharacter(u32 token, u32 agent, const wchar *codedName) {
    u32 offset = PoolAdd(codedName);
    if (m_chars.erase(token)) {
        for (u32 i = 0; i < m_charOrder.Count(); ++i)
            if (m_charOrder[i] == token) {
                // A token is in the order at most once, so the search can end here; stopping also
                // avoids walking on after the removal has shifted the entries.
                m_charOrder.DeleteOrdered(i);
                break;
            }
    }
    m_chars[token] = CharToken{agent, offset};
    m_charOrder.Add(token);
}

void CinematicScript::Start() {
    m_flags |= CINE_FLAG_STARTED;
    const CinematicSoundProcs *snd = g_cinematicSoundSeam.Get();
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type) {
        // The volume must be read before the fade below changes it, because Stop puts this value
        // back.
        m_savedVolumes[type] = snd->getTypeVolume(type);
        snd->fadeTypeVolume(type, 1.0f, 0);
    }
    CaptureCamera();
    m_current = m_captured;
}

// Turns a track's statements into camera keys and queued actions, with times counted from now. A
// track number beyond the table is ignored. Track 1 also resets the clock and takes the camera
// afresh.
void CinematicScript::StartTrack(u32 track) {
    if (track >= m_tracks.Count()) return;
    if (track == 1) {
        m_time = 0;
        CaptureCamera();
        m_current = m_captured;
        m_flags |= CINE_FLAG_TRACK1;
    }
    // Tracks other than 0 first record the present camera as a key of each kind, ahead of their
    // own. Its flags carry no blend, and the look-at key is marked resolved because its point is
    // copied in directly.
    if (track) {
        m_angleKeys.Add(CineAngleKey{m_time, 23, 0, m_current.angle});
        m_fovKeys.Add(CineFovKey{m_time, 25, 0, m_current.fov, 0});
        CineLookKey look = {m_time, 30, CINE_KEY_RESOLVED, 0, 0, 0, {}};
        memcpy(look.point, m_current.lookAt, sizeof(look.point));
        m_lookKeys.Add(look);
    }
    const Track &t = m_tracks[track];
    for (u32 i = t.first; i < t.first + t.count; ++i) {
        const CineStatement &s = m_statements[i];
        // With the clock at 12 and a statement time of 1.5, the key or action is due at 13.5.
        float time = m_time + s.time;
        switch (s.code) {
        case 23:
            m_angleKeys.Add(CineAngleKey{time, 23, CineKeyFlags(s.d.u, true), {s.a.f, s.b.f, s.c.f, s.d.u}});
            break;
        case 24: m_angleKeys.Add(CineAngleKey{time, 24, CineKeyFlags(s.d.u, true), {}}); break;
        case 25: m_fovKeys.Add(CineFovKey{time, 25, CineKeyFlags(s.b.u, false), s.a.f, s.b.u}); break;
        case 26:
            // Statement 26 has no angle of its own and aims at the default field of view; its b
            // slot is still the interpolation code.
            m_fovKeys.Add(CineFovKey{time, 26, CineKeyFlags(s.b.u, false), CINE_DEFAULT_FOV, s.b.u});
            break;
        case 29:
        case 30:
        case 31:
        case 32: {
            // The b slot supplies the blend code for all four statements, and 29 additionally
            // carries the re-resolve flag.
            u32 flags = CineKeyFlags(s.b.u, false) | (s.code == 29 ? CINE_KEY_RERESOLVE : 0);
            m_lookKeys.Add(CineLookKey{time, s.code, flags, s.a.u, s.b.u, s.c.u, {}});
            break;
        }
        case 33:
            m_lookKeys.Add(CineLookKey{time, 33, CINE_KEY_HOLD | CINE_KEY_RERESOLVE, s.a.u, 0, 0, {}});
            break;
        // Whatever is not a camera key is queued, including codes that RunAction does nothing
        // with.
        default: ScheduleAction(s, time); break;
        }
    }
    if (!m_hasCurrent[0]) m_hasCurrent[0] = m_angleKeys.Count() != 0;
    if (!m_hasCurrent[1]) m_hasCurrent[1] = m_fovKeys.Count() != 0;
    if (!m_hasCurrent[2]) m_hasCurrent[2] = m_lookKeys.Count() != 0;
}

// Appends without sorting, unlike InsertAction. Advance looks at the front of the queue alone, so
// an action waits for those queued before it. Slot d is not carried over, and a full queue drops
// the action.
void CinematicScript::ScheduleAction(const CineStatement &s, float time) {
    if (ActionCount() >= CINE_MAX_ACTIONS) return;
    m_actions.Add(CineAction{time, s.code, s.group, s.a, s.b, s.c});
}

// After every action of an equal or earlier time.
void CinematicScript::InsertAction(const CineAction &action) {
    if (ActionCount() >= CINE_MAX_ACTIONS) return;
    // The search runs from the back and stops at the first time not later than the new one: 2
    // inserted into 1, 2, 2, 3 lands before the 3. It cannot go past the head into actions already
    // run.
    u32 at = m_actions.Count();
    while (at > m_actionHead && m_actions[at - 1].time > action.time) --at;
    m_actions.Insert(action, at);
}

void CinematicScript::PopAction() {
    // Moving the head is cheap, but every index into the queue must then be counted from it, as
    // ActionCount and Action do.
    ++m_actionHead;
    // The run actions are dropped from the front now and then, not one by one.
    if (m_actionHead == m_actions.Count()) {
        m_actions.SetCount(0);
        m_actionHead = 0;
    } else if (m_actionHead >= 1024 && m_actionHead * 2 >= m_actions.Count()) {
        // At least half the array has run by now, so no more entries are moved than have been
        // popped: with 3000 entries and the head at 1500, 1500 move.
        u32 left = m_actions.Count() - m_actionHead;
        memmove(m_actions.Ptr(), m_actions.Ptr() + m_actionHead, left * sizeof(CineAction));
        m_actions.SetCount(left);
        m_actionHead = 0;
    }
}

// Queues one more pass of the group and, with it, the loop itself with a lower count. For a loop
// at 2 seconds with count 3 and a statement at 0.5 in its group, on a track started at 0, the
// statement runs at 0.5, then 2.5, 4.5 and 6.5; the loop runs again at 4, 6 and 8, where its count
// is 0.
void CinematicScript::Loop(const CineAction &action) {
    if (!action.a.u) return;
    for (u32 i = 0; i < m_statements.Count(); ++i) {
        // Loops in a loop's group multiply: k of them repeat k^n times. A script queues at most so many
        // repetitions over its life, so that no script keeps the player busy for good.
        if (m_repeated >= CINE_MAX_ACTIONS) {
            // The increment carries the counter past the limit, so the message is logged once and
            // later loops return quietly.
            if (m_repeated++ == CINE_MAX_ACTIONS)
                LogPrintfA(2, "Cinematic loops cut at %u actions", m_repeated - 1);
            return;
        }
        const CineStatement &s = m_statements[i];
        // The whole script is searched, not just the loop's track, so a group may span tracks.
        if (s.group != action.group || (!Repeatable(s.code) && s.code != 90)) continue;
        CineAction repeat = {action.time + s.time, s.code, s.group, s.a, s.b, s.c};
        // Without the lower count a loop would queue itself again until the repetition limit
        // stopped it.
        if (s.code == 90) repeat.a.u = action.a.u - 1;
        InsertAction(repeat);
        ++m_repeated;
    }
}

// Moves the clock and the camera first, then runs what has come due, so actions see the camera
// state of this step.
void CinematicScript::Advance(float elapsed) {
    m_time += elapsed;
    UpdateAngle();
    UpdateFov();
    UpdateLookAt();
    // The queue is examined afresh each time round, because a loop that runs here may insert
    // actions that are already due.
    while (ActionCount() && m_actions[m_actionHead].time <= m_time) {
        // Copied before the pop, since popping may shift or empty the array and a loop's inserts
        // may move it.
        CineAction action = m_actions[m_actionHead];
        PopAction();
        RunAction(action);
    }
}

// Drops the keys and actions still to come and returns to the captured camera with the default
// field of view. Sounds already playing are left alone; the destructor fades them out.
void CinematicScript::Skip() {
    m_flags |= CINE_FLAG_END_REQUESTED;
    m_angleKeys.SetCount(0);
    m_fovKeys.SetCount(0);
    m_lookKeys.SetCount(0);
    m_actions.SetCount(0);
    // Must be reset together with the array, or the unsigned subtraction in ActionCount would wrap
    // to a huge number.
    m_actionHead = 0;
    m_current = m_captured;
    m_current.fov = CINE_DEFAULT_FOV;
    m_hasCurrent[0] = m_hasCurrent[1] = m_hasCurrent[2] = false;
}

void CinematicScript::Stop() {
    // The flag is set by statement 13, so a script that changed no volume that way leaves here
    // without touching the volumes.
    if (!(m_flags & CINE_FLAG_SOUND_VOLUME)) return;
    const CinematicSoundProcs *snd = g_cinematicSoundSeam.Get();
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type) {
        snd->setTypeVolume(type, m_savedVolumes[type]);
        snd->fadeTypeVolume(type, 1.0f, 0);
    }
}

// The character takes precedence over the position token. If neither gives a point the sound still
// plays, unpositioned. File 0 does nothing.
void CinematicScript::PlaySound(u32 fileId, u32 flags, u32 volume, const u32 *charToken,
                                const u32 *posToken) {
    if (!fileId) return;
    flags |= 0x2000;
    // Statement 19 passes 4 and ends with 0x12004; statement 15 passes 1, which blocks the extra
    // bit, and ends with 0x2001.
    if (charToken && !(flags & 3)) flags |= 0x10000;
    float point[3];
    bool positioned = false;
    if (charToken) {
        const CharToken *c = FindChar(*charToken);
        if (c && g_cinematicAvSeam.Get()->avValidate(c->agent))
            positioned = g_cinematicAvSeam.Get()->avGetAgentPosition(c->agent, point);
    } else if (posToken) {
        positioned = PositionToken(*posToken, point);
    }
    const CinematicSoundProcs *snd = g_cinematicSoundSeam.Get();
    unsigned_ptr sound = snd->play(fileId, flags, positioned ? point : nullptr);
    // A sound that failed to start is not recorded. Statement 19 relies on this to tell whether it
    // has a sound to attach.
    if (!sound) return;
    if (volume < 100) snd->setVolume(sound, (float)volume / 100);
    m_sounds.Add(sound);
}

// Joins the character's name and a line into one coded text. An unknown character or a text that
// does not validate shows nothing.
void CinematicScript::Subtitle(u32 token, u32 lineOffset, bool followUp) {
    const CharToken *c = FindChar(token);
    if (!c) return;
    TextParam params[] = {TextParamCoded(SUBTITLE_PARAM_NAME, Pool(c->nameOffset)),
                          TextParamCoded(SUBTITLE_PARAM_LINE, Pool(lineOffset)), TextParamEnd()};
    TArray<wchar> text;
    TextEncodeInto(&text, SUBTITLE_TEXT, params);
    if (!TextValidateCoded(text.Ptr())) return;
    if (followUp) {
        // Replaces whatever follow-up was waiting and sends nothing now; OnSoundCallback
        // broadcasts it.
        s_followUp.Copy(text.Ptr(), text.Count());
        return;
    }
    UiMsgCinematicSubtitle msg = {text.Ptr(), SUBTITLE_MS};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_SUBTITLE, &msg, nullptr);
}

// Carries out one action that Advance has taken off the queue. The first switch looks up the
// character for statements whose a slot is a character token, and the second does the work.
void CinematicScript::RunAction(const CineAction &action) {
    const CinematicAvProcs *av = g_cinematicAvSeam.Get();
    const CinematicPostProcProcs *pp = g_cinematicPostProcSeam.Get();
    const u32 A = action.a.u, B = action.b.u, C = action.c.u;
    // The agent of a character token; statements about an undefined token do nothing.
    const CharToken *ch = nullptr;
    switch (action.code) {
    case 15:
    case 19:
    case 27:
    case 37:
    case 40:
    case 41:
    case 44:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        ch = FindChar(A);
        // Statement 27 passes even without a character because it logs the bad token itself. For
        // 15 this return also keeps PlaySound from playing the sound unpositioned.
        if (!ch && action.code != 27) return;
        break;
    }
    switch (action.code) {
    case 10: {
        UiMsgCinematicFade msg = {(float)A / 1000};
        FrameBroadcastMessage(UI_MSG_CINEMATIC_FADE, &msg, nullptr);
        break;
    }
    case 11:
    case 12: {
        // Statement 11, and 12 with a preset beyond 9, use preset 0, opaque black.
        const u8 *p = action.code == 12 && B <= 9 ? s_presets[B] : s_presets[0];
        // The colour is packed as alpha, red, green, blue from the top byte down: preset 1 gives
        // 0x8C001803.
        UiMsgCinematicLetterbox msg = {(float)A * 0.001f,
                                       (u32)p[3] << 24 | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2], p[4]};
        FrameBroadcastMessage(UI_MSG_CINEMATIC_LETTERBOX, &msg, nullptr);
        break;
    }
    case 13: {
        // Server values beyond the ranges are clamped rather than trusted.
        u32 category = A < CINE_SOUND_CATEGORIES ? A : CINE_SOUND_CATEGORIES - 1;
        u32 volume = B <= 100 ? B : 100;
        g_cinematicSoundSeam.Get()->fadeTypeVolume(s_soundTypes[category], (float)volume / 100, C);
        m_flags |= CINE_FLAG_SOUND_VOLUME;
        break;
    }
    case 14: PlaySound(A, 1, B, nullptr, nullptr); break;
    case 15: PlaySound(B, 1, C, &A, nullptr); break;
    case 16: PlaySound(A, 3, B, nullptr, nullptr); break;
    case 17: PlaySound(B, 1, C, nullptr, &A); break;
    case 18: PlaySound(A, 4, B, nullptr, nullptr); break;
    case 19: {
        // PlaySound returns nothing, so a grown list is the sign of success. Without this test Top
        // could attach an earlier sound to the character, or read an empty list.
        u32 before = m_sounds.Count();
        PlaySound(B, 4, C, &A, nullptr);
        if (m_sounds.Count() != before) {
            av->avCharSetLipSyncSound(ch->agent, m_sounds.Top());
            m_lipSyncAgents.Add(ch->agent);
        }
        break;
    }
    case 20: g_cinematicMapSeam.Get()->fadeEnvironment(A, B, (float)C / 1000); break;
    case 21: {
        UiMsgCameraSetDistance msg = {(float)A * 0.32f, (float)B / 1000};
        FrameBroadcastMessage(UI_MSG_CAMERA_SET_DISTANCE, &msg, nullptr);
        break;
    }
    case 22: {
        UiMsgCameraShake msg = {(float)A, (float)B / 100, (float)C / 1000};
        FrameBroadcastMessage(UI_MSG_CAMERA_SHAKE, &msg, nullptr);
        break;
    }
    case 27:
        if (!ch || !av->avValidate(ch->agent)) {
            LogPrintfA(2, "Character token %d invalid agent", (int)A);
            break;
        }
        // A height of 100 gives an offset of 20 and a height of 60 gives -20. Statement 28 sets it
        // back to 0.
        m_cameraOffset = av->avGetAgentHeight(ch->agent) - 80;
        break;
    case 28: m_cameraOffset = 0; break;
    case 34: {
        // This text comes straight from the script, so it is validated before it is broadcast. B
        // is in seconds, so 4 is sent as 4000.
        if (!TextValidateCoded(Pool(A))) break;
        UiMsgCinematicSubtitle msg = {Pool(A), B * 1000};
        FrameBroadcastMessage(UI_MSG_CINEMATIC_SUBTITLE, &msg, nullptr);
        break;
    }
    case 37: av->avCharFadeTo(ch->agent, (float)B / 100, C); break;
    case 40: Subtitle(A, B, false); break;
    case 41:
        Subtitle(A, B, false);
        // C is the second line by the same character, held back for the sound callback while B is
        // shown at once.
        Subtitle(A, C, true);
        break;
    case 44: av->avCharHideHeldItems(ch->agent, B); break;
    case 50:
    case 51: av->avCharPlayCineAnimation(ch->agent, B, action.code == 51, 0); break;
    case 52:
    case 53:
        // An offset of 0 is logged but still passed on. Statements 50 and 51 pass 0 without a
        // message.
        if (!C)
            LogPrintfA(2, action.code == 52
                              ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                              : "CharacterAnimateLoopBeginOffset will choose a random animation if "
                                "offset is 0!");
        av->avCharPlayCineAnimation(ch->agent, B, action.code == 53, C);
        break;
    case 54: av->avCharStopCineAnimation(ch->agent); break;
    case 55:
    case 58: av->avCharPlaySequence(ch->agent, B, action.code == 58); break;
    case 56: av->avCharStopSequence(ch->agent, B); break;
    case 57: av->avCharSetSequenceValue(ch->agent, B, (float)C / 100); break;
    case 76: {
        UiMsgCinematicText msg = {Pool(A), Pool(B), C};
        FrameBroadcastMessage(UI_MSG_CINEMATIC_TEXT, &msg, nullptr);
        break;
    }
    case 82: pp->fadeIn((float)A / 1000); break;
    case 83: pp->setBloom((float)A / 100); break;
    case 84: pp->setMotionBlur((float)A / 100, (float)B / 100); break;
    case 85: pp->fadeOut((float)A / 1000); break;
    case 86: {
        // A preset beyond 9 tints with black. Just the red, green and blue of a preset are used
        // here; A and B replace its alpha and mode.
        const u8 *p = C <= 9 ? s_presets[C] : nullptr;
        pp->setColorTint((float)A / 100, p ? p[0] : 0, p ? p[1] : 0, p ? p[2] : 0, (float)B / 100);
        break;
    }
    case 89: g_cinematicMapSeam.Get()->enableTerrainUpdates(A); break;
    // Inserts into the queue while Advance is still draining it, which works because the action
    // passed in is Advance's own copy.
    case 90: Loop(action); break;
    default: break; // 1: nothing
    }
}
