// The brix populate steps end to end: an old material of each shader and variant converted in a brix mod, the
// written material compared whole (up to the copy of the old one) and the files each conversion writes listed.
#include "materialtestenv.h"

#include <quarn1importlib/materialsettings.h>

#include <algorithm>
#include <filesystem>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// Runs an old material through the complete converter and hands the result back as an Outcome_t,
// so the tests compare strings and lists and need no file handling of their own. The old tree with
// its art is built once in SetUp and stays for the whole test, while Convert empties the new
// content tree ahead of each conversion. That split is what lets a row of kCases list exactly the
// files of its own conversion.
class BrixPopulateTest : public MaterialTest
{
protected:
	// googletest calls this before each TEST_F on a fresh fixture object, so both tests start from
	// the same art. The names brix/missing, brix/missingcube and brix/missing_ao must not get art
	// here: rows use them for textures that cannot be converted, and with art in place those rows
	// would take the normal branch and no longer match.
	void SetUp() override
	{
		// An override replaces the base version, so it has to be called by hand. It goes first
		// because the mod names and the art are laid on top of what it prepares.
		MaterialTest::SetUp();
		// The old mod comes first, the new one second. The new name selects the brix family of
		// shaders, so LightmappedGeneric ends as brix_lightmappedgeneric.zfx; with another name
		// the Shader lines expected in kCases would differ.
		SetModNames("brixmod", "brix");
		// Art with alpha (two by two, four different texels) for the colour, mask and normal textures.
		for (const char* name : {"brix/wall", "brix/wall_normal", "brix/moss", "brix/moss_normal", "brix/blend",
		                         "brix/detail", "brix/skin", "brix/skin_normal", "brix/exponent", "brix/mask"})
			Art(name, Checker());
		// A flat grey without alpha variation: a one-colour texture.
		Art("brix/flat", {128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255});
		// The fallback of a material without base texture.
		Art("lights/white", Solid(2, 2, 255, 255, 255, 255));
		// Referred to as brix/detail_ao, with nothing after the _ao. The converter then treats it
		// as a plain detail texture, writes detail_ao_detail.tga and names it under TextureDetail.
		Art("brix/detail_ao", Checker());
		// Referred to as brix/rock_ao.tga. The dot after _ao makes the converter take it for
		// ambient occlusion: it goes to TextureAmbientOcclusion, the $detailblendfactor of 0.5
		// becomes g_flAmbientOcclusionScale, and no TextureDetail is written. Together with
		// detail_ao it covers both sides of that name test.
		Art("brix/rock_ao", Checker());
	}

	// Makes one old texture as a pair of files, source image and game texture. The vector must
	// hold 2 x 2 x 4 = 16 values, four per texel. Whether the texels differ decides what a row can
	// expect: the even alpha of brix/flat becomes the constant [1 1 1 0] with no flat_trans.tga,
	// while brix/wall, with varying alpha, yields wall_trans.tga. Use differing texels where a row
	// should see a file.
	void Art(const std::string& name, const std::vector<uint8>& rgba)
	{
		// For brix/wall this is materialsrc/brix/wall.tga, the image that supplies the pixels of
		// the converted textures.
		OldContentFile("materialsrc/" + name + ".tga", TgaBytes(2, 2, rgba));
		// The game texture is a short text with a size and a format and carries no pixels. Its 4
		// by 4 is independent of the 2 by 2 art beside it.
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT1\n");
	}

	// The written material up to the copy of the old one.
	std::string WrittenHead(const std::string& relative)
	{
		const std::string text = ReadNewContent(relative);
		// The search text starts with the tab in front of the key, so the cut falls directly after
		// the line break of the last generated line. This is why the expected texts in kCases end
		// with a line break and have no closing brace.
		const std::size_t cut = text.find("\t\"legacy_import\"");
		// Without a legacy_import block the text comes back uncut, with whatever follows the
		// generated keys, so the comparison in Check fails visibly and does not pass on a
		// shortened text.
		return cut == std::string::npos ? text : text.substr(0, cut);
	}

