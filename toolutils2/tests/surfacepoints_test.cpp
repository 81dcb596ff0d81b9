// Placement points of a surface: how many each type gets, where they fall, how they are split into jobs, and that
// the result does not depend on the threads that computed it.
#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/materialsampler.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <logtestsupport/logcapture.h>
#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
DetailPropCornerAttributes_t Corner(float layer0, float u, float v, float scalar = 1.0f)
{
	DetailPropCornerAttributes_t a;
	a.m_flLayers[0] = layer0;
	a.m_flLayers[1] = 1.0f - layer0;
	a.m_vTexCoord = Vector2D(u, v);
	a.m_flPlacementScalar = scalar;
	return a;
}

// A rectangle of width x height in the plane z = 0 as two triangles; attributes follow x and y linearly: layer 0 is
// x / width, the texture coordinate (x / width, y / height), the scalar 1.
void AddRectangle(DetailPropGeometryGroup_t& surface, float width, float height)
{
	const Vector p[4] = {Vector(0, 0, 0), Vector(width, 0, 0), Vector(width, height, 0), Vector(0, height, 0)};
	const DetailPropCornerAttributes_t a[4] = {Corner(0, 0, 0), Corner(1, 1, 0), Corner(1, 1, 1), Corner(0, 0, 1)};
	for (int corner : {0, 1, 2, 0, 2, 3})
	{
		surface.m_Positions.AddToTail(p[corner]);
		surface.m_CornerAttributes.AddToTail(a[corner]);
	}
}

struct CThreadPoolHolder
{
	explicit CThreadPoolHolder(int workers) : m_pPool(CreateThreadPool(workers)) {}
	~CThreadPoolHolder() { DestroyThreadPool(m_pPool); }
	IThreadPool* m_pPool;
};

int64 CountPoints(const DetailPropGeometryGroup_t& surface, CUtlVector<int32>* counts = nullptr)
{
	CUniformRandomStreamImpl random(1);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> typeCounts;
	GenerateSurfacePoints(random, surface, points, typeCounts);
	if (counts)
		*counts = typeCounts;
	return points.Count();
}
} // namespace

TEST(DetailPropSurfacePoints, EachTypeGetsItsAreaTimesItsDensity)
{
	struct Case_t
	{
		float m_flDensity;
		int32 m_nPoints;
	};
	const Case_t cases[] = {
		{1.0f, 10},       // 1440 square units are ten square feet
		{0.05f, 0},       // half a point truncates to none
		{2.55f, 25},      // truncated toward zero
		{0.0f, 0},
		{-1.0f, 0},       // a negative density counts 0
		{std::nanf(""), 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_flDensity);
		CDetailPropType type;
		type.m_flDensity = c.m_flDensity;
		DetailPropGeometryGroup_t surface;
		AddRectangle(surface, 36.0f, 40.0f);
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});
		CUtlVector<int32> counts;
		EXPECT_EQ(CountPoints(surface, &counts), c.m_nPoints);
		ASSERT_EQ(counts.Count(), 1);
		EXPECT_EQ(counts[0], c.m_nPoints);
	}

	// Several types: one count each, in type order, the points summed; no triangles, no points.
	CDetailPropType one, three;
	three.m_flDensity = 3.0f;
	DetailPropGeometryGroup_t surface;
	AddRectangle(surface, 36.0f, 40.0f);
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&three, 0, "a"});
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&one, 2, "b"});
	CUtlVector<int32> counts;
	EXPECT_EQ(CountPoints(surface, &counts), 40);
	ASSERT_EQ(counts.Count(), 2);
	EXPECT_EQ(counts[0], 30);
	EXPECT_EQ(counts[1], 10);
	surface.m_Positions.RemoveAll();
	surface.m_CornerAttributes.RemoveAll();
	EXPECT_EQ(CountPoints(surface, &counts), 0);
	EXPECT_EQ(counts[0], 0);
}

