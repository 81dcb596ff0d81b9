// Placing the models of each type on its points: quotas by weight, the blend, density and slope rules, the random
// ranges, and the transform of a placed prop.
#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <mathlib/quaternion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Points at x = 0, 1, 2, ... with one normal and layer value, scalar 1.
CUtlVector<DetailPropSurfacePoint_t> Points(int32 count, const Vector& normal = Vector(0, 0, 1), float layer = 1.0f)
{
	CUtlVector<DetailPropSurfacePoint_t> points;
	points.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		// The x coordinate is the point's index, so a test can tell from an instance's origin
		// which point it was placed on.
		points[i].m_vPosition = Vector(float(i), 0.0f, 0.0f);
		points[i].m_vNormal = normal;
		// Only layer 0 is written. The blend test's case for layer 1 relies on the other layers
		// holding 0.
		points[i].m_flLayers[0] = layer;
		points[i].m_flPlacementScalar = 1.0f;
	}
	return points;
}

// A model that is placed on every point of layer value 1 and draws nothing but its acceptance value.
CDetailPropModel AlwaysPlaced(float weight = 1.0f)
{
	CDetailPropModel model;
	model.m_flWeight = weight;
	// Minimum and full density both at 0 leave no ramp, so a layer value of 1 gives full density
	// and any acceptance draw passes.
	model.m_flBlendWeightMin = 0.0f;
	model.m_flBlendWeightFullDenstity = 0.0f;
	// A maximum of 0 closes the rotation range, so no angle is drawn. Tests that replay the random
	// stream count on this: each point then takes one value, the acceptance draw.
	model.m_vRandomRotationMax = QAngle(0, 0, 0);
	return model;
}

// Runs PlaceDetailProps for a single type that owns all the points. The surface holds a pointer to
// the caller's type, which therefore has to live through the call.
CUtlVector<DetailPropModelPoints_t> Place(const CDetailPropType& type, const CUtlVector<DetailPropSurfacePoint_t>& points,
	int32 layer = 0, int32 seed = 7)
{
	DetailPropGeometryGroup_t surface;
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, layer, "grass"});
	// Counts run parallel to the surface's types: entry i says how many consecutive points of the
	// shared list belong to type i.
	CUtlVector<int32> counts;
	counts.AddToTail(points.Count());
	CUtlVector<DetailPropModelPoints_t> results;
	PlaceDetailProps(seed, surface, points, counts, results);
	return results;
}

// Joins the instance counts in result order, as in "2 7", so one string comparison checks both the
// number of results and each count.
std::string InstanceCounts(const CUtlVector<DetailPropModelPoints_t>& results)
{
	std::string text;
	for (const DetailPropModelPoints_t& r : results)
		text += (text.empty() ? "" : " ") + std::to_string(r.m_Instances.Count());
	return text;
}
} // namespace

