// Keys of game-data nodes: storage in the properties element, typed reads and writes, iteration, removal, names.
#include "gamedatanodetestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/nodes/mapnodeevents.h>

#include <clocale>
#include <string>

// Exercises the keys of a node, which are stored as text attributes on a separate properties
// element. Typed reads and writes convert to and from that text, and look-ups ignore letter case
// and take the newest spelling. Tests that need a state the node's own setters would not produce,
// such as two spellings of a key or a value that is not text, write to the properties element
// directly. The GameDataNodeDocTest cases add a document and compare the recorded event lines,
// which they clear before the step they measure.
TEST_F(GameDataNodeTest, KeysLiveAsStringAttributesOfThePropertiesElement)
{
	CMapGameDataNode* entity = NewEntity("");
	CEditGameClassProps* props = entity->GetProperties();
	ASSERT_NE(props, nullptr);
	EXPECT_STREQ(props->GetTypeString(), "EditGameClassProps");
	// The qualified call searches the node element's own attributes, where the properties element
	// is referenced; the keys lie one level further down.
	const CDmAttribute* attribute = entity->CDmElement::FindAttribute("entity_properties");
	ASSERT_NE(attribute, nullptr);
	EXPECT_EQ(attribute->GetType(), AT_ELEMENT);
	EXPECT_TRUE(attribute->IsFlagSet(FATTRIB_MUSTCOPY));

	entity->SetKeyValue("health", "50");
	const CDmAttribute* key = props->FindAttribute("health");
	ASSERT_NE(key, nullptr);
	EXPECT_EQ(key->GetType(), AT_STRING);
	EXPECT_STREQ(key->GetStringValue(), "50");
	// A null value stores an empty text; the key exists afterwards and does not count as absent.
	entity->SetKeyValue("empty", nullptr);
	EXPECT_EQ(Key(entity, "empty"), "");
}

TEST_F(GameDataNodeTest, TypedReadsFollowTheFixedTextForms)
{
	CMapGameDataNode* entity = NewEntity("");
	struct Case_t
	{
		const char* text;
		// Numbers the text lacks read as 0 and alpha as 255; the default colour is not mixed in
		// once the key exists.
		Color color;
		// Unlike a colour, a vector takes each component the text lacks from the default: "10 20"
		// gives 10 20 9.
		Vector vector;
		// A nonzero number or the word TRUE is true, whereas "yes" is not recognised.
		bool truth;
		// The leading whole number, or 0 when the text starts with none; the default of -5 is for
		// absent keys.
		int integer;
	};
	const Color colorDefault(1, 2, 3, 4);
	const Vector vectorDefault(7, 8, 9);
	// Colour components keep their low byte: in "256 -1 300" they become 0, 255 and 300 - 256 =
	// 44. Colours and integers stop at the first character that is not part of a whole number, so
	// "1.5e2" reads as 1 there but as 150 in a vector.
	const Case_t cases[] = {
		{"10 20", Color(10, 20, 0, 255), Vector(10, 20, 9), true, 10},
		{"1 2", Color(1, 2, 0, 255), Vector(1, 2, 9), true, 1},
		{"TRUE", Color(0, 0, 0, 255), Vector(7, 8, 9), true, 0},
		{"2", Color(2, 0, 0, 255), Vector(2, 8, 9), true, 2},
		{"yes", Color(0, 0, 0, 255), Vector(7, 8, 9), false, 0},
		{"256 -1 300", Color(0, 255, 44, 255), Vector(256, -1, 300), true, 256},
		{"", Color(0, 0, 0, 255), Vector(7, 8, 9), false, 0},
		{"1.5e2 .25 -3", Color(1, 0, 0, 255), Vector(150, 0.25f, -3), true, 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.text);
		entity->SetKeyValue("k", c.text);
		Color color;
		EXPECT_EQ(entity->GetKeyValueColor(&color, "k", colorDefault)->GetRawColor(), c.color.GetRawColor());
		Vector vector;
		entity->GetKeyValueVector(&vector, "k", vectorDefault);
		EXPECT_EQ(vector, c.vector);
		// The opposite of the expected answer is passed as the default, so a read that merely
		// returned its default would fail.
		EXPECT_EQ(entity->GetKeyValueBool("k", !c.truth), c.truth);
		EXPECT_EQ(entity->GetKeyValueInt("k", -5), c.integer);
	}

	// Absent keys and keys of another attribute type give the defaults.
	Color color;
	EXPECT_EQ(entity->GetKeyValueColor(&color, "absent", colorDefault)->GetRawColor(), colorDefault.GetRawColor());
	// An attribute that is not text counts as having no value, so the integer read gives its
	// default -1 and not 12.
	entity->GetProperties()->SetValue<int>("typed", 12);
	EXPECT_EQ(entity->GetKeyValue("typed"), nullptr);
	EXPECT_EQ(entity->GetKeyValueInt("typed", -1), -1);
	EXPECT_FLOAT_EQ(entity->GetKeyValueFloat("absent", 2.5f), 2.5f);

	Vector2D flat;
	entity->SetKeyValue("flat", "4");
	// The text supplies x = 4, and y comes from the default.
	entity->GetKeyValueVector2D(&flat, "flat", Vector2D(5, 6));
	EXPECT_EQ(flat, Vector2D(4, 6));

	// Linear colour: sRGB bytes decoded; the default is returned as given.
	entity->SetKeyValue("light", "255 0 188");
	Vector linear;
	entity->GetKeyValueLinearColor(&linear, "light", Vector(9, 9, 9));
	EXPECT_FLOAT_EQ(linear.x, 1.0f);
	EXPECT_FLOAT_EQ(linear.y, 0.0f);
	// 188 / 255 is about 0.737, which the sRGB curve maps to about 0.503.
	EXPECT_NEAR(linear.z, 0.5029f, 1e-3f);
	entity->GetKeyValueLinearColor(&linear, "absent", Vector(9, 9, 9));
	EXPECT_EQ(linear, Vector(9, 9, 9));
}

