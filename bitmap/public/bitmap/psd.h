// Layered-image (PSD) files: the merged image of 8-bit grey, indexed, RGB and CMYK files, and the image resources.
#pragma once

#include <bitmap/imageformat.h>

class CUtlBuffer;
struct ByteBitmap_t;

struct PSDImageResources_t
{
	int m_nSize = 0;
	const uint8* m_pData = nullptr;
};

struct PSDResourceEntry_t
{
	uint16 m_nId = 0;
	int m_nSize = 0;
	const uint8* m_pData = nullptr;
};

struct PSDIPTCDataset_t
{
	uint8 m_nDataset = 0;
	int m_nSize = 0;
	const uint8* m_pData = nullptr;
};

bool IsPSDFile(const char* pFileName, const char* pPathID);
bool PSDGetInfo(const char* pFileName, const char* pPathID, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma);
bool PSDLoad(const char* pFileName, const char* pPathID, ByteBitmap_t* pBitmap);
// Decodes the merged image as RGBA8888. With bSizeOnly the bitmap only takes the size (no pixels).
bool PSDLoadFromBuffer(CUtlBuffer& buf, ByteBitmap_t* pBitmap, bool bSizeOnly = false);
// The image-resources section, copied into storage (emptied first).
void PSDReadImageResources(PSDImageResources_t* pOut, const char* pFileName, const char* pPathID, CUtlBuffer& storage);
PSDResourceEntry_t PSDFindImageResource(const PSDImageResources_t& block, uint16 nId);
PSDIPTCDataset_t PSDFindIPTCDataset(const PSDResourceEntry_t& resource, uint8 nDataset);
