// The flat forms of an entity: its KeyValues export block and its build record.
#include "gamedatanodetestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <plinth0/keyvalues.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <string>

namespace
{
// Fixture that builds entities in the test document and turns one into its export text. The
// document holds the entities, while the helper creates and frees the KeyValues block itself.
class MapEntityExportTest : public GameDataNodeDocTest
{
protected:
	CMapEntity* MakeEntity(const char* className)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, nullptr);
		// The class name is set before a test adds its own keys, so the entity is already bound to
		// its game-data class when they arrive. That is why "health" can be treated as an integer
		// variable.
		entity->SetKeyValue("classname", className);
		return entity;
	}
	static std::string ExportText(CMapEntity* entity, bool* written = nullptr)
	{
		KeyValues* block = new KeyValues("entity");
		// The return value tells whether the entity wrote itself. The text alone cannot show this
		// clearly, since the outer block is saved either way.
		const bool wrote = entity->WriteKeyValues(block);
		if (written)
			*written = wrote;
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		block->RecursiveSaveToFile(buf, 0);
		block->deleteThis();
		// The length comes from the buffer's put position, so the copy does not depend on a
		// terminating zero.
		return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	}
};
} // namespace

TEST_F(MapEntityExportTest, TheExportOfAFixtureEntityIsTheExpectedText)
{
	CMapEntity* soldier = MakeEntity("npc_soldier");
	soldier->SetKeyValue("targetname", "guard");
	// An integer variable reads the leading digits and drops the rest, so "75abc" is exported as
	// "75". The "note" key below is kept as the text it was given.
	soldier->SetKeyValue("health", "75abc");
	soldier->SetKeyValue("note", "keep me");
	CMapEntityConnection c;
	c.SetOutputName("OnDeath");
	// The wildcard is exported as written; it is not resolved to the entities it would match.
	c.SetTargetName("door*");
	c.SetInputName("Open");
	c.SetOverrideParam("fast");
	c.m_flDelay = 1.5f;
	c.m_nTimesToFire = 1;
	soldier->AddConnection(c);
	const std::string text = ExportText(soldier);
	// Keys newest first (the data model links new attributes at the head); the class default of "spawnflags" came
	// with the binding; "health" is an integer variable, written as its number.
	const char* expected = R"("entity"
{
	"note"		"keep me"
	"spawnflags"		"2"
	"health"		"75"
	"targetname"		"guard"
	"classname"		"npc_soldier"
	"connections"
	{
		"ConnectionData"
		{
			"outputName"		"OnDeath"
			"targetType"		"7"
			"targetName"		"door*"
			"inputName"		"Open"
			"overrideParam"		"fast"
			"delay"		"1.500000"
			"timesToFire"		"1"
			"paramMapKV3"		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
null
"
		}
	}
}
)";
	// The whole text is compared, so key order, tabs and number formats count. The target type was
	// never set and comes out as the record's default, 7; the delay has six decimals; and a null
	// parameter map still writes a complete KV3 text holding null.
	EXPECT_EQ(text, expected);
}

TEST_F(MapEntityExportTest, AnEditorOnlyEntityWritesNothingAndLeavesNoBuildRecord)
{
	CGameDataClass* gameClass = gamedatanodetest::FixtureConfig().FindClass("info_node");
	ASSERT_NE(gameClass, nullptr);
	CMapEntity* node = MakeEntity("info_node");
	// The fixture's game class is shared, so the flag has to come off again before the test ends.
	// No ASSERT may stand between setting and removing it, because a failing ASSERT returns at
	// once and would leave the class editor-only.
	gameClass->SetMetaDataBool("editor_only", true);
	// Starts as true, so the false expected below can only have come from the export.
	bool written = true;
	const std::string text = ExportText(node, &written);
	CUtlVector<CMapEntityBuildRecord*> records;
	node->CollectModelKeyValues(&records);
	gameClass->GetMetaData().RemoveMemberByName("editor_only");
	EXPECT_FALSE(written);
	EXPECT_EQ(text, "\"entity\"\n{\n}\n");
	EXPECT_EQ(records.Count(), 0);
}

