/*
 * Keeps a record for each viewed agent in one shared Manager that the functions here reach through
 * M(). A record sits in the id-indexed table, in one of two kind lists and, once the partition is
 * created, in its cells. ManagerUpdate advances the records and moves them in the partition;
 * ManagerRender then stamps those in visible cells, renders both lists and hands duplicated model
 * handles to the caller. ManagerInitialize has to run first, because it creates the partition. The
 * Av functions at the end form the outer interface and add broadcasts, nested suspension and
 * cinematic handling.
 */
#include "game/agentview/avmanager.h"

#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/services/partition/partition.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"

#include <cmath>
#include <cstring>

namespace {

// Cells of 8 tiles; the render query reads the visibility rows of level log2(8) - log2(2).
constexpr u32 CHUNK_TILES = 8;
constexpr u32 VIS_LEVEL = 2;
constexpr f32 RENDER_REACH = 5000.0f;
// Half the edge of the square used without a map: 96 * 8 * 32 = 24576, so the square runs from
// -24576 to 24576 on both axes.
constexpr f32 NO_MAP_HALF = 96.0f * 8 * 32;

// The table slots, lists and hover candidates hold plain pointers to the same records, and
// ManagerRemoveAgent has to clear a record from each of them before it deletes it. deferredClose
// and frameModels hold open handles, which CloseAll releases.
struct Manager {
    bool initialized = false;
    TArray<AvAgent *> table{256};
    u32 tableCount = 0; // one past the highest occupied slot
    TList<AvAgent> charList;
    TList<AvAgent> otherList;
    Partition partition;
    // Set by ManagerInitialize to the render reach in whole cells, rounded up.
    u32 reachChunks = 0;
    TArray<HModel> deferredClose{16};
    TArray<HGrModel> frameModels{256};
    TArray<AvAgent *> hoverCandidates{16};
    TArray<void *> reusableAgents{64};
    // At most one of viewAgent and viewMarker is nonzero, since setting either one clears the
    // other.
    u32 viewAgent = 0;
    u32 viewMarker = 0;
    GrVec3 viewPoint{0, 0, 0};
    GrVec3 eye{0, 0, 0}, target{0, 0, 0}, direction{1, 0, 0};
    f32 direction2d[2] = {1, 0};
    u32 filterA = 0, filterB = 0;
    // Counts downward: 0 means running, -1 one open suspension, -2 two nested ones.
    i32 suspend = 0;
    u32 flags = 0;
    i32 alert = 0;
    u32 savedShadowPref = 1;
};

// The one Manager is built on first use and survives ManagerShutdown, so the link offsets and the
// partition are prepared just once, before a caller can touch them. Both lists use the same link
// inside AvAgent, so a record can be in only one of them at a time.
Manager &M() {
    static Manager manager;
    static bool listsReady = false;
    if (!listsReady) {
        listsReady = true;
        manager.charList.SetLinkOffset(AvAgent::KindLinkOffset());
        manager.otherList.SetLinkOffset(AvAgent::KindLinkOffset());
        PartitionInit(&manager.partition);
    }
    return manager;
}

// Sets or clears the flag to mirror the current match. A filter of 0 clears it without asking the
// record.
void ApplyFilterFlag(AvAgent *agent, u32 filter, u32 flag) {
    f32 score = 0;
    AvAgentSetFlags(agent, flag, filter != 0 && agent->MatchFilter(filter, &score) != 0);
}

// Serves both for first placement and for moving a record after its update. The radius is raised
// to at least 1, so a record with no extent still covers some area. Without a partition this does
// nothing, and the record lives in the table and its list only.
void PlaceInPartition(Manager &m, AvAgent *agent) {
    if (!m.partition.IsCreated()) return;
    PartitionSetObjectCircle(&m.partition, agent, agent->m_position.x, agent->m_position.y,
                             std::fmax(agent->Radius(), 1.0f));
}

// Closes the handles and empties the array in one go, so that no later call can close the same
// handle twice.
void CloseAll(TArray<HModel> &handles) {
    for (u32 i = 0; i < handles.Count(); ++i) HandleClose(handles[i]);
    handles.Truncate(0);
}
void CloseAll(TArray<HGrModel> &handles) {
    for (u32 i = 0; i < handles.Count(); ++i) HandleClose(handles[i]);
    handles.Truncate(0);
}

// Reads one bit of a row-major bitmap of 32-bit words. With rowWords 4, column 37 and row 2 select
// word 2 * 4 + 1 = 9 and bit 5. Missing data and cells outside the bitmap count as not visible,
// which spares the caller from clipping.
bool VisBit(const u32 *bits, u32 rowWords, u32 rows, s32 column, s32 row) {
    if (!bits || column < 0 || row < 0 || (u32)row >= rows || (u32)column >= rowWords * 32) return false;
    return bits[(u32)row * rowWords + (u32)column / 32] >> ((u32)column % 32) & 1;
}

// Step 3 of the render pass: stamps the records of the cells the visibility map shows near the eye.
void StampVisible(Manager &m) {
    // The stamp advances before the partition check, so marks left by earlier passes go stale
    // without a loop to clear them. With no partition nothing gets the new stamp, and RenderList
    // treats the records as culled.
    const u32 stamp = ++m.partition.m_gatherStamp;
    if (!m.partition.IsCreated()) return;
    const MapVisView view = MapVisGetView();
    const u32 rowWords = MapVisLevelWords(VIS_LEVEL), rows = MAP_CY >> VIS_LEVEL;
    const u32 *bits[MAP_VIS_TYPES] = {};
    for (u32 type = 0; type < MAP_VIS_TYPES; ++type) {
        const u32 *end = nullptr;
        const u32 *level = MapVisGetLevel(type, VIS_LEVEL, &end);
        // A level shorter than rowWords * rows is dropped whole, because VisBit checks its indices
        // against those dimensions and not against the real end of the data.
        bits[type] = level && (u32)(end - level) >= rowWords * rows ? level : nullptr;
    }
    const f32 rect[4] = {m.eye.x - RENDER_REACH, m.eye.y - RENDER_REACH, m.eye.x + RENDER_REACH,
                         m.eye.y + RENDER_REACH};
    const PartitionCellRect range = PartitionGetCellRect(&m.partition, {rect[0], rect[1], rect[2], rect[3]});
    for (u32 row = range.y0; row < range.y1; ++row)
        for (u32 column = range.x0; column < range.x1; ++column) {
            PartitionCell *cell = m.partition.CellAt(column, row);
            if (!cell->tags.Head()) continue;
            // Converts a partition cell to a cell of the visibility window. If the window starts
            // at tile 80, cell 12 becomes 12 - 80 / 8 = 2. The signed casts let cells before the
            // window come out negative, which VisBit rejects.
            const s32 vx = (s32)column - view.firstTileX / (s32)CHUNK_TILES;
            const s32 vy = (s32)row - view.firstTileY / (s32)CHUNK_TILES;
            const bool seen = VisBit(bits[MAP_VIS_TYPE_SEEN], rowWords, rows, vx, vy);
            const bool water = VisBit(bits[MAP_VIS_TYPE_WATER], rowWords, rows, vx, vy);
            // A record whose circle touches several cells has a tag in each of them. One visible
            // cell is enough to stamp it, and stamping it again changes nothing.
            for (IPartition::Tag *tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                AvAgent *agent = (AvAgent *)tag->object;
                if (seen) agent->m_visibleStamp[0] = stamp;
                if (water) agent->m_visibleStamp[1] = stamp;
            }
        }
}

// Relies on StampVisible having run in this pass. A record is culled only when neither its seen
// stamp nor its water stamp is current, and even then its Render is called, with culled set, so it
// still receives the elapsed time.
void RenderList(Manager &m, TList<AvAgent> &list, f32 elapsed) {
    const u32 stamp = m.partition.m_gatherStamp;
    for (AvAgent *agent = list.Head(); agent; agent = list.Next(agent)) {
        const bool culled = agent->m_visibleStamp[0] != stamp && agent->m_visibleStamp[1] != stamp;
        const u32 before = m.frameModels.Count();
        const bool added = agent->Render(culled, elapsed, &m.frameModels);
        // The capture range indexes frameModels, not the caller's array. If 10 models were there
        // and the record added 3, it stores first 10 and count 3; a record that reports nothing
        // added gets an empty range.
        agent->m_captureFirst = added ? (u16)before : 0;
        agent->m_captureCount = added ? (u16)(m.frameModels.Count() - before) : 0;
    }
}

// Carries the value itself in the pointer argument, so receivers must read it as a number and not
// dereference it.
void BroadcastWord(u32 msg, u32 word) {
    FrameBroadcastMessage(msg, (void *)(uintptr_t)word, nullptr);
}

} // namespace

