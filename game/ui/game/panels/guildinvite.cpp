// Guild invitations: the invitations page, the list of received invitations of one kind with its accept and
// decline buttons, one entry of it, and the invite box with which officers invite players or guilds.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uierror.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Shows received guild invitations and sends new ones through nested frames. The page creates a
// list for each kind it offers, and each list fills itself with entries from the guild client and
// follows its broadcasts. Accepting or declining starts a transaction and stores its id as the
// entry's user data, where 0 means free; the transaction's answer or the invitation's removal ends
// that state. The buttons follow from the selected entry, the list's open accept and the player's
// rank or map. The invite box stands apart: it checks gold, may ask for confirmation, then starts
// its own transaction.
enum : u32 { PAGE_CREATE_TITLE = 0, PAGE_CREATE = 1, PAGE_MEMBER = 2, PAGE_GUEST = 3 };
enum : u32 { LIST_HEADER = 0, LIST_INVITES = 1, LIST_ACCEPT = 2, LIST_DECLINE = 3 };
enum : u32 { ENTRY_GUILD = 0, ENTRY_INVITER = 1, ENTRY_TIME = 2, ENTRY_SELECT = 3 };
enum : u32 { BOX_BUTTON = 0, BOX_EDIT = 1, BOX_GOLD = 2, BOX_ERROR = 3, BOX_CONFIRM = 4 };
// These match the kind in the guild client's invitations and index s_headers.
constexpr u32 KIND_ALLIANCE = 0, KIND_GUEST = 1, KIND_MEMBER = 2;
constexpr u32 TIMER_REMAINING = 1;
// The label counts whole minutes at its finest, so two looks a minute keep it close.
constexpr float REMAINING_SECONDS = 30;
constexpr u32 s_headers[3] = {517, 530, 27727};
// ---- The invitation list.
struct List {
    // Below 3 and fixed from creation on, since it indexes s_headers and picks the transaction
    // types.
    u32 kind;
    // The open accept's id, or 0. A list has one accept open at a time, while declines are not
    // limited.
    u32 acceptTransaction = 0;
    // Guest invitations the guild server accepted that are still listed: they are used to travel. The guild
    // client's record keeps no word for it, so the list learns it from the accept's answer.
    std::vector<u32> acceptedSlots;

    bool IsAccepted(u32 slot) const {
        return std::find(acceptedSlots.begin(), acceptedSlots.end(), slot) != acceptedSlots.end();
    }
    // Does nothing for a slot that is not listed. Without it, a later invitation in the same slot
    // would count as accepted.
    void Forget(u32 slot) {
        acceptedSlots.erase(std::remove(acceptedSlots.begin(), acceptedSlots.end(), slot),
                            acceptedSlots.end());
    }
};

u32 Items(u32 list) {
    return FrameGetChild(list, LIST_INVITES);
}
// Returns 0 and leaves the slot untouched when nothing is selected. An item's code is its
// invitation's slot, so one lookup gives both.
u32 SelectedItem(u32 list, u32 *slot) {
    u32 code = 0;
    if (!CtlFrameListGetSelection(Items(list), &code)) return 0;
    *slot = code;
    return CtlFrameListGetItemFrameId(Items(list), code);
}

i32 EntryProc(const FrameMsgHdr &hdr, void *data, void *out);

// The creation parameter points at a local, so the entry must copy the slot while it is being
// created, as EntryProc does.
void AddInvite(u32 list, const GuildInvite &invite) {
    u32 slot = invite.slot;
    CtlFrameListAddItem(Items(list), 0, invite.slot, EntryProc, &slot);
}

