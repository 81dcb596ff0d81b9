// Map variables: names and their refusals, generated names, finding or adding by type, values reaching bound keys
// (with choice groups and prefab overrides), removal, the type cache after a load, undo, and the choices and assets a
// variable offers.
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapvariableset.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
GameDataValueType TypeOf(const char* text)
{
	GameDataValueType type;
	type.Parse(text);
	return type;
}

// Listeners record the set's events in m_Events in the order they are posted, so a test can
// compare the whole sequence. m_pSet belongs to the current document and must be fetched again
// after another NewDocument call.
class MapVariableSetTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pSet = GetMapVariableSet(m_pDoc->GetRootElement());
		ASSERT_NE(m_pSet, nullptr);
		ASSERT_EQ(m_pSet->GetWorld(), m_pDoc->GetWorld());
		// The listeners capture nothing; the fixture reaches them through the self pointer, which
		// is the this passed as the last argument.
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapVariableAdded_t>(
			[](void* self, const EventMapVariableAdded_t* e) {
				static_cast<MapVariableSetTest*>(self)->m_Events.push_back(std::string("added ") + e->m_pszName);
			},
			this);
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapVariablePostRemoved_t>(
			[](void* self, const EventMapVariablePostRemoved_t* e) {
				static_cast<MapVariableSetTest*>(self)->m_Events.push_back(std::string("removed ") + e->m_pszName);
			},
			this);
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapAllVariablesChanged_t>(
			[](void* self, const EventMapAllVariablesChanged_t*) {
				static_cast<MapVariableSetTest*>(self)->m_Events.push_back("all changed");
			},
			this);
	}

	// Returns the new variable's index, or -1 when the name is refused. A null name asks the set
	// to generate one.
	int Add(const char* name, const char* value = "", const char* type = "string")
	{
		return m_pSet->AddVariable(name, TypeOf(type), nullptr, value);
	}
	// A test node whose "customVisGroup" text is bound to the variable.
	CMapNode* BoundNode(const char* name, const char* variable, CMapNode* parent = nullptr)
	{
		// The variable need not exist yet, since the connection is made by name. Tests use this to
		// bind first and then watch a later Add reach the key.
		CMapNode* node = AddNode(name, parent);
		EXPECT_TRUE(node->ConnectAttributeToVariable("customVisGroup", variable));
		return node;
	}
	// A group listing the variables, with one choice per row of values.
	CMapVariableChoiceGroup* Group(const char* name, std::vector<const char*> variables,
		std::vector<std::pair<const char*, std::vector<const char*>>> choices, const char* active)
	{
		// Variables are listed before the choices are filled, because value i of every choice
		// belongs to variable i of the group. With variables {a, b} and the row {"1", "2"}, a gets
		// "1" and b gets "2"; a shorter row gives the later variables no value.
		CMapVariableChoiceGroup* group = m_pSet->AddChoiceGroup(name);
		EXPECT_NE(group, nullptr);
		for (const char* v : variables)
			group->AddVariable(v);
		for (const auto& [choiceName, values] : choices)
		{
			CMapVariableChoice* choice = group->AddChoice(choiceName);
			CDmArrayAttributeOp<CUtlSymbolLarge> stored(choice->FindAttribute("m_ChoiceValues"));
			for (const char* value : values)
				stored.InsertBefore(stored.Count(), g_pDataModel->GetSymbol(value));
		}
		// Choosing the active value is the last step, when the choices it can name are in place.
		// Tests that want the bound keys to follow it call one of the apply functions afterwards.
		group->SetActiveValue(active);
		return group;
	}
	static std::vector<std::string> Strings(const CUtlVector<CUtlSymbolLarge>& symbols)
	{
		std::vector<std::string> out;
		// A symbol may have no text, and building a std::string from null is undefined, so null is
		// turned into an empty string.
		for (const CUtlSymbolLarge& s : symbols)
			out.emplace_back(s.String() ? s.String() : "");
		return out;
	}

	CMapVariableSet* m_pSet = nullptr;
	std::vector<std::string> m_Events;
};

// An override lookup over a fixed table (names compared as given).
class CTableOverrides : public IMapVariableOverrideLookup
{
public:
	explicit CTableOverrides(std::map<std::string, std::string> table) : m_Table(std::move(table)) {}
	// Null means there is no override, which differs from an override with an empty text. The
	// returned pointer refers to the table's own string, so it lasts only as long as this object
	// and its entry.
	const char* LookupOverride(const char* name) const override
	{
		auto it = m_Table.find(name ? name : "");
		return it == m_Table.end() ? nullptr : it->second.c_str();
	}

private:
	std::map<std::string, std::string> m_Table;
};
} // namespace

