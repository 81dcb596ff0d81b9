// ImageLoader::ConvertImageFormat: tries its paths in a fixed order; the first that applies decides.
#include <bitmap/imageconvert.h>

#include <bitmap/blockdecode.h>
#include <bitmap/floatbitmap.h>

#include "blockframe.h"

#include <mathlib/colorconversion.h>
#include <mathlib/halffloat.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The Rd and Wr helpers go through memcpy because pixel rows are plain bytes with no promise of
// alignment for wider types. Values are in the machine's own byte order.
inline uint16 Rd16(const uint8* p)
{
	uint16 v;
	std::memcpy(&v, p, 2);
	return v;
}
inline uint32 Rd32(const uint8* p)
{
	uint32 v;
	std::memcpy(&v, p, 4);
	return v;
}
inline float RdF(const uint8* p)
{
	float v;
	std::memcpy(&v, p, 4);
	return v;
}
inline void Wr16(uint8* p, uint16 v)
{
	std::memcpy(p, &v, 2);
}
inline void Wr32(uint8* p, uint32 v)
{
	std::memcpy(p, &v, 4);
}
inline void WrF(uint8* p, float v)
{
	std::memcpy(p, &v, 4);
}

// The negated test also sends a NaN to 0, which a plain v <= 0 would let through to an undefined
// cast. The fraction is cut off, so callers that want rounding add 0.5 first.
inline uint8 ClampByteF(float v)
{
	if (!(v > 0))
		return 0;
	return v >= 255.0f ? 255 : uint8(v);
}

inline uint8 Luminance(const uint8* rgba)
{
	float l = 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
	return ClampByteF(l);
}

using ImageLoader::FloatToByteNaNSafe;
using ImageLoader::HalfToFloatSafe;

// ---- unpackers: format row -> RGBA8888 ----
void UnpackCopy(const uint8* s, uint8* d, int n)
{
	// Serves as unpacker and packer for the layouts that already match RGBA8888. RGBX8888 is
	// unpacked here too, so its fourth byte arrives as alpha just as it is stored.
	std::memcpy(d, s, std::size_t(n) * 4);
}
// The body runs once a texel, with s at the source texel and d at the four output bytes. A comma
// outside parentheses in a body would split it into further macro arguments, so bodies separate
// their steps with semicolons.
#define UNPACK(name, bpp, body)                                                                                        \
	void name(const uint8* s, uint8* d, int n)                                                                         \
	{                                                                                                                  \
		for (int i = 0; i < n; ++i, s += bpp, d += 4)                                                                  \
		{                                                                                                              \
			body;                                                                                                      \
		}                                                                                                              \
	}
// Format names give the channels in memory order, so ABGR8888 has alpha in byte 0. Colour formats
// without alpha unpack as opaque 255.
UNPACK(UnpackABGR8888, 4, d[0] = s[3]; d[1] = s[2]; d[2] = s[1]; d[3] = s[0])
UNPACK(UnpackARGB8888, 4, d[0] = s[1]; d[1] = s[2]; d[2] = s[3]; d[3] = s[0])
UNPACK(UnpackBGRA8888, 4, d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3])
UNPACK(UnpackBGRX8888, 4, d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255)
UNPACK(UnpackRGB888, 3, d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255)
UNPACK(UnpackBGR888, 3, d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255)
UNPACK(UnpackI8, 1, d[0] = d[1] = d[2] = s[0]; d[3] = 255)
UNPACK(UnpackIA88, 2, d[0] = d[1] = d[2] = s[0]; d[3] = s[1])
UNPACK(UnpackA8, 1, d[0] = d[1] = d[2] = d[3] = s[0])
UNPACK(UnpackUV88, 2, d[0] = s[0]; d[1] = s[1]; d[2] = 0; d[3] = 0)
void UnpackBGR565(const uint8* s, uint8* d, int n)
{
	for (int i = 0; i < n; ++i, s += 2, d += 4)
	{
		const uint16 v = Rd16(s);
		// Red sits in the top five bits and blue in the lowest five.
		const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
		// The top bits are repeated in the freed low bits so that the full range is reached: 31
		// becomes 248 | 7 = 255, and 0 stays 0.
		d[0] = uint8((r << 3) | (r >> 2));
		d[1] = uint8((g << 2) | (g >> 4));
		d[2] = uint8((b << 3) | (b >> 2));
		d[3] = 255;
	}
}
void UnpackBGRA4444(const uint8* s, uint8* d, int n)
{
	for (int i = 0; i < n; ++i, s += 2, d += 4)
	{
		const uint16 v = Rd16(s);
		// The nibble moves to the high half and the low half stays 0, so 15 becomes 240; there is
		// no bit repetition as in the 565 case.
		d[0] = uint8(((v >> 8) & 15) << 4);
		d[1] = uint8(((v >> 4) & 15) << 4);
		d[2] = uint8((v & 15) << 4);
		d[3] = uint8((v >> 12) << 4);
	}
}
// Ten-bit channels keep their top eight bits, so 1023 becomes 255. The two alpha bits move to the
// top of the byte, giving 0, 64, 128 or 192.
UNPACK(UnpackRGBA1010102, 4, const uint32 v = Rd32(s); d[0] = uint8((v & 1023) >> 2);
	   d[1] = uint8(((v >> 10) & 1023) >> 2); d[2] = uint8(((v >> 20) & 1023) >> 2); d[3] = uint8((v >> 30) << 6))
UNPACK(UnpackBGRA1010102, 4, const uint32 v = Rd32(s); d[2] = uint8((v & 1023) >> 2);
	   d[1] = uint8(((v >> 10) & 1023) >> 2); d[0] = uint8(((v >> 20) & 1023) >> 2); d[3] = uint8((v >> 30) << 6))
