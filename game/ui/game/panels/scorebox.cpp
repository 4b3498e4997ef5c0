// The score boxes of the mission status: a container that makes one box per score slot the mission client
// fills and lays the slots out in rows (or columns, when it is taller than wide) away from the screen's
// nearest edge; each box shows a label, an icon tinted in its team's colour, a value and a running clock.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/consttime.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/compass/compasstargets.h"
#include "game/ui/game/panels/score.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

constexpr u32 ICON_STYLES = 0x300, CLOCK_STYLES = 0x80300, VALUE_STYLES = 0x20300, LABEL_STYLES = 0x4300;
constexpr f32 ICON_SIZE = 52;
constexpr i32 SMALL_TEXT_STYLE = 8, VALUE_TEXT_STYLE_BIG = 10, VALUE_TEXT_STYLE = 0;
constexpr unsigned_ptr FONT_VALUE = 8;
constexpr u32 CLOCK_TIMER = 0;
// Twice a second is enough because the clock shows whole seconds and ShowClock skips a tick that
// falls in the second already shown.
constexpr f32 CLOCK_SECONDS = 0.5f;
// TIP_NARROW is the total taken off the width under the tip skin, so half of it, 13 units, goes on
// each side.
constexpr f32 LABEL_GAP = 4, TIP_NARROW = 26;
constexpr u32 ICON_MATERIAL_FLAGS = 992;
// Marks a box without the tip skin; Update and Layout both test m_skinClass against it.
constexpr u32 NO_SKIN = (u32)-1;
// The container's slots.
constexpr f32 SLOT_W = 150, SLOT_H = 100, SLOT_GAP = 8;

// The icon art, shared by the boxes alive.
HFrameImageList s_iconImageList;
// One count per box between its OnCreate and OnDestroy; the image list exists only while this is
// above zero.
u32 s_iconUsers;

// The post-increment makes only the step from 0 to 1 create the list; later boxes just raise the
// count. Each call needs one matching IconsRelease.
HFrameImageList IconsAddRef() {
    if (!s_iconUsers++)
        s_iconImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {52, 52}, {512, 128},
                                                      UiArtFile(SCORE_BOX_ICON_ART), SCORE_BOX_ICONS);
    return s_iconImageList;
}
// The last user closes the list. The assert catches a release without an IconsAddRef, which would
// wrap the unsigned count.
void IconsRelease() {
    ASSERT(s_iconUsers);
    if (--s_iconUsers) return;
    HandleCloseSafe(s_iconImageList);
    // Cleared because ShowIcon tests this pointer before it renders.
    s_iconImageList = nullptr;
}

// A code without a child is left alone, so callers can ask for a part to be gone without knowing
// whether it was ever made.
void Destroy(u32 parent, u32 code) {
    if (const u32 child = FrameGetChild(parent, code)) FrameDestroy(child);
}

// Finds the text child under the code or makes it. Styles, text style and font are applied only on
// creation; an existing child comes back unchanged, and made tells the two cases apart. A negative
// textStyle skips the style, which the value uses because Update sets its style every time.
u32 MakeText(u32 parent, u32 code, u32 styles, i32 textStyle, bool *made = nullptr) {
    u32 text = FrameGetChild(parent, code);
    if (made) *made = !text;
    if (text) return text;
    text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    if (textStyle >= 0) FrameSetTextStyle(text, textStyle);
    CtlSendMsg75(text, (const void *)FONT_VALUE);
    return text;
}

// A null pointer and an empty string both count as no text, and Update then removes the child.
bool HasText(const wchar *coded) {
    return coded && coded[0];
}

// ---- A box ----------------------------------------------------------------------------------------------

class ScoreBox : public UiCtlInstance {
public:
    // The data holds a pointer to the create parameter, hence the double dereference. The icon
    // list is taken before Update because ShowIcon draws from it, and flash is false so that a new
    // box appears without the ring.
    void OnCreate(void *data) override {
        const UiMsgScoreChanged *payload = *(const UiMsgScoreChanged **)data;
        ASSERTMSG(payload && payload->score, "record");
        IconsAddRef();
        m_slot = payload->index;
        Update(*payload->score, false);
    }
    void OnDestroy() override {
        FrameTimerKill(m_frameId, CLOCK_TIMER);
        IconsRelease();
    }

