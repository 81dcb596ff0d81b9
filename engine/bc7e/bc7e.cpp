// BC7 encoder library: the three entry points the float-bitmap writer loads. The 128-byte parameter block holds
// a tag and the encoder settings for the level and the perceptual flag.
#include <bitmap/blockencode.h>
#include <bitmap/encoderlibs.h>

#include <cstring>

namespace
{
struct BC7eParams_t
{
	uint32 m_nTag;
	BlockEncode::BC7Params_t m_Params;
};
static_assert(sizeof(BC7eParams_t) <= BC7E_PARAMS_SIZE);
constexpr uint32 BC7E_TAG = 0x65374342; // "BC7e"
} // namespace

extern "C" void bc7e_init()
{
}

extern "C" void bc7e_init_params(int32 nLevel, uint8 bPerceptual, void* pParams)
{
	BC7eParams_t params{BC7E_TAG, BlockEncode::MakeBC7Params(nLevel, bPerceptual != 0)};
	std::memset(pParams, 0, BC7E_PARAMS_SIZE);
	std::memcpy(pParams, &params, sizeof(params));
}

// nBlocks blocks of 16 texels (4 rows of 4, bytes R, G, B, A) into 16-byte blocks.
extern "C" void bc7e_compress(uint32 nBlocks, uint8* pOut, const uint8* pTexels, const void* pParams)
{
	BC7eParams_t params;
	std::memcpy(&params, pParams, sizeof(params));
	if (params.m_nTag != BC7E_TAG)
		params.m_Params = BlockEncode::MakeBC7Params(3, false);
	for (uint32 b = 0; b < nBlocks; ++b)
	{
		uint8 texels[16][4];
		std::memcpy(texels, pTexels + 64 * b, 64);
		BlockEncode::EncodeBC7Block(texels, pOut + 16 * b, params.m_Params);
	}
}
