// Small composite controls.
#include "game/ui/controls/uictlsmall.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 ART_MODE = 7;
constexpr u32 MOUSE_ALL = 0xFFFFFFFF;
constexpr u32 COLOR_NAME = 0xFFFFEAB8;
constexpr u32 COLOR_NAME_HOVER = 0xFFFFF5DF;
constexpr u32 COLOR_VALUE = 0xFFF0F0F0;
// Margin flags of the frame system's placement.
constexpr u32 PLACE_LEFT_TOP_CONSUME = 148, PLACE_TOP_FILL = 48, PLACE_RIGHT_CENTRE_CONSUME = 138,
              PLACE_LEFT_CENTRE_CONSUME = 134;

// The controls in this part use it for passive pieces, namely labels, stat texts and dividers; a
// group header's name gets it just when the header's style asks for it.
void MouseTransparent(u32 frameId) {
    FrameSetMouseFlags(frameId, 0, MOUSE_ALL);
}

// Answers the base class request. The message data holds a pointer to the slot for the procedure,
// so the write goes through that pointer. Styles stay untouched, which is why UiCtlStatLabelProc
// fills in the data itself when it also needs to add styles.
void SetBase(void *data, FrameProc base) {
    *((FrameBaseClassData *)data)->baseProc = base;
}

// Whether frame lies in the subtree of root (root included); false for no frame or no root.
bool InSubtree(u32 frameId, u32 rootId) {
    // Zero stands for no frame. Without this test, an unset focus and an unset root would compare
    // equal and count as inside.
    if (!frameId || !rootId) return false;
    return frameId == rootId || FrameIsAncestor(rootId, frameId);
}

// ---- Labelled edit box

struct LabeledEditRecord {
    u32 frameId;
};

// Measures both children first, places the label, then gives the edit box what the label leaves of
// the width. The order matters, because the edit box's left edge comes from the margins the label
// has consumed.
void LabeledEditLayout(u32 frameId, float width, float height) {
    const u32 edit = FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_EDIT);
    const u32 label = FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_LABEL);
    const FrameVec2 editSize = FrameMeasure(edit, {width, height});
    const FrameVec2 labelSize = FrameMeasureUnbounded(label);
    FrameRect margins{0, 0, width, height};
    // The label is centred on the edit box: inset by half their height difference.
    FrameRect labelMargins = margins;
    // An edit box 24 high with a label 16 high gives an inset of 4. A label taller than the edit
    // box gives 0 instead of a negative inset.
    const float inset = std::max(0.0f, (editSize.y - labelSize.y) / 2);
    FrameMarginsInset(inset, 0x10, &labelMargins);
    FrameMarginsPlace(label, PLACE_LEFT_TOP_CONSUME, &labelMargins, nullptr);
    // Just the left edge is carried over from the label's margins, so the inset that centres the
    // label does not also push the edit box down.
    margins.x0 = labelMargins.x0;
    // The gap between label and edit box follows the label's font: half its text height, so 8 for
    // a height of 16.
    FrameMarginsInset(FrameGetTextHeight(label) / 2, 0x4, &margins);
    FrameMarginsPlace(edit, PLACE_TOP_FILL, &margins, nullptr);
}

// ---- Group header

