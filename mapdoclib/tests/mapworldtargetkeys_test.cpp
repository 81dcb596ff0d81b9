// The world's answer to "which entity has this target": the first entity of the walk of the tree, read from what the
// world indexes, whatever was written since the entities joined and in whatever order chain nodes leave.
#include "gamedatanodetestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/entities/mapentity.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The walk the world's answer must equal: a node before its children, children in order, nested worlds entered, the
// first entity whose "target" equals the value letter case aside.
CMapEntity* FirstInTreeWalk(CMapNode* node, const char* value)
{
	for (int32 i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (!child)
			continue;
		if (CMapEntity* entity = child->AsMapEntity())
		{
			const char* text = entity->GetKeyValue("target");
			if (text && Z_stricmp_fast(text, value) == 0)
				return entity;
		}
		if (CMapEntity* found = FirstInTreeWalk(child, value))
			return found;
	}
	return nullptr;
}

std::string Describe(const CMapEntity* entity)
{
	return entity ? std::string(entity->GetTargetName()) : std::string("(none)");
}

class MapWorldTargetKeyTest : public GameDataNodeDocTest
{
protected:
	CMapEntity* MakeEntity(const char* name, const char* target, CMapNode* parent = nullptr,
		const char* className = "info_target")
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, parent);
		entity->SetKeyValue("classname", className);
		entity->SetKeyValue("targetname", name);
		if (target)
			entity->SetKeyValue("target", target);
		return entity;
	}
	CMapNode* MakeGroup(const char* name)
	{
		CMapNode* group =
			g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapGroup", name, m_pDoc->GetFileId()));
		EXPECT_NE(group, nullptr);
		if (group)
			m_pDoc->AddObject(group, nullptr);
		return group;
	}
	// The world's answer, checked against the walk, for each value.
	void ExpectAnswers(const char* stage, const std::vector<std::pair<const char*, CMapEntity*>>& rows)
	{
		CMapWorld* world = m_pDoc->GetWorld();
		for (const auto& [value, expected] : rows)
		{
			CMapEntity* found = world->FindEntityByKeyValue("target", value);
			EXPECT_EQ(found, expected) << stage << ": '" << value << "' gave " << Describe(found) << ", not "
									   << Describe(expected);
			EXPECT_EQ(FirstInTreeWalk(world, value), expected) << stage << ": the walk of '" << value << "'";
			EXPECT_EQ(world->FindEntityByKeyValue("TARGET", value), expected) << stage << ": key in capitals";
		}
	}
};
} // namespace

TEST_F(MapWorldTargetKeyTest, TheFirstEntityOfTheTreeWalkAnswersWhereverItStands)
{
	// The group comes first in the tree, so an entity moved into it comes before one listed earlier.
	CMapNode* group = MakeGroup("group");
	CMapEntity* listedFirst = MakeEntity("listed_first", "door");
	CMapEntity* movedIntoGroup = MakeEntity("moved", "DOOR");
	ASSERT_TRUE(group->AddChild(movedIntoGroup));
	// An entity below an entity is met right after its parent, before the parent's later siblings.
	CMapEntity* parent = MakeEntity("parent", "lamp");
	CMapEntity* below = MakeEntity("below", "crate", parent);
	CMapEntity* laterCrate = MakeEntity("later_crate", "crate");
	// Two of one target in plain order; a '*' is only a character of the key; a hidden entity counts.
	CMapEntity* pairFirst = MakeEntity("pair_first", "shared");
	MakeEntity("pair_second", "Shared");
	CMapEntity* starred = MakeEntity("starred", "d*");
	CMapEntity* hidden = MakeEntity("hidden", "unseen");
	hidden->SetVisible(false);
	// A game-data node that is no entity is passed over by the walk.
	auto* plain = g_pDataModel->GetElement<CMapGameDataNode>(
		g_pDataModel->CreateElement("CMapGameDataNode", "plain", m_pDoc->GetFileId()));
	ASSERT_NE(plain, nullptr);
	m_pDoc->AddObject(plain, nullptr);
	plain->SetKeyValue("target", "plain");
	CMapEntity* afterPlain = MakeEntity("after_plain", "plain");
	// An empty key is a value the walk compares too.
	CMapEntity* empty = MakeEntity("empty", "");
	CMapEntity* gone = MakeEntity("gone", "gone");
	ExpectAnswers("built", {{"door", movedIntoGroup}, {"Door", movedIntoGroup}, {"lamp", parent}, {"crate", below},
		{"shared", pairFirst}, {"d*", starred}, {"dx", nullptr}, {"d", nullptr}, {"unseen", hidden},
		{"plain", afterPlain}, {"", empty}, {"gone", gone}, {"nothing", nullptr}});

	// Moves inside the world change the tree order and nothing else.
	ASSERT_TRUE(group->AddChild(laterCrate));
	ASSERT_TRUE(m_pDoc->GetWorld()->AddChild(movedIntoGroup));
	m_pDoc->RemoveObjectDefault(gone);
	ExpectAnswers("moved and removed",
		{{"door", listedFirst}, {"crate", laterCrate}, {"gone", nullptr}, {"shared", pairFirst}, {"lamp", parent}});
	EXPECT_EQ(m_pDoc->GetWorld()->FindEntityByKeyValue("target", nullptr), nullptr);
}

