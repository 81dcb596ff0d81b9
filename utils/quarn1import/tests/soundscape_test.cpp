// Soundscape scripts go through the perl script found beside the program (the EXECUTABLE_PATH search path).
#include "blacklist.h"
#include "importdriver.h"
#include "soundscapeconverter.h"
#include "textconvertertestenv.h"

#include <plinth0/commandline.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace
{
// Writes its arguments and the old text, each line marked, to the file it is told to write.
const char* const kRecordingScript = R"(use strict;
my ($old, $new) = @ARGV;
open(my $in, '<', $old) or die "cannot read $old\n";
open(my $out, '>', $new) or die "cannot write $new\n";
print $out "args: " . scalar(@ARGV) . "\n";
while (my $line = <$in>) { print $out "converted: $line"; }
close($out);
)";

class SoundscapeTest : public convtest::ConverterTest
{
protected:
	void SetUp() override
	{
		convtest::ConverterTest::SetUp();
		GetScriptCache().Clear();
		std::filesystem::create_directories(m_Tree.Path("tools/bin"));
		g_pFullFileSystem->AddSearchPath(ScriptFolder().c_str(), "EXECUTABLE_PATH", PATH_ADD_TO_HEAD);
		WriteOld("scripts/soundscapes_town.txt", "\"town.wind\"\n{\n\t\"dsp\"\t\"1\"\n}\n");
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(ScriptFolder().c_str(), "EXECUTABLE_PATH");
		GetScriptCache().Clear();
		convtest::ConverterTest::TearDown();
	}
	std::string ScriptFolder() const { return m_Tree.Path("tools/bin"); }
	void WriteScript(const std::string& text) const { m_Tree.Write("tools/bin/" IMPORT_SOUNDSCAPES_SCRIPT, text); }
};
} // namespace

TEST_F(SoundscapeTest, TheScriptWritesTheNewFileThroughTheDepotAndTheCacheSkipsItNextTime)
{
	WriteScript(kRecordingScript);
	const std::string old = OldPath("scripts/soundscapes_town.txt");
	EXPECT_EQ(Convert(ImportSoundscape, old), IMPORT_RESULT_IMPORTED) << m_Log;
	const std::string target = NewGame() + "/scripts/soundscapes_town.txt";
	EXPECT_EQ(importtest::ReadText(target),
	          "args: 2\nconverted: \"town.wind\"\nconverted: {\nconverted: \t\"dsp\"\t\"1\"\nconverted: }\n");
	// The output names the new file (lower-cased on the way, as every new path is).
	EXPECT_TRUE(std::filesystem::equivalent(std::string(CDisplayPath(m_Out.c_str()).Get()), target)) << m_Out;
	// The old file is as it was.
	EXPECT_EQ(importtest::ReadText(OldGame() + "/scripts/soundscapes_town.txt"),
	          "\"town.wind\"\n{\n\t\"dsp\"\t\"1\"\n}\n");
	EXPECT_TRUE(GetScriptCache().Contains(old.c_str(), false));

	EXPECT_EQ(Convert(ImportSoundscape, old), IMPORT_RESULT_SKIPPED);
	EXPECT_EQ(m_Out, "");
}

