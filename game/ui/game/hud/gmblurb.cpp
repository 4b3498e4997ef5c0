/*
 * Runs a panel of text lines that takes turns in its parent's queue. Lines come from the character
 * client's labels at creation and from the changed message later; Add puts them in the list, and
 * the queue's activation message, or a new line while active, calls Show. Two timers drive the
 * life cycle: the show timer ends in Hide, and the fade-out timer then tells the queue to hide the
 * panel. The flags carry decisions between messages: whether the next line must first empty the
 * list, and whether the next Show plays the sound.
 */
#include "game/ui/game/hud/gmblurb.h"

#include "base/core/assert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"
#include "engine/sound/sndmain.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiart.h"
#include "game/ui/uiframequeue.h"

#include <algorithm>

namespace {

constexpr u32 STYLE_LIST = 0x4280, STYLE_TEXT = 0x200, STYLE_PANEL = 0x20;
constexpr i32 TEXT_STYLE_HEADER = 8, TEXT_STYLE_LINE = 7;
constexpr u32 TIMER_SHOW = 0, TIMER_FADE_OUT = 1;
constexpr u32 FLAG_EMPTY_FIRST = 0x1, FLAG_SOUND = 0x2;
constexpr f32 ENTRY_INSET = 2;

struct Blurb {
    u32 frameId;
    u32 flags;    // FLAG_*
    // Keeps counting when the list is cleared, so new lines do not reuse the item codes of old
    // ones.
    u32 nextCode; // the next entry's item code
};

struct BlurbEntry {
    u32 frameId;
    u32 flags; // GM_BLURB_FLAG_*
    bool bullet;
};

Blurb *BlurbOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Blurb>::Ptr(hdr);
}

u32 List(u32 frameId) {
    return FrameGetChild(frameId, GM_BLURB_CHILD_LIST);
}

bool ListIsEmpty(u32 frameId) {
    u32 empty = 1;
    FrameSendMessage(List(frameId), CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty != 0;
}

// Asks the queue, which answers by writing through the address packed into the last argument;
// without an answer the panel counts as inactive.
bool IsActive(u32 frameId) {
    u32 active = 0;
    FrameNotifyParent(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (unsigned_ptr)&active);
    return active != 0;
}

// Appends one line, emptying the list first if a removal asked for it or the line starts a new
// list. A line that lands in an empty list arms the sound for the next Show.
void Add(Blurb *b, const wchar *text, u32 flags) {
    const u32 list = List(b->frameId);
    if ((b->flags & FLAG_EMPTY_FIRST) || (flags & GM_BLURB_FLAG_NEW_LIST)) {
        b->flags &= ~FLAG_EMPTY_FIRST;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    }
    const bool wasEmpty = ListIsEmpty(b->frameId);
    if (wasEmpty) b->flags |= FLAG_SOUND;
    // This is a local, so the new row has to read it during the add; EntryCreate does so and keeps
    // no pointer to it.
    const GmBlurbEntry entry{text, flags};
    CtlFrameListAddData add{0, b->nextCode++, GmBlurbEntryProc, (void *)&entry};
    u32 item = 0;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
    // The first line shows its bullet only when it is not alone.
    u32 first = 0;
    CtlFrameListRelationData relation{CTL_FRAMELIST_FIRST, 0, &first, nullptr};
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM, &relation, nullptr);
    // With plain lines A and B: adding A finds the list empty and hides A's bullet; adding B finds
    // it filled and sends 1 to A, whose bullet appears. B keeps the bullet it was made with.
    if (first)
        FrameSendMessage(first, GM_BLURB_ENTRY_MSG_BULLET, (void *)(unsigned_ptr)(wasEmpty ? 0 : 1), nullptr);
}