// ---- lifecycle --------------------------------------------------------------------------------------------

void ManagerInitialize() {
    Manager &m = M();
    ASSERTMSG(!m.initialized, "!s_initialized");
    MapRect rect{0, 0, 0, 0};
    // The map's rectangle is read only here, so the map has to exist before this call for the
    // partition to cover it. An empty or inverted rectangle falls back to the default square
    // below.
    if (MapIsCreated()) MapGetRect(&rect);
    // Without a map (tools, tests) the partition spans 64 x 64 cells around the origin.
    if (rect.maxX <= rect.minX || rect.maxY <= rect.minY) rect = {-NO_MAP_HALF, -NO_MAP_HALF, NO_MAP_HALF, NO_MAP_HALF};
    m.partition.m_entryOffset = (u32)AvAgent::PartitionOffset();
    PartitionCreate(&m.partition, {rect.minX, rect.minY, rect.maxX, rect.maxY}, CHUNK_TILES);
    m.reachChunks = (u32)std::ceil(RENDER_REACH / (CHUNK_TILES * PARTITION_TILE_SIZE));
    m.viewPoint = {0, 0, 0};
    m.viewAgent = m.viewMarker = 0;
    m.filterA = m.filterB = 0;
    m.alert = 0;
    m.flags = 0;
    m.suspend = 0;
    m.initialized = true;
}

