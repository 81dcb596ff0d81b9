// The sample mod's materials and particle systems end to end: the importer run on the samples (with their old
// textures, source art, sheet, model and binary particle file made at build time) writes exactly the hand-checked
// files of samples/expected, and a second run reusing the caches converts none of them again.
#include "importtestenv.h"

#include <bitmap/imagelibs.h>
#include <plinth0/utlbuffer.h>
#include <texturelib/ztftexture.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace
{
namespace fs = std::filesystem;

// The bytes of a TGA from its description (see samples/expected/README.md).
std::string ComposeTga(const std::string& description)
{
	int width = 0, height = 0, bits = 0, cell = 1;
	int colors[2][4] = {};
	std::istringstream lines(description);
	for (std::string line; std::getline(lines, line);)
	{
		std::istringstream words(line);
		std::string key;
		words >> key;
		if (key == "size")
			words >> width >> height;
		else if (key == "bits")
			words >> bits;
		else if (key == "checker")
		{
			words >> cell;
			for (auto& color : colors)
				for (int& channel : color)
					words >> channel;
		}
	}
	std::string bytes(18, '\0');
	bytes[2] = 2;
	bytes[12] = char(width & 0xff);
	bytes[13] = char(width >> 8);
	bytes[14] = char(height & 0xff);
	bytes[15] = char(height >> 8);
	bytes[16] = char(bits);
	bytes[17] = 0x20;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const int* c = colors[((x / cell) + (y / cell)) % 2];
			bytes += char(c[2]);
			bytes += char(c[1]);
			bytes += char(c[0]);
			if (bits == 32)
				bytes += char(c[3]);
		}
	return bytes;
}

// Every file of expectedRoot (TGA descriptions composed) written under imported with the same bytes, and no other
// file written below its materials and particles folders.
void ExpectWrittenAsExpected(const fs::path& root, const std::string& imported, const std::string& output,
                             std::size_t atLeast)
{
	std::map<std::string, std::string> expected;
	for (const auto& entry : fs::recursive_directory_iterator(root))
	{
		if (!entry.is_regular_file() || entry.path().filename() == "README.md")
			continue;
		std::string relative = fs::relative(entry.path(), root).generic_string();
		std::string bytes = importtest::ReadText(entry.path().string());
		if (relative.size() > 8 && relative.compare(relative.size() - 8, 8, ".tga.txt") == 0)
		{
			relative.resize(relative.size() - 4);
			bytes = ComposeTga(bytes);
		}
		expected[relative] = bytes;
	}
	ASSERT_GE(expected.size(), atLeast);

	std::set<std::string> written;
	for (const char* folder : {"materials", "particles"})
	{
		if (!fs::exists(imported + folder))
			continue;
		for (const auto& entry : fs::recursive_directory_iterator(imported + folder))
		{
			if (entry.is_regular_file())
				written.insert(fs::relative(entry.path(), imported).generic_string());
		}
	}
	for (const auto& [relative, bytes] : expected)
	{
		EXPECT_TRUE(written.count(relative)) << relative << " was not written\n" << output;
		if (written.count(relative))
		{
			EXPECT_EQ(importtest::ReadText(imported + relative), bytes) << relative;
		}
	}
	for (const std::string& relative : written)
		EXPECT_TRUE(expected.count(relative)) << relative << " was written but is not expected";
}

class SampleMaterials : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fs::copy(QUARN_SAMPLES_DIR, m_Tree.Root(), fs::copy_options::recursive);
		fs::copy(QUARN_SAMPLES_GENERATED_DIR, m_Tree.Root(),
		         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
	}
	importtest::ProgramRun_t Run() const
	{
		return importtest::RunImporter({"-game", "quarn2mod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/quarn1mod"),
		                                "-reuse_cache", "-r", "*.*"},
		                               "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	}
	std::string Imported(const std::string& relative) const
	{
		return m_Tree.Path("content/quarn2mod_imported/" + relative);
	}

	importtest::ScratchTree m_Tree;
};

