// The status page: the guild's message of the day, which officers and the leader may edit, and the dated
// history of the guild's events, newest first.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

namespace {

// Stacks two panels on one page, each run by its own frame procedure, which fills itself once and
// then registers for the guild messages that update it. The message panel takes text, author and
// rank from the guild client and moves between viewing and editing through Edit, Cancel and
// Submit. Its mode has no variable: SetButtons writes it into the enabled state of the Cancel
// button and Editing reads it back.
enum : u32 { STATUS_MOTD = 0, STATUS_HISTORY = 1 };
enum : u32 { MOTD_TITLE = 0, MOTD_AUTHOR = 1, MOTD_EDIT = 2, MOTD_BTN_EDIT = 3, MOTD_BTN_CANCEL = 4, MOTD_BTN_SUBMIT = 5 };
enum : u32 { HISTORY_TITLE = 0, HISTORY_LIST = 1 };

u32 MyRank() {
    return GuildCli().guildCliGetMyRank();
}
// The Cancel button is the only record of edit mode, so nothing but SetButtons may enable or
// disable it.
bool Editing(u32 motd) {
    return FrameIsEnabled(FrameGetChild(motd, MOTD_BTN_CANCEL));
}

// A null or empty name gives text id 0, so text 579 is not built around a missing name.
void SetAuthor(u32 motd, const wchar *author) {
    const u32 label = FrameGetChild(motd, MOTD_AUTHOR);
    GuildSetText(label, author && *author ? TextEncode(579, {TextParamText(7, author)}) : TextEncodeId(0));
}

// Null text becomes an empty string. The control takes a read-only flag, the reverse of editable.
// Keyboard focus moves here only when editing starts.
void SetField(u32 motd, const wchar *text, bool editable) {
    const u32 edit = FrameGetChild(motd, MOTD_EDIT);
    CtlEditSetText(edit, text ? text : u"");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)(unsigned_ptr)(editable ? 0 : 1), nullptr);
    if (editable) FrameSetKeyFocus(edit);
}

// Rank 4 and up sees the buttons. Cancel follows editing alone, without the rank, so a member who
// loses rank in mid-edit still counts as editing until the rank message has called Cancel.
void SetButtons(u32 motd, bool editing) {
    const bool officer = MyRank() > 3;
    for (u32 code : {MOTD_BTN_EDIT, MOTD_BTN_CANCEL, MOTD_BTN_SUBMIT}) FrameShow(FrameGetChild(motd, code), officer ? 1 : 0);
    FrameEnable(FrameGetChild(motd, MOTD_BTN_EDIT), officer && !editing ? 1 : 0);
    FrameEnable(FrameGetChild(motd, MOTD_BTN_CANCEL), editing ? 1 : 0);
    FrameEnable(FrameGetChild(motd, MOTD_BTN_SUBMIT), officer && editing ? 1 : 0);
}

void Reload(u32 motd) {
    SetField(motd, GuildCli().guildCliGetMotd(), false);
    SetAuthor(motd, GuildCli().guildCliGetMotdAuthor());
}

// Editing starts from the client's stored message, and text 578 stands in the author label until
// Cancel or Submit sets it again.
void Edit(u32 motd) {
    SetButtons(motd, true);
    SetField(motd, GuildCli().guildCliGetMotd(), true);
    GuildSetText(FrameGetChild(motd, MOTD_AUTHOR), TextEncodeId(578));
}

void Cancel(u32 motd) {
    SetButtons(motd, false);
    Reload(motd);
}

// Shows the result without waiting for UI_MSG_GUILD_MOTD_SET: the field is locked with the typed
// text still in it, and the player's own name becomes the author.
void Submit(u32 motd) {
    if (!Editing(motd)) return;
    // The extra element holds the terminator.
    wchar text[GUILD_MOTD_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(motd, MOTD_EDIT), GUILD_MOTD_CHARS + 1, text);
    GuildCli().guildCliSetMotd(text, 0);
    SetButtons(motd, false);
    FrameSendMessage(FrameGetChild(motd, MOTD_EDIT), CTL_EDIT_MSG_SET_READ_ONLY, (void *)(unsigned_ptr)1, nullptr);
    const wchar *me = GuildCli().guildCliGetMyName();
    // An empty message gets no author, so clearing the text clears the name too.
    SetAuthor(motd, text[0] && me && *me ? me : nullptr);
}