    // Brings the whole box into line with the record: each part is made or refreshed when the
    // record asks for it and destroyed when it does not, so nothing of an earlier record has to be
    // undone elsewhere. It serves both creation and later updates; flash is set only for the
    // latter.
    void Update(const MissionCliScore &record, bool flash) {
        const u32 id = m_frameId;
        // 1. The tip skin.
        const bool tip = record.flags & SCORE_BOX_FLAG_TIP_SKIN;
        // The sentinel keeps repeated updates from stacking the skin twice, and the stored class
        // is what FrameUnsubclass needs to take it off again.
        if (tip && m_skinClass == NO_SKIN) m_skinClass = FrameSubclass(id, UiCtlTipProc, 0);
        if (!tip && m_skinClass != NO_SKIN) {
            FrameUnsubclass(id, m_skinClass);
            m_skinClass = NO_SKIN;
        }
        // 2. The clock.
        FrameTimerKill(id, CLOCK_TIMER);
        if (record.flags & SCORE_BOX_FLAG_CLOCK) {
            MakeText(id, SCORE_BOX_CHILD_CLOCK, CLOCK_STYLES, SMALL_TEXT_STYLE);
            // Forced, since a clock child just made has no text yet while m_shownSecond may still
            // hold the current second from an earlier clock.
            ShowClock(true);
            FrameTimerSet(id, CLOCK_TIMER, CLOCK_SECONDS);
        } else {
            Destroy(id, SCORE_BOX_CHILD_CLOCK);
        }
        // 3. The value.
        if (HasText(record.text2)) {
            bool made = false;
            const u32 value = MakeText(id, SCORE_BOX_CHILD_VALUE, VALUE_STYLES, -1, &made);
            TArray<wchar> current;
            // The old text has to be read before the new one is set below, or the comparison would
            // find no change.
            CtlTextGetCodedText(value, &current);
            // A child just made or still empty counts as changed; testing Count first also keeps
            // StrCmp off an empty array.
            const bool changed = made || !current.Count() || StrCmp(current.Ptr(), record.text2);
            CtlTextSetCodedText(value, record.text2);
            CtlTextSetColor(value, &record.value3);
            FrameSetTextStyle(value, record.flags & SCORE_BOX_FLAG_VALUE_STYLE ? VALUE_TEXT_STYLE_BIG
                                                                               : VALUE_TEXT_STYLE);
            if (flash && changed) {
                // The previous ring goes first, which frees its child code and lets the effect
                // start over when values change in quick succession.
                Destroy(id, SCORE_BOX_CHILD_FLASH);
                // Twice the text height, the same size Layout gives the ring when it places it.
                const f32 size = 2 * FrameGetTextHeight(value);
                const u32 ring =
                    FrameCreate(id, 0, SCORE_BOX_CHILD_FLASH, CompassQuestEffectProc, (void *)&size, nullptr);
                if (ring) FrameSetLayer(ring, 1);
            }
        } else {
            Destroy(id, SCORE_BOX_CHILD_VALUE);
        }
        // 4. The icon.
        if (ScoreBoxKindHasIcon(record.value4))
            ShowIcon(record.value4, record.value5);
        else
            Destroy(id, SCORE_BOX_CHILD_ICON);
        // 5. The label.
        if (HasText(record.text)) {
            const u32 label = MakeText(id, SCORE_BOX_CHILD_LABEL, LABEL_STYLES, SMALL_TEXT_STYLE);
            CtlTextSetCodedText(label, record.text);
            CtlTextSetColor(label, &record.value2);
        } else {
            Destroy(id, SCORE_BOX_CHILD_LABEL);
        }
        // Parts may have come, gone or changed size, so the box must be laid out again.
        FrameInvalidatePosition(id);
    }

    // Sets the timer again after each tick; the clock runs until Update or OnDestroy kills the
    // timer.
    void OnTimer(void *data) override {
        if (((const FrameMsgTimer *)data)->code != CLOCK_TIMER) return;
        ShowClock(false);
        FrameTimerSet(m_frameId, CLOCK_TIMER, CLOCK_SECONDS);
    }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(size.clientWidth, size.clientHeight, true);
    }
    // Takes the full width on offer and only as much height as the parts use. That height does not
    // depend on availHeight, which merely shifts the starting edge in Layout.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 used = Layout(measure.availWidth, measure.availHeight, false);
        *measure.size = {measure.availWidth, used.y};
    }

    u32 m_slot = 0;

