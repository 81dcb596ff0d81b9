// The README's tables of converters and switches against the program's own tables, and the starter mod's import map
// against the converter table: a name added on one side and not on the other fails here.
#include "importerswitches.h"
#include "importfunctable.h"
#include "importtestenv.h"
#include "readmetext.h"
#include "textfileimportmap.h"

#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// A subsection (### heading) of the README's "Importing your own mod".
std::vector<std::string> ImportSection(const std::string& heading)
{
	return readmetext::Section(readmetext::Join(readmetext::Section(readmetext::ReadReadme(), "Importing your own mod")),
	                           heading);
}

std::string StarterMapText()
{
	return importtest::ReadText(std::string(QUARN_SAMPLES_DIR) + "/newmod/quarn1import_txtmap.txt");
}

// The starter map's rules: pattern -> "importfunc" value, read with the map's own reader.
std::map<std::string, std::string> StarterRules()
{
	KeyValues* tree = new KeyValues("textFileImportMap");
	std::map<std::string, std::string> rules;
	const std::string text = StarterMapText();
	if (tree->LoadFromBuffer("quarn1import_txtmap.txt", text.c_str()))
	{
		for (KeyValues* key = tree->GetFirstTrueSubKey(); key; key = key->GetNextTrueSubKey())
			rules[key->GetName()] = key->GetString("importfunc");
	}
	tree->deleteThis();
	return rules;
}
} // namespace

TEST(ReadmeTables, TheConverterTableNamesEveryConverterOnceInTableOrder)
{
	const std::vector<std::vector<std::string>> rows = readmetext::FirstTable(ImportSection("Converters"));
	ASSERT_FALSE(rows.empty()) << "no table under \"### Converters\" of \"## Importing your own mod\"";
	std::vector<std::string> documented;
	for (const std::vector<std::string>& row : rows)
	{
		ASSERT_EQ(row.size(), 3u) << row[0];
		const std::vector<std::string> names = readmetext::CodeSpans(row[0]);
		ASSERT_EQ(names.size(), 1u) << row[0];
		documented.push_back(names[0]);
		EXPECT_FALSE(row[1].empty() || row[2].empty()) << names[0] << ": the files it takes and what it writes";
	}
	std::vector<std::string> table;
	for (const ImportFuncEntry_t& entry : g_ImportFuncs)
		table.push_back(entry.m_pName);
	for (const std::string& name : table)
		EXPECT_EQ(std::count(documented.begin(), documented.end(), name), 1) << name << " in the README's converter table";
	for (const std::string& name : documented)
		EXPECT_EQ(std::count(table.begin(), table.end(), name), 1) << name << " is in the README but not in g_ImportFuncs";
	EXPECT_EQ(documented, table) << "the README lists the converters in the table's order";
}

TEST(ReadmeTables, TheSwitchTableNamesEverySwitchOnceWithItsValue)
{
	const std::vector<std::vector<std::string>> rows = readmetext::FirstTable(ImportSection("Switches"));
	ASSERT_FALSE(rows.empty()) << "no table under \"### Switches\" of \"## Importing your own mod\"";
	int count = 0;
	const ImporterSwitch_t* switches = GetImporterSwitches(count);
	std::map<std::string, const ImporterSwitch_t*> byName;
	for (int i = 0; i < count; ++i)
		byName[switches[i].m_pName] = &switches[i];

	std::map<std::string, int> documented;
	for (const std::vector<std::string>& row : rows)
	{
		ASSERT_EQ(row.size(), 3u) << row[0];
		const std::vector<std::string> names = readmetext::CodeSpans(row[0]);
		ASSERT_FALSE(names.empty()) << row[0];
		EXPECT_FALSE(row[2].empty()) << row[0];
		for (const std::string& name : names)
		{
			++documented[name];
			const auto found = byName.find(name);
			if (found == byName.end())
			{
				ADD_FAILURE() << name << " is in the README's switch table but the program does not read it";
				continue;
			}
			// The value column is filled exactly for the switches that take a value.
			EXPECT_EQ(!row[1].empty(), found->second->m_Value != SWITCH_VALUE_NONE) << name << " value: " << row[1];
		}
	}
	for (const auto& [name, row] : byName)
		EXPECT_EQ(documented[name], 1) << name << " must be in the README's switch table once";
}

