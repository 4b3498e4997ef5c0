// The floating dialogs of the game view: one fixed table of 57 windows that keep their place and open state
// in the window preferences and are reopened on map entry.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    DLG_AGENT_COMMANDER = 0, // 0..6
    DLG_AGENT_COMMANDERS = 7,
    DLG_ANNOUNCEMENT = 7,
    DLG_ATTRIBUTES = 8,
    DLG_AUTO_TOURN = 9,
    DLG_DECK_BUILDER = 10,
    DLG_DYE = 11,
    DLG_FEAT_BOARD = 12,
    DLG_FRIENDS = 13,
    DLG_GUILD = 14,
    DLG_HAIR_STYLE = 15,
    DLG_HELP_GUIDE = 16,
    DLG_INVENTORY = 17,
    DLG_INV_ACCOUNT = 18,
    DLG_INV_AGGREGATE = 19,
    DLG_INV_AUXILIARY = 20,
    DLG_INV_EQUIP_SET = 21,
    DLG_INV_UPGRADE = 22,
    DLG_MAP_WINDOW = 23,
    DLG_MERCENARY_ROSTER = 24,
    DLG_NPC_INTERACT = 25,
    DLG_OBSERVE_SELECT = 26,
    DLG_PARTY_BATTLE = 27,
    DLG_PARTY_MINIONS = 28,
    DLG_PARTY_SEARCH = 29,
    DLG_PET_COMMANDER_PLAYER = 30,
    DLG_PET_COMMANDER_HERO = 31, // 31..37
    DLG_PVP_ITEM_CREATE = 38,
    DLG_QUEST = 39,
    DLG_SALVAGE = 40,
    DLG_SCORE_CHART = 41,
    DLG_SELECT_MISSION = 42,
    DLG_SKILL_CAPTURE = 43,
    DLG_SKILL_PLACE = 44,
    DLG_SKILL_TOME = 45,
    DLG_TEMPLATES_CODE_EQUIP = 46,
    DLG_TEMPLATES_CODE_SKILL = 47,
    DLG_TEMPLATES_LOAD_EQUIP = 48,
    DLG_TEMPLATES_LOAD_SKILL = 49,
    DLG_TEMPLATES_MANAGE = 50,
    DLG_TEMPLATES_SAVE_EQUIP = 51,
    DLG_TEMPLATES_SAVE_SKILL = 52,
    DLG_TRADE = 53,
    DLG_VENDOR = 54,
    DLG_NPC_INTERACT_VENDOR = 55,
    DLG_VOTE = 56,
    DLG_COUNT = 57,
};

// One row of the table. The panels live in the libraries above the game view: a row names its procedure by
// the seam member that holds it (GmViewDialogProc resolves it; a panel not built yet shows a placeholder).
struct FloatingDialogInfo {
    FrameProc (*proc)();
    const wchar *frameName;
    u32 classFlags; // for the game dialog class; 0x8 width and 0x10 height user-sizable
    u32 frameStyle;
    u32 flags;         // FLOAT_FLAG_*
    u32 title;         // text id; FLOAT_NO_TITLE: none
    u32 hotKey;        // game key; CONST_KEY_TERM: none
    u32 startMenuItem; // FLOAT_NO_START_MENU_ITEM: none
    u32 windowPref;    // PREF_WINDOWS: none
};
constexpr u32 FLOAT_FLAG_STORE_OPEN = 0x1; // the open state lives in the window preference's visible bit
constexpr u32 FLOAT_FLAG_REOPEN = 0x2;     // reopened on map entry even without a start-menu item
constexpr u32 FLOAT_NO_TITLE = 100298;
constexpr u32 FLOAT_NO_START_MENU_ITEM = 17; // START_MENU_ITEMS
constexpr u32 FLOAT_CLASS_WIDTH_SIZABLE = 0x8, FLOAT_CLASS_HEIGHT_SIZABLE = 0x10;
constexpr u32 FLOAT_TEMPLATE_DIALOGS = 7;
// The window preference the merchant dialog (which has none of its own) and the party window save to.
constexpr u32 FLOAT_VENDOR_WINDOW_PREF = 92, FLOAT_PARTY_WINDOW_PREF = 72;
const FloatingDialogInfo &GmViewGetDialogInfo(u32 dialog);
// The procedure a row creates its frame with.
FrameProc GmViewDialogProc(u32 dialog);

// The panels of the floating dialogs that no other seam of the game view holds yet (the party, template
// and map windows are in g_gmViewPanelSeam). Each module registers its own with GmViewDialogAdd; a member
// left null shows GmViewPlaceholderProc.
struct GmViewDialogProcs {
    FrameProc agentCommanderProc, announcementProc, attribFrameProc, atnMainProc, deckBuilderProc, dyeProc,
        featBoardProc, friendsListProc, guildPanelProc, stylistProc, helpGuideProc, invProc, invAccountProc,
        invAggregateProc, invAuxProc, invEquipSetProc, invUpgradeProc, mercenaryRosterProc, npcProc,
        observeSelectProc, minionRosterProc, petCommanderProc, pvpItemCreateProc, questLogProc,
        invSalvageProc, scoreChartProc, selectMissionProc, skillCaptureProc, skillPlaceProc, skillTomeProc,
        tradeProc, vendorProc, voteProc;
    // The promotion and unlock notice (child 270; create parameter: the notice's data). It is no floating
    // dialog but comes from the same HUD module.
    FrameProc promotionProc;
    // Other panels the game view creates as its children: the book (child 10), the credits (children 2 and
    // 3), the score summary (child 100) and the completion screen (child 8).
    FrameProc bookProc, creditsProc, scoreSummaryProc, questCompleteProc;
    // Items of the view's frame queues: a hint (create parameter: GameMsgHint), a banner text (the message's
    // data) and an unlock blurb (GmViewUnlockBlurb, gmpanelmsg.h).
    FrameProc hintProc, notifyTextProc, unlockBlurbProc;
};
extern TSeam<GmViewDialogProcs> g_gmViewDialogSeam;
// Copies the current table, lets the caller set its members and registers the copy (kept until the
// process ends).
void GmViewDialogAdd(void (*set)(GmViewDialogProcs *procs));

// Placement: restore from (the width and height only when user-sizable, else the form's default) and save
// into a window preference.
void GmViewRestoreDialogWindow(u32 dialogFrame, u32 keepWidth, u32 keepHeight, u32 windowPref);
void GmViewSaveDialogWindow(u32 dialogFrame, u32 windowPref);
// UI_MSG_DIALOG_CLOSED: saves the placement of a dialog of the game view.
void GmViewOnDialogClosed(u32 frame, u32 dialogFrame);

// The dialog's frame (child code dialog + 18), or 0.
u32 DialogGetFrame(u32 frame, u32 dialog);
u32 GmViewShowDialog(u32 frame, u32 dialog, u32 show, void *param);
u32 GmViewToggleDialog(u32 frame, u32 dialog, void *param);
void GmViewCloseAllDialogs(u32 frame);
void GmViewCloseNpcDialogs(u32 frame);
// Map entry: reopens the dialogs whose stored open state says so.
void GmViewReopenDialogs(u32 frame);
// Key remap: titles and hot-key texts of the existing dialogs again.
void GmViewRefreshDialogTitles(u32 frame);
// The templates dialog of index 0..6.
u32 GmViewTemplateDialog(u32 templatesDialog);
// A child notification from a dialog (child codes 18..74); returns the answer.
i32 GmViewOnDialogNotify(u32 frame, u32 dialog, const FrameNotifyData &notify, void *out);
