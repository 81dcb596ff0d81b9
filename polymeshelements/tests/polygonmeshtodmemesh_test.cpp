// Polygon meshes as element meshes for the map builder: one vertex index per corner in face order, vertex streams
// indexed through the corners' vertices, face-vertex streams with one value per corner, and face sets grouped by
// lightmap scale-bias value and material.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmemeshpolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
// Fixture for ConvertPolygonMeshToDmeMesh. Convert makes a new DmeMesh for each mesh, and the
// tests read its "bind" state and face sets, or turn it back into a polygon mesh.
class PolygonMeshToDmeMesh : public ElementTest
{
protected:
	CDmeMesh* Convert(const CPolygonMesh& mesh)
	{
		CDmeMesh* pDmeMesh = g_pDataModel->GetElement<CDmeMesh>(g_pDataModel->CreateElement("DmeMesh", "mesh"));
		// An EXPECT, since Convert returns a value; after a failed conversion the test goes on
		// with whatever the element holds.
		EXPECT_TRUE(ConvertPolygonMeshToDmeMesh(pDmeMesh, &mesh));
		return pDmeMesh;
	}
};

// Sets an int standard stream from one value per face, given in record order. The list must have
// at least as many entries as the mesh has faces.
PolygonMeshStreamId_t IntFaceStream(CPolygonMesh& mesh, int nStandard, const std::vector<int>& values)
{
	const PolygonMeshStreamId_t id = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, nStandard);
	int* p = mesh.m_FaceData.GetStreamValues<int>(id);
	// Values are listed by face record but stored by face data index, so each one is placed
	// through the face's own index instead of being copied straight across.
	for (int f = 0; f < mesh.GetFaceCount(); ++f)
		p[mesh.GetFaceDataIndex(mesh.GetFaceByRecordIndex(f))] = values[size_t(f)];
	return id;
}

// Copies the index list, with the -1 that closes each face, into a vector that can be compared
// whole.
std::vector<int> FaceIndices(const CDmeFaceSet* pFaceSet)
{
	const CUtlVector<int>& indices = pFaceSet->GetIndices();
	return std::vector<int>(indices.begin(), indices.end());
}

const char* MaterialOf(const CDmeFaceSet* pFaceSet)
{
	const CDmeMaterial* pMaterial = g_pDataModel->GetElement<CDmeMaterial>(DmHandleOfElement(pFaceSet->GetMaterial()));
	// Null means that the set has no material element, which EXPECT_STREQ tells apart from a
	// material with an empty name.
	return pMaterial ? pMaterial->GetMaterialName() : nullptr;
}
} // namespace