TEST_F(GameDataNodeTest, TypedWritesUseTheFixedTextForms)
{
	CMapGameDataNode* entity = NewEntity("");
	entity->SetKeyValueInt("i", -42);
	entity->SetKeyValueFloat("f", 0.5f);
	entity->SetKeyValueFloat("big", 1.0e20f);
	// Vectors are written with six decimals, so 1.0e-7 turns into 0.000000, while single floats
	// use the short form seen in "0.5" and "1e+20".
	entity->SetKeyValueVector("v", Vector(1.0f, -2.5f, 1.0e-7f));
	// The alpha of 7 is not written; the text holds three numbers.
	entity->SetKeyValueColor("c", Color(255, 128, 0, 7));
	EXPECT_EQ(Key(entity, "i"), "-42");
	EXPECT_EQ(Key(entity, "f"), "0.5");
	EXPECT_EQ(Key(entity, "big"), "1e+20");
	EXPECT_EQ(Key(entity, "v"), "1.000000 -2.500000 0.000000");
	EXPECT_EQ(Key(entity, "c"), "255 128 0");
}

TEST_F(GameDataNodeTest, KeyTextsDoNotDependOnTheProcessLocale)
{
	// A null name only queries the locale. The text is copied because a later setlocale call may
	// overwrite the buffer it returned.
	const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
	const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
	bool switched = false;
	// Once one locale has been accepted, the short circuit keeps the remaining names from being
	// tried.
	for (const char* name : commaLocales)
		switched = switched || std::setlocale(LC_NUMERIC, name) != nullptr;
	if (!switched)
		GTEST_SKIP() << "no locale with a decimal comma is installed";
	CMapGameDataNode* entity = NewEntity("");
	entity->SetKeyValueFloat("f", 0.5f);
	entity->SetKeyValueVector("v", Vector(1.5f, 0, 0));
	Vector read;
	entity->GetKeyValueVector(&read, "v", Vector(9, 9, 9));
	// Put back before the checks, since the locale applies to the whole process; the writes and
	// the read above ran under the decimal comma.
	std::setlocale(LC_NUMERIC, previous.c_str());
	EXPECT_EQ(Key(entity, "f"), "0.5");
	EXPECT_EQ(Key(entity, "v"), "1.500000 0.000000 0.000000");
	EXPECT_EQ(read, Vector(1.5f, 0, 0));
}