// Names ------------------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, NamesAreRefusedWhenEmptyOrHoldingAForbiddenCharacter)
{
	struct Case_t
	{
		const char* m_pName;
		const char* m_pMessage;
	};
	const char* const kForbidden = "The characters: /\\?%*:|\"<>. are not allowed in a variable name.";
	const Case_t cases[] = {{"", "Empty variable names are not allowed."}, {"Wall.Colour", kForbidden},
		{"a/b", kForbidden}, {"a\\b", kForbidden}, {"a?", kForbidden}, {"50%", kForbidden}, {"*", kForbidden},
		{"x:y", kForbidden}, {"a|b", kForbidden}, {"say\"hi\"", kForbidden}, {"<tag>", kForbidden},
		{"a>b", kForbidden}};
	// Every name is tried twice: once directly for the exact message, once through the set to show
	// that adding applies the same rule and returns -1.
	for (const Case_t& c : cases)
	{
		CUtlString message;
		EXPECT_FALSE(IsValidVariableName(c.m_pName, &message)) << c.m_pName;
		EXPECT_STREQ(message.Get(), c.m_pMessage) << c.m_pName;
		EXPECT_EQ(Add(c.m_pName), -1) << c.m_pName;
	}
	EXPECT_EQ(m_pSet->GetVariableCount(), 0);
	// A refused name leaves no trace: no variable is stored and no event is posted.
	EXPECT_TRUE(m_Events.empty());
}

TEST_F(MapVariableSetTest, ANameIsTakenIgnoringCase)
{
	EXPECT_EQ(Add("wallColour", "red"), 0);
	// A taken name is refused and not updated, in the same or another spelling, so "red" survives
	// both attempts and only the first Add posts an event.
	EXPECT_EQ(Add("wallColour", "blue"), -1);
	EXPECT_EQ(Add("WALLCOLOUR", "blue"), -1);
	EXPECT_EQ(m_pSet->GetVariableCount(), 1);
	EXPECT_STREQ(m_pSet->GetVariableValueByName("WallColour"), "red");
	EXPECT_EQ(m_pSet->FindVariable("WALLcolour"), 0);
	EXPECT_EQ(m_Events, std::vector<std::string>{"added wallColour"});
}

TEST_F(MapVariableSetTest, AddingWithoutANameNumbersPastVariablesAndGroups)
{
	// The first generated name has no number and the second ends in 1. The group then occupies
	// newVariable2, so the third variable becomes newVariable3 although its index is 2.
	EXPECT_EQ(Add(nullptr), 0);
	EXPECT_EQ(Add(nullptr), 1);
	m_pSet->AddChoiceGroup("newVariable2");
	EXPECT_EQ(Add(nullptr), 2);
	EXPECT_STREQ(m_pSet->GetVariableName(0), "newVariable");
	EXPECT_STREQ(m_pSet->GetVariableName(1), "newVariable1");
	EXPECT_STREQ(m_pSet->GetVariableName(2), "newVariable3");
	// Only the group has this name, so the check covers groups as well as variables and ignores
	// case.
	EXPECT_TRUE(m_pSet->IsNameInUse("NEWVARIABLE2"));
}

TEST_F(MapVariableSetTest, UniqueNamesCountOnFromTheTrailingNumberPastVariablesAndGroups)
{
	struct Case_t
	{
		const char* m_pBase;
		std::vector<const char*> m_Variables;
		std::vector<const char*> m_Groups;
		const char* m_pExpected;
	};
	// Each row gives a base, the names already taken by variables and by groups, and the expected
	// result. A free base is returned unchanged. Otherwise the trailing number is raised until the
	// name is free: with lamp9 and lamp10 taken, lamp9 moves past 10 to lamp11. In a007 the number
	// is 7 and the stem a00, which gives a008. In wall00 there is no number after the zeros, so 1
	// is appended.
	const Case_t cases[] = {
		{"door", {}, {}, "door"},
		{"door", {"DOOR"}, {}, "door1"},
		{"door", {"door", "door1"}, {"door2"}, "door3"},
		{"door7", {}, {"door7"}, "door8"},
		// The zeros before the number stay with the stem; a base of only zeros counts on behind them.
		{"a007", {"a007"}, {}, "a008"},
		{"wall00", {"wall00"}, {}, "wall001"},
		{"0", {"0"}, {}, "1"},
		{"lamp9", {"lamp9", "lamp10"}, {}, "lamp11"},
	};
	for (const Case_t& c : cases)
	{
		// Each case gets a fresh document, as names taken in one row would change the numbering in
		// the next. The old set goes with the old document, so the pointer is fetched again.
		NewDocument();
		m_pSet = GetMapVariableSet(m_pDoc->GetRootElement());
		ASSERT_NE(m_pSet, nullptr);
		for (const char* name : c.m_Variables)
			ASSERT_GE(Add(name), 0) << name;
		for (const char* name : c.m_Groups)
			ASSERT_NE(m_pSet->AddChoiceGroup(name), nullptr) << name;
		CUtlString out;
		m_pSet->MakeUniqueName(c.m_pBase, &out);
		EXPECT_STREQ(out.Get(), c.m_pExpected) << c.m_pBase;
	}
}

