// Named model configurations: applying one (not found, an element failing, applied), the one-time initialisation of
// every configuration of the list, and the merging of collected states.
#include <toolrenderutils/modelconfig.h>

#include <modeltestsupport/testmodelconfig.h>

#include <plinth0/globalsymbol.h>

#include <gtest/gtest.h>

namespace
{
using modeltest::CTestConfigElement;
using modeltest::CTestModelConfigList;

// Elements run in the order they were added and share one result and one output. Before the first
// of them runs, the whole list is initialised, including configurations that were not asked for.
TEST(ModelConfig, ApplyingAConfigurationRunsItsElementsInOrderAfterInitialisingEveryConfigurationOnce)
{
	CTestModelConfigList list;
	ModelConfig_t& spawn = list.AddConfig("@Spawn");
	ModelConfig_t& other = list.AddConfig("other");
	CTestConfigElement& first = list.AddElement(spawn);
	CTestConfigElement& second = list.AddElement(spawn);
	CTestConfigElement& unrelated = list.AddElement(other);
	std::vector<int> order;
	const KeyValues3* seenData = nullptr;
	// The lambdas capture locals by reference, so they may run only while this test's variables
	// are alive.
	first.m_Apply = [&](ModelConfigApplyContext_t& context) {
		order.push_back(1);
		seenData = context.m_pData;
		EXPECT_EQ(context.m_pList, list.Get());
		context.m_pResult->m_bHasMaterialGroup = true;
		context.m_pResult->m_sMaterialGroup = "blue";
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/hat.zmdl"));
		context.m_pOutput->SetMemberString("written", "yes");
		return true;
	};
	second.m_Apply = [&](ModelConfigApplyContext_t&) {
		order.push_back(2);
		return true;
	};

	ModelConfigResult_t result;
	result.m_bHasTintColor = true; // reset before anything runs
	KeyValues3 data(KV3_TYPE_TABLE);
	data.SetMemberInt("skin", 3);
	KeyValues3 output(KV3_TYPE_TABLE);
	// The name is matched without regard to case. The return value is 2 when applied, 1 when an
	// element fails and 0 when the name or the list is not found.
	EXPECT_EQ(ApplyNamedConfiguration(list.Get(), "@spawn", &data, result, output), 2);
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	EXPECT_EQ(seenData, &data);
	EXPECT_FALSE(result.m_bHasTintColor);
	EXPECT_TRUE(result.m_bHasMaterialGroup);
	EXPECT_STREQ(result.m_sMaterialGroup.Get(), "blue");
	ASSERT_EQ(result.m_AttachedModels.Count(), 1);
	EXPECT_STREQ(output.GetMemberString("written"), "yes");
	// Every configuration of the list was initialised, each element with its index, once.
	for (const CTestConfigElement* element : {&first, &second, &unrelated})
	{
		EXPECT_EQ(element->m_nInitializeCalls, 1);
		EXPECT_EQ(element->m_InitializedText, "");
	}
	EXPECT_EQ(first.m_nInitializedIndex, 0);
	EXPECT_EQ(second.m_nInitializedIndex, 1);
	// Element indices start again at 0 in each configuration.
	EXPECT_EQ(unrelated.m_nInitializedIndex, 0);
	EXPECT_TRUE(spawn.m_bInitialized && other.m_bInitialized);
	EXPECT_EQ(unrelated.m_nApplyCalls, 0);

	// The second run uses the same list, so a repeated initialisation would raise the count above
	// 1.
	EXPECT_EQ(ApplyNamedConfiguration(list.Get(), "@spawn", nullptr, result, output), 2);
	EXPECT_EQ(first.m_nInitializeCalls, 1);
	// Without data the elements get an empty table.
	ASSERT_NE(seenData, nullptr);
	// The pointer still held the first call's table, so a different, non-null address shows that
	// the element ran again with a table of its own.
	EXPECT_NE(seenData, &data);
}

// A failure must not leave half a configuration behind: the result is emptied even of what earlier
// elements had written, and later elements do not run.
TEST(ModelConfig, AnUnknownNameAppliesNothingAndAFailingElementEmptiesTheResult)
{
	CTestModelConfigList list;
	ModelConfig_t& config = list.AddConfig("weapon");
	CTestConfigElement& fills = list.AddElement(config);
	CTestConfigElement& fails = list.AddElement(config);
	CTestConfigElement& after = list.AddElement(config);
	// Fills the result before the next element fails, so there is something to be thrown away.
	fills.m_Apply = [](ModelConfigApplyContext_t& context) {
		context.m_pResult->m_bHasBodyGroupChoices = true;
		context.m_pResult->m_BodyGroupChoices.Set(MakeGlobalSymbol("head"), 2);
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/gun.zmdl"));
		return true;
	};
	fails.m_Apply = [](ModelConfigApplyContext_t&) { return false; };

	ModelConfigResult_t result;
	KeyValues3 output(KV3_TYPE_TABLE);
	EXPECT_EQ(ApplyNamedConfiguration(list.Get(), "WEAPON", nullptr, result, output), 1);
	EXPECT_FALSE(result.m_bHasBodyGroupChoices);
	EXPECT_EQ(result.m_BodyGroupChoices.Count(), 0);
	EXPECT_EQ(result.m_AttachedModels.Count(), 0);
	EXPECT_EQ(after.m_nApplyCalls, 0);

	EXPECT_EQ(ApplyNamedConfiguration(list.Get(), "shield", nullptr, result, output), 0);
	// The count stays at 1 from the first call, so the unknown name ran no element.
	EXPECT_EQ(fills.m_nApplyCalls, 1);
	// A null list is accepted and treated like an unknown name.
	EXPECT_EQ(ApplyNamedConfiguration(nullptr, "weapon", nullptr, result, output), 0);
}

// Several configurations are collected into one set of states. Each name keeps the largest value
// seen, so the order of collection does not matter.
TEST(ModelConfig, CollectedStatesMergeByTakingTheLarger)
{
	CTestModelConfigList list;
	ModelConfig_t& a = list.AddConfig("a");
	ModelConfig_t& b = list.AddConfig("b");
	// The two collectors overlap in both directions: hat rises from 1 to 2, while gun stays at 2
	// although the second one reports 0.
	list.AddElement(a).m_Collect = [](ModelConfigCollectContext_t& context) {
		modeltest::SetCollectedState(context, "hat", 1);
		modeltest::SetCollectedState(context, "gun", 2);
		context.m_nOverallStates[0] = 2;
	};
	list.AddElement(b).m_Collect = [](ModelConfigCollectContext_t& context) {
		modeltest::SetCollectedState(context, "gun", 0);
		modeltest::SetCollectedState(context, "hat", 2);
		modeltest::SetCollectedState(context, "belt", 1);
		context.m_nOverallStates[1] = 1;
	};
	ModelConfigMergedStates_t merged;
	CollectConfigurationStates(list.Get(), "a", nullptr, merged);
	CollectConfigurationStates(list.Get(), "B", nullptr, merged);
	// An unknown configuration leaves the merged states as they are.
	CollectConfigurationStates(list.Get(), "none", nullptr, merged);
	EXPECT_EQ(merged.GetState("hat"), 2);
	EXPECT_EQ(merged.GetState("gun"), 2);
	EXPECT_EQ(merged.GetState("belt"), 1);
	// A name that was never collected reads as 0, the same as after Clear.
	EXPECT_EQ(merged.GetState("boots"), 0);
	// The overall states are merged slot by slot: slot 0 comes from a, slot 1 from b.
	EXPECT_EQ(merged.m_nOverallStates[0], 2);
	EXPECT_EQ(merged.m_nOverallStates[1], 1);
	merged.Clear();
	EXPECT_EQ(merged.GetState("hat"), 0);
}
} // namespace