TEST_F(GameDataNodeTest, LookupsIgnoreCaseAndStoreIntoTheFirstMatch)
{
	CMapGameDataNode* entity = NewEntity("");
	entity->SetKeyValue("targetname", "a");
	// Finds the existing key and changes its value without adding a second spelling, so the key
	// list still says "targetname".
	entity->SetKeyValue("TargetName", "b");
	EXPECT_EQ(KeyNames(entity), "targetname classname");
	EXPECT_EQ(Key(entity, "TARGETNAME"), "b");
	EXPECT_STREQ(entity->GetTargetName(), "b");

	// A loaded file can hold two spellings; the newest attribute (nearest the head) wins lookups.
	entity->GetProperties()->SetValue<CUtlSymbolLarge>("TARGETNAME", g_pDataModel->GetSymbol("c"));
	EXPECT_EQ(Key(entity, "targetname"), "c");
}

TEST_F(GameDataNodeTest, IterationSkipsTheNameAndKeyTypesAttributesButNotTheClassName)
{
	CMapGameDataNode* entity = NewEntity("");
	CEditGameClassProps* props = entity->GetProperties();
	props->SetName("props");
	entity->SetKeyValue("a", "1");
	CDmElement* types = NewElement("DmElement", "types");
	props->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
	entity->SetKeyValue("b", "2");
	// The newest key comes first, and classname, there since the node was made, comes last.
	EXPECT_EQ(KeyNames(entity), "b a classname");
	EXPECT_EQ(entity->NextKey(nullptr), nullptr);
	const char* name = nullptr;
	const char* value = nullptr;
	// A null attribute yields empty texts, so callers can use both results without a null check.
	CMapGameDataNode::GetKeyNameAndValue(&name, &value, nullptr);
	EXPECT_STREQ(name, "");
	EXPECT_STREQ(value, "");
}

TEST_F(GameDataNodeTest, RemovingAKeyTakesEverySpellingFromBothElements)
{
	CMapGameDataNode* entity = NewEntity("");
	CEditGameClassProps* props = entity->GetProperties();
	CDmElement* types = NewElement("DmElement", "types");
	types->SetValue<int>("Count", 1);
	props->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
	entity->SetKeyValue("count", "3");
	// Bypasses the node to get a real second spelling; with "Count" in the types element, three
	// spellings now have to go.
	props->SetValue<CUtlSymbolLarge>("COUNT", g_pDataModel->GetSymbol("4"));
	EXPECT_EQ(props->GetKeyType("Count"), AT_INT);
	EXPECT_EQ(props->GetKeyType("other"), AT_STRING);

	entity->ClearKey("Count");
	EXPECT_EQ(entity->FindKeyAttribute("count"), nullptr);
	EXPECT_EQ(types->FindAttribute("Count"), nullptr);
	// Without a record a key counts as text, so AT_STRING here means the type entry went together
	// with the key.
	EXPECT_EQ(props->GetKeyType("Count"), AT_STRING);

	// "classname" is the element's own member and stays.
	props->RemoveKey("classname");
	EXPECT_NE(entity->FindKeyAttribute("classname"), nullptr);
	entity->SetKeyValue("gone", "x");
	// The attribute is looked up in other letters than it was stored with, and removal works on
	// what was found.
	entity->RemoveKeyAttribute(entity->FindKeyAttribute("GONE"));
	EXPECT_EQ(entity->FindKeyAttribute("gone"), nullptr);
}

