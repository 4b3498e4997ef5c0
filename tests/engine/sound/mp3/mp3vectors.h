// The MP3 vectors tools/sndkit/vectors.sh writes at build time (TN_MP3_VECTOR_DIR), read whole.
#pragma once

#include "base/core/types.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TN_MP3_VECTOR_DIR
#define TN_MP3_VECTOR_DIR ""
#endif

// The bytes of the vector (a name without ".mp3"); empty when it was not made (no sox or lame).
inline std::vector<u8> Mp3Vector(const std::string &name) {
    std::ifstream in(std::string(TN_MP3_VECTOR_DIR) + "/" + name + ".mp3", std::ios::binary);
    if (!in) return {};
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return std::vector<u8>(text.begin(), text.end());
}
