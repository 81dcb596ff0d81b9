// Float bitmaps into block formats: BC6H and BC7 through the run-time encoder libraries, the DXT family through
// the compression wrapper (with a built-in DXT1/DXT5 fallback), and ETC2/EAC with our own block encoders.
// A channel the bitmap does not store is read as its constant, per call: encoders share no process-wide row.
#include <bitmap/floatbitmap.h>

#include <bitmap/blockdecode.h>
#include <bitmap/blockencode.h>
#include <bitmap/encoderlibs.h>
#include <bitmap/imageconvert.h>

#include <mathlib/colorconversion.h>
#include <mathlib/halffloat.h>
#include <mathlib/kmeansclustering.h>
#include <plinth0/logging.h>

#include "poolrun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
// [0, 1] to a byte, rounded to nearest with halves to even; NaN gives 0.
inline uint8 UnitToByte(float v)
{
	// Written as a negated comparison so that NaN, which fails every ordered comparison, leaves
	// here with the negatives and zeros instead of reaching the integer conversion.
	if (!(v > 0.0f))
		return 0;
	if (v >= 1.0f)
		return 255;
	// Ties follow the default floating-point rounding mode: 0.5 * 255 is 127.5 and becomes 128,
	// the even neighbour.
	return uint8(std::nearbyint(v * 255.0f));
}

// One row of channel c: the stored row, or a row of the channel's constant.
class CChannelRows
{
public:
	// Keeps a reference, so the bitmap must outlive this object. Nothing is written after
	// construction, which lets the BC7 and ETC workers share one instance without a lock.
	explicit CChannelRows(const FloatBitMap_t& bm) : m_Bitmap(bm)
	{
		for (int c = 0; c < 4; ++c)
			if (!bm.HasChannel(c))
				m_Constant[c].assign(std::size_t(std::max(bm.Width(), 1)), bm.ConstantValue(c));
	}
	const float* Row(int c, int y, int z) const
	{
		return m_Bitmap.HasChannel(c) ? m_Bitmap.ConstRowPtr<float>(c, y, z) : m_Constant[c].data();
	}

private:
	const FloatBitMap_t& m_Bitmap;
	// Filled only for channels the bitmap lacks, one bitmap width long. The same row serves every
	// y and z, so callers index it by x just like a stored row.
	std::vector<float> m_Constant[4];
};

// Quality 2 and any value outside 0..4 take the default, index 3. Index 1 is not reachable from
// here.
int BC6HProfileIndex(int nQuality)
{
	switch (nQuality)
	{
	case 0: return 0;
	case 1: return 2;
	case 3: return 4;
	case 4: return 5;
	default: return 3;
	}
}

// Qualities 3 and 4 share level 6, so raising the setting from 3 to 4 changes nothing for BC7.
// Quality 2 and unknown values give level 3.
int BC7Level(int nQuality)
{
	switch (nQuality)
	{
	case 0: return 1;
	case 1: return 2;
	case 3:
	case 4: return 6;
	default: return 3;
	}
}

// Strip of 4 rows of half-float texels R, G, B, 1.0 from bitmap rows 4r..4r+3 (clamped), edge texels repeated.
void FillHalfStrip(const FloatBitMap_t& bm, int r, int z, int nStripWidth, uint16* pStrip)
{
	const uint16 one = 0x3C00;
	for (int i = 0; i < 4; ++i)
	{
		const int y = std::min(4 * r + i, bm.Height() - 1);
		uint16* row = pStrip + std::size_t(i) * nStripWidth * 4;
		for (int x = 0; x < nStripWidth; ++x)
		{
			uint16* t = row + 4 * x;
			if (x >= bm.Width())
			{
				// Eight bytes are one texel of four half floats. The copy takes the texel just
				// written to the left, so x has to run upwards.
				std::memcpy(t, t - 4, 8);
				continue;
			}
			for (int c = 0; c < 3; ++c)
			{
				const float v = bm.Pixel(x, y, z, c);
				// A NaN also fails the comparison and is stored as zero.
				t[c] = FloatToHalf(v > 0.0f ? v : 0.0f); // negatives and -0 to +0
			}
			t[3] = one;
		}
	}
}

