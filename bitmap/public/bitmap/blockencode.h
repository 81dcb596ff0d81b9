// Block encoders: plain texels in, 4x4 blocks out. The encoder libraries loaded at run time are thin shells over
// these; the float-bitmap writers reach them only through those libraries.
#pragma once

#include <plinth0/platform.h>

namespace BlockEncode
{
// ---- BC7: mode 6 (one subset, RGBA 7.7.7.7 endpoints with a p-bit each, 4-bit indices) and the two-subset modes:
// for opaque blocks 1 (RGB 6.6.6 with a p-bit per subset, 3-bit indices) and 3 (RGB 7.7.7 with a p-bit per endpoint,
// 2-bit indices), for blocks with alpha 7 (RGBA 5.5.5.5 with a p-bit per endpoint, 2-bit indices) ----
struct BC7Params_t
{
	int m_nRefinePasses = 1;	// least-squares endpoint refinements after the principal-axis fit
	bool m_bTryAllPBits = false; // search the four p-bit pairs instead of the nearest one per endpoint
	int m_nWeights[4] = {1, 1, 1, 1}; // error weight of R, G, B, A
	int m_nPartitionShapes = 0; // two-subset shapes (of 64, ranked by a cheap estimate) fitted in full; 0: mode 6 only
};
// Level 1 (fastest, mode 6 only) to 6 (slowest); perceptual weighs green most and blue least.
BC7Params_t MakeBC7Params(int nLevel, bool bPerceptual);
// Texels row by row, bytes R, G, B, A. Writes whichever mode decodes closest by weighted squared error over the four
// channels: 6, 1 or 3 for an opaque block, 6 or 7 for a block with any alpha below 255.
void EncodeBC7Block(const uint8 texels[16][4], uint8 out[16], const BC7Params_t& params);
// Mode 6 only, whatever the parameters' shape count.
void EncodeBC7Mode6Block(const uint8 texels[16][4], uint8 out[16], const BC7Params_t& params);

// ---- BC6H unsigned: mode 11 (one region, 10-bit endpoints, 4-bit indices) and the two-region modes ----
struct BC6HParams_t
{
	int m_nRefinePasses = 1;
	int m_nEndpointSearch = 0; // +- steps tried on each quantised endpoint channel
};
// Profile index 0 (fastest) to 5 (slowest).
BC6HParams_t MakeBC6HParams(int nProfile);
// Texels row by row: half-float bits of R, G, B (negative values and NaNs count as 0, infinities as 65504).
void EncodeBC6HMode11Block(const uint16 texels[16][3], uint8 out[16], const BC6HParams_t& params);
// As above; writes a two-region block where it decodes closer than mode 11 in total and its worst texel is no
// further off than mode 11's worst (squared error in half-float bits).
void EncodeBC6HBlock(const uint16 texels[16][3], uint8 out[16], const BC6HParams_t& params);

// ---- DXT family through libsquish ----
enum DXTKind_t
{
	DXT_KIND_BC1,
	DXT_KIND_BC1_ONEBITALPHA, // texels with alpha below 128 become the transparent colour
	DXT_KIND_BC2,
	DXT_KIND_BC3,
	DXT_KIND_BC3_NM, // normal map: X (red) into the alpha block, Y (green) into the colour block with R = B = 0
	DXT_KIND_BC4,	 // the red channel
	DXT_KIND_BC5,	 // red, then green
};
// Bytes of the blocks for an image of that size (edge blocks included).
uint64 DXTImageSize(int width, int height, DXTKind_t kind);
// pBGRA: width x height texels of bytes B, G, R, A, packed rows. pWeights: R, G, B error weights or null.
// Returns false for sizes below 1.
bool EncodeDXTImage(const uint8* pBGRA, int width, int height, DXTKind_t kind, const float* pWeights, uint8* pOut);

// ---- ETC1 colour (valid ETC2 RGB) and EAC ----
// Texels row by row, bytes R, G, B (the fourth byte is ignored). Writes 8 bytes.
void EncodeETC1Block(const uint8 texels[16][4], uint8 out[8]);
// ETC2 RGB: the closest of the ETC1 block, the two-colour "H" block (blocks of two unrelated colours) and the
// planar block (smooth gradients).
void EncodeETC2RGBBlock(const uint8 texels[16][4], uint8 out[8]);
// 16 values row by row; writes one 8-byte EAC block (8-bit form, as the decoder reads it).
void EncodeEACBlock(const uint8 values[16], uint8 out[8]);
} // namespace BlockEncode
