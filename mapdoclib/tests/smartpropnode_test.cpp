// The smart-prop node core: registry, status, requests, evaluation by the document's pass.
#include "smartproptestsupport.h"

#include <gtest/gtest.h>

TEST_F(SmartPropDocTest, NodeFromTheRegistryEvaluatesInOnePass)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("crates", "smartprops/crates.zsmart");
	ASSERT_NE(node, nullptr);
	ASSERT_NE(node->GetLoadedDefinition(), nullptr);
	ASSERT_EQ(node->GetInstanceCount(), 1);
	RunProceduralPass();
	EXPECT_TRUE(node->IsEvaluated());
	EXPECT_EQ(node->GetInstance(0)->GetPartCount(), 2);
	EXPECT_EQ(node->GetEvaluationVersion().m_nDefinitionVersion, 2);
}
