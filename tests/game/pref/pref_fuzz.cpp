// libFuzzer target of the preference blob reader: account and character blobs of any version, with the
// upgrade stages, applied to the store and written back. No byte from a server may reach an assertion or
// a read outside the blob.
#include "game/pref/prapi.h"
#include "game/pref/prdata.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool s_started = [] {
        PrefInit();
        return true;
    }();
    (void)s_started;
    if (!size) return 0;
    // The first byte chooses the location (bit 0) and the version (bits 1..4) put in front of the rest,
    // so that every upgrade stage is reached at once; the value 15 passes the input's own first bytes.
    u32 location = data[0] & 1;
    u32 version = (data[0] >> 1) & 0xF;
    std::vector<u8> blob;
    if (version != 0xF) {
        blob.push_back((u8)version);
        blob.push_back(0);
    }
    blob.insert(blob.end(), data + 1, data + size);
    // An exact-size copy, so that a read past the end is found.
    std::vector<u8> exact(blob);
    PrefDataRead(location, (u32)exact.size(), exact.empty() ? nullptr : exact.data());
    TArray<u8> out;
    PrefDataBuild(location, &out);
    PrefDataRead(location, out.Count(), out.Ptr());
    PrefResetFlushTimers();
    return 0;
}
