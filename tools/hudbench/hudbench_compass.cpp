// hudbench compass: the compass alone on the software device over a kit map of the world-map art
// (tools/mapgen's atlas and the compass art, written into an archive of its own). The player stands in the
// map's middle with two heroes; a map marker lies east of him. The clients' flag, ping and drawing requests
// are printed as they are made.
//   hudbench compass [--map MAP] [--script FILE] [--out FILE.bmp]
// Script lines (frame coordinates of the 240 x 264 compass, its disc the upper 240 x 240):
//   key N            a hero-flag key (0 the party, 1..7 the heroes, 8 cancels)
//   wait SECONDS     frames of 1/60 second for that long (timers fire, knots go out)
//   click X Y        press and release the first button
//   drag X0 Y0 X1 Y1 press, move in 10 steps a frame apart, release
//   drop X Y         drop the armed flag
//   clear            the game view's clear-all command
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/charseam.h"
#include "game/ui/game/compass/gmcompass.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiseam.h"
#include "tools/demohost/demohost.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"
#include "tools/mapgen/mapgenatlas.h"
#include "tools/toolcapture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The compass sits centred in the 320 x 320 view: at x 40 and 240 wide it leaves 40 on either
// side, and at y 28 and 264 high it leaves 28 above and below.
constexpr u32 WIDTH = 320, HEIGHT = 320;
constexpr float SIDE = 240;
// Agents and map markers are numbered separately, so PLAYER and MARKER may both be 1.
constexpr u32 PLAYER = 1, HEROES[2] = {2, 3}, MARKER = 1;

// The state behind the client procs below. Those are lambdas without captures, so whatever a
// request stores and a later query reads back has to live in a global.
struct Bench {
    u32 mapId = MAP_ATLAS_KIT_MAPS[0].mapId;
    float mapRect[4] = {0, 0, 0, 0};
    float player[2] = {0, 0};
    float ping[2] = {0, 0};
    float heroPoints[2][2] = {};
    GmContext context;
};
Bench s_bench;

// The tables need static storage: their addresses are handed to Register, and the marker
// enumeration calls back through s_char.
MissionCliProcs s_mission;
GameCharCliProcs s_char;
UiAvProcs s_av;
UiMapProcs s_map;
GmViewPanelProcs s_panels;

// Formats a coordinate for the printed requests, rounded to a whole number (1500.4 gives "1500").
// Infinity gets its own text because the points start out infinite.
std::string Number(float v) {
    if (!std::isfinite(v)) return v > 0 ? "inf" : "-inf";
    char text[32];
    snprintf(text, sizeof(text), "%.0f", v);
    return text;
}

