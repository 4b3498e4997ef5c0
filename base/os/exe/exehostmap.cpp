#include "base/os/exe/exehostmap.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>

namespace {

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits the line into at most three words; returns how many it has (3 meaning three or more).
u32 Words(char *line, char *words[3]) {
    u32 count = 0;
    for (char *p = line; *p && count < 3;) {
        while (Space(*p)) ++p;
        if (!*p) break;
        words[count++] = p;
        while (*p && !Space(*p)) ++p;
        if (*p) *p++ = 0;
    }
    return count;
}

// Reads the next line without its end into line; false at the end of the map. A line longer than the
// buffer, or holding a zero byte, is read to its end and given as empty.
bool NextLine(FILE *map, char (&line)[HOST_MAP_LINE_CHARS]) {
    u32 length = 0;
    bool bad = false;
    int c;
    while ((c = getc(map)) != EOF && c != '\n') {
        if (!c || length + 1 >= HOST_MAP_LINE_CHARS) bad = true;
        if (!bad) line[length++] = (char)c;
    }
    line[bad ? 0 : length] = 0;
    return c != EOF || length || bad;
}

} // namespace

bool HostMapRead(FILE *map, const char *hostName, TArray<u32> *found) {
    bool listed = false;
    char line[HOST_MAP_LINE_CHARS];
    while (NextLine(map, line)) {
        if (char *comment = strchr(line, '#')) *comment = 0;
        char *words[3];
        if (Words(line, words) != 2 || strcasecmp(words[0], hostName)) continue;
        if (!strcmp(words[1], "-")) {
            listed = true;
            continue;
        }
        in_addr parsed;
        if (inet_pton(AF_INET, words[1], &parsed) != 1) continue;
        found->Add(parsed.s_addr);
        listed = true;
    }
    return listed;
}
