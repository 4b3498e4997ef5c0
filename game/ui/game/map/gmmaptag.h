// The world map's location tags: which pictures a tag's icon stacks (from the location's world, icon kind,
// the character's completion of it in normal or hard mode, its faction, the zoom and the hover), whether the
// tag shows an icon and a name, and the name's colour.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

constexpr u32 IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0; // faction-coloured fill of list 14
constexpr u32 IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1;     // the holding guild's emblem
constexpr u32 IMAGE_TOKEN_TYPE_DEFAULT = 2;                          // the solid marker, no art
constexpr u32 IMAGE_TOKEN_TYPE_LIST = 3;                             // an image of a location image list
constexpr u32 GM_MAP_TAG_NAME_QUEST_COLOR = 0xFF00FF00;

struct GmMapImageToken {
    u32 imageTokenType;
    u32 imageListIndex;
    u32 imageIndex;
    u32 pulse;
    bool operator==(const GmMapImageToken &) const = default;
};

#include "game/ui/game/map/gmmaptaglists.h"

// The icon's image set: zoomedOut 0 or 1, hover 1 while the mouse is over the icon.
void GmMapLocationTagBuildImages(u32 mapId, u32 zoomedOut, u32 hover, TArray<GmMapImageToken> *imageSet);
// Whether the location still offers a completion in the party's mode (its images pulse).
bool GmMapLocationTagHasBonusPending(u32 mapId, bool hard);
// The tag's parts: the name (travel flag bit 2) in text style 8 (bit 1) or 7; the icon (bit 1, or a hard-mode
// location of kind 2 while the party plays in hard mode); the name's colour (0: the style's own).
bool GmMapLocationTagHasName(u32 mapId);
u32 GmMapLocationTagNameStyle(u32 mapId);
bool GmMapLocationTagWantsIcon(u32 mapId);
u32 GmMapLocationTagNameColor(u32 mapId);
// Whether the icon takes the mouse.
bool GmMapLocationTagHitTest(u32 mapId, u32 zoomedOut);

// The tag (create parameter: the map id as a pointer-sized value) and its icon. Class messages of both: the
// map id (out: u32) and the zoomed-out state (data: 0 normal, 1 zoomed out). Notifications to the parent:
// 6 a click on the icon, 7 a double click.
constexpr u32 GM_MAP_TAG_MSG_GET_MAP = 70;
constexpr u32 GM_MAP_TAG_MSG_ZOOMED_OUT = 71;
i32 GmMapLocationTagLabelProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMapLocationTagProc(const FrameMsgHdr &hdr, void *data, void *out);
