// Subdivision repair of the editor mesh (inner borders and centres of a face, vertex samples, shared edges), the
// editor's face subdivision level with the clean-up when the last subdivided face goes, the subdivision bounds,
// edge flags and the edit notifications that refresh normals, seams and materials.
#include "dravikmeshsubdivisiontestsupport.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>

#include <cmath>
#include <cstring>

using namespace DravikMeshTest;

namespace
{
// Applies the 3 x 3 part of the frame and leaves out the fourth column, because a displacement is
// an offset: it has to turn with the face's axes but must not pick up the frame's origin. Samples
// held in two different face frames can be compared or averaged after this step.
Vector Rotate(const matrix3x4_t& m, const Vector& v)
{
	return Vector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
		m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

// A level 2 block is 3 x 3 samples stored row by row: sample 0 lies at the corner's vertex and
// sample 8 at the face centre, which the four blocks of a quad have in common. Neighbouring blocks
// start with borders that disagree, so a stitch that misses one or writes one side leaves a
// mismatch.
TEST(DravikSubdivisionRepair, StitchAveragesInnerBordersAndCentres)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	const FaceHandle_t hFace = built.m_Faces[0];
	Subdivide(mesh, {hFace}, 2);
	const std::vector<HalfEdgeHandle_t> corners = Corners(mesh, hFace);
	ASSERT_EQ(corners.size(), 4u);
	// These sum to (2, 2, 2), so their mean is (0.5, 0.5, 0.5). No input has that value, so
	// copying one corner's centre to the others would fail.
	const Vector centres[4] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 1, 1)};
	for (int c = 0; c < 4; ++c)
	{
		Vector* pBlock = Displacement(mesh, corners[size_t(c)]);
		ASSERT_NE(pBlock, nullptr);
		pBlock[8] = centres[c];
		// The last column (towards the next corner's edge) and the last row (the previous corner's edge).
		pBlock[2] = pBlock[5] = Vector(float(c), 0, 0);
		// Columns carry c on x and rows 10c on y, so the averaged value shows which two corners
		// were paired.
		pBlock[6] = pBlock[7] = Vector(0, float(10 * c), 0);
	}
	mesh.StitchFacePatches(hFace);
	for (int c = 0; c < 4; ++c)
	{
		const Vector* pBlock = Displacement(mesh, corners[size_t(c)]);
		ExpectNear(pBlock[8], Vector(0.5f, 0.5f, 0.5f), "centre");
		// Corner c's last column meets corner c+1's last row: both become the average of the two.
		const int next = (c + 1) % 4;
		// For c = 0 this is ((0, 0, 0) + (0, 10, 0)) / 2 = (0, 5, 0). For c = 3 the neighbour
		// wraps round to corner 0 and the result is (1.5, 0, 0).
		const Vector border = (Vector(float(c), 0, 0) + Vector(0, float(10 * next), 0)) * 0.5f;
		ExpectNear(pBlock[2], border, "last column, at the edge");
		ExpectNear(pBlock[5], border, "last column, inside");
		const Vector* pNext = Displacement(mesh, corners[size_t(next)]);
		ExpectNear(pNext[6], border, "last row of the next corner");
		ExpectNear(pNext[7], border, "last row of the next corner");
	}

	// A face without a level is left alone.
	CDravikPolyMesh flat;
	// Subdivide is not called on this mesh, so its corners have no displacement blocks, and the
	// stitch must return without creating any.
	const Built_t flatBuilt = QuadStrip(flat, 1);
	flat.StitchFacePatches(flatBuilt.m_Faces[0]);
	EXPECT_EQ(Displacement(flat, Corners(flat, flatBuilt.m_Faces[0])[0]), nullptr);
}

