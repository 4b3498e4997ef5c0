// The skeleton bloat: the shipped skeleton chunk walked section by section (mdlwalk.h) into one array per
// bloated section, key tracks re-coded; then the animation files the model names are joined, their sequences
// merged with the model's, the sound events resolved to sequence positions, and the sections written in the
// bloated order.
#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlwalk.h"

#include <algorithm>

namespace {

constexpr u32 SECTION_GROWTH = 256;
constexpr u32 MAX_MERGED_SEQUENCES = 0xFFFF;
constexpr u32 MAX_MARKER_INDEX = 0xFF;

void Append(TArray<u8> *out, const TArray<u8> &bytes) {
    out->AddCount(bytes.Ptr(), bytes.Count());
}
// Room for bytes at the end of out; the pointer stays valid until out grows again.
u8 *Extend(TArray<u8> *out, u32 bytes) {
    const u32 at = out->Count();
    out->SetCount(at + bytes);
    return out->Ptr() + at;
}

// The sequence id and marker range of a 23-byte sequence record.
u32 SequenceId(const u8 *record) {
    // Holds for bloated records, where the skelIndex byte comes first; in a shipped record the id
    // starts at byte 0.
    return MdlGetU32(record + 1);
}
u32 MarkerLength(const u8 *record) {
    // A range whose end is not above its start counts as empty instead of wrapping around: 5 to 8
    // gives 3 markers, 8 to 5 gives none.
    return record[14] > record[13] ? record[14] - record[13] : 0u;
}

// A keyed track of count vectors: the coded times decoded, the values copied.
bool VectorTrack(const MdlTrackLayout &t, TArray<u8> *out) {
    // The times are decoded directly into out, so this must be finished before the values are
    // appended, which may move the array. Three keys take 12 bytes of times and then 36 of values.
    // On failure the room for the times stays in out and the caller gives up the chunk.
    u8 *times = Extend(out, 4 * t.count);
    const u8 *cursor = t.times;
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&times, &cursor, t.times + t.timeBytes, t.count)) return false;
    out->AddCount(t.values, 12 * t.count);
    return true;
}

// One node of the node tracks: its record (pivot and flags) into records, its key block into keys: the three
// key counts, the translation times and values, the rotation track as times and quaternions, the scale
// times and values.
bool MdlBloatNodeTracks(const MdlNodeLayout &n, TArray<u8> *records, TArray<u8> *keys) {
    records->AddCount(n.record, MDL_BLOATED_NODE_BYTES);
    // All three counts stand ahead of the first track's data, so they are written before any track
    // is decoded.
    for (const MdlTrackLayout &t : n.tracks) MdlAppendU16(keys, t.count);
    if (!VectorTrack(n.tracks[0], keys)) return false;
    const MdlTrackLayout &r = n.tracks[1];
    // A rotation key takes 20 bytes: a 4-byte time and a quaternion of four floats. The coded
    // input runs from the times to the end of the values and is read in one pass.
    u8 *rotations = Extend(keys, 20 * r.count);
    const u8 *cursor = r.times;
    // The rotation has to be decoded before the scale track is appended, because rotations points
    // into keys and keys may move when it grows.
    return ExpandRotationTrack(&rotations, &cursor, r.values + r.valueBytes, r.count) &&
           VectorTrack(n.tracks[2], keys);
}

// One texture animation: its record into records, its two vector tracks' counts, times and values into keys.
bool MdlBloatTextureAnims(const MdlTextureAnimLayout &t, TArray<u8> *records, TArray<u8> *keys) {
    records->AddCount(t.record, MDL_BLOATED_TEXTURE_ANIM_BYTES);
    MdlAppendU16(keys, t.tracks[0].count);
    MdlAppendU16(keys, t.tracks[1].count);
    return VectorTrack(t.tracks[0], keys) && VectorTrack(t.tracks[1], keys);
}

// Collects the shipped sections into separate arrays during the walk and puts out nothing until
// Write. That lets the bloated order differ from the shipped one, and lets the sequences and
// markers be exchanged for merged ones in between.
class CSkelBloat : public IMdlSkelVisitor {
public:
    // The chunk must outlive this object: Write copies the shipped header from it.
    explicit CSkelBloat(const u8 *chunk) : m_chunk(chunk) {}

