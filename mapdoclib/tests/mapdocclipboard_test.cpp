// The process-wide clipboard: its own world in its own file, copies of the selection that replace each other, and
// clipboard instances kept valid when the node they show leaves its document.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/dravikclipboard.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>

// A node that names another node by node id, the way entity keys and overlay targets do; copies remap the id.
class CTestClipboardLinkNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestClipboardLinkNode, CMapNode)
public:
	static const CMapClassInfo& GetClassInfo()
	{
		// The info is built at the first call, so the registration object at file scope can take
		// this function's address without depending on the order in which static objects are
		// initialised.
		static const CMapClassInfo s_Info("CTestClipboardLinkNode", "CMapNode", &CreateMapNodeOfType<CTestClipboardLinkNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// The linked id is copied as it stands, so a fresh copy still names the original's target.
	// Only the remap pass below turns it to a copied node.
	void CopyFrom(CMapNode* other, int32 flags) override
	{
		CMapNode::CopyFrom(other, flags);
		if (auto* from = dynamic_cast<CTestClipboardLinkNode*>(other))
			m_nLinkedID = from->m_nLinkedID;
	}
	// Looks the stored id up in a map from old ids to nodes. If the link holds 7 and the map leads
	// 7 to a node whose id is 12, the link becomes 12; an id that is not in the map stays as it
	// is.
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* idMap, const MapNodeReferenceIdMap_t* references) override
	{
		CMapNode::RemapNodeReferences(mode, idMap, references);
		// A null map gives -1 and so takes the same path as an id that was not found. Index 0 is a
		// valid hit, hence the test for >= 0.
		const int index = idMap ? idMap->Find(m_nLinkedID) : -1;
		if (index >= 0)
			m_nLinkedID = idMap->Element(index)->GetNodeID();
	}
	int32 m_nLinkedID = -1;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestClipboardLinkNode, CTestClipboardLinkNode, CMapNode, 0)
static CMapClassRegistration s_ClipboardLinkNodeRegistration(&CTestClipboardLinkNode::GetClassInfo);

class MapDocClipboardTest : public MapDocTest
{
protected:
	// The clipboard outlives each test, so it is emptied here, before the base fixture's teardown;
	// otherwise nodes of one test would still be on it in the next.
	void TearDown() override
	{
		GetDravikClipboard()->ClearClipboard();
		MapDocTest::TearDown();
	}
	// Replaces whatever was selected before. The order of the list matters: tests find the copies
	// by child index in the same order.
	void Select(std::initializer_list<CMapNode*> nodes)
	{
		CUtlVector<CMapNode*> list;
		for (CMapNode* node : nodes)
			list.AddToTail(node);
		m_pDoc->GetSelection()->SelectNodes(&list, SELECTION_MODE_REPLACE, false);
	}
	// No rotation or scale: column 3 of the 3x4 matrix is the translation, so the frame moves the
	// origin to the given offset.
	static matrix3x4_t Translation(const Vector& offset)
	{
		matrix3x4_t frame;
		SetIdentityMatrix3x4(frame);
		frame.SetColumn(3, offset);
		return frame;
	}
	static std::vector<std::string> ChildNames(CMapNode* node)
	{
		std::vector<std::string> names;
		// The node is tested before its child count is read, so a null node gives an empty list
		// and the comparison fails instead of crashing.
		for (int i = 0; node && i < node->GetChildCount(); ++i)
			names.push_back(node->GetChild(i)->GetName());
		return names;
	}
};

TEST_F(MapDocClipboardTest, TheFirstNodeMakesTheClipboardWorldInItsOwnFile)
{
	NewDocument();
	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->ClearClipboard();
	EXPECT_EQ(clipboard->GetClipboardWorld(), nullptr);

	// Created in the clipboard's own file and given no parent, so the parent checked below can
	// only come from AddNodeToClipboard.
	CMapNode* loose = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTestNode", "loose", clipboard->GetFile()));
	clipboard->AddNodeToClipboard(loose);
	CMapWorld* world = clipboard->GetClipboardWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(world->GetFileId(), clipboard->GetFile());
	EXPECT_EQ(loose->GetParent(), world);
	EXPECT_TRUE(world->IsDetachedFromDocument());
}

