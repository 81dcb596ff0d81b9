// The brix specular groups when no texture can be generated: the constant roughness, cube-map scalar, metalness and
// flags each old parameter set gives, under the default settings and under a settings file that changes the range.
#include "materialtestenv.h"

#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/materialreflectionbrix.h>
#include <quarn1importlib/materialtypes.h>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
enum Group_t
{
	CHARACTER,
	LIGHTMAPPED,
	VERTEXLIT,
};

// Squares off, range 0.1 to 0.9: v = 0.1 + 0.8 * (1 - x).
constexpr const char* kLinearSettings = R"(s { SquareRoughness 0 RoughnessMin 0.1 RoughnessMax 0.9 })";

struct ReflectionCase_t
{
	const char* m_pName;
	Group_t m_Group;
	const char* m_pMaterial;
	const char* m_pSettings; // null: the default settings
	const char* m_pRoughness;
	const char* m_pCubeMapScalar; // null: not written
	const char* m_pMetalness;     // null: not written
	int m_nDirect, m_nIndirect;   // -1: not written
};

const ReflectionCase_t kReflectionCases[] = {
    // Character: no envmap, nothing generated: x = 1.
    {"character, plain", CHARACTER, R"(Character { })", nullptr, "[0.000000 0.000000 0.000000 1.000000]", nullptr,
     nullptr, -1, -1},
    {"character, plain, linear range", CHARACTER, R"(Character { })", kLinearSettings,
     "[0.100000 0.100000 0.100000 1.000000]", nullptr, nullptr, -1, -1},
    // A tint without light scale makes l = 0: the scalar is 0 and x stays 1.
    {"character, tint without light scale", CHARACTER, R"(Character { "$envmap" "env" "$envmaptint" "[1 0.5 0]" })",
     nullptr, "[0.000000 0.000000 0.000000 1.000000]", "0.000000", nullptr, -1, -1},
    // l = 1 * 0.5: x = 0.75, (1 - 0.75)^2 = 0.0625; linear: 0.1 + 0.8 * 0.25 = 0.3.
    {"character, envmap with light scale", CHARACTER,
     R"(Character { "$envmap" "env" "$envmaptint" "1" "$envmaplightscale" "0.5" })", nullptr,
     "[0.062500 0.062500 0.062500 1.000000]", "0.500000", nullptr, -1, -1},
    {"character, envmap with light scale, linear range", CHARACTER,
     R"(Character { "$envmap" "env" "$envmaptint" "1" "$envmaplightscale" "0.5" })", kLinearSettings,
     "[0.300000 0.300000 0.300000 1.000000]", "0.500000", nullptr, -1, -1},

    // Lightmapped layer: phong with exponent 32 and nothing to generate from: p = 0.75, x = max(0, 0.75).
    {"lightmapped, phong only", LIGHTMAPPED, R"(LightmappedGeneric { "$phong" 1 "$phongexponent" 32 })", nullptr,
     "[0.062500 0.062500 0.062500 1.000000]", nullptr, nullptr, 1, 1},
    {"lightmapped, phong only, linear range", LIGHTMAPPED, R"(LightmappedGeneric { "$phong" 1 "$phongexponent" 32 })",
     kLinearSettings, "[0.300000 0.300000 0.300000 1.000000]", nullptr, nullptr, 1, 1},
    // Nothing generated, so the tint is still read (scalar and metalness), but the roughness is the default texture.
    {"lightmapped, neither phong nor envmap", LIGHTMAPPED, R"(LightmappedGeneric { "$envmaptint" "[1 0 0]" })", nullptr,
     "materials/default/default_rough_q1import.tga", "0.212500", "0.212500", -1, -1},
    // A grey tint: h = 0.5, no metalness; x = 0.5 -> 0.25.
    {"lightmapped, grey envmap tint", LIGHTMAPPED,
     R"(LightmappedGeneric { "$envmap" "env" "$envmaptint" "[0.5 0.5 0.5]" })", nullptr,
     "[0.250000 0.250000 0.250000 1.000000]", "0.500000", nullptr, -1, 1},
    // A coloured tint: h = 0.2125, the metalness; x = 0.2125 -> 0.7875^2 = 0.62015625.
    {"lightmapped, coloured envmap tint", LIGHTMAPPED,
     R"(LightmappedGeneric { "$envmap" "env" "$envmaptint" "[1 0 0]" })", nullptr,
     "[0.620156 0.620156 0.620156 1.000000]", "0.212500", "0.212500", -1, 1},
    // Phong and envmap: p = 5/64 * 0.5 + 0.5 = 0.5390625, h = 1, x = (1 + p) / 2 = 0.76953125 -> 0.2304688^2.
    {"lightmapped, phong with envmap, albedo tint", LIGHTMAPPED,
     R"(LightmappedGeneric { "$phong" 1 "$envmap" "env" "$phongalbedotint" 1 })", nullptr,
     "[0.053116 0.053116 0.053116 1.000000]", nullptr, "1.000000", 1, 1},
    // Light scale with an exact pair: h = 1 * min(1, (1 - 0.2) * 0.5) = 0.4 -> 0.36.
    {"lightmapped, envmap light scale", LIGHTMAPPED,
     R"(LightmappedGeneric { "$envmap" "env" "$envmaplightscale" 1 "$envmaplightscaleminmax" "[0.2 0.5]" })", nullptr,
     "[0.360000 0.360000 0.360000 1.000000]", nullptr, nullptr, -1, 1},

    // Vertex-lit: phong without envmap: m counts as 0, x = max(0, e = 1).
    {"vertex-lit, phong only", VERTEXLIT, R"(VertexLitGeneric { "$phong" 1 })", nullptr,
     "[0.000000 0.000000 0.000000 1.000000]", nullptr, nullptr, 1, 1},
    // Envmap with a grey tint and no phong: m = 0.5 -> 0.25; linear: 0.1 + 0.8 * 0.5 = 0.5.
    {"vertex-lit, envmap tint", VERTEXLIT, R"(VertexLitGeneric { "$envmap" "env" "$envmaptint" "0.5" })", nullptr,
     "[0.250000 0.250000 0.250000 1.000000]", "0.500000", nullptr, -1, 1},
    {"vertex-lit, envmap tint, linear range", VERTEXLIT, R"(VertexLitGeneric { "$envmap" "env" "$envmaptint" "0.5" })",
     kLinearSettings, "[0.500000 0.500000 0.500000 1.000000]", "0.500000", nullptr, -1, 1},
    // Fresnel without phong: m = 1 * 0.4 -> 0.36.
    {"vertex-lit, envmap fresnel", VERTEXLIT,
     R"(VertexLitGeneric { "$envmap" "env" "$envmapfresnel" "1" "$envmapfresnelminmaxexp" "[0 0.4 2]" })", nullptr,
     "[0.360000 0.360000 0.360000 1.000000]", nullptr, nullptr, -1, 1},
    {"vertex-lit, neither", VERTEXLIT, R"(VertexLitGeneric { })", nullptr,
     "materials/default/default_rough_q1import.tga", nullptr, nullptr, -1, -1},
};

