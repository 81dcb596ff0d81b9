// The document: events and their suppression, file names, batches, membership, removals kept by the history, local
// instance targets, notify list, visibility batches, procedural updates, histories, edit scopes, cordons.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <cctype>

// The document is built directly and never given a map, which leaves it without a world or a file.
// A null node handed to it is answered with false.
TEST_F(MapDocTest, ADocumentWithoutAMapPostsNothingAndReleasesEverything)
{
	{
		// The inner block ends the document's life before the last checks, so they also cover
		// whatever its destructor posts or leaves open.
		CMapDoc doc(nullptr, 3, 0);
		m_Journal.Attach(doc.GetToolEventDispatcher());
		EXPECT_EQ(doc.GetWorld(), nullptr);
		EXPECT_EQ(doc.GetFileId(), DMFILEID_INVALID);
		EXPECT_FALSE(doc.MarkProceduralObjectDirty(nullptr));
	}
	EXPECT_TRUE(m_Journal.m_Lines.empty());
	EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), 0);
}

// Loading posts one "loaded" and one "filename" event. A later rename posts only if the name
// differs by more than case.
TEST_F(MapDocTest, NewMapLoadsAnEmptyWorldAndNamesTheFile)
{
	CMapDoc* doc = NewDocument("Fresh.zmap");
	ASSERT_NE(doc->GetRootElement(), nullptr);
	ASSERT_NE(doc->GetWorld(), nullptr);
	EXPECT_EQ(doc->GetWorld()->GetStoredMapDoc(), doc);
	EXPECT_EQ(m_Journal.Only("loaded").size(), 1u);
	EXPECT_EQ(m_Journal.Only("filename").size(), 1u);
	m_Journal.m_Lines.clear();
	std::string upper = doc->GetFileName();
	// The cast to unsigned char is needed because toupper is undefined for negative values, which
	// a plain char can hold.
	for (char& c : upper)
		c = char(std::toupper(static_cast<unsigned char>(c)));
	doc->SetMapFileName(upper.c_str());
	EXPECT_TRUE(m_Journal.Only("filename").empty()) << "the same name in another case is no change";
	doc->SetMapFileName("other.zmap");
	EXPECT_EQ(m_Journal.Only("filename"), std::vector<std::string>({"filename other.zmap"}));
}

// Events raised under suppression are dropped, not held back: after the pop the journal shows the
// second node and nothing of the first.
TEST_F(MapDocTest, EventsAreSuppressedWhileTheDepthIsPositive)
{
	CMapDoc* doc = NewDocument();
	m_Journal.m_Lines.clear();
	CDocEventJournal global;
	// This journal is local while the global dispatcher outlives the test, so it has to be
	// detached again at the end.
	global.Attach(&GetGlobalToolEventDispatcher()->m_Dispatcher);
	doc->PushEventSuppression();
	AddNode("quiet");
	EXPECT_TRUE(m_Journal.m_Lines.empty());
	EXPECT_TRUE(global.m_Lines.empty());
	doc->PopEventSuppression();
	AddNode("loud");
	// The exact list matters: a late "added quiet" would show up here.
	EXPECT_EQ(m_Journal.m_Lines, std::vector<std::string>({"added loud", "assets"}));
	EXPECT_EQ(global.m_Lines, m_Journal.m_Lines) << "every document event is posted on the global dispatcher too";
	global.Detach(&GetGlobalToolEventDispatcher()->m_Dispatcher);
}

// While the load depth is above zero a node is still parented and numbered as usual; only the
// events are left out.
TEST_F(MapDocTest, AddingDuringALoadPostsNoEvents)
{
	CMapDoc* doc = NewDocument();
	m_Journal.m_Lines.clear();
	doc->SetWorldLoadDepth(1);
	CMapNode* node = AddNode("loaded");
	doc->SetWorldLoadDepth(0);
	EXPECT_TRUE(m_Journal.m_Lines.empty());
	EXPECT_EQ(node->GetParent(), doc->GetWorld());
	EXPECT_GE(node->GetNodeID(), 2) << "the world gave the node an id";
}

// Changes inside a batch collapse into one event when the batch ends, however many there were.
TEST_F(MapDocTest, ExtraBatchEndsClampTheDepthAndFlush)
{
	CMapDoc* doc = NewDocument();
	m_Journal.m_Lines.clear();
	doc->BeginInstanceTargetChangeBatch();
	doc->NotifyInstanceTargetChanged();
	doc->NotifyInstanceTargetChanged();
	EXPECT_TRUE(m_Journal.Only("targets").empty());
	doc->EndInstanceTargetChangeBatch();
	EXPECT_EQ(m_Journal.Only("targets").size(), 1u) << "one event for the batch";
	// The depth is already zero here. If this end took it below zero, later batches would be
	// counted wrongly. The total of 2 below is one event from the batch and one from the direct
	// notification.
	doc->EndInstanceTargetChangeBatch();
	doc->NotifyInstanceTargetChanged();
	EXPECT_EQ(m_Journal.Only("targets").size(), 2u) << "an extra end leaves no batch open";
}

