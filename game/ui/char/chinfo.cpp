// The info panel of the select screen: the selected character's name, kind, campaign, level, location and
// professions from its summary, or a notice that the summary is not valid; and the sort choice.
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constchapter.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constpref.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cstring>

namespace {

// Two sets of child frames are run from here: a stack of text lines about one character, and a
// label beside a drop list. UiCharInfoProc answers the panel's own message range from a UiCharInfo
// instance and hands other messages to the instance template. SetCharacter turns a name into a
// record, the record into a summary and the summary into child texts, and it caches the values
// that the get messages answer from. It finds the children by code, so they must be created first.
// The sort choice keeps no state: it reads the saved order when created and passes its list's
// notifications to its parent.
constexpr u32 TEXT_NAME = 8, TEXT_NO_PROFESSION = 3, TEXT_MALE = 10, TEXT_FEMALE = 11, TEXT_INVALID = 460,
              TEXT_GUILD_HALL = 511, TEXT_LOCATION = 455, TEXT_ROLEPLAY = 456, TEXT_PVP = 457, TEXT_LEVEL = 458,
              TEXT_TWO_PROFESSIONS = 767;
// The order of creation and also the order from top to bottom, since Walk stacks the children in
// this sequence. The notice can stand last because the lines between it and the name are hidden
// whenever it shows.
constexpr u32 ORDER[] = {UI_CHAR_INFO_NAME,    UI_CHAR_INFO_PROFESSIONS, UI_CHAR_INFO_KIND, UI_CHAR_INFO_CHAPTER,
                         UI_CHAR_INFO_LEVEL,   UI_CHAR_INFO_LOCATION,    UI_CHAR_INFO_INVALID};
// The lines that need a decoded summary. A new line of that kind belongs in ORDER as well as here;
// missing here, it would stay visible beside the notice.
constexpr u32 VALID_ONLY[] = {UI_CHAR_INFO_CHAPTER, UI_CHAR_INFO_LEVEL, UI_CHAR_INFO_LOCATION,
                              UI_CHAR_INFO_PROFESSIONS, UI_CHAR_INFO_KIND};
// Bits of m_flags. FLAG_PVP is the lowest bit, so its masked value is already 0 or 1, while
// FLAG_VALID masks to 2 and has to be turned into 1 for an answer.
constexpr u32 FLAG_PVP = 1, FLAG_VALID = 2, FLAG_DISPLAY = 4;
constexpr u32 EDGE_LEFT = 4, EDGE_TOP = 16;
constexpr u32 PLACE_FLAGS = 276;
constexpr float LEFT_INSET = 15;

// Maps the "none" value and anything above it to 0, so that SetCharacter can test a profession
// with a plain condition.
u32 Clamped(u32 profession) {
    return profession >= UI_CH_NO_PROFESSION ? 0 : profession;
}

// The state of one panel. The fields other than the name describe the last summary shown, so a get
// message never has to decode the record again.
class UiCharInfo final : public UiCtlInstance {
public:
    wchar m_characterName[GC_NAME_CHARS] = {};
    // Stays -1 while no valid summary is shown; a get message hands it out cast to u32, as
    // 0xFFFFFFFF.
    i32 m_chapter = -1;
    u32 m_flags = 0;
    // Both professions are kept unclamped, so whoever asks receives UI_CH_NO_PROFESSION itself and
    // not 0.
    u32 m_profPrimary = UI_CH_NO_PROFESSION;
    u32 m_profSecondary = UI_CH_NO_PROFESSION;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void OnCreate(void *data) override {
        for (u32 code : ORDER)
            FrameCreate(m_frameId, code == UI_CHAR_INFO_INVALID ? 0 : 0x300, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(Child(UI_CHAR_INFO_NAME), 8);
        // The create parameter is a pointer to the name pointer, one level more than the data of
        // UI_CHAR_INFO_MSG_SET_CHARACTER, which is the name itself.
        SetCharacter(*(const wchar *const *)data);
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (!size.clientWidth || !size.clientHeight) return;
        Walk(size.frame, nullptr);
    }
    // Runs the same walk as the placement but only adds up the room used, then applies the minimum
    // size. For example, an occupied width of 230 gives 245 with the inset and is raised to 256,
    // while 300 gives 315.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 occupied{0, 0};
        Walk({0, 0, m.availWidth, m.availHeight}, &occupied);
        FrameRect rest{0, 0, m.availWidth, m.availHeight};
        // Walk takes its margins by value, so the closing half line of space is taken from a fresh
        // rectangle of the full available size.
        FrameMarginsConsume(FrameGetTextHeight(m_frameId) / 2, EDGE_TOP, &rest, &occupied);
        m.size->x = std::max(occupied.x + LEFT_INSET, 256.0f);
        m.size->y = std::max(occupied.y, 140.0f);
    }
    // With occupied set it measures, with null it places. Both branches must use the same gaps and
    // flags, or the measured size would no longer match the layout.
    void Walk(FrameRect margins, FrameVec2 *occupied) {
        const float half = FrameGetTextHeight(m_frameId) / 2;
        FrameMarginsInset(LEFT_INSET, EDGE_LEFT, &margins);
        for (u32 code : ORDER) {
            const u32 child = Child(code);
            // A hidden line takes neither its height nor the gap before it, so the lines below
            // move up.
            if (!child || !FrameIsVisible(child)) continue;
            if (occupied) {
                FrameMarginsConsume(half, EDGE_TOP, &margins, occupied);
                FrameMarginsMeasure(child, PLACE_FLAGS, &margins, occupied, nullptr);
            } else {
                FrameMarginsInset(half, EDGE_TOP, &margins);
                FrameMarginsPlace(child, PLACE_FLAGS, &margins, nullptr);
            }
        }
    }
    void SetCharacter(const wchar *name);
};

void UiCharInfo::SetCharacter(const wchar *name) {
    // A null name is stored as an empty one, so the lookup and the comparison below have a string
    // to work on.
    StrCopy(m_characterName, name ? name : u"", GC_NAME_CHARS);
    GcCharacterInfo record;
    GcGetCharacterByName(m_characterName, &record);
    UiChSummary summary;
    bool converted = false;
    bool decoded = false;
    // A record of another name (the character is gone) shows as not valid.
    if (!StrCmp(m_characterName, record.name, GC_NAME_CHARS))
        decoded = UiChSummaryDecodeRecord(record, &summary, &converted);
    const u32 gender = CharCliAppearanceDecode(6, summary.appearance) ? TEXT_MALE : TEXT_FEMALE;
    // Used for the texts below other than the name and the location, which are set without it.
    auto gendered = [gender](const TextCoded *text) { return TextConcatId(text, gender); };
    const TextParam nameParams[] = {TextParamText(7, m_characterName), TextParamEnd()};
    CtlTextSetCodedText(Child(UI_CHAR_INFO_NAME), TextEncode(TEXT_NAME, nameParams));
    // A summary that had to be converted counts as not valid although it decoded; KeyOf in the
    // list applies the same rule. The name has already been set, so it shows in both cases.
    const bool valid = decoded && !converted;
    for (u32 code : VALID_ONLY) FrameShow(Child(code), valid ? 1 : 0);
    FrameShow(Child(UI_CHAR_INFO_INVALID), valid ? 0 : 1);
    if (!valid) {
        // Reset the cache, or the get messages would go on answering with the previous character's
        // values.
        m_chapter = -1;
        m_profPrimary = m_profSecondary = UI_CH_NO_PROFESSION;
        m_flags = 0;
        CtlTextSetCodedText(Child(UI_CHAR_INFO_INVALID), gendered(TextEncodeId(TEXT_INVALID)));
        return;
    }
    m_chapter = (i32)summary.chapter;
    m_profPrimary = summary.GetProfession();
    m_profSecondary = summary.profSecondary;
    m_flags = FLAG_VALID | (summary.isPvp ? FLAG_PVP : 0) | (summary.displayFlag ? FLAG_DISPLAY : 0);
    const TextCoded *location = nullptr;
    // A guild hall wins over the map. Otherwise the map id must be nonzero and below UI_CH_MAPS
    // before it is used to look up the mission data.
    if (summary.HasGuildHall())
        location = TextEncodeId(TEXT_GUILD_HALL);
    else if (summary.mapId && summary.mapId < UI_CH_MAPS)
        location = TextEncodeId(ConstMissionGetClientData(summary.mapId)->nameText);
    if (location) {
        TArray<TextCoded> held;
        // The extra element takes in the terminator. The parameter points into held, which
        // therefore has to live until TextEncode returns.
        held.Copy(location, StrLen(location) + 1);
        const TextParam params[] = {TextParamCoded(10, held.Ptr()), TextParamEnd()};
        CtlTextSetCodedText(Child(UI_CHAR_INFO_LOCATION), TextEncode(TEXT_LOCATION, params));
    }
    if (summary.isPvp) {
        CtlTextSetCodedText(Child(UI_CHAR_INFO_KIND), gendered(TextEncodeId(TEXT_PVP)));
        // This has to follow the loop over VALID_ONLY, which has just shown the chapter line.
        FrameShow(Child(UI_CHAR_INFO_CHAPTER), 0);
    } else {
        CtlTextSetCodedText(Child(UI_CHAR_INFO_KIND), gendered(TextEncodeId(TEXT_ROLEPLAY)));
        if (summary.chapter >= 1 && summary.chapter <= 5)
            CtlTextSetCodedText(Child(UI_CHAR_INFO_CHAPTER),
                                gendered(TextEncodeId(ConstChapterGetLabelText(summary.chapter))));
    }
    const TextParam levelParams[] = {TextParamNumber(1, summary.level), TextParamEnd()};
    CtlTextSetCodedText(Child(UI_CHAR_INFO_LEVEL), gendered(TextEncode(TEXT_LEVEL, levelParams)));
    // Only these local copies are clamped; the members keep the values for the get messages.
    const u32 primary = Clamped(m_profPrimary), secondary = Clamped(m_profSecondary);
    const TextCoded *professions;
    // With professions 1 and 3 both names go into one text. A secondary of UI_CH_NO_PROFESSION is
    // 0 by now and leaves the primary alone, or TEXT_NO_PROFESSION if that is 0 too.
    if (secondary) {
        // Two coded texts are needed at the same time, so each is copied before the next encoding
        // call.
        TArray<TextCoded> first, second;
        const TextCoded *p = TextEncodeId(ConstCharGetProfessionName(primary));
        first.Copy(p, StrLen(p) + 1);
        const TextCoded *s = TextEncodeId(ConstCharGetProfessionName(secondary));
        second.Copy(s, StrLen(s) + 1);
        const TextParam params[] = {TextParamCoded(10, first.Ptr()), TextParamCoded(11, second.Ptr()),
                                    TextParamEnd()};
        professions = TextEncode(TEXT_TWO_PROFESSIONS, params);
    } else {
        professions = TextEncodeId(primary ? ConstCharGetProfessionName(primary) : TEXT_NO_PROFESSION);
    }
    CtlTextSetCodedText(Child(UI_CHAR_INFO_PROFESSIONS), gendered(professions));
}

// The sort choice's items.
constexpr u32 s_sortTexts[] = {33901, 33903, 34767};
constexpr u32 TEXT_SORT_CAPTION = 36213;
enum : u32 { SORT_LIST = 0, SORT_LABEL = 1 };

// Measures or places, as UiCharInfo::Walk does. The label comes first, then a gap of half a text
// height, then the list in what is left, in the same sequence in both branches.
void PlaceSort(u32 frameId, FrameRect margins, FrameVec2 *occupied) {
    const u32 label = FrameGetChild(frameId, SORT_LABEL), list = FrameGetChild(frameId, SORT_LIST);
    if (occupied) {
        FrameMarginsMeasure(label, 134, &margins, occupied, nullptr);
        FrameMarginsConsume(FrameGetTextHeight(frameId) / 2, EDGE_LEFT, &margins, occupied);
        FrameMarginsMeasure(list, 148, &margins, occupied, nullptr);
    } else {
        FrameMarginsPlace(label, 134, &margins, nullptr);
        FrameMarginsInset(FrameGetTextHeight(frameId) / 2, EDGE_LEFT, &margins);
        FrameMarginsPlace(list, 148, &margins, nullptr);
    }
}

} // namespace

