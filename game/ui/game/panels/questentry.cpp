// The quest log's pieces: the entry line of a quest or of the mission, the details page of a quest (its
// objectives, location and description) and of the mission (its objectives), and the objective line.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/panels/quest.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_NONE_DESCRIPTION = 1, TEXT_NAME_WRAPPED = 1121, TEXT_MISSION_ENTRY = 1122;
// TEXT_LOCATION_ONE takes one text, the location or the map's name, whichever there is;
// TEXT_LOCATION_TWO takes both, the location as PARAM_TEXT and the map's name as PARAM_TEXT2.
constexpr u32 TEXT_LOCATION_ONE = 1126, TEXT_LOCATION_TWO = 1127;
constexpr u32 TEXT_LITERAL = 8, PARAM_LITERAL = 7, PARAM_TEXT = 10, PARAM_TEXT2 = 11;
// The value mapId starts with in ChallengePage::Fill; a quest that still has it afterwards gets no
// map name.
constexpr u32 NO_MAP = 877;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8, COLOR_DONE = 0xFFA0A0A0;
constexpr u32 NAME_STYLES = 0x2000, PAGE_CHILD_STYLES = 0x300, TASK_TEXT_STYLES = 0x300;
constexpr u32 NAME_FONT_VALUE = 64, DONE_FONT_VALUE = 128;
constexpr f32 NAME_MARGIN = 4; // the form's room above and below the name
enum : u32 { ENTRY_CHILD_SELECTION = 0, ENTRY_CHILD_NAME = 1 };
enum : u32 { ENTRY_NOTIFY_SELECT = 7, ENTRY_NOTIFY_RESORT = 8 };
constexpr u32 TEXTML_NOTIFY_LAID_OUT = 9;
// The mark handed to FrameDecodeString, by which OnString knows the decoded objectives when they
// come back.
constexpr u32 OBJECTIVES_DECODE = 0;
constexpr u32 MISSION_CHILD_VIEW = 0;
// Mission objective flags.
constexpr u32 OBJECTIVE_FLAG_BULLET = 0x1, OBJECTIVE_FLAG_DONE = 0x2;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
void *Ptr(const void *p) {
    return const_cast<void *>(p);
}
// Turns null into an empty text, so callers can walk to the terminator or encode the result
// without a test of their own.
const wchar *Text(const wchar *coded) {
    return coded ? coded : u"";
}
// Wraps plain, already decoded text as coded text, the form the objective lines take.
const TextCoded *Literal(const wchar *text) {
    return TextEncode(TEXT_LITERAL, {TextParamText(PARAM_LITERAL, text)});
}
// The create data points at the create parameter, which is itself a pointer to the tag, hence the
// double indirection. A null parameter gives QUEST_TAG_NONE, whose type then fails the type
// asserts in the create handlers.
QuestTag CreateTag(void *data) {
    const QuestTag *tag = *(const QuestTag **)data;
    return tag ? *tag : QUEST_TAG_NONE;
}

// ---- The entry base ----------------------------------------------------------------------------------

void RefreshName(u32 entry) {
    // The entry asks itself through its own frame, so the quest or mission procedure answers
    // before QuestEntryProc, where this message is fatal. Starting from null lets the assert catch
    // an answer that was never written.
    const wchar *coded = nullptr;
    FrameSendMessage(entry, QUEST_ENTRY_MSG_CODED_NAME, nullptr, &coded);
    ASSERTMSG(coded, "name");
    const u32 name = FrameGetChild(entry, ENTRY_CHILD_NAME);
    CtlTextMlSetCodedText(name, coded);
    CtlTextMlSendMsg80(name, 0);
}

