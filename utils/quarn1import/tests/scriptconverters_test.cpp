#include "scriptconverters_testenv.h"

#include "blacklist.h"
#include "perledits.h"
#include "scriptconverters.h"
#include "scriptreferences.h"
#include "textfileimportmap.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using scriptconvtest::Conversion_t;
using scriptconvtest::Fixture;
using scriptconvtest::ScriptConverterTest;

namespace
{
std::string Mapped(const char* text, int kinds = scriptconv::REFERENCE_ALL)
{
	CBufferString out("<untouched>");
	scriptconv::MapAssetReference(text, {kinds, false}, out);
	return out.Get();
}

std::string Rewritten(const std::string& text, bool escapes, int* changed = nullptr)
{
	std::string out;
	const int count = scriptconv::RewriteKeyValuesReferences(text.data(), int(text.size()),
	                                                         {scriptconv::REFERENCE_ALL, escapes}, out);
	if (changed)
		*changed = count;
	return out;
}
} // namespace

// ---- References ----

TEST(ScriptReferences, OldMaterialAndModelNamesMapToTheNewFiles)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
	    {"models/weapons/v_hammer.mdl", "models/weapons/v_hammer.zmdl"},
	    {"Models\\Props\\Crate.MDL", "models/props/crate.zmdl"},
	    // Named by the path mapping: what the new file is called, not just a new extension.
	    {"models/My Crate (old).mdl", "models/my_crate__old_.zmdl"},
	    {"models//props/a+b.mdl", "models/props/a_b.zmdl"},
	    // Material names are relative to the materials folder.
	    {"hud/icon.zmt", "materials/hud/icon.zmat"},
	    {"materials/hud/icon.zmt", "materials/hud/icon.zmat"},
	    {"Materials\\HUD\\Icon.ZMT", "materials/hud/icon.zmat"},
	    // Not references to old material or model files.
	    {"weapons/hammer_swing.wav", "<untouched>"},
	    {"models/a.mdl_c", "<untouched>"},
	    {"models/a.zmdl", "<untouched>"},
	    {"hud/a.zmtx", "<untouched>"},
	    {".zmt", "<untouched>"},
	    {"models/old.mdl/", "<untouched>"},
	    {"econ/items/town_hammer", "<untouched>"},
	    {"", "<untouched>"},
	};
	for (const Case_t& test : cases)
		EXPECT_EQ(Mapped(test.m_pText), test.m_pExpected) << test.m_pText;

	EXPECT_EQ(Mapped("models/a.mdl", scriptconv::REFERENCE_MATERIALS), "<untouched>");
	EXPECT_EQ(Mapped("hud/a.zmt", scriptconv::REFERENCE_MODELS), "<untouched>");
}

TEST(ScriptReferences, TextRewriteTouchesReferenceTokensOnly)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pExpected;
		int m_nChanged;
	};
	const Case_t cases[] = {
	    // Comments, layout and other values are kept byte for byte.
	    {"// was \"a.mdl\"\n\"k\"\t\t\"A.mdl\" // trailing a.mdl\r\n",
	     "// was \"a.mdl\"\n\"k\"\t\t\"a.zmdl\" // trailing a.mdl\r\n", 1},
	    // Bare tokens and keys that name old files are references too.
	    {"model models/Guard.mdl\n", "model models/guard.zmdl\n", 1},
	    {"\"models/a.mdl\" \"1\"", "\"models/a.zmdl\" \"1\"", 1},
	    {"b{\"m\" \"hud/x.zmt\"}", "b{\"m\" \"materials/hud/x.zmat\"}", 1},
	    {"\"k\" \"weapons/swing.wav\" [$WIN32]", "\"k\" \"weapons/swing.wav\" [$WIN32]", 0},
	    // Without escape sequences a backslash is a plain character and a quote always ends the text.
	    {"\"m\" \"models\\new\\a.mdl\"", "\"m\" \"models/new/a.zmdl\"", 1},
	    // An unterminated quote at the end is copied as it is, reference rewritten.
	    {"\"m\" \"models/a.mdl", "\"m\" \"models/a.zmdl", 1},
	};
	for (const Case_t& test : cases)
	{
		int changed = -1;
		EXPECT_EQ(Rewritten(test.m_pText, false, &changed), test.m_pExpected) << test.m_pText;
		EXPECT_EQ(changed, test.m_nChanged) << test.m_pText;
	}
}

