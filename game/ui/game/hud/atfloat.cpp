// Floating texts and numbers: short-lived texts that drift away from an agent and vanish. A floating text is a
// label that moves 50 pixels and fades; a floating number (damage, healing) is drawn from digit glyphs, with a
// skill icon or a label beside it; a floating model text is a text that grows and fades. Numbers and model
// texts follow one of three keyed curves (scale, opacity, height) over 1.25 seconds. A new one is pushed
// sideways from the others still floating.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/atint.h"
#include "game/ui/uiart.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace {

// ---- The curves ---------------------------------------------------------------------------------------

struct Key {
    // Time is in seconds from the start of the curve. Evaluate scans forward and stops at the
    // first later key, so the keys of a track must be in ascending time.
    f32 time, value;
};
// A view of one of the static key arrays below; it owns nothing. With smooth set, Evaluate bends
// the curve through the keys instead of joining them with straight lines.
struct Track {
    const Key *keys;
    bool smooth;
    u32 count;
};
constexpr Key HEAL_SCALE[] = {{0, 0.7574f}};
// The first key is slightly above 0 on purpose of the end test: AtModelFloat::Update destroys a
// text whose opacity is exactly 0, so a first step of zero seconds would end a healing number at
// once.
constexpr Key HEAL_OPACITY[] = {{0, 0.001f},      {0.20087f, 0.37137f}, {0.42404f, 1},
                                {0.83739f, 1},    {1.08088f, 0.37137f}, {1.25f, 0}};