TEST_F(MapDocClipboardTest, ACopyHoldsCopiesOfTheSelectedNodesWithTheirChildren)
{
	CMapDoc* doc = NewDocument();
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CMapNode* part = AddNode("part", group);
	AddNode("inner", part);
	CMapNode* lone = AddNode("lone");
	AddNode("unselected");
	// Only the two top nodes are selected. "part" and "inner" reach the clipboard as descendants
	// of the group, and "unselected" must not appear at all.
	Select({group, lone});

	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->CopySelection(doc->GetSelection(), doc->GetWorld(), Translation(Vector(0, 0, 0)));
	CMapWorld* world = clipboard->GetClipboardWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(ChildNames(world), std::vector<std::string>({"group", "lone"})) << "the selection, in order";
	CMapNode* groupCopy = world->GetChild(0);
	EXPECT_NE(groupCopy, group);
	EXPECT_EQ(ChildNames(groupCopy), std::vector<std::string>({"part"}));
	EXPECT_EQ(ChildNames(groupCopy->GetChild(0)), std::vector<std::string>({"inner"}));
	EXPECT_EQ(clipboard->GetOriginWorld(), doc->GetWorld());

	// The originals stay where they were; the copies are the clipboard's, in its file, below and including them.
	EXPECT_EQ(group->GetParent(), doc->GetWorld());
	EXPECT_EQ(ChildNames(group), std::vector<std::string>({"part"}));
	EXPECT_EQ(groupCopy->GetFileId(), clipboard->GetFile());
	EXPECT_EQ(groupCopy->GetChild(0)->GetChild(0)->GetFileId(), clipboard->GetFile());
	EXPECT_TRUE(groupCopy->IsOnClipboard());

	// The copies outlive the document they came from.
	const DmElementHandle_t innerCopy = groupCopy->GetChild(0)->GetChild(0)->GetHandle();
	// From here on the pointers into the document dangle, and only handles and clipboard nodes may
	// be used. A handle can still be tested with IsAlive once its element is destroyed, which a
	// raw pointer does not allow.
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
	EXPECT_TRUE(IsAlive(innerCopy));
	EXPECT_EQ(clipboard->GetOriginWorld(), nullptr) << "the origin world is only watched";

	// A second copy (here of nothing) destroys the first copy's world and nodes.
	const DmElementHandle_t firstWorld = clipboard->GetClipboardWorld()->GetHandle();
	// A selection that belongs to no document and holds no nodes. The copy still runs its first
	// step, dropping the old content, and then finds nothing to put in a new world.
	CSelection empty(nullptr);
	clipboard->CopySelection(&empty, nullptr, Translation(Vector(0, 0, 0)));
	EXPECT_FALSE(IsAlive(firstWorld));
	EXPECT_FALSE(IsAlive(innerCopy));
	EXPECT_EQ(clipboard->GetClipboardWorld(), nullptr) << "nothing selected: no world is made";
}

TEST_F(MapDocClipboardTest, ReferencesAmongCopiedNodesNameTheCopies)
{
	CMapDoc* doc = NewDocument();
	CMapNode* inside = AddNode("inside");
	CMapNode* outside = AddNode("outside");
	auto* toInside = static_cast<CTestClipboardLinkNode*>(AddNode("toInside", nullptr, "CTestClipboardLinkNode"));
	auto* toOutside = static_cast<CTestClipboardLinkNode*>(AddNode("toOutside", nullptr, "CTestClipboardLinkNode"));
	toInside->m_nLinkedID = inside->GetNodeID();
	toOutside->m_nLinkedID = outside->GetNodeID();
	// This order fixes the child indices used below: toInside 0, toOutside 1, inside 2. The target
	// comes after the link that names it, so its copy does not exist yet when the link is copied;
	// references can be remapped only once the whole selection has been copied.
	Select({toInside, toOutside, inside});

	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->CopySelection(doc->GetSelection(), doc->GetWorld(), Translation(Vector(0, 0, 0)));
	CMapWorld* world = clipboard->GetClipboardWorld();
	ASSERT_NE(world, nullptr);
	// Stops the test here on a wrong count, since the children at 0, 1 and 2 are read next.
	ASSERT_EQ(world->GetChildCount(), 3);
	auto* insideLink = dynamic_cast<CTestClipboardLinkNode*>(world->GetChild(0));
	auto* outsideLink = dynamic_cast<CTestClipboardLinkNode*>(world->GetChild(1));
	ASSERT_TRUE(insideLink && outsideLink);
	CMapNode* insideCopy = world->GetChild(2);
	EXPECT_EQ(insideLink->m_nLinkedID, insideCopy->GetNodeID()) << "a copied target: the link follows the copy";
	EXPECT_EQ(outsideLink->m_nLinkedID, outside->GetNodeID()) << "a target left behind keeps its id";
	EXPECT_EQ(toInside->m_nLinkedID, inside->GetNodeID()) << "the original is not touched";
}

