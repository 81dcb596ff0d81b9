// Entity searches, unique names and map settings of a world.
#include "kv3fgdtestsupport.h"
#include "maptestfixture.h"

#include <gtest/gtest.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapprefab.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Classes with a common base, so that searches by class or base have a hierarchy to follow.
constexpr const char kSearchClasses[] = R"(
@BaseClass = prop_base []
@PointClass base(prop_base) = prop_dynamic []
@PointClass base(prop_base) = light_spot []
@PointClass = prop_static []
@PointClass = info_target []
)";

// Fixture for the searches. It extends the world fixture with a small set of game classes made
// active for the duration of a test, so that searches by class or base have definitions to look
// in. AddEntity fills the world, and Joined turns a result into one string to compare.
class MapWorldSearchTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		// Load errors are reported one by one without stopping the test, so a mistake in the class
		// text shows up beside the search results it spoils.
		for (const std::string& error : kv3fgdtest::LoadGameData(m_Config, kSearchClasses))
			ADD_FAILURE() << error;
		SetActiveGameConfig(&m_Config);
	}
	void TearDown() override
	{
		// The active config is a pointer to this fixture's member. It is withdrawn first, so that
		// neither the base teardown nor a later test can reach m_Config through it.
		SetActiveGameConfig(nullptr);
		MapWorldTest::TearDown();
	}
	CMapGameDataNode* AddEntity(CMapNode* parent, const char* className, const char* targetName)
	{
		// Class and target name are set before the entity joins its parent, so the world first
		// sees it with both in place. A failed join is recorded, but the entity is still returned,
		// and callers go on using it.
		auto* entity = static_cast<CMapGameDataNode*>(NewNode("CMapGameDataNode", targetName));
		entity->SetClassName(className, false);
		entity->SetTargetName(targetName, false);
		EXPECT_TRUE(parent->AddChild(entity));
		return entity;
	}
	// SetActiveGameConfig holds the address of this member from SetUp to TearDown, so it has to
	// stay a member and not become a local of SetUp.
	CEditorGameConfig m_Config;
	static CUtlVector<CUtlString> Names(const CUtlVector<CMapNode*>& nodes)
	{
		CUtlVector<CUtlString> names;
		// The cast is unchecked: pass lists that hold entity nodes, as the searches here return
		// them, not arbitrary map nodes.
		for (CMapNode* node : nodes)
			names.AddToTail(CUtlString(static_cast<CMapEntityIONode*>(node)->GetTargetName()));
		return names;
	}
	// One string carries the count, the order and any duplicates of a result. Entities named "a"
	// and "b" give "a,b", and an empty list gives "". The comma is added once there is text, so an
	// unnamed entity at the front leaves no trace.
	static std::string Joined(const CUtlVector<CMapNode*>& nodes)
	{
		std::string text;
		for (const CUtlString& name : Names(nodes))
			text += (text.empty() ? "" : ",") + std::string(name.Get());
		return text;
	}
};

TEST_F(MapWorldSearchTest, SearchKindsMatchClassBaseOrTargetName)
{
	AddEntity(m_pWorld, "prop_static", "crate");
	AddEntity(m_pWorld, "prop_dynamic", "door");
	AddEntity(m_pWorld, "light_spot", "lamp");
	CUtlVector<CMapNode*> out;

	struct Case_t
	{
		const char* m_pattern;
		int32 m_kinds;
		const char* m_expected;
	};
	// The class of "crate" has no base, while "door" and "lamp" share prop_base. So prop_base
	// finds nothing by class name, since no entity is of that very class, but finds both of those
	// by class or base. A class also passes the base test by its own name, as light_spot shows.
	// Patterns ignore case.
	const Case_t cases[] = {
		{"prop_*", MAP_SEARCH_CLASS_NAME, "crate,door"},
		{"PROP_STATIC", MAP_SEARCH_CLASS_NAME, "crate"},
		{"prop_base", MAP_SEARCH_CLASS_NAME, ""},
		{"prop_base", MAP_SEARCH_CLASS_OR_BASE, "door,lamp"},
		{"light_spot", MAP_SEARCH_CLASS_OR_BASE, "lamp"},
		{"d*", MAP_SEARCH_TARGET_NAME, "door"},
		{"lamp", MAP_SEARCH_CLASS_NAME | MAP_SEARCH_TARGET_NAME, "lamp"},
		// An entity passing two tests is listed once.
		{"*", MAP_SEARCH_CLASS_NAME | MAP_SEARCH_TARGET_NAME | MAP_SEARCH_CLASS_OR_BASE, "crate,door,lamp"},
	};
	for (const Case_t& c : cases)
	{
		// The same list is handed to every case without being emptied. Without MAP_SEARCH_APPEND a
		// search replaces what the list held, and the row expecting "" relies on that after two
		// rows that found something.
		const bool found = FindEntities(m_pWorld, &out, c.m_pattern, c.m_kinds, 0);
		EXPECT_EQ(Joined(out), c.m_expected) << c.m_pattern << " kinds " << c.m_kinds;
		EXPECT_EQ(found, *c.m_expected != 0) << c.m_pattern;
	}
	// The world itself is a listed entity node but never a search result by class.
	EXPECT_FALSE(FindEntitiesByClassName(m_pWorld, &out, "worldspawn", 0));
}

