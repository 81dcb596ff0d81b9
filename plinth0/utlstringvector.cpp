/*
 * Splits text at each whole occurrence of a separator; a null or empty separator leaves the text
 * in one piece. "a,,b" gives "a", "", "b", or "a", "b" with dropEmpty.
 */
#include <plinth0/utlstringvector.h>

#include <cstring>

void Z_SplitString(const char* text, const char* separator, CUtlVector<CUtlString>& out, bool dropEmpty)
{
	if (!text)
		return;
	const std::size_t sepLength = separator ? std::strlen(separator) : 0;
	const char* piece = text;
	for (;;)
	{
		const char* next = sepLength ? std::strstr(piece, separator) : nullptr;
		const int length = next ? int(next - piece) : int(std::strlen(piece));
		if (length > 0 || !dropEmpty)
			out.AddToTail(CUtlString(piece, length));
		if (!next)
			break;
		piece = next + sepLength;
	}
}
