// Welding piles of rows that share their key bits: the same representatives as walking the tree's answer row by row,
// and one vertex for a pile of 100,000 equal rows.
#include <meshutils/mesh.h>

#include <plinth0/vertexkdtree.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace
{
bool ReferenceFloatsMatch(float a, float b, float tolerance)
{
	if (tolerance > 0.0f)
		return std::fabs(a - b) <= tolerance;
	uint32 ua, ub;
	std::memcpy(&ua, &a, 4);
	std::memcpy(&ub, &b, 4);
	return ua == ub;
}

// The weld by its definition: every row asks the tree and walks the whole answer.
void ReferenceWeldPass(const std::vector<float>& rows, int floats, int keyOffset, const std::vector<float>& tol,
	const std::vector<int>* subset, std::vector<int>& remap, std::vector<int>& unique)
{
	const int n = int(rows.size()) / floats;
	CVertexKDTree tree;
	tree.BuildMidpoint(rows.data() + keyOffset, n, floats, subset ? subset->data() : nullptr,
		subset ? int(subset->size()) : 0);
	std::vector<int> order;
	if (subset)
		order = *subset;
	else
		for (int v = 0; v < n; ++v)
			order.push_back(v);
	CUtlVector<int> found;
	for (int v : order)
	{
		if (remap[size_t(v)] != -1)
			continue;
		const float* row = rows.data() + size_t(v) * floats;
		bool finite = true;
		for (int k = 0; k < 3; ++k)
			finite = finite && (std::isfinite(row[keyOffset + k]) || tol[size_t(keyOffset + k)] <= 0.0f);
		if (!finite)
		{
			remap[size_t(v)] = int(unique.size());
			unique.push_back(v);
			continue;
		}
		float lo[3], hi[3];
		for (int k = 0; k < 3; ++k)
		{
			lo[k] = row[keyOffset + k] - tol[size_t(keyOffset + k)];
			hi[k] = row[keyOffset + k] + tol[size_t(keyOffset + k)];
		}
		tree.FindVertsInBox(lo, hi, found);
		for (int u : found)
		{
			if (u >= v || remap[size_t(u)] == -1)
				continue;
			const float* rep = rows.data() + size_t(unique[size_t(remap[size_t(u)])]) * floats;
			int f = 0;
			while (f < floats && ReferenceFloatsMatch(row[f], rep[f], tol[size_t(f)]))
				++f;
			if (f == floats)
			{
				remap[size_t(v)] = remap[size_t(u)];
				break;
			}
		}
		if (remap[size_t(v)] == -1)
		{
			remap[size_t(v)] = int(unique.size());
			unique.push_back(v);
		}
	}
}

void ReferenceWeld(const std::vector<float>& rows, int floats, const std::vector<float>& tol, std::vector<int>& remap,
	std::vector<int>& unique)
{
	const int n = int(rows.size()) / floats;
	remap.assign(size_t(n), -1);
	unique.clear();
	std::vector<int> atOrigin;
	for (int v = 0; v < n; ++v)
	{
		const float* row = rows.data() + size_t(v) * floats;
		if (row[0] == 0.0f && row[1] == 0.0f && row[2] == 0.0f)
			atOrigin.push_back(v);
	}
	if (atOrigin.size() > 100 && floats >= 6)
		ReferenceWeldPass(rows, floats, 3, tol, &atOrigin, remap, unique);
	ReferenceWeldPass(rows, floats, 0, tol, nullptr, remap, unique);
}

struct WeldCase_t
{
	const char* m_pszName;
	int m_nFloats;
	float m_flTolerance;
	int m_nRows;
	int m_nPiles;		  // distinct positions rows are drawn from
	float m_flJitter;	  // spread of the other floats (0: equal rows)
	float m_flPileSpread; // how far apart the piles' positions lie
	bool m_bOriginPile;	  // a fifth of the rows at the origin
};

std::vector<float> MakeRows(const WeldCase_t& c, uint32 seed)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	std::vector<std::array<float, 3>> centres(size_t(c.m_nPiles));
	for (auto& centre : centres)
		for (float& x : centre)
			x = 1.0f + unit(rng) * c.m_flPileSpread;
	std::vector<float> rows;
	for (int v = 0; v < c.m_nRows; ++v)
	{
		const bool origin = c.m_bOriginPile && rng() % 5 == 0;
		const auto& centre = centres[rng() % centres.size()];
		for (int k = 0; k < 3; ++k)
			rows.push_back(origin ? 0.0f : centre[size_t(k)]);
		for (int f = 3; f < c.m_nFloats; ++f)
		{
			// Few distinct values, so that some rows match and some do not.
			const float step = float(rng() % 4) * c.m_flJitter;
			rows.push_back(step);
		}
	}
	return rows;
}

