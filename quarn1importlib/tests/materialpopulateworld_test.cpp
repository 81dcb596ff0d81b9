// The populate steps of the world, effect and water shaders: for each shader and named variant one old material,
// converted whole, with the keys its new material ends with and the textures it wrote.
#include "materialtestenv.h"

#include <bitmap/tga.h>
#include <plinth0/utlvector.h>

#include <cstdio>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// "Key=value" lines of a tree in order, "Block.Key=value" inside blocks; legacy_import (the old material) left out.
void Flatten(KeyValues* tree, const std::string& prefix, std::string& out)
{
	// Walks the children in file order and does not sort or merge, so the resulting text pins the
	// order of the keys, and a key written twice gives two lines.
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		// A key with children counts as a block, one without children as a value, so an empty
		// block would come out as a single value line.
		if (key->GetFirstSubKey())
		{
			// The old material is dropped by name at whatever depth it occurs. For other blocks
			// the name and a dot are added to the prefix: g_vTexCoordOffset inside DynamicParams
			// becomes DynamicParams.g_vTexCoordOffset. A dot within a key name looks the same as
			// nesting in the result.
			if (std::strcmp(key->GetName(), "legacy_import") != 0)
				Flatten(key, prefix + key->GetName() + ".", out);
			// A block gets no line of its own; it shows only through the prefix of the keys inside
			// it.
			continue;
		}
		out += prefix + key->GetName() + "=" + key->GetString() + "\n";
	}
}

// Tests here make their old textures first, then describe materials as Case_t rows and pass them
// to Run one at a time. The mods, the whitelist and the material change with each row, while the
// art stays for the whole test and is shared by its rows. A texture name without a matching Art or
// SolidArt call, such as w/gone or d/gone, is how a row asks for a texture that cannot be
// converted.
class PopulateWorldTest : public MaterialTest
{
protected:
	// An old texture with source art: a 2 x 2 image of four colours and alphas, so that no channel is one colour.
	void Art(const std::string& name)
	{
		// The varied texels matter because a channel of one colour may be written as a constant in
		// the material and not as a file, and most rows here expect files.
		OldContentFile("materialsrc/" + name + ".tga", TgaBytes(2, 2, Checker()));
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT5\n");
	}
	// An old texture whose art is one colour (r, g, b, a).
	void SolidArt(const std::string& name, uint8 r, uint8 g, uint8 b, uint8 a, int size = 2)
	{
		// size is the edge length in texels, so the default 2 gives 2 x 2 x 4 = 16 bytes and 20
		// gives 1600. The game texture below says 4 by 4 in both cases.
		OldContentFile("materialsrc/" + name + ".tga", TgaBytes(size, size, Solid(size, size, r, g, b, a)));
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT5\n");
	}

	// Initialised by position like a plain struct. The last two fields have defaults, so most rows
	// stop after the list of files; a row that wants only a message has to write nullptr for the
	// path in front of it.
	struct Case_t
	{
		const char* m_pName;
		const char* m_pOldMod;
		// Together with the old shader this picks the new one. The same Water material becomes
		// brix_water.zfx for brix and water_orra.zfx for orragame, and WorldVertexTransition
		// becomes vr_simple_2way_blend.zfx for wemgame with no whitelist entry.
		const char* m_pNewMod;
		// The whitelist names a starting point and not always the final shader: simple.zfx turns
		// into complex.zfx as soon as the material is alpha-tested or translucent.
		const char* m_pWhitelisted; // the shader the whitelist gives the material, or null
		const char* m_pMaterial;    // at materials/case/m.zmt unless m_pPath says otherwise
		bool m_bResult;
		// Null means that the conversion must end as an error material. Run then checks the shader
		// name and that the material is not remembered, and compares no other keys.
		const char* m_pExpected;            // Flatten of the written material
		// Not a complete list: Run checks that these files exist and does not look at others. An
		// empty list means that the row makes no statement about files.
		std::vector<const char*> m_Written; // files of the new content tree the conversion made
		// Worth setting where the folder itself changes the outcome. The row under
		// materials/overlays/ expects F_OVERLAY=1 and has its alpha test and blending reset.
		const char* m_pPath = nullptr;
		const char* m_pMessage = nullptr; // logged on the way
	};

	// Converts one row and compares the result. State and whitelist are brought in line with the
	// row before the material is written and converted, because rows of a test share one
	// environment and nearly always the same material path. The written file is then loaded back
	// as a tree, so the comparison is about keys and values and not about tabs or quotes.
	void Run(const Case_t& c)
	{
		// Most rows write to materials/case/m.zmt. Without the reset, a material converted by the
		// row before would still be remembered under that path.
		ResetState();
		SetModNames(c.m_pOldMod, c.m_pNewMod);
		const std::string path = c.m_pPath ? c.m_pPath : "materials/case/m.zmt";
		// Clears the entry of the previous row. The return value is ignored because the file is
		// often not there. Without this, a row with a null shader would still be steered by the
		// old entry; in VrBlends the wemgame row follows two rows that ask for vr_standard.zfx.
		std::remove(P("new/game/zmttozmat_whitelist.txt").c_str());
		// The entry pairs the path of this very material with the shader, so a row with its own
		// m_pPath is whitelisted under that path too.
		if (c.m_pWhitelisted)
			MakeFile("new/game/zmttozmat_whitelist.txt",
			         "whitelist { \"" + path + "\" \"" + std::string(c.m_pWhitelisted) + "\" }\n");
		OldGameFile(path, c.m_pMaterial);
		testsupport::CLogCapture log;
		CUtlString newPath;
		// The converter wants somewhere to put this flag, but no row checks it.
		bool skipped = false;
		const bool result = ConvertZMTtoZMAT(newPath, path.c_str(), false, false, &skipped);
		EXPECT_EQ(result, c.m_bResult) << c.m_pName << "\n" << log.All();
		// The file is looked up where the converter says it wrote it, not at a path worked out
		// here. That path may contain backslashes, so they are turned into forward slashes before
		// it is joined to the new content root.
		std::string relative = newPath.Get();
		for (char& ch : relative)
			ch = ch == '\\' ? '/' : ch;
		TreeHolder written(new KeyValues("Layer0"));
		// A failed conversion writes a material as well, so loading must succeed for good and
		// failing rows alike. ASSERT leaves Run at once, since the checks below would have no tree
		// to read, but the loop of the calling test goes on with the next row.
		ASSERT_TRUE(written->LoadFromFile(m_pFs, NewContent(relative).c_str(), nullptr)) << c.m_pName << log.All();
		if (!c.m_pExpected)
		{
			EXPECT_STREQ(written->GetString("Shader"), "error.zfx") << c.m_pName;
			// A failed material must stay open for another attempt and so must not be reported as
			// converted.
			EXPECT_FALSE(IsMaterialConverted(path.c_str())) << c.m_pName;
		}
		else
		{
			std::string flat;
			Flatten(written.Get(), "", flat);
			// Compares the complete list of keys, so an extra key fails the row just as a lost one
			// does. Adding an output key to a shader step means updating the rows of that shader.
			EXPECT_EQ(flat, c.m_pExpected) << c.m_pName << "\n" << log.All();
		}
		if (c.m_pMessage)
		{
			EXPECT_TRUE(log.Has(c.m_pMessage)) << c.m_pName << "\n" << log.All();
		}
		for (const char* file : c.m_Written)
			EXPECT_TRUE(implibtest::PathExists(NewContent(file))) << c.m_pName << ": " << file;
	}
};

