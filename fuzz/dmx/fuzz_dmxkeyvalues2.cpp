/*
 * Puts a fixed keyvalues2 header before the input and reads it as text.
 */
#include "dmxfuzzmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzDmxRead(data, size, "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n", true);
	return 0;
}
