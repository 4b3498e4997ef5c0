// The game-wide UI messages the world's clients broadcast (FrameBroadcastMessage), each with the record it
// carries by pointer. A record is valid only during the broadcast: receivers copy what they keep. The
// interface's own messages are in game/ui/uimsg.h, which includes this header.
#pragma once

#include "base/core/types.h"

// The account client.
constexpr u32 UI_MSG_ACCOUNT_UNLOCK_VALUE_SET = 0x10000001; // UiMsgAccountValue
constexpr u32 UI_MSG_AGENT_SEQ_C4 = 0x100000C4;             // UiMsgTextPointer
constexpr u32 UI_MSG_PROMOTION_REMOVED = 0x10000144;        // UiMsgPromotionRemoved
constexpr u32 UI_MSG_PROMOTION_SHOWN = 0x10000145;          // UiMsgPromotionShown
constexpr u32 UI_MSG_NOTICE_LOG = 0x10000146;               // UiMsgPromotionNotice

// The mission client: the instance, its texts and the transfer between instances.
constexpr u32 UI_MSG_SHOW_LABEL = 0x10000029;                // UiMsgShowLabel
constexpr u32 UI_MSG_PLAYER_FLAGS_CHANGED = 0x1000008A;      // no record
constexpr u32 UI_MSG_MISSION_MAP_LOADING = 0x10000093;       // no record
constexpr u32 UI_MSG_MISSION_CHAR_CREATE_READY = 0x10000094; // UiMsgCharCreateReady
constexpr u32 UI_MSG_MISSION_CHAR_CREATE_DONE = 0x10000095;  // UiMsgValue
constexpr u32 UI_MSG_MAP_LOAD = 0x10000096;                  // UiMsgMapLoad
constexpr u32 UI_MSG_OPEN_CREDITS = 0x10000097;              // UiMsgValue
constexpr u32 UI_MSG_MISSION_98 = 0x10000098;                // UiMsgMission98
constexpr u32 UI_MSG_MISSION_DISCONNECT = 0x10000099;        // UiMsgMissionDisconnect
constexpr u32 UI_MSG_SHOW_BANNER_TEXT = 0x100000A0;          // UiMsgTextPointer
constexpr u32 UI_MSG_MISSION_A8 = 0x100000A8;                // UiMsgTextPointer
constexpr u32 UI_MSG_DISTRICT_CHANGED = 0x100000C3;          // UiMsgValue: the new district
constexpr u32 UI_MSG_GAME_CONNECTION_CLOSED = 0x1000010E;    // UiMsgConnectionClosed
constexpr u32 UI_MSG_GAME_TRANSFER_STARTED = 0x1000010F;     // UiMsgTransferStarted
constexpr u32 UI_MSG_GAME_JOIN_RESULT = 0x10000110;          // UiMsgJoinResult
constexpr u32 UI_MSG_MANIFEST_FILES_READY = 0x10000111;      // UiMsgManifestFilesReady

// The guild client.
constexpr u32 UI_MSG_GUILD_DATA_CHANGED = 0x100000CA; // no record

// The character client: skill bars (eight hot keys per agent, each holding a skill copy), votes and the chat
// edit line's whisper names.
constexpr u32 UI_MSG_SKILL_ADRENALINE_GAINED = 0x10000058; // GameMsgSkillAdrenalineGained
constexpr u32 UI_MSG_SKILL_BAR_ITEM_CHANGED = 0x10000059;  // GameMsgAgent: the shown adrenaline changed
constexpr u32 UI_MSG_SKILL_HOTKEY_STATE = 0x1000005A;      // GameMsgSkillHotkeyState: disabled or not
constexpr u32 UI_MSG_SKILL_CASTING = 0x1000005B;           // GameMsgSkillFlag: a use is pending or not
constexpr u32 UI_MSG_SKILL_HOTKEY_ACTIVE = 0x1000005C;     // GameMsgSkillFlag: the hot key is active or not
constexpr u32 UI_MSG_SKILL_RECHARGE_SET = 0x1000005D;      // GameMsgSkillRecharge
constexpr u32 UI_MSG_SKILL_BAR_CHANGED = 0x1000005E;       // GameMsgAgent: hot keys were set or moved
// The server asks to open the vote dialog.
constexpr u32 UI_MSG_OPEN_VOTE = 0x1000006D; // GameMsgOpenVote
// The whisper-name completion set of the chat edit line changed.
constexpr u32 UI_MSG_CHAT_NAME_SET_CHANGED = 0x1000007D; // GameMsgNameSet

