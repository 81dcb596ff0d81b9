// The entity conversion's hand-over of func_instance blocks: skybox references, missing and self-including instance
// maps, refused and excluded files, the names an instance map registers and its sun light.
#include "zmftozmaptestsupport.h"

#include <plinth0/keyvalues.h>

#include <string>
#include <vector>

namespace
{
// A func_instance block as the entity conversion hands it over.
KeyValues* ZmfInstanceBlock(const char* file, const char* extraKey = nullptr, const char* extraValue = nullptr)
{
	// The caller owns the returned block; the tests below put it into a ZmfKvPtr_t at once so that
	// it is freed on every way out.
	KeyValues* block = new KeyValues("entity");
	block->SetString("classname", "func_instance");
	block->SetString("targetname", "door1");
	block->SetString("file", file);
	block->SetString("origin", "16 -16 72");
	block->SetString("angles", "0 90 0");
	block->SetString("fixup_style", "0");
	// Set last, so an extra key can replace one of the defaults above: passing "fixup_style" and
	// "7" leaves the block with 7, not 0.
	if (extraKey)
		block->SetString(extraKey, extraValue);
	return block;
}

struct ZmfKvDeleter_t
{
	// KeyValues are released through deleteThis(), which frees the block together with its keys,
	// so a plain delete must not be used here.
	void operator()(KeyValues* kv) const { kv->deleteThis(); }
};
using ZmfKvPtr_t = std::unique_ptr<KeyValues, ZmfKvDeleter_t>;
} // namespace

// A skybox reference needs three things together: a path that matches a line of the skybox list, a
// sky_camera in the map and the "fixup3DSkybox" switch. All three are set up here, and the tests
// below take them away one at a time.
TEST_F(ZmfConverterTest, SkyboxInstanceBecomesASkyboxReference)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt", "door\n");
	WriteOldContentFile("maps/instances/Door.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	CZMFtoZMAP converter;
	// The path is spelled badly on purpose, with a leading slash, a backslash and a capital
	// letter. It must still match the list line "door" and find the file, and it comes out as
	// maps/prefabs/door.zmap: slashes made uniform, lower case, "instances" replaced by "prefabs"
	// and the extension changed.
	ZmfKvPtr_t block(ZmfInstanceBlock("/instances\\Door.zmf"));
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(block.get(), state);
	EXPECT_STREQ(block->GetString("classname"), "skybox_reference");
	EXPECT_STREQ(block->GetString("targetMapName"), "maps/prefabs/door.zmap");
	// The keys that place an instance and rename its entities are removed, not emptied, hence the
	// null checks. The target name is kept.
	EXPECT_EQ(block->FindKey("origin"), nullptr);
	EXPECT_EQ(block->FindKey("angles"), nullptr);
	EXPECT_EQ(block->FindKey("fixup_style"), nullptr);
	EXPECT_STREQ(block->GetString("targetname"), "door1");
}

TEST_F(ZmfConverterTest, OrdinaryInstanceBlocksStayAsTheyAre)
{
	WriteOldContentFile("maps/instances/lift.zmf", ZmfMapText("", ZmfEntityText("info_target", "\t\"targetname\" "
																							"\"gate\"\n")));
	CZMFtoZMAP converter;
	// This map has no sky_camera, and neither a skybox list nor the switch is set up, so the block
	// has to come through as a func_instance with its placement intact.
	ZmfKvPtr_t block(ZmfInstanceBlock("instances/lift.zmf", "fixup_style", "7"));
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(block.get(), state);
	EXPECT_STREQ(block->GetString("classname"), "func_instance");
	EXPECT_STREQ(block->GetString("origin"), "16 -16 72");
	// Checked before the missing map is converted, because that one logs the very text that must
	// be absent here.
	EXPECT_EQ(Logged().find("Unable to find instance map file"), std::string::npos);

	// A map that is not on disk costs only a warning, which quotes the path as the block has it.
	// The block itself stays a func_instance.
	ZmfKvPtr_t missing(ZmfInstanceBlock("instances/none.zmf"));
	converter.ConvertInstance(missing.get(), state);
	EXPECT_NE(Logged().find("Unable to find instance map file instances/none.zmf\n"), std::string::npos);
	EXPECT_STREQ(missing->GetString("classname"), "func_instance");
}