// Calls the file callback by hand with a release, the way the document learns that its map has
// gone. The node is followed by handle, since a handle can be asked whether its element still
// exists.
TEST_F(MapDocTest, ReleasingTheMapUnloadsAndLeavesNoWorld)
{
	CMapDoc* doc = NewDocument();
	CMapNode* node = AddNode("kept");
	const DmElementHandle_t handle = node->GetHandle();
	m_Journal.m_Lines.clear();
	doc->OnMapFileLoaded(nullptr, MAP_FILE_RELEASED);
	EXPECT_EQ(doc->GetWorld(), nullptr);
	EXPECT_EQ(doc->GetRootElement(), nullptr);
	EXPECT_EQ(m_Journal.m_Lines, std::vector<std::string>({"unloaded"})) << "children leave without events";
	EXPECT_TRUE(IsAlive(handle)) << "the old world's children stay, attached";
}

TEST_F(MapDocTest, RemovalKeptByTheHistoryNeverDestroysTheNode)
{
	// Both answers of the history that mean "kept" (1 recorded now, 2 already recorded in this step) leave the node
	// alive: destroying it on 2 would leave the history holding a dead node.
	CMapDoc* doc = NewDocument();
	// Mode 1 binds the document's own history and turns recording on. Without it the removals
	// below would have nobody to keep the nodes.
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_NE(history, GetDefaultHistory());
	ASSERT_TRUE(history->IsRecording());

	CMapNode* first = AddNode("first");
	const DmElementHandle_t firstHandle = first->GetHandle();
	// Opens the step that the removal is recorded in.
	history->BeginNamedChange(nullptr, "remove first");
	doc->RemoveObject(first, MAPDOC_REMOVE_DEFAULT);
	EXPECT_TRUE(IsAlive(firstHandle)) << "answer 1";
	EXPECT_EQ(first->GetParent(), nullptr);

	CMapNode* second = AddNode("second");
	const DmElementHandle_t secondHandle = second->GetHandle();
	history->BeginNamedChange(nullptr, "remove second");
	// Recording the node by hand first gets answer 1 here, which forces the removal below to meet
	// answer 2.
	ASSERT_EQ(history->AddUndoElement(second), 1);
	doc->RemoveObject(second, MAPDOC_REMOVE_DEFAULT);
	EXPECT_TRUE(IsAlive(secondHandle)) << "answer 2";

	CMapNode* third = AddNode("third");
	const DmElementHandle_t thirdHandle = third->GetHandle();
	// These flags carry no request to record, so the history takes no hold of the node although it
	// is recording, and the removal destroys it.
	doc->RemoveObject(third, MAPDOC_REMOVE_EMPTY_PARENT);
	EXPECT_FALSE(IsAlive(thirdHandle)) << "without recording the node is destroyed";
}

namespace
{
// Every record of the history, oldest first, as (object, kind).
std::vector<std::pair<IUndoable*, int>> AllRecords(CHistory* history)
{
	std::vector<std::pair<IUndoable*, int>> records;
	for (int g = 0; g < history->GetGroupCount(); ++g)
	{
		for (int r = 0; r < history->GetGroup(g)->GetRecordCount(); ++r)
		{
			const CUndoRecord& record = history->GetGroup(g)->GetRecord(r);
			records.emplace_back(record.m_pObject, int(record.m_nKind));
		}
	}
	return records;
}
} // namespace

TEST_F(MapDocTest, ARecordedRemovalRecordsTheHiddenStatesOfItsMapFirst)
{
	// Undoing a removal must bring the map's hidden states back as they were when the node went.
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	// The hidden states of a world live in one undoable object of their own, so they are recorded
	// apart from the nodes.
	IUndoable* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(visibility, nullptr);

	for (const int flags : {MAPDOC_REMOVE_RECORD_UNDO, MAPDOC_REMOVE_EMPTY_PARENT})
	{
		CMapNode* node = AddNode("node");
		history->BeginNamedChange(nullptr, "remove");
		// Taken after the node was added and the step opened, so neither can count towards the
		// removal.
		const size_t before = AllRecords(history).size();
		doc->RemoveObject(node, flags);
		const std::vector<std::pair<IUndoable*, int>> all = AllRecords(history);
		const std::vector<std::pair<IUndoable*, int>> added(all.begin() + std::ptrdiff_t(before), all.end());
		// With the record flag, two records are expected and their order is checked: first the
		// changed hidden states, then the removed node. Without it there are none.
		const std::vector<std::pair<IUndoable*, int>> expected =
			flags & MAPDOC_REMOVE_RECORD_UNDO
			? std::vector<std::pair<IUndoable*, int>>(
				  {{visibility, UNDO_RECORD_MODIFIED}, {static_cast<IUndoable*>(node), UNDO_RECORD_REMOVED}})
			: std::vector<std::pair<IUndoable*, int>>();
		EXPECT_EQ(added, expected) << "flags " << flags;
	}
}

