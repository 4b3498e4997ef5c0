// The texts over agents: name tags, party tags, speech bubbles, floating texts and floating numbers. Each is
// a frame the game view keeps over an agent in the 3-D view, on one base (AtBase): it anchors the frame at a
// point above the agent's head projected onto the screen, centres it there, keeps it inside the view
// horizontally, hides it while the agent is gone or off screen, draws an optional translucent background and
// turns clicks and hovers into requests to the view. Name tags, party tags and speech bubbles also take part
// in overlap avoidance: once per frame (AtAvoidUpdate) they are ordered by the centre of their boxes and each
// moves up past the earlier ones it overlaps. The floating kinds are pushed sideways from each other instead.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "game/ui/uimsg.h"

// Flags of an agent text.
constexpr u32 AT_FLAG_BACKGROUND = 0x1;
constexpr u32 AT_FLAG_DARK_BACKGROUND = 0x2;
constexpr u32 AT_FLAG_HIDDEN = 0x4;
constexpr u32 AT_FLAG_SHORT = 0x8;
constexpr u32 AT_FLAG_CLICKABLE = 0x10;
constexpr u32 AT_FLAG_ABOVE_HEAD = 0x20; // anchor 12 units above the head
constexpr u32 AT_FLAG_ABOVE_BODY = 0x40; // anchor 12 units above three quarters of the height
constexpr u32 AT_FLAG_KIND = 0x80;       // name tags: status bit 31; speech: a fixed duration

// What the texts broadcast: a click ({kind 2, or 3 with the first mouse flag; agent}) and a hover ({agent or
// 0}).
constexpr u32 UI_MSG_AGENT_TEXT_HOVER = 0x10000185;
struct AtMsgTargetAgent {
    u32 kind, agentId;
};
// The name tag's update from the view (payload GmViewNameTag).
constexpr u32 UI_MSG_AGENT_NAME_TAG = 0x1000001C;

// The shared resources' files: the name tag's status mark and frame, the party tag's icon, the bubble.
constexpr u32 AT_ART_STATUS_MARK = 379423;
constexpr u32 AT_ART_TAG_FRAME = 143005;
constexpr u32 AT_ART_PARTY_ICON = 9125;
constexpr u32 AT_ART_BUBBLE = 144538;
// The digit art of the floating numbers (4 x 4 cells of 64 x 64 each): healing, kind 2, foe damage, own
// damage, other kinds.
constexpr u32 AT_ART_DIGITS_HEAL = 265565;
constexpr u32 AT_ART_DIGITS_KIND2 = 265566;
constexpr u32 AT_ART_DIGITS_FOE = 265567;
constexpr u32 AT_ART_DIGITS_DAMAGE = 265568;
constexpr u32 AT_ART_DIGITS_OTHER = 265569;

class AtBase {
public:
    AtBase(u32 frameId, u32 agentId) : m_agent(agentId), m_frameId(frameId) {}
    AtBase(const AtBase &) = delete;
    AtBase &operator=(const AtBase &) = delete;
    // Computes the anchor, the box and the placed position (hidden texts stop after the anchor).
    virtual void Layout();
    virtual ~AtBase() = default;

    // The agent's projected point: false (and the text hidden) when the agent is gone or off screen.
    bool Anchor();
    // The box of size {w, h} centred on anchor + offset, clamped into the view; the placed position its
    // lower left corner.
    void Box(f32 w, f32 h);
    // Moves the frame to the placed position with the box's size (a frame taller than the box keeps its top
    // on the box's top).
    void Place();
    void Show();
    void Hide();
    bool IsHidden() const { return (m_flags & AT_FLAG_HIDDEN) != 0; }

    u32 m_agent;
    f32 m_placedX = 0, m_placedY = 0;
    f32 m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    f32 m_anchorX = 0, m_anchorY = 0;
    u32 m_flags = 0;
    u32 m_frameId;
    f32 m_offsetX = 0, m_offsetY = 0;
    f32 m_scale = 1;
    u32 m_kind = 2;
    u32 m_spare = 0;
    // The frame's height and width where they differ from the box's (0: the box's).
    f32 m_frameHeight = 0, m_frameWidth = 0;
};