    bool Header(const MdlSkelHeader &h) override {
        m_h = h;
        return true;
    }
    bool Cylinders(u32 count, const u8 *records) override {
        m_cylinders.AddCount(records, MDL_CYLINDER_BYTES * count);
        return true;
    }
    bool ActionPoints(u32 count, const u8 *records) override {
        m_actionPointCount = count;
        m_actionPoints.AddCount(records, MDL_ACTION_POINT_BYTES * count);
        return true;
    }
    bool Nodes(u32 count, u32 word) override {
        m_nodeCount = count;
        m_nodeWord = word;
        return true;
    }
    bool Node(u32, const MdlNodeLayout &n) override { return MdlBloatNodeTracks(n, &m_nodeRecords, &m_nodeKeys); }
    bool Markers(const MdlMarkersLayout &m) override {
        // The bloated header has 16 bits for this count.
        if (m.count > 0xFFFF) return false;
        m_markerCount = m.count;
        m_markerTimes.AddCount(m.times, 4 * m.count);
        m_markerKinds.AddCount(m.kinds, m.count);
        return true;
    }
    bool Sequences(u32 count, const u8 *r) override {
        m_sequenceCount = count;
        for (u32 i = 0; i < count; ++i, r += MDL_SEQUENCE_BYTES) {
            // The record grows by the leading skelIndex byte, and its last two words change
            // places: the loop offset, at 18 in the shipped record, goes to 15, and the value, at
            // 14, goes to 19. The marker range therefore sits at bytes 13 and 14, where
            // MarkerLength reads it.
            u8 *s = Extend(&m_sequences, MDL_BLOATED_SEQUENCE_BYTES);
            s[0] = 0;                  // skelIndex: the model's own skeleton
            memcpy(s + 1, r, 14);      // id, start, end, first marker, marker end
            memcpy(s + 15, r + 18, 4); // loop offset
            memcpy(s + 19, r + 14, 4); // value
        }
        return true;
    }
    bool IndexList(u32, const MdlCountedLayout &l) override {
        ++m_indexListCount;
        m_indexLists.AddCount(l.head, MDL_INDEX_LIST_HEAD_BYTES + 4 * l.count);
        return true;
    }
    bool SoundEvents(const MdlSoundEventsLayout &s) override {
        m_eventCount = s.eventCount;
        m_itemCount = s.itemCount;
        for (u32 i = 0; i < s.eventCount; ++i) {
            // The shipped events come in two sizes, so the step is the size the walk found and not
            // a constant.
            const u8 *e = s.events + s.eventBytes * i;
            if (s.wide) {
                m_events.AddCount(e, MDL_SOUND_EVENT_WIDE_BYTES);
                continue;
            }
            // The byte variant becomes a u16.
            u8 *w = Extend(&m_events, MDL_SOUND_EVENT_WIDE_BYTES);
            // Widening byte 8 moves everything behind it up by one, so both forms end up with the
            // same 21-byte layout. MdlResolveSoundEvents relies on it: it reads the path index at
            // byte 10, which was byte 9 in the narrow form.
            memcpy(w, e, 8);
            MdlPutU16(w + 8, e[8]);
            memcpy(w + 10, e + 9, 11);
        }
        m_items.AddCount(s.items, MDL_SOUND_ITEM_BYTES * s.itemCount);
        return true;
    }
    bool TextureAnims(u32 count, u32 word) override {
        m_textureAnimCount = count;
        m_textureAnimWord = word;
        return true;
    }
    bool TextureAnim(u32, const MdlTextureAnimLayout &t) override {
        return MdlBloatTextureAnims(t, &m_textureAnimRecords, &m_textureAnimKeys);
    }
    bool ValueTrack(u32 part, u32, const MdlValueTrackLayout &l) override {
        TArray<u8> *out = nullptr;
        switch (part) {
        case MDL_SKEL_PART_COLOR_TRACKS: out = &m_colorTracks; break;
        case MDL_SKEL_PART_VALUE_TRACKS: out = &m_valueTracks; break;
        case MDL_SKEL_PART_FLOAT_TRACKS: out = &m_floatTracks; break;
        case MDL_SKEL_PART_BYTE_TRACKS: out = &m_byteTracks; break;
        default: out = &m_vectorTracks; break;
        }
        ++m_trackCounts[part];
        // The track is copied in one piece without decoding: 8 head bytes, the times, then the
        // values that follow them directly. Three keys with 12-byte values make 8 + 12 + 36 = 56
        // bytes.
        out->AddCount(l.times - 8, 8 + 4 * l.count + l.valueBytes * l.count);
        return true;
    }
    bool Pairs(const MdlPairsLayout &p) override {
        if (p.count > 0xFFFF) return false;
        m_pairCount = p.count;
        m_pairs.AddCount(p.words, 4 * p.count);
        // The two members are interleaved after the words: for two pairs the order is first 0,
        // second 0, first 1, second 1.
        for (u32 i = 0; i < p.count; ++i) {
            MdlAppendU32(&m_pairs, p.first[i]);
            MdlAppendU32(&m_pairs, p.second[i]);
        }
        return true;
    }
    bool Span(u32, const MdlCountedLayout &l) override {
        ++m_spanCount;
        m_spans.AddCount(l.head, MDL_SPAN_HEAD_BYTES + 4 * l.count);
        return true;
    }

    // The counts the bloated header keeps in 16 or 8 bits.
    bool CountsFit() const {
        // Tested after the walk, since these counts rise by one with each visit. Write narrows
        // them with casts, so 256 value tracks would otherwise be stored as 0.
        return m_indexListCount <= 0xFFFF && m_trackCounts[MDL_SKEL_PART_COLOR_TRACKS] <= 0xFFFF &&
               m_trackCounts[MDL_SKEL_PART_VALUE_TRACKS] <= 0xFF &&
               m_trackCounts[MDL_SKEL_PART_FLOAT_TRACKS] <= 0xFF &&
               m_trackCounts[MDL_SKEL_PART_BYTE_TRACKS] <= 0xFF &&
               m_trackCounts[MDL_SKEL_PART_VECTOR_TRACKS] <= 0xFF;
    }

