// Grass sampling of one cell of the Orra tile grid.
#include <mapdoclib/tiles/orragrass.h>

#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <plinth0/uniformrandomstream.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kOrraGrassDegreesToRadians = 0.017453292f;
// Sampling assumes cells of 256 units: points 16 units apart, the first 8 units inside the cell's corner.
constexpr float kOrraGrassSampleSpacing = 16.0f;
constexpr float kOrraGrassFirstSampleOffset = -120.0f;
// How far a skewed blade reaches towards an exclusion circle.
constexpr float kOrraGrassSkewReach = 32.0f;

// A layer's weight as the sampling counts it. Grass records come from tile-set maps: a weight that is no finite
// number weighs nothing, as a weight of 0 does, where infinity times a layer weight of 0 made a density of no number
// that the grass tile saved with the map.
float UsableGrassWeight(float weight)
{
	return std::isfinite(weight) && weight > 0.0f ? weight : 0.0f;
}

float OrraGrassSmooth(float x)
{
	return std::max(0.0f, (3.0f - 2.0f * x) * x * x);
}

// The three blend-layer opacities of one sample, before weighting.
void SampleOrraGrassOpacities(const OrraGrassCellInput_t& input, const OrraCellSampleCorners_t& corners,
	float opacity[3])
{
	const uint8* records = input.m_pRecords;
	float layers[3][4];
	float path[4];
	for (int k = 0; k < 4; ++k)
	{
		const int corner = corners.m_nCorner[k];
		const uint8* record = records + corner * kOrraBlendRecordBytes;
		// Opacities count only where layer 1 or layer 2 is painted.
		const bool painted = (record[ORRA_BLEND_FLAGS] & 3) != 0;
		for (int layer = 0; layer < 3; ++layer)
			layers[layer][k] = painted ? float(record[ORRA_BLEND_LAYER1 + layer]) : 0.0f;
		// A weight list shorter than the records reads as no path beyond its end.
		const uint8 weight = corner < input.m_nPathWeightCount ? input.m_pPathWeights[corner] : 0;
		path[k] = float(std::min(record[ORRA_BLEND_PATH_LIMIT], weight));
	}
	const float pathWeight = input.m_nPathWeightCount > 0 ? OrraBilerp(corners, path) / 255.0f : 0.0f;
	for (int layer = 0; layer < 3; ++layer)
	{
		opacity[layer] = OrraBilerp(corners, layers[layer]) / 255.0f *
			(1.0f - std::min(1.0f, pathWeight * input.m_flPathLayerOpacity[layer]));
	}
	if (input.m_bTransition)
	{
		const float transition = OrraBilerpRecordByte(records, corners, ORRA_BLEND_TRANSITION) / 255.0f;
		opacity[0] = opacity[1] * transition;
		opacity[2] = (1.0f - opacity[1]) * transition;
	}
}
} // namespace

void ComputeOrraGrassLayerWeights(float opacity1, float opacity2, float opacity3, float weights[4])
{
	weights[3] = OrraGrassSmooth(opacity1);
	float rest = 1.0f - weights[3];
	weights[2] = std::clamp(OrraGrassSmooth(opacity2), 0.0f, std::max(rest, 0.0f));
	rest -= weights[2];
	weights[1] = std::clamp(OrraGrassSmooth(opacity3), 0.0f, std::max(rest, 0.0f));
	rest -= weights[1];
	weights[0] = rest;
}

void SampleOrraCellGrass(const OrraGrassCellInput_t& input, OrraGrassCellSamples_t* out)
{
	out->m_Densities.SetCount(kOrraGrassSamples);
	out->m_Tints.SetCount(kOrraGrassSamples);
	out->m_Skews.SetCount(kOrraGrassSamples);
	CUniformRandomStreamImpl stream;
	for (int r = 0; r < 16; ++r)
	{
		for (int c = 0; c < 16; ++c)
		{
			const OrraCellSampleCorners_t corners = GetOrraCellSampleCorners(c, r);
			float opacity[3];
			SampleOrraGrassOpacities(input, corners, opacity);
			float weights[4];
			ComputeOrraGrassLayerWeights(opacity[0], opacity[1], opacity[2], weights);

			const int seed = input.m_nCell * 256 + c * 16 + r;
			stream.SetSeed(16 * seed);
			const float brightness = stream.RandomFloat(0.7f, 1.0f);

			float density[4] = {0.0f, 0.0f, 0.0f, 0.0f};
			float total = 0.0f;
			float skewX = 0.0f;
			float skewY = 0.0f;
			for (int k = 0; k < 4 && input.m_pParams; ++k)
			{
				for (int l = 0; l < 4; ++l)
				{
					const CPerLayerGrassData* data = input.m_pParams->GetLayerData(k, l);
					const float w = weights[l];
					const float weight = data ? UsableGrassWeight(data->GetWeight()) : 0.0f;
					// Written as the range that must hold, so that a bound of no number holds nowhere.
					if (!data || !data->IsEnabled() || weight <= 0.0f ||
						!(data->GetBlendMin() <= w && w <= data->GetBlendMax()))
						continue;
					const float d = weight * w;
					density[k] += d;
					total += d;
					stream.SetSeed((seed * 4 + k) * 4 + l);
					const float angle = (stream.RandomFloat(-1.0f, 1.0f) * data->GetSkewVariance() +
											data->GetSkewAngle()) *
						kOrraGrassDegreesToRadians;
					skewX += std::cos(angle) * d * data->GetSkewStrength();
					skewY += std::sin(angle) * d * data->GetSkewStrength();
				}
			}
			if (total > 0.0f)
			{
				skewX /= total;
				skewY /= total;
			}
			// A skew of no finite number (skew records that are none, or weights whose sum overflows) leans nowhere.
			if (!std::isfinite(skewX) || !std::isfinite(skewY))
				skewX = skewY = 0.0f;

			const float grass = OrraBilerpRecordByte(input.m_pRecords, corners, ORRA_BLEND_GRASS_OPACITY) / 255.0f;
			for (float& d : density)
				d = std::min(d, 1.0f) * grass;

			const float x = input.m_vCenter.x + kOrraGrassFirstSampleOffset + kOrraGrassSampleSpacing * float(c);
			const float y = input.m_vCenter.y + kOrraGrassFirstSampleOffset + kOrraGrassSampleSpacing * float(r);
			if (input.m_pExclusions)
			{
				const float reachX = x + kOrraGrassSkewReach * skewX;
				const float reachY = y + kOrraGrassSkewReach * skewY;
				for (const OrraGrassExclusion_t& circle : *input.m_pExclusions)
				{
					const float dx = circle.m_flX - reachX;
					const float dy = circle.m_flY - reachY;
					if (dx * dx + dy * dy < circle.m_flRadiusSq)
					{
						density[0] = density[1] = density[2] = density[3] = 0.0f;
						break;
					}
				}
			}

			const int s = c + 16 * r;
			out->m_Densities[s] = Vec4D<float>(density[0], density[1], density[2], density[3]);
			out->m_Tints[s] = Vector(OrraBilerpRecordByte(input.m_pRecords, corners, ORRA_BLEND_TINT_R) / 255.0f,
				OrraBilerpRecordByte(input.m_pRecords, corners, ORRA_BLEND_TINT_G) / 255.0f,
				OrraBilerpRecordByte(input.m_pRecords, corners, ORRA_BLEND_TINT_B) / 255.0f);
			out->m_Skews[s] = Vector(skewX * 0.5f + 0.5f, skewY * 0.5f + 0.5f, brightness);
		}
	}
}