constexpr Key HEAL_OFFSET[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr Key DAMAGE_SCALE[] = {{0, 0.7574f}, {0.07879f, 1.2301f}, {0.24889f, 0.88414f}};
constexpr Key DAMAGE_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr Key DAMAGE_OFFSET[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr Key TEXT_SCALE[] = {{0, 0.43213f}, {0.21869f, 0.7574f}};
constexpr Key TEXT_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr Key TEXT_OFFSET[] = {{0, 22.10215f}};

// Taking the array by reference lets the count come from its type, so adding a key to an array
// needs no other change.
template <size_t N> constexpr Track Make(const Key (&keys)[N], bool smooth) {
    return {keys, smooth, (u32)N};
}
// The row is the curve (0 for positive numbers, 1 for zero and negative ones, 2 for model texts)
// and the column the track: scale, opacity, height. Callers use these plain indices, so the order
// must not change.
const Track CURVES[FLOATER_SPLINES][3] = {
    {Make(HEAL_SCALE, true), Make(HEAL_OPACITY, true), Make(HEAL_OFFSET, false)},
    {Make(DAMAGE_SCALE, true), Make(DAMAGE_OPACITY, true), Make(DAMAGE_OFFSET, true)},
    {Make(TEXT_SCALE, false), Make(TEXT_OPACITY, false), Make(TEXT_OFFSET, false)},
};

// Before the first key and from the last key on, the value is held. Between keys, b is the part of
// the span already passed. A linear example: TEXT_SCALE at 0.109345, half of 0.21869, gives about
// 0.5948, midway between 0.43213 and 0.7574.
f32 Evaluate(const Track &track, f32 t) {
    const u32 n = track.count;
    if (n == 0) return 0;
    const Key *k = track.keys;
    if (n == 1 || t >= k[n - 1].time) return k[n - 1].value;
    if (t < k[0].time) return k[0].value;
    u32 i = 0;
    while (i + 1 < n && !(t < k[i + 1].time)) ++i;
    // Two keys at the same time would give a span of 0; b is then 0, which avoids the division.
    const f32 span = k[i + 1].time - k[i].time;
    const f32 b = span > 0 ? (t - k[i].time) / span : 0;
    const f32 p1 = k[i].value, p2 = k[i + 1].value;
    if (!track.smooth) return p1 + b * (p2 - p1);
    // The smooth form needs a key on either side of the span; at the ends the nearest key stands
    // in for the one that does not exist.
    const f32 p0 = i > 0 ? k[i - 1].value : k[0].value;
    const f32 p3 = i + 2 < n ? k[i + 2].value : p2;
    // A Catmull-Rom cubic: it gives p1 at b = 0 and p2 at b = 1, but may overshoot between them.
    // Halfway between the two healing opacity keys of value 1 it gives about 1.079, which is why
    // the caller clamps opacity.
    return p1 + b * ((p2 - p0) / 2 + b * ((2 * p0 - 5 * p1 + 4 * p2 - p3) / 2 + b * (3 * p1 - p0 - 3 * p2 + p3) / 2));
}

// ---- The floating list --------------------------------------------------------------------------------

constexpr u32 ART_MODE = 7;
constexpr u32 TEXT_CHILD = 2;
constexpr u32 TEXT_LABEL_STYLE = 0x184280;
constexpr u32 NUMBER_LABEL_STYLE = 0x184200;
// The drawn side of a digit cell and of the skill icon. Digits advance by only 16, so neighbouring
// cells overlap by half.
constexpr f32 GLYPH = 32;

class AtFloating;
// The list holds these small nodes and finds the link by offsetof, which is not portable on a
// class with virtual functions; owner leads back to the record.
struct FloatNode {
    AtFloating *owner;
    TLink link;
};

// Construction does not put a text in the list. A derived class first finds its size and place,
// then calls Join; from then on it gets updates and others avoid it.
class AtFloating : public AtBase {
public:
    AtFloating(u32 frameId, u32 agentId);
    ~AtFloating() override;
    virtual void Update(f32 seconds) = 0;                  // slot 2
    virtual void Create(const FrameMsgHdr &hdr, const void *param) = 0; // slot 3
    virtual FrameVec2 Measure() = 0;                       // slot 4
    void AvoidSideways(f32 extra);
    void Join();
    FloatNode m_node{};
    // Says that being outside the list is expected, so that the destructor's assert accepts it.
    bool m_unlisted = false;
};

// Shared by every floating text. The icon list is made by the first number that needs an icon and
// closed by AtFloatShutdown.
struct FloatState {
    TListDeclare<FloatNode, offsetof(FloatNode, link)> list;
    bool left = false;
    HFrameImageList icons = nullptr;
};
FloatState s_float;

AtFloating::AtFloating(u32 frameId, u32 agentId) : AtBase(frameId, agentId) {
    m_node.owner = this;
}

AtFloating::~AtFloating() {
    // A model text whose text never came, or a text the module's stop let go, is in no list.
    ASSERTMSG(m_node.link.IsLinked() || m_unlisted, "node");
    // Leaving the list here keeps AvoidSideways, AtFloatFind and the other list walks from
    // reaching a freed owner.
    m_node.link.Unlink();
}

// Edges that only touch do not count: 0..10 and 10..20 are apart. AvoidSideways relies on this,
// since a text moved left ends exactly on the other's edge and would otherwise be found again.
bool StrictOverlap(const AtBase &a, const AtBase &b) {
    return a.m_x0 < b.m_x1 && b.m_x0 < a.m_x1 && a.m_y0 < b.m_y1 && b.m_y0 < a.m_y1;
}

void AtFloating::AvoidSideways(f32 extra) {
    // The side alternates with every call, even when nothing is in the way, so successive texts
    // spread to both sides.
    s_float.left = !s_float.left;
    bool shifted = false;
    for (;;) {
        const AtFloating *other = nullptr;
        // The scan restarts at the head after each shift, because moving clear of one text can run
        // into another that was checked before.
        for (FloatNode *node = s_float.list.Head(); node; node = s_float.list.Next(node))
            if (node->owner != this && StrictOverlap(*this, *node->owner)) {
                other = node->owner;
                break;
            }
        if (!other) break;
        const f32 shift = (m_x1 - other->m_x0) * (s_float.left ? -1 : 1);
        // The box, the placed position and the offset move together so that they stay in step.
        // Moving left, 100..140 against a text at 120..160 shifts by -20 and becomes 80..120.
        m_x0 += shift;
        m_x1 += shift;
        m_placedX += shift;
        m_offsetX += shift;
        shifted = true;
    }
    // The extra gap goes into the offset alone; the box and the placed position keep the shifted
    // values.
    if (shifted) m_offsetX += s_float.left ? -extra : extra;
}

// The last step of starting a text. It comes after AvoidSideways, and the tail keeps the list in
// order of joining.
void AtFloating::Join() {
    m_unlisted = false;
    FrameRegisterMessage(m_frameId, FRAME_MSG_UPDATE);
    s_float.list.LinkTail(&m_node);
    FrameEnable(m_frameId, 0);
}

// ---- Floating texts -----------------------------------------------------------------------------------

struct MotionRow {
    f32 distance, speed, fadeInEnd, fadeOutStart;
};
// The first row lasts 50 / 40 = 1.25 seconds, the second 50 / 25 = 2 seconds.
constexpr MotionRow MOTION[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

class AtFloat final : public AtFloating {
public:
    using AtFloating::AtFloating;
    void Create(const FrameMsgHdr &hdr, const void *param) override {
        const GameMsgAgentFloatNumber &create = *(const GameMsgAgentFloatNumber *)param;
        // The path starts 15 below zero, so Update adds 15 to get the distance travelled.
        m_offsetY = -15;
        m_scale = 1;
        m_color = create.color;
        m_row = create.further ? 0 : 1;
        m_kind = create.kind;
        const wchar *coded = (const wchar *)create.text;
        const u32 label = FrameCreate(hdr.frameId, TEXT_LABEL_STYLE, TEXT_CHILD, CtlTextProc, (void *)coded, nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_MODEL_COLOR, &m_color, nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
        FrameSetTextStyle(label, (i32)create.size);
        m_flags |= AT_FLAG_ABOVE_HEAD;
        Hide();
        Layout();
        if (!IsHidden()) Place();
        // Needs the box that Layout has just set, and must come before Join so that later texts
        // see the final place.
        AvoidSideways(4);
        Join();
    }
    void Layout() override {
        // Without an anchor the earlier box stays as it is.
        if (!Anchor()) return;
        const FrameVec2 size = Measure();
        Box(size.x + 3, size.y + 3);
    }
    void Update(f32 seconds) override {
        const MotionRow &row = MOTION[m_row];
        m_offsetY += row.speed * seconds;
        // FRAME_MSG_DESTROY deletes this record, so no member may be touched after the call; hence
        // the immediate return.
        if (m_offsetY + 15 > row.distance) {
            FrameDestroy(m_frameId);
            return;
        }
        // The travelled part of the path, 0 to 1. In the second row, 6.25 pixels give p = 0.125
        // and alpha 0.125 * 255 / 0.25 = 127.5; 43.75 pixels give p = 0.875 and the same alpha on
        // the way out.
        const f32 p = (m_offsetY + 15) / row.distance;
        f32 alpha = 255;
        if (p < row.fadeInEnd)
            alpha = p * 255 / row.fadeInEnd;
        else if (p > row.fadeOutStart)
            alpha = (1 - p) * 255 / (1 - row.fadeOutStart);
        // The fade replaces the top byte, so the alpha that came with the colour has no effect
        // from the first update on.
        const u32 color = (m_color & 0x00FFFFFF) | ((u32)std::lround(std::clamp(alpha, 0.0f, 255.0f)) << 24);
        if (const u32 label = FrameGetChild(m_frameId, TEXT_CHILD))
            FrameSendMessage(label, CTLTEXT_MSG_SET_MODEL_COLOR, (void *)&color, nullptr);
        Layout();
        if (!IsHidden()) Place();
    }
    FrameVec2 Measure() override {
        const u32 label = FrameGetChild(m_frameId, TEXT_CHILD);
        return label ? FrameMeasureUnbounded(label) : FrameVec2{0, 0};
    }
    u32 m_color = 0;
    u32 m_row = 1;
};

// ---- Model floats: numbers and model texts ------------------------------------------------------------

class AtModelFloat : public AtFloating {
public:
    using AtFloating::AtFloating;
    // The box uses the base scale, not the animated m_scale, so a number that swells and shrinks
    // keeps the same space.
    void Layout() override {
        if (!Anchor()) return;
        Box(m_width * m_baseScale, m_height * m_baseScale);
    }
    FrameVec2 Measure() override { return {m_width * m_baseScale, m_height * m_baseScale}; }
    void Start();
    void Update(f32 seconds) override;

    // Size before scaling. It must be set before Start, which lays out and pushes the text with
    // it.
    f32 m_width = 0, m_height = 0;
    u32 m_spline = 0;
    f32 m_time = 0;
    u32 m_reference = 0;
    f32 m_baseScale = 1;
    // The offset once Start has pushed the text aside. Update adds the height track to m_startY
    // afresh each time, so rounding does not build up.
    f32 m_startX = 0, m_startY = 0;
};

// Sets the scale, finds a free place and joins the list. A number calls it at the end of Create, a
// model text when its string arrives.
void AtModelFloat::Start() {
    if (m_node.link.IsLinked()) return; // started already: a later string only changes the text
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const f32 factor = FrameGetTextScaleFactor();
    // A text scale factor above 1 is divided out, one below 1 does not enlarge. The preference
    // maps 0 to 0.7, 50 to 1.1 and 100 to 1.5.
    f32 s = std::min(1.0f, factor > 0 ? 1 / factor : 1.0f) *
            ((f32)PrefGetValue(AT_PREF_VALUE_FLOATER_SCALE) / 100 * 0.8f + 0.7f);
    f32 eye[3], position[3];
    if (av.avValidate(m_agent) && av.avGetAgentPosition(m_agent, position)) {
        g_uiGameViewSeam.Get()->gmCamGetView(eye);
        const f32 dx = position[0] - eye[0], dy = position[1] - eye[1], dz = position[2] - eye[2];
        // The squared distance is used directly: 1.1 at the eye, 1.0 at 1000 units, 0.2 at 3000.
        // An agent that is not valid or has no position skips this factor.
        s *= 1.1f - (dx * dx + dy * dy + dz * dz) / 3000000 * 0.3f;
    }
    // The lower bound keeps far texts readable: 1.1 from the preference times 0.2 from the
    // distance is 0.22 and becomes 0.5.
    m_baseScale = std::max(s, 0.5f);
    m_scale = m_baseScale;
    m_flags |= AT_FLAG_ABOVE_BODY;
    Hide();
    Layout();
    if (!IsHidden()) Place();
    // This text is not in the list yet, so a head without a successor is the single other one.
    FloatNode *only = s_float.list.Head();
    if (only && !s_float.list.Next(only) && only->owner->m_x0 == 0 && only->owner->m_y0 == 0 &&
        only->owner->m_x1 == 0 && only->owner->m_y1 == 0) {
        // The other one has not been laid out yet: side by side.
        const f32 shift = m_width * m_baseScale + 10;
        m_x0 += shift;
        m_x1 += shift;
        m_placedX += shift;
        m_offsetX += shift;
    } else {
        AvoidSideways(10);
    }
    // Taken after the push, so that the animation starts from the shifted place.
    m_startX = m_offsetX;
    m_startY = m_offsetY;
    Join();
}

void AtModelFloat::Update(f32 seconds) {
    ASSERTMSG(m_spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    m_time += seconds;
    if (m_time > AtFloatDuration(m_spline)) {
        FrameDestroy(m_frameId);
        return;
    }
    // The scale track is relative: 1.2301 on a base of 0.5 draws at about 0.615.
    const f32 scale = std::max(0.0f, AtFloatTrack(m_spline, 0, m_time) * m_baseScale);
    const f32 opacity = std::clamp(AtFloatTrack(m_spline, 1, m_time), 0.0f, 1.0f);
    m_offsetY = m_startY + m_baseScale * AtFloatTrack(m_spline, 2, m_time);
    // A text that can no longer be seen ends here, even before its duration is over. As above, the
    // record is gone after the destroy.
    if (opacity == 0 || scale == 0) {
        FrameDestroy(m_frameId);
        return;
    }
    FrameSetOpacity(m_frameId, opacity);
    // The drawing is only redone when the scale changed, so the comparison must come before
    // m_scale takes the new value. Paint tests the same layer bit.
    if (scale != m_scale) FrameInvalidateLayers(m_frameId, 1u << 8);
    m_scale = scale;
    Layout();
    if (!IsHidden()) Place();
}

class AtModelNumber final : public AtModelFloat {
public:
    using AtModelFloat::AtModelFloat;
    ~AtModelNumber() override {
        // AtFloatShutdown closes the icon list and clears the pointer; a number whose frame
        // outlives that has no image left to free.
        if (m_skillImage != (u32)-1 && s_float.icons) FrameImageListFreeImage(s_float.icons, m_skillImage);
    }
    void Create(const FrameMsgHdr &hdr, const void *param) override {
        const GameMsgAgentFloat &create = *(const GameMsgAgentFloat *)param;
        m_kind = create.further;
        m_value = create.number;
        m_skill = create.skill;
        m_iconMode = create.skillTextMode;
        m_reference = create.source;
        m_offsetY = -20;
        // Zero counts as damage here and follows the second curve.
        m_spline = m_value <= 0 ? 1 : 0;
        // The count must be known before the width: -125 has 4 glyphs and is 64 wide.
        m_count = AtFloatNumberGlyphs(m_value, m_glyphs);
        m_art = AtFloatDigitArt(m_kind, m_value, m_reference);
        m_width = 16.0f * m_count;
        m_height = 52;
        if (m_iconMode == 1 && m_skill) {
            ASSERTMSG(m_skillImage == (u32)-1, "m_skillImage == (unsigned)-1");
            if (!s_float.icons) s_float.icons = UiIconCreateImageList(1, 1);
            m_skillImage = FrameImageListAllocImage(s_float.icons);
            UiIconDrawSkill(s_float.icons, m_skillImage, m_skill, 0);
            // 32 for the icon and 10 for the gap that Paint leaves before it.
            m_width += 42;
        } else if (m_iconMode == 2 && m_skill) {
            const wchar *coded = (const wchar *)create.text;
            const u32 label = FrameCreate(hdr.frameId, NUMBER_LABEL_STYLE, TEXT_CHILD, CtlTextProc, (void *)coded, nullptr);
            const UiAvProcs &av = *g_uiAvSeam.Get();
            // An agent that is not valid gets the same colour as one of allegiance 3.
            u32 color = av.avValidate(m_reference) && av.avGetAllegiance(m_reference) != 3 ? 0xFFFFFF00 : 0xFFFF8080;
            FrameSendMessage(label, CTLTEXT_MSG_SET_MODEL_COLOR, &color, nullptr);
            FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
            FrameSetTextStyle(label, (i32)create.size);
            const FrameVec2 size = FrameMeasureUnbounded(label);
            m_labelOffset = -(size.x - m_width) / 2;
            m_labelSize = size;
            m_width = std::max(m_width, size.x);
            m_height += size.y;
        }
        // Comes last because Start needs the final width and height, icon or label included.
        Start();
    }
    void Paint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
        if (!(paint.layers & (1u << 8))) return;
        const f32 k = m_scale;
        const f32 cx = paint.width / 2;
        const f32 n = (f32)m_count;
        for (u32 i = 0; i < m_count; ++i) {
            const u32 g = m_glyphs[i];
            ASSERTMSG(g < FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS");
            // Digits are stepped around the middle of the frame: 4 glyphs at scale 1 start at -32,
            // -16, 0 and 16 from it.
            const f32 x0 = cx + (16.0f * (f32)i - 8 * n) * k;
            // The art holds 4 cells of 16 pixels per row, and a digit is its own cell index: glyph
            // 7 is column 3, row 1, at (48, 16).
            FrameAddArt(hdr.frameId, {x0, 0, x0 + GLYPH * k, GLYPH * k}, UiArtFile(m_art), {64, 64},
                        {16 * (g % 4), 16 * (g / 4)}, {16, 16}, ART_MODE, 0, 8, nullptr);
        }
        if (m_skillImage != (u32)-1 && s_float.icons) {
            FrameVec2 size, pos;
            HGrMaterial material = FrameImageListGetImage(s_float.icons, m_skillImage, &size, &pos);
            const f32 x0 = cx + (8 * n + 10) * k;
            if (material) {
                FrameAddTexture(hdr.frameId, {x0, 0, x0 + GLYPH * k, GLYPH * k}, material, size, pos, 8, nullptr);
                // The material handle obtained for this paint is closed again here; the image
                // itself stays in the list until the destructor.
                HandleClose(material);
            }
        }
        if (const u32 label = FrameGetChild(hdr.frameId, TEXT_CHILD))
            FrameSetPosition(label, {cx - m_width * k / 2 + m_labelOffset * k, -20}, m_labelSize);
    }

    i32 m_value = 0;
    u32 m_skill = 0;
    // -1 means no image was allocated; 0 may be a real one.
    u32 m_skillImage = (u32)-1;
    u32 m_iconMode = 0;
    // Room for a sign and the ten digits of the largest magnitude.
    u32 m_glyphs[11] = {};
    u32 m_count = 0;
    u32 m_art = 0;
    f32 m_labelOffset = 0;
    FrameVec2 m_labelSize{0, 0};
};

class AtModelText final : public AtModelFloat {
public:
    using AtModelFloat::AtModelFloat;
    // Only asks for the decoding. The size is unknown until OnString, so the text stays out of the
    // list and gets no updates until then.
    void Create(const FrameMsgHdr &hdr, const void *param) override {
        const GameMsgAgentFloat &create = *(const GameMsgAgentFloat *)param;
        m_kind = create.further;
        m_reference = create.source;
        m_color = create.color;
        m_style = create.size;
        m_spline = 2;
        m_unlisted = true; // until its text arrives
        FrameSetTextStyle(hdr.frameId, (i32)m_style);
        if (const wchar *coded = (const wchar *)create.text) {
            // The member keeps its own copy, terminator included, so the pointer handed to the
            // decoder does not depend on the message's data.
            m_coded.Copy(coded, StrLen(coded) + 1);
            FrameDecodeString(hdr.frameId, m_coded.Ptr(), 0);
        }
    }
    void OnString(const FrameMsgHdr &hdr, const FrameStringMsgData &string) {
        // A null string takes back the piece added last: the text is cut to the length it had
        // before it.
        if (!string.text) {
            if (m_mark >= 0) m_text.Truncate((u32)m_mark);
            return;
        }
        m_mark = (i32)m_text.Count();
        // Pieces are appended without a terminator, so measuring and drawing must pass the count.
        m_text.AddCount(string.text, StrLen(string.text));
        const u32 length = m_text.Count();
        // The rectangle allows 32 pixels of width per character, 320 for ten.
        const FrameVec2 size = FrameMeasureText(hdr.frameId, m_text.Ptr(), length,
                                                {0, 0, 32.0f * (f32)length, 32}, 0, -1, 0, nullptr);
        m_width = size.x;
        m_height = size.y;
        FrameInvalidate(hdr.frameId);
        Start();
    }
    void Paint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
        if (!(paint.layers & (1u << 8)) || !m_text.Count()) return;
        FrameAddText(hdr.frameId, m_text.Ptr(), m_text.Count(), paint.client, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER,
                     -1, 0, m_color, nullptr, nullptr, 8);
    }
    TArray<wchar> m_coded{128};
    TArray<wchar> m_text{128};
    i32 m_mark = -1;
    u32 m_color = 0;
    u32 m_style = 0;
};

// The one message handler for the three kinds; the compile-time checks leave out messages a kind
// has no method for, and whatever breaks out of the switch goes on to AtBaseProc.
template <typename Kind> i32 FloatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        const void *param = *(const void *const *)data;
        ASSERTMSG(param, "msg.createParam");
        // Each creation parameter must begin with the agent's id, as it is read here before its
        // type is known.
        const u32 agent = *(const u32 *)param;
        // The record is stored in the frame before Create runs, so a message that reaches the
        // frame during Create finds it.
        Kind *text = new Kind(hdr.frameId, agent);
        *hdr.param = text;
        text->Create(hdr, param);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Kind *)AtRecord(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = ((Kind *)AtRecord(hdr))->Measure();
        return 0;
    case FRAME_MSG_UPDATE: ((Kind *)AtRecord(hdr))->Update(((const FrameUpdateData *)data)->elapsed); return 0;
    case FRAME_MSG_PAINT:
        if constexpr (!std::is_same_v<Kind, AtFloat>)
            ((Kind *)AtRecord(hdr))->Paint(hdr, *(const FramePaintData *)data);
        break;
    case FRAME_MSG_STRING:
        if constexpr (std::is_same_v<Kind, AtModelText>) {
            ((Kind *)AtRecord(hdr))->OnString(hdr, *(const FrameStringMsgData *)data);
            return 0;
        }
        break;
    }
    return AtBaseProc(hdr, data, out);
}

} // namespace

i32 AtFloatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FloatProc<AtFloat>(hdr, data, out);
}

