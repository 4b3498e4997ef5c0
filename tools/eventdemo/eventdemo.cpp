// Runs a live event context for two seconds at a frame-rate limit of 60 passes a second and prints what
// the pump did: passes, ticked milliseconds and update events. Shows the pump and the limiter at work.
#include "base/os/exe/exeio.h"
#include "engine/event/event.h"

#include <cstdio>

namespace {

constexpr u32 DEMO_FPS = 60;
constexpr float DEMO_SECONDS = 2.0f;

u32 s_passes;   // tick events: one per pass after the start
u32 s_tickedMs; // milliseconds the ticks reported
u32 s_updates;

void OnTick(const EventInfo *, const void *data) {
    ++s_passes;
    s_tickedMs += *(const u32 *)data;
}

void OnUpdate(const EventInfo *, const void *) {
    ++s_updates;
}

void OnEnd(const EventInfo *, const void *) {
    EventContextQuit();
}

void OnStart(const EventInfo *, const void *) {
    EventRegisterHandler(EVENT_TICK, OnTick, 0);
    EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
    EventTimerAdd(DEMO_SECONDS, OnEnd, 0);
}

void DemoStartup() {
    EventSetFrameRateLimit(DEMO_FPS);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
}

void DemoShutdown() {}

} // namespace

int main() {
    static const ProgramGameProcs demo{DemoStartup, DemoShutdown};
    g_programGameSeam.Register(&demo);
    int result = ProgramMain();
    printf("passes: %u\nticks: %u ms\nupdates: %u\npasses per second: %.1f\n", s_passes, s_tickedMs,
           s_updates, s_tickedMs ? s_passes * 1000.0 / s_tickedMs : 0.0);
    return result;
}