TEST_F(MapEntityExportTest, ABuildRecordCarriesClassModelPlacementAndKeys)
{
	CMapEntity* prop = MakeEntity("prop_static");
	prop->SetKeyValue("model", "models/props/crate.zmdl");
	prop->SetOrigin(Vector(1, 2, 3));
	prop->SetAngles(QAngle(0, 90, 0));
	CMapEntity* bare = MakeEntity("npc_soldier");
	CUtlVector<CMapEntityBuildRecord*> records;
	// Both calls append to one list, and the index of a record is its place there: prop gets 0,
	// bare gets 1.
	prop->CollectModelKeyValues(&records);
	bare->CollectModelKeyValues(&records);
	ASSERT_EQ(records.Count(), 2);
	EXPECT_EQ(records[0]->m_nIndex, 0);
	EXPECT_EQ(records[1]->m_nIndex, 1);
	EXPECT_STREQ(records[0]->m_szClassName, "prop_static");
	EXPECT_STREQ(records[0]->m_szModelName, "models/props/crate.zmdl");
	EXPECT_STREQ(records[1]->m_szModelName, "") << "no model key and no model helper";
	EXPECT_EQ(records[0]->m_vOrigin, Vector(1, 2, 3));
	EXPECT_EQ(records[0]->m_Angles.y, 90.0f);
	ASSERT_TRUE(records[0]->m_Keys.IsTable());
	EXPECT_STREQ(records[0]->m_Keys.FindMemberNoHint("model")->GetString(), "models/props/crate.zmdl");
	// The list holds plain pointers that the caller owns, so the records are deleted here.
	records.PurgeAndDeleteElements();
}

TEST_F(MapEntityExportTest, ProceduralPlacementsGroupByModelOncePerEntity)
{
	CMapEntity* a = MakeEntity("prop_static");
	CMapEntity* b = MakeEntity("prop_static");
	CMapEntity* c = MakeEntity("prop_static");
	a->SetKeyValue("model", "models/rock.zmdl");
	b->SetKeyValue("model", "models/tree.zmdl");
	// The path differs from a's in case alone and must still land in the same group.
	c->SetKeyValue("model", "MODELS/rock.zmdl");
	a->SetOrigin(Vector(1, 0, 0));
	c->SetOrigin(Vector(3, 0, 0));
	// Entity a is passed twice. With c's path folded into a's, this gives two groups: rock with a
	// and c, tree with b.
	for (CMapEntity* e : {a, b, c, a})
		CMapEntity::RegisterProceduralPlacement(e, "model", "zmdl");
	// Entity a has no key of this name, so the call must not open a third group.
	CMapEntity::RegisterProceduralPlacement(a, "nothing", "zmdl");
	CProceduralEntityRegistry* registry = m_pDoc->GetWorld()->GetProceduralEntityRegistry();
	ASSERT_EQ(registry->GetGroupCount(), 2);
	const CProceduralEntityRegistry::Group_t& rocks = registry->GetGroup(0);
	ASSERT_EQ(rocks.m_Placements.Count(), 2) << "registering twice adds one placement";
	EXPECT_EQ(rocks.m_Placements[0].m_vOrigin, Vector(1, 0, 0));
	EXPECT_EQ(rocks.m_Placements[1].m_vOrigin, Vector(3, 0, 0));
	EXPECT_EQ(rocks.m_Placements[1].m_nNodeId, c->GetNodeID());
	EXPECT_TRUE(registry->ContainsNode(b->GetNodeID()));
	// Clearing the groups also forgets which nodes were registered.
	registry->ClearGroups();
	EXPECT_FALSE(registry->ContainsNode(b->GetNodeID()));
}

TEST_F(MapEntityExportTest, ABuildRecordKeepsEveryConnectionWithItsParameterMap)
{
	CMapEntity* button = MakeEntity("npc_soldier");
	CMapEntityConnection first;
	first.SetOutputName("OnDeath");
	first.SetTargetName("door");
	first.SetInputName("Open");
	first.m_ParamMap.SetToEmptyTable();
	// The space and the quotes are deliberate: the map is embedded as KV3 text inside a string
	// value, and lost escaping would cut the value short or make the text unreadable.
	first.m_ParamMap.SetMemberEmptyTable("speed")->SetMemberString("value", "very \"fast\"");
	button->AddConnection(first);
	CMapEntityConnection second;
	second.SetOutputName("OnHurt");
	second.SetTargetName("lamp");
	second.SetInputName("Toggle");
	second.m_flDelay = 2.0f;
	button->AddConnection(second);
	CUtlVector<CMapEntityBuildRecord*> records;
	button->CollectModelKeyValues(&records);
	ASSERT_EQ(records.Count(), 1);
	KeyValues3* connections = records[0]->m_Keys.FindMemberNoHint("connections");
	ASSERT_NE(connections, nullptr);
	KeyValues3* data = connections->FindMemberNoHint("ConnectionData");
	ASSERT_NE(data, nullptr);
	// Two sub-blocks sharing the name "ConnectionData" become one array member, since a table
	// cannot hold the same name twice.
	ASSERT_TRUE(data->IsArray());
	ASSERT_EQ(data->GetArrayElementCount(), 2);
	KeyValues3* firstData = data->GetArrayElement(0);
	EXPECT_STREQ(firstData->FindMemberNoHint("targetName")->GetString(), "door");
	const char* mapText = firstData->FindMemberNoHint("paramMapKV3")->GetString();
	KeyValues3 map;
	CUtlString error;
	// The text is parsed back and not compared as a string, so the check covers the content and
	// not its layout.
	ASSERT_TRUE(LoadKV3(&map, &error, mapText, int(std::strlen(mapText)))) << mapText << error.Get();
	EXPECT_STREQ(map.FindMemberNoHint("speed")->FindMemberNoHint("value")->GetString(), "very \"fast\"");
	EXPECT_STREQ(data->GetArrayElement(1)->FindMemberNoHint("delay")->GetString(), "2.000000");
	records.PurgeAndDeleteElements();
}

