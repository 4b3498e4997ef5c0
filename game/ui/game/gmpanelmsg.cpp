#include "game/ui/game/gmpanelmsg.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chclireq.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

// Panel messages the game view sends its children.
constexpr u32 PANEL_MSG_70 = 70;
constexpr u32 CHAT_WHISPER = 75;
// Merchant kinds with the big vendor form, and the one with a dialog of its own.
constexpr u32 MERCHANT_KIND_OWN_DIALOG = 6, MERCHANT_KIND_BIG_A = 8, MERCHANT_KIND_BIG_B = 9;
constexpr u32 VENDOR_CLASS_FLAG_BIG = 4;
constexpr u32 TEXT_UNKNOWN_AGENT = 3;
// Child notifications the view answers.
constexpr u32 NOTIFY_ACTIVATE = 6;
constexpr u32 NOTIFY_CONFIRMED = 11;      // a question answered yes
constexpr u32 PARTY_NOTIFY_FORMATION = 8; // the party window passes on the tournament formation
constexpr u32 PARTY_NOTIFY_QUERY_CLOSE = 6;     // value2: i32 *, set to keep the window
constexpr u32 PARTY_NOTIFY_OPEN_OBSERVED = 7;   // value2: const GmViewObservedPartyOpen *
constexpr u32 PARTY_WINDOW_MSG_SHOW_PARTY = 72; // data: the observed party
constexpr u32 PARTY_WINDOW_STYLES = 32;
constexpr u32 START_MENU_ICONS = 17;      // items with a pinned icon each
constexpr u32 SPLIT_MSG_GET_PLACE = 70;   // the stack quantity dialog: out u32[2] {bag, slot}
constexpr u32 DECK_BUILDER_STAT = 9, DECK_BUILDER_STAT_VALUE = 2, DECK_BUILDER_NO_MAP = 212;
constexpr u32 MISSION_FLAG_NO_DECK_BUILDER = 0x40000;
constexpr u32 PARTY_SEARCH_WINDOW_PREF = 73;
// The inventory's first opening after a pickup: a preference flag, the world it applies in and the item
// types that do not count (gold and bundles).
constexpr u32 PREF_FLAG_PICKUP_OPENS_INVENTORY = 48, PICKUP_WORLD = 1, PICKUP_SKIPPED_A = 6,
              PICKUP_SKIPPED_B = 20;
constexpr u32 INVENTORY_MSG_PICKED_UP = 72;
constexpr u32 PREF_FLAG_NONE = 94;
// Outposts whose parties enter their battles together.
constexpr u32 PARTY_MAP_STATE_FLAG = 0x80000;
constexpr i32 REDIRECT_LAYER = 2;
// The promotion notice: styles, mouse flags and hint-class flags of form 0 and of the others, fade time,
// size and margins of its places.
constexpr u32 PROMOTION_STYLES_CENTRED = 816, PROMOTION_STYLES = 800, PROMOTION_MOUSE = 17;
constexpr u32 PROMOTION_HINT_CENTRED = 4, PROMOTION_HINT = 5;
constexpr u32 FADE_FROM_SOURCE = 4; // FrameFadeOpacity: start at the source opacity
constexpr f32 PROMOTION_FADE = 0.5f, PROMOTION_WIDTH = 350, PROMOTION_HEIGHT = 128;
constexpr f32 PROMOTION_LEFT = 25, PROMOTION_BOTTOM = 198;
// Panels made as the view's children: styles and layers.
constexpr u32 BOOK_STYLES = 32, CREDITS_STYLES = 128, CREDITS_DIALOG_STYLES = 4128, CREDITS_DIALOG_CLASS = 89;
constexpr i32 CREDITS_LAYER = -4, SCORE_SUMMARY_LAYER = 3, QUEST_COMPLETE_LAYER = 6;
constexpr u32 SCORE_SUMMARY_STYLES = 256, QUEST_COMPLETE_STYLES = 128;
constexpr u16 CREDITS_DIALOG_SIZE = 300;
constexpr f32 CREDITS_DIALOG_X = 362, CREDITS_DIALOG_Y = 234;
constexpr u32 CREDITS_DIALOG_MODE = 5;
// The hint queue's question whether it holds a hint, and the unlock blurbs' queue.
constexpr u32 HINT_MSG_HOLDS = 77;
constexpr u32 UNLOCK_BLURB_PRIORITY = 1;

u32 Dialog(u32 frame, u32 dialog) {
    return DialogGetFrame(frame, dialog);
}
void Reopen(u32 frame, u32 dialog, void *data) {
    if (const u32 open = Dialog(frame, dialog)) FrameDestroy(open);
    GmViewShowDialog(frame, dialog, 1, data);
}
u32 Word(const void *data, u32 index) {
    return data ? ((const u32 *)data)[index] : 0;
}
bool IsGameMap() {
    return MissionCliGetMapType() != MISSION_MAP_OUTPOST;
}

// The templates dialog index of a load, save or code request of a kind (1 equipment, 0 skills).
u32 TemplatesIndex(u32 kind, u32 equipment, u32 skills) {
    ASSERTMSG(kind <= 1, "kind == 0 || kind == 1");
    return GmViewTemplateDialog(kind ? equipment : skills);
}

void OnTradeRequest(u32 frame, const UiMsgTradeRequest &request, void *data) {
    // A second request while a trade is open is declined, not a broken invariant: it comes from the server.
    if (Dialog(frame, DLG_TRADE)) {
        LogPrintfA(2, "Game view: a trade request while trading is declined");
        return;
    }
    if (request.value && CharCliPlayerGetAgent(request.value))
        GmRememberPlayer(request.value, GM_REMEMBER_TRADE);
    const wchar *form = u"GmView-Trade";
    if (request.fromPartner) {
        UiSoundCreate(GM_VIEW_TRADE_SOUND, nullptr);
        form = u"GmView-Trade-Prompt";
    } else {
        GmViewShowDialog(frame, DLG_INVENTORY, 1, nullptr);
        GmViewSetControlHidden(frame, CONTROL_BTN_TRADE, false, SHOW_TYPE_LOGIC);
    }
    GmViewShowDialog(frame, DLG_TRADE, 1, data);
    FrameApplyForm(frame, form);
}