UNPACK(UnpackRGBA16161616, 8, for (int c = 0; c < 4; ++c) d[c] = uint8(Rd16(s + 2 * c) >> 8))
UNPACK(UnpackRG1616, 4, for (int c = 0; c < 2; ++c) {
	// Channels are taken on a scale of 4096 and anything above 4095 saturates: 2048 becomes 128
	// and 5000 becomes 255. PackRG1616 shifts left by the same 4 bits, so a byte survives the
	// round trip.
	const int v = Rd16(s + 2 * c);
	d[c] = v > 4095 ? 255 : uint8(v >> 4);
} d[2] = 0;
	   d[3] = 255)
UNPACK(UnpackR16, 2, d[0] = d[1] = d[2] = uint8(Rd16(s) >> 8); d[3] = 255)
UNPACK(UnpackRGBA16161616F, 8, for (int c = 0; c < 3; ++c) d[c] = ClampByteF(LinearToSRGB(HalfToFloatSafe(Rd16(s + 2 * c))) * 255.0f + 0.5f);
	   d[3] = ClampByteF(HalfToFloatSafe(Rd16(s + 6)) * 255.0f + 0.5f))
UNPACK(UnpackRGBA32323232F, 16, for (int c = 0; c < 4; ++c) d[c] = FloatToByteNaNSafe(RdF(s + 4 * c)))
UNPACK(UnpackRGB323232F, 12, for (int c = 0; c < 3; ++c) d[c] = FloatToByteNaNSafe(RdF(s + 4 * c)); d[3] = 255)
UNPACK(UnpackRG3232F, 8, d[0] = FloatToByteNaNSafe(RdF(s)); d[1] = FloatToByteNaNSafe(RdF(s + 4)); d[2] = 0;
	   d[3] = 255)
UNPACK(UnpackR32F, 4, d[0] = d[1] = d[2] = FloatToByteNaNSafe(RdF(s)); d[3] = 255)
#undef UNPACK

// ---- packers: RGBA8888 -> format row ----
#define PACK(name, bpp, body)                                                                                          \
	void name(const uint8* s, uint8* d, int n)                                                                         \
	{                                                                                                                  \
		for (int i = 0; i < n; ++i, s += 4, d += bpp)                                                                  \
		{                                                                                                              \
			body;                                                                                                      \
		}                                                                                                              \
	}
PACK(PackABGR8888, 4, d[0] = s[3]; d[1] = s[2]; d[2] = s[1]; d[3] = s[0])
PACK(PackARGB8888, 4, d[0] = s[3]; d[1] = s[0]; d[2] = s[1]; d[3] = s[2])
PACK(PackBGRA8888, 4, d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3])
PACK(PackBGRX8888, 4, d[0] = s[2]; d[1] = s[1]; d[2] = s[0])
PACK(PackRGBX8888, 4, d[0] = s[0]; d[1] = s[1]; d[2] = s[2])
PACK(PackRGB888, 3, d[0] = s[0]; d[1] = s[1]; d[2] = s[2])
PACK(PackBGR888, 3, d[0] = s[2]; d[1] = s[1]; d[2] = s[0])
PACK(PackI8, 1, d[0] = Luminance(s))
PACK(PackIA88, 2, d[0] = Luminance(s); d[1] = s[3])
PACK(PackA8, 1, d[0] = s[3])
PACK(PackUV88, 2, d[0] = s[0]; d[1] = s[1])
PACK(PackBGR565, 2, Wr16(d, uint16(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3))))
PACK(PackBGRA4444, 2, Wr16(d, uint16(((s[3] >> 4) << 12) | ((s[0] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[2] >> 4))))
PACK(PackRGBA1010102, 4, Wr32(d, (uint32(s[3] >> 6) << 30) | (uint32(s[2]) << 22) | (uint32(s[1]) << 12) | (uint32(s[0]) << 2)))
PACK(PackBGRA1010102, 4, Wr32(d, (uint32(s[3] >> 6) << 30) | (uint32(s[0]) << 22) | (uint32(s[1]) << 12) | (uint32(s[2]) << 2)))
PACK(PackRGBA16161616, 8, for (int c = 0; c < 4; ++c) Wr16(d + 2 * c, uint16(s[c] << 4)))
PACK(PackRG1616, 4, Wr16(d, uint16(s[0] << 4)); Wr16(d + 2, uint16(s[1] << 4)))
PACK(PackR16, 2, Wr16(d, uint16(s[0] << 4)))
PACK(PackRGBA16161616F, 8, for (int c = 0; c < 4; ++c) Wr16(d + 2 * c, FloatToHalf(s[c] / 255.0f)))
PACK(PackRG1616F, 4, Wr16(d, FloatToHalf(s[0] / 255.0f)); Wr16(d + 2, FloatToHalf(s[1] / 255.0f)))
PACK(PackR16F, 2, Wr16(d, FloatToHalf(s[0] / 255.0f)))
PACK(PackRGBA32323232F, 16, for (int c = 0; c < 4; ++c) WrF(d + 4 * c, s[c] / 255.0f))
PACK(PackRGB323232F, 12, for (int c = 0; c < 3; ++c) WrF(d + 4 * c, s[c] / 255.0f))
PACK(PackRG3232F, 8, WrF(d, s[0] / 255.0f); WrF(d + 4, s[1] / 255.0f))
PACK(PackR32F, 4, WrF(d, s[0] / 255.0f))
#undef PACK

ImageFormat Unalias(ImageFormat fmt)
{
	// The linear variants share the byte layout of their plain forms. Folding them first means a
	// pair that differs only in this turns into the same-format row copy, with no gamma change
	// applied to the pixels.
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888_LINEAR: return IMAGE_FORMAT_RGBA8888;
	case IMAGE_FORMAT_BGRA8888_LINEAR: return IMAGE_FORMAT_BGRA8888;
	case IMAGE_FORMAT_BGRX8888_LINEAR: return IMAGE_FORMAT_BGRX8888;
	default: return fmt;
	}
}

