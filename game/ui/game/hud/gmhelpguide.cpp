/*
 * Remembers noted maps and skills and offers them, with the player's quests, guilds, professions
 * and fixed topics, as links in a help window. The context holds two bounded lists, newest first;
 * noting something changes a list and then broadcasts a message. A group answers the messages that
 * concern it by clearing its list and adding its links anew. It counts the links that have a page
 * and tells the window's page when that count leaves or reaches zero, which shows or hides the
 * group. The context must be created before anything is noted, and the group class registered
 * before a group is made.
 */
#include "game/ui/game/hud/gmhelpguide.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstddef>

namespace HelpGuide {

// A noted map; the id and the kind together identify it in the list.
struct MissionNode {
    u32 missionId, missionMap;
    TLink link;
};
struct SkillNode {
    u32 skillId;
    TLink link;
};

// The counts mirror the lengths of the lists, and Note holds them against the limits, so code that
// links or deletes a node has to keep them in step.
struct Context {
    TListDeclare<MissionNode, offsetof(MissionNode, link)> missions;
    TListDeclare<SkillNode, offsetof(SkillNode, link)> skills;
    u32 missionCount = 0, skillCount = 0;
};

// Null outside the span from create to destroy. The noting functions assert that it exists, while
// the getters return 0 entries without it.
Context *s_context;

// Brings an entry to the head of its list and returns whether the list has changed. It takes over
// fresh in each case: linked in, or deleted when an equal node exists. Noting A, B and A again
// leaves two nodes with A in front; noting A once more returns false, so the caller sends no
// message and no group is rebuilt.
template <typename Node, typename List, typename Same>
bool Note(List &list, u32 *count, u32 limit, Same same, Node *fresh) {
    Node *head = list.Head();
    if (head && same(head)) {
        delete fresh;
        return false;
    }
    for (Node *node = head; node; node = list.Next(node)) {
        if (!same(node)) continue;
        delete fresh;
        // The older equal node moves to the front and the count stays as it is.
        list.LinkHead(node);
        return true;
    }
    // The entry is new and the list is full, so the last node, the one noted longest ago, makes
    // room and the count stays within the limit.
    if (*count >= limit) {
        Node *oldest = list.Head();
        for (Node *node = oldest; node; node = list.Next(node)) oldest = node;
        delete oldest;
        --*count;
    }
    list.LinkHead(fresh);
    ++*count;
    return true;
}

// Serves the reset, which keeps the context for further use, as well as the destruction.
void Clear(Context *context) {
    context->missions.DeleteAll();
    context->skills.DeleteAll();
    context->missionCount = context->skillCount = 0;
}

} // namespace HelpGuide

using namespace HelpGuide;

void HelpGuideContextCreate() {
    ASSERTMSG(!s_context, "!HelpGuide::s_context");
    s_context = new Context;
}

void HelpGuideContextDestroy() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    Clear(s_context);
    delete s_context;
    s_context = nullptr;
}

void HelpGuideContextReset() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    Clear(s_context);
}

bool HelpGuideContextExists() {
    return s_context != nullptr;
}

// Notes a map by its id and a kind of 0 or 1, the two that HelpGuideMapKindText accepts. Anything
// else is logged and dropped here, before it can enter the list.
void HelpGuideFindEntry(u32 missionId, u32 missionMap) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    if (missionId >= MISSIONS || missionMap > 1) {
        LogPrintfA(2, "Help guide: map %u of kind %u is not a known map; not noted", missionId, missionMap);
        return;
    }
    auto same = [&](const MissionNode *n) {
        return n->missionId == missionId && n->missionMap == missionMap;
    };
    // The broadcast follows the change of the list, because the maps group reads the list back
    // while it handles the message.
    if (Note(s_context->missions, &s_context->missionCount, HELP_GUIDE_MISSION_NODES, same,
             new MissionNode{missionId, missionMap, {}}))
        FrameBroadcastMessage(UI_MSG_HELP_GUIDE_194, nullptr, nullptr);
}

// The counterpart for skills. Noting the skill that is already in front sends nothing, so using
// one skill over and over causes no rebuilding.
void HelpGuideFindSkillEntry(u32 skillId) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    if (skillId >= SKILLS) {
        LogPrintfA(2, "Help guide: skill %u is not in the skill table; not noted", skillId);
        return;
    }
    auto same = [&](const SkillNode *n) { return n->skillId == skillId; };
    if (Note(s_context->skills, &s_context->skillCount, HELP_GUIDE_SKILL_NODES, same,
             new SkillNode{skillId, {}}))
        FrameBroadcastMessage(UI_MSG_HELP_GUIDE_195, nullptr, nullptr);
}

// Copies up to room entries, newest first, and returns how many were written. When the room is too
// small, the oldest are the ones left out.
u32 HelpGuideGetMissions(HelpGuideMission *missions, u32 room) {
    u32 count = 0;
    if (!s_context) return 0;
    for (MissionNode *n = s_context->missions.Head(); n && count < room; n = s_context->missions.Next(n))
        missions[count++] = {n->missionId, n->missionMap};
    return count;
}

