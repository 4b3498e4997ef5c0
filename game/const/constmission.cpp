/*
 * Reads the generated data of maps, chapters and worlds. Maps and chapters have full rows, found
 * by index; a world has a counted list of map ids; and two special rules are plain lists of map
 * ids that are searched.
 */
#include "game/const/constmission.h"

#include "base/core/assert.h"
#include "game/const/constworld.h"

namespace {

// Declared ahead of the generated include, whose world lists use it.
struct ConstWorldMissions {
    u32 count;
    const u32 *maps;
};

} // namespace

#include "game/const/constgen/constmission.inc"

static_assert(arrsize(s_missionClientData) == MISSIONS);
static_assert(arrsize(s_missionChapterData) == CHAPTERS);
static_assert(arrsize(s_worldMissions) == WORLD_MISSION_LISTS);

const ConstMissionClientData *ConstMissionGetClientData(u32 mapId) {
    u32 index = mapId;
    ASSERT(index < arrsize(s_missionClientData));
    return &s_missionClientData[index];
}

const ConstMissionChapterData *ConstMissionGetChapterData(u32 chapter) {
    u32 index = chapter;
    ASSERT(index < arrsize(s_missionChapterData));
    return &s_missionChapterData[index];
}

const u32 *ConstMissionGetWorldMissions(u32 world, u32 *count) {
    u32 index = world;
    ASSERT(index < arrsize(s_worldMissions));
    ASSERT(count);
    *count = s_worldMissions[index].count;
    // The list's length is known only from count.
    return s_worldMissions[index].maps;
}

bool ConstMissionUsesSealedDeck(u32 mapId) {
    // No range check is needed, as an id that is not listed simply gives false.
    for (u32 map : s_sealedDeckMaps)
        if (map == mapId) return true;
    return false;
}

bool ConstMissionAllowsAllSkills(u32 mapId) {
    for (u32 map : s_allSkillMaps)
        if (map == mapId) return true;
    return false;
}
