/*
 * Draws the layer over a running cut scene: letterbox bars, a colour overlay, subtitle, caption,
 * skip button and skip count. GmCinematicEffectsProc hands each UI message to a handler, which
 * creates, changes or destroys child frames; OnSize then places whichever of them exist. The
 * children are themselves the state, found by child code: the skip button and count mean that a
 * scene runs, the bottom bar that the bars are up. A start has to come before a skip count or an
 * end, which are otherwise logged and ignored.
 */
#include "game/ui/game/hud/gmcinematic.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmoverlay.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 SKIP_STYLES = 0x222100, BAR_STYLES = 0x100, OVERLAY_STYLES = 0x80, COUNT_STYLES = 0x101;
constexpr u32 SUBTITLE_STYLES = 0x100;
// The caption is put on layer 0, between the bars and the overlay, so the overlay's colour does
// not cover it.
constexpr i32 LAYER_CONTROLS = 2, LAYER_BARS = 1, LAYER_OVERLAY = -1;
constexpr i32 SUBTITLE_TEXT_STYLE = 11;
constexpr u32 SUBTITLE_FONT_VALUE = 16;
constexpr u32 TEXT_SKIP = 755, TEXT_SKIP_COUNT = 756, TEXT_CAPTION_MAIN = 47340, TEXT_CAPTION_SUB = 47341;
constexpr u32 BLACK = 0xff000000, WHITE = 0xffffffff;
// Over 83 minutes, so in practice the opening caption stays until OnEnded removes it.
constexpr f32 CAPTION_SECONDS = 5000;
constexpr f32 END_FADE = 0.5f;
constexpr u32 FADE_DESTROY = 1, FADE_FROM_SOURCE = 4;
constexpr u32 TIMER_SUBTITLE = 0;
constexpr u32 DEV_KEY_FLAGS = 41;
constexpr f32 WIDE_ASPECT = 1.85f;
constexpr u32 LETTERBOX_MATERIAL_FLAGS = 992;

// Seconds from a message: what is not a time of at most an hour counts as none.
f32 Seconds(f32 seconds) {
    // NaN, infinity, zero and negative values give 0, and longer times are cut: 7200 gives 3600,
    // while 2.5 stays 2.5.
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 3600.0f) : 0;
}

struct Cinematic {
    u32 frameId;
    // The value the scene was started with. Only 0 brings the black cover and the opening caption,
    // and OnEnded reads it to know whether that caption is there to remove.
    u32 resumed = 0;
    // Made when the bars are first shown and kept until the frame is destroyed, so switching the
    // bars on and off does not create it again.
    HGrMaterial black = nullptr;
};

Cinematic *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Cinematic *)*hdr.param;
}

void SetImage(u32 picture, HGrMaterial material) {
    CtlImgSetImageData image{material, {1, 1}, {0, 0}, {0, 0}};
    FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}

// The two bars are created and destroyed as a pair, so the bottom one alone tells whether they are
// up. Asking for the state they are already in does nothing, which lets a start, a message and the
// developer key all call this freely.
void ShowBars(Cinematic *c, bool show) {
    const u32 frameId = c->frameId;
    const u32 bottom = FrameGetChild(frameId, CHILD_IMAGE_BAR_BOTTOM);
    if (bottom) {
        if (show) return;
        const u32 top = FrameGetChild(frameId, CHILD_IMAGE_BAR_TOP);
        ASSERTMSG(top, "barTopFrameId");
        FrameDestroy(bottom);
        FrameDestroy(top);
        return;
    }
    if (!show) return;
    if (!c->black) c->black = GrMaterialCreateSolidColorFlags(BLACK, LETTERBOX_MATERIAL_FLAGS, 0);
    ASSERTMSG(!FrameGetChild(frameId, CHILD_IMAGE_BAR_TOP), "!FrameGetChild(m_frameId, CHILD_IMAGE_BAR_TOP)");
    for (u32 code : {CHILD_IMAGE_BAR_BOTTOM, CHILD_IMAGE_BAR_TOP}) {
        const u32 bar = FrameCreate(frameId, BAR_STYLES, code, CtlImgProc, nullptr, nullptr);
        FrameSetLayer(bar, LAYER_BARS);
        SetImage(bar, c->black);
    }
    // New bars have no position yet; this leads to OnSize, which places them.
    FrameInvalidatePosition(frameId);
}

