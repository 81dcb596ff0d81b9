// Sky materials: the six face materials of an old sky become one cube-map cross, its settings and one sky material,
// written by the first face; the faces are gathered from face PFMs, face art, a combined cross or old textures.
#include "materialtestenv.h"

#include <bitmap/floatbitmap.h>
#include <quarn1importlib/skyconversion.h>

#include <array>
#include <cstring>

using materialtest::MaterialTest;

namespace
{
constexpr const char* kEndings[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
// Where each face sits in the written cross, in face sizes.
constexpr int kCrossPlace[6][2] = {{2, 1}, {0, 1}, {1, 1}, {3, 1}, {1, 0}, {1, 2}};

using Rgb_t = std::array<float, 3>;

// A face of distinct texels: value = base + x * 0.01 + y * 0.1 in red, green a per-face tag, blue 0.5.
Rgb_t FaceTexel(int face, int x, int y)
{
	return {0.05f * float(face + 1) + 0.01f * float(x) + 0.1f * float(y), float(face) / 8.0f, 0.5f};
}

// PFM bytes whose loaded-and-flipped image is FaceTexel: rows are stored bottom row first.
std::string FacePfm(int face, int size)
{
	std::string bytes = "PF\n" + std::to_string(size) + " " + std::to_string(size) + "\n-1.000000\n";
	for (int y = size - 1; y >= 0; --y)
		for (int x = 0; x < size; ++x)
		{
			const Rgb_t texel = FaceTexel(face, x, y);
			bytes.append(reinterpret_cast<const char*>(texel.data()), sizeof(float) * 3);
		}
	return bytes;
}

struct Pfm_t
{
	int m_nWidth = 0;
	int m_nHeight = 0;
	std::vector<float> m_Texels; // rows as stored, three floats a texel
	Rgb_t At(int x, int y) const
	{
		const std::size_t i = (std::size_t(y) * std::size_t(m_nWidth) + std::size_t(x)) * 3;
		return {m_Texels[i], m_Texels[i + 1], m_Texels[i + 2]};
	}
};

bool ParsePfm(const std::string& bytes, Pfm_t& out)
{
	char tag[3] = {};
	float scale = 0;
	int consumed = 0;
	if (std::sscanf(bytes.c_str(), "%2s %d %d %f%n", tag, &out.m_nWidth, &out.m_nHeight, &scale, &consumed) != 4 ||
	    std::strcmp(tag, "PF") != 0 || scale != -1.0f)
		return false;
	const std::size_t start = std::size_t(consumed) + 1; // the one newline after the scale
	const std::size_t count = std::size_t(out.m_nWidth) * std::size_t(out.m_nHeight) * 3;
	if (bytes.size() != start + count * sizeof(float))
		return false;
	out.m_Texels.resize(count);
	std::memcpy(out.m_Texels.data(), bytes.data() + start, count * sizeof(float));
	return true;
}

class SkyConversionTest : public MaterialTest
{
protected:
	struct Outcome_t
	{
		bool m_bResult = false;
		bool m_bSkipped = false;
		std::string m_NewPath;
	};

	Outcome_t Convert(const char* oldPath)
	{
		Outcome_t outcome;
		CUtlString newPath;
		outcome.m_bResult = ConvertZMTtoZMAT(newPath, oldPath, false, false, &outcome.m_bSkipped);
		outcome.m_NewPath = newPath.Get();
		return outcome;
	}

	// The six face materials of skybox/<name>, texture names ending as given.
	void FaceMaterials(const std::string& name, const char* shader = "Sky", bool side = false)
	{
		for (int face = 0; face < 6; ++face)
		{
			const std::string ending = side && face < 4 ? "side" : kEndings[face];
			OldGameFile("materials/skybox/" + name + kEndings[face] + ".zmt",
			            std::string(shader) + " { \"$basetexture\" \"skybox/" + name + ending + "\" }");
		}
	}

	Pfm_t WrittenCross(const std::string& relative)
	{
		Pfm_t cross;
		EXPECT_TRUE(ParsePfm(ReadNewContent(relative), cross)) << relative;
		return cross;
	}

	// The written sky material names the cross and tells its range.
	void CheckSkyMaterial(const std::string& name, int format = 1)
	{
		materialtest::TreeHolder material(new KeyValues("Layer0"));
		ASSERT_TRUE(material->LoadFromFile(m_pFs, NewContent("materials/skybox/" + name + ".zmat").c_str(), nullptr))
		    << name;
		EXPECT_STREQ(material->GetString("shader"), "sky.zfx");
		EXPECT_EQ(material->GetInt("F_TEXTURE_FORMAT2"), format) << name;
		EXPECT_EQ(material->GetString("SkyTexture"), "materials/skybox/" + name + "_cube.pfm");
	}

	// Every texel of the cross that no face covers is black.
	static void ExpectBlackOutsideFaces(const Pfm_t& cross, int a)
	{
		for (int y = 0; y < cross.m_nHeight; ++y)
			for (int x = 0; x < cross.m_nWidth; ++x)
			{
				bool covered = false;
				for (const auto& place : kCrossPlace)
					covered |= x / a == place[0] && y / a == place[1];
				if (!covered)
				{
					EXPECT_EQ(cross.At(x, y), (Rgb_t{0, 0, 0})) << x << "," << y;
				}
			}
	}
};

TEST_F(SkyConversionTest, FirstFaceWritesCrossSettingsAndMaterialFromFacePfms)
{
	constexpr int a = 2;
	FaceMaterials("sky_day");
	for (int face = 0; face < 6; ++face)
		OldContentFile(std::string("materialsrc/skybox/sky_day") + kEndings[face] + ".pfm", FacePfm(face, a));
	testsupport::CLogCapture log;

	const Outcome_t first = Convert("materials/skybox/sky_dayrt.zmt");
	ASSERT_TRUE(first.m_bResult) << log.All();
	EXPECT_FALSE(first.m_bSkipped);
	EXPECT_EQ(first.m_NewPath, "materials\\skybox\\sky_day.zmat");
	EXPECT_TRUE(IsMaterialConverted("materials/skybox/sky_dayrt.zmt"));
	EXPECT_EQ(ReadNewContent("materials/skybox/sky_day.zmat"),
	          "\"Layer0\"\n{\n"
	          "\t\"shader\"\t\t\"sky.zfx\"\n"
	          "\t\"F_TEXTURE_FORMAT2\"\t\t\"6\"\n"
	          "\t\"SkyTexture\"\t\t\"materials/skybox/sky_day_cube.pfm\"\n"
	          "}\n");
	EXPECT_EQ(ReadNewContent("materials/skybox/sky_day_cube.txt"),
	          "\"settings\"\n{\n\t\"clampu\"\t\t\"1\"\n\t\"clampv\"\t\t\"1\"\n\t\"nomip\"\t\t\"1\"\n}\n");

	const Pfm_t cross = WrittenCross("materials/skybox/sky_day_cube.pfm");
	ASSERT_EQ(cross.m_nWidth, 4 * a);
	ASSERT_EQ(cross.m_nHeight, 3 * a);
	for (int face = 0; face < 6; ++face)
		for (int y = 0; y < a; ++y)
			for (int x = 0; x < a; ++x)
			{
				// The up face is turned a quarter counter-clockwise: its old top row is the new left column, its
				// old top-right texel the new top-left one.
				const Rgb_t expected = face == 4 ? FaceTexel(face, a - 1 - y, x) : FaceTexel(face, x, y);
				EXPECT_EQ(cross.At(kCrossPlace[face][0] * a + x, kCrossPlace[face][1] * a + y), expected)
				    << "face " << face << " texel " << x << "," << y;
			}
	ExpectBlackOutsideFaces(cross, a);

	// The other five faces were written with the first: skipped, not cached, nothing of their own written.
	for (int face = 1; face < 6; ++face)
	{
		const std::string path = std::string("materials/skybox/sky_day") + kEndings[face] + ".zmt";
		const Outcome_t other = Convert(path.c_str());
		EXPECT_TRUE(other.m_bResult) << path;
		EXPECT_TRUE(other.m_bSkipped) << path;
		EXPECT_FALSE(IsMaterialConverted(path.c_str())) << path;
		EXPECT_FALSE(
		    implibtest::PathExists(NewContent(std::string("materials/skybox/sky_day") + kEndings[face] + ".zmat")));
	}
}

TEST_F(SkyConversionTest, FaceArtAndSideNamingAndCombinedCross)
{
	// Face art is low range and read as sRGB: only 0 and 255 are used, which stay 0 and 1.
	struct Case_t
	{
		const char* m_pName;
		bool m_bSide;
		bool m_bCross; // a combined cross instead of one image a face
	} cases[] = {
	    {"art_rt", false, false},
	    {"art_side", true, false}, // side naming: the art is still looked up by rt, lf, bk, ft
	    {"art_cross", false, true},
	};
	constexpr int a = 2;
	// Face f: red set when bit 0 of f + 1, green bit 1, blue bit 2; texel (0, 0) of each face is white.
	auto faceColor = [](int face, int x, int y) -> std::array<uint8, 3>
	{
		if (x == 0 && y == 0)
			return {255, 255, 255};
		const int bits = face + 1;
		return {uint8(bits & 1 ? 255 : 0), uint8(bits & 2 ? 255 : 0), uint8(bits & 4 ? 255 : 0)};
	};
	constexpr int kOldCross[6][2] = {{3, 1}, {1, 1}, {2, 1}, {0, 1}, {3, 0}, {3, 2}};
	for (const Case_t& c : cases)
	{
		ResetState();
		const std::string name = c.m_pName;
		FaceMaterials(name, "Sky", c.m_bSide);
		if (c.m_bCross)
		{
			std::vector<uint8> pixels(std::size_t(4 * a * 3 * a * 4), 0);
			for (int face = 0; face < 6; ++face)
				for (int y = 0; y < a; ++y)
					for (int x = 0; x < a; ++x)
					{
						const auto rgb = faceColor(face, x, y);
						const std::size_t i = (std::size_t(kOldCross[face][1] * a + y) * std::size_t(4 * a) +
						                       std::size_t(kOldCross[face][0] * a + x)) *
						                      4;
						pixels[i] = rgb[0];
						pixels[i + 1] = rgb[1];
						pixels[i + 2] = rgb[2];
						pixels[i + 3] = 255;
					}
			OldContentFile("materialsrc/skybox/" + name + ".tga", TgaBytes(4 * a, 3 * a, pixels));
		}
		else
		{
			for (int face = 0; face < 6; ++face)
			{
				std::vector<uint8> pixels;
				for (int y = 0; y < a; ++y)
					for (int x = 0; x < a; ++x)
					{
						const auto rgb = faceColor(face, x, y);
						pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
					}
				OldContentFile("materialsrc/skybox/" + name + kEndings[face] + ".tga", TgaBytes(a, a, pixels));
			}
		}
		testsupport::CLogCapture log;
		const std::string first = "materials/skybox/" + name + "rt.zmt";
		ASSERT_TRUE(Convert(first.c_str()).m_bResult) << name << log.All();
		CheckSkyMaterial(name);
		const Pfm_t cross = WrittenCross("materials/skybox/" + name + "_cube.pfm");
		ASSERT_EQ(cross.m_nWidth, 4 * a) << name;
		for (int face = 0; face < 6; ++face)
			for (int y = 0; y < a; ++y)
				for (int x = 0; x < a; ++x)
				{
					const auto rgb = face == 4 ? faceColor(face, a - 1 - y, x) : faceColor(face, x, y);
					EXPECT_EQ(cross.At(kCrossPlace[face][0] * a + x, kCrossPlace[face][1] * a + y),
					          (Rgb_t{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f}))
					    << name << " face " << face << " texel " << x << "," << y;
				}
		ExpectBlackOutsideFaces(cross, a);
		if (c.m_bSide)
		{
			// The side faces are one material: the rt, lf, bk, ft materials all name the first face.
			for (const char* ending : {"lf", "bk", "ft"})
				EXPECT_TRUE(Convert(("materials/skybox/" + name + ending + ".zmt").c_str()).m_bResult);
		}
	}
}

TEST_F(SkyConversionTest, FacesLargerThanTheDownFaceAreCutToItsSize)
{
	FaceMaterials("mixed");
	for (int face = 0; face < 6; ++face)
		OldContentFile(std::string("materialsrc/skybox/mixed") + kEndings[face] + ".pfm",
		               FacePfm(face, face == 5 ? 2 : 4));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Convert("materials/skybox/mixedrt.zmt").m_bResult) << log.All();
	const Pfm_t cross = WrittenCross("materials/skybox/mixed_cube.pfm");
	ASSERT_EQ(cross.m_nWidth, 8);
	ASSERT_EQ(cross.m_nHeight, 6);
	for (int face = 0; face < 6; ++face)
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 2; ++x)
			{
				// The up face is square, so it is turned before it is cut: the cut shows its right-hand part.
				const Rgb_t expected = face == 4 ? FaceTexel(face, 3 - y, x) : FaceTexel(face, x, y);
				EXPECT_EQ(cross.At(kCrossPlace[face][0] * 2 + x, kCrossPlace[face][1] * 2 + y), expected)
				    << "face " << face;
			}
}

