// The map update's element walks: a cycle of references ends, a long chain does not use our stack, and the
// results on acyclic graphs are the documented ones.
#include "maptestfixture.h"

#include "../src/mapupdate.h"

#include <cmath>
#include <cstring>
#include <limits>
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

namespace
{
// The welding rule written plainly: each position not yet welded starts a group and takes every later position not
// yet welded whose squared distance to it is below 0.001.
void WeldByDefinitionForMapWalkTest(const std::vector<Vector>& in, std::vector<Vector>& kept, std::vector<int>& remap)
{
	remap.assign(in.size(), -1);
	kept.clear();
	for (size_t i = 0; i < in.size(); ++i)
	{
		if (remap[i] != -1)
			continue;
		remap[i] = static_cast<int>(kept.size());
		kept.push_back(in[i]);
		for (size_t m = i + 1; m < in.size(); ++m)
			if (remap[m] == -1 && (in[m] - in[i]).LengthSqr() < 0.001f)
				remap[m] = remap[i];
	}
}

void ExpectWeldAsDefinedForMapWalkTest(const std::vector<Vector>& in)
{
	CDmElement* pState = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "bind"));
	ASSERT_NE(pState, nullptr);
	CDmArrayRef<Vector> positions(pState, "position$0", true);
	CDmArrayRef<int> indices(pState, "position$0Indices", true);
	for (size_t i = 0; i < in.size(); ++i)
	{
		positions.AddToTail(in[i]);
		indices.AddToTail(static_cast<int>(in.size() - 1 - i));
	}
	std::vector<Vector> kept;
	std::vector<int> remap;
	WeldByDefinitionForMapWalkTest(in, kept, remap);
	WeldPositions(positions, indices);
	ASSERT_EQ(positions.Count(), static_cast<int>(kept.size()));
	for (size_t j = 0; j < kept.size(); ++j)
	{
		const Vector got = positions[static_cast<int>(j)];
		// Bit for bit: the kept position is the first of its group, not a mean; NaN keeps its place.
		EXPECT_EQ(std::memcmp(&got, &kept[j], sizeof(Vector)), 0) << "kept position " << j;
	}
	ASSERT_EQ(indices.Count(), static_cast<int>(in.size()));
	for (size_t i = 0; i < in.size(); ++i)
		EXPECT_EQ(indices[static_cast<int>(i)], remap[in.size() - 1 - i]) << "index " << i;
}
} // namespace

TEST_F(MapWalkTest, WeldingComparesWithTheFirstOfAGroupWhereverThePositionsLie)
{
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	// Hand cases: pairs across the borders of any spacing, a chain whose third link is too far from the first,
	// positions that are no number or very far out, and exact duplicates among them.
	ExpectWeldAsDefinedForMapWalkTest({{0.039f, 0, 0}, {0.041f, 0, 0}, {-0.001f, 0, 0}, {0.001f, 0, 0},
		{5.0f, 5.0f, 5.0f}, {5.02f, 5.0f, 5.0f}, {5.04f, 5.0f, 5.0f}, {5.06f, 5.0f, 5.0f}, {nan, 0, 0}, {nan, 0, 0},
		{inf, 0, 0}, {inf, 0, 0}, {-inf, 1, 1}, {3e38f, 3e38f, 0}, {3e38f, 3e38f, 0}, {-3e38f, 0, 0},
		{1e30f, 0, 0}, {1e30f, 0, 0.01f}, {0, 0, 0}, {0.0316f, 0, 0}, {0.0317f, 0, 0}, {0, -0.02f, 0.02f}});

	// A generated cloud: clusters of about the weld distance around lattice points, on both sides of zero.
	std::vector<Vector> cloud;
	uint32 seed = 12345u;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
	};
	for (int i = 0; i < 3000; ++i)
	{
		const float base[3] = {std::floor(next() * 8.0f) * 0.04f - 0.16f, std::floor(next() * 8.0f) * 0.04f - 0.16f,
			std::floor(next() * 4.0f) * 0.04f};
		cloud.push_back(Vector(base[0] + (next() - 0.5f) * 0.07f, base[1] + (next() - 0.5f) * 0.07f,
			base[2] + (next() - 0.5f) * 0.07f));
	}
	ExpectWeldAsDefinedForMapWalkTest(cloud);
}
