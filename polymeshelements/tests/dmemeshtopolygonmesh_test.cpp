// Element meshes of older map files rebuilt as polygon meshes: vertices from position values, corner values from
// the fields, materials from the face sets, and faces the mesh refuses counted, listed and reported.
#include "dmemeshbuilder.h"
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmemeshpolygonmesh.h>

#include <logtestsupport/logcapture.h>
#include <plinth0/color.h>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
using DmeMeshToPolygonMesh = ElementTest;

// Two triangles sharing the edge 1-2 of four positions, each corner with its own vertex index.
CDmeMeshBuilder TwoTriangles()
{
	CDmeMeshBuilder b;
	b.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3});
	return b;
}

// The corner value of a stream at the face corner that ends at the vertex of that position index.
template <class T>
T CornerValue(const CPolygonMesh& mesh, const char* pszStream, int nSemanticIndex, int nFace, int nCorner)
{
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t id = corners.FindStream(pszStream, nSemanticIndex);
	const T* pValues = corners.GetStreamValues<T>(id);
	EXPECT_NE(pValues, nullptr) << pszStream;
	PolygonMeshHandleList_t halfEdges;
	mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(nFace), halfEdges);
	return pValues ? pValues[mesh.GetFaceVertexDataIndex(halfEdges[nCorner])] : T{};
}

int FaceMaterial(const CPolygonMesh& mesh, int nFace)
{
	const CUtlVector<int>* pMaterials = mesh.GetFaceData().GetStandardIntStream(PMSA_MATERIALINDEX);
	return pMaterials ? (*pMaterials)[mesh.GetFaceDataIndex(mesh.GetFaceByRecordIndex(nFace))] : -100;
}
} // namespace

TEST_F(DmeMeshToPolygonMesh, TwoTrianglesGiveFourVerticesAndTheirCornerValues)
{
	CDmeMeshBuilder b = TwoTriangles();
	b.Field<Vector2D>("texcoord$0", AT_VECTOR2_ARRAY, {{0, 0.25f}, {1, 0.5f}, {0.5f, 1}}, {0, 1, 2, 2, 1, 0});
	b.Faces({0, 1, 2, -1, 3, 4, 5, -1}, "materials/Floor");
	CDmeMesh* pDmeMesh = b.Finish();

	CPolygonMesh mesh;
	testsupport::CLogCapture log;
	ASSERT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, pDmeMesh, true, true));
	EXPECT_EQ(log.All(), "");
	EXPECT_EQ(mesh.GetVertexCount(), 4);
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_EQ(mesh.GetEdgeCount(), 5);
	ExpectConsistent(mesh);
	ASSERT_EQ(mesh.GetMaterialCount(), 1);
	EXPECT_STREQ(mesh.GetMaterialName(0), "materials/floor.zmat");
	EXPECT_EQ(FaceMaterial(mesh, 1), 0);

	// Position is the one vertex stream; texcoord$0 a corner stream with its standard attribute.
	const CPolygonMeshComponentData& vertices = mesh.GetVertexData();
	const PolygonMeshStreamId_t position = vertices.GetStreamTable().GetStandardStream(PMSA_POSITION);
	ASSERT_NE(position, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(vertices.GetStreamInfo(position).m_nDataStateFlags, 3);
	EXPECT_EQ(Position(mesh, mesh.m_Topology.m_Vertices.HandleOfRecord(3)), Vector(1, 1, 0));
	const PolygonMeshStreamId_t texcoord = mesh.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	ASSERT_NE(texcoord, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.GetFaceVertexData().GetStreamInfo(texcoord).m_nDataStateFlags, 1);
	// Each corner has the value of its own vertex index: corner k of the element mesh takes entry k.
	for (int nFace = 0; nFace < 2; ++nFace)
	{
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(nFace), halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
			const Vector2D uv = CornerValue<Vector2D>(mesh, "texcoord", 0, nFace, halfEdges.Find(h));
			// texcoord entries: face 0 corners (p0, p1, p2) -> values 0, 1, 2; face 1 (p2, p1, p3) -> 2, 1, 0.
			const Vector2D values[3] = {{0, 0.25f}, {1, 0.5f}, {0.5f, 1}};
			const int nValue = nFace == 0 ? (p == Vector(0, 0, 0) ? 0 : p == Vector(1, 0, 0) ? 1 : 2)
			                              : (p == Vector(0, 1, 0) ? 2 : p == Vector(1, 0, 0) ? 1 : 0);
			EXPECT_EQ(uv, values[nValue]) << "face " << nFace;
		}
	}
}

