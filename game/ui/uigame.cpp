// The "Game" frame: which top-level screen is up, and the moves between screens on the network clients'
// UI messages and the screens' notifications; travel requests; the download mode of each screen; the
// character summary upload; and the state answer behind UiGetState.
#include "game/ui/uigame.h"

#include "base/core/assert.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/install/install.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/sound/sndmain.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/download/dnapi.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uierror.h"
#include "game/ui/uigameint.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregame.h"
#include "game/ui/uireconnect.h"
#include "game/ui/uiseam.h"
#include "net/gamelib/gmterritory.h"

#include <cstring>
#include <vector>

namespace {

// s_flags.
constexpr u32 FLAG_CREATE_PENDING = 1; // a character-creation travel is pending
constexpr u32 FLAG_CREATE_PVP = 2;     // that creation is for a PvP-only character
constexpr u32 FLAG_LOGOUT_ON_CLOSE = 4; // losing the connection logs out instead of returning to select
constexpr u32 FLAG_LEAVING = 8;        // leaving the game was requested
// s_missionConnectFlags: the map was entered without a loading screen.
constexpr u32 CONNECT_NO_LOAD_SCREEN = 1;

// Download modes of the screens.
constexpr u32 DOWNLOAD_MODE_PREGAME = 1, DOWNLOAD_MODE_PREPARE = 2, DOWNLOAD_MODE_LOADING = 3, DOWNLOAD_MODE_MAP = 4;

constexpr u32 STYLE_SCREEN = 0x80, STYLE_STORE = 0x40, STYLE_RECONNECT = 0x20;
constexpr u32 TEXT_RECONNECT_LOST = 47342, TEXT_RECONNECT_TRAVEL = 47343, TEXT_RECONNECT_LOGIN = 47344;
constexpr u32 TEXT_RECONNECT_FAILED = 47358, TEXT_LANGUAGE_REFUSED = 1382;
constexpr u32 EVENT_KIND_TRAVEL = 29, EVENT_KIND_DISCONNECT = 31;
// Join results with their own handling in OnTravelResult: 1 logs out, while 5 and 187 offer a
// reconnect if a matching record exists. Other non-zero results end in the travel error box.
constexpr u32 TRAVEL_RESULT_LOGOUT = 1, TRAVEL_RESULT_RECONNECT_A = 5, TRAVEL_RESULT_RECONNECT_B = 187;
constexpr u32 REASON_LOST = 7;
constexpr u32 URL_ACCOUNT_EDIT = 48, URL_ACCOUNT_CREATE = 26;
constexpr u32 LANGUAGE_NO_ACCOUNT_CREATE = 7;
constexpr u32 PREF_VALUE_DISTRICT_LANGUAGE = 3, PREF_VALUE_DISTRICT_TERRITORY = 4;
constexpr u32 PREF_VALUE_DISTRICT_LANGUAGE_NATIONAL = 5, PREF_VALUE_DISTRICT_TERRITORY_NATIONAL = 6;
// Account editing as the content notice after a login.
constexpr u32 STYLE_ACCOUNT_CONTENT_NOTICE = 0x4000;
constexpr u32 PREF_VALUE_HOME_TERRITORY = 21, PREF_FLAG_SKILL_TEXT_OFFER = 37;
constexpr u32 MAP_OUTPOST = 0, MAP_GAME = 1;
constexpr u32 MAP_TYPE_GUILD_HALL = 4, MAP_TYPE_NO_DISTRICT = 19;
// The game type of guild halls (the game type of map type 4 outside PvP).
constexpr u32 UI_GAME_TYPE_GUILD_HALL = 2;
constexpr u32 MAP_KIND_NO_ENTRY = 21; // client-data kinds that never take a character
constexpr u32 MAP_ATTRIB_NOTICE = 549;
constexpr u32 GUILD_STATUS_HALL = 40;
// EnterWorld turns the status of a freshly created character (4) into the online status (1) before
// setting it.
constexpr u32 STATUS_CREATED = 4, STATUS_ONLINE = 1;
constexpr u32 ERROR_RECORD_WORDS = 21; // the 84-byte travel error record

// The 19 UI messages the frame takes.
constexpr u32 s_messages[] = {
    UI_MSG_AGENT_INIT_REPORTING, UI_MSG_VIEW_MARKER_SET,    UI_MSG_CINEMATIC_STARTED, UI_MSG_MISSION_MAP_LOADING,
    UI_MSG_MAP_LOAD,       UI_MSG_MISSION_DISCONNECT, UI_MSG_GAME_SESSION_RESET,
    UI_MSG_GAME_CONNECTION_CLOSED, UI_MSG_GAME_JOIN_RESULT,    UI_MSG_GAME_TRANSFER_STARTED,    UI_MSG_MANIFEST_FILES_READY,
    UI_MSG_PARTY_GAME_TEXT,      UI_MSG_MISSION_A8,         UI_MSG_UI_GET_STATE,      UI_MSG_ATTRIB_GAME_NOTICE,
    UI_MSG_GUILD_SELECTED,       UI_MSG_RETURN_TO_OWN_MAP,  UI_MSG_TRAVEL_REQUEST,    UI_MSG_DISTRICT_SELECTED,
};
static_assert(arrsize(s_messages) == 19);

// Counts live Game frames. The state below is file-wide, so a second frame would share it;
// OnCreate and OnDestroy assert that there is just one.
int s_instance;
// Reset to 0 when the pregame screen is built and when a map load starts, so a flag does not
// outlive the screen change it was set for.
u32 s_flags;
// Taken from the map load message once the map has been created, then handed to the game view and
// used to decide who fades out the loading screen.
u32 s_missionConnectFlags;
// The last destination asked for. It is kept after the request so that the travel prompt can
// repeat it.
UiDestination s_destination;
u32 s_downloadMode;
u32 s_downloadModeFrameCount;

const UiGameScreenProcs s_realScreens = {UiPregameProc, LdFrameProc, DlgNetCancelProc};
// Screens are created through this pointer, which lets UiGameTestSetScreens swap in other procs.
const UiGameScreenProcs *s_screens = &s_realScreens;

bool KeyIsZero(const u8 key[16]) {
    for (u32 i = 0; i < 16; ++i) {
        if (key[i]) return false;
    }
    return true;
}

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// Unlike Child, a screen already being destroyed does not count, so the state answer moves on
// while the old screen is still closing.
bool Live(u32 frame, u32 code) {
    const u32 child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child);
}

void DestroyChild(u32 frame, u32 code) {
    if (const u32 child = FrameGetChild(frame, code)) FrameDestroy(child);
}

void SendToPregame(u32 frame, u32 msg, void *data = nullptr) {
    if (const u32 pregame = Child(frame, CONTROL_PREGAME)) FrameSendMessage(pregame, msg, data, nullptr);
}

