// Model descriptions in JSON. Every member is optional; a description may start from a preset and replace
// parts of it. Times are model ticks (100000 a second), rotations unit quaternions x, y, z, w.
//
// {
//   "preset": "box",                       start from this preset
//   "type": 2,                             2, or 5 with user-interface images (then "uiImage" is needed)
//   "signature": 1234,                     the skeleton's model signature (the visibility signature follows)
//   "textures": ["a.tga"], "sounds": ["s.wav"],
//   "materials": [{"texture": 0, "slot": 0, "flags": 0}],
//   "meshes": [{"material": 0, "positions": [x, y, z, ...], "normals": [...], "uvs": [u, v, ...],
//               "indices": [...], "groups": [[vertexCount, node], ...], "locked": [vertex, ...]}],
//   "nodes": [{"pivot": [x, y, z], "flags": 0, "translation": [[t, x, y, z], ...],
//              "rotation": [[t, x, y, z, w], ...], "scale": [[t, x, y, z], ...]}],
//   "sequences": [{"id": 1, "start": 0, "end": 100000, "loop": 0, "value": 1}],
//   "actionPoints": [{"id": 1, "position": [x, y, z]}],
//   "cylinders": [{"slot": 0, "radius": 36, "top": 72, "bottom": 0}]
// }
#include "engine/model/mdlformat.h"
#include "tools/mdlgen/mdlgen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// One parsed value. Just the fields that belong to its kind are filled: number also carries
// booleans as 1 or 0, text holds strings, items arrays, members objects. The rest keep their
// defaults, so asking a non-object for a member finds nothing.
struct Json {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    f64 number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // Null means the member is absent, which the readers below take as "keep the current value". A
    // member written as JSON null is present with kind NUL, so a reader that wants a number
    // refuses it.
    const Json *Get(const char *name) const {
        const auto it = members.find(name);
        return it == members.end() ? nullptr : &it->second;
    }
};

// A recursive descent parser over one position, m_at, that moves forward only. A method that fails
// leaves m_at where it stopped, and Parse reports that byte. The text is held by reference and has
// to outlive the parser.
class Parser {
public:
    explicit Parser(const std::string &text) : m_text(text) {}
    bool Parse(Json *out, std::string *error) {
        // The comma expression skips trailing blanks before testing for the end, so text after the
        // root value is an error: "{} x" fails at byte 3.
        if (!Value(out, 0) || (Space(), m_at != m_text.size())) {
            *error = "JSON syntax error at byte " + std::to_string(m_at);
            return false;
        }
        return true;
    }

private:
    void Space() {
        while (m_at < m_text.size() && strchr(" \t\r\n", m_text[m_at])) ++m_at;
    }
    // Blanks before c stay skipped even when c is not found, so callers may try one character
    // after another without calling Space again.
    bool Take(char c) {
        Space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Compares without skipping blanks and consumes nothing on a mismatch, which lets Value try
    // one word after another at the same place. Letters that follow the word are left for the
    // caller to reject.
    bool Word(const char *word) {
        const size_t n = strlen(word);
        if (m_text.compare(m_at, n, word)) return false;
        m_at += n;
        return true;
    }
    bool String(std::string *out) {
        if (!Take('"')) return false;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c == '\\') {
                if (m_at >= m_text.size()) return false;
                c = m_text[m_at++];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c != '"' && c != '\\' && c != '/')
                    return false;
            }
            out->push_back(c);
        }
        // The loop also stops at the end of the text; there this finds no quote, and the
        // unterminated string fails.
        return Take('"');
    }
    bool Value(Json *out, u32 depth) {
        // Bounds the recursion, so deeply nested input fails instead of exhausting the stack. The
        // root is depth 0, and a value at depth 33 is refused.
        if (depth > 32) return false;
        Space();
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            out->kind = Json::OBJECT;
            if (Take('}')) return true;
            do {
                std::string name;
                Space();
                // The value is parsed straight into its map entry; map nodes do not move, so the
                // pointer holds during the recursion. After a comma another name is required, so
                // {"a": 1,} fails.
                if (!String(&name) || !Take(':') || !Value(&out->members[name], depth + 1)) return false;
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++m_at;
            out->kind = Json::ARRAY;
            if (Take(']')) return true;
            do {
                out->items.emplace_back();
                // The recursion grows lists inside this element but not out->items, so the pointer
                // to the last element stays valid until the next emplace_back.
                if (!Value(&out->items.back(), depth + 1)) return false;
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            out->kind = Json::STRING;
            return String(&out->text);
        }
        if (Word("true") || Word("false")) {
            out->kind = Json::BOOL;
            // Both words end in "e", so the letter before it decides: "u" for true gives 1, "s"
            // for false gives 0.
            out->number = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
            return true;
        }
        if (Word("null")) return true;
        char *end = nullptr;
        out->number = strtod(m_text.c_str() + m_at, &end);
        // An unmoved end pointer means no number was there. strtod also reads "inf" and "nan" and
        // turns 1e999 into infinity; isfinite refuses all three.
        if (end == m_text.c_str() + m_at || !std::isfinite(out->number)) return false;
        out->kind = Json::NUMBER;
        m_at = (size_t)(end - m_text.c_str());
        return true;
    }

    const std::string &m_text;
    size_t m_at = 0;
};

