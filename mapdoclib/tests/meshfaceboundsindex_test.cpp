// The face-bounds index of a culling gather: the touched build faces it hands on are the faces of the plain walk
// over every face record with the exact box test, in the same order, through edits, deletions, displaced patches
// and transforms, whether its stored bounds decide a face or its points do; a change of the mesh rebuilds it;
// gathers on several threads share it.
#include "dravikpolymeshtestsupport.h"
#include "meshes/mapmesh_gather.h"
#include "meshes/meshfaceboundsindex.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using namespace DravikMeshTest;

constexpr int FACEBOUNDS_COLUMNS = 12;
constexpr int FACEBOUNDS_ROWS = 10;

// A floor of unit quads in z = 0 from (0, 0) to (12, 10), face i at column i % 12, row i / 12. Face 0 uses the
// second material, which draws; face 1 a third material flagged out of drawing.
Built_t FaceBoundsFloor(CDravikPolyMesh& mesh)
{
	std::vector<Vector> points;
	for (int y = 0; y <= FACEBOUNDS_ROWS; ++y)
	{
		for (int x = 0; x <= FACEBOUNDS_COLUMNS; ++x)
			points.push_back(Vector(float(x), float(y), 0.0f));
	}
	std::vector<std::vector<int>> loops;
	for (int y = 0; y < FACEBOUNDS_ROWS; ++y)
	{
		for (int x = 0; x < FACEBOUNDS_COLUMNS; ++x)
		{
			const int v = y * (FACEBOUNDS_COLUMNS + 1) + x;
			loops.push_back({v, v + 1, v + FACEBOUNDS_COLUMNS + 2, v + FACEBOUNDS_COLUMNS + 1});
		}
	}
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	mesh.FindOrAddMaterial("materials/floor.zmat");
	Built_t built = Build(mesh, points, loops);
	mesh.AssignMaterialToFaces(&built.m_Faces[0], 1, "materials/second.zmat");
	mesh.AssignMaterialToFaces(&built.m_Faces[1], 1, "materials/hidden.zmat");
	mesh.SetMaterialFlags(mesh.FindOrAddMaterial("materials/hidden.zmat"), 1);
	return built;
}

// Lifts the whole displaced surface of the face (subdivided to level 1) by the height.
void FaceBoundsLiftPatch(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, float flHeight)
{
	mesh.SetFaceSubdivisionLevel(hFace, 1);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(hFace, corners);
	for (const HalfEdgeHandle_t& hCorner : corners)
	{
		Vector base[289], displaced[289];
		const int n = mesh.GetPatchPositions(hCorner, base, displaced, 289);
		for (int k = 0; k < n; ++k)
			displaced[k] = base[k] + Vector(0.0f, 0.0f, flHeight);
		mesh.SetPatchDisplacementFromPositions(hCorner, displaced, n);
	}
}

// The plain walk: every draw build face, then the exact box test.
CUtlVector<FaceHandle_t> FaceBoundsPlainWalk(const CDravikPolyMesh& mesh, const uint8* pMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform)
{
	CUtlVector<FaceHandle_t> all, out;
	CollectBuildFaces(mesh, BUILDFACES_DRAW, pMask, all);
	mesh.FindFacesInBox(mins, maxs, transform, all, out);
	return out;
}

// The indexed form the gather uses.
CUtlVector<FaceHandle_t> FaceBoundsIndexed(const CDravikPolyMesh& mesh, const uint8* pMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform)
{
	CUtlVector<FaceHandle_t> out;
	CollectBuildFacesInBox(mesh, pMask, mins, maxs, transform, out);
	return out;
}

std::vector<int> FaceBoundsPositions(const Built_t& built, const CUtlVector<FaceHandle_t>& faces)
{
	std::vector<int> out;
	for (const FaceHandle_t& hFace : faces)
	{
		int nAt = -1;
		for (size_t i = 0; i < built.m_Faces.size(); ++i)
			nAt = built.m_Faces[i] == hFace ? int(i) : nAt;
		out.push_back(nAt);
	}
	return out;
}

matrix3x4_t FaceBoundsTurnedScaled()
{
	// A quarter turn about Z, doubled, then moved by (100, 0, 5).
	matrix3x4_t m = Identity();
	m[0][0] = 0.0f;
	m[0][1] = -2.0f;
	m[1][0] = 2.0f;
	m[1][1] = 0.0f;
	m[2][2] = 2.0f;
	m[0][3] = 100.0f;
	m[2][3] = 5.0f;
	return m;
}

