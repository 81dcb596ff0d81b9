/*
 * Loads arbitrary bytes as an in-memory EXR image, ignoring the result.
 */
#include <bitmap/floatbitmap.h>

#include <plinth0/logging.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FloatBitMap_t fbm;
	fbm.LoadFromInMemoryEXR(data, size);
	return 0;
}