// Finding or adding -----------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, FindOrAddReturnsTheVariableOfEqualTypeAndParameters)
{
	ASSERT_EQ(m_pSet->FindOrAddVariable("doorName", TypeOf("string"), "Tag", "gate"), 0);
	// The name and the type parameters both match without regard to case, so the existing index is
	// returned. The value passed here is ignored: the variable keeps "gate".
	EXPECT_EQ(m_pSet->FindOrAddVariable("DOORNAME", TypeOf("string"), "tag", "other"), 0);
	// A taken name with another type or other parameters gives -1. It is neither returned as a
	// match nor added a second time.
	EXPECT_EQ(m_pSet->FindOrAddVariable("doorName", TypeOf("integer"), "Tag", "1"), -1);
	EXPECT_EQ(m_pSet->FindOrAddVariable("doorName", TypeOf("string"), "other", "1"), -1);
	EXPECT_EQ(m_pSet->GetVariableCount(), 1);
	EXPECT_STREQ(m_pSet->GetVariableValue(0), "gate");
}

TEST_F(MapVariableSetTest, AddingFillsTheParallelArraysAndTheParsedType)
{
	ASSERT_EQ(m_pSet->AddVariable("skin", TypeOf("choices"), nullptr, "2"), 0);
	ASSERT_EQ(m_pSet->AddVariable("model", TypeOf("resource:model"), "zmdl", "models/a.zmdl"), 1);
	// Names, values, type names and parameters are parallel arrays: index i in each describes the
	// same variable. A null parameter text still takes up an entry, since skipping it would shift
	// the entries after it.
	EXPECT_EQ(Strings(m_pSet->m_VariableNames), (std::vector<std::string>{"skin", "model"}));
	EXPECT_EQ(Strings(m_pSet->m_VariableValues), (std::vector<std::string>{"2", "models/a.zmdl"}));
	EXPECT_EQ(Strings(m_pSet->m_VariableTypeNames), (std::vector<std::string>{"choices", "resource:zmdl"}))
		<< "the text form names a resource type by its extension";
	// The stored text "resource:zmdl" differs from the parsed "resource:model", so the types are
	// compared as records and not by their text.
	EXPECT_TRUE(m_pSet->GetVariableTypeRecord(1).Equals(TypeOf("resource:model")));
	EXPECT_EQ(Strings(m_pSet->m_VariableTypeParameters), (std::vector<std::string>{"", "zmdl"}));
	EXPECT_EQ(m_pSet->GetVariableType(0), GDVT_CHOICES);
	EXPECT_EQ(m_pSet->GetVariableType(1), GDVT_RESOURCE);
	EXPECT_EQ(m_pSet->GetVariableTypeByName("MODEL"), GDVT_RESOURCE);
}

TEST_F(MapVariableSetTest, ReadsOutsideTheRangeGiveTheDocumentedEmptyAnswers)
{
	Add("a");
	// There is one variable, so index 1 is the first one past the end. Names, values and
	// parameters answer null there, and types answer -1.
	EXPECT_EQ(m_pSet->GetVariableName(1), nullptr);
	EXPECT_EQ(m_pSet->GetVariableValue(-1), nullptr);
	EXPECT_EQ(m_pSet->GetVariableTypeParameters(5), nullptr);
	EXPECT_EQ(m_pSet->GetVariableType(1), -1);
	EXPECT_EQ(m_pSet->GetVariableTypeRecord(1).m_eType, -1);
	EXPECT_EQ(m_pSet->FindVariable(nullptr), -1);
	EXPECT_EQ(m_pSet->GetVariableValueByName("missing"), nullptr);
	// Unlike the variable reads, a group's name and active value come back as a non-null text for
	// a missing group. GetChoiceName, however, answers null for a choice past the end of an
	// existing group.
	EXPECT_STREQ(m_pSet->GetChoiceGroupName(0), "");
	EXPECT_STREQ(m_pSet->GetChoiceGroupActiveValue(3), "");
	EXPECT_EQ(m_pSet->GetChoiceCount(0), 0);
	Group("g", {"a"}, {{"one", {"1"}}}, "one");
	EXPECT_STREQ(m_pSet->GetChoiceName(0, 0), "one");
	EXPECT_EQ(m_pSet->GetChoiceName(0, 1), nullptr);
	int group = -1;
	EXPECT_TRUE(m_pSet->IsVariableInChoiceGroup(0, &group));
	EXPECT_EQ(group, 0);
	EXPECT_FALSE(m_pSet->IsVariableInChoiceGroup(1, &group));
}

