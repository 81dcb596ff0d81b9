#include <bitmap/floatbitmap.h>
#include <bitmap/imagelibs.h>

#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlBuffer out;
	int w = 0, h = 0;
	// Two float bitmaps of the largest image the decode allows would pass the run's memory limit: the comparison is
	// made up to a quarter of that size, which every row-band path reaches as well.
	if (JPEGDecodeToRGBA8888(data, size, out, w, h) && int64(w) * h <= (int64(1) << 24))
	{
		// The decoded pixels go on into a float bitmap as the loaders do, in both the table mode (sRGB) and the
		// arithmetic one (linear).
		for (int nGammaMode : {int(FBM_GAMMA_SRGB), int(FBM_GAMMA_LINEAR)})
		{
			FloatBitMap_t fbm(w, h, 1, FBM_ATTR_RGBA_MASK);
			fbm.LoadFromBuffer(out.Base(), uint64(out.TellPut()), IMAGE_FORMAT_RGBA8888, nGammaMode);
			// The row-by-row loader must decode the same file to the same texels.
			FloatBitMap_t direct;
			if (!direct.LoadFromInMemoryJPG(data, size, nGammaMode) || direct.Width() != w || direct.Height() != h)
				abort();
			for (int c = 0; c < FBM_ATTR_COUNT; ++c)
				for (int y = 0; y < h; ++y)
					if (memcmp(direct.RowPtr<float>(c, y), fbm.RowPtr<float>(c, y), sizeof(float) * size_t(w)) != 0)
						abort();
		}
	}
	return 0;
}
