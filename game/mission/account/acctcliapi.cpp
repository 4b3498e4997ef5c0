// The account client's context (slot 10), its keyed values and promotions, and its receive handlers.
#include "game/mission/account/acctcliapi.h"

#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliint.h"
#include "game/mission/account/accttemplstore.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

#include <new>

namespace {

// The array holds one entry per key in ascending key order, which the binary search relies on.
struct AccountFeature {
    u32 key;
    u32 total;
    u32 used;
};
// The promotion at index 0 is the active one and its countdown runs; those behind it wait with
// their countdown standing still. Bit i of warnedBits means that the warning at s_warnings[i] is
// settled, either sent or already passed when the promotion was set.
struct AccountPromotion {
    u32 promotionId;
    u32 countdown;    // seconds
    u32 countdownEnd; // TimeGetSeconds
    u32 offerEnd;     // TimeGetSeconds
    u32 warnedBits;
};

struct AccountCliContext {
    TArray<AccountFeature> featureArray{TArray<AccountFeature>(21)};
    TArray<AccountPromotion> promotionList{TArray<AccountPromotion>(12)};
    AccountTemplateStore *templateStore{AccountTemplateStoreCreate()};
    AccountUnlocks unlocks;
};

// Seconds left at which a warning is due. The order must stay descending, since the loops over it
// stop at the first threshold not yet reached.
constexpr u32 s_warnings[ACCOUNT_PROMOTION_WARNINGS] = {2700, 1800, 600, 300, 60, 30};

// The unlocks' flag word has no initializer of its own; it starts at 0 through the zeroed block
// and the value-initialization asked for by the empty parentheses.
void *AccountCliContextCreate() {
    return new (ALLOCZERO(sizeof(AccountCliContext))) AccountCliContext();
}
// The template store is held by a plain pointer, so the destructor would not release it. The
// object was built by placement new, hence the explicit destructor call before the block is freed.
void AccountCliContextDestroy(void *value) {
    auto *ctx = (AccountCliContext *)value;
    AccountTemplateStoreDestroy(ctx->templateStore);
    ctx->~AccountCliContext();
    FREE(ctx);
}
// The constructor of this static object registers the slot's create and destroy procedures during
// static initialization, before main runs.
const struct AccountCliSlotInit {
    AccountCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_ACCOUNT, AccountCliContextDestroy);
    }
} s_slotInit;

// Creates and stores the context when the slot is still empty, so callers never get null from an
// unset slot.
AccountCliContext *Ctx() {
    auto *ctx = (AccountCliContext *)PropGet(PROP_SLOT_ACCOUNT);
    if (!ctx) {
        ctx = (AccountCliContext *)AccountCliContextCreate();
        PropSet(PROP_SLOT_ACCOUNT, ctx);
    }
    return ctx;
}