// A file name that looks like an option or like perl's open syntax is only ever one argument.
TEST_F(SoundscapeTest, FileNamesReachTheScriptAsTheyAre)
{
	WriteScript(kRecordingScript);
	WriteOld("scripts/-e print 1; |x.txt", "a\n");
	EXPECT_EQ(Convert(ImportSoundscape, OldPath("scripts/-e print 1; |x.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(importtest::ReadText(std::string(CDisplayPath(m_Out.c_str()).Get())), "args: 2\nconverted: a\n");
}

TEST_F(SoundscapeTest, FailuresNameTheFileAndWriteNothing)
{
	const std::string old = OldPath("scripts/soundscapes_town.txt");
	const std::string shownOld = importtest::Slashed(old);
	const struct
	{
		const char* m_pScript; // null: no script at all
		std::string m_Expected;
	} cases[] = {
	    {nullptr, "ImportSoundscape: cannot convert \"" + shownOld +
	                  "\": the perl script importsoundscapes.pl was not "
	                  "found at " +
	                  ScriptFolder() + "/importsoundscapes.pl\n"},
	    {"print STDERR \"no soundscapes here\\n\"; exit 3;", "(exit code 3): no soundscapes here\n"},
	    {"exit 0;", "wrote nothing for \"" + shownOld + "\"\n"},
	    {"this is not perl (", "(exit code 255)"},
	};
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_Expected);
		std::filesystem::remove(ScriptFolder() + "/" IMPORT_SOUNDSCAPES_SCRIPT);
		if (test.m_pScript)
			WriteScript(test.m_pScript);
		EXPECT_EQ(Convert(ImportSoundscape, old), IMPORT_RESULT_FAILED);
		EXPECT_EQ(m_Out, "");
		EXPECT_NE(m_Log.find(test.m_Expected), std::string::npos) << m_Log;
		EXPECT_NE(m_Log.find(shownOld), std::string::npos) << m_Log;
		EXPECT_FALSE(std::filesystem::exists(NewGame() + "/scripts")) << m_Log;
		EXPECT_FALSE(GetScriptCache().Contains(old.c_str(), false));
	}
}

// With -use_soundscape_manifest only the soundscapes the old game's manifest lists are converted; the rest are skipped.
TEST_F(SoundscapeTest, TheManifestSwitchSkipsUnlistedFiles)
{
	WriteScript(kRecordingScript);
	WriteOld("scripts/soundscapes_cave.txt", "\"cave.drip\" {}\n");
	WriteOld("scripts/soundscapes_manifest.txt",
	         "soundscapes_manifest\n{\n\t\"file\"\t\"Scripts\\Soundscapes_Town.txt\"\n}\n");
	const char* argv[] = {"quarn1import", "-use_soundscape_manifest"};
	CommandLine()->CreateCmdLine(2, const_cast<char**>(argv));
	const ImportResult_t town = Convert(ImportSoundscape, OldPath("scripts/soundscapes_town.txt"));
	const ImportResult_t cave = Convert(ImportSoundscape, OldPath("scripts/soundscapes_cave.txt"));
	const char* plain[] = {"quarn1import"};
	CommandLine()->CreateCmdLine(1, const_cast<char**>(plain));
	EXPECT_EQ(town, IMPORT_RESULT_IMPORTED);
	EXPECT_EQ(cave, IMPORT_RESULT_SKIPPED);
	EXPECT_EQ(m_Out, "");
	EXPECT_TRUE(std::filesystem::exists(NewGame() + "/scripts/soundscapes_town.txt"));
	EXPECT_FALSE(std::filesystem::exists(NewGame() + "/scripts/soundscapes_cave.txt"));
	// Without the switch the manifest is not consulted.
	EXPECT_EQ(Convert(ImportSoundscape, OldPath("scripts/soundscapes_cave.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
}

namespace
{
// The manifest switch on for the length of a scope.
struct SoundscapeManifestSwitchOn
{
	SoundscapeManifestSwitchOn()
	{
		const char* argv[] = {"quarn1import", "-use_soundscape_manifest"};
		CommandLine()->CreateCmdLine(2, const_cast<char**>(argv));
	}
	~SoundscapeManifestSwitchOn()
	{
		const char* plain[] = {"quarn1import"};
		CommandLine()->CreateCmdLine(1, const_cast<char**>(plain));
	}
};

std::string SoundscapeManifestText(const std::string& body)
{
	return "soundscapes_manifest\n{\n" + body + "}\n";
}

// Moves a file's modification time a day back, as an old game's files are.
void AgeSoundscapeFile(const std::string& path)
{
	std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(24));
}

size_t CountSoundscapeText(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++count;
	return count;
}

const char* const kUnreadableSoundscapeManifest =
    "ImportSoundscape: cannot read scripts/soundscapes_manifest.txt of the old game; no soundscape is listed\n";
} // namespace

// An entry names the file by its path below the old game: either separator, runs of them, a trailing one and any
// letter case name the same file; anything else (another folder, a part of the name, a longer name, a path from the
// root, an entry inside a block) does not.
TEST_F(SoundscapeTest, TheManifestNamesFilesWithoutCaseOrSeparatorKind)
{
	WriteScript(kRecordingScript);
	const std::string old = OldPath("scripts/soundscapes_town.txt");
	const struct
	{
		const char* m_pBody;
		bool m_bListed;
	} cases[] = {
	    {"\t\"file\"\t\"scripts/soundscapes_town.txt\"\n", true},
	    {"\t\"file\"\t\"Scripts\\\\Soundscapes_Town.TXT\"\n", true},
	    {"\t\"file\"\t\"SCRIPTS//soundscapes_town.txt\"\n", true},
	    {"\t\"file\"\t\"scripts\\\\\\\\soundscapes_town.txt\\\\\"\n", true},
	    {"\t\"file\"\t\"scripts/other.txt\"\n\t\"file\"\t\"scripts/x.txt\"\n\t\"file\"\t\"scripts/"
	     "SOUNDSCAPES_town.txt\"\n",
	     true},
	    {"\t\"any key\"\t\"scripts/soundscapes_town.txt\"\n", true},
	    {"\t\"file\"\t\"soundscapes_town.txt\"\n", false},
	    {"\t\"file\"\t\"scripts/soundscapes_town\"\n", false},
	    {"\t\"file\"\t\"scripts/soundscapes_town.txt.bak\"\n", false},
	    {"\t\"file\"\t\"scripts/soundscapes_townx.txt\"\n", false},
	    {"\t\"file\"\t\"maps/soundscapes_town.txt\"\n", false},
	    {"\t\"file\"\t\"/scripts/soundscapes_town.txt\"\n", false},
	    {"\t\"file\"\t\"scripts\"\n", false},
	    {"\t\"file\"\t\"\"\n", false},
	    {"\t\"block\"\n\t{\n\t\t\"file\"\t\"scripts/soundscapes_town.txt\"\n\t}\n", false},
	    {"", false},
	};
	const SoundscapeManifestSwitchOn on;
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_pBody);
		GetScriptCache().Clear();
		std::filesystem::remove_all(NewGame() + "/scripts");
		WriteOld("scripts/soundscapes_manifest.txt", SoundscapeManifestText(test.m_pBody));
		EXPECT_EQ(Convert(ImportSoundscape, old), test.m_bListed ? IMPORT_RESULT_IMPORTED : IMPORT_RESULT_SKIPPED)
		    << m_Log;
		EXPECT_EQ(std::filesystem::exists(NewGame() + "/scripts/soundscapes_town.txt"), test.m_bListed);
		EXPECT_EQ(m_Log.find("cannot read"), std::string::npos) << m_Log;
	}
}

// A manifest that is missing, or a folder where it should be, lists nothing: every file is skipped, and each check says
// why, also when the manifest has not changed since the one before.
TEST_F(SoundscapeTest, AnUnreadableManifestListsNothingAndSaysSoEachTime)
{
	WriteScript(kRecordingScript);
	WriteOld("scripts/soundscapes_cave.txt", "\"cave.drip\" {}\n");
	const std::string manifest = OldGame() + "/scripts/soundscapes_manifest.txt";
	const SoundscapeManifestSwitchOn on;
	for (const bool folder : {false, true})
	{
		SCOPED_TRACE(folder ? "a folder" : "no file");
		if (folder)
		{
			std::filesystem::create_directories(manifest + "/scripts");
			AgeSoundscapeFile(manifest);
		}
		std::string log;
		for (const char* name : {"scripts/soundscapes_town.txt", "scripts/soundscapes_cave.txt"})
		{
			EXPECT_EQ(Convert(ImportSoundscape, OldPath(name)), IMPORT_RESULT_SKIPPED) << m_Log;
			log += m_Log;
		}
		EXPECT_EQ(CountSoundscapeText(log, kUnreadableSoundscapeManifest), 2u) << log;
		EXPECT_FALSE(std::filesystem::exists(NewGame() + "/scripts")) << log;
	}
}

// The manifest of one check may not be the manifest of the next: a rewritten file (even one of the same length, and
// long after the old one was written), or a manifest of a folder earlier in the old game's search path, is read again.
TEST_F(SoundscapeTest, AChangedManifestIsReadAgain)
{
	WriteScript(kRecordingScript);
	WriteOld("scripts/soundscapes_cave.txt", "\"cave.drip\" {}\n");
	const std::string manifest = OldGame() + "/scripts/soundscapes_manifest.txt";
	const std::string town = OldPath("scripts/soundscapes_town.txt");
	const std::string cave = OldPath("scripts/soundscapes_cave.txt");
	const SoundscapeManifestSwitchOn on;

	WriteOld("scripts/soundscapes_manifest.txt",
	         SoundscapeManifestText("\t\"file\"\t\"scripts\\\\soundscapes_cave.txt\"\n"));
	AgeSoundscapeFile(manifest);
	EXPECT_EQ(Convert(ImportSoundscape, town), IMPORT_RESULT_SKIPPED) << m_Log;
	EXPECT_EQ(Convert(ImportSoundscape, town), IMPORT_RESULT_SKIPPED) << m_Log;

	// The same length, the other file.
	WriteOld("scripts/soundscapes_manifest.txt",
	         SoundscapeManifestText("\t\"file\"\t\"scripts\\\\soundscapes_town.txt\"\n"));
	EXPECT_EQ(Convert(ImportSoundscape, town), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(Convert(ImportSoundscape, cave), IMPORT_RESULT_SKIPPED) << m_Log;
	AgeSoundscapeFile(manifest);
	EXPECT_EQ(Convert(ImportSoundscape, cave), IMPORT_RESULT_SKIPPED) << m_Log;

	// A folder ahead of the old game with a manifest of its own, as old as the first.
	m_Tree.Write("ahead/scripts/soundscapes_manifest.txt",
	             SoundscapeManifestText("\t\"file\"\t\"scripts\\\\soundscapes_cave.txt\"\n"));
	std::filesystem::last_write_time(m_Tree.Path("ahead/scripts/soundscapes_manifest.txt"),
	                                 std::filesystem::last_write_time(manifest));
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("ahead").c_str(), "IMPORT_GAME", PATH_ADD_TO_HEAD);
	const ImportResult_t caveAhead = Convert(ImportSoundscape, cave);
	const std::string aheadLog = m_Log;
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("ahead").c_str(), "IMPORT_GAME");
	EXPECT_EQ(caveAhead, IMPORT_RESULT_IMPORTED) << aheadLog;
	EXPECT_TRUE(std::filesystem::exists(NewGame() + "/scripts/soundscapes_cave.txt"));
}