// The second column names the starter map's rule for the converter: the map has that rule and it leads there.
TEST(ReadmeTables, TheConverterTableNamesTheStarterMapsRules)
{
	const std::vector<std::vector<std::string>> rows = readmetext::FirstTable(ImportSection("Converters"));
	ASSERT_EQ(rows.size(), size_t(IMPORT_FUNC_COUNT));
	const std::map<std::string, std::string> rules = StarterRules();
	ASSERT_FALSE(rules.empty());
	for (const std::vector<std::string>& row : rows)
	{
		const std::string converter = readmetext::CodeSpans(row[0]).at(0);
		int patterns = 0;
		for (const std::string& span : readmetext::CodeSpans(row[1]))
		{
			// A pattern holds a backslash; a plain name counts when the map has a rule of that name.
			const auto rule = rules.find(span);
			if (span.find('\\') == std::string::npos && rule == rules.end())
				continue;
			++patterns;
			ASSERT_NE(rule, rules.end()) << converter << ": the starter map has no rule \"" << span << "\"";
			// The mod-name copy is reached through a copying rule.
			const std::string expected = converter == "ImportRemapFileModName" ? "integ" : converter;
			EXPECT_EQ(rule->second, expected) << span;
		}
		EXPECT_GT(patterns, 0) << converter << ": the README names no rule of the starter map";
	}
}

namespace
{
// The copying rules copy from the old game tree: a file is there when it is not of the content tree.
bool InOldGameTree(const char* path, const char* pathID, void*)
{
	return std::string(pathID) == "IMPORT_GAME" && std::string(path).find("\\content\\") == std::string::npos;
}
} // namespace