TEST_F(MapWorldTargetKeyTest, EntitiesOfANestedWorldAreMetWhereTheWorldStandsInTheTree)
{
	CMapEntity* before = MakeEntity("before", "early");
	CMapWorld* inner =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "inner", m_pDoc->GetFileId()));
	ASSERT_NE(inner, nullptr);
	CMapNode::InitWorldIdentity(inner, nullptr);
	CMapEntity* innerEarly = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	ASSERT_TRUE(inner->AddChild(innerEarly));
	innerEarly->SetKeyValue("targetname", "inner_early");
	innerEarly->SetKeyValue("target", "early");
	CMapEntity* innerLate = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	ASSERT_TRUE(inner->AddChild(innerLate));
	innerLate->SetKeyValue("targetname", "inner_late");
	innerLate->SetKeyValue("target", "late");
	inner->InitializeAfterLoad(nullptr);
	ASSERT_TRUE(m_pDoc->GetWorld()->AddChild(inner));
	ASSERT_EQ(m_pDoc->GetWorld()->GetChildWorlds().Count(), 1);
	CMapEntity* after = MakeEntity("after", "late");
	CMapEntity* afterToo = MakeEntity("after_too", "early");
	ExpectAnswers("nested", {{"early", before}, {"late", innerLate}});
	// A key written inside the nested world after it joined is followed by its index.
	innerEarly->SetKeyValue("target", "inner_only");
	before->SetKeyValue("target", "");
	ExpectAnswers("rewritten", {{"early", afterToo}, {"inner_only", innerEarly}, {"late", innerLate}});
	m_pDoc->GetWorld()->RemoveChild(inner, false);
	ExpectAnswers("nested world gone", {{"late", after}, {"inner_only", nullptr}});
	g_pDataModel->DestroyElement(inner->GetHandle());
}

namespace
{
// A target change recorded as one undo step and undone at once.
void TargetChangeThenUndone(CMapEntity* e)
{
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("retarget", "retarget");
	e->SetKeyValue("target", "written");
	g_pDataModel->PopUndo();
	g_pDataModel->Undo();
}
} // namespace

TEST_F(MapWorldTargetKeyTest, TheAnswerFollowsATargetKeyWrittenByAnyPath)
{
	struct Case_t
	{
		const char* m_pPath;
		// Writes "written" over "original"; returns the "target" the entity carries afterwards.
		const char* (*m_pWrite)(CMapEntity* entity);
	};
	const Case_t cases[] = {
		{"key write",
			[](CMapEntity* e) {
				e->SetKeyValue("target", "written");
				return "written";
			}},
		{"key write in another spelling",
			[](CMapEntity* e) {
				e->SetKeyValue("TARGET", "written");
				return "written";
			}},
		{"store on the attribute",
			[](CMapEntity* e) {
				e->GetProperties()->FindAttribute("target")->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("written"));
				return "written";
			}},
		{"undo of a key write",
			[](CMapEntity* e) {
				TargetChangeThenUndone(e);
				g_pDataModel->SetUndoEnabled(false);
				return "original";
			}},
		{"redo of a key write",
			[](CMapEntity* e) {
				TargetChangeThenUndone(e);
				g_pDataModel->Redo();
				g_pDataModel->SetUndoEnabled(false);
				return "written";
			}},
		{"key removed",
			[](CMapEntity* e) {
				e->RemoveKeyAttribute(e->FindKeyAttribute("target"));
				return "";
			}},
		{"key cleared",
			[](CMapEntity* e) {
				e->ClearKey("target");
				return "";
			}},
		{"newer spelling of the key removed",
			[](CMapEntity* e) {
				// The newest of two spellings is the one read; removing it leaves the older one's value.
				CEditGameClassProps* props = e->GetProperties();
				props->CreateAttribute("TARGET", AT_STRING)->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("original"));
				props->FindAttribute("target")->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("written"));
				EXPECT_STREQ(e->GetKeyValue("target"), "original");
				props->RemoveKeyExact("TARGET");
				return "written";
			}},
		{"properties of a copy taken",
			[](CMapEntity* e) {
				CMapEntity* source = CMapEntity::CreateNode(e->GetFileId(), nullptr, __FILE__, __LINE__);
				source->SetKeyValue("targetname", e->GetTargetName());
				source->SetKeyValue("target", "written");
				e->CopyFrom(source, 0);
				g_pDataModel->DestroyElement(source->GetHandle());
				return "written";
			}},
	};
	int row = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pPath);
		const std::string name = "entity" + std::to_string(row++);
		// Listed and met after the entity, a second entity keeps the value the write leaves behind.
		CMapEntity* entity = MakeEntity(name.c_str(), "original");
		ASSERT_EQ(m_pDoc->GetWorld()->FindEntityByKeyValue("target", "original"), entity);
		const char* after = c.m_pWrite(entity);
		ASSERT_EQ(Key(entity, "target"), *after ? after : Key(entity, "target"));
		CMapEntity* keeper = MakeEntity((name + "_keeper").c_str(), std::strcmp(after, "original") == 0 ? "written" : "original");
		const char* left = std::strcmp(after, "original") == 0 ? "written" : "original";
		if (*after)
			ExpectAnswers(c.m_pPath, {{after, entity}, {left, keeper}});
		else
			ExpectAnswers(c.m_pPath, {{"written", nullptr}, {left, keeper}});
		m_pDoc->RemoveObjectDefault(entity);
		m_pDoc->RemoveObjectDefault(keeper);
		ExpectAnswers(c.m_pPath, {{"written", nullptr}, {"original", nullptr}});
	}
	g_pDataModel->GetUndoManager().WipeUndo();
}

