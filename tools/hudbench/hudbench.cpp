// hudbench: one HUD panel on the software device, headless, in the HUD bench's stand-in of the game view
// with recording stand-ins of every module the HUD calls; driven by a script on a test clock.
//   hudbench MODE [--script FILE] [--out FILE.bmp] [--type TEXT] [--size WxH] [--texts ids|kit] [--art FILE]
//   hudbench commander [--heroes N] ...      N heroes' commanders (1 to 7)
//   hudbench agenttext [--agents N] [--out FILE.bmp]  name tags over a crowd placed by the overlap avoidance
//                             (hudbench_agenttext.cpp)
//   hudbench panel NAME [--tree 1] [options]   a game-view panel by frame name ("Party", "PartyBattle",
//                             "DlgRedirect"); --tree 1 prints its frames after the script
//   hudbench deck|npc|--perf|tourn|book [options]   the skills window, the NPC window, the performance line,
//                             the tournament window, the page-turning book (their panels by frame name)
//   hudbench mapview [--world N] [--ticks N] [--out FILE.bmp]   the world map view panned across a world,
//                             its chunk loads and evictions (hudbench_mapview.cpp)
//   hudbench worldmap [--world N] [--dblclick MAP]   the world map; a double click on a tag prints the travel
//                             broadcast (hudbench_worldmap.cpp)
//   hudbench mapwindow [--map MAP] [--out FILE.bmp]  the floating mission map of a kit map
//   hudbench compass [--map MAP] [--script FILE] [--out FILE.bmp]  the compass over a kit map; prints the
//                             flag, ping and drawing requests (hudbench_compass.cpp)
//   hudbench panel NAME --world F.tgs [options]   the panel on the real clients joined to tnpeer_game running
//                             F.tgs (hudbench_world.cpp)
//   hudbench --check-facade    lists the facade's members that no module answers yet
//   hudbench --list            lists the modes and the UI messages a script can send
// Texts: by default every text id N decodes as "{N|...}" with its parameters; --texts kit uses the sample
// content's English wording. Art and forms are the sample content's (tools/uicontent); --art takes the art
// archive "uicontent --archive FILE" wrote instead of writing one.
// Script lines (# starts a comment):
//   state FIELD=VALUE ...     the stand-ins' state: map=outpost|game|none mapid=N controlled=A observer=0|1
//                             gm=0|1 unrestricted=0|1 hero=A live=A targetable=A manual=A auto=A
//                             copies=SKILL:N unlocked=SKILL hotkey=A:H:SKILL[:COPY] recharge=A:H:MS
//                             player=ID:NAME:AGENT template=CODE:TYPE censor=WORD suppress=WORD
//                             suppressing=0|1 deck=A friend=CATEGORY:STATUS:NAME[:CHARACTER] (an entry of the
//                             friend list, announced as added)
//                             (panel mode) partyid=N leader=0|1 me=PLAYER members=ID,ID maptype=N mapflags=N
//                             locked=0|1 hardmode=N battle=ID:TYPE henchman=AGENT row=MIN:MAX:PLAYERS
//                             listing=ID:CATEGORY:SIZE:LANGUAGE own=ID henchmen=AGENT,AGENT
//                             herodata=HERO:PROFESSION tournament=ID:INSTANCES:ROUND
//                             tournparty=NAME:OPPONENT featlist=FEAT:TYPE:RANKS bag=SLOT:BAGITEM:ITEM,ITEM
//                             scores=COLUMNMASK:SLICES (the match's score history); the state lines a panel
//                             script starts with are set before the panel opens
//   msg NAME FIELD=VALUE ...  a UI message to the panels (hudbench --list names them)
//   type TEXT                 characters to the key focus
//   key CODE [shift|ctrl|alt] [char=C]   a key press, with the character it types
//   click PATH                a click on the middle of a frame: the panel, or the panel's child codes
//                             after slashes ("chat/0", "skillbar/3"); a first name that is no panel names
//                             a frame below the root (a dialog the world's game view opened)
//   drag PATH PATH            a drag with button 0 from one frame to another
//   drag PATH PATH hold SECONDS PATH   held over the second frame for SECONDS, then dropped on the third
//   dbldrag PATH PATH         a drag whose press is a double click's second (a targeted use's drag)
//   tick SECONDS              the test clock
//   out FILE.bmp              the picture now
//   tree                      (panel mode) the panel's frames now, as --tree 1 prints them at the end
//   wait WHAT [N]             (--world) until the clients have it: peer ID [N] (the peer received N of the
//                             message, printed "peer ID VALUES"), party N (players), henchmen N,
//                             invites-sent N, items N (exactly, carried), quests N (exactly), at ITEM BAG
//                             SLOT (the item lies in that slot of the bag in that bag slot), frame NAME
//                             [gone] (a frame of that name below the root, or none), controlled (the
//                             player's character given), games N (observable), observer. With --world the state
//                             lines at the start run before the join (mapid=N: the map the game server puts
//                             the player on), the wait lines after them before the panel opens
//   walk ...                  the walk mode's input (hudbench_walk.cpp)
//   vendor ...                the vendor mode's services and answers (hudbench_vendor.cpp)
// Output, one line each: "call ..." for every request the panel made of a module ("at MS call ..." in the
// walk mode), and what the panel told the game view ("url ...", "vote ...", "templates ...", ...). Log lines
// go to standard error.
#include "tools/hudbench/hudbench.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"
#include "game/const/consttext.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmclient.h"
#include "tools/demohost/demohost.h"
#include "tools/hudbench/hudhost.h"
#include "tools/memtext.h"
#include "tools/toolcapture.h"
#include "tools/uicontent/uicontent.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

