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

// Drives a map mesh node through ConvertMeshForBuilder and checks the outcome at two levels: the
// plain fields of the record it fills, and the element tree packed as DMX bytes in that record's
// m_MeshData. The fixture attaches nodes to its world, gives their faces a material and unpacks
// the bytes. An unpacked tree lives in the global data model, so a test that reads one also
// destroys it. The DMX encodings have to be installed before a conversion, because writing the
// mesh depends on them. The later tests skip the builder and look at the node itself: construction
// from polygons, pivot placement and handles to faces and edges.
std::string Text(const CDmElement* element, const char* name)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	// The marker keeps a missing attribute apart from one that is present but holds an empty
	// string, which would otherwise both read as "".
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
		// ConvertMeshForBuilder writes DMX and ReadRecord reads it back, both through
		// g_pDmxFileIO. With no serializers registered the conversion returns false, so this has
		// to run before a test body.
		InstallDmxEncodings();
	}

	// Creates the node and hangs it under the fixture's world. The checks here are EXPECT, since a
	// fatal ASSERT cannot be used in a function that returns a value. Callers therefore test the
	// pointer for null themselves before using it.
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
		// Reading moves the buffer's read position, and the record is const, so the bytes are
		// copied first. The same record can then be read again from its start.
		CUtlBuffer buf;
		buf.CopyBuffer(record.m_MeshData);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		// The root comes back through hRoot. CR_FORCE_COPY brings the elements in as new copies,
		// so reading several records in one process does not clash with elements already loaded.
		// The caller has to destroy the returned tree.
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
	// The fallback of -1 makes a missing attribute fail the comparison, where a fallback equal to
	// a real physics type could hide its absence.
	EXPECT_EQ(root->GetValue<int>("CollisionType", -1), mesh->GetPhysicsType());
	EXPECT_STREQ(Text(root, "collisionGroup").c_str(), "debris");
	// The exclude list is checked in the DMX tree only; the collision group is checked both there
	// and in the record.
	EXPECT_STREQ(Text(root, "interactExclude").c_str(), "player");
	// Texture coordinates of the box are all zero: no high-precision flag.
	EXPECT_EQ(root->FindAttribute("forceHighPrecisionTexcoords"), nullptr);
	// The tree belongs to the global data model, not to the record or the local pointer, so it
	// would outlive the test without this call.
	root->DestroyElementTree();
}