// The cross is sized by the down face alone: a long thin one asks for a cross whose PFM file passes 2 GB, which the
// write could only cut short. The sky fails, naming the size, before the cross is made.
TEST_F(SkyConversionTest, CrossTooLargeForItsFileFailsTheSkyWithoutWriting)
{
	FaceMaterials("strip");
	for (int face = 0; face < 5; ++face)
		OldContentFile(std::string("materialsrc/skybox/strip") + kEndings[face] + ".pfm", FacePfm(face, 2));
	const int width = 4096;
	std::string strip = "PF\n" + std::to_string(width) + " 1\n-1.000000\n";
	strip.append(std::size_t(width) * 3 * sizeof(float), '\0');
	OldContentFile("materialsrc/skybox/stripdn.pfm", strip);
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/skybox/striprt.zmt");
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_TRUE(log.Has("WriteSkyCubeTexture: the cube texture materials/skybox/strip_cube.pfm would be 16384x12288 "
	                    "(from a down face of 4096x1), more than a PFM file of 2 GB can hold"))
	    << log.All();
	EXPECT_TRUE(log.Has("ConvertZMTtoZSKY: Failed calling WriteSkyCubeTexture( materials/skybox/strip_cube.pfm )"))
	    << log.All();
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skybox/strip_cube.pfm")));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skybox/strip.zmat")));
	EXPECT_FALSE(IsMaterialConverted("materials/skybox/striprt.zmt"));
}

