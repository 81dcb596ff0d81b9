// The kd-tree's split search against a plain restatement of the build: every plane of every node's candidate lists
// costed one after another, the first of the lowest cost kept. The built tree must be that tree node for node (axis,
// split bits, leaf lists in order), so every hit, tie and order of results stays what the plain search gives.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr float kCostTraverse = 75.0f;
constexpr float kCostIntersect = 167.0f;
constexpr int kMaxDepth = 21;
constexpr int kLeafLimit = 10;
constexpr int64 kReferencesPerTriangle = 32;

float Area(const Vector& mins, const Vector& maxs)
{
	const Vector e = maxs - mins;
	return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

struct Plane_t
{
	float m_flCost = 1e23f;
	float m_flSplit = 0.0f;
	int m_nLow = 0, m_nHigh = 0, m_nBoth = 0, m_nAxis = 0;
};

class CPlainBuild
{
public:
	explicit CPlainBuild(const std::vector<Triangle>& soup) : m_Soup(soup)
	{
		for (const Triangle& t : soup)
		{
			std::array<float, 6> b;
			for (int a = 0; a < 3; ++a)
			{
				b[2 * a] = std::min({t.v[0][a], t.v[1][a], t.v[2][a]});
				b[2 * a + 1] = std::max({t.v[0][a], t.v[1][a], t.v[2][a]});
			}
			m_Bounds.push_back(b);
		}
	}

	// Compares the subtree at `node` with what the plain search makes of `list`; the first difference fails.
	void Compare(const RayTracingEnvironment& env, int node, const std::vector<int>& list, Vector mins, Vector maxs,
				 int depth, int64 budget, const std::string& where) const
	{
		ASSERT_LT(node, env.m_KDTree.Count()) << where;
		const RayTraceKDNode_t& kd = env.m_KDTree[node];
		const int count = int(list.size());
		if (count > kLeafLimit && depth <= kMaxDepth)
		{
			const Plane_t best = BestPlane(list, mins, maxs);
			const int64 nLow = int64(best.m_nLow) + best.m_nBoth, nHigh = int64(best.m_nHigh) + best.m_nBoth;
			if (best.m_flCost < kCostIntersect * float(count) &&
				(count >= 20 || (best.m_nLow != 0 && best.m_nHigh != 0)) && nLow + nHigh <= budget)
			{
				ASSERT_FALSE(kd.IsLeaf()) << where << ": a split was due";
				ASSERT_EQ(kd.NodeType(), best.m_nAxis) << where;
				ASSERT_EQ(std::bit_cast<uint32>(kd.m_flSplit), std::bit_cast<uint32>(best.m_flSplit))
					<< where << ": split " << kd.m_flSplit << " against " << best.m_flSplit;
				std::vector<int> low, high;
				for (int t : list)
				{
					const std::array<float, 6>& b = m_Bounds[size_t(t)];
					if (b[2 * best.m_nAxis] >= best.m_flSplit)
						high.push_back(t);
					else if (b[2 * best.m_nAxis + 1] <= best.m_flSplit)
						low.push_back(t);
					else
					{
						low.push_back(t);
						high.push_back(t);
					}
				}
				const int64 lowBudget = budget * nLow / (nLow + nHigh);
				Vector lowMaxs = maxs, highMins = mins;
				lowMaxs[best.m_nAxis] = best.m_flSplit;
				highMins[best.m_nAxis] = best.m_flSplit;
				Compare(env, kd.Index(), low, mins, lowMaxs, depth + 1, lowBudget, where + "L");
				Compare(env, kd.Index() + 1, high, highMins, maxs, depth + 1, budget - lowBudget, where + "H");
				return;
			}
		}
		ASSERT_TRUE(kd.IsLeaf()) << where << ": a leaf was due";
		ASSERT_EQ(kd.m_nTriangleCount, count) << where;
		for (int i = 0; i < count; ++i)
			ASSERT_EQ(env.m_TriangleIndexList[kd.Index() + i], list[size_t(i)]) << where << " entry " << i;
	}

private:
	Plane_t Cost(int axis, float split, const std::vector<int>& list, const Vector& mins, const Vector& maxs) const
	{
		Plane_t p;
		p.m_nAxis = axis;
		for (int t : list)
		{
			const std::array<float, 6>& b = m_Bounds[size_t(t)];
			if (b[2 * axis] >= split)
				++p.m_nHigh;
			else if (b[2 * axis + 1] <= split)
				++p.m_nLow;
		}
		p.m_nBoth = int(list.size()) - p.m_nHigh - p.m_nLow;
		if (p.m_nHigh > 0 && p.m_nLow == 0 && p.m_nBoth == 0)
		{
			float smallest = 1e23f;
			for (int t : list)
				smallest = std::min(smallest, m_Bounds[size_t(t)][2 * axis]);
			split = smallest == 0.0f ? -1.1920929e-07f : std::nextafter(smallest, -FLT_MAX);
		}
		Vector lowMaxs = maxs, highMins = mins;
		lowMaxs[axis] = split;
		highMins[axis] = split;
		const float parent = Area(mins, maxs);
		p.m_flCost = kCostTraverse + kCostIntersect * (float(p.m_nLow) * Area(mins, lowMaxs) / parent +
													   float(p.m_nHigh) * Area(highMins, maxs) / parent +
													   float(p.m_nBoth));
		p.m_flSplit = split;
		return p;
	}

	// Per axis: the midpoint, then about ten planes through each corner of the listed triangles.
	Plane_t BestPlane(const std::vector<int>& list, const Vector& mins, const Vector& maxs) const
	{
		Plane_t best;
		const int count = int(list.size());
		const int step = count / 10 + 1;
		for (int axis = 0; axis < 3; ++axis)
		{
			const Plane_t mid = Cost(axis, (mins[axis] + maxs[axis]) * 0.5f, list, mins, maxs);
			if (mid.m_flCost < best.m_flCost)
				best = mid;
			for (int corner = 0; corner < 3; ++corner)
			{
				for (int s = 0; s < count; s += step)
				{
					const float split = m_Soup[size_t(list[size_t(s)])].v[corner][axis];
					if (split > maxs[axis] || split < mins[axis])
						continue;
					const Plane_t p = Cost(axis, split, list, mins, maxs);
					if (p.m_flCost < best.m_flCost)
						best = p;
				}
			}
		}
		return best;
	}

	const std::vector<Triangle>& m_Soup;
	std::vector<std::array<float, 6>> m_Bounds;
};

// A grid of quads over integer height steps: coordinates repeat on every axis.
std::vector<Triangle> StepField(int side)
{
	auto at = [](int x, int y) { return Vector(float(x) * 4.0f, float(y) * 4.0f, float((x * 7 + y * 3) % 5)); };
	std::vector<Triangle> out;
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
		{
			out.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}});
			out.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}});
		}
	}
	return out;
}

