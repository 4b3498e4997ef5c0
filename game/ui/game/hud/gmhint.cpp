/*
 * Runs hint and notice frames from creation to fade-out; both keep a Notice record in the frame's
 * param slot and share OnQueueMessage. A frame starts once two things hold: its queue has made it
 * active and its display time is known. Activation starts it if the time is there already;
 * otherwise OnTextReady works the time out from the decoded text and starts the frame if it is
 * active by then. Start fades in and sets the end timer, Stop fades out and destroys the frame,
 * and the destroy message frees the record.
 */
#include "game/ui/game/hud/gmhint.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/uiart.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uimsg.h"

#include <algorithm>

namespace {

constexpr u32 HINT_TEXT_STYLES = 0x300;
constexpr u32 HINT_IMAGE_STYLES = 0x8000;
constexpr u32 HINT_STYLE = 0x20;
constexpr i32 HINT_TEXT_STYLE = 7;
constexpr u32 NOTICE_TEXT_STYLES = 0x24300;
constexpr i32 NOTICE_TEXT_STYLE = 8;
constexpr u32 NOTICE_FONT_VALUE = 8;
constexpr u32 NOTICE_COLOR = 0xFFF0F0F0;
constexpr u32 TIMER_END = 0;
constexpr f32 FADE_SECONDS = 1;
// Last argument of a fade after which the frame is to go; the fade-ins pass 0 instead.
constexpr u32 FADE_DESTROY = 1;
constexpr u32 HINT_TEXTURE_FLAGS = 0;
constexpr u32 NOTIFY_TEXT_LAID_OUT = 9; // from the multi-line text

// Hints and notices share their record; notices leave the icon fields alone.
struct Notice {
    u32 frameId;
    // 0 means that the time is not known yet: activation then leaves the frame hidden, and
    // OnTextReady is still allowed to set it.
    f32 seconds = 0;
    u32 iconKind = GM_HINT_ICON_NONE;
    // Follows the half of the screen the hint is in; FRAME_MSG_MOVED keeps it up to date.
    bool iconLeft = false;
    bool notice = false;
    // Owned by the record and closed on destroy; stays null for a skill icon or no icon.
    HGrMaterial material = nullptr;
};

Notice *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Notice *)*hdr.param;
}

// The parent writes its answer through the pointer. If it writes nothing, the 0 stands and the
// frame counts as not active.
bool IsActive(u32 frameId) {
    u32 active = 0;
    FrameNotifyParent(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (unsigned_ptr)&active);
    return active != 0;
}

void Start(Notice *n) {
    const u32 frameId = n->frameId;
    // A timer left from an earlier start would otherwise end the new display too soon.
    FrameTimerKill(frameId, TIMER_END);
    FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
    if (n->notice) {
        // The added second covers the fade-in, which runs at the same time as the timer. A 2 s
        // text gives 3, raised to the minimum of 4; a 6 s text gives 7.
        n->seconds = std::max(n->seconds + 1, GM_NOTICE_MIN_SECONDS);
        FrameTimerSet(frameId, TIMER_END, n->seconds);
        return;
    }
    // Hints have no minimum: 5000 ms in the create record sets a 6 s timer, of which the first
    // second is the fade-in.
    FrameTimerSet(frameId, TIMER_END, n->seconds + 1);
    UiMsgValue shown{n->iconKind};
    FrameBroadcastMessage(UI_MSG_HINT_SHOWN, &shown, nullptr);
    FrameActivate(frameId);
}