TEST_F(SkyConversionTest, OldTexturesAreTheLastSource)
{
	FaceMaterials("ztfsky");
	for (int face = 0; face < 6; ++face)
		OldTexture(std::string("materials/skybox/ztfsky") + kEndings[face] + ".ztf",
		           "size 4 4\nformat RGBA8888\nmips 1\npattern solid\ncolor 255 0 0 255\n");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/skybox/ztfskyrt.zmt");
	ASSERT_TRUE(outcome.m_bResult) << log.All();
	const Pfm_t cross = WrittenCross("materials/skybox/ztfsky_cube.pfm");
	ASSERT_EQ(cross.m_nWidth, 16);
	EXPECT_EQ(cross.At(kCrossPlace[0][0] * 4, kCrossPlace[0][1] * 4), (Rgb_t{1, 0, 0}));
	EXPECT_EQ(cross.At(kCrossPlace[5][0] * 4 + 3, kCrossPlace[5][1] * 4 + 3), (Rgb_t{1, 0, 0}));
	ExpectBlackOutsideFaces(cross, 4);
	CheckSkyMaterial("ztfsky", 1);
}

TEST_F(SkyConversionTest, MissingFaceFailsTheSkyWithoutWritingAndIsRetried)
{
	FaceMaterials("broken");
	for (int face = 0; face < 5; ++face) // no dn face anywhere
		OldContentFile(std::string("materialsrc/skybox/broken") + kEndings[face] + ".pfm", FacePfm(face, 2));
	testsupport::CLogCapture log;
	const Outcome_t first = Convert("materials/skybox/brokenrt.zmt");
	EXPECT_FALSE(first.m_bResult);
	EXPECT_FALSE(first.m_bSkipped);
	EXPECT_TRUE(log.Has("ConvertZMTtoZSKY: missing ztf materials/skybox/brokendn.ztf")) << log.All();
	EXPECT_FALSE(IsMaterialConverted("materials/skybox/brokenrt.zmt"));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skybox/broken_cube.pfm")));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skybox/broken.zmat")));
	// A later face does not stand in for the failed sky in the cache.
	EXPECT_TRUE(Convert("materials/skybox/brokendn.zmt").m_bSkipped);
	EXPECT_FALSE(IsMaterialConverted("materials/skybox/brokendn.zmt"));

	// Once the face exists the same run converts the sky.
	OldContentFile("materialsrc/skybox/brokendn.pfm", FacePfm(5, 2));
	EXPECT_TRUE(Convert("materials/skybox/brokenrt.zmt").m_bResult) << log.All();
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/skybox/broken.zmat")));
}