// Each old file goes to the converter meant for it: no earlier rule of the starter map takes a later rule's files,
// and the files no converter takes (textures of materials, models, files of the wrong kind under a known folder)
// stay unknown. The table reaches every converter of the program.
TEST(StarterMod, ItsImportMapSendsEachKindOfFileToItsConverter)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText("quarn1import_txtmap.txt", StarterMapText().c_str()));
	DispatchContext_t context;
	context.m_pNewModName = "mymod";
	context.m_pOldModName = "mytown";
	context.m_pfnFileInSearchPath = InOldGameTree;

	const std::string game = "C:\\mods\\quarn1\\game\\mytown\\";
	const std::string content = "C:\\mods\\quarn1\\content\\mytown\\";
	const struct
	{
		std::string m_Path;
		const char* m_pConverter; // null: unknown
	} cases[] = {
	    {game + "scripts\\soundscapes_town.txt", "ImportSoundscape"},
	    {game + "scripts\\surfaceproperties.txt", "ImportSurfaceProperties"},
	    {game + "addonlist.txt", "ImportAddonFile"},
	    {game + "cfg\\mytown_autoexec.txt", "ImportRemapFileModName"},
	    {game + "cfg\\server.cfg", "ImportInteg"},
	    {game + "scripts\\weapon_axe.txt", "ImportWeaponScript"},
	    {game + "scripts\\hud_textures.txt", "ImportUpdateMaterialPathAndExtension"},
	    {game + "resource\\closecaption_english.dat", "ImportCloseCaptionFile"},
	    {game + "resource\\closecaption_english.txt", "ImportCloseCaptionFile"},
	    {game + "materials\\town\\brick.zmt", "ImportZMTToZMat"},
	    {game + "materials\\vgui\\hud\\panel.zmt", "ImportZguiZMTToZMat"},
	    {game + "maps\\square.zmf", "ImportZMFtoZMAP"},
	    {game + "maps\\square.zmm", "ImportZMMtoZMAP"},
	    {game + "particles\\smoke.pcf", "ImportPCFtoZPCF"},
	    {game + "scripts\\game_sounds_manifest.txt", "ImportGameSoundManifest"},
	    {game + "scripts\\game_sounds_town.txt", "ImportGameSound"},
	    {game + "sound\\ambient\\wind.wav", "ImportSoundFile"},
	    {game + "sound\\ui\\click.mp3", "ImportSoundFile"},
	    {game + "resource\\fonts\\sign.font", "ImportCustomFont"},
	    {game + "scripts\\talker\\guard.txt", "ImportUpdateResourceRefs"},
	    {game + "scripts\\propdata.txt", "ImportUpdateResourceRefs_ProcessKVEscapeSeqs"},
	    {game + "scripts\\items\\items_game.txt", "ImportItemDefinition"},
	    {game + "phonemes\\keeper.txt", "ImportPhonemesFile"},
	    {game + "resource\\overviews\\square.txt", "ImportOverviewFile"},
	    {game + "resource\\ui\\hud.res", "ImportUpdateZguiResourceRefs"},
	    {game + "scenes\\greeting.zcd", "ImportZCD"},
	    {game + "cloth\\banner.txt", "ImportClothFile"},
	    {game + "particles\\snapshots\\swarm.dmx", "ImportParticleSnapshotFile"},
	    {game + "resource\\orra_english.txt", "ImportOrraEnglish"},
	    {game + "resource\\mytown_english.txt", "ImportBrixLocalization"},
	    {game + "materials\\console\\loading.ztf", "ImportLoadingScreen"},
	    {game + "resource\\flash\\menu.swf", "ImportFlashToLumira"},
	    {game + "resource\\fonts\\sign.ttf", "ImportLumiraZFont"},
	    {game + "materials\\vgui\\hud\\panel.ztf", "ImportLumiraImage"},
	    {game + "materials\\overviews\\square.ztf", "ImportLumiraOverheadMap"},
	    {game + "materials\\econ\\axe.ztf", "ImportLumiraEconImage"},
	    {game + "materials\\legacyicons\\axe.ztf", "ImportLumiraLegacyUiIcon"},
	    {game + "lumira\\styles\\hud.css", "ImportLumiraCss"},
	    {game + "lumira\\layout\\hud.xml", "ImportLumiraXml"},
	    {game + "lumira\\fonts\\fonts.conf", "ImportLumiraFontConfig"},
	    {game + "resource\\gameevents.res", "ImportGameEvents"},
	    {game + "lumira\\scripts\\hud.js", "ImportJS"},
	    {content + "materialsrc\\decals\\sprays\\star.tga", "ImportDecalSprays"},
	    // Converted with the materials that name them, or not at all.
	    {game + "materials\\town\\brick.ztf", nullptr},
	    {game + "materials\\cloth\\flag.ztf", nullptr},
	    {game + "materials\\cfg\\panel.ztf", nullptr},
	    {content + "materialsrc\\town\\brick.tga", nullptr},
	    {game + "models\\props\\bench.mdl", nullptr},
	    {game + "gameinfo.txt", nullptr},
	    {game + "scripts\\readme.txt", nullptr},
	};
	std::set<std::string> reached;
	for (const auto& test : cases)
	{
		const char* converter = GetImportFuncName(map.GetImportFunction(test.m_Path.c_str(), context));
		if (test.m_pConverter)
		{
			EXPECT_STREQ(converter, test.m_pConverter) << test.m_Path;
			reached.insert(test.m_pConverter);
		}
		else
			EXPECT_STREQ(converter, nullptr) << test.m_Path;
	}
	for (const ImportFuncEntry_t& entry : g_ImportFuncs)
		EXPECT_EQ(reached.count(entry.m_pName), 1u) << entry.m_pName << " has no file of the starter map in this table";
}
