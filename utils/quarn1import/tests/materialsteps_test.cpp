// The importer's material steps: the material converters' results, automatic blacklisting of materials without a
// new shader, and the shader tallies of the summary.
#include "blacklist.h"
#include "importerlogging.h"
#include "importtestenv.h"
#include "materialconverters.h"
#include "materialsteps.h"

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>

#include <initializer_list>

namespace
{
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
		for (const auto& [folder, id] : kPaths)
			m_pFs->RemoveSearchPath(m_Tree.Path(folder).c_str(), id);
		ResetMaterialConversionState();
		GetMaterialCache().Clear();
		SetQuarn2ModName("");
		Switches({});
	}
	static void Switches(std::initializer_list<const char*> switches)
	{
		std::vector<const char*> args = {"quarn1import"};
		args.insert(args.end(), switches.begin(), switches.end());
		CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
	}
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
	EXPECT_STREQ(out, "materials\\plain.zmat");
	EXPECT_TRUE(std::filesystem::exists(m_Tree.Path("new/content/materials/plain.zmat")));
	// Converted already: skipped, nothing in the buffer.
	EXPECT_EQ(ImportZMTToZMat(path.c_str(), out, sizeof(out)), IMPORT_RESULT_SKIPPED);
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
	const auto list = [&]
	{
		CUtlVector<CUtlString> files;
		for (const std::string& path : {sprite, unknown, model, kept})
			files.AddToTail(CUtlString(path.c_str()));
		return files;
	};

	CUtlVector<CUtlString> untouched = list();
	EXPECT_EQ(AutoBlackListMaterials(untouched), 0);
	EXPECT_EQ(untouched.Count(), 4);

	Switches({QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH});
	CUtlVector<CUtlString> files = list();
	importtest::CapturedLog log;
	EXPECT_EQ(AutoBlackListMaterials(files), 3);
	ASSERT_EQ(files.Count(), 1);
	EXPECT_STREQ(files[0].Get(), kept.c_str());
	EXPECT_TRUE(log.Contains("Removing autoblacklisted file from import " + sprite +
	                         ". Spritecard materials are autoblacklisted.\n"))
	    << log.All();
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
		EXPECT_FALSE(ConvertZMTtoZMAT(newPath, path, false, false, &skipped));
		EXPECT_TRUE(skipped);
	}
	importtest::CapturedLog log;
	PrintShaderTallies(true);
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
} // namespace
