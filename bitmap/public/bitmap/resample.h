// Reduction of 8-bit RGBA images with box, Lanczos-3 or cubic kernels (gamma-correct colour, normal maps, alpha
// test), box averaging of float images, and mip chains in any format.
#pragma once

#include <bitmap/imageformat.h>

class IThreadPool;

enum DownsampleFlags_t
{
	DOWNSAMPLE_NORMAL_MAP = 0x1,
	DOWNSAMPLE_ALPHA_TEST = 0x2,
	DOWNSAMPLE_LANCZOS = 0x4,
	DOWNSAMPLE_CLAMP_X = 0x8,
	DOWNSAMPLE_CLAMP_Y = 0x10,
	DOWNSAMPLE_CLAMP_Z = 0x20,
	DOWNSAMPLE_CUBIC = 0x40,
};

struct DownsampleParams_t
{
	const void* m_pSource = nullptr;
	void* m_pTarget = nullptr;
	int32 m_nSourceWidth = 0, m_nSourceHeight = 0, m_nSourceDepth = 1;
	int32 m_nTargetWidth = 0, m_nTargetHeight = 0, m_nTargetDepth = 1;
	float m_flSourceGamma = 2.2f, m_flTargetGamma = 2.2f;
	float m_flChannelScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	float m_flChannelPivot[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	float m_flAlphaThreshold = 0.4f;
	float m_flCoverageThreshold = 0.4f;
	int32 m_nFlags = 0;
};

struct DownsampleKernel_t
{
	float* m_pWeights = nullptr;
	float* m_pSpreadWeights = nullptr;
	int32 m_nTapsX = 1, m_nTapsY = 1, m_nTapsZ = 1;
	int32 m_nDiameter = 1;
};

namespace ImageLoader
{
// False (nothing written) when a size is not a power of two or the target is larger than the source, and (with a
// warning) when a Lanczos or cubic kernel would hold more than 2^27 taps; the equal-size case accepts any size and
// only converts gamma. Target pixels are spread over the pool (null: the process pool); the bytes are those of one
// thread.
bool DownsampleRGBA8888(const DownsampleParams_t& params, IThreadPool* pPool = nullptr);
// Plain rx x ry means of 3- or 4-float pixels, 2D only.
void DownsampleRGB323232F(const DownsampleParams_t& params);
void DownsampleRGBA32323232F(const DownsampleParams_t& params);
// Writes nLevels levels (0: down to 1x1x1) of an RGBA8888 image into pTarget in the target format, each level
// resampled from the full-size source, all levels at once on the pool (null: the process pool). False when a level
// could not be made.
bool BuildMipChain(const uint8* pSource, uint8* pTarget, int width, int height, int depth, ImageFormat targetFormat,
	float flSourceGamma, float flTargetGamma, int nLevels, IThreadPool* pPool = nullptr);
} // namespace ImageLoader
