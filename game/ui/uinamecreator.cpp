/*
 * Lets the user enter a character name, guild name or tag under a chosen name mode and shows at
 * once which of that mode's rules the text meets. The control holds a mode list, an edit box,
 * labels and one indicator frame for each rule it has needed so far. Choosing a mode rebuilds the
 * indicators, refreshes the hint and validates; typing only validates. Validation sends its
 * results down to the edit box and the shown indicators, keeps the overall result for later
 * queries, and the parent is notified afterwards. The indicators draw from an image list that
 * exists only while their frame class is registered.
 */
#include "game/ui/uinamecreator.h"

#include "base/core/assert.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"
#include "net/gamelib/gmname.h"

#include <algorithm>

namespace {

// An indicator's child code is CHILD_RULES_FIRST plus its rule number, so rule 3 is child 8.
// Validate subtracts the same base to get the rule back.
constexpr u32 CHILD_MODES = 0, CHILD_EDIT = 1, CHILD_HINT = 2, CHILD_CAPTION = 3, CHILD_VERDICT = 4,
              CHILD_RULES_FIRST = 5;
// One past the last mode: it fails the mode < NAME_MODES tests and must not index the tables sized
// by NAME_MODES.
constexpr u32 NAME_MODE_NONE = NAME_MODES;
constexpr u32 EDIT_CHARS = 32; // the longest name the control reads, without the terminator
constexpr float EDIT_WIDTH = 250;
// Given to the text as its parameter when the rule has no length limit to show.
constexpr u32 NO_NUMBER = 0xFFFFFFFF;

constexpr u32 TEXT_CAPTION = 1165;
constexpr u32 TEXT_TOO_LONG = 1173, TEXT_ROOM_LEFT = 1171, TEXT_NAME_OK = 1172;
constexpr u32 TEXT_EMPTY = 3;
const u32 s_modeTexts[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
const u32 s_hintTexts[NAME_MODES] = {0, 1175, 1176, 1177, 1178};

// The rules in the order they are offered, with the rule flags each stands for.
struct RuleSelect {
    u32 flags;
    u32 rule;
};
// The position here sets the display order, while the rule number sets the child code and the
// text. Rule 2 stands for two flags (0x30) and is shown last. A new rule flag needs an entry here,
// or RebuildRules asserts on it.
const RuleSelect s_ruleOrder[RULE_CHECKS] = {{0x01, 0}, {0x02, 1}, {0x04, 3}, {0x08, 4}, {0x40, 5}, {0x30, 2}};
u32 RuleFlags(u32 rule) {
    for (const RuleSelect &r : s_ruleOrder)
        if (r.rule == rule) return r.flags;
    return 0;
}

// The indicators' shared image list: passed and failed marks.
constexpr u32 ART_RULE_MARKS = 157942;
constexpr u32 IMAGE_PASSED = 1, IMAGE_FAILED = 3;
// Created when the indicator class is registered and closed when it is unregistered; the
// indicators use it without owning it.
HFrameImageList sm_imageList;

u32 ModeRuleFlags(u32 type, u32 mode) {
    return type == NAME_CREATOR_TAG ? GmTagGetRuleFlags(mode) : GmNameGetRuleFlags(mode);
}
void ModeLength(u32 type, u32 mode, u32 *cchMin, u32 *cchMax) {
    if (type == NAME_CREATOR_CHARACTER) GmNameGetLength(mode, cchMin, cchMax);
    else if (type == NAME_CREATOR_GUILD) GmGuildNameGetLength(mode, cchMin, cchMax);
    else GmTagGetLength(mode, cchMin, cchMax);
}

// ---- a rule's indicator ---------------------------------------------------------------------------------

class RuleIndicator : public UiCtlInstance {
public:
    u32 m_creatorType = 0;
    u32 m_rule = 0;
    // Must start in step with the failed image that OnCreate puts up, because SetPassed ignores a
    // value that has not changed.
    bool m_passed = false;
    u32 m_nameMode = NAME_MODE_NONE;

    void OnCreate(void *data) override {
        // The data points to a slot that holds the parameter pointer. The record lives on
        // RebuildRules's stack, so its fields are copied and the pointer is not kept.
        const auto *param = *(const UiNameCreatorRuleParam *const *)data;
        ASSERTMSG(param, "param");
        ASSERTMSG(param->rule < RULE_CHECKS, "rule < RULE_CHECKS");
        ASSERTMSG(param->creatorType < NAME_CREATOR_TYPES, "creatorType < NAME_CREATOR_TYPES");
        m_rule = param->rule;
        m_creatorType = param->creatorType;
        CtlImageListImage image{sm_imageList, IMAGE_FAILED};
        FrameCreate(m_frameId, 0x300, 0, CtlImageListProc, &image, nullptr);
        FrameCreate(m_frameId, 0x20300, 1, UiCtlLabelProc, nullptr, nullptr);
        // The mode is still none here, so the label gets TEXT_EMPTY until RebuildRules sends the
        // mode.
        Refresh();
    }
    // The passed state is carried over a mode change until the next Validate, which is why
    // OnNotify validates after rebuilding.
    void SetMode(u32 mode) {
        ASSERTMSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
        if (mode == m_nameMode) return;
        m_nameMode = mode;
        Refresh();
    }
    void SetPassed(bool passed) {
        if (passed == m_passed) return;
        m_passed = passed;
        CtlImageListSetImage(FrameGetChild(m_frameId, 0), sm_imageList, passed ? IMAGE_PASSED : IMAGE_FAILED);
        Refresh();
    }
    // Returns the text id of the failed state. The passed text is the next id, so rule 0 shows
    // 1179 when failed and 1180 when passed. The number is the length limit for rules 0 and 1 and
    // stays NO_NUMBER for the others.
    u32 BaseText(u32 *number) const {
        *number = NO_NUMBER;
        // Has to come before the switch: with no mode, rule 2 would read past the end of s_texts
        // and rule 3 would reach the FATAL.
        if (m_nameMode == NAME_MODE_NONE) return TEXT_EMPTY;
        u32 cchMin = 0, cchMax = 0;
        switch (m_rule) {
        case 0:
            ModeLength(m_creatorType, m_nameMode, &cchMin, &cchMax);
            *number = cchMax;
            return 1179;
        case 1:
            ModeLength(m_creatorType, m_nameMode, &cchMin, &cchMax);
            *number = cchMin;
            return 1181;
        case 2: {
            static const u32 s_texts[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
            return m_creatorType == NAME_CREATOR_TAG ? 1203 : s_texts[m_nameMode];
        }
        case 3:
            switch (m_nameMode) {
            case NAME_MODE_CHS: return 18430;
            case NAME_MODE_CHT: return 1185;
            case NAME_MODE_JPN: return 1187;
            case NAME_MODE_KOREAN: return 1189;
            // Rule 3 has texts for four modes only, so a rule set that gives flag 0x04 to another
            // mode stops here as soon as the mode is sent.
            default: FATAL("No valid case for switch variable 'm_nameMode'");
            }
        case 4: return 1191;
        default: return 1205;
        }
    }
    void Refresh() {
        u32 number;
        const u32 base = BaseText(&number);
        // The empty text has no passed partner, so its id is not shifted.
        const u32 id = m_nameMode == NAME_MODE_NONE ? base : base + (m_passed ? 1 : 0);
        CtlTextSetCodedText(FrameGetChild(m_frameId, 1), TextEncode(id, {TextParamNumber(1, number)}));
        FrameInvalidatePosition(m_frameId);
    }
    // The picture and the label side by side.
    FrameVec2 Place(FrameVec2 space, bool move) {
        // Measuring and placing share this routine so that both take the same steps. When placing,
        // the returned size stays zero and OnSize ignores it.
        FrameRect margins{0, 0, space.x, space.y};
        FrameVec2 occupied{0, 0};
        for (u32 code : {0u, 1u}) {
            if (move) FrameMarginsPlace(FrameGetChild(m_frameId, code), 0x86, &margins, nullptr);
            else FrameMarginsMeasure(FrameGetChild(m_frameId, code), 0x86, &margins, &occupied, nullptr);
        }
        return occupied;
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = Place({m.availWidth, m.availHeight}, false);
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Place({size.clientWidth, size.clientHeight}, true);
    }
};

// ---- the control ----------------------------------------------------------------------------------------

class NameCreator : public UiCtlInstance {
public:
    u32 m_creatorType = 0;
    // The result of the last Validate; UI_NAME_CREATOR_MSG_IS_VALID returns it without validating
    // again.
    bool m_nameIsValid = false;
    u32 m_shown[RULE_CHECKS] = {}; // child codes of the shown indicators, in their order
    // Entries of m_shown from this index on may be left over from an earlier mode.
    u32 m_shownCount = 0;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // The list items carry the mode as their value, because the home territory decides which modes
    // are listed. If modes 2 and 4 are listed, selection 1 gives mode 4.
    u32 Mode() const {
        const u32 list = Child(CHILD_MODES);
        const i32 sel = CtlDropListGetSelection(list);
        return sel < 0 ? NAME_MODE_NONE : CtlDropListGetItemValue(list, (u32)sel);
    }

    void OnCreate(void *data) override {
        // The slot holds the type itself, cast to a pointer, and not the address of a record as
        // for the indicators.
        m_creatorType = (u32)(unsigned_ptr) * (void *const *)data;
        ASSERTMSG(m_creatorType < NAME_CREATOR_TYPES, "creatorType < NAME_CREATOR_TYPES");
        FrameCreate(m_frameId, 0x300, CHILD_MODES, UiCtlDropListProc, nullptr, nullptr);
        FrameCreate(m_frameId, m_creatorType == NAME_CREATOR_TAG ? 0x922200 : 0x92E200, CHILD_EDIT, UiCtlEditProc,
                    nullptr, nullptr);
        // 33, the size of the text buffers in Validate.
        FrameSendMessage(Child(CHILD_EDIT), CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(EDIT_CHARS + 1),
                         nullptr);
        // Tags have no hint.
        FrameCreate(m_frameId, 0x300 | (m_creatorType == NAME_CREATOR_TAG ? FRAME_STYLE_HIDDEN : 0), CHILD_HINT,
                    UiCtlLabelProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x300, CHILD_CAPTION, UiCtlLabelProc, (void *)TextEncodeId(TEXT_CAPTION), nullptr);
        FrameCreate(m_frameId, 0x300, CHILD_VERDICT, CtlTextMlProc, nullptr, nullptr);

        u32 count = 0;
        const i32 home = (i32)GcGetHomeTerritory();
        const u32 *modes = m_creatorType == NAME_CREATOR_TAG ? GmGuildNameGetModes(home, &count)
                                                             : GmNameGetLanguageModes(home, &count);
        ASSERTMSG(modes, "nameModes");
        ASSERTMSG(count, "nameModeCount");
        const u32 list = Child(CHILD_MODES);
        for (u32 i = 0; i < count; ++i) {
            ASSERTMSG(modes[i] < NAME_MODES, "TEXTSTRS != nameModeTextStr");
            CtlDropListAddItem(list, TextEncodeId(s_modeTexts[modes[i]]), modes[i]);
        }
        CtlDropListSetSelection(list, 0);
        // With a single mode there is nothing to choose. The list is hidden and not destroyed,
        // because Mode() still reads its selection.
        if (count == 1) {
            FrameShow(list, 0);
            FrameShow(Child(CHILD_CAPTION), 0);
        }
        // These read the selected mode, so the list must be filled and selected first. Validate
        // comes last because it reports to the indicators that RebuildRules has listed.
        RebuildRules();
        UpdateHint();
        Validate();
    }

    // Hides the existing indicators, then shows or creates those the mode needs. Hidden ones are
    // kept, so switching back to a mode reuses its frames. With flags 0x33 the shown children are
    // 5, 6 and 7, for rules 0, 1 and 2.
    void RebuildRules() {
        for (u32 code = CHILD_RULES_FIRST; code < CHILD_RULES_CHECK_TERM; ++code) {
            if (const u32 child = Child(code)) FrameShow(child, 0);
        }
        const u32 mode = Mode();
        const u32 ruleFlags = ModeRuleFlags(m_creatorType, mode);
        u32 consumed = 0;
        m_shownCount = 0;
        for (const RuleSelect &select : s_ruleOrder) {
            // One matching bit is enough: 0x10 alone already shows rule 2.
            if (!(ruleFlags & select.flags)) continue;
            ASSERTMSG(select.rule < RULE_CHECKS, "rulesCheck < RULE_CHECKS");
            consumed |= select.flags;
            const u32 code = CHILD_RULES_FIRST + select.rule;
            ASSERTMSG(code < CHILD_RULES_CHECK_TERM, "childCode < CHILD_RULES_CHECK_TERM");
            u32 child = Child(code);
            if (child) {
                FrameShow(child, 1);
                // Moving the reused frames in loop order makes them follow the table and not the
                // order in which they were first created.
                FrameSetSiblingOrder(child, 1, 0); // to the end
            } else {
                UiNameCreatorRuleParam param{select.rule, m_creatorType};
                child = FrameCreate(m_frameId, 0, code, UiNameCreatorRuleProc, &param, nullptr);
            }
            FrameSendMessage(child, UI_NAME_CREATOR_RULE_MSG_SET_MODE, (void *)(unsigned_ptr)mode, nullptr);
            m_shown[m_shownCount++] = code;
        }
        // A flag that no table entry covers, such as 0x80, would be a rule the user is not shown,
        // so it stops here.
        ASSERTMSG(!(ruleFlags & ~consumed), "consumedNameRuleFlags");
        FrameInvalidatePosition(m_frameId);
    }

    void UpdateHint() {
        if (m_creatorType == NAME_CREATOR_TAG) return;
        const u32 hint = Child(CHILD_HINT);
        const u32 mode = Mode();
        // The upper bound keeps NAME_MODE_NONE from indexing past the end of s_hintTexts.
        const bool show = mode > NAME_MODE_CHS && mode < NAME_MODES;
        if (show) CtlTextSetCodedText(hint, TextEncodeId(s_hintTexts[mode]));
        FrameShow(hint, show ? 1 : 0);
        FrameInvalidatePosition(m_frameId);
    }

    // Checks the edit's text under the selected mode and spreads the outcome: character marks to
    // the edit box, a verdict line, a passed state to each shown indicator, and m_nameIsValid.
    void Validate() {
        wchar text[EDIT_CHARS + 1];
        CtlEditGetText(Child(CHILD_EDIT), arrsize(text), text);
        wchar copy[EDIT_CHARS + 1];
        u32 failed = 0, count = 0;
        const u32 mode = Mode();
        if (mode < NAME_MODES) {
            switch (m_creatorType) {
            case NAME_CREATOR_CHARACTER: GmNameValidate(copy, text, arrsize(copy), mode, &failed, &count); break;
            case NAME_CREATOR_GUILD: GmGuildNameValidate(copy, text, arrsize(copy), mode, &failed, &count); break;
            default: GmTagValidate(copy, text, arrsize(copy), mode, &failed, &count); break;
            }
        } else {
            // With no mode, the empty copy marks every typed character, and 0xFF covers all flags
            // in s_ruleOrder, so the shown indicators fail and the name is invalid.
            copy[0] = 0;
            failed = 0xFF;
        }
        // The edit marks each character the copy replaced, and whatever lies beyond the copy.
        u32 marks[EDIT_CHARS] = {};
        u32 textLen = 0, copyLen = 0;
        while (text[textLen]) ++textLen;
        while (copy[copyLen]) ++copyLen;
        // For the text "Ab1cd" and the copy "Ab#c" the marks are 0, 0, 1, 0, 1: index 2 was
        // replaced and index 4 lies beyond the copy.
        for (u32 i = 0; i < textLen; ++i) marks[i] = (i >= copyLen || copy[i] == '#') ? 1 : 0;
        CtlEditAttributes attributes{textLen, marks};
        FrameSendMessage(Child(CHILD_EDIT), CTL_EDIT_MSG_SET_ATTRIBUTES, &attributes, nullptr);

        // The maximum-length flag takes precedence over the count; a count of 5 without that flag
        // gives text 1171 with the number 5.
        const TextCoded *verdict = (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) ? TextEncodeId(TEXT_TOO_LONG)
                                   : count ? TextEncode(TEXT_ROOM_LEFT, {TextParamNumber(1, count)})
                                           : TextEncodeId(TEXT_NAME_OK);
        CtlTextMlSetCodedText(Child(CHILD_VERDICT), verdict);
        // A rule fails if any of its flags failed, so 0x20 alone fails rule 2.
        for (u32 i = 0; i < m_shownCount; ++i) {
            const u32 rule = m_shown[i] - CHILD_RULES_FIRST;
            FrameSendMessage(Child(m_shown[i]), UI_NAME_CREATOR_RULE_MSG_SET_PASSED,
                             (void *)(unsigned_ptr)((failed & RuleFlags(rule)) ? 0 : 1), nullptr);
        }
        m_nameIsValid = failed == 0;
    }

    void OnEnable(void *data) override {
        const u32 enable = data ? 1 : 0;
        // Covers hidden indicators too, so they are in the right state when a later mode shows
        // them again.
        for (u32 code = 0; code < CHILD_RULES_CHECK_TERM; ++code) {
            if (const u32 child = Child(code)) FrameEnable(child, enable);
        }
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Copied so that the validity test at the end does not have to read the instance, which
        // may be gone with its frame by then.
        const u32 frameId = m_frameId;
        if (n.childCode == CHILD_MODES && n.notifyId == 6) {
            RebuildRules();
            UpdateHint();
            Validate();
        } else if (n.childCode == CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            Validate();
        } else {
            return;
        }
        // Sent after Validate, so a parent that asks for validity while handling this gets the new
        // answer.
        if (FrameIsValid(frameId)) FrameNotifyParent(frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
    }

    // Top to bottom: caption and mode list, the edit box, the verdict, the hint, the indicators.
    FrameVec2 Place(FrameVec2 space, bool move) {
        // The gaps scale with the text height: at a height of 16 they are 4 below the mode list, 8
        // below the edit box, 16 above the hint and 8 above each indicator.
        const float h = FrameGetTextHeight(m_frameId);
        FrameRect margins{0, 0, space.x, space.y};
        FrameVec2 occupied{0, 0};
        auto place = [&](u32 child, FrameMarginsParams *params) {
            if (move) FrameMarginsPlace(child, 0x114, &margins, params);
            else FrameMarginsMeasure(child, 0x114, &margins, &occupied, params);
        };
        auto consume = [&](float amount) {
            FrameVec2 ignored{0, 0};
            FrameMarginsConsume(amount, 0x10, &margins, move ? &ignored : &occupied);
        };
        // The caption's state stands for the mode list as well, since OnCreate hides the two
        // together.
        if (FrameIsShown(Child(CHILD_CAPTION))) {
            place(Child(CHILD_CAPTION), nullptr);
            place(Child(CHILD_MODES), nullptr);
            consume(h / 4);
        }
        FrameMarginsParams width{FrameMarginsParams::INPUT_WIDTH, EDIT_WIDTH, 0, 0, 0, 0, 0};
        place(Child(CHILD_EDIT), &width);
        consume(h / 2);
        place(Child(CHILD_VERDICT), nullptr);
        // A hidden hint takes up neither its own height nor the gap above it.
        if (FrameIsShown(Child(CHILD_HINT))) {
            consume(h);
            place(Child(CHILD_HINT), nullptr);
        }
        for (u32 i = 0; i < m_shownCount; ++i) {
            consume(h / 2);
            place(Child(m_shown[i]), nullptr);
        }
        return occupied;
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = Place({m.availWidth, m.availHeight}, false);
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Place({size.clientWidth, size.clientHeight}, true);
    }
};

} // namespace

i32 UiNameCreatorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_KEY_FOCUS:
        // Focus given to the control is passed to the edit box; the message still goes on to the
        // instance afterwards.
        if (data) FrameSetKeyFocus(FrameGetChild(hdr.frameId, CHILD_EDIT));
        break;
    case UI_NAME_CREATOR_MSG_GET_TEXT:
        ASSERTMSG(out, "dest");
        // Here data is not a pointer but the size of the caller's buffer, passed on as the edit's
        // character limit.
        CtlEditGetText(FrameGetChild(hdr.frameId, CHILD_EDIT), (u32)(unsigned_ptr)data, (wchar *)out);
        return 0;
    case UI_NAME_CREATOR_MSG_GET_LENGTH:
        ASSERTMSG(out, "textLen");
        *(u32 *)out = CtlEditGetTextLength(FrameGetChild(hdr.frameId, CHILD_EDIT));
        return 0;
    case UI_NAME_CREATOR_MSG_IS_VALID:
        ASSERTMSG(out, "nameIsValid");
        *(u32 *)out = UiCtlInstanceFromMsg<NameCreator>(hdr)->m_nameIsValid ? 1 : 0;
        return 0;
    default: break;
    }
    return UiCtlInstanceFrameProc<NameCreator>(hdr, data, out);
}

i32 UiNameCreatorRuleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        sm_imageList =
            FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 26, {32, 32}, {64, 64}, UiArtFile(ART_RULE_MARKS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(sm_imageList, "sm_imageList");
        HandleCloseSafe(sm_imageList);
        // Cleared so that the assertion holds if the class is registered again.
        sm_imageList = nullptr;
        return 0;
    case UI_NAME_CREATOR_RULE_MSG_SET_MODE:
        UiCtlInstanceFromMsg<RuleIndicator>(hdr)->SetMode((u32)(unsigned_ptr)data);
        return 0;
    case UI_NAME_CREATOR_RULE_MSG_SET_PASSED:
        // Validate sends 1 or 0 cast to a pointer, so non-null means passed.
        UiCtlInstanceFromMsg<RuleIndicator>(hdr)->SetPassed(data != nullptr);
        return 0;
    default: break;
    }
    return UiCtlInstanceFrameProc<RuleIndicator>(hdr, data, out);
}
