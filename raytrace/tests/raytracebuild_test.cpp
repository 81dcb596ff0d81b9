// The triangle store and the kd-tree build.
#include "raytracetesthelpers.h"

#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Walks the tree and checks what every query relies on: children adjacent, each triangle in the leaves of the side(s)
// its bounds reach, a flat triangle on a split plane on the high side only. Returns the depth.
int CheckSubtree(const RayTracingEnvironment& env, const std::vector<Triangle>& soup, int node, std::set<int>& seen,
				 int depth, std::vector<std::pair<int, float>> path)
{
	const RayTraceKDNode_t& n = env.m_KDTree[node];
	if (n.IsLeaf())
	{
		for (int j = 0; j < n.m_nTriangleCount; ++j)
		{
			const int tri = env.m_TriangleIndexList[n.Index() + j];
			seen.insert(tri);
			for (const auto& [signedAxis, split] : path)
			{
				const int axis = signedAxis & 3;
				const bool low = signedAxis < 4;
				float lo = FLT_MAX, hi = -FLT_MAX;
				for (const Vector& v : soup[tri].v)
				{
					lo = std::min(lo, v[axis]);
					hi = std::max(hi, v[axis]);
				}
				if (low)
				{
					EXPECT_LT(lo, split) << "triangle " << tri << " reaches no lower than the split";
				}
				else
				{
					// Reaching the plane only from below means low only; lying in it means high only.
					EXPECT_TRUE(hi > split || lo >= split) << "triangle " << tri;
				}
			}
		}
		return depth;
	}
	EXPECT_LT(n.Index() + 1, env.m_KDTree.Count());
	auto lowPath = path, highPath = path;
	lowPath.push_back({n.NodeType(), n.m_flSplit});
	highPath.push_back({n.NodeType() + 4, n.m_flSplit});
	return std::max(CheckSubtree(env, soup, n.Index(), seen, depth + 1, lowPath),
					CheckSubtree(env, soup, n.Index() + 1, seen, depth + 1, highPath));
}
} // namespace