// Every field the compile reads comes from its own setting: each setting is given a value no other one holds, so a
// field filled from the wrong member, or left at its new-record value, shows.
TEST_F(MapMeshBuildTest, EveryRecordFieldAndMeshAttributeComesFromItsOwnSetting)
{
	struct RecordCase_t
	{
		const char* m_pszName;
		bool m_bChanged; // whether the node's settings are changed from their defaults first
		Color m_RenderColor;
		float m_flFadeMin, m_flFadeMax;
		uint8 m_nShadows;
		bool m_bVisExclude, m_bDisableMerging, m_bDynamic, m_bCubemaps, m_bEmissive;
		float m_flBoost;
		bool m_bBake, m_bDummy, m_bKeep;
		int32 m_nPhysicsType;
		// Zero or more is the expected squared error; a negative value means the expectation is
		// asked of the node, because the default depends on settings outside the test.
		float m_flSimplification;
		const char *m_pszProperty, *m_pszGroup, *m_pszAs, *m_pszWith, *m_pszExclude;
	};
	// The second row flips each bool of the first and changes each number and string, so a field
	// stuck at its default fails there, while the first row pins the defaults themselves.
	const RecordCase_t cases[] = {
		{"a new node", false, Color(255, 255, 255, 255), -1.0f, 0.0f, 0, false, false, false, true, true, 1.0f, true,
			false, false, DRAVIK_MESH_PHYSICS_MESH, -1.0f, "", "", "", "", ""},
		{"every setting changed", true, Color(10, 20, 30, 40), 5.0f, 900.0f, 3, true, true, true, false, false, 2.5f,
			false, true, true, DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, 9.0f, "metal", "debris", "prop", "world", "player"},
	};
	for (const RecordCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// Each row gets its own node, so settings from one row cannot leak into another.
		CMapMesh* mesh = NewMesh();
		ASSERT_NE(mesh, nullptr);
		MaterialBox(mesh->GetMesh());
		if (c.m_bChanged)
		{
			mesh->SetMeshRenderColor(c.m_RenderColor);
			mesh->SetFadeMinDist(c.m_flFadeMin);
			mesh->SetFadeMaxDist(c.m_flFadeMax);
			mesh->SetDisableShadows(c.m_nShadows);
			mesh->SetVisPreviewExcluded(c.m_bVisExclude);
			mesh->SetDisableMerging(c.m_bDisableMerging);
			mesh->SetRenderWithDynamic(c.m_bDynamic);
			mesh->SetRenderToCubemaps(c.m_bCubemaps);
			mesh->SetEmissiveLightingEnabled(c.m_bEmissive);
			mesh->SetEmissiveLightingBoost(c.m_flBoost);
			mesh->SetBakeLighting(c.m_bBake);
			mesh->SetLightingDummy(c.m_bDummy);
			mesh->SetKeepVertices(c.m_bKeep);
			mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(c.m_nPhysicsType));
			mesh->SetPhysicsSimplificationOverride(true);
			// The record carries the square of this value: 3.0 becomes 3.0 * 3.0 = 9.0, the number
			// in the second row. The override switched on just before makes the node use its own
			// error and not the game settings.
			mesh->SetPhysicsSimplificationError(3.0f);
			mesh->SetPhysicsCollisionProperty(c.m_pszProperty);
			mesh->SetPhysicsGroup(c.m_pszGroup);
			mesh->SetPhysicsInteractsAs(c.m_pszAs);
			mesh->SetPhysicsInteractsWith(c.m_pszWith);
			mesh->SetPhysicsInteractsExclude(c.m_pszExclude);
		}
		// The default simplification comes from the editor's game settings: whatever it is, squared.
		const float flSimplification = c.m_flSimplification >= 0.0f ? c.m_flSimplification
																	: mesh->GetPhysicsSimplificationErrorSquared();

		CUtlVector<BuilderMeshRecord_t> records;
		// Kind 0 matters for the second row: its node is a lighting dummy, which kind 1 refuses to
		// convert.
		ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
		ASSERT_EQ(records.Count(), 1);
		const BuilderMeshRecord_t& r = records[0];
		EXPECT_EQ(r.m_RenderColor.r(), c.m_RenderColor.r());
		EXPECT_EQ(r.m_RenderColor.g(), c.m_RenderColor.g());
		EXPECT_EQ(r.m_RenderColor.b(), c.m_RenderColor.b());
		EXPECT_EQ(r.m_RenderColor.a(), c.m_RenderColor.a());
		EXPECT_EQ(r.m_flFadeMinDist, c.m_flFadeMin);
		EXPECT_EQ(r.m_flFadeMaxDist, c.m_flFadeMax);
		EXPECT_EQ(r.m_nDisableShadows, c.m_nShadows);
		EXPECT_EQ(r.m_bVisExclude, c.m_bVisExclude);
		EXPECT_EQ(r.m_bDisableMerging, c.m_bDisableMerging);
		EXPECT_EQ(r.m_bRenderWithDynamic, c.m_bDynamic);
		EXPECT_EQ(r.m_bRenderToCubemaps, c.m_bCubemaps);
		EXPECT_EQ(r.m_bEmissiveLightingEnabled, c.m_bEmissive);
		EXPECT_EQ(r.m_flEmissiveLightingBoost, c.m_flBoost);
		EXPECT_EQ(r.m_bBakeLighting, c.m_bBake);
		EXPECT_EQ(r.m_bLightingDummy, c.m_bDummy);
		EXPECT_EQ(r.m_bKeepVertices, c.m_bKeep);
		EXPECT_EQ(r.m_nPhysicsType, c.m_nPhysicsType);
		EXPECT_EQ(r.m_flPhysicsSimplificationError, flSimplification);
		EXPECT_STREQ(r.m_CollisionProperty.String(), c.m_pszProperty);
		EXPECT_STREQ(r.m_CollisionGroup.String(), c.m_pszGroup);
		EXPECT_STREQ(r.m_InteractsAs.String(), c.m_pszAs);
		EXPECT_STREQ(r.m_InteractsWith.String(), c.m_pszWith);
		// Fields a mesh node leaves as a new record holds them.
		EXPECT_EQ(r.m_Items.Count(), 0);
		EXPECT_EQ(r.m_nExtraWord, 0);
		EXPECT_EQ(r.m_nExtraFlag, 0);
		EXPECT_EQ(r.m_nSecondExtraFlag, 0);
		EXPECT_FALSE(r.m_bIsCable);
		EXPECT_STREQ(r.m_SurfaceProperties.String(), "");

		// An attribute set to the value a new attribute holds counts as never changed and is not written: the
		// builder reads it missing, as its default.
		CDmElement* root = ReadRecord(r);
		ASSERT_NE(root, nullptr);
		// Folds a missing attribute into an empty string, so the empty settings of the first row
		// compare equal although nothing was written for them.
		auto text = [root](const char* name) {
			const std::string value = Text(root, name);
			return value == "<none>" ? std::string() : value;
		};
		// Here the fallback is 0, the value a missing attribute stands for, so a physics type of 0
		// would still compare equal when left unwritten.
		EXPECT_EQ(root->GetValue<int>("CollisionType", 0), c.m_nPhysicsType);
		EXPECT_STREQ(text("collisionGroup").c_str(), c.m_pszGroup);
		EXPECT_STREQ(text("interactAs").c_str(), c.m_pszAs);
		EXPECT_STREQ(text("interactWith").c_str(), c.m_pszWith);
		EXPECT_STREQ(text("interactExclude").c_str(), c.m_pszExclude);
		EXPECT_EQ(root->GetValue<float>("physicsSimplificationError", 0.0f), flSimplification);
		// The collision property goes to the record only.
		EXPECT_EQ(root->FindAttribute("collisionProperty"), nullptr);
		root->DestroyElementTree();
	}
}

