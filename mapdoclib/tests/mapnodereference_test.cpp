/*
 * Exercises node references that name their target by reference id and bind to it through the
 * world their owner node is in. A reference needs an owner in the world and a target id before it
 * can resolve; the world then lists it under that id, and a node entering, leaving or changing its
 * id binds or unbinds the listed references. The tests follow that path from both sides and check
 * the target's referencer list, the owner's list and the world's count against each other. The
 * path tests in between cover the containers of nodes and node ids, which keep a fixed number of
 * entries inline and put the rest in overflow storage.
 */
#include "maptestfixture.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <toolattributes/basetoolattr.h>

#include <memory>
#include <vector>

namespace
{
// Gives each test a factory reset and initialized from scratch, since its state is static and
// outlives a single test. The base fixture is set up first and torn down last, so the world exists
// for as long as the factory set up here.
class MapNodeReferenceTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		CMapNodeFactory::ResetForTests();
		CMapNodeFactory::Initialize();
	}
	void TearDown() override
	{
		CMapNodeFactory::ResetForTests();
		MapWorldTest::TearDown();
	}
};
} // namespace

TEST_F(MapNodeReferenceTest, ResolvesWhicheverSideArrivesSecond)
{
	// Owner first: the target is not in the world yet.
	CMapNode* owner = Add(m_pWorld, "owner");
	// NewNode leaves the node outside the world, unlike Add, so the id can be set and waited for
	// before the node arrives.
	CMapNode* target = NewNode("MapNode", "target");
	target->SetReferenceID(0x1234);
	CMapNodeReference reference;
	reference.SetOwnerNode(owner);
	reference.SetTargetReferenceID(0x1234);
	EXPECT_EQ(reference.GetTargetNode(), nullptr);
	EXPECT_EQ(reference.GetTargetNodeID(), 0);
	// The reference is listed under the id although no node has it yet; that entry is what lets
	// the later AddChild find and bind it.
	EXPECT_EQ(m_pWorld->GetPendingReferenceCount(0x1234), 1);

	m_pWorld->AddChild(target);
	EXPECT_EQ(reference.GetTargetNode(), target);
	EXPECT_EQ(reference.GetTargetNodeID(), target->GetNodeID());
	ASSERT_EQ(target->GetReferencers().Count(), 1);

	// Removal unbinds the reference but leaves its target id and its entry in the world, so adding
	// the same node again binds it with no call on the reference.
	m_pWorld->RemoveChild(target, false);
	EXPECT_EQ(reference.GetTargetNode(), nullptr);
	EXPECT_EQ(target->GetReferencers().Count(), 0);
	m_pWorld->AddChild(target);
	EXPECT_EQ(reference.GetTargetNode(), target);

	// Target first: a second owner arriving later binds at once.
	CMapNode* late = NewNode("MapNode", "late");
	CMapNodeReference second;
	second.SetOwnerNode(late);
	second.SetTargetReferenceID(0x1234);
	// The target is already in the world, but the owner is not, and a reference reaches the world
	// through its owner.
	EXPECT_EQ(second.GetTargetNode(), nullptr);
	m_pWorld->AddChild(late);
	EXPECT_EQ(second.GetTargetNode(), target);
	// Both references are bound by now and still counted: the world's list holds every reference
	// to the id, not just the unresolved ones.
	EXPECT_EQ(m_pWorld->GetPendingReferenceCount(0x1234), 2);
	EXPECT_EQ(target->GetReferencers().Count(), 2);

	// The same id again re-registers nothing.
	second.SetTargetReferenceID(0x1234);
	EXPECT_EQ(m_pWorld->GetPendingReferenceCount(0x1234), 2);
	EXPECT_EQ(target->GetReferencers().Count(), 2);

	// Clearing the owner takes the reference off the world's list, so the count falls from 2 to 1
	// while the first reference stays.
	second.SetOwnerNode(nullptr);
	EXPECT_EQ(m_pWorld->GetPendingReferenceCount(0x1234), 1);
}

