/*
 * Shows one speech bubble whose display is driven by two events that may come in either order: the
 * queue making it active and its spoken text being decoded. Whichever comes last calls Show, which
 * fades the bubble in, starts timer 0 and echoes the speech to chat. The timer's end fades it out
 * and tells the parent queue it is done, while a newly queued successor can shorten the wait
 * through Hurry. State lives in a Dialogue stored in the frame's parameter from create to destroy,
 * and the base procedure handles what is not answered here.
 */
#include "game/ui/game/hud/gmnpcbubble.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltextml.h"
#include "engine/sound/sndmain.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/uiart.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_STYLE = 0x300;
constexpr u32 NAME_TEXT_STYLE = 8, SPOKEN_TEXT_STYLE = 7;
constexpr f32 PORTRAIT = 70, GAP = 4;
// Longest time in seconds that a bubble stays once another one waits behind it.
constexpr f32 HURRY_SECONDS = 4;
constexpr u32 COSTUME_PARTS = 5;
constexpr u32 MSG_GET_DURATION = FRAME_MSG_EX + 100;

struct Dialogue {
    u32 frameId;
    u32 shownMs;
    u32 agentId;
    // Seconds; 0 means not known yet. Show and Hurry overwrite it with the length they last gave
    // the timer, so it is not the total display time after a Hurry.
    f32 duration;
    bool shown = false;
    TArray<wchar> name, text; // the coded texts, echoed to chat at every show
};

Dialogue *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Dialogue *)*hdr.param;
}

// The parent queue answers by writing through the pointer passed as the second value. The answer
// starts at 0, so a notification nobody handles reads as "no".
u32 AskQueue(const Dialogue *d, u32 notify) {
    u32 answer = 0;
    FrameNotifyParent(d->frameId, notify, 0, (unsigned_ptr)&answer);
    return answer;
}

void CopyCoded(TArray<wchar> *to, const wchar *coded) {
    to->Clear();
    if (coded) to->Copy(coded, StrLen(coded) + 1);
}

// Runs at create and again at every show, so a portrait that could not be made at first gets
// another try; an existing one is kept. Without a composite the bubble stays without a portrait
// and drops the tick message, which serves only the portrait.
void Portrait(Dialogue *d) {
    if (FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_PORTRAIT)) return;
    void *model = nullptr, *composite = nullptr;
    g_uiAvSeam.Get()->avMakeCharDoll(d->agentId, &model, &composite);
    HandleCloseSafe(model); // the doll takes the composite's own model
    if (!composite) {
        FrameUnregisterMessage(d->frameId, FRAME_MSG_TICK);
        return;
    }
    const u32 style = g_uiAvSeam.Get()->avIsPlayerChar(d->agentId) ? 0x28000u : 0x8000u;
    const u32 doll = FrameCreate(d->frameId, style, NPC_BUBBLE_CHILD_PORTRAIT, GmDollProc, nullptr, nullptr);
    FrameSubclass(doll, UiCtlHighlightProc, 1);
    GmDollMsgMouse mouse{0, 0, 14};
    FrameSendMessage(doll, DOLL_MSG_MOUSE, &mouse, nullptr);
    const GameCharCliProcs &character = *g_gameCharCliSeam.Get();
    // A speaker with a tabard is dressed from that appearance plus separate costume parts, so the
    // source is cleared first; any other speaker uses the composite as the source.
    if (const void *tabard = character.charCliAgentGetTabard(d->agentId)) {
        FrameSendMessage(doll, DOLL_MSG_SOURCE, nullptr, nullptr);
        FrameSendMessage(doll, DOLL_MSG_APPEARANCE, (void *)tabard, nullptr);
        for (u32 part = 0; part < COSTUME_PARTS; ++part) {
            u32 value = 0, extra = 0;
            if (!character.charCliAgentGetCostumePart(d->agentId, part, &value, &extra) || !(value & 0xFFFF))
                continue;
            // The part's value packs two numbers: 0x00020015 gives 0x15 from the low half and 2
            // from the high half. A low half of 0 means there is nothing to add and was skipped
            // above.
            GmDollMsgCompositeItem item{value & 0xFFFF, value >> 16, extra};
            FrameSendMessage(doll, DOLL_MSG_COMPOSITE_ITEM, &item, nullptr);
        }
    } else {
        FrameSendMessage(doll, DOLL_MSG_SOURCE, composite, nullptr);
    }
    // This function's own handle is released on both paths, after the doll was given its source.
    HandleClose(composite);
    GmDollMsgPreset preset{3, 1};
    FrameSendMessage(doll, DOLL_MSG_PRESET, &preset, nullptr);
    // The doll gets the bubble's opacity by message, now and on each tick, so that it follows the
    // fades.
    f32 opacity = FrameGetOpacity(d->frameId);
    FrameSendMessage(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
    FrameRegisterMessage(d->frameId, FRAME_MSG_TICK);
}

