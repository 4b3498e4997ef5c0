/*
 * Turns packed colour bytes and small numbers into the float shifts and RGB values used for
 * tinting, and looks up guild and team colours in generated tables. Guild colours travel as one
 * number that holds colour and brightness; unpacking it leads to ConstColorGetGuildShift, which
 * computes the shift. Results go to the caller's storage, while team shifts and cell lists are
 * pointers into constant tables.
 */
#include "game/const/programmer/constcolor.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "base/services/color.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constcolor.inc"

static_assert(arrsize(s_guildColor) == COLOR_COUNT_GUILD);
static_assert(arrsize(s_teamColor) == COLOR_TEAMS);

namespace {

constexpr f32 TWO_PI = 6.28318531f;

// Teams count from 1. Numbers beyond the table share its last row: with 5 rows, teams 5 and 9 both
// use row 4.
const ConstColorTeam &Team(u32 team) {
    ASSERT(team);
    return s_teamColor[(team < COLOR_TEAMS ? team : COLOR_TEAMS) - 1];
}

} // namespace

const ConstColorCell *ConstColorGetRaceCells(const ConstColorInfo *info, const ConstColorCell *const cells[2],
                                             u32 race, u32 sex, u32 profession, u32 *count) {
    ASSERT(race < COLOR_RACES);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(count);
    // One entry per race and profession. It marks a run of cells that is valid in the list of
    // either sex, so both lists must be laid out alike.
    const ConstColorInfo &entry = info[race * CHAR_PROFESSIONS + profession];
    *count = entry.count;
    return cells[sex] + entry.first;
}

void ConstColorUnpackShift(const ConstColorCell &cell, ConstColorShift *shift) {
    ASSERT(shift);
    // Byte 128 means no offset here; in the scales below 64 or 128 stands for 1, and the third
    // byte is an angle, with 128 for half a turn.
    shift->v[0] = ((f32)cell.b[0] - 128.0f) / 255.0f;
    shift->v[1] = (f32)cell.b[1] / 64.0f;
    shift->v[2] = (f32)cell.b[2] * TWO_PI / 256.0f;
    shift->v[3] = (f32)cell.b[3] / 64.0f;
    shift->v[4] = (f32)cell.b[4] / 128.0f;
}

void ConstColorUnpackHueShift(s32 h, s32 s, s32 v, f32 out[3]) {
    ASSERT(out);
    // Hue is in hundredths of a turn, and negative ones are moved up by a full turn: -25 becomes
    // 75, about 4.71 radians. Saturation and value become factors, so 20 gives 1.2 and 0 changes
    // nothing.
    out[0] = (f32)(h < 0 ? h + 100 : h) * TWO_PI / 100.0f;
    out[1] = 1.0f + (f32)s / 100.0f;
    out[2] = 1.0f + (f32)v / 100.0f;
}

void ConstColorCellToRgb(const ConstColorCell &cell, u8 bgr[3]) {
    ASSERT(bgr);
    f32 saturation = (f32)cell.b[3] / 64.0f;
    f32 rgb[3];
    // Saturation bytes above 64 count as full. Lightness is squeezed into 0.25 to 0.75, so no cell
    // turns out black or white.
    ColorHslToRgb((f32)cell.b[2] / 255.0f, saturation < 1.0f ? saturation : 1.0f,
                  (f32)cell.b[4] / 510.0f + 0.25f, &rgb[0], &rgb[1], &rgb[2]);
    for (u32 i = 0; i < 3; ++i) {
        s32 v = MathRoundToInt(rgb[i] * 255.0f);
        // Clamped before the cast, which would otherwise wrap; red lands in bgr[2].
        bgr[2 - i] = (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void ConstColorGetGuildShift(ConstColorGuild colorGuild, ConstColorShift *shift) {
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    ASSERT(shift);
    const ConstColorGuildData &data = s_guildColor[colorGuild.colorId];
    // The brightness step picks the first component (the brightness offset) from the colour's range; the
    // colour's own four components follow.
    shift->v[0] = data.low + ((f32)colorGuild.brightness / 15.0f) * (data.high - data.low);
    for (u32 i = 0; i < 4; ++i) shift->v[i + 1] = data.shift[i];
}

void ConstColorUnpackGuildShift(u32 packed, ConstColorShift *shift) {
    ConstColorGetGuildShift(ConstColorUnpackGuild(packed), shift);
}

u32 ConstColorPackGuild(ConstColorGuild colorGuild) {
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    // Brightness must stay below its count, or it would spill into the next colour. If there are
    // 16 steps, colour 3 with brightness 5 packs to 53.
    return colorGuild.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + colorGuild.brightness;
}

ConstColorGuild ConstColorUnpackGuild(u32 packed) {
    ASSERT(packed < COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS);
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

u32 ConstColorGetTeamArgb(u32 team) {
    return Team(team).argb;
}

u32 ConstColorGetTeamLightArgb(u32 team) {
    return Team(team).lightArgb;
}

u32 ConstColorGetTeamName(u32 team) {
    return Team(team).nameText;
}

const ConstColorShift *ConstColorGetTeamShift(u32 team) {
    return &Team(team).shift;
}
