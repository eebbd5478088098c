// The allocator's free memory handed back to the system, for
// host/free_memory_return.hpp.
#pragma once

namespace velvinor::gtk {

// Main thread. Gives back the pages the C library's allocator holds free in
// every arena (glibc's malloc_trim); a C library without it keeps them.
void return_free_memory();

}  // namespace velvinor::gtk