class GroupHeader : public UiCtlInstance {
public:
    // The data points to the creation parameter, which is itself the caption pointer, hence the
    // double indirection. Both children are created before the form is applied, and the fixed
    // style acts last, on the finished header.
    void OnCreate(void *data) override {
        const wchar *caption = *(const wchar *const *)data;
        const u32 open = FrameCreate(m_frameId, 0, UI_GROUP_HEADER_CHILD_OPEN, UiCtlBtnExpandProc, nullptr,
                                     u"CheckOpen");
        const u32 name = FrameCreate(m_frameId, 0xa0000, UI_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc,
                                     (void *)caption, u"TxtName");
        const u32 normal = COLOR_NAME, hover = COLOR_NAME_HOVER;
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_COLOR, (void *)&normal, nullptr);
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, (void *)&hover, nullptr);
        CtlTextBtnSetFont(name, 16);
        FrameSetTextStyle(name, 8);
        if (FrameTestStyles(m_frameId, UI_GROUP_HEADER_STYLE_NAME_TRANSPARENT)) MouseTransparent(name);
        FrameApplyForm(m_frameId, u"UiCtlGroupHeader");
        // A fixed header hides its button and disables its name, so the user has no way to toggle
        // it. The open state still lives in the hidden button, and UI_GROUP_HEADER_MSG_SET_OPEN
        // and UI_GROUP_HEADER_MSG_IS_OPEN keep working on it.
        if (FrameTestStyles(m_frameId, UI_GROUP_HEADER_STYLE_FIXED)) {
            FrameShow(open, 0);
            FrameEnable(name, 0);
        }
    }
    // Without its form the header is a line as high as the taller of its button and its name.
    void OnMeasure(void *data) override {
        // Takes the full width offered, whatever the caption needs. The height comes through the
        // cache in NameHeight, while the button is measured afresh each time.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 open = FrameMeasureUnbounded(FrameGetChild(m_frameId, UI_GROUP_HEADER_CHILD_OPEN));
        *measure.size = {measure.availWidth, std::max(open.y, NameHeight())};
    }
    // The name's height on one unbounded line follows from its text (empty or not, its line breaks) and its
    // style's line height alone, not from the glyphs' widths; it is kept until one of the two changes. A
    // list of groups measures every header whenever one of its items comes or goes, and laying the text out
    // each time was most of that.
    float NameHeight() {
        const u32 name = FrameGetChild(m_frameId, UI_GROUP_HEADER_CHILD_NAME);
        u32 chars = 0;
        FrameSendMessage(name, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &chars);
        // One more than the length makes room for the terminator, so an empty caption still yields
        // one element to compare.
        m_nameNow.SetCount(chars + 1);
        CtlTextBtnGetText(name, m_nameNow.Ptr(), chars + 1);
        const float lineHeight = FrameGetTextHeight(name);
        // The counts are compared before the contents, so memcmp never reads past the shorter
        // buffer. The valid flag forces a measurement on the first call, when the remembered text
        // means nothing yet.
        if (m_nameHeightValid && lineHeight == m_nameLineHeight && m_nameNow.Count() == m_nameMeasured.Count() &&
            !memcmp(m_nameNow.Ptr(), m_nameMeasured.Ptr(), m_nameNow.Count() * sizeof(wchar)))
            return m_nameHeight;
        // Height, line height and text are stored together. Anything else that comes to affect the
        // height must join this key, or a stale height will be returned.
        m_nameHeight = FrameMeasureUnbounded(name).y;
        m_nameLineHeight = lineHeight;
        m_nameMeasured.SetCount(m_nameNow.Count());
        memcpy(m_nameMeasured.Ptr(), m_nameNow.Ptr(), m_nameNow.Count() * sizeof(wchar));
        m_nameHeightValid = true;
        return m_nameHeight;
    }
    // Translates the children's notifications into the header's own. The button's 7 and 8 become
    // notification 6 with value 1 or 0. A press on the name is passed to the button and not
    // reported directly, so open and closed are reported from one place. The name's 8 goes up as 7
    // with its value.
    void OnNotify(void *data) override {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == UI_GROUP_HEADER_CHILD_OPEN) {
            if (note.notifyId == 7) FrameNotifyParent(m_frameId, 6, 1, 0);
            else if (note.notifyId == 8) FrameNotifyParent(m_frameId, 6, 0, 0);
        } else if (note.childCode == UI_GROUP_HEADER_CHILD_NAME) {
            // Just a press whose value1 is 0 is passed on to the button; presses with other values
            // are ignored here.
            if (note.notifyId == FRAME_NOTIFY_MOUSE_DOWN && note.value1 == 0)
                CtlSendMsg70(FrameGetChild(m_frameId, UI_GROUP_HEADER_CHILD_OPEN));
            else if (note.notifyId == 8)
                FrameNotifyParent(m_frameId, 7, note.value1, 0);
        }
    }

    // The name as last measured, its line height then and the height it measured; the name now (scratch).
    TArray<wchar> m_nameNow{64};
    TArray<wchar> m_nameMeasured{64};
    float m_nameLineHeight = 0;
    float m_nameHeight = 0;
    // Set by the first measurement and not cleared again, since each call compares the text and
    // line height itself.
    bool m_nameHeightValid = false;
};

// ---- Bullet

HFrameImageList s_bulletImageList;

// ---- Shy text

struct ShyRecord {
    u32 frameId;
    // The child code of a sibling under the same parent, or (u32)-1 while nothing is watched.
    u32 watchedCode;
};

