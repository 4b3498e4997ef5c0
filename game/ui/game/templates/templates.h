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

// The template list: the folder browser of one template type that the load, save and manage dialogs embed
// (no create parameter; class messages below). Its entries' codes are directory id x 2 for folders (0 the
// parent folder) and template id x 2 + 1 for templates.
i32 TemplatesListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesListEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
// A template's summary as a tooltip (create parameter: TemplatesTipCreate) and the wait frame shown while a
// type's store loads (create parameter: TemplatesWaitCreate).
i32 TemplatesTipProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesWaitProc(const FrameMsgHdr &hdr, void *data, void *out);
struct TemplatesTipCreate {
    u32 templateId, agentId;
};
struct TemplatesWaitCreate {
    u32 templateType, waitType;
};
constexpr u32 TEMPLATES_WAIT_TYPES = 1;
enum : u32 {
    TEMPLATES_LIST_MSG_GET_FOLDER = 70,    // out: wchar[ACCOUNT_TEMPLATE_PATH_CHARS]
    TEMPLATES_LIST_MSG_GET_SELECTION = 71, // out: TemplatesListSelection ({0, 1} when nothing is selected)
    TEMPLATES_LIST_MSG_ENTER = 72,         // enters the selected folder
    TEMPLATES_LIST_MSG_REFRESH = 73,       // reloads the type's store and rebuilds
    TEMPLATES_LIST_MSG_SELECT = 74,        // data: const TemplatesListSelection *
    TEMPLATES_LIST_MSG_AGENT = 75,         // data: the target agent (0: none)
    TEMPLATES_LIST_MSG_TYPE = 76,          // data: the template type (2: none)
};
// Notifications of the list: 6 the folder changed (value 0) or a template lost the selection (its id); 7 a
// template was activated (its entry code); 8 an entry was selected (value2: const TemplatesListSelection *).
enum : u32 {
    TEMPLATES_LIST_NOTIFY_CHANGED = 6,
    TEMPLATES_LIST_NOTIFY_ACTIVATED = 7,
    TEMPLATES_LIST_NOTIFY_SELECTED = 8,
};
struct TemplatesListSelection {
    u32 id, isTemplate;
};

// The template summary: what a skill or equipment template holds, marked where it does not fit the target
// agent; with the code-button style it offers the template's code dialog.
i32 TemplatesSummaryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesSummarySkillProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesSummaryEquipProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;
constexpr u32 TEMPLATES_SUMMARY_STYLE_TIP = 0x2000;
enum : u32 {
    TEMPLATES_SUMMARY_MSG_CAPTION = 70,  // data: coded text or null
    TEMPLATES_SUMMARY_MSG_NAME = 71,     // data: wide string
    TEMPLATES_SUMMARY_MSG_AGENT = 72,    // data: the target agent
    TEMPLATES_SUMMARY_MSG_EQUIP = 73,    // data: const AccountTemplateEquipData *
    TEMPLATES_SUMMARY_MSG_TEMPLATE = 74, // data: a stored template's id, or 0
    TEMPLATES_SUMMARY_MSG_SKILLS = 75,   // data: const AccountTemplateSkillData *
};
enum : u32 {
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILLS = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_CAPTION = 5,
};
// The children of the skill summary: the eight skill images (0-7), the attribute line and the professions.
enum : u32 {
    TEMPLATES_SKILLS_CHILD_ATTRIBUTES = 9,
    TEMPLATES_SKILLS_CHILD_PROFESSIONS = 10,
};

// The dialogs the game view opens: load (create parameter UiMsgOpenTemplates), save
// (UiMsgOpenTemplatesSave), manage (the initial type by value) and code (UiMsgOpenTemplatesCode).
i32 TemplatesLoadProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesSaveProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesManageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesManagePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesRenameProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesCodeProc(const FrameMsgHdr &hdr, void *data, void *out);
// The dialogs' children.
enum : u32 {
    TEMPLATES_LOAD_CLOSE = 0,
    TEMPLATES_LOAD_LOAD = 1,
    TEMPLATES_LOAD_ENTER = 2,
    TEMPLATES_LOAD_REFRESH = 3,
    TEMPLATES_LOAD_LIST = 4,
    TEMPLATES_LOAD_SUMMARY = 5,
    TEMPLATES_LOAD_GONE = 6,
};
enum : u32 {
    TEMPLATES_SAVE_CLOSE = 0,
    TEMPLATES_SAVE_ENTER = 1,
    TEMPLATES_SAVE_SAVE = 2,
    TEMPLATES_SAVE_REFRESH = 3,
    TEMPLATES_SAVE_NAME = 4,
    TEMPLATES_SAVE_LIST = 5,
    TEMPLATES_SAVE_SUMMARY = 6,
    TEMPLATES_SAVE_GONE = 7,
    TEMPLATES_SAVE_LABEL = 8,
};
enum : u32 {
    TEMPLATES_MANAGE_PAGES = 0,
    TEMPLATES_PAGE_CLOSE = 0,
    TEMPLATES_PAGE_DELETE = 1,
    TEMPLATES_PAGE_ENTER = 2,
    TEMPLATES_PAGE_REFRESH = 3,
    TEMPLATES_PAGE_RENAME = 4,
    TEMPLATES_PAGE_LIST = 5,
    TEMPLATES_PAGE_RENAME_DIALOG = 6,
    TEMPLATES_RENAME_CANCEL = 0,
    TEMPLATES_RENAME_RENAME = 1,
    TEMPLATES_RENAME_NAME = 2,
    TEMPLATES_RENAME_LABEL = 3,
};
enum : u32 {
    TEMPLATES_CODE_CLOSE = 0,
    TEMPLATES_CODE_APPLY = 1,
    TEMPLATES_CODE_SAVE = 2,
    TEMPLATES_CODE_INSERT = 3,
    TEMPLATES_CODE_CODE = 4,
    TEMPLATES_CODE_NAME = 5,
    TEMPLATES_CODE_SUMMARY = 6,
    TEMPLATES_CODE_CODE_LABEL = 8,
    TEMPLATES_CODE_NAME_LABEL = 9,
};
// The chat channel the dialogs write their outcomes to.
constexpr u32 TEMPLATES_CHAT_CHANNEL = 10;

// The storage menu ("SaveLoad" of the equipment panel, the deck builder's): a drop menu of load, save,
// manage and code for one template type and one agent; its button and entries' art.
i32 TemplatesStorageMenuProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 TemplatesStorageMenuDrawProc(const FrameMsgHdr &hdr, void *data, void *out);
enum : u32 {
    TEMPLATES_MENU_MSG_AGENT = 70, // data: the agent (0: none)
    TEMPLATES_MENU_MSG_TYPE = 71,  // data: the template type (0 skills, 1 equipment, 2 none)
};