// The commander slot of a hero from its commander record in the game UI context, or DLG_AGENT_COMMANDERS
// when it has none.
u32 CommanderSlot(u32 heroId) {
    const GmContext *context = g_gmViewPanelSeam.Get()->gmContextGet();
    if (!context || !heroId) return DLG_AGENT_COMMANDERS;
    for (u32 i = 0; i < context->heroCommanders.Count(); ++i)
        if (context->heroCommanders[i].heroId == heroId)
            return std::min(context->heroCommanders[i].slotIndex, (u32)DLG_AGENT_COMMANDERS);
    return DLG_AGENT_COMMANDERS;
}

void OnAgentCommander(u32 frame, u32 msg, const u32 *hero) {
    // A hero without a commander (a message after the party changed) has nothing to open or close.
    const u32 slot = CommanderSlot(hero ? *hero : 0);
    if (slot >= DLG_AGENT_COMMANDERS) {
        LogPrintfA(2, "Game view: no commander for hero %u", hero ? *hero : 0);
        return;
    }
    const u32 dialog = DLG_AGENT_COMMANDER + slot;
    const u32 open = Dialog(frame, dialog);
    if (msg == UI_MSG_CLOSE_AGENT_COMMANDER || (msg == UI_MSG_TOGGLE_AGENT_COMMANDER && open)) {
        if (open) FrameClose(open);
        return;
    }
    // The commander shows the hero's agent (by value).
    const CharHeroData *data = CharCliHeroDataGet(*hero);
    const u32 agent = data ? data->agent : 0;
    if (const u32 id = GmViewShowDialog(frame, dialog, 1, nullptr))
        FrameSendMessage(id, PANEL_MSG_70, (void *)(unsigned_ptr)agent, nullptr);
}