    // The bloated chunk, with the sequences and markers given (the model's own or the merged ones).
    void Write(const wchar *name, const u8 *sequences, u32 sequenceCount, const TArray<u8> &markerTimes,
               const TArray<u8> &markerKinds, u32 markerCount, TArray<u8> *out) {
        // The header is filled in last: the number of sound events is known only once they are
        // resolved, and out may move with each append. Until then its place is remembered as an
        // offset.
        const u32 headerAt = out->Count();
        out->AddCount(m_chunk, MDL_SKEL_HEADER_BYTES);
        u8 *h = Extend(out, MDL_SKEL_BLOATED_HEADER_BYTES - MDL_SKEL_HEADER_BYTES);
        memset(h, 0, MDL_SKEL_BLOATED_HEADER_BYTES - MDL_SKEL_HEADER_BYTES);
        Append(out, m_cylinders);
        Append(out, m_actionPoints);
        Append(out, m_nodeRecords);
        Append(out, m_nodeKeys);
        Append(out, m_spans);
        Append(out, markerTimes);
        Append(out, markerKinds);
        out->AddCount(sequences, MDL_BLOATED_SEQUENCE_BYTES * sequenceCount);
        Append(out, m_indexLists);
        u32 events = 0;
        // Resolved against the same sequences that were just written, because the stored indices
        // are positions in that list. The search in there needs them in ascending order of id.
        MdlResolveSoundEvents(name, sequenceCount, sequences, m_eventCount, m_events.Ptr(), m_itemCount,
                              m_items.Ptr(), out, &events);
        Append(out, m_textureAnimRecords);
        Append(out, m_textureAnimKeys);
        Append(out, m_colorTracks);
        Append(out, m_valueTracks);
        Append(out, m_floatTracks);
        Append(out, m_byteTracks);
        Append(out, m_vectorTracks);
        Append(out, m_pairs);
        // Taken only now, after the last append; from here on out does not grow.
        u8 *header = out->Ptr() + headerAt;
        MdlPutU32(header + MDL_SKEL_OFS_SEQUENCE_COUNT, sequenceCount);
        MdlPutU32(header + MDL_SKEL_OFS_NODE_COUNT, m_nodeCount);
        MdlPutU32(header + MDL_SKEL_OFS_NODE_WORD, m_nodeWord);
        MdlPutU32(header + MDL_SKEL_OFS_ACTION_POINT_COUNT, m_actionPointCount);
        MdlPutU32(header + MDL_SKEL_OFS_SPAN_COUNT, m_spanCount);
        // The count passed in, not m_markerCount: after a merge the markers written are those of
        // the merged list.
        MdlPutU16(header + MDL_SKEL_OFS_MARKER_COUNT, markerCount);
        MdlPutU16(header + MDL_SKEL_OFS_PAIR_COUNT, m_pairCount);
        // Events without a sequence were left out, so this can be lower than m_eventCount.
        MdlPutU32(header + MDL_SKEL_OFS_SOUND_EVENT_COUNT, events);
        MdlPutU32(header + MDL_SKEL_OFS_SOUND_ITEM_COUNT, m_itemCount);
        MdlPutU32(header + MDL_SKEL_OFS_TEXTURE_ANIM_COUNT, m_textureAnimCount);
        MdlPutU32(header + MDL_SKEL_OFS_TEXTURE_ANIM_WORD, m_textureAnimWord);
        MdlPutU16(header + MDL_SKEL_OFS_COLOR_TRACK_COUNT, m_trackCounts[MDL_SKEL_PART_COLOR_TRACKS]);
        MdlPutU16(header + MDL_SKEL_OFS_INDEX_LIST_COUNT, m_indexListCount);
        header[MDL_SKEL_OFS_VALUE_TRACK_COUNT] = (u8)m_trackCounts[MDL_SKEL_PART_VALUE_TRACKS];
        header[MDL_SKEL_OFS_FLOAT_TRACK_COUNT] = (u8)m_trackCounts[MDL_SKEL_PART_FLOAT_TRACKS];
        header[MDL_SKEL_OFS_BYTE_TRACK_COUNT] = (u8)m_trackCounts[MDL_SKEL_PART_BYTE_TRACKS];
        header[MDL_SKEL_OFS_VECTOR_TRACK_COUNT] = (u8)m_trackCounts[MDL_SKEL_PART_VECTOR_TRACKS];
    }

    // The members are open because MdlBloatSkeleton lends these arrays to the merge as list entry
    // 0. They must not grow while that entry is in use.
    const u8 *m_chunk;
    MdlSkelHeader m_h{};
    TArray<u8> m_cylinders{SECTION_GROWTH}, m_actionPoints{SECTION_GROWTH}, m_nodeRecords{SECTION_GROWTH},
        m_nodeKeys{SECTION_GROWTH}, m_spans{SECTION_GROWTH}, m_markerTimes{SECTION_GROWTH},
        m_markerKinds{SECTION_GROWTH}, m_sequences{SECTION_GROWTH}, m_indexLists{SECTION_GROWTH},
        m_events{SECTION_GROWTH}, m_items{SECTION_GROWTH}, m_textureAnimRecords{SECTION_GROWTH},
        m_textureAnimKeys{SECTION_GROWTH}, m_colorTracks{SECTION_GROWTH}, m_valueTracks{SECTION_GROWTH},
        m_floatTracks{SECTION_GROWTH}, m_byteTracks{SECTION_GROWTH}, m_vectorTracks{SECTION_GROWTH},
        m_pairs{SECTION_GROWTH};
    u32 m_actionPointCount = 0, m_nodeCount = 0, m_nodeWord = 0, m_markerCount = 0, m_sequenceCount = 0;
    u32 m_indexListCount = 0, m_eventCount = 0, m_itemCount = 0, m_textureAnimCount = 0,
        m_textureAnimWord = 0;
    u32 m_pairCount = 0, m_spanCount = 0;
    // Indexed by the part number of the walk; only the entries of the five track parts are read.
    u32 m_trackCounts[MDL_SKEL_PARTS] = {};
};