TEST_F(ZmfConverterTest, InstanceMapsThatIncludeThemselvesAreWalkedOnce)
{
	// a includes itself; b includes c, which includes b again.
	WriteOldContentFile("maps/a.zmf", ZmfMapText("", ZmfEntityText("func_instance", "\t\"file\" \"a.zmf\"\n")));
	// Walking b goes b, c, then back to b. The last step is spelled "B.ZMF", so it is recognised
	// only if the maps being walked are compared without regard to case; the message quotes the
	// spelling of the reference that closed the circle.
	WriteOldContentFile("maps/b.zmf", ZmfMapText("", ZmfEntityText("func_instance", "\t\"file\" \"c.zmf\"\n")));
	WriteOldContentFile("maps/c.zmf",
		"hidden\n{\n" + ZmfEntityText("func_instance", "\t\"file\" \"sub/../b.zmf\"\n") + "}\n" +
			ZmfEntityText("func_instance", "\t\"file\" \"B.ZMF\"\n"));
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfKvPtr_t a(ZmfInstanceBlock("a.zmf"));
	converter.ConvertInstance(a.get(), state);
	EXPECT_NE(Logged().find("Instance map a.zmf includes itself"), std::string::npos);
	ZmfKvPtr_t b(ZmfInstanceBlock("b.zmf"));
	converter.ConvertInstance(b.get(), state);
	EXPECT_NE(Logged().find("Instance map B.ZMF includes itself"), std::string::npos);
	// The ".." inside the instance map is refused before anything is read.
	EXPECT_NE(Logged().find("\"sub/../b.zmf\" of func_instance"), std::string::npos);
	// Each walk has to take its map off the stack again, also when it ended at a repeat or a
	// refusal. An entry left behind would make a later, harmless reference to the same map look
	// like a map that includes itself.
	EXPECT_EQ(converter.m_InstanceWalkStack.Count(), 0);
}

TEST_F(ZmfConverterTest, RefusedAndExcludedInstanceFilesAreNotRead)
{
	// A list line matches as part of a path: "banned" covers banned_room.zmf.
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt", "banned\n");
	// A file beside the maps folder that a ".." would reach.
	WriteOldContentFile("secret.zmf", ZmfMapText("", ZmfEntityText("func_instance", "\t\"file\" \"loop.zmf\"\n")));
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfKvPtr_t escape(ZmfInstanceBlock("../secret.zmf"));
	converter.ConvertInstance(escape.get(), state);
	EXPECT_NE(Logged().find("Refusing map file \"../secret.zmf\" of func_instance \"door1\""), std::string::npos);
	// secret.zmf exists and refers to loop.zmf, which does not. Had the file been opened, the walk
	// would have reached that reference and named it in the log, so the silence shows that the
	// refusal came before the read.
	EXPECT_EQ(Logged().find("loop.zmf"), std::string::npos);

	ZmfKvPtr_t banned(ZmfInstanceBlock("banned_room.zmf"));
	converter.ConvertInstance(banned.get(), state);
	// banned_room.zmf is not on disk either. Only the skip message appears, so the exclusion list
	// is asked before the file is looked for.
	EXPECT_NE(Logged().find("Skipping disallowed ZMF: banned_room.zmf\n"), std::string::npos);
	EXPECT_EQ(Logged().find("Unable to find instance map file banned_room.zmf"), std::string::npos);
}

