#pragma once

namespace daxl {

inline constexpr char VERSION[] = "0.1.4";

}  // namespace daxl
