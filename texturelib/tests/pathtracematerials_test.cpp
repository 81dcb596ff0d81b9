// Path-trace material records and their textures, read through the stand-in services from generated materials and
// compiled textures. Expected values are worked out by hand from the generated data.
#include <texturelib/pathtracematerials.h>

#include "lightsimenv.h"

#include <logtestsupport/logcapture.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using lightsimtest::LevelChain;
using lightsimtest::Modules;
using testsupport::CLogCapture;

// Forwards to the resource system and records which material data was asked for, in order.
class CRecordingResources final : public ILightSimResourceSystem
{
public:
	explicit CRecordingResources(ILightSimResourceSystem* inner) : m_pInner(inner) {}

	// Connect is passed on, while the other start-up, shut-down and manifest calls answer with
	// fixed values and do not reach the inner system. A test that needs manifests can't run
	// through this recorder.
	bool Connect(CreateInterfaceFn factory) override { return m_pInner->Connect(factory); }
	void Disconnect() override {}
	void* QueryInterface(const char*) override { return nullptr; }
	int Init() override { return 0; }
	void Shutdown() override {}
	void PreShutdown() override {}
	const AppSystemInfo_t* GetDependencies() override { return nullptr; }
	int GetLevel() override { return 2; }
	void Reconnect(CreateInterfaceFn, const char*) override {}
	bool IsSingleton() override { return true; }
	int GetBuildType() override { return 2; }
	ResourceManifestHandle_t LoadResourceManifestGroup(const char*, const char*, int) override { return nullptr; }
	void WaitForManifest(ResourceManifestHandle_t) override {}
	void FinishPendingLoads() override {}
	void UpdateSimple() override {}
	void ReleaseResourceManifest(ResourceManifestHandle_t) override {}

	LightSimResourceHandle_t FindOrCreateResourceHandle(const char* name) override
	{
		return m_pInner->FindOrCreateResourceHandle(name);
	}
	const void* GetResourceData(LightSimResourceHandle_t handle, uint32 type) override
	{
		// Texture reads pass through unrecorded, so the list can be compared directly with the
		// expected materials. The handle is noted before the call is forwarded, so a read that
		// finds nothing counts too.
		if (type == RESOURCE_TYPE_MATERIAL)
			m_MaterialReads.push_back(handle);
		return m_pInner->GetResourceData(handle, type);
	}
	const char* GetResourceName(LightSimResourceHandle_t handle) override { return m_pInner->GetResourceName(handle); }
	LightSimResourceHandle_t GetTextureResourceHandle(MaterialTexture_t texture) override
	{
		return m_pInner->GetTextureResourceHandle(texture);
	}
	const ILightSimMaterial* LoadMaterial(const char* name, const char* tag) override
	{
		return m_pInner->LoadMaterial(name, tag);
	}

	// One entry for each request, repeats included; a material read twice shows up twice.
	std::vector<uint64> m_MaterialReads;

private:
	// Borrowed, not owned: the inner system has to outlive the recorder.
	ILightSimResourceSystem* m_pInner;
};

class PathTraceMaterials : public lightsimtest::LightSimTest
{
protected:
	// Adds the material and returns its record, so a test can check the result in one expression.
	// The reference leads into m_Lookup; the tests finish with one record before they add the
	// next, and the one that adds twice looks its record up again.
	const PathTraceMaterial_t& Add(uint64 handle)
	{
		m_Lookup.AddMaterial(handle);
		const PathTraceMaterial_t* material = m_Lookup.FindMaterial(handle);
		EXPECT_NE(material, nullptr);
		// ASSERT_NE can't be used in a function that returns a value, so a missing record is
		// reported and the test goes on. This static record of start values gives the returned
		// reference something valid to refer to.
		static const PathTraceMaterial_t s_None;
		return material ? *material : s_None;
	}
	// A 4x4 RGBA8888 texture of one colour with 3 levels.
	std::string SolidTexture(const char* base, std::vector<uint8> rgba)
	{
		// With one colour in every level, the expected texels do not depend on which level the
		// lookup picks. The name is returned because material text refers to textures by name.
		const std::string name = Name("materials", base);
		WriteRGBATexture(name, 4, 4, 3, LevelChain(4, 4, 3, [&](int) { return rgba; }));
		return name;
	}

