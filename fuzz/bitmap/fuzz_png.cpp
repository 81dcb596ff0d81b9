#include <bitmap/floatbitmap.h>
#include <bitmap/imagelibs.h>

#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlBuffer out;
	int w = 0, h = 0;
	if (PNGDecodeToRGBA8888(data, size, out, w, h))
	{
		// The decoded pixels go on into a float bitmap as the loaders do.
		FloatBitMap_t fbm(w, h, 1, FBM_ATTR_RGBA_MASK);
		fbm.LoadFromBuffer(out.Base(), uint64(out.TellPut()), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_SRGB);
	}
	return 0;
}
