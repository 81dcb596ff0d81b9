// Connections of an entity I/O node: records and their serial ids, handles, stable references and the by-handle
// setters.
#include "entitytestsupport.h"

#include <atomic>

TEST(MapEntityConnectionTest, RecordsTakeSerialsCopiesTakeNewOnesAssignmentKeepsItsOwn)
{
	CMapEntityConnection a;
	CMapEntityConnection b;
	// Ids come from one shared counter, so the record made later has the larger id, as long as the
	// counter has not wrapped in between.
	EXPECT_GT(b.GetSerialId(), a.GetSerialId());
	EXPECT_EQ(a.m_nTargetType, ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME);
	EXPECT_EQ(a.m_nTimesToFire, -1);
	EXPECT_TRUE(a.m_ParamMap.IsNull());

	a.SetOutputName("OnTrigger");
	a.SetTargetName("door");
	a.m_flDelay = 1.5f;
	a.m_bForwarded = true;
	// Copy construction takes over the fields but draws a fresh serial, so two live records do not
	// share an id.
	CMapEntityConnection copy(a);
	EXPECT_NE(copy.GetSerialId(), a.GetSerialId());
	EXPECT_STREQ(copy.GetTargetName(), "door");
	EXPECT_TRUE(copy.m_bForwarded);

	const int32 serialB = b.GetSerialId();
	// Assignment overwrites the fields of a record that already has an identity. Its serial stays,
	// so whatever refers to b by serial still finds b after its content has changed.
	b = a;
	EXPECT_EQ(b.GetSerialId(), serialB);
	EXPECT_STREQ(b.GetOutputName(), "OnTrigger");
	EXPECT_EQ(b.m_flDelay, 1.5f);
}

TEST(MapEntityConnectionTest, NullNamesAreStoredAsTheNullMarker)
{
	CMapEntityConnection c;
	// A null name is stored as visible text, not as an empty string, so a getter can still hand
	// out a printable string.
	c.SetSenderName(nullptr);
	c.SetTargetName(nullptr);
	EXPECT_STREQ(c.GetSenderName(), "<<null>>");
	EXPECT_STREQ(c.GetTargetName(), "<<null>>");
}

TEST(MapEntityConnectionTest, SerialCounterWrapsToOneAndNeverHandsOutZeroOrANegative)
{
	// The counter is static and outlives this test. Without restoring it at the end, later records
	// would start from low numbers again and could repeat ids already given out.
	const int32 saved = CMapEntityConnection::PeekNextSerialId();
	// 0x7FFFFFFF is the largest int32. The first record takes it, and a plain increment would then
	// leave the positive range. The counter goes to 1 instead and skips 0, the serial that a
	// reference naming nothing reports.
	CMapEntityConnection::SetNextSerialIdForTest(0x7FFFFFFF);
	CMapEntityConnection last;
	CMapEntityConnection wrapped;
	EXPECT_EQ(last.GetSerialId(), 0x7FFFFFFF);
	EXPECT_EQ(wrapped.GetSerialId(), 1);
	CMapEntityConnection::SetNextSerialIdForTest(saved);
}

TEST(MapEntityConnectionTest, OverrideTextAndParameterMapAreOneParameter)
{
	CMapEntityConnection c;
	c.m_ParamMap.SetToEmptyTable();
	// The map holds one sub-table per parameter, here "speed", with the text under its "value"
	// member.
	c.m_ParamMap.SetMemberEmptyTable("speed")->SetMemberString("value", "10");
	// Text and map are alternatives, so the setter drops the map. Assigning m_OverrideParam
	// directly does not do this, which is how a record can end up holding both.
	c.SetOverrideParam("fast");
	EXPECT_TRUE(c.m_ParamMap.IsNull()) << "setting the text resets the map";

	// MergeParameters takes the other's text first, else a copy of its map (purging the text), else nothing.
	CMapEntityConnection withMap;
	withMap.m_ParamMap.SetToEmptyTable();
	withMap.m_ParamMap.SetMemberEmptyTable("speed")->SetMemberString("value", "10");
	CMapEntityConnection target;
	target.SetOverrideParam("old");
	// withMap has no text, so its map is taken and target's "old" is purged. If the text stayed,
	// target would carry two parameters at once.
	target.MergeParameters(withMap);
	EXPECT_STREQ(target.GetOverrideParam(), "");
	ASSERT_TRUE(target.m_ParamMap.IsTable());
	EXPECT_STREQ(target.m_ParamMap.FindMemberNoHint("speed")->FindMemberNoHint("value")->GetString(), "10");

	// The other direction: c holds "fast" and a null map, so the text comes over and the map taken
	// in the previous merge is reset.
	target.MergeParameters(c);
	EXPECT_STREQ(target.GetOverrideParam(), "fast");
	EXPECT_TRUE(target.m_ParamMap.IsNull());

	CMapEntityConnection empty;
	target.MergeParameters(empty);
	EXPECT_STREQ(target.GetOverrideParam(), "fast") << "a record with neither form changes nothing";
}

