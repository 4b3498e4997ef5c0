/*
 * Decides what a location's tag shows on the world map, as data only: no frame or texture is
 * touched here. GmMapLocationTagBuildImages reads the location's row, its icon kind and the
 * party's mode, then hands over to one rule function, which appends tokens through Builder in a
 * fixed order. The small queries after it answer for the name, the icon and the mouse. No result
 * is kept between calls, so a caller has to ask again when the mode, the character's progress, the
 * zoom or the hover changes.
 */
#include "game/ui/game/map/gmmaptag.h"

#include "base/core/assert.h"
#include "game/const/constmission.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 ROW_FLAG_HARD_MODE_LOCATION = 0x10000000;
constexpr u32 QUEST_ALIAS_MAP = 17; // shows green also while the quest leads to QUEST_ALIAS_TARGET
constexpr u32 QUEST_ALIAS_TARGET = 837;

// Reads one bit from a bit set handed out as 32-bit words: map 70 is bit 6 of word 2. A missing
// set or a map past its end counts as not set.
bool BitOf(void (*get)(const u32 **, u32 *), u32 mapId) {
    const u32 *words = nullptr;
    u32 count = 0;
    get(&words, &count);
    return words && mapId / 32 < count && (words[mapId / 32] >> (mapId % 32)) & 1;
}

bool IsHard() {
    return g_uiPartyCliSeam.Get()->partyCliIsHardMode() != 0;
}
bool Completed(u32 mapId, bool hard) {
    const GameCharCliProcs *c = g_gameCharCliSeam.Get();
    return BitOf(hard ? c->charCliMissionsCompletedHard : c->charCliMissionsCompleted, mapId);
}
bool Bonus(u32 mapId, bool hard) {
    const GameCharCliProcs *c = g_gameCharCliSeam.Get();
    return BitOf(hard ? c->charCliMissionsBonusHard : c->charCliMissionsBonus, mapId);
}
// The mask keeps the status within 0 to 3, which the rules below read as the number of marks
// earned.
u32 Status(u32 mapId, bool hard) {
    const GameCharCliProcs *c = g_gameCharCliSeam.Get();
    return (hard ? c->charCliMissionGetStatusHard(mapId) : c->charCliMissionGetStatus(mapId)) & 3;
}

// Appends tokens to the caller's array. The order of the calls matters, because the icon gives
// token i to its child picture i and uses i as that child's layer.
struct Builder {
    TArray<GmMapImageToken> *set;
    u32 hover;
    void List(u32 list, u32 image, u32 pulse = 0) { set->Add({IMAGE_TOKEN_TYPE_LIST, list, image, pulse}); }
    void Default() { set->Add({IMAGE_TOKEN_TYPE_DEFAULT, 0, hover, 0}); }
    // The two faction tokens go in as a pair, with the hover state as image index.
    // LOCATION_IMAGE_LISTS is one past the last list, so their list index names no real list;
    // their type alone decides how they are resolved.
    void Ring() {
        set->Add({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_IMAGE_LISTS, hover, 0});
        set->Add({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_IMAGE_LISTS, hover, 0});
    }
};

