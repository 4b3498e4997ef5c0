/*
 * Loads compiled sound scripts and interprets their bytecode to start sounds and music.
 * SndScriptCodeCreate turns a chunk file into a CScriptCode, which contexts share by reference
 * count, while each CScriptContext has its own counter, stack, variables and started sounds.
 * SndScriptRun drops what has ended, then passes instructions to Execute until one yields, the
 * script stops or the limit is reached. Instructions gather settings in m_info, and PLAY starts a
 * file with them and resets the flags and envelopes. Errors are not reported to the caller: Halt
 * parks the counter at SND_SCRIPT_STOPPED.
 */
#include "engine/sound/sndscript.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr u32 PATH_CHARS = 260;
// The caller's flags that a context keeps; PLAY returns to them after each file.
constexpr u32 INITIAL_FLAGS_MASK = 0x8001A000;
// One past the last valid mode, so it must never index MODE_BITS.
constexpr u32 MODE_UNSET = 3;
constexpr u32 MODE_BITS[3] = {0, SND_FLAG_3D | SND_FLAG_DISTANCE,
                              SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_MOVING};
constexpr float FEET_TO_UNITS = 12.0f;

// One generator serves every context, so a seed repeats the same draws only if the scripts also
// run in the same order.
CRandom &Random() {
    static CRandom s_random;
    return s_random;
}

// Not changed once loaded, which lets several contexts run it at the same time. Each context holds
// a reference, so the code outlives its own handle if need be.
class CScriptCode : public CRefObject {
public:
    std::vector<u8> m_code;
    std::vector<wchar> m_nameText;
    std::vector<u32> m_names; // offsets into the name text
    wchar m_dir[PATH_CHARS] = {};
    bool m_archive = false; // opened by an archive file id
};

// One running instance of a script. It owns the handles in m_sounds and m_music and closes them
// when it is destroyed.
class CScriptContext : public CRefObject {
public:
    ~CScriptContext() override;

    CScriptCode *m_code = nullptr;
    SndPlayInfo m_info;
    std::vector<HSound> m_sounds;
    HMusic m_music = nullptr;
    u32 m_reverbChanged = 0;
    // Preset index from the REVERB instruction; while it is negative, SndReverbUpdate leaves the
    // zone out of its blend.
    i32 m_reverb = -1;
    u32 m_initialFlags = 0;
    // Once a script picks a mode, StartFile no longer asks the category for one.
    u32 m_mode = MODE_UNSET;
    // Byte offset of the next instruction, or SND_SCRIPT_STOPPED, which is larger than any code
    // size and so ends the run loop.
    u32 m_counter = 0;
    i32 m_stack[SND_SCRIPT_STACK] = {};
    u32 m_depth = 0;
    i32 m_variables[SND_SCRIPT_VARIABLES] = {};
    // Kept apart from m_variables because keys can be any 32-bit value and can also be set from
    // outside through SndScriptSetVariable.
    std::unordered_map<i32, i32> m_keyed;

    // Only marks the script as stopped. The instruction being executed still runs to its end, so
    // the helpers below have to return something usable after calling it.
    void Halt() { m_counter = SND_SCRIPT_STOPPED; }
    i32 Pop() {
        if (!m_depth) {
            Halt();
            // An empty stack yields the bottom slot, which is always readable; the depth stays 0
            // instead of wrapping round.
            return m_stack[0];
        }
        return m_stack[--m_depth];
    }
    void Push(i32 value) {
        if (m_depth >= SND_SCRIPT_STACK) {
            Halt();
            return;
        }
        m_stack[m_depth++] = value;
    }
    i32 &Top() {
        if (!m_depth) {
            Halt();
            return m_stack[0];
        }
        return m_stack[m_depth - 1];
    }
    // An out-of-range value halts the script and gives min, so callers can compute with the result
    // without a check of their own.
    i32 PopRange(i32 min, i32 max) {
        const i32 value = Pop();
        if (value < min || value > max) {
            Halt();
            return min;
        }
        return value;
    }
    // A bad index halts and refers to variable 0, which keeps the returned reference inside the
    // array.
    i32 &Variable(u32 index) {
        if (index >= SND_SCRIPT_VARIABLES) {
            Halt();
            return m_variables[0];
        }
        return m_variables[index];
    }
    void CloseSounds() {
        for (HSound sound : m_sounds) HandleClose(sound);
        m_sounds.clear();
    }
    void CloseMusic() {
        if (m_music) HandleClose(m_music);
        m_music = nullptr;
    }
    bool Resolve(i32 index, wchar *path);
    bool StartFile(i32 index);
    bool StartMusic(i32 index, i32 a, i32 b, i32 c);
    u32 Execute(u32 op, const u8 *operand, u32 *next, bool *yield);
};

