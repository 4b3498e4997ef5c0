// libFuzzer target for the login-library stand-in's reader of the peer's lines. The first input byte picks
// a chunk size; the rest is fed in chunks and checked against a plain model (split at
// every '\n', drop what is longer than the bound, keep the unfinished tail); every line is delivered as the
// reader thread delivers it, to a procedure that reads every field of the record it gets.
#include "platform/portal/pportal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

u32 s_sink;

void OnNotify(u32 code, const PortalNotifyRecord *record, u32) {
    s_sink += code + record->status + record->details[0] + record->details[1] + record->details[2];
    if (code == PORTAL_NOTIFY_GAME_ACCOUNTS) {
        for (u32 k = 0; k < record->list.count; ++k)
            for (const wchar *c = record->list.names[k]; *c; ++c) s_sink += *c;
    } else if (code == PORTAL_NOTIFY_GAME_TOKEN) {
        for (u8 b : record->token) s_sink += b;
    } else {
        s_sink += record->value;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    static bool registered = (PortalRegisterNotify(OnNotify, 0), true);
    (void)registered;
    size_t chunk = 1 + data[0] % 64;
    // Short inputs reach the bound: the byte 0xFF stands for a quarter of it (its first eight times).
    std::string text;
    u32 longRuns = 0;
    for (size_t k = 1; k < size; ++k) {
        if (data[k] == 0xFF && longRuns++ < 8) {
            text.append(PORTAL_LINE_MAX / 4, 'x');
            chunk = 4096 + data[0];
        } else {
            text += (char)data[k];
        }
    }

    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end - start <= PORTAL_LINE_MAX) expected.push_back(text.substr(start, end - start));
    size_t tail = text.size() - start <= PORTAL_LINE_MAX ? text.size() - start : 0;

    PortalLineReader reader;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size(); at += chunk)
        reader.Feed(text.data() + at, std::min(chunk, text.size() - at),
                    [&](const std::string &line) { lines.push_back(line); });
    if (lines != expected || reader.PendingBytes() != tail || reader.PendingBytes() > PORTAL_LINE_MAX)
        abort();

    PortalLineReader delivering;
    PortalReceive(&delivering, text.data(), text.size());
    return 0;
}