TEST_F(MapMeshBuildTest, HighPrecisionComesFromTheGameInfoOrFarTexcoords)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	MaterialBox(mesh->GetMesh());

	KeyValues* gameInfo = new KeyValues("GameInfo");
	// FindKey with true creates the "Dravik" block when it is absent, so the setting lands in a
	// nested block and not at the root of the gameinfo.
	gameInfo->FindKey("Dravik", true)->SetInt("ForceHighPrecisionTexcoords", 1);
	Plat_SetGameInfoKeyValues(gameInfo);
	CUtlVector<BuilderMeshRecord_t> records;
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
	// The global pointer is cleared before the keys are deleted; the other order would leave it
	// pointing at freed memory for the next reader.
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
	// With all coordinates at zero the range test is false. This shows that the flag above came
	// from the gameinfo alone, and that the change in result below comes from the values written
	// next.
	EXPECT_FALSE(TexcoordsOutOfRange(polyMesh, -1.03125f, 1.03125f));
	for (int i = 0; i < polyMesh.m_FaceVertexData.GetElementCount(); ++i)
		pTexcoords[i] = Vector2D(float(i % 3) * 2.0f, 0.0f);
	// 1.04 lies just beyond the limit of 1.03125. The loop before gave the records u values of 0,
	// 2, 4, 0, 2, 4 and so on; this replaces the first 0.
	pTexcoords[0] = Vector2D(1.04f, 0.0f);
	EXPECT_TRUE(TexcoordsOutOfRange(polyMesh, -1.03125f, 1.03125f));
	// Clears the record of the first conversion, so that records[0] below is sure to be the one
	// built from the new coordinates.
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
	// The result is kept in a variable so the encodings can be restored before anything is
	// checked. The serializer registry is global, and leaving it empty would break later tests.
	const bool bConverted = mesh->ConvertMeshForBuilder(0, 0, &records);
	InstallDmxEncodings();
	EXPECT_FALSE(bConverted);
	EXPECT_EQ(records.Count(), 0);
	// The same vector is used again: a count of 1 afterwards shows that the failed call left
	// nothing behind and did not spoil the node for a later conversion.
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
	// The first argument is the conversion kind. False does not mean a write error here: kind 1
	// declines a lighting dummy, while kind 0 converts the same node and marks its record.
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
	// Only z is offset, so the box spans 0 to 1 in local space and 50 to 51 once placed, and the
	// two cases cannot be confused.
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
		// This is a reference to the array inside the attribute, not a copy, so the root must not
		// be destroyed until the positions have been read.
		const CUtlVector<Vector>& positions = CDmArrayRef<Vector>(pBind->GetValueAttribute(nPosition)).Get();
		// The position array holds one entry per distinct corner of the box, so 8 and not the 24
		// corners of its six faces.
		ASSERT_EQ(positions.Count(), 8);
		// Only the z components are updated in the loop; x and y keep their starting values and
		// mean nothing afterwards.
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
	// Kinds 0 and 1 drop the faces of the flagged material but still succeed and give a record,
	// whose mesh is then empty. Kind 2 keeps them all.
	for (uint32 kind : {0u, 1u, 2u})
	{
		CUtlVector<BuilderMeshRecord_t> records;
		ASSERT_TRUE(mesh->ConvertMeshForBuilder(kind, 0, &records));
		CDmElement* root = ReadRecord(records[0]);
		ASSERT_NE(root, nullptr);
		CDmeVertexData* pBind = dynamic_cast<CDmeMesh*>(root)->FindBaseState("bind");
		const int nVertices = pBind ? pBind->VertexCount() : 0;
		// 24 is 6 faces times 4 corners, since this counts face corners and not shared positions.
		// A missing bind state was counted as 0 above.
		EXPECT_EQ(nVertices, kind == 2 ? 24 : 0) << kind;
		root->DestroyElementTree();
	}
	// The faces were dropped from the converted mesh only; the node must still own all six.
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 6);
}

