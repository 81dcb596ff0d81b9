// The particle import path record: every folder the conversion steps read, filled for one old file.
#include "pcftestenv.h"

#include <cctype>

namespace
{
// Takes its argument by value, so the caller's string keeps its letters and the result is a
// changed copy.
std::string LowerText(std::string text)
{
	// The cast matters because tolower is undefined for negative values other than EOF, and a
	// plain char can be negative for a non-ASCII byte of the scratch folder's path.
	for (char& c : text)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

// One expected path with the label printed when it differs. The label is needed because the
// comparison runs by index, and a failure would otherwise not tell which field was wrong.
struct PathField_t
{
	const char* m_pszName;
	std::string m_Expected;
};
} // namespace

using ParticleConversionContext = PcfTest;

TEST_F(ParticleConversionContext, RecordNamesTheFoldersAroundTheOldFile)
{
	MakeFile("game/mod/particles/weapons/explosion.pcf", "");
	// Emptied just before the call, so that the check for no warnings at the end covers
	// SetupPCFImportPaths alone.
	ClearParticleImportWarnings();
	ParticleImportPaths_t paths;
	SetupPCFImportPaths(paths, P("game/mod/particles/weapons/explosion.pcf").c_str(), P("export/content/mod").c_str());

	// Below "game" the folders are taken from the lower-cased old path; the export root keeps its letters.
	const std::string game = LowerText(P("game"));
	// This root ends in a slash while the game and mod folders do not, so the rows below append
	// "mod" here but "/mod" to the game folder.
	const std::string content = LowerText(m_Root) + "/content/";
	const std::string exportRoot = P("export/content/mod");
	const PathField_t fields[] = {
	    {"old file path", P("game/mod/particles/weapons/explosion.pcf")},
	    {"relative name", "particles/weapons/explosion"},
	    {"output folder", exportRoot + "/particles/weapons/explosion"},
	    {"lower-case path", game},
	    {"game folder", game},
	    {"mod folder", game + "/mod"},
	    {"content root", content},
	    {"content mod folder", content + "mod"},
	    {"mod materials folder", game + "/mod/materials/"},
	    {"content material sources folder", content + "mod/materialsrc/"},
	    {"export root", exportRoot},
	    {"export materials folder", exportRoot + "/materials/"},
	    {"export particles folder", exportRoot + "/particles/"},
	    {"remap context", "particles/weapons/explosion/"},
	};
	// Must stay in the order of the rows above, since the two arrays are paired by index. The
	// static_assert catches a missing entry but not two swapped ones.
	const char* const actual[] = {paths.m_szOldFilePath,
	                              paths.m_szRelativeName,
	                              paths.m_szOutputFolder,
	                              paths.m_szLowerCasePath,
	                              paths.m_szGameFolder,
	                              paths.m_szModFolder,
	                              paths.m_szContentRoot,
	                              paths.m_szContentModFolder,
	                              paths.m_szModMaterialsFolder,
	                              paths.m_szContentMaterialSourcesFolder,
	                              paths.m_szExportRoot,
	                              paths.m_szExportMaterialsFolder,
	                              paths.m_szExportParticlesFolder,
	                              paths.m_szRemapContext};
	static_assert(std::size(fields) == std::size(actual));
	for (size_t i = 0; i < std::size(fields); ++i)
		EXPECT_EQ(actual[i], fields[i].m_Expected) << fields[i].m_pszName;
	EXPECT_TRUE(GetParticleImportWarnings().empty());
}

TEST_F(ParticleConversionContext, OldPathWithoutGameFolderWarnsOnceAndStillFillsTheRecord)
{
	// The expected relative name, "particles/smoke", is the part of the old path below this search
	// folder, without its extension.
	AddPath("old/mod", "IMPORT_GAME");
	MakeFile("old/mod/particles/smoke.pcf", "");
	ClearParticleImportWarnings();
	ParticleImportPaths_t paths;
	SetupPCFImportPaths(paths, P("old/mod/particles/smoke.pcf").c_str(), P("export/content/mod").c_str());
	// The message is checked in two halves because the path between them depends on the scratch
	// folder. A count of 1 for each also rules out a repeated warning.
	EXPECT_EQ(CountWarnings("WARNING: Failed to find game + root folder for path '"), 1);
	EXPECT_EQ(CountWarnings("' - material import won't work.\n"), 1);
	EXPECT_STREQ(paths.m_szRelativeName, "particles/smoke");
	EXPECT_EQ(paths.m_szOutputFolder, P("export/content/mod") + "/particles/smoke");
	EXPECT_STREQ(paths.m_szRemapContext, "particles/smoke/");
	// No game folder and no mod name: the walk ends with nothing left of the path.
	EXPECT_STREQ(paths.m_szLowerCasePath, "");
	EXPECT_STREQ(paths.m_szGameFolder, "");
	EXPECT_STREQ(paths.m_szModFolder, "");
}
