// Pixel buffers <-> float bitmaps: the per-format readers of LoadFromBuffer and the writers of WriteToBuffer.
#include <bitmap/floatbitmap.h>

#include <bitmap/imageconvert.h>

#include <mathlib/halffloat.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_math.h>

#include <cstring>
#include <vector>

namespace
{
// Maps a signed byte linearly onto -1..1: -128 gives 0 * 2 / 255 - 1 = -1 and 127 gives 255 * 2 /
// 255 - 1 = 1. The range has no exact middle, so byte 0 reads as about 0.0039.
inline float Signed8(uint8 b)
{
	return (int8(b) + 128) * 2 / 255.0f - 1.0f;
}

// Copied with memcpy because a texel pointer need not be aligned for the wider type; the bytes are
// taken in the machine's own order.
inline uint16 U16(const uint8* p)
{
	uint16 v;
	std::memcpy(&v, p, 2);
	return v;
}

inline float F32(const uint8* p)
{
	float v;
	std::memcpy(&v, p, 4);
	return v;
}

// q(x): clamp to [0, 1], * 255, + 0.5, truncate (NaN gives 0).
inline uint8 QByte(float x)
{
	float c = x > 0 ? (x < 1 ? x : 1.0f) : 0.0f;
	return uint8(c * 255.0f + 0.5f);
}

// Same rounding as QByte at 16 bits: 0.5 gives 32767.5 + 0.5 = 32768.
inline uint16 QWord(float x)
{
	float t = x * 65535.0f + 0.5f;
	// Written as a negated test so that NaN gives 0 along with the negatives. Both range tests
	// must come before the cast, which is undefined for a value that does not fit.
	if (!(t > 0))
		return 0;
	if (t >= 65535.0f)
		return 65535;
	return uint16(t);
}

// Scales -1..1 to 0..255, truncates, then shifts down by 128: -1 gives -128, 0 gives int(127.5) -
// 128 = -1, and 1 gives 127. NaN fails the first test and ends at -128.
inline uint8 QSigned(float x)
{
	float f = (x + 1.0f) * 127.5f;
	int b;
	if (!(f >= 0))
		b = -128;
	else if (f >= 256.0f)
		b = 127;
	else
		b = int(f) - 128;
	return uint8(int8(b));
}

// Rounds to 10 bits and then drops the lowest two, which is not the same as rounding to 8. For
// 0.002, t is 2.546, n is 2 and the byte is 0, where QByte would give 1.
inline uint8 Luminance10(float v)
{
	float t = v * 1023.0f + 0.5f;
	int n = !(t > 0) ? 0 : (t >= 1023.0f ? 1023 : int(t));
	return uint8(n >> 2);
}

inline void PutHalf(uint8* p, float x)
{
	uint16 h = FloatToHalf(x);
	std::memcpy(p, &h, 2);
}

inline void PutWord(uint8* p, uint16 v)
{
	std::memcpy(p, &v, 2);
}

inline void PutFloat(uint8* p, float v)
{
	std::memcpy(p, &v, 4);
}

// Reads nBytesPerTexel-byte texels through decode(texel, out[4]); channels the bitmap does not store land in a
// scratch row and their constants are restored by the caller.
template <typename Decode>
void ReadTexels(FloatBitMap_t& fbm, const uint8* pData, int nBytesPerTexel, Decode decode)
{
	const int w = fbm.Width();
	// One scratch row per channel lets a decoder write all four outputs without asking which are
	// stored.
	std::vector<float> scratch(std::size_t(w) * 4);
	for (int z = 0; z < fbm.Depth(); ++z)
		for (int y = 0; y < fbm.Height(); ++y)
		{
			// The decoder gets these row pointers and x, and stores into o[c][x] itself.
			float* rows[4];
			for (int c = 0; c < 4; ++c)
				rows[c] = fbm.HasChannel(c) ? fbm.RowPtr<float>(c, y, z) : &scratch[std::size_t(c) * w];
			// Rows and slices are tightly packed, with no padding. The int64 comes first so that
			// the whole product is computed in 64 bits for large volumes.
			const uint8* pRow = pData + (int64(z) * fbm.Height() + y) * w * nBytesPerTexel;
			for (int x = 0; x < w; ++x)
				decode(pRow + x * nBytesPerTexel, rows, x);
		}
}

// Converts a whole row of w * 4 halves in one call and then separates the channels. Channels that
// are not stored are skipped, so no scratch row is needed.
void ReadHalfRGBA(FloatBitMap_t& fbm, const uint8* pData)
{
	const int w = fbm.Width();
	std::vector<uint16> halves(std::size_t(w) * 4);
	std::vector<float> floats(std::size_t(w) * 4);
	for (int z = 0; z < fbm.Depth(); ++z)
		for (int y = 0; y < fbm.Height(); ++y)
		{
			// A texel is four 2-byte halves, hence the 8. The copy also gives the converter
			// aligned input.
			std::memcpy(halves.data(), pData + (int64(z) * fbm.Height() + y) * w * 8, std::size_t(w) * 8);
			HalfToFloatArray(floats.data(), halves.data(), w * 4);
			for (int c = 0; c < 4; ++c)
			{
				if (!fbm.HasChannel(c))
					continue;
				float* pOut = fbm.RowPtr<float>(c, y, z);
				for (int x = 0; x < w; ++x)
					pOut[x] = floats[std::size_t(x) * 4 + c];
			}
		}
}

// RGBA8888 with four texels at a time, each byte times the single-precision 1/255.
void ReadRGBA8888Fast(FloatBitMap_t& fbm, const uint8* pData)
{
	// The width must be a multiple of 4, which the caller checks: each step writes x to x + 3, so
	// a width of 6 would run on to index 7.
	const int w = fbm.Width();
	const float k = 1.0f / 255.0f;
	// One row is enough here, as channels are read one after another and these values are thrown
	// away.
	std::vector<float> scratch(static_cast<std::size_t>(w));
	for (int z = 0; z < fbm.Depth(); ++z)
		for (int y = 0; y < fbm.Height(); ++y)
		{
			const uint8* pRow = pData + (int64(z) * fbm.Height() + y) * w * 4;
			for (int c = 0; c < 4; ++c)
			{
				float* pOut = fbm.HasChannel(c) ? fbm.RowPtr<float>(c, y, z) : scratch.data();
				for (int x = 0; x < w; x += 4)
				{
					// Multiplying by the rounded 1/255 can differ in the last bit from the
					// division the general reader uses.
					pOut[x] = pRow[x * 4 + c] * k;
					pOut[x + 1] = pRow[x * 4 + 4 + c] * k;
					pOut[x + 2] = pRow[x * 4 + 8 + c] * k;
					pOut[x + 3] = pRow[x * 4 + 12 + c] * k;
				}
			}
		}
}
} // namespace

