/*
 * Loads an effects table and rewrites its texture codes in place. AmetLoad copies the file into
 * the caller's array and hands out a pointer only after AmetValidate has accepted the bytes. The
 * validation follows the offsets from the header down to records, entries and strings through one
 * CAmetCheck, which tests the pieces against the end of the data and remembers their ranges. Those
 * ranges finally show that the words AmetConvertTextures changes belong to nothing else.
 * AmetConvertTextures tests no bounds itself, so it needs a validated table and must run only once
 * on it.
 */
#include "engine/model/amet/ametload.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdltexconv.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Bounds checks over the table's bytes; positions are byte offsets from the start of the file. Every piece
// checked is remembered: the arrays that the load rewrites (AmetConvertTextures) must share no byte with any
// other piece, or a rewrite could change an offset or count already checked, or be applied twice.
class CAmetCheck {
public:
    CAmetCheck(const u8 *data, u32 bytes) : m_data(data), m_bytes(bytes) {
        m_read.push_back({0, AMET_HEADER_BYTES});
    }

    bool Word(u32 at, u32 *value) const {
        // The sum is taken in 64 bits: in 32 bits a position near 2^32 would wrap and pass as a
        // small one.
        if ((u64)at + 4 > m_bytes) return false;
        *value = MdlGetU32(m_data + at);
        return true;
    }
    // The array of count elements the offset field at `field` points to; *start is its position. An
    // empty array is not followed.
    bool Array(u32 field, u32 count, u32 elementBytes, u32 *start, bool rewritten = false) {
        *start = 0;
        // With no elements the offset stays unchecked and *start is 0, so code that follows the
        // offset later has to test the count first.
        if (!count) return true;
        u32 distance;
        if (!Word(field, &distance)) return false;
        const u64 begin = (u64)field + distance;
        const u64 end = begin + (u64)count * elementBytes;
        // Field 20 with distance 56 and 3 elements of 4 bytes gives [76, 88). Once the end fits,
        // begin fits in 32 bits too, and a loop over count elements is bounded by the file's size.
        if (end > m_bytes) return false;
        (rewritten ? m_rewritten : m_read).push_back({begin, end});
        *start = (u32)begin;
        return true;
    }
    // A zero-terminated string of units (1 or 2 bytes) at the target of the offset field.
    bool String(u32 field, u32 unitBytes) {
        u32 distance;
        if (!Word(field, &distance)) return false;
        const u64 begin = (u64)field + distance;
        // Steps in whole units from begin, so a UTF-16 terminator counts only at an even distance
        // from the string's start: the bytes 41 00 00 42 hold none.
        for (u64 at = begin; at + unitBytes <= m_bytes; at += unitBytes) {
            if (!m_data[at] && (unitBytes == 1 || !m_data[at + 1])) {
                m_read.push_back({begin, at + unitBytes});
                return true;
            }
        }
        return false;
    }
    // Whether the rewritten arrays overlap neither each other nor anything else.
    bool RewrittenApart() {
        // After the sort, comparing neighbours is enough: if each range starts at or after the end
        // of the one before, no two overlap. A record with layers that two effects share brings
        // its arrays in twice and fails here, since they would be converted twice.
        std::sort(m_rewritten.begin(), m_rewritten.end());
        for (size_t i = 1; i < m_rewritten.size(); ++i)
            if (m_rewritten[i].first < m_rewritten[i - 1].second) return false;
        // The other pieces as a sorted union of disjoint ranges.
        std::sort(m_read.begin(), m_read.end());
        std::vector<std::pair<u64, u64>> merged;
        for (const auto &r : m_read) {
            // Read pieces may overlap, such as a string used twice. Touching ones are joined as
            // well: [0, 76) and [76, 88) become [0, 88).
            if (!merged.empty() && r.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        // Merging left the ends in ascending order, which the binary search needs. For w = [76,
        // 100) and the merged ranges [0, 76) and [100, 120) it finds the second, whose begin 100
        // is not below 100: they are apart.
        for (const auto &w : m_rewritten) {
            // The first merged range that ends after w begins.
            auto it = std::upper_bound(merged.begin(), merged.end(), w.first,
                                       [](u64 at, const std::pair<u64, u64> &r) { return at < r.second; });
            if (it != merged.end() && it->first < w.second) return false;
        }
        return true;
    }
    const u8 *Data() const { return m_data; }

private:
    const u8 *m_data;
    u32 m_bytes;
    std::vector<std::pair<u64, u64>> m_read, m_rewritten; // [begin, end)
};

struct AmetCounts {
    u32 flags, effects, materialKeys, constNames, constValues, textures, colors;
};

bool CheckRecord(CAmetCheck &c, u32 at, const AmetCounts &n) {
    u32 layers, types, indices, stages, flags, slots;
    // The layer count comes first because the arrays are measured with it. The three marked true
    // are those AmetConvertTextures rewrites.
    if (!c.Word(at + AMET_RECORD_OFS_LAYER_COUNT, &layers) ||
        !c.Array(at + AMET_RECORD_OFS_STAGES, layers, 4, &stages, true) ||
        !c.Array(at + AMET_RECORD_OFS_TEX_TYPE, layers, 4, &types) ||
        !c.Array(at + AMET_RECORD_OFS_TEX_INDEX, layers, 4, &indices) ||
        !c.Array(at + AMET_RECORD_OFS_TEX_FLAGS, layers, 4, &flags, true) ||
        !c.Array(at + AMET_RECORD_OFS_TEX_SLOTS, layers, 4, &slots, true))
        return false;
    for (u32 i = 0; i < layers; ++i) {
        const u32 type = MdlGetU32(c.Data() + types + 4 * i);
        const u32 index = MdlGetU32(c.Data() + indices + 4 * i);
        if (type > AMET_TEX_NONE) return false;
        // The index is tested against the list its type picks; with AMET_TEX_NONE any value
        // passes.
        if (type == AMET_TEX_COLOR && index >= n.colors) return false;
        if (type == AMET_TEX_TABLE && index >= n.textures) return false;
        // Slots are signed: the word 0xFFFFFFFF is -1, not a huge slot.
        if ((i32)MdlGetU32(c.Data() + slots + 4 * i) < MDL_MIN_TEX_ARRAY) return false;
    }
    return true;
}

bool CheckEntry(CAmetCheck &c, u32 at, const AmetCounts &n) {
    u32 material;
    if (!c.Word(at + AMET_ENTRY_OFS_MATERIAL, &material)) return false;
    // In an archive table the word is a file id and must not be followed; in a path table 0 means
    // no material, so there is no string to look for.
    if (!(n.flags & AMET_FLAG_ARCHIVE) && material && !c.String(at + AMET_ENTRY_OFS_MATERIAL, 2))
        return false;
    u32 textures, params, kinds, values, names, paramKinds, paramValues;
    if (!c.Word(at + AMET_ENTRY_OFS_TEX_COUNT, &textures) ||
        !c.Word(at + AMET_ENTRY_OFS_PARAM_COUNT, &params) ||
        !c.Array(at + AMET_ENTRY_OFS_TEX_KINDS, textures, 4, &kinds) ||
        !c.Array(at + AMET_ENTRY_OFS_TEX_VALUES, textures, 4, &values) ||
        !c.Array(at + AMET_ENTRY_OFS_PARAM_NAMES, params, 4, &names) ||
        !c.Array(at + AMET_ENTRY_OFS_PARAM_KINDS, params, 4, &paramKinds) ||
        !c.Array(at + AMET_ENTRY_OFS_PARAM_VALUES, params, 4, &paramValues))
        return false;
    for (u32 i = 0; i < textures; ++i) {
        const u32 kind = MdlGetU32(c.Data() + kinds + 4 * i);
        if (kind != AMET_ENTRY_TEX_TABLE && kind != AMET_ENTRY_TEX_MATERIAL) return false;
        // For AMET_ENTRY_TEX_MATERIAL the value passes untested, because the table does not hold
        // the number of the material's own textures.
        if (kind == AMET_ENTRY_TEX_TABLE && MdlGetU32(c.Data() + values + 4 * i) >= n.textures) return false;
    }
    for (u32 i = 0; i < params; ++i) {
        const u32 kind = MdlGetU32(c.Data() + paramKinds + 4 * i);
        if (MdlGetU32(c.Data() + names + 4 * i) >= n.constNames) return false;
        if (kind != AMET_PARAM_CONST && kind != AMET_PARAM_ANIMATED) return false;
        // Animated constants belong to the material, so their values are not limited by
        // constValues; the name index is tested for both kinds.
        if (kind == AMET_PARAM_CONST && MdlGetU32(c.Data() + paramValues + 4 * i) >= n.constValues)
            return false;
    }
    return true;
}

// An array of count offset fields, each checked by check at its target.
template <typename Check> bool CheckTargets(CAmetCheck &c, u32 field, u32 count, Check check) {
    u32 start;
    if (!c.Array(field, count, 4, &start)) return false;
    // check gets the position of the offset field, not its target, because the distance stored
    // there counts from that position.
    for (u32 i = 0; i < count; ++i)
        if (!check(start + 4 * i)) return false;
    return true;
}

} // namespace

bool AmetValidate(const u8 *data, u32 bytes) {
    if (bytes <= 12 || MdlGetU32(data + AMET_OFS_MAGIC) != AMET_MAGIC ||
        MdlGetU32(data + AMET_OFS_VERSION) != AMET_VERSION || MdlGetU32(data + AMET_OFS_SIZE) >= bytes)
        return false;
    // The counts read below reach up to the word at 72, so the whole header has to be present.
    if (bytes < AMET_HEADER_BYTES) return false;
    CAmetCheck c(data, bytes);
    AmetCounts n;
    n.flags = MdlGetU32(data + AMET_OFS_FLAGS);
    n.effects = MdlGetU32(data + AMET_OFS_EFFECT_COUNT);
    n.materialKeys = MdlGetU32(data + AMET_OFS_MATERIAL_KEY_COUNT);
    n.constNames = MdlGetU32(data + AMET_OFS_CONST_NAME_COUNT);
    n.constValues = MdlGetU32(data + AMET_OFS_CONST_VALUE_COUNT);
    n.textures = MdlGetU32(data + AMET_OFS_TEXTURE_COUNT);
    n.colors = MdlGetU32(data + AMET_OFS_COLOR_COUNT);
    const bool paths = !(n.flags & AMET_FLAG_ARCHIVE);
    u32 start;
    if (!c.Array(AMET_OFS_EFFECT_KEYS, n.effects, 4, &start) ||
        !c.Array(AMET_OFS_CONST_VALUES, n.constValues, AMET_CONST_VALUE_BYTES, &start) ||
        !c.Array(AMET_OFS_COLORS, n.colors, 4, &start))
        return false;
    auto path = [&](u32 field) { return !paths || c.String(field, 2); };
    if (!CheckTargets(c, AMET_OFS_MATERIAL_KEYS, n.materialKeys, path) ||
        !CheckTargets(c, AMET_OFS_TEXTURES, n.textures, path) ||
        !CheckTargets(c, AMET_OFS_CONST_NAMES, n.constNames, [&](u32 field) { return c.String(field, 1); }))
        return false;
    auto record = [&](u32 field) {
        u32 at;
        return c.Array(field, 1, AMET_RECORD_BYTES, &at) && CheckRecord(c, at, n);
    };
    auto entries = [&](u32 field) {
        u32 at;
        // Each effect has a table with one entry per material key: 3 keys make 96 bytes.
        if (!c.Array(field, n.materialKeys, AMET_ENTRY_BYTES, &at)) return false;
        for (u32 i = 0; i < n.materialKeys; ++i)
            if (!CheckEntry(c, at + AMET_ENTRY_BYTES * i, n)) return false;
        return true;
    };
    // RewrittenApart comes last, when all pieces have been recorded.
    return CheckTargets(c, AMET_OFS_EFFECT_RECORDS, n.effects, record) &&
           CheckTargets(c, AMET_OFS_ENTRY_TABLES, n.effects, entries) && c.RewrittenApart();
}

bool AmetLoad(const wchar *fileName, TArray<u8> *dataBuffer, const u8 **data) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(dataBuffer, "dataBuffer");
    ASSERTMSG(data, "data");
    *data = nullptr;
    HFile file = FileOpen(fileName, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    const void *content = FileLockData(file, &bytes);
    if (content && bytes) dataBuffer->AddCount((const u8 *)content, bytes);
    FileUnlockData(file, content);
    HandleClose(file);
    // The whole array is validated, so bytes already in it on entry would be taken for the table's
    // header. After an empty or unreadable file the 0 bytes are refused; a refused table leaves
    // its bytes in the array.
    if (!AmetValidate(dataBuffer->Ptr(), dataBuffer->Count())) return false;
    *data = dataBuffer->Ptr();
    return true;
}

void AmetConvertTextures(u8 *data) {
    const u32 effects = MdlGetU32(data + AMET_OFS_EFFECT_COUNT);
    // AmetValidate does not follow the offset of an empty array, so without effects, and below
    // without layers, the offset may point anywhere and must not be used.
    if (!effects) return;
    const u32 records = AmetTarget(data, AMET_OFS_EFFECT_RECORDS);
    for (u32 e = 0; e < effects; ++e) {
        const u32 record = AmetTarget(data, records + 4 * e);
        const u32 layers = MdlGetU32(data + record + AMET_RECORD_OFS_LAYER_COUNT);
        if (!layers) continue;
        u8 *stages = data + AmetTarget(data, record + AMET_RECORD_OFS_STAGES);
        u8 *flags = data + AmetTarget(data, record + AMET_RECORD_OFS_TEX_FLAGS);
        u8 *slots = data + AmetTarget(data, record + AMET_RECORD_OFS_TEX_SLOTS);
        for (u32 i = 0; i < layers; ++i) {
            // Each word is replaced by its converted value, so a second run would convert the
            // results again.
            MdlPutU32(stages + 4 * i, MdlConvertTextureStage(MdlGetU32(stages + 4 * i)));
            MdlPutU32(flags + 4 * i, MdlConvertTextureFlags(MdlGetU32(flags + 4 * i)));
            MdlPutU32(slots + 4 * i, (u32)MdlConvertTexArray((i32)MdlGetU32(slots + 4 * i)));
        }
    }
}