// Resolves the code to a frame at each use instead of keeping a frame id, so a sibling that is
// created later, or created again under the same code, is still found. Zero means there is nothing
// to watch.
u32 WatchedFrame(const ShyRecord *record) {
    if (record->watchedCode == (u32)-1) return 0;
    const u32 parent = FrameGetParent(record->frameId);
    ASSERTMSG(parent, "parentFrameId");
    return FrameGetChild(parent, record->watchedCode);
}

// Focus moving from oldId to newId with respect to the watched frames before and after.
void ShyApply(u32 frameId, u32 oldWatched, u32 oldId, u32 newWatched, u32 newId) {
    // Just crossing the edge of the watched subtree starts a fade; moving between two frames
    // inside it changes nothing. The text dims from 1.0 to 0.2 on entry and returns more slowly on
    // exit, with a duration of 0.6 against 0.2.
    const bool wasIn = InSubtree(oldId, oldWatched), isIn = InSubtree(newId, newWatched);
    if (isIn && !wasIn) FrameFadeOpacity(frameId, 1.0f, 0.2f, 0.2f, 4);
    else if (!isIn && wasIn) FrameFadeOpacity(frameId, 0.2f, 1.0f, 0.6f, 4);
}

// ---- Focus-fading group

// The group's own query of its layout, at the top of the number range like the other private queries.

struct FocusFadeRecord {
    u32 frameId;
    // Lives inside the record and is handed out by address, so a pointer obtained through
    // UiCtlFocusFadeGetLayout must not be used after the frame is destroyed.
    Ui::CLayout layout;
};

// ---- Stat line

void StatLayout(u32 frameId, float width, float height) {
    // The value is placed first and consumes its width at the right, and the name gets the rest.
    // When space is short, it is therefore the name that loses room.
    FrameRect margins{0, 0, width, height};
    FrameMarginsPlace(FrameGetChild(frameId, UI_STAT_CHILD_VALUE), PLACE_RIGHT_CENTRE_CONSUME, &margins, nullptr);
    FrameMarginsPlace(FrameGetChild(frameId, UI_STAT_CHILD_NAME), PLACE_LEFT_CENTRE_CONSUME, &margins, nullptr);
}

// Used in measuring alone. The layout puts the two texts at opposite edges, so the gap appears
// because the line asked for this much extra width.
constexpr float STAT_GAP = 5;
// The text chosen by the sign of a number; the number passed along with either is the magnitude.
constexpr u32 TEXT_NUMBER = 4, TEXT_NEGATIVE = 5;

// ---- Divider

constexpr u32 ART_PLAIN = 143760, ART_PLAIN_ALT = 329728, ART_ORNAMENT = 294789;

// The art is drawn as a horizontal line. For a vertical divider the rectangle is rotated before
// the art is added and the resulting model rotated afterwards, so both steps must stay paired.
void BorderPaint(u32 frameId, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    const bool vertical = FrameTestStyles(frameId, UI_BORDER_STYLE_VERTICAL);
    FrameRect rect = vertical ? CtlProgressRotateRect(paint.frame) : paint.frame;
    HGrModel model = nullptr;
    if (FrameTestStyles(frameId, UI_BORDER_STYLE_ORNAMENTAL)) {
        // The ornament reaches beyond the frame along the line: an extent of 0 to 100 becomes -7
        // to 108. This comes after the rotation of the rectangle, so x is the line's length for
        // vertical dividers too.
        rect.x0 -= 7;
        rect.x1 += 8;
        FrameAddArtGridEx(frameId, rect, {5, 0, 5, 0}, UiArtFile(ART_ORNAMENT), {32, 16}, ART_MODE, 0, 0, &model);
    } else {
        const u32 art = FrameTestStyles(frameId, UI_BORDER_STYLE_PLAIN_ALT) ? ART_PLAIN_ALT : ART_PLAIN;
        FrameAddArt(frameId, rect, UiArtFile(art), {32, 4}, {0, 0}, {32, 1}, ART_MODE, 0, 0, &model);
    }
    // If adding the art produced no model, there is nothing to rotate and no handle to close.
    // Otherwise the handle obtained here is closed once the rotation is done.
    if (!model) return;
    if (vertical) CtlProgressRotateModels(1, &model);
    HandleClose(model);
}

