// Path nodes and paths: creation as the map conversion does it, tangents and tangent types, the notifications that
// move the path origin, node lookup with loops, class metadata, attributes, descriptions and persistence.
#include "pathtestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/vmatrix.h>
#include <toolattributes/basetoolattr.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Adds just the event counter; the document and the path-making helpers come from PathDocTest.
class PathNodeTest : public PathDocTest
{
protected:
	// Its address goes to the description listener as a void pointer. As a member it outlives the
	// test body, so the listener, which the test does not remove, is not left pointing at a dead
	// local.
	int m_nPathDescribed = 0;
};

// Linear search by exact, case-sensitive name that returns the first match, or null when the node
// has no such attribute. The list holds plain pointers, so the result stays valid after the list
// is gone.
IBaseToolAttr* PathAttributeNamed(CMapNode* node, const char* name)
{
	CUtlVector<IBaseToolAttr*> attributes;
	node->GetAttributeTable(&attributes);
	for (IBaseToolAttr* attribute : attributes)
	{
		if (std::strcmp(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}

// Helpers hidden, so that only selection and class metadata make a path answer hit tests.
class PathHitTest : public PathDocTest
{
protected:
	// The option is shared by the whole process, so its value is kept here for TearDown. The base
	// set-up runs first, so the kept value is the one in force after it.
	void SetUp() override
	{
		PathDocTest::SetUp();
		m_bPathShowHelpers = GetEditorOptions().m_bShowHelpers;
		GetEditorOptions().m_bShowHelpers = false;
	}
	// Undoes SetUp in reverse order: the option goes back before the base fixture tears down.
	// Without this, tests run later in the same process would see the helpers hidden.
	void TearDown() override
	{
		GetEditorOptions().m_bShowHelpers = m_bPathShowHelpers;
		PathDocTest::TearDown();
	}
	bool m_bPathShowHelpers = true;
};

// The nodes that asked the helper factory for the tangent handles; the factory makes none, so the nodes stay as
// they are. Registered once per process (registrations are kept).
std::vector<const CMapNode*> g_PathTangentHandleAsks;
// Call it before the step to be watched. The first call registers the factory; each call empties
// the list, so asks from earlier tests do not count. The list's pointers are only compared, so
// entries may outlive their nodes.
void WatchPathTangentHandleAsks()
{
	static const bool s_bRegistered = [] {
		// The registration outlasts the test that made it, so the callback captures nothing and
		// writes to the list at namespace scope.
		CMapNodeFactory::RegisterHelperFactory(
			"pathTangents",
			[](const CGameDataHelper*, CMapNode* node) -> CBaseHelper* {
				g_PathTangentHandleAsks.push_back(node);
				return nullptr;
			},
			2, 0);
		return true;
	}();
	(void)s_bRegistered;
	g_PathTangentHandleAsks.clear();
}

// A name that is not in the table records a test failure and gives false instead of crashing. The
// check has to be an EXPECT, since the ASSERT macros cannot be used in a function that returns a
// value. The answer belongs to the given node: the same attribute may hide on one node and show on
// another.
bool PathAttributeHidden(CMapNode* node, const char* name)
{
	IBaseToolAttr* attribute = PathAttributeNamed(node, name);
	EXPECT_NE(attribute, nullptr) << name;
	return attribute && attribute->IsHiddenByDefault(node->GetToolAttrTableInstance());
}
} // namespace

TEST_F(PathNodeTest, MadeAsTheConverterMakesThemTheNodesAreChildrenInKeyOrder)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(10, 0, 0), Vector(20, 0, 0), Vector(30, 5, 0)});
	ASSERT_NE(path, nullptr);
	EXPECT_STREQ(path->GetMapClassName(), "CMapPath");
	EXPECT_TRUE(path->IsPath());
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_LINEAR);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	ASSERT_EQ(nodes.size(), 3u);
	EXPECT_EQ(nodes[0]->GetOrigin(), Vector(10, 0, 0));
	EXPECT_EQ(nodes[2]->GetOrigin(), Vector(30, 5, 0));
	EXPECT_TRUE(nodes[1]->IsPathNode());
	EXPECT_STREQ(nodes[1]->GetClassName(), "path_node_generic");
	// Indices count from 0 among the path nodes, and -1 stands for no node.
	EXPECT_EQ(path->GetPathNodeIndex(nodes[2]), 2);
	EXPECT_EQ(path->GetPathNodeIndex(nullptr), -1);
	// Making the path leaves it queued. Tests that check for a later notification must first run
	// UpdateFrameUpdateNodes, or this leftover would hide a missing one.
	EXPECT_TRUE(path->IsFrameUpdateQueued());

	// Other children are no path nodes and do not count.
	AddNode("other", path);
	EXPECT_EQ(PathNodesOf(path).size(), 3u);
	EXPECT_FALSE(path->AcceptsChild(nodes[0]));
}