TEST(RayTraceBuild, EmptyEnvironmentIsOneEmptyLeafWithEmptyBounds)
{
	RayTracingEnvironment env;
	env.SetupAccelerationStructure();
	ASSERT_EQ(env.m_KDTree.Count(), 1);
	EXPECT_TRUE(env.m_KDTree[0].IsLeaf());
	EXPECT_EQ(env.m_KDTree[0].m_nTriangleCount, 0);
	EXPECT_EQ(env.m_vMins, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(env.m_vMaxs, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
	EXPECT_EQ(env.m_nTag, RAYTRACE_DEFAULT_TAG);
	EXPECT_TRUE(env.IsAccelerationStructureValid());
}

TEST(RayTraceBuild, DropsZeroAreaAndNonFiniteTrianglesAndTheLastTakesTheFreedIndex)
{
	struct Case
	{
		const char* name;
		Triangle bad;
	};
	const float inf = INFINITY, nan = NAN;
	const Case cases[] = {
		{"zero area", {{Vector(0, 0, 0), Vector(1, 1, 1), Vector(2, 2, 2)}}},
		{"repeated corner", {{Vector(1, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}}},
		{"infinite", {{Vector(0, 0, 0), Vector(inf, 0, 0), Vector(0, 1, 0)}}},
		{"not a number", {{Vector(0, nan, 0), Vector(1, 0, 0), Vector(0, 1, 0)}}},
	};
	for (const Case& c : cases)
	{
		RayTracingEnvironment env;
		env.m_nFlags = RTE_FLAG_STORE_TEXCOORDS;
		env.AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 0, 0), 0, 100);
		env.AddTriangle(1, c.bad.v[0], c.bad.v[1], c.bad.v[2], Vector(0, 1, 0), 0, 101);
		env.AddTriangle(2, Vector(0, 0, 5), Vector(1, 0, 5), Vector(0, 1, 5), Vector(0, 0, 1), 0, 102);
		env.SetTriangleTextureCoordinates(2, Vector2D(1, 2), Vector2D(3, 4), Vector2D(5, 6));
		env.SetupAccelerationStructure();
		ASSERT_EQ(env.GetTriangleCount(), 2) << c.name;
		EXPECT_EQ(env.GetTriangle(1).m_Data.m_Intersect.m_nTriangleID, 2) << c.name;
		EXPECT_EQ(env.GetTriangleColor(1), Vector(0, 0, 1)) << c.name;
		EXPECT_EQ(env.GetTriangleUserData(1), 102u) << c.name;
		EXPECT_EQ(env.m_TriangleTexCoords.Count(), 6) << c.name;
		EXPECT_EQ(env.m_TriangleTexCoords[3], Vector2D(1, 2)) << c.name;
		EXPECT_EQ(env.m_TriangleTexCoords[5], Vector2D(5, 6)) << c.name;
		EXPECT_EQ(env.m_vMaxs.z, 5.0f) << c.name;

		// The moved triangle is found under its new index.
		RayTraceResult4 r;
		const fltx4 tmin = Splat4(0), tmax = Splat4(100);
		env.TraceRayPacket(UniformPacket(Vector(0.2f, 0.2f, 10), Vector(0, 0, -1)), &tmin, &tmax, r);
		EXPECT_EQ(r.m_nHitIndex[0], 1) << c.name;
		EXPECT_EQ(r.m_nUserValue[0], 102u) << c.name;
	}
}

TEST(RayTraceBuild, IntersectionFormAndStoredPositionsGiveBackTheCorners)
{
	RayTracingEnvironment env;
	env.m_nFlags = RTE_FLAG_STORE_VERTEX_POSITIONS;
	const Vector v0(1, 2, 3), v1(4, -1, 2), v2(0, 5, -3);
	env.AddTriangle(7, v0, v1, v2, Vector(), 0x2, 0);
	env.SetupAccelerationStructure();
	const TriangleIntersectData_t& t = env.GetTriangle(0).m_Data.m_Intersect;
	EXPECT_EQ(t.m_nTriangleID, 7);
	EXPECT_EQ(t.m_nFlags, 0x2);
	const Vector n = Normalized((v1 - v0).Cross(v2 - v0));
	EXPECT_NEAR(t.m_vNormal.x, n.x, 1e-6);
	EXPECT_NEAR(t.m_vNormal.y, n.y, 1e-6);
	EXPECT_NEAR(t.m_vNormal.z, n.z, 1e-6);
	EXPECT_NEAR(t.m_flD, n.Dot(v0), 1e-5);
	ASSERT_EQ(env.m_StoredVertexPositions.Count(), 1);
	const Vector want[3] = {v0, v1, v2};
	for (int c = 0; c < 3; ++c)
	{
		for (int a = 0; a < 3; ++a)
		{
			EXPECT_NEAR(env.m_StoredVertexPositions[0].m_Positions[c][a], want[c][a], 1e-4) << c << " " << a;
		}
	}
}

// The stored positions are the corners solved back from the intersection form, bit for bit, whichever axis the
// projection drops: here a triangle leaning mostly along each axis, with the form's own numbers as the check.
TEST(RayTraceBuild, StoredPositionsAreTheCornersSolvedFromTheIntersectionForm)
{
	const Vector corners[3][3] = {
	    {Vector(1.0f, 0.0f, 0.0f), Vector(1.1f, 2.0f, 0.3f), Vector(0.9f, 0.4f, 2.0f)},    // facing mostly x
	    {Vector(0.0f, 1.0f, 0.0f), Vector(2.0f, 1.1f, 0.3f), Vector(0.4f, 0.9f, 2.0f)},    // facing mostly y
	    {Vector(0.4f, 0.9f, 3.0f), Vector(2.6f, -0.2f, 3.4f), Vector(-0.8f, 1.7f, 2.7f)}}; // facing mostly z
	RayTracingEnvironment env;
	env.m_nFlags = RTE_FLAG_STORE_VERTEX_POSITIONS;
	for (int i = 0; i < 3; ++i)
		env.AddTriangle(i, corners[i][0], corners[i][1], corners[i][2], Vector(), 0, 0);
	env.SetupAccelerationStructure();
	ASSERT_EQ(env.m_StoredVertexPositions.Count(), 3);
	std::set<int> dropped;
	for (int i = 0; i < 3; ++i)
	{
		const TriangleIntersectData_t& t = env.GetTriangle(i).m_Data.m_Intersect;
		const int c0 = t.m_nCoordSelect0, c1 = t.m_nCoordSelect1, k = 3 - c0 - c1;
		dropped.insert(k);
		const float* e = t.m_ProjectedEdgeEquations;
		const float q = 1.0f / (e[0] * e[4] - e[1] * e[3]);
		// P0 has E1 = 0 and E2 = 1, P1 both 0, P2 E1 = 1 and E2 = 0; the dropped coordinate from the plane.
		const float projected[3][2] = {{((e[5] - 1.0f) * e[1] - e[2] * e[4]) * q, (e[2] * e[3] - (e[5] - 1.0f) * e[0]) * q},
		                               {(e[5] * e[1] - e[2] * e[4]) * q, (e[2] * e[3] - e[5] * e[0]) * q},
		                               {(e[5] * e[1] - (e[2] - 1.0f) * e[4]) * q, ((e[2] - 1.0f) * e[3] - e[5] * e[0]) * q}};
		for (int v = 0; v < 3; ++v)
		{
			Vector expected;
			expected[c0] = projected[v][0];
			expected[c1] = projected[v][1];
			expected[k] = (t.m_flD - t.m_vNormal[c0] * expected[c0] - t.m_vNormal[c1] * expected[c1]) / t.m_vNormal[k];
			const Vector stored = env.m_StoredVertexPositions[i].m_Positions[v];
			EXPECT_EQ(std::memcmp(&stored, &expected, sizeof(Vector)), 0) << "triangle " << i << " corner " << v;
			EXPECT_NEAR(stored.x, corners[i][v].x, 1e-4f);
			EXPECT_NEAR(stored.y, corners[i][v].y, 1e-4f);
			EXPECT_NEAR(stored.z, corners[i][v].z, 1e-4f);
		}
	}
	EXPECT_EQ(dropped, (std::set<int>{0, 1, 2}));
}

TEST(RayTraceBuild, AddQuadAndTextureCoordinates)
{
	RayTracingEnvironment env;
	const int first = env.AddQuad(40, Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0), Vector());
	EXPECT_EQ(first, 0);
	ASSERT_EQ(env.GetTriangleCount(), 2);
	EXPECT_EQ(env.GetTriangle(0).m_Data.m_Geometry.m_nTriangleID, 40);
	EXPECT_EQ(env.GetTriangle(1).m_Data.m_Geometry.m_nTriangleID, 41);
	EXPECT_EQ(env.GetTriangle(1).m_Data.m_Geometry.m_Vertex[0], Vector(0, 0, 0));
	EXPECT_EQ(env.GetTriangle(1).m_Data.m_Geometry.m_Vertex[1], Vector(1, 1, 0));
	EXPECT_EQ(env.GetTriangle(0).m_Data.m_Geometry.m_Vertex[2], Vector(1, 1, 0));
	// Without the option nothing is stored.
	env.SetTriangleTextureCoordinates(0, Vector2D(1, 1), Vector2D(1, 1), Vector2D(1, 1));
	EXPECT_EQ(env.m_TriangleTexCoords.Count(), 0);

	RayTracingEnvironment noData;
	noData.m_nFlags = RTE_FLAG_NO_COLORS | RTE_FLAG_NO_USER_DATA;
	noData.ReserveTriangleData(100);
	noData.AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1), 0, 5);
	EXPECT_EQ(noData.m_TriangleColors.Count(), 0);
	EXPECT_EQ(noData.m_TriangleColors.NumAllocated(), 0);
	EXPECT_EQ(noData.m_TriangleUserData.Count(), 0);

	// The user data of the triangles to come is reserved exactly; a new triangle's stored coordinates are (0, 0)
	// and what it does not name is zero.
	RayTracingEnvironment withData;
	withData.m_nFlags = RTE_FLAG_NO_COLORS | RTE_FLAG_STORE_TEXCOORDS;
	withData.ReserveTriangleData(3);
	EXPECT_EQ(withData.m_TriangleUserData.NumAllocated(), 3);
	for (int i = 0; i < 3; ++i)
		withData.AddTriangle(i, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(), 0, uint64(10 + i));
	EXPECT_EQ(withData.m_TriangleUserData.NumAllocated(), 3);
	ASSERT_EQ(withData.m_TriangleUserData.Count(), 3);
	ASSERT_EQ(withData.m_TriangleTexCoords.Count(), 9);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(withData.m_TriangleUserData[i], uint64(10 + i));
		EXPECT_EQ(withData.GetTriangle(i).m_Data.m_Geometry.m_nFlags, 0);
		EXPECT_EQ(withData.GetTriangle(i).m_Data.m_Geometry.m_nUnused, 0);
	}
	for (int c = 0; c < 9; ++c)
		EXPECT_EQ(withData.m_TriangleTexCoords[c], Vector2D(0, 0));
}

