// Sheet texture roads the sheet tests leave open: an incomplete make-sheet with no compiled sheet beside it, a
// compiled sheet already converted in an earlier run, and how missing frames of a make-sheet are logged.
#include "materialtestenv.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/particlematerials.h>

#include <logtestsupport/logcapture.h>

using namespace materialtest;

namespace
{
class SheetRoadTest : public MaterialTest
{
protected:
	void SetUp() override
	{
		MaterialTest::SetUp();
		SetParticleExportRoot(P("new/content").c_str());
	}

	bool Import(const char* texture, std::string& parameter)
	{
		TreeHolder material(new KeyValues("sprite"));
		const bool imported = ImportSheetTexture(texture, material.Get(), "$basetexture");
		parameter = material->GetString("$basetexture", "<absent>");
		return imported;
	}

	std::string AllWarnings() const
	{
		std::string all;
		for (const std::string& warning : GetParticleImportWarnings())
			all += warning;
		return all;
	}
};
} // namespace

// Without a compiled sheet the make-sheet is taken as it is, its missing frames filled from found ones; a source
// image of the same name is not used instead.
TEST_F(SheetRoadTest, IncompleteMakeSheetWithoutSheetIsTakenAsItIs)
{
	const std::string first = TgaBytes(2, 2, Checker());
	const std::string mks = "sequence 0\nloop\nframe f1.tga 1\nframe gone.tga 1\n";
	OldContentFile("materialsrc/fx/fire.mks", mks);
	OldContentFile("materialsrc/fx/f1.tga", first);
	OldContentFile("materialsrc/fx/fire.tga", TgaBytes(2, 2, Solid(2, 2, 1, 2, 3, 4)));

	testsupport::CLogCapture log;
	std::string parameter;
	ASSERT_TRUE(Import("fx/fire", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/fx/fire.mks");
	const testsupport::LoggedLine_t* line =
	    log.Find("\tMks file is missing source files! import from sht file failed! Importing mks file as is, frames "
	             "will be missing! materials/fx/fire.mks\n");
	ASSERT_NE(line, nullptr) << log.All();
	EXPECT_EQ(line->m_Severity, LS_WARNING);
	EXPECT_EQ(ReadNewContent("materials/fx/fire.mks"), mks);
	EXPECT_EQ(ReadNewContent("materials/fx/gone.tga"), first);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/fx/fire.tga")));
	EXPECT_EQ(ReadNewContent("materials/fx/fire.ztex"),
	          ComposeTextureDescriptorText("materials/fx/fire.mks", 0));
}

// A converted sheet is not converted again, but its image is still copied and its descriptor written.
TEST_F(SheetRoadTest, ConvertedSheetStillBringsItsImageAndDescriptor)
{
	const std::string image = TgaBytes(2, 2, Solid(2, 2, 5, 6, 7, 8));
	OldContentFile("materialsrc/fx/fire.sht", "not read again");
	OldContentFile("materialsrc/fx/fire.tga", image);
	OldContentFile("materialsrc/fx/fire.txt", "reduce 1\n");
	GetSpriteSheetCache().AddFile("materialsrc/fx/fire.sht");

	std::string parameter;
	ASSERT_TRUE(Import("fx/fire", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/fx/fire.mks");
	EXPECT_EQ(ReadNewContent("materials/fx/fire.tga"), image);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/fx/fire.mks")));
	EXPECT_EQ(ReadNewContent("materials/fx/fire.ztex"), ComposeTextureDescriptorText("materials/fx/fire.mks", 1));
	EXPECT_TRUE(GetParticleImportWarnings().empty()) << AllWarnings();
}

// Verbose: every missing frame is logged; otherwise only the first of each make-sheet, with the spew cut short.
TEST_F(SheetRoadTest, MissingFramesAreLoggedOnceUnlessVerbose)
{
	const bool wasVerbose = IsVerbose();
	for (const bool verbose : {true, false})
	{
		const std::string relative = verbose ? "materialsrc/fx/loud.mks" : "materialsrc/fx/quiet.mks";
		OldContentFile(relative, "frame m1.tga 1\nframe here.tga 1\nframe m2.tga 1\n");
		OldContentFile("materialsrc/fx/here.tga", TgaBytes(2, 2, Checker()));
		SetVerbose(verbose);
		testsupport::CLogCapture log;
		EXPECT_EQ(CheckSheetSourceFiles(P("old/content/" + relative).c_str(), relative.c_str()), 2) << verbose;
		std::vector<std::string> lines;
		for (const testsupport::LoggedLine_t& line : log.m_Lines)
			if (line.m_Text.find("referring to missing") != std::string::npos)
			{
				EXPECT_EQ(line.m_Severity, LS_WARNING) << line.m_Text;
				lines.push_back(line.m_Text);
			}
		const std::vector<std::string> expected =
		    verbose ? std::vector<std::string>{"\tFile " + relative + " is referring to missing content file materialsrc/fx/m1.tga\n",
		                                       "\tFile " + relative + " is referring to missing content file materialsrc/fx/m2.tga\n"}
		            : std::vector<std::string>{"\tFile " + relative +
		                                       " is referring to missing content file(s) materialsrc/fx/m1.tga. Truncating spew.\n"};
		EXPECT_EQ(lines, expected) << verbose;
	}
	SetVerbose(wasVerbose);
}