// Takes a copy of each seam's current table, replaces just the procs the compass bench answers
// itself, and registers the copy. It must run after the HUD host has started, so that the copies
// build on the tables in place by then, and before the compass is created.
void RegisterClients() {
    s_mission = *g_missionCliSeam.Get();
    s_mission.missionCliGetMapId = [] { return s_bench.mapId; };
    s_mission.missionCliGetMapWorld = [] { return ConstMissionGetClientData(s_bench.mapId)->world; };
    s_mission.missionCliGetMap = [] { return 1u; };
    s_mission.missionCliGetMapFlags = [] { return 0u; };
    s_mission.missionCliIsObserver = [] { return 0u; };
    g_missionCliSeam.Register(&s_mission);
    s_char = *g_gameCharCliSeam.Get();
    s_char.charCliAgentGetControlled = [] { return PLAYER; };
    s_char.charCliHeroEnum = [](TArray<u32> *ids) {
        for (u32 hero : HEROES) ids->Add(hero);
    };
    // Must agree with the number of ids charCliHeroEnum adds.
    s_char.charCliHeroGetActiveCount = [] { return 2u; };
    s_char.charCliGetMapPingPos = [](f32 point[2]) {
        point[0] = s_bench.ping[0];
        point[1] = s_bench.ping[1];
    };
    // The marker's place is worked out from the player's on each call: 1500 units further along x,
    // at the same y.
    s_char.charCliMarkerGet = [](u32 id, CharMarker *out) {
        if (id != MARKER) return false;
        *out = CharMarker{
            MARKER, s_bench.player[0] + 1500, s_bench.player[1], 0, 0, 0, 3, MAP_ATLAS_MARKER_ICON, nullptr};
        return true;
    };
    // The cursor holds the last id handed out. From 0 the first call sets it to 1 and fills the
    // marker; the second finds 1 >= MARKER and ends the enumeration.
    s_char.charCliMarkerEnum = [](u32 *cursor, CharMarker *out) {
        if (*cursor >= MARKER) return false;
        *cursor = MARKER;
        return s_char.charCliMarkerGet(MARKER, out);
    };
    // The points are count pairs of x and y, so knot i is read at 2 * i and 2 * i + 1, and 3 knots
    // mean 6 integers.
    s_char.charCliSendMinimapDraw = [](u32 stroke, u32 count, const i32 *points) {
        printf("CharCliSendMinimapDraw stroke=%u knots=%u", stroke, count);
        for (u32 i = 0; i < count; ++i) printf(" %d,%d", points[2 * i], points[2 * i + 1]);
        printf("\n");
    };
    // Prints the request and also keeps the point, so that charCliHeroGetCommandPoint reports the
    // flag back as if the order had been carried out. An agent that is not in HEROES is printed
    // but not kept.
    s_char.charCliSendCompassMarker = [](u32 agent, const CharCliPoint *p) {
        printf("CharCliSendCompassMarker hero=%u x=%s y=%s\n", agent, Number(p->x).c_str(),
               Number(p->y).c_str());
        for (u32 i = 0; i < 2; ++i)
            if (HEROES[i] == agent) {
                s_bench.heroPoints[i][0] = p->x;
                s_bench.heroPoints[i][1] = p->y;
            }
    };
    // A hero without a flag still answers true, with the infinite point set by PlaceOnKitMap;
    // false means the agent is not one of the heroes.
    s_char.charCliHeroGetCommandPoint = [](u32 agent, f32 point[2]) {
        for (u32 i = 0; i < 2; ++i)
            if (HEROES[i] == agent) {
                point[0] = s_bench.heroPoints[i][0];
                point[1] = s_bench.heroPoints[i][1];
                return true;
            }
        return false;
    };
    s_char.charCliSendCompassPing = [](const CharCliPoint *p) {
        printf("CharCliSendCompassPing x=%s y=%s\n", Number(p->x).c_str(), Number(p->y).c_str());
        s_bench.ping[0] = p->x;
        s_bench.ping[1] = p->y;
    };
    g_gameCharCliSeam.Register(&s_char);
    s_av = *g_uiAvSeam.Get();
    s_av.avGetViewAgent = [] { return PLAYER; };
    s_av.avValidate = [](u32 agent) { return agent == PLAYER ? 1u : 0u; };
    s_av.avGetAgentPosition = [](u32 agent, f32 p[3]) {
        if (agent != PLAYER) return false;
        p[0] = s_bench.player[0];
        p[1] = s_bench.player[1];
        p[2] = 0;
        return true;
    };
    // Just the mask 0x801 yields the player; for other masks the list is left as it came.
    s_av.avQueryAgents = [](u32 mask, TArray<u32> *ids) {
        if (mask == 0x801) ids->Add(PLAYER);
    };
    g_uiAvSeam.Register(&s_av);
    s_map = *g_uiMapSeam.Get();
    // The size is taken from the bench's array because the parameter r is really a pointer, whose
    // sizeof would not be the 16 bytes of four floats.
    s_map.mapGetRect = [](float r[4]) { memcpy(r, s_bench.mapRect, sizeof(s_bench.mapRect)); };
    g_uiMapSeam.Register(&s_map);
    s_panels = *g_gmViewPanelSeam.Get();
    s_panels.gmContextGet = [] { return &s_bench.context; };
    g_gmViewPanelSeam.Register(&s_panels);
}

// Sets the map's rectangle from its raster at 96 units a cell and puts the player in the middle: a
// raster 100 wide spans 0 to 9600, with the player at x 4800. False when the map is not in the kit
// or its raster has no width, in which case nothing is changed.
bool PlaceOnKitMap(u32 mapId) {
    for (const MapAtlasKitMap &kit : MAP_ATLAS_KIT_MAPS) {
        if (kit.mapId != mapId) continue;
        const MapAtlasKitRaster &r = MapAtlasKitRasterOf(kit);
        if (!r.width) return false;
        s_bench.mapRect[2] = (float)r.width * 96;
        s_bench.mapRect[3] = (float)r.height * 96;
        s_bench.player[0] = s_bench.mapRect[2] / 2;
        s_bench.player[1] = s_bench.mapRect[3] / 2;
        // Ping and hero points stay infinite until a request stores a finite one.
        s_bench.ping[0] = s_bench.ping[1] = std::numeric_limits<float>::infinity();
        for (auto &point : s_bench.heroPoints) point[0] = point[1] = std::numeric_limits<float>::infinity();
        return true;
    }
    return false;
}

