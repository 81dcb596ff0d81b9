// The brix roughness and metalness tuning file.
#include "materialtestenv.h"

#include <quarn1importlib/materialsettings.h>

using materialtest::MaterialTest;

namespace
{
class MaterialSettingsTest : public MaterialTest
{
protected:
	// Writes the text, if there is one, as the new mod's settings file and returns what a
	// default-constructed settings object holds after processing it; null writes no file.
	MaterialProcessingSettings_t Read(const char* fileText)
	{
		if (fileText)
			MakeFile("new/game/quarn1import_materialsettings.txt", fileText);
		// Drops the file kept from an earlier call, so that each case in a loop is read from its
		// own text.
		FreeMaterialProcessingSettingsFile();
		MaterialProcessingSettings_t settings;
		ProcessTextureBRIXKV(settings);
		return settings;
	}
};

TEST_F(MaterialSettingsTest, KeysOverrideOnlyTheirFields)
{
	// The file counts only for a mod whose name holds "brix"; the name SetUp gives would leave
	// every field at its default.
	SetModNames("brixmod", "brix");
	struct Case_t
	{
		const char* m_pText;
		float m_flRoughnessMax, m_flExponentMax;
		bool m_bSquare;
		// Weapon names add up in file order whatever the case of the key, while SquareRoughness is
		// no plain nonzero test: -2 gives false, 7 gives true.
		std::vector<std::string> m_Weapons;
	} cases[] = {
	    {R"(s { RoughnessMax 0.8 })", 0.8f, 96.0f, true, {}},
	    {R"(s { SquareRoughness 0 ExponentMax 40 })", 1.0f, 40.0f, false, {}},
	    {R"(s { SquareRoughness -2 })", 1.0f, 96.0f, false, {}},
	    {R"(s { SquareRoughness 7 })", 1.0f, 96.0f, true, {}},
	    {R"(s { MetalWeaponAdd "gun" metalweaponadd "blade" RoughnessMin 0.1 MetalWeaponAdd "axe" })",
	     1.0f,
	     96.0f,
	     true,
	     {"gun", "blade", "axe"}},
	};
	for (const Case_t& c : cases)
	{
		const MaterialProcessingSettings_t settings = Read(c.m_pText);
		EXPECT_FLOAT_EQ(settings.m_flRoughnessMax, c.m_flRoughnessMax) << c.m_pText;
		EXPECT_FLOAT_EQ(settings.m_flExponentMax, c.m_flExponentMax) << c.m_pText;
		EXPECT_EQ(settings.m_bSquareRoughness, c.m_bSquare) << c.m_pText;
		EXPECT_EQ(settings.m_MetalWeaponAdd, c.m_Weapons) << c.m_pText;
		// No case sets these three, so they must keep their defaults.
		EXPECT_FLOAT_EQ(settings.m_flExponentRebasedMin, 0.25f);
		EXPECT_FLOAT_EQ(settings.m_flGlossExponent, 0.2f);
		EXPECT_FLOAT_EQ(settings.m_flMetalnessWeaponScale, 1.0f);
	}
}

TEST_F(MaterialSettingsTest, MissingFileWarnsOnceAndResets)
{
	SetModNames("brixmod", "brix");
	testsupport::CLogCapture log;
	MaterialProcessingSettings_t settings;
	// Values that differ from the defaults, to show that a failed open still resets the number and
	// empties the list.
	settings.m_flRoughnessMax = 0.1f;
	settings.m_MetalWeaponAdd.push_back("stale");
	ProcessTextureBRIXKV(settings);
	// Nothing is freed between the two calls, so the second must not repeat the warning.
	ProcessTextureBRIXKV(settings);
	EXPECT_FLOAT_EQ(settings.m_flRoughnessMax, 1.0f);
	EXPECT_TRUE(settings.m_MetalWeaponAdd.empty());
	const std::string message = "Quarn1Import Material Processing Setting: can't open "
	                            "\"quarn1import_materialsettings.txt\" in path \"";
	const std::size_t first = log.All().find(message);
	ASSERT_NE(first, std::string::npos) << log.All();
	EXPECT_EQ(log.All().find(message, first + 1), std::string::npos);
}

TEST_F(MaterialSettingsTest, OtherModsKeepTheDefaults)
{
	// SetUp's "quarn1mod" is still the old mod here, so the 0.5 is ignored.
	const MaterialProcessingSettings_t settings = Read(R"(s { RoughnessMax 0.5 })");
	EXPECT_FLOAT_EQ(settings.m_flRoughnessMax, 1.0f);
}
} // namespace