bool IsETC(ImageFormat f)
{
	return f == IMAGE_FORMAT_R8G8B8_ETC2 || f == IMAGE_FORMAT_R8G8B8A8_ETC2_EAC || f == IMAGE_FORMAT_R11_EAC ||
		   f == IMAGE_FORMAT_RG11_EAC;
}

bool IsYUV(ImageFormat f)
{
	return f == IMAGE_FORMAT_IMC2 || f == IMAGE_FORMAT_NV12;
}

// BC6H is left out because ConvertImageFormat gives it a step of its own, and DXT1_ONEBITALPHA
// because ConvertToETC folds it into DXT1 before asking.
bool IsDecodableBlock(ImageFormat f)
{
	switch (f)
	{
	case IMAGE_FORMAT_DXT1:
	case IMAGE_FORMAT_DXT3:
	case IMAGE_FORMAT_DXT5:
	case IMAGE_FORMAT_ATI1N:
	case IMAGE_FORMAT_ATI2N:
	case IMAGE_FORMAT_BC7:
	case IMAGE_FORMAT_DXT5_NM: return true;
	default: return false;
	}
}

// Bytes in one 4x4 block. A result of 0 means the format is not listed, and the same-format copy
// then refuses it.
int CopyBlockBytes(ImageFormat f)
{
	switch (f)
	{
	case IMAGE_FORMAT_DXT1:
	case IMAGE_FORMAT_DXT1_ONEBITALPHA:
	case IMAGE_FORMAT_ATI1N: return 8;
	case IMAGE_FORMAT_DXT3:
	case IMAGE_FORMAT_DXT5:
	case IMAGE_FORMAT_ATI2N:
	case IMAGE_FORMAT_BC6H:
	case IMAGE_FORMAT_BC7:
	case IMAGE_FORMAT_DXT5_NM: return 16;
	default: return 0;
	}
}

// Step 3: the fixed float and 16-bit conversions. -1: not this path.
int ConvertFixed(const uint8* s, ImageFormat sf, uint8* d, ImageFormat df, int w, int h, int srcStride, int dstStride)
{
	// The branches that loop over n treat both images as packed. Strides are looked at only where
	// RGBA16161616F goes to a 32-bit float format, so callers of the other pairs must pass rows
	// without padding.
	const std::size_t n = std::size_t(w) * h;
	if (sf == IMAGE_FORMAT_RGBA16161616 && df == IMAGE_FORMAT_RGB323232F)
	{
		// 4096 counts as 1.0 here, so 2048 gives 0.5 and 65535 gives nearly 16. The source alpha
		// is dropped.
		for (std::size_t i = 0; i < n; ++i)
			for (int c = 0; c < 3; ++c)
				WrF(d + i * 12 + 4 * c, Rd16(s + i * 8 + 2 * c) / 4096.0f);
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGBA16161616 && df == IMAGE_FORMAT_RGBA16161616F)
	{
		// Here the whole 16-bit range spans 0 to 1 instead: 32768 gives 0.5. Alpha is converted
		// like the colours.
		for (std::size_t i = 0; i < n * 4; ++i)
			Wr16(d + i * 2, FloatToHalf(Rd16(s + i * 2) / 65536.0f));
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGBA16161616F && df == IMAGE_FORMAT_RGB323232F)
	{
		// A stride of 0 on either side makes both sides packed. Otherwise the strides are rounded
		// down to whole halves and whole floats, so a source stride of 65 is used as 64.
		const bool bPacked = srcStride == 0 || dstStride == 0;
		const std::size_t ss = bPacked ? std::size_t(w) * 8 : std::size_t(srcStride & ~1);
		const std::size_t ds = bPacked ? std::size_t(w) * 12 : std::size_t(dstStride & ~3);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				for (int c = 0; c < 3; ++c)
					WrF(d + y * ds + x * 12 + 4 * c, HalfToFloatSafe(Rd16(s + y * ss + x * 8 + 2 * c)));
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGBA16161616F && df == IMAGE_FORMAT_RGBA32323232F)
	{
		// Only the source stride counts in this pair; the destination rows are written packed, w *
		// 16 bytes each.
		const std::size_t ss = srcStride ? std::size_t(srcStride & ~1) : std::size_t(w) * 8;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w * 4; ++x)
				WrF(d + (std::size_t(y) * w * 4 + x) * 4, HalfToFloatSafe(Rd16(s + y * ss + x * 2)));
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGBA16161616F && df == IMAGE_FORMAT_RGBA16161616)
	{
		for (std::size_t i = 0; i < n * 4; ++i)
		{
			// HalfToFloatSafe has already removed NaN and infinities, so the clamp below sees only
			// finite numbers. 1.0 becomes 4096, and 16.0 or more saturates at 65535.
			float v = HalfToFloatSafe(Rd16(s + i * 2)) * 4096.0f;
			v = std::clamp(v, 0.0f, 65535.0f);
			Wr16(d + i * 2, uint16(v));
		}
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGB323232F && df == IMAGE_FORMAT_RGBA16161616)
	{
		for (std::size_t i = 0; i < n; ++i)
		{
			for (int c = 0; c < 3; ++c)
			{
				// Clamped at both ends: a value below 0 wrapped into 16 bits would come out among the brightest.
				const float v = RdF(s + i * 12 + 4 * c) * 4096.0f;
				// The negated comparison also turns a NaN into 0, and the upper bound is tested
				// before the cast, which would be undefined beyond the 16-bit range.
				Wr16(d + i * 8 + 2 * c, !(v > 0.0f) ? 0 : (v >= 65535.0f ? 65535 : uint16(v)));
			}
			// Alpha gets the largest 16-bit value, not the 4096 that a colour of 1.0 gets.
			Wr16(d + i * 8 + 6, 0xFFFF);
		}
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGB323232F && df == IMAGE_FORMAT_RGBA16161616F)
	{
		// Alpha is opaque (half 1.0), as in the 16-bit integer form: left unwritten it held whatever the caller's
		// buffer did.
		for (std::size_t i = 0; i < n; ++i)
		{
			for (int c = 0; c < 3; ++c)
				Wr16(d + i * 8 + 2 * c, FloatToHalf(RdF(s + i * 12 + 4 * c)));
			Wr16(d + i * 8 + 6, 0x3C00);
		}
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGB323232F && (df == IMAGE_FORMAT_RGBA8888 || df == IMAGE_FORMAT_BGRA8888))
	{
		// The encoder takes a float pointer while s is a byte pointer that may not be aligned for
		// floats, so the pixels are copied into real floats first.
		std::vector<float> rgb(n * 3);
		std::memcpy(rgb.data(), s, n * 12);
		if (df == IMAGE_FORMAT_RGBA8888)
			ImageLoader::EncodeRGBMToRGBA8888(rgb.data(), d, w, h);
		else
			ImageLoader::EncodeRGBMToBGRA8888(rgb.data(), d, w, h);
		return 1;
	}
	if (sf == IMAGE_FORMAT_RGB323232F && df == IMAGE_FORMAT_BGRX8888)
	{
		for (std::size_t i = 0; i < n; ++i)
		{
			// Byte 0 is blue, the third float of the source texel. Values are clamped to 0..1
			// here, unlike the RGBM branch above, which keeps brightness up to 8.
			d[i * 4 + 0] = FloatToByteNaNSafe(RdF(s + i * 12 + 8));
			d[i * 4 + 1] = FloatToByteNaNSafe(RdF(s + i * 12 + 4));
			d[i * 4 + 2] = FloatToByteNaNSafe(RdF(s + i * 12));
			d[i * 4 + 3] = 255;
		}
		return 1;
	}
	// Tells the caller to go on to its later steps; a matching pair has returned 1 above.
	return -1;
}

