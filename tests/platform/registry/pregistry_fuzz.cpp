// libFuzzer target for the registry stand-in's hive file: the input is the user hive's file. Keys named by
// the input are opened and their values read; then a value is written, which rewrites the whole hive from
// what was read, and read back both from memory and from the rewritten file; every key that opened before
// the write opens after it (a damaged file reads as empty, before and after).
#include "platform/registry/pregistry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string HivePath() {
    static std::string path = [] {
        char name[] = "./hive-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

bool Opens(const std::u16string &path) {
    PrKey key = nullptr;
    if (PrOpenKey(PR_ROOT_USER, path.c_str(), PR_ACCESS_READ, &key) != PR_OK) return false;
    u32 type = 0, bytes = 0;
    if (PrQueryValue(key, nullptr, &type, nullptr, &bytes) == PR_OK && bytes) {
        std::vector<u8> data(bytes);
        PrQueryValue(key, nullptr, &type, data.data(), &bytes);
    }
    PrCloseKey(key);
    return true;
}

bool ReadsBack(const std::u16string &path, const std::string &expected) {
    PrKey key = nullptr;
    if (PrOpenKey(PR_ROOT_USER, path.c_str(), PR_ACCESS_READ, &key) != PR_OK) return false;
    char data[64];
    u32 type = 0, bytes = sizeof(data);
    bool same = PrQueryValue(key, u"v", &type, data, &bytes) == PR_OK && type == PR_TYPE_BINARY &&
                std::string(data, bytes) == expected;
    PrCloseKey(key);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = HivePath();
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    PrSetHiveFile(PR_ROOT_USER, path.c_str());

    // Key paths: the UTF-16 units of the input after each 'T' of a signature-like place, and a few fixed.
    std::vector<std::u16string> paths = {u"", u"a", u"A\\b", u"fuzz"};
    for (size_t k = 0; k + 4 <= size && paths.size() < 16; ++k) {
        u32 units = data[k] | (u32)data[k + 1] << 8;
        if (units && units < 32 && k + 4 + 2 * (size_t)units <= size) {
            std::u16string name;
            for (u32 u = 0; u < units; ++u)
                name += (char16_t)(data[k + 4 + 2 * u] | data[k + 5 + 2 * u] << 8);
            if (name.find(u'\0') == std::u16string::npos) paths.push_back(name);
        }
    }
    std::vector<bool> opened;
    for (const std::u16string &p : paths) opened.push_back(Opens(p));

    PrKey key = nullptr;
    bool created = false;
    if (PrCreateKey(PR_ROOT_USER, u"fuzz\\written", PR_ACCESS_ALL, &key, &created) != PR_OK) abort();
    const std::string value(data, data + (size < 40 ? size : 40));
    if (PrSetValue(key, u"v", PR_TYPE_BINARY, value.data(), (u32)value.size()) != PR_OK) abort();
    PrCloseKey(key);
    if (!ReadsBack(u"fuzz\\written", value)) abort();
    for (size_t k = 0; k < paths.size(); ++k)
        if (opened[k] && !Opens(paths[k])) abort();
    // The rewritten file, read afresh.
    PrSetHiveFile(PR_ROOT_USER, path.c_str());
    if (!ReadsBack(u"fuzz\\written", value)) abort();
    for (size_t k = 0; k < paths.size(); ++k)
        if (opened[k] && !Opens(paths[k])) abort();
    return 0;
}
