// The importer's steps on decoded images. With the first byte even: an image of 1 to 16 x 1 to 16 pixels (RGBA8888,
// RGB888 or a format the steps refuse, with a padded row stride sometimes) goes through a run of pixel steps (alpha
// inversion, bump conversion, channel to grey, colour spaces, the single-colour test); each keeps the image's size,
// format and the padding past its rows. With it odd: six sky faces of 0 to 12 x 0 to 12 pixels and any channels are
// written as one cross; a cross written holds 4a x 3a pixels of three floats, a the larger side of the down face.
#include "../common/fuzzbytereader.h"
#include "importfuzzenv.h"

#include <bitmap/bytebitmap.h>
#include <bitmap/floatbitmap.h>
#include <quarn1importlib/skyconversion.h>
#include <quarn1importlib/textureprocessing.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const ImageFormat kFormats[] = {IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_I8};

bool SameShape(const ByteBitmap_t& image, int width, int height, ImageFormat format)
{
	return image.m_nWidth == width && image.m_nHeight == height && image.m_ImageFormat == format;
}

void PixelSteps(CFuzzByteReader& in)
{
	const int width = 1 + in.Small(16);
	const int height = 1 + in.Small(16);
	const ImageFormat format = kFormats[in.Small(4)];
	const int padding = in.Small(3) * 4;
	ByteBitmap_t image;
	if (!image.Init(width, height, format, 0))
		return;
	if (padding)
	{
		// The same image with rows further apart: the padding must stay as written.
		const int stride = image.m_nStride + padding;
		if (!image.Init(width, height, format, stride))
			return;
	}
	const size_t bytes = size_t(image.m_nStride) * size_t(height);
	for (size_t i = 0; i < bytes; ++i)
		image.m_pBuffer[i] = in.Byte();
	const int rowBytes = width * image.m_nPixelSize;
	std::vector<uint8> pad;
	for (int y = 0; y < height; ++y)
		pad.insert(pad.end(), image.Row(y) + rowBytes, image.Row(y) + image.m_nStride);

	const bool rgba = format == IMAGE_FORMAT_RGBA8888;
	const bool rgb = rgba || format == IMAGE_FORMAT_RGB888;
	for (int step = 0; step < 8 && in.More(); ++step)
	{
		const int kind = in.Small(6);
		std::vector<uint8> before(image.m_pBuffer, image.m_pBuffer + bytes);
		bool done = false;
		switch (kind)
		{
		case 0:
			done = InvertAlpha(image);
			if (done != rgba)
				std::abort();
			for (int y = 0; done && y < height; ++y)
				for (int x = 0; x < width; ++x)
					if (image.Row(y)[x * 4 + 3] != uint8(255 - before[size_t(y) * image.m_nStride + x * 4 + 3]))
						std::abort();
			break;
		case 1:
			done = ConvertSSBumpToNormal(image);
			if (done != rgba)
				std::abort();
			break;
		case 2:
		{
			const int channel = in.Small(4);
			done = CopyChannelToGrey(image, channel);
			if (done != (channel == 3 ? rgba : rgb))
				std::abort();
			for (int y = 0; done && y < height; ++y)
				for (int x = 0; x < width; ++x)
				{
					const uint8* p = image.Row(y) + x * image.m_nPixelSize;
					if (p[0] != p[1] || p[1] != p[2])
						std::abort();
				}
			break;
		}
		case 3:
		case 4:
			done = ConvertColorSpace(image, int32(in.Byte()) - 128);
			if (done != rgb)
				std::abort();
			break;
		default:
		{
			float color[4] = {-1, -1, -1, -1};
			const bool nearlyWhite = in.Byte() & 1;
			const bool single = IsSingleColorImage(image, nearlyWhite, color);
			if (single)
			{
				for (float c : color)
					if (!(c >= 0.0f && c <= 1.0f))
						std::abort();
			}
			if (std::memcmp(before.data(), image.m_pBuffer, bytes) != 0)
				std::abort(); // a test changes nothing
			break;
		}
		}
		if (!done && kind < 5 && std::memcmp(before.data(), image.m_pBuffer, bytes) != 0)
			std::abort(); // a refused step leaves the image as it was
		if (!SameShape(image, width, height, format))
			std::abort();
	}
	std::vector<uint8> padAfter;
	for (int y = 0; y < height; ++y)
		padAfter.insert(padAfter.end(), image.Row(y) + rowBytes, image.Row(y) + image.m_nStride);
	if (pad != padAfter)
		std::abort();
}

void SkyCross(CFuzzByteReader& in)
{
	FloatBitMap_t faces[6];
	for (FloatBitMap_t& face : faces)
	{
		const int width = in.Small(13);
		const int height = in.Small(13);
		const int mask = 1 + in.Small(15);
		if (width && height)
		{
			face.Init(width, height, 1, mask);
			for (int c = 0; c < 4; ++c)
				if (face.HasChannel(c))
					for (int y = 0; y < height; ++y)
						for (int x = 0; x < width; ++x)
							face.Pixel(x, y, 0, c) = in.Float();
		}
	}
	const int a = std::max(faces[5].Width(), faces[5].Height());
	const char* relative = "materials/skybox/fuzz_sky.pfm";
	const std::string full = importfuzz::Path("new/content/quarn2mod/materials/skybox/fuzz_sky.pfm");
	std::remove(full.c_str());
	const bool written = WriteSkyCubeTexture(relative, faces);
	if (written != (a > 0))
		std::abort();
	if (!written)
		return;
	const std::string bytes = FuzzReadFile(full);
	const std::string header = "PF\n" + std::to_string(4 * a) + " " + std::to_string(3 * a) + "\n-1.000000\n";
	if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + size_t(12) * a * a * 3 * 4)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 8192)
		return 0;
	static const bool s_bReady = importfuzz::SetUp();
	if (!s_bReady)
		std::abort();
	CFuzzByteReader in(data, size);
	if (in.Byte() & 1)
		SkyCross(in);
	else
		PixelSteps(in);
	return 0;
}