TEST(MapIOHandleTest, KindInTheLowHalfIndexInTheHighHalf)
{
	// A default handle has index -1, which fills the high half with 0xFFFF, and kind 3 in the low
	// half.
	EXPECT_EQ(MapIOHandle_t().m_nValue, 0xFFFF0003u);
	EXPECT_FALSE(MapIOHandle_t().IsUsable());
	const MapIOHandle_t h(5, MAPIO_PROCEDURAL_INCOMING);
	// Index 5 shifted up by 16 bits gives 0x00050000, and kind 2 in the low bits makes 0x00050002.
	EXPECT_EQ(h.m_nValue, 0x00050002u);
	EXPECT_EQ(h.GetIndex(), 5);
	EXPECT_EQ(h.GetKind(), 2);
	EXPECT_TRUE(h.IsUsable());
	// Being usable needs both an index of at least 0 and a valid kind. The handle knows no node,
	// so it cannot tell whether the index is inside a list; that check falls to whoever resolves
	// it.
	EXPECT_FALSE(MapIOHandle_t(-1, MAPIO_CONNECTION).IsUsable());
	EXPECT_FALSE(MapIOHandle_t(0, MAPIO_INVALID_KIND).IsUsable());
}

TEST_F(EntityNodeTest, AddConnectionAppendsACopyAndAnswersItsHandle)
{
	CMapEntityIONode* node = AddNamed("button");
	const CMapEntityConnection c = Connection("OnPressed", "door", "Open");
	// The node stores its own copy, so c can be added again and changed freely afterwards. The
	// handle carries the index the new connection got at the tail: 0, then 1.
	const MapIOHandle_t first = node->AddConnection(c);
	const MapIOHandle_t second = node->AddConnection(c);
	EXPECT_EQ(first.GetKind(), MAPIO_CONNECTION);
	EXPECT_EQ(first.GetIndex(), 0);
	EXPECT_EQ(second.GetIndex(), 1);
	ASSERT_EQ(node->GetConnectionCount(), 2) << "no duplicate check";
	EXPECT_NE(node->GetConnection(0)->GetSerialId(), c.GetSerialId());
	EXPECT_NE(node->GetConnection(0)->GetSerialId(), node->GetConnection(1)->GetSerialId());

	// Growing the count appends default records with empty names. Shrinking it drops records from
	// the tail, so the connection at index 0 survives the change from 3 to 1.
	node->SetConnectionCount(3);
	EXPECT_STREQ(node->GetConnection(2)->GetOutputName(), "");
	node->SetConnectionCount(1);
	EXPECT_EQ(DescribeAll(node), std::vector<std::string>{"OnPressed -> door.Open()"});
	node->RemoveAllConnections();
	EXPECT_EQ(node->GetConnectionCount(), 0);
}

TEST_F(EntityNodeTest, ReferencesFollowTheirConnectionAcrossRemovals)
{
	CMapEntityIONode* node = AddNamed("relay");
	node->AddConnection(Connection("OnA", "a", "In"));
	node->AddConnection(Connection("OnB", "b", "In"));
	node->AddConnection(Connection("OnC", "c", "In"));
	// A reference is made from a handle, which is just a position, but from then on it follows the
	// connection that stood there. Both are made before the removal, while index 1 still means
	// OnB.
	CMapIORef refB(MapIOHandle_t(1, MAPIO_CONNECTION), node);
	CMapIORef refA(MapIOHandle_t(0, MAPIO_CONNECTION), node);

	// The list goes from A, B, C to B, C. An old handle with index 1 would now reach OnC, while
	// refB reports index 0 and still reads OnB. refA's connection is gone, and it must not slide
	// onto the one that took its place.
	node->RemoveConnection(0);
	EXPECT_EQ(refB.GetHandle().GetIndex(), 0) << "one index lower";
	EXPECT_STREQ(refB.GetOutputName(), "OnB");
	EXPECT_FALSE(refA.IsValid());
	EXPECT_EQ(refA.GetConnection(), nullptr);
	EXPECT_STREQ(refA.GetTargetName(), "") << "names of a lost reference are empty, never null";

	node->AddConnection(Connection("OnD", "d", "In"));
	EXPECT_STREQ(refB.GetTargetName(), "b");
}

