// Makes the chat word filter's trie from its word list (net/const/constfilterchat.txt) as a C++ table
// that net/const/constfilterchat.cpp includes. Run by the build:
//   filtergen <word list> <output .inc>
// The table is checked before it is written (children sorted, indexes in range); a slip in the list
// fails the build with its line.
#include "net/const/constfilterbuild.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: filtergen <word list> <output .inc>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "filtergen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<FilterWord> words;
    std::string error;
    if (!FilterWordListParse(text.str(), &words, &error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<FilterRec> nodes;
    u32 rootCount = 0;
    if (!FilterTrieBuild(words, &nodes, &rootCount, &error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ostringstream out;
    out << "// Made by tools/filtergen from constfilterchat.txt (" << words.size() << " words); do not edit.\n";
    out << "constexpr u32 FILTER_ROOT_COUNT = " << rootCount << ";\n";
    out << "const FilterRec s_filterNodes[" << nodes.size() << "] = {\n";
    char line[96];
    for (const FilterRec &n : nodes) {
        snprintf(line, sizeof(line), "    {0x%04X, %u, %u, {%u, %u, %u}, 0},\n", n.ch, n.firstChild, n.childCount,
                 n.level[0], n.level[1], n.level[2]);
        out << line;
    }
    out << "};\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    return file ? 0 : 1;
}
