#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "daxl/core/file.hpp"
#include "daxl/core/message.hpp"

namespace daxl::cli {

// How often a hash that waits for its next block tells its observer anyway,
// so that a progress line shows a stalled source as stalled.
constexpr std::chrono::milliseconds HASH_OBSERVE_INTERVAL{100};

// Told the number of bytes hashed so far, after each block and every
// HASH_OBSERVE_INTERVAL while the next block is awaited, and the source's size
// when it is known (a regular file, as it was when hashing began); runs on the
// calling thread, between hash calls.
using HashObserver = std::function<void(std::uint64_t hashed, std::optional<std::uint64_t> size)>;

// SHA-256 of everything readable from an open descriptor, hashed as a stream:
// a reader thread keeps a few fixed-size blocks ahead of the hashing, so that
// memory does not grow with the asset's size. `name` names the source in a
// failure. Throws SystemFailure, and whatever `observe` throws.
std::string hash_descriptor(int fd, const Message& name, const HashObserver& observe = {});

// SHA-256 of a file's contents, hashed as a stream. A file that shrinks or
// grows while it is read gives the digest of what was read. `kinds` tells
// what the path may name (see open_for_reading). Throws SystemFailure naming
// the file (missing, unreadable, a directory).
std::string hash_file(const std::string& path, const HashObserver& observe = {}, FileKinds kinds = FileKinds::Any);

}  // namespace daxl::cli
