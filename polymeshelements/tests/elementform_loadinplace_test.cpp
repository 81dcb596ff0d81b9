// Reading the element form fills the mesh's own data sets. The mesh must end exactly as it would after the take-over
// of four new sets filled by the same readers: descriptors, values, defaults, used and changed flags, owners, change
// counters, table revisions, levels, patches and their pools, whatever content and layouts the mesh had before.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <meshtestsupport/polygonmeshstate.h>

#include <polymeshelements/dmepolygonmesh.h>

#include <cstdio>


using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormLoadInPlace : public ElementTest
{
protected:
	CDmePolygonMesh* Written(const CPolygonMesh& mesh)
	{
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		return pElement;
	}
};

// The reference: the element's topology, then four new sets filled by the readers and taken over by the mesh.
void LoadThroughNewSets(const CDmePolygonMesh& element, CPolygonMesh& mesh)
{
	mesh.Clear();
	mesh.SetTopologyFromIndexArrays(element.m_VertexEdgeIndices.Get(), element.m_VertexDataIndices.Get(),
		element.m_EdgeVertexIndices.Get(), element.m_EdgeOppositeIndices.Get(), element.m_EdgeNextIndices.Get(),
		element.m_EdgeFaceIndices.Get(), element.m_EdgeDataIndices.Get(), element.m_EdgeVertexDataIndices.Get(),
		element.m_FaceEdgeIndices.Get(), element.m_FaceDataIndices.Get());
	CPolygonMeshComponentData sets[4] = {CPolygonMeshComponentData{},
		CPolygonMeshComponentData{ComponentHandleWithListPointer_t{}, true}, CPolygonMeshComponentData{},
		CPolygonMeshComponentData{}};
	const CDmePolygonMeshDataArray* arrays[4] = {element.m_VertexData.GetElement(), element.m_FaceVertexData.GetElement(),
		element.m_EdgeData.GetElement(), element.m_FaceData.GetElement()};
	for (int k = 0; k < 4; ++k)
	{
		if (arrays[k])
			arrays[k]->CopyTo(sets[k]);
		else
			sets[k].SetRecordCount(0);
	}
	if (const CDmePolygonMeshSubdivisionData* pSubdivision = element.m_SubdivisionData.GetElement())
		pSubdivision->CopyTo(sets[1]);
	ASSERT_TRUE(mesh.TakeDataArraysFromLoaded(sets[0], sets[1], sets[2], sets[3]));
	for (int i = 0; i < element.m_Materials.Count(); ++i)
		mesh.FindOrAddMaterial(element.m_Materials[i].IsValid() ? element.m_Materials[i].String() : "");
}

void ExpectLoadedMeshesEqual(const CPolygonMesh& a, const CPolygonMesh& b)
{
	ExpectMeshesEqual(a, b);
	const char* const names[4] = {"vertex data", "face-vertex data", "edge data", "face data"};
	const CPolygonMeshComponentData* x[4] = {&a.m_VertexData, &a.m_FaceVertexData, &a.m_EdgeData, &a.m_FaceData};
	const CPolygonMeshComponentData* y[4] = {&b.m_VertexData, &b.m_FaceVertexData, &b.m_EdgeData, &b.m_FaceData};
	for (int k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(names[k]);
		MeshTestSupport::ExpectComponentDataEqual(*x[k], *y[k]);
	}
}

// A cube with streams in every set, a float stream at a vertex buffer location, a texture stream bound to a
// subdivision stream, two materials and two faces subdivided (levels 2 and 3) with distinct patch samples.
void BuildSubdividedCube(CPolygonMesh& mesh)
{
	const Built_t cube = Cube(mesh);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t texcoord = AddUsedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 0, 1, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t tangent = AddUsedStream(corners, POLYGONMESH_DATA_VEC4, "tangent", 0, 1, PMSA_TANGENT);
	const PolygonMeshStreamId_t weight = AddUsedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, "weight", 2, 8, -1);
	mesh.m_VertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_FLOAT, GetStreamSlot(weight))]
		.m_nVertexBufferLocation = 7;
	const PolygonMeshStreamId_t flags = AddUsedStream(mesh.m_EdgeData, POLYGONMESH_DATA_INT, "flags", 0, 3, PMSA_FLAGS);
	const PolygonMeshStreamId_t material = AddUsedStream(mesh.m_FaceData, POLYGONMESH_DATA_INT, "materialindex", 0, 1, PMSA_MATERIALINDEX);
	for (int i = 0; i < corners.GetElementCount(); ++i)
	{
		corners.GetStreamValues<Vector2D>(texcoord)[i] = Vector2D(0.5f * float(i), -float(i));
		corners.GetStreamValues<Vector4D>(tangent)[i] = Vector4D(1, 0, 0, i % 2 ? -1.0f : 1.0f);
	}
	for (int i = 0; i < mesh.m_VertexData.GetElementCount(); ++i)
		mesh.m_VertexData.GetStreamValues<float>(weight)[i] = 0.125f * float(i);
	for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
		mesh.m_EdgeData.GetStreamValues<int>(flags)[i] = i % 3;
	mesh.FindOrAddMaterial("materials/stone.zmat");
	mesh.FindOrAddMaterial("materials/grass.zmat");
	for (int i = 0; i < mesh.m_FaceData.GetElementCount(); ++i)
		mesh.m_FaceData.GetStreamValues<int>(material)[i] = i % 2;

	const PolygonMeshStreamId_t displacement = AddDisplacementStream(mesh);
	PolygonMeshStreamInfo_t& info =
		corners.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(texcoord))];
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(displacement));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(displacement));
	for (const int nFace : {1, 4})
	{
		const int nLevel = nFace == 1 ? 2 : 3;
		mesh.SetFaceSubdivisionLevel(cube.m_Faces[nFace], nLevel);
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(cube.m_Faces[nFace], halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			Vector* pSamples = SubdivisionSampleBlock<Vector>(mesh, displacement, h);
			ASSERT_NE(pSamples, nullptr);
			for (int j = 0; j < GetSubdivisionBlockValueCount(nLevel); ++j)
				pSamples[j] = Vector(float(nFace), float(j), float(mesh.GetFaceVertexDataIndex(h)));
		}
	}
}

