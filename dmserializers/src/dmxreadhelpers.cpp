/*
 * Reads a zero-terminated string from a binary buffer in pieces of at most 4096 bytes; without a
 * terminator it flags an overflow and returns false.
 */
#include <dmserializers/dmxreadhelpers.h>

#include <algorithm>
#include <cstring>

bool ReadDmxCString(CUtlBuffer& buf, std::string& out)
{
	out.clear();
	for (;;)
	{
		const int remaining = buf.GetBytesRemaining();
		if (remaining <= 0 || !buf.IsValid())
		{
			buf.SetError(CUtlBuffer::GET_OVERFLOW);
			return false;
		}
		const int chunk = std::min(remaining, 4096);
		const char* p = static_cast<const char*>(buf.PeekGet(chunk));
		if (!p)
		{
			buf.SetError(CUtlBuffer::GET_OVERFLOW);
			return false;
		}
		const void* zero = std::memchr(p, 0, static_cast<size_t>(chunk));
		if (zero)
		{
			const int length = static_cast<int>(static_cast<const char*>(zero) - p);
			out.append(p, static_cast<size_t>(length));
			// The extra byte steps over the terminator, so "abc" advances the buffer by 4.
			buf.SeekGet(CUtlBuffer::SEEK_CURRENT, length + 1);
			return true;
		}
		out.append(p, static_cast<size_t>(chunk));
		buf.SeekGet(CUtlBuffer::SEEK_CURRENT, chunk);
	}
}