// Newest first as well, which lets FillSkills simply stop after the first links it wants.
u32 HelpGuideGetSkills(u32 *skills, u32 room) {
    u32 count = 0;
    if (!s_context) return 0;
    for (SkillNode *n = s_context->skills.Head(); n && count < room; n = s_context->skills.Next(n))
        skills[count++] = n->skillId;
    return count;
}

// ---- The window ------------------------------------------------------------------------------------------

namespace {

enum : u32 {
    TEXT_NEWLINE = 3,
    TEXT_LITERAL = 8,
    TEXT_SEARCH = 70138,
    TEXT_TOPICS = 69096,
    TEXT_GROUPS = 70163,
    TEXT_MAP_ENTRY = 70139,
    TEXT_PROFESSION = 70157,
};
// Indexed by group type, so the order has to match the HELP_GROUP values.
constexpr u32 s_groupHeaderText[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// The fixed topics: caption and link.
constexpr u32 s_topics[][2] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};
// The order of the groups on the page. The topics are not in it, since PageCreate puts them into a
// list of their own.
constexpr u32 s_pageGroupOrder[] = {HELP_GROUP_QUESTS, HELP_GROUP_CHARACTER, HELP_GROUP_SKILLS, HELP_GROUP_MAPS,
                                    HELP_GROUP_GUILDS};
// The most links the skills group shows, however many skills are noted.
constexpr u32 SKILL_GROUP_MAX = 10;
constexpr u32 QUEST_IDS = 1440; // the quests a link can name
constexpr u32 HOTKEYS = 8;
constexpr u32 SEARCH_CHARS = 256;
constexpr u32 MAP_TYPE_NONE = 3; // the caption of a kind the table has none for
constexpr float SEARCH_MIN_WIDTH = 100, PAGE_GAP = 12;

// The map entries' kind captions by map type: {game map, outpost}; 0 where there is none.
constexpr u32 s_mapKindText[][2] = {
    {70143, 70144}, {70150, 70151}, {70145, 0},     {70146, 0},     {0, 70147},     {70148, 70149},
    {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {0, 70152},     {70153, 70154},
    {70150, 70151}, {0, 70155},     {0, 0},         {0, 70142},     {70140, 70141}, {0, 0},
    {71286, 0},     {0, 77604},     {3, 0},
};

// The agent the player controls; the groups compare message agents with it and read its skill bar
// and professions.
u32 Controlled() {
    return g_gameCharCliSeam.Get()->charCliAgentGetControlled();
}

// Natural order of two texts: runs of digits compare as numbers, everything else as text.
i32 NaturalCompare(const wchar *a, const wchar *b) {
    auto digit = [](wchar c) { return c >= '0' && c <= '9'; };
    while (*a && *b) {
        // Runs are compared as numbers only where both texts have a digit. Leading zeros are
        // skipped, then the longer run is the larger number, and for equal lengths the first
        // differing digit decides: 9 comes before 10, and 007 equals 7. No number is built from
        // the digits, so a long run cannot overflow.
        if (digit(*a) && digit(*b)) {
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            const wchar *ea = a, *eb = b;
            while (digit(*ea)) ++ea;
            while (digit(*eb)) ++eb;
            if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
            for (; a < ea; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            continue;
        }
        if (*a != *b) return *a < *b ? -1 : 1;
        ++a, ++b;
    }
    // At least one text has ended here. The one with characters left comes after the other, and
    // two finished texts are equal.
    return *a ? 1 : *b ? -1 : 0;
}

// The sort handler of the quest and guild lists: 1 when A belongs after B and 0 otherwise, equal
// texts included. It asks the links for their texts at each comparison, so it depends on what they
// can give at that time.
i32 EntryAfter(u32 itemA, u32 itemB) {
    TArray<wchar> a, b;
    FrameSendMessage(itemA, UI_WEBLINK_MSG_GET_TEXT, nullptr, &a);
    FrameSendMessage(itemB, UI_WEBLINK_MSG_GET_TEXT, nullptr, &b);
    // NaturalCompare runs up to a terminator; adding one here ends the text even when a link gave
    // nothing.
    a.Add(0);
    b.Add(0);
    return NaturalCompare(a.Ptr(), b.Ptr()) > 0;
}

} // namespace

// The caption of a map's kind, or 0 when the table has none. A missionMap of 1 reads the first
// column and 0 the second: map type 2 gives 70145 for 1 and no caption for 0. A type past the end
// of the table also gives 0, while a missionMap above 1 is a caller's error and asserts.
u32 HelpGuideMapKindText(u32 mapType, u32 missionMap) {
    u32 text = 0;
    switch (missionMap) {
    case 0:
    case 1: text = mapType < std::size(s_mapKindText) ? s_mapKindText[mapType][missionMap ? 0 : 1] : 0; break;
    default: ASSERTMSG(false, "No valid case for switch variable 'missionMap'"); break;
    }
    return text;
}

// One group of links of one type; its open state is shared by every group of the type.
// What the groups follow.
constexpr u32 s_messages[] = {
    UI_MSG_QUEST_ADDED,        UI_MSG_QUEST_REMOVED,        UI_MSG_QUEST_MISSION_ADDED, UI_MSG_ALLIANCE_CHANGED,
    UI_MSG_ALLIANCE_GUILD_LEFT, UI_MSG_ALLIANCE_CLEARED,    UI_MSG_GUILD_CHANGED,       UI_MSG_GUILD_DATA_CHANGED,
    UI_MSG_GUILD_CONTEXT_NOTICE, UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED, UI_MSG_HELP_GUIDE_194,
    UI_MSG_HELP_GUIDE_195,     UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_SKILL_BAR_CHANGED};

// Held in its frame's parameter from create to destroy. Links enter through AddEntry, their
// reports come back through OnNotify, and Count keeps m_availablePageCount equal to the number of
// links that have a page. The page shows the group only while that number is above zero.
class CHelpEntryGroupFrame {
public:
    // One bit per group type, 32 to a word. It belongs to the class and outlives the single
    // frames, so a group made later finds the state last set for its type.
    static TArray<u32> *sm_groupTypeOpenBits;

    static void ClassRegister() {
        ASSERTMSG(!sm_groupTypeOpenBits, "!sm_groupTypeOpenBits");
        sm_groupTypeOpenBits = new TArray<u32>{1};
        // Sets one bit for each type, so all groups start open.
        sm_groupTypeOpenBits->Add((1u << HELP_ENTRY_GROUP_TYPES) - 1);
    }
    static void ClassUnregister() {
        ASSERTMSG(sm_groupTypeOpenBits, "sm_groupTypeOpenBits");
        delete sm_groupTypeOpenBits;
        sm_groupTypeOpenBits = nullptr;
    }
    // A type beyond the stored words counts as closed, which fits SetTypeOpen cutting zero words
    // off the end.
    static bool IsTypeOpen(u32 type) {
        const TArray<u32> &bits = *sm_groupTypeOpenBits;
        return type / 32 < bits.Count() && (bits[type / 32] >> (type % 32) & 1);
    }
    // Type 5 is bit 5 of word 0; a type 33 would be bit 1 of word 1. Words the type needs are
    // added before the write and zero words at the end are dropped after it, so the array becomes
    // empty once all types are closed.
    static void SetTypeOpen(u32 type, bool open) {
        TArray<u32> &bits = *sm_groupTypeOpenBits;
        while (bits.Count() <= type / 32) bits.Add(0);
        if (open) bits[type / 32] |= 1u << (type % 32);
        else bits[type / 32] &= ~(1u << (type % 32));
        while (bits.Count() && !bits[bits.Count() - 1]) bits.SetCount(bits.Count() - 1);
    }

    CHelpEntryGroupFrame(u32 frameId, u32 groupType) : m_frameId(frameId), m_groupType(groupType) {
        ASSERTMSG(m_groupType < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
    }

    // The children, once the frame holds the instance (they notify it while they are made).
    void Create(u32 styles) {
        const u32 frameId = m_frameId;
        const bool header = (styles & HELP_GROUP_STYLE_HEADER) != 0;
        if (header) {
            const u32 h = FrameCreate(frameId, 0x300, HELP_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
            const u32 open = IsTypeOpen(m_groupType);
            FrameSendMessage(h, UI_GROUP_HEADER_MSG_SET_OPEN, (void *)(unsigned_ptr)open, nullptr);
            const TextCoded *codedName = TextEncodeId(s_groupHeaderText[m_groupType]);
            ASSERTMSG(codedName, "codedName");
            FrameSendMessage(h, UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)TextEncodeId(TEXT_NEWLINE), nullptr);
            FrameSendMessage(h, UI_GROUP_HEADER_MSG_SET_CAPTION, (void *)codedName, nullptr);
        }
        const u32 list = FrameCreate(frameId, 0x300, HELP_GROUP_CHILD_ENTRIES, CtlFrameListProc, nullptr, nullptr);
        // Quests and guilds are the two groups sorted by text; the others get no sort handler.
        if (m_groupType == HELP_GROUP_QUESTS || m_groupType == HELP_GROUP_GUILDS)
            CtlFrameListSetSortHandler(list, EntryAfter);
        // Without a header the user has nothing to open the group with, so its list is shown
        // whatever the shared bit says.
        FrameShow(list, !header || IsTypeOpen(m_groupType));
        // Each group registers for the whole table whatever its type; OnMessage picks out what
        // concerns it. Fill comes afterwards and reads the present state.
        for (u32 msg : s_messages) FrameRegisterMessage(frameId, msg);
        Fill();
    }

    bool HasPages() const { return m_availablePageCount > 0; }

    // Every entry again from what the clients and the context hold now.
    void Fill() {
        // Starting from nothing means that an entry gone from its source needs no search: it is
        // just not added again. A refill can therefore tell the page first that no link is left
        // and then, with the first available one, that there are some.
        RemoveAll();
        switch (m_groupType) {
        case HELP_GROUP_QUESTS: FillQuests(); break;
        case HELP_GROUP_GUILDS: FillGuilds(); break;
        case HELP_GROUP_MAPS: {
            // Has room for the longest list the context can hold, so nothing noted is cut off.
            HelpGuideMission maps[HELP_GUIDE_MISSION_NODES];
            const u32 count = HelpGuideGetMissions(maps, HELP_GUIDE_MISSION_NODES);
            for (u32 i = 0; i < count; ++i) CreateEntryForWikiMission(maps[i].missionId, maps[i].missionMap);
            break;
        }
        case HELP_GROUP_SKILLS: FillSkills(); break;
        case HELP_GROUP_CHARACTER: FillCharacter(); break;
        case HELP_GROUP_TOPICS:
            for (const auto &topic : s_topics) AddEntry(TextEncodeId(topic[0]), UI_WEBLINK_MSG_SET_URL, topic[1]);
            break;
        default: ASSERTMSG(false, "No valid case for switch variable 'm_groupType'"); break;
        }
        FrameInvalidatePosition(m_frameId);
    }

    // Maps a message to the group types it makes outdated; Refresh ignores it in a group of
    // another type.
    void OnMessage(u32 msgId, const void *data) {
        // Only the profession and skill bar cases use this; for them the data starts with the
        // agent's id. 0 stands for no agent and refreshes nothing.
        const u32 agent = data ? *(const u32 *)data : 0;
        switch (msgId) {
        case UI_MSG_QUEST_ADDED:
        case UI_MSG_QUEST_REMOVED:
        case UI_MSG_QUEST_MISSION_ADDED: Refresh(HELP_GROUP_QUESTS); break;
        case UI_MSG_HELP_GUIDE_194: Refresh(HELP_GROUP_MAPS); break;
        case UI_MSG_HELP_GUIDE_195: Refresh(HELP_GROUP_SKILLS); break;
        case UI_MSG_AGENT_PROFESSIONS_SET:
            if (agent && agent == Controlled()) Refresh(HELP_GROUP_CHARACTER);
            break;
        case UI_MSG_SKILL_BAR_CHANGED:
            if (agent && agent == Controlled()) {
                // The skills group leaves out what is on the bar and the character group lists the
                // bar, so a change touches both.
                Refresh(HELP_GROUP_SKILLS);
                Refresh(HELP_GROUP_CHARACTER);
            }
            break;
        // What remains of s_messages concerns guilds and alliances. A message added to that table
        // for another purpose needs a case of its own above, or it refreshes the guilds.
        default: Refresh(HELP_GROUP_GUILDS); break;
        }
    }

    // Handles the header's switch and the reports of the links, which arrive wrapped in the list's
    // item note with the link's own notification in its code.
    void OnNotify(const FrameNotifyData &n) {
        if (n.childCode == HELP_GROUP_CHILD_HEADER && n.notifyId == FRAME_NOTIFY_EX) {
            FrameShow(Entries(), n.value1);
            // Create reads this bit, so a later group of the same type starts in the state chosen
            // here.
            SetTypeOpen(m_groupType, n.value1 != 0);
            FrameInvalidatePosition(m_frameId);
            return;
        }
        if (n.childCode != HELP_GROUP_CHILD_ENTRIES) return;
        if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
            // The links go with their list, so the count is cleared at once instead of link by
            // link, and the page is not told.
            m_availablePageCount = 0;
            return;
        }
        if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.value2) return;
        const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)n.value2;
        if (item.code == FRAME_NOTIFY_EX) {
            // value1 tells whether the link has a page now. Each change must be counted just once,
            // because a loss without an earlier gain would trip the assertion in Count.
            Count(item.value1 != 0);
            CtlFrameListShowItem(Entries(), item.itemCode, item.value1 != 0);
        } else if (item.code == UI_WEBLINK_NOTIFY_DECODED && !item.value1 &&
                   (m_groupType == HELP_GROUP_QUESTS || m_groupType == HELP_GROUP_GUILDS)) {
            // The text that EntryAfter compares is there only after decoding, so the list is asked
            // about this item again.
            CtlSendMsg81(Entries(), item.itemCode);
        }
    }