void ExpectSameAsReference(const std::vector<float>& rows, int floats, const std::vector<float>& tol)
{
	const int n = int(rows.size()) / floats;
	std::vector<int> refRemap, refUnique;
	ReferenceWeld(rows, floats, tol, refRemap, refUnique);

	CMesh input;
	input.AllocateMesh(n, 0, floats, nullptr, 0);
	std::memcpy(input.m_pVertices, rows.data(), rows.size() * sizeof(float));
	CUtlVector<int> remap;
	for (int v = 0; v < n; ++v)
		remap.AddToTail(v);
	CMesh out;
	EXPECT_EQ(out.WeldFrom(input, tol.data(), floats, &remap), n - int(refUnique.size()));
	ASSERT_EQ(out.m_nVertexCount, int(refUnique.size()));
	ASSERT_EQ(remap.Count(), n);
	for (int v = 0; v < n; ++v)
		ASSERT_EQ(remap[v], refRemap[size_t(v)]) << "row " << v;
	for (int i = 0; i < out.m_nVertexCount; ++i)
		EXPECT_EQ(std::memcmp(out.Vertex(i), rows.data() + size_t(refUnique[size_t(i)]) * floats,
					  sizeof(float) * size_t(floats)),
			0)
			<< "vertex " << i;
}
} // namespace

TEST(MeshWeldPiles, RepresentativesAreThoseOfWalkingTheTreeAnswer)
{
	const WeldCase_t cases[] = {
		{"equal rows, bit-equal weld", 3, 0.0f, 400, 1, 0.0f, 0.0f, false},
		{"equal positions, other floats apart", 6, 0.01f, 600, 1, 0.5f, 0.0f, false},
		{"equal positions, other floats in tolerance steps", 6, 0.01f, 600, 2, 0.008f, 0.0f, false},
		{"piles inside one tolerance box", 3, 0.05f, 800, 12, 0.0f, 0.04f, false},
		{"piles inside one box, chained other floats", 5, 0.05f, 800, 12, 0.03f, 0.04f, false},
		{"piles far apart", 4, 0.01f, 800, 20, 0.02f, 100.0f, false},
		{"mixed piles and an origin pile keyed further", 6, 0.01f, 1000, 6, 0.006f, 0.02f, true},
		{"origin pile, bit-equal weld", 6, 0.0f, 1000, 3, 1.0f, 0.0f, true},
		{"few rows per pile", 3, 0.02f, 300, 60, 0.0f, 0.05f, false},
		// More piles in one box than the weld keeps answers for: the rest are welded row by row.
		{"hundreds of piles in one box", 3, 0.05f, 2000, 200, 0.0f, 0.04f, false},
	};
	for (const WeldCase_t& c : cases)
	{
		for (uint32 seed : {1u, 2u, 3u})
		{
			SCOPED_TRACE(std::string(c.m_pszName) + " seed " + std::to_string(seed));
			const std::vector<float> rows = MakeRows(c, seed);
			ExpectSameAsReference(rows, c.m_nFloats, std::vector<float>(size_t(c.m_nFloats), c.m_flTolerance));
		}
	}
}

TEST(MeshWeldPiles, PerFloatTolerancesAndNonFiniteOtherFloats)
{
	// A pile of equal positions whose other floats hold NaN (never within a tolerance) or alternate values.
	std::vector<float> rows;
	for (int v = 0; v < 200; ++v)
	{
		rows.insert(rows.end(), {2.0f, 3.0f, 4.0f});
		rows.push_back(v % 7 == 0 ? std::nanf("") : float(v % 3) * 0.01f);
	}
	ExpectSameAsReference(rows, 4, {0.1f, 0.1f, 0.1f, 0.015f});
	ExpectSameAsReference(rows, 4, {0.0f, 0.1f, 0.0f, 0.0f});

	// Most positions NaN, the first among them, beside piles of equal finite positions.
	std::vector<float> mixed;
	for (int v = 0; v < 3000; ++v)
	{
		const bool bNaN = v % 5 != 1;
		const float x = bNaN ? std::nanf("") : float(v % 3) * 0.01f;
		mixed.insert(mixed.end(), {x, 1.0f, float(v % 2) * 0.01f, float(v % 4) * 0.01f});
	}
	ExpectSameAsReference(mixed, 4, {0.03125f, 0.03125f, 0.03125f, 0.015f});
}