// Shows how two old layers map to two different blends. In vr_standard the first layer fills
// TextureColor and the second fills TextureLayer1Color, so the new numbering is one behind the
// old. In vr_simple_2way_blend the layers are A and B, and the common steps then name the first
// one again as TextureColor and TextureNormal.
TEST_F(PopulateWorldTest, VrBlends)
{
	Art("w/rock");
	Art("w/grass");
	Art("w/mask");
	Art("w/rock_n");
	Art("w/grass_n");
	// The middle row has a $bumpmap2 but neither $bumpmap nor $basetexture2. F_BLEND=1 is written
	// all the same, while the lone second normal map leaves no key behind.
	const Case_t cases[] = {
	    {"vr_standard, every layer key",
	     "q1",
	     "q2",
	     "vr_standard.zfx",
	     R"(WorldVertexTransition { "$basetexture" "w/rock" "$basetexture2" "w/grass" "$blendmodulatetexture" "w/mask"
	        "$bumpmap" "w/rock_n" "$bumpmap2" "w/grass_n" })",
	     true,
	     "Shader=vr_standard.zfx\n"
	     "TextureLayer1Color=materials/w/grass_color.tga\n"
	     "TextureLayer1RevealMask=materials/w/mask_blend.tga\n"
	     "F_BLEND=1\n"
	     "TextureNormal=materials/w/rock_n_normal.tga\n"
	     "TextureLayer1Normal=materials/w/grass_n_normal.tga\n"
	     "F_BLEND_NORMALS=1\n"
	     // The common steps make the first layer's colour and normal map.
	     "TextureColor=materials/w/rock_color.tga\n"
	     "F_NORMAL_MAP=1\n",
	     {"materials/w/grass_color.tga", "materials/w/mask_blend.tga", "materials/w/grass_n_normal.tga"}},
	    {"vr_standard, base texture only",
	     "q1",
	     "q2",
	     "vr_standard.zfx",
	     R"(WorldVertexTransition { "$basetexture" "w/rock" "$bumpmap2" "w/grass_n" })",
	     true,
	     "Shader=vr_standard.zfx\nF_BLEND=1\nTextureColor=materials/w/rock_color.tga\n",
	     {}},
	    {"vr_simple_2way_blend for the wem game",
	     "q1",
	     "wemgame",
	     nullptr,
	     R"(WorldVertexTransition { "$basetexture" "w/rock" "$basetexture2" "w/grass" "$blendmodulatetexture" "w/mask"
	        "$bumpmap" "w/rock_n" "$bumpmap2" "w/grass_n" })",
	     true,
	     "Shader=vr_simple_2way_blend.zfx\n"
	     "TextureColorA=materials/w/rock_color.tga\n"
	     "TextureColorB=materials/w/grass_color.tga\n"
	     "TextureMask=materials/w/mask_blend.tga\n"
	     "TextureNormalA=materials/w/rock_n_normal.tga\n"
	     "TextureNormalB=materials/w/grass_n_normal.tga\n"
	     "TextureColor=materials/w/rock_color.tga\n"
	     "TextureNormal=materials/w/rock_n_normal.tga\n"
	     "F_NORMAL_MAP=1\n",
	     {"materials/w/rock_color.tga", "materials/w/grass_n_normal.tga"}},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// The w/gone layer has no art, so both blends have to give up and leave an error material. Rock
// and mask do exist, which makes the second layer the only possible reason for the failure.
TEST_F(PopulateWorldTest, VrBlendFailuresMakeErrorMaterials)
{
	Art("w/rock");
	// Must exist for the check after Run to mean something: without art for the mask,
	// mask_blend.tga would be absent no matter where the conversion stopped.
	Art("w/mask");
	const Case_t cases[] = {
	    // A missing second layer stops both blends before the blend mask is looked at.
	    {"vr_standard, missing second layer",
	     "q1",
	     "q2",
	     "vr_standard.zfx",
	     R"(WorldVertexTransition { "$basetexture" "w/rock" "$basetexture2" "w/gone" "$blendmodulatetexture" "w/mask" })",
	     false,
	     nullptr,
	     {}},
	    {"vr_simple_2way_blend, missing second layer",
	     "q1",
	     "wemgame",
	     nullptr,
	     R"(WorldVertexTransition { "$basetexture" "w/rock" "$basetexture2" "w/gone" "$blendmodulatetexture" "w/mask" })",
	     false,
	     nullptr,
	     {}},
	};
	for (const Case_t& c : cases)
	{
		Run(c);
		// Proves the order of the steps. The mask could have been converted, so its absence shows
		// that the blend stopped at the second layer. Moving the mask ahead of the layers would
		// fail here.
		EXPECT_FALSE(implibtest::PathExists(NewContent("materials/w/mask_blend.tga"))) << c.m_pName;
	}
}

