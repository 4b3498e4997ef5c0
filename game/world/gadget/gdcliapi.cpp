// The gadget client's context (slot 14), its table of gadget kinds and the gadget message handlers.
#include "game/world/gadget/gdcliapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathmap.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/world/gadget/gdcliint.h"
#include "net/msg/msggamerecv.h"

#include <cstring>
#include <new>

namespace {

// The map's prop calls, on the current map; without one (between maps) nothing happens.
void MapSequence(u32 key, u32 sequence, u32 flags) {
    if (MapGetCurrent()) MapPlayPropSequence(key, sequence, flags);
}
void MapColorAdjust(u32 key, const ConstColorShift *shift) {
    // A null shift leaves the prop's colours as they are.
    if (MapGetCurrent() && shift) MapSetPropColorAdjust(key, shift->v);
}
void MapRestore(u32 key, u32 blit) {
    if (MapGetCurrent()) MapRestorePropTexture(key, blit);
}
// The map keeps a bare procedure of its own type, (texture, parameter, slot 2); the team colouring is the one
// procedure the gadgets hand over, so its map form goes in its place. Parameter 0 clears.
void MapTextureProc(u32 key, u32 teamToken, GadgetTeamTextureProc proc) {
    // Another procedure could not be passed on, as the map form below is fixed, so it is refused
    // here instead of being silently swapped.
    ASSERT(!proc || proc == GadgetCliColorTeamTexture);
    if (MapGetCurrent())
        MapSetPropTextureProc(key, proc ? teamToken : 0, proc ? GadgetCliColorPropTexture : nullptr);
}
void MapPathPlane(u32 key, u32 plane, u32 open) {
    if (MapGetCurrent()) MapSetPropPathPlane(key, plane, open);
}
void MapSight(u32 key, u32 state) {
    if (MapGetCurrent()) MapSetSightPlacementState(key, state);
}
// Stand in until the agent view registers, so the handlers can call through the seam without
// testing for null.
void NoAgent(u32) {}
void NoAgentValue(u32, u32) {}
void NoTabard(HGrTexture, const MissionTeamTabard *, u32) {}

} // namespace

// With constinit the seams are ready before any start-up code runs, whatever the order of static
// objects.
constinit TSeam<GadgetMapProcs> g_gadgetMapSeam(GadgetMapProcs{MapSequence, MapColorAdjust, MapRestore,
                                                               MapTextureProc, MapPathPlane, MapSight});
constinit TSeam<GadgetAvProcs> g_gadgetAvSeam(GadgetAvProcs{
    NoAgentValue, NoAgent, NoAgent, NoAgentValue, NoAgentValue, NoAgentValue, NoAgentValue, NoAgentValue});
constinit TSeam<GadgetCompositeProcs> g_gadgetCompositeSeam(GadgetCompositeProcs{NoTabard});

namespace {

// The model sequences of the prop animations, by index.
constexpr u32 s_propAnimations[GADGET_PROP_ANIMATIONS] = {
    0,          0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307};

// Prop play flags of message 269.
constexpr u32 PROP_PLAY_LOOP = 3;
// Added to the loop value, so a looping play with the extra flag is 3 + 4 = 7.
constexpr u32 PROP_PLAY_EXTRA = 4;
// Sight states of message 272.
constexpr u32 SIGHT_OPEN = 1;
constexpr u32 SIGHT_BLOCKED = 2;
// The state flag that marks a gadget.
constexpr u32 GADGET_STATE_OPEN = 1;
constexpr u32 GADGET_STATE_MARKED = 1u << 5;
// The first word of the interaction dialogue a gadget opens (the character channel's own dialogue puts 1).
constexpr u32 GADGET_INTERACT_SOURCE = 0;

// The parts of a gadget dialogue (messages 266), joined without separator; empty until the first part.
TArray<wchar> s_dialogText;

// Registers the agent definitions before the context exists. The memory is zeroed first and the
// object then constructed in place, which is why the destroy procedure pairs an explicit
// destructor with FREE.
void *GadgetCliContextCreate() {
    GadgetCliRegisterAgentDefs();
    return new (ALLOCZERO(sizeof(GadgetCliContext))) GadgetCliContext();
}

void GadgetCliContextDestroy(void *value) {
    auto *ctx = (GadgetCliContext *)value;
    // The entries hold bare pointers to names made by StrDup, which must be freed by hand before
    // the array goes.
    for (u32 i = 0; i < ctx->entries.Count(); ++i)
        if (ctx->entries[i].name) FREE(ctx->entries[i].name);
    s_dialogText.Clear();
    while (ctx->agents.Count()) GadgetCliFreeAgent(ctx, ctx->agents.Top());
    ctx->~GadgetCliContext();
    FREE(ctx);
}

// Its constructor registers the slot's create and destroy procedures during static initialisation,
// so no other code has to call for it.
const struct GadgetCliSlotInit {
    GadgetCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_GADGET, GadgetCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_GADGET, GadgetCliContextDestroy);
    }
} s_slotInit;

