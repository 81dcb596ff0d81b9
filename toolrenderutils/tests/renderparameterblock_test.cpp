// Render attribute maps: inline slots first, overflow nodes at the head, overwrites in place, resets that keep or
// free the nodes.
#include <toolrenderutils/renderparameterblock.h>

#include <gtest/gtest.h>

namespace
{
// The four lanes count up from x, so one check of a later lane shows that the whole vector was
// stored: V(60) holds 60, 61, 62 and 63, and Float(3) reads 63.
RenderVectorValue_t V(float x)
{
	return RenderVectorValue_t::FromFloats(x, x + 1, x + 2, x + 3);
}

// Eight tokens fill the inline slots in the order they were set, so 900, the ninth, is the first
// key of a newly allocated node.
TEST(RenderAttributeMaps, NinthTokenGoesToANewNodeAndOverwritesStayInPlace)
{
	CRenderVectorMap map;
	for (uint32 t = 1; t <= 9; ++t)
		EXPECT_TRUE(map.Set(t * 100, V(float(t))));
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(map.InlineKey(i), uint32(i + 1) * 100);
	const CRenderVectorMap::Node_t* node = map.FirstNode();
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->m_Keys[0], 900u);
	EXPECT_EQ(node->m_pNext, nullptr);

	// 900 sits in the node and 300 in inline slot 2, so these two calls cover an overwrite in both
	// kinds of storage. Neither may take a new slot, which is why the count stays 9.
	map.Set(900, V(50));
	map.Set(300, V(60));
	EXPECT_EQ(map.FirstNode(), node);
	EXPECT_EQ(map.Find(900)->Float(0), 50.0f);
	EXPECT_EQ(map.InlineKey(2), 300u);
	EXPECT_EQ(map.Find(300)->Float(3), 63.0f);
	EXPECT_EQ(map.Count(), 9);
	EXPECT_EQ(map.Find(12345), nullptr);
	// Zero is the key of a free slot, so it cannot be stored as a token and Set refuses it.
	EXPECT_FALSE(map.Set(0, V(1)));
}

TEST(RenderAttributeMaps, RemovingFreesTheFirstSlotOfTheTokenInlineOrInANode)
{
	CRenderVectorMap map;
	for (uint32 t = 1; t <= 10; ++t)
		map.Set(t * 100, V(float(t)));
	EXPECT_TRUE(map.Remove(300));
	EXPECT_EQ(map.InlineKey(2), 0u);
	EXPECT_EQ(map.Find(300), nullptr);
	// Tokens in the overflow node are found along the chain.
	EXPECT_TRUE(map.Remove(1000));
	EXPECT_EQ(map.Find(1000), nullptr);
	// Ten tokens were set and two removed, one from an inline slot and one from the node.
	EXPECT_EQ(map.Count(), 8);
	// A token not stored (and token 0) change nothing.
	EXPECT_FALSE(map.Remove(1234));
	EXPECT_FALSE(map.Remove(0));
	EXPECT_EQ(map.Count(), 8);
	EXPECT_EQ(map.Find(900)->Float(0), 9.0f);
	// The freed inline slot is taken first again.
	map.Set(1100, V(11));
	EXPECT_EQ(map.InlineKey(2), 1100u);
}

TEST(RenderAttributeMaps, ResetKeepsOrFreesNodes)
{
	CRenderVectorMap map;
	// Thirteen tokens leave five after the eight inline slots. The check on m_pNext below relies
	// on a vector node holding fewer than five, so that the fifth needs a second node.
	for (uint32 t = 1; t <= 13; ++t)
		map.Set(t, V(float(t)));
	const CRenderVectorMap::Node_t* head = map.FirstNode();
	ASSERT_NE(head, nullptr);
	ASSERT_NE(head->m_pNext, nullptr);

	map.Reset(false);
	EXPECT_EQ(map.Count(), 0);
	// Passing false empties the slots but keeps the chain, so the head is still the same
	// allocation and the pointer may be compared and read again below.
	EXPECT_EQ(map.FirstNode(), head);
	// Once the inline slots are full the kept nodes' slots are used again, from the head.
	for (uint32 t = 21; t <= 29; ++t)
		map.Set(t, V(float(t)));
	EXPECT_EQ(map.FirstNode(), head);
	// Tokens 21 to 28 refill the inline slots, which leaves 29 for the first slot of the kept
	// head.
	EXPECT_EQ(head->m_Keys[0], 29u);

	map.Reset(true);
	EXPECT_EQ(map.FirstNode(), nullptr);
	EXPECT_EQ(map.Count(), 0);
}

TEST(RenderAttributeMaps, TextureMapNodesHoldEightAndStartEmpty)
{
	CRenderTextureMap map;
	int textures[10];
	// Tokens 9 and 10 overflow into node slots 0 and 1. Slot 2 was not written, so it shows the
	// empty value: a null texture and -1. The addresses of the ints serve just as distinct
	// identities.
	for (uint32 t = 1; t <= 10; ++t)
		map.SetTexture(t, RenderTextureValue_t{&textures[t - 1], int32(t)});
	const CRenderTextureMap::Node_t* node = map.FirstNode();
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->m_Keys[1], 10u);
	EXPECT_EQ(node->m_Values[2].m_pTexture, nullptr);
	EXPECT_EQ(node->m_Values[2].m_nValue, -1);
	EXPECT_EQ(map.Find(9)->m_pTexture, &textures[8]);
}

TEST(RenderAttributeMaps, BlockResetRestoresConstructionState)
{
	CRenderAttributeBlock block;
	block.Vectors().Set(7, V(1));
	block.TextPairs().AddToTail(CUtlString("a"));
	block.SetCounter(0, 5);
	block.SetStateFlag(0);
	block.SetExtraField(99);
	// The second argument decides whether the extra field is cleared as well: with false the 99
	// survives while the maps, counter and state flag go back to their starting values, and with
	// true it becomes 0.
	block.Reset(true, false);
	EXPECT_EQ(block.Vectors().Count(), 0);
	EXPECT_EQ(block.TextPairs().Count(), 0);
	EXPECT_EQ(block.GetCounter(0), 0);
	EXPECT_EQ(block.GetStateFlag(), 1);
	EXPECT_EQ(block.GetExtraField(), 99u);
	block.Reset(true, true);
	EXPECT_EQ(block.GetExtraField(), 0u);
}

TEST(RenderAttributeMaps, LaneSearchFindsTheLowestMatch)
{
	const uint32 keys[4] = {5, 7, 7, 0};
	EXPECT_EQ(FindTokenLane(keys, 7), 1);
	// Zero is searched for like any other key, which is how a free lane can be found. A missing
	// key gives -1.
	EXPECT_EQ(FindTokenLane(keys, 0), 3);
	EXPECT_EQ(FindTokenLane(keys, 9), -1);
	// The argument is a bit mask with one bit per lane. An empty mask gives 4, one past the last
	// lane, and 0xc has bits 2 and 3 set, so the lower one, 2, is returned.
	EXPECT_EQ(FirstSetLane(0), 4);
	EXPECT_EQ(FirstSetLane(0xc), 2);
}
} // namespace
