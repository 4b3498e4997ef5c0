/*
 * Turns 16-bit PCM into a smoothed loudness curve that is read back at the reader's own pace.
 * Process tracks the peak of each window, CloseWindow makes one ring entry of it, and GetLevel
 * takes entries out under the same lock. Init must run before Process, since it allocates the ring
 * and sets the window length.
 */
#include "engine/sound/sndfilter.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/sound/sndmain.h"

#include <cstring>

namespace {

// The level moves toward 0.9 of the window's peak, its velocity changing by at most these steps a window.
constexpr float PEAK_SCALE = 0.9f / 32768.0f;
constexpr float MAX_FALL = -0.00004f, MAX_RISE = 0.00009f;

CSndFilter *Last(CSndFilter *chain) {
    while (chain && chain->m_next) chain = chain->m_next;
    return chain;
}

} // namespace

CSndFilter::~CSndFilter() {
    FREE(m_ring);
}

void CSndFilter::Init(const SndWaveFormat *format, u32 capacity) {
    ASSERTMSG(format, "wfx");
    std::lock_guard<std::mutex> lock(m_lock);
    m_format = *format;
    // At least one entry, so that the ring's indexes always name one.
    m_capacity = capacity ? capacity : 1;
    m_steps = SndGetTimeMs();
    FREE(m_ring);
    m_ring = (float *)ALLOCZERO(m_capacity * (u32)sizeof(float));
    // With a capacity of 1000 the reader starts at 200 and the writer at 0, so the zeros in
    // entries 200 to 999 lie ahead of the first measured level. The remainder keeps the index
    // inside a smaller ring.
    m_read = SND_FILTER_RESET_READ % m_capacity;
    m_write = 0;
    m_windowLength = format->samplesPerSec / 1000;
}

void CSndFilter::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Before Init the capacity is 0, and a remainder by it would be undefined.
    m_read = m_capacity ? SND_FILTER_RESET_READ % m_capacity : SND_FILTER_RESET_READ;
}

// The caller must hold the lock. From rest, a full-scale peak gives a target of 0.9, but the
// change is cut to 0.00009: the level becomes 0.00009, then 0.00027 after the next such window, as
// the velocity builds up.
void CSndFilter::CloseWindow() {
    const float target = m_peak * PEAK_SCALE;
    float change = target - m_level - m_velocity;
    if (change < MAX_FALL) change = MAX_FALL;
    if (change > MAX_RISE) change = MAX_RISE;
    m_velocity += change;
    m_level += m_velocity;
    if (m_level < 0.0f) {
        m_level = 0.0f;
        m_velocity = 0.0f;
    } else if (m_level > SND_FILTER_MAX_LEVEL) {
        m_level = SND_FILTER_MAX_LEVEL;
        m_velocity = 0.0f;
    }
    m_ring[m_write] = m_level;
    m_write = (m_write + 1) % m_capacity;
    m_counted = 0;
    m_peak = 0.0f;
}

void CSndFilter::Process(const i16 *values, u32 bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    ASSERTMSG(m_ring, "m_ring");
    // Whole values only: a last odd byte is no sample.
    const u32 n = bytes / 2;
    for (u32 i = 0; i < n; ++i) {
        // A full window closes only when the next value arrives, so a block may end inside a
        // window and the next block continues it.
        if (m_counted == m_windowLength) CloseWindow();
        ++m_counted;
        // Widened first, because the negation of -32768 does not fit in 16 bits.
        const i32 v = values[i];
        const float magnitude = (float)(v < 0 ? -v : v);
        if (magnitude > m_peak) m_peak = magnitude;
    }
    m_hasData = true;
}

void CSndFilter::GetLevel(float *level) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_steps || !m_hasData) {
        *level = m_level;
        return;
    }
    *level = 0.0f;
    if (m_read == m_write) return;
    *level = m_ring[m_read];
    // The reader stops at the writer: with 33 steps, read 10 and write 30, it ends at 30, and the
    // next call gives 0 unless more was written.
    for (u32 i = 0; i < m_steps && m_read != m_write; ++i) m_read = (m_read + 1) % m_capacity;
}

void CSndFilter::AddRef() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void CSndFilter::Release() {
    // The ordering makes the other owners' writes visible before the last one deletes the filter.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CSndFilter::SetSteps(u32 steps) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_steps = steps;
}

CSndFilter *SndFilterCreate(u32 kind) {
    ASSERTMSG(kind == SND_FILTER_LEVEL, "0");
    return NEW(CSndFilter);
}

void SndFilterChainSetSteps(CSndFilter *chain, u32 steps) {
    for (CSndFilter *filter = chain; filter; filter = filter->m_next) filter->SetSteps(steps);
}

void SndFilterChainProcess(CSndFilter *chain, const void *values, u32 bytes) {
    for (CSndFilter *filter = chain; filter; filter = filter->m_next)
        filter->Process((const i16 *)values, bytes);
}

void SndFilterChainReset(CSndFilter *chain) {
    for (CSndFilter *filter = chain; filter; filter = filter->m_next) filter->Reset();
}

void SndFilterChainAddRef(CSndFilter *chain) {
    if (CSndFilter *last = Last(chain)) last->AddRef();
}

void SndFilterChainRelease(CSndFilter *chain) {
    if (CSndFilter *last = Last(chain)) last->Release();
}