i32 UiCharInfoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The range test relies on the get messages lying between these two ids. An id inside the
    // range without a case below would return 1 with the answer unwritten.
    if (hdr.msgId >= UI_CHAR_INFO_MSG_GET_CHAPTER && hdr.msgId <= UI_CHAR_INFO_MSG_SET_CHARACTER) {
        UiCharInfo *info = UiCtlInstanceFromMsg<UiCharInfo>(hdr);
        if (hdr.msgId == UI_CHAR_INFO_MSG_SET_CHARACTER) {
            info->SetCharacter((const wchar *)data);
            return 1;
        }
        // Only the get messages need out; setting the character has returned before this point.
        ASSERTMSG(out, "out");
        u32 &answer = *(u32 *)out;
        switch (hdr.msgId) {
        case UI_CHAR_INFO_MSG_GET_CHAPTER: answer = (u32)info->m_chapter; break;
        case UI_CHAR_INFO_MSG_GET_PVP: answer = info->m_flags & FLAG_PVP; break;
        case UI_CHAR_INFO_MSG_GET_PROF_PRIMARY: answer = info->m_profPrimary; break;
        case UI_CHAR_INFO_MSG_GET_PROF_SECONDARY: answer = info->m_profSecondary; break;
        case UI_CHAR_INFO_MSG_GET_VALID: answer = (info->m_flags & FLAG_VALID) ? 1 : 0; break;
        }
        return 1;
    }
    return UiCtlInstanceFrameProc<UiCharInfo>(hdr, data, out);
}

