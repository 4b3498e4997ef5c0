/*
 * Runs the mercenary roster dialog: a strip of icons to pick a slot, a large preview figure, a
 * choice of chatter text, and buttons to fill a slot or empty it. Child notifications reach
 * OnNotify, which changes the roster's state and calls Choose; Choose then sends the slot to the
 * preview and the picker and sets the texts and buttons. Slot contents are not kept here but
 * looked up through SlotData whenever they are needed, so after a change Refresh only has to draw
 * again. Emptying a slot first goes through a prompt where the mercenary's name must be typed.
 * Picker and preview fade their figures in with the stylist's shared timer steps.
 */
#include "game/ui/game/hud/gmmercenary.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/hud/gmstylist.h"
#include "game/ui/uiart.h"
#include "game/ui/uiconfirmname.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 STYLE_BUTTON = 0x20000, STYLE_SPINNER = 0x8000, STYLE_PREVIEW = 0x1040, STYLE_CONFIRM = 0x30;
constexpr u32 TEXT_APPLY = 93651, TEXT_CANCEL = 24, TEXT_RANDOM = 93650, TEXT_LITERAL = 8;
constexpr u32 TIMER_FADE = 0; // the shared fade's timer
constexpr u32 PREVIEW_BACKGROUND = 0xFF808080;
constexpr u32 NO_DYE = 43;
constexpr u32 CONFIRM_CHARS = 64; // room for the typed name
constexpr u32 STATS_VIS_PLACE7 = 0x10, STATS_VIS_PLACE8 = 0x40;
// Indexed by the roster's chatter value. The ids are not in rising order (93943 is followed by
// 93895), so a text has to be looked up and cannot be computed from the index.
constexpr u32 s_chatterTexts[MERC_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                               93847, 93863, 93879, 93927, 93943, 93895, 93911};

// The single test for whether a slot is filled. Null stands for an index out of range, a hero
// without data, or data without an appearance, and callers treat all three as an empty slot.
const CharHeroData *SlotData(u32 slot) {
    if (slot >= MERC_SLOTS) return nullptr;
    const CharHeroData *data = g_gameCharCliSeam.Get()->charCliHeroDataGet(ConstCharGetMercenaryHeroId(slot));
    return data && data->appearance ? data : nullptr;
}

void DollOpacity(u32 doll, f32 opacity) {
    GmStylistDollOpacity(doll, opacity);
}

// A slot's look on a doll: its appearance, and the parts it keeps (a part's second value 43 when the stored
// one has none).
void ShowSlot(u32 doll, const CharHeroData &data, bool defaultDye) {
    FrameSendMessage(doll, DOLL_MSG_APPEARANCE, (void *)&data.appearance, nullptr);
    for (u32 part = 0; part < HERO_LOOK_SLOTS; ++part) {
        if (!data.lookItem[part]) continue;
        // lookItem packs two values: the item in the low 16 bits and the second value in the high
        // 16. 0x00050123 gives item 0x123 with 5; 0x00000123 gives item 0x123 with 0, or with 43
        // when defaultDye is set.
        const u32 high = data.lookItem[part] >> 16;
        const GmDollMsgCompositeItem item{data.lookItem[part] & 0xFFFF, defaultDye && !high ? NO_DYE : high,
                                          data.lookColor[part]};
        FrameSendMessage(doll, DOLL_MSG_COMPOSITE_ITEM, (void *)&item, nullptr);
    }
}

// The typed name as the roster compares it: white space (tab to carriage return, and space) trimmed at
// both ends and each run inside made one space; the letters keep their case, so a dismissal needs the name
// as it is written.
void TrimKeepingCase(wchar *name) {
    const auto white = [](wchar ch) { return ch == ' ' || (ch >= 0x09 && ch <= 0x0D); };
    // Works in place: out never gets ahead of in, because a space is written only after at least
    // one white character was read. Tab, "Ann", two spaces, "Lee", space becomes "Ann Lee".
    u32 out = 0;
    bool pendingSpace = false;
    for (u32 in = 0; name[in]; ++in) {
        if (white(name[in])) {
            // White space before the first letter sets no flag, and a flag set by trailing white
            // space is never written out, since only a following letter does that.
            pendingSpace = out != 0;
            continue;
        }
        if (pendingSpace) name[out++] = ' ';
        pendingSpace = false;
        name[out++] = name[in];
    }
    name[out] = 0;
}