TEST_F(ZmfConverterTest, InstanceChecksReadTheMapListsOncePerMap)
{
	const std::string exclusion = "q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt";
	const std::string skybox = "q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt";
	m_pTree->Write(exclusion, "banned\n");
	m_pTree->Write(skybox, "skybox/\n");
	WriteOldContentFile("maps/skybox/island.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	WriteOldContentFile("maps/skybox/cliff.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	WriteOldContentFile("maps/other_sky.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	CZMFtoZMAP converter;
	// ConstructInstance needs a document to build into. The fixture keeps it and the converter
	// only borrows the pointer, which is why it is set back to null at the end.
	converter.m_pDoc = NewDocument();
	ZmfEntityWalkState_t state;
	// Every call gets a fresh block, since the conversion rewrites the block it is given. The
	// class name is returned as a copy because the block is freed when the lambda ends.
	auto convert = [&](const char* file) {
		ZmfKvPtr_t block(ZmfInstanceBlock(file));
		converter.ConvertInstance(block.get(), state);
		return std::string(block->GetString("classname"));
	};
	// Reports only whether an instance was made. The room and hall maps it is asked about are
	// never written to disk, so the answers depend on the exclusion list alone.
	auto construct = [&](const char* file) {
		ZmfKvPtr_t block(ZmfInstanceBlock(file));
		return converter.ConstructInstance(block.get(), m_pDoc->GetWorld()) != nullptr;
	};
	EXPECT_EQ(convert("skybox/island.zmf"), "skybox_reference");
	EXPECT_FALSE(construct("banned_room.zmf"));

	// Both lists were read with the first question; an edit on disk in the middle of a map is not seen.
	m_pTree->Write(exclusion, "_room\n");
	// The new lists are chosen to give the opposite answers: cliff and banned_hall match only the
	// old lines, other_sky and other_room only the new ones. None of these four was asked about
	// before the edit, so remembered answers for single files could not explain the results.
	m_pTree->Write(skybox, "other_\n");
	EXPECT_EQ(convert("skybox/cliff.zmf"), "skybox_reference");
	EXPECT_EQ(convert("other_sky.zmf"), "func_instance");
	EXPECT_FALSE(construct("banned_hall.zmf"));
	EXPECT_TRUE(construct("other_room.zmf"));
	// ConstructInstance names the file with its "maps/" folder, where ConvertInstance logs the
	// path as the block spells it.
	EXPECT_NE(Logged().find("Skipping disallowed ZMF: maps/banned_hall.zmf\n"), std::string::npos);

	// The next map reads them again.
	converter.Reset();
	// The same document is lent again, so that after the reset only the lists differ from the
	// first map.
	converter.m_pDoc = m_pDoc.get();
	EXPECT_EQ(convert("other_sky.zmf"), "skybox_reference");
	EXPECT_FALSE(construct("other_room.zmf"));
	EXPECT_TRUE(construct("banned_hall.zmf"));
	converter.m_pDoc = nullptr;
}

TEST_F(ZmfConverterTest, InstanceChecksWithoutReadableListsExcludeNothing)
{
	// No lists at all, then lists that cannot be read as files.
	for (bool folders : {false, true})
	{
		SCOPED_TRACE(folders ? "lists are folders" : "no lists");
		if (folders)
		{
			// A folder with the list's name exists but cannot be read as a file, which is a
			// different failure from a name that is not there. Both must count as an empty list.
			m_pTree->MakeDir("q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt");
			m_pTree->MakeDir("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt");
		}
		// The map has a sky_camera and the switch is on, so the list is all that is lacking. If an
		// unreadable list were taken to match everything, the block would turn into a
		// skybox_reference.
		WriteOldContentFile("maps/room.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
		SetImportBlock("\"fixup3DSkybox\" \"1\"");
		CZMFtoZMAP converter;
		converter.m_pDoc = NewDocument();
		ZmfEntityWalkState_t state;
		ZmfKvPtr_t block(ZmfInstanceBlock("room.zmf"));
		converter.ConvertInstance(block.get(), state);
		EXPECT_STREQ(block->GetString("classname"), "func_instance");
		EXPECT_NE(converter.ConstructInstance(block.get(), m_pDoc->GetWorld()), nullptr);
		converter.m_pDoc = nullptr;
	}
	// Searched once after both rounds, so neither the absent lists nor the folders may have led to
	// a skipped map.
	EXPECT_EQ(Logged().find("Skipping"), std::string::npos);
}

namespace
{
// The records of the converter's target-name registry, as "instance|entity|class" in the registry's order.
std::vector<std::string> ZmfRegisteredNames(const CZMFtoZMAP& converter)
{
	CUtlVector<const EntityNameRecord_t*> records;
	// The pattern "*" matches every record. The records stay with the converter, so their texts
	// are copied into strings that remain valid without it.
	converter.FindEntityRecordsByName("*", records);
	std::vector<std::string> names;
	for (const EntityNameRecord_t* record : records)
		names.push_back(std::string(record->m_InstanceName.Get()) + "|" + record->m_EntityName.Get() + "|" +
			record->m_ClassName.Get());
	return names;
}
} // namespace

TEST_F(ZmfConverterTest, InstanceEntitiesAreRegisteredUnderTheNamesTheFixupStyleMakes)
{
	// Three kinds of entity meet in one map: a named one, one without a name and a nested instance
	// with a name and a map of its own. The nested block has no "fixup_style", so its entities get
	// the default prefix whatever the outer style is.
	WriteOldContentFile("maps/instances/lift.zmf",
		ZmfMapText("", ZmfEntityText("func_door", "\t\"targetname\" \"gate\"\n") +
				ZmfEntityText("info_target") +
				ZmfEntityText("func_instance", "\t\"targetname\" \"inner_1\"\n\t\"file\" \"instances/knob.zmf\"\n")));
	WriteOldContentFile("maps/instances/knob.zmf",
		ZmfMapText("", ZmfEntityText("func_button", "\t\"targetname\" \"knob\"\n")));
	struct FixupCase_t
	{
		const char* m_pStyle; // null: no "fixup_style"
		const char* m_pGateName;
	};
	const FixupCase_t cases[] = {
		{nullptr, "lift_1-gate"},
		{"0", "lift_1-gate"},
		{"1", "gate-lift_1"},
		{"2", "gate"},
		// Styles outside 0 to 2 keep the entity's own name.
		{"7", "gate"},
		{"-1", "gate"},
	};
	for (const FixupCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pStyle ? c.m_pStyle : "no style");
		// A converter for each style keeps the registries apart; with a shared one, "gate" from
		// style 2 would still be found when style 7 is tried.
		CZMFtoZMAP converter;
		ZmfKvPtr_t block(new KeyValues("entity"));
		block->SetString("classname", "func_instance");
		block->SetString("targetname", "lift_1");
		block->SetString("file", "instances/lift.zmf");
		if (c.m_pStyle)
			block->SetString("fixup_style", c.m_pStyle);
		ZmfEntityWalkState_t state;
		converter.ConvertInstance(block.get(), state);

		CUtlVector<const EntityNameRecord_t*> records;
		converter.FindEntityRecordsByName(c.m_pGateName, records);
		// Exactly one record may answer to the made name, while the record itself keeps the parts
		// apart: instance lift_1, entity gate. For style 1 the look-up is for "gate-lift_1", yet
		// the entity name is still plain "gate".
		ASSERT_EQ(records.Count(), 1);
		EXPECT_STREQ(records[0]->m_InstanceName.Get(), "lift_1");
		EXPECT_STREQ(records[0]->m_EntityName.Get(), "gate");
		EXPECT_STREQ(records[0]->m_ClassName.Get(), "func_door");
		ASSERT_NE(records[0]->m_pBlock, nullptr);
		EXPECT_STREQ(records[0]->m_pBlock->GetString("classname"), "func_door");
		// The nested instance's entities take the nested instance's own name, not the outer one's.
		converter.FindEntityRecordsByName("inner_1-knob", records);
		// The vector still held the gate when it was passed in again. A count of 1 together with
		// the name inner_1 shows that a look-up replaces earlier results instead of adding to
		// them.
		ASSERT_EQ(records.Count(), 1);
		EXPECT_STREQ(records[0]->m_InstanceName.Get(), "inner_1");
		// The unnamed entity is not registered; the func_instance inside is, under the outer instance's style.
		EXPECT_EQ(ZmfRegisteredNames(converter).size(), 3u);
		EXPECT_STREQ(block->GetString("classname"), "func_instance");
	}

	// An instance without a name leaves its entities' names as they are, as names of no instance.
	CZMFtoZMAP converter;
	// There is no "fixup_style" here, which means prefixing, but without an instance name there is
	// nothing to put in front: the name must be "gate", not "-gate".
	ZmfKvPtr_t unnamed(new KeyValues("entity"));
	unnamed->SetString("classname", "func_instance");
	unnamed->SetString("file", "instances/lift.zmf");
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(unnamed.get(), state);
	CUtlVector<const EntityNameRecord_t*> records;
	converter.FindEntityRecordsByName("gate", records);
	ASSERT_EQ(records.Count(), 1);
	EXPECT_TRUE(records[0]->m_InstanceName.IsEmpty());
}

TEST_F(ZmfConverterTest, TheFirstVisibleSunLightOfAnInstanceMapBecomesTheMapsOwn)
{
	// The hidden sun comes first in the instance map and must be passed over.
	WriteOldContentFile("maps/instances/sky.zmf",
		ZmfMapText("",
			"hidden\n{\n" + ZmfEntityText("light_environment", "\t\"targetname\" \"hidden_sun\"\n") + "}\n" +
				ZmfEntityText("light_environment", "\t\"targetname\" \"instance_sun\"\n\t\"SunSpreadAngle\" \"5\"\n")));
	// The saved sun is a converted copy, as its "angulardiameter" of 5, made from
	// "SunSpreadAngle", shows. It can still be read after the walk through the instance map has
	// ended.
	CZMFtoZMAP converter;
	ZmfKvPtr_t block(ZmfInstanceBlock("instances/sky.zmf"));
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(block.get(), state);
	EXPECT_TRUE(state.m_bLightEnvironmentSeen);
	ASSERT_NE(converter.m_pSavedLightEnvironment, nullptr);
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("targetname"), "instance_sun");
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("angulardiameter"), "5");

	// The main map's own sun, met after the instance, is skipped.
	KeyValues* tree = new KeyValues("map");
	ASSERT_TRUE(tree->LoadFromBuffer("main.zmf", "\"map\" { \"entity\" { \"classname\" \"light_environment\" } }"));
	// The walk state is the one used for the instance, and its flag is what makes this sun a
	// second one. The state must therefore be shared by everything that belongs to one map.
	converter.ConvertEntityTree(tree, nullptr, state, false);
	// A skipped entity is renamed to "skip_import" and stays in the tree, so its place among the
	// other blocks does not change.
	EXPECT_STREQ(tree->GetFirstTrueSubKey()->GetName(), "skip_import");
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("targetname"), "instance_sun");
	tree->deleteThis();
}

