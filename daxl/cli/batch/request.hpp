#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "daxl/cli/batch/list_lines.hpp"

// What one line of a batch list asks for.
namespace daxl::cli {

// How many characters of a line over MAX_REQUEST_LINE_BYTES the outputs show.
inline constexpr std::size_t MAX_SHOWN_REQUEST_CHARACTERS = 1000;

struct Request {
  enum class Kind { Record, Url };
  Kind kind = Kind::Record;
  // A local record file's path, exactly as written, or the URL of a
  // published record.
  std::string target;
  // A path: the record's asset digest is checked against this file.
  std::optional<std::string> asset;
  // The raw 32 bytes of the public key the record must carry.
  std::optional<std::string> key;
  // The asset's SHA-256 known from elsewhere, in lower-case hexadecimal: the
  // record's asset digest is checked against it (never with `asset`).
  std::optional<std::string> sha256 = std::nullopt;
  // The line number its result names instead of its place in this list: a
  // request re-run from another list keeps the number it had there.
  std::optional<std::size_t> line = std::nullopt;

  friend bool operator==(const Request&, const Request&) = default;
};

// False for a blank line (spaces and tabs only) and a comment (its first
// character other than those is "#"), whatever their length: lines that hold
// no request and are passed over.
bool holds_request(const ListLine& line);

// The largest line number a JSON request may name.
inline constexpr std::size_t MAX_LINE_NUMBER = 999'999'999'999;

// The request a line holds, by the first rule that applies: nothing for a
// line that holds none (see holds_request); a JSON object for a line whose
// first such character is "{"; the URL for a line holding "://"; else a
// record path. Throws ValueFailure, naming the fault, for a line over
// MAX_REQUEST_LINE_BYTES or not UTF-8; for a JSON request that is malformed,
// that has a member other than "record", "url", "asset", "sha256", "key" and
// "line", a repeated member, a value that is not a string (but for "line": a
// whole number from 1 to MAX_LINE_NUMBER), both or neither of "record" and
// "url", both "asset" and "sha256", a "sha256" that is not 64 hexadecimal
// digits, or a "key" that is not the Base64 of a 32-byte key; for a path
// or URL that holds a NUL character, which none can; and for the path "-",
// since no request may read standard input.
std::optional<Request> read_request(const ListLine& line);

// The line as outputs name the request: bytes that are not UTF-8 as U+FFFD,
// and a line over MAX_REQUEST_LINE_BYTES cut to its first
// MAX_SHOWN_REQUEST_CHARACTERS characters.
std::string request_text(const ListLine& line);

}  // namespace daxl::cli