struct FaceBoundsCase_t
{
	const char* m_pszWhat;
	Vector m_vMins, m_vMaxs;
	matrix3x4_t m_Transform;
	std::vector<int> m_Expected; // positions in the floor's face list, in the order returned
};

void FaceBoundsExpectCases(const CDravikPolyMesh& mesh, const Built_t& built, const std::vector<FaceBoundsCase_t>& cases)
{
	for (const FaceBoundsCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		const CUtlVector<FaceHandle_t> plain = FaceBoundsPlainWalk(mesh, nullptr, c.m_vMins, c.m_vMaxs, c.m_Transform);
		const CUtlVector<FaceHandle_t> indexed = FaceBoundsIndexed(mesh, nullptr, c.m_vMins, c.m_vMaxs, c.m_Transform);
		EXPECT_EQ(FaceBoundsPositions(built, plain), c.m_Expected);
		EXPECT_EQ(FaceBoundsPositions(built, indexed), c.m_Expected);
	}
}
} // namespace

TEST(MeshFaceBoundsIndex, GivesTheFacesOfThePlainWalkInItsOrder)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	FaceBoundsLiftPatch(mesh, built.m_Faces[50], 6.0f); // column 2, row 4
	const float big = 1000.0f;
	std::vector<int> drawn;
	for (int i = 0; i < FACEBOUNDS_COLUMNS * FACEBOUNDS_ROWS; ++i)
	{
		if (i != 1)
			drawn.push_back(i);
	}
	const std::vector<FaceBoundsCase_t> cases = {
		{"a box over part of the floor", {2.5f, 3.5f, -1}, {4.5f, 4.5f, 1}, Identity(), {38, 39, 40, 50, 51, 52}},
		{"bounds included at a corner", {5, 5, 0}, {5, 5, 0}, Identity(), {52, 53, 64, 65}},
		{"only the lifted patch reaches the box", {2.2f, 4.2f, 5}, {2.8f, 4.8f, 7}, Identity(), {50}},
		{"the patch's bounds cross the box, no sample inside", {2.2f, 4.2f, 3}, {2.8f, 4.8f, 4}, Identity(), {50}},
		{"a box just above the patch", {2.2f, 4.2f, 6.0001f}, {2.8f, 4.8f, 7}, Identity(), {}},
		{"a box resting on the patch", {2.2f, 4.2f, 6}, {2.8f, 4.8f, 7}, Identity(), {50}},
		{"a drawn face beside a hidden one", {0.2f, 0.2f, -1}, {1.8f, 0.8f, 1}, Identity(), {0}},
		{"beside the floor", {20, 20, -1}, {30, 30, 1}, Identity(), {}},
		{"all of it, in record order", {-big, -big, -big}, {big, big, big}, Identity(), drawn},
		// Under the matrix local (x, y) lands at (100 - 2y, 2x): the box keeps local x in 1.25..1.75 and y in
		// 0.25..0.75, face 1 (hidden) alone; widened in y to 1.25 it reaches face 13.
		{"turned and scaled, a hidden face only", {98.5f, 2.5f, 4}, {99.5f, 3.5f, 6}, FaceBoundsTurnedScaled(), {}},
		{"turned and scaled", {97.5f, 2.5f, 4}, {99.5f, 3.5f, 6}, FaceBoundsTurnedScaled(), {13}},
	};
	FaceBoundsExpectCases(mesh, built, cases);
}

TEST(MeshFaceBoundsIndex, CornersOutsideTheNumbersAgreeWithThePlainWalk)
{
	// Face 26 gets a NaN corner, face 40 a corner at +inf x and face 41 one at -inf x as well: bounds with no centre.
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	const float inf = std::numeric_limits<float>::infinity();
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	const auto corner = [&](int x, int y) -> Vector& {
		return pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(y * (FACEBOUNDS_COLUMNS + 1) + x)])];
	};
	corner(3, 3) = Vector(std::nanf(""), 3, 0);
	corner(5, 4) = Vector(inf, 4, 0);
	corner(5, 3) = Vector(-inf, 3, 0);
	const Vector boxes[][2] = {{{2.2f, 2.2f, -1}, {2.8f, 2.8f, 1}}, {{3.2f, 2.2f, -1}, {3.8f, 2.8f, 1}},
		{{100, 3.2f, -1}, {200, 3.8f, 1}}, {{-200, 3.2f, -1}, {-100, 3.8f, 1}}, {{-1000, -1000, -1}, {1000, 1000, 1}}};
	for (const auto& box : boxes)
	{
		SCOPED_TRACE(box[0].x);
		const std::vector<int> plain = FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, nullptr, box[0], box[1], Identity()));
		EXPECT_FALSE(plain.empty());
		EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, box[0], box[1], Identity())), plain);
	}
}

