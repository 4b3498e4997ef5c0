// The build-template panels of the game view: the template storage menu that panels editing a build host,
// and TemplatesRegister, which puts the procedures into the game view's panel seam
// (game/ui/game/gmviewseam.h). The rules the panels share are in templateshelpers.h.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/uimsg.h"

// The template dialogs' UI messages, which the game view carries out: close the dialog of a kind (the kind
// as the data: 0 equipment code, 1 skill code, 2 equipment load, 3 skill load, 4 manage, 5 equipment save,
// 6 skill save), whether the dialog of a kind is shown (the kind as the data; out u32), open the load, manage
// and save dialogs. The code dialog opens on UI_MSG_OPEN_TEMPLATES_CODE (game/ui/uimsg.h) with the target
// agent in its first word.
constexpr u32 UI_MSG_OPEN_TEMPLATES_DIALOG = 0x100001B4;
constexpr u32 UI_MSG_QUERY_TEMPLATES_DIALOG = 0x100001B5;
constexpr u32 UI_MSG_OPEN_TEMPLATES_LOAD = 0x100001B6;   // UiMsgOpenTemplates
constexpr u32 UI_MSG_OPEN_TEMPLATES_MANAGE = 0x100001B7; // UiMsgOpenTemplates (type only)
constexpr u32 UI_MSG_OPEN_TEMPLATES_SAVE = 0x100001B8;   // UiMsgOpenTemplatesSave
constexpr u32 UI_TEMPLATES_DIALOGS = 7;
struct UiMsgOpenTemplates {
    u32 templateType; // 0 skills, 1 equipment, 2 none
    u32 agentId;
};
// The save dialog's record: the type, the source agent (0: none) and, without a source, the template's 35
// (skills) or 50 (equipment) words inline.
struct UiMsgOpenTemplatesSave {
    u32 templateType;
    u32 agentId;
    u32 data[50];
};

void TemplatesRegister();

// The storage menu ("SaveLoad" of the equipment panel, the deck builder's): a drop menu of load, save,
// manage and code for one template type and one agent; its button and entries' art.
i32 TemplatesStorageMenuProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesStorageMenuDrawProc(const FrameMsgHdr &hdr, void *data, void *out);
enum : u32 {
    TEMPLATES_MENU_MSG_AGENT = 70, // data: the agent (0: none)
    TEMPLATES_MENU_MSG_TYPE = 71,  // data: the template type (0 skills, 1 equipment, 2 none)
};