void ShowPregameDialogs(u32 frame, u32 show) {
    SendToPregame(frame, UI_PREGAME_MSG_SHOW_DIALOGS, &show);
}

void BroadcastScreenState(u32 state) {
    UiMsgScreenState msg{state, 0};
    FrameBroadcastMessage(UI_MSG_UI_SCREEN_STATE, &msg, nullptr);
}

void BroadcastEmpty(u32 msg) {
    FrameBroadcastMessage(msg, nullptr, nullptr);
}

// Asks character creation whether it takes over; 0 when nobody answers.
u32 Query(u32 msg) {
    u32 answer = 0;
    FrameBroadcastMessage(msg, nullptr, &answer);
    return answer;
}

// Only notes the mode; OnTick applies it on the second tick. A further call before then replaces
// the mode and restarts the count, so the last request wins.
void SetDownloadMode(u32 frame, u32 mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterMessage(frame, FRAME_MSG_TICK);
}

// The first tick raises the count from 0 to 1 and returns. The second raises it to 2, applies the
// mode and unregisters the tick, which is why the count is below 2 on entry.
void OnTick(u32 frame) {
    ASSERTMSG(s_downloadModeFrameCount < 2, "s_downloadModeFrameCount < 2");
    if (++s_downloadModeFrameCount < 2) return;
    DownloadSetMode(s_downloadMode);
    if (s_downloadMode == DOWNLOAD_MODE_PREGAME) DownloadQueueManifests();
    FrameUnregisterMessage(frame, FRAME_MSG_TICK);
}

// Covers the three screens travel can start from. Requests switch them off while their wait box is
// up, and the wait box's destruction switches them on again through OnNotify.
void EnableScreens(u32 frame, u32 enable) {
    for (u32 code : {CONTROL_CHAR_CREATE, CONTROL_PREGAME, CONTROL_GAME_VIEW}) {
        if (const u32 child = Child(frame, code)) FrameEnable(child, enable);
    }
}

// The two connection cases share CONTROL_RECONNECT, and the offer after a login has its own code,
// because OnNotify treats their answers differently.
void CreateReconnect(u32 frame, u32 code, u32 countdown, u32 text) {
    UiReconnectCreateParam param{countdown, TextEncodeId(text)};
    FrameCreate(frame, STYLE_RECONNECT, code, UiReconnectProc, &param, nullptr);
}

void CreateWaitBox(u32 frame, u32 code) {
    FrameCreate(frame, 0, code, s_screens->netCancel, nullptr, nullptr);
}

// Screens.

void CreatePregame(u32 frame) {
    // Starts over at the login: flags are cleared and all child frames go before the new pregame
    // frame is made, so error boxes meant to stay must be created afterwards.
    s_flags = 0;
    SetDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(frame);
    const wchar *email = g_missionCliSeam.Get()->missionCliGetAccountEmail();
    const u32 pregame = FrameCreate(frame, STYLE_SCREEN, CONTROL_PREGAME, s_screens->pregame, (void *)email, nullptr);
    const GameStartRecord *record = UiGetStartRecord();
    // Automatic login needs the e-mail, the password and the security character name; if one is
    // empty, the login screen waits for the user.
    if (email[0] && record->password[0] && record->securityCharacterName[0]) {
        FrameSendMessage(pregame, UI_PREGAME_MSG_AUTO_LOGIN, (void *)record->password, nullptr);
    }
    BroadcastEmpty(UI_MSG_UI_STATE_CHANGED);
}

// Goes back to the pregame screen without GcLogout, so this path does not end the login. Unlike
// CreatePregame it passes no e-mail, tries no automatic login and sends no state-changed message.
void ReturnToPregame(u32 frame) {
    g_uiFriendCliSeam.Get()->friendSetMyStatus(0);
    BroadcastScreenState(0);
    s_flags = 0;
    SetDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(frame);
    FrameCreate(frame, STYLE_SCREEN, CONTROL_PREGAME, s_screens->pregame, nullptr, nullptr);
}

// Ends in CreatePregame, which destroys all children. A handler that calls this for a child's
// notification must not use that child afterwards.
void Logout(u32 frame) {
    g_uiChatSeam.Get()->chatLogClear();
    g_uiFriendCliSeam.Get()->friendSetMyStatus(0);
    GcLogout();
    BroadcastScreenState(0);
    CreatePregame(frame);
}

bool MapKindIn(i32 mapId, std::initializer_list<u32> kinds) {
    // Map ids outside the table belong to no kind; the check also keeps the table lookup in range.
    if (mapId < 0 || (u32)mapId >= UI_MAP_NONE) return false;
    const u32 kind = ConstMissionGetClientData((u32)mapId)->kind;
    for (u32 k : kinds) {
        if (kind == k) return true;
    }
    return false;
}

// Whether the mission client keeps a reconnect record for the chosen character.
bool HasReconnect() {
    const MissionCliProcs *mission = g_missionCliSeam.Get();
    return mission->missionCliReconnectMatches(mission->missionCliGetCharKey()) != 0;
}

// Two routes. On a normal connection the party client gets the request and nothing is shown here.
// Without a connection, or as an observer or under PvP rules, the mission client is redirected,
// with a wait box up and the screens disabled. The flag matters only on the party route.
void Travel(u32 frame, const UiDestination &destination, u32 flag) {
    if (Child(frame, CONTROL_PREGAME)) FrameMouseReset();
    // The travel prompt passes s_destination itself, so this may be a self-assignment, which is
    // harmless for this plain copy.
    s_destination = destination;
    const UiDestination &d = s_destination;
    const MissionCliProcs *mission = g_missionCliSeam.Get();
    if (mission->missionCliIsConnected() && !mission->missionCliIsObserver() &&
        !mission->missionCliIsPvpRules()) {
        const UiPartyCliProcs *party = g_uiPartyCliSeam.Get();
        switch (d.kind) {
        case UI_DESTINATION_MAP:
            party->partyCliTravelToMap((u32)d.mapId, d.territory, d.district, d.language, flag);
            break;
        case UI_DESTINATION_GUILD_HALL: party->partyCliTravelToGuildHall(d.key, flag); break;
        case UI_DESTINATION_DEFAULT: party->partyCliTravelDefault(flag); break;
        default: break;
        }
        return;
    }
    CreateWaitBox(frame, CONTROL_TRAVEL_WAIT);
    EnableScreens(frame, 0);
    switch (d.kind) {
    case UI_DESTINATION_MAP: {
        // Map kinds 2, 14 and 18 ask for the game type with the special argument set to 1; other
        // maps pass 0.
        const u32 special = MapKindIn(d.mapId, {2, 14, 18}) ? 1 : 0;
        mission->redirectMission(mission->missionCliGetGameType((u32)d.mapId, special), (u32)d.mapId,
                                 d.territory, d.district, d.language);
        break;
    }
    case UI_DESTINATION_GUILD_HALL: mission->missionCliRequestGameById(UI_GAME_TYPE_GUILD_HALL, d.key); break;
    case UI_DESTINATION_DEFAULT: mission->redirectMission(1, 0, UI_TERRITORY_CURRENT, 0, -1); break;
    default: break;
    }
}