void SetSelected(u32 entry, u32 selected) {
    // The flag travels as the value of the data pointer, not as an address to read from. The
    // colour below is passed by address.
    FrameSendMessage(FrameGetChild(entry, ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECTED,
                     Ptr((const void *)(unsigned_ptr)selected), nullptr);
    const u32 color = selected ? COLOR_SELECTED : COLOR_TEXT;
    CtlTextMlSetColor(FrameGetChild(entry, ENTRY_CHILD_NAME), &color);
}

// ---- Objective lines (quest page) --------------------------------------------------------------------

void FillObjectives(u32 list, u32 quest, const wchar *decoded) {
    // Has to come before the adding: every fill numbers its lines from 0 again, so lines of an
    // earlier fill must not remain under the same codes.
    CtlSendMsg70(list);
    TArray<QuestObjective> objectives;
    if (const u32 skipped = QuestParseObjectives(decoded, &objectives))
        LogPrintfA(2, "Quest log: %u empty objectives of quest %u skipped", skipped, quest);
    TArray<wchar> text;
    for (u32 i = 0; i < objectives.Count(); ++i) {
        // Each objective is a stretch of the decoded text without a terminator of its own, so it
        // is copied out and closed with 0. For "{s}Ab{sc}Cd" the first is first 3, chars 2, open,
        // and the second is first 9, chars 2, completed.
        const QuestObjective &o = objectives[i];
        text.Clear();
        for (u32 c = 0; c < o.chars; ++c) text.Add(decoded[o.first + c]);
        text.Add(0);
        QuestTaskCreate create{Literal(text.Ptr()), o.completed};
        CtlFrameListAddItem(list, 0, i, QuestTaskProc, &create);
    }
}

// The details page of one quest. Creation fills it if the client already has the details and
// otherwise requests them; the notice that they arrived leads through OnDescChanged to Fill.
// Location and description are set at once, while the objectives take a detour: they are decoded
// first, come back in OnString and only then are cut into lines.
class ChallengePage : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        const QuestTag tag = CreateTag(data);
        ASSERTMSG(tag.questType == QUEST_TYPE_CHALLENGE, "tag.questType == QUEST_TYPE_CHALLENGE");
        m_quest = tag.id;
        // Both registrations come before the first Fill and the request it may lead to, so the
        // notice that answers the request finds the page listening.
        FrameRegisterMessage(m_frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMessage(m_frameId, UI_MSG_CHALLENGE_DESC_CHANGED);
        FrameCreate(m_frameId, PAGE_CHILD_STYLES, QUEST_PAGE_CHILD_OBJECTIVES, CtlFrameListProc, nullptr,
                    nullptr);
        FrameCreate(m_frameId, PAGE_CHILD_STYLES, QUEST_PAGE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr,
                    nullptr);
        const u32 location = FrameCreate(m_frameId, PAGE_CHILD_STYLES, QUEST_PAGE_CHILD_LOCATION, CtlTextProc,
                                         nullptr, nullptr);
        CtlTextSetColor(location, &COLOR_SELECTED);
        // Without the details the children stay empty for now; OnDescChanged fills them later.
        if (!Fill()) Char().charCliQuestSendChallengeAction(m_quest);
    }

    void OnDescChanged(const void *data) {
        // The data is the id of the quest whose details came in. Pages of other quests must ignore
        // it.
        if (!data || *(const u32 *)data != m_quest) return;
        // The client sends this only once the details are in; should they still be missing, the page
        // stays empty until the next one.
        if (!Fill()) LogPrintfA(2, "Quest log: details of quest %u missing after their notice", m_quest);
    }

    // Only the objectives are decoded again by hand. Their lines hold literal text in the language
    // it was decoded in, whereas the location and the description were given to their controls as
    // coded text.
    void OnLanguage(void *) override { DecodeObjectives(); }

    void OnString(void *data) override {
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        if (string.param != OBJECTIVES_DECODE) return;
        FillObjectives(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_OBJECTIVES), m_quest, Text(string.text));
        // The decoded text can arrive after Fill has asked for a new layout, and the new lines
        // change the page's height, so the layout is asked for again here.
        FrameInvalidatePosition(m_frameId);
    }

    // Sizing and measuring share Layout, so the height reported for a width is the height the
    // children then take up at that width.
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(size.clientWidth, size.clientHeight, true);
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, Layout(measure.availWidth, 0, false)};
    }

    // Public because QuestChallengePageProc answers the page's tag from it.
    u32 m_quest = 0;

