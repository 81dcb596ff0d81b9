// A lower-case copy of a text as the platform's case-blind comparisons fold it, for keys of case-blind look-ups.
#pragma once

#include <plinth0/strtools_text.h>

#include <cstddef>
#include <string>

// ASCII letters folded to lower case, other bytes kept; a null text gives "". At most limit bytes are kept.
inline std::string Z_LowerAsciiCopy(const char* text, std::size_t limit = std::string::npos)
{
	std::string lowered(text ? text : "");
	if (lowered.size() > limit)
		lowered.resize(limit);
	for (char& c : lowered)
		c = Z_ToLowerAscii(c);
	return lowered;
}