namespace
{
ImportFunc_t SoundscapeOnlyLookup(const char*)
{
	return ImportSoundscape;
}
} // namespace

// Two imports in one program: the second reads the manifest as the old game holds it by then.
TEST_F(SoundscapeTest, ASecondImportRunSeesTheChangedManifest)
{
	WriteScript(kRecordingScript);
	m_Tree.Write("new/game/newmod/quarn1import_blacklist.txt", "blacklist { }");
	const std::string manifest = OldGame() + "/scripts/soundscapes_manifest.txt";
	WriteOld("scripts/soundscapes_manifest.txt",
	         SoundscapeManifestText("\t\"file\"\t\"scripts\\\\soundscapes_cave.txt\"\n"));
	AgeSoundscapeFile(manifest);
	SetImportFunctionLookup(SoundscapeOnlyLookup);
	// The lookup and the blacklist the run loads are process-wide: neither may outlive this test.
	struct LookupRelease_t
	{
		~LookupRelease_t()
		{
			SetImportFunctionLookup(nullptr);
			FreeBlackList();
		}
	} release;
	const SoundscapeManifestSwitchOn on;
	const auto run = [&]
	{
		CUtlVector<CUtlString> fileArgs;
		fileArgs.AddToTail(CUtlString(OldPath("scripts/soundscapes_town.txt").c_str()));
		ImportOptions_t options;
		importtest::CapturedLog log;
		const int result = ImportFiles(fileArgs, &options, nullptr);
		m_Log = log.All();
		return result;
	};

	EXPECT_EQ(run(), 0) << m_Log;
	EXPECT_EQ(GetLastImportCounts().m_nImported, 0) << m_Log;
	EXPECT_EQ(GetLastSkippedFiles().Count(), 1) << m_Log;

	WriteOld("scripts/soundscapes_manifest.txt",
	         SoundscapeManifestText("\t\"file\"\t\"scripts\\\\soundscapes_town.txt\"\n"));
	EXPECT_EQ(run(), 0) << m_Log;
	EXPECT_EQ(GetLastImportCounts().m_nImported, 1) << m_Log;
	EXPECT_EQ(GetLastSkippedFiles().Count(), 0) << m_Log;
	EXPECT_TRUE(std::filesystem::exists(NewGame() + "/scripts/soundscapes_town.txt"));
}