// Picks where a character enters, first match first: an explicit map, an explicit guild key, the
// reset-map parameter, the stored summary, and finally map 0. Both callers pass a zero key, so a
// played character (no map) reaches the last three, while a created one uses its map if it has
// one.
void EnterWorld(u32 frame, i32 mapId, const u8 key[16], u32 status, u32 summaryKind, const void *summaryData,
                u32 summaryBytes) {
    BroadcastScreenState(1);
    g_uiFriendCliSeam.Get()->friendSetMyStatus(status == STATUS_CREATED ? STATUS_ONLINE : status);
    // Filled by the summary load; its fields are read only in the branch where loaded is true.
    UiCharSummaryHead head;
    const bool loaded =
        g_uiCharSeam.Get()->uiCharSummaryLoad(summaryKind, summaryData, summaryBytes, &head) != 0;
    UiDestination destination;
    if (mapId != (i32)UI_MAP_NONE) {
        destination = UiDestinationFromMap(mapId);
    } else if (!KeyIsZero(key)) {
        destination = UiDestinationFromKey(key);
    } else if (ParamGetFlag(PARAM_FLAG_RESETMAP)) {
        destination = UiDestinationFromMap(0);
    } else if (loaded) {
        // A guild key in the summary wins over the last map, so a character who left from a guild
        // hall returns there.
        if (!KeyIsZero(head.guildKey)) {
            destination = UiDestinationFromKey(head.guildKey);
        } else {
            // A summary names its last map as the server stored it: one past the table counts as none.
            const u32 map = head.mapId < UI_MAP_NONE ? head.mapId : 0;
            i32 territory = UI_TERRITORY_CURRENT;
            u32 language = 0;
            UiGetPreferredDistrictRegion(map, &territory, &language);
            // The preferred language and territory are used only if that territory matches the
            // home territory; otherwise the map is requested with default district values.
            if (GmTerritoriesMatch((i32)GcGetHomeTerritory(), territory))
                destination = UiDestinationFromDistrict((i32)map, 0, (i32)language, territory);
            else
                destination = UiDestinationFromMap((i32)map);
        }
    } else {
        destination = UiDestinationFromMap(0);
    }
    // Last check over all the sources above: a map id outside the table, or a map of a kind that
    // takes no character, is replaced by map 0.
    if (destination.kind == UI_DESTINATION_MAP &&
        (destination.mapId < 0 || (u32)destination.mapId >= UI_MAP_NONE || MapKindIn(destination.mapId, {MAP_KIND_NO_ENTRY})))
        destination = UiDestinationFromMap(0);
    Travel(frame, destination, 0);
}

// Works in two ways. With UI_MAP_NONE it describes the map the character is on, and gives up if
// there is none. With a real map id, as in the disconnect message, it records that map and value
// and marks it as an outpost.
void SendCharacterSummary(u32 mapId, u32 /*ignored*/, u32 value) {
    CompositeSummary summary;
    if (!g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary)) return;
    ASSERTMSG(summary.count <= arrsize(summary.ids), "Character summary item invalid");
    for (u32 i = 0; i < summary.count; ++i)
        ASSERTMSG(g_gameCompositeSeam.Get()->compositeIsItem(summary.ids[i]),
                  "Character summary item invalid");
    // Zeroed, so the guild key, professions and level stay 0 when the branches below do not fill
    // them in.
    UiCharSummaryFields fields = {};
    fields.appearance = &summary;
    const MissionCliProcs *mission = g_missionCliSeam.Get();
    if (mapId == UI_MAP_NONE) {
        const u32 current = mission->missionCliGetMapId();
        if (current == UI_MAP_NONE) return;
        fields.mapId = current;
        fields.value = mission->missionCliGetSummaryValue();
        const u32 type = mission->missionCliGetMapType();
        // Marked as an outpost unless this is a game map or the map type is 0.
        fields.outpost = mission->missionCliGetMap() != MAP_GAME && type != 0 ? 1 : 0;
        const UiGuildCliProcs *guild = g_uiGuildCliSeam.Get();
        // The guild key is stored only in a guild hall, with guild status 40 or more and a hall
        // that is not flagged. EnterWorld later reads it back as the place to return to.
        if (type == MAP_TYPE_GUILD_HALL && guild->guildCliGetStatus(0) >= GUILD_STATUS_HALL) {
            const u32 hall = guild->guildCliGetHall();
            if (hall && !guild->guildCliIsHallFlagged(hall))
                memcpy(fields.key, guild->guildCliGetMyGuildKey(), 16);
        }
    } else {
        fields.mapId = mapId;
        fields.value = value;
        fields.outpost = 1;
    }
    const u32 agent = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    // Without a valid controlled agent, professions and level are left at 0 and the rest of the
    // summary still goes out.
    if (g_uiAvSeam.Get()->avValidate(agent)) {
        g_uiAvSeam.Get()->avGetProfessions(agent, &fields.primary, &fields.secondary);
        fields.level = g_gameCharCliSeam.Get()->charCliGetLevel(agent);
    }
    // If the update reports 0, nothing is serialized or sent.
    if (!g_uiCharSeam.Get()->uiCharSummaryUpdate(&fields)) return;
    TArray<u8> bytes;
    bytes.Reserve(256);
    g_uiCharSeam.Get()->uiCharSummarySerialize(&bytes);
    GcSendCharacterSummary(mission->missionCliGetCharName(), mission->missionCliGetCharKey(),
                           bytes.Count(), bytes.Ptr());
}

// The summary goes first because it reads the controlled character and the current map, which the
// next steps take down. It is skipped while a creation is pending or was cancelled. The map check
// lets this run with no map loaded, as when OnDestroy calls it from the login screen.
void LeaveWorld() {
    if (!(s_flags & FLAG_CREATE_PENDING) && !Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED)) SendCharacterSummary(UI_MAP_NONE, 2, 0);
    g_gameCompositeSeam.Get()->compositeSetControlledPlayer(nullptr);
    if (g_uiMapSeam.Get()->mapIsCreated()) {
        // Taken down in reverse of OnMapFileReady, which creates the map first and initializes the
        // agent views after it.
        g_uiAvSeam.Get()->avMapDestroy();
        g_uiMapSeam.Get()->mapDestroy();
    }
    GrFontTrimRanges();
}

