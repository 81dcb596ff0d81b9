// Builder records copied into what the map builder reads: ids, settings, and the mesh read back from its bytes; and
// the node adapter's export of a subtree through that copy.
#include "gamedatanodetestsupport.h"
#include "mapmeshtestsupport.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/document/buildermeshexport.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <meshutils/mesh.h>
#include <movieobjects/dmemesh.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs mesh nodes through the record-to-export copy and checks what arrives. AddMesh puts an
// 8-unit box into the fixture's document, RecordOf converts such a node into a builder record and
// overwrites some settings, and TriangleCount measures the meshes that come out. Two tests feed
// those records to CopyBuilderMeshRecord, one feeds it records built by hand, and the last goes
// through a node's data provider, which has to supply the ids itself.
class BuilderMeshExportTest : public GameDataNodeDocTest
{
protected:
	CMapMesh* AddMesh(const char* group, CMapNode* parent = nullptr, const Vector& mins = Vector(0, 0, 0))
	{
		auto* mesh = static_cast<CMapMesh*>(MakeNode("CMapMesh", group));
		MapMeshTest::FillBox(mesh, mins, mins + Vector(8, 8, 8));
		// Name and physics group get the same text, so a test can match an export's collision
		// group against the node's name.
		mesh->SetPhysicsGroup(group);
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}
	// The record a mesh node makes for the builder, with the given ids and a few settings that differ from a new
	// record's.
	BuilderMeshRecord_t RecordOf(CMapMesh* mesh, std::vector<int32> ids)
	{
		CUtlVector<BuilderMeshRecord_t> records;
		EXPECT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &records));
		EXPECT_EQ(records.Count(), 1);
		BuilderMeshRecord_t record = std::move(records[0]);
		// The conversion leaves the id list empty, so the record ends up with exactly the ids
		// given here.
		for (int32 id : ids)
			record.m_Items.AddToTail(id);
		record.m_RenderColor = Color(1, 2, 3, 4);
		record.m_flFadeMaxDist = 512.0f;
		record.m_bRenderToCubemaps = false;
		record.m_nPhysicsType = 3;
		record.m_SurfaceProperties = "gravel";
		record.m_InteractsWith = "debris";
		return record;
	}
	static int TriangleCount(const BuilderMeshExport_t& exported)
	{
		int count = 0;
		// Three indices make a triangle: a box's 36 indices count as 12, whether they sit in one
		// mesh or several.
		for (const CMesh* mesh : exported.m_Meshes)
			count += mesh->m_nIndexCount / 3;
		return count;
	}
};

TEST_F(BuilderMeshExportTest, IdsSettingsAndTheMeshReadBackAreCopied)
{
	const BuilderMeshRecord_t record = RecordOf(AddMesh("walls"), {7, 9});
	const int bytesBefore = record.m_MeshData.TellMaxPut();
	BuilderMeshExport_t exported;
	ASSERT_TRUE(CopyBuilderMeshRecord(&exported, record));

	ASSERT_EQ(exported.m_Items.Count(), 2);
	EXPECT_EQ(exported.m_Items[0], 7);
	EXPECT_EQ(exported.m_Items[1], 9);
	EXPECT_EQ(exported.m_Settings.m_RenderColor, Color(1, 2, 3, 4));
	EXPECT_EQ(exported.m_Settings.m_flFadeMaxDist, 512.0f);
	EXPECT_FALSE(exported.m_Settings.m_bRenderToCubemaps);
	EXPECT_EQ(exported.m_Settings.m_nPhysicsType, 3);
	EXPECT_STREQ(exported.m_Settings.m_SurfaceProperties.Get(), "gravel");
	EXPECT_STREQ(exported.m_Settings.m_InteractsWith.Get(), "debris");
	// RecordOf does not set this one, so the text has to come from the mesh node through
	// ConvertMeshForBuilder.
	EXPECT_STREQ(exported.m_Settings.m_CollisionGroup.Get(), "walls");
	EXPECT_FALSE(exported.m_bTerrainMesh) << "a mesh node's record is no terrain mesh";

	ASSERT_NE(exported.m_pMeshElement, nullptr) << "the record's bytes are a mesh element";
	EXPECT_NE(exported.m_pMeshElement->FindBaseState("bind"), nullptr);
	EXPECT_NE(exported.m_pMeshElement->FindAttribute("CollisionType"), nullptr) << "the element the node wrote";
	EXPECT_EQ(TriangleCount(exported), 12) << "a box's six quads, as triangles of its bind state";
	EXPECT_EQ(record.m_MeshData.TellMaxPut(), bytesBefore) << "the record is left as it was";
}