// Values reaching the nodes ----------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, AddingAppliesTheDefaultToKeysBoundToTheName)
{
	// Both nodes are bound before the variable exists, so Add alone must deliver the value. The
	// second node, bound to another name, shows that only matching keys are written.
	CMapNode* bound = BoundNode("bound", "wallColour");
	CMapNode* other = BoundNode("other", "floorColour");
	Add("wallColour", "red");
	EXPECT_STREQ(bound->GetCustomVisGroupName(), "red");
	EXPECT_STREQ(other->GetCustomVisGroupName(), "");
}

TEST_F(MapVariableSetTest, ActiveChoicesWinOverTheVariablesOwnValues)
{
	CMapNode* a = BoundNode("a", "a");
	CMapNode* b = BoundNode("b", "b");
	CMapNode* c = BoundNode("c", "c");
	Add("a", "own a");
	Add("b", "own b");
	Add("c", "own c");
	// The active choice gives values for a and b only; c keeps its own.
	Group("pair", {"a", "b", "c"}, {{"first", {"1", "2"}}, {"second", {"3", "4", "5"}}}, "first");
	// The hand-set text would remain if the apply call skipped this key. The active choice "first"
	// supplies "1" and "2" at positions 0 and 1 and nothing at position 2, so c falls back to its
	// own value.
	a->SetCustomVisGroupName("stale");
	m_pSet->ApplyAllVariablesToNodes(m_pDoc->GetWorld());
	EXPECT_STREQ(a->GetCustomVisGroupName(), "1");
	EXPECT_STREQ(b->GetCustomVisGroupName(), "2");
	EXPECT_STREQ(c->GetCustomVisGroupName(), "own c");

	CUtlVector<CUtlString> values;
	for (int i = 0; i < m_pSet->GetVariableCount(); ++i)
		values.AddToTail(CUtlString(m_pSet->GetVariableValue(i)));
	// The same choice is resolved on a plain list, where entry i stands for variable i. The list
	// must therefore have one entry per variable; the shortened one below has two for three
	// variables.
	m_pSet->ApplyActiveChoicesToValues(&values);
	EXPECT_STREQ(values[0].Get(), "1");
	EXPECT_STREQ(values[2].Get(), "own c");
	// A list of another length is left alone.
	values.RemoveMultiple(2, 1);
	values[0] = "kept";
	m_pSet->ApplyActiveChoicesToValues(&values);
	EXPECT_STREQ(values[0].Get(), "kept");
}

TEST_F(MapVariableSetTest, OverridesSelectChoicesByGroupNameAndChoicesWinOverVariableOverrides)
{
	CMapNode* a = BoundNode("a", "a");
	CMapNode* b = BoundNode("b", "b");
	CMapNode* free = BoundNode("free", "free");
	Add("a", "own a");
	Add("b", "own b");
	Add("free", "own free");
	Group("pair", {"a", "b"}, {{"first", {"1", "2"}}, {"second", {"3"}}}, "first");

	struct Case_t
	{
		std::map<std::string, std::string> m_Overrides;
		const char* m_pA;
		const char* m_pB;
		const char* m_pFree;
	};
	// An override named after the group selects its choice. With pair set to second, a gets "3";
	// that choice has no value for b, so b takes its own override if there is one, else its own
	// value. In the fourth row the active choice "first" still gives a "1" despite the override
	// for a. In the last row the named choice does not exist, so the group supplies nothing: a
	// takes its override and b its own value, not "2".
	const Case_t cases[] = {
		{{}, "1", "2", "own free"},
		{{{"pair", "second"}}, "3", "own b", "own free"},
		{{{"b", "prefab b"}, {"pair", "second"}}, "3", "prefab b", "own free"},
		{{{"a", "prefab a"}, {"free", "prefab free"}}, "1", "2", "prefab free"},
		{{{"pair", "no such choice"}, {"a", "prefab a"}}, "prefab a", "own b", "own free"},
	};
	// All rows run on the same nodes, so a key left unwritten would show the previous row's text.
	// After the third row b holds "prefab b", and the fourth must bring it back to "2".
	for (const Case_t& c : cases)
	{
		CTableOverrides overrides(c.m_Overrides);
		m_pSet->ApplyVariables(m_pDoc->GetWorld(), &overrides);
		EXPECT_STREQ(a->GetCustomVisGroupName(), c.m_pA);
		EXPECT_STREQ(b->GetCustomVisGroupName(), c.m_pB);
		EXPECT_STREQ(free->GetCustomVisGroupName(), c.m_pFree);
	}
}