TEST_F(MapDocTest, HidingOrShowingNodesRecordsTheHiddenStatesOfTheirMapOnce)
{
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	CVisibilityMgr* manager = CVisibilityMgr::GetForWorld(doc->GetWorld());
	IUndoable* visibility = manager;
	ASSERT_NE(visibility, nullptr);
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(AddNode("a"));
	nodes.AddToTail(AddNode("b"));

	for (const bool shown : {false, true})
	{
		// Hiding and showing get a step each. The record is made once per step, so showing must
		// record the states again although hiding already did.
		history->BeginNamedChange(nullptr, shown ? "show" : "hide");
		const size_t before = AllRecords(history).size();
		doc->SetNodesHidden(nodes, VISIBILITY_HIDDEN, shown, false);
		const std::vector<std::pair<IUndoable*, int>> all = AllRecords(history);
		const std::vector<std::pair<IUndoable*, int>> added(all.begin() + std::ptrdiff_t(before), all.end());
		const std::vector<std::pair<IUndoable*, int>> expected = {{visibility, UNDO_RECORD_MODIFIED}};
		EXPECT_EQ(added, expected)
			<< (shown ? "show" : "hide") << ": one record of the map's hidden states for both nodes";
		// Looks at the second node, which shows that the flag reached the whole list and not just
		// its head. Masking ignores any other hidden flags.
		EXPECT_EQ(manager->GetHiddenFlags(nodes[1]) & VISIBILITY_HIDDEN, shown ? 0 : VISIBILITY_HIDDEN);
	}
}

// Detaching, posting and destroying are separate decisions. By default all three happen;
// KEEP_ELEMENT detaches and posts but leaves the node alive.
TEST_F(MapDocTest, RemovalFlagsDecideDetachingEventsAndDestruction)
{
	const struct
	{
		int m_nFlags;
		bool m_bAttached;
		bool m_bEvent;
		bool m_bAlive;
	} cases[] = {
		{MAPDOC_REMOVE_DEFAULT, false, true, false},
		{MAPDOC_REMOVE_KEEP_ATTACHED | MAPDOC_REMOVE_NO_EVENTS, true, false, true},
		{MAPDOC_REMOVE_KEEP_ELEMENT, false, true, true},
	};
	// The document is not activated, so no history is recording. Otherwise the default removal
	// would be kept by the history and the first row would find its node alive.
	CMapDoc* doc = NewDocument();
	for (const auto& c : cases)
	{
		CMapNode* node = AddNode("node");
		const DmElementHandle_t handle = node->GetHandle();
		m_Journal.m_Lines.clear();
		doc->RemoveObject(node, c.m_nFlags);
		EXPECT_EQ(IsAlive(handle), c.m_bAlive) << c.m_nFlags;
		// A destroyed node's pointer must not be read, so the parent is checked only when the
		// handle still resolves.
		if (IsAlive(handle))
		{
			EXPECT_EQ(node->GetParent() == doc->GetWorld(), c.m_bAttached) << c.m_nFlags;
		}
		EXPECT_EQ(m_Journal.Only("removed").size(), c.m_bEvent ? 1u : 0u) << c.m_nFlags;
	}
}

