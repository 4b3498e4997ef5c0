// Error frames: the error box, the question box and the connection-wait box, each a game panel holding a
// message box (or the login screens' wait dialog) and answering its parent.
#include "base/core/assert.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiseam.h"

#include <cstdio>

namespace {

// UiErrorShow routes by these codes: 14 opens the wait box, 104 the question box, and 227 the
// error box with its own styles.
constexpr u32 CODE_WAIT = 14, CODE_QUESTION = 104, CODE_LONG_ERROR = 227;
// 8352 is 8192 + 160, so code 227 adds STYLE_CHECK to the ordinary error styles.
constexpr u32 STYLES_ERROR = 160, STYLES_LONG_ERROR = 8352, STYLES_PLAIN = 128;
// Set on the error frame itself; ErrorBox::OnCreate tests them there and translates them into
// styles of the inner box.
constexpr u32 STYLE_LONG = 4096, STYLE_CHECK = 8192;
// The long variant is BOX_STYLES without the bit 0x80000.
constexpr u32 BOX_STYLES = 0x188000, BOX_STYLES_LONG = 0x108000, BOX_STYLE_CHECK = 0x400000;
constexpr u32 QUESTION_BOX_STYLES = 0x49000, WAIT_STYLES = 48;
constexpr u32 TEXT_WITH_CODE = 1240, TEXT_OK = 23, TEXT_CANCEL = 24;
constexpr u32 TEXT_NAME_TAKEN = 1273, TEXT_NAME_REFUSED = 1274, TEXT_NAME_INVALID = 1275;
// Answers to the parent.
constexpr u32 ANSWER_OK = 6, ANSWER_YES = 7;
// A link in the text opens a help page: link n → URL id.
constexpr u32 s_linkUrls[] = {0, 17, 8, 37, 13, 14, 16, 18, 11, 12};
// Comes up from the inner box. It shares the number 6 with ANSWER_OK, which goes the other way, to
// the parent.
constexpr u32 NOTIFY_LINK = 6;

// Puts text (parameter 10) and the code (parameter 8) into text 1240. The code is padded to three
// digits: 7 becomes "007", while 1240 stays "1240". A u32 has at most ten digits, so 16 characters
// hold it with its terminator.
const TextCoded *WithCode(const TextCoded *text, u32 code) {
    wchar digits[16];
    char narrow[16];
    snprintf(narrow, sizeof(narrow), "%03u", code);
    u32 i = 0;
    for (; narrow[i]; ++i) digits[i] = (wchar)narrow[i];
    digits[i] = 0;
    return TextEncode(TEXT_WITH_CODE, {TextParamCoded(10, text), TextParamText(8, digits)});
}

// Used after an answer: the parent's handler may already have destroyed the frame, or begun to,
// and then nothing is left to do here.
void DestroyIfAlive(u32 frameId) {
    if (FrameIsValid(frameId) && !FrameIsDestroying(frameId)) FrameDestroy(frameId);
}

class ErrorBox : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // The create message's data points to the create parameter, which Show filled with the
        // text pointer; hence the extra dereference.
        const TextCoded *text = *(const TextCoded **)data;
        u32 styles = FrameTestStyles(m_frameId, STYLE_LONG) ? BOX_STYLES_LONG : BOX_STYLES;
        if (FrameTestStyles(m_frameId, STYLE_CHECK)) styles |= BOX_STYLE_CHECK;
        m_box = UiBoxCreate(m_frameId, 0, styles, text);
        UiBoxSetText(m_box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childId != m_box) return;
        if (notify.notifyId == NOTIFY_LINK) {
            // Links 1 to 9 have a page, so link 1 opens URL 17; 0 and larger numbers are ignored.
            if (notify.value1 >= 1 && notify.value1 < arrsize(s_linkUrls)) UiLaunchUrl(s_linkUrls[notify.value1]);
        } else if (notify.notifyId == UI_BOX_NOTIFY_BUTTON_5) {
            // The id is copied because the parent may destroy this frame while handling the
            // answer; no member is read after that call.
            const u32 self = m_frameId;
            FrameNotifyParent(self, ANSWER_OK, 0, 0);
            DestroyIfAlive(self);
        }
    }
    u32 m_box = 0;
    bool m_activating = false;
};

// Answers 7 for button 5 and 6 for button 2, so ANSWER_OK is the cancel answer here, unlike in
// ErrorBox.
class QuestionBox : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        m_box = UiBoxCreate(m_frameId, 0, QUESTION_BOX_STYLES, *(const TextCoded **)data);
        UiBoxSetText(m_box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
        UiBoxSetText(m_box, UI_BOX_BUTTON_2, TextEncodeId(TEXT_CANCEL));
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childId != m_box) return;
        u32 answer;
        if (notify.notifyId == UI_BOX_NOTIFY_BUTTON_5)
            answer = ANSWER_YES;
        else if (notify.notifyId == UI_BOX_NOTIFY_BUTTON_2)
            answer = ANSWER_OK;
        else
            return;
        const u32 self = m_frameId;
        FrameNotifyParent(self, answer, 0, 0);
        DestroyIfAlive(self);
    }
    u32 m_box = 0;
};