// The district of an outpost is remembered for the next visit; a district the server names outside the
// known languages and territories is not.
void RememberDistrict() {
    if (g_missionCliSeam.Get()->missionCliGetMap() != MAP_OUTPOST) return;
    const u32 type = g_missionCliSeam.Get()->missionCliGetMapType();
    // Guild halls and maps of type 19 are skipped, so visiting one leaves the remembered district
    // as it was.
    if (type == MAP_TYPE_GUILD_HALL || type == MAP_TYPE_NO_DISTRICT) return;
    const u32 language = g_missionCliSeam.Get()->missionCliGetDistrictLanguage();
    const i32 territory = GcGetTerritory();
    if (language >= UI_DISTRICT_LANGUAGES ||
        !((territory >= 0 && territory < UI_TERRITORY_COUNT) || territory == UI_TERRITORY_INTERNATIONAL)) {
        LogPrintfA(2, "District not remembered: language %u, territory %d", language, territory);
        return;
    }
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, (u32)territory);
    // The national pair keeps the last district outside the international territory. After a visit
    // to a national district and then an international one, the general values name the second and
    // the national ones still the first.
    if (territory != UI_TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE_NATIONAL, language);
        PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY_NATIONAL, (u32)territory);
    }
}

void CreateGameView(u32 frame) {
    // The server decides when agents report in; a second report while the view is up changes nothing.
    if (Child(frame, CONTROL_GAME_VIEW)) {
        LogPrintfA(2, "UI_MSG_AGENT_INIT_REPORTING was received while the game view exists. (s_flags = %u)", s_flags);
        return;
    }
    // Relies on the control codes from CONTROL_ACCOUNT_CREATE to CONTROL_ERROR being consecutive.
    // A new code placed between them is closed here too.
    for (u32 code = CONTROL_ACCOUNT_CREATE; code <= CONTROL_ERROR; ++code) DestroyChild(frame, code);
    // The flags travel as the pointer value itself, not as an address, so the view must not
    // dereference its create parameter.
    const u32 view = FrameCreate(frame, STYLE_SCREEN, CONTROL_GAME_VIEW, g_uiGameViewSeam.Get()->gmViewProc,
                                 (void *)(unsigned_ptr)s_missionConnectFlags, nullptr);
    FrameSetLayer(view, -1);
    LogPrintfA(1, "Game view: created");
    // With CONNECT_NO_LOAD_SCREEN set, the fade-out is left to UI_MSG_CINEMATIC_STARTED; otherwise
    // a loading screen is expected here, and its absence is only logged.
    if (!(s_missionConnectFlags & CONNECT_NO_LOAD_SCREEN)) {
        if (const u32 load = Child(frame, CONTROL_LOAD_SCREEN)) {
            FrameSendMessage(load, LD_FRAME_MSG_FADE_OUT, nullptr, nullptr);
        } else {
            LogPrintfA(2,
                       "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                       "(s_missionConnectFlags = %u)",
                       s_flags, s_missionConnectFlags);
        }
    }
    DnStatSetEnabled(1);
    RememberDistrict();
}

void OpenAccountCreate(u32 frame, u32 styles, void *param) {
    // For language 7 in install territory 5 or 6, account creation is a web page. The pregame
    // dialogs stay up then, since no child frame would report back to restore them.
    if (UiLanguageGet(0) == (i32)LANGUAGE_NO_ACCOUNT_CREATE && (InGetTerritory() == 5 || InGetTerritory() == 6)) {
        UiLaunchUrl(URL_ACCOUNT_CREATE);
        return;
    }
    ShowPregameDialogs(frame, 0);
    FrameCreate(frame, styles, CONTROL_ACCOUNT_CREATE, g_uiAccountSeam.Get()->actCreateProc, param, nullptr);
}

void OpenAccountEdit(u32 frame, u32 styles) {
    // The dialogs are hidden until the edit screen notifies 6; OnNotify then shows them again and
    // destroys the screen.
    ShowPregameDialogs(frame, 0);
    FrameCreate(frame, styles, CONTROL_ACCOUNT_EDIT, g_uiAccountSeam.Get()->actEditProc, nullptr, nullptr);
}

void OnLoginDone(u32 frame, const GcLoginResult *record) {
    // The account context is the login key's four words.
    u32 account[4];
    memcpy(account, record->loginKey, sizeof(account));
    UiContextSet(account);
    PrefResetFlushTimers();
    g_uiGuildCliSeam.Get()->guildCliReset();
    g_missionCliSeam.Get()->missionCliSetAccountEmail(record->email);
    ErrSetReplyAddress(record->email);
    std::vector<u8> prefs;
    prefs.reserve(256);
    GcGetAccountPrefs(&prefs);
    // An account without stored preferences is passed as size 0 with a null pointer.
    PrefSetAccountData((u32)prefs.size(), prefs.empty() ? nullptr : prefs.data());
    // Sent after the account context and preferences are in place, so the pregame screen can read
    // them while handling the message.
    SendToPregame(frame, UI_PREGAME_MSG_LOGIN_DONE, (void *)record);
    const u32 territory = GcGetHomeTerritory();
    InUpdateRegistration(territory);
    PrefSetValue(PREF_VALUE_HOME_TERRITORY, territory);
    const i32 language = UiLanguageGet(0);
    u32 reason = 0;
    // UiLanguageValidate may change the current language, so the refused one is kept in a local
    // and named in the message.
    if (!UiLanguageIsAllowed((u32)language, 0, &reason)) {
        UiLanguageValidate();
        if (reason == 1) {
            const TextCoded *name = TextEncodeId(LangGetNameTextId((u32)language));
            // Parented to the Game frame's own parent, so the message survives
            // FrameDestroyChildren on this frame.
            UiErrorShowText(FrameGetParent(frame), 0, TextEncode(TEXT_LANGUAGE_REFUSED, {TextParamCoded(10, name)}),
                            0, 0);
        }
    }
    // Offers to return to a running game when the kept record matches the character of this login;
    // OnNotify handles the answer under CONTROL_RECONNECT_LOGIN.
    if (g_missionCliSeam.Get()->missionCliReconnectMatches(record->characterId))
        CreateReconnect(frame, CONTROL_RECONNECT_LOGIN, 0, TEXT_RECONNECT_LOGIN);
    if (PrefGetFlag(PREF_FLAG_SKILL_TEXT_OFFER))
        FrameCreate(frame, 0, CONTROL_SKILL_TEXT_OFFER, g_uiAccountSeam.Get()->actConciseSkillTextOfferProc,
                    nullptr, nullptr);
}

void ShowReconnectFailed(u32 frame) {
    UiErrorShowText(frame, CONTROL_ERROR, TextEncodeId(TEXT_RECONNECT_FAILED), 0, 0);
}

// UI messages.