CScriptContext::~CScriptContext() {
    CloseSounds();
    CloseMusic();
    if (m_code) m_code->Release();
}

CScriptContext *Context(HSndScriptContext handle) {
    auto *context = (CScriptContext *)HandleGetObject(handle, SND_SCRIPT_CONTEXT_KEY);
    ASSERTMSG(context, "context");
    return context;
}

// A name a script may play: archive paths only for a script of the archive; relative paths without a ".."
// part for a script from disk.
bool NameAllowed(const wchar *name, bool archive) {
    // An empty entry in the name table still has an index, and is refused here when a script tries
    // to play it.
    if (!name[0]) return false;
    if (archive) return ExtractArchiveFileId(name, nullptr) != 0;
    // Rejects rooted paths and drive prefixes such as "C:", which would leave the script's folder.
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return false;
    for (const wchar *p = name; *p;) {
        const wchar *end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        // Compares whole parts, so "a/../b" is refused while "a..b/c" passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// Turns a name index into a full path, and fails on an index outside the table or a name that
// isn't allowed. An archive script has no folder, so its names are used as they are.
bool CScriptContext::Resolve(i32 index, wchar *path) {
    if (index < 0 || (u32)index >= m_code->m_names.size()) return false;
    const wchar *name = m_code->m_nameText.data() + m_code->m_names[index];
    if (!NameAllowed(name, m_code->m_archive)) return false;
    if (m_code->m_dir[0])
        PathCombine(path, m_code->m_dir, name, PATH_CHARS);
    else
        StrCopy(path, name, PATH_CHARS);
    return true;
}

// Fails only when the name can't be resolved; a null result from SndMusicCreate does not stop the
// script. The music type stays in m_info until PLAY or CATEGORY sets the type again.
bool CScriptContext::StartMusic(i32 index, i32 a, i32 b, i32 c) {
    wchar path[PATH_CHARS];
    if (!Resolve(index, path)) return false;
    MusicSetScriptOperands(a, b, c);
    m_info.flags = (m_info.flags & ~SND_TYPE_MASK) | SND_TYPE_MUSIC;
    // A context holds one piece of music at most, so the old handle is closed before the new one
    // replaces it.
    CloseMusic();
    m_music = SndMusicCreate(path, m_info);
    return true;
}

bool CScriptContext::StartFile(i32 index) {
    // A category of the music type sends PLAY down the music path, with zeros for the operands
    // that MUSIC takes from the stack.
    if ((m_info.flags & SND_TYPE_MASK) == SND_TYPE_MUSIC) {
        m_info.flags |= SND_FLAG_FILE_MUSIC;
        return StartMusic(index, 0, 0, 0);
    }
    if (m_mode == MODE_UNSET) {
        const u32 mode = SndFindCategory(m_info.category)->Get3dMode();
        // The bound protects MODE_BITS, which has entries for modes 0 to 2 only.
        if (mode < 3) m_info.flags |= MODE_BITS[mode];
    }
    wchar path[PATH_CHARS];
    if (!Resolve(index, path)) return false;
    // A file that doesn't start is skipped and the script goes on; only an unusable name makes
    // this return false.
    if (HSound sound = SndPlayFile(path, m_info)) m_sounds.push_back(sound);
    return true;
}

// Adds an envelope key in time order: an earlier key than the last is dropped; a first key after 0 gets one
// of the same value at 0 before it.
template <typename V> void AddKey(TSndEnvelope<V> &envelope, V value, i32 time) {
    const u32 t = (u32)time;
    if (envelope.HasKeys()) {
        // A key at the same time as the last is kept, which allows a sudden step. A first key at
        // 500 gives keys at 0 and 500; one at 300 is then dropped, another at 500 is added.
        if (t < envelope.m_keys[envelope.m_keys.Count() - 1].time) return;
    } else if (t) {
        envelope.AddKey(value, 0);
    }
    envelope.AddKey(value, t);
}

// A random value in [lo, hi] (lo <= hi), over the whole range of 32 bits.
i32 RandomIn(i32 lo, i32 hi) {
    // Needs 64 bits, since the full range holds 2^32 values. For -5 to 5 the span is 11; a
    // remainder of 7 added to -5 as u32 wraps round to 2.
    const u64 span = (u64)((i64)hi - (i64)lo) + 1;
    return (i32)(u32)((u64)(u32)lo + Random().Next() % span);
}

// Executes one instruction; *yield with the result when the run ends here.
u32 CScriptContext::Execute(u32 op, const u8 *operand, u32 *next, bool *yield) {
    auto i32At = [&] {
        // Operands follow the opcode at any offset, so the value is copied instead of read through
        // a pointer that may be misaligned.
        i32 v;
        memcpy(&v, operand, 4);
        return v;
    };
    auto u16At = [&] { return (u32)operand[0] | (u32)operand[1] << 8; };
    SndPlayInfo &info = m_info;
    switch (op) {
    case SOP_PUSH_VAR: Push(Variable(operand[0])); break;
    case SOP_STORE_VAR: {
        i32 &variable = Variable(operand[0]);
        // Reads the top without popping it, so the stored value can still be used by the next
        // instruction.
        variable = Top();
        break;
    }
    case SOP_PUSH: Push(i32At()); break;
    case SOP_POP: Pop(); break;
    case SOP_ADD: {
        const i32 b = Pop();
        // The operand pushed last is the right-hand one. The sum is taken unsigned so that
        // overflow wraps instead of being undefined; SUB does the same, and pushing 5 then 3
        // leaves 2.
        Top() = (i32)((u32)Top() + (u32)b);
        break;
    }
    case SOP_SUB: {
        const i32 b = Pop();
        Top() = (i32)((u32)Top() - (u32)b);
        break;
    }
    case SOP_LESS: {
        const i32 b = Pop();
        Top() = Top() < b ? 1 : 0;
        break;
    }
    case SOP_JUMP_ZERO:
        // Jump targets are offsets from the start of the code, not relative to the instruction.
        // One past the end simply ends the run loop.
        if (Pop() == 0) *next = u16At();
        break;
    case SOP_JUMP_NONZERO:
        if (Pop() != 0) *next = u16At();
        break;
    case SOP_JUMP: *next = u16At(); break;
    case SOP_END: *next = SND_SCRIPT_STOPPED; break;
    case SOP_WAIT: {
        // Has to come before PopRange: a bad time halts by overwriting the counter, and setting
        // the counter afterwards would bring the script back to life.
        m_counter = *next;
        const i32 ms = PopRange(1, (i32)SND_SCRIPT_WAIT_MAX_MS);
        *yield = true;
        return (u32)ms;
    }
    case SOP_RANDOM: {
        const i32 a = Pop(), b = Pop();
        Push(RandomIn(std::min(a, b), std::max(a, b)));
        break;
    }
    case SOP_PLAY: {
        const i32 index = Pop();
        if (!StartFile(index)) Halt();
        // Settings last for one file: clearing the flags drops a pan, volume or pitch even though
        // its number stays in m_info. Distance, category and loop time keep their values.
        info.flags = m_initialFlags;
        info.volumeEnvelope.Clear();
        info.pitchEnvelope.Clear();
        info.panEnvelope.Clear();
        break;
    }
    case SOP_PAN:
        info.pan = (float)PopRange(-100, 100) / 100.0f;
        info.flags |= SND_FLAG_PAN;
        break;
    case SOP_VOLUME:
        info.volumeEnvelopeLevel = SndLinearToMb((float)PopRange(0, 100) / 100.0f);
        info.flags |= SND_FLAG_VOLUME;
        break;
    case SOP_PITCH:
        info.pitch = (float)PopRange(20, 200) / 100.0f;
        info.flags |= SND_FLAG_PITCH;
        break;
    case SOP_MODE_3D: {
        const i32 mode = Pop();
        // A pan that is already set keeps the 3-D bits out, so PAN before MODE_3D gives a flat
        // sound.
        if ((mode == 1 || mode == 2) && !(info.flags & SND_FLAG_PAN)) info.flags |= MODE_BITS[mode];
        if (mode >= 0 && mode < 3) m_mode = (u32)mode;
        break;
    }
    case SOP_PRIORITY: PopRange(0, 4); break;
    case SOP_LOOP: {
        const i32 n = Pop();
        info.loopTime = (u32)n;
        // A nonzero count asks for a timed loop. Zero asks for an endless one, unless the top bit
        // of the initial flags forbids it.
        if (n)
            info.flags |= SND_FLAG_LOOP_TIMED;
        else if (!(m_initialFlags & 0x80000000))
            info.flags |= SND_FLAG_LOOPING;
        break;
    }
    case SOP_VOLUME_KEY: {
        info.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE;
        // The value is on top of the stack and its time below it, so scripts push the time first.
        // The pan and pitch keys use the same order.
        const i32 value = PopRange(SND_MB_SILENCE, 0);
        const i32 time = Pop();
        AddKey(info.volumeEnvelope, value, time);
        break;
    }
    case SOP_PAN_KEY: {
        info.flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENVELOPE;
        const float value = (float)PopRange(-100, 100) / 100.0f;
        const i32 time = Pop();
        AddKey(info.panEnvelope, value, time);
        break;
    }
    case SOP_PITCH_KEY: {
        info.flags |= SND_FLAG_PITCH | SND_FLAG_PITCH_ENVELOPE;
        const float value = (float)PopRange(20, 200) / 100.0f;
        const i32 time = Pop();
        AddKey(info.pitchEnvelope, value, time);
        break;
    }
    case SOP_VOLUME_MB:
        info.volumeEnvelopeLevel = PopRange(SND_MB_SILENCE, 0);
        info.flags |= SND_FLAG_VOLUME;
        break;
    case SOP_CATEGORY:
        info.flags = (info.flags & ~SND_TYPE_MASK) | SND_FLAG_CATEGORY;
        info.category = (u32)Pop();
        // The sound type follows the category, which also decides whether PLAY starts a sound or
        // music.
        info.flags |= SndFindCategory(info.category)->GetSoundType() & SND_TYPE_MASK;
        break;
    case SOP_PUSH_MUSIC_STATE: Push(SndGetMusicState()); break;
    case SOP_MUSIC: {
        const i32 index = Pop();
        const i32 a = Pop(), b = Pop(), c = Pop();
        if (!StartMusic(index, a, b, c)) Halt();
        break;
    }
    case SOP_WAIT_SOUNDS:
        // The counter is left alone, so the next run executes this instruction again and goes on
        // only once SndScriptRun has let go of all the sounds and the music.
        if (!m_sounds.empty() || m_music) {
            *yield = true;
            return SND_SCRIPT_WAIT_SOUNDS_MS;
        }
        break;
    case SOP_EQUAL: {
        const i32 b = Pop();
        Top() = Top() == b ? 1 : 0;
        break;
    }
    case SOP_REVERB:
        m_reverb = Pop();
        // Set even when the same preset is chosen again, and cleared by
        // SndScriptTakeReverbChanged.
        m_reverbChanged = 1;
        break;
    case SOP_PUSH_MUSIC_PLAYING: Push(MusicIsActive(m_music) ? 1 : 0); break;
    case SOP_MUSIC_STOP: MusicStopAll(); break;
    case SOP_SET_MUSIC_STATE: SndSetGlobalVariable(SND_VAR_MUSIC_STATE, Pop()); break;
    case SOP_TEST_PRIORITY: Push((i32)(info.flags & SND_FLAG_PRIORITY)); break;
    case SOP_PUSH_MUSIC_VAR: Push(SndGetGlobalVariable(SND_VAR_MUSIC_STATE2)); break;
    case SOP_TEST_MUSIC_BIT: {
        const i32 b = Pop();
        // Pushes the bit itself and not 1: testing bit 3 gives 8 or 0. The mask keeps the shift
        // count below 32.
        Push(SndGetGlobalVariable(SND_VAR_MUSIC_STATE2) & (i32)(1u << ((u32)b & 31)));
        break;
    }
    case SOP_LIPSYNC: info.flags |= SND_FLAG_LIPSYNC; break;
    case SOP_CALLBACK: SndCallCallback((u32)Pop()); break;
    case SOP_MUSIC_FADE: MusicFadeAll((u32)Pop()); break;
    case SOP_RANDOM_OTHER: {
        const i32 a = Pop(), b = Pop(), x = Pop();
        const i32 lo = std::min(a, b), hi = std::max(a, b);
        i32 r = RandomIn(lo, hi);
        // A draw equal to x moves on by at least 1 and wraps from hi to lo. With 1 to 6 and x 5, a
        // step of 3 gives 8, which becomes 1 + (8 - 6 - 1) = 2. If lo equals hi, the step comes
        // back to x, the only value there is.
        if (r == x) {
            const i64 span = std::max<i64>((i64)hi - lo - 1, 1);
            r = (i32)((u32)r + (u32)RandomIn(1, (i32)std::min<i64>(span, 0x7FFFFFFF)));
            if (r > hi) r = (i32)((u32)lo + ((u32)r - (u32)hi - 1));
        }
        Push(r);
        break;
    }
    case SOP_NOT_EQUAL: {
        const i32 b = Pop();
        Top() = Top() != b ? 1 : 0;
        break;
    }
    case SOP_FADE_TYPE: {
        const i32 type = Pop(), volume = Pop(), time = Pop();
        // A type or level the sound system has not: malformed.
        if (type < 0 || type >= (i32)SND_NUM_TYPES || volume < 0 || volume > 100) {
            Halt();
            break;
        }
        // Missing operands halt the script but still yield numbers that can pass the range test,
        // so the counter is checked before a whole sound type is faded.
        if (m_counter != SND_SCRIPT_STOPPED) SndFadeTypeVolume((u32)type, (float)volume / 100.0f, (u32)time);
        break;
    }
    case SOP_FADE_MUFFLE: {
        // No range check is needed, as SndOcclusionFade clamps the level to 0..1; a script value
        // of 50 becomes 0.5.
        const float level = (float)Pop() / 100.0f;
        const i32 time = Pop();
        SndOcclusionFade(level, (u32)time);
        break;
    }
    case SOP_DISTANCE: info.distance = (float)Pop() * FEET_TO_UNITS; break;
    case SOP_SET_KEY: {
        const i32 key = Pop(), value = Pop();
        m_keyed[key] = value;
        break;
    }
    case SOP_GET_KEY: {
        const auto found = m_keyed.find(Pop());
        // A key that was never set reads as 0 and is not added to the map.
        Push(found == m_keyed.end() ? 0 : found->second);
        break;
    }
    case SOP_SET_GLOBAL: {
        const i32 key = Pop(), value = Pop();
        SndSetGlobalVariable((u32)key, value);
        break;
    }
    case SOP_GET_GLOBAL: Push(SndGetGlobalVariable((u32)Pop())); break;
    default: Halt(); break;
    }
    // Nonzero waits are returned only by the cases that set *yield, so this value is ignored.
    return 0;
}

HSndScriptCode MakeCode(CScriptCode *code) {
    return (HSndScriptCode)HandleCreate(code, "HSndScriptCode", SND_SCRIPT_CODE_KEY, nullptr, nullptr);
}

} // namespace

// The run loop uses these sizes both to check that an instruction fits in the code and to find the
// next one, so they have to match what Execute reads: one byte for a variable index, four for a
// constant, two for a jump target.
u32 SndScriptOpBytes(u32 op) {
    switch (op) {
    case SOP_PUSH_VAR:
    case SOP_STORE_VAR: return 2;
    case SOP_PUSH: return 5;
    case SOP_JUMP_ZERO:
    case SOP_JUMP_NONZERO:
    case SOP_JUMP: return 3;
    default: return 1;
    }
}

HSndScriptCode SndScriptCodeCreate(const wchar *path, HRiff riff) {
    CScriptCode *code = NEW(CScriptCode);
    // Decides which rule NameAllowed applies to the script: archive paths only, or paths under the
    // folder stored here.
    if (ExtractArchiveFileId(path, nullptr))
        code->m_archive = true;
    else
        PathGetDir(code->m_dir, path, PATH_CHARS);
    u32 bytes = 0;
    if (const void *names = RiffChunkReadLock(riff, SND_SCRIPT_CHUNK_FILES, &bytes)) {
        const u32 chars = bytes / 2;
        code->m_nameText.resize(chars + 1, 0);
        const u8 *p = (const u8 *)names;
        // Puts each character together from two bytes, low byte first, so neither the chunk's
        // alignment nor the host's byte order matters. An odd last byte is ignored.
        for (u32 i = 0; i < chars; ++i) code->m_nameText[i] = (wchar)(p[2 * i] | p[2 * i + 1] << 8);
        RiffChunkReadUnlock(riff, SND_SCRIPT_CHUNK_FILES);
        // Every name starts after a 0 (the appended one ends the last).
        u32 start = 0;
        for (u32 i = 0; i < chars; ++i) {
            if (code->m_nameText[i]) continue;
            // Empty names are recorded too, because scripts refer to names by position. The text
            // "a", 0, "b", 0 gives the offsets 0 and 2.
            code->m_names.push_back(start);
            start = i + 1;
        }
        if (start < chars) code->m_names.push_back(start);
    }
    if (const void *program = RiffChunkReadLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes)) {
        code->m_code.assign((const u8 *)program, (const u8 *)program + bytes);
        // Code that runs off its end meets this END and stops. Without a code chunk the code stays
        // empty and a run finishes at once.
        code->m_code.push_back(SOP_END);
        RiffChunkReadUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    return MakeCode(code);
}

void SndScriptSeedRandom(u32 seed) {
    Random().Seed(seed);
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const MathVec3 &position, float distance,
                                         u32 flags) {
    auto *object = (CScriptCode *)HandleGetObject(code, SND_SCRIPT_CODE_KEY);
    ASSERTMSG(object, "code");
    CScriptContext *context = NEW(CScriptContext);
    // The context's own reference, given back in its destructor.
    object->AddRef();
    context->m_code = object;
    context->m_info.position = position;
    context->m_info.distance = distance;
    // A script starts out with the effect type until CATEGORY or MUSIC changes it.
    context->m_initialFlags = (flags & INITIAL_FLAGS_MASK) | SND_TYPE_EFFECT;
    context->m_info.flags = context->m_initialFlags;
    return (HSndScriptContext)HandleCreate(context, "HSndScriptContext", SND_SCRIPT_CONTEXT_KEY, nullptr,
                                           nullptr);
}

// Returns the wait a yielding instruction asks for, otherwise 100 ms while anything it started is
// still held, and 0 once nothing is left. A stopped script is thus still run to release its sounds
// as they end.
u32 SndScriptRun(HSndScriptContext handle) {
    CScriptContext *context = Context(handle);
    // Sounds that ended and music that is over let go.
    for (size_t i = 0; i < context->m_sounds.size();) {
        if (SndIsPlaying(context->m_sounds[i])) {
            ++i;
            continue;
        }
        HandleClose(context->m_sounds[i]);
        // The last handle fills the gap, and i stays put so that this handle is checked as well.
        // The order of the sounds is not kept.
        context->m_sounds[i] = context->m_sounds.back();
        context->m_sounds.pop_back();
    }
    if (context->m_music && !MusicIsActive(context->m_music)) context->CloseMusic();

    const std::vector<u8> &code = context->m_code->m_code;
    u32 executed = 1;
    while (context->m_counter < code.size()) {
        const u32 op = code[context->m_counter];
        // An unknown opcode, or an instruction reaching past the end, stops the script before
        // Execute reads its operand.
        if (op >= SOP_COUNT || context->m_counter + SndScriptOpBytes(op) > code.size()) {
            context->Halt();
            break;
        }
        u32 next = context->m_counter + SndScriptOpBytes(op);
        bool yield = false;
        const u32 wait = context->Execute(op, code.data() + context->m_counter + 1, &next, &yield);
        if (yield) {
            // A WAIT with a time out of range both yields and halts; its time must not be used.
            if (context->m_counter == SND_SCRIPT_STOPPED) break;
            return wait;
        }
        // An instruction that stopped the script keeps it stopped.
        if (context->m_counter != SND_SCRIPT_STOPPED) context->m_counter = next;
        // The count starts at 1, so it reaches 500 after the 499th instruction, which stops
        // scripts that loop without waiting. A yield returns before this test, so a loop with a
        // WAIT in it can go on for ever.
        if (++executed >= SND_SCRIPT_RUN_LIMIT + 1) {
            context->Halt();
            break;
        }
    }
    return !context->m_sounds.empty() || context->m_music ? SND_SCRIPT_PLAYING_MS : 0;
}

// The fade applies to the sounds only. Their handles are closed at once, so the context no longer
// follows them while they fade.
void SndScriptStop(HSndScriptContext handle, u32 fadeMs) {
    CScriptContext *context = Context(handle);
    context->Halt();
    for (HSound sound : context->m_sounds) {
        SndStop(sound, fadeMs);
        HandleClose(sound);
    }
    context->m_sounds.clear();
    context->CloseMusic();
}

// Starts the script over from its first instruction. Keyed variables, the play info, the mode and
// the reverb choice are left as they are.
void SndScriptReset(HSndScriptContext handle) {
    CScriptContext *context = Context(handle);
    context->CloseSounds();
    context->CloseMusic();
    context->m_counter = 0;
    context->m_depth = 0;
    std::fill(std::begin(context->m_stack), std::end(context->m_stack), 0);
    std::fill(std::begin(context->m_variables), std::end(context->m_variables), 0);
}

void SndScriptSetPosition(HSndScriptContext handle, const MathVec3 &position) {
    CScriptContext *context = Context(handle);
    // Stored as well as passed on, so files played later start at the new position.
    context->m_info.position = position;
    for (HSound sound : context->m_sounds) SndSetPosition(sound, position);
}

// Reaches only what is already playing; nothing is stored for files the script starts later.
void SndScriptSetVolume(HSndScriptContext handle, float volume) {
    CScriptContext *context = Context(handle);
    for (HSound sound : context->m_sounds) SndSetVolume(sound, volume);
    if (context->m_music) MusicSetVolume(context->m_music, volume);
}

// Answers with the first nonzero level among the sounds, or 0 if there is none.
float SndScriptGetFilterLevel(HSndScriptContext handle) {
    CScriptContext *context = Context(handle);
    for (HSound sound : context->m_sounds)
        if (const float level = SndGetLevel(sound)) return level;
    return 0.0f;
}

i32 SndScriptGetReverb(HSndScriptContext handle) {
    return Context(handle)->m_reverb;
}

// Reading clears the mark, so a change is reported to one caller only.
u32 SndScriptTakeReverbChanged(HSndScriptContext handle) {
    CScriptContext *context = Context(handle);
    const u32 changed = context->m_reverbChanged;
    context->m_reverbChanged = 0;
    return changed;
}

void SndScriptSetVariable(HSndScriptContext handle, u32 key, i32 value) {
    // Scripts read this value with GET_KEY; it is separate from the 32 numbered variables.
    Context(handle)->m_keyed[(i32)key] = value;
}

void SndScriptRegister() {
    // Static because the seam is given its address. The entries have to stand in the order of the
    // fields of SndScriptProcs.
    static const SndScriptProcs s_procs = {
        SndScriptCodeCreate, SndScriptSeedRandom,        SndScriptContextCreate, SndScriptRun,
        SndScriptStop,       SndScriptSetPosition,       SndScriptSetVolume,     SndScriptGetFilterLevel,
        SndScriptGetReverb,  SndScriptTakeReverbChanged, SndScriptSetVariable};
    g_sndScriptSeam.Register(&s_procs);
}

u32 SndScriptGetCounter(HSndScriptContext handle) {
    return Context(handle)->m_counter;
}

u32 SndScriptGetStack(HSndScriptContext handle, i32 *values, u32 max) {
    CScriptContext *context = Context(handle);
    const u32 n = std::min(max, context->m_depth);
    for (u32 i = 0; i < n; ++i) values[i] = context->m_stack[i];
    // Returns the full depth even if fewer values fit: with a depth of 5 and max 3, three are
    // written and 5 is returned.
    return context->m_depth;
}

i32 SndScriptGetVariable(HSndScriptContext handle, u32 index) {
    CScriptContext *context = Context(handle);
    // Unlike the script's own access, a bad index gives 0 here and does not halt the script.
    return index < SND_SCRIPT_VARIABLES ? context->m_variables[index] : 0;
}

const SndPlayInfo *SndScriptGetPlayInfo(HSndScriptContext handle) {
    // Points into the context, so it is valid only as long as the context lives, and its contents
    // change as the script runs.
    return &Context(handle)->m_info;
}

u32 SndScriptGetSoundCount(HSndScriptContext handle) {
    return (u32)Context(handle)->m_sounds.size();
}
