// The guild register page: the player types a guild name and tag, pays the fee and founds the guild. A
// member of a guild only sees which one; leaving it while the page is open turns the page into the form.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

// Sends a request to found a guild under a typed name and tag, or names the guild the player is
// already in. RegisterPage::mode selects the view: the two builders create its child frames and
// register its messages, and the page procedure routes notifications and game messages to the
// helpers. The typed text stays in the name panel, which the page queries through the PANEL_MSG
// messages. Registering sets FLAG_REGISTRATION_PENDING, and a later transaction message then
// closes the page or shows the refusal.
constexpr u32 MODE_UNINITIALIZED = 0, MODE_IN_GUILD = 1, MODE_FORM = 2;
constexpr u32 FLAG_REGISTRATION_PENDING = 1;
constexpr u32 GUILD_NAME_CHARS = 32, GUILD_TAG_CHARS = 5;
// Both ids are 6, so a notification is identified by its child code together with its id, not by
// the id alone.
constexpr u32 BTN_NOTIFY_CLICK = 6, PANEL_NOTIFY_CHANGED = 6;
constexpr u32 RESULT_NAME_TAKEN = 14;
constexpr u32 TEXT_REGISTER = 35, TEXT_EXIT = 967, TEXT_IN_GUILD = 1032, TEXT_NAME = 1025, TEXT_TAG = 1026;
constexpr u32 COLOR_LABEL = 0xFFFFEAB8;
constexpr f32 LINE = 16; // the page's line height

enum : u32 {
    CHILD_REGISTER = 0,
    CHILD_CANCEL = 1,
    CHILD_PANEL = 2,
    CHILD_GUILD_LINE = 3,
    CHILD_FEE = 4,
    CHILD_ERROR = 5,
};
enum : u32 {
    PANEL_CHILD_NAME = 0,
    PANEL_CHILD_TAG = 1,
    PANEL_CHILD_NAME_LABEL = 2,
    PANEL_CHILD_TAG_LABEL = 3,
};
// Private messages from the page to its name panel. The two getters take the buffer size,
// terminator included, in the data pointer itself.
enum : u32 {
    PANEL_MSG_GET_NAME = 70, // data: the buffer's characters; out: the buffer
    PANEL_MSG_GET_TAG = 71,  // data: the buffer's characters; out: the buffer
    PANEL_MSG_IS_VALID = 72, // out: i32
};
constexpr u32 s_formMessages[] = {UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED, UI_MSG_TRANSACTION_STARTED,
                                  UI_MSG_TRANSACTION_DONE, UI_MSG_GOLD_CHARACTER_CHANGED};

struct RegisterPage {
    u32 fee = 0;
    u32 flags = 0;
    u32 frame = 0;
    // Both builders assert MODE_UNINITIALIZED, so going from one view to the other has to reset
    // this first.
    u32 mode = MODE_UNINITIALIZED;
};

const UiGuildCliProcs &Guilds() {
    return *g_uiGuildCliSeam.Get();
}

// CHILD_PANEL is the view control around the name panel. The PANEL_MSG messages are answered by
// the view's page, so they have to go there.
u32 Panel(u32 page) {
    return CtlViewGetPage(FrameGetChild(page, CHILD_PANEL));
}

void TypedName(u32 page, wchar name[GUILD_NAME_CHARS + 1]) {
    // Leaves an empty string if nothing answers the message. The buffer holds 33 characters, 32
    // for the name and one for the terminator.
    name[0] = 0;
    FrameSendMessage(Panel(page), PANEL_MSG_GET_NAME, (void *)(unsigned_ptr)(GUILD_NAME_CHARS + 1), name);
}

// Enables the register button only for a player without a guild, with enough gold and with a valid
// name and tag. With a fee of 100, 99 gold keeps it disabled and 100 is enough. Runs after the
// form is built, on edits, on gold changes and after a refusal.
void Refresh(const RegisterPage &p) {
    const u32 button = FrameGetChild(p.frame, CHILD_REGISTER);
    // The in-guild view has no register button, and neither has the form until BuildForm creates
    // it, so an early call ends here.
    if (!button) return;
    i32 valid = 0;
    FrameSendMessage(Panel(p.frame), PANEL_MSG_IS_VALID, nullptr, &valid);
    FrameEnable(button, !Guilds().guildCliGetMyGuildId() && VnItems().itemCliGetGold() >= p.fee && valid);
}