// The item client. Records are rows of u32 words, named in braces; "none" carries no record.
constexpr u32 UI_MSG_INVENTORY_FIRST_USE = 0x100000E1;       // {inventory, bag slot, bag item}
constexpr u32 UI_MSG_BAG_ELEMENT_CHANGED = 0x100000E2;       // {inventory, bag slot}
constexpr u32 UI_MSG_BAGS_SWAPPED = 0x100000E3;              // {inventory, first slot, second slot}
constexpr u32 UI_MSG_INVENTORY_LIMITS_CHANGED = 0x100000E4;  // {inventory, bag slot}
constexpr u32 UI_MSG_BAG_ELEMENT_UPDATED = 0x100000E5;       // {inventory, bag slot, size}
constexpr u32 UI_MSG_EQUIP_SET_SELECTED = 0x100000E7;        // {inventory, set}
constexpr u32 UI_MSG_EQUIP_SET_READY = 0x100000E8;           // {0, value}
constexpr u32 UI_MSG_EQUIP_SET_CHANGED = 0x100000E9;         // {inventory, set}
constexpr u32 UI_MSG_GOLD_CHARACTER_CHANGED = 0x100000EA;    // {inventory, amount}
constexpr u32 UI_MSG_GOLD_STORAGE_CHANGED = 0x100000EB;      // {inventory, amount}
constexpr u32 UI_MSG_BAG_CHANGED = 0x100000EC;               // {inventory, item, bag slot, slot}
constexpr u32 UI_MSG_EQUIPMENT_CHANGED = 0x100000ED;         // {inventory, item, equip slot, visible}
constexpr u32 UI_MSG_EQUIP_SET_UPDATED = 0x100000EE;         // {inventory, item, set mask}
constexpr u32 UI_MSG_ITEM_MOVED = 0x100000EF;                // {inventory, item, bag slot, slot}
constexpr u32 UI_MSG_ITEM_UNEQUIPPED = 0x100000F0;           // {inventory, item, equip slot}
constexpr u32 UI_MSG_BOOK_CHANGED = 0x100000F1;              // {value}
constexpr u32 UI_MSG_OPEN_BOOK = 0x100000F2;                 // {a, b}
constexpr u32 UI_MSG_ITEM_MARKET_F3 = 0x100000F3;            // {list}
constexpr u32 UI_MSG_ITEM_CREATION_F5 = 0x100000F5;          // {item}
constexpr u32 UI_MSG_ITEM_CREATION_F6 = 0x100000F6;          // {item}
constexpr u32 UI_MSG_ITEM_CREATION_F7 = 0x100000F7;          // {item}
constexpr u32 UI_MSG_EQUIP_SPEC_CHANGED = 0x100000F8;        // {inventory}
constexpr u32 UI_MSG_ITEM_CREATION_F9 = 0x100000F9;          // {item}
constexpr u32 UI_MSG_ITEM_SALVAGE = 0x100000FB;              // {item, value, three values}
constexpr u32 UI_MSG_CLOSE_SALVAGE = 0x100000FC;             // none
constexpr u32 UI_MSG_ITEM_FD = 0x100000FD;                   // none
constexpr u32 UI_MSG_ITEM_ACK_REQUEST = 0x100000FE;          // none
constexpr u32 UI_MSG_ITEM_ACK_REQUEST_NEXT = 0x100000FF;     // {value}
constexpr u32 UI_MSG_OPEN_SKILL_TOME = 0x10000101;           // {item, a, b}
constexpr u32 UI_MSG_ITEM_CHANGED = 0x10000104;              // {item}
constexpr u32 UI_MSG_ITEM_ICON_REFRESH = 0x10000105;         // {item}
constexpr u32 UI_MSG_ITEM_UPGRADE_APPLY = 0x10000106;        // {item, value, three values}
constexpr u32 UI_MSG_OPEN_INV_UPGRADE = 0x10000107;          // {a, b}
constexpr u32 UI_MSG_CLOSE_INV_UPGRADE = 0x10000108;         // none
constexpr u32 UI_MSG_ITEM_109 = 0x10000109;                  // none
constexpr u32 UI_MSG_ITEM_10A = 0x1000010A;                  // {value}

// The trade client. Records: UiMsgValue (an item, the offer count) or UiMsgTradeRequest; the rest none.
constexpr u32 UI_MSG_TRADE_CLOSED = 0x1000015D;
constexpr u32 UI_MSG_TRADE_PARTNER_OFFER = 0x1000015E;
constexpr u32 UI_MSG_TRADE_CANCELLED = 0x1000015F;
constexpr u32 UI_MSG_TRADE_REQUEST = 0x10000160; // UiMsgTradeRequest
constexpr u32 UI_MSG_TRADE_GOLD_CHANGED = 0x10000161;
constexpr u32 UI_MSG_TRADE_STATE_CHANGED = 0x10000162;
constexpr u32 UI_MSG_TRADE_ITEM_CHANGED = 0x10000163;
constexpr u32 UI_MSG_TRADE_STATUS = 0x10000164; // UiMsgValue: the value of the offer count status
constexpr u32 UI_MSG_TRADE_REQUEST_REFUSED = 0x10000165;
constexpr u32 UI_MSG_TRADE_REQUEST_DONE = 0x10000166;
constexpr u32 UI_MSG_TRADE_ITEM_OFFERED = 0x10000102;   // UiMsgValue: the item
constexpr u32 UI_MSG_TRADE_ITEM_RETRACTED = 0x10000103; // UiMsgValue: the item