// ---- partial skeletons of animation files

// The parts of a bloated skeleton chunk a join needs, checked as the merge will use them.
class CPartialSkel : public IMdlSkelVisitor {
public:
    CPartialSkel(const u8 *chunk, u32 bytes) : m_chunk(chunk), m_bytes(bytes) {}

    // The flag lets CheckAnimation name a wrong signature even when the walk breaks off later in
    // the chunk.
    bool Header(const MdlSkelHeader &h) override {
        m_header = h;
        m_headerRead = true;
        return true;
    }
    bool Section(u32 part, u32 offset, u32 bytes) override {
        if (part == MDL_SKEL_PART_NODES) {
            // Like the marker and sequence pointers below, this points into the chunk itself, so
            // the file has to stay locked as long as info is used.
            m_info->nodeTracks = m_chunk + offset;
            m_info->nodeTrackBytes = bytes;
        }
        return true;
    }
    bool Span(u32, const MdlCountedLayout &l) override {
        if (l.count <= 0xFFFF) return true;
        LogPrintfA(2, "PartialSkeleton decomp error");
        return false;
    }
    bool Markers(const MdlMarkersLayout &m) override {
        m_info->markerCount = m.count;
        m_info->markerTimes = m.times;
        m_info->markerKinds = m.kinds;
        return true;
    }
    bool Sequences(u32 count, const u8 *records) override {
        m_info->sequenceCount = count;
        m_info->sequences = records;
        // The merge copies markers by these ranges without testing them again. With 4 markers the
        // range 2 to 4 is accepted and 2 to 5 refused; an empty range reads none and passes with
        // any bounds. This needs the marker count already set, and the markers do come before the
        // sequences in a bloated chunk.
        for (u32 i = 0; i < count; ++i) {
            const u8 *r = records + MDL_BLOATED_SEQUENCE_BYTES * i;
            if (!SequenceId(r) || (MarkerLength(r) && r[14] > m_info->markerCount)) return false;
        }
        return true;
    }
    // Bytes left over behind the last section make the parse fail.
    bool End(u32 offset) override { return offset == m_bytes; }

    bool Parse(MdlSkelInfo *info) {
        m_info = info;
        // The flag selects the bloated layout; MdlBloatSkeleton passes false for the shipped one.
        // m_info has to be set first, since the visits write through it.
        return MdlWalkSkeleton(m_chunk, m_bytes, true, this).ok;
    }

    MdlSkelHeader m_header{};
    bool m_headerRead = false;

private:
    const u8 *m_chunk;
    u32 m_bytes;
    MdlSkelInfo *m_info = nullptr;
};

// Walks an animation file's bloated skeleton chunk, noting its node tracks, markers and sequences in info;
// true when the walk ends exactly at the chunk end. *headerRead tells whether *header was read.
bool PartialSkeletonParse(const u8 *chunk, u32 bytes, MdlSkelInfo *info, MdlSkelHeader *header,
                          bool *headerRead) {
    CPartialSkel parse(chunk, bytes);
    const bool parsed = parse.Parse(info);
    *header = parse.m_header;
    *headerRead = parse.m_headerRead;
    return parsed;
}

void ReleaseInfo(MdlSkelInfo *info) {
    // The order matters: the chunk file reads from the locked data, and the data belongs to the
    // file. Null members are passed over, so this also serves an entry that was opened only
    // halfway, and a second call does nothing.
    if (info->riff) HandleClose(info->riff);
    if (info->data) FileUnlockData(info->file, info->data);
    if (info->file) HandleClose(info->file);
    info->riff = nullptr;
    info->data = nullptr;
    info->file = nullptr;
}

// An open file's data as a chunk file; false (logged) when it has none.
bool OpenChunkFile(HFile file, const FileNameLabel &label, MdlSkelInfo *info) {
    // Stored before anything can fail, so the caller can hand a half-opened info to ReleaseInfo.
    // The caller has to do so after false as well.
    info->file = file;
    u32 bytes = 0;
    info->data = FileLockData(file, &bytes);
    if (!info->data || !bytes) {
        LogPrintf(2, u"MdlBloat: unable to lock file %s", label.text);
        return false;
    }
    info->riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, info->data);
    if (!info->riff) {
        LogPrintfA(2, "failed to create riff");
        return false;
    }
    return true;
}

// Opens an animation file's bloated form (stream 2 of an archive file, else the loose file) as a chunk file
// into info; false (logged) when it cannot be opened or holds no chunk file.
bool PartialSkeletonOpen(u32 fileId, const wchar *full, const FileNameLabel &label, MdlSkelInfo *info) {
    // A file id of 0 stands for a loose file. An archive file is read in its bloated form, so it
    // can be joined only once its own stream 2 exists.
    HFile file = fileId ? FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, FILE_OPEN_READ, nullptr)
                        : FileOpen(full, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
    if (!file) {
        if (fileId)
            LogPrintfA(2, "MdlBloat: unable to find anim file 0x%x", fileId);
        else
            LogPrintf(2, u"MdlBloat: unable to find anim file %s", full);
        return false;
    }
    return OpenChunkFile(file, label, info);
}

