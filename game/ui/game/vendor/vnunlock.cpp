// What the account-unlock pages share: the reward-points display (the points available, or the cost of a
// pick and whether it can be paid, in points or with an account unlock credit), the summary of the credits
// left, and the profession and item-type picker buttons.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "base/rtl/str.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uitip.h"

#include <vector>

namespace {

// TEXT_NONE is the id that text lookups here are compared with to detect a missing string, while
// TEXT_EMPTY is encoded when a label should show nothing. Keep the two apart: the first is tested
// for, the second is displayed.
constexpr u32 TEXT_NONE = 100298, TEXT_EMPTY = 3, TEXT_CONCAT = 8;
constexpr u32 STAT_REWARD_POINTS = 11;
constexpr u32 COLOR_WARNING = 0xFFFC423B;

// The stat is signed, so anything below zero is clamped first; a plain cast would turn -5 into a
// huge balance that affords everything.
u32 Points() {
    const i32 points = VnChar().charCliStatGet(STAT_REWARD_POINTS);
    return points > 0 ? (u32)points : 0;
}

// ---- The reward-points display

struct Points_ {
    // Holds the player's balance under the SHOW_POINTS_AVAIL style and the cost of the pick
    // otherwise.
    u32 value = 0;
    // Starting at the none kind keeps a cost display blank until VN_REWARD_MSG_SET_KIND arrives.
    u32 kind = VN_UNLOCK_KIND_NONE;
};

bool ShowsAvailable(u32 frame) {
    return FrameTestStyles(frame, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL);
}

// The order of the tests matters. A balance display ignores the kind, the none kind must be caught
// before any credit lookup, and a credit beats points, so the cost is shown only when no credit
// covers the pick.
void Rebuild(u32 frame, const Points_ &p) {
    const wchar *text = nullptr;
    if (ShowsAvailable(frame)) {
        text = TextEncode(1070, {TextParamNumber(1, p.value)});
    } else if (p.kind >= VN_UNLOCK_KIND_NONE) {
        text = TextEncodeId(TEXT_EMPTY);
    } else if (VnUnlockPaidByCredit(p.kind)) {
        const u32 name = UiAccountFeatureGetText(VnUnlockTypeOfKind(p.kind));
        ASSERTMSG(name != TEXT_NONE, "TEXTSTRS != accountUnlockTextStr");
        // Paying by credit shows a quantity of 1 and the credit's name instead of p.value. Kinds 2
        // and 3 use their own pair of strings, here and in the points branch.
        text = TextEncode(p.kind >= 2 ? 1080 : 1074, {TextParamNumber(1, 1), TextParamCoded(10, TextEncodeId(name))});
    } else {
        text = TextEncode(p.kind >= 2 ? 1081 : 1075, {TextParamNumber(1, p.value)});
    }
    ASSERTMSG(text, "codedText");
    if (const u32 label = FrameGetChild(frame, 0)) CtlTextSetCodedText(label, text);
}

// Works only under the WARN style. A balance warns at exactly zero; a cost warns when it can't be
// paid, so a cost of 1000 against 800 points warns unless a credit covers it.
void Recolor(u32 frame, const Points_ &p) {
    if (!FrameTestStyles(frame, REWARD_POINTS_STYLE_WARN)) return;
    const bool warn = ShowsAvailable(frame) ? p.value == 0 : !VnUnlockCanAfford(p.kind, p.value);
    const u32 color = warn ? COLOR_WARNING : UI_COLOR_TEXT_SELECTED;
    if (const u32 label = FrameGetChild(frame, 0)) CtlTextSetColor(label, &color);
}

// ---- The summary

struct Summary {
    // Decides which credit line is highlighted, by way of VnUnlockTypeOfKind.
    u32 kind = VN_UNLOCK_KIND_NONE;
};

// Builds one line per credit type that still has a count, from the highest type down, then folds
// the lines into a single coded text for child 0.
void RebuildSummary(u32 frame, const Summary &s) {
    std::vector<const wchar *> lines;
    // Owns a copy of each encoded line, so that later TextEncode calls can't affect the ones
    // already gathered.
    std::vector<std::u16string> keep;
    const u32 used = VnUnlockTypeOfKind(s.kind);
    for (u32 type = UI_UNLOCK_TYPES; type-- > 0;) {
        const u32 count = UiAccountFeatureGetCount(type);
        if (!count) continue;
        const u32 name = UiAccountFeatureGetText(type);
        const wchar *line = TextEncode(1065, {TextParamNumber(1, count),
                                              TextParamCoded(10, TextEncodeId(name != TEXT_NONE ? name : TEXT_EMPTY))});
        // The credit type that the current kind would spend is wrapped in a colour tag. It gets no
        // line, and so no highlight, when its count is zero.
        if (type == used)
            line = TextConcat(TextConcat(TextEncode(TEXT_CONCAT, {TextParamText(7, u"<c=@Quest>")}), line),
                              TextEncode(TEXT_CONCAT, {TextParamText(7, u"</c>")}));
        keep.emplace_back(line);
    }
    // Pointers are taken only once keep has stopped growing; a reallocation would move the strings
    // and could leave earlier c_str() results dangling.
    for (const std::u16string &line : keep) lines.push_back(line.c_str());
    std::u16string joined;
    if (lines.empty()) {
        joined = TextEncodeId(TEXT_EMPTY);
    } else if (lines.size() == 1) {
        joined = lines[0];
    } else if (lines.size() == 2) {
        joined = TextEncode(1067, {TextParamCoded(10, lines[0]), TextParamCoded(11, lines[1])});
    } else {
        const size_t n = lines.size();
        // Three or more lines are nested from the end: the last two are joined by 1069, then each
        // earlier line is put in front with 1068. With four lines, that is 1069(2, 3), then
        // 1068(1, ...), then 1068(0, ...).
        joined = TextEncode(1069, {TextParamCoded(10, lines[n - 2]), TextParamCoded(11, lines[n - 1])});
        for (size_t i = n - 2; i-- > 0;)
            joined = TextEncode(1068, {TextParamCoded(10, lines[i]), TextParamCoded(11, joined.c_str())});
    }
    if (const u32 text = FrameGetChild(frame, 0))
        CtlTextMlSetCodedText(text, TextEncode(1066, {TextParamCoded(10, joined.c_str())}));
}

bool Depleted() {
    for (u32 type = 0; type < UI_UNLOCK_TYPES; ++type)
        if (UiAccountFeatureGetCount(type)) return false;
    return true;
}

// ---- The pickers

constexpr u32 PICKER_MSG_GET = 81, PICKER_MSG_SET = 82;

// Entries 0 and 11 share image 20, which is also the fallback for values past the table.
i32 ProfessionImage(u32 profession) {
    constexpr i32 images[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    ASSERTMSG(profession < 12, "No valid case for switch variable 'm_profession'");
    return profession < 12 ? images[profession] : 20;
}

// The image index is twice the type's position in the table, so the order of entries is
// significant: type 15 sits at position 3 and gives 6, type 22 at position 11 gives 22.
i32 ItemTypeImage(u32 type) {
    constexpr u32 types[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 40, 12, 22};
    for (u32 i = 0; i < 12; ++i)
        if (types[i] == type) return (i32)i * 2;
    return 24; // no image of its own
}

// Types 40 and 12 have fixed texts; others combine up to two names from GmApiGetItemTypeText.
// Returns null when neither name exists, which the caller must check.
const wchar *ItemTypeTip(u32 type) {
    if (type == 40) return TextEncode(54505, {TextParamCoded(10, TextEncodeId(39906))});
    if (type == 12) {
        std::u16string a = TextEncode(54505, {TextParamCoded(10, TextEncodeId(39659))});
        return TextEncode(54506, {TextParamCoded(10, a.c_str()),
                                  TextParamCoded(11, TextEncode(54505, {TextParamCoded(10, TextEncodeId(39661))}))});
    }
    u32 first = GmApiGetItemTypeText(type, 0x10000), second = GmApiGetItemTypeText(type, 0x100000);
    if (type == 0) std::swap(first, second);
    // Moves a lone second name into first place, so that the checks below need only ask whether a
    // second one remains.
    if (first == TEXT_NONE) first = second, second = TEXT_NONE;
    if (first == TEXT_NONE) return nullptr;
    std::u16string a = TextEncode(54505, {TextParamCoded(10, TextEncodeId(first))});
    if (second == TEXT_NONE) return TextEncode(8, {TextParamCoded(7, a.c_str())});
    return TextEncode(54506, {TextParamCoded(10, a.c_str()),
                              TextParamCoded(11, TextEncode(54505, {TextParamCoded(10, TextEncodeId(second))}))});
}

// Shared by both picker buttons, with the profession flag choosing the tables. The picked value
// lives in the frame's user data, and messages not answered here go on to the base button.
i32 PickerProc(const FrameMsgHdr &hdr, void *data, void *out, bool profession) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        // The starting value is stored directly, so there is no tip or image index until the first
        // PICKER_MSG_SET. For item types, 46 lies just outside the range that message accepts, so
        // it can't be confused with a pick.
        FrameSetUserData(hdr.frameId, profession ? 11 : 46);
        FrameSetTipPlacement(hdr.frameId, 8, 1, {0, 0});
        break;
    case PICKER_MSG_GET:
        ASSERTMSG(out, profession ? "profession" : "itemType");
        *(u32 *)out = FrameGetUserData(hdr.frameId);
        return 0;
    case PICKER_MSG_SET: {
        // The value travels in the pointer itself; data must not be dereferenced here.
        const u32 value = (u32)(unsigned_ptr)data;
        if (!profession) ASSERTMSG(value < 46, "itemType < ITEM_TYPES");
        FrameSetUserData(hdr.frameId, value);
        const wchar *tip = profession ? TextEncodeId(VnProfessionName(value)) : ItemTypeTip(value);
        // The size is in bytes and includes the terminator.
        if (tip) FrameSetTip(hdr.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(wchar));
        // The caption stands in for the art: the picker's image index.
        const i32 image = profession ? ProfessionImage(value) : ItemTypeImage(value);
        FrameSendMessage(hdr.frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, (void *)(unsigned_ptr)image, nullptr);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {32, 32}; return 0;
    case FRAME_MSG_GET_INSETS: *(FrameRect *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Out-of-range professions fall back to the name of entry 0.
u32 VnProfessionName(u32 profession) {
    return ConstCharGetProfessionName(profession < CHAR_PROFESSIONS ? profession : 0);
}

// Picks the credit type a kind would spend, from the current counts, so the answer can change
// between calls. Type 1 is the shared fallback: kind 0 prefers type 0 and kind 1 prefers type 2,
// and each turns to type 1 once its own count is zero.
u32 VnUnlockTypeOfKind(u32 kind) {
    switch (kind) {
    case 0: return UiAccountFeatureGetCount(0) ? 0 : 1;
    case 1: return UiAccountFeatureGetCount(2) ? 2 : 1;
    case 2: return 3;
    case 3: return 4;
    default: return UI_UNLOCK_TYPE_NONE;
    }
}

// The range test comes first, so the none kind never reaches the count lookup.
bool VnUnlockPaidByCredit(u32 kind) {
    return kind < VN_UNLOCK_KIND_NONE && UiAccountFeatureGetCount(VnUnlockTypeOfKind(kind)) > 0;
}

// One credit covers the pick whatever its cost; without one, a balance equal to the cost is
// enough.
bool VnUnlockCanAfford(u32 kind, u32 cost) {
    if (kind >= VN_UNLOCK_KIND_NONE) return false;
    return VnUnlockPaidByCredit(kind) || Points() >= cost;
}

// The style splits this control in two: a balance display refreshes itself from the stat, while a
// cost display is driven by the SET_COST and SET_KIND messages, which assert that the balance
// style is absent.
i32 VnRewardPointsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Points_ *p = VnInstance<Points_>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        p = VnInstanceMake<Points_>(hdr);
        FrameCreate(hdr.frameId, 0x380, 0, CtlTextProc, nullptr, nullptr);
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_STAT_CHANGED);
        if (ShowsAvailable(hdr.frameId)) p->value = Points();
        Rebuild(hdr.frameId, *p);
        Recolor(hdr.frameId, *p);
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<Points_>(hdr); break;
    case VN_REWARD_MSG_CAN_AFFORD:
        ASSERTMSG(!ShowsAvailable(hdr.frameId), "!REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL");
        ASSERTMSG(out, "canBeAfforded");
        *(i32 *)out = p && VnUnlockCanAfford(p->kind, p->value);
        return 0;
    case VN_REWARD_MSG_SET_COST:
    case VN_REWARD_MSG_SET_KIND: {
        ASSERTMSG(!ShowsAvailable(hdr.frameId), "!REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL");
        if (!p) return 0;
        u32 &field = hdr.msgId == VN_REWARD_MSG_SET_COST ? p->value : p->kind;
        const u32 value = (u32)(unsigned_ptr)data;
        if (field != value) {
            field = value;
            Rebuild(hdr.frameId, *p);
        }
        // Done even when the field is unchanged, because affordability also depends on points and
        // credits, which can move while cost and kind stay the same.
        Recolor(hdr.frameId, *p);
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        if (p && data && *(const u32 *)data == STAT_REWARD_POINTS) {
            // Only a balance display copies the new points into value; in cost mode that would
            // overwrite the price, so just the colour is updated.
            if (ShowsAvailable(hdr.frameId)) {
                p->value = Points();
                Rebuild(hdr.frameId, *p);
            }
            Recolor(hdr.frameId, *p);
        }
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (const u32 label = FrameGetChild(hdr.frameId, 0)) *m.size = FrameMeasure(label, {m.availWidth, m.availHeight});
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        if (const u32 label = FrameGetChild(hdr.frameId, 0)) FrameSetPosition(label, {0, 0}, {s.clientWidth, s.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnAccountFeaturesSummaryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Summary *s = VnInstance<Summary>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameTestStyles(hdr.frameId, ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL),
                  "ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL");
        s = VnInstanceMake<Summary>(hdr);
        FrameCreate(hdr.frameId, 0x300, 0, CtlTextMlProc, nullptr, nullptr);
        FrameRegisterMessage(hdr.frameId, UI_MSG_ACCOUNT_UNLOCK_VALUE_SET);
        RebuildSummary(hdr.frameId, *s);
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<Summary>(hdr); break;
    // Answered from the live counts, so it needs no instance data.
    case VN_SUMMARY_MSG_IS_DEPLETED:
        ASSERTMSG(out, "featuresAreDepleted");
        *(i32 *)out = Depleted();
        return 0;
    case VN_SUMMARY_MSG_SET_KIND:
        if (s && s->kind != (u32)(unsigned_ptr)data) {
            s->kind = (u32)(unsigned_ptr)data;
            RebuildSummary(hdr.frameId, *s);
        }
        return 0;
    // A changed count can add or drop a line and also shift the highlight, as when kind 0 falls
    // back from type 0 to type 1.
    case UI_MSG_ACCOUNT_UNLOCK_VALUE_SET:
        if (s) RebuildSummary(hdr.frameId, *s);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (const u32 text = FrameGetChild(hdr.frameId, 0)) *m.size = FrameMeasure(text, {m.availWidth, m.availHeight});
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &sz = *(const FrameMsgSize *)data;
        if (const u32 text = FrameGetChild(hdr.frameId, 0)) FrameSetPosition(text, {0, 0}, {sz.clientWidth, sz.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnProfessionButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PickerProc(hdr, data, out, true);
}

i32 VnItemTypeButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PickerProc(hdr, data, out, false);
}

// Gives other code the same image index a picker button would use, without needing a frame.
i32 VnPickerImage(u32 value, bool profession) {
    return profession ? ProfessionImage(value) : ItemTypeImage(value);
}
