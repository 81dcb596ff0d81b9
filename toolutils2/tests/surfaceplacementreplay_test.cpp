// A whole surface placed by ComputeDetailPropsForSurface against a plain, single-threaded replay of the placement's
// stages, without any of its shortcuts: the areas and counts, the sorted positions and their triangles, the shuffle,
// the point jobs' own streams, then each model's draws, tests and transform. Several types (one without models),
// models of different weights, open and closed ranges, slope and blend windows and triangles that lean, so that
// every stage's order of draws and every rule is held to the plain one, instance by instance.
#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <mathlib/vectorbasis.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace surfacereplaytest
{
// One placement point as the point jobs leave it: the face normal of its triangle, and the layer
// values and scalar blended from that triangle's three corners.
struct ReplayPoint_t
{
	Vector m_vPosition;
	Vector m_vNormal;
	float m_flLayers[4];
	float m_flScalar;
};

// What one kept point turns into. Instances are stored in point order, so the test can compare
// them index by index.
struct ReplayInstance_t
{
	Vector m_vOrigin;
	float m_flScale;
	Quaternion m_Rotation;
};

// When lo is above hi, hi wins. A NaN in v comes through unchanged, which the acceptance test in
// ReplayPlacement relies on.
float ReplayClamp(float v, float lo, float hi)
{
	return std::min(std::max(v, lo), hi);
}

// Draws from the caller's stream in a fixed order: one float per point plus one more, the
// shuffle's integers, then one seed per job. typeCounts gets one entry per surface type, also when
// no point is made.
std::vector<ReplayPoint_t> ReplayPoints(CUniformRandomStreamImpl& random, const DetailPropGeometryGroup_t& surface,
                                        std::vector<int32>& typeCounts)
{
	const int32 triangles = surface.m_Positions.Count() / 3;
	std::vector<float> cumulative(triangles);
	std::vector<Vector> normals(triangles);
	float total = 0.0f;
	for (int32 t = 0; t < triangles; ++t)
	{
		const Vector& a = surface.m_Positions[3 * t];
		const Vector cross = (surface.m_Positions[3 * t + 1] - a).Cross(surface.m_Positions[3 * t + 2] - a);
		total += 0.5f * cross.Length();
		cumulative[t] = total;
		// The division needs every triangle to have some area.
		normals[t] = cross * (1.0f / cross.Length());
	}
	int32 count = 0;
	for (const DetailPropTypeLayer_t& entry : surface.m_Types)
	{
		// Each type is cut to a whole number on its own, so fractions are not pooled: an area of
		// 360 at density 1.3 gives 2.5 * 1.3 = 3.25, so 3 points.
		typeCounts.push_back(int32((total / 144.0f) * entry.m_pType->m_flDensity));
		count += typeCounts.back();
	}
	std::vector<ReplayPoint_t> points;
	if (count <= 0)
		return points;

	std::vector<float> sorted(count);
	// The tiny start keeps the sum above zero, so it can be divided by even if every draw is 0.
	float accumulator = 1.1920929e-07f;
	// Running sums of draws that are never negative are already in order, so no sort is needed.
	// Draws 0.5, 0.25, 0.25 and a closing 1.0 add up to 2; on an area of 100 the scale is 50 and
	// the positions are 25, 37.5 and 50.
	for (int32 j = 0; j < count; ++j)
		sorted[j] = accumulator += random.RandomFloat(0.0f, 1.0f);
	// This extra draw is the gap behind the last point; without it the last point would always lie
	// at the very end of the area.
	accumulator += random.RandomFloat(0.0f, 1.0f);
	const float scale = total / accumulator;
	std::vector<int32> triangleOf(count);
	int32 k = 0;
	for (int32 j = 0; j < count; ++j)
	{
		// Positions only grow, so k never has to go back. With cumulative areas 30 and 60,
		// position 30 stays on triangle 0 and 37.5 moves to triangle 1. The bound on k keeps
		// rounding from running past the last triangle.
		while (k < triangles - 1 && sorted[j] * scale > cumulative[k])
			++k;
		triangleOf[j] = k;
	}
	// Types and models take consecutive runs of points, so without the shuffle the first type
	// would sit on the first triangles only. A draw is made even when the element stays where it
	// is.
	for (int32 m = 0; m + 1 < count; ++m)
	{
		const int32 r = random.RandomInt(m, count - 1);
		if (r != m)
			std::swap(triangleOf[m], triangleOf[r]);
	}

	points.resize(count);
	// One job per ten thousand points started, 128 at most: 10000 points make one job and 10001
	// make two. With 12345 points, two jobs of up to 6173 cover 0 to 6172 and 6173 to 12344.
	const int32 jobs = count <= 1270000 ? (count + 9999) / 10000 : 128;
	const int32 perJob = (count + jobs - 1) / jobs;
	for (int32 job = 0; job < jobs; ++job)
	{
		// Seeds are taken in job order from the main stream. After that a job depends on its seed
		// alone, so jobs may run in any order with the same result.
		CUniformRandomStreamImpl stream(random.RandomInt(0, 2147483646));
		for (int32 i = job * perJob; i < std::min(count, (job + 1) * perJob); ++i)
		{
			float b[3];
			b[0] = stream.RandomFloat(0.0f, 1.0f);
			b[1] = stream.RandomFloat(0.0f, 1.0f);
			// Folds the half of the unit square outside the triangle back into it: 0.75 and 0.5
			// become 0.25 and 0.5, which leaves 0.25 for the third corner.
			if (b[0] + b[1] > 1.0f)
			{
				b[0] = 1.0f - b[0];
				b[1] = 1.0f - b[1];
			}
			b[2] = 1.0f - b[0] - b[1];
			const int32 t = triangleOf[i];
			ReplayPoint_t& point = points[i];
			point.m_vPosition = surface.m_Positions[3 * t] * b[0] + surface.m_Positions[3 * t + 1] * b[1] +
			                    surface.m_Positions[3 * t + 2] * b[2];
			point.m_vNormal = normals[t];
			point.m_flScalar = 0.0f;
			for (int layer = 0; layer < 4; ++layer)
				point.m_flLayers[layer] = 0.0f;
			for (int c = 0; c < 3; ++c)
			{
				const DetailPropCornerAttributes_t& a = surface.m_CornerAttributes[3 * t + c];
				for (int layer = 0; layer < 4; ++layer)
					point.m_flLayers[layer] += a.m_flLayers[layer] * b[c];
				point.m_flScalar += a.m_flPlacementScalar * b[c];
			}
		}
	}
	return points;
}

// The transform of the frame (X, Y, up) times the rotation of the angles, as matrices.
Quaternion ReplayRotation(const Vector& normal, float orient, const QAngle& angles, Vector& up)
{
	// An orient of 1 follows the surface normal and 0 stays with world up, whatever the slope.
	up = normal * orient + Vector(0.0f, 0.0f, 1.0f) * (1.0f - orient);
	up = up * (1.0f / up.Length());
	Vector x, y;
	// The helper axis is the one up leans towards less, so the cross product cannot vanish. For up
	// = (0, 0, 1) the second branch gives x = (1, 0, 0) and y = (0, 1, 0), a frame that turns
	// nothing.
	if (std::fabs(up.y) > std::fabs(up.x))
	{
		y = up.Cross(Vector(1.0f, 0.0f, 0.0f));
		y = y * (1.0f / y.Length());
		x = y.Cross(up);
	}
	else
	{
		x = Vector(0.0f, 1.0f, 0.0f).Cross(up);
		x = x * (1.0f / x.Length());
		y = up.Cross(x);
	}
	matrix3x4_t frame, turn, both;
	MatrixFromAxesAndOrigin(Vector(0.0f, 0.0f, 0.0f), x, y, up, frame);
	AnglesToMatrix(angles, turn);
	ConcatMatrices3x4(frame, turn, both);
	return Matrix3x4ToQuaternion(both);
}

// Gives one list per model, in type and then model order. c is where the current type's points
// start; ordinal numbers the models across the whole surface.
std::vector<std::vector<ReplayInstance_t>> ReplayPlacement(int32 seed, const DetailPropGeometryGroup_t& surface)
{
	CUniformRandomStreamImpl random(seed);
	std::vector<int32> typeCounts;
	const std::vector<ReplayPoint_t> points = ReplayPoints(random, surface, typeCounts);
	std::vector<std::vector<ReplayInstance_t>> results;
	int32 c = 0, ordinal = 0;
	for (int i = 0; i < surface.m_Types.Count(); ++i)
	{
		const CDetailPropType& type = *surface.m_Types[i].m_pType;
		const int32 layer = surface.m_Types[i].m_nLayer;
		const int32 n = typeCounts[i];
		// Leaves before c moves on, so the next type starts at the same point. With counts 100, 5
		// and 10 and no models in the second type, the third reads points 100 to 109, and the last
		// five go unused.
		if (type.m_Models.IsEmpty())
			continue;
		float weightSum = 0.0f;
		for (const CDetailPropModel& model : type.m_Models)
			weightSum += model.m_flWeight;
		int32 o = 0;
		for (const CDetailPropModel& model : type.m_Models)
		{
			// Shares are cut to whole numbers: weights 1 and 3 over 10 points give 2 and 7, and
			// one point stays unused. The limit n - o keeps rounding from reaching into the next
			// type's points.
			const int32 m = std::min(int32(model.m_flWeight / weightSum * float(n)), n - o);
			std::vector<ReplayInstance_t>& placed = results.emplace_back();
			const float orient = ReplayClamp(model.m_flOrientToSurface, 0.0f, 1.0f);
			const float maxSlope = ReplayClamp(model.m_flMaxSurfaceSlope, 0.0f, 180.0f);
			// The maximum is settled first and caps the minimum, so a reversed window shrinks to
			// its upper end: 50 to 40 becomes 40 to 40. The offset, rotation and scale ranges
			// below follow the same rule.
			const float minSlope = std::min(std::max(model.m_flMinSurfaceSlope, 0.0f), maxSlope);
			const float cosMax = std::cos(maxSlope * 0.017453292f);
			const float cosMin = std::cos(minSlope * 0.017453292f);
			const float offsetMin = std::min(model.m_flRandomVerticalOffsetMin, model.m_flRandomVerticalOffsetMax);
			const float offsetMax = model.m_flRandomVerticalOffsetMax;
			float rotMin[3], rotMax[3];
			for (int a = 0; a < 3; ++a)
			{
				rotMax[a] = ReplayClamp(model.m_vRandomRotationMax[a], -360.0f, 360.0f);
				rotMin[a] = std::min(std::max(model.m_vRandomRotationMin[a], -360.0f), rotMax[a]);
			}
			const float scaleMax = std::max(0.001f, model.m_flRandomScaleMax);
			const float scaleMin = std::min(std::max(model.m_flRandomScaleMin, 0.001f), scaleMax);
			const float minScale = std::max(0.001f, model.m_flBlendWeightMinScale);
			const float blendMin = ReplayClamp(model.m_flBlendWeightMin, 0.0f, 1.0f);
			const float blendMax = std::min(std::max(model.m_flBlendWeightMax, blendMin), 1.0f);
			// Keeps blendMin <= full <= blendMax, so the acceptance ramp never has a negative
			// width.
			const float full = std::min(std::max(model.m_flBlendWeightFullDenstity, blendMin), blendMax);

			// Every model starts its own stream, so its draws do not depend on how many points
			// earlier models had. With seed 77 the models use 77, 78, 79 and so on.
			random.SetSeed(seed + ordinal);
			// A closed range takes nothing from the stream, so whether a range is open shifts all
			// the draws after it.
			auto draw = [&random](float lo, float hi) { return lo < hi ? random.RandomFloat(lo, hi) : lo; };
			for (int32 p = c + o; p < c + o + m; ++p)
			{
				// All draws come before the first test, so a rejected point uses up as much of the
				// stream as a kept one. The order, with the angles from index 2 down to 0, is part
				// of the result.
				const float offset = draw(offsetMin, offsetMax);
				QAngle angles;
				angles[2] = draw(rotMin[2], rotMax[2]);
				angles[1] = draw(rotMin[1], rotMax[1]);
				angles[0] = draw(rotMin[0], rotMax[0]);
				const float drawnScale = draw(scaleMin, scaleMax);
				const float acceptance = random.RandomFloat(0.0f, 1.0f);
				const ReplayPoint_t& point = points[p];
				const float w = point.m_flLayers[layer];
				// The scalar thins the points out through r, while the instance's scale below uses
				// the plain layer weight w.
				const float r = w * point.m_flScalar;
				if (r < blendMin || r > blendMax)
					continue;
				// The chance to stay rises in a line from blendMin to full: with 0.1 and 0.5, r =
				// 0.3 is kept half the time. If the two are equal, an r above them divides to
				// infinity and is kept; r exactly on them gives NaN, the comparison is false and
				// the point is kept too.
				if (acceptance > ReplayClamp((r - blendMin) / (full - blendMin), 0.0f, 1.0f))
					continue;
				if (cosMax > -1.0f || cosMin < 1.0f)
				{
					const float z = ReplayClamp(point.m_vNormal.z, -1.0f, 1.0f);
					// The cosine falls as the slope grows, so the largest slope gives the lower
					// bound: 10 to 40 degrees keeps z between about 0.766 and 0.985.
					if (z < cosMax || z > cosMin)
						continue;
				}
				Vector up;
				const Quaternion rotation = ReplayRotation(point.m_vNormal, orient, angles, up);
				// The offset runs along the leaning up, not world z. Scale goes from minScale at w
				// = 0 to 1 at w = 1, times the drawn scale: minScale 0.3, w = 0.5 and a draw of
				// 1.2 give 0.65 * 1.2 = 0.78.
				placed.push_back(ReplayInstance_t{point.m_vPosition + up * offset,
				                                  ((1.0f - minScale) * w + minScale) * drawnScale, rotation});
			}
			o += m;
			++ordinal;
		}
		c += n;
	}
	return results;
}

// A bumpy strip of triangles whose normals lean by different amounts, with layer values that vary over it.
void AddReplayStrip(DetailPropGeometryGroup_t& surface)
{
	for (int cell = 0; cell < 12; ++cell)
	{
		const float x0 = 40.0f * float(cell), x1 = x0 + 40.0f;
		const float h0 = (cell % 3) * 14.0f, h1 = ((cell + 1) % 3) * 14.0f;
		// On odd cells one far corner is raised by 25, so the cell's two triangles lean
		// differently.
		const Vector p[4] = {Vector(x0, 0, h0), Vector(x1, 0, h1), Vector(x1, 60, h1 + 25.0f * (cell % 2)),
		                     Vector(x0, 60, h0)};
		// Both triangles wind counter-clockwise seen from above, so their normals point upwards.
		for (int corner : {0, 1, 2, 0, 2, 3})
		{
			surface.m_Positions.AddToTail(p[corner]);
			DetailPropCornerAttributes_t a;
			a.m_flLayers[0] = float((cell + corner) % 5) / 4.0f;
			a.m_flLayers[1] = 1.0f - a.m_flLayers[0];
			a.m_flLayers[2] = float(corner) / 3.0f;
			a.m_flPlacementScalar = corner == 2 ? 0.5f : 1.0f;
			surface.m_CornerAttributes.AddToTail(a);
		}
	}
}
} // namespace surfacereplaytest

