/*
 * Turns one list line into a Request. Blank lines and lines whose first non-blank byte is '#' hold
 * none. A line starting with '{' is parsed as a JSON object whose members are checked one by one.
 * Any other line is taken whole as a URL when it holds "://", else as a record path. Every target
 * then passes the same NUL and "-" checks, and request_text gives a printable, shortened form of a
 * line for messages.
 */
#include "daxl/cli/batch/request.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "daxl/cli/base/arguments.hpp"
#include "daxl/cli/inputs/key_file.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/json_reader.hpp"
#include "daxl/core/quantity_text.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view BLANKS = " \t";
constexpr std::string_view URL_MARK = "://";

ValueFailure json_fault(const Message& fault) { return ValueFailure("JSON request: " + fault); }

// A path or URL reaches the system as a C string, which would end at a NUL.
void check_no_nul(std::string_view text, const Message& what) {
  if (text.find('\0') != std::string_view::npos)
    throw ValueFailure(what + " holds a NUL character, which no path or URL can");
}

// Requests run at once: none of them can have standard input to itself.
void check_not_standard_input(std::string_view path, const Message& what) {
  if (path == STDIN_PATH)
    throw ValueFailure(what + " is \"-\": a request cannot read standard input (write ./- for a file named -)");
}

// A JSON request's "line": digits only, as JSON writes a whole number.
std::size_t line_number(const JsonValue& value) {
  // Digits only, no leading zero, at most 12 of them, so stoull cannot overflow. "1e3", "07" and a
  // JSON string "5" all become 0, and the range check then refuses them.
  const std::string& digits = value.text;
  const bool whole = value.kind == JsonValue::Kind::Number && !digits.empty() && digits.size() <= 12 &&
                     digits.front() != '0' && digits.find_first_not_of("0123456789") == std::string::npos;
  const std::size_t number = whole ? std::stoull(digits) : 0;
  if (number < 1 || number > MAX_LINE_NUMBER)
    throw json_fault("\"line\" is not a line number (a whole number from 1 to " + own(std::to_string(MAX_LINE_NUMBER)) +
                     ")");
  return number;
}

Request json_request(std::string_view line) {
  JsonValue document;
  try {
    document = parse_json(line, RepeatedNames::Refused);
  } catch (const ValueFailure& failure) {
    // Parse faults keep their description, prefixed with "JSON request: ".
    throw json_fault(failure.description());
  }
  // The line begins with "{" after blanks, and nothing may follow the
  // document: it is an object.
  std::optional<std::string> record, url, asset, key, sha256;
  // Maps each known string member to the optional it fills; "line" is handled apart because its
  // value is a number.
  const std::array<std::pair<std::string_view, std::optional<std::string>*>, 5> members = {{
      {"record", &record},
      {"url", &url},
      {"asset", &asset},
      {"key", &key},
      {"sha256", &sha256},
  }};
  std::optional<std::size_t> line_named;
  for (auto& [name, value] : document.members) {
    if (name == "line") {
      line_named = line_number(value);
      continue;
    }
    const auto member =
        std::find_if(members.begin(), members.end(), [&name = name](const auto& known) { return known.first == name; });
    if (member == members.end())
      throw json_fault(
          "unknown member \"" + quote(name) +
          "\" (a request has \"record\" or \"url\", and may have \"asset\" or \"sha256\", \"key\" and \"line\")");
    // Builds the quoted name only when a fault needs it.
    const auto named = [&name = name] { return "\"" + own(name) + "\""; };  // only for a fault
    if (value.kind != JsonValue::Kind::String) throw json_fault(named() + " is not a string");
    require_encodable(value.text, [&named] { return "JSON request: " + named(); });
    *member->second = std::move(value.text);
  }
  // Exactly one of "record" and "url" must be present.
  if (record && url) throw json_fault("both \"record\" and \"url\" are given; a request has one of them");
  if (!record && !url) throw json_fault("neither \"record\" nor \"url\" is given");
  Request request{record ? Request::Kind::Record : Request::Kind::Url, record ? *record : *url, asset, std::nullopt};
  request.line = line_named;
  // The decoded key is stored and tested in one step; a decode that gives nothing is a fault.
  if (key && !(request.key = decode_public_key(*key)))
    throw json_fault("\"key\" is not the Base64 of a 32-byte public key");
  if (sha256) {
    if (asset) throw json_fault("both \"asset\" and \"sha256\" are given; a request has at most one of them");
    if (!is_sha256_hex(*sha256)) throw json_fault("\"sha256\" is not 64 hexadecimal digits (a SHA-256)");
    // Stored lowercase, so that digests given in either case are alike.
    request.sha256 = to_lower(*sha256);
  }
  return request;
}

}  // namespace

bool holds_request(const ListLine& line) {
  const std::size_t first = line.bytes.find_first_not_of(BLANKS);
  // A too-long line of only blanks still counts as a request, so that read_request reports its
  // length rather than passing it over. For example, 70000 spaces would be flagged, not skipped.
  return first == std::string::npos ? line.too_long : line.bytes[first] != '#';
}

std::optional<Request> read_request(const ListLine& line) {
  if (!holds_request(line)) return std::nullopt;
  const std::string_view bytes = line.bytes;
  const std::size_t first = bytes.find_first_not_of(BLANKS);
  // The length is checked before UTF-8, since a held part cut at the bound may end inside a
  // character.
  if (line.too_long)
    throw ValueFailure("the line is longer than " + own(exact_size_text(MAX_REQUEST_LINE_BYTES)) +
                       ", the most a request may have");
  check_utf8(bytes, "the line");

  Request request;
  if (bytes[first] == '{') {
    request = json_request(bytes);
  } else {
    request.kind = bytes.find(URL_MARK) == std::string_view::npos ? Request::Kind::Record : Request::Kind::Url;
    request.target = bytes;
  }
  const bool is_record = request.kind == Request::Kind::Record;
  const Message target = is_record ? own("the record path") : own("the URL");
  check_no_nul(request.target, target);
  // Only record paths and asset paths are refused as "-"; a URL is not.
  if (is_record) check_not_standard_input(request.target, target);
  if (request.asset) {
    check_no_nul(*request.asset, "the asset path");
    check_not_standard_input(*request.asset, "the asset path");
  }
  return request;
}

std::string request_text(const ListLine& line) {
  if (!line.too_long) return replace_invalid_utf8(line.bytes);
  // The characters shown lie within this many bytes (at most four each), so
  // a 64 KiB line is not cleaned whole to show its start.
  const std::size_t shown_bytes = MAX_SHOWN_REQUEST_CHARACTERS * 4;
  // Only the bytes that could hold the shown characters are cleaned: at most four bytes each.
  std::string text = replace_invalid_utf8(std::string_view(line.bytes).substr(0, shown_bytes));
  std::size_t characters = 0, end = 0;
  // Each step passes one lead byte and its continuation bytes, so a two-byte "é" counts as one
  // character. The cut therefore never splits a character.
  while (end < text.size() && characters < MAX_SHOWN_REQUEST_CHARACTERS) {
    ++characters;
    do ++end;
    while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end])));
  }
  text.resize(end);
  return text;
}

}  // namespace daxl::cli
