// World files: "# ..." comments, "[section]" heads and lines of words. The sections, each optional except
// map and rectangle:
//   [map]        name NAME | id FILEID | revision N | flags N | guid A B C D
//   [rectangle]  chunks COLUMNS ROWS                       (3072-unit chunks, centred on the origin)
//   [mission]    camera EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z
//                start KIND X Y ANGLE VALUE                (kinds 0 and 1; ANGLE -127..127 is -pi..pi)
//                start 2 X Y                               (kind 2: two floats)
//   [lights]     light X Y Z NEAR FAR RED GREEN BLUE INTENSITY
//   [collision]  polygon X,Y[,FLAGS] ...                   (FLAGS 1, 2: the vertex starts a portal edge)
//   [locations]  point KIND X Y ANGLE VALUE                (ANGLE 0..255 a turn, VALUE 0..65535)
//   [path]       start X Y | check VALUE                   (walkable seeds; the expected check value, 0 when
//                                                           not given)
//   [pathengine] vertex X Y HEIGHT | polygon I J K [L M N]  (the outside path library's mesh: convex polygons
//                                                           clockwise with y north, by vertex index)
//   [terrain]    recipe NAME ARGS...                       (tools/mapgen/mapgenterrain.h; heights add up)
//                tiles FILEID ...                          (the tile textures by archive file id)
//   [water]      plane DEPTH | quality low|high | hidden   (tools/mapgen/mapgenwater.h)
//   [props]      prop NAME at X Y facing DEGREES scale S [key K] [flags F] [z Z] | cube X Y Z COLOR [kind1] |
//                occluder X,Y,Z X,Y,Z X,Y,Z X,Y,Z [VALUE]   (tools/mapgen/mapgenprops.h)
//   [zones]      define, model, texture and zone lines     (tools/mapgen/mapgenzones.h)
//   [shore]      ring ... | line ...                       (tools/mapgen/mapgenwater.h)
//   [environment] [sound]: kept for their writers.
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgenwater.h"
#include "tools/mapgen/mapgenzones.h"

#include "tools/toolfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// MapGenParseWorld refuses a head that is not in this list before it reads the section's lines, so
// a new section needs its name here as well as a branch in Parser::Dispatch.
const std::vector<std::string> s_sections = {"map",         "rectangle", "mission", "lights", "collision",
                                             "locations",   "terrain",   "props",   "zones",  "water",
                                             "environment", "path",      "sound",   "shore",  "pathengine"};

// Both bounds are allowed, and out is written only on success. Base 0 lets a word be decimal, hex
// with 0x or octal with a leading 0, so 010 is 8. A number too large for strtoll comes back as the
// largest or smallest i64, which the ranges used here then refuse.
bool ParseInt(const std::string &word, i64 min, i64 max, i64 *out) {
    if (word.empty()) return false;
    char *end = nullptr;
    const long long value = strtoll(word.c_str(), &end, 0);
    if (*end || value < min || value > max) return false;
    *out = value;
    return true;
}

// Takes the whole word or nothing: 1.5x is refused because *end is not the terminator, and inf and
// nan, which strtod would accept, fail isfinite.
bool ParseFloat(const std::string &word, f32 *out) {
    if (word.empty()) return false;
    char *end = nullptr;
    const double value = strtod(word.c_str(), &end);
    if (*end || !std::isfinite(value)) return false;
    *out = (f32)value;
    return true;
}

// One line of the world file without its comment. number counts from 1 for the messages. words is
// never empty once a line reaches Parser's handlers, which is why they read words[0] unchecked.
struct Line {
    u32 number;
    std::vector<std::string> words;
};

// Checks one line at a time and stores it in the world. A handler returns false only after Fail
// has set the message, so callers just pass the false on. What a handler stored before the bad
// word stays in the world, which is therefore not usable after a failure. Both pointers are
// borrowed and must outlive the parser.
class Parser {
public:
    Parser(MapGenWorld *world, std::string *error) : m_world(world), m_error(error) {}