TEST(MeshFaceBoundsIndex, TheStoredBoundsDecideWhereTheyCan)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	const float inf = std::numeric_limits<float>::infinity();
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(4 * (FACEBOUNDS_COLUMNS + 1) + 9)])] = Vector(inf, 4, 0);
	const std::shared_ptr<const CMeshFaceBoundsIndex> pIndex = mesh.m_pFaceBoundsCache->GetIndex(mesh);
	// A record the search leaves out is apart.
	const auto verdict = [&](int nFace, const Vector& mins, const Vector& maxs, const matrix3x4_t& transform) {
		CUtlVector<CMeshFaceBoundsIndex::JudgedRecord_t> records;
		pIndex->FindRecords(FaceBoxJudge_t(mins, maxs, transform), records);
		const int nRecord = mesh.GetFaceDataIndex(built.m_Faces[size_t(nFace)]);
		for (const CMeshFaceBoundsIndex::JudgedRecord_t& record : records)
		{
			if (record.m_nRecord == nRecord)
				return record.m_nVerdict;
		}
		return FACEBOX_APART;
	};
	struct Case_t
	{
		const char* m_pszWhat;
		int m_nFace;
		Vector m_vMins, m_vMaxs;
		matrix3x4_t m_Transform;
		EFaceBoxVerdict m_Expected;
	};
	const Case_t cases[] = {
		{"crossing the box", 38, {2.5f, 3.5f, -1}, {4.5f, 4.5f, 1}, Identity(), FACEBOX_TOUCHED},
		{"far from it", 0, {2.5f, 3.5f, -1}, {4.5f, 4.5f, 1}, Identity(), FACEBOX_APART},
		{"a box as flat as the floor", 0, {-1, -1, 0}, {13, 11, 0}, Identity(), FACEBOX_TOUCHED},
		{"a box above the floor", 0, {-1, -1, 0.5f}, {13, 11, 1}, Identity(), FACEBOX_APART},
		{"met at a corner only", 52, {5, 5, 0}, {5, 5, 0}, Identity(), FACEBOX_UNDECIDED},
		{"moved onto the box", 38, {102.5f, 3.5f, -1}, {104.5f, 4.5f, 1}, Translation(Vector(100, 0, 0)), FACEBOX_TOUCHED},
		{"moved away from it", 38, {2.5f, 3.5f, -1}, {4.5f, 4.5f, 1}, Translation(Vector(100, 0, 0)), FACEBOX_APART},
		{"turned", 38, {-1000, -1000, -1000}, {1000, 1000, 1000}, FaceBoundsTurnedScaled(), FACEBOX_UNDECIDED},
		{"a corner at infinity", 44, {-1000, -1000, -1000}, {1000, 1000, 1000}, Identity(), FACEBOX_UNDECIDED},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		EXPECT_EQ(verdict(c.m_nFace, c.m_vMins, c.m_vMaxs, c.m_Transform), c.m_Expected);
		const bool bTouched = mesh.IsFaceInBox(c.m_vMins, c.m_vMaxs, c.m_Transform, built.m_Faces[size_t(c.m_nFace)]);
		if (c.m_Expected != FACEBOX_UNDECIDED)
		{
			EXPECT_EQ(bTouched, c.m_Expected == FACEBOX_TOUCHED);
		}
	}
}