// Lists the formats the switch in LoadFromBuffer handles, so the two must change together. It is
// narrower than what WriteToBuffer accepts: RG1616F, for one, can be written but not loaded.
bool FloatBitMap_t::CanLoadFromBuffer(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_ABGR8888:
	case IMAGE_FORMAT_RGB888:
	case IMAGE_FORMAT_BGR888:
	case IMAGE_FORMAT_I8:
	case IMAGE_FORMAT_IA88:
	case IMAGE_FORMAT_ARGB8888:
	case IMAGE_FORMAT_BGRA8888:
	case IMAGE_FORMAT_BGRX8888:
	case IMAGE_FORMAT_UV88:
	case IMAGE_FORMAT_UVWQ8888:
	case IMAGE_FORMAT_RGBA16161616F:
	case IMAGE_FORMAT_RGBA16161616:
	case IMAGE_FORMAT_R32F:
	case IMAGE_FORMAT_RGB323232F:
	case IMAGE_FORMAT_RGBA32323232F:
	case IMAGE_FORMAT_BC6H:
	case IMAGE_FORMAT_RG1616:
	case IMAGE_FORMAT_R16: return true;
	default: return false;
	}
}

// Fills a bitmap that already has its size; the dimensions come from the bitmap and nSize must
// match them exactly for fmt. Failures only warn, so the caller gets no result to test.
void FloatBitMap_t::LoadFromBuffer(const void* pVoidData, uint64 nSize, ImageFormat fmt, int nGammaMode)
{
	if (!pVoidData || nSize == 0)
		return;
	const int64 nExpected = ImageLoader::GetMemRequired64(Width(), Height(), Depth(), 1, fmt);
	if (!ImageLoader::IsValidImageFormat(fmt) || int64(nSize) != nExpected || nSize > uint64(INT64_MAX))
	{
		Warning("FloatBitMap_t::LoadFromBuffer: Received improper buffer size, skipping!\n");
		return;
	}
	const uint8* pData = static_cast<const uint8*>(pVoidData);
	// Saved before reading and put back at the end. The 0 for a stored channel is a filler that is
	// never used.
	float constants[4];
	for (int c = 0; c < 4; ++c)
		constants[c] = HasChannel(c) ? 0.0f : ConstantValue(c);

	const bool bSRGB = nGammaMode == FBM_GAMMA_SRGB;
	const float* T = g_Mathlib_GammaToLinearByteTable;
	// bGammaStep says whether the format takes part in the closing gamma conversion, and
	// bUsedTable that the colours were already linearised by table. Losing the second flag would
	// linearise sRGB bytes twice.
	bool bGammaStep = true;
	bool bUsedTable = false;
	auto b255 = [](uint8 b) { return b / 255.0f; };

	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_ABGR8888:
	case IMAGE_FORMAT_ARGB8888:
	case IMAGE_FORMAT_BGRA8888:
	{
		// Byte offsets of the channels within a texel, so one reader serves all four orders.
		int r, g, b, a;
		switch (fmt)
		{
		case IMAGE_FORMAT_RGBA8888: r = 0, g = 1, b = 2, a = 3; break;
		case IMAGE_FORMAT_ABGR8888: r = 3, g = 2, b = 1, a = 0; break;
		case IMAGE_FORMAT_ARGB8888: r = 1, g = 2, b = 3, a = 0; break;
		default: r = 2, g = 1, b = 0, a = 3; break;
		}
		if (bSRGB)
		{
			InitializeDummyRow(Width());
			bUsedTable = true;
			// Only the colours go through the table; alpha is linear already and is just divided
			// by 255.
			ReadTexels(*this, pData, 4, [&](const uint8* p, float** o, int x) {
				o[0][x] = T[p[r]], o[1][x] = T[p[g]], o[2][x] = T[p[b]], o[3][x] = b255(p[a]);
			});
		}
		else if (fmt == IMAGE_FORMAT_RGBA8888 && Width() >= 4 && Width() % 4 == 0)
			ReadRGBA8888Fast(*this, pData);
		else
			ReadTexels(*this, pData, 4, [&](const uint8* p, float** o, int x) {
				o[0][x] = b255(p[r]), o[1][x] = b255(p[g]), o[2][x] = b255(p[b]), o[3][x] = b255(p[a]);
			});
		break;
	}
	case IMAGE_FORMAT_RGB888:
	case IMAGE_FORMAT_BGR888:
	case IMAGE_FORMAT_BGRX8888:
	{
		const int n = fmt == IMAGE_FORMAT_BGRX8888 ? 4 : 3;
		// Red is at byte 0 or 2 and blue at the other end, so b = 2 - r; green is byte 1 in all
		// three formats. The fourth byte of BGRX8888 is skipped and alpha becomes 1.
		const int r = fmt == IMAGE_FORMAT_RGB888 ? 0 : 2, b = 2 - r;
		if (bSRGB)
		{
			bUsedTable = true;
			ReadTexels(*this, pData, n, [&](const uint8* p, float** o, int x) {
				o[0][x] = T[p[r]], o[1][x] = T[p[1]], o[2][x] = T[p[b]], o[3][x] = 1.0f;
			});
		}
		else
			ReadTexels(*this, pData, n, [&](const uint8* p, float** o, int x) {
				o[0][x] = b255(p[r]), o[1][x] = b255(p[1]), o[2][x] = b255(p[b]), o[3][x] = 1.0f;
			});
		break;
	}
	case IMAGE_FORMAT_I8:
		// Grey is copied to all three colours. There is no table branch here, so sRGB input is
		// linearised by the closing step.
		ReadTexels(*this, pData, 1, [&](const uint8* p, float** o, int x) {
			o[0][x] = o[1][x] = o[2][x] = b255(p[0]), o[3][x] = 1.0f;
		});
		break;
	case IMAGE_FORMAT_IA88:
		ReadTexels(*this, pData, 2, [&](const uint8* p, float** o, int x) {
			o[0][x] = o[1][x] = o[2][x] = b255(p[0]), o[3][x] = b255(p[1]);
		});
		break;
	case IMAGE_FORMAT_UV88:
		ReadTexels(*this, pData, 2, [&](const uint8* p, float** o, int x) {
			o[0][x] = Signed8(p[0]), o[1][x] = Signed8(p[1]), o[2][x] = 0.0f, o[3][x] = 1.0f;
		});
		break;
	case IMAGE_FORMAT_UVWQ8888:
		ReadTexels(*this, pData, 4, [&](const uint8* p, float** o, int x) {
			o[0][x] = Signed8(p[0]), o[1][x] = Signed8(p[1]), o[2][x] = Signed8(p[2]), o[3][x] = Signed8(p[3]);
		});
		break;
	case IMAGE_FORMAT_RGBA16161616F:
		ReadHalfRGBA(*this, pData);
		break;
	case IMAGE_FORMAT_RGBA16161616:
		ReadTexels(*this, pData, 8, [&](const uint8* p, float** o, int x) {
			for (int c = 0; c < 4; ++c)
				o[c][x] = U16(p + 2 * c) / 65535.0f;
		});
		break;
	case IMAGE_FORMAT_R32F:
		// The 32-bit float formats and BC6H turn the gamma step off, so nGammaMode has no effect
		// on them. RGBA16161616F leaves it on.
		bGammaStep = false;
		// Only red is written. Without stored red there is nothing to read, and stored green, blue
		// or alpha keep their earlier contents.
		if (HasChannel(FBM_ATTR_RED))
			ReadTexels(*this, pData, 4, [&](const uint8* p, float** o, int x) { o[0][x] = F32(p); });
		break;
	case IMAGE_FORMAT_RGB323232F:
		bGammaStep = false;
		ReadTexels(*this, pData, 12, [&](const uint8* p, float** o, int x) {
			o[0][x] = F32(p), o[1][x] = F32(p + 4), o[2][x] = F32(p + 8), o[3][x] = 1.0f;
		});
		break;
	case IMAGE_FORMAT_RGBA32323232F:
		bGammaStep = false;
		ReadTexels(*this, pData, 16, [&](const uint8* p, float** o, int x) {
			o[0][x] = F32(p), o[1][x] = F32(p + 4), o[2][x] = F32(p + 8), o[3][x] = F32(p + 12);
		});
		break;
	case IMAGE_FORMAT_BC6H:
	{
		bGammaStep = false;
		// Compressed slices are decoded one at a time, so the input steps by compressed bytes and
		// the output by texels * 4 floats.
		const int nSliceBytes = ImageLoader::GetMemRequired(Width(), Height(), 1, 1, IMAGE_FORMAT_BC6H);
		const std::size_t nSliceTexels = std::size_t(Width()) * Height();
		std::vector<float> decoded(nSliceTexels * 4 * Depth());
		// The first slice that fails stops the loop, and the stored channels are then left
		// untouched rather than partly filled.
		bool bOk = true;
		for (int z = 0; z < Depth() && bOk; ++z)
			bOk = ImageLoader::ConvertImageFormat(pData + int64(z) * nSliceBytes, IMAGE_FORMAT_BC6H,
				reinterpret_cast<uint8*>(decoded.data() + nSliceTexels * 4 * z), IMAGE_FORMAT_RGBA32323232F, Width(),
				Height());
		if (bOk)
			ReadTexels(*this, reinterpret_cast<const uint8*>(decoded.data()), 16, [&](const uint8* p, float** o, int x) {
				o[0][x] = F32(p), o[1][x] = F32(p + 4), o[2][x] = F32(p + 8), o[3][x] = F32(p + 12);
			});
		break;
	}
	case IMAGE_FORMAT_RG1616:
		// The first word fills all three colours and the second goes to alpha.
		ReadTexels(*this, pData, 4, [&](const uint8* p, float** o, int x) {
			o[0][x] = o[1][x] = o[2][x] = U16(p) / 65535.0f, o[3][x] = U16(p + 2) / 65535.0f;
		});
		break;
	case IMAGE_FORMAT_R16:
		ReadTexels(*this, pData, 2, [&](const uint8* p, float** o, int x) {
			o[0][x] = o[1][x] = o[2][x] = U16(p) / 65535.0f, o[3][x] = 1.0f;
		});
		break;
	default:
		Warning("FloatBitMap_t::LoadFromBuffer: Unsupported color format, skipping!\n");
		// No pixels were read, so a conversion here would alter what the bitmap already held.
		bGammaStep = false;
		break;
	}

	// Puts the constants saved at the start back into the channels that are not stored.
	for (int c = 0; c < 4; ++c)
		if (!HasChannel(c))
			FillAttr(c, constants[c]);
	// A mode of none or linear returns at once, but an unknown mode reaches the fatal error in
	// ConvertGammaToLinear.
	if (bGammaStep && !bUsedTable)
		ConvertGammaToLinear(nGammaMode);
}

