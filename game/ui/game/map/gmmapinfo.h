// The travel information dialog's rules: which children and form a location gets, the ports a harbour-like
// location offers, the travel record the dialog keeps from its selections, whether Travel can be pressed,
// and the translucent wedge drawn from the dialog's box toward the location's point on the map.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Child codes of the dialog.
constexpr u32 GM_MAP_INFO_BORDER_THUMB = 0;
constexpr u32 GM_MAP_INFO_BTN_CANCEL = 1;
constexpr u32 GM_MAP_INFO_BTN_TRAVEL = 2;
constexpr u32 GM_MAP_INFO_DISTRICT = 3;
constexpr u32 GM_MAP_INFO_GAP_PORTS = 4;
constexpr u32 GM_MAP_INFO_LIST_PORTS = 5;
constexpr u32 GM_MAP_INFO_IMG_THUMB = 6;
constexpr u32 GM_MAP_INFO_TABARD = 7;
constexpr u32 GM_MAP_INFO_TXT_DESC = 8;
constexpr u32 GM_MAP_INFO_TXT_PORTS = 9;
constexpr u32 GM_MAP_INFO_TXT_TITLE = 10;
constexpr u32 GM_MAP_INFO_NO_PORTS_TEXT = 697; // shown in place of the list when no port can be offered

// The travel record (class message 70's answer), in this order.
struct GmMapInfoTravel {
    u32 language;
    i32 district;
    u32 mapId;
    u32 territory;
};

struct GmMapInfoState {
    GmMapInfoTravel travel;
    u32 portList;           // the location travels through a list of ports
    TArray<u32> ports;      // the list's items (ports of other worlds), in list order
    float anchorX, anchorY; // the location's point in the parent's coordinates
};

// The children the dialog creates for a map, in creation order, and the form it applies.
void GmMapInfoChildren(u32 mapId, TArray<u32> *codes);
const char *GmMapInfoFormName(u32 mapId);

// The state after create: the ports offered (with a port list), the shown map (the first port, else the map)
// selected with its preferred territory and language (preferred(map, &territory, &language)), district 0.
void GmMapInfoCreate(GmMapInfoState *state, u32 mapId, float anchorX, float anchorY,
                     void (*preferred)(u32 mapId, u32 *territory, u32 *language));
// A district control's choice {map, territory, language, district}.
void GmMapInfoSetDistrict(GmMapInfoState *state, u32 territory, u32 language, i32 district);
// A port chosen in the list; false when the map is not one of the list's ports.
bool GmMapInfoSelectPort(GmMapInfoState *state, u32 mapId,
                         void (*preferred)(u32 mapId, u32 *territory, u32 *language));
// Travel can be pressed unless a port-list location has no port to offer.
bool GmMapInfoCanTravel(const GmMapInfoState &state);
// The map the district control is told about: the row's successor when the row stands for it.
u32 GmMapInfoDistrictMap(u32 mapId);

// The wedge toward the anchor point P (in the dialog's coordinates) from the paint rectangle {left, bottom,
// right, top}: four vertices and 0, 3 or 6 indices (a triangle for each axis on which P lies outside the
// box).
struct GmMapInfoWedge {
    float vertices[4][3];
    u16 indices[6];
    u32 indexCount;
};
GmMapInfoWedge GmMapInfoWedgeOf(float px, float py, float left, float bottom, float right, float top);

// The dialog on the frame system. Create parameter: a pointer to the map and its point on the parent. Class
// message GM_MAP_INFO_MSG_GET_TRAVEL writes the travel record to out. Notification 6 to the parent: travel.
struct GmMapInfoCreateParam {
    u32 mapId;
    float anchorX, anchorY;
};
constexpr u32 GM_MAP_INFO_MSG_GET_TRAVEL = 70;
constexpr u32 GM_MAP_INFO_NOTIFY_TRAVEL = 6;
i32 GmMapInfoProc(const FrameMsgHdr &hdr, void *data, void *out);
// The tabard of the guild holding the location, in a frame of its own art.
i32 GmMapInfoTabardProc(const FrameMsgHdr &hdr, void *data, void *out);
// The district chooser the dialog embeds: UiCtlDistrictListProc, unless a test puts a stand-in in place
// (null returns to it).
void GmMapInfoSetDistrictProc(FrameProc proc);
// An item of the port list (create parameter: the port's name text id).
i32 GmMapInfoPortProc(const FrameMsgHdr &hdr, void *data, void *out);
