#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "daxl/core/check.hpp"
#include "daxl/core/message.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/trust_file.hpp"
#include "daxl/core/utc_time.hpp"

// Whether a trust file trusts a record: its publisher's entry, the key, the
// canonical location and the dates.
namespace daxl {

// Why a trust file does not trust a record, as a program may tell it.
enum class TrustRefusal {
  unknown_publisher,  // the record names no publisher, or one the file has no entry for
  key_not_trusted,    // the entry lists other keys, or the record has no usable key
  revoked,            // the file revokes the record's key
  outside_prefix,     // the record's canonical location lies under none of the entry's prefixes
  not_yet_valid,      // before the entry's valid-after
  expired,            // after the entry's valid-until
};

// The refusal's name as programs read it: "unknown_publisher", "revoked", ...
std::string_view trust_refusal_name(TrustRefusal refusal);

// What the trust file decided about a record, made once so that a report
// shows it without deciding again.
struct TrustDecision {
  std::shared_ptr<const TrustEntry> entry;  // the publisher's entry, when the file has one
  std::optional<TrustRefusal> refusal;      // none when the file trusts the record
  std::size_t line = 0;                     // the line the decision rests on: the entry's, a revoking line's, or 0
  Message reason;                           // why not, when refused
};

// The decision against a trust file at the time `now`: trusted when the
// entry of the record's publisher trusts the record's key, the key is not
// revoked, the record's canonical location lies under one of the entry's
// prefixes (when it has any; a location whose path holds a "." or ".."
// segment, however it is spelt, lies under none, as a server would take it
// elsewhere) and `now` is within the entry's dates; else refused, with the
// reason. Never fails.
TrustDecision decide_trust(const FieldMap& fields, const TrustFile& trust, TrustClock::time_point now);

// The "key" check that a decision makes: passes when the file trusts the
// record, else fails with the decision's reason.
NamedCheck trust_check(const TrustDecision& decision);

// The same, deciding against a trust file at the time `now`.
NamedCheck trust_check(const FieldMap& fields, const TrustFile& trust, TrustClock::time_point now);

}  // namespace daxl
