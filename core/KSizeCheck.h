#ifndef KSIZECHECK_H
#define KSIZECHECK_H

#include <stddef.h>

// Sizes made of values that come from a file or a script: a count times a
// size, an offset plus a length. They are computed in this program's own
// size_t: the shipped game is 32-bit, where such a product wraps long before
// it would on a 64-bit build. Each helper takes integers of any type, answers
// false when an operand is negative or the exact result does not fit, and
// then leaves the result alone.

// The value as a size: false when it is negative or larger than size_t holds.
template <typename A>
constexpr bool kAsSize(A n, size_t *lpResult) {
  return !__builtin_add_overflow(n, 0, lpResult);
}

template <typename A, typename B>
constexpr bool kSizeProduct(A nCount, B nSize, size_t *lpResult) {
  size_t a = 0, b = 0, n = 0;
  if (!kAsSize(nCount, &a) || !kAsSize(nSize, &b) || __builtin_mul_overflow(a, b, &n)) return false;
  *lpResult = n;
  return true;
}

template <typename A, typename B>
constexpr bool kSizeSum(A nOffset, B nLength, size_t *lpResult) {
  size_t a = 0, b = 0, n = 0;
  if (!kAsSize(nOffset, &a) || !kAsSize(nLength, &b) || __builtin_add_overflow(a, b, &n)) return false;
  *lpResult = n;
  return true;
}

// Whether nCount items of nSize bytes lie within nRoom bytes (what a file
// has left, say). The answer is the same on every word size, so a count that
// would wrap a 32-bit product is refused by the 64-bit build too.
template <typename A>
constexpr bool kCountFits(A nCount, size_t nSize, size_t nRoom) {
  size_t n = 0;
  return kSizeProduct(nCount, nSize, &n) && n <= nRoom;
}

// Whether nLength bytes from nOffset lie within nTotal bytes.
template <typename A, typename B>
constexpr bool kSpanFits(A nOffset, B nLength, size_t nTotal) {
  size_t n = 0;
  return kSizeSum(nOffset, nLength, &n) && n <= nTotal;
}

// Checked by the compiler of every build, the shipped 32-bit one among them.
namespace KSizeCheckProof {
constexpr bool productFits(long long nCount, size_t nSize) {
  size_t n = 0;
  return kSizeProduct(nCount, nSize, &n);
}
static_assert(!kCountFits(0x20000001, 8, 8), "8 x 0x20000001 is 2^32 + 8, not 8");
static_assert(sizeof(size_t) > 4 || !productFits(0x20000001, 8), "a product past 32 bits does not fit");
static_assert(!productFits(-1, 8), "a negative count never fits");
}  // namespace KSizeCheckProof

#endif
