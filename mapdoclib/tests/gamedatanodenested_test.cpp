// Nested KeyValues3 keys of game-data nodes: their map-file form around a save, after a load, and their export.
#include "gamedatanodetestsupport.h"

#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/document/maprootelement.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <filesystem>
#include <string>

namespace
{
// Gives the tree as text so two trees can be compared with a plain string comparison. A failed
// save is recorded as a test failure, and a null text comes back as an empty string.
std::string KV3Text(const KeyValues3* value)
{
	CUtlString text;
	CUtlString error;
	// EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
	// compile only in functions returning void.
	EXPECT_TRUE(SaveKV3Text_NoHeader(value, &error, &text)) << error.Get();
	return text.Get() ? text.Get() : "";
}

// Writes into the tree the entity already has, so GetNestedKeys() must not be null here. A failed
// parse ends only this helper, not the test that called it.
void FillNestedKeys(CMapGameDataNode* entity)
{
	std::string error;
	ASSERT_TRUE(kv3fgdtest::ParseKV3(R"({ graph_keys = { speed = 2.5 targets = [ "door", "gate" ] } note = "hi" })",
		*entity->GetNestedKeys(), &error))
		<< error;
}

// Counts, while the document is being written, the game-data nodes that carry their nested keys as an attribute (a
// node whose nested keys are a null value has nothing to store).
struct SaveWatch_t
{
	int m_nWithAttribute = 0;
	int m_nNodes = 0;
	// Static so that it can be passed as a plain function pointer; the watch it counts into
	// arrives through the context argument. A null root or a world of another type leaves both
	// counts at 0.
	static void Hook(CMapRootElement* root, void* context)
	{
		auto* watch = static_cast<SaveWatch_t*>(context);
		CMapWorld* world = root ? dynamic_cast<CMapWorld*>(root->GetWorldElement()) : nullptr;
		if (!world)
			return;
		CMapNodeIterator it;
		for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		{
			// The world is left out by address, since the type test alone would let it through if
			// it is a game-data node too.
			if (!dynamic_cast<CMapGameDataNode*>(node) || node == world)
				continue;
			++watch->m_nNodes;
			// The qualified call picks CDmElement's own lookup, whatever a derived class declares
			// under the same name.
			watch->m_nWithAttribute += node->CDmElement::FindAttribute("nestedKeys") ? 1 : 0;
		}
	}
};
} // namespace

TEST_F(GameDataNodeDocTest, NestedKeysAreStoredOnlyWhileTheMapIsWrittenAndComeBackEqual)
{
	CMapGameDataNode* pulse = AddEntity("point_pulse", "relay");
	FillNestedKeys(pulse);
	AddEntity("info_node", "plain");
	// This text is the reference twice: for the open document after the save and for the copy
	// loaded from disk.
	const std::string before = KV3Text(pulse->GetNestedKeys());

	SaveWatch_t watch;
	// The hook has to be in place before the save starts, or both counts stay 0. With "relay"
	// filled and "plain" left null, it should see 2 nodes and 1 attribute.
	m_pDoc->SetPreSaveHook(&SaveWatch_t::Hook, &watch);
	// Fatal on failure, since the rest of the test copies and loads the file written here.
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	EXPECT_EQ(watch.m_nNodes, 2);
	EXPECT_EQ(watch.m_nWithAttribute, 1);
	EXPECT_EQ(pulse->CDmElement::FindAttribute("nestedKeys"), nullptr);
	EXPECT_EQ(KV3Text(pulse->GetNestedKeys()), before);

	// Read back under another name: the open document keeps its own file.
	std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("copy.zmap"));
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("copy.zmap").c_str()));
	auto* loaded = dynamic_cast<CMapGameDataNode*>(loadedDoc->GetWorld()->FindEntityByName("relay", false));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->CDmElement::FindAttribute("nestedKeys"), nullptr);
	EXPECT_EQ(KV3Text(loaded->GetNestedKeys()), before);
	EXPECT_STREQ(loaded->GetClassName(), "point_pulse");
	// Nothing in this test sets this key, yet the loaded entity answers "0" for it.
	EXPECT_EQ(Key(loaded, "prefab_relay_interface"), "0");
	// A point_pulse listens for changes of the resources its keys name from its load on.
	EXPECT_TRUE(loaded->IsRegisteredResourceListener());
	auto* plain = dynamic_cast<CMapGameDataNode*>(loadedDoc->GetWorld()->FindEntityByName("plain", false));
	ASSERT_NE(plain, nullptr);
	EXPECT_FALSE(plain->IsRegisteredResourceListener());
}