TEST_F(EntityNodeTest, ReferencesRefuseWhatTheyCannotName)
{
	CMapEntityIONode* node = AddNamed("relay");
	node->AddConnection(Connection("OnA", "a", "In"));
	// Each row breaks one condition: no owner, an index past the single connection, a negative
	// index, an invalid kind, and a kind for which this node has nothing to list.
	struct Case_t
	{
		MapIOHandle_t m_Handle;
		CMapEntityIONode* m_pOwner;
	} cases[] = {
		{MapIOHandle_t(0, MAPIO_CONNECTION), nullptr},
		{MapIOHandle_t(3, MAPIO_CONNECTION), node},
		{MapIOHandle_t(-1, MAPIO_CONNECTION), node},
		{MapIOHandle_t(0, MAPIO_INVALID_KIND), node},
		{MapIOHandle_t(0, MAPIO_PROCEDURAL_OUTGOING), node}, // no procedural connections on this node
	};
	for (Case_t& c : cases)
	{
		CMapIORef ref(c.m_Handle, c.m_pOwner);
		EXPECT_EQ(ref.GetSerial(), 0) << c.m_Handle.m_nValue;
		EXPECT_FALSE(ref.IsValid()) << c.m_Handle.m_nValue;
		EXPECT_STREQ(ref.GetSenderName(), "");
	}
}

TEST_F(EntityNodeTest, ByHandleSettersActOnlyOnConnectionHandlesInside)
{
	CMapEntityIONode* node = AddNamed("relay");
	node->AddConnection(Connection("OnA", "a", "In"));
	// The map is filled first so that the override setter below has something to reset.
	node->GetConnection(0)->m_ParamMap.SetToEmptyTable();
	node->SetConnectionTargetName(MapIOHandle_t(0, MAPIO_CONNECTION), "b");
	node->SetConnectionSenderName(MapIOHandle_t(0, MAPIO_CONNECTION), nullptr);
	node->SetConnectionOverrideParam(MapIOHandle_t(0, MAPIO_CONNECTION), "5");
	EXPECT_STREQ(node->GetConnection(0)->GetTargetName(), "b");
	EXPECT_STREQ(node->GetConnection(0)->GetSenderName(), "<<null>>");
	EXPECT_TRUE(node->GetConnection(0)->m_ParamMap.IsNull());
	// With one connection, index 1 is just past the end. The last handle has a valid index but the
	// wrong kind, so a setter that looked at the index alone would overwrite connection 0.
	for (MapIOHandle_t wrong : {MapIOHandle_t(1, MAPIO_CONNECTION), MapIOHandle_t(-1, MAPIO_CONNECTION),
			 MapIOHandle_t(0, MAPIO_PROCEDURAL_OUTGOING)})
	{
		node->SetConnectionTargetName(wrong, "x");
		node->SetConnectionOverrideParam(wrong, "x");
	}
	EXPECT_STREQ(node->GetConnection(0)->GetTargetName(), "b");
	EXPECT_STREQ(node->GetConnection(0)->GetOverrideParam(), "5");
}

TEST_F(EntityNodeTest, CollectIORefsListsEveryConnectionInOrder)
{
	CMapEntityIONode* node = AddNamed("relay");
	node->AddConnection(Connection("OnA", "a", "In"));
	node->AddConnection(Connection("OnB", "b", "In"));
	CUtlVector<CMapIORef> refs;
	node->CollectIORefs(&refs, 2, nullptr);
	ASSERT_EQ(refs.Count(), 2);
	EXPECT_STREQ(refs[0].GetOutputName(), "OnA");
	EXPECT_STREQ(refs[1].GetOutputName(), "OnB");
	// A null list must be accepted. There is no result to check; the call passes by returning.
	node->CollectIORefs(nullptr, 0, nullptr);
}

TEST_F(EntityNodeTest, TargetNameMatchingTakesWildcardsAndIgnoresCase)
{
	CMapEntityIONode* node = AddNamed("Door_North");
	EXPECT_TRUE(node->MatchesTargetName("door_north"));
	EXPECT_TRUE(node->MatchesTargetName("door*"));
	EXPECT_FALSE(node->MatchesTargetName("gate*"));
	EXPECT_FALSE(node->MatchesTargetName(nullptr));
}

TEST_F(EntityNodeTest, CreateNodeMakesAnIONodeInTheFile)
{
	// The node is created without being added to the document, hence the entity list index of -1.
	// Nothing else removes it, so the test destroys it at the end.
	CMapEntityIONode* node = CMapEntityIONode::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->GetFileId(), m_pDoc->GetFileId());
	EXPECT_STREQ(node->GetCreationFile(), __FILE__);
	EXPECT_EQ(node->GetEntityListIndex(), -1);
	// The class name is matched without regard to case, and "CMapNode" is not reported as a kind
	// of this class.
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmapentityionode"));
	EXPECT_FALSE(node->IsKindOfMapClassByName("CMapNode"));
	EXPECT_STREQ(node->GetMapClassInfo()->GetClassName(), "CMapEntityIONode");
	g_pDataModel->DestroyElement(node->GetHandle());
}