// Checks an opened animation file against the model; false (logged) when it is not joined.
bool CheckAnimation(const MdlJoinContext &context, MdlSkelInfo *info) {
    u32 bytes = 0;
    // The chunk lies in the file's data, which stays locked while the entry lives.
    const u8 *chunk = (const u8 *)RiffChunkReadLock(info->riff, MDL_CHUNK_BLOATED_SKELETON, &bytes);
    MdlSkelHeader header{};
    bool headerRead = false;
    const bool parsed = chunk && PartialSkeletonParse(chunk, bytes, info, &header, &headerRead);
    if (chunk) RiffChunkReadUnlock(info->riff, MDL_CHUNK_BLOATED_SKELETON);
    const char *reason = nullptr;
    // The differences are looked at before the parse result, because they say more: a file made
    // for another model is reported as such even if its walk failed. A missing chunk leaves
    // headerRead false and ends as a parse error.
    if (headerRead && header.modelSignature != context.modelSignature)
        reason = "MdlBloat: Model signatures differ";
    else if (headerRead && header.nodeCount != context.nodeCount)
        reason = "MdlBloat: Animation counts differ";
    else if (headerRead && header.visSignature != context.visSignature)
        reason = "MdlBloat: Vis signatures differ";
    else if (!parsed)
        reason = "MdlBloat: Parse error";
    if (!reason) return true;
    LogPrintfA(2, "%s", reason);
    return false;
}

// Where a name of an animation file leads: its archive file id, or its full path. False (logged) for a
// name the reading file may not use.
bool ResolveName(const wchar *readName, const std::u16string &name, const MdlJoinContext &context,
                 u32 *fileId, wchar full[MAX_PATH]) {
    *fileId = ExtractArchiveFileId(name.c_str(), nullptr);
    if (*fileId) {
        // The path is rebuilt from the id, so different spellings of a name for the same archive
        // file compare equal in the visited list.
        MakeArchiveFilePath(*fileId, full);
        return true;
    }
    // A file of the archive names files of the archive only; a loose file may name files beside or below
    // its model.
    if (ExtractArchiveFileId(readName, nullptr)) {
        LogPrintf(2, u"MdlBloat: animation file '%s' of an archive file is not in the archive", name.c_str());
        return false;
    }
    if (!PathIsRelative(name.c_str())) {
        LogPrintf(2, u"MdlBloat: animation file '%s' is not a relative path", name.c_str());
        return false;
    }
    wchar dir[MAX_PATH], joined[MAX_PATH], modelDir[MAX_PATH], modelFull[MAX_PATH];
    // A relative name starts at the folder of the file that contains it, which for a nested
    // animation file need not be the model's. The limit tested below is nevertheless the folder of
    // the model.
    PathGetDir(dir, readName, MAX_PATH);
    PathCombine(joined, dir, name.c_str(), MAX_PATH);
    PathGetDir(modelDir, context.modelName, MAX_PATH);
    // Both paths go through the same conversion so that they can be compared as text. A model name
    // without a folder stands for the current one.
    if (!PathFromString(full, joined, MAX_PATH) ||
        !PathFromString(modelFull, modelDir[0] ? modelDir : u".", MAX_PATH)) {
        LogPrintf(2, u"MdlBloat: unable to find anim file %s", name.c_str());
        return false;
    }
    // The folder must end in a slash before it is used as a prefix. Without it, a model in
    // /data/orc would also admit files of /data/orc2.
    u32 length = StrLen(modelFull);
    if (length && !PathIsSlash(modelFull[length - 1])) {
        if (length + 1 >= MAX_PATH) return false;
        modelFull[length++] = '/';
        modelFull[length] = 0;
    }
    // Only the first length characters are compared, so files in subfolders of the model's folder
    // pass too.
    if (StrCmp(full, modelFull, length)) {
        LogPrintf(2, u"MdlBloat: animation file '%s' lies outside the folder of its model", name.c_str());
        return false;
    }
    return true;
}

void AddLineage(const MdlJoinContext &context, u32 fileId, const wchar *full, MdlLineage *lineage) {
    wchar relative[MAX_PATH];
    const wchar *name = full;
    // A loose file is recorded relative to the model when such a path can be formed, otherwise by
    // its full path. An archive file keeps its archive path.
    if (!fileId) {
        wchar modelFull[MAX_PATH];
        if (PathFromString(modelFull, context.modelName, MAX_PATH) &&
            PathMakeRelative(relative, 0, modelFull, 0, full, MAX_PATH))
            name = relative;
    }
    ++lineage->count;
    // The unit is appended before it is tested, so the terminator goes in as well: a name of two
    // characters takes 6 bytes.
    for (const wchar *p = name;; ++p) {
        MdlAppendU16(&lineage->names, *p);
        if (!*p) break;
    }
}