// The first row gives each numeric key a different value from 2 to 12, so a value that lands under
// the wrong name is noticed. Those numbers are written with six decimals, while $phongtint and
// $BLOODCOLOR are carried over as text, [1 0.5 0.5] staying just that. $BLOODMASKRANGE needs
// exactly two numbers: [0.2 0.8] gives a minimum and a maximum, [0.2 0.8 1] gives no key.
TEST_F(PopulateWorldTest, InfectedCharacters)
{
	Art("inf/body");
	Art("inf/detail");
	Art("inf/grad");
	Art("inf/wound");
	const Case_t cases[] = {
	    {"every key",
	     "q1",
	     "q2",
	     nullptr,
	     R"(infected { "$basetexture" "inf/body" "$detail" "inf/detail" "$gradienttexture" "inf/grad"
	        "$woundcutouttexture" "inf/wound" "$detailscale" "2" "$skintintgradient" "3" "$colortintgradient" "4"
	        "$sheetindex" "5" "$phongtint" "[1 0.5 0.5]" "$BLOODCOLOR" "[0.3 0 0]" "$DEFAULTPHONGEXPONENT" "6"
	        "$SKINPHONGEXPONENT" "7" "$BLOODPHONGEXPONENT" "8" "$BLOODSPECBOOST" "9" "$CUTOUTDECALMAPPINGSCALE" "10"
	        "$CUTOUTTEXTUREBIAS" "11" "$BLOODMASKRANGE" "[0.2 0.8]" "$phongboost" "12" })",
	     true,
	     "Shader=gorm_infected.zfx\n"
	     "F_SPECULAR=1\n"
	     "F_DETAIL_TEXTURE=1\n"
	     "g_flDetailScale=2.000000\n"
	     "g_flGradSelectSkin=3.000000\n"
	     "g_flGradSelectTint=4.000000\n"
	     "g_flTileIndex=5.000000\n"
	     "g_vSpecularTint=[1 0.5 0.5]\n"
	     "g_vBloodColor=[0.3 0 0]\n"
	     "g_flGenericSpecularExponent=6.000000\n"
	     "g_flSkinSpecularExponent=7.000000\n"
	     "g_flBloodSpecularExponent=8.000000\n"
	     "g_flBloodSpecularBoost=9.000000\n"
	     "g_flCutOutDecalMappingScale=10.000000\n"
	     "g_flCutoutTextureBias=11.000000\n"
	     "g_flBloodMaskRangeMin=0.200000\n"
	     "g_flBloodMaskRangeMax=0.800000\n"
	     "g_flSpecularCoefficient=12.000000\n"
	     "TextureDetailBlendAndSpecMask=materials/inf/body_detail_spec.tga\n"
	     "TextureBloodAndEyeMask=materials/inf/body_blood_eye.tga\n"
	     "TextureSkinAndColorTint=materials/inf/body_skintint.tga\n"
	     "TextureLuminosity=materials/inf/body_lum.tga\n"
	     "TextureDetailColor=materials/inf/detail_mod2x.tga\n"
	     "TextureDetailSpecMask=materials/inf/detail_specmask.tga\n"
	     "TextureGradient=materials/inf/grad_color.tga\n"
	     "TextureCutOutDecal=materials/inf/wound_mask.tga\n"
	     "TextureColor=materials/inf/body_color.tga\n",
	     {"materials/inf/body_detail_spec.tga", "materials/inf/body_blood_eye.tga", "materials/inf/body_skintint.tga",
	      "materials/inf/body_lum.tga", "materials/inf/detail_specmask.tga", "materials/inf/wound_mask.tga"}},
	    {"no keys; a blood range of three",
	     "q1",
	     "q2",
	     nullptr,
	     R"(infected { "$BLOODMASKRANGE" "[0.2 0.8 1]" })",
	     true,
	     // Without a base texture (the fallback is missing here too) the common steps add nothing.
	     "Shader=gorm_infected.zfx\nF_SPECULAR=1\nF_DETAIL_TEXTURE=1\n",
	     {}},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// The table checks only the names of the four masks; this test reads their pixels. Each mask must
// be a grey image of one channel of inf/body, so the numbers in the table below are offsets within
// an RGBA texel: 0 for the detail and specular mask up to 3 for the luminosity taken from alpha.
TEST_F(PopulateWorldTest, InfectedMasksAreTheFourChannelsOfTheBaseTexture)
{
	Art("inf/body");
	Run({"channels",
	     "q1",
	     "q2",
	     nullptr,
	     R"(infected { "$basetexture" "inf/body" })",
	     true,
	     "Shader=gorm_infected.zfx\n"
	     "F_SPECULAR=1\n"
	     "F_DETAIL_TEXTURE=1\n"
	     "TextureDetailBlendAndSpecMask=materials/inf/body_detail_spec.tga\n"
	     "TextureBloodAndEyeMask=materials/inf/body_blood_eye.tga\n"
	     "TextureSkinAndColorTint=materials/inf/body_skintint.tga\n"
	     "TextureLuminosity=materials/inf/body_lum.tga\n"
	     "TextureColor=materials/inf/body_color.tga\n",
	     {}});
	// The same bytes that Art wrote into the source image, so they serve as the reference.
	const std::vector<uint8> art = Checker();
	const struct
	{
		const char* m_pFile;
		int m_nChannel;
	} splits[] = {{"materials/inf/body_detail_spec.tga", 0},
	              {"materials/inf/body_blood_eye.tga", 1},
	              {"materials/inf/body_skintint.tga", 2},
	              {"materials/inf/body_lum.tga", 3}};
	for (const auto& split : splits)
	{
		CUtlVector<uint8> texels;
		int width = 0;
		int height = 0;
		// ASSERT because the loop below indexes the loaded texels. It ends the whole test, so
		// masks later in the table are then not looked at.
		ASSERT_TRUE(TGALoader::LoadRGBA8888(NewContent(split.m_pFile).c_str(), texels, width, height)) << split.m_pFile;
		// Four texels are needed, as in the art; a resized mask would make the comparison by index
		// meaningless or read past the end.
		ASSERT_EQ(width * height, 4);
		for (int i = 0; i < 4; ++i)
		{
			// Four bytes per texel plus the channel: texel 2 of the skin tint mask is compared
			// with byte 2 x 4 + 2 = 10 of the art.
			const uint8 expected = art[std::size_t(i * 4 + split.m_nChannel)];
			// Red, green and blue must all carry the channel value, which is what makes the mask
			// grey. The alpha of the written mask is not checked.
			EXPECT_EQ(texels[i * 4 + 0], expected) << split.m_pFile << " texel " << i;
			EXPECT_EQ(texels[i * 4 + 1], expected) << split.m_pFile << " texel " << i;
			EXPECT_EQ(texels[i * 4 + 2], expected) << split.m_pFile << " texel " << i;
		}
	}
}