TEST_F(PathNodeTest, CreationNeedsTheTypeTheDataModelMakes)
{
	CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "n", "maker.cpp", 12);
	ASSERT_NE(node, nullptr);
	EXPECT_STREQ(node->GetMapClassName(), "CMapPathNode");
	// The node is on no path yet, so the tangents and the order key checked below are the bare
	// defaults.
	EXPECT_EQ(node->GetParentPath(), nullptr);
	EXPECT_EQ(node->GetInTangentType(), BEZIER_PATH_TANGENT_LINEAR);
	EXPECT_EQ(node->GetOutTangent(), Vector(0, 0, 0));
	EXPECT_TRUE(node->GetOrderKey().IsEmpty());
	EXPECT_EQ(node->GetDefaultDisplaySize(), 64.0f);
	// The lookup by name ignores case and also accepts a base class, as the node's own class is
	// CMapPathNode.
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmapentityionode"));
	EXPECT_FALSE(node->IsKindOfMapClass("CMapPath"));

	CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), nullptr, "maker.cpp", 13);
	ASSERT_NE(path, nullptr);
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_SPLINE);
	EXPECT_FALSE(path->IsClosedLoop());
	EXPECT_EQ(path->GetParticleSnapshotSpacing(), 16.0f);
	EXPECT_STREQ(CMapPath::GetClassInfo().GetDisplayName(), "Path");
	// Fatal on a mismatch, because the next line reads entry 0.
	ASSERT_EQ(CMapPath::GetClassInfo().GetNodeKindCount(), 1);
	EXPECT_EQ(CMapPath::GetClassInfo().GetNodeKind(0), 10);
	EXPECT_STREQ(CMapPathNode::GetClassInfo().GetDisplayName(), "Path Node");
}

// The rows run in order on one node, so each expected state includes what the rows before it left
// behind. Reordering or inserting a row changes the expectations of those that follow.
TEST_F(PathNodeTest, SetTangentStoresByTypeAndMirrors)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER, {Vector(0, 0, 0)});
	CMapPathNode* node = PathNodesOf(path)[0];
	struct Case_t
	{
		// Side 0 is the in tangent and side 1 the out tangent.
		int32 side, type;
		Vector given;
		// With mirror set, the other side gets the negated vector and the same type.
		bool mirror;
		Vector in, out;
		// Plain numbers as the rows pair them: 0 Linear, 1 Spline, 2 Unweighted, 3 Weighted.
		int32 inType, outType;
	};
	const Case_t cases[] = {
		// Linear and Spline store nothing, whatever vector is given.
		{0, BEZIER_PATH_TANGENT_LINEAR, Vector(3, 4, 0), false, Vector(0, 0, 0), Vector(0, 0, 0), 0, 0},
		{1, BEZIER_PATH_TANGENT_SPLINE, Vector(3, 4, 0), false, Vector(0, 0, 0), Vector(0, 0, 0), 0, 1},
		// Unweighted stores the direction, Weighted the vector.
		{0, BEZIER_PATH_TANGENT_UNWEIGHTED, Vector(3, 4, 0), false, Vector(0.6f, 0.8f, 0), Vector(0, 0, 0), 2, 1},
		{1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(3, 4, 0), true, Vector(-3, -4, 0), Vector(3, 4, 0), 3, 3},
		// Sides other than 0 and 1 change nothing.
		{2, BEZIER_PATH_TANGENT_LINEAR, Vector(1, 1, 1), true, Vector(-3, -4, 0), Vector(3, 4, 0), 3, 3},
	};
	for (const Case_t& c : cases)
	{
		// Traced: (3, 4, 0) has length 5, so Unweighted stores (0.6, 0.8, 0) on the in side and
		// leaves the out type at 1. The mirrored Weighted row then overwrites both sides, taking
		// the in type from 2 to 3. The last row has side 2, so both sides keep those values even
		// with mirror set.
		node->SetTangent(c.side, c.type, c.given, c.mirror);
		EXPECT_EQ(node->GetInTangent(), c.in) << "side " << c.side << " type " << c.type;
		EXPECT_EQ(node->GetOutTangent(), c.out) << "side " << c.side << " type " << c.type;
		EXPECT_EQ(node->GetInTangentType(), c.inType);
		EXPECT_EQ(node->GetOutTangentType(), c.outType);
	}
}