// Each face stores the sample at a shared vertex in its own frame, so the stored numbers may
// differ after the call although the points agree. The checks therefore turn both samples into
// mesh space first.
TEST(DravikSubdivisionRepair, VertexSamplesAgreeInMeshSpace)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	Subdivide(mesh, built.m_Faces, 1);
	const VertexHandle_t hShared = built.m_Vertices[2]; // (1, 0, 0): one corner in each face
	const HalfEdgeHandle_t hA = mesh.FindFaceHalfEdgeToVertex(hShared, built.m_Faces[0]);
	const HalfEdgeHandle_t hB = mesh.FindFaceHalfEdgeToVertex(hShared, built.m_Faces[1]);
	Displacement(mesh, hA)[0] = Vector(2, 0, 1);
	Displacement(mesh, hB)[0] = Vector(0, 0, 3);
	matrix3x4_t frameA, frameB;
	SetIdentityMatrix3x4(frameA);
	SetIdentityMatrix3x4(frameB);
	mesh.ComputeFaceFrame(built.m_Faces[0], frameA, nullptr);
	mesh.ComputeFaceFrame(built.m_Faces[1], frameB, nullptr);
	// Has to be worked out before the call below, which overwrites both samples.
	const Vector expected = (Rotate(frameA, Vector(2, 0, 1)) + Rotate(frameB, Vector(0, 0, 3))) * 0.5f;

	mesh.UnifyVertexDisplacement(hShared);
	ExpectNear(Rotate(frameA, Displacement(mesh, hA)[0]), expected, "corner in face 0");
	ExpectNear(Rotate(frameB, Displacement(mesh, hB)[0]), expected, "corner in face 1");
	// Both faces look along +Z, the third axis of their frames, so z is (1 + 3) / 2 = 2 however
	// the other two axes turn. This checks the expected value itself.
	EXPECT_NEAR(expected.z, 2.0f, 1e-5f);

	// One flat corner around the vertex pins it: the subdivided corners' vertex samples go to zero.
	CDravikPolyMesh mixed;
	const Built_t mixedBuilt = QuadStrip(mixed, 2);
	// Vertex 2 now has a level 2 corner in face 0 and a corner without a block in face 1. The flat
	// corner cannot move, so zero is the one value at which both sides meet.
	Subdivide(mixed, {mixedBuilt.m_Faces[0]}, 2);
	const HalfEdgeHandle_t hSubdivided = mixed.FindFaceHalfEdgeToVertex(mixedBuilt.m_Vertices[2], mixedBuilt.m_Faces[0]);
	Displacement(mixed, hSubdivided)[0] = Vector(1, 2, 3);
	Displacement(mixed, hSubdivided)[1] = Vector(1, 2, 3);
	mixed.UnifyVertexDisplacement(mixedBuilt.m_Vertices[2]);
	EXPECT_EQ(Displacement(mixed, hSubdivided)[0], Vector(0, 0, 0));
	EXPECT_EQ(Displacement(mixed, hSubdivided)[1], Vector(1, 2, 3)) << "only the vertex sample";
}

// Runs the whole repair, so the stitch and the vertex step act on the edge as well as the edge
// step. Lifts of 2 and 4 have to end at (2 + 4) / 2 = 3 along the full edge, including its middle,
// where two corner patches of the same face meet.
TEST(DravikSubdivisionRepair, RepairReconcilesSharedEdges)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	Subdivide(mesh, built.m_Faces, 2);
	// Lift the shared edge x = 1 by 2 on face 0's side and by 4 on face 1's, at both of its end vertices' corners.
	for (int v : {2, 3})
	{
		const HalfEdgeHandle_t hA = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[size_t(v)], built.m_Faces[0]);
		const HalfEdgeHandle_t hB = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[size_t(v)], built.m_Faces[1]);
		// Fills whole blocks at both ends of the edge, so the two corners of a face agree on the
		// inner border that meets the edge's middle and the stitch leaves it as it is. With one
		// end lifted by 2, the stitch would bring that middle down to 1.
		for (int s = 0; s < 9; ++s)
		{
			Displacement(mesh, hA)[s] = Vector(0, 0, 2);
			Displacement(mesh, hB)[s] = Vector(0, 0, 4);
		}
	}
	mesh.RepairSubdivisionForFaces(built.m_Faces.data(), int(built.m_Faces.size()), true);
	for (int v : {2, 3})
	{
		for (int f = 0; f < 2; ++f)
		{
			const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[size_t(v)], built.m_Faces[size_t(f)]);
			// 289 is 17 x 17, the sample count of level 5, the highest level, so the buffer fits a
			// block of any level.
			Vector points[289];
			ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, points, 289), 9);
			for (int s = 0; s < 9; ++s)
			{
				// Finds the samples on the shared edge by position, because the edge is row 0 in
				// some of these blocks and column 0 in others. The lift is along z, so the points
				// keep x = 1. Samples further in are left out, as the stitch averages some of them
				// with unlifted corners.
				if (std::fabs(points[s].x - 1.0f) < 1e-5f)
				{
					EXPECT_NEAR(points[s].z, 3.0f, 1e-4f) << "vertex " << v << " face " << f << " sample " << s;
				}
			}
		}
	}
}