TEST_F(DmeMeshToPolygonMesh, MaterialNames)
{
	struct Case_t
	{
		const char* m_pszMaterial; // null: the face set has none
		const char* m_pszExpected;
		const char* m_pszMessage;
	};
	const Case_t cases[] = {
		{nullptr, "materials/error.zmat", ""},
		{"materials/Brick", "materials/brick.zmat", ""},
		{"materials/brick.zmat", "materials/brick.zmat", ""},
		{"/home/maps/brick.zmat", "", "FixupResourceName: Illegal full path passed in"},
		{"materials/brick.tga", "", "has the incorrect extension"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszMaterial ? c.m_pszMaterial : "(none)");
		CDmeMeshBuilder b = TwoTriangles();
		b.Faces({0, 1, 2}, c.m_pszMaterial);
		CPolygonMesh mesh;
		testsupport::CLogCapture log;
		EXPECT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), false, true));
		ASSERT_EQ(mesh.GetMaterialCount(), 1);
		EXPECT_STREQ(mesh.GetMaterialName(0), c.m_pszExpected);
		EXPECT_NE(log.All().find(c.m_pszMessage), std::string::npos) << log.All();
	}

	// Equal names share one material index; the list keeps face-set order.
	CDmeMeshBuilder b = TwoTriangles();
	b.Faces({0, 1, 2}, "materials/b").Faces({3, 4, 5}, nullptr).Faces({}, "materials/B.zmat");
	CPolygonMesh mesh;
	EXPECT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), false, true));
	ASSERT_EQ(mesh.GetMaterialCount(), 2);
	EXPECT_STREQ(mesh.GetMaterialName(0), "materials/b.zmat");
	EXPECT_STREQ(mesh.GetMaterialName(1), "materials/error.zmat");
	EXPECT_EQ(FaceMaterial(mesh, 0), 0);
	EXPECT_EQ(FaceMaterial(mesh, 1), 1);
}

TEST_F(DmeMeshToPolygonMesh, ShortFacesAreDroppedSilently)
{
	CDmeMeshBuilder b;
	b.Positions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3});
	b.Faces({0, 1, 2, 3, -1, 0, 1, -1}, "materials/a");
	CPolygonMesh mesh;
	testsupport::CLogCapture log;
	EXPECT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), false, true));
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	EXPECT_EQ(mesh.GetFaceVertexCount(mesh.GetFaceByRecordIndex(0)), 4);
	EXPECT_EQ(log.All(), "");
}

TEST_F(DmeMeshToPolygonMesh, FlippedTextureCoordinates)
{
	for (const bool bKeep : {false, true})
	{
		SCOPED_TRACE(bKeep);
		CDmeMeshBuilder b = TwoTriangles();
		b.Field<Vector2D>("texcoord$0", AT_VECTOR2_ARRAY, {{0.5f, 0.25f}}, {0, 0, 0, 0, 0, 0});
		b.Field<Vector2D>("texcoord$1", AT_VECTOR2_ARRAY, {{0.5f, 0.125f}}, {0, 0, 0, 0, 0, 0});
		b.Field<Vector2D>("uv$0", AT_VECTOR2_ARRAY, {{0.5f, 0.25f}}, {0, 0, 0, 0, 0, 0});
		b.Faces({0, 1, 2}, "materials/a");
		b.m_pState->SetValue("flipVCoordinates", true);
		CPolygonMesh mesh;
		ASSERT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), bKeep, true));
		EXPECT_EQ(CornerValue<Vector2D>(mesh, "texcoord", 0, 0, 1), Vector2D(0.5f, bKeep ? 0.25f : 0.75f));
		EXPECT_EQ(CornerValue<Vector2D>(mesh, "texcoord", 1, 0, 1), Vector2D(0.5f, bKeep ? 0.125f : 0.875f));
		// Only the two texture coordinate fields flip.
		EXPECT_EQ(CornerValue<Vector2D>(mesh, "uv", 0, 0, 1), Vector2D(0.5f, 0.25f));
	}
}