private:
    // Returns false, with the page untouched, while the client has no details for the quest; true
    // once everything has been set or sent for decoding.
    bool Fill() {
        const wchar *description = nullptr, *objectives = nullptr, *location = nullptr;
        u32 mapId = NO_MAP;
        if (!Char().charCliQuestGetDescription(m_quest, &description, &objectives, &location, &mapId))
            return false;
        // The page keeps its own copy of the coded objectives, since a language change decodes
        // them again without a new Fill. The terminator is always added, so an empty or null text
        // leaves a count of 1.
        m_objectives.Clear();
        for (const wchar *c = Text(objectives); *c; ++c) m_objectives.Add(*c);
        m_objectives.Add(0);
        // 1. The map's name.
        const wchar *mapName = nullptr;
        // The name stays null for NO_MAP, for an id outside the mission table and for a map
        // without client data; each of these counts as having no map name below.
        if (mapId != NO_MAP && mapId < MISSIONS)
            if (const ConstMissionClientData *row = ConstMissionGetClientData(mapId))
                mapName = TextEncodeId(row->nameText);
        // 2. The location line.
        const u32 line = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_LOCATION);
        // A null location and an empty one are treated alike.
        const bool hasLocation = location && location[0];
        if (hasLocation && mapName)
            CtlTextSetCodedText(line, TextEncode(TEXT_LOCATION_TWO, {TextParamCoded(PARAM_TEXT, location),
                                                                     TextParamCoded(PARAM_TEXT2, mapName)}));
        else if (hasLocation || mapName)
            CtlTextSetCodedText(line,
                                TextEncode(TEXT_LOCATION_ONE,
                                           {TextParamCoded(PARAM_TEXT, hasLocation ? location : mapName)}));
        // With neither a location nor a map name the line keeps its old text but is hidden, and
        // Layout then leaves out both its height and the gap above it.
        FrameShow(line, hasLocation || mapName);
        // 3. The objectives.
        DecodeObjectives();
        // 4. The description.
        const u32 text = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_DESCRIPTION);
        // A missing description is not a failure: a stock text takes its place, the case is logged
        // and Fill still returns true.
        if (description && description[0]) {
            CtlTextMlSetCodedText(text, description);
        } else {
            CtlTextMlSetCodedText(text, TextEncodeId(TEXT_NONE_DESCRIPTION));
            LogPrintfA(2, "No description text found for challenge %u", m_quest);
        }
        FrameInvalidatePosition(m_frameId);
        return true;
    }

    void DecodeObjectives() {
        // A count of 1 is the terminator alone. There is nothing to decode then, so no OnString
        // would follow to replace the old lines; the list is reset directly instead.
        if (m_objectives.Count() > 1)
            FrameDecodeString(m_frameId, m_objectives.Ptr(), OBJECTIVES_DECODE);
        else
            CtlSendMsg70(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_OBJECTIVES));
    }

    // Stacks the children downwards from the top edge and returns the height used. Positions count
    // upwards from the bottom. With h 300, a text line of 20 and children 60, 20 and 100 high,
    // they land at y 240, 200 and 80, and 220 is returned. When measuring, h is 0 and place is
    // false, so only the sum matters.
    f32 Layout(f32 w, f32 h, bool place) {
        const f32 line = FrameGetTextHeight(m_frameId);
        f32 top = h, used = 0;
        // The gap lies above the child, which is why the first child is put with 0 and the others
        // with one text line.
        auto put = [&](u32 child, f32 gap) {
            const f32 ch = FrameMeasure(child, {w, 0}).y;
            if (place) FrameSetPosition(child, {0, top - gap - ch}, {w, ch});
            top -= gap + ch;
            used += gap + ch;
        };
        put(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_OBJECTIVES), 0);
        const u32 location = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_LOCATION);
        if (FrameIsShown(location)) put(location, line);
        put(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_DESCRIPTION), line);
        return used;
    }

    TArray<wchar> m_objectives;
};

// ---- The mission page ----------------------------------------------------------------------------------

