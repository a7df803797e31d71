/*
 * Tests read_request and request_text against tables of list lines. Each line goes through read,
 * which folds the three outcomes of read_request into one variant that EXPECT_EQ can compare, so
 * that each case is a single row. The three outcomes are no request, a Request, or a thrown
 * ValueFailure. The record and url helpers build expected requests whose left-out fields stay
 * unset. The bound on length is tested through the flag the ListLine carries, so no test splits a
 * real list.
 */
#include "daxl/cli/batch/request.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

using Kind = Request::Kind;

// Thirty-two bytes is the size a JSON "key" must decode to. The case carrying KEY_BASE64 expects
// these raw bytes back in the request, not the Base64 text.
const std::string KEY(32, '\x07');
const std::string KEY_BASE64 = encode_base64(KEY);

// Marks a line that holds no request. Its equality is always true, because std::variant compares
// alternatives with their own operator== and two skipped lines must match.
struct Skipped {
  friend bool operator==(Skipped, Skipped) { return true; }
};
using Read = std::variant<Skipped, Request, std::string>;  // the failure's text

Read read(const std::string& bytes, bool too_long = false) {
  try {
    const auto request = read_request({1, bytes, too_long});
    if (!request) return Skipped{};
    return *request;
  } catch (const ValueFailure& failure) {
    return std::string(failure.what());
  }
}

// Fills kind, target, asset and key in that order. sha256 and line keep their defaults, so cases
// that need them set them afterwards, as with_digest and numbered do.
Request record(std::string path, std::optional<std::string> asset = std::nullopt,
               std::optional<std::string> key = std::nullopt) {
  return {Kind::Record, std::move(path), std::move(asset), std::move(key)};
}

Request url(std::string target, std::optional<std::string> asset = std::nullopt) {
  return {Kind::Url, std::move(target), std::move(asset), std::nullopt};
}