	// googletest builds a new fixture object for each test, so every test starts with an empty
	// lookup.
	CPathTraceMaterialLookup m_Lookup;
};

TEST_F(PathTraceMaterials, AddingTheSameMaterialTwiceReadsItOnce)
{
	const uint64 h = WriteMaterial(Name("materials", "wall.zmat"), "\"LightSim_Albedo\" \"[0.25 0.5 0.75]\"\n");
	CRecordingResources recording(LightSimServices().m_pResourceSystem);
	// Installed after the material is written, so the list holds just the reads made from here on.
	LightSimServices().m_pResourceSystem = &recording;
	Add(h);
	Add(h);
	EXPECT_EQ(m_Lookup.MaterialCount(), 1);
	// The second Add must find the record by its handle before it asks for the data again.
	EXPECT_EQ(recording.m_MaterialReads.size(), 1u);
	const PathTraceMaterial_t* m = m_Lookup.FindMaterial(h);
	ASSERT_NE(m, nullptr);
	EXPECT_FLOAT_EQ(m->m_flAlbedo[0], 0.25f);
	EXPECT_FLOAT_EQ(m->m_flAlbedo[1], 0.5f);
	EXPECT_FLOAT_EQ(m->m_flAlbedo[2], 0.75f);
	// The record keeps the name without folder and extension.
	EXPECT_STREQ(m->m_Name, "wall");
}

TEST_F(PathTraceMaterials, AlbedoIsClampedTo0And099)
{
	// One value above the range, one inside and one below: 1.5 becomes 0.99, 0.5 stays and -0.2
	// becomes 0.
	const PathTraceMaterial_t& m =
		Add(WriteMaterial(Name("materials", "bright.zmat"), "\"LightSim_Albedo\" \"[1.5 0.5 -0.2]\"\n"));
	EXPECT_FLOAT_EQ(m.m_flAlbedo[0], 0.99f);
	EXPECT_FLOAT_EQ(m.m_flAlbedo[1], 0.5f);
	EXPECT_FLOAT_EQ(m.m_flAlbedo[2], 0.0f);
	// Start values elsewhere.
	EXPECT_FLOAT_EQ(m.m_flTint[0], 1.0f);
	EXPECT_FLOAT_EQ(m.m_flOpacity, 1.0f);
	// The material names no albedo texture, so the reference stays unset.
	EXPECT_FALSE(m.m_AlbedoTexture.IsValid());
}

TEST_F(PathTraceMaterials, MissingMaterialKeepsTheStartValues)
{
	// A handle can be made for a name that has no file behind it. Adding it still stores a record,
	// and that record answers later lookups like any other.
	const uint64 h = Modules().m_pResources->FindOrCreateResourceHandle(Name("materials", "absent.zmat").c_str());
	const PathTraceMaterial_t& m = Add(h);
	EXPECT_FLOAT_EQ(m.m_flAlbedo[0], 0.0f);
	EXPECT_FLOAT_EQ(m.m_flTint[2], 1.0f);
	EXPECT_FLOAT_EQ(m.m_flOpacity, 1.0f);
	// -1 is the index of a reference without a texture, so it must be ruled out before Textures()
	// is indexed.
	EXPECT_EQ(m.m_TintMaskTexture.m_nIndex, -1);
	EXPECT_STREQ(m.m_Name, "");
}

TEST_F(PathTraceMaterials, NameIsTheBaseNameCutTo31Characters)
{
	const PathTraceMaterial_t& m = Add(WriteMaterial(
		Name("materials", "a_material_name_that_is_far_longer_than_the_field.zmat"), "\"LightSim_Albedo\" \"[0 0 0]\"\n"));
	// The base name has 49 characters. 31 of them fit, ending in "far_lon", and the text is still
	// terminated, or strlen would run on.
	EXPECT_EQ(std::strlen(m.m_Name), 31u);
	EXPECT_EQ(std::string(m.m_Name), std::string("a_material_name_that_is_far_longer_than_the_field").substr(0, 31));
}

