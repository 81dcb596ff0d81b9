// Map attributes: string and integer keys, key suggestions and the values' attributes.
#include "kv3fgdtestfixture.h"

#include <plinth0/utlsymbol.h>

using Events = std::vector<std::string>;

namespace
{
// Joins with spaces those candidates that the table holds. The result follows the candidates'
// order and not the table's, which keeps comparisons stable; a symbol that is not among the
// candidates goes unnoticed.
std::string SymbolNames(const CUtlSymbolTable& table, std::initializer_list<const char*> candidates)
{
	std::string names;
	for (const char* candidate : candidates)
		if (table.Find(candidate).IsValid())
			names += (names.empty() ? "" : " ") + std::string(candidate);
	return names;
}
} // namespace

TEST_F(KV3FGDAttributes, IntegerKeysAreWrittenAsNumbers)
{
	IToolAttr_Map* weights = Find("weights")->AsMap();
	ASSERT_NE(weights, nullptr);
	EXPECT_TRUE(weights->IsIntegerKeyed());
	EXPECT_FALSE(Find("names")->AsMap()->IsIntegerKeyed());

	// The key text is read as a decimal number and stored in its plain form, so "010" becomes 10
	// and the "10" that follows is a duplicate.
	EXPECT_TRUE(weights->AddKey(Instance(), "010"));
	EXPECT_FALSE(weights->AddKey(Instance(), "10"));
	// Text that is not a number is accepted and becomes the key 0, which is why the next line can
	// rename "0". The new name "0042" is in turn stored as 42.
	EXPECT_TRUE(weights->AddKey(Instance(), "abc"));
	EXPECT_TRUE(weights->RenameKey(Instance(), "0", "0042"));
	KeyValues3 expected;
	ASSERT_TRUE(kv3fgdtest::ParseKV3("{ weights = { \"10\" = 0.0 \"42\" = 0.0 } }", expected));
	EXPECT_TRUE(m_Entity.m_Keys.IsEqual(expected)) << Keys();
	// Three writes went through; the refused AddKey opened no change.
	EXPECT_EQ(m_Root.m_Events.size(), 6u);
}

TEST_F(KV3FGDAttributes, StringKeysAddRemoveAndRename)
{
	IToolAttr_Map* names = Find("names")->AsMap();
	EXPECT_TRUE(names->AddKey(Instance(), "first"));
	EXPECT_TRUE(names->AddKey(Instance(), "second"));
	// Renaming onto an existing key, or a missing one, changes nothing, and each is still one change.
	m_Root.m_Events.clear();
	EXPECT_FALSE(names->RenameKey(Instance(), "first", "second"));
	EXPECT_FALSE(names->RenameKey(Instance(), "missing", "third"));
	EXPECT_FALSE(names->RenameKey(Instance(), "first", ""));
	// Three refused renames, each with its "changing" and "changed" event, make six.
	EXPECT_EQ(m_Root.m_Events.size(), 6u);
	EXPECT_TRUE(names->RenameKey(Instance(), "first", "one"));
	EXPECT_EQ(Keys(), "{\n\tnames =\n\t{\n\t\tone = \"\"\n\t\tsecond = \"\"\n\t}\n}\n");

	m_Root.m_Events.clear();
	// Removing a missing key also opens and closes a change, whereas the refused AddKey on the
	// integer map above announced nothing.
	EXPECT_FALSE(names->RemoveKey(Instance(), "missing"));
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:names", "changed:names"}));
	EXPECT_TRUE(names->RemoveKey(Instance(), "one"));

	CUtlSymbolTable keys;
	names->GetKeys(Instance(), &keys);
	EXPECT_EQ(SymbolNames(keys, {"one", "second", "missing"}), "second");
}

TEST_F(KV3FGDAttributes, MapValuesHaveAttributesNamedByTheKey)
{
	SetKeys("{ names = { a = \"apple\" } }");
	IToolAttr_Map* names = Find("names")->AsMap();
	// Without the create argument a missing key has no attribute, so null here means that the key
	// is absent.
	EXPECT_EQ(names->GetValueAttribute(Instance(), "b", false), nullptr);
	IBaseToolAttr* a = names->GetValueAttribute(Instance(), "a", false);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(names->GetValueAttribute(Instance(), "a", false), a);
	EXPECT_EQ(Text(a), "apple");
	CUtlString shown;
	a->GetDisplayName(Instance(), &shown);
	EXPECT_STREQ(shown.Get(), "a");
	CUtlString context, id;
	EXPECT_FALSE(a->GetHelpInfo(&context, &id));

	// Asked with create, an attribute is handed out without adding the key; writing through it adds it.
	IBaseToolAttr* b = names->GetValueAttribute(Instance(), "b", true);
	ASSERT_NE(b, nullptr);
	// The map still lacks "b" although its attribute is already in hand.
	EXPECT_EQ(m_Entity.m_Keys.FindMemberNoHint("names")->FindMemberNoHint("b"), nullptr);
	EXPECT_TRUE(b->AsValue()->SetValueFromString(Instance(), "banana", 0));
	EXPECT_STREQ(m_Entity.m_Keys.FindMemberNoHint("names")->GetMemberString("b"), "banana");
	// One pair for the whole test: fetching attributes announces nothing, and the write adds the
	// key and sets its value as a single change.
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:names", "changed:names"}));
}

TEST_F(KV3FGDAttributes, KeySuggestionsAreAFixedListUnlessMarkedAsSuggestions)
{
	CUtlSymbolTable fixed;
	// True means that the keys are limited to the list returned.
	EXPECT_TRUE(Find("names")->AsMap()->GetKeySuggestions(&fixed));
	EXPECT_EQ(SymbolNames(fixed, {"a", "b", "x"}), "a b");
	CUtlSymbolTable suggested;
	// The result is false, yet the table is still filled: "x" is only a proposal.
	EXPECT_FALSE(Find("tags")->AsMap()->GetKeySuggestions(&suggested));
	EXPECT_EQ(SymbolNames(suggested, {"a", "b", "x"}), "x");
	CUtlSymbolTable none;
	// A map with no list also answers false, so the result alone does not tell whether there are
	// suggestions; the caller has to look into the table.
	EXPECT_FALSE(Find("weights")->AsMap()->GetKeySuggestions(&none));
}
