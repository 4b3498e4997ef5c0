// What the fuzzers share besides the program's stand-ins (tests/fuzz/fuzz_support.cpp).
#pragma once

#include <string>
#include <vector>

// Takes "-seed_inputs=" out of libFuzzer's command line: the files it names (a comma list) are presets a
// fuzzer turns into seeds of its own, returned in order. The other arguments, the program first, are appended
// to kept for libFuzzer.
std::vector<std::string> FuzzTakeSeedInputs(int argc, char **argv, std::vector<char *> *kept);
// The whole file; empty when it cannot be read.
std::string FuzzReadFile(const std::string &path);