TEST(DetailPropPlacement, ModelsShareTheirTypesPointsByWeight)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<float> m_Weights;
		int32 m_nPoints;
		const char* m_pszCounts;
	};
	const float nan = std::nanf("");
	const float inf = INFINITY;
	// A model's quota is its weight over the weight sum, times the points, cut to a whole number:
	// 1/4 and 3/4 of 10 are 2.5 and 7.5, giving 2 and 7. An infinite sum, reached also by 1e38 +
	// 1e38 + 3e38 in single precision, leaves every quota 0. The stored 0.7f is just below 0.7, so
	// its product with 10 reaches 7 only by single-precision rounding; in double precision it
	// would be cut to 6.
	const Case_t cases[] = {
		{"weights 1 and 3 of 10: the tenth point is not used", {1, 3}, 10, "2 7"},
		{"one model takes all", {5}, 10, "10"},
		{"a negative weight counts 0", {-1, 2}, 10, "0 10"},
		{"a weight sum that is not positive gives every model 0", {-1, -1}, 10, "0 0"},
		{"zero weights", {0, 0}, 10, "0 0"},
		{"not a number counts 0", {nan, 1}, 10, "0 10"},
		{"an infinite weight", {inf, 1}, 10, "0 0"},
		{"weights whose sum rounds up", {1e38f, 1e38f, 3e38f}, 10, "0 0 0"},
		{"large finite weights", {3e37f, 1e38f}, 10, "2 7"},
		{"weights that are not whole numbers share as single-precision quotients", {0.7f, 0.3f}, 10, "7 3"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDetailPropType type;
		for (float w : c.m_Weights)
			type.m_Models.AddToTail(AlwaysPlaced(w));
		const CUtlVector<DetailPropModelPoints_t> results = Place(type, Points(c.m_nPoints));
		EXPECT_EQ(InstanceCounts(results), c.m_pszCounts);
		// Every placed point is one of the type's, each used once.
		std::vector<int> used(size_t(c.m_nPoints), 0);
		for (const DetailPropModelPoints_t& r : results)
			for (const DetailPropInstance_t& instance : r.m_Instances)
			{
				// Exact, because these models have no offset along x and small whole numbers
				// convert to float without loss.
				const int index = int(instance.m_vOrigin.x);
				ASSERT_GE(index, 0);
				ASSERT_LT(index, c.m_nPoints);
				++used[size_t(index)];
			}
		// At most once rather than exactly once: cut quotas can leave points over, as the tenth
		// one with weights 1 and 3.
		for (int u : used)
			EXPECT_LE(u, 1);
	}
	// The arguments are the model's weight, the type's weight sum, the type's points and the
	// points already handed out. 3/4 of 10 is 7.5, cut to 7.
	EXPECT_EQ(DetailPropModelPointCount(3.0f, 4.0f, 10, 0), 7);
	EXPECT_EQ(DetailPropModelPointCount(3.0f, 4.0f, 10, 5), 5); // what remains
	// More points handed out than exist must give 0, not the negative remainder of -2.
	EXPECT_EQ(DetailPropModelPointCount(3.0f, 4.0f, 10, 12), 0);
	EXPECT_EQ(DetailPropModelPointCount(0.7f, 1.0f, 10, 0), 7);
}

TEST(DetailPropPlacement, ModelPointsFollowEachOtherAndTypesTheirCounts)
{
	CDetailPropType first, second, empty;
	first.m_Models.AddToTail(AlwaysPlaced(1));
	first.m_Models.AddToTail(AlwaysPlaced(1));
	second.m_Models.AddToTail(AlwaysPlaced(1));
	DetailPropGeometryGroup_t surface;
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&first, 0, "a"});
	// A type without models takes no model result and does not move the point offset on.
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&empty, 0, "b"});
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&second, 0, "c"});
	CUtlVector<int32> counts;
	// The first type owns points 0 to 3, shared 2 and 2 by its equally weighted models. The empty
	// type's 3 is passed over, so the last type starts at point 4 and takes 4 to 6; points 7 to 9
	// stay unused.
	counts.AddToTail(4);
	counts.AddToTail(3);
	counts.AddToTail(3);
	const CUtlVector<DetailPropSurfacePoint_t> points = Points(10);
	CUtlVector<DetailPropModelPoints_t> results;
	PlaceDetailProps(7, surface, points, counts, results);
	// One result per model, not per type: two from the first type, none from the empty one, one
	// from the last.
	ASSERT_EQ(results.Count(), 3);
	// Indices are joined without a separator, which stays unambiguous because ten points give
	// single digits only.
	auto xs = [](const DetailPropModelPoints_t& r) {
		std::string text;
		for (const DetailPropInstance_t& i : r.m_Instances)
			text += std::to_string(int(i.m_vOrigin.x));
		return text;
	};
	EXPECT_EQ(xs(results[0]), "01");
	EXPECT_EQ(xs(results[1]), "23");
	EXPECT_EQ(xs(results[2]), "456");
}

