/*
 * Writes an uncompressed TGA into a buffer: the target format picks one of three stored layouts
 * (BGRA, BGR or grey), then an 18-byte header goes out, followed by the converted pixels.
 */
#include <bitmap/tga.h>

#include <bitmap/imageconvert.h>

#include <plinth0/utlbuffer.h>

#include <vector>

namespace TGAWriter
{
bool WriteToBuffer(const uint8* pImageData, CUtlBuffer& buffer, int width, int height, ImageFormat srcFormat,
	ImageFormat dstFormat)
{
	ImageFormat stored;
	uint8 imageType = 2, depth;
	switch (dstFormat)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_BGRA8888:
	case IMAGE_FORMAT_RGBA8888_LINEAR:
	case IMAGE_FORMAT_BGRA8888_LINEAR: stored = IMAGE_FORMAT_BGRA8888, depth = 32; break;
	case IMAGE_FORMAT_RGB888:
	case IMAGE_FORMAT_BGR888:
	case IMAGE_FORMAT_BGRX8888:
	case IMAGE_FORMAT_BGRX8888_LINEAR: stored = IMAGE_FORMAT_BGR888, depth = 24; break;
	case IMAGE_FORMAT_I8: stored = IMAGE_FORMAT_I8, depth = 8, imageType = 3; break;
	default: return false;
	}
	if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
		return false;
	// Sizes go low byte first: width 320 becomes 0x40, 0x01, hence the 0xFFFF limit above.
	// Descriptor 0x20 declares the top row first, so rows are written in source order without
	// flipping.
	const uint8 header[18] = {0, 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8(width & 0xFF), uint8(width >> 8),
		uint8(height & 0xFF), uint8(height >> 8), depth, 0x20};
	for (uint8 b : header)
		buffer.PutUnsignedChar(b);
	std::vector<uint8> pixels(std::size_t(width) * height * (depth / 8));
	if (!ImageLoader::ConvertImageFormat(pImageData, srcFormat, pixels.data(), stored, width, height))
		return false;
	buffer.Put(pixels.data(), int(pixels.size()));
	return true;
}
} // namespace TGAWriter
