#include "dmxfuzzmodel.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	// The second byte picks the encoding version (0 to 9, a few out of range).
	char header[96];
	std::snprintf(header, sizeof(header), "<!-- dmx encoding binary %d format dmx 22 -->\n", data[1] % 12);
	FuzzDmxRead(data, size, header, false);
	return 0;
}
