// The material conversion driver: what is written, cached, skipped and failed, the shader choice per game, patch,
// subrect and morph materials, and the run-wide tallies.
#include "materialtestenv.h"

#include "../materialpopulate.h"

#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/morphlist.h>

#include <filesystem>
#include <sys/stat.h>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// Helpers for tests that run one material through ConvertZMTtoZMAT and then look at the file it
// wrote. Old files are placed first, then Convert runs, then Written or ReadNewContent reads the
// new content tree.
class MaterialConversionTest : public MaterialTest
{
protected:
	// Result and skipped flag are kept apart because the tests see all four combinations:
	// converted, skipped as a success, skipped as a failure, and failed outright.
	struct Outcome_t
	{
		bool m_bResult = false;
		bool m_bSkipped = false;
		std::string m_NewPath;
	};

	// Paths go in relative to the old game tree with their extension. ui and morph are passed
	// straight on as the conversion's two request flags.
	Outcome_t Convert(const char* oldPath, bool ui = false, bool morph = false)
	{
		Outcome_t outcome;
		CUtlString newPath;
		// Called outside any expectation, so that tests of failing materials can judge the result
		// themselves.
		outcome.m_bResult = ConvertZMTtoZMAT(newPath, oldPath, ui, morph, &outcome.m_bSkipped);
		outcome.m_NewPath = newPath.Get();
		return outcome;
	}

	// The written material, parsed; null when nothing was written.
	KeyValues* Written(const char* relative)
	{
		if (!implibtest::PathExists(NewContent(relative)))
			return nullptr;
		// The caller owns the returned tree; the tests hand it to a TreeHolder at once. A file
		// that exists but does not parse fails the test here and still returns the tree, so a null
		// result means just that no file was written.
		KeyValues* tree = new KeyValues("Layer0");
		EXPECT_TRUE(tree->LoadFromFile(m_pFs, NewContent(relative).c_str(), nullptr));
		return tree;
	}

	// Gives the name brick/wall01 both its source image in the old content tree and its texture in
	// the old game tree. Materials using that name need this before Convert if their base texture
	// is to resolve instead of falling back.
	void BrickArt()
	{
		OldContentFile("materialsrc/brick/wall01.tga", TgaBytes(2, 2, Checker()));
		OldTexture("materials/brick/wall01.ztf", "size 4 4\nformat DXT1\n");
	}
};