i32 UiCharInfoBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            // The rectangle is a copy, so moving its y1 edge leaves the paint data unchanged for
            // the base procedure, which still runs afterwards.
            FrameRect rect = paint.client;
            rect.y1 += 36;
            FrameAddArt(hdr.frameId, rect, UiArtFile(UI_CHAR_INFO_BACKGROUND_ART), {128, 128}, {0, 0}, {128, 128}, 7,
                        18, 1, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCharSortProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 list = FrameCreate(frameId, 0x300, SORT_LIST, UiCtlDropListProc, nullptr, nullptr);
        // The position of an item stands for the stored order value, because the preference is
        // used directly as the selection below. Reordering s_sortTexts would change what a saved
        // value selects.
        for (u32 text : s_sortTexts) CtlDropListAddItem(list, TextEncodeId(text), 0);
        const u32 order = PrefGetEnum((u32)PrefEnum::CharSortOrder);
        // A stored value above 2 has no item, so 3, for example, selects the first one.
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)(order <= 2 ? order : 0),
                         nullptr);
        const u32 label =
            FrameCreate(frameId, 0x8300, SORT_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_SORT_CAPTION), nullptr);
        FrameSetTextStyle(label, 8);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Passed on in this frame's own name, so the parent deals with the sort choice and not
        // with the list inside it. Ids up to 5 end here.
        if (n.childCode == SORT_LIST && n.notifyId > 5) FrameNotifyParent(frameId, n.notifyId, n.value1, n.value2);
        return 0;
    }
    case FRAME_MSG_SIZE: PlaceSort(frameId, ((const FrameMsgSize *)data)->frame, nullptr); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 occupied{0, 0};
        PlaceSort(frameId, {0, 0, m.availWidth, m.availHeight}, &occupied);
        *m.size = occupied;
        return 0;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
