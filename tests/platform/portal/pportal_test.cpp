// The login-library stand-in's reader of the peer's lines: split at line ends however the bytes arrive,
// bounded for a peer that never ends a line, and delivered as notifications.
#include "platform/portal/pportal.h"
#include "tests/testutil.h"

namespace pportal_test {

namespace {

// Feeds the text in chunks of the given size; returns the lines delivered.
std::vector<std::string> Lines(PortalLineReader &reader, const std::string &text, size_t chunk) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size(); at += chunk)
        reader.Feed(text.data() + at, std::min(chunk, text.size() - at),
                    [&](const std::string &line) { lines.push_back(line); });
    return lines;
}

TEST(PortalLineReaderTest, SplitsAndBoundsLines) {
    const std::string atBound(PORTAL_LINE_MAX, 'a'), overBound(PORTAL_LINE_MAX + 1, 'b');
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
        u64 dropped;
        size_t pending;
    };
    const Case cases[] = {
        {"two lines and a part", "one\ntwo\nthr", {"one", "two"}, 0, 3},
        {"empty lines", "\n\nx\n", {"", "", "x"}, 0, 0},
        {"a line at the bound", atBound + "\nnext\n", {atBound, "next"}, 0, 0},
        {"a line over the bound is dropped to its end", overBound + "\nnext\n", {"next"}, 1, 0},
        {"two long lines in a row", overBound + "\n" + overBound + "\nz\n", {"z"}, 2, 0},
        {"a long line without an end keeps nothing", "x\n" + overBound + overBound, {"x"}, 1, 0},
    };
    for (const Case &c : cases) {
        for (size_t chunk : {(size_t)1, (size_t)7, (size_t)4096, c.text.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            if (chunk == 1 && c.text.size() > 4096) continue;
            PortalLineReader reader;
            EXPECT_EQ(Lines(reader, c.text, chunk), c.lines);
            EXPECT_EQ(reader.DroppedLines(), c.dropped);
            EXPECT_EQ(reader.PendingBytes(), c.pending);
        }
    }
}

// A peer that sends 32 MB without a line end: the reader never holds more than the bound, and the line
// after it arrives.
TEST(PortalLineReaderTest, EndlessLineStaysBounded) {
    PortalLineReader reader;
    std::vector<std::string> lines;
    auto onLine = [&](const std::string &line) { lines.push_back(line); };
    const std::string chunk(4096, 'x');
    size_t most = 0;
    for (u32 k = 0; k < 32 * 256; ++k) {
        reader.Feed(chunk.data(), chunk.size(), onLine);
        most = std::max(most, reader.PendingBytes());
    }
    EXPECT_LE(most, PORTAL_LINE_MAX);
    const std::string tail = "\nNOTIFY\t0\t0\t0\t0\t0\n";
    reader.Feed(tail.data(), tail.size(), onLine);
    EXPECT_EQ(lines, std::vector<std::string>{"NOTIFY\t0\t0\t0\t0\t0"});
    EXPECT_EQ(reader.DroppedLines(), 1u);
}

struct Seen {
    std::vector<u32> codes;
    std::vector<u16> statuses;
    u32 value = 0;
    std::vector<std::u16string> names;
};
Seen *s_seen;

void OnNotify(u32 code, const PortalNotifyRecord *record, u32) {
    s_seen->codes.push_back(code);
    s_seen->statuses.push_back(record->status);
    if (code == PORTAL_NOTIFY_SECONDARY_AUTH) s_seen->value = record->value;
    if (code == PORTAL_NOTIFY_GAME_ACCOUNTS)
        for (u32 k = 0; k < record->list.count; ++k) s_seen->names.push_back(record->list.names[k]);
}

// Whole notification lines reach the registered procedure in order; malformed ones and one over the bound
// are dropped.
TEST(PortalLineReaderTest, DeliversNotifications) {
    Seen seen;
    s_seen = &seen;
    PortalRegisterNotify(OnNotify, 0);
    PortalLineReader reader;
    const std::string text = "NOTIFY\t1\t0\t0\t0\t0\t77\n"
                             "NOTIFY\t4\t0\t0\t0\t0\tfirst\tsecond\n"
                             "HELLO\t1\n"
                             "NOTIFY\t0\t5\n"
                             "NOTIFY\t0\t3\t0\t0\t0\t" +
                             std::string(PORTAL_LINE_MAX, 'x') +
                             "\n"
                             "NOTIFY\t0\t9\t1\t2\t3\n";
    PortalReceive(&reader, text.data(), text.size());
    PortalRegisterNotify(nullptr, 0);
    s_seen = nullptr;
    EXPECT_EQ(seen.codes, (std::vector<u32>{1, 4, 0}));
    EXPECT_EQ(seen.statuses, (std::vector<u16>{0, 0, 9}));
    EXPECT_EQ(seen.value, 77u);
    EXPECT_EQ(seen.names, (std::vector<std::u16string>{u"first", u"second"}));
}

} // namespace

} // namespace pportal_test