// Runs one material three times in one run: a first conversion, a repeat that the cache stops, and
// a morph request that gets past the cache. The steps depend on each other and must stay in this
// order.
TEST_F(MaterialConversionTest, GenericMaterialIsWrittenWithTheOldOneAndCached)
{
	BrickArt();
	OldGameFile("materials/brick/wall01.zmt", R"("LightmappedGeneric"
{
	"$basetexture" "brick/wall01"
	"$surfaceprop" "brick"
	"$surfaceprop2" "rock"
	"$surfaceprop4" "never"
	"$nocull" "1"
}
)");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/brick/wall01.zmt");
	EXPECT_TRUE(outcome.m_bResult) << log.All();
	EXPECT_FALSE(outcome.m_bSkipped);
	EXPECT_EQ(outcome.m_NewPath, "materials\\brick\\wall01.zmat");
	// Compares the whole file, so key order and tabs count. $nocull becomes F_RENDER_BACKFACES,
	// and $surfaceprop and $surfaceprop2 become physics properties; $surfaceprop4 has no new key
	// and survives just in the copy of the old material under legacy_import.
	EXPECT_EQ(ReadNewContent("materials/brick/wall01.zmat"),
	          "\"Layer0\"\n"
	          "{\n"
	          "\t\"Shader\"\t\t\"generic.zfx\"\n"
	          "\t\"TextureColor\"\t\t\"materials/brick/wall01_color.tga\"\n"
	          "\t\"F_RENDER_BACKFACES\"\t\t\"1\"\n"
	          "\t\"SystemAttributes\"\n"
	          "\t{\n"
	          "\t\t\"PhysicsSurfaceProperties\"\t\t\"brick\"\n"
	          "\t\t\"PhysicsSurfaceProperties2\"\t\t\"rock\"\n"
	          "\t}\n"
	          "\t\"legacy_import\"\n"
	          "\t{\n"
	          "\t\t\"LightmappedGeneric\"\n"
	          "\t\t{\n"
	          "\t\t\t\"$basetexture\"\t\t\"brick/wall01\"\n"
	          "\t\t\t\"$surfaceprop\"\t\t\"brick\"\n"
	          "\t\t\t\"$surfaceprop2\"\t\t\"rock\"\n"
	          "\t\t\t\"$surfaceprop4\"\t\t\"never\"\n"
	          "\t\t\t\"$nocull\"\t\t\"1\"\n"
	          "\t\t}\n"
	          "\t}\n"
	          "}\n");
	EXPECT_TRUE(IsMaterialConverted("materials/brick/wall01.zmt"));

	// Converted again in the same run: skipped through the cache, nothing written.
	std::remove(NewContent("materials/brick/wall01.zmat").c_str());
	// The output was deleted just before, so a conversion that ran again would show itself by
	// bringing the file back.
	const Outcome_t again = Convert("materials/brick/wall01.zmt");
	EXPECT_TRUE(again.m_bResult);
	EXPECT_TRUE(again.m_bSkipped);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/brick/wall01.zmat")));

	// The morph request bypasses the cache and marks the material.
	const Outcome_t morph = Convert("materials/brick/wall01.zmt", false, true);
	// The same path was skipped a moment ago; with the morph flag set it is converted and its file
	// written once more.
	EXPECT_TRUE(morph.m_bResult);
	EXPECT_FALSE(morph.m_bSkipped);
	TreeHolder written(Written("materials/brick/wall01.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_EQ(written->GetInt("F_MORPH_SUPPORTED"), 1);
	EXPECT_TRUE(IsInMorphList("materials\\brick\\wall01.zmat"));
	// The conversion also saved the list, so a later run can know about this material without a
	// new morph request.
	EXPECT_EQ(ReadNewContent("morph_zmat_list.txt"),
	          "\"morph_manifest\"\n{\n\t\"file\"\t\t\"materials\\brick\\wall01.zmat\"\n}\n");
}

TEST_F(MaterialConversionTest, MaterialsInTheMorphListAreMorphSupported)
{
	BrickArt();
	// Written before the first conversion, since the morph list stays in memory once loaded. The
	// old path materials/brick/wall01.zmt is matched by its new name, with backslashes and the
	// zmat extension.
	MakeFile("new/content/morph_zmat_list.txt", "morph_manifest { file \"materials\\brick\\wall01.zmat\" }\n");
	OldGameFile("materials/brick/wall01.zmt", R"(VertexLitGeneric { "$basetexture" "brick/wall01" })");
	// The morph argument is left false here, so the flag checked below can come from the list
	// alone.
	ASSERT_TRUE(Convert("materials/brick/wall01.zmt").m_bResult);
	TreeHolder written(Written("materials/brick/wall01.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_EQ(written->GetInt("F_MORPH_SUPPORTED"), 1);
}

TEST_F(MaterialConversionTest, WhitelistWinsAndSpriteCardsAreSkippedWithoutTally)
{
	BrickArt();
	// The two materials have the same text and differ just in their path, so the whitelist entry
	// is the sole cause of their different outcomes.
	OldGameFile("materials/fx/listed.zmt", R"(SpriteCard { "$basetexture" "brick/wall01" })");
	OldGameFile("materials/fx/other.zmt", R"(SpriteCard { "$basetexture" "brick/wall01" })");
	// Must exist before the first Convert, because the whitelist is read once a run. It names its
	// material with backslashes while Convert is given forward slashes.
	MakeFile("new/game/zmttozmat_whitelist.txt", "whitelist { \"materials\\fx\\listed.zmt\" \"spritecard.zfx\" }\n");
	testsupport::CLogCapture log;
	const Outcome_t listed = Convert("materials/fx/listed.zmt");
	EXPECT_TRUE(listed.m_bResult);
	EXPECT_FALSE(listed.m_bSkipped);
	TreeHolder written(Written("materials/fx/listed.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_STREQ(written->GetString("Shader"), "spritecard.zfx");
	EXPECT_TRUE(log.Has("materials/fx/listed.zmt was found in zmttozmat_whitelist.\n"));

	const Outcome_t other = Convert("materials/fx/other.zmt");
	EXPECT_TRUE(other.m_bResult);
	// Skipped yet successful: a sprite card is left out on purpose, which does not count as a
	// failed conversion.
	EXPECT_TRUE(other.m_bSkipped);
	EXPECT_TRUE(log.Has("\tConvertZMTtoZMAT: Skipping importing material materials/fx/other.zmt using qrn1 shader "
	                    "'SpriteCard'. Spritecard materials are autoblacklisted.\n"))
	    << log.All();
	// Sprite cards are a known shader, so they must not swell the tally of shaders the importer
	// could not place.
	EXPECT_TRUE(UnknownShaderTable().empty());
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/fx/other.zmat")));
}

TEST_F(MaterialConversionTest, UnknownShaderInTheOrraGameGetsTheCyanErrorShader)
{
	// The second name is the new game, and it decides the shader table. An unknown shader gets no
	// name at all under orra, whereas brix answers error.zfx itself, as the next test relies on.
	SetModNames("quarn1mod", "orra_test");
	OldGameFile("materials/odd.zmt", R"(StrangeShader { "$color" "1" })");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/odd.zmt");
	EXPECT_TRUE(outcome.m_bResult);
	EXPECT_FALSE(outcome.m_bSkipped);
	TreeHolder written(Written("materials/odd.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_STREQ(written->GetString("Shader"), "error.zfx");
	// Cyan, green and blue at 1, marks a material whose shader was not found. A texture that
	// cannot be rebuilt gets magenta instead.
	EXPECT_STREQ(written->GetString("g_vErrorColorTint"), "[0.000000 1.000000 1.000000 1.000000]");
	// Error materials stay out of the cache. That also lets the second Convert below reach the
	// shader choice instead of stopping at the cache.
	EXPECT_FALSE(IsMaterialConverted("materials/odd.zmt"));
	EXPECT_TRUE(log.Has("\tFailed to find a quarn2 shader name to use for StrangeShader! Importing materials/odd.zmt "
	                    "as error.zfx!\n"));

	// Under the error-material switch it is skipped and counted as unknown.
	std::remove(NewContent("materials/odd.zmat").c_str());
	// Set after the first conversion, so that both behaviours are seen for the same material in
	// one run.
	SetSwitches({QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH});
	const Outcome_t skipped = Convert("materials/odd.zmt");
	EXPECT_TRUE(skipped.m_bSkipped);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/odd.zmat")));
	// Still one entry with a count of 1: the first pass, which wrote the error material, added
	// nothing to the tally.
	ASSERT_EQ(UnknownShaderTable().size(), 1u);
	EXPECT_EQ(UnknownShaderTable().at("StrangeShader"), 1);
}

TEST_F(MaterialConversionTest, ErrorMaterialSwitchRefusesWhatEndsWithTheErrorShader)
{
	// Under brix the shader lookup itself returns error.zfx for an unknown shader. The material
	// thus passes the check for a missing name and is refused later, when its final shader turns
	// out to be the error one.
	SetModNames("quarn1mod", "brix");
	SetSwitches({QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH});
	OldGameFile("materials/odd.zmt", R"(StrangeShader { })");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/odd.zmt");
	// Unlike the skips of sprite cards and render targets, this one reports failure along with the
	// skipped flag.
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_TRUE(outcome.m_bSkipped);
	EXPECT_TRUE(log.Has("ConvertZMTtoZMAT: Skipping import for \"materials/odd.zmt\". It wound up with the error "
	                    "shader.\n\n"));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/odd.zmat")));
}

TEST_F(MaterialConversionTest, UnrebuildableTextureFailsTheMaterialButWritesIt)
{
	// The file exists but is no texture. That differs from a missing texture, which falls back to
	// white and still lets the conversion succeed, as the next test shows.
	OldGameFile("materials/broken.ztf", "not a texture");
	OldGameFile("materials/bad.zmt", R"(LightmappedGeneric { "$basetexture" "broken" })");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/bad.zmt");
	// Failure does not mean that nothing was written: the material below exists, with the error
	// shader standing in for the real one.
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_FALSE(outcome.m_bSkipped);
	TreeHolder written(Written("materials/bad.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_STREQ(written->GetString("Shader"), "error.zfx");
	// Magenta, red and blue at 1, tells a broken texture apart from the cyan of an unknown shader.
	EXPECT_STREQ(written->GetString("g_vErrorColorTint"), "[1.000000 0.000000 1.000000 1.000000]");
	EXPECT_FALSE(IsMaterialConverted("materials/bad.zmt"));
	// Neither tree has the fallback texture: the message says so.
	EXPECT_TRUE(log.Has("(missing ztf?) and the fallback texture (lights/white.tga) could not be written either"))
	    << log.All();
}

// A base texture that does not convert falls back to "lights/white.tga", written into the new tree from the old
// content tree or, when the old trees lack it, from the quarn 2 core (the file the old-game sync copies); without
// either the message says that no fallback was written.
TEST_F(MaterialConversionTest, TheFallbackTextureIsWrittenOrTheMessageSaysItWasNot)
{
	// One small opaque white image serves as the fallback source wherever a case places it.
	const std::string white = TgaBytes(2, 2, Solid(2, 2, 255, 255, 255, 255));
	const struct
	{
		// Names the case in failure output through SCOPED_TRACE. In the two path fields below,
		// null means that this tree lacks the fallback.
		const char* m_pName;
		const char* m_pOldContentFallback; // below old/content
		const char* m_pCoreFallback;       // below the core's content tree
		const char* m_pMessage;
		bool m_bWritten;
	} cases[] = {
		{"old content", "materialsrc/lights/white.tga", nullptr, "and so the fallback texture (lights/white.tga) was used",
		 true},
		{"quarn 2 core", nullptr, "materials/lights/white_color.tga",
		 "and so the fallback texture (lights/white.tga) was used", true},
		{"neither", nullptr, nullptr, "and the fallback texture (lights/white.tga) could not be written either", false},
	};
	// Adds the core tree to the search paths once. The loop then changes just the files below it.
	AddPath("core/content", "QUARN2_CORE_CONTENT");
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// The cases share one set of folders. A white_color.tga written by the first case would
		// otherwise make the later ones look as if they had found a fallback. remove_all accepts a
		// folder that does not exist.
		std::filesystem::remove_all(P("new/content/materials"));
		std::filesystem::remove_all(P("old/content/materialsrc/lights"));
		std::filesystem::remove_all(P("core/content/materials"));
		// The same material path is converted in every pass, so what the last pass remembered
		// about it must go first.
		ResetState();
		if (c.m_pOldContentFallback)
			OldContentFile(c.m_pOldContentFallback, white);
		if (c.m_pCoreFallback)
			MakeFile(std::string("core/content/") + c.m_pCoreFallback, white);
		OldGameFile("materials/plain.zmt", R"(VertexLitGeneric { "$basetexture" "missing/texture" })");
		testsupport::CLogCapture log;
		// A missing base texture is no failure, not even in the third case, where the fallback is
		// missing as well.
		EXPECT_TRUE(Convert("materials/plain.zmt").m_bResult) << log.All();
		EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		EXPECT_EQ(implibtest::PathExists(NewContent("materials/lights/white_color.tga")), c.m_bWritten);
		TreeHolder written(Written("materials/plain.zmat"));
		ASSERT_NE(written.Get(), nullptr);
		// The default tells an absent key from one with a value. With no fallback file the
		// material must leave TextureColor out rather than name an image that does not exist.
		EXPECT_STREQ(written->GetString("TextureColor", "<none>"),
		             c.m_bWritten ? "materials/lights/white_color.tga" : "<none>");
	}
	// The quarn 1 trees are never written.
	EXPECT_FALSE(implibtest::PathExists(P("old/content/materialsrc/lights/white.tga")));
}

// Both reasons for skipping report success, leave no file and stay out of the cache. They differ
// in the tally: a render target says nothing about the shader, while Shadow is counted as unknown.
TEST_F(MaterialConversionTest, SkipsSetTheSkippedFlagAndWriteNothing)
{
	struct Case_t
	{
		const char* m_pMaterial;
		const char* m_pMessage;
		bool m_bTallied;
	} cases[] = {
	    {R"(LightmappedGeneric { "$basetexture" "_rt_fullframe" })",
	     "\tProcessBaseTexture: Skipping importing material materials/skip.zmt because its source texture "
	     "_rt_fullframe is a rendertarget.\n",
	     false},
	    {R"(Shadow { })",
	     "\tConvertZMTtoZMAT: Skipping importing material materials/skip.zmt using unknown qrn1 "
	     "shader 'Shadow'.\n",
	     true},
	};
	for (const Case_t& c : cases)
	{
		// Empties the unknown shader table as well, so the size checked at the end of the pass
		// belongs to this case alone.
		ResetState();
		OldGameFile("materials/skip.zmt", c.m_pMaterial);
		testsupport::CLogCapture log;
		const Outcome_t outcome = Convert("materials/skip.zmt");
		EXPECT_TRUE(outcome.m_bResult) << c.m_pMaterial;
		EXPECT_TRUE(outcome.m_bSkipped) << c.m_pMaterial;
		EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skip.zmat")));
		// A skip is not remembered as a conversion, so the same material is looked at afresh when
		// it comes up again.
		EXPECT_FALSE(IsMaterialConverted("materials/skip.zmt"));
		EXPECT_EQ(UnknownShaderTable().size(), c.m_bTallied ? 1u : 0u);
	}
}

TEST_F(MaterialConversionTest, ShaderListTalliesInsteadOfConverting)
{
	// With this switch a conversion ends once the shader is counted. It returns false with the
	// skipped flag set, so callers must not read that false as an error.
	SetSwitches({"-shaderlist"});
	OldGameFile("materials/a.zmt", R"(LightmappedGeneric { })");
	OldGameFile("materials/b.zmt", R"(LightmappedGeneric { })");
	OldGameFile("materials/c.zmt", R"(UnlitGeneric { })");
	for (const char* path : {"materials/a.zmt", "materials/b.zmt", "materials/c.zmt"})
	{
		const Outcome_t outcome = Convert(path);
		EXPECT_FALSE(outcome.m_bResult);
		EXPECT_TRUE(outcome.m_bSkipped);
	}
	// a and b share a shader and give 2, c gives 1. Comparing whole maps also catches a name that
	// should not be there.
	const std::map<std::string, int> expected = {{"LightmappedGeneric", 2}, {"UnlitGeneric", 1}};
	EXPECT_EQ(ShaderUseTable(), expected);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/a.zmat")));
}

// A file that cannot be opened is a plain failure, with neither result nor skipped flag set. The
// message gives the material and the folder that was searched.
TEST_F(MaterialConversionTest, UnreadableMaterialFails)
{
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/absent.zmt");
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_FALSE(outcome.m_bSkipped);
	EXPECT_TRUE(log.Contains("ConvertZMTtoZMAT: can't open \"materials/absent.zmt\" in path \"" + P("old/game")))
	    << log.All();
}

TEST_F(MaterialConversionTest, PatchWithInsertAndWithout)
{
	BrickArt();
	// $surfaceprop is here to be replaced by the insert block; $nocull is missing so that the
	// insert has to add it.
	OldGameFile("materials/base.zmt", R"(LightmappedGeneric { "$basetexture" "brick/wall01" "$surfaceprop" "old" })");
	OldGameFile("materials/patched.zmt",
	            R"(patch { include "materials/base.zmt" insert { "$surfaceprop" "new" "$nocull" 1 } })");
	OldGameFile("materials/bare.zmt", R"(patch { include "materials/base.zmt" })");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert("materials/patched.zmt").m_bResult) << log.All();
	TreeHolder patched(Written("materials/patched.zmat"));
	ASSERT_NE(patched.Get(), nullptr);
	// The inserted value reached the new keys, so the patch was merged before the material was
	// converted and not just recorded.
	EXPECT_STREQ(patched->FindKey("SystemAttributes")->GetString("PhysicsSurfaceProperties"), "new");
	EXPECT_EQ(patched->GetInt("F_RENDER_BACKFACES"), 1);
	// legacy_import holds the merged material under the shader name of the included file, not
	// under the name patch.
	EXPECT_NE(patched->FindKey("legacy_import")->FindKey("LightmappedGeneric"), nullptr);

	// A patch without an insert section draws a warning but still converts, and gives the included
	// material unchanged.
	ASSERT_TRUE(Convert("materials/bare.zmt").m_bResult);
	EXPECT_TRUE(log.Has("Missing insert section in patch zmt\n"));
	TreeHolder bare(Written("materials/bare.zmat"));
	ASSERT_NE(bare.Get(), nullptr);
	EXPECT_STREQ(bare->FindKey("SystemAttributes")->GetString("PhysicsSurfaceProperties"), "old");
}

// Inserted keys replace the first key of their name in any letter case, in its place; new names are appended in
// order, a name inserted twice keeps the later value, and a name that is a path reaches into the block it names.
TEST_F(MaterialConversionTest, PatchInsertsReplaceTheFirstKeyOfTheirNameAndAppendTheRest)
{
	// $A and $a are two keys that differ in letter case, so the test can see that just the first
	// match is replaced.
	OldGameFile("materials/base.zmt", R"(VertexLitGeneric { "$A" "1" "$b" "x" "$a" "dup" "$block" { "k" "v" } "$c" "5" })");
	// $NEW and $new are one name in two cases and must end as one key. $block/k reaches into a
	// block that exists, while $x/y names a block that has to be created.
	KeyValues* patch = Parse(R"(patch { include "materials/base.zmt" insert { "$a" "one" "$NEW" "n" "$block/k" "w"
	                         "$new" "again" "$x/y" "z" "$C" "6" } })");
	ASSERT_NE(patch, nullptr);
	patch->SetName("patch");
	// Calls the merge directly, so key order can be checked without the conversion in between. The
	// patch tree is not touched again after this call; just the returned tree goes into a holder.
	TreeHolder material(ProcessIncludes(patch));
	ASSERT_NE(material.Get(), nullptr);
	std::string order;
	// Writes the top-level keys as name=value in file order, with {} for a key that has keys of
	// its own.
	for (KeyValues* key = material->GetFirstSubKey(); key; key = key->GetNextKey())
		order += std::string(key->GetName()) + "=" + (key->GetFirstSubKey() ? "{}" : key->GetString()) + " ";
	// $A takes "one" but keeps its spelling and place, and the later $a stays "dup". $c becomes 6
	// in place. $NEW and $x follow at the end in the order they were inserted, $NEW with its
	// second value.
	EXPECT_EQ(order, "$A=one $b=x $a=dup $block={} $c=6 $NEW=again $x={} ");
	EXPECT_STREQ(material->FindKey("$block")->GetString("k"), "w");
	// Nothing follows the first key of $block, so k was overwritten and not added a second time.
	EXPECT_EQ(material->FindKey("$block")->GetFirstSubKey()->GetNextKey(), nullptr);
	EXPECT_STREQ(material->FindKey("$x")->GetString("y"), "z");
}

// A key whose name names no key (empty, or only separators) goes into the top level under that name like any other;
// it must not stand for the included material itself, whose keys a value written there would drop.
TEST_F(MaterialConversionTest, AnInsertedKeyWithoutANameLeavesTheIncludedMaterialWhole)
{
	OldGameFile("materials/base.zmt", R"(VertexLitGeneric { "$basetexture" "brick/wall01" "$c" "5" })");
	for (const char* name : {"", "/", "//"})
	{
		SCOPED_TRACE(std::string("name '") + name + "'");
		// Built by hand so that the odd names arrive exactly as given. AddKey makes the key, and
		// SetString with a null name sets the value of that key itself.
		KeyValues* patch = new KeyValues("patch");
		patch->SetString("include", "materials/base.zmt");
		patch->FindKey("insert", true)->AddKey(name)->SetString(nullptr, "x");
		TreeHolder material(ProcessIncludes(patch));
		ASSERT_NE(material.Get(), nullptr);
		std::string order;
		for (KeyValues* key = material->GetFirstSubKey(); key; key = key->GetNextKey())
			order += std::string(key->GetName()) + "=" + key->GetString() + " ";
		// For the name "/" this reads "$basetexture=brick/wall01 $c=5 /=x ": both included keys
		// are intact and the odd one comes last.
		EXPECT_EQ(order, "$basetexture=brick/wall01 $c=5 " + std::string(name) + "=x ");
	}
}

// An empty block has no keys, just like a plain string value, so a check for child keys alone
// could not tell the two cases apart. The empty block must pass without a warning, the string must
// not.
TEST_F(MaterialConversionTest, AnEmptyInsertBlockIsAnInsertSection)
{
	BrickArt();
	OldGameFile("materials/base.zmt", R"(LightmappedGeneric { "$basetexture" "brick/wall01" "$surfaceprop" "old" })");
	struct Case_t
	{
		const char* m_pPatch;
		bool m_bWarned;
	} cases[] = {
	    {R"(patch { include "materials/base.zmt" insert { } })", false},
	    {R"(patch { include "materials/base.zmt" insert "not a block" })", true},
	};
	for (const Case_t& c : cases)
	{
		// Both cases convert the same path, so the first conversion must be forgotten or the
		// second would be skipped.
		ResetState();
		OldGameFile("materials/patched.zmt", c.m_pPatch);
		testsupport::CLogCapture log;
		ASSERT_TRUE(Convert("materials/patched.zmt").m_bResult) << c.m_pPatch << "\n" << log.All();
		EXPECT_EQ(log.Has("Missing insert section in patch zmt\n"), c.m_bWarned) << c.m_pPatch << "\n" << log.All();
		TreeHolder patched(Written("materials/patched.zmat"));
		ASSERT_NE(patched.Get(), nullptr);
		// Neither form inserts anything, so the included value stays in both cases.
		EXPECT_STREQ(patched->FindKey("SystemAttributes")->GetString("PhysicsSurfaceProperties"), "old");
	}
}

TEST_F(MaterialConversionTest, MissingOrEscapingIncludeAndSubrectFilesFail)
{
	// The escaping names point at a real material outside the old game tree.
	MakeFile("old/outside.zmt", R"(LightmappedGeneric { "$color" "1" })");
	// From old/game, ../outside.zmt leads to the file made above. A subrect name is looked up
	// below materials, so it needs ../../ to reach the same file and gets its extension added.
	struct Case_t
	{
		const char* m_pMaterial;
		const char* m_pMessage;
	} cases[] = {
	    {R"(patch { include "materials/none.zmt" })", "ProcessIncludes: can't open \"materials/none.zmt\" in path \""},
	    {R"(patch { include "../outside.zmt" })", "ProcessIncludes: can't open \"../outside.zmt\" in path \""},
	    {R"(patch { insert { "$a" 1 } })", "Missing include key in patch zmt\n"},
	    {R"(subrect { "$material" "none" "$pos" "0 0" "$size" "1 1" })",
	     "ProcessSubrect: can't open \"materials/none.zmt\" in path \""},
	    {R"(subrect { "$material" "../../outside" "$pos" "0 0" "$size" "1 1" })",
	     "ProcessSubrect: can't open \"../../outside\" in path \""},
	};
	// There is no ResetState here: a failed conversion is not cached, so each new holder.zmt is
	// converted anew although the path repeats.
	for (const Case_t& c : cases)
	{
		OldGameFile("materials/holder.zmt", c.m_pMaterial);
		testsupport::CLogCapture log;
		const Outcome_t outcome = Convert("materials/holder.zmt");
		EXPECT_FALSE(outcome.m_bResult) << c.m_pMaterial;
		EXPECT_FALSE(outcome.m_bSkipped) << c.m_pMaterial;
		EXPECT_TRUE(log.Has(c.m_pMessage)) << c.m_pMaterial << "\n" << log.All();
		// A broken patch or subrect writes nothing at all, not even an error material, because
		// there is no old material to start from.
		EXPECT_FALSE(implibtest::PathExists(NewContent("materials/holder.zmat")));
	}
}

TEST_F(MaterialConversionTest, SubrectKeysInsideABlockAreFound)
{
	// The sheet is 128 by 128, so the 64 by 64 rectangle at 16, 32 lies fully inside it.
	OldTexture("materials/atlas/sheet.ztf", "size 128 128\nformat DXT1\npattern checker\ncell 8\n");
	OldGameFile("materials/atlas/sheet.zmt", R"(LightmappedGeneric { "$basetexture" "atlas/sheet" })");
	// The keys sit in a block of the subrect, as the lookup of every other material key finds them; a key of the
	// subrect's own wins over one in its blocks.
	OldGameFile("materials/atlas/nested.zmt",
	            R"(subrect { "$pos" "16 32" "other" { "$material" "atlas/sheet" "$pos" "0 0" "$size" "64 64" } })");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert("materials/atlas/nested.zmt").m_bResult) << log.All();
	TreeHolder written(Written("materials/atlas/nested.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	// Position 16 32 comes from the subrect itself and beats the 0 0 in the block, while size and
	// material come from the block. The file name joins x, y, width and height.
	EXPECT_STREQ(written->GetString("TextureColor"), "materials/atlas/sheet_color_subrect_16_32_64_64.tga");
	EXPECT_NE(written->FindKey("legacy_import")->FindKey("LightmappedGeneric"), nullptr);
}

TEST_F(MaterialConversionTest, SubrectPassesItsRectangleToEveryTexture)
{
	OldTexture("materials/atlas/sheet.ztf", "size 128 128\nformat DXT1\npattern checker\ncell 8\n");
	OldGameFile("materials/atlas/sheet.zmt", R"(LightmappedGeneric { "$basetexture" "atlas/sheet" "$translucent" 1 })");
	// The $material value has neither the materials folder nor an extension; both are added for
	// the lookup of atlas/sheet.
	OldGameFile("materials/atlas/part.zmt", R"(subrect { "$material" "atlas/sheet" "$pos" "16 32" "$size" "64 64" })");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert("materials/atlas/part.zmt").m_bResult) << log.All();
	TreeHolder written(Written("materials/atlas/part.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	// The rectangle is part of the texture's name, so several parts of one sheet get separate
	// files instead of overwriting each other.
	EXPECT_STREQ(written->GetString("TextureColor"), "materials/atlas/sheet_color_subrect_16_32_64_64.tga");
	// The rebuilt texture has no alpha: its translucency is one colour.
	EXPECT_STREQ(written->GetString("TextureTranslucency"), "[1.000000 1.000000 1.000000 0.000000]");
	// The material must not just name the cut-out image; the file has to be there as well.
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/atlas/sheet_color_subrect_16_32_64_64.tga")));
	// The old material under legacy_import is the one the subrect names.
	EXPECT_NE(written->FindKey("legacy_import")->FindKey("LightmappedGeneric"), nullptr);
}

// Every populate step the shader table names is found by its name (case-blind); other names are not.
TEST_F(MaterialConversionTest, EveryPopulateStepOfTheShaderTableIsFound)
{
	// The names form a contract with the shader table, which refers to its steps by text. A
	// renamed step would still compile and just no longer be found. The last entry repeats the
	// hero step in another letter case.
	const char* const names[] = {
	    "PopulateSettings_refract", "PopulateSettings_gorm_infected", "PopulateSettings_projected_decals_brix",
	    "PopulateSettings_global_lit_simple", "PopulateSettings_multiblend", "PopulateSettings_hero",
	    "PopulateSettings_water_orra", "PopulateSettings_projected_orra", "PopulateSettings_ice_surface_orra",
	    "PopulateSettings_lightmappedgeneric_brix", "PopulateSettings_lightmapped4wayblend_brix",
	    "PopulateSettings_WorldVertexTransition_VrStandard",
	    "PopulateSettings_WorldVertexTransition_vr_simple_2way_blend", "PopulateSettings_simple_brix",
	    "PopulateSettings_unlitgeneric_brix", "PopulateSettings_vertexlitgeneric_brix",
	    "PopulateSettings_character_brix", "PopulateSettings_cables", "PopulateSettings_simple",
	    "PopulateSettings_water_brix", "PopulateSettings_decalmodulate_brix", "populatesettings_HERO"};
	for (const char* name : names)
		EXPECT_NE(FindMaterialPopulateFunction(name), nullptr) << name;
	EXPECT_EQ(FindMaterialPopulateFunction("PopulateSettings_unknown"), nullptr);
	// A row may have no populate step, so a null name must give null and not be compared as text.
	EXPECT_EQ(FindMaterialPopulateFunction(nullptr), nullptr);
}

TEST_F(MaterialConversionTest, BrixToolMaterialRunsTheGenericRow)
{
	SetModNames("brixmod", "brix");
	// %compileclip marks a tool material. Under brix this makes the shader generic.zfx instead of
	// one of the brix_ shaders.
	OldGameFile("materials/tools/clip.zmt", R"(VertexLitGeneric { "%compileclip" 1 "$color" "0" })");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert("materials/tools/clip.zmt").m_bResult) << log.All();
	TreeHolder written(Written("materials/tools/clip.zmat"));
	ASSERT_NE(written.Get(), nullptr);
	EXPECT_STREQ(written->GetString("Shader"), "generic.zfx");
	// The old compile flag is carried over as an attribute, in a block of its own beside the
	// shader keys.
	EXPECT_EQ(written->FindKey("Attributes")->GetInt("mapbuilder.playerclip"), 1);
	// The common steps ran: the base texture step fell back after the black constant (with no fallback texture in
	// either tree).
	EXPECT_TRUE(log.Has("fallback texture (lights/white.tga) could not be written either"));
}

TEST_F(MaterialConversionTest, FailedMaterialWriteFailsAndIsNotCached)
{
	BrickArt();
	OldGameFile("materials/brick/wall01.zmt", R"(LightmappedGeneric { "$basetexture" "brick/wall01" })");
	// A folder where the material file should go: the write cannot succeed.
	MakeDir("new/content/materials/brick/wall01.zmat");
	testsupport::CLogCapture log;
	// The texture can be written and just the last step, saving the material, fails. The result
	// must show that, or the run would count a material that is not there.
	const Outcome_t outcome = Convert("materials/brick/wall01.zmt");
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_FALSE(outcome.m_bSkipped);
	// Caching is tied to a successful write. Otherwise a later request in the same run would be
	// skipped and reported as done.
	EXPECT_FALSE(IsMaterialConverted("materials/brick/wall01.zmt"));
	EXPECT_TRUE(log.Has("ConvertZMTtoZMAT: could not write")) << log.All();
}

// Checks the fixed settings that a shader row adds on its own. The whitelist forces the shader,
// which lets a row be reached without setting up the game or material that would choose it.
TEST_F(MaterialConversionTest, ShaderTableRowsWithoutAPopulateStep)
{
	struct Case_t
	{
		// The rows come in pairs where a setting depends on input: ORIENTED gives F_ORIENTATION=3,
		// while the unknown word sideways adds no key. DecalModulate gets F_MODULATE_2X or
		// F_COLOR_MAP depending on the shader. A $color of 0 yields the constant black in
		// TextureColor.
		const char* m_pShader; // whitelisted for the material
		const char* m_pMaterial;
		const char* m_pKeys; // every key of the new material but legacy_import, in order
	} cases[] = {
	    {"spriteentity.zfx", R"(Sprite { "$color" "0" "$spriteorientation" "ORIENTED" })",
	     "Shader=spriteentity.zfx;F_ORIENTATION=3;TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    {"spriteentity.zfx", R"(Sprite { "$color" "0" "$spriteorientation" "sideways" })",
	     "Shader=spriteentity.zfx;TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    {"projected_decal_modulate.zfx", R"(DecalModulate { "$color" "0" })",
	     "Shader=projected_decal_modulate.zfx;F_MODULATE_2X=1;TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    {"projected_decals.zfx", R"(DecalModulate { "$color" "0" })",
	     "Shader=projected_decals.zfx;F_COLOR_MAP=1;TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    {"error.zfx", R"(LightmappedGeneric { "$basetexture" "models/development/invisibletexture" })",
	     "Shader=error.zfx;g_vErrorColorTint=[0.000000 1.000000 1.000000 1.000000];Attributes=;"},
	    {"colorcorrection.zfx", R"(ColorCorrection { "$nosrgb" 1 "$COLORWARP" "cc/warp_colorwarp" })",
	     "Shader=colorcorrection.zfx;F_DISABLE_SRGB=1;g_flColorWarpBlendFactor=1.000000;"
	     "TextureColorWarp3D=materials/cc/warp_colorwarp3d.tga;"},
	};
	// Source for the colour warp row. The new material names warp_colorwarp3d.tga, so the
	// conversion derives a separate 3D name from it.
	OldTexture("materials/cc/warp_colorwarp.ztf", "size 8 8\nformat DXT5\npattern checker\ncell 4\n");
	for (const Case_t& c : cases)
	{
		// Lets the new whitelist of this pass take effect, since the list is read once a run, and
		// lets row.zmt be converted again.
		ResetState();
		LoadConvertedDestTextures();
		MakeFile("new/game/zmttozmat_whitelist.txt",
		         std::string("whitelist { \"materials/row.zmt\" \"") + c.m_pShader + "\" }\n");
		OldGameFile("materials/row.zmt", c.m_pMaterial);
		testsupport::CLogCapture log;
		// The result is not checked; the keys of the written file decide the case.
		Convert("materials/row.zmt");
		TreeHolder written(Written("materials/row.zmat"));
		ASSERT_NE(written.Get(), nullptr) << c.m_pMaterial << "\n" << log.All();
		std::string keys;
		for (KeyValues* key = written->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			// legacy_import just repeats the old material, so it is left out. A key with children
			// prints an empty value, which gives "Attributes=;" in the error row.
			if (std::string(key->GetName()) != "legacy_import")
				keys += std::string(key->GetName()) + "=" + (key->GetFirstSubKey() ? "" : key->GetString()) + ";";
		}
		EXPECT_EQ(keys, c.m_pKeys) << c.m_pMaterial;
		if (std::string(c.m_pShader) == "error.zfx")
		{
			// The invisible development texture turns into a nodraw attribute. It sits one level
			// down, where the flat list above does not show it.
			EXPECT_STREQ(written->FindKey("Attributes")->GetString("mapbuilder.nodraw"), "1");
		}
		// Without this a pass that wrote nothing would read the file of the pass before and fail
		// with a misleading difference.
		std::remove(NewContent("materials/row.zmat").c_str());
	}
}

// Asks for the shader name alone, so no material or texture files are needed. The same old shader
// can give another answer depending on the game, the path, the keys and the UI request.
TEST_F(MaterialConversionTest, ShaderChoicePerGame)
{
	struct Case_t
	{
		// The UI flag is not a plain override: LightmappedGeneric becomes ui.zfx under brix, but
		// spritecard still gets none and WorldVertexTransition under wem gets a blend shader. The
		// editor folder is recognised with either slash and in another letter case.
		const char* m_pGame;
		const char* m_pPath;
		const char* m_pMaterial;
		bool m_bUI;
		// Null means that no shader was found, which the conversion treats differently from the
		// name error.zfx.
		const char* m_pShader; // null: none
	} cases[] = {
	    {"brix", "materials/a.zmt", "LightmappedGeneric { }", false, "brix_lightmappedgeneric.zfx"},
	    {"brix", "materials/a.zmt", "LightmappedGeneric { $decal 1 }", false, "brix_projected_decals.zfx"},
	    {"brix", "materials/a.zmt", "Modulate { }", false, "brix_unlitgeneric.zfx"},
	    {"brix", "materials/a.zmt", "customweapon { }", false, nullptr},
	    {"brix", "materials/a.zmt", "Anything { }", false, "error.zfx"},
	    {"brix", "materials/a.zmt", "LightmappedGeneric { }", true, "ui.zfx"},
	    {"brix", "materials/a.zmt", "spritecard { }", true, nullptr},
	    {"orra", "materials/a.zmt", "CustomHero { }", false, "hero.zfx"},
	    {"orra", "materials/a.zmt", "VertexLitGeneric { }", false, nullptr},
	    {"orra", "materials/a.zmt", "VertexLitGeneric { }", true, "ui.zfx"},
	    {"wem", "materials/a.zmt", "WorldVertexTransition { }", true, "vr_simple_2way_blend.zfx"},
	    {"quarn2mod", "materials/a.zmt", "WorldVertexTransition { }", false, "generic.zfx"},
	    {"quarn2mod", "materials/editor/a.zmt", "Sprite { }", false, "tools_sprite.zfx"},
	    {"quarn2mod", "materials\\Editor\\a.zmt", "Sprite { }", false, "tools_sprite.zfx"},
	    {"quarn2mod", "materials/fx/a.zmt", "Sprite { }", false, "spriteentity.zfx"},
	    {"quarn2mod", "materials/a.zmt", "Infected { }", false, "gorm_infected.zfx"},
	    {"quarn2mod", "materials/a.zmt", "DecalModulate { }", false, "projected_decals.zfx"},
	    {"quarn2mod", "materials/a.zmt", "cable { }", false, nullptr},
	    {"quarn2mod", "materials/a.zmt", "Sky { }", false, "sky.zfx"},
	    {"quarn2mod", "materials/a.zmt", "Whatever { $decal 1 }", false, "projected_decals.zfx"},
	    {"quarn2mod", "materials/a.zmt", "Whatever { b { $decal 0 } }", false, "generic.zfx"},
	};
	for (const Case_t& c : cases)
	{
		SetModNames("quarn1mod", c.m_pGame);
		testsupport::CLogCapture log;
		// The tree must outlive the lookup, which reads keys such as $decal from it. $decal 1
		// turns an unknown shader into a projected decal, while a $decal of 0 inside a block
		// leaves it generic.
		TreeHolder material(Parse(c.m_pMaterial));
		const char* shader = GetQuarn2ShaderName(c.m_pPath, material.Get(), c.m_bUI);
		if (c.m_pShader)
			EXPECT_STREQ(shader, c.m_pShader) << c.m_pGame << " " << c.m_pMaterial;
		else
			EXPECT_EQ(shader, nullptr) << c.m_pGame << " " << c.m_pMaterial;
	}
}

TEST_F(MaterialConversionTest, VrForwardRenderModeChoosesTheVrShader)
{
	// One of the render modes is VrForward, which is enough here; the game mode keeps its default.
	// The same WorldVertexTransition gives generic.zfx in the quarn2mod row of the table above.
	KeyValues* gameInfo = Parse(R"(GameInfo { MaterialSystem2 { RenderModes { game "Default" vr "VrForward" } } })");
	TreeHolder holder(gameInfo);
	SetQuarn2GameInfo(gameInfo);
	TreeHolder material(Parse("WorldVertexTransition { }"));
	EXPECT_STREQ(GetQuarn2ShaderName("materials/a.zmt", material.Get(), false), "vr_simple.zfx");
	// The game info is shared state that points at this test's tree. It is cleared before the
	// holder goes, so later tests do not read a tree that is gone.
	SetQuarn2GameInfo(nullptr);
}

// Three levels of answer: 16 by 16 when the material cannot be read, 64 by 64 when it can but no
// texture gives a size, and the real size otherwise. The first two return false but still set
// usable numbers.
TEST_F(MaterialConversionTest, MappingDimensions)
{
	OldTexture("materials/dims/flow.ztf", "size 32 16\nformat DXT1\n");
	OldGameFile("materials/dims/none.zmt", R"(LightmappedGeneric { "$basetexture" "dims/missing" })");
	// The missing $flowmap does not end the search, which goes on to $basetexture. There the .tga
	// ending is swapped for .ztf, so dims/flow.tga finds the 32 by 16 texture.
	OldGameFile("materials/dims/flow.zmt",
	            R"(LightmappedGeneric { "$flowmap" "dims/missing" "$basetexture" "dims/flow.tga" })");
	testsupport::CLogCapture log;
	int width = 0, height = 0;
	EXPECT_FALSE(GetMappingDimensionsForZMT("materials/dims/unreadable.zmt", width, height));
	EXPECT_EQ(width, 16);
	EXPECT_EQ(height, 16);
	// The variables still hold 16 from the call before, so reading 64 afterwards proves that this
	// failing call sets them too.
	EXPECT_FALSE(GetMappingDimensionsForZMT("materials/dims/none.zmt", width, height));
	EXPECT_EQ(width, 64);
	EXPECT_EQ(height, 64);
	EXPECT_TRUE(GetMappingDimensionsForZMT("materials/dims/flow.zmt", width, height));
	EXPECT_EQ(width, 32);
	EXPECT_EQ(height, 16);
	EXPECT_TRUE(log.Has("GetZTFDimensions: Couldn't read materials/dims/missing.ztf\n")) << log.All();
}

TEST_F(MaterialConversionTest, MorphListKeepsOneEntryPerPath)
{
	EXPECT_FALSE(IsInMorphList("materials\\a.zmat"));
	AddToMorphList("materials\\a.zmat", nullptr, true);
	// Same path in another letter case: the list must not grow, or repeated runs would keep adding
	// lines to the file.
	AddToMorphList("MATERIALS\\A.zmat", nullptr, true);
	const std::string text = ReadNewContent("morph_zmat_list.txt");
	// Searches the saved text itself, since a lookup could not tell one entry from two. The second
	// search starts just after the first hit and must find nothing.
	const std::size_t first = text.find("\"file\"");
	ASSERT_NE(first, std::string::npos) << text;
	EXPECT_EQ(text.find("\"file\"", first + 1), std::string::npos) << text;
	// Drops the list in memory, so the answer below has to come from the file that was saved.
	FreeMorphList();
	EXPECT_TRUE(IsInMorphList("materials\\A.zmat"));
}

// The list answers by its values as the file holds them: any letter case, at most 259 characters of a value, keys
// holding blocks passed over; materials added in the run are answered at once, and forgotten with the list unless
// they were saved.
TEST_F(MaterialConversionTest, MorphListAnswersByItsValues)
{
	// 10 characters of folder, 300 of name and 5 of extension make 315, well past the 259 that are
	// compared.
	const std::string longPath = "materials\\" + std::string(300, 'x') + ".zmat";
	MakeFile("new/content/morph_zmat_list.txt", "morph_manifest\n{\n\tfile \"Materials\\Models\\Hero.zmat\"\n"
	                                           "\tfile \"" + longPath + "\"\n"
	                                           "\tfile { \"materials\\block.zmat\" \"1\" }\n}\n");
	struct Question_t
	{
		std::string m_Path;
		bool m_bListed;
	};
	// The long entry answers to its first 259 characters and not to its full 315. The shortened
	// and lengthened hero names show that a path must match as a whole, not just as a prefix.
	const Question_t questions[] = {
	    {"materials\\models\\hero.zmat", true},
	    {"MATERIALS\\MODELS\\HERO.ZMAT", true},
	    {"materials\\models\\hero", false},
	    {"materials\\models\\hero.zmat2", false},
	    {longPath.substr(0, 259), true},
	    {longPath, false},
	    {"materials\\block.zmat", false},
	    {"", false},
	};
	for (const Question_t& q : questions)
		EXPECT_EQ(IsInMorphList(q.m_Path.c_str()), q.m_bListed) << q.m_Path;

	// The last argument says whether to save. With false the material is known in memory but not
	// yet in the file.
	AddToMorphList("materials\\added.zmat", nullptr, false);
	EXPECT_TRUE(IsInMorphList("Materials\\Added.zmat"));
	// Saving writes the whole list, so added.zmat from the call before reaches the file along with
	// this one.
	AddToMorphList("materials\\saved.zmat", nullptr, true);
	FreeMorphList();
	EXPECT_TRUE(IsInMorphList("materials\\saved.zmat"));
	// Saved with the list: the earlier addition is in the file as well; one that was never saved is not.
	EXPECT_TRUE(IsInMorphList("materials\\added.zmat"));
	// Added after the last save and dropped by FreeMorphList, so this entry is lost, while
	// hero.zmat from the original file is still there.
	AddToMorphList("materials\\unsaved.zmat", nullptr, false);
	FreeMorphList();
	EXPECT_FALSE(IsInMorphList("materials\\unsaved.zmat"));
	EXPECT_TRUE(IsInMorphList("materials\\models\\hero.zmat"));

	// A list file that cannot be read answers no for every material, those it held included.
	FreeMorphList();
	// The closing brace is missing, which makes the load fail although the entry itself is
	// complete. The list was freed first, so the next question has to read this file.
	MakeFile("new/content/morph_zmat_list.txt", "morph_manifest { file \"materials\\models\\hero.zmat\"\n");
	testsupport::CLogCapture log;
	EXPECT_FALSE(IsInMorphList("materials\\models\\hero.zmat"));
	EXPECT_TRUE(log.Has("LoadMorphList: Failed to load morph zmat list file 'morph_zmat_list.txt'!")) << log.All();
}

// A number of the old material that is not one ("nan") or out of range ("1e999") reaches the new material through
// the conversion's arithmetic: the material is still written as computed, and every such value is named with the
// file it came from. Names and paths that merely read like such numbers are not.
TEST_F(MaterialConversionTest, NonFiniteValuesAreNamedWithTheirFile)
{
	// Each case puts a bad number into one old key and names the new key where it comes out. The
	// null cases are the counter-check: ordinary numbers, and a surface called inf, must raise no
	// warning.
	struct Case_t
	{
		const char* m_pText;
		const char* m_pWarned; // the new key that is named, or null for no warning at all
	};
	// In the second case 1e999 overflows to inf while 0.5 becomes 0.735357, its sRGB encoding. The
	// bad component does not disturb the other two, and the value is written as it stands.
	const Case_t cases[] = {
	    {R"(VertexLitGeneric { "$basetexture" "brick/wall01" "$color" "nan" })",
	     "gets g_vColorTint \"[nan nan nan]\", which is not a finite number"},
	    {R"(UnlitGeneric { "$basetexture" "brick/wall01" "$color" "[1e999 0.5 0.5]" })",
	     "gets g_vColorTint \"[inf 0.735357 0.735357]\", which is not a finite number"},
	    {R"(LightmappedGeneric { "$basetexture" "brick/wall01" "$envmap" "env_cubemap" "$envmaptint" "[nan 1 1]" })",
	     "gets TextureLayer1Roughness \"[nan nan nan 1.000000]\""},
	    {R"(UnlitGeneric { "$basetexture" "brick/wall01" "$basetexturetransform" "center .5 .5 scale 1e999 1 rotate 0 translate 0 0" })",
	     "gets g_vTexCoordScale \"[inf 1.000000]\""},
	    {R"(VertexLitGeneric { "$basetexture" "brick/wall01" "$color" "[1 0.5 0]" "$surfaceprop" "inf" })", nullptr},
	    // Expressions of the animation proxies carry the numbers they were built from.
	    {R"(UnlitGeneric { "$basetexture" "brick/wall01" "Proxies" { "TextureScroll" { "textureScrollVar" "$basetexturetransform" "textureScrollRate" "0" "textureScale" "nan" } } })",
	     "gets g_vTexCoordScale \"float2( nan, nan )\", which is not a finite number"},
	    {R"(UnlitGeneric { "$basetexture" "brick/wall01" "Proxies" { "TextureScroll" { "textureScrollVar" "$basetexturetransform" "textureScrollRate" "1e999" } } })",
	     "gets g_vTexCoordOffset \"frac( float2( inf, "},
	    {R"(UnlitGeneric { "$basetexture" "brick/wall01" "Proxies" { "TextureScroll" { "textureScrollVar" "$basetexturetransform" "textureScrollRate" "0.5" "textureScale" "2" } } })",
	     nullptr},
	};
	// The brix tables are used for the whole loop; the mod is switched afterwards for the one case
	// that needs another shader.
	SetModNames("brixmod", "brix");
	BrickArt();
	int index = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pText);
		// Each case gets its own file name, odd0, odd1 and so on, so the cache cannot skip it and
		// no reset is needed in the loop.
		const std::string path = "materials/brick/odd" + std::to_string(index++) + ".zmt";
		OldGameFile(path, c.m_pText);
		testsupport::CLogCapture log;
		Convert(path.c_str());
		// Cuts the four characters of .zmt and adds .zmat. The file must exist for the bad numbers
		// too, since they cause a warning and not a failure.
		EXPECT_TRUE(implibtest::PathExists(NewContent(path.substr(0, path.size() - 4) + ".zmat")));
		if (c.m_pWarned)
		{
			// The message starts with the path of this case, so a warning about some other
			// material would not satisfy it.
			EXPECT_TRUE(log.Contains("ConvertZMTtoZMAT: \"" + path + "\" " + c.m_pWarned)) << log.All();
		}
		else
		{
			EXPECT_FALSE(log.Has("not a finite number")) << log.All();
		}
	}

	// A float key copied from the old material is named as well.
	SetModNames("quarn1mod", "quarn2mod");
	// Under quarn2mod this shader maps to gorm_infected.zfx, which takes $phongboost over as
	// g_flSpecularCoefficient. The value is a single number rather than a vector or an expression.
	OldGameFile("materials/brick/infected.zmt", R"(infected { "$basetexture" "brick/wall01" "$phongboost" "nan" })");
	testsupport::CLogCapture log;
	Convert("materials/brick/infected.zmt");
	EXPECT_TRUE(log.Has("ConvertZMTtoZMAT: \"materials/brick/infected.zmt\" gets g_flSpecularCoefficient \"nan\", "
	                    "which is not a finite number"))
	    << log.All();
}
// The whitelist answers by its names: either separator and any letter case name the same material, the first key of
// a name wins, and keys holding blocks are passed over.
TEST_F(MaterialConversionTest, WhitelistAnswersByItsNames)
{
	// The first two keys are one material in different spelling, so the first, vr_standard.zfx,
	// has to win. For block.zmt the first key holds a block and is passed over, which lets the
	// second one answer.
	MakeFile("new/game/zmttozmat_whitelist.txt", "whitelist\n{\n"
	                                            "\t\"materials/World/Wall.zmt\" \"vr_standard.zfx\"\n"
	                                            "\t\"materials\\world\\wall.zmt\" \"generic.zfx\"\n"
	                                            "\t\"materials/world/block.zmt\" { \"x\" \"1\" }\n"
	                                            "\t\"materials/world/block.zmt\" \"sky.zfx\"\n"
	                                            "}\n");
	struct Question_t
	{
		const char* m_pPath;
		const char* m_pShader; // null: not listed
	};
	// The names must match as a whole: leaving off the extension or adding a character gives no
	// answer.
	const Question_t questions[] = {
	    {"materials/world/wall.zmt", "vr_standard.zfx"},
	    {"MATERIALS\\WORLD\\WALL.ZMT", "vr_standard.zfx"},
	    {"materials/world/block.zmt", "sky.zfx"},
	    {"materials/world/wall", nullptr},
	    {"materials/world/wall.zmt2", nullptr},
	    {"", nullptr},
	};
	for (const Question_t& q : questions)
	{
		const char* shader = LoadWhitelist(q.m_pPath);
		// Null is turned into a visible word on both sides, so a failure prints readable text for
		// paths that are not listed.
		EXPECT_STREQ(shader ? shader : "<none>", q.m_pShader ? q.m_pShader : "<none>") << q.m_pPath;
	}
	// The list is read once a run: a new file counts from the next run on.
	MakeFile("new/game/zmttozmat_whitelist.txt", "whitelist { \"materials/other.zmt\" \"generic.zfx\" }\n");
	// The old list is still in memory, so a path that is just in the new file is unknown for now.
	EXPECT_EQ(LoadWhitelist("materials/other.zmt"), nullptr);
	ResetMaterialConversionState();
	EXPECT_STREQ(LoadWhitelist("materials/other.zmt"), "generic.zfx");
	// The new file replaces the old list and is not merged with it, so an entry found earlier is
	// gone after the reset.
	EXPECT_EQ(LoadWhitelist("materials/world/wall.zmt"), nullptr);
}
} // namespace
