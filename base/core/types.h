// Fixed-width types and small helpers shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using s32 = std::int32_t;
using unsigned_ptr = std::uintptr_t;
using f32 = float;
using f64 = double;

// A wait without time-out (events, threads, work items).
constexpr u32 EXE_WAIT_INFINITE = 0xFFFFFFFF;

// All text inside the program is UTF-16.
using wchar = char16_t;

template <typename T, std::size_t N> constexpr u32 arrsize(const T (&)[N]) {
    return (u32)N;
}