// A chain a -> b -> c -> d -> e, its nodes removed in a given order; the node before each removed one is the first
// entity of the walk whose "target" names it, and it takes over the removed node's successor.
TEST_F(MapWorldTargetKeyTest, RemovedChainNodesCloseTheChainInAnyOrder)
{
	struct Case_t
	{
		const char* m_pOrder;  // the nodes removed, one letter each
		const char* m_pTarget; // a's "target" afterwards
	};
	const Case_t cases[] = {
		{"bcd", "e"},
		{"dcb", "e"},
		{"cbd", "e"},
		{"c", "b"},
		{"b", "c"},
		{"e", "b"},
	};
	int rowIndex = 0;
	for (const Case_t& row : cases)
	{
		SCOPED_TRACE(row.m_pOrder);
		const std::string prefix = "row" + std::to_string(rowIndex++) + "_";
		std::vector<CMapEntity*> chain;
		for (char letter = 'a'; letter <= 'e'; ++letter)
		{
			const std::string name = prefix + letter;
			const std::string next = prefix + char(letter + 1);
			chain.push_back(MakeEntity(name.c_str(), letter < 'e' ? next.c_str() : nullptr, nullptr,
				"info_tosk_toner_path_node"));
		}
		for (const char* p = row.m_pOrder; *p; ++p)
			m_pDoc->RemoveObjectDefault(chain[size_t(*p - 'a')]);
		EXPECT_EQ(Key(chain[0], "target"), prefix + row.m_pTarget);
	}
}

TEST_F(MapWorldTargetKeyTest, OfTwoNodesBeforeARemovedOneTheFirstInTheTreeTakesItsSuccessor)
{
	// x2 is listed after x1 but stands first in the tree, inside a group at the top.
	CMapNode* group = MakeGroup("group");
	CMapEntity* x1 = MakeEntity("x1", "b", nullptr, "info_tosk_toner_path_node");
	CMapEntity* x2 = MakeEntity("x2", "B", nullptr, "info_tosk_toner_path_node");
	ASSERT_TRUE(group->AddChild(x2));
	CMapEntity* b = MakeEntity("b", "c", nullptr, "info_tosk_toner_path_node");
	MakeEntity("c", nullptr, nullptr, "info_tosk_toner_path_node");
	m_pDoc->RemoveObjectDefault(b);
	EXPECT_EQ(Key(x2, "target"), "c");
	EXPECT_EQ(Key(x1, "target"), "b");
}

TEST_F(MapWorldTargetKeyTest, AGroupOfChainNodesRemovedWholeClosesOverEachAsItLeaves)
{
	// The group leaves child by child: when b leaves, a has left the indexes but is still in the tree, and the walk
	// finds it; so a ends up naming e, the first node outside the group.
	CMapNode* group = MakeGroup("group");
	std::vector<CMapEntity*> chain;
	for (char letter = 'a'; letter <= 'e'; ++letter)
	{
		const std::string name(1, letter);
		const std::string next(1, char(letter + 1));
		chain.push_back(MakeEntity(name.c_str(), letter < 'e' ? next.c_str() : nullptr,
			letter < 'e' ? group : nullptr, "info_tosk_toner_path_node"));
	}
	// Kept as elements, so that what the removal wrote on them can be read.
	m_pDoc->RemoveObject(group, MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_EQ(Key(chain[0], "target"), "e");
	EXPECT_EQ(Key(chain[3], "target"), "e");
	EXPECT_EQ(m_pDoc->GetWorld()->FindEntityByKeyValue("target", "e"), nullptr);
	g_pDataModel->DestroyElement(group->GetHandle());
}