TEST(DetailPropSurfacePoints, ASurfaceAskingForTooManyPointsPlacesNoneAndSaysWhichType)
{
	struct Case_t
	{
		const char* m_pszName;
		float m_flFirstDensity;
		float m_flSecondDensity;
		const char* m_pszNamed; // the type the warning names
	};
	// The rectangle is 1,296,000,000 square units: 9,000,000 square feet.
	const Case_t cases[] = {
		{"a count far past 32 bits", 1.0e12f, 0.0f, "rocks"},
		{"two counts that pass the limit together", 1.0f, 1.0f, "sand"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDetailPropType first, second;
		first.m_flDensity = c.m_flFirstDensity;
		second.m_flDensity = c.m_flSecondDensity;
		DetailPropGeometryGroup_t surface;
		AddRectangle(surface, 36000.0f, 36000.0f);
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&first, 0, "rocks"});
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&second, 1, "sand"});
		CUtlVector<int32> counts;
		testsupport::CLogCapture log;
		EXPECT_EQ(CountPoints(surface, &counts), 0);
		EXPECT_EQ(counts[0], 0);
		EXPECT_EQ(counts[1], 0);
		EXPECT_TRUE(log.Has((std::string("Detail prop type \"") + c.m_pszNamed + "\"").c_str())) << log.All();
		EXPECT_TRUE(log.Has("16777216")) << log.All();
	}
}

TEST(DetailPropSurfacePoints, CornerAttributesShorterThanThePositionsBoundTheTriangles)
{
	CDetailPropType type;
	DetailPropGeometryGroup_t surface;
	AddRectangle(surface, 36.0f, 40.0f);
	surface.m_CornerAttributes.RemoveMultipleFromTail(3); // the second triangle has no attributes
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});
	CUniformRandomStreamImpl random(1);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> counts;
	GenerateSurfacePoints(random, surface, points, counts);
	// Only the first triangle's 720 square units: five points, all below its diagonal.
	ASSERT_EQ(points.Count(), 5);
	for (const DetailPropSurfacePoint_t& p : points)
		EXPECT_LE(p.m_vPosition.y * 36.0f, p.m_vPosition.x * 40.0f + 1e-3f);
}

TEST(DetailPropSurfacePoints, JobsSplitThePointsByTenThousandsUpToAHundredAndTwentyEight)
{
	struct Case_t
	{
		int32 m_nPoints, m_nJobs, m_nPerJob, m_nLast;
	};
	const Case_t cases[] = {
		{0, 0, 0, 0},
		{1, 1, 1, 1},
		{10000, 1, 10000, 10000},
		{10001, 2, 5001, 5000},
		{1270000, 127, 10000, 10000},
		{1270001, 128, 9922, 9907},
		{16777216, 128, 131072, 131072},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nPoints);
		const DetailPropPointJobSplit_t split = SplitSurfacePointJobs(c.m_nPoints);
		EXPECT_EQ(split.m_nJobs, c.m_nJobs);
		EXPECT_EQ(split.m_nPointsPerJob, c.m_nPerJob);
		if (c.m_nJobs > 0)
		{
			EXPECT_EQ(c.m_nPoints - (split.m_nJobs - 1) * split.m_nPointsPerJob, c.m_nLast);
		}
	}
}

