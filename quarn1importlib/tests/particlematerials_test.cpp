// Old particle materials into renderer members: both readers, the material cache and shader list, the white
// material, the command-line switches, clamp settings and names that would leave the materials folder.
#include "materialtestenv.h"

#include <keyvalues3/keyvalues3.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cstdio>

using namespace materialtest;

namespace
{
// The members of a table as text, in order: "name=value" with value as the table holds it.
std::vector<std::string> Members(KeyValues3& table)
{
	// Tests compare the whole list, so a missing, surplus or reordered member fails as well as a
	// wrong value. The suffix keeps number types apart: an integer 2 reads "2i" and a double 2
	// reads "2f".
	std::vector<std::string> out;
	for (int i = 0; i < table.GetMemberCount(); ++i)
	{
		KeyValues3* member = table.GetMember(i);
		std::string value;
		switch (member->GetType())
		{
		case KV3_TYPE_BOOL:
			value = member->GetBool() ? "true" : "false";
			break;
		case KV3_TYPE_INT:
			value = std::to_string(member->GetInt()) + "i";
			break;
		case KV3_TYPE_DOUBLE:
		{
			char text[32];
			// %g prints six significant digits without trailing zeros, so 8 gives "8f", and 0.2
			// gives "0.2f" although a float cannot hold it exactly.
			std::snprintf(text, sizeof(text), "%gf", double(member->GetFloat()));
			value = text;
			break;
		}
		case KV3_TYPE_STRING:
			value = std::string("\"") + member->GetString() + "\"";
			break;
		case KV3_TYPE_TABLE:
			// Only the size of a nested table is shown, so an empty one reads "{0}".
			value = "{" + std::to_string(member->GetMemberCount()) + "}";
			break;
		default:
			// No expected list contains "?", so a member of an unforeseen type makes the
			// comparison fail.
			value = "?";
		}
		out.push_back(std::string(table.GetMemberNameText(i)) + "=" + value);
	}
	return out;
}

int g_nVisibilityCalls = 0;
// Marks its visit in two ways: the counter tells how often it ran, and the empty table shows at
// which place among the members it wrote.
void CountingVisibilityImporter(CDmElement*, CDmElement*, KeyValues3* newOperator)
{
	++g_nVisibilityCalls;
	newOperator->SetMemberEmptyTable("VisibilityInputs");
}

class ParticleMaterialTest : public MaterialTest
{
protected:
	void SetUp() override
	{
		MaterialTest::SetUp();
		SetParticleExportRoot(P("new/content").c_str());
		g_nVisibilityCalls = 0;
	}
	void TearDown() override
	{
		// The importer hook is global, so it is removed here; otherwise the next test's operators
		// would get a VisibilityInputs member too.
		SetRenderOpVisibilityImporter(nullptr);
		MaterialTest::TearDown();
	}

	// An old material and the frame image of its sheet texture.
	void SpriteMaterial(const std::string& name, const std::string& body, const char* shader = "SpriteCard")
	{
		OldGameFile("materials/" + name + ".zmt", std::string("\"") + shader + "\"\n{\n" + body + "}\n");
	}
	void SheetTexture(const std::string& texture)
	{
		OldContentFile("materialsrc/" + texture + ".mks", "frame f.tga 1\n");
		// The sheet names its frame without a folder, so the image has to lie beside it:
		// "fx/spark" is cut after the slash and gives "fx/f.tga". For a name without a slash,
		// rfind returns npos, adding 1 wraps to 0 and the folder part is empty.
		OldContentFile("materialsrc/" + texture.substr(0, texture.rfind('/') + 1) + "f.tga", TgaBytes(2, 2, Checker()));
	}

	std::vector<std::string> Convert(const char* materialName, RenderOpMaterialParams_t& params)
	{
		KeyValues3 op(KV3_TYPE_TABLE);
		// The import succeeds even when the material or its texture is missing, because the
		// operator then gets default members. Tests of failed lookups therefore look at the
		// members and the warnings, not at this result.
		EXPECT_TRUE(ImportRenderOperatorMaterial(nullptr, nullptr, &op, materialName, params));
		return Members(op);
	}