i32 AtModelNumberProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FloatProc<AtModelNumber>(hdr, data, out);
}

i32 AtModelTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FloatProc<AtModelText>(hdr, data, out);
}

// Writes the sign, then the digits from the highest down, and returns the count: -125 gives minus,
// 1, 2, 5 and 4. Zero is a single digit without a sign.
u32 AtFloatNumberGlyphs(i32 value, u32 glyphs[11]) {
    if (value == 0) {
        glyphs[0] = 0;
        return 1;
    }
    glyphs[0] = value < 0 ? AT_FLOAT_GLYPH_MINUS : AT_FLOAT_GLYPH_PLUS;
    // The magnitude as unsigned: INT_MIN has no positive twin.
    u32 magnitude = value < 0 ? 0u - (u32)value : (u32)value;
    u32 digits[10], count = 0;
    while (magnitude) {
        digits[count++] = magnitude % 10;
        magnitude /= 10;
    }
    // The division yields the lowest digit first, so the order is reversed here.
    for (u32 i = 0; i < count; ++i) glyphs[1 + i] = digits[count - 1 - i];
    return count + 1;
}

f32 AtFloatTrack(u32 curve, u32 track, f32 time) {
    ASSERTMSG(curve < FLOATER_SPLINES && track < 3, "m_spline < FLOATER_SPLINES");
    return Evaluate(CURVES[curve][track], time);
}

