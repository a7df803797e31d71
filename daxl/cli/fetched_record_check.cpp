/*
 * Parses a fetched body as a record and refuses it as a web page only when it opens with markup
 * and yields no required field.
 */
#include "daxl/cli/fetched_record_check.hpp"

#include <algorithm>
#include <string_view>

#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

// A single required field is enough to treat the body as a record.
bool has_record_field(const FieldMap& fields) {
  return std::any_of(REQUIRED.begin(), REQUIRED.end(),
                     [&](std::string_view name) { return present(fields, name).has_value(); });
}

bool looks_like_html(std::string_view body) {
  // Leading whitespace is skipped, and a body that is empty or all blank does not count as markup.
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

}  // namespace

FieldMap fields_of_fetched_record(const FetchedRecord& fetched) {
  FieldMap fields = parse_record(fetched.body);
  if (looks_like_html(fetched.body) && !has_record_field(fields))
    throw ValueFailure(quoted_url(fetched.url) + " returned an HTML page, not a record");
  return fields;
}

}  // namespace daxl::cli
