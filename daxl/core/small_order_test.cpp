#include "daxl/core/small_order.hpp"

#include <gtest/gtest.h>

#include <set>

#include "daxl/testing/curve.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using testing::CurvePoint;

std::string with_sign_bit(std::string encoding) {
  encoding.back() = static_cast<char>(encoding.back() | 0x80);
  return encoding;
}

// The table in the code is checked against points found by curve arithmetic.
TEST(SmallOrder, EveryEncodingOfTheEightPoints) {
  const std::vector<CurvePoint> points = testing::small_order_points();
  ASSERT_EQ(points.size(), 8U);
  std::set<std::pair<std::string, std::string>> distinct;
  for (const CurvePoint& point : points) {
    EXPECT_TRUE(testing::on_curve(point));
    distinct.emplace(point.x, point.y);
  }
  EXPECT_EQ(distinct.size(), 8U);
  // points[k] is k times points[1], so one more step returns to the identity.
  EXPECT_EQ(testing::add(points[7], points[1]), testing::identity_point());

  std::set<std::string> encodings;
  for (const CurvePoint& point : points)
    for (const std::string& encoding : testing::encodings_of_y(point)) encodings.insert(encoding);
  EXPECT_EQ(encodings.size(), 14U);
  for (const std::string& encoding : encodings)
    EXPECT_TRUE(has_small_order(encoding)) << testing::encode_base64(encoding);
}

TEST(SmallOrder, OtherPointsAndNearMisses) {
  // p = 2^255 - 19, little-endian.
  std::string p(32, '\xff');
  p.front() = '\xed';
  p.back() = '\x7f';
  auto low_byte = [&](unsigned char value) {
    std::string encoding = p;
    encoding.front() = static_cast<char>(value);
    return encoding;
  };
  const std::string others[] = {
      std::string(1, '\x02') + std::string(31, '\0'),  // y = 2
      low_byte(0xeb),                                  // p - 2
      low_byte(0xef),                                  // p + 2, which is 2
      low_byte(0xff),                                  // 2^255 - 1, which is 18
      testing::make_test_key().public_key,
      // The base point, of prime order.
      std::string("\x58\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66"
                  "\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66",
                  32),
  };
  for (const std::string& encoding : others) {
    EXPECT_FALSE(has_small_order(encoding)) << testing::encode_base64(encoding);
    EXPECT_FALSE(has_small_order(with_sign_bit(encoding))) << testing::encode_base64(encoding);
  }
}

}  // namespace
}  // namespace daxl