// Covers the view with a colour, either at once or over some seconds. An overlay already there is
// reused and only gets a new material, so there is never more than one. It stays until FadeBack.
void GmCinematicFadeToColor(Cinematic *c, u32 color, u32 op, f32 seconds) {
    u32 overlay = FrameGetChild(c->frameId, CHILD_IMAGE_OVERLAY);
    if (!overlay) {
        overlay = FrameCreate(c->frameId, OVERLAY_STYLES, CHILD_IMAGE_OVERLAY, CtlImgProc, nullptr, nullptr);
        // Starts transparent, so that nothing flashes up before the material is set and the fade
        // begins.
        FrameSetOpacity(overlay, 0);
        FrameSetLayer(overlay, LAYER_OVERLAY);
        FrameInvalidatePosition(c->frameId);
    }
    // Only the layer operations draw a picture's colour.
    HGrMaterial material =
        GmSolidColorMaterial(color, op < GR_TEXOP_FIRST_EFFECT ? op : GR_TEXOP_BLEND_ALPHA);
    SetImage(overlay, material);
    HandleClose(material); // the picture holds its own reference
    if (seconds > 0)
        FrameFadeOpacity(overlay, 0, 1, seconds, 0);
    else
        FrameFadeOpacity(overlay, 1, 1, 0, FADE_FROM_SOURCE);
}

void FadeBack(u32 frameId, f32 seconds) {
    // The fade destroys the overlay when it is done, so a later colour starts with a fresh one.
    // With no overlay there is nothing to do.
    if (const u32 overlay = FrameGetChild(frameId, CHILD_IMAGE_OVERLAY))
        FrameFadeOpacity(overlay, 1, 0, seconds, FADE_DESTROY);
}

void ShowCaption(u32 frameId, const TextCoded *main, const TextCoded *sub, f32 seconds) {
    const UiMsgShowLabel caption{main, sub, 0, seconds, WHITE};
    if (const u32 label = GmLabelShow(frameId, CHILD_CAPTION, caption)) FrameSetLayer(label, 0);
}

void RegisterKeys(u32 frameId) {
    // This runs again whenever the player's flags change. Unregistering first keeps the key from
    // being registered twice and drops it when developer rights are gone.
    FrameUnregisterKeys(frameId);
    if (g_missionCliSeam.Get()->missionCliIsDeveloper())
        FrameRegisterKey(frameId, GM_CINEMATIC_DEV_KEY, DEV_KEY_FLAGS);
}

void OnStarted(Cinematic *c, u32 value) {
    const u32 frameId = c->frameId;
    // Either child is enough to tell that a scene runs. Without this test a second start would
    // create children under codes already in use.
    if (FrameGetChild(frameId, CHILD_BUTTON_SKIP) || FrameGetChild(frameId, CHILD_TEXT_SKIP_COUNT)) {
        LogPrintfA(2, "Cinematic effects: a cut scene starts while one runs; the second start is ignored");
        return;
    }
    const u32 skip = FrameCreate(frameId, SKIP_STYLES, CHILD_BUTTON_SKIP, UiCtlBtnProc,
                                 (void *)TextEncodeId(TEXT_SKIP), nullptr);
    FrameSetLayer(skip, LAYER_CONTROLS);
    const u32 count =
        FrameCreate(frameId, COUNT_STYLES, CHILD_TEXT_SKIP_COUNT, CtlTextProc, nullptr, nullptr);
    FrameSetLayer(count, LAYER_CONTROLS);
    // Hidden until OnSkipCount brings a count other than 0.
    FrameShow(count, 0);
    ShowBars(c, true);
    // A start from 0 opens under full black with the caption above it. The black remains until
    // UI_MSG_CINEMATIC_FADE or the end of the scene takes it away.
    if (value == 0) {
        GmCinematicFadeToColor(c, BLACK, GR_TEXOP_BLEND_ALPHA, 0);
        ShowCaption(frameId, TextEncodeId(TEXT_CAPTION_MAIN), TextEncodeId(TEXT_CAPTION_SUB),
                    CAPTION_SECONDS);
    }
    c->resumed = value;
    FrameInvalidatePosition(frameId);
}