TEST_F(PathNodeTest, ATangentTypeChangeKeepsTheCurrentTangent)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER,
		{Vector(0, 0, 0), Vector(30, 0, 0)});
	CMapPathNode* first = PathNodesOf(path)[0];
	// Spline keeps no vector of its own, so the type changes below can only get a tangent by
	// evaluating it from the neighbours.
	first->SetTangent(1, BEZIER_PATH_TANGENT_SPLINE, Vector(0, 0, 0), false);
	// The effective spline tangent runs a third of the way to the next node.
	ASSERT_EQ(first->EvaluateTangent(1), Vector(10, 0, 0));
	// The setter stores the evaluated tangent, (30 - 0) / 3 = 10 along x, before the new type
	// takes over.
	first->SetOutTangentType(BEZIER_PATH_TANGENT_WEIGHTED);
	EXPECT_EQ(first->GetOutTangent(), Vector(10, 0, 0));
	// Only the direction survives: (10, 0, 0) becomes (1, 0, 0) and the length is lost.
	first->SetOutTangentType(BEZIER_PATH_TANGENT_UNWEIGHTED);
	EXPECT_EQ(first->GetOutTangent(), Vector(1, 0, 0));
	// Linear clears the stored vector, so switching back later cannot bring the old tangent back.
	first->SetOutTangentType(BEZIER_PATH_TANGENT_LINEAR);
	EXPECT_EQ(first->GetOutTangent(), Vector(0, 0, 0));
	EXPECT_EQ(first->GetOutTangentType(), BEZIER_PATH_TANGENT_LINEAR);
}

TEST_F(PathNodeTest, NodeChangesMoveThePathOriginToTheFirstNode)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(1, 2, 3), Vector(10, 0, 0)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	// Clears the update queued by creation, so that each check below sees only the change made
	// just before it.
	m_pDoc->UpdateFrameUpdateNodes();
	ASSERT_FALSE(path->IsFrameUpdateQueued());

	// An equal origin does not notify the path.
	nodes[0]->SetOrigin(Vector(1, 2, 3));
	EXPECT_FALSE(path->IsFrameUpdateQueued());

	// The node notifies its path, which takes over the origin of its first node.
	nodes[0]->SetOrigin(Vector(5, 5, 5));
	EXPECT_EQ(path->GetOrigin(), Vector(5, 5, 5));
	EXPECT_EQ(nodes[1]->GetOrigin(), Vector(10, 0, 0)) << "the plain setter moves no children";
	EXPECT_TRUE(path->IsFrameUpdateQueued());

	// A change of a later node invalidates without moving the origin; one frame update clears the queue.
	m_pDoc->UpdateFrameUpdateNodes();
	// A key value change on a node reaches the path as well, not only a move.
	nodes[1]->SetKeyValue("node_name", "end");
	EXPECT_TRUE(path->IsFrameUpdateQueued());
	EXPECT_EQ(path->GetOrigin(), Vector(5, 5, 5));
	m_pDoc->UpdateFrameUpdateNodes();
	EXPECT_FALSE(path->IsFrameUpdateQueued());
}

TEST_F(PathNodeTest, FrameUpdateSendsOneDescriptionEvent)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	// Run before the listener is added, so the event for the creation itself is not counted.
	m_pDoc->UpdateFrameUpdateNodes();
	// The listener has no captures and gets its counter through the context pointer; the cast back
	// needs the pointer passed here to be an int pointer.
	m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeDescriptionChanged_t>(
		[](void* count, const EventMapNodeDescriptionChanged_t*) { ++*static_cast<int*>(count); }, &m_nPathDescribed);
	AddConvertedPathNode(path, 1, Vector(0, 10, 0));
	AddConvertedPathNode(path, 2, Vector(0, 20, 0));
	EXPECT_EQ(m_nPathDescribed, 0) << "deferred to the frame update";
	m_pDoc->UpdateFrameUpdateNodes();
	EXPECT_EQ(m_nPathDescribed, 1) << "once however many changes";
}

