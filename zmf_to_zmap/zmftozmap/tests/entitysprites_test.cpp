// Sprites, sun glows and world text keep their class and take the new keys; overlays become projected decals.
#include "entityoverlaydecal.h"
#include "entitysprites.h"

#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mathlib/angles.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_parse.h>

#include <string>

// Feeds small old entity blocks to the converters for world text, sun glows, sprites and overlays,
// and checks the keys left behind. Each case parses key-value text into a block, converts that
// block in place and reads it back, mostly through ZmfEntityKey, whose "<absent>" tells a removed
// key from an empty one. Values are mostly compared as exact text, so "20.000000" and "20" would
// differ. The sprite test also depends on fixture state: a material file written beforehand and
// the old mod selected at the time of the call.
TEST(ZmfWorldText, AnglesTurnAndTheFontSizeComesFromTheTextSize)
{
	struct SprTextCase_t
	{
		const char* m_pBody;
		const char* m_pAngles;
		const char* m_pFontSize;
	};
	// The expected angles are the old roll, the yaw less 90 and the pitch less 90, each first cut
	// to a whole number towards zero. "10.7 90 5" gives 5, 90 - 90 = 0 and 10 - 90 = -80. In the
	// saturated row the pitch becomes 2147483647 and then loses 90, while the yaw already sits at
	// the lowest int and must stay there instead of wrapping.
	const SprTextCase_t cases[] = {
		{"", "0 -90 -90", "20.000000"},
		{"\"angles\" \"10.7 90 5\" \"textsize\" \"12.5\"", "5 0 -80", "12.500000"},
		{"\"angles\" \"\" \"spawnflags\" \"1\"", "0 -90 -90", "20.000000"},
		{"\"angles\" \"-30.9 180 0\"", "0 90 -120", "20.000000"},
		// Damaged numbers: NaN reads as 0, numbers beyond an int's range saturate, and so does the quarter turn.
		{"\"angles\" \"nan nan nan\" \"textsize\" \"nan\"", "0 -90 -90", "20.000000"},
		{"\"angles\" \"1e30 -1e30 1e30\" \"textsize\" \"inf\"", "2147483647 -2147483648 2147483557",
			"20.000000"},
		{"\"angles\" \"-1e30 0 -1e30\"", "-2147483648 -90 -2147483648", "20.000000"},
	};
	for (const SprTextCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		KeyValues* block = ZmfEntityBlock(std::string("\"classname\" \"point_worldtext\" ") + c.m_pBody);
		ConvertWorldText(block);
		EXPECT_EQ(ZmfEntityKey(block, "angles"), c.m_pAngles);
		EXPECT_EQ(ZmfEntityKey(block, "font_size"), c.m_pFontSize);
		EXPECT_EQ(ZmfEntityKey(block, "textsize"), "<absent>");
		EXPECT_EQ(ZmfEntityKey(block, "spawnflags"), "<absent>");
		// ZmfEntityBlock allocates the block with new and hands it over, so each case has to
		// release its own.
		block->deleteThis();
	}
}

TEST(ZmfSunGlow, TakesTheGlowKeysAndLosesTheOldOnes)
{
	KeyValues* block = ZmfEntityBlock("\"classname\" \"env_sun\" \"size\" \"40\" \"rendercolor\" \"255 200 100\" "
								"\"angles\" \"0 45 0\" \"pitch\" \"-30\" \"material\" \"sprites/light_glow02_add_noz\" "
								"\"overlaymaterial\" \"sprites/light_glow02_add_noz\" \"overlaysize\" \"-1\" "
								"\"use_angles\" \"0\" \"target\" \"sun_target\"");
	ConvertSunGlow(block);
	// The scale is a quarter of the old size: 40 / 4 = 10.
	EXPECT_EQ(ZmfEntityKey(block, "scale"), "10.000000");
	EXPECT_EQ(ZmfEntityKey(block, "colortint"), "255 200 100");
	// The separate pitch key replaces the first angle with its sign flipped, so -30 turns "0 45 0"
	// into "30 45 0".
	EXPECT_EQ(ZmfEntityKey(block, "angles"), "30 45 0");
	EXPECT_EQ(ZmfEntityKey(block, "pitch"), "<absent>");
	// The old block has no keys by these four names, so the conversion has to add them itself.
	EXPECT_EQ(ZmfEntityKey(block, "selfillumscale"), "5.000000");
	EXPECT_EQ(ZmfEntityKey(block, "farzscale"), "0.950000");
	EXPECT_EQ(ZmfEntityKey(block, "mapfarz"), "0");
	EXPECT_EQ(ZmfEntityKey(block, "alphahaze"), "1.000000");
	for (const char* gone : {"material", "overlaymaterial", "overlaysize", "size", "rendercolor", "use_angles", "target"})
		EXPECT_EQ(ZmfEntityKey(block, gone), "<absent>") << gone;
	block->deleteThis();
}

