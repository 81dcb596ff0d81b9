// The mesh node's builder conversion (record fields, the DMX mesh and its attributes, the gameinfo switch, lighting
// dummies, conversion kinds, local space), the pivot centring of a built mesh and the component items.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"

#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/meshes/meshcomponentitems.h>
#include <plinth0/gameinfo.h>
#include <plinth0/keyvalues.h>

#include <algorithm>
#include <string>
#include <datamodel/dmarrayattributeop.h>
#include <movieobjects/dmevertexdata.h>
#include <movieobjects/dmemesh.h>

namespace
{
using namespace DravikMeshTest;

std::string Text(const CDmElement* element, const char* name)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	if (!attribute)
		return "<none>";
	char buffer[256];
	attribute->GetValueAsString(buffer, sizeof(buffer));
	return buffer;
}

class MapMeshBuildTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
	}

	CMapMesh* NewMesh(const char* name = "mesh")
	{
		CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, name, __FILE__, __LINE__);
		EXPECT_NE(mesh, nullptr);
		if (mesh)
		{
			EXPECT_TRUE(m_pWorld->AddChild(mesh));
		}
		return mesh;
	}

	// A box whose faces carry a material (faces without one are left out of builder meshes).
	static Built_t MaterialBox(CDravikPolyMesh& mesh, const Vector& mins = Vector(0, 0, 0),
		const Vector& maxs = Vector(1, 1, 1))
	{
		Built_t built = Box(mesh, mins, maxs);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
		return built;
	}

	// The DMX root of a record's mesh data; null when it does not read back.
	CDmElement* ReadRecord(const BuilderMeshRecord_t& record)
	{
		CUtlBuffer buf;
		buf.CopyBuffer(record.m_MeshData);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &hRoot))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
};

TEST_F(MapMeshBuildTest, RecordCarriesTheNodeSettingsAndTheMeshAsDmx)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh(), Vector(0, 0, 0), Vector(4, 4, 4));
	mesh->SetOrigin(Vector(100, 0, 0));
	mesh->SetMeshRenderColor(Color(10, 20, 30, 40));
	mesh->SetFadeMinDist(5.0f);
	mesh->SetDisableShadows(2);
	mesh->SetPhysicsGroup("debris");
	mesh->SetPhysicsInteractsExclude("player");

	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	ASSERT_EQ(records.Count(), 1);
	const BuilderMeshRecord_t& record = records[0];
	EXPECT_EQ(record.m_RenderColor.r(), 10);
	EXPECT_EQ(record.m_RenderColor.a(), 40);
	EXPECT_EQ(record.m_flFadeMinDist, 5.0f);
	EXPECT_EQ(record.m_nDisableShadows, 2);
	EXPECT_EQ(record.m_nPhysicsType, mesh->GetPhysicsType());
	EXPECT_STREQ(record.m_CollisionGroup.Get(), "debris");
	EXPECT_TRUE(record.m_bRenderToCubemaps);

	CDmElement* root = ReadRecord(record);
	ASSERT_NE(root, nullptr);
	EXPECT_STREQ(root->GetTypeString(), "DmeMesh");
	EXPECT_EQ(root->GetValue<int>("CollisionType", -1), mesh->GetPhysicsType());
	EXPECT_STREQ(Text(root, "collisionGroup").c_str(), "debris");
	EXPECT_STREQ(Text(root, "interactExclude").c_str(), "player");
	// Texture coordinates of the box are all zero: no high-precision flag.
	EXPECT_EQ(root->FindAttribute("forceHighPrecisionTexcoords"), nullptr);
	root->DestroyElementTree();
}

TEST_F(MapMeshBuildTest, HighPrecisionComesFromTheGameInfoOrFarTexcoords)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh());

	KeyValues* gameInfo = new KeyValues("GameInfo");
	gameInfo->FindKey("Dravik", true)->SetInt("ForceHighPrecisionTexcoords", 1);
	Plat_SetGameInfoKeyValues(gameInfo);
	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	Plat_SetGameInfoKeyValues(nullptr);
	gameInfo->deleteThis();
	CDmElement* forced = ReadRecord(records[0]);
	ASSERT_NE(forced, nullptr);
	EXPECT_TRUE(forced->GetValue<bool>("forceHighPrecisionTexcoords", false));
	forced->DestroyElementTree();

	// One coordinate at 1.04 and no texture islands to move it back: the flag is set without the gameinfo.
	CDravikPolyMesh& polyMesh = mesh->GetMesh();
	const PolygonMeshStreamId_t texcoord = polyMesh.GetTexcoordStreamId(0);
	Vector2D* pTexcoords = polyMesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoord);
	ASSERT_NE(pTexcoords, nullptr);
	EXPECT_FALSE(TexcoordsOutOfRange(polyMesh, -1.03125f, 1.03125f));
	for (int i = 0; i < polyMesh.m_FaceVertexData.GetElementCount(); ++i)
		pTexcoords[i] = Vector2D(float(i % 3) * 2.0f, 0.0f);
	pTexcoords[0] = Vector2D(1.04f, 0.0f);
	EXPECT_TRUE(TexcoordsOutOfRange(polyMesh, -1.03125f, 1.03125f));
	records.RemoveAll();
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	CDmElement* far = ReadRecord(records[0]);
	ASSERT_NE(far, nullptr);
	EXPECT_TRUE(far->GetValue<bool>("forceHighPrecisionTexcoords", false));
	far->DestroyElementTree();
}