bool ManagerIsInitialized() {
    return M().initialized;
}

void ManagerShutdown() {
    Manager &m = M();
    // ManagerRemoveAgent lowers tableCount as trailing slots empty, so the bound is read afresh on
    // each turn. The partition is destroyed only after this loop, because each removal still takes
    // its record out of the cells.
    for (u32 i = 0; i < m.tableCount; ++i)
        if (i < m.table.Count() && m.table[i]) ManagerRemoveAgent(m.table[i]);
    CloseAll(m.deferredClose);
    CloseAll(m.frameModels);
    m.table.Clear();
    m.tableCount = 0;
    m.hoverCandidates.Clear();
    m.reusableAgents.Clear();
    if (m.partition.IsCreated()) {
        PartitionRemoveAll(&m.partition);
        PartitionDestroy(&m.partition);
    }
    m.initialized = false;
}

// ---- table ------------------------------------------------------------------------------------------------

void ManagerAddAgent(AvAgent *agent) {
    // From here on the manager owns the record, and ManagerRemoveAgent deletes it. The agent id
    // and kind must already be set, as they choose the slot and the list.
    Manager &m = M();
    const u32 id = agent->m_agentId;
    ASSERTMSG(id < AV_AGENT_ID_LIMIT, "agent < AV_AGENT_ID_LIMIT");
    if (m.table.Count() <= id) {
        const u32 old = m.table.Count();
        m.table.SetCount(id + 1);
        // Fills the whole gap with null, since lookups and loops take a null slot as empty. Going
        // from 10 slots to id 300 gives 301 slots and clears 10 to 300.
        for (u32 i = old; i <= id; ++i) m.table[i] = nullptr;
    }
    m.table[id] = agent;
    if (m.tableCount < id + 1) m.tableCount = id + 1;
    (agent->m_kind == AV_KIND_CHAR ? m.charList : m.otherList).LinkTail(agent);
    PlaceInPartition(m, agent);
    // A record that arrives while a filter is active is matched here, because SetFilter visits the
    // table only when the mask changes.
    f32 score = 0;
    if (m.filterA && agent->MatchFilter(m.filterA, &score)) AvAgentSetFlags(agent, AV_AGENT_FLAG_FILTER_A, true);
    if (m.filterB && agent->MatchFilter(m.filterB, &score)) AvAgentSetFlags(agent, AV_AGENT_FLAG_FILTER_B, true);
}

