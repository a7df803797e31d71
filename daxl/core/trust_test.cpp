/*
 * Tests the trust file end to end: reading its text, looking up an entry, and the key check and
 * trust decision that a record gets against it. Every case reads its own file through
 * `trust_file`, so cases share no state beyond the constant keys and the instant `NOW`. Reasons
 * and failures are compared as whole strings, so a change of wording anywhere in a reason breaks
 * these tests on purpose. Line numbers in expected reasons are counted from the file text each
 * case builds.
 */
#include "daxl/core/trust.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

using std::chrono::days;
using std::chrono::hours;

// Each key is 32 bytes, the length the file requires of a key, and the three differ in every byte.
const std::string KEY_A(32, 'a'), KEY_B(32, 'b'), KEY_C(32, 'c');
const std::string A = encode_base64(KEY_A), B = encode_base64(KEY_B), C = encode_base64(KEY_C);
// Taken once: `utc` builds dates from it and `reason` checks at it, so a date an hour off stays an
// hour off however long the tests take.
const TrustClock::time_point NOW = TrustClock::now();

// An RFC 3339 date-time in UTC, `offset` from now.
std::string utc(TrustClock::duration offset) {
  // Whole seconds, since the format below prints no fraction; flooring to days gives the date, and
  // the rest is the time of day. Example: one hour back from 00:30 is 23:30 of the day before.
  const auto when = std::chrono::floor<std::chrono::seconds>(NOW + offset);
  const auto day = std::chrono::floor<days>(when);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(when - day);
  // The longest text, "YYYY-MM-DDTHH:MM:SSZ", is 20 characters plus the terminating zero.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A record of a publisher, the Base64 of a raw key, and a canonical location under the default
// prefix; an empty `canonical` leaves the field out, as the cases of a record without a location
// need.
FieldMap record(const std::string& publisher, const std::string& key,
                const std::string& canonical = "https://models.example/org/model.txt") {
  FieldMap fields = {{"publisher", publisher}, {"public-key", encode_base64(key)}};
  if (!canonical.empty()) fields["canonical"] = canonical;
  return fields;
}

// The name keeps its quotes, as every expected reason and failure spells it.
TrustFile trust_file(const std::string& text) { return read_trust_file(text, "'trust.txt'"); }

std::string reason(const FieldMap& fields, const std::string& text) {
  // The file is read anew for each case, and every case also checks that the trust check is the
  // one named "key".
  const NamedCheck check = trust_check(fields, trust_file(text), NOW);
  EXPECT_EQ(check.name, "key");
  // A result that is not true, whether false or not given, yields its reason rather than "pass".
  return check.result == true ? "pass" : check.reason.text();
}

TEST(TrustCheck, KeysPublishersAndRevocations) {
  const std::string file =
      "# publishers we take models from\n"
      "publisher: Example Labs\nkey: " +
      A + "\nkey: " + B +  // rotating: the old key and the new
      "\n\npublisher: Other Org\nKEY: " + C + "\n\nrevoked: " + B + "\n";
  // A publisher differing only in case or white space gets a "did you mean" naming the entry's
  // line; "Example Lab" differs by a letter, so it gets none.
  const std::pair<FieldMap, std::string> cases[] = {
      {record("Example Labs", KEY_A), "pass"},
      {record("Other Org", KEY_C), "pass"},
      {record("Example Labs", KEY_C),
       "the record's key \"" + C + "\" is not among the keys trusted for \"Example Labs\" ('trust.txt' line 2)"},
      {record("example labs", KEY_A),
       "'trust.txt' has no entry for the publisher \"example labs\"; did you mean \"Example Labs\" ('trust.txt' line "
       "2)?"},
      {record(" Example\tLABS ", KEY_A),
       "'trust.txt' has no entry for the publisher \" Example\tLABS \"; did you mean \"Example Labs\" ('trust.txt' "
       "line 2)?"},
      {record("Example Lab", KEY_A), "'trust.txt' has no entry for the publisher \"Example Lab\""},
      {record("other  org", KEY_C),
       "'trust.txt' has no entry for the publisher \"other  org\"; did you mean \"Other Org\" ('trust.txt' line 6)?"},
      {record("Example Labs", KEY_B), "the record's key \"" + B + "\" is revoked ('trust.txt' line 9)"},
      {record("Nobody", KEY_A), "'trust.txt' has no entry for the publisher \"Nobody\""},
      {FieldMap{{"public-key", A}}, "the record names no publisher"},
      {FieldMap{{"publisher", "Example Labs"}, {"public-key", "AAAA"}}, "the record has no usable public key"},
  };
  // The expected reason is streamed so a failing case shows which one it was.
  for (const auto& [fields, expected] : cases) EXPECT_EQ(reason(fields, file), expected) << expected;
}

// The decision says, for a program and a report, which entry or line it rests
// on and, when refused, why in one word.
TEST(TrustDecision, NamesItsLineAndWhyNot) {
  const std::string file = "publisher: P\nkey: " + A +
                           "\ncanonical: https://models.example/org\n\n"
                           "publisher: Old\nkey: " +
                           B +
                           "\nvalid-until: 2001-01-01\n\n"
                           "publisher: New\nkey: " +
                           B + "\nvalid-after: 9999-01-01\n\nrevoked: " + C + "\n";
  const TrustFile trust = trust_file(file);
  // A decision is checked on three counts: its refusal, its line, and whether it carries a reason.
  const struct {
    FieldMap fields;
    std::optional<TrustRefusal> refusal;
    std::size_t line;
  } cases[] = {
      {record("P", KEY_A), std::nullopt, 1},
      {record("P", KEY_B), TrustRefusal::key_not_trusted, 1},
      {record("P", KEY_A, "https://other.example/x"), TrustRefusal::outside_prefix, 1},
      {record("P", KEY_C), TrustRefusal::revoked, 13},
      {record("Nobody", KEY_A), TrustRefusal::unknown_publisher, 0},
      {record("Old", KEY_B), TrustRefusal::expired, 5},
      {record("New", KEY_B), TrustRefusal::not_yet_valid, 9},
  };
  for (const auto& c : cases) {
    const TrustDecision decision = decide_trust(c.fields, trust, NOW);
    // No refusal means the record is trusted.
    EXPECT_EQ(decision.refusal, c.refusal) << c.fields.at("publisher");
    EXPECT_EQ(decision.line, c.line) << c.fields.at("publisher");
    // A reason is given exactly when the record is refused.
    EXPECT_EQ(decision.reason.empty(), !c.refusal);
  }
}

TEST(TrustCheck, DatesBoundTheEntry) {
  const auto entry = [](const std::string& dates) { return "publisher: P\nkey: " + A + "\n" + dates; };
  // The first three cases set a window an hour either side of now; the rest take only the date
  // part of `utc`, so today as both bounds passes (start of day to end of day), while yesterday's
  // end or tomorrow's start refuses.
  const std::pair<std::string, std::string> cases[] = {
      {"valid-after: " + utc(-hours(1)) + "\nvalid-until: " + utc(hours(1)) + "\n", "pass"},
      {"valid-after: " + utc(hours(1)) + "\n", "the entry of \"P\" is not valid yet ('trust.txt' line 1)"},
      {"valid-until: " + utc(-hours(1)) + "\n", "the entry of \"P\" is no longer valid ('trust.txt' line 1)"},
      // A date stands for a whole day, inclusive at both ends.
      {"valid-after: " + utc(days(0)).substr(0, 10) + "\nvalid-until: " + utc(days(0)).substr(0, 10) + "\n", "pass"},
      {"valid-until: " + utc(-days(1)).substr(0, 10) + "\n",
       "the entry of \"P\" is no longer valid ('trust.txt' line 1)"},
      {"valid-after: " + utc(days(1)).substr(0, 10) + "\n", "the entry of \"P\" is not valid yet ('trust.txt' line 1)"},
  };
  for (const auto& [dates, expected] : cases) EXPECT_EQ(reason(record("P", KEY_A), entry(dates)), expected) << dates;
}

TEST(TrustCheck, CanonicalPrefixesEndAtABoundary) {
  // The one prefix sits on a path segment, so the cases probe the boundary on either side of
  // "org".
  const std::string file = "publisher: P\nkey: " + A + "\ncanonical: https://models.example/org\n";
  const std::string outside = "lies under none of the locations trusted for \"P\" ('trust.txt' line 1)";
  // A query or fragment after the prefix still lies under it; "/organic" shares the characters but
  // not the segment, and the bare host, another port or a longer host lie outside. Refusals quote
  // the location as normalised, without its scheme; one that cannot be normalised is quoted as
  // given.
  const std::pair<std::string, std::string> cases[] = {
      {"https://models.example/org", "pass"},
      {"https://models.example/org/x", "pass"},
      {"http://www.Models.Example/org/x/", "pass"},  // as the canonical check compares
      {"https://models.example/org?v=2", "pass"},
      {"https://models.example/org#a", "pass"},
      {"https://models.example/organic", "the record's canonical location \"models.example/organic\" " + outside},
      {"https://models.example/", "the record's canonical location \"models.example\" " + outside},
      {"https://models.example:8443/org/x", "the record's canonical location \"models.example:8443/org/x\" " + outside},
      {"https://models.example.net/org", "the record's canonical location \"models.example.net/org\" " + outside},
      {"", "the record has no canonical location, and \"P\" is trusted only for some ('trust.txt' line 1)"},
      {"https://models.example:99999/org",
       "the record's canonical location \"https://models.example:99999/org\" cannot be normalised, and \"P\" is "
       "trusted only for some ('trust.txt' line 1)"},
  };
  for (const auto& [canonical, expected] : cases)
    EXPECT_EQ(reason(record("P", KEY_A, canonical), file), expected) << canonical;
}

// A server resolves dot segments (after decoding escapes), so a location that
// holds one is taken elsewhere than its text says, out from under the prefix.
TEST(TrustCheck, DotSegmentsNeverLieUnderAPrefix) {
  // The prefix ends at "org", so every path below either tries to leave it or stays inside it.
  const std::string file = "publisher: P\nkey: " + A + "\ncanonical: https://models.example/org\n";
  // Each spelling must be refused for holding a dot segment, not matched against the prefix.
  for (const std::string path :
       {"/org/../mallory/m.txt", "/org/%2e%2e/mallory/m.txt", "/org/%2E%2e/m.txt", "/org/.%2E/m.txt", "/org/./m.txt",
        "/org/%2e/m.txt", "/org/x/..", "/org/..%2fm.txt", "/org/..%5Cm.txt", "/org/..\\m.txt",
        "/org/x/%2e%2e/../../m.txt",
        // As servers that drop parameters, decode twice, trim or read %u take them.
        "/org/..;/m.txt", "/org/%252e%252e/m.txt", "/org/..%00/m.txt", "/org/..%20/m.txt", "/org/.. /m.txt",
        "/org/.../m.txt", "/org/%c0%ae%c0%ae/m.txt", "/org/%u002e%u002e/m.txt", "/org/%%32%65%%32%65/m.txt",
        "/org/\xef\xbc\x8e\xef\xbc\x8e/m.txt", "/org/%ef%bc%8e%ef%bc%8e/m.txt"}) {
    // The reason quotes the location without its scheme.
    const std::string location = "models.example" + path;
    EXPECT_EQ(reason(record("P", KEY_A, "https://" + location), file),
              "the record's canonical location \"" + location +
                  "\" holds a \".\" or \"..\" path segment, which leaves the locations trusted for \"P\" "
                  "('trust.txt' line 1)")
        << path;
  }
  // Dots that are not a whole segment, and dot segments outside the path, are fine.
  for (const std::string path :
       {"/org/..m.txt", "/org/m..txt", "/org/.well-known/daxl.txt", "/org/%2e%2ex", "/org/m.txt?next=../x",
        "/org/m.txt#../x", "/org/a%2fb", "/org/a;v=1/m.txt", "/org/%25/m.txt", "/org/caf\xc3\xa9.txt"})
    EXPECT_EQ(reason(record("P", KEY_A, "https://models.example" + path), file), "pass") << path;
  // A backslash in the authority: some readers end the host there.
  EXPECT_EQ(reason(record("P", KEY_A, "https://other.example\\@models.example/org/x"), file),
            "the record's canonical location \"https://other.example\\@models.example/org/x\" holds a \"\\\" before "
            "its path, where some readers end its host, so it lies under none of the locations trusted for \"P\" "
            "('trust.txt' line 1)");
  // Without prefixes, the location is not the key's business.
  EXPECT_EQ(reason(record("P", KEY_A, "https://models.example/org/../x"), "publisher: P\nkey: " + A + "\n"), "pass");
}

// One entry of many keys or prefixes is searched, not scanned: a record's
// check stays cheap, and every key and prefix still counts.
TEST(TrustCheck, LargeEntriesStillMatchEachKeyAndPrefix) {
  // The added keys are 28 letters and a four-digit number, 32 bytes each and all different; each
  // prefix pairs host h<i> with path p<i>.
  std::string file = "publisher: P\nkey: " + A + "\n";
  for (int i = 0; i < 2000; ++i) {
    file += "key: " + encode_base64(std::string(28, 'k') + std::to_string(1000 + i)) + "\n";
    file += "canonical: https://h" + std::to_string(i) + ".example/p" + std::to_string(i) + "\n";
  }
  // The same prefix twice is kept once, so the entry ends with 2000 + 1 = 2001 prefixes.
  file += "key: " + B + "\ncanonical: https://models.example/org\ncanonical: https://models.example/org\n";
  const TrustFile trust = trust_file(file);
  const auto pass = [&](const FieldMap& fields) { return trust_check(fields, trust, NOW).result == true; };
  // KEY_A opens the file and KEY_B closes it, so both ends of the entry must still be found.
  EXPECT_TRUE(pass(record("P", KEY_A)));
  EXPECT_TRUE(pass(record("P", KEY_B, "https://models.example/org")));
  EXPECT_TRUE(pass(record("P", KEY_A, "https://h1999.example/p1999/x")));
  EXPECT_TRUE(pass(record("P", KEY_A, "https://h0.example/p0?x")));
  EXPECT_FALSE(pass(record("P", KEY_C)));
  // The host of one prefix with the path of another is refused, as is a path running past a
  // segment boundary and a bare host above a prefix.
  EXPECT_FALSE(pass(record("P", KEY_A, "https://h1.example/p0")));
  EXPECT_FALSE(pass(record("P", KEY_A, "https://h1.example/p1x")));
  EXPECT_FALSE(pass(record("P", KEY_A, "https://h1.example")));
  // Taken apart once: the second look-up gives the very same entry.
  EXPECT_EQ(trust_entry(trust, "P"), trust_entry(trust, "P"));
  EXPECT_EQ(trust_entry(trust, "P")->canonical_prefixes.size(), 2001u);
  // A prefix of only a host admits any path on that host, but not a longer host or another port.
  const std::string host = "publisher: P\nkey: " + A + "\ncanonical: https://models.example\n";
  EXPECT_EQ(reason(record("P", KEY_A, "https://models.example/x"), host), "pass");
  EXPECT_NE(reason(record("P", KEY_A, "https://models.example.net/x"), host), "pass");
  EXPECT_NE(reason(record("P", KEY_A, "https://models.example:8443/x"), host), "pass");
}

TEST(TrustFile, EveryMalformedLineMakesTheFileUnusable) {
  const std::string entry = "publisher: P\nkey: " + A + "\n";
  // A failure names the file, then the first faulty line and what is wrong with it.
  const std::pair<std::string, std::string> cases[] = {
      {entry + "revokd: " + B + "\n", "line 3 has an unknown name \"revokd\""},
      {entry + "key " + B + "\n", "line 3 is not a \"name: value\" line"},
      {entry + "key: AAAA\n", "line 3 holds no Base64 of a 32-byte public key"},
      {entry + "revoked: not a key\n", "line 3 holds no Base64 of a 32-byte public key"},
      {entry + "valid-until: 2026-02-30\n", "line 3 holds no RFC 3339 date-time in UTC, nor a date"},
      {entry + "valid-until: 2026-01-01T00:00:00+01:00\n", "line 3 holds no RFC 3339 date-time in UTC, nor a date"},
      {entry + "valid-until: 2026-01-01\nvalid-until: 2027-01-01\n", "line 4 gives the entry a second valid-until"},
      {entry + "publisher: Q\n", "line 3 gives a second publisher to the entry"},
      {entry + "canonical: https://x.example:port/\n",
       "line 3 holds a canonical location that cannot be normalised: invalid port in URL "
       "'https://x.example:port/': port"},
      {"\nkey: " + A + "\n", "line 2 begins an entry without a publisher (only revocations may stand alone)"},
      {"publisher: P\n", "line 1 begins an entry without a key"},
      {entry + "\n# again\n" + entry, "line 5 begins a second entry for \"P\""},
      {"publisher:\nkey: " + A + "\n", "line 1 names no publisher"},
      // An empty prefix would trust every location.
      {entry + "canonical:\n", "line 3 names no canonical location"},
      {entry + "canonical: https://\n", "line 3 names no canonical location"},
      {entry + "canonical: /\n", "line 3 names no canonical location"},
  };
  for (const auto& [text, message] : cases) {
    try {
      // Reaching the next line means the malformed text was accepted.
      trust_file(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ValueFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "trust file 'trust.txt' " + message) << text;
    }
  }
  // Revocations may stand alone, comments and a byte-order mark are skipped.
  const TrustFile fine = trust_file("\xef\xbb\xbf# keys\nrevoked: " + B + "\nrevoked: " + C + "\n\n" + entry);
  EXPECT_EQ(fine.entries.size(), 1u);
  EXPECT_EQ(fine.revoked.size(), 2u);
}

// Entries are taken apart only when looked up: from where each begins to the
// blank line that ends it, wherever it lies in the file.
TEST(TrustFile, EachEntryIsReadBackWhole) {
  const std::string file = "\xef\xbb\xbfpublisher: First\r\nkey: " + A + "\r\n# a comment inside\r\nkey: " + B +
                           "\r\nrevoked: " + C + "\r\n\r\n\n  \npublisher: Last\nkey: " + C +
                           "\ncanonical: https://models.example/org\nvalid-until: 2030-01-01";
  const TrustFile trust = trust_file(file);
  const std::shared_ptr<const TrustEntry> first = trust_entry(trust, "First"), last = trust_entry(trust, "Last");
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->publisher, "First");
  EXPECT_EQ(first->line, 1u);
  // The comment between the keys leaves both keys in the entry.
  EXPECT_EQ(first->keys, (std::vector{KEY_A, KEY_B}));
  EXPECT_EQ(last->line, 9u);
  EXPECT_EQ(last->keys, std::vector{KEY_C});
  // The prefix is held in the normalised form, without its scheme.
  EXPECT_EQ(last->canonical_prefixes, std::vector<std::string>{"models.example/org"});
  // A date as valid-until stands for the end of that day.
  EXPECT_EQ(last->valid_until, parse_utc_time("2030-01-01", true));
  EXPECT_FALSE(last->valid_after);
  EXPECT_EQ(trust_entry(trust, "Nobody"), nullptr);
  // Look-up is by the exact name; a near one is left to `near_publisher`.
  EXPECT_EQ(trust_entry(trust, "first"), nullptr);
  // The revocation is kept with its line even though it stands inside an entry.
  EXPECT_EQ(trust.revoked.at(KEY_C), 5u);
}