TEST(DetailPropPlacement, ModelResultsCarryTheEntrysDrawingValues)
{
	CDetailPropType type;
	CDetailPropModel model = AlwaysPlaced();
	model.m_ModelName.SetNameChecked("models/Grass.zmdl", ResourceTypeCodeFromExtension("zmdl"));
	model.m_MaterialGroup.Set("dry");
	// The two fade sizes differ, so swapping them on the way into the result would be noticed.
	model.m_flStartFadeSize = 0.5f;
	model.m_flEndFadeSize = 0.25f;
	model.m_bCastStaticShadows = true;
	type.m_Models.AddToTail(model);
	// A model whose path failed to load keeps its points; the manager decides what to draw.
	type.m_Models.AddToTail(AlwaysPlaced());
	const CUtlVector<DetailPropModelPoints_t> results = Place(type, Points(4));
	ASSERT_EQ(results.Count(), 2);
	// The name was set with a capital letter and is expected back in lower case.
	EXPECT_STREQ(results[0].m_ModelName.Get(), "models/grass.zmdl");
	EXPECT_STREQ(results[0].m_MaterialGroup.Get(), "dry");
	EXPECT_EQ(results[0].m_flStartFadeSize, 0.5f);
	EXPECT_EQ(results[0].m_flEndFadeSize, 0.25f);
	EXPECT_TRUE(results[0].m_bCastStaticShadows);
	EXPECT_EQ(results[0].m_Instances.Count(), 2);
	// The nameless model keeps its place in the results and its half of the four points, so
	// results still match the type's models by index.
	EXPECT_STREQ(results[1].m_ModelName.Get(), "");
	EXPECT_EQ(results[1].m_Instances.Count(), 2);
	for (const DetailPropInstance_t& instance : results[0].m_Instances)
		EXPECT_EQ(instance.m_nWord, 0xFFFFFFFFu);

	// No points: a result per model all the same.
	EXPECT_EQ(InstanceCounts(Place(type, Points(0))), "0 0");
}

