// The compass frame: its instance, the messages it handles, arming and placing hero flags by buttons, keys
// and drag and drop, its hit test and shape, and the per-frame update of its drawing objects.
#include "game/ui/game/compass/gmcompass.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/compass/compassai.h"
#include "game/ui/game/compass/compasscanvas.h"
#include "game/ui/game/compass/compassgr.h"
#include "game/ui/game/compass/compassmap.h"
#include "game/ui/game/compass/compasstargets.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Infinite coordinates stand for "no point": IsPlaced starts from them, and sending a flag to them
// takes the flag off the map.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr u32 BUTTON_ART = 256681, FLAG_ICON_ART = 256682;
constexpr u32 CURSOR_PARTY = 265536, CURSOR_HERO = 265538, CURSOR_HERO2 = 265540, CURSOR_HERO3 = 265542;
constexpr u32 CURSOR_REFUSED = 89820;
constexpr u32 KEY_TIMER = 0;
constexpr u32 DRAG_KIND_FLAG = 0;
constexpr u32 MOUSE_FLAG_BIT = 8;
// Flag slots map one to one to the flag keys.
constexpr u32 FLAG_KEY_TABLE[AI_COMMAND_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};

// OnCreate registers each of these for the frame. GmCompassProc handles the render message in its
// own switch, while the game messages go on to GameMessage.
const u32 SUBSCRIBED[] = {FRAME_MSG_RENDER,
                          UI_MSG_COMPASS_RANGE_CHANGED,
                          UI_MSG_COMPASS_FLAG_CHANGED,
                          UI_MSG_PARTY_TARGET_CALL,
                          UI_MSG_PARTY_MEMBER_ADDED,
                          UI_MSG_PARTY_MEMBER_REMOVED,
                          UI_MSG_PARTY_HERO_ADDED,
                          UI_MSG_PARTY_HERO_REMOVED,
                          UI_MSG_PARTY_CHANGED,
                          UI_MSG_PREF_FLAG_CHANGED,
                          UI_MSG_EXPLORED_MAP_CHANGED,
                          UI_MSG_MAP_MARKER_CHANGED,
                          UI_MSG_HERO_MOVE_TO_POINT,
                          UI_MSG_MAP_PING_POSITION,
                          UI_MSG_QUEST_ADDED,
                          UI_MSG_QUEST_POSITION_CHANGED,
                          UI_MSG_QUEST_CHANGED,
                          UI_MSG_QUEST_SELECTED,
                          UI_MSG_QUEST_MARKER_CHANGED,
                          UI_MSG_QUEST_REMOVED};

// The state of one compass frame, reached through the frame's parameter slot. It owns the drawing
// objects and both image lists. The object pointers stay null until a paint with a non-zero size,
// so message handlers test them before use.
struct GmCompass {
    // The flag waiting to be placed by the next drop or place message, or COMPASS_FLAG_NONE.
    u32 armed = COMPASS_FLAG_NONE;
    // The last usable camera heading as a unit vector, kept so that the disc doesn't spin when the
    // camera looks almost straight up or down.
    float direction[2] = {0, 1};
    // The flag whose key was pressed once and whose key window is still running. It isn't armed
    // yet: KeyTimer does that.
    u32 pendingKey = COMPASS_FLAG_NONE;
    u32 frameId = 0;
    u32 hoveredMarker = 0;
    SmoothDamp2 centre{0.5f, {0, 0}, {0, 0}, {0, 0}};
    // Set when a flag is armed and consumed by the next RenderUpdate, which starts the drag.
    u8 beginDrag = 0;
    // Made apart from the other five objects, and only once flag 0 is available, so it can still
    // be null when they exist.
    CompassAiControl *ai = nullptr;
    CompassCanvas *canvas = nullptr;
    CompassModel *model = nullptr;
    CompassMap *map = nullptr;
    CompassMarkers *markers = nullptr;
    CompassTargets *targets = nullptr;
    HFrameImageList images = nullptr;
    HFrameImageList flagIcons = nullptr;
    FrameRect canvasRect{0, 0, 0, 0};
};

GmCompass *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (GmCompass *)*hdr.param;
}

bool Finite(const FrameMouseMsg &m) {
    return std::isfinite(m.x) && std::isfinite(m.y);
}

