// The quicksort of the constant tables: sorts row pointers in place by a key. Its partition fixes the
// order of rows with equal keys, and the tables' enumeration orders depend on that order, so it must not
// be replaced by another sort.
#pragma once

#include "base/core/types.h"

template <typename Row, typename Key> constexpr void ConstSortRows(const Row **rows, u32 count, Key key) {
    if (count < 2) return;
    struct Range {
        u32 begin;
        u32 end;
    };
    // Each push leaves the smaller part to go on with, so at most log2(count) ranges wait.
    Range stack[33] = {};
    u32 depth = 0;
    u32 begin = 0;
    u32 end = count;
    auto swap = [rows](u32 a, u32 b) {
        const Row *t = rows[a];
        rows[a] = rows[b];
        rows[b] = t;
    };
    for (;;) {
        swap(begin + (end - begin) / 2, begin);
        const auto pivot = key(*rows[begin]);
        u32 p = begin;
        u32 q = end;
        for (;;) {
            do {
                ++p;
            } while (p < end && key(*rows[p]) <= pivot);
            do {
                --q;
            } while (q > begin && key(*rows[q]) >= pivot);
            if (q < p) break;
            swap(p, q);
        }
        swap(begin, q);
        Range left{begin, q};
        Range right{p, end};
        bool leftGoes = left.end - left.begin >= 2;
        bool rightGoes = right.end - right.begin >= 2;
        Range next{0, 0};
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
        begin = next.begin;
        end = next.end;
    }
}