TEST_F(MapWorldSearchTest, NameSearchListsEveryEntityNodeAndAppendsOnRequest)
{
	// With the world's own name blank, Joined gives the same text whether or not the world leads
	// the result of the '*' search.
	m_pWorld->SetTargetName("", false);
	AddEntity(m_pWorld, "info_target", "alpha");
	AddEntity(m_pWorld, "info_target", "beta");
	CUtlVector<CMapNode*> out;
	EXPECT_TRUE(FindEntitiesByName(m_pWorld, &out, "*", 0));
	EXPECT_EQ(Joined(out), "alpha,beta") << "a lone '*' lists every listed entity node";

	EXPECT_FALSE(FindEntitiesByName(m_pWorld, &out, "", 0));
	EXPECT_EQ(out.Count(), 0) << "an empty name clears the output";

	EXPECT_TRUE(FindEntitiesByName(m_pWorld, &out, "ALPHA", 0));
	// The first search replaces the list and the second adds to it, so the order is that of the
	// calls. The names also show that the match ignores case.
	EXPECT_TRUE(FindEntitiesByName(m_pWorld, &out, "beta", MAP_SEARCH_APPEND));
	EXPECT_EQ(Joined(out), "alpha,beta");
	EXPECT_FALSE(FindEntitiesByName(m_pWorld, &out, nullptr, MAP_SEARCH_APPEND));
	EXPECT_EQ(out.Count(), 2) << "appending keeps what is there even when nothing is found";
}

TEST_F(MapWorldSearchTest, VisibleOnlySkipsHiddenEntitiesAndHiddenNestedWorlds)
{
	AddEntity(m_pWorld, "info_target", "shown");
	CMapGameDataNode* hidden = AddEntity(m_pWorld, "info_target", "hidden");
	hidden->SetVisible(false);
	CMapWorld* nested = NewWorld("nested");
	m_pWorld->AddChildWorld(nested);
	AddEntity(nested, "info_target", "inner");

	CUtlVector<CMapNode*> out;
	// No visibility flag is given here, so the hidden entity is expected in the answer. Hiding
	// matters to a search when MAP_SEARCH_VISIBLE_ONLY is set.
	FindEntitiesByClassName(m_pWorld, &out, "info_target", 0);
	EXPECT_EQ(Joined(out), "shown,hidden") << "nested worlds only on request";
	FindEntitiesByClassName(m_pWorld, &out, "info_target", MAP_SEARCH_NESTED_WORLDS);
	EXPECT_EQ(Joined(out), "shown,hidden,inner");
	FindEntitiesByClassName(m_pWorld, &out, "info_target", MAP_SEARCH_NESTED_WORLDS | MAP_SEARCH_VISIBLE_ONLY);
	EXPECT_EQ(Joined(out), "shown,inner");
	// The entity "inner" stays visible itself. It drops out of the next search because the world
	// that holds it is hidden and is not entered.
	nested->SetVisible(false);
	FindEntitiesByClassName(m_pWorld, &out, "info_target", MAP_SEARCH_NESTED_WORLDS | MAP_SEARCH_VISIBLE_ONLY);
	EXPECT_EQ(Joined(out), "shown");

	FindEntitiesByName(m_pWorld, &out, "inner", MAP_SEARCH_NESTED_WORLDS);
	EXPECT_EQ(out.Count(), 1);

	CUtlVector<CMapWorld*> worlds;
	// The nested world is hidden by now. Flags of 0 list it all the same, while the 7 passed below
	// leaves it out.
	CopyChildWorlds(m_pWorld, &worlds, 0);
	EXPECT_EQ(worlds.Count(), 1);
	CopyChildWorlds(m_pWorld, &worlds, 7);
	EXPECT_EQ(worlds.Count(), 0);
	m_pWorld->RemoveChildWorld(nested);
	g_pDataModel->DestroyElement(nested->GetHandle());
}

