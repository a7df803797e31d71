#pragma once

#include "daxl/cli/net/fetch.hpp"
#include "daxl/core/record.hpp"

namespace daxl::cli {

// The fields of a fetched record, whatever the address or the content type
// says: JSON when the body's first character other than space, tab, CR or LF,
// after an optional byte-order mark, is "{", else line format; verify-url and
// verify-batch share it. Throws ValueFailure for a body that is not a JSON
// record although it opens like one, as for a JSON record file, and when the
// body opens like markup and holds none of a record's fields: a web page, not
// a record (a body that verifies is never refused for its type).
FieldMap fields_of_fetched_record(const FetchedRecord& fetched);

}  // namespace daxl::cli
