// The sampler's work layout. One texel per request on a square power-of-two target, requests in row-major order,
// each drawn as a quad in the plane x = 0 of an orthographic view looking along +x (screen right is -y, up is +z).
#include <toolutils2/detailprops/materialsampler.h>

#include <algorithm>

int32 MaterialSamplerTargetSide(int32 count)
{
	// ceil(sqrt(count)) compared in integers: side * side >= count.
	int64 side = 16;
	while (side * side < int64(count))
		side *= 2;
	return int32(side);
}

void MaterialSamplerBatches(int32 count, CUtlVector<MaterialSamplerBatch_t>& out)
{
	out.RemoveAll();
	for (int32 first = 0; first < count; first += std::min(kMaterialSamplerMaxBatch, count - first))
		out.AddToTail(MaterialSamplerBatch_t{first, std::min(kMaterialSamplerMaxBatch, count - first)});
}

void MaterialSamplerQuadCorners(int32 index, int32 width, int32 height, Vector out[4])
{
	const int32 column = index % width;
	const int32 row = index / width;
	const float y0 = 1.0f - 2.0f * float(column) / float(width);
	const float y1 = 1.0f - 2.0f * float(column + 1) / float(width);
	const float z0 = 1.0f - 2.0f * float(row) / float(height);
	const float z1 = 1.0f - 2.0f * float(row + 1) / float(height);
	out[0] = Vector(0.0f, y0, z0);
	out[1] = Vector(0.0f, y0, z1);
	out[2] = Vector(0.0f, y1, z0);
	out[3] = Vector(0.0f, y1, z1);
}

void MaterialSamplerQuadIndices(int32 index, uint32 out[6])
{
	const uint32 first = uint32(index) * 4u;
	const uint32 indices[6] = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
	std::copy(indices, indices + 6, out);
}

Vector4D MaterialSamplerTexelWeights(uint8 red, uint8 green, uint8 blue)
{
	const int grey = std::min(int(red), std::min(int(green), int(blue)));
	return Vector4D(float(red - grey) / 255.0f, float(green - grey) / 255.0f, float(blue - grey) / 255.0f,
		float(grey) / 255.0f);
}

bool CMaterialSampler::SampleMaterial(ResourceHandle_t /*material*/,
	const CUtlVector<MaterialSamplerRequest_t>& /*requests*/, CUtlVector<Vector4D>* /*results*/)
{
	// No render device, material system binding or mod-tools service exists in this program.
	return false;
}
