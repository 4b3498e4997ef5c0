/*
 * Collects reports about a character's presence into one notice per character and type, held in a
 * list until its countdown ends. The setters find or create the notice and fill in one of its
 * names; the regular update counts down, dispatches and frees. The context must be created before
 * a setter is called, which asserts it, while the update simply does nothing without one.
 */
#include "game/ui/game/hud/gmperson.h"

#include "base/core/assert.h"

Person::Context *Person::s_context = nullptr;

namespace {

using Person::Notification;

// Changes only the letters a to z; accented and other letters have to match exactly.
wchar FoldAz(wchar c) {
    return c >= u'a' && c <= u'z' ? (wchar)(c - u'a' + u'A') : c;
}

// Equal names when the case of A to Z is ignored.
bool SameName(const wchar *a, const wchar *b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAz(*a) != FoldAz(*b)) return false;
    // The loop stops at the first terminator, so names are equal only if both end there: "Ann" and
    // "Anna" differ.
    return *a == *b;
}

// Needs a non-null name and stores it with its terminator, so even an empty name gives a count of
// 1.
void SetName(TArray<wchar> *dest, const wchar *name) {
    u32 chars = 0;
    while (name[chars]) ++chars;
    dest->Copy(name, chars + 1);
}

// A match needs the same type as well, so going offline and coming online stay two notices. An
// existing notice keeps its countdown and the first spelling of the name: one created at 0 and
// reported again at 1.5 seconds is still due at 2.
Notification *FindOrCreate(u32 notificationType, const wchar *characterName) {
    ASSERTMSG(Person::s_context, "s_context");
    ASSERTMSG(notificationType < NOTIFICATION_TYPES, "notificationType < NOTIFICATION_TYPES");
    ASSERTMSG(characterName && *characterName, "characterName");
    auto &list = Person::s_context->notifications;
    for (Notification *iterator = list.Head(); iterator; iterator = list.Next(iterator)) {
        ASSERTMSG(iterator->type < NOTIFICATION_TYPES, "iterator->type < NOTIFICATION_TYPES");
        ASSERTMSG(iterator->characterName.Count(), "iterator->characterName.Count()");
        if (iterator->type == notificationType && SameName(iterator->characterName.Ptr(), characterName))
            return iterator;
    }
    Notification *notification = new Notification;
    notification->type = notificationType;
    notification->secondsUntilDispatch = PERSON_DISPATCH_SECONDS;
    SetName(&notification->characterName, characterName);
    list.LinkTail(notification);
    return notification;
}

// A second report of the same kind overwrites the earlier friend name; the guild name in the same
// notice is left alone.
void SetFriend(u32 type, const wchar *friendName, const wchar *characterName) {
    ASSERTMSG(Person::s_context, "Person::s_context");
    ASSERTMSG(friendName, "friendName");
    ASSERTMSG(characterName, "characterName");
    SetName(&FindOrCreate(type, characterName)->friendName, friendName);
}

void SetGuildMember(u32 type, const wchar *guildMemberName, const wchar *characterName) {
    ASSERTMSG(Person::s_context, "Person::s_context");
    ASSERTMSG(guildMemberName, "guildMemberName");
    ASSERTMSG(characterName, "characterName");
    SetName(&FindOrCreate(type, characterName)->guildMemberName, guildMemberName);
}

// Both kinds of notice end here without output: the system shows nothing for them.
void Dispatch(const Notification &notification) {
    ASSERTMSG(notification.type < NOTIFICATION_TYPES, "notification.type < NOTIFICATION_TYPES");
    ASSERTMSG(notification.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
    ASSERTMSG(notification.characterName.Count(), "notification.characterName.Count()");
}

// The loop ends because deleting a notice also takes it off the list, so the head moves on each
// time.
void FreeAll() {
    auto &list = Person::s_context->notifications;
    while (Notification *notification = list.Head()) delete notification;
}

} // namespace

void PersonContextCreate() {
    ASSERTMSG(!Person::s_context, "!Person::s_context");
    Person::s_context = new Person::Context;
}

void PersonContextDestroy() {
    ASSERTMSG(Person::s_context, "Person::s_context");
    // The notices go first, while the list that holds them still exists; pending ones are not
    // dispatched.
    FreeAll();
    delete Person::s_context;
    Person::s_context = nullptr;
}

void PersonContextReset() {
    ASSERTMSG(Person::s_context, "Person::s_context");
    FreeAll();
}

void PersonContextUpdate(f32 elapsedSeconds) {
    if (!Person::s_context) return;
    auto &list = Person::s_context->notifications;
    for (Notification *notification = list.Head(); notification;) {
        // The successor is read before the notice may be deleted, as its link is gone afterwards.
        Notification *next = list.Next(notification);
        notification->secondsUntilDispatch -= elapsedSeconds;
        // With updates of 0.5 seconds a new notice goes 1.5, 1, 0.5, 0 and is dispatched at the
        // fourth.
        if (notification->secondsUntilDispatch <= 0) {
            Dispatch(*notification);
            delete notification;
        }
        notification = next;
    }
}

void PersonSetFriendName(const wchar *friendName, const wchar *characterName) {
    SetFriend(NOTIFICATION_TYPE_OFFLINE, friendName, characterName);
}
void PersonSetFriendNameAlt(const wchar *friendName, const wchar *characterName) {
    SetFriend(NOTIFICATION_TYPE_ONLINE, friendName, characterName);
}
void PersonSetGuildMemberName(const wchar *guildMemberName, const wchar *characterName) {
    SetGuildMember(NOTIFICATION_TYPE_OFFLINE, guildMemberName, characterName);
}
void PersonSetGuildMemberNameAlt(const wchar *guildMemberName, const wchar *characterName) {
    SetGuildMember(NOTIFICATION_TYPE_ONLINE, guildMemberName, characterName);
}
