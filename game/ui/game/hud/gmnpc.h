// The NPC interaction window "NPCInteract": what a character or a gadget says, a column of answers the player
// can pick (the server adds them one by one, links in the spoken text add more) and a row of buttons. The
// first answer picked is sent once; later picks do nothing. One kind of answer opens a web page first and is
// sent only when the page was opened.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Children of the window, of its page and of an entry.
enum : u32 {
    NPC_CHILD_NAME = 0,
    NPC_CHILD_BUTTON = 1, // every button has this code
    NPC_CHILD_VIEW = 2,
};
enum : u32 {
    NPC_PAGE_CHILD_TEXT = 0,
    NPC_PAGE_CHILD_ENTRY = 1, // entries the server added
    NPC_PAGE_CHILD_LINK = 2,  // entries made from the text's links
};
enum : u32 {
    NPC_ENTRY_CHILD_TEXT = 0,
    NPC_ENTRY_CHILD_ICON = 1,
    NPC_ENTRY_CHILD_SKILL = 2,
};

// The page's class message: answer (data: the answer), sent once.
constexpr u32 NPC_PAGE_MSG_ANSWER = FRAME_MSG_EX;
// The page's notifications to the window, and an entry's to the page (value2: const NpcInteractPick *).
enum : u32 {
    NPC_NOTIFY_CLOSE = FRAME_NOTIFY_EX,
    NPC_NOTIFY_ADD_BUTTON = FRAME_NOTIFY_EX + 1, // value2: const UiMsgNpcDialog *
    NPC_ENTRY_NOTIFY_PICK = FRAME_NOTIFY_EX,
};
struct NpcInteractPick {
    u32 kind, answer, extra;
};

// Entry kinds and answers with a meaning of their own.
constexpr u32 NPC_KIND_BUTTON = 12;
constexpr u32 NPC_KIND_SKILL = 27;
constexpr u32 NPC_KIND_WEB = 28;
constexpr u32 NPC_ANSWER_CLOSE = 128;
// The link entries' kinds by their answer: 127, 128 and 130 have their own; every other link is kind 11.
u32 NpcInteractLinkKind(u32 answer);
// The icon of an entry kind: 0 none, 1 the large list, 2 the small list, 3 the skill image; *index the image.
u32 NpcInteractIcon(u32 kind, u32 *index);

// The icon arts: 32 x 32 images of a 256 x 128 art, 16 x 16 of a 128 x 64 art; the entry backgrounds.
constexpr u32 NPC_ART_ICONS_LARGE = 144536;
constexpr u32 NPC_ART_ICONS_SMALL = 144537;
constexpr u32 NPC_ART_ENTRY_FOCUSED = 134698;
constexpr u32 NPC_ART_ENTRY = 134696;
// The text colour of the spoken text, and the widest an entry gets.
constexpr u32 NPC_TEXT_COLOR = 0xFFF0F0F0;
constexpr f32 NPC_ENTRY_MAX_WIDTH = 250;

// Create parameter of the window and its page: const UiMsgOpenNpcInteract * {mode (0 gadget, 1 character),
// agent, coded text}.
i32 NPCInteractProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 NpcInteractPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: const UiMsgNpcDialog * {kind, coded text, answer, extra}.
i32 NpcInteractEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
