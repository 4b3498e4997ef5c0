// Random streams of character actions and effects into the character views: each input is a list of
// operations (queue an action of any code the API makes, report an effect or a data change, let frames and
// timers pass, flush, remove and make characters again) on a few agents, run on a fresh view. The queues
// must neither crash nor lose track: a flush leaves a record with nothing queued, and once every record is
// flushed no action is left in the global sequence.
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/avtest.h"

#include "engine/event/eventtest.h"

#include <cstdlib>

namespace {

const u32 IDS[] = {1, 2, 3, 0};

u32 Id(u8 byte) {
    return IDS[byte % (sizeof(IDS) / sizeof(IDS[0]))];
}

u32 s_callbacks = 0;
void Counted() {
    ++s_callbacks;
}

void CheckFlushed(u32 id) {
    AvChar *c = id ? AvCharFind(id) : nullptr;
    if (!c) return;
    c->FlushPending();
    if (c->m_actionQueue.Head() || c->m_actionSidelineQueue.Head() || c->m_triggerList.Head()) std::abort();
}

void Run(const u8 *data, size_t size) {
    for (size_t i = 0; i + 2 < size; i += 3) {
        const u8 op = data[i];
        const u32 id = Id(data[i + 1]);
        const u8 arg = data[i + 2];
        const u32 other = Id(arg);
        const f32 amount = -(f32)(arg % 64) / 64.0f;
        switch (op % 34) {
        case 0: AvCreateChar(id, 0x20000000u | (arg & 3)); break;
        case 1: AvRemoveChar(id); break;
        case 2: AvQueueCharHit(id); break;
        case 3: AvQueueCharEndWait(id); break;
        case 4: AvQueueCharAttackStop(id); break;
        case 5: AvQueueCharAttack(id, other, arg); break;
        case 6: AvQueueCharEmote(id, 0x30000000u + arg, arg & 3, arg >> 4); break;
        case 7: AvQueueCharSkillHit(id); break;
        case 8: AvQueueCharSkillEndWait(id); break;
        case 9: AvQueueCharSkillActivate(id, arg, other); break;
        case 10: AvQueueCharSkillLaunch(id); break;
        case 11: AvQueueCharSkillInterrupt(id); break;
        case 12: AvQueueCharSkillFinish(id); break;
        case 13: AvQueueCharCast(id, arg, other); break;
        case 14: AvQueueCharPickUp(id, arg); break;
        case 15: AvQueueCharNextActivation(id, (f32)arg / 16.0f); break;
        case 16: AvArmCharPending(id); break;
        case 17: AvDamageChar(id, other, amount, arg, arg & 2); break;
        case 18: AvChangeCharStat(id, other, arg & 1, amount * (arg & 4 ? -1.0f : 1.0f), 0, arg & 1); break;
        case 19: AvSetCharStatValue(id, arg & 1, (f32)arg / 200.0f, (f32)(arg % 7) / 10.0f - 0.3f); break;
        case 20: AvSetCharStatMaximum(id, arg & 1, arg * 10u); break;
        case 21: AvSetCharStatAppliedRate(id, arg & 1, (f32)(arg % 5) / 10.0f - 0.2f); break;
        case 22: AvSetCharStatus(id, arg & 1 ? AV_CHAR_STATUS_DEAD : (u32)arg << 8); break;
        case 23: AvSetCharStatusNow(id, arg & 1 ? AV_CHAR_STATUS_DEAD : 0); break;
        case 24: AvKnockDownChar(id, (f32)arg / 32.0f); break;
        case 25: AvSetCharLevelQueued(id, arg); break;
        case 26: AvSetCharComboState(id, arg & 3); break;
        case 27: AvShowCharNumber(id, (i32)arg - 128); break;
        case 28: AvUpdate((f32)(arg + 1) / 64.0f); break;
        case 29: AvTriggerUpdate((f32)arg / 16.0f); break;
        case 30: CheckFlushed(id); break;
        case 31: AvRunAfterActions(Counted); break;
        case 32: AvSetCharAttackSpeed(id, (f32)(arg + 1) / 32.0f, 1.0f); break;
        case 33: AvChangeCharEnergy(id, 0, amount); break;
        }
    }
    for (u32 id : IDS) CheckFlushed(id);
    if (AvCharGlobalSequenceCount() != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static avtest::AvFixture *fixture = [] {
        // The fuzzer pumps nothing: no event idle procedure outlives it.
        EventTestSetManualPump(true);
        auto *f = new avtest::AvFixture();
        f->Start();
        // The character records of this module (without a graphics device they have no model).
        g_avRecordSeam.Register(&AvCharRecordProcs());
        g_avModuleSeam.Register(&AvCharModuleProcs());
        // The view, the frame system and the context go before the executive's own exit checks run, and
        // before the recorders they still report to (made first, so destroyed after).
        agtest::Notes();
        avtest::Messages();
        atexit([] {
            fixture->Stop();
            g_avModuleSeam.Register(nullptr);
        });
        for (u32 id : {1u, 2u, 3u}) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
        return f;
    }();
    s_callbacks = 0;
    Run(data, size);
    // A fresh view for the next input: what a map change does.
    AvShutdown();
    AvInitialize();
    for (u32 id : {1u, 2u, 3u})
        if (!AgentExists(id)) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
    return 0;
}