// A target lives as long as some instance shows it. Removing the first of two instances leaves it
// alone, and removing the second takes it along. Its child goes with it without an event of its
// own.
TEST_F(MapDocTest, RemovingALocalInstanceRemovesItsTargetAfterwards)
{
	CMapDoc* doc = NewDocument();
	CMapNode* target = AddNode("target");
	AddNode("part", target);
	CTestLocalInstance* a = AddInstance("a", target);
	CTestLocalInstance* b = AddInstance("b", target);
	const DmElementHandle_t targetHandle = target->GetHandle();
	m_Journal.m_Lines.clear();
	doc->RemoveObject(a, MAPDOC_REMOVE_DEFAULT);
	EXPECT_TRUE(IsAlive(targetHandle)) << "another instance still shows it";
	doc->RemoveObject(b, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(IsAlive(targetHandle));
	EXPECT_EQ(m_Journal.Only("removed"), std::vector<std::string>({"removed a", "removed target", "removed b"}))
		<< "the target's removal was queued behind the instance's unregistration and ran before its events";
}

// Clones one group twice: first with everything defaulted, then with hidden nodes included, a
// given parent and a path owner.
TEST_F(MapDocTest, ClonedNodesAreAddedWithFreshIdsAndRecordWhereTheyCameFrom)
{
	CMapDoc* doc = NewDocument();
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CMapNode* leg = AddNode("leg", group);
	CMapNode* hidden = AddNode("hidden", group);
	hidden->SetForceHidden(true);
	// The clone goes by the visible state of a node, so that state is brought up to date before
	// copying.
	doc->RefreshNodeStateRecursive(group);
	ASSERT_FALSE(hidden->IsVisible());

	CUtlVector<CMapNode*> inputs;
	inputs.AddToTail(group);
	inputs.AddToTail(nullptr);
	CUtlVector<CMapNode*> copies;
	m_Journal.m_Lines.clear();
	// With no parent given, the copy goes beside its input. The group has two children, but the
	// hidden one is skipped, and the whole copied subtree posts a single "added".
	CMapDoc::CloneObjects(doc, inputs, 0, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 1) << "null inputs are dropped";
	CMapNode* copy = copies[0];
	EXPECT_EQ(copy->GetParent(), doc->GetWorld()) << "the input's parent";
	EXPECT_NE(copy->GetNodeID(), group->GetNodeID());
	EXPECT_NE(copy->GetReferenceID(), group->GetReferenceID());
	EXPECT_EQ(copy->GetChildCount(), 1) << "hidden nodes stay behind without flag 0x02";
	EXPECT_EQ(m_Journal.Only("added").size(), 1u);

	// Emptied so that the count below covers the second call alone.
	copies.RemoveAll();
	// The group is copied into itself. The copy has the two original children and not itself as a
	// third. Passing the leg as path owner makes the copy remember the id of the node it came
	// from.
	CMapDoc::CloneObjects(doc, inputs, MAPDOC_CLONE_HIDDEN, group, leg, &copies);
	ASSERT_EQ(copies.Count(), 1);
	EXPECT_EQ(copies[0]->GetParent(), group);
	EXPECT_EQ(copies[0]->GetChildCount(), 2) << "flag 0x02 copies hidden nodes too";
	EXPECT_EQ(copies[0]->GetCopiedFromNodeID(), group->GetNodeID()) << "copied out of a path owner";
}

// A record is identified by node and type together. The four calls below make three records,
// because the second one repeats the first.
TEST_F(MapDocTest, NotifyRecordsAreQueuedOncePerTypeAndSurviveTheirNode)
{
	CMapDoc* doc = NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	// Adding nodes may already have queued records, so the test works with the difference.
	const int before = doc->GetNotifyListCount();
	doc->AddNodeToNotifyList(a, MAPNODE_NOTIFY_TRANSFORMED);
	doc->AddNodeToNotifyList(a, MAPNODE_NOTIFY_TRANSFORMED);
	doc->AddNodeToNotifyList(a, MAPNODE_NOTIFY_STRUCTURE);
	doc->AddNodeToNotifyList(b, MAPNODE_NOTIFY_TRANSFORMED);
	EXPECT_EQ(doc->GetNotifyListCount() - before, 3);

	// The node dies before the frame: its records lose it, the others still run.
	b->GetParent()->RemoveChild(b, false);
	g_pDataModel->DestroyElement(b->GetHandle());
	// The capture has to exist before the frame runs, because the message is logged while the list
	// is processed.
	testsupport::CLogCapture log;
	doc->FrameUpdate(1.0f, false, false);
	// The list is drained completely, the record of the dead node included.
	EXPECT_EQ(doc->GetNotifyListCount(), 0);
	EXPECT_TRUE(log.Has("ProcessNotifyList: encountered a deleted object. Tell a programmer.")) << log.All();
}

// Node a is queued as hidden and then as visible, so only its last state is reported, yet it keeps
// its first place ahead of b.
TEST_F(MapDocTest, AVisibilityBatchReportsEachNodeOnceInItsFinalState)
{
	CMapDoc* doc = NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	m_Journal.m_Lines.clear();
	doc->BeginVisibilityChangeBatch();
	doc->QueueVisibilityChange(a, false);
	doc->QueueVisibilityChange(b, false);
	doc->QueueVisibilityChange(a, true);
	EXPECT_TRUE(m_Journal.Only("visibility").empty());
	doc->EndVisibilityChangeBatch();
	EXPECT_EQ(m_Journal.Only("visibility"), std::vector<std::string>({"visibility +a -b"}));
	doc->QueueVisibilityChange(b, true);
	EXPECT_EQ(m_Journal.Only("visibility").back(), "visibility +b") << "outside a batch a change flushes at once";
}

// A node that leaves the document while its change waits in a batch is not handed to the listeners: with flag 0 it
// is destroyed, and the event would carry a dead node.
TEST_F(MapDocTest, ANodeRemovedInsideAVisibilityBatchIsLeftOutOfTheEvent)
{
	struct RemovalCase_t
	{
		bool m_bVisible;
		const char* m_pszExpected;
	};
	// Runs once for hiding and once for showing, since the batch must drop the removed node from
	// either side.
	for (const RemovalCase_t& c : {RemovalCase_t{false, "visibility -a"}, RemovalCase_t{true, "visibility +a"}})
	{
		CMapDoc* doc = NewDocument(c.m_bVisible ? "shown.zmap" : "hidden.zmap");
		CMapNode* a = AddNode("a");
		CMapNode* b = AddNode("b");
		m_Journal.m_Lines.clear();
		doc->BeginVisibilityChangeBatch();
		doc->QueueVisibilityChange(a, c.m_bVisible);
		doc->QueueVisibilityChange(b, c.m_bVisible);
		// The removal falls between queueing and the end of the batch, the only time when a
		// pending change can outlive its node.
		doc->RemoveObject(b, 0);
		doc->EndVisibilityChangeBatch();
		EXPECT_EQ(m_Journal.Only("visibility"), std::vector<std::string>({c.m_pszExpected})) << c.m_bVisible;
	}
}

// Hiding a parent takes its children out of sight and out of scope at once, and one event lists
// them, parent first.
TEST_F(MapDocTest, AStateRefreshHidesAForceHiddenNodeAndItsChildren)
{
	CMapDoc* doc = NewDocument();
	CMapNode* parent = AddNode("parent");
	CMapNode* child = AddNode("child", parent);
	m_Journal.m_Lines.clear();
	parent->SetForceHidden(true);
	EXPECT_FALSE(parent->IsVisible());
	EXPECT_FALSE(child->IsVisible());
	EXPECT_FALSE(child->IsInScope());
	EXPECT_EQ(m_Journal.Only("visibility"), std::vector<std::string>({"visibility -parent -child"}));

	// Queued twice before the frame, refreshed once.
	m_Journal.m_Lines.clear();
	// Written to the field directly because the setter would refresh at once. This way only the
	// queued refresh can bring the nodes back.
	parent->m_bForceHidden = false;
	doc->QueueNodeStateRefresh(parent);
	doc->QueueNodeStateRefresh(parent);
	// Queueing does not merge repeats; they are dropped when the frame works through the queue, so
	// the event below names each node once.
	EXPECT_EQ(doc->GetStateRefreshQueueCount(), 2);
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(doc->GetStateRefreshQueueCount(), 0);
	EXPECT_TRUE(child->IsVisible());
	EXPECT_EQ(m_Journal.Only("visibility"), std::vector<std::string>({"visibility +parent +child"}));
}

// Checks both the content and the order of the refresh queue after most of its nodes have left the
// document.
TEST_F(MapDocTest, StateRefreshesOfNodesThatLeftTheDocumentAreDroppedAndTheRestKeepTheirFirstPlace)
{
	CMapDoc* doc = NewDocument();
	std::vector<CMapNode*> nodes;
	for (int i = 0; i < 40; ++i)
	{
		nodes.push_back(AddNode(("n" + std::to_string(i)).c_str()));
		// Each node starts out hidden, so that its refresh later shows up in the event as a
		// change.
		nodes.back()->SetForceHidden(true);
		ASSERT_FALSE(nodes.back()->IsVisible());
	}
	// Every node queued twice, the second time in reverse: each is refreshed once, in the place it was first queued.
	for (CMapNode* node : nodes)
	{
		node->m_bForceHidden = false;
		doc->QueueNodeStateRefresh(node);
	}
	// If the later entry decided the place, the event would list the nodes backwards.
	for (size_t i = nodes.size(); i-- > 0;)
		doc->QueueNodeStateRefresh(nodes[i]);
	EXPECT_EQ(doc->GetStateRefreshQueueCount(), 80);
	std::string expected = "visibility";
	for (int i = 0; i < 40; ++i)
	{
		// Keeps n3, n7 and so on up to n39, ten nodes in all. The other thirty leave with both
		// entries each, which takes the queue from 80 to 20.
		if (i % 4 == 3)
			expected += " +n" + std::to_string(i);
		else
			doc->RemoveObject(nodes[size_t(i)], MAPDOC_REMOVE_KEEP_ELEMENT);
	}
	EXPECT_EQ(doc->GetStateRefreshQueueCount(), 20) << "a node leaving the document leaves every entry it had";
	// Back in the document and queued again, a node takes the last place, not one it had before it left.
	CMapNode* back = nodes[1];
	doc->AddObject(back, nullptr);
	// Hidden anew and then released through the field, so that the queued refresh has a change to
	// report. The expected event ends with "+n39 +n1".
	back->SetForceHidden(true);
	ASSERT_FALSE(back->IsVisible());
	back->m_bForceHidden = false;
	doc->QueueNodeStateRefresh(back);
	expected += " +n1";
	m_Journal.m_Lines.clear();
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(doc->GetStateRefreshQueueCount(), 0);
	EXPECT_EQ(m_Journal.Only("visibility"), std::vector<std::string>({expected}));
}

// Until a document is activated the default history is the active one, and it does not record.
// Activation swaps in the history of the root element and tells that history which document it
// serves.
TEST_F(MapDocTest, ActivatingBindsTheRootElementsPrimaryHistory)
{
	CMapDoc* doc = NewDocument();
	EXPECT_EQ(GetActiveHistory(), GetDefaultHistory());
	EXPECT_FALSE(GetActiveHistory()->IsRecording());
	m_Journal.m_Lines.clear();
	doc->Activate(0);
	CHistory* active = GetActiveHistory();
	EXPECT_EQ(active, doc->GetRootElement()->GetPrimaryHistory());
	EXPECT_FALSE(active->IsRecording()) << "mode 0 switches recording off";
	EXPECT_EQ(active->GetUndoDoc(), doc);
	EXPECT_EQ(m_Journal.Only("root"), std::vector<std::string>({"root"}));

	// A node changed while nothing records only marks its document modified.
	CMapNode* node = AddNode("node");
	// Adding the node may have marked the document already, so the mark is cleared to show that
	// MarkModified sets it.
	doc->ClearModified();
	active->MarkModified(node, 0);
	EXPECT_EQ(active->GetGroupCount(), 0);
	EXPECT_TRUE(doc->IsModified());
}

// The second argument decides whether descendants are recorded too: with 1 the parent and its
// child make two records, with 0 only the parent is recorded.
TEST_F(MapDocTest, HistoryRecordsNodesWithTheirChildrenOnlyInTheirOwnMap)
{
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	CMapNode* parent = AddNode("parent");
	AddNode("child", parent);
	history->BeginNamedChange(nullptr, "step");
	history->MarkModified(parent, 1);
	ASSERT_EQ(history->GetGroupCount(), 1);
	EXPECT_EQ(history->GetGroup(0)->GetRecordCount(), 2) << "the node and its child";
	history->BeginNamedChange(nullptr, "step 2");
	history->MarkModified(parent, 0);
	EXPECT_EQ(history->GetGroup(1)->GetRecordCount(), 1);
	// Creation is recorded even though the same step already holds a change of the parent: one
	// change and two creations make three.
	history->MarkCreated(parent, 1);
	EXPECT_EQ(history->GetGroup(1)->GetRecordCount(), 3) << "creation of the node and its descendant";

	// A node of another map is no business of this history.
	CMapDoc other(nullptr, 3, 0);
	ASSERT_TRUE(other.NewMap(MapPath("other.zmap").c_str()));
	// Created under the other document's file id, which makes it a node of that map.
	CMapNode* foreign = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTestNode", "foreign", other.GetFileId()));
	other.AddObject(foreign, nullptr);
	// Cleared after adding, so a mark found below could only come from the history.
	other.ClearModified();
	history->MarkModified(foreign, 0);
	EXPECT_EQ(history->GetGroup(1)->GetRecordCount(), 3);
	EXPECT_FALSE(other.IsModified());
}

// Nodes destroyed while the history is paused must not stay in its records as dead pointers. The
// records are emptied in place, so the indices of the others do not shift.
TEST_F(MapDocTest, HistoryDropsTheRecordsOfNodesDestroyedWhileItDidNotRecord)
{
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	CMapNode* created = AddNode("created");
	CMapNode* changed = AddNode("changed");
	CMapNode* parent = AddNode("parent");
	CMapNode* child = AddNode("child", parent);
	CMapNode* kept = AddNode("kept");
	history->BeginNamedChange(nullptr, "step");
	// The order of these calls fixes the indices used below: created 0, changed 1, child 2, kept
	// 3.
	history->MarkCreated(created, 0);
	history->MarkModified(changed, 0);
	history->MarkModified(child, 0);
	history->MarkModified(kept, 0);
	ASSERT_EQ(history->GetGroupCount(), 1);
	const CUndoGroup* group = history->GetGroup(0);
	ASSERT_EQ(group->GetRecordCount(), 4);
	EXPECT_EQ(group->GetRecord(2).m_pParent, static_cast<IUndoable*>(parent)) << "a change records the undo parent";
	auto* changedCopy = dynamic_cast<CMapNode*>(group->GetRecord(1).m_pCopy);
	ASSERT_NE(changedCopy, nullptr);
	// The saved state is an element of its own. Its handle is kept so the test can later ask
	// whether it was freed.
	const DmElementHandle_t copyHandle = changedCopy->GetHandle();

	// Taken out and destroyed while the history is paused: nothing records the removal, so nothing owns the nodes.
	history->SetPauseFlag(1);
	doc->GetWorld()->RemoveChild(created, false);
	g_pDataModel->DestroyElement(created->GetHandle());
	g_pDataModel->DestroyElement(changed->GetHandle());
	// Destroying the parent takes the child with it, so record 2 loses both its object and its
	// parent.
	g_pDataModel->DestroyElement(parent->GetHandle());
	history->SetPauseFlag(0);

	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(group->GetRecord(i).m_pObject, nullptr) << "record " << i;
		EXPECT_EQ(group->GetRecord(i).m_pParent, nullptr) << "record " << i;
		EXPECT_EQ(group->GetRecord(i).m_pCopy, nullptr) << "record " << i;
	}
	EXPECT_EQ(g_pDataModel->GetElement(copyHandle), nullptr) << "the dropped change freed the state it kept";
	EXPECT_EQ(group->GetRecord(3).m_pObject, static_cast<IUndoable*>(kept)) << "a live node keeps its record";
	EXPECT_NE(group->GetRecord(3).m_pCopy, nullptr);

	// Letting the step go touches only what is still alive.
	history->SetEnabled(false);
	EXPECT_EQ(history->GetGroupCount(), 0);
	EXPECT_EQ(doc->GetWorld()->FindNodeByName("kept"), kept);
}