TEST(MeshFaceBoundsIndex, DecidesAsTheWalkOverPointsUnderEveryTransform)
{
	// Boxes whose sides lie on the floor's lines, between them and beyond it, carried by each transform the way the
	// floor is, so that sides meet the carried faces' bounds exactly; a lifted patch and corners at NaN and infinity.
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	FaceBoundsLiftPatch(mesh, built.m_Faces[50], 6.0f);
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(3 * (FACEBOUNDS_COLUMNS + 1) + 3)])] =
		Vector(std::nanf(""), 3, 0);
	pPositions[mesh.GetVertexDataIndex(built.m_Vertices[size_t(6 * (FACEBOUNDS_COLUMNS + 1) + 8)])] =
		Vector(8, std::numeric_limits<float>::infinity(), 0);
	const auto axes = [](float sx, float sy, float sz, const Vector& t) {
		matrix3x4_t m = Translation(t);
		m[0][0] = sx;
		m[1][1] = sy;
		m[2][2] = sz;
		return m;
	};
	const matrix3x4_t transforms[] = {Identity(), Translation(Vector(100.3f, -7.1f, 0.7f)),
		axes(-1.0f, 1.0f, 1.0f, Vector(0.1f, 0, 0)), axes(2.5f, 0.3f, -3.0f, Vector(-1.7f, 1e3f, 2)),
		axes(1.0f, 1.0f, 0.0f, Vector(0, 0, 4)), axes(3e37f, 1.0f, 1.0f, Vector(0, 0, 0)), FaceBoundsTurnedScaled()};
	const float xs[] = {-0.5f, 0.0f, 2.5f, 3.0f, 12.5f};
	const float ys[] = {-0.5f, 0.0f, 4.5f, 5.0f, 10.5f};
	const float zs[][2] = {{-1, 1}, {0, 0}, {0, 6}, {6, 7}};
	int nCases = 0, nTouching = 0;
	for (const matrix3x4_t& transform : transforms)
	{
		for (int x0 = 0; x0 < 5; ++x0)
		for (int x1 = x0; x1 < 5; ++x1)
		for (int y0 = 0; y0 < 5; ++y0)
		for (int y1 = y0; y1 < 5; ++y1)
		for (const auto& z : zs)
		{
			const Vector a = Matrix3x4TransformPoint(transform, Vector(xs[x0], ys[y0], z[0]));
			const Vector b = Matrix3x4TransformPoint(transform, Vector(xs[x1], ys[y1], z[1]));
			const Vector mins(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
			const Vector maxs(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
			const std::vector<int> plain = FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, nullptr, mins, maxs, transform));
			const std::vector<int> indexed = FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, mins, maxs, transform));
			ASSERT_EQ(indexed, plain) << "box " << xs[x0] << ".." << xs[x1] << ", " << ys[y0] << ".." << ys[y1] << ", "
									  << z[0] << ".." << z[1] << " under transform " << (&transform - transforms);
			++nCases;
			nTouching += plain.empty() ? 0 : 1;
		}
	}
	// The sweep reaches faces as well as missing them.
	EXPECT_GT(nTouching, nCases / 4);
	EXPECT_LT(nTouching, nCases);
}

TEST(MeshFaceBoundsIndex, GathersFromTheTriangleStoreAsFromTheFaces)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	mesh.ComputeAllNormals();
	const auto gather = [&mesh](const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
		CUtlVector<Vector>& positions, CUtlVector<Vector>& normals) {
		GatherEditorMeshGeometry(mesh, mins, maxs, MAPMESH_GATHER_CONTRIBUTES, transform, nullptr, positions, &normals,
			nullptr, nullptr);
	};
	const auto sameBits = [](const CUtlVector<Vector>& a, const CUtlVector<Vector>& b) {
		return a.Count() == b.Count() &&
			(a.IsEmpty() || std::memcmp(a.Base(), b.Base(), sizeof(Vector) * size_t(a.Count())) == 0);
	};
	struct Query_t
	{
		Vector m_vMins, m_vMaxs;
		matrix3x4_t m_Transform;
	};
	const Query_t queries[] = {{{2.5f, 3.5f, -1}, {4.5f, 4.5f, 1}, Identity()}, {{5, 5, 0}, {5, 5, 0}, Identity()},
		{{-0.5f, -0.5f, -1}, {1.5f, 1.5f, 1}, Identity()}, {{102.5f, 3.5f, -1}, {104.5f, 6, 1}, Translation(Vector(100, 0, 0))},
		{{97.5f, 2.5f, 4}, {99.5f, 3.5f, 6}, FaceBoundsTurnedScaled()}, {{20, 20, -1}, {30, 30, 1}, Identity()}};
	for (const Query_t& q : queries)
	{
		SCOPED_TRACE(q.m_vMins.x);
		mesh.InvalidateFaceBoundsIndex();
		CUtlVector<Vector> walked, walkedNormals;
		gather(q.m_vMins, q.m_vMaxs, q.m_Transform, walked, walkedNormals);
		for (int i = 0; i < MESH_GATHERS_BEFORE_TRIANGLE_STORE; ++i)
		{
			CUtlVector<Vector> positions, normals;
			gather(q.m_vMins, q.m_vMaxs, q.m_Transform, positions, normals);
		}
		ASSERT_NE(mesh.m_pFaceBoundsCache->GetGatherData(mesh, nullptr).m_pTriangles, nullptr);
		CUtlVector<Vector> stored, storedNormals;
		gather(q.m_vMins, q.m_vMaxs, q.m_Transform, stored, storedNormals);
		EXPECT_TRUE(sameBits(stored, walked));
		EXPECT_TRUE(sameBits(storedNormals, walkedNormals));
		EXPECT_EQ(walkedNormals.Count(), walked.Count());
	}
	// An edit drops the store with the index; the next gathers walk the faces again.
	mesh.ApplyTransformToFaces(List({built.m_Faces[0]}), Translation(Vector(0, 0, 1)));
	EXPECT_EQ(mesh.m_pFaceBoundsCache->GetGatherData(mesh, nullptr).m_pTriangles, nullptr);
}

