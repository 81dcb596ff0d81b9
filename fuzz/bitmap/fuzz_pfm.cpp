/*
 * Loads arbitrary bytes as a PFM image, ignoring the result.
 */
#include <bitmap/floatbitmap.h>
#include <bitmap/pfm.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FloatBitMap_t fbm;
	LoadPFMFromMemory(&fbm, data, int64(size));
	return 0;
}
