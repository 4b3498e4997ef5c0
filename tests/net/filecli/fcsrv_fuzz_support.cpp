// What the server side needs of the rest of the program, for its fuzzer: the executive's clock, sockets,
// look-ups and timers, the registry, the archive and the profile as inert stand-ins, and the file client's
// entry points taking what they are given.
#include "base/core/heap.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/os/osreg.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/handle.h"
#include "base/rtl/profile.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "net/filecli/fcapi.h"

#include <arpa/inet.h>

static u32 s_now = 1000;

// Each reading moves the clock 7 ms on, so time passes without waiting. The count carries over
// from one input to the next.
u32 ExeTimeGetMs() {
    return s_now += 7;
}
// The notify procedure is never called, so no connection ever completes or fails.
u32 ExeSocketConnect(u32 *connectId, const ExeAddr &, ExeSocketNotifyProc, unsigned_ptr, const void *, u32,
                     u32, u32) {
    *connectId = 0;
    return 0;
}
void ExeSocketClose(ExeSocketNotifyProc, u32) {}
bool ExeSocketSend(ExeSocket *, const void *, u32) {
    return true;
}
void ExeSocketShutdown(ExeSocket *, bool) {}
void ExeSocketDisconnect(ExeSocket *) {}
// Hands out a nonzero id, but no answer ever arrives through the procedure.
void ExeLookupStart(u32 *cancelId, ExeLookupProc, const wchar *, u32, unsigned_ptr) {
    *cancelId = 1;
}
void ExeLookupCancel(ExeLookupProc, u32) {}
void ExeSleep(u32) {}
// No timer runs, so nothing happens between the calls the fuzzer makes itself.
void ExeTimerCreate(ExeTimerRecord **timer, ExeTimerProc, s32, void *, PropContext *) {
    *timer = nullptr;
}
void ExeTimerDestroy(ExeTimerRecord *, u32) {}
// Only the address counts; two servers that differ in port alone compare equal.
bool ExeAddrEqualIp(const ExeAddr &a, const ExeAddr &b) {
    return a.address == b.address;
}
// The port is stored in network byte order, and these two convert so that callers see host order.
u16 ExeAddrGetPort(const ExeAddr &addr) {
    return ntohs(addr.port);
}
void ExeAddrSetPort(u16 port, ExeAddr *addr) {
    addr->port = htons(port);
}
OsRegKey OsRegOpenKey(OsRegKey, const wchar *, u32) {
    return nullptr;
}
bool OsRegGetDword(OsRegKey, const wchar *, u32 *) {
    return false;
}
void OsRegCloseKey(OsRegKey) {}
bool ExeArchiveHasStream(ExeArchive *, u32, u8) {
    return false;
}
bool ExeArchiveOpenStream(ExeArchive *, u32, u8, u32, ArchiveOpenFile **) {
    return false;
}
const void *ExeArchiveReadStream(ExeArchive *, ArchiveOpenFile *, u32 *bytes) {
    *bytes = 0;
    // A non-null pointer to static storage with a length of 0, which is why the release function
    // has nothing to free.
    return "";
}
void ExeArchiveReleaseData(const void *) {}
void ExeArchiveWriteStream(ExeArchive *, u32, u8, const void *, u32, u32, ArchiveOpenFile **) {}
void ExeArchiveCloseStream(ExeArchive *, ArchiveOpenFile **) {}
HProfile ProfileCreate() {
    return nullptr;
}
void ProfileParseText(HProfile, const wchar *, u32) {}
// Returning the default makes each setting read as if it were absent.
u32 ProfileGetUnsigned(HProfile, const wchar *, const wchar *, u32 def, u32) {
    return def;
}
void ProfileSetUnsigned(HProfile, const wchar *, const wchar *, u32, u32) {}
void ProfileFormatText(HProfile, TArray<wchar> *) {}
void HandleClose(const void *) {}
u32 DnsNameFormat(u32, const wchar *, u32, i32, u32, wchar *dst, u32) {
    dst[0] = 0;
    return 0;
}
u32 ProgramGetId() {
    return 1;
}
void CRandom::Seed(u32 seed) {
    // A state of 0 would stay 0 under multiplication, so a seed of 0 becomes 1.
    m_seed = m_state = seed ? seed : 1;
}
u32 CRandom::Next() {
    m_state = m_state * 48271u % 0x7FFFFFFF;
    return m_state ? m_state : 1;
}

PropContext *FileCliGetContext() {
    return nullptr;
}
void FileCliOnServerChanged(u32, u32, u32) {}
void FileCliOnServerLost() {}
bool FileCliOnFileReceived(u32 fileId, u32, u32, u32, u8 *data) {
    // The receiver owns the data it is handed, so it has to be freed here whichever answer is
    // returned.
    FREE(data);
    // The lowest bit of the file id picks the answer, so the input can drive the caller down both
    // paths.
    return fileId & 1;
}
void FileCliOnFlushReply(u32) {}
PrKey const PR_ROOT_USER = nullptr;