TEST(MeshFaceBoundsIndex, FollowsTheMaterialMask)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	// Material 0 the floor's, 1 face 0's, 2 face 1's (flagged out of drawing whatever the mask says).
	ASSERT_EQ(mesh.GetMaterialCount(), 3);
	const Vector mins(-0.5f, -0.5f, -1), maxs(2.5f, 1.5f, 1);
	const uint8 masks[][3] = {{1, 1, 1}, {1, 0, 1}, {0, 1, 1}};
	const std::vector<int> expected[] = {{0, 2, 12, 13, 14}, {2, 12, 13, 14}, {0}};
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, masks[i], mins, maxs, Identity())), expected[i]);
		EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, masks[i], mins, maxs, Identity())), expected[i]);
	}
}

TEST(MeshFaceBoundsIndex, AnEditReachesTheNextGather)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	const Vector mins(20.2f, 0.2f, -1), maxs(20.8f, 0.8f, 1);
	// Indexed before the edit: nothing out at x = 20.
	EXPECT_TRUE(FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity()).IsEmpty());

	// Faces 24 and 25 (row 2) move by (20, -2, 0), face 24 onto the box; their neighbours stretch after them.
	mesh.ApplyTransformToFaces(List({built.m_Faces[24], built.m_Faces[25]}), Translation(Vector(20, -2, 0)));
	const std::vector<int> plain = FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, nullptr, mins, maxs, Identity()));
	EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity())), plain);
	EXPECT_NE(std::find(plain.begin(), plain.end(), 24), plain.end());

	// A displaced patch raised after the index was made: its samples count at once.
	const Vector aboveMins(5.2f, 8.2f, 5), aboveMaxs(5.8f, 8.8f, 7);
	EXPECT_TRUE(FaceBoundsIndexed(mesh, nullptr, aboveMins, aboveMaxs, Identity()).IsEmpty());
	FaceBoundsLiftPatch(mesh, built.m_Faces[101], 6.0f); // column 5, row 8
	EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, aboveMins, aboveMaxs, Identity())),
		std::vector<int>{101});
	EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, nullptr, aboveMins, aboveMaxs, Identity())),
		std::vector<int>{101});
}