TEST_F(MapVariableSetTest, ApplyingOneChoiceNeedsAChoiceOfThatName)
{
	CMapNode* a = BoundNode("a", "a");
	Add("a", "own");
	CMapVariableChoiceGroup* group = Group("g", {"a"}, {{"Open", {"wide"}}}, "");
	// A name that matches no choice returns false and leaves the keys alone. The match ignores
	// case, so "OPEN" finds "Open" below.
	EXPECT_FALSE(ApplyVariableChoice(m_pDoc->GetWorld(), group, "closed"));
	EXPECT_STREQ(a->GetCustomVisGroupName(), "own");
	EXPECT_TRUE(ApplyVariableChoice(m_pDoc->GetWorld(), group, "OPEN"));
	EXPECT_STREQ(a->GetCustomVisGroupName(), "wide");
	EXPECT_FALSE(ApplyVariableChoice(m_pDoc->GetWorld(), nullptr, "Open"));
}

TEST_F(MapVariableSetTest, NodesOfNestedWorldsAreNotCounted)
{
	// A plain group is searched like any other parent, while a nested world is a boundary. The two
	// nodes placed in them show the difference.
	CMapNode* group = AddNode("holder", nullptr, "CMapGroup");
	BoundNode("inside group", "v", group);
	BoundNode("top", "v");
	CMapWorld* nested = g_pDataModel->GetElement<CMapWorld>(
		g_pDataModel->CreateElement("CMapWorld", "nested", m_pDoc->GetFileId()));
	ASSERT_NE(nested, nullptr);
	m_pDoc->GetWorld()->AddChild(nested);
	CMapNode* hidden = MakeNode("CMapTestNode", "in nested world");
	nested->AddChild(hidden);
	ASSERT_TRUE(hidden->ConnectAttributeToVariable("customVisGroup", "v"));

	CUtlVector<CMapNode*> users;
	// The lookup ignores case. It counts the node in the group and the one at the top, but not the
	// one in the nested world.
	EXPECT_EQ(CollectNodesUsingVariable(m_pDoc->GetWorld(), "V", &users), 2);
	EXPECT_EQ(users.Count(), 2);
	Add("v", "value");
	// Applying a value stops at the same boundary, so the bound key in the nested world is not
	// given "value".
	EXPECT_STREQ(hidden->GetCustomVisGroupName(), "");
}

// Removing ---------------------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, RemovingWithDisconnectDropsBindingsAndGroupPositions)
{
	CMapNode* a = BoundNode("a", "a");
	CMapNode* b = BoundNode("b", "b");
	Add("a", "own a");
	Add("b", "own b");
	CMapVariableChoiceGroup* group = Group("pair", {"a", "b"}, {{"first", {"1", "2"}}, {"short", {"9"}}}, "first");
	m_Events.clear();

	// Removal takes a's position out of the group's variable list and out of every choice, which
	// keeps the remaining values aligned. Position 0 goes, so {"1", "2"} becomes {"2"}, and {"9"}
	// becomes empty.
	m_pSet->RemoveVariable("A", true);
	EXPECT_EQ(m_pSet->GetVariableCount(), 1);
	EXPECT_EQ(Strings(group->m_ChoiceVariables), std::vector<std::string>{"b"});
	EXPECT_EQ(Strings(group->GetChoice(0)->m_ChoiceValues), std::vector<std::string>{"2"});
	EXPECT_TRUE(group->GetChoice(1)->m_ChoiceValues.IsEmpty());
	// No apply call followed the creation of the group, so the key never received the choice's "1"
	// and its last value is the variable's own.
	EXPECT_STREQ(a->GetCustomVisGroupName(), "own a") << "the key keeps its last value";
	EXPECT_FALSE(a->IsVariableConnected("a"));
	// The event carries the name as it was stored, "a", and not the "A" used to ask for the
	// removal.
	EXPECT_EQ(m_Events, std::vector<std::string>{"removed a"});

	// Without disconnect the bindings and the groups stay.
	m_pSet->RemoveVariable("b", false);
	EXPECT_TRUE(b->IsVariableConnected("b"));
	EXPECT_EQ(Strings(group->m_ChoiceVariables), std::vector<std::string>{"b"});
	EXPECT_EQ(m_pSet->GetVariableCount(), 0);
	EXPECT_EQ(m_pSet->m_VariableTypeNames.Count(), 0);

	m_pSet->RemoveVariable("missing", true);
	m_pSet->RemoveVariable(nullptr, true);
	// The two events are those for a and b. Removing an unknown or null name does nothing and
	// posts nothing.
	EXPECT_EQ(m_Events.size(), 2u);
}