// Axis-aligned boxes on a lattice, twelve triangles each, like the brushes of a map.
std::vector<Triangle> Boxes(int count)
{
	static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	std::vector<Triangle> out;
	for (int b = 0; b < count; ++b)
	{
		const Vector o(float(b % 10) * 80.0f, float((b / 10) % 10) * 80.0f, float(b / 100) * 48.0f);
		const float size = 32.0f + float(b % 3) * 16.0f;
		Vector c[8];
		for (int i = 0; i < 8; ++i)
			c[i] = o + Vector(i & 1 ? size : 0.0f, i & 2 ? size : 0.0f, i & 4 ? size : 0.0f);
		for (const auto& f : kFaces)
		{
			out.push_back({{c[f[0]], c[f[1]], c[f[2]]}});
			out.push_back({{c[f[0]], c[f[2]], c[f[3]]}});
		}
	}
	return out;
}

// A random soup snapped to a coarse lattice, zeros of either sign: repeats of value that differ in their bits.
std::vector<Triangle> SnappedSoup(int count, uint32 seed)
{
	std::vector<Triangle> in = RandomSoup(count, seed, 6.0f, 3.0f), out;
	std::mt19937 rng(seed + 1);
	for (Triangle& t : in)
	{
		for (Vector& v : t.v)
		{
			for (int a = 0; a < 3; ++a)
			{
				v[a] = std::round(v[a]);
				if (v[a] == 0.0f && (rng() & 1))
					v[a] = -0.0f;
			}
		}
		// Corners that snapped onto one line make a sliver the build drops; the case keeps the others.
		if ((t.v[1] - t.v[0]).Cross(t.v[2] - t.v[0]).LengthSqr() > 0.0f)
			out.push_back(t);
	}
	return out;
}