void AddMissionLine(u32 list, u32 objective, const wchar *text, u32 flags) {
    if (!text || !text[0]) {
        LogPrintfA(2, "Quest log: mission objective %u has no text; not listed", objective);
        return;
    }
    // The objective's id doubles as the item code in the list, so an objective reported again
    // updates its line instead of adding a second one. The bullet is settled when the line is
    // created and does not change here.
    if (const u32 line = CtlFrameListGetItemFrameId(list, objective)) {
        FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT, Ptr(text), nullptr);
        FrameSendMessage(line, QUEST_TASK_MSG_SET_COMPLETED,
                         Ptr((const void *)(unsigned_ptr)((flags & OBJECTIVE_FLAG_DONE) ? 1 : 0)), nullptr);
        return;
    }
    QuestTaskCreate create{text, (flags & OBJECTIVE_FLAG_DONE) ? 1u : 0u};
    // The bullet is chosen through a style that Task reads on creation. Flags 0x3 give a completed
    // line with a bullet, flags 0x2 a completed line without one.
    CtlFrameListAddItem(list, (flags & OBJECTIVE_FLAG_BULLET) ? 0 : QUEST_TASK_STYLE_NO_BULLET, objective,
                        QuestTaskProc, &create);
}

// The page of the mission entry. It lists the objectives the client holds at creation, then
// follows the three mission messages line by line. Unlike the quest page it needs no parsing or
// decoding step, since each objective arrives as a text and flags of its own.
class MissionPage : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        ASSERTMSG(CreateTag(data).questType == QUEST_TYPE_MISSION, "tag.questType == QUEST_TYPE_MISSION");
        const u32 view =
            FrameCreate(m_frameId, PAGE_CHILD_STYLES, MISSION_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        // The list has to exist before the loop below, because Lines() looks it up in the view for
        // every objective added.
        CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
        for (u32 cursor = 0;; ++cursor) {
            const i32 key = Char().charCliKeyedStringEnum(cursor);
            // A negative key marks the end of the enumeration. The other keys become the item
            // codes of the lines.
            if (key < 0) break;
            const wchar *text = nullptr;
            u32 flags = 0;
            if (Char().charCliKeyedStringGet((u32)key, &text, &flags))
                AddMissionLine(Lines(), (u32)key, text, flags);
        }
        for (u32 msg :
             {UI_MSG_QUEST_MISSION_ADDED, UI_MSG_QUEST_MISSION_CHANGED, UI_MSG_QUEST_MISSION_TEXT_CHANGED})
            FrameRegisterMessage(m_frameId, msg);
    }

    void OnMissionMessage(u32 msg, const void *data) {
        if (!data) return;
        // The payloads differ: an added objective brings its id, text and flags, while the other
        // two messages bring only the key.
        switch (msg) {
        case UI_MSG_QUEST_MISSION_ADDED: {
            const GameMsgQuestMission &m = *(const GameMsgQuestMission *)data;
            AddMissionLine(Lines(), m.id, m.text, m.value);
            break;
        }
        case UI_MSG_QUEST_MISSION_CHANGED:
            // This message means completed, so the state is set to 1 without asking the client for
            // the flags. An objective without a line is passed over.
            if (const u32 line = CtlFrameListGetItemFrameId(Lines(), *(const u32 *)data))
                FrameSendMessage(line, QUEST_TASK_MSG_SET_COMPLETED, Ptr((const void *)(unsigned_ptr)1),
                                 nullptr);
            break;
        case UI_MSG_QUEST_MISSION_TEXT_CHANGED: {
            const u32 key = *(const u32 *)data;
            const u32 line = CtlFrameListGetItemFrameId(Lines(), key);
            const wchar *text = nullptr;
            u32 flags = 0;
            // An empty text must not be sent on, because QuestTaskProc asserts that there is one;
            // the line keeps its old text in that case. The flags are fetched only because the
            // call returns them.
            if (line && Char().charCliKeyedStringGet(key, &text, &flags) && text && text[0])
                FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT, Ptr(text), nullptr);
            break;
        }
        }
        FrameInvalidatePosition(m_frameId);
    }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(m_frameId, MISSION_CHILD_VIEW), {0, 0},
                         {size.clientWidth, size.clientHeight});
    }

