// Old texture files in the importer: their paths, dimensions, settings from the header, and source images rebuilt
// from their pixels (TGA, PFM for half floats, image sequences with a sprite sheet, cube faces, volume slices).
#include "implib_test_env.h"

#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/ztfconversion.h>

#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>
#include <texturelib/ztftexture.h>

#include <cstring>
#include <functional>

using namespace implibtest;

namespace
{
// Keeps every message of the material channel and the platform output.
struct ZtfCapture final : testsupport::CLogCapture
{
	ZtfCapture() : CLogCapture(testsupport::LogCaptureMode_t::Alongside, LS_MESSAGE) {}
};

// Copies by the written length, not up to a terminator, since texture data holds zero bytes.
std::string Bytes(const CUtlBuffer& buf)
{
	return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
}

// Builds a texture file from lines such as "size 8 8" and "format DXT1", so the tests need no
// stored binary files.
std::string ZTFFromDescription(const std::string& description)
{
	CUtlBuffer out;
	CUtlString error;
	// An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
	// that returns a string. A bad description marks the test as failed, and the run goes on.
	EXPECT_TRUE(BuildZTFFromDescription(description.c_str(), out, error)) << error.Get();
	return Bytes(out);
}

// Reads the pixel depth from byte 16 of the 18-byte TGA header. Content of 18 bytes or fewer gives
// -1, so the "<missing>" that ReadAllText returns for an absent file never passes as an image.
int TGABitsPerPixel(const std::string& tga)
{
	return tga.size() > 18 ? static_cast<unsigned char>(tga[16]) : -1;
}
} // namespace

TEST(ZTFPaths, TexturePathsAndExtensions)
{
	// A texture name gets the prefix "materials\" even if it already starts with that folder,
	// doubled separators collapse, and a file extension is replaced. The dot in "a.b/c" belongs to
	// a folder and is kept.
	const struct
	{
		const char* m_pName;
		const char* m_pExpected;
	} paths[] = {
		{"brick/wall", "materials\\brick\\wall.ztf"},
		{"brick//wall.tga", "materials\\brick\\wall.ztf"},
		{"brick\\wall.png", "materials\\brick\\wall.ztf"},
		{"materials/x", "materials\\materials\\x.ztf"},
		{"a.b/c", "materials\\a.b\\c.ztf"},
	};
	for (const auto& p : paths)
		EXPECT_STREQ(GetZTFPathForTexture(p.m_pName).Get(), p.m_pExpected) << p.m_pName;

	// The extension is compared without regard to case and must be given without its dot. Only the
	// last one of the file name counts, and an empty extension matches a name that has none.
	const struct
	{
		const char* m_pPath;
		const char* m_pExtension;
		bool m_bExpected;
	} extensions[] = {
		{"a/b.TGA", "tga", true}, {"a/b.tga", ".tga", false}, {"a.psd/b", "psd", false},
		{"b", "", true},          {"b.ztf", "ztf", true},     {"b.ztf.bak", "ztf", false},
	};
	for (const auto& e : extensions)
		EXPECT_EQ(HasFileExtension(e.m_pPath, e.m_pExtension), e.m_bExpected) << e.m_pPath << " " << e.m_pExtension;
}

// Fixture with an old game tree to read from and a new content tree to write to. The list of
// missing textures outlives a single call, so it is reset before and after a test.
class ZTFConversionTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		ResetTextureBookkeeping();
		AddPath("root/old/game/mod", "IMPORT_GAME");
		AddPath("root/new/content/mod", "EXPORT_CONTENT");
	}
	void TearDown() override
	{
		ResetTextureBookkeeping();
		ImportLibTest::TearDown();
	}
	std::string Old(const std::string& relative) const { return P("root/old/game/mod/" + relative); }
	std::string New(const std::string& relative) const { return P("root/new/content/mod/" + relative); }
	void MakeOld(const std::string& relative, const std::string& description)
	{
		MakeFile("root/old/game/mod/" + relative, ZTFFromDescription(description));
	}
	// ConvertZTFtoSources for the planned image New(planned); the messages land in m_Log.
	bool Convert(const std::string& ztf, const std::string& planned)
	{
		// The name is both input and output: the conversion may replace the planned image with the
		// one the material should use, so it is set anew for each call.
		m_NewImage.Set(New(planned).c_str());
		ZtfCapture capture;
		const bool ok = ConvertZTFtoSources(m_NewImage, ztf.c_str(), m_FullPath);
		m_Log = capture.m_Text;
		return ok;
	}

	// Planned image before a conversion, chosen result after it: "fire.tga" becomes "fire.mks" for
	// an animated texture.
	CUtlString m_NewImage;
	// Receives the full path of the old file; it stays empty if that file is not found.
	CUtlString m_FullPath;
	// Holds the messages of the latest Convert() call only.
	std::string m_Log;
};