// Cuts an art sheet into equal images. A sheet of 128 by 64 with images of 32 by 32, for example,
// holds the eight flag icons.
HFrameImageList ImageList(u32 fileId, FrameImageDims image, FrameImageDims art, u32 count) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, image, art, path, count);
}

// Asks the game state rather than the compass's own icons. Flag 0 is the party's ping, and flag n
// belongs to the hero at index n - 1. With two heroes, flag 3 is beyond the count and so not
// placed.
bool IsPlaced(u32 flag) {
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    f32 point[2] = {INF, INF};
    if (flag == 0) {
        chars.charCliGetMapPingPos(point);
    } else {
        TArray<u32> heroes;
        chars.charCliHeroEnum(&heroes);
        if (flag > heroes.Count() || !chars.charCliHeroGetCommandPoint(heroes[flag - 1], point)) return false;
    }
    // One finite coordinate is enough to count as placed; a removed flag has both infinite.
    return std::isfinite(point[0]) || std::isfinite(point[1]);
}

// The armed flag's command at a world point.
void SendFlagAt(u32 flag, float x, float y, i32 plane) {
    const CharCliPoint point{x, y, plane, 0};
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    // Flag 0 has no hero behind it and goes out as the party's ping. Callers clear a flag by
    // passing infinity for both coordinates.
    if (flag == 0)
        chars.charCliSendCompassPing(&point);
    else
        chars.charCliSendCompassMarker(CompassGetHeroAgent(flag), &point);
}

void ClearAllFlags() {
    // Only placed flags are sent, so clearing an empty map issues no commands.
    for (u32 flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        if (IsPlaced(flag)) SendFlagAt(flag, INF, INF, 0);
}

// A flag disarmed before the next render starts no drag.
void Disarm(GmCompass *c) {
    // This doesn't end a drag that is already running. Callers that may be in the middle of one
    // also call FrameDragCancel.
    c->armed = COMPASS_FLAG_NONE;
    c->beginDrag = 0;
}

void Arm(GmCompass *c, u32 flag) {
    // Only the step from no flag to a flag asks for a drag. Changing flags while one is armed
    // keeps the running drag, whose cursor follows the armed flag at the next drag move.
    if (c->armed == COMPASS_FLAG_NONE) c->beginDrag = 1;
    c->armed = flag;
}

// ---- Shape

FrameRect CanvasRectOf(float w, float h) {
    // The disc is a square at the high-y end of the frame. A frame of 200 by 220 gives s = 200 and
    // the rectangle {0, 20, 200, 220}, which leaves the strip from y 0 to 20 free.
    const float s = std::min(w, h / GM_COMPASS_ASPECT);
    // With an exact aspect match the width is taken as it is, which avoids a rounding difference
    // from the division.
    const float side = w * GM_COMPASS_ASPECT == h ? w : h / GM_COMPASS_ASPECT;
    return {0, h - s, side, h};
}

// Makes the drawing objects on the first paint that has an area and resizes them on later ones,
// then adds their models again on each paint.
void OnPaint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    GmCompass *c = Instance(hdr);
    const float w = paint.width, h = paint.height;
    // Leaving before anything is made keeps the objects from ever being built for an empty
    // rectangle.
    if (w <= 0 || h <= 0) return;
    const float s = std::min(w, h / GM_COMPASS_ASPECT);
    // The button control is tried again at each paint, because flag 0 may become available long
    // after the other objects were made. It takes the disc's side length instead of a rectangle.
    if (c->ai)
        c->ai->SetSize(s);
    else if (CompassIsFlagAvailable(0))
        c->ai = new CompassAiControl(hdr.frameId, s, c->images);
    const FrameRect rect = CanvasRectOf(w, h);
    c->canvasRect = rect;
    // The markers pointer speaks for all five objects, since they are made together here. An
    // object added to this group must be made in this branch and resized in the other.
    if (!c->markers) {
        c->markers = new CompassMarkers(hdr.frameId, rect);
        c->model = new CompassModel(hdr.frameId, rect);
        c->map = new CompassMap(hdr.frameId, rect);
        c->targets = new CompassTargets(hdr.frameId, rect);
        c->canvas = new CompassCanvas(hdr.frameId, rect, c->flagIcons);
    } else {
        c->markers->SetRect(rect);
        c->model->SetRect(rect);
        c->map->SetRect(rect);
        c->targets->SetRect(rect);
        c->canvas->SetRect(rect);
    }
    if (c->ai) c->ai->Paint();
    c->markers->AddModels();
    c->canvas->AddModels();
    c->model->AddModel();
    c->map->AddModel();
    c->targets->AddModels();
}