TEST_F(MapWorldSearchTest, VisibleOnlyEntersANestedWorldOnlyWhenAnInstanceShowsIt)
{
	// A nested world placed by instances is entered when one of them is visible with its contents shown.
	struct Case_t
	{
		// The two arrays are indexed alike: entry i of both belongs to instance i.
		const char* m_pWhat;
		bool m_bVisible[2];
		bool m_bShowContents[2];
		bool m_bEntered;
	};
	// Both conditions must hold on the same instance. In "one hidden, the other with contents off"
	// the first has its contents on but is hidden, and the second is visible but shows no
	// contents, so the world is not entered although each condition is met somewhere.
	const Case_t cases[] = {
		{"both shown", {true, true}, {true, true}, true},
		{"one hidden, one shown", {false, true}, {true, true}, true},
		{"both hidden", {false, false}, {true, true}, false},
		{"visible but contents off", {true, true}, {false, false}, false},
		{"one hidden, the other with contents off", {false, true}, {true, false}, false},
		{"one with contents off, the other shown", {true, true}, {false, true}, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		// Each case builds its own nested world and takes it apart at the end. One left behind
		// would add to the counts that the next case reads from m_pWorld.
		CMapWorld* nested = NewWorld("nested");
		m_pWorld->AddChildWorld(nested);
		AddEntity(nested, "info_target", "inner");
		CMapInstance* instances[2] = {};
		for (int i = 0; i < 2; ++i)
		{
			instances[i] = static_cast<CMapInstance*>(Add(m_pWorld, i ? "placeB" : "placeA", "CMapInstance"));
			ASSERT_NE(instances[i], nullptr);
			instances[i]->SetTarget(nested, true);
			instances[i]->SetVisible(c.m_bVisible[i]);
			instances[i]->SetShowContents(c.m_bShowContents[i]);
		}
		// Confirms that both instances are known as pointing at the nested world before any result
		// is judged. A visible nested world that no instance places is entered as well, as the
		// test above shows, so without this check a lost link could pass for a correct answer.
		CUtlVector<CMapNode*> targeting;
		ASSERT_TRUE(CMapNode::GetTargetingNodes(nested, &targeting));
		ASSERT_EQ(targeting.Count(), 2);

		CUtlVector<CMapWorld*> worlds;
		GetChildWorlds(m_pWorld, &worlds, MAP_SEARCH_NESTED_WORLDS | MAP_SEARCH_VISIBLE_ONLY);
		EXPECT_EQ(worlds.Count(), c.m_bEntered ? 1 : 0);
		CUtlVector<CMapNode*> out;
		FindEntitiesByName(m_pWorld, &out, "inner", MAP_SEARCH_NESTED_WORLDS | MAP_SEARCH_VISIBLE_ONLY);
		EXPECT_EQ(out.Count(), c.m_bEntered ? 1 : 0);
		// Emptied by hand so that the count below speaks for the next call alone.
		worlds.RemoveAll();
		GetChildWorlds(m_pWorld, &worlds, MAP_SEARCH_NESTED_WORLDS);
		EXPECT_EQ(worlds.Count(), 1) << "without the visible flag every nested world is entered";

		for (CMapInstance* instance : instances)
		{
			// The targets are released and the instances destroyed before the nested world goes,
			// so no instance is left pointing at a destroyed world.
			instance->SetTarget(nullptr, true);
			m_pWorld->RemoveChild(instance, false);
			g_pDataModel->DestroyElement(instance->GetHandle());
		}
		m_pWorld->RemoveChildWorld(nested);
		g_pDataModel->DestroyElement(nested->GetHandle());
	}
}

// The whole-list walk a name search is held to: each world's entity list in order, then its nested worlds.
void NameSearchByWalkForIndexCheck(const CMapWorld* world, const char* name, int32 flags, CUtlVector<CMapNode*>* out)
{
	// This walk uses no name index. It is the plain reference that indexed answers are compared
	// with, and its order, the list order of a world followed by its nested worlds, is part of
	// what is compared.
	for (CMapEntityIONode* entity : world->GetEntityList())
	{
		// The list may hold null entries, so the null test has to come before the visibility test.
		if (!entity || ((flags & MAP_SEARCH_VISIBLE_ONLY) && !entity->IsVisible()))
			continue;
		// The comparison returns 0 for a match, as strcmp does. The pattern is the first argument
		// and the entity's name the second.
		if (Z_CompareNameWithWildcards(name, entity->GetTargetName()) == 0)
			out->AddToTail(entity);
	}
	// The same flags go down to every level, so a nested world is entered on the same terms as the
	// first. The recursion finishes one nested world and everything below it before it turns to
	// the next.
	CUtlVector<CMapWorld*> nested;
	GetChildWorlds(world, &nested, flags);
	for (CMapWorld* child : nested)
		NameSearchByWalkForIndexCheck(child, name, flags, out);
}

TEST_F(MapWorldSearchTest, NameSearchAnswersAsTheWalkDoesAfterRenamesAndRemovals)
{
	CMapGameDataNode* first = AddEntity(m_pWorld, "info_target", "door");
	AddEntity(m_pWorld, "info_target", "DOOR");
	CMapGameDataNode* lamp = AddEntity(m_pWorld, "info_target", "lamp");
	AddEntity(m_pWorld, "info_target", "Door");
	AddEntity(m_pWorld, "info_target", "crate");
	CMapGameDataNode* quiet = AddEntity(m_pWorld, "info_target", "shed");
	CMapGameDataNode* gate = AddEntity(m_pWorld, "info_target", "door");
	CMapGameDataNode* hidden = AddEntity(m_pWorld, "info_target", "door");
	hidden->SetVisible(false);
	CMapWorld* a = NewWorld("a");
	CMapWorld* b = NewWorld("b");
	CMapWorld* a1 = NewWorld("a1");
	m_pWorld->AddChildWorld(a);
	m_pWorld->AddChildWorld(b);
	a->AddChildWorld(a1);
	AddEntity(a, "info_target", "door");
	AddEntity(a, "info_target", "lamp");
	AddEntity(b, "info_target", "dOoR");
	AddEntity(a1, "info_target", "door");
	CMapGameDataNode* hiddenWorldDoor = AddEntity(a1, "info_target", "door");
	a1->SetVisible(false);

	// A removal moves the last listed entity into the gap, and names change after they were indexed.
	m_pWorld->RemoveChild(first, false);
	// The key is rewritten first and the world told afterwards. UpdateEntityNameBucket is given
	// just the entity, so the new name must already be stored when it is called.
	lamp->SetKeyValue("targetname", "doOR");
	m_pWorld->UpdateEntityNameBucket(lamp);
	gate->SetKeyValue("targetname", "gate");
	m_pWorld->UpdateEntityNameBucket(gate);
	// A name written straight to the properties tells no index: a search finds it all the same.
	quiet->SetTargetName("door", false);
	hiddenWorldDoor->SetKeyValue("targetname", "LAMP");
	a1->UpdateEntityNameBucket(hiddenWorldDoor);

	// The list mixes spellings that differ in case, names that were left behind ("shed"), near
	// misses that must not pass for "door" ("doo", "door1"), and wildcard patterns. "away" matches
	// nothing in the first round and is taken up by the later ones.
	const char* const names[] = {"door", "DOOR", "lamp", "gate", "crate", "shed", "absent", "doo", "door1", "d*r", "*",
		"*amp", "post", "away"};
	const int32 flagSets[] = {0, MAP_SEARCH_VISIBLE_ONLY, MAP_SEARCH_NESTED_WORLDS,
		MAP_SEARCH_NESTED_WORLDS | MAP_SEARCH_VISIBLE_ONLY};
	// Compares search and walk for every name under every flag set. The stage text tells the three
	// rounds apart in a failure message.
	const auto answersAsTheWalk = [&](const char* stage) {
		for (const char* name : names)
		{
			for (int32 flags : flagSets)
			{
				CUtlVector<CMapNode*> expected;
				NameSearchByWalkForIndexCheck(m_pWorld, name, flags, &expected);
				CUtlVector<CMapNode*> found;
				const bool any = FindEntitiesByName(m_pWorld, &found, name, flags);
				// The nodes are compared by address, position by position. Several entities carry
				// the same name, so equal text would not prove that the same entities were found
				// in the same order.
				bool same = found.Count() == expected.Count();
				for (int i = 0; same && i < found.Count(); ++i)
					same = found[i] == expected[i];
				EXPECT_TRUE(same) << stage << ": " << name << " flags " << flags << ": " << Joined(found)
								  << " against " << Joined(expected);
				EXPECT_EQ(any, expected.Count() > 0) << stage << ": " << name << " flags " << flags;

				// Appending keeps what was there and adds the same answer behind it.
				CUtlVector<CMapNode*> appended;
				// The world serves as a marker: it must still be at index 0 after the appending
				// search.
				appended.AddToTail(m_pWorld);
				FindEntitiesByName(m_pWorld, &appended, name, flags | MAP_SEARCH_APPEND);
				// A failure here leaves the lambda, not the test. The stages and the clean-up that
				// follow still run.
				ASSERT_EQ(appended.Count(), expected.Count() + 1) << stage << ": " << name << " flags " << flags;
				EXPECT_EQ(appended[0], m_pWorld);

				// The single look-up answers the first entity of this world's walk.
				if (flags & MAP_SEARCH_NESTED_WORLDS)
					continue;
				// FindEntityByName looks in this one world, so it is compared with the walk where
				// nested worlds were not asked for. It must give the walk's first entity, or null
				// when the walk is empty.
				const CMapEntityIONode* single = m_pWorld->FindEntityByName(name, (flags & MAP_SEARCH_VISIBLE_ONLY) != 0);
				EXPECT_EQ(single, expected.IsEmpty() ? nullptr : expected[0]) << stage << ": " << name << " flags "
																			  << flags;
			}
		}
	};
	answersAsTheWalk("renamed and removed");
	// The walk found what the case mix was built to show, so the comparisons above were not of empty answers.
	CUtlVector<CMapNode*> doors;
	NameSearchByWalkForIndexCheck(m_pWorld, "door", MAP_SEARCH_NESTED_WORLDS, &doors);
	// Removing "first" moved the hidden "door" to its place at the front. After it come DOOR, the
	// former lamp (doOR), Door and the former shed (door). Then follow the door of world a, the
	// door of a1, which lies inside a, and last the dOoR of b.
	EXPECT_EQ(Joined(doors), "door,DOOR,doOR,Door,door,door,door,dOoR");

	// Names stored by the paths that tell neither document nor index: straight on the attribute, by attribute name,
	// and a name left and taken back, which files the entity behind others of its name that are listed after it.
	CMapGameDataNode* post = AddEntity(m_pWorld, "info_target", "post");
	// The attribute is written directly, so the world is not told. The entity joined as "post" and
	// has to be found as "Door" from here on, and no longer as "post".
	post->GetProperties()->FindAttribute("targetname")->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("Door"));
	CMapGameDataNode* byName = AddEntity(b, "info_target", "gate");
	EXPECT_TRUE(byName->SetAttributeValueFromString("targetname", "door"));
	// The first entity answering to "DOOR" is the hidden "door" that filled the gap at the front
	// of the list. It leaves its name, is searched for, and then takes the name back in capitals,
	// which is why the final list starts with DOOR twice.
	CMapGameDataNode* returning = static_cast<CMapGameDataNode*>(m_pWorld->FindEntityByName("DOOR", false));
	ASSERT_NE(returning, nullptr);
	returning->SetTargetName("away", false);
	answersAsTheWalk("left its name");
	returning->SetTargetName("DOOR", false);
	AddEntity(m_pWorld, "info_target", "away");
	answersAsTheWalk("stored without notice");
	doors.RemoveAll();
	NameSearchByWalkForIndexCheck(m_pWorld, "door", MAP_SEARCH_NESTED_WORLDS, &doors);
	EXPECT_EQ(Joined(doors), "DOOR,DOOR,doOR,Door,door,Door,door,door,dOoR,door");

	// The worlds are detached from the innermost outwards and destroyed once none is nested in
	// another.
	a->RemoveChildWorld(a1);
	m_pWorld->RemoveChildWorld(a);
	m_pWorld->RemoveChildWorld(b);
	g_pDataModel->DestroyElement(a1->GetHandle());
	g_pDataModel->DestroyElement(a->GetHandle());
	g_pDataModel->DestroyElement(b->GetHandle());
}

