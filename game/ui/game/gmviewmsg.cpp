// The game view's messages: its registration for the broadcast messages, the frames attached to agents,
// selection and interaction, the camera, cinematics and screen effects, chat notices and preferences.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constaccount.h"
#include "game/const/programmer/constkey.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uierror.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/friend/friendtable.h"
#include "game/world/guild/gucliapi.h"

#include <cmath>

namespace {

// Class messages of the panels the messages drive; the panels above the view name them the same.
constexpr u32 QUEUE_MSG_ADD = 75;              // a frame queue: data const GmViewQueueEntry *
constexpr u32 TRADE_MSG_GET_PARTNER = 72;      // the trade window: out u32, the partner's player number
constexpr u32 TRADE_MSG_PARTNER_AGAIN = 70;    // the trade window: its partner was chosen again

// Messages of the Part's list the world's clients do not name.
constexpr u32 UI_MSG_VIEW_18 = 0x10000018;
// Goes from here to an agent's existing name tag together with a GmViewNameTag record. It is not
// one of the ids in s_messages.
constexpr u32 UI_MSG_AGENT_NAME_TAG = 0x1000001C;
constexpr u32 UI_MSG_ATTRIB_PROFESSION_SET = 0x1000002D;
constexpr u32 UI_MSG_TABARD_CLICKED = 0x10000185;
// The first of five consecutive ids; the distance from it selects the verb in OnSkillLog, so the
// ids and the verb table must keep the same order.
constexpr u32 UI_MSG_VIEW_SKILL_ACTIVATE = 0x10000023;
constexpr u32 UI_MSG_MISSION_PATHING_RESET = 0x1000008A;
constexpr u32 UI_MSG_GUILD_MEMBER_UPDATE = 0x100000D8;
constexpr u32 UI_MSG_PARTY_SEARCH_RESULT = 0x10000135;
constexpr u32 UI_MSG_FLOAT_GONE_NUMBER = 0x1000000E;
constexpr u32 UI_MSG_FLOAT_GONE_TEXT = 0x10000010;
constexpr u32 UI_MSG_FLOAT_GONE_IMAGE = 0x10000012;

// Texts.
constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr u32 TEXT_HERO_LINE = 1643;
constexpr u32 TEXT_NO_SKILLS = 56560;
constexpr u32 TEXT_NO_WEAPON = 56561;
// Indexed by the kind of the invitation. The text of kind 0 takes the guild's name alone, the
// other two take the inviter's name and then the guild's.
constexpr u32 TEXT_GUILD_INVITE[3] = {32919, 1844, 32920};
// The outpost's notices of waiting guild invitations: kinds 2, 0 and 1 in this order, each with its text.
constexpr u32 GUILD_INVITE_NOTICE_KINDS[3] = {2, 0, 1};
// Matched to GUILD_INVITE_NOTICE_KINDS by position, not by kind: entry 0 is the text for kind 2.
constexpr u32 TEXT_GUILD_INVITE_COUNT[3] = {32923, 32921, 32922};
constexpr u32 KEY_INVENTORY = 139;
constexpr u32 TEXT_ATTRIBUTE_POINTS = 56362;
constexpr u32 TEXT_UNLOCK_COUNT = 1728;
constexpr u32 TEXT_UNKNOWN_AGENT = 3;
constexpr u32 TEXT_QUEST_BANNER = 1735;
constexpr u32 TEXT_SEARCH_RESULT = 57793;
constexpr u32 TEXT_HERO_16_NOTICE = 82876;
constexpr u32 TEXT_HERO_16_BODY = 82779;
constexpr u32 TEXT_AI_MODE[3] = {56359, 56360, 56361};
constexpr u32 KEY_DECK_BUILDER = 143;
constexpr u32 SOUND_DIED_FILE = 265625;
constexpr u32 SOUND_REVIVED_FILE = 265626;
constexpr u32 CHANNEL_NOTICE = 10;
constexpr u32 CHANNEL_HERO = 11;
constexpr u32 CHANNEL_ERROR = 7;
// The agent-keyed ranges start 0x1000000 apart, so an id below this limit stays inside its own
// range. The largest speech code is 0x2000000 + 0xFFFFFF = 0x2FFFFFF, just below the first name
// tag code.
constexpr u32 AGENT_CODE_LIMIT = 0x1000000;

// The screen-effect presets: blur a, blur b, distortion amplitude, frequency and time, tint amount, colour.
struct ScreenEffect {
    // OnScreenEffect scales blurA, amplitude and tint by the effect's strength and moves blurB
    // from 1 toward its preset. Frequency, time and colour are used as they stand.
    f32 blurA, blurB, amplitude, frequency, time, tint;
    u32 color;
};
// The row is the value sent with the effect message, so the order of the rows is part of the
// protocol with the server. The numbers are those of full strength, level 1.
constexpr ScreenEffect s_effects[9] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2, 0.75f, 0x005CFF},   {0.8f, 1.02f, 0.04f, 0.75757f, 1, 0, 0xFFFF43},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1, 0x950078},  {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1, 0x78FC1C},
    {0.8f, 1.02f, 0.04f, 1.2f, 2, 1, 0xF0F8FF},        {0.9f, 1.04f, 0.04f, 0.75757f, 1, 0, 0xFFFF12},
    {0.7f, 1.04f, 0.02f, 1.6f, 1, 0.75f, 0x5FED43},    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1, 0x950078},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1, 0x78FC00},
};

// The broadcast ids the view registers, low parts of 0x10000000 + n, in order; 0 stands for the id that
// depends on the mode (0x129 observing, 0x112 playing).
constexpr u16 s_messages[] = {
    0x01,  0x07,  0x08,  0x09,  0x0C,  0x0D,  0x0E,  0x0F,  0x10,  0x11,  0x12,  0x17,  0x18,  0x19,
    0x1A,  0x1B,  0x1F,  0x20,  0x21,  0x22,  0x28,  0x29,  0x6E,  0x6F,  0x70,  0x71,  0x72,  0x73,
    0x2D,  0x30,  0x34,  0x38,  0x3A,  0x41,  0x40,  0x42,  0x43,  0x44,  0x45,  0x48,  0x4F,  0x52,
    0x55,  0x57,  0x66,  0x6D,  0x75,  0x79,  0x83,  0x7F,  0x7E,  0x81,  0x89,  0x8A,  0x8B,  0x8C,
    0x90,  0x91,  0x92,  0x97,  0xA2,  0xA3,  0xA4,  0xA0,  0x144, 0x145, 0x146, 0xB1,  0xB2,  0xB3,
    0xBC,  0xBE,  0xC0,  0xC1,  0xC3,  0xC9,  0xCA,  0xD3,  0xD8,  0xDF,  0xE0,  0xF2,  0xF4,  0xFB,
    0xFC,  0xFD,  0xFE,  0xFF,  0x100, 0x101, 0x107, 0x106, 0x108, 0x10A, 0x104, 0x105, 0xE1,  0xEF,
    0,     0x116, 0x117, 0x11C, 0x11D, 0x121, 0x128, 0x12B, 0x12D, 0x12E, 0x135, 0x138, 0x13F, 0x141,
    0xF7,  0x149, 0x150, 0x151, 0x152, 0x153, 0x154, 0x158, 0x160, 0x16A, 0x16B, 0x169, 0x185, 0x187,
    0x18D, 0x190, 0x191, 0x192, 0x193, 0x196, 0x197, 0x198, 0x199, 0x19B, 0x19D, 0x19E, 0x19F, 0x1A0,
    0x1A1, 0x1A3, 0x1A8, 0x1AA, 0x1AD, 0x1AF, 0x1B9, 0x1B4, 0x1B5, 0x1B6, 0x1B7, 0x1B8,
};