TEST_F(PathNodeTest, NeighboursWrapOnlyOnALoopTheClassSupports)
{
	struct Case_t
	{
		const char* className;
		bool closed;
		bool wraps;
		bool supported; // "closedLoop" shows
	};
	// Wrapping takes both the closed flag and a class that supports loops. A closed path_plain, or
	// a closed path without a class, still ends at its last node.
	const Case_t cases[] = {
		{"path_loop", true, true, true},
		{"path_loop", false, false, true},
		{"path_plain", true, false, false},
		{nullptr, true, false, false},
	};
	for (const Case_t& c : cases)
	{
		// A fresh path for each row, so no closed flag carries over from the row before.
		CMapPath* path = MakeConvertedPath(c.className, PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
		path->SetClosedLoop(c.closed);
		const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		const char* label = c.className ? c.className : "(no class)";
		EXPECT_EQ(path->GetNextPathNode(nodes[0], true), nodes[1]) << label;
		EXPECT_EQ(path->GetNextPathNode(nodes[2], true), c.wraps ? nodes[0] : nullptr) << label;
		EXPECT_EQ(path->GetPreviousPathNode(nodes[0], true), c.wraps ? nodes[2] : nullptr) << label;
		EXPECT_EQ(path->GetNextPathNode(nodes[2], false), nullptr) << label;
		// A node of another path counts as past the end: no neighbour but the wrap to the first node.
		CMapPath* other = MakeConvertedPath(c.className, PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 50)});
		CMapPathNode* foreign = PathNodesOf(other)[0];
		EXPECT_EQ(path->GetNextPathNode(foreign, false), nullptr) << label;
		EXPECT_EQ(path->GetNextPathNode(foreign, true), c.wraps ? nodes[0] : nullptr) << label;
		// Unlike the next-node lookup, this one gives nothing for a foreign node even when the
		// loop wraps.
		EXPECT_EQ(path->GetPreviousPathNode(foreign, true), nullptr) << label;
		// Whether the attribute shows depends on the class and not on the flag: the open path_loop
		// row shows it too.
		EXPECT_EQ(PathAttributeHidden(path, "closedLoop"), !c.supported) << label;
	}

	// One node has no neighbours even on a supported loop, and no length.
	CMapPath* single = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	// A plain wrap would make the node its own neighbour, from itself to itself. The lookups give
	// null instead, and the segment length is then 0.
	single->SetClosedLoop(true);
	CMapPathNode* only = PathNodesOf(single)[0];
	EXPECT_EQ(single->GetNextPathNode(only, true), nullptr);
	EXPECT_EQ(single->GetPreviousPathNode(only, true), nullptr);
	EXPECT_EQ(only->CalcSegmentLength(), 0.0f);
}

TEST_F(PathNodeTest, AClassChangeAppliesTheMetadata)
{
	CMapPath* path = MakeConvertedPath(nullptr, PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0), Vector(1, 0, 0)});
	// Without a class the nodes take the generic class when added.
	EXPECT_STREQ(PathNodesOf(path)[0]->GetClassName(), "path_node_generic");

	// Setting the class name applies its metadata at once, to the path's interpolation type and to
	// the nodes already under it.
	path->SetClassName("path_loop", false);
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_BEZIER) << "\"Bezier\" read case-insensitively";
	for (CMapPathNode* node : PathNodesOf(path))
		EXPECT_STREQ(node->GetClassName(), "path_loop_node");

	// Nodes return to the generic class here; they do not keep path_loop_node from the class
	// before.
	path->SetClassName("path_straight", false);
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_LINEAR);
	EXPECT_STREQ(PathNodesOf(path)[1]->GetClassName(), "path_node_generic");

	// A class without "default_interpolation" leaves the type.
	path->SetClassName("path_plain", false);
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_LINEAR);
}