// In f, bit 0 means zoomed out and bit 1 means the row has the port list flag. The port list is
// tested first and settles the picture whatever the icon kind is.
void GeneralRule(Builder &b, u32 mapId, u32 f, u32 kind, bool hard) {
    if (f & 2) {
        b.List((f & 1) ? 4 : 3, b.hover);
        return;
    }
    // Zoomed out, each kind owns a half-open range lo to hi of images in list 1. A kind without a
    // range returns with the set still empty, so the icon shows no picture.
    if (f & 1) {
        u32 lo, hi;
        switch (kind) {
        case 1:
        case 12:
        case 15: lo = 10, hi = 15; break;
        case 4: lo = 15, hi = 16; break;
        case 5:
        case 6:
        case 7:
        case 9: lo = 0, hi = 5; break;
        case 13:
        case 19: lo = 5, hi = 10; break;
        default: return;
        }
        // The map id spreads locations of one kind over the range and gives a location the same
        // image each time. Kind 13 with map 23 gives 5 + 23 % 5 = 8; kind 4 has a range of one and
        // gets 15. The pulsing token repeats the same index in list 2.
        u32 image = lo + mapId % (hi - lo);
        b.List(1, image);
        if (GmMapLocationTagHasBonusPending(mapId, hard)) b.List(2, image, 1);
        return;
    }
    // Reached only with f at 0, that is zoomed in and without the port list flag.
    switch (kind) {
    case 1:
    case 12:
    case 15: b.List(11, b.hover); return;
    case 4: b.List(0, b.hover); return;
    case 10: b.List(12, b.hover); return;
    case 11: b.List(5, b.hover); return;
    case 13: b.List(13, b.hover); return;
    case 19: b.List(6, b.hover); return;
    case 2:
        // Hard mode shows image 0 once the location's bit is set and image 1 before that. In
        // normal mode kind 2 adds nothing.
        if (hard) b.List(49, BitOf(g_gameCharCliSeam.Get()->charCliGetHardModeBitSet, mapId) ? 0 : 1);
        return;
    // The completion flag serves directly as the image index: 0 while open, 1 when completed.
    case 17: b.List(hard ? 56 : 47, Completed(mapId, hard)); return;
    case 18: b.List(hard ? 57 : 48, Completed(mapId, hard)); return;
    case 5: {
        // The marks go in before the main picture and the pulse after it. In hard mode with both
        // completion and bonus the set is 53, 52, 55; with only one of them the main picture stays
        // at list 50.
        bool c = Completed(mapId, hard), bonus = Bonus(mapId, hard);
        if (bonus) b.List(hard ? 53 : 10, 0);
        if (c) b.List(hard ? 52 : 9, 0);
        b.List(hard ? (c && bonus ? 55 : 50) : 7, b.hover);
        if (GmMapLocationTagHasBonusPending(mapId, hard)) b.List(hard ? 51 : 8, 0, 1);
        return;
    }
    default: b.Default(); return;
    }
}

// Called only with f at 0, so the kinds passed on to GeneralRule land in its last switch. The
// faction pair is added for kinds 5, 6, 7, 9, 10 and 13, and only when the location has a faction.
void ContestedRule(Builder &b, u32 mapId, u32 f, u32 kind, bool hard) {
    bool ring = GmMapGetLocationFaction(mapId) != GM_MAP_FACTION_NONE;
    switch (kind) {
    case 1:
    case 12:
    case 15: b.List(21, b.hover); return;
    case 2:
    case 18: GeneralRule(b, mapId, f, kind, hard); return;
    case 5:
    case 6: {
        // Marks add up with the status. In normal mode the main picture comes first, in hard mode
        // last: status 2 gives 16, 18, 19 in normal mode and 52, 53, 50 in hard mode, leaving out
        // the faction pair. List 55 replaces 50 only at status 3.
        u32 s = Status(mapId, hard);
        if (!hard) b.List(16, b.hover);
        if (ring) b.Ring();
        if (s > 0) b.List(hard ? 52 : 18, 0);
        if (s > 1) b.List(hard ? 53 : 19, 0);
        if (s > 2) b.List(hard ? 54 : 20, 0);
        if (GmMapLocationTagHasBonusPending(mapId, hard)) b.List(hard ? 51 : 17, 0, 1);
        if (hard) b.List(s < 3 ? 50 : 55, b.hover);
        return;
    }
    case 7:
    case 9: b.List(15, b.hover); break;
    case 10: b.List(22, b.hover); break;
    case 13: b.List(23, b.hover); break;
    default: b.Default(); return;
    }
    if (ring) b.Ring();
}

// The caller passes world 4 or 5 only, so four being false means world 5.
void LaterWorldRule(Builder &b, u32 mapId, u32 world, u32 f, u32 kind, bool hard) {
    bool four = world == 4;
    switch (kind) {
    case 1:
        if (four)
            b.List(34, b.hover);
        else
            b.Default();
        return;
    case 2: GeneralRule(b, mapId, f, kind, hard); return;
    case 18:
        if (four)
            GeneralRule(b, mapId, f, kind, hard);
        else
            b.Default();
        return;
    case 5: {
        u32 s = Status(mapId, hard);
        if (!hard) b.List(four ? 30 : 39, b.hover);
        // One list for each status step, the hard mode lists being common to both worlds. Status 2
        // in world 5 and normal mode gives 39, 40, 41.
        const u32 marks[3] = {hard   ? 52u
                              : four ? 31u
                                     : 40u,
                              hard   ? 53u
                              : four ? 32u
                                     : 41u,
                              hard   ? 54u
                              : four ? 33u
                                     : 42u};
        for (u32 m = 0; m < 3; ++m)
            if (s > m) b.List(marks[m], 0);
        if (GmMapLocationTagHasBonusPending(mapId, hard)) b.List(hard ? 51 : 24, 0, 1);
        if (hard) b.List(s < 3 ? 50 : 55, b.hover);
        return;
    }
    case 8:
        if (four)
            b.Default();
        else
            b.List(37, b.hover);
        return;
    case 9: b.List(four ? 29 : 38, b.hover); return;
    case 10: b.List(four ? 35 : 43, b.hover); return;
    case 13: b.List(four ? 36 : 44, b.hover); return;
    default: b.Default(); return;
    }
}

} // namespace