    u32 m_frameId;
    u32 m_groupType;
    // The item code for the next link. It goes on counting through refills, so new links do not
    // take over the codes of those just removed.
    u32 m_nextEntryCode = 0;
    u32 m_availablePageCount = 0;

private:
    u32 Entries() const { return FrameGetChild(m_frameId, HELP_GROUP_CHILD_ENTRIES); }

    void Refresh(u32 type) {
        if (type == m_groupType) Fill();
    }

    // Takes the count to 0 in one step with a single notification, and with none when no link had
    // a page.
    void RemoveAll() {
        FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        if (m_availablePageCount) {
            m_availablePageCount = 0;
            FrameNotifyParent(m_frameId, HELP_GROUP_NOTIFY_PAGES, 0, 0);
        }
    }

    // One more or one less link with a page; the page hears when the group turns from none to some.
    void Count(bool available) {
        // Only the steps from 0 to 1 and from 1 to 0 are reported. When three links gain a page
        // one after another, the page hears of the first; when they lose them, of the last.
        if (available) {
            if (!m_availablePageCount++) FrameNotifyParent(m_frameId, HELP_GROUP_NOTIFY_PAGES, 1, 0);
            return;
        }
        ASSERTMSG(m_availablePageCount > 0, "m_availablePageCount > 0");
        if (!--m_availablePageCount) FrameNotifyParent(m_frameId, HELP_GROUP_NOTIFY_PAGES, 0, 0);
    }