TEST_F(SampleMaterials, OutputEqualsTheExpectedFilesByteForByte)
{
	const importtest::ProgramRun_t run = Run();
	ASSERT_NE(run.m_Output.find("Importing "), std::string::npos) << run.m_Output;

	ExpectWrittenAsExpected(fs::path(QUARN_SAMPLES_DIR) / "expected", Imported(""), run.m_Output, 20u);

	// DXT1 gives 24-bit and DXT5 (kept alpha) 32-bit images; the shared trim texture was rebuilt for the trim and for
	// the subrect only, not for the patch that includes the trim.
	std::size_t rebuilt = 0;
	for (std::size_t at = run.m_Output.find("Converting ZTF to sources"); at != std::string::npos;
	     at = run.m_Output.find("Converting ZTF to sources", at + 1))
		++rebuilt;
	EXPECT_EQ(rebuilt, 8u) << run.m_Output;
}

TEST_F(SampleMaterials, ASecondRunWithTheCachesConvertsNoMaterialAgain)
{
	const importtest::ProgramRun_t first = Run();
	ASSERT_NE(first.m_Output.find("materials/editor/spot.zmt"), std::string::npos) << first.m_Output;
	const std::string material = importtest::ReadText(Imported("materials/brick/wall01.zmat"));
	fs::remove(Imported("materials/brick/wall01.zmat"));
	const importtest::ProgramRun_t second = Run();
	// Only the two sprite materials come again: the material converter skips them each time (their textures are the
	// particle conversion's), and a skipped file is not cached.
	EXPECT_EQ(second.m_Output.find(".zmt\" -> "), std::string::npos) << second.m_Output;
	std::size_t skipped = 0;
	for (std::size_t at = second.m_Output.find("Spritecard materials are autoblacklisted"); at != std::string::npos;
	     at = second.m_Output.find("Spritecard materials are autoblacklisted", at + 1))
		++skipped;
	EXPECT_EQ(skipped, 2u) << second.m_Output;
	EXPECT_FALSE(fs::exists(Imported("materials/brick/wall01.zmat")));
	EXPECT_FALSE(material.empty());
}

// The brix sample mod into the brix mod: the brix shaders, with generated roughness and metalness textures (one of
// them found already made by a second material).
TEST_F(SampleMaterials, BrixModOutputEqualsTheExpectedFilesByteForByte)
{
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "brixmod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/brixq1mod"), "-reuse_cache", "-r", "*.*"},
	    "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	ASSERT_NE(run.m_Output.find("3 imported, 0 failed"), std::string::npos) << run.m_Output;
	ExpectWrittenAsExpected(fs::path(QUARN_SAMPLES_DIR) / "expected_brix", m_Tree.Path("content/brixmod_imported/"),
	                        run.m_Output, 9u);
}

// The orra sample mod into the orra mod: the orra world and water shaders (one with its fallback material), and one
// old texture for each user-interface image converter, written as PNG under that converter's folder.
TEST_F(SampleMaterials, OrraModOutputEqualsTheExpectedFiles)
{
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "orramod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/orraq1mod"), "-reuse_cache", "-r", "*.*"},
	    "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	ASSERT_NE(run.m_Output.find("9 imported, 0 failed"), std::string::npos) << run.m_Output;
	const std::string imported = m_Tree.Path("content/orramod_imported/");
	ExpectWrittenAsExpected(fs::path(QUARN_SAMPLES_DIR) / "expected_orra", imported, run.m_Output, 6u);

	for (const char* png : {"lumira/images/loadingscreens/materials/console/loading.png",
	                        "lumira/images/materials/vgui/badge.png",
	                        "lumira/images/overheadmaps/materials/overviews/town.png",
	                        "lumira/images/econ/materials/econ/hat.png",
	                        "lumira/images/icons/legacy/materials/legacyicons/star.png"})
	{
		const std::string bytes = importtest::ReadText(imported + png);
		CUtlBuffer texels;
		int width = 0;
		int height = 0;
		ASSERT_TRUE(PNGDecodeToRGBA8888(bytes.data(), bytes.size(), texels, width, height)) << png;
		ASSERT_EQ(width, 4) << png;
		ASSERT_EQ(height, 2) << png;
		const uint8* p = static_cast<const uint8*>(texels.Base());
		for (int i = 0; i < width * height; ++i)
		{
			EXPECT_EQ(std::vector<int>(p + i * 4, p + i * 4 + 4), (std::vector<int>{200, 100, 50, 128}))
			    << png << " texel " << i;
		}
	}
}

// ---- The particle road ----