TEST(ReadRequest, EachFormOfLine) {
  const std::string expected_json_members =
      R"( (a request has "record" or "url", and may have "asset" or "sha256", "key" and "line"))";
  const std::string digest(64, 'a');
  // The JSON case gives 64 upper-case 'A's yet expects this request, whose digest is 64 lower-case
  // 'a's: the digest comes back in lower case.
  Request with_digest = url("https://h/r");
  with_digest.sha256 = digest;
  Request numbered = record("a");
  // The largest line a request may name. One more, 1000000000000, is among the failures below.
  numbered.line = 999'999'999'999;
  const std::string not_a_line = "JSON request: \"line\" is not a line number (a whole number from 1 to 999999999999)";
  // A comment is recognised before anything else is looked at. So "\t #{...}" is skipped rather
  // than read as JSON, and a comment that is not UTF-8 is skipped rather than failing. UTF-8
  // failures count bytes from zero: in {"record":"\xc3"} the lone lead byte follows eleven
  // characters, so it is byte 11.
  const struct {
    std::string line;
    Read read;
  } cases[] = {
      // Skipped lines.
      {"", Skipped{}},
      {" \t ", Skipped{}},
      {"# a comment", Skipped{}},
      {"\t #{\"record\":1}", Skipped{}},
      {"#\xff not UTF-8, still a comment", Skipped{}},
      // Paths, exactly as written.
      {"recs/a.txt", record("recs/a.txt")},
      {" recs/a.txt ", record(" recs/a.txt ")},
      {"a # b", record("a # b")},
      {"./-", record("./-")},
      {"caf\xc3\xa9.json", record("caf\xc3\xa9.json")},
      {"recs/a.txt\r", record("recs/a.txt\r")},  // a CR inside the line belongs to it
      // URLs.
      {"https://records.example/daxl.txt", url("https://records.example/daxl.txt")},
      {"ftp://x/y", url("ftp://x/y")},  // refused when it is fetched, as verify-url refuses it
      {"not a scheme://", url("not a scheme://")},
      // JSON requests.
      {R"({"record":"recs/a.txt"})", record("recs/a.txt")},
      {R"(  {"record": "r", "asset": "model.bin", "key": ")" + KEY_BASE64 + "\"}", record("r", "model.bin", KEY)},
      {R"({"record":"dir://weird/name"})", record("dir://weird/name")},
      {R"({"url":"https://h/r","asset":"a"})", url("https://h/r", "a")},
      {R"({"record":"caf\u00e9"})", record("caf\xc3\xa9")},
      {R"({"record":""})", record("")},
      {R"({"url":"https://h/r","sha256":")" + std::string(64, 'A') + "\"}", with_digest},
      {R"({"record":"a","line":999999999999})", numbered},
      // Malformed JSON requests.
      {R"({"record":"a")", "JSON request: malformed JSON: unexpected end of input at line 1 column 14"},
      {R"({"record":"a"} x)",
       "JSON request: malformed JSON: unexpected character 'x' after the document at line 1 column 16"},
      {R"({"record":"a","record":"b"})", "JSON request: malformed JSON: repeated name at line 1 column 15"},
      {R"({"record":"a","Asset":"b"})", "JSON request: unknown member \"Asset\"" + expected_json_members},
      {R"({})", "JSON request: neither \"record\" nor \"url\" is given"},
      {R"({"asset":"a"})", "JSON request: neither \"record\" nor \"url\" is given"},
      {R"({"record":"a","url":"https://h/r"})",
       "JSON request: both \"record\" and \"url\" are given; a request has one of them"},
      {R"({"record":1})", "JSON request: \"record\" is not a string"},
      {R"({"record":null})", "JSON request: \"record\" is not a string"},
      {R"({"record":"a","asset":["b"]})", "JSON request: \"asset\" is not a string"},
      {R"({"record":"a","key":{}})", "JSON request: \"key\" is not a string"},
      {R"({"record":"a","key":"AAAA"})", "JSON request: \"key\" is not the Base64 of a 32-byte public key"},
      {R"({"record":"a","key":"/path/to/key.pub"})", "JSON request: \"key\" is not the Base64 of a 32-byte public key"},
      {R"({"record":"a","sha256":")" + digest.substr(1) + "\"}",
       "JSON request: \"sha256\" is not 64 hexadecimal digits (a SHA-256)"},
      {R"({"record":"a","asset":"b","sha256":")" + digest + "\"}",
       "JSON request: both \"asset\" and \"sha256\" are given; a request has at most one of them"},
      {R"({"record":"a","line":0})", not_a_line},
      {R"({"record":"a","line":1000000000000})", not_a_line},
      {R"({"record":"a","line":"7"})", not_a_line},
      {R"({"record":"a","line":7.0})", not_a_line},
      {R"({"record":"a","line":-7})", not_a_line},
      {R"({"record":"a","line":7e2})", not_a_line},
      {R"({"record":"\ud800"})", "JSON request: \"record\" holds an unpaired surrogate and cannot be encoded as UTF-8"},
      // What no request can be.
      {"a\xff"
       "b",
       "the line: invalid UTF-8 at byte 1"},
      {"{\"record\":\"\xc3\"}", "the line: invalid UTF-8 at byte 11"},
      {std::string("a\0b", 3), "the record path holds a NUL character, which no path or URL can"},
      {std::string("https://h/\0", 11), "the URL holds a NUL character, which no path or URL can"},
      {R"({"record":"a\u0000b"})", "the record path holds a NUL character, which no path or URL can"},
      {R"({"record":"a","asset":"\u0000"})", "the asset path holds a NUL character, which no path or URL can"},
      {"-", "the record path is \"-\": a request cannot read standard input (write ./- for a file named -)"},
      {R"({"record":"a","asset":"-"})",
       "the asset path is \"-\": a request cannot read standard input (write ./- for a file named -)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.line), c.read) << c.line;
}

// A line over the bound fails whatever it holds, unless it is a comment; the
// outputs show its first characters only.
TEST(ReadRequest, ALineOverTheBound) {
  const std::string too_long = "the line is longer than 64 KiB (65536 bytes), the most a request may have";
  const std::string held(MAX_REQUEST_LINE_BYTES, 'a');
  // The flag fails a line whatever it holds. A line of spaces alone, blank and skipped without the
  // flag, fails here too, and so does one starting with "{".
  EXPECT_EQ(read(held, true), Read(too_long));
  EXPECT_EQ(read(std::string(MAX_REQUEST_LINE_BYTES, ' '), true), Read(too_long));
  EXPECT_EQ(read("{" + held.substr(1), true), Read(too_long));
  // Only a comment is passed over though too long: holds_request decides from its first character
  // after spaces and tabs.
  EXPECT_EQ(read("  #" + held.substr(3), true), Read(Skipped{}));
  EXPECT_EQ(read(held), Read(record(held)));

  // Too long, the text is cut to MAX_SHOWN_REQUEST_CHARACTERS characters, here as many bytes since
  // each is ASCII. Not too long, it is shown whole, however many bytes it has.
  EXPECT_EQ(request_text({1, held, true}), std::string(MAX_SHOWN_REQUEST_CHARACTERS, 'a'));
  EXPECT_EQ(request_text({1, held, false}), held);
  std::string wide;  // two bytes a character: cut at a character's end
  for (std::size_t i = 0; i < MAX_REQUEST_LINE_BYTES / 2; ++i) wide += "\xc3\xa9";
  // The cut counts characters, not bytes: 1000 two-byte characters keep 2000 bytes.
  EXPECT_EQ(request_text({1, wide, true}), wide.substr(0, 2 * MAX_SHOWN_REQUEST_CHARACTERS));
}

// Each byte that is not part of a valid character becomes its own U+FFFD (EF BF BD). The cut-short
// E2 82 before "x" gives two, and ED A0 80 gives three, since UTF-8 may not encode a surrogate.
TEST(RequestText, BytesThatAreNotUtf8AsReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"recs/a.txt", "recs/a.txt"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xc3", "\xef\xbf\xbd"},
      {"\xe2\x82"
       "x",
       "\xef\xbf\xbd\xef\xbf\xbd"
       "x"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [line, text] : cases) EXPECT_EQ(request_text({1, line, false}), text) << line;
}

}  // namespace
}  // namespace daxl::cli
