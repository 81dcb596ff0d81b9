// A compression wrapper that sizes records like ours, keeps a copy of the last conversion's records, and writes
// nothing; TestRecorder_Last hands the copies to the test.
#include <bitmap/encoderlibs.h>

#include <cstring>

namespace
{
ATICompressTexture_t s_Source, s_Dest;
ATICompressOptions_t s_Options;
int s_nCalls;
bool s_bHadOptions;
} // namespace

extern "C" uint32 ATI_TC_CalculateBufferSize_Wrapper(const ATICompressTexture_t* t)
{
	const uint32 nBlocks = ((t->m_nWidth + 3) / 4) * ((t->m_nHeight + 3) / 4);
	switch (t->m_nFormat)
	{
	case ATI_FORMAT_BGRA8888: return (t->m_nPitch ? t->m_nPitch : t->m_nWidth * 4) * t->m_nHeight;
	case ATI_FORMAT_DXT1:
	case ATI_FORMAT_ATI1N:
	case ATI_FORMAT_ATI1N_FROM_ARGB: return nBlocks * 8;
	default: return nBlocks * 16;
	}
}

extern "C" int ATI_TC_ConvertTexture_Wrapper(const ATICompressTexture_t* pSrc, ATICompressTexture_t* pDst,
	const ATICompressOptions_t* pOptions, void*, void*, void*)
{
	s_Source = *pSrc, s_Dest = *pDst;
	s_bHadOptions = pOptions != nullptr;
	if (pOptions)
		std::memcpy(&s_Options, pOptions, sizeof(s_Options));
	++s_nCalls;
	return 0;
}

// Number of conversions so far; copies of the last one's records (options zeroed when none was passed).
extern "C" int TestRecorder_Last(ATICompressTexture_t* pSrc, ATICompressTexture_t* pDst, ATICompressOptions_t* pOptions)
{
	*pSrc = s_Source, *pDst = s_Dest;
	if (s_bHadOptions)
		*pOptions = s_Options;
	else
		std::memset(static_cast<void*>(pOptions), 0, sizeof(*pOptions));
	return s_nCalls;
}