TEST_F(MapNodeReferenceTest, TargetClassRefusesUnrelatedNodes)
{
	CMapNode* owner = Add(m_pWorld, "owner");
	CMapNode* plain = Add(m_pWorld, "plain");
	CMapNode* entity = Add(m_pWorld, "entity", "CMapGameDataNode");
	ASSERT_TRUE(owner && plain && entity);
	CMapNodeReference reference;
	// The required class is set before any id, so it already applies when the first target is
	// looked up.
	reference.SetTargetClass(&CMapGameDataNode::GetClassInfo());
	reference.SetOwnerNode(owner);
	reference.SetTargetReferenceID(plain->GetReferenceID());
	EXPECT_EQ(reference.GetTargetNode(), nullptr);
	reference.SetTargetReferenceID(entity->GetReferenceID());
	EXPECT_EQ(reference.GetTargetNode(), entity);
	// The world derives from the required class.
	reference.SetTargetReferenceID(m_pWorld->GetReferenceID());
	// An id of 0 means no target, so the world can be expected as the target only if it has an id
	// of its own.
	if (m_pWorld->GetReferenceID() != 0)
	{
		EXPECT_EQ(reference.GetTargetNode(), m_pWorld);
	}
}

TEST_F(MapNodeReferenceTest, CopiesKeepNameAndIdOnly)
{
	CMapNode* owner = Add(m_pWorld, "owner");
	CMapNode* target = Add(m_pWorld, "target");
	CMapNodeReference reference;
	reference.SetName("door link");
	reference.SetOwnerNode(owner);
	reference.SetTargetReferenceID(target->GetReferenceID());
	ASSERT_EQ(reference.GetTargetNode(), target);

	// A copy takes no owner, so it has no world to look in: it holds the target's id yet resolves
	// to nothing until it is given an owner.
	CMapNodeReference copy(reference);
	EXPECT_STREQ(copy.GetName(), "door link");
	EXPECT_EQ(copy.GetTargetReferenceID(), target->GetReferenceID());
	EXPECT_EQ(copy.GetOwnerNode(), nullptr);
	EXPECT_EQ(copy.GetTargetNode(), nullptr);

	CMapNode* owner2 = Add(m_pWorld, "owner2");
	CMapNodeReference assigned;
	assigned.SetOwnerNode(owner2);
	// Assignment keeps the owner the left side already had. As owner2 is in the world, the id
	// taken over binds at once, unlike in the copy above.
	assigned = reference;
	EXPECT_EQ(assigned.GetOwnerNode(), owner2);
	EXPECT_EQ(assigned.GetTargetNode(), target);
}

TEST_F(MapNodeReferenceTest, TargetNodeIdWrites)
{
	CMapNode* owner = Add(m_pWorld, "owner");
	CMapNode* target = Add(m_pWorld, "target");
	CMapNodeReference unattached;
	// A node id is turned into the target's reference id by way of the owner's world. With no
	// owner there is nothing to look it up in, and the stored id stays 0.
	unattached.SetTargetNodeID(target->GetNodeID());
	EXPECT_EQ(unattached.GetTargetReferenceID(), 0u);

	CMapNodeReference reference;
	reference.SetOwnerNode(owner);
	reference.SetTargetNodeID(target->GetNodeID());
	EXPECT_EQ(reference.GetTargetReferenceID(), target->GetReferenceID());
	EXPECT_EQ(reference.GetTargetNode(), target);
	// No node here has the id 9999. An id that can't be found clears the earlier target instead of
	// leaving it bound.
	reference.SetTargetNodeID(9999);
	EXPECT_EQ(reference.GetTargetReferenceID(), 0u);
	EXPECT_EQ(reference.GetTargetNode(), nullptr);
}

TEST_F(MapNodeReferenceTest, AttributeTable)
{
	CUtlVector<IBaseToolAttr*> attributes;
	CMapNodeReference::GetAttributeTable(&attributes);
	ASSERT_EQ(attributes.Count(), 3);
	CUtlVector<IBaseToolAttr*> again;
	CMapNodeReference::GetAttributeTable(&again);
	// A second call hands out the same attribute object, so callers share the table's attributes
	// and must not delete or alter them as their own.
	EXPECT_EQ(again[2], attributes[2]);
	const char* names[] = {"referenceName", "targetReferenceID", "targetNodeID"};
	HToolAttrTableInstance none{};
	for (int i = 0; i < 3; ++i)
	{
		auto* attribute = static_cast<CBaseToolAttr*>(attributes[i]);
		EXPECT_STREQ(attribute->m_Name.Get(), names[i]);
		EXPECT_STREQ(attribute->m_OwnerClassName.Get(), "CMapNodeReference");
		EXPECT_STREQ(attribute->m_HelpId.Get(), (std::string("EmbeddedProperty.CMapNodeReference.") + names[i]).c_str());
		// The first two attributes, the name and the raw reference id, are suppressed; the node
		// picker at index 2 is the one left showing.
		EXPECT_EQ(attribute->IsSuppressed(none), i < 2) << names[i];
	}
	auto* picker = static_cast<CBaseToolAttr*>(attributes[2]);
	EXPECT_STREQ(picker->m_DisplayName.Get(), "Source Node");
	ASSERT_TRUE(picker->m_Metadata.IsTable());
	EXPECT_TRUE(const_cast<KeyValues3&>(picker->m_Metadata).FindMemberNoHint("serialization_disabled")->GetBool());
	EXPECT_EQ(picker->m_nAutoExpand, 1);
}

