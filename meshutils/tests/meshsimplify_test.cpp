// Quadric-error simplification: size limits, collapse budget, boundaries and refused collapses; the face test kernels.
#include <meshutils/meshsimplify.h>

#include "../meshsimplify_facetests.h"

#include <meshutils/mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace
{
void Fill(CMesh& mesh, const std::vector<float>& positions, const std::vector<int>& indices)
{
	mesh.AllocateMesh(int(positions.size()) / 3, int(indices.size()), 3, nullptr, 0);
	std::memcpy(mesh.m_pVertices, positions.data(), positions.size() * sizeof(float));
	std::memcpy(mesh.m_pIndices, indices.data(), indices.size() * sizeof(int));
}

// An n x n grid of quads over [0, n]^2 in the plane z = 0, facing +z.
void Grid(CMesh& mesh, int n)
{
	std::vector<float> p;
	std::vector<int> idx;
	for (int y = 0; y <= n; ++y)
	{
		for (int x = 0; x <= n; ++x)
			p.insert(p.end(), {float(x), float(y), 0.0f});
	}
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			const int v = y * (n + 1) + x;
			idx.insert(idx.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
		}
	}
	Fill(mesh, p, idx);
}

std::set<std::tuple<float, float, float>> Positions(const CMesh& mesh)
{
	std::set<std::tuple<float, float, float>> out;
	for (int v = 0; v < mesh.m_nVertexCount; ++v)
		out.emplace(mesh.Vertex(v)[0], mesh.Vertex(v)[1], mesh.Vertex(v)[2]);
	return out;
}

double SignedAreaZ(const CMesh& mesh)
{
	double area = 0.0;
	for (int t = 0; t < mesh.m_nIndexCount; t += 3)
	{
		const float* a = mesh.Vertex(mesh.m_pIndices[t]);
		const float* b = mesh.Vertex(mesh.m_pIndices[t + 1]);
		const float* c = mesh.Vertex(mesh.m_pIndices[t + 2]);
		area += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
	}
	return area;
}
} // namespace

TEST(SimplifyTriangleMesh, BelowTheLimitsComesBackAsACopy)
{
	CMesh single, grid, out;
	Fill(single, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2});
	single.m_Material.Set("materials/a.zmat");
	SimplifyTriangleMesh(out, single, 10.0f);
	EXPECT_EQ(out.m_nVertexCount, 4); // unused vertex kept: a plain copy
	EXPECT_STREQ(out.m_Material.Get(), "materials/a.zmat");

	Grid(grid, 2);
	SimplifyTriangleMesh(out, grid, 0.0f);
	EXPECT_EQ(out.m_nVertexCount, 9);
	EXPECT_EQ(out.m_nIndexCount, 24);
}

TEST(SimplifyTriangleMesh, FlatSquareKeepsItsCorners)
{
	CMesh grid, out;
	Grid(grid, 4);
	grid.m_nCollisionType = 4;
	grid.m_Name.Set("floor");
	SimplifyTriangleMesh(out, grid, 1.0f);
	EXPECT_EQ(out.m_nVertexCount, 4); // 25 - 4 collapses allowed, every one free on a flat sheet
	const auto kept = Positions(out);
	for (auto corner : {std::make_tuple(0.f, 0.f, 0.f), std::make_tuple(4.f, 0.f, 0.f), std::make_tuple(4.f, 4.f, 0.f),
			 std::make_tuple(0.f, 4.f, 0.f)})
		EXPECT_TRUE(kept.count(corner)) << std::get<0>(corner) << "," << std::get<1>(corner);
	// Still a flat, unfolded cover of the square.
	EXPECT_NEAR(SignedAreaZ(out), 16.0, 1e-4);
	for (int v = 0; v < out.m_nVertexCount; ++v)
	{
		EXPECT_EQ(out.Vertex(v)[2], 0.0f);
		EXPECT_GE(out.Vertex(v)[0], 0.0f);
		EXPECT_LE(out.Vertex(v)[0], 4.0f);
	}
	EXPECT_EQ(out.m_nFloatsPerVertex, 3);
	EXPECT_STREQ(out.m_pAttributes[0].m_AttributeName.Get(), "position");
	EXPECT_EQ(out.m_nCollisionType, 4);
	EXPECT_STREQ(out.m_Name.Get(), "floor");
}

