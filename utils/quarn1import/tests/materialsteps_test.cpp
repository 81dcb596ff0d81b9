// The importer's material steps: the material converters' results, automatic blacklisting of materials without a
// new shader, and the shader tallies of the summary.
#include "blacklist.h"
#include "importerlogging.h"
#include "importtestenv.h"
#include "materialconverters.h"
#include "materialsteps.h"

#include <plinth0/bufferstring.h>
#include <p4lib/ip4.h>
#include <plinth0/commandline.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>

#include <initializer_list>

namespace
{
// Each test gets its own scratch tree, mounted into the shared file system under the three ids in
// kPaths. The mod name, command line, material conversion state and material cache are global to
// the process, so they are reset both before and after a test. Otherwise a material converted in
// one test could be skipped as already done in the next.
class MaterialStepsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pFs = importtest::FileSystem();
		ASSERT_NE(m_pFs, nullptr);
		for (const auto& [folder, id] : kPaths)
		{
			m_Tree.MakeDir(folder);
			m_pFs->AddSearchPath(m_Tree.Path(folder).c_str(), id, PATH_ADD_TO_TAIL);
		}
		SetQuarn2ModName("quarn2mod");
		Switches({});
		ResetMaterialConversionState();
		GetMaterialCache().Clear();
	}
	void TearDown() override
	{
		// The file system outlives the test, so each mount from SetUp is undone here with the same
		// folder and id pairs.
		for (const auto& [folder, id] : kPaths)
			m_pFs->RemoveSearchPath(m_Tree.Path(folder).c_str(), id);
		ResetMaterialConversionState();
		GetMaterialCache().Clear();
		SetQuarn2ModName("");
		Switches({});
	}
	// Replaces the whole command line instead of adding to it. The first argument is the program
	// name, so an empty list leaves no switch on.
	static void Switches(std::initializer_list<const char*> switches)
	{
		std::vector<const char*> args = {"quarn1import"};
		args.insert(args.end(), switches.begin(), switches.end());
		CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
	}
	// Writes an old material under the folder mounted as IMPORT_GAME and returns its full path,
	// the form the converters take.
	std::string Material(const std::string& relative, const std::string& text)
	{
		m_Tree.Write("old/game/" + relative, text);
		return m_Tree.Path("old/game/" + relative);
	}

	static constexpr std::pair<const char*, const char*> kPaths[] = {
	    {"old/game", "IMPORT_GAME"}, {"old/content", "IMPORT_CONTENT"}, {"new/content", "EXPORT_CONTENT"}};
	IFileSystem* m_pFs = nullptr;
	importtest::ScratchTree m_Tree;
};

