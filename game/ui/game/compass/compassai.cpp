/*
 * Runs the flag buttons by asking rather than storing: armed and placed flags come from the
 * compass frame by message, heroes and party from the client seams, at each use. RowAt turns a
 * point into a row by radius and angle, and ButtonAt and Hover build on it. Hover and Leave change
 * the hover state and invalidate the frame; Paint picks its images from that state and then calls
 * UpdateTip, so the tooltip changes only with a paint. The class owns its overlay model and its
 * own image list handle.
 */
#include "game/ui/game/compass/compassai.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/compass/compasscanvas.h"
#include "game/ui/game/compass/compassgr.h"
#include "game/ui/game/compass/gmcompass.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 OVERLAY_TEXTURE = 256680;
// Squares of 0.359375 and 0.484375, the ring's radii as fractions of the side (92 and 124 of 256),
// to compare with d2 without a root.
constexpr float RING_INNER_SQ = 0.129150390625f, RING_OUTER_SQ = 0.234619140625f;
// The cosine ranges of the rows: buttons 0..3, then clear all.
constexpr float ROW_EDGES[6] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};
constexpr u32 ROW_CLEAR_ALL = 4;
// Indexed by the tip kinds 0..3 of UpdateTip; kinds from 4 up use TIP_HERO_TEXT with a name.
constexpr u32 TIP_TEXTS[4] = {24, 51741, 50495, 51766};
constexpr u32 TIP_HERO_TEXT = 50496;

u32 Armed(u32 frameId) {
    u32 armed = COMPASS_FLAG_NONE;
    FrameSendMessage(frameId, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
    return armed;
}

bool Placed(u32 frameId, u32 flag) {
    i32 placed = 0;
    FrameSendMessage(frameId, COMPASS_MSG_IS_FLAG_PLACED, (void *)(unsigned_ptr)flag, &placed);
    return placed != 0;
}

} // namespace

bool CompassIsFlagAvailable(u32 flag) {
    if (g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST) return false;
    // The cap keeps the count within the hero slots, as slot 0 is the party's. With two heroes
    // flag 2 passes and flag 3 fails.
    const u32 heroes = std::min(g_gameCharCliSeam.Get()->charCliHeroGetActiveCount(), AI_COMMAND_FLAGS - 1);
    if (flag >= 1) return heroes >= flag;
    if (heroes >= 1) return true;
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    return party.partyCliIsLeader() && (party.partyCliGetHenchmanCount(0) || party.partyCliGetHeroCount(0));
}

u32 CompassGetHeroAgent(u32 flag) {
    ASSERTMSG(flag < AI_COMMAND_FLAGS, "commandFlag < AI_COMMAND_FLAGS");
    TArray<u32> heroes;
    g_gameCharCliSeam.Get()->charCliHeroEnum(&heroes);
    ASSERTMSG(flag >= 1 && flag <= heroes.Count(), "hero");
    return heroes[flag - 1];
}

