// An instance marks what it shows for drawing: every node of its contents, through every nested instance, and only
// once between two draws. Each test draws in a tool view of the document and checks what the next frame redraws.
#include "docrenderview.h"
#include "mapinstancetestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class MapInstanceRenderMarkTest : public MapInstanceTest
{
protected:
	void SetUp() override
	{
		MapInstanceTest::SetUp();
		m_pView = std::make_unique<CDocumentRenderView>(m_pDoc.get());
	}
	void TearDown() override
	{
		m_pView.reset();
		MapInstanceTest::TearDown();
	}

	// depth levels, each holding an instance of the next; the last level holds the part. Returns the outer instance.
	CMapInstance* BuildChain(int depth, CMapNode** part)
	{
		CMapNode* level = AddNode("level_0");
		CMapInstance* outer = AddPlainInstance("inst_0", level);
		for (int i = 1; i <= depth; ++i)
		{
			CMapNode* next = AddNode(("level_" + std::to_string(i)).c_str());
			AddPlainInstance(("inst_" + std::to_string(i)).c_str(), next, level);
			level = next;
		}
		*part = AddNode("part", level);
		return outer;
	}
	bool IsDirty(CMapNode* node) const { return m_pView->IsDirty(node->GetToolRenderable()); }

	std::unique_ptr<CDocumentRenderView> m_pView;
};
} // namespace

TEST_F(MapInstanceRenderMarkTest, EveryChangeAfterADrawReachesTheDeepestContents)
{
	CMapNode* part = nullptr;
	CMapInstance* outer = BuildChain(6, &part);
	ASSERT_TRUE(part->GetToolRenderable().IsBound());
	m_pView->Update();
	ASSERT_FALSE(IsDirty(part));

	// Each frame shows each change: a move of the outer instance after every draw marks the part again.
	for (int frame = 1; frame <= 3; ++frame)
	{
		outer->SetOrigin(Vector(float(frame), 0, 0));
		EXPECT_TRUE(IsDirty(part)) << "frame " << frame;
		m_pView->Update();
		EXPECT_FALSE(IsDirty(part)) << "frame " << frame;
	}
	// Also when the instance was marked once more before the draw.
	outer->MarkRenderDirty(1);
	outer->MarkRenderDirty(1);
	m_pView->Update();
	outer->MarkRenderDirty(1);
	EXPECT_TRUE(IsDirty(part));
}

TEST_F(MapInstanceRenderMarkTest, ContentsMarkedSinceTheLastDrawAreNotWalkedAgain)
{
	CMapNode* part = nullptr;
	CMapInstance* outer = BuildChain(12, &part);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	m_pView->Update();

	helper->m_nRenderDirty = 0;
	outer->MarkRenderDirty(1);
	const int firstWalk = helper->m_nRenderDirty;
	EXPECT_GE(firstWalk, 2);
	// Nothing was drawn since: the contents are all still marked, so a second mark (and a mark of any instance of
	// the chain) leaves them be.
	outer->MarkRenderDirty(1);
	outer->MarkRenderDirty(2);
	EXPECT_EQ(helper->m_nRenderDirty, firstWalk);
	EXPECT_TRUE(IsDirty(part));

	m_pView->Update();
	outer->MarkRenderDirty(1);
	EXPECT_EQ(helper->m_nRenderDirty, 2 * firstWalk) << "after a draw the walk marks them again";
}

TEST_F(MapInstanceRenderMarkTest, AViewThatJoinsAfterAMarkIsMarkedByTheNext)
{
	CMapNode* part = nullptr;
	CMapInstance* outer = BuildChain(3, &part);
	outer->MarkRenderDirty(1);
	CDocumentRenderView second(m_pDoc.get());
	EXPECT_FALSE(second.IsDirty(part->GetToolRenderable())) << "the earlier marks never reached the new view";
	outer->MarkRenderDirty(1);
	EXPECT_TRUE(second.IsDirty(part->GetToolRenderable()));
}

TEST_F(MapInstanceRenderMarkTest, ANewTargetIsMarkedEvenWithoutADraw)
{
	CMapNode* first = AddNode("first");
	AddNode("first part", first);
	CMapNode* second = AddNode("second");
	CMapNode* secondPart = AddNode("second part", second);
	CMapInstance* instance = AddPlainInstance("inst", first);
	m_pView->Update();

	instance->MarkRenderDirty(1);
	EXPECT_FALSE(IsDirty(secondPart));
	instance->SetTarget(second);
	ASSERT_EQ(instance->GetTargetNode(0), second);
	EXPECT_TRUE(IsDirty(secondPart)) << "the contents marked before were another target's";
}
