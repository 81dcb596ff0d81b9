// The old texture in memory: creation, the resource directory, sizes and addresses, reading and writing.
#include <texturelib/ztftexture.h>

#include <bitmap/imageformat.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Every size the format stores is signed 32-bit; anything larger is refused, never wrapped.
constexpr int64 kMaxSize = INT_MAX;

int BytesPerPixel(ImageFormat fmt)
{
	return ImageLoader::IsValidImageFormat(fmt) ? ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes : 0;
}

int64 LevelBytes(int w, int h, int d, ImageFormat fmt)
{
	return ImageLoader::GetMemRequired64(w, h, d, 1, fmt);
}

// Frees *pp and allocates nBytes when the capacity is smaller (zeroed unless the caller overwrites every byte anyway);
// false when that allocation fails.
bool GrowBuffer(uint8*& p, int32& nCapacity, int64 nBytes, bool bZero = true)
{
	if (nBytes <= nCapacity)
		return true;
	if (nBytes > kMaxSize)
		return false;
	delete[] p;
	p = bZero ? new (std::nothrow) uint8[size_t(nBytes)]() : new (std::nothrow) uint8[size_t(nBytes)];
	nCapacity = p ? int32(nBytes) : 0;
	return p != nullptr;
}

int ClampToInt(int64 n)
{
	return n > kMaxSize ? -1 : int(n);
}

// The bytes of nImages chains of nChain bytes, or -1 beyond kMaxSize. The limit is tested by division before the
// product is formed: header counts can make the product pass even 64 bits and wrap to a small or negative value.
int64 ImagesBytes(int64 nChain, int64 nImages)
{
	if (nChain < 0 || nImages < 0 || (nImages != 0 && nChain > kMaxSize / nImages))
		return -1;
	return nChain * nImages;
}

// The file stores sides and counts in 16 bits and the mip count in 8; larger values would be written truncated.
constexpr int kMaxSide = 0xFFFF;
constexpr int kMaxFrames = 0xFFFF;
constexpr int kMaxMips = 0xFF;
constexpr int kMaxLowResSide = 0xFF;
} // namespace

CZTFTexture* CreateZTFTexture()
{
	return new (std::nothrow) CZTFTexture;
}

void DestroyZTFTexture(CZTFTexture* pTexture)
{
	delete pTexture;
}

CZTFTexture::CZTFTexture() = default;

CZTFTexture::~CZTFTexture()
{
	delete[] m_pImageData;
	delete[] m_pLowResImageData;
	for (const ResourceData_t& r : m_ResourceData)
		delete[] r.m_pData;
	for (const ResourceData_t& r : m_SpareResourceData)
		delete[] r.m_pData;
}

void CZTFTexture::SetReflectivity(const float* pReflectivity)
{
	for (int i = 0; i < 3; ++i)
		m_flReflectivity[i] = pReflectivity[i];
}

void CZTFTexture::SetAlphaTestThresholds(float flBase, float flHigh)
{
	m_flAlphaTestBaseThreshold = flBase;
	m_flAlphaTestHighThreshold = flHigh;
}

// ---- creation ----

