// The stylist "HairStyle": the player changes the own character's face, hair style, hair colour, skin colour
// and body size, optionally switching the sex, with a live figure and strips of sample figures for each
// choice. A change costs a credit of account feature 101, or of feature 102 with a switched sex or when no
// 101 credit is left; Apply, after a confirmation, sends the new packed appearance.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <functional>

enum : u32 {
    STYLIST_CHILD_APPLY = 0,
    STYLIST_CHILD_CANCEL = 1,
    STYLIST_CHILD_RANDOM = 3,
    STYLIST_CHILD_PREVIEW = 4,
    STYLIST_CHILD_COLOR_LABEL = 5,
    STYLIST_CHILD_STYLE_LABEL = 6,
    STYLIST_CHILD_SCALE_LABEL = 8, // and the skin colour's label: the form places both by name
    STYLIST_CHILD_FACE_LABEL = 9,
    STYLIST_CHILD_INFO = 10,
    STYLIST_CHILD_COST = 11,
    STYLIST_CHILD_GENDER = 12,
    STYLIST_CHILD_HELM = 13,
    STYLIST_CHILD_HAIR_STYLE_PICKER = 14,
    STYLIST_CHILD_HAIR_COLOR_PICKER = 15,
    STYLIST_CHILD_FACE_PICKER = 16,
    STYLIST_CHILD_SKIN_COLOR_PICKER = 17,
    STYLIST_CHILD_SIZE_SLIDER = 18,
    STYLIST_CHILD_CONFIRM = 19,
};
// Appearance fields.
enum : u32 {
    STYLIST_FIELD_FACE = 0,
    STYLIST_FIELD_HAIR_COLOR = 1,
    STYLIST_FIELD_HAIR_STYLE = 2,
    STYLIST_FIELD_PROFESSION = 3,
    STYLIST_FIELD_SIZE = 5,
    STYLIST_FIELD_SEX = 6,
    STYLIST_FIELD_SKIN_COLOR = 7,
};
// Class messages of the preview and of a picker, and the picker's and an icon's notification.
enum : u32 {
    STYLIST_PREVIEW_MSG_FACE = 85,
    STYLIST_PREVIEW_MSG_SEX_SWITCHED = 86,
    STYLIST_PREVIEW_MSG_HAIR_COLOR = 87,
    STYLIST_PREVIEW_MSG_HAIR_STYLE = 88,
    STYLIST_PREVIEW_MSG_SIZE = 89,
    STYLIST_PREVIEW_MSG_SKIN_COLOR = 90,
    STYLIST_PREVIEW_MSG_HELM = 91,
};
enum : u32 {
    STYLIST_PICKER_MSG_BASE = 84,    // data: the base appearance
    STYLIST_PICKER_MSG_SELECT = 85,  // data: the index
    STYLIST_PICKER_MSG_HIGHEST = 86, // data: the highest index (-1: no icons)
    STYLIST_PICKER_MSG_FIELD = 87,   // data: the appearance field
    STYLIST_PICKER_MSG_REFRESH = 88, // previews again, the selection scrolled into view
    STYLIST_PICKER_MSG_QUERY = 99,   // out: StylistPickerState (tests)
};
struct StylistPickerState {
    i32 selected;
    u32 field, base;
    i32 highest;
};
enum : u32 {
    STYLIST_ICON_MSG_SELECTED = 84, // data: flag
};
constexpr u32 STYLIST_NOTIFY_SELECT = FRAME_NOTIFY_EX + 2; // value1: the index
// The dialog's query for tests: the chosen values (-1 none) and the gender box.
constexpr u32 STYLIST_MSG_QUERY = 99; // out: StylistState
struct StylistState {
    i32 hairColor, hairStyle, skinColor, face, size;
    u32 sexSwitched;
    i32 maxHairColor, maxHairStyle, maxSkinColor, maxFace;
};

constexpr u32 STYLIST_FEATURE = 101, STYLIST_FEATURE_SEX = 102;
constexpr u32 STYLIST_SOUND_APPLY = 144759;
constexpr u32 STYLIST_ART_ICON_SELECTED = 257163, STYLIST_ART_ICON = 144524;
constexpr u32 STYLIST_ICON_SIZE = 84;
// Texts: the cost lines, the notice without credits and the confirmations by feature.
constexpr u32 STYLIST_TEXT_COST = 87541, STYLIST_TEXT_COST_SEX = 87542, STYLIST_TEXT_NO_CREDITS = 87741;
constexpr u32 STYLIST_TEXT_CONFIRM = 87543, STYLIST_TEXT_CONFIRM_SEX = 87544;

// The appearance the choices make of the player's: hair style below 64, hair colour, skin colour and face
// below 32 and a size of at most 15 replace their fields; a switched sex flips it.
u32 GmStylistAppearanceBuild(u32 appearance, u32 hairStyle, u32 hairColor, u32 skinColor, u32 face, u32 size,
                             u32 sexSwitched);
// The sample hair style a hair colour picker shows for a profession, sex and hair style.
u32 GmStylistSampleHairStyle(u32 profession, u32 sex, u32 hairStyle);

i32 GmHairStyleProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmStylistPreviewProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: const u32 * the appearance field.
i32 GmStylistPickerProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the index (by value).
i32 GmStylistIconProc(const FrameMsgHdr &hdr, void *data, void *out);
// The single-row layout and measure of the pickers' icon lists (the mercenary roster's too).
void GmStylistIconsLayout(const TArray<u32> &items, const FrameMsgSize &size);
void GmStylistIconsMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure);

// ---- What the mercenary roster's picker, preview and icons share with the stylist's.

// The strip of doll icons a picker holds: child 0 "Icons", a scroll view whose page is a frame list laid
// out in one row by the handlers above, and the form "GmView-StylistOptions". A picker takes it as its base
// class; an icon's press (notification 8 with its index) reaches the picker's parent as notification 8
// with the index.
i32 GmStylistIconStripProc(const FrameMsgHdr &hdr, void *data, void *out);
// Empties the strip and adds icons 0 to count - 1 of the procedure (create parameter: the index).
void GmStylistIconStripFill(u32 strip, u32 count, FrameProc iconProc);
// The icon of an index (0: none), and a new mark: the old icon gets class message 84 with 0, the new with 1.
u32 GmStylistIconStripItem(u32 strip, u32 index);
void GmStylistIconStripMark(u32 strip, i32 old, i32 now);
void GmStylistIconStripForEach(u32 strip, const std::function<void(u32)> &visit);
// An icon's procedure: a doll measured 84 x 84 on the dark background, the light one and the grown frame
// art while marked (class message 84), notifying 8 with its index on a left press; the stylist's icons
// also turn the doll's mouse zoom off.
i32 GmStylistIconHandle(const FrameMsgHdr &hdr, void *data, void *out, bool noMouseZoom);

// A doll's background colour (0xAARRGGBB) and opacity (0..1).
void GmStylistDollBackground(u32 doll, u32 argb);
void GmStylistDollOpacity(u32 doll, f32 opacity);
// The figures' fade in: one second on frame timer 0, a step every 1/60 second. A step answers the opacity
// and sets the timer again until the second is over.
struct GmStylistFade {
    f32 duration, time;
};
void GmStylistFadeRestart(u32 frameId, GmStylistFade *fade);
f32 GmStylistFadeStep(u32 frameId, GmStylistFade *fade, f32 elapsed);
