// The quicksort of the constant tables: sorts row pointers in place by a key. Its partition fixes the
// order of rows with equal keys, and the tables' enumeration orders depend on that order, so it must not
// be replaced by another sort.
#pragma once

#include "base/core/types.h"

#include <type_traits>

template <typename Row, typename Key> constexpr void ConstSortRows(const Row **rows, u32 count, Key key) {
    using KeyValue = std::decay_t<decltype(key(*rows[0]))>;
    // The bounds below rest on integer keys: every two compare, and equal ones are the same.
    static_assert(std::is_integral_v<KeyValue> || std::is_enum_v<KeyValue>, "integer keys");
    if (count < 2) return;
    // A range to sort, with what its partitions have shown of its keys: none lies below lo (when hasLo) or
    // above hi (when hasHi). A pivot equal to such a bound stops one of the two scans at once without
    // looking: with few distinct keys most pivots are, and the scan that would run through the whole range to
    // find nothing is what made them quadratic. The order of the rows is the same as with both scans made.
    struct Range {
        u32 begin;
        u32 end;
        KeyValue lo, hi;
        bool hasLo, hasHi;
    };
    // Each push leaves the smaller part to go on with, so at most log2(count) ranges wait.
    Range stack[33] = {};
    u32 depth = 0;
    Range range{0, count, KeyValue{}, KeyValue{}, false, false};
    auto swap = [rows](u32 a, u32 b) {
        const Row *t = rows[a];
        rows[a] = rows[b];
        rows[b] = t;
    };
    for (;;) {
        const u32 begin = range.begin, end = range.end;
        swap(begin + (end - begin) / 2, begin);
        const KeyValue pivot = key(*rows[begin]);
        // Nothing below the pivot: the scan down finds no row to move and ends at the range's start; nothing
        // above it: the scan up ends at the range's end.
        const bool noneBelow = range.hasLo && !(range.lo < pivot);
        const bool noneAbove = range.hasHi && !(pivot < range.hi);
        u32 p = begin;
        u32 q = end;
        for (;;) {
            if (noneAbove) {
                p = end;
            } else {
                do {
                    ++p;
                } while (p < end && key(*rows[p]) <= pivot);
            }
            if (noneBelow) {
                q = begin;
            } else {
                do {
                    --q;
                } while (q > begin && key(*rows[q]) >= pivot);
            }
            if (q < p) break;
            swap(p, q);
        }
        swap(begin, q);
        // The left part holds no key above the pivot, the right part none below it.
        Range left{begin, q, range.lo, pivot, range.hasLo, true};
        Range right{p, end, pivot, range.hi, true, range.hasHi};
        bool leftGoes = left.end - left.begin >= 2;
        bool rightGoes = right.end - right.begin >= 2;
        Range next{};
        bool haveNext = false;
        if (left.end - left.begin < right.end - right.begin) {
            if (rightGoes) stack[depth++] = right;
            if (leftGoes) next = left, haveNext = true;
        } else {
            if (leftGoes) stack[depth++] = left;
            if (rightGoes) next = right, haveNext = true;
        }
        if (!haveNext) {
            if (!depth) return;
            next = stack[--depth];
        }
        range = next;
    }
}