// Readers of members that report the first wrong one.
struct Reader {
    std::string *error;
    // Keeps the first message, so a caller may add a general one after a precise one without
    // hiding it. It returns false so that a check can report and leave in one statement.
    bool Fail(const std::string &what) {
        if (error->empty()) *error = what;
        return false;
    }
    bool Number(const Json &j, const char *name, f64 *out) {
        if (j.kind != Json::NUMBER) return Fail(std::string(name) + ": a number is needed");
        *out = j.number;
        return true;
    }
    // An absent member succeeds and leaves *out alone, which is how defaults and preset values
    // survive. The range is that of signed and unsigned 32-bit values together.
    template <typename T> bool Integer(const Json *j, const char *name, T *out) {
        if (!j) return true;
        f64 v;
        if (!Number(*j, name, &v)) return false;
        if (v != std::floor(v) || v < -2147483648.0 || v > 4294967295.0)
            return Fail(std::string(name) + ": an integer is needed");
        *out = (T)(i64)v;
        return true;
    }
    bool Float(const Json *j, const char *name, f32 *out) {
        if (!j) return true;
        f64 v;
        if (!Number(*j, name, &v)) return false;
        *out = (f32)v;
        return true;
    }
    // Replaces the whole list and does not merge: a present but empty array empties *out.
    // Fractions are cut off when T is an integer type.
    template <typename T> bool List(const Json *j, const char *name, std::vector<T> *out) {
        if (!j) return true;
        if (j->kind != Json::ARRAY) return Fail(std::string(name) + ": an array is needed");
        out->clear();
        for (const Json &item : j->items) {
            f64 v;
            if (!Number(item, name, &v)) return false;
            out->push_back((T)v);
        }
        return true;
    }
    bool Names(const Json *j, const char *name, std::vector<std::u16string> *out) {
        if (!j) return true;
        if (j->kind != Json::ARRAY) return Fail(std::string(name) + ": an array is needed");
        out->clear();
        for (const Json &item : j->items) {
            if (item.kind != Json::STRING) return Fail(std::string(name) + ": strings are needed");
            // One 16-bit unit per byte, with no UTF-8 decoding: "a.tga" gives five units.
            out->emplace_back(item.text.begin(), item.text.end());
        }
        return true;
    }
    // Keys [[t, v0, v1, ...], ...] of width values each.
    bool Keys(const Json *j, const char *name, u32 width, std::vector<u32> *times, std::vector<f32> *values) {
        if (!j) return true;
        if (j->kind != Json::ARRAY) return Fail(std::string(name) + ": an array of keys is needed");
        times->clear();
        values->clear();
        for (const Json &key : j->items) {
            std::vector<f64> v;
            // If List has already reported an element that is not a number, that message stands
            // and "bad key" covers a wrong length or a negative time.
            if (!List(&key, name, &v) || v.size() != 1 + width || v[0] < 0)
                return Fail(std::string(name) + ": bad key");
            times->push_back((u32)v[0]);
            for (u32 i = 1; i <= width; ++i) values->push_back((f32)v[i]);
        }
        return true;
    }
    bool Vec3(const Json *j, const char *name, f32 *out) {
        std::vector<f32> v;
        // Needed before List, which accepts an absent member but would leave v empty and so fail
        // the size test.
        if (!j) return true;
        if (!List(j, name, &v) || v.size() != 3)
            return Fail(std::string(name) + ": three numbers are needed");
        for (u32 i = 0; i < 3; ++i) out[i] = v[i];
        return true;
    }
};

} // namespace