void ManagerRemoveAgent(AvAgent *agent) {
    // Detaches the record from everything that points at it and then deletes it, so the caller's
    // pointer is dead on return. The selection is told and pending work is flushed while the
    // record can still be found by its id.
    Manager &m = M();
    if (agent->m_selectLink.IsLinked()) ManagerCycleRemove(agent);
    if (agent->m_flags & AV_AGENT_FLAG_HOVER_CANDIDATE) {
        for (u32 i = 0; i < m.hoverCandidates.Count(); ++i)
            if (m.hoverCandidates[i] == agent) {
                // Moves the last candidate into the gap, so the order is not kept: removing a from
                // a, b, c leaves c, b.
                m.hoverCandidates[i] = m.hoverCandidates[m.hoverCandidates.Count() - 1];
                m.hoverCandidates.Truncate(m.hoverCandidates.Count() - 1);
                break;
            }
    }
    AvSelectOnAgentDestroyed(agent->m_agentId, agent->m_kind == AV_KIND_CHAR);
    agent->FlushPending();
    agent->m_kindLink.Unlink();
    const u32 id = agent->m_agentId;
    // The slot is cleared only if it still holds this very record; another record stored under the
    // same id stays in place.
    if (id < m.table.Count() && m.table[id] == agent) {
        m.table[id] = nullptr;
        // Restores the rule that tableCount is one past the highest occupied slot. With only ids 3
        // and 9 present, removing 9 takes it from 10 down to 4.
        if (id + 1 == m.tableCount)
            while (m.tableCount && !m.table[m.tableCount - 1]) --m.tableCount;
    }
    if (m.partition.IsCreated()) PartitionRemoveObject(&m.partition, agent);
    delete agent;
}

AvAgent *ManagerFindAgent(u32 agentId) {
    Manager &m = M();
    // tableCount never exceeds the table's size, so this one comparison also guards the array
    // access. An unknown id yields null.
    return agentId < m.tableCount ? m.table[agentId] : nullptr;
}
// An id that belongs to a record of another kind is answered with null, so callers may cast the
// result to that kind's class.
static AvAgent *FindKind(u32 agentId, u32 kind) {
    AvAgent *agent = ManagerFindAgent(agentId);
    return agent && agent->m_kind == kind ? agent : nullptr;
}
AvAgent *ManagerFindCharAgent(u32 agentId) {
    return FindKind(agentId, AV_KIND_CHAR);
}
AvAgent *ManagerFindGadgetAgent(u32 agentId) {
    return FindKind(agentId, AV_KIND_GADGET);
}
AvAgent *ManagerFindItemAgent(u32 agentId) {
    return FindKind(agentId, AV_KIND_ITEM);
}
u32 ManagerTableCount() {
    return M().tableCount;
}

void ManagerListAgents(TArray<AvAgent *> *out) {
    Manager &m = M();
    for (u32 i = 0; i < m.tableCount; ++i)
        if (m.table[i]) out->Add(m.table[i]);
}

void ManagerQueryAgents(u32 mask, TArray<u32> *out) {
    Manager &m = M();
    f32 score = 0;
    for (u32 i = 0; i < m.tableCount; ++i)
        if (m.table[i] && m.table[i]->MatchFilter(mask, &score)) out->Add(i);
}

void ManagerQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32> *out) {
    // Appends the ids of matching records in the cells the rectangle selects. There is no exact
    // test against the rectangle afterwards, so a record a little outside it can be returned too.
    Manager &m = M();
    // The scratch array is shared between calls, so a MatchFilter that started another rectangle
    // query would trip this assert.
    ASSERTMSG(!m.reusableAgents.Count(), "!s_reusableAgentArray.Count()");
    if (!m.partition.IsCreated()) return;
    PartitionQueryCells(&m.partition, PartitionGetCellRect(&m.partition, {rect[0], rect[1], rect[2], rect[3]}));
    const u32 stamp = ++m.partition.m_gatherStamp;
    for (u32 c = 0; c < m.partition.m_queryResults.Count(); ++c) {
        PartitionCell *cell = m.partition.m_queryResults[c];
        for (IPartition::Tag *tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            AvAgent *agent = (AvAgent *)tag->object;
            // A record tagged in several cells is collected once: the first visit gives it this
            // query's fresh stamp, and later visits skip it.
            if (agent->m_visibleStamp[0] == stamp) continue;
            agent->m_visibleStamp[0] = stamp;
            m.reusableAgents.Add(agent);
        }
    }
    f32 score = 0;
    for (u32 i = 0; i < m.reusableAgents.Count(); ++i) {
        AvAgent *agent = (AvAgent *)m.reusableAgents[i];
        if (agent->MatchFilter(mask, &score)) out->Add(agent->m_agentId);
    }
    m.reusableAgents.Truncate(0);
}