// A loaded file's key-types attribute can name any element. Only an element of its own is a record of key types,
// and only one nothing else refers to goes with the properties element.
TEST_F(GameDataNodeTest, AKeyTypesReferenceToAnElementOfOthersIsNoRecordAndNotDestroyed)
{
	// The elements a stray reference may name: two belonging to the entity under test and two
	// belonging to another node.
	enum Target_t
	{
		OWN_PROPERTIES,
		OWN_NODE,
		OTHER_NODE,
		OTHER_PROPERTIES,
	};
	for (const Target_t target : {OWN_PROPERTIES, OWN_NODE, OTHER_NODE, OTHER_PROPERTIES})
	{
		SCOPED_TRACE(int(target));
		CMapGameDataNode* other = NewEntity("info_node", m_pWorld);
		other->SetKeyValue("kept", "yes");
		CMapGameDataNode* entity = NewEntity("info_node");
		CEditGameClassProps* props = entity->GetProperties();
		CDmElement* named = target == OWN_PROPERTIES ? static_cast<CDmElement*>(props)
			: target == OWN_NODE                     ? static_cast<CDmElement*>(entity)
			: target == OTHER_NODE                   ? static_cast<CDmElement*>(other)
													 : static_cast<CDmElement*>(other->GetProperties());
		props->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, named->GetHandle());
		// The reference is set but is not taken for a record, so every key falls back to text.
		EXPECT_EQ(props->GetKeyTypesElement(), nullptr);
		EXPECT_EQ(props->GetKeyType("kept"), AT_STRING);

		entity->SetKeyValue("kept", "mine");
		// Clearing a key also clears its entry in the types element. If the other node's
		// properties were accepted as that record, their own "kept" would vanish here.
		entity->ClearKey("kept");
		EXPECT_EQ(Key(other, "kept"), "yes");
		EXPECT_EQ(Key(entity, "kept"), "<absent>");

		// A copy replaces the types reference without destroying what it named.
		CMapGameDataNode* source = NewEntity("info_node");
		CDmElement* types = NewElement("DmElement", "types");
		types->SetValue<int>("count", 1);
		source->GetProperties()->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
		entity->CopyKeysFrom(source, 0);
		ASSERT_NE(entity->GetProperties(), nullptr);
		EXPECT_EQ(entity->GetProperties()->GetKeyType("count"), AT_INT);

		// Fetched again after the copy, and the stray reference is put back because the copy
		// replaced it with a record of its own. The destruction below has to meet that reference.
		props = entity->GetProperties();
		props->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, named->GetHandle());
		// The handle is taken first, because the pointer must not be used once the element is
		// destroyed; a handle can still be asked and then gives null.
		const DmElementHandle_t handle = entity->GetHandle();
		g_pDataModel->DestroyElement(handle);
		EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
		ASSERT_NE(g_pDataModel->GetElement(other->GetHandle()), nullptr);
		ASSERT_NE(other->GetProperties(), nullptr);
		EXPECT_EQ(Key(other, "kept"), "yes");
	}
}

TEST_F(GameDataNodeTest, AKeyTypesElementOthersHoldOutlivesTheEntity)
{
	CDmElement* types = NewElement("DmElement", "types");
	types->SetValue<int>("count", 1);
	CMapGameDataNode* first = NewEntity("info_node");
	CMapGameDataNode* second = NewEntity("info_node");
	first->GetProperties()->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
	second->GetProperties()->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, types->GetHandle());
	// Two properties elements refer to the record, so neither may take it along when it is
	// destroyed.
	EXPECT_FALSE(first->GetProperties()->OwnsKeyTypesElement());
	g_pDataModel->DestroyElement(first->GetHandle());
	EXPECT_EQ(second->GetProperties()->GetKeyType("count"), AT_INT);
	// Left alone, the element is the second one's and goes with it.
	EXPECT_TRUE(second->GetProperties()->OwnsKeyTypesElement());
	// Saved before the destruction, which ends the record as well and leaves the types pointer
	// dangling.
	const DmElementHandle_t handle = types->GetHandle();
	g_pDataModel->DestroyElement(second->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);

	// Nothing refers to a file's root element, yet it is the file's.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("keytypesroot.zmap");
	CDmElement* root = NewElement("DmElement", "root", file);
	g_pDataModel->SetFileRoot(file, root->GetHandle());
	CMapGameDataNode* third = NewEntity("info_node");
	third->GetProperties()->SetValue<DmElementHandle_t>(kEntityKeyTypesAttributeName, root->GetHandle());
	// The reference from this node is the only one, but being the root of a file is enough to deny
	// ownership.
	EXPECT_FALSE(third->GetProperties()->OwnsKeyTypesElement());
	g_pDataModel->DestroyElement(third->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(g_pDataModel->GetFileRoot(file)), root);
}