// Lower bound of the key in the sorted feature array.
u32 FeatureLowerBound(const TArray<AccountFeature> &features, u32 key) {
    // With keys 3, 7, 9, a search for 8 goes from 0..3 to 2..3 and ends at 2, the place where 8
    // belongs; a search for 10 ends at 3, the count. Callers must therefore check the bound before
    // they read the entry.
    u32 lo = 0, hi = features.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (features[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pointer leads into the array and holds only until the next insert or clear.
const AccountFeature *FindFeature(u32 key) {
    const TArray<AccountFeature> &features = Ctx()->featureArray;
    u32 at = FeatureLowerBound(features, key);
    return at < features.Count() && features[at].key == key ? &features[at] : nullptr;
}

i32 FindPromotion(u32 promotionId) {
    const TArray<AccountPromotion> &list = Ctx()->promotionList;
    for (u32 i = 0; i < list.Count(); ++i)
        if (list[i].promotionId == promotionId) return (i32)i;
    return -1;
}

// Seconds left of a promotion: the first one counts to the earlier of its ends; the others show the offer's
// time left (0 when over), at most their countdown.
u32 Remaining(const AccountPromotion &promotion, u32 index, u32 now) {
    if (index == 0) {
        u32 end = promotion.countdownEnd < promotion.offerEnd ? promotion.countdownEnd : promotion.offerEnd;
        // The difference is read as signed so that an end already past gives 0 and not a huge
        // number: end 100 at time 105 is -5.
        return (i32)(end - now) > 0 ? end - now : 0;
    }
    // An offer with 500 seconds left and a countdown of 300 shows 300; with 200 seconds left it
    // shows 200.
    u32 left = (i32)(promotion.offerEnd - now) > 0 ? promotion.offerEnd - now : 0;
    return left < promotion.countdown ? left : promotion.countdown;
}

u32 OnFeature(const void *record, void *) {
    MsRecord r(record);
    u32 key = r.U32(), total = r.U32(), used = r.U32();
    TArray<AccountFeature> &features = Ctx()->featureArray;
    u32 at = FeatureLowerBound(features, key);
    // A new key goes in at its lower bound, which keeps the array sorted; a known key has its
    // numbers overwritten.
    if (at == features.Count() || features[at].key != key) features.Insert(AccountFeature{key, 0, 0}, at);
    features[at].total = total;
    features[at].used = used;
    UiMsgAccountValue msg = {key, total, used};
    FrameBroadcastMessage(UI_MSG_ACCOUNT_UNLOCK_VALUE_SET, &msg, nullptr);
    return 1;
}

u32 OnPromotionRemoved(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    i32 at = FindPromotion(id);
    if (at < 0) return 1;
    TArray<AccountPromotion> &list = Ctx()->promotionList;
    // The order of the list must survive the deletion, because whichever promotion stands at index
    // 0 afterwards is the active one.
    list.DeleteOrdered((u32)at);
    UiMsgPromotionRemoved removed = {id};
    FrameBroadcastMessage(UI_MSG_PROMOTION_REMOVED, &removed, nullptr);
    if (list.Count()) {
        u32 now = TimeGetSeconds();
        AccountPromotion &first = list[0];
        // A waiting promotion's countdown has not been running, so the one now in front gets its
        // full countdown from this moment. The removal is announced before the promotion that is
        // shown next.
        first.countdownEnd = now + first.countdown;
        UiMsgPromotionShown shown = {first.promotionId, first.countdown, first.offerEnd - now,
                                     first.offerEnd};
        FrameBroadcastMessage(UI_MSG_PROMOTION_SHOWN, &shown, nullptr);
    }
    return 1;
}

u32 OnPromotionSet(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), countdown = r.U32(), offerSeconds = r.U32();
    u32 now = TimeGetSeconds();
    TArray<AccountPromotion> &list = Ctx()->promotionList;
    i32 at = FindPromotion(id);
    // A new promotion joins at the end; a known one is rewritten where it stands and keeps its
    // place in the row.
    if (at < 0) at = (i32)list.Add(AccountPromotion{id, 0, 0, 0, 0});
    AccountPromotion &promotion = list[(u32)at];
    promotion.countdown = countdown;
    promotion.countdownEnd = now + countdown;
    promotion.offerEnd = now + offerSeconds;
    promotion.warnedBits = 0;
    u32 remaining;
    if (at == 0) {
        remaining = Remaining(promotion, 0, now);
    } else {
        remaining = (i32)offerSeconds > 0 ? offerSeconds : 0;
        if (remaining > countdown) remaining = countdown;
    }
    // Thresholds already passed are marked without a notice, so a short promotion does not start
    // with stale warnings. With 400 seconds remaining, the bits for 2700, 1800 and 600 are set
    // (value 7) and the next warning is the one at 300.
    for (u32 i = 0; i < ACCOUNT_PROMOTION_WARNINGS && remaining < s_warnings[i]; ++i)
        promotion.warnedBits |= 1u << i;
    if (at == 0) {
        UiMsgPromotionShown shown = {id, remaining, offerSeconds, promotion.offerEnd};
        FrameBroadcastMessage(UI_MSG_PROMOTION_SHOWN, &shown, nullptr);
    }
    return 1;
}

u32 OnPromotionCountdown(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), seconds = r.U32();
    i32 at = FindPromotion(id);
    if (at < 0) return 1;
    u32 now = TimeGetSeconds();
    AccountPromotion &promotion = Ctx()->promotionList[(u32)at];
    // The server can shorten the countdown but not lengthen it. With an end at 1000 and a time of
    // 900, 80 seconds move the end to 980, while 120 seconds are ignored.
    if ((i32)(now + seconds - promotion.countdownEnd) < 0) {
        promotion.countdown = seconds;
        promotion.countdownEnd = now + seconds;
    }
    u32 remaining = Remaining(promotion, (u32)at, now);
    // Each threshold gives one notice. With 250 seconds remaining and the first three bits set,
    // the 300 warning goes out and the loop stops at 60. A jump past several thresholds sends one
    // notice for each, all with the same remaining time.
    for (u32 i = 0; i < ACCOUNT_PROMOTION_WARNINGS; ++i) {
        if (promotion.warnedBits & (1u << i)) continue;
        if (remaining >= s_warnings[i]) break;
        promotion.warnedBits |= 1u << i;
        UiMsgPromotionNotice notice = {id, remaining, 0};
        FrameBroadcastMessage(UI_MSG_NOTICE_LOG, &notice, nullptr);
    }
    return 1;
}

u32 OnForwardText(const void *record, void *) {
    MsRecord r(record);
    UiMsgTextPointer text = {r.Str(122)};
    FrameBroadcastMessage(UI_MSG_AGENT_SEQ_C4, &text, nullptr);
    return 1;
}

// The flag and skill handlers live with the unlocks but arrive through this table; the PvP
// handlers have a table of their own.
AccountCliRecvProcs MakeRecv() {
    AccountCliRecvProcs procs = g_accountCliRecvSeam.Defaults();
    procs.msg0x0f = OnFeature;
    procs.msg0x13 = OnPromotionRemoved;
    procs.msg0x14 = OnPromotionSet;
    procs.msg0x15 = OnPromotionCountdown;
    procs.msg0x16 = OnForwardText;
    procs.msg0x10 = AccountCliOnFlagCleared;
    procs.msg0x12 = AccountCliOnSkillLocked;
    procs.msg0x17 = AccountCliOnFlagSet;
    procs.msg0x18 = AccountCliOnFlagsReplaced;
    procs.msg0x1c = AccountCliOnSkillUnlocked;
    procs.msg0x1d = AccountCliOnSkillsReplaced;
    return procs;
}
// Built during static initialization, so the seam's defaults must already be in place by then.
const AccountCliRecvProcs s_recv = MakeRecv();

} // namespace