void OnEnded(Cinematic *c) {
    const u32 frameId = c->frameId;
    const u32 skip = FrameGetChild(frameId, CHILD_BUTTON_SKIP);
    const u32 count = FrameGetChild(frameId, CHILD_TEXT_SKIP_COUNT);
    if (!skip || !count) {
        LogPrintfA(2, "Cinematic effects: a cut scene ends that did not start; its end is ignored");
        return;
    }
    FrameDestroy(skip);
    FrameDestroy(count);
    ShowBars(c, false);
    if (const u32 subtitle = FrameGetChild(frameId, CHILD_TEXT_SUBTITLE)) FrameDestroy(subtitle);
    // Without a subtitle its timer has no purpose, and left running it could remove a subtitle of
    // the next scene too early.
    FrameTimerKill(frameId, TIMER_SUBTITLE);
    FadeBack(frameId, END_FADE);
    // After a start from 0 the caption would last far beyond the scene, so it is removed here.
    // After any other start a caption is left to its own duration.
    if (c->resumed == 0)
        if (const u32 caption = FrameGetChild(frameId, CHILD_CAPTION)) FrameDestroy(caption);
}

void OnSkipCount(u32 frameId, u32 count, u32 total) {
    const u32 text = FrameGetChild(frameId, CHILD_TEXT_SKIP_COUNT);
    if (!text) {
        LogPrintfA(2, "Cinematic effects: a skip count %u of %u outside a cut scene is ignored", count,
                   total);
        return;
    }
    // A count of 0 hides the text, while 2 of 5 shows it. The text's width changes with the
    // numbers, so the position is invalidated to have it centred again.
    FrameShow(text, count != 0);
    CtlTextSetCodedText(text, TextEncode(TEXT_SKIP_COUNT, TextParamList{TextParamNumber(1, count),
                                                                        TextParamNumber(2, total)}));
    FrameInvalidatePosition(frameId);
}

// At most one subtitle exists. The old one goes together with its timer, which would otherwise cut
// the new one short. A null text only clears.
void OnSubtitle(u32 frameId, const UiMsgCinematicSubtitle &msg) {
    if (const u32 old = FrameGetChild(frameId, CHILD_TEXT_SUBTITLE)) FrameDestroy(old);
    FrameTimerKill(frameId, TIMER_SUBTITLE);
    if (!msg.text) return;
    const u32 text =
        FrameCreate(frameId, SUBTITLE_STYLES, CHILD_TEXT_SUBTITLE, CtlTextMlProc, (void *)msg.text, nullptr);
    FrameSetTextStyle(text, SUBTITLE_TEXT_STYLE);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)SUBTITLE_FONT_VALUE, nullptr);
    FrameSetLayer(text, LAYER_CONTROLS);
    // Milliseconds to seconds: 2500 gives 2.5.
    FrameTimerSet(frameId, TIMER_SUBTITLE, (f32)msg.ms / 1000);
    FrameInvalidatePosition(frameId);
}

