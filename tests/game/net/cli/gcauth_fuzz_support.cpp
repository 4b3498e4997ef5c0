// What the account client's fuzzers (the authentication and the game command channel) put in place of
// the modules around the channels: no event context, no archive, no connection manager (it reports
// "unreachable" once the connection is gone and connects nothing), a fixed machine, an empty key block, so
// that the key record carries the connection's key itself, and a fixed block for the encrypted credentials.
#include "base/compress/cmpapi.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/osreg.h"
#include "base/os/ossysinfo.h"
#include "base/os/osutil.h"
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "game/net/cli/gcint.h"
#include "net/msg/msgutil.h"
#include "net/services/lumenetencrypt.h"

#include <cstring>

int EventPost(EventContext *, u32, u32, const void *, u32) {
    return 1;
}
void EventTimerAdd(float, EventHandlerFn, u32) {}
void EventTimerRemove(EventHandlerFn, u32) {}
HFile FileOpenById(u32, u32, u32 *error) {
    if (error) *error = 2;
    return nullptr;
}
HFile FileOpenInArchive(HArchive, u32, u8, u32, u32 *error) {
    if (error) *error = 2;
    return nullptr;
}
const void *FileLockData(HFile, u32 *bytes) {
    *bytes = 0;
    return "";
}
void FileUnlockData(HFile, const void *) {}
void FileWrite(HFile, const void *, u32) {}
bool ArchiveDeleteFile(HArchive, u32) {
    return true;
}
bool CmpDecompress(void *output, u32 outputBytes, const void *compressed, u32 compressedBytes, const void *,
                   u32) {
    if (outputBytes != compressedBytes) return false;
    memcpy(output, compressed, outputBytes);
    return true;
}
void OsGetSystemInfo(OsSystemInfo *info) {
    memset(info, 0, sizeof(*info));
    info->version = OS_SYSINFO_VERSION;
    info->size = sizeof(*info);
}
void OsGetUserName(u32 chars, wchar *out) {
    if (chars) out[0] = 0;
}
void OsGetComputerName(u32 chars, wchar *out) {
    if (chars) out[0] = 0;
}
int OsCreateGuid(u8 guid[16]) {
    memset(guid, 7, 16);
    return 1;
}
u64 OsTimeFromDayMinute(u32 packed) {
    return packed;
}
OsRegKey OsRegOpenKey(OsRegKey, const wchar *, u32) {
    return OsRegKey{};
}
void OsRegCloseKey(OsRegKey) {}
void OsRegGetString(OsRegKey, const wchar *, u32 chars, wchar *string) {
    if (chars) string[0] = 0;
}
const void *MsgGetKeyParams(u32 *bytes) {
    *bytes = 0;
    return nullptr;
}

// The connection manager: nothing to connect; without a current connection the server is unreachable.
bool GcConnStart(u32, const ExeAddr &) {
    return false;
}
void GcConnRestart(u32) {}
u32 GcConnState() {
    return 58;
}
void GcConnShutdownProtocol(u32) {}
void GcConnConnectGame(const ExeAddr &, const void *, u32) {}
void GcConnGetRemembered(ExeAddr *address) {
    *address = ExeAddr{};
}
void GcConnSetRemembered(const ExeAddr &) {}
PrKey const PR_ROOT_USER = nullptr;
// The login library: nothing to cancel.
void GcPortalCancelLogin() {}
// The credential encryption: a fixed block of the key's size. The real one (a 2048-bit modular power) took
// over a third of each input's time while nothing the server sends reaches it; the network tests check it.
u32 LoginEncryptCredentials(u32 dstBytes, void *dst, const wchar *, const wchar *) {
    memset(dst, 0x5A, dstBytes < LOGIN_KEY_BYTES ? dstBytes : LOGIN_KEY_BYTES);
    return LOGIN_KEY_BYTES;
}