void JoinOne(const wchar *readName, const std::u16string &name, MdlJoinContext *context,
             std::vector<MdlSkelInfo> *list, MdlLineage *lineage) {
    u32 fileId;
    wchar full[MAX_PATH];
    if (!ResolveName(readName, name, *context, &fileId, full)) return;
    FileNameLabel label;
    FileNameLabelInit(&label, full);
    // This is what ends a circle of files naming each other, and it keeps a file named twice from
    // being joined twice.
    for (const std::u16string &seen : context->visited) {
        if (seen != full) continue;
        LogPrintf(2, u"MdlBloat: anim file %s takes part already", label.text);
        return;
    }
    // Names in the model itself are met at depth 0, so a chain of eight files can join and the
    // ninth is refused. The refused file is not marked as visited, so a name nearer to the model
    // can still bring it in.
    if (context->depth >= MDL_MAX_JOIN_DEPTH) {
        LogPrintf(2, u"MdlBloat: anim file %s is nested deeper than %u files", label.text,
                  MDL_MAX_JOIN_DEPTH);
        return;
    }
    // Marked before the file is opened: a file that fails is not tried again for this model.
    context->visited.push_back(full);
    MdlSkelInfo info;
    info.fileName = full;
    if (!PartialSkeletonOpen(fileId, full, label, &info) || !CheckAnimation(*context, &info)) {
        LogPrintf(2, u"failed to combine skeleton %s", label.text);
        ReleaseInfo(&info);
        return;
    }
    // Taken before the entry is added, so it equals the entry's position in the list.
    info.skelIndex = (u32)list->size();
    AddLineage(*context, fileId, full, lineage);
    // The list now owns the handles that were copied from info, so the local one must not be
    // released any more.
    list->push_back(info);
    // The files this one names join right after it, from its shipped form.
    ++context->depth;
    // For a loose file the chunk file already open also supplies the names. For an archive file
    // they come from stream 0, opened just for this and closed afterwards; the entries joined
    // through it hold files of their own. If that stream cannot be opened, the file stays joined
    // without the ones it names.
    if (!fileId) {
        MdlJoinAnimationFiles(full, list->back().riff, context, list, lineage);
    } else if (HFile shipped =
                   FileOpenInArchive(nullptr, fileId, MDL_STREAM_SHIPPED, FILE_OPEN_READ, nullptr)) {
        MdlSkelInfo source;
        if (OpenChunkFile(shipped, label, &source))
            MdlJoinAnimationFiles(full, source.riff, context, list, lineage);
        ReleaseInfo(&source);
    }
    // Depth counts nesting and not files, so it is restored before the next name of the same file.
    --context->depth;
}

} // namespace

void MdlSkelInfoRelease(std::vector<MdlSkelInfo> *list) {
    // The record pointers of the entries end here with the locked data. The merge has copied the
    // records it keeps by then.
    for (MdlSkelInfo &info : *list) ReleaseInfo(&info);
    list->clear();
}

void MdlJoinAnimationFiles(const wchar *readName, HRiff riff, MdlJoinContext *context,
                           std::vector<MdlSkelInfo> *list, MdlLineage *lineage) {
    u32 bytes = 0;
    const u8 *chunk = (const u8 *)RiffChunkReadLock(riff, MDL_CHUNK_ANIM_FILES, &bytes);
    if (!chunk) return;
    // A chunk that is too short or of another version counts as naming no files.
    const u32 count = bytes >= 8 && MdlGetU32(chunk) == MDL_CHUNK_VERSION ? MdlGetU32(chunk + 4) : 0;
    const u8 *p = chunk + 8, *end = chunk + bytes;
    // JoinOne can come back here for the files that one names. Testing full in the condition makes
    // the loops of all the nesting levels stop once the limit is reached inside one of them.
    for (u32 i = 0; i < count && !context->full; ++i) {
        std::u16string name;
        bool terminated = false;
        // A name ends at its zero unit, but reading never passes the end of the chunk, whatever
        // count says. A name cut off there is dropped, while those before it stay joined.
        while (!terminated && end - p >= 2) {
            const u16 unit = MdlGetU16(p);
            p += 2;
            if (unit)
                name.push_back(unit);
            else
                terminated = true;
        }
        if (!terminated) {
            FileNameLabel label;
            FileNameLabelInit(&label, readName);
            LogPrintf(2, u"MdlBloat: the animation files of %s end after %u of %u names", label.text, i,
                      count);
            break;
        }
        // The model's own entry is in the list too, so 255 animation files fit beside it.
        if (list->size() >= MDL_MAX_SKELETONS) {
            FileNameLabel label;
            FileNameLabelInit(&label, context->modelName);
            LogPrintf(2, u"MdlBloat: %s joins more than %u skeletons; the rest are not joined", label.text,
                      MDL_MAX_SKELETONS - 1);
            context->full = true;
            break;
        }
        JoinOne(readName, name, context, list, lineage);
    }
    RiffChunkReadUnlock(riff, MDL_CHUNK_ANIM_FILES);
}