    // Adds one link, hidden unless it has a page. The subject is a number or a pointer, as
    // subjectMsg requires. On failure nothing has been counted, so returning early leaves the
    // group consistent.
    void AddEntry(const TextCoded *caption, u32 subjectMsg, unsigned_ptr subject) {
        const u32 code = m_nextEntryCode++;
        const u32 entry = CtlFrameListAddItem(Entries(), 0x1000, code, UiCtlWebLinkProc, nullptr);
        if (!entry) return;
        // Asked before the subject is set. A change that the subject brings about then arrives as
        // a notification on top of a settled count, instead of being counted here and there.
        int available = 0;
        FrameSendMessage(entry, UI_WEBLINK_MSG_IS_AVAILABLE, nullptr, &available);
        if (available) Count(true);
        CtlFrameListShowItem(Entries(), code, available != 0);
        FrameSendMessage(entry, UI_WEBLINK_MSG_SET_CAPTION, (void *)caption, nullptr);
        // The pointers that callers pass for maps and guilds end with their function, so the link
        // must take what it needs while it handles this message.
        FrameSendMessage(entry, subjectMsg, (void *)subject, nullptr);
        // When the item was added it had no caption to be sorted by; now it has one.
        if (m_groupType == HELP_GROUP_QUESTS || m_groupType == HELP_GROUP_GUILDS) CtlSendMsg81(Entries(), code);
    }