u32 ManagerGetPassStamp() {
    return M().partition.m_gatherStamp;
}
const TArray<HGrModel> &ManagerGetFrameModels() {
    return M().frameModels;
}
TArray<AvAgent *> &ManagerHoverCandidates() {
    return M().hoverCandidates;
}

// ---- shared state -----------------------------------------------------------------------------------------

void ManagerAlertAddRef() {
    ++M().alert;
}
void ManagerAlertRelease() {
    // Each release must pair with an earlier ManagerAlertAddRef; the alert lasts until the last
    // holder lets go.
    ASSERTMSG(M().alert > 0, "s_refCountAlert");
    --M().alert;
}
bool ManagerHasAlert() {
    return M().alert != 0;
}
void ManagerSetFlags(u32 bits) {
    M().flags |= bits;
}
void ManagerClearFlags(u32 bits) {
    M().flags &= ~bits;
}
u32 ManagerTestFlags(u32 mask) {
    return M().flags & mask;
}
void ManagerSetViewPoint(const GrVec3 &point) {
    M().viewPoint = point;
}
const GrVec3 &ManagerGetViewPoint() {
    return M().viewPoint;
}
void ManagerDeferClose(HModel model) {
    // The manager takes over the handle and keeps it open until the next ManagerUpdate or the
    // shutdown, so the model outlives the call that gave it up.
    M().deferredClose.Add(model);
}
const GrVec3 &ManagerGetCameraEye() {
    return M().eye;
}
const GrVec3 &ManagerGetCameraDirection() {
    return M().direction;
}
void ManagerGetCameraDirection2d(f32 out[2]) {
    out[0] = M().direction2d[0];
    out[1] = M().direction2d[1];
}
bool ManagerIsActive() {
    return M().suspend >= 0;
}

void ManagerApplyFilters(AvAgent *agent) {
    // Call this when something MatchFilter depends on has changed for one record; it recomputes
    // both flags against the masks in force.
    Manager &m = M();
    ApplyFilterFlag(agent, m.filterA, AV_AGENT_FLAG_FILTER_A);
    ApplyFilterFlag(agent, m.filterB, AV_AGENT_FLAG_FILTER_B);
}

// ---- per frame --------------------------------------------------------------------------------------------

void ManagerUpdate(f32 elapsedSeconds) {
    Manager &m = M();
    const AvModuleProcs *modules = g_avModuleSeam.Get();
    // Closes the models given up since the previous update, before records get the chance to defer
    // new ones.
    CloseAll(m.deferredClose);
    modules->charAdvanceAllData(elapsedSeconds);
    if (modules->charSequenceStalled()) {
        LogPrintf(2, u"Sequence queue congestion");
        // On a stall the character module's world is flushed first and then each character
        // record's pending work, all before the regular updates run.
        modules->charFlushWorld();
        for (u32 i = 0; i < m.tableCount; ++i)
            if (m.table[i] && m.table[i]->m_kind == AV_KIND_CHAR) m.table[i]->FlushPending();
    }
    // The bound is read on each turn, so a record added by another's Update in a higher slot is
    // updated in this same pass. Placement follows Update because Update may have moved the record
    // or changed its radius.
    for (u32 i = 0; i < m.tableCount; ++i) {
        AvAgent *agent = i < m.table.Count() ? m.table[i] : nullptr;
        if (!agent) continue;
        agent->Update(elapsedSeconds);
        PlaceInPartition(m, agent);
    }
}

void ManagerRender(f32 elapsedSeconds, TArray<HGrModel> *models, u32 *first, u32 *count) {
    Manager &m = M();
    g_avModuleSeam.Get()->charAdvanceBob(elapsedSeconds);
    // Releases the previous pass's models. The capture ranges from that pass are meaningless from
    // here until RenderList writes new ones.
    CloseAll(m.frameModels);
    StampVisible(m);
    const u32 start = models->Count();
    if (m.charList.Head()) {
        // Saves the view and projection transforms around the character pass, so that whatever its
        // records set does not reach the other records. The pops below run in reverse order.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        const u32 callerBefore = models->Count();
        RenderList(m, m.charList, elapsedSeconds);
        // Shadows may have drawn into their textures: the back buffer again.
        if (GrDeviceExists()) GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        if (models->Count() > callerBefore)
            GrModelCaptureViewArray(models->Count() - callerBefore, models->Ptr() + callerBefore);
    }
    RenderList(m, m.otherList, elapsedSeconds);
    // These extra models are added after both lists, so they fall into no record's capture range.
    g_avModuleSeam.Get()->collectExtra(2, elapsedSeconds, &m.frameModels);
    // The caller gets handles of its own, so closing frameModels in the next pass does not take
    // the models away from it.
    for (u32 i = 0; i < m.frameModels.Count(); ++i) models->Add((HGrModel)HandleDuplicate(m.frameModels[i]));
    if (first) *first = start;
    if (count) *count = models->Count() - start;
}