TEST_F(ZTFConversionTest, DimensionsOfATexture)
{
	MakeOld("materials/brick/wall.ztf", "size 32 16\nformat DXT1\n");
	int w = 0, h = 0;
	// The name is given as a material would, without the materials folder or the extension.
	EXPECT_TRUE(GetZTFDimensions("brick/wall", w, h));
	EXPECT_EQ(w, 32);
	EXPECT_EQ(h, 16);
	ZtfCapture capture;
	EXPECT_FALSE(GetZTFDimensions("brick/gone", w, h));
	EXPECT_EQ(capture.m_Text, "GetZTFDimensions: Couldn't read materials/brick/gone.ztf\n");
	// Three bytes are enough to be found and opened but too few for a header, which separates this
	// error from the missing file above.
	MakeFile("root/old/game/mod/materials/brick/bad.ztf", "ZTF");
	ZtfCapture bad;
	EXPECT_FALSE(GetZTFDimensions("brick/bad", w, h));
	EXPECT_TRUE(bad.Has("GetZTFDimensions: *** Error reading in .ZTF file materials/brick/bad.ztf\n")) << bad.m_Text;
}

TEST_F(ZTFConversionTest, SettingsFromTheHeader)
{
	// The clamp letters shift between the two forms: CLAMPS becomes clampu, CLAMPT becomes clampv
	// and CLAMPU becomes clampw. The inverted-normal key appears for the NORMAL flag with an image
	// name ending in _normal; the last two rows show that neither half is enough alone.
	const struct
	{
		const char* m_pFlags;
		const char* m_pNewImage;
		const char* m_pExpected;
	} cases[] = {
		{"CLAMPS CLAMPU", "materials/wall.tga", "clampu=1; clampw=1"},
		{"CLAMPT NORMAL", "materials/wall_normal.tga", "clampv=1; legacy_quarn1_inverted_normal=1"},
		{"", "materials/wall_Normal_rough.tga", "<missing>"},
		{"NORMAL", "materials/plain.tga", "<missing>"},
	};
	for (const auto& c : cases)
	{
		// The same old file is rewritten with other flags for each row.
		MakeOld("materials/wall.ztf", std::string("size 8 8\nformat DXT5\nflags ") + c.m_pFlags + "\n");
		const std::string image = New(c.m_pNewImage);
		ASSERT_TRUE(CreateTextureSettingsFromLegacyZTF(CUtlString(Old("materials/wall.ztf").c_str()),
			CUtlString(image.c_str())))
			<< c.m_pFlags;
		// Swaps the four characters ".tga" for ".txt", so "wall.tga" has its settings in
		// "wall.txt".
		const std::string settingsPath = image.substr(0, image.size() - 4) + ".txt";
		const std::string text = ReadAllText(settingsPath);
		std::string pairs = text;
		// When no setting applies, the call succeeds without writing a file, and the placeholder
		// text itself is compared.
		if (text != "<missing>")
		{
			KeyValues* tree = new KeyValues("settings");
			ASSERT_TRUE(tree->LoadFromBuffer(settingsPath.c_str(), text.c_str()));
			EXPECT_STREQ(tree->GetName(), "settings");
			pairs.clear();
			for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
				pairs += std::string(pairs.empty() ? "" : "; ") + key->GetName() + "=" + key->GetString();
			tree->deleteThis();
		}
		EXPECT_EQ(pairs, c.m_pExpected) << c.m_pFlags;
		// Leaves no settings behind for a later row to read. Where no file was written, the
		// removal just fails without effect.
		std::remove(settingsPath.c_str());
	}
}

