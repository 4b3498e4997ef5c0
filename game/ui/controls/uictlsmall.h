// Small composite controls the game's panels reuse: a labelled edit box, a collapsible group header, a
// bullet point, a text that fades while the gamepad works in a neighbouring control, a group that brightens
// while the gamepad focus is inside it, a name-and-value stat line, a divider line and an animated
// selection frame.
#pragma once

#include "base/core/types.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Labelled edit box. Create parameter: UiCtlLabeledEditParam (the edit box gets styles | 0x300). The edit
// box's class messages (CTL_EDIT_MSG_*) go to the edit box and answer its answer.
enum : u32 {
    UI_LABELED_EDIT_MSG_GET_LABEL_SIZE = 82,  // out: two words, the float bits of width and height
    UI_LABELED_EDIT_MSG_SET_LABEL_COLOR = 83, // data: const u32 * ARGB
};
struct UiCtlLabeledEditParam {
    u32 editStyles;
    const TextCoded *label;
};
constexpr u32 UI_LABELED_EDIT_CHILD_EDIT = 0;
constexpr u32 UI_LABELED_EDIT_CHILD_LABEL = 1;
i32 UiCtlLabeledEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlLabeledEditInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);

// Group header. Create parameter: the coded caption. Styles: 0x1000 no expand button (the name only, not
// to be opened by the user), 0x2000 the name lets the mouse through. Notifications: 6 with 1 or 0 when the
// user opened or closed it; 7 with the decoding parameter when the caption was decoded.
enum : u32 {
    UI_GROUP_HEADER_MSG_IS_OPEN = 70,     // out: u32
    UI_GROUP_HEADER_MSG_GET_NAME = 71,    // out: TArray<wchar> *, the decoded name
    UI_GROUP_HEADER_MSG_SET_OPEN = 72,    // data: flag
    UI_GROUP_HEADER_MSG_SET_CAPTION = 73, // data: coded text
};
constexpr u32 UI_GROUP_HEADER_STYLE_FIXED = 0x1000;
constexpr u32 UI_GROUP_HEADER_STYLE_NAME_TRANSPARENT = 0x2000;
constexpr u32 UI_GROUP_HEADER_CHILD_OPEN = 0;
constexpr u32 UI_GROUP_HEADER_CHILD_NAME = 1;
i32 UiCtlGroupHeaderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlGroupHeaderInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);

// Bullet point: UI_BULLET_MSG_SET (flag) shows the set image (0) or the clear one (1).
constexpr u32 UI_BULLET_MSG_SET = 74;
i32 UiCtlBulletProc(const FrameMsgHdr &hdr, void *data, void *out);

// A text label that fades to 0.2 while the gamepad focus is inside the watched sibling.
// UI_TEXT_SHY_MSG_WATCH: the watched sibling's child code, or -1 for none.
constexpr u32 UI_TEXT_SHY_MSG_WATCH = 78;
i32 UiCtlTextShyProc(const FrameMsgHdr &hdr, void *data, void *out);

// A group at opacity 0.7 that brightens to 1 while the gamepad focus is inside it. The owner adds its
// children to the group's layout (UiCtlFocusFadeGetLayout), which places them when the group is sized.
constexpr u32 UI_FOCUS_FADE_MSG_GET_LAYOUT = 0x7ffffffe; // out: Ui::CLayout *
i32 UiCtlFocusFadeProc(const FrameMsgHdr &hdr, void *data, void *out);
Ui::CLayout *UiCtlFocusFadeGetLayout(u32 frameId);

// Stat line: a name at the left and a value at the right.
enum : u32 {
    UI_STAT_MSG_SET_NAME = 70,   // data: coded text
    UI_STAT_MSG_SET_VALUE = 71,  // data: coded text
    UI_STAT_MSG_SET_NUMBER = 72, // data: i32, shown as the value
};
constexpr u32 UI_STAT_CHILD_NAME = 0;
constexpr u32 UI_STAT_CHILD_VALUE = 1;
i32 UiCtlStatProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlStatLabelProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlStatHighlightProc(const FrameMsgHdr &hdr, void *data, void *out);

// Divider line, mouse-transparent. Styles: 0x4000 vertical; 0x2000 ornamental; 0x1000 the other plain art.
constexpr u32 UI_BORDER_STYLE_PLAIN_ALT = 0x1000;
constexpr u32 UI_BORDER_STYLE_ORNAMENTAL = 0x2000;
constexpr u32 UI_BORDER_STYLE_VERTICAL = 0x4000;
i32 UiCtlBorderProc(const FrameMsgHdr &hdr, void *data, void *out);

// Animated selection frame: two textured rings scrolling round the frame. Style 0x1000: thin and slow.
constexpr u32 UI_ANIM_SELECTION_STYLE_THIN = 0x1000;
i32 UiCtlAnimSelectionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlAnimSelectionInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
