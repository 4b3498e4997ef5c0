// The guild tabard page: a leader designs the guild's tabard on the player's own figure with three pickers
// and buys it for the service's fee. Without a guild the page only says so; joining or leaving a guild while
// it is open switches between the two views.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

// Lets a guild leader compose a tabard with three pickers, previews it on a doll and sends it off
// for a fee. TabardPage::tabard holds the design: the pickers write into it through Collect,
// ShowOnDoll passes it to the figure, and ApplyBuyRule compares it with the guild's current one to
// enable the accept button. Accepting sets FLAG_PURCHASE_PENDING until a transaction message
// closes the page or shows a refusal. When membership changes, Rebuild drops the old view with its
// message registrations and builds the other one.
constexpr u32 TABARD_WORDS = 7;
constexpr u32 FLAG_PURCHASE_PENDING = 1;
constexpr u32 GUILD_RANK_LEADER = 5;
constexpr u32 BTN_NOTIFY_CLICK = 6, PICKER_NOTIFY_CHANGED = 6;
constexpr u32 DOLL_POSE_NEAR = 1, DOLL_POSE_FAR = 6;
constexpr u32 TEXT_NO_GUILD = 1037, TEXT_HELP = 1027, TEXT_EXIT = 967, TEXT_ACCEPT = 35, TEXT_RANDOM = 34;

enum : u32 { MODE_NONE, MODE_NO_GUILD, MODE_DESIGNER };
enum : u32 {
    CHILD_HELP = 0,
    CHILD_DOLL = 1,
    CHILD_COLOR = 2,
    CHILD_EMBLEM = 3,
    CHILD_PATTERN = 4,
    CHILD_ZOOM = 5,
    CHILD_ACCEPT = 6,
    CHILD_RANDOM = 7,
    CHILD_CANCEL = 8,
    CHILD_GOLD = 9,
    CHILD_ERROR = 10, // one refusal box at a time, beside the help text
};
constexpr u32 s_designerMessages[] = {UI_MSG_TRANSACTION_STARTED, UI_MSG_TRANSACTION_DONE,
                                      UI_MSG_GOLD_CHARACTER_CHANGED, UI_MSG_GUILD_MY_RANK_CHANGED,
                                      UI_MSG_GUILD_DATA_CHANGED};

struct TabardPage {
    u32 flags = 0;
    u32 frame = 0;
    u32 fee = 0;
    u32 mode = MODE_NONE;
    // Read by the next zoom click: 1 sends the far pose, 0 the near one. It starts at 1 because
    // BuildDesigner shows the near pose first.
    u32 zoom = 1;
    // The design being edited. It starts as a copy of the guild's tabard or as a random one, and
    // the whole array goes to the doll and into the purchase request.
    u32 tabard[TABARD_WORDS] = {};
};

const UiGuildCliProcs &Guilds() {
    return *g_uiGuildCliSeam.Get();
}

// The own guild's current tabard, false when it has none.
bool GuildTabard(u32 words[TABARD_WORDS]) {
    const u8 *current = Guilds().guildCliGetTabard(Guilds().guildCliGetMyGuildId());
    if (!current) return false;
    // Copies 7 * 4 = 28 bytes out of the guild data. When there is no tabard, words stays
    // unwritten, so callers must test the result before reading it.
    memcpy(words, current, TABARD_WORDS * sizeof(u32));
    return true;
}

// The pickers may tell a change while the page still builds, before the doll and the buttons exist.
void ShowOnDoll(const TabardPage &p) {
    if (const u32 doll = FrameGetChild(p.frame, CHILD_DOLL))
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAPE, (void *)p.tabard, nullptr);
}

// Enables the accept button when no purchase is pending, the player is in a guild at rank 5 or
// higher, the gold covers the fee and the design differs from the guild's tabard. Undoing a change
// disables the button again, since the design is compared with the guild data and not tracked by
// an edit flag.
void ApplyBuyRule(const TabardPage &p) {
    u32 current[TABARD_WORDS];
    // For a guild without a tabard the || stops early, so memcmp never reads the unwritten array
    // and any design counts as changed.
    const bool changed = !GuildTabard(current) || memcmp(current, p.tabard, sizeof(current)) != 0;
    const bool enable = !(p.flags & FLAG_PURCHASE_PENDING) && Guilds().guildCliGetMyGuildId() &&
                        VnItems().itemCliGetGold() >= p.fee &&
                        Guilds().guildCliGetMyRank() >= GUILD_RANK_LEADER && changed;
    if (const u32 accept = FrameGetChild(p.frame, CHILD_ACCEPT)) FrameEnable(accept, enable);
}