private:
    // Looks the list up through the view on each use, so the page stores no frame id that would
    // have to be kept current.
    u32 Lines() const { return CtlViewGetPage(FrameGetChild(m_frameId, MISSION_CHILD_VIEW)); }
};

// ---- The objective line -----------------------------------------------------------------------------------

class Task : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // As with the tags, the data points at the pointer to the parameter. A null parameter
        // gives an open line without text.
        const QuestTaskCreate *create = *(const QuestTaskCreate **)data;
        const u32 text =
            FrameCreate(m_frameId, TASK_TEXT_STYLES, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        // Whether the bullet child exists is the only record of the style from here on: the other
        // methods ask for the child and treat 0 as a line without a bullet.
        if (!FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(m_frameId, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
        if (create && create->text && create->text[0]) CtlTextMlSetCodedText(text, create->text);
        // Comes last because it colours the text child and informs the bullet, so both must have
        // been created.
        SetCompleted(create ? create->completed : 0);
    }

    // Applies the state to the text's colour and font and, for a completed line, to the bullet. It
    // is used on creation and for QUEST_TASK_MSG_SET_COMPLETED, so both give the same look.
    void SetCompleted(u32 completed) {
        const u32 text = FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT);
        const u32 color = completed ? COLOR_DONE : COLOR_TEXT;
        CtlTextMlSetColor(text, &color);
        CtlTextMlSendMsg80(text, completed ? DONE_FONT_VALUE : 0);
        if (completed)
            if (const u32 bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET))
                FrameSendMessage(bullet, UI_BULLET_MSG_SET, Ptr((const void *)(unsigned_ptr)completed),
                                 nullptr);
        m_completed = completed;
    }

    // The two insets of 1 are the 2 that OnMeasure adds to the height; change them together, or
    // the content no longer fits the client area.
    void OnGetInsets(void *out) override { *(FrameInsets *)out = {0, 1, 0, 1}; }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const f32 w = size.clientWidth, h = size.clientHeight;
        f32 left = 0;
        // The bullet sits in the top left corner and the text takes the remaining width. In a
        // client area of 200 by 40, a bullet of 12 by 16 goes to y 24 and the text gets x 12 and
        // width 188.
        if (const u32 bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET)) {
            const FrameVec2 b = FrameMeasureUnbounded(bullet);
            FrameSetPosition(bullet, {0, h - b.y}, b);
            left = b.x;
        }
        // The clamp keeps the width from going negative when the line is narrower than its bullet.
        FrameSetPosition(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT), {left, 0},
                         {std::max(0.f, w - left), h});
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        f32 left = 0, h = 0;
        // The text has to be measured at the width OnSize will give it, or it would wrap
        // differently from what was measured. With 200 available, a bullet of 12 by 16 and a text
        // 30 high at width 188, the result is 30 + 2 = 32.
        if (const u32 bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET)) {
            const FrameVec2 b = FrameMeasureUnbounded(bullet);
            left = b.x;
            h = b.y;
        }
        h = std::max(h, FrameMeasure(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT),
                                     {std::max(0.f, measure.availWidth - left), 0})
                            .y);
        *measure.size = {measure.availWidth, h + 2};
    }

    u32 m_completed = 0;
};

} // namespace

// ---- Procedures --------------------------------------------------------------------------------------