TEST(MeshWeldPiles, AHundredThousandEqualRowsWeldToOneVertex)
{
	const int n = 100000;
	CMesh input;
	input.AllocateMesh(n, 3 * (n / 3), 3, nullptr, 0);
	for (int v = 0; v < n; ++v)
	{
		float* row = input.Vertex(v);
		row[0] = 5.0f;
		row[1] = -2.0f;
		row[2] = 0.25f;
	}
	for (int i = 0; i < input.m_nIndexCount; ++i)
		input.m_pIndices[i] = i;
	CUtlVector<int> remap;
	for (int v = 0; v < n; ++v)
		remap.AddToTail(v);
	const float tolerances[3] = {0.03125f, 0.03125f, 0.03125f};
	CMesh out;
	EXPECT_EQ(out.WeldFrom(input, tolerances, 3, &remap), n - 1);
	ASSERT_EQ(out.m_nVertexCount, 1);
	EXPECT_EQ(out.Vertex(0)[0], 5.0f);
	int notFirst = 0;
	for (int v = 0; v < n; ++v)
		notFirst += remap[v] != 0;
	EXPECT_EQ(notFirst, 0);
	for (int i = 0; i < out.m_nIndexCount; ++i)
		ASSERT_EQ(out.m_pIndices[i], 0);
}

namespace
{
// Positions on a lattice of `spacing` (a few lattice points apart, each taken by several rows), each moved by up to
// `nudge` ulps, so that neighbours lie just inside or just outside the tolerance of each other and of the query box.
std::vector<float> LatticeRows(int floats, int rows, float origin, float spacing, int nudge, float otherStep, uint32 seed)
{
	std::mt19937 rng(seed);
	std::vector<float> out;
	for (int v = 0; v < rows; ++v)
	{
		for (int k = 0; k < 3; ++k)
		{
			float x = origin + float(rng() % 6) * spacing;
			for (int u = int(rng() % uint32(2 * nudge + 1)) - nudge; u != 0; u += u > 0 ? -1 : 1)
				x = std::nextafter(x, u > 0 ? INFINITY : -INFINITY);
			out.push_back(x);
		}
		for (int f = 3; f < floats; ++f)
			out.push_back(float(rng() % 3) * otherStep);
	}
	return out;
}
} // namespace

