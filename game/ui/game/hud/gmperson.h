// Presence notices: what the game view learns when a friend or a guild member comes online or goes
// offline. The same character can be reported by the friend list and by the guild roster under names of
// their own within a short time; the context merges the reports per character and kind for two seconds,
// then dispatches the merged notice and frees it.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

enum : u32 {
    NOTIFICATION_TYPE_OFFLINE = 0,
    NOTIFICATION_TYPE_ONLINE = 1,
    NOTIFICATION_TYPES = 2,
};
constexpr f32 PERSON_DISPATCH_SECONDS = 2.0f;

namespace Person {

struct Notification {
    TLink link;
    u32 type;
    f32 secondsUntilDispatch;
    TArray<wchar> characterName; // never empty; each name with its terminator
    TArray<wchar> friendName;
    TArray<wchar> guildMemberName;
};
struct Context {
    TListDeclare<Notification, offsetof(Notification, link)> notifications; // in the order of creation
};
extern Context *s_context;

} // namespace Person

void PersonContextCreate();
void PersonContextDestroy();
// Frees every pending notice without dispatching it.
void PersonContextReset();
// Each pending notice counts the elapsed seconds down; those due are dispatched and freed.
void PersonContextUpdate(f32 elapsedSeconds);

// A friend went offline (type 0) or came online (Alt, type 1) under a character name.
void PersonSetFriendName(const wchar *friendName, const wchar *characterName);
void PersonSetFriendNameAlt(const wchar *friendName, const wchar *characterName);
// The same for a guild member.
void PersonSetGuildMemberName(const wchar *guildMemberName, const wchar *characterName);
void PersonSetGuildMemberNameAlt(const wchar *guildMemberName, const wchar *characterName);