// ---- Per-frame update

void RenderUpdate(GmCompass *c, float elapsed) {
    // Runs for each render message with the elapsed time, and once inside each paint with zero.
    // The request is cleared before the drag begins, so one arming starts one drag.
    if (c->beginDrag) {
        c->beginDrag = 0;
        FrameDragBegin(c->frameId, 0, FRAME_DRAG_CLICK_TO_DROP, DRAG_KIND_FLAG, nullptr, 0);
        CompassInvalidate(c->frameId);
    }
    // Before the first real paint there is nothing to draw, but a requested drag has already been
    // started above.
    if (!c->map) return;
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const u32 agent = av.avGetViewAgent();
    f32 p[3];
    // The centre follows the viewed agent, or the viewed marker when there is no valid agent with
    // a position. If neither can be read, the previous target stays and the disc holds still.
    if (agent && av.avValidate(agent) && av.avGetAgentPosition(agent, p)) {
        c->centre.target[0] = p[0];
        c->centre.target[1] = p[1];
    } else if (const u32 marker = av.avGetViewMarker()) {
        CharMarker m{};
        if (g_gameCharCliSeam.Get()->charCliMarkerGet(marker, &m)) {
            c->centre.target[0] = m.x;
            c->centre.target[1] = m.y;
        }
    }
    // An observer's view can jump between distant agents, so the centre glides to its target. In
    // normal play it is set at once and doesn't trail behind the agent.
    if (g_missionCliSeam.Get()->missionCliIsObserver()) {
        SmoothDampUpdate2(&c->centre, elapsed);
    } else {
        c->centre.value[0] = c->centre.target[0];
        c->centre.value[1] = c->centre.target[1];
    }
    f32 camera[3] = {0, 0, 0};
    g_uiGameViewSeam.Get()->gmCamGetViewDirection(camera, 0);
    float v[2] = {camera[0], camera[1]};
    // A camera looking nearly straight up or down has almost no horizontal part. At a squared
    // length of 0.001 or less, a length of about 0.032, the old heading is kept.
    if (v[0] * v[0] + v[1] * v[1] > 0.001f && CompassNormalize(v)) {
        c->direction[0] = v[0];
        c->direction[1] = v[1];
    }
    CompassView view{c->centre.value[0], c->centre.value[1], c->direction[0], c->direction[1]};
    // The lock changes only this frame's view and not the stored heading, so unlocking returns to
    // the camera's direction at the next update.
    if (PrefGetFlag(GM_COMPASS_PREF_LOCK)) {
        view.rx = 0;
        view.ry = 1;
    }
    // All the objects get the same view within one update, so the dots, markers, flags and map
    // turn and move together.
    c->canvas->Update(view, elapsed);
    c->model->Rotate(view.rx, view.ry);
    c->map->Update(view);
    c->targets->Update(view, elapsed);
    c->markers->Draw(view);
}

// ---- Flags by mouse, keys and drops

void MouseUp(GmCompass *c, float x, float y) {
    // A click overrides a key press that is still waiting. Without this, KeyTimer could fire after
    // the click and toggle the flag the click has just armed.
    c->pendingKey = COMPASS_FLAG_NONE;
    FrameTimerKill(c->frameId, KEY_TIMER);
    if (!c->ai) return;
    const CompassButtonHit hit = c->ai->ButtonAt(x, y);
    if (hit.unavailable) {
        Disarm(c);
    } else if (hit.clearAll) {
        ClearAllFlags();
        Disarm(c);
    } else if (hit.button == COMPASS_BUTTON_NONE) {
        // A click away from the buttons while a flag is armed gives up its drag as well as the
        // flag.
        if (c->armed != COMPASS_FLAG_NONE) FrameDragCancel();
        Disarm(c);
    } else {
        Arm(c, hit.button);
    }
    CompassInvalidate(c->frameId);
}