// The party client.
constexpr u32 UI_MSG_PARTY_TARGET_CALL = 0x10000113; // UiMsgPartyTargetCall
constexpr u32 UI_MSG_MINION_ADDED = 0x10000139;      // UiMsgMinionAdded
constexpr u32 UI_MSG_MINION_REMOVED = 0x1000013A;    // UiMsgMinionRemoved

// The communication client: a chat line (the other chat line messages, 0x1000007F-0x10000081, carry the
// same record).
constexpr u32 UI_MSG_CHAT_MESSAGE = 0x1000007E; // UiMsgChatMessage

// A trade opened: 1 when the partner asked (the value was sent back), 0 when the player did.
struct UiMsgTradeRequest {
    u32 fromPartner;
    u32 value;
};
// A target call of the own party: the caller and its target, and the player whose call ended (0: none).
struct UiMsgPartyTargetCall {
    u32 playerId;
    u32 target;
    u32 endedPlayerId;
};
// Parties are named by id, 0 for the own party.
struct UiMsgMinionAdded {
    u32 partyId;
    const u32 *agentId;
};
struct UiMsgMinionRemoved {
    u32 partyId;
    u32 agentId;
};
// Chat lines: the channel, the text, and by message the name, the tag or the player id.
struct UiMsgChatMessage {
    u32 channel;
    const wchar *text; // a coded text
    const wchar *name;
    const wchar *tag;
    u32 playerId;
};
struct UiMsgValue {
    u32 value;
};
struct UiMsgTextPointer {
    const wchar *text; // a coded text
};
struct UiMsgAccountValue {
    u32 key, total, used;
};
struct UiMsgPromotionRemoved {
    u32 promotionId;
};
// The promotion shown first: its remaining seconds, the seconds to the offer's end as the server gave them
// (or as they remain), and the offer's end (TimeGetSeconds).
struct UiMsgPromotionShown {
    u32 promotionId, remaining, offerSeconds, offerEnd;
};
struct UiMsgPromotionNotice {
    u32 promotionId, remaining, zero;
};
struct UiMsgShowLabel {
    const wchar *text;
    u32 zero1, zero2;
    float seconds; // -1: until replaced
    u32 colour;    // ARGB
};
struct UiMsgCharCreateReady {
    u32 id[4];
    const wchar *name;
    u32 value;
    u32 bytes;
    const u8 *data;
};
// The map file of a map load with the start position; a receiver that takes the map sets *accepted.
struct UiMsgMapLoad {
    const wchar *path; // the map file's archive path
    u32 mapId;
    u32 mapKind;        // 0 outpost, 1 game
    float x, y, facing; // facing in radians
    u32 spawnValue;
    u32 *accepted;
};
struct UiMsgMission98 {
    u32 zero, flag;
};
struct UiMsgMissionDisconnect {
    u32 value, value2, value3;
};
struct UiMsgConnectionClosed {
    u32 reason; // 0 and 1: closed on purpose; 7: connection lost
};
struct UiMsgTransferStarted {
    u32 mapId, sameMap, notice;
};
// The outcome of an enter-map request (the completion's server address and its detail value) or of a
// connection to a game server (the completion's six address words and 0).
struct UiMsgJoinResult {
    u32 result; // 0 success
    u32 words[6];
    u32 last;
};
struct UiMsgManifestFilesReady {
    u32 count;
    const u32 *fileIds;
};

struct GameMsgAgent {
    u32 agentId;
};
struct GameMsgSkillAdrenalineGained {
    u32 agentId;
    float units; // adrenaline units of one strike
};
struct GameMsgSkillHotkeyState {
    u32 agentId, hotkey, on;
};
struct GameMsgSkillFlag {
    u32 agentId, skillId, copy, on;
};
// Seconds as the server sent them: the recharge's whole time, then what is left of it (both +infinity for a
// skill disabled until further notice).
struct GameMsgSkillRecharge {
    u32 agentId, skillId, copy;
    float total, remaining;
};
struct GameMsgOpenVote {
    u32 value;
    const wchar *name; // a character name
};
// Coded names one after another, each with its terminator; chars counts the whole block.
struct GameMsgNameSet {
    const wchar *names;
    u32 chars;
};
