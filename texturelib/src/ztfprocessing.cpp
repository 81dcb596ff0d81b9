// Pixel processing of an old texture: format conversion, mipmaps with fades, alpha and reflectivity analysis, the
// low-resolution image and the post-processing sequence.
#include <texturelib/ztftexture.h>

#include <bitmap/imageconvert.h>
#include <bitmap/imagetransform.h>
#include <bitmap/resample.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// Formats whose texels are 4 plain bytes: the only ones the byte-wise steps below may touch.
bool HasFourByteTexels(ImageFormat fmt)
{
	// Validity comes first, so the table lookup below sees only real formats.
	if (!ImageLoader::IsValidImageFormat(fmt) || fmt == IMAGE_FORMAT_UNKNOWN)
		return false;
	const ImageFormatInfo_t* info = ImageLoader::ImageFormatInfo(fmt);
	// The float test is needed as well as the size: a single 32-bit float also takes 4 bytes but
	// cannot be treated as four channels.
	return !info->IsBlockCompressed() && info->m_nNumBytes == 4 && !(info->m_nFlags & IMAGE_FORMAT_FLAG_FLOAT);
}
} // namespace

void CZTFTexture::SetPostProcessSettings(const ZTFPostProcessSettings_t* pSettings)
{
	// Clearing first means that a null pointer gives all-zero settings, and that fields beyond a
	// shorter caller structure read as zero.
	memset(static_cast<void*>(&m_PostProcessSettings), 0, sizeof(m_PostProcessSettings));
	if (pSettings)
	{
		int nBytes = pSettings->m_nSize;
		// m_nSize says how many bytes the caller's structure has. A negative or larger value is
		// cut to the size known here, so the copy cannot overrun the member.
		if (nBytes < 0 || nBytes > int(sizeof(ZTFPostProcessSettings_t)))
			nBytes = int(sizeof(ZTFPostProcessSettings_t));
		memcpy(static_cast<void*>(&m_PostProcessSettings), pSettings, size_t(nBytes));
	}
	// The copy may have brought in a smaller size; the stored structure is complete, so it records
	// its own.
	m_PostProcessSettings.m_nSize = int32(sizeof(ZTFPostProcessSettings_t));
}

// ---- format conversion ----

