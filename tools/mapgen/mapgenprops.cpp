/*
 * Turns the prop, cube and occluder lines of a world file into Stripped map chunks, and builds the
 * kit's model and texture files those chunks name. MapGenPropsLine parses one line at a time into
 * the MapGenWorld, and once the world is read MapGenWorldProps encodes the gathered lists through
 * the payload writers and appends the chunks. MapGenPropKit makes the files separately. The two
 * sides meet only in the file ids: a chunk names a model by MapGenArchivePath of the same id the
 * kit returns it under.
 */
#include "tools/mapgen/mapgenprops.h"

#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgentiles.h"
#include "tools/mdlgen/mdlgen.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr auto Put8 = MapGenPut8;
constexpr auto Put16 = MapGenPut16;
constexpr auto Put32 = MapGenPut32;
constexpr auto PutF32 = MapGenPutF32;

// Passed as the last argument of MapGenChunkId, where the hand-made path maps pass their value for
// Bloated.
constexpr u32 STRIPPED = 1;
constexpr u32 COMPONENT_PROPS = 4, COMPONENT_SIGHT = 17, COMPONENT_CUBEMAP = 19, COMPONENT_OCCLUDERS = 21;
// Texels along an edge of each cube face. The faces are one flat colour, so the side changes the
// size of the image and not what it shows.
constexpr u32 CUBE_SIDE = 4;

// The whole word must be a number: "12abc" stops strtod at the 'a' and is refused, as are "inf"
// and "nan". On failure *out keeps its value, so defaults set by the caller survive.
bool Number(const std::string &word, f32 *out) {
    if (word.empty()) return false;
    char *end = nullptr;
    const f64 v = strtod(word.c_str(), &end);
    if (*end || !std::isfinite(v)) return false;
    *out = (f32)v;
    return true;
}

// Base 0 lets a word be decimal, 0x hexadecimal or octal with a leading 0, so "010" is 8. Both
// bounds are inclusive. The 64-bit type lets a range reach 0xFFFFFFFF and still tell negative
// input apart.
bool Whole(const std::string &word, i64 min, i64 max, i64 *out) {
    if (word.empty()) return false;
    char *end = nullptr;
    const long long v = strtoll(word.c_str(), &end, 0);
    if (*end || v < min || v > max) return false;
    *out = v;
    return true;
}

// Exactly three numbers parted by commas and no blanks, since the line is already split into
// words. "1,,3" fails because Number refuses the empty part. Coordinates ahead of a bad one have
// already been stored, so out is usable only on true.
bool Point(const std::string &word, f32 out[3]) {
    std::vector<std::string> parts;
    std::stringstream in(word);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts.size() == 3 && Number(parts[0], &out[0]) && Number(parts[1], &out[1]) &&
           Number(parts[2], &out[2]);
}

bool PropLine(const std::vector<std::string> &w, MapGenWorld *world, std::string *error) {
    // The key starts at -1, meaning none, because 0 is a valid key; MapGenWorldProps writes a key
    // pair only for keys from 0 up.
    MapGenWorld::Prop prop{w.size() > 1 ? w[1] : "", 0, 0, 0, 1, -1, 0};
    bool known = false;
    for (const MapGenKitProp &kit : MapGenKitProps()) known |= prop.model == kit.name;
    // The size test comes first, so the fixed words at 2, 5 and 7 are read only when they exist.
    // Nine words make up the required part, and whatever follows must come in pairs of name and
    // value.
    if (w.size() < 9 || w[2] != "at" || w[5] != "facing" || w[7] != "scale" || (w.size() - 9) % 2) {
        *error = "a prop line is: prop NAME at X Y facing DEGREES scale S [key K] [flags F] [z Z]";
        return false;
    }
    if (!known) {
        *error = "no kit prop \"" + prop.model + "\"";
        return false;
    }
    // The upper limit comes from the one-byte scale code: 1.99 works out at about 254.7 and rounds
    // to 255, the largest value a byte holds.
    if (!Number(w[3], &prop.x) || !Number(w[4], &prop.y) || !Number(w[6], &prop.facing) ||
        !Number(w[8], &prop.scale) || prop.scale <= 0 || prop.scale > 1.99f) {
        *error = "a prop's place, facing and scale are numbers (the scale above 0 and below 2)";
        return false;
    }
    // Options may come in any order, and a repeated one overwrites the earlier value. A known
    // option with a bad value falls through to the same error as an unknown one.
    for (size_t i = 9; i + 1 < w.size(); i += 2) {
        i64 v;
        if (w[i] == "key" && Whole(w[i + 1], 0, 0xFFFF, &v)) {
            prop.key = (i32)v;
        } else if (w[i] == "flags" && Whole(w[i + 1], 0, 0xFF, &v)) {
            prop.flags = (u32)v;
        } else if (w[i] == "z" && Number(w[i + 1], &prop.z)) {
            // Marks the height as given, so that an explicit z of 0 is not replaced by the
            // terrain's altitude.
            prop.hasZ = true;
        } else {
            *error = "a prop takes key K (0..65535), flags F (0..255) and z Z (a number)";
            return false;
        }
    }
    // Added only after every check has passed, so a refused line leaves no half-filled prop in the
    // world.
    world->props.push_back(prop);
    return true;
}

