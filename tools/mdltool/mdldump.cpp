/*
 * Writes a model file as indented text, in its shipped or its bloated form. MdlDump lists the
 * chunks and hands them one by one to DumpChunk, which picks a reader by chunk id, parses the
 * chunk into a structure and prints that, so a chunk that does not parse shows a message and none
 * of its contents. Geometry and skeleton go on to their own functions, which take a bloated flag
 * because the two forms carry different fields. A failure is remembered in the result but does not
 * stop the chunks after it from being printed.
 */
#include "tools/mdltool/mdldump.h"

#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"

#include <cstdarg>
#include <string>

namespace {

// Formats the dump on a stream it borrows and does not close. A depth is two spaces of indent, so
// depth 3 starts at column 6.
class Printer {
public:
    explicit Printer(FILE *out) : m_out(out) {}
    // The attribute lets the compiler check the arguments; the positions are 3 and 4, not 2 and 3,
    // because the hidden this pointer counts as the first.
    void Line(u32 depth, const char *format, ...) __attribute__((format(printf, 3, 4))) {
        // Pads an empty string to the width, which prints the indent and nothing at depth 0.
        fprintf(m_out, "%*s", (int)(2 * depth), "");
        va_list args;
        va_start(args, format);
        vfprintf(m_out, format, args);
        va_end(args);
        fputc('\n', m_out);
    }
    template <typename T>
    void List(u32 depth, const char *name, const std::vector<T> &v, const char *format) {
        fprintf(m_out, "%*s%s (%zu):", (int)(2 * depth), "", name, v.size());
        for (const T &x : v) {
            fputc(' ', m_out);
            fprintf(m_out, format, x);
        }
        fputc('\n', m_out);
    }
    void Floats(u32 depth, const char *name, const std::vector<f32> &v) {
        std::vector<double> d(v.begin(), v.end());
        List(depth, name, d, "%g");
    }
    void Words(u32 depth, const char *name, const std::vector<u32> &v) { List(depth, name, v, "%u"); }
    void Shorts(u32 depth, const char *name, const std::vector<u16> &v) {
        // Widened because a u16 would be promoted to int, while %u expects an unsigned value.
        std::vector<u32> w(v.begin(), v.end());
        List(depth, name, w, "%u");
    }
    void Bytes(u32 depth, const char *name, const MdlBytes &v) {
        std::vector<u32> w(v.begin(), v.end());
        // Two hex digits for a byte, so 7 prints as 07 and columns stay even.
        List(depth, name, w, "%02x");
    }
    void Names(u32 depth, const std::vector<std::u16string> &names) {
        Line(depth, "count %zu", names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            std::string narrow;
            // Works on UTF-16 units: those outside printable ASCII become a question mark, and a
            // character made of a surrogate pair becomes two.
            for (char16_t c : names[i]) narrow.push_back(c >= 0x20 && c < 0x7F ? (char)c : '?');
            Line(depth, "%zu: \"%s\"", i, narrow.c_str());
        }
    }

private:
    FILE *m_out;
};

// Gives a text for any id, with a default, so the result can go straight to %s.
const char *ChunkName(u32 id) {
    switch (id) {
    case MDL_CHUNK_GEOMETRY: return "geometry";
    case MDL_CHUNK_SKELETON: return "skeleton";
    case MDL_CHUNK_COLLISION: return "collision records";
    case MDL_CHUNK_TEXTURE_NAMES: return "texture names";
    case MDL_CHUNK_SOUND_NAMES: return "sound names";
    case MDL_CHUNK_ANIM_FILES: return "animation files";
    case MDL_CHUNK_OPAQUE: return "opaque";
    case MDL_CHUNK_HULLS: return "collision hulls";
    case MDL_CHUNK_GEOMETRY_NAMES2: return "second geometry names";
    case MDL_CHUNK_SKELETON_NAMES2: return "second skeleton names";
    case MDL_CHUNK_UI_IMAGE: return "user-interface image";
    case MDL_CHUNK_UI_IMAGE2: return "second user-interface image";
    case MDL_CHUNK_BLOATED_GEOMETRY: return "bloated geometry";
    case MDL_CHUNK_BLOATED_SKELETON: return "bloated skeleton";
    case MDL_CHUNK_BLOATED_COLLISION: return "bloated collision records";
    case MDL_CHUNK_BLOATED_TEXTURE_NAMES: return "bloated texture names";
    case MDL_CHUNK_BLOATED_SOUND_NAMES: return "bloated sound names";
    case MDL_CHUNK_BLOATED_CYLINDERS: return "bounding cylinders";
    case MDL_CHUNK_BLOATED_LINEAGE: return "lineage";
    case MDL_CHUNK_BLOATED_OPAQUE: return "bloated opaque";
    case MDL_CHUNK_BLOATED_HULLS: return "bloated collision hulls";
    case MDL_CHUNK_BLOATED_CLASS_FLAGS: return "class flags";
    case MDL_CHUNK_BLOATED_GEOMETRY_NAMES2: return "bloated second geometry names";
    case MDL_CHUNK_BLOATED_SKELETON_NAMES2: return "bloated second skeleton names";
    default: return "unknown";
    }
}

// Prints one cloth below the "cloths" line of DumpGeometry. The arrays up to records36 are printed
// for both forms; after them the shipped form has only its weight records, and the bloated form
// has weights, springs, rest lengths and the transition and barycentric arrays.
void DumpCloth(Printer &p, u32 index, const MdlCloth &c, bool bloated) {
    p.Line(
        2,
        "cloth %u: value %u flags 0x%x parameter %g clothByte %u bend %u texSets %u vertices %u lockCount %u",
        index, c.value, c.flags, c.parameter, c.clothByte, c.bend, c.texSets, c.VertexCount(), c.lockCount);
    p.Words(3, "wordsA", c.wordsA);
    p.Words(3, "wordsB", c.wordsB);
    p.Words(3, "perVertex", c.perVertex);
    p.Floats(3, "vertices", c.vertices);
    p.Shorts(3, "indices", c.indices);
    p.Bytes(3, "records36", c.records36);
    // Returns here for a shipped cloth, so a field printed for both forms has to stand above this
    // test.
    if (!bloated) {
        for (const MdlCloth::Weight &w : c.weightRecords)
            p.Line(3, "weight: vertex %u weight %u", w.vertex, w.weight);
        return;
    }
    p.Floats(3, "weights", c.weights);
    p.Shorts(3, "springs", c.springs);
    p.Floats(3, "restLengths", c.restLengths);
    p.Shorts(3, "transitionSprings", c.transitionSprings);
    p.Floats(3, "transitionRestLengths", c.transitionRestLengths);
    p.Line(3, "transitionVertexCount %u", c.transitionVertexCount);
    p.Shorts(3, "transitionIndices", c.transitionIndices);
    p.Floats(3, "barycentricWeights", c.barycentricWeights);
    p.Shorts(3, "barycentricIndices", c.barycentricIndices);
}

// Prints the header, then the sections in a fixed order. Most sections are plain loops over
// vectors, so one that is empty leaves no line.
void DumpGeometry(Printer &p, const MdlGeometry &g, bool bloated) {
    const MdlGeomHeader &h = g.header;
    p.Line(1, "header: version %u word4 0x%x sectionFlags 0x%x value1 0x%x value2 0x%x word20 0x%x",
           h.version, h.word4, h.sectionFlags, h.value1, h.value2, h.word20);
    p.Line(1,
           "  materials %u second-table materials %u constCount %u textures %u second-table textures %u "
           "transforms %u",
           h.materialCount, h.material2Count, h.constCount, h.textureCount, h.texture2Count,
           h.transformCount);
    p.Line(1, "  textureLayout %u classFlags 0x%x reduction targets %g %g", h.textureLayout, h.classFlags,
           h.reduction1, h.reduction2);
    // These counts are printed from the header as stored, and only for the bloated form; the loops
    // below go by the sizes of the vectors instead.
    if (bloated)
        p.Line(1,
               "  lights %u streaks %u streak emitters %u clouds %u bytes %u tracks %u values %u submodels "
               "%u list "
               "records %u collision layers %u secondary meshes %u key tracks %u lightnings %u",
               h.lightCount, h.streakCount, h.streakEmitterCount, h.cloudBlockSize, h.cloudCount,
               h.cloudTrackCount, h.cloudValueCount, h.submodelCount, h.listRecordCount,
               h.collisionLayerCount, h.secondaryMeshCount, h.keyTrackCount, h.lightningCount);
    // The lights are one byte buffer cut into records of MDL_LIGHT_BYTES. In a record, byte 0 is
    // the kind, bytes 1 to 3 the colour, and floats follow from byte 4: intensity, near and far,
    // then the vector at 16, 20 and 24.
    for (size_t i = 0; i < g.lights.size() / MDL_LIGHT_BYTES; ++i) {
        const u8 *l = g.lights.data() + MDL_LIGHT_BYTES * i;
        p.Line(1, "light %zu: kind %u colour %u %u %u intensity %g near %g far %g vector %g %g %g", i, l[0],
               l[1], l[2], l[3], MdlGetF32(l + 4), MdlGetF32(l + 8), MdlGetF32(l + 12), MdlGetF32(l + 16),
               MdlGetF32(l + 20), MdlGetF32(l + 24));
    }
    for (size_t i = 0; i < g.keyTracks.size(); ++i) {
        const MdlKeyTrack &k = g.keyTracks[i];
        p.Line(1, "key track %zu: word0 %u word1 %u", i, k.word0, k.word1);
        // A key track has four lists, each with float times and values kept as raw bytes. The
        // built-up name is a temporary that lasts until the call returns.
        for (u32 list = 0; list < 4; ++list) {
            p.Floats(2, ("list " + std::to_string(list) + " times").c_str(), k.times[list]);
            p.Bytes(2, ("list " + std::to_string(list) + " values").c_str(), k.values[list]);
        }
    }
    for (size_t i = 0; i < g.materials.size(); ++i) {
        const MdlMaterial &m = g.materials[i];
        p.Line(1, "material %zu: flags 0x%x blend %u value 0x%x pixelShaderId %u textures %zu", i, m.flags,
               m.blend, m.value, m.pixelShaderId, m.textures.size());
        for (const MdlMaterialTexture &t : m.textures)
            p.Line(2, "texture: flags 0x%x texArray %d texTransformHash 0x%x stage %u name %u addressing %u",
                   t.flags, t.texArray, t.texTransformHash, t.stage, t.name, t.addressing);
    }
    for (size_t i = 0; i < g.materials2.size(); ++i) {
        const MdlMaterial2 &m = g.materials2[i];
        p.Line(1, "second-table material %zu: flags 0x%x byte1 %u value 0x%x byte6 %u constCount %u byte8 %u",
               i, m.flags, m.byte1, m.value, m.byte6, m.constCount, m.byte8);
    }
    for (const MdlTexture2 &t : g.textures2)
        p.Line(1, "second-table texture: flags 0x%x byte %u addressing %u", t.flags, t.byte, t.addressing);
    for (const MdlConstant &c : g.constants)
        p.Line(1, "constant: 0x%x 0x%x \"%s\"", c.word0, c.word1, c.name.c_str());
    for (const MdlWordPair &t : g.transforms) p.Line(1, "transform: 0x%x 0x%x", t.first, t.second);
    // Tested by the section flag and not by the vector, so a section that is present but has no
    // cloths still prints a count of 0.
    if (h.sectionFlags & MDL_GEOM_SECTION_CLOTHS) {
        p.Line(1, "cloths %zu", g.cloths.size());
        for (size_t i = 0; i < g.cloths.size(); ++i) DumpCloth(p, (u32)i, g.cloths[i], bloated);
    }
    // The records decide for all three arrays: without records, the bolts and branches are not
    // printed either.
    if (!g.lightnings.records.empty()) {
        p.Bytes(1, "lightning records", g.lightnings.records);
        p.Bytes(1, "lightning bolts", g.lightnings.bolts);
        p.Bytes(1, "lightning branches", g.lightnings.branches);
    }
    // Submodels of the shipped form are kept apart from bloatedSubmodels, which have their own
    // loop below because their layout differs. Neither loop looks at the bloated flag.
    for (size_t i = 0; i < g.submodels.size(); ++i) {
        const MdlSubmodel &s = g.submodels[i];
        p.Line(1,
               "submodel %zu: flags 0x%x value %u vertices %u indices %zu texSets %u groups %zu bones %zu "
               "locked %zu",
               i, s.flags, s.value, s.VertexCount(), s.indices.size(), s.texSets, s.groupCounts.size(),
               s.bones.size(), s.locked.size() / MDL_LOCKED_VERTEX_BYTES);
        p.Shorts(2, "indices", s.indices);
        p.Floats(2, "positions", s.positions);
        // A normal is packed in one u32, but MdlUnpackNormals reads bytes, so the words are first
        // written back into a buffer. It yields three floats for each: 10 normals make 40 packed
        // bytes and 30 floats.
        MdlBytes packed(4 * s.normals.size());
        for (size_t k = 0; k < s.normals.size(); ++k) MdlPutU32(packed.data() + 4 * k, s.normals[k]);
        std::vector<f32> normals(3 * s.normals.size());
        MdlUnpackNormals((u32)s.normals.size(), packed.data(), normals.data());
        p.Floats(2, "normals", normals);
        // The second and third vectors are left packed and print as eight hex digits for each
        // word.
        p.List(2, "second vectors", s.secondVectors, "%08x");
        p.List(2, "third vectors", s.thirdVectors, "%08x");
        p.Shorts(2, "u run lengths", s.uLengths);
        p.Shorts(2, "v run lengths", s.vLengths);
        // Copied into ints so that the elements match %d whatever their stored width.
        p.List(2, "u whole parts", std::vector<int>(s.uWhole.begin(), s.uWhole.end()), "%d");
        p.List(2, "v whole parts", std::vector<int>(s.vWhole.begin(), s.vWhole.end()), "%d");
        p.Shorts(2, "fractions", s.fractions);
        p.Shorts(2, "group vertex counts", s.groupCounts);
        p.Bytes(2, "group transform counts", s.groupBytes);
        p.Bytes(2, "bones", s.bones);
        // A locked record is three u32 values, a vertex and a two-word key, 12 bytes in all: 36
        // bytes give three lines.
        for (size_t k = 0; k < s.locked.size() / 12; ++k) {
            const u8 *r = s.locked.data() + 12 * k;
            p.Line(2, "locked: vertex %u key %u %u", MdlGetU32(r), MdlGetU32(r + 4), MdlGetU32(r + 8));
        }
    }
    // Here the first index count is the size of its vector, while the other two and the vertex
    // count are stored fields. The vertices stay raw bytes, to be read with the printed format
    // value.
    for (size_t i = 0; i < g.bloatedSubmodels.size(); ++i) {
        const MdlBloatedSubmodel &s = g.bloatedSubmodels[i];
        p.Line(1,
               "submodel %zu: value %u flags 0x%x indices %zu %u %u vertices %u format 0x%x groups %zu bones "
               "%zu "
               "locked %zu",
               i, s.value, s.flags, s.indices0.size(), s.indexCount1, s.indexCount2, s.vertexCount, s.format,
               s.groups.size(), s.bones.size(), s.locked.size() / MDL_LOCKED_VERTEX_BYTES);
        p.Shorts(2, "indices 0", s.indices0);
        p.Shorts(2, "indices 1", s.indices1);
        p.Shorts(2, "indices 2", s.indices2);
        p.Bytes(2, "vertices", s.vertices);
        p.Words(2, "groups", s.groups);
        p.Words(2, "bones", s.bones);
        p.Bytes(2, "locked", s.locked);
    }
    for (size_t i = 0; i < g.collisionLayers.size(); ++i) {
        p.Line(1, "collision layer %zu", i);
        p.Shorts(2, "indices", g.collisionLayers[i].indices);
        p.Floats(2, "vertices", g.collisionLayers[i].vertices);
    }
    for (size_t i = 0; i < g.secondaryMeshes.size(); ++i) {
        p.Line(1, "secondary mesh %zu: value 0x%x", i, g.secondaryMeshes[i].value);
        p.Shorts(2, "indices", g.secondaryMeshes[i].indices);
        p.Floats(2, "vertices", g.secondaryMeshes[i].vertices);
    }
    if (!g.streaks.streaks.empty()) {
        p.Bytes(1, "streaks", g.streaks.streaks);
        p.Bytes(1, "streak emitters", g.streaks.emitters);
    }
    // The list records are printed undecoded, as bytes.
    for (size_t i = 0; i < g.listRecords.size(); ++i)
        p.Bytes(1, ("list record " + std::to_string(i)).c_str(), g.listRecords[i]);
    // Decided by the block, so counts are not shown when the block is empty.
    if (!g.clouds.block.empty()) {
        p.Line(1, "clouds %u tracks %u values %u", g.clouds.cloudCount, g.clouds.trackCount,
               g.clouds.valueCount);
        p.Bytes(2, "block", g.clouds.block);
    }
}

// Prints at depth 3 under the caller's heading: integer times on one line, float values on the
// next. The values are one flat list, so a key's components follow each other without a separator.
void DumpTrack(Printer &p, const char *name, const MdlVectorTrack &t) {
    p.Words(3, (std::string(name) + " times").c_str(), t.times);
    p.Floats(3, (std::string(name) + " values").c_str(), t.values);
}

// One function serves five kinds of track, since the values are printed as bytes and their element
// type does not matter here. Times are integers, unlike the float times of the geometry's key
// tracks.
void DumpValueTracks(Printer &p, const char *name, const std::vector<MdlValueTrack> &tracks) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        p.Line(1, "%s %zu: key 0x%x", name, i, tracks[i].key);
        p.Words(2, "times", tracks[i].times);
        p.Bytes(2, "values", tracks[i].values);
    }
}

