// The model bloat: a shipped model file (archive stream 0) becomes the bloated model stream (2) and
// collision stream (11) of its file id (formats: mdlformat.h). Animation tracks are re-coded, normals and
// texture coordinates unpacked into the renderer's vertex format, detail levels computed, the skeletons of
// the animation files the model names joined, and sound events resolved to sequence positions. Type-5
// files also carry the user-interface images, which go whole into streams 1 and 12.
//
// Each call works on its own state: the download's archive writer bloats on its timer thread while the
// loader may bloat on the game thread. Failures of the data are logged and cost the chunk concerned;
// broken invariants of the program are assertions.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"

#include <string>
#include <vector>

// The state of one file being bloated in two calls (type 5), made by the first call and freed by the last.
struct MdlBloatState;

// Bloats the shipped bytes of the file id into its streams of the default archive. True unless a chunk
// failed. Without a state pointer everything is done in one call; with one, a type-5 file takes two: the
// first writes streams 2 and 11 and leaves *state set, the second extracts the images and frees it. Every
// finished call sets *state to null. Data of another chunk-file type, or a file whose output streams cannot
// be opened, is left alone (true).
bool MdlBloatFile(u32 fileId, u32 bytes, const void *data, MdlBloatState **state);

// The chunk loop over an open shipped file: the bloated chunks into model (the model stream's chunk file)
// and collision (the collision stream's). name is the archive path of the file id or a loose file's path:
// it labels the messages, and the animation files the model names are found from it. False when a chunk
// failed (logged, and left out).
bool MdlBloatChunks(const wchar *name, HRiff source, HRiff model, HRiff collision);

// Writes chunk 4003 of the shipped file whole into stream 1 of the file id and then, when present, chunk
// 4010 into stream 12. False only when 4003 is absent.
bool MdlBloatExtractImages(u32 fileId, HRiff source);
// Stream 1 of a type-5 file from its shipped stream, for the user-interface image loader when it is missing.
bool IMdlDecompUnpackUiImpostor(u32 fileId);

// The log line of a failed chunk: "Model Decomp failed on '<name>' chunk <id> size <bytes> flags <flags>",
// then "checksum <value>" of the chunk bytes (MdlBloatChecksum).
void MdlBloatReportFailure(const wchar *name, u32 chunkId, u32 bytes, u32 flags, const u8 *data);
u32 MdlBloatChecksum(const u8 *data, u32 bytes);

// ---- Geometry --------------------------------------------------------------------------------------------
// 3000 into 4000; *classFlags from the header. A chunk of 4 bytes or less is no geometry: nothing is
// written and the result is true.
bool MdlBloatGeometry(const u8 *chunk, u32 bytes, TArray<u8> *out, u32 *classFlags);

// The detail levels of a submodel: index lists reduced to quadric errors target1 and target2 (0: none)
// with the locked vertices kept. A list counts only when it keeps fewer than 90% of the indices: *n1 (and
// *n2, which starts from *n1) is then its count, else the full count. The vertices are in the graphics
// format grFvf.
void MdlBuildSubmodelLods(f32 target1, f32 target2, u32 grFvf, u32 vertexCount, const void *vertices,
                          u32 indexCount, const u16 *indices, u32 lockCount, const u16 *locked,
                          TArray<u16> *list1, TArray<u16> *list2, u32 *n1, u32 *n2);

// ---- Skeleton --------------------------------------------------------------------------------------------
// The skeletons of animation files joined to a model: a count and the UTF-16 names with their
// terminators (chunk 4008).
struct MdlLineage {
    u32 count = 0;
    TArray<u8> names{256};
};

// What the skeleton bloat yields besides its chunk.
struct MdlSkelBloatResult {
    u32 classFlags = 0;
    TArray<u8> cylinders{256}; // the 16-byte bounding cylinders, for chunk 4007
    MdlLineage lineage;
};

// 3001 into 4001 (with the joined animation files named by chunk 3005 of source). A chunk of 4 bytes or
// less is no skeleton: nothing is written and the result is true.
bool MdlBloatSkeleton(const wchar *name, HRiff source, const u8 *chunk, u32 bytes, TArray<u8> *out,
                      MdlSkelBloatResult *result);

// One skeleton taking part in a bloat: entry 0 is the model's own, the others the accepted animation files
// in order of acceptance (skelIndex is the position). Record pointers point into the file's locked data
// or, for entry 0, into the bloat's own arrays.
struct MdlSkelInfo {
    std::u16string fileName;
    HFile file = nullptr;
    HRiff riff = nullptr;
    const void *data = nullptr;
    u32 skelIndex = 0;
    const u8 *nodeTracks = nullptr;
    u32 nodeTrackBytes = 0;
    u32 markerCount = 0;
    const u8 *markerTimes = nullptr, *markerKinds = nullptr;
    u32 sequenceCount = 0;
    const u8 *sequences = nullptr; // 23-byte records
};
// Releases the files of the entries (entry 0 holds none).
void MdlSkelInfoRelease(std::vector<MdlSkelInfo> *list);

// The limits of the joins: the entries (skelIndex is a byte) and the depth of files naming files.
constexpr u32 MDL_MAX_SKELETONS = 256;
constexpr u32 MDL_MAX_JOIN_DEPTH = 8;

// Joins the animation files named by chunk 3005 of riff (the file at readName) to the list, each one's
// own named files right after it. An archive model takes archive names only; a loose one archive names
// and names relative to the reading file that stay inside the model's folder. A file already taking part
// is not joined again. Accepted files must carry the model's signatures and node count; their names go to
// the lineage.
struct MdlJoinContext {
    const wchar *modelName;
    u32 modelSignature, visSignature, nodeCount;
    std::vector<std::u16string> visited; // archive paths and full paths of the files taking part
    u32 depth = 0;
    bool full = false; // the list reached MDL_MAX_SKELETONS
};
void MdlJoinAnimationFiles(const wchar *readName, HRiff riff, MdlJoinContext *context,
                           std::vector<MdlSkelInfo> *list, MdlLineage *lineage);

// Merges the sequences of the entries: each id keeps the records of the first entry holding it, in that
// entry's order, sorted by id; their markers are renumbered into one list. False for a sequence id of 0 in
// the model's own skeleton. An entry whose markers would pass index 255 loses its part (logged).
struct MdlMergedSequences {
    TArray<u8> sequences{256}; // 23-byte records
    u32 sequenceCount = 0;
    TArray<u8> markerTimes{256}, markerKinds{256};
    u32 markerCount = 0;
};
bool MdlMergeSkeletonSequences(const wchar *name, const std::vector<MdlSkelInfo> &list,
                               MdlMergedSequences *merged);

// Resolves the 21-byte sound events against the sequences (23-byte records ordered by id) and appends the
// bloated section: sequence indices, 18-byte events, then the items. *kept is the number of events kept.
void MdlResolveSoundEvents(const wchar *name, u32 sequenceCount, const u8 *sequences, u32 eventCount,
                           const u8 *events, u32 itemCount, const u8 *items, TArray<u8> *out, u32 *kept);