// Scopes nest like the nodes that own them: the inner instance is a child of the outer one, so the
// inner scope cannot be entered without the outer.
TEST_F(MapDocTest, EditScopesStackResolveAndNotify)
{
	CMapDoc* doc = NewDocument();
	std::vector<std::string> journal;
	CMapNode* target = AddNode("target");
	CTestLocalInstance* outer = AddInstance("outer", target);
	CMapNode* inner = AddNode("inner", outer, "CTestLocalInstance");
	CTestScope outerScope(outer, "outer", &journal);
	CTestScope innerScope(inner, "inner", &journal);
	outer->m_pScope = &outerScope;
	static_cast<CTestLocalInstance*>(inner)->m_pScope = &innerScope;
	m_Journal.m_Lines.clear();

	// Asking for the inner scope alone yields the whole chain.
	CUtlVector<IMapEditScope*> request;
	request.AddToTail(&innerScope);
	doc->GetEditScopeStack().SetScopes(request);
	ASSERT_EQ(doc->GetEditScopeStack().Count(), 2);
	EXPECT_EQ(doc->GetEditScopeStack().Get(0), &outerScope);
	// New nodes go into the node of the innermost scope.
	EXPECT_EQ(doc->GetDefaultParent(), inner);
	// Both scopes are activated before either is told of the change, outer first each time. The
	// document's own events name only the innermost scope.
	EXPECT_EQ(journal, std::vector<std::string>({"outer:activate", "inner:activate", "outer:changed", "inner:changed"}));
	EXPECT_EQ(m_Journal.Only("scope"), std::vector<std::string>({"scope inner"}));
	EXPECT_EQ(m_Journal.Only("instance"), std::vector<std::string>({"instance inner"}));

	journal.clear();
	doc->GetEditScopeStack().Push(&innerScope);
	EXPECT_TRUE(journal.empty()) << "a scope already on the stack changes nothing";

	// Leaving the inner scope sends nothing to the outer one, which stays active throughout.
	doc->GetEditScopeStack().Pop();
	EXPECT_EQ(doc->GetEditScopeStack().Top(), &outerScope);
	EXPECT_EQ(journal, std::vector<std::string>({"inner:deactivate", "inner:changed"}));

	// A scope outside the document's world resolves to nothing: everything entered is left.
	CMapNode* stray = MakeNode("CTestLocalInstance", "stray");
	CTestScope strayScope(stray, "stray", &journal);
	static_cast<CTestLocalInstance*>(stray)->m_pScope = &strayScope;
	journal.clear();
	request.RemoveAll();
	request.AddToTail(&strayScope);
	doc->GetEditScopeStack().SetScopes(request);
	EXPECT_TRUE(doc->GetEditScopeStack().IsEmpty());
	EXPECT_EQ(journal, std::vector<std::string>({"outer:deactivate", "outer:changed"}));
	// No world owns the stray node, so the test has to destroy it.
	g_pDataModel->DestroyElement(stray->GetHandle());
}