TEST_F(GameDataNodeTest, FlagsFallBackToTheClassDefaultsOnlyWithoutAKey)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	ASSERT_NE(zone->GetClass(), nullptr);
	// Binding fills in the class default text; without the key the default bits answer.
	EXPECT_EQ(Key(zone, "spawnflags"), "5");
	zone->GetProperties()->RemoveKey("spawnflags");
	// With the key gone, the answer is worked out from the class's default bits, 1 + 4 = 5.
	EXPECT_EQ(zone->GetSpawnFlags(), 5);
	EXPECT_EQ(zone->GetDefaultFlags("spawnflags"), 5);
	zone->SetKeyValue("spawnflags", "0");
	// A stored "0" is an answer of its own and is not replaced by the default of 5.
	EXPECT_EQ(zone->GetSpawnFlags(), 0);
	// A variable that is not a set of flags has no default bits and gives 0.
	EXPECT_EQ(zone->GetDefaultFlags("targetname"), 0);

	// Changes the given bit and writes the result back as text: 0 with bit 2 set is "2", and
	// clearing it returns to "0".
	zone->SetFlagBits("spawnflags", 2, true);
	EXPECT_EQ(Key(zone, "spawnflags"), "2");
	zone->SetFlagBits("spawnflags", 2, false);
	EXPECT_EQ(Key(zone, "spawnflags"), "0");

	CMapGameDataNode* plain = NewEntity("");
	EXPECT_EQ(plain->GetSpawnFlags(), 0);
}

TEST_F(GameDataNodeTest, SpawnflagsFromChoiceNamesMatchesCaptionsIgnoringCase)
{
	KeyValues3 names(KV3_TYPE_ARRAY);
	names.ArrayAddToTail()->SetString("clients");
	names.ArrayAddToTail()->SetString("PHYSICS");
	names.ArrayAddToTail()->SetString("nothing");
	// The two known captions give 1 + 4 = 5, and the unknown name adds nothing.
	EXPECT_EQ(SpawnflagsFromChoiceNames(Class("trigger_zone"), &names), 5);
	KeyValues3 text;
	text.SetString("Clients");
	// A single text is not accepted in place of an array, even when it matches a caption.
	EXPECT_EQ(SpawnflagsFromChoiceNames(Class("trigger_zone"), &text), 0);
	EXPECT_EQ(SpawnflagsFromChoiceNames(nullptr, &names), 0);
}

TEST_F(GameDataNodeTest, ClassNamePatternsNeedAClassName)
{
	CMapGameDataNode* node = NewEntity("info_node");
	CMapGameDataNode* unnamed = NewEntity("");
	EXPECT_TRUE(node->ClassNameMatches("info_*"));
	EXPECT_TRUE(node->ClassNameMatches("INFO_NODE"));
	EXPECT_FALSE(node->ClassNameMatches("light_*"));
	// Even a pattern that matches everything fails when there is no class name to match.
	EXPECT_FALSE(unnamed->ClassNameMatches("*"));
	// The hierarchy includes the bases of the bound class.
	EXPECT_TRUE(node->ClassHierarchyMatches("targetname_*"));
	EXPECT_FALSE(unnamed->ClassHierarchyMatches("*"));
	CMapGameDataNode* unknown = NewEntity("not_a_class");
	EXPECT_EQ(unknown->GetClass(), nullptr);
	// Without a bound class there are no bases to walk, but the name itself is still compared.
	EXPECT_TRUE(unknown->ClassHierarchyMatches("not_*"));
}

