// libFuzzer target for the host map reader: the input is the map; the name asked is the first word of the
// line the first byte picks (or a fixed name). The addresses found are checked against a plain model of
// the format: lines split at '\n', a line of 511 bytes or more or with a zero byte skipped, '#' ends the
// line, exactly two words, the name compared without case, "-" or a dotted address.
#include "base/os/exe/exehostmap.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
        if (Space(c)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    std::string text((const char *)data + 1, size - 1);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::vector<std::string>> entries;
    for (const std::string &line : lines) {
        if (line.size() >= HOST_MAP_LINE_CHARS - 1 || line.find('\0') != std::string::npos) continue;
        std::vector<std::string> words = Split(line.substr(0, line.find('#')));
        if (words.size() == 2) entries.push_back(words);
    }
    std::string name = entries.empty() ? "file1.tarnhollow.com" : entries[data[0] % entries.size()][0];
    if (data[0] & 0x80) name = Lower(name);

    bool listed = false;
    std::vector<u32> expected;
    for (const auto &entry : entries) {
        if (Lower(entry[0]) != Lower(name)) continue;
        if (entry[1] == "-") {
            listed = true;
            continue;
        }
        in_addr parsed;
        if (inet_pton(AF_INET, entry[1].c_str(), &parsed) != 1) continue;
        expected.push_back(parsed.s_addr);
        listed = true;
    }

    FILE *map = fmemopen((void *)text.data(), text.size(), "r");
    if (!map && !text.empty()) abort();
    TArray<u32> found;
    bool read = map ? HostMapRead(map, name.c_str(), &found) : false;
    if (map) fclose(map);
    if (read != listed || found.Count() != expected.size()) abort();
    for (u32 k = 0; k < found.Count(); ++k)
        if (found[k] != expected[k]) abort();
    return 0;
}