// The refusals happen at different stages. Held ids stop the copy before the mesh is read; a
// record without ids is turned down only after that. A false result therefore does not mean that
// the export is untouched.
TEST_F(BuilderMeshExportTest, RefusalsLeaveTheSettingsAlone)
{
	CMapMesh* mesh = AddMesh("walls");
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<int32> m_HeldIds;
		std::vector<int32> m_RecordIds;
		int m_nItemsAfter;
		bool m_bMeshAfter;
	};
	const Case_t cases[] = {
		{"an export that already holds ids takes nothing", {5}, {7}, 1, false},
		{"a record without ids: its mesh is read, its settings are not", {}, {}, 0, true},
	};
	for (const Case_t& c : cases)
	{
		// Each case needs a new export, because ids left from one case would decide the next.
		BuilderMeshExport_t exported;
		for (int32 id : c.m_HeldIds)
			exported.m_Items.AddToTail(id);
		EXPECT_FALSE(CopyBuilderMeshRecord(&exported, RecordOf(mesh, c.m_RecordIds))) << c.m_pWhat;
		EXPECT_EQ(exported.m_Items.Count(), c.m_nItemsAfter) << c.m_pWhat;
		EXPECT_EQ(exported.m_pMeshElement != nullptr, c.m_bMeshAfter) << c.m_pWhat;
		// White is a new export's colour. The record carries (1, 2, 3, 4), so a setting copied
		// despite the refusal would show.
		EXPECT_EQ(exported.m_Settings.m_RenderColor, Color(255, 255, 255, 255)) << c.m_pWhat;
		// The null test comes first because building a std::string from a null pointer is
		// undefined.
		EXPECT_EQ(exported.m_Settings.m_CollisionGroup.Get() ? std::string(exported.m_Settings.m_CollisionGroup.Get())
															: std::string(),
			"")
			<< c.m_pWhat;
	}
}

TEST_F(BuilderMeshExportTest, BytesThatAreNoMeshElementGiveNoMesh)
{
	// A record whose bytes hold some other element: the ids and settings still come across.
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "notAMesh", m_pDoc->GetFileId());
	BuilderMeshRecord_t record;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(record.m_MeshData, "binary", "dmx", other));
	// With the element gone, the record's bytes are all that is left of it.
	g_pDataModel->DestroyElement(other);
	record.m_Items.AddToTail(3);
	record.m_nPhysicsType = 2;

	BuilderMeshExport_t exported;
	EXPECT_TRUE(CopyBuilderMeshRecord(&exported, record));
	// The copy succeeded without a mesh, so callers must test the element pointer and not rely on
	// the return value.
	EXPECT_EQ(exported.m_pMeshElement, nullptr);
	EXPECT_TRUE(exported.m_Meshes.IsEmpty());
	EXPECT_EQ(exported.m_Settings.m_nPhysicsType, 2);

	BuilderMeshRecord_t empty;
	empty.m_Items.AddToTail(4);
	BuilderMeshExport_t fromEmpty;
	EXPECT_TRUE(CopyBuilderMeshRecord(&fromEmpty, empty)) << "no bytes: nothing to read back";
	EXPECT_EQ(fromEmpty.m_pMeshElement, nullptr);
}

TEST_F(BuilderMeshExportTest, TheAdapterExportsTheVisibleSubtreeEachMeshStandingForItsNode)
{
	CMapMesh* first = AddMesh("first");
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CMapMesh* inner = AddMesh("inner", group, Vector(32, 0, 0));
	AddMesh("hidden", group, Vector(64, 0, 0))->SetVisible(false);

	CMapNodeDataProviderSet set;
	CUtlVector<BuilderMeshExport_t> exported;
	set.Get(m_pDoc->GetWorld())->ExportBuilderMeshes(0, &exported);
	// Three meshes are in the document; the hidden one is left out and the group adds no entry of
	// its own.
	ASSERT_EQ(exported.Count(), 2);
	// Exports are compared by index, so the order matters: the world's own mesh, then the one
	// inside the group.
	const CMapMesh* expected[] = {first, inner};
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_STREQ(exported[i].m_Settings.m_CollisionGroup.Get(), expected[i]->GetName());
		ASSERT_EQ(exported[i].m_Items.Count(), 1);
		EXPECT_EQ(exported[i].m_Items[0], expected[i]->GetNodeID());
		EXPECT_EQ(TriangleCount(exported[i]), 12);
	}
}
} // namespace