// The terrain's altitude at a point (the nearest height point), 0 without a terrain.
struct Ground {
    MapGenTerrain terrain;
    f32 rect[4];
    bool valid = false;

    // Replays the world's terrain recipes in their order on a fresh terrain. If one fails, valid
    // stays false and At answers 0 everywhere instead of reading a partly built terrain.
    Ground(const MapGenWorld &world, const f32 r[4]) {
        for (u32 i = 0; i < 4; ++i) rect[i] = r[i];
        if (!world.hasTerrain) return;
        MapGenTerrainInit(world.chunksX, world.chunksY, &terrain);
        std::string error;
        for (const std::vector<std::string> &recipe : world.terrainRecipes)
            if (!MapGenTerrainRecipe(recipe, rect, &terrain, &error)) return;
        valid = true;
    }
    f32 At(f32 x, f32 y) const {
        if (!valid) return 0;
        // Height points lie 96 units apart. Columns count from the rectangle's left edge, but rows
        // count down from its top edge, hence rect[3] - y. A point 150 units right of the left
        // edge is at 1.56 and takes column 2.
        const i64 column = std::lround((x - rect[0]) / 96), row = std::lround((rect[3] - y) / 96);
        // Signed indices are needed here: a point left of or above the rectangle gives a negative
        // index, which an unsigned type would turn into a huge one.
        if (column < 0 || row < 0 || column >= (i64)terrain.dimsX || row >= (i64)terrain.dimsY) return 0;
        return (f32)terrain.heights[(size_t)row * terrain.dimsX + (size_t)column];
    }
};

} // namespace

// The one table of placeable props. A name is the word a prop line uses and also, after "map/",
// the mdlgen preset that builds the model, so a new entry needs a preset of that name.
const std::vector<MapGenKitProp> &MapGenKitProps() {
    static const std::vector<MapGenKitProp> s_props = {
        {"tree", 500120}, {"stump", 500121}, {"bridge", 500122}};
    return s_props;
}