TEST_F(PathTraceMaterials, AlbedoTextureGivesReflectivityAndALinearisedCopy)
{
	// Every level holds (51, 102, 204, 255): reflectivity 0.2, 0.4, 0.8.
	const std::string texture = SolidTexture("albedo.ztex", {51, 102, 204, 255});
	const PathTraceMaterial_t& m = Add(
		WriteMaterial(Name("materials", "textured.zmat"), "\"LightSim_DiffuseAlbedoTexture\" \"" + texture + "\"\n"));
	// Reflectivity is taken from the stored bytes as they are, 51 / 255 = 0.2, without undoing the
	// sRGB curve. Just the texel copy checked further down is linearised.
	EXPECT_NEAR(m.m_flAlbedo[0], 0.2f, 1e-6f);
	EXPECT_NEAR(m.m_flAlbedo[1], 0.4f, 1e-6f);
	EXPECT_NEAR(m.m_flAlbedo[2], 0.8f, 1e-6f);
	ASSERT_TRUE(m.m_AlbedoTexture.IsValid());
	EXPECT_EQ(m.m_AlbedoTexture.m_nFlags, 0x27);
	// The reference holds a position in the lookup's texture list, not a pointer.
	const PathTraceTexture_t& t = m_Lookup.Textures()[std::size_t(m.m_AlbedoTexture.m_nIndex)];
	ASSERT_EQ(t.m_nWidth, 4);
	ASSERT_EQ(t.m_nHeight, 4);
	// sRGB to linear by the standard curve, times 255, whole part.
	auto linear = [](int b)
	{
		// Gives 8 for 51, 33 for 102 and 153 for 204. The straight piece of the curve near black
		// is left out, as it ends at about byte 10 and the three bytes used here lie above it.
		const double x = b / 255.0;
		return int(std::pow((x + 0.055) / 1.055, 2.4) * 255.0);
	};
	// One step of tolerance lets the code under test round or use a table where this formula cuts
	// off.
	EXPECT_NEAR(t.m_pPixels[0], linear(51), 1);
	EXPECT_NEAR(t.m_pPixels[1], linear(102), 1);
	EXPECT_NEAR(t.m_pPixels[2], linear(204), 1);
	EXPECT_EQ(t.m_pPixels[3], 255);
}

TEST_F(PathTraceMaterials, BothTintMasksKeepTheRedOne)
{
	const std::string red = SolidTexture("maskr.ztex", {255, 0, 0, 255});
	const std::string green = SolidTexture("maskg.ztex", {0, 255, 0, 255});
	// The material names both masks, and the red one must win whole: channel, flags and texels.
	const PathTraceMaterial_t& both = Add(WriteMaterial(Name("materials", "both.zmat"),
		"\"LightSim_TintMaskTextureR\" \"" + red + "\"\n\"LightSim_TintMaskTextureG\" \"" + green + "\"\n"));
	EXPECT_EQ(both.m_nTintMaskChannel, 0);
	EXPECT_EQ(both.m_TintMaskTexture.m_nFlags, 0x1);
	// Tells the two textures apart: the first byte is 255 in the red mask and 0 in the green one.
	EXPECT_EQ(m_Lookup.Textures()[std::size_t(both.m_TintMaskTexture.m_nIndex)].m_pPixels[0], 255);

	const PathTraceMaterial_t& onlyGreen =
		Add(WriteMaterial(Name("materials", "green.zmat"), "\"LightSim_TintMaskTextureG\" \"" + green + "\"\n"));
	// Without a red mask the green one is used, and the channel number tells a reader which byte
	// of each texel to take.
	EXPECT_EQ(onlyGreen.m_nTintMaskChannel, 1);
	EXPECT_EQ(onlyGreen.m_TintMaskTexture.m_nFlags, 0x2);
	// The copy keeps the channels in their places: the green mask is read at byte 1 and is not
	// moved to byte 0.
	EXPECT_EQ(m_Lookup.Textures()[std::size_t(onlyGreen.m_TintMaskTexture.m_nIndex)].m_pPixels[1], 255);
}