// The stack can be saved and restored like any other undoable object, so an undo step can bring
// back the scopes that were open.
TEST_F(MapDocTest, ASavedScopeStackComesBackThroughTheWorldWithItsNotifications)
{
	CMapDoc* doc = NewDocument();
	std::vector<std::string> journal;
	CMapNode* target = AddNode("target");
	CTestLocalInstance* outer = AddInstance("outer", target);
	CMapNode* inner = AddNode("inner", outer, "CTestLocalInstance");
	CTestScope outerScope(outer, "outer", &journal);
	CTestScope innerScope(inner, "inner", &journal);
	outer->m_pScope = &outerScope;
	static_cast<CTestLocalInstance*>(inner)->m_pScope = &innerScope;
	CEditScopeStack& stack = doc->GetEditScopeStack();
	stack.Push(&outerScope);
	stack.Push(&innerScope);
	ASSERT_EQ(stack.Count(), 2);
	EXPECT_EQ(stack.GetInstancePathTail(), inner);

	// The saved state holds the list and the instance path, not the document.
	IUndoable* saved = stack.CreateUndoCopy();
	ASSERT_NE(saved, nullptr);
	auto* savedStack = dynamic_cast<CEditScopeStack*>(saved);
	ASSERT_NE(savedStack, nullptr);
	ASSERT_EQ(savedStack->Count(), 2);
	EXPECT_EQ(savedStack->Top(), &innerScope);
	EXPECT_EQ(savedStack->GetInstancePathTail(), inner);

	// Changes the live stack only; the saved one goes on holding both scopes.
	stack.Pop();
	EXPECT_EQ(stack.Top(), &outerScope);
	EXPECT_EQ(stack.GetInstancePathTail(), outer);

	// Restoring enters the inner scope again, with the same notices and events as entering it directly.
	journal.clear();
	m_Journal.m_Lines.clear();
	// The outer scope is in both the live and the saved list and is left alone, so only the inner
	// one is notified.
	stack.RestoreFromUndoCopy(saved);
	ASSERT_EQ(stack.Count(), 2);
	EXPECT_EQ(stack.Top(), &innerScope);
	EXPECT_EQ(stack.GetInstancePathTail(), inner);
	EXPECT_EQ(journal, std::vector<std::string>({"inner:activate", "inner:changed"}));
	EXPECT_EQ(m_Journal.Only("scope"), std::vector<std::string>({"scope inner"}));
	EXPECT_EQ(m_Journal.Only("instance"), std::vector<std::string>({"instance inner"}));
	EXPECT_EQ(savedStack->Count(), 2) << "restoring leaves the saved state as it was";
	// The test owns the saved copy. It is destroyed last, after the count above has read it, and
	// savedStack must not be used beyond this point.
	saved->DestroyUndoable(false);

	// Popping an empty stack does nothing.
	stack.Clear();
	journal.clear();
	m_Journal.m_Lines.clear();
	stack.Pop();
	EXPECT_TRUE(stack.IsEmpty());
	EXPECT_TRUE(journal.empty());
	EXPECT_TRUE(m_Journal.Only("scope").empty());
}