bool DecodeBlocks(const uint8* s, ImageFormat sf, uint8* d, ImageFormat df, int w, int h)
{
	// The targets each decoder accepts are narrower than the list in ConvertImageFormat: DXT3 and
	// ATI2N pass only for BGRA8888, ATI1N for BGRA8888 and RGBA8888. Other pairs return false with
	// nothing decoded.
	switch (sf)
	{
	case IMAGE_FORMAT_DXT1: return ImageLoader::ConvertFromDXT1(s, d, df, w, h);
	case IMAGE_FORMAT_DXT3: return df == IMAGE_FORMAT_BGRA8888 && ImageLoader::ConvertFromDXT3(s, d, df, w, h);
	case IMAGE_FORMAT_DXT5:
	case IMAGE_FORMAT_DXT5_NM: return ImageLoader::ConvertFromDXT5(s, d, df, w, h);
	case IMAGE_FORMAT_ATI1N:
		if (df == IMAGE_FORMAT_BGRA8888 || df == IMAGE_FORMAT_RGBA8888)
		{
			// The decoder writes blue first, so for RGBA8888 bytes 0 and 2 of each texel are
			// exchanged afterwards.
			ImageLoader::ConvertFromATIN(s, d, w, h, false);
			if (df == IMAGE_FORMAT_RGBA8888)
				for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
					std::swap(d[i * 4], d[i * 4 + 2]);
			return true;
		}
		return false;
	case IMAGE_FORMAT_ATI2N:
		if (df != IMAGE_FORMAT_BGRA8888)
			return false;
		ImageLoader::ConvertFromATIN(s, d, w, h, true);
		return true;
	case IMAGE_FORMAT_BC7: return ImageLoader::ConvertFromBC7(s, d, df, w, h);
	default: return false;
	}
}

bool ConvertToETC(const uint8* s, ImageFormat sf, uint8* d, ImageFormat df, int w, int h)
{
	// Declared at function scope because s is pointed into it further down and is read until the
	// float bitmap is loaded. Source and target are both taken as packed, since no strides reach
	// this function.
	std::vector<uint8> decoded;
	if (sf == IMAGE_FORMAT_DXT1_ONEBITALPHA)
		sf = IMAGE_FORMAT_DXT1;
	// Block sources must become plain RGBA8888 before the float bitmap can read them. DXT5_NM is
	// not decoded here and goes on to the format check below as it is.
	if (IsDecodableBlock(sf) && sf != IMAGE_FORMAT_DXT5_NM)
	{
		decoded.resize(std::size_t(w) * h * 4);
		// DXT3 is called directly because DecodeBlocks passes it on only for BGRA8888.
		bool bOk = sf == IMAGE_FORMAT_DXT3 ? ImageLoader::ConvertFromDXT3(s, decoded.data(), IMAGE_FORMAT_RGBA8888, w, h)
										   : DecodeBlocks(s, sf, decoded.data(), IMAGE_FORMAT_RGBA8888, w, h);
		// DecodeBlocks has just answered false for ATI2N with an RGBA8888 target, so this branch
		// does the decode itself and sets bOk afterwards.
		if (sf == IMAGE_FORMAT_ATI2N)
		{
			// ATI2N decodes to BGRA8888 only: swap into RGBA8888.
			ImageLoader::ConvertFromATIN(s, decoded.data(), w, h, true);
			for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
				std::swap(decoded[i * 4], decoded[i * 4 + 2]);
			bOk = true;
		}
		if (!bOk)
			return false;
		s = decoded.data();
		sf = IMAGE_FORMAT_RGBA8888;
	}
	// A source the float bitmap cannot read would leave it undefined, and encoding that would pass for success.
	if (!FloatBitMap_t::CanLoadFromBuffer(sf))
		return false;
	FloatBitMap_t fbm(w, h, 1, FBM_ATTR_RGBA_MASK);
	// Readers that fill only some channels (R32F) leave the others as they were: opaque black, not stale memory.
	fbm.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	const int64 nSrcBytes = ImageLoader::GetMemRequired64(w, h, 1, 1, sf);
	// No gamma step is applied, so the encoder receives the stored values on the source's own
	// curve.
	fbm.LoadFromBuffer(s, uint64(nSrcBytes), sf, FBM_GAMMA_NONE);
	FloatBitmapEncodeSettings_t settings;
	settings.m_nFlags = FBM_ENCODE_PERCEPTUAL;
	settings.m_nQuality = 1;
	settings.m_nChannelMask = 15;
	return fbm.WriteToBuffer(d, uint64(ImageLoader::GetMemRequired64(w, h, 1, 1, df)), df, settings);
}
} // namespace

