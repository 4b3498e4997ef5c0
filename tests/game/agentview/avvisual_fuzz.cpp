// Hostile streams into what the agent view shows: character actions and effects with any words the wire
// could carry (skills and items past their tables, floats that are not numbers, infinite or huge, times of
// any sign), gadget operations, knock-downs, streaks and projectiles, with frames and timers passing in
// between; items made, dropped, reserved and picked up, gadgets' queued launches, mannequins and flags.
// Nothing may crash or assert on outside values, and a flush must leave no work behind.
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avstreak.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/avtest.h"

#include "engine/event/eventtest.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns a fuzzer's bytes into a sequence of calls on the agent view. Run takes an operation byte
// and an id byte, then whatever operands that operation reads through Reader, so one input is a
// small program whose steps act on the state left by earlier ones. CheckFlushed and the closing
// sequence count abort when work survives a flush. The entry point builds one fixture for the
// whole process and restarts only the view between inputs. Ids come from this table: 1, 2, 3 and 7
// have simulated agents, while 0 stands for no agent.
const u32 IDS[] = {1, 2, 3, 0, 7};

struct Reader {
    const u8 *data;
    size_t size;
    size_t at = 0;
    // Past the end this yields 0 without advancing, so an operation cut short still runs with zero
    // operands and the loop in Run then stops.
    u8 Byte() { return at < size ? data[at++] : 0; }
    // Little-endian, built a byte at a time: 01 02 00 00 gives 0x201, or 513. A word cut off by
    // the end of the input gets zeros in its high bytes.
    u32 Word() {
        u32 w = 0;
        for (u32 i = 0; i < 4; ++i) w |= (u32)Byte() << (8 * i);
        return w;
    }
    // Copies the bits instead of converting the number, which is how NaN and infinity become
    // reachable: 00 00 80 7F reads as positive infinity.
    f32 Float() {
        const u32 w = Word();
        f32 f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    bool More() const { return at < size; }
};

// The remainder maps any byte into the table: 8 % 5 is 3, which picks id 0.
u32 Id(u8 byte) {
    return IDS[byte % (sizeof(IDS) / sizeof(IDS[0]))];
}

// An id without a character passes, since earlier operations may have removed it or never made it.
// This really flushes, so it changes the state that later operations see.
void CheckFlushed(u32 id) {
    AvChar *c = id ? AvCharFind(id) : nullptr;
    if (!c) return;
    c->FlushPending();
    // abort still stops the run in builds where assertions are compiled out.
    if (c->m_actionQueue.Head() || c->m_actionSidelineQueue.Head() || c->m_triggerList.Head()) std::abort();
}

void Run(Reader &r) {
    while (r.More()) {
        // The modulus must equal the number of cases, which run from 0 to 42 though not in order.
        // Changing it gives saved inputs a different meaning.
        const u8 op = r.Byte();
        // Read even for operations that ignore it, so each operation starts with the same two
        // bytes.
        const u32 id = Id(r.Byte());
        switch (op % 43) {
        case 0: AvCreateChar(id, r.Word()); break;
        case 1: AvRemoveChar(id); break;
        case 2: AvQueueCharHit(id); break;
        case 3: AvQueueCharEndWait(id); break;
        case 4: AvQueueCharAttackStop(id); break;
        case 5: {
            // Read ahead of the call because C++ leaves the evaluation order of arguments open;
            // this fixes which bytes become the target and which the word.
            const u32 target = Id(r.Byte());
            AvQueueCharAttack(id, target, r.Word());
            break;
        }
        case 6: {
            const u32 anim = r.Word(), variant = r.Word();
            AvQueueCharEmote(id, anim, variant, r.Byte());
            break;
        }
        case 7: {
            const u32 word = r.Word();
            AvQueueCharKnockDown(id, word, r.Word());
            break;
        }
        case 8: {
            const u32 anim = r.Word();
            AvQueueCharAnimGrade5(id, anim, r.Word());
            break;
        }
        case 9: {
            const u32 anim = r.Word();
            AvQueueCharAnimGrade12(id, anim, r.Word());
            break;
        }
        case 10: {
            // A braced list is evaluated left to right, so the three words keep their order in the
            // input.
            const u32 launch[3] = {r.Word(), r.Word(), r.Word()};
            const f32 seconds = r.Float();
            const u32 a = r.Word();
            AvQueueCharProjectile(id, launch, seconds, a, r.Word());
            break;
        }
        case 11: {
            const u32 key = r.Word();
            AvQueueCharProjectileWait(id, key, r.Word());
            break;
        }
        case 12: AvQueueCharSkillHit(id); break;
        case 13: AvQueueCharSkillEndWait(id); break;
        case 14: AvQueueCharSkillInterrupt(id); break;
        case 15: {
            const u32 skill = r.Word();
            AvQueueCharSkillActivate(id, skill, Id(r.Byte()));
            break;
        }
        case 16: AvQueueCharSkillLaunch(id); break;
        case 17: AvQueueCharSkillFinish(id); break;
        case 18: AvQueueCharNextActivation(id, r.Float()); break;
        case 19: {
            const u32 skill = r.Word();
            AvQueueCharCast(id, skill, Id(r.Byte()));
            break;
        }
        case 20: AvQueueCharPickUp(id, r.Word()); break;
        case 21: AvArmCharPending(id); break;
        case 22: {
            const u32 source = Id(r.Byte());
            const f32 amount = r.Float();
            const u32 skill = r.Word();
            AvDamageChar(id, source, amount, skill, r.Word());
            break;
        }
        case 23: {
            const u32 source = Id(r.Byte());
            // The mask keeps the stat within 0 to 3; the amount beside it stays unrestricted.
            const u32 stat = r.Byte() & 3;
            const f32 delta = r.Float();
            AvChangeCharStat(id, source, stat, delta, 0, r.Word());
            break;
        }
        case 24: {
            const u32 aura = r.Word();
            AvSetCharAura(id, aura, r.Byte() & 1);
            break;
        }
        case 25: AvShowCharNumberKind(id, r.Word(), (i32)r.Word()); break;
        case 26: {
            const u32 result = r.Word();
            AvShowCharAttackResult(id, result, Id(r.Byte()));
            break;
        }
        case 27: {
            const u32 source = Id(r.Byte());
            AvPlayCharEffect(id, source, r.Word());
            break;
        }
        case 28: {
            const f32 x = r.Float(), y = r.Float();
            const u32 effect = r.Word();
            AvPlayWorldEffect(x, y, r.Byte(), 0, effect, r.Float(), r.Byte());
            break;
        }
        case 29: AvSetCharStatus(id, r.Word()); break;
        case 30: AvSetCharStatusNow(id, r.Word()); break;
        case 31: AvKnockDownChar(id, r.Float()); break;
        case 32: {
            const f32 interval = r.Float();
            const f32 modifier = r.Float();
            AvSetCharAttackSpeed(id, interval, modifier);
            break;
        }
        case 33: AvSetCharLevelQueued(id, r.Word()); break;
        case 34: AvSetCharAllegiance(id, r.Byte()); break;
        case 35: {
            // Gadget operations on any agent id, with any values.
            const u32 gadgetOp = r.Byte(), value = r.Word();
            // The value is consumed even by choices that ignore it, so a gadget operation always
            // takes seven bytes: operation, id, choice and a four-byte word.
            switch (gadgetOp % 8) {
            case 0: AvCreateGadget(id, value); break;
            case 1: AvRemoveGadget(id); break;
            case 2: AvOpenGadget(id, value); break;
            case 3: AvCloseGadget(id, value); break;
            case 4: AvLaunchGadget(id); break;
            case 5: AvSetGadgetColor(id, value); break;
            case 6: AvSetGadgetTeam(id, value); break;
            case 7: AvSetGadgetUnselectable(id, value & 1); break;
            }
            break;
        }
        case 36: {
            // Streaks and projectiles straight through their interfaces (without a model nothing is made).
            const u32 cls = r.Byte() % STREAK_CLASSES;
            AvStreakCreate(cls, nullptr, r.Float(), 1);
            const GrVec3 start{r.Float(), r.Float(), r.Float()}, end{r.Float(), r.Float(), r.Float()};
            AvProjCreate(u"\x1234\x0100", start, end, r.Float(), 0);
            break;
        }
        case 40: {
            // Items on the ground: made, dropped from any source, reserved, picked up and removed.
            const u32 itemOp = r.Byte(), other = Id(r.Byte()), value = r.Word();
            // Both ids come from the same small table, so an item can be dropped from, or picked
            // up by, its own id.
            switch (itemOp % 7) {
            case 0: AvCreateItem(id, value); break;
            case 1: AvRemoveItem(id); break;
            case 2: AvDropItemFrom(id, other); break;
            case 3: AvSetItemOwner(id, other); break;
            case 4: AvPickUpItem(id, other); break;
            case 5: AvFinishItemPickUps(other); break;
            case 6: AvRebuildItemModel(id); break;
            }
            break;
        }
        case 41: {
            // Gadgets' queued launches and their impacts, with any keys and times.
            const u32 launch[3] = {Id(r.Byte()), r.Word(), r.Word()};
            const f32 seconds = r.Float();
            const u32 effect = r.Word(), key = r.Byte() & 3;
            // The key is cut to 0 to 3, so separate launches and impacts often share one.
            if (r.Byte() & 1)
                AvQueueGadgetProjectile(id, launch, seconds, effect, key);
            else
                AvQueueGadgetImpact(id, key, effect);
            break;
        }
        case 42: {
            // Mannequins and command flags with indices past their tables.
            const u32 index = r.Byte();
            const u32 items[2] = {r.Word(), r.Word()}, colours[2] = {r.Word(), r.Word()};
            const GrVec3 at{r.Float(), r.Float(), r.Float()};
            const f32 forward[2] = {r.Float(), r.Float()};
            // The choice comes after all the shared operands, 40 bytes into the operation counting
            // its own byte; creating then reads four more and setting a flag one more.
            switch (r.Byte() % 5) {
            case 0: AvCreateMannequin(index, r.Word(), 2, items, colours, colours); break;
            case 1: AvPlaceMannequin(index, at, forward); break;
            case 2: AvReleaseMannequin(index); break;
            case 3: AvSetFlag(index, at.x, at.y, r.Byte()); break;
            case 4: AvClearFlag(index); break;
            }
            break;
        }
        case 37: AvUpdate(r.Float()); break;
        // Finite and never negative, from 0 to 15.9375 in sixteenths, unlike the raw float given
        // to AvUpdate.
        case 38: AvTriggerUpdate((f32)r.Byte() / 16.0f); break;
        case 39: {
            TArray<HGrModel> models(16);
            AvCollectModels((f32)r.Byte() / 32.0f, &models, nullptr, nullptr);
            // The collected handles are this caller's to close; otherwise they would pile up over
            // a process that runs many inputs.
            for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
            CheckFlushed(id);
            break;
        }
        }
    }
    // The sequence count below covers more than one character, so it is read only after each id
    // has been flushed.
    for (u32 id : IDS) CheckFlushed(id);
    if (AvCharGlobalSequenceCount() != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    // Runs on the first input only; later inputs reuse the fixture and its simulation.
    static avtest::AvFixture *fixture = [] {
        EventTestSetManualPump(true);
        auto *f = new avtest::AvFixture();
        f->Start();
        // Must follow Start, which registers the plain test records on the same seam.
        g_avRecordSeam.Register(&AvViewRecordProcs());
        g_avModuleSeam.Register(&AvViewModuleProcs());
        // Exit work runs in reverse order of registration, so function-local statics such as the
        // one in Messages, touched before atexit, outlive the handler that calls Stop.
        agtest::Notes();
        avtest::Messages();
        atexit([] {
            fixture->Stop();
            // Stop does not clear this seam, and its view shutdown comes first, while the module
            // procs are still registered.
            g_avModuleSeam.Register(nullptr);
        });
        // Spread along x at 100, 200, 300 and 700, inside the world bounds set by Start.
        for (u32 id : {1u, 2u, 3u, 7u}) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
        return f;
    }();
    Reader reader{data, size};
    Run(reader);
    // Restarts the view so that the next input does not build on this one's characters and queues.
    AvShutdown();
    AvInitialize();
    // The simulation is not restarted, so only agents that this input caused to vanish are made
    // again.
    for (u32 id : {1u, 2u, 3u, 7u})
        if (!AgentExists(id)) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
    return 0;
}