TEST_F(DmeMeshToPolygonMesh, FieldsWithoutAStandardAttribute)
{
	for (const bool bIgnoreInvalid : {false, true})
	{
		SCOPED_TRACE(bIgnoreInvalid);
		CDmeMeshBuilder b = TwoTriangles();
		// A field named without semantic index is found by its bare name for semantic index 0.
		b.Field<float>("uv", AT_FLOAT_ARRAY, {0.5f, 2.0f}, {1, 1, 0, 0, 1, 7});
		b.Field<Color>("color$0", AT_COLOR_ARRAY, {Color(255, 0, 51, 255)}, {0, 0, 0, 0, 0, 0});
		b.Field<Vector>("normal$0", AT_VECTOR3_ARRAY, {{0, 0, 1}}, {0, 0, 0, 0, 0, 0});
		b.Field<int>("empty$0", AT_INT_ARRAY, {}, {0, 0, 0, 0, 0, 0});
		b.Field<CUtlSymbolLarge>("names$0", AT_STRING_ARRAY, {DmInternString("x")}, {0, 0, 0, 0, 0, 0});
		b.Faces({0, 1, 2, -1, 3, 4, 5}, "materials/a");
		b.m_pState->SetValue("__ignoreInvalidAttributes", bIgnoreInvalid);
		CPolygonMesh mesh;
		ASSERT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), false, true));
		const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();

		const PolygonMeshStreamId_t normal = corners.GetStreamTable().GetStandardStream(PMSA_NORMAL);
		ASSERT_NE(normal, POLYGONMESH_INVALID_STREAM);
		EXPECT_EQ(corners.GetStreamInfo(normal).m_nDataStateFlags, 1);
		EXPECT_EQ(corners.FindStream("empty", 0), POLYGONMESH_INVALID_STREAM);
		EXPECT_EQ(corners.FindStream("names", 0), POLYGONMESH_INVALID_STREAM);
		const PolygonMeshStreamId_t uv = corners.FindStream("uv", 0);
		const PolygonMeshStreamId_t color = corners.FindStream("color", 0);
		if (bIgnoreInvalid)
		{
			EXPECT_EQ(uv, POLYGONMESH_INVALID_STREAM);
			EXPECT_EQ(color, POLYGONMESH_INVALID_STREAM);
			continue;
		}
		ASSERT_EQ(GetStreamDataType(uv), POLYGONMESH_DATA_FLOAT);
		EXPECT_EQ(corners.GetStreamInfo(uv).m_nDataStateFlags, 0);
		EXPECT_EQ(CornerValue<float>(mesh, "uv", 0, 0, 0), 2.0f);
		// Entry 7 is past the two values: the first value.
		float fLast = -1;
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(1), halfEdges);
		for (int j = 0; j < 3; ++j)
		{
			if (Position(mesh, mesh.GetHalfEdgeVertex(halfEdges[j])) == Vector(1, 1, 0))
				fLast = CornerValue<float>(mesh, "uv", 0, 1, j);
		}
		EXPECT_EQ(fLast, 0.5f);

		ASSERT_EQ(GetStreamDataType(color), POLYGONMESH_DATA_VEC4);
		EXPECT_EQ(corners.GetStreamInfo(color).m_nDataStateFlags, 0);
		for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
			EXPECT_NE(corners.GetStreamTable().m_StandardIds[k], color);
		EXPECT_EQ(CornerValue<Vector4D>(mesh, "color", 0, 0, 2), Vector4D(1.0f, 0.0f, 0.2f, 1.0f));
	}
}

