// The table of string-file access for the text fuzzer (the rest comes from tests/fuzz/fuzz_support.cpp):
// the fuzzer serves its string files from memory.
#include "engine/text/txfile.h"

namespace {
const TextFileAccess *s_access;
}

const TextFileAccess *TextFileAccessGet() {
    return s_access;
}
void TextFileAccessSet(const TextFileAccess *access) {
    s_access = access;
}