// A batch stores what the same triangles added one by one, texture coordinates set after each, would store: on top of
// triangles already there, past a page of the block stores, under each option set.
TEST(RayTraceBuild, AddTrianglesStoresAsOneByOne)
{
	struct Case
	{
		uint32 flags;
		int before;
		int count;
	};
	const Case cases[] = {
		{0, 0, 5},
		{RTE_FLAG_STORE_TEXCOORDS, 0, 12},
		{RTE_FLAG_STORE_TEXCOORDS, 3, 140},
		{RTE_FLAG_NO_COLORS | RTE_FLAG_STORE_TEXCOORDS, 60, 9},
		{RTE_FLAG_NO_COLORS | RTE_FLAG_NO_USER_DATA, 1, 70},
		{RTE_FLAG_STORE_TEXCOORDS, 2, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("flags " + std::to_string(c.flags) + ", " + std::to_string(c.before) + " + " + std::to_string(c.count));
		std::vector<RayTraceTriangleInput_t> batch(size_t(c.before + c.count));
		for (size_t i = 0; i < batch.size(); ++i)
		{
			const float f = float(i);
			RayTraceTriangleInput_t& t = batch[i];
			t.m_nId = int32(1000 - i);
			t.m_nFlags = uint16(i * 7 % 5);
			t.m_nUserData = 0x100000000ull * i + 3;
			t.m_vVertex[0] = Vector(f, 0, 1);
			t.m_vVertex[1] = Vector(f + 1, 0.5f, 1);
			t.m_vVertex[2] = Vector(f, 2, 1 + 0.25f * f);
			for (int k = 0; k < 3; ++k)
				t.m_TexCoords[k] = Vector2D(f + 0.5f * float(k), -f);
		}
		const Vector color(0.25f, 0.5f, 1.0f);
		RayTracingEnvironment single, batched;
		single.m_nFlags = batched.m_nFlags = c.flags;
		for (const RayTraceTriangleInput_t& t : batch)
		{
			const int n = single.AddTriangle(t.m_nId, t.m_vVertex[0], t.m_vVertex[1], t.m_vVertex[2], color, t.m_nFlags,
				t.m_nUserData);
			single.SetTriangleTextureCoordinates(n, t.m_TexCoords[0], t.m_TexCoords[1], t.m_TexCoords[2]);
		}
		batched.AddTriangles(batch.data(), c.before, color);
		batched.AddTriangles(batch.data() + c.before, c.count, color);

		ASSERT_EQ(batched.GetTriangleCount(), single.GetTriangleCount());
		for (int i = 0; i < single.GetTriangleCount(); ++i)
		{
			EXPECT_EQ(std::memcmp(&batched.GetTriangle(i).m_Data.m_Geometry, &single.GetTriangle(i).m_Data.m_Geometry,
						  sizeof(TriangleGeometry_t)),
				0)
				<< "triangle " << i;
		}
		ASSERT_EQ(batched.m_TriangleColors.Count(), single.m_TriangleColors.Count());
		for (int i = 0; i < single.m_TriangleColors.Count(); ++i)
			EXPECT_EQ(batched.m_TriangleColors[i], single.m_TriangleColors[i]);
		ASSERT_EQ(batched.m_TriangleUserData.Count(), single.m_TriangleUserData.Count());
		for (int i = 0; i < single.m_TriangleUserData.Count(); ++i)
			EXPECT_EQ(batched.m_TriangleUserData[i], single.m_TriangleUserData[i]);
		ASSERT_EQ(batched.m_TriangleTexCoords.Count(), single.m_TriangleTexCoords.Count());
		for (int i = 0; i < single.m_TriangleTexCoords.Count(); ++i)
			EXPECT_EQ(batched.m_TriangleTexCoords[i], single.m_TriangleTexCoords[i]) << "corner " << i;
	}
}

TEST(RayTraceBuild, LeafLimits)
{
	struct Case
	{
		uint32 flags;
		int count;
		bool leaf;
	};
	// Separated triangles: any split the builder considers has a cheap, clean cut.
	const Case cases[] = {
		{0, 10, true}, {0, 11, false}, {RTE_FLAG_LARGE_LEAVES, 32, true}, {RTE_FLAG_LARGE_LEAVES, 33, false}};
	for (const Case& c : cases)
	{
		RayTracingEnvironment env;
		env.m_nFlags = c.flags;
		for (int i = 0; i < c.count; ++i)
		{
			const float x = 10.0f * static_cast<float>(i);
			env.AddTriangle(i, Vector(x, 0, 0), Vector(x + 1, 0, 0), Vector(x, 1, 0), Vector());
		}
		env.SetupAccelerationStructure();
		EXPECT_EQ(env.m_KDTree[0].IsLeaf(), c.leaf) << c.count;
	}

	RayTracingEnvironment flat;
	flat.m_bNoSubdivision = true;
	AddSoup(flat, RandomSoup(500, 3));
	flat.SetupAccelerationStructure();
	EXPECT_EQ(flat.m_KDTree.Count(), 1);
	EXPECT_EQ(flat.m_KDTree[0].m_nTriangleCount, 500);
}

TEST(RayTraceBuild, SmallNodeRefusesASplitThatLeavesOneSideEmpty)
{
	// Fifteen triangles stacked on one spot: every candidate either straddles all or cuts off empty space.
	RayTracingEnvironment env;
	for (int i = 0; i < 15; ++i)
		env.AddTriangle(i, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector());
	env.AddTriangle(15, Vector(0, 0, 100), Vector(1, 0, 100), Vector(0, 1, 100), Vector());
	env.SetupAccelerationStructure();
	// The far triangle is cut off first; the remaining stack of fifteen stays one leaf.
	int maxLeaf = 0;
	for (const RayTraceKDNode_t& n : env.m_KDTree)
	{
		if (n.IsLeaf())
			maxLeaf = std::max(maxLeaf, n.m_nTriangleCount);
	}
	EXPECT_EQ(maxLeaf, 15);
}

TEST(RayTraceBuild, TreeInvariantsAndDepthLimit)
{
	struct Case
	{
		const char* name;
		std::vector<Triangle> soup;
	};
	std::vector<Triangle> crowd; // thousands of overlapping slivers: the depth limit has to stop the splitting
	for (int i = 0; i < 3000; ++i)
	{
		const float x = static_cast<float>(i) * 1e-4f;
		crowd.push_back({{Vector(x, 0, 0), Vector(x + 50, 0.5f, 0), Vector(x, 1, 1)}});
	}
	std::vector<Triangle> planes; // flat triangles on planes that vertices of others sit on
	for (int i = 0; i < 200; ++i)
	{
		const float x = static_cast<float>(i % 20);
		planes.push_back({{Vector(x, 0, 0), Vector(x, 1, 0), Vector(x, 0, 1)}});
		planes.push_back({{Vector(x, 0, 0), Vector(x + 1, 0.5f, 0), Vector(x + 0.5f, 0, 1)}});
	}
	const Case cases[] = {{"random", RandomSoup(5000, 11)}, {"crowd", crowd}, {"planes", planes}};
	for (const Case& c : cases)
	{
		RayTracingEnvironment env;
		AddSoup(env, c.soup);
		env.SetupAccelerationStructure();
		std::set<int> seen;
		const int depth = CheckSubtree(env, c.soup, 0, seen, 0, {});
		EXPECT_LE(depth, 22) << c.name;
		EXPECT_EQ(seen.size(), c.soup.size()) << c.name << ": every triangle is in some leaf";
	}
}

TEST(RayTraceBuild, OneThreadAndManyThreadBuildsGiveTheSameHits)
{
	const std::vector<Triangle> soup = RandomSoup(100000, 1234, 500.0f, 4.0f);
	IThreadPool* inlinePool = CreateThreadPool(0);
	IThreadPool* manyPool = CreateThreadPool(4);
	RayTracingEnvironment one, many;
	one.SetBuildThreadPool(inlinePool);
	many.SetBuildThreadPool(manyPool);
	AddSoup(one, soup);
	AddSoup(many, soup);
	one.SetupAccelerationStructure();
	many.SetupAccelerationStructure();
	DestroyThreadPool(inlinePool);
	DestroyThreadPool(manyPool);

	std::mt19937 rng(99);
	std::uniform_real_distribution<float> pos(-600, 600), dir(-1, 1);
	const fltx4 tmin = Splat4(0), tmax = Splat4(1e6f);
	int hits = 0;
	for (int r = 0; r < 1000; ++r)
	{
		const Vector o(pos(rng), pos(rng), pos(rng));
		const Vector d = Normalized(Vector(dir(rng), dir(rng), dir(rng)));
		RayTraceResult4 a, b;
		one.TraceRayPacket(UniformPacket(o, d), &tmin, &tmax, a);
		many.TraceRayPacket(UniformPacket(o, d), &tmin, &tmax, b);
		ASSERT_EQ(a.m_nHitIndex[0], b.m_nHitIndex[0]) << "ray " << r;
		EXPECT_NEAR(Lane(a.m_vHitDistance, 0), Lane(b.m_vHitDistance, 0), 1e-5) << "ray " << r;
		hits += a.m_nHitIndex[0] != -1;
	}
	EXPECT_GT(hits, 100);
}

// Long slivers crossing each other in every direction are copied to both sides of nearly every plane; the tree's
// references stay within a fixed multiple of the triangles however the splits go, and rays find what one leaf of
// every triangle finds.
TEST(RayTraceBuild, CrossingSliversKeepTheTreesReferencesBounded)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> face(0, 100), jitter(-0.5f, 0.5f);
	std::vector<Triangle> soup;
	for (int i = 0; i < 400; ++i)
	{
		// From one face of a 100-unit box to the opposite one, through the box, about a unit wide.
		const int axis = i % 3;
		Vector a(face(rng), face(rng), face(rng)), b(face(rng), face(rng), face(rng));
		a[axis] = 0;
		b[axis] = 100;
		const Vector c = a + Vector(jitter(rng), jitter(rng), jitter(rng));
		soup.push_back({{a, b, c}});
	}
	RayTracingEnvironment env, flat;
	flat.m_bNoSubdivision = true;
	AddSoup(env, soup);
	AddSoup(flat, soup);
	env.SetupAccelerationStructure();
	flat.SetupAccelerationStructure();
	const int triangles = env.GetTriangleCount();
	ASSERT_GT(triangles, 390);
	EXPECT_LE(env.m_TriangleIndexList.Count(), int64(triangles) * 32);
	std::set<int> seen;
	CheckSubtree(env, soup, 0, seen, 0, {});
	EXPECT_EQ(int(seen.size()), triangles) << "every triangle is in some leaf";

	std::uniform_real_distribution<float> pos(-20, 120), dir(-1, 1);
	const fltx4 tmin = Splat4(0), tmax = Splat4(1e6f);
	int hits = 0;
	for (int r = 0; r < 500; ++r)
	{
		const Vector o(pos(rng), pos(rng), pos(rng));
		const Vector d = Normalized(Vector(dir(rng), dir(rng), dir(rng)));
		RayTraceResult4 a, b;
		env.TraceRayPacket(UniformPacket(o, d), &tmin, &tmax, a);
		flat.TraceRayPacket(UniformPacket(o, d), &tmin, &tmax, b);
		ASSERT_EQ(a.m_nHitIndex[0], b.m_nHitIndex[0]) << "ray " << r;
		EXPECT_EQ(Lane(a.m_vHitDistance, 0), Lane(b.m_vHitDistance, 0)) << "ray " << r;
		hits += a.m_nHitIndex[0] != -1;
	}
	EXPECT_GT(hits, 20);
}