void BuildInGuild(RegisterPage *p) {
    ASSERTMSG(p->mode == MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
    p->mode = MODE_IN_GUILD;
    const wchar *name = Guilds().guildCliGetName(Guilds().guildCliGetMyGuildId());
    FrameCreate(p->frame, 0x100, CHILD_GUILD_LINE, CtlTextProc,
                (void *)TextEncode(TEXT_IN_GUILD, {TextParamText(7, name ? name : u"")}), nullptr);
    FrameCreate(p->frame, 0x20100, CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    FrameRegisterMessage(p->frame, UI_MSG_GUILD_DATA_CHANGED);
}

void BuildForm(RegisterPage *p) {
    ASSERTMSG(p->mode == MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
    p->mode = MODE_FORM;
    const u32 page = p->frame;
    CtlViewFrameDesc content{0, VnGuildRegisterNamePanelProc, nullptr};
    FrameCreate(page, 0x20100, CHILD_PANEL, UiCtlViewProc, &content, nullptr);
    const u32 fee = FrameCreate(page, 0x20100, CHILD_FEE, GmGoldProc, nullptr, nullptr);
    FrameSendMessage(fee, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)p->fee, nullptr);
    FrameCreate(page, 0x20100, CHILD_REGISTER, UiCtlBtnProc, (void *)TextEncodeId(TEXT_REGISTER), nullptr);
    FrameCreate(page, 0x20100, CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    for (u32 msg : s_formMessages) FrameRegisterMessage(page, msg);
    Refresh(*p);
}

void Register(RegisterPage *p) {
    FrameEnable(FrameGetChild(p->frame, CHILD_REGISTER), 0);
    // Each buffer has one character more than its limit: 33 for the name, 6 for the tag. The name
    // needs no initializer because TypedName clears it.
    wchar name[GUILD_NAME_CHARS + 1], tag[GUILD_TAG_CHARS + 1] = {};
    TypedName(p->frame, name);
    FrameSendMessage(Panel(p->frame), PANEL_MSG_GET_TAG, (void *)(unsigned_ptr)(GUILD_TAG_CHARS + 1), tag);
    VnChar().charCliSendGuildRegister(p->fee, name, tag);
    // OnMessage acts on transaction replies only while this is set, so replies this page is not
    // waiting for are ignored.
    p->flags |= FLAG_REGISTRATION_PENDING;
}

// Ends the wait, lets Refresh decide on the button again and shows the reason. The name is read
// from the panel anew, so the text quotes what the editor holds at that moment.
void Refused(RegisterPage *p, u32 service, u32 resultCode) {
    p->flags &= ~FLAG_REGISTRATION_PENDING;
    Refresh(*p);
    const u32 textId = VnTransactionErrorTextId(service, resultCode);
    wchar name[GUILD_NAME_CHARS + 1];
    TypedName(p->frame, name);
    const wchar *text =
        resultCode == RESULT_NAME_TAKEN ? TextEncode(textId, {TextParamText(7, name)}) : TextEncodeId(textId);
    // Every refusal uses the code CHILD_ERROR, so an earlier box has to go before the new one
    // takes its place.
    if (const u32 old = FrameGetChild(p->frame, CHILD_ERROR)) FrameDestroy(old);
    UiErrorShowText(p->frame, CHILD_ERROR, text, 0, 0);
}

void OnMessage(RegisterPage *p, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_TRANSACTION_DONE:
        if (!data || ((const UiMsgValue *)data)->value != CHAR_TRANSACTION_GUILD_REGISTER) break;
        if (!(p->flags & FLAG_REGISTRATION_PENDING)) break;
        p->flags &= ~FLAG_REGISTRATION_PENDING;
        FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    // Read here as a refusal: a is the service and b the result code that picks the error text.
    case UI_MSG_TRANSACTION_STARTED: {
        if (!data) break;
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a == CHAR_TRANSACTION_GUILD_REGISTER && (p->flags & FLAG_REGISTRATION_PENDING))
            Refused(p, refusal.a, refusal.b);
        break;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED: Refresh(*p); break;
    case UI_MSG_GUILD_CHANGED:
        // The form closes without a look at the pending flag, so it also closes when the guild
        // changed by another route than this page.
        if (p->mode == MODE_FORM) FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case UI_MSG_GUILD_DATA_CHANGED:
        // The membership was cleared: the member's line becomes the form.
        if (p->mode != MODE_IN_GUILD || Guilds().guildCliGetMyGuildId()) break;
        FrameDestroyChildren(p->frame);
        // BuildForm registers this message again with the rest of s_formMessages, so the old
        // registration is dropped first.
        FrameUnregisterMessage(p->frame, UI_MSG_GUILD_DATA_CHANGED);
        p->mode = MODE_UNINITIALIZED;
        BuildForm(p);
        FrameInvalidatePosition(p->frame);
        break;
    }
}

// Works with y growing upward: the guild line hangs from the top edge, the buttons stand at 0 with
// the fee above them, and the panel gets the strip between. With a height of 360, buttons 24 high
// and a fee 20 high, bottom ends at 44 and the panel is 316 high.
void Layout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    f32 top = height;
    if (const u32 line = FrameGetChild(page, CHILD_GUILD_LINE)) {
        const FrameVec2 size = FrameMeasure(line, {width, 0});
        top -= size.y;
        FrameSetPosition(line, {0, top}, {width, size.y});
    }
    const u32 cancel = FrameGetChild(page, CHILD_CANCEL), reg = FrameGetChild(page, CHILD_REGISTER);
    FrameVec2 c = cancel ? FrameMeasure(cancel, {0, 0}) : FrameVec2{0, 0};
    FrameVec2 r = reg ? FrameMeasure(reg, {0, 0}) : FrameVec2{0, 0};
    // The minimum width of 100 is applied to a missing button too, which has no effect because
    // only existing buttons are positioned. On a page 420 wide with two narrow buttons, cancel
    // starts at 320 and register at 220.
    c.x = std::max(c.x, 100.0f);
    r.x = std::max(r.x, 100.0f);
    if (cancel) FrameSetPosition(cancel, {width - c.x, 0}, c);
    if (reg) FrameSetPosition(reg, {width - c.x - r.x, 0}, r);
    f32 bottom = std::max(c.y, r.y);
    if (const u32 fee = FrameGetChild(page, CHILD_FEE)) {
        const FrameVec2 size = FrameMeasure(fee, {width, 0});
        FrameSetPosition(fee, {width - size.x, bottom}, size);
        bottom += size.y;
    }
    // A page too low for all its parts gives the panel a height of 0 instead of a negative one.
    if (const u32 panel = FrameGetChild(page, CHILD_PANEL))
        FrameSetPosition(panel, {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

// ---- The name panel

void PanelLayout(u32 panel, f32 width, f32 height) {
    f32 top = height;
    // The gaps below the children are 8, 32, 8 and 0, so each label sits close to its editor and
    // the two pairs stand apart. PanelMeasure adds the same 48 in total, so the two have to be
    // changed together.
    const f32 gaps[] = {LINE / 2, 2 * LINE, LINE / 2, 0};
    const u32 order[] = {PANEL_CHILD_NAME_LABEL, PANEL_CHILD_NAME, PANEL_CHILD_TAG_LABEL, PANEL_CHILD_TAG};
    for (u32 i = 0; i < 4; ++i) {
        const u32 child = FrameGetChild(panel, order[i]);
        const FrameVec2 size = FrameMeasure(child, {width, 0});
        top -= size.y;
        FrameSetPosition(child, {0, top}, {width, size.y});
        top -= gaps[i];
    }
}

FrameVec2 PanelMeasure(u32 panel, f32 width) {
    f32 height = LINE / 2 + 2 * LINE + LINE / 2;
    for (u32 code : {PANEL_CHILD_NAME_LABEL, PANEL_CHILD_NAME, PANEL_CHILD_TAG_LABEL, PANEL_CHILD_TAG})
        height += FrameMeasure(FrameGetChild(panel, code), {width, 0}).y;
    return {width, height};
}

u32 Label(u32 panel, u32 code, u32 text) {
    const u32 label = FrameCreate(panel, 0x300, code, CtlTextProc, (void *)TextEncodeId(text), nullptr);
    FrameSetTextStyle(label, 7);
    CtlTextSetColor(label, &COLOR_LABEL);
    return label;
}

} // namespace

i32 VnGuildRegisterNamePanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Label(hdr.frameId, PANEL_CHILD_NAME_LABEL, TEXT_NAME);
        const u32 name = FrameCreate(hdr.frameId, 0x300, PANEL_CHILD_NAME, UiNameCreatorProc,
                                     (void *)(unsigned_ptr)NAME_CREATOR_GUILD, nullptr);
        Label(hdr.frameId, PANEL_CHILD_TAG_LABEL, TEXT_TAG);
        FrameCreate(hdr.frameId, 0x300, PANEL_CHILD_TAG, UiNameCreatorProc,
                    (void *)(unsigned_ptr)NAME_CREATOR_TAG, nullptr);
        FrameSetKeyFocus(name);
        return 0;
    }
    // data and out pass through unchanged, so the editor gets the caller's buffer size and writes
    // straight into the caller's buffer.
    case PANEL_MSG_GET_NAME:
    case PANEL_MSG_GET_TAG:
        ASSERTMSG(out, "dest");
        FrameSendMessage(
            FrameGetChild(hdr.frameId, hdr.msgId == PANEL_MSG_GET_NAME ? PANEL_CHILD_NAME : PANEL_CHILD_TAG),
            UI_NAME_CREATOR_MSG_GET_TEXT, data, out);
        return 0;
    case PANEL_MSG_IS_VALID: {
        ASSERTMSG(out, "nameAndTagAreValid");
        // Both start at 0, so an editor that doesn't answer counts as invalid.
        u32 name = 0, tag = 0;
        FrameSendMessage(FrameGetChild(hdr.frameId, PANEL_CHILD_NAME), UI_NAME_CREATOR_MSG_IS_VALID, nullptr,
                         &name);
        FrameSendMessage(FrameGetChild(hdr.frameId, PANEL_CHILD_TAG), UI_NAME_CREATOR_MSG_IS_VALID, nullptr,
                         &tag);
        *(i32 *)out = name && tag;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if ((n.childCode == PANEL_CHILD_NAME || n.childCode == PANEL_CHILD_TAG) &&
            n.notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
            FrameNotifyParent(hdr.frameId, PANEL_NOTIFY_CHANGED, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        PanelLayout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = PanelMeasure(hdr.frameId, m.availWidth);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildRegisterPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Null until FRAME_MSG_CREATE has made the instance, which is why the notify and message cases
    // check it.
    RegisterPage *p = VnInstance<RegisterPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        const VnTabDesc *desc = (const VnTabDesc *)VnCreateParam(data);
        ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_GUILD_REGISTER,
                  "tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER");
        p = VnInstanceMake<RegisterPage>(hdr);
        p->frame = hdr.frameId;
        p->fee = desc->value;
        if (Guilds().guildCliGetMyGuildId())
            BuildInGuild(p);
        else
            BuildForm(p);
        return 0;
    }
    // Breaks instead of returning, so the base procedure also gets the message.
    case FRAME_MSG_DESTROY: VnInstanceFree<RegisterPage>(hdr); break;
    case FRAME_MSG_NOTIFY: {
        if (!p) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_CANCEL && n.notifyId == BTN_NOTIFY_CLICK)
            FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        else if (n.childCode == CHILD_REGISTER && n.notifyId == BTN_NOTIFY_CLICK)
            Register(p);
        else if (n.childCode == CHILD_PANEL && n.notifyId == PANEL_NOTIFY_CHANGED)
            Refresh(*p);
        return 0;
    }
    case VnPageSwitched: return 0;
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {420, 360}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
