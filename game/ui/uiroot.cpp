// The root frame "Root": the caption buttons, the "Game" frame, global keys, the performance graphs, the
// web-address launcher with its question, the play-time notices in the chat and the rating notice.
#include "game/ui/uiroot.h"
#include "base/core/assert.h"
#include "base/os/osutil.h"
#include "base/os/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttime.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uirootkeys.h"
#include "game/ui/uiscreen.h"
#include "game/ui/uiseam.h"
#include "net/msg/msgperf.h"

#include <cmath>
#include <cstring>

namespace {

// Child codes of the root.
constexpr u32 CHILD_GAME = 2, CHILD_EXIT = 3, CHILD_RESTORE = 4, CHILD_MIN = 5, CHILD_RATING = 6;
constexpr u32 CHILD_URL_BOX = 8, CHILD_PROMOTION_BOX = 9;
// Game keys of the root.
constexpr u32 KEY_PERF_GRAPHS = 41, KEY_HIDE_UI = 72, KEY_SCREENSHOT = 174, KEY_ALT_LANGUAGE = 187;
constexpr u32 MODIFIERS_PERF_GRAPHS = 4, MODIFIERS_HIDE_UI = 6, MODIFIER_SCREENSHOT_HIDE = 4;
// Timers: 0 the rating notice, 1 the play-time notice.
constexpr u32 TIMER_RATING = 0, TIMER_PLAY_TIME = 1;
// The play-time check runs every PLAY_TIME_PERIOD, but NOTICE_MINUTES decides whether a check
// writes anything, so a notice can come somewhat later than the full hour.
constexpr float RATING_PERIOD = 3600, RATING_RESTART = 1, PLAY_TIME_PERIOD = 300;
constexpr u32 NOTICE_MINUTES = 60, BREAK_MINUTES = 120;
constexpr u32 CHAT_CHANNEL_NOTICE = 2, CHAT_CHANNEL_GM = 11;
constexpr u32 TEXT_PLAY_TIME = 31476, TEXT_PLAY_TIME_BREAK = 31477;
constexpr u32 TEXT_CHAT_LINE = 1643, TEXT_CHAT_LINE_GM = 1644, TEXT_NAME_TAG = 2067;
constexpr u32 TERRITORY_KOREA = 1;
constexpr u32 FLAG_RATING_NOTICE = 18;
constexpr u32 DEFAULT_MSG_QUEUE_FLUSH_MS = 16;
// Notifications of the caption buttons.
constexpr u32 NOTIFY_CLICKED = 6;

constexpr u32 FILE_ID_MSG_ICONS = 144535;
constexpr u32 FILE_ID_GAMEPAD_FOCUS = 134682;
constexpr u32 FILE_ID_RATING = 106033;

struct SystemCursor {
    u32 cursor, fileId;
    i32 x, y;
};
constexpr SystemCursor s_cursors[] = {
    {0, 8957, 0, 0},      {1, 134682, 8, 0},    {2, 134688, 16, 16},
    {3, 134690, 16, 16},  {4, 134692, 16, 16},  {5, 134694, 16, 16},
};

// The messages the root listens to only until the world is up. The first two announce that moment,
// and the handler then drops all three; a session reset registers them again.
constexpr u32 s_worldMessages[] = {UI_MSG_AGENT_INIT_REPORTING, UI_MSG_VIEW_MARKER_SET, FRAME_MSG_UPDATE};
// Not registered on creation: the root starts to receive chat only after a screen state message
// with a non-zero field.
constexpr u32 s_chatMessages[] = {UI_MSG_CHAT_MESSAGE, UI_MSG_CHAT_MESSAGE_NAMED, UI_MSG_CHAT_MESSAGE_TAGGED,
                                  UI_MSG_CHAT_MESSAGE_PLAYER};
constexpr u32 s_socialMessages[] = {
    UI_MSG_GUILD_CHANGED,          UI_MSG_GUILD_DATA_CHANGED,          UI_MSG_GUILD_ROSTER_MEMBER_ADDED,
    UI_MSG_GUILD_ROSTER_MEMBER_REMOVED, UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, UI_MSG_PARTY_CLIENT_STARTED,
    UI_MSG_PARTY_PLAYER_JOINED,    UI_MSG_PARTY_PLAYER_LEFT};

u32 s_count;
// Written by the promotion message and by button 5 of the promotion box, and handed out on
// UI_MSG_PROMOTION_NOTICE_GET.
u32 s_promotion;
bool s_uiHidden;
HFrameImageList s_msgIcons;
// The performance graphs: network traffic, ping (game masters), server load (account type 1).
HGrPerfGraph s_netGraph, s_pingGraph, s_cpuGraph;

// The array parameter is really a pointer, so the compiler does not check the size: callers must
// pass room for three characters.
void Path(u32 fileId, wchar path[3]) {
    MakeArchiveFilePath(fileId, path);
}

void UiRootOnWindowMoved(const EventInfo *, const void *) {
    // Only a windowed device has its position saved, so the last windowed position survives a
    // spell in full screen.
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED) return;
    PrefSetValue(PrefValue::WindowPosX, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PrefValue::WindowPosY, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

// Feeds one sample to each graph that exists and then schedules itself again, so one start keeps
// it going until CloseGraphs removes the timer. The network graph must exist; the other two are
// optional.
void UiRootSamplePerfGraphs(const EventInfo *, const void *) {
    ASSERTMSG(s_netGraph, "s_netGraph");
    const f32 traffic[2] = {(f32)MsgPerfGetRate(0), (f32)MsgPerfGetRate(1)};
    GrPerfGraphSetData(s_netGraph, traffic);
    if (s_pingGraph) {
        u32 last, average;
        GcGetPing(&last, &average);
        const f32 ping[2] = {(f32)last, (f32)average};
        GrPerfGraphSetData(s_pingGraph, ping);
    }
    if (s_cpuGraph) {
        float load;
        u32 rate;
        GcGetServerLoad(&load, &rate);
        // The load is scaled by 100 to fit the graph's range of 0 to 100, so 0.35 is plotted as
        // 35. The tick rate shares that range unscaled.
        const f32 cpu[2] = {load * 100, (f32)rate};
        GrPerfGraphSetData(s_cpuGraph, cpu);
    }
    EventTimerAdd(1, UiRootSamplePerfGraphs, 0);
}

// Makes a graph of two series that share one range from 0 to top. The order of the names fixes the
// order of the values in each later sample.
HGrPerfGraph MakeGraph(const wchar *title, const wchar *a, const wchar *b, u32 colorA, u32 colorB, u32 top) {
    const wchar *names[2] = {a, b};
    const u32 colors[2] = {colorA, colorB};
    const u32 range[2] = {0, top};
    return GrPerfGraphCreate(title, 2, names, colors, range, 0, nullptr);
}

void TogglePerfGraphs() {
    const u32 on = GrDeviceGetDebugMode(nullptr) ? 0 : 1;
    GrDeviceSetDebugMode(nullptr, on);
    // The network graph doubles as the sign that the graphs were made. Switching off only clears
    // the debug mode: the graphs stay and sampling goes on, so switching on again must not create
    // them or start the timer a second time.
    if (!on || s_netGraph) return;
    s_netGraph = MakeGraph(u"Network Traffic", u"Bytes in", u"Bytes out", 0xFFCDCD00, 0xFF00CDCD, 2000);
    // This and the account type are checked only when the graphs are first made; a later change
    // has no effect until CloseGraphs has run and the graphs are made anew.
    if (g_missionCliSeam.Get()->missionCliIsGameMaster())
        s_pingGraph = MakeGraph(u"Ping (ms)", u"Current", u"Average", 0xFF00CDCD, 0xFFFFFF00, 1000);
    if (GcGetAccountType() == 1)
        s_cpuGraph = MakeGraph(u"Srv Context Cpu", u"Last CPU", u"Last Tick Rate", 0xFFCDCD00, 0xFF00C8E1, 100);
    EventTimerAdd(0, UiRootSamplePerfGraphs, 0);
}

void CloseGraphs() {
    // The network graph is created together with the timer, so without it there is neither a timer
    // nor another graph to release.
    if (!s_netGraph) return;
    EventTimerRemove(UiRootSamplePerfGraphs, 0);
    for (HGrPerfGraph *graph : {&s_netGraph, &s_pingGraph, &s_cpuGraph}) {
        if (*graph) HandleClose(*graph);
        *graph = nullptr;
    }
}

// Hiding the interface also suspends the agents and showing it resumes them, so the two calls stay
// paired through the one flag.
void ToggleHideUi() {
    s_uiHidden = !s_uiHidden;
    if (s_uiHidden) {
        FrameShowUi(false);
        g_uiAvSeam.Get()->avSuspendAgents();
    } else {
        FrameShowUi(true);
        g_uiAvSeam.Get()->avResumeAgents();
    }
}

void RegisterAll(u32 frameId, const u32 *messages, u32 count) {
    for (u32 i = 0; i < count; ++i) FrameRegisterMessage(frameId, messages[i]);
}

void UnregisterAll(u32 frameId, const u32 *messages, u32 count) {
    for (u32 i = 0; i < count; ++i) FrameUnregisterMessage(frameId, messages[i]);
}

// Sets up what the root owns: the window handler, icons, cursors, keys, message registrations and
// child frames. RootDestroy releases the handler, the keys and the icon list.
void UiRootCreate(u32 frameId) {
    EventRegisterHandler(EVENT_WINDOW_MOVE, UiRootOnWindowMoved, 0);
    OsSetAppTitle("Tarnhollow", ArchiveHasStream(nullptr, 4, 0) ? 1 : 0);
    wchar path[3];
    Path(FILE_ID_MSG_ICONS, path);
    s_msgIcons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {64, 64}, {256, 64}, path, 3);
    // If the list could not be made, the message boxes are left without this list and creation
    // carries on.
    if (s_msgIcons) DlgMsgSetImageList(s_msgIcons);
    for (const SystemCursor &c : s_cursors) {
        Path(c.fileId, path);
        FrameSetSystemCursorFile(c.cursor, path, {c.x, c.y});
    }
    FrameRegisterKey(frameId, KEY_SCREENSHOT, 5);
    FrameRegisterKey(frameId, KEY_ALT_LANGUAGE, 5);
    FrameRegisterKey(frameId, KEY_HIDE_UI, 41);
    FrameRegisterKey(frameId, KEY_PERF_GRAPHS, 33);
    // FRAME_MSG_UPDATE is among these, so OnUpdate does the per-frame work from the start, before
    // any world exists.
    const u32 messages[] = {UI_MSG_AGENT_INIT_REPORTING,  UI_MSG_VIEW_MARKER_SET,      UI_MSG_UI_SCREEN_STATE,
                            UI_MSG_GAME_SESSION_RESET,    UI_MSG_RATING_NOTICE_RESTART, UI_MSG_UI_STATE_CHANGED,
                            UI_MSG_PROMOTION_NOTICE_SET,  UI_MSG_PROMOTION_NOTICE_GET, FRAME_MSG_UPDATE};
    RegisterAll(frameId, messages, arrsize(messages));
    DnStatSetEnabled(1);
    FrameCreate(frameId, 0x20000, CHILD_EXIT, UiCaptionButtonProc, nullptr, u"BtnExit");
    FrameCreate(frameId, 0x1020000, CHILD_RESTORE, UiCaptionButtonProc, nullptr, u"BtnRestore");
    FrameCreate(frameId, 0x820000, CHILD_MIN, UiCaptionButtonProc, nullptr, u"BtnMin");
    const u32 game = FrameCreate(frameId, 0, CHILD_GAME, g_uiGameSeam.Get()->uiGameProc, nullptr, u"Game");
    // The game frame gets layer -1, while the rating notice gets layer 1.
    FrameSetLayer(game, -1);
    FrameSubclass(frameId, UiRootKeysProc, 0);
    // Applied after the named children exist. OnRatingTimer applies the same form again because
    // its notice is created later.
    FrameApplyForm(frameId, u"UiRoot");
    RegisterAll(frameId, s_socialMessages, arrsize(s_socialMessages));
    FrameRegisterMessage(frameId, UI_MSG_URL_OPEN);
    FrameRegisterMessage(frameId, FRAME_MSG_SCREEN_SIZE);
}

void RootDestroy(u32 frameId) {
    ASSERTMSG(!--s_count, "!--s_count");
    FrameUnregisterKeys(frameId);
    g_uiChatSeam.Get()->chatLogClear();
    CloseGraphs();
    // The handler is registered with the event system rather than with the frame, so it has to be
    // removed by hand, with the same function and argument.
    EventUnregisterHandler(EVENT_WINDOW_MOVE, UiRootOnWindowMoved);
    // The message boxes keep their own reference to the icons until the event context ends.
    if (s_msgIcons) HandleClose(s_msgIcons);
    s_msgIcons = nullptr;
    UiRootUrlBoxReset();
    // This state outlives the frame, so it is reset here for the next root.
    s_uiHidden = false;
}

// Shows or hides the caption buttons and stores the current mode and size in the preferences. It
// needs a graphics device, which the caller checks.
void OnSize(u32 frameId) {
    const u32 mode = GrDeviceGetMode(nullptr);
    const u32 borderless = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WINDOW_STYLE);
    // The condition covers both tests before the choice: the buttons show in full screen or when
    // the window style metric is non-zero, and are hidden for an ordinary window.
    const u32 show = mode == GR_MODE_FULLSCREEN || borderless ? 1 : 0;
    for (u32 code : {CHILD_EXIT, CHILD_RESTORE, CHILD_MIN}) FrameShow(FrameGetChild(frameId, code), show);
    PrefSetFlag(PrefFlag::Windowed, mode == GR_MODE_WINDOWED ? 1 : 0);
    PrefSetValue(PrefValue::ScreenBorderless, borderless);
    const u32 width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    // Every mode other than full screen saves to the window size, so a borderless window of 1920
    // by 1080 leaves the stored full-screen size alone.
    PrefSetValue(mode != GR_MODE_FULLSCREEN ? PrefValue::WindowSizeX : PrefValue::ScreenSizeX, width);
    PrefSetValue(mode != GR_MODE_FULLSCREEN ? PrefValue::WindowSizeY : PrefValue::ScreenSizeY, height);
}