// Applies defaults, then the preset, then the members present, so later sources win. A syntax
// error leaves *model untouched; a later failure leaves it partly filled, so use it only after
// true.
bool MdlGenFromJson(const std::string &text, MdlGenModel *model, std::string *error) {
    error->clear();
    Json root;
    if (!Parser(text).Parse(&root, error)) return false;
    if (root.kind != Json::OBJECT) {
        *error = "a JSON object is needed";
        return false;
    }
    Reader r{error};
    *model = MdlGenModel{};
    model->geometry.header.version = MDL_VERSION;
    model->skeleton.header.version = MDL_VERSION;
    model->skeleton.header.baseScale = 1;
    model->skeleton.cylinders = {{0, 36, 72, 0}};
    model->skeleton.sequences = {{0, 1, 0, MDL_TICKS_PER_SECOND, 0, 0, 0, 0}};
    // One node by default, because a mesh without "groups" puts its vertices on node 0.
    model->nodes.resize(1);
    if (const Json *preset = root.Get("preset")) {
        if (preset->kind != Json::STRING || !MdlGenPreset(preset->text, model))
            return r.Fail("preset: unknown");
    }
    if (!r.Integer(root.Get("type"), "type", &model->type)) return false;
    // Starts from the signature already in the model, so leaving the member out keeps it.
    u32 signature = model->skeleton.header.modelSignature;
    if (!r.Integer(root.Get("signature"), "signature", &signature)) return false;
    model->skeleton.header.modelSignature = signature;
    // Derived again even when "signature" is absent, so the two always match: 1234 (0x4D2) gives
    // 0x5A5A5E88.
    model->skeleton.header.visSignature = signature ^ 0x5A5A5A5A;
    if (!r.Names(root.Get("textures"), "textures", &model->textureNames) ||
        !r.Names(root.Get("sounds"), "sounds", &model->soundNames))
        return false;
    if (const Json *materials = root.Get("materials")) {
        // The list replaces the earlier one entirely, as do the other object lists below; a
        // preset's entries cannot be edited singly.
        model->geometry.materials.clear();
        for (const Json &m : materials->items) {
            MdlMaterial mat;
            MdlMaterialTexture tex{0x1, 0, 0, 0, 0, 0};
            if (!r.Integer(m.Get("flags"), "flags", &mat.flags) ||
                !r.Integer(m.Get("texture"), "texture", &tex.name) ||
                !r.Integer(m.Get("slot"), "slot", &tex.texArray))
                return false;
            mat.textures.push_back(tex);
            model->geometry.materials.push_back(mat);
        }
    }
    if (const Json *meshes = root.Get("meshes")) {
        model->submodels.clear();
        for (const Json &m : meshes->items) {
            MdlGenMesh mesh;
            u32 material = 0;
            if (!r.Integer(m.Get("material"), "material", &material) ||
                !r.List(m.Get("positions"), "positions", &mesh.positions) ||
                !r.List(m.Get("normals"), "normals", &mesh.normals) ||
                !r.List(m.Get("uvs"), "uvs", &mesh.uvs) ||
                !r.List(m.Get("indices"), "indices", &mesh.indices))
                return false;
            MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, material);
            // uvs must hold texSets x vertices pairs, so a mesh without coordinates has to declare
            // no sets.
            if (mesh.uvs.empty()) s.texSets = 0;
            // Replaces the single group from MdlGenSubmodelFromMesh. Each pair makes a group with
            // one transform, keeping the three lists in step: [[8, 0], [4, 1]] gives counts 8, 4,
            // transforms 1, 1 and bones 0, 1. Vertices are taken in order, the first 8 on node 0.
            if (const Json *groups = m.Get("groups")) {
                s.groupCounts.clear();
                s.groupBytes.clear();
                s.bones.clear();
                for (const Json &g : groups->items) {
                    std::vector<u32> pair;
                    if (!r.List(&g, "groups", &pair) || pair.size() != 2)
                        return r.Fail("groups: [count, node] pairs");
                    s.groupCounts.push_back((u16)pair[0]);
                    s.groupBytes.push_back(1);
                    s.bones.push_back((u8)pair[1]);
                }
            }
            std::vector<u32> locked;
            if (!r.List(m.Get("locked"), "locked", &locked)) return false;
            // Both seam keys are 0 here. The order is kept as written, so the description has to
            // list the vertices ascending, as MdlGenSubmodel expects.
            for (u32 v : locked) s.locked.push_back({v, 0, 0});
            model->submodels.push_back(std::move(s));
        }
    }
    if (const Json *nodes = root.Get("nodes")) {
        model->nodes.clear();
        for (const Json &n : nodes->items) {
            MdlGenNode node;
            if (!r.Vec3(n.Get("pivot"), "pivot", node.pivot) ||
                !r.Integer(n.Get("flags"), "flags", &node.flags) ||
                !r.Keys(n.Get("translation"), "translation", 3, &node.translationTimes, &node.translations) ||
                !r.Keys(n.Get("rotation"), "rotation", 4, &node.rotationTimes, &node.rotations) ||
                !r.Keys(n.Get("scale"), "scale", 3, &node.scaleTimes, &node.scales))
                return false;
            model->nodes.push_back(std::move(node));
        }
    }
    if (const Json *sequences = root.Get("sequences")) {
        model->skeleton.sequences.clear();
        for (const Json &s : sequences->items) {
            MdlSequence q;
            if (!r.Integer(s.Get("id"), "id", &q.id) || !r.Integer(s.Get("start"), "start", &q.start) ||
                !r.Integer(s.Get("end"), "end", &q.end) || !r.Integer(s.Get("loop"), "loop", &q.loopOffset) ||
                !r.Float(s.Get("value"), "value", &q.value))
                return false;
            model->skeleton.sequences.push_back(q);
        }
    }
    if (const Json *points = root.Get("actionPoints")) {
        model->skeleton.actionPoints.clear();
        // The section flag is set whenever the member is present, even for an empty list.
        model->skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
        for (const Json &p : points->items) {
            MdlActionPoint a;
            if (!r.Integer(p.Get("id"), "id", &a.id) || !r.Vec3(p.Get("position"), "position", a.position))
                return false;
            model->skeleton.actionPoints.push_back(a);
        }
    }
    if (const Json *cylinders = root.Get("cylinders")) {
        model->skeleton.cylinders.clear();
        for (const Json &c : cylinders->items) {
            MdlCylinder y;
            if (!r.Integer(c.Get("slot"), "slot", &y.slot) ||
                !r.Float(c.Get("radius"), "radius", &y.radius) || !r.Float(c.Get("top"), "top", &y.top) ||
                !r.Float(c.Get("bottom"), "bottom", &y.bottom))
                return false;
            model->skeleton.cylinders.push_back(y);
        }
    }
    return error->empty();
}