// A fan of faces of many corners around a centre, at mixed levels (one flat), with every displacement sample set
// from a fixed sequence; z varies so no face is planar.
Built_t DisplacedFan(CDravikPolyMesh& mesh, int nCorners)
{
	std::vector<Vector> p{Vector(0, 0, 0)};
	// A face takes the centre and nCorners - 1 ring points and shares its first and last ring
	// point with its neighbours, so it adds nCorners - 2 new ones. For 5 corners the ring has 9
	// points and the faces are 0 1 2 3 4, 0 4 5 6 7 and 0 7 8 9 1; the modulo closes the last.
	const int nRing = 3 * (nCorners - 2);
	for (int i = 0; i < nRing; ++i)
	{
		const float a = float(i) * 6.2831853f / float(nRing);
		p.push_back(Vector(64.0f * std::cos(a), 64.0f * std::sin(a), float(i % 5) * 0.25f));
	}
	std::vector<std::vector<int>> faces;
	for (int f = 0; f < 3; ++f)
	{
		std::vector<int> face{0};
		for (int i = 0; i <= nCorners - 2; ++i)
			face.push_back(1 + (f * (nCorners - 2) + i) % nRing);
		faces.push_back(face);
	}
	const Built_t built = Build(mesh, p, faces);
	mesh.EnsureSubdivisionStreams();
	// Level 2 meets level 3 along one inner edge and each of them meets the flat face along
	// another, so both kinds of edge repair occur. The qualified call below takes the base class's
	// method and so bypasses the repair done by the editor mesh's own.
	const int levels[3] = {2, 3, 0};
	for (int f = 0; f < 3; ++f)
		mesh.CPolygonMesh::SetFaceSubdivisionLevel(built.m_Faces[size_t(f)], levels[f]);
	// The seed is the same on each call, so two meshes built with the same corner count hold
	// identical samples. The byte comparison in the next test rests on that.
	uint32 nSeed = 12345;
	for (const FaceHandle_t& hFace : built.m_Faces)
	{
		for (const HalfEdgeHandle_t& h : Corners(mesh, hFace))
		{
			Vector* pBlock = Displacement(mesh, h);
			// Corners of the flat face have no block; the null pointer ends the loop at once and
			// the seed does not advance.
			for (int s = 0; pBlock && s < mesh.GetSubdivisionSampleCount(h); ++s)
			{
				float c[3];
				for (float& v : c)
				{
					// The product wraps modulo 2^32, as unsigned arithmetic does. The upper 24
					// bits fit a float exactly and give values from -0.5 up to but not including
					// 0.5: the first step yields 87628868, whose upper bits are 342300, so v is
					// about -0.48.
					nSeed = nSeed * 1664525u + 1013904223u;
					v = float(nSeed >> 8) / float(1 << 24) - 0.5f;
				}
				pBlock[s] = Vector(c[0], c[1], c[2]);
			}
		}
	}
	return built;
}