// While cordoning is on, a node counts as inside if a visible cordon contains it, and groups pass
// regardless.
TEST_F(MapDocTest, CordonsListOnceAndDecideWhatIsInside)
{
	// A cordon that holds exactly one chosen node, so the test needs no geometry.
	struct CBox : IMapCordon
	{
		const CMapNode* m_pInside = nullptr;
		bool ContainsNode(const CMapNode* node) const override { return node == m_pInside; }
	};
	CMapDoc* doc = NewDocument();
	CMapNode* cordon = AddNode("cordon");
	CMapNode* inside = AddNode("inside");
	CMapNode* outside = AddNode("outside");
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CBox box;
	box.m_pInside = inside;
	CCordonMgr& cordons = doc->GetCordonMgr();
	m_Journal.m_Lines.clear();
	cordons.AddCordon(cordon, &box);
	// Adding the same cordon again leaves one entry in the list but posts the event a second time.
	cordons.AddCordon(cordon, &box);
	EXPECT_EQ(cordons.GetCordonCount(), 1);
	EXPECT_EQ(m_Journal.Only("cordon"), std::vector<std::string>({"cordon cordon 0", "cordon cordon 0"}));

	EXPECT_TRUE(cordons.IsInsideCordons(outside)) << "cordoning is off";
	doc->GetRootElement()->m_bIsCordoning = true;
	EXPECT_TRUE(cordons.IsInsideCordons(inside));
	EXPECT_FALSE(cordons.IsInsideCordons(outside));
	EXPECT_TRUE(cordons.IsInsideCordons(group)) << "groups always pass";
	cordon->SetVisible(false);
	EXPECT_FALSE(cordons.IsInsideCordons(inside)) << "a hidden cordon holds nothing";

	CMapNode* loose = MakeNode("CMapTestNode", "loose");
	m_Journal.m_Lines.clear();
	cordons.AddCordon(loose, &box);
	EXPECT_TRUE(m_Journal.Only("cordon").empty()) << "a node outside a world lists silently";
	// The node was not listed as a cordon, yet the removal posts its event, with 1 as the mark of
	// a removal where adding has 0.
	cordons.RemoveCordon(outside);
	EXPECT_EQ(m_Journal.Only("cordon"), std::vector<std::string>({"cordon outside 1"}));
	// Taken off the list before its element is destroyed, so the manager is not left with a dead
	// node.
	cordons.RemoveCordon(loose);
	g_pDataModel->DestroyElement(loose->GetHandle());
}