TEST_F(ZmfConverterTest, AnInstanceMapIsReadOnceAMap)
{
	const std::string lift = "maps/instances/lift.zmf";
	WriteOldContentFile(lift, ZmfMapText("", ZmfEntityText("func_door", "\t\"targetname\" \"gate\"\n")));
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	// The target name differs from call to call so that the registry can tell the references
	// apart: with style 0, lift_2 registers its door as "lift_2-gate".
	auto convert = [&](const char* name, const char* file) {
		ZmfKvPtr_t block(ZmfInstanceBlock(file));
		block->SetString("targetname", name);
		converter.ConvertInstance(block.get(), state);
	};
	auto registered = [&](const char* name) {
		CUtlVector<const EntityNameRecord_t*> records;
		converter.FindEntityRecordsByName(name, records);
		return records.Count();
	};
	convert("lift_1", "instances/lift.zmf");
	// An edit on disk in the middle of a map is not seen, whatever spelling of the path the next reference uses.
	WriteOldContentFile(lift, ZmfMapText("", ZmfEntityText("func_door", "\t\"targetname\" \"hatch\"\n")));
	convert("lift_2", "instances/lift.zmf");
	// The path holds two backslashes in a row. It has to lead to the map already read; a second
	// read would register "lift_3-hatch" and the check for "lift_3-gate" would fail.
	convert("lift_3", "instances\\\\lift.zmf");
	EXPECT_EQ(registered("lift_1-gate"), 1);
	EXPECT_EQ(registered("lift_2-gate"), 1);
	EXPECT_EQ(registered("lift_3-gate"), 1);
	EXPECT_EQ(registered("lift_2-hatch"), 0);

	// The next map reads it again.
	converter.Reset();
	convert("lift_4", "instances/lift.zmf");
	EXPECT_EQ(registered("lift_4-hatch"), 1);
	EXPECT_EQ(registered("lift_4-gate"), 0);
}

