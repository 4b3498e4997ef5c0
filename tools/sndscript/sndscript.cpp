// Assembles a sound script's text into its script file: sndscript IN.txt OUT.
#include "tools/sndscript/sndasm.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCRIPT.txt OUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<unsigned char> file;
    std::string error;
    // The error text already starts with the line number, so only the script's path is put before
    // it.
    if (!SndScriptAssemble(text.str(), &file, &error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Opened only after assembling succeeded, so a bad script leaves an existing output file
    // alone.
    std::ofstream out(argv[2], std::ios::binary);
    out.write((const char *)file.data(), (std::streamsize)file.size());
    // A failed open is caught here too.
    return out ? 0 : 1;
}