// The first 4 texels of the strip's 4 rows (rows nStripWidth texels apart) from a 4 x 4 bitmap.
void FillHalfBlock(const FloatBitMap_t& block4x4, int nStripWidth, uint16* pStrip)
{
	for (int i = 0; i < 4; ++i)
		for (int x = 0; x < 4; ++x)
		{
			uint16* t = pStrip + (std::size_t(i) * nStripWidth + x) * 4;
			for (int c = 0; c < 3; ++c)
			{
				const float v = block4x4.Pixel(x, i, 0, c);
				t[c] = FloatToHalf(v > 0.0f ? v : 0.0f);
			}
			t[3] = 0x3C00;
		}
}

// Gives the two chroma axes of Lab for a linear colour and drops lightness. The colour is first
// scaled by 25, then scaled down again if its Y would pass 100: Y = 1 gives e = 25 and k = 1,
// while Y = 8 gives e = 200, k = 0.5 and an exposed Y of 100. X and Z take the same factor, which
// keeps the ratios between the three.
void Chroma(const float rgb[3], float ab[2])
{
	Vector xyz, lab;
	ConvertColorSpace(xyz, Vector(rgb[0], rgb[1], rgb[2]), COLOR_SPACE_LINEAR_SRGB_UNCLAMPED, COLOR_SPACE_XYZ);
	const float e = 25.0f * xyz.y;
	// The floor of 0.01 keeps the division defined for black and for negative Y; k is then 1.
	const float k = std::min(1.0f, 100.0f / std::max(e, 0.01f));
	const Vector exposed(25.0f * xyz.x * k, e * k, 25.0f * xyz.z * k);
	ConvertColorSpace(lab, exposed, COLOR_SPACE_XYZ, COLOR_SPACE_LAB);
	ab[0] = lab.y, ab[1] = lab.z;
}

// ETC strip: 4 rows of P texels B, G, R, A.
void FillByteStrip(const CChannelRows& rows, int nWidth, int nHeight, int y0, int z, int P, uint8* pStrip)
{
	for (int i = 0; i < 4; ++i)
	{
		const int y = std::min(y0 + i, nHeight - 1);
		// Channel order is blue, green, red, alpha, which WriteToBufferETC relies on when it swaps
		// the bytes back to RGBA.
		const float* ch[4] = {rows.Row(2, y, z), rows.Row(1, y, z), rows.Row(0, y, z), rows.Row(3, y, z)};
		uint8* row = pStrip + std::size_t(i) * P * 4;
		for (int x = 0; x < P; ++x)
		{
			if (x >= nWidth)
			{
				// Texel nWidth - 1 of this row is already converted, since x runs upwards, so the
				// padding repeats finished bytes.
				std::memcpy(row + 4 * x, row + 4 * (nWidth - 1), 4);
				continue;
			}
			for (int k = 0; k < 4; ++k)
				row[4 * x + k] = UnitToByte(ch[k][x]);
		}
	}
}

} // namespace

// k-means state of one BC6H block-row call.
struct BC6HRefineScratch_t
{
	CKMeansClustering m_KMeans;
	// 16 texels of 3 floats. The views in m_Views point into this array, so the struct must stay
	// in place while they are in use.
	float m_flVectors[48];
	CUtlVector<StridedVectorView> m_Views;
};

namespace
{
// Returns 0 for a format the wrapper path does not handle, and the caller tests for that. Both
// DXT1 variants share a code; the one-bit alpha case is told apart by an option set in
// WriteToBufferDXT_atitc.
int ATIFormatCode(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_DXT1:
	case IMAGE_FORMAT_DXT1_ONEBITALPHA: return ATI_FORMAT_DXT1;
	case IMAGE_FORMAT_DXT3: return ATI_FORMAT_DXT3;
	case IMAGE_FORMAT_DXT5: return ATI_FORMAT_DXT5;
	case IMAGE_FORMAT_DXT5_NM: return ATI_FORMAT_DXT5_NM;
	case IMAGE_FORMAT_ATI1N: return ATI_FORMAT_ATI1N;
	case IMAGE_FORMAT_ATI2N: return ATI_FORMAT_ATI2N;
	default: return 0;
	}
}
} // namespace