const HudBenchMode *const s_modes[] = {&g_hudBenchChat, &g_hudBenchSkillBar, &g_hudBenchWalk, &g_hudBenchGold,
                                       &g_hudBenchWeaponBar, &g_hudBenchEffects, &g_hudBenchStartMenu, &g_hudBenchPanel,
                                       &g_hudBenchFriends, &g_hudBenchCommander, &g_hudBenchAgentText,
                                       &g_hudBenchCinematic, &g_hudBenchTrade, &g_hudBenchVendor};

struct Options {
    const HudBenchMode *mode = nullptr;
    const char *script = nullptr, *out = nullptr, *type = nullptr, *art = nullptr, *panel = nullptr;
    const char *world = nullptr; // panel mode: a tnpeer_game script the real clients join
    bool tree = false;
    u32 width = 1024, height = 768;
    bool kitTexts = false;
} s_options;

// ---- Texts: string files served from memory.

constexpr u32 STRINGS_PER_FILE = UI_CONTENT_STRINGS_PER_FILE;
constexpr u32 ID_FILES = 128; // ids below 131072

MemTextFiles s_files;

// The file of one block of ids, each text "{N|...}" with every parameter placeholder.
std::vector<u8> IdFile(u32 block) {
    std::vector<u8> bytes;
    for (u32 i = 0; i < STRINGS_PER_FILE; ++i) {
        const std::string text = "{" + std::to_string(block * STRINGS_PER_FILE + i) +
                                 "|%num1%|%num2%|%num3%|%str1%|%str2%|%str3%}";
        MemTextPutRecord(&bytes, std::u16string(text.begin(), text.end()));
    }
    return bytes;
}

// Id mode: "idN" names block N.
bool MakeIdFile(const wchar *name, std::vector<u8> *bytes) {
    if (s_options.kitTexts || name[0] != u'i' || name[1] != u'd') return false;
    u32 block = 0;
    for (const wchar *c = name + 2; *c; ++c) block = block * 10 + (u32)(*c - u'0');
    *bytes = IdFile(block);
    return true;
}

void StartTexts() {
    s_files.make = MakeIdFile;
    MemTextInstall(&s_files);
    TextSetDownloadProc([](u32) {}, STRINGS_PER_FILE);
    std::vector<std::u16string> names;
    if (s_options.kitTexts) {
        for (auto &[fileId, bytes] : UiContentStringFiles()) {
            wchar path[3];
            MakeArchiveFilePath(fileId, path);
            s_files.files[path] = bytes;
        }
        const ConstFileId *const *ids = ConstTextGetFileIds(0);
        for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
            wchar path[3];
            MakeArchiveFilePath(ids[i] ? ids[i]->fileId : 0, path);
            names.push_back(path);
        }
    } else {
        for (u32 i = 0; i < ID_FILES; ++i) {
            const std::string name = "id" + std::to_string(i);
            names.push_back(std::u16string(name.begin(), name.end()));
        }
    }
    std::vector<const wchar *> pointers;
    for (const std::u16string &name : names) pointers.push_back(name.c_str());
    TextSetLanguageFiles(0, (u32)pointers.size(), pointers.data());
    TextSetLanguage(0);
}

