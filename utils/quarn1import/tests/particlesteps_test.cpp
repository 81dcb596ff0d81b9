// The importer's particle steps: the particle files a leafiest mod's material overrides pull in, the rebuild of the
// particle name remap table, and the peer-mod converter that takes a base file's systems one by one.
#include "importtestenv.h"
#include "particlesteps.h"

#include <dmxtestsupport/dmxtest.h>
#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/commandline.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct OldSystem_t
{
	const char* m_pName;
	const char* m_pMaterial = nullptr;    // the system's "material", when it has one
	const char* m_pReplacement = nullptr; // its "reference replacement definition", when it has one
};

// An old particle file in keyvalues2 text: one definition per system.
std::string ParticleFileText(const std::vector<OldSystem_t>& systems)
{
	std::string text = "<!-- dmx encoding keyvalues2 1 format pcf 2 -->\n\"DmElement\"\n{\n"
	                   "\t\"name\" \"string\" \"root\"\n\t\"particleSystemDefinitions\" \"element_array\"\n\t[\n";
	for (size_t i = 0; i < systems.size(); ++i)
	{
		text += "\t\t\"DmeParticleSystemDefinition\"\n\t\t{\n\t\t\t\"name\" \"string\" \"" +
		        std::string(systems[i].m_pName) + "\"\n";
		if (systems[i].m_pMaterial)
			text += "\t\t\t\"material\" \"string\" \"" + std::string(systems[i].m_pMaterial) + "\"\n";
		if (systems[i].m_pReplacement)
			text += "\t\t\t\"reference replacement definition\" \"string\" \"" +
			        std::string(systems[i].m_pReplacement) + "\"\n";
		text += "\t\t}";
		text += (i + 1 < systems.size()) ? ",\n" : "\n";
	}
	return text + "\t]\n}\n";
}

// A peer or child mod over a base game: IMPORT_GAME holds the leaf folder, then the base folder.
class ParticleStepsTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		m_pFs = importtest::FileSystem();
		ASSERT_NE(m_pFs, nullptr);
		ResetImportSettings();
		ResetParticleConversionState();
		ResetParticleMaterialState();
		ClearBlacklistedParticleSystems();
		GetPcfCache().Clear();
		FreeParticleNameLists();
		FreeNameRemapTables();
		Switches({});
		for (const auto& [folder, id] : kPaths)
		{
			m_Tree.MakeDir(folder);
			m_pFs->AddSearchPath(m_Tree.Path(folder).c_str(), id, PATH_ADD_TO_TAIL);
		}
		LoadNameRemapTables("EXPORT_CONTENT");
	}
	void TearDown() override
	{
		for (const auto& [folder, id] : kPaths)
			m_pFs->RemoveSearchPath(m_Tree.Path(folder).c_str(), id);
		FreeNameRemapTables();
		FreeParticleNameLists();
		ClearBlacklistedParticleSystems();
		GetPcfCache().Clear();
		ResetParticleConversionState();
		ResetParticleMaterialState();
		ResetImportSettings();
		Switches({});
		DmxTest::TearDown();
	}
	static void Switches(std::initializer_list<const char*> switches)
	{
		std::vector<const char*> args = {"quarn1import"};
		args.insert(args.end(), switches.begin(), switches.end());
		CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
	}
	std::string Write(const std::string& relative, const std::string& text)
	{
		m_Tree.Write(relative, text);
		return m_Tree.Path(relative);
	}
	std::string ParticleFile(const std::string& relative, const std::vector<OldSystem_t>& systems)
	{
		return Write(relative, ParticleFileText(systems));
	}
	void Manifest(const std::string& folder) { Write(folder + "/particles/particles_manifest.txt", "particles_manifest\n{\n}\n"); }
	static std::string Lookup(const char* oldName)
	{
		char found[PARTICLE_PATH_SIZE] = {};
		if (!NameRemapTable_LookupParticleSystem(nullptr, "zpcf", oldName, found, sizeof(found)))
			return "<missing>";
		return found;
	}
	static std::vector<std::string> Listed(const CUtlVector<CUtlString>& list)
	{
		std::vector<std::string> out;
		for (int i = 0; i < list.Count(); ++i)
			out.push_back(importtest::Slashed(list[i].Get()));
		return out;
	}

	static constexpr std::pair<const char*, const char*> kPaths[] = {
	    {"old/leaf", "IMPORT_GAME"},
	    {"old/base", "IMPORT_GAME"},
	    {"old/leaf", "IMPORT_LEAFIEST_GAME"},
	    {"new/content", "EXPORT_CONTENT"},
	};
	IFileSystem* m_pFs = nullptr;
	importtest::ScratchTree m_Tree{"particlesteps"};
};

