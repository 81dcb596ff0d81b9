/*
 * Turns the name of a sky into a lat-long float bitmap. LoadSkyTexture is the way in: a readable
 * sky material goes through LoadSkyMaterial and LoadCompressedSkyTexture, which decode its cube
 * into a vertical strip of six faces, and other names are read as image files. Both routes then
 * share one tail that drops overly bright texels, shrinks the image, recognises its layout by its
 * proportions, resamples cubes with ConvertSkyCubeToLatLong and applies the exposure. Once
 * LoadSkyTexture has a target, a failure leaves that target emptied.
 */
#include <texturelib/skytexture.h>

#include "skysample.h"

#include <texturelib/compiledtexture.h>

#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagelimits.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcename.h>
#include <mathlib/colorconversion.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float PI = 3.14159265358979323846f;
constexpr CUtlStringToken TOKEN_EXPOSURE_BIAS = MakeStringToken("g_flBrightnessExposureBias");
constexpr CUtlStringToken TOKEN_FORMAT2 = MakeStringToken("F_TEXTURE_FORMAT2");
constexpr CUtlStringToken TOKEN_FORMAT = MakeStringToken("F_TEXTURE_FORMAT");
constexpr CUtlStringToken TOKEN_SKY_TEXTURE = MakeStringToken("g_tSkyTexture");

// Decides two things in LoadCompressedSkyTexture: whether blocks are decoded to floats or to
// bytes, and whether the pixels are read as linear or as sRGB.
bool IsFloatEncoding(int encoding)
{
	return encoding == SKY_ENCODING_FLOAT || encoding == SKY_ENCODING_FLOAT_ALT;
}

void SetTexelRGB(FloatBitMap_t& bitmap, int x, int y, float r, float g, float b)
{
	bitmap.Pixel(x, y, 0, FBM_ATTR_RED) = r;
	bitmap.Pixel(x, y, 0, FBM_ATTR_GREEN) = g;
	bitmap.Pixel(x, y, 0, FBM_ATTR_BLUE) = b;
}

void Empty(FloatBitMap_t* pTarget)
{
	pTarget->Purge();
}

// Step 2 of the material path: the material's parameters and its compressed cube; false on any failure.
bool LoadSkyMaterial(const char* pSkyName, FloatBitMap_t* pTarget, float& flExposureBias)
{
	CResourceNameTyped name;
	if (!name.SetName(pSkyName) || !name.IsOfType(ResourceTypeCodeFromExtension("zmat")))
		return false;
	ILightSimResourceSystem* resources = LightSimServices().m_pResourceSystem;
	const ILightSimMaterial* material = resources ? resources->LoadMaterial(name.GetName(), "GetSkyMaterialHandle") : nullptr;
	if (!material)
		return false;
	// The bias is optional, so the result of the query is ignored; a bias of zero later means no
	// scaling.
	flExposureBias = 0.0f;
	material->GetFloatParam(TOKEN_EXPOSURE_BIAS, flExposureBias);
	int32 encoding = 0;
	// The second format parameter wins when the material has both. With neither, the encoding is
	// set back to 0 whatever the failed queries did to it.
	if (!material->GetIntParam(TOKEN_FORMAT2, encoding) && !material->GetIntParam(TOKEN_FORMAT, encoding))
		encoding = 0;
	MaterialTexture_t texture = nullptr;
	if (!material->GetTextureParam(TOKEN_SKY_TEXTURE, texture))
		return false;
	return LoadCompressedSkyTexture(texture, encoding, pTarget);
}
} // namespace

// Compares proportions by multiplying across, so there is no rounding, and in 64 bits, so there is
// no overflow. 2048 x 1024 is lat-long, 1024 x 768 a horizontal cross, 768 x 1024 a vertical cross
// and 256 x 1536 a strip. No size fits two of them, so the order of the tests is free.
SkyTextureLayout_t DetermineSkyLayout(int width, int height)
{
	const int64 w = width;
	const int64 h = height;
	if (w < 1 || h < 1)
		return SKY_LAYOUT_NONE;
	if (w == 2 * h)
		return SKY_LAYOUT_LATLONG;
	if (3 * w == 4 * h)
		return SKY_LAYOUT_HORIZONTAL_CROSS;
	if (4 * w == 3 * h)
		return SKY_LAYOUT_VERTICAL_CROSS;
	if (h == 6 * w)
		return SKY_LAYOUT_VERTICAL_STRIP;
	return SKY_LAYOUT_NONE;
}