namespace ImageLoader
{
float HalfToFloatSafe(uint16 h)
{
	// All five exponent bits set means infinity or NaN. A NaN (0x7E00) becomes 0, and an infinity
	// becomes the largest finite half with its sign: 0x7C00 gives 65504 and 0xFC00 gives -65504.
	if ((h & 0x7C00) == 0x7C00)
	{
		if (h & 0x03FF)
			return 0.0f;
		return (h & 0x8000) ? -65504.0f : 65504.0f;
	}
	float f;
	HalfToFloatArray(&f, &h, 1);
	return f;
}

uint8 FloatToByteNaNSafe(float f)
{
	// The exponent test catches infinities as well as NaN, so plus infinity gives 0 and not 255.
	// Finite values are clamped to 0..1 and rounded: 0.5 gives 127.5 + 0.5 = 128, and 3.0 gives
	// 255.
	uint32 bits;
	std::memcpy(&bits, &f, 4);
	if ((bits & 0x7F800000) == 0x7F800000)
		f = 0.0f;
	f = f > 0 ? (f < 1 ? f : 1.0f) : 0.0f;
	return uint8(f * 255.0f + 0.5f);
}

// Stores each colour as a fraction of a shared scale kept in alpha; the value read back is rgb * a
// * 8, with all four taken as 0..1. For (2, 1, 0) the peak is 2, and 2 / 8 * 255 = 63.75 rounds up
// to 64, a scale of about 2.008. The bytes become 254, 127, 0, 64, and 254/255 * 64/255 * 8 is
// again about 2.
static void EncodeRGBM(const float* pSrc, uint8* pDst, int width, int height, bool bBGRA)
{
	const float flRange = 8.0f;
	for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
	{
		float rgb[3], a;
		// A channel of no number counts as 0: it would pass the clamp and make the byte conversion undefined.
		for (int c = 0; c < 3; ++c)
		{
			const float v = pSrc[i * 3 + c];
			rgb[c] = v == v ? std::min(v, flRange) : 0.0f;
		}
		const float m = std::max(rgb[0], std::max(rgb[1], rgb[2]));
		// Black or wholly negative texels have no scale to divide by, so all four bytes become 0.
		if (!(m > 0))
		{
			rgb[0] = rgb[1] = rgb[2] = a = 0.0f;
		}
		else
		{
			// Rounding up keeps the scale at or above the peak, so no quotient exceeds 1. Rounding
			// to nearest could put the scale below the peak and clip the brightest channel.
			float e = std::ceil(m / flRange * 255.0f);
			e = float(int(std::min(e, 255.0f)));
			const float flScale = (flRange / 255.0f) * e;
			for (int c = 0; c < 3; ++c)
				rgb[c] /= flScale;
			a = e / 255.0f;
		}
		auto toByte = [](float v) {
			v = v * 255.0f + 0.5f;
			v = std::min(v, 255.0f);
			// A negative channel beside a positive one gets this far and is cut to 0 here.
			v = std::max(v, 0.0f);
			return uint8(v);
		};
		uint8* o = pDst + i * 4;
		// Only red and blue change places between the two byte orders; green and alpha stay put.
		o[bBGRA ? 2 : 0] = toByte(rgb[0]);
		o[1] = toByte(rgb[1]);
		o[bBGRA ? 0 : 2] = toByte(rgb[2]);
		o[3] = toByte(a);
	}
}

void EncodeRGBMToRGBA8888(const float* pSrc, uint8* pDst, int width, int height)
{
	EncodeRGBM(pSrc, pDst, width, height, false);
}

void EncodeRGBMToBGRA8888(const float* pSrc, uint8* pDst, int width, int height)
{
	EncodeRGBM(pSrc, pDst, width, height, true);
}

// Gives null for a format with no path into RGBA8888. R16F and RG1616F have a packer but no
// unpacker, so the general conversion can write them but not read them.
RowConverter_t GetRowUnpacker(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_UVWQ8888:
	case IMAGE_FORMAT_RGBX8888: return UnpackCopy;
	case IMAGE_FORMAT_ABGR8888: return UnpackABGR8888;
	case IMAGE_FORMAT_ARGB8888: return UnpackARGB8888;
	case IMAGE_FORMAT_BGRA8888: return UnpackBGRA8888;
	case IMAGE_FORMAT_BGRX8888: return UnpackBGRX8888;
	case IMAGE_FORMAT_RGB888: return UnpackRGB888;
	case IMAGE_FORMAT_BGR888: return UnpackBGR888;
	case IMAGE_FORMAT_I8: return UnpackI8;
	case IMAGE_FORMAT_IA88: return UnpackIA88;
	case IMAGE_FORMAT_A8: return UnpackA8;
	case IMAGE_FORMAT_UV88: return UnpackUV88;
	case IMAGE_FORMAT_BGR565: return UnpackBGR565;
	case IMAGE_FORMAT_BGRA4444: return UnpackBGRA4444;
	case IMAGE_FORMAT_RGBA1010102: return UnpackRGBA1010102;
	case IMAGE_FORMAT_BGRA1010102: return UnpackBGRA1010102;
	case IMAGE_FORMAT_RGBA16161616: return UnpackRGBA16161616;
	case IMAGE_FORMAT_RG1616: return UnpackRG1616;
	case IMAGE_FORMAT_R16: return UnpackR16;
	case IMAGE_FORMAT_RGBA16161616F: return UnpackRGBA16161616F;
	case IMAGE_FORMAT_RGBA32323232F: return UnpackRGBA32323232F;
	case IMAGE_FORMAT_RGB323232F: return UnpackRGB323232F;
	case IMAGE_FORMAT_RG3232F: return UnpackRG3232F;
	case IMAGE_FORMAT_R32F: return UnpackR32F;
	default: return nullptr;
	}
}

