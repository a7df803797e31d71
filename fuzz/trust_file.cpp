// The trust-file reader on any text: a trust file or ValueFailure, nothing
// else. Each entry without prefixes or dates trusts its publisher's keys, but
// never a revoked one; the check never fails.

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/trust.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

// Caps the entries checked: each one runs a trust check per key and per revoked key.
constexpr std::size_t MOST_ENTRIES_CHECKED = 8;

// A minimal record for trust_check: the publisher and the key, base64-encoded as the record
// carries it.
daxl::FieldMap record(const std::string& publisher, const std::string& key) {
  return {{"publisher", publisher}, {"public-key", daxl::encode_base64(key)}, {"canonical", "https://example.org/x"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  daxl::TrustFile trust;
  try {
    // Only ValueFailure counts as a rejection; any other exception escapes to the fuzzer.
    trust = daxl::read_trust_file(as_text(data, size), "'trust.txt'");
  } catch (const daxl::ValueFailure&) {
    return 0;
  }
  // One time for every check, so date-bound entries are judged alike.
  const auto now = daxl::TrustClock::now();
  std::size_t checked = 0;
  for (const daxl::EntryPlace& place : trust.entries.places()) {
    if (++checked > MOST_ENTRIES_CHECKED) break;
    const std::string publisher(daxl::publisher_of(trust, place));
    const std::shared_ptr<const daxl::TrustEntry> found = daxl::trust_entry(trust, publisher);
    require(found && found->line == place.line, "an entry is found where it begins");
    const daxl::TrustEntry& entry = *found;
    require(!entry.keys.empty() && entry.publisher == publisher, "an entry holds its publisher and a key");
    for (const std::string& key : entry.keys) {
      const daxl::NamedCheck check = daxl::trust_check(record(publisher, key), trust, now);
      // Only an entry without prefixes or dates must trust its keys; the others may reject the
      // record's canonical URL or the time.
      const bool plain = entry.canonical_prefixes.empty() && !entry.valid_after && !entry.valid_until;
      if (trust.revoked.contains(key))
        require(check.result == false, "a revoked key is never trusted");
      else if (plain)
        require(check.result == true, "an entry trusts its keys");
    }
    // Revoked keys fail under every publisher, even one whose entry does not list them.
    for (const auto& [key, line] : trust.revoked)
      require(daxl::trust_check(record(publisher, key), trust, now).result == false, "revoked everywhere");
  }
  return 0;
}