TEST_F(DmeMeshToPolygonMesh, RefusedFacesAreCountedListedAndReported)
{
	// A fan of three triangles around the edge 0-1: the third finds that edge already between two faces. A fourth
	// face names vertex index 9, which the state does not have.
	CDmeMeshBuilder b;
	b.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
	b.Faces({0, 1, 2, -1, 3, 4, 5}, "materials/a");
	b.Faces({6, 7, 8, -1, 0, 9, 2}, "materials/b");
	CDmeMesh* pDmeMesh = b.Finish();

	CPolygonMesh mesh;
	DmeMeshFailedFaces_t failed;
	testsupport::CLogCapture log;
	EXPECT_FALSE(ConvertDmeMeshStateToPolygonMesh(&mesh, pDmeMesh, b.m_pState, false, true, &failed));
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_EQ(log.All(),
		"Conversion from DmeMesh to PolygonMesh removed 2 of 4 faces.\n"
		" Failed to add face 2: Face specified an edge which already had two faces attached.\n"
		" Failed to add face 3: Face used a vertex index outside the element mesh's vertex indices.\n");
	ASSERT_EQ(failed.Count(), 2);
	EXPECT_EQ(failed[0].Count(), 0);
	ASSERT_EQ(failed[1].Count(), 2);
	EXPECT_EQ(failed[1][0].m_nStartOffset, 0);
	EXPECT_EQ(failed[1][0].m_Result.m_nCode, 2);
	EXPECT_EQ(failed[1][1].m_nStartOffset, 4);

	// Without the detail the count line stays.
	CPolygonMesh quiet;
	testsupport::CLogCapture quietLog;
	EXPECT_FALSE(ConvertDmeMeshToPolygonMesh(&quiet, pDmeMesh, false, false));
	EXPECT_EQ(quietLog.All(), "Conversion from DmeMesh to PolygonMesh removed 2 of 4 faces.\n");
}

TEST_F(DmeMeshToPolygonMesh, CornerIndicesOutsideTheStateDropTheirFace)
{
	// Negative entries other than the -1 that ends a face, and entries at or past the vertex index count.
	for (const int nBad : {-7, 6, 1000000})
	{
		SCOPED_TRACE(nBad);
		CDmeMeshBuilder b = TwoTriangles();
		b.Field<Vector2D>("texcoord$0", AT_VECTOR2_ARRAY, {{0, 0}}, {0, 0, 0, 0, 0, 0});
		b.Faces({0, 1, 2, -1, 3, nBad, 5}, "materials/a");
		CPolygonMesh mesh;
		testsupport::CLogCapture log;
		EXPECT_FALSE(ConvertDmeMeshToPolygonMesh(&mesh, b.Finish(), false, false));
		EXPECT_EQ(mesh.GetFaceCount(), 1);
		EXPECT_EQ(log.All(), "Conversion from DmeMesh to PolygonMesh removed 1 of 2 faces.\n");
	}
}

TEST_F(DmeMeshToPolygonMesh, MissingInputsChangeNothing)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CDmeMeshBuilder other("pose");
	other.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	other.Faces({0, 1, 2}, "materials/a");
	EXPECT_FALSE(ConvertDmeMeshToPolygonMesh(&mesh, other.Finish(), false, true));
	EXPECT_FALSE(ConvertDmeMeshToPolygonMesh(&mesh, nullptr, false, true));
	EXPECT_FALSE(ConvertDmeMeshStateToPolygonMesh(&mesh, other.m_pMesh, nullptr, false, true, nullptr));
	EXPECT_FALSE(ConvertDmeMeshToPolygonMesh(nullptr, other.m_pMesh, false, true));
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	EXPECT_EQ(mesh.GetVertexCount(), 4);

	// The state is found by name in any case.
	CDmeMeshBuilder upper("BIND");
	upper.Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	upper.Faces({0, 1, 2}, "materials/a");
	EXPECT_TRUE(ConvertDmeMeshToPolygonMesh(&mesh, upper.Finish(), false, true));
	EXPECT_EQ(mesh.GetVertexCount(), 3);
}
