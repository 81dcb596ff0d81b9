// Keys that refer to other things: entity names through renames and instance fix-ups, node ids through copies,
// points through moves, asset paths through collections and replacements; names made from node id paths.
#include "entities/gamedatanodeinternal.h"
#include "gamedatanodetestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <logtestsupport/logcapture.h>
#include <mathlib/matrix3x4.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Takes the texts in firing order: output, target, input.
CMapEntityConnection Connection(const char* output, const char* target, const char* input)
{
	CMapEntityConnection connection;
	connection.SetOutputName(output);
	connection.SetTargetName(target);
	connection.SetInputName(input);
	return connection;
}
} // namespace

TEST_F(GameDataNodeDocTest, RenamingAnEntityRewritesConnectionTargetsAndNameKeys)
{
	CMapGameDataNode* door = AddEntity("info_node", "door1");
	CMapGameDataNode* zone = AddEntity("trigger_zone", "zone");
	CMapGameDataNode* marker = AddEntity("zone_marker", "marker", zone);
	zone->AddConnection(Connection("OnTrigger", "Door1", "Open"));
	zone->AddConnection(Connection("OnTrigger", "other", "Open"));
	// The spellings "Door1", "DOOR1" and "door1" all have to be found, since names compare without
	// regard to case.
	zone->SetKeyValue("target", "DOOR1");
	zone->SetKeyValue("filtername", "door1");
	marker->SetKeyValue("target", "door1");
	m_pDoc->GetWorld()->AddConnection(Connection("OnStart", "door1", "Close"));
	// A target that is also a class name stays: it names the class.
	CMapGameDataNode* classTarget = AddEntity("trigger_zone", "classy");
	classTarget->SetKeyValue("target", "info_node");

	door->SetKeyValue("targetname", "door2");
	// The test delivers the change notice itself. The key already holds "door2" by then, so the
	// old name is known only from the argument.
	door->OnKeyValueChanged("targetname", "door1", "door2");

	EXPECT_STREQ(zone->GetConnection(0)->GetTargetName(), "door2");
	EXPECT_STREQ(zone->GetConnection(1)->GetTargetName(), "other");
	// The world's own connections are part of the walk, not just those of the entities below it.
	EXPECT_STREQ(m_pDoc->GetWorld()->GetConnection(0)->GetTargetName(), "door2");
	EXPECT_EQ(Key(zone, "target"), "door2");
	EXPECT_EQ(Key(zone, "filtername"), "door2");
	EXPECT_EQ(Key(marker, "target"), "door2");

	// Renaming from the class name's spelling touches nothing.
	door->OnKeyValueChanged("targetname", "info_node", "x");
	EXPECT_EQ(Key(classTarget, "target"), "info_node");
	// Only "targetname" with an old text starts a rename.
	door->OnKeyValueChanged("target", "door2", "door3");
	door->OnKeyValueChanged("targetname", "", "door3");
	// Neither call may rename: the first reports another key, and the second has an empty old
	// name, which would otherwise match every empty reference.
	EXPECT_EQ(Key(zone, "target"), "door2");
}

TEST_F(GameDataNodeDocTest, RenamingAnEntityRewritesEveryTargetOfANodeWithVeryManyConnections)
{
	// A connection handle's index has 16 signed bits: the 32769th connection and later are out of its reach, and the
	// 65537th aliases the first. The rename walks the connections themselves.
	CMapGameDataNode* door = AddEntity("info_node", "door1");
	CMapGameDataNode* zone = AddEntity("trigger_zone", "zone");
	// 65536 + 1, the smallest count whose last index, 65536, wraps to 0 in 16 bits.
	const int count = 65537;
	for (int i = 0; i < count; ++i)
		zone->AddConnection(Connection("OnTrigger", "door1", "Open"));
	door->SetKeyValue("targetname", "door2");
	door->OnKeyValueChanged("targetname", "door1", "door2");
	// Counting the misses gives one failure with a number instead of thousands of failure lines.
	int missed = 0;
	for (int i = 0; i < zone->GetConnectionCount(); ++i)
		missed += std::string(zone->GetConnection(i)->GetTargetName()) != "door2" ? 1 : 0;
	EXPECT_EQ(missed, 0);
}