// Decodes one 16-byte block into pDecoded, overwriting it, and compares chroma with the first 4 x
// 4 texels of this bitmap. Returns true as soon as one decoded texel matches neither its own
// reference texel nor an adjacent one.
bool FloatBitMap_t::HasVisibleBC6HError(FloatBitMap_t* pDecoded, const uint8* pBlock) const
{
	float texels[16][4];
	ImageLoader::ConvertImageFormat(pBlock, IMAGE_FORMAT_BC6H, reinterpret_cast<uint8*>(texels), IMAGE_FORMAT_RGBA32323232F, 4, 4);
	pDecoded->LoadFromBuffer(texels, sizeof(texels), IMAGE_FORMAT_RGBA32323232F, 1);
	float ref[16][2], dec[16][2];
	for (int i = 0; i < 16; ++i)
	{
		const float r[3] = {Pixel(i % 4, i / 4, 0, 0), Pixel(i % 4, i / 4, 0, 1), Pixel(i % 4, i / 4, 0, 2)};
		const float d[3] = {pDecoded->Pixel(i % 4, i / 4, 0, 0), pDecoded->Pixel(i % 4, i / 4, 0, 1), pDecoded->Pixel(i % 4, i / 4, 0, 2)};
		Chroma(r, ref[i]);
		Chroma(d, dec[i]);
	}
	auto dist2 = [&](int a, int b) {
		const float da = ref[a][0] - dec[b][0], db = ref[a][1] - dec[b][1];
		return da * da + db * db;
	};
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
		{
			const int t = 4 * i + j;
			// Distances stay squared: 5.29 is 2.3 * 2.3. A NaN distance fails this test and the
			// neighbour test, so it counts as a visible error.
			if (dist2(t, t) < 5.29f)
				continue;
			bool bNear = false;
			// The window is clipped to the block, so corner texel 0 is tried against reference
			// texels 1, 4 and 5 only. A colour that merely moved by one texel is thereby
			// tolerated.
			for (int ni = std::max(i - 1, 0); ni <= std::min(i + 1, 3) && !bNear; ++ni)
				for (int nj = std::max(j - 1, 0); nj <= std::min(j + 1, 3) && !bNear; ++nj)
					if ((ni != i || nj != j) && dist2(4 * ni + nj, t) < 5.29f)
						bNear = true;
			if (!bNear)
				return true;
		}
	return false;
}

// Clusters the 16 source colours into at most nColors groups and writes each group's mean to its
// texels in this bitmap. Alpha is left alone, so the caller copies the source over first.
void FloatBitMap_t::ReduceBlockColors(const FloatBitMap_t* pSource, int nColors, BC6HRefineScratch_t* pScratch)
{
	FloatBitMap_t* pTarget = this;
	CKMeansClustering* pKMeans = &pScratch->m_KMeans;
	float* pVectorData = pScratch->m_flVectors;
	CUtlVector<StridedVectorView>& views = pScratch->m_Views;
	// The scratch is reused for every colour count, so the views of the previous call must go
	// before 16 new ones are added.
	views.RemoveAll();
	for (int m = 0; m < 16; ++m)
	{
		for (int c = 0; c < 3; ++c)
			pVectorData[3 * m + c] = pSource->Pixel(m % 4, m / 4, 0, c);
		// Views are added in texel order, which is what lets a cluster's member index be used
		// directly as a texel index below.
		views.AddToTail(StridedVectorView{pVectorData + 3 * m, 3, 1});
	}
	pKMeans->AssignVectorsToClusters(nColors, views);
	for (int k = 0; k < pKMeans->m_Clusters.Count(); ++k)
	{
		const KMeansCluster& cl = pKMeans->m_Clusters[k];
		if (cl.m_Members.Count() == 0)
			continue;
		float mean[3] = {};
		for (int n = 0; n < cl.m_Members.Count(); ++n)
			for (int c = 0; c < 3; ++c)
				mean[c] += pVectorData[3 * cl.m_Members[n] + c];
		for (int n = 0; n < cl.m_Members.Count(); ++n)
		{
			const int m = cl.m_Members[n];
			for (int c = 0; c < 3; ++c)
				pTarget->Pixel(m % 4, m / 4, 0, c) = mean[c] / float(cl.m_Members.Count());
		}
	}
}