// Prints the skeleton from header to pair table. The bloated flag changes three things: the extra
// header counts, the form of the rotations and the fields of the sound events.
void DumpSkeleton(Printer &p, const MdlSkeleton &s, bool bloated) {
    const MdlSkelHeader &h = s.header;
    p.Line(1,
           "header: version %u word4 0x%x sectionFlags 0x%x model signature 0x%x visibility signature 0x%x",
           h.version, h.word4, h.sectionFlags, h.modelSignature, h.visSignature);
    p.Line(
        1,
        "  cylinders %u sequences %u classFlags 0x%x impostor distance %g link action point %u base scale %g",
        h.cylinderCount, h.sequenceCount, h.classFlags, h.impostorDistance, h.linkActionPoint, h.baseScale);
    if (bloated)
        p.Line(1,
               "  nodes %u node word %u action points %u spans %u markers %u pairs %u sound events %u sound "
               "items %u "
               "texture animations %u word %u colour %u index lists %u value %u float %u byte %u vector %u",
               h.nodeCount, h.nodeWord, h.actionPointCount, h.spanCount, h.markerCount, h.pairCount,
               h.soundEventCount, h.soundItemCount, h.textureAnimCount, h.textureAnimWord, h.colorTrackCount,
               h.indexListCount, h.valueTrackCount, h.floatTrackCount, h.byteTrackCount, h.vectorTrackCount);
    for (const MdlCylinder &c : s.cylinders)
        p.Line(1, "cylinder: slot %u radius %g top %g bottom %g", c.slot, c.radius, c.top, c.bottom);
    for (const MdlActionPoint &a : s.actionPoints)
        p.Line(1, "action point: id %u position %g %g %g words 0x%x 0x%x", a.id, a.position[0], a.position[1],
               a.position[2], a.words[0], a.words[1]);
    p.Line(1, "nodes %zu word %u", s.nodes.size(), s.nodeWord);
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const MdlNode &n = s.nodes[i];
        p.Line(2, "node %zu: pivot %g %g %g flags 0x%x", i, n.pivot[0], n.pivot[1], n.pivot[2], n.flags);
        DumpTrack(p, "translation", n.translation);
        p.Words(3, "rotation times", n.rotation.times);
        // A bloated rotation already holds quaternions. A shipped one holds three words for each
        // key, so both the stored words and the quaternions made from them are printed, which lets
        // the two forms of a file be compared.
        if (bloated) {
            p.Floats(3, "rotation quaternions", n.rotation.quats);
        } else {
            p.Shorts(3, "rotation words", n.rotation.words);
            std::vector<f32> quats;
            // Steps through whole triples only: 7 words give k = 0 and 3, so two quaternions, and
            // the last word is left out. Writing k + 2 < size instead of k < size - 2 keeps an
            // empty list from wrapping the unsigned size.
            for (size_t k = 0; k + 2 < n.rotation.words.size(); k += 3) {
                f32 q[4];
                MdlRotationWordsToQuat(&n.rotation.words[k], q);
                quats.insert(quats.end(), q, q + 4);
            }
            p.Floats(3, "rotation quaternions", quats);
        }
        DumpTrack(p, "scale", n.scale);
    }
    for (const MdlMarker &m : s.markers) p.Line(1, "marker: time %u kind %u", m.time, m.kind);
    for (const MdlSequence &q : s.sequences)
        p.Line(1, "sequence: skelIndex %u id 0x%x start %u end %u markers %u..%u value %g loop offset %u",
               q.skelIndex, q.id, q.start, q.end, q.firstMarker, q.markerEnd, q.value, q.loopOffset);
    // A counted record is a head of raw bytes and a list of words, printed as two lines; the spans
    // further down have the same shape.
    for (const MdlCounted &l : s.indexLists) {
        p.Bytes(1, "index list head", l.head);
        p.Words(2, "words", l.words);
    }
    for (const MdlSoundEvent &e : s.soundEvents) {
        // The forms name the sequence differently: a bloated event has an index, a shipped one has
        // an id and a variant. The three words are cast to i16 in both, so 0xFFFF prints as -1.
        if (bloated)
            p.Line(1, "sound event: sequence index 0x%x time %u pathIndex %u value %g words %d %d %d",
                   e.sequenceIndex, e.time, e.pathIndex, e.value, (i16)e.words[0], (i16)e.words[1],
                   (i16)e.words[2]);
        else
            p.Line(1, "sound event: time %u sequence 0x%x variant %u pathIndex %u value %g words %d %d %d",
                   e.time, e.sequenceId, e.variant, e.pathIndex, e.value, (i16)e.words[0], (i16)e.words[1],
                   (i16)e.words[2]);
    }
    if (!s.soundItems.empty()) p.Bytes(1, "sound items", s.soundItems);
    for (size_t i = 0; i < s.textureAnims.size(); ++i) {
        const MdlTextureAnim &t = s.textureAnims[i];
        p.Line(1, "texture animation %zu: base %g %g %g flags 0x%x hash 0x%x", i, t.base[0], t.base[1],
               t.base[2], t.flags, t.hash);
        // Track 0 is the translation and track 1 the scale; the order matters only here, where the
        // names are given.
        DumpTrack(p, "translation", t.tracks[0]);
        DumpTrack(p, "scale", t.tracks[1]);
    }
    DumpValueTracks(p, "colour track", s.colorTracks);
    DumpValueTracks(p, "value track", s.valueTracks);
    DumpValueTracks(p, "float track", s.floatTracks);
    DumpValueTracks(p, "byte track", s.byteTracks);
    DumpValueTracks(p, "vector track", s.vectorTracks);
    // The pair words decide for all three lists, so first and second are not printed without them.
    if (!s.pairs.words.empty()) {
        p.Words(1, "pair words", s.pairs.words);
        p.Words(1, "pair first", s.pairs.first);
        p.Words(1, "pair second", s.pairs.second);
    }
    for (const MdlCounted &l : s.spans) {
        p.Bytes(1, "span head", l.head);
        p.Words(2, "words", l.words);
    }
    // Left out when zero, so the line appears only for a chunk that has bytes remaining after its
    // last table.
    if (s.trailingBytes) p.Line(1, "bytes after the pair table: %u", s.trailingBytes);
}