// The texture compiler reads the file as text: the root, the keys in their order and integer values exactly.
TEST_F(ZTFConversionTest, SettingsFromTheHeaderAreWrittenAsThisText)
{
	// The flags are listed out of order on purpose, and SRGB and NOMIP leave no key, so the fixed
	// key order of the output is what gets tested.
	MakeOld("materials/brick.ztf", "size 8 8\nformat DXT1\nflags CLAMPU NORMAL CLAMPT CLAMPS SRGB NOMIP\n");
	const std::string image = New("materials/brick_normal.tga");
	ASSERT_TRUE(CreateTextureSettingsFromLegacyZTF(CUtlString(Old("materials/brick.ztf").c_str()),
		CUtlString(image.c_str())));
	EXPECT_EQ(ReadAllText(New("materials/brick_normal.txt")),
		"\"settings\"\n{\n\t\"clampu\"\t\t\"1\"\n\t\"clampv\"\t\t\"1\"\n\t\"clampw\"\t\t\"1\"\n"
		"\t\"legacy_quarn1_inverted_normal\"\t\t\"1\"\n}\n");
}

TEST_F(ZTFConversionTest, SettingsFromAnUnreadableHeaderFail)
{
	MakeFile("root/old/game/mod/materials/bad.ztf", "not an old texture");
	ZtfCapture capture;
	EXPECT_FALSE(CreateTextureSettingsFromLegacyZTF(CUtlString(Old("materials/gone.ztf").c_str()),
		CUtlString(New("materials/a.tga").c_str())));
	EXPECT_FALSE(CreateTextureSettingsFromLegacyZTF(CUtlString(Old("materials/bad.ztf").c_str()),
		CUtlString(New("materials/a.tga").c_str())));
	// One comparison covers both calls: the missing file gives one line, the unreadable one gives
	// the loader's message and then the caller's with the path.
	EXPECT_EQ(capture.m_Text, "CreateTextureSettingsFromLegacyZTF: Couldn't read " + Old("materials/gone.ztf") +
			"\n*** Tried to load a non-ZTF file as a ZTF file!\n"
			"CreateTextureSettingsFromLegacyZTF: *** Error unserializing .ZTF file " +
			Old("materials/bad.ztf") + "\n");
}

TEST_F(ZTFConversionTest, MissingAndUnreadableFilesFail)
{
	EXPECT_FALSE(Convert("materials/gone.ztf", "materials/gone.tga"));
	EXPECT_EQ(m_Log, "\tConvertZTFtoSources: missing ztf materials/gone.ztf\n");
	EXPECT_STREQ(m_FullPath.Get(), "");
	{
		// The failed conversion has also recorded the file for the final report. The inner scope
		// ends this capture before the next conversion starts its own.
		ZtfCapture capture;
		ReportMissingZTFs();
		EXPECT_TRUE(capture.Has("Missing 1 ZTFs:\n materials/gone.ztf\n"));
	}
	MakeFile("root/old/game/mod/materials/bad.ztf", "ZTF");
	EXPECT_FALSE(Convert("materials/bad.ztf", "materials/bad.tga"));
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: *** Error unserializing .ZTF file materials/bad.ztf\n"), std::string::npos);
	// A failed conversion must not leave an image behind.
	EXPECT_EQ(ReadAllText(New("materials/bad.tga")), "<missing>");
}