bool FloatBitMap_t::WriteToBufferBC6H_ispctexcomp(void* pVoidData, uint64, const FloatBitmapEncodeSettings_t& settings) const
{
	EncoderLibs::LoadISPCTexComp();
	// No partial blocks on this path: a 10 x 8 bitmap is refused, while the BC7, DXT and ETC
	// writers pad the edges.
	if (Width() % 4 || Height() % 4)
		return false;
	uint8* pData = static_cast<uint8*>(pVoidData);
	const int nProfile = BC6HProfileIndex(settings.m_nQuality);
	const int nBlocksPerRow = Width() / 4;
	const bool bRefine = (settings.m_nFlags & FBM_ENCODE_BC6H_CHROMA_CHECK) != 0;
	for (int z = 0; z < Depth(); ++z)
	{
		// Slices are packed back to back at 16 bytes a block: an 8 x 8 slice has 2 * 2 blocks, so
		// slice 1 starts at byte 64.
		uint8* pSlice = pData + std::size_t(z) * nBlocksPerRow * (Height() / 4) * 16;
		auto encodeRow = [&](int r) {
			const int nStripWidth = std::max(Width(), 4);
			std::vector<uint16> strip(std::size_t(nStripWidth) * 4 * 4);
			// The pitch is in bytes, 8 for each half-float texel. The surface points into strip,
			// so later writes to the strip are what the next compress call sees.
			TexCompSurface_t surface{reinterpret_cast<uint8*>(strip.data()), nStripWidth, 4, nStripWidth * 8};
			uint8* pRowOut = pSlice + std::size_t(r) * nBlocksPerRow * 16;
			FillHalfStrip(*this, r, z, nStripWidth, strip.data());
			TexCompSettings_t libSettings;
			EncoderLibs::GetProfileBC6H(nProfile, &libSettings);
			EncoderLibs::CompressBlocksBC6H(&surface, pRowOut, &libSettings);
			if (!bRefine)
				return;
			FloatBitMap_t source(4, 4, 1, FBM_ATTR_RGBA_MASK), decoded(4, 4, 1, FBM_ATTR_RGBA_MASK),
				reduced(4, 4, 1, FBM_ATTR_RGBA_MASK);
			// Local to the row call, so workers on different rows share no clustering state.
			BC6HRefineScratch_t scratch;
			scratch.m_KMeans.m_nMaxIterations = 64;
			scratch.m_KMeans.m_nJobCount = 1;
			// From here each compress call covers a single block. The strip can be overwritten
			// because the whole row has already been encoded from it.
			surface.m_nWidth = 4;
			for (int b = 0; b < nBlocksPerRow; ++b)
			{
				uint8* pBlock = pRowOut + 16 * b;
				source.CopyRegionFrom(*this, 4 * b, 4 * b + 3, 4 * r, 4 * r + 3, z, z, 0, 0, 0);
				if (!source.HasVisibleBC6HError(&decoded, pBlock))
					continue;
				reduced.CopyFloatBitmap(&source);
				// Each try clusters the untouched source again, with one colour fewer, and
				// overwrites the block in place. The first result that passes is kept; if none of
				// the 14 tries passes, the two-colour encoding stays.
				for (int n = 15; n >= 2; --n)
				{
					reduced.ReduceBlockColors(&source, n, &scratch);
					FillHalfBlock(reduced, nStripWidth, strip.data());
					EncoderLibs::GetProfileBC6H(nProfile, &libSettings);
					EncoderLibs::CompressBlocksBC6H(&surface, pBlock, &libSettings);
					if (!reduced.HasVisibleBC6HError(&decoded, pBlock))
						break;
				}
			}
		};
		// Block rows one at a time from a shared counter, as the BC7 and ETC jobs take theirs: a run cut into
		// two pieces of many rows per thread leaves threads idle behind the slowest piece.
		std::atomic<int> nextRow{0};
		// The workers capture the counter and the slice pointer by reference, so RunWorkers has to
		// finish them before this iteration ends.
		RunWorkers(0, "EncodeBC6Blocks", [&]() {
			for (int r = nextRow.fetch_add(1); r < Height() / 4; r = nextRow.fetch_add(1))
				encodeRow(r);
		});
	}
	return true;
}

