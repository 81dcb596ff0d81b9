/*
 * Reads and writes one unsigned 32-bit number in a CUtlBuffer, as text or as four bytes depending
 * on the buffer's mode. The text reader works on a peeked copy and moves the get position only
 * after a successful parse. Failures return 0, which looks the same as a stored 0.
 */
#include <keyvalues3/bufferuint32.h>

#include <plinth0/errorlistener.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlbuffer.h>

#include <cstring>

namespace
{
constexpr int kMaxNumberText = 128;

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsHexDigit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

uint32 ReadBufferUInt32(CUtlBuffer& buffer)
{
	if (buffer.IsText())
	{
		const int available = buffer.GetBytesRemaining() < kMaxNumberText ? buffer.GetBytesRemaining() : kMaxNumberText;
		if (available <= 0)
			return 0;
		const char* peek = static_cast<const char*>(buffer.PeekGet(available));
		if (!peek)
			return 0;
		char text[kMaxNumberText + 1];
		std::memcpy(text, peek, std::size_t(available));
		text[available] = 0;
		// The number is the leading blanks, an optional sign and the digits (decimal or 0x hex) that follow.
		int end = 0;
		while (end < available && IsBlank(text[end]))
			++end;
		if (end < available && text[end] == '+')
			++end;
		// The prefix counts only with a hex digit after it: "0x1F" is taken whole, while "0xZ"
		// yields "0" and leaves the 'x' unread.
		if (end + 1 < available && text[end] == '0' && (text[end + 1] == 'x' || text[end + 1] == 'X') &&
		    end + 2 < available && IsHexDigit(text[end + 2]))
		{
			end += 2;
			while (end < available && IsHexDigit(text[end]))
				++end;
		}
		else
		{
			while (end < available && text[end] >= '0' && text[end] <= '9')
				++end;
		}
		text[end] = 0;
		bool ok = false;
		const uint32 value = Z_StringToUint32(text, 0, &ok, nullptr, PARSE_REPORT_ERRORS);
		if (!ok)
			return 0;
		buffer.SeekGet(CUtlBuffer::SEEK_CURRENT, end);
		return value;
	}
	uint32 value = 0;
	if (!buffer.Get(&value, 4))
		return 0;
	return buffer.IsBigEndian() ? __builtin_bswap32(value) : value;
}

void WriteBufferUInt32(CUtlBuffer& buffer, uint32 value)
{
	if (buffer.IsText())
	{
		// No separator is written, so 12 followed by 34 would read back as 1234 unless the caller
		// puts something between them.
		buffer.Printf("%u", value);
		return;
	}
	if (buffer.IsBigEndian())
		value = __builtin_bswap32(value);
	buffer.Put(&value, 4);
}
