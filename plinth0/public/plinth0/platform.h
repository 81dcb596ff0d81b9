// Basic types and attributes shared by every library of the project.
#pragma once

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using uint = unsigned int;
using byte = unsigned char;
using float32 = float;
using float64 = double;

#define PLINTH0_API __attribute__((visibility("default")))
#define PLINTH0_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

#define MAX_PATH 260

template <typename T, std::size_t N>
constexpr int ARRAYSIZE_impl(const T (&)[N])
{
	return static_cast<int>(N);
}
#define ARRAYSIZE(a) ARRAYSIZE_impl(a)

// True in the AddressSanitizer builds (gcc and clang spell the test differently).
#if defined(__SANITIZE_ADDRESS__)
#define PLINTH0_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLINTH0_ASAN 1
#endif
#endif
#ifndef PLINTH0_ASAN
#define PLINTH0_ASAN 0
#endif

// Formats, logs at error severity, flushes every listener and ends the process with exit code 1.
[[noreturn]] PLINTH0_API void Plat_FatalError(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
// Logs at error severity and returns.
PLINTH0_API void Plat_NonFatalErrorFunc(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
