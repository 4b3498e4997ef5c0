// The score summary: the game view's heads-up line of the match's score, one white line or two halves in
// the teams' light colours, with a short ring flashing beside a half whose text changed.
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/compass/compasstargets.h"
#include "game/ui/game/panels/score.h"

#include <algorithm>

namespace {

constexpr u32 LEFT_STYLES = 0xA2300, RIGHT_STYLES = 0xA8300, SINGLE_STYLES = 0xA4300;
constexpr i32 HALF_TEXT_STYLE = 10, SINGLE_TEXT_STYLE = 8;
constexpr unsigned_ptr FONT_VALUE = 8;
constexpr u32 SINGLE_COLOR = 0xFFFFFFFF;
constexpr f32 FLASH_INSET = 12;

// Turns a null text into an empty one, so the record's pointers can go unchecked to the text
// controls, to Copy's loop and to StrCmp.
const wchar *Text(const wchar *coded) {
    return coded ? coded : u"";
}

// The closing zero is stored as well, so even a null text leaves one element. An array with a
// count of 0 has therefore not been filled yet, which is what Same tests.
void Copy(TArray<wchar> *to, const wchar *coded) {
    to->Clear();
    for (const wchar *c = Text(coded); *c; ++c) to->Add(*c);
    to->Add(0);
}

// An array that was not filled yet differs from every text, even an empty one. Null and empty
// texts count as equal, because both pass through Text.
bool Same(const TArray<wchar> &stored, const wchar *coded) {
    return stored.Count() && !StrCmp(stored.Ptr(), Text(coded));
}

// A child that does not exist is skipped, so Update can clear the halves and rings without knowing
// which of them are there.
void Destroy(u32 parent, u32 code) {
    if (const u32 child = FrameGetChild(parent, code)) FrameDestroy(child);
}

// Returns the child with this code and creates it only when it is missing. The styles and the text
// style count at creation only, so a code must be used with the same styles each time.
u32 MakeText(u32 parent, u32 code, u32 styles, i32 textStyle) {
    u32 text = FrameGetChild(parent, code);
    if (!text) {
        text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, textStyle);
        CtlSendMsg75(text, (const void *)FONT_VALUE);
    }
    return text;
}

// No field records which form is on show: the children that exist are the state. Update creates
// and removes them, and OnSize and OnMeasure look them up by code and handle those they find.
class ScoreSummary : public UiCtlInstance {
public:
    // The create data holds a pointer to the record, hence the double dereference. A null record
    // is replaced by a zeroed one, which gives the single line with empty text. The first texts
    // are set without a flash.
    void OnCreate(void *data) override {
        FrameSetMouseFlags(m_frameId, 0, (u32)-1);
        const GameMsgScoreSummary *record = *(const GameMsgScoreSummary **)data;
        const GameMsgScoreSummary none{};
        Update(record ? *record : none, false);
    }

