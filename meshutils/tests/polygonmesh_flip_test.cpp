// Flipping every face and mirroring across a plane.
#include "polygonmeshtestsupport.h"

#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshedit.h>

#include <string>
#include <vector>

using namespace PolygonMeshTest;

namespace
{
// Checks what reversing a mesh's faces and mirroring it across a plane do to its records, corner
// data, face data and edit reports. The tests build a small mesh with the support helpers, note
// what they need from it, run the edit and look at the same mesh again. Handles taken from the
// build are used after the edit, so both edits must work in place and keep faces and vertices
// valid. Snapshot_t and Take copy raw records for the slot-by-slot comparison, and FaceNormal
// shows which way a face points.
struct Snapshot_t
{
	std::vector<uint32> m_Next, m_Vertex, m_Stored;
	std::vector<int> m_Corner;
};

// Reads the record arrays in storage order, so two snapshots only match if the edits between them
// neither add nor move a record. The values are copied, and later edits leave a snapshot as it
// was.
Snapshot_t Take(const CPolygonMesh& mesh)
{
	Snapshot_t s;
	for (const HalfEdge_t& h : mesh.m_Topology.m_HalfEdges.m_Records)
	{
		s.m_Next.push_back(h.m_hNext.m_nHandle);
		s.m_Vertex.push_back(h.m_hVertex.m_nHandle);
		s.m_Corner.push_back(h.m_Data.m_nFaceVertexDataIndex);
	}
	for (const Vertex_t& v : mesh.m_Topology.m_Vertices.m_Records)
		s.m_Stored.push_back(v.m_hHalfEdge.m_nHandle);
	return s;
}

// The identity transform keeps the normal in the mesh's own space, so normals from before and
// after an edit compare directly.
Vector FaceNormal(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
{
	VPlane plane;
	mesh.ComputeFacePlane(hFace, Identity(), plane);
	return plane.m_Normal;
}
} // namespace

TEST(PolygonMeshFlip, TwiceGivesBackTheSameRecords)
{
	CPolygonMesh mesh;
	// Both quads use the edge between vertices 1 and 4, the first from 1 to 4 and the second from
	// 4 to 1. The mesh therefore has one inner edge as well as a border: 7 edges, 14 half-edges.
	Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	const Snapshot_t before = Take(mesh);
	mesh.FlipAllFaces();
	// Checked between the two flips, because the second could undo a broken state and the
	// snapshots would still match.
	ExpectConsistent(mesh);
	mesh.FlipAllFaces();
	const Snapshot_t after = Take(mesh);
	EXPECT_EQ(before.m_Next, after.m_Next);
	EXPECT_EQ(before.m_Vertex, after.m_Vertex);
	// Each vertex must store the very half-edge it had before, not just some half-edge that fits
	// it.
	EXPECT_EQ(before.m_Stored, after.m_Stored);
	EXPECT_EQ(before.m_Corner, after.m_Corner);
}

TEST(PolygonMeshFlip, CornersKeepTheirValuesAtTheirVertices)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t material = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const Built_t triangle = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	for (int i = 0; i < 3; ++i)
	{
		const HalfEdgeHandle_t h = mesh.FindFaceHalfEdgeToVertex(triangle.m_Vertices[size_t(i)], triangle.m_Faces[0]);
		// The corner at vertex i gets (i, 0), so values swapped between corners would show.
		mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[mesh.GetFaceVertexDataIndex(h)] = Vector2D(float(i), 0);
	}
	mesh.m_FaceData.GetStreamValues<int>(material)[0] = 3;
	const Vector normal = FaceNormal(mesh, triangle.m_Faces[0]);

	mesh.FlipAllFaces();
	for (int i = 0; i < 3; ++i)
	{
		// Looked up by vertex again, since a flip changes which half-edge ends there. Vertex 1 was
		// reached from 0 and is now reached from 2, so its corner data has to move to another
		// half-edge.
		const HalfEdgeHandle_t h = mesh.FindFaceHalfEdgeToVertex(triangle.m_Vertices[size_t(i)], triangle.m_Faces[0]);
		ASSERT_TRUE(h.HasIndex());
		EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[mesh.GetFaceVertexDataIndex(h)], Vector2D(float(i), 0));
		// The link back from the data slot to its half-edge must move along with the data index.
		EXPECT_EQ(mesh.m_FaceVertexData.m_Owners[mesh.GetFaceVertexDataIndex(h)], h);
	}
	EXPECT_EQ(FaceNormal(mesh, triangle.m_Faces[0]), -normal);
	EXPECT_EQ(mesh.m_FaceData.GetStreamValues<int>(material)[0], 3);
	// The boundary loop was reversed too: its half-edges are still open.
	int nOpen = 0;
	// Three edges give six half-edges: three belong to the triangle and three have no face.
	for (const HalfEdge_t& h : mesh.m_Topology.m_HalfEdges.m_Records)
		nOpen += h.m_hFace.HasIndex() ? 0 : 1;
	EXPECT_EQ(nOpen, 3);
	ExpectConsistent(mesh);
}

