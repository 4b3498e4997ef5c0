// The quest log: the character's quests and the current mission in collapsible groups, the selected
// entry's details (description, location and objectives) and the abandon button. The quests are the
// character client's challenges; the mission entry lists the map's objectives.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// The key of every entry.
enum : u32 {
    QUEST_TYPE_CHALLENGE = 0, // a quest; the id is the quest id
    QUEST_TYPE_MISSION = 1,   // the mission entry; the id is not used
    QUEST_TYPE_NONE = 2,      // nothing (id -1)
};
struct QuestTag {
    u32 questType;
    u32 id;
};
inline bool operator==(const QuestTag &a, const QuestTag &b) {
    // The mission entry is one; its id says nothing.
    return a.questType == b.questType && (a.questType == QUEST_TYPE_MISSION || a.id == b.id);
}
constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, (u32)-1};

// Entry item codes inside a group: 0 the mission entry, ITEM_CODE_CHALLENGE_FIRST + id a quest.
constexpr u32 ITEM_CODE_CHALLENGE_FIRST = 0x80000000;
constexpr u32 ITEM_CODE_CHALLENGE_TERM = 0xFFFFFFFF;
constexpr u32 QUEST_ID_LIMIT = ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST;

// Quest flags the log reads.
enum : u32 {
    QUEST_FLAG_NAME_WRAPPED = 0x2,
    QUEST_FLAG_GUIDE = 0x4,
    QUEST_FLAG_NO_ABANDON = 0x8,
    QUEST_FLAG_MAP_GROUP = 0x10,
    QUEST_FLAG_PRIMARY_GROUP = 0x20,
    QUEST_FLAG_TITLED_GROUP = 0x40,
};

// Children of the log.
enum : u32 {
    QUEST_LOG_CHILD_ABANDON = 0,
    QUEST_LOG_CHILD_CONFIRM = 1,
    QUEST_LOG_CHILD_LIST = 3,
    QUEST_LOG_CHILD_LIST_HEADING = 4,
    QUEST_LOG_CHILD_DETAILS_HEADING = 5,
    QUEST_LOG_CHILD_DETAILS = 6,
};
// Class messages of the quest list (sent to the log's child 3, which passes them to its page).
enum : u32 {
    QUEST_LIST_MSG_ADD = 70,          // data: const QuestTag *
    QUEST_LIST_MSG_GET_SELECTED = 71, // out: QuestTag
    QUEST_LIST_MSG_REMOVE = 72,       // data: const QuestTag *
    QUEST_LIST_MSG_SELECT = 73,       // data: const QuestTag *
};
// Class messages of a group.
enum : u32 {
    QUEST_GROUP_MSG_CLEAR_SELECTION = 70,
    QUEST_GROUP_MSG_SELECT_FIRST = 71,
    QUEST_GROUP_MSG_ADD = 72,          // data: const QuestTag *
    QUEST_GROUP_MSG_IS_EMPTY = 73,     // out: u32
    QUEST_GROUP_MSG_GET_TITLE = 74,    // out: TArray<wchar> *, the decoded title
    QUEST_GROUP_MSG_GET_SELECTED = 75, // out: QuestTag
    QUEST_GROUP_MSG_GET_KIND = 76,     // out: u32
    QUEST_GROUP_MSG_REMOVE = 77,       // data: const QuestTag *
    QUEST_GROUP_MSG_SELECT = 78,       // data: const QuestTag *
};
// Messages of an entry.
enum : u32 {
    QUEST_ENTRY_MSG_DESELECT = 70,
    QUEST_ENTRY_MSG_SELECT = 71,
    QUEST_ENTRY_MSG_IS_GUIDE = 72, // out: u32
    QUEST_ENTRY_MSG_GET_NAME = 73, // out: TArray<wchar> *, the decoded name
    QUEST_ENTRY_MSG_GET_TAG = 74,  // out: QuestTag (the kind's)
    QUEST_ENTRY_MSG_REFRESH = 75,
    QUEST_ENTRY_MSG_CODED_NAME = 76, // out: const wchar * (the kind's)
    QUEST_ENTRY_MSG_KIND_GUIDE = 77, // out: u32 (the kind's)
};
// A page's tag (out: QuestTag) and the confirmation's tag (out: QuestTag).
constexpr u32 QUEST_PAGE_MSG_GET_TAG = 70;
constexpr u32 QUEST_CONFIRM_MSG_GET_TAG = 80;
// Objective lines: create parameter QuestTaskCreate; 70 the completed state (flag), 71 the text (coded).
struct QuestTaskCreate {
    const wchar *text;
    u32 completed;
};
enum : u32 {
    QUEST_TASK_MSG_SET_COMPLETED = 70,
    QUEST_TASK_MSG_SET_TEXT = 71,
};
constexpr u32 QUEST_TASK_STYLE_NO_BULLET = 0x1000;
enum : u32 {
    QUEST_TASK_CHILD_BULLET = 0,
    QUEST_TASK_CHILD_TEXT = 1,
};
// The quest page's children and the mission page's view.
enum : u32 {
    QUEST_PAGE_CHILD_OBJECTIVES = 0,
    QUEST_PAGE_CHILD_DESCRIPTION = 1,
    QUEST_PAGE_CHILD_LOCATION = 2,
};

// The objectives text of a quest: "{s}" marks an open objective, "{sc}" a completed one; each objective
// runs to the next "{" or the end. Text before the first token is an open objective, a "{" that starts no
// token starts a new open one, and an empty objective (two tokens in a row, a token at the end) is skipped.
// Answers how many objectives between two marks were empty (a final mark is no objective).
struct QuestObjective {
    u32 first, chars; // where in the text
    u32 completed;
};
u32 QuestParseObjectives(const wchar *text, TArray<QuestObjective> *objectives);

// The group expansion table's state of a group title (expanded until collapsed), and its writer.
bool QuestGroupIsExpanded(const wchar *codedTitle);
void QuestGroupSetExpanded(const wchar *codedTitle, bool expanded);

i32 QuestLogProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestAbandonConfirmProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestEntryGroupProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestChallengeEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestMissionEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestChallengePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestMissionPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 QuestTaskProc(const FrameMsgHdr &hdr, void *data, void *out);