TEST(DetailPropSurfacePoints, PointsLieOnTheirTrianglesWithTheCornerValuesWeighed)
{
	CDetailPropType type;
	type.m_flDensity = 20.0f;
	DetailPropGeometryGroup_t surface;
	AddRectangle(surface, 36.0f, 40.0f); // 200 points
	// A third triangle, tilted, three times the area of the rectangle: three quarters of the points.
	const Vector tilted[3] = {Vector(100, 0, 0), Vector(100 + 48, 0, 36), Vector(100, 144, 0)};
	for (const Vector& p : tilted)
	{
		surface.m_Positions.AddToTail(p);
		surface.m_CornerAttributes.AddToTail(Corner(0.5f, 0.5f, 0.5f, 2.0f));
	}
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});

	CUniformRandomStreamImpl random(11);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> counts;
	GenerateSurfacePoints(random, surface, points, counts);
	// 1440 * 4 = 5760 square units, 40 square feet.
	ASSERT_EQ(points.Count(), 800);
	int32 onTilted = 0;
	int32 seen[2] = {};
	for (const DetailPropSurfacePoint_t& p : points)
	{
		if (p.m_vPosition.x >= 100.0f)
		{
			++onTilted;
			EXPECT_NEAR(p.m_vNormal.x, -0.6f, 1e-6f);
			EXPECT_NEAR(p.m_vNormal.y, 0.0f, 1e-6f);
			EXPECT_NEAR(p.m_vNormal.z, 0.8f, 1e-6f);
			EXPECT_NEAR(p.m_vPosition.z, 0.75f * (p.m_vPosition.x - 100.0f), 1e-3f);
			EXPECT_NEAR(p.m_flLayers[0], 0.5f, 1e-6f);
			EXPECT_NEAR(p.m_flPlacementScalar, 2.0f, 1e-5f);
			continue;
		}
		EXPECT_EQ(p.m_vNormal, Vector(0, 0, 1));
		EXPECT_EQ(p.m_vPosition.z, 0.0f);
		EXPECT_GE(p.m_vPosition.x, -1e-4f);
		EXPECT_LE(p.m_vPosition.x, 36.0001f);
		EXPECT_GE(p.m_vPosition.y, -1e-4f);
		EXPECT_LE(p.m_vPosition.y, 40.0001f);
		// The attributes are linear in x and y, so weighing the corners gives their value at the point.
		EXPECT_NEAR(p.m_flLayers[0], p.m_vPosition.x / 36.0f, 1e-5f);
		EXPECT_NEAR(p.m_flLayers[1], 1.0f - p.m_vPosition.x / 36.0f, 1e-5f);
		EXPECT_NEAR(p.m_vTexCoord.x, p.m_vPosition.x / 36.0f, 1e-5f);
		EXPECT_NEAR(p.m_vTexCoord.y, p.m_vPosition.y / 40.0f, 1e-5f);
		EXPECT_NEAR(p.m_flPlacementScalar, 1.0f, 1e-6f);
		// Below the diagonal is the first triangle.
		++seen[p.m_vPosition.y * 36.0f <= p.m_vPosition.x * 40.0f ? 0 : 1];
	}
	EXPECT_NEAR(onTilted, 600, 40);
	EXPECT_NEAR(seen[0], 100, 25);
	EXPECT_NEAR(seen[1], 100, 25);
	// Shuffled: the tilted triangle's points are not all at the end.
	int32 tiltedInFirstHalf = 0;
	for (int i = 0; i < 400; ++i)
		tiltedInFirstHalf += points[i].m_vPosition.x >= 100.0f ? 1 : 0;
	EXPECT_NEAR(tiltedInFirstHalf, 300, 40);
}

TEST(DetailPropSurfacePoints, DrawsFollowTheirFixedOrder)
{
	// One triangle, two points, replayed draw by draw: the sorted positions (two and one more), the shuffle, the
	// job's seed, then two weights per point from the job's stream.
	DetailPropGeometryGroup_t surface;
	const Vector p[3] = {Vector(0, 0, 0), Vector(24, 0, 0), Vector(0, 24, 0)}; // 288 square units
	for (int i = 0; i < 3; ++i)
	{
		surface.m_Positions.AddToTail(p[i]);
		surface.m_CornerAttributes.AddToTail(Corner(float(i), 0, 0));
	}
	CDetailPropType type;
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});
	CUniformRandomStreamImpl random(5);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> counts;
	GenerateSurfacePoints(random, surface, points, counts);
	ASSERT_EQ(points.Count(), 2);

	CUniformRandomStreamImpl replay(5);
	for (int i = 0; i < 3; ++i)
		replay.RandomFloat(0.0f, 1.0f);
	replay.RandomInt(0, 1);
	CUniformRandomStreamImpl job(replay.RandomInt(0, 2147483646));
	for (const DetailPropSurfacePoint_t& point : points)
	{
		float b1 = job.RandomFloat(0.0f, 1.0f);
		float b2 = job.RandomFloat(0.0f, 1.0f);
		if (b1 + b2 > 1.0f)
		{
			b1 = 1.0f - b1;
			b2 = 1.0f - b2;
		}
		const float b3 = 1.0f - b1 - b2;
		EXPECT_EQ(point.m_vPosition, p[0] * b1 + p[1] * b2 + p[2] * b3);
		EXPECT_FLOAT_EQ(point.m_flLayers[0], 0.0f * b1 + 1.0f * b2 + 2.0f * b3);
	}
	// The surface stream moved on by exactly those draws.
	EXPECT_EQ(random.RandomInt(0, 1000000), replay.RandomInt(0, 1000000));
}

