// The character data of every agent id: entries from a pool, made on first use and kept until the agent
// view stops, so that levels, professions, stats and status reported before a record exists are there when
// it is made.
#include "base/rtl/pool.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The table is indexed directly by agent id, with null for ids not yet asked for. It holds
// pointers, so entries stay where they are when the table grows; their memory belongs to the pool.
struct DataStore {
    TArray<AvCharDataEntry *> entries{64};
    CPool pool;
};
DataStore &S() {
    static DataStore store;
    return store;
}

constexpr const char *DATA_TAG = "IAgentView::CCharData";

void StatDefaults(AvCharStat *stat) {
    *stat = {0, 0, 1.0f, 1.0f, 0};
}

} // namespace

// The pose is read before the wipe so that keepPose can put it back. Level 255 marks an entry with
// no level reported yet, which AvCharDataExists tests for.
void AvCharDataSetDefaults(AvCharDataEntry *data, bool keepPose) {
    const u8 pose = data->pose;
    *data = {};
    data->level = 255;
    for (AvCharStat &stat : data->stats) StatDefaults(&stat);
    if (keepPose) data->pose = pose;
}

// Pads the table with nulls up to the id, so asking for id 5 on an empty table adds six slots. The
// limit check bounds that growth, and callers get null for ids beyond it.
AvCharDataEntry *AvCharDataGet(u32 agentId) {
    if (agentId >= AV_AGENT_ID_LIMIT) return nullptr;
    DataStore &s = S();
    while (s.entries.Count() <= agentId) s.entries.Add(nullptr);
    AvCharDataEntry *&entry = s.entries[agentId];
    if (!entry) {
        entry = new (s.pool.Alloc(sizeof(AvCharDataEntry), DATA_TAG)) AvCharDataEntry();
        AvCharDataSetDefaults(entry, false);
    }
    return entry;
}

const AvCharDataEntry *AvCharDataFind(u32 agentId) {
    const DataStore &s = S();
    return agentId < s.entries.Count() ? s.entries[agentId] : nullptr;
}

bool AvCharDataExists(u32 agentId) {
    const AvCharDataEntry *data = AvCharDataFind(agentId);
    return data && data->level != 255;
}

// Goes through AvCharDataGet, so resetting an unknown id creates its entry.
void AvCharDataReset(u32 agentId) {
    if (AvCharDataEntry *data = AvCharDataGet(agentId)) AvCharDataSetDefaults(data, true);
}

// The pointers are dropped together with their memory, so a later AvCharDataGet starts from an
// empty table.
void AvCharDataRelease() {
    DataStore &s = S();
    s.entries.Clear();
    s.pool.FreeAll(DATA_TAG);
}

f32 AvCharStatShown(const AvCharStat &stat) {
    return std::clamp(std::fmin(stat.reportedValue, stat.appliedValue), 0.0f, 1.0f);
}

// Caps at 1 and returns the change really made: 0.3 with -0.5 becomes 0 and returns -0.3. A value
// already at or below zero is its own floor, so -0.2 with -0.1 stays -0.2 and returns 0.
f32 AvCharClampAdd(f32 *value, f32 delta) {
    const f32 v = *value;
    f32 result = std::fmin(v + delta, 1.0f);
    const f32 bound = v > 0 ? 0.0f : v;
    if (result < bound) result = bound;
    *value = result;
    return result - v;
}

void AvCharStatAdvance(AvCharStat *stat, f32 elapsedSeconds) {
    if (stat->appliedRate != 0) AvCharClampAdd(&stat->appliedValue, stat->appliedRate * elapsedSeconds);
    if (stat->reportedRate != 0) AvCharClampAdd(&stat->reportedValue, stat->reportedRate * elapsedSeconds);
}

void AvCharStatSetMaximum(AvCharStat *stat, u32 maximum) {
    if (maximum == 0) {
        StatDefaults(stat);
        return;
    }
    const u32 old = stat->maximum;
    stat->maximum = maximum;
    // With no earlier maximum there is nothing to convert, so the fractions stand as they are.
    if (old == 0) return;
    const f32 n = (f32)maximum, o = (f32)old;
    const auto rescale = [&](f32 *value, f32 *rate) {
        f32 absolute = o * *value;
        // A raised maximum adds the same number of points, but not past full: half of 100 becomes
        // 70 of 120. A lowered one takes the difference away, so 0.1 of 100 becomes -10 of 80, or
        // -0.125; AvCharStatShown clamps that to 0. The rate is scaled to keep the same points per
        // second.
        if (n > o)
            absolute += std::fmin(n - o, n - absolute);
        else
            absolute += n - o;
        *value = absolute / n;
        *rate = *rate * o / n;
    };
    rescale(&stat->reportedValue, &stat->reportedRate);
    rescale(&stat->appliedValue, &stat->appliedRate);
}

void AvCharAdvanceAllData(f32 elapsedSeconds) {
    DataStore &s = S();
    for (u32 i = 0; i < s.entries.Count(); ++i)
        if (AvCharDataEntry *data = s.entries[i])
            for (AvCharStat &stat : data->stats) AvCharStatAdvance(&stat, elapsedSeconds);
}

void AvCharFillStatus(const AvCharDataEntry *data, u32 stat, AvCharStatus *out) {
    ASSERTMSG(out, "stat");
    if (!data) {
        *out = {1.0f, 0, 0, 0, 0};
        return;
    }
    const AvCharStat &s = data->stats[stat];
    *out = {AvCharStatShown(s), s.maximum, data->status, s.appliedRate, std::fmax(s.reportedValue, 0.0f)};
    // Death overrides the figures just filled in, whatever the stat holds.
    if (data->status & CHAR_STATUS_DEAD) {
        out->fraction = 0;
        out->rate = 0;
        out->value = 1.0f;
    }
}

f32 AvCharDataDamage(AvCharDataEntry *data, f32 amount, u32 flags) {
    AvCharStat &health = data->stats[AV_CHAR_STAT_HEALTH];
    // fmin passes over a NaN operand, so a NaN amount let through would fill the value to 1.
    if ((flags & 2) || !std::isfinite(amount)) return 0;
    // Damage counts from the lower of the two values but is written to the applied one alone. With
    // reported 0.5, applied 0.6 and amount -0.7, applied becomes 0 and -0.5 is returned.
    f32 value = std::fmin(health.reportedValue, health.appliedValue);
    const f32 delta = AvCharClampAdd(&value, amount);
    health.appliedValue = value;
    return delta;
}

f32 AvCharDataChangeStat(AvCharDataEntry *data, u32 stat, f32 delta) {
    if (!std::isfinite(delta)) return 0;
    return AvCharClampAdd(&data->stats[stat].appliedValue, delta);
}

f32 AvCharDataChangeEnergy(AvCharDataEntry *data, f32 delta) {
    if (!std::isfinite(delta)) return 0;
    // Energy spent or gained is the server's own figure: it moves the reported value.
    return AvCharClampAdd(&data->stats[AV_CHAR_STAT_ENERGY].reportedValue, delta);
}

void AvCharDataSetStatus(AvCharDataEntry *data, u32 status, bool onlyNewDeath) {
    // Has to be read before the status is overwritten. With onlyNewDeath, a repeated death report
    // leaves the stats alone.
    const bool wasDead = (data->status & CHAR_STATUS_DEAD) != 0;
    data->status = status;
    if (!(status & CHAR_STATUS_DEAD) || (onlyNewDeath && wasDead)) return;
    for (AvCharStat &stat : data->stats) {
        stat.appliedValue = 0;
        stat.appliedRate = 0;
    }
}