TEST_F(ZTFConversionTest, DamagedFilesFailNamingTheFile)
{
	// A good file whose header fields were overwritten: counts and sizes far beyond what the file holds.
	const std::string good = ZTFFromDescription("size 16 16\nformat DXT1\n");
	// The offsets patched below must lie inside the file, and the "cut short" case needs more than
	// 100 bytes, since resize(100) would otherwise lengthen the file.
	ASSERT_GT(good.size(), 100u);
	// Writes the low byte first, as the file stores its numbers: 60000 is 0xEA60, so 0x60 goes to
	// the given offset and 0xEA to the one after it.
	auto put16 = [](std::string& file, std::size_t at, unsigned value)
	{
		file[at] = char(value & 0xFF);
		file[at + 1] = char((value >> 8) & 0xFF);
	};
	auto put32 = [&](std::string& file, std::size_t at, unsigned value)
	{
		put16(file, at, value & 0xFFFF);
		put16(file, at + 2, value >> 16);
	};
	// Each row breaks one property of the good file. For "size", 4096 x 4096 texels at DXT1's half
	// byte would need 8,388,608 bytes, far more than the file has. For "image offset", 0x7FFFFF00
	// lies 256 below 2^31, so adding a modest size to it leaves the signed 32-bit range.
	const struct
	{
		const char* m_pName;
		std::function<void(std::string&)> m_Damage;
	} cases[] = {
	    {"frames", [&](std::string& f) { put16(f, 24, 60000); }},
	    {"no frames", [&](std::string& f) { put16(f, 24, 0); }},
	    {"levels", [](std::string& f) { f[56] = char(255); }},
	    {"size", [&](std::string& f) { put16(f, 16, 4096), put16(f, 18, 4096); }},
	    {"huge size", [&](std::string& f) { put16(f, 16, 65532), put16(f, 18, 65532), put16(f, 63, 8); }},
	    {"resources", [&](std::string& f) { put32(f, 68, 100000000); }},
	    {"image offset", [&](std::string& f) { put32(f, 84, 0x7FFFFF00); }},
	    {"cut short", [](std::string& f) { f.resize(100); }},
	};
	for (const auto& c : cases)
	{
		const std::string relative = std::string("materials/broken_") + c.m_pName + ".ztf";
		// Each row damages a fresh copy, so the faults do not add up.
		std::string damaged = good;
		c.m_Damage(damaged);
		MakeFile("root/old/game/mod/" + relative, damaged);
		const std::string planned = std::string("materials/broken_") + c.m_pName + ".tga";
		EXPECT_FALSE(Convert(relative, planned)) << c.m_pName;
		EXPECT_NE(m_Log.find("\tConvertZTFtoSources: *** Error unserializing .ZTF file " + relative + "\n"),
		          std::string::npos)
		    << c.m_pName << "\n" << m_Log;
		EXPECT_EQ(ReadAllText(New(planned)), "<missing>") << c.m_pName;
	}
}

TEST_F(ZTFConversionTest, OpaqueBlockTextureBecomesA24BitTga)
{
	MakeOld("materials/brick/wall.ztf", "size 16 8\nformat DXT1\nflags CLAMPS\npattern solid\ncolor 200 100 50 255\n");
	ASSERT_TRUE(Convert("materials/brick/wall.ztf", "materials/brick/wall.tga"));
	EXPECT_STREQ(m_NewImage.Get(), New("materials/brick/wall.tga").c_str());
	EXPECT_STREQ(m_FullPath.Get(), Old("materials/brick/wall.ztf").c_str());
	const std::string tga = ReadAllText(New("materials/brick/wall.tga"));
	EXPECT_EQ(TGABitsPerPixel(tga), 24);
	// An 18-byte header and 16 * 8 * 3 = 384 bytes of pixels make 402, so the image is
	// uncompressed and has nothing after its pixels.
	ASSERT_EQ(tga.size(), 18u + 16 * 8 * 3);
	// B, G, R of the first texel.
	EXPECT_NEAR(static_cast<unsigned char>(tga[18]), 50, 8);
	// DXT1 keeps five or six bits per colour channel, so the values return close to the original
	// but not exact.
	EXPECT_NEAR(static_cast<unsigned char>(tga[19]), 100, 8);
	EXPECT_NEAR(static_cast<unsigned char>(tga[20]), 200, 8);
	for (const char* line :
		{"\t\tztf width: 16\n", "\t\tztf height: 8\n", "\t\tztf depth: 1\n", "\t\tztf numFrames: 1\n",
			"\t\tTEXTUREFLAGS_CLAMPS=true\n", "\t\tTEXTUREFLAGS_CLAMPT=false\n", "\t\ttransparency: noalpha\n",
			"\t\tztf format: DXT1\n"})
		EXPECT_NE(m_Log.find(line), std::string::npos) << line;
	// An ordinary texture must not take the cube map path.
	EXPECT_EQ(m_Log.find("cubemap found"), std::string::npos);
}