    // Shared by the maps group and the quests group. A map without a row is logged and gets no
    // link, since its name comes from the row.
    void CreateEntryForWikiMission(u32 missionId, u32 missionMap) {
        const ConstMissionClientData *row = missionId < MISSIONS ? ConstMissionGetClientData(missionId) : nullptr;
        if (!row) {
            LogPrintfA(2, "Help guide: map %u has no row", missionId);
            return;
        }
        u32 kindText = HelpGuideMapKindText(row->kind, missionMap);
        if (!kindText) {
            LogPrintf(2, u"CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
                          u"missionId %u and missionMap (%u)",
                       missionId, missionMap);
            // A kind without a caption does not cost the map its link: the case is logged and a
            // general text is used in its place.
            kindText = MAP_TYPE_NONE;
        }
        TArray<TextCoded> name{16}, kind{16};
        TextAppendId(&name, row->nameText);
        TextAppendId(&kind, kindText);
        const UiWebLinkMap map{missionId, missionMap};
        AddEntry(TextEncode(TEXT_MAP_ENTRY, {TextParamCoded(10, name.Ptr()), TextParamCoded(11, kind.Ptr())}),
                 UI_WEBLINK_MSG_SET_MAP, (unsigned_ptr)&map);
    }

    // Walks the client's quests by cursor until it returns a negative number. An id outside the
    // table or a quest without a name is passed over without ending the walk. If the client counts
    // any mission quests, the current map follows as one more link.
    void FillQuests() {
        const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
        for (u32 cursor = 0;; ++cursor) {
            const i32 quest = chars.charCliQuestEnum(cursor);
            if (quest < 0) break;
            if ((u32)quest >= QUEST_IDS) {
                LogPrintfA(2, "Help guide: quest %d is outside the quest table", quest);
                continue;
            }
            const wchar *name = chars.charCliQuestGetName((u32)quest);
            if (!name || !*name) continue;
            AddEntry(TextEncode(TEXT_LITERAL, {TextParamText(7, name)}), UI_WEBLINK_MSG_SET_QUEST, (u32)quest);
        }
        if (!chars.charCliQuestMissionCount()) return;
        const MissionCliProcs &mission = *g_missionCliSeam.Get();
        const u32 mapId = mission.missionCliGetMapId(), kind = mission.missionCliGetMap();
        // A kind above 1 has to be ruled out first, because HelpGuideMapKindText asserts on it.
        if (mapId < MISSIONS && kind <= 1) CreateEntryForWikiMission(mapId, kind);
    }

