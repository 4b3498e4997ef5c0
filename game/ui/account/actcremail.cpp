// The e-mail panel of account creation: the address and the password, each typed twice, with a row per
// rule that shows whether the entries pass it.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"
#include "net/gamelib/gmlogin.h"
#include "net/gamelib/gmname.h"

// Fills one result per rule, in the order of s_rules. Each confirmation rule also requires the
// rule before it, so two identical copies of an invalid address fail both rule 0 and rule 1, and a
// short password typed twice fails rules 2 and 3.
void ActCrEmailEvaluate(const wchar *email, const wchar *emailVerify, const wchar *password,
                        const wchar *passwordVerify, bool valid[ACT_CR_EMAIL_RULES]) {
    // The address is checked lower-cased; the confirmation must equal it as typed.
    wchar checked[ACT_CR_EMAIL_CHARS];
    // Works on a copy, because the validation writes its output into the same buffer and rule 1
    // still needs the address as the user typed it.
    StrCopy(checked, email, ACT_CR_EMAIL_CHARS);
    StrLower(checked, ACT_CR_EMAIL_CHARS);
    valid[0] = GmEmailValidate(checked, checked, ACT_CR_EMAIL_CHARS, 0) == EMAIL_RESULT_OK;
    valid[1] = valid[0] && !StrCmp(email, emailVerify);
    valid[2] = GmPasswordIsLongEnough(password);
    valid[3] = valid[2] && !StrCmp(password, passwordVerify);
}