// The latest last key of the three tracks. For model texts these are 0.21869, 1.25 and 0, so the
// opacity decides.
f32 AtFloatDuration(u32 curve) {
    ASSERTMSG(curve < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    f32 duration = 0;
    for (const Track &track : CURVES[curve])
        if (track.count) duration = std::max(duration, track.keys[track.count - 1].time);
    return duration;
}

// For kind 0 the sign decides first; zero and negative values then depend on the reference agent,
// and one that is not valid gets the ordinary damage digits.
u32 AtFloatDigitArt(u32 kind, i32 value, u32 referenceAgent) {
    if (kind == 0) {
        if (value > 0) return AT_ART_DIGITS_HEAL;
        const UiAvProcs &av = *g_uiAvSeam.Get();
        return av.avValidate(referenceAgent) && av.avGetAllegiance(referenceAgent) == 3 ? AT_ART_DIGITS_FOE
                                                                                         : AT_ART_DIGITS_DAMAGE;
    }
    return kind == 2 ? AT_ART_DIGITS_KIND2 : AT_ART_DIGITS_OTHER;
}

// Model texts still waiting for their string are not in the list and not counted.
u32 AtFloatCount() {
    u32 count = 0;
    for (FloatNode *node = s_float.list.Head(); node; node = s_float.list.Next(node)) ++count;
    return count;
}

void AtFloatInitialize() {
    s_float.left = false;
}

void AtFloatShutdown() {
    // Each turn must take the head off the list or the loop would not end: a destroyed frame does
    // it through the record's destructor, the other branch by hand.
    while (FloatNode *node = s_float.list.Head()) {
        const u32 frame = node->owner->m_frameId;
        if (FrameIsValid(frame) && !FrameIsDestroying(frame)) {
            FrameDestroy(frame);
        } else {
            // Its frame is on its way out and frees the record itself.
            node->owner->m_unlisted = true;
            node->link.Unlink();
        }
    }
    // Closed after the loop, so numbers destroyed in it can still free their images.
    if (s_float.icons) HandleClose(s_float.icons);
    s_float.icons = nullptr;
}

// Returns null for a frame that is not in the list, which includes a model text without its
// string.
AtBase *AtFloatFind(u32 frameId) {
    for (FloatNode *node = s_float.list.Head(); node; node = s_float.list.Next(node))
        if (node->owner->m_frameId == frameId) return node->owner;
    return nullptr;
}
