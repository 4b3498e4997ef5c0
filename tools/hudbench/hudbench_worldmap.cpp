// hudbench worldmap and mapwindow: the world map and the mission map alone on the software device over the
// kit's world-map art (tools/mapgen's atlas, written into an archive of its own), with the clients' answers
// made up from the kit's rows: the player stands on a kit map's point.
//   hudbench worldmap [--world N] [--dblclick MAP]   opens the world map of world N with the player on MAP's
//                     point; a double click on MAP's tag prints the travel broadcast the Game frame acts on
//                     ("UI_MSG_DISTRICT_SELECTED map=M territory=T language=L district=D") and, half a second
//                     later, the close the map asks of its parent ("close")
//   hudbench mapwindow [--map MAP] [--out FILE.bmp]  the floating mission map of a kit map (its own image when
//                     its row names one), the player in its middle; the picture written
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "tools/demohost/demohost.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"
#include "tools/mapgen/mapgenatlas.h"
#include "tools/toolcapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The picture's size in pixels. The listener frame leaves 8 on each side (624 by 464), and the
// mission map inside it leaves 80 and 60 more (464 by 344), so a change here resizes both.
constexpr u32 WIDTH = 640, HEIGHT = 480;

// What the made-up clients answer from. The procs are plain function pointers made from
// captureless lambdas, so they can't carry a state of their own and read this one object instead.
struct Bench {
    u32 mapId = MAP_ATLAS_KIT_MAPS[0].mapId;
    // Left, top, right and bottom in world units. The first two stay 0, since PlaceOnKitMap writes
    // just the far corner.
    float mapRect[4] = {0, 0, 0, 0};
    float player[2] = {0, 0};
    // 28 words of ones, that is 896 set bits. RegisterClients hands out a pointer to this storage,
    // so the vector must not be resized once the map is open.
    std::vector<u32> unlocked = std::vector<u32>(28, ~0u);
    GmContext context;
};
Bench s_bench;

// The seams are given the addresses of these tables, which therefore have static storage and
// outlast RegisterClients.
MissionCliProcs s_mission;
GameCharCliProcs s_char;
UiAvProcs s_av;
UiMapProcs s_map;
GmViewPanelProcs s_panels;

// The clients' answers: the kit map is the current game map, the player (agent 1) stands at its middle.
void RegisterClients() {
    // Each block copies the table in force at this moment, replaces a few members and registers
    // the copy. Whatever was registered earlier thus keeps answering for the other members, and
    // the order of registration decides who wins.
    s_mission = *g_missionCliSeam.Get();
    s_mission.missionCliGetMapId = [] { return s_bench.mapId; };
    // The row is read without a test: HudBenchWorldMap has already checked that mapId is below
    // MISSIONS and names a kit map.
    s_mission.missionCliGetMapWorld = [] { return ConstMissionGetClientData(s_bench.mapId)->world; };
    s_mission.missionCliGetMap = [] { return 1u; };
    s_mission.missionCliGetMapFlags = [] { return ConstMissionGetClientData(s_bench.mapId)->flags; };
    s_mission.missionCliIsObserver = [] { return 0u; };
    g_missionCliSeam.Register(&s_mission);
    s_char = *g_gameCharCliSeam.Get();
    s_char.charCliAgentGetControlled = [] { return 1u; };
    s_char.charCliGetUnlockBits = [](const u32 **words, u32 *count) {
        *words = s_bench.unlocked.data();
        *count = (u32)s_bench.unlocked.size();
    };
    g_gameCharCliSeam.Register(&s_char);
    s_av = *g_uiAvSeam.Get();
    s_av.avGetViewAgent = [] { return 1u; };
    s_av.avValidate = [](u32 agent) { return agent == 1 ? 1u : 0u; };
    // An agent other than 1 gets false and its output is left untouched, in step with avValidate,
    // which accepts agent 1 alone.
    s_av.avGetAgentPosition = [](u32 agent, f32 p[3]) {
        if (agent != 1) return false;
        p[0] = s_bench.player[0];
        p[1] = s_bench.player[1];
        p[2] = 0;
        return true;
    };
    g_uiAvSeam.Register(&s_av);
    s_map = *g_uiMapSeam.Get();
    // The size is taken from the member because r, though written as an array, is a pointer here
    // and sizeof(r) would give a pointer's size.
    s_map.mapGetRect = [](float r[4]) { memcpy(r, s_bench.mapRect, sizeof(s_bench.mapRect)); };
    g_uiMapSeam.Register(&s_map);
    s_panels = *g_gmViewPanelSeam.Get();
    s_panels.gmContextGet = [] { return &s_bench.context; };
    g_gmViewPanelSeam.Register(&s_panels);
}