void CZTFTexture::ConvertImageFormat(ImageFormat fmt, bool bSignedNormal, bool bNormalCompression)
{
	// Converts every slice into a new buffer and changes the texture only after all have
	// succeeded. Each early return therefore leaves pixels, format and flags as they were; callers
	// compare Format() to learn the outcome.
	if (!HoldsImages())
		return;
	if (fmt == -2)
		fmt = IMAGE_FORMAT_RGBA8888;
	// Signed output exists for these two formats only; another target is a silent no-op.
	if (bSignedNormal && fmt != IMAGE_FORMAT_UV88 && fmt != IMAGE_FORMAT_UVWQ8888)
		return;
	if (fmt == m_Format)
		return;
	const char* pFrom = ImageLoader::GetImageFormatName(m_Format);
	const char* pTo = ImageLoader::GetImageFormatName(fmt);
	if (!ImageLoader::IsValidImageFormat(fmt) || fmt == IMAGE_FORMAT_UNKNOWN)
	{
		Warning("CZTFTexture::ConvertImageFormat: invalid target format %d\n", int(fmt));
		return;
	}
	// The signed and normal-map converters read 4 bytes a texel; anything else would be read past its end.
	if ((bSignedNormal && m_Format != IMAGE_FORMAT_RGBA8888) || (bNormalCompression && !HasFourByteTexels(m_Format)))
	{
		Warning("CZTFTexture::ConvertImageFormat: cannot convert %s to %s as a normal map\n", pFrom, pTo);
		return;
	}
	const int64 nTotal = ComputeTotalSizeForFormat(fmt);
	if (nTotal < 0)
	{
		Warning("CZTFTexture::ConvertImageFormat: %s image data does not fit in 2 GB\n", pTo);
		return;
	}
	// At least one byte is allocated, and a failed allocation gives null instead of throwing.
	std::unique_ptr<uint8[]> pNew(new (std::nothrow) uint8[size_t(std::max<int64>(nTotal, 1))]());
	if (!pNew)
	{
		Warning("CZTFTexture::ConvertImageFormat: unable to allocate %lld bytes\n", static_cast<long long>(nTotal));
		return;
	}

	for (int level = 0; level < m_nMipCount; ++level)
	{
		int w, h, d;
		ComputeMipLevelDimensions(level, &w, &h, &d);
		// Slices are stepped by their size in each format, because a block-compressed slice and a
		// plain one of equal dimensions take different numbers of bytes.
		const int64 nOldSlice = ImageLoader::GetMemRequired64(w, h, 1, 1, m_Format);
		const int64 nNewSlice = ImageLoader::GetMemRequired64(w, h, 1, 1, fmt);
		// The normal-map compressor writes DXT5_NM blocks whatever the target: the target must hold them.
		if (bNormalCompression && nNewSlice < ImageLoader::GetMemRequired64(w, h, 1, 1, IMAGE_FORMAT_DXT5_NM))
		{
			Warning("CZTFTexture::ConvertImageFormat: %s cannot hold compressed normal-map blocks\n", pTo);
			return;
		}
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
			{
				const uint8* pSrc = ImageData(frame, face, level);
				// The offset is computed for the new format; m_Format still describes the old data
				// here.
				uint8* pDst = pNew.get() + ImageOffset(frame, face, level, fmt);
				for (int z = 0; z < d; ++z, pSrc += nOldSlice, pDst += nNewSlice)
				{
					bool bOk = true;
					if (bSignedNormal && fmt == IMAGE_FORMAT_UV88)
						ImageLoader::ConvertRGBA8888ToSignedUV88(pSrc, w, h, pDst);
					else if (bSignedNormal)
						ImageLoader::ConvertRGBA8888ToSignedUVWQ8888(pSrc, w, h, pDst);
					else if (bNormalCompression)
						bOk = ImageLoader::CompressNormalMapToDXT5NM(pSrc, pDst, w, h);
					else
						bOk = ImageLoader::ConvertImageFormat(pSrc, m_Format, pDst, fmt, w, h);
					// A slice that could not be converted would leave garbage in the new data: keep the old.
					if (!bOk)
					{
						Warning("CZTFTexture::ConvertImageFormat: cannot convert %s to %s (level %d, frame %d, face %d)\n",
							pFrom, pTo, level, frame, face);
						return;
					}
				}
			}
	}

	// Data that fits is copied into the existing buffer, whose capacity stays as it was. Larger
	// data replaces the buffer: release() hands ownership to the member, and the capacity must
	// change along with it.
	if (nTotal <= m_nImageDataCapacity)
		memcpy(m_pImageData, pNew.get(), size_t(nTotal));
	else
	{
		delete[] m_pImageData;
		m_pImageData = pNew.release();
		m_nImageDataCapacity = int32(nTotal);
	}
	m_Format = fmt;

	// Brings the alpha flags into line with what the new format can hold. Block formats other than
	// the three named keep their flags, since those describe the pixels and not the format.
	const ImageFormatInfo_t* info = ImageLoader::ImageFormatInfo(fmt);
	if (info->IsBlockCompressed())
	{
		if (fmt == IMAGE_FORMAT_DXT1 || fmt == IMAGE_FORMAT_ATI1N || fmt == IMAGE_FORMAT_ATI2N)
			m_nFlags &= ~(TEXTUREFLAGS_ONEBITALPHA | TEXTUREFLAGS_EIGHTBITALPHA);
	}
	else if (info->m_nNumAlphaBits == 0)
		m_nFlags &= ~(TEXTUREFLAGS_ONEBITALPHA | TEXTUREFLAGS_EIGHTBITALPHA);
	else if (info->m_nNumAlphaBits == 1)
		m_nFlags &= ~TEXTUREFLAGS_EIGHTBITALPHA;
	else
		m_nFlags = (m_nFlags | TEXTUREFLAGS_EIGHTBITALPHA) & ~TEXTUREFLAGS_ONEBITALPHA;
}

// ---- mipmaps ----