void OnConnectionClosed(u32 frame, const UiMsgConnectionClosed &msg) {
    // The view goes before LeaveWorld destroys the map it displays.
    DestroyChild(frame, CONTROL_GAME_VIEW);
    g_uiGameViewSeam.Get()->gmApiSkillIconCacheTrim();
    DistrictCountsPrune();
    LeaveWorld();
    // Creation is about to play its new character, or another transfer is on its way, so the close
    // is part of a move and no screen is changed.
    if (Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING)) return;
    if (g_missionCliSeam.Get()->missionCliIsTransferPending()) return;
    if (Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED)) {
        const u32 createFrame = Child(frame, CONTROL_CHAR_CREATE);
        // A cancelled creation expects both frames: the creation frame, destroyed here, and the
        // pregame frame that stayed alive beneath it and now takes over again.
        ASSERTMSG(createFrame, "createFrame");
        FrameDestroy(createFrame);
        const u32 pregameFrame = Child(frame, CONTROL_PREGAME);
        ASSERTMSG(pregameFrame, "pregameFrame");
        FrameSendMessage(pregameFrame, UI_PREGAME_MSG_TAKE_BACK, nullptr, nullptr);
        SetDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    } else if (msg.reason == REASON_LOST && HasReconnect()) {
        CreateReconnect(frame, CONTROL_RECONNECT, 0, TEXT_RECONNECT_LOST);
        return;
    } else if (s_flags & (FLAG_CREATE_PENDING | FLAG_LOGOUT_ON_CLOSE)) {
        s_flags &= ~(FLAG_CREATE_PENDING | FLAG_LOGOUT_ON_CLOSE);
        Logout(frame);
    } else {
        ReturnToPregame(frame);
    }
    // Reasons 0 and 1 show no error. The box comes last because building the pregame screen
    // destroys all children.
    if (msg.reason != 0 && msg.reason != 1) {
        u32 record[ERROR_RECORD_WORDS] = {};
        ASSERT(UiErrorRecordBytes(EVENT_KIND_DISCONNECT) <= sizeof(record));
        record[0] = msg.reason;
        UiErrorShowFromEvent(frame, CONTROL_ERROR, EVENT_KIND_DISCONNECT, record);
    }
}

void OnTravelResult(u32 frame, const UiMsgJoinResult &msg) {
    // Destroying the wait box brings its destroying notification to OnNotify, which enables the
    // screens again. Result 0 needs nothing more, since a map load follows by its own message.
    DestroyChild(frame, CONTROL_TRAVEL_WAIT);
    if (msg.result == 0) return;
    DestroyChild(frame, CONTROL_CREATE_WAIT);
    if ((msg.result == TRAVEL_RESULT_RECONNECT_A || msg.result == TRAVEL_RESULT_RECONNECT_B) &&
        HasReconnect()) {
        CreateReconnect(frame, CONTROL_RECONNECT, 1, TEXT_RECONNECT_TRAVEL);
        return;
    }
    // From here on no reconnect is offered for this result, so the kept record is dropped.
    g_missionCliSeam.Get()->missionCliReconnectForget();
    if (msg.result == TRAVEL_RESULT_LOGOUT) {
        // While a creation is pending, result 1 is ignored here and the closing connection decides
        // the next screen.
        if (!(s_flags & FLAG_CREATE_PENDING)) Logout(frame);
        return;
    }
    // A completion record built by hand for the error text: the result in word 0, the message's
    // last value in word 3 and its words from word 14 on. The rest stays 0.
    u32 record[ERROR_RECORD_WORDS] = {};
    ASSERT(UiErrorRecordBytes(EVENT_KIND_TRAVEL) <= sizeof(record));
    record[0] = msg.result;
    record[3] = msg.last;
    memcpy(&record[14], msg.words, sizeof(msg.words));
    UiErrorShowFromEvent(frame, CONTROL_TRAVEL_ERROR, EVENT_KIND_TRAVEL, record);
}

void OnMapFileReady(u32 frame, const UiMsgMapLoad &msg) {
    // Applies the map mode at once and drops a mode still waiting for its second tick, which would
    // otherwise replace it later.
    FrameUnregisterMessage(frame, FRAME_MSG_TICK);
    DownloadSetMode(DOWNLOAD_MODE_MAP);
    SndStopAll(500);
    const u32 created = g_uiMapSeam.Get()->mapCreate(msg.path, 0, 0, 0);
    // The sender learns here whether the map was created; the pointer is optional. On failure the
    // function stops before any map state is changed.
    if (msg.accepted) *msg.accepted = created;
    if (!created) return;
    s_missionConnectFlags = msg.spawnValue;
    g_uiMapSeam.Get()->mapSetId(msg.mapId);
    SndSetMapVariable((i32)msg.mapId);
    SndSetMusicState(msg.mapKind == MAP_OUTPOST ? 1 : 0, 0);
    // The world dimensions come from the new map's rectangle, so they are set after creation and
    // before the agent views are initialized.
    float rect[4];
    g_uiMapSeam.Get()->mapGetRect(rect);
    AgentSetWorldDims(rect[0], rect[1], rect[2], rect[3]);
    g_uiAvSeam.Get()->avMapInit();
    // The map is drawn once at the start position with models loading at once, so the first frame of the
    // game has them.
    float eye[3], target[3], view[3];
    const float up[3] = {0, 0, -1};
    g_uiGameViewSeam.Get()->gmApiComputeCameraPosition(msg.x, msg.y, msg.facing, eye, target);
    g_uiMapSeam.Get()->mapUpdate(0, eye, target, up, view);
    // Synchronous loading is on just for this one prepare and render pass. It must be switched off
    // again below, or later model loads would also block.
    g_gameModelSeam.Get()->modelSetSyncLoad(1);
    g_uiMapSeam.Get()->mapPrepareRender(0);
    // The model code is given the reverse of the view vector that mapUpdate returned.
    const float back[3] = {-view[0], -view[1], -view[2]};
    g_gameModelSeam.Get()->modelSetView(eye, back);
    TArray<HGrModel> models;
    g_uiMapSeam.Get()->mapRender(0, &models);
    g_gameModelSeam.Get()->modelSetSyncLoad(0);
    if (GrDeviceExists()) GrDeviceFlush(nullptr);
}