bool OnDialogMessage(u32 frame, u32 msg, void *data, void *out) {
    switch (msg) {
    case UI_MSG_OPEN_ANNOUNCEMENT: Reopen(frame, DLG_ANNOUNCEMENT, data); return true;
    case UI_MSG_OPEN_INV_ACCOUNT: Reopen(frame, DLG_INV_ACCOUNT, data); return true;
    case UI_MSG_OPEN_AUTO_TOURN: GmViewShowDialog(frame, DLG_AUTO_TOURN, 1, nullptr); return true;
    case UI_MSG_OPEN_FEAT_BOARD:
        if (!Dialog(frame, DLG_FEAT_BOARD))
            if (const u32 id = GmViewShowDialog(frame, DLG_FEAT_BOARD, 1, nullptr))
                FrameSendMessage(id, UI_MSG_OPEN_FEAT_BOARD, data, nullptr);
        return true;
    case UI_MSG_OPEN_HAIR_STYLE:
    case UI_MSG_SHOW_HAIR_STYLE: GmViewShowDialog(frame, DLG_HAIR_STYLE, 1, nullptr); return true;
    case UI_MSG_OPEN_MERCENARY_ROSTER: GmViewShowDialog(frame, DLG_MERCENARY_ROSTER, 1, nullptr); return true;
    case UI_MSG_OPEN_PROMOTION: {
        UiMsgFlag on{1};
        FrameBroadcastMessage(UI_MSG_PROMOTION_NOTICE_SET, &on, nullptr);
        return true;
    }
    case UI_MSG_OPEN_SKILL_CAPTURE: Reopen(frame, DLG_SKILL_CAPTURE, data); return true;
    case UI_MSG_OPEN_VOTE: GmViewShowDialog(frame, DLG_VOTE, 1, data); return true;
    case UI_MSG_OPEN_SKILL_PLACE:
        GmViewCloseNpcDialogs(frame);
        GmViewShowDialog(frame, DLG_SKILL_PLACE, 1, data);
        GmViewGetState().npcDialogAgent = Word(data, 1);
        return true;
    case UI_MSG_OPEN_NPC_INTERACT: {
        const UiMsgOpenNpcInteract *open = (const UiMsgOpenNpcInteract *)data;
        if (open && open->text && *open->text) {
            GmViewCloseNpcDialogs(frame);
            GmViewShowDialog(frame, DLG_NPC_INTERACT, 1, data);
            GmViewGetState().npcDialogAgent = open->value;
        } else if (const u32 id = Dialog(frame, DLG_NPC_INTERACT)) {
            FrameDestroy(id);
        }
        return true;
    }
    case UI_MSG_FOLLOW_TARGET_NOTICE:
        if (g_uiAvSeam.Get()->avGetTarget() != GmViewGetState().npcDialogAgent) GmViewCloseNpcDialogs(frame);
        g_gmViewPanelSeam.Get()->walkStopFollow();
        return true;
    case UI_MSG_MERCHANT_ITEMS: {
        const VnTabDesc &m = *(const VnTabDesc *)data;
        const u32 record[4] = {m.service, m.agent, m.value, m.newWindow};
        GmViewOpenMerchant(frame, record, data);
        return true;
    }
    case UI_MSG_CHAR_STAT_CHANGED: {
        const u32 index = Word(data, 0);
        if (index == DECK_BUILDER_STAT && MissionCliGetMapId() != DECK_BUILDER_NO_MAP &&
            !(MissionCliGetMapFlags() & MISSION_FLAG_NO_DECK_BUILDER) &&
            CharCliStatGet(DECK_BUILDER_STAT) == DECK_BUILDER_STAT_VALUE)
            GmViewShowDialog(frame, DLG_DECK_BUILDER, 1, nullptr);
        return false; // others answer the counters too
    }
    case UI_MSG_TOGGLE_DECK_BUILDER: GmViewToggleDialog(frame, DLG_DECK_BUILDER, data); return true;
    case UI_MSG_OPEN_DYE: GmViewShowDialog(frame, DLG_DYE, 1, data); return true;
    case UI_MSG_OPEN_HELP_GUIDE: GmViewShowDialog(frame, DLG_HELP_GUIDE, 1, nullptr); return true;
    case UI_MSG_TOGGLE_AUTO_TOURN: GmViewToggleDialog(frame, DLG_AUTO_TOURN, nullptr); return true;
    case UI_MSG_OPEN_AUTO_TOURN_BATTLE:
        if (const u32 id = GmViewShowDialog(frame, DLG_AUTO_TOURN, 1, nullptr))
            FrameSendMessage(id, PANEL_MSG_70, data, nullptr);
        return true;
    case UI_MSG_TOGGLE_PARTY_SEARCH: GmViewToggleDialog(frame, DLG_PARTY_SEARCH, nullptr); return true;
    case UI_MSG_SHOW_PARTY_BATTLE:
        if (PartyCliIsLeader())
            GmViewShowDialog(frame, DLG_PARTY_BATTLE, data && *(const u32 *)data, nullptr);
        return true;
    case UI_MSG_CLOSE_AGENT_COMMANDER:
    case UI_MSG_OPEN_AGENT_COMMANDER:
    case UI_MSG_TOGGLE_AGENT_COMMANDER: OnAgentCommander(frame, msg, (const u32 *)data); return true;
    case UI_MSG_OPEN_TEMPLATES_DIALOG: {
        const u32 dialog = GmViewTemplateDialog(Word(data, 0));
        const u32 id = Dialog(frame, dialog);
        ASSERTMSG(id, "DialogGetFrame(frame, dialog)");
        FrameClose(id);
        return true;
    }
    case UI_MSG_QUERY_TEMPLATES_DIALOG: {
        const GmViewMsgQueryTemplates &q = *(const GmViewMsgQueryTemplates *)data;
        ASSERTMSG(q.isShown, "isShown");
        *q.isShown = Dialog(frame, GmViewTemplateDialog(q.index)) != 0;
        return true;
    }
    case UI_MSG_OPEN_TEMPLATES_LOAD: {
        if (IsGameMap()) return true;
        const u32 dialog = TemplatesIndex(((const GmViewMsgTemplates *)data)->kind, 2, 3);
        if (!Dialog(frame, dialog)) GmViewShowDialog(frame, dialog, 1, data);
        return true;
    }
    case UI_MSG_OPEN_TEMPLATES_MANAGE:
        ASSERTMSG(!Dialog(frame, DLG_TEMPLATES_MANAGE), "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
        GmViewShowDialog(frame, DLG_TEMPLATES_MANAGE, 1, data);
        return true;
    case UI_MSG_OPEN_TEMPLATES_SAVE: {
        const u32 dialog = TemplatesIndex(((const GmViewMsgTemplates *)data)->kind, 5, 6);
        if (!Dialog(frame, dialog)) GmViewShowDialog(frame, dialog, 1, data);
        return true;
    }
    case UI_MSG_OPEN_TEMPLATES_CODE: {
        const u32 dialog = TemplatesIndex(((const UiMsgOpenTemplatesCode *)data)->templateType, 0, 1);
        Reopen(frame, dialog, data);
        return true;
    }
    case UI_MSG_WHISPER_TO:
        if (const u32 chat = FrameGetChild(frame, CONTROL_CHAT))
            FrameSendMessage(chat, CHAT_WHISPER, data, out);
        return true;
    case UI_MSG_DIALOG_CLOSED: GmViewOnDialogClosed(frame, Word(data, 0)); return true;
    case UI_MSG_NOTICE_UNLOCK_ADDED: GmViewShowPromotion(frame, 0, data); return true;
    case UI_MSG_NOTICE_UNLOCK_CHANGED: GmViewShowPromotion(frame, 1, data); return true;
    case UI_MSG_NOTICE_LOG: GmViewShowPromotion(frame, 2, data); return true;
    }
    return false;
}

// The item client's salvage notice {item, value, three components}: the salvage dialog for the item under
// salvage and its kit. Without a remembered kit there is nothing to salvage with, and the salvage is
// cancelled rather than left waiting.
void OpenSalvage(u32 frame, const void *data) {
    const GmViewState &view = GmViewGetState();
    InvSalvageCreate create{};
    create.item = Word(data, 0);
    for (u32 i = 0; i < 3; ++i) create.components[i] = Word(data, 2 + i);
    create.inventoryItem = view.salvageSelection[0];
    create.kit = view.salvageSelection[1];
    if (!create.item || !create.kit) {
        LogPrintfA(2, "Game view: a salvage notice for item %u without a kit", create.item);
        ItemCliSalvageCancel();
        return;
    }
    // A dialog still open gives way to the new one; its end forgets the remembered item, which the new one
    // keeps.
    if (const u32 old = Dialog(frame, DLG_SALVAGE)) FrameDestroy(old);
    GmViewShowDialog(frame, DLG_SALVAGE, 1, &create);
    GmViewGetState().salvageSelection[0] = create.inventoryItem;
    GmViewGetState().salvageSelection[1] = create.kit;
}

bool OnItemMessage(u32 frame, u32 msg, void *data) {
    GmViewState &view = GmViewGetState();
    switch (msg) {
    case UI_MSG_TRADE_REQUEST: OnTradeRequest(frame, *(const UiMsgTradeRequest *)data, data); return true;
    case UI_MSG_EQUIP_DROP: {
        const u32 item = Word(data, 0), agent = Word(data, 1);
        ASSERTMSG(item, "msg.sourceItemId");
        ASSERTMSG(agent, "msg.targetAgentId");
        GmItemEquip(item, agent);
        return true;
    }
    case UI_MSG_ITEM_MOVE_REQUEST: {
        // An inventory window's move: the whole stack, or the amount the quantity dialog offers. The item may
        // be gone by the time the request arrives.
        if (!data) return true;
        const InvMoveRequest &move = *(const InvMoveRequest *)data;
        const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
        const u32 quantity = move.item && items.itemCliValidate(move.item) ? items.itemCliGetQuantity(move.item) : 0;
        if (!quantity || move.bagSlot >= ITEM_BAG_SLOTS) {
            LogPrintfA(2, "Game view: no move of item %u into bag %u", move.item, move.bagSlot);
            return true;
        }
        if (move.split && quantity >= 2)
            GmViewSplitItemPrompt(frame, move.item, move.bagSlot, move.slot);
        else
            GmItemMoveToBag(move.item, quantity, move.bagSlot, move.slot);
        return true;
    }
    case UI_MSG_ITEM_ACK_REQUEST:
    case UI_MSG_ITEM_ACK_REQUEST_NEXT: ItemCliSalvageConfirm(); return true;
    case UI_MSG_INVENTORY_FIRST_USE: {
        // {inventory, bag kind, bag item}: the merchants show that bag kind from now on.
        const u32 flag = g_gmViewPanelSeam.Get()->vnBagGetPrefFlag(Word(data, 1));
        if (flag < PREF_FLAG_NONE) PrefSetFlag(flag, 1);
        return false; // the bag panels follow it too
    }
    case UI_MSG_SALVAGE_ITEM_SET:
        // {item, kit}; {0, 0} forgets it.
        view.salvageSelection[0] = Word(data, 0);
        view.salvageSelection[1] = Word(data, 1);
        return true;
    case UI_MSG_ITEM_SALVAGE: OpenSalvage(frame, data); return true;
    case UI_MSG_CLOSE_SALVAGE:
        if (const u32 id = Dialog(frame, DLG_SALVAGE)) FrameDestroy(id);
        return true;
    case UI_MSG_CLOSE_INV_UPGRADE:
        if (const u32 id = Dialog(frame, DLG_INV_UPGRADE)) FrameDestroy(id);
        return true;
    case UI_MSG_OPEN_SKILL_TOME: {
        if (const u32 id = Dialog(frame, DLG_SKILL_TOME)) FrameDestroy(id);
        const u32 item = Word(data, 0);
        if (!item || !ItemCliValidate(item)) return true;
        if (const u32 id = GmViewShowDialog(frame, DLG_SKILL_TOME, 1, data))
            FrameSetTitle(id, ItemCliGetName(item, 255, 0));
        return true;
    }
    case UI_MSG_ITEM_UPGRADE_SELECT: {
        // {0, kind, base item, component}: kept until the item client answers; the base item with its
        // inventory becomes the upgrade target.
        const u32 base = Word(data, 2);
        view.upgradeSelection[0] = base;
        view.upgradeSelection[1] = Word(data, 1);
        view.upgradeSelection[2] = 0;
        view.upgradeSelection[3] = Word(data, 3);
        const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
        if (!base || !items.itemCliValidate(base)) {
            LogPrintfA(2, "Game view: no upgrade target %u", base);
            return true;
        }
        ItemCliUpgradeSelectTarget(items.itemCliGetInventoryId(base), base);
        return true;
    }
    case UI_MSG_OPEN_INV_UPGRADE:
        GmViewShowDialog(frame, DLG_INV_UPGRADE, 1, view.upgradeSelection);
        return true;
    case UI_MSG_ITEM_UPGRADE_APPLY:
        view.upgradeSelection[2] = Word(data, 1);
        ItemCliUpgradeApply(view.upgradeSelection[1], view.upgradeSelection[3]);
        return true;
    // The icon cache drops an item's icon when the item moves or is made (quietly) or changes (telling the
    // icons that show it).
    case UI_MSG_ITEM_MOVED:
        if (const u32 item = Word(data, 1)) UiIconForgetItemQuiet(item);
        return false; // the bag panels follow the move too
    case UI_MSG_ITEM_CREATION_F7:
        if (const u32 item = Word(data, 0)) UiIconForgetItemQuiet(item);
        return false;
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_ITEM_ICON_REFRESH:
        if (const u32 item = Word(data, 0)) UiIconForgetItem(item);
        return false;
    case UI_MSG_ITEM_PICKED_UP: {
        const u32 item = Word(data, 0);
        if (!item || !PrefGetFlag(PREF_FLAG_PICKUP_OPENS_INVENTORY)) return true;
        if (MissionCliGetMapWorld() == PICKUP_WORLD) {
            const ItemCliData *row = ItemCliGetData(item);
            if (!row || row->type == PICKUP_SKIPPED_A || row->type == PICKUP_SKIPPED_B) return true;
            if (const u32 id = GmViewShowDialog(frame, DLG_INVENTORY, 1, nullptr))
                FrameSendMessage(id, INVENTORY_MSG_PICKED_UP, nullptr, nullptr);
        }
        PrefSetFlag(PREF_FLAG_PICKUP_OPENS_INVENTORY, 0);
        return true;
    }
    }
    return false;
}

FrameProc PanelProc(FrameProc GmViewDialogProcs::*member) {
    FrameProc proc = g_gmViewDialogSeam.Get()->*member;
    return proc ? proc : GmViewPlaceholderProc;
}

// A child panel of the view made when it is missing, on a layer of its own.
u32 MakePanel(u32 frame, u32 code, u32 styles, FrameProc GmViewDialogProcs::*member, void *param, i32 layer,
              const wchar *name = nullptr) {
    const u32 id = FrameCreate(frame, styles, code, PanelProc(member), param, name);
    if (id && layer) FrameSetLayer(id, layer);
    return id;
}

bool OnPanelMessage(u32 frame, u32 msg, void *data, void *out) {
    switch (msg) {
    case UI_MSG_OPEN_BOOK: {
        GmViewCloseNpcDialogs(frame);
        u32 book = FrameGetChild(frame, CONTROL_BOOK);
        if (!book) {
            book = MakePanel(frame, CONTROL_BOOK, BOOK_STYLES, &GmViewDialogProcs::bookProc, nullptr, 0,
                             u"Book");
            FrameApplyForm(frame, u"GmView");
        }
        if (book) FrameSendMessage(book, PANEL_MSG_70, data, nullptr);
        return true;
    }
    case UI_MSG_OPEN_CREDITS:
        if (!FrameGetChild(frame, CONTROL_CREDITS))
            if (const u32 id = MakePanel(frame, CONTROL_CREDITS, CREDITS_STYLES,
                                         &GmViewDialogProcs::creditsProc, nullptr, CREDITS_LAYER)) {
                u32 word = Word(data, 0);
                FrameSendMessage(id, PANEL_MSG_70, &word, nullptr);
            }
        return true;
    case UI_MSG_OPEN_CREDITS_DIALOG:
        if (!FrameGetChild(frame, CONTROL_CREDITS_DIALOG))
            if (const u32 id = MakePanel(frame, CONTROL_CREDITS_DIALOG, CREDITS_DIALOG_STYLES,
                                         &GmViewDialogProcs::creditsProc, nullptr, 0)) {
                FrameSubclass(id, UiCtlDlgProc, CREDITS_DIALOG_CLASS);
                FrameSetDefSize(id, CREDITS_DIALOG_SIZE, CREDITS_DIALOG_SIZE);
                FrameSetPosition(id, {CREDITS_DIALOG_X, CREDITS_DIALOG_Y},
                                 {CREDITS_DIALOG_SIZE, CREDITS_DIALOG_SIZE});
                u32 mode = CREDITS_DIALOG_MODE;
                FrameSendMessage(id, PANEL_MSG_70, &mode, nullptr);
            }
        return true;
    case UI_MSG_SCORE_SUMMARY:
        if (const u32 id = FrameGetChild(frame, CONTROL_SCORE_SUMMARY))
            FrameSendMessage(id, PANEL_MSG_70, data, nullptr);
        else
            MakePanel(frame, CONTROL_SCORE_SUMMARY, SCORE_SUMMARY_STYLES,
                      &GmViewDialogProcs::scoreSummaryProc, data, SCORE_SUMMARY_LAYER);
        return true;
    case UI_MSG_QUEST_COMPLETE:
    case UI_MSG_QUEST_COMPLETE_REWARD:
    case UI_MSG_QUEST_COMPLETE_MISSION_MEDAL:
    case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL:
    case UI_MSG_QUEST_COMPLETE_BONUS:
        if (!FrameGetChild(frame, CONTROL_QUEST_COMPLETE))
            if (const u32 id =
                    MakePanel(frame, CONTROL_QUEST_COMPLETE, QUEST_COMPLETE_STYLES,
                              &GmViewDialogProcs::questCompleteProc, nullptr, QUEST_COMPLETE_LAYER))
                FrameSendMessage(id, msg, data, nullptr);
        return true;
    case UI_MSG_HINT:
    case UI_MSG_HINT_REMOVE: {
        // Hints the user's customisation hides are dropped; so are they while observing, without the frame.
        if (GmViewGetState().hidden[CONTROL_HINT] & (1u << SHOW_TYPE_CUSTOMIZE)) return true;
        const u32 hints = FrameGetChild(frame, CONTROL_HINT);
        if (!hints) return true;
        u32 hintId = msg == UI_MSG_HINT ? ((const GameMsgHint *)data)->hintId : Word(data, 0);
        if (msg == UI_MSG_HINT_REMOVE) {
            FrameSendMessage(hints, UI_FRAME_QUEUE_MSG_DEQUEUE, &hintId, nullptr);
            return true;
        }
        u32 held = 0;
        FrameSendMessage(hints, HINT_MSG_HOLDS, &hintId, &held);
        if (!held) UiFrameQueueEnqueue(hints, 0, hintId, PanelProc(&GmViewDialogProcs::hintProc), data);
        return true;
    }
    case UI_MSG_SHOW_BANNER_TEXT:
        if (const u32 notices = FrameGetChild(frame, CONTROL_NOTIFY_TEXT))
            UiFrameQueueEnqueue(notices, 0, 0, PanelProc(&GmViewDialogProcs::notifyTextProc), data);
        return true;
    case UI_MSG_MISSION_BIT_SET:
        // A mission unlock bit announces the mission only when it carries a value.
        if (!data || !Word(data, 1)) return true;
        [[fallthrough]];
    case UI_MSG_ACCOUNT_FLAG_SET:
    case UI_MSG_UNLOCK_BLURB_PVP:
    case UI_MSG_UNLOCK_BLURB_SKILL: {
        u32 blurbs = FrameGetChild(frame, CONTROL_UNLOCK_BLURB);
        if (!blurbs) {
            u32 priority = UNLOCK_BLURB_PRIORITY;
            blurbs = FrameCreate(frame, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY, CONTROL_UNLOCK_BLURB,
                                 UiFrameQueueProc, &priority, u"UnlockBlurb");
            FrameApplyForm(frame, u"GmView-Popup");
        }
        if (!blurbs) return true;
        GmViewUnlockBlurb blurb{msg == UI_MSG_ACCOUNT_FLAG_SET   ? 0u
                                : msg == UI_MSG_UNLOCK_BLURB_PVP ? 1u
                                : msg == UI_MSG_MISSION_BIT_SET  ? 2u
                                                                 : 3u,
                                data};
        UiFrameQueueEnqueue(blurbs, 0, 0, PanelProc(&GmViewDialogProcs::unlockBlurbProc), &blurb);
        return true;
    }
    case UI_MSG_CUSTOMIZE_QUERY: {
        // The options' page of the HUD asks which windows it may move and hide.
        if (!out) return true;
        GmViewCustomizeInfo info{};
        GmViewGetCustomizeInfo(frame, &info);
        *(UiMsgCustomizeQuery *)out = {info.frame,       info.codeCount,   info.controlCodes,
                                       info.alwaysShown, info.windowPrefs, info.term};
        return true;
    }
    case UI_MSG_DISTRICT_CHANGED:
        if (const u32 district = FrameGetChild(frame, CONTROL_DISTRICT)) {
            const u32 words[4] = {g_missionCliSeam.Get()->missionCliGetMapId(), (u32)GmViewTerritory(),
                                  g_missionCliSeam.Get()->missionCliGetDistrictLanguage(), Word(data, 0)};
            FrameSendMessage(district, PANEL_MSG_70, (void *)words, nullptr);
        }
        return true;
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED: {
        // The guild's data the map's name waited for has come.
        GmViewState &view = GmViewGetState();
        if (view.flags & GMVIEW_FLAG_LABEL_WAITS_GUILD) {
            view.flags &= ~GMVIEW_FLAG_LABEL_WAITS_GUILD;
            if (!(view.flags & GMVIEW_FLAG_CINEMATIC_START)) g_gmViewPanelSeam.Get()->labelShowMapName(frame);
        }
        return true;
    }
    case UI_MSG_PREF_WINDOW_CHANGED: {
        // The last customisation entry that keeps its place in this preference takes it again.
        const u32 pref = ((const PrefWindowChanged *)data)->pref;
        GmViewCustomizeInfo info{};
        GmViewGetCustomizeInfo(frame, &info);
        for (u32 i = info.codeCount; i-- > 0;)
            if (info.windowPrefs && info.windowPrefs[i] == pref) {
                GmViewRestoreHudElement(frame, i);
                break;
            }
        return true;
    }
    }
    return false;
}

bool OnPartyMessage(u32 frame, u32 msg, void *data) {
    switch (msg) {
    case UI_MSG_PARTY_LOCK_CHANGED:
        if (((const UiMsgPartyValue *)data)->value) {
            PrefSetWindowVisible(PARTY_SEARCH_WINDOW_PREF, 0);
            if (const u32 id = Dialog(frame, DLG_PARTY_SEARCH)) FrameDestroy(id);
        }
        return false; // the party panels follow the lock too
    case UI_MSG_PARTY_MEMBERSHIP_CHANGED:
        if (!Word(data, 0) && PartyCliIsLeader()) GmViewShowDialog(frame, DLG_PARTY_BATTLE, 0, nullptr);
        return false;
    case UI_MSG_PARTY_OBSERVED_CHANGED: {
        // The observed party changed: a new party window, shown as the observer left it, and the map.
        GmViewShowPartyWindow(frame, false);
        GmViewSetControlHidden(frame, CONTROL_PARTY_MAIN, PrefGetFlag(GMVIEW_PREF_PARTY_WINDOW) != 0,
                               SHOW_TYPE_LOGIC);
        GmViewShowPartyWindow(frame, true);
        GmViewShowDialog(frame, DLG_MAP_WINDOW, 1, nullptr);
        return true;
    }
    case UI_MSG_PARTY_MAP_STATE: {
        // In outposts that enter their battles together the party window follows the party's state.
        const u32 state = Word(data, 0);
        if (GmViewMapKind() != MISSION_MAP_OUTPOST || !(GmViewMissionFlags() & PARTY_MAP_STATE_FLAG))
            return false;
        GmViewSetControlHidden(frame, CONTROL_PARTY_MAIN, state == 0, SHOW_TYPE_LOGIC);
        if (state == 0 && PartyCliIsReady() && !FrameGetChild(frame, CONTROL_PARTY_READY) &&
            PartyCliIsLeader())
            GmViewShowDialog(frame, DLG_PARTY_BATTLE, 1, nullptr);
        return false;
    }
    case UI_MSG_OPEN_PET_COMMANDER: GmViewOpenPetCommander(frame, Word(data, 0)); return true;
    case UI_MSG_CLOSE_PET_COMMANDER: GmViewClosePetCommander(frame, Word(data, 0)); return true;
    case UI_MSG_TOGGLE_PET_COMMANDER: {
        u32 shown = 0;
        UiMsgCommanderQuery query{Word(data, 0), &shown};
        FrameBroadcastMessage(UI_MSG_QUERY_PET_COMMANDER, &query, nullptr);
        if (shown)
            GmViewClosePetCommander(frame, query.agentId);
        else
            GmViewOpenPetCommander(frame, query.agentId);
        return true;
    }
    case UI_MSG_OPEN_REDIRECT: {
        if (const u32 old = FrameGetChild(frame, CONTROL_DLG_REDIRECT)) FrameDestroy(old);
        const u32 id = FrameCreate(frame, 0, CONTROL_DLG_REDIRECT, g_gmViewPanelSeam.Get()->partyRedirectProc,
                                   nullptr, u"DlgRedirect");
        if (!id) return true;
        FrameSubclass(id, UiCtlTipProc, 0);
        FrameSetLayer(id, REDIRECT_LAYER);
        FrameApplyForm(frame, u"GmView-Popup");
        return true;
    }
    }
    return false;
}

// The party windows an observer has shown, leaving out one that is closing.
u32 ShownPartyWindows(u32 frame, u32 closing) {
    u32 shown = 0;
    const u32 main = FrameGetChild(frame, CONTROL_PARTY_MAIN);
    if (main && main != closing && FrameIsShown(main)) ++shown;
    GmViewForEachChild(frame, CONTROL_PARTY_SPAWNED, [&](u32 child) {
        if (child != closing && FrameIsShown(child)) ++shown;
    });
    return shown;
}

// An observer closes a party window: an extra one goes, the main one is only hidden (it keeps the observed
// party); with none left shown the party windows stay closed in the next game too.
void OnObserverPartyClose(u32 frame, const FrameNotifyData &n) {
    GmViewState &view = GmViewGetState();
    if (n.childCode == CONTROL_PARTY_SPAWNED) {
        if (view.spawnedPartyWindows) --view.spawnedPartyWindows;
    } else {
        if (n.value2) *(i32 *)n.value2 = 1;
        GmViewSetControlHidden(frame, CONTROL_PARTY_MAIN, false, SHOW_TYPE_LOGIC);
    }
    if (!ShownPartyWindows(frame, n.childCode == CONTROL_PARTY_SPAWNED ? n.childId : 0))
        PrefSetFlag(GMVIEW_PREF_PARTY_WINDOW, 0);
}

// An observer drags a party out of a party window: another window shows it where it was dropped, with the
// source window's default size, while the observed game has parties not shown yet.
void OpenObservedParty(u32 frame, u32 source, const GmViewObservedPartyOpen &open) {
    // The game's parties are known in game maps only.
    const u32 parties = MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliTeamGetPartyCount() : 0;
    if (ShownPartyWindows(frame, 0) >= parties) return;
    const u32 id = FrameCreate(frame, PARTY_WINDOW_STYLES, CONTROL_PARTY_SPAWNED,
                               g_gmViewPanelSeam.Get()->partyProc, nullptr, u"Party");
    if (!id) return;
    ++GmViewGetState().spawnedPartyWindows;
    u32 party = open.partyId;
    FrameSendMessage(id, PARTY_WINDOW_MSG_SHOW_PARTY, (void *)(unsigned_ptr)party, nullptr);
    const u32 size = FrameGetDefSize(source);
    FrameSetDefSize(id, (u16)(size & 0xFFFF), (u16)(size >> 16));
    FrameSetPosition(id, {open.x0, open.y0}, {(f32)(size & 0xFFFF), (f32)(size >> 16)});
}

// A pinned start-menu icon: 6 performs its item, 9 (dropped on the bar) unpins it, 11 moves it to the point.
void OnStartMenuIconNotify(u32 frame, u32 item, const FrameNotifyData &n) {
    const u32 code = CONTROL_START_MENU_ICON_FIRST + item;
    switch (n.notifyId) {
    case NOTIFY_ACTIVATE: GmViewActivateStartMenuItem(frame, item); break;
    case 9: g_gmViewPanelSeam.Get()->startMenuItemReset(item, frame, code); break;
    case 11:
        if (n.value2) {
            const FrameVec2 &at = *(const FrameVec2 *)n.value2;
            const f32 point[2] = {at.x, at.y};
            g_gmViewPanelSeam.Get()->startMenuCreateIconAt(item, frame, code, point);
        }
        break;
    }
}

i32 OnNotify(u32 frame, const FrameNotifyData &n, void *out, bool *handled) {
    *handled = true;
    const u32 code = n.childCode;
    if (code >= CONTROL_DIALOG_FIRST && code < (u32)CONTROL_DIALOG_FIRST + (u32)DLG_COUNT)
        return GmViewOnDialogNotify(frame, code - CONTROL_DIALOG_FIRST, n, out);
    if (code >= CONTROL_START_MENU_ICON_FIRST && code < CONTROL_START_MENU_ICON_FIRST + START_MENU_ICONS)
        return OnStartMenuIconNotify(frame, code - CONTROL_START_MENU_ICON_FIRST, n), 0;
    switch (code) {
    case CONTROL_ITEM_SPLIT_BAG:
        // The stack quantity dialog's OK, right before it closes: {item, count} to the bag and slot it holds.
        if (n.notifyId == NOTIFY_ACTIVATE && n.value2) {
            const u32 *chosen = (const u32 *)n.value2;
            u32 place[2] = {};
            FrameSendMessage(n.childId, SPLIT_MSG_GET_PLACE, nullptr, place);
            GmItemMoveToBag(chosen[0], chosen[1], place[0], place[1]);
        }
        return 0;
    case CONTROL_GOLD_SPLIT:
        // The gold split dialog's OK: the chosen amount.
        if (n.notifyId == NOTIFY_ACTIVATE) CharCliDropGold(n.value1);
        return 0;
    case CONTROL_ITEM_SPLIT_DROP:
        // The stack quantity dialog's OK: {item, count}.
        if (n.notifyId == NOTIFY_ACTIVATE && n.value2) {
            const u32 *chosen = (const u32 *)n.value2;
            CharCliDropItemQuantity(chosen[0], chosen[1]);
        }
        return 0;
    case CONTROL_DESTROY_ITEM_QUESTION:
        // Yes to dropping the single item the question holds.
        if (n.notifyId == NOTIFY_CONFIRMED) CharCliDropItem(FrameGetUserData(n.childId));
        return 0;
    case CONTROL_START_MENU_BAR:
        // 9: an item dragged out of the menu, pinned at the point; 10: an item chosen.
        if (n.notifyId == 9 && n.value1 < START_MENU_ICONS && n.value2) {
            const FrameVec2 &at = *(const FrameVec2 *)n.value2;
            const f32 point[2] = {at.x, at.y};
            g_gmViewPanelSeam.Get()->startMenuCreateIconAt(n.value1, frame, CONTROL_START_MENU_ICON_FIRST + n.value1,
                                                           point);
        } else if (n.notifyId == 10 && n.value1 < START_MENU_ICONS) {
            GmViewActivateStartMenuItem(frame, n.value1);
        }
        return 0;
    case CONTROL_LEVEL_PROGRESS:
        if (n.notifyId == NOTIFY_ACTIVATE) GmViewShowDialog(frame, DLG_DECK_BUILDER, 1, nullptr);
        return 0;
    case CONTROL_PARTY_MAIN:
    case CONTROL_PARTY_SPAWNED:
        // The formation offers the missions and foes to choose from: the mission choice opens with it.
        if (code == CONTROL_PARTY_MAIN && n.notifyId == PARTY_NOTIFY_FORMATION) {
            if (n.value2) GmViewShowDialog(frame, DLG_SELECT_MISSION, 1, (void *)n.value2);
            return 0;
        }
        if (!GmViewIsObserving()) break;
        if (n.notifyId == PARTY_NOTIFY_QUERY_CLOSE) return OnObserverPartyClose(frame, n), 0;
        if (n.notifyId == PARTY_NOTIFY_OPEN_OBSERVED && n.value2)
            return OpenObservedParty(frame, n.childId, *(const GmViewObservedPartyOpen *)n.value2), 0;
        break;
    case CONTROL_LEAVE_QUESTION:
        if (n.notifyId == NOTIFY_CONFIRMED) FrameBroadcastMessage(UI_MSG_PARTY_SPAWNED, nullptr, nullptr);
        return 0;
    case CONTROL_NOTIFY_TEXT:
        if (n.notifyId == NOTIFY_CONFIRMED) EventQuitAll();
        return 0;
    case CONTROL_BTN_TRADE:
        if (n.notifyId == NOTIFY_ACTIVATE) {
            u32 target = g_uiAvSeam.Get()->avGetTarget();
            FrameBroadcastMessage(UI_MSG_CORE_ACTION, &target, nullptr);
        }
        return 0;
    case CONTROL_WORLD_MAP:
        if (n.notifyId == NOTIFY_ACTIVATE) GmViewShowWorldMap(frame, false);
        return 0;
    }
    *handled = false;
    return 0;
}

} // namespace