void CZTFTexture::GenerateMipmaps()
{
	// Fills levels 1 and up from level 0 or from levels made earlier in the loop; level 0 itself
	// is never written.
	if (!HoldsImages())
		return;
	const bool bFloat4 = m_Format == IMAGE_FORMAT_RGBA32323232F;
	const bool bFloat3 = m_Format == IMAGE_FORMAT_RGB323232F;
	// The 8-bit resampler reads 4 bytes a texel; other formats would be read past their end.
	if (!bFloat4 && !bFloat3 && !HasFourByteTexels(m_Format))
	{
		Warning("CZTFTexture::GenerateMipmaps: cannot resample %s\n", ImageLoader::GetImageFormatName(m_Format));
		return;
	}
	const ZTFPostProcessSettings_t& s = m_PostProcessSettings;

	DownsampleParams_t params;
	params.m_flSourceGamma = params.m_flTargetGamma = 2.2f;
	params.m_flAlphaThreshold = params.m_flCoverageThreshold = 0.4f;
	// A negative threshold means not set and keeps the default of 0.4.
	if (s.m_nFlags & ZTF_PP_ALPHA_TEST)
	{
		params.m_nFlags |= DOWNSAMPLE_ALPHA_TEST;
		if (m_flAlphaTestBaseThreshold >= 0.0f)
			params.m_flAlphaThreshold = m_flAlphaTestBaseThreshold;
		if (m_flAlphaTestHighThreshold >= 0.0f)
			params.m_flCoverageThreshold = m_flAlphaTestHighThreshold;
	}
	if (s.m_nFlags & ZTF_PP_LANCZOS)
		params.m_nFlags |= DOWNSAMPLE_LANCZOS;
	if (m_nFlags & TEXTUREFLAGS_CLAMPS)
		params.m_nFlags |= DOWNSAMPLE_CLAMP_X;
	if (m_nFlags & TEXTUREFLAGS_CLAMPT)
		params.m_nFlags |= DOWNSAMPLE_CLAMP_Y;
	if (m_nFlags & TEXTUREFLAGS_CLAMPU)
		params.m_nFlags |= DOWNSAMPLE_CLAMP_Z;
	const bool bNormal = (m_nFlags & TEXTUREFLAGS_NORMAL) || (s.m_nFlags & ZTF_PP_NORMAL_MAP);

	// Clamp count: how many doublings of the clamp size reach the texture's size.
	int nClamp = 0;
	int nClampSize = 0;
	if (const uint8* pClamp = static_cast<const uint8*>(GetResourceData(ZTF_RESOURCE_LOD_CLAMP, &nClampSize));
		pClamp && nClampSize >= 3)
	{
		// The smaller of the two clamp exponents counts. For a 1024x1024 texture with bytes 8 and
		// 9 the size starts at 256 and doubles twice, so nClamp is 2 and fades start two levels
		// later.
		const int nShift = std::min(pClamp[0], pClamp[2]);
		// Larger exponents are ignored, leaving nClamp at 0; the 64-bit size keeps the doubling
		// from overflowing.
		if (nShift < 31)
			for (int64 size = int64(1) << nShift; size < m_nWidth || size < m_nHeight; size *= 2)
				++nClamp;
	}

	m_nFlags &= ~0x40u;

	const int M = m_nMipCount;
	static const char kLetters[4] = {'R', 'G', 'B', 'A'};
	for (int n = 1; n < M; ++n)
	{
		int w, h, d;
		ComputeMipLevelDimensions(n, &w, &h, &d);
		// Level n is scaled by 1 / 2^n, so level 3 keeps 0.125 of its colour. The limit of 30
		// keeps the shift within an int, and a fade below may replace the scale of its channel.
		if (s.m_nFlags & ZTF_PP_DARKEN_MIPS)
			params.m_flChannelScale[0] = params.m_flChannelScale[1] = params.m_flChannelScale[2] = 1.0f / float(1 << std::min(n, 30));
		bool bPrinted = false;
		for (int c = 0; c < 4; ++c)
		{
			// F is the last level before the fade, and G is the number of steps over which it
			// runs, held at 1 or more because it is a divisor.
			int F = s.m_FadeStart[c] + nClamp;
			if (F > M)
				F = M - 1;
			const int G = std::max(M - F - 1, 1);
			// The channel's flag is found by shifting the red one, so the fade flags must be
			// consecutive bits in the order red, green, blue, alpha. The last level is always
			// faded when the flag is set, even if F lies beyond it.
			if (!(s.m_nFlags & (ZTF_PP_FADE_RED << c)) || !(n == M - 1 || n > F))
				continue;
			params.m_flChannelPivot[c] = s.m_FadeColor[c];
			// With 10 levels and F = 3, G is 6: level 5 keeps 1 - 2/6, about 0.67, and level 9
			// keeps nothing. In the exponential form an exponent of 0.5 leaves 0.25 at two levels
			// past F.
			float flScale;
			if (n == M - 1)
				flScale = 0.0f;
			else if (s.m_nFlags & (ZTF_PP_FADE_RED_EXP << c))
				flScale = std::pow(s.m_flFadeExponent[c], float(n - F));
			else
				flScale = 1.0f - float(n - F) / float(G);
			params.m_flChannelScale[c] = flScale;
			Msg("   %c=%d ~%d%%", kLetters[c], s.m_FadeColor[c], int((1.0f - flScale) * 100.0f + 0.5f));
			bPrinted = true;
		}
		if (bPrinted)
			Msg("\n");
		if (bNormal)
		{
			params.m_nFlags |= DOWNSAMPLE_NORMAL_MAP;
			// Runs after the fades, so for normal maps this pivot replaces the fade colours of
			// red, green and blue.
			params.m_flChannelPivot[0] = params.m_flChannelPivot[1] = params.m_flChannelPivot[2] = 127.0f;
		}

		// Reads from four levels up, or from level 0 for levels 1 to 4. Level 6 is made from level
		// 2, so the levels must be produced in rising order.
		const int nSourceLevel = std::max(n - 4, 0);
		int sw, sh, sd;
		ComputeMipLevelDimensions(nSourceLevel, &sw, &sh, &sd);
		params.m_nSourceWidth = sw;
		params.m_nSourceHeight = sh;
		params.m_nSourceDepth = sd;
		params.m_nTargetWidth = w;
		params.m_nTargetHeight = h;
		params.m_nTargetDepth = d;
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
			{
				params.m_pSource = ImageData(frame, face, nSourceLevel);
				params.m_pTarget = ImageData(frame, face, n);
				if (bFloat4)
					ImageLoader::DownsampleRGBA32323232F(params);
				else if (bFloat3)
					ImageLoader::DownsampleRGB323232F(params);
				else if (!ImageLoader::DownsampleRGBA8888(params))
				{
					// The level stays unmade: end the chain above it rather than keep levels of garbage.
					Warning("CZTFTexture::GenerateMipmaps: cannot resample %dx%dx%d to %dx%dx%d; the texture keeps %d "
							"mip levels\n",
						sw, sh, sd, w, h, d, n);
					// Chain sizes depend on m_nMipCount, so the old size must be taken before the
					// count changes.
					const int64 nOldChain = ChainSize64(0, m_Format);
					m_nMipCount = n;
					const int64 nNewChain = ChainSize64(0, m_Format);
					const int64 nImages = int64(m_nFrameCount) * m_nFaceCount;
					// Image 0 stays in place and the others close up behind it. If chains shrink
					// from 340 to 320 bytes, image 2 moves from 680 to 640. Going upwards never
					// overwrites an image still to be moved, and memmove copes with an image
					// overlapping its own new place.
					for (int64 i = 1; i < nImages; ++i)
						memmove(m_pImageData + i * nNewChain, m_pImageData + i * nOldChain, size_t(nNewChain));
					return;
				}
				// Averaging unit vectors makes them shorter, so each finished level is brought
				// back to unit length.
				if ((m_nFlags & TEXTUREFLAGS_NORMAL) && !bFloat4 && !bFloat3)
					ImageLoader::RenormalizeNormalMap(static_cast<uint8*>(params.m_pTarget), w * h * d);
			}
	}
}

