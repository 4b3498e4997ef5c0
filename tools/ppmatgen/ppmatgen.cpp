// ppmatgen: turns material and program descriptions (the post-processing passes, the glow materials) into
// data compiled into the program. The description file holds blocks, each a line "material NAME" followed
// by the material tool's text form up to the next such line; each becomes a constant array ppgen::NAME of
// the AMAT bytes in the output include file. A block "program NAME" holds a d3dasm listing instead, and its
// array is the program's token stream (little-endian words). Lines before the first block are comments.
//
//   ppmatgen DESCRIPTIONS OUTPUT
#include "tools/amattool/amatbuild.h"
#include "tools/d3dasm/d3dasm.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Block {
    std::string name;
    std::string text;
    unsigned line;
    bool program;
};

bool Split(const std::string &input, std::vector<Block> *blocks, std::string *error) {
    std::istringstream lines(input);
    std::string line;
    unsigned number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string first, name;
        words >> first;
        if (first == "material" || first == "program") {
            if (!(words >> name)) {
                *error = "line " + std::to_string(number) + ": " + first + " needs a NAME";
                return false;
            }
            for (char c : name)
                if (!isalnum((unsigned char)c)) {
                    *error = "line " + std::to_string(number) + ": a name of letters and digits expected";
                    return false;
                }
            blocks->push_back({name, "", number, first == "program"});
        } else if (!blocks->empty()) {
            // A listing's comments are the assembler's ("//"); '#' ones are the description file's.
            blocks->back().text += (blocks->back().program ? line.substr(0, line.find('#')) : line) + "\n";
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ppmatgen DESCRIPTIONS OUTPUT\n");
        return 2;
    }
    std::string input, error;
    if (!ToolReadFile(argv[1], &input)) {
        fprintf(stderr, "ppmatgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Block> blocks;
    if (!Split(input, &blocks, &error)) {
        fprintf(stderr, "ppmatgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string out =
        "// Made by tools/ppmatgen from the pass descriptions; not to be edited.\nnamespace ppgen {\n";
    for (const Block &block : blocks) {
        std::vector<u8> bytes;
        std::vector<u32> tokens;
        if (block.program ? !D3dAssemble(block.text, &tokens, &error)
                          : !AmatBuild(block.text, &bytes, &error)) {
            fprintf(stderr, "ppmatgen: %s: %s %s (from line %u): %s\n", argv[1],
                    block.program ? "program" : "material", block.name.c_str(), block.line, error.c_str());
            return 1;
        }
        for (u32 token : tokens)
            bytes.insert(bytes.end(), {(u8)token, (u8)(token >> 8), (u8)(token >> 16), (u8)(token >> 24)});
        out += "inline constexpr u8 " + block.name + "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 24 == 0) out += "\n   ";
            out += " " + std::to_string(bytes[i]) + ",";
        }
        out += "\n};\n";
    }
    out += "} // namespace ppgen\n";
    if (!ToolWriteFile(argv[2], out.data(), out.size())) {
        fprintf(stderr, "ppmatgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