// The converter's calls for one brush (build, bad-face clean-up, pivot centring) and the edit's end reaction leave
// every side as one face over its own corners: positions in the parent's space, the side's texture coordinates at
// each corner exactly, and the side's material.
TEST_F(MapMeshBuildTest, BrushSidesKeepTheirCornersTexcoordsAndMaterials)
{
	const Vector o(40.0f, -8.0f, 16.0f);
	const float s = 32.0f;
	// The three low bits of the index choose the x, y and z side of the box. P(5) has bits 0 and 2
	// set, giving (40 + 32, -8, 16 + 32) = (72, -8, 48).
	auto P = [&](int i) { return Vector(o.x + (i & 1 ? s : 0), o.y + (i & 2 ? s : 0), o.z + (i & 4 ? s : 0)); };
	// Each loop runs counter-clockwise seen from outside. Two neighbouring sides therefore cross
	// their shared edge in opposite directions, as a closed mesh needs, and the search below
	// relies on it to tell them apart.
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	const char* materials[6] = {"brick/wall", "brick/top", "brick/wall", "metal/trim", "brick/wall", "metal/trim"};
	CUtlVector<TexturePlanePolygon_t> sides;
	for (int f = 0; f < 6; ++f)
	{
		// AddToTail returns an index, and growing the vector may move its elements. This reference
		// stays good because only the side's own vertex list grows while it is in use.
		TexturePlanePolygon_t& side = sides[sides.AddToTail()];
		side.m_Material = materials[f];
		for (int k = 0; k < 4; ++k)
		{
			TexturePlaneVertex_t& v = side.m_Vertices[side.m_Vertices.AddToTail()];
			v.m_vPosition = P(loops[f][k]);
			// Coordinates a side's texture axes give: scaled, shifted and far from the origin.
			const Vector& p = v.m_vPosition;
			// For side 1 at P(4) = (40, -8, 48), u is 32 / 64 + 0.25 = 0.75 and v is 8 / 48 - 3,
			// about -2.83. The 0.25 * f term gives a shared vertex a different u on each side, so
			// coordinates merged per vertex would be noticed.
			v.m_vTexcoord = Vector2D((p.x + p.y) / 64.0f + 0.25f * float(f), (p.z - p.x) / 48.0f - 3.0f);
		}
	}

	CMapMesh* mesh = NewMesh("brush");
	ASSERT_NE(mesh, nullptr);
	mesh->GetMesh().SetLoadMaterials(false);
	mesh->ConstructFromTexturePlanePolygons(sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
	mesh->RemoveBadFaces();
	// Moves the origin to the centre of the box, (56, 8, 32), and the stored vertices to 16 units
	// either side of it. From here on positions match the input only through the local matrix,
	// which is why that is fetched afterwards.
	mesh->CenterPivotOnMesh();

	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	EXPECT_EQ(polyMesh.GetFaceCount(), 6);
	EXPECT_EQ(polyMesh.GetVertexCount(), 8);
	matrix3x4_t local;
	mesh->GetLocalMatrix(local);
	const PolygonMeshStreamId_t texcoordStream = polyMesh.GetTexcoordStreamId(0);
	const Vector2D* pTexcoords = polyMesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoordStream);
	ASSERT_NE(pTexcoords, nullptr);
	for (int f = 0; f < 6; ++f)
	{
		SCOPED_TRACE(f);
		// The face whose corners are this side's, in the side's order from some start.
		int nMatched = 0;
		for (FaceHandle_t h = polyMesh.GetFirstFace(); polyMesh.m_Topology.IsFaceHandleValid(h); h = polyMesh.GetNextFace(h))
		{
			PolygonMeshHandleList_t corners;
			polyMesh.GetFaceHalfEdges(h, corners);
			if (corners.Count() != 4)
				continue;
			auto cornerPosition = [&](int k) {
				Vector p;
				polyMesh.GetHalfEdgeVertexPosition(corners[k], local, p);
				return p;
			};
			// The face may start its loop at any corner, so this finds which of its corners sits
			// on the side's first vertex; -1 means the face does not touch it.
			int nStart = -1;
			for (int k = 0; k < 4; ++k)
			{
				if ((cornerPosition(k) - sides[f].m_Vertices[0].m_vPosition).Length() < 1e-4f)
					nStart = k;
			}
			// Three faces meet at each corner of the box, so the first vertex alone is not enough.
			// Two faces share the edge to the second vertex, but only one runs along it in this
			// direction: side 0 goes from corner 0 to 2, side 4 from 2 to 0.
			if (nStart < 0 || (cornerPosition((nStart + 1) % 4) - sides[f].m_Vertices[1].m_vPosition).Length() > 1e-4f)
				continue;
			++nMatched;
			EXPECT_STREQ(polyMesh.GetFaceMaterialName(h), materials[f]);
			for (int k = 0; k < 4; ++k)
			{
				// Wraps round the loop: with nStart at 2, the side's vertices 0 to 3 are compared
				// with the face's corners 2, 3, 0 and 1.
				const int nCorner = (nStart + k) % 4;
				EXPECT_LT((cornerPosition(nCorner) - sides[f].m_Vertices[k].m_vPosition).Length(), 1e-4f) << k;
				// Texture coordinates are stored per face corner, so the record is looked up from
				// the half-edge and not from the vertex, which three sides share.
				const int nRecord = polyMesh.GetFaceVertexDataIndex(corners[nCorner]);
				ASSERT_GE(nRecord, 0);
				// Coordinates are compared exactly because they should be carried over unchanged.
				// Positions get a tolerance, having been moved to the new pivot and back through
				// the matrix.
				EXPECT_EQ(pTexcoords[nRecord].x, sides[f].m_Vertices[k].m_vTexcoord.x) << k;
				EXPECT_EQ(pTexcoords[nRecord].y, sides[f].m_Vertices[k].m_vTexcoord.y) << k;
			}
		}
		// Zero would mean the side was lost, split or turned over; two would mean it was built
		// twice.
		EXPECT_EQ(nMatched, 1);
	}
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
	// Taken after the pivot has moved, so it holds the new origin. Adding that to the shifted
	// vertices must give back the bounds the box had before.
	mesh->GetLocalMatrix(local);
	Vector mins, maxs;
	mesh->GetMesh().GetBounds(nullptr, nullptr, &mins, &maxs, &local);
	EXPECT_NEAR(mins.x, 0.0f, 1e-5f);
	EXPECT_NEAR(maxs.z, 6.0f, 1e-5f);
	// The first vertex was at x = 0 and the origin moved to x = 1, so its stored x becomes 0 - 1 =
	// -1. This shows the vertices were shifted and not just the origin.
	EXPECT_NEAR(Position(mesh->GetMesh(), mesh->GetMesh().GetVertexData().m_Owners[0]).x, -1.0f, 1e-5f);
}