// The picker gets all seven words to write into. After an edit only the picker that changed is
// asked, while RandomDesign asks all three.
void Collect(TabardPage *p, u32 picker) {
    FrameSendMessage(FrameGetChild(p->frame, picker), VN_TABARD_PICKER_MSG_WRITE, nullptr, p->tabard);
}

// Collects once all three pickers have been told to randomize, instead of relying on their change
// notifications, so the doll and the buy rule see the finished design.
void RandomDesign(TabardPage *p) {
    for (u32 picker : {CHILD_COLOR, CHILD_EMBLEM, CHILD_PATTERN})
        FrameSendMessage(FrameGetChild(p->frame, picker), VN_TABARD_PICKER_MSG_RANDOM, nullptr, nullptr);
    for (u32 picker : {CHILD_COLOR, CHILD_EMBLEM, CHILD_PATTERN}) Collect(p, picker);
    ShowOnDoll(*p);
    ApplyBuyRule(*p);
}

u32 Button(u32 page, u32 styles, u32 code, u32 text, const wchar *name) {
    return FrameCreate(page, styles, code, UiCtlBtnProc, (void *)TextEncodeId(text), name);
}

void BuildNoGuild(TabardPage *p) {
    p->mode = MODE_NO_GUILD;
    FrameCreate(p->frame, 0x40000, CHILD_HELP, CtlTextProc, (void *)TextEncodeId(TEXT_NO_GUILD), u"TxtHelp");
    Button(p->frame, 0x220000, CHILD_CANCEL, TEXT_EXIT, u"BtnCancel");
    // This page has no FRAME_MSG_SIZE case of its own; the form is applied once the named children
    // exist.
    FrameApplyForm(p->frame, u"VnGuildTabard-Empty");
    FrameRegisterMessage(p->frame, UI_MSG_GUILD_CHANGED);
}

void BuildDesigner(TabardPage *p) {
    p->mode = MODE_DESIGNER;
    const u32 page = p->frame;
    u32 current[TABARD_WORDS];
    const bool has = GuildTabard(current);
    const u32 help =
        FrameCreate(page, 0x40000, CHILD_HELP, CtlTextProc, (void *)TextEncodeId(TEXT_HELP), u"TxtHelp");
    FrameSetTextStyle(help, 8);
    const u32 doll = FrameCreate(page, 0, CHILD_DOLL, GmAgentDollProc, nullptr, u"Doll");
    FrameSetLayer(doll, -1);
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT,
                     (void *)(unsigned_ptr)VnChar().charCliAgentGetControlled(), nullptr);
    const GmDollPose near{DOLL_POSE_NEAR, 0};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, (void *)&near, nullptr);
    const u32 zoom = FrameCreate(page, 0x20000, CHILD_ZOOM, UiCtlBtnProc, nullptr, u"BtnZoom");
    FrameSubclass(zoom, VnGuildTabardArrowBtnProc, 8);
    // Without a tabard the array is unwritten, so the pickers get null instead of its address.
    void *initial = has ? (void *)current : nullptr;
    FrameCreate(page, 0, CHILD_COLOR, VnGuildTabardColorProc, initial, u"ColorPicker");
    FrameCreate(page, 0, CHILD_PATTERN, VnGuildTabardPatternProc, initial, u"PatternPicker");
    FrameCreate(page, 0, CHILD_EMBLEM, VnGuildTabardEmblemProc, initial, u"EmblemPicker");
    const u32 gold = FrameCreate(page, 0x20000, CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)p->fee, nullptr);
    Button(page, 0x20000, CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
    Button(page, 0x20000, CHILD_RANDOM, TEXT_RANDOM, u"BtnRandom");
    Button(page, 0x20000, CHILD_CANCEL, TEXT_EXIT, u"BtnCancel");
    FrameApplyForm(page, u"VnGuildTabard-Full");
    for (u32 msg : s_designerMessages) FrameRegisterMessage(page, msg);
    // Both branches fill p->tabard before the doll and the accept button are updated. A copied
    // tabard equals the guild's own, so accept stays disabled until something changes, while a
    // random design for a guild without one counts as changed from the start.
    if (has) {
        memcpy(p->tabard, current, sizeof(current));
        ShowOnDoll(*p);
        ApplyBuyRule(*p);
    } else {
        RandomDesign(p);
    }
}