void GmViewExamineTarget(u32 agentId);
void RequestTrade(u32 agentId);
bool PlayerPartyKind(u32 playerId, u32 *kind);
void WarnHeroSetup(const CharHeroActivation &hero);
void GuildInviteNotice(const GuildInvite &invite);
void QuestBanner(u32 questId);

// Reads a message whose data pointer is itself the value, such as an agent id, and must not be
// followed. Other messages here point at a u32 or a record, so check the sender's form before
// choosing between Word and a cast.
u32 Word(const void *data) {
    return (u32)(unsigned_ptr)data;
}

// The table through which this code reaches the HUD: functions to call directly, and hudProcs, the
// frame procedures indexed by the GMVIEW_HUD codes.
const GmViewPanelProcs &Hud() {
    return *g_gmViewPanelSeam.Get();
}

// The display name of the first key bound to a key action, or the action's own name.
const TextCoded *KeyName(u32 action) {
    if (const wchar *name = Hud().gmKeyActionGetName(action)) return name;
    return ConstKeyGetDisplayName(action);
}

// Turns plain text into coded text by making it parameter 7 of a text that consists of that
// parameter alone. Plain strings have to pass through here before they are joined with or nested
// in coded text.
const TextCoded *Literal(const wchar *text) {
    return TextEncode(TEXT_LITERAL, {TextParamText(7, text)});
}

// An agent's name as chat shows it: text 3 for an agent nobody knows.
const TextCoded *AgentName(u32 agentId) {
    if (const wchar *name = CharCliAgentGetName(agentId)) return name;
    return TextEncodeId(TEXT_UNKNOWN_AGENT);
}

// A hero's name: its custom name as literal text when it has one, else its agent's name.
const TextCoded *HeroName(const CharHeroActivation &hero) {
    if (const CharHeroData *data = CharCliHeroDataGet(hero.hero))
        if (data->name[0]) return Literal(data->name);
    return AgentName(hero.agent);
}

// Nests two coded texts in one line on the hero channel: the hero's name as parameter 10 and the
// notice as parameter 11.
void WriteHeroLine(const CharHeroActivation &hero, const TextCoded *text) {
    GmViewWriteChat(CHANNEL_HERO, TextEncode(TEXT_HERO_LINE,
                                             {TextParamCoded(10, HeroName(hero)), TextParamCoded(11, text)}));
}

// The flag argument may hold several bits; one of them being set is enough. In a map of another
// kind the answer is false whatever the flags are.
bool InGameMapWith(u32 missionFlag) {
    return GmViewMapKind() == MISSION_MAP_GAME && (GmViewMissionFlags() & missionFlag);
}

void Hero16Notice(const CharHeroActivation &hero) {
    if (hero.hero == 16 && (GmViewMissionFlags() & 0x40000))
        GmViewWriteChat(CHANNEL_NOTICE, TextEncode(TEXT_HERO_16_NOTICE,
                                                   {TextParamCoded(10, TextEncodeId(TEXT_HERO_16_BODY))}));
}

// Creates a frame attached to an agent, with hud as the index of its procedure and a layer of 0
// meaning that the layer is left alone. It returns 0 when no frame was made. Some callers pass the
// address of a local record as data, so the procedure has to take what it needs while FrameCreate
// runs and must not keep the pointer.
u32 CreateAgentChild(u32 frame, u32 range, u32 agentId, u32 hud, u32 style, i32 layer, const void *data) {
    // Agent ids come from the server: an id without room in the agent-keyed range attaches no frame.
    if (agentId >= AGENT_CODE_LIMIT) return 0;
    const u32 child = FrameCreate(frame, style, GmViewAgentCode(range, agentId), Hud().hudProcs[hud],
                                  (void *)data, nullptr);
    if (child && layer) FrameSetLayer(child, layer);
    return child;
}

// The limit matters here as much as at creation: float range 0x1000000 plus an id of 0x1000005
// would give 0x2000005, the speech bubble of agent 5, and the wrong frame would go.
void DestroyAgentChildren(u32 frame, u32 range, u32 agentId) {
    if (agentId < AGENT_CODE_LIMIT) GmViewDestroyChildren(frame, range + agentId);
}

// A player number of 0 means that the agent is not a player, and then there is no party tag to
// show.
void ShowPartyTagOfAgent(u32 frame, u32 agentId) {
    if (const u32 player = AvGetPlayerNumber(agentId)) GmViewShowPartyTag(frame, player);
}

void OnSelectionChanged(u32 frame, const GameMsgAgentSelection &msg) {
    // The button is hidden for the logic reason alone, so this does not disturb a hiding for a
    // cinematic, the world map or the user's customisation.
    GmViewSetControlHidden(frame, CONTROL_BTN_TRADE, GmViewCanTradeWith(msg.shown), SHOW_TYPE_LOGIC);
    if (msg.shownChanged) {
        // The hover moves to the newly shown agent, and the mouse-moved flag is dropped along with
        // it.
        GmViewGetState().flags &= ~GMVIEW_FLAG_MOUSE_MOVED;
        AvSetHoverAgent(msg.shown);
    }
    // A change of the manual selection clears the camera's target; a change of the shown agent
    // alone leaves it.
    if (msg.manualChanged) GmCamSetTarget(0);
    // In examine mode each selection of an agent sends the examine command. The game master state
    // is asked again here instead of relying on the flag, and a cleared selection (0) sends
    // nothing.
    if ((GmViewGetState().flags & GMVIEW_FLAG_EXAMINE) && g_missionCliSeam.Get()->missionCliIsGameMaster() &&
        msg.shown)
        GmViewExamineTarget(msg.shown);
}

// The selection is made and reported to the party before the interaction starts. An agent that
// fails validation is not selected and is reported with player number 0, because its number may
// not be asked for. The kind is a mask of the GMVIEW_SELECT flags: 6, for example, is due-to-click
// plus no-interact, so the camera's select timer is reset and nothing more happens.
void OnViewTarget(const UiMsgInteractAgent &msg) {
    if (AvValidate(msg.agentId)) AvSelectAgent(msg.agentId);
    GmViewSendPartySelection(msg.agentId, AvValidate(msg.agentId) ? AvGetPlayerNumber(msg.agentId) : 0);
    if (msg.kind & GMVIEW_SELECT_DUE_TO_CLICK) GmCamResetSelectTimer();
    if (!(msg.kind & GMVIEW_SELECT_NO_INTERACT)) GmViewInteract(msg.agentId, 0, msg.kind);
}

