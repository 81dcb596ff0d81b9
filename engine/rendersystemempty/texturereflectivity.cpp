#include "texturereflectivity.h"

#include <texturelib/compiledtexture.h>

#include <bitmap/imageconvert.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

bool MeasureTextureReflectivity(MaterialTexture_t texture, float out[3])
{
	IFileSystem* fs = LightSimFileSystem();
	if (!texture || !*texture || !fs)
		return false;
	const std::string fileName = std::string(texture) + "_c";
	CUtlBuffer file;
	CompiledTextureLayout_t layout;
	if (!fs->ReadFile(fileName.c_str(), "GAME", file) ||
		!ReadCompiledTextureLayout(file.Base(), file.TellMaxPut(), layout))
		return false;
	CUtlBuffer chain;
	if (!DecompressTextureBits(file, chain))
		return false;

	// The chain starts with the smallest level; its first image (and face, and slice) is measured. A level the
	// image library cannot decode (a block format below its block size) gives way to the next larger one.
	int64 offset = 0;
	for (int level = layout.m_nMipCount - 1; level >= 0; --level)
	{
		const int w = layout.m_nWidth >> level > 0 ? layout.m_nWidth >> level : 1;
		const int h = layout.m_nHeight >> level > 0 ? layout.m_nHeight >> level : 1;
		const std::size_t count = std::size_t(w) * std::size_t(h) * 4;
		std::vector<float> texels(count);
		const auto* src = static_cast<const uint8*>(chain.Base()) + offset;
		bool decoded = ImageLoader::ConvertImageFormat(src, layout.m_Format, reinterpret_cast<uint8*>(texels.data()),
			IMAGE_FORMAT_RGBA32323232F, w, h);
		if (!decoded)
		{
			// Formats the library decodes only to bytes.
			std::vector<uint8> bytes(count);
			decoded = ImageLoader::ConvertImageFormat(src, layout.m_Format, bytes.data(), IMAGE_FORMAT_RGBA8888, w, h);
			for (std::size_t i = 0; decoded && i < count; ++i)
				texels[i] = float(bytes[i]) / 255.0f;
		}
		if (decoded)
		{
			double sum[3] = {0, 0, 0};
			for (std::size_t i = 0; i < texels.size(); i += 4)
				for (int k = 0; k < 3; ++k)
					sum[k] += texels[i + std::size_t(k)];
			const double count = double(w) * double(h);
			for (int k = 0; k < 3; ++k)
				out[k] = float(sum[k] / count);
			return true;
		}
		offset += layout.LevelSize(level);
	}
	return false;
}