void GmViewShowPromotion(u32 frame, u32 form, void *data) {
    const u32 previous = FrameGetChild(frame, CONTROL_PROMOTION);
    if (previous) FrameDestroy(previous);
    FrameProc proc = g_gmViewDialogSeam.Get()->promotionProc;
    const u32 id = FrameCreate(frame, form ? PROMOTION_STYLES : PROMOTION_STYLES_CENTRED, CONTROL_PROMOTION,
                               proc ? proc : GmViewPlaceholderProc, data, nullptr);
    if (!id) return;
    FrameSetMouseFlags(id, PROMOTION_MOUSE, (u32)-1);
    FrameSubclass(id, UiCtlHintProc, form ? PROMOTION_HINT : PROMOTION_HINT_CENTRED);
    if (!previous) FrameFadeOpacity(id, 0, 1, PROMOTION_FADE, FADE_FROM_SOURCE);
    const FrameVec2 screen = FrameGetScreenSize();
    const FrameVec2 at = form
                             ? FrameVec2{PROMOTION_LEFT, screen.y - PROMOTION_BOTTOM}
                             : FrameVec2{(screen.x - PROMOTION_WIDTH) / 2, (screen.y - PROMOTION_HEIGHT) / 2};
    FrameMoveTo(id, at);
}

