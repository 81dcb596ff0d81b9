/*
 * Manages a pixel buffer that is either owned or borrowed, together with its size, stride and
 * format. Init allocates or keeps a buffer that already fits, while SetBuffer attaches the
 * caller's memory. Both rely on Clear, which frees owned memory only and leaves an empty bitmap.
 */
#include <bitmap/bytebitmap.h>

#include <plinth0/memalloc.h>

#include <climits>

bool ByteBitmap_t::Init(int nWidth, int nHeight, ImageFormat fmt, int nStride)
{
	if (nWidth < 1 || nHeight < 1 || !ImageLoader::IsValidImageFormat(fmt))
	{
		Clear();
		// An empty size succeeds without a buffer; a bad format with a real size fails.
		return nWidth < 1 || nHeight < 1;
	}
	const int nPixelSize = ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes;
	const int64 nRowBytes = int64(nWidth) * nPixelSize;
	if (nStride == 0)
	{
		if (nRowBytes > INT_MAX)
		{
			Clear();
			return false;
		}
		nStride = int(nRowBytes);
	}
	// With unchanged geometry only the format label changes, and the old pixels stay.
	if (m_bOwnsBuffer && m_pBuffer && m_nWidth == nWidth && m_nHeight == nHeight && m_nStride == nStride &&
		m_nPixelSize == nPixelSize)
	{
		m_ImageFormat = fmt;
		return true;
	}
	Clear();
	const int64 nBytes = int64(nHeight) * nStride;
	if (nStride < nRowBytes || nBytes > INT_MAX)
		return false;
	m_pBuffer = static_cast<uint8*>(g_pMemAlloc->Alloc(std::size_t(nBytes)));
	m_bOwnsBuffer = true;
	m_nWidth = nWidth;
	m_nHeight = nHeight;
	m_nPixelSize = nPixelSize;
	m_nStride = nStride;
	m_ImageFormat = fmt;
	return true;
}

bool ByteBitmap_t::SetBuffer(int nWidth, int nHeight, ImageFormat fmt, uint8* pPixels, bool bOwns, int nStride)
{
	// Pixels handed over as owned must come from g_pMemAlloc, because Clear frees them there.
	Clear();
	m_nWidth = nWidth;
	m_nHeight = nHeight;
	m_ImageFormat = fmt;
	m_nPixelSize = ImageLoader::IsValidImageFormat(fmt) ? ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes : 0;
	m_nStride = nStride ? nStride : nWidth * m_nPixelSize;
	m_pBuffer = pPixels;
	m_bOwnsBuffer = bOwns;
	return bOwns;
}

void ByteBitmap_t::Clear()
{
	if (m_bOwnsBuffer && m_pBuffer)
		g_pMemAlloc->Free(m_pBuffer);
	m_pBuffer = nullptr;
	m_bOwnsBuffer = false;
	m_nWidth = m_nHeight = m_nPixelSize = m_nStride = 0;
	m_ImageFormat = IMAGE_FORMAT_UNKNOWN;
}