// Defines or redefines one gadget kind. Model, flags and scale are overwritten each time, while an
// empty name leaves the earlier one in place.
u32 OnDefine(const void *data, void *) {
    MsRecord r(data);
    u32 gadgetId = r.U32(), model = r.U32(), flags = r.U32(), scale = r.U32();
    const wchar *name = r.Str(GADGET_NAME_CHARS);
    // Checked before the array grows, as the id sets its size; without the limit one message could
    // ask for a huge allocation.
    if (gadgetId >= GADGET_ID_LIMIT) {
        LogPrintfA(2, "Gadget id %u out of range", gadgetId);
        return 1;
    }
    TArray<GadgetCliEntry> &entries = GadgetCliGetContext()->entries;
    if (gadgetId >= entries.Count()) {
        u32 old = entries.Count();
        entries.SetCount(gadgetId + 1);
        // Entries skipped by the growth must have null names, since a later definition frees any
        // name it finds. With 3 entries and id 7 the count becomes 8 and entries 3 to 7 are
        // zeroed.
        memset(&entries[old], 0, (gadgetId + 1 - old) * sizeof(GadgetCliEntry));
    }
    // Taken after the growth, which may move the array.
    GadgetCliEntry &entry = entries[gadgetId];
    entry.modelFileId = model;
    entry.flags = flags;
    // Only the low byte is the scale: 0x0164 is kept as 0x64, or 100.
    entry.scale = scale & 0xFF;
    if (name[0]) {
        if (entry.name) FREE(entry.name);
        entry.name = StrDup(name);
    }
    return 1;
}

u32 OnHideView(const void *data, void *) {
    u32 gadgetId = MsRecord(data).U32();
    TArray<GadgetCliEntry> &entries = GadgetCliGetContext()->entries;
    // Replaces the whole flag word rather than adding a bit, so the flags from the definition are
    // lost. Ids not yet in the table are ignored.
    if (gadgetId < entries.Count()) entries[gadgetId].flags = GADGET_FLAG_NO_VIEW;
    return 1;
}

u32 OnNotice(const void *data, void *) {
    MsRecord r(data);
    UiMsgGadgetNotice msg;
    msg.value = r.U32();
    msg.text = r.Str(122);
    FrameBroadcastMessage(UI_MSG_GADGET_NOTICE, &msg, nullptr);
    return 1;
}

u32 OnDialogPart(const void *data, void *) {
    const wchar *text = MsRecord(data).Str(122);
    // Dropped so that the parts join into one string: \"AB\" takes 3 units, then \"CD\" goes over
    // its terminator and makes 5.
    if (s_dialogText.Count()) s_dialogText.SetCount(s_dialogText.Count() - 1); // the terminator
    s_dialogText.AddCount(text, StrLen(text) + 1);
    return 1;
}