// Textures smaller than a block, or not a whole number of blocks wide, become images of their own size.
TEST_F(ZTFConversionTest, PartBlockTexturesBecomeImagesOfTheirOwnSize)
{
	// A 2 x 2 DXT1 texture still occupies a whole 4 x 4 block, but its image must have just the 2
	// * 2 texels: 18 + 12 = 30 bytes.
	const struct
	{
		const char* m_pDescription;
		int w, h, m_nBits;
	} cases[] = {
		{"size 2 2\nformat DXT1\nmips 1\npattern solid\ncolor 200 100 50 255\n", 2, 2, 24},
		{"size 1 1\nformat DXT5\nmips 1\npattern solid\ncolor 200 100 50 128\n", 1, 1, 32},
		{"size 6 10\nformat DXT1\nflags PROCEDURAL\nmips 1\npattern solid\ncolor 200 100 50 255\n", 6, 10, 24},
		{"size 5 3\nformat RGB888\nflags PROCEDURAL\nmips 1\npattern solid\ncolor 200 100 50 255\n", 5, 3, 24},
	};
	int index = 0;
	for (const auto& c : cases)
	{
		// The counter gives each row its own files, so one row cannot read the output of another.
		const std::string name = "materials/small" + std::to_string(index++);
		MakeOld(name + ".ztf", c.m_pDescription);
		ASSERT_TRUE(Convert(name + ".ztf", name + ".tga")) << c.m_pDescription << m_Log;
		const std::string tga = ReadAllText(New(name + ".tga"));
		EXPECT_EQ(TGABitsPerPixel(tga), c.m_nBits) << c.m_pDescription;
		ASSERT_EQ(tga.size(), 18u + size_t(c.w * c.h * c.m_nBits / 8)) << c.m_pDescription;
		// The last texel holds the colour too: B, G, R.
		const size_t last = tga.size() - size_t(c.m_nBits / 8);
		// A wrong row length or leftover block padding would show up at the end of the image
		// first.
		EXPECT_NEAR(static_cast<unsigned char>(tga[last]), 50, 8) << c.m_pDescription;
		EXPECT_NEAR(static_cast<unsigned char>(tga[last + 2]), 200, 8) << c.m_pDescription;
	}
}

TEST_F(ZTFConversionTest, TextureWithAlphaBecomesA32BitTga)
{
	MakeOld("materials/glass.ztf", "size 8 8\nformat DXT5\nmips 1\npattern solid\ncolor 10 20 30 128\n");
	// The planned name ends in .psd, but the pixels are written as a TGA, and the name handed back
	// must follow.
	ASSERT_TRUE(Convert("materials/glass.ztf", "materials/glass.psd"));
	EXPECT_STREQ(m_NewImage.Get(), New("materials/glass.tga").c_str());
	const std::string tga = ReadAllText(New("materials/glass.tga"));
	EXPECT_EQ(TGABitsPerPixel(tga), 32);
	ASSERT_EQ(tga.size(), 18u + 8 * 8 * 4);
	// The texel is stored as B, G, R, A, so its alpha is the fourth byte after the header.
	EXPECT_NEAR(static_cast<unsigned char>(tga[18 + 3]), 128, 4);
	EXPECT_NE(m_Log.find("\t\ttransparency: eightbitalpha\n"), std::string::npos);
}

TEST_F(ZTFConversionTest, AnimatedTextureBecomesASequenceWithASheet)
{
	MakeOld("materials/fx/fire.ztf", "size 8 8\nformat DXT1\nframes 8\npattern noise\n");
	ASSERT_TRUE(Convert("materials/fx/fire.ztf", "materials/fx/fire.tga"));
	// The material is pointed at the sheet that lists the frames, not at one of the frame images.
	EXPECT_STREQ(m_NewImage.Get(), New("materials/fx/fire.mks").c_str());
	std::string expected = "SEQUENCE 0\nname unnamed\nloop\n\n";
	for (int i = 0; i < 8; ++i)
	{
		char name[32];
		// Frames are numbered from zero with three digits, fire000.tga to fire007.tga, and the
		// sheet names them without their folder.
		snprintf(name, sizeof(name), "fire%03d.tga", i);
		expected += std::string("frame ") + name + " 1\n";
		EXPECT_EQ(TGABitsPerPixel(ReadAllText(New(std::string("materials/fx/") + name))), 24) << name;
	}
	EXPECT_EQ(ReadAllText(New("materials/fx/fire.mks")), expected);
	// Guards against writing the same frame under all the names.
	EXPECT_NE(ReadAllText(New("materials/fx/fire000.tga")), ReadAllText(New("materials/fx/fire001.tga")));
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: found frames materials/fx/fire.ztf\n"), std::string::npos);
}