// The plain shader and its brix relative treat the same gaps differently. simple.zfx writes a
// four-part white tint unasked and leaves TextureNormal out when there is no bump map;
// brix_simple.zfx writes a tint only when $color is given and falls back to default_normal.tga.
// Their default roughness textures differ as well.
TEST_F(PopulateWorldTest, SimpleShaders)
{
	Art("s/wall");
	Art("s/wall_n");
	// Alpha test and translucency both need a shader that can do them, so those rows end in
	// complex.zfx and gain g_flIOR. In the brix rows $alpha 0.5 gives g_flOpacityScale, while
	// $alpha 1 is fully opaque and writes nothing. The tint 0.735357 is 0.5 converted from linear
	// to sRGB.
	const Case_t cases[] = {
	    {"simple, base only",
	     "q1",
	     "q2",
	     "simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "s/wall" })",
	     true,
	     "Shader=simple.zfx\n"
	     "TextureColor=materials/s/wall_color.tga\n"
	     "g_vColorTint=[1.000000 1.000000 1.000000 1.000000]\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough.tga\n",
	     {"materials/s/wall_color.tga"}},
	    {"simple, alpha test switches to complex",
	     "q1",
	     "q2",
	     "simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "s/wall" "$bumpmap" "s/wall_n" "$alphatest" "1" "$AlphaTestReference" "0.25" })",
	     true,
	     "Shader=complex.zfx\n"
	     "TextureColor=materials/s/wall_color.tga\n"
	     "g_vColorTint=[1.000000 1.000000 1.000000 1.000000]\n"
	     "TextureNormal=materials/s/wall_n_normal.tga\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough.tga\n"
	     "g_flIOR=1.500000\n"
	     "TextureTranslucency=materials/s/wall_trans.tga\n"
	     "F_ALPHA_TEST=1\n"
	     "g_flAlphaTestReference=0.250000\n",
	     {"materials/s/wall_trans.tga", "materials/s/wall_n_normal.tga"}},
	    {"simple, translucent",
	     "q1",
	     "q2",
	     "simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "s/wall" "$translucent" "1" })",
	     true,
	     "Shader=complex.zfx\n"
	     "TextureColor=materials/s/wall_color.tga\n"
	     "g_vColorTint=[1.000000 1.000000 1.000000 1.000000]\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough.tga\n"
	     "g_flIOR=1.500000\n"
	     "TextureTranslucency=materials/s/wall_trans.tga\n"
	     "F_TRANSLUCENT=1\n",
	     {}},
	    {"simple, render-target base texture",
	     "q1",
	     "q2",
	     "simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "_rt_camera" })",
	     false,
	     nullptr,
	     {}},
	    {"brix simple, every group",
	     "brixold",
	     "brix",
	     "brix_simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "s/wall" "$basetexturetransform" "center .5 .5 scale 2 3 rotate 45 translate 0.1 0.2"
	        "$bumpmap" "s/wall_n" "$color" "[0.5 1 1]" "$alpha" "0.5" })",
	     true,
	     "Shader=brix_simple.zfx\n"
	     "TextureColor=materials/s/wall_color.tga\n"
	     "g_vTexCoordCenter=[0.500000 0.500000]\n"
	     "g_vTexCoordScale=[2.000000 3.000000]\n"
	     "g_vTexCoordRotation=45.000000\n"
	     "g_vTexCoordOffset=[0.100000 0.200000]\n"
	     "TextureNormal=materials/s/wall_n_normal.tga\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough_q1import.tga\n"
	     "g_vColorTint=[0.735357 1.000000 1.000000]\n"
	     "g_flOpacityScale=0.500000\n",
	     {}},
	    {"brix simple, bump map that cannot be had, opaque",
	     "brixold",
	     "brix",
	     "brix_simple.zfx",
	     R"(VertexLitGeneric { "$basetexture" "s/wall" "$bumpmap" "s/none" "$alpha" "1" })",
	     true,
	     "Shader=brix_simple.zfx\n"
	     "TextureColor=materials/s/wall_color.tga\n"
	     "TextureNormal=materials/default/default_normal.tga\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough_q1import.tga\n",
	     {}},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// Decals and refraction, again in the plain, brix and orra forms. The projected decal needs no
