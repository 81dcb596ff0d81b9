// The plain 8-bit image record that the image readers fill and the texture code passes around.
#pragma once

#include <bitmap/imageformat.h>

struct ByteBitmap_t
{
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nPixelSize = 0; // bytes per pixel, from the format table
	int32 m_nStride = 0;	// bytes a row
	bool m_bOwnsBuffer = false;
	ImageFormat m_ImageFormat = IMAGE_FORMAT_UNKNOWN;
	uint8* m_pBuffer = nullptr;

	ByteBitmap_t() = default;
	~ByteBitmap_t() { Clear(); }
	ByteBitmap_t(const ByteBitmap_t&) = delete;
	ByteBitmap_t& operator=(const ByteBitmap_t&) = delete;

	// A width or height below 1 empties the record. Pixels of the same size and layout are kept (contents too);
	// otherwise height x stride bytes are allocated, not cleared. False when the size does not fit in memory.
	bool Init(int nWidth, int nHeight, ImageFormat fmt, int nStride = 0);
	// Frees owned pixels and takes the given ones; returns bOwns.
	bool SetBuffer(int nWidth, int nHeight, ImageFormat fmt, uint8* pPixels, bool bOwns, int nStride = 0);
	void Clear();

	uint8* Row(int y) { return m_pBuffer + int64(y) * m_nStride; }
	const uint8* Row(int y) const { return m_pBuffer + int64(y) * m_nStride; }
};
