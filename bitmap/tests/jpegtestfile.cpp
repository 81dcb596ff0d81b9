/*
 * Compresses a pixel buffer into a JPEG in memory with libjpeg, one row per call, and returns the
 * bytes.
 */
#include "jpegtestfile.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<std::uint8_t> EncodeJPEG(const std::vector<std::uint8_t>& pixels, int w, int h, int nComponents, int quality)
{
	jpeg_compress_struct ci;
	jpeg_error_mgr err;
	ci.err = jpeg_std_error(&err);
	jpeg_create_compress(&ci);
	unsigned char* mem = nullptr;
	unsigned long size = 0;
	// Given a null pointer and size 0, the library allocates the buffer itself and leaves freeing
	// it to the caller.
	jpeg_mem_dest(&ci, &mem, &size);
	ci.image_width = JDIMENSION(w), ci.image_height = JDIMENSION(h), ci.input_components = nComponents;
	ci.in_color_space = nComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
	// The defaults depend on in_color_space, so it is set first; quality follows because the
	// defaults would overwrite it.
	jpeg_set_defaults(&ci);
	jpeg_set_quality(&ci, quality, TRUE);
	jpeg_start_compress(&ci, TRUE);
	for (int y = 0; y < h; ++y)
	{
		// The encoder only reads the rows, whatever its pointer type says.
		JSAMPROW row = const_cast<std::uint8_t*>(&pixels[std::size_t(y) * w * nComponents]);
		jpeg_write_scanlines(&ci, &row, 1);
	}
	jpeg_finish_compress(&ci);
	jpeg_destroy_compress(&ci);
	std::vector<std::uint8_t> out(mem, mem + size);
	free(mem);
	return out;
}