void OnScreenSize() {
    const u32 mode = GrDeviceGetMode(nullptr);
    const u32 width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    // One small side is enough to override the preference: 800 by 600 and 1024 by 600 both give
    // -1, while 1024 by 768 uses the stored scale.
    const i32 scale = width < 801 || height < 601 ? -1 : (i32)PrefGetEnum(PrefEnum::UiScale);
    // Sets the scale only when it differs from the current one, so most size changes cost no text
    // refresh.
    if (scale != FrameRefreshTextScale()) FrameSetTextScale(scale);
}

// Runs only while the root is registered for FRAME_MSG_UPDATE, that is until the world is up and
// again after a session reset.
void OnUpdate(const FrameUpdateData &update) {
    DownloadPump();
    // Elapsed time is turned into whole milliseconds by rounding, so 0.0166 becomes 17 rather than
    // 16.
    TextCacheUpdate((u32)std::lround(update.elapsed * 1000));
    TextReleaseBuffers();
    // The setting is read on every update, so a changed value is picked up without a restart.
    GcSetMsgQueueFlushMs(
        g_missionCliSeam.Get()->missionCliConfigGetValue(u"MsgQueueFlushMs", DEFAULT_MSG_QUEUE_FLUSH_MS));
    SndUpdate();
}

void OnRatingTimer(u32 frameId) {
    // Set again before the checks below, so an early return still leaves the next check scheduled.
    FrameTimerSet(frameId, TIMER_RATING, RATING_PERIOD);
    if (GcGetHomeTerritory() != TERRITORY_KOREA || !PrefGetFlag(FLAG_RATING_NOTICE)) return;
    // A notice that is still there is kept; otherwise two children would share one child code.
    if (FrameGetChild(frameId, CHILD_RATING)) return;
    const u32 notice = FrameCreate(frameId, 32, CHILD_RATING, UiRootRatingNoticeProc, nullptr, u"RatingKorea");
    FrameSetLayer(notice, 1);
    FrameFadeOpacity(notice, 0, 1, 0.25f, 4);
    FrameApplyForm(frameId, u"UiRoot");
}

