// Hostile UI messages into a live game view: the records the world's clients broadcast, with agents, players,
// channels, rows, levels, modes, hero records and texts from the input (agent ids past the agent-keyed range,
// rows past the presets, floats that are not finite), beside keys, wheel turns, world-map toggles and the
// hiding of children by code and show type; the view is made again now and then, playing, observing or in a
// cinematic.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "engine/sound/sndmain.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uimsg.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns the input bytes into bounded or deliberately wild values for Message and MakeView. It
// doesn't own the bytes, and m_at never passes m_size, so reading beyond the end is well defined.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    // Gives 0 once the input is used up, without moving on. A message begun on the last byte
    // therefore still completes: Number then gives 0, Text gives null and Float gives NaN.
    u32 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Puts the first byte lowest, whatever the host's byte order: 00 80 01 00 gives 0x00018000.
    // One read per loop pass keeps the order of the bytes fixed.
    u32 Word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= Byte() << (8 * i);
        return v;
    }
    // A small number most of the time, any number (an agent past the keyed range among them) now and then.
    u32 Number() {
        // The first byte both picks the kind and carries the small value: 37 gives 5 and reads
        // nothing more, while 200 to 255 are dropped and four further bytes make the number.
        const u32 kind = Byte();
        return kind < 200 ? kind % 16 : Word();
    }
    // Half of the six choices are NaN, infinity and zero. The rest read a word as signed 16.16
    // fixed point, so 0x00018000 is 98304 / 65536 = 1.5, and values stay within about 32768 either
    // side of zero.
    f32 Float() {
        switch (Byte() % 6) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return 0;
        default: return (f32)(i32)Word() / 65536.0f;
        }
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Allocated in LLVMFuzzerInitialize and deleted by the exit handler, so one host serves all inputs
// of the process.
UiBenchHost *s_host;
// Zero means there is no view yet. MakeView, the exit handler and LLVMFuzzerTestOneInput all test
// for that.
u32 s_view;
// What the replaced mission procs answer. They are statics because lambdas without captures, the
// kind that convert to plain function pointers, can't reach locals.
u32 s_observer, s_mapKind;
// Registered by address, so it has static storage and outlives the setup function.
MissionCliProcs s_mission;
const wchar s_text[] = {'a', 'b', 0};

// Replaces the view, taking three bytes: the observer flag, the map kind from 0 to 2, and the 0 or
// 1 handed to GmViewProc as the creation parameter.
void MakeView(Reader &r) {
    if (s_view) FrameDestroy(s_view);
    // Both answers are set before FrameCreate, so a new view that asks for them while being
    // created gets the new values, not those of the view before it.
    s_observer = r.Byte() & 1;
    s_mapKind = r.Byte() % 3;
    s_view =
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, (void *)(unsigned_ptr)(r.Byte() & 1), nullptr);
}

// Null for one byte value in four, otherwise the same short text. The text is static, so the
// pointer stays valid after the broadcast returns.
const wchar *Text(Reader &r) {
    return (r.Byte() & 3) ? s_text : nullptr;
}