// Counterpart of GetRowUnpacker: each converter reads n RGBA8888 texels and writes n texels of
// fmt. A format added here alone becomes a target only.
RowConverter_t GetRowPacker(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_UVWQ8888: return UnpackCopy;
	case IMAGE_FORMAT_ABGR8888: return PackABGR8888;
	case IMAGE_FORMAT_ARGB8888: return PackARGB8888;
	case IMAGE_FORMAT_BGRA8888: return PackBGRA8888;
	case IMAGE_FORMAT_BGRX8888: return PackBGRX8888;
	case IMAGE_FORMAT_RGBX8888: return PackRGBX8888;
	case IMAGE_FORMAT_RGB888: return PackRGB888;
	case IMAGE_FORMAT_BGR888: return PackBGR888;
	case IMAGE_FORMAT_I8: return PackI8;
	case IMAGE_FORMAT_IA88: return PackIA88;
	case IMAGE_FORMAT_A8: return PackA8;
	case IMAGE_FORMAT_UV88: return PackUV88;
	case IMAGE_FORMAT_BGR565: return PackBGR565;
	case IMAGE_FORMAT_BGRA4444: return PackBGRA4444;
	case IMAGE_FORMAT_RGBA1010102: return PackRGBA1010102;
	case IMAGE_FORMAT_BGRA1010102: return PackBGRA1010102;
	case IMAGE_FORMAT_RGBA16161616: return PackRGBA16161616;
	case IMAGE_FORMAT_RG1616: return PackRG1616;
	case IMAGE_FORMAT_R16: return PackR16;
	case IMAGE_FORMAT_RGBA16161616F: return PackRGBA16161616F;
	case IMAGE_FORMAT_RG1616F: return PackRG1616F;
	case IMAGE_FORMAT_R16F: return PackR16F;
	case IMAGE_FORMAT_RGBA32323232F: return PackRGBA32323232F;
	case IMAGE_FORMAT_RGB323232F: return PackRGB323232F;
	case IMAGE_FORMAT_RG3232F: return PackRG3232F;
	case IMAGE_FORMAT_R32F: return PackR32F;
	default: return nullptr;
	}
}

// ETC and EAC images are read in rows of ceil(width / 4) blocks, ceil(height / 4) rows; the edge blocks of a side
// that is not a multiple of 4 give only their texels inside the image.
bool DecodeETCToRGBA8888(const uint8* s, ImageFormat sf, uint8* d, int w, int h)
{
	if (!IsETC(sf))
		return false;
	// The single-part formats hold 8 bytes a block; RGBA and two-channel ones hold two 8-byte
	// halves.
	const int nBlockBytes = (sf == IMAGE_FORMAT_R8G8B8_ETC2 || sf == IMAGE_FORMAT_R11_EAC) ? 8 : 16;
	// Rounded up so that partial blocks count: a width of 5 needs 2 blocks.
	const int nBlocksX = (w + 3) / 4, nBlocksY = (h + 3) / 4;
	for (int by = 0; by < nBlocksY; ++by)
		for (int bx = 0; bx < nBlocksX; ++bx)
		{
			const uint8* b = s + (std::size_t(by) * nBlocksX + bx) * nBlockBytes;
			uint8 texels[16][4];
			switch (sf)
			{
			case IMAGE_FORMAT_R8G8B8_ETC2: DecodeETC2RGBBlock(b, texels); break;
			case IMAGE_FORMAT_R8G8B8A8_ETC2_EAC:
			{
				// The alpha half comes first and the colour half 8 bytes later. Alpha is put in
				// after the colour decode so that it stands whatever that call left in the fourth
				// byte.
				uint8 alpha[16];
				DecodeEACBlock(b, alpha);
				DecodeETC2RGBBlock(b + 8, texels);
				for (int i = 0; i < 16; ++i)
					texels[i][3] = alpha[i];
				break;
			}
			case IMAGE_FORMAT_R11_EAC:
			{
				uint8 v[16];
				DecodeEACBlock(b, v);
				// One channel is shown as opaque grey.
				for (int i = 0; i < 16; ++i)
					texels[i][0] = texels[i][1] = texels[i][2] = v[i], texels[i][3] = 255;
				break;
			}
			// IsETC lets in four formats and three have cases above, so this is RG11: red in the
			// first half, green in the second, blue 0.
			default:
			{
				uint8 r[16], g[16];
				DecodeEACBlock(b, r);
				DecodeEACBlock(b + 8, g);
				for (int i = 0; i < 16; ++i)
					texels[i][0] = r[i], texels[i][1] = g[i], texels[i][2] = 0, texels[i][3] = 255;
				break;
			}
			}
			BlockFrame::StoreTile(d, w, h, bx, by, 4, [&](int i, uint8* p) { std::memcpy(p, texels[i], 4); });
		}
	return true;
}