	// Every file below the new content tree, relative, sorted.
	std::vector<std::string> NewContentFiles()
	{
		std::vector<std::string> files;
		// The same root that Convert removes, so the listing and the clean-up cover the same tree.
		// The listed paths are relative to it and start with materials/.
		const std::filesystem::path root = NewContent("");
		// The directory iterator throws if its start directory does not exist. Since Convert
		// deletes the root beforehand, a conversion that writes nothing ends here with an empty
		// list, which Check then reports as an ordinary difference.
		if (!std::filesystem::exists(root))
			return files;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
		{
			// Directories are walked through but not listed. generic_string keeps forward slashes
			// on Windows too, so the paths compare equal to those typed in kCases.
			if (entry.is_regular_file())
				files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
		}
		// The iterator promises no order, yet Check compares the lists element by element. Sorting
		// goes by character value, where a dot comes before an underscore: skin_normal.tga and
		// skin_normal.txt stand ahead of skin_normal_rough.tga in the character row. New rows must
		// list their files in this order.
		std::sort(files.begin(), files.end());
		return files;
	}

public:
	// Public because the free function Check takes it as a parameter and could not name a
	// protected member type. It owns copies of the texts, so it stays valid after the next Convert
	// has deleted the files they were read from.
	struct Outcome_t
	{
		bool m_bResult = false;
		std::string m_Head;
		std::vector<std::string> m_Files;
		std::string m_Log;
	};
	// Takes a material text from an empty new tree to a finished Outcome_t. The old material has
	// the same path on each call, so calls could influence one another through leftover files or
	// remembered conversions; both are cleared first. Only then is the material written, the log
	// capture opened, the conversion run and its output read back.
	Outcome_t Convert(const char* materialText)
	{
		// Without this, files of an earlier row would show up in the list of a later one: the
		// wall_trans.tga of the cable row, for instance, is not among the files of the beach foam
		// row. remove_all accepts a path that does not exist, so the first call needs no special
		// case.
		std::filesystem::remove_all(NewContent(""));
		// After a success the converter remembers materials/brix/test.zmt as converted, which the
		// last test checks through IsMaterialConverted. The next text is written to that same
		// path, so the memory has to go first.
		ResetState();
		// Freed and loaded anew once the tree is empty. Rows share source textures, and a row
		// using brix/wall expects wall_color.tga among its written files, so no texture may count
		// as done because an earlier row converted it.
		FreeConvertedDestTextures();
		LoadConvertedDestTextures();
		OldGameFile("materials/brix/test.zmt", materialText);
		// Opened right before the conversion, so that m_Log is about this material and not about
		// the clean-up steps.
		testsupport::CLogCapture log;
		CUtlString newPath;
		Outcome_t outcome;
		// The null stands where the world tests pass the address of a skipped flag; these tests do
		// not ask for it. The returned path is not used either, since test.zmt becomes test.zmat
		// in the same folder.
		outcome.m_bResult = ConvertZMTtoZMAT(newPath, "materials/brix/test.zmt", false, false, nullptr);
		// Read whatever the result was: a failed populate step still writes a material, with
		// error.zfx as its shader, and the failing rows compare that text too.
		outcome.m_Head = WrittenHead("materials/brix/test.zmat");
		outcome.m_Files = NewContentFiles();
		outcome.m_Log = log.All();
		return outcome;
	}

protected:
};

// Rows of kCases are initialised by position, so the order of these fields is the order of the
// values in a row, and a new field in the middle would shift the rest. Result, material text and
// file list have to match exactly; the log only has to contain a given message. The pointers refer
// to string literals, which live as long as the program.
struct Case_t
{
	const char* m_pName;
	const char* m_pMaterial;
	// A texture that cannot be converted does not always mean false. A missing
	// $blendmodulatetexture fails the lightmapped step, whereas a missing $texture2 of an unlit
	// material is replaced by the constant [0.5 0.5 0.5 1] and the conversion still succeeds.
	bool m_bResult;
	// Colours here have gone from linear to sRGB: 0.5 gives 1.055 x 0.5^(1/2.4) - 0.055 = 0.735357
	// and 0.25 gives 0.537099, while 0 and 1 stay as they are. In the two-layer row $color [0.5
	// 0.5 0.5] is first multiplied by $layertint2 [1 0.5 1], so layer 2 gets [0.735357 0.537099
	// 0.735357]. In a failing row the keys added before the failure remain, followed by
	// g_vErrorColorTint.
	const char* m_pExpected;          // the material up to its legacy_import block
	// The material itself belongs in the list. Textures under materials/default/ are only named by
	// the material and not written, so they are left out, but the fallback lights/white is
	// converted and does appear. A converted normal map brings a .txt beside its .tga.
	std::vector<std::string> m_Files; // every file below the new content tree afterwards
	// A distinctive part of the message is enough. A message does not imply failure: the row with
	// the unsupported Sine proxy logs it and still expects true.
	const char* m_pLog;               // a message the conversion must log, or null
};