// ---- AddDependentParticleFiles ----

// A base file joins the list when one of its systems draws with a material the leafiest mod has; it joins once,
// and the leaf's own particle files never do (they are converted on their own).
TEST_F(ParticleStepsTest, BaseFilesWhoseMaterialsTheLeafOverridesAreAppended)
{
	Write("old/leaf/materials/effects/spark.zmt", "\"Generic\"\n{\n}\n");
	Write("old/leaf/materials/effects/glow.zmt", "\"Generic\"\n{\n}\n");
	const std::string sparks =
	    ParticleFile("old/base/particles/sparks.pcf", {{"plain"}, {"sparky", "effects/spark.zmt"}});
	const std::string glow = ParticleFile("old/base/particles/fx/glow.pcf", {{"glowing", "effects/glow"}});
	ParticleFile("old/base/particles/smoke.pcf", {{"smoky", "effects/smoke.zmt"}, {"bare"}});
	ParticleFile("old/leaf/particles/own.pcf", {{"own", "effects/spark.zmt"}});
	const std::string listed = m_Tree.Path("old/base/particles/listed.pcf");
	ParticleFile("old/base/particles/listed.pcf", {{"listed", "effects/spark.zmt"}});

	CUtlVector<CUtlString> list;
	list.AddToTail(CUtlString(listed.c_str()));
	AddDependentParticleFiles(list);

	std::vector<std::string> added = Listed(list);
	ASSERT_FALSE(added.empty());
	EXPECT_EQ(added[0], listed);
	added.erase(added.begin());
	std::sort(added.begin(), added.end());
	std::vector<std::string> expected = {sparks, glow};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(added, expected);
	std::vector<std::string> remembered = Listed(GetParticleNameList(0));
	std::sort(remembered.begin(), remembered.end());
	EXPECT_EQ(remembered, expected);
}

TEST_F(ParticleStepsTest, NoLeafOverrideAddsNothing)
{
	ParticleFile("old/base/particles/sparks.pcf", {{"sparky", "effects/spark.zmt"}});
	Write("old/base/materials/effects/spark.zmt", "\"Generic\"\n{\n}\n");
	CUtlVector<CUtlString> list;
	AddDependentParticleFiles(list);
	EXPECT_EQ(list.Count(), 0);
	EXPECT_EQ(GetParticleNameList(0).Count(), 0);
}

// ---- RebuildParticleNameRemapTable ----

// Every listed file feeds the table; a system with a replacement ends up pointing at its replacement's new name,
// and an unknown replacement is reported by name. The tables are saved in the export content.
TEST_F(ParticleStepsTest, RebuildPointsReplacedSystemsAtTheirReplacement)
{
	CUtlVector<CUtlString> files;
	files.AddToTail(CUtlString(ParticleFile("old/base/particles/fire.pcf", {{"Fire Big"}, {"old fire", nullptr, "Smoke"}}).c_str()));
	files.AddToTail(CUtlString(ParticleFile("old/base/particles/smoke.pcf", {{"Smoke"}, {"lost", nullptr, "ghost"}}).c_str()));

	importtest::CapturedLog log;
	RebuildParticleNameRemapTable(files);

	EXPECT_EQ(Lookup("Fire Big"), "particles/fire/fire_big.zpcf");
	EXPECT_EQ(Lookup("Smoke"), "particles/smoke/smoke.zpcf");
	EXPECT_EQ(Lookup("old fire"), "particles/smoke/smoke.zpcf");
	EXPECT_TRUE(log.Contains("RebuildParticleNameRemapTable: Failed to find particle system 'ghost' to replace!\n"))
	    << log.All();
	EXPECT_FALSE(log.Contains("'Smoke' to replace")) << log.All();
	// Only the table is rebuilt: no system is written.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("new/content/particles/fire/fire_big.zpcf")));
	const std::string table = importtest::ReadText(m_Tree.Path("new/content/quarn1import_name_remap_table.txt"));
	EXPECT_NE(table.find("particles/fire/fire_big.zpcf"), std::string::npos) << table;
}