bool CompassAnyFlagPlaced(u32 frameId) {
    for (u32 flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        if (Placed(frameId, flag)) return true;
    return false;
}

// Duplicates the image list handle, so the caller still closes its own; with a null list Paint
// draws the overlay alone. The overlay is a unit quad that SetSize scales. Texture and material
// handles are closed once the next object is built, which leaves m_overlay and m_images to the
// destructor.
CompassAiControl::CompassAiControl(u32 frameId, float size, HFrameImageList images)
    : m_images(images ? (HFrameImageList)HandleDuplicate(images) : nullptr), m_size{size, size},
      m_frameId(frameId) {
    HGrTexture texture = CompassTextureLoad(OVERLAY_TEXTURE, 16);
    HGrMaterial material = CompassMaterial(texture, GR_TEXOP_BLEND_ALPHA, 2432, 15, 0);
    HandleCloseSafe(texture);
    m_overlay = CompassQuadModel(0, 0, 1, 1, 0, 0, 1, 1, material);
    HandleCloseSafe(material);
    CompassSetDialTransform(m_overlay, 0, 0, 1);
    SetSize(size);
}

CompassAiControl::~CompassAiControl() {
    CompassRelease(&m_overlay);
    HandleCloseSafe(m_images);
}

void CompassAiControl::SetSize(float size) {
    m_size[0] = m_size[1] = size;
    CompassModelPlace(m_overlay, 0, 0, size);
}

u32 CompassAiControl::RowAt(float x, float y) const {
    const float nx = x / m_size[0] - 0.5f, ny = y / m_size[1] - 0.5f;
    const float d2 = nx * nx + ny * ny;
    // Written as a negation so that NaN fails too. The centre is rejected here, so the division
    // below never meets a zero d2.
    if (!(d2 > RING_INNER_SQ && d2 < RING_OUTER_SQ && ny < 0)) return COMPASS_BUTTON_NONE;
    // The cosine of the angle from the x axis. At side 256 the point (128, 25.6) gives nx 0, ny
    // -0.4, d2 0.16 and c 0, which is row 1. A cosine equal to an edge belongs to no row.
    const float c = nx / std::sqrt(d2);
    for (u32 row = 0; row < 5; ++row)
        if (c > ROW_EDGES[row] && c < ROW_EDGES[row + 1]) return row;
    return COMPASS_BUTTON_NONE;
}

// A clear-all hit leaves button at COMPASS_BUTTON_NONE and counts only while a flag is placed. An
// unavailable button is still returned, so the caller must check that mark before acting.
CompassButtonHit CompassAiControl::ButtonAt(float x, float y) const {
    CompassButtonHit hit{COMPASS_BUTTON_NONE, false, false};
    const u32 row = RowAt(x, y);
    if (row == ROW_CLEAR_ALL) {
        if (!CompassAnyFlagPlaced(m_frameId)) return hit;
        hit.clearAll = true;
        return hit;
    }
    if (row == COMPASS_BUTTON_NONE) return hit;
    hit.button = row;
    hit.unavailable = !CompassIsFlagAvailable(row);
    return hit;
}

bool CompassAiControl::HitTest(float x, float y) const {
    // While something is hovered a point anywhere hits, until Hover or Leave drops the hover.
    if (m_hovered != COMPASS_BUTTON_NONE || m_clearAllHovered) return true;
    const float nx = x / m_size[0] - 0.5f, ny = y / m_size[1] - 0.5f;
    const float d2 = nx * nx + ny * ny;
    return d2 > RING_INNER_SQ && d2 < RING_OUTER_SQ && ny < 0;
}

void CompassAiControl::Hover(float x, float y) {
    const u32 row = RowAt(x, y);
    u32 hovered = COMPASS_BUTTON_NONE, clearAll = 0;
    if (row == ROW_CLEAR_ALL) {
        clearAll = CompassAnyFlagPlaced(m_frameId) ? 1 : 0;
    } else if (row != COMPASS_BUTTON_NONE) {
        if (!CompassIsFlagAvailable(row)) return; // an unavailable button keeps the hover as it is
        hovered = row;
    }
    if (hovered == m_hovered && clearAll == m_clearAllHovered) return;
    m_hovered = hovered;
    m_clearAllHovered = clearAll;
    CompassInvalidate(m_frameId);
}

void CompassAiControl::Leave() {
    m_hovered = COMPASS_BUTTON_NONE;
    m_clearAllHovered = 0;
    CompassInvalidate(m_frameId);
}

// Images come in banks of four: plain, hovered +4, placed +8, hovered while placed or armed +12,
// armed +16, unavailable +20. The order of the tests is the priority; button 2, hovered and
// placed, gives 14.
u32 CompassAiControl::ButtonImage(u32 i) const {
    if (!CompassIsFlagAvailable(i)) return i + 20;
    const bool placed = Placed(m_frameId, i), armed = Armed(m_frameId) == i;
    if (m_hovered == i) return placed || armed ? i + 12 : i + 4;
    if (armed) return i + 16;
    if (placed) return i + 8;
    return i;
}

u32 CompassAiControl::ClearAllImage() const {
    bool placed = false;
    for (u32 i = 0; i < COMPASS_BUTTONS && !placed; ++i) placed = Placed(m_frameId, i);
    if (!placed) return COMPASS_IMAGE_CLEAR_ALL_NONE;
    return m_clearAllHovered ? COMPASS_IMAGE_CLEAR_ALL_HOVER : COMPASS_IMAGE_CLEAR_ALL;
}

void CompassAiControl::Paint() {
    if (m_overlay) FrameAddModels(m_frameId, 1, &m_overlay, 4);
    const float s = m_size[0], side = s * 64 / 256;
    if (m_images) {
        for (u32 i = 0; i < COMPASS_BUTTONS; ++i) {
            // Images are a quarter of the side wide but an eighth apart, so neighbours overlap by
            // half; hits go by RowAt's angles, not by these rectangles. At side 256 button 2
            // starts at x 117, y -1.
            const float x0 = s * (float)(53 + 32 * i) / 256, y0 = -s / 256;
            FrameAddImage(m_frameId, FrameRect{x0, y0, x0 + side, y0 + side}, m_images, ButtonImage(i), 5,
                          nullptr);
        }
        const float x0 = s * 165 / 256, y0 = s * 14 / 256;
        FrameAddImage(m_frameId, FrameRect{x0, y0, x0 + side, y0 + side}, m_images, ClearAllImage(), 2,
                      nullptr);
    }
    UpdateTip();
}

void CompassAiControl::UpdateTip() {
    u32 kind = COMPASS_TIP_NONE;
    if (m_clearAllHovered) {
        kind = 0;
    } else if (m_hovered != COMPASS_BUTTON_NONE) {
        // A placed flag outranks the other texts. Hero buttons 1..3 become kinds 4..6, below
        // COMPASS_TIP_NONE, and kind - 3 gives the flag back further down.
        if (Placed(m_frameId, m_hovered))
            kind = 1;
        else if (m_hovered == 0)
            kind = g_uiPartyCliSeam.Get()->partyCliIsLeader() ? 3 : 2;
        else
            kind = m_hovered + 3;
    }
    if (kind == COMPASS_TIP_NONE) {
        m_lastTip = kind;
        FrameClearTip(m_frameId);
        return;
    }
    // Paint gets here each time, so an unchanged tip is left alone unless the frame has lost it.
    if (kind == m_lastTip && FrameHasTip(m_frameId)) return;
    m_lastTip = kind;
    TArray<TextCoded> text;
    if (kind >= 4) {
        const wchar *name = g_gameCharCliSeam.Get()->charCliAgentGetName(CompassGetHeroAgent(kind - 3));
        const TextParam params[2] = {TextParamCoded(10, name ? name : u""), TextParamEnd()};
        TextEncodeInto(&text, TIP_HERO_TEXT, params);
    } else {
        TextEncodeIdInto(&text, TIP_TEXTS[kind]);
    }
    const TextCoded *coded = text.Count() ? text.Ptr() : u"";
    FrameSetTip(m_frameId, 0, UiTipTextProc, coded, (StrLen(coded) + 1) * sizeof(TextCoded));
    const FrameRect frame = FrameGetFrameRect(m_frameId);
    const FrameVec2 screen = FrameGetScreenSize();
    const float s = m_size[0];
    // The placement flips when the frame's left edge passes a quarter of the screen width, 480 of
    // 1920, and the x offset changes sign with it.
    if (frame.x0 > screen.x / 4)
        FrameSetTipPlacement(m_frameId, 3, 12, FrameVec2{s / 4, s / 10});
    else
        FrameSetTipPlacement(m_frameId, 5, 10, FrameVec2{-s / 4, s / 10});
}
