// The chat filter's sources: the built-in filter, the user's file followed while the program runs, and the
// authentication server's lists read once.
#include "game/world/chat/ctfilter.h"

#include "base/core/assert.h"
#include "base/os/install/install.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/time.h"
#include "game/net/cli/gcapi.h"
#include "net/const/constfilterchat.h"

namespace {

constexpr u32 CHECK_INTERVAL_MS = 1000;
constexpr u32 SERVER_TEXT_FILE = 10;
constexpr u32 PATH_CHARS = 260;

struct FilterState {
    ChatFilterList userCensor, userSuppress, serverCensor, serverSuppress;
    bool userLoaded = false;
    u32 userCheckedMs = 0;
    u64 userFileTime = 0;
    bool serverLoaded = false;
};

FilterState &State() {
    static FilterState s_state;
    return s_state;
}

// Looks at the user's file once a second and reloads both user lists when it is newer than what was loaded
// (or nothing was). A missing file keeps the lists.
void CheckUserFile(FilterState &state) {
    const u32 now = TimeGetMs();
    if (state.userLoaded && now - state.userCheckedMs < CHECK_INTERVAL_MS) return;
    state.userCheckedMs = now;
    wchar path[PATH_CHARS];
    InGetUserDataPath(path, PATH_CHARS);
    PathCombine(path, path, u"ChatFilter.ini", PATH_CHARS);
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return;
    const u64 time = FileGetTime(file);
    HandleClose(file);
    if (state.userLoaded && time <= state.userFileTime) return;
    state.userFileTime = time;
    state.userCensor.Clear();
    state.userSuppress.Clear();
    ChatFilterLoadLists(path, &state.userCensor, &state.userSuppress, false);
    ChatFilterListClose(&state.userCensor);
    ChatFilterListClose(&state.userSuppress);
    state.userLoaded = true;
}

// Suppress list first; the censor list only when the text was not suppressed.
void ApplyPair(wchar *text, const ChatFilterList &censor, const ChatFilterList &suppress) {
    if (!ChatFilterMatchList(text, suppress.Ptr(), false)) ChatFilterMatchList(text, censor.Ptr(), true);
}

} // namespace

bool ChatFilterLoadLists(const wchar *path, ChatFilterList *censor, ChatFilterList *suppress,
                         bool logFailure) {
    HProfile profile = ProfileCreate();
    const bool read = ProfileAddFile(profile, path);
    if (read)
        ChatFilterListsFromProfile(profile, censor, suppress);
    else if (logFailure)
        LogPrintf(1, u"Failed to load message of the day file.");
    HandleClose(profile);
    return read;
}

void ChatFilterApply(wchar *text, u32 level) {
    ASSERT(text);
    FilterState &state = State();
    ChatFilterBuiltIn(text, level);
    CheckUserFile(state);
    if (state.userLoaded) ApplyPair(text, state.userCensor, state.userSuppress);
    if (level == 0) return;
    if (!state.serverLoaded) {
        if (GcGetFilterFileStatus() != 0) return; // not delivered yet: the next call tries again
        wchar path[3];
        MakeArchiveFilePath(SERVER_TEXT_FILE, path);
        ChatFilterLoadLists(path, &state.serverCensor, &state.serverSuppress, true);
        ChatFilterListClose(&state.serverCensor);
        ChatFilterListClose(&state.serverSuppress);
        state.serverLoaded = true;
    }
    ApplyPair(text, state.serverCensor, state.serverSuppress);
}

void ChatFilterReset() {
    State() = FilterState();
}
