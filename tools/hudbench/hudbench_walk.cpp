// hudbench walk: the controlled character in a game map, walked by a script; every request to the
// character client and the camera is printed with the game clock's milliseconds (walk_trace). Script lines
// besides the bench's own:
//   walk down ACTION | walk up ACTION   a walking key pressed (and held) or let go (actions 145..183)
//   walk frame MS                       the clock moves MS milliseconds, then the game view's update
//   walk click X Y | walk hold | walk move X Y | walk stop   the mouse (clip coordinates)
//   walk stick X Y                      the first stick
//   walk ground X Y                     where the ground under the mouse lies
#include "base/rtl/time.h"
#include "engine/event/evint.h"
#include "engine/frame/frame.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmwalk.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

#include <cstdlib>

namespace {

constexpr u32 PLAYER = 1, AGENT = 7;
constexpr u32 FIRST_KEY = 40; // operating-system keys 40.. carry the walking actions

const u32 ACTIONS[] = {WALK_ACTION_STRAFE_LEFT, WALK_ACTION_STRAFE_RIGHT, WALK_ACTION_TURN_LEFT,
                       WALK_ACTION_TURN_RIGHT,  WALK_ACTION_BACKWARD,     WALK_ACTION_FORWARD,
                       WALK_ACTION_REVERSE,     WALK_ACTION_AUTO_RUN};

void Setup(HudFakeState &state) {
    state.mapKind = MISSION_MAP_GAME;
    state.controlled = AGENT;
    state.playerAgents[PLAYER] = AGENT;
    state.liveAgents = {AGENT};
    state.rayHits = true;
    state.hit[1] = 1000;
}

void Opened(u32) {
    TimeUseContextClock();
    u32 table[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    for (u32 i = 0; i < sizeof(ACTIONS) / sizeof(ACTIONS[0]); ++i) table[FIRST_KEY + i] = ACTIONS[i];
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    GmWalkReset();
    GmWalkSetDoubleTap(1);
    GmWalkSetAgent(PLAYER);
}

bool Float(const std::string &text, f32 *value) {
    char *end = nullptr;
    *value = strtof(text.c_str(), &end);
    return !text.empty() && !*end;
}

bool Key(u32 action, bool down) {
    for (u32 i = 0; i < sizeof(ACTIONS) / sizeof(ACTIONS[0]); ++i) {
        if (ACTIONS[i] != action) continue;
        const u32 words[3] = {FIRST_KEY + i, 0, 0};
        EventTrackState(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, words);
        u32 handled = 0;
        if (down)
            GmWalkKeyDown(action, &handled);
        else
            GmWalkKeyUp(action, &handled);
        return true;
    }
    return false;
}

} // namespace

bool HudBenchWalk(const std::vector<std::string> &words, std::string *error) {
    const std::string verb = words.empty() ? "" : words[0];
    f32 a = 0, b = 0;
    const bool pair = words.size() == 3 && Float(words[1], &a) && Float(words[2], &b);
    const f32 point[2] = {a, b};
    if ((verb == "down" || verb == "up") && words.size() == 2) {
        if (Key((u32)strtoul(words[1].c_str(), nullptr, 0), verb == "down")) return true;
        *error = "not a walking action: " + words[1];
        return false;
    }
    if (verb == "frame" && words.size() == 2 && Float(words[1], &a) && a >= 0) {
        HudHost::Tick(a / 1000);
        GmWalkUpdate(a / 1000);
        return true;
    }
    if (verb == "click" && pair) {
        GmWalkMouseDown(point);
        return true;
    }
    if (verb == "hold" && words.size() == 1) {
        GmWalkMouseHoldBegin();
        return true;
    }
    if (verb == "move" && pair) {
        GmWalkMouseMove(point);
        return true;
    }
    if (verb == "stop" && words.size() == 1) {
        GmWalkStop();
        return true;
    }
    if (verb == "stick" && pair) {
        GmWalkSetStick(point);
        return true;
    }
    if (verb == "ground" && pair) {
        HudFake::State().hit[0] = a;
        HudFake::State().hit[1] = b;
        return true;
    }
    *error = "not a walk command";
    return false;
}

const HudBenchMode g_hudBenchWalk = {
    "walk",  "",  "the controlled character walked by a script, each request with its time", Setup, Opened,
    nullptr, true};