private:
    // Shows the mission clock in whole seconds, rounded down: 61999 ms gives second 61. Without
    // force, the text is left alone while the second stays the same.
    void ShowClock(bool force) {
        u32 ms = 0;
        g_missionCliSeam.Get()->missionCliClockGetTime(&ms);
        const u32 second = ms / 1000;
        if (!force && second == m_shownSecond) return;
        m_shownSecond = second;
        if (const u32 clock = FrameGetChild(m_frameId, SCORE_BOX_CHILD_CLOCK))
            CtlTextSetCodedText(clock, ConstTimeFormatDuration(second));
    }

    void ShowIcon(u32 kind, u32 team) {
        u32 icon = FrameGetChild(m_frameId, SCORE_BOX_CHILD_ICON);
        if (!icon)
            icon = FrameCreate(m_frameId, ICON_STYLES, SCORE_BOX_CHILD_ICON, CtlImgProc, nullptr, nullptr);
        // Without the art the icon frame stays, empty, and still takes its 52 units in Layout.
        if (!s_iconImageList) return;
        FrameVec2 size{}, pos{};
        // The kind doubles as the image index; ScoreBoxKindHasIcon lets through at most 17, which
        // fits the 18 images.
        HGrTexture texture = FrameImageListRenderImage(s_iconImageList, kind, &size, &pos);
        if (!texture) return;
        // Team 0 is no team: the icon keeps its own colours.
        if (team) {
            const ConstColorShift *shift = ConstColorGetTeamShift(team);
            // The tint must go onto the texture before the material is built from it.
            GrTextureAdjustColor(texture, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
        }
        const u32 op = 7, argument = 18;
        const i32 transform = -1;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, ICON_MATERIAL_FLAGS, 0);
        // The local references are given up as soon as the next object has been built or set; the
        // null case has already returned above.
        HandleClose(texture);
        CtlImgSetImage(icon, material, {ICON_SIZE, ICON_SIZE}, size, pos);
        HandleCloseSafe(material);
    }

    // Places the children (place) or only measures them; answers the size used.
    FrameVec2 Layout(f32 w, f32 h, bool place) {
        // Works downwards from the upper edge, with y growing upwards: the label first, then a row
        // of icon and text, then the clock if there is a value too. OnSize and OnMeasure share it
        // so that the measured height matches the placement.
        const u32 id = m_frameId;
        // With the tip skin a 150 wide box keeps 124 for its contents and left becomes 13; the
        // clamp stops a very narrow box from going negative.
        const f32 width = m_skinClass != NO_SKIN ? std::max(0.f, w - TIP_NARROW) : w;
        const f32 left = (w - width) / 2;
        f32 top = h, used = 0;
        if (const u32 label = FrameGetChild(id, SCORE_BOX_CHILD_LABEL)) {
            const f32 lh = FrameMeasure(label, {width, 0}).y;
            if (place) FrameSetPosition(label, {left, top - lh}, {width, lh});
            top -= lh + LABEL_GAP;
            used += lh + LABEL_GAP;
        }
        const u32 icon = FrameGetChild(id, SCORE_BOX_CHILD_ICON);
        u32 text = FrameGetChild(id, SCORE_BOX_CHILD_VALUE);
        // The clock takes the place beside the icon only when there is no value.
        if (!text) text = FrameGetChild(id, SCORE_BOX_CHILD_CLOCK);
        const FrameVec2 textSize = text ? FrameMeasureUnbounded(text) : FrameVec2{0, 0};
        const f32 iconW = icon ? ICON_SIZE : 0;
        // The taller of icon and text sets the row height, and each is centred in it vertically.
        const f32 row = std::max(iconW ? ICON_SIZE : 0.f, textSize.y);
        // Icon and text are centred as one group: in a width of 150, an icon of 52 and a text of
        // 30 put the icon at 34 and the text at 86.
        const f32 x = left + (width - iconW - textSize.x) / 2;
        if (place) {
            if (icon) FrameSetPosition(icon, {x, top - row + (row - ICON_SIZE) / 2}, {ICON_SIZE, ICON_SIZE});
            if (text) FrameSetPosition(text, {x + iconW, top - row + (row - textSize.y) / 2}, textSize);
            // A value shown beside the clock sits under it; the ring centres on the value.
            const u32 value = FrameGetChild(id, SCORE_BOX_CHILD_VALUE);
            const u32 clock = FrameGetChild(id, SCORE_BOX_CHILD_CLOCK);
            if (value && clock) {
                const FrameVec2 c = FrameMeasureUnbounded(clock);
                // top - row is the lower edge of the row, so the clock hangs directly beneath it,
                // centred on its own.
                FrameSetPosition(clock, {left + (width - c.x) / 2, top - row - c.y}, c);
            }
            if (const u32 ring = FrameGetChild(id, SCORE_BOX_CHILD_FLASH)) {
                const f32 s = 2 * textSize.y;
                FrameSetPosition(ring, {x + iconW + (textSize.x - s) / 2, top - row + (row - s) / 2}, {s, s});
            }
        }
        used += row;
        // A clock on its own was already counted as the row's text, so its height is added only
        // when a value holds that place.
        if (FrameGetChild(id, SCORE_BOX_CHILD_VALUE) && FrameGetChild(id, SCORE_BOX_CHILD_CLOCK))
            used += FrameMeasureUnbounded(FrameGetChild(id, SCORE_BOX_CHILD_CLOCK)).y;
        return {w, used};
    }

    u32 m_skinClass = NO_SKIN;
    // Nothing shown yet. A u32 of milliseconds divided by 1000 is at most 4294967, so no real
    // second equals this.
    u32 m_shownSecond = (u32)-1;
};