// ---- The world: device, frame system, controls, art, forms, texts, preferences.

UiBenchHost *s_world;
HGrDevice s_device;
HArchive s_archive;
std::string s_folder;
HudHost s_host;
u32 s_panel; // the panel mode's panel

void TextStyle(u32 style, const wchar *name) {
    const u32 extents[2] = {8, 14};
    FrameFontDefine(0, 0, style, 0, extents, 0, nullptr, nullptr);
    const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    FrameTextStyleSet(style, style, 0, white, name);
}

bool StartWorld() {
    char folder[] = "/tmp/hudbench-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "hudbench: no temporary folder\n");
        return false;
    }
    s_folder = folder;
    // The art archive: one uicontent --archive wrote, else one written now (a copy either way, as an
    // archive is opened by one process at a time).
    std::string error;
    if (s_options.art) {
        std::ifstream in(s_options.art, std::ios::binary);
        std::ofstream out(s_folder + "/art.dat", std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) {
            fprintf(stderr, "hudbench: cannot copy %s\n", s_options.art);
            return false;
        }
    } else if (!UiContentWriteArtArchive(s_folder + "/art.dat", &error)) {
        fprintf(stderr, "hudbench: %s\n", error.c_str());
        return false;
    }
    const std::vector<u8> forms = UiContentFormFile();
    std::ofstream(s_folder + "/forms.txt", std::ios::binary)
        .write((const char *)forms.data(), (std::streamsize)forms.size());

    s_world = new UiBenchHost;
    if (PropContext *joined = HudBenchWorldContext()) {
        s_world->AdoptContext(joined); // its clock is the event loop's
    } else {
        s_world->CreateContext();
        TimeSetContextClock(0x1000000, 0);
    }
    StartTexts();
    s_device = s_world->Start(s_options.width, s_options.height);
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    const std::u16string archivePath = DemoHostWide((s_folder + "/art.dat").c_str());
    // The account client of --world keeps what it remembers in the default archive (a copy of its own).
    s_archive =
        ArchiveOpen(archivePath.c_str(), s_options.world ? FILE_OPEN_READ | FILE_OPEN_WRITE : FILE_OPEN_READ,
                    nullptr, nullptr);
    if (s_archive) ArchiveSetDefault(s_archive);
    PropContextSet(context);
    if (!s_archive) {
        fprintf(stderr, "hudbench: cannot open the art archive\n");
        return false;
    }
    for (const auto &[style, name] :
         {std::pair<u32, const wchar *>{0, u"normal"}, {3, u"label"}, {8, u"text"}})
        TextStyle(style, name);
    FrameFormRegisterPart();
    const std::u16string formPath = DemoHostWide((s_folder + "/forms.txt").c_str());
    FrameLoadFormFile(formPath.c_str());
    PrefInit();
    return true;
}

void StopWorld() {
    delete s_world;
    s_world = nullptr;
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(nullptr);
    PropContextSet(context);
    HandleCloseSafe(s_archive);
    ExeFileWaitAllClosed();
    MemTextUninstall();
    if (!s_folder.empty()) {
        unlink((s_folder + "/art.dat").c_str());
        unlink((s_folder + "/forms.txt").c_str());
        rmdir(s_folder.c_str());
    }
}

void Render() {
    FrameRectUpdatePass();
    GrDeviceValidate(s_device);
    FrameContentUpdate(1.0f / 60);
    GrDeviceClear(s_device, 3, 0xFF202830);
    FrameCacheRender(1.0f / 60);
    GrDeviceEndFrame(s_device);
}

bool Capture(const std::string &path) {
    for (int i = 0; i < 3; ++i) {
        HudHost::Tick(1.0f / 60);
        Render();
    }
    if (!ToolSaveCapture(s_device, path.c_str())) {
        fprintf(stderr, "hudbench: cannot write %s\n", path.c_str());
        return false;
    }
    printf("picture %s\n", path.c_str());
    return true;
}

// ---- Output.

void Flush() {
    for (const std::string &call : HudFake::Take()) {
        if (s_options.mode && s_options.mode->timed)
            printf("at %u call %s\n", TimeGetMs(), call.c_str());
        else
            printf("call %s\n", call.c_str());
    }
    for (const std::string &heard : s_host.Heard()) printf("%s\n", heard.c_str());
    s_host.Heard().clear();
    fflush(stdout);
}

