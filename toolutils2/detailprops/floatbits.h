// The bit pattern of a float for hashing, with -0 taken as +0 so that values that compare equal hash alike.
#pragma once

#include <plinth0/platform.h>

#include <cstring>

inline uint32 FloatBits(float value)
{
	value += 0.0f;
	uint32 bits;
	std::memcpy(&bits, &value, sizeof(bits));
	return bits;
}
