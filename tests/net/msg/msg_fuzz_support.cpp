// The executive's clocks, counters and sockets for the message-connection fuzzer (the heap, assertions
// and log come from tests/fuzz/fuzz_support.cpp): nothing is sent and the clocks stand still.
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/time.h"

bool ExeSocketSend(ExeSocket *, const void *, u32) {
    return true;
}
void ExeSocketDisconnect(ExeSocket *) {}
void ExeSocketSetNoDelay(ExeSocket *, bool) {}
u32 ExeIoPerfGet(u32) {
    return 0;
}
u32 ExeTimeGetMs() {
    return 0x10000;
}
u64 ExeTimeGetSystemTime() {
    return 0;
}
u32 TimeGetMs() {
    return 0x10000;
}