// ---- The roster.

struct Roster {
    u32 frameId;
    i32 slot;
    u32 chatter;
    u32 slotCount;
};

Roster *RosterOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Roster>::Ptr(hdr);
}

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// True when the player's own character name is found in one of the slots, which means this
// character is already enrolled and may not fill another. A missing or empty own name counts as
// not enrolled.
bool ServesElsewhere(const Roster *r) {
    const u32 player = g_missionCliSeam.Get()->missionCliGetPlayerId();
    const wchar *own = g_gameCharCliSeam.Get()->charCliPlayerGetCharacterName(player);
    if (!own || !own[0]) return false;
    for (u32 slot = 0; slot < r->slotCount; ++slot)
        if (const CharHeroData *data = SlotData(slot))
            if (!StrCmp(data->name, own)) return true;
    return false;
}

void ShowChatter(Roster *r) {
    CtlTextMlSetCodedText(Child(r->frameId, MERC_CHILD_COST), TextEncodeId(s_chatterTexts[r->chatter]));
}

// Makes slot the current one and puts the dialog into one of three states. Filled: the name is
// shown and only apply is enabled. Empty, but this character is already enrolled: a notice is
// shown and both buttons are off. Empty and available: the chatter controls are shown and only
// random is enabled.
void Choose(Roster *r, u32 slot) {
    // Only the value one past the end is folded back to 0, so callers must pass nothing larger.
    // With no slots at all, slot 0 equals slotCount and stays 0.
    if (slot == r->slotCount) slot = 0;
    r->slot = (i32)slot;
    FrameSendMessage(Child(r->frameId, MERC_CHILD_PREVIEW), MERC_PREVIEW_MSG_SLOT, (void *)(unsigned_ptr)slot,
                     nullptr);
    FrameSendMessage(Child(r->frameId, MERC_CHILD_PICKER), MERC_PICKER_MSG_HIGHLIGHT,
                     (void *)(unsigned_ptr)slot, nullptr);
    const u32 info = Child(r->frameId, MERC_CHILD_INFO);
    const u32 chatter = Child(r->frameId, MERC_CHILD_CHATTER), cost = Child(r->frameId, MERC_CHILD_COST);
    const u32 random = Child(r->frameId, MERC_CHILD_RANDOM), apply = Child(r->frameId, MERC_CHILD_APPLY);
    if (const CharHeroData *data = SlotData(slot)) {
        CtlTextMlSetCodedText(info, TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, data->name)}));
        FrameShow(chatter, 0);
        FrameShow(cost, 0);
        FrameEnable(random, 0);
        FrameEnable(apply, 1);
        return;
    }
    const bool already = ServesElsewhere(r);
    CtlTextMlSetCodedText(info, TextEncodeId(already ? MERC_TEXT_ALREADY : MERC_TEXT_EMPTY));
    FrameShow(chatter, already ? 0 : 1);
    FrameShow(cost, already ? 0 : 1);
    FrameEnable(random, already ? 0 : 1);
    FrameEnable(apply, 0);
}

