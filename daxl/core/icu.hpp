#pragma once

#include <unicode/utypes.h>

#include <string_view>

namespace daxl {

// Hands ICU the data package linked into the program (daxl/icu_data: only the
// items daxl's ICU calls open) and keeps ICU from looking for data anywhere
// else, so that no file and no ICU_DATA variable can change what it gives.
// Call at the start of every program that reaches ICU, before any other ICU
// call; later calls do nothing. Throws SystemFailure naming ICU's error when
// ICU does not take the package.
void start_icu();

// Throws SystemFailure("ICU cannot <action>: <ICU's error name>") when `status`
// is a failure: for an ICU call that opens data, most likely an item missing
// from the package.
void require_icu_success(UErrorCode status, std::string_view action);

}  // namespace daxl
