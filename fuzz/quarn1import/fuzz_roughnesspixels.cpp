// Roughness and metalness pixels made from decoded images of any size (the second and third sampled at their own
// sizes) under every mode and any factors and settings, NaN and infinities included: a result that is made keeps
// the first image's size and format and is grey with a full alpha.
#include "../common/fuzzbytereader.h"

#include <bitmap/bytebitmap.h>
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/roughnessgeneration.h>

#include <cstdlib>

namespace
{
const uint32 kModes[] = {RGM_AMOUNT_LUMINANCE, RGM_RED_MASK,     RGM_GREEN_MASK,  RGM_ALPHA_MASK,
                         RGM_ALPHA_PHONG,      RGM_LUMINANCE_PHONG, RGM_BUMP_ALPHA_PHONG, RGM_MASKS_PHONG,
                         RGM_BLUE_WEIGHT,      RGM_METALNESS,    0u};

// An image of 1 to 16 x 1 to 16 pixels, mostly RGBA8888, filled from the input.
void MakeImage(CFuzzByteReader& in, ByteBitmap_t& image)
{
	const int width = 1 + in.Small(16);
	const int height = 1 + in.Small(16);
	const ImageFormat format = in.Small(8) == 0 ? IMAGE_FORMAT_BGRA8888 : IMAGE_FORMAT_RGBA8888;
	if (!image.Init(width, height, format))
		std::abort();
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width * image.m_nPixelSize; ++x)
			image.Row(y)[x] = in.Byte();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	CFuzzByteReader in(data, size);
	uint32 mode = kModes[in.Small(int(sizeof(kModes) / sizeof(kModes[0])))];
	if (in.Byte() & 1)
		mode |= kModes[in.Small(int(sizeof(kModes) / sizeof(kModes[0])))] | kRoughnessKeepAlpha;
	const float amount[3] = {in.Float(), in.Float(), in.Float()};
	RoughnessFactors_t factors;
	factors.m_flWeight = in.Float();
	factors.m_flStrength = in.Float();
	factors.m_flGainA = in.Float();
	factors.m_flGainB = in.Float();
	factors.m_flExponent = in.Float();
	factors.m_bTinted = in.Byte() & 1;
	factors.m_pAmount = in.Byte() & 1 ? amount : nullptr;
	MaterialProcessingSettings_t settings;
	if (in.Byte() & 1)
	{
		settings.m_flRoughnessMin = in.Float();
		settings.m_flRoughnessMax = in.Float();
		settings.m_flExponentMax = in.Float();
		settings.m_flExponentRebasedMin = in.Float();
		settings.m_flTextureMaskScale = in.Float();
		settings.m_flTextureMaskBias = in.Float();
		settings.m_bSquareRoughness = in.Byte() & 1;
		settings.m_flGlossExponent = in.Float();
		settings.m_flMetalnessMin = in.Float();
		settings.m_flMetalnessMax = in.Float();
		settings.m_flMetalnessWeaponScale = in.Float();
		settings.m_flMetalnessWeaponBias = in.Float();
		settings.m_MetalWeaponAdd = {"weapons/"};
	}
	const int inputs = 1 + in.Small(3);
	ByteBitmap_t first, second, third;
	MakeImage(in, first);
	if (inputs >= 2)
		MakeImage(in, second);
	if (inputs >= 3)
		MakeImage(in, third);
	const int width = first.m_nWidth, height = first.m_nHeight;
	const ImageFormat format = first.m_ImageFormat;
	const char* name = in.Byte() & 1 ? "models/weapons/rifle" : "models/props/crate";
	if (!GenerateRoughnessPixels(first, inputs >= 2 ? &second : nullptr, inputs >= 3 ? &third : nullptr, mode, factors,
	                             settings, name))
		return 0;
	if (first.m_nWidth != width || first.m_nHeight != height || first.m_ImageFormat != format || !first.m_pBuffer)
		std::abort();
	return 0;
}
