// The platform's render parameter block and the drawing code's render attribute block in one program: each is its
// own type, and each one's release frees what that type holds.
#include <plinth2/renderparameterblock.h>
#include <toolrenderutils/renderparameterblock.h>

#include <gtest/gtest.h>

namespace
{
TEST(RenderBlocksTogether, EachBlockPurgesWhatItsOwnLayoutHolds)
{
	RenderParameterBlock parameters;
	parameters.m_MapA.m_Keys[0] = 11;
	parameters.m_MapA.AddChunk()->m_Keys[0] = 12;
	parameters.m_MapH.m_Keys[0] = 3;
	parameters.m_MapH.m_Values[0].Set("a string long enough to live on the heap");
	parameters.m_MapH.AddChunk()->m_Values[1].Set("chunk text");

	CRenderAttributeBlock attributes;
	for (uint32 token = 1; token <= 20; ++token)
	{
		ASSERT_TRUE(attributes.SetInt(token, int32(token)));
		ASSERT_TRUE(attributes.SetVector(token, RenderVectorValue_t::FromFloats(1, 2, 3, float(token))));
	}
	attributes.TextPairs().AddToTail("key");
	ASSERT_NE(attributes.Ints().FirstNode(), nullptr);

	parameters.Purge();
	EXPECT_EQ(parameters.m_MapA.CountChunks(), 0);
	EXPECT_EQ(parameters.m_MapA.m_Keys[0], 0u);
	EXPECT_EQ(parameters.m_MapH.CountChunks(), 0);
	EXPECT_EQ(parameters.m_MapH.m_Keys[0], 0u);
	EXPECT_EQ(parameters.m_nTail2, 1);

	attributes.Purge();
	EXPECT_EQ(attributes.Ints().Count(), 0);
	EXPECT_EQ(attributes.Ints().FirstNode(), nullptr);
	EXPECT_EQ(attributes.Vectors().Count(), 0);
	EXPECT_EQ(attributes.FindInt(5), nullptr);
	EXPECT_EQ(attributes.TextPairs().Count(), 0);
	EXPECT_EQ(attributes.GetStateHash(), 0u);
}
} // namespace