// Must run after anything that changes the selection, an entry's busy mark, the open accept or the
// player's rank, because the buttons keep no state of their own.
void RefreshButtons(u32 list, const List &l) {
    const u32 rank = GuildCli().guildCliGetMyRank();
    bool acceptShown = false, declineShown = false;
    switch (l.kind) {
    case KIND_MEMBER: acceptShown = declineShown = true; break;
    // Only the guild leader may answer for the alliance.
    case KIND_ALLIANCE: acceptShown = declineShown = rank == GUILD_RANK_LEADER; break;
    // Guest invitations have no decline button, and their accept button is hidden while the map's
    // world value is 1.
    case KIND_GUEST: acceptShown = GuildMapWorld() != 1; break;
    }
    u32 slot = 0;
    const u32 item = SelectedItem(list, &slot);
    // User data other than 0 is the id of a request still open on this entry.
    const bool free = item && FrameGetUserData(item) == 0;
    const u32 accept = FrameGetChild(list, LIST_ACCEPT), decline = FrameGetChild(list, LIST_DECLINE);
    FrameShow(accept, acceptShown ? 1 : 0);
    FrameShow(decline, declineShown ? 1 : 0);
    // Accept also waits for the list's open accept, even when another entry is selected; decline
    // needs only a free entry.
    FrameEnable(accept, acceptShown && free && !l.acceptTransaction ? 1 : 0);
    FrameEnable(decline, declineShown && free ? 1 : 0);
    // Decline is never shown without accept, so testing it first is enough to choose among the
    // three layouts.
    FrameApplyForm(list, declineShown  ? u"GuildInvitationList-AcceptDecline"
                         : acceptShown ? u"GuildInvitationList-Accept"
                                       : u"GuildInvitationList");
}

// A double click on an entry comes here without passing the button, so the selection, the busy
// mark and the open accept are checked again.
void Accept(u32 list, List &l) {
    u32 slot = 0;
    const u32 item = SelectedItem(list, &slot);
    const GuildInvite *invite = item ? GuildCli().guildCliInviteGet(slot) : nullptr;
    if (!invite || FrameGetUserData(item) || l.acceptTransaction) return;
    if (l.kind == KIND_GUEST && l.IsAccepted(slot)) {
        // Accepted already: travel to the inviting guild's hall instead of asking again.
        UiMsgGuildSelected msg{};
        // The broadcast names the guild by its key, not by the slot.
        memcpy(msg.key, GuildCli().guildCliInviteGetGuid(slot), sizeof(msg.key));
        FrameBroadcastMessage(UI_MSG_GUILD_SELECTED, &msg, nullptr);
        return;
    }
    const u32 type = l.kind == KIND_MEMBER ? TRANSACTION_ACCEPT_MEMBERSHIP : TRANSACTION_ACCEPT_INVITE;
    const u32 id = GuildTransactionBegin(type, slot, GuildText(invite->guildName));
    // With id 0 no answer will follow, so marking the entry would leave it busy with nothing to
    // free it.
    if (!id) return;
    l.acceptTransaction = id;
    // Sending may already have led to the entry's removal, so the frame is checked before it is
    // marked.
    if (FrameIsValid(item)) FrameSetUserData(item, id);
    RefreshButtons(list, l);
}

// Leaves acceptTransaction alone, so several entries can have a decline open at once, also beside
// an open accept.
void Decline(u32 list, List &l) {
    u32 slot = 0;
    const u32 item = SelectedItem(list, &slot);
    const GuildInvite *invite = item ? GuildCli().guildCliInviteGet(slot) : nullptr;
    if (!invite || FrameGetUserData(item)) return;
    const u32 type = l.kind == KIND_MEMBER ? TRANSACTION_DECLINE_MEMBERSHIP : TRANSACTION_DECLINE_INVITE;
    const u32 id = GuildTransactionBegin(type, slot, GuildText(invite->guildName));
    if (!id) return;
    if (FrameIsValid(item)) FrameSetUserData(item, id);
    RefreshButtons(list, l);
}