TEST_F(GameDataNodeTest, InstanceFixUpPrefixesNamesAndAccumulatesPersistentPrefixes)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	struct Case_t
	{
		const char* before;
		const char* after;
	};
	// Only "door" takes the prefix. Names that begin with !, *, @ or ? stay, as do the empty text
	// and "info_node", which is a class name.
	const Case_t cases[] = {
		{"door", "inst1_door"}, {"!player", "!player"}, {"*all", "*all"}, {"@global", "@global"},
		{"?query", "?query"},   {"", ""},               {"info_node", "info_node"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.before);
		zone->SetKeyValue("target", c.before);
		zone->FixupEntityNames("inst1_", nullptr);
		EXPECT_EQ(Key(zone, "target"), c.after);
	}

	CMapGameDataNode* marker = NewEntity("zone_marker");
	marker->FixupEntityNames("inst1_", nullptr);
	marker->FixupEntityNames("inst2_", nullptr);
	// The later prefix goes in front, in the order a name gets them: door, inst1_door,
	// inst2_inst1_door.
	EXPECT_EQ(Key(marker, "_entname_fixup_prefix"), "inst2_inst1_");
	// Seven fix-ups of the zone left no such key, so the prefix is not recorded for every class.
	EXPECT_EQ(Key(zone, "_entname_fixup_prefix"), "<absent>");
}

TEST_F(GameDataNodeTest, FixUpAndRenameReachEntityNamesInTheAssetKeys)
{
	CMapGameDataNode* pulse = NewEntity("point_pulse");
	std::string error;
	ASSERT_TRUE(kv3fgdtest::ParseKV3(R"({ graph_keys = { a = "x" } })", *pulse->GetNestedKeys(), &error)) << error;
	KeyValues3* keys = pulse->GetNestedKeys()->FindMemberNoHint(KV3MemberName_t("graph_keys"));
	ASSERT_NE(keys, nullptr);
	// The subtype is what marks a string as an entity name. The parsed member "a" has none and
	// serves as the counter-example.
	keys->FindOrCreateMember(KV3MemberName_t("who"))->SetString("door", KV3_SUBTYPE_ENTITY_NAME);
	KeyValues3* list = keys->FindOrCreateMember(KV3MemberName_t("list"));
	list->SetToEmptyArray();
	list->ArrayAddToTail()->SetString("!self", KV3_SUBTYPE_ENTITY_NAME);
	list->ArrayAddToTail()->SetString("gate", KV3_SUBTYPE_ENTITY_NAME);

	pulse->FixupEntityNames("p_", nullptr);
	// Both keys and list were fetched before the fix-up and are read again here, so the values
	// have to be edited in place.
	EXPECT_STREQ(keys->GetMemberString("who"), "p_door");
	EXPECT_STREQ(list->GetArrayElement(0)->GetString(), "!self");
	EXPECT_STREQ(list->GetArrayElement(1)->GetString(), "p_gate");
	// Writing the new text must keep the subtype; without it the string would no longer count as
	// an entity name in the rename below.
	EXPECT_EQ(list->GetArrayElement(1)->GetSubType(), KV3_SUBTYPE_ENTITY_NAME);
	EXPECT_STREQ(keys->GetMemberString("a"), "x"); // plain strings are no entity names

	pulse->RenameEntityReferences("P_GATE", "p_arch");
	EXPECT_STREQ(list->GetArrayElement(1)->GetString(), "p_arch");
}

