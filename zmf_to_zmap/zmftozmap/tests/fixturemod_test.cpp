// The fixture mod the map conversion's tests share: its game data carries each resource key kind, its old materials
// are found on IMPORT_GAME.
#include "zmftozmaptestsupport.h"

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <plinth0/bufferstring.h>

#include <set>

// Both tests start from InstallFixtureMod, which writes the mod and returns the path of its FGD.
// The first loads that FGD and collects the full type text of every class variable into one set,
// so a kind counts once however many variables use it. The second builds a small map tree per sky
// name, converts its world block and reads the sky from the block that follows.
TEST_F(ZmfConverterTest, FixtureModGameDataHoldsEveryResourceKeyKind)
{
	const std::string fgd = InstallFixtureMod();
	auto gameData = std::make_unique<GameData>();
	ASSERT_TRUE(gameData->LoadFGDFile(fgd.c_str(), nullptr, nullptr));
	std::set<std::string> kinds;
	for (int i = 0; i < gameData->GetClassCount(); ++i)
	{
		const CGameDataClass* gameClass = gameData->GetClass(i);
		for (int j = 0; j < gameClass->GetVariableCount(); ++j)
		{
			CBufferString type;
			kinds.insert(gameClass->GetVariable(j)->GetFullTypeText(type));
		}
	}
	// The type texts name the resource kinds by their extensions.
	for (const char* kind : {"resource:zmdl", "resource:zmat", "resource:ztex", "resource:zpcf", "color255"})
		EXPECT_EQ(kinds.count(kind), 1u) << kind << " among " << ::testing::PrintToString(kinds);
	EXPECT_NE(gameData->FindClass("prop_static"), nullptr);
}

TEST_F(ZmfConverterTest, FixtureModSkiesNameTheirNewMaterials)
{
	InstallFixtureMod();
	struct Case_t
	{
		const char* m_pSky;
		const char* m_pMaterial;
	};
	// The two skies differ in outcome: sky_day01 gets the _hdr material, while SKY_Dusk01 gets the
	// plain one, its path in lower case although the key is not.
	const Case_t cases[] = {
		{"sky_day01", "materials/skybox/sky_day01_hdr.zmat"},
		{"SKY_Dusk01", "materials/skybox/sky_dusk01.zmat"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pSky);
		KeyValues* tree = new KeyValues("map");
		KeyValues* world = tree->AddKey("world");
		world->SetString("skyname", c.m_pSky);
		CZMFtoZMAP converter;
		converter.m_pMapTree = tree;
		converter.ConvertWorld(world, false, false);
		// The converter adds the sky as the sibling right after the world block; null here means
		// that no sky was made.
		KeyValues* sky = world->GetNextKey();
		ASSERT_NE(sky, nullptr);
		EXPECT_STREQ(sky->GetString("skyname"), c.m_pMaterial);
		// The tree belongs to the test, so the converter lets go of it before it is freed.
		converter.m_pMapTree = nullptr;
		tree->deleteThis();
	}
	EXPECT_TRUE(std::filesystem::exists(m_OldGame + "/materials/nature/water_river.zmt"));
	EXPECT_TRUE(std::filesystem::exists(m_OldGame + "/materials/nature/blend_rock_grass.zmt"));
}