TEST_F(SkyConversionTest, FailedCrossWriteFailsTheSkyAndLeavesNoPlaceholder)
{
	FaceMaterials("locked");
	for (int face = 0; face < 6; ++face)
		OldContentFile(std::string("materialsrc/skybox/locked") + kEndings[face] + ".pfm", FacePfm(face, 2));
	// A folder where the cross would go: the write cannot succeed.
	MakeDir("new/content/materials/skybox/locked_cube.pfm");
	testsupport::CLogCapture log;
	const Outcome_t outcome = Convert("materials/skybox/lockedrt.zmt");
	EXPECT_FALSE(outcome.m_bResult);
	EXPECT_TRUE(log.Has("ConvertZMTtoZSKY: Failed calling WriteSkyCubeTexture( materials/skybox/locked_cube.pfm )"))
	    << log.All();
	EXPECT_FALSE(IsMaterialConverted("materials/skybox/lockedrt.zmt"));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/skybox/locked.zmat")));
	EXPECT_EQ(log.All().find("Dummy PFM"), std::string::npos);
}

TEST_F(SkyConversionTest, WhichMaterialsAreSkies)
{
	struct Case_t
	{
		const char* m_pOldMod;
		const char* m_pPath;
		const char* m_pMaterial;
		bool m_bSky;
		const char* m_pMessage; // logged when the material is no sky after all
	} cases[] = {
	    {"quarn1mod", "materials/skybox/hillsrt.zmt", R"(sky { "$hdrbasetexture" "skybox/hillsrt" })", true, nullptr},
	    {"brixmod", "materials/skybox/hillsrt.zmt", R"(VertexLitGeneric { "$basetexture" "skybox/hillsrt" })", true,
	     nullptr},
	    {"brixmod", "materials/skybox/hillsrt.zmt", R"(UnlitGeneric { "$basetexture" "skybox/hillsrt" })", false,
	     nullptr},
	    {"quarn1mod", "materials/skybox/hillsrt.zmt", R"(VertexLitGeneric { "$basetexture" "skybox/hillsrt" })", false,
	     nullptr},
	    {"quarn1mod", "materials/skybox/odd.zmt", R"(sky { "$basetexture" "skybox/odd" })", false,
	     "ConvertZMTtoZSKY: skybox/odd - not sure which sky face this is"},
	    {"quarn1mod", "materials/skybox/none.zmt", R"(sky { "$color" "[1 1 1]" })", false,
	     "ConvertZMTtoZSKY: Failed calling GetSkyTexture()"},
	};
	for (const Case_t& c : cases)
	{
		ResetState();
		SetModNames(c.m_pOldMod, "quarn2mod");
		OldGameFile(c.m_pPath, c.m_pMaterial);
		for (int face = 0; face < 6; ++face)
			OldContentFile(std::string("materialsrc/skybox/hills") + kEndings[face] + ".pfm", FacePfm(face, 2));
		testsupport::CLogCapture log;
		const Outcome_t outcome = Convert(c.m_pPath);
		EXPECT_EQ(implibtest::PathExists(NewContent("materials/skybox/hills_cube.pfm")), c.m_bSky)
		    << c.m_pMaterial << log.All();
		EXPECT_EQ(outcome.m_NewPath == "materials\\skybox\\hills.zmat", c.m_bSky) << c.m_pMaterial;
		if (c.m_pMessage)
		{
			EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		}
		std::remove(NewContent("materials/skybox/hills_cube.pfm").c_str());
	}
}
} // namespace