TEST_F(GameDataNodeTest, NodeIdKeysFollowTheIdMap)
{
	CMapNode* seven = NewNode("MapNode", "seven");
	// The new id differs from the map key 7, so a remapped reference can be told from an untouched
	// one.
	seven->SetNodeIDDirect(70);
	// Covers three situations: 7 leads to a node, 8 is known but has no node, and 9 is not in the
	// map at all.
	MapNodeIdMap_t map;
	map.Insert(7, seven);
	map.Insert(8, nullptr);

	struct Case_t
	{
		int32 mode;
		const char* nextnode;
		const char* nodes;
		const char* nextAfter;
		const char* nodesAfter;
	};
	// In a list, 7 becomes 70 and 8 is dropped in either mode, while 9 survives only in mode 0: "7
	// 8 9" gives "70 9" or "70". A single id that finds no node stays in mode 0, and 9 becomes -1
	// in mode 1. A rewritten list has single blanks, so "9  7" ends as "9 70".
	const Case_t cases[] = {
		{0, "7", "7 8 9", "70", "70 9"},
		{1, "7", "7 8 9", "70", "70"},
		{0, "9", "", "9", ""},
		{1, "9", "", "-1", ""},
		{0, "8", "9  7", "8", "9 70"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.mode) + " " + c.nextnode + " / " + c.nodes);
		// A new entity per case keeps one case's keys out of the next.
		CMapGameDataNode* zone = NewEntity("trigger_zone");
		zone->SetKeyValue("nextnode", c.nextnode);
		zone->SetKeyValue("nodes", c.nodes);
		zone->RemapNodeReferences(c.mode, &map, nullptr);
		EXPECT_EQ(Key(zone, "nextnode"), c.nextAfter);
		EXPECT_EQ(Key(zone, "nodes"), c.nodesAfter);
	}
	// Mode 1 marks an absent node id key unmapped as well.
	CMapGameDataNode* info = NewEntity("info_node");
	info->GetProperties()->RemoveKey("nodeid");
	info->RemapNodeReferences(1, &map, nullptr);
	EXPECT_EQ(Key(info, "nodeid"), "-1");
}

TEST_F(GameDataNodeTest, PointKeysMoveWithTheEntity)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("start", "1 2 3");
	zone->SetKeyValue("line", "0.5 0 0");
	zone->SetKeyValue("axis", "0 0 0, 1 0 0");
	zone->SetKeyValue("target", "1 2 3"); // not a point type: untouched
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	// The fourth column holds the translation. With no rotation each point just gains 10 20 30, so
	// "1 2 3" becomes "11 22 33".
	m[0][3] = 10;
	m[1][3] = 20;
	m[2][3] = 30;
	zone->TransformKeys(m);
	EXPECT_EQ(Key(zone, "start"), "11 22 33");
	EXPECT_EQ(Key(zone, "line"), "10.5 20 30");
	// An axis is two points separated by a comma, and both of them move.
	EXPECT_EQ(Key(zone, "axis"), "10 20 30, 11 20 30");
	EXPECT_EQ(Key(zone, "target"), "1 2 3");

	// Texts without every number stay as they are.
	zone->SetKeyValue("start", "1 2");
	// All six numbers are there, but without the comma they do not read as two points, so the text
	// is left alone.
	zone->SetKeyValue("axis", "0 0 0 1 0 0");
	zone->TransformKeys(m);
	EXPECT_EQ(Key(zone, "start"), "1 2");
	EXPECT_EQ(Key(zone, "axis"), "0 0 0 1 0 0");
}

namespace
{
// Notes each reference it is offered and answers whether the walk should write the text back to
// the key. With both flags off it is a pure reader.
class CRecordingVisitor final : public IAssetReferenceVisitor
{
public:
	bool VisitNamedReference(const char* kind, CUtlString* text) override
	{
		m_Visits.push_back(std::string(kind) + ":" + text->Get());
		if (m_bRename)
			*text = "renamed.sound";
		return m_bRename;
	}
	bool VisitResource(int32 flags, CUtlString* name) override
	{
		m_Visits.push_back(std::to_string(flags) + ":" + name->Get());
		// Leaves the name as offered even when it answers true, so whatever the walk stores then
		// is its own full path.
		return m_bChange;
	}
	std::vector<std::string> m_Visits;
	bool m_bRename = false;
	bool m_bChange = false;
};
} // namespace

