// The message dialog: the engine's message box. A popup dialog frame showing a marked-up message text in
// a scroll view, an optional icon from the shared dialog image list, one to three buttons and an optional
// check box. A click on a button or on a link of the text is told to the parent, after which the dialog
// destroys itself unless DLG_MSG_STYLE_KEEP_OPEN is set; the parent can still read the check box in its
// handler. Skins answer DLG_MSG_QUERY_SKIN with the procedures pushed on the buttons and the view.
#pragma once

#include "engine/controls/ctlimg.h"
#include "engine/event/event.h"

constexpr u32 DLG_MSG_STYLE_BTN_2 = 0x1000;
constexpr u32 DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr u32 DLG_MSG_STYLE_BTN_4 = 0x4000;
constexpr u32 DLG_MSG_STYLE_BTN_5 = 0x8000;
constexpr u32 DLG_MSG_STYLE_BTN_6 = 0x10000;
constexpr u32 DLG_MSG_STYLE_ICON_2 = 0x20000;
constexpr u32 DLG_MSG_STYLE_ICON_1 = 0x40000;
constexpr u32 DLG_MSG_STYLE_ICON_0 = 0x80000;
constexpr u32 DLG_MSG_STYLE_KEEP_OPEN = 0x100000;
constexpr u32 DLG_MSG_STYLE_WIDE = 0x400000;

// Child codes.
enum : u32 {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_VIEW = 1, // a scroll view whose page is the marked-up message text
    DLG_MSG_CHILD_BTN_2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN_4 = 4,
    DLG_MSG_CHILD_BTN_5 = 5,
    DLG_MSG_CHILD_BTN_6 = 6,
};

// Notifications to the parent; all but DLG_MSG_NOTIFY_CHECK close the dialog afterwards.
enum : u32 {
    DLG_MSG_NOTIFY_LINK = 6, // value1: the clicked link's value
    DLG_MSG_NOTIFY_BTN_2 = 7,
    DLG_MSG_NOTIFY_CHECK = 8, // value1: 1 checked, 0 unchecked
    DLG_MSG_NOTIFY_BTN_4 = 9,
    DLG_MSG_NOTIFY_BTN_5 = 10,
    DLG_MSG_NOTIFY_BTN_6 = 11,
};

// Class messages. DLG_MSG_QUERY_SKIN is sent by the dialog to its own frame after creation, the answer
// zero-filled first; the dialog itself leaves it unanswered.
enum : u32 {
    DLG_MSG_QUERY_SKIN = 70,     // out: DlgMsgSkin
    DLG_MSG_IS_CHECKED = 71,     // out: u32
    DLG_MSG_SET_TEXT = 72,       // data: coded text
    DLG_MSG_SET_BTN_2_TEXT = 73, // data: coded caption
    DLG_MSG_SET_CHECKED = 74,    // data: flag
    DLG_MSG_SET_CHECK_TEXT = 75, // data: coded caption
    DLG_MSG_SET_BTN_4_TEXT = 76, // data: coded caption
    DLG_MSG_SET_BTN_5_TEXT = 77, // data: coded caption
    DLG_MSG_SET_BTN_6_TEXT = 78, // data: coded caption
    DLG_MSG_SET_IMAGE = 79,      // data: const CtlImgSetImageData *
};
struct DlgMsgSkin {
    FrameProc buttonProc; // pushed on every button and on the check box
    FrameProc viewProc;   // pushed on the message view
};

// Create parameter: the coded message text, or null.
i32 DlgMsgProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 DlgMsgIsChecked(u32 frameId);
void DlgMsgSetChecked(u32 frameId, u32 checked);
void DlgMsgSetText(u32 frameId, const wchar *codedText);
// The caption of a button or of the check box, by child code; nothing for a child that does not exist.
void DlgMsgSetButtonText(u32 frameId, u32 childCode, const wchar *codedText);
void DlgMsgSetImage(u32 frameId, const CtlImgSetImageData &image);

// The image list of every message dialog's icon: a new reference replaces the previous one, released
// by DlgMsgReleaseImageList when the event context shuts down.
void DlgMsgSetImageList(HFrameImageList imageList);
void DlgMsgReleaseImageList(const EventInfo *info, const void *data);
