// Shared parameter groups: base texture, alpha test, translucency, self-illumination, specular, normal map, decal
// texture and tint mask.
#include "materialtestenv.h"

#include <mathlib/colorconversion.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialparamgroups.h>
#include <quarn1importlib/materialtypes.h>

#include <cmath>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// Flattens the direct children, in list order, to "name=value;" text, so one string comparison
// checks names, values, order and the absence of extra keys. Values appear in their string form: a
// float of 0.25 reads 0.250000.
std::string Describe(KeyValues* block)
{
	std::string text;
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
		text += std::string(key->GetName()) + "=" + key->GetString() + ";";
	return text;
}

// Adds ready texture files to the base fixture. A name outside the list in SetUp, such as
// "absent", gets neither source art nor an old texture, which is how the tables reach the failure
// paths.
class ParamGroupTest : public MaterialTest
{
protected:
	void SetUp() override
	{
		MaterialTest::SetUp();
		// Source art with alpha for every texture name the cases use; the old textures are there too.
		for (const char* name : {"base", "bump", "mask", "gloss", "decal", "tint", "iris"})
		{
			// Every name gets the same pixels, so the tables tell the sources apart by output file
			// name alone.
			OldContentFile(std::string("materialsrc/") + name + ".tga", TgaBytes(2, 2, Checker()));
			OldTexture(std::string("materials/") + name + ".ztf", "size 4 4\nformat DXT5\npattern checker\ncell 1\n");
		}
	}

	// Shader is the first key, which is why each expected text begins with it. The caller owns the
	// tree.
	KeyValues* NewMaterial(const char* shader)
	{
		KeyValues* material = new KeyValues("Layer0");
		material->SetString("Shader", shader);
		return material;
	}
};