bool FloatBitMap_t::WriteToBufferBC7_bc7e(void* pVoidData, uint64, ImageFormat, const FloatBitmapEncodeSettings_t& settings) const
{
	EncoderLibs::LoadBC7e();
	uint8* pData = static_cast<uint8*>(pVoidData);
	// Rounded up, so partial blocks at the edges get an output block: width 10 gives 3.
	const int nBlocksPerRow = (Width() + 3) / 4;
	const int64 nBlocksPerSlice = int64(nBlocksPerRow) * ((Height() + 3) / 4);
	alignas(16) uint8 params[BC7E_PARAMS_SIZE];
	// Set up once, before any worker starts, and then used by all of them.
	EncoderLibs::BC7eInitParams(BC7Level(settings.m_nQuality), (settings.m_nFlags & FBM_ENCODE_PERCEPTUAL) != 0, params);
	const CChannelRows rows(*this);
	for (int z = 0; z < Depth(); ++z)
	{
		std::atomic<int> nextRow{0};
		RunWorkers(0, "FloatBitMap_t::WriteToBufferBC7_bc7e", [&]() {
			// Room for one batch of 64 blocks at 64 bytes each, private to the worker.
			uint8 scratch[64 * 64];
			for (;;)
			{
				// The counter moves in texel rows, four per block row, so y0 / 4 is the block row
				// that fixes the output position whichever worker takes it.
				const int y0 = nextRow.fetch_add(4);
				if (y0 >= Height())
					return;
				uint8* pOut = pData + (z * nBlocksPerSlice + int64(y0 / 4) * nBlocksPerRow) * 16;
				for (int b0 = 0; b0 < nBlocksPerRow; b0 += 64)
				{
					const int n = std::min(nBlocksPerRow - b0, 64);
					for (int i = 0; i < 4; ++i)
					{
						const int y = std::min(y0 + i, Height() - 1);
						const float* ch[4] = {rows.Row(0, y, z), rows.Row(1, y, z), rows.Row(2, y, z), rows.Row(3, y, z)};
						for (int j = 0; j < n; ++j)
							for (int k = 0; k < 4; ++k)
							{
								// Texels are grouped by block, not by image row: block 2, row 1,
								// texel 3 lies at 128 + 16 + 12 = 156.
								uint8* t = scratch + 64 * j + 16 * i + 4 * k;
								const int x = 4 * (b0 + j) + k;
								if (x < Width())
									for (int c = 0; c < 4; ++c)
										t[c] = UnitToByte(ch[c][x]);
								else
									std::memcpy(t, t - 4, 4);
							}
					}
					EncoderLibs::BC7eCompress(uint32(n), pOut, scratch, params);
					pOut += 16 * n;
				}
			}
		});
	}
	return true;
}

