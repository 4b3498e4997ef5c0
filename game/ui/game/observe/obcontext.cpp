// The observer UI context, one of the game UI context's sub-contexts, and the auto switch's rotation that
// lives for the whole run.
#include "base/core/assert.h"
#include "base/rtl/random.h"
#include "game/ui/game/observe/observe.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Keeps the observer context, whose mere existence is its state, and deals out game keys for the
// auto switch without repeating one too soon. Merge brings the rotation in step with the current
// keys: unknown ones enter m_fresh and vanished ones leave both lists. Pick takes from m_fresh
// first and moves the key to m_pool, then walks m_pool downwards with m_cursor and shuffles it
// when a round ends. SetExcluded must sort its keys, because Excluded searches them by halves.
struct ObContext {};
ObContext *s_context = nullptr;

// Removes element i; the last element takes its place.
void RemoveSwap(TArray<u32> *keys, u32 i) {
    keys->DeleteUnordered(i);
}

} // namespace

void ObContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new ObContext;
}

void ObContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void ObContextReset() {
    ASSERTMSG(s_context, "s_context");
}

bool ObContextExists() {
    return s_context != nullptr;
}

ObAutoRotation &ObRotation() {
    // Built on the first call and independent of s_context, so destroying the context leaves the
    // rotation's lists and cursor as they are.
    static ObAutoRotation s_rotation;
    return s_rotation;
}

void ObAutoRotation::Clear() {
    m_fresh.Clear();
    m_excluded.Clear();
    m_pool.Clear();
    m_lastPicked = 0;
    m_cursor = 0;
}

void ObAutoRotation::SetExcluded(const u32 *keys, u32 count) {
    m_excluded.Clear();
    for (u32 i = 0; i < count; ++i) m_excluded.Add(keys[i]);
    if (count) std::sort(m_excluded.Ptr(), m_excluded.Ptr() + count);
}

bool ObAutoRotation::Excluded(u32 key) const {
    return m_excluded.Count() && std::binary_search(m_excluded.Ptr(), m_excluded.Ptr() + m_excluded.Count(), key);
}

void ObAutoRotation::Shuffle(TArray<u32> *keys) {
    const u32 n = keys->Count();
    for (u32 i = n; i-- > 0;) {
        const u32 j = RandNext() % n;
        std::swap((*keys)[i], (*keys)[j]);
    }
}

void ObAutoRotation::Merge(const u32 *keys, u32 count) {
    TArray<u32> sorted;
    for (u32 i = 0; i < count; ++i) sorted.Add(keys[i]);
    if (count) std::sort(sorted.Ptr(), sorted.Ptr() + count);
    auto listed = [&](u32 key) { return count && std::binary_search(sorted.Ptr(), sorted.Ptr() + count, key); };
    for (u32 i = 0; i < m_fresh.Count();) {
        if (listed(m_fresh[i]))
            ++i;
        else
            RemoveSwap(&m_fresh, i);
    }
    // The pool keeps its order; each key leaving from below the cursor lowers it by one.
    u32 kept = 0, below = 0;
    for (u32 i = 0; i < m_pool.Count(); ++i) {
        if (listed(m_pool[i]))
            m_pool[kept++] = m_pool[i];
        else if (i < m_cursor)
            ++below;
    }
    m_pool.Truncate(kept);
    // Pool {5, 6, 7, 8} with cursor 2 would offer 6 next; when 5 leaves, the pool is {6, 7, 8} and
    // cursor 1 still leads to 6.
    m_cursor -= below;
    // Keys held already, sorted; each new key joins them as it is appended.
    std::vector<u32> held(m_fresh.Ptr(), m_fresh.Ptr() + m_fresh.Count());
    held.insert(held.end(), m_pool.Ptr(), m_pool.Ptr() + m_pool.Count());
    std::sort(held.begin(), held.end());
    std::unordered_set<u32> appended;
    for (u32 i = 0; i < count; ++i) {
        if (std::binary_search(held.begin(), held.end(), keys[i]) || !appended.insert(keys[i]).second) continue;
        m_fresh.Add(keys[i]);
    }
    Shuffle(&m_fresh);
}

u32 ObAutoRotation::Pick() {
    // An excluded key stays in m_fresh, so it still counts as new once the exclusion ends.
    for (u32 i = 0; i < m_fresh.Count(); ++i) {
        const u32 key = m_fresh[i];
        if (Excluded(key)) continue;
        RemoveSwap(&m_fresh, i);
        m_pool.Add(key);
        m_lastPicked = key;
        return key;
    }
    const u32 n = m_pool.Count();
    if (!n) return 0;
    if (m_cursor > n) m_cursor = n;
    // Allows one shuffle per call, which bounds the loop below. With three keys and cursor 0, the
    // pool is shuffled, the cursor becomes 2 and index 2 is tried, then 1, then 0.
    bool reshuffle = n > 1 && m_cursor < n - 1;
    for (;;) {
        u32 candidate;
        if (m_cursor == 0) {
            candidate = 0;
            if (reshuffle) {
                reshuffle = false;
                m_cursor = n - 1;
                Shuffle(&m_pool);
                candidate = m_cursor;
            }
        } else {
            candidate = --m_cursor;
        }
        const u32 key = m_pool[candidate];
        if (key != m_lastPicked && !Excluded(key)) {
            m_lastPicked = key;
            return key;
        }
        // Zero means that nothing can be picked, as when the pool's single key was also the last
        // pick.
        if (!reshuffle && m_cursor == 0) return 0;
    }
}