// ---- view agent and marker ----------------------------------------------------------------------------------

void ManagerSetViewAgent(u32 agentId) {
    Manager &m = M();
    const u32 old = m.viewAgent;
    m.viewAgent = agentId;
    m.viewMarker = 0;
    const u32 own = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    // Watching anything but the player's own agent counts as observing, and so does id 0, which
    // means no view agent.
    if (agentId && agentId == own) m.flags &= ~AV_MANAGER_FLAG_OBSERVING;
    else m.flags |= AV_MANAGER_FLAG_OBSERVING;
    // Runs after viewAgent has changed, so a MatchFilter that asks for the view agent sees the new
    // one. Both the agent left and the one entered are matched again.
    if (AvAgent *agent = ManagerFindAgent(old)) ManagerApplyFilters(agent);
    if (AvAgent *agent = ManagerFindAgent(agentId)) ManagerApplyFilters(agent);
}

void ManagerSetViewMarker(u32 markerId) {
    Manager &m = M();
    const u32 old = m.viewAgent;
    m.flags |= AV_MANAGER_FLAG_OBSERVING;
    m.viewAgent = 0;
    m.viewMarker = markerId;
    CharMarker marker{};
    // For an unknown marker the view point stays as it was, though the view agent has already been
    // dropped. The height comes from the map, or is 0 when there is none.
    if (CharCliMarkerGet(markerId, &marker)) {
        const MapPoint point{marker.x, marker.y, 0, nullptr};
        m.viewPoint = {marker.x, marker.y, MapIsCreated() ? MapGetAltitude(point, 1) : 0};
    }
    if (AvAgent *agent = ManagerFindAgent(old)) ManagerApplyFilters(agent);
}

u32 ManagerGetViewAgent() {
    // Returns 0 while the chosen agent has no record, yet the stored id stays, so the view agent
    // takes effect once its record is added.
    return ManagerFindAgent(M().viewAgent) ? M().viewAgent : 0;
}

// ---- the API of the manager -------------------------------------------------------------------------------

void AvSetCamera(const GrVec3 &eye, const GrVec3 &target) {
    Manager &m = M();
    m.eye = eye;
    m.target = target;
    // When eye and target coincide, or one lies straight above the other, the affected direction
    // keeps its last value, which avoids a division by zero. For an offset of (3, 4, -12) the
    // length is 13 and the flat length 5, giving a 2D direction of (0.6, 0.8).
    const GrVec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0) m.direction = {d.x / length, d.y / length, d.z / length};
    const f32 flat = std::sqrt(d.x * d.x + d.y * d.y);
    if (flat > 0) {
        m.direction2d[0] = d.x / flat;
        m.direction2d[1] = d.y / flat;
    }
}
void AvGetCameraEye(GrVec3 *out) {
    *out = M().eye;
}
void AvGetCameraDirection2d(f32 out[2]) {
    ManagerGetCameraDirection2d(out);
}

bool AvValidate(u32 agentId) {
    // Needs both a view record and a live agent in the agent module, as either can exist without
    // the other.
    return ManagerFindAgent(agentId) && AgentExists(agentId);
}
void AvQueryAgents(u32 mask, TArray<u32> *out) {
    ManagerQueryAgents(mask, out);
}
void AvQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32> *out) {
    ManagerQueryAgentsInRect(rect, mask, out);
}
bool AvAgentMatchesFilter(u32 agentId, u32 mask) {
    AvAgent *agent = ManagerFindAgent(agentId);
    f32 score = 0;
    return agent && agent->MatchFilter(mask, &score);
}

void AvSetViewAgent(u32 agentId) {
    ManagerSetViewAgent(agentId);
    BroadcastWord(UI_MSG_VIEW_AGENT_SET, agentId);
}