bool Has(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// The renderers take their members from the old particle materials, and name the texture descriptors written
// beside the converted sheet and image; the model renderer finds the model's material through its texture table.
TEST_F(SampleMaterials, ParticleRenderersNameTheirConvertedTexturesAndModel)
{
	const importtest::ProgramRun_t run = Run();
	const std::string sparks = importtest::ReadText(Imported("particles/sparks/sparks_small.zpcf"));
	ASSERT_TRUE(Has(sparks, "format:zpcf63:")) << run.m_Output;
	// "$DUALSEQUENCE" 1 with "$SEQUENCE_BLEND_MODE" 1, "$additive" and "$MAXSIZE" of the sheet material.
	EXPECT_TRUE(Has(sparks, "m_nSequenceCombineMode = \"SEQUENCE_COMBINE_MODE_ALPHA_FROM0_RGB_FROM_1\"")) << sparks;
	EXPECT_TRUE(Has(sparks, "m_bAdditive = true")) << sparks;
	EXPECT_TRUE(Has(sparks, "m_flMaxSize = 40.0")) << sparks;
	EXPECT_TRUE(Has(sparks, "m_hTexture = \"materials/particle/spark_sheet.ztex\"")) << sparks;
	EXPECT_TRUE(Has(sparks, "m_ChildRef = \"particles/sparks/sparks_glow.zpcf\"")) << sparks;

	const std::string embers = importtest::ReadText(Imported("particles/embers/embers_rising.zpcf"));
	EXPECT_TRUE(Has(embers, "m_nSequenceCombineMode = \"SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0\"")) << embers;
	EXPECT_TRUE(Has(embers, "m_flOverbrightFactor = 2.0")) << embers;
	EXPECT_TRUE(Has(embers, "m_bBlendFramesSeq0 = false")) << embers;
	EXPECT_TRUE(Has(embers, "m_hTexture = \"materials/particle/ember_glow.ztex\"")) << embers;

	// The lantern's one texture (level of detail 0 replaces none) is the converted lantern material, whose shader
	// lets the renderer tint the model.
	const std::string lantern = importtest::ReadText(Imported("particles/embers/embers_lantern.zpcf"));
	EXPECT_TRUE(Has(lantern, "_class = \"C_OP_RenderModels\"")) << lantern;
	EXPECT_TRUE(Has(lantern, "m_bSuppressTint = false")) << lantern;
	EXPECT_TRUE(Has(lantern, "m_model = \"models/props/lantern.zmdl\"")) << lantern;

	// The compiled sheet became make-sheet text over the copied source image; its descriptor names that text and
	// carries the "reduce" of the sheet's settings; the plain texture's descriptor names its rebuilt image.
	const std::string mks = importtest::ReadText(Imported("materials/particle/spark_sheet.mks"));
	EXPECT_EQ(mks.rfind("packmode rgb+a\nsequence 0\nloop\nframe spark_sheet.tga(0,0,3,3) 0.100000 \n", 0), 0u)
	    << mks;
	EXPECT_TRUE(Has(mks, "sequence-rgb 1\nframe spark_sheet.tga(3,3,7,7) 0.500000 \n")) << mks;
	const std::string sheetDescriptor = importtest::ReadText(Imported("materials/particle/spark_sheet.ztex"));
	EXPECT_EQ(sheetDescriptor.rfind("<!-- dmx encoding keyvalues2_noids 1 format ztex 1 -->\n", 0), 0u);
	EXPECT_TRUE(Has(sheetDescriptor, "\"m_fileName\" \"string\" \"materials/particle/spark_sheet.mks\"\n"));
	EXPECT_TRUE(Has(sheetDescriptor, "\"m_nOutputDimensionReduce\" \"int\" \"1\"\n")) << sheetDescriptor;
	const std::string glowDescriptor = importtest::ReadText(Imported("materials/particle/ember_glow.ztex"));
	EXPECT_TRUE(Has(glowDescriptor, "\"m_fileName\" \"string\" \"materials/particle/ember_glow.tga\"\n"));
	EXPECT_FALSE(Has(glowDescriptor, "m_nOutputDimensionReduce")) << glowDescriptor;

	// Every system has its remap entry; the sheet is in the converted-sheets cache.
	const std::string table = importtest::ReadText(Imported("quarn1import_name_remap_table.txt"));
	for (const char* entry : {"\"sparks_small\"\t\t\"particles/sparks/sparks_small.zpcf\"",
	                          "\"sparks_glow\"\t\t\"particles/sparks/sparks_glow.zpcf\"",
	                          "\"embers_rising\"\t\t\"particles/embers/embers_rising.zpcf\"",
	                          "\"embers_lantern\"\t\t\"particles/embers/embers_lantern.zpcf\""})
	{
		EXPECT_TRUE(Has(table, entry)) << entry << "\n" << table;
	}
	EXPECT_TRUE(Has(importtest::ReadText(Imported("convertedsheetstemp.txt")), "materialsrc/particle/spark_sheet.sht"));
	// Nothing of the old trees changed.
	EXPECT_FALSE(fs::exists(m_Tree.Path("quarn1/game/quarn1mod/particles/sparks")));
	EXPECT_FALSE(fs::exists(m_Tree.Path("quarn1/content/quarn1mod/materialsrc/particle/spark_sheet.mks")));
}

// Without the model's material in the new tree, nothing says the model takes tint: the renderer suppresses it.
TEST_F(SampleMaterials, AModelWhoseMaterialIsMissingSuppressesTint)
{
	fs::remove(m_Tree.Path("quarn1/game/quarn1mod/materials/models/props/lantern.zmt"));
	const importtest::ProgramRun_t run = Run();
	const std::string lantern = importtest::ReadText(Imported("particles/embers/embers_lantern.zpcf"));
	EXPECT_TRUE(Has(lantern, "m_bSuppressTint = true")) << lantern << run.m_Output;
}

// A second run with the caches dispatches no particle file: its systems, sheet and descriptors are not written again.
TEST_F(SampleMaterials, ASecondRunWithTheCachesConvertsNoParticleFileAgain)
{
	const importtest::ProgramRun_t first = Run();
	ASSERT_TRUE(Has(first.m_Output, "particles/embers.pcf\n")) << first.m_Output;
	for (const char* written : {"particles/sparks/sparks_small.zpcf", "particles/embers/embers_lantern.zpcf",
	                            "materials/particle/spark_sheet.mks", "materials/particle/spark_sheet.ztex",
	                            "materials/particle/ember_glow.ztex"})
	{
		ASSERT_TRUE(fs::remove(Imported(written))) << written;
	}
	const importtest::ProgramRun_t second = Run();
	EXPECT_FALSE(Has(second.m_Output, ".pcf\n")) << second.m_Output;
	for (const char* written : {"particles/sparks/sparks_small.zpcf", "particles/embers/embers_lantern.zpcf",
	                            "materials/particle/spark_sheet.mks", "materials/particle/spark_sheet.ztex",
	                            "materials/particle/ember_glow.ztex"})
	{
		EXPECT_FALSE(fs::exists(Imported(written))) << written;
	}
}
} // namespace

