// The "Game" frame: the child of the root that holds the client's top-level screen (pregame, account
// windows, store, character creation, loading screen, game view) and moves between them on the network
// clients' UI messages and its children's notifications; the UI state it answers; travel destinations;
// and the records its screens hand it.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/world/friend/friendtable.h"

// Child codes of the Game frame.
enum : u32 {
    CONTROL_LOAD_SCREEN = 0,
    CONTROL_ACCOUNT_CREATE = 1,
    CONTROL_ACCOUNT_EDIT = 2,
    CONTROL_CHAR_CREATE = 3,
    CONTROL_STORE = 4,
    CONTROL_PREGAME = 5,
    CONTROL_GAME_VIEW = 6,
    CONTROL_SKILL_TEXT_OFFER = 7,
    CONTROL_CREATE_WAIT = 8,
    CONTROL_RECONNECT = 9,
    CONTROL_RECONNECT_LOGIN = 10,
    CONTROL_SERVER_MESSAGE = 11,
    CONTROL_TRAVEL_PROMPT = 12,
    CONTROL_TRAVEL_WAIT = 13,
    CONTROL_TRAVEL_ERROR = 16,
    CONTROL_ERROR = 17,
};

// The values of UiGetState.
enum : i32 {
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,
    UI_STATE_NONE = 10,
};

// Class messages the Game frame sends the pregame.
enum : u32 {
    UI_PREGAME_MSG_TAKE_BACK = 70,      // character creation ended
    UI_PREGAME_MSG_CREATE_BEGIN = 71,   // character creation is starting
    UI_PREGAME_MSG_GET_STATE = 78,      // out: i32 UI state
    UI_PREGAME_MSG_AUTO_LOGIN = 79,     // const wchar *: the start record's password
    UI_PREGAME_MSG_LOGIN_DONE = 80,     // const GcLoginResult *
    UI_PREGAME_MSG_STORE_CLOSED = 82,
    UI_PREGAME_MSG_SHOW_DIALOGS = 83,   // u32 *: 0 hide, 1 show
};

// Notifications of the pregame to the Game frame; records travel in value2.
enum : u32 {
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE = 6, // value2: the account window's create parameter
    UI_PREGAME_NOTIFY_ACCOUNT_EDIT = 7,
    UI_PREGAME_NOTIFY_ACCOUNT_CONTENT = 9,
    UI_PREGAME_NOTIFY_STORE = 10,         // value2: const u32[3], the store's create parameter
    UI_PREGAME_NOTIFY_LOGIN_DONE = 11,    // value2: const GcLoginResult *
    UI_PREGAME_NOTIFY_PLAY = 12,          // value2: const CharPlayRecord *
    UI_PREGAME_NOTIFY_EMAIL = 13,         // value2: const wchar * e-mail text
    UI_PREGAME_NOTIFY_CREATE = 14,        // value1: PvP flag
};

constexpr u32 UI_MAP_NONE = 877; // map id of no map (the number of maps)
constexpr u32 UI_DISTRICT_LANGUAGES = 18;
constexpr i32 UI_TERRITORY_COUNT = 7, UI_TERRITORY_INTERNATIONAL = -2, UI_TERRITORY_CURRENT = -3;

// A character chosen in character select (its play notification): the record's id, name and summary (at most
// 64 bytes of it) and the online status the player chose (below FRIEND_STATUSES, the friend list's).
constexpr u32 CHAR_PLAY_SUMMARY_BYTES = 64;
struct CharPlayRecord {
    u8 characterId[16];
    wchar name[20];
    u32 summaryBytes;
    u8 summary[CHAR_PLAY_SUMMARY_BYTES];
    u32 statusOverride;
};
static_assert(sizeof(CharPlayRecord) == 128, "the play record is 128 bytes");
// A character that character creation has made and that is to be played (its notification 8): the mission
// client's four words (passed through unchanged), the name, the map to enter and the summary the account
// stores (at most 64 bytes).
struct CharCreatedRecord {
    u32 words[4];
    wchar name[20];
    u32 mapId;
    u32 summaryBytes;
    u8 summary[64];
};
// Create parameter of character creation.
struct UiCharCreateParam {
    u32 pvp;
    u32 pregameId;
};

// A travel destination, copied whole.
enum : i32 {
    UI_DESTINATION_GUILD_HALL = 0,
    UI_DESTINATION_MAP = 1,
    UI_DESTINATION_DEFAULT = 2,
    UI_DESTINATION_NONE = 3,
};
struct UiDestination {
    u8 key[16];    // guild key for UI_DESTINATION_GUILD_HALL, else zero
    i32 district;  // 0 any
    i32 language;  // -1 any
    i32 mapId;     // UI_MAP_NONE: none
    i32 territory; // UI_TERRITORY_CURRENT: the current one
    i32 kind;
};
static_assert(sizeof(UiDestination) == 36, "nine words");

UiDestination UiDestinationNone();
UiDestination UiDestinationFromKey(const u8 key[16]);
UiDestination UiDestinationFromMap(i32 mapId);
UiDestination UiDestinationFromDistrict(i32 mapId, i32 district, i32 language, i32 territory);

// The Game frame's procedure (the root creates it as child 2, "Game").
i32 UiGameProc(const FrameMsgHdr &hdr, void *data, void *out);
// The frame's two message boxes; create parameter: the coded body text.
i32 UiGameServerMessageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiGameTravelPromptProc(const FrameMsgHdr &hdr, void *data, void *out);

// Screens whose module is missing: a game message box that names the screen in the player's words and,
// on OK, tells the Game frame what the screen would have told it when closing.
i32 UiMissingAccountCreateProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingAccountEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingCharCreateProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingStoreProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingGameViewProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiMissingSkillTextOfferProc(const FrameMsgHdr &hdr, void *data, void *out);

// The character type page before character creation: notifies its parent 6 (Back) or 7 with the chosen
// card (Next).
i32 UiCharCreatePvpPvmProc(const FrameMsgHdr &hdr, void *data, void *out);

// Registers the Game frame and the character type page (g_uiGameSeam, game/ui/uiseam.h).
void UiGameRegister();