bool GmMapLocationTagHasBonusPending(u32 mapId, bool hard) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    u32 kind = g_uiGameViewSeam.Get()->gmApiGetMissionIconKind(mapId);
    // World 0 judges by the completion bit, worlds 2, 4 and 5 by a status of 0. A location of
    // another world is never pending, whatever its kind.
    switch (row->world) {
    case 0: return kind == 5 && !Completed(mapId, hard);
    case 2: return (kind == 5 || kind == 6) && !Status(mapId, hard);
    case 4:
    case 5: return kind == 5 && !Status(mapId, hard);
    default: return false;
    }
}

void GmMapLocationTagBuildImages(u32 mapId, u32 zoomedOut, u32 hover, TArray<GmMapImageToken> *imageSet) {
    ASSERT(mapId < MISSIONS);
    // The caller may pass a used array; old tokens have to go, since the rules only append.
    imageSet->Truncate(0);
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    u32 f = ((row->flags & GM_MAP_ROW_PORT_LIST) ? 2 : 0) | (zoomedOut ? 1 : 0);
    bool hard = IsHard();
    u32 kind = g_uiGameViewSeam.Get()->gmApiGetMissionIconKind(mapId);
    Builder b = {imageSet, hover};
    // Successor rows are settled here by map id, before world and kind are looked at. Maps 374 and
    // 383 stack a fixed picture under index 0 and one that follows the hover: lists 25 and 26
    // zoomed in, 27 and 28 zoomed out.
    if (row->flags & GM_MAP_ROW_SUCCESSOR) {
        if (mapId == 374 || mapId == 383) {
            b.List(25 + 2 * (f & 1), 0);
            b.List(26 + 2 * (f & 1), hover);
        } else if (mapId >= 756 && mapId <= 758) {
            b.List(45 + (f & 1), hover);
        } else {
            b.Default();
        }
        return;
    }
    // The world-specific rules apply only with f at 0. Zoomed out or with the port list flag,
    // worlds up to 5 all use GeneralRule, while a world above 5 gets the plain marker in both zoom
    // states.
    if (row->world > 5) {
        b.Default();
    } else if (row->world == GM_MAP_CONTESTED_WORLD && !(f & 3)) {
        ContestedRule(b, mapId, f, kind, hard);
    } else if ((row->world == 4 || row->world == 5) && !(f & 3)) {
        LaterWorldRule(b, mapId, row->world, f, kind, hard);
    } else {
        GeneralRule(b, mapId, f, kind, hard);
    }
}

bool GmMapLocationTagHasName(u32 mapId) {
    return GmMapGetTravelFlags(mapId) & GM_MAP_TRAVEL_TAG_QUEST;
}
u32 GmMapLocationTagNameStyle(u32 mapId) {
    return (GmMapGetTravelFlags(mapId) & GM_MAP_TRAVEL_TAG) ? 8 : 7;
}
bool GmMapLocationTagWantsIcon(u32 mapId) {
    if (GmMapGetTravelFlags(mapId) & GM_MAP_TRAVEL_TAG) return true;
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    return row->kind == 2 && (row->flags & ROW_FLAG_HARD_MODE_LOCATION) && IsHard();
}
u32 GmMapLocationTagNameColor(u32 mapId) {
    u32 questMap = GmMapGetActiveQuestMap();
    if (mapId == questMap || (mapId == QUEST_ALIAS_MAP && questMap == QUEST_ALIAS_TARGET))
        return GM_MAP_TAG_NAME_QUEST_COLOR;
    return 0;
}
// Kind 2 icons let the mouse through at both zoom levels. Zoomed out, only successor and port list
// locations take it.
bool GmMapLocationTagHitTest(u32 mapId, u32 zoomedOut) {
    if (g_uiGameViewSeam.Get()->gmApiGetMissionIconKind(mapId) == 2) return false;
    u32 flags = GmMapGetRow(mapId)->flags;
    return !(zoomedOut && !(flags & (GM_MAP_ROW_SUCCESSOR | GM_MAP_ROW_PORT_LIST)));
}