void CZTFTexture::WriteMipLevelIntoAlpha()
{
	if (!HoldsImages() || !HasFourByteTexels(m_Format))
		return;
	for (int level = 0; level < m_nMipCount; ++level)
	{
		int w, h, d;
		ComputeMipLevelDimensions(level, &w, &h, &d);
		// The alpha halves per level: 255, 127, 63 and so on, reaching 1 at level 7 and 0 from
		// level 8. The limit of 31 keeps the shift defined.
		const uint8 alpha = uint8(int(255.0f / float(1u << std::min(level, 31))));
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
			{
				uint8* p = ImageData(frame, face, level);
				for (int64 i = 0, n = int64(w) * h * d; i < n; ++i)
					p[i * 4 + 3] = alpha;
			}
	}
}

void CZTFTexture::FadeAlphaByMipLevel()
{
	if (!HoldsImages() || !HasFourByteTexels(m_Format))
		return;
	int C = m_PostProcessSettings.m_nAlphaFadeLevelCount;
	// The count is held between 1 and the number of levels, so the division below is never by
	// zero.
	C = C >= 1 ? std::min(C, m_nMipCount) : 1;
	const int nMin = m_PostProcessSettings.m_nMinimumAlpha;
	for (int level = 0; level < m_nMipCount; ++level)
	{
		int w, h, d;
		ComputeMipLevelDimensions(level, &w, &h, &d);
		// The factor grows with the level: 0 at level 0, 1 from level C on. With C = 4, an alpha
		// of 200 at level 1 becomes 50; level 0 drops to the minimum alpha.
		const float g = std::clamp(float(level) / float(C), 0.0f, 1.0f);
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
			{
				uint8* p = ImageData(frame, face, level);
				for (int64 i = 0, n = int64(w) * h * d; i < n; ++i)
					p[i * 4 + 3] = uint8(std::max(int(float(p[i * 4 + 3]) * g), nMin));
			}
	}
}