// A request on an invitation was answered. A refusal frees the invitation for another try; a success
// usually removes it (the guild client's removal follows), but an accepted guest invitation stays to travel
// with, so a success frees the list's accept as well (else accept stayed disabled for every invitation).
void OnTransactionDone(u32 list, List &l, u32 id, u32 result) {
    // Free entries carry 0, so an id of 0 would match each of them in the walk below.
    if (!id) return;
    // Taken before acceptTransaction is cleared. Each list gets the answers to all guild
    // transactions, so an id that belongs elsewhere matches nothing here.
    const bool accept = l.acceptTransaction == id;
    // A successful decline keeps its invitation busy until the removal.
    if (!result && !accept) return;
    if (accept) l.acceptTransaction = 0;
    const u32 items = Items(list);
    u32 frame = 0, code = 0;
    // Entries are walked by code, each step asking for the one after the last. The frame is set to
    // 0 before each step, so the loop ends when no further entry is found.
    CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    while (frame) {
        if (FrameGetUserData(frame) == id) {
            FrameSetUserData(frame, 0);
            // A result of 0 can only be an accept here, as successful declines returned above. The
            // code is the slot, so from now on Accept travels instead of asking again.
            if (!result && l.kind == KIND_GUEST && !l.IsAccepted(code)) l.acceptedSlots.push_back(code);
        }
        const u32 previous = code;
        frame = 0;
        CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, previous, &frame, &code);
    }
    RefreshButtons(list, l);
}