TEST_F(MaterialStepsTest, ConverterResultsAndTheNewPath)
{
	const std::string path = Material("materials/plain.zmt", R"(LightmappedGeneric { "$color" "1" })");
	importtest::CapturedLog log;
	char out[260];
	EXPECT_EQ(ImportZMTToZMat(path.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED) << log.All();
	// The new path is relative to the content root, uses backslashes and has the new extension.
	EXPECT_STREQ(out, "materials\\plain.zmat");
	EXPECT_TRUE(std::filesystem::exists(m_Tree.Path("new/content/materials/plain.zmat")));
	// Converted already: skipped, nothing in the buffer.
	EXPECT_EQ(ImportZMTToZMat(path.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
	// The buffer still held the path from the first call, so an empty string shows that a skip
	// clears it.
	EXPECT_STREQ(out, "");
	// An unknown shader is a skip; a file outside the old game tree and a missing file fail.
	const std::string unknown = Material("materials/unknown.zmt", R"(Shadow { })");
	EXPECT_EQ(ImportZMTToZMat(unknown.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
	m_Tree.Write("elsewhere/a.zmt", "LightmappedGeneric { }");
	EXPECT_EQ(ImportZMTToZMat(m_Tree.Path("elsewhere/a.zmt").c_str(), out, sizeof(out)), IMPORT_RESULT_FAILED);
	EXPECT_EQ(ImportZMTToZMat(m_Tree.Path("old/game/materials/none.zmt").c_str(), out, sizeof(out)),
	          IMPORT_RESULT_FAILED);

	// The user-interface converter chooses the user-interface shader.
	const std::string ui = Material("materials/vgui/icon.zmt", R"(UnlitGeneric { "$color" "1" })");
	EXPECT_EQ(ImportZguiZMTToZMat(ui.c_str(), out, sizeof(out)), IMPORT_RESULT_IMPORTED);
	const std::string written = importtest::ReadText(m_Tree.Path("new/content/materials/vgui/icon.zmat"));
	EXPECT_NE(written.find("\"Shader\"\t\t\"ui.zfx\""), std::string::npos) << written;
	EXPECT_NE(written.find("\"F_STENCIL_MASKING\"\t\t\"1\""), std::string::npos) << written;
}

TEST_F(MaterialStepsTest, AutomaticBlacklistingDropsMaterialsWithoutANewShader)
{
	SetQuarn2ModName("orra_sample");
	const std::string sprite = Material("materials/fx/spark.zmt", R"(SpriteCard { })");
	const std::string unknown = Material("materials/odd.zmt", R"(StrangeShader { })");
	const std::string model = Material("materials/models/guard.zmt", R"(VertexLitGeneric { })");
	const std::string kept = Material("materials/world.zmt", R"(GlobalLitSimple { })");
	// Builds a fresh list for each call, because AutoBlackListMaterials removes entries from the
	// list it is given.
	const auto list = [&]
	{
		CUtlVector<CUtlString> files;
		for (const std::string& path : {sprite, unknown, model, kept})
			files.AddToTail(CUtlString(path.c_str()));
		return files;
	};

	CUtlVector<CUtlString> untouched = list();
	// Without the switch nothing is removed, not even the materials that are dropped further down.
	EXPECT_EQ(AutoBlackListMaterials(untouched), 0);
	EXPECT_EQ(untouched.Count(), 4);

	Switches({QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH});
	CUtlVector<CUtlString> files = list();
	importtest::CapturedLog log;
	// The result is the number of files removed: four go in, three are dropped and one stays.
	EXPECT_EQ(AutoBlackListMaterials(files), 3);
	ASSERT_EQ(files.Count(), 1);
	EXPECT_STREQ(files[0].Get(), kept.c_str());
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file from import " + sprite +
	                         ". Spritecard materials are autoblacklisted.\n"))
	    << log.All();
	// A shader the importer does not know gets a message of its own that names the shader, unlike
	// the two fixed reasons.
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file from import " + unknown +
	                         " using qrn1 shader StrangeShader. It may need an import path.\n"))
	    << log.All();
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file from import " + model +
	                         ". VertexLitGeneric materials are autoblacklisted.\n"))
	    << log.All();
}

TEST_F(MaterialStepsTest, TalliesArePrintedInCyanInKeyOrder)
{
	Switches({"-shaderlist"});
	Material("materials/a.zmt", "UnlitGeneric { }");
	Material("materials/b.zmt", "LightmappedGeneric { }");
	Material("materials/c.zmt", "UnlitGeneric { }");
	for (const char* path : {"materials/a.zmt", "materials/b.zmt", "materials/c.zmt"})
	{
		CUtlString newPath;
		bool skipped = false;
		// The call returns false and reports a skip, yet the shader is still counted, as the
		// tallies below show. The path here is relative to the game folder, not a full path.
		EXPECT_FALSE(ConvertZMTtoZMAT(newPath, path, false, false, &skipped));
		EXPECT_TRUE(skipped);
	}
	// Capturing starts after the conversions, so the exact comparison below sees only the lines of
	// the summary.
	importtest::CapturedLog log;
	PrintShaderTallies(true);
	// UnlitGeneric was met first but is printed second, so the order comes from the shader name
	// and not from the order of conversion or the count.
	EXPECT_EQ(log.All(), "Unique Quarn 1 Shaders:\n"
	                     "      1 LightmappedGeneric\n"
	                     "      2 UnlitGeneric\n"
	                     "Found 2 unique shaders\n\n");
	const testsupport::LoggedLine_t* line = log.Find("UnlitGeneric");
	ASSERT_NE(line, nullptr);
	EXPECT_TRUE(importtest::SameColor(line->m_Color, ImportColors::Cyan));
	// Nothing met, nothing printed.
	importtest::CapturedLog quiet;
	ResetMaterialConversionState();
	PrintShaderTallies(false);
	EXPECT_EQ(quiet.All(), "");
}
TEST_F(MaterialStepsTest, MaterialsWhoseOldTexturesChangedAfterAChangelist)
{
	// The local depot's list of files, tab separated, with paths relative to the depot root. The
	// fourth field is the changelist: 50 for wall and 20 for floor.
	m_Tree.Write("old/.depot_local.txt", "file\tgame/materials/wall.ztf\t1\t50\tadd\t0\n"
	                                     "file\tgame/materials/floor.ztf\t1\t20\tadd\t0\n");
	m_Tree.Write("old/game/materials/wall.ztf", "old texture");
	m_Tree.Write("old/game/materials/floor.ztf", "old texture");
	const std::string wall = Material("materials/wall.zmt", R"(LightmappedGeneric { "$basetexture" "wall" })");
	// The nested block names a texture that does not exist and comes before the real one. It must
	// not make the material count as changed.
	const std::string floor =
	    Material("materials/floor.zmt", R"(LightmappedGeneric { "b" { "$detail" "missing" } "$basetexture" "floor" })");
	IP4* client = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	ASSERT_NE(client, nullptr);
	ASSERT_TRUE(client->SetLocalDepotRoot(m_Tree.Path("old").c_str()));
	// The importer reads this global pointer. The checks up to its reset do not end the test when
	// they fail, so the reset is always reached.
	g_pP4 = client;
	EXPECT_TRUE(GetDependentAssetsZmt(wall.c_str(), 30));
	// The comparison is strict: wall changed in 50, which is after 30 but not after 50.
	EXPECT_FALSE(GetDependentAssetsZmt(wall.c_str(), 50));
	EXPECT_FALSE(GetDependentAssetsZmt(floor.c_str(), 30));
	g_pP4 = nullptr;
	client->SetLocalDepotRoot(nullptr);
	// Without revision control nothing is known to have changed.
	EXPECT_FALSE(GetDependentAssetsZmt(wall.c_str(), 30));
}