// Writes the atlas files around the chosen map into a new archive at the path. It reads
// s_bench.mapId, so the arguments must have been parsed and checked before.
bool WriteArchive(const std::string &path) {
    const std::u16string wide = DemoHostWide(path.c_str());
    HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) return false;
    bool ok = true;
    const ConstMissionClientData *row = ConstMissionGetClientData(s_bench.mapId);
    // The block of 3 by 3 tiles starts one tile before the map's own, but not below 0: x = 1300
    // lies in tile 2 and starts at 1, while x = 300 lies in tile 0 and starts at 0.
    for (const auto &[id, bytes] : MapAtlasWorldFiles(
             row->world, {row->x / 512 ? row->x / 512 - 1 : 0, row->y / 512 ? row->y / 512 - 1 : 0, 3, 3})) {
        // An entry without bytes counts as a failure like a file that won't open. The loop still
        // goes on to the remaining files, and the result stays false.
        HFile file = bytes.empty() ? nullptr : FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        if (!file) {
            ok = false;
            continue;
        }
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    HandleClose(archive);
    // The caller opens the same path again for reading, so the closing has to be finished before
    // this returns.
    ExeFileWaitAllClosed();
    return ok;
}

// Rectangles are brought up to date first, since content and drawing depend on them; clearing,
// drawing and ending the frame then follow on the validated device.
void Render(HGrDevice device) {
    FrameRectUpdatePass();
    GrDeviceValidate(device);
    FrameContentUpdate(1.0f / 60);
    GrDeviceClear(device, 3, 0xFF202830);
    FrameCacheRender(1.0f / 60);
    GrDeviceEndFrame(device);
}

// One bench frame of 1/60 second: the compass gets its render message directly, then the host's
// time advances, then the picture is drawn. Script waits and drags are counted in these.
void Frame(HGrDevice device, u32 compass) {
    f32 dt = 1.0f / 60;
    FrameMsgSend(FrameFromId(compass), FRAME_MSG_RENDER, &dt, nullptr);
    HudHost::Step(dt);
    Render(device);
}

void Mouse(u32 compass, u32 msg, float x, float y) {
    FrameMouseMsg m{};
    m.x = x;
    m.y = y;
    FrameMsgSend(FrameFromId(compass), msg, &m, nullptr);
}

// Runs one script line; empty lines and lines starting with # succeed without doing anything. The
// error returns use the comma operator: the text is stored in *error and the value returned is
// false.
bool RunLine(const std::string &line, HGrDevice device, u32 compass, std::string *error) {
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') return true;
    if (verb == "key") {
        u32 flag = 0;
        if (!(words >> flag) || flag > 8) return *error = "key wants 0..8", false;
        // The flag number travels in the pointer argument itself; it is not an address.
        FrameMsgSend(FrameFromId(compass), COMPASS_MSG_FLAG_KEY, (void *)(unsigned_ptr)flag, nullptr);
    } else if (verb == "wait") {
        float seconds = 0;
        if (!(words >> seconds) || seconds < 0 || seconds > 60) return *error = "wait wants seconds", false;
        // "wait 0.5" runs about 30 frames, "wait 0" none.
        for (float t = 0; t < seconds; t += 1.0f / 60) Frame(device, compass);
    } else if (verb == "click" || verb == "drop") {
        float x, y;
        if (!(words >> x >> y)) return *error = verb + " wants X Y", false;
        if (verb == "click") {
            Mouse(compass, FRAME_MSG_MOUSE_DOWN, x, y);
            Mouse(compass, FRAME_MSG_MOUSE_UP, x, y);
        } else {
            // The message needs somewhere to put the target's answer; the bench doesn't look at
            // it.
            i32 accept = 0;
            FrameDragTargetMsg drop{x, y, 0, nullptr, &accept, 0, 0};
            FrameMsgSend(FrameFromId(compass), FRAME_MSG_DROP, &drop, nullptr);
        }
    } else if (verb == "drag") {
        float x0, y0, x1, y1;
        if (!(words >> x0 >> y0 >> x1 >> y1)) return *error = "drag wants X0 Y0 X1 Y1", false;
        Mouse(compass, FRAME_MSG_MOUSE_DOWN, x0, y0);
        // A frame runs before each move, so the button is held for a frame before the first one.
        // Dragging from x 0 to 100 moves to 10, 20 and so on up to 100; the last step lands on the
        // end point, where the release follows without another frame.
        for (int i = 1; i <= 10; ++i) {
            Frame(device, compass);
            Mouse(compass, FRAME_MSG_MOUSE_MOVE, x0 + (x1 - x0) * (float)i / 10,
                  y0 + (y1 - y0) * (float)i / 10);
        }
        Mouse(compass, FRAME_MSG_MOUSE_UP, x1, y1);
    } else if (verb == "clear") {
        FrameMsgSend(FrameFromId(compass), COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
    } else {
        return *error = "not a command: " + line, false;
    }
    return true;
}

// Exit code 2 stands for bad arguments or a bad script, 1 for a failure while setting up or
// saving.
int Usage() {
    fprintf(stderr, "usage: hudbench compass [--map MAP] [--script FILE] [--out FILE.bmp]\n");
    return 2;
}

} // namespace