TEST(DetailPropPlacement, SlopeLimitsTestTheNormal)
{
	struct Case_t
	{
		const char* m_pszName;
		float m_flMin, m_flMax;
		Vector m_vNormal;
		bool m_bPlaced;
	};
	// A normal leaning 45 degrees has z = 0.7071. Under a limit of 50 degrees it passes, since cos
	// 50 is 0.643; under 40 it fails, since cos 40 is 0.766.
	const float r = std::sqrt(0.5f);
	// Slope is the angle between the normal and +z: a floor is 0, a wall 90, a ceiling 180. In the
	// last case the minimum of 90 drops to 45, leaving 45 to 45, which a floor at 0 misses.
	const Case_t cases[] = {
		{"a wall within 0-180: no test", 0, 180, Vector(1, 0, 0), true},
		{"a ceiling within 0-180", 0, 180, Vector(0, 0, -1), true},
		{"a wall at slopes 0-45", 0, 45, Vector(1, 0, 0), false},
		{"a floor at slopes 0-45", 0, 45, Vector(0, 0, 1), true},
		{"a 45 degree slope within 0-50", 0, 50, Vector(r, 0, r), true},
		{"a 45 degree slope within 0-40", 0, 40, Vector(r, 0, r), false},
		{"a floor at slopes 50-180", 50, 180, Vector(0, 0, 1), false},
		{"a wall at slopes 50-180", 50, 180, Vector(0, 1, 0), true},
		{"a ceiling within 0-170", 0, 170, Vector(0, 0, -1), false},
		{"the range clamped: -30 to 200 is 0-180", -30, 200, Vector(0, 0, -1), true},
		{"a minimum above the maximum is the maximum", 90, 45, Vector(0, 0, 1), false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDetailPropType type;
		CDetailPropModel model = AlwaysPlaced();
		model.m_flMinSurfaceSlope = c.m_flMin;
		model.m_flMaxSurfaceSlope = c.m_flMax;
		type.m_Models.AddToTail(model);
		// Blend and density accept every point here, so the count of 5 or 0 depends on the slope
		// test alone.
		EXPECT_EQ(InstanceCounts(Place(type, Points(5, c.m_vNormal))), c.m_bPlaced ? "5" : "0");
	}
}

TEST(DetailPropPlacement, TheBlendWeightSetsTheDensity)
{
	// Minimum 0.25, full density 0.75: a layer weight of 0.5 is placed where the acceptance draw is at most 0.5.
	CDetailPropType type;
	CDetailPropModel model = AlwaysPlaced();
	model.m_flBlendWeightMin = 0.25f;
	model.m_flBlendWeightFullDenstity = 0.75f;
	type.m_Models.AddToTail(model);
	const CUtlVector<DetailPropModelPoints_t> results = Place(type, Points(200, Vector(0, 0, 1), 0.5f), 0, 40);
	CUniformRandomStreamImpl replay(40); // the seed plus the model's ordinal 0
	std::string expected, placed;
	// One acceptance value is drawn per point in point order, for refused points too. Skipping the
	// draw for a refused point would shift the values of all later ones and break the match.
	for (int i = 0; i < 200; ++i)
		if (replay.RandomFloat(0.0f, 1.0f) <= 0.5f)
			expected += std::to_string(i) + " ";
	for (const DetailPropInstance_t& instance : results[0].m_Instances)
		placed += std::to_string(int(instance.m_vOrigin.x)) + " ";
	EXPECT_EQ(placed, expected);
	// About 100 of 200 are expected at density 0.5. The wide bounds make sure the string
	// comparison above did not merely match two empty or two full lists.
	EXPECT_GT(results[0].m_Instances.Count(), 70);
	EXPECT_LT(results[0].m_Instances.Count(), 130);

	struct Case_t
	{
		const char* m_pszName;
		float m_flLayer, m_flScalar, m_flMax;
		int32 m_nLayer;
		bool m_bPlaced;
	};
	// The weight tested is the layer value times the scalar: 0.5 * 0.4 = 0.2 lies below the
	// minimum of 0.25. At 0.75 the density is 1, so all 20 points pass whatever is drawn. A layer
	// index outside 0 to 3 gives weight 0, which is below the minimum as well.
	const Case_t cases[] = {
		{"below the minimum", 0.2f, 1.0f, 1.0f, 0, false},
		{"the scalar brings it below", 0.5f, 0.4f, 1.0f, 0, false},
		{"above the maximum", 1.0f, 1.0f, 0.9f, 0, false},
		{"at full density", 0.75f, 1.0f, 1.0f, 0, true},
		{"another layer's value", 0.5f, 1.0f, 1.0f, 1, false}, // layer 1 holds 0 here
		{"a layer past the fourth reads as 0", 1.0f, 1.0f, 1.0f, 4, false},
		{"a negative layer reads as 0", 1.0f, 1.0f, 1.0f, -1, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDetailPropType t;
		// Copies the model above with its 0.25 minimum and 0.75 full density; the cases vary only
		// the maximum.
		CDetailPropModel m = model;
		m.m_flBlendWeightMax = c.m_flMax;
		t.m_Models.AddToTail(m);
		CUtlVector<DetailPropSurfacePoint_t> points = Points(20, Vector(0, 0, 1), c.m_flLayer);
		for (DetailPropSurfacePoint_t& p : points)
			p.m_flPlacementScalar = c.m_flScalar;
		EXPECT_EQ(InstanceCounts(Place(t, points, c.m_nLayer)), c.m_bPlaced ? "20" : "0");
	}
}

TEST(DetailPropPlacement, RandomRangesDrawOnlyWhenTheyAreOpen)
{
	// A rotation minimum above its maximum is the maximum: yaw 45 everywhere, and no yaw is drawn, so the
	// acceptance values are those of a model without random yaw.
	CDetailPropType type;
	CDetailPropModel reversed = AlwaysPlaced();
	reversed.m_vRandomRotationMin = QAngle(0, 90, 0);
	reversed.m_vRandomRotationMax = QAngle(0, 45, 0);
	reversed.m_flBlendWeightFullDenstity = 1.0f; // acceptance matters: density 1 only at weight 1
	type.m_Models.AddToTail(reversed);
	CDetailPropType fixedType;
	CDetailPropModel fixedYaw = reversed;
	fixedYaw.m_vRandomRotationMin = QAngle(0, 45, 0);
	fixedType.m_Models.AddToTail(fixedYaw);
	// With a minimum of 0 and full density at 1, a layer value of 0.6 gives density 0.6, so which
	// points stay depends on the stream. A stray yaw draw would shift it and keep different
	// points.
	const CUtlVector<DetailPropSurfacePoint_t> points = Points(50, Vector(0, 0, 1), 0.6f);
	const CUtlVector<DetailPropModelPoints_t> a = Place(type, points);
	const CUtlVector<DetailPropModelPoints_t> b = Place(fixedType, points);
	ASSERT_EQ(a[0].m_Instances.Count(), b[0].m_Instances.Count());
	ASSERT_GT(a[0].m_Instances.Count(), 10);
	const Quaternion yaw45 = AnglesToQuaternion(QAngle(0, 45, 0));
	for (int i = 0; i < a[0].m_Instances.Count(); ++i)
	{
		EXPECT_EQ(a[0].m_Instances[i].m_vOrigin, b[0].m_Instances[i].m_vOrigin);
		const Quaternion q = a[0].m_Instances[i].GetRotation();
		// A quaternion and its negative are the same rotation, hence the absolute value of the dot
		// product.
		EXPECT_NEAR(std::fabs(QuaternionDot(q, yaw45)), 1.0f, 1e-6f);
	}

	// Open ranges draw in the order offset, roll, yaw, pitch, scale, then the acceptance value.
	CDetailPropType drawn;
	CDetailPropModel model = AlwaysPlaced();
	model.m_flOrientToSurface = 0.0f;
	model.m_flRandomVerticalOffsetMin = 1.0f;
	model.m_flRandomVerticalOffsetMax = 2.0f;
	// The QAngle components are pitch, yaw and roll, so pitch runs from -10 to 10, yaw from 0 to
	// 90 and roll from 5 to 15.
	model.m_vRandomRotationMin = QAngle(-10, 0, 5);
	model.m_vRandomRotationMax = QAngle(10, 90, 15);
	model.m_flRandomScaleMin = 0.5f;
	model.m_flRandomScaleMax = 2.0f;
	drawn.m_Models.AddToTail(model);
	const CUtlVector<DetailPropModelPoints_t> placed = Place(drawn, Points(5), 0, 12);
	ASSERT_EQ(placed[0].m_Instances.Count(), 5);
	CUniformRandomStreamImpl replay(12);
	for (const DetailPropInstance_t& instance : placed[0].m_Instances)
	{
		const float offset = replay.RandomFloat(1.0f, 2.0f);
		// The angles are drawn in separate statements to fix their order. As constructor arguments
		// their order of evaluation would be unspecified and the replay could mix them up.
		QAngle angles;
		angles.z = replay.RandomFloat(5.0f, 15.0f);
		angles.y = replay.RandomFloat(0.0f, 90.0f);
		angles.x = replay.RandomFloat(-10.0f, 10.0f);
		const float scale = replay.RandomFloat(0.5f, 2.0f);
		// The acceptance value is thrown away but must be drawn, or the next point's offset would
		// be read from the wrong place in the stream.
		replay.RandomFloat(0.0f, 1.0f);
		EXPECT_FLOAT_EQ(instance.m_vOrigin.z, offset);
		EXPECT_FLOAT_EQ(instance.m_flScale, scale);
		EXPECT_NEAR(std::fabs(QuaternionDot(instance.GetRotation(), AnglesToQuaternion(angles))), 1.0f, 1e-5f);
	}
}

TEST(DetailPropPlacement, EachModelDrawsFromTheSeedPlusItsOrdinal)
{
	CDetailPropType type;
	CDetailPropModel model = AlwaysPlaced();
	// An open yaw range makes the stream visible in the result: each point takes a yaw, then an
	// acceptance value.
	model.m_vRandomRotationMax = QAngle(0, 360, 0);
	type.m_Models.AddToTail(model);
	type.m_Models.AddToTail(model);
	const CUtlVector<DetailPropModelPoints_t> results = Place(type, Points(8), 0, 2147483647);
	ASSERT_EQ(InstanceCounts(results), "4 4");
	// The second model's stream starts at the seed + 1, wrapping past the largest seed.
	CUniformRandomStreamImpl replay(int32(0x80000000u));
	for (const DetailPropInstance_t& instance : results[1].m_Instances)
	{
		const float yaw = replay.RandomFloat(0.0f, 360.0f);
		replay.RandomFloat(0.0f, 1.0f);
		EXPECT_NEAR(std::fabs(QuaternionDot(instance.GetRotation(), AnglesToQuaternion(QAngle(0, yaw, 0)))), 1.0f,
			1e-5f);
	}
}

TEST(DetailPropPlacement, ThePlacedTransformStandsOnTheSurface)
{
	// Already of unit length, since 0.36 + 0.64 = 1, so it can serve directly as the expected up
	// direction.
	const Vector tilted(0.6f, 0.0f, 0.8f);
	struct Case_t
	{
		const char* m_pszName;
		Vector m_vNormal;
		float m_flOrient;
		Vector m_vUp;
	};
	// Half way means the average of +z and the normal, made unit length again: (0, 0, 1) and (0.6,
	// 0, 0.8) average to (0.3, 0, 0.9), whose length is the square root of 0.9.
	const Case_t cases[] = {
		{"oriented to a tilted surface", tilted, 1.0f, tilted},
		{"upright on a tilted surface", tilted, 0.0f, Vector(0, 0, 1)},
		{"half way", tilted, 0.5f, Vector(0.3f, 0.0f, 0.9f) * (1.0f / std::sqrt(0.9f))},
		{"on a surface facing y", Vector(0, -1, 0), 1.0f, Vector(0, -1, 0)},
		{"upright", Vector(0, 0, 1), 1.0f, Vector(0, 0, 1)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		DetailPropSurfacePoint_t point;
		point.m_vPosition = Vector(10, 20, 30);
		point.m_vNormal = c.m_vNormal;
		DetailPropInstance_t instance;
		ComputeDetailPropPlacementTransform(point, c.m_flOrient, 2.0f, QAngle(0, 0, 0), 1.5f, instance);
		// The vertical offset runs along the prop's own up direction, not the surface normal.
		// Upright on the tilted surface, an offset of 2 gives (10, 20, 32); oriented to it, (11.2,
		// 20, 31.6).
		const Vector origin = Vector(10, 20, 30) + c.m_vUp * 2.0f;
		EXPECT_NEAR(instance.m_vOrigin.x, origin.x, 1e-5f);
		EXPECT_NEAR(instance.m_vOrigin.y, origin.y, 1e-5f);
		EXPECT_NEAR(instance.m_vOrigin.z, origin.z, 1e-5f);
		EXPECT_EQ(instance.m_flScale, 1.5f);
		// Only the up axis is compared, so the test leaves open how the prop is turned about it.
		const Vector up = QuaternionRotate(instance.GetRotation(), Vector(0, 0, 1));
		EXPECT_NEAR(up.x, c.m_vUp.x, 1e-5f);
		EXPECT_NEAR(up.y, c.m_vUp.y, 1e-5f);
		EXPECT_NEAR(up.z, c.m_vUp.z, 1e-5f);
	}

	// The angles turn the model in its own frame: a yaw of 90 on an upright surface turns +x to +y.
	DetailPropSurfacePoint_t point;
	point.m_vNormal = Vector(0, 0, 1);
	DetailPropInstance_t instance;
	ComputeDetailPropPlacementTransform(point, 1.0f, 0.0f, QAngle(0, 90, 0), 1.0f, instance);
	const Vector x = QuaternionRotate(instance.GetRotation(), Vector(1, 0, 0));
	EXPECT_NEAR(x.x, 0.0f, 1e-6f);
	EXPECT_NEAR(x.y, 1.0f, 1e-6f);

	// The blend weight scales between its minimum scale and 1.
	CDetailPropType type;
	CDetailPropModel model = AlwaysPlaced();
	// At weight 0.5 the blend scale is half way between 0.5 and 1, which is 0.75. The closed
	// random range multiplies it by 2, giving 1.5.
	model.m_flBlendWeightMinScale = 0.5f;
	model.m_flRandomScaleMin = 2.0f;
	model.m_flRandomScaleMax = 2.0f;
	type.m_Models.AddToTail(model);
	const CUtlVector<DetailPropModelPoints_t> results = Place(type, Points(3, Vector(0, 0, 1), 0.5f));
	ASSERT_EQ(results[0].m_Instances.Count(), 3);
	EXPECT_FLOAT_EQ(results[0].m_Instances[0].m_flScale, (0.5f * 0.5f + 0.5f) * 2.0f);
}

TEST(DetailPropPlacement, RulesClampTheRecordsValues)
{
	CDetailPropModel model;
	model.m_flOrientToSurface = 3.0f;
	// The minimum comes down to the maximum of 90 degrees, so both cosines are 0 up to rounding.
	model.m_flMinSurfaceSlope = 200.0f;
	model.m_flMaxSurfaceSlope = 90.0f;
	model.m_flRandomVerticalOffsetMin = 5.0f;
	model.m_flRandomVerticalOffsetMax = 2.0f;
	// Angles are limited to -360 to 360 first, then each minimum is lowered to its maximum. Pitch
	// becomes -360 to 360 and yaw 45 to 45. For roll the maximum of -500 becomes -360 and pulls
	// the minimum of 0 down with it.
	model.m_vRandomRotationMin = QAngle(-400, 90, 0);
	model.m_vRandomRotationMax = QAngle(400, 45, -500);
	// The maximum is raised to 0.001 before the minimum is held to it, so 5 and -1 both end at
	// 0.001 and a scale never reaches 0 or below.
	model.m_flRandomScaleMin = 5.0f;
	model.m_flRandomScaleMax = -1.0f;
	model.m_flBlendWeightMinScale = 0.0f;
	// The blend limits are held to 0 to 1, the range in which the other tests give their layer
	// values.
	model.m_flBlendWeightMin = -1.0f;
	model.m_flBlendWeightMax = 2.0f;
	model.m_flBlendWeightFullDenstity = 1.5f;
	const DetailPropPlacementRule_t rule = DeriveDetailPropPlacementRule(2, model);
	EXPECT_EQ(rule.m_nLayer, 2);
	EXPECT_EQ(rule.m_flOrientFactor, 1.0f);
	EXPECT_NEAR(rule.m_flCosMaxSlope, 0.0f, 1e-6f);
	EXPECT_NEAR(rule.m_flCosMinSlope, 0.0f, 1e-6f);
	EXPECT_EQ(rule.m_flVerticalOffsetMin, 2.0f);
	EXPECT_EQ(rule.m_flVerticalOffsetMax, 2.0f);
	EXPECT_EQ(rule.m_RotationMin, QAngle(-360, 45, -360));
	EXPECT_EQ(rule.m_RotationMax, QAngle(360, 45, -360));
	EXPECT_EQ(rule.m_flScaleMax, 0.001f);
	EXPECT_EQ(rule.m_flScaleMin, 0.001f);
	EXPECT_EQ(rule.m_flBlendWeightMinScale, 0.001f);
	EXPECT_EQ(rule.m_flBlendWeightMin, 0.0f);
	EXPECT_EQ(rule.m_flBlendWeightMax, 1.0f);
	EXPECT_EQ(rule.m_flBlendWeightFullDensity, 1.0f);
}