// ---- One entry.
i32 EntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 entry = hdr.frameId;
    // Selection changes end here, while a mouse press notifies the list and then goes on to the
    // default handling.
    if (GuildRowItemMessage(hdr, data, ENTRY_GUILD, ENTRY_SELECT)) return 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The entry's own user data is the list's: the slot is kept in the guild label's.
        const u32 slot = *GuildCreateParam<u32>(data);
        // Can be null, in which case the labels are built with empty names and a zero date.
        const GuildInvite *invite = GuildCli().guildCliInviteGet(slot);
        const u32 select = FrameCreate(entry, 0, ENTRY_SELECT, GmCtlSelectionProc, nullptr, u"Select");
        FrameSetSiblingOrder(select, 0, 0);
        const u32 name = GuildLabel(entry, 0, ENTRY_GUILD,
                                    GuildTitleText(invite ? GuildText(invite->guildName) : u"",
                                                   invite ? GuildText(invite->guildTag) : u""),
                                    u"TxtGuild");
        // The time label's refresh reads the slot back from here, because the entry's own user
        // data holds the transaction id.
        FrameSetUserData(name, slot);
        const u32 inviter = GuildLabel(
            entry, 0, ENTRY_INVITER,
            TextEncode(522, {TextParamText(7, invite ? GuildText(invite->inviterName) : u""),
                             TextParamCoded(11, GuildDateText(invite ? invite->inviteValue1 : 0))}),
            u"TxtInviter");
        FrameSetTextStyle(inviter, 2);
        // Only guest invitations run out, so the other kinds get neither a time label nor a timer,
        // and the layout below allows for the missing label.
        if (invite && invite->kind == KIND_GUEST) {
            FrameSetTextStyle(GuildLabel(entry, 0, ENTRY_TIME, nullptr, u"TxtTime"), 2);
            FrameTimerSet(entry, TIMER_REMAINING, REMAINING_SECONDS);
        }
        FrameApplyForm(entry, u"GuildInvitation");
        return 0;
    }
    case FRAME_MSG_TIMER: {
        const u32 name = FrameGetChild(entry, ENTRY_GUILD);
        const GuildInvite *invite = GuildCli().guildCliInviteGet(FrameGetUserData(name));
        const u32 label = FrameGetChild(entry, ENTRY_TIME);
        if (invite && label) {
            u32 hours = 0, minutes = 0;
            GuildInviteRemaining(*invite, TimeGetMs(), &hours, &minutes);
            // One number for what the label shows, so the text is set only when it changes. The
            // top bit tells hours from minutes, and the 1 keeps "0 minutes" apart from a label not
            // yet filled: 2 hours give 0x80000003, 2 minutes give 3, and 0 minutes give 1.
            const u32 shown = (hours ? 0x80000000u | hours : minutes) + 1;
            if (FrameGetUserData(label) != shown) {
                FrameSetUserData(label, shown);
                GuildSetText(label, hours ? TextEncode(519, {TextParamNumber(1, hours)})
                                          : TextEncode(520, {TextParamNumber(1, minutes)}));
            }
        }
        // Each tick sets the timer for the next one.
        FrameTimerSet(entry, TIMER_REMAINING, REMAINING_SECONDS);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 40};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Two lines of equal height: the guild above, and below it the inviter with 60% of the
        // width and the time with 40%. At the measured height of 40 each line gets 20.
        const float h = size.clientHeight / 2;
        FrameSetPosition(FrameGetChild(entry, ENTRY_SELECT), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameSetPosition(FrameGetChild(entry, ENTRY_GUILD), {0, h}, {size.clientWidth, h});
        FrameSetPosition(FrameGetChild(entry, ENTRY_INVITER), {0, 0}, {size.clientWidth * 0.6f, h});
        if (const u32 t = FrameGetChild(entry, ENTRY_TIME))
            FrameSetPosition(t, {size.clientWidth * 0.6f, 0}, {size.clientWidth * 0.4f, h});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The invite box.
struct Box {
    // Index into the invite definitions, below 3.
    u32 type;
};

// Reached directly when no confirmation is needed, otherwise from the confirmation's answer.
void SendInvite(u32 box, const Box &b) {
    const u32 edit = FrameGetChild(box, BOX_EDIT);
    wchar name[GUILD_NAME_CHARS + 1] = {};
    CtlEditGetText(edit, GuildInviteDefGet(b.type).nameChars + 1, name);
    // The id is not kept: the box waits for nothing, and GuildTransactionComplete reports the
    // outcome.
    GuildTransactionBegin(GuildInviteDefGet(b.type).transaction, 0, name);
    CtlEditSetText(edit, u"");
    // Disabled here as well, so the empty field cannot be sent even if clearing it raises no
    // change notification.
    FrameEnable(FrameGetChild(box, BOX_BUTTON), 0);
}

void PressInvite(u32 box, const Box &b) {
    // An error or question from an earlier press may concern another name, so both go before
    // anything new is shown.
    for (u32 code : {BOX_ERROR, BOX_CONFIRM})
        if (const u32 old = FrameGetChild(box, code)) FrameDestroy(old);
    const GuildInviteDef &def = GuildInviteDefGet(b.type);
    wchar name[GUILD_NAME_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(box, BOX_EDIT), def.nameChars + 1, name);
    const u32 gold = g_uiItemCliSeam.Get()->itemCliGetGold();
    // Returning here also keeps the subtraction from wrapping: a cost of 100 with 30 gold reports
    // 70 missing.
    if (gold < def.cost) {
        const TextCoded *missing = GuildGoldText(def.cost - gold);
        UiErrorShowText(box, BOX_ERROR,
                        TextEncode(def.noGoldText, {TextParamCoded(10, missing), TextParamText(8, name)}), 0,
                        0);
        return;
    }
    // A free invitation, or one without a confirmation text, is sent at once. Otherwise nothing is
    // sent until the box's button 6 is pressed.
    if (def.cost && def.confirmText) {
        GuildConfirm(box, BOX_CONFIRM, 0x254030,
                     TextEncode(def.confirmText,
                                {TextParamCoded(10, GuildGoldText(def.cost)), TextParamText(8, name)}),
                     0);
        return;
    }
    SendInvite(box, b);
}

} // namespace

const TextCoded *GuildGoldText(u32 amount) {
    return TextEncode(4, {TextParamNumber(1, amount)});
}