// ---- Script.

std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

bool ToNumber(const std::string &text, u32 *value) {
    char *end = nullptr;
    const unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end || v > 0xFFFFFFFFull) return false;
    *value = (u32)v;
    return true;
}

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

bool SetState(const std::string &field, const std::string &value) {
    HudFakeState &s = HudFake::State();
    const std::vector<std::string> parts = Split(value, ':');
    std::vector<u32> numbers;
    for (const std::string &part : parts) {
        u32 n = 0;
        numbers.push_back(ToNumber(part, &n) ? n : 0);
    }
    u32 n = numbers.empty() ? 0 : numbers[0];
    if (field == "map") {
        if (value == "outpost")
            s.mapKind = MISSION_MAP_OUTPOST;
        else if (value == "game")
            s.mapKind = MISSION_MAP_GAME;
        else if (value == "none")
            s.mapKind = MISSION_MAPS;
        else
            return false;
    } else if (field == "mapid")
        s.mapId = n;
    else if (field == "controlled")
        s.controlled = n;
    else if (field == "observer")
        s.observer = n;
    else if (field == "gm")
        s.gameMaster = n;
    else if (field == "unrestricted")
        s.chatUnrestricted = n;
    else if (field == "hero")
        s.heroes.insert(n);
    else if (field == "live")
        s.liveAgents.insert(n);
    else if (field == "targetable")
        s.targetable.insert(n);
    else if (field == "manual")
        s.manualTarget = n;
    else if (field == "auto")
        s.autoTarget = n;
    else if (field == "unlocked")
        s.unlockedSkills.insert(n);
    else if (field == "censor")
        s.censored.push_back(Wide(value));
    else if (field == "suppress")
        s.suppressed.push_back(Wide(value));
    else if (field == "suppressing")
        HudHost::s_suppressing = (i32)n;
    else if (field == "deck")
        HudHost::s_deckAgent = n;
    else if (field == "copies" && numbers.size() == 2)
        s.copies[numbers[0]] = numbers[1];
    else if (field == "hotkey" && numbers.size() >= 3) {
        HudFakeHotkey &h = HudFake::Hotkey(numbers[0], numbers[1]);
        h.skillId = numbers[2];
        h.copy = numbers.size() > 3 ? numbers[3] : 0;
    } else if (field == "recharge" && numbers.size() == 3)
        HudFake::Hotkey(numbers[0], numbers[1]).rechargeMs = numbers[2];
    else if (field == "player" && parts.size() == 3) {
        s.players[numbers[0]] = Wide(parts[1]);
        s.playerAgents[numbers[0]] = numbers[2];
    } else if (field == "template" && parts.size() == 2)
        s.templateCodes[Wide(parts[0])] = numbers[1];
    else if (field == "friend" && parts.size() >= 3 && numbers[0] < 5)
        HudFake::FriendAdded(numbers[0], numbers[1], Wide(parts[2]), parts.size() > 3 ? Wide(parts[3]) : u"");
    else if (s_options.panel)
        return HudBenchPanelState(field, value);
    else
        return false;
    return true;
}

// A frame by path: the panel, then child codes.
u32 Path(const std::string &path) {
    const std::vector<std::string> parts = Split(path, '/');
    if (parts.empty()) return 0;
    u32 frame = s_options.panel && parts[0] == s_options.panel ? s_panel : s_host.Panel(parts[0]);
    // Else a frame of that name below the root (a dialog the world's game view opened).
    if (!frame) frame = FrameGetChildByName(FrameGetRootId(), Wide(parts[0]).c_str());
    for (size_t i = 1; i < parts.size() && frame; ++i) {
        u32 code = 0;
        frame = ToNumber(parts[i], &code) ? FrameGetChild(frame, code) : 0;
    }
    return frame;
}