// An old texture whose header sizes multiply past 64 bits (65535^3 texels in 16 levels, 7169 frames) in 85 bytes:
// the user-interface image converter names it as failed and the run goes on with the other images.
TEST_F(SampleMaterials, AnOrraUserInterfaceImageWithAWrappingHeaderFailsByName)
{
	ZTFFileHeader_t header;
	memset(&header, 0, sizeof(header));
	memcpy(header.m_Signature, "ZTF", 4);
	header.m_nMajorVersion = 7;
	header.m_nMinorVersion = 2;
	header.m_nHeaderSize = int32(sizeof(header));
	header.m_nWidth = header.m_nHeight = header.m_nDepth = 65535;
	header.m_nFrameCount = 7169;
	header.m_nImageFormat = 0; // four bytes a texel
	header.m_nMipCount = 16;
	header.m_nLowResImageFormat = -1;
	std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
	bytes.append(5, '\xAB');
	ASSERT_EQ(bytes.size(), 85u);
	m_Tree.Write("quarn1/game/orraq1mod/materials/vgui/badge.ztf", bytes);

	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "orramod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/orraq1mod"), "-reuse_cache", "-r", "*.*"},
	    "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	EXPECT_NE(run.m_Output.find("8 imported, 1 failed"), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("could not read the image of \""), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("materials/vgui/badge.ztf\"\n"), std::string::npos) << run.m_Output;
	const std::string imported = m_Tree.Path("content/orramod_imported/");
	EXPECT_FALSE(fs::exists(imported + "lumira/images/materials/vgui/badge.png"));
	EXPECT_TRUE(fs::exists(imported + "lumira/images/econ/materials/econ/hat.png"));
}