TEST(ScriptReferences, EscapeSequencesDecideWhereQuotedTextEndsAndWhatItSays)
{
	// An escaped quote does not end the text: the note is one token and not a reference.
	EXPECT_EQ(Rewritten(R"("note" "say \"a.mdl\"" "m" "models\\props\\a.mdl")", true),
	          R"("note" "say \"a.mdl\"" "m" "models/props/a.zmdl")");
	// Decoded, "\n" in a path is a line break, which the path mapping turns into "_".
	EXPECT_EQ(Rewritten(R"("m" "models\new.mdl")", true), R"("m" "models_ew.zmdl")");
	// The same bytes without escape processing.
	EXPECT_EQ(Rewritten(R"("m" "models\new.mdl")", false), R"("m" "models/new.zmdl")");
}

// ---- Converters against their hand-checked outputs ----

namespace
{
struct FixtureCase_t
{
	const char* m_pConverter;
	ImportFunc_t m_pFunction;
	const char* m_pSample;   // below the old game tree
	bool m_bContentTree;     // the new file goes to the export content tree (else the game tree)
	const char* m_pNewFile;  // below that tree
	const char* m_pExpected; // below tests/fixtures/
	CImportedFileCache& (*m_pCache)();
};

const FixtureCase_t kFixtureCases[] = {
    {"ImportWeaponScript", ImportWeaponScript, "scripts/weapon_hammer.txt", false, "scripts/weapon_hammer.txt",
     "ImportWeaponScript/expected.txt", GetScriptCache},
    {"ImportUpdateMaterialPathAndExtension", ImportUpdateMaterialPathAndExtension, "scripts/hud_textures.txt", false,
     "scripts/hud_textures.txt", "ImportUpdateMaterialPathAndExtension/expected.txt", GetScriptCache},
    {"ImportUpdateResourceRefs", ImportUpdateResourceRefs, "scripts/talker/guard.txt", false,
     "scripts/talker/guard.txt", "ImportUpdateResourceRefs/expected.txt", GetScriptCache},
    {"ImportUpdateResourceRefs_ProcessKVEscapeSeqs", ImportUpdateResourceRefs_ProcessKVEscapeSeqs,
     "scripts/propdata.txt", false, "scripts/propdata.txt", "ImportUpdateResourceRefs_ProcessKVEscapeSeqs/expected.txt",
     GetScriptCache},
    {"ImportUpdateZguiResourceRefs", ImportUpdateZguiResourceRefs, "resource/ui/hud.res", false, "resource/ui/hud.res",
     "ImportUpdateZguiResourceRefs/expected.res", GetScriptCache},
    {"ImportItemDefinition", ImportItemDefinition, "scripts/items/items_game.txt", false,
     "scripts/items/items_game.txt", "ImportItemDefinition/expected.txt", GetScriptCache},
    {"ImportGameSound", ImportGameSound, "scripts/game_sounds_weapons.txt", true,
     "scripts/game_sounds_weapons.zsndevts", "ImportGameSound/expected.zsndevts", GetGameSoundCache},
    {"ImportSurfaceProperties", ImportSurfaceProperties, "scripts/surfaceproperties.txt", true,
     "scripts/surfaceproperties.zsurfprop", "ImportSurfaceProperties/expected.zsurfprop", GetScriptCache},
    {"ImportLumiraCss", ImportLumiraCss, "lumira/styles/hud.css", true, "lumira/styles/hud.css",
     "ImportLumiraCss/expected.css", GetScriptCache},
    {"ImportLumiraXml", ImportLumiraXml, "lumira/layout/hud.xml", true, "lumira/layout/hud.xml",
     "ImportLumiraXml/expected.xml", GetScriptCache},
    {"ImportJS", ImportJS, "lumira/scripts/hud.js", true, "lumira/scripts/hud.js", "ImportJS/expected.js",
     GetScriptCache},
};
} // namespace