TEST(SimplifyTriangleMesh, CollapseBudget)
{
	CMesh grid, out;
	Grid(grid, 4);
	SimplifyTriangleMesh(out, grid, 1.0f, 1);
	EXPECT_EQ(out.m_nVertexCount, 24); // each collapse removes exactly one vertex
	SimplifyTriangleMesh(out, grid, 1.0f, 0);
	EXPECT_EQ(out.m_nVertexCount, 25);
}

TEST(SimplifyTriangleMesh, CurvedSurfaceKeepsItsShapeUnderASmallError)
{
	// A bent sheet: the ridge along x = 2 costs far more than the tiny error allowed, the flat halves do not.
	CMesh grid, out;
	Grid(grid, 4);
	for (int v = 0; v < grid.m_nVertexCount; ++v)
		grid.Vertex(v)[2] = std::fabs(grid.Vertex(v)[0] - 2.0f);
	SimplifyTriangleMesh(out, grid, 1e-6f);
	EXPECT_EQ(out.m_nVertexCount, 6); // four corners and the two ends of the ridge
	const auto kept = Positions(out);
	for (float y : {0.f, 4.f})
		EXPECT_TRUE(kept.count({2.f, y, 0.f})) << y;
	for (int v = 0; v < out.m_nVertexCount; ++v)
		EXPECT_NEAR(out.Vertex(v)[2], std::fabs(out.Vertex(v)[0] - 2.0f), 1e-4f) << v;
}

TEST(SimplifyTriangleMesh, UnreferencedVerticesAreDropped)
{
	CMesh grid, out;
	Grid(grid, 2);
	std::vector<float> rows(grid.m_pVertices, grid.m_pVertices + 27);
	std::vector<int> idx(grid.m_pIndices, grid.m_pIndices + 24);
	rows.insert(rows.end(), {9, 9, 9});
	CMesh withSpare;
	Fill(withSpare, rows, idx);
	SimplifyTriangleMesh(out, withSpare, 1.0f, 0);
	EXPECT_EQ(out.m_nVertexCount, 9);
	EXPECT_FALSE(Positions(out).count({9.f, 9.f, 9.f}));
}