// Ends a flag drag. Over a button it clears, disarms or switches flags; elsewhere it places the
// armed flag. Without the button control no button can be hit, so the drop counts as one on the
// map.
void Drop(GmCompass *c, const FrameDragTargetMsg &drop) {
    const CompassButtonHit hit =
        c->ai ? c->ai->ButtonAt(drop.x, drop.y) : CompassButtonHit{COMPASS_BUTTON_NONE, false, false};
    if (hit.unavailable) {
        // Bit 0 of the modifiers turns the drop into a clear: over a button it clears that flag
        // alone, elsewhere all of them.
        Disarm(c);
    } else if (drop.modifiers & 1) {
        if (hit.button != COMPASS_BUTTON_NONE) {
            if (IsPlaced(hit.button)) SendFlagAt(hit.button, INF, INF, 0);
        } else {
            ClearAllFlags();
        }
        Disarm(c);
    } else if (hit.clearAll) {
        ClearAllFlags();
        Disarm(c);
    } else if (hit.button != COMPASS_BUTTON_NONE) {
        // Dropping a flag on its own button puts it back without placing it.
        if (hit.button == c->armed) {
            Disarm(c);
        } else {
            // The drop has used up the old drag, so the new flag needs another. Arm wouldn't ask
            // for one, because a flag is still armed at this point, so both fields are set
            // directly. The early return keeps the new flag from being disarmed.
            c->armed = hit.button;
            c->beginDrag = 1;
            CompassInvalidate(c->frameId);
            return;
        }
    } else if (c->armed != COMPASS_FLAG_NONE) {
        CharMarker marker{};
        // A drop close to a map marker snaps to it: the flag goes to the marker's own world
        // position, not to the drop point. Otherwise the canvas places the flag from the drop
        // point.
        const u32 id = c->markers ? c->markers->PickAtCanvas(drop.x, drop.y, nullptr) : 0;
        if (id && g_gameCharCliSeam.Get()->charCliMarkerGet(id, &marker))
            SendFlagAt(c->armed, marker.x, marker.y, 0);
        else if (c->canvas)
            c->canvas->PlaceArmedFlag(drop.x, drop.y);
        Disarm(c);
    }
    CompassInvalidate(c->frameId);
}

// One press arms or disarms a flag, and two quick presses clear it from the map. The first press
// therefore only starts a timer and waits to see which is meant; KeyTimer carries out the single
// press.
void FlagKey(GmCompass *c, u32 key) {
    if (!c->ai) return;
    // The "none" key cancels everything at once: the waiting press, the drag and the armed flag.
    // Placed flags stay.
    if (key == COMPASS_FLAG_NONE) {
        FrameTimerKill(c->frameId, KEY_TIMER);
        if (c->armed != COMPASS_FLAG_NONE) FrameDragCancel();
        Disarm(c);
        c->pendingKey = COMPASS_FLAG_NONE;
        CompassInvalidate(c->frameId);
        return;
    }
    // The key indexes FLAG_KEY_TABLE below, so a larger value would read past its end.
    ASSERTMSG(key < AI_COMMAND_FLAGS, "aiFlag < AI_COMMAND_FLAGS");
    const u32 flag = FLAG_KEY_TABLE[key];
    if (!CompassIsFlagAvailable(flag)) return;
    FrameTimerKill(c->frameId, KEY_TIMER);
    // If the flag isn't placed, the second press still uses up the waiting one, so a double press
    // of an unplaced flag arms nothing.
    if (flag == c->pendingKey) {
        // A second press within the key window clears the placed flag.
        if (IsPlaced(flag)) {
            SendFlagAt(flag, INF, INF, 0);
            if (c->armed != COMPASS_FLAG_NONE) FrameDragCancel();
            Disarm(c);
        }
        c->pendingKey = COMPASS_FLAG_NONE;
        CompassInvalidate(c->frameId);
        return;
    }
    // A press of a different key within the window replaces the waiting flag and restarts the
    // time, so the first key's flag is never armed.
    FrameTimerSet(c->frameId, KEY_TIMER, GM_COMPASS_KEY_WINDOW);
    c->pendingKey = flag;
}