// Lays the paths out as indented, quoted lines with a comma at the end, the form they have in a
// row of kCases, so the list that a failed check prints can be compared with the row directly. An
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines)
{
	std::string text;
	for (const std::string& line : lines)
		text += "    \"" + line + "\",\n";
	return text;
}

// Compares one outcome with its row. It uses EXPECT and not ASSERT, so a wrong result does not
// hide a wrong text or file list of the same row, and the rows after it still run. The texts
// streamed after a check are only built when that check fails.
void Check(const Case_t& c, const BrixPopulateTest::Outcome_t& outcome)
{
	EXPECT_EQ(outcome.m_bResult, c.m_bResult) << c.m_pName << "\n" << outcome.m_Log;
	// The left side is a std::string, so this compares characters and not pointers. Tabs, key
	// order and the six decimals of the numbers all count.
	EXPECT_EQ(outcome.m_Head, c.m_pExpected) << c.m_pName << "\n" << outcome.m_Log;
	EXPECT_EQ(outcome.m_Files, c.m_Files) << c.m_pName << "\n" << Join(outcome.m_Files);
	// The guard is needed because find must not be given a null pointer, and most rows leave the
	// message null.
	if (c.m_pLog)
		EXPECT_NE(outcome.m_Log.find(c.m_pLog), std::string::npos) << c.m_pName << "\n" << outcome.m_Log;
}
} // namespace

