// Compression wrapper library: texture records in, DXT1/3/5, DXT5_NM, ATI1N and ATI2N blocks out.
#include <bitmap/blockencode.h>
#include <bitmap/encoderlibs.h>

#include <cstring>
#include <vector>

namespace
{
// The one-bit alpha flag matters for DXT1 alone. The _FROM_ARGB formats share a kind with their
// plain forms, since they differ only in the order of the source bytes, which the convert function
// handles. On false, kind is left unset and must not be read.
bool KindOf(uint32 nFormat, bool bOneBitAlpha, BlockEncode::DXTKind_t& kind)
{
	switch (nFormat)
	{
	case ATI_FORMAT_DXT1: kind = bOneBitAlpha ? BlockEncode::DXT_KIND_BC1_ONEBITALPHA : BlockEncode::DXT_KIND_BC1; return true;
	case ATI_FORMAT_DXT3: kind = BlockEncode::DXT_KIND_BC2; return true;
	case ATI_FORMAT_DXT5: kind = BlockEncode::DXT_KIND_BC3; return true;
	case ATI_FORMAT_DXT5_NM: kind = BlockEncode::DXT_KIND_BC3_NM; return true;
	case ATI_FORMAT_ATI1N:
	case ATI_FORMAT_ATI1N_FROM_ARGB: kind = BlockEncode::DXT_KIND_BC4; return true;
	case ATI_FORMAT_ATI2N:
	case ATI_FORMAT_ATI2N_FROM_ARGB: kind = BlockEncode::DXT_KIND_BC5; return true;
	default: return false;
	}
}
} // namespace

extern "C" uint32 ATI_TC_CalculateBufferSize_Wrapper(const ATICompressTexture_t* t)
{
	if (!t || t->m_nSize != sizeof(ATICompressTexture_t) || t->m_nWidth == 0 || t->m_nHeight == 0)
		return 0;
	if (t->m_nFormat == ATI_FORMAT_BGRA8888)
	{
		// A pitch of 0 means tightly packed rows: 16 x 16 pixels give 64 * 16 = 1024 bytes. The
		// product is formed in 64 bits, where two 32-bit factors cannot overflow.
		const uint64 nPitch = t->m_nPitch ? t->m_nPitch : uint64(t->m_nWidth) * 4;
		const uint64 n = nPitch * t->m_nHeight;
		return n > 0xFFFFFFFFull ? 0 : uint32(n);
	}
	BlockEncode::DXTKind_t kind;
	// Passing false is enough here because DXT1 blocks take 8 bytes with or without one-bit alpha.
	// The limits keep the casts to int below from turning negative.
	if (!KindOf(t->m_nFormat, false, kind) || t->m_nWidth > 0x7FFFFFFF || t->m_nHeight > 0x7FFFFFFF)
		return 0;
	const uint64 n = BlockEncode::DXTImageSize(int(t->m_nWidth), int(t->m_nHeight), kind);
	return n > 0xFFFFFFFFull ? 0 : uint32(n);
}

// Checks the records first, then the formats, then the buffer sizes, so the first failing group
// decides the error code. The options may be null; the three unnamed pointers are ignored. The
// destination's pitch is not consulted.
extern "C" int ATI_TC_ConvertTexture_Wrapper(const ATICompressTexture_t* pSrc, ATICompressTexture_t* pDst,
	const ATICompressOptions_t* pOptions, void*, void*, void*)
{
	if (!pSrc || !pDst || pSrc->m_nSize != sizeof(ATICompressTexture_t) || pDst->m_nSize != sizeof(ATICompressTexture_t) ||
		!pSrc->m_pData || !pDst->m_pData || (pOptions && pOptions->m_nSize != sizeof(ATICompressOptions_t)))
		return ATI_ERROR_BAD_RECORD;
	if (pSrc->m_nWidth != pDst->m_nWidth || pSrc->m_nHeight != pDst->m_nHeight || pSrc->m_nWidth == 0 ||
		pSrc->m_nHeight == 0 || pSrc->m_nWidth > 0x7FFFFFFF || pSrc->m_nHeight > 0x7FFFFFFF)
		return ATI_ERROR_BAD_RECORD;
	const bool bOneBitAlpha = pOptions && pOptions->m_bOneBitAlpha;
	BlockEncode::DXTKind_t kind;
	// The source must be labelled BGRA8888 even for the _FROM_ARGB targets, whose bytes really lie
	// as A, R, G, B.
	if (pSrc->m_nFormat != ATI_FORMAT_BGRA8888 || !KindOf(pDst->m_nFormat, bOneBitAlpha, kind))
		return ATI_ERROR_UNSUPPORTED_FORMAT;
	if (pSrc->m_nDataSize < ATI_TC_CalculateBufferSize_Wrapper(pSrc) ||
		pDst->m_nDataSize < ATI_TC_CalculateBufferSize_Wrapper(pDst))
		return ATI_ERROR_BUFFER_TOO_SMALL;

	const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
	const std::size_t nPitch = pSrc->m_nPitch ? pSrc->m_nPitch : std::size_t(w) * 4;
	const bool bFromARGB = pDst->m_nFormat == ATI_FORMAT_ATI1N_FROM_ARGB || pDst->m_nFormat == ATI_FORMAT_ATI2N_FROM_ARGB;
	// Equal weights apply unless the options switch channel weighting on.
	float weights[3] = {1.0f, 1.0f, 1.0f};
	if (pOptions && pOptions->m_bUseChannelWeighting)
		weights[0] = float(pOptions->m_flWeightRed), weights[1] = float(pOptions->m_flWeightGreen),
		weights[2] = float(pOptions->m_flWeightBlue);
	// Packed B, G, R, A rows are encoded where they lie; other layouts are copied into that form first.
	if (!bFromARGB && nPitch == std::size_t(w) * 4)
		return BlockEncode::EncodeDXTImage(pSrc->m_pData, w, h, kind, weights, pDst->m_pData) ? ATI_OK : ATI_ERROR_BAD_RECORD;
	// The copy has no row padding: with w = 3 and a pitch of 16, 12 bytes are taken from each row
	// and 4 are skipped.
	std::vector<uint8> bgra(std::size_t(w) * h * 4);
	for (int y = 0; y < h; ++y)
	{
		// Source rows advance by the pitch, destination rows by exactly w * 4 bytes.
		const uint8* s = pSrc->m_pData + nPitch * y;
		uint8* d = bgra.data() + std::size_t(y) * w * 4;
		if (!bFromARGB)
			std::memcpy(d, s, std::size_t(w) * 4);
		else
			for (int x = 0; x < w; ++x, s += 4, d += 4)
				d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0]; // A, R, G, B -> B, G, R, A
	}
	return BlockEncode::EncodeDXTImage(bgra.data(), w, h, kind, weights, pDst->m_pData) ? ATI_OK : ATI_ERROR_BAD_RECORD;
}