// Runs when the key window ends without a second press. A flag that is already armed is put away,
// so a single press works as a toggle.
void KeyTimer(GmCompass *c) {
    // The pending flag is cleared on each way out, so a further tick finds nothing to do.
    if (c->pendingKey == COMPASS_FLAG_NONE) return;
    if (c->armed == c->pendingKey) {
        FrameDragCancel();
        Disarm(c);
    } else {
        Arm(c, c->pendingKey);
    }
    c->pendingKey = COMPASS_FLAG_NONE;
    CompassInvalidate(c->frameId);
}

void PlaceAtScreen(GmCompass *c, const FrameVec2 &position, i32 *out) {
    // The answer is written before the ray is cast: it tells whether a flag was armed, not whether
    // the ground was hit.
    if (out) *out = c->armed != COMPASS_FLAG_NONE;
    if (c->armed == COMPASS_FLAG_NONE) return;
    // The ray runs from the screen point on the near plane towards the same point on the far
    // plane.
    const GrVec3 nearPoint = GrTransformScreenToWorld(position.x, position.y, false);
    const GrVec3 farPoint = GrTransformScreenToWorld(position.x, position.y, true);
    float direction[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // Equal points leave the direction at zero instead of dividing by zero.
    if (length > 0)
        for (float &d : direction) d /= length;
    const f32 start[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    f32 hit[3] = {0, 0, 0};
    i32 plane = 0;
    // When the ray misses the map nothing is sent, but the flag is disarmed all the same.
    if (g_uiMapSeam.Get()->mapIntersectRay(start, direction, hit, &plane))
        SendFlagAt(c->armed, hit[0], hit[1], plane);
    Disarm(c);
    CompassInvalidate(c->frameId);
}

// ---- Marker tooltip during a drag

void HoverMarker(GmCompass *c, u32 marker) {
    // Drag-over messages repeat for the same marker, so the tip is rebuilt only when the marker
    // changes.
    if (marker == c->hoveredMarker) return;
    c->hoveredMarker = marker;
    if (c->markers) c->markers->SetHovered(marker);
    CharMarker m{};
    if (!marker || !g_gameCharCliSeam.Get()->charCliMarkerGet(marker, &m) || !m.label) {
        FrameClearTip(c->frameId);
        return;
    }
    // The size counts the terminator too: a label of 5 characters passes 6.
    FrameSetTip(c->frameId, 0, UiTipTextProc, m.label, (StrLen(m.label) + 1) * sizeof(wchar));
    const FrameRect frame = FrameGetFrameRect(c->frameId);
    const FrameVec2 screen = FrameGetScreenSize();
    const float cx = (frame.x0 + frame.x1) / 2, cy = (frame.y0 + frame.y1) / 2;
    // The tip is moved towards the middle of the screen. A compass in the left half at low y gets
    // value 10 - 7 = 3 and offset {12, 12}; one in the right half at high y gets 12 and {-12,
    // -12}.
    u32 value = cx < screen.x / 2 ? 10 : 12;
    FrameVec2 offset{cx < screen.x / 2 ? 12.0f : -12.0f, 0};
    if (cy <= screen.y / 2) {
        offset.y = 12;
        value -= 7;
    } else {
        offset.y = -12;
    }
    FrameSetTipPlacement(c->frameId, 3, value, offset);
}

// ---- Game messages

void QuestMessage(GmCompass *c, u32 msgId, const void *data) {
    if (!c->targets) return;
    // This message clears the marker without reading its data, so it is handled before the null
    // test.
    if (msgId == UI_MSG_QUEST_MARKER_CHANGED) {
        c->targets->ClearQuestMarker();
        return;
    }
    const GameMsgQuest *quest = (const GameMsgQuest *)data;
    if (!quest) return;
    if (msgId == UI_MSG_QUEST_REMOVED) {
        // The message's first word is the removed quest's id. Removing a quest other than the one
        // shown leaves the marker alone.
        if (c->targets->QuestId() == (i32) * (const u32 *)data) c->targets->ClearQuestMarker();
        return;
    }
    u32 active = 0;
    // Only the active quest has a marker here, so news of another quest is dropped. When no active
    // quest is reported, the message's quest is accepted.
    if (g_gameCharCliSeam.Get()->charCliQuestGetActive(&active, nullptr, nullptr) && active != quest->id)
        return;
    // Only positive infinity in both coordinates means that the quest has no position.
    if (!std::isfinite(quest->x) && !std::isfinite(quest->y) && quest->x > 0 && quest->y > 0)
        c->targets->ClearQuestMarker();
    else
        c->targets->SetQuestMarker((i32)quest->id, quest->x, quest->y, true);
}

void GameMessage(const FrameMsgHdr &hdr, void *data) {
    GmCompass *c = Instance(hdr);
    switch (hdr.msgId) {
    case UI_MSG_COMPASS_RANGE_CHANGED: {
        const GameMsgCompassRange *range = (const GameMsgCompassRange *)data;
        if (c->canvas && range) c->canvas->AddReceivedKnots(range->a, range->b, range->count, range->points);
        return;
    }
    case UI_MSG_COMPASS_FLAG_CHANGED: {
        const i32 *ping = (const i32 *)data;
        // The ping arrives in whole map pixels and is scaled to world units here.
        if (c->canvas && ping)
            c->canvas->AddPing((float)ping[0] * COMPASS_MAP_PIXEL, (float)ping[1] * COMPASS_MAP_PIXEL,
                               (u32)ping[2]);
        return;
    }
    case UI_MSG_PARTY_TARGET_CALL: {
        const u32 *words = (const u32 *)data;
        // A zero second word names no agent to follow, so no ping is added.
        if (c->canvas && words && words[1]) c->canvas->AddFollowPing(words[1]);
        return;
    }
    case UI_MSG_PARTY_MEMBER_ADDED:
    case UI_MSG_PARTY_MEMBER_REMOVED:
    case UI_MSG_PARTY_HERO_ADDED:
    case UI_MSG_PARTY_HERO_REMOVED:
    // The party decides which flag buttons are available. The repaint also gives OnPaint the
    // chance to make the button control.
    case UI_MSG_PARTY_CHANGED: CompassInvalidate(hdr.frameId); return;
    // The lock preference is read afresh in each RenderUpdate, so a change needs no work here.
    case UI_MSG_PREF_FLAG_CHANGED: return;
    case UI_MSG_EXPLORED_MAP_CHANGED:
        if (c->markers) c->markers->RetestVisibility();
        return;
    case UI_MSG_MAP_MARKER_CHANGED:
        // The data pointer is the marker id itself and must not be dereferenced.
        if (c->markers) c->markers->AddOrRefresh((u32)(unsigned_ptr)data);
        return;
    case UI_MSG_HERO_MOVE_TO_POINT:
    case UI_MSG_MAP_PING_POSITION: {
        if (!c->canvas || !data) return;
        u32 hero = 0;
        const u32 *words = (const u32 *)data;
        // The hero message has the hero's number in front. Once it is skipped, both messages share
        // the layout x, y and a third word, and a map ping keeps hero 0, the party's flag.
        if (hdr.msgId == UI_MSG_HERO_MOVE_TO_POINT) {
            hero = words[0];
            ++words;
        }
        float x, y;
        // The words hold the bits of floats, so they are copied; a conversion from u32 would
        // change the values.
        memcpy(&x, words, 4);
        memcpy(&y, words + 1, 4);
        // A removed flag has two infinite coordinates and skips the marker search.
        const bool onMarker =
            c->markers && (std::isfinite(x) || std::isfinite(y)) && c->markers->PickAtWorld(x, y);
        c->canvas->SetFlagIcon(hero, x, y, words[2], onMarker);
        return;
    }
    case UI_MSG_QUEST_ADDED:
    case UI_MSG_QUEST_POSITION_CHANGED:
    case UI_MSG_QUEST_CHANGED:
    case UI_MSG_QUEST_SELECTED:
    case UI_MSG_QUEST_MARKER_CHANGED:
    case UI_MSG_QUEST_REMOVED: QuestMessage(c, hdr.msgId, data); return;
    }
}

// Sets up only the state, the images and the messages. The drawing objects need a size and wait
// for OnPaint.
void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    GmCompass *c = new GmCompass;
    c->frameId = hdr.frameId;
    c->images = ImageList(BUTTON_ART, {64, 64}, {256, 512}, COMPASS_IMAGE_COUNT);
    c->flagIcons = ImageList(FLAG_ICON_ART, {32, 32}, {128, 64}, 8);
    *hdr.param = c;
    for (u32 msg : SUBSCRIBED) FrameRegisterMessage(hdr.frameId, msg);
    FrameSetMouseFlags(hdr.frameId, MOUSE_FLAG_BIT, 0);
}

void OnDestroy(const FrameMsgHdr &hdr) {
    GmCompass *c = Instance(hdr);
    // The drawing objects go before the image lists, because the button control and the canvas
    // were given those handles.
    delete c->canvas;
    delete c->model;
    delete c->map;
    delete c->targets;
    delete c->markers;
    delete c->ai;
    HandleCloseSafe(c->images);
    HandleCloseSafe(c->flagIcons);
    delete c;
    *hdr.param = nullptr;
}

// Flags 1 and 4 to 7 share one cursor; only flags 2 and 3 have their own.
u32 CursorOf(u32 flag) {
    switch (flag) {
    case 0:
    case COMPASS_FLAG_NONE: return CURSOR_PARTY;
    case 2: return CURSOR_HERO2;
    case 3: return CURSOR_HERO3;
    default: return CURSOR_HERO;
    }
}

} // namespace