TEST_F(PathNodeTest, AttributesHideByPathTypeAndClass)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0)});
	CMapPathNode* node = PathNodesOf(path)[0];
	EXPECT_TRUE(PathAttributeHidden(node, "inTangent"));
	EXPECT_TRUE(PathAttributeHidden(node, "inTangentType"));
	EXPECT_TRUE(PathAttributeHidden(node, "outTangentType"));
	// The attributes are asked again on the same node; only the path's type has changed. The
	// tangent types now show while the out vector stays hidden.
	path->SetInterpolationType(PATH_INTERPOLATION_TYPE_BEZIER);
	EXPECT_FALSE(PathAttributeHidden(node, "inTangentType"));
	EXPECT_FALSE(PathAttributeHidden(node, "outTangentType"));
	EXPECT_TRUE(PathAttributeHidden(node, "outTangent"));

	EXPECT_FALSE(PathAttributeHidden(path, "interpolationType"));
	EXPECT_TRUE(PathAttributeHidden(path, "particleSnapshotSpacing")) << "hidden with a class name";
	path->SetClassName("path_straight", false);
	EXPECT_TRUE(PathAttributeHidden(path, "interpolationType"));
	EXPECT_TRUE(path->AlwaysHitTest());

	CMapPath* unnamed = MakeConvertedPath(nullptr, PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0)});
	EXPECT_FALSE(PathAttributeHidden(unnamed, "particleSnapshotSpacing"));
}

TEST_F(PathNodeTest, OnlyUnderAPiecewiseBezierPathDoNodesAskForTangentHandles)
{
	// A document that makes every helper kind; the fixture's own comes back at the end.
	struct SwappedDoc_t
	{
		// A reference to the fixture's own pointer, so the destructor can put the first document
		// back.
		std::unique_ptr<CMapDoc>& m_Slot;
		std::unique_ptr<CMapDoc> m_Other;
		// Restoring in a destructor also covers a failed ASSERT, which returns from the test
		// early. After the swap m_Other holds the test's document, which is then destroyed with
		// this struct.
		~SwappedDoc_t() { m_Slot.swap(m_Other); }
	} swapped{m_pDoc, std::make_unique<CMapDoc>(nullptr, 3, 3)};
	// From here m_pDoc is the new document, which the fixture's helpers use, and m_Other keeps the
	// fixture's own.
	m_pDoc.swap(swapped.m_Other);
	ASSERT_TRUE(m_pDoc->NewMap(MapPath("tangents.zmap").c_str()));
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0), Vector(10, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	// Called after the path is made, so helper building during creation leaves nothing in the
	// list.
	WatchPathTangentHandleAsks();
	for (CMapPathNode* node : nodes)
		node->RebuildHelpers(false);
	EXPECT_TRUE(g_PathTangentHandleAsks.empty()) << "a spline path sets the tangents itself";

	// The type change shows the tangent types, and registers the nodes' render data anew, which rebuilds their
	// helpers: each node asks once.
	path->SetInterpolationType(PATH_INTERPOLATION_TYPE_BEZIER);
	EXPECT_FALSE(PathAttributeHidden(nodes[0], "inTangentType"));
	// Compares order and count as well: a second ask by either node would fail.
	EXPECT_EQ(g_PathTangentHandleAsks, (std::vector<const CMapNode*>{nodes[0], nodes[1]}));
	g_PathTangentHandleAsks.clear();
	for (CMapPathNode* node : nodes)
		node->RebuildHelpers(false);
	EXPECT_EQ(g_PathTangentHandleAsks, (std::vector<const CMapNode*>{nodes[0], nodes[1]}));

	// Back to a linear path: no node asks again.
	g_PathTangentHandleAsks.clear();
	// The list was emptied before this change, so an ask made by the change itself would be caught
	// too.
	path->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
	for (CMapPathNode* node : nodes)
		node->RebuildHelpers(false);
	EXPECT_TRUE(g_PathTangentHandleAsks.empty());
	EXPECT_TRUE(PathAttributeHidden(nodes[0], "inTangentType"));

	// A node on no path keeps its own tangent types, so it has the handles too.
	CMapPathNode* loose = CreateMapPathNode(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(loose, nullptr);
	// The null parent leaves the node without a path above it.
	m_pDoc->AddObject(loose, nullptr);
	// Emptied after the add, so that only the explicit rebuild below is counted.
	g_PathTangentHandleAsks.clear();
	loose->RebuildHelpers(false);
	EXPECT_EQ(g_PathTangentHandleAsks, (std::vector<const CMapNode*>{loose}));
}

TEST_F(PathNodeTest, StaticCollisionNeedsBothKeys)
{
	struct Case_t
	{
		const char* collision;
		const char* radius;
		bool expected;
	};
	const Case_t cases[] = {
		{"1", "4", true},
		{"0", "4", false},
		{"1", "0", false},
		{nullptr, nullptr, false},
	};
	// Each row has its own path without nodes, as the answer rests on keys alone. A null entry
	// leaves its key unset, which is a different case from a value of "0".
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
		if (c.collision)
			path->SetKeyValue("static_collision", c.collision);
		if (c.radius)
			path->SetKeyValue("radius", c.radius);
		EXPECT_EQ(path->HasStaticCollision(), c.expected) << (c.collision ? c.collision : "-") << " "
														   << (c.radius ? c.radius : "-");
	}
}