void AvSetViewMarker(u32 markerId) {
    CharMarker marker{};
    // A marker the character client does not know leaves the view where it is.
    if (!CharCliMarkerGet(markerId, &marker)) {
        LogPrintf(2, u"AgentView: unknown view marker %u", markerId);
        return;
    }
    ManagerSetViewMarker(markerId);
    // The message carries id, x, y, plane and word. The two floats are copied bit for bit, so
    // receivers must read them back as floats, and must not keep the pointer, since the array
    // lives on this stack frame.
    u32 words[5] = {markerId, 0, 0, marker.plane, marker.word};
    std::memcpy(&words[1], &marker.x, 4);
    std::memcpy(&words[2], &marker.y, 4);
    FrameBroadcastMessage(UI_MSG_VIEW_MARKER_SET, words, nullptr);
}

u32 AvGetViewAgent() {
    return ManagerGetViewAgent();
}
u32 AvGetViewMarker() {
    return M().viewMarker;
}
void AvGetViewPoint(GrVec3 *out) {
    *out = M().viewPoint;
}
bool AvIsObserving() {
    return MissionCliIsObserver() || (M().flags & AV_MANAGER_FLAG_OBSERVING);
}

// An unchanged mask returns at once, because new records are matched as they are added. A mask of
// 0 removes the flag from every record.
static void SetFilter(u32 *current, u32 mask, u32 flag) {
    if (*current == mask) return;
    Manager &m = M();
    for (u32 i = 0; i < m.tableCount; ++i)
        if (m.table[i]) ApplyFilterFlag(m.table[i], mask, flag);
    *current = mask;
}
void AvSetFilterA(u32 mask) {
    SetFilter(&M().filterA, mask, AV_AGENT_FLAG_FILTER_A);
}
void AvSetFilterB(u32 mask) {
    SetFilter(&M().filterB, mask, AV_AGENT_FLAG_FILTER_B);
}

void AvSuspendAgents() {
    Manager &m = M();
    // Only the outermost call flags the records and suspends the selection; nested calls just
    // lower the count.
    if (m.suspend == 0) {
        AvSelectSuspend(true);
        for (u32 i = 0; i < m.tableCount; ++i)
            if (m.table[i]) AvAgentSetFlags(m.table[i], AV_AGENT_FLAG_SUSPENDED, true);
    }
    --m.suspend;
}

void AvResumeAgents() {
    Manager &m = M();
    // Each call must pair with one AvSuspendAgents. From -2 the first resume gives -1 and returns,
    // and the second reaches 0 and lifts the suspension.
    if (++m.suspend != 0) return;
    for (u32 i = 0; i < m.tableCount; ++i)
        if (m.table[i]) AvAgentSetFlags(m.table[i], AV_AGENT_FLAG_SUSPENDED, false);
    AvSelectSuspend(false);
}

bool AvIsActive() {
    return ManagerIsActive();
}

void AvBeginCinematic() {
    Manager &m = M();
    m.flags |= AV_MANAGER_FLAG_CINEMATIC;
    AvSuspendAgents();
    // Remembers the shadow level before forcing it to 1, so AvEndCinematic can put it back.
    m.savedShadowPref = AvShadowGetLevel();
    AvShadowSetLevel(1);
}

void AvEndCinematic() {
    Manager &m = M();
    m.flags &= ~AV_MANAGER_FLAG_CINEMATIC;
    AvResumeAgents();
    TArray<u32> chars;
    // The kind value serves as the filter mask here. The ids are gathered first and looked up
    // again one by one, and each must still have its record when its turn comes.
    ManagerQueryAgents(AV_KIND_CHAR, &chars);
    for (u32 i = 0; i < chars.Count(); ++i) {
        AvAgent *record = ManagerFindCharAgent(chars[i]);
        ASSERTMSG(record, "charAgent");
        g_avModuleSeam.Get()->charEndCinematic(record);
    }
    AvShadowSetLevel(m.savedShadowPref);
}

bool AvIsCinematic() {
    return (M().flags & AV_MANAGER_FLAG_CINEMATIC) != 0;
}

u32 AvGetPref(u32 pref) {
    if (pref != AV_PREF_SHADOW) FATAL("No valid case for switch variable 'pref'");
    return AvShadowGetLevel();
}

void AvSetPref(u32 pref, u32 value) {
    if (pref != AV_PREF_SHADOW) FATAL("No valid case for switch variable 'pref'");
    AvShadowSetLevel(value);
}

void AvSaveLog() {
    LogPrintf(2, u"AgentView log saved to disk");
}