// Every way an entity's target name can be written without telling the document; the look-ups must follow each.
// A rename told to the world as a document tells it, recorded as one undo step and undone at once: the data model's
// own write back is told to nobody.
void RenameToldThenUndone(CMapEntityIONode* e)
{
	// Undo is still enabled on return, so that the redo case can call Redo next. Both callers
	// switch it off themselves afterwards.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("rename", "rename");
	e->SetTargetName("renamed", false);
	// The world files the entity under "renamed" here. Undo then puts "original" back without
	// telling it, so that filing is out of date when the look-ups run.
	e->GetWorld()->UpdateEntityNameBucket(e);
	g_pDataModel->PopUndo();
	g_pDataModel->Undo();
}

TEST_F(MapWorldSearchTest, NameLookUpsFollowATargetNameWrittenByAnyPath)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("silentrenames.vmap");
	g_pDataModel->SetFileRoot(file, m_pWorld->GetHandle());
	// The rename is a plain function pointer, so the lambdas below cannot capture anything and
	// reach all they need through the entity or global objects.
	struct Case_t
	{
		const char* m_pPath;
		bool m_bPrefab;
		// Writes "renamed" over "original"; returns the name the entity carries afterwards.
		const char* (*m_pRename)(CMapEntityIONode* entity);
	};
	const Case_t cases[] = {
		{"SetTargetName untold", false,
			[](CMapEntityIONode* e) {
				e->SetTargetName("renamed", false);
				return "renamed";
			}},
		{"key write outside a document", false,
			[](CMapEntityIONode* e) {
				static_cast<CMapGameDataNode*>(e)->SetKeyValue("targetname", "renamed");
				return "renamed";
			}},
		{"store on the attribute", false,
			[](CMapEntityIONode* e) {
				CDmAttribute* key = static_cast<CMapGameDataNode*>(e)->GetProperties()->FindAttribute("targetname");
				key->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("renamed"));
				return "renamed";
			}},
		{"attribute write by name", false,
			[](CMapEntityIONode* e) {
				EXPECT_TRUE(e->SetAttributeValueFromString("targetname", "renamed"));
				return "renamed";
			}},
		{"undo of a rename", false,
			[](CMapEntityIONode* e) {
				RenameToldThenUndone(e);
				g_pDataModel->SetUndoEnabled(false);
				return "original";
			}},
		{"redo of a rename", false,
			[](CMapEntityIONode* e) {
				RenameToldThenUndone(e);
				g_pDataModel->Redo();
				g_pDataModel->SetUndoEnabled(false);
				return "renamed";
			}},
		{"key removed", false,
			[](CMapEntityIONode* e) {
				// Without the key the name reads as empty, so this case returns "". The look-ups
				// by the new name are then skipped, and the entity must merely be gone from
				// "original".
				static_cast<CMapGameDataNode*>(e)->RemoveKeyAttribute(
					static_cast<CMapGameDataNode*>(e)->FindKeyAttribute("targetname"));
				return "";
			}},
		{"newer spelling of the key removed", false,
			[](CMapEntityIONode* e) {
				// The newest of two spellings is the one read; removing it leaves the older one's value.
				CEditGameClassProps* props = static_cast<CMapGameDataNode*>(e)->GetProperties();
				// Both spellings are prepared so that the name still reads "original" right before
				// the removal. The removal itself is what changes the name to "renamed", without
				// any write to the key that is left.
				props->CreateAttribute("TARGETNAME", AT_STRING)
					->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("original"));
				props->FindAttribute("targetname")->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("renamed"));
				EXPECT_STREQ(e->GetTargetName(), "original");
				props->RemoveKeyExact("TARGETNAME");
				return "renamed";
			}},
		{"prefab SetTargetName untold", true,
			[](CMapEntityIONode* e) {
				e->SetTargetName("renamed", false);
				return "renamed";
			}},
		{"prefab copy", true,
			[](CMapEntityIONode* e) {
				// The source prefab is not added to the world and is destroyed right after the
				// copy, so the name found later has to be the entity's own.
				CMapPrefab* source = CreateMapPrefab(DMFILEID_INVALID, "source", __FILE__, __LINE__);
				source->SetTargetName("renamed", false);
				e->CopyFrom(source, 0);
				g_pDataModel->DestroyElement(source->GetHandle());
				return "renamed";
			}},
	};
	for (const Case_t& c : cases)
	{
		CMapEntityIONode* entity = nullptr;
		if (c.m_bPrefab)
		{
			CMapPrefab* prefab = CreateMapPrefab(file, "prefab", __FILE__, __LINE__);
			prefab->SetTargetName("original", false);
			EXPECT_TRUE(m_pWorld->AddChild(prefab));
			entity = prefab;
		}
		else
		{
			CMapGameDataNode* node = CMapGameDataNode::CreateNode(file, "entity", __FILE__, __LINE__);
			node->SetClassName("info_target", false);
			node->SetTargetName("original", false);
			EXPECT_TRUE(m_pWorld->AddChild(node));
			entity = node;
		}
		// A look-up before the write, so that a stale filing would have been made and used.
		ASSERT_EQ(m_pWorld->FindEntityByName("original", false), entity) << c.m_pPath;
		// An entity listed before it keeps the name the write leaves: the look-ups must not answer it for the other.
		const char* after = c.m_pRename(entity);
		ASSERT_STREQ(entity->GetTargetName(), after) << c.m_pPath;
		// The name the entity must not answer to. After the undo case it is "renamed", which the
		// world was told of and which no longer holds. In the other cases it is "original".
		const char* left = std::strcmp(after, "original") == 0 ? "renamed" : "original";
		CUtlVector<CMapNode*> found;
		// An empty name finds nothing, so there is no look-up by it to check here.
		if (*after)
		{
			EXPECT_EQ(m_pWorld->FindEntityByName(after, false), entity) << c.m_pPath;
			EXPECT_TRUE(FindEntitiesByName(m_pWorld, &found, after, 0)) << c.m_pPath;
			EXPECT_EQ(found.Count(), 1) << c.m_pPath;
		}
		// Both sides are yes-or-no answers that must agree. If the entity is now "renamed", the
		// search in capitals has to return it. If it is "original" or unnamed, the same search has
		// to miss it.
		EXPECT_EQ(m_pWorld->FindEntityByName("RENAMED", false) == entity, std::strcmp(after, "renamed") == 0)
			<< c.m_pPath << ": names differing in case are one name";
		EXPECT_EQ(m_pWorld->FindEntityByName(left, false), nullptr) << c.m_pPath;
		EXPECT_FALSE(FindEntitiesByName(m_pWorld, &found, left, 0)) << c.m_pPath;
		// Gone from the world, it is found by neither name.
		m_pWorld->RemoveChild(entity, false);
		EXPECT_EQ(m_pWorld->FindEntityByName(after, false), nullptr) << c.m_pPath;
		g_pDataModel->DestroyElement(entity->GetHandle());
	}
	// The undo and redo cases leave recorded steps about entities that have been destroyed by now,
	// so the history is emptied before another test can step through it.
	g_pDataModel->GetUndoManager().WipeUndo();
}