TEST_F(PathTraceMaterials, OpacityOnlyForAlphaTestedOrTranslucentMaterials)
{
	const std::string alphaTexture = SolidTexture("alpha.ztex", {0, 0, 0, 128});
	// Opacity counts only if translucent or alphatest is set to something other than 0. A
	// translucent material without a value gets 0, an opaque one keeps 1 whatever it states, and
	// 1.7 is cut to 1. An opacity texture leaves the number at 1 and is itself taken only for a
	// material that qualifies.
	const struct
	{
		const char* m_pName;
		std::string m_Body;
		float m_flOpacity;
		int32 m_nTextureFlags; // 0: none
	} cases[] = {
		{"translucent_none.zmat", "\"translucent\" \"1\"\n", 0.0f, 0},
		{"opaque_with_value.zmat", "\"LightSim_Opacity\" \"0.3\"\n", 1.0f, 0},
		{"translucent_value.zmat", "\"translucent\" \"1\"\n\"LightSim_Opacity\" \"0.3\"\n", 0.3f, 0},
		{"alphatest_over_one.zmat", "\"alphatest\" \"1\"\n\"LightSim_Opacity\" \"1.7\"\n", 1.0f, 0},
		{"alphatest_zero_flag.zmat", "\"alphatest\" \"0\"\n\"LightSim_Opacity\" \"0.3\"\n", 1.0f, 0},
		{"alphatest_texture.zmat", "\"alphatest\" \"1\"\n\"LightSim_Opacity_A\" \"" + alphaTexture + "\"\n", 1.0f, 0x18},
		{"opaque_texture.zmat", "\"LightSim_Opacity_A\" \"" + alphaTexture + "\"\n", 1.0f, 0},
	};
	for (const auto& c : cases)
	{
		// Each case has a file name of its own. A shared name would give the same handle, and Add
		// would return the record of the first case.
		const PathTraceMaterial_t& m = Add(WriteMaterial(Name("materials", c.m_pName), c.m_Body));
		EXPECT_FLOAT_EQ(m.m_flOpacity, c.m_flOpacity) << c.m_pName;
		EXPECT_EQ(m.m_OpacityTexture.IsValid(), c.m_nTextureFlags != 0) << c.m_pName;
		// Flags are compared only where a texture is expected.
		if (c.m_nTextureFlags)
		{
			EXPECT_EQ(m.m_OpacityTexture.m_nFlags, c.m_nTextureFlags) << c.m_pName;
		}
	}
}

TEST_F(PathTraceMaterials, SelfIlluminationIsReflectivityTimesTintTimesScale)
{
	// The bytes 255, 51 and 0 give reflectivities of 1, 0.2 and 0.
	const std::string glow = SolidTexture("glow.ztex", {255, 51, 0, 255});
	const PathTraceMaterial_t& m = Add(WriteMaterial(Name("materials", "glow.zmat"),
		"\"LightSim_SelfIllumTexture\" \"" + glow +
			"\"\n\"LightSim_SelfIllumTint\" \"[0.5 2 -1]\"\n\"LightSim_SelfIllumScale\" \"4\"\n"));
	// Worked out: 1 * 0.5 * 4 = 2 for red and 0.2 * 2 * 4 = 1.6 for green, so self-illumination
	// may exceed 1. Blue is 0 because the texture has none, whatever the tint.
	EXPECT_NEAR(m.m_flSelfIllum[0], 1.0f * 0.5f * 4.0f, 1e-5f);
	EXPECT_NEAR(m.m_flSelfIllum[1], 0.2f * 2.0f * 4.0f, 1e-5f);
	EXPECT_NEAR(m.m_flSelfIllum[2], 0.0f, 1e-6f);
	// The texture itself is not loaded.
	EXPECT_TRUE(m_Lookup.Textures().empty());
}