FrameVec2 Centre(u32 frame) {
    const FrameRect r = FrameGetFrameRect(frame);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

void Mouse(void (*send)(const FrameMouseEvent &), u32 button, FrameVec2 at, u32 buttons,
           u32 doubleClick = 0) {
    const FrameVec2 screen = FrameGetScreenSize();
    send(FrameMouseEvent{button, doubleClick, at.x / screen.x, at.y / screen.y, buttons, 0});
}

bool Command(const std::string &line, std::string *error) {
    std::stringstream in(line);
    std::string verb;
    in >> verb;
    if (verb.empty() || verb[0] == '#') return true;
    std::string rest;
    std::getline(in, rest);
    const size_t start = rest.find_first_not_of(' ');
    rest = start == std::string::npos ? std::string() : rest.substr(start);
    const std::vector<std::string> words = Split(rest, ' ');
    if (verb == "state") {
        for (const std::string &word : words) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos || !SetState(word.substr(0, eq), word.substr(eq + 1))) {
                *error = "bad state: " + word;
                return false;
            }
        }
        return true;
    }
    if (verb == "msg") return HudHost::Inject(rest, error);
    if (verb == "type") {
        HudBenchType(Wide(rest));
        return true;
    }
    if (verb == "key" && !words.empty()) {
        u32 key = 0, modifiers = 0;
        wchar character = 0;
        if (!ToNumber(words[0], &key)) {
            *error = "bad key: " + words[0];
            return false;
        }
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "shift") {
                modifiers |= FRAME_MODIFIER_SHIFT;
            } else if (words[i] == "ctrl") {
                modifiers |= FRAME_MODIFIER_CTRL;
            } else if (words[i] == "alt") {
                modifiers |= FRAME_MODIFIER_ALT;
            } else if (words[i].size() == 6 && words[i].rfind("char=", 0) == 0) {
                character = (wchar)(u8)words[i][5];
            } else {
                *error = "bad key word: " + words[i];
                return false;
            }
        }
        HudBenchPress(key, modifiers, character);
        return true;
    }
    if (verb == "click" || verb == "drag" || verb == "dbldrag") {
        // drag FROM TO, or drag FROM OVER hold SECONDS TO: held over OVER for SECONDS of the test clock
        // (what the hover opens is there to be named by TO), then dropped on TO. dbldrag presses as the
        // second press of a double click.
        const bool dbl = verb == "dbldrag";
        const bool hold = verb == "drag" && words.size() == 5 && words[2] == "hold";
        if ((verb == "drag" && words.size() != 2 && !hold) || (dbl && words.size() != 2)) {
            *error = "bad drag: FROM TO or FROM OVER hold SECONDS TO";
            return false;
        }
        const u32 from = words.empty() ? 0 : Path(words[0]);
        u32 to = verb != "click" ? Path(words[1]) : from;
        if (!from || !to) {
            *error = "no frame at " + rest;
            return false;
        }
        FrameRectUpdatePass();
        Mouse(FrameMouseOnMove, 5, Centre(from), 0);
        Mouse(FrameMouseOnDown, 0, Centre(from), 1, dbl ? 1 : 0);
        Mouse(FrameMouseOnMove, 5, Centre(to), 1);
        // A drag starts on the first move away from the press; the second finds the frame below it.
        if (verb != "click") {
            FrameRectUpdatePass();
            Mouse(FrameMouseOnMove, 5, Centre(to), 1);
        }
        if (hold) {
            HudHost::Tick(strtof(words[3].c_str(), nullptr));
            FrameUpdatePositions();
            if (!(to = Path(words[4]))) {
                *error = "no frame at " + words[4] + " after the hold";
                Mouse(FrameMouseOnUp, 0, Centre(from), 0);
                return false;
            }
            Mouse(FrameMouseOnMove, 5, Centre(to), 1);
            FrameRectUpdatePass();
            Mouse(FrameMouseOnMove, 5, Centre(to), 1);
        }
        Mouse(FrameMouseOnUp, 0, Centre(to), 0);
        return true;
    }
    if (verb == "walk" && s_options.mode == &g_hudBenchWalk) return HudBenchWalk(words, error);
    if (verb == "trade" && s_options.mode == &g_hudBenchTrade) return HudBenchTrade(words, error);
    if (verb == "vendor" && s_options.mode == &g_hudBenchVendor) return HudBenchVendor(words, error);
    if (verb == "tick" && words.size() == 1) {
        HudHost::Tick(strtof(words[0].c_str(), nullptr));
        return true;
    }
    if (verb == "out" && words.size() == 1) return Capture(words[0]);
    if (verb == "tree" && words.empty() && s_panel) {
        HudBenchPrintTree(s_panel);
        return true;
    }
    if (verb == "wait" && s_options.world) return HudBenchWorldWait(words, error);
    *error = "not a command: " + line;
    return false;
}