TEST_F(ZTFConversionTest, CubeMapBecomesOneImagePerFace)
{
	MakeOld("materials/sky/day.ztf", "size 8 8\ncube\nformat RGBA8888\n");
	ASSERT_TRUE(Convert("materials/sky/day.ztf", "materials/sky/day.tga"));
	// The name handed back is that of the last face in the list below, "dn".
	EXPECT_STREQ(m_NewImage.Get(), New("materials/sky/daydn.tga").c_str());
	std::string previous;
	for (const char* suffix : {"rt", "lf", "bk", "ft", "up", "dn"})
	{
		const std::string tga = ReadAllText(New(std::string("materials/sky/day") + suffix + ".tga"));
		EXPECT_EQ(TGABitsPerPixel(tga), 32) << suffix;
		// Compares each face with the one before it, so a face written twice in a row is noticed.
		// The first is compared with an empty string.
		EXPECT_NE(tga, previous) << suffix;
		previous = tga;
	}
	// No image with the "sph" suffix may appear beside the six faces.
	EXPECT_EQ(ReadAllText(New("materials/sky/daysph.tga")), "<missing>");
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: cubemap found materials/sky/day.ztf\n"), std::string::npos);
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: using faces materials/sky/day.ztf\n"), std::string::npos);
}

TEST_F(ZTFConversionTest, VolumeSlicesAreNumbered)
{
	// The third number of the size is the depth, here four slices.
	MakeOld("materials/fog.ztf", "size 8 8 4\nformat BGR888\nmips 1\npattern noise\n");
	ASSERT_TRUE(Convert("materials/fog.ztf", "materials/fog.tga"));
	// Here the first slice is handed back, unlike the cube map, where it is the last face.
	EXPECT_STREQ(m_NewImage.Get(), New("materials/fog_z000.tga").c_str());
	for (int z = 0; z < 4; ++z)
	{
		char name[32];
		snprintf(name, sizeof(name), "materials/fog_z%03d.tga", z);
		EXPECT_EQ(TGABitsPerPixel(ReadAllText(New(name))), 24) << name;
	}
	EXPECT_NE(ReadAllText(New("materials/fog_z000.tga")), ReadAllText(New("materials/fog_z003.tga")));
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: found depth materials/fog.ztf\n"), std::string::npos);
}

// The half-float image is written as a PFM (left open by the old tool, which wrote nothing), and the material uses it.
TEST_F(ZTFConversionTest, HalfFloatTextureBecomesAPfm)
{
	// All texels have the same colour, so the row order of the PFM does not matter to the checks
	// below.
	MakeOld("materials/hdr.ztf", "size 8 4\nformat RGBA16161616F\nmips 1\npattern solid\ncolor 255 51 0 255\n");
	ASSERT_TRUE(Convert("materials/hdr.ztf", "materials/hdr.tga"));
	EXPECT_STREQ(m_NewImage.Get(), New("materials/hdr.pfm").c_str());
	const std::string pfm = ReadAllText(New("materials/hdr.pfm"));
	const std::string header = "PF\n8 4\n-1.000000\n";
	// A PFM stores three floats per texel and no alpha: 8 * 4 * 3 * 4 = 384 bytes after the
	// header, whose negative scale marks little-endian data.
	ASSERT_EQ(pfm.size(), header.size() + 8 * 4 * 3 * sizeof(float));
	EXPECT_EQ(pfm.substr(0, header.size()), header);
	float rgb[3];
	// Copied with memcpy because the floats start wherever the text header ends, which need not be
	// aligned for a float.
	memcpy(rgb, pfm.data() + header.size(), sizeof(rgb));
	EXPECT_GT(rgb[0], 0.9f);
	EXPECT_LT(rgb[1], rgb[0]);
	EXPECT_NEAR(rgb[2], 0.0f, 1e-3f);
	// The planned TGA must not be written as well.
	EXPECT_EQ(ReadAllText(New("materials/hdr.tga")), "<missing>");
}