TEST_F(MapDocClipboardTest, ACopyRecordsTheFramePivotAndExtentsOfTheSelection)
{
	CMapDoc* doc = NewDocument();
	CMapNode* a = AddNode("a");
	a->SetOrigin(Vector(10, 20, 30));
	CMapNode* b = AddNode("b");
	b->SetOrigin(Vector(-10, 4, 6));
	Select({a, b});
	CSelection* selection = doc->GetSelection();
	Vector boundsMins, boundsMaxs;
	// The expected box and pivot are read from the selection before the copy, so the clipboard is
	// held to the selection's own answers.
	selection->GetSelectionBounds(&boundsMins, &boundsMaxs);
	const Vector pivot = *selection->GetCurrentSelectionSet()->GetPivot();

	CDravikClipboard* clipboard = GetDravikClipboard();
	// The three components differ in size and one is negative, so swapped axes or a wrong sign
	// would show in the frame extent.
	const Vector offset(100, -50, 8);
	clipboard->CopySelection(selection, doc->GetWorld(), Translation(offset));
	EXPECT_EQ(clipboard->GetCopyTransform().GetColumn(3), offset);
	EXPECT_EQ(clipboard->GetPivot(), pivot);
	Vector mins, maxs;
	clipboard->GetPivotExtent(&mins, &maxs);
	EXPECT_EQ(mins, boundsMins);
	EXPECT_EQ(maxs, boundsMaxs);
	// Ties the reference box to the nodes' x origins, -10 and 10. These are inequalities because a
	// node's bounds may reach past its origin.
	EXPECT_LE(boundsMins.x, -10.0f);
	EXPECT_GE(boundsMaxs.x, 10.0f);
	// Seen from the copy frame, the same box less the frame's offset.
	clipboard->GetFrameExtent(&mins, &maxs);
	for (int axis = 0; axis < 3; ++axis)
	{
		// With a minimum x of -10 and an offset of 100 the frame sees -110. The subtraction may
		// round, hence the tolerant comparison, while the pivot extent above is compared exactly.
		EXPECT_FLOAT_EQ(mins[axis], boundsMins[axis] - offset[axis]) << axis;
		EXPECT_FLOAT_EQ(maxs[axis], boundsMaxs[axis] - offset[axis]) << axis;
	}
	EXPECT_TRUE(clipboard->GetKeepFrame());

	// A face selection is pasted in place: the frame is not kept. Its set holds no nodes, so nothing is copied.
	selection->SetSelectionMode(CLIPBOARD_SELECTION_MODE_FACES);
	clipboard->CopySelection(selection, doc->GetWorld(), Translation(offset));
	EXPECT_FALSE(clipboard->GetKeepFrame());
	EXPECT_EQ(clipboard->GetClipboardWorld(), nullptr);
	selection->SetSelectionMode(0);
}

TEST_F(MapDocClipboardTest, ClipboardInstancesShareOneCopyOfANodeRemovedFromTheDocument)
{
	NewDocument();
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("part", target);
	CTestLocalInstance* inDocument = AddInstance("instance", target);

	CDravikClipboard* clipboard = GetDravikClipboard();
	clipboard->ClearClipboard();
	// The instance lives in the clipboard's file but shows a node of the document. That pointer
	// across files is what OnDocumentNodeRemoved has to replace when the node leaves.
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
	// The same pointer from both instances shows that one copy is shared, not one made for each.
	EXPECT_EQ(second->GetTargetNode(1), copy);
	EXPECT_EQ(copy->GetParent(), clipboard->GetClipboardWorld());
	ASSERT_EQ(copy->GetChildCount(), 1);
	EXPECT_STREQ(copy->GetChild(0)->GetName(), "part");
	// The two instances and the single shared copy; a copy for each instance would make 4.
	EXPECT_EQ(clipboard->GetClipboardWorld()->GetChildCount(), 3);

	// Clearing lets the instances go of their target before the world goes.
	const DmElementHandle_t copyHandle = copy->GetHandle();
	clipboard->ClearClipboard();
	EXPECT_FALSE(IsAlive(copyHandle));
}
