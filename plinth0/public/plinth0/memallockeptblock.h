#pragma once

#include <plinth0/platform.h>

#include <cstddef>

// The process allocator keeps the most recently freed block of 32 to 256 MiB for the next request of about its
// size, instead of handing it back to the system. This hands the kept block (if any) back to the system; returns its
// usable size, 0 when none was kept.
PLINTH0_API std::size_t MemAlloc_ReleaseKeptBlock();