TEST(RayTraceBuild, RebuildAfterResetMatchesAFreshEnvironment)
{
	// Emptying keeps a small store's page for the next build: what the next build holds and answers must be what a
	// fresh environment holds and answers, whether the second set is smaller or larger and whether either passes a
	// page of the stores.
	struct Case_t
	{
		int m_nFirst, m_nSecond;
	};
	const Case_t kCases[] = {{1, 1}, {2, 70}, {70, 3}, {5, 300}, {300, 2}, {64, 65}};
	const uint32 kFlags = RTE_FLAG_STORE_TEXCOORDS | RTE_FLAG_STORE_VERTEX_POSITIONS;
	for (const Case_t& c : kCases)
	{
		const std::string label = std::to_string(c.m_nFirst) + " then " + std::to_string(c.m_nSecond);
		const std::vector<Triangle> first = RandomSoup(c.m_nFirst, 11, 20.0f, 6.0f);
		const std::vector<Triangle> second = RandomSoup(c.m_nSecond, 12, 20.0f, 6.0f);
		auto fill = [](RayTracingEnvironment& env, const std::vector<Triangle>& soup, float uvBase)
		{
			AddSoup(env, soup);
			for (int i = 0; i < static_cast<int>(soup.size()); ++i)
				env.SetTriangleTextureCoordinates(i, Vector2D(uvBase + i, 0), Vector2D(0, uvBase + i), Vector2D(1, 1));
			env.SetupAccelerationStructure();
		};
		RayTracingEnvironment reused, fresh;
		reused.m_nFlags = fresh.m_nFlags = kFlags;
		fill(reused, first, 1000.0f);
		reused.Reset();
		EXPECT_EQ(reused.GetTriangleCount(), 0) << label;
		EXPECT_EQ(reused.m_TriangleTexCoords.Count(), 0) << label;
		EXPECT_EQ(reused.m_StoredVertexPositions.Count(), 0) << label;
		fill(reused, second, 0.0f);
		fill(fresh, second, 0.0f);

		ASSERT_EQ(reused.GetTriangleCount(), fresh.GetTriangleCount()) << label;
		ASSERT_EQ(reused.m_TriangleTexCoords.Count(), fresh.m_TriangleTexCoords.Count()) << label;
		ASSERT_EQ(reused.m_StoredVertexPositions.Count(), fresh.m_StoredVertexPositions.Count()) << label;
		for (int i = 0; i < fresh.GetTriangleCount(); ++i)
		{
			EXPECT_EQ(reused.GetTriangle(i).m_Data.m_Intersect.m_nTriangleID,
					  fresh.GetTriangle(i).m_Data.m_Intersect.m_nTriangleID)
				<< label << ", triangle " << i;
			for (int v = 0; v < 3; ++v)
			{
				EXPECT_EQ(reused.m_StoredVertexPositions[i].m_Positions[v],
						  fresh.m_StoredVertexPositions[i].m_Positions[v])
					<< label << ", triangle " << i;
				EXPECT_EQ(reused.m_TriangleTexCoords[3 * i + v], fresh.m_TriangleTexCoords[3 * i + v])
					<< label << ", triangle " << i;
			}
		}
		EXPECT_EQ(reused.GetMins(), fresh.GetMins()) << label;
		EXPECT_EQ(reused.GetMaxs(), fresh.GetMaxs()) << label;
		// Rays through the centre of every triangle of the second set meet the same triangle at the same distance.
		const fltx4 tmin = Splat4(0.0f), tmax = Splat4(1e6f);
		for (size_t i = 0; i < second.size(); ++i)
		{
			const Vector centre = (second[i].v[0] + second[i].v[1] + second[i].v[2]) * (1.0f / 3.0f);
			const RayPacket4 rays = UniformPacket(centre + Vector(0, 0, 50), Vector(0, 0, -1));
			RayTraceResult4 a, b;
			reused.TraceRayPacket(rays, &tmin, &tmax, a);
			fresh.TraceRayPacket(rays, &tmin, &tmax, b);
			EXPECT_EQ(a.m_nHitIndex[0], b.m_nHitIndex[0]) << label << ", ray " << i;
			EXPECT_EQ(Lane(a.m_vHitDistance, 0), Lane(b.m_vHitDistance, 0)) << label << ", ray " << i;
		}
	}
}