// Runs the script's lines from line `from` on; with `leadingState` only the state lines it starts with (the
// panel mode sets them before the panel opens, as its body is chosen at creation), counted in *done.
int RunScript(const char *path, u32 from = 0, bool leadingState = false, u32 *done = nullptr) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "hudbench: cannot read %s\n", path);
        return 1;
    }
    std::string line;
    u32 number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number <= from) continue;
        if (leadingState) {
            // --world: the state lines before the join, then its wait lines.
            const bool joined = HudBenchWorldContext() && HudBenchWorldJoined();
            const size_t first = line.find_first_not_of(' ');
            const bool comment = s_options.world && (first == std::string::npos || line[first] == '#');
            if (!comment && line.rfind(joined ? "wait " : "state ", 0) != 0) return 0;
            if (done) *done = number;
        }
        std::string error;
        if (!Command(line, &error)) {
            fprintf(stderr, "hudbench: %s:%u: %s\n", path, number, error.c_str());
            return 1;
        }
        if (s_options.world) HudBenchWorldPump();
        HudHost::Tick(0);
        Flush();
    }
    return 0;
}

// Ends what Run started, in order: the account client while the frames exist, the frames and the world,
// then the peers and the event loop.
int Stop(int result) {
    HudBenchWorldLeave();
    s_host.Stop();
    StopWorld();
    HudBenchWorldEnd();
    return result;
}

int Run() {
    if (s_options.world) {
        std::string error;
        if (!HudBenchWorldBegin(s_options.world, &error)) {
            fprintf(stderr, "hudbench: %s\n", error.c_str());
            HudBenchWorldEnd();
            return 1;
        }
    }
    if (!StartWorld()) {
        StopWorld();
        HudBenchWorldEnd();
        return 1;
    }
    s_host.Start();
    s_options.mode->setup(HudFake::State());
    u32 stateLines = 0;
    if (s_options.panel && s_options.script && RunScript(s_options.script, 0, true, &stateLines))
        return Stop(1);
    if (s_options.world) {
        // The state lines have named the map (mapid=N) the game server puts the player on; its wait lines
        // follow the join.
        if (!HudBenchWorldJoin(HudFake::State().mapId)) return Stop(1);
        if (s_options.script && RunScript(s_options.script, stateLines, true, &stateLines)) return Stop(1);
    }
    if (s_options.panel) {
        s_panel = HudBenchOpenPanel(s_host.View(), s_options.panel);
        if (!s_panel) {
            fprintf(stderr, "hudbench: no panel named %s\n", s_options.panel);
            return Stop(1);
        }
    }
    const u32 panel = s_options.panel ? s_panel : s_host.Open(s_options.mode->panel);
    if (s_options.mode->opened) s_options.mode->opened(panel);
    HudHost::Tick(0);
    Flush();
    int result = 0;
    if (s_options.type) {
        s_options.mode->type(panel, Wide(s_options.type));
        HudHost::Tick(0);
        Flush();
    }
    if (s_options.script) result = RunScript(s_options.script, stateLines);
    if (!result && s_options.out && !Capture(s_options.out)) result = 1;
    Flush();
    if (!result && s_options.tree) HudBenchPrintTree(panel);
    return Stop(result);
}

// The facade's members no module answers: with nothing registered, every member whose table is at its
// defaults (the modules that exist register theirs before this runs).
int CheckFacade() {
    const std::vector<std::string> open = HudFake::MembersAtDefaults();
    for (const std::string &member : open) printf("%s\n", member.c_str());
    printf("%zu of %zu members at their defaults\n", open.size(), HudFake::Members().size());
    return 0;
}

int Usage() {
    fprintf(stderr, "usage: hudbench MODE [--script FILE] [--out FILE.bmp] [--type TEXT] [--size WxH] "
                    "[--texts ids|kit] [--art FILE]\n       hudbench mapview [--world N] [--ticks N] [--out FILE.bmp]\n"
                    "       hudbench worldmap [--world N] [--dblclick MAP]\n"
                    "       hudbench mapwindow [--map MAP] [--out FILE.bmp]\n"
                    "       hudbench compass [--map MAP] [--script FILE] [--out FILE.bmp]\n"
                    "       hudbench deck | npc | --perf | tourn | book [--script FILE] [--out FILE.bmp] (panel\n"
                    "         DeckBuilder, NPCInteract, Perf, AutoTourn, Book)\n"
                    "       hudbench --check-facade | --list\nmodes:\n");
    for (const HudBenchMode *mode : s_modes) fprintf(stderr, "  %-9s %s\n", mode->name, mode->summary);
    return 2;
}

} // namespace