// A texel is blacked out as a whole when any colour channel exceeds the limit in magnitude: with a
// limit of 10, (12, 1, 1) becomes black and (10, 1, 1) stays. Alpha is not touched.
void ClearTexelsBrighterThan(FloatBitMap_t* pBitmap, float flLimit)
{
	for (int y = 0; y < pBitmap->Height(); ++y)
		for (int x = 0; x < pBitmap->Width(); ++x)
		{
			const float r = pBitmap->Pixel(x, y, 0, FBM_ATTR_RED);
			const float g = pBitmap->Pixel(x, y, 0, FBM_ATTR_GREEN);
			const float b = pBitmap->Pixel(x, y, 0, FBM_ATTR_BLUE);
			if (std::max({std::fabs(r), std::fabs(g), std::fabs(b)}) > flLimit)
				SetTexelRGB(*pBitmap, x, y, 0.0f, 0.0f, 0.0f);
		}
}

// Works backwards from the result: each target texel gives a direction, the direction picks a face
// and a point on it, and the source is sampled there. The target is set up before the source is
// read, so the two have to be different bitmaps.
bool ConvertSkyCubeToLatLong(const FloatBitMap_t& source, SkyTextureLayout_t layout, int nFaceSize, FloatBitMap_t* pTarget)
{
	if (nFaceSize < 1 || (layout != SKY_LAYOUT_HORIZONTAL_CROSS && layout != SKY_LAYOUT_VERTICAL_CROSS &&
							 layout != SKY_LAYOUT_VERTICAL_STRIP))
		return false;
	const int F = nFaceSize;
	const float f = float(F);
	pTarget->Init(4 * F, 2 * F, 1, FBM_ATTR_RGB_MASK);
	// Pulls face coordinates in by half a texel so that bilinear sampling does not blend in the
	// neighbouring face of the sheet. For F = 4 the limits are -0.75 and 0.75, which become 0.5
	// and 3.5 texels, the centres of the first and last texel.
	const float lo = 1.0f / f - 1.0f;
	const float hi = 1.0f - 1.0f / f;
	// The longitude of each column is the same on every row.
	std::vector<float> cosPhi(std::size_t(4 * F)), sinPhi(std::size_t(4 * F));
	for (int c = 0; c < 4 * F; ++c)
	{
		const float phi = (1.0f - (float(c) + 0.5f) / (4.0f * f)) * 2.0f * PI;
		cosPhi[std::size_t(c)] = std::cos(phi);
		sinPhi[std::size_t(c)] = std::sin(phi);
	}
	for (int r = 0; r < 2 * F; ++r)
	{
		const float theta = (float(r) + 0.5f) / (2.0f * f) * PI;
		const float sinTheta = std::sin(theta);
		const float z = std::cos(theta);
		for (int c = 0; c < 4 * F; ++c)
		{
			const float dir[3] = {sinTheta * cosPhi[std::size_t(c)], sinTheta * sinPhi[std::size_t(c)], z};
			const float ax = std::fabs(dir[0]), ay = std::fabs(dir[1]), az = std::fabs(dir[2]);
			int axis;
			// The largest component names the face; on a tie x goes before y and y before z.
			if (ax >= ay && ax >= az)
				axis = 0;
			else if (ay >= az)
				axis = 1;
			else
				axis = 2;
			// The largest component of a unit vector is at least about 0.577, so the division
			// below does not meet zero.
			const float m = std::fabs(dir[axis]);
			const bool positive = dir[axis] > 0.0f;
			float s[3];
			for (int k = 0; k < 3; ++k)
			{
				// Projects the direction onto the face and maps -1 to 1 onto 0 to 1. The entry for
				// the main axis itself carries no position, and the cases below leave it out.
				const float a = std::clamp(dir[k] / m, lo, hi);
				s[k] = std::clamp((a + 1.0f) * 0.5f, 0.0f, 1.0f);
			}
			const float sx = s[0], sy = s[1], sz = s[2];
			float u = 0.0f, v = 0.0f;
			if (layout == SKY_LAYOUT_VERTICAL_STRIP)
			{
				// Cases 0 to 5 are +x, -x, +y, -y, +z and -z, and case n fills the rows from n * F
				// to (n + 1) * F. Straight along +x, both other coordinates are 0.5, which is the
				// middle of the first face.
				switch (axis * 2 + (positive ? 0 : 1))
				{
				case 0: u = f - f * sz, v = f - f * sy; break;
				case 1: u = f * sz, v = 2 * f - f * sy; break;
				case 2: u = f * sx, v = 2 * f + f * sz; break;
				case 3: u = f * sx, v = 4 * f - f * sz; break;
				case 4: u = f * sx, v = 5 * f - f * sy; break;
				default: u = f - f * sx, v = 6 * f - f * sy; break;
				}
			}
			else
			{
				const bool vertical = layout == SKY_LAYOUT_VERTICAL_CROSS;
				// Both crosses place five faces alike: -x, +y and +x from left to right in the
				// second row, +z above +y and -z below it. Only -y differs.
				switch (axis * 2 + (positive ? 0 : 1))
				{
				case 0: u = 3 * f - f * sy, v = 2 * f - f * sz; break;
				case 1: u = f * sy, v = 2 * f - f * sz; break;
				case 2: u = f + f * sx, v = 2 * f - f * sz; break;
				case 3:
					// The vertical cross holds -y in its fourth row, turned by half a turn
					// compared with the horizontal cross, where it is the fourth face of the
					// second row. That is why both coordinates run the other way.
					if (vertical)
						u = f + f * sx, v = 3 * f + f * sz;
					else
						u = 4 * f - f * sx, v = 2 * f - f * sz;
					break;
				case 4: u = f + f * sx, v = f * sy; break;
				default: u = f + f * sx, v = 3 * f - f * sy; break;
				}
			}
			float rgb[3];
			SampleRGBBilinearClamped(source, u, v, rgb);
			SetTexelRGB(*pTarget, c, r, rgb[0], rgb[1], rgb[2]);
		}
	}
	return true;
}