i32 MotdProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 motd = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetTextStyle(GuildLabel(motd, 0, MOTD_TITLE, TextEncodeId(580), u"TxtTitle"), 8);
        GuildLabel(motd, 0xC8000, MOTD_AUTHOR, nullptr, u"TxtAuthor");
        const u32 edit = FrameCreate(motd, 0x2E0000, MOTD_EDIT, GmCtlEditProc, nullptr, u"EditMessage");
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(GUILD_MOTD_CHARS + 1), nullptr);
        FrameCreate(motd, 0x20000, MOTD_BTN_EDIT, UiCtlBtnProc, (void *)TextEncodeId(18), u"BtnEdit");
        FrameCreate(motd, 0x20000, MOTD_BTN_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(24), u"BtnCancel");
        FrameCreate(motd, 0x20000, MOTD_BTN_SUBMIT, UiCtlBtnProc, (void *)TextEncodeId(23), u"BtnSubmit");
        SetButtons(motd, false);
        Reload(motd);
        FrameRegisterMessage(motd, UI_MSG_GUILD_MOTD_SET);
        FrameRegisterMessage(motd, UI_MSG_GUILD_MY_RANK_CHANGED);
        FrameApplyForm(motd, u"GuildMotd");
        return 0;
    }
    case UI_MSG_GUILD_MOTD_SET:
        // An officer's text in progress is not overwritten.
        if (!Editing(motd) && data) {
            const UiMsgGuildMotd &m = *(const UiMsgGuildMotd *)data;
            SetField(motd, m.motd, false);
            SetAuthor(motd, m.author);
        }
        return 0;
    case UI_MSG_GUILD_MY_RANK_CHANGED:
        // Cancel has to run first: it ends edit mode, which the next call reads back when it sets
        // the buttons. A member who still has rank 4 or more keeps the text in progress.
        if (MyRank() < 4 && Editing(motd)) Cancel(motd);
        SetButtons(motd, Editing(motd));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == 6 && n.childCode == MOTD_BTN_EDIT) Edit(motd);
        if (n.notifyId == 6 && n.childCode == MOTD_BTN_CANCEL) Cancel(motd);
        if (n.notifyId == 6 && n.childCode == MOTD_BTN_SUBMIT) Submit(motd);
        // Enter and Escape press the matching button instead of calling Submit or Cancel directly;
        // outside edit mode both are ignored.
        if (n.childCode == MOTD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER && Editing(motd))
            FrameSendMessage(FrameGetChild(motd, MOTD_BTN_SUBMIT), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        if (n.childCode == MOTD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ESCAPE && Editing(motd))
            FrameSendMessage(FrameGetChild(motd, MOTD_BTN_CANCEL), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(motd, MOTD_TITLE), {0, h - 20}, {w / 2, 20});
        FrameSetPosition(FrameGetChild(motd, MOTD_AUTHOR), {w / 2, h - 20}, {w / 2, 20});
        // With h = 200 the field spans 32 to 176, 4 units clear of the 28-high buttons and of the
        // title row at 180. At h = 56 or less its height is 0, not negative.
        FrameSetPosition(FrameGetChild(motd, MOTD_EDIT), {0, 32}, {w, h > 56 ? h - 56 : 0});
        float x = w;
        // Placed from the right edge in steps of 90 with a width of 86, which leaves gaps of 4.
        // With w = 400, Submit starts at 310, Cancel at 220 and Edit at 130.
        for (u32 code : {MOTD_BTN_SUBMIT, MOTD_BTN_CANCEL, MOTD_BTN_EDIT}) {
            x -= 90;
            FrameSetPosition(FrameGetChild(motd, code), {x, 0}, {86, 28});
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The list code is index + 1, so event 0 gets code 1. Each added item moves to the front, so
// callers must add the event meant for the top last. If the add fails, nothing is moved.
void AddEvent(u32 history, const GuildEvent &event) {
    const u32 list = FrameGetChild(history, HISTORY_LIST);
    const u32 code = event.index + 1;
    const TextCoded *text =
        TextEncode(31279, {TextParamCoded(10, GuildDateText(event.eventValue)), TextParamCoded(11, TextEncode(8, {TextParamText(7, GuildText(event.eventText))}))});
    if (!CtlFrameListAddItem(list, 0, code, UiCtlTextProc, (void *)text)) return;
    CtlFrameListMoveItem(list, code, CTL_FRAMELIST_FIRST, 0);
}

i32 HistoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 history = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetTextStyle(GuildLabel(history, 0, HISTORY_TITLE, TextEncodeId(577), u"TxtTitle"), 8);
        CtlViewFrameDesc list{0, CtlFrameListProc, nullptr};
        FrameCreate(history, 0, HISTORY_LIST, UiCtlViewProc, &list, u"ListEvents");
        // The client returns null past the last event. Events 0, 1 and 2 end up listed as 2, 1, 0.
        for (u32 i = 0;; ++i) {
            const GuildEvent *event = GuildCli().guildCliHistoryGet(i);
            if (!event) break;
            AddEvent(history, *event);
        }
        FrameRegisterMessage(history, UI_MSG_GUILD_HISTORY_CHANGED);
        FrameApplyForm(history, u"GuildHistory");
        return 0;
    }
    case UI_MSG_GUILD_HISTORY_CHANGED:
        if (data && ((const UiMsgGuildEvent *)data)->event) AddEvent(history, *((const UiMsgGuildEvent *)data)->event);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(history, HISTORY_TITLE), {0, h - 20}, {w, 20});
        FrameSetPosition(FrameGetChild(history, HISTORY_LIST), {0, 0}, {w, h > 24 ? h - 24 : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

// Holds no state of its own. Each panel gets half the height: h = 300 puts the message at 150 to
// 300 and the history at 0 to 150.
i32 GuildStatusProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 motd = FrameCreate(page, 0, STATUS_MOTD, MotdProc, nullptr, u"MOTD");
        FrameSubclass(motd, UiCtlHighlightProc, 0);
        const u32 history = FrameCreate(page, 0, STATUS_HISTORY, HistoryProc, nullptr, u"History");
        FrameSubclass(history, UiCtlHighlightProc, 0);
        FrameApplyForm(page, u"GuildStatus");
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(page, STATUS_MOTD), {0, h / 2}, {w, h / 2});
        FrameSetPosition(FrameGetChild(page, STATUS_HISTORY), {0, 0}, {w, h / 2});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