bool CZTFTexture::Init(int nWidth, int nHeight, int nDepth, ImageFormat fmt, uint32 nFlags, int nFrameCount,
	int nMipCount)
{
	if (nDepth == 0)
		nDepth = 1;
	if (nFlags & TEXTUREFLAGS_ENVMAP)
	{
		if (nWidth != nHeight)
		{
			Warning("Height and width must be equal for cubemaps!\n");
			return false;
		}
		if (nDepth != 1)
		{
			Warning("Depth must be 1 for cubemaps!\n");
			return false;
		}
	}
	if (!(nFlags & TEXTUREFLAGS_PROCEDURAL))
	{
		for (int n : {nWidth, nHeight, nDepth})
			if (n > 2 && (n % 4) != 0)
			{
				Warning("Image dimensions must be multiple of 4!\n");
				return false;
			}
	}
	if (nWidth < 0 || nHeight < 0 || nDepth < 0 || nFrameCount < 0 || nMipCount < -1)
	{
		Warning("Image dimensions must not be negative!\n");
		return false;
	}
	if (nWidth > kMaxSide || nHeight > kMaxSide || nDepth > kMaxSide || nFrameCount > kMaxFrames ||
		nMipCount > kMaxMips)
	{
		Warning("Image dimensions, frame count or mip count too large for a ZTF file!\n");
		return false;
	}
	if (fmt == -2)
		fmt = IMAGE_FORMAT_RGBA8888;
	const int nFaces = (nFlags & TEXTUREFLAGS_ENVMAP) ? 6 : 1;
	const int nMips = ((nFlags & TEXTUREFLAGS_PROCEDURAL) && (nFlags & TEXTUREFLAGS_NOMIP)) ? 1
		: nMipCount == -1 ? ImageLoader::CountMipLevels(nWidth, nHeight, nDepth)
						  : nMipCount;

	// Check the whole size before anything is stored, so that a refused size leaves the texture as it was.
	CZTFTexture probe;
	probe.m_nWidth = nWidth;
	probe.m_nHeight = nHeight;
	probe.m_nDepth = nDepth;
	probe.m_Format = fmt;
	probe.m_nMipCount = nMips;
	const int64 nTotal = ImagesBytes(probe.ChainSize64(0, fmt), int64(nFrameCount) * nFaces);
	if (nTotal < 0)
	{
		Warning("Image is too large (more than %lld bytes)!\n", static_cast<long long>(kMaxSize));
		return false;
	}

	m_nFlags = nFlags;
	m_nWidth = nWidth;
	m_nHeight = nHeight;
	m_nDepth = nDepth;
	m_Format = fmt;
	m_nMipCount = nMips;
	m_nFrameCount = nFrameCount;
	m_nLowResWidth = 0;
	m_nLowResHeight = 0;
	m_nFaceCount = nFaces;

	if (!GrowImageData(nTotal))
		return false;
	if (nTotal != 0)
		FindOrAddResourceEntry(ZTF_RESOURCE_HIGH_RES_IMAGE);
	else
		RemoveResourceEntry(ZTF_RESOURCE_HIGH_RES_IMAGE);
	return true;
}

bool CZTFTexture::GrowImageData(int64 nBytes, bool bZero)
{
	if (GrowBuffer(m_pImageData, m_nImageDataCapacity, nBytes, bZero))
		return true;
	Warning("Unable to allocate %lld bytes of image data!\n", static_cast<long long>(nBytes));
	return false;
}

bool CZTFTexture::HoldsImages() const
{
	const int64 nBytes = ComputeTotalSizeForFormat(m_Format);
	return m_pImageData && nBytes >= 0 && nBytes <= m_nImageDataCapacity;
}

bool CZTFTexture::HoldsLowResImage() const
{
	return m_pLowResImageData && LevelBytes(m_nLowResWidth, m_nLowResHeight, 1, m_LowResFormat) <= m_nLowResCapacity;
}

void CZTFTexture::InitLowResImage(int nWidth, int nHeight, ImageFormat fmt)
{
	if (nWidth < 0 || nHeight < 0 || nWidth > kMaxLowResSide || nHeight > kMaxLowResSide)
	{
		Warning("Low-resolution image of %dx%d does not fit a ZTF file!\n", nWidth, nHeight);
		m_nLowResWidth = m_nLowResHeight = 0;
		RemoveResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE);
		return;
	}
	m_nLowResWidth = nWidth;
	m_nLowResHeight = nHeight;
	m_LowResFormat = fmt;
	const int64 nBytes = LevelBytes(nWidth, nHeight, 1, fmt);
	if (!GrowBuffer(m_pLowResImageData, m_nLowResCapacity, nBytes))
	{
		Warning("Unable to allocate %lld bytes of low-resolution image!\n", static_cast<long long>(nBytes));
		m_nLowResWidth = m_nLowResHeight = 0;
		RemoveResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE);
		return;
	}
	if (nBytes != 0)
		FindOrAddResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE);
	else
		RemoveResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE);
}

// ---- resource directory ----

int CZTFTexture::FindOrAddResourceEntry(uint32 nType)
{
	nType &= ZTF_RESOURCE_TYPE_MASK;
	int i = 0;
	for (; i < m_ResourceDirectory.Count(); ++i)
	{
		const uint32 t = m_ResourceDirectory[i].Type();
		if (t == nType)
			return i;
		if (t > nType)
			break;
	}
	ZTFResourceEntry_t entry;
	entry.m_nTag = nType;
	m_ResourceDirectory.InsertBefore(i, entry);
	ResourceData_t record;
	if (m_SpareResourceData.Count())
	{
		record = m_SpareResourceData.Tail();
		record.m_nSize = 0;
		m_SpareResourceData.Remove(m_SpareResourceData.Count() - 1);
	}
	m_ResourceData.InsertBefore(i, record);
	return i;
}

