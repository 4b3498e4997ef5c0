// The equipment pane's visibility selectors (cape, helm and the two costume pieces: when each is drawn on
// the character) and the weapon-set key options dialog.
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/inventory/invint.h"

namespace {

constexpr u32 MODES = 4;
// One selector's share of the character's visibility bits. modes[m] and bits[m] belong together,
// so the two arrays must keep the same order.
struct Selector {
    u32 mask;
    u32 modes[MODES];
    u32 bits[MODES];
    u32 title;
};
// Each selector's two bits and its modes with the bits each stands for, tested in this order.
const Selector s_selectors[INV_VIS_SELECTORS] = {
    {0x03, {0, 2, 5, 6}, {0x03, 0x01, 0x02, 0x00}, 810},
    {0x0C, {0, 2, 4, 3}, {0x0C, 0x04, 0x08, 0x00}, 811},
    {0x30, {1, 2, 4, 3}, {0x30, 0x10, 0x20, 0x00}, 89052},
    {0xC0, {1, 2, 4, 3}, {0xC0, 0x40, 0x80, 0x00}, 89053},
};
// Indexed by mode number, not by menu position: mode 2 reads 813. A new mode needs its text at its
// own index.
constexpr u32 s_modeTexts[] = {812, 89054, 813, 816, 814, 815, 817};
constexpr u32 NO_TEXT = 100298;

// mode holds what the character client last reported, not what the player last picked.
struct Status {
    u32 frameId;
    u32 index;
    u32 mode;
};

u32 Menu(const Status *s) {
    return FrameGetChild(s->frameId, 0);
}

void SetTip(const Status *s) {
    u32 button = 0;
    FrameSendMessage(Menu(s), UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    // The tooltip belongs to the menu's button, not to this frame, so without a button there is
    // nothing to set.
    if (!button) return;
    const TextCoded *tip = TextEncode(s_selectors[s->index].title,
                                      {TextParamCoded(10, TextEncodeId(InvVisibilityModeText(s->mode)))});
    InvSetTextTip(button, tip);
}

void Fill(const Status *s) {
    const Selector &sel = s_selectors[s->index];
    for (u32 m = 0; m < MODES; ++m) {
        // The entry's id is the mode number. It comes back as value1 when the entry is chosen, and
        // Choose takes it as a mode.
        const UiCtlDropMenuEntry entry{
            sel.modes[m], {nullptr, nullptr, nullptr, TextEncodeId(InvVisibilityModeText(sel.modes[m]))}};
        FrameSendMessage(Menu(s), UI_DROP_MENU_MSG_ADD, (void *)&entry, nullptr);
    }
}

// This sends a request and leaves s->mode alone. The mode and the tooltip change when
// UI_MSG_CHAR_VISIBILITY_FLAGS brings the new bits back. The mask goes along so that the bits can
// be told from those of the other selectors.
void Choose(const Status *s, u32 mode) {
    if (mode == s->mode) return;
    u32 bits = 0;
    if (!InvVisibilityBits(s->index, mode, &bits)) return;
    InvChars().charCliSendOut85(bits, s_selectors[s->index].mask);
}

} // namespace

// With selector 1 and bits 0x06, the mask 0x0C leaves 0x04, which is mode 2. The four patterns of
// a selector cover all values of its two bits, so a valid index finds a mode.
u32 InvVisibilityMode(u32 index, u32 bits) {
    if (index >= INV_VIS_SELECTORS) return INV_VIS_NO_MODE;
    const Selector &sel = s_selectors[index];
    for (u32 m = 0; m < MODES; ++m)
        if ((sel.bits[m] & sel.mask) == (bits & sel.mask)) return sel.modes[m];
    return INV_VIS_NO_MODE;
}

// The reverse of InvVisibilityMode: selector 1 and mode 4 give 0x08. For a mode the selector
// lacks, such as 5 here, the result is false and *bits is left as it was.
bool InvVisibilityBits(u32 index, u32 mode, u32 *bits) {
    if (index >= INV_VIS_SELECTORS) return false;
    const Selector &sel = s_selectors[index];
    for (u32 m = 0; m < MODES; ++m)
        if (sel.modes[m] == mode) {
            *bits = sel.bits[m] & sel.mask;
            return true;
        }
    return false;
}

u32 InvVisibilityModeText(u32 mode) {
    return mode < sizeof(s_modeTexts) / sizeof(s_modeTexts[0]) ? s_modeTexts[mode] : NO_TEXT;
}

i32 InvVisibilityStatusProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Status *s = CtlInstance<Status>::Create(hdr);
        s->frameId = hdr.frameId;
        // data points to the creation parameter, and that pointer-sized value is itself the index.
        s->index = (u32)(unsigned_ptr) * (void **)data;
        if (s->index >= INV_VIS_SELECTORS) {
            LogPrintfA(2, "Inventory: no visibility selector %u", s->index);
            // Falling back to the first selector keeps the later lookups in s_selectors within the
            // table.
            s->index = 0;
        }
        s->mode = InvVisibilityMode(s->index, InvChars().charCliGetStatsVis());
        UiCtlDropMenuParam param{UiCtlToggleBtnProc, nullptr};
        // The menu gets child code 0, which Menu, the size case and the notify case all rely on.
        FrameCreate(hdr.frameId, 0x280, 0, UiCtlDropMenuProc, &param, nullptr);
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_VISIBILITY_FLAGS);
        // This must follow the creation of the menu, since SetTip asks the menu for its button.
        SetTip(s);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Status>::Destroy(hdr); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (const u32 menu = FrameGetChild(hdr.frameId, 0))
            FrameSetPosition(menu, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const Status *s = CtlInstanceFromMsg<Status>(hdr);
        if (n.childCode != 0) return 0;
        if (n.notifyId == UI_DROP_MENU_NOTIFY_FILL) Fill(s);
        if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) Choose(s, n.value1);
        return 0;
    }
    case UI_MSG_CHAR_VISIBILITY_FLAGS: {
        // {changed mask, new bits}: a selector follows only its own bits.
        Status *s = CtlInstanceFromMsg<Status>(hdr);
        const u32 *record = (const u32 *)data;
        // A change mask of 0x0C is followed by selector 1 and skipped by the other three.
        if (!record || !(record[0] & s_selectors[s->index].mask)) return 0;
        s->mode = InvVisibilityMode(s->index, record[1]);
        SetTip(s);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case INV_VIS_MSG_GET_MODE:
        if (out) *(u32 *)out = CtlInstanceFromMsg<Status>(hdr)->mode;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The weapon-set key options.

namespace {
constexpr u32 TEXT_EQUIP_SET_PROMPT = 1162, TEXT_EQUIP_SET_CHECK = 1163, TEXT_EQUIP_SET_TITLE = 1161;
const wchar *const s_checkNames[ITEM_PLAYER_EQUIP_SETS] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
} // namespace

i32 InvEquipSetProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSubclass(hdr.frameId, CtlDefDlgProc, 0);
        FrameSetTitle(hdr.frameId, TextEncodeId(TEXT_EQUIP_SET_TITLE));
        FrameCreate(hdr.frameId, 0, 0, CtlTextProc, (void *)TextEncodeId(TEXT_EQUIP_SET_PROMPT), u"Text");
        // The child codes 1 to 4 double as the set numbers in the captions; code 0 is the prompt,
        // so the boxes must not start there.
        for (u32 n = 1; n <= ITEM_PLAYER_EQUIP_SETS; ++n) {
            const TextCoded *caption = TextEncode(TEXT_EQUIP_SET_CHECK, {TextParamNumber(1, n)});
            const u32 box = FrameCreate(hdr.frameId, CTL_BTN_STYLE_CHECK, n, UiCtlBtnProc, (void *)caption,
                                        s_checkNames[n - 1]);
            FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED,
                             (void *)(unsigned_ptr)(PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + n - 1) != 0),
                             nullptr);
        }
        FrameApplyForm(hdr.frameId, u"Inventory-EquipSet");
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode < 1 || n.childCode > ITEM_PLAYER_EQUIP_SETS) return 0;
        // A box writes its preference as soon as it is toggled, with no confirming step. Box 1
        // writes flag 13 and box 4 flag 16. The create case reads from
        // INV_PREF_FLAG_EQUIP_SET_FIRST on, so the two numberings must be kept in step.
        if (n.notifyId == 7) PrefSetFlag(12 + n.childCode, 1);
        if (n.notifyId == 8) PrefSetFlag(12 + n.childCode, 0);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
