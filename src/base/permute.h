// Moving fixed-size records in place into a new order, following each cycle
// of the permutation once with one record held aside, so that every record
// is copied once (a cycle's first twice) and no second array is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillo {

// Positions first..last get the records named by `sourceOf(p)`, the
// position whose record goes to p; `arrived(p)` is called as p's record
// arrives and must make sourceOf(p) give p from then on, so the caller's
// numbers are used up. `at(p)` gives a position's record, `size` bytes long
// (a constant the caller knows lets the compiler move it as a few loads and
// stores); `held` has room for one.
// The records a cycle reaches lie anywhere, so a second walker runs some
// steps ahead along the cycle and asks for each record before it is
// copied; past the cycle's start, which has arrived, it stays there.
template <class Position, class SourceOf, class Arrived, class At>
inline void PermuteInCycles(Position first, Position last, SourceOf&& sourceOf, Arrived&& arrived, At&& at,
                            size_t size, uint8_t* held) {
  constexpr int kAhead = 16;
  for (Position start = first; start <= last; ++start) {
    if (static_cast<Position>(sourceOf(start)) == start) continue;
    std::memcpy(held, at(start), size);
    Position ahead = start;
    for (int i = 0; i < kAhead; ++i) ahead = static_cast<Position>(sourceOf(ahead));
    Position to = start;
    for (;;) {
      const Position from = static_cast<Position>(sourceOf(to));
      arrived(to);
      if (from == start) break;
      ahead = static_cast<Position>(sourceOf(ahead));
      __builtin_prefetch(at(ahead));
      std::memcpy(at(to), at(from), size);
      to = from;
    }
    std::memcpy(at(to), held, size);
  }
}

}  // namespace quillo
