// Hostile call sequences into the agent view: each input is a list of operations on a small set of agent
// ids (some of them out of range, some without a view or without a simulated agent), run on a fresh view.
// The view must neither crash nor keep a record the calls removed, and its table must stay in step.
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/avtest.h"

#include "engine/event/eventtest.h"

#include <cstdlib>

namespace {

const u32 IDS[] = {0, 1, 2, 3, 7, 40, 65535, 0x100000, 0xFFFFFFF0};

u32 Id(u8 byte) {
    return IDS[byte % (sizeof(IDS) / sizeof(IDS[0]))];
}

void Callback(AvTrigger *) {}

void Run(const u8 *data, size_t size) {
    for (size_t i = 0; i + 2 < size; i += 3) {
        const u8 op = data[i];
        const u32 id = Id(data[i + 1]);
        const u8 arg = data[i + 2];
        switch (op % 28) {
        case 0: AvCreateChar(id, arg); break;
        case 1: AvRemoveChar(id); break;
        case 2: AvCreateGadget(id, arg); break;
        case 3: AvRemoveGadget(id); break;
        case 4: AvCreateItem(id, arg); break;
        case 5: AvRemoveItem(id); break;
        case 6: AvUpdate((f32)arg / 100.0f); break;
        case 7: AvSuspendAgents(); break;
        case 8: AvResumeAgents(); break;
        case 9: AvSelectAgent(id); break;
        case 10: AvSetHoverAgent(id); break;
        case 11: AvSetFilterA(arg & 1 ? AV_KIND_CHAR : arg * 64u); break;
        case 12: AvSetFilterB(arg * 8u); break;
        case 13: AvTargetNearest(arg * 64u | AV_KIND_CHAR); break;
        case 14: AvTargetNext(arg * 64u); break;
        case 15: AvTargetPrevious(arg * 64u); break;
        case 16: AvTargetClear(); break;
        case 17: AvSetViewAgent(id); break;
        case 18: AvSetCharLevel(id, arg); break;
        case 19: AvSetCharStatValue(id, arg & 1, (f32)arg / 10.0f, -1.0f); break;
        case 20: AvChangeCharEnergy(id, arg & 1, -0.1f); break;
        case 21: AvSetCharComboState(id, arg & 3); break;
        case 22: AvBeginCinematic(); break;
        case 23: AvEndCinematic(); break;
        case 24: AvSetAutoTargetPrefA(arg & 1); break;
        case 25: AvSetAutoTargetPrefB(arg & 2); break;
        case 26: AvTriggerCreateForAgent(1, (f32)arg / 50.0f, nullptr, nullptr, id); break;
        case 27: AvTriggerCreateCallback(1, (f32)arg / 50.0f, nullptr, nullptr, Callback); break;
        }
        // Every record the table lists is found under its own id.
        TArray<u32> all;
        AvQueryAgents(0xFFFFFFFF, &all);
        for (u32 k = 0; k < all.Count(); ++k)
            if (!ManagerFindAgent(all[k]) || ManagerFindAgent(all[k])->m_agentId != all[k]) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static avtest::AvFixture *fixture = [] {
        // The fuzzer pumps nothing: no event idle procedure outlives it.
        EventTestSetManualPump(true);
        auto *f = new avtest::AvFixture();
        f->Start();
        // The view, the frame system and the context go before the executive's own exit checks run, and
        // before the recorders they still report to (made first, so destroyed after).
        agtest::Notes();
        avtest::Messages();
        atexit([] { fixture->Stop(); });
        for (u32 id : {1u, 2u, 3u, 7u, 40u}) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
        return f;
    }();
    Run(data, size);
    // A fresh view for the next input: what a map change does.
    while (!AvIsActive()) AvResumeAgents();
    if (AvIsCinematic()) AvEndCinematic();
    AvShutdown();
    AvInitialize();
    for (u32 id : {1u, 2u, 3u, 7u, 40u})
        if (!AgentExists(id)) avtest::AvFixture::Agent(id, (f32)id * 100, 50);
    return 0;
}