TEST_F(PathNodeTest, DescriptionsNameClassNodeAndLength)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(3, 4, 0), Vector(3, 4, 10)});
	// The length sums the segments: (0, 0, 0) to (3, 4, 0) is 5, and on to (3, 4, 10) is 10,
	// giving 15.00.
	EXPECT_STREQ(path->GetDescription(), "Path: path_plain Length: 15.00 <rope>");
	CMapPath* generic = MakeConvertedPath(nullptr, PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	// With an empty targetname the part in angle brackets drops out, and a single node makes no
	// segment, hence 0.00.
	generic->SetKeyValue("targetname", "");
	EXPECT_STREQ(generic->GetDescription(), "Generic Path Length: 0.00");

	CMapPathNode* node = PathNodesOf(path)[0];
	EXPECT_STREQ(node->GetDescription(), "path_node_generic");
	node->SetKeyValue("node_name", "start");
	EXPECT_STREQ(node->GetDescription(), "path_node_generic <start>");
	CMapPathNode* loose = CreateMapPathNode(m_pDoc->GetFileId(), "n", __FILE__, __LINE__);
	// Without a class name the description falls back to the display name of the node type.
	EXPECT_STREQ(loose->GetDescription(), "Path Node");
	loose->SetKeyValue("node_name", "lone");
	EXPECT_STREQ(loose->GetDescription(), "Path Node <lone>");
}

TEST_F(PathNodeTest, CreatePathNodeAppendsWithTheNextKeyAndTheClassNodeClass)
{
	// Made but not added to the document, which is enough for CreatePathNode to refuse.
	CMapPath* loose = CreateMapPath(m_pDoc->GetFileId(), "p", __FILE__, __LINE__);
	EXPECT_EQ(loose->CreatePathNode(nullptr), nullptr) << "without a document";

	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_BEZIER,
		{Vector(0, 0, 0), Vector(10, 0, 0)});
	CMapPathNode* last = PathNodesOf(path)[1];
	// Gives the template a tangent that could not be mistaken for a default.
	last->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(0, 0, 7), true);
	CMapPathNode* added = path->CreatePathNode(last);
	ASSERT_NE(added, nullptr);
	EXPECT_EQ(PathNodesOf(path).back(), added);
	// The two converted nodes hold keys 0 and 1, so the appended one gets 2.
	EXPECT_EQ(added->GetOrderKey(), (CPathNodeOrderKey{2}));
	EXPECT_EQ(added->GetOutTangent(), Vector(0, 0, 7)) << "copied from the template";
	// The class for appended nodes is separate from the path_loop_node that existing nodes take
	// when the path changes to this class.
	EXPECT_STREQ(added->GetClassName(), "path_marker_node");

	CMapPath* empty = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
	// The template is optional, and on a path without nodes the keys start at 0.
	CMapPathNode* first = empty->CreatePathNode(nullptr);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetOrderKey(), (CPathNodeOrderKey{0}));
	EXPECT_STREQ(first->GetClassName(), "path_node_generic");
}