// Rows whose answer cannot depend on the tree's order are welded without it; these cases put rows at the
// tolerance's edge (matching several representatives, or one just outside the query box), at coordinates too far
// out for cells, on both signs of zero, and under tolerances that put every row in one cell.
TEST(MeshWeldPiles, RowsNearTheToleranceEdgeGetTheTreeWalksAnswer)
{
	struct LatticeCase_t
	{
		const char* m_pszName;
		int m_nFloats;
		float m_flTolerance;
		float m_flOrigin;
		float m_flSpacing;
		int m_nNudge;
		float m_flOtherStep;
	};
	const LatticeCase_t cases[] = {
		{"lattice at the tolerance", 3, 0.03125f, 1.0f, 0.03125f, 2, 0.0f},
		{"lattice at half the tolerance (chains)", 3, 0.03125f, 1.0f, 0.015625f, 1, 0.0f},
		{"lattice at the tolerance, far from the origin", 3, 0.03125f, 4096.0f, 0.03125f, 3, 0.0f},
		{"lattice at the tolerance, other floats at it too", 5, 0.01f, -3.0f, 0.01f, 2, 0.01f},
		{"lattice around zero", 3, 0.03125f, -0.0625f, 0.03125f, 1, 0.0f},
		{"bit-equal weld of nudged rows", 4, 0.0f, 1.0f, 0.5f, 1, 0.25f},
		{"too far out for cells", 3, 0.03125f, 3.0e12f, 1.0e9f, 2, 0.0f},
		{"every row in one cell", 4, 1.0e9f, 1.0f, 0.5f, 0, 1.0f},
	};
	for (const LatticeCase_t& c : cases)
	{
		for (uint32 seed : {1u, 2u, 3u})
		{
			SCOPED_TRACE(std::string(c.m_pszName) + " seed " + std::to_string(seed));
			const std::vector<float> rows =
				LatticeRows(c.m_nFloats, 600, c.m_flOrigin, c.m_flSpacing, c.m_nNudge, c.m_flOtherStep, seed);
			ExpectSameAsReference(rows, c.m_nFloats, std::vector<float>(size_t(c.m_nFloats), c.m_flTolerance));
		}
	}

	// Enough distinct cells for the cell table to grow several times while rows keep landing on chains.
	std::mt19937 rng(7);
	std::vector<float> cloud;
	for (int v = 0; v < 20000; ++v)
	{
		for (int k = 0; k < 3; ++k)
			cloud.push_back(float(rng() % 400) * (0.03125f / 2.0f) + float(rng() % 3) * 1e-7f);
		cloud.push_back(float(rng() % 2));
	}
	ExpectSameAsReference(cloud, 4, {0.03125f, 0.03125f, 0.03125f, 0.5f});

	// Rows near the origin ahead of a pile exactly at it: the pile is welded first, keyed by its other floats, and
	// its representatives lie later in the mesh than the near rows, which therefore may not weld to them.
	std::vector<float> nearOrigin;
	for (int v = 0; v < 400; ++v)
	{
		const float x = v < 150 || v % 3 == 0 ? float(v % 4) * 0.004f : 0.0f;
		nearOrigin.insert(nearOrigin.end(), {x, 0.0f, 0.0f, float(v % 2), 0.0f, 1.0f});
	}
	ExpectSameAsReference(nearOrigin, 6, std::vector<float>(6, 0.01f));

	// Both signs of zero under a bit-equal position weld, and infinite keys under a tolerance.
	std::vector<float> zeros;
	for (int v = 0; v < 300; ++v)
	{
		const float z = v % 3 == 0 ? -0.0f : v % 3 == 1 ? 0.0f : INFINITY;
		zeros.insert(zeros.end(), {z, float(v % 2), 1.0f, float(v % 4)});
	}
	ExpectSameAsReference(zeros, 4, {0.0f, 0.0f, 0.0f, 0.0f});
	ExpectSameAsReference(zeros, 4, {0.01f, 0.0f, 0.01f, 0.0f});
}

// WeldVertices is WeldFrom into a temporary mesh with the attributes' tolerances, then RemoveDegenerateTrianglesFrom
// back: on triangles that collapse under the weld, rows no triangle uses, rows of several attributes and a caller's
// remap list with entries of -1, both ways give the same rows, indices, remap and count.
TEST(MeshWeldPiles, WeldVerticesIsWeldFromThenRemoveDegenerateTriangles)
{
	MeshAttribute_t attributes[2];
	attributes[0].m_AttributeName = "position";
	attributes[0].m_nComponentCount = 3;
	attributes[0].m_nDataType = 42;
	attributes[1].m_AttributeName = "texcoord";
	attributes[1].m_nOffset = 3;
	attributes[1].m_nComponentCount = 2;
	attributes[1].m_nDataType = 41;
	const float texcoordTolerance = 1.0f / 2048.0f;
	for (uint32 seed : {1u, 2u, 3u})
	{
		SCOPED_TRACE("seed " + std::to_string(seed));
		std::mt19937 rng(seed);
		const int n = 3000;
		CMesh mesh;
		mesh.AllocateMesh(n, 3 * 1100, 5, attributes, 2);
		for (int v = 0; v < n; ++v)
		{
			float* row = mesh.Vertex(v);
			// Few positions, a quarter of a tolerance apart at most, so that triangles collapse.
			for (int k = 0; k < 3; ++k)
				row[k] = float(rng() % 4) + float(rng() % 2) * 0.0025f;
			row[3] = float(rng() % 2) * 0.25f;
			row[4] = float(rng() % 3) * 0.0002f; // within the texcoord tolerance of its neighbour value
			// From row 2500 on, positions of their own; from row 2600 on, rows no triangle uses.
			if (v >= 2500)
				row[0] = 10.0f + float(v);
		}
		for (int i = 0; i < mesh.m_nIndexCount; ++i)
			mesh.m_pIndices[i] = int32(rng() % 2600);
		CUtlVector<int> remapList;
		for (int v = 0; v < n; v += 7)
			remapList.AddToTail(v % 11 == 0 ? -1 : v);

		std::vector<float> tolerances = {0.01f, 0.01f, 0.01f, texcoordTolerance, texcoordTolerance};
		CMesh welded, expected;
		CUtlVector<int> expectedRemap;
		expectedRemap.AddMultipleToTail(remapList.Count(), remapList.Base());
		const int expectedRemoved = welded.WeldFrom(mesh, tolerances.data(), 5, &expectedRemap) +
			expected.RemoveDegenerateTrianglesFrom(welded, &expectedRemap);
		ASSERT_GT(welded.m_nIndexCount, expected.m_nIndexCount); // some triangles collapse
		ASSERT_LT(expected.m_nVertexCount, welded.m_nVertexCount);

		EXPECT_EQ(mesh.WeldVertices(0.01f, &remapList), expectedRemoved);
		ASSERT_EQ(mesh.m_nVertexCount, expected.m_nVertexCount);
		ASSERT_EQ(mesh.m_nIndexCount, expected.m_nIndexCount);
		ASSERT_EQ(mesh.m_nFloatsPerVertex, 5);
		ASSERT_EQ(mesh.m_nAttributeCount, 2);
		EXPECT_EQ(std::string(mesh.m_pAttributes[1].m_AttributeName.Get()), "texcoord");
		EXPECT_EQ(std::memcmp(mesh.m_pVertices, expected.m_pVertices, sizeof(float) * size_t(mesh.m_nVertexCount) * 5), 0);
		EXPECT_EQ(std::memcmp(mesh.m_pIndices, expected.m_pIndices, sizeof(int32) * size_t(mesh.m_nIndexCount)), 0);
		ASSERT_EQ(remapList.Count(), expectedRemap.Count());
		for (int i = 0; i < remapList.Count(); ++i)
			EXPECT_EQ(remapList[i], expectedRemap[i]) << "entry " << i;
	}
}

