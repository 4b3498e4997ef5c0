// The one-time offer of concise skill descriptions: one skill described both ways, a button under each;
// the choice becomes the concise-descriptions preference and the offer is cleared.
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

enum : u32 { CHILD_CONCISE = 0, CHILD_FULL = 1, CHILD_QUESTION = 2, CHILD_CONCISE_TEXT = 3, CHILD_FULL_TEXT = 4 };
constexpr u32 SKILL_SHOWN = 345;
constexpr u32 PREF_FLAG_OFFER_PENDING = 37, PREF_FLAG_CONCISE = 50;
constexpr u32 TEXT_CONCISE = 81865, TEXT_FULL = 81866, TEXT_QUESTION = 81867, TEXT_CONCISE_SKILL = 81868,
              TEXT_FULL_SKILL = 81869, TEXT_EMPTY = 3;
constexpr float TEXT_MIN_WIDTH = 400;
// Margin placement from the top edge: texts fill the width, buttons are centred; each consumes its height.
constexpr u32 PLACE_TEXT = 0x10 | 0x20 | 0x100, PLACE_BUTTON = 0x10 | 0x2 | 0x100, EDGE_TOP = 0x10;

void MarkedText(u32 parent, u32 code, const TextCoded *text) {
    const u32 id = FrameCreate(parent, 0x300, code, CtlTextMlProc, nullptr, nullptr);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)text, nullptr);
}

// Builds the sample text from the skill's name (parameter 10) and its description (parameter 11).
// Flags 1 are used for the concise form and 0 for the full one. An unknown skill or an absent
// description is replaced by TEXT_EMPTY, so both parameters are always filled.
const TextCoded *SkillText(u32 textId, u32 flags) {
    const ConstSkill *skill = ConstSkillGet(SKILL_SHOWN);
    const TextCoded *name = TextEncodeId(skill ? skill->nameText : TEXT_EMPTY);
    const TextCoded *description = g_uiGameViewSeam.Get()->gmApiGetSkillDescription(SKILL_SHOWN, flags);
    if (!description) description = TextEncodeId(TEXT_EMPTY);
    return TextEncode(textId, {TextParamCoded(10, name), TextParamCoded(11, description)});
}

void Create(u32 frameId) {
    FrameCreate(frameId, 0x20300, CHILD_CONCISE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CONCISE), nullptr);
    FrameCreate(frameId, 0x20300, CHILD_FULL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_FULL), nullptr);
    MarkedText(frameId, CHILD_QUESTION, TextEncodeId(TEXT_QUESTION));
    MarkedText(frameId, CHILD_CONCISE_TEXT, SkillText(TEXT_CONCISE_SKILL, 1));
    MarkedText(frameId, CHILD_FULL_TEXT, SkillText(TEXT_FULL_SKILL, 0));
}

// The preferences are stored before the parent hears of the choice, so it can already read the new
// values. The parent may destroy this frame while handling the notification, hence the check
// before destroying it here.
void Choose(u32 frameId, bool concise) {
    PrefSetFlag(PREF_FLAG_CONCISE, concise ? 1 : 0);
    PrefSetFlag(PREF_FLAG_OFFER_PENDING, 0);
    FrameNotifyParent(frameId, concise ? 6 : 7, 0, 0);
    if (ActAlive(frameId)) FrameDestroy(frameId);
}

// Each placement takes its height off the top of margins, and each inset adds a gap, so the calls
// must run from top to bottom. The gaps are 2t, t, 2t and t, or 6t in all: with t = 20 that is
// 120, the same 6 text heights that Measure adds. Change one and the other must follow.
void Layout(u32 frameId, const FrameMsgSize &size) {
    const float t = FrameGetTextHeight(frameId);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    const auto place = [&](u32 code, u32 flags) {
        if (const u32 child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, flags, &margins, nullptr);
    };
    place(CHILD_QUESTION, PLACE_TEXT);
    FrameMarginsInset(2 * t, EDGE_TOP, &margins);
    place(CHILD_FULL_TEXT, PLACE_TEXT);
    FrameMarginsInset(t, EDGE_TOP, &margins);
    place(CHILD_FULL, PLACE_BUTTON);
    FrameMarginsInset(2 * t, EDGE_TOP, &margins);
    place(CHILD_CONCISE_TEXT, PLACE_TEXT);
    FrameMarginsInset(t, EDGE_TOP, &margins);
    place(CHILD_CONCISE, PLACE_BUTTON);
}

// The width is that of the widest child, the height the sum of all five plus the gaps. With
// buttons 120 and 150 wide, the texts are measured at max(120, 150, 400) = 400, and the width
// starts at 150 and grows to the widest text.
FrameVec2 Measure(u32 frameId) {
    const FrameVec2 concise = FrameMeasure(FrameGetChild(frameId, CHILD_CONCISE), {0, 0});
    const FrameVec2 full = FrameMeasure(FrameGetChild(frameId, CHILD_FULL), {0, 0});
    const float textWidth = std::max({concise.x, full.x, TEXT_MIN_WIDTH});
    FrameVec2 size{std::max(concise.x, full.x), concise.y + full.y + 6 * FrameGetTextHeight(frameId)};
    for (u32 code : {CHILD_QUESTION, CHILD_CONCISE_TEXT, CHILD_FULL_TEXT}) {
        const FrameVec2 text = FrameMeasure(FrameGetChild(frameId, code), {textWidth, 0});
        size.x = std::max(size.x, text.x);
        size.y += text.y;
    }
    return size;
}

} // namespace

i32 ActDlgConciseSkillTextOfferProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= 0x30; return 0;
    case FRAME_MSG_CREATE: Create(frameId); return 0;
    // Breaks rather than returns, so the base proc still sees the message after the dialog class
    // has been added.
    case FRAME_MSG_POST_CREATE: FrameSubclass(frameId, UiCtlDlgProc, 0); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Only a 6 from one of the two buttons counts as a choice; other child notifications end
        // here.
        if (n.notifyId == 6 && (n.childCode == CHILD_CONCISE || n.childCode == CHILD_FULL))
            Choose(frameId, n.childCode == CHILD_CONCISE);
        return 0;
    }
    case FRAME_MSG_SIZE: Layout(frameId, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = Measure(frameId); return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