TEST_F(PathNodeTest, TransformsTurnEveryTangentAndScaleStoredOnes)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER, {Vector(0, 0, 0)});
	CMapPathNode* node = PathNodesOf(path)[0];
	node->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, Vector(2, 0, 0), false);
	node->SetTangent(1, BEZIER_PATH_TANGENT_LINEAR, Vector(0, 0, 0), false);
	VMatrix scale;
	VMatrixFromScale(scale, Vector(3, 3, 3));
	// The stored in vector scales with the node: 2 * 3 = 6 along x.
	node->DoTransform(scale, 0x10);
	EXPECT_EQ(node->GetInTangent(), Vector(6, 0, 0));

	VMatrix turn;
	VMatrixRotationAboutAxis(turn, Vector(0, 0, 1), 90.0f);
	// Works on the scaled result: a quarter turn about z takes (6, 0, 0) to (0, 6, 0). The checks
	// allow a small tolerance because the rotation's cosine need not come out as exactly 0.
	node->DoTransform(turn, 0x40);
	EXPECT_NEAR(node->GetInTangent().x, 0.0f, 1e-5f);
	EXPECT_NEAR(node->GetInTangent().y, 6.0f, 1e-5f);
}

TEST_F(PathNodeTest, SavedAndLoadedTheSettingsStayAndKeysFollowTheChildOrder)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_BEZIER,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)});
	path->SetClosedLoop(true);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[1]->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, Vector(-1, 2, 3), false);
	// A key out of step with the node's place as second child. After loading it must be {1} again,
	// which shows that keys are renumbered and not read back as they were.
	nodes[1]->SetOrderKey(CPathNodeOrderKey{7, 7, 7});
	AddNode("between", path); // another child among the nodes does not take a key number
	const std::string file = MapPath("paths_saved.zmap");
	// Fatal on failure, since the load below depends on this file.
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, file.c_str(), false), MAP_FILE_SAVE_OK);

	// A second document, so everything checked below comes from the file and not from the nodes
	// still in memory.
	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loaded.get(), file.c_str()));
	CUtlVector<CMapNode*> found;
	loaded->GetWorld()->CollectDescendants(&found, "CMapPath", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	// The cast holds because the search collected only CMapPath nodes, and the count check guards
	// the index.
	CMapPath* again = static_cast<CMapPath*>(found[0]);
	EXPECT_EQ(again->GetInterpolationType(), PATH_INTERPOLATION_TYPE_BEZIER);
	EXPECT_TRUE(again->IsClosedLoop());
	const std::vector<CMapPathNode*> loadedNodes = PathNodesOf(again);
	ASSERT_EQ(loadedNodes.size(), 3u);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(loadedNodes[size_t(i)]->GetOrderKey(), (CPathNodeOrderKey{i}));
	EXPECT_EQ(loadedNodes[1]->GetInTangent(), Vector(-1, 2, 3));
	EXPECT_EQ(loadedNodes[1]->GetInTangentType(), BEZIER_PATH_TANGENT_WEIGHTED);
	EXPECT_EQ(loadedNodes[2]->GetOrigin(), Vector(20, 0, 0));
}

TEST_F(PathHitTest, PathsAnswerHitTestsWhenSelectedOrByClass)
{
	CMapPath* plain = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0)});
	CMapPathNode* node = PathNodesOf(plain)[1];
	// Nothing is selected, the helpers are off and the class asks for nothing, so every answer
	// starts out false.
	EXPECT_FALSE(plain->AlwaysHitTest());
	EXPECT_FALSE(plain->IsLassoSelectable());
	EXPECT_FALSE(node->IsLassoSelectable());
	EXPECT_FALSE(plain->IsSelectedForHitTest());
	// Only the node is selected; the path finds this out through its nodes.
	node->SetSelected(1);
	EXPECT_TRUE(plain->AlwaysHitTest()) << "a selected node counts for its path";
	EXPECT_TRUE(node->IsLassoSelectable());
	EXPECT_TRUE(plain->IsSelectedForHitTest());
	// Deselected again so that the last check on this path rests on the helper option alone.
	node->SetSelected(0);

	CMapPath* straight = MakeConvertedPath("path_straight", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	EXPECT_TRUE(straight->AlwaysHitTest()) << "\"always_hit_test\"";
	// Answering hit tests because of the class does not make the path count as selected.
	EXPECT_FALSE(straight->IsSelectedForHitTest());

	// Showing helpers is enough by itself to make an unselected path answer. TearDown puts the
	// option back.
	GetEditorOptions().m_bShowHelpers = true;
	EXPECT_TRUE(plain->AlwaysHitTest());
}