void GmViewOpenPetCommander(u32 frame, u32 petAgentId) {
    // The pet may be gone by the time the message arrives; then there is nothing to command.
    CharPetData pet{};
    if (!petAgentId || !CharCliPetGet(petAgentId, &pet)) {
        LogPrintfA(2, "Game view: no pet %u to command", petAgentId);
        return;
    }
    u32 dialog = DLG_PET_COMMANDER_PLAYER;
    if (pet.owner != GmViewControlledAgent()) {
        const CharHeroActivation *hero = CharCliHeroGetByAgent(pet.owner);
        const u32 slot = hero ? CommanderSlot(hero->hero) : DLG_AGENT_COMMANDERS;
        if (slot >= DLG_AGENT_COMMANDERS) {
            LogPrintfA(2, "Game view: pet %u's owner %u has no commander", petAgentId, pet.owner);
            return;
        }
        dialog = DLG_PET_COMMANDER_HERO + slot;
    }
    u32 param = petAgentId;
    GmViewShowDialog(frame, dialog, 1, &param);
}

void GmViewClosePetCommander(u32 frame, u32 petAgentId) {
    for (u32 dialog = DLG_PET_COMMANDER_PLAYER; dialog <= DLG_PET_COMMANDER_HERO + 6; ++dialog) {
        const u32 id = Dialog(frame, dialog);
        if (!id) continue;
        u32 shown = 0;
        FrameSendMessage(id, PANEL_MSG_70, nullptr, &shown);
        if (shown == petAgentId) FrameClose(id);
    }
}