// Returns pairs of file id and file bytes. A model whose preset or build fails is left out without
// a message, so a missing kit file points to mdlgen.
std::vector<std::pair<u32, MapGenBytes>> MapGenPropKit() {
    std::vector<std::pair<u32, MapGenBytes>> out;
    for (const MapGenKitProp &kit : MapGenKitProps()) {
        MdlGenModel model;
        MdlBytes file;
        std::string error;
        if (MdlGenPreset(std::string("map/") + kit.name, &model) && MdlGenBuild(model, &file, &error))
            out.emplace_back(kit.fileId, MapGenBytes(file.begin(), file.end()));
    }
    // The level-0 ground cover: mdlgen's grass (two crossed quads drawn from both sides, blended by the
    // texture's alpha) naming the kit's grass and flower textures by archive path.
    const struct {
        u32 model, texture;
    } cover[] = {{MAPGEN_KIT_COVER_GRASS, MAPGEN_KIT_COVER_GRASS_TEXTURE},
                 {MAPGEN_KIT_COVER_FLOWERS, MAPGEN_KIT_COVER_FLOWERS_TEXTURE}};
    for (const auto &c : cover) {
        MdlGenModel model;
        MdlBytes file;
        std::string error;
        if (!MdlGenPreset("grass", &model)) continue;
        model.textureNames = {MapGenArchivePath(c.texture)};
        if (MdlGenBuild(model, &file, &error)) out.emplace_back(c.model, MapGenBytes(file.begin(), file.end()));
    }
    // The coarser cover: mdlgen's models, each with a texture of its own colours.
    const struct {
        u32 model;
        const char *preset;
        u32 light, dark; // the texture's two colours (ARGB); a clear light colour makes the fern's gaps
    } coarser[] = {{MAPGEN_KIT_COVER_FERN, "map/cover_fern", 0x00000000u, 0xFF2E7A2Eu},
                   {MAPGEN_KIT_COVER_BUSH, "map/cover_bush", 0xFF3F7A30u, 0xFF2C5C22u},
                   {MAPGEN_KIT_COVER_PINE, "map/cover_pine", 0xFF1F5A32u, 0xFF5A3C22u},
                   {MAPGEN_KIT_COVER_OAK, "map/cover_oak", 0xFF4E8A2Au, 0xFF6A4A2Cu},
                   {MAPGEN_KIT_COVER_BOULDER, "map/cover_boulder", 0xFF8A8A84u, 0xFF6E6E6Au}};
    for (const auto &c : coarser) {
        MdlGenModel model;
        MdlBytes file;
        std::string error;
        // The texture's id is derived from the model's, so the cover models and their textures
        // must keep ranges that do not collide under this offset.
        const u32 texture = c.model + MAPGEN_KIT_COVER_TEXTURE_OFFSET;
        if (!MdlGenPreset(c.preset, &model)) continue;
        model.textureNames = {MapGenArchivePath(texture)};
        if (MdlGenBuild(model, &file, &error)) out.emplace_back(c.model, MapGenBytes(file.begin(), file.end()));
        // Stripes of the two colours (the fern: fronds of the dark colour, clear between them).
        const u32 light = c.light, dark = c.dark;
        out.emplace_back(texture, MapGenTextureFile(16, 16, [light, dark](u32 x, u32 y) {
                             // Diagonal bands four texels wide: x + y from 0 to 3 is dark, 4 to 7
                             // light, 8 to 11 dark again.
                             return ((x + y) / 4) % 2 ? light : dark;
                         }));
    }
    // Grass: 16 x 16 blades of two greens, each a column rising to its own height, clear above it.
    out.emplace_back(MAPGEN_KIT_COVER_GRASS_TEXTURE, MapGenTextureFile(16, 16, [](u32 x, u32 y) {
                         // The first opaque row, from 2 to 10, as y counts downwards. Column 0
                         // gives 2 + 3 = 5 and column 1 gives 2 + 1 = 3, so neighbouring blades
                         // differ in height.
                         const u32 top = 2 + (x * 7 + 3) % 9;
                         return y < top ? 0u : (x & 1 ? 0xFF3C8C28u : 0xFF58A83Cu);
                     }));
    // Flowers: 32 x 16, green stems under yellow heads.
    out.emplace_back(MAPGEN_KIT_COVER_FLOWERS_TEXTURE, MapGenTextureFile(32, 16, [](u32 x, u32 y) {
                         // The pattern repeats every 8 texels, four flowers across. Stems fill
                         // columns 3 and 4 from row 6 down; heads fill columns 1 to 6 of rows 1 to
                         // 5.
                         const u32 column = x % 8;
                         if (column >= 3 && column <= 4 && y >= 6) return 0xFF408C30u;
                         return y >= 1 && y <= 5 && column >= 1 && column <= 6 ? 0xFFF0D040u : 0u;
                     }));
    return out;
}