// The kit map's rectangle in world units (a texel of its picture per 96) with the player in its middle.
bool PlaceOnKitMap(u32 mapId) {
    // Looks the map up among the kit maps and sets both the rectangle and the player. A picture
    // 256 texels wide gives a right edge of 24576 and a player at x 12288. A map that is not in
    // the kit, or whose picture has no width, returns false and changes nothing.
    for (const MapAtlasKitMap &kit : MAP_ATLAS_KIT_MAPS) {
        if (kit.mapId != mapId) continue;
        const MapAtlasKitRaster &r = MapAtlasKitRasterOf(kit);
        if (!r.width) return false;
        s_bench.mapRect[2] = (float)r.width * 96;
        s_bench.mapRect[3] = (float)r.height * 96;
        s_bench.player[0] = s_bench.mapRect[2] / 2;
        s_bench.player[1] = s_bench.mapRect[3] / 2;
        return true;
    }
    return false;
}

// Records the travel broadcasts and the map's close request.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Parent of the map under test, so the map's notifications arrive here. The create message
    // goes on to the default handler after registering, as do messages without a case; the handled
    // ones end with 0.
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Registers this frame for the two broadcasts that the cases below print.
        FrameRegisterMessage(hdr.frameId, UI_MSG_DISTRICT_SELECTED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_GUILD_SELECTED);
        break;
    case FRAME_MSG_NOTIFY:
        // Other notifications are swallowed without a line, so the output holds just the close.
        if (((const FrameNotifyData *)data)->notifyId == GM_MAP_WORLD_NOTIFY_CLOSE) printf("close\n");
        return 0;
    case UI_MSG_DISTRICT_SELECTED: {
        const UiMsgDistrictSelected &d = *(const UiMsgDistrictSelected *)data;
        printf("UI_MSG_DISTRICT_SELECTED map=%u territory=%d language=%d district=%d\n", d.mapId, d.territory,
               d.language, d.district);
        return 0;
    }
    case UI_MSG_GUILD_SELECTED: printf("UI_MSG_GUILD_SELECTED\n"); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Writes the atlas files for one world into a new archive at path. A file that fails does not stop
// the loop, so the archive is still closed properly, but the result is then false.
bool WriteArchive(const std::string &path, u32 world) {
    const std::u16string wide = DemoHostWide(path.c_str());
    // The caller has just made the folder, so there is no file at this path yet and the open has
    // to create it.
    HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) return false;
    bool ok = true;
    const ConstMissionClientData *row = ConstMissionGetClientData(s_bench.mapId);
    // The tile rectangle begins one tile of 512 before the player's map in each direction. With x
    // = 1300 the map lies in tile 2 and the rectangle starts at 1; with x = 300 it lies in tile 0,
    // and the test keeps the start at 0 instead of going below it.
    for (const auto &[id, bytes] : MapAtlasWorldFiles(world, {row->x / 512 ? row->x / 512 - 1 : 0,
                                                               row->y / 512 ? row->y / 512 - 1 : 0, 3, 3})) {
        // Empty bytes count as a failure just like a file that can't be opened, so both take the
        // same branch.
        HFile file = bytes.empty() ? nullptr : FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        if (!file) {
            ok = false;
            continue;
        }
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    HandleClose(archive);
    // The caller reopens this path for reading straight away, so the closes have to be finished
    // first.
    ExeFileWaitAllClosed();
    return ok;
}

// Draws one picture. Layout comes before the content update, and the clear before the cached
// frames are drawn, since a later clear would wipe them. Stepping the HUD is left to the caller.
void Render(HGrDevice device) {
    FrameRectUpdatePass();
    GrDeviceValidate(device);
    FrameContentUpdate(1.0f / 60);
    GrDeviceClear(device, 3, 0xFF202830);
    FrameCacheRender(1.0f / 60);
    GrDeviceEndFrame(device);
}

int Usage() {
    fprintf(stderr, "usage: hudbench worldmap [--world N] [--dblclick MAP]\n"
                    "       hudbench mapwindow [--map MAP] [--out FILE.bmp]\n");
    return 2;
}

} // namespace

