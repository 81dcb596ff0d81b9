// Placing the models of each type on its share of the shuffled points. Each model's draws come from the surface
// seed plus the model's ordinal, and a rejected point consumes the same draws as an accepted one, so a change to
// one model's rules leaves the other models where they were.
#include <toolutils2/detailprops/surfacepoints.h>

#include <toolutils2/detailprops/detailproptype.h>

#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

float Clamp(float value, float lo, float hi)
{
	return std::min(std::max(value, lo), hi);
}

// Negative and not-a-number weights count 0.
float UsableWeight(float weight)
{
	return weight > 0.0f ? weight : 0.0f;
}

float LayerValue(const DetailPropSurfacePoint_t& point, int32 layer)
{
	return layer >= 0 && layer < 4 ? point.m_flLayers[layer] : 0.0f;
}

// The seed plus an ordinal, wrapping like the 32-bit sum it is.
int32 OffsetSeed(int32 seed, int32 ordinal)
{
	return int32(uint32(seed) + uint32(ordinal));
}

float DrawBetween(CUniformRandomStreamImpl& random, float lo, float hi)
{
	return lo < hi ? random.RandomFloat(lo, hi) : lo;
}
} // namespace

DetailPropPlacementRule_t DeriveDetailPropPlacementRule(int32 layer, const CDetailPropModel& model)
{
	DetailPropPlacementRule_t rule;
	rule.m_nLayer = layer;
	rule.m_flOrientFactor = Clamp(model.m_flOrientToSurface, 0.0f, 1.0f);
	const float maxSlope = Clamp(model.m_flMaxSurfaceSlope, 0.0f, 180.0f);
	const float minSlope = std::min(std::max(model.m_flMinSurfaceSlope, 0.0f), maxSlope);
	rule.m_flCosMaxSlope = std::cos(maxSlope * kDegreesToRadians);
	rule.m_flCosMinSlope = std::cos(minSlope * kDegreesToRadians);
	rule.m_flVerticalOffsetMin = std::min(model.m_flRandomVerticalOffsetMin, model.m_flRandomVerticalOffsetMax);
	rule.m_flVerticalOffsetMax = model.m_flRandomVerticalOffsetMax;
	for (int i = 0; i < 3; ++i)
	{
		rule.m_RotationMax[i] = Clamp(model.m_vRandomRotationMax[i], -360.0f, 360.0f);
		rule.m_RotationMin[i] = std::min(std::max(model.m_vRandomRotationMin[i], -360.0f), rule.m_RotationMax[i]);
	}
	rule.m_flScaleMax = std::max(0.001f, model.m_flRandomScaleMax);
	rule.m_flScaleMin = std::min(std::max(model.m_flRandomScaleMin, 0.001f), rule.m_flScaleMax);
	rule.m_flBlendWeightMinScale = std::max(0.001f, model.m_flBlendWeightMinScale);
	rule.m_flBlendWeightMin = Clamp(model.m_flBlendWeightMin, 0.0f, 1.0f);
	rule.m_flBlendWeightMax = std::min(std::max(model.m_flBlendWeightMax, rule.m_flBlendWeightMin), 1.0f);
	rule.m_flBlendWeightFullDensity =
		std::min(std::max(model.m_flBlendWeightFullDenstity, rule.m_flBlendWeightMin), rule.m_flBlendWeightMax);
	return rule;
}

int32 DetailPropModelPointCount(float weight, float weightSum, int32 typePoints, int32 used)
{
	const int32 remaining = std::max(0, typePoints - used);
	if (!(weightSum > 0.0f))
		return 0;
	const double share = double(UsableWeight(weight)) / double(weightSum) * double(typePoints);
	if (!(share >= 1.0))
		return 0;
	return share >= double(remaining) ? remaining : int32(share);
}

void ComputeDetailPropPlacementTransform(const DetailPropSurfacePoint_t& point, float orientFactor,
	float verticalOffset, const QAngle& angles, float scale, DetailPropInstance_t& out)
{
	Vector up = point.m_vNormal * orientFactor + Vector(0.0f, 0.0f, 1.0f) * (1.0f - orientFactor);
	NormalizeVectorInPlace(up);
	Vector xAxis, yAxis;
	if (std::fabs(up.y) > std::fabs(up.x))
	{
		yAxis = up.Cross(Vector(1.0f, 0.0f, 0.0f));
		NormalizeVectorInPlace(yAxis);
		xAxis = yAxis.Cross(up);
	}
	else
	{
		xAxis = Vector(0.0f, 1.0f, 0.0f).Cross(up);
		NormalizeVectorInPlace(xAxis);
		yAxis = up.Cross(xAxis);
	}
	const Vector origin = point.m_vPosition + up * verticalOffset;
	CTransform frame;
	TransformFromAxesAndOrigin(frame, xAxis, yAxis, up, origin);
	const CTransform local(Vector(0.0f, 0.0f, 0.0f), 1.0f, AnglesToQuaternion(angles));
	const CTransform placed = ComposeTransforms(frame, local);
	out.m_vOrigin = origin;
	out.m_flScale = scale;
	out.SetRotation(placed.m_orientation);
	out.m_nWord = 0xFFFFFFFFu;
}