// Enough points for the sorted positions to be mapped to their triangles in several stretches at once: every point
// must still fall on the triangle that one walk over all of them gives, after the same shuffle.
TEST(DetailPropSurfacePoints, PointsFallOnTheTrianglesOfOneWalkOverTheSortedPositions)
{
	// Triangles of very different areas (some none), each carrying its index as the placement scalar.
	DetailPropGeometryGroup_t surface;
	const int triangles = 300;
	for (int t = 0; t < triangles; ++t)
	{
		const float side = t % 7 == 3 ? 0.0f : float(4 + (t * 37) % 61);
		const Vector p[3] = {Vector(0, 0, float(t)), Vector(side, 0, float(t)), Vector(0, 2.0f * side, float(t))};
		for (const Vector& corner : p)
		{
			surface.m_Positions.AddToTail(corner);
			surface.m_CornerAttributes.AddToTail(Corner(0.5f, 0, 0, float(t)));
		}
	}
	CDetailPropType type;
	type.m_flDensity = 200.0f;
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});
	CThreadPoolHolder workers(4);
	CUniformRandomStreamImpl random(23);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> counts;
	GenerateSurfacePoints(random, surface, points, counts, workers.m_pPool);
	const int32 count = points.Count();
	ASSERT_GT(count, 3 * 65536);

	// The walk and the shuffle replayed one step at a time.
	std::vector<float> cumulative;
	float total = 0.0f;
	for (int t = 0; t < triangles; ++t)
	{
		const Vector& p0 = surface.m_Positions[3 * t];
		total += 0.5f * (surface.m_Positions[3 * t + 1] - p0).Cross(surface.m_Positions[3 * t + 2] - p0).Length();
		cumulative.push_back(total);
	}
	CUniformRandomStreamImpl replay(23);
	std::vector<float> sorted;
	float accumulator = 1.1920929e-07f;
	for (int32 j = 0; j < count; ++j)
		sorted.push_back(accumulator += replay.RandomFloat(0.0f, 1.0f));
	accumulator += replay.RandomFloat(0.0f, 1.0f);
	const float scale = total / accumulator;
	std::vector<int32> expected;
	int32 k = 0;
	for (int32 j = 0; j < count; ++j)
	{
		while (k < triangles - 1 && sorted[j] * scale > cumulative[k])
			++k;
		expected.push_back(k);
	}
	for (int32 m = 0; m + 1 < count; ++m)
		std::swap(expected[m], expected[replay.RandomInt(m, count - 1)]);

	int32 wrong = 0;
	for (int32 i = 0; i < count; ++i)
		wrong += int32(std::lround(points[i].m_flPlacementScalar)) != expected[i] ? 1 : 0;
	EXPECT_EQ(wrong, 0);
}