TEST(ZmfSunGlow, ADamagedSizeGivesNoGlowScaleRatherThanANonNumber)
{
	struct SprSunSize_t
	{
		const char* m_pSize;
		const char* m_pScale;
	};
	// Non-finite and empty sizes end as zero, but a finite negative size is still divided by four:
	// -8 gives -2.
	const SprSunSize_t cases[] = {
		{"nan", "0.000000"},
		{"inf", "0.000000"},
		{"-inf", "0.000000"},
		{"", "0.000000"},
		{"-8", "-2.000000"},
	};
	for (const SprSunSize_t& c : cases)
	{
		SCOPED_TRACE(c.m_pSize);
		KeyValues* block = ZmfEntityBlock(std::string("\"classname\" \"env_sun\" \"size\" \"") + c.m_pSize + "\"");
		ConvertSunGlow(block);
		EXPECT_EQ(ZmfEntityKey(block, "scale"), c.m_pScale);
		block->deleteThis();
	}
}

TEST_F(ZmfConverterTest, SpritesBecomeGlowParticlesForBrixOnly)
{
	// The file must exist before the conversion, which takes the texture name from it.
	// $basetexture sits inside a conditional sub-block after an empty one, so a lookup at the top
	// level alone would miss it.
	WriteOldGameFile("materials/sprites/glow01.zmt",
		"\"SpriteCard\"\n{\n\t\"Proxies\" { }\n\t\">=dx90\" { \"$basetexture\" \"sprites/Glow01_Tex\" }\n}\n");
	const std::string body = "\"classname\" \"env_sprite\" \"model\" \"sprites/glow01.zmt\" \"renderamt\" \"128\" "
							 "\"rendercolor\" \"255 0 0\" \"rendermode\" \"5\" \"framerate\" \"10\" \"spawnflags\" \"1\"";

	KeyValues* brix = ZmfEntityBlock(body);
	ConvertSprite(brix);
	EXPECT_EQ(ZmfEntityKey(brix, "effect_name"), "particles/environment/glow01.zpcf");
	// 128 / 255 is about 0.501961. The tolerance allows for a value stored as text with six
	// decimals.
	EXPECT_NEAR(brix->GetFloat("alphascale"), 128.0f / 255.0f, 1e-6f);
	EXPECT_EQ(ZmfEntityKey(brix, "colortint"), "255 0 0");
	EXPECT_EQ(ZmfEntityKey(brix, "selfillumscale"), "1");
	EXPECT_EQ(ZmfEntityKey(brix, "q1 env_sprite material"), "sprites/glow01.zmt");
	// The texture path gains the materials/ prefix and the .ztex ending, and keeps the capitals
	// written in the material.
	EXPECT_EQ(ZmfEntityKey(brix, "effect_textureOverride"), "materials/sprites/Glow01_Tex.ztex");
	for (const char* gone : {"model", "renderamt", "rendercolor", "rendermode", "framerate", "spawnflags"})
		EXPECT_EQ(ZmfEntityKey(brix, gone), "<absent>") << gone;
	brix->deleteThis();

	// A sprite file that is no material gives no texture override.
	KeyValues* sprite = ZmfEntityBlock("\"classname\" \"env_sprite\" \"model\" \"sprites/glow01.spr\"");
	ConvertSprite(sprite);
	EXPECT_EQ(ZmfEntityKey(sprite, "effect_textureOverride"), "<absent>");
	// Without a renderamt key the amount reads as 0, so the alpha scale is 0 and not full opacity.
	EXPECT_EQ(ZmfEntityKey(sprite, "alphascale"), "0.000000");
	sprite->deleteThis();

	// A material path that climbs out of the tree is not opened.
	KeyValues* escaping = ZmfEntityBlock("\"classname\" \"env_sprite\" \"targetname\" \"lamp_glow\" "
								   "\"model\" \"../../materials/sprites/glow01.zmt\"");
	ConvertSprite(escaping);
	EXPECT_EQ(ZmfEntityKey(escaping, "effect_textureOverride"), "<absent>");
	// The refusal is logged with the entity's targetname, which lets a mapper find the sprite
	// concerned.
	EXPECT_NE(Logged().find("lamp_glow"), std::string::npos);
	escaping->deleteThis();

	// This switches the mod for the conversions that follow, so the brix cases have to run before
	// it.
	UseOldMod("other");
	KeyValues* other = ZmfEntityBlock(body);
	ConvertSprite(other);
	EXPECT_EQ(ZmfEntityKey(other, "effect_name"), "<absent>");
	EXPECT_EQ(ZmfEntityKey(other, "model"), "sprites/glow01.zmt");
	other->deleteThis();
}