// Hosts the account screens' wait dialog and closes itself on either of its two answers. It takes
// no text.
class WaitBox : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        m_wait = FrameCreate(m_frameId, WAIT_STYLES, 0, g_uiAccountSeam.Get()->uiConnectWaitProc, nullptr,
                             nullptr);
        FrameSubclass(m_wait, UiCtlDlgProc, 0);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childId != m_wait) return;
        u32 answer;
        // The numbers swap on the way up: the dialog's 6 reaches the parent as 7, and its 7 as 6.
        if (notify.notifyId == 6)
            answer = ANSWER_YES;
        else if (notify.notifyId == 7)
            answer = ANSWER_OK;
        else
            return;
        const u32 self = m_frameId;
        FrameNotifyParent(self, answer, 0, 0);
        DestroyIfAlive(self);
    }
    u32 m_wait = 0;
};

u32 Show(u32 parentId, u32 childCode, u32 styles, FrameProc proc, const TextCoded *text) {
    return FrameCreate(parentId, styles, childCode, proc, (void *)text, nullptr);
}

} // namespace

i32 UiErrorBoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ACTIVATE && data && hdr.param && *hdr.param) {
        // Activating the box activates its popup, this frame, again: once is enough.
        ErrorBox *self = UiCtlInstanceFromMsg<ErrorBox>(hdr);
        // m_box is 0 until OnCreate has run, so an earlier activation goes straight to the base
        // handling.
        if (self->m_box && !self->m_activating) {
            self->m_activating = true;
            FrameActivate(self->m_box);
            self->m_activating = false;
        }
    }
    return UiCtlInstanceFrameProc<ErrorBox>(hdr, data, out);
}

i32 UiErrorQuestionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<QuestionBox>(hdr, data, out);
}

i32 UiErrorWaitProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<WaitBox>(hdr, data, out);
}

// The wait box drops the text, and the question box shows it without a code; the remaining codes
// go through WithCode.
u32 UiErrorShow(u32 parentId, u32 childCode, const TextCoded *text, u32 code) {
    if (code == CODE_WAIT) return UiErrorShowWait(parentId, childCode);
    if (code == CODE_QUESTION) return Show(parentId, childCode, STYLES_ERROR, UiErrorQuestionProc, text);
    return Show(parentId, childCode, code == CODE_LONG_ERROR ? STYLES_LONG_ERROR : STYLES_ERROR, UiErrorBoxProc,
                WithCode(text, code));
}

u32 UiErrorShowCode(u32 parentId, u32 childCode, u32 code) {
    return UiErrorShow(parentId, childCode, UiErrorTextForCode(code), code);
}

u32 UiErrorShowFromEvent(u32 parentId, u32 childCode, u32 eventKind, const void *record) {
    u32 code = 0;
    const TextCoded *text = UiErrorTextFromEvent(eventKind, record, &code);
    return UiErrorShow(parentId, childCode, text, code);
}

// Unlike UiErrorShow, this appends the code for a question too, opens no wait box for 14, and uses
// the plain frame styles.
u32 UiErrorShowType(u32 parentId, u32 childCode, u32 code, const wchar *name) {
    const TextCoded *text;
    switch (code) {
    case 25: text = TextEncode(TEXT_NAME_TAKEN, {TextParamText(7, name)}); break;
    case 29: text = TextEncode(TEXT_NAME_REFUSED, {TextParamText(7, name)}); break;
    case 31: text = TextEncode(TEXT_NAME_INVALID, {TextParamText(7, name)}); break;
    default: text = UiErrorTextForCode(code); break;
    }
    text = WithCode(text, code);
    return Show(parentId, childCode, STYLES_PLAIN, code == CODE_QUESTION ? UiErrorQuestionProc : UiErrorBoxProc, text);
}

// Shows the text as given, with no code appended. 4256 is 4096 + 160, STYLE_LONG on the error
// styles; with the check style as well it becomes 12448.
u32 UiErrorShowText(u32 parentId, u32 childCode, const TextCoded *text, u32 longText, u32 withCheck) {
    u32 styles = longText ? 4256 : STYLES_ERROR;
    if (withCheck) styles |= STYLE_CHECK;
    return Show(parentId, childCode, styles, UiErrorBoxProc, text);
}

u32 UiErrorShowWait(u32 parentId, u32 childCode) {
    return Show(parentId, childCode, STYLES_PLAIN, UiErrorWaitProc, nullptr);
}