TEST_F(GameDataNodeTest, TheSilentTargetNameStoreKeepsTheExactSpelling)
{
	CMapGameDataNode* entity = NewEntity("");
	entity->SetTargetName("door", false);
	EXPECT_STREQ(entity->GetTargetName(), "door");
	EXPECT_EQ(KeyNames(entity), "targetname classname");
	entity->SetTargetName("gate", true);
	EXPECT_STREQ(entity->GetTargetName(), "gate");
	// A node without the key gives an empty text and not null.
	EXPECT_STREQ(NewEntity("")->GetTargetName(), "");
}

// Events -----------------------------------------------------------------------------------------------------------

TEST_F(GameDataNodeDocTest, OnlyChangesBeyondLetterCaseAreAnnounced)
{
	CMapGameDataNode* entity = AddEntity("trigger_zone", "zone");
	m_Events.m_Lines.clear();
	entity->SetKeyValue("noise", "Door.Open");
	EXPECT_EQ(m_Events.Lines(), "value");
	// The new letters are stored, but the line count stays at one because the texts differ in
	// letter case alone.
	entity->SetKeyValue("NOISE", "door.open");
	EXPECT_EQ(Key(entity, "noise"), "door.open");
	EXPECT_EQ(m_Events.Lines(), "value");

	m_Events.m_Lines.clear();
	// The default is 5, and 5 with bit 4 set is still 5, so nothing is announced.
	entity->SetFlagBits("spawnflags", 4, true); // already set by the class default
	EXPECT_EQ(m_Events.Lines(), "");
	entity->SetKeyValue("noise", nullptr);
	EXPECT_EQ(Key(entity, "noise"), "");
	EXPECT_EQ(m_Events.Lines(), "value");

	m_Events.m_Lines.clear();
	entity->ClearKey("noise"); // already empty: nothing to announce
	entity->ClearKey("absent");
	EXPECT_EQ(m_Events.Lines(), "");
	entity->SetKeyValue("target", "door");
	// Drops the line announced by the store just above, so the next one can come from ClearKey
	// alone.
	m_Events.m_Lines.clear();
	entity->ClearKey("TARGET");
	EXPECT_EQ(m_Events.Lines(), "value");
	EXPECT_EQ(entity->FindKeyAttribute("target"), nullptr);
}

TEST_F(GameDataNodeDocTest, RenamingThroughTheKeyReindexesTheEntity)
{
	CMapGameDataNode* entity = AddEntity("info_node", "first");
	CMapWorld* world = m_pDoc->GetWorld();
	EXPECT_EQ(world->FindEntityByName("first", false), entity);
	// The key is spelt differently from "targetname", yet it must still reach the world's name
	// index, which drops the old name and takes the new one.
	entity->SetKeyValue("TargetName", "second");
	EXPECT_EQ(world->FindEntityByName("first", false), nullptr);
	EXPECT_EQ(world->FindEntityByName("second", false), entity);
}

TEST_F(GameDataNodeDocTest, AStoreTheDataModelRefusesIsReportedAndHasNoEffects)
{
	CMapGameDataNode* entity = AddEntity("trigger_zone", "zone");
	// As a file can hold it: the key's value typed.
	entity->GetProperties()->RemoveKey("amount");
	// The text key that the class default created had to be removed first, so that the attribute
	// can be made anew as an integer.
	entity->GetProperties()->SetValue<int>("amount", 7);
	m_Events.m_Lines.clear();
	testsupport::CLogCapture capture;
	// The look-up finds "amount" in spite of the capital letter, and the text cannot be stored in
	// an integer attribute. The value and the events must stay as they were.
	entity->SetKeyValue("Amount", "9");
	EXPECT_EQ(entity->GetProperties()->GetValue<int>("amount"), 7);
	EXPECT_EQ(m_Events.Lines(), "");
	ASSERT_EQ(capture.m_Lines.size(), 1u);
	// The report quotes the attribute's own spelling and not the one the caller used, and the next
	// check wants the entity's name in it too.
	EXPECT_NE(capture.m_Lines[0].m_Text.find("\"amount\""), std::string::npos) << capture.m_Lines[0].m_Text;
	EXPECT_NE(capture.m_Lines[0].m_Text.find("zone"), std::string::npos) << capture.m_Lines[0].m_Text;
}
