// Walks of the node tree that pass through instances: whether a node lies below another (also through the instances
// that show its map), the moves that would close a loop through an instance, and the places at which a node is seen.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
class MapNodeInstanceWalkTest : public MapInstanceTest
{
protected:
	// The paths as text, one per place: the instance names outermost first, "-" for the place seen directly.
	static std::string PathsText(const CMapNode* node, int32 mode)
	{
		CUtlVector<CMapInstancePath> paths;
		CMapNode::GetInstancePaths(node, &paths, mode);
		std::string text;
		for (const CMapInstancePath& path : paths)
		{
			if (!text.empty())
				text += " | ";
			if (path.IsEmpty())
				text += "-";
			for (int i = 0; i < path.Count(); ++i)
			{
				if (i)
					text += "/";
				text += path[i]->GetName();
			}
		}
		return text;
	}
};
} // namespace

TEST_F(MapNodeInstanceWalkTest, ANodeLiesBelowTheNodesAboveTheInstancesThatShowItsMap)
{
	// holder > outer shows outer_target > inner shows inner_target > box.
	CMapNode* innerTarget = AddNode("inner_target", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", innerTarget, Vector(0, 0, 0));
	CMapNode* outerTarget = AddNode("outer_target", nullptr, "CMapGroup");
	CMapInstance* inner = AddPlainInstance("inner", innerTarget, outerTarget);
	CMapNode* holder = AddNode("holder", nullptr, "CMapGroup");
	CMapInstance* outer = AddPlainInstance("outer", outerTarget, holder);
	CMapNode* unrelated = AddNode("unrelated", nullptr, "CMapGroup");

	struct Case_t
	{
		const CMapNode* m_pNode;
		const CMapNode* m_pCandidate;
		bool m_bBelow;
	};
	const Case_t cases[] = {
		{box, box, true},
		{box, innerTarget, true},
		{box, inner, true},
		{box, outerTarget, true},
		{box, outer, true},
		{box, holder, true},
		{box, m_pDoc->GetWorld(), true},
		{box, unrelated, false},
		{inner, holder, true},
		{holder, box, false},
		{outer, inner, false},
		{box, nullptr, false},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_pNode->IsDescendantOf(c.m_pCandidate), c.m_bBelow)
			<< c.m_pNode->GetName() << " below " << (c.m_pCandidate ? c.m_pCandidate->GetName() : "(none)");
}

TEST_F(MapNodeInstanceWalkTest, AnInstanceCannotBeMovedIntoTheContentsItShows)
{
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapNode* inside = AddNode("inside", target, "CMapGroup");
	CMapNode* holder = AddNode("holder", nullptr, "CMapGroup");
	CMapInstance* instance = AddPlainInstance("inst", target, holder);

	// Into the map it shows, at any depth, and the node that holds it: each would make the instance show itself.
	for (CMapNode* into : {target, inside})
	{
		EXPECT_FALSE(into->CanAddChild(instance)) << into->GetName();
		EXPECT_FALSE(into->AddChild(instance)) << into->GetName();
		EXPECT_EQ(instance->GetParent(), holder) << into->GetName();
	}
	EXPECT_FALSE(target->AddChild(holder));
	EXPECT_EQ(holder->GetParent(), m_pDoc->GetWorld());
	EXPECT_FALSE(instance->ShowsItself());

	// Elsewhere it moves as any node does.
	CMapNode* elsewhere = AddNode("elsewhere", nullptr, "CMapGroup");
	EXPECT_TRUE(elsewhere->AddChild(instance));
	EXPECT_EQ(instance->GetParent(), elsewhere);
}

TEST_F(MapNodeInstanceWalkTest, TheWalkUpThroughAMapThatShowsItselfEnds)
{
	CMapNode* loop = AddNode("loop", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", loop, Vector(0, 0, 0));
	CMapInstance* mirror = AddPlainInstance("mirror", loop, loop);
	ASSERT_TRUE(mirror->ShowsItself());
	CMapNode* unrelated = AddNode("unrelated", nullptr, "CMapGroup");

	EXPECT_TRUE(box->IsDescendantOf(mirror));
	EXPECT_TRUE(box->IsDescendantOf(m_pDoc->GetWorld()));
	EXPECT_FALSE(box->IsDescendantOf(unrelated));
	EXPECT_FALSE(mirror->IsDescendantOf(box));
}

TEST_F(MapNodeInstanceWalkTest, ANodeInAWorldThatAnInstanceShowsIsSeenThroughThatInstance)
{
	CMapNode* shown = AddNode("shown_world", nullptr, "CMapWorld");
	ASSERT_TRUE(shown->IsWorld());
	CTestInstanceBox* box = AddBox("box", shown, Vector(0, 0, 0));
	CMapNode* group = AddNode("group", shown, "CMapGroup");
	CTestInstanceBox* deeper = AddBox("deeper", group, Vector(0, 0, 0));
	AddPlainInstance("inst", shown);

	EXPECT_EQ(PathsText(box, 0), "inst");
	EXPECT_EQ(PathsText(deeper, 0), "inst");
	EXPECT_EQ(PathsText(shown, 0), "inst");
	EXPECT_TRUE(deeper->IsDescendantOf(m_pDoc->GetWorld()));
}

TEST_F(MapNodeInstanceWalkTest, AnInstanceEndsEachOfItsOwnPlacesWithItself)
{
	CMapNode* innerTarget = AddNode("inner_target", nullptr, "CMapGroup");
	AddBox("box", innerTarget, Vector(0, 0, 0));
	CMapNode* outerTarget = AddNode("outer_target", nullptr, "CMapGroup");
	CMapInstance* inner = AddPlainInstance("inner", innerTarget, outerTarget);
	AddPlainInstance("left", outerTarget);
	AddPlainInstance("right", outerTarget);
	CMapInstance* alone = AddPlainInstance("alone", innerTarget);

	EXPECT_EQ(PathsText(alone, 0), "alone") << "seen directly, and so through itself alone";
	EXPECT_EQ(PathsText(inner, 0), "left/inner | right/inner");
}

TEST_F(MapNodeInstanceWalkTest, VisiblePlacesLeaveOutInstancesThatDoNotShowTheirContents)
{
	enum State_t
	{
		SHOWING,
		HIDDEN,
		CONTENTS_OFF,
	};
	struct Case_t
	{
		bool m_bWorldTarget;
		bool m_bAskTarget;
		State_t m_eState;
		int32 m_nMode;
		const char* m_pszPaths;
	};
	// A world is seen through an instance that shows nothing of it (its place is still where the instance stands),
	// but in the visible modes never through a hidden one.
	const Case_t cases[] = {
		{false, false, SHOWING, 0, "inst"},
		{false, false, SHOWING, 1, "inst"},
		{false, false, SHOWING, 2, "inst"},
		{false, false, HIDDEN, 0, "inst"},
		{false, false, HIDDEN, 1, ""},
		{false, false, HIDDEN, 2, ""},
		{false, false, CONTENTS_OFF, 0, "inst"},
		{false, false, CONTENTS_OFF, 1, ""},
		{false, false, CONTENTS_OFF, 2, ""},
		{true, true, SHOWING, 1, "inst"},
		{true, true, HIDDEN, 0, "inst"},
		{true, true, HIDDEN, 1, ""},
		{true, true, HIDDEN, 2, ""},
		{true, true, CONTENTS_OFF, 1, "inst"},
		{true, true, CONTENTS_OFF, 2, "inst"},
		{true, false, CONTENTS_OFF, 1, ""},
		{true, false, HIDDEN, 2, ""},
	};
	for (const Case_t& c : cases)
	{
		NewDocument();
		CMapNode* target = AddNode("target", nullptr, c.m_bWorldTarget ? "CMapWorld" : "CMapGroup");
		CTestInstanceBox* box = AddBox("box", target, Vector(0, 0, 0));
		CMapInstance* instance = AddPlainInstance("inst", target);
		if (c.m_eState == HIDDEN)
			instance->SetVisible(false);
		if (c.m_eState == CONTENTS_OFF)
			instance->SetShowContents(false);
		const CMapNode* asked = c.m_bAskTarget ? target : box;
		EXPECT_EQ(PathsText(asked, c.m_nMode), c.m_pszPaths)
			<< (c.m_bWorldTarget ? "world" : "group") << " target, asked " << asked->GetName() << ", state "
			<< c.m_eState << ", mode " << c.m_nMode;
	}
}

TEST_F(MapNodeInstanceWalkTest, AProxyEndsTheWalkAndAProxyInstanceAddsAPlace)
{
	// A node below a proxy inside a shown map is not followed past the proxy.
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapNode* proxy = AddNode("proxy", target, "CMapProxy");
	ASSERT_FALSE(proxy->IsNotProxy());
	CTestInstanceBox* underProxy = AddBox("under_proxy", proxy, Vector(0, 0, 0));
	CTestInstanceBox* beside = AddBox("beside", target, Vector(0, 0, 0));
	AddPlainInstance("inst", target);
	EXPECT_EQ(PathsText(underProxy, 0), "-");
	EXPECT_EQ(PathsText(beside, 0), "inst");

	// A map that only a proxy instance shows is seen directly and through the proxy instance.
	CMapNode* previewed = AddNode("previewed", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", previewed, Vector(0, 0, 0));
	auto* preview = static_cast<CMapProxyInstance*>(MakeNode("CMapProxyInstance", "preview"));
	m_pDoc->AddObject(preview, nullptr);
	preview->SetTarget(previewed);
	ASSERT_EQ(CMapNode::GetTargetCount(previewed, 1), 1);
	EXPECT_EQ(PathsText(box, 0), "- | preview");
}