// Insets are multiples of the pixel size, so the spacing beside the line keeps its pixel count
// when the interface is scaled. They lie across the line: 3 and 4 pixels for a horizontal one, 3
// and 3 for a vertical one. The ornamental art gets none.
FrameInsets BorderInsets(u32 frameId) {
    if (FrameTestStyles(frameId, UI_BORDER_STYLE_ORNAMENTAL)) return {0, 0, 0, 0};
    const float p = FrameGetPixelSize();
    if (FrameTestStyles(frameId, UI_BORDER_STYLE_VERTICAL)) return {3 * p, 0, 3 * p, 0};
    return {0, 3 * p, 0, 4 * p};
}

// ---- Animated selection

constexpr u32 TEXTURE_RINGS = 164397;
// The rings add the art by its alpha (texture op 4), modulated in colour and alpha by the frame's colour
// (layer flags 0x1A) and clamped across the ring (0x100); the second ring's layer follows the model's
// texture transform, which scrolls it. The materials are the interface's: no depth test or write, no
// culling (992).
constexpr u32 RING_TEXTURE_OP = 4, RING_LAYER_FLAGS = 0x31A, RING_MATERIAL_FLAGS = 992;
// About a sixtieth. It sets how often the rings are redrawn, not how fast they scroll, because the
// phase advances by the elapsed time the timer reports.
constexpr float TIMER_STEP = 0.01666f;
constexpr u32 TIMER_SCROLL = 0;
constexpr u32 LAYER_RINGS = 9;

// Draws two textured rings around the edge of its frame. The model is built once, in a unit
// square, and stretched to the frame's current size at each paint, so a resize needs no rebuild.
// The timer changes just the phase, which ApplyPhase turns into a texture shift.
class AnimSelection : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        // The style chooses both the scroll speed and the band width t, a fraction of the frame's
        // size: 4/77 is about 0.052 and 10/77 about 0.130. In a frame 77 wide the normal band is
        // 10 wide at the sides; in one 154 wide it is 20.
        const bool thin = FrameTestStyles(m_frameId, UI_ANIM_SELECTION_STYLE_THIN);
        m_speed = thin ? 0.2f : 0.5f;
        const float t = (thin ? 4.0f : 10.0f) / 77.0f;
        HGrTexture texture = GrTextureLoad(UiArtFile(TEXTURE_RINGS), 0x20);
        HGrMaterial materials[2] = {};
        HGrGeoset geosets[2] = {};
        for (u32 ring = 0; ring < 2; ++ring) {
            // The rings share the texture and flags, except that the second one also follows the
            // texture transform. The first therefore stands still while the second scrolls over
            // it.
            const u32 op = RING_TEXTURE_OP, texFlags = RING_LAYER_FLAGS | (ring ? GR_TEXFLAG_TRANSFORM : 0);
            const i32 texArray = 0, texTransform = 0;
            materials[ring] = GrMaterialCreate(1, &texture, &op, &texFlags, &texArray, &texTransform,
                                               RING_MATERIAL_FLAGS, 0);
            // Each ring uses its own half of the art across the band: v runs from 0.5 to 1 for the
            // first ring and from 0 to 0.5 for the second.
            geosets[ring] = Ring(t, ring ? 0.0f : 0.5f);
        }
        HandleCloseSafe(texture);
        const void *geometry[2] = {geosets[0], geosets[1]};
        // The model is made when all four parts exist. Otherwise m_model stays null, and
        // ApplyPhase and OnPaint do nothing, while the timer keeps running.
        if (materials[0] && materials[1] && geosets[0] && geosets[1])
            m_model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
        // The local handles are released whether or not the model was made, so a partial failure
        // does not leak the parts that did succeed.
        for (u32 i = 0; i < 2; ++i) {
            HandleCloseSafe(materials[i]);
            HandleCloseSafe(geosets[i]);
        }
        // Gives the model its texture transform before the first paint, without waiting for a
        // timer tick.
        ApplyPhase();
        FrameTimerSet(m_frameId, TIMER_SCROLL, TIMER_STEP);
    }
    void OnDestroy() override {
        FrameTimerKill(m_frameId, TIMER_SCROLL);
        HandleCloseSafe(m_model);
        m_model = nullptr;
    }
    void OnTimer(void *data) override {
        const FrameMsgTimer &timer = *(const FrameMsgTimer *)data;
        if (timer.code != TIMER_SCROLL) return;
        // The timer is set anew on each tick; without this line the scrolling would stop after the
        // first one.
        FrameTimerSet(m_frameId, TIMER_SCROLL, TIMER_STEP);
        const float next = m_phase + m_speed * timer.elapsed;
        // Keeps the phase in the range from 0 up to 1, so it does not lose precision over time. At
        // speed 0.5, a phase of 0.995 and an elapsed time of 0.01666 give 1.00333, which is stored
        // as 0.00333. A long delay spanning several turns is reduced the same way.
        m_phase = next - std::floor(next);
        ApplyPhase();
        FrameInvalidate(m_frameId);
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & (1u << LAYER_RINGS)) || !m_model) return;
        // Scales the unit square to the frame: the corner (1, 1) lands on (width, height), and z
        // is left alone.
        const f32 x[4] = {paint.width, 0, 0, 0}, y[4] = {0, paint.height, 0, 0}, z[4] = {0, 0, 1, 0};
        // The world transform is set up just long enough to be given to the model, then popped, so
        // whatever is drawn next finds the stack as it was.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, x, y, z);
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        FrameAddModels(m_frameId, 1, &m_model, LAYER_RINGS);
    }

    float Phase() const { return m_phase; }