// The arguments name the source channel for output bytes 0 to 3, so another byte order needs only
// another argument order.
void FloatBitMap_t::WriteRGBA8888Ordered(void* pVoidData, int c0, int c1, int c2, int c3) const
{
	uint8* pOut = static_cast<uint8*>(pVoidData);
	const int w = Width(), h = Height(), d = Depth();
	const int ch[4] = {c0, c1, c2, c3};
	// The fast path reads whole rows through ConstRowPtr, so every channel used must be stored per
	// pixel; one constant channel sends the image down the slower path.
	const bool bFast = w >= 4 && w % 4 == 0 && HasChannel(c0) && HasChannel(c1) && HasChannel(c2) && HasChannel(c3);
	for (int z = 0; z < d; ++z)
		for (int y = 0; y < h; ++y)
		{
			uint8* pRow = pOut + (int64(z) * h + y) * w * 4;
			if (bFast)
			{
				for (int k = 0; k < 4; ++k)
				{
					const float* pIn = ConstRowPtr<float>(ch[k], y, z);
					for (int x = 0; x < w; ++x)
					{
						// Adding 2^23 rounds to the nearest integer, halves to even, into the low mantissa bits.
						float v = pIn[x] * 255.0f;
						// The clamp must come before the addition, which rounds as intended only
						// for small non-negative values. NaN fails the first comparison and
						// becomes 0.
						v = v > 0 ? (v < 255.0f ? v : 255.0f) : 0.0f;
						// For example 254.6 gives 8388863, which is 2^23 + 255, so the low byte is
						// 255. An exact 2.5 gives 2 here, while QByte would give 3.
						float s = v + 8388608.0f;
						uint32 bits;
						std::memcpy(&bits, &s, 4);
						pRow[x * 4 + k] = uint8(bits & 0xFF);
					}
				}
			}
			else
			{
				for (int x = 0; x < w; ++x)
					for (int k = 0; k < 4; ++k)
						pRow[x * 4 + k] = QByte(Pixel(x, y, z, ch[k]));
			}
		}
}