// ---- analysis ----

void CZTFTexture::ComputeReflectivity()
{
	// Texels are read as RGBA8888 bytes, so other formats, or a texture without images, get a
	// fixed 0.2.
	if (m_Format != IMAGE_FORMAT_RGBA8888 || !HoldsImages())
	{
		m_flReflectivity[0] = m_flReflectivity[1] = m_flReflectivity[2] = 0.2f;
		return;
	}
	float table[256];
	// Averages must be taken in linear light, so each byte is raised to 2.2 first: 128 counts as
	// about 0.22, not 0.5. The table spares a pow call for every texel.
	for (int i = 0; i < 256; ++i)
		table[i] = std::pow(float(i) / 255.0f, 2.2f);
	double sum[3] = {};
	const int nImages = m_nFrameCount * m_nFaceCount;
	const int64 nTexels = int64(m_nWidth) * m_nHeight * m_nDepth;
	for (int frame = 0; frame < m_nFrameCount; ++frame)
		for (int face = 0; face < m_nFaceCount; ++face)
		{
			const uint8* p = ImageData(frame, face, 0);
			double image[3] = {};
			for (int64 i = 0; i < nTexels; ++i)
				for (int c = 0; c < 3; ++c)
					image[c] += table[p[i * 4 + c]];
			for (int c = 0; c < 3; ++c)
				sum[c] += nTexels ? image[c] / double(nTexels) : 0.0;
		}
	for (int c = 0; c < 3; ++c)
		m_flReflectivity[c] = nImages ? float(sum[c] / nImages) : 0.0f;
}

