// The node adapters read by the map builder and the light baker: children as the builder sees them, the node's
// placement and bounds, and the light operations through the document.
#include "mapdoctestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mathlib/qangle.h>

// Child indexes keep their places: a child the builder must not see leaves a null at its index
// instead of closing the gap. Code that walks from 0 to GetChildCount has to test each result, as
// here only indexes 0 and 3 of 4 give an adapter.
TEST_F(MapDocTest, AdaptersListVisibleChildrenThatNoInstanceShows)
{
	CMapDoc* doc = NewDocument();
	CMapNode* plain = AddNode("plain");
	CMapNode* hidden = AddNode("hidden");
	hidden->SetVisible(false);
	CMapNode* shown = AddNode("shown", nullptr, "CMapGroup");
	// The instance itself is the fourth child of the world and stays visible to the builder. Its
	// target, the group, is then left out as a direct child.
	AddInstance("instance", shown);

	CMapNodeDataProviderSet set;
	IDravikMapNode* world = set.Get(doc->GetWorld());
	ASSERT_EQ(world->GetChildCount(), 4) << "hidden and instanced children are counted";
	EXPECT_EQ(world->GetChild(0, nullptr), set.Get(plain));
	EXPECT_EQ(world->GetChild(1, nullptr), nullptr) << "hidden";
	EXPECT_EQ(world->GetChild(2, nullptr), nullptr) << "shown by an instance";
	ASSERT_NE(world->GetChild(3, nullptr), nullptr);
	// The index one past the end and a negative index both give null instead of reading outside
	// the children.
	EXPECT_EQ(world->GetChild(4, nullptr), nullptr);
	EXPECT_EQ(world->GetChild(-1, nullptr), nullptr);
	EXPECT_EQ(world->GetChild(0, nullptr), world->GetChild(0, nullptr)) << "one adapter per node";
	EXPECT_EQ(set.Get(plain)->GetNodeID(), plain->GetNodeID());
	// The addresses are compared, so the adapter must hand out the node's own path and not a copy.
	EXPECT_EQ(set.Get(plain)->GetNodeIDPathData(), &plain->GetUniqueIdPath());
}

TEST_F(MapDocTest, AdaptersGivePlacementBoundsAndEntityClass)
{
	NewDocument();
	CMapNode* node = AddNode("node");
	node->SetOrigin(Vector(1, 2, 3));
	node->SetAngles(QAngle(0, 90, 0));
	node->SetScales(Vector(2, 2, 2));
	auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "lamp"));
	entity->SetClassName("light_omni", false);
	m_pDoc->AddObject(entity, nullptr);

	CMapNodeDataProviderSet set;
	IDravikMapNode* adapter = set.Get(node);
	Vector origin, scales, mins, maxs;
	QAngle angles;
	adapter->GetOrigin(&origin);
	adapter->GetAngles(&angles);
	adapter->GetScales(&scales);
	EXPECT_EQ(origin, Vector(1, 2, 3));
	EXPECT_EQ(angles.y, 90.0f);
	EXPECT_EQ(scales, Vector(2, 2, 2));
	// Moving the node leaves its bounds dirty: the adapter brings them up to date before answering.
	node->SetOrigin(Vector(100, 0, 0));
	node->MarkBoundsDirty(false);
	// The adapter is asked before the node. In the other order the node's own call could refresh
	// the bounds and hide an adapter that returns old ones.
	adapter->GetWorldBounds(&mins, &maxs);
	Vector expectedMins, expectedMaxs;
	node->GetWorldBoundsMinsMaxs(expectedMins, expectedMaxs);
	EXPECT_EQ(mins, expectedMins);
	EXPECT_EQ(maxs, expectedMaxs);

	EXPECT_EQ(adapter->GetEntityClassText(), nullptr) << "not an entity";
	EXPECT_STREQ(set.Get(entity)->GetEntityClassText(), "light_omni");
}

TEST_F(MapDocTest, AdaptersReachTheLightBuilderAndTheDocumentsExport)
{
	NewDocument();
	auto* lamp = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "lamp"));
	lamp->SetClassName("light_omni", false);
	lamp->SetTargetName("lamp", false);
	m_pDoc->AddObject(lamp, nullptr);
	CMapNode* plain = AddNode("plain");

	struct Builder final : IMapLightDescriptionBuilder
	{
		bool BuildLightDescription(CMapNode* entity, const CMapInstancePath& path, MapLightExportDesc_t* out) override
		{
			++m_nCalls;
			m_nPathLength = path.Count();
			out->m_nKind = 1;
			out->m_Barn.m_nCookie = -1;
			return std::string(entity->GetName()) == "lamp";
		}
		const char* GetCookieName(int32) override { return ""; }
		int m_nCalls = 0;
		// Starts at -1 so that a recorded length of 0 can only come from a real call.
		int m_nPathLength = -1;
	} builder;

	CMapNodeDataProviderSet set;
	MapLightExportDesc_t desc;
	// The builder is a global setting and the one installed below is a local object. The previous
	// one is put back before the test ends, or later code would hold a pointer to a dead object.
	IMapLightDescriptionBuilder* installed = GetMapLightDescriptionBuilder();
	SetMapLightDescriptionBuilder(nullptr);
	EXPECT_FALSE(set.Get(lamp)->BuildLightDescription(&desc, nullptr)) << "no builder installed";
	SetMapLightDescriptionBuilder(&builder);
	EXPECT_TRUE(set.Get(lamp)->BuildLightDescription(&desc, nullptr));
	// A null path reaches the builder as an empty path.
	EXPECT_EQ(builder.m_nPathLength, 0);
	EXPECT_FALSE(set.Get(plain)->BuildLightDescription(&desc, nullptr)) << "not a game-data node";
	// One call in total: the attempt without a builder could not reach it, and the plain node was
	// turned away before the builder was asked.
	EXPECT_EQ(builder.m_nCalls, 1);

	KeyValues3 table;
	// The export is asked of the plain node but covers its whole document, so the one light in the
	// table is the lamp.
	EXPECT_TRUE(set.Get(plain)->ExportLightsKV3(&table, true));
	EXPECT_EQ(table.FindMemberNoHint("lights")->GetArrayElementCount(), 1);
	SetMapLightDescriptionBuilder(installed);

	// A node outside any document exports nothing.
	CMapNode* loose = MakeNode("CMapTestNode", "loose");
	EXPECT_FALSE(set.Get(loose)->ExportLightsKV3(&table, true));
	// The loose node belongs to no document, so it is destroyed by hand.
	g_pDataModel->DestroyElement(loose->GetHandle());
}