    // Returns false in every case, so that a handler can return it directly or put it after || in
    // a chain of checks.
    bool Fail(const Line &line, const std::string &what) {
        *m_error = "line " + std::to_string(line.number) + ": " + what;
        return false;
    }
    // index counts from 0 with the key as word 0, while the message counts from 1: a bad value
    // right after the key is reported as word 2. A missing word gets the same message as a
    // malformed one.
    bool Int(const Line &line, u32 index, i64 min, i64 max, i64 *out) {
        if (index < line.words.size() && ParseInt(line.words[index], min, max, out)) return true;
        return Fail(line, "word " + std::to_string(index + 1) + " must be a whole number from " +
                              std::to_string(min) + " to " + std::to_string(max));
    }
    bool Float(const Line &line, u32 index, f32 *out) {
        if (index < line.words.size() && ParseFloat(line.words[index], out)) return true;
        return Fail(line, "word " + std::to_string(index + 1) + " must be a number");
    }
    // count includes the key and the message leaves it out: Count(line, 3) on a chunks line says
    // that it takes 2 values.
    bool Count(const Line &line, u32 count) {
        return line.words.size() == count ||
               Fail(line, "\"" + line.words[0] + "\" takes " + std::to_string(count - 1) + " values");
    }

    bool Map(const Line &line) {
        const std::string &key = line.words[0];
        i64 v;
        if (key == "name") {
            if (!Count(line, 2)) return false;
            m_world->name = line.words[1];
        } else if (key == "id") {
            if (!Count(line, 2) || !Int(line, 1, 1, 0xFFFFF, &v)) return false;
            m_world->id = (u32)v;
        } else if (key == "revision") {
            // Revision is held to 8 bits and flags to 24 because MapGenWriteWorld packs both into
            // one 32-bit word, the revision on top. A wider value in either would spill into the
            // other or be cut off.
            if (!Count(line, 2) || !Int(line, 1, 0, 255, &v)) return false;
            m_world->revision = (u32)v;
        } else if (key == "flags") {
            if (!Count(line, 2) || !Int(line, 1, 0, 0xFFFFFF, &v)) return false;
            m_world->flags = (u32)v;
        } else if (key == "guid") {
            if (!Count(line, 5)) return false;
            for (u32 i = 0; i < 4; ++i) {
                if (!Int(line, 1 + i, 0, 0xFFFFFFFF, &v)) return false;
                m_world->guid[i] = (u32)v;
            }
        } else {
            return Fail(line, "unknown map key \"" + key + "\"");
        }
        return true;
    }

    bool Rectangle(const Line &line) {
        i64 x, y;
        if (line.words[0] != "chunks") return Fail(line, "unknown rectangle key \"" + line.words[0] + "\"");
        // Zero is refused here, which lets MapGenParseWorld take a zero chunksX to mean that no
        // chunks line was read.
        if (!Count(line, 3) || !Int(line, 1, 1, 127, &x) || !Int(line, 2, 1, 127, &y)) return false;
        m_world->chunksX = (u32)x, m_world->chunksY = (u32)y;
        return true;
    }

    bool Mission(const Line &line) {
        m_world->hasMission = true;
        if (line.words[0] == "camera") {
            if (!Count(line, 7)) return false;
            // Both points are read in one pass: i = 0 takes words 1 and 4, the x of the eye and of
            // the target.
            for (u32 i = 0; i < 3; ++i)
                if (!Float(line, 1 + i, &m_world->eye[i]) || !Float(line, 4 + i, &m_world->target[i]))
                    return false;
            return true;
        }
        if (line.words[0] != "start") return Fail(line, "unknown mission key \"" + line.words[0] + "\"");
        i64 kind, x, y, angle = 0, value = 0;
        // The kind is read before the words are counted because it decides their number: four
        // words for kind 2, six for kinds 0 and 1.
        if (!Int(line, 1, 0, 2, &kind)) return false;
        MapGenStart start{(u32)kind, 0, 0, 0, 0};
        if (kind == 2) {
            f32 fx, fy;
            if (!Count(line, 4) || !Float(line, 2, &fx) || !Float(line, 3, &fy)) return false;
            // Kind 2 keeps the bits of its floats in the integer fields x and y, so 1.0 is stored
            // as 0x3F800000. A plain conversion would lose the fraction, and whoever reads x and y
            // must look at the kind first.
            memcpy(&start.x, &fx, 4);
            memcpy(&start.y, &fy, 4);
        } else {
            if (!Count(line, 6) || !Int(line, 2, INT32_MIN, INT32_MAX, &x) ||
                !Int(line, 3, INT32_MIN, INT32_MAX, &y) || !Int(line, 4, -127, 127, &angle) ||
                !Int(line, 5, 0, 0xFFFFFFFF, &value))
                return false;
            // The ranges given to Int match the fields, so these casts change no value; angle
            // stops at -127 although an i8 could hold -128.
            start.x = (i32)x, start.y = (i32)y, start.angle = (i8)angle, start.value = (u32)value;
        }
        m_world->starts.push_back(start);
        return true;
    }

