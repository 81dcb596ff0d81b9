// The process-wide clipboard: its own world in its own file, copies that replace each other, and clipboard instances
// kept valid when the node they show leaves its document.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/dravikclipboard.h>

class MapDocClipboardTest : public MapDocTest
{
protected:
	void TearDown() override
	{
		GetDravikClipboard()->ClearClipboard();
		MapDocTest::TearDown();
	}
};

TEST_F(MapDocClipboardTest, ACopyRecordsItsFrameAndReplacesWhatWasThere)
{
	NewDocument();
	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->ClearClipboard();
	EXPECT_EQ(clipboard->GetClipboardWorld(), nullptr);

	// The first node on the clipboard makes its world, in the clipboard's file, detached from every document.
	CMapNode* loose = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTestNode", "loose", clipboard->GetFile()));
	clipboard->AddNodeToClipboard(loose);
	CMapWorld* world = clipboard->GetClipboardWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(world->GetFileId(), clipboard->GetFile());
	EXPECT_EQ(loose->GetParent(), world);
	EXPECT_TRUE(world->IsDetachedFromDocument());
	const DmElementHandle_t worldHandle = world->GetHandle();
	const DmElementHandle_t looseHandle = loose->GetHandle();

	// A copy (the stand-in selection has no node set) empties the clipboard but keeps the frame it was given.
	matrix3x4_t frame;
	SetIdentityMatrix3x4(frame);
	frame.SetColumn(3, Vector(5, 6, 7));
	clipboard->CopySelection(nullptr, m_pDoc->GetWorld(), frame);
	EXPECT_FALSE(IsAlive(worldHandle));
	EXPECT_FALSE(IsAlive(looseHandle));
	EXPECT_EQ(clipboard->GetClipboardWorld(), nullptr);
	EXPECT_EQ(clipboard->GetOriginWorld(), m_pDoc->GetWorld());
	EXPECT_EQ(clipboard->GetCopyTransform().GetColumn(3), Vector(5, 6, 7));
	EXPECT_TRUE(clipboard->GetKeepFrame());
}

TEST_F(MapDocClipboardTest, ClipboardInstancesShareOneCopyOfANodeRemovedFromTheDocument)
{
	NewDocument();
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("part", target);
	CTestLocalInstance* inDocument = AddInstance("instance", target);

	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->ClearClipboard();
	auto makeClipboardInstance = [&](const char* name) {
		auto* instance = g_pDataModel->GetElement<CTestLocalInstance>(
			g_pDataModel->CreateElement("CTestLocalInstance", name, clipboard->GetFile()));
		instance->SetTarget(target);
		clipboard->AddNodeToClipboard(instance);
		return instance;
	};
	CTestLocalInstance* first = makeClipboardInstance("first");
	CTestLocalInstance* second = makeClipboardInstance("second");
	// Nothing happens for a node no clipboard instance shows.
	clipboard->OnDocumentNodeRemoved(inDocument);
	EXPECT_EQ(clipboard->GetClipboardWorld()->GetChildCount(), 2);

	// The document tells the clipboard when it takes a local target away; the clipboard keeps a copy for its
	// instances.
	clipboard->OnDocumentNodeRemoved(target);
	CMapNode* copy = first->GetTargetNode(1);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, target);
	EXPECT_EQ(second->GetTargetNode(1), copy);
	EXPECT_EQ(copy->GetParent(), clipboard->GetClipboardWorld());
	ASSERT_EQ(copy->GetChildCount(), 1);
	EXPECT_STREQ(copy->GetChild(0)->GetName(), "part");
	EXPECT_EQ(clipboard->GetClipboardWorld()->GetChildCount(), 3);

	// Clearing lets the instances go of their target before the world goes.
	const DmElementHandle_t copyHandle = copy->GetHandle();
	clipboard->ClearClipboard();
	EXPECT_FALSE(IsAlive(copyHandle));
}