// The index grows with the world: many entities, then half of them removed and a third renamed, answer as the walk.
TEST_F(MapWorldSearchTest, NameIndexGrowsWithTheEntitiesAndKeepsEveryAnswer)
{
	// Large enough to make the index grow. With 3000 entities the check below asks for at least
	// 1500 buckets, that is, two entities to a bucket on average.
	constexpr int kCount = 3000;
	const int initialBuckets = m_pWorld->GetTargetNameBucketCount();
	CUtlVector<CMapGameDataNode*> entities;
	char name[32];
	for (int i = 0; i < kCount; ++i)
	{
		// Names in pairs, the second of each pair in capitals.
		std::snprintf(name, sizeof(name), i % 2 ? "UNIT_%d" : "unit_%d", i / 2);
		entities.AddToTail(AddEntity(m_pWorld, "info_target", name));
	}
	EXPECT_GT(m_pWorld->GetTargetNameBucketCount(), initialBuckets);
	EXPECT_GE(m_pWorld->GetTargetNameBucketCount() * 2, kCount) << "a bucket holds a few entities on average";
	// For i = 7 the name is "Unit_3", which belongs to the pair at 6 and 7. Clearing and setting
	// the lowest bit of i gives the two indices, in the order in which the entities joined.
	for (int i = 0; i < kCount; i += 7)
	{
		std::snprintf(name, sizeof(name), "Unit_%d", i / 2);
		CUtlVector<CMapNode*> found;
		FindEntitiesByName(m_pWorld, &found, name, 0);
		ASSERT_EQ(found.Count(), 2) << name;
		EXPECT_EQ(found[0], entities[i & ~1]) << name;
		EXPECT_EQ(found[1], entities[i | 1]) << name;
	}
	// The even entries go, which leaves one entity of each pair, the one in capitals. Every
	// removal also reorders the world's list, so later answers cannot rely on the order of
	// joining.
	for (int i = 0; i < kCount; i += 2)
		m_pWorld->RemoveChild(entities[i], false);
	// Every third entity left moves up by 150 numbers, and the world is not told. Entity 1 goes
	// from UNIT_0 to unit_150, whose former holder, entity 301, goes on to unit_300. So unit_0 has
	// no holder now, and numbers above 1499 come into use.
	for (int i = 1; i < kCount; i += 6)
	{
		std::snprintf(name, sizeof(name), "unit_%d", (i + 300) / 2);
		entities[i]->SetTargetName(name, false);
	}
	// The range runs past the 1500 original numbers to take in the new ones. "unit_0" must find
	// nothing, "unit_5" finds entity 11 under its first name, and "unit_1500" finds entity 2701
	// under its new one.
	for (int i = 0; i < kCount / 2 + 200; i += 5)
	{
		std::snprintf(name, sizeof(name), "unit_%d", i);
		CUtlVector<CMapNode*> expected;
		NameSearchByWalkForIndexCheck(m_pWorld, name, 0, &expected);
		CUtlVector<CMapNode*> found;
		FindEntitiesByName(m_pWorld, &found, name, 0);
		bool same = found.Count() == expected.Count();
		for (int k = 0; same && k < found.Count(); ++k)
			same = found[k] == expected[k];
		EXPECT_TRUE(same) << name << ": " << Joined(found) << " against " << Joined(expected);
		EXPECT_EQ(m_pWorld->FindEntityByName(name, false), expected.IsEmpty() ? nullptr : expected[0]) << name;
	}
	// The even entries left earlier, so with the odd ones the world loses the last of the 3000.
	// The index has to answer correctly after shrinking to nothing as well.
	for (int i = 1; i < kCount; i += 2)
		m_pWorld->RemoveChild(entities[i], false);
	CUtlVector<CMapNode*> left;
	EXPECT_FALSE(FindEntitiesByName(m_pWorld, &left, "unit_1", 0)) << "every entity left the world";
	EXPECT_EQ(m_pWorld->FindEntityByName("unit_1", false), nullptr);
	for (CMapGameDataNode* entity : entities)
		g_pDataModel->DestroyElement(entity->GetHandle());
}

