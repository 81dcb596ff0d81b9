// The list of instances that show a node: it keeps the order in which they came, whatever order they leave in, and a
// leaving instance takes out its own entry and no other.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxyinstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class TargetingListOrderTest : public MapInstanceTest
{
};

std::vector<CMapNode*> TargetingListOf(const CMapNode* node)
{
	CUtlVector<CMapNode*> out;
	CMapNode::GetTargetingNodes(node, &out);
	return std::vector<CMapNode*>(out.begin(), out.end());
}
} // namespace

TEST_F(TargetingListOrderTest, InstancesLeavingAndComingBackKeepTheOrderOfTheirComing)
{
	// Each step names an instance by number: a positive one stops showing the target (or shows it again when it had
	// left), a negative one moves to the other target and back, so it comes back last.
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<int> m_Steps;
	};
	const Case_t cases[] = {
		{"first come, first gone", {1, 2, 3, 4, 5, 6}},
		{"last come, first gone", {6, 5, 4, 3, 2, 1}},
		{"from the middle out", {3, 4, 2, 5, 1, 6}},
		{"gone and back, then gone again", {2, 4, 2, 1, 4, 2, 6, 3, 1}},
		{"moved away and back", {-1, -3, 2, -1, 5, 2, -6, 3, 4}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		NewDocument();
		CMapNode* target = AddNode("target");
		AddBox("box", target, Vector(0, 0, 0));
		CMapNode* other = AddNode("other");
		CMapInstance* instances[7] = {};
		std::vector<CMapNode*> expected;
		for (int i = 1; i <= 6; ++i)
		{
			instances[i] = AddPlainInstance(("i" + std::to_string(i)).c_str(), target, nullptr, Vector(32.0f * i, 0, 0));
			expected.push_back(instances[i]);
		}
		ASSERT_EQ(TargetingListOf(target), expected);
		for (size_t s = 0; s < c.m_Steps.size(); ++s)
		{
			SCOPED_TRACE("step " + std::to_string(s));
			const int step = c.m_Steps[s];
			CMapInstance* instance = instances[std::abs(step)];
			const auto at = std::find(expected.begin(), expected.end(), instance);
			if (step < 0)
			{
				instance->SetTarget(other);
				ASSERT_EQ(TargetingListOf(other), std::vector<CMapNode*>{instance});
				expected.erase(at);
				ASSERT_EQ(TargetingListOf(target), expected);
				instance->SetTarget(target);
				expected.push_back(instance);
				EXPECT_TRUE(TargetingListOf(other).empty());
			}
			else if (at != expected.end())
			{
				instance->SetTarget(nullptr);
				expected.erase(at);
			}
			else
			{
				instance->SetTarget(target);
				expected.push_back(instance);
			}
			ASSERT_EQ(TargetingListOf(target), expected);
			EXPECT_EQ(CMapNode::GetTargetCount(target, 3), int32(expected.size()));
		}
	}
}

TEST_F(TargetingListOrderTest, CountsByKindFollowTheInstancesThatComeAndGo)
{
	// Ordinary and proxy instances of one target come, move away, come back and are destroyed; after every step the
	// counts by kind are those of the list.
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddBox("box", target, Vector(0, 0, 0));
	CMapNode* other = AddNode("other", nullptr, "CMapGroup");
	std::vector<CMapInstance*> instances;
	for (int i = 0; i < 6; ++i)
	{
		if (i % 3 == 2)
		{
			auto* proxy = static_cast<CMapInstance*>(MakeNode("CMapProxyInstance", ("p" + std::to_string(i)).c_str()));
			m_pDoc->AddObject(proxy, nullptr);
			proxy->SetTarget(target);
			instances.push_back(proxy);
		}
		else
			instances.push_back(AddPlainInstance(("i" + std::to_string(i)).c_str(), target));
	}
	auto expectCountsOfList = [&](const char* what) {
		int ordinary = 0;
		int proxies = 0;
		for (CMapNode* node : TargetingListOf(target))
			++(static_cast<CMapInstance*>(node)->GetInstanceKind() == 1 ? proxies : ordinary);
		EXPECT_EQ(CMapNode::GetTargetCount(target, 0), ordinary) << what;
		EXPECT_EQ(CMapNode::GetTargetCount(target, 1), proxies) << what;
		EXPECT_EQ(CMapNode::GetTargetCount(target, 3), ordinary + proxies) << what;
		EXPECT_EQ(CMapNode::GetTargetCount(target, 2), -1) << what;
	};
	expectCountsOfList("all six");
	EXPECT_EQ(CMapNode::GetTargetCount(target, 1), 2);
	instances[2]->SetTarget(other);
	instances[0]->SetTarget(nullptr);
	expectCountsOfList("a proxy and an instance gone");
	EXPECT_EQ(CMapNode::GetTargetCount(other, 1), 1);
	EXPECT_EQ(CMapNode::GetTargetCount(other, 0), 0);
	instances[2]->SetTarget(target);
	expectCountsOfList("the proxy back");
	EXPECT_EQ(CMapNode::GetTargetCount(other, 3), 0);
	m_pDoc->RemoveObject(instances[5], 0x10);
	m_pDoc->RemoveObject(instances[1], 0);
	expectCountsOfList("two removed");
	// The target removed and destroyed while instances still show it: each of them loses it.
	CUtlVector<CMapNode*> showing;
	CMapNode::GetTargetingNodes(target, &showing);
	ASSERT_GE(showing.Count(), 3);
	m_pDoc->RemoveObject(target, 0);
	for (CMapNode* node : showing)
	{
		EXPECT_EQ(static_cast<CMapInstance*>(node)->GetTargetNode(0), nullptr) << node->GetName();
		EXPECT_FALSE(node->IsValid()) << node->GetName();
	}
}
