// Colour cells (five bytes), colour shifts (five floats), guild colours and team colours.
#pragma once

#include "base/core/types.h"

constexpr u32 COLOR_COUNT_GUILD = 16;
constexpr u32 COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr u32 COLOR_TEAMS = 7; // team ids 1 to 7

struct ConstColorCell {
    u8 b[5];
};

struct ConstColorShift {
    f32 v[5];
};

constexpr u32 COLOR_RACES = 4; // the chapter groups; race 3 holds profession 1 alone

// The cells of one race and profession in a table of colour cells.
struct ConstColorInfo {
    u32 first;
    u32 count;
};

struct ConstColorGuild {
    u32 colorId;    // < COLOR_COUNT_GUILD
    u32 brightness; // < COLOR_COUNT_GUILD_BRIGHTNESS
};

struct ConstColorGuildData {
    f32 shift[4]; // the second to fifth components of the colour's shift
    f32 low;      // brightness range of the first component
    f32 high;
};

struct ConstColorTeam {
    u32 argb;
    u32 lightArgb;
    u32 nameText;
    ConstColorShift shift;
};

// The race's first cell for the sex and profession in a pair of cell tables (one per sex) with their
// {first, count} by race and profession.
const ConstColorCell *ConstColorGetRaceCells(const ConstColorInfo *info, const ConstColorCell *const cells[2],
                                             u32 race, u32 sex, u32 profession, u32 *count);
void ConstColorUnpackShift(const ConstColorCell &cell, ConstColorShift *shift);
// Signed bytes to hue (radians) and two scales.
void ConstColorUnpackHueShift(s32 h, s32 s, s32 v, f32 out[3]);
// Blue, green, red.
void ConstColorCellToRgb(const ConstColorCell &cell, u8 bgr[3]);
// The brightness offset of the step within the colour's range, then the colour's four components.
void ConstColorGetGuildShift(ConstColorGuild colorGuild, ConstColorShift *shift);
void ConstColorUnpackGuildShift(u32 packed, ConstColorShift *shift);
u32 ConstColorPackGuild(ConstColorGuild colorGuild);
ConstColorGuild ConstColorUnpackGuild(u32 packed);
// Team ids 1 to 7 (0 asserted away); ids above 7 count as 7.
u32 ConstColorGetTeamArgb(u32 team);
u32 ConstColorGetTeamLightArgb(u32 team);
u32 ConstColorGetTeamName(u32 team);
const ConstColorShift *ConstColorGetTeamShift(u32 team);
