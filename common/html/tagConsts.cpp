// The tag names are compile-time constants (tagConsts.h); this unit keeps the
// module's place in the library.
#include "common/html/tagConsts.h"
