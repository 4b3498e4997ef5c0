// Inside the party client: the context record of slot 19 and the party records, for the party messages and
// the party search that share the context.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "game/party/cli/pycliparty.h"

struct PartyKeyedMember {
    u32 key; // agent or player id
    u32 row;
};

struct PartyCliParty {
    u32 partyId;
    TArray<PartyPlayer> players{21};
    TArray<PartyHenchman> henchmen{4};
    TArray<PartyHero> heroes{10};
    TArray<u32> minions{64};
    TArray<PartyMember> members{21};
    TArray<PartyKeyedMember> membersByAgent{32};
    TArray<PartyKeyedMember> membersByPlayer{32};
    u32 partyValue = 0;
    u32 membersDirty = 0;
    TLink link; // in invitesReceived or invitesSent
};

struct PartyCliState {
    TArray<PartyCliBattle *> battles{64};
    u32 flags = 0;
    u32 partyMode = 0;
    TList<PartyCliParty> invitesReceived;
    u32 invitesReceivedCount = 0;
    TList<PartyCliParty> invitesSent;
    u32 invitesSentCount = 0;
    u32 m_membershipLockRefCount = 0;
    TArray<PartyCliParty *> partyTable{64};
    PartyCliParty *m_partyBuilding = nullptr;
    PartyCliParty *m_partyClient = nullptr;
    u32 missionState = 0;
    CPool partyPool;
    TArray<u32> targetCallOrder{64};
};

struct PartySearchState {
    u32 ownSearchId = 0;
    CBitArray outgoingRequests; // bit n: the own entry asked entry n
    CBitArray incomingRequests; // bit n: entry n asked the own entry
    TArray<PartySearchEntry *> entries{64};
};

struct PartyCliContext {
    u32 formationReceived = 0;
    PartyCliState client;
    PartySearchState search;
    TArray<u32> formationValues{64};
    struct Triple {
        u32 a, b, c;
    };
    TArray<Triple> formationTriples{21};
};

PartyCliContext *PartyCliGetContext();
// The party a party id names (0: the own party), or null.
PartyCliParty *PartyCliFind(u32 partyId);
// The party of a table slot, made empty from the pool when the slot is empty (the table grows with null
// slots); null for id 0 and for an id at or above the table limit.
PartyCliParty *PartyCliPartyCreate(u32 partyId);

// The party search's handlers (pyclisearch.cpp), its reset and freeing, and the channel's send.
u32 PartyCliSearchOnRequest(const void *record, void *userParam);
u32 PartyCliSearchOnRequestEnded(const void *record, void *userParam);
u32 PartyCliSearchOnEntry(const void *record, void *userParam);
u32 PartyCliSearchOnStarted(const void *record, void *userParam);
u32 PartyCliSearchOnRemoved(const void *record, void *userParam);
u32 PartyCliSearchOnValues(const void *record, void *userParam);
u32 PartyCliSearchOnType(const void *record, void *userParam);
void PartyCliSearchFreeEntries(PartySearchState *search);
class MsRecordWriter;
void PartyCliSendRecord(const MsRecordWriter &record);
