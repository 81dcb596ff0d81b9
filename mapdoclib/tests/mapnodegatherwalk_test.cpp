// The recursive geometry gather's walk: which nodes it reaches and with which matrix, the same on every thread and
// on every repeat.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
struct GatherWalkScene_t
{
	std::vector<CTestInstanceBox*> m_Boxes;
};

// What one gather from the world gives: per box, the translations of the matrices it was handed, in order.
using GatherWalkResult_t = std::vector<std::vector<Vector>>;

GatherWalkResult_t GatherWalkRun(CMapDoc* doc, const GatherWalkScene_t& scene)
{
	for (CTestInstanceBox* box : scene.m_Boxes)
		box->m_Gathered.clear();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	MapGeometryQuery_t* noQuery = nullptr;
	doc->GetWorld()->GatherGeometryRecursive(noQuery, 0, false, identity, nullptr, nullptr, nullptr, nullptr);
	GatherWalkResult_t result;
	for (CTestInstanceBox* box : scene.m_Boxes)
	{
		std::vector<Vector> translations;
		for (const matrix3x4_t& m : box->m_Gathered)
			translations.emplace_back(m[0][3], m[1][3], m[2][3]);
		result.push_back(std::move(translations));
	}
	return result;
}
} // namespace

TEST_F(MapInstanceTest, TheGatherWalkReachesEachNodeByTheInstanceRulesOnEveryThread)
{
	// A group of boxes, a hidden box, a target shown by an ordinary instance and one shown by a proxy instance: several
	// node classes side by side.
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CTestInstanceBox* plain = AddBox("plain", group, Vector(1, 0, 0));
	CTestInstanceBox* hidden = AddBox("hidden", group, Vector(3, 0, 0));
	CMapNode* inner = AddNode("inner", group, "CMapGroup");
	CTestInstanceBox* deep = AddBox("deep", inner, Vector(4, 0, 0));
	AddNode("empty", group);
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CTestInstanceBox* shown = AddBox("shown", target, Vector(2, 0, 0));
	AddPlainInstance("instance", target, nullptr, Vector(100, 0, 0));
	CMapNode* proxyTarget = AddNode("proxy_target", nullptr, "CMapGroup");
	CTestInstanceBox* previewed = AddBox("previewed", proxyTarget, Vector(5, 0, 0));
	auto* proxy = static_cast<CMapProxyInstance*>(MakeNode("CMapProxyInstance", "proxy"));
	proxy->SetTarget(proxyTarget);
	m_pDoc->AddObject(proxy, group);
	hidden->SetVisible(false);
	ASSERT_EQ(CMapNode::GetTargetCount(target, 0), 1);
	ASSERT_EQ(CMapNode::GetTargetCount(proxyTarget, 0), 0);

	GatherWalkScene_t scene{{plain, hidden, deep, shown, previewed}};
	const GatherWalkResult_t first = GatherWalkRun(m_pDoc.get(), scene);
	ASSERT_EQ(first.size(), 5u);
	EXPECT_EQ(first[0], std::vector<Vector>({Vector(1, 0, 0)}));
	EXPECT_TRUE(first[1].empty()) << "hidden nodes gather nothing";
	EXPECT_EQ(first[2], std::vector<Vector>({Vector(4, 0, 0)})) << "through two groups";
	EXPECT_EQ(first[3], std::vector<Vector>({Vector(102, 0, 0)}))
		<< "an ordinary instance's target is reached only through the instance";
	ASSERT_FALSE(first[4].empty());
	EXPECT_EQ(first[4].front(), Vector(5, 0, 0)) << "a proxy instance does not keep its target out of the walk";

	// The same answers again, and on a thread that never walked a node before.
	EXPECT_EQ(GatherWalkRun(m_pDoc.get(), scene), first);
	GatherWalkResult_t other;
	std::thread worker([&] { other = GatherWalkRun(m_pDoc.get(), scene); });
	worker.join();
	EXPECT_EQ(other, first);
}

TEST_F(MapInstanceTest, TheGatherWalkPassesOverOverlaysButStillReachesWhatLiesBelowOne)
{
	// Overlays add no geometry of their own, so the walk may pass over a bare one; one with a child must still be
	// walked into, and a box beside them is reached as before.
	CMapStaticOverlay* bare = CreateStaticOverlay(m_pDoc->GetFileId(), "bare", __FILE__, __LINE__);
	CMapStaticOverlay* parent = CreateStaticOverlay(m_pDoc->GetFileId(), "parent", __FILE__, __LINE__);
	ASSERT_NE(bare, nullptr);
	ASSERT_NE(parent, nullptr);
	m_pDoc->AddObject(bare, nullptr);
	m_pDoc->AddObject(parent, nullptr);
	parent->SetOrigin(Vector(50, 0, 0));
	CTestInstanceBox* below = AddBox("below", parent, Vector(7, 0, 0));
	CTestInstanceBox* beside = AddBox("beside", nullptr, Vector(9, 0, 0));
	ASSERT_EQ(below->GetParent(), parent);

	const GatherWalkResult_t result = GatherWalkRun(m_pDoc.get(), GatherWalkScene_t{{below, beside}});
	ASSERT_EQ(result.size(), 2u);
	EXPECT_EQ(result[0], std::vector<Vector>({below->GetOrigin()})) << "a child of an overlay is still gathered";
	EXPECT_EQ(result[1], std::vector<Vector>({Vector(9, 0, 0)}));
}