// shader name of its own in brix: LightmappedGeneric with $decal is enough to reach
// brix_projected_decals.zfx.
TEST_F(PopulateWorldTest, ProjectedAndRefraction)
{
	Art("d/stain");
	Art("d/glass_n");
	Art("d/tint");
	// The sign of $FALLOFF_RANGE carries meaning: -32 is written as a range of 32 together with
	// F_SLOPED=1. In refract a blur amount of 0 leaves F_BLUR out and does not write it as 0.
	// Without $scaleamount the texture scale is [1 1], and without $refractamount the brix row
	// gets 0. Its scroll at 90 degrees gives the offset float2( -0.000, 0.500 ).
	const Case_t cases[] = {
	    {"brix projected decal",
	     "brixold",
	     "brix",
	     nullptr,
	     R"(LightmappedGeneric { "$basetexture" "d/stain" "$decal" "1" "$translucent" "1" "$color" "[1 1 1]" "$alpha" "0.75" })",
	     true,
	     "Shader=brix_projected_decals.zfx\n"
	     "TextureColor=materials/d/stain_color.tga\n"
	     "TextureTranslucency=materials/d/stain_trans.tga\n"
	     "F_NORMAL_MAP=0\n"
	     "TextureAmbientOcclusion=materials/default/default_ao.tga\n"
	     "TextureMetalness=materials/default/default_metal.tga\n"
	     "TextureRoughness=materials/default/default_rough_q1import.tga\n"
	     "F_SPECULAR=1\n"
	     "F_SPECULAR_CUBE_MAP=1\n"
	     "g_vColorTint=[1.000000 1.000000 1.000000]\n"
	     "g_flOpacityScale=0.750000\n",
	     {"materials/d/stain_trans.tga"}},
	    {"orra projected, falloff below zero",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(Projected { "$basetexture" "d/stain" "$MOD2X" "1" "$SOLID_RANGE" "4" "$FALLOFF_RANGE" "-32" "$FALLOFF_FINAL" "0.5" })",
	     true,
	     "Shader=projected_orra.zfx\n"
	     "TextureColor=materials/d/stain_color.tga\n"
	     "TextureTranslucency=materials/d/stain_trans.tga\n"
	     "F_USE_SHEETS=0\n"
	     "F_MOD_2X=1\n"
	     "F_ADDITIVE_BLENDING=0\n"
	     "g_flSolidRange=4.000000\n"
	     "g_flAlphaRange=0.000000\n"
	     "F_SLOPED=1\n"
	     "g_flFalloffRange=32.000000\n"
	     "g_flFalloffFinal=0.500000\n"
	     "F_FALLOFF=2\n",
	     {"materials/d/stain_trans.tga"}},
	    {"orra projected, missing texture",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(Projected { "$basetexture" "d/gone" })",
	     false,
	     nullptr,
	     {}},
	    {"refract",
	     "q1",
	     "q2",
	     nullptr,
	     R"(Refract { "$bluramount" "1" "$refractamount" "0.2" "$normalmap" "d/glass_n" "$refracttinttexture" "d/tint" })",
	     true,
	     "Shader=refract.zfx\n"
	     "F_BLUR=1\n"
	     "g_flRefractScale=0.200000\n"
	     "TextureNormal=materials/d/glass_n_normal.tga\n"
	     "TextureTintTexture=materials/d/tint_color.tga\n"
	     "F_TINT_TEXTURE=1\n"
	     "g_vTexCoordScale=[1.000000 1.000000]\n",
	     {}},
	    {"refract without blur names no blur feature",
	     "q1",
	     "q2",
	     nullptr,
	     R"(Refract { "$bluramount" "0" "$refractamount" "0.1" })",
	     true,
	     "Shader=refract.zfx\n"
	     "g_flRefractScale=0.100000\n"
	     "g_vTexCoordScale=[1.000000 1.000000]\n",
	     {}},
	    {"brix refract with proxies",
	     "brixold",
	     "brix",
	     nullptr,
	     R"(Refract { "$scaleamount" "[2 3]" "Proxies" { "TextureScroll" { "texturescrollvar" "$bumptransform"
	        "texturescrollrate" "0.5" "texturescrollangle" "90" } "Sine" { "resultvar" "$alpha" } } })",
	     true,
	     "Shader=brix_refract.zfx\n"
	     "g_flRefractScale=0.000000\n"
	     "g_vTexCoordScale=[2.000000 3.000000]\n"
	     "DynamicParams.g_vTexCoordOffset=frac( float2( -0.000, 0.500 ) * time() )\n",
	     {},
	     nullptr,
	     "Encountered unsupported proxy \"Sine\"!"},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// Besides single keys this covers values that several old keys share. $scroll1 [0.1 0.2 0] and
// $scroll2 [0.3 0.4] are packed into the one vector [0.1 0.2 0.3 0.4], the third number of the
// first being dropped. A TextureScroll on $bumptransform becomes a dynamic offset, while the
// AnimatedTexture proxy is only logged and does not fail the conversion.
TEST_F(PopulateWorldTest, Water)
{
	Art("wt/ripples");
	Art("wt/flow");
	Art("wt/noise");
	// A second old material that is never passed to Run. The last row names it as the
	// $fallbackmaterial of its lowend block, and its values become the low-end keys: power 7 and
	// surface factor 0.25 beside the power 3 of the row itself. It must exist before that row
	// runs.
	OldGameFile("materials/wt/low.zmt", R"(Water { "$REFLECTION_POWER" "7" "$SURFACE_FACTOR" "0.25" })");
	// The two orra rows belong together: without a fallback material the low-end keys repeat the
	// values of the material, so power 3 appears twice. The Attributes lines mark a water volume,
	// and the brix row with %compilewater 0 accordingly has none. $forcefresnel 0.5 replaces the
	// fresnel feature by a fixed g_flReflectance of 0.5.
	const Case_t cases[] = {
	    {"brix water",
	     "brixold",
	     "brix",
	     nullptr,
	     R"(Water { "$normalmap" "wt/ripples" "$scroll1" "[0.1 0.2 0]" "$scroll2" "[0.3 0.4]" "$flowmap" "wt/flow"
	        "$flow_noise_texture" "wt/noise" "$flow_timescale" "2" "$reflecttint" "[0.5 0.5 1]" "$fogcolor" "[0.2 0.3 0.4]"
	        "$forcefresnel" "0.5" "$fogend" "100" "$forcecheap" "1" "$lightmapwaterfog" "1"
	        "Proxies" { "TextureScroll" { "texturescrollvar" "$bumptransform" "texturescrollrate" "1" "texturescrollangle" "0" }
	                    "AnimatedTexture" { "animatedtexturevar" "$normalmap" } } })",
	     true,
	     "Shader=brix_water.zfx\n"
	     "TextureNormal=materials/wt/ripples_normal.tga\n"
	     "g_vExtraTexCoordScroll=[0.100000 0.200000 0.300000 0.400000]\n"
	     "F_FLOW_NORMALS=1\n"
	     "TextureFlow=materials/wt/flow_flow.tga\n"
	     "TextureNoise=materials/wt/noise_noise.tga\n"
	     "g_flWorldUvScale=1.000000\n"
	     "g_flNormalUvScale=1.000000\n"
	     "g_flNormalFlowTimeIntervalInSeconds=0.400000\n"
	     "g_flNormalFlowUvScrollDistance=0.250000\n"
	     "g_flBumpStrength=1.000000\n"
	     "g_flNoiseUvScale=1.000000\n"
	     "g_flFlowTimeScale=2.000000\n"
	     "g_vReflectionTint=[0.500000 0.500000 1.000000]\n"
	     "g_flReflectionAmount=1.000000\n"
	     "g_flRefractionAmount=1.000000\n"
	     "g_vWaterFogColor=[0.200000 0.300000 0.400000]\n"
	     "F_FRESNEL=0\n"
	     "g_flReflectance=0.500000\n"
	     "g_flWaterDepth=100.000000\n"
	     "F_REFLECTION_TYPE=1\n"
	     "F_LIGHTMAP_WATER_FOG=1\n"
	     "F_DISABLE_REFRACTION=1\n"
	     "DynamicParams.g_vNormalTexCoordOffset=frac( float2( 1.000, 0.000 ) * time() )\n"
	     "Attributes.mapbuilder.nonsolid=1\n"
	     "Attributes.mapbuilder.water=1\n",
	     {"materials/wt/flow_flow.tga", "materials/wt/noise_noise.tga"},
	     nullptr,
	     "Encountered unsupported proxy \"AnimatedTexture\"!"},
	    {"brix water, no water volume, no textures",
	     "brixold",
	     "brix",
	     nullptr,
	     R"(Water { "%compilewater" "0" })",
	     true,
	     "Shader=brix_water.zfx\n"
	     "g_flReflectionAmount=1.000000\n"
	     "g_flRefractionAmount=1.000000\n"
	     "F_FRESNEL=1\n",
	     {}},
	    {"brix water, failing flow noise",
	     "brixold",
	     "brix",
	     nullptr,
	     R"(Water { "$flowmap" "wt/flow" "$flow_noise_texture" "wt/gone" })",
	     false,
	     nullptr,
	     {"materials/wt/flow_flow.tga"}},
	    {"orra water, own low-end values",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(Water { "$normalmap" "wt/ripples" "$REFLECTTINT" "[1 1 1]" "$REFLECTION_POWER" "3" "$BASE_BLOOM" "0.5"
	        "$REFLECTION_DIR" "[0 1 0]" })",
	     true,
	     "Shader=water_orra.zfx\n"
	     "TextureNormal=materials/wt/ripples_normal.tga\n"
	     "g_vReflectionTint=[1.000000 1.000000 1.000000]\n"
	     "g_flReflectionAmount=1.000000\n"
	     "g_flRefractionAmount=1.000000\n"
	     "F_FRESNEL=1\n"
	     "g_vReflectionDir=[0.000000 1.000000 0.000000]\n"
	     "g_flReflectionPower=3.000000\n"
	     "g_flBaseBloom=0.500000\n"
	     "g_vLowEndReflectionDir=[0.000000 1.000000 0.000000]\n"
	     "g_flLowEndReflectionPower=3.000000\n"
	     "g_flLowEndBaseBloom=0.500000\n"
	     "Attributes.mapbuilder.nonsolid=1\n"
	     "Attributes.mapbuilder.water=1\n",
	     {}},
	    {"orra water, fallback material",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(Water { "$REFLECTION_POWER" "3" "lowend" { "$fallbackmaterial" "wt/low" } })",
	     true,
	     "Shader=water_orra.zfx\n"
	     "g_flReflectionAmount=1.000000\n"
	     "g_flRefractionAmount=1.000000\n"
	     "F_FRESNEL=1\n"
	     "g_flReflectionPower=3.000000\n"
	     "g_flLowEndSurfaceFactor=0.250000\n"
	     "g_flLowEndReflectionPower=7.000000\n"
	     "Attributes.mapbuilder.nonsolid=1\n"
	     "Attributes.mapbuilder.water=1\n",
	     {}},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// In these shaders one old specular texture supplies several new ones. The _spec ending is dropped