// The type cache after a load ------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, RebuildingTheTypeCacheBringsEveryArrayToTheNamesCount)
{
	// As a file may hold them: three names, one value, two types and no parameters.
	CDmArrayRef<CUtlSymbolLarge>(m_pSet->FindAttribute("variableNames"))
		.CopyArray(std::vector<CUtlSymbolLarge>{g_pDataModel->GetSymbol("a"), g_pDataModel->GetSymbol("b"),
					   g_pDataModel->GetSymbol("c")}
					   .data(),
			3);
	// The arrays are filled through their attributes and not through AddVariable, which is what
	// lets their lengths differ. Only the names have all three entries.
	CDmArrayRef<CUtlSymbolLarge>(m_pSet->FindAttribute("variableValues")).AddToTail(g_pDataModel->GetSymbol("x"));
	CDmArrayRef<CUtlSymbolLarge> types(m_pSet->FindAttribute("variableTypeNames"));
	types.AddToTail(g_pDataModel->GetSymbol("choices"));
	types.AddToTail(g_pDataModel->GetSymbol("no such type"));

	m_pSet->RebuildTypeCache();
	EXPECT_EQ(Strings(m_pSet->m_VariableValues), (std::vector<std::string>{"x", "", ""}));
	// The names set the length and the shorter arrays are extended to it. A type text that cannot
	// be parsed is kept as it stands, and its parsed type reads as -1.
	EXPECT_EQ(Strings(m_pSet->m_VariableTypeNames), (std::vector<std::string>{"choices", "no such type", ""}));
	EXPECT_EQ(Strings(m_pSet->m_VariableTypeParameters), (std::vector<std::string>{"", "", ""}));
	EXPECT_EQ(m_pSet->GetVariableType(0), GDVT_CHOICES);
	EXPECT_EQ(m_pSet->GetVariableType(1), -1);
	EXPECT_EQ(m_pSet->GetVariableType(2), -1);

	// Everything applied afterwards reads within the arrays.
	CMapNode* c = BoundNode("c", "c");
	// Variable c is at index 2, past the single value that was stored, so applying it reads an
	// entry that the rebuild added. The text set here must be replaced by that entry.
	c->SetCustomVisGroupName("before");
	m_pSet->ApplyAllVariablesToNodes(m_pDoc->GetWorld());
	EXPECT_STREQ(c->GetCustomVisGroupName(), "");
}

TEST_F(MapVariableSetTest, TheRootsPostLoadRebuildsTypesAndAppliesValues)
{
	CMapNode* a = BoundNode("a", "a");
	Add("a", "loaded value");
	// Writing the text directly leaves the parsed type unchanged, so GDVT_INTEGER can appear only
	// once PostLoad rebuilds the types from the texts.
	m_pSet->m_VariableTypeNames[0] = g_pDataModel->GetSymbol("integer");
	a->SetCustomVisGroupName("stale");
	m_pDoc->GetRootElement()->PostLoad();
	EXPECT_EQ(m_pSet->GetVariableType(0), GDVT_INTEGER);
	EXPECT_STREQ(a->GetCustomVisGroupName(), "loaded value");
}

