/*
 * Shows a picture, the target's name, six reason buttons, a description and the Cancel and Vote
 * buttons. The chosen reason lives in a preference, not in the dialog: a click on a reason stores
 * it, and SelectRemembered then sets the checks and the description from the stored value. The
 * Vote object holds only the frame id and a copy of the name, made on create and deleted on
 * destroy. The image list is shared by the class, so class registration must come before the first
 * dialog.
 */
#include "game/ui/game/hud/gmvote.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

// A row's index is both the button's place and its child code, while reason is the number stored
// and sent.
struct Reason {
    u32 reason, buttonText, descriptionText;
};
// Button order differs from reason numbers: button 0 is reason 2 and button 5 is the leech reason,
// 3. Each reason may appear once only, since VoteReasonButton takes the first match.
constexpr Reason s_reasons[CHAR_VOTES] = {
    {2, 77613, 77614}, {1, 77610, 77611}, {4, 77617, 77618},
    {0, 77608, 77609}, {5, 83740, 83741}, {CHAR_VOTE_LEECH, 77615, 77616},
};
// Must stay the index of the CHAR_VOTE_LEECH row in s_reasons.
constexpr u32 LEECH_BUTTON = 5;
constexpr u32 TEXT_NAME_LINE = 77607, TEXT_CANCEL = 24, TEXT_VOTE = 77606, TEXT_NO_LEECH = 77612;
constexpr u32 STYLE_RADIO = 0x40300, STYLE_TEXT = 0x300, STYLE_CANCEL = 0x22300, STYLE_VOTE = 0x20300;
constexpr u32 BTN_SUBCLASS_FLAGS = 2;
constexpr u32 PICTURE_IMAGE = 1;
constexpr float MIN_WIDTH = 450, PICTURE_WIDTH = 56, MIN_DESCRIPTION = 80;

// Made in FRAME_MSG_CLASS_REGISTER and closed in FRAME_MSG_CLASS_UNREGISTER; the dialogs only
// borrow it.
HFrameImageList s_imageList;

struct Vote {
    u32 frameId;
    TArray<wchar> name{128}; // with its terminator
};

// The frame's parameter slot is filled by OnCreate and emptied on destroy; a call outside that
// span asserts.
Vote *Instance(const FrameMsgHdr &hdr) {
    Vote *vote = hdr.param ? (Vote *)*hdr.param : nullptr;
    ASSERTMSG(vote, "ptr");
    return vote;
}

u32 StoredReason() {
    return PrefGetValue(PREF_VALUE_VOTE);
}

// Checks the button of the stored reason and shows its description. A reason the dialog does not offer
// (the leech reason when not allowed, or a value no button has, as a file may hold) falls back to reason 2.
void SelectRemembered(u32 frameId) {
    u32 button = VoteReasonButton(StoredReason());
    // CHAR_VOTES is one past the last button and means that no row has this reason.
    if (button == CHAR_VOTES) {
        LogPrintfA(2, "Vote: stored reason %u is none of the reasons", StoredReason());
        button = VoteReasonButton(VOTE_DEFAULT_REASON);
    } else if (!FrameIsEnabled(FrameGetChild(frameId, button))) {
        // OnCreate disables no button but the leech one, so a disabled button here must be that
        // one.
        ASSERTMSG(s_reasons[button].reason == CHAR_VOTE_LEECH, "reason == CHAR_VOTE_LEECH");
        button = VoteReasonButton(VOTE_DEFAULT_REASON);
    }
    // All buttons get the message, checked or not, so exactly one ends up checked whatever the
    // state was before.
    for (u32 b = 0; b < CHAR_VOTES; ++b)
        FrameSendMessage(FrameGetChild(frameId, b), CTL_BTN_MSG_SET_CHECKED,
                         (void *)(unsigned_ptr)(b == button), nullptr);
    CtlTextMlSetCodedText(FrameGetChild(frameId, VOTE_CHILD_DESCRIPTION),
                          TextEncodeId(s_reasons[button].descriptionText));
}