private:
    // Ten vertices: the outer and the inner rectangle of the unit square, five each round the perimeter
    // (the first corner twice), u running 0 to 1; v from v0 outside to v0 + 0.5 inside.
    static HGrGeoset Ring(float t, float v0) {
        // Position followed by one pair of texture coordinates. The vertex format passed to
        // GrGeosetCreate describes this layout, so the two must change together.
        struct Vertex {
            float x, y, z, u, v;
        };
        // The first corner is repeated because it needs u = 0 where the ring starts and u = 1
        // where it closes. With a shared vertex, the last side would run backwards from 0.75 to 0.
        const float outer[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
        const float inner[5][2] = {{t, t}, {1 - t, t}, {1 - t, 1 - t}, {t, 1 - t}, {t, t}};
        Vertex vertices[10];
        for (u32 i = 0; i < 5; ++i) {
            // Outer vertices get even numbers and inner ones odd. Corner 2, for example, becomes
            // vertex 4 at (1, 1) and vertex 5 at (1 - t, 1 - t), both with u = 0.5.
            vertices[2 * i] = {outer[i][0], outer[i][1], 0, 0.25f * i, v0};
            vertices[2 * i + 1] = {inner[i][0], inner[i][1], 0, 0.25f * i, v0 + 0.5f};
        }
        u16 indices[24];
        for (u16 q = 0; q < 4; ++q) {
            // Each side joins the outer and inner vertex of one corner to those of the next. The
            // last side, q = 3, uses vertices 6, 7, 8 and 9, so no index has to wrap around.
            const u16 a = 2 * q, b = a + 1, c = a + 2, d = a + 3;
            // Clockwise with y up, as the interface's quads are.
            const u16 quad[6] = {a, b, c, b, d, c};
            std::memcpy(&indices[6 * q], quad, sizeof(quad));
        }
        return GrGeosetCreate(10, 0x101, vertices, 24, indices, 0);
    }
    void ApplyPhase() {
        if (!m_model) return;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Shifts the texture along u, that is, round the perimeter. The new transform must be
        // handed to the model before the pop discards it.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-m_phase, 0, 0});
        GrModelSetTextureTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }

    float m_phase = 0;
    float m_speed = 0.5f;
    HGrModel m_model = nullptr;
};

} // namespace

// ---- Labelled edit box

i32 UiCtlLabeledEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlLabeledEditInstanceProc(hdr, data, out);
}

