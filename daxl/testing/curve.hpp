#pragma once

#include <string>
#include <vector>

// Ed25519 curve arithmetic for tests only, with OpenSSL's BIGNUM: slow and
// plain, so that tables in the program can be checked against it.
namespace daxl::testing {

// A point (x, y) of -x^2 + y^2 = 1 + d x^2 y^2 over the integers modulo
// p = 2^255 - 19; each coordinate as 32 little-endian bytes.
struct CurvePoint {
  std::string x;
  std::string y;
  bool operator==(const CurvePoint&) const = default;
};

// The neutral element (0, 1).
CurvePoint identity_point();

bool on_curve(const CurvePoint& point);

// The sum by the curve's addition law (complete: doubling included).
CurvePoint add(const CurvePoint& a, const CurvePoint& b);

// k times a point of order 8, k = 0 to 7: every point of small order. The
// point is found from the doubling law, as one whose double has y = 0.
std::vector<CurvePoint> small_order_points();

// Every 32-byte encoding whose y, read modulo p with bit 255 ignored, is the
// point's y: y itself and, when it is below 19, y + p, each with bit 255 clear
// and set.
std::vector<std::string> encodings_of_y(const CurvePoint& point);

}  // namespace daxl::testing
