// The material sampler: how a material blends its layers at many points, found by rendering one texel per request
// with the material's blend-sampling mode and reading the texels back as four weights each.
//
// Rendering needs a render device, the material system, the scene system and the mod-tools service; this program has
// no GPU and no mod-tools service, so SampleMaterial answers false at once and callers keep their own values. The
// layout of the work (target size, batches, the quad of each request, texel to weights) is computed here all the same.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// One request, uploaded as it is.
struct MaterialSamplerRequest_t
{
	Vector2D m_vTexCoord;
	uint8 m_Reserved0[8] = {};
	float m_flBlend[4] = {}; // the four input blend values
	uint8 m_Reserved1[56] = {};
};
static_assert(sizeof(MaterialSamplerRequest_t) == 88, "request record layout");

// Requests drawn in one pass.
struct MaterialSamplerBatch_t
{
	int32 m_nFirst = 0;
	int32 m_nCount = 0;
};

constexpr int32 kMaterialSamplerMaxBatch = 0x100000;

// The side of the square target for count texels: the smallest power of two not below ceil(sqrt(count)), at least 16.
int32 MaterialSamplerTargetSide(int32 count);
// Consecutive batches of at most kMaterialSamplerMaxBatch requests, in order; none for count 0.
void MaterialSamplerBatches(int32 count, CUtlVector<MaterialSamplerBatch_t>& out);
// The four corners (0, y, z) of request index's quad on a width x height target, in the order (y0, z0), (y0, z1),
// (y1, z0), (y1, z1); through the sampler's view they cover exactly the texel at row index / width, column
// index % width.
void MaterialSamplerQuadCorners(int32 index, int32 width, int32 height, Vector out[4]);
// The six indices of request index's two triangles.
void MaterialSamplerQuadIndices(int32 index, uint32 out[6]);
// A texel's colour as four weights: the common grey part of red, green and blue goes to the fourth weight.
Vector4D MaterialSamplerTexelWeights(uint8 red, uint8 green, uint8 blue);

// Holds no target or buffers: without a render device none is ever made.
class CMaterialSampler
{
public:
	CMaterialSampler() = default;
	CMaterialSampler(const CMaterialSampler&) = delete;
	CMaterialSampler& operator=(const CMaterialSampler&) = delete;

	// Whether the rendering services are there, so that SampleMaterial can succeed: never here.
	bool CanRender() const { return false; }
	// True when it rendered (then one result per request); false, results untouched, when a rendering service is
	// missing: always here.
	bool SampleMaterial(ResourceHandle_t material, const CUtlVector<MaterialSamplerRequest_t>& requests,
		CUtlVector<Vector4D>* results);
	// Frees what sampling made (nothing here).
	void Release() {}
};