TEST_F(MapWorldSearchTest, ChildWorldsAreCollectedBreadthOfEachLevelFirst)
{
	CMapWorld* a = NewWorld("a");
	CMapWorld* b = NewWorld("b");
	CMapWorld* a1 = NewWorld("a1");
	m_pWorld->AddChildWorld(a);
	m_pWorld->AddChildWorld(b);
	a->AddChildWorld(a1);
	CUtlVector<CMapWorld*> worlds;
	CopyChildWorlds(m_pWorld, &worlds, 1);
	// a1 lies inside a but comes after b, since a whole level is listed before the next one. The
	// name search orders its results differently: it finishes a, with a1 inside it, before it goes
	// on to b.
	ASSERT_EQ(worlds.Count(), 3);
	EXPECT_EQ(worlds[0], a);
	EXPECT_EQ(worlds[1], b);
	EXPECT_EQ(worlds[2], a1);
	a->RemoveChildWorld(a1);
	m_pWorld->RemoveChildWorld(a);
	m_pWorld->RemoveChildWorld(b);
	for (CMapWorld* w : {a, b, a1})
		g_pDataModel->DestroyElement(w->GetHandle());
}

TEST_F(MapWorldSearchTest, KeyValueSearchComparesValuesCaseBlind)
{
	CMapGameDataNode* a = AddEntity(m_pWorld, "info_target", "a");
	CMapGameDataNode* b = AddEntity(m_pWorld, "info_target", "b");
	AddEntity(m_pWorld, "info_target", "c");
	a->SetKeyValue("spawnflags", "ON");
	// The key is written in another case on purpose. A search for "spawnflags" has to find it too,
	// so the case of the key does not matter either.
	b->SetKeyValue("SpawnFlags", "off");
	CUtlVector<CMapNode*> out;
	// A null value asks for the key alone, whatever it holds. Entity c has no such key and stays
	// out.
	FindEntitiesByKeyValue(m_pWorld, &out, "spawnflags", nullptr, 0);
	EXPECT_EQ(Joined(out), "a,b");
	FindEntitiesByKeyValue(m_pWorld, &out, "spawnflags", "on", 0);
	EXPECT_EQ(Joined(out), "a");
}