// The vertical axis runs upwards, so the bottom bar is at 0 and the top bar at hf - h. The bar
// height comes from the screen, as in GmCinematicGetBarMargins, while widths and the top edge come
// from the frame.
void OnSize(u32 frameId, f32 w, f32 hf) {
    const FrameVec2 screen = FrameGetScreenSize();
    const f32 h = GmCinematicBarHeight(screen.x, screen.y);
    if (const u32 bottom = FrameGetChild(frameId, CHILD_IMAGE_BAR_BOTTOM))
        FrameSetPosition(bottom, {0, 0}, {w, h});
    if (const u32 top = FrameGetChild(frameId, CHILD_IMAGE_BAR_TOP))
        FrameSetPosition(top, {0, hf - h}, {w, h});
    if (const u32 overlay = FrameGetChild(frameId, CHILD_IMAGE_OVERLAY))
        FrameSetPosition(overlay, {0, 0}, {w, hf});
    if (const u32 caption = FrameGetChild(frameId, CHILD_CAPTION)) FrameSetPosition(caption, {0, 0}, {w, hf});
    if (const u32 skip = FrameGetChild(frameId, CHILD_BUTTON_SKIP)) {
        const FrameVec2 size = FrameMeasure(skip, {w, h});
        FrameSetPosition(skip, {w - size.x, 0}, size);
    }
    if (const u32 count = FrameGetChild(frameId, CHILD_TEXT_SKIP_COUNT)) {
        const FrameVec2 size = FrameMeasure(count, {w, h});
        // Centred in the top bar. With hf 1080, h 67.5 and a text 20 high, y is 1080 - 33.75 - 10
        // = 1036.25.
        FrameSetPosition(count, {(w - size.x) / 2, hf - h / 2 - size.y / 2}, size);
    }
    if (const u32 subtitle = FrameGetChild(frameId, CHILD_TEXT_SUBTITLE)) {
        // Limited to 80% of the width, 1536 of 1920, so that long subtitles wrap before the edges;
        // then centred in the bottom bar.
        const FrameVec2 size = FrameMeasure(subtitle, {0.8f * w, h});
        FrameSetPosition(subtitle, {(w - size.x) / 2, h / 2 - size.y / 2}, size);
    }
}

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Cinematic *c = new Cinematic{hdr.frameId};
    *hdr.param = c;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    RegisterKeys(hdr.frameId);
    if (FrameTestStyles(hdr.frameId, GM_CINEMATIC_STYLE_BLACK))
        GmCinematicFadeToColor(c, BLACK, GR_TEXOP_BLEND_ALPHA, 0);
    for (u32 msg :
         {UI_MSG_CINEMATIC_PREPARE, UI_MSG_CINEMATIC_STARTED, UI_MSG_CINEMATIC_SUBTITLE,
          UI_MSG_CINEMATIC_TEXT, UI_MSG_CINEMATIC_BARS, UI_MSG_CINEMATIC_ENDED, UI_MSG_CINEMATIC_SKIPPABLE,
          UI_MSG_CINEMATIC_FADE, UI_MSG_CINEMATIC_LETTERBOX, UI_MSG_PLAYER_FLAGS_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
}

} // namespace

f32 GmCinematicBarHeight(f32 width, f32 height) {
    // Both bars together leave a picture of aspect 1.85, but take at least 1/8 and, by that
    // aspect, at most 1/2 of the height. For 1920x1080 the aspect needs only about 42, so 135
    // applies and each bar is 67.5. For 1600x1200 it needs about 335, so each is about 168.
    return std::max(height / 8, std::min(height - width / WIDE_ASPECT, height / 2)) / 2;
}

// Gives the room the bars would take whether or not they are up at the moment.
FrameInsets GmCinematicGetBarMargins() {
    const FrameVec2 screen = FrameGetScreenSize();
    const f32 h = GmCinematicBarHeight(screen.x, screen.y);
    return {0, h, 0, h};
}