    bool Lights(const Line &line) {
        m_world->hasLights = true;
        if (line.words[0] != "light") return Fail(line, "unknown lights key \"" + line.words[0] + "\"");
        i64 v[10];
        if (!Count(line, 10)) return false;
        // Slot i of v comes from word i + 1: 0 to 2 are the position, 3 and 4 the near and far
        // distances, 5 to 7 the colour and 8 the intensity. The three loops differ only in the
        // range they allow.
        for (u32 i = 0; i < 3; ++i)
            if (!Int(line, 1 + i, INT32_MIN, INT32_MAX, &v[i])) return false;
        for (u32 i = 3; i < 5; ++i)
            if (!Int(line, 1 + i, 0, 0xFFFFFFFF, &v[i])) return false;
        for (u32 i = 5; i < 9; ++i)
            if (!Int(line, 1 + i, 0, 255, &v[i])) return false;
        m_world->lights.push_back(
            {(i32)v[0], (i32)v[1], (i32)v[2], (u32)v[3], (u32)v[4], (u8)v[5], (u8)v[6], (u8)v[7], (u8)v[8]});
        return true;
    }

    bool Collision(const Line &line) {
        m_world->hasCollision = true;
        if (line.words[0] != "polygon") return Fail(line, "unknown collision key \"" + line.words[0] + "\"");
        std::vector<MapGenVertex> polygon;
        for (u32 i = 1; i < line.words.size(); ++i) {
            std::vector<std::string> parts;
            std::stringstream in(line.words[i]);
            // Splits the word at its commas. In 5,,1 the middle part is empty, which ParseInt
            // refuses, so a coordinate cannot be left out.
            for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
            i64 x, y, flags = 0;
            if ((parts.size() != 2 && parts.size() != 3) || !ParseInt(parts[0], INT32_MIN, INT32_MAX, &x) ||
                !ParseInt(parts[1], INT32_MIN, INT32_MAX, &y) ||
                (parts.size() == 3 && !ParseInt(parts[2], 0, 3, &flags)))
                return Fail(line, "a vertex is X,Y or X,Y,FLAGS (FLAGS 0..3): \"" + line.words[i] + "\"");
            polygon.push_back({(i32)x, (i32)y, (u8)flags});
        }
        // Tested once the whole line is read, so a polygon of exactly 255 vertices passes and one
        // of 256 is refused without being stored.
        if (polygon.size() > 255) return Fail(line, "a polygon holds at most 255 vertices");
        m_world->polygons.push_back(polygon);
        return true;
    }

    bool Locations(const Line &line) {
        m_world->hasLocations = true;
        if (line.words[0] != "point") return Fail(line, "unknown locations key \"" + line.words[0] + "\"");
        i64 kind, angle, value;
        MapGenLocation location{};
        // The angle here is an unsigned byte from 0 to 255, unlike the signed one of a mission
        // start, so the two cannot be copied from one section to the other. The position is in
        // floats.
        if (!Count(line, 6) || !Int(line, 1, 0, 1, &kind) || !Float(line, 2, &location.x) ||
            !Float(line, 3, &location.y) || !Int(line, 4, 0, 255, &angle) || !Int(line, 5, 0, 65535, &value))
            return false;
        location.kind = (u32)kind, location.angle = (u8)angle, location.value = (u16)value;
        m_world->locations.push_back(location);
        return true;
    }