// Undo -------------------------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, RestoringAnUndoCopyBringsBackNamesValuesAndTypes)
{
	CMapNode* a = BoundNode("a", "a");
	Add("a", "first");
	// The copy is taken while the set holds one variable with the value "first"; everything
	// changed after this line must be gone once it is restored.
	IUndoable* copy = m_pSet->CreateUndoCopy();
	ASSERT_NE(copy, nullptr);
	auto* copySet = dynamic_cast<CMapVariableSet*>(copy);
	ASSERT_NE(copySet, nullptr);
	EXPECT_STREQ(copySet->GetName(), "mapVariables");
	EXPECT_EQ(copySet->GetFileId(), m_pSet->GetFileId());

	Add("added later", "x", "integer");
	m_pSet->SetVariableValue(0, "second");
	// The bound key is moved to the new value as well, so the restore has to bring back the node's
	// text and not only the set's.
	ApplyVariableValueToNodes(m_pDoc->GetWorld(), "a", "second");
	m_Events.clear();

	m_pSet->RestoreFromUndoCopy(copy);
	EXPECT_EQ(m_pSet->GetVariableCount(), 1);
	EXPECT_STREQ(m_pSet->GetVariableValue(0), "first");
	EXPECT_EQ(m_pSet->GetVariableType(0), GDVT_STRING);
	EXPECT_STREQ(a->GetCustomVisGroupName(), "first");
	// The restore posts a removal for the variable that the copy does not hold, and then one event
	// for the set as a whole.
	EXPECT_EQ(m_Events, (std::vector<std::string>{"removed added later", "all changed"}));
	// The handle is read before the copy is destroyed, because copySet must not be dereferenced
	// afterwards. The last check shows that destroying the copy leaves the document's own set
	// alive.
	const DmElementHandle_t copyHandle = copySet->GetHandle();
	copy->DestroyUndoable(false);
	EXPECT_FALSE(IsAlive(copyHandle));
	EXPECT_NE(g_pDataModel->GetElement(m_pSet->GetHandle()), nullptr);
}

// Without a world --------------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, ASetHeldByNoRootStoresValuesButAppliesAndPostsNothing)
{
	// This set is created in the document's file but never attached to a root element, so it has
	// no world to apply values to. Storing and removing still work, without events.
	CMapVariableSet* loose = g_pDataModel->GetElement<CMapVariableSet>(
		g_pDataModel->CreateElement("CMapVariableSet", "loose", m_pDoc->GetFileId()));
	ASSERT_NE(loose, nullptr);
	BoundNode("bound", "v");
	EXPECT_EQ(loose->GetRootElement(), nullptr);
	EXPECT_EQ(loose->AddVariable("v", TypeOf("string"), nullptr, "value"), 0);
	EXPECT_STREQ(loose->GetVariableValue(0), "value");
	EXPECT_TRUE(m_Events.empty());
	loose->RemoveVariable("v", true);
	EXPECT_TRUE(m_Events.empty());
}

// Choices and assets -------------------------------------------------------------------------------------------------------

TEST_F(MapVariableSetTest, AChoicesVariableOffersTheChoicesOfItsFirstBoundKey)
{
	CUtlVector<MapNodeAttributeChoice_t> choices;
	Add("mode", "0", "choices");
	Add("text", "", "string");
	// The result tells three cases apart: 1 when no key is bound yet, -1 when the variable is not
	// of the choices type or the index is out of range, and 0 when the list was filled.
	EXPECT_EQ(m_pSet->GetVariableChoices(0, &choices), 1) << "no node uses it yet";
	EXPECT_EQ(m_pSet->GetVariableChoices(1, &choices), -1) << "not a choices variable";
	EXPECT_EQ(m_pSet->GetVariableChoices(7, &choices), -1);

	CMapNode* group = AddNode("deformed", nullptr, "CMapGroup");
	// The variable stores no choices of its own. Binding it to the group's deformationMode key
	// makes that key's two choices available.
	ASSERT_TRUE(group->ConnectAttributeToVariable("deformationMode", "mode"));
	EXPECT_EQ(m_pSet->GetVariableChoices(0, &choices), 0);
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[0].m_szLabel, "Disabled");
	EXPECT_STREQ(choices[1].m_szLabel, "Deform Children");
	EXPECT_EQ(m_pSet->GetVariableChoiceCount(0), 2);
	// The count has no separate failure code: a variable of another type simply has 0 choices.
	EXPECT_EQ(m_pSet->GetVariableChoiceCount(1), 0);
}