// ---- The container -----------------------------------------------------------------------------------

class ScoreBoxes : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        FrameSetMouseFlags(m_frameId, 0, (u32)-1);
        FrameRegisterMessage(m_frameId, UI_MSG_SCORE_CHANGED);
        FrameRegisterMessage(m_frameId, UI_MSG_SCORE_REMOVED);
    }

    // The slot index is the box's child code. An existing box gets the update message, which may
    // flash; a missing one is created from the same payload, without a flash.
    void OnScoreChanged(const UiMsgScoreChanged *payload) {
        if (!payload || !payload->score) return;
        // The mission client keeps six slots; a slot beyond them has no place in the layout.
        if (payload->index >= SCORE_BOX_SLOTS) {
            LogPrintfA(2, "Score box slot %u ignored", payload->index);
            return;
        }
        if (const u32 box = FrameGetChild(m_frameId, payload->index))
            FrameSendMessage(box, SCORE_BOX_MSG_UPDATE, (void *)payload, nullptr);
        else
            FrameCreate(m_frameId, 0, payload->index, ScoreBoxItemProc, (void *)payload, nullptr);
        FrameInvalidatePosition(m_frameId);
    }
    // Removing a slot that has no box does no harm, as Destroy ignores it.
    void OnScoreRemoved(const UiMsgValue *payload) {
        if (!payload || payload->value >= SCORE_BOX_SLOTS) return;
        Destroy(m_frameId, payload->value);
        FrameInvalidatePosition(m_frameId);
    }

    // The layout depends on which half of the screen the container lies in, so a move matters only
    // when it changes the orientation bits.
    void OnMoved(void *) override {
        const u32 code = Orientation();
        if (code == m_orientation) return;
        m_orientation = code;
        FrameInvalidatePosition(m_frameId);
    }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Must come before the loop, because SlotPosition reads m_orientation.
        m_orientation = Orientation();
        const f32 w = size.clientWidth, h = size.clientHeight;
        for (u32 slot = 0; slot < SCORE_BOX_SLOTS; ++slot) {
            const u32 box = FrameGetChild(m_frameId, slot);
            // An empty slot keeps its place; the other boxes do not close up.
            if (!box) continue;
            FrameVec2 slotPos = SlotPosition(slot, w, h);
            const f32 boxH = std::min(SLOT_H, FrameMeasure(box, {SLOT_W, SLOT_H}).y);
            // Boxes hang from the upper edge of their slot, so those in one row align at the top:
            // a box 60 high starts 40 above the slot's lower edge.
            FrameSetPosition(box, {slotPos.x, slotPos.y + SLOT_H - boxH}, {SLOT_W, boxH});
        }
    }

    // Asks for 308 x 316 when the space is taller than wide and for 466 x 208 otherwise, equal
    // sides included. The shapes agree with the tall test in Orientation, provided the container
    // is given the size it asks for.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        if (measure.availWidth < measure.availHeight)
            *measure.size = {2 * SLOT_W + SLOT_GAP, 3 * SLOT_H + 2 * SLOT_GAP};
        else
            *measure.size = {3 * SLOT_W + 2 * SLOT_GAP, 2 * SLOT_H + SLOT_GAP};
    }

    u32 m_orientation = 0;