// Every leaf's groups of four: each lane the triangle its list names (corners, normal, flags), empty lanes zero, and
// the group's box its lanes' corners widened by 2^-16 of their size.
void CheckGroups(const RayTracingEnvironment& env, const char* pszCase)
{
	int next = 0;
	for (int node = 0; node < env.m_KDTree.Count(); ++node)
	{
		const RayTraceKDNode_t& kd = env.m_KDTree[node];
		if (!kd.IsLeaf())
			continue;
		ASSERT_EQ(env.m_GroupTree[node].Index(), next) << pszCase << " node " << node;
		for (int k = 0; 4 * k < kd.m_nTriangleCount; ++k, ++next)
		{
			const RayTraceTriangleGroup4_t& g = env.m_TriangleGroups[next];
			const float* corner = reinterpret_cast<const float*>(g.m_vCorner);
			const float* normal = reinterpret_cast<const float*>(g.m_vNormal);
			float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
			for (int l = 0; l < 4; ++l)
			{
				const bool used = 4 * k + l < kd.m_nTriangleCount;
				const int32 index = used ? env.m_TriangleIndexList[kd.Index() + 4 * k + l] : -1;
				ASSERT_EQ(g.m_nIndex[l], index) << pszCase;
				const TriangleIntersectData_t* t = used ? &env.m_Triangles[index].m_Data.m_Intersect : nullptr;
				EXPECT_EQ(g.m_nFlags[l], t ? t->m_nFlags : 0) << pszCase;
				for (int a = 0; a < 3; ++a)
				{
					EXPECT_EQ(normal[a * 4 + l], t ? t->m_vNormal[a] : 0.0f) << pszCase;
					for (int c = 0; c < 3; ++c)
					{
						const float v = used ? env.m_TriangleCorners[index].m_Positions[c][a] : 0.0f;
						EXPECT_EQ(corner[(3 * c + a) * 4 + l], v) << pszCase;
						if (used)
						{
							lo[a] = std::min(lo[a], v);
							hi[a] = std::max(hi[a], v);
						}
					}
				}
			}
			const float* boxLo = reinterpret_cast<const float*>(&env.m_TriangleGroupBoxes[next].m_vMins);
			const float* boxHi = reinterpret_cast<const float*>(&env.m_TriangleGroupBoxes[next].m_vMaxs);
			for (int a = 0; a < 3; ++a)
			{
				const float pad = (std::fabs(lo[a]) + std::fabs(hi[a])) * 0x1p-16f + 1e-30f;
				EXPECT_EQ(boxLo[a], lo[a] - pad) << pszCase;
				EXPECT_EQ(boxHi[a], hi[a] + pad) << pszCase;
			}
		}
	}
	EXPECT_EQ(next, env.m_TriangleGroups.Count()) << pszCase;
}

struct SoupCase_t
{
	const char* m_pszName;
	std::vector<Triangle> m_Soup;
};

TEST(RayTraceSplitSearch, TreeIsThePlainSearchsTreeNodeForNode)
{
	const SoupCase_t cases[] = {
		{"step field of 512 triangles (built on the caller)", StepField(16)},
		{"step field of 2048 triangles (built by jobs)", StepField(32)},
		{"boxes", Boxes(300)},
		{"random soup", RandomSoup(3000, 77, 200.0f, 12.0f)},
		{"snapped soup with signed zeros", SnappedSoup(3000, 5)},
	};
	for (const SoupCase_t& c : cases)
	{
		RayTracingEnvironment env;
		AddSoup(env, c.m_Soup);
		env.SetupAccelerationStructure();
		ASSERT_EQ(env.m_Triangles.Count(), int(c.m_Soup.size())) << c.m_pszName << ": every triangle is kept";
		std::vector<int> all(c.m_Soup.size());
		for (size_t i = 0; i < all.size(); ++i)
			all[i] = int(i);
		const CPlainBuild plain(c.m_Soup);
		plain.Compare(env, 0, all, env.m_vMins, env.m_vMaxs, 0, int64(all.size()) * kReferencesPerTriangle,
					  std::string(c.m_pszName) + " at root ");
		EXPECT_GT(env.m_KDTree.Count(), 50) << c.m_pszName << ": the case splits";
		CheckGroups(env, c.m_pszName);
	}
}