// Sends one step's worth of messages, chosen by the first byte. Record fields are mostly read
// inside braces, where C++ evaluates left to right, so changing the order of reads, the case
// numbers or the modulus changes what a saved input does.
void Message(Reader &r) {
    switch (r.Byte() % 25) {
    case 0: {
        GameMsgCharEmote emote{r.Number(), Text(r), {0, 0}};
        FrameBroadcastMessage(UI_MSG_CHAR_EMOTE, &emote, nullptr);
        break;
    }
    case 1: {
        // The empty braces zero the fields that aren't set from the input.
        GameMsgAgentFloat f{};
        f.agent = r.Number();
        f.text = Text(r);
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_AGENT_FLOAT_TEXT : UI_MSG_AGENT_FLOAT_IMAGE, &f, nullptr);
        break;
    }
    case 2: {
        GameMsgAgentFloatNumber f{};
        f.agent = r.Number();
        FrameBroadcastMessage(UI_MSG_AGENT_FLOAT_NUMBER, &f, nullptr);
        break;
    }
    case 3: {
        static const u32 gone[] = {0x1000000E,
                                   0x10000010,
                                   0x10000012,
                                   0x10000018,
                                   UI_MSG_AGENT_LABEL_REMOVED,
                                   UI_MSG_AGENT_CHAR_CREATED,
                                   UI_MSG_AGENT_CHAR_REMOVED,
                                   UI_MSG_VIEW_AGENT_SET,
                                   UI_MSG_OBSERVER_CHAR_CHANGED,
                                   UI_MSG_BUFF_TARGET_REMOVED,
                                   UI_MSG_CHAR_TEAM_CHANGED,
                                   0x10000185};
        // These messages carry the number in the pointer argument itself, not the address of a
        // record, so it must not be turned into a pointer to a local.
        FrameBroadcastMessage(gone[r.Byte() % std::size(gone)], (void *)(unsigned_ptr)r.Number(), nullptr);
        break;
    }
    case 4: {
        GameMsgAgentLabel label{};
        label.agent = r.Number();
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_AGENT_LABEL_SHOWN : UI_MSG_AGENT_LABEL_CHANGED, &label,
                              nullptr);
        break;
    }
    case 5: {
        GameMsgCharSpeech speech{r.Number(), Text(r), Text(r), 0, r.Byte() & 1};
        FrameBroadcastMessage(UI_MSG_CHAR_SPEECH, &speech, nullptr);
        break;
    }
    case 6: {
        UiMsgChatMessage chat{r.Number(), Text(r), Text(r), nullptr, r.Number()};
        static const u32 msgs[] = {UI_MSG_CHAT_MESSAGE, UI_MSG_CHAT_MESSAGE_NAMED,
                                   UI_MSG_CHAT_MESSAGE_PLAYER};
        FrameBroadcastMessage(msgs[r.Byte() % 3], &chat, nullptr);
        break;
    }
    case 7: {
        GameMsgAgentSelection sel{r.Number(),   r.Byte() & 1, r.Number(),
                                  r.Byte() & 1, r.Number(),   r.Byte() & 1};
        FrameBroadcastMessage(UI_MSG_AGENT_SELECTION_CHANGED, &sel, nullptr);
        break;
    }
    case 8: {
        UiMsgInteractAgent msg{r.Byte() % 8, r.Number()};
        FrameBroadcastMessage(r.Byte() & 1 ? 0x100000B1 : UI_MSG_VIEW_INTERACT_AGENT, &msg, nullptr);
        break;
    }
    case 9: {
        // Here the agent goes by address, unlike the group in case 3 that carries it in the
        // pointer value.
        u32 agent = r.Number();
        FrameBroadcastMessage(UI_MSG_CORE_ACTION, &agent, nullptr);
        break;
    }
    case 10: {
        UiMsgCameraShake shake{r.Float(), r.Float(), r.Float()};
        FrameBroadcastMessage(UI_MSG_CAMERA_SHAKE, &shake, nullptr);
        UiMsgCameraSetDistance distance{r.Float(), r.Float()};
        FrameBroadcastMessage(UI_MSG_CAMERA_SET_DISTANCE, &distance, nullptr);
        break;
    }
    case 11: {
        // The first two words take the full 32-bit range with no bias to small values; only the
        // third is usually small.
        GameMsgWords words{{r.Word(), r.Word(), r.Number()}};
        FrameBroadcastMessage(UI_MSG_AGENT_SPEECH_CUE, &words, nullptr);
        GameMsgPositionCue cue{r.Word(), r.Word(), r.Float(), r.Float(), 0, 0};
        FrameBroadcastMessage(UI_MSG_AGENT_POSITION_CUE, &cue, nullptr);
        break;
    }
    case 12: {
        GameMsgScreenEffect effect{r.Number(), r.Float()};
        FrameBroadcastMessage(UI_MSG_SCREEN_EFFECT_LEVEL, &effect, nullptr);
        break;
    }
    case 13: {
        static const u32 msgs[] = {
            UI_MSG_CINEMATIC_STARTED, UI_MSG_CINEMATIC_ENDED,     UI_MSG_PLAYER_DIED, UI_MSG_PLAYER_REVIVED,
            UI_MSG_EXAMINE_AGENT,     UI_MSG_TOGGLE_EXAMINE_MODE, 0x1000008A,         UI_MSG_GADGET_NOTICE};
        // These are sent with no record at all, so only the choice of message comes from the
        // input.
        FrameBroadcastMessage(msgs[r.Byte() % std::size(msgs)], nullptr, nullptr);
        break;
    }
    case 14: {
        UiMsgAccountValue value{r.Number(), r.Number(), r.Number()};
        FrameBroadcastMessage(UI_MSG_ACCOUNT_UNLOCK_VALUE_SET, &value, nullptr);
        break;
    }
    case 15: {
        CharHeroActivation hero{};
        hero.hero = r.Number();
        hero.agent = r.Number();
        hero.aiMode = r.Number();
        FrameBroadcastMessage(r.Byte() & 1 ? UI_MSG_HERO_ACTIVATED : UI_MSG_HERO_AI_MODE_CHANGED, &hero,
                              nullptr);
        break;
    }
    case 16: {
        GameMsgPair pair{r.Number(), r.Number()};
        // Covers the five consecutive ids 0x10000023 to 0x10000027. The same pair then goes out
        // again as an attribute change.
        FrameBroadcastMessage(0x10000023 + r.Byte() % 5, &pair, nullptr);
        FrameBroadcastMessage(UI_MSG_ATTRIB_CHANGED, &pair, nullptr);
        break;
    }
    case 17: {
        BuffTarget buff{r.Number(), r.Number(), r.Number(), 0, 0, 0};
        // The buff record is filled first, whether or not it is sent, so its three numbers are
        // consumed either way. Half of the byte values send a null record instead.
        BuffTargetAdded added{r.Number(), (r.Byte() & 1) ? &buff : nullptr};
        FrameBroadcastMessage(UI_MSG_BUFF_TARGET_ADDED, &added, nullptr);
        break;
    }
    case 18: {
        PrefFlagChanged flag{r.Byte() % 100, r.Byte() & 1};
        FrameBroadcastMessage(UI_MSG_PREF_FLAG_CHANGED, &flag, nullptr);
        break;
    }
    case 19: {
        UiMsgPartyText text{r.Number(), r.Number(), Text(r)};
        FrameBroadcastMessage(UI_MSG_PARTY_TEXT, &text, nullptr);
        UiMsgPartyNotice notice{r.Number(), Text(r)};
        FrameBroadcastMessage(UI_MSG_PARTY_MESSAGE_TEXT, &notice, nullptr);
        break;
    }
    case 20: {
        // Read once and then compared, so exactly one of the four actions runs per step.
        const u32 map = r.Byte() % 4;
        if (map == 0) GmViewToggleWorldMap(s_view);
        if (map == 1) GmViewShowWorldMap(s_view, r.Byte() & 1);
        // Moves the frame timers on by 0 to 0.7 in steps of 0.1, so a byte of 13 gives 5 / 10 =
        // 0.5. Time in the test advances by chosen amounts here.
        if (map == 2) FrameTimerAdvanceAll((f32)(r.Byte() % 8) / 10.0f);
        // The remainders keep the control code below CONTROL_DIRECTLY_MAPPED_TERM and the show
        // type within 0 to 3.
        if (map == 3)
            GmViewSetControlHidden(s_view, r.Byte() % CONTROL_DIRECTLY_MAPPED_TERM, r.Byte() & 1,
                                   r.Byte() % 4);
        break;
    }
    case 21: {
        // Read in its own statement, so the field of view takes its bytes before the two vectors
        // do.
        float fov = r.Float();
        GmViewSetCamera(s_view, {r.Float(), r.Float(), r.Float()}, {r.Float(), r.Float(), r.Float()}, fov);
        break;
    }
    case 22: {
        // The game keys the view registered, and the game master's keys (OS keys) with any modifiers.
        FrameKeyMsg key{r.Byte() & 1 ? 128 + r.Byte() % 179 : r.Byte() % FRAME_KEY_COUNT, 0, r.Byte() % 8};
        // Calls the view's procedure directly with a hand-built header instead of broadcasting, so
        // the key reaches this view alone. Down and up are picked independently, so an up can come
        // without its down.
        GmViewProc(
            FrameMsgHdr{s_view, r.Byte() & 1 ? FRAME_MSG_KEY_DOWN : FRAME_MSG_KEY_UP, nullptr, 0, 0, 0}, &key,
            nullptr);
        break;
    }
    case 23: {
        // Pets, heroes and players of parties, items, districts, bag kinds and party states from the input.
        u32 value = r.Number();
        static const u32 plain[] = {UI_MSG_OPEN_PET_COMMANDER,  UI_MSG_TOGGLE_PET_COMMANDER,
                                    UI_MSG_CLOSE_PET_COMMANDER, UI_MSG_DISTRICT_CHANGED,
                                    UI_MSG_PARTY_MAP_STATE,     UI_MSG_GUILD_DATA_CHANGED};
        FrameBroadcastMessage(plain[r.Byte() % std::size(plain)], &value, nullptr);
        // Hero and player are read even when a null pointer is sent in their place, so the bytes
        // that follow keep their meaning.
        PartyHero hero{r.Number(), r.Number(), r.Number(), {}, 0};
        UiMsgPartyHero added{r.Byte() & 1, (r.Byte() & 1) ? &hero : nullptr};
        FrameBroadcastMessage(UI_MSG_PARTY_HERO_ADDED, &added, nullptr);
        PartyPlayer player{r.Number(), 0, 0};
        UiMsgPartyPlayer joined{0, (r.Byte() & 1) ? &player : nullptr};
        FrameBroadcastMessage(UI_MSG_PARTY_PLAYER_JOINED, &joined, nullptr);
        // All the item messages share this block of four words, so whichever id is picked gets the
        // same payload.
        u32 words[4] = {r.Number(), r.Number(), r.Number(), r.Number()};
        static const u32 items[] = {UI_MSG_ITEM_MOVED, UI_MSG_ITEM_CREATION_F7, UI_MSG_ITEM_CHANGED,
                                    UI_MSG_ITEM_ICON_REFRESH, UI_MSG_INVENTORY_FIRST_USE};
        FrameBroadcastMessage(items[r.Byte() % std::size(items)], words, nullptr);
        // The query goes in the third argument, with no input record, unlike the other broadcasts
        // here.
        UiMsgCustomizeQuery query{};
        FrameBroadcastMessage(UI_MSG_CUSTOMIZE_QUERY, nullptr, &query);
        break;
    }
    // Only remainder 24 lands here, which is 10 of the 256 byte values (24, 49, up to 249), so a
    // view usually lives through a run of messages before it is replaced.
    default: MakeView(r); break;
    }
}

} // namespace