TEST_F(ScriptConverterTest, EachConverterTurnsItsSampleIntoTheExpectedFile)
{
	for (const FixtureCase_t& test : kFixtureCases)
	{
		SCOPED_TRACE(test.m_pConverter);
		CopySample(test.m_pSample);
		const std::string original = scriptconvtest::Sample(test.m_pSample);
		const std::string newFile = test.m_bContentTree ? NewContent(test.m_pNewFile) : NewGame(test.m_pNewFile);

		const Conversion_t conversion = Convert(test.m_pFunction, OldPath(test.m_pSample));
		ASSERT_EQ(conversion.m_nResult, IMPORT_RESULT_IMPORTED) << conversion.m_Log;
		EXPECT_EQ(conversion.m_Output, newFile);
		EXPECT_EQ(importtest::ReadText(newFile), Fixture(test.m_pExpected));
		// The old file is never touched, and no perl backup is left beside the new one.
		EXPECT_EQ(importtest::ReadText(OldPath(test.m_pSample)), original);
		EXPECT_FALSE(std::filesystem::exists(newFile + ".bak"));
		EXPECT_TRUE(test.m_pCache().Contains(OldPath(test.m_pSample).c_str(), false));

		// Recorded in its cache, so a second run skips it and names no output.
		const Conversion_t again = Convert(test.m_pFunction, OldPath(test.m_pSample));
		EXPECT_EQ(again.m_nResult, IMPORT_RESULT_SKIPPED);
		EXPECT_EQ(again.m_Output, "");
	}
}

TEST_F(ScriptConverterTest, TheSampleImportMapSendsEachSampleToItsConverter)
{
	CTextFileImportMap map;
	ASSERT_TRUE(map.LoadFromText(
	    "quarn1import_txtmap.txt",
	    importtest::ReadText(std::string(QUARN_SAMPLES_DIR) + "/game/quarn2mod/quarn1import_txtmap.txt").c_str()));
	DispatchContext_t context;
	context.m_pNewModName = "quarn2mod";
	context.m_pOldModName = "quarn1mod";
	const std::string root = "C:\\quarn1\\game\\quarn1mod\\";
	for (const FixtureCase_t& test : kFixtureCases)
	{
		std::string path = root + test.m_pSample;
		std::replace(path.begin(), path.end(), '/', '\\');
		EXPECT_EQ(map.GetImportFunction(path.c_str(), context), test.m_pFunction) << path;
	}
	EXPECT_EQ(map.GetImportFunction((root + "scripts\\game_sounds_manifest.txt").c_str(), context),
	          ImportGameSoundManifest);
	// Each of these rows of the converter table now names its converter.
	for (const FixtureCase_t& test : kFixtureCases)
		EXPECT_EQ(g_ImportFuncs[FindImportFuncRow(test.m_pConverter)].m_pFunction, test.m_pFunction);
	EXPECT_EQ(g_ImportFuncs[FindImportFuncRow("ImportGameSoundManifest")].m_pFunction, ImportGameSoundManifest);
}

// ---- Failures name the file ----

namespace
{
struct NamedConverter_t
{
	const char* m_pName;
	ImportFunc_t m_pFunction;
};
const NamedConverter_t kConverters[] = {
    {"ImportWeaponScript", ImportWeaponScript},
    {"ImportUpdateMaterialPathAndExtension", ImportUpdateMaterialPathAndExtension},
    {"ImportUpdateResourceRefs", ImportUpdateResourceRefs},
    {"ImportUpdateResourceRefs_ProcessKVEscapeSeqs", ImportUpdateResourceRefs_ProcessKVEscapeSeqs},
    {"ImportUpdateZguiResourceRefs", ImportUpdateZguiResourceRefs},
    {"ImportItemDefinition", ImportItemDefinition},
    {"ImportGameSound", ImportGameSound},
    {"ImportSurfaceProperties", ImportSurfaceProperties},
    {"ImportGameSoundManifest", ImportGameSoundManifest},
    {"ImportLumiraCss", ImportLumiraCss},
    {"ImportLumiraXml", ImportLumiraXml},
    {"ImportJS", ImportJS},
};
} // namespace