TEST(DetailPropSurfacePoints, OneThreadAndThePoolGiveTheSamePoints)
{
	CDetailPropType type;
	type.m_flDensity = 25.0f;
	DetailPropGeometryGroup_t surface;
	for (int row = 0; row < 50; ++row)
	{
		const int first = surface.m_Positions.Count();
		AddRectangle(surface, 36.0f, 40.0f);
		for (int i = first; i < surface.m_Positions.Count(); ++i)
			surface.m_Positions[i] += Vector(0.0f, 40.0f * row, float(row));
	}
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});

	CThreadPoolHolder inlinePool(0);
	CThreadPoolHolder workers(4);
	CUtlVector<DetailPropSurfacePoint_t> points[2];
	CUtlVector<int32> counts[2];
	IThreadPool* pools[2] = {inlinePool.m_pPool, workers.m_pPool};
	for (int i = 0; i < 2; ++i)
	{
		CUniformRandomStreamImpl random(7);
		GenerateSurfacePoints(random, surface, points[i], counts[i], pools[i]);
	}
	ASSERT_EQ(points[0].Count(), 50 * 10 * 25); // two jobs
	ASSERT_GT(SplitSurfacePointJobs(points[0].Count()).m_nJobs, 1);
	ASSERT_EQ(points[1].Count(), points[0].Count());
	EXPECT_EQ(std::memcmp(points[0].Base(), points[1].Base(), sizeof(DetailPropSurfacePoint_t) * points[0].Count()), 0);
	// Through the whole placement too: several models (placed side by side) with enough instances for several
	// chunks of transforms.
	CDetailPropModel model;
	model.m_flBlendWeightMin = 0.0f;
	type.m_Models.AddToTail(model);
	model.m_flWeight = 2.0f;
	model.m_vRandomRotationMin = QAngle(-10, 0, -5);
	model.m_vRandomRotationMax = QAngle(10, 90, 5);
	model.m_flOrientToSurface = 0.5f;
	type.m_Models.AddToTail(model);
	CUtlVector<DetailPropModelPoints_t> results[2];
	for (int i = 0; i < 2; ++i)
		ComputeDetailPropsForSurface(7, nullptr, nullptr, surface, results[i], pools[i]);
	ASSERT_EQ(results[0].Count(), 2);
	ASSERT_EQ(results[1].Count(), 2);
	EXPECT_GT(results[0][1].m_Instances.Count(), 4096);
	for (int m = 0; m < 2; ++m)
	{
		ASSERT_GT(results[0][m].m_Instances.Count(), 0);
		ASSERT_EQ(results[0][m].m_Instances.Count(), results[1][m].m_Instances.Count());
		EXPECT_EQ(std::memcmp(results[0][m].m_Instances.Base(), results[1][m].m_Instances.Base(),
					  sizeof(DetailPropInstance_t) * results[0][m].m_Instances.Count()),
			0);
	}
}