TEST_F(MapMeshBuildTest, AFailedWriteLeavesNoRecord)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh());
	CUtlVector<BuilderMeshRecord_t> records;
	g_pDmxFileIO->RemoveAllSerializers();
	const bool bConverted = mesh->ConvertMeshForBuilder(0, 0, &records);
	InstallDmxEncodings();
	EXPECT_FALSE(bConverted);
	EXPECT_EQ(records.Count(), 0);
	EXPECT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	EXPECT_EQ(records.Count(), 1);
}

TEST_F(MapMeshBuildTest, LightingDummiesGiveNoRecordToTheLightingPass)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh());
	mesh->SetLightingDummy(true);
	CUtlVector<BuilderMeshRecord_t> records;
	EXPECT_FALSE(mesh->ConvertMeshForBuilder(1, 0, &records));
	EXPECT_EQ(records.Count(), 0);
	EXPECT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	ASSERT_EQ(records.Count(), 1);
	EXPECT_TRUE(records[0].m_bLightingDummy);
}

TEST_F(MapMeshBuildTest, WorldPlacementUnlessLocalSpaceIsKept)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh(), Vector(0, 0, 0), Vector(1, 1, 1));
	mesh->SetOrigin(Vector(0, 0, 50));
	const int nVerticesBefore = mesh->GetMesh().GetVertexCount();
	for (int keep : {0, 1})
	{
		CUtlVector<BuilderMeshRecord_t> records;
		ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, keep, &records));
		CDmElement* root = ReadRecord(records[0]);
		ASSERT_NE(root, nullptr);
		CDmeVertexData* pBind = dynamic_cast<CDmeMesh*>(root)->FindBaseState("bind");
		ASSERT_NE(pBind, nullptr);
		const int nPosition = pBind->FindFieldIndex("position$0");
		ASSERT_GE(nPosition, 0);
		const CUtlVector<Vector>& positions = CDmArrayRef<Vector>(pBind->GetValueAttribute(nPosition)).Get();
		ASSERT_EQ(positions.Count(), 8);
		Vector mins(1e9f, 1e9f, 1e9f), maxs(-1e9f, -1e9f, -1e9f);
		for (const Vector& p : positions)
		{
			mins.z = std::min(mins.z, p.z);
			maxs.z = std::max(maxs.z, p.z);
		}
		EXPECT_EQ(mins.z, keep ? 0.0f : 50.0f) << keep;
		EXPECT_EQ(maxs.z, keep ? 1.0f : 51.0f) << keep;
		root->DestroyElementTree();
	}
	// The node's own mesh is untouched.
	EXPECT_EQ(mesh->GetMesh().GetVertexCount(), nVerticesBefore);
	EXPECT_EQ(Position(mesh->GetMesh(), mesh->GetMesh().GetVertexData().m_Owners[0]).z < 2.0f, true);
}

TEST_F(MapMeshBuildTest, OnlyTheAllMaterialsKindKeepsFacesOfExcludedMaterials)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh());
	// Material flag 1: not drawn.
	mesh->GetMesh().SetMaterialFlags(0, 1);
	for (uint32 kind : {0u, 1u, 2u})
	{
		CUtlVector<BuilderMeshRecord_t> records;
		ASSERT_TRUE(mesh->ConvertMeshForBuilder(kind, 0, &records));
		CDmElement* root = ReadRecord(records[0]);
		ASSERT_NE(root, nullptr);
		CDmeVertexData* pBind = dynamic_cast<CDmeMesh*>(root)->FindBaseState("bind");
		const int nVertices = pBind ? pBind->VertexCount() : 0;
		EXPECT_EQ(nVertices, kind == 2 ? 24 : 0) << kind;
		root->DestroyElementTree();
	}
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 6);
}

