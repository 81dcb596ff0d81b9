/*
 * Points tinyexr's image and header structs at the caller's three float planes without copying
 * them, encodes to memory and returns the bytes as a vector.
 */
#include "exrtestfile.h"

#include <cstdlib>
#include <cstring>

#include <tinyexr.h>

std::vector<unsigned char> SaveFloatEXR(int width, int height, const float* const planes[3], const char* const names[3],
	int compression)
{
	static const char* const s_DefaultNames[3] = {"B", "G", "R"};
	if (!names)
		names = s_DefaultNames;
	// The encoder only reads the planes, whatever its pointer type says.
	unsigned char* images[3];
	for (int i = 0; i < 3; ++i)
		images[i] = reinterpret_cast<unsigned char*>(const_cast<float*>(planes[i]));
	EXRImage image;
	InitEXRImage(&image);
	image.num_channels = 3;
	image.images = images;
	image.width = width, image.height = height;
	EXRHeader header;
	InitEXRHeader(&header);
	header.num_channels = 3;
	EXRChannelInfo channels[3] = {};
	// The array starts zeroed and at most size - 1 characters are copied, so a name that is too
	// long is cut but still terminated.
	for (int i = 0; i < 3; ++i)
		std::strncpy(channels[i].name, names[i], sizeof(channels[i].name) - 1);
	header.channels = channels;
	int types[3] = {TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT};
	header.pixel_types = types;
	header.requested_pixel_types = types;
	header.compression_type = compression;
	unsigned char* mem = nullptr;
	const char* err = nullptr;
	// A size of 0 signals failure and leaves the result empty. The buffer and the error text
	// belong to this function afterwards, and each has its own way of being released.
	const size_t size = SaveEXRImageToMemory(&image, &header, &mem, &err);
	std::vector<unsigned char> out;
	if (size && mem)
		out.assign(mem, mem + size);
	free(mem);
	if (err)
		FreeEXRErrorMessage(err);
	return out;
}