TEST_F(PolygonMeshToDmeMesh, CubeOfOneMaterial)
{
	CPolygonMesh mesh;
	Cube(mesh);
	mesh.FindOrAddMaterial("materials/crate.zmat");
	IntFaceStream(mesh, PMSA_MATERIALINDEX, {0, 0, 0, 0, 0, 0});
	const PolygonMeshStreamId_t texcoord = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	// The x value is the corner's data index, so the check on uvs below can tell exactly which
	// corner a converted value came from.
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		mesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoord)[i] = Vector2D(float(i), 0.5f);
	CDmeMesh* pDmeMesh = Convert(mesh);

	CDmeVertexData* pBind = pDmeMesh->FindBaseState("bind");
	ASSERT_NE(pBind, nullptr);
	EXPECT_EQ(pDmeMesh->GetCurrentBaseState(), pBind);
	// The vertex count of the state is the number of corners, 6 * 4, not the cube's eight
	// vertices.
	EXPECT_EQ(pBind->VertexCount(), 24);

	// position$0: the eight vertex values, each corner indexing its vertex.
	const int nPosition = pBind->FindFieldIndex("position$0");
	ASSERT_GE(nPosition, 0);
	ASSERT_EQ(pBind->GetValueAttribute(nPosition)->GetType(), AT_VECTOR3_ARRAY);
	const CUtlVector<Vector>& positions = CDmArrayRef<Vector>(pBind->GetValueAttribute(nPosition)).Get();
	const CUtlVector<int>& positionIndices = CDmArrayRef<int>(pBind->GetIndexAttribute(nPosition)).Get();
	ASSERT_EQ(positions.Count(), 8);
	ASSERT_EQ(positionIndices.Count(), 24);
	// texcoord$0: one value per corner in face order, identity entries.
	const int nTexcoord = pBind->FindFieldIndex("texcoord$0");
	ASSERT_GE(nTexcoord, 0);
	ASSERT_EQ(pBind->GetValueAttribute(nTexcoord)->GetType(), AT_VECTOR2_ARRAY);
	const CUtlVector<Vector2D>& uvs = CDmArrayRef<Vector2D>(pBind->GetValueAttribute(nTexcoord)).Get();
	const CUtlVector<int>& uvIndices = CDmArrayRef<int>(pBind->GetIndexAttribute(nTexcoord)).Get();
	ASSERT_EQ(uvs.Count(), 24);
	// Counts corners across all faces in record order; it is the position in the index arrays of
	// the fields and does not restart with a face.
	int k = 0;
	for (int f = 0; f < 6; ++f)
	{
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(f), halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			EXPECT_EQ(positions[positionIndices[k]], Position(mesh, mesh.GetHalfEdgeVertex(h)));
			// Face-vertex values are not shared between corners, so entry k points to value k,
			// unlike positions, where several corners point to one vertex.
			EXPECT_EQ(uvIndices[k], k);
			EXPECT_EQ(uvs[k].x, float(mesh.GetFaceVertexDataIndex(h)));
			++k;
		}
	}

	ASSERT_EQ(pDmeMesh->FaceSetCount(), 1);
	const CDmeFaceSet* pFaceSet = pDmeMesh->GetFaceSet(0);
	EXPECT_STREQ(pFaceSet->GetName(), "faceSet");
	// Four indices and a closing -1 for each of the six faces: 6 * 5.
	ASSERT_EQ(pFaceSet->NumIndices(), 30);
	const std::vector<int> expected = {0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1, 12, 13, 14, 15, -1, 16, 17, 18, 19, -1,
		20, 21, 22, 23, -1};
	EXPECT_EQ(FaceIndices(pFaceSet), expected);
	// The mesh has no scale-bias stream, and the set still carries 0. The fallback -9 is a value
	// not expected here, so a missing attribute fails instead of passing as 0.
	EXPECT_EQ(pFaceSet->GetValue<int>("lightmapScaleBias", -9), 0);
	EXPECT_STREQ(MaterialOf(pFaceSet), "materials/crate.zmat");
	// This is the name of the element; the path checked above is the material name it holds.
	EXPECT_STREQ(pFaceSet->GetMaterial()->GetName(), "material");
}