void OnMissionMapLoading(u32 frame) {
    // Closes the creation wait box, and so re-enables the screens, even when no creation is
    // pending.
    DestroyChild(frame, CONTROL_CREATE_WAIT);
    if (!(s_flags & FLAG_CREATE_PENDING)) return;
    // The server's order is not ours to trust: creation already up, or the pregame no longer waiting for
    // it, leaves everything as it is.
    if (Child(frame, CONTROL_CHAR_CREATE)) {
        LogPrintfA(2, "UI_MSG_MISSION_MAP_LOADING was received while character creation exists");
        return;
    }
    const i32 state = UiGetState();
    if (state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogPrintfA(2, "UI_MSG_MISSION_MAP_LOADING was received in UI state %d", state);
        return;
    }
    DownloadCancelAll();
    SetDownloadMode(frame, DOWNLOAD_MODE_PREPARE);
    const u32 pregame = Child(frame, CONTROL_PREGAME);
    // The pregame frame is told before the creation frame exists. It is not destroyed, because
    // creation receives its id and a cancelled creation hands control back to it.
    FrameSendMessage(pregame, UI_PREGAME_MSG_CREATE_BEGIN, nullptr, nullptr);
    UiCharCreateParam param{(s_flags & FLAG_CREATE_PVP) ? 1u : 0u, pregame};
    const u32 create = FrameCreate(frame, STYLE_SCREEN, CONTROL_CHAR_CREATE,
                                   g_uiCharCreateSeam.Get()->charCreateProc, &param, nullptr);
    FrameSetLayer(create, 1);
}

void OnMapLoadStart(u32 frame, const UiMsgTransferStarted &msg) {
    // During a pending creation the transfer belongs to the creation screen, so no loading screen
    // replaces it.
    if (s_flags & FLAG_CREATE_PENDING) return;
    s_flags = 0;
    DnStatSetEnabled(0);
    // Clears all screens, which leaves the loading screen as the single child until the game view
    // is made.
    FrameDestroyChildren(frame);
    LdFrameCreateParam param{msg.mapId, msg.sameMap, msg.notice};
    const u32 load = FrameCreate(frame, STYLE_SCREEN, CONTROL_LOAD_SCREEN, s_screens->loadScreen, &param, nullptr);
    FrameSetLayer(load, 0);
    SetDownloadMode(frame, DOWNLOAD_MODE_LOADING);
}

