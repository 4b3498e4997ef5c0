// Character creation's state bar: one marker per state in a centred row, the current state's marker as a
// labelled tab; clicking a marker jumps to its state. The bar also moves the pregame camera: close on the
// face for the appearance, wide for the body, the select view for the name and, once one of those was
// seen, for the first three states too.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/ui/char/crint.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiapi.h"
#include "game/ui/uipregame.h"

namespace {

// The bar keeps the creation context and creates the markers as children whose ids are the state
// numbers, while the markers only measure and draw themselves. A mouse press reaches the bar as a
// child's notice; the bar writes the state to the context, and Update reads it back and sends it
// to each marker. The state and profession messages enter at the same Update, so the context stays
// the source of the current state. The markers' image list is shared by their class and made when
// the class is registered.
constexpr u32 LAYOUT_TYPES = 2;
constexpr u32 MARKER_MSG_STATE = 70;
constexpr u32 s_markerLabel[CREATE_STATES] = {348, 349, 351, 346, 347, 350};
constexpr u32 ART_MARKERS = 144533, ART_TAB = 164424;
constexpr f32 MARKER_SIZE = 32;

// Built on the bar's stack for one pass of its creation loop and handed over by address, so a
// marker must copy what it needs during OnCreate.
struct MarkerParam {
    u32 index, state, layoutType;
};

HFrameImageList s_markerImages = nullptr;

class StateMarker : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        const MarkerParam &param = **(const MarkerParam *const *)data;
        // An out-of-range state falls back to 0 below, which keeps the label table lookup inside
        // its bounds.
        ASSERTMSG(param.state < CREATE_STATES, "state < CREATE_STATES");
        ASSERTMSG(param.layoutType < LAYOUT_TYPES, "layoutType < LAYOUT_TYPES");
        m_state = param.state < CREATE_STATES ? param.state : 0;
        const u32 label = FrameCreate(m_frameId, 0x20300, 1, CtlTextProc,
                                      (void *)TextEncodeId(s_markerLabel[m_state]), nullptr);
        FrameSetTextStyle(label, 7);
        // The label stays hidden until SetCurrent names this marker's state.
        FrameShow(label, 0);
    }
    void OnMouseHover(void *data) override { m_hover = data ? 1 : 0; }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        measure.size->x = MARKER_SIZE;
        measure.size->y = MARKER_SIZE;
        // Only the current marker makes room for its label: with a label 60 wide it measures 92 x
        // 32, the others 32 x 32.
        if (m_current == m_state) measure.size->x += FrameMeasureUnbounded(FrameGetChild(m_frameId, 1)).x;
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 label = FrameGetChild(m_frameId, 1);
        const FrameVec2 measured = FrameMeasureUnbounded(label);
        FrameSetPosition(label,
                         {(size.clientWidth - measured.x) / 2, (size.clientHeight - MARKER_SIZE) / 2 + 9},
                         measured);
        FrameInvalidate(m_frameId);
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return;
        if (m_current == m_state) {
            // The tab: the art's left cap, its middle stretched under the label, the left cap mirrored.
            wchar path[3];
            MakeArchiveFilePath(ART_TAB, path);
            const f32 w = paint.width, h = paint.height, cap = 16;
            FrameAddArt(m_frameId, {0, 0, cap, h}, path, {64, 64}, {1, 1}, {31, 62}, 7, 0, 0, nullptr);
            FrameAddArt(m_frameId, {cap, 0, w - cap, h}, path, {64, 64}, {32, 1}, {1, 62}, 7, 0, 0, nullptr);
            // The rectangle runs backwards, from w to w - cap, and that is what mirrors the cap.
            // At width 92 the pieces cover 0 to 16, 16 to 76 and 92 back to 76.
            FrameAddArt(m_frameId, {w, 0, w - cap, h}, path, {64, 64}, {1, 1}, {31, 62}, 7, 0, 0, nullptr);
            return;
        }
        if (!s_markerImages) return;
        const f32 x = (paint.width - MARKER_SIZE) / 2, y = (paint.height - MARKER_SIZE) / 2;
        const FrameRect square = {x, y, x + MARKER_SIZE, y + MARKER_SIZE};
        FrameAddImage(m_frameId, square, s_markerImages, 2, 0, nullptr);
        // Markers before the current one get a second image on top. The range test matters before
        // the first SetCurrent, when m_current is CREATE_STATES and every marker would otherwise
        // count as passed.
        if (m_current < CREATE_STATES && m_state < m_current)
            FrameAddImage(m_frameId, square, s_markerImages, 1, 1, nullptr);
    }
    // Changes the label and the drawing but not the marker's place; the bar has to lay the row out
    // again, because OnMeasure depends on m_current.
    void SetCurrent(u32 current) {
        FrameShow(FrameGetChild(m_frameId, 1), current == m_state ? 1 : 0);
        m_current = current;
        FrameInvalidate(m_frameId);
    }
    u32 State() const { return m_state; }