// One row per populate function and variant; the expected materials were checked by hand against the rules of each
// shader (defaults, key order, colour conversion, which textures are generated and when constants stand in).
const Case_t kCases[] = {
    {"lightmapped, base texture only",
     R"(LightmappedGeneric { "$basetexture" "brix/wall" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"0"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"lightmapped, two layers with phong, tint, transforms, detail",
     R"(WorldVertexTransition
{
	"$basetexture" "brix/wall"
	"$bumpmap" "brix/wall_normal"
	"$basetexture2" "brix/moss"
	"$bumpmap2" "brix/moss_normal"
	"$phong" "1"
	"$phongexponent" "32"
	"$envmap" "env_cubemap"
	"$envmaptint" "[0.5 0.25 0.1]"
	"$basetexturetransform" "center .5 .5 scale 2 2 rotate 90 translate 0 0"
	"$color" "[0.5 0.5 0.5]"
	"$layertint2" "[1 0.5 1]"
	"$detail" "brix/detail"
	"$detailblendmode" "7"
	"$addbumpmaps" "1"
	"$bumpdetailscale1" "0.25"
	"$vertexcolor" "1"
	"$nofog" "1"
})",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Normal"		"materials/brix/wall_normal.tga"
	"TextureLayer1Roughness"		"materials/brix/wall_rough.tga"
	"g_flCubeMapScalar"		"0.292310"
	"F_SPECULAR_DIRECT"		"1"
	"F_SPECULAR_INDIRECT"		"1"
	"g_flMetalness"		"0.292310"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Color"		"materials/brix/moss_color.tga"
	"TextureLayer2Normal"		"materials/brix/moss_normal.tga"
	"TextureLayer2Roughness"		"materials/brix/moss_rough.tga"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"1"
	"g_vLayer1TexCoordCenter"		"[0.500000 0.500000]"
	"g_vLayer1TexCoordScale"		"[2.000000 2.000000]"
	"g_flLayer1TexCoordRotation"		"90.000000"
	"g_vLayer1TexCoordOffset"		"[0.000000 0.000000]"
	"g_vLayer1Tint"		"[0.735357 0.735357 0.735357]"
	"g_vLayer2Tint"		"[0.735357 0.537099 0.735357]"
	"F_FANCY_BLENDING"		"0"
	"F_TEXTURETRANSFORMS"		"1"
	"F_VERTEX_COLOR"		"1"
	"TextureLayer1Detail"		"materials/brix/detail_color.tga"
	"g_vLayer1DetailScale"		"[4.000000 4.000000]"
	"g_vLayer1DetailTintAndBlend"		"[0.250000 1.000000 1.000000 1.000000]"
	"F_DETAILTEXTURE"		"1"
	"F_DETAILBLENDMODE"		"1"
	"F_ADDBUMPMAPS"		"1"
	"g_bFogEnabled"		"0"
)zmat",
     {"materials/brix/detail_color.tga", "materials/brix/moss_color.tga", "materials/brix/moss_normal.tga",
      "materials/brix/moss_normal.txt", "materials/brix/moss_rough.tga", "materials/brix/test.zmat",
      "materials/brix/wall_color.tga", "materials/brix/wall_normal.tga", "materials/brix/wall_normal.txt",
      "materials/brix/wall_rough.tga"},
     nullptr},
    {"lightmapped, blend modulation texture",
     R"(LightmappedGeneric { "$basetexture" "brix/wall" "$basetexture2" "brix/moss" "$blendmodulatetexture" "brix/blend" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Color"		"materials/brix/moss_color.tga"
	"TextureLayer2Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureBlendModulation"		"materials/brix/blend_blend.tga"
	"F_LAYERS"		"1"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"g_vLayer2Tint"		"[1.000000 1.000000 1.000000]"
	"F_FANCY_BLENDING"		"1"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/blend_blend.tga", "materials/brix/moss_color.tga", "materials/brix/test.zmat",
      "materials/brix/wall_color.tga"},
     nullptr},
    {"lightmapped, new layer blending",
     R"(LightmappedGeneric { "$basetexture" "brix/wall" "$basetexture2" "brix/moss" "$NEWLAYERBLENDING" 1 "$LAYERBORDERTINT" "[1 0 0]" "$BLENDSOFTNESS" "0.25" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Color"		"materials/brix/moss_color.tga"
	"TextureLayer2Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"1"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"g_vLayer2Tint"		"[1.000000 1.000000 1.000000]"
	"g_vLayerBorderTint"		"[1.000000 0.000000 0.000000]"
	"g_flBlendSoftness"		"0.250000"
	"g_flLayerBorderStrength"		"0.500000"
	"g_flLayerBorderOffset"		"0.000000"
	"g_flLayerBorderSoftness"		"0.500000"
	"F_FANCY_BLENDING"		"2"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/moss_color.tga", "materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"lightmapped, blend modulation that cannot be converted",
     R"(LightmappedGeneric { "$basetexture" "brix/wall" "$basetexture2" "brix/moss" "$blendmodulatetexture" "brix/missing" })",
     false,
     R"zmat("Layer0"
{
	"Shader"		"error.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Color"		"materials/brix/moss_color.tga"
	"TextureLayer2Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"g_vErrorColorTint"		"[1.000000 0.000000 1.000000 1.000000]"
)zmat",
     {"materials/brix/moss_color.tga", "materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     "PopulateSettings_lightmappedgeneric_brix(5632): ERROR converting 'brix\\missing' by calling ProcessTexture()!"},
    {"lightmapped, alpha test with decal takes the translucent-decal branch",
     R"(WorldVertexTransition { "$basetexture" "brix/flat" "$alphatest" 1 "$decal" 1 "$envmap" "env_cubemap" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/flat_color.tga"
	"TextureLayer1Translucency"		"[1.000000 1.000000 1.000000 0.000000]"
	"F_TRANSLUCENT"		"1"
	"g_flAlphaTestReference"		"0.000000"
	"F_OVERLAY"		"1"
	"F_SPECULAR_INDIRECT"		"1"
	"TextureLayer1Roughness"		"[0.000000 0.000000 0.000000 1.000000]"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"0"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/flat_color.tga", "materials/brix/test.zmat"},
     nullptr},
    {"four-way blend without keys",
     R"(Lightmapped_4WayBlend { })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmapped_4wayblend.zfx"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer3Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer3AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer4Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer4AmbientOcclusion"		"materials/default/default_ao.tga"
	"g_vBlendStart"		"[0.000000 0.000000 0.000000 0.000000]"
	"g_vBlendEnd"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vLumStart"		"[0.000000 0.000000 0.000000 0.000000]"
	"g_vLumEnd"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vLumBlends"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vUVScale"		"[1.000000 1.000000 1.000000 1.000000]"
)zmat",
     {"materials/brix/test.zmat"},
     nullptr},
    {"four-way blend with phong mask, scales and detail",
     R"(Lightmapped_4WayBlend { "$basetexture" "brix/wall" "$basemapalphaphongmask" 1 "$texture2_uvscale" "[2 3]" "$texture3_uvscale" "0.5" "$texture4_blendstart" "0.3" "$detail" "brix/detail" "$detailBlendFactor3" "0.5" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmapped_4wayblend.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/brix/wall_rough.tga"
	"F_SPECULAR_INDIRECT"		"1"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer3Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer3AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer4Roughness"		"[0.900000 0.900000 0.900000 1.000000]"
	"TextureLayer4AmbientOcclusion"		"materials/default/default_ao.tga"
	"g_vBlendStart"		"[0.000000 0.000000 0.000000 0.300000]"
	"g_vBlendEnd"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vLumStart"		"[0.000000 0.000000 0.000000 0.000000]"
	"g_vLumEnd"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vLumBlends"		"[1.000000 1.000000 1.000000 1.000000]"
	"g_vUVScale"		"[1.000000 2.000000 0.500000 1.000000]"
	"TextureDetail"		"materials/brix/detail_color.tga"
	"g_vDetailScale"		"[4.000000 4.000000]"
	"g_vDetailBlendFactors"		"[0.000000 0.000000 0.500000 0.000000]"
	"F_DETAILTEXTURE"		"1"
)zmat",
     {"materials/brix/detail_color.tga", "materials/brix/test.zmat", "materials/brix/wall_color.tga",
      "materials/brix/wall_rough.tga"},
     nullptr},
    {"character",
     R"(Character { "$basetexture" "brix/skin" "$bumpmap" "brix/skin_normal" "$alpha" "0.5" "$color" "[1 0.5 0.25]" "$envmap" "env_cubemap" "$envmaptint" "[1 1 1]" "$envmaplightscale" "0.5" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_character.zfx"
	"TextureColor"		"materials/brix/skin_color.tga"
	"TextureNormal"		"materials/brix/skin_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"g_flCubeMapScalar"		"0.500000"
	"TextureRoughness"		"materials/brix/skin_normal_rough.tga"
	"TextureMetalness"		"[0.000000 0.000000 0.000000 1.000000]"
	"g_vColorTint"		"[1.000000 0.735357 0.537099]"
	"g_flOpacityScale"		"0.500000"
)zmat",
     {"materials/brix/skin_color.tga", "materials/brix/skin_normal.tga", "materials/brix/skin_normal.txt",
      "materials/brix/skin_normal_rough.tga", "materials/brix/test.zmat"},
     nullptr},
    {"character without base texture",
     R"(Character { "$color" "0" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_character.zfx"
	"TextureColor"		"materials/lights/white_color.tga"
	"TextureNormal"		"materials/default/default_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureRoughness"		"[0.000000 0.000000 0.000000 1.000000]"
	"TextureMetalness"		"[0.000000 0.000000 0.000000 1.000000]"
	"g_vColorTint"		"[0.000000 0.000000 0.000000]"
)zmat",
     {"materials/brix/test.zmat", "materials/lights/white_color.tga"},
     "and so the fallback texture (lights/white.tga) was used"},
    {"cable",
     R"(SplineRope { "$basetexture" "brix/wall" "$translucent" 1 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"cables.zfx"
	"TextureColor"		"materials/brix/wall_color.tga"
	"TextureNormal"		"materials/default/default_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureMetalness"		"materials/default/default_metal.tga"
	"TextureRoughness"		"materials/default/default_rough.tga"
	"TextureTranslucency"		"materials/brix/wall_trans.tga"
	"F_TRANSLUCENT"		"1"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga", "materials/brix/wall_trans.tga"},
     nullptr},
    {"cable on a render target",
     R"(SplineRope { "$basetexture" "_rt_camera" })",
     false,
     R"zmat("Layer0"
{
	"Shader"		"error.zfx"
	"g_vErrorColorTint"		"[1.000000 0.000000 1.000000 1.000000]"
)zmat",
     {"materials/brix/test.zmat"},
     "because its source texture _rt_camera is a rendertarget."},
    {"decal-modulate",
     R"(DecalModulate { "$basetexture" "brix/wall" "$translucent" 1 "$alpha" 0.25 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_decalmodulate.zfx"
	"DecalColor"		"materials/brix/wall_color.tga"
	"DecalTranslucency"		"materials/brix/wall_trans.tga"
	"g_flOpacityScale"		"0.250000"
	"F_OVERLAY"		"1"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga", "materials/brix/wall_trans.tga"},
     nullptr},
    {"decal-modulate without base texture",
     R"(DecalModulate { "$color" "[1 1 1]" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_decalmodulate.zfx"
	"g_vColorTint"		"[1.000000 1.000000 1.000000]"
	"F_OVERLAY"		"1"
)zmat",
     {"materials/brix/test.zmat"},
     nullptr},
    {"unlit with second texture, gradient and proxies",
     R"(UnlitGeneric
{
	"$basetexture" "brix/wall"
	"$additive" "1"
	"$alphatest" "1"
	"$texture2" "brix/moss"
	"$texture2transform" "center 0 0 scale 1 4 rotate 0 translate 0.5 0"
	"$gradientmodulation" "1"
	"$GRADIENTCOLORSTOP0" "[1 0 0 0]"
	"$GRADIENTCOLORSTOP1" "[0 1 0]"
	"$ignorez" "1"
	"Proxies"
	{
		"TextureScroll" { "texturescrollvar" "$basetexturetransform" "texturescrollrate" "0.5" "texturescrollangle" "90" }
		"Sine" { "sineperiod" "2" }
	}
})",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_unlitgeneric.zfx"
	"F_UNLIT"		"1"
	"TextureColor"		"materials/brix/wall_color.tga"
	"F_DISABLE_Z_BUFFERING"		"1"
	"F_BLEND_MODE"		"4"
	"F_TWOTEXTURE"		"1"
	"Texture2Color"		"materials/brix/moss_color.tga"
	"Texture2Translucency"		"materials/brix/moss_trans.tga"
	"g_vTexCoord2Center"		"[0.000000 0.000000]"
	"g_vTexCoord2Scale"		"[1.000000 4.000000]"
	"g_vTexCoord2Rotation"		"0.000000"
	"g_vTexCoord2Offset"		"[0.500000 0.000000]"
	"DynamicParams"
	{
		"g_vTexCoordOffset"		"frac( float2( -0.000, 0.500 ) * time() )"
	}
	"F_GRADIENTMODULATION"		"1"
	"g_vGradientColorStop0"		"[1.000000 0.000000 0.000000]"
	"g_vGradientColorStop1"		"[1.000000 1.000000 1.000000]"
	"g_vGradientColorStop2"		"[1.000000 1.000000 1.000000]"
	"g_vGradientModulation_StopPositions"		"[0.000000 1.000000 1.000000]"
)zmat",
     {"materials/brix/moss_color.tga", "materials/brix/moss_trans.tga", "materials/brix/test.zmat",
      "materials/brix/wall_color.tga"},
     "Encountered unsupported proxy \"Sine\"!"},
    {"unlit alpha test",
     R"(UnlitGeneric { "$basetexture" "brix/wall" "$alphatest" 1 "$translucent" 1 "$alpha" "0.5" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_unlitgeneric.zfx"
	"F_UNLIT"		"1"
	"TextureColor"		"materials/brix/wall_color.tga"
	"g_flOpacityScale"		"0.500000"
	"TextureTranslucency"		"materials/brix/wall_trans.tga"
	"F_BLEND_MODE"		"2"
	"g_flAlphaTestReference"		"0.500000"
	"F_TRANSLUCENT"		"1"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga", "materials/brix/wall_trans.tga"},
     nullptr},
    {"unlit beach foam",
     R"(UnlitGeneric { "$basetexture" "brix/wall" "$beachfoam" 1 "$color" "[1 0 0]" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_beachfoam.zfx"
	"F_UNLIT"		"1"
	"TextureColor"		"materials/brix/wall_color.tga"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"unlit moon dome",
     R"(UnlitGeneric { "$basetexture" "brix/wall" "$moondome" 1 "$basetexturetransform" "center .5 .5 scale 1 1 rotate 0 translate 0.25 0" "$texture2" "brix/missingcube" "$cubeparallax" "0.75" "$color" "[1 0 0]" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_moondome.zfx"
	"F_UNLIT"		"1"
	"TextureColor"		"materials/brix/wall_color.tga"
	"g_vTexCoordCenter"		"[0.500000 0.500000]"
	"g_vTexCoordScale"		"[1.000000 1.000000]"
	"g_vTexCoordRotation"		"0.000000"
	"g_vTexCoordOffset"		"[0.250000 0.000000]"
	"g_flCubeParallax"		"0.750000"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     "processing the cubemap texture ($texture2) in \"materials/brix/test.zmt\""},
    {"vertex-lit with phong, exponent texture and detail",
     R"(VertexLitGeneric { "$basetexture" "brix/skin" "$bumpmap" "brix/skin_normal" "$phong" 1 "$phongexponenttexture" "brix/exponent" "$phongboost" "2" "$detail" "brix/detail" "$detailscale" "8" "$alphatest" 1 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_vertexlitgeneric.zfx"
	"TextureColor"		"materials/brix/skin_color.tga"
	"TextureNormal"		"materials/brix/skin_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureMetalness"		"materials/brix/exponent_metal.tga"
	"TextureRoughness"		"materials/brix/skin_normal_rough.tga"
	"F_SPECULAR_DIRECT"		"1"
	"F_SPECULAR_INDIRECT"		"1"
	"TextureTranslucency"		"materials/brix/skin_trans.tga"
	"F_ALPHA_TEST"		"1"
	"g_flAlphaTestReference"		"0.500000"
	"TextureDetail"		"materials/brix/detail_detail.tga"
	"g_vDetailTexCoordScale"		"[8.000000 8.000000]"
	"g_flDetailBlendFactor"		"1.000000"
	"F_DETAIL_TEXTURE"		"1"
)zmat",
     {"materials/brix/detail_detail.tga", "materials/brix/exponent_metal.tga", "materials/brix/skin_color.tga",
      "materials/brix/skin_normal.tga", "materials/brix/skin_normal.txt", "materials/brix/skin_normal_rough.tga",
      "materials/brix/skin_trans.tga", "materials/brix/test.zmat"},
     nullptr},
    {"vertex-lit with an ambient-occlusion detail that fails",
     R"(VertexLitGeneric { "$basetexture" "brix/wall" "$bumpmap" "brix/missing" "$bumptransform" "center 0 0 scale 2 2 rotate 0 translate 0 0" "$detail" "brix/missing_ao.tga" "$phong" 1 "$envmap" "env_cubemap" "$translucent" 1 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_vertexlitgeneric.zfx"
	"TextureColor"		"materials/brix/wall_color.tga"
	"TextureNormal"		"materials/default/default_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureMetalness"		"[0.000000 0.000000 0.000000]"
	"F_SPECULAR_DIRECT"		"1"
	"F_SPECULAR_INDIRECT"		"1"
	"TextureRoughness"		"[0.000000 0.000000 0.000000 1.000000]"
	"TextureTranslucency"		"materials/brix/wall_trans.tga"
	"F_TRANSLUCENT"		"1"
	"TextureDetail"		"[0.500000 0.500000 0.500000 1.000000]"
	"g_vDetailTexCoordScale"		"[4.000000 4.000000]"
	"g_flDetailBlendFactor"		"1.000000"
	"F_DETAIL_TEXTURE"		"1"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga", "materials/brix/wall_trans.tga"},
     nullptr},
    {"lightmapped, add bump maps without detail",
     R"(WorldVertexTransition { "$basetexture" "brix/wall" "$bumpmap" "brix/wall_normal" "$basetexture2" "brix/moss" "$bumpmap2" "brix/moss_normal" "$addbumpmaps" 1 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Normal"		"materials/brix/wall_normal.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureLayer2Color"		"materials/brix/moss_color.tga"
	"TextureLayer2Normal"		"materials/brix/moss_normal.tga"
	"TextureLayer2Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer2AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"1"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"g_vLayer2Tint"		"[1.000000 1.000000 1.000000]"
	"F_FANCY_BLENDING"		"0"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/moss_color.tga", "materials/brix/moss_normal.tga", "materials/brix/moss_normal.txt",
      "materials/brix/test.zmat", "materials/brix/wall_color.tga", "materials/brix/wall_normal.tga",
      "materials/brix/wall_normal.txt"},
     nullptr},
    {"lightmapped, vertex colour only in a nested block",
     R"(WorldVertexTransition { "$basetexture" "brix/wall" ">=dx90" { "$vertexcolor" 1 } })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_lightmappedgeneric.zfx"
	"TextureLayer1Color"		"materials/brix/wall_color.tga"
	"TextureLayer1Roughness"		"materials/default/default_rough_q1import.tga"
	"TextureLayer1AmbientOcclusion"		"materials/default/default_ao.tga"
	"F_LAYERS"		"0"
	"g_vLayer1Tint"		"[1.000000 1.000000 1.000000]"
	"F_TEXTURETRANSFORMS"		"0"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"unlit, second texture that cannot be converted",
     R"(UnlitGeneric { "$basetexture" "brix/wall" "$texture2" "brix/missing" "$nofog" 1 })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_unlitgeneric.zfx"
	"F_UNLIT"		"1"
	"TextureColor"		"materials/brix/wall_color.tga"
	"F_BLEND_MODE"		"0"
	"F_TWOTEXTURE"		"1"
	"Texture2Color"		"[0.500000 0.500000 0.500000 1.000000]"
	"g_bFogEnabled"		"0"
)zmat",
     {"materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"vertex-lit, detail named _ao without dot or underscore after it",
     R"(VertexLitGeneric { "$basetexture" "brix/wall" "$detail" "brix/detail_ao" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_vertexlitgeneric.zfx"
	"TextureColor"		"materials/brix/wall_color.tga"
	"TextureNormal"		"materials/default/default_normal.tga"
	"TextureAmbientOcclusion"		"materials/default/default_ao.tga"
	"TextureMetalness"		"[0.000000 0.000000 0.000000]"
	"TextureRoughness"		"materials/default/default_rough_q1import.tga"
	"TextureDetail"		"materials/brix/detail_ao_detail.tga"
	"g_vDetailTexCoordScale"		"[4.000000 4.000000]"
	"g_flDetailBlendFactor"		"1.000000"
	"F_DETAIL_TEXTURE"		"1"
)zmat",
     {"materials/brix/detail_ao_detail.tga", "materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
    {"vertex-lit, ambient-occlusion detail",
     R"(VertexLitGeneric { "$basetexture" "brix/wall" "$detail" "brix/rock_ao.tga" "$detailblendfactor" "0.5" })",
     true,
     R"zmat("Layer0"
{
	"Shader"		"brix_vertexlitgeneric.zfx"
	"TextureColor"		"materials/brix/wall_color.tga"
	"TextureNormal"		"materials/default/default_normal.tga"
	"TextureAmbientOcclusion"		"materials/brix/rock_ao.tga"
	"g_flAmbientOcclusionScale"		"0.500000"
	"TextureMetalness"		"[0.000000 0.000000 0.000000]"
	"TextureRoughness"		"materials/default/default_rough_q1import.tga"
)zmat",
     {"materials/brix/rock_ao.tga", "materials/brix/test.zmat", "materials/brix/wall_color.tga"},
     nullptr},
};