TEST_F(MapMeshBuildTest, CenterPivotMovesTheOriginNotTheGeometry)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh(), Vector(0, 0, 0), Vector(2, 4, 6));
	mesh->CenterPivotOnMesh();
	const Vector origin = mesh->GetOrigin();
	EXPECT_NEAR(origin.x, 1.0f, 1e-5f);
	EXPECT_NEAR(origin.y, 2.0f, 1e-5f);
	EXPECT_NEAR(origin.z, 3.0f, 1e-5f);
	// In the parent's space the box still spans (0, 0, 0) - (2, 4, 6).
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);
	Vector mins, maxs;
	mesh->GetMesh().GetBounds(nullptr, nullptr, &mins, &maxs, &local);
	EXPECT_NEAR(mins.x, 0.0f, 1e-5f);
	EXPECT_NEAR(maxs.z, 6.0f, 1e-5f);
	EXPECT_NEAR(Position(mesh->GetMesh(), mesh->GetMesh().GetVertexData().m_Owners[0]).x, -1.0f, 1e-5f);
}

TEST_F(MapMeshBuildTest, PolygonGroupCentresThePivotAndOneMaterialCoversEveryFace)
{
	// A unit-edge box around (10, 20, 30), given as six position polygons.
	const Vector c(10, 20, 30);
	auto P = [&](int i) { return c + Vector(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f); };
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	Vector corners[6][4];
	CUtlVector<PolygonGroupPolygon_t> polygons;
	for (int f = 0; f < 6; ++f)
	{
		for (int k = 0; k < 4; ++k)
			corners[f][k] = P(loops[f][k]);
		PolygonGroupPolygon_t& polygon = polygons[polygons.AddToTail()];
		polygon.m_nVertexCount = 4;
		polygon.m_pPositions = corners[f];
	}
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	PolygonMeshHandleList_t faces;
	mesh->InitializeFromPolygonGroup(polygons, "materials/tools_postprocess_volume.zmat", 1, &faces);
	EXPECT_EQ(faces.Count(), 6);
	EXPECT_EQ(mesh->GetMesh().GetVertexCount(), 8);
	EXPECT_NEAR((mesh->GetOrigin() - c).Length(), 0.0f, 1e-4f);
	for (const FaceHandle_t& hFace : faces)
	{
		EXPECT_STREQ(mesh->GetMesh().GetFaceMaterialName(hFace), "materials/tools_postprocess_volume.zmat");
	}

	mesh->AssignMaterialToAllFaces("materials/overlay/decal.zmat");
	for (FaceHandle_t f = mesh->GetMesh().GetFirstFace(); f != POLYGONMESH_INVALID_HANDLE; f = mesh->GetMesh().GetNextFace(f))
	{
		EXPECT_STREQ(mesh->GetMesh().GetFaceMaterialName(f), "materials/overlay/decal.zmat");
	}
}

TEST_F(MapMeshBuildTest, ComponentItemsNameLiveComponentsOnly)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	Built_t built = MaterialBox(mesh->GetMesh());
	CDravikPolyMesh& polyMesh = mesh->GetMesh();

	EXPECT_FALSE(CMeshFace().IsValid());
	EXPECT_FALSE(CMeshEdge().IsValid());
	EXPECT_EQ(CMeshFace().m_hComponent.GetIndex(), 0x3FFFFF);
	EXPECT_EQ(CMeshFace().m_hComponent.m_pList, nullptr);

	const FaceHandle_t hFace = built.m_Faces[0];
	CMeshFace face(mesh, hFace);
	EXPECT_TRUE(face.IsValid());
	const CMeshFace copy = face;
	EXPECT_TRUE(copy == face);
	EXPECT_EQ(copy.m_hComponent.m_pList, hFace.m_pList);

	// The face goes and a new face takes its slot: same index, new serial.
	{
		CPolygonMeshScopedEdit edit(&polyMesh, "Replace");
		polyMesh.RemoveFace(hFace, false);
		PolygonMeshHandleList_t corners;
		VertexHandle_t loop[4] = {built.m_Vertices[0], built.m_Vertices[2], built.m_Vertices[3], built.m_Vertices[1]};
		FaceHandle_t hNew;
		ASSERT_TRUE(polyMesh.AddFace(loop, 4, &hNew, nullptr));
		EXPECT_EQ(hNew.GetIndex(), hFace.GetIndex());
		EXPECT_NE(hNew.GetSerial(), hFace.GetSerial());
	}
	EXPECT_FALSE(face.IsValid());

	// An edge whose two faces both carry face flag 1 or 2 is valid but on no eligible face.
	const HalfEdgeHandle_t hEdge = polyMesh.GetFaceFirstHalfEdge(built.m_Faces[1]);
	CMeshEdge edge(mesh, hEdge);
	EXPECT_TRUE(edge.IsValid());
	EXPECT_TRUE(edge.IsOnEligibleFace());
	FaceHandle_t hA, hB;
	polyMesh.GetEdgeFaces(hEdge, &hA, &hB);
	const FaceHandle_t both[2] = {hA, hB};
	SetFaceFlags(polyMesh, &both[0], 1, 1, true);
	SetFaceFlags(polyMesh, &both[1], 1, 2, true);
	EXPECT_TRUE(edge.IsValid());
	EXPECT_FALSE(edge.IsOnEligibleFace());
}
} // namespace