// Makes the pair behave like a single edit box to its owner: edit messages go down to the edit
// child, and its notifications come up under this frame's own identity. Label size and colour have
// messages of their own, and the rest goes to the base.
i32 UiCtlLabeledEditInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstance<LabeledEditRecord>::Create(hdr)->frameId = frameId;
        // The data points to the creation parameter, which is itself a pointer to the parameter
        // structure. It is required, since both the edit styles and the label text come from it.
        const auto *param = *(const UiCtlLabeledEditParam *const *)data;
        ASSERTMSG(param, "msg.createParam");
        FrameCreate(frameId, param->editStyles | 0x300, UI_LABELED_EDIT_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        const u32 label = FrameCreate(frameId, 0, UI_LABELED_EDIT_CHILD_LABEL, CtlTextMlProc,
                                      (void *)param->label, nullptr);
        CtlTextMlSendMsg80(label, 16);
        MouseTransparent(label);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<LabeledEditRecord>::Destroy(hdr); break;
    case FRAME_MSG_ENABLE:
        // Non-null data means enabled. The label has no part in this, and the base still sees the
        // message afterwards.
        FrameEnable(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_EDIT), data != nullptr);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Notifications 6 to 11 of the edit box are repeated with the same number and values.
        // Others, and those of the label, end here without reaching the base.
        if (note.childCode == UI_LABELED_EDIT_CHILD_EDIT && note.notifyId >= 6 && note.notifyId <= 11)
            FrameNotifyParent(frameId, note.notifyId, note.value1, note.value2);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LabeledEditLayout(frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The edit box is measured against the whole available width, although the label will take
        // part of it. LabeledEditLayout does the same with the client size.
        const FrameVec2 edit =
            FrameMeasure(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_EDIT), {measure.availWidth, measure.availHeight});
        const FrameVec2 label = FrameMeasureUnbounded(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_LABEL));
        *measure.size = {measure.availWidth, std::max(edit.y, label.y)};
        return 0;
    }
    default:
        // Forwards by number range, so it relies on the edit messages being numbered without a gap
        // between these two. An edit message numbered outside the range would go to the base
        // instead of the edit box.
        if (hdr.msgId >= CTL_EDIT_MSG_IS_READ_ONLY && hdr.msgId <= CTL_EDIT_MSG_CHILD_PROCS)
            return FrameSendMessage(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_EDIT), hdr.msgId, data, out);
        if (hdr.msgId == UI_LABELED_EDIT_MSG_GET_LABEL_SIZE) {
            ASSERTMSG(out, "out");
            const FrameVec2 size = FrameMeasureUnbounded(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_LABEL));
            std::memcpy(out, &size, sizeof(size));
            return 0;
        }
        if (hdr.msgId == UI_LABELED_EDIT_MSG_SET_LABEL_COLOR) {
            CtlTextMlSetColor(FrameGetChild(frameId, UI_LABELED_EDIT_CHILD_LABEL), (const u32 *)data);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Group header

i32 UiCtlGroupHeaderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlGroupHeaderInstanceProc(hdr, data, out);
}

// Open state and caption are kept by the two children, not by GroupHeader, so these queries and
// setters are answered straight from the children. Everything else goes to the class instance.
i32 UiCtlGroupHeaderInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case UI_GROUP_HEADER_MSG_IS_OPEN:
        ASSERTMSG(out, "isOpen");
        *(u32 *)out = CtlBtnIsChecked(FrameGetChild(frameId, UI_GROUP_HEADER_CHILD_OPEN));
        return 0;
    case UI_GROUP_HEADER_MSG_GET_NAME: {
        ASSERTMSG(out, "decodedName");
        auto *name = (TArray<wchar> *)out;
        const u32 label = FrameGetChild(frameId, UI_GROUP_HEADER_CHILD_NAME);
        u32 chars = 0;
        FrameSendMessage(label, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &chars);
        // The caller's array is resized to hold the terminator too, so a five-character name gives
        // a count of 6.
        name->SetCount(chars + 1);
        CtlTextBtnGetText(label, name->Ptr(), chars + 1);
        return 0;
    }
    case UI_GROUP_HEADER_MSG_SET_OPEN:
        // Any non-null data opens the group and null closes it.
        CtlBtnSetChecked(FrameGetChild(frameId, UI_GROUP_HEADER_CHILD_OPEN), data ? 1 : 0);
        return 0;
    case UI_GROUP_HEADER_MSG_SET_CAPTION:
        ASSERTMSG(data, "codedName");
        CtlTextBtnSetCodedText(FrameGetChild(frameId, UI_GROUP_HEADER_CHILD_NAME), (const wchar *)data);
        return 0;
    }
    return UiCtlInstanceFrameProc<GroupHeader>(hdr, data, out);
}

// ---- Bullet

