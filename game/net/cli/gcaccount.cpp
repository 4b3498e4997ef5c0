// The account state that the authentication server's replies leave in the client, and its queries.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "net/gamelib/gmterritory.h"

#include <algorithm>
#include <cstring>

namespace {

// The one copy of the account state. The request classes write it through GcAccount(), partly
// while sending and partly when their result is posted, so a getter returns whatever was stored
// last, not what the server would say now.
GcAccountState s_account;

constexpr u32 GC_LANGUAGE_MAX = 10;
constexpr u32 GC_SERVER_TEXT_CHARS = 256;

} // namespace

GcAccountState &GcAccount() {
    return s_account;
}

// Clears what belongs to a single login. The character list, access masks, e-mail and territory
// stay, so a login that sends this reset can still fall back on the first listed character;
// GcLogout clears the list and the masks itself.
void GcAccountResetLogin() {
    s_account.characterName[0] = 0;
    memset(s_account.characterId, 0, sizeof(s_account.characterId));
    s_account.messages.clear();
    s_account.features.clear();
    // Pending together with prefsReceived false makes GcGetAccountPrefs answer with an empty blob
    // and GcSetAccountPrefs refuse an upload.
    s_account.authDataError = NET_PENDING;
    s_account.prefsReceived = false;
    s_account.prefsMissingLogged = false;
    s_account.loginValue = 0;
}

// Each word packs a feature id in its low 16 bits and the value in its high 16: 0x00030005 is
// feature 5 with value 3. count is in words, not bytes. The sort by id is what the binary search
// in GcGetAccountFeature relies on.
void GcAccountSetFeatures(u32 count, const void *pairs) {
    s_account.features.resize(count);
    if (count) memcpy(s_account.features.data(), pairs, count * sizeof(u32));
    std::sort(s_account.features.begin(), s_account.features.end(),
              [](u32 a, u32 b) { return (a & 0xFFFF) < (b & 0xFFFF); });
}

// The pointer goes into a vector, so it holds only until the next character is added or the list
// is cleared. A new entry is zero apart from its name.
GcCharacterInfo *GcAccountFindOrAddCharacter(const wchar *name) {
    for (GcCharacterInfo &info : s_account.characters)
        if (!StrCmp(info.name, name)) return &info;
    GcCharacterInfo info{};
    StrCopy(info.name, name, GC_NAME_CHARS);
    s_account.characters.push_back(info);
    return &s_account.characters.back();
}

// The payload is worked out at the time of the call, so callers change the name or the login state
// first and post afterwards.
void GcPostCharacterChanged() {
    u32 current = GcHasCurrentCharacter() ? 1 : 0;
    GcPostEvent(GC_EVENT_CHARACTER_CHANGED, &current, sizeof(current));
}

bool GcGetCharacter(u32 index, GcCharacterInfo *info) {
    ASSERT(info);
    if (index >= s_account.characters.size()) {
        memset(info, 0, sizeof(*info));
        return false;
    }
    *info = s_account.characters[index];
    return true;
}

u32 GcGetCharacterCount() {
    return (u32)s_account.characters.size();
}

// A null name means the current character. A miss shows only as a zeroed record, since nothing is
// returned. The record is cleared before the search, so name must not point into it.
void GcGetCharacterByName(const wchar *name, GcCharacterInfo *info) {
    ASSERT(info);
    memset(info, 0, sizeof(*info));
    if (!name) name = s_account.characterName;
    for (const GcCharacterInfo &character : s_account.characters) {
        if (!StrCmp(character.name, name)) {
            *info = character;
            return;
        }
    }
}

void GcGetAccountPrefs(std::vector<u8> *data) {
    ASSERTMSG(data, "data");
    // A server that never sent the blob (or a query after the logout) is no fault of the program: the
    // caller gets an empty blob, as for an account without preferences.
    if (s_account.authDataError == NET_PENDING && !s_account.prefsReceived) {
        // Logged once per login; GcAccountResetLogin arms it again.
        if (!s_account.prefsMissingLogged) {
            s_account.prefsMissingLogged = true;
            LogPrintfA(1, "Account preferences asked for before the server sent them");
        }
        data->clear();
        return;
    }
    // Pending at this point means the blob had arrived and a newer one from GcSetAccountPrefs is
    // still on its way. A failed upload is not pending, so the local copy is returned then.
    ASSERTMSG(s_account.authDataError != NET_PENDING, "s_authDataError != NET_PENDING");
    *data = s_account.prefs;
}

u32 GcGetAccountType() {
    return s_account.accountType;
}
u32 GcGetHomeTerritory() {
    return s_account.homeTerritory;
}
i32 GcGetTerritory() {
    return s_account.territory;
}
// The argument is ignored: the mask is held once for the account.
u64 GcGetAccessMask(u32) {
    return s_account.accessMask1;
}
u64 GcGetAccessMask2(u32) {
    return s_account.accessMask2;
}