namespace
{
// One row checks one key, so a body is repeated for each key of interest. WINDOW and CORNERS in a
// body are shorthand that SprDecalBody expands.
struct SprDecalCase_t
{
	const char* m_pBody;
	const char* m_pKey;
	const char* m_pExpected;
};

// A rectangle around the origin, 32 - (-32) = 64 wide and 16 - (-16) = 32 high.
const char* const kSprDecalCorners = "\"uv0\" \"-32 -16 0\" \"uv1\" \"-32 16 0\" \"uv2\" \"32 16 0\" \"uv3\" \"32 -16 0\" ";
const char* const kSprDecalWindow = "\"StartU\" \"0\" \"EndU\" \"1\" \"StartV\" \"0\" \"EndV\" \"1\" ";

// The size is the corners' extent divided by the window's span: 64 / 0.5 = 128. A reversed window
// is stored in ascending order. With uv0 and uv2 damaged, their bad numbers become 0 and the 64 by
// 32 extent still comes from uv1 and uv3. In the overflow rows 3e38 - (-3e38) exceeds a float, and
// halving the window must not push the capped width to infinity.
const SprDecalCase_t kSprDecalCases[] = {
	{"WINDOW CORNERS", "width", "64.000000"},
	{"WINDOW CORNERS", "height", "32.000000"},
	{"WINDOW CORNERS", "centeru", "0.500000"},
	{"WINDOW CORNERS", "centerv", "0.500000"},
	{"WINDOW CORNERS", "depth", "4.0"},
	{"\"StartU\" \"1\" \"EndU\" \"0\" \"StartV\" \"0\" \"EndV\" \"1\"", "startu", "0.000000"},
	{"\"StartU\" \"1\" \"EndU\" \"0\" \"StartV\" \"0\" \"EndV\" \"1\"", "endu", "1.000000"},
	{"\"StartU\" \"0\" \"EndU\" \"1\" \"StartV\" \"0.25\" \"EndV\" \"0.75\"", "startv", "0.250000"},
	{"\"StartU\" \"0\" \"EndU\" \"1\" \"StartV\" \"0.25\" \"EndV\" \"0.75\"", "endv", "0.750000"},
	{"\"StartU\" \"0\" \"EndU\" \"1\" \"StartV\" \"0.25\" \"EndV\" \"0.75\"", "centerv", "0.500000"},
	{"\"StartU\" \"0\" \"EndU\" \"0.5\" \"StartV\" \"0\" \"EndV\" \"1\" CORNERS", "width", "128.000000"},
	// A window of no width keeps the extent rather than dividing by zero.
	{"CORNERS", "width", "64.000000"},
	{"CORNERS", "height", "32.000000"},
	{"WINDOW CORNERS \"BasisOrigin\" \"1 2 3\"", "BasisOrigin", "<absent>"},
	{"WINDOW CORNERS", "uv2", "<absent>"},
	// Damaged numbers read as 0, as unreadable ones do: no NaN or infinity reaches the decal's keys.
	{"\"StartU\" \"nan\" \"EndU\" \"1\" \"StartV\" \"-inf\" \"EndV\" \"1\" CORNERS", "startu", "0.000000"},
	{"\"StartU\" \"nan\" \"EndU\" \"1\" \"StartV\" \"-inf\" \"EndV\" \"1\" CORNERS", "endv", "1.000000"},
	{"\"StartU\" \"nan\" \"EndU\" \"1\" \"StartV\" \"-inf\" \"EndV\" \"1\" CORNERS", "width", "64.000000"},
	{"\"StartU\" \"nan\" \"EndU\" \"1\" \"StartV\" \"-inf\" \"EndV\" \"1\" CORNERS", "centerv", "0.500000"},
	{"WINDOW \"uv0\" \"nan nan 0\" \"uv1\" \"-32 16 0\" \"uv2\" \"inf 16 0\" \"uv3\" \"32 -16 0\"", "width",
		"64.000000"},
	{"WINDOW \"uv0\" \"nan nan 0\" \"uv1\" \"-32 16 0\" \"uv2\" \"inf 16 0\" \"uv3\" \"32 -16 0\"", "height",
		"32.000000"},
	{"\"StartU\" \"0\" \"EndU\" \"inf\" \"StartV\" \"0\" \"EndV\" \"1\" CORNERS", "endu", "0.000000"},
	{"\"StartU\" \"0\" \"EndU\" \"inf\" \"StartV\" \"0\" \"EndV\" \"1\" CORNERS", "width", "64.000000"},
	// Corners far apart enough to overflow a float keep the largest size a float holds.
	{"\"StartU\" \"0\" \"EndU\" \"0.5\" \"StartV\" \"0\" \"EndV\" \"1\" \"uv0\" \"-3e38 -3e38 0\" \"uv2\" \"3e38 3e38 0\"",
		"width", "340282346638528859811704183484516925440.000000"},
	{"\"StartU\" \"0\" \"EndU\" \"0.5\" \"StartV\" \"0\" \"EndV\" \"1\" \"uv0\" \"-3e38 -3e38 0\" \"uv2\" \"3e38 3e38 0\"",
		"height", "340282346638528859811704183484516925440.000000"},
};

// Replaces the first occurrence of each word, matching case, so a body may use each shorthand
// once. Text without them comes back unchanged.
std::string SprDecalBody(std::string text)
{
	for (const auto& [word, replacement] : {std::pair<std::string, std::string>{"WINDOW", kSprDecalWindow},
			 std::pair<std::string, std::string>{"CORNERS", kSprDecalCorners}})
	{
		const std::size_t at = text.find(word);
		if (at != std::string::npos)
			text.replace(at, word.size(), replacement);
	}
	return text;
}
} // namespace