// Runs either command; argv[1] must be present and anything but "mapwindow" is taken as the world
// map. Returns 0 on success, 1 when the run fails and 2 for arguments it can't use.
int HudBenchWorldMap(int argc, char **argv) {
    const bool window = !strcmp(argv[1], "mapwindow");
    // MISSIONS is one past the last map number and means that no click was asked for.
    u32 world = MAP_ATLAS_KIT_WORLD, click = MISSIONS;
    const char *out = nullptr;
    // Options come in pairs of name and value, hence the step of two; a name at the end without a
    // value prints the usage. Each command accepts just its own two options.
    for (int i = 2; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        if (!window && !strcmp(argv[i], "--world"))
            world = (u32)atoi(value);
        else if (!window && !strcmp(argv[i], "--dblclick"))
            click = (u32)atoi(value);
        else if (window && !strcmp(argv[i], "--map"))
            s_bench.mapId = (u32)atoi(value);
        else if (window && !strcmp(argv[i], "--out"))
            out = value;
        else
            return Usage();
    }
    // Also catches negative numbers, because -1 turned into u32 is far above each limit. MISSIONS
    // itself passes for click, being the mark for no click.
    if (world >= WORLD_MISSION_LISTS || (click != MISSIONS && click >= MISSIONS) || s_bench.mapId >= MISSIONS)
        return Usage();
    if (!PlaceOnKitMap(s_bench.mapId)) {
        fprintf(stderr, "hudbench: map %u is not a kit map\n", s_bench.mapId);
        return 2;
    }
    if (click != MISSIONS) {
        // The player stands on the clicked location's point so that its tag is in view.
        const ConstMissionClientData *target = ConstMissionGetClientData(click);
        const ConstMissionClientData *own = ConstMissionGetClientData(s_bench.mapId);
        // Atlas points become world units at 96 each. World y runs against the picture's y, hence
        // the minus: a target 10 points right of and 5 points below the player's map moves the
        // player by +960 and -480.
        s_bench.player[0] += ((float)target->x - (float)own->x) * 96;
        s_bench.player[1] -= ((float)target->y - (float)own->y) * 96;
    }
    // Line buffering makes each line appear when it happens even through a pipe. It has to be set
    // before the first output to stdout.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    LogSinkAdd(DemoHostLogToStderr);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/hudbench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/atlas.dat";
    int result = 0;
    {
        // The host lives in a block of its own so that it is gone before the folder is removed.
        UiBenchHost host;
        host.CreateContext();
        // A fixed starting time gives each run the same clock.
        TimeSetContextClock(0x1000000, 0);
        HGrDevice device = host.Start(WIDTH, HEIGHT);
        HArchive archive = nullptr;
        // The mission map needs the atlas of the world its map lies in; the world map needs the
        // one named on the command line.
        if (!WriteArchive(path, window ? ConstMissionGetClientData(s_bench.mapId)->world : world)) {
            fprintf(stderr, "hudbench: cannot write the atlas\n");
            result = 1;
        } else {
            PropContext *context = PropContextGet();
            // The archive is opened and made the default with no property context set, and the
            // context is put back afterwards. The cleanup at the end clears the default in the
            // same way.
            PropContextSet(nullptr);
            const std::u16string wide = DemoHostWide(path.c_str());
            archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ, nullptr, nullptr);
            if (archive) ArchiveSetDefault(archive);
            PropContextSet(context);
        }
        if (archive) {
            PrefInit(); // the inset's preference
            HudHost hud;
            hud.Start();
            // Comes after hud.Start() because it copies the tables then in force and lays its own
            // answers over them.
            RegisterClients();
            const u32 parent = FrameCreate(hud.View(), 0, 150, ListenerProc, nullptr, nullptr);
            FrameSetPosition(parent, {8, 8}, {WIDTH - 16, HEIGHT - 16});
            u32 frame = 0;
            if (window) {
                frame = FrameCreate(parent, 0x20, 1, GmMapWindowProc, nullptr, u"MapWindow");
                FrameSetPosition(frame, {80, 60}, {WIDTH - 176, HEIGHT - 136});
            } else {
                // The world number itself travels in the pointer argument; it is not an address.
                frame = FrameCreate(parent, GM_MAP_WORLD_STYLES, GM_MAP_WORLD_CHILD_CODE, GmMapWorldProc,
                                    (void *)(unsigned_ptr)world, nullptr);
            }
            FrameUpdatePositions();
            for (int i = 0; i < 3; ++i) {
                if (window) {
                    f32 dt = 1.0f / 60;
                    // The mission map is sent its render message directly here, before each of the
                    // three steps.
                    FrameMsgSend(FrameFromId(frame), FRAME_MSG_RENDER, &dt, nullptr);
                }
                HudHost::Step(1.0f / 60);
                Render(device);
            }
            if (click != MISSIONS) {
                // A tag's child code is the first tag's code plus the map number. A result of 0
                // means there is no such child, which is reported as a failure below.
                const u32 tag = window ? 0 : FrameGetChild(frame, GM_MAP_WORLD_TAG_FIRST + click);
                const u32 icon = tag ? FrameGetChild(tag, 0) : 0;
                if (!icon) {
                    fprintf(stderr, "hudbench: map %u has no tag in view\n", click);
                    result = 1;
                } else {
                    FrameMouseMsg m{};
                    m.doubleClick = 1;
                    // The message goes straight to the tag's icon, so no screen position has to be
                    // worked out.
                    FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, &m, nullptr);
                    // 40 steps of a sixtieth make about 0.67 seconds, enough for the close that
                    // follows the travel broadcast after half a second.
                    for (int i = 0; i < 40; ++i) HudHost::Step(1.0f / 60);
                }
            }
            if (out) {
                // Drawn once more so that the capture holds the state after the last step.
                Render(device);
                if (!ToolSaveCapture(device, out)) {
                    fprintf(stderr, "hudbench: cannot write %s\n", out);
                    result = 1;
                } else {
                    printf("picture %s\n", out);
                }
            }
            FrameDestroy(parent);
            hud.Stop();
            // RegisterClients put a table of this file into this seam, and HudFake::Unregister
            // does not reset it as it does the other four.
            g_gmViewPanelSeam.Register(nullptr);
            PrefTestReset();
        }
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        // The default is withdrawn before the archive behind it is closed.
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(archive);
        // The file must be closed before it is unlinked, and unlinked before rmdir, which takes
        // empty folders only.
        ExeFileWaitAllClosed();
    }
    unlink(path.c_str());
    rmdir(folder);
    return result;
}
