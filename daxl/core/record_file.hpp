#pragma once

#include <string>
#include <string_view>

#include "daxl/core/file.hpp"
#include "daxl/core/record.hpp"

namespace daxl {

// Reads a record file: line format, or JSON when the last path component's
// suffix is ".json" in any letter case. Throws SystemFailure when the file
// cannot be read, ValueFailure when it is larger than MAX_RECORD_BYTES (adding
// `too_large_hint` for a regular file), not UTF-8, not JSON that the reader
// accepts, or "JSON record must be an object".
FieldMap load_record(const std::string& path, std::string_view too_large_hint = {});

// How a record's size is bounded, however it arrives.
ReadBound record_bound(std::string_view too_large_hint = {});

// The same for bytes already read from `path` (which picks the format).
FieldMap decode_record_file(std::string_view bytes, const std::string& path);

// The fields of a JSON record document; a member "record" that is an object
// stands for the whole document. REQUIRES: text is valid UTF-8.
FieldMap record_from_json(std::string_view text);

// True when the last component of the path has the suffix ".json".
bool has_json_suffix(std::string_view path);

}  // namespace daxl
