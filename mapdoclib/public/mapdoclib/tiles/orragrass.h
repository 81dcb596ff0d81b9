// Grass sampling of one grid cell: 16 x 16 points, each with four grass densities, a tint, a skew and a brightness,
// from the cell's blend records, its path weights, the grass parameters of its material set and the circles of
// ground that entities keep bare.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CTileInstanceSet;
class CTileSetGrassParameters;

// Samples per cell (16 x 16), sample s = column + 16 row.
constexpr int kOrraGrassSamples = 256;

// A circle of bare ground, in world x/y (12 bytes).
struct OrraGrassExclusion_t
{
	float m_flX = 0.0f;
	float m_flY = 0.0f;
	float m_flRadiusSq = 0.0f;
};

// What one cell's sampling reads.
struct OrraGrassCellInput_t
{
	int m_nCell = 0;
	// The cell's 81 blend records in cell-local order, kOrraBlendRecordBytes each.
	const uint8* m_pRecords = nullptr;
	// One byte per blend record, or none (count 0).
	const uint8* m_pPathWeights = nullptr;
	int m_nPathWeightCount = 0;
	// How strongly a path washes out blend layers 1..3.
	float m_flPathLayerOpacity[3] = {1.0f, 1.0f, 1.0f};
	// The cell's material set blends by transition: layers 1 and 3 follow layer 2 and the transition byte.
	bool m_bTransition = false;
	// World x/y of the cell's centre.
	Vec2D<float> m_vCenter{0.0f, 0.0f};
	const CTileSetGrassParameters* m_pParams = nullptr;
	const CUtlVector<OrraGrassExclusion_t>* m_pExclusions = nullptr;
};

// The four per-sample arrays handed to the grass tile of the cell.
struct OrraGrassCellSamples_t
{
	CUtlVector<Vec4D<float>> m_Densities; // one density per grass type
	CUtlVector<Vector> m_Tints; // red, green, blue in 0..1
	CUtlVector<Vector> m_Skews; // skew x 0.5 + 0.5, skew y 0.5 + 0.5, brightness
};

// Weights of the four grass layers (base, blend layer 3, 2, 1) from the three blend layer opacities.
void ComputeOrraGrassLayerWeights(float opacity1, float opacity2, float opacity3, float weights[4]);
// Samples a cell; the same input always gives the same arrays (the random values depend on cell and sample only).
void SampleOrraCellGrass(const OrraGrassCellInput_t& input, OrraGrassCellSamples_t* out);

// Appends a circle for every entity the set placed (below each placed instance's target, through its instance path)
// whose "grass_exclusion_radius" is above 0.
void AddTileInstanceSetGrassExclusions(const CTileInstanceSet* set, CUtlVector<OrraGrassExclusion_t>* circles);