void HudBenchPress(u32 key, u32 modifiers, wchar character) {
    FrameKeyOnDown(key, 0, modifiers);
    if (character) FrameKeyOnChar(FrameCharMsg{character, 0, modifiers});
    FrameKeyOnUp(key, 0, modifiers);
}

void HudBenchType(const std::u16string &text) {
    for (char16_t c : text) HudBenchPress(65, 0, c); // a letter key the edits do not act on
}

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    if (!strcmp(argv[1], "--check-facade")) return CheckFacade();
    if (!strcmp(argv[1], "mapview")) return HudBenchMapView(argc, argv);
    if (!strcmp(argv[1], "worldmap") || !strcmp(argv[1], "mapwindow")) return HudBenchWorldMap(argc, argv);
    if (!strcmp(argv[1], "compass")) return HudBenchCompass(argc, argv);
    if (!strcmp(argv[1], "--list")) {
        for (const HudBenchMode *mode : s_modes) printf("mode %s\n", mode->name);
        std::vector<std::string> messages;
        HudHost::ListMessages(&messages);
        for (const std::string &name : messages) printf("msg %s\n", name.c_str());
        return 0;
    }
    // The windows with a word of their own open as their panels do: the skills window, the NPC window, the
    // performance line, the tournament window and the page-turning book.
    const struct {
        const char *word, *panel;
    } panelWords[] = {{"deck", "DeckBuilder"}, {"npc", "NPCInteract"}, {"--perf", "Perf"}, {"tourn", "AutoTourn"},
                      {"book", "Book"}};
    int first = 2;
    for (const auto &word : panelWords)
        if (!strcmp(argv[1], word.word)) {
            s_options.mode = &g_hudBenchPanel;
            s_options.panel = word.panel;
        }
    for (const HudBenchMode *mode : s_modes)
        if (!strcmp(argv[1], mode->name)) s_options.mode = mode;
    if (!s_options.mode) return Usage();
    if (s_options.mode == &g_hudBenchPanel && !s_options.panel) {
        if (argc < 3) return Usage();
        s_options.panel = argv[2];
        first = 3;
    }
    // Options come in pairs: a name and its value.
    for (int i = first; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        if (!strcmp(argv[i], "--script"))
            s_options.script = value;
        else if (!strcmp(argv[i], "--art"))
            s_options.art = value;
        else if (!strcmp(argv[i], "--tree") && s_options.panel)
            s_options.tree = strcmp(value, "0") != 0;
        else if (!strcmp(argv[i], "--world") && s_options.panel)
            s_options.world = value;
        else if (!strcmp(argv[i], "--chapter") && s_options.panel)
            g_hudBenchChapter = (u32)strtoul(value, nullptr, 0);
        else if (!strcmp(argv[i], "--out"))
            s_options.out = value;
        else if (!strcmp(argv[i], "--heroes") && s_options.mode == &g_hudBenchCommander) {
            if (sscanf(value, "%u", &g_hudBenchHeroes) != 1 || g_hudBenchHeroes < 1 || g_hudBenchHeroes > 7)
                return Usage();
        }
        else if (!strcmp(argv[i], "--agents") && s_options.mode == &g_hudBenchAgentText) {
            char *end = nullptr;
            const unsigned long n = strtoul(value, &end, 10);
            if (!*value || *end || n > 500) return Usage();
            g_hudBenchAgents = (u32)n;
        }
        else if (!strcmp(argv[i], "--type") && s_options.mode->type)
            s_options.type = value;
        else if (!strcmp(argv[i], "--texts") && (!strcmp(value, "ids") || !strcmp(value, "kit")))
            s_options.kitTexts = !strcmp(value, "kit");
        else if (!strcmp(argv[i], "--size")) {
            if (sscanf(value, "%ux%u", &s_options.width, &s_options.height) != 2 || s_options.width < 200 ||
                s_options.height < 200 || s_options.width > 4096 || s_options.height > 4096)
                return Usage();
        } else
            return Usage();
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    LogSinkAdd(DemoHostLogToStderr);
    return Run();
}
