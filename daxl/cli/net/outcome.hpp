#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "daxl/cli/net/fetch_failure.hpp"
#include "daxl/core/failure.hpp"

// Tasks run together (requests, fetches) each end with a value or a failure
// of their own: one task's failure is kept as its outcome rather than thrown
// across the others, and thrown again by whoever takes that outcome.
namespace daxl::cli {

// A failure caught and kept, of any kind that fetching raises, a fetch's
// with its facts.
using CaughtFailure = std::variant<SystemFailure, ValueFailure, FetchFailure>;

template <typename Value>
using Outcome = std::variant<Value, CaughtFailure>;

// The outcome of the task numbered `id` (the number its start returned).
template <typename Value>
struct Completion {
  std::size_t id;
  Outcome<Value> outcome;
};

// Throws the failure kept, as the kind it was.
[[noreturn]] inline void rethrow(const CaughtFailure& failure) {
  if (const auto* fetch = std::get_if<FetchFailure>(&failure)) throw *fetch;
  if (const auto* system = std::get_if<SystemFailure>(&failure)) throw *system;
  throw std::get<ValueFailure>(failure);
}

// The value of `outcome`; throws the failure it holds instead.
template <typename Value>
Value take(Outcome<Value> outcome) {
  if (const auto* failure = std::get_if<CaughtFailure>(&outcome)) rethrow(*failure);
  return std::get<Value>(std::move(outcome));
}

// Runs `step`; the FetchFailure, SystemFailure or ValueFailure it throws, as
// the kind it was, or nothing when it returns. Other exceptions pass.
template <typename Step>
std::optional<CaughtFailure> failure_of(Step&& step) {
  try {
    step();
  } catch (const FetchFailure& failure) {
    return failure;
  } catch (const SystemFailure& failure) {
    return failure;
  } catch (const ValueFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

// What `make` returns, or the SystemFailure or ValueFailure it throws.
template <typename Value, typename Make>
Outcome<Value> outcome_of(Make&& make) {
  std::optional<Value> value;
  if (auto failure = failure_of([&] { value.emplace(make()); })) return std::move(*failure);
  return std::move(*value);
}

}  // namespace daxl::cli