TEST_F(GameDataNodeTest, AssetWalksOfferScriptsAsFullPathsAndSkipEscapingNames)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("scripts", "a scripts/zscripts/b.txt");
	zone->SetKeyValue("noise", "Door.Open");
	CRecordingVisitor visitor;
	zone->CollectAssetReferences(&visitor);
	ASSERT_EQ(visitor.m_Visits.size(), 3u);
	// The sound comes first although the scripts were set first, so the walk does not follow the
	// order of the calls above.
	EXPECT_EQ(visitor.m_Visits[0], "soundevent:Door.Open");
	EXPECT_EQ(visitor.m_Visits[1], "1:scripts/zscripts/a.lua");
	EXPECT_EQ(visitor.m_Visits[2], "1:scripts/zscripts/b.lua");
	EXPECT_EQ(Key(zone, "scripts"), "a scripts/zscripts/b.txt"); // nothing changed

	visitor.m_bChange = true;
	visitor.m_bRename = true;
	zone->CollectAssetReferences(&visitor);
	// The visitor altered nothing, yet its true answer stores the offered paths: "a" gains folder
	// and extension, and ".txt" becomes ".lua". Each name is followed by a blank, including the
	// last.
	EXPECT_EQ(Key(zone, "scripts"), "scripts/zscripts/a.lua scripts/zscripts/b.lua ");
	EXPECT_EQ(Key(zone, "noise"), "renamed.sound");

	// Names that leave the game's folders are neither offered nor kept silently.
	struct Case_t
	{
		const char* text;
	};
	// Four ways out: steps up at the start, an absolute path, a drive letter, and a path that goes
	// one folder down and then two up.
	const Case_t escaping[] = {{"../../etc/passwd"}, {"/etc/passwd"}, {"c:/windows/x"}, {"a/../../b"}};
	for (const Case_t& c : escaping)
	{
		SCOPED_TRACE(c.text);
		CMapGameDataNode* pulse = NewEntity("point_pulse");
		pulse->SetKeyValue("graph", c.text);
		CRecordingVisitor quiet;
		// Must exist before the walk, since the refused text is expected in the log written during
		// it.
		testsupport::CLogCapture capture;
		pulse->CollectAssetReferences(&quiet);
		EXPECT_TRUE(quiet.m_Visits.empty());
		EXPECT_TRUE(capture.Has(c.text)) << capture.All();
	}
	// Only a whole ".." component leads upwards. Two dots inside a file name, or a folder name
	// that begins with a dot, are acceptable, so a plain search for ".." would refuse too much.
	EXPECT_TRUE(IsSafeAssetPath("models/a..b.zmdl", nullptr));
	EXPECT_TRUE(IsSafeAssetPath("models/.hidden/a.zmdl", nullptr));
}

namespace
{
// Follows the root element to its prefix element and on to the saved name list. A missing link
// gives an empty list, and the result is sorted so that callers need not rely on the stored order.
std::vector<std::string> SavedAssetList(CMapDoc* doc)
{
	std::vector<std::string> saved;
	// The qualified call selects the lookup of CDmElement itself, whatever the root's own class
	// declares under that name.
	const CDmAttribute* prefixAttribute = doc->GetRootElement()->CDmElement::FindAttribute("$prefix_attribute$");
	const CDmElement* prefix =
		prefixAttribute ? g_pDataModel->GetElement(prefixAttribute->GetValue<DmElementHandle_t>()) : nullptr;
	const CDmAttribute* names = prefix ? prefix->FindAttribute("map_asset_references") : nullptr;
	if (!names)
		return saved;
	for (const CUtlSymbolLarge& name : names->ArrayStorage<CUtlSymbolLarge>())
		saved.emplace_back(name.String());
	std::sort(saved.begin(), saved.end());
	return saved;
}
} // namespace