TEST(MapInstancePath, InlineThenOverflow)
{
	// Entries are only compared and hashed here, so stand-in pointers serve.
	CMapNode* nodes[9];
	// The addresses run from 0x1000 in steps of 16, so they are distinct, but nothing lives there:
	// no call that reads a node may be made on a path holding them.
	for (int i = 0; i < 9; ++i)
		nodes[i] = reinterpret_cast<CMapNode*>(static_cast<uintptr_t>(0x1000 + 16 * i));
	CMapInstancePath path;
	// A null entry is dropped, so the count stays 0, and the tail of an empty path is null.
	path.AddToTail(nullptr);
	EXPECT_EQ(path.Count(), 0);
	EXPECT_EQ(path.Tail(), nullptr);
	for (int i = 0; i < 8; ++i)
		path.AddToTail(nodes[i]);
	EXPECT_EQ(path.Count(), 8);
	// Seven entries fit inline, so of the eight added the last one, nodes[7], is in overflow.
	EXPECT_EQ(path.OverflowCount(), 1);
	EXPECT_EQ(path.Tail(), nodes[7]);
	// The tail is taken from overflow first: 8 entries become 7 and the overflow is empty. The
	// next removal takes nodes[6] from the inline part.
	path.RemoveTail();
	EXPECT_EQ(path.OverflowCount(), 0);
	EXPECT_EQ(path.Count(), 7);
	EXPECT_TRUE(path.Contains(nodes[6]));
	path.RemoveTail();
	EXPECT_FALSE(path.Contains(nodes[6]));

	CMapInstancePath a;
	CMapInstancePath b;
	a.AddToTail(nodes[0]);
	a.AddToTail(nodes[1]);
	b.AddToTail(nodes[1]);
	b.AddToTail(nodes[0]);
	// Both paths hold the same two nodes in opposite order. Order is part of a path's identity,
	// for the hash as well as for equality.
	EXPECT_FALSE(a == b);
	EXPECT_NE(a.Hash(), b.Hash());
	CMapInstancePath c(a);
	EXPECT_TRUE(a == c);
	EXPECT_EQ(a.Hash(), c.Hash());
	// Appending keeps duplicates: two entries plus the same two reversed make four.
	c.AppendPath(b);
	EXPECT_EQ(c.Count(), 4);
	c.Clear();
	EXPECT_TRUE(c.IsEmpty());
	EXPECT_TRUE(c.AllVisible());
	EXPECT_EQ(c.GetCombinedRenderColor(), Color(255, 255, 255, 255));
}

TEST(MapNodeIdPath, FifteenthIdOverflows)
{
	CMapNodeIdPath path;
	for (int i = 1; i <= 15; ++i)
		path.AddToTail(i);
	EXPECT_EQ(path.Count(), 15);
	// Fourteen ids fit inline, so the fifteenth, at index 14, is the first in overflow. Indexing
	// reads across the boundary: path[14] gives 15.
	EXPECT_EQ(path.OverflowCount(), 1);
	EXPECT_EQ(path[14], 15);
	EXPECT_TRUE(CMapNodeIdPath::IsOverflowIndex(14));
	EXPECT_FALSE(CMapNodeIdPath::IsOverflowIndex(13));
	CMapNodeIdPath copy(path);
	EXPECT_TRUE(copy == path);
	// The copy has its own entries: shortening it to 14 empties its overflow and makes it differ
	// from the original, which still has 15.
	copy.RemoveTail();
	EXPECT_EQ(copy.OverflowCount(), 0);
	EXPECT_FALSE(copy == path);
}

