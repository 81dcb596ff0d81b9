// The three block-encoder libraries that are loaded by file name on first use ("bc7e.dll" for BC7,
// "ispc_texcomp.dll" for BC6H, "ati_compress_wrapper.dll" for the DXT family), their call records, and the calls
// of this library that load them and pass the arguments on unchanged. A missing library or entry point ends the
// process. Any library that exports the same entry points with C linkage may stand in for ours.
#pragma once

#include <plinth0/platform.h>

// ---- compression wrapper ----
// Texture record: 32 bytes, little-endian.
struct ATICompressTexture_t
{
	uint32 m_nSize = 32;
	uint32 m_nWidth = 0;
	uint32 m_nHeight = 0;
	uint32 m_nPitch = 0;  // bytes per row of format 1; 0: packed
	uint32 m_nFormat = 0; // ATICompressFormat_t
	uint32 m_nDataSize = 0;
	uint8* m_pData = nullptr;
};
static_assert(sizeof(ATICompressTexture_t) == 32);

// Options record: 56 bytes.
struct ATICompressOptions_t
{
	uint32 m_nSize = 56;
	uint32 m_bUseChannelWeighting = 0;
	double m_flWeightRed = 1.0, m_flWeightGreen = 1.0, m_flWeightBlue = 1.0;
	uint32 m_nAdaptive = 0;	   // accepted, not used by our library
	uint32 m_bOneBitAlpha = 0; // DXT1: texels with alpha below 128 become transparent
	uint8 m_nAlphaThreshold = 0;
	uint8 m_Pad[3] = {};
	uint32 m_nReserved[3] = {};
};
static_assert(sizeof(ATICompressOptions_t) == 56);

enum ATICompressFormat_t : uint32
{
	ATI_FORMAT_BGRA8888 = 1, // bytes B, G, R, A
	ATI_FORMAT_DXT1 = 15,
	ATI_FORMAT_DXT3 = 16,
	ATI_FORMAT_DXT5 = 17,
	ATI_FORMAT_ATI1N_FROM_ARGB = 24, // format converter: source bytes are A, R, G, B (stored in code 1's record)
	ATI_FORMAT_ATI2N_FROM_ARGB = 25,
	ATI_FORMAT_DXT5_NM = 27,		 // X (red) in the alpha block, Y (green) in the colour block, red and blue 0
	ATI_FORMAT_ATI1N = 31,			 // red of B, G, R, A texels
	ATI_FORMAT_ATI2N = 32,			 // red, then green
};

// Error numbers of ATI_TC_ConvertTexture_Wrapper.
enum ATICompressError_t : int
{
	ATI_OK = 0,
	ATI_ERROR_BAD_RECORD = 1,
	ATI_ERROR_UNSUPPORTED_FORMAT = 2,
	ATI_ERROR_BUFFER_TOO_SMALL = 3,
};

using ATI_TC_CalculateBufferSize_Fn = uint32 (*)(const ATICompressTexture_t* pTexture);
using ATI_TC_ConvertTexture_Fn = int (*)(const ATICompressTexture_t* pSource, ATICompressTexture_t* pDest,
	const ATICompressOptions_t* pOptions, void* pFeedback, void* pUser1, void* pUser2);

// ---- ispc-style block compressor ----
struct TexCompSurface_t
{
	uint8* m_pData = nullptr;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nStride = 0; // bytes per row
};
// The 16-byte settings block that a profile function fills.
struct TexCompSettings_t
{
	uint32 m_nTag = 0; // 'B','C','6','H' or 'B','C','7',' '
	int32 m_nEffort = 0;
	int32 m_nRefinePasses = 0;
	int32 m_nEndpointSearch = 0;
};
static_assert(sizeof(TexCompSettings_t) == 16);

using TexCompProfile_Fn = void (*)(TexCompSettings_t* pSettings);
using TexCompBlocks_Fn = void (*)(const TexCompSurface_t* pSurface, uint8* pOut);
using TexCompBlocksWithSettings_Fn = void (*)(const TexCompSurface_t* pSurface, uint8* pOut, const TexCompSettings_t* pSettings);

// ---- BC7 library ----
constexpr int BC7E_PARAMS_SIZE = 128;
using BC7e_Init_Fn = void (*)();
using BC7e_InitParams_Fn = void (*)(int32 nLevel, uint8 bPerceptual, void* pParams);
using BC7e_Compress_Fn = void (*)(uint32 nBlocks, uint8* pOut, const uint8* pTexels, const void* pParams);

enum EncoderLibrary_t
{
	ENCODER_LIB_ATI_COMPRESS,
	ENCODER_LIB_ISPC_TEXCOMP,
	ENCODER_LIB_BC7E,
	ENCODER_LIB_COUNT,
};

namespace EncoderLibs
{
// Loaders: the first call loads and looks up every required entry point (fatal when one is missing); later calls
// only read the cached state.
void LoadATICompressWrapper();
bool LoadISPCTexComp();
bool LoadBC7e();

uint32 ATI_TC_CalculateBufferSize(const ATICompressTexture_t* pTexture);
int ATI_TC_ConvertTexture(const ATICompressTexture_t* pSource, ATICompressTexture_t* pDest,
	const ATICompressOptions_t* pOptions);

// Profile index 0-5 of the BC6H table.
void GetProfileBC6H(int nIndex, TexCompSettings_t* pSettings);
void CompressBlocksBC6H(const TexCompSurface_t* pSurface, uint8* pOut, const TexCompSettings_t* pSettings);

void BC7eInitParams(int nLevel, bool bPerceptual, void* pParams);
void BC7eCompress(uint32 nBlocks, uint8* pOut, const uint8* pTexels, const void* pParams);

// The file name a loader opens (default as above). Set before the library's first use: a host or a test may point
// a loader at a replacement library.
void SetLibraryFileName(EncoderLibrary_t lib, const char* pFileName);
// How often the module loader was asked for the library (0 before its first use, then 1).
int GetLoadCount(EncoderLibrary_t lib);
} // namespace EncoderLibs
