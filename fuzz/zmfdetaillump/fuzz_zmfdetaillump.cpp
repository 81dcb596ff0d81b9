// Detail lumps through the reader and the grass painting: the first 24 bytes are two 2 × 2 bitmaps (type, then
// tint, RGB each, written as layered images), the rest is the lump. Every count and index is bounded by the lump,
// and what reaches the terrain builder fits the layers it asked for.
#include "../zmfscratch.h"

#include <bsptestsupport/detaillumpwriter.h>
#include <zmftozmap/detailgrassimporter.h>
#include <zmftozmap/grassterrain.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
const std::string& ZmfDetailLumpFolder()
{
	static const std::string s_Folder = FuzzScratchFolder("zmfdetaillump");
	return s_Folder;
}

void ZmfDetailLumpWrite(const std::string& path, const std::string& bytes)
{
	FuzzWriteFile(path, bytes.data(), bytes.size());
}

// Keeps the layer sizes it was given and checks every value written into them.
class CZmfDetailLumpBuilder final : public IGrassTerrainBuilder
{
public:
	bool CreateTerrain(CMapDoc*, const Vector& origin, const Vector& size) override
	{
		if (!std::isfinite(origin.x) || !std::isfinite(size.x) || !std::isfinite(size.y) || size.x <= 0 ||
			size.y <= 0)
			std::abort();
		return true;
	}
	// A height layer takes no painted values.
	bool AddWorldHeightLayer(const char* name, bool) override
	{
		m_Sizes[name] = -1;
		return true;
	}
	bool AddPaintableLayer(const char* name, int width, int height, int floats) override
	{
		m_Sizes[name] = width * height * floats;
		return true;
	}
	int AddGrass(const char*) override { return m_nGrass++; }
	bool ConnectGrassInput(int grass, const char*, const char* layer, const char*) override
	{
		if (grass < 0 || grass >= m_nGrass || !m_Sizes.count(layer))
			std::abort();
		return true;
	}
	bool SetLayerValues(const char* layer, const float* values, int count) override
	{
		if (!m_Sizes.count(layer) || m_Sizes[layer] != count)
			std::abort();
		for (int i = 0; i < count; ++i)
			if (!(values[i] >= 0.0f) || !std::isfinite(values[i]))
				std::abort();
		return true;
	}

private:
	std::map<std::string, int> m_Sizes;
	int m_nGrass = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 24 || size > (1 << 16))
		return 0;
	static const bool s_bReady = ZmfFuzzStartQuiet(QUARN_BIN_DIR);
	if (!s_bReady)
		std::abort();
	const std::string type = ZmfDetailLumpFolder() + "/type.psd";
	const std::string tint = ZmfDetailLumpFolder() + "/tint.psd";
	ZmfDetailLumpWrite(type, bsptest::BuildTinyLayeredImage(2, 2, std::vector<uint8>(data, data + 12)));
	ZmfDetailLumpWrite(tint, bsptest::BuildTinyLayeredImage(2, 2, std::vector<uint8>(data + 12, data + 24)));

	// An exact-size copy, so a read past the end is caught.
	const size_t length = size - 24;
	uint8_t* lump = static_cast<uint8_t*>(std::malloc(length ? length : 1));
	if (length)
		std::memcpy(lump, data + 24, length);
	CDetailGrassImporter importer(20480.0f, 256.0f);
	importer.SetBitmapPaths(type.c_str(), tint.c_str());
	const bool read = importer.ReadDetailLump(lump, int(length));
	std::free(lump);
	if (read != !importer.GetInstances().IsEmpty())
		std::abort();
	for (const DetailSpriteInstance_t& instance : importer.GetInstances())
	{
		if (!importer.GetSprites().IsValidIndex(instance.m_nEntry) || !std::isfinite(instance.m_Position.x))
			std::abort();
	}
	CZmfDetailLumpBuilder builder;
	ConvertDetailSpritesToTerrain(nullptr, importer, "materials/grass/fuzz", builder);
	return 0;
}