private:
    // CREATE_STATES stands for no current state, so it matches no marker.
    u32 m_current = CREATE_STATES;
    u32 m_hover = 0;
    u32 m_state = 0;
};

class StateBar : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        m_context = *(CharCreateContext **)data;
        ASSERTMSG(m_context, "m_context");
        for (u32 i = 0; i < CREATE_STATES; ++i) {
            const MarkerParam param = {i, i, 1};
            // The child id is the state number; FrameGetChild and the childCode test in OnNotify
            // rely on that.
            const u32 marker =
                FrameCreate(m_frameId, 0x100, i, CharCreateStateMarkerProc, (void *)&param, nullptr);
            FrameSetTextStyle(marker, 8);
        }
        Update();
        FrameRegisterMessage(m_frameId, CHAR_CREATE_MSG_STATE);
        FrameRegisterMessage(m_frameId, CHAR_CREATE_MSG_PROFESSION);
        FrameSetLayer(m_frameId, 1);
    }
    void OnPaint(void *data) override { UiPaintBarBackground(m_frameId, *(const FramePaintData *)data, 0); }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameVec2 measured[CREATE_STATES];
        f32 sum = 0;
        // The widths are summed before anything is placed, since the centred start needs the
        // total. Six markers with one 60-wide label give 5 * 32 + 92 = 252, so a client width of
        // 800 starts the row at 274.
        for (u32 i = 0; i < CREATE_STATES; ++i) {
            measured[i] = FrameMeasureUnbounded(FrameGetChild(m_frameId, i));
            sum += measured[i].x;
        }
        f32 x = (size.clientWidth - sum) / 2;
        for (u32 i = 0; i < CREATE_STATES; ++i) {
            FrameSetPosition(FrameGetChild(m_frameId, i), {x, 0}, measured[i]);
            x += measured[i].x;
        }
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId != FRAME_NOTIFY_MOUSE_DOWN || n.childCode >= CREATE_STATES) return;
        const FrameMouseMsg *mouse = (const FrameMouseMsg *)n.value2;
        if (!mouse || mouse->button != 0) return;
        m_context->SetState(n.childCode);
        // Update asks the context again instead of using childCode, so the bar shows the state the
        // context really holds.
        Update();
        UiSoundCreate(CHAR_CREATE_SOUND_CLICK, nullptr);
    }
    void Update() {
        const u32 state = m_context->GetState();
        if (state >= CREATE_STATES) return;
        for (u32 i = 0; i < CREATE_STATES; ++i)
            FrameSendMessage(FrameGetChild(m_frameId, i), MARKER_MSG_STATE, (void *)(unsigned_ptr)state,
                             nullptr);
        // Comes after the messages, because the new widths depend on the state each marker has
        // just stored.
        FrameInvalidatePosition(m_frameId);
        u32 preset;
        switch (state) {
        case 3: preset = PREGAME_CAMERA_CLOSE; break;
        case 4: preset = PREGAME_CAMERA_WIDE; break;
        case 5: preset = PREGAME_CAMERA_SELECT; break;
        // A new bar in state 0 uses the login view; after a visit to state 3, going back to state
        // 1 uses the select view. m_visited is not cleared again during the bar's life.
        default: preset = m_visited ? PREGAME_CAMERA_SELECT : PREGAME_CAMERA_LOGIN; break;
        }
        if (state >= 3) m_visited = 1;
        if (const u32 scene = m_context->GetSceneFrame())
            FrameSendMessage(scene, UI_PREGAME_MSG_SET_CAMERA, (void *)(unsigned_ptr)preset, nullptr);
    }

private:
    CharCreateContext *m_context = nullptr;
    u32 m_visited = 0;
};

} // namespace

i32 CharCreateStateMarkerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(ART_MARKERS, path);
        // One 64 x 64 sheet cut into 32 x 32 cells gives the four images, loaded once for all
        // markers.
        if (!s_markerImages)
            s_markerImages =
                FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {64, 64}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER: CharCreateRelease(s_markerImages); return 0;
    case MARKER_MSG_STATE:
        // The state travels as the pointer value itself, so a null data is state 0 and not a
        // missing argument. Without an instance in the header the message is dropped.
        if (hdr.param && *hdr.param)
            UiCtlInstanceFromMsg<StateMarker>(hdr)->SetCurrent((u32)(unsigned_ptr)data);
        return 0;
    default: return UiCtlInstanceFrameProc<StateMarker>(hdr, data, out);
    }
}

i32 CharCreateStateBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Both messages only trigger a fresh read of the context, so their payload is ignored.
    if ((hdr.msgId == CHAR_CREATE_MSG_STATE || hdr.msgId == CHAR_CREATE_MSG_PROFESSION) && hdr.param &&
        *hdr.param) {
        UiCtlInstanceFromMsg<StateBar>(hdr)->Update();
        return 0;
    }
    return UiCtlInstanceFrameProc<StateBar>(hdr, data, out);
}