// ---- ImportPCFForPeerMod ----

TEST_F(ParticleStepsTest, PeerModWritesEachSystemAndRemembersItsOutputs)
{
	Manifest("old/leaf");
	const std::string file = ParticleFile("old/base/particles/sparks.pcf", {{"Spark A"}, {"spark_b"}});
	char out[260] = "stale";
	importtest::CapturedLog log;
	EXPECT_EQ(ImportPCFForPeerMod(file.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED) << log.All();

	const std::string a = m_Tree.Path("new/content/particles/sparks/spark_a.zpcf");
	const std::string b = m_Tree.Path("new/content/particles/sparks/spark_b.zpcf");
	EXPECT_TRUE(std::filesystem::exists(a));
	EXPECT_TRUE(std::filesystem::exists(b));
	EXPECT_EQ(importtest::Slashed(out), b);
	std::vector<std::string> remembered = Listed(GetParticleNameList(1));
	EXPECT_EQ(remembered, (std::vector<std::string>{a, b}));
	EXPECT_EQ(Lookup("Spark A"), "particles/sparks/spark_a.zpcf");
	// The old tree is never changed.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("old/base/particles/sparks")));
}

// A file counts as imported only when every system was written or skipped for a reason of its own: an unwritable
// system fails it, a blacklisted one does not. The other systems are written either way.
TEST_F(ParticleStepsTest, PeerModResultFollowsEverySystem)
{
	struct Case_t
	{
		const char* m_pLabel;
		bool m_bBlockOutput; // a folder where "spark_b.zpcf" should go
		bool m_bBlacklist;   // "spark_b" is blacklisted
		ImportResult_t m_Expected;
	};
	const Case_t cases[] = {
	    {"unwritable system", true, false, IMPORT_RESULT_FAILED},
	    {"blacklisted system", false, true, IMPORT_RESULT_IMPORTED},
	};
	Manifest("old/leaf");
	const std::string file = ParticleFile("old/base/particles/sparks.pcf", {{"spark_a"}, {"spark_b"}});
	const std::string a = m_Tree.Path("new/content/particles/sparks/spark_a.zpcf");
	const std::string b = m_Tree.Path("new/content/particles/sparks/spark_b.zpcf");
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pLabel);
		std::filesystem::remove_all(m_Tree.Path("new/content/particles"));
		FreeParticleNameLists();
		ResetParticleConversionState();
		if (c.m_bBlockOutput)
			m_Tree.MakeDir("new/content/particles/sparks/spark_b.zpcf");
		if (c.m_bBlacklist)
			AddBlacklistedParticleSystem("SPARK_B");
		char out[260] = {};
		importtest::CapturedLog log;
		EXPECT_EQ(ImportPCFForPeerMod(file.c_str(), out, sizeof(out)), c.m_Expected) << log.All();
		EXPECT_TRUE(std::filesystem::is_regular_file(a));
		EXPECT_FALSE(std::filesystem::is_regular_file(b));
		EXPECT_EQ(Listed(GetParticleNameList(1)), std::vector<std::string>{a});
	}
}