// Among many entries each is found at its line by its whole name, and a
// second entry far from the first is refused where it begins; a bad line
// still fails at the first fault in the file.
TEST(TrustFile, ManyEntriesAreFoundByTheirWholeName) {
  std::string file;
  for (int i = 0; i < 3000; ++i) file += "publisher: Publisher " + std::to_string(i) + "\nkey: " + A + "\n\n";
  const TrustFile trust = trust_file(file);
  EXPECT_EQ(trust.entries.size(), 3000u);
  for (const std::size_t i : {0, 1, 10, 299, 2999}) {
    const auto entry = trust_entry(trust, "Publisher " + std::to_string(i));
    ASSERT_TRUE(entry) << i;
    EXPECT_EQ(entry->publisher, "Publisher " + std::to_string(i));
    EXPECT_EQ(entry->line, 3 * i + 1);
    EXPECT_EQ(entry->keys, std::vector{KEY_A});
  }
  // None of these is an entry's whole name: a prefix of one, a number past the last, a trailing
  // space, another case, a leading zero, the empty name.
  for (const std::string name : {"Publisher", "Publisher 3000", "Publisher 1 ", "publisher 1", "Publisher 01", ""})
    EXPECT_EQ(trust_entry(trust, name), nullptr) << name;
  const std::string again = "publisher: Publisher 10\nkey: " + B + "\n";
  // A bad line after the duplicate and a blank line still leaves the duplicate as the first fault,
  // a bad line inside the duplicate entry is reported in its place, and a bad line at the top
  // comes before everything.
  const std::pair<std::string, std::string> cases[] = {
      {file + again, "line 9001 begins a second entry for \"Publisher 10\""},
      {file + again + "\nkey " + A + "\n", "line 9001 begins a second entry for \"Publisher 10\""},
      {file + again + "key " + A + "\n", "line 9003 is not a \"name: value\" line"},
      {"publisher: Q\nkey " + A + "\n\n" + file + again, "line 2 is not a \"name: value\" line"},
  };
  for (const auto& [text, message] : cases) {
    try {
      trust_file(text);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const ValueFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "trust file 'trust.txt' " + message);
    }
  }
}

// Names are lowered in full, not only their ASCII letters: the KELVIN SIGN
// lowers to "k".
TEST(TrustFile, NamesAreLoweredInFull) {
  // Names are matched after lowering, so upper and mixed case spell the same names.
  const TrustFile trust = trust_file("PUBLISHER: P\n\u212aEY: " + A + "\nValid-Until: 2030-01-01\n");
  const auto entry = trust_entry(trust, "P");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->keys, std::vector{KEY_A});
  EXPECT_TRUE(entry->valid_until);
  // Unknown names are reported as lowered: lowering may change a letter outside ASCII or give more
  // than one character, a space inside a name is kept, and "keys" is not taken for "key".
  for (const auto& [line, lowered] : std::vector<std::pair<std::string, std::string>>{
           {"\u0178: x", "\u00ff"}, {"K\u0130: x", "ki\u0307"}, {"KEYS: x", "keys"}, {"k ey: x", "k ey"}}) {
    try {
      trust_file("publisher: P\nkey: " + A + "\n" + line + "\n");
      ADD_FAILURE() << "accepted: " << line;
    } catch (const ValueFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "trust file 'trust.txt' line 3 has an unknown name \"" + lowered + "\"");
    }
  }
}

}  // namespace
}  // namespace daxl
