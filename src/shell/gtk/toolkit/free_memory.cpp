#include "shell/gtk/toolkit/free_memory.hpp"

// Any header of the C library's defines __GLIBC__ for glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velvinor::gtk {

void return_free_memory() {
#if defined(__GLIBC__)
    // Also the free pages inside each heap, not only those at its top.
    malloc_trim(0);
#endif
}

}  // namespace velvinor::gtk
