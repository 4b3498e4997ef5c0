// The game view's frame: its state, creation, per-frame work, layout, the world map, hiding and destruction.
// Its messages are in gmviewmsg.cpp, its input in gminput.cpp.
#include "game/ui/game/gmview.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chclireq.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/download/dnapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/chat/ctchatedit.h"

#include <cmath>

namespace {

// Class messages of the HUD children the view drives; the panels above the view name them the same.
constexpr u32 GM_MAP_WORLD_MSG_MOUSE = 70; // the world map: data non-zero takes mouse input, zero gives it up
// Has the same number as the world map's message above. Class messages are told apart by the child
// that receives them, so each must go to its own kind of child.
constexpr u32 DISTRICT_MSG_SET = 70;       // the district display: data const u32[4] {map, territory, language, district}

// The one state record of the view, shared by its files. GmViewResetState clears the flags,
// counters and hide masks at creation; the camera fields are not among what it resets, and the
// size is zeroed on destruction.
GmViewState s_view;
// The visible models of each render: module-lifetime arrays that keep their capacity.
TArray<HGrModel> s_visibleModels;
// Filled by GmViewRender and read by Draw, as are the clear flag and colour below. Draw therefore
// shows what the latest render pass left here.
TArray<HGrModel> s_secondModels;
u32 s_renderClear, s_renderClearColor;

constexpr f32 FAR_PLANE = 48000;
// Bound on each world coordinate of the view's corners. It lies far beyond the far plane of 48000,
// so an ordinary camera inside a map stays well within it.
constexpr f32 FRUSTUM_LIMIT = 1000000;
constexpr f32 WORLD_MAP_FADE = 0.3f;
constexpr f32 ERROR_TEXT_SECONDS = 1.5f;
constexpr u32 CURSOR_ALLY_FILE = 9077;
constexpr u32 CURSOR_AGENT_FILE = 9075;
constexpr u32 SOUND_ERROR_FILE = 230194;
constexpr u32 SOUND_LEAVE_FILE = 265626;

// The HUD customisation tables: control codes, their window preferences and the always-shown flags.
constexpr u32 s_playCodes[] = {11, 12, 13, 14,  15,  76,  77,  75,  79,  84,  85,  92,  93,
                               94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
// Parallel to s_playCodes and s_playAlways: index 0 joins control 11 to window preference 3 and
// marks it as always shown. An entry added to one table must go to the same index in the other
// two.
constexpr u32 s_playPrefs[] = {3, 4,  7,  8,  6,  10, 11, 12, 29, 14, 15, 0,  1,
                               2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
constexpr u32 s_playAlways[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr u32 s_observeCodes[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
// Observing uses preferences of its own, so the two layouts are kept apart: control 110 has
// preference 27 here and 26 in play.
constexpr u32 s_observePrefs[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
constexpr u32 s_observeAlways[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
// These check the lengths, not that the entries line up. GmViewGetCustomizeInfo repeats 26 and 9
// as literals, which must change together with them.
static_assert(std::size(s_playCodes) == 26 && std::size(s_playPrefs) == 26 && std::size(s_playAlways) == 26);
static_assert(std::size(s_observeCodes) == 9 && std::size(s_observePrefs) == 9 &&
              std::size(s_observeAlways) == 9);

// World-map states (the child's user value).
enum : u32 { WORLD_MAP_OPENING = 0, WORLD_MAP_CLOSING = 1, WORLD_MAP_OPEN = 2 };

GrVec3 Gr(const MathVec3 &v) {
    return {v.x, v.y, v.z};
}

const FrameProc &Hud(u32 index) {
    return g_gmViewPanelSeam.Get()->hudProcs[index];
}

// A HUD child: created under its name, with its layer (kept when 0) and its title text for the
// customisation window.
u32 CreateHud(u32 frame, u32 hud, u32 code, const wchar *name, u32 style, i32 layer, void *param = nullptr) {
    const u32 child = FrameCreate(frame, style, code, Hud(hud), param, name);
    if (child && layer) FrameSetLayer(child, layer);
    return child;
}

// The frame queue hosts' priorities: of all queued notices, the one of the highest priority shows first.
constexpr u32 QUEUE_PRIORITY_NOTICE = 0, QUEUE_PRIORITY_HINT = 2, QUEUE_PRIORITY_DIALOGUE = 3;

// A frame queue host among the HUD children (the queue reads its priority while the host is created).
u32 CreateQueue(u32 frame, u32 code, const wchar *name, u32 priority) {
    return FrameCreate(frame, 0, code, UiFrameQueueProc, &priority, name);
}

// The agent id travels in the data pointer itself, so the receiver must cast the pointer and not
// follow it. A child that could not be created (0) is skipped.
void SendWithAgent(u32 child, u32 msg, u32 agentId) {
    if (child) FrameSendMessage(child, msg, (void *)(unsigned_ptr)agentId, nullptr);
}

void GmViewCreatePlayerHud(u32 frame) {
    const u32 agent = GmViewControlledAgent();
    const bool gameMap = GmViewMapKind() == MISSION_MAP_GAME;
    CreateQueue(frame, CONTROL_NPC_DIALOGUE1, u"NpcDialogue1", QUEUE_PRIORITY_DIALOGUE);
    CreateQueue(frame, CONTROL_NPC_DIALOGUE2, u"NpcDialogue2", QUEUE_PRIORITY_DIALOGUE);
    CreateHud(frame, GMVIEW_HUD_BUNDLE, CONTROL_BUNDLE, u"Bundle", 0, 2);
    CreateHud(frame, GMVIEW_HUD_COMPASS, CONTROL_COMPASS, u"Compass", 0, -1);
    SendWithAgent(CreateHud(frame, GMVIEW_HUD_EFFECTS, CONTROL_EFFECTS, u"Effects", 4096, -2), 70, agent);
    CreateQueue(frame, CONTROL_HINT, u"Hint", QUEUE_PRIORITY_HINT);
    CreateHud(frame, GMVIEW_HUD_LEVEL_PROGRESS, CONTROL_LEVEL_PROGRESS, u"LevelProgress", 0, 0);
    CreateHud(frame, GMVIEW_HUD_MISSION_PROGRESS, CONTROL_MISSION_PROGRESS, u"MissionProgress", 0, 0);
    // The skill bar takes its agent by message 71, where the effects, upkeep and status controls
    // take theirs by 70.
    SendWithAgent(
        CreateHud(frame, GMVIEW_HUD_SKILL_BAR, CONTROL_SKILL_BAR, u"SkillBar", gameMap ? 0xC000 : 0xE000, 0),
        71, agent);
    CreateHud(frame, GMVIEW_HUD_SKILL_WARMUP, CONTROL_SKILL_WARMUP, u"SkillWarmup", 0, 1);
    SendWithAgent(CreateHud(frame, GMVIEW_HUD_EFFECTS, CONTROL_SKILL_UPKEEP, u"SkillUpkeep", 0x3000, 0), 70,
                  agent);
    SendWithAgent(CreateHud(frame, GMVIEW_HUD_AGENT_STATUS, CONTROL_STAT_ENERGY, u"StatEnergy", 0x92000, 1),
                  70, agent);
    SendWithAgent(CreateHud(frame, GMVIEW_HUD_AGENT_STATUS, CONTROL_STAT_HEALTH, u"StatHealth", 0xA2000, 1),
                  70, agent);
    CreateHud(frame, GMVIEW_HUD_BTN_TRADE, CONTROL_BTN_TRADE, u"BtnTrade", 0x20000, 0);
    // The trade button starts hidden under the logic reason and stays so until that bit is
    // cleared. GmViewResetState zeroes the masks, so it has to run before the HUD is made or this
    // bit would be lost.
    GmViewSetControlHidden(frame, CONTROL_BTN_TRADE, false, SHOW_TYPE_LOGIC);
    // The weapon bar is left out just when both hold: a game map and the deck chapter. An outpost
    // of that chapter still gets one.
    if (!(gameMap && GmViewIsDeckMode()))
        CreateHud(frame, GMVIEW_HUD_WEAPON_BAR, CONTROL_WEAPON_BAR, u"WeaponBar", 0, 0);
}

} // namespace

// ---- Helpers shared by the view's files ---------------------------------------------------------------

GmViewArchiveName GmViewArchivePath(u32 fileId) {
    // The path is returned by value, so a pointer to it taken in a call's argument lasts until
    // that full expression ends. Do not store the pointer.
    GmViewArchiveName name{};
    MakeArchiveFilePath(fileId, name.path);
    return name;
}

// Finds the index-th child, from 0, among those sharing one code. The index goes down on matching
// children alone: with index 1 the first match lowers it to 0 and the second is returned. Gives 0
// when there are too few.
u32 GmViewChildAt(u32 frame, u32 code, u32 index) {
    for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
        if (FrameGetChildCode(child) == code && index-- == 0) return child;
    return 0;
}

i32 GmViewTerritory() {
    return GcGetTerritory();
}

bool GmViewBagSixFilled() {
    return g_uiItemCliSeam.Get()->itemCliGetBagIdBySlot(6) > 0;
}

u32 GmViewRandom() {
    return RandNext();
}

// The services the view drives each frame: the content download, the text cache and the message queue's flush
// interval the server configures.
void GmViewUpdateServices(f32 elapsedSeconds) {
    DownloadPump();
    // The cache counts whole milliseconds, so the frame time is rounded and not cut: 0.0166 s
    // becomes 17.
    TextCacheUpdate((u32)std::lround(elapsedSeconds * 1000));
    TextReleaseBuffers();
    // Read again on each update, so a changed server setting takes effect without re-entering the
    // map.
    GcSetMsgQueueFlushMs(g_missionCliSeam.Get()->missionCliConfigGetValue(u"MsgQueueFlushMs", 16));
}

void GmViewWriteChat(u32 channel, const TextCoded *text) {
    g_uiCommCliSeam.Get()->commCliWriteChannel(channel, text);
}

void GmViewCreateStartMenuIcons(u32 frame) {
    // Items 16 down to 0 that are shown and pinned and have no icon yet; the start menu decides which.
    for (i32 item = 16; item >= 0; --item)
        if (!FrameGetChild(frame, CONTROL_START_MENU_ICON_FIRST + (u32)item))
            g_gmViewPanelSeam.Get()->startMenuCreateIcon((u32)item, frame,
                                                         CONTROL_START_MENU_ICON_FIRST + (u32)item);
}

bool GmViewIsObserving() {
    return g_missionCliSeam.Get()->missionCliIsObserver() != 0;
}

u32 GmViewMapKind() {
    return g_missionCliSeam.Get()->missionCliGetMap();
}

// The mission row of a map; none for the id that stands for no map (877) or any other outside the table.
const ConstMissionClientData *GmViewMissionRowOf(u32 mapId) {
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

const ConstMissionClientData *GmViewMissionRow() {
    return GmViewMissionRowOf(g_missionCliSeam.Get()->missionCliGetMapId());
}

// The map's type and world from its mission row (0 without a map).
u32 GmViewMapType() {
    const ConstMissionClientData *row = GmViewMissionRow();
    return row ? row->kind : 0;
}

// A map of the deck chapter (5).
bool GmViewIsDeckMode() {
    const ConstMissionClientData *row = GmViewMissionRow();
    return row && row->chapter == 5;
}

u32 GmViewMapWorld() {
    const ConstMissionClientData *row = GmViewMissionRow();
    return row ? row->world : 0;
}

u32 GmViewMissionFlags() {
    const ConstMissionClientData *row = GmViewMissionRow();
    return row ? row->flags : 0;
}

u32 GmViewControlledAgent() {
    return AvGetViewAgent();
}

GmViewState &GmViewGetState() {
    return s_view;
}

void GmViewResetForTest() {
    s_view = GmViewState{};
}

void GmViewGetSize(f32 size[2]) {
    size[0] = s_view.size[0];
    size[1] = s_view.size[1];
}

u32 GmViewAgentCode(u32 rangeBegin, u32 agentId) {
    // A range holds 0x01000000 codes: begin 0x02000000 with agent 5 gives 0x02000005. The first
    // test below catches a sum that wraps around 32 bits, the second an id that would run into the
    // next range.
    const u32 code = rangeBegin + agentId;
    ASSERTMSG(code >= rangeBegin && code < rangeBegin + 0x01000000,
              "code >= rangeBegin && code < rangeBegin + 0x01000000");
    return code;
}

// ---- Hiding ---------------------------------------------------------------------------------------------

void GmViewSetControlHidden(u32 frame, u32 controlCode, bool shown, u32 showType) {
    ASSERTMSG(controlCode < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERTMSG(showType < SHOW_TYPES, "showType < SHOW_TYPES");
    // One bit for each reason to hide, and the control shows when no bit is left. Hidden for types
    // 1 and 2 the mask is 6; clearing type 2 leaves 2, so it stays hidden. The mask is kept even
    // while the child does not exist, but creating the child does not apply it.
    u8 &mask = s_view.hidden[controlCode];
    if (shown)
        mask = (u8)(mask & ~(1u << showType));
    else
        mask = (u8)(mask | (1u << showType));
    if (const u32 child = FrameGetChild(frame, controlCode)) FrameShow(child, mask == 0);
}

void GmViewHideControls(u32 frame, u32 showType, bool shown) {
    // Both ranges are inclusive spans of control codes, so where a new code falls decides whether
    // it hides. Codes 10, 132 and 133 hide for a cinematic but stay up under the world map.
    u32 first = 0, last = 0;
    if (showType == SHOW_TYPE_CINEMATIC) {
        first = 10, last = 133;
    } else if (showType == SHOW_TYPE_WORLD_MAP) {
        first = 11, last = 131;
    } else {
        ASSERTMSG(false, "showType == 1 || showType == 2");
    }
    for (u32 code = first; code <= last; ++code) GmViewSetControlHidden(frame, code, shown, showType);
    // Spawned party windows share one code, so a single lookup by code would reach one of them.
    // They are walked one by one and take their visibility from bit 0 of the main party window's
    // mask.
    if (GmViewIsObserving()) {
        const bool partyShown = !(s_view.hidden[CONTROL_PARTY_MAIN] & 1);
        GmViewForEachChild(frame, CONTROL_PARTY_SPAWNED, [&](u32 child) { FrameShow(child, partyShown); });
    }
}

// Fills the record with pointers to the constant tables of the current mode; nothing is copied and
// the caller frees nothing. The same index must be used in each of the tables.
void GmViewGetCustomizeInfo(u32 frame, GmViewCustomizeInfo *create) {
    ASSERTMSG(create, "create");
    const bool observing = GmViewIsObserving();
    create->frame = frame;
    create->codeCount = observing ? 9 : 26;
    create->controlCodes = observing ? s_observeCodes : s_playCodes;
    create->alwaysShown = observing ? s_observeAlways : s_playAlways;
    create->windowPrefs = observing ? s_observePrefs : s_playPrefs;
    create->term = 135;
}

// Puts one control back where the player's window preference has it. The index is a position in
// the current mode's customisation tables, not a control code. A control that was not created is
// skipped, its mask untouched.
void GmViewRestoreHudElement(u32 frame, u32 index) {
    GmViewCustomizeInfo create;
    GmViewGetCustomizeInfo(frame, &create);
    ASSERTMSG(index < create.codeCount, "customizeIndex < create.codeCount");
    const u32 code = create.controlCodes[index];
    const u32 child = FrameGetChild(frame, code);
    if (!child) return;
    PrefWindow window{};
    PrefGetWindow(create.windowPrefs[index], &window);
    FramePlacement placement{};
    // The first anchor found wins, in the order Y1, X2, Y2: a window with both X2 and Y2 is placed
    // to the right. Without these three, the form and left flags are combined.
    if (window.flags & PREF_WINDOW_ANCHOR_Y1)
        placement.flags = FRAME_PLACE_TOP;
    else if (window.flags & PREF_WINDOW_ANCHOR_X2)
        placement.flags = FRAME_PLACE_RIGHT;
    else if (window.flags & PREF_WINDOW_ANCHOR_Y2)
        placement.flags = FRAME_PLACE_BOTTOM;
    else
        placement.flags = ((window.flags & PREF_WINDOW_DEFAULT_PLACEMENT) ? FRAME_PLACE_FORM : 0) +
                          ((window.flags & PREF_WINDOW_ANCHOR_X1) ? FRAME_PLACE_LEFT : 0);
    placement.x0 = window.x1;
    // The y pair is crossed: the preference's y2 becomes y0 and its y1 becomes y1, while the x
    // pair keeps its order. Code that saves a placement has to cross them back.
    placement.y0 = window.y2;
    placement.x1 = window.x2;
    placement.y1 = window.y1;
    FrameSetPlacement(child, &placement);
    // The always-shown table overrides the player's choice. This settles the customise bit alone,
    // so a control hidden for another reason stays hidden.
    GmViewSetControlHidden(frame, code, create.alwaysShown[index] || (window.flags & PREF_WINDOW_SHOWN),
                           SHOW_TYPE_CUSTOMIZE);
}

u32 GmViewDestroyChild(u32 frame, u32 code) {
    const u32 child = FrameGetChild(frame, code);
    if (!child) return 0;
    FrameDestroy(child);
    return 1;
}

void GmViewDestroyChildren(u32 frame, u32 code) {
    // The code is looked up afresh on each pass, so the loop relies on FrameDestroy taking the
    // child out of its parent before it returns.
    while (GmViewDestroyChild(frame, code)) {
    }
}

// ---- Camera ---------------------------------------------------------------------------------------------

void GmViewSetCamera(u32 frame, const MathVec3 &position, const MathVec3 &target, f32 fov) {
    // Sets the view and the projection, then works out the eight corners of the visible space to
    // check the result. Up is negative z in this world, hence the up vector of the look-at.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, Gr(position), Gr(target), {0, 0, -1});
    // A field of view of 0 (or not finite) would make no projection: the camera's settings are the user's, so
    // the view keeps the last good one rather than stopping.
    if (!(fov > 0.0f) || !std::isfinite(fov))
        fov = s_view.fov > 0.0f && std::isfinite(s_view.fov) ? s_view.fov : 1.0f;
    const bool cinematic = AvIsCinematic() || ParamGetFlag(PARAM_FLAG_OLDFOV);
    FrameSetPerspective(frame, fov, FAR_PLANE, cinematic ? GR_PERSPECTIVE_DIAGONAL : GR_PERSPECTIVE_VERTICAL);
    GrVec3 points[8];
    f32 lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (u32 i = 0; i < 8; ++i) {
        // The bits of i pick the corner: bit 0 the x side, bit 1 the y side, bit 2 the depth. For
        // i = 5 that is x 1, y -1 and the depth flag set.
        points[i] = GrTransformScreenToWorld((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) != 0);
        const f32 v[3] = {points[i].x, points[i].y, points[i].z};
        for (u32 k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], v[k]), hi[k] = std::fmax(hi[k], v[k]);
    }
    bool valid = true;
    for (u32 k = 0; k < 3; ++k)
        if (!(lo[k] >= -FRUSTUM_LIMIT && hi[k] <= FRUSTUM_LIMIT)) valid = false;
    if (valid) return;
    LogPrintfA(2, "Invalid frustum:");
    LogPrintfA(2, "Fov = %f", (double)fov);
    LogPrintfA(2, "Position = %f, %f, %f", (double)position.x, (double)position.y, (double)position.z);
    LogPrintfA(2, "Target = %f, %f, %f", (double)target.x, (double)target.y, (double)target.z);
    LogPrintfA(2, "Fov = %f", (double)fov);
    for (u32 i = 0; i < 8; ++i)
        LogPrintfA(2, "Point %u: %f, %f, %f", i, (double)points[i].x, (double)points[i].y,
                   (double)points[i].z);
    // After logging what led to the bad view, the view transform goes back to identity, so later
    // drawing does not work with the rejected one. The perspective set above stays.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

namespace {

// Whether a camera controller has placed the eye: finite and apart from its target (with no subject yet the
// eye sits on its target, or was never set).
bool CameraPlaced() {
    const MathVec3 &eye = s_view.cameraPosition, &target = s_view.cameraTarget;
    return std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z) && std::isfinite(target.x) &&
           std::isfinite(target.y) && std::isfinite(target.z) &&
           (eye.x != target.x || eye.y != target.y || eye.z != target.z);
}

} // namespace

// Applies the stored camera again without advancing it. The view transform is shared by whatever
// draws, so GmViewProc does this before handling a message and Draw before the scene.
void GmViewRefreshCamera(u32 frame) {
    if (!CameraPlaced()) return;
    GmViewSetCamera(frame, s_view.cameraPosition, s_view.cameraTarget, s_view.fov);
}

// ---- World map ------------------------------------------------------------------------------------------

void GmViewShowWorldMap(u32 frame, bool open) {
    // The map child's user value is its state: opening, then open once the timer fires, then
    // closing. A map that has faded out still counts as closing, so it can be reopened without
    // being created again.
    u32 map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    if (open) {
        // A map that is opening or open is left alone; restarting the fade would make it flash.
        if (map && FrameGetUserData(map) != WORLD_MAP_CLOSING) return;
        if (!map) {
            const ConstMissionClientData *row =
                GmViewMissionRowOf(g_missionCliSeam.Get()->missionCliGetOwnMapId());
            map = FrameCreate(frame, 160, CONTROL_WORLD_MAP, g_gmViewPanelSeam.Get()->mapWorldProc,
                              (void *)(unsigned_ptr)(row ? row->world : 0), nullptr);
            if (!map) return;
            // The new map starts transparent, so it does not show at full strength before the fade
            // begins.
            FrameSetOpacity(map, 0);
        }
        FrameSetUserData(map, WORLD_MAP_OPENING);
        FrameFadeOpacity(map, 0, 1, WORLD_MAP_FADE, 0);
        // The timer lasts as long as the fade, so the HUD and the scene go away when the map has
        // fully covered them and not before.
        FrameTimerSet(frame, GMVIEW_TIMER_WORLD_MAP, WORLD_MAP_FADE);
        FrameSendMessage(map, GM_MAP_WORLD_MSG_MOUSE, (void *)1, nullptr);
        return;
    }
    if (!map) return;
    const u32 state = FrameGetUserData(map);
    if (state == WORLD_MAP_OPENING) {
        // Without this the pending timer would mark a closing map as open and hide the HUD behind
        // it.
        FrameTimerKill(frame, GMVIEW_TIMER_WORLD_MAP);
    } else if (state == WORLD_MAP_OPEN) {
        // The scene and the HUD come back before the fade starts, so that they are there to be
        // seen through the fading map.
        s_view.flags &= ~GMVIEW_FLAG_WORLD_MAP_COVERS;
        GmViewHideControls(frame, SHOW_TYPE_WORLD_MAP, true);
    }
    FrameSendMessage(map, GM_MAP_WORLD_MSG_MOUSE, nullptr, nullptr);
    FrameSetUserData(map, WORLD_MAP_CLOSING);
    FrameFadeOpacity(map, 1, 0, WORLD_MAP_FADE, 0);
}

void GmViewToggleWorldMap(u32 frame) {
    const u32 map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    if (!map) return GmViewShowWorldMap(frame, true);
    const u32 state = FrameGetUserData(map);
    ASSERTMSG(state <= WORLD_MAP_OPEN, "worldMapState <= 2");
    // A closing map opens again; one that is opening or open closes.
    GmViewShowWorldMap(frame, state == WORLD_MAP_CLOSING);
}

bool GmViewIsWorldMapOpen(u32 frame) {
    const u32 map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    // False while the map still fades in, since the state becomes open when the timer fires.
    return map && FrameGetUserData(map) == WORLD_MAP_OPEN;
}

namespace {

void OnWorldMapTimer(u32 frame) {
    const u32 map = FrameGetChild(frame, CONTROL_WORLD_MAP);
    ASSERTMSG(map, "worldMapFrameId");
    FrameSetUserData(map, WORLD_MAP_OPEN);
    // From here on Draw skips the scene, which the opaque map covers. GmViewShowWorldMap clears
    // the flag when it closes an open map.
    s_view.flags |= GMVIEW_FLAG_WORLD_MAP_COVERS;
    GmViewHideControls(frame, SHOW_TYPE_WORLD_MAP, false);
    LogPrintfA(1, "World map: open");
}

// ---- Error text -----------------------------------------------------------------------------------------

void OnErrorTimer(u32 frame) {
    const u32 error = FrameGetChild(frame, CONTROL_ERROR_TEXT);
    ASSERTMSG(error, "error");
    FrameFadeOpacity(error, 1, 0, ERROR_TEXT_SECONDS, 1);
}

// ---- Creation -------------------------------------------------------------------------------------------

void GmViewResetState(u32 frame) {
    const bool observing = GmViewIsObserving();
    const bool gameMap = GmViewMapKind() == MISSION_MAP_GAME;
    s_view.flags = 0;
    s_view.npcDialogAgent = 0;
    s_view.spawnedPartyWindows = 0;
    // Set back by 7.5 seconds, so the time since the last notice already reads 7500 ms when the
    // view starts.
    s_view.lastTradeNoticeMs = TimeGetMs() - 7500;
    s_view.clickCounter = 0;
    s_view.renderCount = 0;
    s_view.lastHoverKind = 0;
    GmViewApplyAgentViewPref(GMVIEW_PREF_AUTO_TARGET_A);
    GmViewApplyAgentViewPref(GMVIEW_PREF_AUTO_TARGET_B);
    GmViewApplyAgentViewPref(GMVIEW_PREF_SKILL_TEXT);
    GmViewApplyAgentViewPref(GMVIEW_PREF_FULL_DETAIL);
    GmViewApplyHighlightB();
    if (!FrameIsUiShown()) AvSuspendAgents();
    // Clears each control's reasons to hide. This comes before the HUD is built, since creating it
    // and restoring the preferences set bits again.
    memset(s_view.hidden, 0, sizeof(s_view.hidden));
    UiIconInitOverlays();
    const GmViewPanelProcs &hud = *g_gmViewPanelSeam.Get();
    hud.atPartyUpdate();
    const u32 agent = GmViewControlledAgent();
    GmCamSetSubject(agent);
    if (!observing) hud.walkSetAgent(agent);
    GmCamReset();
    GmCamSetMode(GMCAM_MODE_OBSERVER, observing);
    // Automatic following needs both the preference and an observer, so a player who left the
    // preference on keeps the normal camera.
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, observing && PrefGetFlag(PrefFlag::CameraObserverAuto));
    GmCamSetMode(GMCAM_MODE_OUTPOST, GmViewMapKind() == MISSION_MAP_OUTPOST);
    // An observer who does not follow the game by itself tells the server so.
    if (observing && !PrefGetFlag(PrefFlag::CameraObserverAuto)) CharCliSendOut30(0);
    GmCamSetInvertY(PrefGetFlag(PrefFlag::CameraInvertY));
    hud.walkReset();
    hud.walkSetEnabled(PrefGetFlag(GMVIEW_PREF_WALKING));
    // The two click preferences are kept inverted, as flags that forbid. The flags were zeroed at
    // the top, so setting them is enough here.
    if (!PrefGetFlag(GMVIEW_PREF_CLICK_WALK)) s_view.flags |= GMVIEW_FLAG_NO_CLICK_WALK;
    if (!PrefGetFlag(GMVIEW_PREF_CLICK_ACT)) s_view.flags |= GMVIEW_FLAG_NO_CLICK_ACT;
    // Makes GmViewRender hand the visible models to the reflection pass; on other maps the
    // reflection gets none.
    if (gameMap && (GmViewMissionFlags() & 0x20000)) s_view.flags |= GMVIEW_FLAG_MAP_GETS_MODELS;
}

void CreatePartyTags(u32 frame) {
    if (GmViewMapKind() != MISSION_MAP_OUTPOST || GmViewMapWorld() == 1) return;
    const u32 type = GmViewMapType();
    if (type == 13 || type == 19 || (GmViewMissionFlags() & 0x80010)) return;
    TArray<u32> agents;
    // Observers query with 0x100 alone, players with 0x2000000 added; HoverTest adds the same bit
    // for players. Agents that fail validation, or whose player number is 0, get no tag.
    AvQueryAgents(GmViewIsObserving() ? 0x100 : 0x2000100, &agents);
    for (u32 i = 0; i < agents.Count(); ++i)
        if (AvValidate(agents[i]))
            if (const u32 player = AvGetPlayerNumber(agents[i])) GmViewShowPartyTag(frame, player);
}

void GmViewCreateHud(u32 frame) {
    const bool observing = GmViewIsObserving();
    if (observing) {
        CreateHud(frame, GMVIEW_HUD_OBSERVE_AUTO, CONTROL_OBSERVE_AUTO, u"ObserveAuto", 0, 0);
        CreateHud(frame, GMVIEW_HUD_OBSERVED_PARTIES, CONTROL_OBSERVED_PARTIES, u"ObservedPartiesHud", 0, -3);
    } else {
        GmViewCreatePlayerHud(frame);
    }
    // The blurb's host is a queue, so its first notice is put in at once. If the host could not be
    // made, nothing is queued.
    if (const u32 blurb = CreateQueue(frame, CONTROL_BLURB, u"Blurb", QUEUE_PRIORITY_NOTICE))
        UiFrameQueueEnqueue(blurb, 0, 0, Hud(GMVIEW_HUD_BLURB), nullptr);
    CreateHud(frame, GMVIEW_HUD_CHAT, CONTROL_CHAT, u"Chat", 0, 0);
    CreateHud(frame, GMVIEW_HUD_DAMAGE_MONITOR, CONTROL_DAMAGE_MONITOR, u"DamageMonitor", 0, 1);
    const bool outpost = GmViewMapKind() == MISSION_MAP_OUTPOST;
    const u32 district = g_missionCliSeam.Get()->missionCliGetDistrict();
    if (outpost && district != 0 && district != MISSION_DISTRICT_NONE) {
        const u32 child = CreateHud(frame, GMVIEW_HUD_DISTRICT, CONTROL_DISTRICT, u"District", 8192, 0);
        if (child) {
            // These words live on the stack until this block ends, so the display must read them
            // while it handles the message and keep no pointer to them.
            const u32 words[4] = {g_missionCliSeam.Get()->missionCliGetMapId(), (u32)GmViewTerritory(),
                                  g_missionCliSeam.Get()->missionCliGetDistrictLanguage(), district};
            FrameSendMessage(child, DISTRICT_MSG_SET, (void *)words, nullptr);
        }
    }
    CreateHud(frame, GMVIEW_HUD_DN_STAT, CONTROL_DN_STAT, u"DnStat", 0, 0);
    CreateHud(frame, GMVIEW_HUD_CLOCK, CONTROL_CLOCK, u"StClock", 2048, 9);
    if (outpost && GmViewBagSixFilled()) GmViewShowDialog(frame, DLG_INV_AUXILIARY, 1, nullptr);
    CreateHud(frame, GMVIEW_HUD_MISSION_STATUS, CONTROL_MISSION_STATUS, u"MissionStatus", 0, 4);
    CreateQueue(frame, CONTROL_NOTIFY_TEXT, u"NotifyText", QUEUE_PRIORITY_NOTICE);
    if (ParamGetFlag(PARAM_FLAG_PERF)) CreateHud(frame, GMVIEW_HUD_PERF, CONTROL_PERF, u"Perf", 0, 8);
    CreateHud(frame, GMVIEW_HUD_SKILL_MONITOR, CONTROL_SKILL_MONITOR, u"SkillMonitor", 0, 1);
    CreateHud(frame, GMVIEW_HUD_START_MENU_BAR, CONTROL_START_MENU_BAR, u"StartMenuBar", 32, 7);
    CreateHud(frame, GMVIEW_HUD_TARGET, CONTROL_TARGET, u"Target", 0, 0);
    GmViewCreateStartMenuIcons(frame);
}

// Order matters here: the state is reset before the HUD is built, and the HUD exists before the
// form and the player's window preferences are applied to it. The preferences come after the form,
// so they win over its default places.
void GmViewOnCreate(u32 frame, u32 param) {
    const GmViewPanelProcs &hud = *g_gmViewPanelSeam.Get();
    ChatEditActivate(); // the chat input now offers the names of the game's players
    FrameSetHideWithUi(frame, false);
    hud.atInitialize();
    GmViewResetState(frame);
    // A main party window left over at this point would mean that the previous view's children
    // were not taken down.
    ASSERTMSG(!FrameGetChild(frame, CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    CreatePartyTags(frame);
    GmViewCreateHud(frame);
    GmViewReopenDialogs(frame);
    FrameApplyForm(frame, u"GmView");
    GmViewCustomizeInfo create;
    GmViewGetCustomizeInfo(frame, &create);
    for (u32 i = 0; i < create.codeCount; ++i) GmViewRestoreHudElement(frame, i);
    if (PrefGetFlag(PrefFlag::EnableGamepad)) FrameSetGamepadFlags(frame, 2, 0);
    GmViewRegisterKeys(frame);
    GmViewRegisterMessages(frame);
    FrameSetMouseFlags(frame, 47, 0);
    const ConstMissionClientData *row = GmViewMissionRow();
    if (GmViewMapType() == 4 || (row && row->sideThreshold != 0))
        s_view.flags |= GMVIEW_FLAG_LABEL_WAITS_GUILD;
    else
        s_view.flags &= ~GMVIEW_FLAG_LABEL_WAITS_GUILD;
    u32 cinematicStyle = 128;
    // Bit 0 of the create parameter starts the view in a cinematic: letterboxed, with control
    // codes 10 to 133 hidden. The effects control then gets style 4224, which is the usual 128
    // plus 4096.
    if (param & 1) {
        s_view.flags |= GMVIEW_FLAG_LETTERBOX | GMVIEW_FLAG_CINEMATIC_START;
        GmViewHideControls(frame, SHOW_TYPE_CINEMATIC, false);
        cinematicStyle = 4224;
    } else {
        s_view.flags &= ~GMVIEW_FLAG_CINEMATIC_START;
        // The flag keeps the match display from being shown twice. When the view starts in a
        // cinematic it stays clear, which leaves the display still to be shown.
        if (!(s_view.flags & GMVIEW_FLAG_MATCH_SHOWN)) {
            hud.matchShow(frame);
            s_view.flags |= GMVIEW_FLAG_MATCH_SHOWN;
        }
    }
    if (PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_A)) s_view.flags |= GMVIEW_FLAG_HIGHLIGHT_A;
    if (PrefGetFlag(GMVIEW_PREF_HIGHLIGHT_B)) s_view.flags |= GMVIEW_FLAG_HIGHLIGHT_B;
    GmViewApplyHighlightA();
    CreateHud(frame, GMVIEW_HUD_CINEMATIC_EFFECTS, CONTROL_CINEMATIC_EFFECTS, nullptr, cinematicStyle, 5);
    // The map name shows now unless the view starts in a cinematic or the label has to wait.
    if (!(s_view.flags & (GMVIEW_FLAG_CINEMATIC_START | GMVIEW_FLAG_LABEL_WAITS_GUILD)))
        hud.labelShowMapName(frame);
    GmViewCreateNotices(frame);
    if (GmViewMapType() != 14) hud.helpGuideFindEntry(g_missionCliSeam.Get()->missionCliGetMapId());
}

void OnDestroy(u32 frame) {
    (void)frame;
    const GmViewPanelProcs &hud = *g_gmViewPanelSeam.Get();
    // The leaving sound is for players; an observer leaves without it.
    if (!GmViewIsObserving()) SndPlay(GmViewArchivePath(SOUND_LEAVE_FILE).path, 0x41);
    hud.walkReset();
    GmCamReset();
    hud.atShutdown();
    ChatEditDeactivate();
    UiIconShutdown();
    // The broadcast carries two zero words, and they must be read during the call.
    u32 reset[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, reset, nullptr);
    // With no view, GmViewGetSize reports 0 by 0 instead of the last size.
    s_view.size[0] = s_view.size[1] = 0;
}

// ---- Per-frame work -------------------------------------------------------------------------------------

void OnUpdate(u32 frame, const FrameUpdateData &update) {
    const GmViewPanelProcs &hud = *g_gmViewPanelSeam.Get();
    GmViewUpdateServices(update.elapsed);
    // The camera is moved first, then given to the renderer and to the agent view, so the panel
    // updates below work with this frame's view and not the last one.
    GmCamUpdate(update.elapsed, &s_view.cameraPosition, &s_view.cameraTarget, &s_view.fov);
    GmViewSetCamera(frame, s_view.cameraPosition, s_view.cameraTarget, s_view.fov);
    AvSetCamera(Gr(s_view.cameraPosition), Gr(s_view.cameraTarget));
    hud.atAvoidUpdate();
    hud.personContextUpdate(update.elapsed);
    // The caller may pass no result buffer. If it does, the buffer must have room for two words: a
    // random number and 0.
    if (update.param) {
        u32 *result = (u32 *)update.param;
        result[0] = GmViewRandom();
        result[1] = 0;
    }
}

void OnTick(const FrameTickData &tick) {
    if (!GmViewIsObserving()) g_gmViewPanelSeam.Get()->walkUpdate(tick.elapsed);
    AvUpdate(tick.elapsed);
    // The mission's objectives run on the real time between frames, not the smoothed one.
    MissionCliProgressAdvance(tick.rawElapsed);
    // Counts the click time down and stops at 0: with 0.1 s left, a tick of 0.25 s gives 0, not
    // -0.15.
    s_view.clickCounter = std::fmax(0.0f, s_view.clickCounter - tick.elapsed);
}

void HoverTest(u32 frame) {
    if (!(s_view.flags & GMVIEW_FLAG_MOUSE_OVER)) return;
    const bool observing = GmViewIsObserving();
    u32 mask;
    // While dragging, far fewer kinds of agent can be picked. In both cases a player's mask is the
    // observer's plus 0x2000000.
    if (s_view.flags & GMVIEW_FLAG_DRAGGING)
        mask = observing ? 0x200 : 0x2000200;
    else
        mask = observing ? 0x40026DB : 0x60026DB;
    const u32 agent = AvPickAgent(mask, s_view.mouse[0], s_view.mouse[1]);
    // The hovered agent changes once after a mouse move, and not while it is forced or a button is
    // held. In those cases the moved flag stays set, so the change is made at a later test. The
    // cursor below is updated either way.
    if ((s_view.flags & (GMVIEW_FLAG_MOUSE_MOVED | GMVIEW_FLAG_HOVER_FORCED)) == GMVIEW_FLAG_MOUSE_MOVED &&
        !FrameIsButtonDown(0) && !FrameIsButtonDown(1) && !FrameIsButtonDown(2)) {
        AvSetHoverAgent(agent);
        s_view.flags &= ~GMVIEW_FLAG_MOUSE_MOVED;
    }
    const i32 kind = agent ? (i32)AvGetAgentKind(agent) : 0;
    if (kind == s_view.lastHoverKind) return;
    if (kind == 0) {
        FrameClearCursor(frame);
    } else {
        const bool ally = kind == (i32)AGENT_KIND_CHARACTER && AvGetAllegiance(agent) == 3;
        FrameSetCursorArt(frame, GmViewArchivePath(ally ? CURSOR_ALLY_FILE : CURSOR_AGENT_FILE).path, {0, 0});
    }
    s_view.lastHoverKind = kind;
}

// Prepares the frame and leaves its results for Draw: animates the models, updates the map,
// gathers what is visible and renders the map's parts. Draw then puts the scene on the screen.
void GmViewRender(u32 frame, f32 elapsed) {
    ModelSystemUpdate(elapsed);
    // The view direction used when the map is not updated below; MapUpdate is given its address to
    // replace it.
    MathVec3 dir{0, 0, 1};
    // Until a camera has placed the eye the map has no view to cull for.
    if (MapIsCreated() && CameraPlaced())
        MapUpdate(elapsed, s_view.cameraPosition, s_view.cameraTarget, {0, 0, -1}, &dir);
    ModelSetView(s_view.cameraPosition.x, s_view.cameraPosition.y, s_view.cameraPosition.z, dir.x, dir.y,
                 dir.z);
    s_visibleModels.Truncate(0);
    s_secondModels.Truncate(0);
    // Light zone 1 is selected while the agents' models are gathered and capture their lighting,
    // then zone 0 is put back for the map's own rendering. The capture covers just the range that
    // AvCollectModels reports.
    if (MapIsCreated()) MapSelectLightZone(1);
    u32 first = 0, count = 0;
    if (AvIsInitialized()) AvCollectModels(elapsed, &s_visibleModels, &first, &count);
    if (count) GrModelCaptureLightZoneArray(count, s_visibleModels.Ptr() + first);
    if (MapIsCreated()) MapSelectLightZone(0);
    if (AvIsCinematic()) {
        FrameClearCursor(frame);
    } else if ((s_view.renderCount++ & 3) == 0) {
        HoverTest(frame);
    }
    s_renderClear = 0;
    s_renderClearColor = 0;
    bool rendered = false;
    if (MapIsCreated()) {
        // The reflection is drawn from a view of its own, so the main view is saved around it and
        // is back in place for MapRender.
        ModelPushView();
        const bool mapModels = (s_view.flags & GMVIEW_FLAG_MAP_GETS_MODELS) != 0;
        MapRenderReflection(elapsed, mapModels ? s_visibleModels.Count() : 0,
                            mapModels ? s_visibleModels.Ptr() : nullptr);
        ModelPopView();
        rendered = MapRender(elapsed, &s_visibleModels, &s_secondModels, &s_renderClear, &s_renderClearColor);
    }
    if (rendered)
        s_view.flags |= GMVIEW_FLAG_RENDER_RESULT;
    else
        s_view.flags &= ~GMVIEW_FLAG_RENDER_RESULT;
    GrDeviceFlush(nullptr);
}

void Draw(u32 frame) {
    if (s_view.flags & GMVIEW_FLAG_LETTERBOX) return;
    // The scene is skipped while an open world map covers it, but not if the map itself is hidden,
    // as nothing would then fill the screen.
    if ((s_view.flags & GMVIEW_FLAG_WORLD_MAP_COVERS) && !s_view.hidden[CONTROL_WORLD_MAP]) return;
    GmViewRefreshCamera(frame);
    PostProcRenderScene(s_visibleModels.Count(), s_visibleModels.Ptr(), s_secondModels.Count(),
                        s_secondModels.Ptr(), s_renderClear != 0, s_renderClearColor);
}

void OnSize(u32 frame, const FrameMsgSize &size) {
    const f32 width = size.clientWidth, height = size.clientHeight;
    // In a view 1000 by 800 without letterbox this is 705, so a score summary measuring 300 by 200
    // goes to x 350 and y 505. With the letterbox it is 605 and y becomes 405.
    const f32 bottom = height - ((s_view.flags & GMVIEW_FLAG_LETTERBOX) ? 195.0f : 95.0f);
    if (const u32 summary = FrameGetChild(frame, CONTROL_SCORE_SUMMARY)) {
        const FrameVec2 measured = FrameMeasure(summary, {0.4f * width, height});
        FrameSetPosition(summary, {(width - measured.x) / 2, bottom - measured.y}, measured);
    }
    FrameApplyForm(frame, GrDeviceGetMode(nullptr) == 0 ? u"GmView-FullScreen" : u"GmView-Windowed");
    s_view.size[0] = width;
    s_view.size[1] = height;
}

void OnTimer(u32 frame, const FrameMsgTimer &timer) {
    if (timer.code == GMVIEW_TIMER_ERROR) OnErrorTimer(frame);
    if (timer.code == GMVIEW_TIMER_WORLD_MAP) OnWorldMapTimer(frame);
}

} // namespace

// Replaces the current error. The old text and its timer go first, since a timer left running
// would fade the new text too early.
void GmViewShowErrorText(u32 frame, const TextCoded *text) {
    GmViewDestroyChild(frame, CONTROL_ERROR_TEXT);
    FrameTimerKill(frame, GMVIEW_TIMER_ERROR);
    const u32 error = FrameCreate(frame, 0x24020, CONTROL_ERROR_TEXT, CtlTextProc, nullptr, u"TxtError");
    // Leaves before the timer is set, because OnErrorTimer asserts that the text exists.
    if (!error) return;
    FrameSetLayer(error, 1);
    FrameSetTextStyle(error, 8);
    u32 color = 0xFFFC423B;
    FrameSendMessage(error, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    if (text) CtlTextSetCodedText(error, text);
    FrameSendMessage(error, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)8, nullptr);
    // The text stands for 1.5 s, and OnErrorTimer then fades it over another 1.5 s.
    FrameTimerSet(frame, GMVIEW_TIMER_ERROR, ERROR_TEXT_SECONDS);
    UiSoundCreate(SOUND_ERROR_FILE, nullptr);
    FrameApplyForm(frame, u"GmView-Popup");
}

// The frame procedure: the panel messages first, then the view's own.
i32 GmViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.styles |= FRAME_STYLE_NORMALIZED;
        return FrameDefProc(hdr, data, out);
    }
    // The create parameter is a word of flags carried in the pointer itself, so it is cast and not
    // followed.
    case FRAME_MSG_CREATE: GmViewOnCreate(frame, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY: OnDestroy(frame); return 0;
    // The view's picture is the scene it draws: no default quad over it.
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    // Creation and destruction have returned above, so the stored camera is applied for the
    // messages that work with the view. Input handlers can then turn screen points into world
    // points.
    if (frame) GmViewRefreshCamera(frame);
    i32 result = 0;
    // A handler that returns true has dealt with the message and set the result; false passes the
    // message on. The order is panels, the view's own frame messages, input, the view's other
    // messages, then the default.
    if (GmViewPanelMsg(hdr, data, out, &result)) return result;
    switch (hdr.msgId) {
    case FRAME_MSG_UPDATE: OnUpdate(frame, *(const FrameUpdateData *)data); return 0;
    case FRAME_MSG_TICK: OnTick(*(const FrameTickData *)data); return 0;
    case FRAME_MSG_RENDER: GmViewRender(frame, *(const f32 *)data); return 0;
    case FRAME_MSG_DRAW: Draw(frame); return 0;
    // The default procedure still has to see the new size, so its result is returned here instead
    // of 0.
    case FRAME_MSG_SIZE: OnSize(frame, *(const FrameMsgSize *)data); return FrameDefProc(hdr, data, out);
    case FRAME_MSG_TIMER: OnTimer(frame, *(const FrameMsgTimer *)data); return 0;
    case FRAME_MSG_KEY_REMAP: GmViewRefreshDialogTitles(frame); return 0;
    default: break;
    }
    if (GmViewOnInput(hdr, data, out, &result)) return result;
    if (GmViewOnMessage(hdr, data, out, &result)) return result;
    return FrameDefProc(hdr, data, out);
}