    // Adds the guilds the client lists by id and then the alliance names, each name once. With
    // guilds X and Y and the alliance names Y and Z, the links are X, Y and Z.
    void FillGuilds() {
        const UiGuildCliProcs &guilds = *g_uiGuildCliSeam.Get();
        TArray<TArray<wchar> *> seen{16};
        auto add = [&](const wchar *name) {
            if (!name || !*name) return;
            for (u32 i = 0; i < seen.Count(); ++i)
                if (!StrCmp(seen[i]->Ptr(), name)) return;
            // The copy serves for the comparison and as the link's subject. Each is allocated on
            // its own, so its text stays in place when seen grows; all of them are deleted at the
            // end of the function.
            auto *copy = new TArray<wchar>{32};
            copy->Copy(name, StrLen(name) + 1);
            seen.Add(copy);
            AddEntry(TextEncode(TEXT_LITERAL, {TextParamText(7, name)}), UI_WEBLINK_MSG_SET_GUILD,
                     (unsigned_ptr)copy->Ptr());
        };
        u32 cursor = 0;
        while (const u32 guild = guilds.guildCliEnum(&cursor)) add(guilds.guildCliGetName(guild));
        cursor = 0;
        while (const wchar *name = guilds.guildCliEnumAllianceNames(&cursor)) add(name);
        for (u32 i = 0; i < seen.Count(); ++i) delete seen[i];
    }

    // The skills on the controlled character's bar.
    static u32 BarSkills(u32 *skills) {
        const u32 agent = Controlled();
        u32 count = 0;
        for (u32 hotkey = 0; hotkey < HOTKEYS; ++hotkey) {
            u32 skill = 0, copy = 0;
            g_gameCharCliSeam.Get()->charCliSkillHotkeyGet(agent, hotkey, &skill, &copy);
            // A hotkey that yields no skill leaves 0 in its place, so there is one value per
            // hotkey. The caller needs room for all eight and has to expect zeros.
            skills[count++] = skill;
        }
        return count;
    }

    // Skill 0 and ids past the table have no row; they are logged and get no link.
    void AddSkill(u32 skill) {
        const ConstSkill *row = skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr;
        if (!row) {
            LogPrintfA(2, "Help guide: skill %u is outside the skill table", skill);
            return;
        }
        AddEntry(TextEncodeId(row->nameText), UI_WEBLINK_MSG_SET_SKILL, skill);
    }

    // Lists noted skills that are not on the bar, newest first, as the character group already
    // shows the bar.
    void FillSkills() {
        u32 bar[HOTKEYS], met[HELP_GUIDE_SKILL_NODES];
        const u32 onBar = BarSkills(bar);
        const u32 count = HelpGuideGetSkills(met, HELP_GUIDE_SKILL_NODES);
        u32 added = 0;
        for (u32 i = 0; i < count && added < SKILL_GROUP_MAX; ++i) {
            // A skill on the bar is skipped without using up one of the ten places: of six noted
            // skills with two on the bar, four get a link.
            if (std::find(bar, bar + onBar, met[i]) != bar + onBar) continue;
            AddSkill(met[i]);
            ++added;
        }
    }

    void FillCharacter() {
        const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
        const u32 agent = Controlled();
        for (u32 profession : {chars.charCliAgentGetPrimaryProfession(agent),
                               chars.charCliAgentGetProfessionSecondary(agent)}) {
            // 0 is no profession, as for a character without a second one, and an id past the
            // table has no name to show.
            if (!profession || profession >= CHAR_PROFESSIONS) continue;
            AddEntry(TextEncode(TEXT_PROFESSION, {TextParamCoded(10, TextEncodeId(ConstCharGetProfessionName(profession)))}),
                     UI_WEBLINK_MSG_SET_PROFESSION, profession);
        }
        // The bar's skills follow the professions in hotkey order, with the zeros of empty hotkeys
        // left out.
        u32 bar[HOTKEYS];
        const u32 onBar = BarSkills(bar);
        for (u32 i = 0; i < onBar; ++i)
            if (bar[i]) AddSkill(bar[i]);
    }
};

TArray<u32> *CHelpEntryGroupFrame::sm_groupTypeOpenBits = nullptr;