// Both timers are killed first, so a call during a fade-out cancels the pending hide and starts a
// full show period. The fade runs from 0 even if the panel was already visible.
void Show(Blurb *b) {
    FrameTimerKill(b->frameId, TIMER_SHOW);
    FrameTimerKill(b->frameId, TIMER_FADE_OUT);
    FrameFadeOpacity(b->frameId, 0, 1, GM_BLURB_FADE_SECONDS, 0);
    FrameTimerSet(b->frameId, TIMER_SHOW, GM_BLURB_SHOW_SECONDS);
    if (b->flags & FLAG_SOUND) {
        // Used up here, so a line added to a filled list on an active panel restarts the show
        // period silently.
        b->flags &= ~FLAG_SOUND;
        SndPlay(UiArtFile(GM_BLURB_SOUND), 0);
    }
    FrameActivate(b->frameId);
}

// The fade-out timer lasts as long as the fade, so the queue is told to hide the panel only after
// the fade has had its time.
void Hide(Blurb *b) {
    FrameTimerKill(b->frameId, TIMER_SHOW);
    FrameTimerKill(b->frameId, TIMER_FADE_OUT);
    FrameFadeOpacity(b->frameId, 1, 0, GM_BLURB_FADE_SECONDS, 0);
    FrameTimerSet(b->frameId, TIMER_FADE_OUT, GM_BLURB_FADE_SECONDS);
}