void CZTFTexture::ComputeAlphaFlags()
{
	// Both flags are rebuilt from nothing. An alpha strictly between 0 and 255 decides for eight
	// bits and ends the scan; a level holding both 0 and 255 gives one bit; a level that is all 0
	// or all 255 sets neither.
	m_nFlags &= ~(TEXTUREFLAGS_ONEBITALPHA | TEXTUREFLAGS_EIGHTBITALPHA);
	if (m_Format != IMAGE_FORMAT_RGBA8888)
	{
		// This also changes the settings: a later GenerateMipmaps will no longer apply the alpha
		// test.
		m_PostProcessSettings.m_nFlags &= ~ZTF_PP_ALPHA_TEST;
		return;
	}
	if (m_PostProcessSettings.m_nFlags & ZTF_PP_MIP_LEVEL_INTO_ALPHA)
	{
		m_nFlags |= TEXTUREFLAGS_EIGHTBITALPHA;
		return;
	}
	if (!HoldsImages())
		return;
	for (int frame = 0; frame < m_nFrameCount; ++frame)
		for (int face = 0; face < m_nFaceCount; ++face)
			for (int level = 0; level < m_nMipCount; ++level)
			{
				int w, h, d;
				ComputeMipLevelDimensions(level, &w, &h, &d);
				const uint8* p = ImageData(frame, face, level);
				bool bZero = false, bFull = false;
				for (int64 i = 0, n = int64(w) * h * d; i < n; ++i)
				{
					const uint8 a = p[i * 4 + 3];
					if (a != 0 && a != 255)
					{
						m_nFlags = (m_nFlags | TEXTUREFLAGS_EIGHTBITALPHA) & ~TEXTUREFLAGS_ONEBITALPHA;
						return;
					}
					(a == 0 ? bZero : bFull) = true;
				}
				if (bZero && bFull)
					m_nFlags |= TEXTUREFLAGS_ONEBITALPHA;
			}
}

bool CZTFTexture::BuildLowResImage()
{
	// Reports success without touching the low-resolution data, so this must be called while the
	// texture is still RGBA8888.
	if (m_Format != IMAGE_FORMAT_RGBA8888)
		return true;
	if (!HoldsImages() || !HoldsLowResImage() || m_nLowResWidth < 1 || m_nLowResHeight < 1)
		return false;
	// The resampler writes RGBA8888, so the small image is made here first and then converted to
	// m_LowResFormat.
	std::unique_ptr<uint8[]> pTemp(new (std::nothrow) uint8[size_t(m_nLowResWidth) * m_nLowResHeight * 4]());
	if (!pTemp)
		return false;
	DownsampleParams_t params;
	// Only level 0 of the first face of the first frame is used.
	params.m_pSource = ImageData(0, 0, 0);
	params.m_pTarget = pTemp.get();
	params.m_nSourceWidth = m_nWidth;
	params.m_nSourceHeight = m_nHeight;
	params.m_nTargetWidth = m_nLowResWidth;
	params.m_nTargetHeight = m_nLowResHeight;
	params.m_nFlags = DOWNSAMPLE_LANCZOS;
	if (!ImageLoader::DownsampleRGBA8888(params))
		return false;
	return ImageLoader::ConvertImageFormat(pTemp.get(), IMAGE_FORMAT_RGBA8888, m_pLowResImageData, m_LowResFormat,
		m_nLowResWidth, m_nLowResHeight);
}

// ---- post-processing ----

void CZTFTexture::PostProcess(bool bReservedStep, int32 nReservedValue, bool bReorient, bool bSkipMipmaps)
{
	// The order of the steps matters: faces are turned and normals rescaled before the mipmaps are
	// made from them, alpha is rewritten once all levels exist, and the analysis comes last.
	if (IsCubeMap())
	{
		if (bReorient)
			ReorientCubeMapFaces();
		if (bReservedStep)
			ReservedCubeMapStep(nReservedValue);
	}
	if ((m_nFlags & TEXTUREFLAGS_NORMAL) && HoldsImages() && HasFourByteTexels(m_Format))
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < m_nFaceCount; ++face)
				ImageLoader::RenormalizeNormalMap(ImageData(frame, face, 0), m_nWidth * m_nHeight * m_nDepth);
	if (!bSkipMipmaps)
		GenerateMipmaps();
	// Earlier, GenerateMipmaps would overwrite these values in levels 1 and up.
	if (m_PostProcessSettings.m_nFlags & ZTF_PP_MIP_LEVEL_INTO_ALPHA)
		WriteMipLevelIntoAlpha();
	// If both alpha settings are on, the fade scales the values just written: with a fade count of
	// 4, level 1 goes from 127 to 31, or to the minimum alpha if that is higher.
	if (m_PostProcessSettings.m_nFlags & ZTF_PP_FADE_ALPHA_BY_MIP)
		FadeAlphaByMipLevel();
	ComputeReflectivity();
	// Must see the final alpha, because the two steps above can change which flag applies.
	ComputeAlphaFlags();
}