TEST_F(MapEntityExportTest, ABuildRecordHoldsTheKeysTheExportTextReadsAs)
{
	CMapEntity* soldier = MakeEntity("npc_soldier");
	soldier->SetKeyValue("targetname", "guard");
	soldier->SetKeyValue("health", "75");
	soldier->SetKeyValue("note", "two words");
	// Two connections, so that the repeated "ConnectionData" blocks are part of the comparison.
	for (const char* target : {"door", "lamp"})
	{
		CMapEntityConnection c;
		c.SetOutputName("OnDeath");
		c.SetTargetName(target);
		c.SetInputName("Open");
		c.m_flDelay = 0.5f;
		soldier->AddConnection(c);
	}
	KeyValues* block = new KeyValues("entity");
	ASSERT_TRUE(soldier->WriteKeyValues(block));
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	block->RecursiveSaveToFile(buf, 0);
	block->deleteThis();
	const std::string text(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	KeyValues3 fromText;
	CUtlString error;
	ASSERT_TRUE(LoadKV3FromKV1Text(&fromText, &error, text.c_str()));

	CUtlVector<CMapEntityBuildRecord*> records;
	soldier->CollectModelKeyValues(&records);
	ASSERT_EQ(records.Count(), 1);
	CUtlString expected, actual;
	// Both sides are saved with the same format and compared as text. The record must therefore
	// match the re-read export in member order and value types too, not just in which keys exist.
	ASSERT_TRUE(SaveKV3Text_ToString(g_KV3Format_Generic, &fromText, &error, &expected));
	ASSERT_TRUE(SaveKV3Text_ToString(g_KV3Format_Generic, &records[0]->m_Keys, &error, &actual));
	EXPECT_STREQ(actual.Get(), expected.Get());
	records.PurgeAndDeleteElements();
}

TEST_F(MapEntityExportTest, AnEntityWithMoreConnectionsThanAHandleCanIndexExportsEveryOne)
{
	// A connection handle keeps its index in 16 signed bits: from the 32769th connection on a handle no longer
	// reaches it, and the 65537th aliases the first. The export must still write every connection once, in order.
	CMapEntity* button = MakeEntity("npc_soldier");
	// 65537 is one more than 16 bits can count. Index 32768 would read back as -32768, and index
	// 65536 as 0, so an export that went through handles would miss the upper half of the range
	// and write "t0" again at the end.
	const int count = 65537;
	for (int i = 0; i < count; ++i)
	{
		CMapEntityConnection c;
		c.SetOutputName("OnDeath");
		c.SetTargetName(("t" + std::to_string(i)).c_str());
		c.SetInputName("Open");
		button->AddConnection(c);
	}
	KeyValues* block = new KeyValues("entity");
	ASSERT_TRUE(button->WriteKeyValues(block));
	KeyValues* connections = block->FindKey("connections");
	ASSERT_NE(connections, nullptr);
	int written = 0;
	int outOfOrder = 0;
	for (KeyValues* data = connections->GetFirstSubKey(); data; data = data->GetNextKey())
	{
		// The expected name is built from the running count, so one lost connection puts the rest
		// out of step. The std::string on the right makes this a comparison of text, not of
		// pointers.
		if (data->GetString("targetName") != "t" + std::to_string(written))
			++outOfOrder;
		++written;
	}
	block->deleteThis();
	EXPECT_EQ(written, count);
	EXPECT_EQ(outOfOrder, 0);
}