// The repair, which reuses what it learns of each face, leaves every sample exactly where the steps one at a time
// leave it: every face stitched, every vertex unified, then both halves of every edge reconciled.
TEST(DravikSubdivisionRepair, RepairEqualsTheStepsOneAtATime)
{
	for (const int nCorners : {5, 24, 67})
	{
		CDravikPolyMesh repaired;
		CDravikPolyMesh stepped;
		const Built_t built = DisplacedFan(repaired, nCorners);
		DisplacedFan(stepped, nCorners);
		repaired.RepairSubdivisionForFaces(built.m_Faces.data(), int(built.m_Faces.size()), true);

		// The order matters. The stitch moves samples on the inner borders, which end on the
		// face's edges, so stitching after the edge step could pull reconciled edges apart again.
		for (const FaceHandle_t& hFace : built.m_Faces)
			stepped.StitchFacePatches(hFace);
		for (const VertexHandle_t& hVertex : built.m_Vertices)
			stepped.UnifyVertexDisplacement(hVertex);
		PolygonMeshHandleList_t edges;
		stepped.ConvertFacesToEdges(built.m_Faces.data(), int(built.m_Faces.size()), edges);
		int nReconciled = 0;
		for (const EdgeHandle_t& hEdge : edges)
		{
			const HalfEdgeHandle_t hOpposite = stepped.GetHalfEdgeOpposite(hEdge);
			// A ring edge has a face on one side only, so there is nothing to reconcile across it.
			if (!stepped.m_Topology.IsFaceHandleValid(stepped.GetHalfEdgeFace(hEdge)) ||
				!stepped.m_Topology.IsFaceHandleValid(stepped.GetHalfEdgeFace(hOpposite)))
				continue;
			// A half edge names the corner at the vertex it leads to, so the previous half edge
			// and the opposite one name the two corners at this edge's start vertex, one in each
			// face. That call covers the half of the edge up to its middle; the next one does the
			// same from the other end.
			stepped.ReconcileEdgeDisplacement(stepped.GetPreviousHalfEdge(hEdge), hOpposite);
			stepped.ReconcileEdgeDisplacement(stepped.GetPreviousHalfEdge(hOpposite), hEdge);
			++nReconciled;
		}
		EXPECT_EQ(nReconciled, 3) << nCorners; // the three inner edges of the fan

		for (const FaceHandle_t& hFace : built.m_Faces)
		{
			const std::vector<HalfEdgeHandle_t> a = Corners(repaired, hFace);
			const std::vector<HalfEdgeHandle_t> b = Corners(stepped, hFace);
			ASSERT_EQ(a.size(), b.size());
			for (size_t c = 0; c < a.size(); ++c)
			{
				const int nSamples = repaired.GetSubdivisionSampleCount(a[c]);
				const Vector* pA = Displacement(repaired, a[c]);
				const Vector* pB = Displacement(stepped, b[c]);
				// Both are null for the face at level 0. The other blocks are compared byte by
				// byte without a tolerance, so even a rounding difference in the last bit fails.
				ASSERT_EQ(pA == nullptr, pB == nullptr);
				if (pA)
				{
					EXPECT_EQ(std::memcmp(pA, pB, sizeof(Vector) * size_t(nSamples)), 0) << nCorners << " corner " << c;
				}
			}
		}
		// The repair did move samples: the comparison is of work done, not of two untouched meshes.
		CDravikPolyMesh untouched;
		const Built_t fresh = DisplacedFan(untouched, nCorners);
		const HalfEdgeHandle_t hFirst = untouched.GetFaceFirstHalfEdge(fresh.m_Faces[0]);
		// Face 0 is at level 2, hence 9 samples.
		const bool bChanged = std::memcmp(Displacement(untouched, hFirst), Displacement(repaired, repaired.GetFaceFirstHalfEdge(built.m_Faces[0])),
			sizeof(Vector) * 9) != 0;
		EXPECT_TRUE(bChanged) << nCorners;
	}
}

TEST(DravikSubdivisionLevel, SameLevelDoesNothingAndTheLastFaceCleansUp)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const FaceHandle_t hFace = built.m_Faces[0];
	// The editor mesh's own method also sets up the displacement and texcoord streams, so the test
	// does not create them first.
	mesh.SetFaceSubdivisionLevel(hFace, 2);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 2);
	EXPECT_NE(mesh.GetDisplacementStream(), POLYGONMESH_INVALID_STREAM);
	EXPECT_NE(SampleBlock<Vector2D>(mesh, Corners(mesh, hFace)[0], "texcoord"), nullptr);

	// Disagreeing centres stay as they are: the same level repairs nothing.
	Displacement(mesh, Corners(mesh, hFace)[0])[8] = Vector(0, 0, 4);
	mesh.SetFaceSubdivisionLevel(hFace, 2);
	// A stitch would have averaged the four centres to 4 / 4 = 1 in both of these corners.
	EXPECT_EQ(Displacement(mesh, Corners(mesh, hFace)[0])[8], Vector(0, 0, 4));
	EXPECT_EQ(Displacement(mesh, Corners(mesh, hFace)[1])[8], Vector(0, 0, 0));

	// A new level repairs the face and its neighbours.
	mesh.SetFaceSubdivisionLevel(hFace, 1);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 1);

	Vector mins, maxs;
	mesh.GetSubdivisionBounds(mins, maxs);
	EXPECT_LE(mins.x, maxs.x) << "bounds of the subdivided face";

	// This is the only subdivided face, so level 0 must remove the subdivision streams too, not
	// just the face's blocks.
	mesh.SetFaceSubdivisionLevel(hFace, 0);
	EXPECT_FALSE(mesh.HasSubdivisionData());
	EXPECT_EQ(mesh.GetDisplacementStream(), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("texcoord", 0), POLYGONMESH_INVALID_STREAM);
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		// A data type may have no pool set; the null pointer then ends the inner loop before the
		// slot array is read.
		const CPolygonMeshDataPoolSet* pPools = mesh.m_FaceVertexData.GetPoolSet(t);
		for (int s = 0; pPools && s < POLYGONMESH_STREAM_SLOTS; ++s)
			EXPECT_FALSE(pPools->m_bUsed[s]) << t << " " << s;
	}
	for (const CPolygonMeshComponentData* pData : {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		for (const PolygonMeshStreamInfo_t& info : pData->GetStreamTable().m_Info)
		{
			// Kind 0 with slot 0xFF is the unbound state. A binding left behind would refer to a
			// subdivision stream that has been removed.
			EXPECT_EQ(info.m_nSubdivisionBindingKind, 0);
			EXPECT_EQ(info.m_nBindingTargetSlot, 0xFF);
		}
	}
	EXPECT_GT(mesh.m_vSubdivisionMins.x, mesh.m_vSubdivisionMaxs.x) << "the bounds cache is empty";
	// With nothing subdivided the box stays inverted, mins above maxs, so a caller has to test for
	// that before using it.
	mesh.GetSubdivisionBounds(mins, maxs);
	EXPECT_GT(mins.x, maxs.x);
}

