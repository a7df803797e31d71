#pragma once

#include "daxl/cli/fetch.hpp"
#include "daxl/core/record.hpp"

namespace daxl::cli {

// The fields of a fetched record, its body read as line format whatever the
// address or the content type says; verify-url and verify-batch share it.
// Throws ValueFailure when the body opens like markup and holds none of a
// record's fields: a web page, not a record (a body that verifies is never
// refused for its type).
FieldMap fields_of_fetched_record(const FetchedRecord& fetched);

}  // namespace daxl::cli
