// Block compressor library over 4-row strip surfaces: BC6H from texels of four half floats, BC1, BC3 and BC7 from
// texels of four bytes R, G, B, A. The profile functions fill the 16-byte settings block with an effort preset.
#include <bitmap/blockencode.h>
#include <bitmap/encoderlibs.h>

#include <cstring>

namespace
{
// The tags let a compress function recognise settings filled for its own format; with others it
// falls back to effort 3.
constexpr uint32 TAG_BC6H = 0x48364342; // "BC6H"
constexpr uint32 TAG_BC7 = 0x20374342;	// "BC7 "

// Resets the whole block first, so no old values survive. Only BC6H stores its search parameters
// here; for BC7 the effort number is kept and turned into parameters when compressing.
void FillSettings(TexCompSettings_t* p, uint32 nTag, int nEffort)
{
	*p = TexCompSettings_t();
	p->m_nTag = nTag;
	p->m_nEffort = nEffort;
	if (nTag == TAG_BC6H)
	{
		const BlockEncode::BC6HParams_t params = BlockEncode::MakeBC6HParams(nEffort);
		p->m_nRefinePasses = params.m_nRefinePasses;
		p->m_nEndpointSearch = params.m_nEndpointSearch;
	}
}

// The 16 texels of block b of a strip, 4 bytes each.
void GatherBlock(const TexCompSurface_t* s, int b, int nTexelBytes, uint8* out)
{
	// Rows lie m_nStride bytes apart in the strip but are packed tightly in the output. For block
	// 2 with 4-byte texels, each row is read from byte 32 on and gives 16 bytes.
	for (int y = 0; y < 4; ++y)
		std::memcpy(out + y * 4 * nTexelBytes, s->m_pData + std::size_t(y) * s->m_nStride + std::size_t(b) * 4 * nTexelBytes,
			std::size_t(4) * nTexelBytes);
}

void CompressDXT(const TexCompSurface_t* s, uint8* pOut, BlockEncode::DXTKind_t kind)
{
	// Size of one encoded block, which is also the step between blocks in the output.
	const int nBytes = kind == BlockEncode::DXT_KIND_BC1 ? 8 : 16;
	// Only whole blocks are encoded: a width of 10 gives two blocks, and the last two columns are
	// not read.
	for (int b = 0; b < s->m_nWidth / 4; ++b)
	{
		uint8 rgba[64], bgra[64];
		GatherBlock(s, b, 4, rgba);
		// Swaps red and blue, because the strip holds R, G, B, A and the encoder is handed B, G,
		// R, A.
		for (int i = 0; i < 16; ++i)
			bgra[4 * i] = rgba[4 * i + 2], bgra[4 * i + 1] = rgba[4 * i + 1], bgra[4 * i + 2] = rgba[4 * i], bgra[4 * i + 3] = rgba[4 * i + 3];
		// A 4 by 4 image is exactly one block, so each call fills one output slot.
		BlockEncode::EncodeDXTImage(bgra, 4, 4, kind, nullptr, pOut + b * nBytes);
	}
}
} // namespace

// Expands to one exported C function per preset, so the names below are the library's entry
// points.
#define PROFILE(name, tag, effort)                                                                                     \
	extern "C" void name(TexCompSettings_t* p) { FillSettings(p, tag, effort); }
// Different names may share an effort: ultrafast and veryfast both use 1, and each alpha profile
// equals its plain counterpart.
PROFILE(GetProfile_bc6h_veryfast, TAG_BC6H, 0)
PROFILE(GetProfile_bc6h_fast, TAG_BC6H, 2)
PROFILE(GetProfile_bc6h_basic, TAG_BC6H, 3)
PROFILE(GetProfile_bc6h_slow, TAG_BC6H, 4)
PROFILE(GetProfile_bc6h_veryslow, TAG_BC6H, 5)
PROFILE(GetProfile_ultrafast, TAG_BC7, 1)
PROFILE(GetProfile_veryfast, TAG_BC7, 1)
PROFILE(GetProfile_fast, TAG_BC7, 2)
PROFILE(GetProfile_basic, TAG_BC7, 3)
PROFILE(GetProfile_slow, TAG_BC7, 6)
PROFILE(GetProfile_alpha_ultrafast, TAG_BC7, 1)
PROFILE(GetProfile_alpha_veryfast, TAG_BC7, 1)
PROFILE(GetProfile_alpha_fast, TAG_BC7, 2)
PROFILE(GetProfile_alpha_basic, TAG_BC7, 3)
PROFILE(GetProfile_alpha_slow, TAG_BC7, 6)
#undef PROFILE

extern "C" void CompressBlocksBC1(const TexCompSurface_t* s, uint8* pOut)
{
	CompressDXT(s, pOut, BlockEncode::DXT_KIND_BC1);
}

extern "C" void CompressBlocksBC3(const TexCompSurface_t* s, uint8* pOut)
{
	CompressDXT(s, pOut, BlockEncode::DXT_KIND_BC3);
}

extern "C" void CompressBlocksBC6H(const TexCompSurface_t* s, uint8* pOut, const TexCompSettings_t* pSettings)
{
	// Starts from effort 3, the same as the basic profile, and keeps it when the settings are null
	// or carry another tag.
	BlockEncode::BC6HParams_t params = BlockEncode::MakeBC6HParams(3);
	if (pSettings && pSettings->m_nTag == TAG_BC6H)
		params.m_nRefinePasses = pSettings->m_nRefinePasses, params.m_nEndpointSearch = pSettings->m_nEndpointSearch;
	for (int b = 0; b < s->m_nWidth / 4; ++b)
	{
		// Four halves make 8 bytes per texel, so a gathered block fills this array exactly (16 * 8
		// = 128 bytes).
		uint16 halves[16][4], rgb[16][3];
		GatherBlock(s, b, 8, reinterpret_cast<uint8*>(halves));
		// BC6H stores no alpha, so the fourth half is dropped.
		for (int i = 0; i < 16; ++i)
			rgb[i][0] = halves[i][0], rgb[i][1] = halves[i][1], rgb[i][2] = halves[i][2];
		BlockEncode::EncodeBC6HBlock(rgb, pOut + 16 * b, params);
	}
}

extern "C" void CompressBlocksBC7(const TexCompSurface_t* s, uint8* pOut, const TexCompSettings_t* pSettings)
{
	// The tag is checked before the effort is used; null or BC6H settings give level 3.
	const int nLevel = pSettings && pSettings->m_nTag == TAG_BC7 ? pSettings->m_nEffort : 3;
	const BlockEncode::BC7Params_t params = BlockEncode::MakeBC7Params(nLevel, false);
	for (int b = 0; b < s->m_nWidth / 4; ++b)
	{
		uint8 texels[16][4];
		// The 16 texels of 4 bytes lie contiguously, so the block can be gathered as 64 plain
		// bytes.
		GatherBlock(s, b, 4, &texels[0][0]);
		BlockEncode::EncodeBC7Block(texels, pOut + 16 * b, params);
	}
}