bool CZTFTexture::RemoveResourceEntry(uint32 nType)
{
	nType &= ZTF_RESOURCE_TYPE_MASK;
	for (int i = 0; i < m_ResourceDirectory.Count(); ++i)
	{
		if (m_ResourceDirectory[i].Type() != nType)
			continue;
		m_ResourceDirectory.Remove(i);
		ResourceData_t record = m_ResourceData[i];
		if (record.m_pData)
		{
			record.m_nSize = 0;
			m_SpareResourceData.AddToTail(record);
		}
		m_ResourceData.Remove(i);
		return true;
	}
	return false;
}

int CZTFTexture::FindResourceIndex(uint32 nType) const
{
	nType &= ZTF_RESOURCE_TYPE_MASK;
	int lo = 0, hi = m_ResourceDirectory.Count() - 1;
	while (lo <= hi)
	{
		const int mid = (lo + hi) / 2;
		const uint32 t = m_ResourceDirectory[mid].Type();
		if (t == nType)
			return mid;
		if (t < nType)
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	return -1;
}

void* CZTFTexture::SetResourceData(uint32 nType, const void* pData, int nSize)
{
	nType &= ZTF_RESOURCE_TYPE_MASK;
	if (nSize == 0)
	{
		RemoveResourceEntry(nType);
		return nullptr;
	}
	if (nSize < 0)
		return nullptr;
	const int i = FindOrAddResourceEntry(nType);
	ZTFResourceEntry_t& entry = m_ResourceDirectory[i];
	if (nSize == 4)
	{
		entry.m_nTag |= ZTF_RESOURCE_NO_DATA_CHUNK;
		if (pData)
			memcpy(&entry.m_nOffset, pData, 4);
		return &entry.m_nOffset;
	}
	entry.m_nTag &= ~ZTF_RESOURCE_NO_DATA_CHUNK; // a value becomes a chunk again
	ResourceData_t& record = m_ResourceData[i];
	if (!GrowBuffer(record.m_pData, record.m_nCapacity, nSize))
		return nullptr;
	record.m_nSize = nSize;
	if (pData)
		memcpy(record.m_pData, pData, size_t(nSize));
	return record.m_pData;
}

void* CZTFTexture::GetResourceData(uint32 nType, int* pSize) const
{
	const int i = FindResourceIndex(nType);
	if (i < 0)
	{
		if (pSize)
			*pSize = 0;
		return nullptr;
	}
	const ZTFResourceEntry_t& entry = m_ResourceDirectory[i];
	if (entry.IsInline())
	{
		if (pSize)
			*pSize = 4;
		return const_cast<uint32*>(&entry.m_nOffset);
	}
	if (pSize)
		*pSize = m_ResourceData[i].m_nSize;
	return m_ResourceData[i].m_pData;
}

bool CZTFTexture::HasResourceEntry(uint32 nType) const
{
	return FindResourceIndex(nType) >= 0;
}

int CZTFTexture::GetResourceTypes(uint32* pTypes, int nCapacity) const
{
	const int n = std::min(nCapacity, m_ResourceDirectory.Count());
	for (int i = 0; i < n; ++i)
		pTypes[i] = m_ResourceDirectory[i].Type();
	return m_ResourceDirectory.Count();
}

// ---- sizes and addresses ----

void CZTFTexture::ComputeMipLevelDimensions(int nLevel, int* pWidth, int* pHeight, int* pDepth) const
{
	const int s = std::clamp(nLevel, 0, 31);
	if (pWidth)
		*pWidth = std::max(m_nWidth >> s, 1);
	if (pHeight)
		*pHeight = std::max(m_nHeight >> s, 1);
	if (pDepth)
		*pDepth = std::max(m_nDepth >> s, 1);
}

int64 CZTFTexture::MipSize64(int nLevel, ImageFormat fmt) const
{
	int w, h, d;
	ComputeMipLevelDimensions(nLevel, &w, &h, &d);
	return LevelBytes(w, h, d, fmt);
}

int64 CZTFTexture::ChainSize64(int nFirstLevel, ImageFormat fmt) const
{
	int64 n = 0;
	for (int level = std::max(nFirstLevel, 0); level < m_nMipCount; ++level)
		n += MipSize64(level, fmt);
	return n;
}

int64 CZTFTexture::ImageOffset(int nFrame, int nFace, int nLevel, ImageFormat fmt) const
{
	const int64 nChain = ChainSize64(0, fmt);
	int64 n = nChain * (int64(nFace) + int64(nFrame) * m_nFaceCount);
	for (int level = 0; level < nLevel; ++level)
		n += MipSize64(level, fmt);
	return n;
}

int CZTFTexture::ComputeMipSize(int nLevel) const
{
	return ClampToInt(MipSize64(nLevel, m_Format));
}

int CZTFTexture::ComputeMipChainSize(int nFirstLevel) const
{
	return ClampToInt(ChainSize64(nFirstLevel, m_Format));
}

int CZTFTexture::ComputeTotalSize() const
{
	return int(ComputeTotalSizeForFormat(m_Format));
}

int64 CZTFTexture::ComputeTotalSizeForFormat(ImageFormat fmt) const
{
	return ImagesBytes(ChainSize64(0, fmt), int64(m_nFrameCount) * m_nFaceCount);
}

int CZTFTexture::RowSizeInBytes(int nLevel) const
{
	int w;
	ComputeMipLevelDimensions(nLevel, &w, nullptr, nullptr);
	return w * BytesPerPixel(m_Format);
}

int CZTFTexture::SliceSizeInBytes(int nLevel) const
{
	int w, h;
	ComputeMipLevelDimensions(nLevel, &w, &h, nullptr);
	return ClampToInt(int64(w) * h * BytesPerPixel(m_Format));
}

uint8* CZTFTexture::ImageData(int nFrame, int nFace, int nLevel) const
{
	if (!m_pImageData)
		return nullptr;
	return m_pImageData + ImageOffset(nFrame, nFace, nLevel, m_Format);
}

uint8* CZTFTexture::ImageDataAt(int nFrame, int nFace, int nLevel, int x, int y, int z) const
{
	uint8* p = ImageData(nFrame, nFace, nLevel);
	if (!p)
		return nullptr;
	return p + int64(x) * BytesPerPixel(m_Format) + int64(y) * RowSizeInBytes(nLevel) +
		int64(z) * SliceSizeInBytes(nLevel);
}

void CZTFTexture::ScaleRectToMipLevel(const ZTFRect_t& src, int nLevel, ZTFRect_t& out) const
{
	if (nLevel == 0)
	{
		out = src;
		return;
	}
	// In double and with the far edges summed in 64 bits, every rectangle of 32-bit values scales exactly and without
	// overflow; the scaled sides are at most half the originals.
	const double s = 1.0 / double(int64(1) << std::clamp(nLevel, 0, 31));
	out.x = int(double(src.x) * s);
	out.y = int(double(src.y) * s);
	out.width = int(int64(std::ceil(double(int64(src.x) + src.width) * s)) - out.x);
	out.height = int(int64(std::ceil(double(int64(src.y) + src.height) * s)) - out.y);
}

void CZTFTexture::GetLowResFileLocation(int& nOffset, int& nSize) const
{
	const int i = FindResourceIndex(ZTF_RESOURCE_LOW_RES_IMAGE);
	if (i < 0)
	{
		nOffset = nSize = 0;
		return;
	}
	nOffset = int(m_ResourceDirectory[i].m_nOffset);
	nSize = ClampToInt(LevelBytes(m_nLowResWidth, m_nLowResHeight, 1, m_LowResFormat));
}

void CZTFTexture::GetImageFileLocation(int nFrame, int nFace, int nLevel, int& nOffset, int& nSize) const
{
	const int i = FindResourceIndex(ZTF_RESOURCE_HIGH_RES_IMAGE);
	const int64 nSize64 = MipSize64(nLevel, m_Format);
	nSize = ClampToInt(nSize64);
	if (i < 0)
	{
		// No image data: nothing in the file to point at.
		nOffset = 0;
		return;
	}
	int nFaces = m_nFaceCount;
	if (IsCubeMap() && m_nMajorVersion == 7 && m_nMinorVersion == 0)
	{
		nFaces = 6;
		if (nFace == 6)
			nFace = 5;
	}
	int64 n = m_ResourceDirectory[i].m_nOffset;
	for (int level = m_nMipCount - 1; level > nLevel; --level)
		n += int64(nFaces) * m_nFrameCount * MipSize64(level, m_Format);
	n += nSize64 * (int64(nFace) + int64(nFrame) * nFaces);
	nOffset = ClampToInt(n);
}

int CZTFTexture::GetFileSize(int nSkippedLevels) const
{
	const int i = FindResourceIndex(ZTF_RESOURCE_HIGH_RES_IMAGE);
	const int64 nBase = i < 0 ? 0 : m_ResourceDirectory[i].m_nOffset;
	const int64 nImages = ImagesBytes(ChainSize64(nSkippedLevels, m_Format), int64(m_nFrameCount) * m_nFaceCount);
	return nImages < 0 ? -1 : ClampToInt(nBase + nImages);
}

// ---- reading ----

bool CZTFTexture::Unserialize(CUtlBuffer& buf, bool bHeaderOnly, int nSkipMipLevels)
{
	ZTFFileHeader_t header;
	memset(&header, 0, sizeof(header));
	buf.Get(&header, 16);
	if (!buf.IsValid())
	{
		Warning("*** Error unserializing ZTF file... is the file empty?\n");
		return false;
	}
	if (strncmp(header.m_Signature, "ZTF", 4) != 0)
	{
		Warning("*** Tried to load a non-ZTF file as a ZTF file!\n");
		return false;
	}
	if (header.m_nMajorVersion != ZTF_MAJOR_VERSION)
	{
		Warning("*** Encountered ZTF file with an invalid version!\n");
		return false;
	}
	const int nMinor = header.m_nMinorVersion;
	if (nMinor < 0 || nMinor > 5)
	{
		Warning("*** Encountered ZTF file with an invalid minor version!\n");
		Warning("*** Encountered ZTF file with an invalid full header!\n");
		return false;
	}
	const int nHeaderBytes = nMinor <= 1 ? ZTF_HEADER_SIZE_7_0 : ZTF_HEADER_SIZE;
	buf.Get(reinterpret_cast<uint8*>(&header) + 16, nHeaderBytes - 16);
	if (!buf.IsValid())
	{
		Warning("*** Encountered ZTF file with an invalid full header!\n");
		return false;
	}

	const int nDepth = nMinor >= 2 ? header.m_nDepth : 1;
	const uint32 nResourceCount = nMinor >= 3 ? header.m_nResourceCount : 0;
	const uint32 nFlags = nMinor >= 4 ? header.m_nFlags : (header.m_nFlags & ZTF_OLD_VERSION_FLAG_MASK);

	if (nFlags & TEXTUREFLAGS_ENVMAP)
	{
		if (header.m_nWidth != header.m_nHeight)
		{
			Warning("*** Encountered ZTF non-square cubemap!\n");
			return false;
		}
		if (nDepth != 1)
		{
			Warning("*** Encountered ZTF volume texture cubemap!\n");
			return false;
		}
	}
	if (header.m_nWidth == 0 || header.m_nHeight == 0 || nDepth == 0)
	{
		Warning("*** Encountered ZTF invalid texture size!\n");
		return false;
	}

	m_nWidth = header.m_nWidth;
	m_nHeight = header.m_nHeight;
	m_nDepth = nDepth;
	m_Format = ZTFFileToImageFormat(header.m_nImageFormat);
	m_nFrameCount = header.m_nFrameCount;
	for (int i = 0; i < 3; ++i)
		m_flReflectivity[i] = header.m_flReflectivity[i];
	m_nFaceCount = (nFlags & TEXTUREFLAGS_ENVMAP) ? 6 : 1;
	m_nMipCount = header.m_nMipCount;
	m_flBumpScale = header.m_flBumpScale;
	m_nFlags = nFlags;
	m_nFirstFrame = header.m_nFirstFrame;
	m_nMajorVersion = header.m_nMajorVersion;
	m_nMinorVersion = nMinor;
	m_nLowResWidth = header.m_nLowResWidth;
	m_nLowResHeight = header.m_nLowResHeight;
	if (m_nLowResWidth == 0 || m_nLowResHeight == 0)
		m_nLowResWidth = m_nLowResHeight = 0;
	m_LowResFormat = ZTFFileToImageFormat(header.m_nLowResImageFormat);

	// Every later size and file offset is a product of these header fields: a texture whose images cannot fit the
	// format's 32-bit sizes is refused here, header-only reads included, so none of those products can wrap.
	if (ComputeTotalSizeForFormat(m_Format) < 0)
	{
		Warning("*** Encountered ZTF file whose image data does not fit in 2 GB!\n");
		return false;
	}
	if (!bHeaderOnly && (m_nFrameCount == 0 || m_nMipCount == 0 || LevelBytes(1, 1, 1, m_Format) == 0))
	{
		// A texture without frames, levels or a known format reads "successfully" into no pixels at all.
		Warning("*** Encountered ZTF file without image data (%d frames, %d levels, format %d)!\n", m_nFrameCount,
			m_nMipCount, int(header.m_nImageFormat));
		return false;
	}

	// A directory longer than the rest of the file is refused before it is sized.
	if (int64(nResourceCount) * 8 > buf.GetBytesRemaining())
		return false;

	// Records beyond the new count give their buffers to the spare list.
	for (int i = int(nResourceCount); i < m_ResourceData.Count(); ++i)
		if (m_ResourceData[i].m_pData)
		{
			ResourceData_t record = m_ResourceData[i];
			record.m_nSize = 0;
			m_SpareResourceData.AddToTail(record);
		}
	const int nOld = m_ResourceData.Count();
	if (int(nResourceCount) < nOld)
		m_ResourceData.RemoveMultipleFromTail(nOld - int(nResourceCount));
	else
		for (int i = nOld; i < int(nResourceCount); ++i)
			m_ResourceData.AddToTail(ResourceData_t());
	// Kept records keep their buffers but none of their bytes: a chunk the new file does not give (offset 0, an inline
	// value) must not answer with the previous file's data.
	for (int i = 0; i < m_ResourceData.Count(); ++i)
		m_ResourceData[i].m_nSize = 0;
	m_ResourceDirectory.SetCount(int(nResourceCount));

	const int64 nLowResBytes = LevelBytes(m_nLowResWidth, m_nLowResHeight, 1, m_LowResFormat);
	if (nResourceCount != 0)
	{
		if (!buf.Get(m_ResourceDirectory.Base(), int(nResourceCount) * 8))
			return false;
	}
	else
	{
		const uint32 nPos = uint32(buf.TellGet());
		if (nLowResBytes != 0)
		{
			ZTFResourceEntry_t& lowRes = m_ResourceDirectory[m_ResourceDirectory.AddToTail()];
			lowRes.m_nTag = ZTF_RESOURCE_LOW_RES_IMAGE;
			lowRes.m_nOffset = nPos;
			m_ResourceData.AddToTail(ResourceData_t());
		}
		ZTFResourceEntry_t& highRes = m_ResourceDirectory[m_ResourceDirectory.AddToTail()];
		highRes.m_nTag = ZTF_RESOURCE_HIGH_RES_IMAGE;
		highRes.m_nOffset = uint32(nPos + nLowResBytes);
		m_ResourceData.AddToTail(ResourceData_t());
	}

	if (bHeaderOnly)
		return true;

	const int nLowRes = FindResourceIndex(ZTF_RESOURCE_LOW_RES_IMAGE);
	if (nLowRes >= 0)
	{
		const int64 nOffset = m_ResourceDirectory[nLowRes].m_nOffset;
		if (nOffset > buf.TellMaxPut() || nLowResBytes > buf.TellMaxPut() - nOffset)
			return false;
		buf.SeekGet(CUtlBuffer::SEEK_HEAD, int(nOffset));
		InitLowResImage(m_nLowResWidth, m_nLowResHeight, m_LowResFormat);
		if (nLowResBytes && !buf.Get(m_pLowResImageData, int(nLowResBytes)))
			return false;
		if (!buf.IsValid())
			return false;
	}

	// Entries may point at one chunk between them, and each gets its own copy: together they may claim no more bytes
	// than the file holds, or a small file whose directory names one large chunk many times asks for gigabytes.
	int64 nClaimed = 0;
	for (int i = 0; i < m_ResourceDirectory.Count(); ++i)
	{
		const ZTFResourceEntry_t& entry = m_ResourceDirectory[i];
		if (entry.IsInline() || entry.m_nTag == ZTF_RESOURCE_LOW_RES_IMAGE ||
			entry.m_nTag == ZTF_RESOURCE_HIGH_RES_IMAGE || entry.m_nOffset == 0)
			continue;
		if (int64(entry.m_nOffset) > buf.TellMaxPut())
			return false;
		buf.SeekGet(CUtlBuffer::SEEK_HEAD, int(entry.m_nOffset));
		const uint32 nBytes = buf.GetUnsignedInt();
		if (!buf.IsValid())
			return false;
		// A chunk longer than the rest of the file is refused before its buffer is sized.
		if (int64(nBytes) > buf.GetBytesRemaining())
			return false;
		nClaimed += nBytes;
		if (nClaimed > buf.TellMaxPut())
		{
			Warning("*** Encountered ZTF file whose resource chunks claim more bytes than the file holds!\n");
			return false;
		}
		ResourceData_t& record = m_ResourceData[i];
		if (!GrowBuffer(record.m_pData, record.m_nCapacity, nBytes))
			return false;
		record.m_nSize = int32(nBytes);
		if (nBytes && !buf.Get(record.m_pData, int(nBytes)))
			return false;
	}

	const int nHighRes = FindResourceIndex(ZTF_RESOURCE_HIGH_RES_IMAGE);
	if (nHighRes < 0)
		return false;
	if (int64(m_ResourceDirectory[nHighRes].m_nOffset) > buf.TellMaxPut())
		return false;
	buf.SeekGet(CUtlBuffer::SEEK_HEAD, int(m_ResourceDirectory[nHighRes].m_nOffset));
	return ReadImageData(buf, header, nSkipMipLevels);
}

bool CZTFTexture::ReadImageData(CUtlBuffer& buf, const ZTFFileHeader_t& header, int nSkipMipLevels)
{
	// The chain as the file holds it, before any leading levels are dropped.
	const int64 nFileChain = ChainSize64(0, m_Format);
	if (nSkipMipLevels > 0)
	{
		// Skipping every level would leave a texture of no pixels that reads as a success.
		if (header.m_nMipCount <= nSkipMipLevels)
		{
			Warning("Warning! Encountered old format ZTF file; please rebuild it!\n");
			return false;
		}
		ComputeMipLevelDimensions(nSkipMipLevels, &m_nWidth, &m_nHeight, &m_nDepth);
		m_nMipCount -= nSkipMipLevels;
	}

	const bool bCube = IsCubeMap();
	const bool bOldCube = bCube && m_nMinorVersion <= 4; // 7.0 to 7.4 may hold a seventh face or be stale
	const int64 nImages = int64(m_nFrameCount) * m_nFaceCount;
	const int64 nTotal = ImagesBytes(ChainSize64(0, m_Format), nImages);
	if (nTotal < 0)
	{
		Warning("*** Encountered ZTF file whose image data does not fit in 2 GB!\n");
		return false;
	}
	// Image data beyond the end of the file is refused before it is allocated.
	if (nTotal > buf.GetBytesRemaining())
	{
		if (bOldCube)
			Warning("** Encountered stale cubemap! Please rebuild the following ztf:\n");
		return false;
	}
	// The reader fills every byte of the images, so zeroing them first would only write the whole texture twice.
	if (!GrowImageData(nTotal, false))
		return false;

	const bool bSixFaces = bCube && m_nMinorVersion == 4 &&
		int64(buf.GetBytesRemaining()) == ChainSize64(nSkipMipLevels, m_Format) * nImages;
	bool bMaySkipSeventh = bCube && m_nMinorVersion >= 1 && m_nMinorVersion <= 4 && !bSixFaces;
	// A pass over the smaller levels alone never runs out of bytes, so a six-face file read with skipped levels would
	// take each frame's next face for a seventh one and read as a success: the file's whole chain tells instead
	// whether it has room for seventh faces.
	if (nSkipMipLevels > 0 && bCube && m_nMinorVersion >= 1 && m_nMinorVersion <= 4)
		bMaySkipSeventh = int64(buf.GetBytesRemaining()) >= nFileChain * m_nFrameCount * 7;

	const int nStart = buf.TellGet();
	const int64 nChain = ChainSize64(0, m_Format);
	bool bSkipSeventh = bMaySkipSeventh;
	for (;;)
	{
		// Offsets within a chain follow from the sizes of the levels read so far, smallest first.
		int64 nTail = 0;
		for (int level = m_nMipCount - 1; level >= 0 && buf.IsValid(); --level)
		{
			const int64 nSize = MipSize64(level, m_Format);
			nTail += nSize;
			if (nSize == 0)
				continue;
			uint8* pLevel = m_pImageData + (nChain - nTail);
			for (int frame = 0; frame < m_nFrameCount && buf.IsValid(); ++frame)
			{
				for (int face = 0; face < m_nFaceCount; ++face)
					buf.Get(pLevel + nChain * (int64(face) + int64(frame) * m_nFaceCount), int(nSize));
				if (bSkipSeventh)
					buf.SeekGet(CUtlBuffer::SEEK_CURRENT, int(nSize));
			}
		}
		if (buf.IsValid())
			return true;
		// The images were not zeroed before the read: a read that stops part way (a stream that fails) clears them,
		// so no texture ever holds bytes that no file gave it.
		if (!bOldCube || !bSkipSeventh)
			memset(m_pImageData, 0, size_t(nTotal));
		if (!bOldCube)
			return false;
		if (!bSkipSeventh)
		{
			Warning("** Encountered stale cubemap! Please rebuild the following ztf:\n");
			return false;
		}
		// The file holds six faces after all: read again from the start without skipping. The failure of the first
		// pass is cleared, or the second pass could never succeed.
		bSkipSeventh = false;
		buf.ClearError(CUtlBuffer::GET_OVERFLOW);
		buf.SeekGet(CUtlBuffer::SEEK_HEAD, nStart);
	}
}

// ---- writing ----

bool CZTFTexture::Serialize(CUtlBuffer& buf)
{
	if (!HoldsImages())
	{
		Warning("*** Unable to serialize... have no image data!\n");
		return false;
	}
	const int nCount = m_ResourceDirectory.Count();
	// Size the buffer once: growing it image by image copies the file over and over.
	int64 nFileBytes =
		ZTF_HEADER_SIZE + 8 * int64(nCount) + LevelBytes(m_nLowResWidth, m_nLowResHeight, 1, m_LowResFormat) +
		ComputeTotalSizeForFormat(m_Format);
	for (int i = 0; i < nCount; ++i)
		nFileBytes += 4 + int64(m_ResourceData[i].m_nSize);
	if (int64(buf.TellPut()) + nFileBytes <= kMaxSize)
		buf.EnsureCapacity(buf.TellPut() + int(nFileBytes));
	ZTFFileHeader_t header;
	memset(&header, 0, sizeof(header));
	memcpy(header.m_Signature, "ZTF", 4);
	header.m_nMajorVersion = ZTF_MAJOR_VERSION;
	header.m_nMinorVersion = ZTF_MINOR_VERSION;
	header.m_nHeaderSize = ZTF_HEADER_SIZE + 8 * nCount;
	header.m_nWidth = uint16(m_nWidth);
	header.m_nHeight = uint16(m_nHeight);
	header.m_nDepth = uint16(m_nDepth);
	header.m_nFrameCount = uint16(m_nFrameCount);
	header.m_nFirstFrame = uint16(m_nFirstFrame);
	header.m_nFlags = m_nFlags;
	for (int i = 0; i < 3; ++i)
		header.m_flReflectivity[i] = m_flReflectivity[i];
	header.m_flBumpScale = m_flBumpScale;
	header.m_nImageFormat = ImageFormatToZTFFile(m_Format);
	header.m_nLowResImageFormat = ImageFormatToZTFFile(m_LowResFormat);
	header.m_nMipCount = uint8(m_nMipCount);
	header.m_nLowResWidth = uint8(m_nLowResWidth);
	header.m_nLowResHeight = uint8(m_nLowResHeight);
	header.m_nResourceCount = uint32(nCount);
	buf.Put(&header, sizeof(header));
	if (!buf.IsValid())
		return false;

	const int nDirectory = buf.TellPut();
	buf.Put(m_ResourceDirectory.Base(), nCount * 8);
	if (!buf.IsValid())
		return false;

	const int nLowRes = FindResourceIndex(ZTF_RESOURCE_LOW_RES_IMAGE);
	if (nLowRes >= 0)
	{
		m_ResourceDirectory[nLowRes].m_nOffset = uint32(buf.TellPut());
		const int64 nBytes = LevelBytes(m_nLowResWidth, m_nLowResHeight, 1, m_LowResFormat);
		if (nBytes > m_nLowResCapacity)
			return false;
		buf.Put(m_pLowResImageData, int(nBytes));
		if (!buf.IsValid())
			return false;
	}

	for (int i = 0; i < nCount; ++i)
	{
		ZTFResourceEntry_t& entry = m_ResourceDirectory[i];
		if (entry.m_nTag == ZTF_RESOURCE_LOW_RES_IMAGE || entry.m_nTag == ZTF_RESOURCE_HIGH_RES_IMAGE ||
			entry.IsInline())
			continue;
		entry.m_nOffset = uint32(buf.TellPut());
		buf.PutUnsignedInt(uint32(m_ResourceData[i].m_nSize));
		buf.Put(m_ResourceData[i].m_pData, m_ResourceData[i].m_nSize);
		if (!buf.IsValid())
			return false;
	}

	const int nHighRes = FindResourceIndex(ZTF_RESOURCE_HIGH_RES_IMAGE);
	if (nHighRes < 0)
		return false;
	m_ResourceDirectory[nHighRes].m_nOffset = uint32(buf.TellPut());
	const int64 nChain = ChainSize64(0, m_Format);
	int64 nTail = 0;
	for (int level = m_nMipCount - 1; level >= 0; --level)
	{
		const int64 nSize = MipSize64(level, m_Format);
		nTail += nSize;
		if (nSize == 0)
			continue;
		const uint8* pLevel = m_pImageData + (nChain - nTail);
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
				buf.Put(pLevel + nChain * (int64(face) + int64(frame) * m_nFaceCount), int(nSize));
	}

	const int nEnd = buf.TellPut();
	buf.SeekPut(CUtlBuffer::SEEK_HEAD, nDirectory);
	buf.Put(m_ResourceDirectory.Base(), nCount * 8);
	buf.SeekPut(CUtlBuffer::SEEK_HEAD, nEnd);
	return buf.IsValid();
}