// One far-off triangle from a damaged file makes the box so large that its surface area is no float: the split
// costs must still compare, so that the rest of the world is still split into small leaves.
TEST(RayTraceBuild, AFarOffTriangleStillLetsTheWorldBeSplit)
{
	// Each far triangle is small, so it survives the build; two of them far apart on different axes give a box
	// whose faces have an area beyond the largest float.
	// Flat across the axis it lies far along, so its far coordinate is the plane's distance.
	const auto smallAt = [](int axis, float distance) {
		Vector at, u, v;
		at[axis] = distance;
		u[(axis + 1) % 3] = 1;
		v[(axis + 2) % 3] = 1;
		return Triangle{{at, at + u, at + v}};
	};
	struct Case
	{
		const char* name;
		std::vector<Triangle> far;
	};
	const Case cases[] = {
		{"far along x and y", {smallAt(0, 1e20f), smallAt(1, -1e20f)}},
		{"far along every axis", {smallAt(0, -1e25f), smallAt(1, 1e25f), smallAt(2, 1e25f)}},
	};
	for (const Case& c : cases)
	{
		std::vector<Triangle> soup = RandomSoup(2000, 5);
		soup.insert(soup.begin() + 1000, c.far.begin(), c.far.end());
		RayTracingEnvironment env;
		AddSoup(env, soup);
		env.SetupAccelerationStructure();
		ASSERT_EQ(env.m_Triangles.Count(), int(soup.size())) << c.name;
		std::set<int> seen;
		CheckSubtree(env, soup, 0, seen, 0, {});
		EXPECT_EQ(seen.size(), soup.size()) << c.name << ": every triangle is in some leaf";
		int largestLeaf = 0;
		for (const RayTraceKDNode_t& n : env.m_KDTree)
		{
			if (n.IsLeaf())
				largestLeaf = std::max(largestLeaf, int(n.m_nTriangleCount));
		}
		EXPECT_LT(largestLeaf, 200) << c.name;
	}
}