TEST_F(MapWorldSearchTest, UniqueNamesStepTrailingDigitsAsText)
{
	AddEntity(m_pWorld, "info_target", "entity");
	AddEntity(m_pWorld, "info_target", "entity1");
	AddEntity(m_pWorld, "info_target", "door09");
	AddEntity(m_pWorld, "info_target", "big99999999999999999999");
	AddEntity(m_pWorld, "info_target", "unit007");

	struct Case_t
	{
		const char* m_base;
		const char* m_prefix;
		bool m_check;
		const char* m_expected;
	};
	// An empty or null base stands for "entity". With the check on, "entity" and "entity1" are
	// taken, so the answer is "entity2". With it off, the name comes back without regard to who
	// carries it. A prefix is joined before the check, so "09" with "door" is tested as "door09".
	// Stepping drops leading zeros: "unit007" becomes "unit8".
	const Case_t cases[] = {
		{"", nullptr, true, "entity2"},
		{nullptr, nullptr, false, "entity"},
		{"door09", nullptr, true, "door10"},
		{"door09", nullptr, false, "door09"},
		{"09", "door", true, "door10"},
		// Digits beyond any integer type step without wrapping.
		{"big99999999999999999999", nullptr, true, "big100000000000000000000"},
		{"unit007", nullptr, true, "unit8"},
		{"free", nullptr, true, "free"},
	};
	CUtlString out;
	for (const Case_t& c : cases)
	{
		EXPECT_TRUE(MakeUniqueEntityName(m_pWorld, c.m_base, &out, c.m_check, c.m_prefix, nullptr));
		EXPECT_STREQ(out.Get(), c.m_expected) << (c.m_base ? c.m_base : "(null)");
	}

	// No entity is called "free" or "free1", so the exclusions are the sole reason for the step to
	// "free2".
	CUtlVector<CUtlString> exclusions;
	exclusions.AddToTail(CUtlString("free"));
	exclusions.AddToTail(CUtlString("free1"));
	MakeUniqueEntityName(m_pWorld, "free", &out, true, nullptr, &exclusions);
	EXPECT_STREQ(out.Get(), "free2") << "excluded names are stepped past although no entity carries them";
}

// Names of copies of a numbered chain, each copy joining the world under its name: what a search remembers of the
// numbers it found taken must never hide a number that became free, nor one that was only excluded.
TEST_F(MapWorldSearchTest, UniqueNamesOfAChainComeFromTheLowestFreeNumber)
{
	std::vector<CMapGameDataNode*> chain;
	for (const char* name : {"p1", "P2", "p3", "p4", "p5"})
		chain.push_back(AddEntity(m_pWorld, "info_target", name));
	// Asks for a name without taking it. A test that wants the name occupied adds an entity
	// itself, and repeated questions in between must give the same answer.
	auto nameCopyOf = [&](const char* base, const CUtlVector<CUtlString>* exclusions = nullptr) {
		CUtlString out;
		EXPECT_TRUE(MakeUniqueEntityName(m_pWorld, base, &out, true, nullptr, exclusions));
		return std::string(out.Get());
	};
	// Taken names are compared case-blind: P2 holds p2.
	for (const char* expected : {"p6", "p7", "p8"})
	{
		// "p2" is held by P2, and 3 to 5 are taken, so the first answer is p6. As each answer
		// joins the world, the next one moves up by one.
		const std::string name = nameCopyOf("p2");
		EXPECT_EQ(name, expected);
		AddEntity(m_pWorld, "info_target", name.c_str());
	}
	// Names are compared as text: p003 is not p3.
	EXPECT_EQ(nameCopyOf("p003"), "p003");

	// A number that leaves, by a rename or with its entity, is the answer again.
	chain[2]->SetTargetName("other", false);
	// Counting goes up from the number in the base name: from p1 it passes P2 and stops at p3,
	// which the rename has just freed. Once p3 is filled again, the next gap is p9, past the
	// copies p6 to p8.
	EXPECT_EQ(nameCopyOf("p1"), "p3");
	AddEntity(m_pWorld, "info_target", "p3");
	EXPECT_EQ(nameCopyOf("p1"), "p9");
	AddEntity(m_pWorld, "info_target", "p9");
	m_pWorld->RemoveChild(chain[3], true);
	EXPECT_EQ(nameCopyOf("p1"), "p4");
	AddEntity(m_pWorld, "info_target", "p4");

	// An excluded number no entity carries is passed over, but not remembered as taken.
	CUtlVector<CUtlString> exclusions;
	exclusions.AddToTail(CUtlString("p10"));
	exclusions.AddToTail(CUtlString("p11"));
	// 1 to 9 are all taken at this point, and 10 and 11 are excluded for this call, which gives
	// p12. The same question without exclusions has to fall back to p10.
	EXPECT_EQ(nameCopyOf("p1", &exclusions), "p12");
	EXPECT_EQ(nameCopyOf("p1"), "p10");
	// A stem of other digits, or another stem, is counted on its own.
	EXPECT_EQ(nameCopyOf("q1"), "q1");
	EXPECT_EQ(nameCopyOf("p"), "p");
	AddEntity(m_pWorld, "info_target", "p");
	// A bare "p" that is taken is numbered from the start of the chain and ends up behind it at
	// p10. "p0" is free as it stands and is returned unchanged.
	EXPECT_EQ(nameCopyOf("p"), "p10");
	EXPECT_EQ(nameCopyOf("p0"), "p0");
	AddEntity(m_pWorld, "info_target", "p007");
	// Once p007 is taken, stepping goes on from 7 without the zeros: p8 and p9 are held, so p10 is
	// the answer.
	EXPECT_EQ(nameCopyOf("p007"), "p10");
}