// The whole run interleaves its stages (the models' draws ahead of the points, the frames of a triangle shared by
// its points, buffers kept by the caller); it must place exactly what the stages give one after the other.
TEST(DetailPropSurfacePoints, TheWholeRunPlacesWhatTheStagesPlaceOneAfterTheOther)
{
	CDetailPropType grass, rocks;
	grass.m_flDensity = 40.0f;
	rocks.m_flDensity = 12.0f;
	CDetailPropModel model;
	model.m_flBlendWeightMin = 0.0f;
	grass.m_Models.AddToTail(model); // upright, turning about z only
	model.m_flWeight = 3.0f;
	model.m_flOrientToSurface = 0.5f;
	model.m_flRandomVerticalOffsetMin = -2.0f;
	model.m_flRandomVerticalOffsetMax = 1.0f;
	grass.m_Models.AddToTail(model);
	model.m_flWeight = 1.0f;
	model.m_flOrientToSurface = 0.25f;
	model.m_vRandomRotationMin = QAngle(-20, 0, -10);
	model.m_vRandomRotationMax = QAngle(20, 180, 10);
	model.m_flRandomScaleMin = 0.5f;
	model.m_flRandomScaleMax = 2.0f;
	model.m_flMaxSurfaceSlope = 30.0f;
	rocks.m_Models.AddToTail(model);

	// Tilted rows: every triangle has its own normal, and many points share each triangle.
	auto makeSurface = [&](int rows, float tilt) {
		DetailPropGeometryGroup_t surface;
		for (int row = 0; row < rows; ++row)
		{
			const int first = surface.m_Positions.Count();
			AddRectangle(surface, 36.0f, 40.0f);
			for (int i = first; i < surface.m_Positions.Count(); ++i)
			{
				Vector& p = surface.m_Positions[i];
				p = Vector(p.x, p.y + 40.0f * row, p.y * tilt * float(row % 5) + p.x * 0.1f * float(row % 3));
			}
		}
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&grass, 0, "grass"});
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&rocks, 1, "rocks"});
		return surface;
	};
	const DetailPropGeometryGroup_t surfaces[] = {makeSurface(60, 0.3f), makeSurface(7, -0.6f)};

	CThreadPoolHolder workers(4);
	DetailPropPlacementScratch_t scratch; // kept from the larger surface to the smaller one
	for (const DetailPropGeometryGroup_t& surface : surfaces)
	{
		CUniformRandomStreamImpl random(11);
		CUtlVector<DetailPropSurfacePoint_t> points;
		CUtlVector<int32> counts;
		GenerateSurfacePoints(random, surface, points, counts, workers.m_pPool);
		SampleSurfacePointMaterials(nullptr, nullptr, nullptr, points);
		CUtlVector<DetailPropModelPoints_t> expected;
		PlaceDetailProps(11, surface, points, counts, expected, workers.m_pPool);

		CUtlVector<DetailPropModelPoints_t> placed;
		ComputeDetailPropsForSurface(11, nullptr, nullptr, surface, placed, workers.m_pPool, &scratch);
		ASSERT_EQ(placed.Count(), 3);
		ASSERT_EQ(expected.Count(), 3);
		for (int m = 0; m < 3; ++m)
		{
			SCOPED_TRACE(m);
			// More instances than triangles: the frames come from the per-triangle table.
			EXPECT_GT(placed[m].m_Instances.Count(), surface.m_Positions.Count() / 3);
			ASSERT_EQ(placed[m].m_Instances.Count(), expected[m].m_Instances.Count());
			EXPECT_EQ(std::memcmp(placed[m].m_Instances.Base(), expected[m].m_Instances.Base(),
						  sizeof(DetailPropInstance_t) * placed[m].m_Instances.Count()),
				0);
		}
	}
}

TEST(DetailPropSurfacePoints, ASamplerThatCannotRenderLeavesTheCornerValues)
{
	CDetailPropType type;
	DetailPropGeometryGroup_t surface;
	AddRectangle(surface, 36.0f, 40.0f);
	surface.m_Types.AddToTail(DetailPropTypeLayer_t{&type, 0, "grass"});
	CUniformRandomStreamImpl random(3);
	CUtlVector<DetailPropSurfacePoint_t> points;
	CUtlVector<int32> counts;
	GenerateSurfacePoints(random, surface, points, counts);
	const CUtlVector<DetailPropSurfacePoint_t> before = points;
	CMaterialSampler sampler;
	DetailPropSampleCache_t cache;
	SampleSurfacePointMaterials(&sampler, nullptr, &cache, points);
	ASSERT_EQ(points.Count(), 10);
	EXPECT_EQ(std::memcmp(points.Base(), before.Base(), sizeof(DetailPropSurfacePoint_t) * 10), 0);
	EXPECT_EQ(cache.Count(), 10); // sized to the points all the same
}

