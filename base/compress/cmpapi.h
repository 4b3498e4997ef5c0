// The program's compressed-data format: LZ77 window coding with per-block canonical Huffman codes,
// plus a delta mode that copies runs from the previous version of the same data. Archive streams are
// stored in it and the content servers send it.
//
// A compressed block of C bytes for N bytes of output: C = N means the data is stored as it is;
// C < N is a bit stream; C > N is corrupt.
#pragma once

#include "base/core/types.h"

// Largest output a stream may announce. Output sizes come from downloaded archive bytes, so a larger
// one is corrupt data rather than an allocation to attempt.
constexpr u32 CMP_MAX_OUTPUT_BYTES = 256u << 20;

// Whether compressedBytes may decode to outputBytes. Callers check this before allocating the output;
// CmpDecompress checks it too.
bool CmpSizesValid(u32 outputBytes, u32 compressedBytes);

// Decodes into exactly outputBytes. oldSourceData is the previous version of the same data, read only by
// delta-coded streams. Returns false on corrupt data (logged; the output is then partly written).
// The output must overlap neither input.
bool CmpDecompress(void *outputData, u32 outputBytes, const void *compressedData, u32 compressedBytes,
                   const void *oldSourceData, u32 oldSourceBytes);

// Compresses sourceData into outputData, which must hold sourceBytes bytes; *outputBytes receives the
// size written. Delta coding against oldSourceData is used when both sizes are within a factor of two.
// When compression would not save at least 4 bytes the data is stored: *outputBytes = sourceBytes and
// the output is a copy. flags must be 0.
void CmpCompress(void *outputData, u32 *outputBytes, const void *sourceData, u32 sourceBytes,
                 const void *oldSourceData, u32 oldSourceBytes, u32 flags);