TEST_F(ScriptConverterTest, AMissingFileOrOneOutsideTheOldGameFailsWithItsName)
{
	m_Tree.Write("elsewhere/scripts/a.txt", "a { b c }");
	for (const NamedConverter_t& converter : kConverters)
	{
		SCOPED_TRACE(converter.m_pName);
		const std::string missing = OldPath("scripts/missing.txt");
		Conversion_t conversion = Convert(converter.m_pFunction, missing);
		EXPECT_EQ(conversion.m_nResult, IMPORT_RESULT_FAILED);
		EXPECT_EQ(conversion.m_Output, "");
		EXPECT_NE(conversion.m_Log.find(converter.m_pName), std::string::npos) << conversion.m_Log;
		EXPECT_NE(conversion.m_Log.find(missing), std::string::npos) << conversion.m_Log;

		const std::string outside = m_Tree.Path("elsewhere/scripts/a.txt");
		conversion = Convert(converter.m_pFunction, outside);
		EXPECT_EQ(conversion.m_nResult, IMPORT_RESULT_FAILED);
		EXPECT_NE(conversion.m_Log.find(outside), std::string::npos) << conversion.m_Log;
		EXPECT_NE(conversion.m_Log.find("IMPORT_GAME"), std::string::npos) << conversion.m_Log;
	}
	EXPECT_TRUE(std::filesystem::is_empty(NewGame("")));
	EXPECT_TRUE(std::filesystem::is_empty(NewContent("")));
	EXPECT_EQ(GetScriptCache().Count(), 0);
	EXPECT_EQ(GetGameSoundCache().Count(), 0);
}

// The driver keeps the output path a converter hands back: a new path too long for the buffer fails the file, named,
// before anything is written, instead of being imported under a path cut to fit.
TEST_F(ScriptConverterTest, ANewPathLongerThanTheOutputBufferFailsBeforeWriting)
{
	const std::string folder(60, 'f');
	const std::string relative = "scripts/" + folder + "/" + folder + "/" + folder + "/" + folder + "/a.txt";
	WriteOld(relative, "\"entry\" { \"model\" \"models/a.mdl\" }\n");
	for (const NamedConverter_t& converter : kConverters)
	{
		SCOPED_TRACE(converter.m_pName);
		const Conversion_t conversion = Convert(converter.m_pFunction, OldPath(relative));
		EXPECT_EQ(conversion.m_nResult, IMPORT_RESULT_FAILED);
		EXPECT_EQ(conversion.m_Output, "");
		EXPECT_NE(conversion.m_Log.find("is longer than 259 characters"), std::string::npos) << conversion.m_Log;
		EXPECT_NE(conversion.m_Log.find(converter.m_pName), std::string::npos) << conversion.m_Log;
		EXPECT_NE(conversion.m_Log.find(OldPath(relative)), std::string::npos) << conversion.m_Log;
	}
	EXPECT_TRUE(std::filesystem::is_empty(NewGame("")));
	EXPECT_TRUE(std::filesystem::is_empty(NewContent("")));
	EXPECT_EQ(GetScriptCache().Count(), 0);
	EXPECT_EQ(GetGameSoundCache().Count(), 0);
}

TEST_F(ScriptConverterTest, BrokenKeyValuesTextFailsWhereATreeIsNeeded)
{
	// The records and the manifest are rebuilt from the tree; the reference rewrites carry any text over.
	const std::string broken = "\"entry\"\n{\n\t\"model\" \"models/a.mdl\"\n";
	for (const NamedConverter_t& converter : kConverters)
	{
		if (converter.m_pFunction != ImportGameSound && converter.m_pFunction != ImportSurfaceProperties &&
		    converter.m_pFunction != ImportGameSoundManifest)
			continue;
		SCOPED_TRACE(converter.m_pName);
		WriteOld("scripts/broken.txt", broken);
		const Conversion_t conversion = Convert(converter.m_pFunction, OldPath("scripts/broken.txt"));
		EXPECT_EQ(conversion.m_nResult, IMPORT_RESULT_FAILED);
		EXPECT_NE(conversion.m_Log.find(converter.m_pName), std::string::npos) << conversion.m_Log;
		EXPECT_NE(conversion.m_Log.find(OldPath("scripts/broken.txt")), std::string::npos) << conversion.m_Log;
		EXPECT_FALSE(std::filesystem::exists(NewGame("scripts/broken.txt")));
		EXPECT_FALSE(std::filesystem::exists(NewContent("scripts")));
	}
	const Conversion_t carried = Convert(ImportUpdateResourceRefs, OldPath("scripts/broken.txt"));
	ASSERT_EQ(carried.m_nResult, IMPORT_RESULT_IMPORTED) << carried.m_Log;
	EXPECT_EQ(importtest::ReadText(carried.m_Output), "\"entry\"\n{\n\t\"model\" \"models/a.zmdl\"\n");
}

