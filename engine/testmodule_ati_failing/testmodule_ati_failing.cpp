// A compression wrapper that sizes records like the real one but refuses every conversion.
#include <plinth0/platform.h>

struct TextureRecord_t
{
	uint32 m_nSize, m_nWidth, m_nHeight, m_nPitch, m_nFormat, m_nDataSize;
	uint8* m_pData;
};

extern "C" uint32 ATI_TC_CalculateBufferSize_Wrapper(const TextureRecord_t* t)
{
	const uint32 nBlocks = ((t->m_nWidth + 3) / 4) * ((t->m_nHeight + 3) / 4);
	switch (t->m_nFormat)
	{
	case 1: return (t->m_nPitch ? t->m_nPitch : t->m_nWidth * 4) * t->m_nHeight;
	case 15:
	case 24:
	case 31: return nBlocks * 8;
	default: return nBlocks * 16;
	}
}

extern "C" int ATI_TC_ConvertTexture_Wrapper(const void*, void*, const void*, void*, void*, void*)
{
	return 7;
}