    void Update(const GameMsgScoreSummary &record, bool flash) {
        const u32 id = m_frameId;
        // One team is enough for the halves: with a = 0 and b = 2 both are made, and the left one
        // is given no team colour.
        const bool teams = record.a || record.b;
        if (teams) {
            const u32 left = MakeText(id, SCORE_SUMMARY_CHILD_LEFT, LEFT_STYLES, HALF_TEXT_STYLE);
            const u32 right = MakeText(id, SCORE_SUMMARY_CHILD_RIGHT, RIGHT_STYLES, HALF_TEXT_STYLE);
            CtlTextSetCodedText(left, Text(record.text1));
            CtlTextSetCodedText(right, Text(record.text2));
            if (record.a) {
                const u32 color = ConstColorGetTeamLightArgb(record.a);
                CtlTextSetColor(left, &color);
            }
            if (record.b) {
                const u32 color = ConstColorGetTeamLightArgb(record.b);
                CtlTextSetColor(right, &color);
            }
            if (flash) {
                // The comparison needs the texts of the previous update, so it has to run before
                // the two Copy calls below. After them each text would equal its stored copy and
                // no ring would start.
                if (!Same(m_textA, record.text1)) Flash(SCORE_SUMMARY_CHILD_FLASH_LEFT);
                if (!Same(m_textB, record.text2)) Flash(SCORE_SUMMARY_CHILD_FLASH_RIGHT);
            }
        } else {
            Destroy(id, SCORE_SUMMARY_CHILD_LEFT);
            Destroy(id, SCORE_SUMMARY_CHILD_RIGHT);
            Destroy(id, SCORE_SUMMARY_CHILD_FLASH_LEFT);
            Destroy(id, SCORE_SUMMARY_CHILD_FLASH_RIGHT);
            const u32 single = MakeText(id, SCORE_SUMMARY_CHILD_SINGLE, SINGLE_STYLES, SINGLE_TEXT_STYLE);
            CtlTextSetCodedText(single, Text(record.text1));
            CtlTextSetColor(single, &SINGLE_COLOR);
        }
        // Both texts are stored in either form. If the single line showed a text1 and the next
        // record has teams with that same text1, the left half does not flash.
        Copy(&m_textA, record.text1);
        Copy(&m_textB, record.text2);
        FrameInvalidatePosition(id);
    }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const f32 w = size.clientWidth;
        f32 bottom = 0;
        if (const u32 single = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_SINGLE)) {
            const f32 h = FrameMeasure(single, {w, 0}).y;
            FrameSetPosition(single, {0, 0}, {w, h});
            bottom = h;
        }
        // OnMeasure halves the width in the same way, so the height asked for there fits the
        // layout here. At a width of 200 each half is 100 wide.
        const f32 half = w / 2, tall = HalvesHeight(half);
        const u32 left = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_LEFT);
        const u32 right = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_RIGHT);
        if (left) FrameSetPosition(left, {0, bottom}, {half, tall});
        if (right) FrameSetPosition(right, {half, bottom}, {half, tall});
        // The rings sit 12 units inside the outer edge of their half, at its middle.
        const f32 middle = bottom + tall / 2;
        if (const u32 ring = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_FLASH_LEFT))
            FrameSetPosition(ring, {FLASH_INSET, middle}, {1, 1});
        // The extra 1 is the ring's own width: at a width of 200 it spans 187 to 188, 12 units
        // from the edge like the left one.
        if (const u32 ring = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_FLASH_RIGHT))
            FrameSetPosition(ring, {w - FLASH_INSET - 1, middle}, {1, 1});
    }

    // Adds up the same parts that OnSize stacks: halves 20 high and a single line of 18 ask for
    // 38.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        f32 h = HalvesHeight(measure.availWidth / 2);
        if (const u32 single = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_SINGLE))
            h += FrameMeasure(single, {measure.availWidth, 0}).y;
        *measure.size = {measure.availWidth, h};
    }

private:
    // Gives the greater height of the two texts at this width, so both halves share one height,
    // and 0 when neither exists.
    f32 HalvesHeight(f32 half) const {
        f32 tall = 0;
        for (u32 code : {SCORE_SUMMARY_CHILD_LEFT, SCORE_SUMMARY_CHILD_RIGHT})
            if (const u32 text = FrameGetChild(m_frameId, code))
                tall = std::max(tall, FrameMeasure(text, {half, 0}).y);
        return tall;
    }

    // A ring still there from an earlier change is removed first, so the new one starts afresh and
    // its code is held by one child.
    void Flash(u32 code) {
        Destroy(m_frameId, code);
        FrameCreate(m_frameId, 0, code, CompassQuestEffectProc, nullptr, nullptr);
    }

    TArray<wchar> m_textA, m_textB;
};

} // namespace

// An update is handled here only once the instance exists; before that it goes on to the shared
// instance procedure. An update without data is dropped.
i32 ScoreSummaryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == SCORE_SUMMARY_MSG_UPDATE && hdr.param && *hdr.param) {
        if (data) UiCtlInstanceFromMsg<ScoreSummary>(hdr)->Update(*(const GameMsgScoreSummary *)data, true);
        return 0;
    }
    return UiCtlInstanceFrameProc<ScoreSummary>(hdr, data, out);
}
