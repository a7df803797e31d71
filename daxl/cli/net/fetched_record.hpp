#pragma once

#include <string>

#include "daxl/core/record.hpp"

namespace daxl::cli {

// A record's body as a fetch ended with it: strict UTF-8, not yet decoded.
struct FetchedRecord {
  std::string body;
  std::string url;  // where the body came from, after redirects
};

// The fields of a fetched record, whatever the address or the content type
// says: JSON when the body's first character other than space, tab, CR or LF,
// after an optional byte-order mark, is "{", else line format; verify-url and
// verify-batch share it. Throws ValueFailure for a body that is not a JSON
// record although it opens like one, as for a JSON record file, and when the
// body opens like markup and holds none of a record's fields: a web page, not
// a record (a body that verifies is never refused for its type).
FieldMap decode_fetched_record(const FetchedRecord& fetched);

}  // namespace daxl::cli