TEST(DetailPropSurfacePoints, TheSampleCacheSkipsPointsWhoseInputsDidNotChange)
{
	CUtlVector<DetailPropSurfacePoint_t> interpolated;
	interpolated.SetCount(4);
	for (int i = 0; i < 4; ++i)
	{
		interpolated[i].m_vTexCoord = Vector2D(0.25f * i, 1.0f);
		interpolated[i].m_flLayers[0] = 0.1f * i;
	}
	int32 requested = 0;
	bool succeed = true;
	// The "material" answers (u, first input, 0.5, 0.25).
	const DetailPropSampleFn sample = [&](const CUtlVector<MaterialSamplerRequest_t>& requests,
										  CUtlVector<Vector4D>* results) {
		requested = requests.Count();
		if (!succeed)
			return false;
		results->SetCount(requests.Count());
		for (int i = 0; i < requests.Count(); ++i)
			(*results)[i] = Vector4D(requests[i].m_vTexCoord.x, requests[i].m_flBlend[0], 0.5f, 0.25f);
		return true;
	};
	auto expectSampled = [](const DetailPropSurfacePoint_t& p, float input) {
		EXPECT_EQ(p.m_flLayers[0], p.m_vTexCoord.x);
		EXPECT_EQ(p.m_flLayers[1], input);
		EXPECT_EQ(p.m_flLayers[2], 0.5f);
		EXPECT_EQ(p.m_flLayers[3], 0.25f);
	};

	{
		SCOPED_TRACE("no cache: every point asked");
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		SampleSurfacePointMaterialsWith(sample, nullptr, points);
		EXPECT_EQ(requested, 4);
		for (int i = 0; i < 4; ++i)
			expectSampled(points[i], 0.1f * i);
	}
	DetailPropSampleCache_t cache;
	cache.SetCount(9);
	{
		SCOPED_TRACE("a cache of another length: every point asked, the cache sized and filled");
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		SampleSurfacePointMaterialsWith(sample, &cache, points);
		EXPECT_EQ(requested, 4);
		ASSERT_EQ(cache.Count(), 4);
		for (int i = 0; i < 4; ++i)
		{
			expectSampled(points[i], 0.1f * i);
			EXPECT_EQ(cache[i].m_vTexCoord, interpolated[i].m_vTexCoord);
			EXPECT_EQ(cache[i].m_flSampled[0], interpolated[i].m_flLayers[0]);
			EXPECT_EQ(cache[i].m_flResults[1], interpolated[i].m_flLayers[0]);
		}
	}
	{
		SCOPED_TRACE("the same inputs again: nothing asked, the results copied");
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		SampleSurfacePointMaterialsWith(sample, &cache, points);
		EXPECT_EQ(requested, 0);
		for (int i = 0; i < 4; ++i)
			expectSampled(points[i], 0.1f * i);
	}
	{
		SCOPED_TRACE("one changed input: only that point asked");
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		points[2].m_flLayers[3] = 0.75f;
		SampleSurfacePointMaterialsWith(sample, &cache, points);
		EXPECT_EQ(requested, 1);
		EXPECT_EQ(cache[2].m_flSampled[3], 0.75f);
		for (int i = 0; i < 4; ++i)
			expectSampled(points[i], 0.1f * i);
	}
	{
		SCOPED_TRACE("a failing sampler: hits copied, misses keep their corner values");
		succeed = false;
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		points[2].m_flLayers[3] = 0.75f; // as cached now
		points[1].m_vTexCoord.y = 0.5f;  // a miss
		SampleSurfacePointMaterialsWith(sample, &cache, points);
		EXPECT_EQ(requested, 1);
		expectSampled(points[0], 0.0f);
		expectSampled(points[2], 0.2f);
		EXPECT_EQ(points[1].m_flLayers[0], interpolated[1].m_flLayers[0]);
		EXPECT_EQ(points[1].m_flLayers[2], 0.0f);
		EXPECT_EQ(cache[1].m_vTexCoord, interpolated[1].m_vTexCoord); // unchanged
	}
	{
		SCOPED_TRACE("a sampler that claims success without a result per request counts as failing");
		const DetailPropSampleFn shortSampler = [](const CUtlVector<MaterialSamplerRequest_t>&,
												   CUtlVector<Vector4D>* results) {
			results->SetCount(1);
			return true;
		};
		CUtlVector<DetailPropSurfacePoint_t> points = interpolated;
		SampleSurfacePointMaterialsWith(shortSampler, nullptr, points);
		EXPECT_EQ(std::memcmp(points.Base(), interpolated.Base(), sizeof(DetailPropSurfacePoint_t) * 4), 0);
	}
}