class BrixSpecularTest : public MaterialTest
{
protected:
	void UseSettings(const char* text)
	{
		if (text)
			MakeFile("new/game/quarn1import_materialsettings.txt", text);
		else
			std::remove(P("new/game/quarn1import_materialsettings.txt").c_str());
		FreeMaterialProcessingSettingsFile();
		ResetMaterialProcessingSettings(GetMaterialProcessingSettings());
		ProcessTextureBRIXKV(GetMaterialProcessingSettings());
	}
};

TEST_F(BrixSpecularTest, ConstantRoughnessAndFlagsWhenNothingIsGenerated)
{
	SetModNames("brixmod", "brix");
	for (const ReflectionCase_t& c : kReflectionCases)
	{
		UseSettings(c.m_pSettings);
		TreeHolder oldMaterial(Parse(c.m_pMaterial));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		const MaterialSubrect_t subrect;
		// The base and bump textures named have no old files: no generation can succeed.
		switch (c.m_Group)
		{
		case CHARACTER:
			PopulateSpecular_character_brix(newMaterial.Get(), oldMaterial.Get(), "brix/none", "brix/none_normal",
			                                "TextureRoughness", subrect);
			break;
		case LIGHTMAPPED:
			PopulateSpecular_lightmappedgeneric_brix(newMaterial.Get(), oldMaterial.Get(), "brix/none", "",
			                                         "TextureRoughness", subrect, 1);
			break;
		case VERTEXLIT:
			PopulateSpecular_vertexlitgeneric_brix(newMaterial.Get(), oldMaterial.Get(), "brix/none", nullptr,
			                                       "TextureRoughness", subrect);
			break;
		}
		EXPECT_STREQ(newMaterial->GetString("TextureRoughness", "<none>"), c.m_pRoughness) << c.m_pName;
		EXPECT_STREQ(newMaterial->GetString("g_flCubeMapScalar", "<none>"),
		             c.m_pCubeMapScalar ? c.m_pCubeMapScalar : "<none>")
		    << c.m_pName;
		EXPECT_STREQ(newMaterial->GetString("g_flMetalness", "<none>"), c.m_pMetalness ? c.m_pMetalness : "<none>")
		    << c.m_pName;
		EXPECT_EQ(newMaterial->GetInt("F_SPECULAR_DIRECT", -1), c.m_nDirect) << c.m_pName;
		EXPECT_EQ(newMaterial->GetInt("F_SPECULAR_INDIRECT", -1), c.m_nIndirect) << c.m_pName;
	}
}