TEST_F(MapWorldTest, IdPathOfANodeSeenDirectlyIsItsOwnId)
{
	CMapNode* a = Add(m_pWorld, "a");
	CMapNodeIdPath ids;
	CMapInstancePath().BuildNodeIdPath(a, ids);
	ASSERT_EQ(ids.Count(), 1);
	EXPECT_EQ(ids[0], a->GetNodeID());
	CMapInstancePath through;
	through.AddToTail(m_pWorld->GetChild(0));
	CMapNode* b = Add(m_pWorld, "b");
	// The result replaces what ids held: it had one entry before the call and has two after, not
	// three. The ids of the path's nodes come first, the node's own id last.
	through.BuildNodeIdPath(b, ids);
	ASSERT_EQ(ids.Count(), 2);
	EXPECT_EQ(ids[0], a->GetNodeID());
	EXPECT_EQ(ids[1], b->GetNodeID());
}

TEST_F(MapNodeReferenceTest, CopiedReferenceIdMovesTheNodesEntryInItsWorld)
{
	CMapNode* node = Add(m_pWorld, "node");
	ASSERT_NE(node, nullptr);
	const uint64 oldId = node->GetReferenceID();
	ASSERT_NE(oldId, 0u);
	CMapNode* waitingOwner = Add(m_pWorld, "owner");
	CMapNodeReference toOld;
	toOld.SetOwnerNode(waitingOwner);
	toOld.SetTargetReferenceID(oldId);
	CMapNodeReference toNew;
	toNew.SetOwnerNode(waitingOwner);
	toNew.SetTargetReferenceID(0x5151);
	ASSERT_EQ(toOld.GetTargetNode(), node);
	ASSERT_EQ(toNew.GetTargetNode(), nullptr);

	// A state copied in from outside the world, as an undo copy is put back.
	CMapNode* source = NewNode("MapNode", "node");
	source->SetReferenceID(0x5151);
	// Copying the state changes the id of a node already in the world, so its entry must move from
	// the old id to 0x5151. References waiting for the new id bind and those to the old one let
	// go, all within this call.
	node->CopyFrom(source, 1);
	EXPECT_EQ(node->GetReferenceID(), 0x5151u);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(0x5151), node);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(oldId), nullptr);
	EXPECT_EQ(toNew.GetTargetNode(), node);
	EXPECT_EQ(toOld.GetTargetNode(), nullptr);

	// Leaving the world takes the entry under the id the node now has.
	m_pWorld->RemoveChild(node, false);
	// If the entry were removed under the old id, this lookup would still return a node that has
	// left the world.
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(0x5151), nullptr);
	EXPECT_EQ(toNew.GetTargetNode(), nullptr);

	// An id another registered node holds stays with that node.
	m_pWorld->AddChild(node);
	CMapNode* holder = Add(m_pWorld, "holder");
	ASSERT_NE(holder, nullptr);
	// The node now copies an id that holder is registered under. The lookup must go on returning
	// holder, while the node's own entry for 0x5151 still goes.
	source->SetReferenceID(holder->GetReferenceID());
	node->CopyFrom(source, 1);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(holder->GetReferenceID()), holder);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(0x5151), nullptr);
	// The source was never added to the world, so the test destroys it itself.
	g_pDataModel->DestroyElement(source->GetHandle());
}

namespace
{
// What the reference lists must read: each add appends, each removal moves the last entry into the hole.
struct RefListModel_t
{
	std::vector<CMapNodeReference*> m_Entries;
	void Add(CMapNodeReference* reference) { m_Entries.push_back(reference); }
	void Remove(CMapNodeReference* reference)
	{
		for (size_t i = 0; i < m_Entries.size(); ++i)
		{
			if (m_Entries[i] == reference)
			{
				// Removing b from a, b, c, d gives a, d, c. If the match is the last entry it is
				// copied onto itself and then dropped.
				m_Entries[i] = m_Entries.back();
				m_Entries.pop_back();
				return;
			}
		}
	}
};

std::vector<CMapNodeReference*> RefListOfReferencers(const CMapNode* node)
{
	// Copies the list into a vector, so a whole list can be compared with the model in one check,
	// order included.
	const CUtlVector<CMapNodeReference*>& list = node->GetReferencers();
	return std::vector<CMapNodeReference*>(list.Base(), list.Base() + list.Count());
}

std::vector<CMapNodeReference*> RefListOfOwned(const CMapNode* node)
{
	const CUtlVector<CMapNodeReference*>& list = node->GetOwnedNodeReferences();
	return std::vector<CMapNodeReference*>(list.Base(), list.Base() + list.Count());
}
} // namespace

