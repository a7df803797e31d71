/*
 * Arithmetic on the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2, with p = 2^255 - 19 and d =
 * -121665/121666, built on OpenSSL big numbers for tests. Points travel as pairs of 32-byte
 * little-endian coordinates. They are converted to big numbers for each operation, reduced modulo
 * p by one shared Field, and written back. small_order_points walks the multiples of an
 * order-eight point, and encodings_of_y gives the byte forms a y coordinate can take. Any failed
 * OpenSSL step throws runtime_error naming the step.
 */
#include "daxl/testing/curve.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/bn.h>

namespace daxl::testing {
namespace {

constexpr int FIELD_BYTES = 32;
constexpr BN_ULONG D_NUMERATOR = 121665;  // d = -121665 / 121666
constexpr BN_ULONG D_DENOMINATOR = 121666;

using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Context = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

void require(bool ok, const char* step) {
  // Each OpenSSL call is checked; a failure throws runtime_error naming that step.
  if (!ok) throw std::runtime_error(std::string("curve arithmetic failed in ") + step);
}

Number make(BIGNUM* raw) {
  require(raw != nullptr, "allocation");
  return Number(raw, &BN_free);
}

Number word(BN_ULONG value) {
  Number n = make(BN_new());
  require(BN_set_word(n.get(), value) == 1, "set_word");
  return n;
}

// The bytes are read as little-endian, matching the point encoding.
Number from_bytes(const std::string& bytes) {
  return make(
      BN_lebin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

std::string to_bytes(const BIGNUM* n) {
  std::string bytes(FIELD_BYTES, '\0');
  // Pads to exactly 32 little-endian bytes; a value needing more than 32 bytes makes the call fail
  // and throw.
  require(BN_bn2lebinpad(n, reinterpret_cast<unsigned char*>(bytes.data()), FIELD_BYTES) == FIELD_BYTES, "bn2lebinpad");
  return bytes;
}

// Arithmetic modulo p.
class Field {
 public:
  // d_ starts as 0 because computing d with div needs context_ and p_ to exist first. They are
  // declared, and so built, before d_.
  Field() : context_(BN_CTX_new(), &BN_CTX_free), p_(word(1)), d_(word(0)) {
    require(context_ != nullptr, "context");
    // p = 2^255 - 19, built as 1 shifted left by 255 minus 19.
    require(BN_lshift(p_.get(), p_.get(), 255) == 1 && BN_sub_word(p_.get(), 19) == 1, "p");
    d_ = div(*neg(*word(D_NUMERATOR)), *word(D_DENOMINATOR));
  }

  const BIGNUM& p() const { return *p_; }
  const BIGNUM& d() const { return *d_; }

  Number add(const BIGNUM& a, const BIGNUM& b) const { return op(BN_mod_add, a, b, "add"); }
  Number sub(const BIGNUM& a, const BIGNUM& b) const { return op(BN_mod_sub, a, b, "sub"); }
  Number mul(const BIGNUM& a, const BIGNUM& b) const { return op(BN_mod_mul, a, b, "mul"); }
  Number neg(const BIGNUM& a) const { return sub(*word(0), a); }

  Number div(const BIGNUM& a, const BIGNUM& b) const {
    const Number inverse = make(BN_mod_inverse(nullptr, &b, p_.get(), context_.get()));
    return mul(a, *inverse);
  }

  // A square root, or nullptr when the value is not a square.
  Number sqrt(const BIGNUM& a) const {
    // Squaring the result and comparing it with a makes a non-square yield nullptr, whatever
    // BN_mod_sqrt returns for such input.
    Number root(BN_mod_sqrt(nullptr, &a, p_.get(), context_.get()), &BN_free);
    if (root && BN_cmp(mul(*root, *root).get(), &a) != 0) root.reset();
    return root;
  }

 private:
  using Operation = int (*)(BIGNUM*, const BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*);
  Number op(Operation operation, const BIGNUM& a, const BIGNUM& b, const char* step) const {
    Number out = make(BN_new());
    require(operation(out.get(), &a, &b, p_.get(), context_.get()) == 1, step);
    return out;
  }

  Context context_;
  Number p_;
  Number d_;
};

const Field& field() {
  // A function-local static is built once on first use, and every caller shares that one modulus
  // and context.
  static const Field instance;
  return instance;
}

// A point of order 8: its double (x', y') has y' = (y^2 + x^2) / (1 - d x^2 y^2) = 0,
// so x^2 = -y^2, and the curve equation becomes d y^4 + 2 y^2 - 1 = 0.
CurvePoint order_eight_point() {
  const Field& f = field();
  const Number root = f.sqrt(*f.add(*word(1), f.d()));
  require(root != nullptr, "sqrt(1 + d)");
  // Solving d y^4 + 2 y^2 - 1 = 0 gives y^2 = (-1 ± sqrt(1 + d)) / d. Only a root where y^2 is
  // itself a square gives a usable y.
  for (const Number& numerator : {f.sub(*root, *word(1)), f.sub(*f.neg(*root), *word(1))}) {
    const Number y2 = f.div(*numerator, f.d());
    const Number y = f.sqrt(*y2);
    if (!y) continue;
    const Number x = f.sqrt(*f.neg(*y2));
    require(x != nullptr, "sqrt(-y^2)");
    return {to_bytes(x.get()), to_bytes(y.get())};
  }
  throw std::runtime_error("no point of order 8");
}

}  // namespace

CurvePoint identity_point() { return {to_bytes(word(0).get()), to_bytes(word(1).get())}; }

bool on_curve(const CurvePoint& point) {
  const Field& f = field();
  const Number x2 = f.mul(*from_bytes(point.x), *from_bytes(point.x));
  const Number y2 = f.mul(*from_bytes(point.y), *from_bytes(point.y));
  const Number left = f.sub(*y2, *x2);
  // The curve equation as written above, checked with both sides reduced modulo p.
  const Number right = f.add(*word(1), *f.mul(f.d(), *f.mul(*x2, *y2)));
  return BN_cmp(left.get(), right.get()) == 0;
}

CurvePoint add(const CurvePoint& a, const CurvePoint& b) {
  const Field& f = field();
  const Number x1 = from_bytes(a.x), y1 = from_bytes(a.y), x2 = from_bytes(b.x), y2 = from_bytes(b.y);
  // This is the addition law for this curve. dxxyy = d x1 x2 y1 y2 appears in both denominators,
  // with opposite signs.
  const Number dxxyy = f.mul(f.d(), *f.mul(*f.mul(*x1, *x2), *f.mul(*y1, *y2)));
  const Number x3 = f.div(*f.add(*f.mul(*x1, *y2), *f.mul(*y1, *x2)), *f.add(*word(1), *dxxyy));
  const Number y3 = f.div(*f.add(*f.mul(*y1, *y2), *f.mul(*x1, *x2)), *f.sub(*word(1), *dxxyy));
  return {to_bytes(x3.get()), to_bytes(y3.get())};
}

std::vector<CurvePoint> small_order_points() {
  const CurvePoint generator = order_eight_point();
  std::vector<CurvePoint> points = {identity_point()};
  while (points.size() < 8) points.push_back(add(points.back(), generator));
  return points;
}

std::vector<std::string> encodings_of_y(const CurvePoint& point) {
  const Field& f = field();
  const Number y = from_bytes(point.y);
  std::vector<std::string> values = {point.y};
  const Number non_canonical = make(BN_new());
  require(BN_add(non_canonical.get(), y.get(), &f.p()) == 1, "y + p");
  // y + p still fits in 255 bits only when y < 19. For example, y = 1 gives 2^255 - 18, so the
  // identity point has four encodings.
  if (BN_num_bits(non_canonical.get()) <= 255) values.push_back(to_bytes(non_canonical.get()));
  std::vector<std::string> encodings;
  for (std::string value : values) {
    encodings.push_back(value);
    // The top bit of the last little-endian byte carries x's sign, so each value appears both with
    // and without it.
    value.back() = static_cast<char>(value.back() | 0x80);
    encodings.push_back(value);
  }
  return encodings;
}

}  // namespace daxl::testing