// notifyQueue is true when the frame's own timer ran out, so that the queue can go on to its next
// item. It is false when the queue itself dequeues the item and needs no telling.
void Stop(Notice *n, bool notifyQueue) {
    FrameTimerKill(n->frameId, TIMER_END);
    FrameFadeOpacity(n->frameId, 1, 0, FADE_SECONDS, FADE_DESTROY);
    if (notifyQueue) FrameNotifyParent(n->frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
}

// The text child has its decoded text: the display time follows from it, and an active frame starts.
void OnTextReady(Notice *n, u32 textId) {
    // A time that is already set, by the hint's record or by an earlier call, is kept. A repeated
    // layout notification therefore neither changes the time nor restarts the display.
    if (n->seconds != 0) return;
    TArray<wchar> text;
    if (n->notice)
        CtlTextGetDecodedText(textId, &text);
    else
        CtlTextMlGetDecodedText(textId, &text);
    // With no decoded text yet the time stays 0, so a later notification can try again.
    if (!text.Count()) return;
    n->seconds = GmApiGetTextDisplayTime(text.Ptr());
    // A frame that is still waiting in the queue just keeps the time; its activation will start
    // it.
    if (IsActive(n->frameId)) Start(n);
}

// Gives the hint at most one icon. The skill kinds take the skill from the controlled agent's
// skill bar, so kind 8 shows slot 2; other kinds use the picture hint.a if there is one.
void MakeIcon(Notice *n, const GameMsgHint &hint) {
    const u32 frameId = n->frameId;
    if (n->iconKind >= GM_HINT_ICON_SKILL_FIRST && n->iconKind <= GM_HINT_ICON_SKILL_LAST) {
        const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
        u32 skill = 0, copy = 0;
        chars.charCliSkillHotkeyGet(chars.charCliAgentGetControlled(), n->iconKind - GM_HINT_ICON_SKILL_FIRST,
                                    &skill, &copy);
        // An empty slot leaves the hint without an icon; the picture is not tried in its place.
        if (!skill) return;
        const u32 image = FrameCreate(frameId, 0, GM_HINT_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetMouseFlags(image, 0, (u32)-1);
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)skill, nullptr);
        return;
    }
    if (!hint.a) return;
    HGrTexture texture = GrTextureLoad(UiArtFile(hint.a), HINT_TEXTURE_FLAGS);
    if (!texture) {
        LogPrintfA(2, "Hint %#x: its image %u does not load; shown without it", hint.hintId, hint.a);
        return;
    }
    const u32 op = GR_TEXOP_BLEND_ALPHA;
    // The record keeps the material for the destroy message to close, while the texture handle is
    // closed right here.
    n->material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    ASSERTMSG(n->material, "material");
    const CtlImgSetImageData image{n->material, {1, 1}, {0, 0}, {GM_HINT_IMAGE_SIZE, GM_HINT_IMAGE_SIZE}};
    const u32 id =
        FrameCreate(frameId, HINT_IMAGE_STYLES, GM_HINT_CHILD_IMAGE, CtlImgProc, (void *)&image, nullptr);
    FrameSetMouseFlags(id, 0, (u32)-1);
}

void OnHintCreate(const FrameMsgHdr &hdr, const GameMsgHint *hint) {
    ASSERTMSG(hint, "msg.createParam");
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Notice *n = new Notice{hdr.frameId};
    *hdr.param = n;
    // Milliseconds become seconds: 2500 gives 2.5. A record with 0 leaves the time to be worked
    // out from the text.
    n->seconds = (f32)hint->milliseconds / 1000;
    n->iconKind = hint->b;
    MakeIcon(n, *hint);
    if (hint->text && hint->text[0]) {
        const u32 text = FrameCreate(hdr.frameId, HINT_TEXT_STYLES, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                     (void *)hint->text, nullptr);
        FrameSetTextStyle(text, HINT_TEXT_STYLE);
        FrameSetMouseFlags(text, 0, (u32)-1);
    } else if (n->seconds == 0) {
        // No text to time it by: the time of an empty text, so that the queue moves on.
        n->seconds = GmApiGetTextDisplayTime(u"");
    }
    // The frame stays invisible until Start fades it in from 0.
    FrameSetOpacity(hdr.frameId, 0);
}

// The picture wins over the skill icon. Without either the result is 0, yet *size still holds the
// skill size, so callers must test the returned id before they use the size.
u32 Icon(u32 frameId, f32 *size) {
    if (const u32 image = FrameGetChild(frameId, GM_HINT_CHILD_IMAGE)) {
        *size = GM_HINT_IMAGE_SIZE;
        return image;
    }
    *size = GM_HINT_SKILL_SIZE;
    return FrameGetChild(frameId, GM_HINT_CHILD_SKILL);
}

// The icon takes one side and the text the rest of the width. With w 300 and a 96 wide picture on
// the right, the icon is at x 204 and the text spans 0 to 200; on the left, the text spans 100 to
// 300.
void HintSize(const Notice *n, f32 w, f32 h) {
    f32 iconSize = 0;
    const u32 icon = Icon(n->frameId, &iconSize);
    f32 x0 = 0, x1 = w;
    if (icon) {
        const f32 x = n->iconLeft ? 0 : w - iconSize;
        FrameSetPosition(icon, {x, h - iconSize}, {iconSize, iconSize});
        if (n->iconLeft)
            x0 = iconSize + GM_HINT_GAP;
        else
            x1 = w - iconSize - GM_HINT_GAP;
    }
    if (const u32 text = FrameGetChild(n->frameId, GM_HINT_CHILD_TEXT))
        FrameSetPosition(text, {x0, 0}, {std::max(0.0f, x1 - x0), h});
}

// Must reserve the same icon width and gap as HintSize, or the text would be laid out in another
// width than it was measured for. With 300 available and a picture, the text is measured in 200
// and the hint is 100 wider than the text.
FrameVec2 HintMeasure(u32 frameId, FrameVec2 available) {
    f32 iconSize = 0;
    const u32 icon = Icon(frameId, &iconSize);
    // Icon reports a size even when there is no icon; without this reset a plain text hint would
    // be at least 64 high.
    if (!icon) iconSize = 0;
    const f32 used = icon ? iconSize + GM_HINT_GAP : 0;
    FrameVec2 text{0, 0};
    if (const u32 id = FrameGetChild(frameId, GM_HINT_CHILD_TEXT))
        text = FrameMeasure(id, {std::max(0.0f, available.x - used), available.y});
    return {used + text.x, std::max(iconSize, text.y)};
}