TEST_F(MapMeshBuildTest, PolygonGroupCentresThePivotAndOneMaterialCoversEveryFace)
{
	// A unit-edge box around (10, 20, 30), given as six position polygons.
	const Vector c(10, 20, 30);
	auto P = [&](int i) { return c + Vector(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f); };
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	// The polygons below hold bare pointers into this array, so it has to stay alive and in place
	// until the mesh has been initialized from them.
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
	// Six polygons bring 24 positions; corners at the same place must be joined, which leaves 8
	// vertices.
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

	// A default item names no mesh and no component, and must report itself invalid without being
	// given either.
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
		// The edit covers both the removal and the new face, and closes at the end of this block,
		// before the items are queried again.
		CPolygonMeshScopedEdit edit(&polyMesh, "Replace");
		polyMesh.RemoveFace(hFace, false);
		PolygonMeshHandleList_t corners;
		// Goes round the hole left by the removed face, so the new face can attach to the edges
		// its neighbours still have there.
		VertexHandle_t loop[4] = {built.m_Vertices[0], built.m_Vertices[2], built.m_Vertices[3], built.m_Vertices[1]};
		FaceHandle_t hNew;
		ASSERT_TRUE(polyMesh.AddFace(loop, 4, &hNew, nullptr));
		EXPECT_EQ(hNew.GetIndex(), hFace.GetIndex());
		EXPECT_NE(hNew.GetSerial(), hFace.GetSerial());
	}
	// The item still holds the old serial. Its index now names the new face, so a check of the
	// index alone would wrongly accept it.
	EXPECT_FALSE(face.IsValid());

	// An edge whose two faces both carry face flag 1 or 2 is valid but on no eligible face.
	const HalfEdgeHandle_t hEdge = polyMesh.GetFaceFirstHalfEdge(built.m_Faces[1]);
	CMeshEdge edge(mesh, hEdge);
	EXPECT_TRUE(edge.IsValid());
	EXPECT_TRUE(edge.IsOnEligibleFace());
	FaceHandle_t hA, hB;
	// The box is closed, so the edge has a face on both sides and both handles are filled.
	polyMesh.GetEdgeFaces(hEdge, &hA, &hB);
	const FaceHandle_t both[2] = {hA, hB};
	// One face gets flag 1 and the other flag 2, so the test shows that either flag alone rules a
	// face out. The edge loses eligibility only because neither side is left.
	SetFaceFlags(polyMesh, &both[0], 1, 1, true);
	SetFaceFlags(polyMesh, &both[1], 1, 2, true);
	// Validity asks whether the edge exists, which flags do not change; eligibility is a separate
	// question about its faces.
	EXPECT_TRUE(edge.IsValid());
	EXPECT_FALSE(edge.IsOnEligibleFace());
}
} // namespace