i32 GuildInviteEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 box = hdr.frameId;
    // Null until the create message stores the box, and again after the destroy message.
    Box *b = hdr.param ? (Box *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 type = *GuildCreateParam<u32>(data);
        const GuildInviteDef &def = GuildInviteDefGet(type);
        b = new Box{type};
        *hdr.param = b;
        // Starts disabled because the field is empty; the field's change notification enables it.
        const u32 button =
            FrameCreate(box, FRAME_STYLE_DISABLED, BOX_BUTTON, UiCtlBtnProc, nullptr, u"BtnInvite");
        CtlBtnSetCodedText(button, TextEncodeId(531));
        const u32 edit = FrameCreate(box, 0x92E000, BOX_EDIT, GmCtlEditProc, nullptr, u"EditInvite");
        // The same length, with one more for the terminator, is used when the text is read, so
        // what can be typed also fits.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(def.nameChars + 1),
                         nullptr);
        if (def.cost) {
            const u32 goldFrame = FrameCreate(box, 0x21000, BOX_GOLD, GmGoldProc, nullptr, u"Gold");
            FrameSendMessage(goldFrame, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)def.cost, nullptr);
        }
        FrameApplyForm(box, def.cost ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == BOX_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGE)
            FrameEnable(FrameGetChild(box, BOX_BUTTON), CtlEditGetTextLength(n.childId) ? 1 : 0);
        // Enter presses the button rather than calling PressInvite, so both ways arrive as the
        // button's own notification.
        if (n.childCode == BOX_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameSendMessage(FrameGetChild(box, BOX_BUTTON), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        if (n.childCode == BOX_BUTTON && n.notifyId == 6) PressInvite(box, *b);
        if (n.childCode == BOX_CONFIRM && n.notifyId == DLG_MSG_NOTIFY_BTN_6) SendInvite(box, *b);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 28};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        const u32 gold = FrameGetChild(box, BOX_GOLD);
        // The gold frame exists only for an invitation that costs something, and the field takes
        // its space otherwise. At width 400 with gold, the field gets 220, the gold 80 and the
        // button 100.
        const float goldWidth = gold ? 80 : 0;
        FrameSetPosition(FrameGetChild(box, BOX_EDIT), {0, 0}, {w - 100 - goldWidth, h});
        if (gold) FrameSetPosition(gold, {w - 100 - goldWidth, 0}, {goldWidth, h});
        FrameSetPosition(FrameGetChild(box, BOX_BUTTON), {w - 100, 0}, {100, h});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GuildInviteListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 list = hdr.frameId;
    List *l = hdr.param ? (List *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 kind = *GuildCreateParam<u32>(data);
        // An unknown kind becomes a membership list, which keeps the index into s_headers in
        // range.
        l = new List{kind < 3 ? kind : KIND_MEMBER};
        *hdr.param = l;
        GuildLabel(list, 0xA0000, LIST_HEADER, TextEncodeId(s_headers[l->kind]), u"TxtHeader");
        CtlViewFrameDesc items{0x18000, CtlFrameListSelectableProc, nullptr};
        const u32 view = FrameCreate(list, 0, LIST_INVITES, UiCtlViewProc, &items, u"ListInvites");
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // Guest lists label the button differently from the other kinds, as accepting there leads
        // to travel.
        FrameCreate(list, 0x20000, LIST_ACCEPT, UiCtlBtnProc,
                    (void *)TextEncodeId(l->kind == KIND_GUEST ? 518 : 528), u"BtnAccept");
        FrameCreate(list, 0x20000, LIST_DECLINE, UiCtlBtnProc, (void *)TextEncodeId(529), u"BtnDecline");
        u32 cursor = 0;
        // The guild client lists invitations of all kinds through one cursor, so each list picks
        // out its own.
        while (const GuildInvite *invite = GuildCli().guildCliInviteGetNext(&cursor))
            if (invite->kind == l->kind) AddInvite(list, *invite);
        RefreshButtons(list, *l);
        // Each of these can change the rows or the buttons. The list is filled first, from the
        // guild client's present state, and follows the changes from then on.
        for (u32 msg : {UI_MSG_GUILD_MY_RANK_CHANGED, UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED,
                        UI_MSG_GUILD_TRANSACTION_DONE})
            FrameRegisterMessage(list, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete l;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_GUILD_MY_RANK_CHANGED: RefreshButtons(list, *l); return 0;
    case UI_MSG_GUILD_INVITE_ADDED:
        if (data && ((const UiMsgGuildInvite *)data)->invite) {
            const GuildInvite &invite = *((const UiMsgGuildInvite *)data)->invite;
            // The message reaches every list, whatever the invitation's kind.
            if (invite.kind == l->kind) AddInvite(list, invite);
            RefreshButtons(list, *l);
        }
        return 0;
    case UI_MSG_GUILD_INVITE_REMOVED:
        if (data) {
            const u32 slot = ((const UiMsgValue *)data)->value;
            // The message carries only a slot, so the list first checks that it has such an entry.
            if (CtlFrameListGetItemFrameId(Items(list), slot)) CtlSendMsg72Value(Items(list), slot);
            // Done before the buttons are refreshed, so the slot holds no old acceptance when it
            // is used again.
            l->Forget(slot);
            RefreshButtons(list, *l);
        }
        return 0;
    case UI_MSG_GUILD_TRANSACTION_DONE:
        if (data)
            OnTransactionDone(list, *l, ((const UiMsgGuildValues *)data)->value,
                              ((const UiMsgGuildValues *)data)->value2);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == LIST_ACCEPT && n.notifyId == 6) Accept(list, *l);
        if (n.childCode == LIST_DECLINE && n.notifyId == 6) Decline(list, *l);
        if (n.childCode == LIST_INVITES && n.notifyId >= CTL_FRAMELIST_NOTIFY_ITEM &&
            n.notifyId <= CTL_FRAMELIST_NOTIFY_SELECTED) {
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
                const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
                // Codes 7 and 8 are the click and double click that GuildRowItemMessage sends from
                // an entry.
                if (note.code == 7) CtlFrameListSetSelection(Items(list), note.itemCode);
                if (note.code == 8) {
                    // Selected first, because Accept works on the list's selection and not on the
                    // entry clicked.
                    CtlFrameListSetSelection(Items(list), note.itemCode);
                    Accept(list, *l);
                }
            }
            // Runs for every notification in the range, as the selection may have moved.
            RefreshButtons(list, *l);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 160};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(list, LIST_HEADER), {0, h - 20}, {w, 20});
        FrameSetPosition(FrameGetChild(list, LIST_ACCEPT), {w - 220, 0}, {100, 28});
        FrameSetPosition(FrameGetChild(list, LIST_DECLINE), {w - 110, 0}, {100, 28});
        // The buttons keep 32 at the bottom and the header 20 at the top. At the measured height
        // of 160 the entries get 108, from 32 to 140; below 52 their height stays at 0 instead of
        // going negative.
        FrameSetPosition(Items(list), {0, 32}, {w, h > 52 ? h - 52 : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GuildInvitePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Passed by address, and the list copies it while it is being created.
        u32 guest = KIND_GUEST;
        FrameCreate(page, 0, PAGE_GUEST, GuildInviteListProc, &guest, u"InviteGuest");
        // A guild member sees only guest invitations. The choice is made once, when the page is
        // created.
        if (GuildCli().guildCliGetMyGuildId()) {
            FrameApplyForm(page, u"GuildInviteIncoming-Guilded");
            return 0;
        }
        const u32 title = GuildLabel(page, 0, PAGE_CREATE_TITLE, TextEncodeId(526), u"TxtCreateTitle");
        FrameSetTextStyle(title, 8);
        GuildSetColor(title, 0xFFFFEAB8);
        GuildLabel(page, 0, PAGE_CREATE, TextEncodeId(527), u"TxtCreate");
        u32 member = KIND_MEMBER;
        FrameCreate(page, 0, PAGE_MEMBER, GuildInviteListProc, &member, u"InviteMember");
        FrameApplyForm(page, u"GuildInviteIncoming-Unguilded");
        return 0;
    }
    // For a guild member only the guest list exists. GuildStackLayout skips codes without a frame,
    // so that list moves to the top.
    case FRAME_MSG_SIZE:
        // Stacked from the top: the create texts, the membership and the guest invitations.
        GuildStackLayout(page, {PAGE_CREATE_TITLE, PAGE_CREATE, PAGE_MEMBER, PAGE_GUEST},
                         *(const FrameMsgSize *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
