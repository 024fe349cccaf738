// Numbers as the game computes them: reals converted to integers round half to even (unless a
// procedure says floor), 32-bit and 16-bit arithmetic raises an overflow error instead of
// wrapping, and arrays raise a range error outside their declared bounds. Every such error is a
// GameError, which the game's guards treat like a failing platform operation.
#pragma once

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kz {

class GameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Overflow() { throw GameError("overflow"); }

// Nearest integer, halves to even: 2.5 -> 2, 3.5 -> 4, -62.5 -> -62.
inline int32_t Round(double x) {
    if (!(x > -2147483648.5 && x < 2147483647.5)) Overflow();  // NaN lands here too
    double r = x - std::remainder(x, 1.0);  // remainder() breaks ties toward the even quotient
    return static_cast<int32_t>(r);
}

inline int16_t Round16(double x) {
    int32_t v = Round(x);
    if (v < INT16_MIN || v > INT16_MAX) Overflow();
    return static_cast<int16_t>(v);
}

inline int32_t Floor(double x) {
    double f = std::floor(x);
    if (!(f >= -2147483648.0 && f <= 2147483647.0)) Overflow();
    return static_cast<int32_t>(f);
}

inline int32_t Add(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) Overflow();
    return r;
}
inline int32_t Sub(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) Overflow();
    return r;
}
inline int32_t Mul(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) Overflow();
    return r;
}
inline int32_t Abs(int32_t a) {
    if (a == INT32_MIN) Overflow();
    return a < 0 ? -a : a;
}

// A flag holds -1 (set) or 0 (clear), as the game's 16-bit flags do.
using Flag = int16_t;
constexpr Flag kTrue = -1;
constexpr Flag kFalse = 0;

// Fixed-size array with the game's bounds Lo..Hi; an index outside raises a range error.
template <class T, int Lo, int Hi>
class Array1 {
public:
    T& operator()(int64_t i) { return items_[Index(i)]; }
    const T& operator()(int64_t i) const { return items_[Index(i)]; }

private:
    static size_t Index(int64_t i) {
        if (i < Lo || i > Hi) throw GameError("subscript out of range");
        return static_cast<size_t>(i - Lo);
    }
    std::array<T, Hi - Lo + 1> items_{};
};

template <class T, int Lo1, int Hi1, int Lo2, int Hi2>
class Array2 {
public:
    T& operator()(int64_t i, int64_t j) { return items_[Index(i, j)]; }
    const T& operator()(int64_t i, int64_t j) const { return items_[Index(i, j)]; }

private:
    static size_t Index(int64_t i, int64_t j) {
        if (i < Lo1 || i > Hi1 || j < Lo2 || j > Hi2) throw GameError("subscript out of range");
        return static_cast<size_t>((j - Lo2) * (Hi1 - Lo1 + 1) + (i - Lo1));
    }
    std::array<T, (Hi1 - Lo1 + 1) * (Hi2 - Lo2 + 1)> items_{};
};

}  // namespace kz
