/*
 * Turns the text lines of a zones section into a MapGenZones and writes that as a binary payload.
 * MapGenZonesLine takes one split line at a time and appends to the structure, so a define has to
 * come before its models, and a texture or zone after the variants or definition it names.
 * MapGenZonesPayload then writes the result as tagged records, each with its length. File names
 * stay out of the payload: MapGenZonesNames lists them in the same order in which textures index
 * them.
 */
#include "tools/mapgen/mapgenzones.h"

#include <cmath>
#include <cstdlib>

namespace {

// Writes the UTF-16 units and a closing zero with no count in front, so a reader finds the end by
// the zero alone.
void PutName(MapGenBytes *out, const std::u16string &name) {
    for (char16_t c : name) MapGenPut16(out, c);
    MapGenPut16(out, 0);
}

// Record header: tag and a length patched when the record ends.
size_t Begin(MapGenBytes *out, u32 tag) {
    MapGenPut8(out, tag);
    // An offset and not a pointer, so it stays good while the buffer grows under the record's
    // body.
    const size_t at = out->size();
    MapGenPut32(out, 0);
    return at;
}
void End(MapGenBytes *out, size_t at) {
    // Counts only what follows the four length bytes. With the tag at offset 5, the length sits at
    // 6 to 9; a record ended at size 10 gets 10 - 6 - 4 = 0.
    const u32 length = (u32)(out->size() - at - 4);
    // Patched in place with the low byte first.
    for (u32 i = 0; i < 4; ++i) (*out)[at + i] = (u8)(length >> (8 * i));
}

bool Number(const std::string &word, f32 *value) {
    char *end = nullptr;
    *value = std::strtof(word.c_str(), &end);
    // The whole word must be consumed, so "12x" fails. An empty word also leaves end on the
    // terminator, hence its own test.
    return end && !*end && !word.empty();
}

std::u16string Wide(const std::string &s) {
    // Widens char by char without decoding UTF-8, so only ASCII words keep their meaning.
    return std::u16string(s.begin(), s.end());
}

// A model file: a number is a file id of the kit (its archive path), anything else a name as it stands.
std::u16string File(const std::string &word) {
    char *end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-zero octal.
    const unsigned long id = std::strtoul(word.c_str(), &end, 0);
    // Zero is no file id here: the word "0" falls through and is kept as a name.
    if (end && !*end && !word.empty() && id) return MapGenArchivePath((u32)id);
    return Wide(word);
}

} // namespace

// Spreads -25000..25000 over 16 bits in steps of about 0.76. Height 0 gives 25000 * 65536 / 50000
// = 32768; height 25000 gives 65536, which the clamp brings down to 65535.
u32 MapGenZoneHeightCode(f32 height) {
    const f32 code = std::round((height + 25000.0f) * 65536.0f / 50000.0f);
    return code < 0 ? 0 : code > 65535 ? 65535 : (u32)code;
}

MapGenBytes MapGenZonesPayload(const MapGenZones &zones) {
    MapGenBytes out;
    MapGenPut32(&out, 0x59220320);
    MapGenPut8(&out, 10);
    size_t at = Begin(&out, 1);
    MapGenPut32(&out, (u32)zones.defs.size());
    for (const MapGenZoneDef &def : zones.defs) {
        MapGenPut32(&out, def.id);
        PutName(&out, def.name);
        // The variant total over the definition's models, written before the arrays. Two models
        // with 2 and 1 variants give the counts 2 and 3.
        u32 m = 0;
        for (const MapGenZoneModel &model : def.models) m += (u32)model.variants.size();
        MapGenPut32(&out, (u32)def.models.size());
        MapGenPut32(&out, m);
        // From here each field is a column over all models of the definition, not one struct per
        // model, so the order of these loops is the format.
        for (const MapGenZoneModel &model : def.models) MapGenPut32(&out, model.fadeClass);
        for (const MapGenZoneModel &model : def.models) MapGenPutF32(&out, model.radius);
        for (const MapGenZoneModel &model : def.models) MapGenPutF32(&out, model.clearance);
        for (const MapGenZoneModel &model : def.models) MapGenPutF32(&out, model.density);
        for (const MapGenZoneModel &model : def.models) MapGenPutF32(&out, model.scale);
        for (const MapGenZoneModel &model : def.models) MapGenPut8(&out, model.pattern);
        // These counts are what splits the flat variant columns below back into models.
        for (const MapGenZoneModel &model : def.models) MapGenPut32(&out, (u32)model.variants.size());
        for (const MapGenZoneModel &model : def.models)
            for (const MapGenZoneVariant &v : model.variants) MapGenPutF32(&out, v.probability);
        for (const MapGenZoneModel &model : def.models)
            for (const MapGenZoneVariant &v : model.variants) MapGenPut32(&out, v.flags);
    }
    End(&out, at);
    at = Begin(&out, 2);
    // The count takes a single byte, unlike the 32-bit counts of the other records.
    MapGenPut8(&out, (u32)zones.textures.size());
    for (const MapGenZoneTexture &t : zones.textures) MapGenPut32(&out, t.variantIndex);
    // Two size codes share a byte, the earlier one in the low half. Codes 3, 5, 7 become 0x53,
    // 0x07; an odd last one leaves the high half zero.
    for (size_t i = 0; i < zones.textures.size(); i += 2)
        MapGenPut8(&out,
                   (zones.textures[i].sizeCode & 15) |
                       (i + 1 < zones.textures.size() ? (zones.textures[i + 1].sizeCode & 15) << 4 : 0));
    End(&out, at);
    at = Begin(&out, 3);
    MapGenPut32(&out, (u32)zones.zones.size());
    for (const MapGenZone &zone : zones.zones) {
        MapGenPut32(&out, zone.defId);
        MapGenPut8(&out, zone.seed);
        MapGenPut16(&out, zone.heightCode);
        MapGenPut32(&out, (u32)zone.vertices.size());
        for (const auto &[x, y] : zone.vertices) MapGenPutF32(&out, x), MapGenPutF32(&out, y);
    }
    End(&out, at);
    // An empty record with tag 255 closes the payload.
    at = Begin(&out, 255);
    End(&out, at);
    return out;
}