bool MdlMergeSkeletonSequences(const wchar *name, const std::vector<MdlSkelInfo> &list,
                               MdlMergedSequences *merged) {
    struct Collected {
        u32 entry, id;
        const u8 *record;
    };
    // Filled entry by entry and not changed after the sort, because kept holds pointers to its
    // elements.
    std::vector<Collected> all;
    for (u32 e = 0; e < list.size(); ++e) {
        for (u32 i = 0; i < list[e].sequenceCount; ++i) {
            const u8 *r = list[e].sequences + MDL_BLOATED_SEQUENCE_BYTES * i;
            if (r[0]) continue; // inherited by an animation file from its own joins
            const u32 id = SequenceId(r);
            // The animation files were checked when they were opened; the model's own sequences are not.
            if (!id || (MarkerLength(r) && r[14] > list[e].markerCount)) return false;
            all.push_back({e, id, r});
        }
    }
    // The sort has to be stable: equal ids stay in the order of their entries, and within an entry
    // in record order. The choice of the first holder and the variants of a sound event both
    // depend on that.
    std::stable_sort(all.begin(), all.end(),
                     [](const Collected &a, const Collected &b) { return a.id < b.id; });
    std::vector<bool> dropped(list.size(), false);
    std::vector<const Collected *> kept;
    // Leaving out an entry changes the choice, since its ids pass to the next entry that holds
    // them, so the selection starts over. An overflowing record belongs to an entry not yet
    // dropped; each further round therefore drops one more, and the loop ends.
    for (;;) {
        kept.clear();
        for (size_t i = 0; i < all.size();) {
            size_t j = i;
            u32 first = ~0u;
            // Finds the end of the run of equal ids and the first entry in it that is still in.
            // Suppose id 5 has two records in entry 0 and one in entry 2: both of entry 0 are
            // kept. Once entry 0 is dropped, the one of entry 2 takes their place. If every holder
            // is dropped, first matches no entry and the id disappears.
            for (; j < all.size() && all[j].id == all[i].id; ++j)
                if (!dropped[all[j].entry] && first == ~0u) first = all[j].entry;
            for (size_t k = i; k < j; ++k)
                if (all[k].entry == first) kept.push_back(&all[k]);
            i = j;
        }
        if (kept.size() > MAX_MERGED_SEQUENCES) {
            LogPrintfA(2, "skeleton exceeds maximum sequences after combination");
            // The records are sorted by id, so the cut falls on the highest ids.
            kept.resize(MAX_MERGED_SEQUENCES);
        }
        // Marker ranges are bytes: an entry whose markers land past index 255 loses its part.
        u32 markers = 0;
        const Collected *overflow = nullptr;
        for (const Collected *c : kept) {
            // A total of 255 still fits, being the end of the last range: 250 and 5 more pass, 250
            // and 6 more do not. The entry dropped is the one whose record crosses the limit in id
            // order, which is not necessarily the one with the most markers, and it can be the
            // model's own.
            markers += MarkerLength(c->record);
            if (markers > MAX_MARKER_INDEX) {
                overflow = c;
                break;
            }
        }
        if (!overflow) break;
        dropped[overflow->entry] = true;
        FileNameLabel label;
        FileNameLabelInit(&label, overflow->entry ? list[overflow->entry].fileName.c_str() : name);
        LogPrintf(2,
                  u"MdlBloat: the markers of %s do not fit the combined skeleton; its sequences are left out",
                  label.text);
    }
    *merged = MdlMergedSequences();
    for (const Collected *c : kept) {
        const MdlSkelInfo &info = list[c->entry];
        const u8 *r = c->record;
        // The range is moved to the end of the merged markers. Take two records with the ranges 4
        // to 7 and 0 to 2 in their own files: they become 0 to 3 and 3 to 5. An empty range gets
        // equal bounds.
        const u32 first = merged->markerCount, length = MarkerLength(r);
        ASSERTMSG(info.skelIndex < MDL_MAX_SKELETONS, "seqInfo[i].skel->skelIndex < 256");
        u8 *s = Extend(&merged->sequences, MDL_BLOATED_SEQUENCE_BYTES);
        memcpy(s, r, MDL_BLOATED_SEQUENCE_BYTES);
        // Replaces the 0 each file gives its own sequences, so the merged record tells which
        // skeleton it came from.
        s[0] = (u8)info.skelIndex;
        s[13] = (u8)first;
        s[14] = (u8)(first + length);
        // r[13] is the old first marker and indexes the arrays of the entry; a time takes 4 bytes
        // and a kind one.
        merged->markerTimes.AddCount(info.markerTimes + 4 * r[13], 4 * length);
        merged->markerKinds.AddCount(info.markerKinds + r[13], length);
        merged->markerCount += length;
    }
    merged->sequenceCount = (u32)kept.size();
    ASSERTMSG(merged->markerTimes.Count() == 4 * merged->markerCount, "count == newTimes.Count()");
    return true;
}