// The counterpart of OnCinematicEnded. Camera mode, emote registration, hidden controls and
// suspended agents are each undone there, so a step added to one of the two usually needs its
// opposite in the other.
void OnCinematicStarted(u32 frame) {
    GmViewState &view = GmViewGetState();
    // The letterbox changes the layout, so the frame positions are worked out again, but only when
    // the flag was really set.
    if (view.flags & GMVIEW_FLAG_LETTERBOX) {
        view.flags &= ~GMVIEW_FLAG_LETTERBOX;
        FrameUpdatePositions();
    }
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    // Without the registration no emote reaches the view, so no new emote bubble opens over the
    // cinematic. OnCinematicEnded registers the message again.
    FrameUnregisterMessage(frame, UI_MSG_CHAR_EMOTE);
    Hud().walkClearAuto();
    // The controls are hidden for the cinematic reason only. When that reason is lifted, a child
    // that is also hidden for another one stays hidden.
    GmViewHideControls(frame, SHOW_TYPE_CINEMATIC, false);
    AvSuspendAgents();
    Hud().labelClearAll();
}

void OnCinematicEnded(u32 frame) {
    GmViewState &view = GmViewGetState();
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    FrameRegisterMessage(frame, UI_MSG_CHAR_EMOTE);
    GmViewHideControls(frame, SHOW_TYPE_CINEMATIC, true);
    // The flag makes this happen once: the first cinematic to end shows the match display, and
    // later ones find the flag set.
    if (!(view.flags & GMVIEW_FLAG_MATCH_SHOWN)) {
        Hud().matchShow(frame);
        view.flags |= GMVIEW_FLAG_MATCH_SHOWN;
    }
    AvResumeAgents();
    // Shows the map name after the opening cinematic and clears the flag, so a later cinematic
    // does not repeat it. While the label still waits for the guild, the flag is cleared all the
    // same but the name is not shown here.
    if (view.flags & GMVIEW_FLAG_CINEMATIC_START) {
        view.flags &= ~GMVIEW_FLAG_CINEMATIC_START;
        if (!(view.flags & GMVIEW_FLAG_LABEL_WAITS_GUILD)) Hud().labelShowMapName(frame);
    }
}

void OnScreenEffect(const GameMsgScreenEffect &msg) {
    if (!PostProcIsInitialized()) return;
    // Level 0 ends the effect. A level that is not a finite number is treated the same way, since
    // it would otherwise spread into every product below.
    if (msg.level == 0 || !std::isfinite(msg.level)) {
        PostProcFadeOut(1.0f);
        return;
    }
    // Rows come from the server: an unknown row has no preset.
    if (msg.value >= std::size(s_effects)) return;
    const ScreenEffect &e = s_effects[msg.value];
    // Row 0 follows the level directly, the other rows follow its square and so come in more
    // gently: level 0.5 gives a strength of 0.5 for row 0 and 0.25 for the rest.
    const f32 s = msg.value == 0 ? msg.level : msg.level * msg.level;
    // The second blur value is a factor whose neutral point is 1, so only its distance from 1 is
    // scaled. Row 1 at level 0.5 has strength 0.25, which gives 0.8 * 0.25 = 0.2 and 0.02 * 0.25 +
    // 1 = 1.005.
    PostProcSetMotionBlur(e.blurA * s, (e.blurB - 1) * s + 1);
    PostProcSetColorTint(e.tint * s, e.color, 1.0f);
    PostProcSetDistort(e.amplitude * s, e.frequency, e.time);
    PostProcFadeIn(1.0f);
}

// Shakes the camera with a strength that falls by 0.0032 for each unit of distance. Strength 1 at
// distance 100 leaves 0.68, and from 312.5 on nothing is left and no shake starts. The strength
// and duration come straight from message bits, so infinities and NaN are stopped here for both
// callers.
void SpeechCue(f32 strength, f32 duration, f32 distance) {
    const f32 value = strength - 0.0032f * distance;
    if (value > 0 && std::isfinite(value) && std::isfinite(duration)) GmCamStartJitter(value, duration);
}

// The first two words of the message are the bits of floats, strength and duration, and the third
// is the agent the cue comes from. The distance is taken in three dimensions from the viewed
// agent, and the cue is dropped when either agent is unknown or has no position.
void OnSpeechCue(const GameMsgWords &msg) {
    GrVec3 a, b;
    const u32 viewAgent = AvGetViewAgent();
    if (!AvValidate(viewAgent) || !AvValidate(msg.word[2])) return;
    if (!AvGetAgentPosition(&a, viewAgent) || !AvGetAgentPosition(&b, msg.word[2])) return;
    f32 strength, duration;
    // Copies the bits instead of casting: a value cast would convert the integer to a number, and
    // reading through a float pointer would break the aliasing rules.
    memcpy(&strength, &msg.word[0], 4);
    memcpy(&duration, &msg.word[1], 4);
    SpeechCue(strength, duration,
              std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
}

// Like OnSpeechCue, but the source is a point in the message, and the distance is measured in the
// x-y plane so that height does not count.
void OnPositionCue(const GameMsgPositionCue &msg) {
    GrVec3 a;
    if (!AvValidate(AvGetViewAgent()) || !AvGetAgentPosition(&a, AvGetViewAgent())) return;
    f32 strength, duration;
    memcpy(&strength, &msg.a, 4);
    memcpy(&duration, &msg.b, 4);
    SpeechCue(strength, duration, std::sqrt((a.x - msg.x) * (a.x - msg.x) + (a.y - msg.y) * (a.y - msg.y)));
}

void OnCharSpeech(u32 frame, const GameMsgCharSpeech &msg) {
    // A nonzero value selects the first dialogue frame and 0 the second. The same test picks the
    // style of the queue entry below, 0 or 4096, so the two must stay in step.
    const u32 code = msg.value ? CONTROL_NPC_DIALOGUE1 : CONTROL_NPC_DIALOGUE2;
    const u32 dialogue = FrameGetChild(frame, code);
    // Observers have no dialogue frames: their speech goes to chat like a hidden frame's.
    if ((GmViewGetState().hidden[code] & (1u << SHOW_TYPE_CUSTOMIZE)) || !dialogue) {
        // Speech that has no frame to go to becomes a named line on the hero channel. Only the
        // user's own hiding leads here; a frame hidden for a cinematic or the world map still gets
        // its entry.
        UiMsgChatMessage chat{CHANNEL_HERO, msg.text, msg.name, nullptr, 0};
        FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE_NAMED, &chat, nullptr);
        return;
    }
    // The entry and the message it points to live only until this call returns, so the queue may
    // not hold on to either pointer.
    GmViewQueueEntry entry{msg.value ? 0u : 4096u, msg.agent, Hud().hudProcs[GMVIEW_HUD_AGENT_DIALOGUE],
                           &msg};
    FrameSendMessage(dialogue, QUEUE_MSG_ADD, &entry, nullptr);
}

// A name tag's record from the agent view's label: its words in the tag's order. The label has no
// description line (its extra words carry none), so the tag shows the name alone.
GmViewNameTag NameTag(const GameMsgAgentLabel &label) {
    // The fields are filled by position, so their order must match GmViewNameTag. The caption is
    // referred to and not copied, which makes the record good only as long as the label message it
    // was built from.
    return {label.agent,   label.always[0],       label.always[1], (const wchar *)label.caption,
            label.style,   label.color,           label.further,   label.hover,
            nullptr,       label.extra[1],        label.extra[2]};
}

void OnChatNamed(u32 frame, const UiMsgChatMessage &msg) {
    (void)frame;
    (void)msg;
    // The sender is named, not an agent: a bubble needs the agent, which only the player form carries.
}

