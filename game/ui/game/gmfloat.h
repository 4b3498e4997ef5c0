// The floating dialogs of the game view: one fixed table of 57 windows that keep their place and open state
// in the window preferences and are reopened on map entry.
#pragma once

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
