// d3dasm: assembles a vs_1_1 or ps_1_x listing into its token stream (little-endian words), or with -d
// prints the listing of a token stream.
//
//   d3dasm LISTING OUTPUT
//   d3dasm -d TOKENS
#include "tools/d3dasm/d3dasm.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns 2 so that main can hand it on as the exit status, distinct from the 1 given for files or
// tokens that fail.
int Usage() {
    fprintf(stderr, "usage: d3dasm LISTING OUTPUT\n       d3dasm -d TOKENS\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) return Usage();
    std::string input, error;
    // Both forms take two arguments, so only an exact "-d" in first place tells them apart.
    const bool disassemble = strcmp(argv[1], "-d") == 0;
    const char *path = disassemble ? argv[2] : argv[1];
    if (!ToolReadFile(path, &input)) {
        fprintf(stderr, "d3dasm: cannot read %s\n", path);
        return 1;
    }
    if (disassemble) {
        // Checked before the division below, which would drop a partial token: 10 bytes would pass
        // as 2 tokens.
        if (input.size() % 4) {
            fprintf(stderr, "d3dasm: %s is not a whole number of tokens\n", path);
            return 1;
        }
        std::vector<u32> tokens(input.size() / 4);
        for (size_t i = 0; i < tokens.size(); ++i) {
            const u8 *b = (const u8 *)input.data() + 4 * i;
            // The top byte is widened to u32 first, because shifting a promoted int of 128 or more
            // by 24 would reach the sign bit. Bytes 01 01 FE FF give 0xFFFE0101.
            tokens[i] = b[0] | b[1] << 8 | b[2] << 16 | (u32)b[3] << 24;
        }
        std::string text;
        if (!D3dDisassemble(tokens.data(), tokens.size(), &text, &error)) {
            fprintf(stderr, "d3dasm: %s: %s\n", path, error.c_str());
            return 1;
        }
        fputs(text.c_str(), stdout);
        return 0;
    }
    std::vector<u32> tokens;
    // The output is written only after this succeeds, so a bad listing leaves an existing output
    // file as it was.
    if (!D3dAssemble(input, &tokens, &error)) {
        fprintf(stderr, "d3dasm: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::vector<u8> bytes;
    // Shifting out the low byte first fixes the file's byte order whatever the host's, and mirrors
    // the read under -d.
    for (u32 token : tokens)
        bytes.insert(bytes.end(), {(u8)token, (u8)(token >> 8), (u8)(token >> 16), (u8)(token >> 24)});
    if (!ToolWriteFile(argv[2], bytes.data(), bytes.size())) {
        fprintf(stderr, "d3dasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