i32 QuestEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 id = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 selection =
            FrameCreate(id, 0, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
        FrameSetLayer(selection, -1);
        const u32 name = FrameCreate(id, NAME_STYLES, ENTRY_CHILD_NAME, CtlTextMlProc, nullptr, u"TxtName");
        CtlTextMlSendMsg80(name, NAME_FONT_VALUE);
        // Presses and hovering are handled by the entry itself, so the name lying over it must not
        // take the mouse.
        FrameSetMouseFlags(name, 0, (u32)-1);
        FrameApplyForm(id, u"GmQuestLog-Entry");
        // Needs both children, as it sets the selection's state and the name's colour.
        SetSelected(id, 0);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // As tall as the form's entry, or as the name needs.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The form's height is in the upper 16 bits of the packed size: 0x00180064 gives 0x18,
        // which is 24. A name 14 high then leaves the entry at 24, while one 30 high makes it 34.
        const f32 form = (f32)(FrameGetDefSize(id) >> 16);
        const f32 name = FrameMeasure(FrameGetChild(id, ENTRY_CHILD_NAME), {measure.availWidth, 0}).y;
        *measure.size = {measure.availWidth, std::max(form, name + NAME_MARGIN)};
        return 1;
    }
    // The name waits until after creation because the quest entry answers
    // QUEST_ENTRY_MSG_CODED_NAME from the id that its own create case stores.
    case FRAME_MSG_POST_CREATE:
    case QUEST_ENTRY_MSG_REFRESH: RefreshName(id); return 0;
    // A press with button 0 only notifies the parent. The entry changes its look when
    // QUEST_ENTRY_MSG_SELECT or QUEST_ENTRY_MSG_DESELECT arrives, not on the press.
    case FRAME_MSG_MOUSE_DOWN:
        if (data && ((const FrameMouseMsg *)data)->button == 0)
            FrameNotifyParent(id, ENTRY_NOTIFY_SELECT, 0, 0);
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(id, ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HIGHLIGHT, data,
                         nullptr);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // The parent is told once the name has been laid out, since this can be later than the
        // entry's creation.
        if (note.childCode == ENTRY_CHILD_NAME && note.notifyId == TEXTML_NOTIFY_LAID_OUT)
            FrameNotifyParent(id, ENTRY_NOTIFY_RESORT, 0, 0);
        return 0;
    }
    case QUEST_ENTRY_MSG_DESELECT: SetSelected(id, 0); return 0;
    case QUEST_ENTRY_MSG_SELECT: SetSelected(id, 1); return 0;
    // Passes the question to the entry's kind by a message to its own frame. The answer is set to
    // 0 first, so it is defined whatever the kind does.
    case QUEST_ENTRY_MSG_IS_GUIDE:
        if (out) {
            *(u32 *)out = 0;
            FrameSendMessage(id, QUEST_ENTRY_MSG_KIND_GUIDE, nullptr, out);
        }
        return 0;
    case QUEST_ENTRY_MSG_GET_NAME:
        if (out) CtlTextMlGetDecodedText(FrameGetChild(id, ENTRY_CHILD_NAME), (TArray<wchar> *)out);
        return 0;
    // These belong to the kinds of entry. They get here only when a derived procedure passes them
    // on instead of answering.
    case QUEST_ENTRY_MSG_GET_TAG:
    case QUEST_ENTRY_MSG_CODED_NAME:
    case QUEST_ENTRY_MSG_KIND_GUIDE: FATAL("Must be handled by a subclass."); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// A quest's entry, layered over QuestEntryProc: it answers what depends on the quest and leaves