// The order of the tests is the answer when several screens exist. Pregame comes last because it
// stays alive under creation, the store and account editing. With none of them live, *state keeps
// the value the caller put there.
void OnStateQuery(u32 frame, i32 *state) {
    ASSERTMSG(state, "state");
    if (Live(frame, CONTROL_CHAR_CREATE))
        *state = UI_STATE_CHAR_CREATE;
    else if (Live(frame, CONTROL_STORE))
        *state = UI_STATE_STORE;
    else if (Live(frame, CONTROL_GAME_VIEW))
        *state = (s_flags & FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    else if (Live(frame, CONTROL_LOAD_SCREEN))
        *state = UI_STATE_LOADING;
    else if (Live(frame, CONTROL_ACCOUNT_EDIT))
        *state = UI_STATE_ACCOUNT_EDIT;
    else if (Live(frame, CONTROL_PREGAME))
        FrameSendMessage(Child(frame, CONTROL_PREGAME), UI_PREGAME_MSG_GET_STATE, nullptr, state);
}

// Returns true for the messages it takes; UiGameProc then answers 1 and does not call the base
// proc.
bool OnUiMessage(u32 frame, u32 msgId, void *data, void *out) {
    switch (msgId) {
    case UI_MSG_UI_GET_STATE: OnStateQuery(frame, (i32 *)out); return true;
    case UI_MSG_AGENT_INIT_REPORTING: CreateGameView(frame); return true;
    case UI_MSG_VIEW_MARKER_SET:
        // A second trigger for the game view. The check keeps the normal case, where the view
        // already exists, from logging a warning.
        if (!Child(frame, CONTROL_GAME_VIEW)) CreateGameView(frame);
        return true;
    case UI_MSG_CINEMATIC_STARTED:
        // The counterpart to CreateGameView, which skips the fade-out when this flag is set.
        if (s_missionConnectFlags & CONNECT_NO_LOAD_SCREEN) {
            if (const u32 load = Child(frame, CONTROL_LOAD_SCREEN))
                FrameSendMessage(load, LD_FRAME_MSG_FADE_OUT, nullptr, nullptr);
        }
        return true;
    case UI_MSG_MISSION_MAP_LOADING: OnMissionMapLoading(frame); return true;
    case UI_MSG_MAP_LOAD: OnMapFileReady(frame, *(const UiMsgMapLoad *)data); return true;
    case UI_MSG_MISSION_DISCONNECT: {
        const auto &msg = *(const UiMsgMissionDisconnect *)data;
        SendCharacterSummary(msg.value, msg.value2, msg.value3);
        return true;
    }
    case UI_MSG_GAME_SESSION_RESET: {
        const auto &msg = *(const UiMsgSessionReset *)data;
        // A reset with a == 0 changes nothing here, so the {0, 0} broadcast after leaving
        // character creation does not mark the game as being left. With a set, b chooses the
        // target: non-zero returns to the pregame screen, zero logs out.
        if (msg.a) {
            s_flags |= FLAG_LEAVING;
            if (msg.b)
                s_flags &= ~FLAG_LOGOUT_ON_CLOSE;
            else
                s_flags |= FLAG_LOGOUT_ON_CLOSE;
            // Leaving the game leaves its server: the connection's close comes back as
            // UI_MSG_GAME_CONNECTION_CLOSED, which goes on to the login or character select by the flag.
            if (Child(frame, CONTROL_GAME_VIEW)) g_missionCliSeam.Get()->missionCliCancelPlay();
        }
        return true;
    }
    case UI_MSG_MISSION_A8: {
        const auto &msg = *(const UiMsgTextPointer *)data;
        if (msg.text) FrameCreate(frame, 0, CONTROL_SERVER_MESSAGE, UiGameServerMessageProc, (void *)msg.text, nullptr);
        return true;
    }
    case UI_MSG_GAME_CONNECTION_CLOSED: OnConnectionClosed(frame, *(const UiMsgConnectionClosed *)data); return true;
    case UI_MSG_GAME_JOIN_RESULT: OnTravelResult(frame, *(const UiMsgJoinResult *)data); return true;
    case UI_MSG_GAME_TRANSFER_STARTED: OnMapLoadStart(frame, *(const UiMsgTransferStarted *)data); return true;
    case UI_MSG_MANIFEST_FILES_READY: {
        const auto &msg = *(const UiMsgManifestFilesReady *)data;
        g_uiGameViewSeam.Get()->gmApiSkillIconCachePreload(msg.count, msg.fileIds);
        return true;
    }
    case UI_MSG_PARTY_GAME_TEXT: {
        const auto &msg = *(const UiMsgPartyGameText *)data;
        if (msg.text)
            FrameCreate(frame, 0, CONTROL_TRAVEL_PROMPT, UiGameTravelPromptProc, (void *)msg.text, nullptr);
        return true;
    }
    case UI_MSG_ATTRIB_GAME_NOTICE: Travel(frame, UiDestinationFromMap(MAP_ATTRIB_NOTICE), 1); return true;
    case UI_MSG_GUILD_SELECTED: Travel(frame, UiDestinationFromKey(((const UiMsgGuildSelected *)data)->key), 1); return true;
    case UI_MSG_RETURN_TO_OWN_MAP: {
        const u32 own = g_missionCliSeam.Get()->missionCliGetOwnMapId();
        // Without a map of its own the request is dropped.
        if (own != UI_MAP_NONE) Travel(frame, UiDestinationFromMap((i32)own), 0);
        return true;
    }
    case UI_MSG_TRAVEL_REQUEST: {
        UiDestination destination = UiDestinationNone();
        // Only the kind is set; the default travel calls take no map, so the other fields stay at
        // their "none" values.
        destination.kind = UI_DESTINATION_DEFAULT;
        Travel(frame, destination, 1);
        return true;
    }
    case UI_MSG_DISTRICT_SELECTED: {
        const auto &msg = *(const UiMsgDistrictSelected *)data;
        Travel(frame, UiDestinationFromDistrict((i32)msg.mapId, msg.district, msg.language, msg.territory), 1);
        return true;
    }
    default: return false;
    }
}

// Notifications of the children.

void OnPregameNotify(u32 frame, const FrameNotifyData &n) {
    switch (n.notifyId) {
    case UI_PREGAME_NOTIFY_ACCOUNT_CREATE: OpenAccountCreate(frame, 0, (void *)n.value2); break;
    case UI_PREGAME_NOTIFY_ACCOUNT_EDIT: OpenAccountEdit(frame, 0); break;
    case UI_PREGAME_NOTIFY_ACCOUNT_CONTENT: OpenAccountEdit(frame, STYLE_ACCOUNT_CONTENT_NOTICE); break;
    case UI_PREGAME_NOTIFY_STORE: {
        DownloadCancelAll();
        SetDownloadMode(frame, DOWNLOAD_MODE_PREPARE);
        const u32 pregame = Child(frame, CONTROL_PREGAME);
        // The pregame screen stops drawing but stays alive under the store; the store's
        // notification 6 reverses these steps.
        FrameEnableDraw(pregame, false);
        ShowPregameDialogs(frame, 0);
        FrameCreate(frame, STYLE_STORE, CONTROL_STORE, g_uiStoreSeam.Get()->storeProc, (void *)n.value2,
                    nullptr);
        break;
    }
    case UI_PREGAME_NOTIFY_LOGIN_DONE: OnLoginDone(frame, (const GcLoginResult *)n.value2); break;
    case UI_PREGAME_NOTIFY_PLAY: {
        const auto &chosen = *(const CharPlayRecord *)n.value2;
        // Key and name must be set before EnterWorld starts the travel, because HasReconnect and
        // the character summary later read them from the mission client.
        g_missionCliSeam.Get()->missionCliSetCharKey(chosen.characterId);
        g_missionCliSeam.Get()->missionCliSetCharName(chosen.name);
        const u8 zero[16] = {};
        // The summary's byte count is its kind (8: the appearance alone; 1: an empty summary).
        const u32 bytes = chosen.summaryBytes <= CHAR_PLAY_SUMMARY_BYTES ? chosen.summaryBytes : 0;
        // No map and a zero key, so the destination comes from the character's summary. A summary
        // larger than its buffer is passed as 0 bytes.
        EnterWorld(frame, (i32)UI_MAP_NONE, zero, chosen.statusOverride, bytes, chosen.summary, bytes);
        break;
    }
    case UI_PREGAME_NOTIFY_EMAIL: {
        const wchar *email = (const wchar *)n.value2;
        g_missionCliSeam.Get()->missionCliSetAccountEmail(email);
        ErrSetReplyAddress(email);
        break;
    }
    case UI_PREGAME_NOTIFY_CREATE:
        CreateWaitBox(frame, CONTROL_CREATE_WAIT);
        EnableScreens(frame, 0);
        // Set before the request goes out, so the messages it causes are treated as part of a
        // creation by OnMissionMapLoading, OnMapLoadStart and OnConnectionClosed.
        s_flags |= FLAG_CREATE_PENDING;
        if (n.value1)
            s_flags |= FLAG_CREATE_PVP;
        else
            s_flags &= ~FLAG_CREATE_PVP;
        g_missionCliSeam.Get()->missionCliRequestPlay(n.value1);
        break;
    default: break;
    }
}

void OnNotify(u32 frame, const FrameNotifyData &n) {
    switch (n.childCode) {
    case CONTROL_ACCOUNT_CREATE:
    case CONTROL_ACCOUNT_EDIT:
        // The screens report that they are done; they are destroyed here.
        if (n.notifyId == 6) {
            ShowPregameDialogs(frame, 1);
            DestroyChild(frame, n.childCode);
        }
        // Opens the account page and leaves the edit screen up.
        if (n.childCode == CONTROL_ACCOUNT_EDIT && n.notifyId == 7) UiLaunchUrl(URL_ACCOUNT_EDIT);
        break;
    case CONTROL_CHAR_CREATE:
        // Answer 6 logs out, 7 gives up the creation and returns, and 8 delivers the finished
        // character.
        if (n.notifyId == 6) {
            Logout(frame);
        } else if (n.notifyId == 7) {
            s_flags &= ~FLAG_CREATE_PENDING;
            UiMsgSessionReset reset{0, 0};
            FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &reset, nullptr);
        } else if (n.notifyId == 8) {
            const auto &created = *(const CharCreatedRecord *)n.value2;
            // Cleared before travelling, or OnMapLoadStart would ignore the transfer and show no
            // loading screen.
            s_flags &= ~FLAG_CREATE_PENDING;
            u8 key[16];
            memcpy(key, created.words, sizeof(key));
            g_missionCliSeam.Get()->missionCliSetCharKey(key);
            g_missionCliSeam.Get()->missionCliSetCharName(created.name);
            const u8 zero[16] = {};
            // The summary is the stored form of its byte count.
            const u32 bytes = created.summaryBytes <= sizeof(created.summary) ? created.summaryBytes : 0;
            EnterWorld(frame, (i32)created.mapId, zero, STATUS_CREATED, bytes, created.summary, bytes);
        }
        break;
    case CONTROL_STORE:
        if (n.notifyId == 6) {
            const u32 pregame = Child(frame, CONTROL_PREGAME);
            FrameEnableDraw(pregame, true);
            ShowPregameDialogs(frame, 1);
            SendToPregame(frame, UI_PREGAME_MSG_STORE_CLOSED);
        }
        break;
    case CONTROL_PREGAME: OnPregameNotify(frame, n); break;
    case CONTROL_CREATE_WAIT:
        // A cancel stops the transfer and closes the box. Boxes closed in other ways come through
        // the destroying notification, so the screens are enabled again there as well.
        if (n.notifyId == 7) {
            g_missionCliSeam.Get()->missionCliCancelTransfers();
            EnableScreens(frame, 1);
            FrameDestroy(n.childId);
        } else if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
            EnableScreens(frame, 1);
        }
        break;
    case CONTROL_RECONNECT:
        if (n.notifyId == 7) {
            g_missionCliSeam.Get()->missionCliReconnectForget();
            Logout(frame);
        } else if (n.notifyId == 6) {
            FrameDestroy(n.childId);
            // On failure the steps of Logout run first and the error box is created last, because
            // CreatePregame would destroy it with the other children.
            if (!g_missionCliSeam.Get()->missionCliReconnect()) {
                g_uiChatSeam.Get()->chatLogClear();
                g_uiFriendCliSeam.Get()->friendSetMyStatus(0);
                GcLogout();
                BroadcastScreenState(0);
                CreatePregame(frame);
                ShowReconnectFailed(frame);
            }
        }
        break;
    case CONTROL_RECONNECT_LOGIN:
        // Declining drops the record and keeps the user logged in at the pregame screen, unlike
        // CONTROL_RECONNECT, which logs out.
        if (n.notifyId == 7) {
            FrameDestroy(n.childId);
            g_missionCliSeam.Get()->missionCliReconnectForget();
        } else if (n.notifyId == 6) {
            FrameDestroy(n.childId);
            // The character is fetched by a null name and copied into the mission client before
            // the reconnect, as no character was chosen on the pregame screen.
            GcCharacterInfo character;
            GcGetCharacterByName(nullptr, &character);
            g_missionCliSeam.Get()->missionCliSetCharKey(character.characterId);
            g_missionCliSeam.Get()->missionCliSetCharName(character.name);
            BroadcastScreenState(1);
            g_uiFriendCliSeam.Get()->friendSetMyStatus(1);
            // The pregame screen is still up in this case, so a failure needs just the message.
            if (!g_missionCliSeam.Get()->missionCliReconnect()) ShowReconnectFailed(frame);
        }
        break;
    case CONTROL_TRAVEL_PROMPT:
        // Accepting the prompt repeats the stored destination with flag 0, where the player's own
        // requests pass 1.
        if (n.notifyId == 11) Travel(frame, s_destination, 0);
        if (n.notifyId == 9) BroadcastEmpty(UI_MSG_UI_DISTRICT_CHANGED);
        break;
    case CONTROL_TRAVEL_WAIT:
        if (n.notifyId == 7) {
            g_missionCliSeam.Get()->missionCliCancelTransfers();
            EnableScreens(frame, 1);
            FrameDestroy(n.childId);
            BroadcastEmpty(UI_MSG_UI_DISTRICT_CHANGED);
        } else if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
            EnableScreens(frame, 1);
        }
        break;
    case CONTROL_TRAVEL_ERROR:
        if (n.notifyId == 6) {
            Logout(frame);
            BroadcastEmpty(UI_MSG_UI_DISTRICT_CHANGED);
        } else if (n.notifyId == 7) {
            CreateWaitBox(frame, CONTROL_TRAVEL_WAIT);
            EnableScreens(frame, 0);
            // The retry repeats the last redirect in the mission client. The wait box and disabled
            // screens are set up first, as in Travel, so that the next join result finds them.
            g_missionCliSeam.Get()->missionCliRetryRedirect();
        }
        break;
    default: break;
    }
}

