// Plat_FatalError and Plat_NonFatalErrorFunc.
#include <plinth0/platform.h>

#include <plinth0/logging.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string FormatV(const char* fmt, va_list args)
{
	va_list copy;
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	if (n <= 0)
		return std::string();
	std::string s(static_cast<std::size_t>(n), '\0');
	std::vsnprintf(s.data(), s.size() + 1, fmt, args);
	return s;
}

std::atomic<bool> s_bInFatalError{false};
} // namespace

void Plat_FatalError(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = fmt ? FormatV(fmt, args) : std::string();
	va_end(args);

	// A fatal error raised while reporting one (a listener failing, say) only gets the plain report.
	if (!s_bInFatalError.exchange(true))
	{
		LoggingSystem_LogDirect(LOG_GENERAL, LS_ERROR, Color(255, 0, 0), text.c_str());
		std::fputs(text.c_str(), stderr);
		LoggingSystem_FlushListeners();
	}
	else
		std::fputs(text.c_str(), stderr);
	std::fflush(nullptr);
#if defined(QUARN_FUZZ_BUILD)
	// A fuzzer records the input that brought a process down only when it dies by a signal it catches; a plain exit
	// would lose the reproducer.
	std::abort();
#else
	_exit(1);
#endif
}

void Plat_NonFatalErrorFunc(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = fmt ? FormatV(fmt, args) : std::string();
	va_end(args);
	LoggingSystem_LogDirect(LOG_GENERAL, LS_ERROR, Color(255, 0, 0), text.c_str());
}