// Takes the table from top to bottom. One value worth tracing is the scroll of the unlit row: rate
// 0.5 at 90 degrees becomes float2( -0.000, 0.500 ), the rate times cosine and sine. The cosine of
// a right angle comes out as a tiny negative float, so the minus sign in front of the zero belongs
// to the expected text.
TEST_F(BrixPopulateTest, EachShaderAndVariantWritesItsMaterialAndFiles)
{
	// The rows share one fixture and its art, so a failure is told apart only by the row name that
	// Check prints. Names in kCases should therefore stay distinct.
	for (const Case_t& c : kCases)
		Check(c, Convert(c.m_pMaterial));
}

// Covers the path from a failed step to the written file and the memory of the converter. The two
// materials fail at different depths: the cable stops at its render-target base texture before a
// texture key is added, the lightmapped one only after both of its layers are in the material.
// Either way the shader must be replaced.
TEST_F(BrixPopulateTest, FailedPopulateStepIsWrittenWithTheErrorShaderAndNotCached)
{
	for (const char* material : {R"(SplineRope { "$basetexture" "_rt_camera" })",
	                             R"(LightmappedGeneric { "$basetexture" "brix/wall" "$basetexture2" "brix/moss"
	                                 "$blendmodulatetexture" "brix/missing" })"})
	{
		// IsMaterialConverted has to be asked before the next Convert, because that call clears
		// the remembered state on entry.
		const Outcome_t outcome = Convert(material);
		EXPECT_FALSE(outcome.m_bResult) << material;
		// Looks for the key and value with the two tabs the writer puts between them, so a change
		// of the file layout would fail here as well as in the table.
		EXPECT_NE(outcome.m_Head.find("\"Shader\"\t\t\"error.zfx\""), std::string::npos) << outcome.m_Head;
		// A failed material must not be remembered, or a later attempt in the same run would take
		// it for finished.
		EXPECT_FALSE(IsMaterialConverted("materials/brix/test.zmt")) << material;
	}
	// A converted one is remembered.
	EXPECT_TRUE(Convert(R"(SplineRope { "$basetexture" "brix/wall" })").m_bResult);
	// The counterpart to the loop: the same path does count as converted after a success. Without
	// it, the checks above would also pass if nothing were ever remembered.
	EXPECT_TRUE(IsMaterialConverted("materials/brix/test.zmt"));
}
