#include "daxl/core/icu.hpp"

#include <unicode/putil.h>
#include <unicode/udata.h>

#include <string>

#include "daxl/core/failure.hpp"
#include "daxl/icu_data/package.hpp"

namespace daxl {

void start_icu() {
  static const UErrorCode started = [] {
    UErrorCode status = U_ZERO_ERROR;
    // No data directory and no single files: an item missing from the
    // package is an error, never a file read instead.
    u_setDataDirectory("");
    udata_setFileAccess(UDATA_NO_FILES, &status);
    udata_setCommonData(icu_package(), &status);
    return status;
  }();
  require_icu_success(started, "take its data package");
}

void require_icu_success(UErrorCode status, std::string_view action) {
  if (U_FAILURE(status))
    throw SystemFailure("ICU cannot " + Message::own(action) + ": " + Message::own(u_errorName(status)));
}

}  // namespace daxl