TEST(PolygonMeshMirror, CubeAcrossAPlane)
{
	CPolygonMesh mesh;
	const Built_t cube = Cube(mesh);
	// The plane is x = 2, so a mirrored point has x = 4 - x: 0 goes to 4 and 1 goes to 3, both
	// exact in floats.
	const VPlane plane{Vector(1, 0, 0), 2.0f};
	mesh.MirrorAcrossPlane(plane);
	for (const VertexHandle_t& h : cube.m_Vertices)
	{
		const float x = Position(mesh, h).x;
		EXPECT_TRUE(x == 3.0f || x == 4.0f) << x;
	}
	// Every face still faces outwards: its normal points away from the cube's centre.
	const Vector centre(3.5f, 0.5f, 0.5f);
	for (const FaceHandle_t& hFace : cube.m_Faces)
	{
		Vector positions[4];
		ASSERT_TRUE(mesh.CopyFaceVertexPositions(hFace, Identity(), positions, 4));
		const Vector faceCentre = (positions[0] + positions[1] + positions[2] + positions[3]) * 0.25f;
		// Mirroring alone would turn the faces inside out. On the side at x = 4 the offset from
		// the centre is (0.5, 0, 0), so an outward normal (1, 0, 0) gives 0.5 and an inward one
		// -0.5.
		EXPECT_GT(DotProduct(FaceNormal(mesh, hFace), faceCentre - centre), 0.0f);
	}
	ExpectConsistent(mesh);

	// Mirroring again gives 4 - (4 - x) = x, so the corners return exactly.
	mesh.MirrorAcrossPlane(plane);
	EXPECT_EQ(Position(mesh, cube.m_Vertices[7]), Vector(1, 1, 1));
	EXPECT_EQ(Position(mesh, cube.m_Vertices[0]), Vector(0, 0, 0));
}

TEST(PolygonMeshMirror, OpenPositionStreamStaysPut)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	void* pValues = nullptr;
	const PolygonMeshStreamId_t id = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	// The write stays open across the mirror and is closed only at the end; this is what keeps the
	// positions from moving.
	ASSERT_TRUE(mesh.BeginStreamWrite(mesh.m_VertexData, id, &pValues));
	const Vector normal = FaceNormal(mesh, quad.m_Faces[0]);
	mesh.MirrorAcrossPlane(VPlane{Vector(0, 0, 1), 3.0f});
	// A mirrored vertex would lie at z = 2 * 3 - 0 = 6 instead of 0.
	EXPECT_EQ(Position(mesh, quad.m_Vertices[2]), Vector(1, 1, 0));
	EXPECT_EQ(FaceNormal(mesh, quad.m_Faces[0]), -normal); // flipped all the same
	EXPECT_TRUE(mesh.EndStreamWrite(mesh.m_VertexData, id));
}

namespace
{
// Keeps, for every finished edit, its name and each listed cube face's mask.
class CFlipRecordingMesh : public CPolygonMesh
{
public:
	// Masks are read for the faces in m_Faces at the time of the call, so edits made before that
	// list is filled add an empty entry. One name and one mask list are added together, so the
	// same index in both means the same edit.
	void OnEditFinished(CPolygonMeshEditRecord& record) override
	{
		m_Names.push_back(record.GetName());
		std::vector<uint32> masks;
		for (const FaceHandle_t& hFace : m_Faces)
			masks.push_back(record.GetFaceMask(hFace));
		m_Masks.push_back(masks);
	}
	std::vector<FaceHandle_t> m_Faces;
	std::vector<std::string> m_Names;
	std::vector<std::vector<uint32>> m_Masks;
};
} // namespace

// Listeners learn of a flip or a mirror through one edit record named after it, with every face marked: the
// reversal marks each face's topology and positions (6); the mirror adds positions and 0x10 (0x14).
TEST(PolygonMeshMirror, OneRecordMarksEveryFace)
{
	struct Case_t
	{
		const char* m_pszName;
		bool m_bMirror;
		uint32 m_nMask;
	};
	// The mirror's mask is the union of both parts: 0x6 | 0x14 = 0x16, with the positions bit 0x4
	// in each.
	const Case_t cases[] = {{"FlipAllFaces", false, 0x6}, {"MirrorAcrossPlane", true, 0x16}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CFlipRecordingMesh mesh;
		mesh.m_Faces = Cube(mesh).m_Faces;
		// Drops whatever building the cube reported, so that just the edit under test is counted.
		mesh.m_Names.clear();
		mesh.m_Masks.clear();
		if (c.m_bMirror)
			mesh.MirrorAcrossPlane(VPlane{Vector(1, 0, 0), 2.0f});
		else
			mesh.FlipAllFaces();
		// A second record would mean that the reversal within a mirror was reported on its own.
		// The assert also guards the [0] reads below.
		ASSERT_EQ(mesh.m_Names.size(), size_t(1));
		EXPECT_EQ(mesh.m_Names[0], c.m_pszName);
		for (const uint32 nMask : mesh.m_Masks[0])
			EXPECT_EQ(nMask, c.m_nMask);
	}
}