TEST_F(MapNodeReferenceTest, ReferenceListsKeepTheirOrderAtAnyLength)
{
	// A few references, and more than enough for a long list to be indexed.
	for (const int count : {5, 40})
	{
		SCOPED_TRACE(count);
		CMapNode* owner = Add(m_pWorld, "owner");
		CMapNode* other = Add(m_pWorld, "other");
		CMapNode* target = NewNode("MapNode", "target");
		// The id differs per round (0xA005, then 0xA028), because the first round's target stays
		// in the world and would otherwise answer for the second's.
		const uint64 targetId = 0xA000 + uint64(count);
		target->SetReferenceID(targetId);
		const uint64 otherId = other->GetReferenceID();
		RefListModel_t pending; // the world's list for targetId
		RefListModel_t referencers; // the target's referencers
		RefListModel_t otherReferencers;
		RefListModel_t owned; // the owner's own references
		// The node and world lists hold plain pointers to the references, so each one is allocated
		// on its own and keeps its address when this vector grows.
		std::vector<std::unique_ptr<CMapNodeReference>> references;
		for (int i = 0; i < count; ++i)
		{
			references.push_back(std::make_unique<CMapNodeReference>());
			references.back()->SetOwnerNode(owner);
			references.back()->SetTargetReferenceID(targetId);
			pending.Add(references.back().get());
			owned.Add(references.back().get());
		}
		// Some let go while the target is absent, out of order.
		for (int i = 0; i < count; i += 3)
		{
			// Multiplying by 7 scatters the picks without repeating one, as 7 shares no factor
			// with 5 or 40. With a count of 5 it clears 0 and then 1, turning 0, 1, 2, 3, 4 into
			// 4, 1, 2, 3 and then 4, 3, 2.
			CMapNodeReference* reference = references[size_t((i * 7) % count)].get();
			if (reference->GetTargetReferenceID() == 0)
				continue;
			reference->SetTargetReferenceID(0);
			// The owned model is left alone here: a reference without a target still belongs to
			// its owner.
			pending.Remove(reference);
		}
		EXPECT_EQ(m_pWorld->GetPendingReferenceCount(targetId), int(pending.m_Entries.size()));

		// The target arriving binds the waiting references in the world's list order.
		m_pWorld->AddChild(target);
		referencers = pending;
		EXPECT_EQ(RefListOfReferencers(target), referencers.m_Entries);

		// Retargets leave both lists of the old id and join those of the new one.
		for (int i = 1; i < count; i += 4)
		{
			// References cleared above have the id 0 and are passed over; they are in neither
			// node's list.
			CMapNodeReference* reference = references[size_t(i)].get();
			if (reference->GetTargetReferenceID() != targetId)
				continue;
			reference->SetTargetReferenceID(otherId);
			pending.Remove(reference);
			referencers.Remove(reference);
			otherReferencers.Add(reference);
		}
		EXPECT_EQ(RefListOfReferencers(target), referencers.m_Entries);
		EXPECT_EQ(RefListOfReferencers(other), otherReferencers.m_Entries);

		// Destroyed references leave every list.
		for (int i = count - 2; i >= 0; i -= 5)
		{
			CMapNodeReference* reference = references[size_t(i)].get();
			// The id is read and the models updated before the reset below, since the reference
			// can't be asked afterwards. The reset leaves a null slot, so the other indices still
			// fit and later loops must test for null.
			const uint64 id = reference->GetTargetReferenceID();
			if (id == targetId)
			{
				pending.Remove(reference);
				referencers.Remove(reference);
			}
			else if (id == otherId)
				otherReferencers.Remove(reference);
			owned.Remove(reference);
			references[size_t(i)].reset();
		}
		EXPECT_EQ(RefListOfReferencers(target), referencers.m_Entries);
		EXPECT_EQ(RefListOfReferencers(other), otherReferencers.m_Entries);
		EXPECT_EQ(RefListOfOwned(owner), owned.m_Entries);

		// References handed to another owner leave the first owner's list and join the other's; handed back, they
		// join the first list's end. Each change of owner lets go of the target and binds it again.
		RefListModel_t otherOwned;
		// Models a change of owner, which keeps the target id. The reference is removed and added
		// again in each list of that id, so it ends up last and the former last entry fills its
		// place. An id of 0 matches neither case and moves nothing.
		auto rebind = [&](CMapNodeReference* reference) {
			const uint64 id = reference->GetTargetReferenceID();
			RefListModel_t* lists[] = {id == targetId ? &pending : nullptr, id == targetId ? &referencers : nullptr,
				id == otherId ? &otherReferencers : nullptr};
			for (RefListModel_t* list : lists)
			{
				if (list)
				{
					list->Remove(reference);
					list->Add(reference);
				}
			}
		};
		for (int i = 2; i < count; i += 3)
		{
			CMapNodeReference* reference = references[size_t((i * 11) % count)].get();
			if (!reference || reference->GetOwnerNode() != owner)
				continue;
			reference->SetOwnerNode(other);
			rebind(reference);
			owned.Remove(reference);
			otherOwned.Add(reference);
		}
		EXPECT_EQ(RefListOfOwned(owner), owned.m_Entries);
		EXPECT_EQ(RefListOfOwned(other), otherOwned.m_Entries);
		for (size_t i = otherOwned.m_Entries.size(); i-- > 0;)
		{
			// Walking from the back means the entry handed back is the last one in the list, so no
			// other entry is moved into a hole and the index stays right as the list shrinks.
			CMapNodeReference* reference = otherOwned.m_Entries[i];
			reference->SetOwnerNode(owner);
			rebind(reference);
			otherOwned.Remove(reference);
			owned.Add(reference);
		}
		EXPECT_EQ(RefListOfOwned(owner), owned.m_Entries);
		EXPECT_TRUE(other->GetOwnedNodeReferences().Count() == 0);
		EXPECT_EQ(RefListOfReferencers(target), referencers.m_Entries);
		EXPECT_EQ(RefListOfReferencers(other), otherReferencers.m_Entries);

		// Copies of references (a cloned owner's) join at the end.
		CMapNode* cloneOwner = Add(m_pWorld, "cloneOwner");
		std::vector<std::unique_ptr<CMapNodeReference>> copies;
		for (const std::unique_ptr<CMapNodeReference>& reference : references)
		{
			if (!reference || reference->GetTargetReferenceID() != targetId || copies.size() >= 6)
				continue;
			// The copy has the target id but no owner, so it joins the lists only at SetOwnerNode
			// below. With a count of 5 the lists go from 4, 2 to 4, 2, copy of 2, copy of 4.
			copies.push_back(std::make_unique<CMapNodeReference>(*reference));
			copies.back()->SetOwnerNode(cloneOwner);
			pending.Add(copies.back().get());
			referencers.Add(copies.back().get());
		}
		EXPECT_EQ(RefListOfReferencers(target), referencers.m_Entries);
		EXPECT_EQ(m_pWorld->GetPendingReferenceCount(targetId), int(pending.m_Entries.size()));

		// An undo copy that takes the target's id away unbinds them all; putting the id back rebinds them in the
		// world's list order, as does the target leaving and coming back.
		CMapNode* source = NewNode("MapNode", "target");
		source->SetReferenceID(0xB000 + uint64(count));
		// The target stays in the world but answers to another id, so its referencers go while the
		// world's count for targetId is unchanged.
		target->CopyFrom(source, 1);
		EXPECT_TRUE(target->GetReferencers().Count() == 0);
		EXPECT_EQ(m_pWorld->GetPendingReferenceCount(targetId), int(pending.m_Entries.size()));
		source->SetReferenceID(targetId);
		target->CopyFrom(source, 1);
		// The expected order is taken from the pending model, because the target's list is built
		// anew by going through the world's list.
		EXPECT_EQ(RefListOfReferencers(target), pending.m_Entries);
		m_pWorld->RemoveChild(target, false);
		EXPECT_TRUE(target->GetReferencers().Count() == 0);
		m_pWorld->AddChild(target);
		EXPECT_EQ(RefListOfReferencers(target), pending.m_Entries);

		// Every reference let go empties the lists.
		copies.clear();
		// Destroying a reference must take it off its owner, its target and the world's list; the
		// nodes live on, and a pointer left in their lists would dangle.
		references.clear();
		EXPECT_TRUE(owner->GetOwnedNodeReferences().Count() == 0);
		EXPECT_TRUE(target->GetReferencers().Count() == 0);
		EXPECT_TRUE(other->GetReferencers().Count() == 0);
		EXPECT_EQ(m_pWorld->GetPendingReferenceCount(targetId), 0);
		g_pDataModel->DestroyElement(source->GetHandle());
	}
}
