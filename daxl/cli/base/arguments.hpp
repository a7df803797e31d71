#pragma once

#include <optional>
#include <string>

namespace daxl::cli {

// The most requests a batch verifies at once (--jobs). Each job is a thread
// that may hold a record of 1 MiB and an asset's 8 MiB read-ahead ring, so
// 64 jobs stay within about 600 MiB, and 64 covers the processors of large
// build machines: more would only add threads waiting for the same cores.
inline constexpr unsigned MAX_JOBS = 64;

// The largest --first-line: far beyond any list's count of lines.
inline constexpr unsigned MAX_FIRST_LINE = 4'000'000'000;

// The most --retries of one request: with the waits between them, more
// could not end within a batch request's bound anyway.
inline constexpr unsigned MAX_RETRIES = 10;
// The largest --host-rate, in requests a second: above any limit a host
// would set.
inline constexpr unsigned MAX_HOST_RATE = 10'000;

// The path that stands for standard input.
inline constexpr char STDIN_PATH[] = "-";

struct Arguments;

// A SHA-256 given in hexadecimal: 64 digits, kept in lower case.
struct Sha256Hex {
  std::string digits;
  friend bool operator==(const Sha256Hex&, const Sha256Hex&) = default;
};

// A command's handler returns the process's exit status. It may fail with
// any of the three failure kinds; main reports them.
using Handler = int (*)(const Arguments&);

// One run's parsed command line: the chosen command and its own values, each
// in a member of its own, so that a handler naming an option that does not
// exist fails to compile. The grammar binds each option to its member.
struct Arguments {
  std::string command = {};
  Handler handler = nullptr;
  // The command checks TLS connections: OpenSSL starts as libcurl expects it.
  bool fetches = false;

  // Positionals and required options: set for the commands that have them.
  std::string record = {};
  std::string url = {};
  std::string type = {};
  std::string asset_id = {};
  std::string sha256 = {};
  // Optional positionals: their value when not given.
  std::string list = STDIN_PATH;
  // Options with a value: no value when not given.
  std::optional<std::string> asset = {};
  std::optional<Sha256Hex> asset_sha256 = {};
  std::optional<std::string> key = {};
  std::optional<std::string> cacert = {};
  std::optional<std::string> trust = {};
  std::optional<unsigned> jobs = {};
  std::optional<unsigned> first_line = {};
  std::optional<unsigned> retries = {};
  std::optional<unsigned> host_rate = {};
  // Flags.
  bool json = false;
  bool verbose = false;
  bool no_progress = false;
  bool quiet = false;
  bool unordered = false;

  friend bool operator==(const Arguments&, const Arguments&) = default;
};

}  // namespace daxl::cli