	bool Warned(const std::string& text) const
	{
		// The match is exact, including the "WARNING: " prefix and the final line break.
		for (const std::string& warning : GetParticleImportWarnings())
			if (warning == text)
				return true;
		return false;
	}
	std::string AllWarnings() const
	{
		std::string all;
		for (const std::string& warning : GetParticleImportWarnings())
			all += warning;
		return all;
	}
};
} // namespace

TEST_F(ParticleMaterialTest, SpriteMaterialMembers)
{
	struct Case_t
	{
		const char* m_pBody;
		std::vector<std::string> m_Members; // after m_nSequenceCombineMode, before m_hTexture
		// With a dual sequence, blend mode 0 gives the average, 1 takes alpha from sequence 0 and
		// colour from 1, and 2 blends 0 over 1. An unknown mode such as 7 falls back to sequence 0
		// alone.
		const char* m_pCombine;
	} cases[] = {
	    {"", {}, "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    {"\"$additive\" 1\n\"$mod2x\" 0\n\"$MINSIZE\" 0.5\n\"$MAXSIZE\" 8\n\"$ORIENTATION\" 2\n",
	     {"m_bAdditive=true", "m_bMod2X=false", "m_nOrientationType=2i", "m_flMinSize=0.5f", "m_flMaxSize=8f"},
	     "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    // Without a dual sequence the blend mode is not read.
	    {"\"$DUALSEQUENCE\" 0\n\"$SEQUENCE_BLEND_MODE\" 2\n", {}, "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    {"\"$DUALSEQUENCE\" 1\n\"$SEQUENCE_BLEND_MODE\" 2\n\"$MAXLUMFRAMEBLEND1\" 1\n",
	     {"m_bMaxLuminanceBlendingSequence0=true", "m_bMaxLuminanceBlendingSequence1=true"},
	     "SEQUENCE_COMBINE_MODE_ALPHA_BLEND_0_OVER_1"},
	    {"\"$DUALSEQUENCE\" 1\n\"$SEQUENCE_BLEND_MODE\" 0\n", {}, "SEQUENCE_COMBINE_MODE_AVERAGE"},
	    {"\"$DUALSEQUENCE\" 1\n\"$SEQUENCE_BLEND_MODE\" 1\n", {}, "SEQUENCE_COMBINE_MODE_ALPHA_FROM0_RGB_FROM_1"},
	    {"\"$DUALSEQUENCE\" 1\n\"$SEQUENCE_BLEND_MODE\" 7\n", {}, "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    // "$ADDSELF" 0 keeps saturation on; a non-zero amount turns it off.
	    {"\"$ADDSELF\" 0\n", {"m_flAddSelfAmount=0f"}, "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    {"\"$ADDSELF\" 0.5\n", {"m_flAddSelfAmount=0.5f", "m_bSaturateColorPreAlphaBlend=false"},
	     "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	    {"\"$STARTFADESIZE\" 3\n\"$ENDFADESIZE\" 4\n\"$RADIUSTRAILFADE\" 0.25\n\"$OPAQUE\" 1\n\"$ALPHATRAILFADE\" 0\n"
	     "\"$ignorez\" 1\n\"$OVERBRIGHTFACTOR\" 2\n\"$blendframes\" 0\n\"$ZOOMANIMATESEQ2\" 1.5\n",
	     {"m_flZoomAmount1=1.5f", "m_flStartFadeSize=3f", "m_flEndFadeSize=4f", "m_flRadiusTaper=0.25f",
	      "m_bDrawAsOpaque=true", "m_flTrailEndAlpha=0f", "m_bDisableZBuffering=true", "m_flOverbrightFactor=2f",
	      "m_bBlendFramesSeq0=false"},
	     "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0"},
	};
	SheetTexture("fx/spark");
	int index = 0;
	for (const Case_t& c : cases)
	{
		// Materials are cached by name, so every case needs a name of its own; a reused one would
		// return the members of the first case.
		const std::string name = "fx/mat" + std::to_string(index++);
		// The texture key is added to each body because a sprite material without it fails to read
		// and ends up with an empty m_hTexture.
		SpriteMaterial(name, std::string(c.m_pBody) + "\"$basetexture\" \"fx/spark\"\n");
		RenderOpMaterialParams_t params;
		// The members come in a fixed order whatever the order of keys in the material: combine
		// mode first, texture last, and the case's own members between them.
		std::vector<std::string> expected = {std::string("m_nSequenceCombineMode=\"") + c.m_pCombine + "\""};
		expected.insert(expected.end(), c.m_Members.begin(), c.m_Members.end());
		expected.push_back("m_hTexture=\"materials/fx/spark.ztex\"");
		EXPECT_EQ(Convert(name.c_str(), params), expected) << c.m_pBody << AllWarnings();
	}
}

TEST_F(ParticleMaterialTest, RefractMaterialMembers)
{
	OldContentFile("materialsrc/fx/ripple.tga", TgaBytes(2, 2, Checker()));
	// $additive and $OVERBRIGHTFACTOR are put in on purpose: the refract reader takes neither, so
	// no member for them may appear.
	SpriteMaterial("fx/glass", "\"$normalmap\" \"fx/ripple\"\n\"$BLURAMOUNT\" 4\n\"$REFRACTAMOUNT\" 0.2\n"
	                           "\"$additive\" 1\n\"$OVERBRIGHTFACTOR\" 5\n",
	               "Refract");
	RenderOpMaterialParams_t params;
	// The blur radius is not the material's number carried over: $BLURAMOUNT 4 is expected as 3.
	// The texture comes from $normalmap and not from $basetexture.
	EXPECT_EQ(Convert("fx/glass", params),
	          (std::vector<std::string>{"m_nSequenceCombineMode=\"SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0\"",
	                                    "m_bRefract=true", "m_flRefractAmount=0.2f", "m_nRefractBlurRadius=3i",
	                                    "m_nRefractBlurType=\"BLURFILTER_BOX\"", "m_bGammaCorrectVertexColors=false",
	                                    "m_hTexture=\"materials/fx/ripple.ztex\""}))
	    << AllWarnings();
	EXPECT_TRUE(params.m_bRefract);
	// The flag tells whether the reader met the key, and it stays false although the material sets
	// $additive, because the refract reader does not look for it.
	EXPECT_FALSE(params.m_bAdditivePresent);

	// The lower-case shader name must still select the refract reader; that shows in the warning,
	// which asks for $normalmap although $basetexture is there.
	SpriteMaterial("fx/plainglass", "\"$basetexture\" \"fx/ripple\"\n", "refract");
	RenderOpMaterialParams_t missing;
	std::string texture;
	// The false argument silences the warning for a missing $basetexture in a sprite material, but
	// the missing $normalmap is reported all the same.
	EXPECT_FALSE(GetRenderOpMaterialParams("fx/plainglass", texture, missing, false));
	EXPECT_TRUE(Warned("WARNING: ZMT for render op is missing key '$normalmap': '" +
	                   P("old/game/materials/fx/plainglass.zmt") + "'\n"))
	    << AllWarnings();
}

TEST_F(ParticleMaterialTest, WhiteMaterialReadsNoFile)
{
	SetRenderOpVisibilityImporter(&CountingVisibilityImporter);
	// This file exists only to be ignored: if it were read, m_bAdditive and a SpriteCard entry in
	// the shader list would give it away.
	SpriteMaterial("zgui/white", "\"$additive\" 1\n\"$basetexture\" \"fx/spark\"\n");
	RenderOpMaterialParams_t params;
	// The name is recognised in any letter case and with either slash. Such a renderer gets no
	// combine mode, only the visibility inputs and the fixed white texture, whose name keeps its
	// backslashes.
	EXPECT_EQ(Convert("ZGUI\\White", params),
	          (std::vector<std::string>{"VisibilityInputs={0}", "m_hTexture=\"materials\\lights\\white.ztex\""}));
	EXPECT_EQ(g_nVisibilityCalls, 1);
	// Shaders are counted when a material file is read, so a renderer with the white material adds
	// none.
	EXPECT_TRUE(GetParticleShaders().empty());
	EXPECT_FALSE(params.m_bAdditivePresent);
}

TEST_F(ParticleMaterialTest, MaterialIsReadAndCountedOnce)
{
	SheetTexture("fx/spark");
	SpriteMaterial("fx/spark", "\"$additive\" 1\n\"$basetexture\" \"fx/spark\"\n");
	RenderOpMaterialParams_t first, second;
	const std::vector<std::string> a = Convert("fx/spark", first);
	// The texture is converted once: removing its sources does not matter to the second renderer.
	std::remove(P("old/content/materialsrc/fx/spark.mks").c_str());
	// With the material file gone as well, the second conversion can succeed only from the cache.
	std::remove(P("old/game/materials/fx/spark.zmt").c_str());
	// The different letter case must find the same cache entry, so the lookup ignores case.
	const std::vector<std::string> b = Convert("FX/Spark", second);
	EXPECT_EQ(a, b);
	// The cache has to hand back the parameters too, not only lead to equal members, since callers
	// read them directly.
	EXPECT_TRUE(second.m_bAdditive && second.m_bAdditivePresent);
	// Two renderers used the material but the shader counts once, because the count follows reads
	// and not uses.
	ASSERT_EQ(GetParticleShaders().size(), 1u);
	EXPECT_EQ(GetParticleShaders()[0], (std::pair<std::string, int>("SpriteCard", 1)));
}

TEST_F(ParticleMaterialTest, FailedLookupsWarnEachTimeAndKeepDefaults)
{
	SpriteMaterial("fx/notexture", "\"$additive\" 1\n");
	// Two rounds show that a failed lookup is not cached: each one reads the file again, warns
	// again and counts its shader again.
	for (int attempt = 0; attempt < 2; ++attempt)
	{
		RenderOpMaterialParams_t params;
		const std::vector<std::string> members = Convert("fx/notexture", params);
		// The texture member is written even when there is no texture, as an empty name in its
		// usual last place.
		EXPECT_EQ(members.back(), "m_hTexture=\"\"");
		EXPECT_EQ(members.front(), "m_nSequenceCombineMode=\"SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0\"");
		// What the reader filled before it failed is written.
		EXPECT_NE(std::find(members.begin(), members.end(), "m_bAdditive=true"), members.end());
	}
	EXPECT_EQ(GetParticleImportWarnings(),
	          std::vector<std::string>(2, "WARNING: ZMT for render op is missing key '$basetexture': '" +
	                                          P("old/game/materials/fx/notexture.zmt") + "'\n"));
	ASSERT_EQ(GetParticleShaders().size(), 1u);
	// The shader is recorded before the texture is looked up, so both failed reads are in the
	// count.
	EXPECT_EQ(GetParticleShaders()[0].second, 2);

	// Clearing the list lets the next check compare it as a whole, which also proves that one
	// lookup gives exactly one warning.
	ClearParticleImportWarnings();
	RenderOpMaterialParams_t params;
	EXPECT_EQ(Convert("fx/absent", params),
	          (std::vector<std::string>{"m_nSequenceCombineMode=\"SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0\"",
	                                    "m_hTexture=\"\""}));
	// The path in this message is relative and uses backslashes, while the missing-key message
	// names the full path of the file that was found.
	EXPECT_EQ(GetParticleImportWarnings(),
	          std::vector<std::string>{"WARNING: Failed to find ZMT for render op: 'materials\\fx\\absent.zmt'\n"});

	// An empty material name is a material that cannot be found, not a silent failure.
	ClearParticleImportWarnings();
	RenderOpMaterialParams_t unnamed;
	EXPECT_EQ(Convert("", unnamed),
	          (std::vector<std::string>{"m_nSequenceCombineMode=\"SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0\"",
	                                    "m_hTexture=\"\""}));
	EXPECT_EQ(GetParticleImportWarnings(),
	          std::vector<std::string>{"WARNING: Failed to find ZMT for render op: 'materials\\.zmt'\n"});

	// The deferred-light road asks without the missing-texture warning.
	ClearParticleImportWarnings();
	std::string texture;
	RenderOpMaterialParams_t quiet;
	EXPECT_FALSE(GetRenderOpMaterialParams("fx/notexture", texture, quiet, false));
	EXPECT_TRUE(GetParticleImportWarnings().empty()) << AllWarnings();
}

TEST_F(ParticleMaterialTest, CommandLineSwitches)
{
	SheetTexture("fx/spark");
	SpriteMaterial("fx/soft", "\"$DEPTHBLEND\" 1\n\"$basetexture\" \"fx/spark\"\n");
	SpriteMaterial("fx/hard", "\"$DEPTHBLEND\" 0\n\"$basetexture\" \"fx/spark\"\n");
	SpriteMaterial("fx/none", "\"$basetexture\" \"fx/spark\"\n");
	// Returns the first member that starts with the prefix, value included, or "<absent>", so a
	// missing member and a wrong value are told apart in one comparison.
	auto find = [](const std::vector<std::string>& members, const std::string& prefix)
	{
		for (const std::string& member : members)
			if (member.compare(0, prefix.size(), prefix) == 0)
				return member;
		return std::string("<absent>");
	};
	RenderOpMaterialParams_t params;
	// Without the switch, $DEPTHBLEND has no effect on the operator even when it is 1.
	EXPECT_EQ(find(Convert("fx/soft", params), "m_nFeatheringMode"), "<absent>");

	SetSwitches({"-particle_allow_depth_blend", "-particle_disable_diffuse"});
	RenderOpMaterialParams_t soft, hard, none;
	// fx/soft was already converted before the switches were set, so its earlier result must not
	// fix the outcome: the switches have to act on each conversion.
	const std::vector<std::string> softMembers = Convert("fx/soft", soft);
	EXPECT_EQ(find(softMembers, "m_nFeatheringMode"), "m_nFeatheringMode=\"PARTICLE_DEPTH_FEATHERING_ON_OPTIONAL\"");
	// These two members come from -particle_disable_diffuse alone; the material has no key for
	// either.
	EXPECT_EQ(find(softMembers, "m_flDiffuseAmount"), "m_flDiffuseAmount=0f");
	EXPECT_EQ(find(softMembers, "m_flSelfIllumAmount"), "m_flSelfIllumAmount=1f");
	// $DEPTHBLEND 0 writes an explicit OFF, whereas a material without the key gets no feathering
	// member at all, so presence is tracked apart from the value.
	EXPECT_EQ(find(Convert("fx/hard", hard), "m_nFeatheringMode"), "m_nFeatheringMode=\"PARTICLE_DEPTH_FEATHERING_OFF\"");
	EXPECT_EQ(find(Convert("fx/none", none), "m_nFeatheringMode"), "<absent>");
}

TEST_F(ParticleMaterialTest, ShaderReport)
{
	testsupport::CLogCapture quiet;
	PrintParticleShaders();
	// With no shader recorded the report prints nothing, not even its heading.
	EXPECT_EQ(quiet.All(), "");

	RecordParticleShader("SpriteCard");
	RecordParticleShader("Refract");
	// Names are counted without regard to case and shown in the spelling recorded first, so this
	// raises SpriteCard to 2.
	RecordParticleShader("spritecard");
	testsupport::CLogCapture log;
	PrintParticleShaders();
	const std::string rule(65, '-');
	EXPECT_EQ(log.All(), rule + "\nParticle shaders used in quarn1:\n    2x SpriteCard\n    1x Refract\n" + rule +
	                         "\n\n");
}

TEST_F(ParticleMaterialTest, TextureClampFromOldSettings)
{
	struct Case_t
	{
		const char* m_pSettings;
		bool m_bClamp;
	} cases[] = {
	    {"clampt 1\n", true},
	    {"\"ClampT\" \"1\"\n", true},
	    {"nocompress 1\nclampt 0\n", false},
	    {"# comment\n// clampt 1\n\nclampt 2 // trailing\n", true},
	    {"lonekey\nclampt 1\n", false}, // a key without a value ends the scan
	    {"clampt#1\n", false},
	    {"", false},
	};
	for (const Case_t& c : cases)
	{
		OldContentFile("materialsrc/fx/beam.txt", c.m_pSettings);
		// The texture name maps to a settings file of the same name: materials/fx/beam.ztex is
		// looked up as materialsrc/fx/beam.txt. The file is rewritten for each case, so the answer
		// must come from a fresh read. Any non-zero value clamps, as 2 does.
		EXPECT_EQ(GetTextureClampT("materials/fx/beam.ztex"), c.m_bClamp) << c.m_pSettings;
	}
	OldContentFile("materialsrc/fx/beam.txt", "clampt 1\n");
	// A texture without a settings file is simply not clamped.
	EXPECT_FALSE(GetTextureClampT("materials/fx/other.ztex"));
	// The white texture of a renderer without material is named with backslashes; it has old settings too.
	OldContentFile("materialsrc/lights/white.txt", "clampt 1\n");
	EXPECT_TRUE(GetTextureClampT("materials\\lights\\white.ztex"));
	// Only names in the new materials folder map back to old settings; others are not cut blindly.
	OldContentFile("materialsrc/beam.txt", "clampt 1\n");
	// The settings made above hold "clampt 1", so a wrong mapping would return true and be
	// noticed. Cutting ten characters off "materialsXbeam.ztex" without looking at them would
	// leave "beam.ztex" and find materialsrc/beam.txt.
	for (const char* name : {"fx/beam.ztex", "materialsXbeam.ztex", "materials/../materialsrc/fx/beam.ztex",
	                         "materials/../../old/content/materialsrc/fx/beam.ztex"})
		EXPECT_FALSE(GetTextureClampT(name)) << name;
}

TEST_F(ParticleMaterialTest, NamesFromMaterialsStayInsideTheirFolder)
{
	MakeFile("old/secret.zmt", "\"SpriteCard\"\n{\n\"$basetexture\" \"fx/spark\"\n}\n");
	// The names cover a plain climb, a climb that starts inside a valid folder, and an absolute
	// path.
	for (const char* name : {"../secret", "fx/../../secret", "/tmp/secret"})
	{
		ClearParticleImportWarnings();
		std::string texture;
		RenderOpMaterialParams_t params;
		EXPECT_FALSE(GetRenderOpMaterialParams(name, texture, params, true)) << name;
		EXPECT_EQ(GetParticleImportWarnings(),
		          std::vector<std::string>{std::string("WARNING: Refusing material path '") + name +
		                                   "': it leaves the materials folder.\n"});
		// An empty shader list shows that the name was refused before any material file was read.
		EXPECT_TRUE(GetParticleShaders().empty()) << name;
	}
	MakeFile("old/content/outside.tga", TgaBytes(2, 2, Checker()));
	// The material's own name is valid, so it is read and only its texture is refused. From
	// old/content/materialsrc the name climbs two levels to old and comes down at
	// old/content/outside.tga, a file that exists, so the refusal cannot be mistaken for a missing
	// source.
	SpriteMaterial("fx/escape", "\"$basetexture\" \"../../content/outside\"\n");
	ClearParticleImportWarnings();
	std::string texture;
	RenderOpMaterialParams_t params;
	EXPECT_FALSE(GetRenderOpMaterialParams("fx/escape", texture, params, true));
	EXPECT_EQ(GetParticleImportWarnings(),
	          std::vector<std::string>{"WARNING: Refusing texture path '../../content/outside' of '" +
	                                   P("old/game/materials/fx/escape.zmt") + "': it leaves the materials folder.\n"});
	// Not only the result matters: nothing may have been written at the places outside the new
	// materials folder.
	EXPECT_FALSE(implibtest::PathExists(P("new/content/outside.tga")));
	EXPECT_FALSE(implibtest::PathExists(P("new/outside.tga")));
}

// Names from old materials reach messages with their control characters escaped: a name could otherwise move the
// cursor or retitle the terminal of whoever reads the import's output.
TEST_F(ParticleMaterialTest, NamesInWarningsShowControlCharactersEscaped)
{
	// Here the control characters come from inside a material file, while the other two cases pass
	// them in the material name itself.
	SpriteMaterial("fx/title", "\"$basetexture\" \"../../\x1b]0;t\x07\"\n");
	struct Case_t
	{
		const char* m_pszMaterial;
		std::string m_Expected;
	};
	// The doubled backslashes stand for visible text: the escape character must appear as the four
	// characters \x1b. In the second case one backslash is the path separator and the next begins
	// the escape, so separators are not escaped themselves.
	const Case_t cases[] = {
	    {"../\x1b[2J", "WARNING: Refusing material path '../\\x1b[2J': it leaves the materials folder.\n"},
	    {"fx/\x1b[2J", "WARNING: Failed to find ZMT for render op: 'materials\\fx\\\\x1b[2J.zmt'\n"},
	    {"fx/title", "WARNING: Refusing texture path '../../\\x1b]0;t\\x07' of '" +
	                     P("old/game/materials/fx/title.zmt") + "': it leaves the materials folder.\n"},
	};
	for (const Case_t& c : cases)
	{
		ClearParticleImportWarnings();
		std::string texture;
		RenderOpMaterialParams_t params;
		EXPECT_FALSE(GetRenderOpMaterialParams(c.m_pszMaterial, texture, params, true));
		EXPECT_EQ(GetParticleImportWarnings(), std::vector<std::string>{c.m_Expected});
	}
}