// Kills the timer first, so a fade started by a dequeue or by Hurry is not followed by a second
// "done" from the timer.
void FadeOut(const Dialogue *d) {
    FrameTimerKill(d->frameId, 0);
    FrameFadeOpacity(d->frameId, 1, 0, 1, 1);
}

void Show(Dialogue *d) {
    Portrait(d);
    FrameFadeOpacity(d->frameId, 0, 1, 1, 0);
    const bool waiting = AskQueue(d, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED) != 0;
    // With a bubble waiting, 7 seconds become 4. Otherwise one second is added, equal to the
    // fade-in's length: 7 becomes 8, and 3 becomes 4 even when another waits.
    d->duration = waiting && d->duration > HURRY_SECONDS ? HURRY_SECONDS : d->duration + 1;
    FrameTimerSet(d->frameId, 0, d->duration);
    SndPlay(UiArtFile(NPC_BUBBLE_SOUND), 0);
    UiMsgChatMessage chat{NPC_BUBBLE_CHAT_CHANNEL, d->text.Count() ? d->text.Ptr() : u"",
                          d->name.Count() ? d->name.Ptr() : u"", nullptr, 0};
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE_NAMED, &chat, nullptr);
    d->shownMs = TimeGetMs();
    d->shown = true;
}

// Measures the four seconds from the moment of showing, not from the arrival of the successor. A
// bubble that has had them already ends at once.
void Hurry(Dialogue *d) {
    // A bubble not shown yet (its text still decoding) sees the waiting one when it shows.
    if (!d->shown || !AskQueue(d, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE)) return;
    const f32 elapsed = (f32)(TimeGetMs() - d->shownMs) / 1000;
    if (elapsed >= HURRY_SECONDS) {
        FadeOut(d);
        FrameNotifyParent(d->frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
    } else if (d->duration > HURRY_SECONDS) {
        // Shown 1.5 seconds ago with a duration of 8, the bubble gets 2.5 more and so 4 in all.
        // The stored 2.5 is below the limit, so a further successor does not restart the timer.
        d->duration = HURRY_SECONDS - elapsed;
        FrameTimerSet(d->frameId, 0, d->duration);
    }
}

void Create(const FrameMsgHdr &hdr, const GameMsgCharSpeech *speech) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(speech, "msg.createParam");
    // The instance must be in the frame's parameter before the children are created and given
    // text, because their notifications look it up and the lookup asserts on null.
    Dialogue *d = new Dialogue;
    d->frameId = hdr.frameId;
    d->shownMs = 0;
    d->agentId = speech->agent;
    // Milliseconds to seconds. A speech that brings a time of its own can be shown without waiting
    // for the decoded text.
    d->duration = (f32)speech->zero / 1000;
    *hdr.param = d;
    CopyCoded(&d->name, speech->name);
    CopyCoded(&d->text, speech->text);
    const u32 name = FrameCreate(hdr.frameId, TEXT_STYLE, NPC_BUBBLE_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
    const u32 text = FrameCreate(hdr.frameId, TEXT_STYLE, NPC_BUBBLE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(text, SPOKEN_TEXT_STYLE);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    if (d->name.Count()) CtlTextMlSetCodedText(name, d->name.Ptr());
    if (d->text.Count()) CtlTextMlSetCodedText(text, d->text.Ptr());
    // The bubble stays invisible while it waits in the queue; Show fades it in from 0.
    FrameSetOpacity(hdr.frameId, 0);
    Portrait(d);
}

f32 TextHeight(u32 frame) {
    return FrameGetTextHeight(frame);
}

// Each placed child takes its share of the remaining rectangle, so the order portrait, name, text
// matters. Style 0x1000 moves the portrait and its gap to the other side.
void Layout(const Dialogue *d, const FrameMsgSize &size) {
    FrameRect m{0, 0, size.clientWidth, size.clientHeight};
    if (const u32 doll = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_PORTRAIT)) {
        const bool right = FrameTestStyles(d->frameId, 0x1000) != 0;
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.width = params.height = PORTRAIT;
        FrameMarginsPlace(doll, right ? 0x98 : 0x94, &m, &params);
        FrameMarginsInset(GAP, right ? 0x8 : 0x4, &m);
    }
    if (const u32 name = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_NAME)) {
        FrameMarginsPlace(name, 0x130, &m, nullptr);
        // Leaves a gap as tall as the name's text height before the spoken text; Measure adds the
        // same amount and has to stay in step.
        FrameMarginsInset(TextHeight(name), 0x10, &m);
    }
    if (const u32 text = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_TEXT)) FrameMarginsPlace(text, 0x30, &m, nullptr);
}

