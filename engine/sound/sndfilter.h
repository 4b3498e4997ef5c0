// Sound filters: measures of decoded PCM that the decode tasks feed block by block. The level filter keeps
// the loudness of each millisecond of audio (one window of samples per second / 1000 16-bit values, of all
// channels alike) in a ring, so that a character's mouth can follow its voice: a level 0..0.4 that follows
// the window's peak with a limited rise and fall.
//
// Filters are reference-counted and may be chained through their next pointer; the chain operations apply
// to every filter of a chain. The decode thread feeds a filter while the frame step reads its level: each
// filter guards its ring with a lock of its own.
#pragma once

#include "base/core/types.h"
#include "engine/sound/snddevice.h"

#include <atomic>
#include <mutex>

constexpr u32 SND_FILTER_LEVEL = 0;
// The read index a reset puts the ring's reader at.
constexpr u32 SND_FILTER_RESET_READ = 200;
constexpr float SND_FILTER_MAX_LEVEL = 0.4f;

// The operations sit in this order in the filter's table.
class CSndFilter {
public:
    virtual ~CSndFilter();
    // Copies the format, keeps a ring of capacity levels (zero-filled) and resets; the step count becomes
    // the sound time.
    virtual void Init(const SndWaveFormat *format, u32 capacity);
    // With a step count and data: the oldest unread level (0 when none), the reader then moving on by up to
    // the step count; otherwise the current level.
    virtual void GetLevel(float *level);
    // Measures a block of 16-bit values.
    virtual void Process(const i16 *values, u32 bytes);
    // The reader back to SND_FILTER_RESET_READ.
    virtual void Reset();

    void AddRef();
    void Release();
    void SetSteps(u32 steps);

    CSndFilter *m_next = nullptr;

private:
    void CloseWindow();

    std::atomic<u32> m_refCount{1};
    std::mutex m_lock;
    SndWaveFormat m_format{};
    u32 m_capacity = 0;
    u32 m_steps = 0;
    float *m_ring = nullptr;
    u32 m_read = SND_FILTER_RESET_READ, m_write = 0;
    u32 m_windowLength = 0; // 16-bit values
    u32 m_counted = 0;
    float m_peak = 0;
    float m_level = 0, m_velocity = 0;
    bool m_hasData = false;
};

// A filter of the kind with one reference; only the level filter exists (any other kind is a fault).
CSndFilter *SndFilterCreate(u32 kind);

// Chain operations (a null chain does nothing).
void SndFilterChainSetSteps(CSndFilter *chain, u32 steps);
void SndFilterChainProcess(CSndFilter *chain, const void *values, u32 bytes);
void SndFilterChainReset(CSndFilter *chain);
// A reference more on, or one released of, the chain's last filter.
void SndFilterChainAddRef(CSndFilter *chain);
void SndFilterChainRelease(CSndFilter *chain);