// ---- KeyValues3 records ----

// The reader skips a byte-order mark at the start of a file and takes zero bytes for blanks: a script saved with a
// mark or padded with zeros converts to the record its plain text gives; a zero byte inside the text, which would cut
// it short, fails by name.
TEST_F(ScriptConverterTest, ARecordScriptWithAByteOrderMarkOrZeroPaddingReadsAsItsPlainText)
{
	const std::string plain = "\"Town.Bell\" { \"volume\" \"1\" \"wave\" \"town/bell.wav\" }\n"
	                          "\"Town.Wind\" { \"pitch\" \"PITCH_NORM\" }\n";
	struct Case_t
	{
		const char* m_pName;
		std::string m_Text;
		int m_nFailingLine; // 0: converts as the plain text does
	};
	const Case_t cases[] = {
	    {"byte-order mark", "\xEF\xBB\xBF" + plain, 0},
	    {"zero padding", plain + std::string(5, '\0'), 0},
	    {"mark and padding", "\xEF\xBB\xBF" + plain + std::string(1, '\0'), 0},
	    {"zero inside", "\"Town.Bell\" { \"volume\" \"1\" }\n" + std::string(1, '\0') + "\"Town.Wind\" { }\n", 2},
	};
	for (const NamedConverter_t& converter : kConverters)
	{
		if (converter.m_pFunction != ImportGameSound && converter.m_pFunction != ImportSurfaceProperties)
			continue;
		SCOPED_TRACE(converter.m_pName);
		ClearCaches();
		WriteOld("scripts/plain.txt", plain);
		const Conversion_t reference = Convert(converter.m_pFunction, OldPath("scripts/plain.txt"));
		ASSERT_EQ(reference.m_nResult, IMPORT_RESULT_IMPORTED) << reference.m_Log;
		const std::string expected = importtest::ReadText(reference.m_Output);
		for (const Case_t& test : cases)
		{
			SCOPED_TRACE(test.m_pName);
			ClearCaches();
			std::filesystem::remove_all(NewContent("scripts/odd"));
			WriteOld("scripts/odd/p.txt", test.m_Text);
			const Conversion_t conversion = Convert(converter.m_pFunction, OldPath("scripts/odd/p.txt"));
			if (test.m_nFailingLine == 0)
			{
				ASSERT_EQ(conversion.m_nResult, IMPORT_RESULT_IMPORTED) << conversion.m_Log;
				EXPECT_EQ(importtest::ReadText(conversion.m_Output), expected);
				continue;
			}
			EXPECT_EQ(conversion.m_nResult, IMPORT_RESULT_FAILED);
			EXPECT_EQ(conversion.m_Output, "");
			const std::string message = std::string("\t") + converter.m_pName + ": \"" + OldPath("scripts/odd/p.txt") +
			                            "\" holds a zero byte in its text (line " +
			                            std::to_string(test.m_nFailingLine) + ")\n";
			EXPECT_NE(conversion.m_Log.find(message), std::string::npos) << conversion.m_Log;
			EXPECT_FALSE(std::filesystem::exists(NewContent("scripts/odd")));
		}
	}
}

TEST_F(ScriptConverterTest, EveryTopLevelEntryBecomesItsOwnMember)
{
	WriteOld("scripts/game_sounds_town.txt", "\"Town.Bell\" { \"volume\" \"1\" \"wave\" \"town/bell.wav\" }\n"
	                                         "\"Town.Wind\" { \"volume\" \"0.5\" \"pitch\" \"PITCH_NORM\" }\n"
	                                         "\"Town.Bell\" { \"volume\" \"0.25\" }\n");
	const Conversion_t conversion = Convert(ImportGameSound, OldPath("scripts/game_sounds_town.txt"));
	ASSERT_EQ(conversion.m_nResult, IMPORT_RESULT_IMPORTED) << conversion.m_Log;
	EXPECT_EQ(conversion.m_Output, NewContent("scripts/game_sounds_town.zsndevts"));

	const std::string text = importtest::ReadText(conversion.m_Output);
	KeyValues3 loaded;
	CUtlString error;
	ASSERT_TRUE(LoadKV3(&loaded, &error, text.data(), int(text.size()))) << error.Get();
	// The first entry is not folded into the root; a repeated entry keeps both definitions in file order.
	ASSERT_EQ(loaded.GetMemberCount(), 2);
	EXPECT_STREQ(loaded.GetMemberNameText(0), "Town.Bell");
	EXPECT_STREQ(loaded.GetMemberNameText(1), "Town.Wind");
	KeyValues3* bell = loaded.FindMemberNoHint("Town.Bell");
	ASSERT_NE(bell, nullptr);
	ASSERT_TRUE(bell->IsArray());
	KeyValues3* wind = loaded.FindMemberNoHint("Town.Wind");
	ASSERT_NE(wind, nullptr);
	EXPECT_EQ(wind->FindMemberNoHint("volume")->GetType(), KV3_TYPE_DOUBLE);
	EXPECT_STREQ(wind->FindMemberNoHint("pitch")->GetString(), "PITCH_NORM");
}

