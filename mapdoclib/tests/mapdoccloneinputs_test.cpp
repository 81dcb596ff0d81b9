// Which inputs a clone of a selection takes: cloning is not copying to the clipboard, so a node that refuses to be
// copied (a locator) is still cloned with the selection.
#include "mapdoctestsupport.h"

#include <gtest/gtest.h>

namespace
{
class MapDocCloneInputsTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
};
} // namespace

TEST_F(MapDocCloneInputsTest, ALocatorIsClonedThoughItCannotBeCopied)
{
	CMapNode* locator = AddNode("locator", nullptr, "CMapLocator");
	CMapNode* plain = AddNode("plain");
	ASSERT_NE(locator, nullptr);
	ASSERT_FALSE(locator->CanBeCopied());
	locator->SetOrigin(Vector(32, 0, 0));

	CUtlVector<CMapNode*> inputs;
	inputs.AddToTail(locator);
	inputs.AddToTail(plain);
	CUtlVector<CMapNode*> copies;
	// A locator is editor-only, and the document's filter hides it: the hidden nodes are asked for too.
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, MAPDOC_CLONE_HIDDEN, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 2);
	EXPECT_STREQ(copies[0]->GetMapClassName(), "CMapLocator");
	EXPECT_NE(copies[0], locator);
	EXPECT_EQ(copies[0]->GetOrigin(), Vector(32, 0, 0));
	EXPECT_EQ(copies[0]->GetParent(), m_pDoc->GetWorld());
	EXPECT_STREQ(copies[1]->GetMapClassName(), "CMapTestNode");
}