// Builds the view the player's guild membership calls for.
void Rebuild(TabardPage *p) {
    FrameDestroyChildren(p->frame);
    // The mode still names the old view here and decides which registrations to drop, so it is
    // reset only afterwards. Leaving a guild, for example, drops the five designer messages before
    // BuildNoGuild registers its single one.
    if (p->mode == MODE_NO_GUILD) FrameUnregisterMessage(p->frame, UI_MSG_GUILD_CHANGED);
    if (p->mode == MODE_DESIGNER)
        for (u32 msg : s_designerMessages) FrameUnregisterMessage(p->frame, msg);
    p->mode = MODE_NONE;
    if (Guilds().guildCliGetMyGuildId())
        BuildDesigner(p);
    else
        BuildNoGuild(p);
}

void OnNotify(TabardPage *p, const FrameNotifyData &n) {
    if ((n.childCode == CHILD_COLOR || n.childCode == CHILD_EMBLEM || n.childCode == CHILD_PATTERN) &&
        n.notifyId == PICKER_NOTIFY_CHANGED) {
        Collect(p, n.childCode);
        ShowOnDoll(*p);
        ApplyBuyRule(*p);
        return;
    }
    if (n.notifyId != BTN_NOTIFY_CLICK) return;
    switch (n.childCode) {
    case CHILD_RANDOM: RandomDesign(p); break;
    case CHILD_ACCEPT:
        if (p->flags & FLAG_PURCHASE_PENDING) break;
        VnChar().charCliSendGuildTabard(p->fee, p->tabard);
        FrameEnable(n.childId, 0);
        // While this is set ApplyBuyRule keeps the button disabled, even when gold or rank changes
        // before the reply.
        p->flags |= FLAG_PURCHASE_PENDING;
        break;
    case CHILD_ZOOM: {
        const GmDollPose pose{p->zoom ? DOLL_POSE_FAR : DOLL_POSE_NEAR, 0};
        FrameSendMessage(FrameGetChild(p->frame, CHILD_DOLL), GM_AGENT_DOLL_MSG_POSE, (void *)&pose, nullptr);
        p->zoom = !p->zoom;
        break;
    }
    case CHILD_CANCEL: FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0); break;
    }
}

void OnMessage(TabardPage *p, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_TRANSACTION_DONE:
        if (!data || ((const UiMsgValue *)data)->value != CHAR_TRANSACTION_GUILD_TABARD) break;
        if (!(p->flags & FLAG_PURCHASE_PENDING)) break;
        p->flags &= ~FLAG_PURCHASE_PENDING;
        FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case UI_MSG_TRANSACTION_STARTED: {
        if (!data) break;
        // The message is read as a refusal, with the service in a and the result code in b.
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != CHAR_TRANSACTION_GUILD_TABARD || !(p->flags & FLAG_PURCHASE_PENDING)) break;
        // Cleared before ApplyBuyRule, which would otherwise leave the accept button disabled
        // after the refusal.
        p->flags &= ~FLAG_PURCHASE_PENDING;
        ApplyBuyRule(*p);
        VnShowRefusal(p->frame, CHILD_ERROR, refusal.a, refusal.b);
        break;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GUILD_MY_RANK_CHANGED:
        if (p->mode == MODE_DESIGNER) ApplyBuyRule(*p);
        break;
    case UI_MSG_GUILD_CHANGED:
        if (p->mode == MODE_NO_GUILD && Guilds().guildCliGetMyGuildId()) Rebuild(p);
        break;
    case UI_MSG_GUILD_DATA_CHANGED:
        // Rebuilds only when the membership contradicts the current view, so other guild data
        // changes don't throw away a design in progress.
        if (p->mode == MODE_DESIGNER && !Guilds().guildCliGetMyGuildId()) Rebuild(p);
        break;
    }
}

} // namespace

i32 VnGuildTabardPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    TabardPage *p = VnInstance<TabardPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const VnTabDesc *desc = (const VnTabDesc *)VnCreateParam(data);
        ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_GUILD_TABARD,
                  "tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD");
        p = VnInstanceMake<TabardPage>(hdr);
        p->frame = hdr.frameId;
        p->fee = desc->value;
        if (Guilds().guildCliGetMyGuildId())
            BuildDesigner(p);
        else
            BuildNoGuild(p);
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<TabardPage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GUILD_MY_RANK_CHANGED:
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {520, 560}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}