namespace {

// For messages that make no sense without the instance, so its absence asserts. The procedure's
// default branch tests the parameter itself before it comes here.
CHelpEntryGroupFrame *Group(const FrameMsgHdr &hdr) {
    auto *group = hdr.param ? (CHelpEntryGroupFrame *)*hdr.param : nullptr;
    ASSERTMSG(group, "ptr");
    return group;
}

// Adds a group with its type as the item code, by which GmHelpGuidePageProc later shows or hides
// it.
void AddGroup(u32 list, u32 type, u32 styles) {
    const u32 group = CtlFrameListAddItem(list, styles, type, GmHelpEntryGroupProc, (void *)(unsigned_ptr)type);
    if (!group) return;
    // A group reports only when its count moves between none and some, so one that finds no page
    // while it is made stays silent. Asking once here gives it the right state from the start.
    i32 pagesAreAvailable = 0;
    FrameSendMessage(group, HELP_GROUP_MSG_HAS_PAGES, nullptr, &pagesAreAvailable);
    CtlFrameListShowItem(list, type, pagesAreAvailable != 0);
}

void PageCreate(u32 page) {
    const u32 topics = FrameCreate(page, 0x300, HELP_PAGE_CHILD_TOPICS, CtlFrameListProc, nullptr, nullptr);
    const u32 groups = FrameCreate(page, 0x300, HELP_PAGE_CHILD_GROUPS, CtlFrameListProc, nullptr, nullptr);
    for (auto [code, text] : {std::pair{HELP_PAGE_CHILD_TOPICS_CAPTION, (u32)TEXT_TOPICS},
                              std::pair{HELP_PAGE_CHILD_GROUPS_CAPTION, (u32)TEXT_GROUPS}}) {
        const u32 caption = FrameCreate(page, 0x80300, code, CtlTextProc, (void *)TextEncodeId(text), nullptr);
        FrameSetTextStyle(caption, 8);
    }
    // Has no header style, so the topics cannot be closed and stay apart from the groups below.
    AddGroup(topics, HELP_GROUP_TOPICS, 0);
    for (u32 type : s_pageGroupOrder) AddGroup(groups, type, HELP_GROUP_STYLE_HEADER);
}

// Goes through the page's children from the top, either placing them or only adding up their
// heights, and returns the height used. Both jobs share one walk so that order and gap stay the
// same. With heights of 20, 100, 20 and 300 the result is 20 + 100 + 12 + 20 + 300 = 452.
float PageLay(u32 page, FrameRect margins, bool measuring) {
    float used = 0;
    for (u32 code : {(u32)HELP_PAGE_CHILD_TOPICS_CAPTION, (u32)HELP_PAGE_CHILD_TOPICS, (u32)-1, (u32)HELP_PAGE_CHILD_GROUPS_CAPTION,
                     (u32)HELP_PAGE_CHILD_GROUPS}) {
        // This value is no child but marks the gap between the topics and the groups.
        if (code == (u32)-1) {
            used += PAGE_GAP;
            margins.y1 -= PAGE_GAP;
            continue;
        }
        const u32 child = FrameGetChild(page, code);
        if (!child) continue;
        const float top = margins.y1;
        if (measuring) {
            FrameVec2 occupied{0, 0};
            FrameMarginsMeasure(child, 0x130, &margins, &occupied, nullptr);
            used += occupied.y;
            margins.y1 -= occupied.y;
        } else {
            FrameMarginsPlace(child, 0x130, &margins, nullptr);
            // Placing a child moves y1 by the space it took, so the difference is its height.
            used += top - margins.y1;
        }
    }
    return used;
}

void Search(u32 frame) {
    const u32 edit = FrameGetChild(frame, HELP_GUIDE_CHILD_EDIT);
    TArray<wchar> searchText{64};
    // One more than the length, for the terminator. The count is therefore at least 1, and the
    // first character can be read even when the edit is empty.
    searchText.SetCount(CtlEditGetTextLength(edit) + 1);
    ASSERTMSG(searchText.Count(), "searchText.Count()");
    CtlEditGetText(edit, searchText.Count(), searchText.Ptr());
    char url[SEARCH_CHARS];
    // With an empty edit a fixed address is opened, as there is nothing to search for.
    if (searchText[0]) UrlFormatWikiSearch(searchText.Ptr(), SEARCH_CHARS, url);
    else UrlFormat(HELP_GUIDE_EMPTY_SEARCH_URL, SEARCH_CHARS, url);
    UiLaunchUrlText(url);
}

// The button and the edit share the row at y0, with the button on the right; the border and the
// view get the rest. At a client width of 400 and a natural button width of 80 the button is 100
// wide at x 300, and the edit gets 400 - 100 - 3 = 297.
void DialogLay(u32 frame, const FrameMsgSize &size) {
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    const u32 button = FrameGetChild(frame, HELP_GUIDE_CHILD_SEARCH), edit = FrameGetChild(frame, HELP_GUIDE_CHILD_EDIT);
    const FrameVec2 natural = FrameMeasureUnbounded(button);
    const float width = std::max(natural.x, SEARCH_MIN_WIDTH);
    FrameSetPosition(button, {margins.x1 - width, margins.y0}, {width, natural.y});
    const float editHeight = FrameMeasureUnbounded(edit).y;
    // Held at 0, because a window narrower than the button would otherwise give the edit a
    // negative width.
    const float editWidth = std::max(margins.x1 - margins.x0 - width - 3, 0.0f);
    FrameSetPosition(edit, {margins.x0, margins.y0 + (natural.y - editHeight) / 2}, {editWidth, editHeight});
    margins.y0 += natural.y;
    // The border and the view are placed from the same margins, so the border has its turn first
    // and the view gets what is left.
    FrameMarginsPlace(FrameGetChild(frame, HELP_GUIDE_CHILD_BORDER), 0x121, &margins, nullptr);
    FrameMarginsPlace(FrameGetChild(frame, HELP_GUIDE_CHILD_VIEW), 0x160, &margins, nullptr);
}

} // namespace

