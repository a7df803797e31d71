#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "daxl/core/message.hpp"
#include "daxl/core/record.hpp"

namespace daxl {

// Tags what is signed as a record of format version 1: 15 characters and a
// zero byte.
inline constexpr std::string_view RECORD_DOMAIN{"DAXL::record.v1\0", 16};

// The canonical bytes a record's signature covers: one "name: value" line,
// ended by LF, per signed field, sorted by the name's bytes. Left out are the
// signature, names beginning with "__" and empty values. Throws ValueFailure
// when a signed name is not ASCII or a value cannot be encoded as UTF-8.
std::string signing_input(const FieldMap& fields);

// RECORD_DOMAIN followed by the signing input; fails as signing_input does.
std::string signing_message(const FieldMap& fields);

// The same message written into `out`, which it replaces, in the room `out`
// has already (a buffer reused from record to record). Fails as
// signing_input does, leaving `out` unspecified.
void write_signing_message(const FieldMap& fields, std::string& out);

// Says which signed field has a name holding ": " or a line break, or a value
// holding a line break: the signed lines of such a record could be split into
// a different set of fields with the same bytes. No value when there is none.
// Only a JSON record can carry these; signing_input itself writes them as
// they are.
std::optional<Message> ambiguous_signed_field(const FieldMap& fields);

}  // namespace daxl