void OnChatPlayer(u32 frame, const UiMsgChatMessage &msg) {
    // Of the channels only 1, 3 and 11 open a bubble over the speaker.
    if (msg.channel != 3 && msg.channel != 1 && msg.channel != 11) return;
    if (InGameMapWith(0x40000)) return;
    const u32 agent = CharCliPlayerGetAgent(msg.playerId);
    // A player without an agent in this map gets no bubble. The bubble lasts 3000 ms like an
    // emote's, but with flag 1 where the emote has 0.
    if (agent) GmViewShowSpeech(frame, {agent, msg.text, 3000, 1});
}

void OnUnlockValue(const UiMsgAccountValue &msg) {
    // The feature comes from the server: one outside the table is dropped.
    if (msg.key >= ACCOUNT_FEATURES) return;
    // Several checks can end this quietly: a feature that maps to type 5 has no notice, and
    // neither has a type whose count is 0. Despite its name, UiAccountFeatureGetMax supplies a
    // text id here, the text that names what is counted.
    const u32 type = UiAccountFeatureToUnlockType(msg.key);
    if (type == 5) return;
    const u32 count = UiAccountFeatureGetCount(type);
    if (!count) return;
    GmViewWriteChat(
        CHANNEL_NOTICE,
        TextEncode(TEXT_UNLOCK_COUNT, {TextParamNumber(1, count),
                                       TextParamCoded(10, TextEncodeId(UiAccountFeatureGetMax(type)))}));
}

// Writes one chat line of the form agent, verb, skill, with msg.a as the agent and msg.b as the
// skill. The message id minus the first of the five gives the verb: 0x10000026 - 0x10000023 = 3,
// \" was interrupted while using \". An id outside the five would read past the table, so the
// caller must pass no other.
void OnSkillLog(u32 msgId, const GameMsgPair &msg) {
    static const wchar *const s_verbs[] = {u" canceled ", u" executed ", u" used ",
                                           u" was interrupted while using ", u" is warming up "};
    // A skill id without a record is shown with the same text as an unknown agent, so the line is
    // still written.
    const ConstSkill *skill = ConstSkillGet(msg.b);
    const TextCoded *skillName = skill ? TextEncodeId(skill->nameText) : TextEncodeId(TEXT_UNKNOWN_AGENT);
    const TextCoded *line = TextConcat(
        TextConcat(AgentName(msg.a), Literal(s_verbs[msgId - UI_MSG_VIEW_SKILL_ACTIVATE])), skillName);
    UiMsgChatMessage chat{5, line, nullptr, nullptr, 0};
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &chat, nullptr);
}

void OnPrefFlag(u32 frame, const PrefFlagChanged &msg) {
    GmViewState &view = GmViewGetState();
    // Sets or clears a view flag. The click preferences are stored inverted: the view keeps
    // NO_CLICK_ACT and NO_CLICK_WALK, so a preference value of 1 clears the flag and 0 sets it.
    auto set = [&](u32 flag, bool on) { view.flags = on ? (view.flags | flag) : (view.flags & ~flag); };
    switch (msg.pref) {
    case GMVIEW_PREF_SKILL_TEXT:
    case GMVIEW_PREF_AUTO_TARGET_A:
    case GMVIEW_PREF_AUTO_TARGET_B:
    case GMVIEW_PREF_FULL_DETAIL: GmViewApplyAgentViewPref(msg.pref); break;
    case GMVIEW_PREF_CLICK_ACT: set(GMVIEW_FLAG_NO_CLICK_ACT, !msg.value); break;
    case GMVIEW_PREF_CAMERA_INVERT: GmCamSetInvertY(msg.value); break;
    case GMVIEW_PREF_CLICK_WALK: set(GMVIEW_FLAG_NO_CLICK_WALK, !msg.value); break;
    case GMVIEW_PREF_HIGHLIGHT_FILTER_B: GmViewApplyHighlightB(); break;
    case GMVIEW_PREF_WALKING: Hud().walkSetEnabled(msg.value); break;
    // Both highlight preferences end in GmViewApplyHighlightA. The flag is stored before the call,
    // so that a look at the view's flags from there finds the new value.
    case GMVIEW_PREF_HIGHLIGHT_A:
        set(GMVIEW_FLAG_HIGHLIGHT_A, msg.value != 0);
        GmViewApplyHighlightA();
        break;
    case GMVIEW_PREF_HIGHLIGHT_B:
        set(GMVIEW_FLAG_HIGHLIGHT_B, msg.value != 0);
        GmViewApplyHighlightA();
        break;
    default: break;
    }
    (void)frame;
}

void OnCoreAction(u32 frame, u32 agentId) {
    // The agent comes from a panel that saw it; one gone meanwhile is dropped rather than asserted.
    if (!AvValidate(agentId)) return;
    // With a trade window open, the chosen agent is compared with the present partner. The same
    // player only makes the window react again; a different one closes it and cancels the trade.
    // An agent that is not a player leaves an open trade alone.
    const u32 trade = DialogGetFrame(frame, DLG_TRADE);
    if (!trade) return RequestTrade(agentId);
    const u32 player = AvGetPlayerNumber(agentId);
    if (!player) return;
    // Starts at 0 because a window that gives no answer leaves it so. The player number is known
    // to be nonzero by now, and the two then count as different.
    u32 partner = 0;
    FrameSendMessage(trade, TRADE_MSG_GET_PARTNER, nullptr, &partner);
    if (partner != player) {
        // The window goes before the cancellation, so it is no longer there when the trade ends.
        FrameDestroy(trade);
        TradeCliCancel();
        RequestTrade(agentId);
    } else {
        FrameSendMessage(trade, TRADE_MSG_PARTNER_AGAIN, nullptr, nullptr);
    }
}

void GmViewExamineTarget(u32 agentId) {
    // 32 characters are enough: the command with its space takes 10, the largest u32 takes 10
    // digits and the terminator 1, which makes 21.
    wchar line[32];
    StrPrintf(line, std::size(line), u"/.examine %u", agentId);
    g_uiCommCliSeam.Get()->commCliSendChat(line, 0);
}

// The character client has no trade request yet: a core action toward another player only ends the trade
// with someone else.
void RequestTrade(u32) {}

// The party the player is in, as the party tag shows it: 1 the own party, 2 another one.
bool PlayerPartyKind(u32 playerId, u32 *kind) {
    // The lookup needs an own party, so an id of 0 skips it. When the function returns false it
    // leaves kind untouched, and callers may read kind only after true.
    const u32 own = PartyCliGetMyPartyId();
    if (own && PartyCliFindPlayer(own, playerId, nullptr)) {
        *kind = 1;
        return true;
    }
    return false;
}

// A hero without any skill on its bar, or without a weapon, in a game map: the keys that open the panels
// that fix it.
void WarnHeroSetup(const CharHeroActivation &hero) {
    if (GmViewMapKind() != MISSION_MAP_GAME) return;
    bool anySkill = false;
    for (u32 key = 0; key < 8 && !anySkill; ++key) {
        // Both start at 0 for every key, so a key for which the lookup writes nothing counts as
        // empty. The loop stops at the first skill found, since one is enough to prevent the
        // warning.
        u32 skill = 0, copy = 0;
        CharCliSkillHotkeyGet(hero.agent, key, &skill, &copy);
        anySkill = skill != 0;
    }
    if (!anySkill)
        WriteHeroLine(hero, TextEncode(TEXT_NO_SKILLS, {TextParamCoded(10, KeyName(KEY_DECK_BUILDER))}));
    bool visible = false;
    // A hero whose inventory id is 0 gets no weapon warning, because there is nothing to look in.
    // Equipment slot 0 is the one tested; the visible output is required by the call and not used.
    if (hero.inventoryId &&
        !g_uiItemCliSeam.Get()->itemCliInventoryGetEquipped(hero.inventoryId, 0, &visible))
        WriteHeroLine(hero, TextEncode(TEXT_NO_WEAPON, {TextParamCoded(10, KeyName(KEY_INVENTORY))}));
}

