// Key layer: the key focus frame, single-key and any-key registrations, the winner of each press, the
// releases that follow their presses, characters, input-method messages, the remap table of the user's key
// bindings and the modal stack that confines keys to the topmost modal frame.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"

#include <cstring>

namespace {

// Marks an any-key registration. As the key argument of FrameKeyBetter it lies outside 32 to 43,
// so the FRAME_KEY_SPECIFIC rule is never applied to characters.
constexpr u32 ANY_KEY = (u32)-1;

// The registrations of one key code, in registration order.
struct KeyList {
    u32 key; // first word: the hash key
    THashLink link;
    TListDeclare<FrameKeyRegistration, offsetof(FrameKeyRegistration, keyLink)> list;
};
// A key that is down, with the deliveries of its press.
struct PressedKey {
    // The code as pressed. Each dispatch holds the code that was delivered, which differs when the
    // remap table chose the target.
    u32 key;
    THashLink link;
    TListDeclare<FrameKeyDispatch, offsetof(FrameKeyDispatch, pressLink)> list;
};

THashDeclare<KeyList, HashKeyU32, offsetof(KeyList, link)> s_keyLists;
// Uses the same keyLink as the per-key lists, so a registration sits either here or in one
// KeyList, not in both.
TListDeclare<FrameKeyRegistration, offsetof(FrameKeyRegistration, keyLink)> s_anyKeyList;
THashDeclare<PressedKey, HashKeyU32, offsetof(PressedKey, link)> s_pressed;
FrameRecord *s_focus;
// Topmost modal frame last. Entry i pairs with entry i of s_modalSaved, so both arrays must grow
// and shrink together.
TArray<FrameRecord *> s_modalStack;
TArray<FrameRecord *> s_modalSaved; // the key focus when each modal frame came
// Indexed by the pressed key; the value is the key whose registrations it also reaches.
u32 s_remapTable[FRAME_KEY_COUNT];
u32 s_imeState;

void RemapIdentity() {
    for (u32 k = 0; k < FRAME_KEY_COUNT; ++k) s_remapTable[k] = k;
}
// Fills the table during static initialization. Without it the zeroed table would map each key to
// key 0 until a reset or a new table.
[[maybe_unused]] const bool s_remapInit = (RemapIdentity(), true);

u32 IdOf(const FrameRecord *frame) {
    return frame ? frame->m_msg.m_id : 0;
}

// Message handlers may destroy frames, so callers take the id before sending and test it here
// afterwards. The pointer is only compared, not read, so it may already dangle.
bool Alive(u32 id, const FrameRecord *frame) {
    return id && FrameIdIsValid(id) && FrameFromId(id) == frame;
}

bool FrameKeyIsEligible(const FrameRecord *frame) {
    if (!frame) return false;
    if (!FrameStateIsVisible(frame) || !FrameStateIsEnabledInTree(frame)) return false;
    // The focus frame passes before the modal test, so it keeps receiving keys even when it lies
    // outside the topmost modal frame.
    if (frame == s_focus) return true;
    if (!s_modalStack.Count()) return true;
    return FrameRelationContains(s_modalStack[s_modalStack.Count() - 1], frame);
}

// Whether the candidate replaces the best for the key (-1 for characters).
bool FrameKeyBetter(const FrameRecord *best, u32 bestFlags, const FrameRecord *cand, u32 candFlags, u32 key) {
    // An ineligible candidate never wins, and an ineligible or null best loses to any eligible
    // candidate. The rules below therefore only rank two eligible frames.
    if (!FrameKeyIsEligible(cand)) return false;
    if (!FrameKeyIsEligible(best)) return true;
    u32 d = bestFlags ^ candFlags;
    // For keys 32 to 43 this rule comes before priority and focus. FrameKeyOnDown starts with the
    // focus at flags 0, so a registration made by FrameKeyRegister takes such a key from it.
    if (key >= 32 && key <= 43 && (d & FRAME_KEY_SPECIFIC)) return (candFlags & FRAME_KEY_SPECIFIC) != 0;
    if (d & FRAME_KEY_PRIORITY) return (candFlags & FRAME_KEY_PRIORITY) != 0;
    // With equal priority the focus keeps the key, so a plain registration of another frame cannot
    // take it. The order matters: best is tested first so that the focus does not replace itself.
    if (best == s_focus) return false;
    if (cand == s_focus) return true;
    // A registration that names its exact modifiers beats one that accepts any.
    if (d & FRAME_KEY_IGNORE_MODIFIERS) return !(candFlags & FRAME_KEY_IGNORE_MODIFIERS);
    // The higher draw index wins; on a tie the earlier registration stays.
    return FrameMouseDrawIndex(cand) > FrameMouseDrawIndex(best);
}

// Scans the list of key but ranks with ruleKey, the key really pressed. In a remapped lookup the
// 32 to 43 rule thus still follows the pressed key.
FrameKeyRegistration *FrameKeyFindRegistration(u32 key, u32 modifiers, u32 ruleKey) {
    KeyList *keyList = s_keyLists.Find(key);
    if (!keyList) return nullptr;
    FrameKeyRegistration *best = nullptr;
    for (FrameKeyRegistration *reg = keyList->list.Head(); reg; reg = keyList->list.Next(reg)) {
        ASSERTMSG(reg->key == key, "regNode->key == key");
        if (!(reg->flags & FRAME_KEY_IGNORE_MODIFIERS)) {
            // Modifiers must match exactly: a registration with only FRAME_KEY_CTRL does not match
            // while shift is also held. Keys 0, 1 and 2 add their own modifier, so a plain
            // registration of key 1 matches a press that arrives with FRAME_MODIFIER_CTRL.
            u32 required = 0;
            if ((reg->flags & FRAME_KEY_ALT) || key == 0) required |= FRAME_MODIFIER_ALT;
            if ((reg->flags & FRAME_KEY_CTRL) || key == 1) required |= FRAME_MODIFIER_CTRL;
            if ((reg->flags & FRAME_KEY_SHIFT) || key == 2) required |= FRAME_MODIFIER_SHIFT;
            if (modifiers != required) continue;
        }
        if (FrameKeyBetter(best ? best->frame : nullptr, best ? best->flags : 0, reg->frame, reg->flags,
                           ruleKey))
            best = reg;
    }
    return best;
}

void DeleteRegistration(FrameKeyRegistration *reg) {
    delete reg; // both links leave their lists
}

// Creates the list on first use. It stays in the table when its last registration goes and is
// freed by FrameKeyReset.
KeyList *ListOfKey(u32 key) {
    KeyList *keyList = s_keyLists.Find(key);
    if (!keyList) {
        keyList = NEW(KeyList);
        keyList->key = key;
        s_keyLists.Add(keyList, HashKeyU32::Hash(key));
    }
    return keyList;
}

void SendKey(FrameRecord *frame, u32 msgId, u32 key, u32 flags, u32 modifiers) {
    FrameKeyMsg msg{key, flags, modifiers};
    FrameMsgSend(frame, msgId, &msg, nullptr);
}

// Releases the frame's held keys: each record goes and the frame gets KEY_UP {key, 0, 0}.
void FrameKeyRelease(FrameRecord *frame) {
    u32 id = IdOf(frame);
    // The head is read afresh on each pass and the record is deleted before the send, because the
    // handler may change the list or destroy the frame. The PressedKey stays, so the later
    // physical release finds no dispatch for this frame and sends no second KEY_UP.
    while (FrameKeyDispatch *d = frame->m_keys.m_dispatchList.Head()) {
        ASSERTMSG(d->frame == frame, "node->frame == frame");
        u32 key = d->key;
        delete d;
        SendKey(frame, FRAME_MSG_KEY_UP, key, 0, 0);
        if (!Alive(id, frame)) return;
    }
}

void FrameKeyDeleteRegistrations(FrameRecord *frame) {
    while (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head()) DeleteRegistration(reg);
}

void FrameKeyOnCreate(FrameRecord *frame) {
    if (!(frame->m_styles & FRAME_STYLE_MODAL)) return;
    s_modalStack.Add(frame);
    // The focus must be saved before the call below clears it, since FrameKeyOnDestroy gives it
    // back from here.
    s_modalSaved.Add(s_focus);
    FrameKeySetFocus(nullptr);
}

void FrameKeyOnDestroy(FrameRecord *frame) {
    if (frame->m_styles & FRAME_STYLE_MODAL) {
        ASSERTMSG(s_modalStack.Count(), "s_modalStack.Count()");
        u32 index = (u32)-1;
        // Searches from the top down. The test reads i before the decrement, so index 0 is visited
        // and the unsigned counter ends the loop there.
        for (u32 i = s_modalStack.Count(); i--;) {
            if (s_modalStack[i] == frame) {
                index = i;
                break;
            }
        }
        ASSERTMSG(index != (unsigned)-1, "index != (unsigned)-1");
        FrameRecord *saved = s_modalSaved[index];
        FrameKeySetFocus(saved);
        // A saved frame that cannot take the focus leaves it with nobody rather than with the dying frame.
        if (s_focus == frame) FrameKeySetFocus(nullptr);
        s_modalStack.DeleteOrdered(index);
        s_modalSaved.DeleteOrdered(index);
    } else if (frame == s_focus) {
        FrameKeySetFocus(nullptr);
    }
    // Other modal frames may have saved this frame as their focus. Clearing those entries keeps a
    // later restore from using a dead pointer; it then restores no focus.
    for (u32 i = 0; i < s_modalSaved.Count(); ++i) {
        if (s_modalSaved[i] == frame) s_modalSaved[i] = nullptr;
    }
    FrameKeyDeleteRegistrations(frame);
    FrameKeyRelease(frame);
    ASSERTMSG(frame != s_focus, "Frame::FromKey(this)!= s_focus");
    ASSERTMSG(!frame->m_keys.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERTMSG(!frame->m_keys.m_registerList.Head(), "!m_registerList.Head()");
}

void FrameKeyOnState(FrameRecord *frame, u32 newState, u32 changed) {
    // Tests the focus and not the changed frame, since hiding one frame can hide a focus elsewhere
    // in its tree.
    if (FrameStateVisibilityChanged(newState, changed) && s_focus && !FrameStateIsVisible(s_focus))
        FrameKeySetFocus(nullptr);
    // Acts only when the disabled bit has just been set, so that the frame is not left with keys
    // it believes are held.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED)) FrameKeyRelease(frame);
}

const FrameKeyProcs s_keyProcs{FrameKeyOnState, FrameKeyOnDestroy, FrameKeyOnCreate};

// Entry check of the id-based calls: a zero or stale id is reported and yields null, on which the
// callers do nothing.
FrameRecord *ApiFrame(u32 id) {
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

} // namespace

void FrameKeyRegisterHooks() {
    g_frameKeySeam.Register(&s_keyProcs);
}

// Frames must have dropped their registrations first, as the asserts demand. Held keys and the
// focus are discarded without any KEY_UP or focus message.
void FrameKeyReset() {
    while (PressedKey *p = s_pressed.Head()) {
        p->list.DeleteAll();
        delete p;
    }
    while (KeyList *k = s_keyLists.Head()) {
        ASSERT(!k->list.Head());
        delete k;
    }
    ASSERT(!s_anyKeyList.Head());
    s_focus = nullptr;
    s_modalStack.Clear();
    s_modalSaved.Clear();
    RemapIdentity();
    s_imeState = 0;
}

FrameRecord *FrameKeyGetFocus() {
    return s_focus;
}

// Takes the focus from the old frame, then gives it to the new one, each with a state change
// followed by a message. A request for an invisible frame leaves the present focus as it is.
void FrameKeySetFocus(FrameRecord *frame) {
    if (frame == s_focus) return;
    if (frame && !FrameStateIsVisible(frame)) return;
    u32 frameId = IdOf(frame);
    if (FrameRecord *old = s_focus) {
        // Cleared before the old frame is told, so its handlers see no focus and may set another
        // one.
        s_focus = nullptr;
        u32 oldId = IdOf(old);
        FrameStateChange(old, 0, FRAME_STATE_KEY_FOCUS, 0);
        if (Alive(oldId, old)) FrameMsgSend(old, FRAME_MSG_KEY_FOCUS, (void *)(unsigned_ptr)0, nullptr);
    }
    // If a handler has already moved the focus elsewhere, that choice stands. The new frame may
    // also have been destroyed during the notifications.
    if (s_focus || !frame || !Alive(frameId, frame)) return;
    s_focus = frame;
    FrameStateChange(frame, FRAME_STATE_KEY_FOCUS, 0, 0);
    if (Alive(frameId, frame)) FrameMsgSend(frame, FRAME_MSG_KEY_FOCUS, (void *)(unsigned_ptr)1, nullptr);
}

void FrameKeyOnDown(u32 key, u32 flags, u32 modifiers) {
    // The mouse layer is asked first. A key it takes is not recorded as pressed, so its release is
    // ignored too.
    if (FrameMouseOnEscape(key)) return;
    PressedKey *pressed = nullptr;
    // Zero flags mean a first press, which is recorded even if no frame takes it. A second one
    // before the release is dropped; nonzero flags are treated as repeats and create no record.
    if (!flags) {
        if (s_pressed.Find(key)) return;
        pressed = NEW(PressedKey);
        pressed->key = key;
        s_pressed.Add(pressed, HashKeyU32::Hash(key));
    }
    FrameRecord *target = s_focus;
    u32 targetFlags = 0, delivered = key;
    if (FrameKeyRegistration *reg = FrameKeyFindRegistration(key, modifiers, key)) {
        if (FrameKeyBetter(target, targetFlags, reg->frame, reg->flags, key))
            target = reg->frame, targetFlags = reg->flags;
    }
    // The pressed key is looked up first, then its binding, and the bound registration must beat
    // the winner so far. If the table maps 65 to 70, a registration of 70 can win a press of 65,
    // and its frame receives 70. Keys beyond the table map to themselves.
    u32 key2 = key < FRAME_KEY_COUNT ? s_remapTable[key] : key;
    if (key2 != key) {
        if (FrameKeyRegistration *reg = FrameKeyFindRegistration(key2, modifiers, key)) {
            if (FrameKeyBetter(target, targetFlags, reg->frame, reg->flags, key)) {
                target = reg->frame;
                targetFlags = reg->flags;
                delivered = key2;
            }
        }
    }
    // The focus frame gets the key as pressed, even if it won through a remapped registration.
    if (target == s_focus) delivered = key;
    if (!target) return;
    // Repeats go to the focus, or to a registration that asked for them with FRAME_KEY_REPEAT.
    if (flags && target != s_focus && !(targetFlags & FRAME_KEY_REPEAT)) return;
    if (pressed) {
        // Linked under both the key and the frame before the send, so whichever ends first, the
        // press or the frame, finds the record. It keeps the delivered code, so a later change of
        // the remap table cannot alter the release.
        FrameKeyDispatch *d = NEW(FrameKeyDispatch){delivered, targetFlags, target, {}, {}};
        pressed->list.LinkTail(d);
        target->m_keys.m_dispatchList.LinkTail(d);
    }
    SendKey(target, FRAME_MSG_KEY_DOWN, delivered, flags, modifiers);
}

// Sends the release to the frame that got the press, with the code it was given then, wherever the
// focus is now. A key without a recorded press is ignored.
void FrameKeyOnUp(u32 key, u32 flags, u32 modifiers) {
    PressedKey *pressed = s_pressed.Find(key);
    if (!pressed) return;
    while (FrameKeyDispatch *d = pressed->list.Head()) {
        FrameRecord *frame = d->frame;
        u32 delivered = d->key;
        // Deleted before the send, so that a handler that destroys or disables the frame does not
        // release the same key twice.
        delete d;
        SendKey(frame, FRAME_MSG_KEY_UP, delivered, flags, modifiers);
    }
    delete pressed;
}

// The any-key registrations take characters first; true when one consumed it.
bool FrameKeyRouteChar(const FrameCharMsg &msg) {
    FrameKeyRegistration *best = nullptr;
    for (FrameKeyRegistration *reg = s_anyKeyList.Head(); reg; reg = s_anyKeyList.Next(reg)) {
        ASSERTMSG(reg->key == ANY_KEY, "regNode->key == (unsigned)-1");
        if (FrameKeyBetter(best ? best->frame : nullptr, best ? best->flags : 0, reg->frame, reg->flags,
                           ANY_KEY))
            best = reg;
    }
    if (!best) return false;
    FrameCharMsg copy = msg;
    // A repeat the winner did not ask for is not sent, yet the function still returns true, so it
    // does not fall through to the focus.
    if (!msg.flags || (best->flags & FRAME_KEY_REPEAT))
        FrameMsgSend(best->frame, FRAME_MSG_CHAR, &copy, nullptr);
    return true;
}

void FrameKeyOnChar(const FrameCharMsg &msg) {
    if (FrameKeyRouteChar(msg)) return;
    FrameCharMsg copy = msg;
    // A character whose key press went to another frame is dropped.
    if (FrameKeyIsEligible(s_focus) && s_focus->m_keys.m_dispatchList.Head())
        FrameMsgSend(s_focus, FRAME_MSG_CHAR, &copy, nullptr);
}

// Goes straight to the focus, past the any-key registrations and the held-key test of
// FrameKeyOnChar.
void FrameKeyOnImeChar(const FrameCharMsg &msg) {
    FrameCharMsg copy = msg;
    FrameKeySendIme(FRAME_MSG_CHAR, &copy);
}

bool FrameKeySendIme(u32 msgId, void *data) {
    if (!FrameKeyIsEligible(s_focus)) return false;
    FrameMsgSend(s_focus, msgId, data, nullptr);
    return true;
}

void FrameKeyOnImeState(u32 kind, u32 value) {
    // Stored before the send, so a handler that asks for the state gets the new value, and it is
    // kept even when no frame can take the message.
    s_imeState = value;
    FrameImeStateMsg msg{kind, value};
    FrameKeySendIme(FRAME_MSG_IME_STATE, &msg);
}

u32 FrameKeyGetImeState() {
    return s_imeState;
}

// Frame API.
void FrameKeyRegister(FrameRecord *frame, u32 key, u32 flags) {
    KeyList *keyList = ListOfKey(key);
    for (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head(); reg;
         reg = frame->m_keys.m_registerList.Next(reg)) {
        if (reg->key != key) continue;
        // Nothing to add if the same flags are already registered, or if an existing registration
        // of this key accepts any modifiers. FRAME_KEY_SPECIFIC is included because it is added to
        // each stored entry below.
        if (reg->flags == (flags | FRAME_KEY_SPECIFIC) || (reg->flags & FRAME_KEY_IGNORE_MODIFIERS)) return;
    }
    // The new registration covers every modifier combination, so the frame's narrower ones for
    // this key are removed. One for key 70 with FRAME_KEY_CTRL, for example, is replaced. The next
    // pointer is read before the delete frees the node.
    if (flags & FRAME_KEY_IGNORE_MODIFIERS) {
        for (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head(); reg;) {
            FrameKeyRegistration *next = frame->m_keys.m_registerList.Next(reg);
            if (reg->key == key) DeleteRegistration(reg);
            reg = next;
        }
    }
    FrameKeyRegistration *reg = NEW(FrameKeyRegistration){key, flags | FRAME_KEY_SPECIFIC, frame, {}, {}};
    frame->m_keys.m_registerList.LinkTail(reg);
    keyList->list.LinkTail(reg);
}

void FrameRegisterKey(u32 frameId, u32 key, u32 flags) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameKeyRegister(frame, key, flags);
}

// Flags must equal those given at registration, apart from the added FRAME_KEY_SPECIFIC: passing 0
// does not remove an entry made with FRAME_KEY_CTRL.
void FrameKeyUnregister(FrameRecord *frame, u32 key, u32 flags) {
    for (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head(); reg;) {
        FrameKeyRegistration *next = frame->m_keys.m_registerList.Next(reg);
        if (reg->key == key && (reg->flags & ~FRAME_KEY_SPECIFIC) == flags) DeleteRegistration(reg);
        reg = next;
    }
}

void FrameUnregisterKey(u32 frameId, u32 key, u32 flags) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameKeyUnregister(frame, key, flags);
}