TEST_F(ZmfConverterTest, EveryReferenceWalksTheInstanceMapAsItIsWritten)
{
	// The walk converts the sun light and turns a nested skybox instance into a skybox reference; the next
	// reference to the same map must meet both as the file has them.
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt", "skybox/\n");
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	WriteOldContentFile("maps/skybox/island.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	WriteOldContentFile("maps/instances/yard.zmf",
		ZmfMapText("", ZmfEntityText("light_environment", "\t\"targetname\" \"sun\"\n") +
				ZmfEntityText("func_instance", "\t\"targetname\" \"sky\"\n\t\"file\" \"skybox/island.zmf\"\n")));
	// One converter serves both references without a reset, so the second one works on the map
	// kept from the first.
	CZMFtoZMAP converter;
	for (const char* name : {"yard_1", "yard_2"})
	{
		SCOPED_TRACE(name);
		ZmfKvPtr_t block(ZmfInstanceBlock("instances/yard.zmf"));
		block->SetString("targetname", name);
		// The state is new for each round. With a shared one the second sun would be skipped as
		// already seen, and the test would not show whether it can be converted again.
		ZmfEntityWalkState_t state;
		converter.ConvertInstance(block.get(), state);
		EXPECT_TRUE(state.m_bLightEnvironmentSeen);

		CUtlVector<const EntityNameRecord_t*> records;
		converter.FindEntityRecordsByName((std::string(name) + "-sun").c_str(), records);
		ASSERT_EQ(records.Count(), 1);
		ASSERT_NE(records[0]->m_pBlock, nullptr);
		// "directlight" is a key the conversion writes, as the saved sun below shows. Its absence
		// here means that the registered block is the map's own and that the conversion worked on
		// a copy.
		EXPECT_EQ(records[0]->m_pBlock->FindKey("directlight"), nullptr);
		converter.FindEntityRecordsByName((std::string(name) + "-sky").c_str(), records);
		ASSERT_EQ(records.Count(), 1);
		EXPECT_STREQ(records[0]->m_ClassName.Get(), "func_instance");
		ASSERT_NE(records[0]->m_pBlock, nullptr);
		EXPECT_STREQ(records[0]->m_pBlock->GetString("file"), "skybox/island.zmf");
	}
	ASSERT_NE(converter.m_pSavedLightEnvironment, nullptr);
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("targetname"), "sun");
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("directlight"), "1");
	const std::string log = Logged();
	const std::string found = "Found 3D Skybox reference ZMF";
	const std::size_t first = log.find(found);
	ASSERT_NE(first, std::string::npos);
	// The second search starts one character past the first hit, so it needs another message: the
	// nested skybox was recognised in both walks, not just in the first.
	EXPECT_NE(log.find(found, first + 1), std::string::npos);
}

TEST_F(ZmfConverterTest, TheSkyCameraOfAListedMapIsLookedForOnceAMap)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt", "skybox/\n");
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	const std::string island = "maps/skybox/island.zmf";
	WriteOldContentFile(island, ZmfMapText("", ZmfEntityText("sky_camera")));
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	auto convert = [&](const char* file) {
		ZmfKvPtr_t block(ZmfInstanceBlock(file));
		converter.ConvertInstance(block.get(), state);
		return std::string(block->GetString("classname"));
	};
	EXPECT_EQ(convert("skybox/island.zmf"), "skybox_reference");
	// An edit on disk in the middle of a map is not seen.
	WriteOldContentFile(island, ZmfMapText("", ZmfEntityText("info_target")));
	EXPECT_EQ(convert("skybox/island.zmf"), "skybox_reference");
	// The next map looks again.
	converter.Reset();
	// Being listed is not enough: once the file is looked at again and has no sky_camera, the
	// reference stays an ordinary instance.
	EXPECT_EQ(convert("skybox/island.zmf"), "func_instance");
}