void GuildInviteNotice(const GuildInvite &invite) {
    // The kind is used as an index into the three texts below, so a larger one has to be dropped
    // first.
    if (invite.kind > 2) return;
    const TextCoded *text =
        invite.kind == 0 ? TextEncode(TEXT_GUILD_INVITE[0], {TextParamText(7, invite.guildName)})
                         : TextEncode(TEXT_GUILD_INVITE[invite.kind], {TextParamText(7, invite.inviterName),
                                                                       TextParamText(8, invite.guildName)});
    GmViewWriteChat(CHANNEL_NOTICE, text);
}

void QuestBanner(u32 questId) {
    if (CharCliQuestEnum(0) < 0) return;
    CharQuestInfo info{};
    bool known = false;
    // The cursor is the quest id itself, and each search resumes one past the last hit until a
    // negative value ends it. With quests 3 and 7 the loop sees 3, goes on from 4, sees 7, goes on
    // from 8 and stops.
    for (i32 cursor = CharCliQuestEnum(0); cursor >= 0; cursor = CharCliQuestEnum((u32)cursor + 1))
        if ((u32)cursor == questId) known = true;
    // Details are asked for only when the quest is in the list, and a quest whose name is still
    // missing or empty shows no banner.
    if (!known) return;
    CharCliQuestGetInfo(questId, &info);
    if (!info.name || !info.name[0]) return;
    UiMsgTextPointer banner{TextEncode(TEXT_QUEST_BANNER, {TextParamCoded(10, info.name)})};
    FrameBroadcastMessage(UI_MSG_SHOW_BANNER_TEXT, &banner, nullptr);
}

} // namespace

// Takes the value from the stored preferences and not from a change message, so it can also be
// called when nothing has just changed. A preference other than these four has no effect here.
void GmViewApplyAgentViewPref(u32 pref) {
    const u32 value = PrefGetFlag(pref);
    if (pref == GMVIEW_PREF_AUTO_TARGET_A) AvSetAutoTargetPrefA(value);
    if (pref == GMVIEW_PREF_AUTO_TARGET_B) AvSetAutoTargetPrefB(value);
    if (pref == GMVIEW_PREF_SKILL_TEXT) AvSetSkillTextPref(value);
    if (pref == GMVIEW_PREF_FULL_DETAIL) AvSetFullDetailPref(value);
}

void GmViewRegisterMessages(u32 frame) {
    for (u16 low : s_messages) {
        // The loop variable is a copy, so replacing the 0 does not alter the table, and the mode
        // is looked up anew at each registration.
        if (!low) low = GmViewIsObserving() ? 0x129 : 0x112;
        FrameRegisterMessage(frame, UI_MSG_FIRST + low);
    }
    // These come from the frame system rather than from the broadcast list, and GmViewOnMessage
    // has no case for them.
    FrameRegisterMessage(frame, FRAME_MSG_TICK);
    FrameRegisterMessage(frame, FRAME_MSG_UPDATE);
    FrameRegisterMessage(frame, FRAME_MSG_RENDER);
    FrameRegisterMessage(frame, FRAME_MSG_KEY_REMAP);
}

void GmViewShowSpeech(u32 frame, const GmViewSpeech &speech) {
    if (speech.agentId >= AGENT_CODE_LIMIT) return;
    // The old bubble goes first, so a new line replaces the previous one instead of lying over it.
    DestroyAgentChildren(frame, CONTROL_AGENT_SPEECH, speech.agentId);
    CreateAgentChild(frame, CONTROL_AGENT_SPEECH, speech.agentId, GMVIEW_HUD_SPEECH, 0, -7, &speech);
}

void GmViewShowPartyTag(u32 frame, u32 playerId) {
    // Party tags exist only in outposts, and not in world 1, in map types 13 and 19 or under
    // either of the mission flags in 0x80010. The function returns before it touches a tag in
    // those cases.
    if (GmViewMapKind() != MISSION_MAP_OUTPOST || GmViewMapWorld() == 1) return;
    const u32 type = GmViewMapType();
    if (type == 13 || type == 19 || (GmViewMissionFlags() & 0x80010)) return;
    const u32 agent = CharCliPlayerGetAgent(playerId);
    if (!agent || agent >= AGENT_CODE_LIMIT) return;
    // The old tag is removed before the tests below, which may end the function without a new one.
    // That order is what takes the tag away from a player who is no longer in the party.
    DestroyAgentChildren(frame, CONTROL_AGENT_PARTY_TAG, agent);
    if (!AvValidate(agent) || playerId == g_missionCliSeam.Get()->missionCliGetPlayerId()) return;
    u32 kind = 0;
    if (!PlayerPartyKind(playerId, &kind)) return;
    const u32 record[3] = {playerId, kind, kind == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu};
    CreateAgentChild(frame, CONTROL_AGENT_PARTY_TAG, agent, GMVIEW_HUD_PARTY_TAG, 256, -7, record);
}

void GmViewWarnAttributePoints(const CharHeroActivation &hero) {
    // A hero whose attributes the server has not sent yet has nothing to warn about.
    if (!CharCliAttribStateExists(hero.agent)) return;
    // The warning needs more than 9 unspent points and more than half of the total. With a total
    // of 30, 15 points are quiet and 16 warn; with a total of 12, 10 points warn but 9 do not. The
    // first test also keeps negative counts away from the conversion to unsigned.
    const i32 unspent = CharCliAgentGetAttributePoints(hero.agent);
    const i32 total = CharCliAgentGetAttributePointsTotal(hero.agent);
    if (unspent > 9 && unspent > total / 2)
        WriteHeroLine(hero,
                      TextEncode(TEXT_ATTRIBUTE_POINTS, {TextParamNumber(1, (u32)unspent),
                                                         TextParamCoded(10, KeyName(KEY_DECK_BUILDER))}));
}

void GmViewCreateNotices(u32 frame) {
    (void)frame;
    // Guild invitations are announced in outposts only, one line for each kind that has a count
    // above 0. The heroes below are gone through in every kind of map, and their checks decide for
    // themselves whether the map matters.
    if (GmViewMapKind() == MISSION_MAP_OUTPOST)
        for (u32 i = 0; i < 3; ++i)
            if (const u32 count = GuildCliInviteGetCount(GUILD_INVITE_NOTICE_KINDS[i]))
                GmViewWriteChat(CHANNEL_NOTICE,
                                TextEncode(TEXT_GUILD_INVITE_COUNT[i], {TextParamNumber(1, count)}));
    // The enumeration keeps its place in the cursor, so it must start at 0 and be left alone
    // between calls. A null result ends the loop.
    u32 cursor = 0;
    while (const CharHeroActivation *hero = CharCliHeroEnum(&cursor)) {
        GmViewWarnAttributePoints(*hero);
        WarnHeroSetup(*hero);
        Hero16Notice(*hero);
    }
}