// Level j of the 256x64 texture is filled with byte 10 + j, so the level picked shows in its texels.
TEST_F(PathTraceMaterials, PicksTheFirstStoredLevelWithinTheTargetSize)
{
	auto levels = [](int level) { return std::vector<uint8>{uint8(10 + level), 0, 0, 255}; };
	// Nine levels run from 256 x 64 down to 1 x 1. The second texture has just the largest, so
	// nothing in it is small enough for the usual target.
	const uint64 nine = WriteRGBATexture(Name("materials", "wide9.ztex"), 256, 64, 9, LevelChain(256, 64, 9, levels),
		COMPILED_TEXTURE_LZ4);
	const uint64 one = WriteRGBATexture(Name("materials", "wide1.ztex"), 256, 64, 1, LevelChain(256, 64, 1, levels));
	CLogCapture log;
	// The target for this flag is 32 texels on the longer side. 256, 128 and 64 are too large, so
	// level 3 is the first that fits, and its height is 64 / 8 = 8.
	const PathTraceTextureRef_t a = m_Lookup.AddTexture(nine, 0x1);
	ASSERT_TRUE(a.IsValid());
	const PathTraceTexture_t& ta = m_Lookup.Textures()[std::size_t(a.m_nIndex)];
	EXPECT_EQ(ta.m_nWidth, 32);
	EXPECT_EQ(ta.m_nHeight, 8);
	EXPECT_EQ(ta.m_nBytesPerPixel, 4);
	EXPECT_EQ(ta.m_pPixels[0], 13); // level 3: 256 / 8 = 32
	// The last texel, at byte 4 * 255 = 1020, shows that the level was copied to its end.
	EXPECT_EQ(ta.m_pPixels[4 * (32 * 8 - 1)], 13);
	EXPECT_FALSE(log.Has("doesn't have mipmaps"));

	// High resolution: up to 1024, so the largest level.
	const PathTraceTextureRef_t hi = m_Lookup.AddTexture(nine, 0x10);
	// The same file under another flag is a new entry with a target of its own, so the level is
	// chosen afresh and the 32-wide copy is not handed out again.
	ASSERT_TRUE(hi.IsValid());
	EXPECT_EQ(m_Lookup.Textures()[std::size_t(hi.m_nIndex)].m_nWidth, 256);
	EXPECT_EQ(m_Lookup.Textures()[std::size_t(hi.m_nIndex)].m_pPixels[0], 10);

	const PathTraceTextureRef_t b = m_Lookup.AddTexture(one, 0x1);
	// With no level small enough, the lookup takes the smallest one stored, here the full 256 x
	// 64, and says so in the log.
	ASSERT_TRUE(b.IsValid());
	const PathTraceTexture_t& tb = m_Lookup.Textures()[std::size_t(b.m_nIndex)];
	EXPECT_EQ(tb.m_nWidth, 256);
	EXPECT_EQ(tb.m_nHeight, 64);
	EXPECT_EQ(tb.m_pPixels[0], 10);
	// The message names the compiled file, hence the "_c", and the space before the line end
	// belongs to the text searched for.
	const std::string warning = "Texture " + Name("materials", "wide1.ztex") + "_c doesn't have mipmaps down to 32, loaded 256x64 \n";
	const testsupport::LoggedLine_t* line = log.Find(warning);
	ASSERT_NE(line, nullptr) << log.All();
	// An oversized texture is still usable, so the line is an ordinary message and not a warning.
	EXPECT_EQ(line->m_Severity, LS_MESSAGE);
}

TEST_F(PathTraceMaterials, EachFlagValueIsItsOwnEntryAndLoadedOnce)
{
	const uint64 h = WriteRGBATexture(Name("materials", "shared.ztex"), 4, 4, 1,
		LevelChain(4, 4, 1, [](int) { return std::vector<uint8>{1, 2, 3, 4}; }));
	// Handle and flags together form the key. 0x1 and 0x2 make two entries of one file, and the
	// third call repeats the first pair and gets the first index back.
	const PathTraceTextureRef_t r = m_Lookup.AddTexture(h, 0x1);
	const PathTraceTextureRef_t g = m_Lookup.AddTexture(h, 0x2);
	const PathTraceTextureRef_t again = m_Lookup.AddTexture(h, 0x1);
	EXPECT_EQ(m_Lookup.Textures().size(), 2u);
	EXPECT_NE(r.m_nIndex, g.m_nIndex);
	EXPECT_EQ(again.m_nIndex, r.m_nIndex);
	EXPECT_EQ(again.m_hTexture, h);
	EXPECT_EQ(again.m_nFlags, 0x1);
}

