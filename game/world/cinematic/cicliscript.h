// A cinematic script: the compiled cut scene the game server sends, a byte stream of statements grouped into
// tracks, each with a time within its track. Started tracks move the camera between keys (angle, field of
// view, look-at point) and fire timed actions: fades, subtitles, sounds, character animations, environment
// and post-processing effects. Characters are named by tokens the server defines; positions by tokens the
// script defines. Times are seconds; angles radians.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

#include <array>
#include <map>

constexpr u32 CINE_STATEMENTS = 95;
constexpr u32 CINE_SOUND_CATEGORIES = 4;
constexpr u32 CINE_SOUND_TYPES = 5;
constexpr float CINE_DEFAULT_FOV = 1.308997f; // 75 degrees
// The most actions the queue holds, and the most a script's loops queue over its life: loops repeat their
// group, and loops in a loop's group multiply.
constexpr u32 CINE_MAX_ACTIONS = 65536;
// Script data beyond this many bytes is dropped.
constexpr u32 CINE_MAX_SCRIPT_BYTES = 65536;

// Script flags.
constexpr u32 CINE_FLAG_TRACK1 = 1;
constexpr u32 CINE_FLAG_LOOKAT_BLENDING = 2;
constexpr u32 CINE_FLAG_SOUND_VOLUME = 4;
constexpr u32 CINE_FLAG_STARTED = 8;
constexpr u32 CINE_FLAG_END_REQUESTED = 0x10;

// Key flags.
constexpr u32 CINE_KEY_CUBIC = 0x01;
constexpr u32 CINE_KEY_TURN_DOWN = 0x02;
constexpr u32 CINE_KEY_TURN_UP = 0x04;
constexpr u32 CINE_KEY_CUBE_ROOT = 0x08;
constexpr u32 CINE_KEY_HOLD = 0x10;
constexpr u32 CINE_KEY_BLEND = 0x20;
constexpr u32 CINE_KEY_RERESOLVE = 0x40;
constexpr u32 CINE_KEY_RESOLVED = 0x80;

union CineSlot {
    u32 u;
    i32 i;
    float f;
};

struct CineStatement {
    u32 code, group, track;
    float time;
    CineSlot a, b, c, d;
};

struct CineAngle {
    float distance, yaw, pitch;
    u32 code;
};

struct CineCamera {
    CineAngle angle;
    float fov;
    float lookAt[3];
};

struct CineAngleKey {
    float time;
    u32 kind, flags;
    CineAngle angle;
};
struct CineFovKey {
    float time;
    u32 kind, flags;
    float value;
    u32 code;
};
struct CineLookKey {
    float time;
    u32 kind, flags;
    u32 a, b, c;
    float point[3];
};

struct CineAction {
    float time;
    u32 code, group;
    CineSlot a, b, c;
};

// Degrees to radians, wrapped into [-pi, pi].
float CineDegreesToRadians(float degrees);
float CineWrapAngle(float radians);
// Key flags of a statement's interpolation code byte; angle keys also take the turn bits.
u32 CineKeyFlags(u32 code, bool angle);

class CinematicScript {
public:
    // Parses the data of message 259 (an empty script logs and has no statements).
    CinematicScript(const u8 *data, u32 bytes);
    ~CinematicScript();
    CinematicScript(const CinematicScript &) = delete;
    CinematicScript &operator=(const CinematicScript &) = delete;

    void DefineCharacter(u32 token, u32 agent, const wchar *codedName);
    void Start();
    void StartTrack(u32 track);
    void Advance(float elapsed);
    // Writes the camera of the current keys.
    void GetCamera(float position[3], float lookAt[3], float *fov);
    void Skip();
    void RequestEnd() { m_flags |= CINE_FLAG_END_REQUESTED; }
    void Stop();

    u32 Flags() const { return m_flags; }
    bool ActionsPending() const { return ActionCount() != 0; }
    u32 TrackCount() const { return m_tracks.Count(); }
    u32 StatementCount() const { return m_statements.Count(); }
    const CineStatement &Statement(u32 index) const { return m_statements[index]; }
    // Camera keys whose time has not come yet.
    u32 KeysAhead() const;
    u32 ActionCount() const { return m_actions.Count() - m_actionHead; }
    const CineAction &Action(u32 index) const { return m_actions[m_actionHead + index]; }
    const CineCamera &Current() const { return m_current; }
    float Time() const { return m_time; }
    bool PositionToken(u32 token, float point[3]) const;

private:
    struct Track {
        u32 first, count;
    };
    struct CharToken {
        u32 agent;
        u32 nameOffset; // into the pool
    };

    void Parse(const u8 *data, u32 bytes);
    void CaptureCamera();
    void ScheduleAction(const CineStatement &s, float time);
    void InsertAction(const CineAction &action);
    void PopAction();
    void RunAction(const CineAction &action);
    void Loop(const CineAction &action);
    void PlaySound(u32 fileId, u32 flags, u32 volume, const u32 *charToken, const u32 *posToken);
    void Subtitle(u32 token, u32 lineOffset, bool followUp);
    const CharToken *FindChar(u32 token) const;
    const wchar *Pool(u32 offset) const { return m_pool.Ptr() + offset; }
    u32 PoolAdd(const wchar *text);

    void UpdateAngle();
    void UpdateFov();
    void UpdateLookAt();
    bool ResolveLook(CineLookKey *key);

    float m_cameraOffset = 0;
    CineCamera m_current = {};
    CineCamera m_captured = {};
    TArray<CineStatement> m_statements{TArray<CineStatement>(64)};
    TArray<Track> m_tracks;
    TArray<wchar> m_pool{TArray<wchar>(256)};
    std::map<u32, CharToken> m_chars;
    TArray<u32> m_charOrder;
    std::map<u32, std::array<float, 3>> m_positions;
    TArray<CineAngleKey> m_angleKeys;
    TArray<CineFovKey> m_fovKeys;
    TArray<CineLookKey> m_lookKeys;
    bool m_hasCurrent[3] =
        {}; // the current pointers of the angle, view and look-at keys (each the first key)
    TArray<CineAction> m_actions{TArray<CineAction>(64)};
    u32 m_actionHead = 0; // the queue's first action; those before it have run
    u32 m_repeated = 0;   // actions loops have queued
    float m_time = 0;
    u32 m_flags = 0;
    float m_savedVolumes[CINE_SOUND_TYPES] = {};
    TArray<unsigned_ptr> m_sounds;
    TArray<u32> m_lipSyncAgents;
};

// The pending follow-up subtitle (a coded text), shown when the sound system calls back; empty when none.
const TArray<wchar> &CinematicScriptGetFollowUp();