// A mesh of other content and layouts, as a mesh node's mesh may hold when a file is read into it: other streams,
// another subdivision stream with a subdivided face, a revision and counters of its own.
void BuildOtherMesh(CPolygonMesh& mesh)
{
	const Built_t quad = Quad(mesh, 3.0f);
	mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISU);
	AddUsedStream(mesh.m_VertexData, POLYGONMESH_DATA_VEC3, "offset", 1, 2, -1);
	AddUsedStream(mesh.m_FaceVertexData, POLYGONMESH_DATA_FLOAT, "blend", 0, 4, -1);
	AddDisplacementStream(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 1);
	mesh.FindOrAddMaterial("materials/other.zmat");
}

// A plain cube whose material list is long enough to be read through an index: forty names, one listed twice and
// one empty, so that the read keeps the first of equal names.
void BuildCubeOfManyMaterials(CPolygonMesh& mesh)
{
	Cube(mesh);
	char szName[64];
	for (int i = 0; i < 40; ++i)
	{
		std::snprintf(szName, sizeof(szName), "materials/set/m%02d.zmat", i);
		mesh.FindOrAddMaterial(szName);
	}
	mesh.SetMaterialName(5, "materials/set/m01.zmat");
	mesh.SetMaterialName(7, "");
}
} // namespace

TEST_F(ElementFormLoadInPlace, EndsAsTheTakeOverOfNewSets)
{
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pfnBuildSource)(CPolygonMesh&);
		bool m_bSubdivisionElement; // false: the element's subdivision data is dropped before the read
		bool m_bTargetHasContent;
	};
	const auto cube = [](CPolygonMesh& mesh) { Cube(mesh); };
	const Case_t cases[] = {
		{"subdivided cube into a new mesh", BuildSubdividedCube, true, false},
		{"subdivided cube into a mesh with other layouts", BuildSubdividedCube, true, true},
		{"subdivided cube without its subdivision element", BuildSubdividedCube, false, true},
		{"plain cube into a mesh with other layouts", +cube, true, true},
		{"empty mesh into a mesh with other layouts", [](CPolygonMesh&) {}, true, true},
		{"cube of many materials into a mesh with other layouts", BuildCubeOfManyMaterials, true, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh source;
		c.m_pfnBuildSource(source);
		CDmePolygonMesh* pElement = Written(source);
		if (!c.m_bSubdivisionElement)
			pElement->m_SubdivisionData.Set(DMELEMENT_HANDLE_INVALID);

		CPolygonMesh inPlace, reference;
		if (c.m_bTargetHasContent)
		{
			BuildOtherMesh(inPlace);
			BuildOtherMesh(reference);
		}
		pElement->CopyToPolygonMesh(&inPlace);
		LoadThroughNewSets(*pElement, reference);
		ExpectLoadedMeshesEqual(reference, inPlace);
		ExpectConsistent(inPlace);
		pElement->DestroyElementTree(TD_ALL);
	}
}

// The mesh read in place goes on as any other: its patches come from its own pools, which later edits use and free.
TEST_F(ElementFormLoadInPlace, PatchesReadInPlaceStayEditable)
{
	CPolygonMesh source;
	BuildSubdividedCube(source);
	CPolygonMesh mesh;
	BuildOtherMesh(mesh);
	CDmePolygonMesh* pElement = Written(source);
	pElement->CopyToPolygonMesh(&mesh);
	pElement->DestroyElementTree(TD_ALL);
	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	ASSERT_EQ(faces.Count(), 6);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(faces[1]), 2);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(faces[4]), 3);
	mesh.SetFaceSubdivisionLevel(faces[4], 0);
	mesh.SetFaceSubdivisionLevel(faces[0], 1);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(faces[0]), 1);
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(faces[4]), 0);
	EXPECT_EQ(mesh.m_FaceVertexData.GetSubdividedElementCount(), 8);
	ExpectConsistent(mesh);
}