u32 OnOpenDialog(const void *data, void *) {
    UiMsgOpenNpcInteract msg;
    msg.source = GADGET_INTERACT_SOURCE;
    msg.value = MsRecord(data).U32();
    // Null when no part came before this message.
    msg.text = s_dialogText.Count() ? s_dialogText.Ptr() : nullptr;
    FrameBroadcastMessage(UI_MSG_OPEN_NPC_INTERACT, &msg, nullptr);
    // Only after the broadcast, because the message points into this array; clearing also lets the
    // next dialogue start empty.
    s_dialogText.Clear();
    return 1;
}

u32 OnLaunch(const void *data, void *) {
    u32 agent = MsRecord(data).U32();
    GadgetAgentRecord *record = GadgetCliFindAgent(agent);
    // An agent that is unknown or has no view is skipped, and its open flag then stays as it was.
    if (!record || !GadgetHasView(*record)) return 1;
    g_gadgetAvSeam.Get()->avGadgetLaunch(agent);
    record->stateFlags &= ~GADGET_STATE_OPEN;
    return 1;
}

u32 OnPropAnimation(const void *data, void *) {
    MsRecord r(data);
    u32 key = r.U32(), index = r.U32(), flags = r.U32();
    if (index >= GADGET_PROP_ANIMATIONS) return 1; // no animation of that index
    // Turns the message's bits into play flags: 0 gives 0, 1 gives 3, 2 gives 4 and 3 gives 7.
    u32 play = (flags & 1 ? PROP_PLAY_LOOP : 0) + (flags & 2 ? PROP_PLAY_EXTRA : 0);
    g_gadgetMapSeam.Get()->mapPlayPropSequence(key, s_propAnimations[index], play);
    return 1;
}

u32 OnPropColor(const void *data, void *) {
    MsRecord r(data);
    u32 key = r.U32(), color = r.U32();
    const GadgetMapProcs *map = g_gadgetMapSeam.Get();
    if (color) {
        map->mapSetPropColorAdjust(key, ConstColorGetTeamShift(color));
    } else {
        // Colour 0 means no team colour, and the texture is restored once for each of the two blit
        // values.
        map->mapRestorePropTexture(key, 1);
        map->mapRestorePropTexture(key, 2);
    }
    return 1;
}

u32 OnPropColorizer(const void *data, void *) {
    MsRecord r(data);
    u32 key = r.U32(), flag = r.U32();
    // The flag doubles as the team token; when it is 0 the procedure is null as well, which clears
    // the colouring.
    g_gadgetMapSeam.Get()->mapSetPropTextureProc(key, flag, flag ? GadgetCliColorTeamTexture : nullptr);
    return 1;
}

// Walks 32 planes, where select says which ones the message touches and state whether each is
// blocked. With select 5 and state 1, plane 0 is closed and plane 2 opened, while plane 1 is left
// alone.
u32 OnPropBlockers(const void *data, void *) {
    MsRecord r(data);
    u32 key = r.U32(), state = r.U32(), select = r.U32();
    const GadgetMapProcs *map = g_gadgetMapSeam.Get();
    for (u32 i = 0; i < 32; ++i) {
        if (!(select >> i & 1)) continue;
        bool set = state >> i & 1;
        // The map wants an open flag, the reverse of the message's blocked bit.
        map->mapSetPropPathPlane(key, i, set ? 0 : 1);
        map->mapSetSightPlacementState(key, set ? SIGHT_BLOCKED : SIGHT_OPEN);
    }
    return 1;
}

u32 OnSetColor(const void *data, void *) {
    MsRecord r(data);
    u32 agent = r.U32(), color = r.U32();
    GadgetAgentRecord *record = GadgetCliFindAgent(agent);
    if (record && GadgetHasView(*record)) g_gadgetAvSeam.Get()->avGadgetSetColor(agent, color);
    return 1;
}

u32 OnSetName(const void *data, void *) {
    MsRecord r(data);
    u32 agent = r.U32();
    const wchar *name = r.Str(GADGET_NAME_CHARS);
    GadgetAgentRecord *record = GadgetCliFindAgent(agent);
    // An empty name keeps the current one instead of erasing it.
    if (!record || !name[0]) return 1;
    if (record->name) FREE(record->name);
    record->name = StrDup(name);
    return 1;
}