// Pairs of rows a little less than the tolerance apart, one right after the other, swept along each axis in steps
// that share no period with any grid the weld may divide space into: the second of a pair welds to the first
// wherever the pair lies, also when the first was welded only a row before.
TEST(MeshWeldPiles, ARowRightAfterANearRepresentativeWeldsToIt)
{
	const float t = 0.03125f;
	for (int axis = 0; axis < 3; ++axis)
	{
		SCOPED_TRACE("axis " + std::to_string(axis));
		std::vector<float> rows;
		const int pairs = 700;
		for (int p = 0; p < pairs; ++p)
		{
			float first[3] = {1.5f, -2.25f, 0.75f};
			first[axis] += float(p) * 3.1415927f * t;
			float second[3] = {first[0], first[1], first[2]};
			second[axis] += (p % 2 ? 0.9f : -0.9f) * t;
			rows.insert(rows.end(), first, first + 3);
			rows.insert(rows.end(), second, second + 3);
		}
		ExpectSameAsReference(rows, 3, std::vector<float>(3, t));

		CMesh input, out;
		input.AllocateMesh(2 * pairs, 0, 3, nullptr, 0);
		std::memcpy(input.m_pVertices, rows.data(), rows.size() * sizeof(float));
		const float tolerances[3] = {t, t, t};
		EXPECT_EQ(out.WeldFrom(input, tolerances, 3, nullptr), pairs);
	}
}

// A crowd of representatives close enough to share one cell gives its rows long runs to read; rows elsewhere, taken
// in between, still have short ones. Both kinds keep the tree walk's answer.
TEST(MeshWeldPiles, RowsBesideACrowdedCellGetTheTreeWalksAnswer)
{
	const float t = 0.03125f;
	std::mt19937 rng(11);
	std::vector<float> rows;
	for (int i = 0; i < 1500; ++i)
	{
		// Crowd rows: steps of a third of the tolerance inside a box of a few tolerances, so most rows match
		// several representatives and many representatives share a cell.
		for (int r = 0; r < 3; ++r)
		{
			for (int k = 0; k < 3; ++k)
				rows.push_back(1.0f + float(rng() % 24) * (t / 3.0f));
		}
		// Sparse rows in pairs, the second within the tolerance of the first.
		const float x = 40.0f + float(i / 2) * 2.7182817f * t + (i % 2 ? (i % 4 == 1 ? 0.9f : -0.9f) * t : 0.0f);
		rows.insert(rows.end(), {x, -3.0f, 0.5f});
	}
	ExpectSameAsReference(rows, 3, std::vector<float>(3, t));
}