void OnPlayTimeTimer(u32 frameId) {
    FrameTimerSet(frameId, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
    UiContext *context = UiContextGet();
    const u32 now = TimeGetMinutes();
    // Unsigned minutes are subtracted, so the difference stays right even if the counter wraps.
    // With a last notice at minute 100, minute 159 returns here and minute 160 goes on.
    if (now - context->lastNoticeMinute < NOTICE_MINUTES) return;
    context->lastNoticeMinute = now;
    const u32 minutes = now - context->startMinute;
    // The comparison is strict: at exactly 120 minutes the ordinary text is still used, and from
    // 121 the break text.
    const u32 text = minutes > BREAK_MINUTES ? TEXT_PLAY_TIME_BREAK : TEXT_PLAY_TIME;
    // The formatter is given the minutes times 60, so 90 minutes are passed as 5400.
    const TextCoded *played = ConstTimeFormatElapsed(minutes * 60);
    g_uiCommCliSeam.Get()->commCliWriteChannel(CHAT_CHANNEL_NOTICE,
                                               TextEncode(text, {TextParamCoded(10, played)}));
}

void OnScreenState(u32 frameId, const UiMsgScreenState &state) {
    g_uiCommCliSeam.Get()->commCliClearCache();
    // The timer is stopped for every new state and started afresh only if one of the two fields is
    // set, so the notice check does not run when both are zero.
    FrameTimerKill(frameId, TIMER_PLAY_TIME);
    if (!state.a && !state.b) return;
    g_uiChatSeam.Get()->chatLogResetLines();
    RegisterAll(frameId, s_chatMessages, arrsize(s_chatMessages));
    FrameTimerSet(frameId, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
}

// Turns the four chat messages into one line for the chat log. They share a structure but fill in
// the speaker differently: none for the plain message, a coded name, a plain name with an optional
// tag, or a player id that is looked up.
void OnChat(u32 msgId, const UiMsgChatMessage &chat) {
    switch (msgId) {
    case UI_MSG_CHAT_MESSAGE: g_uiChatSeam.Get()->chatLogAdd(chat.text, chat.channel); break;
    case UI_MSG_CHAT_MESSAGE_NAMED:
        g_uiChatSeam.Get()->chatLogAdd(
            TextEncode(TEXT_CHAT_LINE, {TextParamCoded(10, chat.name), TextParamCoded(11, chat.text)}),
            chat.channel);
        break;
    case UI_MSG_CHAT_MESSAGE_TAGGED:
        // A missing tag and an empty tag are treated alike, and the line then carries the bare
        // name.
        if (chat.tag && chat.tag[0]) {
            // Name and tag are encoded into one text first, which then goes into the chat line as
            // a single coded parameter.
            const TextCoded *name =
                TextEncode(TEXT_NAME_TAG, {TextParamText(7, chat.name), TextParamText(8, chat.tag)});
            g_uiChatSeam.Get()->chatLogAdd(
                TextEncode(TEXT_CHAT_LINE, {TextParamCoded(10, name), TextParamCoded(11, chat.text)}),
                chat.channel);
        } else {
            g_uiChatSeam.Get()->chatLogAdd(
                TextEncode(TEXT_CHAT_LINE, {TextParamText(7, chat.name), TextParamCoded(11, chat.text)}),
                chat.channel);
        }
        break;
    case UI_MSG_CHAT_MESSAGE_PLAYER: {
        // The special line needs both the game master channel and a game master on this client;
        // others see that channel in the ordinary form.
        const u32 text = chat.channel == CHAT_CHANNEL_GM && g_missionCliSeam.Get()->missionCliIsGameMaster()
                             ? TEXT_CHAT_LINE_GM
                             : TEXT_CHAT_LINE;
        g_uiChatSeam.Get()->chatLogAdd(
            TextEncode(text, {TextParamText(10, g_gameCharCliSeam.Get()->charCliPlayerGetName(chat.playerId)),
                              TextParamCoded(11, chat.text)}),
            chat.channel);
        break;
    }
    default:
        break;
    }
}

void UiRootOnNotify(u32 frameId, const FrameNotifyData &notify) {
    switch (notify.childCode) {
    case CHILD_EXIT:
        if (notify.notifyId == NOTIFY_CLICKED) EventQuitAll();
        break;
    case CHILD_RESTORE:
        if (notify.notifyId != NOTIFY_CLICKED) break;
        // In windowed mode the button clears the window style metric; in any other mode it
        // switches to windowed. It therefore never returns to full screen.
        if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, 0);
        else
            GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        break;
    case CHILD_MIN:
        if (notify.notifyId == NOTIFY_CLICKED) OsWindowMinimize((PwWindow)GrDeviceGetWindow(nullptr));
        break;
    case CHILD_URL_BOX:
        UiRootOnUrlBoxNotify(frameId, notify.notifyId);
        break;
    case CHILD_PROMOTION_BOX:
        if (notify.notifyId != UI_BOX_NOTIFY_BUTTON_5) break;
        // Set before the broadcast, so a frame that asks for the flag while handling the reset
        // already gets 1.
        s_promotion = 1;
        g_missionCliSeam.Get()->missionCliResetChapterAccessMasks();
        {
            UiMsgSessionReset reset{1, 1};
            // The root is registered for this message too, so its own reset case also runs and
            // takes up the world messages again.
            FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &reset, nullptr);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Creates the one root frame. The gamepad focus art is set first, and the form is applied once the
// root exists.
void UiCreateRoot() {
    wchar path[3];
    Path(FILE_ID_GAMEPAD_FOCUS, path);
    FrameSetGamepadFocusArt(path, {32, 32}, {8, 0});
    FrameCreate(0, 0, 0, UiRootProc, nullptr, u"Root");
    FrameApplyForm(FrameGetRootId(), u"SCREEN");
}

// Dispatches every message of the root. A case that returns 1 ends the handling here, while one
// that breaks also passes the message to the base procedure, as create, destroy, size and update
// do.
i32 UiRootProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        ASSERTMSG(!s_count++, "!s_count++");
        UiRootCreate(frameId);
        break;
    case FRAME_MSG_DESTROY:
        RootDestroy(frameId);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        // The modifiers must match exactly here and for hiding the interface; the same key with
        // other modifiers falls through to the base procedure.
        if (key.key == KEY_PERF_GRAPHS && key.modifiers == MODIFIERS_PERF_GRAPHS) {
            TogglePerfGraphs();
        } else if (key.key == KEY_HIDE_UI && key.modifiers == MODIFIERS_HIDE_UI) {
            ToggleHideUi();
        } else if (key.key == KEY_SCREENSHOT) {
            // Only one modifier bit is tested, so others may be held as well. The key press just
            // prepares: the capture waits for the end of rendering.
            UiScreenPrepare(key.modifiers & MODIFIER_SCREENSHOT_HIDE ? 0 : 1);
            FrameRegisterMessage(frameId, FRAME_MSG_RENDER_END);
        } else if (key.key == KEY_ALT_LANGUAGE) {
            UiLanguageAltBegin();
        } else {
            break;
        }
        return 1;
    }
    case FRAME_MSG_KEY_UP:
        if (((const FrameKeyMsg *)data)->key != KEY_ALT_LANGUAGE) break;
        UiLanguageAltEnd();
        return 1;
    case FRAME_MSG_RENDER_END:
        UiScreenCapture();
        // Dropped after one capture, so each key press yields a single screenshot instead of one
        // per rendered frame.
        FrameUnregisterMessage(frameId, FRAME_MSG_RENDER_END);
        return 1;
    case FRAME_MSG_NOTIFY:
        UiRootOnNotify(frameId, *(const FrameNotifyData *)data);
        return 1;
    case FRAME_MSG_SIZE:
        // The size handlers query the device's mode and metrics, so they are skipped while there
        // is no device.
        if (GrDeviceExists()) OnSize(frameId);
        break;
    case FRAME_MSG_SCREEN_SIZE:
        if (GrDeviceExists()) OnScreenSize();
        break;
    case FRAME_MSG_UPDATE:
        OnUpdate(*(const FrameUpdateData *)data);
        break;
    case FRAME_MSG_TIMER: {
        const u32 code = ((const FrameMsgTimer *)data)->code;
        if (code == TIMER_RATING) OnRatingTimer(frameId);
        if (code == TIMER_PLAY_TIME) OnPlayTimeTimer(frameId);
        return 1;
    }
    // Whichever of the two arrives first ends the waiting, because both are dropped along with the
    // update message.
    case UI_MSG_AGENT_INIT_REPORTING:
    case UI_MSG_VIEW_MARKER_SET:
        // The world is up: the game view does the per-frame work from now on.
        UnregisterAll(frameId, s_worldMessages, arrsize(s_worldMessages));
        g_uiChatSeam.Get()->chatLogSetLive();
        return 1;
    case UI_MSG_UI_SCREEN_STATE:
        OnScreenState(frameId, *(const UiMsgScreenState *)data);
        return 1;
    case UI_MSG_CHAT_MESSAGE:
    case UI_MSG_CHAT_MESSAGE_NAMED:
    case UI_MSG_CHAT_MESSAGE_TAGGED:
    case UI_MSG_CHAT_MESSAGE_PLAYER:
        OnChat(hdr.msgId, *(const UiMsgChatMessage *)data);
        return 1;
    case UI_MSG_GAME_SESSION_RESET:
        // The reverse of the case above: the log is held, the session is reset, and the world
        // messages are registered again so that OnUpdate runs until the next world is up.
        g_uiChatSeam.Get()->chatLogHold();
        g_missionCliSeam.Get()->missionCliResetSession();
        RegisterAll(frameId, s_worldMessages, arrsize(s_worldMessages));
        return 1;
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    case UI_MSG_GUILD_ROSTER_MEMBER_ADDED:
    case UI_MSG_GUILD_ROSTER_MEMBER_REMOVED:
    case UI_MSG_GUILD_ROSTER_MEMBER_UPDATED:
    case UI_MSG_PARTY_CLIENT_STARTED:
    case UI_MSG_PARTY_PLAYER_JOINED:
    case UI_MSG_PARTY_PLAYER_LEFT: g_uiChatSeam.Get()->chatEditRefresh(); return 1;
    case UI_MSG_RATING_NOTICE_RESTART:
        FrameTimerKill(frameId, TIMER_RATING);
        // The short period applies once: OnRatingTimer sets RATING_PERIOD when it fires.
        FrameTimerSet(frameId, TIMER_RATING, RATING_RESTART);
        return 1;
    case UI_MSG_UI_STATE_CHANGED:
        // No rating check runs after this until UI_MSG_RATING_NOTICE_RESTART starts the timer
        // again.
        FrameTimerKill(frameId, TIMER_RATING);
        return 1;
    case UI_MSG_URL_OPEN:
        UiRootOnUrlOpen(frameId, ((const UiMsgUrl *)data)->url);
        return 1;
    case UI_MSG_PROMOTION_NOTICE_SET:
        s_promotion = ((const UiMsgFlag *)data)->flag;
        // A zero flag is only stored; it does not close a box that is already open.
        if (s_promotion) UiRootShowPromotionBox(frameId);
        return 1;
    case UI_MSG_PROMOTION_NOTICE_GET:
        *(u32 *)out = s_promotion;
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Draws the rating picture and starts fading it out when its own timer fires. The fade-in is
// started by OnRatingTimer, which creates this frame.
i32 UiRootRatingNoticeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Timer 0 here belongs to the notice frame and is separate from the root's timer 0.
        FrameTimerSet(hdr.frameId, 0, 3.5f);
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        wchar path[3];
        Path(FILE_ID_RATING, path);
        FrameAddArt(hdr.frameId, paint.frame, path, {256, 128}, {0, 0}, {256, 128}, 0, 0, 0, nullptr);
        return 1;
    }
    case FRAME_MSG_TIMER:
        FrameFadeOpacity(hdr.frameId, 1, 0, 0.25f, 1);
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
