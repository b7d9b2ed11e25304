// Arithmetic on exact times (score::exact_ms, in ms) for the tab reader:
// every result reduced, so that the denominators stay as small as the
// tab's tempo, metre and step counts allow.
#pragma once

#include "score/hits.h"

namespace score::tab {

inline i128 gcd(i128 a, i128 b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b != 0) {
    const i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

inline exact_ms reduced(exact_ms t) {
  const i128 g = gcd(t.num, t.den);
  return g > 1 ? exact_ms{t.num / g, t.den / g} : t;
}

inline exact_ms plus(exact_ms a, exact_ms b) {
  return reduced({a.num * b.den + b.num * a.den, a.den * b.den});
}
inline exact_ms minus(exact_ms a, exact_ms b) { return plus(a, {-b.num, b.den}); }
// a * num / den, den > 0.
inline exact_ms scaled(exact_ms a, i128 num, i128 den) { return reduced({a.num * num, a.den * den}); }
inline bool less(exact_ms a, exact_ms b) { return a.num * b.den < b.num * a.den; }

}  // namespace score::tab
