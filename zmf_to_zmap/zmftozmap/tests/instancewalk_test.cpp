// The entity conversion's hand-over of func_instance blocks: skybox references, missing and self-including instance
// maps, refused and excluded files.
#include "zmftozmaptestsupport.h"

namespace
{
// A func_instance block as the entity conversion hands it over.
KeyValues* ZmfInstanceBlock(const char* file, const char* extraKey = nullptr, const char* extraValue = nullptr)
{
	KeyValues* block = new KeyValues("entity");
	block->SetString("classname", "func_instance");
	block->SetString("targetname", "door1");
	block->SetString("file", file);
	block->SetString("origin", "16 -16 72");
	block->SetString("angles", "0 90 0");
	block->SetString("fixup_style", "0");
	if (extraKey)
		block->SetString(extraKey, extraValue);
	return block;
}

struct ZmfKvDeleter_t
{
	void operator()(KeyValues* kv) const { kv->deleteThis(); }
};
using ZmfKvPtr_t = std::unique_ptr<KeyValues, ZmfKvDeleter_t>;
} // namespace

TEST_F(ZmfConverterTest, SkyboxInstanceBecomesASkyboxReference)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfskyboxlist.txt", "door\n");
	WriteOldContentFile("maps/instances/Door.zmf", ZmfMapText("", ZmfEntityText("sky_camera")));
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	CZMFtoZMAP converter;
	ZmfKvPtr_t block(ZmfInstanceBlock("/instances\\Door.zmf"));
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(block.get(), state);
	EXPECT_STREQ(block->GetString("classname"), "skybox_reference");
	EXPECT_STREQ(block->GetString("targetMapName"), "maps/prefabs/door.zmap");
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
	ZmfKvPtr_t block(ZmfInstanceBlock("instances/lift.zmf", "fixup_style", "7"));
	ZmfEntityWalkState_t state;
	converter.ConvertInstance(block.get(), state);
	EXPECT_STREQ(block->GetString("classname"), "func_instance");
	EXPECT_STREQ(block->GetString("origin"), "16 -16 72");
	EXPECT_EQ(Logged().find("Unable to find instance map file"), std::string::npos);

	ZmfKvPtr_t missing(ZmfInstanceBlock("instances/none.zmf"));
	converter.ConvertInstance(missing.get(), state);
	EXPECT_NE(Logged().find("Unable to find instance map file instances/none.zmf\n"), std::string::npos);
	EXPECT_STREQ(missing->GetString("classname"), "func_instance");
}

TEST_F(ZmfConverterTest, InstanceMapsThatIncludeThemselvesAreWalkedOnce)
{
	// a includes itself; b includes c, which includes b again.
	WriteOldContentFile("maps/a.zmf", ZmfMapText("", ZmfEntityText("func_instance", "\t\"file\" \"a.zmf\"\n")));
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
	EXPECT_EQ(converter.m_InstanceWalkStack.Count(), 0);
}

TEST_F(ZmfConverterTest, RefusedAndExcludedInstanceFilesAreNotRead)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt", "banned\n");
	// A file beside the maps folder that a ".." would reach.
	WriteOldContentFile("secret.zmf", ZmfMapText("", ZmfEntityText("func_instance", "\t\"file\" \"loop.zmf\"\n")));
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfKvPtr_t escape(ZmfInstanceBlock("../secret.zmf"));
	converter.ConvertInstance(escape.get(), state);
	EXPECT_NE(Logged().find("Refusing map file \"../secret.zmf\" of func_instance \"door1\""), std::string::npos);
	EXPECT_EQ(Logged().find("loop.zmf"), std::string::npos);

	ZmfKvPtr_t banned(ZmfInstanceBlock("banned_room.zmf"));
	converter.ConvertInstance(banned.get(), state);
	EXPECT_NE(Logged().find("Skipping disallowed ZMF: banned_room.zmf\n"), std::string::npos);
	EXPECT_EQ(Logged().find("Unable to find instance map file banned_room.zmf"), std::string::npos);
}