// The file is read and converted once for all its systems, not once per system: its header is logged once, a
// blacklisted system is reported once in each of the two passes, and two systems whose names differ only in case
// are written once each.
TEST_F(ParticleStepsTest, PeerModConvertsTheFileOnceForAllItsSystems)
{
	Manifest("old/leaf");
	const std::string file =
	    ParticleFile("old/base/particles/sparks.pcf", {{"spark_a"}, {"spark_b"}, {"Spark_C"}, {"spark_c"}});
	AddBlacklistedParticleSystem("spark_b");
	char out[260] = {};
	importtest::CapturedLog log;
	EXPECT_EQ(ImportPCFForPeerMod(file.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED) << log.All();

	auto occurrences = [&log](const std::string& text) {
		int count = 0;
		for (size_t at = log.All().find(text); at != std::string::npos; at = log.All().find(text, at + 1))
			++count;
		return count;
	};
	EXPECT_EQ(occurrences("* Into folder "), 1) << log.All();
	EXPECT_EQ(occurrences("Skipping blacklisted particle system spark_b\n"), 2) << log.All();
	const std::string a = m_Tree.Path("new/content/particles/sparks/spark_a.zpcf");
	const std::string c = m_Tree.Path("new/content/particles/sparks/spark_c.zpcf");
	EXPECT_TRUE(std::filesystem::exists(a));
	EXPECT_TRUE(std::filesystem::exists(c));
	EXPECT_EQ(Listed(GetParticleNameList(1)), (std::vector<std::string>{a, c, c}));
	EXPECT_EQ(importtest::Slashed(out), c);
}

// Results that are not an import: no manifest skips, the manifest in use skips an unlisted file, and an unreadable
// file fails.
TEST_F(ParticleStepsTest, PeerModSkipsAndFailures)
{
	const std::string file = ParticleFile("old/base/particles/sparks.pcf", {{"spark"}});
	char out[260] = {};
	{
		importtest::CapturedLog log;
		EXPECT_EQ(ImportPCFForPeerMod(file.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
		EXPECT_TRUE(log.Contains("WARNING: Failed to load particle manifest file 'particles/particles_manifest.txt'"))
		    << log.All();
	}
	Manifest("old/leaf");
	Switches({"-use_particle_manifest"});
	{
		importtest::CapturedLog log;
		EXPECT_EQ(ImportPCFForPeerMod(file.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
		EXPECT_TRUE(log.Contains("Skipping file not in particle manifest:")) << log.All();
	}
	Switches({});
	const std::string broken = Write("old/base/particles/broken.pcf", "not a particle file");
	importtest::CapturedLog log;
	EXPECT_EQ(ImportPCFForPeerMod(broken.c_str(), out, sizeof(out)), IMPORT_RESULT_FAILED);
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("new/content/particles/sparks/spark.zpcf")));
}

// The manifest asked is the one of the old trees being imported: once another tree's manifest comes first in
// IMPORT_GAME, its list decides, and a file the first one listed is no longer taken.
TEST_F(ParticleStepsTest, TheManifestOfTheTreesBeingImportedDecides)
{
	const std::string sparks = ParticleFile("old/base/particles/sparks.pcf", {{"spark"}});
	const std::string smoke = ParticleFile("old/base/particles/smoke.pcf", {{"puff"}});
	Write("old/leaf/particles/particles_manifest.txt", "particles_manifest\n{\n\t\"file\" \"particles/SPARKS.pcf\"\n}\n");
	Write("old/base/particles/particles_manifest.txt", "particles_manifest\n{\n\t\"file\" \"particles\\smoke.pcf\"\n}\n");
	Switches({"-use_particle_manifest"});
	char out[260] = {};
	EXPECT_EQ(ImportPCFForPeerMod(sparks.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED);
	EXPECT_EQ(ImportPCFForPeerMod(smoke.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
	EXPECT_EQ(ImportPCFForPeerMod(sparks.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED);

	m_pFs->RemoveSearchPath(m_Tree.Path("old/leaf").c_str(), "IMPORT_GAME");
	EXPECT_EQ(ImportPCFForPeerMod(smoke.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED);
	importtest::CapturedLog log;
	EXPECT_EQ(ImportPCFForPeerMod(sparks.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
	EXPECT_TRUE(log.Contains("Skipping file not in particle manifest: '")) << log.All();
}

// ---- ImportPCFtoZPCF ----

// The whole-file converter: an imported file is recorded as converted and skipped the next time; a file the manifest
// in use lists converts, an unlisted one is skipped; an unreadable file fails and is not recorded.
TEST_F(ParticleStepsTest, WholeFileConverterResultsAndConvertedFiles)
{
	const std::string sparks = ParticleFile("old/base/particles/sparks.pcf", {{"spark"}});
	const std::string smoke = ParticleFile("old/base/particles/smoke.pcf", {{"puff"}});
	const std::string broken = Write("old/base/particles/broken.pcf", "not a particle file");
	Write("old/leaf/particles/particles_manifest.txt",
	      "particles_manifest\n{\n\t\"file\" \"particles/sparks.pcf\"\n\t\"file\" \"!particles/broken.pcf\"\n}\n");
	Switches({"-use_particle_manifest"});
	char out[260] = "stale";
	{
		importtest::CapturedLog log;
		EXPECT_EQ(ImportPCFtoZPCF(sparks.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED) << log.All();
	}
	EXPECT_STREQ(out, "");
	EXPECT_TRUE(std::filesystem::is_regular_file(m_Tree.Path("new/content/particles/sparks/spark.zpcf")));
	EXPECT_TRUE(GetPcfCache().Contains(sparks.c_str(), false));
	EXPECT_EQ(Lookup("spark"), "particles/sparks/spark.zpcf");

	// Converted already: skipped without reading it again.
	std::filesystem::remove(m_Tree.Path("new/content/particles/sparks/spark.zpcf"));
	EXPECT_EQ(ImportPCFtoZPCF(sparks.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("new/content/particles/sparks/spark.zpcf")));

	{
		importtest::CapturedLog log;
		EXPECT_EQ(ImportPCFtoZPCF(smoke.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
		EXPECT_TRUE(log.Contains("Skipping file not in particle manifest: '")) << log.All();
	}
	EXPECT_FALSE(GetPcfCache().Contains(smoke.c_str(), false));
	EXPECT_EQ(Lookup("puff"), "<missing>");

	// Without the switch the manifest only has to load; a file it does not list converts.
	Switches({});
	EXPECT_EQ(ImportPCFtoZPCF(smoke.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED);
	EXPECT_TRUE(std::filesystem::is_regular_file(m_Tree.Path("new/content/particles/smoke/puff.zpcf")));

	EXPECT_EQ(ImportPCFtoZPCF(broken.c_str(), out, sizeof(out)), IMPORT_RESULT_FAILED);
	EXPECT_FALSE(GetPcfCache().Contains(broken.c_str(), false));
}

// ---- The sample mod's binary particle file ----

// Made at build time as binary DMX ("pcf" version 2): the whole-file converter reads it and writes its system.
TEST_F(ParticleStepsTest, GeneratedBinarySampleConverts)
{
	const std::string sample = std::string(QUARN_SAMPLES_GENERATED_DIR) + "/quarn1/game/quarn1mod/particles/embers.pcf";
	const std::string bytes = importtest::ReadText(sample);
	ASSERT_EQ(bytes.rfind("<!-- dmx encoding binary ", 0), 0u) << sample;
	EXPECT_NE(bytes.find(" format pcf 2 -->"), std::string::npos);
	Manifest("old/leaf");
	const std::string file = Write("old/base/particles/embers.pcf", bytes);
	char out[260] = {};
	importtest::CapturedLog log;
	EXPECT_EQ(ImportPCFtoZPCF(file.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED) << log.All();
	const std::string text = importtest::ReadText(m_Tree.Path("new/content/particles/embers/embers_rising.zpcf"));
	EXPECT_NE(text.find("format:zpcf63:"), std::string::npos) << text;
	EXPECT_NE(text.find("m_nMaxParticles = 16"), std::string::npos) << text;
	EXPECT_NE(text.find("C_OP_BasicMovement"), std::string::npos) << text;
	EXPECT_EQ(Lookup("embers_rising"), "particles/embers/embers_rising.zpcf");
}
} // namespace