i32 GmCinematicEffectsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: {
        Cinematic *c = Instance(hdr);
        // Releases the record's own reference; a bar picture still alive holds one of its own.
        if (c->black) HandleClose(c->black);
        delete c;
        *hdr.param = nullptr;
        return 0;
    }
    // Carries the skip count: a is the count and b the total.
    case UI_MSG_CINEMATIC_PREPARE:
        if (data)
            OnSkipCount(hdr.frameId, ((const UiMsgCinematicPrepare *)data)->a,
                        ((const UiMsgCinematicPrepare *)data)->b);
        return 0;
    // The start value travels in the data pointer itself, so it must not be dereferenced, and null
    // is the valid value 0.
    case UI_MSG_CINEMATIC_STARTED: OnStarted(Instance(hdr), (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_CINEMATIC_SUBTITLE:
        if (data) OnSubtitle(hdr.frameId, *(const UiMsgCinematicSubtitle *)data);
        return 0;
    case UI_MSG_CINEMATIC_TEXT:
        if (data) {
            const UiMsgCinematicText &text = *(const UiMsgCinematicText *)data;
            ShowCaption(hdr.frameId, text.a, text.b, (f32)text.value / 1000);
        }
        return 0;
    case UI_MSG_CINEMATIC_BARS: ShowBars(Instance(hdr), data != nullptr); return 0;
    case UI_MSG_CINEMATIC_ENDED: OnEnded(Instance(hdr)); return 0;
    case UI_MSG_CINEMATIC_SKIPPABLE:
        // The button is only disabled, and stays so for this scene; the next start creates a new
        // one.
        if (const u32 skip = FrameGetChild(hdr.frameId, CHILD_BUTTON_SKIP)) FrameEnable(skip, 0);
        return 0;
    // This one takes the colour overlay away, while UI_MSG_CINEMATIC_LETTERBOX puts it up. Neither
    // touches the bars, which follow UI_MSG_CINEMATIC_BARS.
    case UI_MSG_CINEMATIC_FADE:
        if (data) FadeBack(hdr.frameId, Seconds(((const UiMsgCinematicFade *)data)->seconds));
        return 0;
    case UI_MSG_CINEMATIC_LETTERBOX:
        if (data) {
            const UiMsgCinematicLetterbox &fade = *(const UiMsgCinematicLetterbox *)data;
            GmCinematicFadeToColor(Instance(hdr), fade.color, fade.mode, Seconds(fade.seconds));
        }
        return 0;
    case UI_MSG_PLAYER_FLAGS_CHANGED: RegisterKeys(hdr.frameId); return 0;
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        // Developer rights are asked for again at the key press, in addition to the registration.
        // The key toggles the bars by whether the bottom one exists, and works outside a scene
        // too.
        if (key.key == GM_CINEMATIC_DEV_KEY && key.modifiers == GM_CINEMATIC_DEV_MODIFIERS &&
            g_missionCliSeam.Get()->missionCliIsDeveloper()) {
            Cinematic *c = Instance(hdr);
            ShowBars(c, !FrameGetChild(hdr.frameId, CHILD_IMAGE_BAR_BOTTOM));
            return 1;
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CHILD_BUTTON_SKIP && note.notifyId == FRAME_NOTIFY_EX) {
            // Disabled before the request goes out, so further clicks cannot ask for the same skip
            // again. The scene's children stay until UI_MSG_CINEMATIC_ENDED arrives.
            FrameEnable(note.childId, 0);
            g_uiCinematicCliSeam.Get()->cinematicCliRequestSkip();
            return 0;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_SUBTITLE)
            if (const u32 subtitle = FrameGetChild(hdr.frameId, CHILD_TEXT_SUBTITLE)) FrameDestroy(subtitle);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        OnSize(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    // The layer covers the whole view and shows only its children (bars, overlay, texts): no default quad.
    case FRAME_MSG_ADD_CONTENT: return 1;
    }
    return FrameDefProc(hdr, data, out);
}