TEST_F(MapVariableSetTest, ResourceVariablesReportEveryChoiceValueAsAnAsset)
{
	// Records every reported asset as its name, a slash and its kind, so one string comparison
	// checks both.
	struct CSink : IMapVariableAssetSink
	{
		void OnAssetReference(const CResourceNameTyped& name, int32 kind) override
		{
			m_Names.push_back(std::string(name.GetName() ? name.GetName() : "") + "/" + std::to_string(kind));
		}
		std::vector<std::string> m_Names;
	} sink;
	Add("model", "", "resource:model");
	Add("label", "", "string");
	// label is at position 0 and model at position 1, so only the second value in each row is an
	// asset. Both rows are reported, although only "old" is active.
	Group("looks", {"label", "model"}, {{"old", {"Old", "models/old.zmdl"}}, {"new", {"New", "models/new.zmdl"}}},
		"old");
	m_pSet->CollectAssetReferences(&sink);
	EXPECT_EQ(sink.m_Names, (std::vector<std::string>{"models/old.zmdl/1", "models/new.zmdl/1"}));
}

TEST_F(MapVariableSetTest, TheDocumentsSavedAssetListHoldsTheVariablesChoiceAssets)
{
	Add("model", "", "resource:model");
	Add("label", "", "string");
	Group("looks", {"label", "model"}, {{"old", {"Old", "models/old.zmdl"}}, {"new", {"New", "models/new.zmdl"}}},
		"old");
	// The two calls that surround a save are enough to build the list; the test writes no map
	// file.
	m_pDoc->PreSaveMapFile(false);
	m_pDoc->PostSaveMapFile();

	CMapRootElement* root = m_pDoc->GetRootElement();
	const CDmAttribute* prefixAttribute = root->CDmElement::FindAttribute("$prefix_attribute$");
	ASSERT_NE(prefixAttribute, nullptr);
	// The asset list is not on the root itself. The root's attribute holds a handle to a separate
	// prefix element, which must be resolved first.
	const CDmElement* prefix = g_pDataModel->GetElement(prefixAttribute->GetValue<DmElementHandle_t>());
	ASSERT_NE(prefix, nullptr);
	const CDmAttribute* names = prefix->FindAttribute("map_asset_references");
	ASSERT_NE(names, nullptr);
	std::vector<std::string> saved;
	for (const CUtlSymbolLarge& name : names->ArrayStorage<CUtlSymbolLarge>())
		saved.emplace_back(name.String());
	// Sorting makes the comparison independent of the order in which the assets were collected.
	std::sort(saved.begin(), saved.end());
	// The label's texts are no assets.
	EXPECT_EQ(saved, (std::vector<std::string>{"models/new.zmdl", "models/old.zmdl"}));
}

TEST_F(MapVariableSetTest, BindingAKeyGivesItTheVariablesCurrentValue)
{
	Add("shared", "first value");
	CMapNode* node = AddNode("late");
	// The key starts with a different text, so "first value" can only come from the binding.
	node->SetCustomVisGroupName("converter default");
	EXPECT_TRUE(BindKeyToVariable(node, "customVisGroup", "SHARED"));
	EXPECT_STREQ(node->GetCustomVisGroupName(), "first value");
	EXPECT_TRUE(node->IsVariableConnected("shared"));

	const int32 seed = node->GetRandomSeed();
	// Binding to a variable that does not exist still succeeds, but there is no value to hand
	// over, so the seed stays as it was. An unknown key or a null node fails.
	EXPECT_TRUE(BindKeyToVariable(node, "randomSeed", "undeclared"));
	EXPECT_EQ(node->GetRandomSeed(), seed);
	EXPECT_FALSE(BindKeyToVariable(node, "no such key", "shared"));
	EXPECT_FALSE(BindKeyToVariable(nullptr, "customVisGroup", "shared"));
}

TEST_F(MapVariableSetTest, ApplyingEverythingFindsBindingsOfAnySpellingOncePerVariable)
{
	CMapNode* upper = BoundNode("upper", "WALLCOLOUR");
	CMapNode* exact = BoundNode("exact", "wallColour");
	// A second key bound to the same variable: both keys take its value.
	ASSERT_TRUE(exact->ConnectAttributeToVariable("randomSeed", "wallcolour"));
	// The value is a number in text form, so it suits both the text key and the integer randomSeed
	// key, which receives 7.
	Add("wallColour", "7");
	upper->SetCustomVisGroupName("stale");
	exact->SetCustomVisGroupName("stale");
	// All three keys are moved away from the variable's value first, so each check proves that the
	// apply call wrote that key, whatever the spelling of its binding.
	exact->SetRandomSeed(1);
	m_pSet->ApplyAllVariablesToNodes(m_pDoc->GetWorld());
	EXPECT_STREQ(upper->GetCustomVisGroupName(), "7");
	EXPECT_STREQ(exact->GetCustomVisGroupName(), "7");
	EXPECT_EQ(exact->GetRandomSeed(), 7);
}