    bool Path(const Line &line) {
        m_world->hasPath = true;
        i64 v;
        if (line.words[0] == "check") {
            if (!Count(line, 2) || !Int(line, 1, 0, 0xFFFFFFFF, &v)) return false;
            // A later check line replaces the value of an earlier one, while start lines add up.
            m_world->pathCheck = (u32)v;
            return true;
        }
        if (line.words[0] != "start") return Fail(line, "unknown path key \"" + line.words[0] + "\"");
        f32 x, y;
        if (!Count(line, 3) || !Float(line, 1, &x) || !Float(line, 2, &y)) return false;
        // Tested before the push, so the list can reach 65535 points and the next one is refused.
        if (m_world->pathStarts.size() == 0xFFFF)
            return Fail(line, "a path holds at most 65535 start points");
        m_world->pathStarts.push_back({x, y});
        return true;
    }

    bool PathEngine(const Line &line) {
        m_world->hasPathEngine = true;
        i64 v;
        if (line.words[0] == "vertex") {
            i64 x, y, h;
            if (!Count(line, 4) || !Int(line, 1, INT32_MIN, INT32_MAX, &x) ||
                !Int(line, 2, INT32_MIN, INT32_MAX, &y) || !Int(line, 3, INT32_MIN, INT32_MAX, &h))
                return false;
            m_world->meshVertices.push_back({(i32)x, (i32)y, (i32)h});
            return true;
        }
        if (line.words[0] != "polygon") return Fail(line, "unknown pathengine key \"" + line.words[0] + "\"");
        // The word count includes the key, so 4 to 7 words are 3 to 6 vertices.
        if (line.words.size() < 4 || line.words.size() > 7)
            return Fail(line, "a polygon has 3 to 6 vertices");
        std::vector<u16> polygon;
        for (u32 i = 1; i < line.words.size(); ++i) {
            // The index is tested against the 16-bit range and not against meshVertices, so a
            // polygon may stand before the vertices it names.
            if (!Int(line, i, 0, 0xFFFF, &v)) return false;
            polygon.push_back((u16)v);
        }
        m_world->meshPolygons.push_back(polygon);
        return true;
    }

    bool Terrain(const Line &line) {
        m_world->hasTerrain = true;
        if (line.words[0] == "recipe") {
            if (line.words.size() < 2) return Fail(line, "a recipe needs its name");
            // The words are kept whole, key included, because MapGenTerrainRecipe takes them in
            // that form. They are not interpreted until MapGenWorldTerrain runs, so a wrong recipe
            // name is reported on writing, without a line number.
            m_world->terrainRecipes.push_back(line.words);
            return true;
        }
        if (line.words[0] != "tiles") return Fail(line, "unknown terrain key \"" + line.words[0] + "\"");
        for (u32 i = 1; i < line.words.size(); ++i) {
            i64 id;
            if (!Int(line, i, 1, 0xFFFFF, &id)) return false;
            m_world->tileFiles.push_back((u32)id);
        }
        // The limit counts the textures of all tiles lines together, as each line adds to the same
        // list.
        if (m_world->tileFiles.size() > 63) return Fail(line, "a terrain holds at most 63 tile textures");
        return true;
    }

    // source FILEID at X Y radius R: an ambient sound (the archive file id of a kit sound) fading in from R
    // to R / 2 around (X, Y).
    bool Sound(const Line &line) {
        if (line.words.size() != 7 || line.words[0] != "source" || line.words[2] != "at" ||
            line.words[5] != "radius")
            return Fail(line, "a sound line is: source FILEID at X Y radius R");
        i64 id, x, y, radius;
        // A radius of at least 2 keeps the inner radius, which MapGenWriteWorld sets to half of
        // it, at 1 or more. Coordinates up to a million are whole numbers that an f32 holds
        // exactly.
        if (!Int(line, 1, 1, 0xFFFFF, &id) || !Int(line, 3, -1000000, 1000000, &x) ||
            !Int(line, 4, -1000000, 1000000, &y) || !Int(line, 6, 2, 1000000, &radius))
            return false;
        m_world->sounds.push_back({(u32)id, (f32)x, (f32)y, (u32)radius});
        return true;
    }

