// Game-wide UI messages of the interface core (FrameBroadcastMessage / FrameRegisterMessage), with the
// records they carry by pointer.
#pragma once

#include "base/core/types.h"

constexpr u32 UI_MSG_AGENT_INIT_REPORTING = 0x10000013;
constexpr u32 UI_MSG_UI_SCREEN_STATE = 0x10000050;      // UiMsgScreenState
constexpr u32 UI_MSG_VIEW_MARKER_SET = 0x1000006F;
constexpr u32 UI_MSG_CHAT_MESSAGE = 0x1000007E;         // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_NAMED = 0x1000007F;   // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_TAGGED = 0x10000080;  // UiMsgChatMessage
constexpr u32 UI_MSG_CHAT_MESSAGE_PLAYER = 0x10000081;  // UiMsgChatMessage
constexpr u32 UI_MSG_GAME_SESSION_RESET = 0x1000009B;   // UiMsgSessionReset
constexpr u32 UI_MSG_GUILD_CHANGED = 0x100000C9;
constexpr u32 UI_MSG_GUILD_DATA_CHANGED = 0x100000CA;
constexpr u32 UI_MSG_GUILD_MEMBER_STATUS = 0x100000D6;
constexpr u32 UI_MSG_GUILD_MEMBER_UPDATED = 0x100000D7;
constexpr u32 UI_MSG_GUILD_MEMBER_UPDATE = 0x100000D8;
constexpr u32 UI_MSG_PARTY_CLIENT_STARTED = 0x10000112;
constexpr u32 UI_MSG_PARTY_UPDATED = 0x10000121;
constexpr u32 UI_MSG_PARTY_HERO_CHANGED = 0x10000126;
constexpr u32 UI_MSG_RATING_NOTICE_RESTART = 0x10000142;
constexpr u32 UI_MSG_UI_STATE_CHANGED = 0x10000143;
constexpr u32 UI_MSG_DISTRICT_COUNTS = 0x1000016E;      // UiMsgDistrictCounts
constexpr u32 UI_MSG_UI_GET_STATE = 0x10000170;         // out: i32 state, preset to 10
constexpr u32 UI_MSG_URL_OPEN = 0x1000017B;             // UiMsgUrl
constexpr u32 UI_MSG_URL_DECLINED = 0x1000017C;         // UiMsgUrl
constexpr u32 UI_MSG_URL_LAUNCHED = 0x1000017D;         // UiMsgUrl
constexpr u32 UI_MSG_PROMOTION_NOTICE_SET = 0x1000017E; // UiMsgFlag
constexpr u32 UI_MSG_PROMOTION_NOTICE_GET = 0x10000180; // out: u32 flag
// Skill images: what makes them judge their requirements again. Status flags carry the agent id first;
// the equipment messages the inventory first and 0 in their third word for the equipped set.
constexpr u32 UI_MSG_AGENT_STATUS_FLAGS = 0x10000009;
constexpr u32 UI_MSG_AGENT_COMBO_STATE = 0x1000000A;
constexpr u32 UI_MSG_AGENT_SELECTION_CHANGED = 0x10000020;
constexpr u32 UI_MSG_EQUIPMENT_CHANGED = 0x100000ED;
constexpr u32 UI_MSG_ITEM_EQUIPPED = 0x100000F0;

struct UiMsgScreenState {
    u32 a, b;
};
// Chat lines: the channel, the text, and by message the name, the tag or the player id.
struct UiMsgChatMessage {
    u32 channel;
    const wchar *text; // a coded text
    const wchar *name;
    const wchar *tag;
    u32 playerId;
};
struct UiMsgSessionReset {
    u32 a, b;
};
struct UiMsgDistrictCounts {
    u32 mapId, key;
};
struct UiMsgUrl {
    const char *url;
};
struct UiMsgFlag {
    u32 flag;
};

// Skill lists and skill cards.
constexpr u32 UI_MSG_ATTRIB_CHANGED = 0x10000030;          // UiMsgAttribChanged
constexpr u32 UI_MSG_SKILLS_UNLOCKED_CHANGED = 0x1000004E; // u32 agent id
constexpr u32 UI_MSG_TITLE_CHANGED = 0x10000065;           // u32 title
constexpr u32 UI_MSG_SEALED_DECK_CHOSEN = 0x1000018F;      // UiMsgSealedDeckChosen (gmctlsklist.h)
constexpr u32 UI_MSG_SKILL_LIST_CONTEXT = 0x100001B3;      // UiMsgSkillListContext (gmctlsklist.h)
struct UiMsgAttribChanged {
    u32 agentId, attribute;
};