// Finds the largest size of the fixed aspect that fits. 300 by 220 is too wide and becomes 200 by
// 220; 200 by 400 is too tall and also becomes 200 by 220.
FrameVec2 GmCompassMeasure(float w, float h) {
    if (h < GM_COMPASS_ASPECT * w) return {h / GM_COMPASS_ASPECT, h};
    if (w < h / GM_COMPASS_ASPECT) return {w, GM_COMPASS_ASPECT * w};
    return {w, h};
}

GmCompassObjects GmCompassGetObjects(u32 frameId) {
    // Starts with null pointers, so a frame that doesn't answer the message yields no objects.
    GmCompassObjects objects{};
    FrameSendMessage(frameId, COMPASS_MSG_GET_OBJECTS, nullptr, &objects);
    return objects;
}

i32 GmCompassProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Game messages end here and don't reach FrameDefProc.
    if (hdr.msgId >= UI_MSG_FIRST) {
        GameMessage(hdr, data);
        return 0;
    }
    switch (hdr.msgId) {
    // Its disc, markers and map draw: no default quad over the corner of the scene.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY: OnDestroy(hdr); break;
    case FRAME_MSG_PAINT:
        CompassSetPainting(true);
        OnPaint(hdr, *(const FramePaintData *)data);
        // Objects just made or resized get their contents in the same paint. Zero elapsed time
        // keeps the animations from advancing twice in a frame.
        RenderUpdate(Instance(hdr), 0);
        CompassSetPainting(false);
        return 0;
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest &test = *(const FrameMsgHitTest *)data;
        const GmCompass *c = Instance(hdr);
        const float x = test.point.x, y = test.point.y;
        // The buttons, the markers and the disc count as the compass. The frame's empty corners
        // report no hit.
        bool hit = c->ai && c->ai->HitTest(x, y);
        if (!hit && c->markers) hit = c->markers->PickAtCanvas(x, y, nullptr) != 0;
        if (!hit && c->canvas) hit = c->canvas->IsInsideDisc(x, y);
        *test.result = hit ? 1 : 0;
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        GmCompass *c = Instance(hdr);
        if (m.button != 0 || !Finite(m)) return 0;
        // A press on a button starts no stroke; MouseUp acts on the button when the mouse is
        // released.
        if (c->ai && c->ai->HitTest(m.x, m.y)) return 0;
        if (c->canvas) c->canvas->StrokeBegin(m.x, m.y);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // Null data means the mouse has left the frame.
        if (!data && Instance(hdr)->ai) Instance(hdr)->ai->Leave();
        return 0;
    case FRAME_MSG_DRAG_END: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        if (drag.kind != DRAG_KIND_FLAG) return 0;
        GmCompass *c = Instance(hdr);
        FrameClearCursor(hdr.frameId);
        HoverMarker(c, 0);
        // HoverMarker returns early when no marker was hovered, so the tip is also cleared
        // directly.
        FrameClearTip(hdr.frameId);
        // Only a refused drag disarms here. After an accepted one Drop has settled the state and
        // may have armed another flag, which must survive.
        if (!drag.accepted) {
            Disarm(c);
            CompassInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        // The armed flag is looked up on each move, so the cursor changes when another flag is
        // armed during the drag.
        const u32 file = drag.accepted ? CursorOf(Instance(hdr)->armed) : CURSOR_REFUSED;
        FrameSetCursorArt(hdr.frameId, UiArtFile(file).path, {0, 0});
        return 0;
    }
    case FRAME_MSG_DROP: Drop(Instance(hdr), *(const FrameDragTargetMsg *)data); return 0;
    case FRAME_MSG_DRAG_ENTER:
        if (!data) HoverMarker(Instance(hdr), 0);
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        if (drag.kind != DRAG_KIND_FLAG) return 0;
        GmCompass *c = Instance(hdr);
        if (drag.accept) *drag.accept = 1;
        if (c->ai) c->ai->Hover(drag.x, drag.y);
        // Shows the name of the marker that a drop here would snap to.
        HoverMarker(c, c->markers ? c->markers->PickAtCanvas(drag.x, drag.y, nullptr) : 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        if (!Finite(m)) return 0;
        GmCompass *c = Instance(hdr);
        if (c->ai) c->ai->Hover(m.x, m.y);
        if (c->canvas) c->canvas->StrokeExtend(m.x, m.y);
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        if (!Finite(m)) return 0;
        GmCompass *c = Instance(hdr);
        MouseUp(c, m.x, m.y);
        if (c->canvas) c->canvas->StrokeEnd(m.x, m.y);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = GmCompassMeasure(measure.availWidth, measure.availHeight);
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == KEY_TIMER) KeyTimer(Instance(hdr));
        return 0;
    case FRAME_MSG_RENDER: RenderUpdate(Instance(hdr), *(const float *)data); return 0;
    case COMPASS_MSG_PLACE_FLAG_AT_SCREEN:
        PlaceAtScreen(Instance(hdr), *(const FrameVec2 *)data, (i32 *)out);
        return 0;
    case COMPASS_MSG_PLACE_FLAG_AT_POINT: {
        GmCompass *c = Instance(hdr);
        const float *point = (const float *)data;
        // With no flag armed the point is ignored; the state is reset either way.
        if (c->armed != COMPASS_FLAG_NONE) SendFlagAt(c->armed, point[0], point[1], 0);
        Disarm(c);
        CompassInvalidate(hdr.frameId);
        return 0;
    }
    case COMPASS_MSG_IS_FLAG_ARMED: *(i32 *)out = Instance(hdr)->armed != COMPASS_FLAG_NONE; return 0;
    case COMPASS_MSG_SHOW_LINE: {
        const GmCompassLine *line = (const GmCompassLine *)data;
        if (Instance(hdr)->canvas && line) Instance(hdr)->canvas->ShowLine(line->count, line->points);
        return 0;
    }
    case COMPASS_MSG_FLAG_KEY: FlagKey(Instance(hdr), (u32)(unsigned_ptr)data); return 0;
    case COMPASS_MSG_CLEAR_FLAGS: {
        GmCompass *c = Instance(hdr);
        ClearAllFlags();
        Disarm(c);
        FrameDragCancel();
        CompassInvalidate(hdr.frameId);
        return 0;
    }
    case COMPASS_MSG_GET_ARMED_FLAG: *(u32 *)out = Instance(hdr)->armed; return 0;
    case COMPASS_MSG_IS_FLAG_PLACED: *(i32 *)out = IsPlaced((u32)(unsigned_ptr)data) ? 1 : 0; return 0;
    case COMPASS_MSG_GET_OBJECTS: {
        const GmCompass *c = Instance(hdr);
        *(GmCompassObjects *)out = {c->ai, c->canvas, c->model, c->map, c->markers, c->targets};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

void GmCompassRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) { procs->hudProcs[GMVIEW_HUD_COMPASS] = GmCompassProc; });
}