i32 UiCtlBulletProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlImageListProc); return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The image list belongs to the class and is shared by its bullets. It must be created
        // once per registration; a second one without an unregister between would overwrite the
        // handle and leak the first list.
        ASSERTMSG(!s_bulletImageList, "!s_bulletImageList");
        s_bulletImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {13, 13}, {32, 16},
                                                        UiArtFile(108147), 2);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_bulletImageList);
        s_bulletImageList = nullptr;
        return 0;
    case FRAME_MSG_POST_CREATE: {
        // The base finishes its own part first, then image 0 is chosen. A new bullet thus looks
        // the same as one that received UI_BULLET_MSG_SET with non-null data.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        CtlImageListSetImage(hdr.frameId, s_bulletImageList, 0);
        return result;
    }
    case UI_BULLET_MSG_SET: CtlImageListSetImage(hdr.frameId, s_bulletImageList, data ? 0 : 1); return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 2, 0}; return 0;
    // The size is fixed and ignores both the image and the space on offer.
    case FRAME_MSG_MEASURE: *((FrameMsgMeasure *)data)->size = {10, 10}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Shy text

i32 UiCtlTextShyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: {
        ShyRecord *record = CtlInstance<ShyRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        // Until a sibling is named, WatchedFrame returns zero, InSubtree is false on both sides,
        // and focus changes cause no fade.
        record->watchedCode = (u32)-1;
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_GAMEPAD_FOCUS);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ShyRecord>::Destroy(hdr); break;
    case FRAME_MSG_GAMEPAD_FOCUS: {
        const FrameGamepadFocusMsg &focus = *(const FrameGamepadFocusMsg *)data;
        const ShyRecord *record = CtlInstance<ShyRecord>::Ptr(hdr);
        const u32 watched = WatchedFrame(record);
        // Here the focus moves while the watched frame stays the same, so it is passed for both
        // before and after.
        ShyApply(hdr.frameId, watched, focus.oldId, watched, focus.newId);
        return 0;
    }
    case UI_TEXT_SHY_MSG_WATCH: {
        ShyRecord *record = CtlInstance<ShyRecord>::Ptr(hdr);
        // The old frame has to be looked up before the code is overwritten. Here the watched frame
        // changes while the pointer stays put: if the pointer already rests on the newly watched
        // sibling, the text dims at once, and giving up that sibling brings it back.
        const u32 before = WatchedFrame(record);
        record->watchedCode = (u32)(unsigned_ptr)data;
        const u32 after = WatchedFrame(record);
        const u32 pointer = FrameGetPointerFrame();
        ShyApply(hdr.frameId, before, pointer, after, pointer);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Focus-fading group

i32 UiCtlFocusFadeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FocusFadeRecord *record = CtlInstance<FocusFadeRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        record->layout.SetFrame(hdr.frameId);
        // The resting opacity. It must match the 0.7 at which the fades below start and end, or
        // the group would jump when the focus enters.
        FrameSetOpacity(hdr.frameId, 0.7f);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_GAMEPAD_FOCUS);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<FocusFadeRecord>::Destroy(hdr); break;
    case UI_FOCUS_FADE_MSG_GET_LAYOUT:
        ASSERTMSG(out, "layout");
        *(Ui::CLayout **)out = &CtlInstance<FocusFadeRecord>::Ptr(hdr)->layout;
        return 0;
    case FRAME_MSG_GAMEPAD_FOCUS: {
        const FrameGamepadFocusMsg &focus = *(const FrameGamepadFocusMsg *)data;
        // Focus moving from one child to another inside the group leaves the opacity alone; just
        // entering or leaving it starts a fade.
        const bool wasIn = InSubtree(focus.oldId, hdr.frameId), isIn = InSubtree(focus.newId, hdr.frameId);
        if (isIn && !wasIn) FrameFadeOpacity(hdr.frameId, 0.7f, 1.0f, 0.2f, 4);
        else if (!isIn && wasIn) FrameFadeOpacity(hdr.frameId, 1.0f, 0.7f, 0.2f, 4);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        CtlInstance<FocusFadeRecord>::Ptr(hdr)->layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 size =
            CtlInstance<FocusFadeRecord>::Ptr(hdr)->layout.Measure({measure.availWidth, measure.availHeight});
        // A layout that measures zero both ways, such as (0, 0), leaves the answer to the base.
        // One non-zero side, as in (0, 12), is enough for the layout's size to be used.
        if (size.x != 0 || size.y != 0) {
            *measure.size = size;
            return 0;
        }
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

Ui::CLayout *UiCtlFocusFadeGetLayout(u32 frameId) {
    // Starts as null, so the caller gets null if no procedure fills in the answer.
    Ui::CLayout *layout = nullptr;
    FrameSendMessage(frameId, UI_FOCUS_FADE_MSG_GET_LAYOUT, nullptr, &layout);
    return layout;
}

// ---- Stat line

i32 UiCtlStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 name = FrameCreate(frameId, 0x80300, UI_STAT_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        const u32 color = COLOR_NAME;
        CtlTextSetColor(name, &color);
        MouseTransparent(name);
        // The value child has its own procedure, which sets its colour, so just the name is
        // coloured here.
        MouseTransparent(FrameCreate(frameId, 0x300, UI_STAT_CHILD_VALUE, UiCtlStatLabelProc, nullptr, nullptr));
        break;
    }
    case UI_STAT_MSG_SET_NAME:
        ASSERTMSG(data, "codedName");
        CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_NAME), (const wchar *)data);
        return 0;
    case UI_STAT_MSG_SET_VALUE:
        ASSERTMSG(data, "codedText");
        CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_VALUE), (const wchar *)data);
        return 0;
    case UI_STAT_MSG_SET_NUMBER: {
        const i32 value = (i32)(unsigned_ptr)data;
        // Negating in unsigned arithmetic keeps the lowest i32 defined: -2147483648 gives
        // 2147483648, where a signed negation would overflow. -5 gives 5 with the negative text,
        // and 0 takes the ordinary one.
        const u32 magnitude = value < 0 ? 0u - (u32)value : (u32)value;
        CtlTextSetCodedText(FrameGetChild(frameId, UI_STAT_CHILD_VALUE),
                            TextEncode(value < 0 ? TEXT_NEGATIVE : TEXT_NUMBER, {TextParamNumber(1, magnitude)}));
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        ASSERTMSG(out, "clientBorder");
        *(FrameInsets *)out = {0, 2, 0, 2};
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        StatLayout(frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The natural width is both texts plus the gap: a name 60 wide and a value 23 wide ask for
        // 88. The available size is not considered.
        const FrameVec2 name = FrameMeasureUnbounded(FrameGetChild(frameId, UI_STAT_CHILD_NAME));
        const FrameVec2 value = FrameMeasureUnbounded(FrameGetChild(frameId, UI_STAT_CHILD_VALUE));
        *measure.size = {name.x + STAT_GAP + value.x, std::max(name.y, value.y)};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlStatLabelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // Filled in directly rather than through SetBase because styles are needed as well. They
        // are added to those the creator passed, not put in their place.
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlTextProc;
        *base.styles |= 0xa4000;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const u32 color = COLOR_VALUE;
        CtlTextSetColor(hdr.frameId, &color);
        FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)64, nullptr);
        // Pushes the highlight class onto the label itself, so each value text gets the background
        // without its creator having to ask for it.
        FrameSubclass(hdr.frameId, UiCtlStatHighlightProc, 0);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        FrameVec2 *size = ((const FrameMsgMeasure *)data)->size;
        // The base has to measure first, as its result is what gets widened. A value 15 wide
        // becomes 23, which keeps short numbers equally wide, and one 40 wide stays 40.
        size->x = std::max(size->x, 23.0f);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlStatHighlightProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, UiCtlHighlightProc); return 0;
    case FRAME_MSG_GET_INSETS: {
        // The base writes the insets first and the top one is then reduced by 2; the other way
        // round, the base would overwrite the change.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        ((FrameInsets *)out)->y0 -= 2;
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Divider

i32 UiCtlBorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: MouseTransparent(hdr.frameId); break;
    case FRAME_MSG_PAINT: BorderPaint(hdr.frameId, *(const FramePaintData *)data); break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = BorderInsets(hdr.frameId); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float p = FrameGetPixelSize();
        // Thickness is 12 pixels for the ornament and one for a plain line, expressed through the
        // pixel size. Along its length the divider takes all the space offered.
        const float thickness = FrameTestStyles(hdr.frameId, UI_BORDER_STYLE_ORNAMENTAL) ? 12 * p : p;
        *measure.size = FrameTestStyles(hdr.frameId, UI_BORDER_STYLE_VERTICAL)
                            ? FrameVec2{thickness, measure.availHeight}
                            : FrameVec2{measure.availWidth, thickness};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Animated selection

i32 UiCtlAnimSelectionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlAnimSelectionInstanceProc(hdr, data, out);
}

i32 UiCtlAnimSelectionInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<AnimSelection>(hdr, data, out);
}