// Replaces the frame's earlier any-key registration, so the new flags take effect and the entry
// moves to the end of the list.
void FrameKeyRegisterAny(FrameRecord *frame, u32 flags) {
    for (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head(); reg;) {
        FrameKeyRegistration *next = frame->m_keys.m_registerList.Next(reg);
        if (reg->key == ANY_KEY) DeleteRegistration(reg);
        reg = next;
    }
    FrameKeyRegistration *reg = NEW(FrameKeyRegistration){ANY_KEY, flags, frame, {}, {}};
    frame->m_keys.m_registerList.LinkTail(reg);
    s_anyKeyList.LinkTail(reg);
}

void FrameRegisterAnyKey(u32 frameId, u32 flags) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameKeyRegisterAny(frame, flags);
}

void FrameUnregisterAnyKey(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    for (FrameKeyRegistration *reg = frame->m_keys.m_registerList.Head(); reg;
         reg = frame->m_keys.m_registerList.Next(reg)) {
        if (reg->key == ANY_KEY) {
            DeleteRegistration(reg);
            // Must leave here: the loop step would read the deleted node.
            return;
        }
    }
}

void FrameUnregisterKeys(u32 frameId) {
    // Includes the any-key registration, which shares the frame's list. Keys already held keep
    // their dispatches and still get their KEY_UP.
    if (FrameRecord *frame = ApiFrame(frameId)) FrameKeyDeleteRegistrations(frame);
}