// the rest to the base. It has no instance object; the quest id in the frame's user data is its
// whole state.
i32 QuestChallengeEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = QuestEntryProc; return 0;
    case FRAME_MSG_CREATE: {
        const QuestTag tag = CreateTag(data);
        ASSERTMSG(tag.questType == QUEST_TYPE_CHALLENGE, "tag.questType == QUEST_TYPE_CHALLENGE");
        FrameSetUserData(hdr.frameId, tag.id);
        FrameRegisterMessage(hdr.frameId, UI_MSG_QUEST_SELECTED);
        return 0;
    }
    case UI_MSG_QUEST_SELECTED:
        // The data is a quest id and the message reaches every quest entry, so only the matching
        // one fetches its name again.
        if (data && *(const u32 *)data == FrameGetUserData(hdr.frameId))
            FrameSendMessage(hdr.frameId, QUEST_ENTRY_MSG_REFRESH, nullptr, nullptr);
        return 0;
    case QUEST_ENTRY_MSG_GET_TAG:
        *(QuestTag *)out = {QUEST_TYPE_CHALLENGE, FrameGetUserData(hdr.frameId)};
        return 0;
    case QUEST_ENTRY_MSG_CODED_NAME:
    case QUEST_ENTRY_MSG_KIND_GUIDE: {
        const wchar *name = nullptr, *group = nullptr;
        u32 flags = 0;
        // When the lookup fails the name becomes empty rather than null, so RefreshName's assert
        // on the coded name still holds.
        if (!Char().charCliQuestGetInfo(FrameGetUserData(hdr.frameId), &name, &group, &flags)) name = u"";
        if (hdr.msgId == QUEST_ENTRY_MSG_KIND_GUIDE) {
            *(u32 *)out = (flags & QUEST_FLAG_GUIDE) ? 1 : 0;
            return 0;
        }
        *(const wchar **)out = flags & QUEST_FLAG_NAME_WRAPPED
                                   ? TextEncode(TEXT_NAME_WRAPPED, {TextParamCoded(PARAM_TEXT, Text(name))})
                                   : Text(name);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The mission's entry needs no state: its name is a fixed text, it is never a guide, and the id in
// its tag is -1 because comparing tags ignores the id for this type.
i32 QuestMissionEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = QuestEntryProc; return 0;
    case FRAME_MSG_CREATE: return 0;
    case QUEST_ENTRY_MSG_GET_TAG: *(QuestTag *)out = {QUEST_TYPE_MISSION, (u32)-1}; return 0;
    case QUEST_ENTRY_MSG_CODED_NAME: *(const wchar **)out = TextEncodeId(TEXT_MISSION_ENTRY); return 0;
    case QUEST_ENTRY_MSG_KIND_GUIDE: *(u32 *)out = 0; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 QuestChallengePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The instance exists only between creation and destruction. Outside that time the parameter
    // is null, and the message must go to UiCtlInstanceFrameProc without touching a page.
    if (hdr.param && *hdr.param) {
        ChallengePage *page = UiCtlInstanceFromMsg<ChallengePage>(hdr);
        if (hdr.msgId == UI_MSG_CHALLENGE_DESC_CHANGED) {
            page->OnDescChanged(data);
            return 0;
        }
        if (hdr.msgId == QUEST_PAGE_MSG_GET_TAG) {
            if (out) *(QuestTag *)out = {QUEST_TYPE_CHALLENGE, page->m_quest};
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<ChallengePage>(hdr, data, out);
}

i32 QuestMissionPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The mission messages and the tag need a living page; everything else, creation included,
    // falls through to UiCtlInstanceFrameProc.
    if (hdr.param && *hdr.param) {
        switch (hdr.msgId) {
        case UI_MSG_QUEST_MISSION_ADDED:
        case UI_MSG_QUEST_MISSION_CHANGED:
        case UI_MSG_QUEST_MISSION_TEXT_CHANGED:
            UiCtlInstanceFromMsg<MissionPage>(hdr)->OnMissionMessage(hdr.msgId, data);
            return 0;
        case QUEST_PAGE_MSG_GET_TAG:
            if (out) *(QuestTag *)out = {QUEST_TYPE_MISSION, (u32)-1};
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<MissionPage>(hdr, data, out);
}

i32 QuestTaskProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        Task *task = UiCtlInstanceFromMsg<Task>(hdr);
        if (hdr.msgId == QUEST_TASK_MSG_SET_COMPLETED) {
            // The flag is the pointer's value; any value other than 0 is reduced to 1.
            task->SetCompleted((u32)(unsigned_ptr)data ? 1 : 0);
            return 0;
        }
        if (hdr.msgId == QUEST_TASK_MSG_SET_TEXT) {
            const wchar *text = (const wchar *)data;
            // Callers must filter out empty texts first, as AddMissionLine and
            // MissionPage::OnMissionMessage do.
            ASSERTMSG(text && text[0], "text");
            CtlTextMlSetCodedText(FrameGetChild(hdr.frameId, QUEST_TASK_CHILD_TEXT), text);
            // The new text may wrap to a different number of lines, so the line has to be measured
            // again.
            FrameInvalidatePosition(hdr.frameId);
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<Task>(hdr, data, out);
}