class AtAvoid;
// The avoidance links of a member: the table's and the sorted lists' (a member is in one list at a time).
struct AtAvoidNode {
    AtAvoid *owner;
    u32 key; // the frame id
    THashLink tableLink;
    TLink sortLink;
};

// A text that takes part in overlap avoidance: registered while it lives.
class AtAvoid : public AtBase {
public:
    AtAvoid(u32 frameId, u32 agentId);
    ~AtAvoid() override;
    AtAvoidNode m_node{};
};

// The module's start and stop (the game view's) and the per-frame pass.
void AtInitialize();
void AtShutdown();
bool AtIsInitialized();
void AtAvoidUpdate();
// The number of registered avoidance members.
u32 AtAvoidCount();

// The base procedure: the last procedure of every kind (paint of the background, hit test, clicks, hovers).
i32 AtBaseProc(const FrameMsgHdr &hdr, void *data, void *out);
// The record of a text frame (asserts "ptr").
AtBase *AtRecord(const FrameMsgHdr &hdr);
// The record of a text frame by id, or null when the frame is not an agent text.
AtBase *AtFind(u32 frameId);

// ---- The kinds ----------------------------------------------------------------------------------------

// Name tags (create parameter GmViewNameTag) and party tags (create parameter {player, member count,
// colour}).
i32 AtNameProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtPartyProc(const FrameMsgHdr &hdr, void *data, void *out);
struct AtPartyCreate {
    u32 playerId, count, color;
};
// The name tag's distance fade: the opacity at a squared distance from the camera.
f32 AtNameFadeOpacity(f32 distanceSquared);
// Child codes of the tags.
enum : u32 {
    AT_NAME_CHILD_NAME = 0,
    AT_NAME_CHILD_DESCRIPTION = 1,
    AT_PARTY_CHILD_COUNT = 4,
    AT_PARTY_CHILD_CAPTION = 5,
    AT_PARTY_CHILD_ICON = 6,
};
constexpr u32 AT_PREF_FLAG_NO_FADE = 60;

// Floating texts (create parameter GameMsgAgentFloatNumber: agent, kind, coded text, colour, text style, fast
// flag), numbers and model texts (GameMsgAgentFloat: agent, kind, coded label or text, colour, text style, a
// word not filled, skill, icon mode (1 skill icon, 2 label), reference agent, value).
i32 AtFloatProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtModelNumberProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 AtModelTextProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 FLOATER_SPLINES = 3;
constexpr u32 FLOATER_CHARACTERS = 12; // digits 0..9, minus, plus
constexpr u32 AT_FLOAT_GLYPH_MINUS = 10, AT_FLOAT_GLYPH_PLUS = 11;
constexpr u32 AT_PREF_VALUE_FLOATER_SCALE = 7;
// The glyphs of a number (at most 11: a sign and ten digits).
u32 AtFloatNumberGlyphs(i32 value, u32 glyphs[11]);
// A curve's track (0 scale, 1 opacity, 2 vertical offset) at a time, and a curve's duration.
f32 AtFloatTrack(u32 curve, u32 track, f32 time);
f32 AtFloatDuration(u32 curve);
// The archive file of the digits a number shows.
u32 AtFloatDigitArt(u32 kind, i32 value, u32 referenceAgent);
// The live floating frames, oldest first.
u32 AtFloatCount();

// Speech bubbles (create parameter GmViewSpeech: agent, coded text, duration in ms (0: by length), short
// flag).
i32 AtMonologProc(const FrameMsgHdr &hdr, void *data, void *out);
// Cleans a text for a bubble in place: template links lose their code, paragraph tags go, the chat filter of
// the level runs and, short, a text of 32 or more characters keeps 28 and "...". Never grows the text.
void AtSpeechClean(TArray<wchar> *text, u32 filterLevel, bool shortText);
constexpr u32 AT_MONOLOG_CHILD_TEXT = 3;
// The text a bubble shows (empty before its text is decoded).
const wchar *AtMonologGetText(u32 frameId);