TEST_F(MapWorldSearchTest, MapTypeFieldStoresCanonicalNames)
{
	CUtlString text;
	ASSERT_TRUE(GetMapTypeField(m_pWorld, &text));
	EXPECT_STREQ(text.Get(), "standard");
	EXPECT_EQ(GetMapUsageType(m_pWorld), MAP_USAGE_STANDARD);

	EXPECT_TRUE(SetMapTypeField(m_pWorld, "SKYBOX"));
	// The stored attribute is read directly, not through the getter, to show that the text itself
	// was written in its canonical lower-case form.
	EXPECT_STREQ(m_pWorld->CDmElement::FindAttribute("mapUsageType")->GetStringValue(), "skybox");
	EXPECT_EQ(GetMapUsageType(m_pWorld), MAP_USAGE_SKYBOX);

	// Text that names no type still counts as a successful write and stores "standard". A null
	// pointer is refused.
	EXPECT_TRUE(SetMapTypeField(m_pWorld, "no such type"));
	EXPECT_STREQ(m_pWorld->CDmElement::FindAttribute("mapUsageType")->GetStringValue(), "standard");
	EXPECT_FALSE(SetMapTypeField(m_pWorld, nullptr));

	// Writes past the setter, so the unknown text really is in the attribute. The getters must
	// then map it to the standard type on reading.
	m_pWorld->CDmElement::SetValue("mapUsageType", "Unknown");
	EXPECT_EQ(GetMapUsageType(m_pWorld), MAP_USAGE_STANDARD);
	GetMapTypeField(m_pWorld, &text);
	EXPECT_STREQ(text.Get(), "standard");

	SetMapUsageType(m_pWorld, MAP_USAGE_MINIGAME);
	EXPECT_STREQ(m_pWorld->CDmElement::FindAttribute("mapUsageType")->GetStringValue(), "minigame");
	// A number outside the known types is stored as "standard", just as unknown text is.
	SetMapUsageType(m_pWorld, 42);
	EXPECT_STREQ(m_pWorld->CDmElement::FindAttribute("mapUsageType")->GetStringValue(), "standard");

	CMapNode* plain = Add(m_pWorld, "plain");
	EXPECT_FALSE(SetMapTypeField(plain, "skybox")) << "only worlds carry map settings";
	EXPECT_FALSE(GetMapTypeField(plain, &text));
	// Starts as false so that the true expected below has to come from the getter, which shows
	// that the setting is on by default.
	bool fixup = false;
	EXPECT_TRUE(GetFixupEntityNamesField(m_pWorld, &fixup));
	EXPECT_TRUE(fixup);
	EXPECT_TRUE(SetFixupEntityNamesField(m_pWorld, false));
	EXPECT_FALSE(GetFixupEntityNames(m_pWorld));
}

TEST_F(MapWorldSearchTest, KeyValuesExportAddsBackgroundFlagAndSkipsConnections)
{
	m_pWorld->SetKeyValue("skyname", "sky_day");
	m_pWorld->SetKeyValue("Connections", "should not be written");

	KeyValues* standard = new KeyValues("entity");
	WriteWorldKeyValues(m_pWorld, standard);
	EXPECT_STREQ(standard->GetString("skyname"), "sky_day");
	EXPECT_EQ(standard->FindKey("Connections"), nullptr);
	// FindKey tells a missing key from one that holds 0. A map that is not a background map must
	// not carry the key at all.
	EXPECT_EQ(standard->FindKey("backgroundMap"), nullptr);
	standard->deleteThis();

	SetMapUsageType(m_pWorld, MAP_USAGE_BACKGROUND);
	KeyValues* background = new KeyValues("entity");
	WriteWorldKeyValues(m_pWorld, background);
	EXPECT_EQ(background->GetInt("backgroundMap", 0), 1);
	background->deleteThis();
}

TEST_F(MapWorldSearchTest, KeyValuesExportWritesLongValuesWhole)
{
	// A value that is no text is written as its text form, whole, however long it is.
	m_pWorld->SetKeyValue("skyname", "sky_day");
	// The world's keys live on a separate element that this attribute refers to by handle. The
	// test works on that element directly to give it a value that is not text.
	const CDmAttribute* properties = m_pWorld->CDmElement::FindAttribute("entity_properties");
	ASSERT_NE(properties, nullptr);
	CDmElement* element = g_pDataModel->GetElement(properties->GetValue<DmElementHandle_t>());
	ASSERT_NE(element, nullptr);
	CDmArrayRef<int> numbers(element, "numbers", true);
	// 400 numbers of six digits make at least 2400 characters, which puts the text form safely
	// above the 2000 that the check below demands.
	for (int i = 0; i < 400; ++i)
		numbers.AddToTail(100000 + i);
	CUtlBuffer expected(0, 0, CUtlBuffer::TEXT_BUFFER);
	ASSERT_TRUE(element->FindAttribute("numbers")->Serialize(expected));
	// The length is taken from the write position, so the comparison does not depend on a
	// terminator in the buffer.
	const std::string whole(static_cast<const char*>(expected.Base()), size_t(expected.TellPut()));
	ASSERT_GT(whole.size(), 2000u);

	KeyValues* out = new KeyValues("entity");
	WriteWorldKeyValues(m_pWorld, out);
	EXPECT_EQ(std::string(out->GetString("numbers")), whole);
	EXPECT_STREQ(out->GetString("skyname"), "sky_day");
	out->deleteThis();
}

} // namespace

// A node that records each asset collection it is asked for.
class CAssetCountingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CAssetCountingNode, CMapNode)
	void CollectAssetReferences(MapAssetReferenceList_t* /*references*/) override { ++s_nCollections; }
	// Shared by all nodes of the class and not reset by the fixture, so a test has to set it to
	// zero before each collection it wants to count.
	static int s_nCollections;
};
int CAssetCountingNode::s_nCollections = 0;
// Registers the class under its name, which is what lets Add create such a node from the string
// "CAssetCountingNode".
IMPLEMENT_ELEMENT_FACTORY_LIST(CAssetCountingNode, CAssetCountingNode, CMapNode, 0)

namespace
{
TEST_F(MapWorldSearchTest, AssetReferencesComeFromVisibleNodesUnlessAllAreAsked)
{
	CMapNode* shown = Add(m_pWorld, "shown", "CAssetCountingNode");
	// The hidden node is a child of the visible one, so the walk has to go below "shown" to meet
	// it. The default collection counts 1, the parent, and MAP_ASSETS_ALL counts both.
	CMapNode* hidden = Add(shown, "hidden", "CAssetCountingNode");
	ASSERT_NE(hidden, nullptr);
	hidden->SetVisible(false);
	MapAssetReferenceList_t references;
	CAssetCountingNode::s_nCollections = 0;
	CollectWorldAssetReferences(m_pWorld, &references, 0);
	EXPECT_EQ(CAssetCountingNode::s_nCollections, 1);
	CAssetCountingNode::s_nCollections = 0;
	CollectWorldAssetReferences(m_pWorld, &references, MAP_ASSETS_ALL);
	EXPECT_EQ(CAssetCountingNode::s_nCollections, 2);
}
} // namespace