TEST(DravikSubdivisionLevel, NewLevelResamplesTheDisplacement)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	const FaceHandle_t hFace = built.m_Faces[0];
	// A level 1 block is 2 x 2, so sample 3 is the face centre. The four corners get the same lift
	// because a new level also repairs the face: unequal centres would be averaged.
	mesh.SetFaceSubdivisionLevel(hFace, 1);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, hFace))
		Displacement(mesh, hCorner)[3] = Vector(0, 0, 4); // the face centre, lifted

	mesh.SetFaceSubdivisionLevel(hFace, 2);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, hFace))
	{
		const Vector* pBlock = Displacement(mesh, hCorner);
		ASSERT_NE(pBlock, nullptr);
		EXPECT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock), 2);
		ExpectNear(pBlock[8], Vector(0, 0, 4), "the centre stays lifted");
		// Halfway in both directions between three samples at 0 and one at 4: 4 / 4 = 1.
		ExpectNear(pBlock[4], Vector(0, 0, 1), "the new middle sample lies on the old surface");
		ExpectNear(pBlock[0], Vector(0, 0, 0), "the vertex stays");
	}
	// Going down keeps samples 0, 2, 6 and 8 of the 3 x 3 block, so the centre lands in sample 3
	// again.
	mesh.SetFaceSubdivisionLevel(hFace, 1);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, hFace))
		ExpectNear(Displacement(mesh, hCorner)[3], Vector(0, 0, 4), "back at level 1");
}

TEST(DravikSubdivisionBounds, DisplacedSurfaceIsCached)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	Vector mins, maxs;
	mesh.GetSubdivisionBounds(mins, maxs);
	EXPECT_GT(mins.x, maxs.x) << "no displacement stream: empty";

	Subdivide(mesh, built.m_Faces, 1);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, built.m_Faces[0]))
		Displacement(mesh, hCorner)[3] = Vector(0, 0, 5); // the face centre, lifted along the normal
	// The empty answer given earlier must not stick: once the face is subdivided, the same call
	// has to measure the surface.
	mesh.GetSubdivisionBounds(mins, maxs);
	ExpectNear(mins, Vector(0, 0, 0), "mins");
	ExpectNear(maxs, Vector(1, 1, 5), "maxs");

	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, built.m_Faces[0]))
		Displacement(mesh, hCorner)[3] = Vector(0, 0, 9);
	// Writing samples through the pointer does not tell the mesh, so code that does so has to
	// reset the bounds itself.
	mesh.GetSubdivisionBounds(mins, maxs);
	EXPECT_FLOAT_EQ(maxs.z, 5.0f) << "cached until reset";
	mesh.ResetSubdivisionBounds();
	mesh.GetSubdivisionBounds(mins, maxs);
	EXPECT_FLOAT_EQ(maxs.z, 9.0f);
}

