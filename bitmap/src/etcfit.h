// The inner fits of the ETC colour encoder, where most of its time goes: the best codeword of a sub-block for one
// base colour with its texel modifiers, the error of a T-mode block, of an H block's paints and of a planar channel.
// They live apart so the tests can hold them to the plain clamped sums they shortcut, and the wide kernels to the
// scalar ones.
#pragma once

#include <plinth0/platform.h>

#include <cstdint>

namespace etc
{
// std::lround of a float (halves away from zero) without the library call, for |x| < 2^23: the truncation is exact
// there, and so is the fraction x - trunc(x).
inline int RoundHalfAway(float x)
{
	const int i = int(x);
	const float frac = x - float(i);
	return i + (frac >= 0.5f ? 1 : 0) - (frac <= -0.5f ? 1 : 0);
}

struct SubFit_t
{
	int m_nTable = 0;
	int m_nError = INT32_MAX;
};

// Best codeword (the first of equal errors) for the base colour base (0-255 per channel) over the eight texels of a
// sub-block, each texel on its nearest modifier; the error is the summed squared RGB difference.
SubFit_t FitSubBlock(const uint8 tex[16][4], const int texels[8], const int base[3]);

// The 2-bit pixel index (bit 1: negative, bit 0: large; the first of equal errors) of each texel of the sub-block
// under codeword table. Only the block that is kept needs them, so the search leaves them out.
void SubBlockIndices(const uint8 tex[16][4], const int texels[8], const int base[3], int table, int idx[8]);

// The RGB channels of a block's texels, channel by channel, as TBlockError takes them.
void SplitChannels(const uint8 tex[16][4], float channels[3][16]);

// Squared error of a T block (paint 0: c1; paints 1-3: c2 + d, c2, c2 - d, colours 4-bit) with each texel on its
// nearest paint (the first of equal errors) written to idx.
int TBlockError(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16]);

// The two fits above, and the H and planar errors below, take one of two kernels that give the same sums: the scalar
// one, and one eight or sixteen lanes wide where the processor has AVX2 and FMA (chosen once, when the program
// starts). Both stay callable so the tests can hold them to each other; the wide ones only where
// WideFitsSupported().
bool WideFitsSupported();
SubFit_t FitSubBlockScalar(const uint8 tex[16][4], const int texels[8], const int base[3]);
SubFit_t FitSubBlockWide(const uint8 tex[16][4], const int texels[8], const int base[3]);
int TBlockErrorScalar(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16]);
int TBlockErrorWide(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16]);

// Squared error of an H block's four paints (0-255 per channel) with each texel on its nearest (the first of equal
// errors) written to idx: the error when it is below limit, else any value not below it (idx then undefined).
int HPaintsErrorWide(const uint8 tex[16][4], const int paints[4][3], int limit, int idx[16]);

// Squared error of channel c of a planar block from its quantised corners (6 bits, 7 for green).
int PlanarChannelErrorWide(const uint8 tex[16][4], int c, int oq, int hq, int vq);

// One set of the kernels above, so the whole encoder can run on either and the tests can compare their bytes.
struct FitKernels_t
{
	SubFit_t (*m_pFitSubBlock)(const uint8 tex[16][4], const int texels[8], const int base[3]);
	int (*m_pTBlockError)(const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16]);
	int (*m_pHPaintsError)(const uint8 tex[16][4], const int paints[4][3], int limit, int idx[16]);
	int (*m_pPlanarChannelError)(const uint8 tex[16][4], int c, int oq, int hq, int vq);
};
extern const FitKernels_t g_ScalarFits;
extern const FitKernels_t g_WideFits; // only where WideFitsSupported()

// The block encoders on the given kernels; the public ones take the wide kernels where the processor has them.
void EncodeETC1Block(const FitKernels_t& fits, const uint8 texels[16][4], uint8 out[8]);
void EncodeETC2RGBBlock(const FitKernels_t& fits, const uint8 texels[16][4], uint8 out[8]);
} // namespace etc