void PlaceDetailProps(int32 seed, const DetailPropGeometryGroup_t& surface,
	const CUtlVector<DetailPropSurfacePoint_t>& points, const CUtlVector<int32>& typeCounts,
	CUtlVector<DetailPropModelPoints_t>& results)
{
	CUniformRandomStreamImpl random(seed);
	int32 typeOffset = 0;
	int32 ordinal = 0;
	for (int i = 0; i < surface.m_Types.Count(); ++i)
	{
		const CDetailPropType* type = surface.m_Types[i].m_pType;
		if (!type || type->m_Models.IsEmpty())
			continue;
		const int32 layer = surface.m_Types[i].m_nLayer;
		// The counts and the points come from one surface; anything they do not cover places nothing.
		const int32 typePoints =
			std::max(0, std::min(i < typeCounts.Count() ? typeCounts[i] : 0, points.Count() - typeOffset));
		float weightSum = 0.0f;
		for (const CDetailPropModel& model : type->m_Models)
			weightSum += UsableWeight(model.m_flWeight);

		int32 used = 0;
		for (const CDetailPropModel& model : type->m_Models)
		{
			const int32 count = DetailPropModelPointCount(model.m_flWeight, weightSum, typePoints, used);
			DetailPropModelPoints_t& result = results[results.AddToTail()];
			result.m_ModelName.Set(model.m_ModelName.GetName());
			result.m_MaterialGroup.Set(model.m_MaterialGroup.Get());
			result.m_flStartFadeSize = model.m_flStartFadeSize;
			result.m_flEndFadeSize = model.m_flEndFadeSize;
			result.m_bCastStaticShadows = model.m_bCastStaticShadows;
			result.m_Instances.EnsureCapacity(count);

			const DetailPropPlacementRule_t rule = DeriveDetailPropPlacementRule(layer, model);
			const bool testSlope = rule.m_flCosMaxSlope > -1.0f || rule.m_flCosMinSlope < 1.0f;
			random.SetSeed(OffsetSeed(seed, ordinal));
			for (int32 p = typeOffset + used; p < typeOffset + used + count; ++p)
			{
				const DetailPropSurfacePoint_t& point = points[p];
				const float offset = DrawBetween(random, rule.m_flVerticalOffsetMin, rule.m_flVerticalOffsetMax);
				QAngle angles;
				angles.z = DrawBetween(random, rule.m_RotationMin.z, rule.m_RotationMax.z);
				angles.y = DrawBetween(random, rule.m_RotationMin.y, rule.m_RotationMax.y);
				angles.x = DrawBetween(random, rule.m_RotationMin.x, rule.m_RotationMax.x);
				const float scale = DrawBetween(random, rule.m_flScaleMin, rule.m_flScaleMax);
				const float acceptance = random.RandomFloat(0.0f, 1.0f);

				const float weight = LayerValue(point, layer);
				const float blend = weight * point.m_flPlacementScalar;
				if (blend < rule.m_flBlendWeightMin || blend > rule.m_flBlendWeightMax)
					continue;
				const float density = Clamp((blend - rule.m_flBlendWeightMin) /
												(rule.m_flBlendWeightFullDensity - rule.m_flBlendWeightMin),
					0.0f, 1.0f);
				if (acceptance > density)
					continue;
				if (testSlope)
				{
					const float z = Clamp(point.m_vNormal.z, -1.0f, 1.0f);
					if (z < rule.m_flCosMaxSlope || z > rule.m_flCosMinSlope)
						continue;
				}
				DetailPropInstance_t& instance = result.m_Instances[result.m_Instances.AddToTail()];
				const float blendScale =
					(1.0f - rule.m_flBlendWeightMinScale) * weight + rule.m_flBlendWeightMinScale;
				ComputeDetailPropPlacementTransform(point, rule.m_flOrientFactor, offset, angles, blendScale * scale,
					instance);
			}
			used += count;
			++ordinal;
		}
		typeOffset += typeCounts.IsValidIndex(i) ? typeCounts[i] : 0;
	}
}