TEST_F(MaterialStepsTest, PeerModCatchAllRunAddsBaseMaterialsWhoseTexturesTheLeafiestModOverrides)
{
	ResetImportSettings(); // no patterns scanned by earlier tests
	m_Tree.MakeDir("old/leaf");
	// At the head of IMPORT_GAME the leaf folder comes before old/game. These two mounts are not
	// in kPaths, so the test removes them itself.
	m_pFs->AddSearchPath(m_Tree.Path("old/leaf").c_str(), "IMPORT_GAME", PATH_ADD_TO_HEAD);
	m_pFs->AddSearchPath(m_Tree.Path("old/leaf").c_str(), "IMPORT_LEAFIEST_GAME", PATH_ADD_TO_TAIL);
	const std::string overridden = Material("materials/x.zmt", R"(LightmappedGeneric { "$basetexture" "shared/tex" })");
	// This texture exists only in the base folder, so the material must stay off the list.
	Material("materials/y.zmt", R"(LightmappedGeneric { "$basetexture" "base/only" })");
	m_Tree.Write("old/game/materials/base/only.ztf", "old texture");
	m_Tree.Write("old/leaf/materials/shared/tex.ztf", "old texture of the leafiest mod");
	// This material uses the overridden texture too, but it lies in the leaf folder itself and is
	// not added.
	m_Tree.Write("old/leaf/materials/z.zmt", R"(LightmappedGeneric { "$basetexture" "shared/tex" })");

	CUtlVector<CUtlString> list;
	AddDependentMaterialFiles(list);
	EXPECT_EQ(list.Count(), 0); // not a peer mod

	KeyValues* gameInfo = new KeyValues("GameInfo");
	ASSERT_TRUE(gameInfo->LoadFromBuffer("gameinfo", "GameInfo { Quarn1Import { ispeermod 1 } }"));
	SetQuarn2GameInfo(gameInfo);
	AddDependentMaterialFiles(list);
	EXPECT_EQ(list.Count(), 0); // not a catch-all run
	// The catch-all pattern is the last condition; with the peer mod setting already in place, the
	// same call now adds x.zmt.
	AddScannedPattern("*.*");
	AddDependentMaterialFiles(list);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(importtest::Slashed(list[0].Get()), overridden);
	AddDependentMaterialFiles(list); // listed once
	EXPECT_EQ(list.Count(), 1);

	m_pFs->RemoveSearchPath(m_Tree.Path("old/leaf").c_str(), "IMPORT_GAME");
	m_pFs->RemoveSearchPath(m_Tree.Path("old/leaf").c_str(), "IMPORT_LEAFIEST_GAME");
	// Unset before the object is freed, so the importer cannot be left with a pointer to freed
	// memory.
	SetQuarn2GameInfo(nullptr);
	gameInfo->deleteThis();
	ResetImportSettings();
}
} // namespace
