#pragma once

#include <string>
#include <string_view>

#include "daxl/core/file.hpp"
#include "daxl/core/record.hpp"

namespace daxl {

// Reads a record file: line format, or JSON when the last path component's
// suffix is ".json" in any letter case. Throws SystemFailure when the file
// cannot be read, ValueFailure when it is larger than MAX_RECORD_BYTES or not
// UTF-8 (adding `asset_hint`, for a regular file that is too large or any file
// that is not UTF-8: such a file may be an asset), not JSON that the reader
// accepts, or "JSON record must be an object". `kinds` tells what the path
// may name (see open_for_reading).
FieldMap load_record(const std::string& path, std::string_view asset_hint = {}, FileKinds kinds = FileKinds::Any);

// How a record's size is bounded, however it arrives.
ReadBound record_bound(std::string_view asset_hint = {});

// The two encodings of a record.
enum class RecordFormat { Lines, Json };

// JSON when the last component of the path has the suffix ".json" in any
// letter case, else line format.
RecordFormat format_of_path(std::string_view path);

// For a record that comes without a name (standard input): JSON when its
// first character other than space, tab, CR or LF, after an optional
// byte-order mark, is "{", else line format.
RecordFormat format_of_content(std::string_view bytes);

// The fields of a record's bytes in the given format; `name` names the
// source in failures. Fails as load_record does, but for reading: bytes that
// are not UTF-8 do not look like a record ("<name> does not look like a
// record: invalid UTF-8 at byte N", then `asset_hint`).
FieldMap decode_record(std::string_view bytes, RecordFormat format, const Message& name,
                       std::string_view asset_hint = {});

// The same for bytes already read from `path` (which picks the format).
FieldMap decode_record_file(std::string_view bytes, const std::string& path, std::string_view asset_hint = {});

// The fields of a JSON record document; a member "record" that is an object
// stands for the whole document. REQUIRES: text is valid UTF-8.
FieldMap record_from_json(std::string_view text);

}  // namespace daxl