TEST_F(PolygonMeshToDmeMesh, FaceSetsByScaleBiasThenMaterial)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<int> m_Bias; // per face; empty: no scale-bias stream
		std::vector<int> m_Material;
		// This list and the two after it run in parallel, one entry per expected face set, in the
		// order the sets are made.
		std::vector<int> m_SetBias;
		std::vector<const char*> m_SetMaterial;
		std::vector<std::vector<int>> m_SetFaces; // faces of each set by record index
	};
	// Sets go by rising scale bias, not by first appearance: in the first row face 0 has 5, yet
	// the set for 2 with faces 1, 2 and 4 comes first. In the last row faces 1 and 2 have
	// materials -1 and 7, outside the two-entry list, and are in no set.
	const Case_t cases[] = {
		{"values 2 and 5", {5, 2, 2, 5, 2, 5}, {0, 0, 0, 0, 0, 0}, {2, 5}, {"a", "a"}, {{1, 2, 4}, {0, 3, 5}}},
		{"a negative value", {5, -1, 2, 5, 2, 5}, {0, 0, 0, 0, 0, 0}, {-1, 2, 5}, {"a", "a", "a"}, {{1}, {2, 4}, {0, 3, 5}}},
		{"two materials in one group", {}, {1, 0, 1, 0, 0, 1}, {0, 0}, {"a", "b"}, {{1, 3, 4}, {0, 2, 5}}},
		{"faces without a valid material", {}, {1, -1, 7, 0, 0, 1}, {0, 0}, {"a", "b"}, {{3, 4}, {0, 5}}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		Cube(mesh);
		// Added in this order, "a" is material 0 and "b" material 1, which the rows' numbers refer
		// to.
		mesh.FindOrAddMaterial("a");
		mesh.FindOrAddMaterial("b");
		IntFaceStream(mesh, PMSA_MATERIALINDEX, c.m_Material);
		// With an empty list the stream is not created, which differs from a stream of zeros; the
		// sets are then expected with bias 0.
		if (!c.m_Bias.empty())
			IntFaceStream(mesh, PMSA_LIGHTMAPSCALEBIAS, c.m_Bias);
		CDmeMesh* pDmeMesh = Convert(mesh);
		ASSERT_EQ(pDmeMesh->FaceSetCount(), int(c.m_SetBias.size()));
		// Every corner keeps its vertex index whether or not its face is in a set.
		EXPECT_EQ(pDmeMesh->FindBaseState("bind")->VertexCount(), 24);
		for (int s = 0; s < pDmeMesh->FaceSetCount(); ++s)
		{
			const CDmeFaceSet* pFaceSet = pDmeMesh->GetFaceSet(s);
			EXPECT_EQ(pFaceSet->GetValue<int>("lightmapScaleBias", -9), c.m_SetBias[size_t(s)]);
			EXPECT_STREQ(MaterialOf(pFaceSet), c.m_SetMaterial[size_t(s)]);
			std::vector<int> expected;
			for (int f : c.m_SetFaces[size_t(s)])
			{
				// Face f owns vertex indices 4f to 4f + 3, so face 2 gives 8, 9, 10, 11, -1. Faces
				// left out of the sets still use up their numbers.
				for (int j = 0; j < 4; ++j)
					expected.push_back(4 * f + j);
				expected.push_back(-1);
			}
			EXPECT_EQ(FaceIndices(pFaceSet), expected) << "set " << s;
		}
		// Each set has a material element of its own.
		if (pDmeMesh->FaceSetCount() == 2)
		{
			// Holds even where both sets use material "a", as in the first row: the elements are
			// not shared by name.
			EXPECT_NE(pDmeMesh->GetFaceSet(0)->GetMaterial(), pDmeMesh->GetFaceSet(1)->GetMaterial());
		}
	}
}

TEST_F(PolygonMeshToDmeMesh, StreamsThatBecomeFields)
{
	CPolygonMesh mesh;
	Quad(mesh);
	mesh.FindOrAddMaterial(""); // an empty slot still names the material of its faces
	IntFaceStream(mesh, PMSA_MATERIALINDEX, {0});
	CPolygonMeshComponentData& vertices = mesh.m_VertexData;
	// This stream and the next are in use but are expected not to become fields. The second is
	// added in mixed case and looked up in lower case.
	vertices.SetStreamUsed(vertices.AddStream(POLYGONMESH_DATA_VEC4, "blendweights", 0, 0, 0, nullptr, -1), true);
	vertices.SetStreamUsed(vertices.AddStream(POLYGONMESH_DATA_INT, "BlendIndices", 0, 0, 0, nullptr, -1), true);
	// Field names join semantic and index with a dollar sign, so this one is looked up as
	// "weight$3".
	const PolygonMeshStreamId_t weight = vertices.AddStream(POLYGONMESH_DATA_FLOAT, "weight", 3, 0, 0, nullptr, -1);
	vertices.SetStreamUsed(weight, true);
	vertices.GetStreamValues<float>(weight)[2] = 0.5f;
	const PolygonMeshStreamId_t color = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_COLOR);
	mesh.m_FaceVertexData.GetStreamValues<Vector4D>(color)[0] = Vector4D(1, 0.5f, 0.25f, 1);

	CDmeMesh* pDmeMesh = Convert(mesh);
	CDmeVertexData* pBind = pDmeMesh->FindBaseState("bind");
	// A negative index means that the state has no field of that name.
	EXPECT_LT(pBind->FindFieldIndex("blendweights$0"), 0);
	EXPECT_LT(pBind->FindFieldIndex("blendindices$0"), 0);
	const int nWeight = pBind->FindFieldIndex("weight$3");
	ASSERT_GE(nWeight, 0);
	EXPECT_EQ(pBind->GetValueAttribute(nWeight)->GetType(), AT_FLOAT_ARRAY);
	// A vertex stream keeps one value per vertex, four for the quad.
	EXPECT_EQ(pBind->GetValueAttribute(nWeight)->GetArrayCount(), 4);
	const int nColor = pBind->FindFieldIndex("color$0");
	ASSERT_GE(nColor, 0);
	EXPECT_EQ(pBind->GetValueAttribute(nColor)->GetType(), AT_VECTOR4_ARRAY);
	ASSERT_EQ(pDmeMesh->FaceSetCount(), 1);
	// The empty string, not null: index 0 is a valid slot, so the face gets a set and a material
	// element even though the slot has no name.
	EXPECT_STREQ(MaterialOf(pDmeMesh->GetFaceSet(0)), "");
}

