// A paintable terrain layer whose stored attributes come from the bytes: the channel count, the two sizes (any int,
// present or not, of the right type or not) and "compressedValues" (a valid stream of fuzzed floats or raw bytes).
// The load must never allocate beyond the grid bound, must leave exactly the grid the sizes resolve to, and must
// decode only a stream of the exact length, reading values that are no number as 0. Two saves must write equal
// streams. Then arbitrary floats go through PositionToSampleIndex, SampleHeights, DisplacePositions and
// GetSurfaceTransforms, which must stay inside the grid.
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <plinth0/utlbinaryblock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
class CTerrainLayerFuzzBytes
{
public:
	CTerrainLayerFuzzBytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
	int32_t Int()
	{
		uint32_t bits = 0;
		for (int i = 0; i < 4; ++i)
			bits |= uint32_t(Byte()) << (8 * i);
		return int32_t(bits);
	}
	float Float()
	{
		const int32_t bits = Int();
		float value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}
	size_t Remaining() const { return m_nSize - m_nAt; }
	const uint8_t* Rest() const { return m_pData + m_nAt; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};

// Small sizes most of the time so that valid streams are common; any int otherwise.
int32_t PickSize(CTerrainLayerFuzzBytes& bytes)
{
	const uint8_t kind = bytes.Byte();
	return (kind & 3) ? int32_t(kind >> 2) - 4 : bytes.Int();
}

// What the load can allocate for these sizes at the most (a side below 1 counts as 1, beyond the bound as empty),
// so that grids the bound allows but a fuzzing process cannot hold are passed over.
constexpr int64_t kFuzzGridFloatBudget = int64_t(1) << 26;

int64_t GridFloatsAtMost(int32_t width, int32_t height, int32_t floats)
{
	const auto blocks = [](int32_t side) -> int64_t {
		if (side > kMaxTerrainGridCount)
			return 0;
		return ((std::max(side, 1) - 1) >> 6) + 1;
	};
	const int64_t perSample = std::clamp<int64_t>(floats, 1, kPaintableMaxFloatsPerSample);
	return blocks(width) * blocks(height) * kPaintableBlockCells * perSample;
}

std::vector<uint8_t> StoredStream(CMapTerrainLayerPaintable* layer)
{
	layer->PreSaveToFile();
	const CDmAttribute* stored = layer->CDmElement::FindAttribute("compressedValues");
	std::vector<uint8_t> out;
	if (stored)
	{
		const CUtlBinaryBlock& block = stored->GetValue<CUtlBinaryBlock>();
		const uint8_t* bytes = static_cast<const uint8_t*>(block.Get());
		out.assign(bytes, bytes + block.Length());
	}
	layer->PostSaveToFile();
	return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CFuzzDataModel model;
	static const bool s_bReady = [] {
		CMapNodeFactory::Initialize();
		return true;
	}();
	(void)s_bReady;
	CTerrainLayerFuzzBytes bytes(data, size);
	auto* layer = g_pDataModel->GetElement<CMapTerrainLayerPaintable>(
		g_pDataModel->CreateElement("CMapTerrainLayerPaintable", "fuzz", DMFILEID_INVALID));
	if (!layer)
		std::abort();

	TerrainTransform transform;
	transform.m_vScales = Vector(bytes.Float(), bytes.Float(), bytes.Float());
	layer->SetTerrainTransform(transform);

	const uint8_t flags = bytes.Byte();
	const int32_t floats = int32_t(bytes.Byte() % 20) - 2;
	const int32_t width = PickSize(bytes);
	const int32_t height = PickSize(bytes);
	if (GridFloatsAtMost(width, height, (flags & 1) ? floats : 1) > kFuzzGridFloatBudget)
		return 0; // a grid the bound allows, but more memory than a fuzzing process has
	if (flags & 1)
		layer->SetValue<int>("numFloatsPerSample", floats);
	if (flags & 2)
		layer->SetValue<int>("numSamplePointsX", width);
	else if (flags & 4)
		layer->SetValue<float>("numSamplePointsX", float(width)); // the wrong type reads as absent
	if (flags & 8)
		layer->SetValue<int>("numSamplePointsY", height);
	if (flags & 16)
	{
		if (flags & 32)
		{
			// A well-formed stream of fuzzed floats, of whatever length the bytes give.
			std::vector<float> values(std::min<size_t>(bytes.Remaining() / 4, 4096));
			for (float& v : values)
				v = bytes.Float();
			CUtlVector<uint8> packed;
			if (!values.empty() && CompressPaintableSampleStream(values.data(), int64(values.size()), &packed))
				layer->SetValue<CUtlBinaryBlock>("compressedValues", CUtlBinaryBlock(packed.Base(), packed.Count()));
		}
		else
		{
			const size_t length = std::min<size_t>(bytes.Remaining(), 1 << 16);
			layer->SetValue<CUtlBinaryBlock>("compressedValues", CUtlBinaryBlock(bytes.Rest(), int(length)));
		}
	}
	layer->PostLoadFromFile();

	// The grid is the clamped sizes, or empty beyond the bound; the blocks cover exactly that grid, or none when its
	// stored stream could not be held.
	const int w = layer->GetNumSamplePointsX();
	const int h = layer->GetNumSamplePointsY();
	if (w < 0 || h < 0 || w > kMaxTerrainGridCount || h > kMaxTerrainGridCount || (w == 0) != (h == 0))
		std::abort();
	const CPaintableBlockGrid& blocks = layer->GetBlocks();
	const int expectedBlocks =
		w > 0 && PaintableGridFits(w, h, layer->GetFloatsPerSample()) ? (((w - 1) >> 6) + 1) * (((h - 1) >> 6) + 1) : 0;
	if (blocks.GetBlockCount() != expectedBlocks)
		std::abort();
	for (const char* key : {"numFloatsPerSample", "numSamplePointsX", "numSamplePointsY", "compressedValues"})
		if (layer->CDmElement::FindAttribute(key))
			std::abort();

	// Small grids only from here: saving a 16,384-square grid per input would be too slow to fuzz.
	if (int64(w) * h <= 256 * 256)
	{
		// Whatever the stream held, every loaded value is a finite number.
		CUtlVector<float> loaded;
		layer->GetAllSampleValues(&loaded);
		for (float v : loaded)
			if (!std::isfinite(v))
				std::abort();
		const std::vector<uint8_t> first = StoredStream(layer);
		if (StoredStream(layer) != first)
			std::abort();
	}

	const int count = 4;
	Vec2D<float> points[count];
	Vec3D<float> positions[count];
	for (int i = 0; i < count; ++i)
	{
		points[i] = Vec2D<float>(bytes.Float(), bytes.Float());
		positions[i] = Vec3D<float>(points[i].x, points[i].y, bytes.Float());
		const int index = layer->PositionToSampleIndex(points[i]);
		if (index < -1 || index >= layer->GetSampleCount() || (index == -1) != (layer->GetSampleCount() == 0))
			std::abort();
	}
	float heights[count + 1];
	heights[count] = 12345.0f;
	layer->SampleHeights(points, count, heights, count);
	if (heights[count] != 12345.0f)
		std::abort();
	layer->DisplacePositions(positions, count);
	float frames[12 * count];
	layer->GetSurfaceTransforms(positions, count, frames);

	g_pDataModel->DestroyElement(layer->GetHandle());
	return 0;
}