TEST_F(GameDataNodeTest, NestedKeysExportAsKV3TextMembers)
{
	CMapGameDataNode* pulse = NewEntity("point_pulse");
	FillNestedKeys(pulse);
	KeyValues* block = new KeyValues("entity");
	pulse->WriteKeyValues(block);
	// Copied into std::string because GetString returns a pointer into the block, which is deleted
	// two lines further down.
	const std::string graphKeys = block->GetString("graph_keys");
	const std::string note = block->GetString("note");
	block->deleteThis();
	// rfind with start position 0 can match only at the beginning, so a result of 0 means the text
	// starts with the KV3 header.
	EXPECT_EQ(note.rfind("<!-- kv3", 0), 0u) << note;
	EXPECT_NE(note.find("\"hi\""), std::string::npos) << note;
	EXPECT_NE(graphKeys.find("speed = 2.5"), std::string::npos) << graphKeys;

	KeyValues3 reread;
	CUtlString error;
	// The buffer reads straight from graphKeys' memory, so that string has to outlive it and stay
	// unchanged.
	CUtlBuffer text(graphKeys.data(), int(graphKeys.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	ASSERT_TRUE(LoadKV3(&reread, &error, &text)) << error.Get();
	// Both sides go through the same headerless writer, so the exported header and layout play no
	// part in the comparison.
	EXPECT_EQ(KV3Text(&reread), KV3Text(pulse->GetNestedKeys()->FindMemberNoHint(KV3MemberName_t("graph_keys"))));
}

TEST_F(GameDataNodeTest, AssetKeyRecordsFollowTheClassVariables)
{
	CMapGameDataNode* pulse = NewEntity("point_pulse");
	ASSERT_EQ(pulse->GetAssetKeys().Count(), 2);
	const CMapGameDataNodeAssetKey* record = pulse->GetAssetKeys()[0];
	EXPECT_STREQ(record->GetDestination().Get(), "graph_keys");
	EXPECT_STREQ(record->GetVariable()->GetName(), "graph");
	EXPECT_FALSE(record->IsMapCompileOpaque());
	EXPECT_TRUE(pulse->GetAssetKeys()[1]->IsMapCompileOpaque());
	// Outside a document that shows them, opaque records take no part.
	EXPECT_TRUE(pulse->AreOpaqueAssetKeysHidden());
	EXPECT_TRUE(pulse->IsAssetKeyVisible(0));
	EXPECT_FALSE(pulse->IsAssetKeyVisible(1));
	// Nothing resolves the asset without a resolver.
	EXPECT_EQ(record->GetGameDataClass(), nullptr);
	EXPECT_EQ(pulse->FindAssetKeyVariable("speed"), nullptr);
	// The records belong to the class's variables, so the change of class drops both. The record
	// pointer taken above is not used past this point.
	pulse->SetClassName("info_node", false);
	EXPECT_EQ(pulse->GetAssetKeys().Count(), 0);
}

namespace
{
// Knows a single asset, matched with exact case; a null or different name gives no class. It owns
// the GameData, so the classes it returns live only as long as it does.
class CGraphClasses final : public IAssetGameDataResolver
{
public:
	CGameDataClass* FindClassForAsset(const char* name) override
	{
		return name && std::string(name) == "graphs/a.zpulse" ? m_GameData.FindClass("graph_class") : nullptr;
	}
	GameData m_GameData;
};
} // namespace

TEST_F(GameDataNodeTest, NestedKeysAreAttributesDescribedByTheAssetClass)
{
	CGraphClasses graphs;
	for (const std::string& error :
		kv3fgdtest::LoadGameData(graphs.m_GameData, "@PointClass = graph_class [ speed(float) : \"Speed\" : \"1\" ]\n"))
		ADD_FAILURE() << error;
	SetAssetGameDataResolver(&graphs);
	CMapGameDataNode* pulse = NewEntity("point_pulse");
	// This links the chain the checks below follow: the key "graph" names the asset, the resolver
	// turns that into graph_class, and graph_class declares "speed".
	pulse->SetKeyValue("graph", "graphs/a.zpulse");
	std::string error;
	EXPECT_TRUE(kv3fgdtest::ParseKV3(R"({ extra = { colour = "red" } })", *pulse->GetNestedKeys(), &error)) << error;

	EXPECT_EQ(pulse->FindAssetKeyVariable("speed"), graphs.m_GameData.FindClass("graph_class")->FindVariable("speed"));
	ASSERT_NE(pulse->FindNestedKeyAttribute("SPEED"), nullptr);
	// Goes by the bare member name. The record for "graph" has the destination graph_keys, so the
	// value ends up in graph_keys.speed, although the tree parsed above held only "extra".
	EXPECT_TRUE(pulse->SetAttributeValueFromString("speed", "3.5"));
	EXPECT_EQ(pulse->FindKeyAttribute("speed"), nullptr); // not a plain key
	const KeyValues3* graphKeys = pulse->GetNestedKeys()->FindMemberNoHint(KV3MemberName_t("graph_keys"));
	ASSERT_NE(graphKeys, nullptr);
	const KeyValues3* speed = const_cast<KeyValues3*>(graphKeys)->FindMemberNoHint(KV3MemberName_t("speed"));
	ASSERT_NE(speed, nullptr);
	EXPECT_FLOAT_EQ(speed->GetFloat(), 3.5f);
	CUtlString text;
	EXPECT_TRUE(pulse->GetAttributeValueAsString("speed", &text));
	EXPECT_STREQ(text.Get(), "3.5");
	MapNodeAttributeDescription_t info;
	EXPECT_TRUE(pulse->GetAttributeInfo("speed", &info));
	// The type comes from the float declaration in graph_class.
	EXPECT_EQ(info.m_nVariableType, GDVT_FLOAT);

	// A member no record names is described by its own value.
	EXPECT_TRUE(pulse->GetAttributeValueAsString("colour", &text));
	EXPECT_STREQ(text.Get(), "red");
	EXPECT_EQ(GetUnknownNestedKeyResolver("extra"), GetUnknownNestedKeyResolver("EXTRA"));
	EXPECT_NE(GetUnknownNestedKeyResolver("extra"), GetUnknownNestedKeyResolver("other"));
	// The resolver was set through a free function, not on the entity, and points to a local
	// object, so it is taken back before graphs is destroyed.
	SetAssetGameDataResolver(nullptr);
}

TEST_F(GameDataNodeTest, ACopyCarriesTheNestedKeysIntoAnEntityThatHadNone)
{
	CMapGameDataNode* source = NewEntity("point_pulse");
	ASSERT_NE(source, nullptr);
	FillNestedKeys(source);
	// A concrete entity is built without a nested-key tree; a copy must still bring the source's.
	CMapEntity* target = CMapEntity::CreateNode(DMFILEID_INVALID, "copy", __FILE__, __LINE__);
	ASSERT_NE(target, nullptr);
	ASSERT_EQ(target->GetNestedKeys(), nullptr);
	target->CopyFrom(source, 0);
	ASSERT_NE(target->GetNestedKeys(), nullptr);
	EXPECT_EQ(KV3Text(target->GetNestedKeys()), KV3Text(source->GetNestedKeys()));
	// A deep copy: a later change of the source leaves the copy as it was.
	const std::string copied = KV3Text(target->GetNestedKeys());
	source->GetNestedKeys()->FindOrCreateMember(KV3MemberName_t("note"))->SetString("changed");
	EXPECT_EQ(KV3Text(target->GetNestedKeys()), copied);

	// A source whose tree holds nothing gives an entity without one no tree (nothing new for its map file).
	CMapGameDataNode* empty = NewEntity("point_pulse");
	ASSERT_NE(empty, nullptr);
	// An empty tree is not the same as no tree: here the pointer exists and its value is null,
	// while a concrete entity returns a null pointer.
	ASSERT_TRUE(empty->GetNestedKeys() && empty->GetNestedKeys()->IsNull());
	CMapEntity* plain = CMapEntity::CreateNode(DMFILEID_INVALID, "plain", __FILE__, __LINE__);
	ASSERT_NE(plain, nullptr);
	plain->CopyFrom(empty, 0);
	EXPECT_EQ(plain->GetNestedKeys(), nullptr);
}

TEST_F(GameDataNodeTest, ACopyFromAnEntityWithoutNestedKeysLeavesNoneOfTheOldOnes)
{
	CMapEntity* source = CMapEntity::CreateNode(DMFILEID_INVALID, "source", __FILE__, __LINE__);
	ASSERT_NE(source, nullptr);
	ASSERT_EQ(source->GetNestedKeys(), nullptr);
	// Giving the source the target's class keeps the class the same across the copy, leaving the
	// nested keys as the difference under test.
	source->SetClassName("point_pulse", false);
	CMapGameDataNode* target = NewEntity("point_pulse");
	ASSERT_NE(target, nullptr);
	FillNestedKeys(target);
	target->CopyFrom(source, 0);
	// The target keeps a tree object, but with no members: both graph_keys and note are gone.
	ASSERT_NE(target->GetNestedKeys(), nullptr);
	EXPECT_EQ(target->GetNestedKeys()->GetMemberCount(), 0) << KV3Text(target->GetNestedKeys());
	KeyValues* block = new KeyValues("entity");
	target->WriteKeyValues(block);
	// Evaluated before the block is deleted, because the keys found belong to it.
	const bool exported = block->FindKey("graph_keys") || block->FindKey("note");
	block->deleteThis();
	EXPECT_FALSE(exported);
}

TEST_F(GameDataNodeTest, NestedListsOfNumbersReadAndWriteAsBlankSeparatedText)
{
	CMapGameDataNode* node = NewEntity("info_target");
	std::string error;
	ASSERT_TRUE(kv3fgdtest::ParseKV3(R"({ extra = { tint = [ 10, 20, 30 ] offset = [ 1.5, 2.5 ] label = "x" } })",
		*node->GetNestedKeys(), &error))
		<< error;
	// Looks the member up afresh on each call, so no pointer into the tree is held across the
	// writes below.
	const auto member = [node](const char* name) {
		KeyValues3* extra = node->GetNestedKeys()->FindMemberNoHint(KV3MemberName_t("extra"));
		return extra ? KV3Text(extra->FindMemberNoHint(KV3MemberName_t(name))) : std::string("<none>");
	};
	CUtlString text;
	EXPECT_TRUE(node->GetAttributeValueAsString("tint", &text));
	EXPECT_STREQ(text.Get(), "10 20 30");
	EXPECT_TRUE(node->GetAttributeValueAsString("OFFSET", &text));
	EXPECT_STREQ(text.Get(), "1.5 2.5");

	// Each text goes into the nested list, never into a plain key of that name.
	const struct
	{
		const char* m_pName;
		const char* m_pText;
		const char* m_pRead; // the attribute's text afterwards
		const char* m_pKV3;  // the member afterwards
	} cases[] = {
		{"tint", "1 2 3", "1 2 3", "[ 1, 2, 3 ]"},
		{"tint", "4 5 6 7", "4 5 6 7", "[ 4, 5, 6, 7 ]"},
		{"tint", "7 x", "7 0", "[ 7, 0 ]"}, // a word that is no number reads as 0
		{"offset", "0.25 4", "0.25 4", "[ 0.25, 4.0 ]"},
		{"offset", "abc", "0", "[ 0.0 ]"},
		{"tint", "", "", "[]"},
		{"tint", "8 9", "8 9", "[ 8, 9 ]"}, // an emptied list still takes numbers
	};
	// The cases share one node and run in order, each starting from the list the previous one
	// left. The length follows the text: "tint" grows from 3 to 4 numbers, then shrinks to 2. The
	// kind of number stays: "abc" in "offset" gives 0.0, while "x" in "tint" gives 0.
	for (const auto& c : cases)
	{
		EXPECT_TRUE(node->SetAttributeValueFromString(c.m_pName, c.m_pText)) << c.m_pName << " <- " << c.m_pText;
		EXPECT_TRUE(node->GetAttributeValueAsString(c.m_pName, &text));
		EXPECT_STREQ(text.Get(), c.m_pRead) << c.m_pName << " <- " << c.m_pText;
		std::string kv3 = member(c.m_pName);
		// Strips the newline or blanks the writer may leave at the end, so the expected texts can
		// be written without them.
		while (!kv3.empty() && (kv3.back() == '\n' || kv3.back() == ' '))
			kv3.pop_back();
		EXPECT_EQ(kv3, c.m_pKV3) << c.m_pName << " <- " << c.m_pText;
		EXPECT_EQ(node->FindKeyAttribute(c.m_pName), nullptr) << c.m_pName << " <- " << c.m_pText;
	}
	// A string beside the lists reads back as it is, and the writes to its neighbours have not
	// touched it.
	EXPECT_TRUE(node->GetAttributeValueAsString("label", &text));
	EXPECT_STREQ(text.Get(), "x");
}
