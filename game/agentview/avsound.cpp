// The agents' sounds (impacts, footsteps and gear, landings, model sounds, swings) and the music's combat
// state steered from what happens around the camera. Sound files are archive file references; the files
// and model sound ids of the tables are the sound kit's content.
#include "game/agentview/avsound.h"

#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/const/constsound.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Picks a sound file for an agent event, either from id tables or from the files a model lists for
// a sound id, and starts it at a position. Most play calls then detach and close the handle, so
// nobody has to track the sound. One lazily built state holds the impact table, a reusable file
// list and a sliding count of recent impacts; AvSoundInitialize must fill the table before impacts
// of classes 1 to 7 find a file. A second state drives the combat music: AvMusicUpdate weighs
// nearby threats against the party's levels, applies timers, and pushes the outcome to the sound
// engine.
constexpr u32 SOUND_CLASSES = 15;
constexpr u32 MATERIAL_BITS = 10;
constexpr u32 TILE_TYPES = 12, TILE_CLASSES = 10;
constexpr u32 IMPACT_BUCKETS = 4;
constexpr u32 MUSIC_CALLBACK_KEY = 0x4F262824;
constexpr u32 MUSIC_KEY_800 = 0xCCBDD8BD, MUSIC_KEY_HIGH = 0x44F40CE5, MUSIC_KEY_COMBAT = 0x8F249BB0;

// Content: the kit's file ids. Impacts of classes 1..7 by material bit, the fallbacks of classes 8..14, the
// crowd of classes 2, 3, 4, 5 and 7, the gear of both sides, landing, swing and the one effect sound.
constexpr u32 KIT_IMPACT = 410200;   // + (class - 1) * 10 + bit position
// Only classes 8 to 14 use this base, giving 410288 to 410294, clear of the impact block, which
// ends at 410269.
constexpr u32 KIT_FALLBACK = 410280; // + class
constexpr u32 KIT_CROWD = 410300;    // + class
constexpr u32 KIT_GEAR = 410320;     // + side * 4 + flag rank
constexpr u32 KIT_LANDING = 410330, KIT_SWING = 410331, KIT_EFFECT = 410332;
// Model sound ids: the natural impacts (two a material bit), the kinds, the tiles.
constexpr u32 NATURAL_IMPACT_BASE = 0x4A1000; // + 2 * bit position + (0 or 1)
constexpr u32 NATURAL_IMPACT_ANY = 0x371374D6;
constexpr u32 MODEL_SOUND_BASE = 0x4A2000; // + kind
// The table index runs from 0 to 239: 12 tile types, 10 classes, two feet.
constexpr u32 TILE_SOUND_BASE = 0x4A3000;  // + table index

constexpr bool HasFallback(u32 cls) {
    return cls >= 8 && cls <= 14;
}
// Must name only classes that have a file at KIT_CROWD + class, since the impact code plays that
// id without a further check.
constexpr bool HasCrowd(u32 cls) {
    return cls == 2 || cls == 3 || cls == 4 || cls == 5 || cls == 7;
}

// The key packs the class into the high 16 bits and the material bit, as a mask and not a
// position, into the low 16. Ten material bits reach 0x200 at most, so the halves cannot overlap.
struct OverrideRow {
    u32 key;
    u32 file;
    THashLink link;
};

// The file list is scratch space that must be empty between picks. The four buckets form a ring:
// current is the oldest one and begins at time start, and total equals the sum of the buckets.
struct SoundState {
    THashDeclare<OverrideRow, HashKeyU32, offsetof(OverrideRow, link)> overrides;
    TArray<const wchar *> files{8};
    u32 buckets[IMPACT_BUCKETS] = {};
    u32 current = 0;
    // Length and inverse are reciprocals and must change together; AvSoundInitialize replaces both
    // defaults.
    f32 bucketLength = 0.25f;
    f32 bucketInverse = 4.0f;
    f64 start = 0;
    u32 total = 0;
    bool initialized = false;
};
SoundState &S() {
    static SoundState state;
    return state;
}

// The timer counts seconds since AvMusicResetCombatTimer. Its initial 30 means already expired, so
// combat cannot begin before a reset.
struct MusicState {
    f32 accumulator = 0;
    f32 intensity = 0;
    bool combat = false;
    f32 timer = 30;
    u32 value800 = 0;
    TArray<AvAgent *> scratch{64};
};
MusicState &M() {
    static MusicState state;
    return state;
}

u32 Flags(u32 base, bool loud) {
    return loud ? base | SND_FLAG_PRIORITY : base;
}