namespace {

enum : u32 {
    CHILD_EXPLAIN = 0,
    CHILD_POLICY = 1,
    CHILD_AGE = 2,
    CHILD_EMAIL_TEXT = 3,
    CHILD_EMAIL = 4,
    CHILD_EMAIL_VERIFY_TEXT = 5,
    CHILD_EMAIL_VERIFY = 6,
    CHILD_PASSWORD_TEXT = 7,
    CHILD_PASSWORD = 8,
    CHILD_PASSWORD_VERIFY_TEXT = 9,
    CHILD_PASSWORD_VERIFY = 10,
    CHILD_BORDER = 11,
    // Codes 12 to 16 leave room for five rules before the texts begin at 17; a sixth would collide
    // with them.
    CHILD_RULE_IMAGE = 12, // + the rule
    CHILD_RULE_TEXT = 17,  // + the rule
};
constexpr u32 ART_RULE_MARKS = 157942;
constexpr u32 IMAGE_VALID = 1, IMAGE_INVALID = 3;
// Shared by all instances of the panel: made when the class is registered, before a panel can need
// it, and closed when the class is unregistered.
HFrameImageList s_ruleImages;

// One row per rule, in the same order as the valid array and RuleText. The edit is where the focus
// goes when the rule's text reports notification 5.
struct Rule {
    const wchar *textName, *imageName;
    u32 edit;
};
const Rule s_rules[ACT_CR_EMAIL_RULES] = {
    {u"ErrorEmail", u"ErrorEmailImg", CHILD_EMAIL},
    {u"ErrorEmailVerify", u"ErrorEmailVerifyImg", CHILD_EMAIL_VERIFY},
    {u"ErrorPassword", u"ErrorPasswordImg", CHILD_PASSWORD},
    {u"ErrorPasswordVerify", u"ErrorPasswordVerifyImg", CHILD_PASSWORD_VERIFY},
};
// Only the number shown in the rule's text. The test itself is GmPasswordIsLongEnough, so the two
// have to agree.
constexpr u32 PASSWORD_MIN_CHARS = 7;

const TextCoded *RuleText(u32 rule) {
    switch (rule) {
    case 0: return TextEncodeId(52);
    case 1: return TextEncodeId(129);
    case 2: return TextEncode(297, {TextParamNumber(1, PASSWORD_MIN_CHARS)});
    default: return TextEncodeId(53);
    }
}

u32 Label(u32 parent, u32 code, const TextCoded *text, const wchar *name) {
    return FrameCreate(parent, 0, code, CtlTextProc, (void *)text, name);
}
// The limit is sent with one added for the terminator. Callers pass a buffer size less one, so the
// message carries exactly the size of the buffers that Evaluate reads into.
u32 Edit(u32 parent, u32 styles, u32 code, u32 maxChars, const wchar *name) {
    const u32 id = FrameCreate(parent, styles, code, UiCtlEditProc, nullptr, name);
    FrameSendMessage(id, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(maxChars + 1), nullptr);
    return id;
}

// Each change in one of the four edits runs Evaluate, which redraws the rule marks and tells the
// parent whether everything passes. The panel stores no entries of its own; the edits hold them
// until the credentials message reads them.
class CrEmail : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 f = m_frameId;
        FrameSetTextStyle(Label(f, CHILD_POLICY, TextEncodeId(54), u"EmailPolicyText"), 8);
        FrameSetTextStyle(Label(f, CHILD_AGE, TextEncodeId(79267), u"EmailAgeText"), 8);
        Label(f, CHILD_EXPLAIN, TextEncodeId(31429), u"EmailExplain");
        Label(f, CHILD_EMAIL_TEXT, TextEncodeId(55), u"EmailText");
        const u32 border = FrameCreate(f, 0, CHILD_BORDER, CtlDefProc, nullptr, u"Border");
        FrameSubclass(border, UiCtlHighlightProc, UI_HIGHLIGHT_ART_10);
        FrameSetMouseFlags(border, 0, ~0u);
        FrameSetLayer(border, -1);
        Edit(f, 0, CHILD_EMAIL, ACT_CR_EMAIL_CHARS - 1, u"EmailEdit");
        Label(f, CHILD_EMAIL_VERIFY_TEXT, TextEncodeId(56), u"EmailVerifyText");
        Edit(f, 0, CHILD_EMAIL_VERIFY, ACT_CR_EMAIL_CHARS - 1, u"EmailVerifyEdit");
        Label(f, CHILD_PASSWORD_TEXT, TextEncodeId(172), u"PasswordText");
        Edit(f, CTL_EDIT_STYLE_PASSWORD, CHILD_PASSWORD, ACT_CR_PASSWORD_CHARS - 1, u"PasswordEdit");
        Label(f, CHILD_PASSWORD_VERIFY_TEXT, TextEncodeId(57), u"PasswordVerifyText");
        Edit(f, CTL_EDIT_STYLE_PASSWORD, CHILD_PASSWORD_VERIFY, ACT_CR_PASSWORD_CHARS - 1, u"PasswordVerifyEdit");
        for (u32 rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule) {
            FrameCreate(f, 0x2000, CHILD_RULE_TEXT + rule, CtlTextProc, (void *)RuleText(rule), s_rules[rule].textName);
            // The marks start as invalid, matching empty edits. The control is given the address
            // of a loop local, so it has to read the image during FrameCreate.
            const CtlImageListImage image{s_ruleImages, IMAGE_INVALID};
            FrameCreate(f, 0x300, CHILD_RULE_IMAGE + rule, CtlImageListProc, (void *)&image, s_rules[rule].imageName);
        }
        FrameApplyForm(f, u"ActCrEmail");
        FrameSubclass(f, CtlDefDlgProc, 0);
        // Flag 4 selects row 1 of the panel art, by the mapping in ArtRow.
        FrameSubclass(f, ActPanelArtProc, 4);
    }

    void Text(u32 code, wchar *buffer, u32 chars) const { CtlEditGetText(FrameGetChild(m_frameId, code), chars, buffer); }

    void Evaluate() {
        wchar email[ACT_CR_EMAIL_CHARS], emailVerify[ACT_CR_EMAIL_CHARS];
        wchar password[ACT_CR_PASSWORD_CHARS], passwordVerify[ACT_CR_PASSWORD_CHARS];
        Text(CHILD_EMAIL, email, ACT_CR_EMAIL_CHARS);
        Text(CHILD_EMAIL_VERIFY, emailVerify, ACT_CR_EMAIL_CHARS);
        Text(CHILD_PASSWORD, password, ACT_CR_PASSWORD_CHARS);
        Text(CHILD_PASSWORD_VERIFY, passwordVerify, ACT_CR_PASSWORD_CHARS);
        bool valid[ACT_CR_EMAIL_RULES];
        ActCrEmailEvaluate(email, emailVerify, password, passwordVerify, valid);
        // The passwords are erased as soon as the rules are decided; from here on only the valid
        // flags are used.
        ActWipe(password, sizeof(password));
        ActWipe(passwordVerify, sizeof(passwordVerify));
        bool all = true;
        for (u32 rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule) {
            CtlImageListSetImage(FrameGetChild(m_frameId, CHILD_RULE_IMAGE + rule), s_ruleImages,
                                 valid[rule] ? IMAGE_VALID : IMAGE_INVALID);
            all = all && valid[rule];
        }
        // Sent after each change, even when the outcome is the same as before, so the parent has
        // to cope with repeats.
        FrameNotifyParent(m_frameId, all ? 6 : 7, 0, 0);
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Maps the text's code back to its rule: code 19 gives 19 - 17 = 2, which puts the focus
        // in the password edit.
        if (n.notifyId == 5 && n.childCode >= CHILD_RULE_TEXT && n.childCode < CHILD_RULE_TEXT + ACT_CR_EMAIL_RULES) {
            FrameSetKeyFocus(FrameGetChild(m_frameId, s_rules[n.childCode - CHILD_RULE_TEXT].edit));
            return;
        }
        const bool edit = n.childCode == CHILD_EMAIL || n.childCode == CHILD_EMAIL_VERIFY ||
                          n.childCode == CHILD_PASSWORD || n.childCode == CHILD_PASSWORD_VERIFY;
        if (edit && n.notifyId == CTL_EDIT_NOTIFY_CHANGE) Evaluate();
    }
};

} // namespace

i32 ActCrEmailProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_ruleImages, "!s_ruleImages");
        s_ruleImages =
            FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {64, 64}, UiArtFile(ART_RULE_MARKS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_ruleImages) HandleClose(s_ruleImages);
        s_ruleImages = nullptr;
        return 0;
    // Fills a record owned by the sender, who also has to erase it. The confirmation edits are not
    // read: Create is enabled only after they have matched. The two buffer sizes must fit the
    // record's fields.
    case ACT_CR_EMAIL_MSG_GET_CREDENTIALS: {
        ASSERTMSG(data, "record");
        auto *record = (ActCrEmailCredentials *)data;
        CtlEditGetText(FrameGetChild(hdr.frameId, CHILD_EMAIL), ACT_CR_EMAIL_CHARS, record->email);
        CtlEditGetText(FrameGetChild(hdr.frameId, CHILD_PASSWORD), ACT_CR_PASSWORD_CHARS, record->password);
        return 0;
    }
    default: break;
    }
    return UiCtlInstanceFrameProc<CrEmail>(hdr, data, out);
}