TEST(ZmfOverlayDecal, OverlayKeysBecomeDecalKeys)
{
	for (const SprDecalCase_t& c : kSprDecalCases)
	{
		// The trace shows the row with its shorthand unexpanded, so a failure can be matched to
		// the table directly.
		SCOPED_TRACE(std::string(c.m_pBody) + " -> " + c.m_pKey);
		KeyValues* block = ZmfEntityBlock("\"classname\" \"info_overlay\" " + SprDecalBody(c.m_pBody));
		ConvertOverlayToDecal(block);
		EXPECT_EQ(ZmfEntityKey(block, c.m_pKey), c.m_pExpected);
		// The conversion rewrites keys but leaves the class name alone, whatever the row.
		EXPECT_EQ(ZmfEntityKey(block, "classname"), "info_overlay");
		block->deleteThis();
	}
}

TEST(ZmfOverlayDecal, AnglesTurnTheDecalOntoTheOverlayAxes)
{
	struct SprAxesCase_t
	{
		const char* m_pBody;
		Vector m_Forward, m_Left, m_Up;
	};
	// Forward is the U axis and left is the negated V axis, each flipped once more when its window
	// runs backwards. Up is forward cross left and not BasisNormal: in the basis row (0, 1, 0) x
	// (1, 0, 0) = (0, 0, -1), although the normal is (0, 0, 1). Equal start and end, as in the
	// empty body, do not count as reversed.
	const SprAxesCase_t cases[] = {
		// Without a basis: (1, 0, 0), (0, -1, 0) and their cross product.
		{"", Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1)},
		// A reversed U window mirrors the first axis.
		{"\"StartU\" \"1\" \"EndU\" \"0\" \"StartV\" \"0\" \"EndV\" \"1\"", Vector(-1, 0, 0), Vector(0, -1, 0),
			Vector(0, 0, 1)},
		// A reversed V window takes the second axis as it is.
		{"\"StartU\" \"0\" \"EndU\" \"1\" \"StartV\" \"1\" \"EndV\" \"0\"", Vector(1, 0, 0), Vector(0, 1, 0),
			Vector(0, 0, 1)},
		// The basis counts only with all three of its keys.
		{"\"BasisNormal\" \"0 0 1\" \"BasisU\" \"0 1 0\" \"BasisV\" \"-1 0 0\" WINDOW", Vector(0, 1, 0),
			Vector(1, 0, 0), Vector(0, 0, -1)},
		{"\"BasisU\" \"0 1 0\" \"BasisV\" \"-1 0 0\" WINDOW", Vector(1, 0, 0), Vector(0, -1, 0),
			Vector(0, 0, -1)},
	};
	for (const SprAxesCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		KeyValues* block = ZmfEntityBlock("\"classname\" \"info_overlay\" " + SprDecalBody(c.m_pBody));
		ConvertOverlayToDecal(block);
		QAngle angles;
		// All three numbers must parse, since the axes below are computed from them.
		ASSERT_EQ(Z_sscanf(block->GetString("angles"), "%f %f %f", &angles.x, &angles.y, &angles.z), 3);
		Vector forward, left, up;
		// Different angle triples can describe the same rotation, so the axes are compared and not
		// the text of the angles.
		AnglesToVectors(angles, &forward, &left, &up);
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_NEAR(forward[i], c.m_Forward[i], 1e-5f);
			EXPECT_NEAR(left[i], c.m_Left[i], 1e-5f);
			EXPECT_NEAR(up[i], c.m_Up[i], 1e-5f);
		}
		block->deleteThis();
	}
}