TEST_F(PathTraceMaterials, VolumeTextureGivesNoneWithoutAMessage)
{
	// The pattern returns 8 bytes for each of the 16 positions, enough for two slices of 4 x 4
	// texels at 4 bytes: 128 bytes.
	const uint64 h = WriteRGBATexture(Name("materials", "volume.ztex"), 4, 4, 1,
		LevelChain(4, 4, 1, [](int) { return std::vector<uint8>{1, 2, 3, 4, 1, 2, 3, 4}; }), COMPILED_TEXTURE_PLAIN,
		COMPILED_TEXTURE_VOLUME, 2);
	CLogCapture log;
	EXPECT_FALSE(m_Lookup.AddTexture(h, 0x1).IsValid());
	EXPECT_TRUE(log.m_Lines.empty()) << log.All();
	// A refused texture must not leave an empty entry behind.
	EXPECT_TRUE(m_Lookup.Textures().empty());
}

TEST_F(PathTraceMaterials, UnreadableFileFailsAndIsTriedAgainLater)
{
	const std::string name = Name("materials", "late.ztex");
	const auto chain = LevelChain(4, 4, 1, [](int) { return std::vector<uint8>{9, 8, 7, 6}; });
	const uint64 h = WriteRGBATexture(name, 4, 4, 1, chain);
	// The header is known (the resource system read it), but the file is gone when the texture is loaded.
	ASSERT_NE(Modules().m_pResources->GetResourceData(h, RESOURCE_TYPE_TEXTURE), nullptr);
	const std::string path = m_Game + "/" + name + "_c";
	// Moved aside and not deleted, so the same bytes can be put back for the second attempt.
	ASSERT_EQ(std::rename(path.c_str(), (path + ".away").c_str()), 0);
	{
		// The block ends the capture before the retry, so it holds just what the failed attempt
		// logged.
		CLogCapture log;
		EXPECT_FALSE(m_Lookup.AddTexture(h, 0x1).IsValid());
		const testsupport::LoggedLine_t* line =
			log.Find("CPathTraceMaterialLookup::AddTexture - failed to read " + name + "_c\n");
		ASSERT_NE(line, nullptr) << log.All();
		EXPECT_EQ(line->m_Severity, LS_WARNING);
	}
	ASSERT_EQ(std::rename((path + ".away").c_str(), path.c_str()), 0);
	// A failure is not remembered under the key: the same handle and flag are read again and now
	// succeed. Storing failed results would break this.
	const PathTraceTextureRef_t ref = m_Lookup.AddTexture(h, 0x1);
	ASSERT_TRUE(ref.IsValid());
	EXPECT_EQ(m_Lookup.Textures()[std::size_t(ref.m_nIndex)].m_pPixels[0], 9);
}

// A level that does not decompress leaves no chain: the texture fails rather than reading unwritten space.
TEST_F(PathTraceMaterials, CorruptCompressedLevelFailsTheTexture)
{
	const std::string name = Name("materials", "corrupt.ztex");
	const auto chain = LevelChain(64, 64, 1, [](int) { return std::vector<uint8>{5, 5, 5, 5}; });
	const uint64 h = WriteRGBATexture(name, 64, 64, 1, chain, COMPILED_TEXTURE_ZSTD);
	// Read while the file is still whole, so the later failure comes from the pixel data and not
	// from the header.
	ASSERT_NE(Modules().m_pResources->GetResourceData(h, RESOURCE_TYPE_TEXTURE), nullptr);
	std::string bytes = m_pScratch->Read("game/" + name + "_c");
	CompiledTextureLayout_t layout;
	// The layout tells where the pixel data begins. Everything before that offset stays as it was,
	// so the file still describes a proper 64 x 64 texture.
	ASSERT_TRUE(ReadCompiledTextureLayout(bytes.data(), int64(bytes.size()), layout));
	// A run of equal 0xA5 bytes does not begin with the marker of a zstd frame, so decompression
	// has to fail. The file keeps its length, which means a size check alone would not notice.
	for (std::size_t i = std::size_t(layout.m_nPixelDataOffset); i < bytes.size(); ++i)
		bytes[i] = char(0xA5);
	m_pScratch->Write("game/" + name + "_c", bytes);
	CLogCapture log;
	EXPECT_FALSE(m_Lookup.AddTexture(h, 0x1).IsValid());
	EXPECT_TRUE(log.Has("are corrupt")) << log.All();
	EXPECT_TRUE(m_Lookup.Textures().empty());
}