u32 MakeButton(u32 frameId, u32 style, u32 code, u32 text) {
    const u32 id = FrameCreate(frameId, style, code, UiCtlBtnProc, (void *)TextEncodeId(text), nullptr);
    return id;
}

// The children must exist before SelectRemembered, which reaches them by code, and the leech
// button must be disabled before it, because it tests whether the button is enabled.
void OnCreate(const FrameMsgHdr &hdr, const GameMsgOpenVote *create) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(create && create->name, "create.name");
    Vote *vote = new Vote{hdr.frameId};
    *hdr.param = vote;
    u32 chars = 0;
    while (create->name[chars]) ++chars;
    // The count includes the terminator: a name of 3 characters copies 4. Send relies on this when
    // it subtracts 1.
    vote->name.Copy(create->name, chars + 1);

    CtlImageListImage picture{s_imageList, PICTURE_IMAGE};
    FrameCreate(hdr.frameId, 0, VOTE_CHILD_PICTURE, CtlImageListProc, &picture, nullptr);
    FrameCreate(hdr.frameId, STYLE_TEXT, VOTE_CHILD_NAME, CtlTextMlProc,
                (void *)TextEncode(TEXT_NAME_LINE, {TextParamText(TEXT_PARAM_STR1, vote->name.Ptr())}),
                nullptr);
    // The loop index becomes the child code, which OnNotify uses to find the row of a clicked
    // button.
    for (u32 b = 0; b < CHAR_VOTES; ++b) MakeButton(hdr.frameId, STYLE_RADIO, b, s_reasons[b].buttonText);
    FrameCreate(hdr.frameId, STYLE_TEXT, VOTE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
    for (u32 code : {VOTE_CHILD_CANCEL, VOTE_CHILD_VOTE}) {
        const u32 id = MakeButton(hdr.frameId, code == VOTE_CHILD_CANCEL ? STYLE_CANCEL : STYLE_VOTE, code,
                                  code == VOTE_CHILD_CANCEL ? TEXT_CANCEL : TEXT_VOTE);
        FrameSubclass(id, UiCtlBtnProc, BTN_SUBCLASS_FLAGS);
    }
    // A value of 0 means that the leech reason is not offered: its button stays visible but
    // disabled, with a tip.
    if (!create->value) {
        const u32 leech = FrameGetChild(hdr.frameId, LEECH_BUTTON);
        FrameEnable(leech, 0);
        const TextCoded *tip = TextEncodeId(TEXT_NO_LEECH);
        // The tip data is sized in bytes and includes the terminator.
        FrameSetTip(leech, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
        FrameSetTipPlacement(leech, 10, 5, {0, 0});
    }
    SelectRemembered(hdr.frameId);
}

void Send(const Vote &vote) {
    const u32 reason = StoredReason() < CHAR_VOTES ? StoredReason() : VOTE_DEFAULT_REASON;
    wchar name[VOTE_NAME_CHARS];
    // Keeps one place for the terminator: a stored name of 40 characters has a count of 41, and
    // min(40, 31) copies 31. The count is at least 1, so the subtraction cannot wrap.
    const u32 chars = std::min(vote.name.Count() - 1, VOTE_NAME_CHARS - 1);
    for (u32 i = 0; i < chars; ++i) name[i] = vote.name[i];
    name[chars] = 0;
    g_gameCharCliSeam.Get()->charCliSendVote(name, reason);
}

void OnNotify(const FrameMsgHdr &hdr, const FrameNotifyData &notify) {
    if (notify.notifyId != FRAME_NOTIFY_EX) return;
    if (notify.childCode < CHAR_VOTES) {
        // The preference is written first, because SelectRemembered reads the choice back from it.
        PrefSetValue(PREF_VALUE_VOTE, s_reasons[notify.childCode].reason);
        SelectRemembered(hdr.frameId);
    } else if (notify.childCode == VOTE_CHILD_CANCEL) {
        FrameDestroy(hdr.frameId);
    } else if (notify.childCode == VOTE_CHILD_VOTE) {
        // The vote goes out before the frame is destroyed, since destroying it deletes the Vote
        // that holds the name.
        Send(*Instance(hdr));
        FrameDestroy(hdr.frameId);
    }
}

void Place(u32 frameId, u32 code, u32 flags, FrameRect *margins) {
    if (const u32 child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, flags, margins, nullptr);
}

void OnSize(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    const float t = FrameGetTextHeight(hdr.frameId);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    FrameMarginsInset(t, 0x4, &margins);
    Place(hdr.frameId, VOTE_CHILD_PICTURE, 0x86, &margins);
    // The text column and the bottom buttons each start from a copy of what the picture left, so
    // placing one does not use up the space of the other.
    FrameRect column = margins;
    Place(hdr.frameId, VOTE_CHILD_NAME, 0x130, &column);
    for (u32 b = 0; b < CHAR_VOTES; ++b) {
        FrameMarginsInset(t / 2, 0x10, &column);
        Place(hdr.frameId, b, 0x130, &column);
    }
    FrameMarginsInset(t / 2, 0x10, &column);
    Place(hdr.frameId, VOTE_CHILD_DESCRIPTION, 0x130, &column);
    FrameRect bottom = margins;
    Place(hdr.frameId, VOTE_CHILD_CANCEL, 0x89, &bottom);
    // Cancel has already taken its space; half a text height then separates it from Vote.
    FrameMarginsInset(t / 2, 0x8, &bottom);
    Place(hdr.frameId, VOTE_CHILD_VOTE, 0x89, &bottom);
}

void OnMeasure(const FrameMsgHdr &hdr, const FrameMsgMeasure &measure) {
    const float t = FrameGetTextHeight(hdr.frameId);
    auto natural = [&](u32 code) { return FrameMeasureUnbounded(FrameGetChild(hdr.frameId, code)); };
    float widest = 0;
    for (u32 b = 0; b < CHAR_VOTES; ++b) widest = std::max(widest, natural(b).x);
    const float buttons = natural(VOTE_CHILD_CANCEL).x + natural(VOTE_CHILD_VOTE).x + t / 2;
    // Example with a text height of 16: a widest reason of 200 gives 232, the minimum 450 wins,
    // and 8 + 56 are added for 514. A widest reason of 500 gives 532 and so 596.
    const float w = std::max({MIN_WIDTH, widest + 2 * t, buttons}) + t / 2 + PICTURE_WIDTH;
    auto at = [&](u32 code) { return FrameMeasure(FrameGetChild(hdr.frameId, code), {w, 0}).y; };
    // The description counts as at least 80 high, so changing between reasons with short texts
    // does not change the height.
    float h = at(VOTE_CHILD_NAME) + std::max(at(VOTE_CHILD_DESCRIPTION), MIN_DESCRIPTION) +
              at(VOTE_CHILD_VOTE) + 5 * t;
    for (u32 b = 0; b < CHAR_VOTES; ++b) h += at(b);
    *measure.size = {w, h};
}

} // namespace

// Inverse of VoteReasonButton: button 5 gives reason 3 and back. Both return CHAR_VOTES for a
// value outside the table.
u32 VoteButtonReason(u32 button) {
    return button < CHAR_VOTES ? s_reasons[button].reason : CHAR_VOTES;
}

u32 VoteReasonButton(u32 reason) {
    for (u32 b = 0; b < CHAR_VOTES; ++b)
        if (s_reasons[b].reason == reason) return b;
    return CHAR_VOTES;
}

i32 VoteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = FrameImageListCreateFromArt(19, 7, 18, {64, 64}, {256, 64}, UiArtFile(VOTE_ART), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const GameMsgOpenVote **)data); break;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: OnNotify(hdr, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: OnSize(hdr, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: {
        // The base class runs first and its result is returned, but OnMeasure then overwrites the
        // size.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        OnMeasure(hdr, *(const FrameMsgMeasure *)data);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
