#include "daxl/icu_data/package.hpp"

#include <unicode/utypes.h>

#ifdef DAXL_ICU_PACKAGE_FILE

// The name ICU's code gives its whole data library, as text for the assembler.
#define DAXL_TEXT(text) #text
#define DAXL_VALUE_TEXT(macro) DAXL_TEXT(macro)
#define DAXL_ENTRY_POINT DAXL_VALUE_TEXT(U_ICUDATA_ENTRY_POINT)
// A package file as a 16-aligned object of read-only data, as ICU asks.
#define DAXL_PACKAGE_DATA(symbol, file) \
  ".balign 16\n.type " symbol ", @object\n" symbol ":\n.incbin \"" file "\"\n.size " symbol ", . - " symbol "\n"

// The package file. ICU's code also names its whole data library, which it
// searches for an item the package lacks: an empty package of that name stands
// in for it, so that such an item is an error, as is any ICU call before the
// package is handed over.
// clang-format off
asm(".pushsection .rodata\n"
    DAXL_PACKAGE_DATA("daxl_icu_package", DAXL_ICU_PACKAGE_FILE)
    ".globl " DAXL_ENTRY_POINT "\n"
    DAXL_PACKAGE_DATA(DAXL_ENTRY_POINT, DAXL_ICU_EMPTY_PACKAGE_FILE)
    ".popsection\n");
// clang-format on
extern "C" const char daxl_icu_package[];

const void* daxl::icu_package() { return daxl_icu_package; }

#else

// ICU's whole data library, linked beside this object.
extern "C" const char U_ICUDATA_ENTRY_POINT[];

const void* daxl::icu_package() { return U_ICUDATA_ENTRY_POINT; }

#endif