// Leaves a strip of W x 6H texels rather than a lat-long image; the caller converts it. Each
// return of false comes before the target is first written, so a failure leaves it as it was.
bool LoadCompressedSkyTexture(MaterialTexture_t texture, int nEncoding, FloatBitMap_t* pTarget)
{
	ILightSimResourceSystem* resources = LightSimServices().m_pResourceSystem;
	ILightSimRenderDevice* device = LightSimServices().m_pRenderDevice;
	IFileSystem* fs = LightSimFileSystem();
	if (!resources || !device || !fs || !texture)
		return false;
	const LightSimResourceHandle_t handle = resources->GetTextureResourceHandle(texture);
	const auto* data = static_cast<const TextureResourceData_t*>(resources->GetResourceData(handle, RESOURCE_TYPE_TEXTURE));
	RenderTextureDesc_t desc;
	if (!data || !device->DescribeTexture(data, desc) || !(desc.m_nFlags & RENDER_TEXTURE_CUBE_MAP) || desc.m_nDepth > 1)
		return false;
	const char* name = resources->GetResourceName(handle);
	const std::string fileName = std::string(name ? name : "") + "_c";
	const int W = desc.m_nWidth;
	const int H = desc.m_nHeight;
	if (W < 1 || H < 1)
		return false;
	// The six faces become one float bitmap sized from the header: a cube beyond the image size limits is refused
	// before its file is read.
	if (!IsImageSizeAllowed(W, 6 * int64(H)))
	{
		Warning("Sky texture %s of six %dx%d faces is beyond the image size limits\n", fileName.c_str(), W, H);
		return false;
	}
	CUtlBuffer file;
	if (!fs->ReadFile(fileName.c_str(), "GAME", file))
		return false;
	CUtlBuffer chain;
	if (!DecompressTextureBits(file, chain))
		return false;

	// The largest level's six faces, one after another, end the chain; a chain too short for them holds no texture.
	const int mips = std::max<int>(desc.m_nMipCount, 1);
	const ImageFormat fmt = desc.m_Format;
	const int64 offset = ImageLoader::GetMipLevelOffset(W, H, 1, mips, fmt, 0, 6);
	const int64 faces = 6 * ImageLoader::GetMemRequired64(W, H, 1, 1, fmt);
	// Checked before any pointer into the chain is formed, because the sizes come from the header
	// and the bytes from the file.
	if (offset < 0 || offset + faces > chain.TellPut())
		return false;
	const uint8* pixels = static_cast<const uint8*>(chain.Base()) + offset;
	const bool floatEncoding = IsFloatEncoding(nEncoding);

	ImageFormat loadFormat = fmt;
	std::vector<uint8> converted;
	if (ImageLoader::ImageFormatInfo(fmt)->IsBlockCompressed())
	{
		// Float encodings are unpacked to 32-bit floats, since bytes could not hold values above
		// 1.
		loadFormat = floatEncoding ? IMAGE_FORMAT_RGBA32323232F : IMAGE_FORMAT_RGBA8888;
		// Face by face: each face is a grid of whole blocks of its own, so a side that is not a multiple of 4 has
		// blocks that one image of W x 6H texels would not line up with.
		const int64 faceBytes = faces / 6;
		const int64 faceTexelBytes = ImageLoader::GetMemRequired64(W, H, 1, 1, loadFormat);
		converted.resize(std::size_t(6 * faceTexelBytes));
		// For example, a 10 x 10 face takes 3 rows of blocks and six faces take 18, while a single
		// 10 x 60 image would have 15.
		for (int face = 0; face < 6; ++face)
		{
			const uint8* pFace = pixels + face * faceBytes;
			uint8* pOut = converted.data() + face * faceTexelBytes;
			if (!ImageLoader::ConvertImageFormat(pFace, fmt, pOut, loadFormat, W, H))
			{
				Warning("Failed to convert compressed sky texture: %s\n", fileName.c_str());
				return false;
			}
		}
		// From here the pixels live in converted, which is declared outside this block so that it
		// lasts until they are loaded.
		pixels = converted.data();
	}
	// A plain format without a float-bitmap reader would leave every texel of the sky as its memory last held.
	if (!FloatBitMap_t::CanLoadFromBuffer(loadFormat))
	{
		Warning("Sky texture %s holds pixels of format %s, which float bitmaps do not read\n", fileName.c_str(),
			ImageLoader::GetImageFormatName(loadFormat));
		return false;
	}
	pTarget->Init(W, 6 * H, 1, FBM_ATTR_RGBA_MASK);
	// One float a texel is read into red alone: green, blue and alpha would keep what the storage last held.
	if (loadFormat == IMAGE_FORMAT_R32F)
		pTarget->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	pTarget->LoadFromBuffer(pixels, uint64(ImageLoader::GetMemRequired64(W, 6 * H, 1, 1, loadFormat)), loadFormat,
		floatEncoding ? FBM_GAMMA_LINEAR : FBM_GAMMA_SRGB);

	if (nEncoding == SKY_ENCODING_YCOCG)
	{
		const float half = 0.5019608f;
		for (int y = 0; y < pTarget->Height(); ++y)
			for (int x = 0; x < pTarget->Width(); ++x)
			{
				const float R = pTarget->Pixel(x, y, 0, FBM_ATTR_RED);
				const float G = pTarget->Pixel(x, y, 0, FBM_ATTR_GREEN);
				const float B = pTarget->Pixel(x, y, 0, FBM_ATTR_BLUE);
				const float A = pTarget->Pixel(x, y, 0, FBM_ATTR_ALPHA);
				// Blue holds a shared divisor for the two colour differences, from 1 at blue 0 to
				// 32.875 at blue 1, and alpha holds the brightness. Red and green both at
				// 0.5019608, which is 128 / 255, mean no colour, and the texel comes out grey.
				const float scale = B * 31.875f + 1.0f;
				const float co = (R - half) / scale;
				const float cg = (G - half) / scale;
				SetTexelRGB(*pTarget, x, y, SRGBToLinear(A + co - cg), SRGBToLinear(A + cg), SRGBToLinear(A - co - cg));
				// Alpha held brightness until now, so it is reset to opaque.
				pTarget->Pixel(x, y, 0, FBM_ATTR_ALPHA) = 1.0f;
			}
	}
	else if (nEncoding == SKY_ENCODING_RGBM || nEncoding == SKY_ENCODING_RGBM_ALT)
	{
		for (int y = 0; y < pTarget->Height(); ++y)
			for (int x = 0; x < pTarget->Width(); ++x)
			{
				// Alpha scales the colour by up to 6, and the product is then squared. Red 0.5
				// with alpha 0.5 gives m = 3, r = 1.5 and a stored value of 2.25.
				const float m = 6.0f * pTarget->Pixel(x, y, 0, FBM_ATTR_ALPHA);
				const float r = m * pTarget->Pixel(x, y, 0, FBM_ATTR_RED);
				const float g = m * pTarget->Pixel(x, y, 0, FBM_ATTR_GREEN);
				const float b = m * pTarget->Pixel(x, y, 0, FBM_ATTR_BLUE);
				SetTexelRGB(*pTarget, x, y, r * r, g * g, b * b);
			}
	}
	return true;
}