bool FloatBitMap_t::WriteToBufferDXT(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const
{
	// The fallback starts again at the beginning of pData, so slices written before a failure are
	// overwritten. It takes only DXT1 and DXT5; for other formats a failure here is final.
	if (WriteToBufferDXT_atitc(pData, nSize, fmt, settings))
		return true;
	return WriteToBufferDXT_stb(pData, nSize, fmt, settings);
}

bool FloatBitMap_t::WriteToBufferDXT_atitc(void* pData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const
{
	const bool bPerceptual = (settings.m_nFlags & FBM_ENCODE_PERCEPTUAL) != 0;
	const int64 nCopy = ImageLoader::GetMemRequired64(Width(), Height(), Depth(), 1, IMAGE_FORMAT_BGRA8888);
	std::unique_ptr<uint8[]> copy(new uint8[std::size_t(nCopy)]);
	// Bytes go out as blue, green, red, alpha to match the BGRA source format declared below.
	WriteRGBA8888Ordered(copy.get(), 2, 1, 0, 3);

	const uint8* pSrc = copy.get();
	uint64 nSrcLeft = uint64(nCopy);
	uint8* pDst = static_cast<uint8*>(pData);
	uint64 nDstLeft = uint32(nSize);
	for (int z = 0; z < Depth(); ++z)
	{
		ATICompressTexture_t src;
		src.m_nWidth = uint32(Width()), src.m_nHeight = uint32(Height()), src.m_nPitch = uint32(Width()) * 4;
		src.m_nFormat = ATI_FORMAT_BGRA8888;
		src.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&src);
		src.m_pData = const_cast<uint8*>(pSrc);
		if (src.m_nDataSize > nSrcLeft)
		{
			Warning("FloatBitMap_t::WriteToBufferDXT_atitc(1044): Error! Temp texture is %d bytes when ATI's lib requires %d bytes!\n",
				int(nSrcLeft), int(src.m_nDataSize));
			return false;
		}
		ATICompressOptions_t options;
		options.m_bUseChannelWeighting = 1;
		const bool bColourFormat = fmt == IMAGE_FORMAT_DXT1 || fmt == IMAGE_FORMAT_DXT1_ONEBITALPHA ||
								   fmt == IMAGE_FORMAT_DXT3 || fmt == IMAGE_FORMAT_DXT5;
		// The weights sum to 1 and apply to colour formats only. DXT5_NM, ATI1N and ATI2N keep the
		// option defaults even when the perceptual flag is set.
		if (bPerceptual && bColourFormat)
			options.m_flWeightRed = 0.3086, options.m_flWeightGreen = 0.6094, options.m_flWeightBlue = 0.082;
		options.m_nAdaptive = 1;
		options.m_bOneBitAlpha = fmt == IMAGE_FORMAT_DXT1_ONEBITALPHA ? 1 : 0;

		ATICompressTexture_t dst;
		dst.m_nWidth = uint32(Width()), dst.m_nHeight = uint32(Height());
		dst.m_nFormat = uint32(ATIFormatCode(fmt));
		if (!dst.m_nFormat)
		{
			Warning("FloatBitMap_t::WriteToBufferDXT_atitc(1129): Unsupported output color format \"%s\"!\n",
				ImageLoader::GetImageFormatName(fmt));
			return false;
		}
		dst.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&dst);
		dst.m_pData = pDst;
		if (dst.m_nDataSize > nDstLeft)
		{
			Warning("FloatBitMap_t::WriteToBufferDXT_atitc(1138): Error! Allocated %llu bytes when ATI's lib requires %d bytes!\n",
				(unsigned long long)nDstLeft, int(dst.m_nDataSize));
			return false;
		}
		const int nError = EncoderLibs::ATI_TC_ConvertTexture(&src, &dst, &options);
		if (nError != 0)
		{
			Warning("FloatBitMap_t::WriteToBufferDXT_atitc(1146): Error %d returned from ATI_TC_ConvertTexture()!\n", nError);
			return false;
		}
		// Both pointers advance by the sizes the library reported, so slices follow each other
		// without gaps and the remaining counts bound the next one.
		pSrc += src.m_nDataSize, nSrcLeft -= src.m_nDataSize;
		pDst += dst.m_nDataSize, nDstLeft -= dst.m_nDataSize;
	}
	return true;
}

bool FloatBitMap_t::WriteToBufferDXT_stb(void* pData, uint64, ImageFormat fmt, const FloatBitmapEncodeSettings_t&) const
{
	if (fmt != IMAGE_FORMAT_DXT1 && fmt != IMAGE_FORMAT_DXT5)
	{
		Warning("Only DXT1/DXT5 online texture compression supported.\n");
		return false;
	}
	const int w = Width(), h = Height();
	const int64 nCopy = ImageLoader::GetMemRequired64(w, h, Depth(), 1, IMAGE_FORMAT_BGRA8888);
	std::unique_ptr<uint8[]> copy(new uint8[std::size_t(nCopy)]);
	// Red comes first here, unlike in the wrapper path, because stb_dxt reads RGBA texels.
	WriteRGBA8888Ordered(copy.get(), 0, 1, 2, 3);
	const bool bAlpha = fmt == IMAGE_FORMAT_DXT5;
	uint8* pOut = static_cast<uint8*>(pData);
	// Every slice; edge blocks repeat the last column and row of the image.
	for (int z = 0; z < Depth(); ++z)
	{
		const uint8* pSlice = copy.get() + int64(z) * w * h * 4;
		for (int y0 = 0; y0 < h; y0 += 4)
			for (int x0 = 0; x0 < w; x0 += 4)
			{
				uint8 block[64];
				for (int i = 0; i < 16; ++i)
				{
					// With w = 6 the block at x0 = 4 reads columns 4, 5, 5, 5.
					const int x = std::min(x0 + i % 4, w - 1), y = std::min(y0 + i / 4, h - 1);
					std::memcpy(block + 4 * i, pSlice + (int64(y) * w + x) * 4, 4);
				}
				stb_compress_dxt_block(pOut, block, bAlpha ? 1 : 0, STB_DXT_NORMAL);
				// Blocks are written in raster order, slice after slice: 16 bytes with the alpha
				// half, 8 without.
				pOut += bAlpha ? 16 : 8;
			}
	}
	return true;
}