    // Sends a line to its section's handler. The environment, water, zones and shore lines are
    // only stored here as words and are interpreted in MapGenWriteWorld, so a mistake in them
    // passes the parse and shows up on writing, with the world's name but no line number.
    bool Dispatch(const std::string &section, const Line &line) {
        if (section == "map") return Map(line);
        if (section == "rectangle") return Rectangle(line);
        if (section == "mission") return Mission(line);
        if (section == "lights") return Lights(line);
        if (section == "collision") return Collision(line);
        if (section == "locations") return Locations(line);
        if (section == "path") return Path(line);
        if (section == "pathengine") return PathEngine(line);
        if (section == "terrain") return Terrain(line);
        if (section == "environment") {
            m_world->environmentLines.push_back(line.words);
            return true;
        }
        if (section == "sound") return Sound(line);
        if (section == "water") {
            m_world->waterLines.push_back(line.words);
            return true;
        }
        if (section == "props") {
            std::string reason;
            // MapGenPropsLine gives a reason without a position; Fail runs only when it returned
            // false and puts the line number in front.
            return MapGenPropsLine(line.words, m_world, &reason) || Fail(line, reason);
        }
        if (section == "zones") {
            m_world->zoneLines.push_back(line.words);
            return true;
        }
        if (section == "shore") {
            m_world->shoreLines.push_back(line.words);
            return true;
        }
        std::string text;
        for (const std::string &word : line.words) text += (text.empty() ? "" : " ") + word;
        m_world->pending[section].push_back(text);
        return true;
    }

private:
    MapGenWorld *m_world;
    std::string *m_error;
};

} // namespace

const std::vector<std::string> &MapGenSections() {
    return s_sections;
}

// Starts from a fresh world, so nothing of an earlier parse survives. The file is read line by
// line with the current section as the only state between lines. error must not be null, since
// Fail writes through it. The first bad line ends the parse and leaves the world partly filled.
bool MapGenParseWorld(const std::string &text, MapGenWorld *world, std::string *error) {
    *world = MapGenWorld{};
    Parser parser(world, error);
    std::stringstream in(text);
    std::string section;
    u32 number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        // The cut comes before the split into words and also applies inside a word, so no name or
        // value can contain a #. A line with only a comment ends up empty and is skipped, yet it
        // has been counted, so the numbers match the file.
        const size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        Line line{number, {}};
        std::stringstream words(raw);
        for (std::string word; words >> word;) line.words.push_back(word);
        if (line.words.empty()) continue;
        if (line.words[0].front() == '[') {
            const std::string &head = line.words[0];
            // Spaces inside the brackets are refused, as [ map ] splits into three words. A lone [
            // fails the test of its last character, so the head has at least two characters when
            // substr takes 2 off its length.
            if (line.words.size() != 1 || head.back() != ']')
                return parser.Fail(line, "a section head is [NAME] alone on its line");
            // Drops the brackets: [map] has 5 characters, and 3 from position 1 give map. A
            // section may be opened again later, and its lines then add to what is already there.
            section = head.substr(1, head.size() - 2);
            bool known = false;
            for (const std::string &name : s_sections) known |= name == section;
            if (!known) return parser.Fail(line, "unknown section [" + section + "]");
            // A section named without lines still counts as present.
            if (section == "mission") world->hasMission = true;
            if (section == "lights") world->hasLights = true;
            if (section == "collision") world->hasCollision = true;
            if (section == "locations") world->hasLocations = true;
            if (section == "path") world->hasPath = true;
            if (section == "pathengine") world->hasPathEngine = true;
            if (section == "terrain") world->hasTerrain = true;
            // Sound, and the branches of Dispatch that only store words, do not set their flag as
            // handlers such as Mission do. For those sections this is the place where it gets set,
            // and without it MapGenWriteWorld would skip their lines.
            if (section == "environment") world->hasEnvironment = true;
            if (section == "sound") world->hasSound = true;
            if (section == "water") world->hasWater = true;
            if (section == "props") world->hasProps = true;
            if (section == "zones") world->hasZones = true;
            if (section == "shore") world->hasShore = true;
            continue;
        }
        if (section.empty()) return parser.Fail(line, "a line before the first section");
        if (!parser.Dispatch(section, line)) return false;
    }
    // Rectangle stores both sides together and neither can be 0, so testing chunksX covers chunksY
    // too.
    if (world->name.empty() || !world->chunksX) {
        *error = "a world needs a name ([map]) and its chunks ([rectangle])";
        return false;
    }
    return true;
}