TEST_F(GameDataNodeDocTest, TheDocumentsAssetWalkTakesTheAssetsEntityKeysName)
{
	CMapGameDataNode* prop = AddEntity("prop_static", "crate");
	prop->SetKeyValue("model", "models/crate.zmdl");
	CMapGameDataNode* zone = AddEntity("trigger_zone", "zone");
	zone->SetKeyValue("scripts", "a");
	zone->SetKeyValue("noise", "Door.Open");
	CMapGameDataNode* pulse = AddEntity("point_pulse", "escaping");
	testsupport::CLogCapture capture;
	pulse->SetKeyValue("graph", "../outside.zpulse");

	m_pDoc->PreSaveMapFile(false);
	m_pDoc->PostSaveMapFile();
	// Two of the four references are absent: "Door.Open" is a named reference and no file, and the
	// pulse's graph leads out of the game's folders.
	EXPECT_EQ(SavedAssetList(m_pDoc.get()), (std::vector<std::string>{"models/crate.zmdl", "scripts/zscripts/a.lua"}));
	// The walk only reports: the keys keep their texts.
	EXPECT_EQ(Key(zone, "scripts"), "a");
	EXPECT_EQ(Key(prop, "model"), "models/crate.zmdl");

	// Resource registration goes through the same walk, named references included.
	CMapResourceRegistrationTable table(0);
	zone->RegisterResources(&table);
	prop->RegisterResources(&table);
	EXPECT_EQ(table.GetNamedReferenceUses("soundevent", "Door.Open"), 1);
	CResourceNameTyped model;
	ASSERT_TRUE(model.SetName("models/crate.zmdl"));
	EXPECT_EQ(table.GetResourceKind(model), 1);
	// The model and the script. The sound event is counted apart, under its kind and name.
	EXPECT_EQ(table.GetResourceCount(), 2);
}

namespace
{
// Gives the same text whatever it is asked, so the tests steer it through the two fields alone.
class CReplacement final : public IAssetRef
{
public:
	const char* GetReplacementText(const char*, const char*) override { return m_pText; }
	uint64 GetResourceType() override { return m_nType; }
	const char* m_pText = "";
	uint64 m_nType = 0;
};
} // namespace

TEST_F(GameDataNodeTest, AssetReplacementSetsKeysOfTheMatchingResourceType)
{
	CMapGameDataNode* prop = NewEntity("prop_static");
	prop->SetKeyValue("model", "models/old.zmdl");
	CReplacement replacement;
	replacement.m_pText = "models/new.zmdl";
	// Taken from the class's own variable, so the type matches without a number written into the
	// test.
	replacement.m_nType = Class("prop_static")->FindVariable("model")->GetResourceTypeCode();
	EXPECT_TRUE(prop->ReplaceAssetReference(&replacement, "a", "b"));
	EXPECT_EQ(Key(prop, "model"), "models/new.zmdl");

	replacement.m_nType += 1;
	replacement.m_pText = "models/other.zmdl";
	// A type that is off by one matches no key, so the call reports false and the model stays.
	EXPECT_FALSE(prop->ReplaceAssetReference(&replacement, "a", "b"));
	replacement.m_pText = "";
	EXPECT_FALSE(prop->ReplaceAssetReference(&replacement, "a", "b"));
	EXPECT_EQ(Key(prop, "model"), "models/new.zmdl");
}

TEST_F(GameDataNodeTest, NamesFromTheIdPath)
{
	CMapGameDataNode* maker = NewEntity("template_maker", m_pWorld);
	maker->SetNodeIDDirect(17);
	CUtlString lump;
	ASSERT_TRUE(maker->GetEntityLumpName(&lump));
	// The name is the node id path, a "#" and the lump's own name. The world above the maker adds
	// nothing to the path.
	EXPECT_STREQ(lump.Get(), "17#spawn_lump");
	EXPECT_FALSE(NewEntity("info_node")->GetEntityLumpName(&lump));
	// A failed call empties the caller's string; the name from the successful call does not
	// linger.
	EXPECT_STREQ(lump.Get(), "");

	KeyValues3 table;
	SetDravikUniqueIdMember(&table, maker);
	EXPECT_STREQ(table.GetMemberString("dravikUniqueId"), "17");
	SetDravikUniqueIdMember(&table, nullptr);
	// A null node leaves the table as it was, with the earlier member still in place.
	EXPECT_STREQ(table.GetMemberString("dravikUniqueId"), "17");

	// Checks every number from -1 to 83 rather than the six alone, so a type wrongly accepted is
	// noticed as well as one that is missing.
	for (int type = -1; type <= 83; ++type)
	{
		const bool expected = type == 1 || type == 2 || type == 3 || type == 14 || type == 15 || type == 22;
		EXPECT_EQ(IsEntityNameVariableType(type), expected) << type;
	}
}
