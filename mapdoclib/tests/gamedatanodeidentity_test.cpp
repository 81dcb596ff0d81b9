// The game-data node as a type: its element type chain, its map class names and its class descriptor.
#include "gamedatanodetestsupport.h"

#include <mapdoclib/nodes/mapnodefactory.h>

#include <gtest/gtest.h>

#include <string>

TEST_F(GameDataNodeTest, TheNodeTypeAnswersItsChainOfTypes)
{
	CMapGameDataNode* entity = NewEntity("");
	ASSERT_NE(entity, nullptr);
	const struct
	{
		const char* type;
		int depth;
	} cases[] = {
		{"CMapGameDataNode", 0}, {"CMapEntityIONode", 1}, {"MapNode", 2}, {"MapPoint", 3}, {"MapAtom", 4},
		{"DmElement", 5}, {"CMapEntity", -1}, {"CMapWorld", -1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.type);
		const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(c.type);
		EXPECT_EQ(entity->GetInheritanceDepth(symbol), c.depth);
		EXPECT_EQ(entity->IsA(symbol), c.depth >= 0);
	}
	// The null type counts as the element itself.
	EXPECT_EQ(entity->GetInheritanceDepth(CUtlSymbolLarge()), 5);
	EXPECT_TRUE(entity->IsA(CUtlSymbolLarge()));
}

TEST_F(GameDataNodeTest, MapClassNamesAndTheDescriptor)
{
	CMapGameDataNode* entity = NewEntity("info_node");
	EXPECT_STREQ(entity->GetMapClassName(), "CMapGameDataNode");
	EXPECT_TRUE(entity->IsKindOfMapClassByName("cmapentityionode"));
	EXPECT_TRUE(entity->IsKindOfMapClassByName("CMAPGAMEDATANODE"));
	EXPECT_FALSE(entity->IsKindOfMapClassByName("CMapEntity"));
	const CMapClassInfo* info = entity->GetMapClassInfo();
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info, entity->GetMapClassInfoForDisplay());
	EXPECT_STREQ(info->GetClassName(), "CMapGameDataNode");
	EXPECT_STREQ(info->GetBaseClassName(), "CMapEntityIONode");
	// The creation site is the code that made the node.
	ASSERT_NE(entity->GetCreationFile(), nullptr);
	EXPECT_NE(std::string(entity->GetCreationFile()).find("gamedatanodetestsupport.h"), std::string::npos);
	EXPECT_GT(entity->GetCreationLine(), 0);
}