TEST(DravikEdgeFlags, SmoothingModeFromFlags)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	PolygonMeshHandleList_t edges;
	mesh.GetFaceEdges(built.m_Faces[0], edges);
	ASSERT_EQ(edges.Count(), 4);
	int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	ASSERT_NE(pFlags, nullptr);
	const int flags[4] = {0, 1, 2, 3};
	// Value 1 makes the edge hard and 2 makes it soft; with both set, hard wins.
	const int modes[4] = {DRAVIK_EDGE_SMOOTHING_NONE, DRAVIK_EDGE_HARD, DRAVIK_EDGE_SOFT, DRAVIK_EDGE_HARD};
	for (int e = 0; e < 4; ++e)
		pFlags[mesh.GetEdgeDataIndex(edges[e])] = flags[e];
	for (int e = 0; e < 4; ++e)
	{
		EXPECT_EQ(mesh.GetEdgeFlags(edges[e]), flags[e]);
		EXPECT_EQ(mesh.GetEdgeFlags(mesh.GetHalfEdgeOpposite(edges[e])), flags[e]) << "both halves name the edge";
		EXPECT_EQ(mesh.GetEdgeSmoothingMode(edges[e]), modes[e]) << flags[e];
	}
	// An invalid handle reads as an edge without flags instead of indexing the stream.
	EXPECT_EQ(mesh.GetEdgeFlags(InvalidHalfEdgeHandle()), 0);
	EXPECT_EQ(mesh.GetEdgeSmoothingMode(InvalidHalfEdgeHandle()), DRAVIK_EDGE_SMOOTHING_NONE);
}

TEST(DravikEditNotifications, MasksChooseTheRefreshes)
{
	struct Case_t
	{
		uint32 m_nMask;
		bool m_bNormals;
		bool m_bRepair;
	};
	const Case_t cases[] = {
		{DRAVIK_FACE_CHANGE_TEXCOORD0 | DRAVIK_FACE_CHANGE_TEXCOORD1, false, false},
		{DRAVIK_FACE_CHANGE_MATERIAL, false, false},
		{8, true, false}, // smoothing: normals only
		{4, true, true},  // positions: normals and seams
		{1, true, true},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t built = QuadStrip(mesh, 1);
		const FaceHandle_t hFace = built.m_Faces[0];
		Subdivide(mesh, {hFace}, 2);
		CRecordingListener listener;
		mesh.SetChangeListener(&listener);
		const HalfEdgeHandle_t hCorner = Corners(mesh, hFace)[0];
		Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL));
		ASSERT_NE(pNormals, nullptr);
		// A marker no recomputation gives, since a normal has length 1; if it is still there
		// afterwards, normals were not refreshed.
		pNormals[mesh.GetFaceVertexDataIndex(hCorner)] = Vector(7, 7, 7);
		Displacement(mesh, hCorner)[8] = Vector(0, 0, 4);
		{
			// The inner scope ends the edit before the checks, so its finish has been reported by
			// the time they run.
			CPolygonMeshScopedEdit edit(&mesh, "TestEdit");
			mesh.MarkFacesChanged(&hFace, 1, c.m_nMask);
		}
		ASSERT_EQ(listener.m_Started, std::vector<std::string>{"TestEdit"});
		ASSERT_EQ(listener.m_Finished.size(), 1u);
		EXPECT_EQ(listener.m_Finished[0].m_Name, "TestEdit");
		const Vector normal = pNormals[mesh.GetFaceVertexDataIndex(hCorner)];
		EXPECT_EQ(normal != Vector(7, 7, 7), c.m_bNormals) << c.m_nMask;
		if (c.m_bNormals)
		{
			ExpectNear(normal, Vector(0, 0, 1), "recomputed normal");
		}
		// A repair averages the centre lift of 4 with the three zero centres of the other corners,
		// giving 1; without a repair the 4 stays.
		EXPECT_EQ(Displacement(mesh, hCorner)[8], c.m_bRepair ? Vector(0, 0, 1) : Vector(0, 0, 4)) << c.m_nMask;
	}
}

TEST(DravikEditNotifications, RemovedFacesDropTheirMaterials)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	mesh.SetLoadMaterials(false);
	mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set("a.zmat");
	mesh.m_Materials[mesh.m_Materials.AddToTail()].m_Name.Set("b.zmat");
	int* pIndices = mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
	pIndices[mesh.GetFaceDataIndex(built.m_Faces[1])] = 1;
	mesh.RefreshMaterials(false);
	CRecordingListener listener;
	// Attached after the set-up refresh, so the count below covers the removal alone.
	mesh.SetChangeListener(&listener);

	ASSERT_TRUE(mesh.RemoveFace(built.m_Faces[0], true));
	// Face 0 was the last user of the first material. With that entry gone, "b.zmat" moves from
	// index 1 to 0, and the remaining face's stored index has to follow, or it would point past
	// the end of the list.
	ASSERT_EQ(mesh.GetMaterialCount(), 1);
	EXPECT_STREQ(mesh.GetMaterialName(0), "b.zmat");
	EXPECT_EQ(mesh.GetFaceMaterialIndex(built.m_Faces[1]), 0);
	EXPECT_EQ(listener.m_nMaterialChanges, 1);
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "RemoveFace");
}
} // namespace