// Stores the new flag word and passes it to the agent view. Open or close is called on each
// message, even when that bit did not change, but only for a gadget with a view.
u32 OnSetState(const void *data, void *) {
    MsRecord r(data);
    u32 agent = r.U32(), flags = r.U32();
    GadgetAgentRecord *record = GadgetCliFindAgent(agent);
    if (!record) return 1;
    u32 old = record->stateFlags;
    record->stateFlags = flags;
    const GadgetAvProcs *av = g_gadgetAvSeam.Get();
    if (GadgetHasView(*record)) {
        if (flags & GADGET_STATE_OPEN)
            av->avGadgetOpen(agent, flags);
        else
            av->avGadgetClose(agent, flags);
    }
    // Called only when the mark changes, and also without a view. From 0x01 to 0x21 the difference
    // is 0x20, so the mark is set to 1; a repeat of 0x21 calls nothing.
    if ((old ^ flags) & GADGET_STATE_MARKED)
        av->avGadgetSetMarked(agent, flags & GADGET_STATE_MARKED ? 1 : 0);
    return 1;
}

GdCliApiRecvProcs MakeApiProcs() {
    // Starts from the seam's defaults, so messages not set below keep their default handlers.
    GdCliApiRecvProcs procs = g_gdCliApiRecvSeam.Defaults();
    procs.msg0x106 = OnDefine;
    procs.msg0x107 = OnHideView;
    procs.msg0x108 = OnNotice;
    procs.msg0x10b = OnOpenDialog;
    procs.msg0x10c = OnLaunch;
    procs.msg0x10d = OnPropAnimation;
    procs.msg0x10e = OnPropColor;
    procs.msg0x10f = OnPropColorizer;
    procs.msg0x110 = OnPropBlockers;
    procs.msg0x111 = OnSetColor;
    procs.msg0x112 = OnSetName;
    procs.msg0x114 = OnSetState;
    return procs;
}
// Static because Register is given its address, so the table has to outlive the registration.
const GdCliApiRecvProcs s_apiProcs = MakeApiProcs();

// Message 266 belongs to a seam of its own, though its text is used by OnOpenDialog from the table
// above.
GadgetRecvProcs MakeDialogProcs() {
    GadgetRecvProcs procs = g_gadgetRecvSeam.Defaults();
    procs.msg0x10a = OnDialogPart;
    return procs;
}
const GadgetRecvProcs s_dialogProcs = MakeDialogProcs();

GdCliBaseRecvProcs MakeBaseProcs() {
    GdCliBaseRecvProcs procs = g_gdCliBaseRecvSeam.Defaults();
    procs.msg0x113 = GadgetCliOnSetTeam;
    return procs;
}
const GdCliBaseRecvProcs s_baseProcs = MakeBaseProcs();

} // namespace

GadgetCliContext *GadgetCliGetContext() {
    auto *ctx = (GadgetCliContext *)PropGet(PROP_SLOT_GADGET);
    // Made on first use when the slot is still empty, so callers need not test for null.
    if (!ctx) {
        ctx = (GadgetCliContext *)GadgetCliContextCreate();
        PropSet(PROP_SLOT_GADGET, ctx);
    }
    return ctx;
}

// Until this has run, the handlers above are not connected to their seams.
void GadgetCliRegister() {
    g_gdCliApiRecvSeam.Register(&s_apiProcs);
    g_gadgetRecvSeam.Register(&s_dialogProcs);
    g_gdCliBaseRecvSeam.Register(&s_baseProcs);
}

// Do not keep the pointer across messages: OnDefine can grow the array and move it. An id in range
// that was never defined gives a zeroed entry.
const GadgetCliEntry *GadgetCliGetEntry(u32 gadgetId) {
    const TArray<GadgetCliEntry> &entries = GadgetCliGetContext()->entries;
    ASSERT(gadgetId < entries.Count());
    return &entries[gadgetId];
}

// One more than the highest id defined, not the number of kinds: defining only id 7 gives 8.
u32 GadgetCliGetEntryCount() {
    return GadgetCliGetContext()->entries.Count();
}