TEST_F(ParamGroupTest, BaseTextureRows)
{
	// The new shader decides key and file name: generic.zfx writes TextureColor with a _color
	// file, tools_sprite.zfx the same key without the suffix, and ui.zfx the key Texture. "BLACK"
	// becomes a constant colour and needs no file, and "_rt_Camera" succeeds without writing a
	// key.
	struct Case_t
	{
		const char* m_pShader;
		const char* m_pOld;
		// False does not mean that nothing was written: the Black row and the row with $color
		// alone return false and still set TextureColor.
		bool m_bResult;
		const char* m_pBase;
		const char* m_pKeys; // every key after Shader
	} cases[] = {
	    {"generic.zfx", R"(LightmappedGeneric { $basetexture "base" })", true, "base",
	     "TextureColor=materials/base_color.tga;"},
	    {"generic.zfx", R"(LightmappedGeneric { $basetexture "BLACK" })", true, "BLACK",
	     "TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    {"generic.zfx", R"(LightmappedGeneric { $basetexture "_rt_Camera" })", true, "_rt_Camera", ""},
	    {"tools_sprite.zfx", R"(Sprite { $basetexture "base" })", true, "base", "TextureColor=materials/base.tga;"},
	    {"ui.zfx", R"(UnlitGeneric { $basetexture "base" $translucent 1 })", true, "base",
	     "Texture=materials/base.tga;"},
	    {"generic.zfx", R"(Black { })", false, "", "TextureColor=[0.000000 0.000000 0.000000 1.000000];"},
	    // $color 1 gives white, then $Iris overwrites it.
	    {"generic.zfx", R"(LightmappedGeneric { $color 1 $Iris "iris" })", true, "iris",
	     "TextureColor=materials/iris_color.tga;"},
	    // Without $Iris the fallback texture is missing too: the base name ends empty.
	    {"generic.zfx", R"(LightmappedGeneric { $color 1 })", false, "",
	     "TextureColor=[1.000000 1.000000 1.000000 1.000000];"},
	    {"generic.zfx", R"(LightmappedGeneric { $basetexture "absent" })", false, "", ""},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder oldMaterial(Parse(c.m_pOld));
		TreeHolder newMaterial(NewMaterial(c.m_pShader));
		std::string base;
		EXPECT_EQ(ProcessBaseTexture(base, newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t()), c.m_bResult)
		    << c.m_pOld;
		EXPECT_EQ(base, c.m_pBase) << c.m_pOld;
		EXPECT_EQ(Describe(newMaterial.Get()), std::string("Shader=") + c.m_pShader + ";" + c.m_pKeys) << c.m_pOld;
	}
}

TEST_F(ParamGroupTest, AlphaTestAndTranslucency)
{
	// Without $AlphaTestReference the reference is 0.5. $decal leads to translucency just as
	// $translucent does. With ui.zfx the alpha test is not taken up, and translucency sets the
	// flag without a separate texture.
	struct Case_t
	{
		const char* m_pShader;
		const char* m_pOld;
		// A null name, or one with no texture such as "absent", must leave no key behind, the flag
		// included.
		const char* m_pBase; // null: none
		bool m_bAlphaTest, m_bTranslucent;
		const char* m_pKeys;
	} cases[] = {
	    {"generic.zfx", R"(x { $alphatest 1 $AlphaTestReference 0.25 })", "base", true, false,
	     "TextureTranslucency=materials/base_trans.tga;F_ALPHA_TEST=1;g_flAlphaTestReference=0.250000;"},
	    {"generic.zfx", R"(x { $alphatest 1 })", "base", true, false,
	     "TextureTranslucency=materials/base_trans.tga;F_ALPHA_TEST=1;g_flAlphaTestReference=0.500000;"},
	    {"generic.zfx", R"(x { $alphatest 1 })", nullptr, false, false, ""},
	    {"ui.zfx", R"(x { $alphatest 1 })", "base", false, false, ""},
	    {"generic.zfx", R"(x { $decal 1 })", "base", false, true,
	     "TextureTranslucency=materials/base_trans.tga;F_TRANSLUCENT=1;"},
	    {"ui.zfx", R"(x { $translucent 1 })", "base", false, true, "F_TRANSLUCENT=1;"},
	    {"generic.zfx", R"(x { $translucent 1 })", "absent", false, false, ""},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder oldMaterial(Parse(c.m_pOld));
		TreeHolder newMaterial(NewMaterial(c.m_pShader));
		const bool alphaTest = PopulateAlphaTest(newMaterial.Get(), oldMaterial.Get(), c.m_pBase, MaterialSubrect_t());
		// Translucency is tried only after the alpha test has returned false, so a row that
		// expects an alpha test says nothing about what PopulateTranslucency would do with it.
		const bool translucent =
		    !alphaTest && PopulateTranslucency(newMaterial.Get(), oldMaterial.Get(), c.m_pBase, MaterialSubrect_t());
		EXPECT_EQ(alphaTest, c.m_bAlphaTest) << c.m_pOld;
		EXPECT_EQ(translucent, c.m_bTranslucent) << c.m_pOld;
		EXPECT_EQ(Describe(newMaterial.Get()), std::string("Shader=") + c.m_pShader + ";" + c.m_pKeys) << c.m_pOld;
	}
}

TEST_F(ParamGroupTest, SelfIllumination)
{
	// The mask comes from the base texture by default, from $selfillummask when given, and from
	// $envmapmask when $selfillum_envmapmask_alpha is set. That last switch fails without
	// $envmapmask and does not fall back to the base. A tint alone writes nothing.
	struct Case_t
	{
		const char* m_pOld;
		bool m_bResult;
		// 0.735357 is the sRGB value of linear 0.5. The tint, scale and albedo keys are expected
		// only where the old material has a tint.
		const char* m_pKeys;
	} cases[] = {
	    {R"(x { $selfillum 1 })", true, "TextureSelfIllumMask=materials/base_selfillum.tga;F_SELF_ILLUM=1;"},
	    {R"(x { $selfillum 1 $selfillummask "mask" })", true,
	     "TextureSelfIllumMask=materials/mask_selfillum.tga;F_SELF_ILLUM=1;"},
	    {R"(x { $selfillum_envmapmask_alpha 1 $envmapmask "mask" $selfillumtint "[0.5 0.5 0.5]" })", true,
	     "TextureSelfIllumMask=materials/mask_selfillum.tga;F_SELF_ILLUM=1;g_vSelfIllumTint=[0.735357 0.735357 "
	     "0.735357];g_flSelfIllumScale=1.000000;g_flSelfIllumAlbedoFactor=0.125000;"},
	    {R"(x { $selfillum_envmapmask_alpha 1 })", false, ""},
	    {R"(x { $selfillumtint "[4 2 1]" })", false, ""},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder oldMaterial(Parse(c.m_pOld));
		TreeHolder newMaterial(NewMaterial("generic.zfx"));
		EXPECT_EQ(PopulateSelfIllum(newMaterial.Get(), oldMaterial.Get(), "base", MaterialSubrect_t()), c.m_bResult)
		    << c.m_pOld;
		EXPECT_EQ(Describe(newMaterial.Get()), std::string("Shader=generic.zfx;") + c.m_pKeys) << c.m_pOld;
	}
}

TEST_F(ParamGroupTest, SelfIllumTintAboveOneBecomesBrightness)
{
	TreeHolder oldMaterial(Parse(R"(x { $selfillum 1 $selfillumtint "[4 2 1]" })"));
	TreeHolder newMaterial(NewMaterial("generic.zfx"));
	ASSERT_TRUE(PopulateSelfIllum(newMaterial.Get(), oldMaterial.Get(), "base", MaterialSubrect_t()));
	// The largest component is divided out before the sRGB conversion: {4, 2, 1} becomes {1, 0.5,
	// 0.25}, then each is converted. In the other order 4, 2 and 1 would pass through the
	// conversion unchanged, and the result would hold plain 0.5 and 0.25.
	const float expected[3] = {1.0f, LinearToSRGB(0.5f), LinearToSRGB(0.25f)};
	EXPECT_EQ(std::string(newMaterial->GetString("g_vSelfIllumTint")), FormatVectorString(expected, 3));
	EXPECT_FLOAT_EQ(newMaterial->GetFloat("g_flSelfIllumBrightness"), 2.0f);
	EXPECT_FLOAT_EQ(newMaterial->GetFloat("g_flSelfIllumScale"), 1.0f);
	// The 0.5 tint in the SelfIllumination table does set this key; with a component above one the
	// brightness key is written instead.
	EXPECT_EQ(newMaterial->FindKey("g_flSelfIllumAlbedoFactor"), nullptr);
}

TEST_F(ParamGroupTest, SpecularRows)
{
	// Where a row sets several masks, one wins: the base texture's alpha over $envmapmask, and, in
	// the translucent row with a bump map, the bump alpha over the base alpha. Alpha masks go to
	// TextureReflectance, $envmapmask to TextureSpecularMask.
	struct Case_t
	{
		const char* m_pOld;
		const char* m_pBump; // null: none
		bool m_bTranslucent;
		// In the $envmap rows metalness follows the tint: coloured [1 0.5 0.5] gives 1, grey 0.7
		// gives 0, and no tint gives no key. Their gloss is a constant 0.5. The $phong rows set no
		// cube map flag, and take gloss, with range 0 to 1, only from an exponent texture.
		const char* m_pKeys;
	} cases[] = {
	    {R"(x { })", nullptr, false, ""},
	    {R"(x { $envmap "env_cubemap" })", nullptr, false,
	     "F_SPECULAR=1;F_SPECULAR_CUBE_MAP=1;g_vGlossinessRange=[1.000000 1.000000];TextureGlossiness=[0.500000 "
	     "0.500000 0.500000];g_vReflectanceRange=[0.000000 0.100000];"},
	    {R"(x { $envmap "e" $envmapmask "mask" $envmaptint "[1 0.5 0.5]" })", nullptr, false,
	     "F_SPECULAR=1;F_SPECULAR_CUBE_MAP=1;TextureSpecularMask=materials/"
	     "mask_specmask.tga;g_vMetalnessRange=[1.000000 "
	     "1.000000];g_vGlossinessRange=[1.000000 1.000000];TextureGlossiness=[0.500000 0.500000 "
	     "0.500000];g_vReflectanceRange=[0.000000 0.100000];"},
	    {R"(x { $envmap "e" $envmaptint 0.7 $basealphaenvmapmask 1 $envmapmask "mask" })", nullptr, false,
	     "F_SPECULAR=1;TextureReflectance=materials/base_refl.tga;F_SPECULAR_CUBE_MAP=1;g_vMetalnessRange=[0.000000 "
	     "0.000000];g_vGlossinessRange=[1.000000 1.000000];TextureGlossiness=[0.500000 0.500000 "
	     "0.500000];g_vReflectanceRange=[0.000000 0.100000];"},
	    {R"(x { $envmap "e" $basealphaenvmapmask 1 $normalmapalphaenvmapmask 1 })", "bump", true,
	     "F_SPECULAR=1;TextureReflectance=materials/bump_refl.tga;F_SPECULAR_CUBE_MAP=1;g_vGlossinessRange=[1.000000 "
	     "1.000000];TextureGlossiness=[0.500000 0.500000 0.500000];g_vReflectanceRange=[0.000000 0.100000];"},
	    {R"(x { $phong 1 $phongexponenttexture "gloss" $phongalbedotint 1 })", "bump", false,
	     "F_SPECULAR=1;TextureReflectance=materials/bump_refl.tga;TextureGlossiness=materials/gloss_gloss.tga;"
	     "g_vMetalnessRange=[1.000000 1.000000];g_vGlossinessRange=[0.000000 1.000000];g_vReflectanceRange=[0.000000 "
	     "0.100000];"},
	    {R"(x { $phong 1 $basemapalphaphongmask 1 })", nullptr, false,
	     "F_SPECULAR=1;TextureReflectance=materials/base_refl.tga;g_vReflectanceRange=[0.000000 0.100000];"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder oldMaterial(Parse(c.m_pOld));
		TreeHolder newMaterial(NewMaterial("generic.zfx"));
		// The bool after m_bTranslucent is false for each row, so the expected keys hold for that
		// value only.
		PopulateSpecular(newMaterial.Get(), oldMaterial.Get(), "base", c.m_pBump, c.m_bTranslucent, false,
		                 MaterialSubrect_t());
		EXPECT_EQ(Describe(newMaterial.Get()), std::string("Shader=generic.zfx;") + c.m_pKeys) << c.m_pOld;
	}
}

TEST_F(ParamGroupTest, NormalMapDecalAndTintMask)
{
	// Each row aims at one of the three functions called below, so its text also states that the
	// other two write nothing.
	struct Case_t
	{
		const char* m_pOld;
		// Decal mode 0, which is also the default, adds a translucency texture; mode 2 does not.
		// $blendtintbybasealpha wins over $tintmasktexture, so base_tintmask is expected and not
		// tint_tintmask. $notint 0 leaves F_NOTINT out. A missing texture takes its flags with it.
		const char* m_pKeys;
	} cases[] = {
	    {R"(x { $bumpmap "bump" })", "TextureNormal=materials/bump_normal.tga;"},
	    {R"(x { $bumpmap "absent" })", ""},
	    {R"(x { $decaltexture "decal" $decalblendmode 2 })",
	     "TextureDecal=materials/decal_decal.tga;F_DECAL_BLEND_MODE=2;F_DECAL_TEXTURE=1;"},
	    {R"(x { $decaltexture "decal" })",
	     "TextureDecal=materials/decal_decal.tga;F_DECAL_BLEND_MODE=0;TextureDecalTranslucency=materials/"
	     "decal_trans.tga;F_DECAL_TEXTURE=1;"},
	    {R"(x { $decaltexture "absent" })", ""},
	    {R"(x { $tintmasktexture "tint" $notint 0 })", "TextureTintMask=materials/tint_tintmask.tga;F_TINT_MASK=1;"},
	    {R"(x { $blendtintbybasealpha 1 $basetexture "base" $notint 1 })",
	     "TextureTintMask=materials/base_tintmask.tga;F_TINT_MASK=1;F_NOTINT=1;"},
	    {R"(x { $tintmasktexture "tint" $blendtintbybasealpha 1 $basetexture "base" })",
	     "TextureTintMask=materials/base_tintmask.tga;F_TINT_MASK=1;"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder oldMaterial(Parse(c.m_pOld));
		TreeHolder newMaterial(NewMaterial("generic.zfx"));
		const char* bump = PopulateNormalMap(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t());
		PopulateDecalTexture(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t());
		PopulateTintMask(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t());
		// A name comes back exactly when a TextureNormal key was written, so null means no normal
		// map.
		EXPECT_EQ(bump != nullptr, newMaterial->FindKey("TextureNormal") != nullptr) << c.m_pOld;
		EXPECT_EQ(Describe(newMaterial.Get()), std::string("Shader=generic.zfx;") + c.m_pKeys) << c.m_pOld;
	}
}

TEST_F(ParamGroupTest, SelfShadowedBumpIsConvertedToANormalMap)
{
	for (const auto& [ssbump, file] : {std::pair{"1", "bump_normal.tga"}, std::pair{"0", "bump_normal.tga"}})
	{
		// Both passes name the same output file, so the state and the file on disk are dropped
		// before each; otherwise the second pass could end up comparing what the first one wrote.
		ResetState();
		LoadConvertedDestTextures();
		std::remove(NewContent(std::string("materials/") + file).c_str());
		// The raw string stops just after the opening quote of the value and the last piece closes
		// it, giving x { $bumpmap "bump" $ssbump "1" }.
		const std::string text = std::string(R"(x { $bumpmap "bump" $ssbump ")") + ssbump + "\" }";
		TreeHolder oldMaterial(Parse(text.c_str()));
		TreeHolder newMaterial(NewMaterial("generic.zfx"));
		ASSERT_NE(PopulateNormalMap(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t()), nullptr);
		const std::string tga = ReadNewContent(std::string("materials/") + file);
		// A TGA header is 18 bytes long, so the file must hold data beyond it. Without this check
		// an empty read would satisfy the EXPECT_NE below.
		ASSERT_GT(tga.size(), 18u);
		// Self-shadowed bump needs the pixels (written as a TGA); without it the source art is copied as it is.
		if (ssbump[0] == '1')
			EXPECT_NE(tga, TgaBytes(2, 2, Checker())) << ssbump;
		else
			EXPECT_EQ(tga, TgaBytes(2, 2, Checker())) << ssbump;
	}
}
} // namespace
