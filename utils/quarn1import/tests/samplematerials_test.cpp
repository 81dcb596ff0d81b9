// The sample mod's materials end to end: the importer run on the samples (with their old textures and source art
// made at build time) writes exactly the hand-checked files of samples/expected, and a second run reusing the caches
// converts none of them again.
#include "importtestenv.h"

#include <bitmap/imagelibs.h>
#include <plinth0/utlbuffer.h>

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
// file written below its materials folder.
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
	for (const auto& entry : fs::recursive_directory_iterator(imported + "materials"))
	{
		if (entry.is_regular_file())
			written.insert(fs::relative(entry.path(), imported).generic_string());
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
	EXPECT_EQ(second.m_Output.find(".zmt\n"), std::string::npos) << second.m_Output;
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
} // namespace