u32 GcGetAccountFeature(u32 featureId) {
    // The comparison takes a packed pair on the left and a bare id on the right. With only
    // 0x00030005 stored, id 5 gives 3, and id 6 runs to the end and gives 0. A feature stored with
    // value 0 looks the same as a missing one.
    auto it = std::lower_bound(s_account.features.begin(), s_account.features.end(), featureId,
                               [](u32 pair, u32 id) { return (pair & 0xFFFF) < id; });
    if (it == s_account.features.end() || (*it & 0xFFFF) != featureId) return 0;
    return *it >> 16;
}

u32 GcGetPaidRenamesUsed() {
    return s_account.paidRenamesUsed;
}
void GcAddPaidRenameUsed() {
    ++s_account.paidRenamesUsed;
}

void GcGetAccountEmail(wchar *buffer, u32 chars) {
    ASSERTMSG(buffer, "buffer");
    StrCopy(buffer, s_account.email, chars);
}

void GcGetInstallationId(u8 guid[16]) {
    ASSERTMSG(guid, "guid");
    memcpy(guid, GcAuthInstallationId(), 16);
}

// The name alone proves nothing, because GcRequestEnterMap stores one without checking for a
// login.
bool GcHasCurrentCharacter() {
    return s_account.characterName[0] && GcAuthIsLoggedIn();
}

const wchar *GcGetCurrentCharacterName() {
    return s_account.characterName;
}

// While the connection is not ready its state is the result and the value reads as pending;
// otherwise both come from the stored hello reply.
u32 GcGetHelloValue(u32 *value) {
    ASSERT(value);
    u32 connId;
    if (u32 ready = GcAuthConnState(&connId)) {
        *value = NET_PENDING;
        return ready;
    }
    *value = s_account.helloValue;
    return s_account.helloStatus;
}

u32 GcGetFilterFileStatus() {
    return s_account.filterFileStatus;
}
u32 GcGetEmailStatus() {
    return s_account.emailStatus;
}
u32 GcGetLanguage() {
    return s_account.language;
}

// On a miss the record is left untouched, unlike in GcGetCharacter.
bool GcGetMessage(const u8 key[16], GcMessageInfo *info) {
    ASSERTMSG(info, "info");
    for (const GcMessageInfo &message : s_account.messages) {
        if (!memcmp(message.key, key, 16)) {
            *info = message;
            return true;
        }
    }
    return false;
}

u32 GcGetMessageCount() {
    return (u32)s_account.messages.size();
}

void GcGetServerLoad(float *load, u32 *value) {
    *load = s_account.serverLoad;
    *value = s_account.serverLoadValue;
}
void GcSetServerLoad(float load, u32 value) {
    s_account.serverLoad = load;
    s_account.serverLoadValue = value;
}

// GM_TERRITORY_CURRENT must not be stored, since GcRequestEnterMap replaces it with this very
// field.
void GcSetTerritory(i32 territory) {
    if (territory != GM_TERRITORY_CURRENT) s_account.territory = territory;
}

// The choice is kept even without a connection; only the message is skipped then.
void GcSetLanguage(u32 language) {
    if (language > GC_LANGUAGE_MAX || language == s_account.language) return;
    s_account.language = language;
    if (GcAuthConn *conn = GcAuthGetCurrent()) {
        unsigned_ptr words[2] = {22, language};
        GcAuthSend(conn, 2, words);
    }
}

// Dropped silently when the connection is not ready, where GcSendServerText hands the reason back.
void GcSetPlayerStatus(u32 status) {
    u32 connId;
    if (GcAuthConnState(&connId)) return;
    unsigned_ptr words[2] = {14, status};
    GcAuthSend(GcAuthGetCurrent(), 2, words);
}

u32 GcSendServerText(const wchar *text) {
    u32 connId;
    if (u32 ready = GcAuthConnState(&connId)) return ready;
    wchar copy[GC_SERVER_TEXT_CHARS];
    StrCopy(copy, text ? text : u"", GC_SERVER_TEXT_CHARS);
    unsigned_ptr words[2] = {17, (unsigned_ptr)copy};
    GcAuthSend(GcAuthGetCurrent(), 2, words);
    return 0;
}

u32 GcSendLoginAnswer(u8 answer) {
    u32 connId;
    if (u32 ready = GcAuthConnState(&connId)) return ready;
    unsigned_ptr words[2] = {38, answer};
    GcAuthSend(GcAuthGetCurrent(), 2, words);
    return 0;
}

u32 GcAuthReadiness() {
    u32 connId;
    return GcAuthConnState(&connId);
}

// The order matters: marked requests are finished while the connection still stands, then the
// server is told, and the login state is reset before the event is posted so that it reports no
// current character.
void GcLogout() {
    GcCancelRequests(GC_CANCEL_ALL_AND_GAME);
    GcProcessRequests();
    if (GcAuthConn *conn = GcAuthGetCurrent()) {
        unsigned_ptr words[2] = {13, 0};
        GcAuthSend(conn, 2, words);
        GcAuthClearLoggedIn();
    }
    GcAccountResetLogin();
    GcPostCharacterChanged();
    s_account.characters.clear();
    s_account.accessMask1 = s_account.accessMask2 = 0;
}