private:
    // Compares the container's centre with the screen's. The tests are strict, so an exact centre
    // sets neither the right nor the lower bit, and a square is not tall.
    u32 Orientation() const {
        const FrameRect r = FrameGetFrameRect(m_frameId);
        const FrameVec2 screen = FrameGetScreenSize();
        u32 code = 0;
        if ((r.x0 + r.x1) / 2 > screen.x / 2) code |= SCORE_BOX_ORIENT_RIGHT;
        if ((r.y0 + r.y1) / 2 < screen.y / 2) code |= SCORE_BOX_ORIENT_LOWER;
        if (r.y1 - r.y0 > r.x1 - r.x0) code |= SCORE_BOX_ORIENT_TALL;
        return code;
    }

    // The lower left corner of a slot's 150 x 100 place. Along the row (or column): slots 1, 0 and 2, or 4
    // and 5, centred; slot 3 in the next row (column).
    FrameVec2 SlotPosition(u32 slot, f32 w, f32 h) const {
        u32 line = 0;
        f32 along = 0; // offset from the centre line's start of the slot, in the row's (column's) direction
        const f32 extent = m_orientation & SCORE_BOX_ORIENT_TALL ? SLOT_H : SLOT_W;
        switch (slot) {
        // In a row 466 wide, slot 1 starts at 233 - 233 = 0, slot 0 at 158 and slot 2 at 316,
        // which leaves 8 between neighbours.
        case 1: along = -1.5f * extent - SLOT_GAP; break;
        case 0: along = -0.5f * extent; break;
        case 2: along = 0.5f * extent + SLOT_GAP; break;
        // Slots 4 and 5 straddle the centre with half a gap each: at width 466 they start at 79
        // and 237.
        case 4: along = -extent - SLOT_GAP / 2; break;
        case 5: along = SLOT_GAP / 2; break;
        default:
            line = 1;
            along = -0.5f * extent;
            break;
        }
        if (m_orientation & SCORE_BOX_ORIENT_TALL) {
            const f32 y = h / 2 + along;
            const f32 across = line * (SLOT_W + SLOT_GAP);
            const f32 x = m_orientation & SCORE_BOX_ORIENT_RIGHT ? w - SLOT_W - across : across;
            return {x, y};
        }
        const f32 x = w / 2 + along;
        const f32 across = line * (SLOT_H + SLOT_GAP);
        const f32 y = m_orientation & SCORE_BOX_ORIENT_LOWER ? across : h - SLOT_H - across;
        return {x, y};
    }
};

} // namespace

// Update removes the icon for any other kind, so a gap in the art is never rendered.
bool ScoreBoxKindHasIcon(u32 kind) {
    return kind <= 10 || kind == 14 || kind == 16 || kind == 17;
}

// Handles the container's own messages only once an instance is attached; before that, and for
// everything else, the generic instance procedure takes over, which also delivers creation, size
// and measure to the class.
i32 ScoreBoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        ScoreBoxes *boxes = UiCtlInstanceFromMsg<ScoreBoxes>(hdr);
        switch (hdr.msgId) {
        case UI_MSG_SCORE_CHANGED: boxes->OnScoreChanged((const UiMsgScoreChanged *)data); return 0;
        case UI_MSG_SCORE_REMOVED: boxes->OnScoreRemoved((const UiMsgValue *)data); return 0;
        case SCORE_BOX_MSG_GET_ORIENTATION:
            if (out) *(u32 *)out = boxes->m_orientation;
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<ScoreBoxes>(hdr, data, out);
}

i32 ScoreBoxItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == SCORE_BOX_MSG_UPDATE && hdr.param && *hdr.param) {
        const UiMsgScoreChanged *payload = (const UiMsgScoreChanged *)data;
        // Flash is allowed here, as the box already exists; Update still checks that the value
        // text really changed. A payload without a record is swallowed.
        if (payload && payload->score) UiCtlInstanceFromMsg<ScoreBox>(hdr)->Update(*payload->score, true);
        return 0;
    }
    return UiCtlInstanceFrameProc<ScoreBox>(hdr, data, out);
}