// before the new ending is added, so o/ground_spec is written as ground_refl, ground_selfillum and
// ground_scroll, next to the ground_color made from o/ground.
TEST_F(PopulateWorldTest, OrraWorldShaders)
{
	Art("o/ground");
	Art("o/ground_spec");
	Art("o/rock");
	Art("o/rock_spec");
	Art("o/ice_n");
	// Alpha 255 throughout makes this the texture with nothing to test or blend, which the overlay
	// row needs. With the varied texels of Art its translucency would be a file and not a
	// constant.
	SolidArt("o/opaque", 200, 100, 50, 255);
	// Old layer 4 of Multiblend is index 0 in the new shader: $baseTexture4 ends in TextureColor0
	// and $Scroll4WaveHeight 3 in g_flScrollWaveHeight0. Once waves are enabled, the keys of all
	// four layers are written, with 6 seconds per cycle where nothing is given. A solid colour
	// makes the first row ignore its base texture, although that texture exists.
	const Case_t cases[] = {
	    {"global lit, solid colour",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(GlobalLitSimple { "$solid_color" "[1 0 0]" "$basetexture" "o/ground" })",
	     true,
	     "Shader=global_lit_simple.zfx\nF_SOLID_COLOR=1\ng_vColorTint=[1.000000 0.000000 0.000000]\n",
	     {}},
	    {"global lit, translucent scrolling specular",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(GlobalLitSimple { "$basetexture" "o/ground" "$spectexture" "o/ground_spec" "$translucent" "1" "$additive" "1"
	        "$scroll_uv_scale" "0.5" "$scroll_uv_direction" "[1 0]" "$SPECULAR_INTENSITY" "2" "$mod2x" "1" })",
	     true,
	     "Shader=global_lit_simple.zfx\n"
	     "F_TRANSLUCENT=1\n"
	     "F_ADDITIVE_BLEND=1\n"
	     "TextureColor=materials/o/ground_color.tga\n"
	     "F_SPECULAR=1\n"
	     "g_flSpecularIntensity=2.000000\n"
	     "F_SCROLL_UV=1\n"
	     "g_flScrollUvSpeed=0.500000\n"
	     "g_vScrollUvDirection=[1.000000 0.000000]\n"
	     "TextureReflectance=materials/o/ground_refl.tga\n"
	     "TextureSelfIllumMask=materials/o/ground_selfillum.tga\n"
	     "TextureBloom=[0.000000 0.000000 0.000000 0.000000]\n"
	     "TextureScrollSpeed=materials/o/ground_scroll.tga\n"
	     "TextureTranslucency=materials/o/ground_trans.tga\n"
	     "F_MOD_2X=1\n",
	     {"materials/o/ground_refl.tga", "materials/o/ground_selfillum.tga", "materials/o/ground_scroll.tga"}},
	    {"global lit overlay, alpha-tested opaque base",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(GlobalLitSimple { "$basetexture" "o/opaque" "$alphatest" "1" "$translucent" "1" "$additive" "1" })",
	     true,
	     "Shader=global_lit_simple.zfx\n"
	     "F_ALPHA_TEST=0\n"
	     "TextureColor=materials/o/opaque_color.tga\n"
	     // The opaque alpha is one colour: white grey, no alpha of its own; alpha test and blending are reset.
	     "TextureTranslucency=[1.000000 1.000000 1.000000 0.000000]\n"
	     "F_TRANSLUCENT=0\n"
	     "F_OVERLAY=1\n",
	     {},
	     "materials/overlays/m.zmt"},
	    {"multiblend",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(Multiblend { "$basetexture" "o/ground" "$baseTexture4" "o/rock" "$spectexture2" "o/rock_spec" "$scale" "2"
	        "$scroll2" "[0.5 0.25]" "$ScrollWaveEnable" "1" "$Scroll4WaveHeight" "3" })",
	     true,
	     "Shader=multiblend.zfx\n"
	     "TextureColor1=materials/o/ground_color.tga\n"
	     "TextureRevealMask1=materials/o/ground_blend.tga\n"
	     "TextureColor0=materials/o/rock_color.tga\n"
	     "TextureRevealMask0=materials/o/rock_blend.tga\n"
	     "TextureReflectance2=materials/o/rock_refl.tga\n"
	     "TextureSelfIllumMask2=materials/o/rock_selfillum.tga\n"
	     "TextureBloom2=materials/o/rock_bloom.tga\n"
	     "g_flTexCoordScale1=2.000000\n"
	     "g_flTexCoordScale2=1.000000\n"
	     "g_flTexCoordScale3=1.000000\n"
	     "g_flTexCoordScale0=1.000000\n"
	     "g_flTexCoordRotate1=0.000000\n"
	     "g_flTexCoordRotate2=0.000000\n"
	     "g_flTexCoordRotate3=0.000000\n"
	     "g_flTexCoordRotate0=0.000000\n"
	     "g_vTexCoordScroll2=[0.500000 0.250000]\n"
	     "g_vTexCoordScroll0=[0.500000 0.250000]\n"
	     "F_SCROLL_WAVES=1\n"
	     "g_flScrollWaveHeight1=0.000000\n"
	     "g_flScrollWaveSecondsPerCycle1=6.000000\n"
	     "g_flScrollWaveOffsetSeconds1=0.000000\n"
	     "g_flScrollWaveCycleSkip1=0.000000\n"
	     "g_flScrollWaveHeight2=0.000000\n"
	     "g_flScrollWaveSecondsPerCycle2=6.000000\n"
	     "g_flScrollWaveOffsetSeconds2=0.000000\n"
	     "g_flScrollWaveCycleSkip2=0.000000\n"
	     "g_flScrollWaveHeight3=0.000000\n"
	     "g_flScrollWaveSecondsPerCycle3=6.000000\n"
	     "g_flScrollWaveOffsetSeconds3=0.000000\n"
	     "g_flScrollWaveCycleSkip3=0.000000\n"
	     "g_flScrollWaveHeight0=3.000000\n"
	     "g_flScrollWaveSecondsPerCycle0=6.000000\n"
	     "g_flScrollWaveOffsetSeconds0=0.000000\n"
	     "g_flScrollWaveCycleSkip0=0.000000\n"
	     "Attributes.orra.nav.walkable=1\n",
	     {"materials/o/rock_blend.tga", "materials/o/rock_bloom.tga"}},
	    {"ice surface",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(IceSurface { "$basetexture" "o/ground" "$normalmap" "o/ice_n" "$specMaskTexture" "o/rock" "$envmap" "ENV_CUBEMAP"
	        "$interiorcolor" "[0.5 0.5 0.5]" })",
	     true,
	     "Shader=ice_surface_orra.zfx\n"
	     "g_flBumpStrength=1.000000\n"
	     "g_flFresnelBumpStrength=1.000000\n"
	     "g_flSpecularExponent=16.000000\n"
	     "g_flSpecularScale=0.000000\n"
	     "g_vEnvironmentMapTint=[1.000000 1.000000 1.000000]\n"
	     "g_flInteriorRefractStrength=0.000000\n"
	     "g_flInteriorRefractBlur=0.000000\n"
	     "g_flInteriorAmbientLightScale=0.300000\n"
	     "g_flInteriorDirectLightScale=0.300000\n"
	     "g_vInteriorLightTint=[0.735357 0.735357 0.735357]\n"
	     "g_flTexCoordScale=0.000000\n"
	     "TextureColor=materials/o/ground_color.tga\n"
	     "TextureNormal=materials/o/ice_n_normal.tga\n"
	     "TextureTranslucency=materials/o/rock_trans.tga\n",
	     {"materials/o/rock_trans.tga"}},
	    {"ice surface, missing normal map",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(IceSurface { "$normalmap" "o/gone" })",
	     false,
	     nullptr,
	     {}},
	};
	for (const Case_t& c : cases)
		Run(c);
}