// The EAC values as half floats of v / 255 in 16-bit channels.
static bool DecodeEACToHalves(const uint8* s, ImageFormat sf, uint8* d, int w, int h, int nOutChannels)
{
	// Only the one- and two-channel formats can be written this way; RGB and RGBA ones return
	// false before the destination is touched.
	if (sf != IMAGE_FORMAT_R11_EAC && sf != IMAGE_FORMAT_RG11_EAC)
		return false;
	const int nBlockBytes = sf == IMAGE_FORMAT_R11_EAC ? 8 : 16;
	const int nBlocksX = (w + 3) / 4, nBlocksY = (h + 3) / 4;
	for (int by = 0; by < nBlocksY; ++by)
		for (int bx = 0; bx < nBlocksX; ++bx)
		{
			const uint8* b = s + (std::size_t(by) * nBlocksX + bx) * nBlockBytes;
			uint8 v0[16], v1[16];
			DecodeEACBlock(b, v0);
			// A one-channel source repeats its value, so a two-channel target gets red in both.
			if (sf == IMAGE_FORMAT_RG11_EAC)
				DecodeEACBlock(b + 8, v1);
			else
				std::memcpy(v1, v0, 16);
			// Each texel takes two bytes a channel. The value 255 is stored as half 1.0, which is
			// 0x3C00, and not as the integer 65535.
			BlockFrame::StoreTile(d, w, h, bx, by, 2 * nOutChannels, [&](int i, uint8* p) {
				Wr16(p, FloatToHalf(v0[i] / 255.0f));
				if (nOutChannels == 2)
					Wr16(p + 2, FloatToHalf(v1[i] / 255.0f));
			});
		}
	return true;
}

bool DecodeETCToRG1616(const uint8* s, ImageFormat sf, uint8* d, int w, int h)
{
	return DecodeEACToHalves(s, sf, d, w, h, 2);
}

bool DecodeETCToR16(const uint8* s, ImageFormat sf, uint8* d, int w, int h)
{
	return DecodeEACToHalves(s, sf, d, w, h, 1);
}