TEST_F(ZTFConversionTest, SheetResourceBecomesAMakeSheet)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(64, 64, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1));
	memset(t.ImageDataBase(), 0x80, size_t(t.ComputeTotalSize()));
	// Version 1, one sequence of one frame covering the whole image.
	std::string sheet;
	// Appends the raw bytes of its argument, so the argument's type decides the size: int32_t and
	// float take four bytes each, while a plain 0.0 would take eight and shift all that follows.
	auto put = [&](auto v) { sheet.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
	put(int32_t(1));
	put(int32_t(1));
	put(int32_t(0)), put(int32_t(0)), put(int32_t(1)), put(0.0f);
	// The time of the single frame, which comes back as 0.100000 in the sheet text.
	put(0.1f);
	// Four rectangles of four floats. Only the first is filled, with 0, 0, 1, 1; the others stay
	// zero.
	for (int r = 0; r < 4; ++r)
		put(0.0f), put(0.0f), put(r == 0 ? 1.0f : 0.0f), put(r == 0 ? 1.0f : 0.0f);
	t.SetResourceData(ZTF_RESOURCE_SHEET, sheet.data(), int(sheet.size()));
	CUtlBuffer file;
	ASSERT_TRUE(t.Serialize(file));
	MakeFile("root/old/game/mod/materials/fx/smoke.ztf", Bytes(file));
	MakeDir("root/new/content/mod/materials/fx");
	ASSERT_TRUE(Convert("materials/fx/smoke.ztf", "materials/fx/smoke.tga"));
	EXPECT_STREQ(m_NewImage.Get(), New("materials/fx/smoke.mks").c_str());
	// The rectangle from 0 to 1 on a 64-texel image becomes 0 to 63, as the last texel is
	// included.
	EXPECT_EQ(ReadAllText(New("materials/fx/smoke.mks")),
		"packmode flat\nsequence 0\nloop\nframe smoke.tga(0,0,63,63) 0.100000 \n\n");
	EXPECT_EQ(TGABitsPerPixel(ReadAllText(New("materials/fx/smoke.tga"))), 32);
}

TEST_F(ZTFConversionTest, TextureNameFindsItsOldFile)
{
	MakeOld("materials/brick/wall.ztf", "size 8 8\nformat DXT1\n");
	m_NewImage.Set(New("materials/brick/wall.tga").c_str());
	// Takes the name as a material writes it and finds the file below the materials folder itself,
	// while Convert() passes a path with folder and extension.
	ASSERT_TRUE(ConvertTextureZTFtoSources(m_NewImage, "brick/wall", m_FullPath));
	EXPECT_EQ(TGABitsPerPixel(ReadAllText(New("materials/brick/wall.tga"))), 24);
	EXPECT_FALSE(std::string(m_FullPath.Get()).empty());
}

// Mend: a source image that cannot be written fails the conversion instead of being reported as converted.
TEST_F(ZTFConversionTest, ImageThatCannotBeWrittenFails)
{
	MakeOld("materials/brick/wall.ztf", "size 8 8\nformat DXT1\n");
	// A file called "materials" prevents a folder of that name, so the image cannot be created.
	MakeFile("root/new/content/mod/materials", "a file where the folder should be");
	EXPECT_FALSE(Convert("materials/brick/wall.ztf", "materials/brick/wall.tga"));
	EXPECT_NE(m_Log.find("\tConvertZTFtoSources: Couldn't write " + New("materials/brick/wall.tga")), std::string::npos);
}

TEST_F(ZTFConversionTest, RelativeNameIsWrittenIntoTheExportTree)
{
	MakeOld("materials/brick/wall.ztf", "size 8 8\nformat DXT1\n");
	// Convert() would put the export folder in front of the name, so this test sets it and calls
	// the converter directly.
	m_NewImage.Set("materials/brick/wall.tga");
	ZtfCapture capture;
	ASSERT_TRUE(ConvertZTFtoSources(m_NewImage, "materials/brick/wall.ztf", m_FullPath));
	// The name stays relative although the image was written into the export tree.
	EXPECT_STREQ(m_NewImage.Get(), "materials/brick/wall.tga");
	EXPECT_EQ(TGABitsPerPixel(ReadAllText(New("materials/brick/wall.tga"))), 24);
}

// Mend: settings that cannot be written fail the call instead of leaving the new image with wrong settings.
TEST_F(ZTFConversionTest, SettingsThatCannotBeWrittenFail)
{
	// The CLAMPS flag is needed: without a setting to store, no file would be written and the call
	// would succeed.
	MakeOld("materials/wall.ztf", "size 8 8\nformat DXT1\nflags CLAMPS\n");
	MakeFile("root/new/content/mod/materials", "a file where the folder should be");
	ZtfCapture capture;
	EXPECT_FALSE(CreateTextureSettingsFromLegacyZTF(CUtlString(Old("materials/wall.ztf").c_str()),
		CUtlString(New("materials/wall.tga").c_str())));
	EXPECT_TRUE(capture.Contains("CreateTextureSettingsFromLegacyZTF: unable to write " + New("materials/wall.txt")))
		<< capture.m_Text;
}