// libFuzzer calls this once before the first input. The host, clock, form part, preferences and
// mission procs are set up here because MakeView creates its view on top of them.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    s_host = new UiBenchHost();
    s_host->CreateContext();
    TimeSetContextClock(0x1000000, 0);
    s_host->Start(320, 240);
    FrameFormRegisterPart();
    PrefInit();
    // Starts from a copy of the defaults, so the procs not replaced below keep their default
    // behaviour.
    s_mission = g_missionCliSeam.Defaults();
    // Reads the static at each call, so a later MakeView changes the answer without registering
    // again.
    s_mission.missionCliIsObserver = [] { return s_observer; };
    s_mission.missionCliGetMap = [] { return s_mapKind; };
    s_mission.missionCliGetMapId = [] { return 10u; };
    // Fixed at 1 so that the game master's keys sent in case 22 come from a game master.
    s_mission.missionCliIsGameMaster = [] { return 1u; };
    g_missionCliSeam.Register(&s_mission);
    SndGetGlobalVariable(0);
    // The view is destroyed before the host that it was created under.
    atexit([] {
        if (s_view) FrameDestroy(s_view);
        delete s_host;
        s_host = nullptr;
    });
    return 0;
}

// The view outlives the input: later inputs carry on with the one left behind, and their first
// byte is already a message choice. Only when no view exists do the first three bytes go to
// MakeView.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r(data, size);
    if (!s_view) MakeView(r);
    // At most 64 messages bound the time of one input. The end is checked only between messages,
    // and an empty input sends none.
    for (u32 steps = 0; steps < 64 && r.More(); ++steps) Message(r);
    return 0;
}