// Prints one chunk and returns false only when its reader rejects the data. Each case reads into a
// local structure first and prints after success. A new chunk id needs a case here and a name in
// ChunkName.
bool DumpChunk(Printer &p, const MdlChunkRef &c) {
    p.Line(0, "chunk %u (%s) %u bytes", c.id, ChunkName(c.id), c.bytes);
    // The form is told from the id alone: ids from MDL_CHUNK_BLOATED_GEOMETRY upwards count as
    // bloated. This lets a shipped id and its bloated counterpart share a case, and it holds only
    // while the bloated ids are numbered last.
    const bool bloated = c.id >= MDL_CHUNK_BLOATED_GEOMETRY;
    switch (c.id) {
    case MDL_CHUNK_GEOMETRY:
    case MDL_CHUNK_BLOATED_GEOMETRY: {
        // A chunk of 4 bytes or fewer counts as present but empty. It succeeds without the reader
        // being called, and the skeleton case does the same.
        if (c.bytes <= 4) {
            p.Line(1, "no geometry");
            return true;
        }
        MdlGeometry g;
        // On failure the walk result tells which part was being read and at what offset, which is
        // what the message prints.
        MdlWalkResult walk;
        const bool ok = MdlReadGeometry(c.data, c.bytes, bloated, &g, &walk);
        if (!ok) {
            p.Line(1, "does not parse: %s at offset %u", MdlGeomPartName(walk.part), walk.offset);
            return false;
        }
        DumpGeometry(p, g, bloated);
        return true;
    }
    case MDL_CHUNK_SKELETON:
    case MDL_CHUNK_BLOATED_SKELETON: {
        if (c.bytes <= 4) {
            p.Line(1, "no skeleton");
            return true;
        }
        MdlSkeleton s;
        MdlWalkResult walk;
        if (!MdlReadSkeleton(c.data, c.bytes, bloated, &s, &walk)) {
            p.Line(1, "does not parse: %s at offset %u", MdlSkelPartName(walk.part), walk.offset);
            return false;
        }
        DumpSkeleton(p, s, bloated);
        return true;
    }
    case MDL_CHUNK_TEXTURE_NAMES:
    case MDL_CHUNK_SOUND_NAMES:
    case MDL_CHUNK_ANIM_FILES:
    case MDL_CHUNK_GEOMETRY_NAMES2:
    case MDL_CHUNK_SKELETON_NAMES2:
    case MDL_CHUNK_BLOATED_TEXTURE_NAMES:
    case MDL_CHUNK_BLOATED_SOUND_NAMES:
    case MDL_CHUNK_BLOATED_LINEAGE:
    case MDL_CHUNK_BLOATED_GEOMETRY_NAMES2:
    case MDL_CHUNK_BLOATED_SKELETON_NAMES2: {
        std::vector<std::u16string> names;
        // The reader is told when the list is in the shipped form, the opposite sense of the flag
        // given to the geometry and skeleton readers.
        if (!MdlReadStringList(c.data, c.bytes, !bloated, &names)) {
            p.Line(1, "does not parse");
            return false;
        }
        p.Names(1, names);
        return true;
    }
    case MDL_CHUNK_COLLISION:
    case MDL_CHUNK_BLOATED_COLLISION: {
        MdlBytes records;
        if (!MdlReadCollisionRecords(c.data, c.bytes, &records)) {
            p.Line(1, "does not parse");
            return false;
        }
        p.Line(1, "records %zu", records.size() / MDL_COLLISION_RECORD_BYTES);
        p.Bytes(1, "bytes", records);
        return true;
    }
    case MDL_CHUNK_OPAQUE:
    case MDL_CHUNK_BLOATED_OPAQUE: {
        MdlBytes body;
        if (!MdlReadOpaque(c.data, c.bytes, &body)) {
            p.Line(1, "does not parse");
            return false;
        }
        p.Bytes(1, "body", body);
        return true;
    }
    case MDL_CHUNK_HULLS:
    case MDL_CHUNK_BLOATED_HULLS: {
        std::vector<MdlHull> hulls;
        if (!MdlReadHulls(c.data, c.bytes, &hulls)) {
            p.Line(1, "does not parse");
            return false;
        }
        for (const MdlHull &h : hulls) {
            // A plane is four floats in one flat list, so 24 floats are 6 planes.
            p.Line(1, "hull: flags 0x%x planes %zu", h.flags, h.planes.size() / 4);
            p.Floats(2, "planes", h.planes);
        }
        return true;
    }
    case MDL_CHUNK_BLOATED_CYLINDERS: {
        std::vector<MdlCylinder> cylinders;
        if (!MdlReadCylinders(c.data, c.bytes, &cylinders)) {
            p.Line(1, "does not parse");
            return false;
        }
        for (const MdlCylinder &y : cylinders)
            p.Line(1, "cylinder: slot %u radius %g top %g bottom %g", y.slot, y.radius, y.top, y.bottom);
        return true;
    }
    case MDL_CHUNK_BLOATED_CLASS_FLAGS: {
        // Left without values on purpose of the reader: they are printed only after it has
        // succeeded.
        u32 geometry, skeleton;
        if (!MdlReadClassFlags(c.data, c.bytes, &geometry, &skeleton)) {
            p.Line(1, "does not parse");
            return false;
        }
        p.Line(1, "geometry classFlags 0x%x skeleton classFlags 0x%x", geometry, skeleton);
        return true;
    }
    case MDL_CHUNK_UI_IMAGE:
    case MDL_CHUNK_UI_IMAGE2: {
        MdlUiImage image;
        if (!MdlReadUiImage(c.data, c.bytes, &image)) {
            p.Line(1, "does not parse");
            return false;
        }
        // Only the size of the image is printed, not its bytes.
        p.Line(1, "word4 0x%x image %zu bytes", image.word4, image.image.size());
        return true;
    }
    // An unknown id is no error: its heading line, with the size, is all that is printed, and the
    // result of the dump is unaffected.
    default: return true;
    }
}

} // namespace

