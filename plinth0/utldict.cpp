/*
 * Orders two null-terminated strings byte by byte, optionally folding ASCII A-Z.
 */
#include <plinth0/utldict.h>

bool UtlDictLess(const char* a, const char* b, bool bCaseInsensitive)
{
	for (;; ++a, ++b)
	{
		// Unsigned, so bytes from 0x80 up sort after ASCII; equal strings give false.
		unsigned char ca = static_cast<unsigned char>(*a);
		unsigned char cb = static_cast<unsigned char>(*b);
		if (bCaseInsensitive)
		{
			if (ca >= 'A' && ca <= 'Z')
				ca = static_cast<unsigned char>(ca + 0x20);
			if (cb >= 'A' && cb <= 'Z')
				cb = static_cast<unsigned char>(cb + 0x20);
		}
		if (ca != cb)
			return ca < cb;
		if (ca == 0)
			return false;
	}
}
