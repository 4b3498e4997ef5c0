// Items lying in the world (agents of the item definition) and the timed assignments of items to an owner,
// on the server-synchronised agent clock.
#include "base/core/heap.h"
#include "engine/agent/agapi.h"
#include "game/item/cli/itcliint.h"
#include "game/seam/avseam.h"

#include <new>

using namespace ItemClient;

namespace ItemClient {

// A timer with a list of events ordered by due time; the agent timer fires for the first.
class ItemTimer : public AgentTimer {
public:
    struct Event {
        u32 due;
        // The key ItemTimerCancel searches by; assignments pass 0.
        unsigned_ptr object;
        u32 value;
    };
    ~ItemTimer() override = default;
    void Fire() override;
    virtual void OnEvent(unsigned_ptr object, u32 value) = 0;
    // Called for an event removed before it was due. Assignments keep this empty default, so
    // whoever cancels one must clear the item's state and view itself.
    virtual void OnCancel(unsigned_ptr, u32) {}

    TArray<Event> m_list{8};
};

class ItemAssignTimer : public ItemTimer {
public:
    explicit ItemAssignTimer(u32 itemId) : m_itemId(itemId) {}
    void OnEvent(unsigned_ptr object, u32 value) override;

    u32 m_itemId;
    // Kept so that an agent created while the assignment runs can still be shown with its owner.
    u32 m_owner = 0;
};

} // namespace ItemClient

namespace {

// Ties an agent to its item. It is allocated in ItemAgentCreate, handed to the agent layer as the
// notification parameter, and freed on the destroyed notification or by ItemAgentLinksFree.
struct ItemAgentLink {
    u32 agentId;
    u32 itemId;
};

// Call after the first event has changed. With no events left the timer leaves the queue, but only
// if m_queue says it is in one.
void Reschedule(ItemTimer *timer) {
    if (timer->m_list.Count())
        AgentTimerSet(timer, timer->m_list[0].due);
    else if (timer->m_queue)
        AgentPriqRemoveAt(timer->m_queue, timer->m_heapIndex);
}

void ItemTimerAddEvent(ItemTimer *timer, unsigned_ptr object, u32 delayMs, u32 value) {
    // No event is stored for a delay of 0. OnEvent may free the timer, as ItemAssignTimer's does,
    // so neither this function nor its caller may touch the timer afterwards.
    if (!delayMs) {
        timer->OnEvent(object, value);
        return;
    }
    // The sum may wrap, and the signed difference below still orders it: an entry due at
    // 0xFFFFFF00 against a new one at 0x100 gives -512, so the old one stays first. This holds
    // while due times lie less than 2^31 ms apart.
    const u32 due = AgentGetTime() + delayMs;
    u32 at = 0;
    // Due times compare on the clock's circle.
    while (at < timer->m_list.Count() && (i32)(timer->m_list[at].due - due) < 0) ++at;
    timer->m_list.Insert({due, object, value}, at);
    // The agent timer tracks the first event alone. At clock 1000, with events due at 3000 and
    // 5000, a delay of 3000 inserts 4000 at index 1 and leaves the timer as it is.
    if (at == 0) AgentTimerSet(timer, due);
}

// Removes the first event with this object and no further ones; without a match nothing happens.
void ItemTimerCancel(ItemTimer *timer, unsigned_ptr object) {
    for (u32 i = 0; i < timer->m_list.Count(); ++i) {
        if (timer->m_list[i].object != object) continue;
        const ItemTimer::Event event = timer->m_list[i];
        timer->m_list.DeleteOrdered(i);
        if (i == 0) Reschedule(timer);
        timer->OnCancel(event.object, event.value);
        return;
    }
}

// Cancels what is left, takes the timer out of the context's map and frees it. The cast relies on
// the timer being an ItemAssignTimer, and m_itemId has to be read before the destructor runs.
void ItemTimerDestroy(ItemTimer *timer) {
    while (timer->m_list.Count()) {
        const ItemTimer::Event event = timer->m_list[0];
        timer->m_list.DeleteOrdered(0);
        timer->OnCancel(event.object, event.value);
    }
    auto *assign = static_cast<ItemAssignTimer *>(timer);
    ItemCliGetContext()->assignTimers.erase(assign->m_itemId);
    timer->~ItemTimer(); // the agent timer's destructor leaves the queue
    FREE(timer);
}

ItemAssignTimer *FindTimer(u32 itemId) {
    auto &timers = ItemCliGetContext()->assignTimers;
    auto it = timers.find(itemId);
    return it == timers.end() ? nullptr : static_cast<ItemAssignTimer *>(it->second);
}

void ItemAgentNotify(const AgentNotification *note) {
    auto *link = (ItemAgentLink *)note->object;
    switch (note->type) {
    case AGENT_NOTIFY_CREATED: {
        link->agentId = note->agent;
        // If the item is missing, the agent gets no view, but its link stays until the agent is
        // destroyed.
        CItem *item = ItemGet(link->itemId, "item agent");
        if (!item) return;
        item->m_agentId = note->agent;
        g_gameAvSeam.Get()->avItemViewCreate(note->agent, item->m_id);
        if (item->IsAssigned()) {
            if (ItemAssignTimer *timer = FindTimer(item->m_id))
                g_gameAvSeam.Get()->avItemViewSetOwner(note->agent, timer->m_owner);
            else
                ItemCliLogFault("assigned item %u has no timer", item->m_id);
        }
        return;
    }
    case AGENT_NOTIFY_DESTROYED: {
        // The item may have been given another agent since, and that newer id must not be cleared.
        if (CItem *item = ItemGet(link->itemId, "item agent"); item && item->m_agentId == note->agent)
            item->m_agentId = 0;
        g_gameAvSeam.Get()->avItemViewDrop(note->agent);
        ItemCliGetContext()->agentLinks.erase(link);
        FREE(link);
        return;
    }
    default: return;
    }
}

// The definition value is the item id. The agent id stays 0 until the created notification fills
// it in, and a nonzero reserved value is logged without stopping the creation.
void ItemAgentCreate(u32, u32 defValue, u32 reserved, AgentNotifyFunc *func, void **param, float *, u32 *) {
    if (reserved) ItemCliLogFault("item agent with reserved value %u", reserved);
    auto *link = (ItemAgentLink *)ALLOC(sizeof(ItemAgentLink));
    *link = {0, defValue};
    ItemCliGetContext()->agentLinks[link] = true;
    *func = ItemAgentNotify;
    *param = link;
}

} // namespace

