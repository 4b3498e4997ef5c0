// The store's price list: a price-list reply of 78 products applied to the shop cart and the catalogue's
// price tables on the frame system (software device, hidden), beside the yardstick of copying the reply's
// 10,768 bytes. The background drawing of the store frame is not measured here: the window draws no
// background models yet.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/ui/game/store/stapi.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

class PriceWorld {
public:
    PriceWorld() {
        m_host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_host.Start(320, 240);
        PrefInit();
        StoreShopCartInit(&m_cart);
        memset(&m_reply, 0, sizeof(m_reply));
        m_reply.currency = 2;
        m_reply.count = NET_SHOP_ITEMS;
        for (u32 i = 0; i < NET_SHOP_ITEMS; ++i) {
            m_reply.codes[i] = i + 1;
            for (u32 c = 0; c < 4; ++c) {
                m_reply.regular[c][i] = 4.99f + (float)i;
                m_reply.phone2[c][i] = 5.99f + (float)i;
                m_reply.phone1[c][i] = 6.99f + (float)i;
            }
        }
    }
    ~PriceWorld() {
        StoreShopCartInit(&m_cart);
        StorePriceTablesClear();
    }
    UiBenchHost m_host;
    StoreShopCart m_cart;
    StorePriceListReply m_reply;
};

PriceWorld &World() {
    static PriceWorld *s_world = new PriceWorld();
    return *s_world;
}

void BM_StorePriceListApply(benchmark::State &state) {
    PriceWorld &world = World();
    for (auto _ : state) {
        StoreShopCartApplyPriceList(&world.m_cart, &world.m_reply);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StorePriceListApply);

void BM_StorePriceListMemcpy(benchmark::State &state) {
    std::vector<u8> from(sizeof(GcStoreCatalogResult), 7), to(sizeof(GcStoreCatalogResult));
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StorePriceListMemcpy);

} // namespace

BENCHMARK_MAIN();