// What hints and notices handle alike; false for the rest.
bool OnQueueMessage(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_FRAME_QUEUE_ITEM_ACTIVATED: {
        Notice *n = Instance(hdr);
        // The missing child is the sign of an empty notice: GmNotifyTextProc creates none when it
        // gets no text.
        if (n->notice && !FrameGetChild(hdr.frameId, GM_NOTICE_CHILD_TEXT)) {
            // An empty notice leaves at once.
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
            FrameFadeOpacity(hdr.frameId, 0, 0, 0, FADE_DESTROY);
        } else if (n->seconds != 0) {
            // With a time of 0 nothing happens here; OnTextReady starts the frame when the text is
            // ready.
            Start(n);
        }
        return true;
    }
    case UI_FRAME_QUEUE_ITEM_DEQUEUE:
        if (out) *(i32 *)out = 0;
        Stop(Instance(hdr), false);
        return true;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_END) Stop(Instance(hdr), true);
        return true;
    case FRAME_MSG_DESTROY: {
        Notice *n = Instance(hdr);
        // The record still owns the material here, so it must be closed before the record is
        // deleted.
        if (n->material) HandleClose(n->material);
        delete n;
        *hdr.param = nullptr;
        return true;
    }
    }
    return false;
}

} // namespace

i32 GmHintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Messages handled there end here and do not reach FrameDefProc.
    if (OnQueueMessage(hdr, data, out)) return 0;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlHintProc;
        *base.baseFlags = UI_HINT_CLOSE;
        *base.styles |= HINT_STYLE;
        return 0;
    }
    case FRAME_MSG_CREATE: OnHintCreate(hdr, *(const GameMsgHint *const *)data); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // The multi-line text reports its layout with its own notification code, unlike the
        // notice's text, which uses FRAME_NOTIFY_EX.
        if (note.childCode == GM_HINT_CHILD_TEXT && note.notifyId == NOTIFY_TEXT_LAID_OUT)
            OnTextReady(Instance(hdr), note.childId);
        break;
    }
    case FRAME_MSG_MOVED: {
        Notice *n = Instance(hdr);
        const FrameVec2 centre = FrameMapPoint(hdr.frameId, FrameVec2{0, 0}, 0);
        const FrameRect rect = FrameGetFrameRect(hdr.frameId);
        // The frame's middle decides the side: on a 1600 wide screen a middle at 500 puts the icon
        // on the left, one at 800 or more on the right.
        const f32 x = centre.x + (rect.x1 - rect.x0) / 2;
        const bool left = x < FrameGetScreenSize().x / 2;
        // The layout is redone just when the side changes, not on each move.
        if (left != n->iconLeft) {
            n->iconLeft = left;
            FrameInvalidatePosition(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        HintSize(Instance(hdr), size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = HintMeasure(hdr.frameId, {measure.availWidth, measure.availHeight});
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmNotifyTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (OnQueueMessage(hdr, data, out)) return 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const UiMsgTextPointer *msg = *(const UiMsgTextPointer *const *)data;
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The record is made before the text is checked, because an empty notice still has to
        // answer its queue until it is activated and removed.
        Notice *n = new Notice{hdr.frameId};
        n->notice = true;
        *hdr.param = n;
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        FrameSetOpacity(hdr.frameId, 0);
        if (!msg || !msg->text || !msg->text[0]) {
            LogPrintfA(2, "Notice without a text; it is dropped");
            return 0;
        }
        const u32 text = FrameCreate(hdr.frameId, NOTICE_TEXT_STYLES, GM_NOTICE_CHILD_TEXT, CtlTextProc,
                                     (void *)msg->text, nullptr);
        FrameSetTextStyle(text, NOTICE_TEXT_STYLE);
        FrameSendMessage(text, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)NOTICE_FONT_VALUE, nullptr);
        const u32 color = NOTICE_COLOR;
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == GM_NOTICE_CHILD_TEXT && note.notifyId == FRAME_NOTIFY_EX)
            OnTextReady(Instance(hdr), note.childId);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (const u32 text = FrameGetChild(hdr.frameId, GM_NOTICE_CHILD_TEXT))
            FrameSetPosition(text, {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Without a text child the caller's size is left as it was.
        if (const u32 text = FrameGetChild(hdr.frameId, GM_NOTICE_CHILD_TEXT))
            *measure.size = FrameMeasure(text, {measure.availWidth, measure.availHeight});
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
