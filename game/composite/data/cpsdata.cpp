/*
 * Loads the composite data file from the archive and recovers when that fails. CompositeDataLoad
 * passes the locked bytes to the table parser; on failure, Fail logs, remembers the id and
 * requests the file. CompositeDataPoll, called repeatedly, retries once the archive holds it.
 */
#include "game/composite/data/cpsdata.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "net/filecli/fcapi.h"

namespace {

constexpr u32 FILE_ID_MAX_PATH = 4;

u32 s_waitingFileId; // the file asked for after a failed load, 0 when none
void RequestFromFileClient(u32 fileId) {
    if (!FileCliGetContext()) return; // no file client (tools, tests): the next start asks
    FileCliRequest(&fileId, 1, 2);
}
CompositeDataRequestProc s_request = RequestFromFileClient;

void Fail(const char *what, u32 fileId) {
    LogPrintfA(2, "Composite data file %#x %s: composites show their placeholder until it arrives", fileId, what);
    // CompositeDataPoll waits on this id, so it is set before the request goes out.
    s_waitingFileId = fileId;
    s_request(fileId);
}

} // namespace

bool CompositeDataLoad(u32 fileId) {
    // The old tables go first, so a failed load leaves them empty, not outdated.
    CompositeDataClear();
    s_waitingFileId = 0;
    u32 code = 0;
    HFile file = FileOpenInArchive(nullptr, fileId, 0, FILE_OPEN_READ, &code);
    if (!file) {
        Fail("is missing", fileId);
        return false;
    }
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    ASSERTMSG(data, "data");
    const u32 error = CompositeDataLoadBytes((const u8 *)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    if (error) {
        // The next request downloads it again.
        ArchiveDeleteFile(nullptr, fileId);
        ArchiveSetAutoCommit(nullptr, true);
        Fail("is corrupt and was deleted", fileId);
        return false;
    }
    return true;
}

bool CompositeDataPoll() {
    if (CompositeDataIsLoaded()) return true;
    // The stream check keeps an absent file from being logged and requested again on every poll. A
    // download that proves corrupt goes through Fail again and is waited for anew.
    if (!s_waitingFileId || !ArchiveHasStream(nullptr, s_waitingFileId, 0)) return false;
    return CompositeDataLoad(s_waitingFileId);
}

void CompositeDataSetRequestProc(CompositeDataRequestProc proc) {
    s_request = proc ? proc : RequestFromFileClient;
}

void CompositeDataMakePath(u32 fileId, wchar *path, u32 pathLength) {
    ASSERTMSG(fileId, "fileId");
    ASSERTMSG(!(fileId & FILE_ID_RESERVED_BIT), "!(fileId & FILE_ID_RESERVED_BIT)");
    ASSERTMSG(pathLength >= FILE_ID_MAX_PATH, "pathLength >= FILE_ID_MAX_PATH");
    MakeArchiveFilePath(fileId, path);
}