TEST_F(BrixSpecularTest, LayerTwoReadsItsOwnKeys)
{
	SetModNames("brixmod", "brix");
	UseSettings(nullptr);
	// Layer 2 reads "$phongexponent2" (64: p = 1) and not "$phongexponent".
	TreeHolder oldMaterial(Parse(R"(LightmappedGeneric { "$phong" 1 "$phongexponent" 0 "$phongexponent2" 64 })"));
	TreeHolder newMaterial(new KeyValues("Layer0"));
	PopulateSpecular_lightmappedgeneric_brix(newMaterial.Get(), oldMaterial.Get(), nullptr, nullptr,
	                                         "TextureLayer2Roughness", MaterialSubrect_t(), 2);
	EXPECT_STREQ(newMaterial->GetString("TextureLayer2Roughness"), "[0.000000 0.000000 0.000000 1.000000]");
}

TEST_F(BrixSpecularTest, GeneratedTextureReplacesTheConstant)
{
	SetModNames("brixmod", "brix");
	UseSettings(nullptr);
	OldContentFile("materialsrc/brix/skin.tga", TgaBytes(2, 2, Checker()));
	OldTexture("materials/brix/skin.ztf", "size 4 4\nformat DXT1\n");
	OldContentFile("materialsrc/brix/exponent.tga", TgaBytes(2, 2, Checker()));
	OldTexture("materials/brix/exponent.ztf", "size 4 4\nformat DXT1\n");
	// A positive exponent drops the exponent texture: the base alone is read, so a missing exponent texture does
	// not stop the generation.
	TreeHolder oldMaterial(Parse(
	    R"(VertexLitGeneric { "$phong" 1 "$phongexponent" 20 "$basemapalphaphongmask" 1 "$phongexponenttexture" "brix/gone" })"));
	TreeHolder newMaterial(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	PopulateSpecular_vertexlitgeneric_brix(newMaterial.Get(), oldMaterial.Get(), "brix/skin", nullptr,
	                                       "TextureRoughness", MaterialSubrect_t());
	EXPECT_STREQ(newMaterial->GetString("TextureRoughness"), "materials/brix/skin_rough.tga") << log.All();
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/brix/skin_rough.tga")));
	EXPECT_FALSE(log.Has("gone")) << log.All();
}

// The phong amount and the contrast-brightness pair of a lightmapped layer are read as a vector text reads: every
// component the text does not give is 0, not the value the layer starts from. A blue texel shows the third amount
// component (luminance weight 0.0721 of blue), the pair shows in the grey step; phong exponent 64 gives strength 1.
struct PhongAmountCase_t
{
	const char* m_pName;
	const char* m_pKeys; // added to the phong layer
	int m_nRoughness;    // the red byte of the generated texel, default settings (squared, 0 to 1)
};

const PhongAmountCase_t kPhongAmountCases[] = {
    // x = 0.0721: r = 0.9279, squared 0.8610 -> 219.
    {"no amount, no pair", "", 219},
    {"three amounts", R"("$phongamount" "[1 1 1]")", 219},
    // x = 0.1442: r = 0.8558, squared 0.7324 -> 186.
    {"one number fills every amount", R"("$phongamount" "2")", 186},
    // Blue's weight is the unread third component: 0, so x = 0 and r = 1 -> 255.
    {"two amounts", R"("$phongamount" "[1 1]")", 255},
    // A text that fails to parse keeps what it read (1, 1) and zeroes the rest.
    {"amount with a bad element", R"("$phongamount" "[1 1 x]")", 255},
    // y = 0.0721 + 0.25: r = 0.6779, squared 0.4596 -> 117.
    {"contrast and brightness", R"("$phongmaskcontrastbrightness" "[1 0.25]")", 117},
    // (2, 0): y = max(0, (0.0721 - 0.5) * 2 + 0.5) = 0, r = 1 -> 255.
    {"contrast alone", R"("$phongmaskcontrastbrightness" "[2]")", 255},
    // An empty pair is (0, 0): y = 0.5, r = 0.5, squared 0.25 -> 63.
    {"empty pair", R"("$phongmaskcontrastbrightness" "[]")", 63},
};

TEST_F(BrixSpecularTest, PhongAmountAndContrastReadAsVectorTexts)
{
	SetModNames("brixmod", "brix");
	UseSettings(nullptr);
	int index = 0;
	for (const PhongAmountCase_t& c : kPhongAmountCases)
	{
		// A texture of its own per case: each generation starts from the art, never from an earlier result.
		const std::string name = "brix/blue" + std::to_string(index++);
		OldContentFile("materialsrc/" + name + ".tga", TgaBytes(2, 2, Solid(2, 2, 0, 0, 255, 255)));
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT1\n");
		const std::string text = std::string(R"(LightmappedGeneric { "$phong" 1 "$phongexponent" 64 )") + c.m_pKeys + " }";
		TreeHolder oldMaterial(Parse(text.c_str()));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		testsupport::CLogCapture log;
		PopulateSpecular_lightmappedgeneric_brix(newMaterial.Get(), oldMaterial.Get(), name.c_str(), nullptr,
		                                         "TextureLayer1Roughness", MaterialSubrect_t(), 1);
		const std::string written = "materials/" + name + "_rough.tga";
		ASSERT_STREQ(newMaterial->GetString("TextureLayer1Roughness"), written.c_str()) << c.m_pName << log.All();
		CUtlVector<uint8> texels;
		int width = 0;
		int height = 0;
		ASSERT_TRUE(TGALoader::LoadRGBA8888(NewContent(written).c_str(), texels, width, height)) << c.m_pName;
		ASSERT_EQ(width * height, 4) << c.m_pName;
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(texels[i * 4], c.m_nRoughness) << c.m_pName << " texel " << i;
	}
}
} // namespace