// Returns true only when the chunks were listed in full and all of them parsed. Text goes to out
// even when the result is false.
bool MdlDump(const u8 *data, u32 bytes, FILE *out) {
    Printer p(out);
    u32 type;
    std::vector<MdlChunkRef> chunks;
    const bool listed = MdlListChunks(data, bytes, &type, &chunks);
    // The type is looked at even if the listing failed, so MdlListChunks has to set it in either
    // case; 0 means there is nothing to dump.
    if (!type) {
        p.Line(0, "not a chunk file");
        return false;
    }
    // Another type is only remarked on, and its chunks are still dumped; it does not make the
    // result false.
    p.Line(0, "type %u%s", type,
           type == MDL_RIFF_TYPE_MODEL || type == MDL_RIFF_TYPE_MODEL_UI ? "" : " (not a model file)");
    bool ok = listed;
    // DumpChunk stands left of && so that it runs for each chunk. With ok first, one bad chunk
    // would stop the output of those after it: if chunk 2 of 5 fails, 3 to 5 are still printed and
    // the result stays false.
    for (const MdlChunkRef &c : chunks) ok = DumpChunk(p, c) && ok;
    // Said after the chunks that could be listed, which are printed even though the listing
    // failed.
    if (!listed) p.Line(0, "the chunks do not fill the file");
    return ok;
}