// A build on the calling thread lays its tree out in the order the refinement meets the nodes: depth first, the low
// side's whole subtree before the high side's, each split's two children appended together, and the leaves' lists
// in the index list in that same order.
void CheckDepthFirstLayout(const RayTracingEnvironment& env, int node, int& nextNode, int& nextEntry,
						   const std::string& where)
{
	ASSERT_LT(node, env.m_KDTree.Count()) << where;
	const RayTraceKDNode_t& kd = env.m_KDTree[node];
	if (kd.IsLeaf())
	{
		ASSERT_EQ(kd.Index(), nextEntry) << where << ": the leaf's list follows the previous leaf's";
		nextEntry += kd.m_nTriangleCount;
		return;
	}
	ASSERT_EQ(kd.Index(), nextNode) << where << ": the children follow the nodes made before them";
	nextNode += 2;
	CheckDepthFirstLayout(env, kd.Index(), nextNode, nextEntry, where + "L");
	CheckDepthFirstLayout(env, kd.Index() + 1, nextNode, nextEntry, where + "H");
}

TEST(RayTraceSplitSearch, TreeBuiltOnTheCallerIsLaidOutDepthFirstLowSideFirst)
{
	const SoupCase_t cases[] = {
		{"step field of 512 triangles", StepField(16)},
		{"boxes of 1200 triangles", Boxes(100)},
		{"random soup of 1500 triangles", RandomSoup(1500, 31, 200.0f, 12.0f)},
	};
	for (const SoupCase_t& c : cases)
	{
		RayTracingEnvironment env;
		AddSoup(env, c.m_Soup);
		env.SetupAccelerationStructure();
		ASSERT_GT(env.m_KDTree.Count(), 20) << c.m_pszName << ": the case splits";
		int nextNode = 1, nextEntry = 0;
		CheckDepthFirstLayout(env, 0, nextNode, nextEntry, std::string(c.m_pszName) + " at root ");
		EXPECT_EQ(nextNode, env.m_KDTree.Count()) << c.m_pszName;
		EXPECT_EQ(nextEntry, env.m_TriangleIndexList.Count()) << c.m_pszName;
	}
}

// The intersection form of each kept triangle, bit for bit the one its corners give, also where a dropped triangle's
// place was taken by the last.
TEST(RayTraceSplitSearch, IntersectionFormIsTheOneTheCornersGive)
{
	std::vector<Triangle> soup = RandomSoup(400, 31);
	soup[17].v[2] = soup[17].v[0]; // zero area: dropped, the last triangle takes its place
	soup[200].v[1] = Vector(NAN, 0.0f, 0.0f);
	RayTracingEnvironment env;
	AddSoup(env, soup);
	env.SetupAccelerationStructure();
	ASSERT_EQ(env.m_Triangles.Count(), 398);
	for (int i = 0; i < env.m_Triangles.Count(); ++i)
	{
		const TriangleIntersectData_t& built = env.m_Triangles[i].m_Data.m_Intersect;
		const int32 id = built.m_nTriangleID;
		ASSERT_TRUE(id >= 0 && id < int32(soup.size()) && id != 17 && id != 200) << "slot " << i;
		CacheOptimizedTriangle_t fresh;
		fresh.m_Data.m_Geometry = TriangleGeometry_t{};
		fresh.m_Data.m_Geometry.m_nTriangleID = id;
		for (int v = 0; v < 3; ++v)
			fresh.m_Data.m_Geometry.m_Vertex[v] = soup[size_t(id)].v[v];
		fresh.ComputeIntersectionData();
		EXPECT_EQ(std::memcmp(&built, &fresh.m_Data.m_Intersect, sizeof(built)), 0) << "slot " << i << " id " << id;
	}
}

TEST(RayTraceSplitSearch, PlaneSetKnowsPlanesByTheirBits)
{
	SplitPlaneSet_t set;
	set.Clear();
	EXPECT_TRUE(set.Insert(1.0f));
	EXPECT_FALSE(set.Insert(1.0f));
	EXPECT_TRUE(set.Insert(0.0f));
	EXPECT_TRUE(set.Insert(-0.0f)) << "a negative zero is another plane's bits";
	EXPECT_FALSE(set.Insert(-0.0f));
	EXPECT_TRUE(set.Insert(std::nextafter(1.0f, 2.0f)));
	// As many planes as one axis may try, colliding or not, all new once and known after.
	SplitPlaneSet_t full;
	full.Clear();
	for (int i = 0; i < 31; ++i)
		EXPECT_TRUE(full.Insert(float(i) * 64.0f)) << i;
	for (int i = 0; i < 31; ++i)
		EXPECT_FALSE(full.Insert(float(i) * 64.0f)) << i;
	full.Clear();
	EXPECT_TRUE(full.Insert(128.0f)) << "cleared";
}
} // namespace