// Checks the arguments and reads the whole script first, then builds a temporary atlas archive,
// starts the host and HUD over it, plays the script and optionally saves a picture. Options come
// in pairs from argv[2] on, after the mode's name.
int HudBenchCompass(int argc, char **argv) {
    const char *out = nullptr, *script = nullptr;
    for (int i = 2; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        if (!strcmp(argv[i], "--map"))
            s_bench.mapId = (u32)atoi(value);
        else if (!strcmp(argv[i], "--script"))
            script = value;
        else if (!strcmp(argv[i], "--out"))
            out = value;
        else
            return Usage();
    }
    // A negative number wraps to a huge unsigned one and is refused here too.
    if (s_bench.mapId >= MISSIONS) return Usage();
    if (!PlaceOnKitMap(s_bench.mapId)) {
        fprintf(stderr, "hudbench: map %u is not a kit map\n", s_bench.mapId);
        return 2;
    }
    std::vector<std::string> lines;
    if (script) {
        std::ifstream in(script);
        if (!in) {
            fprintf(stderr, "hudbench: cannot read %s\n", script);
            return 2;
        }
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // Line buffering lets each printed request appear as it is made, even when the output goes to
    // a file or pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    LogSinkAdd(DemoHostLogToStderr);
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char folder[] = "/tmp/hudbench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/atlas.dat";
    int result = 0;
    {
        // The inner block ends the host's life before the archive file and its folder are deleted.
        UiBenchHost host;
        host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        HGrDevice device = host.Start(WIDTH, HEIGHT);
        HArchive archive = nullptr;
        if (!WriteArchive(path)) {
            fprintf(stderr, "hudbench: cannot write the atlas\n");
            result = 1;
        } else {
            // The archive is opened and made the default with no property context current, then
            // the host's context is put back. The cleanup clears the default in the same way.
            PropContext *context = PropContextGet();
            PropContextSet(nullptr);
            const std::u16string wide = DemoHostWide(path.c_str());
            archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ, nullptr, nullptr);
            if (archive) ArchiveSetDefault(archive);
            PropContextSet(context);
        }
        if (archive) {
            PrefInit();
            HudHost hud;
            hud.Start();
            RegisterClients();
            const u32 compass =
                FrameCreate(hud.View(), 0, GM_COMPASS_CHILD_CODE, GmCompassProc, nullptr, u"Compass");
            FrameSetPosition(compass, {40, 28}, {SIDE, SIDE * GM_COMPASS_ASPECT});
            FrameUpdatePositions();
            // The first script line thus meets a compass that has already been laid out and drawn.
            for (int i = 0; i < 3; ++i) Frame(device, compass);
            std::string error;
            for (const std::string &line : lines) {
                if (!RunLine(line, device, compass, &error)) {
                    // The first bad line ends the script, and the non-zero result also suppresses
                    // the picture.
                    fprintf(stderr, "hudbench: %s\n", error.c_str());
                    result = 2;
                    break;
                }
            }
            if (out && !result) {
                // One more frame brings the effect of the last script line into the picture.
                Frame(device, compass);
                if (!ToolSaveCapture(device, out)) {
                    fprintf(stderr, "hudbench: cannot write %s\n", out);
                    result = 1;
                } else {
                    printf("picture %s\n", out);
                }
            }
            // The compass goes while the client tables are still registered, so anything it asks
            // for while being destroyed is still answered; the seams are released after the HUD
            // has stopped.
            FrameDestroy(compass);
            hud.Stop();
            g_gmViewPanelSeam.Register(nullptr);
            g_gameCharCliSeam.Register(nullptr);
            g_uiAvSeam.Register(nullptr);
            g_uiMapSeam.Register(nullptr);
            g_missionCliSeam.Register(nullptr);
            PrefTestReset();
        }
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        // The default is cleared before the handle is closed, so it doesn't outlive the archive.
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(archive);
        ExeFileWaitAllClosed();
    }
    // rmdir removes only an empty folder, so the archive file has to go first.
    unlink(path.c_str());
    rmdir(folder);
    return result;
}