// The hero shader writes most of its keys even when the material sets none of them, as the first
// row shows. The second row packs the special cases into one material, so a change in one of them
// alters a single long expected text; the order of the lines there follows the order of the
// populate step.
TEST_F(PopulateWorldTest, OrraHero)
{
	Art("h/skin");
	Art("h/skin_n");
	// The one mask that exists. Its _masks1 ending is dropped and the image is split into four
	// files: skin_detailmask, skin_diffusemask, skin_metalnessmask and skin_selfillummask.
	Art("h/skin_masks1");
	Art("h/detail1");
	Art("h/detail2");
	Art("h/warp_lightwarp");
	// Stands in for h/gone_normal, which has no art. The converter then converts this shared
	// texture and names it in the material, where a missing base texture, as in the last row,
	// fails the conversion.
	Art("models/development/flatnormal");
	// Does the same for h/gone_masks2, the second mask, and is split into the specular, rim, tint
	// and exponent masks.
	Art("models/development/blankmasks2");
	// Large enough for the nearly-white test, which looks at the inner texels only.
	SolidArt("h/opaque", 90, 90, 90, 255, 20);
	// The Sine proxy on $cloakfactor turns its period of 2 seconds into 2 x pi / 2 = 3.142 and
	// blends between 0 and 1 with it. The second Sine, on $detailfx, adds no key. The hero and
	// arcana proxies are recognised by name alone: the first sets a feature, the second adds a
	// fixed group of dynamic parameters, and their own x value appears nowhere in the output.
	const Case_t cases[] = {
	    {"base texture only",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(CustomHero { "$basetexture" "h/skin" })",
	     true,
	     "Shader=hero.zfx\n"
	     "g_flAmbientScale=1.000000\n"
	     "TextureColor=materials/h/skin_color.tga\n"
	     "g_flDetailBlendToFull=0.000000\n"
	     "g_flDiffuseWarpBlendToFull=0.000000\n"
	     "g_flMetalnessBlendToFull=0.000000\n"
	     "g_flSelfIllumBlendToFull=0.000000\n"
	     "g_flSpecularBlendToFull=0.000000\n"
	     "g_flEnvMapBlendToFull=0.000000\n"
	     "g_flReflectionsTintByBaseBlendToNone=0.000000\n"
	     "g_flSpecularExponentBlendToFull=0.000000\n"
	     "g_vBloomColor=[1.000000 1.000000 1.000000]\n"
	     "g_flBloomScale=0.000000\n"
	     "g_flBloomShift=0.000000\n"
	     "g_flSpecularExponent=0.000000\n"
	     "g_flSpecularScale=0.000000\n"
	     "g_vSpecularColor=[1.000000 1.000000 1.000000]\n"
	     "g_flRimLightScale=0.000000\n"
	     "g_vRimLightColor=[1.000000 1.000000 1.000000]\n",
	     {"materials/h/skin_color.tga"}},
	    {"stand-by textures for missing maps, bright specular colour, details, cloak 0, proxies",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(CustomHero { "$basetexture" "h/opaque" "$translucent" "1" "$normalmap" "h/gone_normal" "$maskmap1" "h/skin_masks1"
	        "$maskmap2" "h/gone_masks2" "$SPECULARSCALE" "1" "$SPECULARCOLOR" "[2 1 1]" "$DETAIL1BLENDMODE" "3"
	        "$DETAIL1" "h/detail1" "$DETAIL2BLENDMODE" "1" "$DETAIL2" "h/detail2" "$DETAIL2SCALE" "4"
	        "$SPECULARWARP" "h/warp_lightwarp" "$DIFFUSEWARP" "h/warp_lightwarp" "$envmap" "env_cubemap" "$CLOAKFACTOR" "0"
	        "Proxies" { "Sine" { "resultVar" "$cloakfactor" "sinemin" "0" "sinemax" "1" "sineperiod" "2" }
	                    "Sine" { "resultVar" "$detailfx" } "hero_proxy" { "x" "1" } "pa_arcana_proxy" { "x" "1" } } })",
	     true,
	     "Shader=hero.zfx\n"
	     "F_TRANSLUCENT=0\n"
	     "g_flAmbientScale=1.000000\n"
	     "TextureColor=materials/h/opaque_color.tga\n"
	     "TextureTranslucency=[1.000000 1.000000 1.000000 0.000000]\n"
	     "F_ALPHA_TEST=0\n"
	     "TextureNormal=materials/models/development/flatnormal_normal.tga\n"
	     "F_MASKS_1=1\n"
	     "TextureDetailMask=materials/h/skin_detailmask.tga\n"
	     "TextureDiffuseWarpMask=materials/h/skin_diffusemask.tga\n"
	     "TextureMetalnessMask=materials/h/skin_metalnessmask.tga\n"
	     "TextureSelfIllumMask=materials/h/skin_selfillummask.tga\n"
	     "F_MASKS_2=1\n"
	     "TextureSpecularMask=materials/models/development/blankmasks2_specmask.tga\n"
	     "TextureRimMask=materials/models/development/blankmasks2_rimmask.tga\n"
	     "TextureTintByBaseMask=materials/models/development/blankmasks2_basetintmask.tga\n"
	     "TextureSpecularExponent=materials/models/development/blankmasks2_specexp.tga\n"
	     "g_flDetailBlendToFull=0.000000\n"
	     "g_flDiffuseWarpBlendToFull=0.000000\n"
	     "g_flMetalnessBlendToFull=0.000000\n"
	     "g_flSelfIllumBlendToFull=0.000000\n"
	     "g_flSpecularBlendToFull=0.000000\n"
	     "g_flEnvMapBlendToFull=0.000000\n"
	     "g_flReflectionsTintByBaseBlendToNone=0.000000\n"
	     "g_flSpecularExponentBlendToFull=0.000000\n"
	     "g_vBloomColor=[1.000000 1.000000 1.000000]\n"
	     "g_flBloomScale=0.000000\n"
	     "g_flBloomShift=0.000000\n"
	     "g_flSpecularExponent=0.000000\n"
	     // [2 1 1] x 1: the brightness moves into the scale, [1 0.5 0.5] goes through sRGB.
	     "g_flSpecularScale=2.000000\n"
	     "g_vSpecularColor=[1.000000 0.735357 0.735357]\n"
	     "F_DETAIL=3\n"
	     "g_flDetailBlendFactor=1.000000\n"
	     "g_vDetailTexCoordScale=[0.000000 0.000000]\n"
	     "TextureDetail=materials/h/detail1_detail.tga\n"
	     "F_DETAIL_2=1\n"
	     "g_flDetail2BlendFactor=0.000000\n"
	     "g_vDetail2TexCoordScale=[4.000000 4.000000]\n"
	     "TextureDetail2=materials/h/detail2_detail2.tga\n"
	     "g_flRimLightScale=0.000000\n"
	     "g_vRimLightColor=[1.000000 1.000000 1.000000]\n"
	     // Detail blend mode 3 turns the specular warp into the diffuse warp.
	     "F_DIFFUSE_WARP=1\n"
	     "TextureDiffuseWarp=materials/h/warp_diffusewarp.tga\n"
	     "F_SPECULAR_CUBE_MAP=1\n"
	     "g_flCubeMapScalar=1.000000\n"
	     "F_USE_HERO_EFFECTS_PROXY=1\n"
	     "DynamicParams.g_flMaterialCloakFactor=lerp( 0.000, 1.000, ( 0.5f * sin( 3.142 * time() ) ) + 0.5f )\n"
	     "DynamicParams.g_flBloomScale=$PA_ARCANA_SPECULAR_BLOOM_SCALE\n"
	     "DynamicParams.g_flDetailBlendFactor=$PA_ARCANA_DETAIL1BLENDFACTOR\n"
	     "DynamicParams.g_vDetailTexCoordScale=$PA_ARCANA_DETAIL1SCALE\n"
	     "DynamicParams.g_vDetail1ColorTint=$PA_ARCANA_DETAIL1TINT\n"
	     "DynamicParams.g_vBloomColor=$PA_ARCANA_SPECULAR_BLOOM_COLOR\n"
	     "F_USE_STATUS_EFFECTS_PROXY=1\n",
	     {"materials/models/development/flatnormal_normal.tga", "materials/h/skin_selfillummask.tga"}},
	    {"missing base texture",
	     "q1",
	     "orragame",
	     nullptr,
	     R"(CustomHero { "$basetexture" "h/gone" })",
	     false,
	     nullptr,
	     {}},
	};
	// The rows share the converted stand-by textures and the art above, but Run gives them a
	// cleared state and a new material each time.
	for (const Case_t& c : cases)
		Run(c);
}
} // namespace