// A texture whose level to load holds more texels than any image may have (here a single level of 16,388 x 16,388
// DXT1 texels, from a file of some kilobytes) is refused before anything is sized for it, naming the file and the
// size: its RGBA copy alone would take more than a gigabyte.
TEST_F(PathTraceMaterials, LevelBeyondTheImageSizeLimitsFailsTheTexture)
{
	const std::string name = Name("materials", "vast.ztex");
	// 16,388 squared is 268,566,544 texels, or 1,074,266,176 bytes as RGBA. With a single level
	// there is no smaller one to fall back on.
	const uint64 h = WriteZeroTexture(name, 16388, 16388, 1);
	// The header alone is accepted; the refusal comes when the texels are asked for.
	ASSERT_NE(Modules().m_pResources->GetResourceData(h, RESOURCE_TYPE_TEXTURE), nullptr);
	CLogCapture log;
	EXPECT_FALSE(m_Lookup.AddTexture(h, 0x1).IsValid());
	EXPECT_TRUE(log.Contains(name + "_c")) << log.All();
	EXPECT_TRUE(log.Contains("16388x16388")) << log.All();
	EXPECT_TRUE(m_Lookup.Textures().empty());
}

TEST_F(PathTraceMaterials, SceneMaterialsInEntryNodeChildOrder)
{
	std::vector<uint64> h;
	for (const char* n : {"a.zmat", "b.zmat", "c.zmat", "d.zmat", "e.zmat"})
		h.push_back(WriteMaterial(Name("materials", n), "\"LightSim_Albedo\" \"[0.1 0.1 0.1]\"\n"));
	// root: materials {a}; child 1 (entry materials {b}) -> node {c}; child 2 (entry {d, a}) -> node {e}.
	const uint64 rootMaterials[] = {h[0]};
	const uint64 child1Entry[] = {h[1]};
	const uint64 child1Node[] = {h[2]};
	// h[0] is listed here a second time, after the root. It must not be read again or counted
	// twice.
	const uint64 child2Entry[] = {h[3], h[0]};
	const uint64 child2Node[] = {h[4]};
	PathTraceSceneNode_t node1;
	node1.m_nMaterialCount = 1;
	node1.m_pMaterials = child1Node;
	PathTraceSceneNode_t node2;
	node2.m_nMaterialCount = 1;
	node2.m_pMaterials = child2Node;
	// A child carries the materials of its entry besides those of the node it points to, so the
	// two lists can differ.
	PathTraceSceneChild_t child1{&node1, 1, child1Entry};
	PathTraceSceneChild_t child2{&node2, 2, child2Entry};
	const PathTraceSceneChild_t* children[] = {&child1, &child2};
	PathTraceSceneNode_t root;
	root.m_nMaterialCount = 1;
	root.m_pMaterials = rootMaterials;
	root.m_nChildCount = 2;
	root.m_ppChildren = children;

	// Wrapped once all the files are written, so the list begins with the walk over the scene.
	CRecordingResources recording(LightSimServices().m_pResourceSystem);
	LightSimServices().m_pResourceSystem = &recording;
	m_Lookup.AddSceneMaterials(&root, nullptr);
	// The root's own materials come first. Then each child is finished before the next, its entry
	// before its node. Six mentions give five reads, as the repeated h[0] is skipped. The
	// comparison covers order as well as number.
	EXPECT_EQ(recording.m_MaterialReads, (std::vector<uint64>{h[0], h[1], h[2], h[3], h[4]}));
	EXPECT_EQ(m_Lookup.MaterialCount(), 5);
	m_Lookup.ClearMaterials();
	EXPECT_EQ(m_Lookup.MaterialCount(), 0);
}
} // namespace
