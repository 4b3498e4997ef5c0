// Envelopes of a sound: keys {value, time in ms from the start} that a sound's volume offset (integer
// millibels), pitch or pan (floats) follow while it plays, interpolated linearly between the keys.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

template <typename V> struct SndEnvelopeKey {
    V value;
    u32 time; // ms from the start of the sound
};

template <typename V> class TSndEnvelope {
public:
    TArray<SndEnvelopeKey<V>> m_keys{32};
    u32 m_index = 0;   // the current key
    u32 m_elapsed = 0; // ms since the start

    void AddKey(V value, u32 time) { m_keys.Add({value, time}); }
    bool HasKeys() const { return m_keys.Count() != 0; }
    // The current key is the last one: the value no longer changes.
    bool IsAtEnd() const { return m_index + 1 >= m_keys.Count(); }
    void Clear() {
        m_keys.Clear();
        m_index = 0;
        m_elapsed = 0;
    }

    // Advances the envelope's clock by advanceMs and returns its value there: linear between the current
    // and the next key, the last key's value past the end.
    V Evaluate(u32 advanceMs) {
        ASSERTMSG(m_keys.Count(), "m_keys.Count()");
        m_elapsed += advanceMs;
        while (m_index + 1 < m_keys.Count() && m_elapsed >= m_keys[m_index + 1].time) ++m_index;
        const SndEnvelopeKey<V> &key0 = m_keys[m_index];
        if (m_index + 1 >= m_keys.Count() || m_elapsed <= key0.time) return key0.value;
        const SndEnvelopeKey<V> &key1 = m_keys[m_index + 1];
        const float t = (float)(m_elapsed - key0.time) / (float)(key1.time - key0.time);
        return (V)((float)key0.value + ((float)key1.value - (float)key0.value) * t);
    }
};
