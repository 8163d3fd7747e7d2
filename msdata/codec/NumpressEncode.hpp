// Encoders of the three MS-Numpress array compressions, the inverses of the decoders in
// Numpress.hpp: linear prediction of fixed-point integers (m/z, times), positive
// integers (counts) and short logged floats (intensities). Each is lossy by a bound that
// it states; values it cannot represent are refused, so that the caller writes the array
// another way.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {
namespace numpress {

// Appends the linear-prediction bytes of `n` values: the fixed point (8 bytes, most
// significant first), the first two values as 4-byte integers, then each further value
// as the half-byte code of its difference from the straight line through the two before
// it. The fixed point is the largest that keeps every difference within 32 bits, so a
// value read back differs by at most 0.5 / fixedPoint (returned through `fixedPoint`
// when not null) plus the rounding of one division. Returns false, `out` unchanged, when
// a value is negative or not finite, or the first two do not fit 32 bits.
bool encodeLinear(const double* data, std::size_t n, std::vector<unsigned char>& out, double* fixedPoint = nullptr);

// Appends the half-byte codes of the `n` values rounded to integers: read back, a value
// differs by at most 0.5. False, `out` unchanged, for a value below -0.5, not finite or
// from 2^32 - 0.5 up.
bool encodePic(const double* data, std::size_t n, std::vector<unsigned char>& out);

// Appends the short-logged-float bytes: the fixed point (8 bytes, most significant
// first), then for each value round(log(value + 1) * fixedPoint) as 2 bytes, least
// significant first. The fixed point is the largest that keeps the greatest value within
// 16 bits, so value + 1 read back is within a factor exp(0.5 / fixedPoint) of the
// original. False, `out` unchanged, for a value that is negative or not finite.
bool encodeSlof(const double* data, std::size_t n, std::vector<unsigned char>& out, double* fixedPoint = nullptr);

}  // namespace numpress
}  // namespace msdata
}  // namespace kavro