// Returns false, after a warning in most cases, when nothing was written. The plain formats are
// written without any gamma conversion, so the caller must bring the values into the wanted space
// first.
bool FloatBitMap_t::WriteToBuffer(void* pVoidData, uint64 nSize, ImageFormat fmt, const FloatBitmapEncodeSettings_t& settings) const
{
	if (!pVoidData || nSize == 0)
		return false;
	const int64 nExpected = ImageLoader::GetMemRequired64(Width(), Height(), Depth(), 1, fmt);
	// A format that is invalid or unknown passes this test on purpose of its shape and ends in the
	// default case below, which names it in a warning.
	if (ImageLoader::IsValidImageFormat(fmt) && fmt != IMAGE_FORMAT_UNKNOWN && uint64(nExpected) != nSize)
	{
		Warning("FloatBitMap_t::WriteToBuffer: Received improper buffer size %s (expecting %s), skipping!\n",
			Z_PrettifyNum(int64(nSize)), Z_PrettifyNum(nExpected));
		return false;
	}
	uint8* pData = static_cast<uint8*>(pVoidData);
	// Set only for the plain formats. The block formats return from inside the switch, so the
	// pixel loop never sees them.
	int nBytes = 0;
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
		WriteRGBA8888Ordered(pData, 0, 1, 2, 3);
		return true;
	// Each format listed here needs a case in the pixel loop as well; without one its bytes would
	// stay unwritten and the call would still return true.
	case IMAGE_FORMAT_ABGR8888:
	case IMAGE_FORMAT_RGB888:
	case IMAGE_FORMAT_BGR888:
	case IMAGE_FORMAT_I8:
	case IMAGE_FORMAT_IA88:
	case IMAGE_FORMAT_ARGB8888:
	case IMAGE_FORMAT_BGRA8888:
	case IMAGE_FORMAT_BGRX8888:
	case IMAGE_FORMAT_UV88:
	case IMAGE_FORMAT_UVWQ8888:
	case IMAGE_FORMAT_RGBA16161616F:
	case IMAGE_FORMAT_RGBA16161616:
	case IMAGE_FORMAT_R32F:
	case IMAGE_FORMAT_RGB323232F:
	case IMAGE_FORMAT_RGBA32323232F:
	case IMAGE_FORMAT_RG1616F:
	case IMAGE_FORMAT_RG3232F:
	case IMAGE_FORMAT_RGBX8888:
	case IMAGE_FORMAT_R16F:
	case IMAGE_FORMAT_RG1616:
	case IMAGE_FORMAT_R16:
		nBytes = ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes;
		break;
	case IMAGE_FORMAT_DXT1:
	case IMAGE_FORMAT_DXT5:
		// The flag chooses the encoder for DXT1 and DXT5 only; the other DXT and ATI formats below
		// ignore it.
		if (settings.m_nFlags & FBM_ENCODE_BUILTIN_DXT)
			return WriteToBufferDXT_stb(pData, nSize, fmt, settings);
		return WriteToBufferDXT(pData, nSize, fmt, settings);
	case IMAGE_FORMAT_DXT1_ONEBITALPHA:
	case IMAGE_FORMAT_DXT3:
	case IMAGE_FORMAT_ATI1N:
	case IMAGE_FORMAT_ATI2N:
	case IMAGE_FORMAT_DXT5_NM: return WriteToBufferDXT(pData, nSize, fmt, settings);
	case IMAGE_FORMAT_BC6H: return WriteToBufferBC6H_ispctexcomp(pData, nSize, settings);
	case IMAGE_FORMAT_BC7: return WriteToBufferBC7_bc7e(pData, nSize, fmt, settings);
	case IMAGE_FORMAT_R8G8B8_ETC2:
	case IMAGE_FORMAT_R8G8B8A8_ETC2_EAC:
	case IMAGE_FORMAT_R11_EAC:
	case IMAGE_FORMAT_RG11_EAC: return WriteToBufferETC(pData, nSize, fmt, settings);
	default:
		Warning("FloatBitMap_t::WriteToBuffer(986): Unsupported color format \"%s\", skipping!\n",
			ImageLoader::GetImageFormatName(fmt));
		return false;
	}

	const int w = Width(), h = Height();
	for (int z = 0; z < Depth(); ++z)
		for (int y = 0; y < h; ++y)
		{
			// Rows are packed without padding, as in ReadTexels, and the 64-bit start keeps the
			// offset from overflowing.
			uint8* p = pData + (int64(z) * h + y) * w * nBytes;
			for (int x = 0; x < w; ++x, p += nBytes)
			{
				// All four channels are fetched whatever the format needs, constant ones included.
				const float R = Pixel(x, y, z, 0), G = Pixel(x, y, z, 1), B = Pixel(x, y, z, 2), A = Pixel(x, y, z, 3);
				switch (fmt)
				{
				case IMAGE_FORMAT_ABGR8888: p[0] = QByte(A), p[1] = QByte(B), p[2] = QByte(G), p[3] = QByte(R); break;
				case IMAGE_FORMAT_RGB888: p[0] = QByte(R), p[1] = QByte(G), p[2] = QByte(B); break;
				case IMAGE_FORMAT_BGR888: p[0] = QByte(B), p[1] = QByte(G), p[2] = QByte(R); break;
				// The weights add up to 1, so white gives 255. Pure green gives 0.587 * 1023 +
				// 0.5, truncated to 601, and 601 >> 2 = 150.
				case IMAGE_FORMAT_I8: p[0] = Luminance10((0.299f * R + 0.587f * G) + 0.114f * B); break;
				case IMAGE_FORMAT_IA88:
					p[0] = Luminance10((0.299f * R + 0.587f * G) + 0.114f * B);
					p[1] = Luminance10(A);
					break;
				case IMAGE_FORMAT_ARGB8888: p[0] = QByte(A), p[1] = QByte(R), p[2] = QByte(G), p[3] = QByte(B); break;
				case IMAGE_FORMAT_BGRA8888: p[0] = QByte(B), p[1] = QByte(G), p[2] = QByte(R), p[3] = QByte(A); break;
				// The fourth byte is not written and keeps what the buffer held, whereas RGBX8888
				// sets it to 0.
				case IMAGE_FORMAT_BGRX8888: p[0] = QByte(B), p[1] = QByte(G), p[2] = QByte(R); break;
				case IMAGE_FORMAT_UV88: p[0] = QSigned(R), p[1] = QSigned(G); break;
				case IMAGE_FORMAT_UVWQ8888: p[0] = QSigned(R), p[1] = QSigned(G), p[2] = QSigned(B), p[3] = QSigned(A); break;
				case IMAGE_FORMAT_RGBA16161616F: PutHalf(p, R), PutHalf(p + 2, G), PutHalf(p + 4, B), PutHalf(p + 6, A); break;
				case IMAGE_FORMAT_RGBA16161616:
					PutWord(p, QWord(R)), PutWord(p + 2, QWord(G)), PutWord(p + 4, QWord(B)), PutWord(p + 6, QWord(A));
					break;
				// Floats are stored as they are, with no clamp, so negative values, values above 1
				// and NaN all survive.
				case IMAGE_FORMAT_R32F: PutFloat(p, R); break;
				case IMAGE_FORMAT_RGB323232F: PutFloat(p, R), PutFloat(p + 4, G), PutFloat(p + 8, B); break;
				case IMAGE_FORMAT_RGBA32323232F: PutFloat(p, R), PutFloat(p + 4, G), PutFloat(p + 8, B), PutFloat(p + 12, A); break;
				case IMAGE_FORMAT_RG1616F: PutHalf(p, R), PutHalf(p + 2, G); break;
				case IMAGE_FORMAT_RG3232F: PutFloat(p, R), PutFloat(p + 4, G); break;
				case IMAGE_FORMAT_RGBX8888: p[0] = QByte(R), p[1] = QByte(G), p[2] = QByte(B), p[3] = 0; break;
				case IMAGE_FORMAT_R16F: PutHalf(p, R); break;
				case IMAGE_FORMAT_RG1616: PutWord(p, QWord(R)), PutWord(p + 2, QWord(G)); break;
				case IMAGE_FORMAT_R16: PutWord(p, QWord(R)); break;
				default: break;
				}
			}
		}
	return true;
}