// Expects at least one word, as w[0] picks the kind of line. On false, error holds the message and
// nothing has been added to the lists.
bool MapGenPropsLine(const std::vector<std::string> &w, MapGenWorld *world, std::string *error) {
    world->hasProps = true;
    if (w[0] == "prop") return PropLine(w, world, error);
    if (w[0] == "cube") {
        MapGenWorld::Cube cube{0, 0, 0, 0, 0};
        i64 color;
        if ((w.size() != 5 && !(w.size() == 6 && w[5] == "kind1")) || !Number(w[1], &cube.x) ||
            !Number(w[2], &cube.y) || !Number(w[3], &cube.z) || !Whole(w[4], 0, 0xFFFFFFFF, &color)) {
            *error = "a cube line is: cube X Y Z COLOR [kind1]";
            return false;
        }
        cube.color = (u32)color;
        cube.flags = w.size() == 6 ? 1 : 0;
        world->cubes.push_back(cube);
        return true;
    }
    if (w[0] == "occluder") {
        MapGenWorld::Occluder occluder{};
        i64 value = 0;
        // The optional sixth word is the value, 0 when absent. The loop then stops at the first
        // bad corner, and the corners keep the order of the line.
        bool ok = w.size() == 5 || (w.size() == 6 && Whole(w[5], 0, 0xFFFFFFFF, &value));
        for (u32 i = 0; ok && i < 4; ++i) ok = Point(w[1 + i], occluder.corners[i]);
        if (!ok) {
            *error = "an occluder line is: occluder X,Y,Z X,Y,Z X,Y,Z X,Y,Z [VALUE]";
            return false;
        }
        occluder.value = (u32)value;
        world->occluders.push_back(occluder);
        return true;
    }
    *error = "unknown props key \"" + w[0] + "\"";
    return false;
}

// The sections carry no length, so a reader finds the end of each from its counts; a field added
// to a record must be matched on the reading side. Each key pair refers to a prop by its index in
// props, so the records must not be reordered once keys are made.
MapGenBytes MapGenPropsPayload(const std::vector<MapGenPropRecord> &props,
                               const std::vector<std::pair<u16, u16>> &keys) {
    MapGenBytes out;
    Put32(&out, 0x39583392);
    Put8(&out, 17);
    Put8(&out, 0);
    Put16(&out, (u32)props.size());
    for (const MapGenPropRecord &p : props) {
        Put16(&out, p.model);
        PutF32(&out, p.x);
        PutF32(&out, p.y);
        PutF32(&out, p.z);
        for (u8 r : p.rotation) Put8(&out, r);
        Put8(&out, p.scaleCode);
        Put8(&out, p.flags);
        Put8(&out, (u32)p.extra.size());
        for (const auto &[dx, dy] : p.extra) {
            Put16(&out, (u16)dx);
            Put16(&out, (u16)dy);
        }
    }
    Put8(&out, 4);
    Put16(&out, (u32)keys.size());
    for (const auto &[key, index] : keys) {
        Put16(&out, key);
        Put16(&out, index);
    }
    Put8(&out, 255);
    return out;
}

// Holds no section, only the opening words and the end mark. MapGenWorldProps adds it whenever the
// map has props.
MapGenBytes MapGenSightPayload() {
    MapGenBytes out;
    Put32(&out, 0x53474854);
    Put32(&out, 2);
    Put8(&out, 255);
    return out;
}

MapGenBytes MapGenOccludersPayload(const std::vector<MapGenWorld::Occluder> &occluders) {
    MapGenBytes out;
    Put32(&out, 0x46554342);
    Put32(&out, 1);
    Put8(&out, 0);
    Put16(&out, (u32)occluders.size());
    for (const MapGenWorld::Occluder &o : occluders) {
        Put8(&out, 4);
        Put32(&out, o.value);
        for (const auto &corner : o.corners)
            for (f32 v : corner) PutF32(&out, v);
    }
    Put8(&out, 255);
    return out;
}

// A complete DDS file in memory: 4 bytes of signature, a 124-byte header, then six uncompressed
// faces of four bytes a texel with no smaller levels. A side of 4 gives 128 + 6 * 16 * 4 = 512
// bytes. The masks put alpha in the top byte, so color is ARGB.
MapGenBytes MapGenDdsCube(u32 side, u32 color) {
    MapGenBytes out = {'D', 'D', 'S', ' '};
    Put32(&out, 124);
    Put32(&out, 0x1 | 0x2 | 0x4 | 0x1000); // caps, height, width, pixel format
    Put32(&out, side);
    Put32(&out, side);
    Put32(&out, side * 4); // pitch
    Put32(&out, 0);        // depth
    Put32(&out, 1);        // levels
    for (u32 i = 0; i < 11; ++i) Put32(&out, 0);
    // The pixel format: 32-bit RGB with alpha.
    for (u32 v : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) Put32(&out, v);
    Put32(&out, 0x1000 | 0x8);   // a texture of several surfaces
    Put32(&out, 0x200 | 0xFC00); // a cube map with all six faces
    for (u32 i = 0; i < 3; ++i) Put32(&out, 0);
    for (u32 i = 0; i < 6 * side * side; ++i) Put32(&out, color);
    return out;
}