TEST(MeshFaceBoundsIndex, ADeletedFaceLeavesAndTheOrderFollowsTheRecords)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	const Vector all(-1000, -1000, -1000), allMax(1000, 1000, 1000);
	const Vector nearMins(3.2f, 0.2f, -1), nearMaxs(3.8f, 0.8f, 1);
	EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, nearMins, nearMaxs, Identity())),
		std::vector<int>{3});
	// Removing a face moves the last face record into its place: the order follows the records, not the build.
	{
		CPolygonMeshScopedEdit edit(&mesh, "Remove");
		ASSERT_TRUE(mesh.RemoveFace(built.m_Faces[3], false));
	}
	const std::vector<int> plain = FaceBoundsPositions(built, FaceBoundsPlainWalk(mesh, nullptr, all, allMax, Identity()));
	ASSERT_EQ(plain.size(), size_t(FACEBOUNDS_COLUMNS * FACEBOUNDS_ROWS - 2));
	EXPECT_EQ(FaceBoundsPositions(built, FaceBoundsIndexed(mesh, nullptr, all, allMax, Identity())), plain);
	EXPECT_EQ(std::find(plain.begin(), plain.end(), 3), plain.end());
	EXPECT_TRUE(FaceBoundsIndexed(mesh, nullptr, nearMins, nearMaxs, Identity()).IsEmpty());
}

TEST(MeshFaceBoundsIndex, ACopiedMeshIsIndexedAnew)
{
	// Two floors built the same way carry the same change counters; the second lies 20 units further along X.
	CDravikPolyMesh mesh, moved;
	const Built_t built = FaceBoundsFloor(mesh);
	FaceBoundsFloor(moved);
	Vector* pPositions = moved.m_VertexData.GetStreamValues<Vector>(PositionStream(moved));
	for (int i = 0; i < moved.m_VertexData.GetElementCount(); ++i)
		pPositions[i].x += 20.0f;
	const Vector mins(20.2f, 0.2f, -1), maxs(20.8f, 0.8f, 1);
	EXPECT_TRUE(FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity()).IsEmpty());
	mesh.CopyFrom(moved);
	const CUtlVector<FaceHandle_t> indexed = FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity());
	ASSERT_EQ(indexed.Count(), 1);
	EXPECT_EQ(indexed[0], FaceBoundsPlainWalk(mesh, nullptr, mins, maxs, Identity())[0]);
	(void)built;
}

TEST(MeshFaceBoundsIndex, RebuildsOnlyWhenTheMeshChanges)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	ASSERT_NE(mesh.m_pFaceBoundsCache, nullptr);
	const int nBefore = mesh.m_pFaceBoundsCache->GetBuildCount();
	const Vector mins(0.2f, 2.2f, -1), maxs(0.8f, 2.8f, 1);
	FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity());
	FaceBoundsIndexed(mesh, nullptr, maxs, maxs + Vector(1, 1, 1), Identity());
	EXPECT_EQ(mesh.m_pFaceBoundsCache->GetBuildCount(), nBefore + 1);
	mesh.ApplyTransformToFaces(List({built.m_Faces[0]}), Translation(Vector(0, 0, 1)));
	FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity());
	EXPECT_EQ(mesh.m_pFaceBoundsCache->GetBuildCount(), nBefore + 2);
	mesh.InvalidateFaceBoundsIndex();
	FaceBoundsIndexed(mesh, nullptr, mins, maxs, Identity());
	EXPECT_EQ(mesh.m_pFaceBoundsCache->GetBuildCount(), nBefore + 3);
}

TEST(MeshFaceBoundsIndex, GathersOnSeveralThreadsAgreeWithThePlainWalk)
{
	CDravikPolyMesh mesh;
	const Built_t built = FaceBoundsFloor(mesh);
	mesh.ComputeAllNormals();
	constexpr int nThreads = 4;
	std::vector<CUtlVector<Vector>> results(nThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < nThreads; ++t)
	{
		threads.emplace_back([&mesh, &results, t] {
			const Vector mins(float(t) + 0.25f, 1.25f, -1), maxs(float(t) + 0.75f, 1.75f, 1);
			GatherEditorMeshGeometry(mesh, mins, maxs, MAPMESH_GATHER_CONTRIBUTES, Identity(), nullptr, results[size_t(t)],
				nullptr, nullptr, nullptr);
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < nThreads; ++t)
	{
		SCOPED_TRACE(t);
		// The quad at column t, row 1: its two triangles, all corners on it.
		ASSERT_EQ(results[size_t(t)].Count(), 6);
		for (const Vector& p : results[size_t(t)])
		{
			EXPECT_GE(p.x, float(t));
			EXPECT_LE(p.x, float(t + 1));
			EXPECT_GE(p.y, 1.0f);
			EXPECT_LE(p.y, 2.0f);
		}
	}
	EXPECT_EQ(mesh.m_pFaceBoundsCache->GetBuildCount(), 1);
	(void)built;
}