bool MapGenReadWorld(const std::string &path, MapGenWorld *world, std::string *error) {
    std::string text;
    if (!ToolReadFile(path.c_str(), &text)) {
        *error = "cannot read " + path;
        return false;
    }
    if (!MapGenParseWorld(text, world, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// rect is the smaller x and y, then the larger x and y. The halving is in whole chunks, so an odd
// count has its extra chunk on the positive side: 5 chunks run from -6144 to 9216, 4 from -6144 to
// 6144. The width is the chunk count times 3072 in both cases.
void MapGenWorldRect(const MapGenWorld &world, f32 rect[4]) {
    rect[0] = -(f32)(world.chunksX / 2 * 3072);
    rect[1] = -(f32)(world.chunksY / 2 * 3072);
    rect[2] = (f32)((world.chunksX - world.chunksX / 2) * 3072);
    rect[3] = (f32)((world.chunksY - world.chunksY / 2) * 3072);
}

// Rebuilds the terrain from its recipes on each call and changes nothing in the world. The order
// matters: the recipes need the size set by MapGenTerrainInit, and the tiles are chosen from the
// heights, so they come after the last recipe.
bool MapGenWorldTerrain(const MapGenWorld &world, MapGenBytes *payload, std::string *error) {
    MapGenTerrain terrain;
    MapGenTerrainInit(world.chunksX, world.chunksY, &terrain);
    f32 rect[4];
    MapGenWorldRect(world, rect);
    for (const std::vector<std::string> &recipe : world.terrainRecipes)
        if (!MapGenTerrainRecipe(recipe, rect, &terrain, error)) return false;
    MapGenTerrainTiles(&terrain);
    return MapGenTerrainPayload(terrain, payload, error);
}

// Builds the chunks in a fixed order, whatever the order of the sections in the file, and packs
// them into one map file. The header and parameter chunks are written for any world, the others as
// their sections ask. On failure the result is empty, the reason goes to error if that is not
// null, and written keeps its old value.
MapGenBytes MapGenWriteWorld(const MapGenWorld &world, const std::u16string &keyName, u32 *written,
                             std::string *error) {
    constexpr u32 STRIPPED = 1;
    std::vector<MapGenChunk> chunks;
    // Adds a component's payload, with 0 as the second part of the chunk id. Lists of file names
    // use 1 there and are pushed directly, right after the payload they belong to.
    auto add = [&](u32 component, MapGenBytes data) {
        chunks.push_back({MapGenChunkId(component, 0, STRIPPED), std::move(data)});
    };
    add(0, MapGenHeaderPayload());
    f32 rect[4];
    MapGenWorldRect(world, rect);
    // Revision 2 with flags 5 becomes 0x02000005; the ranges checked in Parser::Map keep the two
    // from overlapping.
    add(12, MapGenParamsPayload(rect[0], rect[1], rect[2], rect[3], world.revision << 24 | world.flags,
                                world.guid, keyName));
    if (world.hasCollision) add(14, MapGenCollisionPayload(world.polygons));
    if (world.hasTerrain) {
        MapGenBytes terrain;
        // A local string, here and in the sections below, because error may be null while
        // functions such as MapGenWaterSection write through their pointer without a test.
        std::string reason;
        if (!MapGenWorldTerrain(world, &terrain, &reason)) {
            if (error) *error = world.name + ": terrain: " + reason;
            return {};
        }
        add(2, std::move(terrain));
        if (!world.tileFiles.empty()) {
            std::vector<std::u16string> names;
            // Repeated ids are kept, so the nth id of the tiles lines is the nth name.
            for (u32 id : world.tileFiles) names.push_back(MapGenArchivePath(id));
            chunks.push_back({MapGenChunkId(2, 1, STRIPPED), MapGenDependenciesPayload(names)});
        }
    }
    if (world.hasMission) {
        bool kind2 = false;
        // The payload gets one flag for the whole list, so a single start of kind 2 sets it for
        // all of them.
        for (const MapGenStart &s : world.starts) kind2 |= s.kind == 2;
        add(7, MapGenMissionPayload(world.eye, world.target, world.starts, kind2));
    }
    if (world.hasLocations) add(10, MapGenLocationsPayload(world.locations));
    if (world.hasLights) add(15, MapGenLightPayload(world.lights));
    // Declared outside the block because the environment below needs it. Without a [water] section
    // plane and hidden stay false and the environment's water row is left alone.
    MapGenWater water;
    if (world.hasWater) {
        std::string reason;
        if (!MapGenWaterSection(world.waterLines, &water, &reason)) {
            if (error) *error = world.name + ": " + reason;
            return {};
        }
        if (water.plane) add(6, MapGenWaterPayload(water));
    }
    if (world.hasEnvironment) {
        MapGenEnvironment environment;
        std::vector<std::u16string> names;
        std::string reason;
        if (!MapGenEnvironmentPreset(world.environmentLines, &environment, &names, &reason)) {
            if (error) *error = world.name + ": " + reason;
            return {};
        }
        // Has to stand between the preset, which would otherwise overwrite the row, and the
        // payload, which would miss it. A hidden water without a plane is applied as well, at
        // depth 0.
        if (water.plane || water.hidden) MapGenWaterApply(water, &environment);
        add(9, MapGenEnvironmentPayload(environment));
        if (!names.empty())
            chunks.push_back({MapGenChunkId(9, 1, STRIPPED), MapGenDependenciesPayload(names)});
    }
    if (world.hasSound) {
        std::vector<std::u16string> names;
        std::vector<MapGenSoundSource> sources;
        for (const MapGenWorld::Sound &sound : world.sounds) {
            const std::u16string name = MapGenArchivePath(sound.fileId);
            // Sources that play the same file share one name and refer to it by its index.
            u32 index = 0;
            while (index < names.size() && names[index] != name) ++index;
            if (index == names.size()) names.push_back(name);
            MapGenSoundSource source;
            source.ambient = (u16)index;
            source.x = sound.x, source.y = sound.y;
            // A radius of 100 gives 50 for the inner and 100 for the middle and outer radius.
            source.inner = sound.radius / 2, source.middle = source.outer = sound.radius;
            sources.push_back(source);
        }
        add(18, MapGenSoundPayload(MAPGEN_SOUND_NONE, MAPGEN_SOUND_NONE, sources));
        if (!names.empty())
            chunks.push_back({MapGenChunkId(18, 1, STRIPPED), MapGenDependenciesPayload(names)});
    }
    if (world.hasProps) MapGenWorldProps(world, rect, &chunks);
    if (world.hasZones) {
        MapGenZones zones;
        std::string reason;
        for (const std::vector<std::string> &line : world.zoneLines)
            if (!MapGenZonesLine(line, &zones, &reason)) {
                if (error) *error = world.name + ": zones: " + reason;
                return {};
            }
        add(3, MapGenZonesPayload(zones));
        const std::vector<std::u16string> names = MapGenZonesNames(zones);
        if (!names.empty()) chunks.push_back({MapGenChunkId(3, 1, STRIPPED), MapGenDependenciesPayload(names)});
    }
    if (world.hasShore) {
        std::vector<MapGenShoreChain> shore;
        std::string reason;
        if (!MapGenShoreSection(world.shoreLines, &shore, &reason)) {
            if (error) *error = world.name + ": " + reason;
            return {};
        }
        // An empty [shore] section writes no chunk. With at least one chain there is at least one
        // name, so the list needs no test for being empty.
        if (!shore.empty()) {
            std::vector<std::u16string> names;
            add(16, MapGenShorePayload(shore, &names));
            chunks.push_back({MapGenChunkId(16, 1, STRIPPED), MapGenDependenciesPayload(names)});
        }
    }
    if (world.hasPath) add(8, MapGenPathStrippedPayload(world.pathStarts, world.pathCheck));
    // Vertices alone write nothing; the mesh chunk needs at least one polygon.
    if (world.hasPathEngine && !world.meshPolygons.empty())
        add(22, MapGenPathEngineMesh(world.meshVertices, world.meshPolygons));
    // Counts the name lists as chunks of their own.
    if (written) *written = (u32)chunks.size();
    return MapGenChunkFile(3, chunks);
}