// Strides are in bytes and 0 means packed rows. Steps 2, 11 and 12 take them, steps 5, 6 and 10
// refuse any that are not 0, and steps 4, 7, 8 and 9 read and write packed data without looking at
// them; step 3 depends on the pair. The order matters, since a step that matches a pair returns
// its result even when that is false.
bool ConvertImageFormat(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride, int dstStride)
{
	if (!pSrc || !pDst || width <= 0 || height <= 0 || !IsValidImageFormat(srcFormat) ||
		!IsValidImageFormat(dstFormat) || srcFormat == IMAGE_FORMAT_UNKNOWN || dstFormat == IMAGE_FORMAT_UNKNOWN)
		return false;
	// 1. Aliases.
	srcFormat = Unalias(srcFormat);
	dstFormat = Unalias(dstFormat);
	const ImageFormatInfo_t* si = ImageFormatInfo(srcFormat);
	const ImageFormatInfo_t* di = ImageFormatInfo(dstFormat);

	// 2. Same format: copy rows.
	if (srcFormat == dstFormat)
	{
		std::size_t rowBytes;
		int rows;
		if (si->IsBlockCompressed())
		{
			const int nBlock = CopyBlockBytes(srcFormat);
			if (!nBlock)
				return false;
			// For block formats a row is a row of blocks, and a stride spans one of those: DXT1 at
			// 5x5 has 2 rows of 2 * 8 = 16 bytes.
			rowBytes = std::size_t((width + 3) / 4) * nBlock;
			rows = (height + 3) / 4;
		}
		else
		{
			rowBytes = std::size_t(width) * si->m_nNumBytes;
			rows = height;
		}
		// A format whose info gives no bytes a pixel cannot be copied by rows and is refused.
		if (rowBytes == 0 || rows == 0)
			return false;
		// Each side falls back to packed on its own, so padded rows can be copied into a packed
		// image and back.
		const std::size_t ss = srcStride ? std::size_t(srcStride) : rowBytes;
		const std::size_t ds = dstStride ? std::size_t(dstStride) : rowBytes;
		Z_CopyMemory3D(pDst, pSrc, rowBytes, rows, 1, ds, ds * rows, ss, ss * rows);
		return true;
	}

	// 3. Fixed float and 16-bit conversions.
	int fixed = ConvertFixed(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride, dstStride);
	// Negative means that no fixed conversion matched and the search goes on.
	if (fixed >= 0)
		return fixed != 0;

	// 4. DXT1 <-> DXT1_ONEBITALPHA: same blocks.
	if ((srcFormat == IMAGE_FORMAT_DXT1 && dstFormat == IMAGE_FORMAT_DXT1_ONEBITALPHA) ||
		(srcFormat == IMAGE_FORMAT_DXT1_ONEBITALPHA && dstFormat == IMAGE_FORMAT_DXT1))
	{
		// Both formats use 8-byte blocks, so the size of the source is also that of the
		// destination.
		std::memcpy(pDst, pSrc, std::size_t(GetMemRequired64(width, height, 1, 1, srcFormat)));
		return true;
	}

	// 5, 6. Compression to DXT and ATI formats through the compression wrapper; packed rows only.
	const bool bSrc8888 = srcFormat == IMAGE_FORMAT_RGBA8888 || srcFormat == IMAGE_FORMAT_RGB888 ||
						  srcFormat == IMAGE_FORMAT_BGRA8888 || srcFormat == IMAGE_FORMAT_BGRX8888;
	// A stride other than 0 ends in false here instead of falling through to a later step.
	if (bSrc8888 && (dstFormat == IMAGE_FORMAT_DXT1 || dstFormat == IMAGE_FORMAT_DXT1_ONEBITALPHA ||
						dstFormat == IMAGE_FORMAT_DXT3 || dstFormat == IMAGE_FORMAT_DXT5 || dstFormat == IMAGE_FORMAT_DXT5_NM))
		return srcStride == 0 && dstStride == 0 && CompressWithATIWrapper(pSrc, srcFormat, pDst, dstFormat, width, height);
	// ATI1N and ATI2N are compressed from ARGB8888 alone; any other uncompressed source runs on to
	// the last step, which refuses block formats.
	if (srcFormat == IMAGE_FORMAT_ARGB8888 && (dstFormat == IMAGE_FORMAT_ATI1N || dstFormat == IMAGE_FORMAT_ATI2N))
		return srcStride == 0 && dstStride == 0 && CompressATINWithATIWrapper(pSrc, srcFormat, pDst, dstFormat, width, height);

	// 7. Encoding to ETC through a float bitmap.
	if (IsETC(dstFormat))
		return ConvertToETC(pSrc, srcFormat, pDst, dstFormat, width, height);

	// 8. BC6H decoding.
	if (srcFormat == IMAGE_FORMAT_BC6H)
		return ConvertFromBC6h(pSrc, pDst, dstFormat, width, height);

	// 9. ETC decoding. The RGB ETC formats have no 16-bit form: those pairs are refused.
	if (IsETC(srcFormat))
	{
		// Here RG1616 and R16 receive half-float bits, not the integers that the row packers write
		// for the same two formats.
		if (dstFormat == IMAGE_FORMAT_RGBA8888)
			return DecodeETCToRGBA8888(pSrc, srcFormat, pDst, width, height);
		if (dstFormat == IMAGE_FORMAT_RG1616)
			return DecodeETCToRG1616(pSrc, srcFormat, pDst, width, height);
		if (dstFormat == IMAGE_FORMAT_R16)
			return DecodeETCToR16(pSrc, srcFormat, pDst, width, height);
		return false;
	}

	// 10. Block decoding into 8-bit formats.
	if (IsDecodableBlock(srcFormat))
	{
		// A target outside this list leaves the switch and reaches step 12, where a
		// block-compressed source is refused.
		switch (dstFormat)
		{
		case IMAGE_FORMAT_RGBA8888:
		case IMAGE_FORMAT_RGB888:
		case IMAGE_FORMAT_BGR888:
		case IMAGE_FORMAT_BGRA8888:
		case IMAGE_FORMAT_BGRX8888:
		case IMAGE_FORMAT_BGR565:
		case IMAGE_FORMAT_BGRA4444:
			if (srcStride || dstStride)
				return false;
			return DecodeBlocks(pSrc, srcFormat, pDst, dstFormat, width, height);
		default: break;
		}
	}

	// 11. YUV.
	if (IsYUV(srcFormat) || IsYUV(dstFormat))
	{
		// Both YUV formats share one chroma sample among 2x2 pixels, so odd sides have no whole
		// layout. YUV to YUV is refused as well; the same-format copy has already been handled in
		// step 2.
		if ((width & 1) || (height & 1) || (IsYUV(srcFormat) && IsYUV(dstFormat)))
			return false;
		if (IsYUV(srcFormat))
			return ConvertFromYUV(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride, dstStride);
		return ConvertToYUV(pSrc, srcFormat, pDst, dstFormat, width, height, srcStride, dstStride);
	}

	// 12. General conversion through RGBA8888 rows.
	if (di->IsBlockCompressed() || si->IsBlockCompressed())
		return false;
	// From here a row step is needed in bytes, so 0 is replaced by the packed size: 10 pixels of
	// RGB888 give 30.
	if (!srcStride)
		srcStride = width * si->m_nNumBytes;
	if (!dstStride)
		dstStride = width * di->m_nNumBytes;
	// A straight copy carries the source alpha into the X byte, which PackBGRX8888 would leave
	// unwritten.
	if (srcFormat == IMAGE_FORMAT_BGRA8888 && dstFormat == IMAGE_FORMAT_BGRX8888)
	{
		for (int y = 0; y < height; ++y)
			std::memcpy(pDst + std::size_t(y) * dstStride, pSrc + std::size_t(y) * srcStride, std::size_t(width) * 4);
		return true;
	}
	// Both converters are looked up before any row is written, so an unsupported pair leaves the
	// destination untouched.
	RowConverter_t unpack = GetRowUnpacker(srcFormat);
	RowConverter_t pack = GetRowPacker(dstFormat);
	if (!unpack || !pack)
		return false;
	// Room for 256 RGBA8888 texels; wider images take one heap row instead. The same row is reused
	// for each line.
	uint8 stackRow[1024];
	std::vector<uint8> heapRow;
	uint8* pRow = stackRow;
	if (std::size_t(width) * 4 > sizeof(stackRow))
	{
		heapRow.resize(std::size_t(width) * 4);
		pRow = heapRow.data();
	}
	for (int y = 0; y < height; ++y)
	{
		// Each line passes through 8 bits a channel, so finer steps and values outside 0..1 are
		// lost, even between two float formats. Pairs that must keep them belong in ConvertFixed,
		// which runs first.
		unpack(pSrc + std::size_t(y) * srcStride, pRow, width);
		pack(pRow, pDst + std::size_t(y) * dstStride, width);
	}
	return true;
}
} // namespace ImageLoader
