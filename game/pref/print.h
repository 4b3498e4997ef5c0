// What the blob reader and writer use of the store. The setters take a mark-dirty flag; the loaders pass
// 0, so a loaded preference is never written back by the load itself. They broadcast as the public
// setters do, except that values and strings are never broadcast by them.
#pragma once

#include "base/core/types.h"
#include "game/pref/prapi.h"

void PrefIntSetFlag(u32 pref, u32 value, bool markDirty);
void PrefIntSetString(u32 pref, const wchar *text, bool markDirty);
// Algorithms of setting a value: clamp, store, keep the override list of a mapped value.
void PrefIntSetValue(u32 pref, u32 value, bool markDirty);
// A stored number: a mapped value takes the internal value of the pair whose stored number it is (the
// first pair's when none is), then sets it without marking dirty.
void PrefIntLoadValue(u32 pref, u32 stored);
// The number kept for a value in blobs and profiles: the override list's for a mapped value, else the
// value itself.
u32 PrefIntGetStoredValue(u32 pref);
void PrefIntSetWindow(u32 pref, const PrefWindow &window, bool markDirty);
void PrefIntGetDefaultWindow(u32 pref, PrefWindow *window);
// 117 entries; passed to the frame system when they change.
void PrefIntSetKeyBindings(const u32 *table, bool markDirty);

// The rules of the recommended graphics settings over an adapter's capability bits, video memory (bytes)
// and its two quality levels.
void PrefRecommendGraphics(u32 caps, u32 memory, u32 a, u32 b, PrefGraphicsDefaults *out);
