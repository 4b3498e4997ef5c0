// The interface core: the UI start and stop on the graphics device, the root frame, the frame-rate cap,
// the UI state query, web addresses, and the small services the screens share (district regions,
// territory names, skill icons, UI sounds, anchors, preference mapping tables, account features, shared
// art procedures).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "game/main/maincli.h"
#include "game/pref/prconst.h"
#include "base/services/url.h"

// Start and stop.
u32 UiStartup(const GameStartRecord *record);
void UiShutdown();
void UiCreateRoot();
void UiSetFrameRateCap(u32 fps);
const GameStartRecord *UiGetStartRecord();
// The "Game" frame's state (0..10), 10 when no frame answers.
i32 UiGetState();
void UiOpenUrlNow(const char *url);
// The device of the UI start with its display mode chosen (safe mode: 800 x 600 full screen); false when
// no device or no mode validates (the device made, if any, is in *device).
bool UiDeviceCreate(u32 safeMode, HGrDevice *device);
// The unsupported-card warning: false when the user refused to go on or the device could not take its
// settings afterwards.
bool UiVideoCardCheck(HGrDevice device);
// The hash of a display mode's {width, height, colour bits}.
u32 UiDisplayModeHash(u32 width, u32 height, u32 bits);
// Registers the interface's seams: the game start's (g_mainUiSeam), the preference store's key remapping
// (g_prefFrameKeySeam), the language rules, the Game frame, the network status icon and the game view.
void UiRegister();

// The root frame.
i32 UiRootProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiRootRatingNoticeProc(const FrameMsgHdr &hdr, void *data, void *out);

// Web pages.
void UiLaunchUrl(u32 urlId);
void UiLaunchUrlText(const char *url);
void UiLaunchUrlWide(const wchar *url);
u32 UiIsWikiUrl(const char *url);

// Services.
void UiGetPreferredDistrictRegion(u32 mapId, i32 *preferredTerritory, u32 *preferredLanguage);
u32 UiTerritoryGetNameId(i32 territory);
u32 UiSkillGetIconFileId(u32 skillId);
unsigned_ptr UiSoundCreate(u32 soundFileId, const void *flag);
// Anchor bits: 2 left, 8 right, 4 top, 16 bottom.
u32 UiGetNearestAnchor(FrameVec2 position, FrameVec2 size, FrameVec2 parentSize, u32 keep);
void UiPrefMappingTable(u32 pref, const PrefMapping **table, u32 *count);
void UiLogoDraw(u32 frameId, float width, u32 contentLayer);
// The 256 x 64 bar art stretched across the frame's width, 64 high at its bottom.
void UiPaintBarBackground(u32 frameId, const FramePaintData &paint, u32 contentLayer);
i32 UiMarkerArtProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