void OnCreate(u32 frame) {
    ASSERTMSG(!s_instance++, "!s_instance++");
    g_uiFriendCliSeam.Get()->friendCliStart();
    g_missionCliSeam.Get()->missionCliRegisterEvents();
    ASSERTMSG(!g_uiMapSeam.Get()->mapIsCreated(), "!MapIsCreated()");
    // Messages are registered before the first screen is created, so those it causes already
    // arrive here.
    for (u32 msg : s_messages) FrameRegisterMessage(frame, msg);
    const wchar *email = UiGetStartRecord()->email;
    g_missionCliSeam.Get()->missionCliSetAccountEmail(email);
    ErrSetReplyAddress(email);
    // Paired with the release in OnDestroy.
    g_uiGameViewSeam.Get()->gmApiSkillIconCacheAddRef();
    CreatePregame(frame);
}

void OnDestroy() {
    ASSERTMSG(!--s_instance, "!--s_instance");
    // Runs before the disconnect, so that the last character summary is handed over while the
    // connection still exists.
    LeaveWorld();
    g_missionCliSeam.Get()->missionCliDisconnect();
    g_uiFriendCliSeam.Get()->friendCliStop();
    g_uiGameViewSeam.Get()->gmApiSkillIconCacheRelease();
}

} // namespace

// The base the other builders start from: no map, language -1, district 0, the current territory
// and a zero key. They then fill in just the fields their kind uses.
UiDestination UiDestinationNone() {
    UiDestination d;
    memset(d.key, 0, sizeof(d.key));
    d.district = 0;
    d.language = -1;
    d.mapId = (i32)UI_MAP_NONE;
    d.territory = UI_TERRITORY_CURRENT;
    d.kind = UI_DESTINATION_NONE;
    return d;
}

UiDestination UiDestinationFromKey(const u8 key[16]) {
    UiDestination d = UiDestinationNone();
    memcpy(d.key, key, sizeof(d.key));
    d.kind = UI_DESTINATION_GUILD_HALL;
    return d;
}

UiDestination UiDestinationFromMap(i32 mapId) {
    UiDestination d = UiDestinationNone();
    d.mapId = mapId;
    d.kind = UI_DESTINATION_MAP;
    return d;
}

UiDestination UiDestinationFromDistrict(i32 mapId, i32 district, i32 language, i32 territory) {
    UiDestination d = UiDestinationNone();
    d.mapId = mapId;
    d.district = district;
    d.language = language;
    d.territory = territory;
    d.kind = UI_DESTINATION_MAP;
    return d;
}

i32 UiGameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(frame); break;
    case FRAME_MSG_DESTROY: OnDestroy(); break;
    case FRAME_MSG_TICK: OnTick(frame); break;
    case FRAME_MSG_NOTIFY: OnNotify(frame, *(const FrameNotifyData *)data); break;
    default:
        // Handled UI messages stop here with 1. The frame messages above, and unhandled ones, go
        // on to the base proc.
        if (OnUiMessage(frame, hdr.msgId, data, out)) return 1;
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

void UiGameRegister() {
    // Static, because the seam is given its address and may use it after this function returns.
    static const UiGameProcs s_procs = {
        UiGameProc,             // uiGameProc
        UiCharCreatePvpPvmProc, // uiCharCreatePvpPvmProc
    };
    g_uiGameSeam.Register(&s_procs);
}

void UiGameTestSetScreens(const UiGameScreenProcs *procs) {
    // Passing null restores the real screens.
    s_screens = procs ? procs : &s_realScreens;
}

UiGameTestState UiGameTestGetState() {
    return {s_flags, s_missionConnectFlags, s_destination, s_downloadMode, s_downloadModeFrameCount};
}