void FrameSetKeyFocus(u32 frameId) {
    // Zero is a valid request to clear the focus, so it is handled before ApiFrame, which would
    // report it.
    if (!frameId) {
        FrameKeySetFocus(nullptr);
        return;
    }
    if (FrameRecord *frame = ApiFrame(frameId)) FrameKeySetFocus(frame);
}

u32 FrameGetKeyFocus() {
    return IdOf(s_focus);
}

void FrameKeyGetRemapTable(u32 count, u32 *table) {
    if (!CHECKMSG_REPORT(count == FRAME_KEY_COUNT, "count == arrsize(s_remapTable)")) return;
    memcpy(table, s_remapTable, sizeof(s_remapTable));
}

void FrameKeySetRemapTable(u32 count, const u32 *table) {
    if (!CHECKMSG_REPORT(count == FRAME_KEY_COUNT, "count == arrsize(s_remapTable)")) return;
    memcpy(s_remapTable, table, sizeof(s_remapTable));
    // Sent after the copy, so handlers that read the table see the new bindings.
    FrameMsgBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

// Lists the pressed keys bound to key, one per call; start with *enumIndex at 0. If entries 5 and
// 9 both hold 9, the calls give 5 with index 6, then 9 with index 10, then false with *osKey left
// unchanged.
bool FrameKeyEnumOsKeys(u32 key, u32 *enumIndex, u32 *osKey) {
    if (!CHECKMSG_REPORT(enumIndex, "enumIndex") || !CHECKMSG_REPORT(osKey, "osKey")) return false;
    for (u32 i = *enumIndex; i < FRAME_KEY_COUNT; ++i) {
        if (s_remapTable[i] == key) {
            *osKey = i;
            *enumIndex = i + 1;
            return true;
        }
    }
    *enumIndex = FRAME_KEY_COUNT;
    return false;
}

bool FrameIsKeyDown(u32 key) {
    if (!CHECKMSG_REPORT(key < FRAME_KEY_COUNT, "key < KEYS")) return false;
    return EventIsKeyDown(key) != 0;
}

bool FrameIsKeyDownAsync(u32 key) {
    if (!CHECKMSG_REPORT(key < FRAME_KEY_COUNT, "key < KEYS")) return false;
    return EventIsKeyToggled(key) != 0;
}
