#pragma once

// ICU's data as a program carries it: daxl's trimmed package, made at build
// time from the system's with only the items of items.txt, or ICU's whole data
// library, in the build that compares the two. Each program links exactly one
// of the package libraries that the build makes from package.cpp.
namespace daxl {

// The package, in ICU's common data format, for udata_setCommonData.
const void* icu_package();

}  // namespace daxl
