#include "daxl/cli/net/fetched_record.hpp"

#include <algorithm>
#include <string_view>

#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/record_file.hpp"

namespace daxl::cli {
namespace {

bool has_record_field(const FieldMap& fields) {
  return std::any_of(REQUIRED.begin(), REQUIRED.end(),
                     [&](std::string_view name) { return present(fields, name).has_value(); });
}

bool looks_like_html(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

}  // namespace

FieldMap decode_fetched_record(const FetchedRecord& fetched) {
  // A JSON record is known by its first character, as on standard input:
  // neither the address nor the content type is the publisher's own word.
  if (format_of_content(fetched.body) == RecordFormat::Json)
    return decode_record(fetched.body, RecordFormat::Json, "response body from " + quoted_url(fetched.url));
  FieldMap fields = parse_record(fetched.body);
  if (looks_like_html(fetched.body) && !has_record_field(fields))
    throw ValueFailure(quoted_url(fetched.url) + " returned an HTML page, not a record");
  return fields;
}

}  // namespace daxl::cli