TEST(SimplifyTriangleMesh, EdgeOfThreeFacesIsNeverCollapsed)
{
	// Three fins sharing the edge 0-1; every other edge lies on a boundary that bends at 0 and 1.
	CMesh fins, out;
	Fill(fins, {0, 0, 0, 0, 0, 1, 1, 0, 0.5f, -1, 0.1f, 0.5f, 0, 1, 0.5f}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
	SimplifyTriangleMesh(out, fins, 100.0f);
	const auto kept = Positions(out);
	EXPECT_TRUE(kept.count({0.f, 0.f, 0.f}));
	EXPECT_TRUE(kept.count({0.f, 0.f, 1.f}));
}

// The face test kernels on their own.
namespace simplifierfacetests
{
struct FaceTestCase_t
{
	double m_Corners[9];
	double m_Normal[3];
	int m_nMoved;
	double m_flKeptSide;
	double m_flRatioBefore;
};

void WriteCase(double* r, const FaceTestCase_t& c)
{
	for (int k = 0; k < 9; ++k)
		r[(FACETEST_CORNERS + k) * kFaceTestLanes] = c.m_Corners[k];
	for (int k = 0; k < 3; ++k)
		r[(FACETEST_NORMAL + k) * kFaceTestLanes] = c.m_Normal[k];
	r[FACETEST_KEPT_SIDE * kFaceTestLanes] = c.m_flKeptSide;
	r[FACETEST_RATIO_BEFORE * kFaceTestLanes] = c.m_flRatioBefore;
	r[FACETEST_MOVED * kFaceTestLanes] = double(c.m_nMoved);
}

void AddCase(CFaceTestBatch& batch, const FaceTestCase_t& c)
{
	WriteCase(batch.Append(), c);
}

struct FaceTestResults_t
{
	std::vector<double> m_Terms;
	std::vector<uint8_t> m_Rejects;
};

FaceTestResults_t RunScalar(const CFaceTestBatch& batch, double maxError)
{
	FaceTestResults_t r{std::vector<double>(batch.Count()), std::vector<uint8_t>(batch.Count())};
	RunFaceTestsScalar(batch.Blocks(), batch.Count(), maxError, r.m_Terms.data(), r.m_Rejects.data());
	return r;
}

FaceTestResults_t RunLanes(const CFaceTestBatch& batch, double maxError)
{
	FaceTestResults_t r{std::vector<double>(batch.Count()), std::vector<uint8_t>(batch.Count())};
	RunFaceTestsLanes(batch.Blocks(), batch.Count(), maxError, r.m_Terms.data(), r.m_Rejects.data());
	return r;
}

double SideLength(const double* p, const double* q)
{
	const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
	return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Unit normal of the corners, or zero.
void NormalOf(const double* c, double* n)
{
	const double e1[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
	const double e2[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
	const double x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
	const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
	for (int k = 0; k < 3; ++k)
		n[k] = len > 0.0 ? x[k] / len : 0.0;
}

// Requests of every kind the simplifier can meet and some it should not: ordinary faces, faces pushed past the turn
// limit and near it, slivers, faces with two corners on one point, tiny and huge coordinates, NaN and infinite corners
// and ratios.
std::vector<FaceTestCase_t> MixedCases(int count)
{
	std::mt19937_64 rng(20270101);
	std::uniform_real_distribution<double> unit(-1.0, 1.0);
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	std::vector<FaceTestCase_t> cases;
	for (int i = 0; i < count; ++i)
	{
		FaceTestCase_t c{};
		for (double& v : c.m_Corners)
			v = unit(rng);
		c.m_nMoved = int(rng() % 3);
		const int kind = int(rng() % 10);
		double before[9];
		std::memcpy(before, c.m_Corners, sizeof(before));
		// The corner before the move: near where it ends up, so that most faces turn a little.
		for (int k = 0; k < 3; ++k)
			before[c.m_nMoved * 3 + k] += 0.3 * unit(rng);
		NormalOf(before, c.m_Normal);
		switch (kind)
		{
		case 1: // turned about 60 degrees: the stored normal tilted so that the cosine lands near 0.5
		{
			double n[3];
			NormalOf(c.m_Corners, n);
			double t[3] = {unit(rng), unit(rng), unit(rng)};
			const double along = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
			for (int k = 0; k < 3; ++k)
				t[k] -= along * n[k];
			const double tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
			const double angle = std::acos(0.5) + 1e-9 * unit(rng);
			for (int k = 0; k < 3; ++k)
				c.m_Normal[k] = std::cos(angle) * n[k] + std::sin(angle) * t[k] / tl;
			break;
		}
		case 2: // two corners on one point
			std::memcpy(&c.m_Corners[((c.m_nMoved + 1) % 3) * 3], &c.m_Corners[c.m_nMoved * 3], 3 * sizeof(double));
			break;
		case 3: // a sliver: the moved corner almost on the opposite side
		{
			const int a = (c.m_nMoved + 1) % 3 * 3, b = (c.m_nMoved + 2) % 3 * 3;
			const double t = 0.5 + 0.5 * unit(rng);
			for (int k = 0; k < 3; ++k)
				c.m_Corners[c.m_nMoved * 3 + k] =
					c.m_Corners[a + k] + t * (c.m_Corners[b + k] - c.m_Corners[a + k]) + 1e-4 * unit(rng);
			break;
		}
		case 4: // tiny
			for (double& v : c.m_Corners)
				v *= 1e-160;
			break;
		case 5: // huge
			for (double& v : c.m_Corners)
				v *= 1e155;
			break;
		case 6: // a NaN or infinite coordinate
			c.m_Corners[rng() % 9] = rng() % 2 ? nan : (rng() % 2 ? inf : -inf);
			break;
		default:
			break;
		}
		const int across = (c.m_nMoved + 1) % 3;
		c.m_flKeptSide = SideLength(&c.m_Corners[across * 3], &c.m_Corners[(across + 1) % 3 * 3]);
		c.m_flRatioBefore = 1.0 + 4.0 * (0.5 + 0.5 * unit(rng));
		if (kind == 7)
			c.m_flRatioBefore = rng() % 2 ? nan : inf;
		if (kind == 8)
			c.m_flKeptSide = 0.0;
		cases.push_back(c);
	}
	return cases;
}

// The lanes are only worth having if they give the simplifier exactly what the scalar loop gives: every term and
// every rejection, to the bit, for any request, also in a last block that is not full.
TEST(SimplifierFaceTests, LanesGiveTheScalarLoopsBits)
{
	if (!FaceTestLanesSupported())
		GTEST_SKIP() << "no vector lanes on this processor";
	for (int count : {1, 3, 4, 5, 4099})
	{
		CFaceTestBatch batch;
		for (const FaceTestCase_t& c : MixedCases(count))
			AddCase(batch, c);
		for (double maxError : {0.01, 3.4028234663852886e38})
		{
			const FaceTestResults_t scalar = RunScalar(batch, maxError);
			const FaceTestResults_t lanes = RunLanes(batch, maxError);
			for (size_t i = 0; i < batch.Count(); ++i)
			{
				SCOPED_TRACE(testing::Message() << "request " << i << " of " << count << ", bound " << maxError);
				EXPECT_EQ(scalar.m_Rejects[i], lanes.m_Rejects[i]);
				EXPECT_EQ(0, std::memcmp(&scalar.m_Terms[i], &lanes.m_Terms[i], sizeof(double)))
					<< scalar.m_Terms[i] << " against " << lanes.m_Terms[i];
			}
		}
	}
}

// Requests written once for all the targets a vertex may move to: run to a target, each answers as the request with
// that target in its moved corner's rows does, whatever those rows hold, in both kernels.
TEST(SimplifierFaceTests, RunToATargetAnswersAsTheTargetsOwnRequests)
{
	const std::vector<FaceTestCase_t> cases = MixedCases(4099);
	const double targets[][3] = {{0.25, -0.5, 0.125}, {cases[7].m_Corners[0], cases[7].m_Corners[1], 3.0},
		{1e30, -1e-30, 0.0}};
	for (int count : {1, 5, 4099})
	{
		for (const auto& t : targets)
		{
			CFaceTestBatch withTarget, withOther;
			for (int i = 0; i < count; ++i)
			{
				FaceTestCase_t c = cases[size_t(i)];
				double* moved = c.m_Corners + 3 * c.m_nMoved;
				for (int k = 0; k < 3; ++k)
					moved[k] = t[k];
				AddCase(withTarget, c);
				for (int k = 0; k < 3; ++k)
					moved[k] = std::numeric_limits<double>::quiet_NaN();
				AddCase(withOther, c);
			}
			const double maxError = 0.01;
			const FaceTestResults_t expected = RunScalar(withTarget, maxError);
			FaceTestResults_t scalar{std::vector<double>(size_t(count)), std::vector<uint8_t>(size_t(count))};
			RunFaceTestsToTargetScalar(
				withOther.Blocks(), size_t(count), t, maxError, scalar.m_Terms.data(), scalar.m_Rejects.data());
			FaceTestResults_t lanes = scalar;
			const bool haveLanes = FaceTestLanesSupported();
			if (haveLanes)
				RunFaceTestsToTargetLanes(
					withOther.Blocks(), size_t(count), t, maxError, lanes.m_Terms.data(), lanes.m_Rejects.data());
			for (size_t i = 0; i < size_t(count); ++i)
			{
				SCOPED_TRACE(testing::Message() << "request " << i << " of " << count << ", target " << t[0]);
				EXPECT_EQ(expected.m_Rejects[i], scalar.m_Rejects[i]);
				EXPECT_EQ(0, std::memcmp(&expected.m_Terms[i], &scalar.m_Terms[i], sizeof(double)));
				EXPECT_EQ(expected.m_Rejects[i], lanes.m_Rejects[i]);
				EXPECT_EQ(0, std::memcmp(&expected.m_Terms[i], &lanes.m_Terms[i], sizeof(double)));
			}
		}
	}
}

// The mixed requests reach every outcome, so that the comparison above compares something.
TEST(SimplifierFaceTests, MixedRequestsReachEveryOutcome)
{
	CFaceTestBatch batch;
	for (const FaceTestCase_t& c : MixedCases(4099))
		AddCase(batch, c);
	const FaceTestResults_t r = RunScalar(batch, 1.0);
	int rejected = 0, penalized = 0, unpenalized = 0;
	for (size_t i = 0; i < batch.Count(); ++i)
	{
		if (r.m_Rejects[i])
			++rejected;
		else if (r.m_Terms[i] > 0.0)
			++penalized;
		else if (r.m_Terms[i] == 0.0 && std::signbit(r.m_Terms[i]))
			++unpenalized;
	}
	EXPECT_GT(rejected, 100);
	EXPECT_GT(penalized, 100);
	EXPECT_GT(unpenalized, 100);
	EXPECT_EQ(rejected + penalized + unpenalized, int(batch.Count()));
}

// What a face test answers, by hand: both kernels give it.
TEST(SimplifierFaceTests, AnswersByCase)
{
	const double h = std::sqrt(3.0) / 2.0;
	struct Row_t
	{
		const char* m_pName;
		FaceTestCase_t m_Case;
		bool m_bRejects;
		double m_flTerm; // when not rejected; -0 for no penalty
	};
	// An equilateral triangle of side 1 in the z = 0 plane has shape ratio 1 (up to rounding).
	const Row_t rows[] = {
		{"more regular than before: no penalty", {{0, 0, 0, 1, 0, 0, 0.5, h, 0}, {0, 0, 1}, 2, 1.0, 2.0}, false, -0.0},
		{"less regular than before: the growth times 0.05 * bound",
			{{0, 0, 0, 1, 0, 0, 0.5, h, 0}, {0, 0, 1}, 2, 1.0, 0.5}, false, 0.5 * 0.05 * 2.0},
		{"flattened onto a line", {{0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 0, 1}, 2, 1.0, 1.0}, true, 0.0},
		{"shrunk below the area limit", {{0, 0, 0, 1e-3, 0, 0, 0, 1e-3, 0}, {0, 0, 1}, 1, 1e-3, 1.0}, true, 0.0},
		{"turned over", {{0, 0, 0, 0.5, h, 0, 1, 0, 0}, {0, 0, 1}, 1, 1.0, 1.0}, true, 0.0},
		{"turned by 70 degrees", {{0, 0, 0, 1, 0, 0, 0.5, h, 0}, {0, std::sin(1.22), std::cos(1.22)}, 2, 1.0, 1.0},
			true, 0.0},
		{"turned by 50 degrees", {{0, 0, 0, 1, 0, 0, 0.5, h, 0}, {0, std::sin(0.87), std::cos(0.87)}, 2, 1.0, 2.0},
			false, -0.0},
		{"two corners on one point", {{0, 0, 0, 0, 0, 0, 0.5, h, 0}, {0, 0, 1}, 0, 1.0, 1.0}, true, 0.0},
		{"a NaN corner", {{0, 0, 0, 1, 0, 0, 0.5, std::nan(""), 0}, {0, 0, 1}, 2, 1.0, 1.0}, true, 0.0},
	};
	CFaceTestBatch batch;
	for (const Row_t& row : rows)
		AddCase(batch, row.m_Case);
	std::vector<FaceTestResults_t> results = {RunScalar(batch, 2.0)};
	if (FaceTestLanesSupported())
		results.push_back(RunLanes(batch, 2.0));
	for (const FaceTestResults_t& r : results)
	{
		for (size_t i = 0; i < std::size(rows); ++i)
		{
			SCOPED_TRACE(rows[i].m_pName);
			EXPECT_EQ(rows[i].m_bRejects, r.m_Rejects[i] != 0);
			if (rows[i].m_flTerm == 0.0)
				EXPECT_EQ(0, std::memcmp(&rows[i].m_flTerm, &r.m_Terms[i], sizeof(double))) << r.m_Terms[i];
			else
				EXPECT_NEAR(rows[i].m_flTerm, r.m_Terms[i], 1e-12);
		}
	}
}

// The kept side is what the ratio after the move is measured with: the side across the moved corner is not measured
// again (a collapse moves only that corner).
TEST(SimplifierFaceTests, TheSideAcrossTheMovedCornerIsTheKeptOne)
{
	const double h = std::sqrt(3.0) / 2.0;
	CFaceTestBatch batch;
	for (int moved = 0; moved < 3; ++moved)
	{
		// Unit equilateral corners, the side across the moved corner stated as 1.5: ratio of sides (1, 1, 1.5).
		AddCase(batch, {{0, 0, 0, 1, 0, 0, 0.5, h, 0}, {0, 0, 1}, moved, 1.5, 1.0});
	}
	const double s = 0.5 * (1.0 + 1.0 + 1.5);
	const double expected = (1.0 * 1.0 * 1.5 / (8.0 * (s - 1.0) * (s - 1.0) * (s - 1.5)) - 1.0) * 0.05;
	std::vector<FaceTestResults_t> results = {RunScalar(batch, 1.0)};
	if (FaceTestLanesSupported())
		results.push_back(RunLanes(batch, 1.0));
	for (const FaceTestResults_t& r : results)
	{
		for (int moved = 0; moved < 3; ++moved)
		{
			SCOPED_TRACE(moved);
			EXPECT_EQ(0, r.m_Rejects[size_t(moved)]);
			EXPECT_NEAR(expected, r.m_Terms[size_t(moved)], 1e-12);
		}
	}
}

// The simplifier reserves room for a side's requests and then appends them unchecked: in runs that do not end on a
// block, the requests must land where appending one by one puts them, within blocks that were made.
TEST(SimplifierFaceTests, ReservedRequestsLandWhereAppendedOnesDo)
{
	const std::vector<FaceTestCase_t> cases = MixedCases(23);
	CFaceTestBatch appended, reserved;
	for (const FaceTestCase_t& c : cases)
		AddCase(appended, c);
	size_t next = 0;
	for (size_t run : {3, 1, 6, 0, 4, 9})
	{
		reserved.Reserve(run);
		EXPECT_GE(reserved.Capacity(), reserved.Count() + run);
		for (size_t k = 0; k < run; ++k)
			WriteCase(reserved.AppendReserved(), cases[next++]);
	}
	ASSERT_EQ(cases.size(), next);
	ASSERT_EQ(appended.Count(), reserved.Count());
	for (size_t i = 0; i < appended.Count(); ++i)
	{
		for (int row = 0; row < FACETEST_MOVED + 1; ++row)
		{
			SCOPED_TRACE(testing::Message() << "request " << i << ", row " << row);
			const double* a = &appended.Blocks()[i / kFaceTestLanes].m_Rows[row][i % kFaceTestLanes];
			const double* b = &reserved.Blocks()[i / kFaceTestLanes].m_Rows[row][i % kFaceTestLanes];
			EXPECT_EQ(0, std::memcmp(a, b, sizeof(double))) << *a << " against " << *b;
		}
	}
}
} // namespace simplifierfacetests