bool LoadSkyTexture(const char* pSkyName, FloatBitMap_t* pTarget, float flBrightnessLimit, int nLargestSize)
{
	if (!pTarget)
		return false;
	if (!pSkyName || !*pSkyName)
	{
		Empty(pTarget);
		return false;
	}
	IFileSystem* fs = LightSimFileSystem();
	float flExposureBias = 0.0f;
	bool loaded = false;
	if (_Z_strEndsWith(pSkyName, ".zmat", false) && fs)
	{
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		KeyValues3 kv;
		CUtlString error;
		// The parsed text serves only as a test that this is a material; its values come from the
		// resource system. If the file cannot be read or parsed, the name is tried as an image
		// below, but once it parses, a failed material is final.
		if (fs->ReadFile(pSkyName, "CONTENT", text) && LoadKV3FromKV3OrKV1(&kv, &error, &text, pSkyName))
		{
			if (!LoadSkyMaterial(pSkyName, pTarget, flExposureBias))
			{
				Warning("Could not load sky material %s\n", pSkyName);
				Empty(pTarget);
				return false;
			}
			loaded = true;
		}
	}
	if (!loaded)
	{
		CBufferString fullPath;
		if (!fs || !fs->RelativePathToFullPath(pSkyName, "CONTENT", fullPath) || fullPath.IsEmpty())
		{
			Warning("Could not determine full file path for sky texture %s\n", pSkyName);
			Empty(pTarget);
			return false;
		}
		if (!pTarget->LoadFromFile(fullPath.Get(), FBM_GAMMA_SRGB))
		{
			Warning("Could not load sky texture %s\n", fullPath.Get());
			Empty(pTarget);
			return false;
		}
	}

	// FLT_MAX stands for no limit. This comes before shrinking, so that a very bright texel is not
	// averaged into its neighbours first, and before the exposure, so the limit applies to
	// unscaled values.
	if (flBrightnessLimit < FLT_MAX)
		ClearTexelsBrighterThan(pTarget, flBrightnessLimit);

	// The original size is kept for the layout test, because halving an odd side would spoil the
	// exact proportions: a 500 x 375 cross is 4:3, but 375 has no whole half.
	const int width = pTarget->Width();
	const int height = pTarget->Height();
	// A strip is six faces tall, so it may be twice as long. With a limit of 256, a 256 x 1536
	// strip shrinks to 64 x 384 and yields a 256 x 128 lat-long image; without the doubling it
	// would end at half that. The bound on the size keeps the doubling within an int.
	if (int64(height) == 6 * int64(width) && nLargestSize < 0x3fffffff)
		nLargestSize *= 2;
	// A 1 x 1 image cannot shrink further, whatever the largest size asks.
	while (std::max(pTarget->Width(), pTarget->Height()) > nLargestSize && (pTarget->Width() > 1 || pTarget->Height() > 1))
	{
		FloatBitMap_t half;
		pTarget->QuarterSize(&half);
		pTarget->CopyFloatBitmap(&half);
	}

	const SkyTextureLayout_t layout = DetermineSkyLayout(width, height);
	if (layout == SKY_LAYOUT_NONE)
	{
		Warning("Sky texture %s must be a 2:1 lat-long, 4:3 H-cross, 3:4 V-cross, or 1:6 V-strip format!\n", pSkyName);
		Empty(pTarget);
		return false;
	}
	if (layout != SKY_LAYOUT_LATLONG)
	{
		// A strip is one face wide, and the shorter side of either cross spans three faces, so a
		// 256 x 192 cross has faces of 64. A cross whose shorter side has shrunk below 3 gives 0,
		// which the conversion refuses.
		const int faceSize = layout == SKY_LAYOUT_VERTICAL_STRIP ? pTarget->Width()
																 : std::min(pTarget->Width(), pTarget->Height()) / 3;
		FloatBitMap_t latLong;
		if (!ConvertSkyCubeToLatLong(*pTarget, layout, faceSize, &latLong))
		{
			Warning("Sky texture %s must be a 2:1 lat-long, 4:3 H-cross, 3:4 V-cross, or 1:6 V-strip format!\n", pSkyName);
			Empty(pTarget);
			return false;
		}
		pTarget->CopyFloatBitmap(&latLong);
	}
	// The bias counts in powers of two: 1 doubles the sky and -1 halves it. Image files keep a
	// bias of 0 and skip this.
	if (flExposureBias != 0.0f)
		pTarget->Scale(std::exp2(flExposureBias));
	return true;
}
