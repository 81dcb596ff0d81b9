// TGA reading on arbitrary bytes. The first input byte chooses the output of the loader: bits 0-3 the image
// format it converts to, bit 7 the whole mip chain; the TGA file follows.
#include <bitmap/imageformat.h>
#include <bitmap/tga.h>

#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <iterator>
#include <vector>

namespace
{
const ImageFormat s_Outputs[] = {
	IMAGE_FORMAT_RGBA8888,
	IMAGE_FORMAT_BGRA8888,
	IMAGE_FORMAT_BGR888,
	IMAGE_FORMAT_I8,
	IMAGE_FORMAT_IA88,
	IMAGE_FORMAT_BGR565,
	IMAGE_FORMAT_BGRA4444,
	IMAGE_FORMAT_RGBA16161616F,
	IMAGE_FORMAT_RGBA32323232F,
	IMAGE_FORMAT_RGB323232F,
	IMAGE_FORMAT_ABGR8888,
	IMAGE_FORMAT_UV88,
	IMAGE_FORMAT_RGBA16161616,
	IMAGE_FORMAT_A8,
	IMAGE_FORMAT_BGRX8888,
	IMAGE_FORMAT_RGB888,
};
static_assert(std::size(s_Outputs) == 16);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const ImageFormat fmt = s_Outputs[data[0] & 15];
	const bool bMips = (data[0] & 0x80) != 0;
	const uint8_t* file = data + 1;
	const int nFile = int(size - 1);

	CUtlBuffer whole(file, nFile, CUtlBuffer::READ_ONLY);
	CUtlVector<uint8> rgba;
	int w = 0, h = 0;
	const bool bDecoded = TGALoader::LoadRGBA8888FromBuffer(whole, rgba, w, h);
	if (bDecoded && rgba.Count() != w * h * 4)
		abort();

	CUtlBuffer head(file, nFile, CUtlBuffer::READ_ONLY);
	int infoW = 0, infoH = 0;
	ImageFormat infoFmt = IMAGE_FORMAT_UNKNOWN;
	float gamma = 0;
	if (!TGALoader::GetInfoFromBuffer(head, &infoW, &infoH, &infoFmt, &gamma))
	{
		// Whatever the header refuses, the loader refuses too.
		if (bDecoded)
			abort();
		return 0;
	}
	if (bDecoded && (infoW != w || infoH != h))
		abort();
	// Sized from the header as callers do, exactly the image (or its chain), so writes past it are caught. A file
	// the plain decode refused gets a one-texel destination: Load must refuse it without writing.
	const int nDest = bDecoded ? ImageLoader::GetMemRequired(infoW, infoH, 1, bMips ? 0 : 1, fmt) : 1;
	if (nDest <= 0)
		return 0;
	std::vector<uint8> dest(static_cast<std::size_t>(nDest));
	CUtlBuffer buf(file, nFile, CUtlBuffer::READ_ONLY);
	// Load decodes as LoadRGBA8888 does, then converts: it never accepts what the plain decode refused.
	if (TGALoader::Load(dest.data(), buf, infoW, infoH, fmt, 2.2f, bMips) && !bDecoded)
		abort();
	return 0;
}