// Keeps duplicates: the position in this list is the variantIndex of a texture, so dropping an
// entry would shift those behind it.
std::vector<std::u16string> MapGenZonesNames(const MapGenZones &zones) {
    std::vector<std::u16string> names;
    for (const MapGenZoneDef &def : zones.defs)
        for (const MapGenZoneModel &model : def.models)
            for (const MapGenZoneVariant &v : model.variants) names.push_back(v.file);
    return names;
}

// Each branch builds its item locally and appends it last, so a line that fails sets the error and
// leaves zones as it was. An empty line is accepted.
bool MapGenZonesLine(const std::vector<std::string> &words, MapGenZones *zones, std::string *error) {
    auto fail = [&](const std::string &why) {
        *error = why;
        return false;
    };
    if (words.empty()) return true;
    const std::string &key = words[0];
    if (key == "define") {
        if (words.size() != 2) return fail("define NAME");
        MapGenZoneDef def;
        // Ids start at 1, which leaves 0 free to mean "not found" in the zone branch.
        def.id = (u32)zones->defs.size() + 1;
        def.name = Wide(words[1]);
        zones->defs.push_back(def);
        return true;
    }
    if (key == "model") {
        if (zones->defs.empty()) return fail("a model before its define");
        MapGenZoneModel model;
        // The step depends on the key: a variant takes four words, any other key two.
        for (size_t i = 1; i < words.size();) {
            const std::string &k = words[i];
            f32 v = 0;
            if (k == "variant") {
                f32 p = 0;
                if (i + 3 >= words.size()) return fail("variant FILE PROB FLAGS");
                if (!Number(words[i + 2], &p)) return fail("variant probability");
                const u32 bits = (u32)std::strtoul(words[i + 3].c_str(), nullptr, 0);
                // The probability is stored as given; nothing sums it here, so the line has to
                // hold the cumulative values itself.
                model.variants.push_back({File(words[i + 1]), p, bits});
                i += 4;
                continue;
            }
            if (i + 1 >= words.size() || !Number(words[i + 1], &v))
                return fail("model " + k + " needs a number");
            if (k == "radius")
                model.radius = v;
            else if (k == "clearance")
                model.clearance = v;
            else if (k == "density")
                model.density = v;
            else if (k == "scale")
                model.scale = v;
            else if (k == "pattern")
                model.pattern = (u32)v;
            else if (k == "fade")
                model.fadeClass = (u32)v;
            else
                return fail("unknown model key \"" + k + "\"");
            i += 2;
        }
        zones->defs.back().models.push_back(model);
        return true;
    }
    if (key == "texture") {
        if (words.size() != 3) return fail("texture FILE SIZECODE");
        const std::vector<std::u16string> names = MapGenZonesNames(*zones);
        // The first match wins when several variants use one file. With models of 2 and 1
        // variants, the third file has index 2.
        u32 index = 0;
        while (index < names.size() && names[index] != File(words[1])) ++index;
        if (index == names.size()) return fail("texture of an unknown variant file");
        zones->textures.push_back({index, (u32)std::strtoul(words[2].c_str(), nullptr, 0)});
        return true;
    }
    if (key == "zone") {
        if (words.size() < 8 || words[2] != "seed" || words[4] != "height" || words[6] != "polygon")
            return fail("zone NAME seed S height H polygon X,Y ...");
        MapGenZone zone;
        // Runs on after a match, so of two definitions with one name the later is used.
        for (const MapGenZoneDef &def : zones->defs)
            if (def.name == Wide(words[1])) zone.defId = def.id;
        if (!zone.defId) return fail("zone of an unknown definition");
        // Kept to the one byte the payload has for it: 300 becomes 44.
        zone.seed = (u32)std::strtoul(words[3].c_str(), nullptr, 0) & 255;
        f32 height = 0;
        if (!Number(words[5], &height)) return fail("zone height");
        zone.heightCode = MapGenZoneHeightCode(height);
        for (size_t i = 7; i < words.size(); ++i) {
            // The npos test must come first, since npos + 1 wraps to 0 and would parse the whole
            // word as Y. The split is at the first comma, so "1,2,3" fails on "2,3".
            const size_t comma = words[i].find(',');
            f32 x, y;
            if (comma == std::string::npos || !Number(words[i].substr(0, comma), &x) ||
                !Number(words[i].substr(comma + 1), &y))
                return fail("vertex X,Y");
            zone.vertices.push_back({x, y});
        }
        zones->zones.push_back(zone);
        return true;
    }
    return fail("unknown zones key \"" + key + "\"");
}
