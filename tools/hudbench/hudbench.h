// hudbench's modes: one file per mode, each naming the HUD panel it opens, the stand-ins' state it starts
// from and what it does once the panel is open.
#pragma once

#include "base/core/types.h"
#include "tools/hudbench/hudfake.h"

#include <string>
#include <vector>

struct HudBenchMode {
    const char *name;                   // the command line's name of the mode
    const char *panel;                  // the bench's panel (hudhost.h)
    const char *summary;                // one line for the usage text
    void (*setup)(HudFakeState &state); // before the panel opens
    void (*opened)(u32 panelId);        // right after it opened (may be null)
    // --type TEXT: what the mode does with a typed text (null: the option is refused).
    void (*type)(u32 panelId, const std::u16string &text);
    // Each request is printed with the game clock's milliseconds ("at 1016 call ...").
    bool timed = false;
};

extern const HudBenchMode g_hudBenchChat;
extern const HudBenchMode g_hudBenchSkillBar;
extern const HudBenchMode g_hudBenchWalk;
extern const HudBenchMode g_hudBenchGold;
extern const HudBenchMode g_hudBenchStartMenu;
extern const HudBenchMode g_hudBenchWeaponBar;
extern const HudBenchMode g_hudBenchEffects;
extern const HudBenchMode g_hudBenchPanel;
extern const HudBenchMode g_hudBenchFriends;
extern const HudBenchMode g_hudBenchCommander;
// --heroes N (1 to 7): the heroes the commander mode gives the player, one commander each.
extern u32 g_hudBenchHeroes;
extern const HudBenchMode g_hudBenchAgentText;
// The agent-text mode's crowd (--agents N).
extern u32 g_hudBenchAgents;
extern const HudBenchMode g_hudBenchCinematic;
// The trade mode's script lines ("trade partner 7:1 gold=500", "trade done", ...); false with a reason.
extern const HudBenchMode g_hudBenchTrade;
bool HudBenchTrade(const std::vector<std::string> &words, std::string *error);
// The vendor mode's script lines ("vendor page 9 value=5000", "vendor press 0", ...); false with a reason.
extern const HudBenchMode g_hudBenchVendor;
bool HudBenchVendor(const std::vector<std::string> &words, std::string *error);

// The panel mode: opens a panel by its frame name under the game view (0 when the seam names none), prints
// a panel's frames (child code, shown, enabled, title and texts), and the script's party state fields.
u32 HudBenchOpenPanel(u32 view, const char *name);
void HudBenchPrintTree(u32 panel);
// The chapter the credits panels show (--chapter).
inline u32 g_hudBenchChapter = 2;
bool HudBenchPanelState(const std::string &field, const std::string &value);

// The panel mode's --world F.tgs (hudbench_world.cpp): the peers in threads and the event context whose
// property context the bench then runs in (Begin, before the world's frame system starts); the real clients
// registered over the stand-ins, a login, play and join onto the map (Join, after them); passes that let requests out
// (Pump); the script's "wait WHAT [N]" lines (Wait); the account client stopped (Leave, while the frames
// exist) and the peers and the event context ended (End, last).
struct PropContext;
bool HudBenchWorldBegin(const std::string &script, std::string *error);
PropContext *HudBenchWorldContext();
bool HudBenchWorldJoin(u32 mapId);
bool HudBenchWorldJoined();
void HudBenchWorldPump();
bool HudBenchWorldWait(const std::vector<std::string> &words, std::string *error);
void HudBenchWorldLeave();
void HudBenchWorldEnd();

// The walk mode's script lines ("walk down 173", "walk frame 16", ...); false with a reason.
bool HudBenchWalk(const std::vector<std::string> &words, std::string *error);

// Input as the keyboard brings it, for the modes: a press with modifiers and an optional character, and
// characters typed on a letter key.
void HudBenchPress(u32 key, u32 modifiers, wchar character);
void HudBenchType(const std::u16string &text);

// The map view mode (hudbench_mapview.cpp): its own arguments, its exit code.
int HudBenchMapView(int argc, char **argv);
// The world map and mission map modes (hudbench_worldmap.cpp): their own arguments, their exit code.
int HudBenchWorldMap(int argc, char **argv);
// hudbench compass (hudbench_compass.cpp).
int HudBenchCompass(int argc, char **argv);