TEST(DetailPropSurfaceReplay, TheWholePlacementEqualsAPlainReplayOfItsStages)
{
	using namespace surfacereplaytest;
	DetailPropGeometryGroup_t surface;
	AddReplayStrip(surface);

	CDetailPropType grass;     // two models sharing its points 1 : 3, one with every range open
	grass.m_flDensity = 60.0f; // past ten thousand points: two point jobs with their own streams
	grass.m_Models.SetCount(2);
	grass.m_Models[0].m_flWeight = 1.0f;
	grass.m_Models[0].m_flOrientToSurface = 0.6f;
	grass.m_Models[0].m_flRandomVerticalOffsetMin = -2.0f;
	grass.m_Models[0].m_flRandomVerticalOffsetMax = 3.0f;
	grass.m_Models[0].m_vRandomRotationMin = QAngle(-10.0f, 0.0f, -5.0f);
	grass.m_Models[0].m_vRandomRotationMax = QAngle(10.0f, 360.0f, 5.0f);
	grass.m_Models[0].m_flRandomScaleMin = 0.5f;
	grass.m_Models[0].m_flRandomScaleMax = 1.5f;
	grass.m_Models[0].m_flBlendWeightMinScale = 0.3f;
	grass.m_Models[1].m_flWeight = 3.0f;
	grass.m_Models[1].m_flMaxSurfaceSlope = 25.0f;
	grass.m_Models[1].m_flBlendWeightMin = 0.1f;
	grass.m_Models[1].m_flBlendWeightMax = 0.9f;
	grass.m_Models[1].m_flBlendWeightFullDenstity = 0.5f;
	CDetailPropType bare; // takes its points but places nothing: the next type's points do not move
	bare.m_flDensity = 0.7f;
	CDetailPropType rocks; // slopes between 10 and 40 degrees only, turned about yaw between fixed ends
	rocks.m_flDensity = 1.3f;
	rocks.m_Models.SetCount(1);
	rocks.m_Models[0].m_flOrientToSurface = 0.0f;
	rocks.m_Models[0].m_flMinSurfaceSlope = 10.0f;
	rocks.m_Models[0].m_flMaxSurfaceSlope = 40.0f;
	rocks.m_Models[0].m_vRandomRotationMin = QAngle(0.0f, 30.0f, 0.0f);
	rocks.m_Models[0].m_vRandomRotationMax = QAngle(0.0f, 120.0f, 0.0f);
	rocks.m_Models[0].m_flBlendWeightMin = 0.0f;
	rocks.m_Models[0].m_flBlendWeightFullDenstity = 0.2f;
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&grass, 0, "grass"});
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&bare, 2, "bare"});
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&rocks, 1, "rocks"});

	for (const int32 seed : {1, 77, -5})
	{
		SCOPED_TRACE(seed);
		const std::vector<std::vector<ReplayInstance_t>> expected = ReplayPlacement(seed, surface);
		CUtlVector<DetailPropModelPoints_t> results;
		ComputeDetailPropsForSurface(seed, nullptr, nullptr, surface, results);
		// Stops here on a mismatch, because expected is indexed by the same r below.
		ASSERT_EQ(results.Count(), int(expected.size()));
		int placed = 0;
		for (int r = 0; r < results.Count(); ++r)
		{
			SCOPED_TRACE(r);
			const CUtlVector<DetailPropInstance_t>& got = results[r].m_Instances;
			// One point kept by only one side would shift every later pair, so differing counts
			// end the comparison.
			ASSERT_EQ(got.Count(), int(expected[r].size()));
			placed += got.Count();
			for (int i = 0; i < got.Count(); ++i)
			{
				const ReplayInstance_t& want = expected[r][i];
				EXPECT_NEAR(got[i].m_vOrigin.x, want.m_vOrigin.x, 1e-3f);
				EXPECT_NEAR(got[i].m_vOrigin.y, want.m_vOrigin.y, 1e-3f);
				EXPECT_NEAR(got[i].m_vOrigin.z, want.m_vOrigin.z, 1e-3f);
				EXPECT_NEAR(got[i].m_flScale, want.m_flScale, 1e-5f);
				// q and -q are the same rotation.
				EXPECT_NEAR(std::fabs(QuaternionDot(got[i].GetRotation(), want.m_Rotation)), 1.0f, 1e-4f);
				EXPECT_EQ(got[i].m_nWord, 0xFFFFFFFFu);
			}
		}
		EXPECT_GT(placed, 2000); // the rules keep a good share, so the comparison covers many instances
	}
}