// The texts get the width left beside the portrait: 300 available leaves 226 after 70 and the gap
// of 4. It never goes below 0, and the height is at least the portrait's.
void Measure(const Dialogue *d, const FrameMsgMeasure &measure) {
    const bool portrait = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_PORTRAIT) != 0;
    const f32 side = portrait ? PORTRAIT + GAP : 0;
    const f32 width = measure.availWidth > side ? measure.availWidth - side : 0;
    const u32 name = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_NAME);
    const u32 text = FrameGetChild(d->frameId, NPC_BUBBLE_CHILD_TEXT);
    const FrameVec2 n = FrameMeasure(name, {width, 0}), t = FrameMeasure(text, {width, 0});
    *measure.size = {side + std::max(n.x, t.x),
                     std::max(portrait ? PORTRAIT : 0.0f, n.y + TextHeight(name) + t.y)};
}

} // namespace

f32 GmAgentDialogueGetDuration(u32 frameId) {
    f32 duration = 0;
    FrameSendMessage(frameId, MSG_GET_DURATION, nullptr, &duration);
    return duration;
}

i32 GmAgentDialogueProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlTipProc;
        *base.baseFlags = 1;
        return 0;
    }
    case FRAME_MSG_CREATE: Create(hdr, *(const GameMsgCharSpeech *const *)data); break;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_TICK:
        if (const u32 doll = FrameGetChild(hdr.frameId, NPC_BUBBLE_CHILD_PORTRAIT)) {
            f32 opacity = FrameGetOpacity(hdr.frameId);
            FrameSendMessage(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        Dialogue *d = Instance(hdr);
        // Notification 9 of the text child leads to reading its decoded text. The test for 0 keeps
        // a time given by the speech, or one already worked out, from being replaced.
        if (notify.childCode == NPC_BUBBLE_CHILD_TEXT && notify.notifyId == 9 && d->duration == 0) {
            TArray<wchar> decoded;
            CtlTextMlGetDecodedText(notify.childId, &decoded);
            d->duration = GmApiGetTextDisplayTime(decoded.Count() ? decoded.Ptr() : u"");
            if (AskQueue(d, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE)) Show(d);
        }
        return 0;
    }
    case UI_FRAME_QUEUE_ITEM_ACTIVATED:
        // With the duration still 0 nothing is shown yet; the text's notification then finds the
        // bubble active and shows it.
        if (Instance(hdr)->duration > 0) Show(Instance(hdr));
        return 0;
    case UI_FRAME_QUEUE_ITEM_DEQUEUE:
        if (out) *(i32 *)out = 0;
        // The queue itself asked for the removal, so no "done" notification is sent back, unlike
        // at the timer's end.
        FadeOut(Instance(hdr));
        return 0;
    case UI_FRAME_QUEUE_ITEM_SUCCESSOR: Hurry(Instance(hdr)); return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == 0) {
            FadeOut(Instance(hdr));
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && mouse.buttonState && mouse.doubleClick) {
            // Returns directly so that the base procedure does not run for a frame that was just
            // destroyed.
            FrameDestroy(hdr.frameId);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: Layout(Instance(hdr), *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: Measure(Instance(hdr), *(const FrameMsgMeasure *)data); return 0;
    case MSG_GET_DURATION:
        if (out) *(f32 *)out = Instance(hdr)->duration;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