// Ends the panel at once, without a fade. The timers must go too: a show timer left running would
// call Hide, whose fade begins at full opacity, and the panel would flash up again.
void Dismiss(Blurb *b) {
    FrameTimerKill(b->frameId, TIMER_SHOW);
    FrameTimerKill(b->frameId, TIMER_FADE_OUT);
    FrameSetOpacity(b->frameId, 0);
    FrameNotifyParent(b->frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
}

void Create(const FrameMsgHdr &hdr) {
    Blurb *b = CtlInstance<Blurb>::Create(hdr);
    b->frameId = hdr.frameId;
    const u32 list =
        FrameCreate(hdr.frameId, STYLE_LIST, GM_BLURB_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSetMouseFlags(list, 0, (u32)-1);
    FrameRegisterMessage(hdr.frameId, UI_MSG_KVIM_AGENT_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_KVIM_AGENT_REMOVED);
    // Add needs the frame id and the list, so both are set up before the labels are read.
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    u32 cursor = 0, count = 0;
    const wchar *text = nullptr;
    u32 flags = 0;
    while (chars.charCliLabelEnum(&cursor, &text, &flags)) {
        Add(b, text, flags);
        ++count;
    }
    // Without labels there is nothing to show, so the queue is told at once that the panel is
    // done.
    if (!count) FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    // The panel stays transparent until Show fades it in.
    FrameSetOpacity(hdr.frameId, 0);
}

// ---- Entry.

void EntryCreate(const FrameMsgHdr &hdr, const GmBlurbEntry *record) {
    ASSERTMSG(record, "msg.createParam");
    BlurbEntry *e = CtlInstance<BlurbEntry>::Create(hdr);
    e->frameId = hdr.frameId;
    e->flags = record->flags;
    const bool header = (record->flags & GM_BLURB_FLAG_HEADER) != 0;
    const u32 text = FrameCreate(hdr.frameId, STYLE_TEXT, GM_BLURB_ENTRY_CHILD_TEXT, CtlTextMlProc,
                                 (void *)(record->text && record->text[0] ? record->text : nullptr), nullptr);
    FrameSetMouseFlags(text, 0, (u32)-1);
    FrameSetTextStyle(text, header ? TEXT_STYLE_HEADER : TEXT_STYLE_LINE);
    // Header lines get no bullet child, so EntryLayout gives their text the full width and the
    // bullet message has no effect on them.
    if (header) {
        const u32 color = GM_BLURB_HEADER_COLOR;
        FrameSendMessage(text, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    } else {
        FrameCreate(hdr.frameId, 0, GM_BLURB_ENTRY_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
        e->bullet = true;
    }
}

// Measures, and also positions when place is true, so both passes agree on the text width. With w
// = 200 and a bullet of 10 x 8 the text gets 190; if it needs a height of 24, the entry is 24
// high, and placing at h = 24 puts the bullet at y = 16, level with the top edge as y runs upward.
FrameVec2 EntryLayout(u32 frameId, f32 w, f32 h, bool place) {
    f32 x = 0, bulletHeight = 0;
    const u32 bullet = FrameGetChild(frameId, GM_BLURB_ENTRY_CHILD_BULLET);
    if (bullet && FrameIsShown(bullet)) {
        const FrameVec2 size = FrameMeasureUnbounded(bullet);
        if (place) FrameSetPosition(bullet, {0, h - size.y}, size);
        x = size.x;
        bulletHeight = size.y;
    }
    const u32 text = FrameGetChild(frameId, GM_BLURB_ENTRY_CHILD_TEXT);
    // Clamped, since an entry narrower than its bullet would give the text a negative width.
    const f32 tw = std::max(0.0f, w - x);
    const FrameVec2 ts = text ? FrameMeasure(text, {tw, 0}) : FrameVec2{0, 0};
    if (place && text) FrameSetPosition(text, {x, 0}, {tw, h});
    return {x + ts.x, std::max(bulletHeight, ts.y)};
}

} // namespace

i32 GmBlurbProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlTipProc;
        *base.baseFlags = UI_TIP_CLOSE;
        *base.styles |= STYLE_PANEL;
        return 0;
    }
    case FRAME_MSG_CREATE: Create(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<Blurb>::Destroy(hdr); break;
    case UI_FRAME_QUEUE_ITEM_ACTIVATED: Show(BlurbOf(hdr)); return 0;
    case UI_FRAME_QUEUE_ITEM_DEQUEUE:
        if (out) *(i32 *)out = 0;
        Hide(BlurbOf(hdr));
        return 0;
    case UI_MSG_KVIM_AGENT_CHANGED: {
        Blurb *b = BlurbOf(hdr);
        const GameMsgLabel *label = (const GameMsgLabel *)data;
        if (!label) return 0;
        Add(b, label->text, label->value);
        if (IsActive(hdr.frameId)) {
            Show(b);
        } else {
            // An inactive panel will appear anew, so the sound is armed even when the list already
            // held lines.
            b->flags |= FLAG_SOUND;
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN, 0, 0);
        }
        return 0;
    }
    case UI_MSG_KVIM_AGENT_REMOVED: {
        Blurb *b = BlurbOf(hdr);
        Hide(b);
        // The list is not cleared yet: the old lines stay visible during the fade, and the next
        // Add removes them.
        b->flags |= FLAG_EMPTY_FIRST;
        FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
        return 0;
    }
    case FRAME_MSG_TIMER: {
        Blurb *b = BlurbOf(hdr);
        const u32 code = ((const FrameMsgTimer *)data)->code;
        if (code == TIMER_SHOW) {
            Hide(b);
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
        } else if (code == TIMER_FADE_OUT) {
            // Killed on its first tick, so the queue gets one hide request per fade.
            FrameTimerKill(hdr.frameId, TIMER_FADE_OUT);
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_HIDE, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_QUERY_CLOSE:
        Dismiss(BlurbOf(hdr));
        if (out) *(i32 *)out = 1; // vetoed: the queue keeps the panel
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && mouse.doubleClick && mouse.buttonState) Dismiss(BlurbOf(hdr));
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(List(hdr.frameId), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size =
            FrameMeasure(List(hdr.frameId), {std::min(measure.availWidth, GM_BLURB_MAX_WIDTH), 0});
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmBlurbEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: EntryCreate(hdr, *(const GmBlurbEntry **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<BlurbEntry>::Destroy(hdr); break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, ENTRY_INSET, 0, ENTRY_INSET}; return 0;
    case GM_BLURB_ENTRY_MSG_BULLET:
        if (const u32 bullet = FrameGetChild(hdr.frameId, GM_BLURB_ENTRY_CHILD_BULLET)) {
            FrameShow(bullet, data ? 1 : 0);
            // The bullet's visibility changes the text's left edge and width, so the entry needs a
            // new layout.
            FrameInvalidatePosition(hdr.frameId);
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        EntryLayout(hdr.frameId, size.clientWidth, size.clientHeight, true);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The layout covers only the client area, so the insets of 2 above and below are added: a
        // content height of 24 gives 28.
        const FrameVec2 size = EntryLayout(hdr.frameId, measure.availWidth, 0, false);
        *measure.size = {measure.availWidth, size.y + 2 * ENTRY_INSET};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
