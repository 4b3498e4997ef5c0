// The party search: the outpost's advertised parties by search id, the own party's entry and the join
// requests between the own entry and the others, filled by the party channel and asked by the search window.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/party/cli/pycliint.h"

namespace {

PartySearchState &S() {
    return PartyCliGetContext()->search;
}

// Null both for an id past the table and for an empty slot, so one check covers both.
PartySearchEntry *Entry(u32 searchId) {
    const TArray<PartySearchEntry *> &entries = S().entries;
    return searchId < entries.Count() ? entries[searchId] : nullptr;
}

// Bit 37 is bit 5 of word 1. A bit past the array counts as clear already, so the array is not
// grown for it.
void ClearBit(CBitArray &bits, u32 bit) {
    if (bit / 32 < bits.Count()) bits[bit / 32] &= ~(1u << (bit % 32));
}

// An own id of 0 means there is no own entry, so id 0 must not match it.
bool IsOwn(u32 searchId) {
    return searchId && searchId == S().ownSearchId;
}

void BroadcastValue(u32 msgId, u32 value) {
    UiMsgValue msg = {value};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

void BroadcastEntry(u32 msgId, const PartySearchEntry *entry, u32 mask) {
    UiMsgPartySearchEntry msg = {entry, mask};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

// An update or removal past the end of the entries is out of order on the server's side.
bool PastTheEntries(u32 msgId, u32 searchId) {
    if (searchId < S().entries.Count()) return false;
    LogPrintfA(2, "Party search message %u: search id %u past the entries", msgId, searchId);
    return true;
}

} // namespace

// The record says that entry a asks entry b. If a is the own entry, b's bit is set in the outgoing
// set; if b is the own entry, a's bit is set in the incoming set. Requests between two other
// entries are ignored, and so is a request naming an entry not held here.
u32 PartyCliSearchOnRequest(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32();
    if (!Entry(a) || !Entry(b)) return 1;
    PartySearchState &search = S();
    if (IsOwn(a)) {
        search.outgoingRequests.SetBit(b);
        BroadcastValue(UI_MSG_PARTY_SEARCH_REQUEST_SENT, b);
    } else if (IsOwn(b)) {
        search.incomingRequests.SetBit(a);
        BroadcastValue(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, a);
    }
    return 1;
}

// Mirrors PartyCliSearchOnRequest. Both directions send the same message, which names the other
// entry and not the direction.
u32 PartyCliSearchOnRequestEnded(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32();
    if (!Entry(a) || !Entry(b)) return 1;
    PartySearchState &search = S();
    if (IsOwn(a)) {
        ClearBit(search.outgoingRequests, b);
        BroadcastValue(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, b);
    } else if (IsOwn(b)) {
        ClearBit(search.incomingRequests, a);
        BroadcastValue(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, a);
    }
    return 1;
}

// Adds an entry or overwrites the one with the same id. The fields are read in the order of the
// record, which differs from the order of the struct, so these reads must not be rearranged.
u32 PartyCliSearchOnEntry(const void *record, void *) {
    MsRecord r(record);
    PartySearchEntry fields = {};
    fields.searchId = r.U32();
    fields.district = r.U32();
    fields.districtLanguage = r.U32();
    fields.value5 = r.U32();
    fields.value6 = r.U32();
    fields.searchType = r.U32();
    fields.value2 = r.U32();
    StrCopy(fields.message, r.Str(PARTY_SEARCH_MESSAGE_CHARS), PARTY_SEARCH_MESSAGE_CHARS);
    StrCopy(fields.name, r.Str(PARTY_SEARCH_NAME_CHARS), PARTY_SEARCH_NAME_CHARS);
    fields.level = r.U32();
    fields.primaryProfession = r.U32();
    fields.secondaryProfession = r.U32();
    fields.sortValue = r.U32();
    TArray<PartySearchEntry *> &entries = S().entries;
    if (fields.searchId >= entries.Count()) {
        u32 old = entries.Count();
        entries.SetCount(fields.searchId + 1);
        // The slots between the old end and the new id must be null, because Entry and
        // PartyCliSearchGetNext take null as no entry. Going from 4 slots to id 9 zeroes slots 4
        // to 9.
        entries.ZeroRange(old, fields.searchId + 1 - old);
    }
    // The reference is taken after the growth, which could move the array.
    PartySearchEntry *&slot = entries[fields.searchId];
    // Remembered before the slot is filled, since it decides which message goes out. An existing
    // entry keeps its allocation, so pointers handed out earlier see the new fields.
    const bool fresh = !slot;
    if (fresh) slot = (PartySearchEntry *)ALLOC(sizeof(PartySearchEntry));
    *slot = fields;
    if (fresh)
        BroadcastEntry(UI_MSG_PARTY_SEARCH_ADDED, slot, 0);
    else
        BroadcastEntry(UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, slot, 0);
    return 1;
}

// The request bits were relative to the previous own entry, so both sets are emptied before the
// new id is announced.
u32 PartyCliSearchOnStarted(const void *record, void *) {
    PartySearchState &search = S();
    search.ownSearchId = MsRecord(record).U32();
    search.outgoingRequests.Clear();
    search.incomingRequests.Clear();
    BroadcastValue(UI_MSG_PARTY_SEARCH_STARTED, search.ownSearchId);
    return 1;
}

u32 PartyCliSearchOnRemoved(const void *record, void *) {
    u32 searchId = MsRecord(record).U32();
    if (PastTheEntries(478, searchId)) return 1;
    PartySearchState &search = S();
    PartySearchEntry *&slot = search.entries[searchId];
    if (!slot) {
        LogPrintfA(2, "Party search message 478: no entry %u", searchId);
        return 1;
    }
    // The entry's requests end with it. The bits are cleared so that a later entry reusing this id
    // does not appear to have a request, and one message is sent even if both bits were set.
    if (search.outgoingRequests.TestBit(searchId) || search.incomingRequests.TestBit(searchId)) {
        ClearBit(search.outgoingRequests, searchId);
        ClearBit(search.incomingRequests, searchId);
        BroadcastValue(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, searchId);
    }
    // Freed and cleared before the broadcast, so a handler that looks the id up finds nothing.
    FREE(slot);
    slot = nullptr;
    BroadcastValue(UI_MSG_PARTY_SEARCH_ENTRY_REMOVED, searchId);
    return 1;
}

u32 PartyCliSearchOnValues(const void *record, void *) {
    MsRecord r(record);
    u32 searchId = r.U32(), value5 = r.U32(), value6 = r.U32();
    if (PastTheEntries(479, searchId)) return 1;
    PartySearchEntry *entry = Entry(searchId);
    if (!entry) return 1;
    entry->value5 = value5;
    entry->value6 = value6;
    // Mask 1 stands for value5 and value6. It is sent even when both values are the same as
    // before.
    BroadcastEntry(UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, entry, 1);
    return 1;
}

// Reports only what changed: mask 4 for the type, 2 for value2, 6 for both. When neither differs
// no message is sent.
u32 PartyCliSearchOnType(const void *record, void *) {
    MsRecord r(record);
    u32 searchId = r.U32(), type = r.U32(), value = r.U32();
    if (PastTheEntries(480, searchId)) return 1;
    PartySearchEntry *entry = Entry(searchId);
    if (!entry) return 1;
    u32 mask = 0;
    if (entry->searchType != type) {
        entry->searchType = type;
        mask |= 4;
    }
    if (entry->value2 != value) {
        entry->value2 = value;
        mask |= 2;
    }
    if (mask) BroadcastEntry(UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, entry, mask);
    return 1;
}

// Works on the state passed in and not through S(), because the context's destruction calls it and
// S() could create a new context in the middle of that.
void PartyCliSearchFreeEntries(PartySearchState *search) {
    for (u32 i = 0; i < search->entries.Count(); ++i) FREE(search->entries[i]);
    search->entries.Clear();
}

u32 PartyCliSearchGetOwnId() {
    return S().ownSearchId;
}

const PartySearchEntry *PartyCliSearchGetParty(u32 searchId) {
    return Entry(searchId);
}

const PartySearchEntry *PartyCliSearchGetNext(u32 *cursor) {
    const TArray<PartySearchEntry *> &entries = S().entries;
    for (u32 i = *cursor; i < entries.Count(); ++i) {
        if (entries[i]) {
            *cursor = i + 1;
            return entries[i];
        }
    }
    *cursor = entries.Count();
    return nullptr;
}

bool PartyCliSearchHasIncoming(u32 searchId) {
    return S().incomingRequests.TestBit(searchId);
}

bool PartyCliSearchHasOutgoing(u32 searchId) {
    return S().outgoingRequests.TestBit(searchId);
}

void PartyCliSearchRequest(u32 searchId) {
    if (Entry(searchId)) PartyCliSendRecord(MsRecordWriter(170).U32(searchId));
}

void PartyCliSearchCancelRequest(u32 searchId) {
    if (Entry(searchId)) PartyCliSendRecord(MsRecordWriter(171).U32(searchId));
}

// Only the low byte is sent: 0x1FF goes out as 0xFF.
void PartyCliSearchSendOwnValue(u32 value) {
    if (S().ownSearchId) PartyCliSendRecord(MsRecordWriter(172).U32(value & 0xFF));
}

void PartyCliSearchSendText(u32 value, const wchar *text, u32 searchId) {
    if (!PartyCliIsLeader()) return;
    PartyCliSendRecord(MsRecordWriter(168)
                           .U32(value & 0xFF)
                           .Str(PARTY_SEARCH_MESSAGE_CHARS, text)
                           .U32(Entry(searchId) ? searchId : 0));
}

void PartyCliSearchSendLeaderRequest() {
    if (PartyCliIsLeader()) PartyCliSendRecord(MsRecordWriter(169));
}
