// Soundscape scripts go through the perl script found beside the program (the EXECUTABLE_PATH search path).
#include "soundscapeconverter.h"
#include "textconvertertestenv.h"

#include <plinth0/commandline.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>

#include <gtest/gtest.h>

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