void MdlResolveSoundEvents(const wchar *name, u32 sequenceCount, const u8 *sequences, u32 eventCount,
                           const u8 *events, u32 itemCount, const u8 *items, TArray<u8> *out, u32 *kept) {
    struct Resolved {
        u32 sequenceIndex, time;
        const u8 *event;
    };
    std::vector<Resolved> resolved;
    for (u32 i = 0; i < eventCount; ++i) {
        const u8 *e = events + MDL_SOUND_EVENT_WIDE_BYTES * i;
        const u32 sequenceId = MdlGetU32(e + 4), variant = MdlGetU16(e + 8);
        // The first sequence whose id is not below the event's; its variants follow it.
        u32 lo = 0, hi = sequenceCount;
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            if (SequenceId(sequences + MDL_BLOATED_SEQUENCE_BYTES * mid) < sequenceId)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Variants are counted from the first record with the id. For the ids 3, 5, 5, 9 an event
        // on 5 with variant 1 gets index 2; variant 2 lands on the 9 and is no match.
        const u32 at = lo + variant;
        if (at < sequenceCount && SequenceId(sequences + MDL_BLOATED_SEQUENCE_BYTES * at) == sequenceId) {
            resolved.push_back({at, MdlGetU32(e), e});
        } else if (sequenceId == MDL_SOUND_AMBIENT_SEQUENCE_ID) {
            // Looked at only after the search failed, so a real sequence with this id takes
            // precedence. The event is kept without a sequence, and its time is set to 0.
            resolved.push_back({MDL_SOUND_NO_SEQUENCE, 0, e});
        } else {
            // The event is left out and costs only this message; the skeleton is still written.
            FileNameLabel label;
            FileNameLabelInit(&label, name);
            LogPrintf(2, u"Model (%s): Sound effect missing sequence %u:%u", label.text, sequenceId, variant);
        }
    }
    std::stable_sort(resolved.begin(), resolved.end(), [](const Resolved &a, const Resolved &b) {
        // Grouped by sequence and then by time. Times compare as signed numbers, so a negative one
        // comes before 0, and events equal in both keep their shipped order.
        if (a.sequenceIndex != b.sequenceIndex) return a.sequenceIndex < b.sequenceIndex;
        return (i32)a.time < (i32)b.time;
    });
    *kept = (u32)resolved.size();
    ASSERTMSG(*kept <= eventCount, "dstCount <= seqKeyCount");
    // The indices form an array of their own ahead of the events, so both loops must run in the
    // same order: index n belongs to event n.
    for (const Resolved &r : resolved) MdlAppendU32(out, r.sequenceIndex);
    for (const Resolved &r : resolved) {
        MdlAppendU32(out, r.time);
        // The path index grows from a byte to a word, which makes the event 4 + 4 + 10 = 18 bytes.
        // The sequence id and variant are not written, as the index stands for them.
        MdlAppendU32(out, r.event[10]);        // pathIndex
        out->AddCount(r.event + 11, 10); // value and three words
    }
    out->AddCount(items, MDL_SOUND_ITEM_BYTES * itemCount);
}

bool MdlBloatSkeleton(const wchar *name, HRiff source, const u8 *chunk, u32 bytes, TArray<u8> *out,
                      MdlSkelBloatResult *result) {
    result->classFlags = 0;
    if (bytes <= 4) return true;
    // Set before the walk, so the caller has the flags even when the chunk turns out to be bad.
    if (bytes >= MDL_SKEL_HEADER_BYTES) result->classFlags = MdlGetU32(chunk + MDL_SKEL_OFS_CLASS_FLAGS);
    CSkelBloat bloat(chunk);
    const bool walked = MdlWalkSkeleton(chunk, bytes, false, &bloat).ok;
    // Handed over whether or not the walk succeeded: after a failure the result holds the
    // cylinders read up to then. In that case out is still untouched.
    result->cylinders.AddCount(bloat.m_cylinders.Ptr(), bloat.m_cylinders.Count());
    if (!walked || !bloat.CountsFit()) return false;

    // Entry 0 borrows the arrays of bloat and holds no file. bloat must therefore outlive the list
    // and keep these arrays unchanged until the merge is done.
    MdlSkelInfo model;
    model.nodeTracks = bloat.m_nodeRecords.Ptr();
    model.markerCount = bloat.m_markerCount;
    model.markerTimes = bloat.m_markerTimes.Ptr();
    model.markerKinds = bloat.m_markerKinds.Ptr();
    model.sequenceCount = bloat.m_sequenceCount;
    model.sequences = bloat.m_sequences.Ptr();
    std::vector<MdlSkelInfo> list{model};
    MdlJoinContext context{name, bloat.m_h.modelSignature, bloat.m_h.visSignature, bloat.m_nodeCount, {}};
    wchar full[MAX_PATH];
    // The model itself counts as taking part, so an animation file that names it cannot join it to
    // itself. A loose model is entered by its full path, the form in which ResolveName gives the
    // files to compare.
    context.visited.push_back(ExtractArchiveFileId(name, nullptr) || !PathFromString(full, name, MAX_PATH)
                                  ? std::u16string(name)
                                  : std::u16string(full));
    MdlJoinAnimationFiles(name, source, &context, &list, &result->lineage);
    bool ok = true;
    // Nothing was joined, so the merge is passed over: the sequences keep their shipped order and
    // the markers their own numbers.
    if (list.size() == 1) {
        bloat.Write(name, bloat.m_sequences.Ptr(), bloat.m_sequenceCount, bloat.m_markerTimes,
                    bloat.m_markerKinds, bloat.m_markerCount, out);
    } else {
        MdlMergedSequences merged;
        // When the merge fails, nothing is written to out.
        ok = MdlMergeSkeletonSequences(name, list, &merged);
        if (ok)
            bloat.Write(name, merged.sequences.Ptr(), merged.sequenceCount, merged.markerTimes,
                        merged.markerKinds, merged.markerCount, out);
    }
    // Reached with and without success, so the joined files are closed either way.
    MdlSkelInfoRelease(&list);
    return ok;
}
