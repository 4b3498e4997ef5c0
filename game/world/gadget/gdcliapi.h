// The gadget client: the kinds of interactive map objects (levers, gates, chests, catapults) that the game
// server defines for the current game, a small record per gadget agent (agent definition 2), and the server's
// gadget messages passed on to the agent view, the map's props and the interface. Property-context slot 14.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/gr/grtex.h"

constexpr u32 TN_AGENTDEF_GADGET = 2;
constexpr u32 TN_AGENTDEF_GADGET_3 = 3; // agents of no client record
// Gadget ids are below this; definitions of larger ids are refused.
constexpr u32 GADGET_ID_LIMIT = 65536;
constexpr u32 GADGET_FLAG_NO_VIEW = 1; // the gadget has no agent view
constexpr u32 GADGET_NAME_CHARS = 32;
// Animation indexes of the prop messages are below this.
constexpr u32 GADGET_PROP_ANIMATIONS = 26;

struct GadgetCliEntry {
    u32 modelFileId; // archive file id
    u32 flags;       // GADGET_FLAG_*
    u32 scale;       // percent in the low byte; 100 unscaled
    wchar *name;     // null until given
};

// Registration: the gadget message handlers of the game channel.
void GadgetCliRegister();
// The entry of a defined gadget kind (id below the table's count, asserted); the agent view reads its
// model, flags and scale.
const GadgetCliEntry *GadgetCliGetEntry(u32 gadgetId);
u32 GadgetCliGetEntryCount();
// The agent's own name, else its kind's name; null when neither is given. The agent must be a gadget.
const wchar *GadgetCliGetName(u32 agent);
// The team colouring the map uses for props: the party colour of the team (or its guild tabard when flag is
// set and the party has one) onto the texture.
void GadgetCliColorTeamTexture(HGrTexture texture, u32 teamToken, u32 flag);
// The same colouring in the form the map calls a prop's texture procedure: (texture, the procedure's
// parameter, which is the team token, and whether the texture is blit slot 2, which takes the tabard). The
// map calls it whenever it rebuilds the prop's texture, so a team the current game no longer has (or no game
// map) leaves the texture as it is.
void GadgetCliColorPropTexture(HGrTexture texture, u32 teamToken, bool slot2);

// ---- Calls into modules above or beside the clients, each registered whole by its module.
struct ConstColorShift;
struct MissionTeamTabard;
using GadgetTeamTextureProc = void (*)(HGrTexture texture, u32 teamToken, u32 flag);

// The map's props (engine/map/props). A prop is found by its 16-bit key; an unknown key is ignored by the
// map. Defaults: the current map's front ends (nothing without a map); the team colouring goes to the map in
// its map form (GadgetCliColorPropTexture), the only texture procedure the gadgets hand over.
struct GadgetMapProcs {
    void (*mapPlayPropSequence)(u32 propKey, u32 sequenceId, u32 playFlags);
    void (*mapSetPropColorAdjust)(u32 propKey, const ConstColorShift *shift);
    void (*mapRestorePropTexture)(u32 propKey, u32 blit);
    void (*mapSetPropTextureProc)(u32 propKey, u32 flag, GadgetTeamTextureProc proc);
    void (*mapSetPropPathPlane)(u32 propKey, u32 plane, u32 open);
    void (*mapSetSightPlacementState)(u32 propKey, u32 state);
};
extern TSeam<GadgetMapProcs> g_gadgetMapSeam;

// The agent view's gadget views (game/agentview). Defaults: nothing (there are no views).
struct GadgetAvProcs {
    void (*avGadgetCreate)(u32 agent, u32 gadgetId);
    void (*avGadgetDestroy)(u32 agent);
    void (*avGadgetLaunch)(u32 agent);
    void (*avGadgetSetColor)(u32 agent, u32 color);
    void (*avGadgetSetTeam)(u32 agent, u32 teamToken);
    void (*avGadgetOpen)(u32 agent, u32 flags);
    void (*avGadgetClose)(u32 agent, u32 flags);
    void (*avGadgetSetMarked)(u32 agent, u32 marked);
};
extern TSeam<GadgetAvProcs> g_gadgetAvSeam;

// The composites (game/composite): a guild tabard painted onto a texture in a colour. Default: nothing.
struct GadgetCompositeProcs {
    void (*compositePaintTabard)(HGrTexture texture, const MissionTeamTabard *tabard, u32 color);
};
extern TSeam<GadgetCompositeProcs> g_gadgetCompositeSeam;