TEST_F(PolygonMeshToDmeMesh, ConvertedBackGivesTheSameFaces)
{
	CPolygonMesh mesh;
	Cube(mesh);
	mesh.FindOrAddMaterial("materials/a.zmat");
	mesh.FindOrAddMaterial("materials/b.zmat");
	// Alternating materials force a reorder: the face sets take faces 0, 2, 4 and then 1, 3, 5, so
	// the result cannot be compared index by index.
	IntFaceStream(mesh, PMSA_MATERIALINDEX, {0, 1, 0, 1, 0, 1});
	const PolygonMeshStreamId_t texcoord = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	// The first coordinate differs for each corner, so a face can match only its own counterpart
	// and not another with the same positions.
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		mesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoord)[i] = Vector2D(0.25f * float(i), 1.0f);

	CPolygonMesh back;
	ASSERT_TRUE(ConvertDmeMeshToPolygonMesh(&back, Convert(mesh), true, true));
	ASSERT_EQ(back.GetVertexCount(), 8);
	ASSERT_EQ(back.GetFaceCount(), 6);
	ExpectConsistent(back);
	ASSERT_EQ(back.GetMaterialCount(), 2);
	// Faces come back grouped by material: every face of the cube is found with its corners' positions, texture
	// coordinates and material.
	for (int f = 0; f < 6; ++f)
	{
		// The expected corners are copied out first, because the search below refills the same
		// half-edge list from the other mesh.
		std::vector<std::pair<Vector, Vector2D>> corners;
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(f), halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
			corners.push_back({Position(mesh, mesh.GetHalfEdgeVertex(h)),
				mesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoord)[mesh.GetFaceVertexDataIndex(h)]});
		bool bFound = false;
		for (int g = 0; g < 6 && !bFound; ++g)
		{
			back.GetFaceHalfEdges(back.GetFaceByRecordIndex(g), halfEdges);
			const PolygonMeshStreamId_t backTexcoord = back.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
			// The corner count is settled first; the loop then reads entries 0 to 3 only if the
			// face has exactly four.
			bool bSame = halfEdges.Count() == 4;
			for (int j = 0; j < 4 && bSame; ++j)
			{
				// Corner j is compared with corner j, without trying rotations, so the conversions
				// have to keep each face's starting corner as well as its winding.
				bSame = Position(back, back.GetHalfEdgeVertex(halfEdges[j])) == corners[size_t(j)].first &&
					back.GetFaceVertexData().GetStreamValues<Vector2D>(backTexcoord)[back.GetFaceVertexDataIndex(halfEdges[j])] ==
						corners[size_t(j)].second;
			}
			// The material is reached through the face's data index and compared by name, so the
			// two meshes may list their materials in different orders. The f % 2 repeats the
			// pattern given to the material stream above.
			const int nMaterial = (*back.GetFaceData().GetStandardIntStream(PMSA_MATERIALINDEX))[back.GetFaceDataIndex(back.GetFaceByRecordIndex(g))];
			bFound = bSame && !std::strcmp(back.GetMaterialName(nMaterial), mesh.GetMaterialName(f % 2));
		}
		EXPECT_TRUE(bFound) << "face " << f;
	}
}