i32 GmHelpGuideProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        const u32 frame = hdr.frameId;
        FrameCreate(frame, 0x20100, HELP_GUIDE_CHILD_SEARCH, UiCtlBtnProc, (void *)TextEncodeId(TEXT_SEARCH), nullptr);
        FrameCreate(frame, 0x100, HELP_GUIDE_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        FrameCreate(frame, 0x2100, HELP_GUIDE_CHILD_BORDER, UiCtlBorderProc, nullptr, nullptr);
        const u32 view = FrameCreate(frame, 0x20100, HELP_GUIDE_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
        const CtlViewFrameDesc page{0, GmHelpGuidePageProc, nullptr};
        FrameSendMessage(view, CTL_VIEW_MSG_CREATE_PAGE, (void *)&page, nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Enter in the edit presses the button instead of calling Search, so both ways to start a
        // search go through the button's notification.
        if (n.childCode == HELP_GUIDE_CHILD_SEARCH && n.notifyId == FRAME_NOTIFY_EX) Search(hdr.frameId);
        else if (n.childCode == HELP_GUIDE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameSendMessage(FrameGetChild(hdr.frameId, HELP_GUIDE_CHILD_SEARCH), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        else break;
        return 0;
    }
    case FRAME_MSG_SIZE: DialogLay(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmHelpGuidePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: PageCreate(hdr.frameId); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if ((n.childCode == HELP_PAGE_CHILD_TOPICS || n.childCode == HELP_PAGE_CHILD_GROUPS) &&
            n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)n.value2;
            // Only the report about available pages matters here; other item notes from the two
            // lists end without effect.
            if (item.code == HELP_GROUP_NOTIFY_PAGES) {
                // childId is the list that sent the note, so one line serves the topics and the
                // groups. A group that appears or goes changes the heights, so the page has to be
                // laid out again.
                CtlFrameListShowItem(n.childId, item.itemCode, item.value1 != 0);
                FrameInvalidatePosition(hdr.frameId);
            }
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        PageLay(hdr.frameId, {0, 0, size.clientWidth, size.clientHeight}, false);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The offered width wins over the one the base worked out, and the height is then measured
        // for that width. The 100000 passed as height leaves the children more than they are
        // expected to need.
        const float width = measure.availWidth > 0 ? measure.availWidth : measure.size->x;
        measure.size->x = width;
        measure.size->y = PageLay(hdr.frameId, {0, 0, width, 100000}, true);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmHelpEntryGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: CHelpEntryGroupFrame::ClassRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: CHelpEntryGroupFrame::ClassUnregister(); return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!*hdr.param, "!*hdr.param");
    {
        // The group type travels in the create parameter's pointer itself, as AddGroup packs it.
        auto *group = new CHelpEntryGroupFrame(hdr.frameId, (u32)(unsigned_ptr) * (void **)data);
        *hdr.param = group;
        group->Create(hdr.styles);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr.param && *hdr.param) {
            delete (CHelpEntryGroupFrame *)*hdr.param;
            *hdr.param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY: Group(hdr)->OnNotify(*(const FrameNotifyData *)data); return 0;
    case HELP_GROUP_MSG_HAS_PAGES: {
        const bool pagesAreAvailable = Group(hdr)->HasPages();
        if (out) *(i32 *)out = pagesAreAvailable ? 1 : 0;
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        // The list of a closed group is hidden and left out here and in the measuring below, so
        // the group shrinks to its header.
        for (u32 code : {HELP_GROUP_CHILD_HEADER, HELP_GROUP_CHILD_ENTRIES})
            if (const u32 child = FrameGetChild(hdr.frameId, code); child && FrameIsShown(child))
                FrameMarginsPlace(child, 0x130, &margins, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float width = measure.availWidth > 0 ? measure.availWidth : measure.size->x;
        FrameRect margins{0, 0, width, 100000};
        FrameVec2 occupied{0, 0};
        for (u32 code : {HELP_GROUP_CHILD_HEADER, HELP_GROUP_CHILD_ENTRIES})
            if (const u32 child = FrameGetChild(hdr.frameId, code); child && FrameIsShown(child))
                FrameMarginsMeasure(child, 0x130, &margins, &occupied, nullptr);
        *measure.size = {width, occupied.y};
        return result;
    }
    default:
        // Uses the table that Create registers from, so a message added there reaches OnMessage
        // without a change here. Before the instance exists and after it is gone, such a message
        // goes to the base class.
        if (std::find(std::begin(s_messages), std::end(s_messages), hdr.msgId) != std::end(s_messages) &&
            hdr.param && *hdr.param) {
            Group(hdr)->OnMessage(hdr.msgId, data);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