// A visible instance is replaced by a group with a copy of the target's content, and a hidden one
// is just removed. With no instance left, the target goes as well.
TEST_F(MapDocTest, BakingCollapsesVisibleInstancesAndRemovesHiddenOnes)
{
	CMapDoc* doc = NewDocument();
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("part", target);
	CTestLocalInstance* shown = AddInstance("shown", target);
	CTestLocalInstance* hidden = AddInstance("hidden", target);
	hidden->SetForceHidden(true);
	ASSERT_FALSE(hidden->IsVisible());
	const DmElementHandle_t shownHandle = shown->GetHandle();

	// A type that matches no instances has to leave the map as it is, which gives the real bake
	// below an unchanged start.
	doc->BakeInstances(3, 0);
	EXPECT_TRUE(IsAlive(shownHandle)) << "type 3 collects nothing";

	doc->BakeInstances(0, 0);
	EXPECT_FALSE(IsAlive(shownHandle));
	CMapWorld* world = doc->GetWorld();
	EXPECT_EQ(world->FindNodeByName("hidden"), nullptr);
	EXPECT_EQ(world->FindNodeByName("target"), nullptr);
	CUtlVector<CMapNode*> groups;
	// The target was itself a CMapGroup, so a count of one also confirms that it is gone.
	CMapDoc::CollectNodesOfClass(world, "CMapGroup", MAPNODE_FILTER_KIND_OF_CLASS, &groups);
	ASSERT_EQ(groups.Count(), 1) << "only the visible instance became a group";
	EXPECT_EQ(groups[0]->GetChildCount(), 1);
	// The new group remembers the id of the instance it came from.
	EXPECT_GE(groups[0]->GetCollapsedInstanceNodeID(), 0);
}