// Draws everything again after a slot was filled or emptied: first the icons, then the current
// slot's preview, texts and buttons. The max turns a slot of -1 into 0 before the cast, which
// would otherwise give a huge index.
void Refresh(Roster *r) {
    FrameSendMessage(Child(r->frameId, MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
    Choose(r, (u32)std::max(r->slot, 0));
}

void Create(const FrameMsgHdr &hdr) {
    Roster *r = CtlInstance<Roster>::Create(hdr);
    const u32 f = hdr.frameId;
    r->frameId = f;
    r->slot = -1;
    FrameCreate(f, STYLE_BUTTON, MERC_CHILD_APPLY, UiCtlBtnProc, (void *)TextEncodeId(TEXT_APPLY), u"Apply");
    FrameCreate(f, STYLE_BUTTON, MERC_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL),
                u"Cancel");
    const u32 spinner =
        FrameCreate(f, STYLE_SPINNER, MERC_CHILD_CHATTER, UiCtlScrollProc, nullptr, u"SpinnerChatter");
    // The spinner's position is never read. OnNotify counts its step notifications instead, so
    // this range does not limit the chatter index.
    const CtlScrollRange range{0, 10};
    FrameSendMessage(spinner, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameCreate(f, STYLE_BUTTON, MERC_CHILD_RANDOM, UiCtlBtnProc, (void *)TextEncodeId(TEXT_RANDOM),
                u"Random");
    FrameCreate(f, STYLE_PREVIEW, MERC_CHILD_PREVIEW, MercenaryPreviewProc, nullptr, u"Preview");
    FrameCreate(f, 0, MERC_CHILD_INFO, CtlTextMlProc, nullptr, u"InfoText");
    FrameCreate(f, 0, MERC_CHILD_COST, CtlTextMlProc, nullptr, u"CostText");
    FrameCreate(f, 0, MERC_CHILD_PICKER, MercenaryPickerProc, nullptr, u"RosterPicker");
    FrameApplyForm(f, u"GmView-MercenaryRoster");
    // The count has to be known before Choose, which wraps on it and searches that many slots. The
    // picker must also have its icons before Choose highlights one and before the refresh at the
    // end dresses them.
    r->slotCount = MercenarySlotCount();
    FrameSendMessage(Child(f, MERC_CHILD_PICKER), MERC_PICKER_MSG_COUNT, (void *)(unsigned_ptr)r->slotCount,
                     nullptr);
    Choose(r, 0);
    ShowChatter(r);
    FrameSendMessage(Child(f, MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
}

void OnNotify(Roster *r, const FrameNotifyData &n) {
    switch (n.childCode) {
    case MERC_CHILD_PICKER:
        if (n.notifyId == MERC_NOTIFY_SLOT) Choose(r, n.value1);
        return;
    case MERC_CHILD_CHATTER:
        // A step back moves to the next text and a step forward to the previous one, both wrapping
        // round. Adding MERC_CHATTERS before subtracting 1 keeps the unsigned value from dropping
        // below zero: from 0 it goes to the last entry.
        if (n.notifyId == CTL_SCROLL_NOTIFY_STEP_BACK)
            r->chatter = (r->chatter + 1) % MERC_CHATTERS;
        else if (n.notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD)
            r->chatter = (r->chatter + MERC_CHATTERS - 1) % MERC_CHATTERS;
        else
            return;
        ShowChatter(r);
        return;
    case MERC_CHILD_RANDOM:
        if (n.notifyId != FRAME_NOTIFY_EX || r->slot < 0) return;
        ASSERTMSG(r->chatter < MERC_CHATTERS, "m_chatter >= 0");
        // Stores the player's character in the chosen slot together with the chatter index, which
        // the lines before this keep within the table.
        g_gameCharCliSeam.Get()->charCliHeroRosterSet(ConstCharGetMercenaryHeroId((u32)r->slot), r->chatter);
        Refresh(r);
        return;
    case MERC_CHILD_APPLY: {
        if (n.notifyId != FRAME_NOTIFY_EX || r->slot < 0) return;
        const CharHeroData *data = SlotData((u32)r->slot);
        if (!data) return;
        // A prompt still open from an earlier click is replaced, so there is one at a time and its
        // child code stays unique.
        if (const u32 old = Child(r->frameId, MERC_CHILD_CONFIRM)) FrameDestroy(old);
        FrameCreate(r->frameId, STYLE_CONFIRM, MERC_CHILD_CONFIRM, MercenaryConfirmProc, (void *)data->name,
                    nullptr);
        return;
    }
    case MERC_CHILD_CONFIRM:
        if (n.notifyId != UI_CONFIRM_NAME_NOTIFY_CONFIRMED || r->slot < 0) return;
        g_gameCharCliSeam.Get()->charCliHeroRosterRemove(ConstCharGetMercenaryHeroId((u32)r->slot));
        Refresh(r);
        return;
    case MERC_CHILD_CANCEL:
        // This destroys the roster's own frame, so r must not be touched afterwards.
        if (n.notifyId == FRAME_NOTIFY_EX) FrameDestroy(r->frameId);
        return;
    }
}

// ---- The picker.

struct Picker {
    u32 frameId;
    i32 highlighted;
    u32 lastValue;
    u32 iconCount;
    GmStylistFade fade;
};

// Applies one fade step to the icons. Those of empty slots are held at 0, so they stay invisible
// while the filled ones fade in.
void PickerFadeTo(Picker *p, f32 opacity) {
    for (u32 slot = 0; slot < p->iconCount; ++slot)
        if (const u32 icon = GmStylistIconStripItem(p->frameId, slot))
            DollOpacity(icon, slot >= MERC_SLOTS || SlotData(slot) ? opacity : 0);
}

void PickerRefresh(Picker *p) {
    for (u32 slot = 0; slot < p->iconCount && slot < MERC_SLOTS; ++slot) {
        const u32 icon = GmStylistIconStripItem(p->frameId, slot);
        if (!icon) continue;
        const CharHeroData *data = SlotData(slot);
        if (data) {
            ShowSlot(icon, *data, false);
        } else {
            FrameSendMessage(icon, DOLL_MSG_APPEARANCE, nullptr, nullptr);
        }
        // Each icon is hidden while its look changes; the fade restarted after the loop then
        // raises the filled ones through PickerFadeTo.
        DollOpacity(icon, 0);
        const GmDollMsgPreset preset{6, 1};
        FrameSendMessage(icon, DOLL_MSG_PRESET, (void *)&preset, nullptr);
    }
    GmStylistFadeRestart(p->frameId, &p->fade);
}

void PickerHighlight(Picker *p, i32 slot) {
    // The old index is passed along with the new one, so highlighted may be updated only after
    // this call.
    GmStylistIconStripMark(p->frameId, p->highlighted, slot);
    p->highlighted = slot;
}

// The new icons have no look yet; a MERC_PICKER_MSG_REFRESH has to follow to dress them.
void PickerRebuild(Picker *p, u32 count) {
    p->iconCount = count;
    GmStylistIconStripFill(p->frameId, count, MercenaryIconProc);
}

// ---- The preview and the icons.

struct Preview {
    u32 frameId;
    u32 slot;
    GmStylistFade fade;
};

// Shows a filled slot's mercenary, or for an empty slot the player's own character as it is now
// dressed. Either way the figure is set to opacity 0 and faded in again.
void PreviewShow(Preview *p, u32 slot) {
    ASSERTMSG(slot < MERC_SLOTS, "slot < 8");
    p->slot = slot;
    const u32 f = p->frameId;
    FrameSendMessage(f, DOLL_MSG_SOURCE, nullptr, nullptr);
    if (const CharHeroData *data = SlotData(slot)) {
        FrameSendMessage(f, DOLL_MSG_APPEARANCE, (void *)&data->appearance, nullptr);
        // The doll may still wear the player's equipment from an empty slot shown before. Each
        // place is set to item 0 first, so that only the mercenary's stored parts remain.
        for (u32 place = 0; place < DOLL_SLOTS; ++place) {
            const GmDollMsgItem item{0, place, 0};
            FrameSendMessage(f, DOLL_MSG_ITEM, (void *)&item, nullptr);
        }
        ShowSlot(f, *data, true);
    } else {
        CompositeSummary summary{};
        if (g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary))
            FrameSendMessage(f, DOLL_MSG_APPEARANCE, (void *)&summary, nullptr);
        const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
        const u32 inventory = items.itemCliGetPlayerInventoryId();
        const u32 vis = g_gameCharCliSeam.Get()->charCliGetStatsVis();
        for (u32 place = 2; place < DOLL_SLOTS; ++place) {
            u32 item = items.itemCliInventoryGetEquipped(inventory, place, nullptr);
            // Places 7 and 8 appear only if their visibility bit is set. With vis 0x10 place 7
            // keeps its item and place 8 is sent as 0. The message goes out for empty places too,
            // so that an item shown earlier is taken off.
            if ((place == 7 && !(vis & STATS_VIS_PLACE7)) || (place == 8 && !(vis & STATS_VIS_PLACE8)))
                item = 0;
            const GmDollMsgItem msg{item, place, 0};
            FrameSendMessage(f, DOLL_MSG_ITEM, (void *)&msg, nullptr);
        }
    }
    DollOpacity(f, 0);
    GmStylistFadeRestart(f, &p->fade);
}

} // namespace

u32 MercenaryChatterText(u32 chatter) {
    return chatter < MERC_CHATTERS ? s_chatterTexts[chatter] : 0;
}

// Adds up the counts of the account features that grant slots. The cap at MERC_SLOTS matters
// because SlotData treats higher indices as empty and PreviewShow asserts on them.
u32 MercenarySlotCount() {
    u32 count = 0;
    for (u32 feature : MERC_FEATURES) count += g_uiAccountCliSeam.Get()->accountCliFeatureGetCount(feature);
    return std::min(count, MERC_SLOTS);
}

// Create and destroy also go on to the base dialog procedure, while notifications and the state
// query end here. The query writes nothing if the caller gave no place for the answer.
i32 GmMercenaryRosterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: Create(hdr); break;
    case FRAME_MSG_DESTROY: CtlInstance<Roster>::Destroy(hdr); break;
    case FRAME_MSG_NOTIFY: OnNotify(RosterOf(hdr), *(const FrameNotifyData *)data); return 0;
    case MERC_MSG_QUERY:
        if (out)
            *(MercenaryState *)out = {RosterOf(hdr)->slot, RosterOf(hdr)->chatter, RosterOf(hdr)->slotCount};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 MercenaryPickerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmStylistIconStripProc; return 0;
    case FRAME_MSG_CREATE: {
        Picker *p = CtlInstance<Picker>::Create(hdr);
        p->frameId = hdr.frameId;
        p->highlighted = -1;
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Picker>::Destroy(hdr); break;
    case MERC_PICKER_MSG_REFRESH_IF: {
        Picker *p = CtlInstance<Picker>::Ptr(hdr);
        const u32 value = (u32)(unsigned_ptr)data;
        if (value != p->lastValue) {
            p->lastValue = value;
            PickerRefresh(p);
        }
        return 0;
    }
    case MERC_PICKER_MSG_HIGHLIGHT:
        // The slot travels in the pointer argument and is cut back to 32 bits, so a sent -1
        // arrives as -1 again and clears the mark's index.
        PickerHighlight(CtlInstance<Picker>::Ptr(hdr), (i32)(u32)(unsigned_ptr)data);
        return 0;
    case MERC_PICKER_MSG_COUNT:
        PickerRebuild(CtlInstance<Picker>::Ptr(hdr), (u32)(unsigned_ptr)data);
        return 0;
    case MERC_PICKER_MSG_REFRESH: PickerRefresh(CtlInstance<Picker>::Ptr(hdr)); return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_FADE) {
            Picker *p = CtlInstance<Picker>::Ptr(hdr);
            // The shared step function works out the opacity from the elapsed time, and the result
            // goes to the icons one by one. Timers with another code are left to the base strip.
            PickerFadeTo(p, GmStylistFadeStep(hdr.frameId, &p->fade, ((const FrameMsgTimer *)data)->elapsed));
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 MercenaryPreviewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmDollProc; return 0;
    case FRAME_MSG_CREATE: {
        Preview *p = CtlInstance<Preview>::Create(hdr);
        p->frameId = hdr.frameId;
        FrameSubclass(hdr.frameId, UiCtlHighlightProc, 1);
        FrameSetMouseFlags(hdr.frameId, 9, 0);
        GmStylistDollBackground(hdr.frameId, PREVIEW_BACKGROUND);
        const GmDollMsgMouse mouse{1, 1, 6};
        FrameSendMessage(hdr.frameId, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
        const GmDollMsgPreset preset{6, 1};
        FrameSendMessage(hdr.frameId, DOLL_MSG_PRESET, (void *)&preset, nullptr);
        // The preview may be showing the player's own equipment, so it has to hear when that
        // changes.
        FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIPMENT_CHANGED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_UNEQUIPPED);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Preview>::Destroy(hdr); break;
    case MERC_PREVIEW_MSG_SLOT:
        PreviewShow(CtlInstance<Preview>::Ptr(hdr), (u32)(unsigned_ptr)data);
        return 0;
    case UI_MSG_EQUIPMENT_CHANGED:
    case UI_MSG_ITEM_UNEQUIPPED: {
        Preview *p = CtlInstance<Preview>::Ptr(hdr);
        // Only an empty slot shows the player's character. For a filled one a change of equipment
        // makes no difference, and drawing again would restart the fade for nothing.
        if (!SlotData(p->slot)) PreviewShow(p, p->slot);
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_FADE) {
            Preview *p = CtlInstance<Preview>::Ptr(hdr);
            DollOpacity(hdr.frameId,
                        GmStylistFadeStep(hdr.frameId, &p->fade, ((const FrameMsgTimer *)data)->elapsed));
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 MercenaryIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return GmStylistIconHandle(hdr, data, out, false);
}

// The prompt for emptying a slot. The mercenary's name comes in as the create parameter; the frame
// keeps its own duplicate behind hdr.param, compares the typed text with it and frees it on
// destroy. A confirmed prompt reaches the roster as a notification, and the roster does the
// removal.
i32 MercenaryConfirmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        const wchar *name = *(const wchar **)data;
        ASSERTMSG(name, "msg.createParam");
        ASSERTMSG(!*hdr.param, "!obj");
        // The passed name belongs to the hero data, so the prompt takes a copy that lasts as long
        // as its own frame.
        wchar *copy = StrDup(name);
        *hdr.param = copy;
        UiConfirmNameCreate(hdr.frameId, MERC_TEXT_CONFIRM, copy);
        FrameSubclass(hdr.frameId, UiCtlDlgProc, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr.param) FREE(*hdr.param);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: {
        ASSERTMSG(*hdr.param, "obj");
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == UI_CONFIRM_NAME_EDIT && note.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            wchar typed[CONFIRM_CHARS];
            CtlEditGetText(FrameGetChild(hdr.frameId, UI_CONFIRM_NAME_EDIT), CONFIRM_CHARS, typed);
            // Only the typed text is tidied, not the stored name. The OK button is enabled on an
            // exact match, so "ann lee" does not pass for "Ann Lee", but extra spaces around or
            // between the words do no harm.
            TrimKeepingCase(typed);
            FrameEnable(FrameGetChild(hdr.frameId, UI_CONFIRM_NAME_OK),
                        StrCmp(typed, (const wchar *)*hdr.param) == 0 ? 1 : 0);
            return 0;
        }
        // Edit changes have returned above, so the shared handler gets just the remaining
        // notifications. Those it does not take go on to the base dialog.
        if (UiConfirmNameNotify(hdr.frameId, (const wchar *)*hdr.param, note)) return 0;
        break;
    }
    // Placing and measuring share one layout function, which tells them apart by the message id.
    case FRAME_MSG_SIZE: UiConfirmNameLayout(hdr.frameId, hdr.msgId, data); return 0;
    case FRAME_MSG_MEASURE: UiConfirmNameLayout(hdr.frameId, hdr.msgId, data); return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
