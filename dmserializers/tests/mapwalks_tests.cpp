// The map update's element walks: a cycle of references ends, a long chain does not use our stack, and the
// results on acyclic graphs are the documented ones.
#include "maptestfixture.h"

#include "../src/mapupdate.h"

#include <vector>

namespace
{
class MapWalkTest : public MapUpdateTest
{
protected:
	// A chain of count elements linked through the attribute "next" (or a "children" array), the last one linking
	// back to the first when bCycle.
	CDmElement* Chain(int count, const char* type, bool bCycle, bool bChildren)
	{
		std::vector<DmElementHandle_t> handles(static_cast<size_t>(count));
		for (int i = 0; i < count; ++i)
			handles[static_cast<size_t>(i)] = g_pDataModel->CreateElement(type, "link");
		for (int i = 0; i < count; ++i)
		{
			const int next = i + 1 < count ? i + 1 : (bCycle ? 0 : -1);
			if (next < 0)
				break;
			CDmElement* pElement = g_pDataModel->GetElement(handles[static_cast<size_t>(i)]);
			if (bChildren)
				CDmElementArrayRef(pElement, "children", true).AddToTail(handles[static_cast<size_t>(next)]);
			else
				pElement->SetValue<DmElementHandle_t>("next", handles[static_cast<size_t>(next)]);
		}
		return g_pDataModel->GetElement(handles[0]);
	}
};
} // namespace

TEST_F(MapWalkTest, CyclesEndInEveryWalk)
{
	for (const bool bChildren : {false, true})
	{
		CDmElement* pRoot = Chain(5, "MapClass", true, bChildren);
		RenameElementTypeRecursive(pRoot, "mapclass", "MapNode");
		int renamed = 0;
		CDmElement* pAt = pRoot;
		for (int i = 0; i < 5; ++i)
		{
			renamed += std::strcmp(pAt->GetTypeString(), "MapNode") == 0;
			pAt = bChildren ? ResolveElement(pAt->FindAttribute("children")->ArrayStorage<DmElementHandle_t>()[0])
			                : ResolveElement(pAt->GetValue<DmElementHandle_t>("next"));
		}
		EXPECT_EQ(renamed, 5);

		CElementVisitor_DmeMeshFinder finder;
		VisitElementGraph(pRoot, finder);
		EXPECT_EQ(finder.m_Meshes.Count(), 0);

		RemoveReferencesToElementType(pRoot, g_pDataModel->GetSymbol("CMapProxyInstance"));
		CUtlVector<CDmElement*> found;
		FindByTypeVisitor byType(g_pDataModel->GetSymbol("MapNode"), &found);
		VisitElementGraph(pRoot, byType);
		EXPECT_EQ(found.Count(), 5);
	}
}

TEST_F(MapWalkTest, ALongChainDoesNotExhaustTheStack)
{
	constexpr int COUNT = 200000;
	CDmElement* pRoot = Chain(COUNT, "MapClass", false, false);
	RenameElementTypeRecursive(pRoot, "MapClass", "MapNode");
	CUtlVector<CDmElement*> found;
	FindByTypeVisitor byType(g_pDataModel->GetSymbol("MapNode"), &found);
	VisitElementGraph(pRoot, byType);
	EXPECT_EQ(found.Count(), COUNT);
	// The last link refers to a proxy instance, which goes.
	CDmElement* pLast = found[COUNT - 1];
	pLast->SetValue<DmElementHandle_t>("next", g_pDataModel->CreateElement("CMapProxyInstance", "p"));
	RemoveReferencesToElementType(pRoot, g_pDataModel->GetSymbol("CMapProxyInstance"));
	EXPECT_EQ(pLast->FindAttribute("next"), nullptr);

	CDmElement* pChildren = Chain(COUNT, "DmElement", false, true);
	CElementVisitor_DmeMeshFinder finder;
	VisitElementChildren(pChildren, finder);
	VisitElementGraph(pChildren, finder);
	EXPECT_EQ(finder.m_Meshes.Count(), 0);
}

TEST_F(MapWalkTest, AnElementReachedTwiceIsFoundOnceAndMeshesAreNotEntered)
{
	CDmElement* pRoot = ReadBody(R"("DmElement" {
		"a" "DmeMesh" { "id" "elementid" "00000000-0000-0000-0000-000000000001" "inner" "DmeMesh" { } }
		"list" "element_array" [ "element" "00000000-0000-0000-0000-000000000001", "CMapWorld" { "w" "DmeMesh" { } } ] })", 40);
	ASSERT_NE(pRoot, nullptr);
	CElementVisitor_DmeMeshFinder finder;
	VisitElementGraph(pRoot, finder);
	// The shared mesh once, the one inside it never (meshes are not entered), the one under the world.
	ASSERT_EQ(finder.m_Meshes.Count(), 2);
	EXPECT_EQ(finder.m_Meshes[0], ResolveElement(pRoot->GetValue<DmElementHandle_t>("a")));

	CUtlVector<CDmElement*> worlds;
	FindByTypeVisitor byType(g_pDataModel->GetSymbol("CMapWorld"), &worlds);
	VisitElementGraph(pRoot, byType);
	EXPECT_EQ(worlds.Count(), 1);
}

TEST_F(MapWalkTest, AWholeMapUpdateOfACyclicGraphEnds)
{
	// The world's children refer back to the root; every step walks it.
	CDmElement* pRoot = ReadBody(R"("CMapRootElement" { "id" "elementid" "00000000-0000-0000-0000-000000000001"
		"world" "CMapWorld" { "children" "element_array" [ "MapClass" { "back" "element" "00000000-0000-0000-0000-000000000001" },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" } } ] } })", 1);
	ASSERT_NE(pRoot, nullptr);
	CLogCapture log;
	ASSERT_TRUE(g_pDmxFileIO->FindFormatUpdater("zmap")->Update(&pRoot, 1));
	const CDmElement* pWorld = ResolveElement(pRoot->GetValue<DmElementHandle_t>("world"));
	ASSERT_NE(pWorld, nullptr);
	const CUtlVector<DmElementHandle_t>& children = pWorld->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(children.Count(), 2);
	EXPECT_STREQ(ResolveElement(children[0])->GetTypeString(), "MapNode");
	EXPECT_STREQ(GetKeyText(GetEntityKeys(ResolveElement(children[1])), "classname"), "light_omni2");
}