MathVec3 Vec(const GrVec3 &p) {
    return {p.x, p.y, p.z};
}

// The path buffer lives on this stack frame and is used only during the play call. A null result
// leaves nothing to release.
void PlayFileId(u32 fileId, u32 flags, const GrVec3 &position, f32 distance) {
    wchar path[3];
    if (HSound sound = SndPlayAt(AvArchivePath(fileId, path), flags, Vec(position), distance)) {
        SndDetach(sound);
        HandleClose(sound);
    }
}

} // namespace

// ---- tables -----------------------------------------------------------------------------------------------

u32 AvItemTypeSoundClass(u32 itemType) {
    switch (itemType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}

// A table row wins over the class fallback. The bit must be a single mask bit, because a combined
// mask matches no row. Class 2 with bit 8 (position 3) gives 410213; class 9 has no rows and gives
// 410289; class 0 gives 0.
u32 AvSoundImpactFile(u32 cls, u32 bit) {
    SoundState &s = S();
    if (const OverrideRow *row = s.overrides.Find((cls << 16) | bit)) return row->file;
    return cls < SOUND_CLASSES && HasFallback(cls) ? KIT_FALLBACK + cls : 0;
}

u32 AvSoundTileId(u32 foot, u32 cls, u32 tileType) {
    if (cls == 0) cls = 2;
    // Signed 64-bit arithmetic lets low inputs go negative and be rejected instead of wrapping.
    // Foot 0, class 1, tile type 1 gives 0 + 20 + 2 - 22 = 0, the first entry; foot 1, class 10,
    // tile type 12 gives 1 + 240 + 20 - 22 = 239, the last.
    const i64 index = (i64)foot + (i64)tileType * 20 + (i64)cls * 2 - 22;
    if (index < 0 || index >= (i64)(TILE_TYPES * TILE_CLASSES * 2)) return 0;
    return TILE_SOUND_BASE + (u32)index;
}

u32 AvSoundGearFile(u32 side, u32 equipmentFlags) {
    if (side > 1) return 0;
    // The order is a priority, and the rank is also the file offset, so reordering changes which
    // file plays. Side 1 with flags 0x42 matches 0x2 at rank 1 before 0x40, giving 410325.
    static constexpr u32 ORDER[4] = {0x20, 0x2, 0x200, 0x40};
    for (u32 rank = 0; rank < 4; ++rank)
        if (equipmentFlags & ORDER[rank]) return KIT_GEAR + side * 4 + rank;
    return 0;
}

// Milliseconds in the air beyond 0.22 s, but at least 100. A fall of 1 s gives 780; up to about
// 0.32 s the floor applies.
i32 AvSoundLandingValue(f32 airSeconds) {
    return std::max(100, (i32)std::trunc((airSeconds - 0.22f) * 1000.0f));
}

u32 AvSoundChooseMaterialBit(u32 bits) {
    u32 count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit.
    for (u32 b = bits; b; b &= b - 1) ++count;
    // Zero or one bit skips the draw, which also keeps the modulo away from a zero count. With
    // bits 1011 and a draw of 1, the lowest bit is dropped, leaving 1010, and 0010 is returned.
    if (count > 1)
        for (u32 drop = RandNext() % count; drop; --drop) bits &= bits - 1;
    return bits & (0u - bits);
}

// Sliding window of four buckets. Expired buckets are subtracted from the total as the ring
// advances, so the result covers roughly the last four bucket lengths, this impact included.
u32 AvSoundCountImpact(f64 now) {
    SoundState &s = S();
    const f64 passed = now - s.start;
    // After a gap of eight bucket lengths nothing counted can still matter, so the window restarts
    // at now instead of stepping forward bucket by bucket.
    if (passed >= 8.0 * s.bucketLength) {
        s.start = now;
        s.total = 0;
        s.current = 0;
        for (u32 &b : s.buckets) b = 0;
    } else {
        // Advances until now falls within the four buckets. With 1.5 s buckets, start 0 and now 7,
        // 7 / 1.5 truncates to 4, so one bucket is dropped and start becomes 1.5; 5.5 / 1.5 then
        // gives 3 and the loop ends.
        while ((u32)((now - s.start) * s.bucketInverse) > 3) {
            s.start += s.bucketLength;
            // The count must leave the total before the bucket is cleared, or total would no
            // longer match the ring.
            s.total -= s.buckets[s.current];
            s.buckets[s.current] = 0;
            s.current = (s.current + 1) % IMPACT_BUCKETS;
        }
    }
    const u32 whole = (u32)((now - s.start) * s.bucketInverse);
    // The offset is counted from the oldest bucket and wraps: current 1 with offset 3 lands in
    // bucket 0, the one just emptied.
    ++s.buckets[(s.current + whole) % IMPACT_BUCKETS];
    return ++s.total;
}

// ---- sounds -----------------------------------------------------------------------------------------------

const wchar *AvSoundPickModelFile(HModel model, u32 soundId) {
    SoundState &s = S();
    ASSERTMSG(!s.files.Count(), "!s_reusableFileArray.Count()");
    if (!model) return nullptr;
    ModelGetSequenceSoundFiles(model, soundId, &s.files);
    const wchar *file = nullptr;
    if (s.files.Count() == 1)
        file = s.files[0];
    else if (s.files.Count() > 1)
        file = s.files[RandNext() % s.files.Count()];
    // Restores the empty list the assertion above demands of the next call. Only the pointers are
    // dropped, so the chosen string is not touched.
    s.files.Truncate(0);
    return file;
}

// Hands the play result straight back, without the detach and close the other play calls do.
void *AvPlayModelSound(HModel model, u32 kind, const GrVec3 &position, bool loud) {
    if (kind > 5) return nullptr;
    const wchar *file = AvSoundPickModelFile(model, MODEL_SOUND_BASE + kind);
    if (!file) return nullptr;
    return SndPlayAt(file, Flags(SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE, loud), Vec(position), 0);
}

void AvPlayImpactSound(HModel model, u32 cls, u32 materialBits, const GrVec3 &position, f32 distance,
                       bool first, bool second, bool loud) {
    // Counted before the early returns, so blows that end up silent still add to the density.
    // Above 15 impacts in the window, a class with a crowd sound has a one in six chance of
    // playing it on top.
    const u32 total = AvSoundCountImpact(AvTriggerGetClock());
    if (total > 15 && cls < SOUND_CLASSES && HasCrowd(cls) && RandNext() % 6 == 0)
        PlayFileId(KIT_CROWD + cls, SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE, position, distance);
    // A blow on no material (a server's report without armour bits) makes no sound.
    if (!materialBits) return;
    // One single bit is needed from here on: as a mask for the table key and as a position for the
    // model sound ids.
    const u32 bit = AvSoundChooseMaterialBit(materialBits);
    const u32 bitPos = MathHighBitPos(bit);
    wchar path[3];
    const wchar *file = nullptr;
    if (cls != 0) {
        const u32 id = AvSoundImpactFile(cls, bit);
        if (id) file = AvArchivePath(id, path);
    } else {
        // Class 0 asks the model first. Bit position 3 tries 0x4A1006, then 0x4A1007, then the id
        // for any material, and finally borrows the class 3 table file.
        file = AvSoundPickModelFile(model, NATURAL_IMPACT_BASE + 2 * bitPos);
        if (!file) file = AvSoundPickModelFile(model, NATURAL_IMPACT_BASE + 2 * bitPos + 1);
        if (!file) file = AvSoundPickModelFile(model, NATURAL_IMPACT_ANY);
        if (!file) {
            const u32 id = AvSoundImpactFile(3, bit);
            if (id) file = AvArchivePath(id, path);
        }
    }
    if (!file) return;
    // Played without the no-handle flag because the script variables need the handle. They are set
    // before it is detached and closed.
    HSound sound = SndPlayAt(file, Flags(SND_TYPE_EFFECT, loud), Vec(position), distance);
    if (!sound) return;
    if (first) SndSetScriptVariable(sound, 0xD2064289, 1);
    if (second) SndSetScriptVariable(sound, 0xD204D98E, 1);
    SndDetach(sound);
    HandleClose(sound);
}

void AvPlayGearSound(u32 side, u32 equipmentFlags, const GrVec3 &position, bool loud) {
    const u32 detail = SndGetDetailLevel();
    // Detail 0 or below is silent, 1 plays only loud characters, and 2 or more plays both.
    if ((i32)detail <= 0 || (detail < 2 && !loud)) return;
    const u32 file = AvSoundGearFile(side, equipmentFlags);
    if (file) PlayFileId(file, Flags(SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE, loud), position, 0);
}

void AvPlayLandingSound(f32 airSeconds, const GrVec3 &start, const GrVec3 &end, bool loud) {
    // Placed nine tenths of the way from start to end: heights 0 and 10 give 9.
    const GrVec3 at{start.x + 0.9f * (end.x - start.x), start.y + 0.9f * (end.y - start.y),
                    start.z + 0.9f * (end.z - start.z)};
    wchar path[3];
    HSound sound = SndPlayAt(AvArchivePath(KIT_LANDING, path), Flags(SND_TYPE_EFFECT, loud), Vec(at), 0);
    if (!sound) return;
    SndSetScriptVariable(sound, 0xF604410C, AvSoundLandingValue(airSeconds));
    SndDetach(sound);
    HandleClose(sound);
}

void AvPlaySoundFile(const wchar *file, const GrVec3 &position, bool loud) {
    if (!file) return;
    if (HSound sound = SndPlayAt(file, Flags(SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE, loud), Vec(position), 0)) {
        SndDetach(sound);
        HandleClose(sound);
    }
}

void AvPlayEffectSound(u32 effect, const GrVec3 &position, bool loud) {
    // The index is only checked; the single effect file plays regardless of it.
    ASSERTMSG(effect < 1, "effect < SOUND_EFFECTS");
    PlayFileId(KIT_EFFECT, Flags(SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE, loud), position, 0);
}

void AvPlayTileSound(HModel model, u32 foot, u32 cls, u32 tileType, const GrVec3 &position, bool loud) {
    // Tile type 0 (no surface under the character) is silent.
    if (!tileType) return;
    const u32 id = AvSoundTileId(foot, cls, tileType);
    if (!id) return;
    if (const wchar *file = AvSoundPickModelFile(model, id)) AvPlaySoundFile(file, position, loud);
}

void AvPlaySwingSound(u32 cls, u32 materialBit, u32 value, const GrVec3 &position, bool loud) {
    wchar path[3];
    HSound sound = SndPlayAt(AvArchivePath(KIT_SWING, path), Flags(SND_TYPE_EFFECT, loud), Vec(position), 0);
    if (!sound) return;
    SndSetScriptVariable(sound, 0x590BA63D, (i32)cls);
    SndSetScriptVariable(sound, 0x590BC47E, (i32)value);
    // A zero mask is sent as 0, the same value as bit position 0, without asking for the high bit
    // of zero.
    SndSetScriptVariable(sound, 0x590BC668, materialBit ? (i32)MathHighBitPos(materialBit) : 0);
    SndDetach(sound);
    HandleClose(sound);
}

void AvSoundInitialize() {
    SoundState &s = S();
    // The table is built once, so calling this again adds no duplicate rows; the impact window
    // below is reset on each call.
    if (!s.initialized) {
        s.overrides.m_maxSlotCount = 1024;
        s.overrides.SetSlotCount(8);
        for (u32 cls = 1; cls <= 7; ++cls)
            for (u32 b = 0; b < MATERIAL_BITS; ++b) {
                auto *row = new (ALLOC(sizeof(OverrideRow))) OverrideRow();
                // The key uses the bit as a mask while the file id uses its position: class 7,
                // position 9 gives key 0x70200 and file 410269.
                row->key = (cls << 16) | (1u << b);
                row->file = KIT_IMPACT + (cls - 1) * 10 + b;
                s.overrides.Add(row, HashU32(row->key));
            }
        s.initialized = true;
    }
    for (u32 &b : s.buckets) b = 0;
    s.current = 0;
    // Four buckets of 1.5 s make a 6 s window, and a 12 s gap clears it.
    s.bucketLength = 1.5f;
    s.bucketInverse = 0.6666667f;
    s.start = 0;
    s.total = 0;
}

void AvSoundShutdown() {
    SoundState &s = S();
    while (OverrideRow *row = s.overrides.Head()) {
        // Rows were placed into ALLOC memory, so each is unlinked, destroyed by hand and then
        // freed. Clearing the initialized flag afterwards lets a later initialize rebuild the
        // table.
        s.overrides.Unlink(row);
        row->~OverrideRow();
        FREE(row);
    }
    s.files.Clear();
    s.initialized = false;
}

// ---- music ------------------------------------------------------------------------------------------------

namespace {

// Adapts the parameterless handler to the callback signature; the argument is ignored.
void CombatEnd(unsigned_ptr) {
    AvMusicCombatEndCallback();
}

f32 Distance(const GrVec3 &a, const GrVec3 &b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Own weight and threat around the camera; the 0x800 value when any threat carries it.
void Recompute(MusicState &m) {
    TArray<AvAgent *> &agents = m.scratch;
    agents.Truncate(0);
    ManagerListAgents(&agents);
    u32 own = 0;
    bool anyOwn = false;
    u32 threat = 0;
    m.value800 = 0;
    const GrVec3 &eye = ManagerGetCameraEye();
    for (u32 i = 0; i < agents.Count(); ++i) {
        AvChar *c = AvCharFromAgent(agents[i]);
        if (!c) continue;
        if (c->MatchFilter(0x1F981, nullptr) && (c->m_viewFlags & AV_CHAR_VIEW_PARTY)) {
            own += c->m_dataVisible.level;
            anyOwn = true;
        }
        if (!c->MatchFilter(0x1F808, nullptr)) continue;
        const f32 d = Distance(c->m_position, eye);
        if (d > 2400) continue;
        u32 weight = c->m_dataVisible.level;
        if (c->m_animState & 0x800) {
            // Multiplying before the integer division keeps more precision. Level 20 with this
            // state at distance 1500 weighs 80 / 3 = 26; against one party member of level 20 the
            // intensity is 1.3.
            weight *= 4;
            m.value800 = 1;
        }
        if (d > 1200) weight /= 3;
        threat += weight;
    }
    agents.Truncate(0);
    // The divisor never drops below 1, so an empty or zero-level party cannot divide by zero.
    const f32 b = !anyOwn || own < 2 ? 1.0f : (f32)own;
    m.intensity = (f32)threat / b;
}

} // namespace

void AvMusicUpdate(f32 elapsed) {
    MusicState &m = M();
    m.accumulator += elapsed;
    bool recomputed = false;
    // Map kind 0 forces the intensity to zero and kind 2 keeps the last value; other kinds
    // recompute at most once a second, as the agent scan need not run on each update.
    if (AvMapGetKind() == 0) {
        m.intensity = 0;
        m.value800 = 0;
    } else if (AvMapGetKind() != 2 && m.accumulator >= 1.0f) {
        m.accumulator = 0;
        Recompute(m);
        recomputed = true;
    }
    m.timer += elapsed;
    const bool alert = ManagerHasAlert();
    // Starting needs 0.5 but ending needs 0.1 after 5 s, or no alert after 30 s, so an intensity
    // wavering between the two does not toggle the music.
    if (m.combat) {
        if ((!alert && m.timer >= 30) || (m.intensity <= 0.1f && m.timer >= 5)) m.combat = false;
    } else if (alert && m.timer < 30 && m.intensity >= 0.5f) {
        m.combat = true;
    }
    const i32 state = SndGetMusicState();
    // Only music states 0 and 2 are switched here. Any other state, such as one set by
    // AvSetSoundEnvironment, is left alone.
    if (m.combat && state == 0) {
        SndSetGlobalVariable(MUSIC_KEY_800, 0);
        SndSetGlobalVariable(MUSIC_KEY_HIGH, 0);
        SndSetMusicState(2, 0);
    } else if (!m.combat && state == 2) {
        SndSetGlobalVariable(MUSIC_KEY_800, recomputed ? (i32)m.value800 : 0);
        SndSetGlobalVariable(MUSIC_KEY_HIGH, m.intensity >= 1.5f ? 1 : 0);
        SndSetMusicState(0, 0);
    }
    SndSetGlobalVariable(MUSIC_KEY_COMBAT, m.combat ? 1 : 0);
}

// Opens the 30 s in which combat may begin, and keeps running combat from ending in AvMusicUpdate
// for at least 5 s.
void AvMusicResetCombatTimer() {
    M().timer = 0;
}

void AvMusicCombatEndCallback() {
    MusicState &m = M();
    // Accepts a higher intensity (0.2) than the update's 0.1 and ignores the timer, so combat
    // music can end earlier here. The combat variable follows on the next update.
    if (m.combat && SndGetMusicState() == 2 && m.intensity <= 0.2f) {
        m.combat = false;
        SndSetMusicState(0, 0);
    }
}

void AvSetSoundEnvironment(u32 index) {
    // Indexes 0 to 22 are accepted; higher ones leave the music unchanged.
    if (index > 22) return;
    u32 kind = 0, value = 0;
    ConstSoundGetEnvironment(index, &kind, &value);
    SndSetMusicState((i32)kind, (i32)value);
}

void AvMusicInitialize() {
    MusicState &m = M();
    m.timer = 30;
    m.accumulator = 0;
    m.intensity = 0;
    m.combat = false;
    m.value800 = 0;
    // Registered under the key that AvMusicShutdown uses to remove it; both must stay the same.
    SndAddCallback(CombatEnd, MUSIC_CALLBACK_KEY, 0);
}

void AvMusicShutdown() {
    SndRemoveCallback(MUSIC_CALLBACK_KEY);
    M().scratch.Clear();
}

bool AvMusicInCombat() {
    return M().combat;
}
f32 AvMusicIntensity() {
    return M().intensity;
}
