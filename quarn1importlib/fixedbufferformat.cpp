#include <quarn1importlib/fixedbufferformat.h>

#include <cstdarg>
#include <cstdio>

void FormatIntoFixedBuffer(char* buffer, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int written = std::vsnprintf(buffer, FIXED_FORMAT_BUFFER_SIZE, format, args);
	va_end(args);
	if (written < 0)
		buffer[0] = 0;
	buffer[FIXED_FORMAT_BUFFER_SIZE - 1] = 0;
}
