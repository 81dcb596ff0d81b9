// The list of instances that show a node: it keeps the order in which they came, whatever order they leave in, and a
// leaving instance takes out its own entry and no other.
#include "mapinstancetestsupport.h"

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