bool FloatBitMap_t::WriteToBufferETC(void* pData, uint64, ImageFormat fmt, const FloatBitmapEncodeSettings_t&) const
{
	if (fmt != IMAGE_FORMAT_R8G8B8_ETC2 && fmt != IMAGE_FORMAT_R8G8B8A8_ETC2_EAC && fmt != IMAGE_FORMAT_R11_EAC &&
		fmt != IMAGE_FORMAT_RG11_EAC)
	{
		Warning("Unsupported ETC image format %d.\n", int(fmt));
		return false;
	}
	const int nBlocksPerRow = (Width() + 3) / 4;
	const int64 nBlocksPerSlice = int64(nBlocksPerRow) * ((Height() + 3) / 4);
	const int nBlockBytes = (fmt == IMAGE_FORMAT_R8G8B8_ETC2 || fmt == IMAGE_FORMAT_R11_EAC) ? 8 : 16;
	// Strip width in texels, rounded up to whole blocks: width 10 gives 12. FillByteStrip pads the
	// difference, so the block loop needs no edge case.
	const int P = std::max(4, (Width() + 3) & ~3);
	const CChannelRows rows(*this);
	for (int z = 0; z < Depth(); ++z)
	{
		uint8* pSlice = static_cast<uint8*>(pData) + z * nBlocksPerSlice * nBlockBytes;
		std::atomic<int> nextRow{0};
		RunWorkers(8, "FloatBitMap_t::WriteToBufferETC", [&]() {
			std::vector<uint8> strip(std::size_t(P) * 16);
			for (;;)
			{
				const int y0 = nextRow.fetch_add(4);
				if (y0 >= Height())
					return;
				FillByteStrip(rows, Width(), Height(), y0, z, P, strip.data());
				uint8* pOut = pSlice + int64(y0 / 4) * nBlocksPerRow * nBlockBytes;
				for (int b = 0; b < nBlocksPerRow; ++b, pOut += nBlockBytes)
				{
					uint8 rgba[16][4], red[16], green[16], alpha[16];
					for (int i = 0; i < 16; ++i)
					{
						// For P = 12, block 1 and i = 6 this is row 1, column 4 + 2, so byte (12 +
						// 4 + 2) * 4 = 72.
						const uint8* t = strip.data() + (std::size_t(i / 4) * P + 4 * b + i % 4) * 4;
						rgba[i][0] = t[2], rgba[i][1] = t[1], rgba[i][2] = t[0], rgba[i][3] = t[3];
						red[i] = t[2], green[i] = t[1], alpha[i] = t[3];
					}
					switch (fmt)
					{
					case IMAGE_FORMAT_R8G8B8_ETC2: BlockEncode::EncodeETC2RGBBlock(rgba, pOut); break;
					case IMAGE_FORMAT_R8G8B8A8_ETC2_EAC:
						// The alpha block takes the first 8 bytes and the colour block the last 8,
						// the order the format requires.
						BlockEncode::EncodeEACBlock(alpha, pOut);
						BlockEncode::EncodeETC2RGBBlock(rgba, pOut + 8);
						break;
					case IMAGE_FORMAT_R11_EAC: BlockEncode::EncodeEACBlock(red, pOut); break;
					// Only RG11 can arrive here, since other formats were rejected at the top: red
					// block first, then green.
					default:
						BlockEncode::EncodeEACBlock(red, pOut);
						BlockEncode::EncodeEACBlock(green, pOut + 8);
						break;
					}
				}
			}
		});
	}
	return true;
}