void ItemTimer::Fire() {
    // The event is copied out and the queue brought up to date first, because OnEvent may destroy
    // this timer; nothing may use it after that call.
    const Event event = m_list[0];
    m_list.DeleteOrdered(0);
    Reschedule(this);
    OnEvent(event.object, event.value);
}

void ItemAssignTimer::OnEvent(unsigned_ptr object, u32) {
    const u32 itemId = m_itemId;
    CItem *item = ItemFind(itemId);
    // The fault is logged both when the item is gone and when it exists but is no longer marked
    // assigned.
    if (item && item->IsAssigned()) {
        if (item->m_agentId) g_gameAvSeam.Get()->avItemViewSetOwner(item->m_agentId, 0);
        item->m_state &= ~ITEM_STATE_ASSIGNED;
    } else {
        ItemCliLogFault("assignment of item %u ran out without the item", itemId);
    }
    ItemTimerCancel(this, object);
    // Frees this object, so it has to come last.
    ItemTimerDestroy(this);
}

void ItemAgentRegister() {
    AgentRegisterDef(TN_AGENTDEF_ITEM, ItemAgentCreate);
}

// One timer per item is reused while it lives; this function sets neither the item's assigned bit
// nor the owner in its view.
void ItemAssign(u32 delayMs, u32 owner, u32 itemId) {
    auto &timers = ItemCliGetContext()->assignTimers;
    ItemAssignTimer *timer = FindTimer(itemId);
    if (!timer) {
        timer = new (ALLOC(sizeof(ItemAssignTimer))) ItemAssignTimer(itemId);
        timers[itemId] = timer;
    }
    ItemTimerAddEvent(timer, 0, delayMs, 0);
    if (delayMs) timer->m_owner = owner; // a delay of 0 ended it at once
}

// Ends an assignment before its time. Destroying the timer does not run OnEvent, so the view's
// owner and the state bit are cleared here, even if no timer was found.
void ItemUnassign(u32 itemId) {
    CItem *item = ItemGet(itemId, "unassign");
    if (!item || !item->IsAssigned()) return;
    if (ItemAssignTimer *timer = FindTimer(itemId)) ItemTimerDestroy(timer);
    if (item->m_agentId) g_gameAvSeam.Get()->avItemViewSetOwner(item->m_agentId, 0);
    item->m_state &= ~ITEM_STATE_ASSIGNED;
}

// Links of agents that go with the agent context, without notifications.
void ItemAgentLinksFree(ItemCliContext *ctx) {
    for (auto &[link, live] : ctx->agentLinks) FREE(link);
    ctx->agentLinks.clear();
}

// The loop ends because ItemTimerDestroy erases the entry, but it does so in the current context's
// map, so ctx must be the current record.
void ItemTimersDestroyAll(ItemCliContext *ctx) {
    while (!ctx->assignTimers.empty()) ItemTimerDestroy(ctx->assignTimers.begin()->second);
}

// Returns 0 if the agent is not an item. The definition is checked before the cast, since only
// agents of this definition carry an ItemAgentLink.
u32 ItemCliGetAgentItem(u32 agentId) {
    u32 def = 0;
    void *object = nullptr;
    if (!AgentGetDef(agentId, &def, &object) || def != TN_AGENTDEF_ITEM || !object) return 0;
    return ((const ItemAgentLink *)object)->itemId;
}