namespace {

// The presence notices of a friend whose status changed: came online (from offline), went offline (from a
// known status other than offline).
void OnFriendStatus(const GameMsgFriendStatus &msg) {
    // The entry already holds the new status, while the message carries the previous one. So
    // message 0 with a nonzero entry means that the friend came online. A friend whose previous
    // status was unknown gives no offline notice.
    const FriendData *entry = msg.entry;
    // Both the entry and the message must name the friend category, so an entry in any other
    // category causes no notice.
    if (!entry || entry->category != FRIEND_CATEGORY_FRIEND || msg.category != FRIEND_CATEGORY_FRIEND) return;
    if (!entry->friendName[0] || !entry->characterName[0]) return;
    if (msg.status == 0 && entry->status != 0)
        Hud().personSetFriendNameAlt(entry->friendName, entry->characterName);
    else if (entry->status == 0 && msg.status != 0 && msg.status != FRIEND_STATUS_UNKNOWN)
        Hud().personSetFriendName(entry->friendName, entry->characterName);
}

// A hero of the player left the own party: its commander closes and its slot is freed (by the hero its agent
// stood for, or by rebuilding the slots when the agent is no longer known).
void OnPartyHeroRemoved(const UiMsgPartyHeroRemoved &msg) {
    if (msg.partyId != 0 || msg.storedOwnerPlayerId != MissionCliGetPlayerId()) return;
    // The message names only the agent, while the commander slots go by hero id, so the player's
    // hero data is searched for the agent to find the id.
    u32 cursor = 0;
    while (const CharHeroData *hero = CharCliHeroDataEnum(&cursor)) {
        if (hero->agent != msg.heroAgentId) continue;
        u32 heroId = hero->hero;
        // The commander is told to close before its slot is given up.
        FrameBroadcastMessage(UI_MSG_CLOSE_AGENT_COMMANDER, &heroId, nullptr);
        Hud().heroCommanderRemove(heroId);
        return;
    }
    Hud().heroCommanderRefresh();
}

// The own party began: the other players are remembered as met, the party window shows the new party and the
// hero commanders follow it.
void OnPartyStarted(u32 frame) {
    const u32 local = MissionCliGetPlayerId();
    for (u32 i = 0; i < PartyCliGetPlayerCount(0); ++i)
        if (const PartyPlayer *player = PartyCliGetPlayer(0, i))
            if (player->playerId != local) GmRememberPlayer(player->playerId, GM_REMEMBER_PARTY);
    // The window is destroyed and then shown again, so that it is built from the new party and
    // does not keep the rows of the old one.
    GmViewDestroyChild(frame, CONTROL_PARTY_MAIN);
    GmViewShowPartyWindow(frame, true);
    Hud().heroCommanderRefresh();
}

} // namespace