TEST_F(ScriptConverterTest, TheManifestLeavesOutTheFilesTheBlacklistRefuses)
{
	WriteOld("scripts/game_sounds_manifest.txt", Fixture("ImportGameSoundManifest/input.txt"));
	// The blacklist names folders with backslashes; it is asked about the listed file's full path in the old game tree
	// when the file is there.
	WriteOld("scripts/game_sounds_unused.txt", "\"Unused.Sound\" { \"wave\" \"x.wav\" }\n");
	KeyValues* blacklist = new KeyValues("blacklist");
	ASSERT_TRUE(blacklist->LoadFromBuffer(
	    "blacklist",
	    R"(blacklist { assetType txt txt "quarn1mod\scripts\game_sounds_unused" exception "unused_keep" })"));
	SetCurrentBlackList(blacklist);
	const Conversion_t conversion = Convert(ImportGameSoundManifest, OldPath("scripts/game_sounds_manifest.txt"));
	FreeBlackList();
	ASSERT_EQ(conversion.m_nResult, IMPORT_RESULT_IMPORTED) << conversion.m_Log;
	EXPECT_EQ(conversion.m_Output, NewGame("scripts/game_sounds_manifest.txt"));
	EXPECT_EQ(importtest::ReadText(conversion.m_Output), Fixture("ImportGameSoundManifest/expected.txt"));
	EXPECT_NE(conversion.m_Log.find("scripts/game_sounds_unused.txt"), std::string::npos) << conversion.m_Log;
	EXPECT_TRUE(GetGameSoundCache().Contains(OldPath("scripts/game_sounds_manifest.txt").c_str(), false));

	// Without a blacklist every entry stays.
	GetGameSoundCache().Clear();
	const Conversion_t unfiltered = Convert(ImportGameSoundManifest, OldPath("scripts/game_sounds_manifest.txt"));
	ASSERT_EQ(unfiltered.m_nResult, IMPORT_RESULT_IMPORTED) << unfiltered.m_Log;
	EXPECT_NE(importtest::ReadText(unfiltered.m_Output).find("game_sounds_unused.txt"), std::string::npos);
}

// ---- Depot ----

TEST_F(ScriptConverterTest, NewFilesAreOpenedForAddInTheDepot)
{
	IP4* client = UseLocalDepot();
	ASSERT_NE(client, nullptr);
	CopySample("scripts/weapon_hammer.txt");
	CopySample("lumira/styles/hud.css");
	CopySample("scripts/surfaceproperties.txt");

	const Conversion_t script = Convert(ImportWeaponScript, OldPath("scripts/weapon_hammer.txt"));
	const Conversion_t style = Convert(ImportLumiraCss, OldPath("lumira/styles/hud.css"));
	const Conversion_t record = Convert(ImportSurfaceProperties, OldPath("scripts/surfaceproperties.txt"));
	for (const Conversion_t* conversion : {&script, &style, &record})
	{
		ASSERT_EQ(conversion->m_nResult, IMPORT_RESULT_IMPORTED) << conversion->m_Log;
		EXPECT_EQ(client->GetOpenedAction(conversion->m_Output.c_str()), P4_ACTION_ADD) << conversion->m_Output;
	}
	// The copy opened in the depot is the edited one.
	EXPECT_EQ(importtest::ReadText(style.m_Output), Fixture("ImportLumiraCss/expected.css"));
}