MapGenBytes MapGenCubeMapPayload(const std::vector<MapGenWorld::Cube> &cubes) {
    MapGenBytes out;
    Put32(&out, 0x45425543);
    Put32(&out, 2);
    Put8(&out, 0);
    Put16(&out, (u32)cubes.size());
    for (const MapGenWorld::Cube &cube : cubes) {
        const MapGenBytes image = MapGenDdsCube(CUBE_SIDE, cube.color);
        // The image's size leads its record, since the image comes last and its length is needed
        // to reach the next cube.
        Put32(&out, (u32)image.size());
        PutF32(&out, cube.x);
        PutF32(&out, cube.y);
        PutF32(&out, cube.z);
        Put32(&out, cube.flags);
        out.insert(out.end(), image.begin(), image.end());
    }
    Put8(&out, 255);
    return out;
}

void MapGenWorldProps(const MapGenWorld &world, const f32 rect[4], std::vector<MapGenChunk> *chunks) {
    if (world.props.empty() && world.cubes.empty() && world.occluders.empty()) return;
    auto add = [&](u32 component, u32 type, MapGenBytes data) {
        chunks->push_back({MapGenChunkId(component, type, STRIPPED), std::move(data)});
    };
    if (!world.props.empty()) {
        // Built only when there are props, because it generates the whole terrain again.
        const Ground ground(world, rect);
        std::vector<std::u16string> names;
        std::vector<MapGenPropRecord> records;
        std::vector<std::pair<u16, u16>> keys;
        for (const MapGenWorld::Prop &prop : world.props) {
            u32 fileId = 0;
            for (const MapGenKitProp &kit : MapGenKitProps())
                if (prop.model == kit.name) fileId = kit.fileId;
            const std::u16string name = MapGenArchivePath(fileId);
            // Finds the name's place in the dependency list, adding it on first use. For tree,
            // bridge, tree the list is tree, bridge and the models are 0, 1, 0.
            u32 index = 0;
            while (index < names.size() && names[index] != name) ++index;
            if (index == names.size()) names.push_back(name);
            MapGenPropRecord r;
            r.model = (u16)index;
            r.x = prop.x, r.y = prop.y, r.z = prop.hasZ ? prop.z : ground.At(prop.x, prop.y);
            // Turned about z in 256ths of a turn; the scale code steps by 0.007781982421875 from 0.0078125.
            r.rotation[0] = r.rotation[1] = 0;
            // 90 degrees becomes 64. The mask wraps whole turns and negative angles: 360 gives 256
            // and so 0, and -90 gives -64 and so 192.
            r.rotation[2] = (u8)((i64)std::lround(prop.facing / 360 * 256) & 0xFF);
            r.scaleCode = (u8)std::lround((prop.scale - 0.0078125) / 0.007781982421875);
            r.flags = (u8)prop.flags;
            // Must run before the push_back below: records.size() is then the index this record is
            // about to take.
            if (prop.key >= 0) keys.emplace_back((u16)prop.key, (u16)records.size());
            records.push_back(r);
        }
        add(COMPONENT_PROPS, 0, MapGenPropsPayload(records, keys));
        // The names go out in the order the model indices were handed out; sorting them would give
        // props the wrong models.
        add(COMPONENT_PROPS, 1, MapGenDependenciesPayload(names));
        add(COMPONENT_SIGHT, 0, MapGenSightPayload());
    }
    if (!world.cubes.empty()) add(COMPONENT_CUBEMAP, 0, MapGenCubeMapPayload(world.cubes));
    if (!world.occluders.empty()) add(COMPONENT_OCCLUDERS, 0, MapGenOccludersPayload(world.occluders));
}