void GmViewOpenMerchant(u32 frame, const u32 record[4], const void *data) {
    const u32 kind = record[0], agent = record[1];
    const u32 dialog = kind == MERCHANT_KIND_OWN_DIALOG ? DLG_NPC_INTERACT_VENDOR : DLG_VENDOR;
    if (record[3]) {
        if (const u32 open = Dialog(frame, dialog)) FrameDestroy(open);
        GmViewGetState().npcDialogAgent = agent;
        GmViewCloseNpcDialogs(frame);
    }
    const bool big = kind == MERCHANT_KIND_BIG_A || kind == MERCHANT_KIND_BIG_B;
    u32 id = Dialog(frame, dialog);
    const bool opened = !id;
    if (dialog == DLG_NPC_INTERACT_VENDOR) {
        if (!id) id = GmViewShowDialog(frame, dialog, 1, nullptr);
    } else if (!(id && (FrameGetUserData(id) || !big))) {
        if (!id) id = GmViewShowDialog(frame, dialog, 1, nullptr);
        if (!id) return;
        FrameSetUserData(id, big);
        if (!big) {
            FrameApplyForm(frame, u"GmView-Vendor");
            GmViewRestoreDialogWindow(id, 1, 1, FLOAT_VENDOR_WINDOW_PREF);
        } else {
            FrameApplyForm(frame, u"GmView-Vendor-Big");
            FrameSubclassSetFlags(id, UiCtlDlgProc, VENDOR_CLASS_FLAG_BIG, 0);
        }
    }
    if (!id) return;
    if (opened) {
        const wchar *name = CharCliAgentGetName(agent);
        FrameSetTitle(id, name ? name : TextEncodeId(TEXT_UNKNOWN_AGENT));
    }
    FrameSendMessage(id, PANEL_MSG_70, (void *)data, nullptr);
}

bool GmViewPanelMsg(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) {
    *result = 0;
    const u32 frame = hdr.frameId;
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        bool handled = false;
        *result = OnNotify(frame, *(const FrameNotifyData *)data, out, &handled);
        return handled;
    }
    return OnDialogMessage(frame, hdr.msgId, data, out) || OnItemMessage(frame, hdr.msgId, data) ||
           OnPartyMessage(frame, hdr.msgId, data) || OnPanelMessage(frame, hdr.msgId, data, out);
}