AccountTemplateStore *AccountCliGetTemplateStore() {
    return Ctx()->templateStore;
}

AccountUnlocks *AccountCliGetUnlocks() {
    return &Ctx()->unlocks;
}

void AccountCliRegister() {
    g_accountCliRecvSeam.Register(&s_recv);
    AccountCliUnlockRegister();
}

u32 AccountCliFeatureGetCount(u32 key) {
    const AccountFeature *feature = FindFeature(key);
    return feature ? feature->total : 0;
}

// An entry with used at or above total gives 0, which keeps the unsigned subtraction from
// wrapping: total 5 and used 2 give 3, used 6 gives 0.
u32 AccountCliFeatureGetUnused(u32 key) {
    const AccountFeature *feature = FindFeature(key);
    return feature && feature->used < feature->total ? feature->total - feature->used : 0;
}

// Without promotions the answer is ACCOUNT_PROMOTIONS, so callers must compare with that and not
// with 0.
u32 AccountCliPromotionGetActive() {
    const TArray<AccountPromotion> &list = Ctx()->promotionList;
    return list.Count() ? list[0].promotionId : ACCOUNT_PROMOTIONS;
}

void AccountCliOnConnect() {}

// The unlocks and the template store stay in the context over a disconnect.
void AccountCliOnDisconnect() {
    AccountCliContext *ctx = Ctx();
    ctx->featureArray.Clear();
    ctx->promotionList.Clear();
}