// Sorts each message to its handler and returns true once it is dealt with; the result is 0 in
// every case. The form of data depends on the id: a pointer to a record, a pointer to a single
// u32, or the value itself, which is read with Word. A cast that does not fit the sender's form
// reads stray memory.
bool GmViewOnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) {
    const u32 frame = hdr.frameId;
    *result = 0;
    switch (hdr.msgId) {
    // Friends coming online and going offline; the player's heroes joining and leaving the own party.
    case UI_MSG_FRIEND_STATUS_CHANGED: OnFriendStatus(*(const GameMsgFriendStatus *)data); return true;
    case UI_MSG_PARTY_HERO_ADDED: {
        const UiMsgPartyHero &added = *(const UiMsgPartyHero *)data;
        if (!added.hero) return true;
        // The skill lists learn the attributes of the player's own hero; a hero whose agent is not active yet
        // is learnt when the party is refreshed.
        GmCtlSkListPlayerAgent record{added.hero->agentId, added.hero->ownerPlayerId};
        // The skill lists have a fixed number of user slots, so an agent without a valid slot
        // index is not passed on.
        if (record.agentId &&
            SkillListContext::UserIndex(record.agentId) < SkillListContext::SKILL_LIST_USERS)
            GmCtlSkListContextOnPlayerAgent(&record);
        // Party id 0 stands for the own party here. The commander is added only for a hero in that
        // party whose owner is the local player, the same condition under which OnPartyHeroRemoved
        // takes it away.
        if (added.partyId == 0 && added.hero->ownerPlayerId == MissionCliGetPlayerId())
            Hud().heroCommanderAdd(added.hero->heroId);
        return true;
    }
    case UI_MSG_PARTY_HERO_REMOVED: OnPartyHeroRemoved(*(const UiMsgPartyHeroRemoved *)data); return true;
    case UI_MSG_PARTY_CLIENT_STARTED: OnPartyStarted(frame); return true;
    case UI_MSG_PARTY_PLAYER_JOINED: {
        // A player who joins the own party in the world is remembered as met.
        const UiMsgPartyPlayer &joined = *(const UiMsgPartyPlayer *)data;
        // Each step falls back to 0, so a message without a player, or a player without an agent
        // in this map, is passed over. The player's own agent is left out too.
        const u32 player = joined.player ? joined.player->playerId : 0;
        const u32 agent = player ? CharCliPlayerGetAgent(player) : 0;
        if (agent && agent != GmViewControlledAgent()) GmRememberPlayer(player, GM_REMEMBER_PARTY);
        return true;
    }
    // Agents and their attached frames.
    case UI_MSG_AGENT_CHAR_CREATED: ShowPartyTagOfAgent(frame, Word(data)); return true;
    // This message carries a player number, whereas the one for a created character carries an
    // agent id that must be translated first.
    case UI_MSG_OBSERVER_CHAR_CHANGED: GmViewShowPartyTag(frame, Word(data)); return true;
    case UI_MSG_AGENT_CHAR_REMOVED: GmCamClearSubject(Word(data)); return true;
    case UI_MSG_AGENT_STATUS_FLAGS: {
        const u32 *words = (const u32 *)data;
        // The first word is the agent and the third holds flags. Only with the top bit set is the
        // message handed on unchanged to the agent's name tag, if there is one.
        if (words[0] < AGENT_CODE_LIMIT && (words[2] & 0x80000000u))
            if (const u32 tag = FrameGetChild(frame, CONTROL_AGENT_NAME_TAG + words[0]))
                FrameSendMessage(tag, hdr.msgId, data, nullptr);
        return true;
    }
    // Unlike speech bubbles, floats do not remove their predecessors, so several frames can share
    // one agent's code at the same time.
    case UI_MSG_AGENT_FLOAT_NUMBER:
        CreateAgentChild(frame, CONTROL_AGENT_FLOAT, ((const GameMsgAgentFloatNumber *)data)->agent,
                         GMVIEW_HUD_AGENT_FLOAT, 0, -7, data);
        return true;
    case UI_MSG_AGENT_FLOAT_TEXT:
        CreateAgentChild(frame, CONTROL_AGENT_FLOAT, ((const GameMsgAgentFloat *)data)->agent,
                         GMVIEW_HUD_AGENT_FLOAT_TEXT, 0, -7, data);
        return true;
    case UI_MSG_AGENT_FLOAT_IMAGE:
        CreateAgentChild(frame, CONTROL_AGENT_FLOAT, ((const GameMsgAgentFloat *)data)->agent,
                         GMVIEW_HUD_AGENT_FLOAT_IMAGE, 0, -7, data);
        return true;
    // The three kinds of float share one code per agent, so the removal goes by the agent and
    // cannot tell a number from a text or an image.
    case UI_MSG_FLOAT_GONE_NUMBER:
    case UI_MSG_FLOAT_GONE_TEXT:
    case UI_MSG_FLOAT_GONE_IMAGE: DestroyAgentChildren(frame, CONTROL_AGENT_FLOAT, Word(data)); return true;
    case UI_MSG_CHAR_EMOTE: {
        const GameMsgCharEmote &msg = *(const GameMsgCharEmote *)data;
        GmViewShowSpeech(frame, {msg.agent, msg.text, 3000, 0});
        return true;
    }
    case UI_MSG_VIEW_18: DestroyAgentChildren(frame, CONTROL_AGENT_SPEECH, Word(data)); return true;
    case UI_MSG_AGENT_LABEL_SHOWN: {
        GmViewNameTag tag = NameTag(*(const GameMsgAgentLabel *)data);
        CreateAgentChild(frame, CONTROL_AGENT_NAME_TAG, tag.agentId, GMVIEW_HUD_NAME_TAG, 256, 0, &tag);
        return true;
    }
    case UI_MSG_AGENT_LABEL_REMOVED:
        DestroyAgentChildren(frame, CONTROL_AGENT_NAME_TAG, Word(data));
        return true;
    // An existing tag is updated in place with a fresh record under its own message id. A change
    // for an agent without a tag is dropped, and no tag is created for it.
    case UI_MSG_AGENT_LABEL_CHANGED: {
        GmViewNameTag label = NameTag(*(const GameMsgAgentLabel *)data);
        if (label.agentId < AGENT_CODE_LIMIT)
            if (const u32 tag = FrameGetChild(frame, CONTROL_AGENT_NAME_TAG + label.agentId))
                FrameSendMessage(tag, UI_MSG_AGENT_NAME_TAG, &label, nullptr);
        return true;
    }
    case UI_MSG_CHAT_MESSAGE_NAMED: OnChatNamed(frame, *(const UiMsgChatMessage *)data); return true;
    case UI_MSG_CHAT_MESSAGE_PLAYER: OnChatPlayer(frame, *(const UiMsgChatMessage *)data); return true;
    case UI_MSG_CHAR_SPEECH: OnCharSpeech(frame, *(const GameMsgCharSpeech *)data); return true;
    case UI_MSG_OVERLAY_SHOW: {
        // The view holds one overlay under this code, so the earlier one has to go before the new
        // one is created.
        GmViewDestroyChild(frame, CONTROL_OVERLAY);
        const u32 overlay =
            FrameCreate(frame, 128, CONTROL_OVERLAY, Hud().hudProcs[GMVIEW_HUD_OVERLAY], data, nullptr);
        ASSERTMSG(overlay, "overlay");
        FrameSetLayer(overlay, 1);
        FrameFadeOpacity(overlay, 0.5f, 0, 0.25f, 5);
        return true;
    }
    case UI_MSG_ANIM_MONITOR_SET: {
        u32 monitor = FrameGetChild(frame, CONTROL_ANIM_MONITOR);
        // The monitor is made at the first message and then kept. The form is applied to the view
        // only after that creation, so that it covers the new child as well.
        if (!monitor) {
            monitor = FrameCreate(frame, 0, CONTROL_ANIM_MONITOR, Hud().hudProcs[GMVIEW_HUD_ANIM_MONITOR],
                                  nullptr, u"AnimMonitor");
            FrameApplyForm(frame, u"GmView");
        }
        if (monitor) FrameSendMessage(monitor, hdr.msgId, data, nullptr);
        return true;
    }
    // Selection and interaction.
    case UI_MSG_AGENT_SELECTION_CHANGED:
        OnSelectionChanged(frame, *(const GameMsgAgentSelection *)data);
        return true;
    case UI_MSG_VIEW_TARGET_AGENT: {
        const UiMsgInteractAgent &msg = *(const UiMsgInteractAgent *)data;
        OnViewTarget(msg);
        return true;
    }
    case UI_MSG_VIEW_INTERACT_AGENT: {
        const UiMsgInteractAgent &msg = *(const UiMsgInteractAgent *)data;
        // The field named agentId holds a player number in this message. It is translated for the
        // interaction, and the selection receives both the agent and the player number.
        const u32 agent = CharCliPlayerGetAgent(msg.agentId);
        GmViewSelectPlayer(agent, msg.agentId);
        if (msg.kind & GMVIEW_SELECT_DUE_TO_CLICK) GmCamResetSelectTimer();
        if (!(msg.kind & GMVIEW_SELECT_NO_INTERACT)) GmViewInteract(agent, 0, msg.kind);
        return true;
    }
    case UI_MSG_TABARD_CLICKED: {
        GmViewState &view = GmViewGetState();
        // An agent id pins the hover to that agent. 0 releases the pin but does not change which
        // agent is hovered.
        if (const u32 agent = Word(data)) {
            view.flags |= GMVIEW_FLAG_HOVER_FORCED;
            AvSetHoverAgent(agent);
        } else {
            view.flags &= ~GMVIEW_FLAG_HOVER_FORCED;
        }
        return true;
    }
    case UI_MSG_CORE_ACTION: OnCoreAction(frame, *(const u32 *)data); return true;
    case UI_MSG_QUERY_SUPPRESSING_ACTIONS:
        ASSERTMSG(out, "suppressingActions");
        *(u32 *)out = (GmViewGetState().flags & GMVIEW_FLAG_CALL_ONLY) ? 1 : 0;
        return true;
    // The message's own data is not used: the command goes to the current target, and without a
    // target nothing is sent.
    case UI_MSG_EXAMINE_AGENT:
        if (g_missionCliSeam.Get()->missionCliIsGameMaster() && AvGetTarget())
            GmViewExamineTarget(AvGetTarget());
        return true;
    case UI_MSG_TOGGLE_EXAMINE_MODE:
        if (g_missionCliSeam.Get()->missionCliIsGameMaster()) {
            GmViewGetState().flags ^= GMVIEW_FLAG_EXAMINE;
            const bool on = (GmViewGetState().flags & GMVIEW_FLAG_EXAMINE) != 0;
            GmViewWriteChat(CHANNEL_NOTICE,
                            Literal(on ? u"Examine mode enabled." : u"Examine mode disabled."));
        }
        return true;
    // Camera, cinematics and screen effects.
    case UI_MSG_VIEW_AGENT_SET: GmCamSetSubject(Word(data)); return true;
    case UI_MSG_VIEW_MARKER_SET: GmCamSetSubjectMarker(*(const u32 *)data); return true;
    // A question answered through the message: each of its three pointers may be null, and only
    // those that are set are filled in.
    case UI_MSG_CINEMATIC_CAMERA: {
        const UiMsgCinematicCamera &msg = *(const UiMsgCinematicCamera *)data;
        MathVec3 position, target;
        f32 fov = 0;
        GmCamGetView(&position, &target, &fov);
        if (msg.position)
            msg.position[0] = position.x, msg.position[1] = position.y, msg.position[2] = position.z;
        if (msg.lookAt) msg.lookAt[0] = target.x, msg.lookAt[1] = target.y, msg.lookAt[2] = target.z;
        if (msg.fov) *msg.fov = fov;
        return true;
    }
    // In spite of the name, the distance is passed as the strength of a camera jitter and the
    // seconds as its duration, the same call that SpeechCue makes.
    case UI_MSG_CAMERA_SET_DISTANCE: {
        const UiMsgCameraSetDistance &msg = *(const UiMsgCameraSetDistance *)data;
        if (std::isfinite(msg.distance) && std::isfinite(msg.seconds))
            GmCamStartJitter(msg.distance, msg.seconds);
        return true;
    }
    case UI_MSG_CAMERA_SHAKE: {
        const UiMsgCameraShake &msg = *(const UiMsgCameraShake *)data;
        if (std::isfinite(msg.amount) && std::isfinite(msg.scale) && std::isfinite(msg.seconds))
            GmCamShake(msg.amount, msg.scale, msg.seconds);
        return true;
    }
    case UI_MSG_AGENT_SPEECH_CUE: OnSpeechCue(*(const GameMsgWords *)data); return true;
    case UI_MSG_AGENT_POSITION_CUE: OnPositionCue(*(const GameMsgPositionCue *)data); return true;
    case UI_MSG_BUFF_TARGET_ADDED: {
        const BuffTargetAdded &msg = *(const BuffTargetAdded *)data;
        // Only a buff on the controlled agent changes the camera; buffs on others are ignored
        // here.
        if (msg.buff && msg.agent && msg.agent == GmViewControlledAgent())
            GmCamAddSkillEffect({msg.buff->skill, msg.buff->value, msg.buff->buffId});
        return true;
    }
    // The removal is passed to the camera without the agent test made when a buff is added, so the
    // camera also hears of effects it never received.
    case UI_MSG_BUFF_TARGET_REMOVED: GmCamRemoveSkillEffect(Word(data)); return true;
    case UI_MSG_CINEMATIC_STARTED: OnCinematicStarted(frame); return true;
    case UI_MSG_CINEMATIC_ENDED: OnCinematicEnded(frame); return true;
    // Death and revival switch the same camera mode on and off. An observer gets the camera change
    // but neither the screen fade nor the sound.
    case UI_MSG_PLAYER_DIED:
        GmCamSetMode(GMCAM_MODE_DEATH, 1);
        if (!GmViewIsObserving()) {
            PostProcFadeIn(4.0f);
            PostProcSetColorTint(0.0f, 0xFF000000, 0.4f);
            SndPlay(GmViewArchivePath(SOUND_DIED_FILE).path, 0x41);
        }
        return true;
    case UI_MSG_PLAYER_REVIVED:
        GmCamSetMode(GMCAM_MODE_DEATH, 0);
        Hud().walkClearAuto();
        if (!GmViewIsObserving()) {
            PostProcFadeOut(1.0f);
            SndPlay(GmViewArchivePath(SOUND_REVIVED_FILE).path, 0x41);
        }
        return true;
    case UI_MSG_SCREEN_EFFECT_LEVEL: OnScreenEffect(*(const GameMsgScreenEffect *)data); return true;
    case UI_MSG_SHOW_LABEL: Hud().labelShow(frame, 0, data); return true;
    // Chat notices and texts.
    case UI_MSG_ACCOUNT_UNLOCK_VALUE_SET: OnUnlockValue(*(const UiMsgAccountValue *)data); return true;
    case UI_MSG_CHAT_MESSAGE: {
        const UiMsgChatMessage &msg = *(const UiMsgChatMessage *)data;
        // Only the error channel concerns the view, which repeats the line as error text over the
        // game.
        if (msg.channel == CHANNEL_ERROR) GmViewShowErrorText(frame, msg.text);
        return true;
    }
    case UI_MSG_VIEW_SKILL_ACTIVATE:
    case UI_MSG_VIEW_SKILL_ACTIVATE + 1:
    case UI_MSG_VIEW_SKILL_ACTIVATE + 2:
    case UI_MSG_VIEW_SKILL_ACTIVATE + 3:
    case UI_MSG_VIEW_SKILL_ACTIVATE + 4: OnSkillLog(hdr.msgId, *(const GameMsgPair *)data); return true;
    // Makes the same checks for one hero that GmViewCreateNotices makes for all of them, except
    // the one for skills and weapon.
    case UI_MSG_HERO_ACTIVATED: {
        const CharHeroActivation &hero = *(const CharHeroActivation *)data;
        GmViewWarnAttributePoints(hero);
        Hero16Notice(hero);
        return true;
    }
    case UI_MSG_HERO_AI_MODE_CHANGED: {
        // A mode outside the three has no text and is ignored.
        const CharHeroActivation &hero = *(const CharHeroActivation *)data;
        if (hero.aiMode < 3) WriteHeroLine(hero, TextEncodeId(TEXT_AI_MODE[hero.aiMode]));
        return true;
    }
    case UI_MSG_GUILD_INVITE_ADDED: {
        const GuildInvite *invite = ((const UiMsgGuildInvite *)data)->invite;
        ASSERTMSG(invite, "msg.data");
        GuildInviteNotice(*invite);
        return true;
    }
    case UI_MSG_PARTY_MESSAGE_TEXT: {
        const UiMsgPartyNotice &msg = *(const UiMsgPartyNotice *)data;
        if (msg.text) GmViewWriteChat(CHANNEL_ERROR, msg.text);
        return true;
    }
    case UI_MSG_PARTY_TEXT: {
        const UiMsgPartyText &msg = *(const UiMsgPartyText *)data;
        // Needs kind 8, a text and the player being the party's leader. Notice 80 changes only the
        // option handed to the error text, 1 instead of 0.
        if (msg.kind == 8 && msg.codedText && g_uiPartyCliSeam.Get()->partyCliIsLeader())
            UiErrorShowText(frame, CONTROL_PARTY_READY, msg.codedText, msg.notice == 80 ? 1 : 0, 0);
        return true;
    }
    case UI_MSG_QUEST_ADDED: QuestBanner(Word(data)); return true;
    // Other.
    case UI_MSG_CHAR_TEAM_CHANGED: Hud().walkSetAgent(Word(data)); return true;
    case UI_MSG_ATTRIB_PROFESSION_SET:
    case UI_MSG_ATTRIB_CHANGED: {
        const u32 *words = (const u32 *)data;
        GmCtlSkListContextOnAttribute(words[0], words[1]);
        return true;
    }
    case UI_MSG_MISSION_PATHING_RESET:
        // The old keys are given up first, because GmViewRegisterKeys registers the whole set
        // again.
        FrameUnregisterKeys(frame);
        GmViewRegisterKeys(frame);
        GmViewCreateStartMenuIcons(frame);
        // Examine mode belongs to game masters, so the flag does not survive this message for a
        // player who is not one.
        if (!g_missionCliSeam.Get()->missionCliIsGameMaster()) GmViewGetState().flags &= ~GMVIEW_FLAG_EXAMINE;
        return true;
    case UI_MSG_PREF_FLAG_CHANGED: OnPrefFlag(frame, *(const PrefFlagChanged *)data); return true;
    default: break;
    }
    // Registered ids without handling are accepted and ignored.
    return hdr.msgId >= UI_MSG_FIRST;
}
